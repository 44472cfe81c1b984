/*
 * Loads the tables behind travel between maps from three text files, answers questions about maps,
 * areas and sub-tiles, and saves and restores the parts that change in play. The tables live in
 * wm_tables and the party's situation in wm_state, which the functions here share. Loading has a
 * fixed order, because later text refers to earlier entries by name: maps, areas, terrains and
 * encounter tables, then tiles. wmWorldMap_init runs it and writes the fresh world to a file,
 * which wmWorldMapReset reads back. A record's index in its vector is the number other records and
 * the save block use for it, with -1 for none.
 */
#include "game/worldmap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/config.h"
#include "game/gconfig.h"
#include "game/gmovie.h"
#include "game/gsound.h"
#include "game/map.h"
#include "game/message.h"
#include "game/roll.h"
#include "game/scripts.h"
#include "game/strparse.h"
#include "game/worldmap_internal.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/xfile.h"
#include "plib/zeb/win.h"

WmTables wm_tables;
WmState wm_state;

namespace {

// In these word lists the position of a word is the value stored in the tables, so "off" is 0 and
// "on" is 1. Reordering a list changes the meaning of the loaded data.
const char* kSwitchWords[] = {"off", "on"};
const char* kFlagWords[] = {"no", "yes"};
const char* kFillWords[] = {"no_fill", "fill_n",  "fill_s",  "fill_e", "fill_w",
                            "fill_nw", "fill_ne", "fill_sw", "fill_se"};
const char* kSizeWords[] = {"small", "medium", "large"};
const char* kFrequencyWords[] = {"none", "rare", "uncommon", "common", "frequent", "forced"};

const char kDatName[] = "worldmap.dat";
// The world is first written under this name and renamed to kDatName once complete.
const char kDatTemp[] = "worldmap.tmp";

MessageList g_messages;
bool g_messages_loaded = false;
// When set, table_error hands its text to this function and returns instead of showing the box and
// ending the program.
void (*g_fatal_hook)(const char* text) = nullptr;
// Remembers that the hook took an error, so that wmConfigInit can still fail although the program
// went on.
bool g_fatal_seen = false;
unsigned char* g_blend = nullptr;

// Folds the letters A to Z only, whatever the locale; other characters pass unchanged.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The loop stops at the first difference or at the end of a, and the last comparison decides:
// "Abc" against "ABCD" stops at the terminator against 'd' and is false.
bool same_folded(const char* a, const char* b) {
    for (; *a != '\0' && fold(*a) == fold(*b); ++a, ++b) {
    }
    return fold(*a) == fold(*b);
}

// Cuts the text to kWmNameSize - 1 characters and terminates it, so out must have room for
// kWmNameSize bytes.
void copy_name(char* out, const char* text) { std::snprintf(out, kWmNameSize, "%s", text); }

// An index of -1 means no picture and stays -1 instead of being packed into an art id.
int art_of(int index) { return index == -1 ? -1 : art_id(6, index, 0, 0, 0); }


// Has the shape strParseStrFromFunc asks for: the index through out and 0, or -1 in both for an
// unknown name.
int find_terrain(const char* token, int* out) {
    for (size_t i = 0; i < wm_tables.terrains.size(); ++i) {
        if (same_folded(wm_tables.terrains[i].name, token)) {
            *out = static_cast<int>(i);
            return 0;
        }
    }
    *out = -1;
    return -1;
}

// A map name of a token list, logged and -1 when unknown.
int parse_map_name(char** cursor) {
    int map = -1;
    if (strParseStrFromFunc(cursor, &map, wm_find_map_by_lookup) == -1) {
        debug_printf("\nWorldMap Error: Couldn't find match for Map Index!");
        map = -1;
    }
    return map;
}

// The value of a key, or NULL.
char* value_of(Config* config, const char* section, const char* key) {
    // The callers move the returned pointer forward as a parsing cursor; it is their own copy, so
    // the next lookup of the key is not affected by that.
    char* value = nullptr;
    if (config_get_string(config, section, key, &value) != 1) return nullptr;
    return value;
}

// One word of a list at the cursor into *out: false when it is not one.
bool parse_word(char** cursor, const char** words, int count, int* out) {
    // The result goes to out only on a match, so a default that the caller stored there survives a
    // word that is not in the list.
    int index = -1;
    if (strParseStrFromList(cursor, &index, words, count) == -1) return false;
    *out = index;
    return true;
}

// A missing key counts as success and leaves the flag at its default. Only a word other than yes
// or no fails, and the callers then refuse the table.
bool parse_flag_key(Config* config, const char* section, const char* key, int bit, int* flags) {
    char* value = value_of(config, section, key);
    if (value == nullptr) return true;
    int word = 0;
    if (!parse_word(&value, kFlagWords, 2, &word)) return false;
    if (word == 1) {
        *flags |= bit;
    } else {
        *flags &= ~bit;
    }
    return true;
}

// The token at the cursor has a ':' before its comma.
bool token_has_colon(const char* cursor) {
    for (const char* p = cursor; *p != '\0' && *p != ','; ++p) {
        if (*p == ':') return true;
    }
    return false;
}

// An empty string counts as blank too, which is how a list that has been read to its end is
// recognised.
bool only_blanks(const char* p) {
    for (; *p != '\0'; ++p) {
        if (*p != ' ' && *p != '\t' && *p != ',') return false;
    }
    return true;
}

constexpr char kMapsTable[] = "data\\maps.txt";
constexpr char kCitiesTable[] = "data\\city.txt";
constexpr char kWorldTable[] = "data\\worldmap.txt";

// The error box of a table that fails start-up, its text followed by the
// table's name, and whether the table could be read at all; with fatal, the
// end of the program too, unless a test hook takes the text.
void table_error(const char* text, const char* table, bool fatal) {
    int size = 0;
    // The size query serves only to learn whether the table can be read, so that the text can tell
    // a missing table from a faulty one.
    const bool found = db_get_file_size(table, &size) == 0;
    char box[256];
    std::snprintf(box, sizeof box, "%s\n(%s%s)", text, table, found ? "" : " is missing or cannot be read");
    // With a hook this function returns even for a fatal error, so callers must still return a
    // failure of their own after calling it.
    if (g_fatal_hook != nullptr) {
        g_fatal_seen = true;
        g_fatal_hook(box);
        return;
    }
    win_error_box(box);
    if (fatal) std::exit(1);
}

// Reads one numbered section and appends it to the maps. Sections are read from "Map 000" upward
// without gaps, so the section number equals the index in wm_tables.maps. The first section
// without a lookup_name sets stop and is no error.
int load_map_section(Config* config, int n, bool* stop) {
    char section[32];
    std::snprintf(section, sizeof section, "Map %03d", n);
    char* lookup = value_of(config, section, "lookup_name");
    if (lookup == nullptr) {
        *stop = true;
        return 0;
    }
    WmMapInfo info = {};
    // The record starts from defaults, and the keys read below change only what they mention.
    info.unused_a = -1;
    info.unused_b = -1;
    info.flags = kWmMapDefaultFlags;
    for (WmStartPoint& point : info.start_points) point = {0, -1, -1};
    copy_name(info.lookup_name, lookup);

    char* name = value_of(config, section, "map_name");
    if (name == nullptr) {
        table_error("\nwmConfigInit::Error loading maps!", kMapsTable, false);
        return -1;
    }
    copy_name(info.map_name, name);
    // The file name is stored in lower case because wmFindMapByFileName folds its argument and
    // then compares exactly.
    for (char* c = info.map_name; *c != '\0'; ++c) *c = fold(*c);

    char* music = value_of(config, section, "music");
    if (music != nullptr) copy_name(info.music, music);

    char* ambient = value_of(config, section, "ambient_sfx");
    // The cursor moves along the list one sound at a time; a trailing comma or blanks end it
    // normally.
    while (ambient != nullptr && !only_blanks(ambient)) {
        while (*ambient == ' ' || *ambient == ',') ++ambient;
        // A sound without a chance refuses the whole maps table, whereas too many sounds are only
        // logged and the first kWmMaxAmbient kept.
        if (!token_has_colon(ambient)) return -1;
        if (info.ambient_count == kWmMaxAmbient) {
            debug_printf("\n\nwmMapInit::Error reading ambient sfx.  Too many!  Str: %s, MapIdx: %d",
                         ambient, n);
            break;
        }
        WmAmbientSound& sound = info.ambient[info.ambient_count];
        // The sound is parsed straight into the next slot and counted only afterwards, so a failed
        // parse leaves the slot outside ambient_count.
        if (strParseKeyAndInt(&ambient, sound.name, kWmNameSize, &sound.chance, ":") == -1) break;
        ++info.ambient_count;
    }

    if (!parse_flag_key(config, section, "saved", kWmMapSaved, &info.flags) ||
        !parse_flag_key(config, section, "dead_bodies_age", kWmMapDeadBodiesAge, &info.flags) ||
        !parse_flag_key(config, section, "korvex_active", kWmMapKorvexActive, &info.flags)) {
        return -1;
    }
    char* rest = value_of(config, section, "can_rest_here");
    if (rest != nullptr) {
        // The value holds one word for each of the elevations 0 to 2, all three required once the
        // key exists. "yes,no,yes" sets the bits at shifts 0 and 2 above kWmMapCanRestShift and
        // clears the one between.
        for (int elevation = 0; elevation < 3; ++elevation) {
            int word = 0;
            if (!parse_word(&rest, kFlagWords, 2, &word)) return -1;
            const int bit = 1 << (kWmMapCanRestShift + elevation);
            info.flags = word == 1 ? info.flags | bit : info.flags & ~bit;
        }
    }

    // Points are numbered from 0 and the first missing number ends the list, so a gap hides the
    // points after it.
    for (int k = 0;; ++k) {
        char key[40];
        std::snprintf(key, sizeof key, "random_start_point_%1d", k);
        char* point = value_of(config, section, key);
        if (point == nullptr) break;
        if (info.start_point_count == kWmMaxStartPoints) {
            debug_printf("\nwmMapInit: more than %d random start points in %s; the rest are dropped",
                         kWmMaxStartPoints, section);
            break;
        }
        WmStartPoint& start = info.start_points[info.start_point_count++];
        strParseIntWithKey(&point, "elev", &start.elevation, ":");
        strParseIntWithKey(&point, "tile_num", &start.tile, ":");
    }
    wm_tables.maps.push_back(info);
    return 0;
}

// An unreadable maps table leaves an empty list and still answers 0; -1 comes from a section that
// was refused or a config that could not be set up.
int wmMapInit() {
    wm_tables.maps.clear();
    Config config;
    if (config_init(&config) != 1) return -1;
    int result = 0;
    if (config_load(&config, kMapsTable, 1) == 1) {
        bool stop = false;
        for (int n = 0; !stop && result == 0; ++n) result = load_map_section(&config, n, &stop);
    }
    config_exit(&config);
    return result;
}

// The area section's keys, all required but lock_state and the label.
int load_area_section(Config* config, int n, bool* stop) {
    char section[32];
    std::snprintf(section, sizeof section, "Area %02d", n);
    char* townmap = value_of(config, section, "townmap_art_idx");
    if (townmap == nullptr) {
        *stop = true;
        return 0;
    }
    WmArea area = {};
    area.number = n;
    area.size = 2;
    area.label_fid = -1;
    int index = -1;
    strParseInt(&townmap, &index);
    area.townmap_fid = art_of(index);

    char* label = value_of(config, section, "townmap_label_art_idx");
    if (label != nullptr) {
        int label_index = -1;
        strParseInt(&label, &label_index);
        area.label_fid = art_of(label_index);
    }
    char* name = value_of(config, section, "area_name");
    char* pos = value_of(config, section, "world_pos");
    char* start = value_of(config, section, "start_state");
    if (name == nullptr || pos == nullptr || start == nullptr) {
        table_error("\nwmConfigInit::Error loading areas!", kCitiesTable, true);
        return -1;
    }
    copy_name(area.name, name);
    // Each coordinate is looked for before it is parsed, so a position with only one number is
    // refused.
    if (only_blanks(pos)) return -1;
    strParseInt(&pos, &area.x);
    if (only_blanks(pos)) return -1;
    strParseInt(&pos, &area.y);
    if (!parse_word(&start, kSwitchWords, 2, &area.start_state)) return -1;
    char* lock = value_of(config, section, "lock_state");
    if (lock != nullptr && !parse_word(&lock, kSwitchWords, 2, &area.lock_state)) return -1;
    char* size = value_of(config, section, "size");
    if (size == nullptr) {
        table_error("\nwmConfigInit::Error loading areas!", kCitiesTable, true);
        return -1;
    }
    if (!parse_word(&size, kSizeWords, 3, &area.size)) return -1;

    // Entrances are packed from 0 and end at the first missing number. The saved block stores
    // their states in this same order.
    for (int e = 0; e < kWmMaxEntrances; ++e) {
        char key[32];
        std::snprintf(key, sizeof key, "entrance_%d", e);
        char* value = value_of(config, section, key);
        if (value == nullptr) break;
        WmAreaEntrance& entrance = area.entrances[area.entrance_count];
        if (!parse_word(&value, kSwitchWords, 2, &entrance.state)) return -1;
        strParseInt(&value, &entrance.x);
        strParseInt(&value, &entrance.y);
        // An unknown map name is logged and leaves the entrance in place with map -1. The searches
        // by map therefore turn away -1, which would otherwise match such an entrance.
        entrance.map = parse_map_name(&value);
        strParseInt(&value, &entrance.elevation);
        strParseInt(&value, &entrance.tile);
        strParseInt(&value, &entrance.orientation);
        ++area.entrance_count;
    }
    wm_tables.areas.push_back(area);
    return 0;
}

int wmAreaInit() {
    wm_tables.areas.clear();
    // The maps must be loaded first, because the entrances of the areas name them and are turned
    // into indexes while parsing.
    if (wmMapInit() == -1) return -1;
    Config config;
    if (config_init(&config) != 1) return -1;
    int result = 0;
    if (config_load(&config, kCitiesTable, 1) == 1) {
        bool stop = false;
        for (int n = 0; n < 5000 && !stop && result == 0; ++n) {
            result = load_area_section(&config, n, &stop);
        }
    }
    config_exit(&config);
    // The number of areas is fixed, since code refers to some by number, as wmAreaSwapAfterVisit
    // does. An unreadable city table also comes to this test, with no areas loaded.
    if (result == 0 && wm_tables.areas.size() != kWmAreaCount) {
        table_error("\nwmAreaInit::Error loading Cities!", kCitiesTable, true);
        return -1;
    }
    return result;
}

void load_terrains(Config* config) {
    wm_tables.terrains.clear();
    char* value = value_of(config, "data", "terrain_types");
    if (value == nullptr) return;
    // One more name than there are commas: "a:1,b:2,c:3" has two commas and gives three terrains.
    int count = 1;
    for (const char* p = value; *p != '\0'; ++p) count += *p == ',';
    for (int i = 0; i < count; ++i) {
        WmTerrain terrain = {};
        if (strParseKeyAndInt(&value, terrain.name, kWmNameSize, &terrain.difficulty, ":") == -1) {
            break;
        }
        wm_tables.terrains.push_back(terrain);
    }
    // An unknown map name or a full list ends the reading of random maps for the terrains that
    // follow as well. The terrains themselves stay in the table with the maps found so far.
    bool stop_all = false;
    for (WmTerrain& terrain : wm_tables.terrains) {
        if (stop_all) break;
        char section[80];
        std::snprintf(section, sizeof section, "Random Maps: %s", terrain.name);
        for (int k = 0;; ++k) {
            char key[16];
            std::snprintf(key, sizeof key, "map_%02d", k);
            char* name = value_of(config, section, key);
            if (name == nullptr) break;
            if (terrain.map_count == kWmMaxTerrainMaps) {
                debug_printf("\nwmConfigInit: more than %d random maps for %s; the rest are dropped",
                             kWmMaxTerrainMaps, terrain.name);
                stop_all = true;
                break;
            }
            const int map = parse_map_name(&name);
            if (map == -1) {
                stop_all = true;
                break;
            }
            terrain.maps[terrain.map_count++] = map;
        }
    }
}

// One sub-tile's six tokens: false when a word is not one of its list.
bool parse_subtile(char* value, WmSubtile* sub) {
    // An unknown terrain or encounter table is logged and kept as -1, while a wrong fill or
    // frequency word makes the caller refuse the tiles.
    if (strParseStrFromFunc(&value, &sub->terrain, find_terrain) == -1) {
        debug_printf("\nWorldMap Error: Couldn't find match for Terrain Type!");
        sub->terrain = -1;
    }
    if (!parse_word(&value, kFillWords, 9, &sub->fill)) return false;
    // One word for each of the kWmFrequencyCount entries, in the order of the array.
    for (int& level : sub->frequency) {
        if (!parse_word(&value, kFrequencyWords, kWmFrequencyCount, &level)) return false;
    }
    if (strParseStrFromFunc(&value, &sub->table, wm_find_table_by_name) == -1) {
        debug_printf("\nWorldMap Error: Couldn't find match for Encounter Type!");
        sub->table = -1;
    }
    return true;
}

int load_tiles(Config* config) {
    wm_tables.tiles.clear();
    int per_row = 0;
    // The row length must be above zero: the world's width, the number of rows and the tile index
    // of a point are all worked out from it.
    if (config_get_int(config, "Tile Data", "num_horizontal_tiles", &per_row) != 1 || per_row <= 0) {
        table_error("\nwmConfigInit::Error loading tile data!", kWorldTable, true);
        return -1;
    }
    wm_tables.tiles_per_row = per_row;
    // Tiles are read from 0 until one has no art_idx, at most kWmMaxTiles. They fill the world row
    // by row, from left to right.
    for (int n = 0; n < kWmMaxTiles; ++n) {
        char section[32];
        std::snprintf(section, sizeof section, "Tile %d", n);
        int art = 0;
        if (config_get_int(config, section, "art_idx", &art) != 1) break;
        WmTile tile;
        tile.fid = art_of(art);
        // Only the art id is kept here; the picture's handle, pixels and size stay empty.
        tile.handle = nullptr;
        tile.pixels = nullptr;
        tile.width = 0;
        tile.height = 0;
        tile.mask_name[0] = '\0';
        char* mask = value_of(config, section, "walk_mask_name");
        if (mask != nullptr) copy_name(tile.mask_name, mask);
        tile.encounter_difficulty = 0;
        config_get_int(config, section, "encounter_difficulty", &tile.encounter_difficulty);
        for (int row = 0; row < kWmSubtileRows; ++row) {
            for (int column = 0; column < kWmSubtileColumns; ++column) {
                char key[16];
                // The key gives the column before the row, the reverse of the array's order: "2_1"
                // fills subtiles[1][2].
                std::snprintf(key, sizeof key, "%d_%d", column, row);
                char* value = value_of(config, section, key);
                WmSubtile& sub = tile.subtiles[row][column];
                sub = {};
                // Every sub-tile of a tile must be described; one missing key fails the whole
                // table.
                if (value == nullptr || !parse_subtile(value, &sub)) {
                    table_error("\nwmConfigInit::Error loading tiles!", kWorldTable, true);
                    return -1;
                }
            }
        }
        wm_tables.tiles.push_back(std::move(tile));
    }
    return 0;
}

}  // namespace

