#include "game/gsound.h"

// STUB: the game's sound has not landed; music and speech are off.
int gsound_background_is_enabled() { return 0; }

// STUB: the game's sound has not landed; music and speech are off.
int gsound_speech_is_enabled() { return 0; }
