// The computation of one attack (chance to hit, the roll, criticals, damage
// through armour, knock-back, stray shots, bursts and blasts) and the
// application of its results to everybody it reached.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "game/actions.h"
#include "game/anim.h"
#include "game/art.h"
#include "game/combat_internal.h"
#include "game/combatai.h"
#include "game/config.h"
#include "game/critter.h"
#include "game/gconfig.h"
#include "game/intface.h"
#include "game/item.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/queue.h"
#include "game/roll.h"
#include "game/scripts.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/tile.h"
#include "game/trait.h"
#include "plib/debug.h"

namespace {

// Perks, traits and weapon perk codes the rules read.
enum {
    kPerkBonusRangedDamage = 4,
    kPerkSharpshooter = 14,
    kPerkSlayer = 23,
    kPerkSniper = 24,
    kPerkSilentDeath = 25,
    kPerkLivingAnatomy = 97,
    kPerkPyromaniac = 101,
    kPerkStonewall = 104,
    kPerkWeaponHandling = 106,
    kPerkJinxed = 118,

    kTraitFinesse = 4,
    kTraitOneHander = 3,
    kTraitJinxed = 9,

    kWeaponPerkLongRange = 58,
    kWeaponPerkAccurate = 59,
    kWeaponPerkPenetrate = 60,
    kWeaponPerkKnockback = 61,
    kWeaponPerkScope = 64,
    kWeaponPerkNightSight = 66,
    kWeaponPerkKnockout = 117,

