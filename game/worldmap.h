// The world map: its areas and their entrances, travel between them and the
// state of every map the party can visit.
#pragma once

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
