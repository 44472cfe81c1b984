/*
 * Draws the map around the player in a window of its own and keeps seen walls and scenery, two
 * bits per tile, in a database with one entry per map and elevation. Saving marks seen objects,
 * builds and compresses a bitmap, then appends it or swaps it for the old entry; drawing a saved
 * map reads that entry back into a caller's window. The live window works from the objects
 * themselves, not the database, and redraws whole whenever detail or scanner changes. The flags
 * outlive the window. The database must be created before maps can be saved or drawn from it.
 */
#include "game/automap.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "game/art.h"
#include "game/critter.h"
#include "game/dbox.h"
#include "game/game.h"
#include "game/gconfig.h"
#include "game/gmouse.h"
#include "game/graph.h"
#include "game/gsound.h"
#include "game/inven.h"
#include "game/item.h"
#include "game/main.h"
#include "game/map.h"
#include "game/message.h"
#include "game/object.h"
#include "platform/plat_file.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/text.h"
#include "plib/xfile.h"
#include "plib/zeb/button.h"
#include "plib/zeb/win.h"

namespace {

constexpr char kDbName[] = "MAPS\\AUTOMAP.DB";
constexpr char kTmpName[] = "MAPS\\AUTOMAP.TMP";
// Upper limit of one read and write in copy_bytes, so a rewrite needs one block of this size
// however large the database grows.
constexpr long kCopyBlock = 65535;
// One byte of the bitmap holds four tiles, two bits each.
constexpr int kFieldCount = kAutomapBitmapSize * 4;
constexpr int kGridWidth = 200;

// Scenery that the bitmap and the high-detail view leave out, and the one the
// view shows in the warning colour.
constexpr int32_t kPidHiddenScenery = 0x2000158;
constexpr int32_t kPidWarningScenery = 0x2000031;
constexpr int32_t kPidMotionScanner = 59;

// The maps that the device's list leaves out.
constexpr bool hidden_map(int map) {
    // This affects only the list: map 52 is left out here, yet keeps_automap still lets it be
    // saved, because default_offset refuses only maps up to 2.
    return map <= 2 || map == 52 || map == 53 || map == 59 || map == 60 || (map >= 68 && map <= 77) ||
           (map >= 80 && map <= 91) || (map >= 94 && map <= 108) || (map >= 110 && map <= 125) ||
           map == 127 || (map >= 141 && map <= 146) || map >= 149;
}

// The built-in entry of a map and elevation: -1 keeps no automap.
int32_t default_offset(int map) { return map <= 2 ? -1 : 0; }

// Also guards the indexing of the header's offsets, so a negative map index or elevation ends here
// and never reaches the table.
bool keeps_automap(int map, int elevation) {
    return map >= 0 && map < kAutomapMapCount && elevation >= 0 && elevation < kAutomapElevationCount &&
           default_offset(map) != -1;
}

// ---- Window layout ----

constexpr int kWindowX = 75;
constexpr int kWindowY = 0;
constexpr int kWindowWidth = 519;
constexpr int kWindowHeight = 480;
constexpr int kNameX = 150;
constexpr int kAreaNameY = 380;
constexpr int kElevationNameY = 396;
constexpr int kNameWidth = 240;
constexpr int kNameFont = 101;
constexpr int kSavedX = 238;
constexpr int kSavedY = 105;
constexpr int kErrorBoxX = 165;
constexpr int kErrorBoxY = 140;
constexpr int kCursorArrow = 1;
constexpr int kButtonFlags = 0x20;

// The order must match kArtIndex below, since lock_art pairs the two by position; kArtCount stays
// last because it sizes both arrays.
enum { kArtBackground, kArtButtonUp, kArtButtonDown, kArtSwitchUp, kArtSwitchDown, kArtCount };
constexpr int kArtIndex[kArtCount] = {171, 8, 9, 172, 173};

enum {
    kKeyTab = 9,
    kKeyCtrlQ = 17,
    kKeyEsc = 27,
    kKeyAltX = 301,
    kKeyF10 = 324,
    kKeyScreenshot = 390,
};

enum { kMsgNoScanner = 17, kMsgNoCharges = 18 };

// The parts are 5-bit values from 0 to 31, packed as red, green, blue to index the table: rgb(0,
// 31, 0) looks up 31 << 5 = 992. A part above 31 would spill into its neighbour's bits.
int rgb(int r, int g, int b) { return color_index_of_rgb555[(r << 10) | (g << 5) | b]; }
int background_colour(int in_game) { return in_game ? rgb(0, 3, 0) : rgb(0, 0, 6); }
int frame_colour() { return rgb(8, 14, 8); }
int wall_colour() { return rgb(17, 31, 17); }
int scenery_colour() { return rgb(0, 18, 0); }
int player_colour() { return rgb(31, 31, 31); }
int warning_colour() { return rgb(31, 0, 0); }
int name_colour() { return rgb(0, 31, 0); }
// Outside the game, by object type: items, critters, scenery, walls, misc.
int type_colour(int type) {
    switch (type) {
        case kPidTypeItem: return rgb(31, 31, 0);
        case kPidTypeCritter: return rgb(31, 0, 31);
        case kPidTypeScenery: return rgb(0, 18, 0);
        case kPidTypeWall: return rgb(17, 31, 17);
        default: return rgb(0, 16, 31);
    }
}

// One locked interface image. The handle is what gives the lock back; the data pointer may be used
// only while the lock is held, because the art cache owns the pixels.
struct ArtLock {
    CacheEntry* handle = nullptr;
    unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
};

// Kept between openings and written to the saved game, but automap_view carries over only the
// high-detail bit and sets the in-game and scanner bits anew.
int32_t g_flags = 0;
ArtLock g_art[kArtCount];
// The value -1 means no window is open, which automap_view uses to refuse a second opening.
int g_window = -1;
int g_detail_button = -1;

// An empty result means the folder is unknown. Callers then skip removing or renaming, which need
// a full path, unlike the relative names given to db_fopen.
std::string save_root() {
    char* root = nullptr;
    if (config_get_string(&game_config, "system", "master_patches", &root) != 1 || root == nullptr) {
        return "";
    }
    return root;
}

// ---- Database ----

bool read_header(XFile* file, AutomapDbHeader* header) {
    // Reads from the start wherever the file stood and leaves the position just past the header. A
    // short read and a foreign version both give false; the end and the offsets are not judged
    // here, so callers that depend on them must also call end_sound and offsets_sound.
    db_rewind(file);
    if (db_read_u8(file, &header->version) != 0) return false;
    if (db_read_i32_be(file, &header->end) != 0) return false;
    if (db_read_i32_be_array(file, &header->offsets[0][0], kAutomapMapCount * kAutomapElevationCount) != 0) {
        return false;
    }
    return header->version == kAutomapDbVersion;
}

bool write_header(XFile* file, const AutomapDbHeader& header) {
    // The rewind lets both writers call this last, after the entry data, and still overwrite the
    // header at the front.
    db_rewind(file);
    return db_write_u8(file, header.version) == 0 && db_write_i32_be(file, header.end) == 0 &&
           db_write_i32_be_array(file, &header.offsets[0][0], kAutomapMapCount * kAutomapElevationCount) == 0;
}

// The end of data past the header and at the file's end: appending writes
// there, and a rewrite keeps every byte up to it.
bool end_sound(const AutomapDbHeader& header, long length) {
    return header.end >= kAutomapDbHeaderSize && header.end == length;
}

// Every offset none, not saved, or inside the entries' part of the file.
bool offsets_sound(const AutomapDbHeader& header) {
    for (const auto& row : header.offsets) {
        for (int32_t offset : row) {
            if (offset == -1 || offset == 0) continue;
            if (offset < kAutomapDbHeaderSize || offset > header.end) return false;
        }
    }
    return true;
}

// Opening with "wb" empties an existing database. The new one has no entries, so its end equals
// the header's size, which is the state end_sound expects before the first append.
bool create_database() {
    AutomapDbHeader header;
    header.version = kAutomapDbVersion;
    header.end = kAutomapDbHeaderSize;
    for (int map = 0; map < kAutomapMapCount; ++map) {
        for (int elevation = 0; elevation < kAutomapElevationCount; ++elevation) {
            header.offsets[map][elevation] = default_offset(map);
        }
    }
    gameconfig_make_dirs(gameconfig_patch_folder(), "MAPS");
    XFile* file = db_fopen(kDbName, "wb");
    if (file == nullptr) {
        debug_printf("\nAUTOMAP: Error creating automap database file!\n");
        return false;
    }
    const bool ok = write_header(file, header);
    if (!ok) debug_printf("\nAUTOMAP: Error writing automap database header!\n");
    db_fclose(file);
    return ok;
}

// Copies from the current position of one file to that of the other, so the caller must seek
// first. A count of 0 copies nothing and succeeds; a short read or write fails with part of the
// data already written.
bool copy_bytes(XFile* from, XFile* to, long count) {
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[kCopyBlock]);
    if (block == nullptr) return false;
    while (count > 0) {
        const size_t n = static_cast<size_t>(std::min(count, kCopyBlock));
        if (db_fread(block.get(), 1, n, from) != n) return false;
        if (db_fwrite(block.get(), 1, n, to) != n) return false;
        count -= static_cast<long>(n);
    }
    return true;
}

