// Debugging aids that stop the program: the memory-stomp trap hook that game
// init and exit call, and the fatal-error exit.
#pragma once

// Does nothing; game init and game exit call it.
void trap_init_hook();

// Logs the formatted message, closes the window system, prints the message to
// the console, shows it in the error box and ends the program with code 1.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
