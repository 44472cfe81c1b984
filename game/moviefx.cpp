#include "game/moviefx.h"

// STUB: movie effects have not landed; nothing done.
int moviefx_init() { return 0; }

// STUB: movie effects have not landed; nothing done.
void moviefx_reset() {}

// STUB: movie effects have not landed; nothing done.
void moviefx_exit() {}
