#include "plib/input.h"

// STUB: the input loop has not landed; no frame ever runs the processes.
BackgroundProcess* input_add_background_process(BackgroundProcessFunc) { return nullptr; }

// STUB: the input loop has not landed; there is no list to take it from.
void input_remove_background_process(BackgroundProcessFunc) {}

// STUB: the input loop has not landed; there are no devices to switch.
void input_set_active(int) {}
