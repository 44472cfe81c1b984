#include "game/gmouse.h"

// STUB: the game mouse has not landed; there is no hex cursor to hide.
void gmouse_hide_hex_cursor() {}

// STUB: the game mouse has not landed; it outlines nothing on hover.
void gmouse_unhighlight_object(Object*) {}

// STUB: the game mouse has not landed; it has no hex-cursor objects.
int gmouse_is_hex_cursor(const Object*) { return 0; }
