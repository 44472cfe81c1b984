#include "game/trait.h"

// STUB: traits have not landed; none is ever chosen.
int trait_reset() { return 0; }
