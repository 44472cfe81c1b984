// Feeds arbitrary bytes to the automap as its database MAPS\AUTOMAP.DB: the
// header is read, every entry it keeps is read and drawn, and a small
// elevation is saved over it. Afterwards the database must be the input
// unchanged, or saved: sound when it was sound, with a readable header when
// it was not; nothing else may appear in its folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/automap.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/map.h"
#include "game/object.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/xfile.h"
#include "tests/support/world_fixture.h"
#include "tools/lib/hostfile.h"

namespace {

std::string g_folder;
char g_start[kPlatMaxPath * 4];

void remove_folder() { plat_test_remove_tree(g_folder.c_str()); }

int32_t be32(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<int32_t>(uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                                uint32_t(bytes[at + 2]) << 8 | uint32_t(bytes[at + 3]));
}

// Every entry a sound header names lies whole inside the file.
bool sound(const std::vector<uint8_t>& db) {
    if (db.size() < 1925 || db[0] != 1 || be32(db, 1) != int32_t(db.size())) return false;
    for (size_t slot = 5; slot < 1925; slot += 4) {
        const int32_t offset = be32(db, slot);
        if (offset == -1 || offset == 0) continue;
        if (offset < 1925 || size_t(offset) + 5 > db.size()) return false;
        if (size_t(offset) + 5 + size_t(be32(db, size_t(offset))) > db.size()) return false;
    }
    return true;
}

bool set_up() {
    if (plat_getcwd(g_start, sizeof g_start) == nullptr) return false;
    g_folder = plat_test_enter_fresh_dir();
    std::atexit(remove_folder);
    if (!world_start()) return false;
    config_set_string(&game_config, "system", "master_patches", "data");
    hostfile_make_dirs("data/MAPS");
    xfile_add_path("data");
    for (int tile = 100; tile < 40000; tile += 997) {
        Object* wall = nullptr;
        if (obj_create(&wall, kWorldFidWall, -1) != 0) return false;
        wall->pid = 0x03000001;
        obj_move_to_tile(wall, tile, 0, nullptr);
        wall->flags |= kObjectSeen;
    }
    map_header.index = 3;
    map_elevation = 0;
    return plat_chdir(g_start) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    if (!ready) __builtin_trap();
    if (size > 40000) return 0;
    if (plat_chdir(g_folder.c_str()) != 0) return 0;
    struct Back {
        ~Back() { plat_chdir(g_start); }
    } back;
    if (plat_test_write_file("data/MAPS/AUTOMAP.DB", data, size) != 0) return 0;
    AutomapDbHeader header;
    if (automap_read_header(&header) == 0) {
        for (int map = 0; map < kAutomapMapCount; ++map) {
            for (int elevation = 0; elevation < kAutomapElevationCount; ++elevation) {
                if (header.offsets[map][elevation] > 0) automap_draw_saved(-1, elevation, map);
            }
        }
    }
    map_header.index = 3 + int(size % 3);
    const int saved = automap_kor_save();
    std::vector<uint8_t> after;
    if (!hostfile_read("data/MAPS/AUTOMAP.DB", &after)) __builtin_trap();
    const std::vector<uint8_t> before(data, data + size);
    // A save keeps a whole database whole; it does not mend an entry that was
    // damaged before (the readers refuse that one), so a damaged database
    // only has to keep a readable header.
    AutomapDbHeader kept;
    if (saved == 1 ? (sound(before) ? !sound(after) : automap_read_header(&kept) != 0) : after != before) {
        __builtin_trap();
    }
    std::vector<uint8_t> tmp;
    if (hostfile_read("data/MAPS/AUTOMAP.TMP", &tmp)) __builtin_trap();
    return 0;
}
