#include "game/worldmap.h"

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
