// The scrolling credits and quotations: a text file of the language folder
// rolled up a black screen over an optional picture, until it ends or a key.
#pragma once

// Runs the screen to its end; background is an art id or -1 for none; bit 0
// of flags swaps the heading and plain styles.
void credits_scroll(const char* file, int background, int flags);
// Opens the text file of the language folder for credits_read_line with the
// styles of the flags: 1, or 0 when the path cannot be made or the file opened.
int credits_open(const char* file, int flags);
void credits_close();
// The next line to show with its font and colour: 1, or 0 at the end of the
// file (comment lines are passed over). text holds 256 bytes.
int credits_read_line(char* text, int* font, int* colour);
