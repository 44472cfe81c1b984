// Shared by the world map's own sources (game/worldmap*.cpp) and nothing
// else: the records of maps, areas, terrains, tiles and encounters read from
// the three data tables, and the state of travel, the car and encounters.
#pragma once

#include <cstdint>
#include <vector>

#include "game/art.h"
#include "game/config.h"
#include "game/object_types.h"

enum {
    kWmNameSize = 40,
    kWmAreaCount = 49,
    kWmMaxEntrances = 10,
    kWmMaxAmbient = 6,
    kWmMaxStartPoints = 15,
    kWmMaxTerrainMaps = 20,
    kWmMaxTiles = 9999,
    kWmTileWidth = 350,
    kWmTileHeight = 300,
    kWmSubtileColumns = 7,
    kWmSubtileRows = 6,
    kWmSubtileSize = 50,
    kWmMaskRowBytes = 44,
    kWmMaskBytes = kWmMaskRowBytes * kWmTileHeight,
    kWmMaxTableMaps = 6,
    kWmMaxEntries = 40,
    kWmMaxGroups = 6,
    kWmMaxConditions = 3,
    kWmMaxCritterRows = 10,
    kWmMaxItems = 10,
    kWmFrequencyCount = 6,
    kWmFuelFull = 80000,
    // The view's place in the window and its size.
    kWmViewX = 22,
    kWmViewY = 21,
    kWmViewWidth = 450,
    kWmViewHeight = 443,
    kWmNewGameX = 173,
    kWmNewGameY = 122,
    // The car's parking area when the fuel runs out between areas.
    kWmCarArea = 21,
};

// Map flag bits.
enum {
    kWmMapSaved = 0x01,
    kWmMapDeadBodiesAge = 0x02,
    kWmMapKorvexActive = 0x04,
    kWmMapCanRestShift = 3,
    kWmMapDefaultFlags = 63,
};

struct WmAmbientSound {
    char name[kWmNameSize];
    int chance;
};

struct WmStartPoint {
    int elevation;
    int tile;
    int unused;
};

struct WmMapInfo {
    char lookup_name[kWmNameSize];
    int unused_a;
    int unused_b;
    char map_name[kWmNameSize];
    char music[kWmNameSize];
    int flags;
    int ambient_count;
    WmAmbientSound ambient[kWmMaxAmbient];
    int start_point_count;
    WmStartPoint start_points[kWmMaxStartPoints];
};

struct WmAreaEntrance {
    int state;
    int x;
    int y;
    int map;
    int elevation;
    int tile;
    int orientation;
};

struct WmArea {
    char name[kWmNameSize];
    int number;
    int x;
    int y;
    int size;
    int start_state;
    int lock_state;
    int state;
    int townmap_fid;
    int label_fid;
    int entrance_count;
    WmAreaEntrance entrances[kWmMaxEntrances];
};

struct WmTerrain {
    char name[kWmNameSize];
    int difficulty;
    int map_count;
    int maps[kWmMaxTerrainMaps];
};

enum WmFill {
    kWmNoFill,
    kWmFillN,
    kWmFillS,
    kWmFillE,
    kWmFillW,
    kWmFillNW,
    kWmFillNE,
    kWmFillSW,
    kWmFillSE,
};

struct WmSubtile {
    int terrain;
    int fill;
    int frequency[3];  // morning, afternoon, night
    int table;
    int state;  // 0 unknown, 1 seen, 2 visited
};

struct WmTile {
    int fid;
    CacheEntry* handle;
    unsigned char* pixels;
    int width;
    int height;
    char mask_name[kWmNameSize];
    std::vector<unsigned char> mask;  // empty until first needed
    int encounter_difficulty;
    WmSubtile subtiles[kWmSubtileRows][kWmSubtileColumns];
};

enum WmConditionKind {
    kWmCondNone = 0,
    kWmCondGlobal = 1,
    kWmCondCritters = 2,
    kWmCondRand = 3,
    kWmCondLevel = 4,
    kWmCondDays = 5,
    kWmCondHour = 6,
};

struct WmCondition {
    int kind;
    int op;
    int param;
    int value;
};

struct WmConditionList {
    int count;
    WmCondition conditions[kWmMaxConditions];
    int joiners[kWmMaxConditions - 1];
};

struct WmEncounterGroup {
    int min;
    int max;
    int type;  // -1: the player
    int action;
};

enum { kWmEntrySpecial = 0x01 };

struct WmEncounterEntry {
    int flags;
    int map;
    int scenery;
    int chance;
    int counter;
    WmConditionList conditions;
    int group_count;
    WmEncounterGroup groups[kWmMaxGroups];
};

struct WmEncounterTable {
    char lookup_name[kWmNameSize];
    int index;
    int map_count;
    int maps[kWmMaxTableMaps];
    int entry_count;
    WmEncounterEntry entries[kWmMaxEntries];
};

