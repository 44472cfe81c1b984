// The mouse: the software cursor drawn over the windows, its image, hot spot
// and position, and the button state bits of each poll.
#pragma once

#include "plib/zeb/rect.h"

// State bits of mouse_get_buttons.
enum MouseButtonBits {
    kMouseLeftDown = 0x1,
    kMouseRightDown = 0x2,
    kMouseLeftHeld = 0x4,
    kMouseRightHeld = 0x8,
    kMouseLeftUp = 0x10,
    kMouseRightUp = 0x20,
};

// 1 once mouse_init has succeeded.
int mouse_is_initialised();
// Reads the mouse, moves the cursor and updates the button state bits.
void mouse_poll();
// The state bits of the last poll.
int mouse_get_buttons();
// The pointed position (the hot spot on the screen).
void mouse_get_position(int* x, int* y);

// Draws the cursor over the windows beneath it.
void mouse_show_cursor();
void mouse_hide_cursor();
// 1 while the cursor is not drawn.
int mouse_is_hidden();
// The rectangle the cursor image covers on the screen (inclusive).
void mouse_get_cursor_rect(Rect* rect);
// 1 when the cursor image overlaps the inclusive rectangle.
int mouse_cursor_in_rect(int left, int top, int right, int bottom);

// NULL pixels: the built-in arrow. The pixels stay the caller's. 0, or -1.
int mouse_set_cursor_shape(unsigned char* pixels, int width, int height, int pitch, int hot_x,
                           int hot_y, int transparent);
// 0.
int mouse_get_cursor_shape(unsigned char** pixels, int* width, int* height, int* pitch, int* hot_x,
                           int* hot_y, int* transparent);
