// Light: the map's ambient level and the grid of per-tile light levels of the
// three elevations, both 16.16 fixed point (0x10000 full brightness). Objects
// cast into the grid through game/object; nothing here is saved.
#pragma once

#include <cstdint>

enum {
    kLightElevations = 3,
    kLightTiles = 40000,
    kLightMinAmbient = 0x4000,
    kLightMaxLevel = 0x10000,
    // What every tile holds before any light reaches it.
    kLightBaseLevel = 655,
};

// Resets the grid; 0.
int light_init();
// Every grid entry back to the base level.
void light_reset();

int light_get_ambient();
// Stores the level plus the bonus of the player's night-vision ranks, held to
// kLightMinAmbient..kLightMaxLevel; with refresh, redraws the map view when
// the stored value changed.
void light_set_ambient(int level, int refresh);
// light_set_ambient from the stored level (which holds the bonus already).
void light_add_ambient(int delta, int refresh);
void light_subtract_ambient(int delta, int refresh);

// 0 for an elevation or tile outside the grid; else the entry, at most
// kLightMaxLevel.
int light_get_tile(int elevation, int tile);
// The entry as stored (a running sum that may pass kLightMaxLevel).
int light_get_tile_raw(int elevation, int tile);
// Writes outside the grid change nothing. Sums wrap, so that a light added
// and later subtracted leaves the entry exactly as it was.
void light_set_tile(int elevation, int tile, int level);
void light_add_to_tile(int elevation, int tile, int amount);
void light_subtract_from_tile(int elevation, int tile, int amount);
