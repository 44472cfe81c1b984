/*
 * Connects the script opcodes to their handlers and gives those handlers their common tools. The
 * table is registered with the interpreter by intextra_init, which has to run before scripts use
 * these opcodes. A handler pops and checks its arguments, turns integer handles into objects, and
 * finds the script record its program belongs to. That last lookup is remembered in a map and in a
 * single most recent entry, both checked against the record before use. Errors are either raised
 * through executionError or written to the debug output.
 */
#include "game/intextra.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <unordered_map>

#include "game/combat.h"
#include "game/game.h"
#include "game/intextra_internal.h"
#include "game/intface.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/scripts.h"
#include "plib/debug.h"

// The numbers are the script ABI: compiled scripts hold them. 0x80D0 and
// 0x80DD are one handler.
const IntextraOpcode kIntextraOpcodes[kIntextraOpcodeCount] = {
    {0x80A1, "give_exp_points", op_give_exp_points},
    {0x80A2, "scr_return", op_scr_return},
    {0x80A3, "play_sfx", op_play_sfx},
    {0x80A4, "obj_name", op_obj_name},
    {0x80A5, "sfx_build_open_name", op_sfx_build_open_name},
    {0x80A6, "get_pc_stat", op_get_pc_stat},
    {0x80A7, "tile_contains_pid_obj", op_tile_contains_pid_obj},
    {0x80A8, "set_map_start", op_set_map_start},
    {0x80A9, "override_map_start", op_override_map_start},
    {0x80AA, "has_skill", op_has_skill},
    {0x80AB, "using_skill", op_using_skill},
    {0x80AC, "roll_vs_skill", op_roll_vs_skill},
    {0x80AD, "skill_contest", op_skill_contest},
    {0x80AE, "do_check", op_do_check},
    {0x80AF, "success", op_success},
    {0x80B0, "critical", op_critical},
    {0x80B1, "how_much", op_how_much},
    {0x80B2, "mark_area_known", op_mark_area_known},
    {0x80B3, "reaction_influence", op_reaction_influence},
    {0x80B4, "random", op_random},
    {0x80B5, "roll_dice", op_roll_dice},
    {0x80B6, "move_to", op_move_to},
    {0x80B7, "create_object", op_create_object},
    {0x80B8, "display_msg", op_display_msg},
    {0x80B9, "script_overrides", op_script_overrides},
    {0x80BA, "obj_is_carrying_obj_pid", op_obj_is_carrying_obj_pid},
    {0x80BB, "tile_contains_obj_pid", op_tile_contains_obj_pid},
    {0x80BC, "self_obj", op_self_obj},
    {0x80BD, "source_obj", op_source_obj},
    {0x80BE, "target_obj", op_target_obj},
    {0x80BF, "dude_obj", op_dude_obj},
    {0x80C0, "obj_being_used_with", op_obj_being_used_with},
    {0x80C1, "op_local_var", op_local_var},
    {0x80C2, "set_local_var", op_set_local_var},
    {0x80C3, "op_map_var", op_map_var},
    {0x80C4, "set_map_var", op_set_map_var},
    {0x80C5, "op_global_var", op_global_var},
    {0x80C6, "set_global_var", op_set_global_var},
    {0x80C7, "script_action", op_script_action},
    {0x80C8, "op_obj_type", op_obj_type},
    {0x80C9, "op_item_subtype", op_item_subtype},
    {0x80CA, "get_critter_stat", op_get_critter_stat},
    {0x80CB, "set_critter_stat", op_set_critter_stat},
    {0x80CC, "animate_stand_obj", op_animate_stand_obj},
    {0x80CD, "animate_stand_reverse_obj", op_animate_stand_reverse_obj},
    {0x80CE, "animate_move_obj_to_tile", op_animate_move_obj_to_tile},
    {0x80CF, "tile_in_tile_rect", op_tile_in_tile_rect},
    {0x80D0, "attack", op_attack},
    {0x80D1, "no_op", op_no_op},
    {0x80D2, "tile_distance", op_tile_distance},
    {0x80D3, "tile_distance_objs", op_tile_distance_objs},
    {0x80D4, "tile_num", op_tile_num},
    {0x80D5, "tile_num_in_direction", op_tile_num_in_direction},
    {0x80D6, "pickup_obj", op_pickup_obj},
    {0x80D7, "drop_obj", op_drop_obj},
    {0x80D8, "add_obj_to_inven", op_add_obj_to_inven},
    {0x80D9, "rm_obj_from_inven", op_rm_obj_from_inven},
    {0x80DA, "wield_obj_critter", op_wield_obj_critter},
    {0x80DB, "use_obj", op_use_obj},
    {0x80DC, "obj_can_see_obj", op_obj_can_see_obj},
    {0x80DD, "attack_alias", op_attack},
    {0x80DE, "start_gdialog", op_start_gdialog},
    {0x80DF, "end_dialogue", op_end_dialogue},
    {0x80E0, "dialogue_reaction", op_dialogue_reaction},
    {0x80E1, "metarule3", op_metarule3},
    {0x80E2, "set_map_music", op_set_map_music},
    {0x80E3, "set_obj_visibility", op_set_obj_visibility},
    {0x80E4, "load_map", op_load_map},
    {0x80E5, "wm_area_set_pos", op_wm_area_set_pos},
    {0x80E6, "set_exit_grids", op_set_exit_grids},
    {0x80E7, "anim_busy", op_anim_busy},
    {0x80E8, "critter_heal", op_critter_heal},
    {0x80E9, "set_light_level", op_set_light_level},
    {0x80EA, "game_time", op_game_time},
    {0x80EB, "game_time_in_seconds", op_game_time_in_seconds},
    {0x80EC, "elevation", op_elevation},
    {0x80ED, "kill_critter", op_kill_critter},
    {0x80EE, "kill_critter_type", op_kill_critter_type},
    {0x80EF, "critter_damage", op_critter_damage},
    {0x80F0, "add_timer_event", op_add_timer_event},
    {0x80F1, "rm_timer_event", op_rm_timer_event},
    {0x80F2, "game_ticks", op_game_ticks},
    {0x80F3, "has_trait", op_has_trait},
    {0x80F4, "destroy_object", op_destroy_object},
    {0x80F5, "obj_can_hear_obj", op_obj_can_hear_obj},
    {0x80F6, "game_time_hour", op_game_time_hour},
    {0x80F7, "fixed_param", op_fixed_param},
    {0x80F8, "tile_is_visible", op_tile_is_visible},
    {0x80F9, "request_dialogue", op_request_dialogue},
    {0x80FA, "action_being_used", op_action_being_used},
    {0x80FB, "critter_state", op_critter_state},
    {0x80FC, "game_time_advance", op_game_time_advance},
    {0x80FD, "radiation_inc", op_radiation_inc},
    {0x80FE, "radiation_dec", op_radiation_dec},
    {0x80FF, "critter_attempt_placement", op_critter_attempt_placement},
    {0x8100, "obj_pid", op_obj_pid},
    {0x8101, "current_map_index", op_current_map_index},
    {0x8102, "critter_add_trait", op_critter_add_trait},
    {0x8103, "critter_rm_trait", op_critter_rm_trait},
    {0x8104, "proto_data", op_proto_data},
    {0x8105, "message_str", op_message_str},
    {0x8106, "critter_inven_obj", op_critter_inven_obj},
    {0x8107, "obj_set_light_level", op_obj_set_light_level},
    {0x8108, "world_map_request", op_world_map_request},
    {0x8109, "inven_cmds", op_inven_cmds},
    {0x810A, "float_msg", op_float_msg},
    {0x810B, "metarule", op_metarule},
    {0x810C, "anim", op_anim},
    {0x810D, "obj_carrying_pid_obj", op_obj_carrying_pid_obj},
    {0x810E, "reg_anim_func", op_reg_anim_func},
    {0x810F, "reg_anim_animate", op_reg_anim_animate},
    {0x8110, "reg_anim_animate_reverse", op_reg_anim_animate_reverse},
    {0x8111, "reg_anim_obj_move_to_obj", op_reg_anim_obj_move_to_obj},
    {0x8112, "reg_anim_obj_run_to_obj", op_reg_anim_obj_run_to_obj},
    {0x8113, "reg_anim_obj_move_to_tile", op_reg_anim_obj_move_to_tile},
    {0x8114, "reg_anim_obj_run_to_tile", op_reg_anim_obj_run_to_tile},
    {0x8115, "play_gmovie", op_play_gmovie},
    {0x8116, "add_mult_objs_to_inven", op_add_mult_objs_to_inven},
    {0x8117, "rm_mult_objs_from_inven", op_rm_mult_objs_from_inven},
    {0x8118, "game_month", op_game_month},
    {0x8119, "game_day", op_game_day},
    {0x811A, "explosion", op_explosion},
    {0x811B, "days_since_map_saved", op_days_since_map_saved},
    {0x811C, "gsay_start", op_gsay_start},
    {0x811D, "gsay_end", op_gsay_end},
    {0x811E, "gsay_reply", op_gsay_reply},
    {0x811F, "gsay_option", op_gsay_option},
    {0x8120, "gsay_message", op_gsay_message},
    {0x8121, "giq_option", op_giq_option},
    {0x8122, "poison", op_poison},
    {0x8123, "get_poison", op_get_poison},
    {0x8124, "party_add", op_party_add},
    {0x8125, "party_remove", op_party_remove},
    {0x8126, "reg_anim_animate_forever", op_reg_anim_animate_forever},
    {0x8127, "critter_injure", op_critter_injure},
    {0x8128, "combat_is_active", op_combat_is_active},
    {0x8129, "gdialog_barter", op_gdialog_barter},
    {0x812A, "game_difficulty", op_game_difficulty},
    {0x812B, "running_burning_guy", op_running_burning_guy},
    {0x812C, "self_unwield", op_self_unwield},
    {0x812D, "obj_is_locked", op_obj_is_locked},
    {0x812E, "obj_lock", op_obj_lock},
    {0x812F, "obj_unlock", op_obj_unlock},
    {0x8130, "obj_is_open", op_obj_is_open},
    {0x8131, "obj_open", op_obj_open},
    {0x8132, "obj_close", op_obj_close},
    {0x8133, "disable_game_ui", op_disable_game_ui},
    {0x8134, "enable_game_ui", op_enable_game_ui},
    {0x8135, "is_game_ui_disabled", op_is_game_ui_disabled},
    {0x8136, "gfade_out", op_gfade_out},
    {0x8137, "gfade_in", op_gfade_in},
    {0x8138, "item_caps_total", op_item_caps_total},
    {0x8139, "item_caps_adjust", op_item_caps_adjust},
    {0x813A, "anim_action_frame", op_anim_action_frame},
    {0x813B, "reg_anim_play_sfx", op_reg_anim_play_sfx},
    {0x813C, "critter_mod_skill", op_critter_mod_skill},
    {0x813D, "sfx_build_char_name", op_sfx_build_char_name},
    {0x813E, "sfx_build_ambient_name", op_sfx_build_ambient_name},
    {0x813F, "sfx_build_interface_name", op_sfx_build_interface_name},
    {0x8140, "sfx_build_item_name", op_sfx_build_item_name},
    {0x8141, "sfx_build_weapon_name", op_sfx_build_weapon_name},
    {0x8142, "sfx_build_scenery_name", op_sfx_build_scenery_name},
    {0x8143, "attack_setup", op_attack_setup},
    {0x8144, "destroy_mult_objs", op_destroy_mult_objs},
    {0x8145, "use_obj_on_obj", op_use_obj_on_obj},
    {0x8146, "endgame_slideshow", op_endgame_slideshow},
    {0x8147, "move_obj_inven_to_obj", op_move_obj_inven_to_obj},
    {0x8148, "endgame_credits", op_endgame_credits},
    {0x8149, "obj_art_fid", op_obj_art_fid},
    {0x814A, "art_anim", op_art_anim},
    {0x814B, "party_member_obj", op_party_member_obj},
    {0x814C, "rotation_to_tile", op_rotation_to_tile},
    {0x814D, "jam_lock", op_jam_lock},
    {0x814E, "gdialog_set_barter_mod", op_gdialog_set_barter_mod},
    {0x814F, "combat_difficulty", op_combat_difficulty},
    {0x8150, "obj_on_screen", op_obj_on_screen},
    {0x8151, "critter_is_fleeing", op_critter_is_fleeing},
    {0x8152, "critter_set_flee_state", op_critter_set_flee_state},
    {0x8153, "leave_combat", op_leave_combat},
    {0x8154, "debug_msg", op_debug_msg},
    {0x8155, "critter_stop_attacking", op_critter_stop_attacking},
};

