// Feeds arbitrary bytes to the art manager's start-up as its critter and head
// lists: two big-endian 16-bit lengths, the critter list, the head list, then
// art ids of 4 bytes each. A start that works is asked for names, aliases,
// run flags and fidgets of those ids and of ids near them; every answer must
// stay inside the lists.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "plib/memory.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_memory.h"

namespace {

const size_t kMaxIds = 64;
const char* const kFolders[] = {"items",    "critters", "scenery", "walls",    "tiles",   "misc",
                                "intrface", "inven",    "heads",   "backgrnd", "skilldex"};

std::string g_dir;

std::string list_path(int type) {
    return g_dir + "/art/" + kFolders[type] + "/" + kFolders[type] + ".lst";
}

// An art tree of empty lists in a folder of its own, found through the file
// layer's search path (the working folder stays where the fuzzer keeps its
// corpus), and the game's settings with a small cache.
bool set_up() {
    if (!g_dir.empty()) return true;
    fuzz_keep_large_blocks();
    g_dir = fuzz_temporary_folder();
    if (g_dir.empty()) return false;
    std::string art = g_dir + "/art";
    plat_mkdir(art.c_str());
    for (int type = 0; type < kArtTypeCount; ++type) {
        plat_mkdir((art + "/" + kFolders[type]).c_str());
        if (plat_test_write_file(list_path(type).c_str(), "", 0) != 0) return false;
    }
    char name[] = "dunmarl2";
    char* argv[] = {name};
    return db_init(g_dir.c_str(), nullptr, nullptr, 0) == 0 && gameconfig_init(0, 1, argv) == 1 &&
           config_set_int(&game_config, "system", "art_cache_size", 1) == 1;
}

void check(int id) {
    int critters = art_type_count(kArtTypeCritters);
    const char* name = art_get_name(id);
    if (name != nullptr && std::strlen(name) >= kArtPathSize) __builtin_trap();
    int alias = art_alias_fid(id);
    if (alias != -1) {
        if (((alias >> 24) & 0xF) != kArtTypeCritters || (alias & 0xFFF) >= critters)
            __builtin_trap();
        if ((alias & 0x70FFF000) != (id & 0x70FFF000)) __builtin_trap();
    }
    int index = id & 0xFFF;
    int shared = art_alias_num(index);
    if (shared != -1 && (shared < 0 || shared >= critters)) __builtin_trap();
    art_alias_num(id);
    art_critter_fid_should_run(id);
    art_head_fidget_count(id);
    char base[kArtNameSize + 1];
    base[kArtNameSize] = 'x';
    if (art_get_base_name((id >> 24) & 0xF, index, base) == 0 &&
        (base[kArtNameSize] != 'x' || std::strlen(base) >= kArtNameSize)) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!set_up() || size < 4) return 0;
    size_t critters = size_t(data[0] << 8 | data[1]);
    size_t heads = size_t(data[2] << 8 | data[3]);
    size_t at = 4;
    if (critters > size - at) critters = size - at;
    if (plat_test_write_file(list_path(kArtTypeCritters).c_str(), data + at, critters) != 0)
        return 0;
    at += critters;
    if (heads > size - at) heads = size - at;
    if (plat_test_write_file(list_path(kArtTypeHeads).c_str(), data + at, heads) != 0) return 0;
    at += heads;

    if (art_init() != 0) return 0;
    for (size_t n = 0; n < kMaxIds && at + 4 <= size; ++n, at += 4) {
        int id = int(uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 |
                     uint32_t(data[at + 2]) << 8 | data[at + 3]);
        check(id);
        check(int(uint32_t(id) & 0x70FFFFFF) | (kArtTypeCritters << 24));
        check(int(uint32_t(id) & 0x00FFFFFF) | (kArtTypeHeads << 24));
        art_id((id >> 24) & 0xF, id & 0xFFF, (id >> 16) & 0xFF, (id >> 12) & 0xF, (id >> 28) & 7);
    }
    for (int index = 0; index < 8; ++index) {
        for (int animation : {0, 1, 4, 7, 12, 21, 27, 64, 255}) {
            check((kArtTypeCritters << 24) | (animation << 16) | index);
            check((kArtTypeHeads << 24) | (animation << 16) | index);
        }
    }
    art_exit();
    return 0;
}
