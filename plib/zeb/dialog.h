// Standard dialogs, menu bars and the "Debug" window.
#pragma once

// Prints into the "Debug" window; 0, or -1.
int win_debug_print(const char* text);
