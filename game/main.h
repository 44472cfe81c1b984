// The game's main function, called by the Windows entry with the split
// command line.
#pragma once

int game_main(int argc, char** argv);

// The loops' shared stop request: 0 run, 1 leave the combat loop, 2 leave the
// game loop for the main menu, 3 make the main menu exit.
extern int game_loop_exit;
