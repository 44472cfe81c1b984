// The save and load screens: the ten slots with their thumbnails and texts,
// the quick save and quick load, and the questions around them. The slot
// files themselves are game/loadsave.
#pragma once

// SaveGame: mode 1 the save screen, 2 quick save. LoadGame: mode 0 from the
// main menu, 1 in play, 2 quick load. 1 when a game was saved (or loaded),
// 0 when the screen closed without, -1 on failure.
int SaveGame(int mode);
int LoadGame(int mode);

// Screen modes.
enum {
    kLsScreenSave = 0,
    kLsScreenQuickSave = 1,
    kLsScreenLoad = 2,
    kLsScreenLoadFromMenu = 3,
    kLsScreenQuickLoad = 4,
};

// Opens the full-screen slot screen of the mode with its art, texts and
// buttons (the save modes take the snapshot of the map view first): 0 or -1,
// with everything taken given back.
int loadsave_screen_open(int mode);
void loadsave_screen_close(int mode);
// The 224 x 133 picture of the map view that a save stores: 1, or -1 when
// its buffer cannot be allocated.
int loadsave_take_snapshot();
// Asks for the slot's comment: 1 accepted (the slot's comment is set), 0
// cancelled, -1 when the window cannot be made.
int loadsave_comment_window(int slot);
// Edits text (at most max_length characters, 255 at most) at (x, y) of the
// window: 0 accepted (text receives the edit), -1 cancelled, 1 ended by a
// character that is not a file name's (flags bit 0).
int loadsave_edit_text(int window, int done_code, int cancel_code, char* text, int max_length,
                       int x, int y, int text_colour, int background_colour, int flags);
