// The rules queries of weapons, ammunition and armour (declared in item.h).
#include <algorithm>
#include <climits>
#include <cstdint>

#include "game/critter.h"
#include "game/interact.h"
#include "game/inven.h"
#include "game/item.h"
#include "game/item_internal.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/roll.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/trait.h"

namespace {

// Plain integer forms of the numbers passed to the stat, skill, trait and perk calls below. The
// animation values have to agree with the last column of kAttackModes, because
// item_hit_mode_can_aim and item_weapon_explosive_kind compare what the table yields with them.
enum {
    kStrengthStat = 0,
    kMeleeDamageStat = 11,
    kUnarmedSkill = 3,
    kFastShotTrait = 7,
    kBonusHthAttacksPerk = 1,
    kBonusRateOfFirePerk = 5,
    kHeaveHoPerk = 35,
    kFastReloadPerkCode = 65,
    kAnimPunch = 16,
    kAnimKick = 17,
    kAnimThrow = 18,
    kAnimFireSingle = 45,
    kAnimFireBurst = 46,
    kAnimFlame = 47,
    kItemMsgNoLight = 500,
};

// 0.95 of full light.
constexpr int kSolarLightNeeded = 62259;
// Both arm bits together: a masked value equal to this means two crippled arms, while one that is
// merely non-zero means a single arm.
constexpr uint32_t kArmsCrippled = kDamageCrippledLeftArm | kDamageCrippledRightArm;

// What one attack mode means to the rules. A skill of -2 leaves the choice to item_weapon_skill,
// which looks at the damage type and the big-weapon flag.
struct AttackModeRow {
    int attack_type;
    int skill;  // -2: by the damage type
    int animation;
};
// Indexed by the result of attack_mode, so the rows must stay in the order of the nibble values 0
// to 8. Nibble 5, for example, gives a thrown attack with skill 5 and animation 18.
constexpr AttackModeRow kAttackModes[9] = {
    {kAttackTypeNone, -1, 0},       {kAttackTypeUnarmed, 3, 16},  {kAttackTypeUnarmed, 3, 17},
    {kAttackTypeMelee, 4, 42},      {kAttackTypeMelee, 4, 41},    {kAttackTypeThrown, 5, 18},
    {kAttackTypeRanged, -2, 45},    {kAttackTypeRanged, -2, 46},  {kAttackTypeRanged, -2, 47},
};

// The damage bonus of each unarmed hit mode 8..19.
constexpr int kUnarmedBonus[12] = {3, 5, 7, 3, 7, 10, 5, 7, 9, 7, 9, 12};
// The action points of unarmed hit modes 11..19.
constexpr int kUnarmedSpecialCost[9] = {3, 6, 8, 4, 4, 4, 7, 7, 9};

// A hit mode outside this range makes hand_weapon answer with no item and attack_mode with no
// mode, instead of being passed on.
bool hit_mode_ok(int hit_mode) { return hit_mode >= 0 && hit_mode <= kHitModeLast; }

ItemProto* item_proto(const Object* item) { return item_proto_of(item); }

// NULL covers both a missing item and one that is no weapon, so the queries below need a single
// test. The type is checked because data.weapon has a meaning for weapons alone.
const WeaponProtoData* weapon_data(const Object* weapon) {
    const ItemProto* proto = item_proto(weapon);
    return proto != nullptr && proto->type == kItemWeapon ? &proto->data.weapon : nullptr;
}

// A pid of -1 stands for no ammunition. The pid's type is tested before the lookup, since the item
// part of a prototype is meaningful for item pids alone; an item that is not ammunition gives NULL
// as well.
const ItemProto* ammo_proto_of_pid(int pid) {
    Proto* proto;
    if (pid == -1 || pid_type(pid) != kPidTypeItem || proto_ptr(pid, &proto) != 0) return nullptr;
    return proto->item.type == kItemAmmo ? &proto->item : nullptr;
}

// The ammunition prototype whose values an item gives: its own for a box,
// the loaded one for a weapon.
const AmmoProtoData* ammo_values(Object* item) {
    const ItemProto* proto = item_proto(item);
    if (proto == nullptr) return nullptr;
    if (proto->type == kItemAmmo) return &proto->data.ammo;
    if (proto->type != kItemWeapon) return nullptr;
    const ItemProto* ammo = ammo_proto_of_pid(item->data.item.weapon.ammo_type_pid);
    return ammo != nullptr ? &ammo->data.ammo : nullptr;
}

// The attack-mode nibble the hit mode reads; nibbles above 8 name no mode.
int attack_mode(Object* weapon, int hit_mode) {
    const ItemProto* proto = item_proto(weapon);
    if (proto == nullptr || !hit_mode_ok(hit_mode)) return kAttackModeNone;
    // Hit modes other than the two primary ones read the secondary nibble, the punch, kick and
    // reload modes included. The secondary nibble is shifted down so that both give a value that
    // can index kAttackModes.
    const bool first = hit_mode == kHitModeLeftPrimary || hit_mode == kHitModeRightPrimary;
    const int mode = static_cast<int>(first ? proto->action_flags & kProtoAttackPrimaryMask
                                            : (proto->action_flags & kProtoAttackSecondaryMask) >>
                                                  kProtoAttackSecondaryShift);
    return mode <= kAttackModeFlame ? mode : kAttackModeNone;
}

bool is_primary(int hit_mode) { return hit_mode == kHitModeLeftPrimary || hit_mode == kHitModeRightPrimary; }

bool is_unarmed_mode(int hit_mode) {
    return hit_mode == kHitModePunch || hit_mode == kHitModeKick ||
           (hit_mode >= kHitModeUnarmedFirst && hit_mode <= kHitModeLast);
}

// The result can be an item that is no weapon, so callers still have to go through weapon_data or
// the attack mode before they use weapon values.
Object* hand_weapon(Object* critter, int hit_mode) {
    if (!hit_mode_ok(hit_mode)) return nullptr;
    return item_hit_mode_item(critter, hit_mode);
}

}  // namespace

