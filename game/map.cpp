/*
 * Holds the current map (header, squares, variables and view window) and takes the party from one
 * map to another. A load runs from map_load_by_index through map_load, which prefers a saved copy,
 * to map_load_file, which first saves the map being left and then reads the new one in stored
 * order. map_save_file writes that same order, so the two must change together. A transition is
 * noted by map_set_transition and carried out later by map_process_transition. iso_init makes the
 * window, tile and object state that map_init's reset then works on.
 */
#include "game/map.h"

#include <cstring>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "game/anim.h"
#include "game/art.h"
#include "game/automap.h"
#include "game/combat.h"
#include "game/config.h"
#include "game/critter.h"
#include "game/cycle.h"
#include "game/dbox.h"
#include "game/editor.h"
#include "game/game.h"
#include "game/gconfig.h"
#include "game/gmouse.h"
#include "game/gmovie.h"
#include "game/gsound.h"
#include "game/interact.h"
#include "game/intface.h"
#include "game/item.h"
#include "game/light.h"
#include "game/loadsave.h"
#include "game/main.h"
#include "game/message.h"
#include "game/object.h"
#include "game/party.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/roll.h"
#include "game/scripts.h"
#include "game/textobj.h"
#include "game/tile.h"
#include "game/worldmap.h"
#include "platform/plat_file.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/memory.h"
#include "plib/screen.h"
#include "plib/xfile.h"
#include "plib/zeb/dialog.h"
#include "plib/zeb/win.h"

namespace {

// The interface bar takes the bottom of the screen below the map view.
constexpr int kInterfaceBarHeight = 100;
constexpr int kMapWindowFlags = kWinDontRaise | kWinHidden;

// Scrolling faster than once per this many milliseconds is refused.
constexpr unsigned int kScrollInterval = 33;
constexpr int kScrollStepX = 32;
constexpr int kScrollStepY = 24;

// All three elevations' squares in one block.
uint32_t g_square_block[kTileElevations][kSquareCount];

// Scrolling repaints its uncovered strips through this pointer; map_init puts the editor's version
// here when the configured executable is "mapper".
typedef void (*MapRedrawFunc)(const Rect* rect);
MapRedrawFunc g_redraw = map_redraw_rect;

unsigned int g_last_scroll_time;

// The rectangle's edges are inclusive, hence the 1; the unset rectangle, with right at -1, gives a
// width of 0.
int view_width() { return map_window_rect.right - map_window_rect.left + 1; }
int view_height() { return map_window_rect.bottom - map_window_rect.top + 1; }

// Moves the view's pixels by (-px, -py): what stays in view after a scroll.
void shift_buffer(int px, int py) {
    const int width = view_width();
    const int height = view_height();
    const int pitch = width;
    // With a view 640 wide and px at 32, the 608 columns from column 32 on are kept and moved to
    // column 0.
    const size_t block_width = static_cast<size_t>(width - (px < 0 ? -px : px));
    const int block_height = height - (py < 0 ? -py : py);
    const int dst_x = px < 0 ? -px : 0;
    const int src_x = px > 0 ? px : 0;
    auto move_row = [&](int dst_row, int src_row) {
        // Source and target overlap within a row when the scroll is sideways, which memcpy does
        // not allow.
        std::memmove(map_window_buffer + dst_row * pitch + dst_x,
                     map_window_buffer + src_row * pitch + src_x, block_width);
    };
    // The row order keeps a row from being overwritten before it has been copied: pixels moving up
    // are taken from the top down, pixels moving down from the bottom up.
    if (py >= 0) {
        for (int row = 0; row < block_height; ++row) move_row(row, row + py);
    } else {
        for (int row = block_height - 1; row >= 0; --row) move_row(row - py, row);
    }
}

}  // namespace

int map_elevation = 0;
uint32_t* map_squares[3] = {g_square_block[0], g_square_block[1], g_square_block[2]};
int map_window = -1;
unsigned char* map_window_buffer = nullptr;
Rect map_window_rect = {0, 0, -1, -1};

void map_blit_rect(const Rect* rect) {
    if (rect != nullptr) win_refresh_rect(map_window, rect);
}

// Painted from back to front: a later layer covers an earlier one, so the roofs have to come
// between the two object passes.
void map_redraw_rect(const Rect* rect) {
    if (rect == nullptr) return;
    tile_draw_floors(rect, map_elevation);
    tile_draw_grid(rect, map_elevation);
    obj_render_pre_roof(rect, map_elevation);
    tile_draw_roofs(rect, map_elevation);
    obj_render_post_roof(rect, map_elevation);
}

void map_redraw_rect_editor(const Rect* rect) {
    Rect r;
    if (rect == nullptr || map_window_buffer == nullptr ||
        rect_intersect(rect, &map_window_rect, &r) != 0) {
        return;
    }
    // Cleared to 0 first, so a spot that no layer covers does not keep its old pixels. The
    // clipping before it keeps the fill inside the buffer.
    buf_fill(map_window_buffer + r.top * view_width() + r.left, r.right - r.left + 1,
             r.bottom - r.top + 1, view_width(), 0);
    map_redraw_rect(&r);
}

// Moves the view by one cell, shifting the pixels that stay and painting just the strips that come
// in. Gives 0 when the view moved, -2 when the last attempt was too recent and -1 when the step is
// not possible.
int map_scroll(int dx, int dy) {
    if (timer_elapsed_since(g_last_scroll_time) < kScrollInterval) return -2;
    // Taken before the other checks, so a refused step starts a new wait as well.
    g_last_scroll_time = timer_get_ticks();

    // A step is one cell at most: anything larger would move the buffer
    // past its own edges.
    if (dx < -1 || dx > 1 || dy < -1 || dy > 1) return -1;
    const int px = kScrollStepX * dx;
    const int py = kScrollStepY * dy;
    if (px == 0 && py == 0) return -1;
    if (map_window_buffer == nullptr) return -1;

    gmouse_hide_hex_cursor();

    int x = 0;
    int y = 0;
    if (tile_coordinates(tile_center(), &x, &y, map_elevation) != 0) return -1;
    // Half a cell is added so that the point looked up lies inside the next tile and not on its
    // border.
    const int next = tile_num_at_screen(x + px + kTileCellWidth / 2, y + py + kTileCellHeight / 2,
                                        map_elevation);
    // The centre moves before the pixels do; when it is refused, the picture still fits the old
    // centre.
    if (next == -1 || tile_set_center(next, 0) != 0) return -1;

    shift_buffer(px, py);
    const int width = view_width();
    const int height = view_height();
    // In a view 640 wide a px of 32 uncovers columns 608 to 639, and a px of -32 columns 0 to 31.
    // A diagonal step paints both strips and their shared corner twice.
    if (px != 0) {
        Rect strip = px > 0 ? Rect{width - px, 0, width - 1, height - 1}
                            : Rect{0, 0, -px - 1, height - 1};
        g_redraw(&strip);
    }
    if (py != 0) {
        Rect strip = py > 0 ? Rect{0, height - py, width - 1, height - 1}
                            : Rect{0, 0, width - 1, -py - 1};
        g_redraw(&strip);
    }
    // Shown once at the end, so the shifted picture with its stale strips does not reach the
    // screen.
    win_refresh(map_window);
    return 0;
}

