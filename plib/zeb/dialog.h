// Standard dialogs, menu bars and the "Debug" window.
#pragma once

// Prints into the "Debug" window; 0, or -1.
int win_debug_print(const char* text);

// Fills the window's menu bar area with the window's colour and frees the bar;
// a window without one is left alone.
void win_remove_menu_bar(int window);