// An entry is the stored length, big-endian, then a byte that is 1 for compressed data and 0 for
// raw, then the data. The length counts the data alone as stored, not as unpacked.
bool write_entry(XFile* file, const unsigned char* data, int32_t size, uint8_t compressed) {
    return db_write_i32_be(file, size) == 0 && db_write_u8(file, compressed) == 0 &&
           db_fwrite(data, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
}

// Rewrites the database with the entry at offset replaced, through the
// temporary file, which then takes the database's place in one rename: until
// then the old database stays whole.
int rewrite_entry(XFile* db, long length, AutomapDbHeader* header, int32_t offset, const unsigned char* data,
                  int32_t size, uint8_t compressed) {
    // Takes over the open database: each way out closes it, so the caller must not. Gives 1 when
    // the new file is in place, otherwise -1. The caller's header is changed along the way and no
    // longer matches the old file after a late failure.
    const std::string root = save_root();
    const std::string tmp_path = root + "\\MAPS\\AUTOMAP.TMP";
    XFile* tmp = db_fopen(kTmpName, "wb");
    if (tmp == nullptr) {
        debug_printf("\nAUTOMAP: Error creating temp file!\n");
        db_fclose(db);
        return -1;
    }
    // Closes both files before removing the temporary one, for failures while both are still open.
    // The later failures, after the files are closed, return directly.
    auto fail = [&](const char* message) {
        debug_printf("%s", message);
        db_fclose(tmp);
        db_fclose(db);
        if (!root.empty()) plat_remove(tmp_path.c_str());
        return -1;
    };
    // The old entry must lie whole inside the file before anything moves.
    int32_t old_size = -1;
    if (db_fseek(db, offset, SEEK_SET) != 0 || db_read_i32_be(db, &old_size) != 0 || old_size < 0 ||
        int64_t{offset} + kAutomapEntryHeaderSize + old_size > length) {
        return fail("\nAUTOMAP: Error reading database #1!\n");
    }
    // The size was read at the entry's offset, so the position must return to the start. The
    // copied part includes the old header, which holds the space until the updated one is written
    // over it.
    db_rewind(db);
    if (!copy_bytes(db, tmp, offset)) return fail("\nAUTOMAP: Error copying file data!\n");
    if (!write_entry(tmp, data, size, compressed)) {
        return fail("\nAUTOMAP: Error writing automap database entry data!\n");
    }
    const long old_end = offset + kAutomapEntryHeaderSize + old_size;
    // When the replaced entry was the last one there is nothing behind it to copy.
    if (old_end < length) {
        if (db_fseek(db, old_end, SEEK_SET) != 0) return fail("\nAUTOMAP: Error writing temp data!\n");
        if (!copy_bytes(db, tmp, length - old_end)) return fail("\nAUTOMAP: Error copying file data!\n");
    }
    // Entries behind the replaced one move by the change in size. With offset 2000, an old size of
    // 300 and a new one of 340, delta is 40: an entry at 5000 moves to 5040, one at 1500 stays.
    // The strict comparison also leaves the replaced entry itself and the markers 0 and -1 as they
    // are.
    const int32_t delta = size - old_size;
    for (auto& row : header->offsets) {
        for (int32_t& other : row) {
            if (other > offset) other += delta;
        }
    }
    header->end += delta;
    if (!write_header(tmp, *header)) return fail("\nAUTOMAP: Error writing automap database header!\n");
    // Both files are closed before the rename, so buffered data is written out and neither name is
    // still held open.
    db_fclose(tmp);
    db_fclose(db);
    if (root.empty()) {
        debug_printf("\nAUTOMAP: Error reading config info!\n");
        return -1;
    }
    const std::string db_path = root + "\\MAPS\\AUTOMAP.DB";
    if (plat_rename(tmp_path.c_str(), db_path.c_str()) != 0) {
        debug_printf("\nAUTOMAP: Error renaming database!\n");
        plat_remove(tmp_path.c_str());
        return -1;
    }
    return 1;
}

// Reads the saved bitmap of the map and elevation: 0, or -1 with nothing
// read outside the entry.
int read_entry(int map, int elevation, unsigned char* bitmap) {
    // Must come before the offset lookup, since the arguments index the header's table directly.
    if (map < 0 || map >= kAutomapMapCount || elevation < 0 || elevation >= kAutomapElevationCount) return -1;
    XFile* file = db_fopen(kDbName, "rb");
    if (file == nullptr) {
        debug_printf("\nAUTOMAP: Error opening automap database file!\n");
        debug_printf("Error continued: AM_ReadEntry: path: %s", kDbName);
        return -1;
    }
    const long length = db_file_length(file);
    AutomapDbHeader header;
    if (!read_header(file, &header)) {
        debug_printf("\nAUTOMAP: Error reading automap database header!\n");
        db_fclose(file);
        return -1;
    }
    const int32_t offset = header.offsets[map][elevation];
    // Covers both markers: -1 for a map that keeps no automap and 0 for one not saved yet. Neither
    // is logged as an error.
    if (offset <= 0) {
        db_fclose(file);
        return -1;
    }
    auto fail = [&]() {
        debug_printf("\nAUTOMAP: Error reading automap database entry data!\n");
        db_fclose(file);
        return -1;
    };
    int32_t size = 0;
    uint8_t compressed = 0;
    if (offset < kAutomapDbHeaderSize || db_fseek(file, offset, SEEK_SET) != 0 ||
        db_read_i32_be(file, &size) != 0 || db_read_u8(file, &compressed) != 0) {
        return fail();
    }
    // The sum is made in 64 bits so that a huge stored size cannot wrap round and pass. It is
    // compared with the file's real length, not the end given in the header.
    if (size < 0 || int64_t{offset} + kAutomapEntryHeaderSize + size > length) return fail();
    if (compressed == 0) {
        // Raw data fills the caller's bitmap directly, so only the exact bitmap size is accepted.
        if (size != kAutomapBitmapSize) return fail();
        if (db_fread(bitmap, 1, kAutomapBitmapSize, file) != size_t{kAutomapBitmapSize}) return fail();
    } else if (compressed == 1) {
        // Saving stores compressed data only when it came out within a buffer of the bitmap's
        // size, so a larger size cannot be a valid entry. The check also bounds the allocation
        // below.
        if (size < 1 || size > kAutomapBitmapSize) return fail();
        std::unique_ptr<unsigned char[]> packed(new (std::nothrow) unsigned char[size]);
        if (packed == nullptr) {
            debug_printf("\nAUTOMAP: Error allocating decompression buffer!\n");
            db_fclose(file);
            return -1;
        }
        if (db_fread(packed.get(), 1, size_t(size), file) != size_t(size)) return fail();
        if (graph_decompress(packed.get(), size, bitmap, kAutomapBitmapSize) != 0) {
            debug_printf("\nAUTOMAP: Error decompressing DB entry!\n");
            db_fclose(file);
            return -1;
        }
    } else {
        return fail();
    }
    db_fclose(file);
    return 0;
}

// ---- Window ----

void put_pixel(unsigned char* buffer, int x, int y, int colour) {
    // Marks near a border reach past their tile's own pixels; those falling outside are dropped
    // here, which keeps them from wrapping into the next row.
    if (x < 0 || y < 0 || x >= kWindowWidth || y >= kWindowHeight) return;
    buffer[y * kWindowWidth + x] = static_cast<unsigned char>(colour);
}

// A text inside a field: x held at the field's left edge, the text cut at
// its right edge and at the window's.
void draw_field_text(unsigned char* buffer, int pitch, int height, int x, int y, int width, const char* text,
                     int colour) {
    // Nothing is drawn unless the whole line fits above the bottom edge. The width is the smaller
    // of the field and the room to the right: at x 150 in a window 519 wide, 369 pixels remain, so
    // the 240 of the field decide.
    if (text == nullptr || x < 0 || x >= pitch || y < 0 || y + text_line_height() > height) return;
    text_draw_string(buffer + y * pitch + x, text, std::min(width, pitch - x), pitch, colour);
}

// Repaints everything from the background up, so marks that the current flags no longer show
// simply do not come back. Needs the window open and the background art locked.
void draw_window() {
    unsigned char* buffer = win_get_buf(g_window);
    const int in_game = (g_flags & kAutomapInGame) != 0;
    buf_fill(buffer, kWindowWidth, kWindowHeight, kWindowWidth, background_colour(in_game));
    buf_draw_box(buffer, kWindowWidth, 0, 0, kWindowWidth - 1, kWindowHeight - 1, frame_colour());
    const ArtLock& back = g_art[kArtBackground];
    buf_copy_transparent(back.data, std::min(back.width, kWindowWidth), std::min(back.height, kWindowHeight),
                         back.width, buffer, kWindowWidth);
    const int elevation = map_elevation;
    // Walls first win their pixels over scenery drawn later: scenery colours
    // only pixels that no wall took.
    const int wall = wall_colour();
    for (Object* obj = obj_find_first_at_elevation(elevation); obj != nullptr; obj = obj_find_next_at_elevation()) {
        // Skips objects that have no place on the 200 by 200 grid, such as those with tile -1,
        // before the tile is turned into pixels.
        if (obj->tile < 0 || obj->tile >= kGridWidth * kGridWidth) continue;
        // Columns run from right to left at two pixels each, rows downwards. Tile 2150 is column
        // 150, row 10, so x = 449 - 300 = 149 and y = 8 + 20 = 28.
        const int x = 449 - 2 * (obj->tile % kGridWidth);
        const int y = 8 + 2 * (obj->tile / kGridWidth);
        const int type = pid_type(obj->pid);
        if (!in_game) {
            const int colour = type_colour(type);
            // The outline surrounds a block two pixels wide and high that is left unpainted.
            // Outside the game neither the seen flag nor the scanner or detail flags matter: each
            // object on the grid gets its outline.
            const int diamond[8][2] = {{0, -1}, {1, -1}, {-1, 0}, {2, 0}, {-1, 1}, {2, 1}, {0, 2}, {1, 2}};
            for (const auto& d : diamond) put_pixel(buffer, x + d[0], y + d[1], colour);
            continue;
        }
        int colour = -1;
        bool cross = false;
        // Stands ahead of the seen test, so the scanner shows living, unhidden critters even where
        // the player has not looked. The branches below apply to seen objects only.
        if ((g_flags & kAutomapScanner) != 0 && type == kPidTypeCritter && (obj->flags & kObjectHidden) == 0 &&
            critter_check_dead(obj) == 0) {
            colour = player_colour();
        } else if ((obj->flags & kObjectSeen) == 0) {
            continue;
        } else if (obj->pid == kPidWarningScenery) {
            // Tested before the detail flag, so this piece shows at low detail too. The saved
            // bitmap has no such colour and stores it as ordinary scenery.
            colour = warning_colour();
        } else if (type == kPidTypeWall) {
            colour = wall;
        } else if (type == kPidTypeScenery && obj->pid != kPidHiddenScenery && (g_flags & kAutomapHighDetail) != 0) {
            colour = scenery_colour();
        } else if (obj == obj_dude) {
            colour = player_colour();
            cross = true;
        } else {
            continue;
        }
        for (int dx = 0; dx < 2; ++dx) {
            if (x + dx < 0 || x + dx >= kWindowWidth || y >= kWindowHeight) continue;
            unsigned char& pixel = buffer[y * kWindowWidth + x + dx];
            // Together with the overwrite below, this makes the wall win in either drawing order:
            // scenery skips a wall's pixel, while a wall replaces scenery already there. Other
            // marks still cover walls.
            if (pixel == wall && colour == scenery_colour()) continue;
            pixel = static_cast<unsigned char>(colour);
        }
        if (cross) {
            put_pixel(buffer, x - 1, y, colour);
            put_pixel(buffer, x, y - 1, colour);
            put_pixel(buffer, x, y + 1, colour);
        }
    }
    // The area and elevation names are drawn only when the loaded map has a name.
    if (map_header.name[0] != 0) {
        const int index = map_get_current_index();
        draw_field_text(buffer, kWindowWidth, kWindowHeight, kNameX, kAreaNameY, kNameWidth,
                        map_get_area_name(index), name_colour());
        draw_field_text(buffer, kWindowWidth, kWindowHeight, kNameX, kElevationNameY, kNameWidth,
                        map_get_elevation_name(index, elevation), name_colour());
    }
    win_refresh(g_window);
}

// Also serves a half-finished lock_art: empty handles are skipped, and clearing each slot makes a
// second call harmless.
void unlock_art() {
    for (ArtLock& lock : g_art) {
        if (lock.handle != nullptr) art_unlock(lock.handle);
        lock = ArtLock{};
    }
}

// All images or none. An image that fails or has no size releases those locked before it, so after
// false the caller has nothing to give back. After true the locks must last as long as the window,
// because draw_window reads the background again at each redraw.
bool lock_art() {
    for (int i = 0; i < kArtCount; ++i) {
        ArtLock& lock = g_art[i];
        lock.data = art_lock_frame_data_and_size(art_id(kArtTypeInterface, kArtIndex[i], 0, 0, 0), &lock.handle,
                                                 &lock.width, &lock.height);
        if (lock.data == nullptr || lock.width <= 0 || lock.height <= 0) {
            unlock_art();
            return false;
        }
    }
    return true;
}

void show_misc_box(int number) {
    MessageListItem item;
    item.number = number;
    // A message that cannot be found gives a box with empty text instead of no box.
    const char* text = message_search(&misc_message_file, &item) == 1 ? item.text : "";
    const int colour = rgb(31, 18, 8);
    dialog_out(text, nullptr, 0, kErrorBoxX, kErrorBoxY, colour, nullptr, colour, 0);
}

Object* held_scanner() {
    if (obj_dude == nullptr) return nullptr;
    Object* item = inven_item_in_right_hand(obj_dude);
    if (item != nullptr && item->pid == kPidMotionScanner) return item;
    item = inven_item_in_left_hand(obj_dude);
    if (item != nullptr && item->pid == kPidMotionScanner) return item;
    return nullptr;
}

void use_scanner() {
    // Once the scanner is on, further presses return here, so one opening of the window uses at
    // most one charge.
    if ((g_flags & kAutomapScanner) != 0) return;
    Object* scanner = held_scanner();
    if (scanner == nullptr) {
        show_misc_box(kMsgNoScanner);
    } else if (item_misc_charges(scanner) > 0) {
        g_flags |= kAutomapScanner;
        item_misc_use_charge(scanner);
        draw_window();
    } else {
        gsound_play_sfx_file("iisxxxx1");
        show_misc_box(kMsgNoCharges);
    }
}

void set_detail(bool high) {
    const bool was = (g_flags & kAutomapHighDetail) != 0;
    if (high) g_flags |= kAutomapHighDetail;
    else g_flags &= ~kAutomapHighDetail;
    // The flag is already right when nothing changed, so the switch and the window are left alone.
    // Pressing H twice redraws once.
    if (was == high) return;
    // The switch shows the detail whichever way it was changed: a check
    // without its redraw would leave the button's picture as it was.
    button_set_checked(g_detail_button, high ? 0 : 1, 0);
    draw_window();
}

// An object's part in the bitmap: a seen wall or scenery replaces its tile's
// field.
void mark_field(Object* obj, void* bitmap_out) {
    // Works only on objects already marked seen, so automap_build_bitmap must mark them before
    // visiting. The tile's two bits are cleared before the new value goes in; otherwise two
    // objects on one tile would mix their bits. For shift 4 the mask clears 0x30 and keeps the
    // other three tiles of the byte.
    if (obj->tile == -1 || (obj->flags & kObjectSeen) == 0) return;
    const int type = pid_type(obj->pid);
    const bool wall = type == kPidTypeWall;
    if (!wall && (type != kPidTypeScenery || obj->pid == kPidHiddenScenery)) return;
    const int value = wall ? kAutomapFieldWall : kAutomapFieldScenery;
    int byte;
    int shift;
    if (automap_field_of_tile(obj->tile, &byte, &shift) == 0) return;
    unsigned char* bitmap = static_cast<unsigned char*>(bitmap_out);
    bitmap[byte] = static_cast<unsigned char>((bitmap[byte] & ~(3 << shift)) | (value << shift));
}

}  // namespace

