// Feeds arbitrary bytes to the saved-game reader as slot 1's SAVE.DAT: the
// slots are scanned and, when the slot reads as valid, loaded. A header's
// picture does not fit an input, so the first 131 bytes are the header's
// fields and whatever follows comes after the picture, where the blocks
// start. The slot holds a saved map and the automap copy, laid out by the
// save writer. Loading may write only under the save root: after each input
// the folders around it must hold what they held before.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "game/automap.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/loadsave.h"
#include "game/map.h"
#include "game/object.h"
#include "game/scripts.h"
#include "game/worldmap.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/xfile.h"
#include "tests/fuzz/fuzz_map.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"
#include "tests/support/worldmap_fixture.h"
#include "tools/lib/hostfile.h"
#include "tools/lib/mapfile.h"
#include "tools/lib/savefile.h"

namespace {

// The fuzzer reads its corpus relative to where it was started, so the
// world lives in a folder of its own ("inner", inside a fresh folder whose
// other contents are watched), entered for each input only.
std::string g_outer;
std::string g_inner;
char g_start[kPlatMaxPath * 4];
std::set<std::string> g_outer_names;
std::set<std::string> g_inner_names;
std::set<std::string> g_root_names;

void remove_folder() { plat_test_remove_tree(g_outer.c_str()); }

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    PlatFindData found;
    intptr_t h = plat_findfirst((dir + "/*").c_str(), &found);
    if (h == -1) return names;
    do {
        if (std::string(found.name) != "." && std::string(found.name) != "..") names.insert(found.name);
    } while (plat_findnext(h, &found) == 0);
    plat_findclose(h);
    return names;
}

bool set_up() {
    if (plat_getcwd(g_start, sizeof g_start) == nullptr) return false;
    g_outer = plat_test_enter_fresh_dir();
    std::atexit(remove_folder);
    g_inner = g_outer + "/inner";
    if (plat_mkdir(g_inner.c_str()) != 0 || plat_chdir(g_inner.c_str()) != 0) return false;
    if (!world_start()) return false;
    proto_fixture_add(proto_fixture_record(0x00000001, kWorldFidItem));
    config_set_string(&game_config, "system", "master_patches", "data");
    hostfile_make_dirs("data/maps");
    hostfile_make_dirs("data/outside");
    xfile_add_path("data");
    if (!worldmap_fixture_load({{"alpha", true, true, 3}})) return false;
    game_clock_set_ticks(100);
    if (automap_init() != 0) return false;

    MapFileDesc map;
    map.name = "ALPHA.SAV";
    map.saved = 1;
    map.map_vars = {1, 2};
    for (MapFileElevation& e : map.elevations) e.stored = false;
    std::string automap;
    if (!hostfile_read("data/maps/AUTOMAP.DB", &automap)) return false;
    SaveSlotDesc slot;
    slot.files = {{"ALPHA.SAV", mapfile_bytes(map)},
                  {"AUTOMAP.SAV", std::vector<uint8_t>(automap.begin(), automap.end())}};
    if (savefile_write_slot("data", slot) != 0) return false;

    g_outer_names = names_in(g_outer);
    g_inner_names = names_in(g_inner);
    g_root_names = names_in(g_inner + "/data");
    return plat_chdir(g_start) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    if (!ready) __builtin_trap();
    if (size > 4096) return 0;
    if (plat_chdir(g_inner.c_str()) != 0) return 0;
    struct Back {
        ~Back() { plat_chdir(g_start); }
    } back;
    constexpr size_t kFields = 131;
    std::vector<uint8_t> dat(data, data + (size < kFields ? size : kFields));
    if (size >= kFields) {
        dat.resize(kSaveFileHeaderSize, 0);
        dat.insert(dat.end(), data + kFields, data + size);
    }
    if (plat_test_write_file("data/SAVEGAME/SLOT01/SAVE.DAT", dat.data(), dat.size()) != 0) return 0;
    if (loadsave_scan_slots() == 10 && loadsave_slot(0)->state == kSlotValid) loadsave_load_slot(0);
    fuzz_empty_map();

    // Nothing may appear beside the save root, or inside it beside what a
    // load makes.
    auto appeared = [](const std::set<std::string>& now, const std::set<std::string>& before) {
        for (const std::string& name : now) {
            if (before.count(name) == 0) {
                std::fprintf(stderr, "savefile_fuzz: %s appeared\n", name.c_str());
                return true;
            }
        }
        return false;
    };
    if (appeared(names_in(g_outer), g_outer_names) || appeared(names_in(g_inner), g_inner_names) ||
        appeared(names_in(g_inner + "/data"), g_root_names) || appeared(names_in(g_inner + "/data/outside"), {})) {
        __builtin_trap();
    }
    return 0;
}
