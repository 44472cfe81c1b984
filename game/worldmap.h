// The world map: the maps, areas, terrains and tiles of the three data
// tables, the encounter tables, travel over the world with the car, random
// encounters, the world-map and town-map screens and the saved world. The
// map files themselves are game/map's.
#pragma once

struct XFile;
struct Object;

// Colours of the screens, as 15-bit colours found through the colour table.
enum : int {
    kWmLabelRgb = (0 << 10) | (31 << 5) | 0,
    kWmWindowRgb = 0,
    kWmDialogTextRgb = (31 << 10) | (31 << 5) | 31,
};

// ---- Start-up, new game, exit and the saved block
int wmWorldMap_init();
void wmWorldMapReset();
int wmWorldMapExit();
int wmWorldMapSave(XFile* file);
// Refuses (-1, nothing changed) a block whose counts or indexes do not fit
// the loaded tables.
int wmWorldMapLoad(XFile* file);
// Reads the three tables: 0 or -1.
int wmConfigInit();
// Where table errors that end the program go instead, for tests: with a hook
// set, the text is handed over and wmConfigInit gives -1. NULL: the box and
// the end of the program.
void wmSetFatalHook(void (*hook)(const char* text));
// A text of worldmap.msg, or NULL.
const char* wmMessageText(int number);

// ---- Maps
int wmMapCount();
// The map's "%s.MAP" into out (size bytes): 0, or -1 with "" outside the list.
int wmMapFileName(int map, char* out, int size);
// Lower-cases the name in place; the map whose file name equals the name
// up to its first ".", or -1.
int wmFindMapByFileName(char* name);
int wmMapIsSaved(int map);
int wmCurrentMapKeepsState();
int wmCurrentMapDeadBodiesAge();
// 1 when the current map lets the player rest on the elevation (0..2).
int wmCurrentMapCanRestHere(int elevation);
// 0 with the state of the sub-tile at a world position; -1 with 0 outside
// the world.
int wmSubtileState(int x, int y, int* out);
// Marks the sub-tiles within the radius (in sub-tiles) of a world position
// seen, and the one there visited: 0.
int wmSubtileMarkRadiusVisited(int x, int y, int radius);
int wmMapAmbientCount();
// A random ambient sound index of the current map by weight, or -1.
int wmMapPickAmbient();
// 0 with the name of the current map's ambient sound (night names at
// night), or -1.
int wmMapAmbientName(int index, char** name);
int wmPlayMapMusic();
// Refuses a map outside the list (-1).
int wmSetMapMusic(int map, const char* name);

// ---- Areas
// The first area with an entrance to the map (0 when none): 0. Only where
// something must lie in an area (the car); a map's own area, for its name
// or its place, is wmFindAreaOfMap's.
int wmFindAreaByMap(int map, int* area);
// The area with an entrance to the map: 0, or -1 with -1.
int wmFindAreaOfMap(int map, int* area);
int wmFindEntranceOfMap(int area, int map, int* out);
// An elevation of -1, here or on the entrance, matches any.
int wmFindEntrance(int area, int map, int elevation, int* out);
int wmMarkAreaOfMapVisited(int map);
// For a map whose state is kept, turns the entrance to that map and
// elevation (-1: any) on or off: 0 or -1.
int wmMapSetEntranceState(int map, int elevation, int state);
int wmEntranceOfMapIsOn(int map);
// An area's state (0 unknown, 1 known, 2 visited) and start state (forced:
// even when the area is locked): 1, or 0 when refused.
int wmAreaSetState(int area, int state);
int wmAreaSetStartState(int area, int start_state, int force);
// 1 when the area is shown and known to the player, else 0.
int wmAreaIsKnown(int area);
int wmAreaState(int area);
// 0 when moved (area 0 stays where it is), -1 outside the world.
int wmAreaSetPosition(int area, int x, int y);
int wmAreaSwapAfterVisit();
// 1 once the hand-held device may open (movie 3 has been played), else 0.
int wmDeviceAvailable();
// The area's name into a 40-character buffer, always terminated ("" for a
// bad area): 0.
int wmAreaName(int area, char* out);
int wmGetCurrentArea(int* out);
int wmGetPartyPosition(int* x, int* y);
// Puts the party at the area and stops travel: 0, or -1 for a bad area.
int wmSetCurrentArea(int area, int unused);

// ---- Travel and the car
void wmStartTravel(int x, int y);
void wmTravelStep(int unused);
void wmRevealAround(int x, int y);
void wmSetAllSubtileStates(int state);
int wmIsBlocked(int x, int y);
// 1 when a timed event asked to stop.
int wmPassTime(unsigned int ticks);
int wmCarEnter();
// The part of the amount that did not fit.
int wmCarAddFuel(int amount);
int wmCarFuel();
int wmCarIsEmpty();
int wmCarArea();
int wmCarIsIn();
void wmCarUseFuel(int amount);

// ---- Encounters
// 1 when an encounter happens now.
int wmRandomEncounterCheck();
int wmSetupRandomEncounter();
int wmSetupCritterObjs(int type, Object** out, int count);
int wmEvalTileNum(int tile);

// ---- The screens
int wmEnterWorldMap();
int wmEnterWorldMapMode0();
int wmWorldMapLoop(int mode);
int wmTownMap(int* map);
int wmEnterArea(int* map);
void wmCenterView();