    kShotStep = 32,
    // Full light as determine_to_hit measures it. The player's light penalties there step at about
    // 40, 60 and 80 percent of this value: 26214, 39321 and 52428.
    kFullLight = 65536,
    // Ten ticks a second: 24 * 60 * 60 * 10 = 864000. critical_failure divides the game clock by
    // it to get whole days.
    kTicksPerGameDay = 864000,
    kAnimThrow = 18,
    kAnimKick = 17,
    kAnimBurst = 46,
    kAnimFlame = 47,
    kDamageTypeFire = 2,
    kDamageTypePlasma = 3,
    kDamageTypeElectrical = 5,
    kDamageTypeExplosion = 6,
    kKillTypeRobot = 10,
    kKillTypeAlien = 16,
    kPidNeverWorries = 0x010001E0,
    // Ceiling on the rounds of one burst. The count comes from weapon data and drives loops that
    // roll for each round, so an absurd value must not stall the game.
    kBurstMax = 500,
};

// Percent by HitLocation. determine_to_hit adds the full value for ranged and thrown attacks and
// half of it otherwise; compute_attack subtracts it from the critical chance. So the eyes, at -60,
// cost a shot 60 percent to hit but give a single shot 60 more on its critical chance.
constexpr int kLocationModifier[9] = {-40, -30, -30, 0, -20, -20, -60, -30, 0};

using CriticalEntry = CombatCritical;

// The player's table by location and level.
constexpr CriticalEntry kPlayerCriticals[9][6] = {
    {{3, 0, -1, 0, 0, 6500, 5000},
     {3, 0x800, 2, 3, 0x2, 6501, 6503},
     {3, 0x800, 2, 0, 0x2, 6501, 6503},
     {3, 0x802, 2, 2, 0x1, 6503, 6502},
     {3, 0x801, 6, 2, 0x40, 6502, 6504},
     {6, 0x800, 2, -2, 0x80, 6501, 6505}},
    {{2, 0, -1, 0, 0, 6506, 5000},
     {2, 0x8000, -1, 0, 0, 6507, 5000},
     {3, 0, 2, 0, 0x10, 6508, 6509},
     {3, 0x800, -1, 0, 0, 6501, 5000},
     {3, 0x810, -1, 0, 0, 6510, 5000},
     {3, 0x810, -1, 0, 0, 6510, 5000}},
    {{2, 0, -1, 0, 0, 6506, 5000},
     {2, 0x8000, -1, 0, 0, 6507, 5000},
     {3, 0, 2, 0, 0x20, 6508, 6509},
     {3, 0x800, -1, 0, 0, 6501, 5000},
     {3, 0x820, -1, 0, 0, 6511, 5000},
     {3, 0x820, -1, 0, 0, 6511, 5000}},
    {{3, 0, -1, 0, 0, 6512, 5000},
     {3, 0, -1, 0, 0, 6512, 5000},
     {3, 0x800, -1, 0, 0, 6508, 5000},
     {3, 0x802, -1, 0, 0, 6503, 5000},
     {4, 0x802, -1, 0, 0, 6503, 5000},
     {4, 0x802, 6, 2, 0x80, 6503, 6513}},
    {{3, 0, -1, 0, 0, 6512, 5000},
     {3, 0x2, -1, 0, 0, 6514, 5000},
     {3, 0x2, 2, 0, 0x8, 6514, 6515},
     {4, 0x80a, -1, 0, 0, 6516, 5000},
     {4, 0x80a, -1, 0, 0, 6516, 5000},
     {4, 0x809, -1, 0, 0, 6517, 5000}},
    {{3, 0, -1, 0, 0, 6512, 5000},
     {3, 0x2, -1, 0, 0, 6514, 5000},
     {3, 0x2, 2, 0, 0x4, 6514, 6515},
     {4, 0x806, -1, 0, 0, 6516, 5000},
     {4, 0x806, -1, 0, 0, 6516, 5000},
     {4, 0x805, -1, 0, 0, 6517, 5000}},
    {{3, 0, -1, 0, 0, 6518, 5000},
     {3, 0, 6, 3, 0x40, 6518, 6519},
     {3, 0x800, 6, 3, 0x40, 6501, 6519},
     {4, 0x8800, -1, 0, 0, 6520, 5000},
     {4, 0x8840, -1, 0, 0, 6521, 5000},
     {6, 0x80, -1, 0, 0, 6522, 5000}},
    {{3, 0, -1, 0, 0, 6523, 5000},
     {3, 0, 2, 0, 0x2, 6523, 6524},
     {3, 0x2, -1, 0, 0, 6524, 5000},
     {3, 0x2, 2, 4, 0x1, 6524, 6525},
     {4, 0x2, 2, 2, 0x1, 6524, 6525},
     {4, 0x1, -1, 0, 0, 6526, 5000}},
    {{3, 0, -1, 0, 0, 6512, 5000},
     {3, 0, -1, 0, 0, 6512, 5000},
     {3, 0x800, -1, 0, 0, 6508, 5000},
     {3, 0x802, -1, 0, 0, 6503, 5000},
     {4, 0x802, -1, 0, 0, 6503, 5000},
     {4, 0x802, 6, 2, 0x80, 6503, 6513}},
};

// The critters' table, which serves every kill type: the uncalled row
// equals the torso row, as in the player's table.
constexpr CriticalEntry kCritterCriticals[9][6] = {
    // head
    {{4, 0, -1, 0, 0, 5001, 5000},
     {4, 0, 2, 0, 0x2, 5001, 5002},
     {5, 0x2, 2, -1, 0x1, 5002, 5003},
     {5, 0x800, 2, -2, 0x1, 5004, 5003},
     {6, 0x801, 6, 0, 0x40, 5005, 5006},
     {6, 0x80, -1, 0, 0, 5007, 5000}},
    // left arm
    {{3, 0, -1, 0, 0, 5008, 5000},
     {3, 0x4000, -1, 0, 0, 5009, 5000},
     {4, 0, 2, -3, 0x10, 5010, 5011},
     {4, 0x10, -1, 0, 0, 5012, 5000},
     {4, 0x810, -1, 0, 0, 5012, 5000},
     {5, 0x810, -1, 0, 0, 5013, 5000}},
    // right arm
    {{3, 0, -1, 0, 0, 5008, 5000},
     {3, 0x4000, -1, 0, 0, 5009, 5000},
     {4, 0, 2, -3, 0x20, 5010, 5014},
     {4, 0x20, -1, 0, 0, 5015, 5000},
     {4, 0x820, -1, 0, 0, 5015, 5000},
     {5, 0x820, -1, 0, 0, 5016, 5000}},
    // torso
    {{3, 0, -1, 0, 0, 5017, 5000},
     {3, 0, -1, 0, 0, 5017, 5000},
     {4, 0x800, -1, 0, 0, 5018, 5000},
     {4, 0, 5, 0, 0x2, 5018, 5019},
     {5, 0x802, -1, 0, 0, 5020, 5000},
     {6, 0x802, -1, 0, 0, 5021, 5000}},
    // right leg
    {{3, 0, -1, 0, 0, 5022, 5000},
     {3, 0x2, -1, 0, 0, 5023, 5000},
     {4, 0, 5, 0, 0x8, 5022, 5024},
     {4, 0x8, -1, 0, 0, 5024, 5000},
     {4, 0x80a, -1, 0, 0, 5025, 5000},
     {5, 0x80a, -1, 0, 0, 5025, 5000}},
    // left leg
    {{3, 0, -1, 0, 0, 5022, 5000},
     {3, 0x2, -1, 0, 0, 5023, 5000},
     {4, 0, 5, 0, 0x4, 5022, 5024},
     {4, 0x4, -1, 0, 0, 5024, 5000},
     {4, 0x806, -1, 0, 0, 5025, 5000},
     {5, 0x806, -1, 0, 0, 5025, 5000}},
    // eyes
    {{4, 0, -1, 0, 0, 5026, 5000},
     {4, 0, 6, 0, 0x40, 5026, 5027},
     {6, 0, 6, -3, 0x40, 5028, 5027},
     {6, 0x840, -1, 0, 0, 5030, 5000},
     {8, 0x841, -1, 0, 0, 5031, 5000},
     {8, 0x841, -1, 0, 0, 5031, 5000}},
    // groin
    {{3, 0, -1, 0, 0, 5032, 5000},
     {3, 0, 2, -3, 0x2, 5032, 5033},
     {3, 0x2, -1, 0, 0, 5033, 5000},
     {4, 0x2, 2, -3, 0x1, 5033, 5034},
     {4, 0x1, -1, 0, 0, 5034, 5000},
     {6, 0x1, 0, 0, 0x80, 5035, 5029}},
    // uncalled
    {{3, 0, -1, 0, 0, 5017, 5000},
     {3, 0, -1, 0, 0, 5017, 5000},
     {4, 0x800, -1, 0, 0, 5018, 5000},
     {4, 0, 5, 0, 0x2, 5018, 5019},
     {5, 0x802, -1, 0, 0, 5020, 5000},
     {6, 0x802, -1, 0, 0, 5021, 5000}},
};

// The attacker's misfortune by the weapon's table number and level.
constexpr uint32_t kCriticalFailures[7][5] = {
    {0, 0x8000, 0x8000, 0x80002, 0x200000},      {0, 0x8000, 0x4000, 0x100000, 0x10000},
    {0, 0x20000, 0x4000, 0x100000, 0x2000},      {0x8000, 0x28000, 0xC000, 0x100000, 0x9000},
    {0x40000, 0x4000, 0x84000, 0x100000, 0x1000}, {0x8000, 0x40000, 0x2000, 0x100000, 0x9002},
    {0, 0x8000, 0x100000, 0x2000, 0x9400},
};

// Drawn with equal odds by a roll of 0 to 3, for attacker and defender alike, wherever the
// random-limb marker has to be turned into one definite limb.
constexpr uint32_t kRandomLimbs[4] = {kDamageCrippledLeftLeg, kDamageCrippledRightLeg, kDamageCrippledLeftArm,
                                      kDamageCrippledRightArm};
// What a critter keeps of an attack's flags.
constexpr uint32_t kLastingFlags = 0x80FF;

// Accepts NULL, so callers test pointer and kind in one step. It must come before cd(), which
// checks nothing.
bool is_critter(const Object* obj) { return obj != nullptr && pid_type(obj->pid) == kPidTypeCritter; }
// Precondition: the object is not NULL and is a critter. The combat data belongs to critters, and
// this accessor tests neither condition.
CombatData& cd(Object* critter) { return critter->data.critter.combat; }
bool is_dead(Object* critter) { return (cd(critter).damage_flags & kDamageDead) != 0; }
bool proto_flag(Object* obj, int mask) { return obj != nullptr && critter_proto_flag_test(obj->pid, mask) != 0; }

// Brings a 64-bit sum back to int. With the default lower bound -3 becomes 0 and 3000000000
// becomes INT_MAX; callers add in 64 bits first, so the sum itself cannot wrap.
int clamp_int(int64_t value, int64_t lo = 0) { return static_cast<int>(std::clamp<int64_t>(value, lo, INT_MAX)); }

// Damage types, table numbers and locations come from prototypes and
// scripts: out-of-range ones take the first row (the torso for locations).
int damage_type_index(int type) { return type >= 0 && type <= 6 ? type : 0; }
int location_index(int location) { return location >= 0 && location <= 8 ? location : kHitLocationTorso; }

// The fallback is put back after a failed read, so the result does not depend on what the failed
// call left in value.
int preference(const char* key, int fallback) {
    int value = fallback;
    if (!config_get_int(&game_config, "preferences", key, &value)) value = fallback;
    return value;
}

// The player counts even without a team comparison. Both determine_to_hit and compute_damage apply
// the difficulty setting to attackers for whom this is false, so the player's allies are
// unaffected by it.
bool on_player_team(Object* critter) {
    return critter == obj_dude || (is_critter(critter) && obj_dude != nullptr && cd(critter).team == cd(obj_dude).team);
}

// Looks the weapon up from the attacker's hit mode and not from the attack record. Code that must
// follow the record's weapon, such as compute_attack, asks item_weapon_attack_type with a->weapon
// instead.
int attack_type(Object* attacker, int hit_mode) {
    return item_weapon_attack_type(item_hit_mode_item(attacker, hit_mode), hit_mode);
}

// Throws of damage types 3, 5 and 6.
bool is_thrown_explosive(int animation, int damage_type) {
    return animation == kAnimThrow && (damage_type == kDamageTypePlasma || damage_type == kDamageTypeElectrical ||
                                       damage_type == kDamageTypeExplosion);
}

// The request's bonuses and limits count just while the combat loop runs, so an attack computed
// outside combat is unaffected by a leftover request. Test this before reading combat_request,
// since it covers the NULL case too.
bool request_holds() { return combat_request != nullptr && (combat_state & kCombatStateRunning) != 0; }

// The first object in the line of fire, passing over pass; NULL for none.
Object* first_in_line(Object* shooter, int from, int to, Object* pass) {
    // The variable works both ways: it goes in holding the object to ignore and comes back holding
    // the object found.
    Object* blocker = pass;
    anim_make_straight_path_blocking(shooter, from, to, nullptr, &blocker, kShotStep, obj_shoot_blocking_at);
    return blocker;
}

// Where a walk along a line goes on after a critter: its tile, or one step
// past it toward the goal when it stands on several hexes.
int tile_past(Object* critter, int goal) {
    // A single-hex critter's own tile is the new start, so the caller must also hand that critter
    // to first_in_line as pass, or the walk would find it again. A multi-hex critter needs the
    // extra step to get clear of its middle. Callers compare the result with the old start to
    // notice a walk that no longer advances.
    if ((critter->flags & kObjectMultiHex) == 0) return critter->tile;
    return tile_step_in_direction(critter->tile, tile_direction_to(critter->tile, goal), 1);
}

int roll_percent() { return roll_random_range(1, 100); }

void knockout_check(Attack* a) {
    // Applies to weapons with the knockout perk. A strength of 10 gives a 2 percent chance (10 -
    // 8), and a strength of 8 or less gives none. On a critical hit critical_hit sets the flag
    // without a roll.
    if (item_weapon_perk(a->weapon) != kWeaponPerkKnockout) return;
    if (roll_percent() <= stat_value(a->attacker, kStatStrength) - 8) a->defender_flags |= kDamageKnockedOut;
}

// weapon_dropped is meaningless for a critter that cannot drop its items or
// whose hand holds a hidden item.
bool cannot_drop(Object* critter) {
    // A non-critter counts as unable to drop, so the flag is removed for it. The prototype's
    // no-drop flag binds the player as well; the hidden-item test that follows does not, and it
    // looks at the right hand.
    if (!is_critter(critter)) return true;
    if (proto_flag(critter, kCritterNoDrop)) return true;
    if (critter == obj_dude) return false;
    Object* item = item_hit_mode_item(critter, kHitModeRightPrimary);
    return item != nullptr && item_is_hidden(item);
}

// The inputs are treated differently: a location out of range falls back to the torso row, but a
// level or kill type out of range gives NULL, which callers must check. The kill type is checked
// for range without choosing a row, and not at all for the player's table. The pointer leads into
// constant tables and is not to be freed.
const CriticalEntry* critical_entry(bool player, int kill_type, int location, int level) {
    if (level < 0 || level > 5) return nullptr;
    const int row = location_index(location);
    if (player) return &kPlayerCriticals[row][level];
    if (kill_type < 0 || kill_type > 18) return nullptr;
    return &kCritterCriticals[row][level];
}

// Returns the damage multiplier in halves for compute_damage and records the flags and message of
// the critical. A target that cannot suffer criticals returns 2, normal damage, with no critical
// flag set, so the attack goes on as an ordinary hit.
int critical_hit(Attack* a) {
    Object* defender = a->defender;
    if (!is_critter(defender) || proto_flag(defender, kCritterNoCriticals)) return 2;
    a->attacker_flags |= kDamageCritical;
    // The stat shifts the draw toward the heavier levels. A roll of 85 with a stat of 20 makes
    // 105, level 5; with a stat of 0 the draw stops at 100, so level 5 is out of reach.
    const int64_t draw = int64_t{roll_percent()} + stat_value(a->attacker, kStatBetterCriticals);
    int level = 5;
    if (draw <= 20) {
        level = 0;
    } else if (draw <= 45) {
        level = 1;
    } else if (draw <= 70) {
        level = 2;
    } else if (draw <= 90) {
        level = 3;
    } else if (draw <= 100) {
        level = 4;
    }
    // The player's table is for the player as victim, not as attacker.
    const CriticalEntry* entry = critical_entry(defender == obj_dude, critter_kill_type(defender),
                                                a->defender_hit_location, level);
    // A kill type outside the table gets what a non-critter gets.
    if (entry == nullptr) {
        // Takes back the flag set above, because later steps in compute_attack and the messages
        // read it as a real critical.
        a->attacker_flags &= ~kDamageCritical;
        return 2;
    }
    a->defender_flags |= entry->flags;
    int message = entry->message;
    // A stat of -1 means no test. For the player's head at level 1 the entry tests stat 2 with
    // modifier 3; a failure adds flag 0x2 to 0x800 and replaces message 6501 with 6503.
    if (entry->stat != -1 && stat_roll_check(defender, entry->stat, entry->modifier, nullptr) < ROLL_SUCCESS) {
        a->defender_flags |= entry->failure_flags;
        message = entry->failure_message;
    }
    a->critical_message_id = message;
    // Runs after the failure flags are merged, since either set may carry the marker. The marker
    // is exchanged for one concrete limb flag, so the steps that apply the attack meet a definite
    // injury.
    if ((a->defender_flags & kDamageCripplesRandomLimb) != 0) {
        a->defender_flags &= ~kDamageCripplesRandomLimb;
        a->defender_flags |= kRandomLimbs[roll_random_range(0, 3)];
    }
    if (item_weapon_perk(a->weapon) == kWeaponPerkKnockout) a->defender_flags |= kDamageKnockedOut;
    // Checked last, when all flag sources are in, so a drop cannot slip back in for a critter
    // whose items must stay.
    if ((a->defender_flags & kDamageWeaponDropped) != 0 && cannot_drop(defender)) {
        a->defender_flags &= ~kDamageWeaponDropped;
    }
    return entry->multiplier;
}

// The first critter of the AI's list, from a random place round, that the
// attacker faces and could attack instead.
Object* random_target(Attack* a) {
    // Starts at a random index and wraps round, so each entry is looked at once at most: with 5
    // combatants and a start of 3 the order is 3, 4, 0, 1, 2. The first suitable one wins. NULL,
    // an empty list or nobody suitable all give NULL.
    int count = 0;
    Object** list = combatai_combatants(&count);
    if (list == nullptr || count <= 0) return nullptr;
    const int start = roll_random_range(0, count - 1);
    for (int i = 0; i < count; i++) {
        Object* c = list[(start + i) % count];
        if (c == nullptr || c == a->attacker || c == a->defender || !is_critter(c)) continue;
        if (action_faces(a->attacker, c) && combat_check_attack(a->attacker, c, a->hit_mode, 0) == 0) return c;
    }
    return nullptr;
}

// Clearing the hit flag first matters twice: compute_damage then deals to the attacker, and an
// early return leaves a plain miss, which compute_attack sends on to missed_landing.
void critical_failure(Attack* a, int rounds, bool ranged) {
    a->attacker_flags &= ~kDamageHit;
    Object* attacker = a->attacker;
    if (proto_flag(attacker, kCritterNoCriticals)) return;
    // The player is spared critical failures during the first six days of the game clock, that is
    // below 5184000 ticks.
    if (attacker == obj_dude && game_clock_ticks() / kTicksPerGameDay < 6) return;
    // Luck 5 is neutral and each point shifts the draw by 5. With luck 8 a roll of 60 becomes 45,
    // level 1; with luck 2 a roll of 85 becomes 100, level 4, the last column of the table.
    const int64_t draw = int64_t{roll_percent()} - 5 * (int64_t{stat_value(attacker, kStatLuck)} - 5);
    int level = 4;
    if (draw <= 20) {
        level = 0;
    } else if (draw <= 50) {
        level = 1;
    } else if (draw <= 75) {
        level = 2;
    } else if (draw <= 95) {
        level = 3;
    }
    int table = item_weapon_crit_fail_table(a->weapon);
    if (table < 0 || table > 6) table = 0;
    uint32_t effect = kCriticalFailures[table][level];
    // A zero entry means nothing special happens. The critical flag is not yet set here, so the
    // attack counts as an ordinary miss from now on.
    if (effect == 0) return;
    a->attacker_flags |= kDamageCritical;
    if ((effect & kDamageWeaponDropped) != 0 &&
        (proto_flag(attacker, kCritterNoDrop) || (a->weapon != nullptr && item_is_hidden(a->weapon)))) {
        effect &= ~kDamageWeaponDropped;
    }
    a->attacker_flags |= effect;
    // The hit flag is still clear, so both branches deal to the attacker at normal damage (2
    // halves). A ranged weapon turns its fired rounds on its user; anything else, and an exploding
    // weapon, counts as one round.
    if ((effect & kDamageHitsSelf) != 0) {
        compute_damage(a, ranged ? rounds : 1, 2);
    } else if ((effect & kDamageWeaponExplodes) != 0) {
        compute_damage(a, 1, 2);
    }
    // Must come after compute_damage, which overwrites attacker_damage; the 1 to 5 extra points
    // are added to whatever it left.
    if ((effect & kDamageHurtsSelf) != 0) a->attacker_damage = clamp_int(int64_t{a->attacker_damage} + roll_random_range(1, 5));
    // Takes effect at once, while the attack is still being computed. The later charge in
    // combat_attack is held at 0, so the points do not go negative.
    if ((effect & kDamageLosesNextTurn) != 0 && is_critter(attacker)) cd(attacker).action_points = 0;
    if ((effect & kDamageLosesAmmo) != 0) {
        // Replaces the count of fired rounds with all the weapon holds. compute_attack has already
        // applied item_weapon_rounds_doubling by now, so this total is not passed through it. For
        // an attack that is not ranged the flag is removed instead.
        if (ranged) {
            a->ammo_quantity = item_ammo_quantity(a->weapon);
        } else {
            a->attacker_flags &= ~kDamageLosesAmmo;
        }
    }
    if ((a->attacker_flags & kDamageCripplesRandomLimb) != 0) {
        a->attacker_flags &= ~kDamageCripplesRandomLimb;
        a->attacker_flags |= kRandomLimbs[roll_random_range(0, 3)];
    }
    // Kept last because it sets the hit flag: any damage computed afterwards would land on the new
    // defender and not on the attacker. With the flag set, compute_attack also skips
    // missed_landing, and the critical flag is cleared so the new victim takes a plain hit.
    if ((effect & kDamageHitsRandomTarget) != 0) {
        Object* other = random_target(a);
        if (other != nullptr) {
            a->defender = other;
            a->attacker_flags |= kDamageHit;
            a->attacker_flags &= ~kDamageCritical;
            a->defender_hit_location = kHitLocationTorso;
            compute_damage(a, ranged ? rounds : 1, 2);
        }
        // Done even when nobody else was found, so the attack then points at the tile of the
        // defender it already had.
        if (a->defender != nullptr) a->tile = a->defender->tile;
    }
}

// The struck object becomes the defender with one round at the normal
// multiplier.
void strike_instead(Attack* a, Object* struck) {
    // original_defender is left alone on purpose of the record: combat_apply_attack compares the
    // two to see that the attack was redirected. Damage from compute_damage replaces the old
    // value, and is 0 when the struck object is not a critter.
    a->defender = struck;
    a->tile = struck->tile;
    a->defender_hit_location = kHitLocationTorso;
    a->attacker_flags |= kDamageHit;
    compute_damage(a, 1, 2);
}

// A missed shot may strike somebody or something further along its line.
// Gives 1 when it struck; *line_end, when given, receives the end of the
// line it followed (-1 when it followed none).
int stray_shot(Attack* a, int chance_location, int* line_end = nullptr) {
    if (line_end != nullptr) *line_end = -1;
    Object* attacker = a->attacker;
    Object* defender = a->defender;
    // Set before any early return, so a miss is recorded at the torso whatever was aimed at. The
    // aimed location still arrives as chance_location and enters the chances of bystanders.
    a->defender_hit_location = kHitLocationTorso;
    if (attacker == nullptr || defender == nullptr || attacker->tile < 0 || defender->tile < 0) return 0;
    const int range = item_weapon_range(attacker, a->hit_mode);
    const int end = tile_along_screen_line(attacker->tile, defender->tile, range);
    if (line_end != nullptr) *line_end = end;
    int from = attacker->tile;
    Object* pass = nullptr;
    // The bound keeps a line crowded with objects, or one that circles, from running without end;
    // after 64 objects the shot counts as having struck nobody.
    for (int guard = 0; guard < 64; guard++) {
        Object* next = first_in_line(attacker, from, end, pass);
        if (next == nullptr) return 0;
        // The one aimed at was already missed, so the shot goes past without a second roll.
        if (next != a->original_defender) {
            // Anything that is not a critter, once it stops the line, is struck without a roll.
            if (!is_critter(next)) {
                strike_instead(a, next);
                return 1;
            }
            // A corpse in the way is struck 5 percent of the time, a living bystander at a third
            // of the normal chance: 60 percent gives 20. A negative chance stays below the lowest
            // roll of 1 and cannot strike.
            const int threshold = is_dead(next)
                                      ? 5
                                      : determine_to_hit(attacker, attacker->tile, next, chance_location, a->hit_mode, 1) / 3;
            if (roll_percent() <= threshold) {
                strike_instead(a, next);
                return 1;
            }
        }
        const int after = tile_past(next, end);
        // Without progress the same object would be found again, and at the end tile there is no
        // line left to follow.
        if (after == from || after == end) return 0;
        from = after;
        pass = next;
    }
    return 0;
}

// Where a missed ranged or thrown attack lands, and what it strikes there.
void missed_landing(Attack* a, bool thrown_explosive) {
    Object* attacker = a->attacker;
    Object* defender = a->defender;
    if (attacker == nullptr || defender == nullptr || defender->tile < 0 || attacker->tile < 0) return;
    int landing;
    if (thrown_explosive) {
        // The scatter is up to half the distance thrown, at least one hex: a throw of 9 hexes
        // lands 1 to 4 hexes from the target, in a random direction.
        const int distance = std::max(1, tile_hex_distance(attacker->tile, defender->tile) / 2);
        landing = tile_step_in_direction(defender->tile, roll_random_range(0, 5), roll_random_range(1, distance));
    } else {
        // A plain shot flies on along the line through the target to the weapon's range.
        landing = tile_along_screen_line(attacker->tile, defender->tile, item_weapon_range(attacker, a->hit_mode));
    }
    a->tile = landing;
    // Looks between the target and the landing tile, passing over the target that was just missed.
    // When nothing lies between, the object standing on the landing tile itself is taken.
    Object* struck = first_in_line(attacker, defender->tile, landing, defender);
    if (struck == nullptr) struck = obj_blocking_at(nullptr, landing, defender->elevation);
    if (struck == defender) struck = nullptr;
    // If nothing is struck, a->tile keeps the landing tile and the hit flag stays clear;
    // compute_explosion_on_extras then uses that tile as the centre. If something is struck, the
    // centre moves to the new defender.
    if (struck != nullptr && (struck->flags & kObjectShotPasses) == 0) strike_instead(a, struck);
}

// Works in a fixed order: range, chance, roll, rerating of the roll by perks and traits,
// ammunition, the hit or miss itself, blasts, and deaths last. Results go into the record alone,
// apart from the attacker's action points, which a critical failure may zero. The record must come
// from combat_attack_init.
int compute_attack(Attack* a) {
    Object* attacker = a->attacker;
    Object* defender = a->defender;
    const int h = a->hit_mode;
    if (attacker == nullptr) return -1;
    // An attack without a defender, such as one at a tile, passes this test.
    if (defender != nullptr && item_weapon_range(attacker, h) < obj_distance(attacker, defender)) return -1;
    int animation = item_hit_mode_animation(attacker, h);
    const int location = location_index(a->defender_hit_location);
    const int chance = determine_to_hit(attacker, attacker->tile, defender, location, h, 1);
    const int dt = item_weapon_damage_type(attacker, a->weapon);
    const bool thrown_explosive = is_thrown_explosive(animation, dt);
    if (thrown_explosive) animation = kAnimThrow;
    const int aimed_location = location == kHitLocationUncalled ? kHitLocationTorso : location;
    // From here on the record holds the torso for an uncalled attack, so tables and messages see a
    // real body part. The chance was computed before with the uncalled row, which has the same
    // modifier of 0.
    a->defender_hit_location = aimed_location;

    int hits = 1;
    int rounds = 1;
    RollResult roll;
    if (animation == kAnimBurst || animation == kAnimFlame) {
        // A stray round inside may replace a->defender, while the local defender still names the
        // one aimed at. hits is later the number of rounds compute_damage rolls for the defender.
        roll = compute_spray(a, chance, &hits, &rounds, animation);
    } else {
        // Subtracting the negative modifier raises the critical chance for hard locations: a
        // critical chance of 5 at the eyes becomes 5 + 60 = 65, and at the torso it stays 5.
        roll = roll_check(chance, stat_value(attacker, kStatCriticalChance) - kLocationModifier[aimed_location], nullptr);
    }
    // The player's jinx reaches whoever attacks.
    if (roll == ROLL_FAILURE && (trait_is_selected(kTraitJinxed) || perk_rank(obj_dude, kPerkJinxed) > 0) &&
        roll_random_range(0, 1) == 1) {
        // Half of the plain misses become critical ones. A success is left alone.
        roll = ROLL_CRITICAL_FAILURE;
    }

    const int type = item_weapon_attack_type(a->weapon, h);
    int multiplier = 2;
    // These perks and special moves belong to the player and need a blow that already succeeded;
    // they raise its quality and do not turn a miss into a hit.
    if ((type == kAttackTypeUnarmed || type == kAttackTypeMelee) && roll >= ROLL_SUCCESS && attacker == obj_dude) {
        if (perk_rank(obj_dude, kPerkSlayer) > 0) roll = ROLL_CRITICAL_SUCCESS;
        if (perk_rank(obj_dude, kPerkSilentDeath) > 0 && defender != nullptr && !action_facing_differs(obj_dude, defender) &&
            critter_dude_flag_test(kDudeStateSneaking) && (!is_critter(defender) || obj_from_handle(cd(defender).who_hit_me) != obj_dude)) {
            // Four halves is double damage, for a sneaking player behind a target that was not
            // last hurt by the player. It counts for a plain success; a critical takes its
            // multiplier from the table instead.
            multiplier = 4;
        }
        // Chance in percent, by hit mode, that a successful special blow becomes critical. Mode
        // 13, for example, does so on a roll of 40 or less; modes not listed roll nothing.
        int special = 0;
        switch (h) {
            case 9:
            case 16:
                special = 5;
                break;
            case 11:
            case 18:
                special = 10;
                break;
            case 10:
                special = 15;
                break;
            case 12:
                special = 20;
                break;
            case 13:
                special = 40;
                break;
            case 19:
                special = 50;
                break;
            default:
                break;
        }
        if (special > 0 && roll_percent() <= special) roll = ROLL_CRITICAL_SUCCESS;
    }
    const bool ranged = type == kAttackTypeRanged;
    if (ranged) {
        // The rounds fired, which is 1 for a single shot. This is what gets used up, whatever the
        // number of hits.
        a->ammo_quantity = rounds;
        // A second chance at a critical: with luck 7 a roll of 1 to 7 out of 10 promotes the hit,
        // 70 percent.
        if (roll == ROLL_SUCCESS && attacker == obj_dude && perk_rank(obj_dude, kPerkSniper) > 0 &&
            roll_random_range(1, 10) <= stat_value(obj_dude, kStatLuck)) {
            roll = ROLL_CRITICAL_SUCCESS;
        }
    } else if (a->weapon != nullptr && item_ammo_capacity(a->weapon) > 0) {
        // A weapon that is not ranged but holds charges spends one per attack, hit or miss.
        a->ammo_quantity = 1;
    }
    // May adjust the count in place. Its failure ends the attack before the results are worked
    // out.
    if (item_weapon_rounds_doubling(a->weapon, &a->ammo_quantity) == -1) return -1;

    switch (roll) {
        case ROLL_CRITICAL_SUCCESS: {
            // The critical comes before the damage, since its flags may include the armour bypass
            // that compute_damage reads. The hit flag must be set before compute_damage too, or
            // the damage would go to the attacker.
            const int critical = critical_hit(a);
            a->attacker_flags |= kDamageHit;
            knockout_check(a);
            compute_damage(a, hits, critical);
            break;
        }
        case ROLL_SUCCESS:
            a->attacker_flags |= kDamageHit;
            knockout_check(a);
            compute_damage(a, hits, multiplier);
            break;
        case ROLL_FAILURE:
            if (ranged || type == kAttackTypeThrown) stray_shot(a, aimed_location);
            break;
        case ROLL_CRITICAL_FAILURE:
            critical_failure(a, rounds, ranged);
            break;
    }
    // Still a plain miss: no stray victim, no critical failure with an effect. A critical failure
    // whose table entry was 0 ends up here as well.
    if ((ranged || type == kAttackTypeThrown) && (a->attacker_flags & (kDamageHit | kDamageCritical)) == 0) {
        missed_landing(a, thrown_explosive);
    }
    // False for a critical failure that struck nobody: the explosive then does not go off at the
    // target. It is true for any hit, including one redirected to a random target, and for a plain
    // miss, which bursts where it landed.
    const bool hit_or_plain = (a->attacker_flags & kDamageHit) != 0 || (a->attacker_flags & kDamageCritical) == 0;
    if ((dt == kDamageTypeExplosion || thrown_explosive) && hit_or_plain) {
        compute_explosion_on_extras(a, 0, thrown_explosive ? 1 : 0, 0);
    } else if ((a->attacker_flags & kDamageWeaponExplodes) != 0) {
        // The weapon blew up in the attacker's hands, so the blast is centred there. The
        // attacker's own share was dealt in critical_failure; the rings start one hex out.
        compute_explosion_on_extras(a, 1, 0, 0);
    }
    // Must follow every damage computation above, because it compares the final figures with the
    // hit points.
    attack_check_deaths(a);
    return 0;
}

// The attacker's kind of scratch record: a copy of the attack aimed at one
// critter, whose results are read back by the caller.
Attack scratch_for(const Attack* a, Object* target) {
    // The hit flag is preset so that compute_damage writes to the defender's fields, which is
    // where the callers read. The weapon is copied from the attack rather than left to the init.
    // The real attack's record stays untouched.
    Attack s;
    combat_attack_init(&s, a->attacker, target, a->hit_mode, kHitLocationTorso);
    s.weapon = a->weapon;
    s.attacker_flags = kDamageHit;
    return s;
}

// The to-hit chances of one burst's critters. Nothing a burst works out moves
// a critter or changes what a chance reads, so each critter's chance is
// computed once for all three lines; a chance low enough to be logged is
// computed (and logged) each time, as it always was.
struct BurstChances {
    static constexpr int kMax = 16;
    Object* critter[kMax];
    int chance[kMax];
    int count = 0;
};

// Chances below -100 are kept out of the memo because determine_to_hit logs them each time. When
// 16 critters are stored, further ones are computed anew, which costs time but gives the same
// result.
int burst_chance(BurstChances* memo, Attack* a, Object* c) {
    for (int i = 0; i < memo->count; i++) {
        if (memo->critter[i] == c) return memo->chance[i];
    }
    const int chance = determine_to_hit(a->attacker, a->attacker->tile, c, kHitLocationTorso, a->hit_mode, 1);
    if (chance >= -100 && memo->count < BurstChances::kMax) {
        memo->critter[memo->count] = c;
        memo->chance[memo->count] = chance;
        ++memo->count;
    }
    return chance;
}

// One line of a burst or a flame. Gives the hits on the defender.
int spray_line(Attack* a, int end_tile, int rounds, int animation, BurstChances* chances) {
    // Walks from critter to critter along the line, carrying the unused rounds on. Defender hits
    // are just counted here, for compute_attack to turn into damage later; other critters get
    // their damage at once and go into the extras, which the three lines of a burst share.
    Object* attacker = a->attacker;
    const bool flame = animation == kAnimFlame;
    int defender_hits = 0;
    int from = attacker->tile;
    Object* pass = nullptr;
    int r = rounds;
    for (int guard = 0; guard < 64; guard++) {
        // Once six extras are listed the line ends, even if the defender stands further along it.
        if (a->extras_count >= kAttackExtrasMax) break;
        if (!flame && r <= 0) break;
        if (from == end_tile) break;
        Object* c = first_in_line(attacker, from, end_tile, pass);
        // A wall or other object stops the line, and the rounds left over are lost.
        if (c == nullptr || !is_critter(c)) break;
        const int chance = burst_chance(chances, a, c);
        // A flame is not used up by those it burns: each critter reached gets one fresh try.
        if (flame) r = 1;
        int hits = 0;
        // The first miss lets the remaining rounds fly on to the next critter, and the missing
        // roll itself spends none. With 5 rounds and a chance of 60, rolls of 20, 45 and 80 give 2
        // hits and 3 rounds that go on.
        while (r > 0 && roll_percent() <= chance) {
            ++hits;
            --r;
        }
        if (hits > 0) {
            if (c == a->defender) {
                defender_hits += hits;
            } else {
                int at = -1;
                for (int i = 0; i < a->extras_count; i++) {
                    if (a->extras[i] == c) at = i;
                }
                // Worked out on a scratch record at the normal multiplier, since a critical on the
                // defender does not extend to bystanders.
                Attack s = scratch_for(a, c);
                compute_damage(&s, hits, 2);
                if (at < 0) {
                    at = a->extras_count++;
                    a->extras[at] = c;
                    a->extras_hit_location[at] = kHitLocationTorso;
                    a->extras_damage[at] = s.defender_damage;
                    a->extras_flags[at] = s.defender_flags;
                    a->extras_knockback[at] = s.defender_knockback;
                } else if (!flame) {
                    // A critter struck by a second line of a burst adds up its damage, flags and
                    // knock-back. The test above leaves out flames, so a critter in two flame
                    // lines is burnt once.
                    a->extras_damage[at] = clamp_int(int64_t{a->extras_damage[at]} + s.defender_damage);
                    a->extras_flags[at] |= s.defender_flags;
                    a->extras_knockback[at] = static_cast<int32_t>(
                        std::clamp<int64_t>(int64_t{a->extras_knockback[at]} + s.defender_knockback, 0, kAttackKnockbackMax));
                }
            }
        }
        const int after = tile_past(c, end_tile);
        if (after == from) break;
        from = after;
        pass = c;
    }
    // For a flame, the defender's damage comes from the direct or stray hit in compute_spray
    // alone, so hits met on the lines are not added.
    return flame ? 0 : defender_hits;
}

}  // namespace

