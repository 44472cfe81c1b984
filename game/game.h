// The game's start-up, reset and exit of every module, its data files, the
// global variables and the shared requests (quit question, help screen).
#pragma once

#include "game/message.h"

// The game's miscellaneous texts ("misc.msg"), loaded at start-up.
extern MessageList misc_message_file;

// The quit question: 1 yes, 0 no, -1 when its message is missing.
int game_quit_with_confirm();

#include <cstdint>

// The game's global variables and their count.
extern int32_t* game_global_vars;
extern int game_global_vars_count;

// Reads a variable file ("NAME := value;" lines after the header line, when
// one is given) into *values and *count, replacing what they held once the
// file opens and holds a variable: 0, or -1 when it cannot be opened or
// memory runs out.
int game_load_vars_file(const char* path, const char* header, int* count, int32_t** values);

// Returns every module to a fresh game.
void game_reset();
// 1 while scripted sequences keep the player's interface off.
int game_ui_is_disabled();

// STUB: the game's reset has not landed. How often game_reset ran.
int& game_stub_reset_count();
