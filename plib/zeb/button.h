// Buttons: rectangles of a window that turn the mouse state into event codes
// and callbacks, with their images, groups and radio groups. The Button record
// is in zeb95def; the window manager holds each window's list.
#pragma once

#include "plib/zeb/rect.h"
#include "plib/zeb/zeb95def.h"

// Draws the current image of every button of the window into its buffer,
// oldest first, within the clip rectangle (screen coordinates).
void button_draw_all(Window* window, const Rect* clip);
// The mouse state machine of one window: 0 when the window took the mouse
// event (code then holds its event code or -1), -1 to go on with the windows below.
int button_check_window(Window* window, int* code);
// Frees the button's own images, takes it out of its group and frees the record.
void button_free(Button* button);
