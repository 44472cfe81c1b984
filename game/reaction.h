// Reactions: how a critter feels about the player, kept in its script's
// first local variable.
#pragma once

struct Object;

// STUB: reactions have not landed. Stores the critter's reaction: 0.
int reaction_set_value(Object* critter, int value);
