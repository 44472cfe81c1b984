// The options and preferences menus and the saved preferences.
#pragma once

struct XFile;
// The save block of the preferences: 0 or -1.
int options_save(XFile* file);
int options_load(XFile* file);

// Reads the preferences: 0 or -1.
int init_options_menu();
// The in-game options menu.
void options_menu_open();
// 1 when a game was saved or loaded, 0 otherwise, -1 on failure.
int options_menu_run(int initial_key);
// 0 or -1; where 0 places it over the map view.
int options_pause_window(int where);
// One step of brightness up or down, applied and saved.
void options_brightness_up();
void options_brightness_down();
