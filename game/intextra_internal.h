// What the game's opcode families share: popping arguments with their type
// checks, pushing results, objects as handles, the calling script, the busy
// and halted marks, the two reporters and the handlers the registration table
// binds. Only the opcode library's sources include it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "int/intargs.h"
#include "int/intrpret.h"

struct Object;
struct ScriptRecord;

// ---- Arguments and results

// A popped argument; a dynamic string has already lost the program's
// reference, its text stays readable while the handler runs.
using IntextraArg = IntArg;

inline IntextraArg intextra_pop(Program* program) { return intArgPop(program); }
inline bool intextra_is_int(const IntextraArg& arg) { return intArgIsInt(arg); }
inline bool intextra_is_string(const IntextraArg& arg) { return intArgIsString(arg); }
// The fatal invalid-argument error of the opcode: "script error: %s: invalid
// arg %d to NAME" with the position counted from the last argument (0), or,
// for position -1, "script error: %s: invalid arg to NAME". Does not return
// inside a run.
void intextra_invalid_arg(Program* program, const char* name, int position);
// The argument's integer, or the invalid-argument error.
int32_t intextra_int(Program* program, const IntextraArg& arg, const char* name, int position);
// Pops the opcode's count integer arguments, all of them checked before the
// handler acts; v[0] is the first in the script's order. A single argument
// takes the one-argument wording of the error.
void intextra_ints(Program* program, const char* name, int32_t* v, int count);
// The text of a string argument, NULL for any other type.
inline const char* intextra_text(Program* program, const IntextraArg& arg) { return intArgText(program, arg); }

inline void intextra_push_int(Program* program, int32_t value) { intArgPushInt(program, value); }
// NULL pushes an empty text.
inline void intextra_push_string(Program* program, const char* text) { intArgPushString(program, text); }
// The object's handle, 0 for none.
void intextra_push_object(Program* program, const Object* obj);

// ---- Objects as handles

// The object of an object argument: NULL for 0 and for anything that is not
// the handle of a live object, a freed one's included.
Object* intextra_object(int32_t value);
// What scripts hold for the object: its handle, 0 for none.
int32_t intextra_handle(const Object* obj);
// The object of an object argument of the opcode, with reason 1 when there
// is none.
Object* intextra_object_or_report(Program* program, const char* name, int32_t value);

// ---- The calling script

// The id of the script whose record runs the program, -1 for none.
int intextra_sid(Program* program);
// The record of the script that runs the program, NULL when there is none.
ScriptRecord* intextra_record(Program* program);
// The script's own object, NULL for none.
Object* intextra_self(Program* program);

// ---- Small shared rules

bool intextra_is_critter(const Object* obj);
bool intextra_combat_active();
// A sum a script made, held to the integer range.
int32_t intextra_saturate(int64_t value);
// The player's hand slots redrawn with their current actions.
void intextra_refresh_hands(int animate);
// Animated unless the game's interface is off.
int intextra_hands_animate();
// Violent deaths (51-63) become the plain fall 20 unless the preference
// violence level is 3 (3 when missing) and the critter has the art
// (game/intextra_anim.cpp).
int intextra_violence_rule(const Object* critter, int animation);
// A run of the program ended in a script error: the animation registration
// its reg_anim_func opened, still open, is given up (game/intextra_anim.cpp).
void intextra_anim_run_failed(const Program* program);
// The program is freed: it no longer holds a registration.
void intextra_anim_forget_program(const Program* program);

// ---- Busy and halted

enum : uint16_t {
    // Nothing re-enters the program while a handler that may start other
    // scripts runs.
    kIntextraBusy = 0x20,
    // The handler did away with the script's own object: no procedure of the
    // program runs any more.
    kIntextraHalted = 0x100,
};

// Sets the busy mark for its scope, and clears it on every way out, a script
// error thrown through the handler included.
class IntextraBusy {
 public:
    explicit IntextraBusy(Program* program) : program_(program) { program_->flags |= kIntextraBusy; }
    ~IntextraBusy() { program_->flags &= static_cast<uint16_t>(~kIntextraBusy); }
    IntextraBusy(const IntextraBusy&) = delete;
    IntextraBusy& operator=(const IntextraBusy&) = delete;

 private:
    Program* program_;
};

inline void intextra_halt(Program* program) { program->flags |= kIntextraHalted; }

// ---- Reporters