// Builds the chance in 64 bits by adding base skill, distance, handling, armour, location, light
// and difficulty in turn. The cap of 95 comes last, so bonuses beyond it can still make up for
// penalties. The tile may differ from where the attacker stands, which lets callers ask about a
// position before moving there.
int determine_to_hit(Object* attacker, int tile, Object* target, int hit_location, int hit_mode, int use_range) {
    if (attacker == nullptr) return 0;
    const int location = location_index(hit_location);
    Object* weapon = item_hit_mode_item(attacker, hit_mode);
    const bool weapon_mode = weapon != nullptr && hit_mode >= kHitModeLeftPrimary && hit_mode <= kHitModeRightSecondary;
    int64_t chance;
    if (weapon_mode) {
        chance = item_weapon_skill_value(attacker, hit_mode);
    } else if (weapon == nullptr || hit_mode == kHitModePunch || hit_mode == kHitModeKick ||
               (hit_mode >= kHitModeUnarmedFirst && hit_mode <= kHitModeLast)) {
        chance = skill_value(attacker, kSkillUnarmed);
    } else {
        // Any other mode with an item in hand has no skill behind it and starts from 0.
        chance = 0;
    }
    const bool blinded = is_critter(attacker) && (cd(attacker).damage_flags & kDamageBlinded) != 0;
    bool ranged_rule = false;
    if (weapon_mode) {
        const int type = item_weapon_attack_type(weapon, hit_mode);
        if (type == kAttackTypeRanged || type == kAttackTypeThrown) {
            ranged_rule = true;
            // Hexes of distance cancelled per point of perception, further down: 2 normally, 4 for
            // long range, 5 for a scope.
            int multiplier = 2;
            int free_range = 0;
            const int perk = item_weapon_perk(weapon);
            if (perk == kWeaponPerkLongRange) multiplier = 4;
            if (perk == kWeaponPerkScope) {
                multiplier = 5;
                free_range = 8;
            }
            // No target, or a distance outside 0 to 10000, counts as 0 hexes, which keeps a tile
            // off the grid from producing an enormous penalty.
            int64_t d = target != nullptr ? tile_hex_distance(tile, target->tile) : 0;
            if (d < 0 || d > 10000) d = 0;
            const int64_t perception = stat_value(attacker, kStatPerception);
            // Below 8 hexes a scope hinders: the distance grows by 8 and perception does not help.
            // A target at 5 hexes counts as 13, a penalty of 52 percent.
            if (d < free_range) {
                d += free_range;
            } else if (attacker == obj_dude) {
                // The player's perception counts as two points less. At 20 hexes with perception 6
                // and a multiplier of 2 the player is left with 20 - 8 = 12, a penalty of 48; any
                // other critter with 20 - 12 = 8, a penalty of 32.
                d -= multiplier * (perception - 2);
            } else {
                d -= multiplier * perception;
            }
            // Limits the bonus for short range: with perception 6 the distance stops at -12, worth
            // +48. The Sharpshooter reduction comes after the limit and so can go past it, at 8
            // percent a rank.
            d = std::max(d, -2 * perception);
            if (attacker == obj_dude) d -= 2 * int64_t{perk_rank(obj_dude, kPerkSharpshooter)};
            // Blindness triples the penalty but leaves a bonus as it is: 10 effective hexes cost
            // 120 instead of 40, while -10 still gives +40.
            const int64_t modifier = d < 0 ? -4 * d : (blinded ? -12 * d : -4 * d);
            // Without use_range a short-range bonus still counts; the penalty alone is dropped.
            if (use_range || modifier > 0) chance += modifier;
            if (target != nullptr && use_range) {
                // Each unit counted in the line takes 10 percent off. The blocked result itself is
                // ignored here; whether a shot is possible at all is a separate question.
                int in_way = 0;
                combat_is_shot_blocked(attacker, tile, target->tile, target, &in_way);
                chance -= 10 * int64_t{in_way};
            }
        }
        if (attacker == obj_dude && trait_is_selected(kTraitOneHander)) {
            chance += item_weapon_is_two_handed(weapon) ? -40 : 20;
        }
        // Each missing point of strength costs 20: a weapon that needs 7 in hands of strength 5
        // loses 40. Weapon Handling counts as 3 more points, which turns that deficit into -1 and
        // no penalty. Strength to spare earns nothing.
        int64_t deficit = int64_t{item_weapon_min_strength(weapon)} - stat_value(attacker, kStatStrength);
        if (attacker == obj_dude && perk_rank(obj_dude, kPerkWeaponHandling) > 0) deficit -= 3;
        if (deficit > 0) chance -= 20 * deficit;
        if (item_weapon_perk(weapon) == kWeaponPerkAccurate) chance += 20;
    }
    if (is_critter(target)) {
        Object* ammo_weapon = weapon;
        // The ammunition may lower armour class but not below 0, so it cannot become a bonus: 15
        // with a modifier of -20 counts as 0.
        const int64_t ac = int64_t{stat_value(target, kStatArmorClass)} + item_ammo_ac_modifier(ammo_weapon);
        chance -= std::max<int64_t>(0, ac);
    }
    // Attacks that are not ranged or thrown suffer half: the groin costs a shot 30 and a blow 15.
    chance += ranged_rule ? kLocationModifier[location] : kLocationModifier[location] / 2;
    if (target != nullptr && (target->flags & kObjectMultiHex) != 0) chance += 15;
    if (attacker == obj_dude) {
        // Light matters for the player alone. Without a target it counts as 0, which takes the
        // full 40 off unless the weapon has night sight.
        int light = target != nullptr ? obj_get_visible_light(target) : 0;
        if (weapon != nullptr && item_weapon_perk(weapon) == kWeaponPerkNightSight) light = kFullLight;
        if (light <= 26214) {
            chance -= 40;
        } else if (light <= 39321) {
            chance -= 25;
        } else if (light <= 52428) {
            chance -= 10;
        }
    }
    if (request_holds()) chance += combat_request->accuracy_bonus;
    if (blinded) chance -= 25;
    if (is_critter(target) && (cd(target).damage_flags & (kDamageKnockedOut | kDamageKnockedDown)) != 0) chance += 40;
    // Easy takes 20 from every attacker outside the player's team and hard gives 20. An unreadable
    // setting counts as 1 and changes nothing.
    if (!on_player_team(attacker)) {
        const int difficulty = preference("combat_difficulty", 1);
        if (difficulty == 0) chance -= 20;
        if (difficulty == 2) chance += 20;
    }
    chance = std::min<int64_t>(chance, 95);
    // The threshold matches the one in burst_chance, which recomputes such chances so that the log
    // line still appears. The low value is returned as it is, not raised.
    if (chance < -100) debug_printf("Whoa! Bad skill value in determine_to_hit!\n");
    return static_cast<int>(std::max<int64_t>(chance, INT_MIN));
}

