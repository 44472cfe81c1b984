#include "game/scripts.h"

#include <cstdlib>
#include <cstring>

#include "game/game.h"
#include "game/map.h"
#include "game/object_types.h"
#include "game/queue.h"
#include "game/stubcalls.h"
#include "int/export.h"
#include "int/intrpret.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/memory.h"

namespace {

// Ids within a type stop at this number.
constexpr int kScriptNumberLimit = 32000;
// The queue's event type of script timers.
constexpr int kQueueEventScriptTimer = 3;

ScriptList g_lists[kScriptTypeCount];

// The spatial iteration's place.
ScriptListBlock* g_spatial_block;
int g_spatial_index;
int g_spatial_elevation;

int g_last_id = 0;

// Scripts are initialised from the start until the per-game start lands.
bool g_initialised = true;
bool g_running = false;
bool g_frame_tick = false;
bool g_spatial_triggers = true;

uint32_t g_game_ticks = 1;

int sid_type(int sid) { return static_cast<int>(static_cast<uint32_t>(sid) >> kScriptTypeShift); }

void record_defaults(ScriptRecord* r, int sid) {
    std::memset(r, 0, sizeof *r);
    r->sid = sid;
    r->spare1 = -1;
    r->place = -1;
    r->script_index = -1;
    r->local_var_base = -1;
    r->action_being_used = -1;
}

// A free slot at the list's end; NULL when a new block cannot be had.
ScriptRecord* list_append_slot(ScriptList* list) {
    if (list->tail == nullptr || list->tail->count == kScriptListBlockSize) {
        auto* block = static_cast<ScriptListBlock*>(internal_malloc(sizeof(ScriptListBlock)));
        if (block == nullptr) return nullptr;
        std::memset(block, 0, sizeof *block);
        if (list->tail == nullptr) {
            list->head = block;
        } else {
            list->tail->next = block;
        }
        list->tail = block;
        list->blocks += 1;
    }
    return &list->tail->records[list->tail->count++];
}

// Drops the list's last record, freeing its block when it empties.
void list_drop_last(ScriptList* list) {
    ScriptListBlock* tail = list->tail;
    if (tail == nullptr) return;
    tail->count -= 1;
    if (tail->count > 0) return;
    ScriptListBlock* before = nullptr;
    for (ScriptListBlock* b = list->head; b != tail; b = b->next) before = b;
    if (before == nullptr) {
        list->head = nullptr;
    } else {
        before->next = nullptr;
    }
    list->tail = before;
    list->blocks -= 1;
    internal_free(tail);
}

int list_count(const ScriptList* list) {
    int n = 0;
    for (const ScriptListBlock* b = list->head; b != nullptr; b = b->next) n += b->count;
    return n;
}

ScriptRecord* list_record(ScriptList* list, int index) {
    for (ScriptListBlock* b = list->head; b != nullptr; b = b->next) {
        if (index < b->count) return &b->records[index];
        index -= b->count;
    }
    return nullptr;
}

// Gives back the record's slots of the map's local-variable pool, moving the
// slots behind them down and the bases that pointed past them with them.
int remove_local_vars(ScriptRecord* r) {
    const int count = r->local_var_count;
    const int base = r->local_var_base;
    if (count == 0 || map_local_vars_count == 0 || base < 0) return 0;
    // Both come from the map file: a negative count would move past the pool.
    if (count < 0 || base > map_local_vars_count || count > map_local_vars_count - base) return -1;
    const int remaining = map_local_vars_count - count;
    if (base + count != map_local_vars_count) {
        std::memmove(map_local_vars + base, map_local_vars + base + count,
                     sizeof(int32_t) * static_cast<size_t>(map_local_vars_count - base - count));
        if (remaining > 0) {
            auto* shrunk = static_cast<int32_t*>(
                mem_realloc(map_local_vars, static_cast<int32_t>(sizeof(int32_t) * remaining)));
            if (shrunk == nullptr) {
                debug_printf("\nError in mem_realloc in scr_remove_local_vars!\n");
                return -1;
            }
            map_local_vars = shrunk;
        }
        for (ScriptList& list : g_lists) {
            for (ScriptListBlock* b = list.head; b != nullptr; b = b->next) {
                for (int i = 0; i < b->count; ++i) {
                    if (b->records[i].local_var_base > base) b->records[i].local_var_base -= count;
                }
            }
        }
    }
    map_local_vars_count = remaining;
    r->local_var_base = -1;
    return 0;
}

// Takes the record out of its list: the list's last record moves into its slot.
void list_remove_at(ScriptList* list, ScriptRecord* r) {
    ScriptRecord* last = &list->tail->records[list->tail->count - 1];
    if (r != last) *r = *last;
    list_drop_last(list);
}

// Words of a record slot in a map file, by type.
int slot_words(int type) {
    if (type == kScriptTypeSpatial) return 18;
    if (type == kScriptTypeTime) return 17;
    return 16;
}

int write_record(XFile* f, const ScriptRecord* r, int type) {
    int32_t words[18];
    int n = 0;
    words[n++] = r->sid;
    words[n++] = r->spare1;
    if (type == kScriptTypeSpatial) {
        words[n++] = r->place;
        words[n++] = r->radius;
    } else if (type == kScriptTypeTime) {
        words[n++] = r->place;
    }
    words[n++] = r->flags;
    words[n++] = r->script_index;
    words[n++] = 0;  // the program: a pointer means nothing in a file
    words[n++] = r->owner_id;
    words[n++] = r->local_var_base;
    words[n++] = r->local_var_count;
    words[n++] = r->return_value;
    words[n++] = r->running_proc;
    words[n++] = r->fixed_param;
    words[n++] = r->action_being_used;
    words[n++] = r->override_flag;
    words[n++] = r->spare18;
    words[n++] = r->how_much;
    words[n++] = r->spare20;
    return db_write_i32_be_array(f, words, n);
}

// Reads one slot; the run-time fields start cleared.
int read_record(XFile* f, ScriptRecord* r, int type) {
    int32_t w[18];
    if (db_read_i32_be_array(f, w, slot_words(type)) != 0) return -1;
    std::memset(r, 0, sizeof *r);
    int n = 0;
    r->sid = w[n++];
    r->spare1 = w[n++];
    if (type == kScriptTypeSpatial) {
        r->place = w[n++];
        r->radius = w[n++];
    } else if (type == kScriptTypeTime) {
        r->place = w[n++];
    } else {
        r->place = -1;
    }
    r->flags = w[n++];
    r->script_index = w[n++];
    n++;  // the program word
    r->owner_id = w[n++];
    r->local_var_base = w[n++];
    r->local_var_count = w[n++];
    r->return_value = w[n++];
    r->running_proc = w[n++];
    r->fixed_param = w[n++];
    r->action_being_used = w[n++];
    r->override_flag = w[n++];
    r->spare18 = w[n++];
    r->how_much = w[n++];
    r->spare20 = w[n++];
    r->spare1 = -1;
    r->flags &= ~kScriptFlagLoaded;
    return 0;
}

// Puts the records that are saved with the map in front of those that are not.
int partition_saved(ScriptList* list) {
    int i = 0;
    int j = list_count(list) - 1;
    for (;;) {
        while (i <= j && (list_record(list, i)->flags & kScriptFlagNotSaved) == 0) ++i;
        while (j >= i && (list_record(list, j)->flags & kScriptFlagNotSaved) != 0) --j;
        if (i >= j) return i;
        ScriptRecord* a = list_record(list, i++);
        ScriptRecord* b = list_record(list, j--);
        ScriptRecord tmp = *a;
        *a = *b;
        *b = tmp;
    }
}

// One type's part of the scripts section.
int save_list(XFile* f, ScriptList* list, int type) {
    const int saved = partition_saved(list);
    if (db_write_i32_be(f, saved) != 0) return -1;
    static const ScriptRecord kEmpty = {};
    int left = saved;
    for (ScriptListBlock* b = list->head; b != nullptr && left > 0; b = b->next) {
        const int here = left < kScriptListBlockSize ? left : kScriptListBlockSize;
        for (int i = 0; i < kScriptListBlockSize; ++i) {
            // Slots past the saved records are written empty, so that what
            // is written depends on the saved records alone.
            if (write_record(f, i < here ? &b->records[i] : &kEmpty, type) != 0) return -1;
        }
        if (db_write_i32_be(f, here) != 0 || db_write_i32_be(f, 0) != 0) return -1;
        left -= here;
    }
    return 0;
}

// One type's part; the records go after those the list holds already.
int load_list(XFile* f, ScriptList* list, int type, bool saved_map) {
    int32_t total;
    if (db_read_i32_be(f, &total) != 0) return -1;
    if (total < 0) return -1;
    // Rounded up without adding first: a count near INT32_MAX must not wrap.
    const int blocks = total / kScriptListBlockSize + (total % kScriptListBlockSize != 0 ? 1 : 0);
    int left = total;
    for (int block = 0; block < blocks; ++block) {
        ScriptRecord slots[kScriptListBlockSize];
        for (int i = 0; i < kScriptListBlockSize; ++i) {
            if (read_record(f, &slots[i], type) != 0) return -1;
        }
        int32_t count;
        int32_t link;
        if (db_read_i32_be(f, &count) != 0 || db_read_i32_be(f, &link) != 0) return -1;
        const bool last = block == blocks - 1;
        if (count < 0 || count > kScriptListBlockSize) return -1;
        if (!last && count != kScriptListBlockSize) return -1;
        if (last && count != left) return -1;
        for (int i = 0; i < count; ++i) {
            if (sid_type(slots[i].sid) != type) return -1;
            if (!saved_map) slots[i].local_var_count = 0;
            ScriptRecord* r = list_append_slot(list);
            if (r == nullptr) return -1;
            *r = slots[i];
        }
        left -= count;
    }
    return 0;
}

bool valid_type(int type) { return type >= 0 && type < kScriptTypeCount; }

}  // namespace

