// Stats: the primary, secondary and derived statistics of critters, held as
// base and bonus values in each prototype's character data, and their names.
#pragma once

struct Object;

enum {
    // Stats held in the character data; 35..37 are the player's own counters.
    kStatStoredCount = 35,
    kStatCount = 38,
    kStatPerception = 1,
};

// The stat's effective value.
int stat_value(Object* critter, int stat);
