// Feeds arbitrary bytes to the world map's three tables: the input is split
// at its first two zero bytes into data\maps.txt, data\city.txt and
// data\worldmap.txt, read with the program's end handed to a hook; the
// queries, a walk over the world and an encounter pick then run on what
// loaded.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "game/worldmap.h"
#include "game/worldmap_internal.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

std::string g_folder;
char g_start[kPlatMaxPath * 4];

void ignore(const char*) {}

bool set_up() {
    if (plat_getcwd(g_start, sizeof g_start) == nullptr) return false;
    g_folder = fuzz_enter_temporary_folder();
    plat_mkdir("data");
    wmSetFatalHook(ignore);
    return plat_chdir(g_start) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    if (!ready) __builtin_trap();
    if (size > 65536) return 0;
    if (plat_chdir(g_folder.c_str()) != 0) return 0;
    struct Back {
        ~Back() { plat_chdir(g_start); }
    } back;
    const char* names[3] = {"data/maps.txt", "data/city.txt", "data/worldmap.txt"};
    size_t start = 0;
    for (int part = 0; part < 3; ++part) {
        size_t end = start;
        while (end < size && (part == 2 || data[end] != 0)) ++end;
        if (plat_test_write_file(names[part], data + start, end - start) != 0) return 0;
        start = end < size ? end + 1 : size;
    }
    if (wmConfigInit() == 0) {
        char name[16];
        for (int map = -1; map <= wmMapCount(); ++map) {
            wmMapFileName(map, name, sizeof name);
            wmMapIsSaved(map);
            int area = 0;
            wmFindAreaByMap(map, &area);
            wmFindAreaOfMap(map, &area);
            wmMarkAreaOfMapVisited(map);
            wmMapSetEntranceState(map, -1, 1);
        }
        for (int area = -1; area <= kWmAreaCount; ++area) {
            wmAreaSetState(area, 1);
            wmAreaIsKnown(area);
            int entrance = 0;
            wmFindEntrance(area, 0, -1, &entrance);
        }
        wmSetAllSubtileStates(0);
        for (int y = -10; y < 700; y += 37) {
            for (int x = -10; x < 1200; x += 41) {
                int state = 0;
                wmSubtileState(x, y, &state);
                wmRevealAround(x, y);
                wm_state.x = x;
                wm_state.y = y;
                wmPickEncounter();
            }
        }
        wm_state.x = 5;
        wm_state.y = 5;
        wmStartTravel(300, 250);
        for (int i = 0; i < 400; ++i) wmTravelStep(0);
    }
    wmWorldMapExit();
    wm_state = WmState{};
    return 0;
}
