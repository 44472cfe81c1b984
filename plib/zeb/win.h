// The window manager: windows in z-order over the screen, their buffers and
// refresh, the program title and its single-instance mutex, error boxes.
#pragma once

struct Rect;

// 1 while the window system is initialised.
int win_active();

// Closes the window system down: windows, video, input, text and colour.
// Runs at most once at a time; does nothing while the system is not up.
void win_exit();
// Shows the message in a system error box; 1.
int win_error_box(const char* message);

// Paints every window within the screen rectangle (inclusive) again.
void win_refresh_screen_rect(const Rect* rect);
// The program title set with win_set_title ("" before).
const char* win_get_title();
