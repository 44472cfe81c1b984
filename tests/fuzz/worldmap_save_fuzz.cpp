// Feeds arbitrary bytes to the world map's saved block on a small world: a
// block that is refused must leave the world as it was, so that saving it
// again gives the same bytes as before.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/worldmap.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "tests/fuzz/fuzz_files.h"
#include "tools/lib/hostfile.h"
#include "tools/lib/worldmapfile.h"

namespace {

// The temporary folder with the small world's files. set_up makes it once, and each input enters
// it again and leaves it at the end.
std::string g_folder;
char g_start[kPlatMaxPath * 4];

void ignore(const char*) {}

bool set_up() {
    if (plat_getcwd(g_start, sizeof g_start) == nullptr) return false;
    g_folder = fuzz_enter_temporary_folder();
    WmfWorld w;
    WmfMap map;
    map.lookup_name = map.map_name = "camp";
    w.maps = {map};
    w.areas.resize(2);
    w.areas[1].name = "Camp";
    w.areas[1].shown = true;
    w.areas[1].entrances = {{true, 1, 1, "camp", 0, 0, 0}, {false, 2, 2, "camp", 1, 0, 0}};
    w.terrains = {{"plain", 1, {"camp"}}};
    WmfTable table;
    table.lookup_name = "plains";
    WmfEntry limited;
    limited.chance = 5;
    limited.counter = 2;
    limited.groups = "player";
    table.entries = {limited, limited};
    w.tables = {table};
    w.tiles = {wmf_tile(0, {"plain", "no_fill", "rare", "rare", "rare", "plains"})};
    wmSetFatalHook(ignore);
    std::string error;
    // wmConfigInit reads what wmf_write has just put into the working folder, so the return to
    // g_start comes last, once both have succeeded.
    if (!wmf_write(".", w, &error) || wmConfigInit() != 0) return false;
    return plat_chdir(g_start) == 0;
}

// Writes the world's saved block to a file and reads it back as bytes, so that two states can be
// compared whole. If the file cannot be opened the result is empty.
std::vector<uint8_t> save() {
    XFile* f = db_fopen("out.bin", "wb");
    if (f == nullptr) return {};
    wmWorldMapSave(f);
    db_fclose(f);
    std::vector<uint8_t> bytes;
    hostfile_read("out.bin", &bytes);
    return bytes;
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
    // set_up runs once and a block that is accepted changes the world for the inputs after it, so
    // the reference bytes are taken anew before each load.
    const std::vector<uint8_t> before = save();
    if (plat_test_write_file("in.bin", data, size) != 0) return 0;
    XFile* f = db_fopen("in.bin", "rb");
    if (f == nullptr) return 0;
    const int result = wmWorldMapLoad(f);
    db_fclose(f);
    // The second save runs when the load gave -1; an accepted block may change the world as it
    // likes.
    if (result == -1 && save() != before) __builtin_trap();
    return 0;
}