int automap_field_of_tile(int tile, int* byte, int* shift) {
    if (tile < 0 || tile >= kGridWidth * kGridWidth) return 0;
    // Mirrors the column so that fields run left to right as drawn. Tile 2150 gives 10 * 200 +
    // (200 - 150) = 2050, which is byte 512 with shift 6 - 2 * 2 = 2. Column 0 gives 200 rather
    // than 0, so tile 39800 yields 40000; the check against the field count keeps the byte index
    // inside the bitmap.
    const int field = (tile / kGridWidth) * kGridWidth + (kGridWidth - tile % kGridWidth);
    if (field >= kFieldCount) return 0;
    *byte = field / 4;
    *shift = 6 - 2 * (field % 4);
    return 1;
}

void automap_build_bitmap(unsigned char* bitmap, int elevation) {
    // Clearing comes first because mark_field touches only the tiles of seen walls and scenery;
    // the others must read as 0.
    std::memset(bitmap, 0, kAutomapBitmapSize);
    obj_mark_seen();
    obj_visit_elevation(elevation, mark_field, bitmap);
}

int automap_init() {
    g_flags = 0;
    create_database();
    return 0;
}

// Drops all saved maps as well as the flags, since create_database starts an empty file.
int automap_reset() {
    g_flags = 0;
    create_database();
    return 0;
}

