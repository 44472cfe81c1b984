// The window manager: windows in z-order over the screen, their buffers and
// refresh, the program title and its single-instance mutex, error boxes.
#pragma once

// 1 while the window system is initialised.
int win_active();
