// The options menu and the pause window with the brightness steps, and the
// player's preferences: their configuration keys, the dialog that edits them
// and their saved block. Saving, loading and quitting belong to their screens.
#pragma once

struct XFile;

// At game start and reset: the preferences from the configuration and the
// pause window's grey table. 0.
int init_options_menu();
// As options_menu_run(-1).
int options_menu_open();
// 1 when a game was saved or loaded (or an initial key was handled without
// cancelling), 0 when closed otherwise, -1 when the menu cannot be built.
int options_menu_run(int initial_key);
// 0 or -1; flag 0 pauses and greys the map under the window.
int options_pause_window(int flag);
// One step of brightness up or down, applied and saved.
void options_brightness_up();
void options_brightness_down();

// The dialog: 1 done, 0 cancelled, -1 when it cannot be built.
int preferences_run();
// The defaults, then every key the configuration holds, then applied.
void preferences_read_config();
// Every value into the configuration; with save the file is written too.
void preferences_write_config(int save);
// With redraw (inside the dialog) the controls are drawn again.
void preferences_set_defaults(int redraw);
// Holds every value in its range and hands them to the modules using them.
void preferences_apply();
// The master volume as the game's keys set it: the preferences keep it, in
// their slider and in the configuration, as if the slider had set it.
void preferences_master_volume_stepped(int volume);
// The save block of the preferences: 0 or -1.
int preferences_save(XFile* file);
int preferences_load(XFile* file);
