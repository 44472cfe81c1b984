// The game's main function, called by the Windows entry with the split
// command line.
#pragma once

int game_main(int argc, char** argv);