int combat_to_hit(Object* attacker, Object* target, int hit_location, int hit_mode) {
    // The -1 just avoids reading a NULL attacker; determine_to_hit returns 0 for one before it
    // uses the tile.
    return determine_to_hit(attacker, attacker != nullptr ? attacker->tile : -1, target, hit_location, hit_mode, 1);
}

int combat_to_hit_no_range(Object* attacker, Object* target, int hit_location, int hit_mode) {
    return determine_to_hit(attacker, attacker != nullptr ? attacker->tile : -1, target, hit_location, hit_mode, 0);
}

int combat_to_hit_from_tile(Object* attacker, int tile, Object* target, int hit_location, int hit_mode) {
    return determine_to_hit(attacker, tile, target, hit_location, hit_mode, 1);
}

int combat_is_shot_blocked(Object* shooter, int from, int to, Object* target, int* in_way) {
    // Zeroed before anything else, so the caller's count is valid on every return path. When the
    // line is blocked it holds the critters passed up to the obstacle.
    if (in_way != nullptr) *in_way = 0;
    int current = from;
    Object* pass = nullptr;
    // Critters in the way are counted for a target that can still be missed on their account; for
    // a dead critter or no target the count stays 0.
    const bool count = in_way != nullptr && target != nullptr && !(is_critter(target) && is_dead(target));
    for (int guard = 0; guard < 256; guard++) {
        Object* blocker = first_in_line(shooter, current, to, pass);
        // Open line, or the target itself reached. With a NULL target just an object that is no
        // critter can block, which is how the blast search uses it.
        if (blocker == nullptr || blocker == target) return 0;
        if (!is_critter(blocker)) return 1;
        if (count) *in_way += (target->flags & kObjectMultiHex) != 0 ? 2 : 1;
        const int after = tile_past(blocker, to);
        // A line that ends on the grid's edge ends there.
        if (after == current || after < 0) return 0;
        current = after;
        pass = blocker;
    }
    return 0;
}

