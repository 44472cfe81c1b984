#include "plib/mouse.h"

// STUB: the mouse has not landed; it never reports that it is up.
int mouse_is_initialised() { return 0; }

// STUB: the mouse has not landed; there is nothing to read.
void mouse_poll() {}

// STUB: the mouse has not landed; no button is ever down.
int mouse_get_buttons() { return 0; }

// STUB: the mouse has not landed; the pointer rests at the screen's corner.
void mouse_get_position(int* x, int* y) {
    if (x != nullptr) *x = 0;
    if (y != nullptr) *y = 0;
}

// STUB: the mouse has not landed; there is no cursor to draw.
void mouse_show_cursor() {}

// STUB: the mouse has not landed; there is no cursor to take away.
void mouse_hide_cursor() {}

// STUB: the mouse has not landed; the cursor is never drawn.
int mouse_is_hidden() { return 1; }

// STUB: the mouse has not landed; the cursor covers nothing.
void mouse_get_cursor_rect(Rect* rect) {
    if (rect != nullptr) *rect = Rect{0, 0, -1, -1};
}

// STUB: the mouse has not landed; the cursor covers nothing.
int mouse_cursor_in_rect(int, int, int, int) { return 0; }

// STUB: the mouse has not landed; the image is not kept.
int mouse_set_cursor_shape(unsigned char*, int, int, int, int, int, int) { return 0; }

// STUB: the mouse has not landed; there is no image.
int mouse_get_cursor_shape(unsigned char** pixels, int* width, int* height, int* pitch, int* hot_x,
                           int* hot_y, int* transparent) {
    if (pixels != nullptr) *pixels = nullptr;
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    if (pitch != nullptr) *pitch = 0;
    if (hot_x != nullptr) *hot_x = 0;
    if (hot_y != nullptr) *hot_y = 0;
    if (transparent != nullptr) *transparent = 0;
    return 0;
}

// STUB: the mouse has not landed; it cannot be set up yet.
int mouse_init() { return 0; }

// STUB: the mouse has not landed; nothing was set up.
void mouse_exit() {}

// STUB: the mouse has not landed; nothing moves.
void mouse_update(int, int, int) {}

// STUB: the mouse has not landed; the pointer does not move.
void mouse_set_position(int, int) {}

// STUB: the mouse has not landed; the pointer is nowhere.
int mouse_hotspot_in_rect(int, int, int, int) { return 0; }

// STUB: the mouse has not landed; there is no image to animate.
int mouse_set_animated_cursor(unsigned char*, int, int, int, int, int, int, int, int) { return -1; }

// STUB: the mouse has not landed; no cursor is animated.
int mouse_get_animated_cursor(unsigned char**, int*, int*, int*, int*, int*, int*, int*) {
    return -1;
}

// STUB: the mouse has not landed; no cursor is animated.
void mouse_animate_cursor() {}

// STUB: the mouse has not landed; there is no hot spot to move.
void mouse_set_hotspot(int, int) {}

// STUB: the mouse has not landed; the hot spot is the corner.
void mouse_get_hotspot(int* x, int* y) {
    if (x != nullptr) *x = 0;
    if (y != nullptr) *y = 0;
}

// STUB: the mouse has not landed; the setting is not kept.
void mouse_set_sensitivity(double) {}

// STUB: the mouse has not landed; the default.
double mouse_get_sensitivity() { return 1.0; }

// STUB: the mouse has not landed; there is nothing to switch off.
void mouse_disable() {}

// STUB: the mouse has not landed; there is nothing to switch on.
void mouse_enable() {}

// STUB: the mouse has not landed; it is never switched off.
int mouse_is_disabled() { return 0; }

// STUB: the mouse has not landed; it is never idle.
unsigned int mouse_idle_time() { return 0; }

// STUB: the mouse has not landed; there is no idle time.
void mouse_reset_idle() {}

// STUB: the mouse has not landed; nothing moves and no button is down.
void mouse_read_raw(int* x, int* y, int* buttons) {
    if (x != nullptr) *x = 0;
    if (y != nullptr) *y = 0;
    if (buttons != nullptr) *buttons = 0;
}
