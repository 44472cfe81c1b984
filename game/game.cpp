#include "game/game.h"

#include "game/main.h"

// Defined here, in the game library, until the game's main function joins the
// library: test programs replace game/main.cpp.
int game_loop_exit = 0;

// STUB: the game's start-up has not landed; the list stays empty until it
// loads it.
MessageList misc_message_file = {0, nullptr};

// STUB: the game's start-up has not landed; the quit question is never
// confirmed.
int game_quit_with_confirm() { return 0; }