// The hit flag alone decides who suffers, so callers set or clear it beforehand. The damage field
// is zeroed first and overwritten, not added to; callers that need a sum, like spray_line, use a
// scratch record. A victim that is not a critter ends with 0.
void compute_damage(Attack* a, int rounds, int multiplier_halves) {
    const bool on_defender = (a->attacker_flags & kDamageHit) != 0;
    Object* target = on_defender ? a->defender : a->attacker;
    int32_t* damage = on_defender ? &a->defender_damage : &a->attacker_damage;
    uint32_t* flags = on_defender ? &a->defender_flags : &a->attacker_flags;
    int32_t* knockback = on_defender ? &a->defender_knockback : nullptr;
    *damage = 0;
    if (!is_critter(target)) return;
    Object* attacker = a->attacker;
    const int dt = damage_type_index(item_weapon_damage_type(attacker, a->weapon));
    int64_t threshold = stat_value(target, kStatDamageThreshold + dt);
    int64_t resistance = stat_value(target, kStatDamageResistance + dt);
    // A bypass leaves a fifth of the armour: threshold 10 becomes 2, resistance 40 becomes 8.
    // Electrical damage takes the other branch, where a penetrating weapon or certain hit modes
    // cut the threshold but not the resistance.
    if ((*flags & kDamageBypassArmour) != 0 && dt != kDamageTypeElectrical) {
        threshold = threshold * 20 / 100;
        resistance = resistance * 20 / 100;
    } else {
        const int h = a->hit_mode;
        if (item_weapon_perk(a->weapon) == kWeaponPerkPenetrate || h == 12 || h == 13 || h == 18 || h == 19) {
            threshold = threshold * 20 / 100;
        }
        if (attacker == obj_dude && trait_is_selected(kTraitFinesse)) resistance += 30;
    }
    const bool ranged = attack_type(attacker, a->hit_mode) == kAttackTypeRanged;
    // Added to each round's roll before the multiplier, so it grows with the multiplier and with
    // the number of rounds.
    const int64_t bonus = attacker == obj_dude && ranged ? 2 * int64_t{perk_rank(obj_dude, kPerkBonusRangedDamage)} : 0;
    int64_t difficulty = 100;
    if (!on_player_team(attacker)) {
        const int level = preference("combat_difficulty", 1);
        if (level == 0) difficulty = 75;
        if (level == 2) difficulty = 125;
    }
    Object* ammo_weapon = a->weapon;
    // Clamped after the ammunition's modifier: a negative value would add damage and one above 100
    // would turn it negative.
    resistance = std::clamp<int64_t>(resistance + item_ammo_dr_modifier(ammo_weapon), 0, 100);
    const int64_t multiplier = int64_t{multiplier_halves} * item_ammo_damage_multiplier(ammo_weapon);
    const int64_t divisor = item_ammo_damage_divisor(ammo_weapon);
    // The multiplier comes from prototype data: each round is held far
    // below what 64 bits hold, and the sum to the int range.
    constexpr int64_t kRoundLimit = int64_t{1} << 40;
    int64_t total = 0;
    // Armour works on each round separately, so many weak rounds can all fail where one strong one
    // gets through. A roll of 20 at multiplier 3, with ammunition 1/1, normal difficulty,
    // threshold 4 and resistance 25: 60, halved to 30, minus 4 is 26, minus 6 is 20.
    for (int i = 0; i < rounds; i++) {
        int64_t d = std::clamp<int64_t>(bonus + item_weapon_damage_roll(attacker, a->hit_mode), -INT_MAX, INT_MAX);
        d = std::clamp<int64_t>(d * std::clamp<int64_t>(multiplier, -INT_MAX, INT_MAX), -kRoundLimit, kRoundLimit);
        // The divisor comes from ammunition data; 0 is treated as no division.
        if (divisor != 0) d /= divisor;
        d = (d / 2) * difficulty / 100;
        d -= threshold;
        // A round stopped by the threshold adds nothing and takes nothing from the others.
        if (d > 0) d -= d * resistance / 100;
        if (d > 0) total = std::min<int64_t>(total + d, INT_MAX);
    }
    if (attacker == obj_dude) {
        // Both perks add their 5 once per call, after armour and regardless of the number of
        // rounds.
        if (perk_rank(obj_dude, kPerkLivingAnatomy) > 0 && is_critter(a->defender) &&
            critter_kill_type(a->defender) != kKillTypeRobot && critter_kill_type(a->defender) != kKillTypeAlien) {
            total += 5;
        }
        if (perk_rank(obj_dude, kPerkPyromaniac) > 0 && dt == kDamageTypeFire) total += 5;
    }
    *damage = clamp_int(total);
    // The attacker's own damage has no knock-back field, so nothing is left to work out.
    if (knockback == nullptr) return;
    const int type = attack_type(attacker, a->hit_mode);
    if ((target->flags & kObjectMultiHex) == 0 && !proto_flag(target, kCritterNoKnockback) &&
        (dt == kDamageTypeExplosion || a->weapon == nullptr || type == kAttackTypeMelee)) {
        // One hex for each 10 points of damage, or each 5 with the knockback perk: 35 points push
        // 3 hexes or 7.
        const int64_t share = item_weapon_perk(a->weapon) == kWeaponPerkKnockback ? 5 : 10;
        *knockback = static_cast<int32_t>(std::min<int64_t>(int64_t{*damage} / share, kAttackKnockbackMax));
        if (target == obj_dude && perk_rank(obj_dude, kPerkStonewall) > 0) {
            // Stonewall cancels the push about half the time and otherwise halves it, rounding
            // down: 3 hexes become 1.
            if (roll_random_range(0, 100) < 50) {
                *knockback = 0;
            } else {
                *knockback /= 2;
            }
        }
    }
}

