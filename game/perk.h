// Perks: the ranks each critter of the party holds in the 119 perks, their
// names and the rules they change.
#pragma once

struct Object;

// The ranks of the perk the critter holds; 0 for a perk outside 0-118.
int perk_rank(Object* critter, int perk);
// The perk's name, NULL outside 0-118.
char* perk_name(int perk);
// Every rank of the player and the party to 0: 0.
int perk_reset();

// STUB: perks have not landed. The rank every critter holds in a perk, 0
// until a test sets it.
void perk_stub_set_rank(int perk, int rank);

struct XFile;
// The save block of the perk ranks: 0 or -1.
int perk_save(XFile* file);
int perk_load(XFile* file);
int perk_init();
int perk_exit();
