// How the combat AI fights: the attack routine with its reloading and
// changing of weapons, the choice of weapon, hit mode and aimed shot, the
// items it looks for on the map, its drugs, and its best armour.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "game/actions.h"
#include "game/anim.h"
#include "game/art.h"
#include "game/combat.h"
#include "game/combatai.h"
#include "game/combatai_internal.h"
#include "game/config.h"
#include "game/critter.h"
#include "game/gconfig.h"
#include "game/gsound.h"
#include "game/interact.h"
#include "game/inven.h"
#include "game/item.h"
#include "game/light.h"
#include "game/object.h"
#include "game/party.h"
#include "game/roll.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/tile.h"
#include "plib/debug.h"

using namespace combatai_detail;

namespace {

// Bounds the passes of ai_try_attack, not the shots: a pass may go on walking, reloading or
// changing weapons, and the bound ends the loop when none of these leads to an attack.
constexpr int kAttempts = 10;
constexpr int kAnimPunch = 16;
constexpr int kPidNoWeaponAtAll = 79;
constexpr int kPidAnyBodyBiped = 0x01000098;
// The ambient light must be above this, not equal to it, for the solar weapon to refill.
constexpr int kSolarLightNeeded = 62259;
constexpr int kWeaponSfxReady = 0;
constexpr int kWeaponSfxOutOfAmmo = 2;
constexpr int kMsgTakesDrug = 5000;
constexpr int kMsgOutOfAmmo = 5001;
constexpr int kMsgReloads = 5002;
constexpr int kDrugCost = 2;
constexpr int kReloadCost = 2;
constexpr int kHealingDrugs[] = {40, 144, 273};
// Larger than any place order_place can give (0 to 3), so in ai_best_weapon an unranked choice
// compares as worse than every ranked one.
constexpr int kUnranked = 999;

// The attack types by preference for each best-weapon word (-1 first); 0 ends a row.
constexpr int kWeaponOrder[9][4] = {
    {4, 3, 2, 1},  // unset
    {4, 3, 2, 1},  // no_pref
    {2, 0, 0, 0},  // melee
    {2, 4, 0, 0},  // melee_over_ranged
    {4, 2, 0, 0},  // ranged_over_melee
    {4, 0, 0, 0},  // ranged
    {1, 0, 0, 0},  // unarmed
    {1, 3, 0, 0},  // unarmed_over_thrown
    {0, 0, 0, 0},  // random
};

bool is_healing(int pid) { return std::find(std::begin(kHealingDrugs), std::end(kHealingDrugs), pid) != std::end(kHealingDrugs); }

int preference(const char* key, int fallback) {
    // The fallback is stored before the lookup, so it stands whenever config_get_int writes
    // nothing.
    int value = fallback;
    config_get_int(&game_config, "preferences", key, &value);
    return value;
}

// The place of the attack type in the critter's order, or -1. The random
// preference ranks nothing, but keeps every type allowed.
int order_place(Object* critter, int attack_type) {
    const int word = ai_get_best_weapon(critter);
    // Random leaves before the table is read; its row of zeros would otherwise refuse every type.
    if (word == kAiWeaponRandom) return 0;
    // The words start at -1, so adding one turns them into row numbers: -1 reads row 0 and 4 reads
    // row 5. The word must stay within the nine rows.
    const int* row = kWeaponOrder[word + 1];
    // A lower place means a stronger preference. With the row {4, 2, 0, 0}, type 4 gives 0, type 2
    // gives 1 and type 1 gives -1, because the first 0 ends the search.
    for (int i = 0; i < 4 && row[i] != 0; ++i) {
        if (row[i] == attack_type) return i;
    }
    return -1;
}

bool is_weapon(Object* item) { return item != nullptr && item_type_of(item) == kItemWeapon; }

// Compares the cost of an unaimed attack with the points left; having exactly the cost is enough.
bool can_pay(Object* critter, int hit_mode) {
    return item_weapon_ap_cost(critter, hit_mode, 0) <= action_points(critter);
}

// The first ammunition of the inventory that fits the weapon, or NULL.
// Every one that does not fit makes the critter put away a weapon that has
// no animation of its own or cannot shoot far.
Object* fitting_ammo(Object* critter, Object* weapon) {
    // The solar weapon takes no boxes; reload_from_inventory fills it from the light instead.
    if (weapon->pid == kPidSolarWeapon) return nullptr;
    int index = -1;
    for (Object* ammo = inven_next_of_type(critter, kItemAmmo, &index); ammo != nullptr;
         ammo = inven_next_of_type(critter, kItemAmmo, &index)) {
        if (item_weapon_ammo_fits(weapon, ammo) != 0) return ammo;
        // The hand is read again for each box, because an earlier pass may already have emptied
        // it.
        Object* held = inven_item_in_right_hand(critter);
        if (held != nullptr && (item_weapon_animation_code(held) == 0 || item_weapon_range(critter, kHitModeRightPrimary) < 3))
            inven_unwield_anim(critter, 1, 0);
    }
    return nullptr;
}

// The same search as fitting_ammo but without putting anything away, so that weapons can be
// compared without changing what the critter holds.
bool has_fitting_ammo(Object* critter, Object* weapon) {
    int index = -1;
    for (Object* ammo = inven_next_of_type(critter, kItemAmmo, &index); ammo != nullptr;
         ammo = inven_next_of_type(critter, kItemAmmo, &index)) {
        if (item_weapon_ammo_fits(weapon, ammo) != 0) return true;
    }
    return false;
}

// Loads the weapon from the box, destroying a box it used up: true when loaded.
bool load_from(Object* weapon, Object* ammo) {
    // The result is -1 when nothing was loaded, otherwise what is left in the box. At 0 the box is
    // disposed of, so the caller must not touch ammo after a successful load, and scripts may have
    // run by then.
    const int left = item_weapon_load_ammo(weapon, ammo);
    if (left == -1) return false;
    if (left == 0 && ammo != nullptr) obj_dispose(ammo);
    return true;
}

// Reloads the right-hand weapon from the inventory: true when it loaded.
bool reload_from_inventory(Object* critter, Object* weapon) {
    if (!is_weapon(weapon) || item_ammo_capacity(weapon) <= 0) return false;
    // A full weapon counts as not loaded, so no caller announces or pays for a reload that changed
    // nothing.
    if (item_ammo_quantity(weapon) >= item_ammo_capacity(weapon)) return false;
    // This comes before the search for a box, since fitting_ammo finds nothing for this weapon. It
    // is filled to capacity in one go and no item is used up.
    if (weapon->pid == kPidSolarWeapon) {
        if (light_get_ambient() <= kSolarLightNeeded) return false;
        item_ammo_set_quantity(weapon, item_ammo_capacity(weapon));
        return true;
    }
    Object* ammo = fitting_ammo(critter, weapon);
    return ammo != nullptr && load_from(weapon, ammo);
}

// A negative volume means the call without a volume; 0 is passed on as a real volume. When no name
// can be built, nothing is played.
void play_weapon_sound(int action, Object* weapon, int hit_mode, Object* target, int volume) {
    const char* name = gsound_build_weapon_sfx_name(action, weapon, hit_mode, target);
    if (name == nullptr) return;
    if (volume >= 0) gsound_play_sfx_file_volume(name, volume);
    else gsound_play_sfx_file(name);
}

// The units of the prototype in the critter's inventory.
int held_count(Object* critter, int pid) {
    // Quantities are summed because one slot can hold several units. Just the critter's own slots
    // are read, not the contents of items inside them.
    int total = 0;
    for (int i = 0; i < critter->inventory.count; ++i) {
        const InventoryItem& stack = critter->inventory.items[i];
        if (stack.item != nullptr && stack.item->pid == pid) total += stack.quantity;
    }
    return total;
}

Object* first_held(Object* critter, int pid) {
    for (int i = 0; i < critter->inventory.count; ++i) {
        Object* item = critter->inventory.items[i].item;
        if (item != nullptr && item->pid == pid) return item;
    }
    return nullptr;
}

// Value of a weapon for the comparison, and whether it would hurt a friend.
int weapon_value(Object* critter, Object* weapon, Object* target) {
    // No weapon is worth 0, which lets ai_best_weapon compare bare hands with a weapon.
    if (weapon == nullptr) return 0;
    int min = 0, max = 0;
    item_weapon_damage_range(weapon, &min, &max);
    // Half the spread between least and greatest damage, so 10 to 30 gives 10. The subtraction is
    // done in 64 bits so that it cannot overflow.
    int64_t value = (int64_t{max} - min) / 2;
    const int kind = item_weapon_explosive_kind(weapon, kHitModeRightPrimary);
    // A blast can be worked out only around a target that stands on a tile; otherwise an explosive
    // is valued like any other weapon.
    if (kind != 0 && target != nullptr && target->tile != -1) {
        // The blast is computed on a scratch attack to count who else it would reach. A base value
        // of 10 with two others caught becomes 10 * 3 = 30, and a weapon perk then raises it to
        // 150.
        Attack scratch;
        combat_attack_init(&scratch, critter, target, kHitModeRightPrimary, kHitLocationTorso);
        scratch.weapon = weapon;
        compute_explosion_on_extras(&scratch, 0, kind == 2 ? 1 : 0, 1);
        value *= scratch.extras_count + 1;
    }
    if (item_weapon_perk(weapon) != -1) value *= 5;
    // The factors can push the product past an int, so it is clamped rather than wrapped, which
    // keeps the order of very strong weapons.
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// Takes the drug: it is taken out of the inventory and used, or put back
// when refused; either way it costs its points. True when taken. A dose
// that kills runs the critter's destroy procedure, which may take it away:
// critter is then NULL.
bool take_drug(Object*& critter, Object* drug) {
    // When the drug cannot be removed nothing has happened yet, so no points are spent.
    if (item_remove(critter, drug, 1) != 0) return false;
    spend(critter, kDrugCost);
    // Both handles are taken before the dose is used, since afterwards either pointer may refer to
    // a destroyed object.
    const ObjectHandle self = obj_handle(critter);
    const ObjectHandle dose = obj_handle(drug);
    const int result = item_drug_use(critter, drug);
    // critter is a reference, so this also updates the caller's pointer; each caller must test it
    // for null before its next use.
    critter = obj_from_handle(self);
    // Out of every inventory, the dose is the procedure's to destroy too.
    if (obj_from_handle(dose) != drug) return result != -1;
    // A refused dose goes back to a critter that still exists, but the points spent above are not
    // returned.
    if (critter != nullptr && result == -1) {
        item_add(critter, drug, 1);
        return false;
    }
    if (critter != nullptr) {
        // The message needs the drug, so it comes before the disposal, and the critter is looked
        // up once more after it.
        ai_print_msg(critter, kMsgTakesDrug, drug);
        critter = obj_from_handle(self);
    }
    // The used dose belongs to no inventory and has to be disposed of here. This also covers a
    // refused dose whose critter is gone, as nobody is left to take it back.
    if (obj_from_handle(dose) == drug) obj_dispose(drug);
    return result != -1;
}

// The next drug of the inventory after *index that the test accepts.
template <typename Accept>
Object* next_drug(Object* critter, int* index, Accept accept) {
    // The search goes on from *index and leaves its position there. Callers that take a dose start
    // again from -1, because the inventory changes with each one.
    for (Object* drug = inven_next_of_type(critter, kItemDrug, index); drug != nullptr;
         drug = inven_next_of_type(critter, kItemDrug, index)) {
        if (accept(drug->pid)) return drug;
    }
    return nullptr;
}

bool desired(Object* critter, int pid) {
    const AiPacket* packet = ai_packet_of(critter);
    for (int want : packet->chem_primary_desire) {
        // An entry of -1 is an empty slot and must not match, even for a pid of -1.
        if (want != -1 && want == pid) return true;
    }
    return false;
}

// Armour class plus, for each damage type, resistance and threshold, all with equal weight. The
// sum is kept in 64 bits and clamped at the end.
int armor_score(Object* armor) {
    int64_t score = item_armor_ac(armor);
    for (int type = 0; type < kArmorDamageTypes; ++type) score += int64_t{item_armor_dr(armor, type)} + item_armor_dt(armor, type);
    return static_cast<int>(std::clamp<int64_t>(score, INT_MIN, INT_MAX));
}

// The attack itself: refused while fleeing.
int attack(Object* critter, Object* target, int hit_mode) {
    // ai_try_attack reads the same flag after a -1 to tell this refusal from an attack that merely
    // failed.
    if ((cd(critter).combat_flags & kCombatFleeing) != 0) return -1;
    // Turning is a courtesy: if the sequence cannot be begun or ended, the attack goes ahead
    // without it and there is nothing to wait for.
    if (anim_begin(kAnimBeginReserved) == 0) {
        anim_register_rotate_to_tile(critter, target->tile);
        if (anim_end() == 0) {
            const ObjectHandle self = obj_handle(critter);
            const ObjectHandle aimed = obj_handle(target);
            // Waiting runs what falls due, scripts among it.
            combat_wait_for_sequences();
            critter = obj_from_handle(self);
            target = obj_from_handle(aimed);
            if (critter == nullptr || target == nullptr) return -1;
        }
    }
    // The aim is chosen after the turn, from the pointers just looked up, since the wait may have
    // changed points and hit chances.
    const int location = ai_called_shot(critter, target, hit_mode);
    const int result = combat_attack(critter, target, hit_mode, location);
    // This wait can remove the critter or the target too. Neither is touched afterwards, and the
    // caller looks them up again.
    combat_wait_for_sequences();
    return result;
}

}  // namespace

// ---- Weapons ----

int ai_can_use_weapon(Object* critter, Object* weapon, int hit_mode) {
    // A chain of refusals, from the body to the taste: arms, artwork, skill and finally the
    // critter's order of preference.
    if (!is_critter(critter) || weapon == nullptr) return 0;
    const uint32_t damage = cd(critter).damage_flags;
    const bool left = (damage & kDamageCrippledLeftArm) != 0;
    const bool right = (damage & kDamageCrippledRightArm) != 0;
    if (left && right) return 0;
    // One crippled arm still allows a one-handed weapon; two crippled arms were refused above.
    if ((left || right) && item_weapon_is_two_handed(weapon) != 0) return 0;
    // Builds the art id of this critter's body performing the weapon's animation. Without such art
    // the critter could not show the attack, so the weapon is refused.
    const int fid = art_id(kArtTypeCritters, critter->fid & 0xFFF, item_weapon_animation(weapon, hit_mode),
                           item_weapon_animation_code(weapon), critter->rotation + 1);
    if (art_exists(fid) == 0) return 0;
    // The bare skill, before distance or cover, must reach the packet's lowest accepted hit
    // chance: a skill of 35 with min_to_hit 40 refuses the weapon.
    if (skill_value(critter, item_weapon_skill(weapon, hit_mode)) < ai_packet_of(critter)->min_to_hit) return 0;
    // The type of the primary mode decides here even when hit_mode is the secondary one;
    // ai_pick_hit_mode tests the secondary type itself.
    return order_place(critter, item_weapon_attack_type(weapon, kHitModeRightPrimary)) != -1 ? 1 : 0;
}

// The primary mode is the answer unless the secondary exists, is usable, is wanted by the area
// attack setting and fits the critter's preference, in that order.
int ai_pick_hit_mode(Object* critter, Object* weapon, Object* target) {
    if (!is_weapon(weapon)) return kHitModePunch;
    if (item_weapon_attack_type(weapon, kHitModeRightSecondary) == kAttackTypeNone ||
        ai_can_use_weapon(critter, weapon, kHitModeRightSecondary) == 0) {
        return kHitModeRightPrimary;
    }
    auto safe = [&]() {
        return combat_check_friendly_fire(critter, weapon, kHitModeRightSecondary, target, nullptr, nullptr) == 0;
    };
    auto chance = [&]() { return combat_to_hit(critter, target, kHitLocationTorso, kHitModeRightSecondary); };
    const AiPacket* packet = ai_packet_of(critter);
    bool use = false;
    switch (ai_get_area_attack_mode(critter)) {
        // This setting skips both the hit chance and the check for friends in the way.
        case kAiAreaAlways:
            use = true;
            break;
        case kAiAreaBeSure:
            // The null test comes first because the hit chance needs a target, and the check for
            // friends runs only once the chance is good enough.
            use = target != nullptr && chance() >= 85 && safe();
            break;
        case kAiAreaBeCareful:
            use = target != nullptr && chance() >= 50 && safe();
            break;
        case kAiAreaBeAbsolutelySure:
            // Above 94 means at least 95, stricter than the 85 of the setting above.
            use = target != nullptr && chance() > 94 && safe();
            break;
        case kAiAreaSometimes:
        default: {
            // Only a critter with no setting at all gets the distance rule: with intelligence 6 or
            // more and a target 10 or more away it keeps the primary mode.
            const bool unset = ai_get_area_attack_mode(critter) == -1;
            if (unset && stat_value(critter, kStatIntelligence) > 5 && target != nullptr &&
                obj_distance(critter, target) > 9) {
                break;
            }
            // A frequency below 1 means never.
            use = packet->secondary_freq >= 1 && roll_random_range(1, packet->secondary_freq) == 1;
            break;
        }
    }
    if (use) {
        const int type = item_weapon_attack_type(weapon, kHitModeRightSecondary);
        // ai_can_use_weapon judged the primary type, so a secondary attack of an unwanted type is
        // dropped here, whatever the setting said.
        if (order_place(critter, type) == -1) {
            use = false;
        } else if (type == kAttackTypeThrown) {
            // Before throwing what it holds, the critter wants another weapon to fall back on; the
            // search leaves out the right hand. Without one it throws only when its intelligence
            // roll fails.
            use = ai_best_weapon_in_inventory(critter, 0, target) != nullptr ||
                  stat_roll_check(critter, kStatIntelligence, 0, nullptr) < ROLL_SUCCESS;
        }
    }
    return use ? kHitModeRightSecondary : kHitModeRightPrimary;
}

// Any test that fails gives the torso, so the result can always be passed on to combat_attack.
int ai_called_shot(Object* critter, Object* target, int hit_mode) {
    if (!is_critter(critter) || target == nullptr) return kHitLocationTorso;
    // The cost is asked for with the aimed flag set, so a critter that can pay just for the plain
    // attack does not aim.
    if (item_weapon_ap_cost(critter, hit_mode, 1) > action_points(critter)) return kHitLocationTorso;
    if (item_hit_mode_can_aim(critter, hit_mode) == 0) return kHitLocationTorso;
    const AiPacket* packet = ai_packet_of(critter);
    // A frequency below 1 means never.
    if (packet->called_freq < 1 || roll_random_range(1, packet->called_freq) != 1) return kHitLocationTorso;
    // Indexed by combat difficulty: 0 asks for intelligence 7, 1 for 5 and 2 for 3, so more
    // critters aim as the setting rises.
    static constexpr int kIntelligenceNeeded[] = {7, 5, 3};
    int difficulty = preference("combat_difficulty", 1);
    // An out-of-range setting is treated as 1, which keeps the index inside the table.
    if (difficulty < 0 || difficulty > 2) difficulty = 1;
    if (stat_value(critter, kStatIntelligence) < kIntelligenceNeeded[difficulty]) return kHitLocationTorso;
    // One location is drawn and not drawn again: if it is too hard to hit, the shot goes to the
    // torso.
    const int location = roll_random_range(0, 8);
    if (combat_to_hit(critter, target, location, hit_mode) < packet->min_to_hit) return kHitLocationTorso;
    return location;
}

// Either weapon may be null, which stands for bare hands. Rank by preference and value by damage
// are worked out for both, and which of them decides depends on the critter's setting.
Object* ai_best_weapon(Object* critter, Object* a, Object* b, Object* target) {
    if (!is_critter(critter)) return a;
    // The coin toss comes before every other test, so hidden items, ranks and values play no part
    // for this setting.
    if (ai_get_best_weapon(critter) == kAiWeaponRandom) return roll_random_range(1, 100) <= 50 ? a : b;
    // A hidden item wins outright, and a is asked first, so it wins when both are hidden.
    if (a != nullptr && item_is_hidden(a) != 0) return a;
    if (b != nullptr && item_is_hidden(b) != 0) return b;
    const int value_a = weapon_value(critter, a, target);
    const int value_b = weapon_value(critter, b, target);
    // Lower is better. A weapon that would endanger a friend is unranked, and bare hands get a
    // rank only when the target is within punching distance.
    auto rank = [&](Object* weapon) {
        int type = kAttackTypeNone;
        if (weapon != nullptr) {
            if (target != nullptr &&
                combat_check_friendly_fire(critter, weapon, kHitModeRightPrimary, target, nullptr, nullptr) != 0)
                return kUnranked;
            type = item_weapon_attack_type(weapon, kHitModeRightPrimary);
        } else if (target != nullptr && obj_distance(critter, target) <= item_weapon_range(critter, kHitModePunch)) {
            type = kAttackTypeUnarmed;
        }
        const int place = type != kAttackTypeNone ? order_place(critter, type) : -1;
        return place == -1 ? kUnranked : place;
    };
    const int rank_a = rank(a);
    const int rank_b = rank(b);
    // Values must differ by at least 6 to count as different: 12 against 6 does, 12 against 7 does
    // not. The difference is taken in 64 bits because two ints can lie further apart than an int
    // holds.
    const bool far_apart = std::abs(int64_t{value_a} - value_b) >= 6;
    if (rank_a == rank_b) {
        // Equal ranks at the unranked mark mean that neither choice is acceptable, so the answer
        // is null even though a weapon was offered.
        if (rank_a == kUnranked) return nullptr;
        if (far_apart) return value_a >= value_b ? a : b;
        // With equal ranks and close values the price decides, and a wins a tie. In the inventory
        // search a is the best so far, so the earlier weapon is kept.
        const int worth_a = a != nullptr ? item_value(a) : 0;
        const int worth_b = b != nullptr ? item_value(b) : 0;
        return worth_a >= worth_b ? a : b;
    }
    // This prototype gives way to any other weapon once the ranks differ, even when its own rank
    // is better.
    if (a != nullptr && a->pid == kPidNoWeaponAtAll && b != nullptr) return b;
    if (b != nullptr && b->pid == kPidNoWeaponAtAll && a != nullptr) return a;
    const int word = ai_get_best_weapon(critter);
    // Random has already returned, so this concerns the unset word and those from
    // unarmed_over_thrown up: for them a clear difference in value outweighs the order of
    // preference.
    if ((word == -1 || word >= kAiWeaponUnarmedOverThrown) && far_apart) return value_a >= value_b ? a : b;
    return rank_a <= rank_b ? a : b;
}

// Each usable weapon is matched against the best so far, beginning with null. The result is null
// when none qualifies or when the comparison prefers bare hands.
Object* ai_best_weapon_in_inventory(Object* critter, int check_ap, Object* target) {
    if (!is_critter(critter)) return nullptr;
    const int body = critter_body_type(critter);
    // Weapons are considered for body types 0 and 2, and for one prototype whatever its body type.
    if (body != 0 && body != 2 && critter->pid != kPidAnyBodyBiped) return nullptr;
    Object* right = inven_item_in_right_hand(critter);
    Object* best = nullptr;
    int index = -1;
    for (Object* weapon = inven_next_of_type(critter, kItemWeapon, &index); weapon != nullptr;
         weapon = inven_next_of_type(critter, kItemWeapon, &index)) {
        // The weapon in the right hand is left out, so the result is an alternative to it and not
        // a verdict on it.
        if (weapon == right) continue;
        if (check_ap != 0 && item_weapon_ap_cost_primary(weapon) > action_points(critter)) continue;
        if (ai_can_use_weapon(critter, weapon, kHitModeRightPrimary) == 0) continue;
        // A ranged weapon with nothing loaded is still worth taking when a box for it is carried,
        // since the attack routine can reload it.
        if (item_weapon_attack_type(weapon, kHitModeRightPrimary) == kAttackTypeRanged && item_ammo_quantity(weapon) <= 0 &&
            !has_fitting_ammo(critter, weapon)) {
            continue;
        }
        best = ai_best_weapon(critter, best, weapon, target);
    }
    return best;
}

Object* ai_best_armor_in_inventory(Object* critter) {
    if (!is_critter(critter) || partyMemberHasObject(critter) == 0 || critter_body_type(critter) != 0) return nullptr;
    Object* worn = inven_item_worn(critter);
    // Without worn armour the bar is 0, so a piece must score above 0 to be chosen.
    int best_score = worn != nullptr ? armor_score(worn) : 0;
    Object* best = nullptr;
    int index = -1;
    for (Object* armor = inven_next_of_type(critter, kItemArmor, &index); armor != nullptr;
         armor = inven_next_of_type(critter, kItemArmor, &index)) {
        if (armor == worn) continue;
        const int score = armor_score(armor);
        // Strictly better is required, so pieces of equal score are not swapped back and forth,
        // and of two equal finds the first is kept.
        if (score > best_score) {
            best = armor;
            best_score = score;
        }
    }
    return best;
}

// ---- Items on the map ----

int ai_wants_drug(Object* critter, int pid) {
    if (!is_critter(critter)) return 0;
    // The packet's wishes count for any body type; the limits below apply to healing drugs alone.
    if (desired(critter, pid)) return 1;
    if (!is_healing(pid) || critter_body_type(critter) != 0) return 0;
    const int kill_type = critter_kill_type(critter);
    return kill_type >= 0 && kill_type <= 4 && stat_value(critter, kStatIntelligence) >= 3 ? 1 : 0;
}

Object* ai_search_environ(Object* critter, int item_type) {
    if (!is_critter(critter) || critter_body_type(critter) != 0 || critter->tile == -1) return nullptr;
    // With perception 6 the reach is 11, so at most 23 by 23 tiles are looked at. The floor of 0
    // keeps the bounds of the square from crossing.
    const int reach = std::max(0, stat_value(critter, kStatPerception) + 5);
    // Only the square of tiles round it can hold what lies within reach: a
    // step moves a tile's column and row by one at most.
    std::vector<Object*> items;
    const int column = critter->tile % kTileGridWidth;
    const int row = critter->tile / kTileGridWidth;
    // Rows and columns are clamped separately; otherwise a column past the edge would run on into
    // the neighbouring row.
    for (int y = std::max(0, row - reach); y <= std::min(kTileGridHeight - 1, row + reach); ++y) {
        for (int x = std::max(0, column - reach); x <= std::min(kTileGridWidth - 1, column + reach); ++x) {
            // The next-object call takes no arguments and so depends on the last first-object
            // call. Everything is gathered into the list before any test that might start a search
            // of its own.
            for (Object* obj = obj_find_first_at_tile(critter->elevation, y * kTileGridWidth + x); obj != nullptr;
                 obj = obj_find_next_at_tile()) {
                if (pid_type(obj->pid) == kPidTypeItem && (obj->flags & kObjectHidden) == 0) items.push_back(obj);
            }
        }
    }
    // Nearest first, and items equally far keep the order of the scan, so the same map gives the
    // same choice.
    std::stable_sort(items.begin(), items.end(),
                     [critter](Object* a, Object* b) { return obj_distance(critter, a) < obj_distance(critter, b); });
    Object* right = inven_item_in_right_hand(critter);
    for (Object* item : items) {
        if (item->tile == -1 || item_type_of(item) != item_type) continue;
        // The list is sorted by distance, so everything after the first item out of reach is out
        // of reach as well.
        if (obj_distance(critter, item) > reach) break;
        // Passing over items that could not be obtained is what keeps repeated searches, such as
        // the one in ai_check_drugs, from returning the same item forever.
        if (ai_item_was_tried(item)) continue;
        switch (item_type) {
            case kItemDrug:
            // Misc items go through the drug test too, as ai_check_drugs searches for them once no
            // wanted drug lies in reach.
            case kItemMisc:
                if (ai_wants_drug(critter, item->pid) != 0) return item;
                break;
            case kItemWeapon:
                if (ai_can_use_weapon(critter, item, kHitModeRightPrimary) != 0) return item;
                break;
            case kItemAmmo:
                // Ammunition is of interest only for the weapon in the right hand.
                if (is_weapon(right) && item_weapon_ammo_fits(right, item) != 0) return item;
                break;
            default:
                break;
        }
    }
    return nullptr;
}

Object* ai_pick_up(Object* critter, Object* item) {
    if (!is_critter(critter) || item == nullptr) return nullptr;
    const int pid = item->pid;
    // Success is judged by counting units of the prototype before and after, say 2 and then 3, not
    // by the result of the action, since the animation or a script can still thwart it.
    const int before = held_count(critter, pid);
    const ObjectHandle handle = obj_handle(item);
    const ObjectHandle self = obj_handle(critter);
    if (action_pick_up(critter, item) == 0) combat_wait_for_sequences();
    // The item's pick-up procedure and whatever fell due while waiting may
    // have taken the critter away.
    critter = obj_from_handle(self);
    if (critter == nullptr) return nullptr;
    combat_clear_held_item(critter);
    Object* held = nullptr;
    if (held_count(critter, pid) > before) {
        Object* same = obj_from_handle(handle);
        // The picked-up object may have been merged into a stack or replaced, so if it is not the
        // critter's own any more, another item of the prototype stands in for it.
        held = same != nullptr && obj_top_owner(same) == critter ? same : first_held(critter, pid);
    }
    if (held == nullptr) {
        // An item it could not obtain is not offered again this turn.
        if (Object* still = obj_from_handle(handle); still != nullptr) ai_note_tried_item(still);
    }
    return held;
}

// ---- Changing and reloading weapons ----

int ai_switch_weapons(Object* critter, int* hit_mode, Object** weapon, Object* target) {
    // Looks first for a carried weapon whose primary attack can be paid for, then for one lying
    // near, and last to bare hands. The result is 0 when the new hit mode can be paid for.
    Object* found = ai_best_weapon_in_inventory(critter, 1, target);
    const ObjectHandle self = obj_handle(critter);
    const ObjectHandle aimed = obj_handle(target);
    if (found == nullptr) {
        Object* lying = ai_search_environ(critter, kItemWeapon);
        if (lying != nullptr) found = ai_pick_up(critter, lying);
        // Picking up runs scripts, which may take either of the two away.
        if (obj_from_handle(self) == nullptr) return -1;
        target = obj_from_handle(aimed);
    }
    if (found == nullptr) {
        if (!can_pay(critter, kHitModePunch)) return -1;
        *weapon = nullptr;
        *hit_mode = kHitModePunch;
        return 0;
    }
    const ObjectHandle wielded = obj_handle(found);
    inven_wield(critter, found, 1);
    combat_wait_for_sequences();
    // On this return the caller's weapon and hit mode are still the old ones.
    if (obj_from_handle(self) == nullptr || obj_from_handle(wielded) == nullptr) return -1;
    *weapon = found;
    *hit_mode = ai_pick_hit_mode(critter, found, obj_from_handle(aimed));
    // Here a -1 comes with both outputs already changed: the weapon is wielded, but its chosen
    // mode costs more than is left.
    return can_pay(critter, *hit_mode) ? 0 : -1;
}

// Reloads outside the attack routine and spends no points. Critters outside the party reload
// without sound or message.
void combatai_reload_weapon(Object* critter, int announce) {
    if (!is_critter(critter)) return;
    Object* weapon = inven_item_in_right_hand(critter);
    // Taken before the reload, as disposing of an emptied box can run scripts.
    const ObjectHandle self = obj_handle(critter);
    const ObjectHandle armed = obj_handle(weapon);
    if (!reload_from_inventory(critter, weapon)) return;
    // A spent box's destroy procedure may have taken either away.
    if (obj_from_handle(self) == nullptr || obj_from_handle(armed) == nullptr) return;
    if (partyMemberHasObject(critter) == 0) return;
    play_weapon_sound(kWeaponSfxReady, weapon, kHitModeRightPrimary, nullptr, gsound_compute_relative_volume(critter));
    if (announce != 0) ai_print_msg(critter, kMsgReloads, weapon);
}

// ---- The attack routine ----

int ai_try_attack(Object* critter, Object* target) {
    // Returns 0 only when the critter gives up and runs away. Every other end, including after
    // successful attacks, gives -1.
    if (!is_critter(critter) || target == nullptr) return -1;
    critter_note_attacker(critter, target);
    Object* weapon = inven_item_in_right_hand(critter);
    // Anything else in the hand counts as fighting unarmed.
    if (!is_weapon(weapon)) weapon = nullptr;
    int hit_mode = ai_pick_hit_mode(critter, weapon, target);
    const int min = ai_packet_of(critter)->min_to_hit;
    // The points at the start are kept as a limit for the path examined and the steps asked for,
    // whatever has been spent since.
    const int start_points = action_points(critter);
    const ObjectHandle aimed = obj_handle(target);
    const ObjectHandle self = obj_handle(critter);
    ObjectHandle armed = obj_handle(weapon);
    // Turning, moving, picking up, wielding and attacking each wait for their
    // animations, and waiting runs what falls due, scripts among it: after
    // each the three are looked up again, and the attack ends when the
    // critter or its target is gone.
    const auto still_there = [&] {
        if (obj_from_handle(self) == nullptr) return false;
        weapon = obj_from_handle(armed);
        target = obj_from_handle(aimed);
        return target != nullptr;
    };
    const auto switch_weapons = [&] {
        const int rc = ai_switch_weapons(critter, &hit_mode, &weapon, target);
        // The handle must follow the new weapon, or still_there would bring back the old one on
        // the next pass.
        armed = obj_handle(weapon);
        return rc;
    };

    bool change = false;
    if (weapon == nullptr) {
        const int punch = art_id(kArtTypeCritters, critter->fid & 0xFFF, kAnimPunch, 0, critter->rotation + 1);
        // Bare hands are given up against a critter of another body type, against a target whose
        // fid has any of bits 12 to 15 set, or when the critter has no punching art.
        change = (is_critter(target) && critter_body_type(target) != 0) || ((target->fid >> 12) & 0xF) != 0 ||
                 art_exists(punch) == 0;
    }
    int back_off = 0;
    // Asked even when a change is already certain, because it also fills in the steps to back off.
    if (combat_friendly_fire_back_off(critter, weapon, kHitModeRightPrimary, target, &back_off) != 0) change = true;
    // The result may be ignored: if the switch failed, the check at the top of the loop finds out
    // what is wrong.
    if (change) switch_weapons();

    bool announced = false;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Covers the switch above the loop as well as whatever the previous pass set off.
        if (!still_there()) return -1;
        if (critter_able_to_act(critter) == 0) break;
        switch (combat_check_attack(critter, target, hit_mode, 0)) {
            case kAttackCheckOk: {
                if (back_off > 0) {
                    const int steps = back_off;
                    // Cleared before the move, so the critter backs off once and not on every
                    // pass.
                    back_off = 0;
                    if (ai_move_away(critter, target, steps) == -1 || !still_there()) return -1;
                }
                if (combat_to_hit(critter, target, kHitLocationUncalled, hit_mode) < min) {
                    // If the chance is too low even with distance left out, coming closer cannot
                    // help and the critter flees.
                    if (combat_to_hit_no_range(critter, target, kHitLocationUncalled, hit_mode) < min) {
                        debug_printf("%s: FLEEING: Can't possibly Hit Target!", name_of(critter));
                        ai_run_away(critter, target);
                        return 0;
                    }
                    unsigned char directions[kAnimPathMax];
                    const int length =
                        anim_find_path_blocking(critter, critter->tile, target->tile, directions, 0, obj_blocking_at);
                    // Used as it stands when no path is found; the move then decides how far it
                    // gets.
                    int examined = start_points;
                    if (length > 0) {
                        int tile = critter->tile;
                        examined = 0;
                        // Follows the path on paper and stops at the first tile with a sufficient
                        // chance. If that is the third tile, three steps are asked for, which
                        // saves points for the attack.
                        while (examined < length && examined < start_points) {
                            tile = tile_step_in_direction(tile, directions[examined], 1);
                            ++examined;
                            if (combat_to_hit_from_tile(critter, tile, target, kHitLocationUncalled, hit_mode) >= min)
                                break;
                        }
                    }
                    // The last argument is 1 for the first approach of the call and 0 afterwards.
                    const int moved = ai_move_steps_closer(critter, target, examined, announced ? 0 : 1);
                    announced = true;
                    if (!still_there()) return -1;
                    if (moved == -1) {
                        debug_printf("%s: FLEEING: Can't possibly get closer to Target!", name_of(critter));
                        ai_run_away(critter, target);
                        return 0;
                    }
                }
                const int attacked = attack(critter, target, hit_mode);
                if (obj_from_handle(self) == nullptr) return -1;
                if (attacked == -1 && (cd(critter).combat_flags & kCombatFleeing) != 0) return -1;
                // While points remain the loop goes round and attacks again; this is the usual end
                // of a turn of attacks.
                if (!can_pay(critter, hit_mode)) return -1;
                break;
            }
            case kAttackCheckNoAmmo: {
                bool loaded = reload_from_inventory(critter, weapon);
                if (!still_there()) return -1;
                // If a script took the weapon, only this pass ends; the next one is checked
                // without a weapon.
                if (weapon == nullptr) break;
                if (!loaded) {
                    // Only when the inventory gave nothing does the critter look for a box on the
                    // ground, which may cost it a walk.
                    Object* lying = ai_search_environ(critter, kItemAmmo);
                    Object* ammo = lying != nullptr ? ai_pick_up(critter, lying) : nullptr;
                    if (!still_there()) return -1;
                    if (weapon == nullptr) break;
                    loaded = ammo != nullptr && load_from(weapon, ammo);
                    if (!still_there()) return -1;
                    if (weapon == nullptr) break;
                }
                if (loaded) {
                    play_weapon_sound(kWeaponSfxReady, weapon, hit_mode, nullptr, -1);
                    ai_print_msg(critter, kMsgReloads, weapon);
                    if (!still_there()) return -1;
                    // Only a reload that worked is paid for, and only once the critter is known to
                    // exist still.
                    spend(critter, kReloadCost);
                } else {
                    play_weapon_sound(kWeaponSfxOutOfAmmo, weapon, hit_mode, target, -1);
                    ai_print_msg(critter, kMsgOutOfAmmo, weapon);
                    if (!still_there()) return -1;
                    inven_unwield_anim(critter, 1, 1);
                    combat_wait_for_sequences();
                    if (!still_there()) return -1;
                    // The empty weapon is now an ordinary inventory item. The search passes over a
                    // ranged weapon with no rounds and no fitting box, so it is not simply wielded
                    // again.
                    switch_weapons();
                }
                break;
            }
            case kAttackCheckOutOfRange:
                if (combat_to_hit_no_range(critter, target, kHitLocationUncalled, hit_mode) < min) {
                    debug_printf("%s: FLEEING: Can't possibly Hit Target!", name_of(critter));
                    ai_run_away(critter, target);
                    return 0;
                }
                if (weapon != nullptr) {
                    // An armed critter walks closer and leaves the new range to the next pass.
                    if (ai_move_steps_closer(critter, target, start_points, announced ? 0 : 1) == -1) return -1;
                    announced = true;
                } else {
                    // Success with a null weapon means punching was chosen, which still needs the
                    // critter to come closer; a real weapon may reach already, so that is checked
                    // first.
                    if (switch_weapons() == 0 && weapon != nullptr) break;
                    if (!still_there()) return -1;
                    if (ai_move_steps_closer(critter, target, action_points(critter), announced ? 0 : 1) == -1) return -1;
                    announced = true;
                }
                break;
            case kAttackCheckBlocked:
                if (ai_move_steps_closer(critter, target, action_points(critter), announced ? 0 : 1) == -1) return -1;
                announced = true;
                break;
            case kAttackCheckTargetDead:
                break;
            case kAttackCheckNoActionPoints:
            case kAttackCheckTwoHandedCrippled:
            case kAttackCheckArmsCrippled:
            default:
                // Another weapon or bare hands may cost less or need fewer arms. When even those
                // cannot be paid for, the attack ends.
                if (switch_weapons() == -1) return -1;
                break;
        }
    }
    return -1;
}

