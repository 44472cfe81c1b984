// Running script procedures, and the event sources the scripts module owns:
// spatial triggers, script timers, the map-wide runs, the start procedures
// after a map load, the map script's combat procedure and explosion notices.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "game/combat.h"
#include "game/gmouse.h"
#include "game/map.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/queue.h"
#include "game/scripts_internal.h"
#include "game/tile.h"
#include "int/intrpret.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/memory.h"

const char* const kScriptProcNames[kScriptProcCount] = {
    "no_p_proc",         "start",
    "spatial_p_proc",    "description_p_proc",
    "pickup_p_proc",     "drop_p_proc",
    "use_p_proc",        "use_obj_on_p_proc",
    "use_skill_on_p_proc", "none_x_bad",
    "none_x_bad",        "talk_p_proc",
    "critter_p_proc",    "combat_p_proc",
    "damage_p_proc",     "map_enter_p_proc",
    "map_exit_p_proc",   "create_p_proc",
    "destroy_p_proc",    "none_x_bad",
    "none_x_bad",        "look_at_p_proc",
    "timed_event_p_proc", "map_update_p_proc",
    "push_p_proc",       "is_dropping_p_proc",
    "combat_is_starting_p_proc", "combat_is_over_p_proc",
};

namespace {

constexpr int kFirstTriggerTile = 10;
constexpr int kExplosionFixedParam = 20;

// What a script timer event carries.
struct ScriptTimerData {
    int32_t sid;
    int32_t value;
};

Object* g_filter_object = nullptr;
int g_filter_value = 0;

int place_tile(int32_t place) { return place & 0x3FFFFFF; }
int place_elevation(int32_t place) { return static_cast<int>(static_cast<uint32_t>(place) >> 29); }

// Visits every record of the list once, in list order. A visit that runs a
// procedure answers true: the procedure may have added records (they are
// still reached) or removed some (the list's last record then moves into the
// hole, and its block may go). So no block or record is kept across a visit
// that ran something; the walk goes by position, and once the list changed
// it remembers whom it visited and looks again from the start at the end.
// Records of a list from its block count: every block but the last is full.
int dense_count(const ScriptList* list) {
    if (list->tail == nullptr) return 0;
    return (list->blocks - 1) * kScriptListBlockSize + list->tail->count;
}

// The ids visited by each walk in progress, by nesting depth (a procedure a
// walk runs may start another walk). Kept from walk to walk, so that a walk
// that is run every step allocates nothing once warmed up; a deque, so that
// an inner walk's new depth never moves an outer walk's vector.
std::deque<std::vector<int>> g_walk_seen;
size_t g_walk_depth = 0;

struct WalkDepth {
    WalkDepth() {
        if (g_walk_depth == g_walk_seen.size()) g_walk_seen.emplace_back();
        seen = &g_walk_seen[g_walk_depth++];
        seen->clear();
    }
    ~WalkDepth() { --g_walk_depth; }
    std::vector<int>* seen;
};

template <typename Visit>
void walk_list(int type, Visit visit) {
    ScriptList* list = &scr_lists[type];
    WalkDepth depth;
    std::vector<int>& seen = *depth.seen;
    bool changed = false;
    for (;;) {
        bool visited_any = false;
        ScriptListBlock* block = list->head;
        int in_block = 0;
        for (int position = 0;;) {
            ScriptRecord* r;
            if (!changed) {
                while (block != nullptr && in_block >= block->count) {
                    block = block->next;
                    in_block = 0;
                }
                r = block != nullptr ? &block->records[in_block] : nullptr;
            } else {
                r = scr_list_record_at(list, position);
            }
            if (r == nullptr) break;
            const int sid = r->sid;
            if (changed && std::find(seen.begin(), seen.end(), sid) != seen.end()) {
                ++position;
                continue;
            }
            seen.push_back(sid);
            visited_any = true;
            const int before = dense_count(list);
            if (visit(r)) {
                ScriptRecord* now = scr_list_record_at(list, position);
                if (dense_count(list) != before || now == nullptr || now->sid != sid) {
                    changed = true;
                }
                if (now == nullptr || now->sid != sid) continue;
                if (changed) {
                    ++position;
                    continue;
                }
            }
            ++position;
            ++in_block;
        }
        if (!changed || !visited_any) return;
        // Another pass only finds records that moved to a place already passed.
        bool more = false;
        for (int position = 0; ScriptRecord* r = scr_list_record_at(list, position); ++position) {
            if (std::find(seen.begin(), seen.end(), r->sid) == seen.end()) more = true;
        }
        if (!more) return;
    }
}

// The object is still there: its record has not been freed meanwhile.
bool still_there(Object* obj, ObjectHandle handle) {
    if (obj == nullptr) return false;
    return handle == kObjectHandleNone || obj_from_handle(handle) == obj;
}

}  // namespace

