// Buttons: rectangles of a window that turn the mouse state into event codes
// and callbacks, with their images, hit masks, two-state buttons, groups with a
// limit and radio groups. The Button record is in zeb95def; each window holds its list.
#pragma once

#include "plib/zeb/rect.h"
#include "plib/zeb/zeb95def.h"

// Called with the id of a button whose check a full group refused.
typedef void (*ButtonLimitCallback)(int button_id);

// The most groups at once, and the most members of one group.
enum { kButtonMaxGroups = 64, kButtonMaxGroupMembers = 64 };

// Every operation taking an id answers -1 (the queries 0) while the window
// system is not up or for an id no window holds. Images are width x height
// palette indexes (pitch = width) and a mask width x height bytes, the sizes
// of the button; the caller keeps them alive while the button uses them.

// A button of width x height at (x, y) of the window, with its enter, exit,
// press and release codes (-1 for none) and its images (the pressed and hover
// images need a normal one; all may be NULL for an invisible button). The
// images stay the caller's (kButtonCallerImages is added); the normal one is
// drawn into the window's buffer. The id, or -1 when the window is unknown or
// is the screen window, the size is not positive, or the button would reach
// past the window's edge.
int button_add(int window, int x, int y, int width, int height, int enter_code, int exit_code,
               int press_code, int release_code, unsigned char* normal, unsigned char* pressed,
               unsigned char* hover, int flags);
// A bevelled button with the label in the current font, its own normal and
// pressed images (label width + 16) x (line height + 6) in the window's
// background; the normal image is drawn. The id, or -1.
int button_add_text(int window, int x, int y, int enter_code, int exit_code, int press_code,
                    int release_code, const char* label, int flags);
// Takes the button out of its window (its place filled with the window's
// colour, not refreshed) and frees it. 0, or -1.
int button_remove(int id);

// Replaces the images of a button whose images are the caller's; the image
// shown keeps its role (normal, pressed or hover) and is drawn again, with a
// refresh when redraw is not 0. -1 for a button with its own images or a
// pressed or hover image without a normal one.
int button_set_images(int id, unsigned char* normal, unsigned char* pressed, unsigned char* hover,
                      int redraw);
// The images a disabled button shows. Without kButtonCallerImages the button
// frees them with internal_free, so they must come from internal_malloc.
int button_set_disabled_images(int id, unsigned char* normal, unsigned char* pressed,
                               unsigned char* hover);
// Callbacks of the mouse events, each called with (id, the event's code);
// without kButtonReportAfterCallback a callback consumes the code.
int button_set_callbacks(int id, ButtonCallback on_enter, ButtonCallback on_exit,
                         ButtonCallback on_press, ButtonCallback on_release);
// The right mouse button's codes and callbacks; the button answers the right
// button (kButtonRightButton) while any code is not -1 or any callback is set.
int button_set_right_button(int id, int right_press_code, int right_release_code,
                            ButtonCallback on_right_press, ButtonCallback on_right_release);
// Called with (id, press code) when the pressed image is put up and with (id,
// release code) when the normal image comes back.
int button_set_sound_callbacks(int id, ButtonCallback press_sound, ButtonCallback release_sound);
// Where the mask byte is 0 the button does not take the mouse; NULL for none.
int button_set_mask(int id, unsigned char* mask);
// Both draw the button again with a refresh; disabling the button under the
// mouse queues its exit code.
int button_enable(int id);
int button_disable(int id);

// Flag bits of button_set_checked.
enum ButtonSetCheckedFlags {
    kButtonCheckQueueCode = 0x1,  // queue the press code (checked) or release code (unchecked)
    kButtonCheckNoRedraw = 0x2,
};
// Checks or unchecks a two-state button (-1 for any other), drawing it and
// counting it in its group, without the group's limit or radio rule.
int button_set_checked(int id, int checked, int flags);
// 1 for a checked two-state button, else 0.
int button_is_checked(int id);

// Makes the buttons a group in which at most max_checked are checked; a check
// beyond that is refused and limit_callback (may be NULL) called. A button in
// another group leaves it; an id given twice counts once. -1 when count is
// not 1-64, an id is unknown or all 64 groups are taken.
int button_make_group(int count, const int* ids, int max_checked,
                      ButtonLimitCallback limit_callback);
// A group in which checking one member unchecks the others.
int button_make_radio_group(int count, const int* ids);

// Acts as a click: pressed image, press callback or code, then normal image,
// release callback or code (a code is queued when there is no callback, or
// with kButtonReportAfterCallback as well). 0, or -1.
int button_press(int id);

// The id of the window holding the button, or -1.
int button_get_window(int id);
// The window whose buttons made the last mouse event, or -1.
int button_last_event_window();
// The lowest id no button of any window uses (from 1); -1 while the window
// system is not up.
int button_first_free_id();
// A release callback that removes the button's window and queues the code.
void button_remove_window(int button_id, int code);

// For the window manager:
// Draws the current image of every button of the window into its buffer,
// oldest first, within the clip rectangle (screen coordinates).
void button_draw_all(Window* window, const Rect* clip);
// The mouse state machine of one window: 0 when the window took the mouse
// event (code then holds its event code or -1), -1 to go on with the windows below.
int button_check_window(Window* window, int* code);
// Frees the button's own images, takes it out of its group and frees the
// record; the caller has already taken it out of its window's list.
void button_free(Button* button);
