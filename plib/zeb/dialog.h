// Standard dialogs, menu bars and the "Debug" window.
#pragma once

// Prints into the "Debug" window; 0, or -1.
int win_debug_print(const char* text);

// Fills the window's menu bar area with the window's colour and frees the bar;
// a window without one is left alone.
void win_remove_menu_bar(int window);

// The input loop's last step for each code: when a window's menu bar has a
// pull-down with that hot key, the pull-down runs and its result replaces the
// code. -1 while the window system is not initialised.
int win_check_menu_keys(int code);