RollResult compute_spray(Attack* a, int chance, int* defender_hits, int* rounds_fired, int animation) {
    *defender_hits = 0;
    Object* attacker = a->attacker;
    Object* weapon = a->weapon;
    // Both counts come from data; no burst fires more than kBurstMax.
    int rounds = std::min(item_ammo_quantity(weapon), item_weapon_burst_rounds(weapon));
    // A negative count from the data becomes 0. The result is also what compute_attack takes from
    // the weapon, so it is reported before any early return.
    rounds = std::clamp(rounds, 0, static_cast<int>(kBurstMax));
    *rounds_fired = rounds;
    RollResult roll = roll_check(chance, stat_value(attacker, kStatCriticalChance), nullptr);
    // Nobody is struck by the burst itself: critical_failure decides the outcome, with the rounds
    // reported above.
    if (roll == ROLL_CRITICAL_FAILURE) return roll;
    const int direct_chance = roll == ROLL_CRITICAL_SUCCESS ? std::min(INT_MAX - 20, chance) + 20 : chance;
    int centre, right, left, direct;
    if (animation == kAnimFlame) {
        centre = right = left = direct = 1;
    } else {
        // Splits the rounds in three lines and takes the direct shots from the centre. With 10
        // rounds: centre 3, right 3, left 4, direct 1. With 3: one each, and the centre's only
        // round becomes the direct shot, leaving 0 for its line.
        centre = std::max(1, rounds / 3);
        right = rounds / 3;
        left = rounds - centre - right;
        direct = centre / 2;
        if (direct == 0) {
            direct = 1;
            centre -= 1;
        }
    }
    int hits = 0;
    // The direct rounds are tested one by one against the defender; a critical burst raises their
    // chance by 20.
    for (int i = 0; i < direct; i++) {
        if (roll_check(direct_chance, 0, nullptr) >= ROLL_SUCCESS) ++hits;
    }
    Object* defender = a->defender;
    // A stray shot that struck nobody followed the very line the centre
    // line takes: its end is kept.
    int stray_end = -1;
    if (hits == 0 && defender != nullptr) {
        // When all direct rounds miss, one stray shot is tried. Whoever it strikes becomes the
        // defender for the rest of the burst, and the lines below are then aimed at the new one.
        if (stray_shot(a, kHitLocationTorso, &stray_end)) {
            hits = 1;
            defender = a->defender;
            stray_end = -1;
        }
    }
    if (attacker->tile >= 0 && defender != nullptr && defender->tile >= 0) {
        const int range = item_weapon_range(attacker, a->hit_mode);
        const int centre_end =
            stray_end != -1 ? stray_end : tile_along_screen_line(attacker->tile, defender->tile, range);
        BurstChances chances;
        // Rounds that already hit are not fired again: a centre of 3 with 1 direct hit sends 2
        // down the line.
        hits += spray_line(a, centre_end, centre - std::min(centre, hits), animation, &chances);
        int aim = defender->tile;
        // For a target within 3 hexes the side lines are aimed from a point 3 hexes out; beside a
        // nearer target they would spread at a very wide angle.
        if (tile_hex_distance(attacker->tile, defender->tile) <= 3) {
            aim = tile_along_screen_line(attacker->tile, defender->tile, 3);
        }
        // The direction back to the attacker; the hexes one turn either side of it are the side
        // aims. Adding 5 modulo 6 is one turn back: direction 2 gives 3 and 1.
        const int dir = tile_direction_to(aim, attacker->tile);
        const int right_end = tile_along_screen_line(attacker->tile, tile_step_in_direction(aim, (dir + 1) % 6, 1), range);
        hits += spray_line(a, right_end, right, animation, &chances);
        const int left_end = tile_along_screen_line(attacker->tile, tile_step_in_direction(aim, (dir + 5) % 6, 1), range);
        hits += spray_line(a, left_end, left, animation, &chances);
    }
    *defender_hits = hits;
    const bool anyone = hits > 0 || a->extras_count > 0;
    // Makes the verdict agree with what was struck: a failed roll that hit somebody is a success,
    // and a success that hit nobody is a failure. With extras alone struck, the defender's hits
    // stay 0, so compute_damage rolls no round for him.
    if (roll == ROLL_FAILURE && anyone) return ROLL_SUCCESS;
    if (roll >= ROLL_SUCCESS && !anyone) return ROLL_FAILURE;
    return roll;
}

void compute_explosion_on_extras(Attack* a, int on_attacker, int thrown, int no_damage) {
    Object* centre = nullptr;
    if (on_attacker) {
        centre = a->attacker;
    } else if ((a->attacker_flags & kDamageHit) != 0) {
        centre = a->defender;
    }
    // After a miss there is no centre object and the tile set by missed_landing counts. The centre
    // must be settled before the loop, which toggles the hit flag for a moment.
    const int tile = centre != nullptr ? centre->tile : a->tile;
    if (tile == -1 || a->attacker == nullptr) {
        debug_printf("\nError: compute_explosion_on_extras: Called with bad target/tileNum");
        return;
    }
    const int elevation = a->attacker->elevation;
    const int radius = thrown ? item_explosion_radius_small() : item_explosion_radius_large();
    // Searches ring by ring outward, so when more than six critters are in reach the nearest fill
    // the extras. The centre hex is not searched. Ring 2 visits 6 sides of 2 steps, 12 hexes.
    for (int ring = 1; ring <= radius && a->extras_count < kAttackExtrasMax; ring++) {
        int hex = tile_step_in_direction(tile, 0, ring);
        // The walk starts at the corner in direction 0. One side in direction 2 leads to the
        // corner in direction 1, and so on round, until the sixth side comes back to the start.
        static const int kWalk[6] = {2, 3, 4, 5, 0, 1};
        for (int side = 0; side < 6 && a->extras_count < kAttackExtrasMax; side++) {
            for (int step = 0; step < ring && a->extras_count < kAttackExtrasMax; step++) {
                Object* c = obj_blocking_at(centre, hex, elevation);
                // Moves on before the tests below, so that each continue still leaves the walk on
                // the next hex.
                hex = tile_step_in_direction(hex, kWalk[side], 1);
                if (c == nullptr || !is_critter(c) || is_dead(c) || (c->flags & kObjectShotPasses) != 0) continue;
                // Cover counts: an object that is no critter between the critter and the centre
                // shields it, while other critters do not.
                if (combat_is_shot_blocked(c, c->tile, tile, nullptr, nullptr)) continue;
                if (c == a->attacker) {
                    // The attacker is damaged through its own fields, not as an extra. The hit
                    // flag is lifted so that compute_damage picks the attacker, then restored,
                    // because the defender's result still depends on it.
                    const uint32_t had = a->attacker_flags & kDamageHit;
                    a->attacker_flags &= ~kDamageHit;
                    compute_damage(a, 1, 2);
                    a->attacker_flags |= had;
                    a->attacker_flags |= kDamageCaughtInBlast;
                    continue;
                }
                // The defender of a successful attack already has its damage, and one critter must
                // not fill two places. A defender who was missed can still be caught by the blast
                // as an extra.
                bool listed = c == a->defender && (a->attacker_flags & kDamageHit) != 0;
                for (int i = 0; i < a->extras_count; i++) {
                    if (a->extras[i] == c) listed = true;
                }
                if (listed) continue;
                // Entered with zeros first, so with no_damage set the list still tells who would
                // be reached.
                const int at = a->extras_count++;
                a->extras[at] = c;
                a->extras_hit_location[at] = kHitLocationTorso;
                a->extras_damage[at] = 0;
                a->extras_flags[at] = 0;
                a->extras_knockback[at] = 0;
                if (!no_damage) {
                    Attack s = scratch_for(a, c);
                    compute_damage(&s, 1, 2);
                    a->extras_damage[at] = s.defender_damage;
                    a->extras_flags[at] = s.defender_flags;
                    a->extras_knockback[at] = s.defender_knockback;
                }
            }
        }
    }
}

