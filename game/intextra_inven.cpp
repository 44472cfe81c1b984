// The game's opcodes for inventories and items.
#include <iterator>

#include "game/intextra_internal.h"

namespace {

// STUB: the opcodes for inventories and items have not landed; each keeps the
// stack in step: it pops its arguments and pushes the default of its result.
const IntextraStubRow kStubRows[] = {
    {0x80BA, 2, kIntextraInt},
    {0x80D6, 1, kIntextraNone},
    {0x80D7, 1, kIntextraNone},
    {0x80D8, 2, kIntextraNone},
    {0x80D9, 2, kIntextraNone},
    {0x80DA, 2, kIntextraNone},
    {0x80DB, 1, kIntextraNone},
    {0x8106, 2, kIntextraInt},
    {0x8109, 3, kIntextraObject},
    {0x810D, 2, kIntextraObject},
    {0x8116, 3, kIntextraNone},
    {0x8117, 3, kIntextraInt},
    {0x812C, 0, kIntextraNone},
    {0x8138, 1, kIntextraInt},
    {0x8139, 2, kIntextraInt},
    {0x8145, 2, kIntextraNone},
    {0x8147, 2, kIntextraNone},
};

void stub(Program* program) { intextra_stub_run(program, kStubRows, std::size(kStubRows)); }

}  // namespace

void op_obj_is_carrying_obj_pid(Program* program) { stub(program); }
void op_pickup_obj(Program* program) { stub(program); }
void op_drop_obj(Program* program) { stub(program); }
void op_add_obj_to_inven(Program* program) { stub(program); }
void op_rm_obj_from_inven(Program* program) { stub(program); }
void op_wield_obj_critter(Program* program) { stub(program); }
void op_use_obj(Program* program) { stub(program); }
void op_critter_inven_obj(Program* program) { stub(program); }
void op_inven_cmds(Program* program) { stub(program); }
void op_obj_carrying_pid_obj(Program* program) { stub(program); }
void op_add_mult_objs_to_inven(Program* program) { stub(program); }
void op_rm_mult_objs_from_inven(Program* program) { stub(program); }
void op_self_unwield(Program* program) { stub(program); }
void op_item_caps_total(Program* program) { stub(program); }
void op_item_caps_adjust(Program* program) { stub(program); }
void op_use_obj_on_obj(Program* program) { stub(program); }
void op_move_obj_inven_to_obj(Program* program) { stub(program); }
