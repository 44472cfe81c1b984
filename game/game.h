// The game's start-up, reset and exit of every module, its data files, the
// global variables and the shared requests (quit question, help screen).
#pragma once

#include "game/message.h"

// The game's miscellaneous texts ("misc.msg"), loaded at start-up.
extern MessageList misc_message_file;

// The quit question: 1 yes, 0 no, -1 when its message is missing.
int game_quit_with_confirm();