namespace {

// The sid whose record runs each program, as last found. An entry is held
// against the record before it is believed, so that a record removed or
// given another program costs one search, never a wrong answer.
std::unordered_map<const Program*, int> g_sid_of_program;
// Runs of opcodes come from one program: the last one asked about first.
const Program* g_last_program = nullptr;
// Means something only while g_last_program is set; the two are written together in intextra_sid.
int g_last_sid = -1;

}  // namespace

// Registers each row of the table under its opcode and hooks run errors, so that the animation
// side hears of a program that failed in the middle of its work. Gives 0.
int intextra_init() {
    for (const IntextraOpcode& op : kIntextraOpcodes) registerOpcode(op.opcode, op.handler);
    setRunErrorFunc([](Program* program) { intextra_anim_run_failed(program); });
    return 0;
}

// Takes the hook out and forgets the remembered programs. The opcodes stay registered. g_last_sid
// may keep an old value, because it is read only after g_last_program has matched.
void intextra_close() {
    setRunErrorFunc(nullptr);
    g_sid_of_program.clear();
    g_last_program = nullptr;
}

// To be called when a program goes away: the map and the last entry are keyed by its address, and
// that address could later belong to another program. The animation side is told as well, since it
// keeps its own references.
void intextra_remove_program_references(Program* program) {
    g_sid_of_program.erase(program);
    if (g_last_program == program) g_last_program = nullptr;
    intextra_anim_forget_program(program);
}

