// Computes one attack and applies it without animation on a small world,
// with the prototype words of the attacker, the defender, a bystander, the
// weapon and its ammunition, the places and the draws all taken from the
// input. Nothing may be read outside a table, whatever the words hold.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/combat.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/item.h"
#include "game/object.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/roll.h"
#include "game/scripts.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/tile.h"
#include "game/trait.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"

namespace {

constexpr int32_t kPidAttacker = 0x01000001;
constexpr int32_t kPidDefender = 0x01000002;
constexpr int32_t kPidBystander = 0x01000003;
constexpr int32_t kPidWeapon = 0x00000010;
constexpr int32_t kPidAmmo = 0x00000011;

std::string g_folder;
char g_start[kPlatMaxPath * 4];
Object* g_attacker = nullptr;
Object* g_defender = nullptr;
Object* g_bystander = nullptr;
Proto g_protos[5];

// Reads the input word by word; past the end everything is 0.
struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    int32_t word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++) v = v << 8 | (at < size ? data[at++] : 0u);
        return static_cast<int32_t>(v);
    }
    int small(int n) { return at < size ? data[at++] % n : 0; }
};

bool set_up() {
    if (plat_getcwd(g_start, sizeof g_start) == nullptr) return false;
    g_folder = fuzz_enter_temporary_folder();
    if (!world_start()) return false;
    config_set_string(&game_config, "system", "language", "english");
    plat_mkdir("text");
    plat_mkdir("text/english");
    plat_mkdir("text/english/game");
    const char msg[] = "{500}{}{dark}\n";
    if (plat_test_write_file("text/english/game/item.msg", msg, sizeof msg - 1) != 0) return false;
    const int32_t critters[3] = {kPidAttacker, kPidDefender, kPidBystander};
    for (int i = 0; i < 3; i++) {
        g_protos[i] = proto_fixture_record(critters[i], kWorldFidCritter);
        stat_data_defaults(&g_protos[i].critter.data);
        proto_fixture_add(g_protos[i]);
    }
    g_protos[3] = proto_fixture_record(kPidWeapon, kWorldFidItem);
    g_protos[3].item.type = kItemWeapon;
    proto_fixture_add(g_protos[3]);
    g_protos[4] = proto_fixture_record(kPidAmmo, kWorldFidItem);
    g_protos[4].item.type = kItemAmmo;
    proto_fixture_add(g_protos[4]);
    if (item_init() != 0) return false;
    queue_init();
    if (obj_create(&g_attacker, kWorldFidCritter, kPidAttacker) != 0 ||
        obj_create(&g_defender, kWorldFidCritter, kPidDefender) != 0 ||
        obj_create(&g_bystander, kWorldFidCritter, kPidBystander) != 0) {
        return false;
    }
    return plat_chdir(g_start) == 0;
}

// The attacker's weapon; a death destroys hidden items, so a new one is
// made when the last is gone.
Object* weapon_in_hand() {
    static ObjectHandle handle = kObjectHandleNone;
    Object* weapon = obj_from_handle(handle);
    if (weapon != nullptr) return weapon;
    if (obj_create(&weapon, kWorldFidItem, kPidWeapon) != 0) return nullptr;
    obj_unlink_from_tile(weapon, nullptr);
    if (item_add(g_attacker, weapon, 1) != 0) return nullptr;
    weapon->flags |= kObjectInRightHand;
    handle = obj_handle(weapon);
    return weapon;
}

void fill_critter(Bytes& in, int index) {
    Proto* proto = nullptr;
    if (proto_ptr(g_protos[index].critter.pid, &proto) != 0) return;
    CritterData& d = proto->critter.data;
    d.flags = static_cast<uint32_t>(in.word());
    d.kill_type = in.word();
    d.damage_type = in.word();
    d.experience = in.word();
    for (int t = 0; t < 7; t++) {
        d.base_stats[kStatDamageThreshold + t] = in.word();
        d.base_stats[kStatDamageResistance + t] = in.word();
    }
    d.base_stats[kStatLuck] = in.word();
    d.base_stats[kStatStrength] = in.word();
}

void place(Object* obj, Bytes& in) {
    const int tile = kWorldCentre + in.small(24) - 12 + 200 * (in.small(9) - 4);
    obj_move_to_tile(obj, tile, 0, nullptr);
    obj->rotation = in.small(6);
    obj->flags = (obj->flags & ~static_cast<uint32_t>(kObjectMultiHex | kObjectShotPasses)) |
                 (in.small(4) == 0 ? static_cast<uint32_t>(kObjectMultiHex) : 0u);
    CritterObjectData& c = obj->data.critter;
    c.hp = in.word();
    c.combat.damage_flags = static_cast<uint32_t>(in.word());
    c.combat.team = in.small(3);
    c.combat.who_hit_me = kObjectHandleNone;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    if (!ready) __builtin_trap();
    if (size > 4096) return 0;
    if (plat_chdir(g_folder.c_str()) != 0) return 0;
    struct Back {
        ~Back() {
            roll_force_clear();
            queue_reset();
            plat_chdir(g_start);
        }
    } back;
    Bytes in{data, size};
    fill_critter(in, 0);
    fill_critter(in, 1);
    fill_critter(in, 2);
    Proto* weapon = nullptr;
    Proto* ammo = nullptr;
    if (proto_ptr(kPidWeapon, &weapon) != 0 || proto_ptr(kPidAmmo, &ammo) != 0) return 0;
    weapon->item.action_flags = static_cast<uint32_t>(in.word());
    WeaponProtoData& w = weapon->item.data.weapon;
    w.damage_type = in.word();
    w.min_damage = in.word();
    w.max_damage = in.word();
    w.max_range_primary = in.word();
    w.max_range_secondary = in.word();
    w.critical_failure_type = in.word();
    w.perk = in.word();
    w.rounds = in.word();
    w.min_strength = in.word();
    w.projectile_pid = -1;
    w.ammo_type_pid = kPidAmmo;
    w.ammo_capacity = in.word();
    w.caliber = 0;
    AmmoProtoData& a = ammo->item.data.ammo;
    a.armor_class_modifier = in.word();
    a.damage_resistance_modifier = in.word();
    a.damage_multiplier = in.word();
    a.damage_divisor = in.word();
    Object* held = weapon_in_hand();
    if (held == nullptr) return 0;
    held->data.item.weapon.ammo_quantity = in.word();
    held->data.item.weapon.ammo_type_pid = kPidAmmo;
    place(g_attacker, in);
    place(g_defender, in);
    place(g_bystander, in);
    const int hit_mode = in.small(24) - 2;
    const int location = in.word();
    game_clock_set_ticks(static_cast<uint32_t>(in.word()));
    std::vector<int> draws;
    while (in.at < in.size && draws.size() < 64) draws.push_back(in.word());
    roll_seed(1);
    roll_force_draws(draws.data(), static_cast<int>(draws.size()));

    Attack attack;
    combat_attack_init(&attack, g_attacker, g_defender, hit_mode, location);
    if (combat_compute_attack(&attack) == 0) {
        if (attack.extras_count < 0 || attack.extras_count > kAttackExtrasMax) __builtin_trap();
        if (attack.defender_damage < 0 || attack.attacker_damage < 0) __builtin_trap();
        combat_apply_attack(&attack, 0);
    }
    return 0;
}
