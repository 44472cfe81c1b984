#include "game/combat.h"

// STUB: combat has not landed; no fight is ever on.
int combat_state = 0;

// STUB: combat has not landed; no outline is shown.
void combat_update_outline(Object*, int) {}

// STUB: combat has not landed; see combat.h.
std::vector<const void*>& combat_stub_removed_critters() {
    static std::vector<const void*> calls;
    return calls;
}

// STUB: combat has not landed; the call is only recorded.
void combat_remove_critter(Object* critter) { combat_stub_removed_critters().push_back(critter); }

// STUB: combat has not landed; no bonus moves until a turn gives some.
int combat_free_move = 0;

// STUB: combat has not landed; see combat.h.
CombatSequenceCalls& combat_stub_sequence_calls() {
    static CombatSequenceCalls calls = {};
    return calls;
}

// STUB: combat has not landed; the call is only counted.
void combat_sequence_started(void*) { ++combat_stub_sequence_calls().started; }

// STUB: combat has not landed; the call is only counted.
void combat_sequence_finished(void*) { ++combat_stub_sequence_calls().finished; }
