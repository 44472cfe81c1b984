// The game's dialog boxes: a message or a question with a title and lines of
// text on the interface's own art, and the two dialogs that choose a file
// name from a list. Button labels come from DBOX.MSG, loaded for each box.
#pragma once

enum DialogOutFlags {
    kDialogOutLarge = 0x01,
    kDialogOutNeverLarge = 0x02,  // stays small unless asked large or two buttons
    kDialogOutAlignLeft = 0x04,
    kDialogOutAlignTop = 0x08,
    kDialogOutYesNo = 0x10,       // implies large, clears no-buttons
    kDialogOutNoButtons = 0x20,
};

// 1 (first button, Enter, Y), 0 (Esc, N, second button), -1 when the box
// cannot be built (nothing is left behind then).
int dialog_out(const char* title, const char** lines, int line_count, int x, int y, int title_colour,
               const char* second_label, int body_colour, int flags);

// The size of the name the load dialog gives: 16 characters and the
// terminator.
enum { kFileDialogNameSize = 17 };

// The file-load dialog: 0 with the chosen name copied into chosen (17 bytes,
// terminated; a longer name cannot be chosen), 1 when cancelled or the list
// is empty, -1 when the dialog cannot be built.
int file_dialog_load(const char* title, char** names, char* chosen, int count, int x, int y);
// The file-save dialog, name in and out (the field holds at most 12
// characters, so 13 bytes come back): 0 with the entered name, 1 when
// cancelled or empty, -1 when the dialog cannot be built.
int file_dialog_save(const char* title, char** names, char* name, int count, int x, int y);
// Clears the list area of a file dialog's buffer (pitch x height) and draws
// up to 12 names from top, the selected row lit; nothing outside the buffer.
void file_dialog_draw_list(unsigned char* buffer, char** names, int top, int count, int selected, int pitch,
                           int height);

// A watch on dialog_out: each box, as "title|line|...", is handed to it
// once drawn, before the box waits for its answer. NULL (the start) watches
// nothing; the game itself keeps no box. For the tests of the screens that
// raise boxes.
typedef void (*DboxWatch)(const char* record);
void dbox_set_watch(DboxWatch watch);
