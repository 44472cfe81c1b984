// The game's own configuration: the built-in defaults, the file "dunmarl2.cfg"
// beside the program and the command-line overrides, in one Config that every
// module reads. Saved and freed at exit.
#pragma once

#include "game/config.h"

extern Config game_config;
// 1 between a successful gameconfig_init and gameconfig_exit.
extern int gameconfig_loaded;

// 1 on success; 0 when already loaded or when the configuration and its
// defaults cannot be made.
int gameconfig_init(int editor_flag, int argc, char** argv);
// 1 when loaded and written.
int gameconfig_save();
// Frees the configuration either way; 0 when nothing was loaded or the asked
// save failed.
int gameconfig_exit(int save);

// The patch folder the configuration names ("DATA" when it names none): a
// folder of the working directory, which the file layer searches first.
const char* gameconfig_patch_folder();
// Makes root (a folder of the working directory) and each missing folder of
// sub beneath it (names joined by backslashes; empty for root alone). The
// game's own folders (saves, maps, the automap, demos) are made here, in the
// working directory: the file layer would put its first folder in front of a
// path that already starts with it. 0 when the deepest folder is there.
int gameconfig_make_dirs(const char* root, const char* sub);
