// Reactions: how a critter feels about the player, kept in its script's
// first local variable.
#pragma once

struct Object;

// STUB: reactions have not landed. Stores the critter's reaction: 0.
int reaction_set_value(Object* critter, int value);
// STUB: reactions have not landed. The critter's reaction value as last set
// (0 for one never set), and its bracket: 0 bad (below -10 here), 1 neutral,
// 2 good (above 10).
int reaction_get_value(Object* critter);
int reaction_bracket_of(int value);
