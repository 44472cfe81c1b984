#include "plib/zeb/msgwin.h"

// STUB: transient messages have not landed; there is nothing to set up.
void msgwin_init() {}

// STUB: transient messages have not landed; none is ever shown.
void msgwin_exit() {}