// No weapon means bare hands and so an unarmed attack, whereas an item without a usable mode gives
// kAttackTypeNone.
int item_weapon_attack_type(Object* weapon, int hit_mode) {
    if (weapon == nullptr) return kAttackTypeUnarmed;
    return kAttackModes[attack_mode(weapon, hit_mode)].attack_type;
}

int item_weapon_skill(Object* weapon, int hit_mode) {
    if (weapon == nullptr) return kUnarmedSkill;
    const AttackModeRow& row = kAttackModes[attack_mode(weapon, hit_mode)];
    if (row.skill != -2) return row.skill;
    // Needs no NULL test: a skill of -2 comes from modes 6 to 8, and attack_mode gives none of
    // these without a prototype.
    const ItemProto* proto = item_proto(weapon);
    const int damage_type = proto->type == kItemWeapon ? proto->data.weapon.damage_type : 0;
    // The damage type outranks the big-weapon flag: a big weapon with damage type 4 uses skill 2,
    // and with damage type 0 it uses skill 1.
    if (damage_type == 1 || damage_type == 3 || damage_type == 4) return 2;
    return (proto->action_flags & kItemBigWeapon) != 0 ? 1 : 0;
}

int item_weapon_skill_value(Object* critter, int hit_mode) {
    Object* weapon = hand_weapon(critter, hit_mode);
    return skill_value(critter, weapon != nullptr ? item_weapon_skill(weapon, hit_mode) : kUnarmedSkill);
}

int item_weapon_animation(Object* weapon, int hit_mode) {
    // Tested before the weapon, so that a kick keeps its own animation whatever item is passed.
    // The remaining modes give the punch when there is no weapon.
    if (hit_mode == kHitModeKick || (hit_mode >= kHitModeKickSpecialFirst && hit_mode <= kHitModeLast)) {
        return kAnimKick;
    }
    if (weapon == nullptr) return kAnimPunch;
    return kAttackModes[attack_mode(weapon, hit_mode)].animation;
}

int item_hit_mode_animation(Object* critter, int hit_mode) {
    return item_weapon_animation(hand_weapon(critter, hit_mode), hit_mode);
}

