#include "game/perk.h"

// STUB: perks have not landed; nobody holds a rank in any perk.
int perk_rank(Object*, int) { return 0; }
