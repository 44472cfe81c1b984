// Reactions: how a critter feels about the player, kept in the first local
// variable of the critter's own script so that scripts read and change it
// with the ordinary local-variable opcodes.
#pragma once

struct Object;

enum ReactionBracket {
    kReactionBad = 0,
    kReactionNeutral = 1,
    kReactionGood = 2,
};

// Stores the value in the critter's script: 0 (also when the critter has no
// script to hold it; nothing is stored then).
int reaction_set_value(Object* critter, int value);
// The critter's reaction value, or -1 when it cannot be read (no critter,
// no script, no local variable).
int reaction_get_value(Object* critter);
// The bracket of a value: bad for -10 and below, good for 11 and above.
int reaction_bracket_of(int value);
