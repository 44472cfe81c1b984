#include "game/gmouse.h"

#include "game/stubcalls.h"

// STUB: the game mouse has not landed; there is no hex cursor to hide.
void gmouse_hide_hex_cursor() {}

// STUB: the game mouse has not landed; it outlines nothing on hover.
void gmouse_unhighlight_object(Object*) {}

// STUB: the game mouse has not landed; it has no hex-cursor objects.
int gmouse_is_hex_cursor(const Object*) { return 0; }

namespace {
int g_stub_cursor_shape = 0;
}  // namespace

// STUB: the game mouse has not landed; the library's arrow stays and the
// shape is only remembered and recorded.
int gmouse_get_cursor_shape() { return g_stub_cursor_shape; }
int gmouse_set_cursor_shape(int shape) {
    stub_record("gmouse_set_cursor_shape(%d)", shape);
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

namespace {
int g_at_scroll_edge = 0;
}  // namespace

int gmouse_scrolling = 0;

// STUB: the game mouse has not landed; nothing to start.
int gmouse_init() { return 0; }
// STUB: the game mouse has not landed; nothing to reset.
void gmouse_reset() {}
// STUB: the game mouse has not landed; nothing to end.
void gmouse_exit() {}
// STUB: the game mouse has not landed; the call is only recorded.
void gmouse_handle_buttons(int x, int y, int buttons) {
    stub_record("gmouse_handle_buttons(%d, %d, %d)", x, y, buttons);
}
// STUB: the game mouse has not landed; see gmouse.h.
void gmouse_stub_set_at_scroll_edge(int at_edge) { g_at_scroll_edge = at_edge; }
// STUB: the game mouse has not landed; see gmouse.h.
int gmouse_at_scroll_edge() { return g_at_scroll_edge; }
// STUB: the game mouse has not landed; the mode is only recorded.
int gmouse_set_mode(int mode) {
    stub_record("gmouse_set_mode(%d)", mode);
    return mode;
}
// STUB: the game mouse has not landed; the call is only recorded.
void gmouse_cycle_mode() { stub_record("gmouse_cycle_mode"); }

// STUB: the game mouse has not landed; the call is only recorded.
void gmouse_read_item_highlight() { stub_record("gmouse_read_item_highlight"); }

// STUB: the game mouse has not landed; the call is only recorded.
void gmouse_refresh_hover() { stub_record("gmouse_refresh_hover()"); }
