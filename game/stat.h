// Stats: the primary, secondary and derived statistics of critters, held as
// base and bonus values in each prototype's character data, and their names.
#pragma once

struct Object;
struct CritterData;

enum {
    // Stats held in the character data; 35..37 are the player's own counters.
    kStatStoredCount = 35,
    kStatCount = 38,
    kStatPerception = 1,
    kStatMaxHitPoints = 7,
    kStatActionPoints = 8,
    kStatGender = 34,
};

// The stat's effective value.
int stat_value(Object* critter, int stat);
// Its name, NULL outside 0..37.
char* stat_name(int stat);
// The base stats to their defaults and the bonuses to 0.
void stat_data_defaults(CritterData* data);
// The player's own counters to their defaults.
void stat_pc_defaults();
// The derived stats anew from the primary ones.
void stat_derived_update(Object* critter);

struct XFile;
// The save block of the player's counters: 0 or -1.
int stat_save(XFile* file);
int stat_load(XFile* file);

int stat_init();
int stat_reset();
int stat_exit();

// One of the player's own counters (1: the level); 0 outside 0..4.
int stat_pc_get(int index);
