// Critters: their character data, names, current values and the tests that
// tell what a critter can do.
#pragma once

#include <vector>

struct Object;

// 1 when the critter is neither dead nor knocked out and does not lose its
// next turn, else 0.
int critter_able_to_act(Object* critter);
char* critter_display_name(Object* critter);
// 1 when knocked out or down, or showing a lying animation, else 0.
int critter_is_lying_down(Object* critter);
// What walking cost costs the critter: four times as much with one crippled
// leg, eight times with both; 0 for non-critters.
int critter_move_cost(Object* critter, int cost);
// The body type and kill type of the critter's prototype; 0 and -1 for
// non-critters.
int critter_body_type(Object* critter);
int critter_kill_type(Object* critter);
// Tests and clears one bit of the player's critter flags (bit 0: sneaking).
int critter_dude_flag_test(int bit);
void critter_dude_flag_clear(int bit);
// 1 when the critter carries more than it can, else 0.
int critter_over_carry_weight(Object* critter);
// 1 when the player may rest on its elevation, 0 when a critter there
// forbids it.
int critter_can_rest();
// STUB: critters have not landed; what critter_can_rest answers (1 at start).
void critter_stub_set_can_rest(int can_rest);

struct XFile;
struct CritterData;

// The character data block of a prototype file: 93 big-endian words; 0 or -1.
int critter_data_from_file(XFile* file, CritterData* data);
int critter_data_to_file(XFile* file, const CritterData* data);
// Reads a character file into the player's prototype and state: 0 or -1.
int critter_load_dude_file(const char* path);
// The player's name back to "None" and the kill counters cleared: 0.
int critter_reset();
// Adds to the current hit points, capped at the maximum: 0.
int critter_change_hp(Object* critter, int delta);

// Timed events of critters (their queue types in game/queue.h).
int critter_wake_event(Object* critter, void* data);
int critter_wake_filter(Object* critter, void* data);
int critter_poison_event(Object* critter, void* data);
int critter_radiation_event(Object* critter, void* data);
int critter_radiation_read(XFile* file, void** data);
int critter_radiation_write(XFile* file, void* data);
int critter_sneak_event(Object* critter, void* data);
int critter_sneak_filter(Object* critter, void* data);

// 1 for a dead critter, else 0.
int critter_check_dead(Object* critter);
// The mask bits set in the critter prototype's flags.
int critter_proto_flag_test(int pid, int mask);
int critter_heal_for_hours(Object* critter, int hours);

// STUB: critters have not landed. The critters healed by the hour, with
// their hours, oldest first.
struct CritterHealCall {
    Object* critter;
    int hours;
};
std::vector<CritterHealCall>& critter_stub_heal_calls();

// The save block of a flags word and the player's critter data: 0 or -1.
int critter_save(XFile* file);
int critter_load(XFile* file);
// The save block of the kill counts: 0 or -1.
int critter_save_kills(XFile* file);
int critter_load_kills(XFile* file);
int critter_init();
int critter_exit();

// The player's radiation-sickness check of the midnight update: 0.
int critter_radiation_sickness_check();