int automap_exit() {
    const std::string root = save_root();
    if (!root.empty()) plat_remove((root + "\\MAPS\\AUTOMAP.DB").c_str());
    return 0;
}

// Only the flags go into this stream; the bitmaps stay in the database file.
int automap_save(XFile* file) { return db_write_i32_be(file, g_flags) == 0 ? 0 : -1; }

int automap_load(XFile* file) { return db_read_i32_be(file, &g_flags) == 0 ? 0 : -1; }

// An index out of range answers -1 just as a hidden map does, so 0 is the one result that allows
// listing.
int automap_map_hidden(int map) {
    if (map < 0 || map >= kAutomapMapCount) return -1;
    return hidden_map(map) ? -1 : 0;
}

int automap_read_header(AutomapDbHeader* header) {
    XFile* file = db_fopen(kDbName, "rb");
    if (file == nullptr) {
        debug_printf("\nAUTOMAP: Error opening database file for reading!\n");
        debug_printf("Error continued: ReadAMList: path: %s", kDbName);
        return -1;
    }
    const long length = db_file_length(file);
    // The order matters: the offsets are compared with the header's end, which is worth something
    // only after it has matched the file's length. On failure the caller's header may already be
    // partly filled.
    const bool ok = read_header(file, header) && end_sound(*header, length) && offsets_sound(*header);
    db_fclose(file);
    if (!ok) {
        debug_printf("\nAUTOMAP: Error reading automap database header pt2!\n");
        return -1;
    }
    return 0;
}

