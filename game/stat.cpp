/*
 * Works out critter numbers from a stored base and a stored bonus, and keeps the player's own
 * counters, among them level and experience. A read sums base and bonus, adds trait, combat,
 * clock, load and perk parts, and holds the total to the stat's range last. Storing a primary stat
 * rebuilds the derived bases at once, so growth that must last, such as hit points from levels,
 * goes into the bonus. The counters live in one array shared by the experience, save and load
 * paths. Texts stay null until stat_init has loaded the message file.
 */
#include "game/stat.h"

#include <cstdint>
#include <limits>

#include "game/combat.h"
#include "game/critter.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "game/inven.h"
#include "game/item.h"
#include "game/message.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/scripts.h"
#include "game/skill.h"
#include "game/trait.h"
#include "plib/db.h"

namespace {

struct StatInfo {
    int picture;
    int min;
    int max;
    int default_value;
};

constexpr int kIntMax = std::numeric_limits<int>::max();

// Rows stand in stat number order, since the stat number is the index. Row 33, for instance, gives
// age a range of 16 to 101 and a start of 25.
constexpr StatInfo kStats[kStatCount] = {
    {0, 1, 10, 5},      {1, 1, 10, 5},     {2, 1, 10, 5},      {3, 1, 10, 5},    {4, 1, 10, 5},
    {5, 1, 10, 5},      {6, 1, 10, 5},     {10, 0, 999, 0},    {75, 1, 99, 0},   {18, 0, 999, 0},
    {31, 0, kIntMax, 0}, {32, 0, 500, 0},  {20, 0, 999, 0},    {24, 0, 60, 0},   {25, 0, 30, 0},
    {26, 0, 100, 0},    {94, -60, 100, 0}, {0, 0, 100, 0},     {0, 0, 100, 0},   {0, 0, 100, 0},
    {0, 0, 100, 0},     {0, 0, 100, 0},    {0, 0, 100, 0},     {0, 0, 100, 0},   {22, 0, 90, 0},
    {0, 0, 90, 0},      {0, 0, 90, 0},     {0, 0, 90, 0},      {0, 0, 90, 0},    {0, 0, 100, 0},
    {0, 0, 90, 0},      {83, 0, 95, 0},    {23, 0, 95, 0},     {0, 16, 101, 25}, {0, 0, 1, 0},
    {10, 0, 2000, 0},   {11, 0, 2000, 0},  {12, 0, 2000, 0},
};

struct PcStatInfo {
    int min;
    int max;
    int default_value;
};

constexpr PcStatInfo kPcStats[kPcStatCount] = {
    {0, kIntMax, 0}, {1, kPcMaxLevel, 1}, {0, kIntMax, 0}, {-20, 20, 0}, {0, kIntMax, 0},
};

constexpr int kNameMessageBase = 100;
constexpr int kDescriptionMessageBase = 200;
constexpr int kValueLabelMessageBase = 300;
constexpr int kPcNameMessageBase = 400;
constexpr int kPcDescriptionMessageBase = 500;
constexpr int kLevelUpMessage = 600;

constexpr int kDudeFlagLevelUp = 3;
constexpr uint32_t kTicksPerYear = 315360000;
constexpr int kCombatRunning = 0x1;
constexpr int kPidCharismaItem = 433;

constexpr int kPerkHitPointsPerLevel = 28;
constexpr int kPerkExperienceBonus = 50;
constexpr int kPerkStrengthAtLowHealth = 79;
constexpr int kPerkStatBonusFirst = 84;  // 84..90: +1 to strength .. luck
constexpr int kPerkUnarmedDefence = 93;
constexpr int kPerkResistPoisonRadiation = 78;
constexpr int kPerkResistNormal5 = 74;
constexpr int kPerkResistNormal10 = 75;
constexpr int kPerkResistEnergy5 = 76;
constexpr int kPerkResistEnergy10 = 77;
constexpr int kPerkHitPointsFirst = 108;  // 108..115
// Paired by index with the perks from 108 on, so this table and the perk numbers must change
// together.
constexpr int kHitPointPerkBonus[8] = {2, 4, -2, -4, 2, 4, -2, -4};

MessageList g_messages;
// True only while g_messages holds a loaded list; it guards both the text lookups and
// message_exit.
bool g_messages_loaded;
int32_t g_pc_stats[kPcStatCount] = {0, 1, 0, 0, 0};

bool valid_stat(int stat) { return stat >= 0 && stat < kStatCount; }

// The record is found by pid, not kept in the object, so a store through it is made for the
// prototype. Null means no critter, a pid of another type or a failed lookup.
CritterData* critter_data(Object* critter) {
    Proto* proto = nullptr;
    if (critter == nullptr || pid_type(critter->pid) != kPidTypeCritter) return nullptr;
    if (proto_ptr(critter->pid, &proto) != 0 || proto == nullptr) return nullptr;
    return &proto->critter.data;
}

int clamp_to(int64_t value, int min, int max) {
    if (value < min) return min;
    if (value > max) return max;
    return static_cast<int>(value);
}

// Meant for stats 35 to 37: the default branch answers for radiation, so callers check the number
// first.
int current_value(Object* critter, int stat) {
    switch (stat) {
        case kStatCurrentHitPoints: return critter_current_hp(critter);
        case kStatPoisonLevel: return critter_poison_level(critter);
        default: return critter_radiation_level(critter);
    }
}

int change_current_value(Object* critter, int stat, int delta) {
    switch (stat) {
        case kStatCurrentHitPoints: return critter_change_hp(critter, delta);
        case kStatPoisonLevel: return critter_change_poison(critter, delta);
        default: return critter_change_radiation(critter, delta);
    }
}

char* text(int number) { return g_messages_loaded ? message_text(&g_messages, number) : nullptr; }

bool holds_weapon(Object* item) {
    return item != nullptr && item_type_of(item) == kItemTypeWeapon && item_weapon_animation_code(item) != 0;
}

bool either_hand_holds_pid(Object* critter, int pid) {
    Object* left = inven_item_in_left_hand(critter);
    Object* right = inven_item_in_right_hand(critter);
    return (left != nullptr && left->pid == pid) || (right != nullptr && right->pid == pid);
}

// Unspent action points count as armor while it is not this critter's turn. With the perk and no
// held weapon they count double, plus a twelfth of the unarmed skill: 4 points and a skill of 60
// give 2 * 4 + 5 = 13.
int64_t armor_class_in_combat(Object* critter) {
    int64_t multiplier = 1;
    int64_t extra = 0;
    if (critter == obj_dude && perk_rank(critter, kPerkUnarmedDefence) != 0 &&
        !holds_weapon(inven_item_in_left_hand(critter)) && !holds_weapon(inven_item_in_right_hand(critter))) {
        multiplier = 2;
        extra = skill_value(critter, kSkillUnarmed) / 12;
    }
    return multiplier * critter->data.critter.combat.action_points + extra;
}

int64_t player_perk_adjustment(Object* critter, int stat) {
    int64_t adjustment = 0;
    if (stat >= kStatStrength && stat <= kStatLuck && perk_rank(critter, kPerkStatBonusFirst + stat) != 0) {
        adjustment += 1;
    }
    switch (stat) {
        case kStatStrength:
            // This asks for maximum hit points while strength is being computed. The hit point
            // branch below must therefore never ask for strength, or the two would call each other
            // without end.
            if (perk_rank(critter, kPerkStrengthAtLowHealth) != 0 &&
                critter_current_hp(critter) < stat_value(critter, kStatMaxHitPoints) / 2) {
                adjustment += 1;
            }
            break;
        case kStatCharisma:
            if (either_hand_holds_pid(critter, kPidCharismaItem)) adjustment += 1;
            break;
        case kStatPoisonResistance:
        case kStatRadiationResistance:
            if (perk_rank(critter, kPerkResistPoisonRadiation) != 0) adjustment += 10;
            break;
        case kStatDamageResistance + 0:
        case kStatDamageResistance + 6:
            // The two perks do not add up: with both held, the first test wins and the bonus is 5.
            if (perk_rank(critter, kPerkResistNormal5) != 0) {
                adjustment += 5;
            } else if (perk_rank(critter, kPerkResistNormal10) != 0) {
                adjustment += 10;
            }
            break;
        case kStatDamageResistance + 1:
        case kStatDamageResistance + 2:
        case kStatDamageResistance + 3:
            if (perk_rank(critter, kPerkResistEnergy5) != 0) {
                adjustment += 5;
            } else if (perk_rank(critter, kPerkResistEnergy10) != 0) {
                adjustment += 10;
            }
            break;
        case kStatMaxHitPoints:
            for (int i = 0; i < 8; i++) {
                if (perk_rank(critter, kPerkHitPointsFirst + i) != 0) adjustment += kHitPointPerkBonus[i];
            }
            break;
        default:
            break;
    }
    return adjustment;
}

// What one level adds to the maximum hit points.
int hit_points_per_level() {
    // With a base endurance of 5 and no perk rank this is 2 + 0 + 2 = 4. It uses the base value,
    // so an endurance bonus does not change what a level gives.
    return stat_base_value(obj_dude, kStatEndurance) / 2 + 4 * perk_rank(obj_dude, kPerkHitPointsPerLevel) + 2;
}

// Level hit points go into the bonus because stat_derived_update overwrites the base of this stat
// whenever a primary stat is stored.
void store_max_hp_bonus(int64_t bonus) {
    stat_bonus_store(obj_dude, kStatMaxHitPoints, clamp_to(bonus, std::numeric_limits<int>::min(), kIntMax));
}

// Adds the gain, then climbs one level at a time, so a large gain still pays hit points for each
// level. From level 1 with no experience, 3000 points end at level 3. A negative amount lowers the
// counter but not the level.
int add_experience(int amount, int party, bool with_perk_bonus) {
    int64_t gain = amount;
    // Five percent per rank, rounded down: 1000 points at rank 2 become 1100, while 19 points at
    // rank 1 stay 19.
    if (with_perk_bonus) gain += static_cast<int64_t>(amount) * 5 * perk_rank(obj_dude, kPerkExperienceBonus) / 100;
    const PcStatInfo& row = kPcStats[kPcStatExperience];
    g_pc_stats[kPcStatExperience] = clamp_to(g_pc_stats[kPcStatExperience] + gain, row.min, row.max);

    // The level test must come first: past the last level stat_exp_for_level returns -1, which any
    // experience would reach.
    while (g_pc_stats[kPcStatLevel] < kPcMaxLevel &&
           g_pc_stats[kPcStatExperience] >= stat_exp_for_level(g_pc_stats[kPcStatLevel] + 1)) {
        if (stat_pc_set(kPcStatLevel, g_pc_stats[kPcStatLevel] + 1) != 0) break;
        // Taken before the bonus grows, so the critter gains just the real rise of the maximum.
        // Once the maximum is capped at 999, that rise is 0.
        const int old_max = stat_value(obj_dude, kStatMaxHitPoints);
        if (char* notice = text(kLevelUpMessage)) monitor_print(notice);
        critter_dude_flag_set(kDudeFlagLevelUp);
        gsound_play_sfx_file("levelup");
        store_max_hp_bonus(static_cast<int64_t>(stat_bonus_value(obj_dude, kStatMaxHitPoints)) + hit_points_per_level());
        critter_change_hp(obj_dude, stat_value(obj_dude, kStatMaxHitPoints) - old_max);
        intface_update_hp(0);
        if (party != 0) partyMemberIncLevels();
    }
    return 0;
}

}  // namespace