int scr_create(int* sid_out, int type) {
    if (sid_out == nullptr || !valid_type(type)) return -1;
    ScriptList* list = &g_lists[type];
    int number = list->next_number;
    ScriptRecord* found = nullptr;
    while (number < kScriptNumberLimit &&
           scr_ptr((type << kScriptTypeShift) | number, &found) != -1) {
        ++number;
    }
    ScriptRecord* r = list_append_slot(list);
    if (r == nullptr) return -1;
    const int sid = (type << kScriptTypeShift) | number;
    list->next_number = number + 1;
    record_defaults(r, sid);
    *sid_out = sid;
    return 0;
}

int scr_ptr(int sid, ScriptRecord** out) {
    *out = nullptr;
    if (sid == -1) return -1;
    if (sid == kScriptIdUnset) {
        debug_printf("\n  ERROR: scr_ptr called with UN-SET id #!!!!");
        return -1;
    }
    const int type = sid_type(sid);
    if (!valid_type(type)) return -1;
    for (ScriptListBlock* b = g_lists[type].head; b != nullptr; b = b->next) {
        for (int i = 0; i < b->count; ++i) {
            if (b->records[i].sid == sid) {
                *out = &b->records[i];
                return 0;
            }
        }
    }
    return -1;
}

// STUB: deferred script requests have not landed; there is never a pending
// combat request to cancel.
static void scripts_cancel_combat_request_of(const Object*) {}