// Bare hands give -1 and an item that is no weapon gives 0, which keeps the two cases apart for
// the caller.
int item_weapon_animation_code(Object* weapon) {
    if (weapon == nullptr) return -1;
    const WeaponProtoData* data = weapon_data(weapon);
    return data != nullptr ? data->animation_code : 0;
}

// Either output may be NULL when the caller wants just one bound. For anything but a weapon the
// result is -1 and the outputs stay as they were.
int item_weapon_damage_range(Object* weapon, int* min, int* max) {
    const WeaponProtoData* data = weapon_data(weapon);
    if (data == nullptr) return -1;
    if (min != nullptr) *min = data->min_damage;
    if (max != nullptr) *max = data->max_damage;
    return 0;
}

int item_weapon_damage_type(Object* critter, Object* weapon) {
    const WeaponProtoData* data = weapon_data(weapon);
    if (data != nullptr) return data->damage_type;
    return critter_unarmed_damage_type(critter);
}

// With a weapon, melee damage raises the upper bound alone, and just for unarmed and melee
// attacks. Without one the roll runs from 1 + bonus to melee + 2 + bonus: hit mode 10 has bonus 7,
// so a melee damage of 4 rolls 8 to 13. The sums are made in 64 bits and clamped, so that a large
// stat cannot wrap.
int item_weapon_damage_roll(Object* critter, int hit_mode) {
    Object* weapon = hand_weapon(critter, hit_mode);
    const WeaponProtoData* data = weapon_data(weapon);
    const int64_t melee = stat_value(critter, kMeleeDamageStat);
    if (data != nullptr) {
        int64_t max = data->max_damage;
        const int type = item_weapon_attack_type(weapon, hit_mode);
        if (type == kAttackTypeUnarmed || type == kAttackTypeMelee) max += melee;
        return roll_random_range(data->min_damage, static_cast<int>(std::clamp<int64_t>(max, INT_MIN, INT_MAX)));
    }
    const int bonus = hit_mode >= kHitModeUnarmedFirst && hit_mode <= kHitModeLast
                          ? kUnarmedBonus[hit_mode - kHitModeUnarmedFirst]
                          : 0;
    return roll_random_range(1 + bonus, static_cast<int>(std::clamp<int64_t>(melee + 2 + bonus, INT_MIN, INT_MAX)));
}

// A throw reaches the lesser of the weapon's range and three times the strength, where each perk
// rank of the player counts as two points. Strength 5 with one rank gives 3 * 7 = 21, which cuts a
// range of 25 to 21. Unarmed modes and items that are no weapon reach 1, or 2 with the long-reach
// flag.
int item_weapon_range(Object* critter, int hit_mode) {
    Object* weapon = hand_weapon(critter, hit_mode);
    const WeaponProtoData* data = weapon_data(weapon);
    if (data != nullptr && !is_unarmed_mode(hit_mode)) {
        int64_t range = is_primary(hit_mode) ? data->max_range_primary : data->max_range_secondary;
        if (item_weapon_attack_type(weapon, hit_mode) == kAttackTypeThrown) {
            int64_t strength = stat_value(critter, kStrengthStat);
            if (critter == obj_dude) strength += 2 * int64_t{perk_rank(critter, kHeaveHoPerk)};
            range = std::min(range, 3 * strength);
        }
        return static_cast<int>(std::clamp<int64_t>(range, INT_MIN, INT_MAX));
    }
    return critter != nullptr && critter_proto_flag_test(critter->pid, kCritterLongReach) ? 2 : 1;
}

