// Saved games: the ten slot folders under the save root, each with SAVE.DAT
// (a header and the modules' blocks in a fixed order) and compressed copies
// of the working files; the working copies themselves under the save root,
// and the backup that keeps a slot's previous save until a new one is whole.
// The screens that pick a slot are the load and save screens'.
#pragma once

#include <cstdint>

struct XFile;

enum {
    kLoadSaveSlotCount = 10,
    kLoadSaveThumbnailWidth = 224,
    kLoadSaveThumbnailHeight = 133,
    kLoadSaveThumbnailSize = kLoadSaveThumbnailWidth * kLoadSaveThumbnailHeight,
    kLoadSaveHeaderSize = 30051,
    kLoadSaveBlockCount = 27,
};

// States of a slot.
enum {
    kSlotEmpty = 0,
    kSlotValid = 1,
    kSlotCorrupt = 2,
    kSlotOlderVersion = 3,
};

// One slot's header fields; each text one byte longer than on disk and
// always terminated.
struct LoadSaveSlot {
    char signature[25];
    uint16_t version_major;
    uint16_t version_minor;
    char version_letter;
    char character_name[33];
    char comment[31];
    uint16_t real_day;
    uint16_t real_month;
    uint16_t real_year;
    int32_t real_time;  // hour plus minute
    uint16_t game_month;
    uint16_t game_day;
    uint16_t game_year;
    uint32_t game_time;
    uint16_t elevation;
    uint16_t map;
    char file_name[17];
    int state;
};

// The slot's record (NULL outside 0-9).
LoadSaveSlot* loadsave_slot(int slot);
// The slot of the last save or load (0-9).
extern int loadsave_current_slot;
// Whether quick save and quick load may use it without a screen.
extern int loadsave_quick_slot_valid;
// The picture saved with the next save (224 x 133, not owned; NULL: zeros);
// it is forgotten once that save is done.
void loadsave_set_thumbnail(const unsigned char* pixels);

int loadsave_init();
int InitLoadSave();
int loadsave_reset();

// Saves into loadsave_current_slot; the slot's previous save stays whole on
// any failure. 0 or -1.
int loadsave_save_slot();
int loadsave_load_slot(int slot);
// Reads the header of an open SAVE.DAT into the slot's record: 0 or -1.
int loadsave_read_header(XFile* file, int slot);
// Every slot's state and record: 10, or -1 when a present SAVE.DAT cannot
// be opened.
int loadsave_scan_slots();
// 1 while a saved game's blocks are being read.
int IsLoadingGame();

// Deletes root\folder\name for every folder + "*." + extension listed: 0.
int loadsave_delete_files(const char* folder, const char* extension);
// Deletes root\folder + name: 0 or -1.
int loadsave_remove_file(const char* folder, const char* name);

// Copies between files under the save root, by full game paths; the copy is
// written beside its destination first and replaces it only when whole.
// 0, or -1 on any error (no destination is left behind then).
int file_copy_compressed(const char* source, const char* destination);
int file_copy_expanded(const char* source, const char* destination);
int file_copy_unchanged(const char* source, const char* destination);

// The save root ("master_patches").
const char* loadsave_root();
