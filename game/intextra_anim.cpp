// The game's opcodes for animation and sound.
#include <iterator>

#include "game/intextra_internal.h"

namespace {

// STUB: the opcodes for animation and sound have not landed; each keeps the
// stack in step: it pops its arguments and pushes the default of its result.
const IntextraStubRow kStubRows[] = {
    {0x80A3, 1, kIntextraNone},
    {0x80A5, 2, kIntextraString},
    {0x80CC, 1, kIntextraNone},
    {0x80CD, 1, kIntextraNone},
    {0x80CE, 3, kIntextraNone},
    {0x80E7, 1, kIntextraInt},
    {0x810C, 3, kIntextraNone},
    {0x810E, 2, kIntextraNone},
    {0x810F, 3, kIntextraNone},
    {0x8110, 3, kIntextraNone},
    {0x8111, 3, kIntextraNone},
    {0x8112, 3, kIntextraNone},
    {0x8113, 3, kIntextraNone},
    {0x8114, 3, kIntextraNone},
    {0x8126, 2, kIntextraNone},
    {0x813A, 2, kIntextraInt},
    {0x813B, 3, kIntextraNone},
    {0x813D, 3, kIntextraString},
    {0x813E, 1, kIntextraString},
    {0x813F, 1, kIntextraString},
    {0x8140, 1, kIntextraString},
    {0x8141, 4, kIntextraString},
    {0x8142, 3, kIntextraString},
};

void stub(Program* program) { intextra_stub_run(program, kStubRows, std::size(kStubRows)); }

}  // namespace

void op_play_sfx(Program* program) { stub(program); }
void op_sfx_build_open_name(Program* program) { stub(program); }
void op_animate_stand_obj(Program* program) { stub(program); }
void op_animate_stand_reverse_obj(Program* program) { stub(program); }
void op_animate_move_obj_to_tile(Program* program) { stub(program); }
void op_anim_busy(Program* program) { stub(program); }
void op_anim(Program* program) { stub(program); }
void op_reg_anim_func(Program* program) { stub(program); }
void op_reg_anim_animate(Program* program) { stub(program); }
void op_reg_anim_animate_reverse(Program* program) { stub(program); }
void op_reg_anim_obj_move_to_obj(Program* program) { stub(program); }
void op_reg_anim_obj_run_to_obj(Program* program) { stub(program); }
void op_reg_anim_obj_move_to_tile(Program* program) { stub(program); }
void op_reg_anim_obj_run_to_tile(Program* program) { stub(program); }
void op_reg_anim_animate_forever(Program* program) { stub(program); }
void op_anim_action_frame(Program* program) { stub(program); }
void op_reg_anim_play_sfx(Program* program) { stub(program); }
void op_sfx_build_char_name(Program* program) { stub(program); }
void op_sfx_build_ambient_name(Program* program) { stub(program); }
void op_sfx_build_interface_name(Program* program) { stub(program); }
void op_sfx_build_item_name(Program* program) { stub(program); }
void op_sfx_build_weapon_name(Program* program) { stub(program); }
void op_sfx_build_scenery_name(Program* program) { stub(program); }
