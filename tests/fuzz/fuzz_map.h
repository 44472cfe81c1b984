// Shared by the fuzz targets that load maps: between two inputs everything
// the map put on the grid goes again, permanent objects too, so that one
// input's objects never meet the next one's.
#pragma once

#include <cstdint>

#include "game/map.h"
#include "game/object.h"
#include "game/scripts.h"

inline void fuzz_empty_map() {
    for (Object* obj = obj_find_first(); obj != nullptr; obj = obj_find_next()) {
        if (obj != obj_dude && obj != obj_dude_mask) obj->flags &= ~static_cast<uint32_t>(kObjectPermanent);
    }
    map_new_map();
    scr_free_all();
}