int scr_remove(int sid) {
    ScriptRecord* r;
    if (sid == -1 || scr_ptr(sid, &r) == -1) return -1;
    if ((r->flags & kScriptFlagFromMap) != 0 && r->program != nullptr) r->program = nullptr;
    if ((r->flags & kScriptFlagKept) != 0) return 0;
    scripts_cancel_combat_request_of(r->self);
    if (remove_local_vars(r) == -1) debug_printf("\nERROR Removing local vars on scr_remove!!\n");
    if (queue_remove_object_events_of_type(r->self, kQueueEventScriptTimer) == -1) {
        debug_printf("\nERROR Removing Timed Events on scr_remove!!\n");
    }
    list_remove_at(&g_lists[sid_type(sid)], r);
    return 0;
}

// STUB: script message files have not landed; there are no dialogue message
// lists to free.
static void scripts_free_dialogue_message_lists() {}

int scr_remove_all() {
    queue_remove_events_of_type(kQueueEventScriptTimer, nullptr);
    scripts_free_dialogue_message_lists();
    for (int type = 0; type < kScriptTypeCount; ++type) {
        ScriptList* list = &g_lists[type];
        int i = 0;
        // A removed record's slot takes the list's last record: look at it again.
        while (ScriptRecord* r = list_record(list, i)) {
            if ((r->flags & kScriptFlagKept) != 0 || scr_remove(r->sid) != 0) ++i;
        }
    }
    g_spatial_block = nullptr;
    g_spatial_index = 0;
    g_spatial_elevation = 0;
    map_script_id = -1;
    freeAllPrograms();
    exportClearAllVariables();
    return 0;
}

