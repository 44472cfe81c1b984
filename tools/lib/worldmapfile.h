// The world map's table writer: "data\maps.txt", "data\city.txt" and
// "data\worldmap.txt" from one description, walk masks from blocked
// rectangles, and the bytes of the world map's saved block from a state.
// It refuses what the game would not read as meant: a line over 255
// characters, a name over 39, a word outside its list. Reading the tables
// belongs to game/worldmap.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct WmfMap {
    std::string lookup_name;
    std::string map_name;  // without extension
    std::string music;
    std::vector<std::pair<std::string, int>> ambient;  // name, chance
    // Flag words ("no"/"yes"); empty leaves the key out (default yes).
    std::string saved, dead_bodies_age, korvex_active;
    std::vector<std::string> can_rest_here;  // three words, or none
    std::vector<std::pair<int, int>> start_points;  // elevation, tile
};

struct WmfEntrance {
    bool on = true;
    int x = -1;
    int y = -1;
    std::string map;  // lookup name
    int elevation = 0;
    int tile = -1;
    int orientation = 0;
};

struct WmfArea {
    std::string name;
    int x = 0;
    int y = 0;
    std::string size = "large";
    bool shown = false;
    std::string lock_state;  // "on"/"off"; empty leaves the key out
    int townmap_art = -1;
    int label_art = -1;      // -1 leaves the key out
    std::vector<WmfEntrance> entrances;
};

struct WmfTerrain {
    std::string name;
    int difficulty = 1;
    std::vector<std::string> maps;  // lookup names of its random maps
};

// One entry; its tokens are written in the order the game reads them.
struct WmfEntry {
    int chance = 0;
    int counter = -1;  // -1 leaves the token out
    bool special = false;
    std::string map;       // lookup name, empty for none
    std::string groups;    // the text after "Enc:"
    std::string scenery;   // empty leaves the token out
    std::string conditions;  // the "if(...)" clauses as written
};

struct WmfTable {
    std::string lookup_name;
    std::vector<std::string> maps;
    std::vector<WmfEntry> entries;
};

struct WmfType {
    std::string name;
    std::string position;           // the value of "position", empty for none
    std::vector<std::string> rows;  // the values of type_00, type_01, ...
    int team = -1;                  // -1 leaves team_num out
};

struct WmfSubtile {
    std::string terrain;
    std::string fill = "no_fill";
    std::string morning = "none";
    std::string afternoon = "none";
    std::string night = "none";
    std::string table;
};

struct WmfTile {
    int art = 0;
    std::string walk_mask;
    int encounter_difficulty = 0;  // 0 leaves the key out
    WmfSubtile subtiles[6][7];     // [row][column]
};

struct WmfWorld {
    std::vector<WmfMap> maps;
    // Areas by number; those not given up to 49 are hidden placeholders.
    std::vector<WmfArea> areas;
    std::vector<int> frequencies = {0, 5, 10, 20, 40, 100};
    std::vector<WmfTerrain> terrains;
    std::vector<WmfTable> tables;
    std::vector<WmfType> types;
    int tiles_per_row = 1;
    std::vector<WmfTile> tiles;
};

// A tile whose 42 sub-tiles are all the one given.
WmfTile wmf_tile(int art, const WmfSubtile& subtile);

// The three texts; false with a message for what the game would misread.
bool wmf_maps_text(const WmfWorld& world, std::string* text, std::string* error);
bool wmf_city_text(const WmfWorld& world, std::string* text, std::string* error);
bool wmf_worldmap_text(const WmfWorld& world, std::string* text, std::string* error);
// Writes the three files into "<folder>/data/": false with a message.
bool wmf_write(const std::string& folder, const WmfWorld& world, std::string* error);

struct WmfRect {
    int left, top, right, bottom;  // inclusive, in the tile's pixels
};
// The 13200 bytes of a walk mask blocking the rectangles' pixels: the bit of
// pixel (px, py) is bit (px / 8) mod 4 of byte px / 8 of row py, so a set bit
// blocks the 8 pixels px/8*8 .. +7 of its row.
std::vector<uint8_t> wmf_mask(const std::vector<WmfRect>& blocked);

// The saved block's values, in the block's order.
struct WmfAreaState {
    int x, y, start_state, state;
    std::vector<int> entrances;
};
struct WmfCounter {
    int table, entry, counter;
};
struct WmfState {
    int special = 0, current_area = -1, x = 173, y = 122;
    int pending = 0, map = -1, table = -1, entry = -1;
    int in_car = 0, car_area = -1, fuel = 80000;
    std::vector<WmfAreaState> areas;
    int tiles_per_row = 1;
    std::vector<int> subtile_states;  // 42 per tile, rows then columns
    std::vector<WmfCounter> counters;
};
std::vector<uint8_t> wmf_block(const WmfState& state);