// A negative position leaves the argument number out of the text, for opcodes with a single
// argument. With position 1 and the name random, the message ends in "invalid arg 1 to random".
void intextra_invalid_arg(Program* program, const char* name, int position) {
    if (position < 0) {
        executionError("script error: %s: invalid arg to %s", program->name, name);
    } else {
        executionError("script error: %s: invalid arg %d to %s", program->name, position, name);
    }
}

// Takes an argument that has already been popped and reports it when it is not an integer. The
// position serves the error text only.
int32_t intextra_int(Program* program, const IntextraArg& arg, const char* name, int position) {
    if (!intextra_is_int(arg)) intextra_invalid_arg(program, name, position);
    return arg.value;
}

// Fills v in the order the script wrote the arguments, although the stack gives the last one
// first. The caller's array needs room for count values.
void intextra_ints(Program* program, const char* name, int32_t* v, int count) {
    if (count == 1) {
        v[0] = intextra_int(program, intextra_pop(program), name, -1);
        return;
    }
    // Positions count from the top of the stack. With three arguments, position 0 fills v[2], 1
    // fills v[1] and 2 fills v[0], so an error naming arg 0 is about the last argument in the
    // script.
    for (int position = 0; position < count; ++position) {
        v[count - 1 - position] = intextra_int(program, intextra_pop(program), name, position);
    }
}

