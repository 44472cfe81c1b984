// The game's start-up, reset and exit of every module, its data files, the
// global variables, the game state, the interface lock and the shared
// requests (quit question, help screen, screenshots). The loops are game/main.
#pragma once

#include <cstdint>

#include "game/message.h"

// 1 in the map-editor variant of the program.
extern int game_editor_mode;

// GameState: 0 normal, 2 normal after a dialogue, 4 in dialogue; 1, 3 and 5
// are pending requests for 0, 2 and 4. A plain value any module may set.
extern int game_state;

// The miscellaneous messages of "misc.msg" that several screens use.
extern MessageList misc_message_file;

// The game's global variables, by position in the variables file, and their
// count; saved games write them whole.
extern int32_t* game_global_vars;
extern int game_global_vars_count;

// Brings the platform and every module up in their fixed order, logging each
// step; 0, or -1 at the first step that fails (earlier steps stay up).
int game_init(const char* title, int editor_flag, int font, int window_flags, int argc,
              char** argv);
// Every module back to the state of a fresh game.
void game_reset();
// Every module down, the configuration saved. Safe after a start-up that
// stopped part-way.
void game_exit();
// Opens the master and critter archives and the first even-numbered patch
// archive: 0, or -1 with an error box.
int game_init_data_files();
// Shows the next splash screen and remembers which comes next.
void game_splash_screen();

int game_get_state();
// 0 becomes 1, 2 becomes 3, 4 becomes 5; 0, or -1 (nothing changed) when a
// dialogue is asked for while one runs.
int game_request_state(int state);
// Carries out a pending request (1 to 0, 3 to 2, 5 to 4): 0.
int game_update_state();

// Turns the player's interface off during scripted sequences; bit 0 of the
// mouse flags keeps edge scrolling. Disabling twice and enabling once leaves
// it enabled.
void game_ui_disable(int mouse_flags);
void game_ui_enable();
int game_ui_is_disabled();

// The variable's value, or 0 with a log line outside the table.
int game_get_global_var(int index);
// 0, or -1 with a log line outside the table.
int game_set_global_var(int index, int value);
// Loads the global variables from "data\skarn13.gam": 0 or -1.
int game_load_info();
// Reads a variables file: lines after the one that starts with the header's
// first 16 characters (every line when NULL) each make one variable, except
// empty lines and "//" comments; ';' starts a comment; the value follows '='
// (0 without). 0, or -1 when the file cannot be opened.
int game_load_vars_file(const char* path, const char* header, int* count, int32_t** values);

// The help screen until a key or a click.
void game_help_screen();
// The quit question: 1 yes (the game loop is asked to end), 0 no, -1 when
// its message is missing.
int game_quit_with_confirm();
// The screen dump writer of F12: the library's BMP writer with a notice on the
// monitor; 0 or -1.
int game_screenshot_writer(int width, int height, unsigned char* pixels, unsigned char* palette);
