// The art manager: art ids (Fid) and the art list files that name their FRM
// files, the art cache that lends loaded FRMs by lock and unlock, critter
// aliases, talking-head fidgets, the language folder for translated art, and
// the accessors of the frames inside a locked FRM. Owns the lists and the
// cache; a locked FRM stays the cache's.
#pragma once

#include <cstdint>

#include "game/cache.h"
#include "game/frm.h"

// An art id: bits 0-11 the index in the type's list, 12-15 the weapon code
// (critters) or fidget number (heads), 16-23 the animation code, 24-27 the
// art type, 28-30 the rotation + 1 of a critter's per-rotation file.
typedef int Fid;

// Art types, in list order; each type's folder under "art\" holds its list.
enum {
    kArtTypeItems = 0,
    kArtTypeCritters = 1,
    kArtTypeScenery = 2,
    kArtTypeWalls = 3,
    kArtTypeTiles = 4,
    kArtTypeMisc = 5,
    kArtTypeInterface = 6,
    kArtTypeInventory = 7,
    kArtTypeHeads = 8,
    kArtTypeBackground = 9,
    kArtTypeSkilldex = 10,
    kArtTypeCount = 11,
};

enum {
    // The buffer art_get_name fills.
    kArtPathSize = 260,
    // A list entry: 12 characters and the terminator.
    kArtNameSize = 13,
};

// List indexes found at start-up (0 when the list lacks the name): the critters
// "hmwarr" (the critter art used when no other can be had), "hfprim",
// "hmjmps" and "hfjmps", and the tile "grid001.frm".
extern int art_default_critter;
extern int art_critter_hfprim;
extern int art_critter_hmjmps;
extern int art_critter_hfjmps;
extern int art_grid_tile;

// 0, or -1 with everything it took freed again.
int art_init();
void art_reset();
// Harmless when art_init failed or never ran.
void art_exit();

int art_id(int type, int index, int animation, int weapon, int rotation_plus_one);
// The path in a buffer shared by all callers (valid until the next call), or
// NULL for an art id without a name.
char* art_get_name(int fid);
int art_exists(int fid);
int art_fid_exists(int fid);
// The names of a list file, count x kArtNameSize bytes from the platform
// allocator: 0 or -1.
int art_read_lst(const char* path, char** names, int* count);
int art_get_base_name(int type, int index, char* buffer);
int art_get_code(int animation, int weapon, char* letter1, char* letter2);
const char* art_get_type_name(int type);
int art_type_count(int type);
int art_is_hidden(int type);
// The new hidden flag; 0 for bad types.
int art_toggle_hidden(int type);
// The critter entry whose shared animations this one uses, or -1.
int art_alias_num(int index);
int art_critter_fid_should_run(int fid);
int art_alias_fid(int fid);
int art_head_fidget_count(int fid);

// The art cache's callbacks: the FRM file's length, and the file read into a
// block of that length (the translated file first when the language folder
// is on).
int art_data_size(int fid, int* size);
int art_data_load(int fid, int* size, unsigned char* buffer);
void art_data_free(void* data);

Art* art_lock(int fid, CacheEntry** handle);
// When the art locks but has no such frame the result is NULL and the art
// stays locked: *handle must still be given back.
unsigned char* art_lock_frame_data(int fid, int frame, int rotation, CacheEntry** handle);
// Frame 0 of rotation 0 with its size; NULL (nothing left locked) when the
// art cannot be locked or has no frames.
unsigned char* art_lock_frame_data_and_size(int fid, CacheEntry** handle, int* width, int* height);
// 0, or -1 when the handle holds no lock.
int art_unlock(CacheEntry* handle);
int art_flush();
int art_discard(int fid);
// Frame 0 of rotation 0 centred in the box, scaled down keeping its
// proportions when it does not fit: -1 for art id -1, 0 when the art cannot
// be locked, else the unlock result.
int art_draw_scaled_to_fit(int fid, unsigned char* dest, int width, int height, int pitch);

// Frame accessors of a locked FRM. A null FRM, a rotation outside 0-5 or a
// frame outside 0 .. frames per rotation - 1 gives the failure value.
int art_frame_fps(const Art* art);  // 10 when the field is 0 or the FRM null
int art_frame_action_frame(const Art* art);
int art_frame_count(const Art* art);
int art_frame_width(const Art* art, int frame, int rotation);
int art_frame_height(const Art* art, int frame, int rotation);
// 0, or -1 with both outputs 0.
int art_frame_size(const Art* art, int frame, int rotation, int* width, int* height);
int art_frame_offset(const Art* art, int frame, int rotation, int* x, int* y);
int art_frame_rotation_shift(const Art* art, int rotation, int* x, int* y);
unsigned char* art_frame_data(Art* art, int frame, int rotation);
ArtFrame* art_frame_ptr(Art* art, int frame, int rotation);
