// The checks of the fuzz targets whose scripts destroy objects: every
// object on the map lies on the grid, no object is held twice or by another
// than its owner, every script list is dense and each record's objects are
// alive (on the map or held). Traps on the first fault.
#pragma once

#include <cstdint>
#include <set>

#include "game/object.h"
#include "game/object_types.h"
#include "game/scripts.h"
#include "game/scripts_internal.h"

// Every object a holder holds, with no object twice.
inline void fuzz_collect_held(Object* holder, std::set<Object*>* seen) {
    for (int i = 0; i < holder->inventory.count; ++i) {
        Object* item = holder->inventory.items[i].item;
        if (item == nullptr || item->owner != holder || !seen->insert(item).second) __builtin_trap();
        fuzz_collect_held(item, seen);
    }
}

// The number of objects on the map.
inline int fuzz_check_world() {
    constexpr int kGridTiles = 40000;
    std::set<Object*> alive;
    int count = 0;
    for (Object* obj = obj_find_first(); obj != nullptr; obj = obj_find_next()) {
        if (obj->tile < 0 || obj->tile >= kGridTiles || obj->elevation < 0 || obj->elevation > 2) __builtin_trap();
        if (obj_from_handle(obj_handle(obj)) != obj || !alive.insert(obj).second) __builtin_trap();
        fuzz_collect_held(obj, &alive);
        ++count;
    }
    for (int type = 0; type < kScriptTypeCount; ++type) {
        if (scr_list_count(type) != scr_list_count_by_walk(type)) __builtin_trap();
        for (ScriptListBlock* block = scr_lists[type].head; block != nullptr; block = block->next) {
            if (block->next != nullptr && block->count != kScriptListBlockSize) __builtin_trap();
            for (int i = 0; i < block->count; ++i) {
                const ScriptRecord& r = block->records[i];
                if ((static_cast<uint32_t>(r.sid) >> 24) != static_cast<uint32_t>(type)) __builtin_trap();
                for (Object* obj : {r.self, r.source, r.target}) {
                    if (obj != nullptr && obj != obj_dude && alive.count(obj) == 0) __builtin_trap();
                }
            }
        }
    }
    return count;
}
