#include "plib/zeb/dialog.h"

#include "plib/zeb/win.h"

// STUB: the standard dialogs have not landed; there is no debug window to
// print into.
int win_debug_print(const char*) { return -1; }

// STUB: menu bars have not landed; no window ever has one.
void win_remove_menu_bar(int) {}

// STUB: menu bars have not landed; no hot key ever replaces the code.
int win_check_menu_keys(int code) { return win_active() != 0 ? code : -1; }