// Takes a base cost by hit mode, then the player's discounts, then the point for aiming. A ranged
// attack of 5 with the rate-of-fire perk, aimed, costs 5 - 1 + 1 = 5. The end result is held at 1
// or more, but reloading returns before that and can cost 0.
int item_weapon_ap_cost(Object* critter, int hit_mode, int aimed) {
    Object* weapon = hand_weapon(critter, hit_mode);
    if (hit_mode == kHitModeLeftReload || hit_mode == kHitModeRightReload) {
        // The perk is looked at before the pid, so a solar weapon that had it would cost 1 and not
        // 0.
        if (weapon != nullptr && item_weapon_perk(weapon) == kFastReloadPerkCode) return 1;
        if (weapon != nullptr && weapon->pid == kPidSolarWeapon) return 0;
        return 2;
    }
    int64_t cost;
    // Modes 8 to 10 have a damage bonus but no cost of their own here, and take the plain 3 below.
    // Mode 13 reads entry 2, which is 8.
    if (hit_mode >= 11 && hit_mode <= kHitModeLast) {
        cost = kUnarmedSpecialCost[hit_mode - 11];
    } else if (weapon != nullptr && hit_mode_ok(hit_mode)) {
        if (hit_mode <= kHitModeRightSecondary) {
            const WeaponProtoData* data = weapon_data(weapon);
            cost = data == nullptr ? 0 : is_primary(hit_mode) ? data->ap_cost_primary : data->ap_cost_secondary;
            // The range test keeps the trait's discount from attacks that reach no further than 2.
            if (critter == obj_dude && trait_is_selected(kFastShotTrait) && item_weapon_range(critter, hit_mode) > 2) {
                cost -= 1;
            }
        } else {
            cost = 3;
        }
    } else {
        cost = 3;
    }
    if (critter != nullptr && critter == obj_dude) {
        const int type = item_weapon_attack_type(weapon, hit_mode);
        if ((type == kAttackTypeUnarmed || type == kAttackTypeMelee) && perk_rank(critter, kBonusHthAttacksPerk) > 0) {
            cost -= 1;
        }
        if (type == kAttackTypeRanged && perk_rank(critter, kBonusRateOfFirePerk) > 0) cost -= 1;
    }
    if (aimed) cost += 1;
    return static_cast<int>(std::clamp<int64_t>(cost, 1, INT_MAX));
}

int item_weapon_ap_cost_primary(Object* weapon) {
    const WeaponProtoData* data = weapon_data(weapon);
    return data != nullptr ? data->ap_cost_primary : 0;
}

// The trait rules out aiming for the player before the weapon is looked at. Damage type 3 is
// barred for throws alone, so a weapon that fires it singly can still be aimed.
int item_hit_mode_can_aim(Object* critter, int hit_mode) {
    if (critter != nullptr && critter == obj_dude && trait_is_selected(kFastShotTrait)) return 0;
    const int animation = item_hit_mode_animation(critter, hit_mode);
    if (animation == kAnimFireBurst || animation == kAnimFlame) return 0;
    const int damage_type = item_weapon_damage_type(critter, hand_weapon(critter, hit_mode));
    if (damage_type == 2 || damage_type == 5 || damage_type == 6) return 0;
    if (damage_type == 3 && animation == kAnimThrow) return 0;
    return 1;
}

// A result of -1 means that the item is no weapon; the queries below for the failure table, perk,
// burst rounds and projectile answer the same way.
int item_weapon_min_strength(Object* weapon) {
    const WeaponProtoData* data = weapon_data(weapon);
    return data != nullptr ? data->min_strength : -1;
}

int item_weapon_crit_fail_table(Object* weapon) {
    const WeaponProtoData* data = weapon_data(weapon);
    return data != nullptr ? data->critical_failure_type : -1;
}

int item_weapon_perk(Object* weapon) {
    const WeaponProtoData* data = weapon_data(weapon);
    return data != nullptr ? data->perk : -1;
}

int item_weapon_burst_rounds(Object* weapon) {
    const WeaponProtoData* data = weapon_data(weapon);
    return data != nullptr ? data->rounds : -1;
}

int item_weapon_projectile_pid(Object* weapon) {
    const WeaponProtoData* data = weapon_data(weapon);
    return data != nullptr ? data->projectile_pid : -1;
}

char item_weapon_sound_id(Object* weapon) {
    const ItemProto* proto = item_proto(weapon);
    if (proto == nullptr) return 0;
    // A weapon's prototype keeps its sound code after the weapon words.
    return proto->type == kItemWeapon ? proto->data.weapon.sound_code : proto->sound_code;
}

