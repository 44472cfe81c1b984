// Feeds arbitrary bytes to the map loader as a .MAP file, in a small world
// with a few prototypes and arts present, the map known to the world map,
// and a script list of two tiny programs, so that a loaded map runs its
// start, map-enter and map-update procedures on whatever script indexes and
// local-variable slots it brings. A map that loads is saved again as its
// working copy, which is then removed, so that every input starts from the
// file alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/gconfig.h"
#include "game/map.h"
#include "game/object.h"
#include "game/scripts.h"
#include "game/scripts_internal.h"
#include "int/intrpret.h"
#include "game/worldmap.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/xfile.h"
#include "tests/fuzz/fuzz_map.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"
#include "tests/support/worldmap_fixture.h"
#include "tools/lib/hostfile.h"
#include "tools/lib/intasm.h"
#include "tools/lib/scriptlist.h"

namespace {

// The world lives in a folder of its own, entered for each input only: the
// fuzzer reads its corpus relative to where it was started.
std::string g_folder;
char g_start[kPlatMaxPath * 4];

void remove_folder() { plat_test_remove_tree(g_folder.c_str()); }

void add(int pid, int fid, int subtype) {
    Proto p = proto_fixture_record(pid, fid);
    if (pid_type(pid) == kPidTypeItem) p.item.type = subtype;
    if (pid_type(pid) == kPidTypeScenery) p.scenery.type = subtype;
    proto_fixture_add(p);
}

// A program whose procedures do a little arithmetic and return; entry 0 is
// a placeholder, as in every script written for the game.
bool write_program(const std::string& name) {
    const std::string entry = "pop\npush_base 0\npush 2\npush 3\nadd\npop\npush 0\n";
    const std::string ret = "d_to_a\npop_to_base\nswapa\npop_base\na_to_d\npop_return\n";
    std::string text;
    for (const char* proc : {"placeholder", "start", "map_enter_p_proc", "map_update_p_proc", "map_exit_p_proc",
                             "spatial_p_proc", "critter_p_proc", "destroy_p_proc"}) {
        text += std::string(".proc ") + proc + "\n" + entry + ret;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (intasm_assemble(text, &bytes, &error) != 0) return false;
    return hostfile_write(("scripts/" + name + ".int").c_str(), bytes);
}

bool start_scripts() {
    hostfile_make_dirs("scripts");
    if (!write_program("fuzzmap") || !write_program("fuzzobj")) return false;
    const std::string list = scriptlist_text({{"fuzzmap", 0, "the map"}, {"fuzzobj", 2, "its objects"}});
    if (!hostfile_write("scripts/scripts.lst", std::vector<uint8_t>(list.begin(), list.end()))) return false;
    if (scr_list_load() != 0) return false;
    initInterpreter();
    scr_initialised = true;
    return scr_enable() == 0;
}

bool set_up() {
    if (plat_getcwd(g_start, sizeof g_start) == nullptr) return false;
    g_folder = plat_test_enter_fresh_dir();
    std::atexit(remove_folder);
    if (!world_start()) return false;
    for (int subtype = 0; subtype <= kItemTypeKey; subtype++) add(1 + subtype, kWorldFidItem, subtype);
    for (int subtype = 0; subtype <= kSceneryTypeGeneric; subtype++) add(0x02000001 + subtype, kWorldFidScenery, subtype);
    add(0x01000001, kWorldFidCritter, 0);
    add(0x05000001, kWorldFidMarker, 0);
    config_set_string(&game_config, "system", "master_patches", "data");
    hostfile_make_dirs("data/maps");
    xfile_add_path("data");
    if (!worldmap_fixture_load({{"fuzz", true, true, 3}})) return false;
    game_clock_set_ticks(1);
    if (!start_scripts()) return false;
    return plat_chdir(g_start) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    if (!ready) __builtin_trap();
    if (size > 4096) return 0;
    if (plat_chdir(g_folder.c_str()) != 0) return 0;
    struct Back {
        ~Back() { plat_chdir(g_start); }
    } back;
    if (plat_test_write_file("data/maps/fuzz.map", data, size) != 0) return 0;
    if (map_load("fuzz.map") == 0) map_save_in_game(0);
    fuzz_empty_map();
    plat_remove("data/maps/FUZZ.SAV");
    return 0;
}