namespace {

constexpr int kCursorWaiting = 25;
constexpr int kTicksPerHour = 36000;
// Stands for "not given", separately for the elevation, the tile and the rotation.
constexpr int kNoEntrance = -1;
constexpr int kTileCenterDefault = 20100;

int fold_ascii(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

// Compares without regard to ASCII case, whatever the locale. It stops at the first difference or
// the common end: "Mapper" equals "mapper", while "map" comes before it, since 0 - 'p' is
// negative.
int strcasecmp_ascii(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int d = fold_ascii(static_cast<unsigned char>(*a)) - fold_ascii(static_cast<unsigned char>(*b));
        if (d != 0 || *a == 0) return d;
    }
}

// The save root: where the game writes its own files.
std::string save_root() { return gameconfig_patch_folder(); }

// The map's messages: elevation names from 200, area names from 1500.
constexpr int kMessageElevationBase = 200;
constexpr int kMessageAreaBase = 1500;

MessageList g_map_messages;
// Starts out paused, so the first map_resume_processing really adds the background processes and a
// pause before it does nothing.
bool g_paused = true;
// The pending move: a map of 0 means none, -1 and -2 the world map in its two ways, other values a
// map's index.
MapTransition g_transition;

// Where the player is to stand in the next map read. read_map_body fills what is unset from the
// map's header, and map_load_file unsets it again when it ends.
struct Entrance {
    int elevation;
    int tile;
    int rotation;
};
Entrance g_entrance = {kNoEntrance, kNoEntrance, kNoEntrance};

// The name the map being read is loaded by; it replaces the file's own.
char g_loading_name[kMapNameSize];

// The last load could not read its map and left the empty one behind.
bool g_unreadable = false;

char g_path[kPlatMaxPath];
char g_area_name[41];

void set_entrance_unset() { g_entrance = {kNoEntrance, kNoEntrance, kNoEntrance}; }

// The save root and its maps folder, made when missing.
void make_save_dirs() {
    // In the working directory, where the saved games' copies look for it.
    gameconfig_make_dirs(save_root().c_str(), "MAPS");
}

// The counts go to 0 with the pointers, so the range checks of the variable functions refuse every
// index while there are no arrays.
void free_vars() {
    if (map_global_vars != nullptr) internal_free(map_global_vars);
    map_global_vars = nullptr;
    map_global_vars_count = 0;
    if (map_local_vars != nullptr) internal_free(map_local_vars);
    map_local_vars = nullptr;
    map_local_vars_count = 0;
}

// Floor and roof art back to none, their flags kept.
void clear_elevation(int e) {
    for (int i = 0; i < kSquareCount; ++i) {
        uint32_t w = map_squares[e][i];
        // Floor 1 and kSquareNoRoof are the values map_save_file takes for an unused square, so a
        // cleared elevation counts as empty unless it holds objects to be saved.
        map_squares[e][i] = (w & (kSquareFloorFlagsMask | kSquareRoofFlagsMask)) | 1u |
                            (static_cast<uint32_t>(kSquareNoRoof) << kSquareRoofIndexShift);
    }
}

void clear_squares() {
    for (int e = 0; e < kTileElevations; ++e) clear_elevation(e);
}

// Makes the player ready on the map just loaded or emptied: standing, on a tile, lit, and with the
// party around it. The cursor is reset even when there is no player.
void fix_up_dude() {
    obj_clear_walked_tiles();
    if (obj_dude != nullptr) {
        Object* dude = obj_dude;
        // Bits 16 to 23 of the fid hold the animation. Anything but 0 there is put back to
        // animation 0 at frame 0, keeping the low twelve bits and the four above them: 0x01043021
        // has animation 4 and keeps 0x021 and 3.
        if (((dude->fid >> 16) & 0xFF) != 0) {
            obj_set_frame(dude, 0, nullptr);
            const int fid = art_id(kArtTypeCritters, dude->fid & 0xFFF, 0, (dude->fid >> 12) & 0xF,
                                   dude->rotation + 1);
            obj_set_fid(dude, fid, nullptr);
        }
        // A player on no tile is put at the centre of the view, facing the way the map's header
        // says.
        if (dude->tile == -1) {
            obj_move_to_tile(dude, tile_center(), map_elevation, nullptr);
            obj_set_rotation(dude, map_header.entering_rotation, nullptr);
        }
        obj_set_light(dude, 4, 0x10000, nullptr);
        // Keeps the player out of the map's file, and out of the test for an elevation in use.
        dude->flags |= kObjectNoSave;
        anim_set_rotation_and_fid(dude, dude->rotation, dude->fid);
        partyMemberPlaceNearDude();
    }
    gmouse_reset_hex_cursor();
    gmouse_show_hex_cursor();
}

void redraw_all() {
    if (map_window_buffer == nullptr) return;
    tile_refresh_display();
}

// Whether the rest of the file, length bytes long, can hold count words; a
// stream whose length is not known (a compressed one) is given the benefit of
// the doubt, and its read fails where the data ends.
bool words_fit(XFile* f, long length, int count) {
    long at = db_ftell(f);
    if (length < 0 || at < 0 || at > length) return true;
    // Multiplied in 64 bits, because a count from the file can be large: 0x40000000 words are
    // 4294967296 bytes, more than 32 bits hold.
    return static_cast<int64_t>(count) * 4 <= length - at;
}

// Allocates count zeroed words; count 0 gives NULL with success.
bool alloc_words(int count, int32_t** out) {
    *out = nullptr;
    // A negative count must not get here; read_map_body raises it to 0 and checks the upper limit
    // before calling.
    if (count == 0) return true;
    *out = static_cast<int32_t*>(internal_malloc(static_cast<uint32_t>(sizeof(int32_t) * count)));
    if (*out == nullptr) return false;
    std::memset(*out, 0, sizeof(int32_t) * static_cast<size_t>(count));
    return true;
}

// Takes the fields in the order write_header stores them. A short read gives -1 with the header
// partly filled, so its values must not be used then.
int read_header(XFile* f, MapHeader* h) {
    int32_t words[11];
    if (db_read_i32_be(f, &h->version) != 0) return -1;
    if (db_fread(h->name, 1, kMapNameSize, f) != kMapNameSize) return -1;
    // The name is ended here whatever the file held, so it can be used as a string.
    h->name[kMapNameSize - 1] = 0;
    if (db_read_i32_be_array(f, words, 11) != 0) return -1;
    h->entering_tile = words[0];
    h->entering_elevation = words[1];
    h->entering_rotation = words[2];
    h->local_variable_count = words[3];
    h->script_index = words[4];
    h->flags = words[5];
    h->darkness = words[6];
    h->global_variable_count = words[7];
    h->index = words[8];
    h->last_visit_time = static_cast<uint32_t>(words[9]);
    h->reserved[0] = words[10];
    if (db_read_i32_be_array(f, h->reserved + 1, kMapReservedWords - 1) != 0) return -1;
    return 0;
}

// Writes ten fields and then all the reserved words. read_header takes eleven words and then the
// rest, which is the same sequence cut at another place.
int write_header(XFile* f, const MapHeader* h) {
    if (db_write_i32_be(f, h->version) != 0) return -1;
    if (db_fwrite(h->name, 1, kMapNameSize, f) != kMapNameSize) return -1;
    const int32_t words[10] = {h->entering_tile,  h->entering_elevation,   h->entering_rotation,
                               h->local_variable_count, h->script_index, h->flags,
                               h->darkness,       h->global_variable_count, h->index,
                               static_cast<int32_t>(h->last_visit_time)};
    if (db_write_i32_be_array(f, words, 10) != 0) return -1;
    return db_write_i32_be_array(f, h->reserved, kMapReservedWords);
}

// The name with its extension changed to "SAV", under the save root's maps.
void remove_saved_copy(const char* name) {
    // A name of kMapNameSize - 1 characters without an extension still fits with ".SAV" and its
    // terminator.
    char sav[kMapNameSize + 4];
    CharEditReplaceExt(sav, sizeof sav, name, "SAV");
    loadsave_remove_file("MAPS\\", sav);
}

// Makes the critters of a saved map older by the hours since it was left.
int age_critters() {
    // This answer switches off the whole function, the healing of the living included, not just
    // the removal of bodies.
    if (!wmCurrentMapDeadBodiesAge()) return 0;
    // Whole hours: 90000 ticks count as 2. The caller makes sure the clock is not behind the last
    // visit, so the unsigned difference cannot wrap.
    const uint32_t hours = (game_clock_ticks() - map_header.last_visit_time) / kTicksPerHour;
    if (hours == 0) return 0;
    for (Object* obj = obj_find_first(); obj != nullptr; obj = obj_find_next()) {
        if (pid_type(obj->pid) != kPidTypeCritter || obj == obj_dude || partyMemberHasObject(obj) ||
            critter_check_dead(obj)) {
            continue;
        }
        obj->data.critter.combat.combat_flags &= ~0x4u;
        // Kill type 10 and the prototype flag 0x200 keep a critter from being healed; the combat
        // flag above is cleared for them all the same.
        if (critter_kill_type(obj) != 10 && critter_proto_flag_test(obj->pid, 0x200) == 0) {
            critter_heal_for_hours(obj, static_cast<int>(hours));
        }
    }
    int mode;
    // Above 336 hours (14 days) bodies and one kind of misc object go, above 144 hours (6 days)
    // bodies alone, and up to 144 nothing. An absence of 200 hours is therefore mode 1.
    if (hours > 336) {
        mode = 2;
    } else if (hours > 144) {
        mode = 1;
    } else {
        return 0;
    }
    // Collected first and changed afterwards, because creating or destroying objects would disturb
    // the walk of obj_find_next.
    std::vector<Object*> gone;
    for (Object* obj = obj_find_first(); obj != nullptr; obj = obj_find_next()) {
        if (pid_type(obj->pid) == kPidTypeCritter) {
            if (obj != obj_dude && critter_check_dead(obj) && critter_kill_type(obj) != 10 &&
                critter_proto_flag_test(obj->pid, 0x100) == 0) {
                gone.push_back(obj);
            }
        } else if (mode == 2 && pid_type(obj->pid) == kPidTypeMisc && obj->fid == 0x0500000B) {
            gone.push_back(obj);
        }
    }
    for (Object* obj : gone) {
        // The misc objects leave no remains; they are just destroyed in the last loop.
        if (pid_type(obj->pid) != kPidTypeCritter) continue;
        // Done before the body is destroyed, so its items stay behind on its tile.
        if (critter_proto_flag_test(obj->pid, 0x40) == 0) item_drop_inventory(obj, obj->tile);
        Object* remains;
        // A failure leaves before the loop that destroys, so all the bodies are still there.
        if (obj_create_from_pid(&remains, 0x05000004) == -1) return -1;
        obj_move_to_tile(remains, obj->tile, obj->elevation, nullptr);
        // One of four frames out of three overlapping ranges: 0 to 3 for kill types 7 and 12, 3 to
        // 6 for the others, 6 to 9 for critters over several hexes. A roll of 2 gives 2, 5 or 8.
        const int r = roll_random_range(0, 3);
        int frame = r;
        if ((obj->flags & kObjectMultiHex) != 0) {
            frame = r + 6;
        } else if (critter_kill_type(obj) != 7 && critter_kill_type(obj) != 12) {
            frame = r + 3;
        }
        obj_set_frame(remains, frame, nullptr);
    }
    for (Object* obj : gone) {
        anim_clear_object(obj);
        obj_destroy(obj, nullptr);
    }
    return 0;
}

// Goes back to the map the party left, where it stood, after the map it
// went to could not be read; when that too fails, or there was none, the
// game ends back at the main menu.
void go_back(const char* from, const Entrance& stood) {
    // Cleared before the load, which would otherwise turn the player by the failed move's rotation
    // and leave out its redraw.
    g_transition = {};
    if (from[0] != 0) {
        // Sent in as the override, so the old map is entered where the party stood and not at its
        // own entrance.
        g_entrance = stood;
        map_load(from);
        wmPlayMapMusic();
        if (obj_dude != nullptr) obj_set_rotation(obj_dude, stood.rotation, nullptr);
    }
    if (from[0] == 0 || g_unreadable) game_loop_exit = 2;
    // Standing again where it left, the party must step off an exit grid
    // before it leads anywhere.
    g_transition = {};
}

// The steps of reading a map after its header; the error text or NULL.
const char* read_map_body(XFile* file, bool* header_read) {
    *header_read = false;
    // map_load hands on a failed open as NULL, so a missing file ends up here as well.
    if (file == nullptr) return "Invalid file handle";
    if (read_header(file, &map_header) != 0) return "Error reading header";
    // Refused before the objects, the variables and the entrance are touched.
    if (map_header.version != kMapVersionOld && map_header.version != kMapVersion) {
        return "Invalid map version";
    }
    *header_read = true;
    // A name read from a file never makes a path: the map is known by the
    // name it was loaded by.
    std::memcpy(map_header.name, g_loading_name, kMapNameSize);
    // What the override leaves unset (-1) is the map's own entering
    // position: a town map's entrance may name only the elevation.
    if (g_entrance.elevation == kNoEntrance) g_entrance.elevation = map_header.entering_elevation;
    if (g_entrance.tile == kNoEntrance) g_entrance.tile = map_header.entering_tile;
    if (g_entrance.rotation == kNoEntrance) g_entrance.rotation = map_header.entering_rotation;
    obj_remove_all();
    if (map_header.global_variable_count < 0) map_header.global_variable_count = 0;
    if (map_header.local_variable_count < 0) map_header.local_variable_count = 0;

    // The old arrays go before the new counts are read, so a failure below cannot leave the last
    // map's variables behind.
    free_vars();
    // A stored count is checked against the file before it sizes anything.
    const long length = db_file_length(file);
    if (!words_fit(file, length, map_header.global_variable_count)) {
        return "Error loading global vars";
    }
    // The fixed limit also covers files of unknown length, for which words_fit cannot say no.
    if (map_header.global_variable_count > kMapMaxVariables ||
        !alloc_words(map_header.global_variable_count, &map_global_vars)) {
        return "Error allocating global vars";
    }
    // Set once the array exists, so the count does not promise more than there is to index.
    map_global_vars_count = map_header.global_variable_count;
    if (map_global_vars_count > 0 &&
        db_read_i32_be_array(file, map_global_vars, map_global_vars_count) != 0) {
        return "Error loading global vars";
    }
    if (!words_fit(file, length, map_header.local_variable_count)) {
        return "Error loading local vars";
    }
    if (map_header.local_variable_count > kMapMaxVariables ||
        !alloc_words(map_header.local_variable_count, &map_local_vars)) {
        return "Error allocating local vars";
    }
    map_local_vars_count = map_header.local_variable_count;
    if (map_local_vars_count > 0 &&
        db_read_i32_be_array(file, map_local_vars, map_local_vars_count) != 0) {
        return "Error loading local vars";
    }
    // An elevation read from the file is written whole, and a failed read
    // leaves the load to clear every elevation, so only the empty ones are
    // cleared here.
    for (int e = 0; e < kTileElevations; ++e) {
        // An elevation marked empty has no squares in the file; reading them anyway would take the
        // words of whatever comes next.
        if ((map_header.flags & (1 << (e + kMapFlagElevationEmptyShift))) != 0) {
            clear_elevation(e);
            continue;
        }
        // Every square read comes in with its roof shown.
        int32_t* words = reinterpret_cast<int32_t*>(map_squares[e]);
        const uint32_t keep = ~uint32_t{kSquareRoofHidden};
        if (db_read_i32_be_array_masked(file, words, kSquareCount, keep) != 0) {
            return "Error loading local vars";
        }
    }
    // Scripts come before objects because map_save_file writes them so.
    if (scr_load_lists(file) != 0) return "Error reading scripts";
    if (obj_load(file) != 0) return "Error reading objects";
    const bool saved = (map_header.flags & kMapFlagSaved) != 0;
    // In a map not yet saved by the game, a stored attacker of -1 means nobody and becomes the
    // empty handle.
    if (!saved) {
        for (Object* obj = obj_find_first(); obj != nullptr; obj = obj_find_next()) {
            if (pid_type(obj->pid) == kPidTypeCritter &&
                obj->data.critter.combat.who_hit_me_cid == -1) {
                obj->data.critter.combat.who_hit_me = kObjectHandleNone;
            }
        }
    }
    // The elevation has to be set before the player is placed, since the move below uses
    // map_elevation, and the centre before it too, since the player goes to the centre tile.
    if (map_set_elevation(g_entrance.elevation) != 0) return "Error setting map elevation";
    // The player still stands where the last map left it: the view goes to
    // the entrance however far that is.
    if (tile_set_center(g_entrance.tile, kTileCenterForce) != 0) return "Error setting tile center";
    light_set_ambient(0x10000, 0);
    if (obj_dude != nullptr) {
        obj_move_to_tile(obj_dude, tile_center(), map_elevation, nullptr);
        obj_set_rotation(obj_dude, g_entrance.rotation, nullptr);
    }
    char lookup[kMapNameSize];
    std::memcpy(lookup, map_header.name, kMapNameSize);
    // The index comes from the name the map was loaded by, whatever index the file stored.
    map_header.index = wmFindMapByFileName(lookup);
    // A saved map already has its current values from the file, and starting them afresh would
    // lose them. For "CAVE.MAP" the file asked for is "maps\CAVE.GAM".
    if (!saved) {
        // The map's variables start from its variable file beside it.
        std::string gam = map_header.name;
        size_t dot = gam.find('.');
        if (dot != std::string::npos) gam.erase(dot);
        gam = "maps\\" + gam + ".GAM";
        game_load_vars_file(gam.c_str(), "MAP_GLOBAL_VARS:", &map_global_vars_count,
                            &map_global_vars);
        // The variable file can change how many there are, so the header follows the array.
        map_header.global_variable_count = map_global_vars_count;
    }
    // map_load_file turned the scripts off for the reading; the map's own script below needs them
    // on.
    scr_enable();
    // The header counts scripts from 1, with 0 for none, so script 5 there becomes index 4 in the
    // record.
    if (map_header.script_index > 0) {
        int sid;
        if (scr_create(&sid, kScriptTypeSystem) == -1) return "Error creating new map script";
        Object* marker;
        // An object made for the map script to serve as its owner and self. Failing to make it is
        // no error: the script then runs without one.
        if (obj_create(&marker, art_id(kArtTypeMisc, 12, 0, 0, 0), -1) == 0) {
            marker->flags |= 0x20000005u;
            obj_move_to_tile(marker, 1, 0, nullptr);
            marker->script_id = sid;
        } else {
            marker = nullptr;
        }
        // Tells the script whether the map is entered for the first time (1) or comes from a saved
        // copy (0).
        scr_set_fixed_param(sid, saved ? 0 : 1);
        ScriptRecord* record;
        if (scr_ptr(sid, &record) == 0) {
            record->script_index = map_header.script_index - 1;
            // The script is made anew from the header on each load, so a saved record would give
            // the map a second one.
            record->flags |= kScriptFlagNotSaved;
            if (marker != nullptr) {
                marker->id = new_obj_id();
                record->owner_id = marker->id;
                record->self = marker;
            }
        }
        map_script_id = sid;
        // Off while the enter script runs, so that what it places or moves does not set off
        // spatial scripts.
        scr_disable_spatial_triggers();
        exec_script_proc(sid, kScriptProcMapEnter);
        scr_enable_spatial_triggers();
        if (wmSetupRandomEncounter() == -1) return "Error Setting up random encounter";
    }
    return nullptr;
}

}  // namespace