enum {
    kOpErrorUnimplemented = 0,
    kOpErrorNoObject = 1,
    kOpErrorNoSid = 2,
    kOpErrorFollows = 3,
};
// "Script Error: %s: op_%s: %s" with the program's name, the opcode's name
// and the reason's text, and for reason 3 the detail on a second line; never
// stops the script.
void op_error(Program* program, const char* name, int reason, const char* detail = nullptr);
// A line of at most 259 characters through the debug output.
void op_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Registration

struct IntextraOpcode {
    int opcode;
    const char* name;
    OpcodeHandler handler;
};
enum { kIntextraFirstOpcode = 0x80A1, kIntextraOpcodeCount = 181 };
// Every game opcode, in order from 0x80A1.
extern const IntextraOpcode kIntextraOpcodes[kIntextraOpcodeCount];

// Kinds of result, for the stand-ins of families not built yet.
enum : uint8_t { kIntextraNone, kIntextraInt, kIntextraObject, kIntextraString };
struct IntextraStubRow {
    uint16_t opcode;
    uint8_t args;
    uint8_t result;
};
// Pops the arguments of the running opcode's row and pushes the default of
// its result: 0, or an empty string.
void intextra_stub_run(Program* program, const IntextraStubRow* rows, size_t count);

// ---- The handlers, by family

// Script context, variables, time, timers and meta-rules (game/intextra_context.cpp)
void op_scr_return(Program* program);
void op_script_overrides(Program* program);
void op_self_obj(Program* program);
void op_source_obj(Program* program);
void op_target_obj(Program* program);
void op_dude_obj(Program* program);
void op_obj_being_used_with(Program* program);
void op_local_var(Program* program);
void op_set_local_var(Program* program);
void op_map_var(Program* program);
void op_set_map_var(Program* program);
void op_global_var(Program* program);
void op_set_global_var(Program* program);
void op_script_action(Program* program);
void op_no_op(Program* program);
void op_metarule3(Program* program);
void op_game_time(Program* program);
void op_game_time_in_seconds(Program* program);
void op_add_timer_event(Program* program);
void op_rm_timer_event(Program* program);
void op_game_ticks(Program* program);
void op_game_time_hour(Program* program);
void op_fixed_param(Program* program);
void op_action_being_used(Program* program);
void op_game_time_advance(Program* program);
void op_metarule(Program* program);
void op_game_month(Program* program);
void op_game_day(Program* program);
void op_game_difficulty(Program* program);
void op_running_burning_guy(Program* program);
void op_combat_difficulty(Program* program);

// Objects (game/intextra_object.cpp)
void op_obj_name(Program* program);
void op_create_object(Program* program);
void op_obj_type(Program* program);
void op_item_subtype(Program* program);
void op_obj_can_see_obj(Program* program);
void op_set_obj_visibility(Program* program);
void op_destroy_object(Program* program);
void op_obj_can_hear_obj(Program* program);
void op_obj_pid(Program* program);
void op_proto_data(Program* program);
void op_obj_set_light_level(Program* program);
void op_obj_is_locked(Program* program);
void op_obj_lock(Program* program);
void op_obj_unlock(Program* program);
void op_obj_is_open(Program* program);
void op_obj_open(Program* program);
void op_obj_close(Program* program);
void op_destroy_mult_objs(Program* program);
void op_obj_art_fid(Program* program);
void op_art_anim(Program* program);
void op_jam_lock(Program* program);
void op_obj_on_screen(Program* program);

// Stats, skills, perks, traits and rolls (game/intextra_stat.cpp)
void op_give_exp_points(Program* program);
void op_get_pc_stat(Program* program);
void op_has_skill(Program* program);
void op_using_skill(Program* program);
void op_roll_vs_skill(Program* program);
void op_skill_contest(Program* program);
void op_do_check(Program* program);
void op_success(Program* program);
void op_critical(Program* program);
void op_how_much(Program* program);
void op_reaction_influence(Program* program);
void op_random(Program* program);
void op_roll_dice(Program* program);
void op_get_critter_stat(Program* program);
void op_set_critter_stat(Program* program);
void op_has_trait(Program* program);
void op_critter_add_trait(Program* program);
void op_critter_rm_trait(Program* program);
void op_critter_mod_skill(Program* program);

// Inventories and items (game/intextra_inven.cpp)
void op_obj_is_carrying_obj_pid(Program* program);
void op_pickup_obj(Program* program);
void op_drop_obj(Program* program);
void op_add_obj_to_inven(Program* program);
void op_rm_obj_from_inven(Program* program);
void op_wield_obj_critter(Program* program);
void op_use_obj(Program* program);
void op_critter_inven_obj(Program* program);
void op_inven_cmds(Program* program);
void op_obj_carrying_pid_obj(Program* program);
void op_add_mult_objs_to_inven(Program* program);
void op_rm_mult_objs_from_inven(Program* program);
void op_self_unwield(Program* program);
void op_item_caps_total(Program* program);
void op_item_caps_adjust(Program* program);
void op_use_obj_on_obj(Program* program);
void op_move_obj_inven_to_obj(Program* program);