int combat_check_friendly_fire(Object* attacker, Object* weapon, int hit_mode, Object* target, int* back_off,
                               Object* friend_obj) {
    if (back_off != nullptr) *back_off = 0;
    if (attacker == nullptr || target == nullptr || attacker->pid == kPidNeverWorries) return 0;
    int min = 0, max = 0;
    item_weapon_damage_range(weapon, &min, &max);
    const int dt = damage_type_index(item_weapon_damage_type(attacker, weapon));
    // Endangered when some of the damage gets through the armour.
    auto endangered = [&](Object* c) {
        // Uses the weapon's highest damage. With 30 against threshold 5 and resistance 40: 25 get
        // through, 10 are resisted, 15 remain, so the critter is endangered. At or below the
        // threshold nothing remains.
        const int64_t through = int64_t{max} - stat_value(c, kStatDamageThreshold + dt);
        const int64_t resisted = through * stat_value(c, kStatDamageResistance + dt) / 100;
        return through - resisted > 0;
    };
    auto team_mate = [&](Object* c) {
        return is_critter(c) && c != attacker && c != target && !is_dead(c) && cd(c).team == cd(attacker).team;
    };
    const int kind = item_weapon_explosive_kind(weapon, hit_mode);
    if (kind == 0) {
        const int animation = item_weapon_animation(weapon, hit_mode);
        // Single shots, blows and the like are not held to threaten bystanders here.
        if (animation != kAnimBurst && animation != kAnimFlame) return 0;
        Attack s;
        combat_attack_init(&s, attacker, target, hit_mode, kHitLocationTorso);
        s.weapon = weapon;
        int hits = 0, rounds = 0;
        const int chance = determine_to_hit(attacker, attacker->tile, target, kHitLocationTorso, hit_mode, 1);
        // A trial burst on a scratch record: its extras are those this one trial struck. It draws
        // on the random rolls, so two calls with the same arguments may answer differently, and
        // nothing is fired or charged.
        compute_spray(&s, chance, &hits, &rounds, animation);
        for (int i = 0; i < s.extras_count; i++) {
            // The named friend is looked for first and counts when struck at all, armour or not;
            // team-mates below must also be endangered.
            if (friend_obj != nullptr && s.extras[i] == friend_obj) {
                debug_printf("Friendly was in the way!");
                return 1;
            }
        }
        for (int i = 0; i < s.extras_count; i++) {
            if (team_mate(s.extras[i]) && endangered(s.extras[i])) return 1;
        }
        return 0;
    }
    int radius = kind;
    const int intelligence = stat_value(attacker, kStatIntelligence);
    // A critter of low intelligence underrates the blast: a radius of 3 with intelligence 3
    // becomes 1, and it does not drop below 0.
    if (intelligence < 5) radius = std::max(0, radius + intelligence - 5);
    // Friends and team-mates must be strictly closer than the radius, while the attacker itself,
    // further down, also counts at exactly the radius.
    if (friend_obj != nullptr && obj_distance(friend_obj, target) < radius) {
        debug_printf("Friendly was in the way!");
        return 1;
    }
    int count = 0;
    Object** list = combatai_combatants(&count);
    for (int i = 0; list != nullptr && i < count; i++) {
        Object* c = list[i];
        if (team_mate(c) && obj_distance(c, target) < radius && endangered(c)) return 1;
    }
    const int own = obj_distance(attacker, target);
    if (own <= radius) {
        // With back_off given, its own danger is reported as a distance and not as a refusal: at 1
        // hex with a radius of 3 it is told to step back 3, which puts it at 4, just outside.
        // Callers must therefore read back_off as well as the result.
        if (back_off != nullptr) {
            *back_off = radius - own + 1;
            return 0;
        }
        return 1;
    }
    return 0;
}

int combat_friendly_fire_back_off(Object* attacker, Object* weapon, int hit_mode, Object* target, int* back_off) {
    return combat_check_friendly_fire(attacker, weapon, hit_mode, target, back_off, nullptr);
}

int combat_friendly_fire_with(Object* attacker, Object* weapon, Object* target, Object* friend_obj) {
    // Checks the right hand's primary mode and passes no back_off, so the attacker standing in its
    // own blast makes the answer 1.
    return combat_check_friendly_fire(attacker, weapon, kHitModeRightPrimary, target, nullptr, friend_obj);
}

void attack_check_deaths(Attack* a) {
    auto check = [](Object* c, int damage, uint32_t* flags) {
        // Critters with this prototype flag are not marked dead here; apply_flags and deal_damage
        // skip them too, so the three tests have to stay in step.
        if (!is_critter(c) || proto_flag(c, kCritterNoCriticals)) return;
        // Just sets the flag, which the animation and combat_apply_attack read later; hit points
        // are untouched until deal_damage. Damage of 0 does not mark anybody, even one whose hit
        // points are already 0.
        if (damage > 0 && damage >= critter_current_hp(c)) *flags |= kDamageDead;
    };
    check(a->attacker, a->attacker_damage, &a->attacker_flags);
    check(a->defender, a->defender_damage, &a->defender_flags);
    for (int i = 0; i < a->extras_count && i < kAttackExtrasMax; i++) check(a->extras[i], a->extras_damage[i], &a->extras_flags[i]);
}

// Computes, adjusts for the request, starts the animation and then charges. Each -1 comes before
// the charge and the pending marks, so a refused attack leaves nothing to be delivered by the
// loop.
int combat_attack(Object* attacker, Object* defender, int hit_mode, int hit_location) {
    if (attacker == nullptr) return -1;
    // One punch in four by a critter other than the player becomes a kick, provided its art has
    // the kick animation.
    if (attacker != obj_dude && hit_mode == kHitModePunch && roll_random_range(1, 4) == 1) {
        const int fid = art_id(kArtTypeCritters, attacker->fid & 0xFFF, kAnimKick, (attacker->fid >> 12) & 0xF,
                               attacker->rotation + 1);
        if (art_exists(fid)) hit_mode = kHitModeKick;
    }
    // The shared record of the fight, filled in place and read again when the attack is delivered,
    // so a second attack must not be started while one is pending.
    Attack& a = combat_attack_state;
    combat_attack_init(&a, attacker, defender, hit_mode, hit_location);
    debug_printf("computing attack...\n");
    if (compute_attack(&a) == -1) return -1;
    if (request_holds()) {
        // The bonus comes first, then the minimum, then the maximum, so the maximum wins if the
        // two conflict. Damage 12 with bonus 5, minimum 20 and maximum 30 gives 20.
        int64_t damage = int64_t{a.defender_damage} + combat_request->damage_bonus;
        damage = std::max<int64_t>(damage, combat_request->min_damage);
        damage = std::min<int64_t>(damage, combat_request->max_damage);
        a.defender_damage = static_cast<int>(std::clamp<int64_t>(damage, INT_MIN, INT_MAX));
        // Replaces all the computed flags of the defender; it does not merge with them.
        if (combat_request->apply_flags != 0) a.defender_flags = static_cast<uint32_t>(combat_request->defender_flags);
    }
    int aimed = 0;
    // A called location costs the price of an aimed attack whoever makes it. For an uncalled one,
    // the player's interface setting decides.
    if (hit_location != kHitLocationTorso && hit_location != kHitLocationUncalled) {
        aimed = 1;
    } else if (attacker == obj_dude) {
        int mode = 0;
        intface_get_hit_mode(&mode, &aimed);
    }
    // Takes the mode from the record, since the punch may have become a kick.
    const int cost = item_weapon_ap_cost(attacker, a.hit_mode, aimed);
    debug_printf("sequencing attack...\n");
    if (action_attack(&a) == -1) return -1;
    if (is_critter(attacker)) {
        // The points stay at 0 or above, including when a critical failure has already zeroed
        // them.
        cd(attacker).action_points = static_cast<int>(std::max<int64_t>(0, int64_t{cd(attacker).action_points} - cost));
    }
    if (attacker == obj_dude) {
        intface_update_action_points(cd(obj_dude).action_points, combat_free_move);
        critter_note_attacker(defender, obj_dude);
    }
    combat_messages_pending = 1;
    combat_attack_pending = 1;
    combat_set_target(attacker, defender);
    debug_printf("running attack...\n");
    return 0;
}

int combat_critical_entry(int player, int kill_type, int location, int level, CombatCritical* out) {
    const CriticalEntry* entry = critical_entry(player != 0, kill_type, location, level);
    // On -1 the caller's record is left as it was.
    if (entry == nullptr || out == nullptr) return -1;
    *out = *entry;
    return 0;
}

int combat_compute_attack(Attack* attack) { return attack != nullptr ? compute_attack(attack) : -1; }

// ---- Applying the results ----

