#include "game/gsound.h"

// STUB: the game's sound names have not landed; each plays its effect.
void gsound_play_button1_press(int, int) { gsound_play_sfx_file("ib1p1xx1"); }
// STUB: the game's sound names have not landed; each plays its effect.
void gsound_play_button1_release(int, int) { gsound_play_sfx_file("ib1lu1x1"); }
// STUB: the game's sound names have not landed; each plays its effect.
void gsound_play_button2_press(int, int) { gsound_play_sfx_file("ib2p1xx1"); }
// STUB: the game's sound names have not landed; each plays its effect.
void gsound_play_button2_release(int, int) { gsound_play_sfx_file("ib2lu1x1"); }
// STUB: the game's sound names have not landed; each plays its effect.
void gsound_play_button3_press(int, int) { gsound_play_sfx_file("ib3p1xx1"); }
// STUB: the game's sound names have not landed; each plays its effect.
void gsound_play_button3_release(int, int) { gsound_play_sfx_file("ib3lu1x1"); }