// May be called again, as a list already loaded is released first. On failure the counters are
// still reset and the texts stay null.
int stat_init() {
    stat_pc_defaults();
    if (g_messages_loaded) message_exit(&g_messages);
    g_messages_loaded = false;
    if (message_init(&g_messages) != 1) return -1;
    if (message_load(&g_messages, "game\\stat.msg") != 1) {
        message_exit(&g_messages);
        return -1;
    }
    g_messages_loaded = true;
    return 0;
}

int stat_reset() {
    stat_pc_defaults();
    return 0;
}

int stat_exit() {
    if (g_messages_loaded) message_exit(&g_messages);
    g_messages_loaded = false;
    return 0;
}

int stat_save(XFile* file) { return db_write_i32_be_array(file, g_pc_stats, kPcStatCount); }

int stat_load(XFile* file) {
    // Read into a local copy and checked in full first, so a bad fifth value cannot leave the
    // first four replaced.
    int32_t values[kPcStatCount];
    if (db_read_i32_be_array(file, values, kPcStatCount) != 0) return -1;
    for (int i = 0; i < kPcStatCount; i++) {
        if (values[i] < kPcStats[i].min || values[i] > kPcStats[i].max) return -1;
    }
    for (int i = 0; i < kPcStatCount; i++) g_pc_stats[i] = values[i];
    return 0;
}

