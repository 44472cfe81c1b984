// Game scripts: the script records attached to objects and maps, kept in one
// list per script type, the script list file, the scripts section of a map
// file and the module's blocks of a saved game, running procedures on events,
// the requests scripts defer to the game loop, the scripts' message files,
// the game clock and the ids of new objects. Compiled programs belong to the
// interpreter.
#pragma once

#include <cstddef>
#include <cstdint>

struct CombatRequest;
struct MessageList;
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
    // Lines of the script list file that have a message list slot.
    kScriptMessageLists = 1450,
};

// Procedure numbers: an index into ScriptRecord::procs.
enum {
    kScriptProcNone = 0,
    kScriptProcStart = 1,
    kScriptProcSpatial = 2,
    kScriptProcDescription = 3,
    kScriptProcPickup = 4,
    kScriptProcDrop = 5,
    kScriptProcUse = 6,
    kScriptProcUseObjOn = 7,
    kScriptProcUseSkillOn = 8,
    kScriptProcTalk = 11,
    kScriptProcCritter = 12,
    kScriptProcCombat = 13,
    kScriptProcDamage = 14,
    kScriptProcMapEnter = 15,
    kScriptProcMapExit = 16,
    kScriptProcCreate = 17,
    kScriptProcDestroy = 18,
    kScriptProcLookAt = 21,
    kScriptProcTimedEvent = 22,
    kScriptProcMapUpdate = 23,
    kScriptProcPush = 24,
    kScriptProcIsDropping = 25,
    kScriptProcCombatIsStarting = 26,
    kScriptProcCombatIsOver = 27,
};

// The names programs give the procedures, by number.
extern const char* const kScriptProcNames[kScriptProcCount];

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

// ---- Lifecycle
// Program start: the message lists emptied, every script removed, the
// interpreter started, the list file read. 0, or -1 when the list file cannot
// be read or a message list cannot be emptied.
int scr_init();
// Game reset: the scripts not kept removed, requests cleared, party dismissed.
int scr_reset();
// Program end: everything freed and the interpreter closed. 0 or -1.
int scr_exit();
// Per game: "game\script.msg" loaded, the clock set to the start of a new
// game, the frame tick installed and the player's script made. 0 or -1.
int scr_game_init();
int scr_game_reset();
int scr_game_exit();
// Script running: on only once the module is initialised (-1 otherwise).
int scr_enable();
int scr_disable();
void scr_pause_frame_tick();
void scr_resume_frame_tick();
// 1 while scripts may run.
int scr_running();

// ---- Records and lists
// Appends a record of the type with its defaults and gives its id: 0, or -1
// for a bad type or when memory runs out.
int scr_create(int* sid_out, int type);
// A spatial record at the tile and elevation with radius 0: 0 or -1.
int scr_create_spatial(int* sid_out, int tile, int elevation);
// The record of the id: 0, or -1 with *out NULL when there is none.
int scr_ptr(int sid, ScriptRecord** out);
// Removes the script (not one kept across map changes): 0 or -1.
int scr_remove(int sid);
// Removes every script not kept across map changes: 0.
int scr_remove_all();
// Removes every script, kept ones too, and frees every block: 0.
int scr_free_all();
// Forgets an object that is going away: every record's self, source and
// target that names it is cleared, and pending requests naming it dropped.
void scr_forget_object(Object* obj);
// The id of the script that runs the program, or -1.
int scr_find_sid_of_program(Program* program);
// The self object of the script that runs the program; a spatial script
// without one gets a hidden marker on its tile. NULL for none.
Object* scr_self_object(Program* program);
// The record's self, or the object whose id is its owner id; NULL for none.
Object* scr_find_owner_object(int sid);
// The program's name, or the list entry's file name; "<INVALID>" for none.
const char* scr_name(int sid);
// The call context of the record's next procedure: 0, or -1 for an unknown id.
int scr_set_fixed_param(int sid, int value);
int scr_set_source_target(int sid, Object* source, Object* target);
int scr_set_action_being_used(int sid, int value);
// Records of a type: from the block counts, and by summing them (0 for a bad
// type); the number the type's next id tries first.
int scr_list_count(int type);
int scr_list_count_by_walk(int type);
int scr_next_number(int type);
// The spatial records of the elevation, one at a time (NULL at the end); a
// single iteration for the whole module.
ScriptRecord* scr_spatial_first(int elevation);
ScriptRecord* scr_spatial_next();
// Whether spatial scripts may fire.
void scr_enable_spatial_triggers();
void scr_disable_spatial_triggers();
int scr_spatial_triggers_enabled();

// ---- The script list file ("scripts\scripts.lst")
// Reads it into the table: 0, or -1 when it cannot be read or a line is bad
// (a name longer than 13 characters, a local-variable count outside 0-4096).
int scr_list_load();
// Frees the table.
void scr_list_free();
// The entry's "%s.int" into out (size bytes): 0, or -1 with "" for an index
// outside the table.
int scr_list_name(int index, char* out, size_t size);
int scr_list_name_checked(int index, char* out, size_t size);
// Copies the entry's local-variable count into the record: 0, or -1 for an
// index outside the table or an unknown id.
int scr_set_local_var_count(int index, int ignored, int sid);
// The editor's operations on the list file: appends a script ("%08d.int"
// with the file's line count when the name is listed already): 0 or -1;
// -1 when the name with ".int" is listed, else 0; the usage dump in the log.
int scr_list_add(const char* name);
int scr_list_contains(const char* name);
int scr_print_script_usage();

// ---- Local variables (slots of the map's local-variable pool)
// 0, or -1 (get: *value -1) for a map script, an unknown id or an index
// outside the script's count.
int scr_get_local_var(int sid, int index, int* value);
int scr_set_local_var(int sid, int index, int value);