// ---- Shared helpers

int wm_find_map_by_lookup(const char* token, int* out) {
    // Duplicate lookup names resolve to the first map that has the name.
    for (size_t i = 0; i < wm_tables.maps.size(); ++i) {
        if (same_folded(wm_tables.maps[i].lookup_name, token)) {
            *out = static_cast<int>(i);
            return 0;
        }
    }
    *out = -1;
    return -1;
}

int wm_tile_rows() {
    const int per_row = wm_tables.tiles_per_row;
    if (per_row <= 0) return 0;
    // Rounds up so that an incomplete last row counts: with 4 tiles a row, 20 tiles give 23 / 4 =
    // 5 rows and 21 give 24 / 4 = 6.
    return (static_cast<int>(wm_tables.tiles.size()) + per_row - 1) / per_row;
}
int wm_world_width() { return wm_tables.tiles_per_row * kWmTileWidth; }
int wm_world_height() { return wm_tile_rows() * kWmTileHeight; }

// Finds the tile by dividing the world position by the tile size, and the sub-tile by dividing the
// remainder by the sub-tile size. The pointer leads into wm_tables, so writing through it changes
// the world, and replacing the tiles makes it invalid.
WmSubtile* wm_subtile_at(int x, int y, int* tile) {
    if (x < 0 || y < 0 || x >= wm_world_width() || y >= wm_world_height()) return nullptr;
    const int index = (y / kWmTileHeight) * wm_tables.tiles_per_row + x / kWmTileWidth;
    // The world's height counts an incomplete last row as full, so a point inside the bounds can
    // still lie where no tile exists.
    if (index >= static_cast<int>(wm_tables.tiles.size())) return nullptr;
    if (tile != nullptr) *tile = index;
    return &wm_tables.tiles[static_cast<size_t>(index)]
                .subtiles[(y % kWmTileHeight) / kWmSubtileSize][(x % kWmTileWidth) / kWmSubtileSize];
}