// An unknown stat, a null critter or a missing prototype gives 0, which skips the range and can
// lie below the stat's minimum.
int stat_value(Object* critter, int stat) {
    if (critter == nullptr || !valid_stat(stat)) return 0;
    if (stat >= kStatStoredCount) return current_value(critter, stat);
    const CritterData* data = critter_data(critter);
    if (data == nullptr) return 0;
    const bool player = critter == obj_dude;

    int64_t v = static_cast<int64_t>(data->base_stats[stat]) + data->bonus_stats[stat];
    if (player) v += trait_adjust_stat(stat);
    if (stat == kStatArmorClass && (combat_state & kCombatRunning) != 0 && combat_current_critter() != critter) {
        v += armor_class_in_combat(critter);
    }
    if (stat == kStatPerception && (critter->data.critter.combat.damage_flags & kDamageBlinded) != 0) v -= 5;
    if (stat == kStatAge) v += game_clock_ticks() / kTicksPerYear;
    if (stat == kStatMaxActionPoints) {
        // Overload costs one action point at once and one more per full 40 units: 39 over costs 1,
        // 40 over costs 2. Computing carry weight does not come back to this branch, so the nested
        // call ends.
        const int64_t over =
            static_cast<int64_t>(item_inventory_weight(critter)) - stat_value(critter, kStatCarryWeight);
        if (over > 0) v -= over / 40 + 1;
    }
    if (player) v += player_perk_adjustment(critter, stat);
    return clamp_to(v, kStats[stat].min, kStats[stat].max);
}