// ---- Object ids
// A new id below the player's that no object has, or -1 when none is left.
int new_obj_id();

// ---- The player's script
// Removes the player's script and sets its script id to -1: 0 or -1.
int scr_clear_dude_script();
// Creates the player's script (list line 0, kept and not saved): 0 or -1.
int scr_set_dude_script();

// ---- Map file and saved game
// The scripts section of a map file: each type's saved records (those not
// flagged kScriptFlagNotSaved) in blocks of sixteen. 0 or -1.
int scr_save_lists(XFile* file);
// Reads the section into the lists, after whatever they hold; on any fault
// the lists are as before. 0 or -1.
int scr_load_lists(XFile* file);
// The game's global variables as blocks of a saved game, big-endian words
// with no count in front (the count is the loaded array's). 0 or -1.
int scr_save_globals(XFile* file);
int scr_load_globals(XFile* file);
// Reads a copy of them and drops it.
int scr_skip_globals(XFile* file);

// ---- Procedures and the events that run them
// Runs one procedure of the script: 0, or -1 when scripts are off, the id is
// unknown or the program cannot be loaded.
int exec_script_proc(int sid, int procedure);
// 1 when the script's program has the procedure, else 0.
int scr_proc_exists(int sid, int procedure);
// The start procedure of every spatial, timed, item and critter script: 0.
int scr_load_all_scripts();
// Runs the procedure on the map script and every script that has it: 0.
int scr_exec_map_update_scripts(int procedure);
int scr_exec_map_enter_scripts();
int scr_exec_map_update();
int scr_exec_map_exit_scripts();
// Runs the spatial procedure of every spatial script at the tile or within
// its radius, with the object as source: 1 when checked, 0 when skipped.
int scr_trigger_spatial_scripts(Object* obj, int tile, int elevation);
// Queues the script's timer event: 0 or -1.
int scr_add_timed_event(int sid, int delay_ticks, int value);
// The queue's handlers of script timer events ({sid, value}).
int scr_timed_event_process(Object* obj, void* data);
int scr_timed_event_read(XFile* file, void** data);
int scr_timed_event_write(XFile* file, void* data);
// A filter for queue_remove_events_of_type: the timer events of one object
// with one value.
void scr_timer_filter_set(Object* obj, int value);
int scr_timer_filter(Object* obj, void* data);
// The map script's combat procedure with the team that beat the player: 1
// when it took over (override set), else 0.
int scr_exec_map_combat_proc();
// Tells the scripts within the radius of an explosion on the elevation: 0 or -1.
int scr_notify_explosion_damage(Object* explosive, int tile, int radius, int elevation);
// 1 when other_tile lies within radius hexes of tile.
int scr_tile_within(int tile, int radius, int other_tile);
// The scripts folder ("scripts\") into out (size bytes).
void scr_build_dir(char* out, size_t size);

// ---- Deferred requests, carried out by the game loop at a safe point
// 0, or -1 while an exclusive combat request is pending. NULL: combat
// without a request. The request is copied.
int scripts_post_combat_request(const CombatRequest* request);
int scripts_post_combat_request_exclusive(const CombatRequest* request);
int scripts_post_worldmap_request_direct();
int scripts_post_worldmap_request();
// Rides the elevator next to the panel: 0, or -1 for a panel off the map or
// no elevator kind.
int scripts_request_elevator(Object* panel, int kind);
int scripts_post_explosion_request(int tile, int elevation, int min_damage, int max_damage);
int scripts_post_dialog_request(Object* critter);
int scripts_post_endgame_request();
int scripts_post_loot_request(Object* looter, Object* target);
int scripts_post_steal_request(Object* thief, Object* victim);
void scripts_clear_requests();
// Drops a pending combat request whose attacker is the record's self.
void scripts_cancel_combat_request_for(ScriptRecord* record);
// Carries the pending requests out: once per frame outside combat, and from
// the combat loop. 0.
int scripts_process_requests();
int scripts_process_requests_in_combat();

// ---- Script message files ("dialog\<script>.msg")
// The message list of list number n (the script on line n - 1), loaded on
// first use: 0, or -1 with *out NULL.
int scr_get_msg_list(int list, MessageList** out);
// The message's text, or NULL when the list cannot be had; "Error" for an
// unknown number. With speak set, a conversation with a head speaks it.
const char* scr_message_text(int list, int number);
const char* scr_message_text_with_speech(int list, int number, int speak);
// Frees every loaded list: 0 or -1.
int scr_message_free();

// ---- The game clock, in ticks of a tenth of a second
uint32_t game_clock_ticks();
// Setting 0 stores 1.
void game_clock_set_ticks(uint32_t ticks);
void game_clock_set_seconds(int seconds);
// Advance the clock; reaching 13 years ends the game.
void game_clock_add_ticks(uint32_t ticks);
void game_clock_add_seconds(int seconds);
// The date: month 1-12, day 1-31 and year; any pointer may be NULL.
void game_clock_date(int* month, int* day, int* year);
// Hours * 100 + minutes, and the same as "%d:%02d" in a shared buffer.
int game_clock_hhmm();
char* game_clock_hhmm_str();
// Queues the midnight and map-update events: 0 or -1.
int game_clock_queue_events();
// Plays the story movie the date calls for, once; the window (or -1) is
// hidden meanwhile; *movie_out gets its number or -1. 0.
int game_clock_timed_movie_check(int* movie_out, int window);
// The queue's handlers of the midnight and map-update events.
int game_clock_midnight_event(Object* obj, void* data);
int game_clock_map_update_event(Object* obj, void* data);
// The background process of every frame: the interpreter's budget, the
// script windows, one critter procedure and the clock.
void scr_frame_tick();