int scr_free_all() {
    scr_remove_all();
    for (ScriptList& list : g_lists) {
        ScriptListBlock* b = list.head;
        while (b != nullptr) {
            ScriptListBlock* next = b->next;
            internal_free(b);
            b = next;
        }
        list.head = nullptr;
        list.tail = nullptr;
        list.blocks = 0;
    }
    return 0;
}

int scr_set_fixed_param(int sid, int value) {
    ScriptRecord* r;
    if (scr_ptr(sid, &r) == -1) return -1;
    r->fixed_param = value;
    return 0;
}

int scr_set_source_target(int sid, Object* source, Object* target) {
    ScriptRecord* r;
    if (scr_ptr(sid, &r) == -1) return -1;
    r->source = source;
    r->target = target;
    return 0;
}

int scr_set_action_being_used(int sid, int value) {
    ScriptRecord* r;
    if (scr_ptr(sid, &r) == -1) return -1;
    r->action_being_used = value;
    return 0;
}

int scr_list_count(int type) {
    if (!valid_type(type) || g_lists[type].tail == nullptr) return 0;
    return g_lists[type].blocks * kScriptListBlockSize + g_lists[type].tail->count -
           kScriptListBlockSize;
}

int scr_save_lists(XFile* file) {
    if (file == nullptr) return -1;
    for (int type = 0; type < kScriptTypeCount; ++type) {
        if (save_list(file, &g_lists[type], type) != 0) return -1;
    }
    return 0;
}

int scr_load_lists(XFile* file) {
    if (file == nullptr) return -1;
    const bool saved_map = (map_header.flags & kMapFlagSaved) != 0;
    int before[kScriptTypeCount];
    for (int type = 0; type < kScriptTypeCount; ++type) before[type] = list_count(&g_lists[type]);
    for (int type = 0; type < kScriptTypeCount; ++type) {
        if (load_list(file, &g_lists[type], type, saved_map) == 0) continue;
        // Put every list back as it was.
        for (int t = 0; t < kScriptTypeCount; ++t) {
            ScriptList* list = &g_lists[t];
            for (int n = list_count(list); n > before[t]; --n) list_drop_last(list);
        }
        return -1;
    }
    return 0;
}

int scr_save_global_vars(XFile* file) {
    if (game_global_vars_count == 0) return 0;
    return db_write_i32_be_array(file, game_global_vars, game_global_vars_count);
}

int scr_load_global_vars(XFile* file) {
    if (game_global_vars_count == 0) return 0;
    return db_read_i32_be_array(file, game_global_vars, game_global_vars_count);
}

int scr_skip_global_vars(XFile* file) {
    if (game_global_vars_count == 0) return 0;
    auto* scratch = static_cast<int32_t*>(
        internal_malloc(static_cast<uint32_t>(sizeof(int32_t) * game_global_vars_count)));
    if (scratch == nullptr) return -1;
    int rc = db_read_i32_be_array(file, scratch, game_global_vars_count);
    internal_free(scratch);
    return rc;
}

// STUB: running scripts has not landed; see scripts.h.
std::vector<ScriptProcCall>& scripts_stub_proc_calls() {
    static std::vector<ScriptProcCall> calls;
    return calls;
}

// STUB: running scripts has not landed; the call is only recorded.
int exec_script_proc(int sid, int procedure) {
    scripts_stub_proc_calls().push_back({sid, procedure});
    return 0;
}

// STUB: script ids of new objects have not landed; ids count up without
// looking at the objects.
int new_obj_id() {
    if (++g_last_id >= kObjectIdPlayer) g_last_id = 1;
    return g_last_id;
}

// STUB: scripts have not landed; see scripts.h.
std::vector<SpatialTriggerCall>& scripts_stub_spatial_calls() {
    static std::vector<SpatialTriggerCall> calls;
    return calls;
}

// STUB: scripts have not landed; the call is only recorded.
int scr_trigger_spatial_scripts(Object* obj, int tile, int elevation) {
    scripts_stub_spatial_calls().push_back({obj, tile, elevation});
    return 1;
}

// STUB: scripts have not landed; nothing to start.
int scr_init() { return 0; }
// STUB: scripts have not landed; nothing to reset.
void scr_reset() {}
// STUB: scripts have not landed; nothing to end.
void scr_exit() {}
// STUB: scripts have not landed; nothing to start.
int scr_game_init() { return 0; }
// STUB: scripts have not landed; nothing to reset.
void scr_game_reset() {}
// STUB: scripts have not landed; nothing to end.
void scr_game_exit() {}
// STUB: scripts have not landed; no request is ever deferred.
void scripts_process_requests() {}
// STUB: the game clock has not landed; always midnight.
char* game_clock_hhmm_str() {
    static char text[] = "0:00";
    return text;
}

