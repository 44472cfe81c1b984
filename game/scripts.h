// Game scripts: the script records attached to objects and maps, running
// their procedures on events, and the ids of new objects.
#pragma once

#include <cstdint>
#include <functional>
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

struct Object;
struct XFile;

// One script instance, as far as objects touch it.
struct ScriptRecord {
    int32_t sid;
    int32_t flags;
    int32_t index;     // its line in the script list
    int32_t owner_id;  // the id of the object that owns it
    Object* self;      // that object, once it is read or made
};

// The script record of the id: 0, or -1 when absent or for 0xCCCCCCCC.
int scr_ptr(int sid, ScriptRecord** out);
// Removes the player's script and sets its script id to -1.
void scr_clear_dude_script();
// Creates the player's script: 0 or -1.
int scr_set_dude_script();

// Timed events of scripts (their queue types in game/queue.h).
int script_timer_event(Object* obj, void* data);
int script_timer_read(XFile* file, void** data);
int script_timer_write(XFile* file, void* data);
int scripts_midnight_event(Object* obj, void* data);
int scripts_map_update_event(Object* obj, void* data);

// The game time in ticks of a tenth of a second; setting 0 stores 1.
uint32_t game_clock_ticks();
void game_clock_set_ticks(uint32_t ticks);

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
// STUB: scripts have not landed. What a script timer does when it fires
// (nothing while empty), so that tests can drive the event queue.
std::function<int(Object*, void*)>& scripts_stub_timer_handler();
