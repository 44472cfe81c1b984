// Transient message windows: up to five short notices stacked in the middle
// of the screen that go away by themselves after a time, or at once when
// clicked. The window system starts and stops this module.
#pragma once

// At most this many messages are shown at once.
enum { kMsgwinMaxMessages = 5 };

// Lifetime 3000 ms, no message shown; places laid out for the current screen and font.
void msgwin_init();
// Removes every message still shown.
void msgwin_exit();
// How long a message stays; a negative time is taken as 0 (gone at the next poll).
void msgwin_set_lifetime(int ms);
// Shows the text in a framed window at the first free place, in the colour
// and with the flags of win_print_text. 0, or -1 (nothing shown) while the
// window system is not up, with five messages shown or when the window
// cannot be made.
int msgwin_show(const char* text, int colour);