// Gives 1 when the map was saved, 0 when it keeps no automap and -1 on failure. The buffers are
// allocated before the database is opened, so running out of memory leaves no file to close.
int automap_kor_save() {
    const int map = map_get_current_index();
    const int elevation = map_elevation;
    if (!keeps_automap(map, elevation)) return 0;
    debug_printf("\nAUTOMAP: Saving AutoMap DB index %d, level %d\n", map, elevation);
    std::unique_ptr<unsigned char[]> bitmap(new (std::nothrow) unsigned char[kAutomapBitmapSize]);
    std::unique_ptr<unsigned char[]> packed(new (std::nothrow) unsigned char[kAutomapBitmapSize]);
    if (bitmap == nullptr || packed == nullptr) {
        debug_printf("\nAUTOMAP: Error allocating data buffers!\n");
        return -1;
    }
    XFile* db = db_fopen(kDbName, "r+b");
    if (db == nullptr) {
        debug_printf("\nAUTOMAP: Error opening automap database file!\n");
        debug_printf("Error continued: automap_kor_save: path: %s", kDbName);
        return -1;
    }
    const long length = db_file_length(db);
    AutomapDbHeader header;
    if (!read_header(db, &header) || !end_sound(header, length)) {
        debug_printf("\nAUTOMAP: Error reading automap database file header!\n");
        db_fclose(db);
        return -1;
    }
    const int32_t offset = header.offsets[map][elevation];
    // The file's own table can also rule a map out; this is a normal result of 0, not an error.
    if (offset == -1) {
        db_fclose(db);
        return 0;
    }
    if (!offsets_sound(header)) {
        debug_printf("\nAUTOMAP: Error reading database #1!\n");
        db_fclose(db);
        return -1;
    }
    automap_build_bitmap(bitmap.get(), elevation);
    int32_t size = graph_compress(bitmap.get(), packed.get(), kAutomapBitmapSize);
    uint8_t compressed = 1;
    const unsigned char* data = packed.get();
    // When compression gives no usable size, the plain bitmap is stored with flag 0, and
    // read_entry then insists on its full size.
    if (size <= 0) {
        size = kAutomapBitmapSize;
        compressed = 0;
        data = bitmap.get();
    }
    // A saved entry may change length, so it cannot be overwritten in place. The call closes the
    // database on success and failure alike.
    if (offset != 0) return rewrite_entry(db, length, &header, offset, data, size, compressed);

    // Reading the header left the position behind it. The entry must begin exactly at the header's
    // end, because that value becomes its offset.
    if (db_fseek(db, 0, SEEK_END) != 0 || db_ftell(db) != header.end) {
        debug_printf("\nAUTOMAP: Error reading automap database file header!\n");
        db_fclose(db);
        return -1;
    }
    if (!write_entry(db, data, size, compressed)) {
        debug_printf("\nAUTOMAP: Error writing automap database entry data!\n");
        db_fclose(db);
        return -1;
    }
    // The old end is taken as the offset before it is advanced. With an end of 8000 and 1200 bytes
    // of data, the entry is at 8000 and the new end is 9200 plus the entry header.
    header.offsets[map][elevation] = header.end;
    header.end += kAutomapEntryHeaderSize + size;
    if (!write_header(db, header)) {
        debug_printf("\nAUTOMAP: Error writing automap database header!\n");
        db_fclose(db);
        return -1;
    }
    db_fclose(db);
    return 1;
}

