// Feeds arbitrary bytes to the character rules' save blocks, the same bytes
// to each in turn: the tagged skills (block 8), the perk ranks of a party of
// two (10), the player's level and experience (13), the traits (15) and the
// skills' use times (22). A block that loads must save as the bytes it read;
// a refused one must leave its module saving what it saved before.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/object_types.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/trait.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "tests/fuzz/fuzz_files.h"
#include "tools/lib/partytxt.h"

namespace {

struct Block {
    int (*save)(XFile*);
    int (*load)(XFile*);
};

const Block kBlocks[] = {
    {skill_save, skill_load}, {perk_save, perk_load},   {stat_save, stat_load},
    {trait_save, trait_load}, {skill_use_times_save, skill_use_times_load},
};

std::string g_input;
std::string g_output;

std::vector<uint8_t> saved(const Block& block) {
    XFile* out = db_fopen(g_output.c_str(), "wb");
    if (out == nullptr) __builtin_trap();
    if (block.save(out) != 0) __builtin_trap();
    db_fclose(out);
    std::vector<uint8_t> bytes;
    XFile* in = db_fopen(g_output.c_str(), "rb");
    for (int c; in != nullptr && (c = db_fgetc(in)) != -1;) bytes.push_back(static_cast<uint8_t>(c));
    if (in != nullptr) db_fclose(in);
    return bytes;
}

int loaded(const Block& block) {
    XFile* in = db_fopen(g_input.c_str(), "rb");
    if (in == nullptr) return -1;
    const int result = block.load(in);
    db_fclose(in);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    if (g_input.empty()) {
        g_input = fuzz_temporary_path("rules_blocks_fuzz_input.bin");
        g_output = fuzz_temporary_path("rules_blocks_fuzz_output.bin");
        // The player and one member: two arrays of ranks. Without the message
        // file the module still keeps its arrays.
        char start[kPlatMaxPath * 4];
        if (plat_getcwd(start, sizeof start) == nullptr) __builtin_trap();
        fuzz_enter_temporary_folder();
        plat_mkdir("data");
        const std::string party = partytxt_text({partytxt_all_allowed(kPidPlayer), partytxt_all_allowed(kPidPlayer + 5)});
        if (plat_test_write_file("data/party.txt", party.data(), party.size()) != 0) __builtin_trap();
        if (partyMember_init() != 0) __builtin_trap();
        perk_init();
        if (plat_chdir(start) != 0) __builtin_trap();
    }
    if (plat_test_write_file(g_input.c_str(), data, size) != 0) return 0;
    for (const Block& block : kBlocks) {
        const std::vector<uint8_t> before = saved(block);
        if (loaded(block) == 0) {
            const std::vector<uint8_t> after = saved(block);
            if (after.size() > size || !std::equal(after.begin(), after.end(), data)) __builtin_trap();
        } else if (saved(block) != before) {
            __builtin_trap();
        }
    }
    return 0;
}