// Animation and sound (game/intextra_anim.cpp)
void op_play_sfx(Program* program);
void op_sfx_build_open_name(Program* program);
void op_animate_stand_obj(Program* program);
void op_animate_stand_reverse_obj(Program* program);
void op_animate_move_obj_to_tile(Program* program);
void op_anim_busy(Program* program);
void op_anim(Program* program);
void op_reg_anim_func(Program* program);
void op_reg_anim_animate(Program* program);
void op_reg_anim_animate_reverse(Program* program);
void op_reg_anim_obj_move_to_obj(Program* program);
void op_reg_anim_obj_run_to_obj(Program* program);
void op_reg_anim_obj_move_to_tile(Program* program);
void op_reg_anim_obj_run_to_tile(Program* program);
void op_reg_anim_animate_forever(Program* program);
void op_anim_action_frame(Program* program);
void op_reg_anim_play_sfx(Program* program);
void op_sfx_build_char_name(Program* program);
void op_sfx_build_ambient_name(Program* program);
void op_sfx_build_interface_name(Program* program);
void op_sfx_build_item_name(Program* program);
void op_sfx_build_weapon_name(Program* program);
void op_sfx_build_scenery_name(Program* program);

// Critters, combat and the party (game/intextra_critter.cpp)
void op_attack(Program* program);
void op_critter_heal(Program* program);
void op_kill_critter(Program* program);
void op_kill_critter_type(Program* program);
void op_critter_damage(Program* program);
void op_critter_state(Program* program);
void op_radiation_inc(Program* program);
void op_radiation_dec(Program* program);
void op_poison(Program* program);
void op_get_poison(Program* program);
void op_party_add(Program* program);
void op_party_remove(Program* program);
void op_critter_injure(Program* program);
void op_combat_is_active(Program* program);
void op_attack_setup(Program* program);
void op_party_member_obj(Program* program);
void op_critter_is_fleeing(Program* program);
void op_critter_set_flee_state(Program* program);
void op_leave_combat(Program* program);
void op_critter_stop_attacking(Program* program);

// The map, tiles, movement and the world map (game/intextra_map.cpp)
void op_tile_contains_pid_obj(Program* program);
void op_set_map_start(Program* program);
void op_override_map_start(Program* program);
void op_mark_area_known(Program* program);
void op_move_to(Program* program);
void op_tile_contains_obj_pid(Program* program);
void op_tile_in_tile_rect(Program* program);
void op_tile_distance(Program* program);
void op_tile_distance_objs(Program* program);
void op_tile_num(Program* program);
void op_tile_num_in_direction(Program* program);
void op_set_map_music(Program* program);
void op_load_map(Program* program);
void op_wm_area_set_pos(Program* program);
void op_set_exit_grids(Program* program);
void op_set_light_level(Program* program);
void op_elevation(Program* program);
void op_tile_is_visible(Program* program);
void op_critter_attempt_placement(Program* program);
void op_current_map_index(Program* program);
void op_world_map_request(Program* program);
void op_explosion(Program* program);
void op_days_since_map_saved(Program* program);
void op_rotation_to_tile(Program* program);

// Dialogue, messages, movies and the screen (game/intextra_dialog.cpp)
void op_display_msg(Program* program);
void op_start_gdialog(Program* program);
void op_end_dialogue(Program* program);
void op_dialogue_reaction(Program* program);
void op_request_dialogue(Program* program);
void op_message_str(Program* program);
void op_float_msg(Program* program);
void op_play_gmovie(Program* program);
void op_gsay_start(Program* program);
void op_gsay_end(Program* program);
void op_gsay_reply(Program* program);
void op_gsay_option(Program* program);
void op_gsay_message(Program* program);
void op_giq_option(Program* program);
void op_gdialog_barter(Program* program);
void op_disable_game_ui(Program* program);
void op_enable_game_ui(Program* program);
void op_is_game_ui_disabled(Program* program);
void op_gfade_out(Program* program);
void op_gfade_in(Program* program);
void op_endgame_slideshow(Program* program);
void op_endgame_credits(Program* program);
void op_gdialog_set_barter_mod(Program* program);
void op_debug_msg(Program* program);