MapHeader map_header = {kMapVersion, {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}};
int32_t* map_global_vars = nullptr;
int map_global_vars_count = 0;
int32_t* map_local_vars = nullptr;
int map_local_vars_count = 0;
int map_script_id = -1;

// Sets up the view from the bottom up: the window first, then its buffer and rectangle, which the
// tile and object code are given, and the interface bar last. It stops at the first failure with
// -1; iso_exit takes the parts down.
int iso_init(int) {
    // Scrolling is unrestricted during the set-up; both limits are switched on further down, once
    // the tile code is ready.
    tile_disable_scroll_blocking(0);
    tile_disable_scroll_limiting(0);
    map_header.name[0] = 0;
    for (int e = 0; e < kTileElevations; ++e) map_squares[e] = g_square_block[e];

    const int width = screen_rect.right - screen_rect.left + 1;
    // The bar's height is left out: a screen of 640 by 480 gives a view of 640 by 380.
    const int height = screen_rect.bottom - screen_rect.top + 1 - kInterfaceBarHeight;
    map_window = win_add(0, 0, width, height, kColorWindowBackground, kMapWindowFlags);
    if (map_window == -1) {
        debug_printf("win_add failed in iso_init\n");
        return -1;
    }
    map_window_buffer = win_get_buf(map_window);
    if (map_window_buffer == nullptr) {
        debug_printf("win_get_buf failed in iso_init\n");
        return -1;
    }
    if (win_get_rect(map_window, &map_window_rect) != 0) {
        debug_printf("win_get_rect failed in iso_init\n");
        return -1;
    }
    if (art_init() != 0) {
        debug_printf("art_init failed in iso_init\n");
        return -1;
    }
    debug_printf(">art_init\t\t");
    // The last width is the pitch, equal to the view's width because the window holds nothing but
    // the view. map_blit_rect is how the tile code gets its repainted parts onto the screen.
    if (tile_init(map_squares, kSquareGridWidth, kSquareGridHeight, kTileGridWidth, kTileGridHeight,
                  map_window_buffer, view_width(), view_height(), view_width(), map_blit_rect) != 0) {
        debug_printf("tile_init failed in iso_init\n");
        return -1;
    }
    debug_printf(">tile_init\t\t");
    if (obj_init(map_window_buffer, view_width(), view_height(), view_width()) != 0) {
        debug_printf("obj_init failed in iso_init\n");
        return -1;
    }
    debug_printf(">obj_init\t\t");
    cycle_init();
    debug_printf(">cycle_init\t\t");
    tile_enable_scroll_blocking();
    tile_enable_scroll_limiting();
    if (intface_init() != 0) {
        debug_printf("intface_init failed int iso_init\n");
        return -1;
    }
    debug_printf(">intface_init\t");
    make_save_dirs();
    set_entrance_unset();
    return 0;
}

