// Critters: their character data, names, current values and the tests that
// tell what a critter can do.
#pragma once

struct Object;

// 1 when the critter is neither dead nor knocked out and does not lose its
// next turn, else 0.
int critter_able_to_act(Object* critter);
char* critter_display_name(Object* critter);