int exec_script_proc(int sid, int procedure) {
    if (!scr_is_running) return -1;
    ScriptRecord* r;
    if (scr_ptr(sid, &r) == -1) return -1;
    if (procedure < 0 || procedure >= kScriptProcCount) return -1;
    r->override_flag = 0;
    bool first_load = false;
    if (r->program == nullptr) {
        char name[32];
        if (scr_list_name(r->script_index, name, sizeof name) == -1) return -1;
        char* dot = std::strchr(name, '.');
        if (dot != nullptr) *dot = 0;
        char path[64];
        std::snprintf(path, sizeof path, "scripts\\%s.int", name);
        // A script that does not load is gone without: its object stays, and
        // whatever ran this (a screen, the clock, another script's handler)
        // goes on.
        Program* loaded = loadProgram(path);
        if (loaded == nullptr) {
            debug_printf("\nError: exec_script_proc: script load failed! (%s)", path);
            debug_say_once("The script %s could not be loaded: its object goes on without it.", path);
            return -1;
        }
        r->program = loaded;
        r->flags |= kScriptFlagLoaded;
        first_load = true;
    }
    Program* program = r->program;
    if (program->failed != 0 || (program->flags & kProgramNoCallMask) != 0) return 0;
    if (r->target == nullptr) r->target = r->self;
    r->flags |= kScriptFlagEntered;
    if (first_load) {
        for (int i = 0; i < kScriptProcCount; ++i) {
            const int index = findProcedure(program, kScriptProcNames[i]);
            r->procs[i] = index < 0 ? 0 : index;
        }
        r->running_proc = 0;
        runProgram(program);
        executeProgram(program, -1);
        // The start-up code may have added or removed records.
        if (scr_ptr(sid, &r) == -1) return 0;
        if (program->failed != 0 || (program->flags & kProgramNoCallMask) != 0) return 0;
    }
    // Entry 0 of a program is never reached by name.
    const int index = r->procs[procedure] == 0 ? 1 : r->procs[procedure];
    r->running_proc = procedure;
    executeProcedure(program, index);
    if (scr_ptr(sid, &r) == 0) r->source = nullptr;
    return 0;
}

int scr_proc_exists(int sid, int procedure) {
    ScriptRecord* r;
    if (procedure < 0 || procedure >= kScriptProcCount || scr_ptr(sid, &r) == -1) return 0;
    return r->procs[procedure] != 0 ? 1 : 0;
}

int scr_load_all_scripts() {
    for (int type = kScriptTypeSpatial; type < kScriptTypeCount; ++type) {
        walk_list(type, [](ScriptRecord* r) {
            exec_script_proc(r->sid, kScriptProcStart);
            return true;
        });
    }
    return 0;
}

int scr_exec_map_update_scripts(int procedure) {
    if (procedure < 0 || procedure >= kScriptProcCount) return 0;
    scr_disable_spatial_triggers();
    int fixed = 0;
    if (procedure == kScriptProcMapEnter) {
        fixed = (map_header.flags & kMapFlagSaved) != 0 ? 0 : 1;
    } else if (map_script_id != -1) {
        exec_script_proc(map_script_id, procedure);
    }
    std::vector<int> sids;
    for (ScriptList& list : scr_lists) {
        for (ScriptListBlock* b = list.head; b != nullptr; b = b->next) {
            for (int i = 0; i < b->count; ++i) {
                const ScriptRecord& r = b->records[i];
                if (r.sid != map_script_id && r.procs[procedure] > 0) sids.push_back(r.sid);
            }
        }
    }
    if (procedure == kScriptProcMapEnter) {
        for (int sid : sids) scr_set_fixed_param(sid, fixed);
    }
    for (int sid : sids) exec_script_proc(sid, procedure);
    scr_enable_spatial_triggers();
    return 0;
}

int scr_exec_map_enter_scripts() { return scr_exec_map_update_scripts(kScriptProcMapEnter); }
int scr_exec_map_update() { return scr_exec_map_update_scripts(kScriptProcMapUpdate); }
int scr_exec_map_exit_scripts() { return scr_exec_map_update_scripts(kScriptProcMapExit); }

int scr_trigger_spatial_scripts(Object* obj, int tile, int elevation) {
    if (obj == nullptr || gmouse_is_hex_cursor(obj) != 0) return 0;
    if ((obj->flags & (kObjectHidden | kObjectFlat)) != 0) return 0;
    if (tile < kFirstTriggerTile || scr_spatial_triggers_enabled() == 0) return 0;
    scr_disable_spatial_triggers();
    const ObjectHandle handle = obj_handle(obj);
    const int32_t place = (tile & 0x3FFFFFF) | (elevation << 29);
    walk_list(kScriptTypeSpatial, [&](ScriptRecord* r) {
        if ((r->flags & kScriptFlagFromMap) != 0 || place_elevation(r->place) != elevation) return false;
        if (r->place != place &&
            (r->radius == 0 || tile_hex_distance(place_tile(r->place), tile) > r->radius)) {
            return false;
        }
        // A trigger's procedure may have destroyed the object that walked in.
        if (!still_there(obj, handle)) return false;
        r->source = obj;
        r->target = nullptr;
        exec_script_proc(r->sid, kScriptProcSpatial);
        return true;
    });
    scr_enable_spatial_triggers();
    return 1;
}

