// Game scripts: the script records attached to objects and maps, running
// their procedures on events, and the ids of new objects.
#pragma once

#include <vector>

struct Object;

// Runs one procedure of the script: 0 or -1.
int exec_script_proc(int sid, int procedure);
// Removes the script (not one kept across map changes): 0 or -1.
int scr_remove(int sid);
// Removes every script not kept across map changes: 0.
int scr_remove_all();
// A new object id, below the player's.
int new_obj_id();
// Runs the spatial procedure of every spatial script at the tile or within
// its radius, with the object as source: 1 when checked, 0 when skipped.
int scr_trigger_spatial_scripts(Object* obj, int tile, int elevation);

// STUB: scripts have not landed. The procedures exec_script_proc was asked to
// run, oldest first, so that callers can be watched.
struct ScriptProcCall {
    int sid;
    int procedure;
};
std::vector<ScriptProcCall>& scripts_stub_proc_calls();

// STUB: scripts have not landed. The tiles scr_trigger_spatial_scripts was
// given, oldest first, so that callers can be watched.
struct SpatialTriggerCall {
    Object* obj;
    int tile;
    int elevation;
};
std::vector<SpatialTriggerCall>& scripts_stub_spatial_calls();
