// Critters: their character data and its file forms (the prototype block and
// the character file), names, the current values (hit points, poison,
// radiation) with their timed events, death and the player's kill counters,
// the player's state bits and the tests that tell what a critter can do.
// Stats, skills and their rules are game/stat and game/skill.
#pragma once

#include <cstdint>

struct Object;
struct XFile;
struct CritterData;

// Kinds of critters the player can kill; their names and descriptions are
// proto.msg 1450 + kind and 1469 + kind.
enum KillType : int32_t {
    kKillTypeMan = 0,
    kKillTypeWoman = 1,
    kKillTypeUnhealable = 10,
    kKillTypeCount = 19,
};

// Bits of the player's state, kept in the flags word of its character data.
enum : int {
    kDudeStateSneaking = 0,
    kDudeStateRadiationCheck = 1,
    kDudeStateLevelUp = 3,
    kDudeStateAddicted = 4,
};

// Bits of a critter prototype's flags word that the rules test.
enum : uint32_t {
    kCritterBarter = 0x02,
    kCritterNoSteal = 0x20,
    kCritterNoDrop = 0x40,
    kCritterNoCriticals = 0x400,
    kCritterNoFlatten = 0x800,
    kCritterSpecialDeath = 0x1000,
    kCritterLongReach = 0x2000,
    kCritterNoKnockback = 0x4000,
};

// The level of a radiation effect and whether the event begins it (0) or
// ends it (1): the data of a radiation event.
struct RadiationEventData {
    int32_t level;
    int32_t ending;
};

enum { kDudeNameMax = 32 };

int critter_init();
// The player's name back to "None" and the kill counters cleared: 0.
int critter_reset();
int critter_exit();

// Save block 6: the sneak state and the player's character data; nothing
// changes unless the whole block was read. 0 or -1.
int critter_save(XFile* file);
int critter_load(XFile* file);
// Save block 7: the 19 kill counters. A failed read changes nothing; the
// file stays the caller's. 0 or -1.
int critter_kill_counts_save(XFile* file);
int critter_kill_counts_load(XFile* file);

void critter_data_copy(CritterData* dst, const CritterData* src);
// The character data block of a prototype file: 93 big-endian words, the
// last one 0 when an older file ends before it. 0 or -1.
int critter_data_from_file(XFile* file, CritterData* data);
int critter_data_to_file(XFile* file, const CritterData* data);
// The character file (data, name, tags, traits, unspent points) into or
// from the player. A file that is short or holds a tag or trait out of
// range changes nothing. 0 or -1.
int critter_load_dude_file(const char* path);
int critter_save_dude_file(const char* path);

char* critter_display_name(Object* critter);
// 0, or -1 (nothing changed) for a name longer than 32 characters.
int critter_set_dude_name(const char* name);
void critter_dude_name_reset();

int critter_current_hp(Object* critter);
int critter_poison_level(Object* critter);
int critter_radiation_level(Object* critter);
// Adds to the current hit points, capped at the maximum; a critter brought
// to 0 or below dies: 0.
int critter_change_hp(Object* critter, int delta);
// The player's poison and radiation; -1 for anyone else.
int critter_change_poison(Object* critter, int delta);
int critter_change_radiation(Object* critter, int delta);
// Once a game day: radiation sickness when a check is pending.
void critter_radiation_sickness_check(Object* critter);

// death_frame: the death animation's frame code 0-63, -1 for the default.
int critter_kill(Object* critter, int death_frame, int redraw);
int critter_kill_count_inc(int kill_type);
int critter_kills_of_type(int kill_type);
int critter_kill_type(Object* critter);
char* critter_kill_type_name(int kill_type);
char* critter_kill_type_desc(int kill_type);
int critter_kill_experience(Object* critter);
int critter_body_type(Object* critter);
// The damage type of its unarmed attacks, 0-6.
int critter_unarmed_damage_type(Object* critter);
int critter_heal_for_hours(Object* critter, int hours);

// 1 when the critter is neither dead nor knocked out and does not lose its
// next turn, else 0.
int critter_able_to_act(Object* critter);
int critter_check_dead(Object* critter);
int critter_is_crippled(Object* critter);
// 1 when knocked out or down, or showing a lying animation, else 0.
int critter_is_lying_down(Object* critter);

// The player's state bits (kDudeState*).
void critter_dude_flag_set(int bit);
void critter_dude_flag_clear(int bit);
void critter_dude_flag_toggle(int bit);
int critter_dude_flag_test(int bit);
// 1 while sneaking and the last sneak roll succeeded.
int critter_sneak_working();

// Remembers who attacked the critter: 0, or -1 for no critter or an
// attacker that is not a critter.
int critter_note_attacker(Object* critter, Object* attacker);
// 1 when the player may rest here, else 0.
int critter_can_rest();
// What walking costs the critter: four times as much with one crippled leg,
// eight times with both.
int critter_move_cost(Object* critter, int cost);
int critter_over_carry_weight(Object* critter);
int critter_fleeing_test(Object* critter);
// The mask bits set in the critter prototype's flags.
int critter_proto_flag_test(int pid, int mask);

// Timed events of critters (their queue types in game/queue.h).
int critter_knockout_event(Object* critter, void* data);
int critter_knockout_event_filter(Object* critter, void* data);
int critter_poison_event(Object* critter, void* data);
int critter_radiation_event(Object* critter, void* data);
int critter_radiation_read(XFile* file, void** data);
int critter_radiation_write(XFile* file, void* data);
int critter_sneak_event(Object* critter, void* data);
int critter_sneak_event_filter(Object* critter, void* data);