// Unlike stat_value, the result is not held to the stat's range, and bonus, perks and combat stay
// out.
int stat_base_value(Object* critter, int stat) {
    if (critter == nullptr || !valid_stat(stat)) return 0;
    if (stat >= kStatStoredCount) return current_value(critter, stat);
    const CritterData* data = critter_data(critter);
    if (data == nullptr) return 0;
    int64_t v = data->base_stats[stat];
    if (critter == obj_dude) v += trait_adjust_stat(stat);
    return clamp_to(v, std::numeric_limits<int>::min(), kIntMax);
}

int stat_proto_base(Object* critter, int stat) {
    if (critter == nullptr || !valid_stat(stat)) return 0;
    if (stat >= kStatStoredCount) return current_value(critter, stat);
    const CritterData* data = critter_data(critter);
    return data != nullptr ? data->base_stats[stat] : 0;
}

int stat_bonus_value(Object* critter, int stat) {
    if (critter == nullptr || stat < 0 || stat >= kStatStoredCount) return 0;
    const CritterData* data = critter_data(critter);
    return data != nullptr ? data->bonus_stats[stat] : 0;
}

// Stats 7 to 32 are refused before the range is looked at; they take their changes through
// stat_bonus_store.
int stat_base_store(Object* critter, int stat, int value) {
    if (!valid_stat(stat)) return -5;
    if (stat >= kStatMaxHitPoints && stat <= kStatPoisonResistance) return -1;
    if (critter == nullptr) return -1;
    // The value given is the one the player sees, so the range holds for it;
    // the trait's part is kept out of what is stored.
    if (value < kStats[stat].min) return -2;
    if (value > kStats[stat].max) return -3;
    if (stat >= kStatStoredCount) {
        // The critter calls take a change, so a new value of 20 against a present 25 goes out as
        // -5.
        return change_current_value(critter, stat, clamp_to(static_cast<int64_t>(value) - current_value(critter, stat),
                                                            std::numeric_limits<int>::min(), kIntMax));
    }
    CritterData* data = critter_data(critter);
    if (data == nullptr) return -1;
    int64_t stored = value;
    // Mirrors stat_base_value: with a trait giving +1, a value of 6 is stored as 5 and read back
    // as 6. The stored number may thus leave the table's range.
    if (critter == obj_dude) stored -= trait_adjust_stat(stat);
    data->base_stats[stat] = clamp_to(stored, std::numeric_limits<int>::min(), kIntMax);
    if (stat < kStatPrimaryCount) stat_derived_update(critter);
    return 0;
}

