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