// A null object is pushed as 0, which scripts can test as false.
void intextra_push_object(Program* program, const Object* obj) { intextra_push_int(program, intextra_handle(obj)); }

// The reverse of intextra_handle: 0 becomes null without a lookup, so both directions agree on
// what no object looks like.
Object* intextra_object(int32_t value) { return value == 0 ? nullptr : obj_from_handle(value); }

int32_t intextra_handle(const Object* obj) { return obj == nullptr ? 0 : obj_handle(obj); }

// Reporting does not stop the handler. It still gets null back and has to deal with it, including
// any result the script expects on the stack.
Object* intextra_object_or_report(Program* program, const char* name, int32_t value) {
    Object* obj = intextra_object(value);
    if (obj == nullptr) op_error(program, name, kOpErrorNoObject);
    return obj;
}

namespace {

// Tries the remembered id first and falls back to a search through the scripts. Gives -1 when no
// script runs the program.
int find_sid(Program* program) {
    auto it = g_sid_of_program.find(program);
    if (it != g_sid_of_program.end()) {
        ScriptRecord* record = nullptr;
        // The id alone proves nothing: its record may be gone or may run another program by now.
        // Only a record that still points at this program confirms the entry.
        if (scr_ptr(it->second, &record) == 0 && record->program == program) return it->second;
        // The stale entry goes before the search, so that a failed search leaves nothing wrong
        // behind.
        g_sid_of_program.erase(it);
    }
    const int sid = scr_find_sid_of_program(program);
    // Failures are not stored, so a program that gets its record later is found on the next call.
    if (sid != -1) g_sid_of_program[program] = sid;
    return sid;
}

}  // namespace

