// Perks: the ranks the player and each party member listed in party.txt hold
// in the 119 perks, which perks may be taken, adding and removing ranks with
// their stat effects, the perks' skill adjustments and their names. Other
// effects of perks are tests in the modules they change.
#pragma once

struct Object;
struct XFile;

enum { kPerkCount = 119 };

int perk_init();
// Every rank of the player and the party to 0: 0.
int perk_reset();
int perk_exit();
// The save block of the ranks: 119 big-endian words per party entry, 0 or -1.
// A rank below 0 or above its perk's max refuses the block, changing nothing.
int perk_save(XFile* file);
int perk_load(XFile* file);

// The ranks of the perk the critter holds; 0 for a perk outside 0..118 and
// for a critter that is neither the player nor a listed party member.
int perk_rank(Object* critter, int perk);
// 1 when the critter may take the perk now, else 0.
int perk_available(Object* critter, int perk);
// The perks available, ascending, into out (room for 119): their count.
int perk_list_available(Object* critter, int* out);
// One rank more: 0, or -1 (bad perk, not available, no ranks to hold).
int perk_add(Object* critter, int perk);
// One rank more without the requirements: 0, or -1 (bad perk, at its max).
int perk_add_force(Object* critter, int perk);
// One rank less: 0, or -1 (bad perk, none held).
int perk_sub(Object* critter, int perk);
// The stat effects of one rank, given and taken back.
void perk_add_effect(Object* critter, int perk);
void perk_remove_effect(Object* critter, int perk);
// What the critter's perks add to its skill.
int perk_adjust_skill(Object* critter, int skill);

// Texts, NULL outside 0..118; the picture's frame, 0 outside.
char* perk_name(int perk);
char* perk_description(int perk);
int perk_picture(int perk);
