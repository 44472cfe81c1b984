#include "game/gmouse.h"

// STUB: the game mouse has not landed; there is no hex cursor to hide.
void gmouse_hide_hex_cursor() {}
