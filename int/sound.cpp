#include "int/sound.h"

// STUB: the sound library has not landed; there are no sounds to service.
void soundContinueAll() {}
