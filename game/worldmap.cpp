#include "game/worldmap.h"
#include "game/gmovie.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game/map.h"
#include "game/roll.h"
#include "game/stubcalls.h"

// STUB: the world map has not landed; see worldmap.h.
std::vector<WorldMapEntranceCall>& worldmap_stub_entrance_calls() {
    static std::vector<WorldMapEntranceCall> calls;
    return calls;
}

// STUB: the world map has not landed; the call is only recorded.
int wmMapSetEntranceState(int map, int elevation, int state) {
    worldmap_stub_entrance_calls().push_back({map, elevation, state});
    return 0;
}

namespace {

bool stub_map_ok(int index) {
    return index >= 0 && index < static_cast<int>(worldmap_stub_maps().size());
}

int fold(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

}  // namespace

// STUB: the world map has not landed; see worldmap.h.
std::vector<WorldMapStubMap>& worldmap_stub_maps() {
    static std::vector<WorldMapStubMap> maps;
    return maps;
}

std::vector<int>& worldmap_stub_screens() {
    static std::vector<int> screens;
    return screens;
}

// STUB: the world map has not landed; answers come from the test table.
int wmMapCount() { return static_cast<int>(worldmap_stub_maps().size()); }

// STUB: the world map has not landed; the name is looked up in the test table.
int wmFindMapByFileName(char* name) {
    for (char* c = name; *c; ++c) *c = static_cast<char>(fold(static_cast<unsigned char>(*c)));
    std::string base = name;
    size_t dot = base.find('.');
    if (dot != std::string::npos) base.erase(dot);
    for (size_t i = 0; i < worldmap_stub_maps().size(); ++i) {
        const std::string& entry = worldmap_stub_maps()[i].name;
        if (entry.size() != base.size()) continue;
        bool same = true;
        for (size_t k = 0; k < base.size() && same; ++k) {
            same = fold(static_cast<unsigned char>(entry[k])) == base[k];
        }
        if (same) return static_cast<int>(i);
    }
    return -1;
}

// STUB: the world map has not landed; names come from the test table.
int wmMapIndexToFileName(int map_index, char* out, int size) {
    if (size <= 0) return -1;
    out[0] = 0;
    if (!stub_map_ok(map_index)) return -1;
    std::string name = worldmap_stub_maps()[static_cast<size_t>(map_index)].name + ".MAP";
    if (static_cast<int>(name.size()) >= size) return -1;
    std::memcpy(out, name.c_str(), name.size() + 1);
    return 0;
}

// STUB: the world map has not landed; flags come from the test table.
int wmMapIsSaved(int map_index) {
    return stub_map_ok(map_index) && worldmap_stub_maps()[static_cast<size_t>(map_index)].saved;
}
int wmCurrentMapKeepsState() { return wmMapIsSaved(map_header.index); }
int wmMapDeadBodiesAge() {
    return stub_map_ok(map_header.index) &&
           worldmap_stub_maps()[static_cast<size_t>(map_header.index)].dead_bodies_age;
}
int wmFindAreaByMap(int map_index, int* area) {
    *area = stub_map_ok(map_index) ? worldmap_stub_maps()[static_cast<size_t>(map_index)].area : 0;
    return 0;
}

// STUB: the world map has not landed; nothing is marked, played or set up.
int wmMarkAreaOfMapVisited(int map_index) { return stub_map_ok(map_index) ? 0 : -1; }
int wmPlayMapMusic() { return 0; }
int wmSetupRandomEncounter() { return 0; }
int wmAreaEnterUpdate() { return 0; }
int wmJumpToArea(int) { return 0; }

// STUB: the world map has not landed; see worldmap.h.
std::vector<std::vector<std::string>>& worldmap_stub_ambient() {
    static std::vector<std::vector<std::string>> names;
    return names;
}

namespace {

std::vector<std::string>* stub_ambient() {
    const int map = map_header.index;
    if (map < 0 || map >= static_cast<int>(worldmap_stub_ambient().size())) return nullptr;
    return &worldmap_stub_ambient()[static_cast<size_t>(map)];
}

}  // namespace

// STUB: the world map has not landed; ambient names come from the test table.
int wmMapPickAmbient() {
    const std::vector<std::string>* names = stub_ambient();
    if (names == nullptr || names->empty()) return -1;
    return roll_random_range(0, static_cast<int>(names->size()) - 1);
}
int wmMapAmbientName(int index, char** name) {
    std::vector<std::string>* found = stub_ambient();
    if (found == nullptr) return -1;
    std::vector<std::string>& names = *found;
    if (index < 0 || index >= static_cast<int>(names.size())) return -1;
    *name = names[static_cast<size_t>(index)].data();
    return 0;
}

// STUB: the world map has not landed; the screen's run is only recorded.
void wmEnterWorldMap() { worldmap_stub_screens().push_back(1); }
void wmEnterWorldMapMode0() { worldmap_stub_screens().push_back(2); }

#include "game/stub_block.h"

namespace {
std::vector<uint8_t> g_stub_block_0(0);
}  // namespace

// STUB: the owner of the world map state has not landed; the block is kept as bytes.
int wmWorldMap_save(XFile* file) { return stub_block_write(file, g_stub_block_0); }
int wmWorldMap_load(XFile* file) { return stub_block_read(file, g_stub_block_0); }
// STUB: the world map has not landed; nothing done.
int wmWorldMap_init() { return 0; }

// STUB: the world map has not landed; nothing done.
void wmWorldMap_reset() {}

// STUB: the world map has not landed; nothing done.
void wmWorldMap_exit() {}


// STUB: the world map has not landed; see worldmap.h.
std::vector<int>& worldmap_stub_known_areas() {
    static std::vector<int> areas;
    return areas;
}
// STUB: the world map has not landed; known are the areas tests list.
int wmAreaIsKnown(int area) {
    for (int known : worldmap_stub_known_areas()) {
        if (known == area) return 1;
    }
    return 0;
}

// STUB: the world map has not landed; the area's name from map.msg (1500 +
// area) when the map's texts are loaded, else "".
int wmAreaName(int area, char* out) {
    if (out == nullptr) return -1;
    const char* name = area >= 0 ? map_message_text(1500 + area) : nullptr;
    std::snprintf(out, 40, "%s", name != nullptr ? name : "");
    return 0;
}

// STUB: the world map has not landed; the call is only recorded.
int wmAreaSetStartState(int area, int state, int forced) {
    stub_record("wmAreaSetStartState(%d, %d, %d)", area, state, forced);
    return 1;
}

// STUB: the world map has not landed; the call is only recorded.
int wmAreaSetState(int area, int state) {
    stub_record("wmAreaSetState(%d, %d)", area, state);
    return 1;
}
// STUB: the world map has not landed; every map allows rest.
int wmCurrentMapCanRestHere(int) { return 1; }

// STUB: the world map has not landed; the device's rule itself.
int wmDeviceAvailable() { return gmovie_has_played(3); }

// STUB: the world map has not landed; see worldmap.h.
WorldMapStubState& worldmap_stub_state() {
    static WorldMapStubState state;
    return state;
}
// STUB: the world map has not landed; the state tests set.
int wmAreaState(int area) {
    for (const auto& [a, state] : worldmap_stub_state().area_states) {
        if (a == area) return state;
    }
    return 0;
}
// STUB: the world map has not landed; the maps tests list.
int wmEntranceOfMapIsOn(int map) {
    for (int m : worldmap_stub_state().maps_with_entrance_on) {
        if (m == map) return 1;
    }
    return 0;
}
// STUB: the world map has not landed; one state for every sub-tile.
int wmSubtileState(int x, int y, int* out) {
    stub_record("wmSubtileState(%d, %d)", x, y);
    if (out != nullptr) *out = worldmap_stub_state().subtile_state;
    return 0;
}
// STUB: the world map has not landed; the call is only recorded.
int wmSubtileMarkRadiusVisited(int x, int y, int radius) {
    stub_record("wmSubtileMarkRadiusVisited(%d, %d, %d)", x, y, radius);
    return 0;
}
// STUB: the world map has not landed; refused without fuel, else recorded.
int wmCarEnter() {
    if (worldmap_stub_state().car_fuel <= 0) return -1;
    stub_record("wmCarEnter()");
    return 0;
}
// STUB: the world map has not landed; the tank holds 80000.
int wmCarAddFuel(int amount) {
    int& fuel = worldmap_stub_state().car_fuel;
    const int64_t total = static_cast<int64_t>(fuel) + amount;
    if (total > 80000) {
        fuel = 80000;
        return static_cast<int>(total - 80000);
    }
    fuel = static_cast<int>(total);
    return 0;
}
// STUB: the world map has not landed; the tank tests fill.
int wmCarGasAmount() { return worldmap_stub_state().car_fuel; }
// STUB: the world map has not landed; see worldmap.h.
int wmCarIsEmpty() { return worldmap_stub_state().car_fuel <= 0 ? 1 : 0; }
// STUB: the world map has not landed; see worldmap.h.
int wmCarArea() { return worldmap_stub_state().car_area; }
// STUB: the world map has not landed; see worldmap.h.
int wmGetPartyPosition(int* x, int* y) {
    if (x != nullptr) *x = worldmap_stub_state().party_x;
    if (y != nullptr) *y = worldmap_stub_state().party_y;
    return 0;
}
// STUB: the world map has not landed; see worldmap.h.
int wmGetCurrentArea(int* out) {
    if (out == nullptr) return -1;
    *out = worldmap_stub_state().current_area;
    return 0;
}
