// The options and preferences menus and the saved preferences.
#pragma once

struct XFile;
// The save block of the preferences: 0 or -1.
int options_save(XFile* file);
int options_load(XFile* file);
