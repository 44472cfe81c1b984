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
