// The world map: its areas and their entrances, travel between them and the
// state of every map the party can visit.
#pragma once

#include <utility>
#include <vector>

// For a map whose state is kept, turns the entrance to that map and
// elevation (-1: any) on or off: 0 or -1.
int wmMapSetEntranceState(int map, int elevation, int state);

// STUB: the world map has not landed. The calls of wmMapSetEntranceState,
// oldest first, so that callers can be watched.
struct WorldMapEntranceCall {
    int map;
    int elevation;
    int state;
};
std::vector<WorldMapEntranceCall>& worldmap_stub_entrance_calls();

#include <string>

int wmMapCount();
// 1 once the hand-held device may open (movie 3 has been played), else 0.
int wmDeviceAvailable();
// The index of the first map whose name equals the name without its
// extension, letter case ignored, or -1; lower-cases the name in place.
int wmFindMapByFileName(char* name);
// The entry's "%s.MAP" into out (size bytes): 0, or -1 with "" outside the list.
int wmMapIndexToFileName(int map_index, char* out, int size);
int wmMapIsSaved(int map_index);
int wmCurrentMapKeepsState();
int wmMapDeadBodiesAge();
// The first area with an entrance to the map (0 when none): 0.
int wmFindAreaByMap(int map_index, int* area);
int wmMarkAreaOfMapVisited(int map_index);
int wmPlayMapMusic();
int wmSetupRandomEncounter();
int wmAreaEnterUpdate();
int wmJumpToArea(int area);
// A random ambient sound index of the current map, or -1 when it has none.
int wmMapPickAmbient();
// 0 with the name of the current map's ambient sound, or -1.
int wmMapAmbientName(int index, char** name);
void wmEnterWorldMap();
void wmEnterWorldMapMode0();

// STUB: the world map has not landed. Its map list, which tests fill, and
// the current map (the map module's index); and the world-map screens run.
struct WorldMapStubMap {
    std::string name;  // without ".MAP"
    bool saved;
    bool dead_bodies_age;
    int area;
};
std::vector<WorldMapStubMap>& worldmap_stub_maps();
// The ambient sound names of each map of the list, by map index.
std::vector<std::vector<std::string>>& worldmap_stub_ambient();
// 1 for each run of wmEnterWorldMap, 2 for wmEnterWorldMapMode0.
std::vector<int>& worldmap_stub_screens();

struct XFile;
// The save block of the world map state: 0 or -1.
int wmWorldMap_save(XFile* file);
int wmWorldMap_load(XFile* file);
int wmWorldMap_init();
void wmWorldMap_reset();
void wmWorldMap_exit();

// 1 when the area is known to the player, else 0.
int wmAreaIsKnown(int area);
// The area's name (at most 39 characters) into out, a 40-character buffer: 0.
int wmAreaName(int area, char* out);
// STUB: the world map has not landed; the areas wmAreaIsKnown answers 1 for.
std::vector<int>& worldmap_stub_known_areas();
// An area's start state (forced: even when the area is already known), and
// its state: 1, or 0 for a bad area.
int wmAreaSetStartState(int area, int state, int forced);
int wmAreaSetState(int area, int state);
// STUB: the world map has not landed. 1 when the current map lets the
// player rest on the elevation.
int wmCurrentMapCanRestHere(int elevation);

// The queries and actions of the script meta-rules.
// The area's state when it is known, else 0.
int wmAreaState(int area);
// 1 when the area of the map has an entrance to it that is on.
int wmEntranceOfMapIsOn(int map);
// 0 with the state of the sub-tile at world position x, y (0 unknown, 1
// seen, 2 visited) in *out.
int wmSubtileState(int x, int y, int* out);
// Marks the sub-tiles within radius of world position x, y seen and the one
// there visited: 0.
int wmSubtileMarkRadiusVisited(int x, int y, int radius);
// The car: taking it (0 or -1), adding fuel (the part that did not fit),
// whether its tank is empty, the area where it stands (-1 none).
int wmCarEnter();
int wmCarAddFuel(int amount);
// The fuel in the car's tank, 0..80000.
int wmCarGasAmount();
int wmCarIsEmpty();
int wmCarArea();
// The party's world position (null pointers skipped): 0; its area: 0, or
// -1 for a null pointer.
int wmGetPartyPosition(int* x, int* y);
int wmGetCurrentArea(int* out);
// STUB: the world map has not landed. The state those answer from; calls
// that change it are recorded too.
struct WorldMapStubState {
    std::vector<std::pair<int, int>> area_states;  // {area, state}
    std::vector<int> maps_with_entrance_on;
    int subtile_state = 0;
    int car_fuel = 0;
    int car_area = -1;
    int party_x = 0;
    int party_y = 0;
    int current_area = -1;
};
WorldMapStubState& worldmap_stub_state();
