/*
 * Holds the skill rules: how a skill's value is built, what its points cost, how checks are rolled
 * and what using a skill on a target does. Values come from the constant table, the critter's
 * stats and the points in its prototype, with tags, traits, perks and difficulty added for the
 * player alone. skill_perform leads to perform, which tests the daily use limit, rolls, heals or
 * mends, then advances the clock and awards experience. The tags and use times are shared state
 * that is reset, saved and loaded here. Messages must be loaded by skill_init, since several
 * actions fail when their text is missing.
 */
#include "game/skill.h"

#include <cstdint>
#include <cstdio>
#include <limits>

#include "game/combat.h"
#include "game/critter.h"
#include "game/gconfig.h"
#include "game/intface.h"
#include "game/inven.h"
#include "game/item.h"
#include "game/message.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/palette.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/scripts.h"
#include "game/stat.h"
#include "game/trait.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/debug.h"

namespace {

// One row per skill. stat2 is -1 when a single stat counts, and negative_modifier_counts makes a
// negative modifier raise the experience for a success.
struct SkillInfo {
    int picture;
    int base;
    int stat_multiplier;
    int stat1;
    int stat2;
    int points_multiplier;
    int experience;
    int negative_modifier_counts;
};

// Indexed directly by skill number, so the rows must stay in that order. Row 3 starts at 30 and
// adds twice the sum of its two stats: with 6 and 5 that is 30 + 2 x 11 = 52.
constexpr SkillInfo kSkills[kSkillCount] = {
    {28, 5, 4, kStatAgility, -1, 1, 0, 0},
    {29, 0, 2, kStatAgility, -1, 1, 0, 0},
    {30, 0, 2, kStatAgility, -1, 1, 0, 0},
    {31, 30, 2, kStatAgility, kStatStrength, 1, 0, 0},
    {32, 20, 2, kStatAgility, kStatStrength, 1, 0, 0},
    {33, 0, 4, kStatAgility, -1, 1, 0, 0},
    {34, 0, 2, kStatPerception, kStatIntelligence, 1, 25, 0},
    {35, 5, 1, kStatPerception, kStatIntelligence, 1, 50, 0},
    {36, 5, 3, kStatAgility, -1, 1, 0, 0},
    {37, 10, 1, kStatPerception, kStatAgility, 1, 25, 1},
    {38, 0, 3, kStatAgility, -1, 1, 25, 1},
    {39, 10, 1, kStatPerception, kStatAgility, 1, 25, 1},
    {40, 0, 4, kStatIntelligence, -1, 1, 0, 0},
    {41, 0, 3, kStatIntelligence, -1, 1, 0, 0},
    {42, 0, 5, kStatCharisma, -1, 1, 0, 0},
    {43, 0, 4, kStatCharisma, -1, 1, 0, 0},
    {44, 0, 5, kStatLuck, -1, 1, 0, 0},
    {45, 0, 2, kStatEndurance, kStatIntelligence, 1, 100, 0},
};

constexpr int kNameMessageBase = 100;
constexpr int kDescriptionMessageBase = 200;
constexpr int kAttributeMessageBase = 300;
constexpr int kMessageHealed = 500;
constexpr int kMessageSelfHealthy = 501;
constexpr int kMessageOtherHealthy = 502;
constexpr int kMessageFailed = 503;
constexpr int kMessageExperience = 505;
constexpr int kMessageUnusable = 510;
constexpr int kMessageDeadFirst = 512;
constexpr int kMessageMendedSelf = 520;
constexpr int kMessageMendedOther = 521;
constexpr int kMessageNotMendedSelf = 525;
constexpr int kMessageNotMendedOther = 526;
constexpr int kMessageMendNameFirst = 530;
constexpr int kMessageNoTraps = 551;
constexpr int kMessageNoScience = 552;
constexpr int kMessageRobotsOnly = 553;
constexpr int kMessageStealCaught = 570;
constexpr int kMessageStealUnnoticed = 571;
constexpr int kMessageTooOftenFirst = 590;
constexpr int kMessagePartyFarFirst = 1000;
constexpr int kMessagePartyNearFirst = 1100;
constexpr int kMessageRepairDestroyed = 1101;

constexpr int kPerkHealingBonus = 19;
constexpr int kPerkSilentThief = 37;
constexpr int kPerkFourthTag = 51;

constexpr int kBodyTypeRobot = 2;
constexpr int kDudeFlagSneaking = 0;
constexpr uint32_t kTicksPerHour = 36000;
constexpr uint32_t kMendable = kDamageBlinded | kDamageCrippled;
// The order a doctor works through the damage, with its names 530..534.
constexpr uint32_t kMendOrder[] = {kDamageBlinded, kDamageCrippledLeftArm, kDamageCrippledRightArm,
                                   kDamageCrippledRightLeg, kDamageCrippledLeftLeg};

MessageList g_messages;
bool g_messages_loaded;
// -1 marks an empty slot. The last slot is special in skill_value, so the order of the tags
// matters.
int32_t g_tagged[kSkillTagSlots] = {-1, -1, -1, -1};
// Times are clock ticks, oldest first in each row, and 0 marks a free slot.
uint32_t g_use_times[kSkillCount][kSkillUseTimeSlots];

bool valid_skill(int skill) { return skill >= 0 && skill < kSkillCount; }

char* text(int number) { return g_messages_loaded ? message_text(&g_messages, number) : nullptr; }

// Callers add up in 64 bits and narrow here, so extreme stats or modifiers saturate instead of
// overflowing.
int clamp_int(int64_t value) {
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

bool is_critter(const Object* obj) { return obj != nullptr && pid_type(obj->pid) == kPidTypeCritter; }

// Points into the prototype, not into the object, so changing skill points through it changes the
// prototype itself. Null for anything that is not a critter.
CritterData* critter_data(Object* critter) {
    Proto* proto = nullptr;
    if (!is_critter(critter) || proto_ptr(critter->pid, &proto) != 0 || proto == nullptr) return nullptr;
    return &proto->critter.data;
}

// Shows the message on the monitor, formatted with at most one argument:
// false when the message is missing.
bool show(int number) {
    char* message = text(number);
    if (message == nullptr) return false;
    monitor_print(message);
    return true;
}

bool show_int(int number, int value) {
    char* format = text(number);
    if (format == nullptr) return false;
    char line[kMessageFieldSize];
    message_format(line, sizeof line, format, "d", value);
    monitor_print(line);
    return true;
}

bool show_text(int number, const char* value) {
    char* format = text(number);
    if (format == nullptr) return false;
    char line[kMessageFieldSize];
    message_format(line, sizeof line, format, "s", value != nullptr ? value : "");
    monitor_print(line);
    return true;
}

bool at_full_health(Object* target) {
    return critter_current_hp(target) >= stat_value(target, kStatMaxHitPoints);
}

void clear_fleeing(Object* target) { target->data.critter.combat.combat_flags &= ~kCombatFleeing; }

// Heals the target by the amount, saying how much it took for a player user.
bool heal(Object* user, Object* target, int amount) {
    // Measured before the hit points change, so the message names what is really gained: with 45
    // of 50 points and an amount of 8 it says 5.
    int64_t restored = static_cast<int64_t>(stat_value(target, kStatMaxHitPoints)) - critter_current_hp(target);
    if (restored > amount) restored = amount;
    if (restored < 0) restored = 0;
    critter_change_hp(target, amount);
    if (user == obj_dude && !show_int(kMessageHealed, clamp_int(restored))) return false;
    clear_fleeing(target);
    return true;
}

// What a healthy target answers: false when the message is missing.
bool show_healthy(Object* user, Object* target, bool name_always) {
    if (user != obj_dude) return true;
    if (user == target) {
        return name_always ? show_text(kMessageSelfHealthy, critter_display_name(target)) : show(kMessageSelfHealthy);
    }
    return show_text(kMessageOtherHealthy, critter_display_name(target));
}

// Doctor and repair: each damage in turn, then the hit points. -1 when a
// message is missing; *count gets the attempts plus one.
int mend(Object* user, Object* target, int skill, int critical, int min_bonus, int max_bonus, bool flags_on_robots,
         int modifier, int* count, int* successes) {
    // Robots and others take different paths below. Damage flags are worked on for robots only
    // when the caller asks, and hit points of a robot are restored only by repair.
    const bool robot = critter_body_type(target) == kBodyTypeRobot;
    bool mended = false;
    *count = 1;
    *successes = 0;
    if (!robot || flags_on_robots) {
        for (int i = 0; i < 5; i++) {
            const uint32_t flag = kMendOrder[i];
            if ((target->data.critter.combat.damage_flags & flag) == 0) continue;
            // Each damage present costs an attempt whether or not it is mended. The caller
            // multiplies this count by the time per attempt, so two damages give 3.
            ++*count;
            const char* name = text(kMessageMendNameFirst + i);
            if (name == nullptr) return -1;
            if (skill_check(user, skill, critical, nullptr) >= ROLL_SUCCESS) {
                target->data.critter.combat.damage_flags &= ~flag;
                clear_fleeing(target);
                // Every mended damage counts as a use of its own and earns its own experience just
                // below.
                skill_use_record(skill);
                mended = true;
                if (!show_text(user == target ? kMessageMendedSelf : kMessageMendedOther, name)) return -1;
                skill_use_gain_experience(user, skill, target, 1, modifier);
            } else if (!show_text(user == target ? kMessageNotMendedSelf : kMessageNotMendedOther, name)) {
                return -1;
            }
        }
    }
    int margin = 0;
    if (!robot || skill == kSkillRepair) {
        // Rolls with the user's own value and does not go through skill_check, so no party member
        // steps in for the hit points.
        if (roll_check(skill_value(user, skill), critical, &margin) >= ROLL_SUCCESS) {
            // With bonuses of 4 and 10 the range becomes 8 to 20 instead of 4 to 10.
            if (!heal(user, target, roll_random_range(4 + min_bonus, 10 + max_bonus))) return -1;
            // If a damage was mended the use is already recorded, so healing does not add another.
            if (!mended) skill_use_record(skill);
            if (target == obj_dude) intface_update_hp(1);
            *successes = 1;
            return 0;
        }
    }
    return show_int(kMessageFailed, margin) ? 0 : -1;
}

int perform(Object* user, Object* target, int skill, int modifier) {
    const int critical = clamp_int(static_cast<int64_t>(stat_value(user, kStatCriticalChance)) + modifier);
    int min_bonus = 0;
    int max_bonus = 0;
    if (user == obj_dude && (skill == kSkillFirstAid || skill == kSkillDoctor)) {
        min_bonus = 4 * perk_rank(user, kPerkHealingBonus);
        max_bonus = 10 * perk_rank(user, kPerkHealingBonus);
    }
    const bool player = user == obj_dude;

    switch (skill) {
        case kSkillFirstAid:
        case kSkillDoctor: {
            // The use limit is tested before anything is shown or changed, so a refusal costs no
            // time.
            if (skill_use_slot(skill) == -1) {
                show(kMessageTooOftenFirst + roll_random_range(0, 2));
                return -1;
            }
            if (critter_check_dead(target)) {
                show(kMessageDeadFirst + roll_random_range(0, 2));
                return -1;
            }
            // First aid ignores blindness and crippled limbs, so a target with full hit points
            // counts as healthy for it. The doctor also requires those flags to be clear.
            const bool healthy = at_full_health(target) &&
                                 (skill == kSkillFirstAid || (target->data.critter.combat.damage_flags & kMendable) == 0);
            int count = 1;
            int successes = 0;
            if (healthy) {
                if (!show_healthy(user, target, false)) return -1;
            } else {
                palette_fade_to(palette_black);
                // A failure is held in result until the palette is restored; returning at once
                // would leave the screen black.
                int result = 0;
                if (skill == kSkillFirstAid) {
                    int margin = 0;
                    bool healed = false;
                    if (critter_body_type(target) != kBodyTypeRobot &&
                        skill_check(user, kSkillFirstAid, critical, &margin) >= ROLL_SUCCESS) {
                        healed = heal(user, target, roll_random_range(1 + min_bonus, 5 + max_bonus));
                        if (!healed) result = -1;
                        skill_use_record(skill);
                        if (target == obj_dude) intface_update_hp(1);
                        successes = 1;
                    } else if (!show_int(kMessageFailed, margin)) {
                        result = -1;
                    }
                } else {
                    result = mend(user, target, skill, critical, min_bonus, max_bonus, false, modifier, &count,
                                  &successes);
                }
                scr_exec_map_update();
                palette_fade_to(color_get_palette());
                if (result != 0) return -1;
            }
            // First aid takes half an hour. The doctor takes an hour per count, so two damages and
            // the hit points come to three hours. A healthy target still costs one count, but with
            // no successes it earns nothing.
            if (player) game_clock_add_seconds(count * (skill == kSkillFirstAid ? 1800 : 3600));
            skill_use_gain_experience(user, skill, target, successes, modifier);
            scr_exec_map_update();
            return 0;
        }
        case kSkillSteal:
            // Only posts the request; the odds of a theft are worked out in skill_steal_check.
            scripts_post_steal_request(user, target);
            return 0;
        case kSkillTraps:
            show(kMessageNoTraps);
            return -1;
        case kSkillScience:
            show(kMessageNoScience);
            return -1;
        case kSkillRepair: {
            // Repair refuses non-robots before it looks at the use limit. It then goes the way of
            // the doctor, but with no perk bonuses, with flags mended on robots and with half an
            // hour per count.
            if (critter_body_type(target) != kBodyTypeRobot) {
                show(kMessageRobotsOnly);
                return -1;
            }
            if (skill_use_slot(skill) == -1) {
                show(kMessageTooOftenFirst + roll_random_range(0, 2));
                return -1;
            }
            if (critter_check_dead(target)) {
                show(kMessageRepairDestroyed);
                return -1;
            }
            int count = 1;
            int successes = 0;
            if (at_full_health(target) && (target->data.critter.combat.damage_flags & kMendable) == 0) {
                if (!show_healthy(user, target, true)) return -1;
            } else {
                palette_fade_to(palette_black);
                const int result = mend(user, target, skill, critical, 0, 0, true, modifier, &count, &successes);
                scr_exec_map_update();
                palette_fade_to(color_get_palette());
                if (result != 0) return -1;
            }
            if (player) game_clock_add_seconds(count * 1800);
            skill_use_gain_experience(user, skill, target, successes, modifier);
            return 0;
        }
        case kSkillSneak:
        // These report success without doing anything here.
        case kSkillLockpick:
            return 0;
        default:
            if (char* message = text(kMessageUnusable)) debug_printf("%s", message);
            return -1;
    }
}

}  // namespace

int skill_init() {
    skill_reset();
    if (g_messages_loaded) message_exit(&g_messages);
    g_messages_loaded = false;
    if (message_init(&g_messages) != 1) return -1;
    // The flag is set only after both steps succeed, so text() never looks in a list that failed
    // to load.
    if (message_load(&g_messages, "game\\skill.msg") != 1) {
        message_exit(&g_messages);
        return -1;
    }
    g_messages_loaded = true;
    return 0;
}

int skill_reset() {
    for (int32_t& slot : g_tagged) slot = -1;
    for (auto& times : g_use_times) {
        for (uint32_t& time : times) time = 0;
    }
    return 0;
}

int skill_exit() {
    if (g_messages_loaded) message_exit(&g_messages);
    g_messages_loaded = false;
    return 0;
}

int skill_save(XFile* file) { return db_write_i32_be_array(file, g_tagged, kSkillTagSlots); }

int skill_load(XFile* file) {
    // Read and checked in a local array first, so a short or invalid file leaves the current tags
    // untouched.
    int32_t tags[kSkillTagSlots];
    if (db_read_i32_be_array(file, tags, kSkillTagSlots) != 0) return -1;
    for (int32_t tag : tags) {
        if (tag != -1 && !valid_skill(tag)) return -1;
    }
    for (int i = 0; i < kSkillTagSlots; i++) g_tagged[i] = tags[i];
    return 0;
}

int skill_use_times_save(XFile* file) {
    return db_write_i32_be_array(file, reinterpret_cast<const int32_t*>(g_use_times), kSkillCount * kSkillUseTimeSlots);
}

int skill_use_times_load(XFile* file) {
    int32_t times[kSkillCount * kSkillUseTimeSlots];
    if (db_read_i32_be_array(file, times, kSkillCount * kSkillUseTimeSlots) != 0) return -1;
    for (int i = 0; i < kSkillCount * kSkillUseTimeSlots; i++) {
        // The file holds the table row by row, all slots of one skill together, and the division
        // and remainder take it back apart. The cast restores the unsigned ticks that were saved
        // through a signed type.
        g_use_times[i / kSkillUseTimeSlots][i % kSkillUseTimeSlots] = static_cast<uint32_t>(times[i]);
    }
    return 0;
}

void skill_points_zero(CritterData* data) {
    if (data == nullptr) return;
    for (int& points : data->skills) points = 0;
}

int skill_tagged_set(const int* skills, int count) {
    if (skills == nullptr || count < 0) return 0;
    if (count > kSkillTagSlots) count = kSkillTagSlots;
    // Values are stored unchecked, and slots past count keep their old tags. Readers such as
    // skill_tagged_test do their own range check.
    for (int i = 0; i < count; i++) g_tagged[i] = skills[i];
    return count;
}

int skill_tagged_get(int* out, int count) {
    if (out == nullptr || count < 0) return 0;
    if (count > kSkillTagSlots) count = kSkillTagSlots;
    for (int i = 0; i < count; i++) out[i] = g_tagged[i];
    return count;
}

int skill_tagged_test(int skill) {
    for (int32_t tag : g_tagged) {
        // The range check matters for -1, which would otherwise match an empty slot and count as
        // tagged.
        if (tag == skill && valid_skill(skill)) return 1;
    }
    return 0;
}

// Adds base, stats and points, then the player's extras. For skill 0 with Agility 6 and 10 points:
// 5 + 4 x 6 + 10 = 39. Tagged, the points count again and 20 is added, giving 69 before traits,
// perks and difficulty. Only the top is capped, so the result can be negative, and -5 for a bad
// skill is not a distinct marker.
int skill_value(Object* critter, int skill) {
    if (!valid_skill(skill)) return -5;
    const SkillInfo& row = kSkills[skill];
    const CritterData* data = critter_data(critter);
    const int64_t points = data != nullptr ? data->skills[skill] : 0;
    int64_t stats = stat_value(critter, row.stat1);
    if (row.stat2 != -1) stats += stat_value(critter, row.stat2);
    int64_t v = row.base + row.stat_multiplier * stats + points * row.points_multiplier;
    if (critter == obj_dude) {
        if (skill_tagged_test(skill)) {
            v += points * row.points_multiplier;
            // A skill in the last tag slot misses the flat 20 once the player has the perk, but
            // its points still count twice.
            if (g_tagged[kSkillTagSlots - 1] != skill || perk_rank(critter, kPerkFourthTag) == 0) v += 20;
        }
        v += trait_adjust_skill(skill);
        v += perk_adjust_skill(critter, skill);
        v += skill_difficulty_modifier(skill);
    }
    if (v > kSkillMaxValue) v = kSkillMaxValue;
    return clamp_int(v);
}

int skill_base_value(int skill) { return valid_skill(skill) ? kSkills[skill].base : -5; }

int skill_points(Object* critter, int skill) {
    if (!valid_skill(skill)) return -5;
    const CritterData* data = critter_data(critter);
    return data != nullptr ? data->skills[skill] : 0;
}

// The price follows the current value, not the number of points spent: the step from 100 costs 1,
// the step from 101 costs 2.
int skill_point_cost(int value) {
    if (value <= 100) return 1;
    if (value <= 125) return 2;
    if (value <= 150) return 3;
    if (value <= 175) return 4;
    if (value <= 200) return 5;
    return 6;
}

int skill_point_buy(Object* critter, int skill) {
    CritterData* data = critter_data(critter);
    if (critter != obj_dude || !valid_skill(skill) || data == nullptr) return -5;
    const int value = skill_value(critter, skill);
    const int cost = skill_point_cost(value);
    const int unspent = stat_pc_get(kPcStatUnspentSkillPoints);
    // Too few points is reported before the cap is looked at, so -4 wins when both apply.
    if (unspent <= 0 || unspent < cost) return -4;
    if (value >= kSkillMaxValue) return -3;
    const int result = stat_pc_set(kPcStatUnspentSkillPoints, unspent - cost);
    // The point is added only once the payment has gone through.
    if (result == 0) data->skills[skill] += 1;
    return result;
}

int skill_point_sell(Object* critter, int skill) {
    CritterData* data = critter_data(critter);
    if (critter != obj_dude || !valid_skill(skill) || data == nullptr) return -5;
    if (data->skills[skill] <= 0) return -2;
    const int old_value = skill_value(critter, skill);
    // Gives back what the last point cost, so it must be worked out before the point is removed.
    // An untagged skill at 101 was raised from 100, and returns 1.
    int refund = skill_point_cost(old_value - 1);
    data->skills[skill] -= 1;
    // A tagged point counts twice, so its refund follows the lower of the
    // two costs it spans.
    if (skill_tagged_test(skill) && skill_point_cost(old_value - 1) != skill_point_cost(skill_value(critter, skill))) {
        refund -= 1;
    }
    const int64_t unspent = static_cast<int64_t>(stat_pc_get(kPcStatUnspentSkillPoints)) + refund;
    stat_pc_set(kPcStatUnspentSkillPoints, clamp_int(unspent));
    return 0;
}

// Raises a skill without touching the unspent points; skill_point_remove_free takes a point back
// just as freely, with no refund.
int skill_point_add_free(Object* critter, int skill) {
    CritterData* data = critter_data(critter);
    if (critter != obj_dude || !valid_skill(skill) || data == nullptr) return -5;
    if (skill_value(critter, skill) > kSkillMaxValue - 1) return -3;
    data->skills[skill] += 1;
    return 0;
}

int skill_point_remove_free(Object* critter, int skill) {
    CritterData* data = critter_data(critter);
    if (critter != obj_dude || !valid_skill(skill) || data == nullptr) return -5;
    if (data->skills[skill] <= 0) return -2;
    data->skills[skill] -= 1;
    return 0;
}

int skill_difficulty_modifier(int skill) {
    // Relies on the numbering of the skills: everything from first aid up to the wilderness skill
    // is affected, both ends included.
    if (skill < kSkillFirstAid || skill > kSkillWilderness) return 0;
    // The starting value 1 gives no adjustment, whatever the reason the setting is not filled in.
    int difficulty = 1;
    config_get_int(&game_config, "preferences", "game_difficulty", &difficulty);
    if (difficulty == 0) return 20;
    if (difficulty == 2) return -10;
    return 0;
}

char* skill_name(int skill) { return valid_skill(skill) ? text(kNameMessageBase + skill) : nullptr; }
char* skill_description(int skill) { return valid_skill(skill) ? text(kDescriptionMessageBase + skill) : nullptr; }
char* skill_attribute_text(int skill) { return valid_skill(skill) ? text(kAttributeMessageBase + skill) : nullptr; }
int skill_picture(int skill) { return valid_skill(skill) ? kSkills[skill].picture : 0; }

RollResult skill_check(Object* critter, int skill, int modifier, int* margin) {
    if (!valid_skill(skill)) {
        if (margin != nullptr) *margin = 0;
        return ROLL_FAILURE;
    }
    Object* checker = critter;
    if (critter == obj_dude && skill != kSkillSteal) {
        Object* best = partyMemberHighestSkillHolder(skill);
        // A party member takes over the player's check only when this very skill is that member's
        // highest. From then on both the value and the critical chance are the member's. Stealing
        // is excluded above.
        if (best != nullptr && partyMemberHighestSkill(best) == skill) checker = best;
    }
    int64_t value = skill_value(checker, skill);
    if (checker == obj_dude && skill == kSkillSteal && critter_dude_flag_test(kDudeFlagSneaking) &&
        critter_sneak_working()) {
        // Applies only to the player's own attempt, and only while the sneaking is working, not
        // merely switched on.
        value += 30;
    }
    return roll_check(clamp_int(value + modifier), stat_value(checker, kStatCriticalChance), margin);
}

int skill_perform(Object* user, Object* target, int skill, int modifier) {
    if (user == nullptr || target == nullptr || !valid_skill(skill)) return -1;
    return perform(user, target, skill, modifier);
}

int skill_steal_check(Object* thief, Object* victim, Object* item, int planting) {
    if (thief == nullptr || victim == nullptr) return -1;
    const int caught_message = kMessageStealCaught + 2 * planting;
    const int unnoticed_message = kMessageStealUnnoticed + 2 * planting;
    // Both texts are checked before any roll, so a missing message cannot leave a theft decided
    // but unreported. With planting 0 the pair is 570 and 571, with 1 it is 572 and 573.
    if (text(caught_message) == nullptr || text(unnoticed_message) == nullptr) return -1;

    // m collects the circumstances and works in both directions: added to the thief's chance,
    // subtracted from the victim's. Each earlier attempt lowers it by one.
    int64_t m = 1 - static_cast<int64_t>(steal_attempts);
    const bool victim_critter = is_critter(victim);
    if (thief != obj_dude || perk_rank(thief, kPerkSilentThief) == 0) {
        m -= 4 * static_cast<int64_t>(item_size_of(item));
        if (victim_critter) {
            // The second remainder keeps the difference within 0 to 5 even when it is negative:
            // victim 0 and thief 5 give 1. Facing the same way to within one step means coming
            // from behind; other directions cost 25. The perk at the top waives this and the
            // item's size.
            const int steps = ((victim->rotation - thief->rotation) % 6 + 6) % 6;
            if (steps != 0 && steps != 1 && steps != 5) m -= 25;
        }
    }
    if (victim_critter && (victim->data.critter.combat.damage_flags & (kDamageKnockedOut | kDamageKnockedDown)) != 0) {
        m += 20;
    }
    int64_t chance = static_cast<int64_t>(skill_value(thief, kSkillSteal)) + m;
    if (chance > 95) chance = 95;

    RollResult result;
    if (thief == obj_dude && partyMemberHasObject(victim)) {
        result = ROLL_CRITICAL_SUCCESS;
    } else {
        result = roll_check(clamp_int(chance), stat_value(thief, kStatCriticalChance), nullptr);
    }
    bool caught;
    if (result == ROLL_CRITICAL_SUCCESS) {
        caught = false;
    } else if (result == ROLL_CRITICAL_FAILURE) {
        caught = true;
    } else {
        // Only the two critical results settle the matter at once; otherwise the victim rolls to
        // notice. After two attempts with an item of size 2, m is 1 - 2 - 8 = -9, so a container
        // notices at 30 + 9 = 39 and a critter of steal value 25 at 34.
        const int64_t notice = (victim_critter ? static_cast<int64_t>(skill_value(victim, kSkillSteal)) : 30) - m;
        caught = roll_check(clamp_int(notice), 0, nullptr) >= ROLL_SUCCESS;
    }
    show_text(caught ? caught_message : unnoticed_message, item_proto_name(item));
    // 0 means caught and 1 means unnoticed; -1 above is kept for failures to run the check at all.
    return caught ? 0 : 1;
}

char* skill_use_party_line(Object*, int near) {
    if (near == 1) return text(kMessagePartyNearFirst + roll_random_range(0, 4));
    return text(kMessagePartyFarFirst + roll_random_range(0, 5));
}

// Gives the first free slot. With all slots full, it gives the last one if the oldest use is long
// enough ago, otherwise -1 for too often.
int skill_use_slot(int skill) {
    if (!valid_skill(skill)) return -1;
    const uint32_t* times = g_use_times[skill];
    int used = 0;
    while (used < kSkillUseTimeSlots && times[used] != 0) used++;
    if (used < kSkillUseTimeSlots) return used;
    // The division drops the remainder, so more than 24 means at least 25 whole hours: 899999
    // ticks still refuse, 900000 pass.
    return (game_clock_ticks() - times[0]) / kTicksPerHour > 24 ? kSkillUseTimeSlots - 1 : -1;
}

int skill_use_record(int skill) {
    const int slot = skill_use_slot(skill);
    if (slot == -1) return -1;
    uint32_t* times = g_use_times[skill];
    if (times[slot] != 0) {
        // An occupied slot means the row is full. Shifting down drops the oldest use and keeps the
        // row in time order, which skill_use_slot depends on when it looks at the first entry.
        for (int i = 0; i < kSkillUseTimeSlots - 1; i++) times[i] = times[i + 1];
    }
    times[slot] = game_clock_ticks();
    return 0;
}

int skill_use_gain_experience(Object* user, int skill, Object*, int successes, int modifier) {
    if (user != obj_dude || successes <= 0 || !valid_skill(skill)) return 0;
    const SkillInfo& row = kSkills[skill];
    if (row.experience == 0) return 0;
    int64_t per_use = row.experience;
    // Subtracting a negative modifier raises the reward for harder tasks: skill 9 with a modifier
    // of -20 gives 25 + 20 = 45 for each success.
    if (modifier < 0 && row.negative_modifier_counts) per_use -= modifier;
    const int before = stat_pc_get(kPcStatExperience);
    stat_pc_gain_experience(clamp_int(successes * per_use));
    // Reports the measured change in the total, which stays true if the amount granted differs
    // from the amount asked for.
    show_int(kMessageExperience, clamp_int(static_cast<int64_t>(stat_pc_get(kPcStatExperience)) - before));
    return 0;
}
