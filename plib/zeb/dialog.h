// The window system's ready-made modal dialogs (list chooser, text and number
// prompts, message box, yes/no question, list viewer, pull-down lists), the
// menu bars that windows hold, and the "Debug" window that debug output can go to.
#pragma once

#include "plib/zeb/rect.h"
#include "plib/zeb/zeb95def.h"

// Every dialog makes its own window, reads input itself (background processes
// keep running meanwhile), removes its window and only then returns. All
// answer -1 while the window system is not initialised or when their window
// cannot be made. A NULL string is taken as an empty one.

enum { kMenuMaxPulldowns = 15 };

// One pull-down list of a menu bar. The strings stay the caller's and must
// live as long as the bar; an empty string is a separator that cannot be chosen.
struct MenuPulldown {
    Rect title_rect;  // in window coordinates
    int hot_key;      // the code that opens the list
    int item_count;
    const char* const* items;
    int text_colour;
    int fill_colour;
    int button_id;  // the button on the title, -1 when none
};

// At most one per window, held by the window (Window::menu_bar).
struct MenuBar {
    int window;
    Rect rect;  // in window coordinates
    int pulldown_count;
    MenuPulldown pulldowns[kMenuMaxPulldowns];
    int text_colour;
    int background_colour;
};

// Called with the list and the chosen index; the chooser then stays open.
typedef void (*WinListCallback)(const char* const* items, int index);

// A scrolling list of items to choose from, item 0 selected at first: the
// chosen index, or -1 on Esc or Done. With a callback a choice calls it and
// the dialog goes on until Esc or Done.
int win_select_from_list(const char* title, const char* const* items, int count,
                         WinListCallback callback, int x, int y, ColorCode colour);
// Asks for a line of text of at most max_length characters. The buffer holds
// max_length + 1 bytes; its text is shown to begin with. 0 with the entered
// text in the buffer (Done or Enter), -1 on Cancel or Esc.
int win_prompt_text(char* buffer, int max_length, const char* prompt, int x, int y);
// Asks for a number in [min, max], asking again after an out-of-range entry.
// A flags value whose low byte is not 0 starts with an empty field. 0 with
// the value set, or -1 (Cancel, Esc, or max below min).
int win_prompt_number(int* value, int min, int max, int flags, const char* prompt, int x, int y);
// Shows the text until Esc or Done; 0.
int win_message_box(const char* text, int x, int y, ColorCode colour);
// 1 for Yes (Enter, Space, Y), 0 for No (Esc, N).
int win_yes_no(const char* text, int x, int y, ColorCode colour);
// Shows the strings under a title; with an extra label, a second button with
// it. 1 when the extra button was pressed, else 0.
int win_list_info(const char* title, const char* const* strings, int count, int x, int y,
                  ColorCode colour, const char* extra_label);
// A pull-down list on the scheme background with its top left corner at
// (x, y) on the screen: the chosen index, or -1.
int win_pulldown(const char* const* items, int count, int x, int y, ColorCode colour);

// A bar in the window (window coordinates), filled with the background colour
// and outlined in the text colour: 0, or -1 when the window has one already or
// the bar would leave the window.
int win_add_menu_bar(int window, int x, int y, int width, int height, ColorCode text_colour,
                     ColorCode background_colour);
// A title at x from the bar's left, which opens the items on a press or on its
// hot-key code: 0, or -1 beyond 15 pull-downs or when the title leaves the bar.
int win_add_menu_pulldown(int window, int x, const char* title, int hot_key, int item_count,
                          const char* const* items, ColorCode text_colour, ColorCode fill_colour);
// Fills the bar's area with the window's colour and frees the bar and its
// title buttons; a window without one is left alone.
void win_remove_menu_bar(int window);
// Runs the pull-down of the bar's windows whose hot key is the code, from the
// top window down to the first modal one: the code to report (a chosen item
// makes it the pull-down's hot key, with the item's index queued next; nothing
// chosen makes it -1), or -1 while the window system is not initialised.
int win_check_menu_keys(int code);
// Opens the bar's pull-down below its title and follows Left and Right to
// the neighbouring ones: on a choice the queue is emptied, the item's index
// queued and the pull-down's hot key returned; -1 when nothing was chosen or
// another pull-down is open.
int win_run_menu_pulldown(MenuBar* bar, int index);

// Appends the text to the "Debug" window, made at first use: 0, or -1.
int win_debug_print(const char* text);

// Edits the buffer's text in the window at (x, y) with a "_" cursor, which
// never enters the buffer (max_length + 1 bytes). Enter: 0; Esc: -1 with the
// text as edited. Backspace as the first key clears the text.
int win_edit_text(int window, char* buffer, int max_length, int x, int y, ColorCode text_colour,
                  ColorCode background_colour);
// Edits a number of at most max_chars characters in the window at (x, y):
// Enter stores it and answers 0, Esc leaves the value and answers -1.
int win_edit_number(int window, int* value, int max_chars, int start_empty, int allow_negative,
                    int x, int y);
// The first item starting with the letter in either case, or -1.
int win_find_first_letter(int key, const char* const* items, int count);
// The widest of the strings in the current font, in pixels.
int win_widest_string(const char* const* strings, int count);
