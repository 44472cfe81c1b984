// The game's input handler: one input code during play goes to the game mouse,
// the player's screens, the hex-cursor modes, saving and loading, the map
// view's scrolling and centring, brightness, volume and the quit question.
#pragma once

// The item button's release code on the interface bar.
enum { kGameInputItemButton = -20 };

// 0 always; in_combat is 1 when called from the combat loop.
int game_handle_input(int code, int in_combat);
