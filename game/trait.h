// Traits: the sixteen quirks the player may choose two of, their names and
// the adjustments they make to the player's stats and skills. Other effects
// of traits are tests in the modules they change.
#pragma once

struct XFile;

enum {
    kTraitCount = 16,
    kTraitSlots = 2,
};

int trait_init();
// Both chosen traits to none: 0.
int trait_reset();
int trait_exit();
// The save block of the two selected traits: 0 or -1 (a trait outside
// -1..15 refuses the block and changes nothing).
int trait_save(XFile* file);
int trait_load(XFile* file);

// The two chosen traits, -1 for none.
void trait_set_selected(int trait1, int trait2);
void trait_get_selected(int* trait1, int* trait2);
// 1 when either slot holds the trait (-1 matches an empty slot), else 0.
int trait_is_selected(int trait);

// Texts, NULL outside 0..15; the picture's frame, 0 outside.
char* trait_name(int trait);
char* trait_description(int trait);
int trait_picture(int trait);

// What the chosen traits add to the player's stat or skill.
int trait_adjust_stat(int stat);
int trait_adjust_skill(int skill);
