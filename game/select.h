// The character selection screen before a new game.
#pragma once

// 2 when a character was taken, 3 back to the main menu, 0 when the screen
// cannot be set up.
int char_select_run();

// The premade shown (0..2; it starts at 0 and stays between runs), for tests
// and for the new game's start.
int char_select_row();
void char_select_set_row(int row);
