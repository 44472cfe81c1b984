// Game scripts: the script records attached to objects and maps, running
// their procedures on events, and the ids of new objects.
#pragma once

#include <vector>

// Runs one procedure of the script: 0 or -1.
int exec_script_proc(int sid, int procedure);
// Removes the script (not one kept across map changes): 0 or -1.
int scr_remove(int sid);
// Removes every script not kept across map changes: 0.
int scr_remove_all();
// A new object id, below the player's.
int new_obj_id();

// STUB: scripts have not landed. The procedures exec_script_proc was asked to
// run, oldest first, so that callers can be watched.
struct ScriptProcCall {
    int sid;
    int procedure;
};
std::vector<ScriptProcCall>& scripts_stub_proc_calls();