struct WmEncounterItem {
    int pid;
    int min;
    int max;
    int wielded;
};

enum { kWmCritterDead = 0x01 };

struct WmEncounterCritter {
    int ratio_mode;  // 1: exactly one critter
    int ratio;
    int pid;
    int flags;
    int distance;
    int tile;
    int item_count;
    WmEncounterItem items[kWmMaxItems];
    int team;
    int script;
    WmConditionList conditions;
};

enum WmFormation {
    kWmSurrounding,
    kWmStraightLine,
    kWmDoubleLine,
    kWmWedge,
    kWmCone,
    kWmHuddle,
};

struct WmEncounterType {
    char name[kWmNameSize];
    int formation;
    int spacing;
    int distance;
    int row_count;
    WmEncounterCritter rows[kWmMaxCritterRows];
};

// The tables, built by wmConfigInit and freed at game exit.
struct WmTables {
    std::vector<WmMapInfo> maps;
    std::vector<WmArea> areas;
    std::vector<WmTerrain> terrains;
    std::vector<WmTile> tiles;
    int tiles_per_row = 0;
    int frequencies[kWmFrequencyCount] = {};
    std::vector<WmEncounterTable> tables;
    std::vector<WmEncounterType> types;
};
extern WmTables wm_tables;

// The world's state of play: what the saved block holds and what travel,
// the car and encounters keep between frames.
struct WmState {
    int special_done = 0;
    int current_area = -1;
    int x = kWmNewGameX;
    int y = kWmNewGameY;
    // Travel.
    int moving = 0;
    int dest_x = -1;
    int dest_y = -1;
    int steps = 0;
    int error = 0;
    int increment[2] = {};  // error below zero, not below zero
    int step_x[2] = {};
    int step_y[2] = {};
    int pace = 0;
    // The car.
    int in_car = 0;
    int car_area = -1;
    int fuel = kWmFuelFull;
    int car_frame = 0;
    // Encounters.
    int pending = 0;
    int encounter_map = -1;
    int encounter_table = -1;
    int encounter_entry = -1;
    int blink = 0;
    int last_encounter_x = 0;
    int last_encounter_y = 0;
    uint32_t last_check_ms = 0;
    // The view.
    int view_x = 0;
    int view_y = 0;
    int view_max_x = 0;
    int view_max_y = 0;
    int party_pressed = 0;
};
extern WmState wm_state;

// worldmap.cpp
int wm_tile_rows();
int wm_world_width();
int wm_world_height();
// The sub-tile at a world position, or NULL outside the world; the tile's
// index into *tile when wanted.
WmSubtile* wm_subtile_at(int x, int y, int* tile = nullptr);
int wm_map_ok(int map);
// A map by its lookup name (letter case ignored): 0, or -1 with -1.
int wm_find_map_by_lookup(const char* name, int* out);
int wm_area_ok(int area);
int wm_table_ok(int table);
// The first shown area whose circle holds the party position, else -1.
int wmAreaAt(int x, int y);
// The circle art's size for an area size (0 when not loaded).
void wm_circle_size(int size, int* width, int* height);
// Ends the program with the text in a box, or hands it to the test hook.
void wm_fatal(const char* text);
// Morning 0, afternoon 1, night 2, from the game clock.
int wm_time_of_day();
int wm_preference_difficulty();

// The blend table of the label colour (NULL before start-up).
unsigned char* wm_label_blend_table();

// worldmap_encounter.cpp: the encounter records, read inside wmConfigInit.
void wm_encounters_load_frequencies(Config* config);
// 0, or -1 when a table error ended the start-up.
int wm_encounters_load_tables(Config* config);
int wm_find_table_by_name(const char* name, int* out);
int wmConditionsHold(const WmConditionList* list, const int* critters);
int wmCompare(int a, int op, int b);
void wmPickEncounter();
int wmSetupRndNextTileNum(const WmEncounterType* type, const WmEncounterCritter* row, int* out);

// worldmap_travel.cpp
// One frame of travel; *done set when the loop must end.
void wmTravelFrameStep(int* done);
// Starts the real-time heal interval.
void wm_travel_heal_reset();
void wmMarkSubtile(int tile, int row, int column, int state);

// worldmap_screen.cpp
int wm_screen_is_open();
// Loads the map the party goes to from the open screen: true, or false when
// it could not be read, the player told and the party still on the world
// map, the encounter it was to meet dropped.
bool wm_screen_load_map(int map);
// 1 while the town map holds the screen.
int wm_screen_town_map_is_open();
void wm_screen_redraw();
void wm_screen_release_tiles();
// The party marker's size (0 when its art is missing).
void wm_party_marker_size(int* width, int* height);
// The car animation's frame after this one.
int wm_car_next_frame(int frame);
// Redraws the dial and the date after the clock moved.
void wm_screen_time_changed();