// Paints into the window's buffer over what is there and does not refresh it, so the caller must
// do that to show the result. A map without a saved entry gives -1 with the buffer untouched.
int automap_draw_saved(int window, int elevation, int map) {
    std::unique_ptr<unsigned char[]> bitmap(new (std::nothrow) unsigned char[kAutomapBitmapSize]);
    if (bitmap == nullptr) {
        debug_printf("\nAUTOMAP: Error allocating data buffer!\n");
        return -1;
    }
    if (read_entry(map, elevation, bitmap.get()) != 0) return -1;
    unsigned char* buffer = win_get_buf(window);
    const int width = win_get_width(window);
    const int height = win_get_height(window);
    if (buffer == nullptr || width <= 0 || height <= 0) return -1;
    const int wall = wall_colour();
    const int scenery = scenery_colour();
    for (int i = 0; i < kGridWidth; ++i) {
        const int y = kSavedY + 2 * i;
        if (y >= height) break;
        for (int j = 0; j < kGridWidth; ++j) {
            // The fields were mirrored when stored, so x simply grows with j. Field 2050 is row
            // 10, j 50, and lands at x = 238 + 100 = 338, y = 105 + 20 = 125. Rows beyond the
            // window end the loop and columns beyond it are skipped.
            const int field = i * kGridWidth + j;
            const int value = (bitmap[field / 4] >> (6 - 2 * (field % 4))) & 3;
            if (value != kAutomapFieldWall && value != kAutomapFieldScenery) continue;
            const int x = kSavedX + 2 * j;
            for (int dx = 0; dx < 2; ++dx) {
                if (x + dx < width) buffer[y * width + x + dx] = static_cast<unsigned char>(value == 1 ? wall : scenery);
            }
        }
    }
    return 0;
}