int item_weapon_is_two_handed(Object* weapon) {
    const ItemProto* proto = item_proto(weapon);
    return proto != nullptr && (proto->action_flags & kProtoTwoHanded) != 0 ? 1 : 0;
}

// Looks at the player's arms, whoever holds the weapon. Two crippled arms rule out any weapon, one
// arm just the two-handed ones; an item that is no weapon is not ruled out.
int item_weapon_unusable_crippled(Object* weapon) {
    if (weapon_data(weapon) == nullptr || obj_dude == nullptr) return 0;
    const uint32_t arms = obj_dude->data.critter.combat.damage_flags & kArmsCrippled;
    if (arms == kArmsCrippled) return 1;
    return arms != 0 && item_weapon_is_two_handed(weapon) ? 1 : 0;
}

// Changes the caller's count in place for two pids, stopping at INT_MAX. A weapon that doubles
// nothing still returns 0; -1 is kept for a missing count.
int item_weapon_rounds_doubling(Object* weapon, int* rounds) {
    if (rounds == nullptr) return -1;
    if (weapon != nullptr && (weapon->pid == 399 || weapon->pid == 407)) {
        *rounds = static_cast<int>(std::min<int64_t>(int64_t{*rounds} * 2, INT_MAX));
    }
    return 0;
}

int item_weapon_damage_explodes(Object* weapon) {
    const WeaponProtoData* data = weapon_data(weapon);
    if (data == nullptr) return 0;
    return data->damage_type == 3 || data->damage_type == 5 || data->damage_type == 6 ? 1 : 0;
}

// Gives 3 for a single ranged shot with damage type 6 and 2 for a throw whose damage type is 3, 5
// or 6. Other attacks give 0, a burst with damage type 6 among them.
int item_weapon_explosive_kind(Object* weapon, int hit_mode) {
    const WeaponProtoData* data = weapon_data(weapon);
    if (data == nullptr) return 0;
    const int type = item_weapon_attack_type(weapon, hit_mode);
    if (type == kAttackTypeRanged && item_weapon_animation(weapon, hit_mode) == kAnimFireSingle &&
        data->damage_type == 6) {
        return 3;
    }
    if (type == kAttackTypeThrown && item_weapon_damage_explodes(weapon)) return 2;
    return 0;
}

int item_explosion_radius_small() { return 2; }

int item_explosion_radius_large() { return 3; }

// For a box this is the count in its prototype, not the rounds left in that box, which
// item_ammo_quantity reports.
int item_ammo_capacity(Object* item) {
    const ItemProto* proto = item_proto(item);
    if (proto == nullptr) return 0;
    if (proto->type == kItemAmmo) return proto->data.ammo.quantity;
    if (proto->type == kItemWeapon) return proto->data.weapon.ammo_capacity;
    return 0;
}

int item_ammo_quantity(Object* item) { return item != nullptr ? item->data.item.weapon.ammo_quantity : 0; }

int item_ammo_set_quantity(Object* item, int quantity) {
    if (item == nullptr) return -1;
    // The inner max keeps the upper bound from falling below 0, as std::clamp requires. An item
    // without a capacity ends up with 0 rounds.
    item->data.item.weapon.ammo_quantity = std::clamp(quantity, 0, std::max(0, item_ammo_capacity(item)));
    return 0;
}

int item_weapon_ammo_pid(Object* weapon) {
    return weapon_data(weapon) != nullptr ? weapon->data.item.weapon.ammo_type_pid : -1;
}

// For a weapon this is the caliber of the loaded ammunition, and 0 when no ammunition type is set.
// item_weapon_ammo_fits therefore compares a box with the caliber in the weapon's prototype, not
// with this.
int item_caliber(Object* item) {
    const ItemProto* proto = item_proto(item);
    if (proto == nullptr) return 0;
    if (proto->type == kItemAmmo) return proto->data.ammo.caliber;
    if (proto->type != kItemWeapon) return 0;
    const ItemProto* ammo = ammo_proto_of_pid(item->data.item.weapon.ammo_type_pid);
    return ammo != nullptr ? ammo->data.ammo.caliber : 0;
}

