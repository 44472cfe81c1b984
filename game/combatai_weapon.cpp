#include "game/combatai.h"

// STUB: the AI's weapons have not landed; nothing is reloaded.
void combatai_reload_weapon(Object*, int) {}
