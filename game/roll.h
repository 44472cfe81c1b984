// The game's random numbers: the generator that rolls and checks draw from.
// Seeding, the self test and the checks themselves live here too once built.
#pragma once

// An integer from min to max inclusive.
int roll_random_range(int min, int max);

struct XFile;
// A save block that holds nothing, also the module's reset and exit step: 0.
int roll_noop(XFile* file);
// Seeds the generators: 0.
int roll_init();
// Reseeds the game generator; -1 takes a seed from the run-time library.
void roll_reseed(int seed);
