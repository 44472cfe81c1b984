// Feeds arbitrary bytes to the party module: the text before the first zero
// byte as data\party.txt (through partyMember_init and perk_init), the rest
// as block 23 of a saved game on a small map with two critters of listed
// pids. Nothing may leak (the fuzzer's leak check), and a block that loads
// must save to the same bytes unless it dropped an id not on the map.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/gconfig.h"
#include "game/object.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/scripts.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"

namespace {

constexpr int32_t kPidA = 0x01000002;
constexpr int32_t kPidB = 0x01000003;
std::string g_folder;
char g_start[kPlatMaxPath * 4];
Object* g_critters[2] = {};

bool set_up() {
    if (plat_getcwd(g_start, sizeof g_start) == nullptr) return false;
    g_folder = fuzz_enter_temporary_folder();
    if (!world_start()) return false;
    config_set_string(&game_config, "system", "language", "english");
    plat_mkdir("text");
    plat_mkdir("text/english");
    plat_mkdir("text/english/game");
    plat_mkdir("data");
    const char perks[] = "{101}{}{A}\n";
    if (plat_test_write_file("text/english/game/perk.msg", perks, sizeof perks - 1) != 0) return false;
    const int32_t pids[2] = {kPidA, kPidB};
    for (int i = 0; i < 2; ++i) {
        proto_fixture_add(proto_fixture_record(pids[i], kWorldFidCritter));
        if (obj_create(&g_critters[i], kWorldFidCritter, pids[i]) != 0) return false;
        if (obj_move_to_tile(g_critters[i], kWorldCentre + 2 * (i + 1), 0, nullptr) != 0) return false;
        g_critters[i]->data.critter.hp = 10;
        // With a script of its own a critter of a listed pid is no stray copy.
        if (scr_create(&g_critters[i]->script_id, 4) != 0) return false;
    }
    return plat_chdir(g_start) == 0;
}

int load(const char* path) {
    XFile* in = db_fopen(path, "rb");
    if (in == nullptr) return -2;
    const int result = partyMemberLoad(in);
    db_fclose(in);
    return result;
}

std::vector<uint8_t> saved() {
    std::vector<uint8_t> bytes;
    XFile* out = db_fopen("saved23.bin", "wb");
    if (out == nullptr) return bytes;
    if (partyMemberSave(out) != 0) __builtin_trap();
    db_fclose(out);
    XFile* in = db_fopen("saved23.bin", "rb");
    for (int c; in != nullptr && (c = db_fgetc(in)) != -1;) bytes.push_back(static_cast<uint8_t>(c));
    if (in != nullptr) db_fclose(in);
    return bytes;
}

uint32_t be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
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
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t text = zero != nullptr ? static_cast<size_t>(zero - data) : size;
    const size_t rest = zero != nullptr ? size - text - 1 : 0;
    if (plat_test_write_file("data/party.txt", data, text) != 0) return 0;
    if (plat_test_write_file("block23.bin", data + text + (zero != nullptr ? 1 : 0), rest) != 0) return 0;

    if (partyMember_init() != 0) __builtin_trap();
    if (partyMemberAdd(obj_dude) != 0) __builtin_trap();
    if (perk_init() != 0) __builtin_trap();
    for (Object* critter : g_critters) critter->id = kPartyMemberIdBase + (critter->pid & 0xFFFFFF);
    if (load("block23.bin") == 0) {
        // Ids that stood for nobody on the map are dropped; otherwise the
        // block comes back whole.
        const uint8_t* block = data + text + 1;
        const std::vector<uint8_t> once = saved();
        if (once.size() < 8) __builtin_trap();
        const bool all_found = be32(once.data()) == be32(block);
        if (all_found && (rest < once.size() || std::memcmp(once.data(), block, once.size()) != 0)) {
            __builtin_trap();
        }
    }
    perk_exit();
    partyMember_exit();
    return 0;
}
