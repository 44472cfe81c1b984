// Feeds arbitrary bytes to the AI packet reader as data\ai.txt: every
// getter and setter then runs on a critter of each packet read, and the
// packets are freed again. The world gives the critters their prototypes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/combatai.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/object.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"

namespace {

constexpr int32_t kPid = 0x01000001;
std::string g_folder;
char g_start[kPlatMaxPath * 4];
Object* g_critter = nullptr;

// The folders and files are made by relative paths, so this works inside the temporary folder and
// returns to the starting one as its last step.
bool set_up() {
    if (plat_getcwd(g_start, sizeof g_start) == nullptr) return false;
    g_folder = fuzz_enter_temporary_folder();
    if (!world_start()) return false;
    Proto p = proto_fixture_record(kPid, kWorldFidCritter);
    p.critter.data.base_stats[7] = 30;
    proto_fixture_add(p);
    if (obj_create(&g_critter, kWorldFidCritter, kPid) != 0) return false;
    config_set_string(&game_config, "system", "language", "english");
    plat_mkdir("text");
    plat_mkdir("text/english");
    plat_mkdir("text/english/game");
    plat_mkdir("data");
    const char msg[] = "{1}{}{Run!}\n";
    // The size leaves out the string's terminating zero, which is no part of the message file.
    if (plat_test_write_file("text/english/game/combatai.msg", msg, sizeof msg - 1) != 0) return false;
    return plat_chdir(g_start) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static runs the set-up on the first input only; later inputs share the same world and
    // critter. A failed set-up traps, so a run cannot go on without testing anything.
    static const bool ready = set_up();
    if (!ready) __builtin_trap();
    if (size > 8192) return 0;
    if (plat_chdir(g_folder.c_str()) != 0) return 0;
    // Declared only after the folder has been changed, so its destructor restores the starting
    // folder on every return below.
    struct Back {
        ~Back() { plat_chdir(g_start); }
    } back;
    if (plat_test_write_file("data/ai.txt", data, size) != 0) return 0;
    combatai_init();
    const int count = ai_packet_count();
    // Starting at -1 runs the body even when the file yields no packet. Where ai_packet_at answers
    // NULL, the critter is given the number 12345 instead.
    for (int i = -1; i < count; ++i) {
        const AiPacket* p = ai_packet_at(i);
        g_critter->data.critter.combat.ai_packet = p != nullptr ? p->packet_num : 12345;
        ai_get_area_attack_mode(g_critter);
        ai_get_run_away_mode(g_critter);
        ai_get_best_weapon(g_critter);
        ai_get_distance(g_critter);
        ai_get_attack_who(g_critter);
        ai_get_chem_use(g_critter);
        ai_get_disposition(g_critter);
        for (int v : {-2, 0, 3, 9}) {
            ai_set_area_attack_mode(g_critter, v);
            ai_set_run_away_mode(g_critter, v);
            ai_set_best_weapon(g_critter, v);
            ai_set_distance(g_critter, v);
            ai_set_attack_who(g_critter, v);
            ai_set_chem_use(g_critter, v);
            ai_get_run_away_mode(g_critter);
        }
        ai_set_disposition(g_critter, 2);
        // The number is read after ai_set_disposition, so the critter is set to whatever packet
        // that call left it with.
        combatai_set_ai_packet(g_critter, g_critter->data.critter.combat.ai_packet);
    }
    // Each input that reached combatai_init must pass here, because the next one initialises the
    // packets again.
    combatai_exit();
    return 0;
}
