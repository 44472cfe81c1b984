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
