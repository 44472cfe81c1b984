#include "plib/zeb/dialog.h"

// STUB: the standard dialogs have not landed; there is no debug window to
// print into.
int win_debug_print(const char*) { return -1; }
