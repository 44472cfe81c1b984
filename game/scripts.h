// Game scripts: the script records attached to objects and maps, kept in one
// list per script type, the scripts section of a map file and the script
// module's blocks of a saved game, running their procedures on events, and
// the ids of new objects. Compiled programs belong to the interpreter.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct Object;
struct Program;
struct XFile;

// Script types; a script id holds its type in bits 24-31.
enum {
    kScriptTypeSystem = 0,
    kScriptTypeSpatial = 1,
    kScriptTypeTime = 2,
    kScriptTypeItem = 3,
    kScriptTypeCritter = 4,
    kScriptTypeCount = 5,
};

enum : int32_t {
    kScriptTypeShift = 24,
    // What a script id field holds before anything set it.
    kScriptIdUnset = static_cast<int32_t>(0xCCCCCCCCu),
};

// Bits of ScriptRecord::flags.
enum : int32_t {
    kScriptFlagLoaded = 0x01,     // the program is loaded
    kScriptFlagFromMap = 0x02,    // skipped by spatial iteration; its program only forgotten on removal
    kScriptFlagEntered = 0x04,    // a procedure has been entered
    kScriptFlagNotSaved = 0x08,   // not saved with the map
    kScriptFlagKept = 0x10,       // survives removal requests and map changes
};

enum {
    kScriptProcCount = 28,
    kScriptListBlockSize = 16,
};

// One script instance: its program, its owner and the context of its next
// procedure call.
struct ScriptRecord {
    int32_t sid;
    int32_t spare1;      // -1; stored in files, read by nothing
    int32_t place;       // spatial: tile (bits 0-25) and elevation (29-31); timed: a time
    int32_t radius;      // spatial: trigger radius in hexes
    int32_t flags;
    int32_t script_index;  // line of the script list file, -1 for none
    Program* program;
    int32_t owner_id;
    int32_t local_var_base;  // first slot in the map's local-variable pool, -1 for none
    int32_t local_var_count;
    int32_t return_value;
    int32_t running_proc;
    int32_t fixed_param;
    Object* self;
    Object* source;
    Object* target;
    int32_t action_being_used;
    int32_t override_flag;
    int32_t spare18;
    int32_t how_much;
    int32_t spare20;
    int32_t procs[kScriptProcCount];
};

// Sixteen records, the number in use and the next block of the list.
struct ScriptListBlock {
    ScriptRecord records[kScriptListBlockSize];
    int32_t count;
    ScriptListBlock* next;
};

// One type's records, kept densely: every block but the last is full.
struct ScriptList {
    ScriptListBlock* head;
    ScriptListBlock* tail;
    int32_t blocks;
    int32_t next_number;
};

// Appends a record of the type with its defaults and gives its id: 0, or -1
// for a bad type or when memory runs out.
int scr_create(int* sid_out, int type);
// The record of the id: 0, or -1 with *out NULL when there is none.
int scr_ptr(int sid, ScriptRecord** out);
// Removes the script (not one kept across map changes): 0 or -1.
int scr_remove(int sid);
// Removes every script not kept across map changes: 0.
int scr_remove_all();
// Removes every script, kept ones too, and frees every block: 0.
int scr_free_all();
// The call context of the record's next procedure: 0, or -1 for an unknown id.
int scr_set_fixed_param(int sid, int value);
int scr_set_source_target(int sid, Object* source, Object* target);
int scr_set_action_being_used(int sid, int value);
// Records of a type, from the block counts (0 for a bad type).
int scr_list_count(int type);

// The scripts section of a map file: each type's saved records (those not
// flagged kScriptFlagNotSaved) in blocks of sixteen. 0 or -1.
int scr_save_lists(XFile* file);
// Reads the section into the lists, after whatever they hold; on any fault
// the lists are as before. 0 or -1.
int scr_load_lists(XFile* file);

// The game's global variables as blocks of a saved game, big-endian words
// with no count in front (the count is the loaded array's). 0 or -1.
int scr_save_global_vars(XFile* file);
int scr_load_global_vars(XFile* file);
// Reads a copy of them and drops it.
int scr_skip_global_vars(XFile* file);

// Script running: on only once the module is initialised (-1 otherwise).
int scr_enable();
int scr_disable();
void scr_pause_frame_tick();
void scr_resume_frame_tick();
// 1 while scripts may run.
int scr_running();
// Whether spatial scripts may fire.
void scr_enable_spatial_triggers();
void scr_disable_spatial_triggers();
int scr_spatial_triggers_enabled();

// The procedures a map load and departure run.
int scr_load_all_scripts();
int scr_exec_map_enter_scripts();
int scr_exec_map_update();
int scr_exec_map_exit_scripts();

// The game time in ticks of a tenth of a second; setting 0 stores 1.
uint32_t game_clock_ticks();
void game_clock_set_ticks(uint32_t ticks);
// Advances the game time by seconds.
void game_clock_add_seconds(int seconds);
// The game's date: month 1-12, day and year.
void game_clock_date(int* month, int* day, int* year);
// Queues the midnight and map-update events: 0 or -1.
int game_clock_queue_events();

// The map script's combat procedure: 1 when the script took over, else 0.
int scr_exec_map_combat_proc();
struct CombatRequest;
// Asks for combat at the next safe point (NULL: resume a loaded fight): 0/-1.
int scripts_post_combat_request(const CombatRequest* request);
// Carries out the requests that may run inside the player's combat turn.
void scripts_process_requests_in_combat();
// STUB: the map script's combat procedure has not landed; what it answers
// (0 unless a test sets it).
int& scripts_stub_map_combat_answer();

// Runs one procedure of the script: 0 or -1.
int exec_script_proc(int sid, int procedure);
// A new object id, below the player's.
int new_obj_id();
// Runs the spatial procedure of every spatial script at the tile or within
// its radius, with the object as source: 1 when checked, 0 when skipped.
int scr_trigger_spatial_scripts(Object* obj, int tile, int elevation);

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

// STUB: running scripts has not landed. The procedures exec_script_proc was
// asked to run, oldest first, so that callers can be watched.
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
int scr_init();
void scr_reset();
void scr_exit();
int scr_game_init();
void scr_game_reset();
void scr_game_exit();
// Asks the game loop to open the steal screen for the thief on the victim.
void scripts_post_steal_request(Object* thief, Object* victim);
// Runs the script requests deferred to the game loop.
void scripts_process_requests();
// The time of day as "%d:%02d", in a shared buffer.
char* game_clock_hhmm_str();

// Frees every loaded script message list: 0 or -1.
int scr_message_free();
// The time of day as hours x 100 + minutes (0..2359).
int game_clock_hhmm();
