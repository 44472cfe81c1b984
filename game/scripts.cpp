#include "game/scripts.h"

#include "game/object_types.h"

namespace {

int g_last_id = 0;

}  // namespace

// STUB: scripts have not landed; see scripts.h.
std::vector<ScriptProcCall>& scripts_stub_proc_calls() {
    static std::vector<ScriptProcCall> calls;
    return calls;
}

// STUB: scripts have not landed; the call is only recorded.
int exec_script_proc(int sid, int procedure) {
    scripts_stub_proc_calls().push_back({sid, procedure});
    return 0;
}

// STUB: scripts have not landed; there is no record to remove.
int scr_remove(int) { return 0; }

// STUB: scripts have not landed; there are no records to remove.
int scr_remove_all() { return 0; }

// STUB: scripts have not landed; ids count up without looking at the objects.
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
namespace {

uint32_t g_game_ticks = 1;

}  // namespace

// STUB: scripts have not landed; there are no records.
int scr_ptr(int, ScriptRecord** out) {
    if (out != nullptr) *out = nullptr;
    return -1;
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

// STUB: the game clock has not landed; a counter that tests set.
uint32_t game_clock_ticks() { return g_game_ticks; }

// STUB: the game clock has not landed; a counter that tests set.
void game_clock_set_ticks(uint32_t ticks) { g_game_ticks = ticks == 0 ? 1 : ticks; }
