#include "game/main.h"

// Test programs link this in place of the game's main function.
int game_main(int, char**) { return 0; }