int scr_tile_within(int tile, int radius, int other_tile) {
    return tile_hex_distance(tile, other_tile) <= radius ? 1 : 0;
}

void scr_build_dir(char* out, size_t size) {
    if (out != nullptr && size > 0) std::snprintf(out, size, "%s", "scripts\\");
}

int scr_add_timed_event(int sid, int delay_ticks, int value) {
    auto* data = static_cast<ScriptTimerData*>(internal_malloc(sizeof(ScriptTimerData)));
    if (data == nullptr) return -1;
    data->sid = sid;
    data->value = value;
    ScriptRecord* r;
    if (scr_ptr(sid, &r) == -1 ||
        queue_add_event(static_cast<uint32_t>(delay_ticks), r->self, data, kQueueScriptTimer) == -1) {
        internal_free(data);
        return -1;
    }
    return 0;
}

int scr_timed_event_process(Object*, void* data) {
    if (data == nullptr) return 0;
    const ScriptTimerData timer = *static_cast<ScriptTimerData*>(data);
    if (scr_set_fixed_param(timer.sid, timer.value) == 0) exec_script_proc(timer.sid, kScriptProcTimedEvent);
    return 0;
}

int scr_timed_event_read(XFile* file, void** data) {
    if (data == nullptr) return -1;
    *data = nullptr;
    auto* timer = static_cast<ScriptTimerData*>(internal_malloc(sizeof(ScriptTimerData)));
    if (timer == nullptr) return -1;
    if (db_read_i32_be(file, &timer->sid) != 0 || db_read_i32_be(file, &timer->value) != 0) {
        internal_free(timer);
        return -1;
    }
    *data = timer;
    return 0;
}

int scr_timed_event_write(XFile* file, void* data) {
    if (data == nullptr) return -1;
    const auto* timer = static_cast<const ScriptTimerData*>(data);
    if (db_write_i32_be(file, timer->sid) != 0 || db_write_i32_be(file, timer->value) != 0) return -1;
    return 0;
}

void scr_timer_filter_set(Object* obj, int value) {
    g_filter_object = obj;
    g_filter_value = value;
}

int scr_timer_filter(Object* obj, void* data) {
    if (data == nullptr) return 0;
    return obj == g_filter_object && static_cast<ScriptTimerData*>(data)->value == g_filter_value ? 1 : 0;
}

int scr_exec_map_combat_proc() {
    ScriptRecord* r;
    if (map_script_id == -1 || scr_ptr(map_script_id, &r) == -1) return 0;
    const int team = combat_ko_enemy_team();
    if (team == -1) return 0;
    const int sid = map_script_id;
    scr_set_fixed_param(sid, team);
    exec_script_proc(sid, kScriptProcCombat);
    return scr_ptr(sid, &r) == 0 && r->override_flag != 0 ? 1 : 0;
}

int scr_notify_explosion_damage(Object* explosive, int tile, int radius, int elevation) {
    if (scr_lists[kScriptTypeCritter].head == nullptr && scr_lists[kScriptTypeSpatial].head == nullptr) return 0;
    scr_disable_spatial_triggers();
    // A start procedure can add records: the taken ids grow as needed.
    std::vector<int> taken;
    auto load_first = [](ScriptRecord*& r) {
        if (r->procs[kScriptProcDamage] > 0 || r->program != nullptr) return false;
        const int sid = r->sid;
        exec_script_proc(sid, kScriptProcStart);
        if (scr_ptr(sid, &r) == -1) r = nullptr;
        return true;
    };
    walk_list(kScriptTypeCritter, [&](ScriptRecord* r) {
        const bool ran = load_first(r);
        if (r != nullptr && r->procs[kScriptProcDamage] > 0 && r->self != nullptr &&
            r->self->elevation == elevation && tile_hex_distance(r->self->tile, tile) <= radius) {
            taken.push_back(r->sid);
        }
        return ran;
    });
    walk_list(kScriptTypeSpatial, [&](ScriptRecord* r) {
        const bool ran = load_first(r);
        if (r != nullptr && r->procs[kScriptProcDamage] > 0 && place_elevation(r->place) == elevation &&
            tile_hex_distance(place_tile(r->place), tile) <= radius) {
            taken.push_back(r->sid);
        }
        return ran;
    });
    const ObjectHandle handle = obj_handle(explosive);
    for (int sid : taken) {
        scr_set_fixed_param(sid, kExplosionFixedParam);
        scr_set_source_target(sid, nullptr, still_there(explosive, handle) ? explosive : nullptr);
        exec_script_proc(sid, kScriptProcDamage);
    }
    scr_enable_spatial_triggers();
    return 0;
}
