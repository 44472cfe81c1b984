// Runs every critter's combat turn on a small world where the input sets the
// packet's words (option words outside their tables included, as a saved
// game can bring), the critters' stats, damage flags, teams and places, and
// the weapons, boxes of ammunition and drugs in their packs. Every turn must
// end, on the stepping test clock; nothing may be read outside a table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/anim.h"
#include "game/art.h"
#include "game/combat.h"
#include "game/combatai.h"
#include "game/config.h"
#include "game/game.h"
#include "game/gconfig.h"
#include "game/item.h"
#include "game/message.h"
#include "game/object.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/roll.h"
#include "game/scripts.h"
#include "game/stat.h"
#include "game/tile.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/input.h"
#include "tests/fuzz/fuzz_fight.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"
#include "tools/lib/aitxt.h"

namespace {

constexpr int kCritters = 3;
constexpr int32_t kPidFirstCritter = 0x01000001;
constexpr int32_t kPidGun = 0x00000010;
constexpr int32_t kPidBox = 0x00000011;
constexpr int32_t kPidClub = 0x00000012;
constexpr int32_t kPidStim = 40;
constexpr int kPacket = 1;
// Polls a turn may take before it counts as one that never ends.
constexpr int kPollsMax = 2000000;

std::string g_folder;
char g_start[kPlatMaxPath * 4];
Object* g_critters[kCritters] = {};
int g_polls = 0;

using Bytes = FuzzBytes;

void watchdog() {
    if (++g_polls > kPollsMax) __builtin_trap();
}

Proto item(int pid, int type) {
    Proto p = proto_fixture_record(pid, kWorldFidItem);
    p.item.type = type;
    return p;
}

bool set_up() {
    if (plat_getcwd(g_start, sizeof g_start) == nullptr) return false;
    g_folder = fuzz_enter_temporary_folder();
    if (!world_start()) return false;
    config_set_string(&game_config, "system", "language", "english");
    plat_mkdir("data");
    plat_mkdir("text");
    plat_mkdir("text/english");
    plat_mkdir("text/english/game");
    const char item_msg[] = "{500}{}{dark}\n";
    const char misc[] = "{5000}{}{takes}\n{5001}{}{is out of ammo}\n{5002}{}{reloads}\n";
    const char taunts[] = "{1}{}{Run}\n{2}{}{Come}\n";
    if (plat_test_write_file("text/english/game/item.msg", item_msg, sizeof item_msg - 1) != 0 ||
        plat_test_write_file("text/english/game/misc.msg", misc, sizeof misc - 1) != 0 ||
        plat_test_write_file("text/english/game/combatai.msg", taunts, sizeof taunts - 1) != 0) {
        return false;
    }
    AiTxtPacket packet;
    packet.name = "Fuzzed";
    packet.packet_num = kPacket;
    if (aitxt_write_file("data/ai.txt", {packet}) != 0 || combatai_init() != 0) return false;
    if (message_init(&misc_message_file) != 1 || message_load(&misc_message_file, "game\\misc.msg") != 1) return false;
    if (!fuzz_write_fight_art()) return false;
    for (int i = 0; i < kCritters; ++i) {
        Proto p = proto_fixture_record(kPidFirstCritter + i, kWorldFidCritter);
        stat_data_defaults(&p.critter.data);
        proto_fixture_add(p);
    }
    Proto gun = item(kPidGun, kItemWeapon);
    gun.item.data.weapon = {};
    gun.item.data.weapon.animation_code = 1;
    gun.item.data.weapon.ammo_type_pid = kPidBox;
    gun.item.data.weapon.perk = -1;
    gun.item.data.weapon.projectile_pid = -1;
    proto_fixture_add(gun);
    Proto club = gun;
    club.item.pid = kPidClub;
    proto_fixture_add(club);
    proto_fixture_add(item(kPidBox, kItemAmmo));
    Proto stim = item(kPidStim, kItemDrug);
    stim.item.data.drug = {};
    for (int32_t& s : stim.item.data.drug.stat) s = -1;
    proto_fixture_add(stim);
    if (item_init() != 0) return false;
    queue_init();
    if (anim_init() != 0) return false;
    for (int i = 0; i < kCritters; ++i) {
        if (obj_create(&g_critters[i], kWorldFidCritter, kPidFirstCritter + i) != 0) return false;
    }
    obj_dude->flags &= ~static_cast<uint32_t>(kObjectHidden);
    plat_test_set_clock(100000);
    plat_test_step_clock(1);
    input_add_background_process(anim_tick);
    input_add_background_process(watchdog);
    return plat_chdir(g_start) == 0;
}

void fill_packet(Bytes& in) {
    AiPacket& p = const_cast<AiPacket&>(*ai_packet_by_number(kPacket));
    p.max_dist = in.small(40) - 2;
    p.min_to_hit = in.small(120) - 10;
    p.min_hp = in.small(40) - 2;
    p.hurt_too_much = static_cast<uint32_t>(in.small(256));
    p.secondary_freq = in.small(6) - 2;
    p.called_freq = in.small(6) - 2;
    p.chance = in.small(120) - 10;
    p.run_start = in.small(4);
    p.run_end = in.small(4);
    p.move_start = in.small(4);
    p.move_end = in.small(4);
    p.area_attack_mode = in.option(5);
    p.run_away_mode = in.option(6);
    p.best_weapon = in.option(8);
    p.distance = in.option(5);
    p.attack_who = in.option(5);
    p.chem_use = in.option(6);
    for (int32_t& d : p.chem_primary_desire) d = in.small(3) == 0 ? kPidStim : in.word();
    p.disposition = in.option(5);
}

void fill_items(Bytes& in) {
    Proto* gun = nullptr;
    Proto* club = nullptr;
    Proto* box = nullptr;
    if (proto_ptr(kPidGun, &gun) != 0 || proto_ptr(kPidClub, &club) != 0 || proto_ptr(kPidBox, &box) != 0) return;
    for (Proto* w : {gun, club}) {
        w->item.action_flags = static_cast<uint32_t>(in.small(9) | in.small(9) << 4 | (in.small(4) == 0 ? 0x200 : 0));
        WeaponProtoData& d = w->item.data.weapon;
        d.min_damage = in.small(20) - 2;
        d.max_damage = in.small(40) - 2;
        d.damage_type = in.small(8) - 1;
        d.max_range_primary = in.small(30) - 2;
        d.max_range_secondary = in.small(30) - 2;
        d.ap_cost_primary = in.small(12) - 1;
        d.ap_cost_secondary = in.small(12) - 1;
        d.rounds = in.small(12) - 1;
        d.ammo_capacity = in.small(30) - 2;
        d.caliber = in.small(3);
        d.perk = in.small(4) == 0 ? in.small(80) : -1;
    }
    gun->item.data.weapon.animation_code = 1;
    club->item.data.weapon.animation_code = in.small(3);
    box->item.data.ammo.caliber = in.small(3);
    box->item.data.ammo.quantity = in.small(30) - 2;
    box->item.data.ammo.damage_multiplier = 1;
    box->item.data.ammo.damage_divisor = 1;
}

void give(Object* owner, int pid, int quantity) {
    Object* obj = nullptr;
    if (obj_create(&obj, kWorldFidItem, pid) != 0) return;
    obj_unlink_from_tile(obj, nullptr);
    if (item_add(owner, obj, quantity) != 0) obj_destroy(obj, nullptr);
}

void fill_critter(Bytes& in, Object* c) {
    Proto* proto = nullptr;
    if (proto_ptr(c->pid, &proto) != 0) return;
    CritterData& d = proto->critter.data;
    for (int s = 0; s < 7; ++s) d.base_stats[s] = in.small(12);
    d.bonus_stats[kStatMaxActionPoints] = in.small(12) - 2;
    d.body_type = in.small(4);
    d.kill_type = in.small(20);
    for (int s = 0; s < 18; ++s) d.skills[s] = in.small(4) == 0 ? in.word() : in.small(200);
    const int tile = kWorldCentre + in.small(24) - 12 + 200 * (in.small(9) - 4);
    obj_move_to_tile(c, tile, 0, nullptr);
    c->rotation = in.small(6);
    c->flags = (c->flags & ~static_cast<uint32_t>(kObjectMultiHex | kObjectRenderCyan)) |
               (in.small(5) == 0 ? static_cast<uint32_t>(kObjectMultiHex) : 0u);
    CritterObjectData& data = c->data.critter;
    data.hp = in.small(60) - 5;
    data.combat.damage_flags = static_cast<uint32_t>(in.small(4) == 0 ? in.word() : in.small(256) & ~0x80);
    data.combat.combat_flags = static_cast<uint32_t>(in.small(8));
    data.combat.team = in.small(3);
    data.combat.ai_packet = kPacket;
    data.combat.damage_last_turn = in.small(10);
    data.combat.who_hit_me_cid = -1;
    obj_free_inventory(&c->inventory);
    if (in.small(2) != 0) {
        give(c, in.small(2) == 0 ? kPidGun : kPidClub, 1);
        Object* held = c->inventory.count > 0 ? c->inventory.items[c->inventory.count - 1].item : nullptr;
        if (held != nullptr && in.small(3) != 0) {
            held->flags |= kObjectInRightHand;
            held->data.item.weapon.ammo_quantity = in.small(40) - 2;
            held->data.item.weapon.ammo_type_pid = kPidBox;
        }
    }
    if (in.small(2) != 0) give(c, kPidBox, 1 + in.small(3));
    if (in.small(2) != 0) give(c, kPidStim, 1 + in.small(3));
    if (in.small(2) != 0) give(c, kPidGun, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    if (!ready) __builtin_trap();
    if (size > 2048) return 0;
    if (plat_chdir(g_folder.c_str()) != 0) return 0;
    struct Back {
        ~Back() {
            anim_stop_all();
            combat_reset();
            combatai_combat_over();
            roll_force_clear();
            queue_reset();
            plat_chdir(g_start);
        }
    } back;
    Bytes in{data, size};
    fill_packet(in);
    fill_items(in);
    for (Object* c : g_critters) fill_critter(in, c);
    obj_move_to_tile(obj_dude, kWorldCentre, 0, nullptr);
    obj_dude->data.critter.combat.team = 0;
    game_clock_set_ticks(1 + static_cast<uint32_t>(in.small(100)));
    roll_seed(1 + in.small(100));
    if (!fuzz_load_fight()) return 0;
    for (Object* c : g_critters) {
        // Killed or destroyed by an earlier turn, it has no turn.
        if (obj_from_handle(obj_handle(c)) == nullptr) continue;
        c->data.critter.combat.action_points = stat_value(c, kStatMaxActionPoints);
        g_polls = 0;
        combatai_turn(c, in.small(3) == 0 ? obj_dude : nullptr);
        combat_wait_for_sequences();
    }
    return 0;
}