int stat_base_inc(Object* critter, int stat) {
    const int64_t value = static_cast<int64_t>(stat_base_value(critter, stat)) + 1;
    return stat_base_store(critter, stat, clamp_to(value, std::numeric_limits<int>::min(), kIntMax));
}

int stat_base_dec(Object* critter, int stat) {
    const int64_t value = static_cast<int64_t>(stat_base_value(critter, stat)) - 1;
    return stat_base_store(critter, stat, clamp_to(value, std::numeric_limits<int>::min(), kIntMax));
}

// There is no range check here; stat_value limits the sum when it is read. A primary bonus also
// feeds the derived bases, hence the update after the store.
int stat_bonus_store(Object* critter, int stat, int value) {
    if (!valid_stat(stat)) return -5;
    if (stat >= kStatStoredCount) return change_current_value(critter, stat, value);
    CritterData* data = critter_data(critter);
    if (data == nullptr) return -5;
    data->bonus_stats[stat] = value;
    if (stat < kStatPrimaryCount) stat_derived_update(critter);
    return 0;
}

// Derived bases are left at 0, their table default, until stat_derived_update fills them.
void stat_data_defaults(CritterData* data) {
    if (data == nullptr) return;
    for (int i = 0; i < kStatStoredCount; i++) {
        data->base_stats[i] = kStats[i].default_value;
        data->bonus_stats[i] = 0;
    }
}

// Overwrites the bases it derives and leaves bonuses, damage thresholds, damage resistances and
// stat 10 alone. The primaries are read before the first write because the player's strength can
// depend on maximum hit points.
void stat_derived_update(Object* critter) {
    CritterData* data = critter_data(critter);
    if (data == nullptr) return;
    const int strength = stat_value(critter, kStatStrength);
    const int perception = stat_value(critter, kStatPerception);
    const int endurance = stat_value(critter, kStatEndurance);
    const int agility = stat_value(critter, kStatAgility);
    const int luck = stat_value(critter, kStatLuck);
    const int64_t base_strength = stat_base_value(critter, kStatStrength);
    const int64_t base_endurance = stat_base_value(critter, kStatEndurance);
    int32_t* base = data->base_stats;
    // Uses base values, so a strength or endurance bonus does not move maximum hit points: 5 and 5
    // give 15 + 5 + 10 = 30. The lines below use full values.
    base[kStatMaxHitPoints] = clamp_to(15 + base_strength + 2 * base_endurance, std::numeric_limits<int>::min(), kIntMax);
    base[kStatMaxActionPoints] = 5 + agility / 2;
    base[kStatArmorClass] = agility;
    // Strength 6 or less gives 1, strength 8 gives 3. Healing rate has the same floor of 1.
    base[kStatMeleeDamage] = strength - 5 < 1 ? 1 : strength - 5;
    base[kStatCarryWeight] = 25 + 25 * strength;
    base[kStatSequence] = 2 * perception;
    base[kStatHealingRate] = endurance / 3 < 1 ? 1 : endurance / 3;
    base[kStatCriticalChance] = luck;
    base[kStatBetterCriticals] = 0;
    base[kStatRadiationResistance] = 2 * endurance;
    base[kStatPoisonResistance] = 5 * endurance;
}

