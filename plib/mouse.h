// The mouse: the software cursor drawn over the windows (its image, hot spot,
// position and animation), the sensitivity, and the button state bits of each
// poll with press, hold, release and repeat. The device itself is plib/dinput.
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

// Raw buttons as mouse_update and the recorder take them.
enum MouseRawButtons {
    kMouseRawLeft = 0x1,
    kMouseRawRight = 0x2,
};

// A held button reads as a fresh press again once more than this has passed.
enum { kMouseRepeatMs = 250 };

// A hot spot lies at most this far from its image's corner either way; the
// cursor calls bound what they are given to it, so that the pointed
// position's sums stay in range whatever a description or a script asks.
enum { kMouseHotSpotLimit = 32767 };

// Colours the built-in arrow, selects it and acquires the device; the cursor
// starts hidden in the middle of the screen. 0, or -1.
int mouse_init();
// Releases the device, the composition buffer and the animation.
void mouse_exit();
// 1 once mouse_init has succeeded.
int mouse_is_initialised();

// Reads the device, scales the motion by the sensitivity and updates the
// cursor and the buttons. Nothing while hidden or disabled. During playback
// real input only ends the playback, as its stop flags ask.
void mouse_poll();
// Moves the cursor by the motion (signed 16-bit) and turns the raw buttons
// into the state bits; also fed by the recorder's playback.
void mouse_update(int dx, int dy, int buttons);
// The state bits of the last poll.
int mouse_get_buttons();

// The pointed position (the hot spot on the screen).
void mouse_get_position(int* x, int* y);
// Puts the hot spot at (x, y), kept on the screen; nothing is redrawn.
void mouse_set_position(int x, int y);
// The rectangle the cursor image covers on the screen (inclusive).
void mouse_get_cursor_rect(Rect* rect);
// 1 when the pointed position lies inside the inclusive rectangle.
int mouse_hotspot_in_rect(int left, int top, int right, int bottom);
// 1 when the cursor image overlaps the inclusive rectangle.
int mouse_cursor_in_rect(int left, int top, int right, int bottom);

// Draws the cursor over the windows beneath it.
void mouse_show_cursor();
void mouse_hide_cursor();
// 1 while the cursor is not drawn.
int mouse_is_hidden();

// NULL pixels: the built-in arrow. The pixels stay the caller's and must
// outlive their use. The pointed position is kept. 0, or -1 (sizes of 0 or
// less, a pitch below the width, or no memory) with the old image kept.
int mouse_set_cursor_shape(unsigned char* pixels, int width, int height, int pitch, int hot_x,
                           int hot_y, int transparent);
// 0.
int mouse_get_cursor_shape(unsigned char** pixels, int* width, int* height, int* pitch, int* hot_x,
                           int* hot_y, int* transparent);
// frame_count images of width x height (pitch width) one after another, shown
// in turn every delay_ms from start_frame on. 0, or -1 for a frame outside
// the images or when the image cannot be set.
int mouse_set_animated_cursor(unsigned char* frames, int frame_count, int start_frame, int width,
                              int height, int hot_x, int hot_y, int transparent, int delay_ms);
// 0, or -1 when the cursor is not animated.
int mouse_get_animated_cursor(unsigned char** frames, int* frame_count, int* width, int* height,
                              int* hot_x, int* hot_y, int* transparent, int* delay_ms);
// The background process that steps the animation.
void mouse_animate_cursor();
// Moves the image so that the pointed position stays where it is.
void mouse_set_hotspot(int x, int y);
void mouse_get_hotspot(int* x, int* y);

// Taken only when 0 < sensitivity < 2.0.
void mouse_set_sensitivity(double sensitivity);
double mouse_get_sensitivity();
void mouse_disable();
void mouse_enable();
int mouse_is_disabled();

// Milliseconds since the mouse last moved or had a button down, while the
// cursor is shown and enabled; else 0.
unsigned int mouse_idle_time();
// The idle time counts from now.
void mouse_reset_idle();

// For the movie player: adds the device's motion (unscaled, unclamped) to the
// raw position and answers it with the raw buttons.
void mouse_read_raw(int* x, int* y, int* buttons);
