// Stats: the 38 numbered statistics of critters (primary, derived, damage
// thresholds and resistances, age, gender and the object's current values),
// held as base and bonus in each prototype's character data; the player's
// five counters with experience and levels. Current hit points, poison and
// radiation belong to the critter module.
#pragma once

#include "game/roll.h"

struct Object;
struct CritterData;
struct XFile;

enum {
    kStatStrength = 0,
    kStatPerception = 1,
    kStatEndurance = 2,
    kStatCharisma = 3,
    kStatIntelligence = 4,
    kStatAgility = 5,
    kStatLuck = 6,
    kStatMaxHitPoints = 7,
    kStatMaxActionPoints = 8,
    kStatArmorClass = 9,
    kStatSpare10 = 10,
    kStatMeleeDamage = 11,
    kStatCarryWeight = 12,
    kStatSequence = 13,
    kStatHealingRate = 14,
    kStatCriticalChance = 15,
    kStatBetterCriticals = 16,
    // Plus a damage type 0..6.
    kStatDamageThreshold = 17,
    kStatDamageResistance = 24,
    kStatRadiationResistance = 31,
    kStatPoisonResistance = 32,
    kStatAge = 33,
    kStatGender = 34,
    kStatCurrentHitPoints = 35,
    kStatPoisonLevel = 36,
    kStatRadiationLevel = 37,
    kStatPrimaryCount = 7,
    // Stats held in the character data; 35..37 are the object's words.
    kStatStoredCount = 35,
    kStatCount = 38,
};

// The kinds of damage; thresholds and resistances are numbered by them.
enum { kDamageTypeCount = 7 };

// The player's own counters.
enum {
    kPcStatUnspentSkillPoints = 0,
    kPcStatLevel = 1,
    kPcStatExperience = 2,
    kPcStatScriptScore = 3,
    kPcStatScriptTally = 4,
    kPcStatCount = 5,
    kPcMaxLevel = 99,
};

int stat_init();
// The player's counters back to their defaults: 0.
int stat_reset();
int stat_exit();
// The save block of the player's counters: five big-endian words, 0 or -1.
// A value outside its counter's range refuses the block and changes nothing.
int stat_save(XFile* file);
int stat_load(XFile* file);

// The stat's effective value with traits, perks, combat and the clock; 0
// outside 0..37.
int stat_value(Object* critter, int stat);
// The stored base plus, for the player, the trait adjustment.
int stat_base_value(Object* critter, int stat);
// The base as the prototype stores it (35..37: the current values).
int stat_proto_base(Object* critter, int stat);
// The stored bonus of a stat 0..34, else 0.
int stat_bonus_value(Object* critter, int stat);
// Stores a base value: 0, -5 bad stat, -1 a derived stat, -2 below its min,
// -3 above its max. The player's trait adjustment is taken off what is stored.
int stat_base_store(Object* critter, int stat, int value);
int stat_base_inc(Object* critter, int stat);
int stat_base_dec(Object* critter, int stat);
// Stores a bonus (35..37: a change of the current value): 0 or -5.
int stat_bonus_store(Object* critter, int stat, int value);
// The base stats to their defaults and the bonuses to 0.
void stat_data_defaults(CritterData* data);
// The derived stats anew from the primary ones.
void stat_derived_update(Object* critter);

// Texts, NULL outside 0..37; the picture's frame, 0 outside.
char* stat_name(int stat);
char* stat_description(int stat);
int stat_picture(int stat);
// The word for a primary value, the value held to 1..10.
char* stat_value_label(int value);

// The player's counters: the value, 0 outside 0..4.
int stat_pc_get(int index);
// 0, -5 bad index, -2 below min, -3 above max. Lower experience levels the
// player down; any other experience runs the level-up loop.
int stat_pc_set(int index, int value);
char* stat_pc_name(int index);
char* stat_pc_description(int index);
// The player's five counters to their defaults.
void stat_pc_defaults();

// The experience that reaches a level; -1 above the last level.
int stat_exp_for_level(int level);
int stat_pc_next_level_exp();
// Adds experience (with the perk bonus) and raises levels it reaches; with
// party set, party members level too: 0.
int stat_pc_add_experience(int amount, int party);
// The same without the perk bonus, for grants of an exact amount: 0.
int stat_pc_add_experience_plain(int amount, int party);
// stat_pc_add_experience with party levelling: 0.
int stat_pc_gain_experience(int amount);
// Stores lower experience and the level it reaches, taking back the hit
// points of the levels lost: 0.
int stat_pc_level_down(int experience);

// Success when value + modifier reaches a draw of 1..10, never critical.
RollResult stat_roll_check(Object* critter, int stat, int modifier, int* margin);
