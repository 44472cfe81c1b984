#include "game/object.h"

// STUB: objects have not landed; there is no player and no mask until they do.
Object* obj_dude = nullptr;
Object* obj_dude_mask = nullptr;
