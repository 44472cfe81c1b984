// The automap: the map of explored squares kept per map and elevation in the
// automap database under the save root.
#pragma once

struct XFile;

// Clears the automap flags and creates an empty MAPS\AUTOMAP.DB: 0.
int automap_init();
// Saves the current map's automap into the database: 0 or -1.
int automap_kor_save();

struct XFile;
// The save block of the automap flags: 0 or -1.
int automap_save(XFile* file);
int automap_load(XFile* file);
void automap_reset();
void automap_exit();
// Runs the automap window.
void automap_view(int in_game, int scanner_used);
