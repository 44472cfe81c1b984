// The game's opcodes for script context, variables, time, timers and meta-rules.
#include <iterator>

#include "game/intextra_internal.h"

namespace {

// STUB: the opcodes for script context, variables, time, timers and meta-rules have not landed; each keeps the
// stack in step: it pops its arguments and pushes the default of its result.
const IntextraStubRow kStubRows[] = {
    {0x80A2, 1, kIntextraNone},
    {0x80B9, 0, kIntextraNone},
    {0x80BC, 0, kIntextraObject},
    {0x80BD, 0, kIntextraObject},
    {0x80BE, 0, kIntextraObject},
    {0x80BF, 0, kIntextraObject},
    {0x80C0, 0, kIntextraObject},
    {0x80C1, 1, kIntextraInt},
    {0x80C2, 2, kIntextraNone},
    {0x80C3, 1, kIntextraInt},
    {0x80C4, 2, kIntextraNone},
    {0x80C5, 1, kIntextraInt},
    {0x80C6, 2, kIntextraNone},
    {0x80C7, 0, kIntextraInt},
    {0x80D1, 0, kIntextraNone},
    {0x80E1, 4, kIntextraInt},
    {0x80EA, 0, kIntextraInt},
    {0x80EB, 0, kIntextraInt},
    {0x80F0, 3, kIntextraNone},
    {0x80F1, 1, kIntextraNone},
    {0x80F2, 1, kIntextraInt},
    {0x80F6, 0, kIntextraInt},
    {0x80F7, 0, kIntextraInt},
    {0x80FA, 0, kIntextraInt},
    {0x80FC, 1, kIntextraNone},
    {0x810B, 2, kIntextraInt},
    {0x8118, 0, kIntextraInt},
    {0x8119, 0, kIntextraInt},
    {0x812A, 0, kIntextraInt},
    {0x812B, 0, kIntextraInt},
    {0x814F, 0, kIntextraInt},
};

void stub(Program* program) { intextra_stub_run(program, kStubRows, std::size(kStubRows)); }

}  // namespace

void op_scr_return(Program* program) { stub(program); }
void op_script_overrides(Program* program) { stub(program); }
void op_self_obj(Program* program) { stub(program); }
void op_source_obj(Program* program) { stub(program); }
void op_target_obj(Program* program) { stub(program); }
void op_dude_obj(Program* program) { stub(program); }
void op_obj_being_used_with(Program* program) { stub(program); }
void op_local_var(Program* program) { stub(program); }
void op_set_local_var(Program* program) { stub(program); }
void op_map_var(Program* program) { stub(program); }
void op_set_map_var(Program* program) { stub(program); }
void op_global_var(Program* program) { stub(program); }
void op_set_global_var(Program* program) { stub(program); }
void op_script_action(Program* program) { stub(program); }
void op_no_op(Program* program) { stub(program); }
void op_metarule3(Program* program) { stub(program); }
void op_game_time(Program* program) { stub(program); }
void op_game_time_in_seconds(Program* program) { stub(program); }
void op_add_timer_event(Program* program) { stub(program); }
void op_rm_timer_event(Program* program) { stub(program); }
void op_game_ticks(Program* program) { stub(program); }
void op_game_time_hour(Program* program) { stub(program); }
void op_fixed_param(Program* program) { stub(program); }
void op_action_being_used(Program* program) { stub(program); }
void op_game_time_advance(Program* program) { stub(program); }
void op_metarule(Program* program) { stub(program); }
void op_game_month(Program* program) { stub(program); }
void op_game_day(Program* program) { stub(program); }
void op_game_difficulty(Program* program) { stub(program); }
void op_running_burning_guy(Program* program) { stub(program); }
void op_combat_difficulty(Program* program) { stub(program); }
