#include "game/combat_internal.h"

// STUB: attack results have not landed; nothing is applied.
void combat_apply_attack(Attack*, int) {}