// These three tests also turn away -1, the mark for none, so callers need no separate check before
// indexing.
int wm_map_ok(int map) { return map >= 0 && map < static_cast<int>(wm_tables.maps.size()); }
int wm_area_ok(int area) { return area >= 0 && area < static_cast<int>(wm_tables.areas.size()); }
int wm_table_ok(int table) { return table >= 0 && table < static_cast<int>(wm_tables.tables.size()); }

void wm_fatal(const char* text) { table_error(text, kWorldTable, true); }

int wm_time_of_day() {
    // The clock value reads as hours and minutes, 1330 for half past one in the afternoon. The
    // span from 1800 through 600 falls to the last return, the same span in which wmMapAmbientName
    // swaps bird sounds.
    const int hhmm = game_clock_hhmm();
    if (hhmm >= 601 && hhmm <= 1199) return 0;
    if (hhmm >= 1200 && hhmm <= 1799) return 1;
    return 2;
}

int wm_preference_difficulty() {
    int value = 1;
    if (config_get_int(&game_config, "preferences", "game_difficulty", &value) != 1) value = 1;
    return value;
}

// The point is moved by the view's offset before it is compared, because area positions are kept
// with that offset included. Areas whose start_state is not 1 are passed over, both borders of the
// box count as inside, and where boxes overlap the lowest index wins.
int wmAreaAt(int x, int y) {
    for (size_t i = 0; i < wm_tables.areas.size(); ++i) {
        const WmArea& area = wm_tables.areas[i];
        if (area.start_state != 1) continue;
        int w = 0;
        int h = 0;
        wm_circle_size(area.size, &w, &h);
        if (area.x <= x + kWmViewX && x + kWmViewX <= area.x + w && area.y <= y + kWmViewY &&
            y + kWmViewY <= area.y + h) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void wm_circle_size(int size, int* width, int* height) {
    // The sizes are measured once and then kept. A picture that could not be locked leaves -1
    // here, so the next call tries again, and the caller gets 0 by 0 meanwhile.
    static int sizes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    *width = 0;
    *height = 0;
    if (size < 0 || size > 2) return;
    if (sizes[size][0] == -1) {
        CacheEntry* handle = nullptr;
        Art* art = art_lock(art_id(6, 336 + size, 0, 0, 0), &handle);
        if (art == nullptr) return;
        sizes[size][0] = art_frame_width(art, 0, 0);
        sizes[size][1] = art_frame_height(art, 0, 0);
        art_unlock(handle);
    }
    *width = sizes[size][0];
    *height = sizes[size][1];
}

void wmSetFatalHook(void (*hook)(const char* text)) { g_fatal_hook = hook; }

// ---- Start-up of the tables

int wmConfigInit() {
    // Everything from an earlier load is cleared first, so that a second start-up does not append
    // to the old tables.
    g_fatal_seen = false;
    wm_tables.terrains.clear();
    wm_tables.tiles.clear();
    wm_tables.tables.clear();
    wm_tables.types.clear();
    wm_tables.tiles_per_row = 0;
    std::fill(std::begin(wm_tables.frequencies), std::end(wm_tables.frequencies), 0);
    if (wmAreaInit() == -1 || g_fatal_seen) return -1;

    Config config;
    if (config_init(&config) != 1) return -1;
    int result = 0;
    // An unreadable world table is not a failure here: the result stays 0 with no tiles, and the
    // world then has no size.
    if (config_load(&config, kWorldTable, 1) == 1) {
        // The order matters: random maps need the loaded maps, and the sub-tiles name terrains and
        // encounter tables, so the tiles come last.
        wm_encounters_load_frequencies(&config);
        load_terrains(&config);
        if (wm_encounters_load_tables(&config) == -1 || g_fatal_seen) result = -1;
        if (result == 0) result = load_tiles(&config);
    }
    config_exit(&config);
    // Every area lies in the world's pixels, as a saved block must have it:
    // else the pristine world written at start-up could not be read back.
    if (result == 0 && !wm_tables.tiles.empty()) {
        for (const WmArea& area : wm_tables.areas) {
            if (area.x >= 0 && area.y >= 0 && area.x < wm_world_width() && area.y < wm_world_height()) continue;
            debug_printf("\nwmConfigInit: area %d at %d, %d lies outside the world", area.number, area.x, area.y);
            table_error("\nwmConfigInit::Error loading areas!", kCitiesTable, true);
            result = -1;
            break;
        }
    }
    // Catches an error that the hook took but whose caller did not turn into a failure.
    if (g_fatal_seen) result = -1;
    return result;
}

// ---- Map queries

int wmMapCount() { return static_cast<int>(wm_tables.maps.size()); }

int wmMapFileName(int map, char* out, int size) {
    if (out == nullptr || size <= 0) return -1;
    out[0] = '\0';
    if (!wm_map_ok(map)) return -1;
    const int n = std::snprintf(out, static_cast<size_t>(size), "%s.MAP",
                                wm_tables.maps[static_cast<size_t>(map)].map_name);
    // A name that does not fit is refused and emptied rather than handed back cut, since a cut
    // name could mean another file.
    if (n < 0 || n >= size) {
        out[0] = '\0';
        return -1;
    }
    return 0;
}

// Works inside the caller's buffer, so name must be writable. The text comes back in lower case:
// for "Abc.MAP" the dot is blanked, "abc" is compared, and the buffer ends as "abc.map".
int wmFindMapByFileName(char* name) {
    if (name == nullptr) return -1;
    for (char* c = name; *c != '\0'; ++c) *c = fold(*c);
    char* dot = std::strchr(name, '.');
    if (dot != nullptr) *dot = '\0';
    int found = -1;
    for (size_t i = 0; i < wm_tables.maps.size() && found == -1; ++i) {
        if (std::strcmp(wm_tables.maps[i].map_name, name) == 0) found = static_cast<int>(i);
    }
    if (dot != nullptr) *dot = '.';
    return found;
}

int wmMapIsSaved(int map) {
    if (!wm_map_ok(map)) return 0;
    return (wm_tables.maps[static_cast<size_t>(map)].flags & kWmMapSaved) != 0;
}

int wmCurrentMapKeepsState() { return wmMapIsSaved(map_get_current_index()); }

namespace {
// Answers 0 when no listed map is current, so the queries built on it need no check of their own.
int current_map_flag(int bit) {
    const int map = map_get_current_index();
    if (!wm_map_ok(map)) return 0;
    return (wm_tables.maps[static_cast<size_t>(map)].flags & bit) != 0;
}
}  // namespace

int wmCurrentMapDeadBodiesAge() { return current_map_flag(kWmMapDeadBodiesAge); }

int wmCurrentMapCanRestHere(int elevation) {
    if (elevation < 0 || elevation > 2) return 0;
    return current_map_flag(1 << (kWmMapCanRestShift + elevation));
}

// Outside the world the state reads as 0 and the call returns -1, which tells it from a sub-tile
// whose state is 0.
int wmSubtileState(int x, int y, int* out) {
    if (out == nullptr) return -1;
    WmSubtile* sub = wm_subtile_at(x, y);
    if (sub == nullptr) {
        *out = 0;
        return -1;
    }
    *out = sub->state;
    return 0;
}

int wmSubtileMarkRadiusVisited(int x, int y, int radius) {
    int tile = -1;
    WmSubtile* here = wm_subtile_at(x, y, &tile);
    if (here == nullptr) return 0;
    const int column = (x % kWmTileWidth) / kWmSubtileSize;
    const int row = (y % kWmTileHeight) / kWmSubtileSize;
    // The radius is kept within 0 to 64, which bounds the work. A radius of 1 marks 3 x 3 = 9
    // sub-tiles.
    const int r = std::clamp(radius, 0, 64);
    for (int dy = -r; dy <= r; ++dy) {
        // Rows and columns are counted from the starting tile and may be negative or run past its
        // edge; wmMarkSubtile gets the tile along with them.
        for (int dx = -r; dx <= r; ++dx) wmMarkSubtile(tile, row + dy, column + dx, 1);
    }
    // Comes after the loop, which also marks the middle sub-tile with 1 and would otherwise
    // replace the 2.
    here->state = 2;
    return 0;
}

int wmMapAmbientCount() {
    const int map = map_get_current_index();
    if (!wm_map_ok(map)) return -1;
    return wm_tables.maps[static_cast<size_t>(map)].ambient_count;
}

// Chooses by weight: the chances are laid end to end and the roll is walked along them. With
// chances 30 and 70, a roll of 45 is past the first, leaves 15, and 15 is below 70, so index 1 is
// picked.
int wmMapPickAmbient() {
    const int map = map_get_current_index();
    if (!wm_map_ok(map)) return -1;
    const WmMapInfo& info = wm_tables.maps[static_cast<size_t>(map)];
    if (info.ambient_count <= 0) return -1;
    int total = 0;
    for (int i = 0; i < info.ambient_count; ++i) total += info.ambient[i].chance;
    int r = roll_random_range(0, total);
    for (int i = 0; i < info.ambient_count; ++i) {
        if (info.ambient[i].chance > r) return i;
        r -= info.ambient[i].chance;
    }
    return -1;
}

int wmMapAmbientName(int index, char** out) {
    const int map = map_get_current_index();
    if (out == nullptr || !wm_map_ok(map)) return -1;
    WmMapInfo& info = wm_tables.maps[static_cast<size_t>(map)];
    if (index < 0 || index >= info.ambient_count) return -1;
    char* name = info.ambient[index].name;
    const int hhmm = game_clock_hhmm();
    // From 1800 through 600 the two bird sounds are replaced by crickets. The out pointer then
    // leads to a static buffer, otherwise into the map table; the caller must not free either.
    if (hhmm >= 1800 || hhmm <= 600) {
        static char cricket[] = "cricket";
        static char cricket1[] = "cricket1";
        if (same_folded(name, "brdchir1")) name = cricket;
        else if (same_folded(name, "brdchirp")) name = cricket1;
    }
    *out = name;
    return 0;
}

// ---- Area queries and changes

int wmFindAreaByMap(int map, int* out) {
    // Answers area 0 with result 0 when no area enters the map, so a caller cannot tell that from
    // a real match on area 0. wmFindAreaOfMap reports that case as -1.
    if (out == nullptr) return -1;
    *out = 0;
    if (map == -1) return 0;
    for (size_t i = 0; i < wm_tables.areas.size(); ++i) {
        const WmArea& area = wm_tables.areas[i];
        for (int e = 0; e < area.entrance_count; ++e) {
            if (area.entrances[e].map == map) {
                *out = static_cast<int>(i);
                return 0;
            }
        }
    }
    return 0;
}

int wmFindAreaOfMap(int map, int* out) {
    if (out == nullptr) return -1;
    *out = -1;
    if (map == -1) return -1;
    for (size_t i = 0; i < wm_tables.areas.size(); ++i) {
        const WmArea& area = wm_tables.areas[i];
        for (int e = 0; e < area.entrance_count; ++e) {
            if (area.entrances[e].map == map) {
                *out = static_cast<int>(i);
                return 0;
            }
        }
    }
    return -1;
}

// An elevation of -1 on either side, asked or stored, matches whatever the other is. The first
// matching entrance in table order is taken.
int wmFindEntrance(int area, int map, int elevation, int* out) {
    if (out == nullptr) return -1;
    *out = -1;
    if (!wm_area_ok(area) || map == -1) return -1;
    const WmArea& record = wm_tables.areas[static_cast<size_t>(area)];
    for (int e = 0; e < record.entrance_count; ++e) {
        const WmAreaEntrance& entrance = record.entrances[e];
        if (entrance.map != map) continue;
        if (elevation == -1 || entrance.elevation == -1 || entrance.elevation == elevation) {
            *out = e;
            return 0;
        }
    }
    return -1;
}

int wmFindEntranceOfMap(int area, int map, int* out) { return wmFindEntrance(area, map, -1, out); }

int wmMarkAreaOfMapVisited(int map) {
    if (!wm_map_ok(map)) return -1;
    // A map that keeps no state is left alone and counts as success.
    if (!wmMapIsSaved(map)) return 0;
    // A map that no area enters marks none visited, not the first area.
    int area = -1;
    if (wmFindAreaOfMap(map, &area) == 0) wmAreaSetState(area, 2);
    return 0;
}

int wmMapSetEntranceState(int map, int elevation, int state) {
    if (!wm_map_ok(map)) return -1;
    if (!wmMapIsSaved(map)) return 0;
    int area = -1;
    // The result need not be tested: if no area enters the map, area stays -1 and wmFindEntrance
    // refuses it, before the table is indexed.
    wmFindAreaOfMap(map, &area);
    int entrance = -1;
    if (wmFindEntrance(area, map, elevation, &entrance) == -1) return -1;
    wm_tables.areas[static_cast<size_t>(area)].entrances[entrance].state = state;
    return 0;
}

// Looks only at the first area that enters the map, but at all entrances of that area leading
// there.
int wmEntranceOfMapIsOn(int map) {
    int area = -1;
    if (wmFindAreaOfMap(map, &area) == -1) return 0;
    const WmArea& record = wm_tables.areas[static_cast<size_t>(area)];
    for (int e = 0; e < record.entrance_count; ++e) {
        if (record.entrances[e].map == map && record.entrances[e].state == 1) return 1;
    }
    return 0;
}

int wmAreaSetState(int area, int state) {
    if (!wm_area_ok(area)) return 0;
    WmArea& record = wm_tables.areas[static_cast<size_t>(area)];
    // Uncovers the surroundings only for an area whose start_state is 1, so that field must be set
    // before this call if the area is to be revealed.
    if (record.start_state == 1 && state != 0) wmRevealAround(record.x, record.y);
    // An area goes from 0 to 2 in two steps: the first call with 2 stores 1, and the next one with
    // 2 stores 2.
    if (state == 2 && record.state == 0) state = 1;
    record.state = state;
    if (state == 1) {
        WmSubtile* sub = wm_subtile_at(record.x, record.y);
        // Raises an untouched sub-tile to 1 and leaves one that has a higher state as it is.
        if (sub != nullptr && sub->state == 0) sub->state = 1;
    }
    return 1;
}

int wmAreaSetStartState(int area, int start_state, int force) {
    if (!wm_area_ok(area)) return 0;
    WmArea& record = wm_tables.areas[static_cast<size_t>(area)];
    // A locked area keeps its start_state unless force is given; the 0 tells the caller that
    // nothing changed.
    if (record.lock_state == 1 && force == 0) return 0;
    record.start_state = start_state;
    return 1;
}

// Both conditions are needed: an area may have a state and still be switched off by its
// start_state.
int wmAreaIsKnown(int area) {
    if (!wm_area_ok(area)) return 0;
    const WmArea& record = wm_tables.areas[static_cast<size_t>(area)];
    return record.start_state == 1 && record.state != 0;
}

int wmAreaState(int area) {
    if (!wmAreaIsKnown(area)) return 0;
    return wm_tables.areas[static_cast<size_t>(area)].state;
}

int wmAreaSetPosition(int area, int x, int y) {
    if (!wm_area_ok(area)) return -1;
    // Area 0 stays where it is, and the request counts as done whatever position was asked for.
    if (area == 0) return 0;
    if (x < 0 || y < 0 || x >= wm_world_width() || y >= wm_world_height()) return -1;
    wm_tables.areas[static_cast<size_t>(area)].x = x;
    wm_tables.areas[static_cast<size_t>(area)].y = y;
    return 0;
}

// Turns area 45 off and 46 on in its place. The start_state of 46 is set first, since
// wmAreaSetState reveals the surroundings only when it is 1.
int wmAreaSwapAfterVisit() {
    if (wm_state.current_area == 45 && wm_area_ok(46)) {
        wm_tables.areas[45].start_state = 0;
        wm_tables.areas[46].start_state = 1;
        wmAreaSetState(46, 2);
    }
    return 0;
}

int wmDeviceAvailable() { return gmovie_has_played(3); }

int wmAreaName(int area, char* out) {
    if (out == nullptr) return -1;
    out[0] = '\0';
    if (!wm_area_ok(area)) return 0;
    // Names are numbered from 1500 in the map messages: area 3 uses 1503. The out buffer must hold
    // kWmNameSize bytes, and a missing message gives an empty name.
    const char* name = map_message_text(1500 + area);
    std::snprintf(out, kWmNameSize, "%s", name != nullptr ? name : "");
    return 0;
}

int wmGetCurrentArea(int* out) {
    if (out == nullptr) return -1;
    *out = wm_state.current_area;
    return 0;
}

int wmGetPartyPosition(int* x, int* y) {
    if (x != nullptr) *x = wm_state.x;
    if (y != nullptr) *y = wm_state.y;
    return 0;
}

// Puts the party on the area's position and drops a journey under way, so that it does not go on
// towards the old destination. The second argument is ignored.
int wmSetCurrentArea(int area, int) {
    if (!wm_area_ok(area)) return -1;
    const WmArea& record = wm_tables.areas[static_cast<size_t>(area)];
    wm_state.current_area = area;
    wm_state.x = record.x;
    wm_state.y = record.y;
    wm_state.moving = 0;
    wm_state.dest_x = 0;
    wm_state.dest_y = 0;
    wm_state.steps = 0;
    return 0;
}

const char* wmMessageText(int number) {
    if (!g_messages_loaded) return nullptr;
    return message_text(&g_messages, number);
}

// ---- Music

int wmPlayMapMusic() {
    const int map = map_get_current_index();
    if (wm_map_ok(map)) {
        const char* music = wm_tables.maps[static_cast<size_t>(map)].music;
        // A map without music goes to the same log line and -1 as one whose music could not be
        // started.
        if (music[0] != '\0' && gsound_background_play_looped(music, 12) == 0) return 0;
    }
    debug_printf("\nWorldMap Error: Couldn't start map Music!");
    return -1;
}

int wmSetMapMusic(int map, const char* name) {
    if (!wm_map_ok(map) || name == nullptr) return -1;
    debug_printf("\nwmSetMapMusic: %d, %s", map, name);
    copy_name(wm_tables.maps[static_cast<size_t>(map)].music, name);
    // The new name is stored for later visits in either case; the sound is restarted only when the
    // map is the current one.
    if (map == map_get_current_index()) {
        gsound_background_stop();
        wmPlayMapMusic();
    }
    return 0;
}

// ---- Life cycle and the saved block

namespace {

// Returns the party to its defaults but keeps the scroll limits, which follow from the loaded
// tables and not from the game in progress.
void reset_state() {
    const int max_x = wm_state.view_max_x;
    const int max_y = wm_state.view_max_y;
    wm_state = WmState{};
    wm_state.view_max_x = max_x;
    wm_state.view_max_y = max_y;
}

void compute_view_limits() {
    // A world smaller than the view gives a limit of 0, not a negative one.
    wm_state.view_max_x = std::max(0, wm_world_width() - kWmViewWidth);
    wm_state.view_max_y = std::max(0, wm_world_height() - kWmViewHeight);
}

// Answers 0 when the rename worked and 1 when it did not; write_pristine_world takes a 0 from the
// enumeration as done.
int rename_in(const char* folder) {
    char from[512];
    char to[512];
    std::snprintf(from, sizeof from, "%s\\%s", folder, kDatTemp);
    std::snprintf(to, sizeof to, "%s\\%s", folder, kDatName);
    return xfile_rename(from, to) == 0 ? 0 : 1;
}

// Answers 1 whatever the removal did, the same value with which rename_in says that its folder did
// not serve.
int remove_in(const char* folder) {
    char path[512];
    std::snprintf(path, sizeof path, "%s\\%s", folder, kDatTemp);
    xfile_remove(path);
    return 1;
}

// Writes the pristine world under a temporary name and puts it in place
// only when the write and the close both worked, so that a cut write never
// becomes what every new game restores.
void write_pristine_world() {
    XFile* file = db_fopen(kDatTemp, "wb");
    if (file == nullptr) return;
    const bool written = wmWorldMapSave(file) == 0;
    // The close is tested apart from the write, because buffered data may reach the disk only
    // then.
    const bool closed = db_fclose(file) == 0;
    if (written && closed) {
        // The folders are tried first, then the bare names. Failing both, the temporary file is
        // removed and start-up goes on without a new world file.
        if (xfile_enum_paths(rename_in) == 0 || xfile_rename(kDatTemp, kDatName) == 0) return;
    }
    debug_printf("\nwmWorldMap_init: couldn't write %s", kDatName);
    xfile_enum_paths(remove_in);
    xfile_remove(kDatTemp);
}

bool read_i32(XFile* file, int* value) {
    // Reads into a local first, so a failed read leaves the caller's value as it was.
    int32_t v = 0;
    if (db_read_i32_be(file, &v) == -1) return false;
    *value = v;
    return true;
}

}  // namespace

// The steps depend on one another: the scroll limits need the loaded tiles, and the world is
// written last, when the tables are complete and the starting surroundings are revealed.
int wmWorldMap_init() {
    reset_state();
    if (g_messages_loaded) message_exit(&g_messages);
    g_messages_loaded = false;
    if (message_init(&g_messages) != 1) return -1;
    if (message_load(&g_messages, "game\\worldmap.msg") != 1) return -1;
    g_messages_loaded = true;
    if (wmConfigInit() == -1) return -1;
    compute_view_limits();
    // Taken only once, so that a repeated start-up still matches the single release in
    // wmWorldMapExit.
    if (g_blend == nullptr) g_blend = color_get_blend_table(color_rgb555_to_index(kWmLabelRgb));
    wmRevealAround(wm_state.x, wm_state.y);
    write_pristine_world();
    return 0;
}

void wmWorldMapReset() {
    wm_state.view_x = 0;
    wm_state.view_y = 0;
    XFile* file = db_fopen(kDatName, "rb");
    if (file != nullptr) {
        // The block brings back the areas, entrance states and encounter counters. The sub-tile
        // states and the party it also holds are replaced by the calls below. A block that is
        // refused leaves the tables as they were.
        wmWorldMapLoad(file);
        db_fclose(file);
    }
    wmSetAllSubtileStates(0);
    reset_state();
    wmRevealAround(wm_state.x, wm_state.y);
}

int wmWorldMapExit() {
    // Must come before the tables are emptied, because the tiles hold the picture handles.
    wm_screen_release_tiles();
    wm_tables = WmTables{};
    if (g_blend != nullptr) {
        color_release_blend_table(color_rgb555_to_index(kWmLabelRgb));
        g_blend = nullptr;
    }
    // Without loaded messages, as on a second call, there is nothing left to release and the
    // result is 0.
    if (!g_messages_loaded) return 0;
    g_messages_loaded = false;
    return message_exit(&g_messages) == 1 ? 0 : -1;
}

unsigned char* wm_label_blend_table() { return g_blend; }

// Writes the block in the exact order in which wmWorldMapLoad reads it, so a change here needs the
// same change there. A failed write returns at once and leaves a partial block behind.
int wmWorldMapSave(XFile* file) {
    if (file == nullptr) return -1;
    const WmState& s = wm_state;
    const int head[] = {s.special_done, s.current_area,    s.x,
                        s.y,            s.pending,         s.encounter_map,
                        s.encounter_table, s.encounter_entry, s.in_car,
                        s.car_area,     s.fuel,            static_cast<int>(wm_tables.areas.size())};
    for (int value : head) {
        if (db_write_i32_be(file, value) == -1) return -1;
    }
    for (const WmArea& area : wm_tables.areas) {
        // The entrance count is stored before the states so that the reader knows how many follow:
        // an area with 3 entrances takes 5 + 3 = 8 integers.
        const int values[] = {area.x, area.y, area.start_state, area.state, area.entrance_count};
        for (int value : values) {
            if (db_write_i32_be(file, value) == -1) return -1;
        }
        for (int e = 0; e < area.entrance_count; ++e) {
            if (db_write_i32_be(file, area.entrances[e].state) == -1) return -1;
        }
    }
    if (db_write_i32_be(file, static_cast<int>(wm_tables.tiles.size())) == -1 ||
        db_write_i32_be(file, wm_tables.tiles_per_row) == -1) {
        return -1;
    }
    for (const WmTile& tile : wm_tables.tiles) {
        for (const auto& row : tile.subtiles) {
            for (const WmSubtile& sub : row) {
                if (db_write_i32_be(file, sub.state) == -1) return -1;
            }
        }
    }
    // Only entries whose counter is not -1 are written, as triples of table, entry and counter.
    // They are counted beforehand because the number comes first in the block.
    int limited = 0;
    for (const WmEncounterTable& table : wm_tables.tables) {
        for (int e = 0; e < table.entry_count; ++e) limited += table.entries[e].counter != -1;
    }
    if (db_write_i32_be(file, limited) == -1) return -1;
    for (size_t t = 0; t < wm_tables.tables.size(); ++t) {
        const WmEncounterTable& table = wm_tables.tables[t];
        for (int e = 0; e < table.entry_count; ++e) {
            if (table.entries[e].counter == -1) continue;
            if (db_write_i32_be(file, static_cast<int>(t)) == -1 || db_write_i32_be(file, e) == -1 ||
                db_write_i32_be(file, table.entries[e].counter) == -1) {
                return -1;
            }
        }
    }
    return 0;
}

// Everything is read into scratch state and taken only when every count and
// index fits the loaded tables, so that no block can write past them.
int wmWorldMapLoad(XFile* file) {
    if (file == nullptr) return -1;
    // Starts from the present state, so the fields that the block does not hold keep their values.
    WmState s = wm_state;
    int area_count = 0;
    int* head[] = {&s.special_done, &s.current_area, &s.x,       &s.y,
                   &s.pending,      &s.encounter_map, &s.encounter_table, &s.encounter_entry,
                   &s.in_car,       &s.car_area,     &s.fuel,    &area_count};
    for (int* value : head) {
        if (!read_i32(file, value)) return -1;
    }
    auto area_or_none = [](int area) { return area == -1 || wm_area_ok(area); };
    // Places lie in the world's pixels, as setting an area's position asks:
    // the view and the tiles are worked out from them.
    // Without tables (no world to travel) there is nothing to place them in.
    auto in_world = [](int x, int y) {
        if (wm_world_width() == 0 || wm_world_height() == 0) return true;
        return x >= 0 && y >= 0 && x < wm_world_width() && y < wm_world_height();
    };
    // The number of areas must match the loaded table exactly, while the area, map and encounter
    // fields may be -1 for none.
    if (area_count != static_cast<int>(wm_tables.areas.size()) || !area_or_none(s.current_area) ||
        !in_world(s.x, s.y) ||
        !area_or_none(s.car_area) || s.fuel < 0 || s.fuel > kWmFuelFull ||
        (s.encounter_map != -1 && !wm_map_ok(s.encounter_map)) ||
        (s.encounter_table != -1 && !wm_table_ok(s.encounter_table))) {
        return -1;
    }
    // An entry needs a table, and its upper limit depends on that table, whose own index was
    // checked just above.
    if (s.encounter_entry != -1 &&
        (s.encounter_table == -1 ||
         s.encounter_entry < 0 ||
         s.encounter_entry >= wm_tables.tables[static_cast<size_t>(s.encounter_table)].entry_count)) {
        return -1;
    }
    std::vector<WmArea> areas = wm_tables.areas;
    for (WmArea& area : areas) {
        int count = 0;
        if (!read_i32(file, &area.x) || !read_i32(file, &area.y) || !read_i32(file, &area.start_state) ||
            !read_i32(file, &area.state) || !read_i32(file, &count)) {
            return -1;
        }
        if (count < 0 || count > kWmMaxEntrances || !in_world(area.x, area.y)) return -1;
        for (int e = 0; e < count; ++e) {
            int state = 0;
            if (!read_i32(file, &state)) return -1;
            // The saved count may differ from the table's. With 4 saved and 3 in the table, the
            // fourth is read and dropped, which keeps the reading position right; with fewer
            // saved, the remaining entrances keep their state.
            if (e < area.entrance_count) area.entrances[e].state = state;
        }
    }
    int tile_count = 0;
    int per_row = 0;
    if (!read_i32(file, &tile_count) || !read_i32(file, &per_row)) return -1;
    if (tile_count != static_cast<int>(wm_tables.tiles.size()) || per_row != wm_tables.tiles_per_row) {
        return -1;
    }
    // One flat list, filled tile by tile and row by row as the block was written, and handed out
    // in the same order at the end.
    std::vector<int> states(static_cast<size_t>(tile_count) * kWmSubtileRows * kWmSubtileColumns);
    for (int& state : states) {
        if (!read_i32(file, &state)) return -1;
    }
    int entry_total = 0;
    for (const WmEncounterTable& table : wm_tables.tables) entry_total += table.entry_count;
    int limited = 0;
    // There cannot be more triples than encounter entries, so this limit bounds the loop and the
    // memory before a triple is read.
    if (!read_i32(file, &limited) || limited < 0 || limited > entry_total) return -1;
    std::vector<int> counters;
    for (int i = 0; i < limited; ++i) {
        int table = 0;
        int entry = 0;
        int counter = 0;
        if (!read_i32(file, &table) || !read_i32(file, &entry) || !read_i32(file, &counter)) return -1;
        if (!wm_table_ok(table) || entry < 0 ||
            entry >= wm_tables.tables[static_cast<size_t>(table)].entry_count) {
            return -1;
        }
        // Three numbers are appended per counter, hence the step of 3 where they are applied.
        counters.insert(counters.end(), {table, entry, counter});
    }

    // From here on nothing is read and no check can fail, so the new state is taken as a whole.
    wm_state = s;
    wm_tables.areas = std::move(areas);
    size_t k = 0;
    for (WmTile& tile : wm_tables.tiles) {
        for (auto& row : tile.subtiles) {
            for (WmSubtile& sub : row) sub.state = states[k++];
        }
    }
    for (size_t i = 0; i < counters.size(); i += 3) {
        wm_tables.tables[static_cast<size_t>(counters[i])].entries[counters[i + 1]].counter = counters[i + 2];
    }
    // The view position is not part of the block, so it is set anew after the party's position has
    // changed.
    wmCenterView();
    return 0;
}
