// The game's dialog boxes: a message or a yes/no question with a title and
// lines of text, drawn on the interface's own art.
#pragma once

#include <string>
#include <vector>

enum DialogOutFlags {
    kDialogOutLarge = 0x01,
    kDialogOutYesNo = 0x10,
};

// 1 (first button, Enter, Y), 0 (Esc, N, second button), -1 setup failure.
int dialog_out(const char* title, const char** lines, int line_count, int x, int y, int colour,
               const char* second_label, int second_colour, int flags);

// The file-load dialog: 0 with the chosen name (16 characters) copied, 1
// cancelled, -1 when the dialog cannot be built.
int file_dialog_load(const char* title, char** names, char* chosen, int count, int x, int y);
// The file-save dialog, name in and out: 0 with the entered name, 1 when
// cancelled or empty, -1 when the dialog cannot be built.
int file_dialog_save(const char* title, char** names, char* name, int count, int x, int y);
// STUB: the file dialogs have not landed; the answer both give (1 at start)
// and the name they copy on 0, so that callers can be driven.
void dbox_stub_set_file_answer(int answer, const char* name);
// STUB: the dialog boxes have not landed; the boxes dialog_out showed, each
// as "title|line|...", for callers' tests (cleared by them).
std::vector<std::string>& dbox_stub_shown();