namespace {

void apply_flags(Object* critter, uint32_t flags) {
    // Leaves out critters without criticals, so they gain neither injuries nor a knockout event.
    if (!is_critter(critter) || proto_flag(critter, kCritterNoCriticals)) return;
    if ((flags & kDamageDead) != 0) {
        queue_remove_object_events(critter);
    } else if ((flags & kDamageKnockedOut) != 0) {
        // Higher endurance shortens the knockout: endurance 5 gives 350 - 150 = 200, and from 12
        // upward the delay is held at 0, since a negative one would become huge as unsigned. A
        // dead critter gets no such event; its queued ones are removed instead.
        const int64_t delay = 350 - 30 * int64_t{stat_value(critter, kStatEndurance)};
        queue_add_event(static_cast<uint32_t>(std::max<int64_t>(0, delay)), critter, nullptr, kQueueKnockout);
    }
    const uint32_t before = cd(critter).damage_flags;
    cd(critter).damage_flags |= flags & kLastingFlags;
    // Compares with the flags from before, so the hands are redrawn for a newly crippled arm and
    // not for one already crippled.
    if (critter == obj_dude && ((cd(critter).damage_flags & ~before) & (kDamageCrippledLeftArm | kDamageCrippledRightArm)) != 0) {
        int left = 0, right = 0;
        intface_get_item_actions(&left, &right);
        intface_refresh_hands(1, left, right);
    }
}

// Damage between two party members does not run the victim's damage procedure, which keeps party
// scripts from reacting to an accident as to an assault.
bool both_party(Object* a, Object* b) {
    return a != nullptr && b != nullptr && partyMemberHasObject(a) && partyMemberHasObject(b);
}

int strength_of(Object* critter) { return combatai_strength(critter); }

// Runs the procedure with the fixed parameter, source and target; what the
// script did may destroy either.
void run_proc(Object* obj, int procedure, int fixed, Object* source, Object* target) {
    if (obj == nullptr || obj->script_id == -1) return;
    scr_set_fixed_param(obj->script_id, fixed);
    scr_set_source_target(obj->script_id, source, target);
    exec_script_proc(obj->script_id, procedure);
}

// No script, or no record for it, counts as not overridden. Ask right after the procedure has run
// and before the script is removed.
bool overridden(Object* obj) {
    ScriptRecord* record = nullptr;
    if (obj == nullptr || obj->script_id == -1 || scr_ptr(obj->script_id, &record) == -1 || record == nullptr) {
        return false;
    }
    return record->override_flag != 0;
}

// Deals the damage; the attacker and the weapon are resolved from their
// handles after every script call.
void deal_damage(ObjectHandle victim_h, int damage, ObjectHandle attacker_h, ObjectHandle weapon_h, int animated,
                 bool skip_proc) {
    Object* victim = obj_from_handle(victim_h);
    if (!is_critter(victim) || proto_flag(victim, kCritterNoCriticals) || damage <= 0) return;
    // The loss is booked before the damage procedure runs, so the script sees the reduced hit
    // points and can still heal the victim; death is tested afterwards.
    critter_change_hp(victim, -damage);
    if (victim == obj_dude) intface_update_hp(animated);
    cd(victim).damage_last_turn = clamp_int(int64_t{cd(victim).damage_last_turn} + damage);
    if (!skip_proc && !both_party(victim, obj_from_handle(attacker_h))) {
        run_proc(victim, kScriptProcDamage, damage, obj_from_handle(attacker_h), obj_from_handle(weapon_h));
        victim = obj_from_handle(victim_h);
        if (victim == nullptr) return;
    }
    if (!critter_check_dead(victim)) return;
    // Relies on who_hit_me, so combat_apply_attack must note the attacker before it calls this.
    // The killer credited is the one on record, who need not be the current attacker.
    Object* killer = obj_from_handle(cd(victim).who_hit_me);
    bool was_overridden = false;
    if (victim->script_id != -1) {
        scr_set_source_target(victim->script_id, killer, nullptr);
        exec_script_proc(victim->script_id, kScriptProcDestroy);
        victim = obj_from_handle(victim_h);
        if (victim == nullptr) return;
        // Read now, because the script is removed further down. An override keeps the experience
        // and the kill count from being given.
        was_overridden = overridden(victim);
    }
    item_destroy_hidden(victim);
    // The hidden items' destroy procedures may take the victim away.
    victim = obj_from_handle(victim_h);
    if (victim == nullptr) return;
    killer = obj_from_handle(cd(victim).who_hit_me);
    // Experience is collected in combat_experience rather than given out here. It is earned by
    // kills of the whole player's team, not just the player's own.
    if (victim != obj_dude && killer != nullptr && on_player_team(killer) && !was_overridden) {
        combat_experience = clamp_int(int64_t{combat_experience} + critter_kill_experience(victim));
        critter_kill_count_inc(critter_kill_type(victim));
    }
    if (victim->script_id != -1) {
        // Comes after the last use of the script. The id is reset to -1 so the script tests
        // elsewhere treat the victim as having none.
        scr_remove(victim->script_id);
        victim->script_id = -1;
    }
    partyMemberRemove(victim);
}

// An extra's who_hit_me: the one who felled it, else the stronger foe.
void note_extra_hit(Object* victim, Object* attacker, uint32_t flags) {
    if (!is_critter(victim) || !is_critter(attacker)) return;
    // A felled victim records its attacker regardless of team. One still standing switches to a
    // foe of another team when it has none on record or the new one is stronger, so a weak
    // bystander does not draw it away.
    if ((flags & (kDamageDead | kDamageKnockedOut)) != 0) {
        critter_note_attacker(victim, attacker);
        return;
    }
    Object* present = obj_from_handle(cd(victim).who_hit_me);
    if (cd(victim).team != cd(attacker).team && (present == nullptr || strength_of(present) < strength_of(attacker))) {
        critter_note_attacker(victim, attacker);
    }
}

}  // namespace

void combat_apply_attack(Attack* a, int animated) {
    if (a == nullptr) return;
    // Scripts run below may destroy any participant: keep handles.
    const ObjectHandle attacker_h = obj_handle(a->attacker);
    const ObjectHandle weapon_h = obj_handle(a->weapon);
    const ObjectHandle defender_h = obj_handle(a->defender);
    const ObjectHandle original_h = obj_handle(a->original_defender);
    ObjectHandle extras_h[kAttackExtrasMax] = {};
    const int extras = std::clamp(a->extras_count, 0, static_cast<int>(kAttackExtrasMax));
    for (int i = 0; i < extras; i++) extras_h[i] = obj_handle(a->extras[i]);
    // A stray or random hit. Passed on as skip_proc, it keeps the damage procedures of everybody
    // in this attack from running, as the harm was not aimed at them.
    const bool redirected = a->defender != a->original_defender;
    // Copied before any script runs, so the later tests for a hit use the attack's own outcome.
    const uint32_t attacker_flags = a->attacker_flags;

    Object* attacker = obj_from_handle(attacker_h);
    // The attacker's own harm comes first. The scripts it runs may remove any participant, which
    // is why the pointers are fetched again from the handles below.
    if (is_critter(attacker) && !is_dead(attacker)) {
        apply_flags(attacker, attacker_flags);
        deal_damage(attacker_h, a->attacker_damage, attacker_h, weapon_h, animated, redirected);
    }
    Object* original = obj_from_handle(original_h);
    Object* defender = obj_from_handle(defender_h);
    // The one aimed at takes notice even though the attack went elsewhere.
    if (original != nullptr && original != defender) combatai_witnesses(original);

    defender = obj_from_handle(defender_h);
    attacker = obj_from_handle(attacker_h);
    if (defender != nullptr && !is_critter(defender)) {
        if (!redirected && !both_party(attacker, defender) && defender->script_id != -1) {
            run_proc(defender, kScriptProcDamage, a->attacker_damage, attacker, obj_from_handle(weapon_h));
        }
    } else if (is_critter(defender) && !is_dead(defender)) {
        apply_flags(defender, a->defender_flags);
        if (is_critter(attacker)) {
            if ((a->defender_flags & (kDamageDead | kDamageKnockedOut)) != 0) {
                // Noted before deal_damage, which looks up the killer there. The player felled by
                // a stray attack is the exception and keeps the earlier entry.
                if (!redirected || defender != obj_dude) critter_note_attacker(defender, attacker);
            } else if (defender == original || cd(defender).team != cd(attacker).team) {
                Object* present = obj_from_handle(cd(defender).who_hit_me);
                if (present == nullptr || strength_of(present) < strength_of(attacker)) {
                    critter_note_attacker(defender, attacker);
                }
            }
        }
        deal_damage(defender_h, a->defender_damage, attacker_h, weapon_h, animated, redirected);
        defender = obj_from_handle(defender_h);
        attacker = obj_from_handle(attacker_h);
        if (defender != nullptr) combatai_witnesses(defender);
        // The attacker may have been destroyed by the victim's scripts, hence the test after the
        // fresh lookup. The victim's handle is resolved once more because the witnesses call
        // stands in between.
        if (attacker != nullptr && a->defender_damage >= 0 && (attacker_flags & kDamageHit) != 0) {
            run_proc(attacker, kScriptProcCombat, 2, nullptr, obj_from_handle(defender_h));
        }
    }

    for (int i = 0; i < extras; i++) {
        Object* extra = obj_from_handle(extras_h[i]);
        attacker = obj_from_handle(attacker_h);
        // Critters gone or killed since the attack was computed, for instance by a script of an
        // earlier victim, are passed over.
        if (!is_critter(extra) || is_dead(extra)) continue;
        apply_flags(extra, a->extras_flags[i]);
        // Happens before deal_damage for the same reason as with the defender, and not at all when
        // the defender is gone or is no critter.
        if (is_critter(obj_from_handle(defender_h))) note_extra_hit(extra, attacker, a->extras_flags[i]);
        deal_damage(extras_h[i], a->extras_damage[i], attacker_h, weapon_h, animated, redirected);
        extra = obj_from_handle(extras_h[i]);
        attacker = obj_from_handle(attacker_h);
        if (extra != nullptr) combatai_witnesses(extra);
        if (attacker != nullptr && a->extras_damage[i] >= 0 && (attacker_flags & kDamageHit) != 0) {
            run_proc(attacker, kScriptProcCombat, 2, nullptr, obj_from_handle(extras_h[i]));
        }
    }

    // What the scripts took away is no longer the attack's: whoever reads
    // the attack after this finds nothing where a destroyed object was.
    auto forget_gone = [](Object*& obj, ObjectHandle handle) {
        // A field that was NULL from the start has no handle and is left alone; a destroyed
        // object's pointer is cleared so nobody follows it.
        if (handle != kObjectHandleNone && obj_from_handle(handle) == nullptr) obj = nullptr;
    };
    forget_gone(a->attacker, attacker_h);
    forget_gone(a->weapon, weapon_h);
    forget_gone(a->defender, defender_h);
    forget_gone(a->original_defender, original_h);
    for (int i = 0; i < extras; i++) forget_gone(a->extras[i], extras_h[i]);
}

void combat_kill_with_message(Object* critter, const char* text) {
    if (!is_critter(critter) || critter == obj_dude) return;
    if (text != nullptr) monitor_print(text);
    // The destroy procedure may remove the critter, so it is looked up again before the kill. With
    // the player excluded above, a script cannot end the game through this function.
    const ObjectHandle h = obj_handle(critter);
    if (critter->script_id != -1) exec_script_proc(critter->script_id, kScriptProcDestroy);
    critter = obj_from_handle(h);
    if (critter == nullptr) return;
    critter_kill(critter, -1, 1);
}