// Empties the parts for another game while the window and its buffer stay; nothing here needs
// iso_init again.
void iso_reset() {
    free_vars();
    art_reset();
    tile_reset();
    obj_reset();
    cycle_reset();
    intface_reset();
    set_entrance_unset();
}

// Takes the parts down in the reverse of their set-up, so the art and the window go after the
// objects and tiles that draw with them.
void iso_exit() {
    intface_exit();
    cycle_exit();
    obj_exit();
    tile_reset();
    art_exit();
    if (map_window != -1) win_remove(map_window);
    map_window = -1;
    map_window_buffer = nullptr;
    map_window_rect = {0, 0, -1, -1};
    free_vars();
}

// Trouble with the message file is just logged: it costs the map and area names, not the start of
// the game.
int map_init() {
    char* executable = nullptr;
    if (config_get_string(&game_config, "system", "executable", &executable) == 1 &&
        executable != nullptr && strcasecmp_ascii(executable, "mapper") == 0) {
        g_redraw = map_redraw_rect_editor;
    }
    if (message_init(&g_map_messages) != 1) {
        debug_printf("\nError initing map_msg_file!");
    } else {
        char path[kPlatMaxPath];
        std::snprintf(path, sizeof path, "%smap.msg", "game\\");
        if (message_load(&g_map_messages, path) != 1) debug_printf("\nError loading map_msg_file!");
    }
    map_reset();
    return 0;
}

