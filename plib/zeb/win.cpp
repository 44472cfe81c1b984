#include "plib/zeb/win.h"

// STUB: the window manager has not landed; the window system is never up.
int win_active() { return 0; }

// STUB: the window manager has not landed; there is nothing to close.
void win_exit() {}

// STUB: the window manager has not landed; the message goes nowhere.
int win_error_box(const char*) { return 1; }

// STUB: the window manager has not landed; there are no windows to paint.
void win_refresh_screen_rect(const Rect*) {}

// STUB: the window manager has not landed; no title is kept.
const char* win_get_title() { return ""; }
