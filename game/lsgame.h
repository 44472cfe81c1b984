// The save and load screens: the ten slots with their thumbnails and texts,
// the quick save and quick load, and the questions around them. The slot
// files themselves are game/loadsave.
#pragma once

// Mode 0 from the main menu, 1 in play, 2 quick. 1 when a game was saved
// (or loaded), 0 when the screen closed without, -1 on failure.
int SaveGame(int mode);
int LoadGame(int mode);
