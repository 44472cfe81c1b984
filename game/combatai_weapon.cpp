#include "game/combatai.h"

#include "game/object_types.h"
#include "game/stubcalls.h"

// STUB: the AI's weapons have not landed; nothing is reloaded, the call is
// recorded.
void combatai_reload_weapon(Object* critter, int animate) {
    stub_record("combatai_reload_weapon(%d,%d)", critter != nullptr ? critter->id : -1, animate);
}
