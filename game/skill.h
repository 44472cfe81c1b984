// Skills: the eighteen skills as percentages from stats and bought points,
// the player's tagged skills, buying and selling points, the skill check,
// the skills used on critters (healing, mending, repairing, stealing) with
// their uses per day and experience, and the times skills were last used.
// Skills used on objects belong to the object interactions.
#pragma once

#include "game/roll.h"

struct Object;
struct CritterData;
struct XFile;

enum {
    kSkillLightGuns = 0,
    kSkillHeavyGuns = 1,
    kSkillSpecialGuns = 2,
    kSkillUnarmed = 3,
    kSkillMelee = 4,
    kSkillThrowing = 5,
    kSkillFirstAid = 6,
    kSkillDoctor = 7,
    kSkillSneak = 8,
    kSkillLockpick = 9,
    kSkillSteal = 10,
    kSkillTraps = 11,
    kSkillScience = 12,
    kSkillRepair = 13,
    kSkillPersuasion = 14,
    kSkillBarter = 15,
    kSkillChance = 16,
    kSkillWilderness = 17,
    kSkillCount = 18,
    kSkillTagSlots = 4,
    kSkillUseTimeSlots = 3,
    kSkillMaxValue = 300,
};

int skill_init();
// The tagged skills to none and the use times cleared: 0.
int skill_reset();
int skill_exit();
// The save block of the tagged skills: four big-endian words, 0 or -1 (a
// skill outside -1..17 refuses the block and changes nothing).
int skill_save(XFile* file);
int skill_load(XFile* file);
// The save block of the use times: 54 big-endian words, skill-major.
int skill_use_times_save(XFile* file);
int skill_use_times_load(XFile* file);

// The skill points of the data to 0.
void skill_points_zero(CritterData* data);

// The tagged skills: at most four copied in or out, the number copied.
int skill_tagged_set(const int* skills, int count);
int skill_tagged_get(int* out, int count);
// 1 when the skill is in any tagged slot, else 0.
int skill_tagged_test(int skill);

// The effective value, capped at 300; -5 outside 0..17.
int skill_value(Object* critter, int skill);
// The table's base; -5 outside.
int skill_base_value(int skill);
// Points spent on the skill; -5 outside.
int skill_points(Object* critter, int skill);
// Buying with the player's unspent points: 0, -5 not the player or a bad
// skill, -4 too few points, -3 at 300 already.
int skill_point_buy(Object* critter, int skill);
// Selling back: 0, -5 as above, -2 no point spent.
int skill_point_sell(Object* critter, int skill);
// A point for nothing (books, scripts): 0, -5, or -3 above 299.
int skill_point_add_free(Object* critter, int skill);
// A point taken for nothing: 0, -5, or -2 none spent.
int skill_point_remove_free(Object* critter, int skill);
// What the next point costs at this value.
int skill_point_cost(int value);
// The difficulty setting's adjustment of skills 6..17.
int skill_difficulty_modifier(int skill);

// Texts, NULL outside 0..17; the picture's frame, 0 outside.
char* skill_name(int skill);
char* skill_description(int skill);
char* skill_attribute_text(int skill);
int skill_picture(int skill);

// The skill check; for the player the party's best at the skill may stand
// in. ROLL_FAILURE for a bad skill.
RollResult skill_check(Object* critter, int skill, int modifier, int* margin);
// A skill used on a critter: 0, or -1 when refused or a message is missing.
int skill_perform(Object* user, Object* target, int skill, int modifier);
// One item stolen (planting 0) or planted (1): 1 unnoticed, 0 caught, -1
// when the message is missing.
int skill_steal_check(Object* thief, Object* victim, Object* item, int planting);
// What a party member says when it uses a skill for the player.
char* skill_use_party_line(Object* speaker, int near);

// The use slot a skill limited per day may use now, -1 when refused.
int skill_use_slot(int skill);
// Records a use at the current game time: 0, -1 when refused.
int skill_use_record(int skill);
// The player's experience for successful uses, shown on the monitor: 0.
int skill_use_gain_experience(Object* user, int skill, Object* target, int successes, int modifier);
