// The window manager: up to 50 windows in z-order over the screen, each with
// its own 8-bit buffer, refreshed to the screen only where visible; start and
// stop of the window system, the program title and its single-instance mutex,
// error boxes. Drawing into the buffers is windraw; buttons are button.
#pragma once

#include "plib/zeb/rect.h"
#include "plib/zeb/zeb95def.h"

// A video mode set: 0, -1 when it failed, or 8 for a failure of its own.
typedef int (*WinVideoInitFunc)();
typedef void (*WinVideoExitFunc)();

// Starts the window system: file layer, text, video, colour, input and the
// transient messages, then the screen window (id 0). 0, or a WinInitResult;
// a failing start leaves nothing started.
int win_init(WinVideoInitFunc video_init, WinVideoExitFunc video_exit, int flags);
// Changes the video mode while the system runs: 0, or 1, 2, 5 or 6 (the
// previous mode is set again on 1, 2 and 6). Every window is moved onto the
// new screen and painted.
int win_reinit(WinVideoInitFunc video_init);
// Closes the window system down: windows, video, input, text and colour, and
// the title mutex. Runs at most once at a time; does nothing while the system
// is not up.
void win_exit();
// 1 while the window system is initialised.
int win_active();

// Takes the mutex named by the title the first time (a second copy of the
// program finds it held and win_init then answers 9), keeps the title (at most
// 255 characters) and gives it to the main window as its caption. NULL is ignored.
void win_set_title(const char* title);
// The program title set with win_set_title ("" before).
const char* win_get_title();

// A new window, not yet painted (draw into it, then win_refresh or win_show):
// its id, the lowest free one from 1, or -1 when 50 windows exist, the size
// does not fit the screen or memory runs out. The window is placed at (x, y),
// kept on the screen, filled with the colour and put below the stay-on-top
// windows unless it is one.
int win_add(int x, int y, int width, int height, ColorCode colour, int flags);
// Removes a window and paints what it covered. The screen window stays.
void win_remove(int id);
// The window record, or NULL for an unknown id.
Window* win_get(int id);
unsigned char* win_get_buf(int id);
// -1 for an unknown id.
int win_get_width(int id);
int win_get_height(int id);
// 0, or -1 for an unknown id.
int win_get_rect(int id, Rect* rect);
// The topmost window containing the point, hidden ones included; 0 (the
// screen window) when none does; -1 while the system is not up.
int win_at_point(int x, int y);
// The ids of the windows from the top of the order down, the screen window
// left out; writes at most size ids and answers how many it wrote (0 while the
// system is not up).
int win_ids_top_down(int* ids, int size);

// Makes a hidden window visible and raises it (not past stay-on-top windows
// unless it is one; not at all with kWinDontRaise), painting it.
void win_show(int id);
void win_hide(int id);
// Moves the window's top left corner to (x, y), kept on the screen (and on a
// multiple of 4 with kWinAlignX4); a visible window is painted at its new place.
void win_move(int id, int x, int y);
// Raises the window and moves it with the mouse until a mouse button goes up.
void win_drag(int id);

// Paints the visible parts of a window, or of a rectangle of it (window
// coordinates), on the screen.
void win_refresh(int id);
void win_refresh_rect(int id, const Rect* rect);
// 1 when a refresh of the window would paint every pixel of the rectangle
// (window coordinates): the window is shown, the rectangle lies on it and on
// the screen, and no shown window above it nor the shown mouse cursor meets
// it; else 0.
int win_rect_in_view(int id, const Rect* rect);
// Paints every window within the screen rectangle (inclusive) again.
void win_refresh_screen_rect(const Rect* rect);
// Paints the windows under the mouse cursor's rectangle into dest, laid out as
// that rectangle (pitch = its width).
void win_compose_cursor_area(unsigned char* dest);

// Composition through the off-screen buffer (only when win_init had
// kWinInitOffscreen): transparent windows are then painted over what lies
// beneath them.
void win_set_buffering(int on);
// The copy with which a transparent window is composed; NULL for the
// zero-skipping copy.
void win_set_blit_func(int id, WinBlitFunc func);
// The colour of the bare screen, shown from the next refresh on.
void win_set_screen_colour(int index);

// Offers the mouse state to the buttons of every window from the top down (to
// the first window that takes it, or a modal one); the event code, or -1.
int win_check_all_buttons();
// The button with that id in any window, and its window; NULL when none.
Button* win_find_button(int button_id, Window** window);

// Shows the message in a system error box; 1.
int win_error_box(const char* message);
