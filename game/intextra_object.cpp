// The game's opcodes for objects.
#include <iterator>

#include "game/intextra_internal.h"

namespace {

// STUB: the opcodes for objects have not landed; each keeps the
// stack in step: it pops its arguments and pushes the default of its result.
const IntextraStubRow kStubRows[] = {
    {0x80A4, 1, kIntextraString},
    {0x80B7, 4, kIntextraObject},
    {0x80C8, 1, kIntextraInt},
    {0x80C9, 1, kIntextraInt},
    {0x80DC, 2, kIntextraInt},
    {0x80E3, 2, kIntextraNone},
    {0x80F4, 1, kIntextraNone},
    {0x80F5, 2, kIntextraInt},
    {0x8100, 1, kIntextraInt},
    {0x8104, 2, kIntextraInt},
    {0x8107, 3, kIntextraNone},
    {0x812D, 1, kIntextraInt},
    {0x812E, 1, kIntextraNone},
    {0x812F, 1, kIntextraNone},
    {0x8130, 1, kIntextraInt},
    {0x8131, 1, kIntextraNone},
    {0x8132, 1, kIntextraNone},
    {0x8144, 2, kIntextraInt},
    {0x8149, 1, kIntextraInt},
    {0x814A, 1, kIntextraInt},
    {0x814D, 1, kIntextraNone},
    {0x8150, 1, kIntextraInt},
};

void stub(Program* program) { intextra_stub_run(program, kStubRows, std::size(kStubRows)); }

}  // namespace

void op_obj_name(Program* program) { stub(program); }
void op_create_object(Program* program) { stub(program); }
void op_obj_type(Program* program) { stub(program); }
void op_item_subtype(Program* program) { stub(program); }
void op_obj_can_see_obj(Program* program) { stub(program); }
void op_set_obj_visibility(Program* program) { stub(program); }
void op_destroy_object(Program* program) { stub(program); }
void op_obj_can_hear_obj(Program* program) { stub(program); }
void op_obj_pid(Program* program) { stub(program); }
void op_proto_data(Program* program) { stub(program); }
void op_obj_set_light_level(Program* program) { stub(program); }
void op_obj_is_locked(Program* program) { stub(program); }
void op_obj_lock(Program* program) { stub(program); }
void op_obj_unlock(Program* program) { stub(program); }
void op_obj_is_open(Program* program) { stub(program); }
void op_obj_open(Program* program) { stub(program); }
void op_obj_close(Program* program) { stub(program); }
void op_destroy_mult_objs(Program* program) { stub(program); }
void op_obj_art_fid(Program* program) { stub(program); }
void op_art_anim(Program* program) { stub(program); }
void op_jam_lock(Program* program) { stub(program); }
void op_obj_on_screen(Program* program) { stub(program); }