// ---- Drugs ----

void ai_check_drugs(Object* critter) {
    if (!is_critter(critter) || critter_body_type(critter) != 0) return;
    // These hold for settings without a case of their own: heal below half, and take nothing else.
    int percent = 50, chance = 0, stop_after = 0;
    // Round 0 counts as a third round as well.
    const bool third_round = combat_round() % 3 == 0;
    switch (ai_get_chem_use(critter)) {
        case kAiChemClean:
            return;
        case kAiChemStimsWhenHurtLittle:
            percent = 60;
            break;
        case kAiChemStimsWhenHurtLots:
            percent = 30;
            break;
        case kAiChemSometimes:
            chance = third_round ? 25 : 0;
            // A limit of 0, as left by the other settings, means no limit on the number of doses.
            stop_after = 1;
            break;
        case kAiChemAnytime:
            chance = third_round ? 75 : 0;
            stop_after = 2;
            break;
        case kAiChemAlways:
            chance = 100;
            break;
        default:
            break;
    }
    // Multiplied before dividing, in 64 bits. With 35 hit points at most and 50 percent the
    // threshold is 17, so the critter heals at 16 but not at 17.
    const int64_t threshold = int64_t{stat_value(critter, kStatMaxHitPoints)} * percent / 100;
    // Each dose may take the critter away (take_drug): it then takes no more.
    const ObjectHandle self = obj_handle(critter);
    bool taken = false;
    // Separates having found no drug from not having needed one; only the former leads to the
    // search of the ground.
    bool ran_out = false;
    // A refused dose costs points too, so the loop ends even if every dose is refused.
    while (critter_current_hp(critter) < threshold && action_points(critter) >= kDrugCost && !is_dead(critter)) {
        int index = -1;
        Object* drug = next_drug(critter, &index, is_healing);
        if (drug == nullptr) {
            ran_out = true;
            break;
        }
        // The call stands on the left so that it runs every time; the other way round, the first
        // success would stop further doses.
        taken = take_drug(critter, drug) || taken;
        if (critter == nullptr) return;
    }
    // The roll runs from 0 to 100, so a chance of 25 succeeds for 25 of 101 values, and a chance
    // of 0 never does.
    if (!taken && roll_random_range(0, 100) < chance) {
        int used = 0;
        while (action_points(critter) >= kDrugCost && !is_dead(critter) && (stop_after == 0 || used < stop_after)) {
            int index = -1;
            Object* drug =
                next_drug(critter, &index, [critter](int pid) { return desired(critter, pid) && !is_healing(pid); });
            if (drug == nullptr) {
                ran_out = true;
                break;
            }
            // Refused doses do not count towards the limit, though they use up points.
            if (take_drug(critter, drug)) {
                taken = true;
                ++used;
            }
            if (critter == nullptr) return;
        }
    }
    // The ground is searched only by a critter that took nothing and found its inventory lacking.
    if (taken || !ran_out) return;
    while (action_points(critter) >= kDrugCost && !is_dead(critter)) {
        Object* lying = ai_search_environ(critter, kItemDrug);
        if (lying == nullptr) lying = ai_search_environ(critter, kItemMisc);
        if (lying == nullptr) break;
        // Each pass either spends points on a dose or marks the item as tried, which brings the
        // loop to an end.
        Object* held = ai_pick_up(critter, lying);
        // Picking up runs scripts, so the critter is looked up again before it takes what it now
        // holds.
        critter = obj_from_handle(self);
        if (critter == nullptr) return;
        if (held != nullptr) take_drug(critter, held);
        if (critter == nullptr) return;
    }
}