// Without ammunition the two modifiers are 0 and the multiplier and divisor below are 1, values
// that leave a sum or a product as it was.
int item_ammo_ac_modifier(Object* item) {
    const AmmoProtoData* ammo = ammo_values(item);
    return ammo != nullptr ? ammo->armor_class_modifier : 0;
}

int item_ammo_dr_modifier(Object* item) {
    const AmmoProtoData* ammo = ammo_values(item);
    return ammo != nullptr ? ammo->damage_resistance_modifier : 0;
}

int item_ammo_damage_multiplier(Object* item) {
    const AmmoProtoData* ammo = ammo_values(item);
    return ammo != nullptr ? ammo->damage_multiplier : 1;
}

int item_ammo_damage_divisor(Object* item) {
    const AmmoProtoData* ammo = ammo_values(item);
    return ammo != nullptr ? ammo->damage_divisor : 1;
}

// For the solar weapon ammo is ignored and may be NULL; what counts is the light on its outermost
// holder, or on the weapon itself when nobody holds it. Too little light also prints a message, so
// the call is not a silent test.
int item_weapon_ammo_fits(Object* weapon, Object* ammo) {
    const WeaponProtoData* data = weapon_data(weapon);
    if (data == nullptr) return 0;
    if (weapon->pid == kPidSolarWeapon) {
        const Object* holder = obj_top_owner(weapon);
        if (obj_get_visible_light(holder != nullptr ? holder : weapon) > kSolarLightNeeded) return 1;
        char* text = item_message_text(kItemMsgNoLight);
        if (text != nullptr) monitor_print(text);
        return 0;
    }
    if (ammo == nullptr || item_type_of(ammo) != kItemAmmo) return 0;
    if (item_caliber(ammo) != data->caliber) return 0;
    // Rounds of two kinds cannot mix: a weapon with rounds left takes its own ammunition pid
    // alone, while an empty one takes any box of its caliber.
    if (weapon->data.item.weapon.ammo_quantity > 0 && weapon->data.item.weapon.ammo_type_pid != ammo->pid) return 0;
    return 1;
}

// Returns the rounds left in the box, or -1 when the ammunition does not fit. With 4 rounds
// loaded, a capacity of 12 and a box of 20, the total is 24: the weapon gets 12 and the box keeps
// 12. An emptied box is left for the caller to dispose of.
int item_weapon_load_ammo(Object* weapon, Object* ammo) {
    if (!item_weapon_ammo_fits(weapon, ammo)) return -1;
    const int capacity = item_ammo_capacity(weapon);
    if (weapon->pid == kPidSolarWeapon) {
        weapon->data.item.weapon.ammo_quantity = capacity;
        return 0;
    }
    int32_t& rounds = weapon->data.item.weapon.ammo_quantity;
    int32_t& box = ammo->data.item.ammo.quantity;
    // A full weapon leaves before its ammunition pid is written, so both objects stay unchanged.
    if (rounds >= capacity) return box;
    weapon->data.item.weapon.ammo_type_pid = ammo->pid;
    const int64_t total = int64_t{rounds} + box;
    const int64_t loaded = std::min<int64_t>(total, capacity);
    rounds = static_cast<int32_t>(loaded);
    box = static_cast<int32_t>(std::clamp<int64_t>(total - loaded, 0, INT_MAX));
    return box;
}