// STUB: scripts have not landed; the player has no script to remove.
void scr_clear_dude_script() {}

// STUB: scripts have not landed; the player's script is not made.
int scr_set_dude_script() { return 0; }

// STUB: scripts have not landed; see scripts.h.
std::function<int(Object*, void*)>& scripts_stub_timer_handler() {
    static std::function<int(Object*, void*)> handler;
    return handler;
}

// STUB: scripts have not landed; the handler tests set runs instead.
int script_timer_event(Object* obj, void* data) {
    return scripts_stub_timer_handler() ? scripts_stub_timer_handler()(obj, data) : 0;
}

// STUB: scripts have not landed; the event carries no data.
int script_timer_read(XFile*, void** data) {
    if (data != nullptr) *data = nullptr;
    return 0;
}

// STUB: scripts have not landed; the event carries no data.
int script_timer_write(XFile*, void*) { return 0; }

// STUB: scripts have not landed; midnight passes without a daily update.
int scripts_midnight_event(Object*, void*) { return 0; }

// STUB: scripts have not landed; no map update runs.
int scripts_map_update_event(Object*, void*) { return 0; }

int scr_enable() {
    if (!g_initialised) return -1;
    g_running = true;
    g_frame_tick = true;
    return 0;
}

int scr_disable() {
    g_running = false;
    return 0;
}

void scr_pause_frame_tick() { g_frame_tick = false; }
void scr_resume_frame_tick() { g_frame_tick = true; }
int scr_running() { return g_running ? 1 : 0; }
void scr_enable_spatial_triggers() { g_spatial_triggers = true; }
void scr_disable_spatial_triggers() { g_spatial_triggers = false; }
int scr_spatial_triggers_enabled() { return g_spatial_triggers ? 1 : 0; }

// STUB: running scripts has not landed; no start, map-enter, map-update or
// map-exit procedure runs.
int scr_load_all_scripts() { return 0; }
int scr_exec_map_enter_scripts() { return 0; }
int scr_exec_map_update() { return 0; }
int scr_exec_map_exit_scripts() { return 0; }

// STUB: the game clock has not landed; a counter that tests set.
uint32_t game_clock_ticks() { return g_game_ticks; }

// STUB: the game clock has not landed; a counter that tests set.
void game_clock_set_ticks(uint32_t ticks) { g_game_ticks = ticks == 0 ? 1 : ticks; }

// STUB: the game clock has not landed; the counter moves on.
void game_clock_add_seconds(int seconds) { g_game_ticks += static_cast<uint32_t>(seconds) * 10u; }

// STUB: the map script's combat procedure has not landed; see scripts.h.
int& scripts_stub_map_combat_answer() {
    static int answer = 0;
    return answer;
}

// STUB: the map script's combat procedure has not landed; the call is only
// recorded, with the answer tests set.
int scr_exec_map_combat_proc() {
    stub_record("scr_exec_map_combat_proc()");
    return scripts_stub_map_combat_answer();
}

// STUB: deferred script requests have not landed; the request is only recorded.
int scripts_post_combat_request(const CombatRequest* request) {
    stub_record("scripts_post_combat_request(%s)", request == nullptr ? "null" : "request");
    return 0;
}

// STUB: deferred script requests have not landed; there are none to carry out.
void scripts_process_requests_in_combat() {}

// STUB: script requests have not landed; the request is only recorded.
void scripts_post_steal_request(Object* thief, Object* victim) {
    stub_record("scripts_post_steal_request %p %p", static_cast<void*>(thief), static_cast<void*>(victim));
}

// STUB: the game clock has not landed; every day is the first of the game.
void game_clock_date(int* month, int* day, int* year) {
    if (month != nullptr) *month = 12;
    if (day != nullptr) *day = 5;
    if (year != nullptr) *year = 2241;
}

// STUB: the game clock has not landed; no event is queued.
int game_clock_queue_events() { return 0; }

// STUB: script message files have not landed; the call is only recorded.
int scr_message_free() {
    stub_record("scr_message_free");
    return 0;
}

// STUB: the game clock has not landed; the time of day of the clock's ticks.
int game_clock_hhmm() {
    const uint32_t minutes = game_clock_ticks() / 600 % 1440;
    return static_cast<int>(minutes / 60 * 100 + minutes % 60);
}
