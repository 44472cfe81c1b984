// The game mouse: the system cursor's 27 shapes, the mode that says what a
// click on the map does, the two map objects of the hex cursor, the per-frame
// update that places it, scrolls the view at the screen's edges and starts
// hover information, and the search for the object under the pointer. What
// clicks do, the action menu and the hover pictures are game/gmouse_click.
#pragma once

#include <cstdint>

struct Object;

// The cursor shapes, each an interface art.
enum GmouseCursorShape : int32_t {
    kGmouseShapeMap = 0,
    kGmouseShapeArrow = 1,
    kGmouseShapeMonitorUp = 2,
    kGmouseShapeMonitorDown = 3,
    kGmouseShapeScrollFirst = 4,  // NW, N, NE, E, SE, S, SW, W
    kGmouseShapeScrollRefusedFirst = 12,
    kGmouseShapeScrollLast = 19,
    kGmouseShapeAttack = 20,
    kGmouseShapeUseOn = 23,
    kGmouseShapeBusy = 25,
    kGmouseShapeWait = 26,
    kGmouseShapeCount = 27,
};

// What a left click on the map does.
enum GmouseMode : int32_t {
    kGmouseModeMove = 0,
    kGmouseModeInteract = 1,
    kGmouseModeAttack = 2,
    kGmouseModeUseOn = 3,
    kGmouseModeSkillFirst = 4,  // 4..10: a skill used on what is clicked
    kGmouseModeLast = 10,
};

// 0, or -1 when already made or the hex cursor or its pictures cannot be had.
int gmouse_init();
// 0, or -1 when not made.
int gmouse_reset();
void gmouse_exit();
void gmouse_enable();
// Bit 0 of flags keeps edge scrolling on.
void gmouse_disable(int flags);
// 1 while enabled, else 0.
int gmouse_is_enabled();
void gmouse_enable_scrolling();
void gmouse_disable_scrolling();
// 1 while the pointer scrolls the view at a screen edge, else 0.
int gmouse_at_scroll_edge();
// Set while a left press that began on the screen's outermost row or column
// is held; the input handler sets it, the game mouse reads it.
extern int gmouse_scrolling;

// 0 or -1 (not made, a shape outside 0..26, the shape already shown, no
// busy frame due yet, or its picture missing).
int gmouse_set_cursor_shape(int shape);
int gmouse_get_cursor_shape();
// Modes outside 0..10 are ignored.
void gmouse_set_mode(int mode);
int gmouse_get_mode();
// The right-click cycle of modes.
void gmouse_cycle_mode();

void gmouse_show_hex_cursor();
// Hides the hex-cursor objects and redraws where they were.
void gmouse_hide_hex_cursor();
// 1 while the hex cursor is shown.
int gmouse_hex_cursor_visible();
// The plain hex outline again (after a map change).
void gmouse_reset_hex_cursor();
// Forgets the last position and move time and updates the hover at once.
void gmouse_refresh_hover();
// 1 when the object is one of the two hex-cursor objects, else 0.
int gmouse_is_hex_cursor(const Object* obj);

// The object under the pointer of the art type (-1: any) on the elevation,
// the player only when included; NULL when none.
Object* gmouse_object_at_cursor(int type, int include_player, int elevation);
// Forgets the object when it is the one the pointer's hover outlined,
// removing that outline.
void gmouse_unhighlight_object(Object* obj);
// The per-frame update; also the file layer's read progress during a map
// load and the bar's blocking animations.
void gmouse_background_update();
// Reads "item_highlight" of the preferences when the key exists.
void gmouse_read_item_highlight();

// ---- clicks, the action menu and hover (game/gmouse_click.cpp)

// The map view's mouse handler: the button bits of mouse_get_buttons.
void gmouse_handle_buttons(int x, int y, int buttons);

// The action icons of the menu and the hover picture.
enum GmouseActionIcon : int32_t {
    kGmouseIconCancel = 0,
    kGmouseIconDrop = 1,
    kGmouseIconUseOn = 2,
    kGmouseIconLook = 3,
    kGmouseIconRotate = 4,
    kGmouseIconTalk = 5,
    kGmouseIconUse = 6,
    kGmouseIconUnload = 7,
    kGmouseIconSkill = 8,
    kGmouseIconPush = 9,
};
// The hover picture (art 282) of the icon beside the pointer at (x, y),
// kept inside width x height: 0 or -1; the shift it was drawn with.
int gmouse_build_hover_icon(int x, int y, int icon, int width, int height);
int gmouse_hover_icon_offset(int* dx, int* dy);
// The action menu picture (art 283) of the icons at (x, y), row 0 selected:
// 0, or -1 for no icons, more than 9 or missing art; then the row selected
// (-1 for a row outside the menu or a missing picture).
int gmouse_build_action_menu(int x, int y, const int* icons, int count, int width, int height);
int gmouse_select_action_menu_row(int row);
// The system cursor drawn as nothing, still reading the mouse, until it is
// given back: while an action menu is held its picture, its pointer drawn
// in it, stands where the button went down and the motion picks the row, so
// that no second pointer wanders over rows it does not choose; over the
// scrolling credits, which a click ends.
void gmouse_blank_cursor();
void gmouse_restore_cursor();
// The attack pointer with the text beside it: 0, or -1 without the pointer.
int gmouse_draw_hit_chance(const char* text, int colour);
// The text centred in the text hex, which the outline object then shows: 0.
int gmouse_draw_move_cost(const char* text, int colour);
// 1 when the object is a door (scenery of subtype 0), else 0.
int gmouse_door_targetable(Object* obj);
