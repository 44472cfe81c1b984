#include "game/editor.h"

// STUB: the character editor has not landed; it keeps no points yet.
void CharEditResetPoints() {}
