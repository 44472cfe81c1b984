#include "game/gmovie.h"

// STUB: movies have not landed; none has been played.
int gmovie_has_played(int) { return 0; }