// Answers repeated questions about one program without touching the map, after the same check
// against the record that find_sid makes. Gives -1 when the program has no script.
int intextra_sid(Program* program) {
    ScriptRecord* record = nullptr;
    if (program == g_last_program && scr_ptr(g_last_sid, &record) == 0 && record->program == program) {
        return g_last_sid;
    }
    const int sid = find_sid(program);
    // After a failed search the last entry is emptied, so the quick path cannot hand out -1 and
    // the next call searches again.
    g_last_program = sid != -1 ? program : nullptr;
    g_last_sid = sid;
    return sid;
}

// Gives null both when the program has no script and when the id has no record, so callers have a
// single case to test.
ScriptRecord* intextra_record(Program* program) {
    const int sid = intextra_sid(program);
    ScriptRecord* record = nullptr;
    if (sid == -1 || scr_ptr(sid, &record) == -1) return nullptr;
    return record;
}

// Prefers the object stored in the record. Without a record, or with no object in it, the answer
// is left to scr_self_object.
Object* intextra_self(Program* program) {
    ScriptRecord* record = intextra_record(program);
    if (record != nullptr && record->self != nullptr) return record->self;
    // A spatial script gets its marker here.
    return scr_self_object(program);
}

// Accepts null, so it can be asked directly of the result of intextra_object.
bool intextra_is_critter(const Object* obj) { return obj != nullptr && pid_type(obj->pid) == kPidTypeCritter; }

// Tests one bit of combat_state, so other bits set there do not count as running combat.
bool intextra_combat_active() { return (combat_state & kCombatStateRunning) != 0; }

// For sums and products worked out in 64 bits: 3000000000 becomes 2147483647 instead of wrapping
// to a negative number. Clamping comes first, so the cast cannot lose anything.
int32_t intextra_saturate(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Reads the present action of each hand and passes both straight back, so that the redraw does not
// reset what the player had chosen.
void intextra_refresh_hands(int animate) {
    int left = 0;
    int right = 0;
    intface_get_item_actions(&left, &right);
    intface_refresh_hands(animate, left, right);
}

// Meant as the argument of intextra_refresh_hands: 0 while the game interface is disabled, so the
// hands are then redrawn without animation.
int intextra_hands_animate() { return game_ui_is_disabled() ? 0 : 1; }

// Only logs: the program goes on running, unlike the way intextra_invalid_arg hands its message to
// the interpreter. The detail is printed on a line of its own, and only for kOpErrorFollows.
void op_error(Program* program, const char* name, int reason, const char* detail) {
    // Indexed by the reason, so the order has to match the kOpError constants. A reason outside
    // the table prints an empty text instead of reading past it.
    static const char* const kReasons[] = {"unimped", "obj is NULL", "can't match program to sid", "follows"};
    const char* text = reason >= 0 && reason < 4 ? kReasons[reason] : "";
    debug_printf("\nScript Error: %s: op_%s: %s", program->name, name, text);
    if (reason == kOpErrorFollows && detail != nullptr) debug_printf("\n%s", detail);
}

// Formats like printf and sends the result to the debug output. The arguments have to match the
// format, as nothing here checks them.
void op_log(const char* format, ...) {
    char line[260];
    va_list args;
    va_start(args, format);
    // Cuts longer text at 259 characters and still ends it with a zero.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    debug_puts(line);
}

// Stands in for opcodes that have no handler of their own, keeping the stack balanced. The row is
// found by the opcode the program is executing. A row with three integer arguments and an integer
// result pops three values and pushes one 0. An opcode without a row leaves the stack as it was.
void intextra_stub_run(Program* program, const IntextraStubRow* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].opcode != program->opcode) continue;
        // The arguments go whatever their types, since their values are not used. They have to be
        // off before the result is pushed, or they would be left beneath it.
        for (int a = 0; a < rows[i].args; ++a) intextra_pop(program);
        switch (rows[i].result) {
            case kIntextraInt:
            case kIntextraObject:
                // One 0 serves both kinds, because 0 is also the handle for no object.
                intextra_push_int(program, 0);
                break;
            case kIntextraString:
                intextra_push_string(program, "");
                break;
            // Rows without a result push nothing; a value pushed here would stay on the script's
            // stack.
            default:
                break;
        }
        return;
    }
}
