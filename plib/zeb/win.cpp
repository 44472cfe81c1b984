#include "plib/zeb/win.h"

// STUB: the window manager has not landed; the window system is never up.
int win_active() { return 0; }
