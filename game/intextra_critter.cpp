// The game's opcodes for critters, combat and the party.
#include <iterator>

#include "game/intextra_internal.h"

namespace {

// STUB: the opcodes for critters, combat and the party have not landed; each keeps the
// stack in step: it pops its arguments and pushes the default of its result.
const IntextraStubRow kStubRows[] = {
    {0x80D0, 8, kIntextraNone},
    {0x80DD, 8, kIntextraNone},
    {0x80E8, 2, kIntextraInt},
    {0x80ED, 2, kIntextraNone},
    {0x80EE, 2, kIntextraNone},
    {0x80EF, 3, kIntextraNone},
    {0x80FB, 1, kIntextraInt},
    {0x80FD, 2, kIntextraNone},
    {0x80FE, 2, kIntextraNone},
    {0x8122, 2, kIntextraNone},
    {0x8123, 1, kIntextraInt},
    {0x8124, 1, kIntextraNone},
    {0x8125, 1, kIntextraNone},
    {0x8127, 2, kIntextraNone},
    {0x8128, 0, kIntextraInt},
    {0x8143, 2, kIntextraNone},
    {0x814B, 1, kIntextraObject},
    {0x8151, 1, kIntextraInt},
    {0x8152, 2, kIntextraNone},
    {0x8153, 0, kIntextraNone},
    {0x8155, 1, kIntextraNone},
};

void stub(Program* program) { intextra_stub_run(program, kStubRows, std::size(kStubRows)); }

}  // namespace

void op_attack(Program* program) { stub(program); }
void op_critter_heal(Program* program) { stub(program); }
void op_kill_critter(Program* program) { stub(program); }
void op_kill_critter_type(Program* program) { stub(program); }
void op_critter_damage(Program* program) { stub(program); }
void op_critter_state(Program* program) { stub(program); }
void op_radiation_inc(Program* program) { stub(program); }
void op_radiation_dec(Program* program) { stub(program); }
void op_poison(Program* program) { stub(program); }
void op_get_poison(Program* program) { stub(program); }
void op_party_add(Program* program) { stub(program); }
void op_party_remove(Program* program) { stub(program); }
void op_critter_injure(Program* program) { stub(program); }
void op_combat_is_active(Program* program) { stub(program); }
void op_attack_setup(Program* program) { stub(program); }
void op_party_member_obj(Program* program) { stub(program); }
void op_critter_is_fleeing(Program* program) { stub(program); }
void op_critter_set_flee_state(Program* program) { stub(program); }
void op_leave_combat(Program* program) { stub(program); }
void op_critter_stop_attacking(Program* program) { stub(program); }
