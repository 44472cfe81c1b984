#include "plib/input.h"

#include "plib/zeb/winmain.h"

// STUB: the input loop has not landed; no frame ever runs the processes.
BackgroundProcess* input_add_background_process(BackgroundProcessFunc) { return nullptr; }

// STUB: the input loop has not landed; there is no list to take it from.
void input_remove_background_process(BackgroundProcessFunc) {}

// STUB: the input loop has not landed; there are no devices to switch.
void input_set_active(int) {}

// STUB: the input loop has not landed; the devices can only come up where
// DirectInput was loaded, so a start-up without it fails as it will then.
int input_init(int) { return winmain_direct_input_create != nullptr ? 0 : -1; }

// STUB: the input loop has not landed; nothing was set up.
void input_exit() {}

// STUB: the input loop has not landed; no process is ever registered.
void input_run_background_processes() {}
