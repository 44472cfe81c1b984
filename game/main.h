// The game's main function and its loops: the main menu's actions, a game
// from its first map to its end, the self-running demos around the demo
// module, and the death screen with the narrator's subtitles.
#pragma once

#include <cstdint>

int game_main(int argc, char** argv);

// The loops' shared stop request: 0 run, 1 leave the combat loop, 2 leave the
// game loop for the main menu, 3 make the main menu exit.
extern int game_loop_exit;
// Set when a game ended with the player dead or knocked out.
extern int main_death_pending;

// Game start-up with the program's title and the demo list: 1, or 0 when
// start-up failed.
int main_init(int argc, char** argv);
// Readies the player and loads the map for a new game or a demo: 0, or -1
// when the map could not be read (the player has been told).
int main_load_new_map(const char* name);
// Runs one game, one input code a pass, until game_loop_exit is set.
void main_game_loop();
// The main menu's demo actions: play the next demo (or the intro), record one.
void main_selfrun_play();
void main_selfrun_record();
// The death screen.
void ShowDeath();

// The narrator's subtitles: "text\<language>\cuts\<file part>.TXT" read into
// the buffer (at most size - 1 characters, newlines as blanks): 0, or -1.
int main_death_load_text(const char* narrator, char* buffer, int size);
// Blanks the "x:" cue markers and wraps the text at the width; each line is
// then a terminated string starting at its offset and *count the number of
// lines: 0, or -1 when it cannot be wrapped.
int main_death_split_text(char* text, int width, uint16_t* offsets, uint16_t* count);
