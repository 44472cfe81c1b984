// The game's dialog boxes: a message or a yes/no question with a title and
// lines of text, drawn on the interface's own art.
#pragma once

enum DialogOutFlags {
    kDialogOutLarge = 0x01,
    kDialogOutYesNo = 0x10,
};

// 1 (first button, Enter, Y), 0 (Esc, N, second button), -1 setup failure.
int dialog_out(const char* title, const char** lines, int line_count, int x, int y, int colour,
               const char* second_label, int second_colour, int flags);