char* stat_name(int stat) { return valid_stat(stat) ? text(kNameMessageBase + stat) : nullptr; }
char* stat_description(int stat) { return valid_stat(stat) ? text(kDescriptionMessageBase + stat) : nullptr; }
int stat_picture(int stat) { return valid_stat(stat) ? kStats[stat].picture : 0; }

char* stat_value_label(int value) {
    if (value < 1) value = 1;
    if (value > 10) value = 10;
    return text(kValueLabelMessageBase + value);
}

int stat_pc_get(int index) { return index >= 0 && index < kPcStatCount ? g_pc_stats[index] : 0; }

int stat_pc_set(int index, int value) {
    if (index < 0 || index >= kPcStatCount) return -5;
    if (value < kPcStats[index].min) return -2;
    if (value > kPcStats[index].max) return -3;
    if (index == kPcStatExperience) {
        if (value < g_pc_stats[index]) return stat_pc_level_down(value);
        g_pc_stats[index] = value;
        // A gain of 0 adds nothing but makes the level loop look at the value just stored; party
        // members level along.
        return stat_pc_add_experience(0, 1);
    }
    // Setting a level this way gives no hit points; add_experience relies on that and adds them
    // itself.
    g_pc_stats[index] = value;
    return 0;
}

char* stat_pc_name(int index) {
    return index >= 0 && index < kPcStatCount ? text(kPcNameMessageBase + index) : nullptr;
}

char* stat_pc_description(int index) {
    return index >= 0 && index < kPcStatCount ? text(kPcDescriptionMessageBase + index) : nullptr;
}

void stat_pc_defaults() {
    for (int i = 0; i < kPcStatCount; i++) g_pc_stats[i] = kPcStats[i].default_value;
}

// Level 2 takes 1000, level 3 takes 3000 and level 99 takes 4851000, which fits an int.
int stat_exp_for_level(int level) {
    if (level > kPcMaxLevel) return -1;
    if (level <= 1) return 0;
    return level * (level - 1) / 2 * 1000;
}

int stat_pc_next_level_exp() { return stat_exp_for_level(g_pc_stats[kPcStatLevel] + 1); }

int stat_pc_add_experience(int amount, int party) { return add_experience(amount, party, true); }

int stat_pc_add_experience_plain(int amount, int party) { return add_experience(amount, party, false); }

int stat_pc_gain_experience(int amount) { return stat_pc_add_experience(amount, 1); }

// Counts the level anew from 1: 2500 points reach level 2, as level 3 needs 3000. Falling there
// from level 4 at 4 hit points a level takes 8 from the current hit points and from the bonus.
int stat_pc_level_down(int experience) {
    const PcStatInfo& row = kPcStats[kPcStatExperience];
    g_pc_stats[kPcStatExperience] = clamp_to(experience, row.min, row.max);
    int level = 1;
    while (level < kPcMaxLevel && g_pc_stats[kPcStatExperience] >= stat_exp_for_level(level + 1)) level++;
    const int old_level = g_pc_stats[kPcStatLevel];
    g_pc_stats[kPcStatLevel] = level;
    critter_dude_flag_clear(kDudeFlagLevelUp);
    const int64_t lost = static_cast<int64_t>(hit_points_per_level()) * (old_level - level);
    critter_change_hp(obj_dude, clamp_to(-lost, std::numeric_limits<int>::min(), kIntMax));
    store_max_hp_bonus(static_cast<int64_t>(stat_bonus_value(obj_dude, kStatMaxHitPoints)) - lost);
    intface_update_hp(0);
    return 0;
}

// With value 5 and modifier 2 a draw of 7 still succeeds, with margin 0. A total of 10 or more
// cannot fail, one below 1 cannot succeed, and a failure gives a negative margin.
RollResult stat_roll_check(Object* critter, int stat, int modifier, int* margin) {
    const int64_t value = static_cast<int64_t>(stat_value(critter, stat)) + modifier;
    const int draw = roll_random_range(1, 10);
    if (margin != nullptr) *margin = clamp_to(value - draw, std::numeric_limits<int>::min(), kIntMax);
    return value >= draw ? ROLL_SUCCESS : ROLL_FAILURE;
}
