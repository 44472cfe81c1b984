#include "game/object.h"

// STUB: objects have not landed; no tile holds a scroll blocker.
int obj_tile_has_scroll_blocker(int, int) { return -1; }

// STUB: objects have not landed; nothing blocks a tile.
Object* obj_blocking_at(const Object*, int, int) { return nullptr; }

// STUB: objects have not landed; every tile is free.
int obj_tile_is_occupied(int, int) { return 0; }
