// Traits: the two traits the player may choose and the rules they change.
#pragma once

// Both chosen traits to none: 0.
int trait_reset();

struct XFile;
// The save block of the selected traits: 0 or -1.
int trait_save(XFile* file);
int trait_load(XFile* file);
int trait_init();
int trait_exit();

// STUB: traits have not landed. The two selected traits (-1: none).
void trait_set_selected(int trait1, int trait2);
void trait_get_selected(int* trait1, int* trait2);
int trait_is_selected(int trait);
