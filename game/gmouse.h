// The game mouse: the cursor shapes over the map view, the hex cursor that
// follows the pointed hex, targeting and the action menu.
#pragma once

struct Object;

// Hides the hex-cursor objects and redraws where they were.
void gmouse_hide_hex_cursor();

// Forgets the object when it is the one the pointer's hover outlined,
// removing that outline.
void gmouse_unhighlight_object(Object* obj);
// 1 when the object is one of the two hex-cursor objects, else 0.
int gmouse_is_hex_cursor(const Object* obj);

// The cursor shape shown over the map (25: waiting).
int gmouse_get_cursor_shape();
int gmouse_set_cursor_shape(int shape);
// The background step that keeps the cursor moving; also the file layer's
// read progress during a map load.
void gmouse_background_update();
// Bit 0 of flags keeps edge scrolling on.
void gmouse_disable(int flags);
void gmouse_enable();
void gmouse_disable_scrolling();
void gmouse_enable_scrolling();
void gmouse_reset_hex_cursor();
void gmouse_show_hex_cursor();
// 1 while the hex cursor is shown.
int gmouse_hex_cursor_visible();
// Forgets the last position and move time and updates the hover at once.
void gmouse_refresh_hover();
int gmouse_init();
void gmouse_reset();
void gmouse_exit();
// Set while a left press that began on the screen's outermost row or column
// is held; the input handler sets it, the game mouse reads it.
extern int gmouse_scrolling;
// The map view's mouse handler.
void gmouse_handle_buttons(int x, int y, int buttons);
// 1 while the pointer scrolls the view at a screen edge, else 0.
int gmouse_at_scroll_edge();
// The hex-cursor mode 0..10; returns the mode.
int gmouse_set_mode(int mode);
// The right-click cycle of modes.
void gmouse_cycle_mode();

// STUB: the game mouse has not landed; what gmouse_at_scroll_edge answers
// (0 at start), so that callers can be driven.
void gmouse_stub_set_at_scroll_edge(int at_edge);
// Reads "item_highlight" of the preferences when the key exists.
void gmouse_read_item_highlight();
