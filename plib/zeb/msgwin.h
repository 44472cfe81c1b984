// Transient message windows: short notices stacked in the middle of the
// screen that go away by themselves after a time, or when clicked.
#pragma once

// Lifetime 3000 ms, no message shown; places laid out for the current screen and font.
void msgwin_init();
// Removes every message still shown.
void msgwin_exit();
