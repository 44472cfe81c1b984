#include "game/gsound.h"

// STUB: the game's sound has not landed; music and speech are off.
int gsound_background_is_enabled() { return 0; }

// STUB: the game's sound has not landed; music and speech are off.
int gsound_speech_is_enabled() { return 0; }

// STUB: the game's sound has not landed; no effect name can be built.
char* gsound_build_char_sfx_name(Object*, int, int) { return nullptr; }

// STUB: the game's sound has not landed; no effect loads.
Sound* gsound_load_sfx_volume(const char*, Object*, int) { return nullptr; }

// STUB: the game's sound has not landed; every sound is heard in full.
int gsound_compute_relative_volume(Object*) { return 0x7FFF; }

// STUB: the game's sound has not landed; nothing plays.
int gsound_play_sfx_callback(Sound*) { return 0; }

// STUB: the game's sound has not landed; there is nothing to delete.
void gsound_delete_sfx(Sound*) {}

// STUB: the game's sound has not landed; no ambient sound plays.
int gsound_ambient_event(Object*, void*) { return 0; }

// STUB: game sound has not landed; nothing plays.
int gsound_background_play(const char*, int, int, int) { return 0; }
int gsound_map_ambient_start() { return 0; }
