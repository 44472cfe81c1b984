// The character selection screen before a new game.
#pragma once

// 2 when a character was taken, 3 back to the main menu, 0 when the screen
// cannot be set up.
int char_select_run();
