// Turn-based combat: the combat loop, the combatants and their turns, and
// the state other modules test to know whether a fight is on.
#pragma once

#include <cstdint>
#include <vector>

struct Object;

// The combat state flags; bit 0 is set while turn-based combat runs.
extern int combat_state;
// The bonus move points left in the current turn: hexes the moving critter
// may still walk before it spends action points.
extern int combat_free_move;

// Told when a sequence is registered while combat runs, and when such a
// sequence ends; the argument is not used.
void combat_sequence_started(void* unused);
void combat_sequence_finished(void* unused);

// Sets (show 1) or clears the critter's target-highlight outline.
void combat_update_outline(Object* critter, int show);
// While combat runs, takes the critter out of the fight.
void combat_remove_critter(Object* critter);

// Zeroes the critter's damage flags and the damage it took last turn.
void combat_clear_results(Object* critter);
// The index of the first critter of list[start..count) with that combat id,
// or count when none has it.
int combat_find_cid(int start, int cid, Object** list, int count);

// STUB: combat has not landed. The critters combat_remove_critter was given,
// oldest first, so that callers can be watched.
std::vector<const void*>& combat_stub_removed_critters();

// STUB: combat has not landed. How often combat_sequence_started and
// combat_sequence_finished were called.
struct CombatSequenceCalls {
    int started;
    int finished;
};
CombatSequenceCalls& combat_stub_sequence_calls();

struct XFile;
// The save block of the combat state: 0 or -1.
int combat_save(XFile* file);
int combat_load(XFile* file);
// How a fight is started or joined: who attacks whom, and what holds for the
// attacks made until the first combatant's turn is over.
struct CombatRequest {
    Object* attacker;
    Object* defender;
    int32_t action_point_bonus;
    int32_t accuracy_bonus;
    int32_t damage_bonus;
    int32_t min_damage;
    int32_t max_damage;
    int32_t apply_flags;  // nonzero: defender_flags replace the attacks' defender flags
    int32_t attacker_flags;
    int32_t defender_flags;
};

int combat_init();
void combat_reset();
void combat_exit();
// The combat loop: 0 or -1; with NULL the player starts combat.
int combat_run(CombatRequest* request);

// The team of the critter that knocked the player out while the map script
// took over, or -1.
int combat_ko_enemy_team();
