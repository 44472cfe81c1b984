#include "game/gmouse.h"

// STUB: the game mouse has not landed; there is no hex cursor to hide.
void gmouse_hide_hex_cursor() {}

// STUB: the game mouse has not landed; it outlines nothing on hover.
void gmouse_unhighlight_object(Object*) {}

// STUB: the game mouse has not landed; it has no hex-cursor objects.
int gmouse_is_hex_cursor(const Object*) { return 0; }

namespace {
int g_stub_cursor_shape = 0;
}  // namespace

// STUB: the game mouse has not landed; the shape is only remembered.
int gmouse_get_cursor_shape() { return g_stub_cursor_shape; }
int gmouse_set_cursor_shape(int shape) {
    g_stub_cursor_shape = shape;
    return 0;
}
// STUB: the game mouse has not landed; there is no cursor to move.
void gmouse_background_update() {}
// STUB: the game mouse has not landed; nothing to switch on or off.
void gmouse_disable(int) {}
void gmouse_enable() {}
void gmouse_disable_scrolling() {}
void gmouse_enable_scrolling() {}
void gmouse_reset_hex_cursor() {}
void gmouse_show_hex_cursor() {}
int gmouse_hex_cursor_visible() { return 0; }
