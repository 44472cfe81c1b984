#include "game/combatai.h"

#include "game/object_types.h"
#include "game/stubcalls.h"

// STUB: the AI's weapons have not landed; nothing is reloaded, the call is
// recorded.
void combatai_reload_weapon(Object* critter, int animate) {
    stub_record("combatai_reload_weapon(%d,%d)", critter != nullptr ? critter->id : -1, animate);
}

// STUB: the AI's choice of equipment has not landed; no weapon is better.
Object* ai_best_weapon_in_inventory(Object*, int) { return nullptr; }
// STUB: the AI's choice of equipment has not landed; no armour is better.
Object* ai_best_armor_in_inventory(Object*) { return nullptr; }