// Runs its own event loop and returns only when the window is closed or the game is to end. If the
// window is already open, or the art or the window cannot be had, it returns without showing
// anything.
void automap_view(int in_game, int scanner_used) {
    if (g_window != -1) return;
    if (!lock_art()) return;
    // Must precede the first draw_window, which leaves out unseen objects in the game view.
    if (in_game) obj_mark_seen();
    g_window = win_add(kWindowX, kWindowY, kWindowWidth, kWindowHeight, kColorWindowBackground,
                       kWinStayOnTop | kWinModal);
    if (g_window == -1) {
        unlock_art();
        return;
    }
    const ArtLock& up = g_art[kArtButtonUp];
    const ArtLock& down = g_art[kArtButtonDown];
    // An image goes to the button only when it covers the button's 15 by 16 area; a smaller one is
    // replaced by none.
    button_add(g_window, 111, 454, 15, 16, -1, -1, -1, 's', up.width >= 15 && up.height >= 16 ? up.data : nullptr,
               down.width >= 15 && down.height >= 16 ? down.data : nullptr, nullptr, kButtonFlags);
    button_add(g_window, 277, 454, 15, 16, -1, -1, -1, kKeyEsc, nullptr, nullptr, nullptr, kButtonFlags);
    const ArtLock& switch_up = g_art[kArtSwitchUp];
    const ArtLock& switch_down = g_art[kArtSwitchDown];
    // Both pictures must cover the 42 by 74 area, otherwise neither is used, so the switch never
    // has a picture for just one of its states.
    const bool switch_art = switch_up.width >= 42 && switch_up.height >= 74 && switch_down.width >= 42 &&
                            switch_down.height >= 74;
    g_detail_button = button_add(g_window, 457, 340, 42, 74, -1, -1, 'l', 'h',
                                 switch_art ? switch_up.data : nullptr, switch_art ? switch_down.data : nullptr,
                                 nullptr, kButtonFlags | kButtonTwoState);
    // Clears the in-game and scanner bits left from the last opening or a loaded game, so a scan
    // has to be paid for again unless the caller passes scanner_used.
    g_flags &= kAutomapHighDetail;
    if (in_game) g_flags |= kAutomapInGame;
    if (scanner_used) g_flags |= kAutomapScanner;
    // The checked state stands for low detail, as in set_detail, so the switch must be set to
    // agree with the remembered flag.
    if ((g_flags & kAutomapHighDetail) == 0) button_set_checked(g_detail_button, 1, 0);
    const int old_font = text_get_font();
    text_set_font(kNameFont);
    draw_window();
    const int paused = map_pause_processing();
    gmouse_set_cursor_shape(kCursorArrow);
    for (;;) {
        const int code = input_get_event();
        // Tested before the key is handled, so an exit raised while waiting ends the view at once,
        // and again after the switch, because the quit dialog may have raised it.
        if (game_loop_exit != 0) break;
        bool done = false;
        switch (code) {
            case kKeyTab:
            case kKeyEsc:
            case 'A':
            case 'a':
                done = true;
                break;
            case kKeyCtrlQ:
            case kKeyAltX:
            case kKeyF10:
                game_quit_with_confirm();
                break;
            case 'H':
            case 'h':
                set_detail(true);
                break;
            case 'L':
            case 'l':
                set_detail(false);
                break;
            case 'S':
            case 's':
                use_scanner();
                break;
            case kKeyScreenshot:
                input_take_screenshot(0);
                break;
            default:
                break;
        }
        if (done || game_loop_exit != 0) break;
    }
    // Resumes the map only if this call paused it, so a pause made by someone else stays in force.
    if (paused) map_resume_processing();
    win_remove(g_window);
    g_window = -1;
    g_detail_button = -1;
    text_set_font(old_font);
    // Comes after the window is removed, so the images stay locked for as long as the window and
    // its buttons exist.
    unlock_art();
}