// Searches the inventory twice: first for the pid the weapon last used, then for whatever fits.
// The second search matters for an empty weapon, since one with rounds left accepts its own pid
// alone. Returns -1 for a full weapon or no match, otherwise the rounds left in the chosen box.
int item_weapon_reload_from(Object* critter, Object* weapon) {
    if (critter == nullptr || weapon_data(weapon) == nullptr) return -1;
    if (weapon->data.item.weapon.ammo_quantity >= item_ammo_capacity(weapon)) return -1;
    if (weapon->pid == kPidSolarWeapon) return item_weapon_load_ammo(weapon, nullptr);
    Object* found = nullptr;
    int index = -1;
    for (Object* ammo = inven_next_of_type(critter, kItemAmmo, &index); ammo != nullptr;
         ammo = inven_next_of_type(critter, kItemAmmo, &index)) {
        if (ammo->pid == weapon->data.item.weapon.ammo_type_pid && item_weapon_ammo_fits(weapon, ammo)) {
            found = ammo;
            break;
        }
    }
    // Starts the inventory walk over; the loop below is skipped when the first one found a box.
    index = -1;
    for (Object* ammo = found != nullptr ? nullptr : inven_next_of_type(critter, kItemAmmo, &index); ammo != nullptr;
         ammo = inven_next_of_type(critter, kItemAmmo, &index)) {
        if (item_weapon_ammo_fits(weapon, ammo)) {
            found = ammo;
            break;
        }
    }
    if (found == nullptr) return -1;
    const int left = item_weapon_load_ammo(weapon, found);
    // An emptied box must not stay in the inventory. It is disposed of here, so the caller gets a
    // count and no pointer to it.
    if (left == 0) obj_dispose(found);
    return left;
}

int item_weapon_can_unload(Object* weapon) {
    const WeaponProtoData* data = weapon_data(weapon);
    if (data == nullptr || weapon->pid == kPidSolarWeapon) return 0;
    if (data->ammo_capacity <= 0 || weapon->data.item.weapon.ammo_quantity <= 0) return 0;
    return ammo_proto_of_pid(weapon->data.item.weapon.ammo_type_pid) != nullptr ? 1 : 0;
}

// Moves at most one box of rounds into a new object that the caller has to place. A weapon with 30
// rounds and a box size of 20 gives 20 and keeps 10, so emptying it takes a second call. The
// ammunition pid stays set, which lets the next reload prefer the same kind.
Object* item_weapon_unload(Object* weapon) {
    if (!item_weapon_can_unload(weapon)) return nullptr;
    const int pid = weapon->data.item.weapon.ammo_type_pid;
    Object* ammo = nullptr;
    if (obj_create_from_pid(&ammo, pid) != 0 || ammo == nullptr) return nullptr;
    // Takes the new box off the map, so that it is handed over without lying on a tile.
    obj_unlink_from_tile(ammo, nullptr);
    const int box = item_ammo_capacity(ammo);
    int32_t& rounds = weapon->data.item.weapon.ammo_quantity;
    const int taken = std::min(rounds, std::max(0, box));
    ammo->data.item.ammo.quantity = taken;
    rounds -= taken;
    return ammo;
}

int item_armor_ac(Object* armor) {
    const ItemProto* proto = item_proto(armor);
    return proto != nullptr && proto->type == kItemArmor ? proto->data.armor.armor_class : 0;
}

// The damage type is checked against the table size before it is used as an index; a type outside
// it gives 0, as does an item that is no armour.
int item_armor_dr(Object* armor, int damage_type) {
    const ItemProto* proto = item_proto(armor);
    if (proto == nullptr || proto->type != kItemArmor || damage_type < 0 || damage_type >= kArmorDamageTypes) return 0;
    return proto->data.armor.damage_resistance[damage_type];
}

int item_armor_dt(Object* armor, int damage_type) {
    const ItemProto* proto = item_proto(armor);
    if (proto == nullptr || proto->type != kItemArmor || damage_type < 0 || damage_type >= kArmorDamageTypes) return 0;
    return proto->data.armor.damage_threshold[damage_type];
}

int item_armor_perk(Object* armor) {
    const ItemProto* proto = item_proto(armor);
    return proto != nullptr && proto->type == kItemArmor ? proto->data.armor.perk : -1;
}

int item_armor_male_fid(Object* armor) {
    const ItemProto* proto = item_proto(armor);
    return proto != nullptr && proto->type == kItemArmor ? proto->data.armor.male_art_index : -1;
}

int item_armor_female_fid(Object* armor) {
    const ItemProto* proto = item_proto(armor);
    return proto != nullptr && proto->type == kItemArmor ? proto->data.armor.female_art_index : -1;
}
