// Feeds arbitrary bytes to the combat blocks of a saved game on a small map
// of four critters (the player one of them): the first byte says how many of the rest are block 11
// (the combat state), what follows is block 12 (the party's custom AI
// packets). A block that loads is saved and loaded again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/combat.h"
#include "game/combatai.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/object.h"
#include "game/party.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"
#include "tools/lib/aitxt.h"
#include "tools/lib/partytxt.h"

namespace {

constexpr int32_t kPid = 0x01000001;
std::string g_folder;
char g_start[kPlatMaxPath * 4];
Object* g_critters[4] = {};

bool set_up() {
    if (plat_getcwd(g_start, sizeof g_start) == nullptr) return false;
    g_folder = fuzz_enter_temporary_folder();
    if (!world_start()) return false;
    Proto p = proto_fixture_record(kPid, kWorldFidCritter);
    p.critter.ai_packet = 4;
    proto_fixture_add(p);
    // The player is one of the four, as in every fight.
    obj_dude->flags &= ~static_cast<uint32_t>(kObjectHidden);
    if (obj_move_to_tile(obj_dude, kWorldCentre + 8, 0, nullptr) != 0) return false;
    g_critters[0] = obj_dude;
    for (int i = 1; i < 4; ++i) {
        if (obj_create(&g_critters[i], kWorldFidCritter, kPid) != 0) return false;
        if (obj_move_to_tile(g_critters[i], kWorldCentre + 2 * i, 0, nullptr) != 0) return false;
        g_critters[i]->id = 200 + i;
    }
    config_set_string(&game_config, "system", "language", "english");
    plat_mkdir("text");
    plat_mkdir("text/english");
    plat_mkdir("text/english/game");
    plat_mkdir("data");
    const char msg[] = "{1}{}{Run!}\n";
    if (plat_test_write_file("text/english/game/combatai.msg", msg, sizeof msg - 1) != 0) return false;
    AiTxtPacket custom;
    custom.name = "Custom";
    custom.packet_num = 4;
    custom.disposition = "custom";
    if (aitxt_write_file("data/ai.txt", {custom}) != 0 || combatai_init() != 0) return false;
    const std::string party = partytxt_text({partytxt_all_allowed(kPidPlayer), partytxt_all_allowed(kPid)});
    if (plat_test_write_file("data/party.txt", party.data(), party.size()) != 0 || partyMember_init() != 0 ||
        partyMemberAdd(obj_dude) != 0) {
        return false;
    }
    combat_reset();
    return plat_chdir(g_start) == 0;
}

int load(const char* path, int (*reader)(XFile*)) {
    XFile* in = db_fopen(path, "rb");
    if (in == nullptr) return -1;
    const int result = reader(in);
    db_fclose(in);
    return result;
}

void round_trip(int (*writer)(XFile*), int (*reader)(XFile*)) {
    XFile* out = db_fopen("saved.bin", "wb");
    if (out == nullptr) return;
    const int written = writer(out);
    db_fclose(out);
    if (written == 0 && load("saved.bin", reader) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    if (!ready) __builtin_trap();
    if (size < 1 || size > 4096) return 0;
    if (plat_chdir(g_folder.c_str()) != 0) return 0;
    struct Back {
        ~Back() { plat_chdir(g_start); }
    } back;
    for (int i = 0; i < 4; ++i) {
        g_critters[i]->cid = i;
        g_critters[i]->data.critter.combat.who_hit_me = kObjectHandleNone;
        g_critters[i]->data.critter.combat.who_hit_me_cid = (i + 1) % 4;
    }
    const size_t first = std::min<size_t>(data[0] * 4u, size - 1);
    if (plat_test_write_file("block11.bin", data + 1, first) != 0) return 0;
    if (plat_test_write_file("block12.bin", data + 1 + first, size - 1 - first) != 0) return 0;
    if (load("block11.bin", combat_load) == 0) round_trip(combat_save, combat_load);
    if (load("block12.bin", combatai_load) == 0) round_trip(combatai_save, combatai_load);
    combat_reset();
    return 0;
}
