#include "plib/zeb/win.h"

// STUB: the window manager has not landed; the window system is never up.
int win_active() { return 0; }

// STUB: the window manager has not landed; there is nothing to close.
void win_exit() {}

// STUB: the window manager has not landed; the message goes nowhere.
int win_error_box(const char*) { return 1; }