// The map is emptied before the window is shown, so an earlier one does not appear. map_exit takes
// off the background process added here.
void map_reset() {
    map_new_map();
    input_add_background_process(gmouse_background_update);
    gmouse_disable(0);
    if (map_window != -1) win_show(map_window);
}

void map_exit() {
    if (map_window != -1) win_hide(map_window);
    gmouse_set_cursor_shape(1);
    input_remove_background_process(gmouse_background_update);
    if (message_exit(&g_map_messages) != 1) debug_printf("\nError exiting map_msg_file!");
}

// Leaves an empty, nameless map with no move pending. It also cleans up after a failed read, so it
// must cope with a map that is half there. Without a name, map_save_in_game finds nothing to save.
void map_new_map() {
    map_set_elevation(0);
    tile_set_center(kTileCenterDefault, kTileCenterForce);
    g_transition = {};
    map_header.entering_tile = kTileCenterDefault;
    map_header.entering_elevation = 0;
    map_header.entering_rotation = 0;
    map_header.local_variable_count = 0;
    map_header.version = kMapVersion;
    map_header.name[0] = 0;
    obj_remove_all();
    anim_stop_all();
    free_vars();
    clear_squares();
    fix_up_dude();
    redraw_all();
}

// Loads a map by file name, trying the saved copy of a ".MAP" first and the map itself when there
// is none or it fails. Gives 0, or -1, which can also mean that the map is there but a later step
// failed.
int map_load(const char* name) {
    g_unreadable = false;
    if (name == nullptr) return -1;
    const size_t len = std::strlen(name);
    // The terminator has to fit as well, since the name is copied around in blocks of kMapNameSize
    // bytes.
    if (len >= kMapNameSize) return -1;
    char upper[kMapNameSize] = {};
    for (size_t i = 0; i < len; ++i) {
        char c = name[i];
        upper[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    int rc = -1;
    bool loaded = false;
    // map_load_saved comes back to this function with a ".SAV" name, which skips this block, so
    // the two call each other no deeper than once.
    if (char* ext = std::strstr(upper, ".MAP")) {
        char sav[kMapNameSize];
        std::memcpy(sav, upper, kMapNameSize);
        // Both extensions have four characters, so the terminator stays in place: "CAVE.MAP"
        // becomes "CAVE.SAV".
        std::memcpy(sav + (ext - upper), ".SAV", 4);
        std::string path = std::string("maps\\") + sav;
        if (XFile* probe = db_fopen(path.c_str(), "rb")) {
            db_fclose(probe);
            rc = map_load_saved(upper);
            wmPlayMapMusic();
            loaded = rc != -1;
        }
    }
    if (!loaded) {
        std::string path = std::string("maps\\") + upper;
        XFile* f = db_fopen(path.c_str(), "rb");
        // The name waits here and not in the header, because map_load_file still needs the
        // header's name to save the map being left.
        std::memcpy(g_loading_name, upper, kMapNameSize);
        rc = map_load_file(f);
        if (f != nullptr) db_fclose(f);
    }
    if (rc != 0) return rc;
    // After a saved copy the header holds the ".SAV" name; this puts back the ".MAP" name, by
    // which the next load looks for a copy again.
    std::memcpy(map_header.name, upper, kMapNameSize);
    if (obj_dude != nullptr) obj_dude->data.critter.combat.who_hit_me = kObjectHandleNone;
    return 0;
}

int map_load_by_index(int map_index) {
    g_unreadable = false;
    // Goes to the script of the map still loaded: its exit script, run by the save inside the
    // load, can see where the party is heading.
    scr_set_fixed_param(map_script_id, map_index);
    char name[kPlatMaxPath];
    if (wmMapFileName(map_index, name, sizeof name) == -1) {
        debug_say_once("Map %d was asked for, which the map list data\\maps.txt does not hold: no map is loaded.",
                       map_index);
        return -1;
    }
    int rc = map_load(name);
    wmPlayMapMusic();
    return rc;
}

// Loads the copy and then catches up on the time spent away, using the visit time that came with
// the copy's header.
int map_load_saved(const char* name) {
    debug_printf("\nMAP: Loading SAVED map.");
    char sav[kMapNameSize + 4];
    CharEditReplaceExt(sav, sizeof sav, name, "sav");
    int rc = map_load(sav);
    // With a clock behind the visit the unsigned difference would wrap to a huge absence. From 24
    // hours on, 864000 ticks, jammed objects are cleared.
    if (game_clock_ticks() >= map_header.last_visit_time) {
        if ((game_clock_ticks() - map_header.last_visit_time) / kTicksPerHour >= 24) {
            obj_clear_all_jammed();
        }
        // The saved copy is loaded whole by now; only its bodies did not all
        // turn to remains. Giving up on it would load the map as it first
        // was, and lose all the player changed there.
        if (age_critters() == -1) debug_printf("\nError: Critter aging failed on map load!");
    }
    // Such a map's copy serves for one return and is then deleted.
    if (!wmCurrentMapKeepsState()) {
        debug_printf("\nDestroying RANDOM encounter map.");
        remove_saved_copy(name);
    }
    return rc;
}

// Leaves the current map and reads the next one from an open file, which stays the caller's to
// close. It ends with processing resumed even when the read fails; the empty map is then in place
// and the result is -1.
int map_load_file(XFile* file) {
    // Must come first: it writes and empties the old map, whose header and objects the read
    // replaces.
    map_save_in_game(1);
    gsound_background_play("wind2", 12, 13, 16);
    // Keeps animations and frame scripts from running on a map that is half read.
    map_pause_processing();
    // Sets the party aside before the objects are removed; partyMemberRecoverLoad below brings it
    // back.
    partyMemberPrepLoad();
    gmouse_disable_scrolling();
    const int shape = gmouse_get_cursor_shape();
    gmouse_set_cursor_shape(kCursorWaiting);
    // Keeps the mouse cursor going while the file is read. It has to be taken off again
    // afterwards.
    db_register_callback(gmouse_background_update, 32768);
    // No repainting until the enter scripts have run, so the player does not see the map being put
    // together.
    tile_disable_refresh();

    if (map_window_buffer != nullptr) {
        std::memset(map_window_buffer, color_index_of_rgb555[0], static_cast<size_t>(view_width()) * view_height());
        win_refresh(map_window);
    }
    anim_stop_all();
    scr_disable();
    // With no script set, map_set_elevation does not run the update scripts in the middle of the
    // read.
    map_script_id = -1;

    bool failed = false;
    bool header_read = false;
    const char* error = read_map_body(file, &header_read);
    g_unreadable = error != nullptr;
    if (error != nullptr) {
        debug_printf("%s while loading map.", error);
        failed = true;
        map_new_map();
        // The scripts run again on the empty map, as after any load.
        scr_enable();
    } else {
        obj_preload_art(map_header.flags);
    }
    std::memset(g_loading_name, 0, sizeof g_loading_name);

    // Has to come before fix_up_dude, which places the party members near the player.
    partyMemberRecoverLoad();
    intface_show();
    proto_dude_update_base_art();
    fix_up_dude();
    db_register_callback(nullptr, 0);
    map_resume_processing();
    // Resuming can switch the mouse on again, so scrolling is stopped and the waiting cursor set
    // once more for the scripts that follow.
    gmouse_disable_scrolling();
    gmouse_set_cursor_shape(kCursorWaiting);

    // All scripts are loaded before their enter procedures run. The map's own script has already
    // had its turn in read_map_body.
    if (scr_load_all_scripts() == -1) debug_printf("\n   Error: scr_load_all_scripts failed!");
    scr_exec_map_enter_scripts();
    scr_exec_map_update();

    tile_enable_refresh();
    // On the way to another map the redraw is left to map_process_transition, which centres on the
    // player afterwards.
    if (g_transition.map > 0 && g_transition.rotation >= 0) {
        if (obj_dude != nullptr) obj_set_rotation(obj_dude, g_transition.rotation, nullptr);
    } else {
        redraw_all();
    }
    // Failures from here on give -1 but leave g_unreadable as it is: the map has been read, and
    // the party is not sent back.
    if (game_clock_queue_events() == -1) failed = true;
    if (gsound_map_ambient_start() == -1) failed = true;
    wmMarkAreaOfMapVisited(map_header.index);
    wmMapSetEntranceState(map_header.index, map_elevation, 1);
    if (wmAreaSwapAfterVisit() != 0) failed = true;

    db_register_callback(nullptr, 0);
    if (!game_ui_is_disabled()) gmouse_enable_scrolling();
    gmouse_set_cursor_shape(shape);
    // An override holds for one load; the next map is entered at its own entrance again.
    set_entrance_unset();
    gmovie_fade_in();
    // A map of the older version counts as the current one from here on, and is saved as such.
    map_header.version = kMapVersion;
    return failed ? -1 : 0;
}

// Writes the current map's copy. With bit 0 of the flags set the party is leaving, and the map is
// emptied afterwards; without it the map stays as it is. No name means no map, and that is a
// success.
int map_save_in_game(int flags) {
    if (map_header.name[0] == 0) return 0;
    const bool leaving = (flags & 1) != 0;
    anim_stop_all();
    partyMemberWriteProtos();
    // The exit scripts run before the writing, so what they change ends up in the copy.
    if (leaving) {
        queue_clear_at_map_change();
        partyMemberPrepLoad();
        partyMemberPrepItemSaveAllMembers();
        scr_exec_map_exit_scripts();
        ScriptRecord* record;
        scr_ptr(map_script_id, &record);
        game_clock_queue_events();
        obj_restore_roof_under_dude();
    }
    map_header.flags |= kMapFlagSaved;
    // The next load measures the time spent away from here.
    map_header.last_visit_time = game_clock_ticks();
    int rc = 0;
    // A map that is not to be kept is dropped when the party leaves it, together with any older
    // copy. When the party stays, it is written like the others.
    if (leaving && !wmMapIsSaved(map_header.index)) {
        debug_printf("\nNot saving RANDOM encounter map.");
        remove_saved_copy(map_header.name);
    } else {
        debug_printf("\n Saving \".SAV\" map.");
        char name[kMapNameSize];
        std::memcpy(name, map_header.name, kMapNameSize);
        char sav[kMapNameSize + 4];
        CharEditReplaceExt(sav, sizeof sav, name, "SAV");
        // map_save takes the file's name from the header, so the header carries the ".SAV" name
        // meanwhile. The whole field is zeroed because all of it goes into the file.
        std::memset(map_header.name, 0, kMapNameSize);
        std::memcpy(map_header.name, sav, std::min(std::strlen(sav), size_t{kMapNameSize - 1}));
        rc = map_save();
        // The header keeps the name the map was loaded by, whatever happened.
        std::memcpy(map_header.name, name, kMapNameSize);
        if (rc == 0) automap_kor_save();
    }
    if (leaving) {
        // Marks that no map is loaded, so a second call finds nothing to save.
        map_header.name[0] = 0;
        obj_remove_all();
        proto_cache_clear_all();
        clear_squares();
        game_clock_queue_events();
    }
    return rc == 0 ? 0 : -1;
}

int map_save() {
    make_save_dirs();
    if (map_header.name[0] == 0) {
        debug_printf("\nError: map_save: map header corrupt!");
        return -1;
    }
    char name[kMapNameSize];
    std::memcpy(name, map_header.name, kMapNameSize);
    name[kMapNameSize - 1] = 0;
    // Written beside the real name first, so that a failed write leaves the
    // previous copy as it was.
    std::string path = map_path(name);
    std::string tmp = path;
    const size_t dot = tmp.rfind('.');
    const size_t slash = tmp.rfind('\\');
    // A dot counts as the start of the extension just when it follows the last backslash, so a dot
    // in a folder's name stays. "maps\CAVE.SAV" is written as "maps\CAVE.TMP".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) tmp.erase(dot);
    tmp += ".TMP";
    XFile* f = db_fopen(tmp.c_str(), "wb");
    if (f == nullptr) {
        debug_printf("Unable to open %s to write!", name);
        return -1;
    }
    int rc = map_save_file(f);
    // Data still buffered is written at the close, so a failure there counts as a failed write.
    if (db_fclose(f) != 0) rc = -1;
    // The rename and the removal are given the save root in front of the path, which the open
    // above is not; a path that begins with a backslash is taken as it stands.
    const std::string prefix = path[0] == '\\' ? std::string() : save_root() + "\\";
    if (rc == 0) rc = xfile_rename((prefix + tmp).c_str(), (prefix + path).c_str()) == 0 ? 0 : -1;
    if (rc != 0) {
        xfile_remove((prefix + tmp).c_str());
        return -1;
    }
    debug_printf("%s saved.", name);
    return 0;
}

// Writes the map in the order read_map_body expects, with scripts off meanwhile and on again
// whatever the result. A failed step keeps the later blocks from being written.
int map_save_file(XFile* file) {
    if (file == nullptr) return -1;
    scr_disable();
    // Works out afresh which elevations are empty. One is in use when a square has a floor or
    // roof, or when an object on it is to be saved.
    for (int e = 0; e < kTileElevations; ++e) {
        bool used = false;
        for (int i = 0; i < kSquareCount && !used; ++i) {
            const uint32_t w = map_squares[e][i];
            used = (w & kSquareFloorIndexMask) != 1 ||
                   ((w & kSquareRoofIndexMask) >> kSquareRoofIndexShift) != kSquareNoRoof;
        }
        if (!used) {
            for (Object* obj = obj_find_first_at_elevation(e); obj != nullptr && !used;
                 obj = obj_find_next_at_elevation()) {
                // The player carries kObjectNoSave, so its presence alone does not make an
                // elevation used.
                used = (obj->flags & kObjectNoSave) == 0;
            }
        }
        const int32_t bit = 1 << (e + kMapFlagElevationEmptyShift);
        if (used) {
            map_header.flags &= ~bit;
        } else {
            map_header.flags |= bit;
        }
    }
    // Taken from the live arrays, because map_alloc_local_vars may have added variables since the
    // load.
    map_header.local_variable_count = map_local_vars_count;
    map_header.global_variable_count = map_global_vars_count;
    map_header.darkness = 1;
    int rc = 0;
    if (write_header(file, &map_header) != 0) rc = -1;
    if (rc == 0 && map_global_vars_count > 0 &&
        db_write_i32_be_array(file, map_global_vars, map_global_vars_count) != 0) {
        rc = -1;
    }
    if (rc == 0 && map_local_vars_count > 0 &&
        db_write_i32_be_array(file, map_local_vars, map_local_vars_count) != 0) {
        rc = -1;
    }
    for (int e = 0; e < kTileElevations && rc == 0; ++e) {
        // The flag just written to the header tells the reader that these squares are missing.
        if ((map_header.flags & (1 << (e + kMapFlagElevationEmptyShift))) != 0) continue;
        if (db_write_i32_be_array(file, reinterpret_cast<const int32_t*>(map_squares[e]),
                                  kSquareCount) != 0) {
            rc = -1;
        }
    }
    if (rc == 0) {
        char text[80];
        if (scr_save_lists(file) != 0) {
            std::snprintf(text, sizeof text, "Error saving scripts in %s", map_header.name);
            win_message_box(text, 80, 80, color_index_of_rgb555[0x7C00]);
            rc = -1;
        }
        // Tried even when the scripts failed, so both errors get reported.
        if (obj_save(file) != 0) {
            std::snprintf(text, sizeof text, "Error saving objects in %s", map_header.name);
            win_message_box(text, 80, 80, color_index_of_rgb555[0x7C00]);
            rc = -1;
        }
    }
    scr_enable();
    return rc;
}

// Switches the elevation in view and brings the party along; -1 when it is not 0 to 2. Asking for
// the current one still stops the player's animation and runs the update scripts.
int map_set_elevation(int elevation) {
    if (elevation < 0 || elevation > 2) return -1;
    bool hex_shown = false;
    // The waiting cursor means that a load is under way, and its cursor is left alone.
    const bool waiting = gmouse_get_cursor_shape() == kCursorWaiting;
    if (!waiting) {
        hex_shown = gmouse_hex_cursor_visible() != 0;
        gmouse_hide_hex_cursor();
        gmouse_set_cursor_shape(0);
    }
    if (elevation != map_elevation) wmMapSetEntranceState(map_header.index, elevation, 1);
    map_elevation = elevation;
    if (obj_dude != nullptr) {
        anim_clear_object(obj_dude);
        anim_set_rotation_and_fid(obj_dude, obj_dude->rotation, obj_dude->fid);
    }
    partyMemberPlaceNearDude();
    if (map_script_id != -1) scr_exec_map_update();
    if (hex_shown) gmouse_show_hex_cursor();
    return 0;
}

// Just notes the move; map_process_transition carries it out later, outside the script or combat
// that asked for it.
int map_set_transition(const MapTransition* transition) {
    if (transition == nullptr) return -1;
    g_transition = *transition;
    // A map of 0 would read as no move pending, so it is turned into -2, one of the two ways to
    // the world map.
    if (g_transition.map == 0) g_transition.map = -2;
    // The move has to wait for the end of combat, so the combat loop is asked to stop.
    if ((combat_state & 1) != 0) game_loop_exit = 1;
    return 0;
}

MapTransition* map_pending_transition() { return &g_transition; }

int map_process_transition() {
    if (g_transition.map == 0) return 0;
    gmouse_hide_hex_cursor();
    gmouse_set_cursor_shape(0);
    // The move stays pending and is tried again on a later call.
    if ((combat_state & 1) != 0) return 0;
    if (g_transition.map == -1 || g_transition.map == -2) {
        anim_stop_all();
        if (g_transition.map == -1) {
            wmEnterWorldMap();
        } else {
            wmEnterWorldMapMode0();
        }
        g_transition = {};
        return 0;
    }
    // Worked on as a copy, since a failed load clears g_transition and scripts run by a load can
    // change it.
    const MapTransition t = g_transition;
    // Another elevation of the same map needs no load. On map 5 at elevation 0, a move to
    // elevation 1 just walks over, while a move to elevation 0 loads map 5 again.
    if (!(t.map == map_header.index && t.elevation != map_elevation)) {
        // Where the party stood, to go back to when the new map cannot be read.
        char from[kMapNameSize];
        std::memcpy(from, map_header.name, kMapNameSize);
        const Entrance stood = {map_elevation, obj_dude != nullptr ? obj_dude->tile : map_header.entering_tile,
                                obj_dude != nullptr ? obj_dude->rotation : map_header.entering_rotation};
        map_load_by_index(t.map);
        // The load's own result is not used, because -1 can also come from a small failure after
        // the map was read.
        if (g_unreadable) {
            map_tell_unreadable();
            go_back(from, stood);
            return 0;
        }
    }
    // A tile of -1 or 0 keeps the player at the entrance the load chose, and so do maps 19 and 37.
    if (t.tile != -1 && t.tile != 0 && map_header.index != 19 && map_header.index != 37 &&
        t.elevation >= 0 && t.elevation <= 2) {
        // The player moves first, since map_set_elevation places the party near the player.
        if (obj_dude != nullptr) obj_move_to_tile(obj_dude, t.tile, t.elevation, nullptr);
        map_set_elevation(t.elevation);
        if (obj_dude != nullptr) obj_set_rotation(obj_dude, t.rotation, nullptr);
    }
    const int centre = obj_dude != nullptr ? obj_dude->tile : tile_center();
    if (tile_set_center(centre, kTileCenterRedraw) == -1) {
        debug_printf("\nError: map: attempt to center out-of-bounds!");
    }
    g_transition = {};
    // A map of no area (the wastes) leaves the party where it stands on the
    // world map.
    int area = -1;
    if (wmFindAreaOfMap(map_header.index, &area) == 0 && wmSetCurrentArea(area, 0) == -1) {
        debug_printf("\nError: couldn't make jump on worldmap for map jump!");
    }
    return 0;
}

int map_load_unreadable() { return g_unreadable ? 1 : 0; }

void map_tell_unreadable() {
    static const char kText[] = "The map could not be loaded.";
    debug_printf("\n%s", kText);
    const int colour = color_index_of_rgb555[(31 << 10) | (18 << 5) | 8];
    // When the dialog cannot be shown, the plain error box tells the player instead.
    if (dialog_out(kText, nullptr, 0, 169, 116, colour, nullptr, colour, kDialogOutLarge) == -1) {
        win_error_box(kText);
    }
}

// Holds for the next map read; a -1 leaves that part to the map's header. The elevation comes
// first here, while map_set_start_position begins with the tile.
void map_set_entrance_override(int elevation, int tile, int rotation) {
    g_entrance = {elevation, tile, rotation};
}

// Changes the header itself, so the position is stored when the map is saved.
void map_set_start_position(int tile, int elevation, int rotation) {
    map_header.entering_tile = tile;
    map_header.entering_elevation = elevation;
    map_header.entering_rotation = rotation;
}

// Gives 1 when this call did the pausing and 0 when it was paused already, so a caller can tell
// whether the resume is its own to do. Pauses do not nest: one resume ends them all.
int map_pause_processing() {
    if (g_paused) return 0;
    scr_pause_frame_tick();
    input_remove_background_process(anim_idle_critters_tick);
    input_remove_background_process(anim_tick);
    gmouse_disable(0);
    text_object_pause();
    g_paused = true;
    return 1;
}

// Undoes the pause in reverse order. The mouse stays off while the game's interface is disabled.
void map_resume_processing() {
    if (!g_paused) return;
    text_object_resume();
    if (!game_ui_is_disabled()) gmouse_enable();
    input_add_background_process(anim_tick);
    input_add_background_process(anim_idle_critters_tick);
    scr_resume_frame_tick();
    g_paused = false;
}

int map_processing_paused() { return g_paused ? 1 : 0; }
int map_get_current_index() { return map_header.index; }

// Answers from the header's flag and not from the squares, so it tells how things stood at the
// last load or save. An elevation out of range counts as empty.
int map_elevation_is_empty(int elevation) {
    if (elevation < 0 || elevation > 2) return 1;
    return (map_header.flags & (1 << (elevation + kMapFlagElevationEmptyShift))) != 0 ? 1 : 0;
}

int map_set_global_var(int index, int value) {
    if (index < 0 || index >= map_global_vars_count) {
        debug_printf("ERROR: attempt to reference map var out of range: %d", index);
        return -1;
    }
    map_global_vars[index] = value;
    return 0;
}

// A bad index gives 0, which cannot be told from a stored 0 except by the log.
int map_get_global_var(int index) {
    if (index < 0 || index >= map_global_vars_count) {
        debug_printf("ERROR: attempt to reference map var out of range: %d", index);
        return 0;
    }
    return map_global_vars[index];
}

int map_set_local_var(int index, int value) {
    if (index < 0 || index >= map_local_vars_count) {
        debug_printf("ERROR: attempt to reference local var out of range: %d", index);
        return -1;
    }
    map_local_vars[index] = value;
    return 0;
}

int map_get_local_var(int index) {
    if (index < 0 || index >= map_local_vars_count) {
        debug_printf("ERROR: attempt to reference local var out of range: %d", index);
        return 0;
    }
    return map_local_vars[index];
}

// Adds zeroed variables at the end and gives the first new index, or -1: with 10 present, a count
// of 4 returns 10 and leaves 14. The array can move, so pointers into it do not survive the call.
int map_alloc_local_vars(int count) {
    // Subtracts from the limit instead of adding the two counts, so the test itself cannot
    // overflow.
    if (count < 0 || count > kMapMaxVariables || map_local_vars_count > kMapMaxVariables - count) {
        debug_printf("\nError: Ran out of memory!");
        return -1;
    }
    const int base = map_local_vars_count;
    if (count == 0) return base;
    auto* grown = static_cast<int32_t*>(
        mem_realloc(map_local_vars, static_cast<int32_t>(sizeof(int32_t) * (base + count))));
    // The old array and count are still in place here, so the map keeps its variables.
    if (grown == nullptr) {
        debug_printf("\nError: Ran out of memory!");
        return -1;
    }
    std::memset(grown + base, 0, sizeof(int32_t) * static_cast<size_t>(count));
    map_local_vars = grown;
    map_local_vars_count = base + count;
    return base;
}

char* map_get_elevation_name(int map_index, int elevation) {
    if (map_index < 0 || map_index >= wmMapCount() || elevation < 0 || elevation > 2) return nullptr;
    MessageListItem item;
    // Three messages in a row for one map: map 4 at elevation 1 is 200 + 12 + 1 = 213.
    return getmsg(&g_map_messages, &item, kMessageElevationBase + 3 * map_index + elevation);
}

char* map_get_area_name(int map_index) {
    // This and the empty text below are constants in spite of the return type, so callers must not
    // write to the result.
    if (map_index < 0 || map_index >= wmMapCount()) return const_cast<char*>("ERROR! D2");
    // A map that no area enters (the wastes) belongs to no area: it has no
    // area's name, nor the first area's.
    int area = -1;
    if (wmFindAreaOfMap(map_index, &area) == -1) return const_cast<char*>("");
    MessageListItem item;
    return getmsg(&g_map_messages, &item, kMessageAreaBase + area);
}

char* map_message_text(int number) {
    MessageListItem item;
    return getmsg(&g_map_messages, &item, number);
}

// Copies at most 40 characters into one shared buffer, which the next call overwrites.
char* map_copy_area_name(int map_index) {
    std::snprintf(g_area_name, sizeof g_area_name, "%s", map_get_area_name(map_index));
    return g_area_name;
}

char* map_get_current_area_name() { return map_copy_area_name(map_header.index); }

int map_get_current_area() {
    int area = -1;
    if (wmFindAreaOfMap(map_header.index, &area) == -1) return -1;
    return area;
}

// The area both maps belong to; -1 when they differ or when one of them has none.
int map_common_area(int map_a, int map_b) {
    int a = -1;
    int b = -1;
    if (wmFindAreaOfMap(map_a, &a) == -1 || wmFindAreaOfMap(map_b, &b) == -1) return -1;
    return a == b ? a : -1;
}

// Gives 1 when both maps are in range, are kept when left, and lie in the same area; 0 in all
// other cases.
int map_same_saved_area(int map_a, int map_b) {
    const int count = wmMapCount();
    if (map_a < 0 || map_b < 0 || map_a >= count || map_b >= count) return 0;
    if (!wmMapIsSaved(map_a) || !wmMapIsSaved(map_b)) return 0;
    int a = -1;
    int b = -1;
    if (wmFindAreaOfMap(map_a, &a) == -1 || wmFindAreaOfMap(map_b, &b) == -1) return 0;
    return a == b ? 1 : 0;
}

// The path is built in one shared buffer and holds until the next call, so map_save copies it at
// once. A name that begins with a backslash is handed back unchanged.
const char* map_path(const char* name) {
    if (name[0] == '\\') return name;
    std::snprintf(g_path, sizeof g_path, "maps\\%s", name);
    return g_path;
}
