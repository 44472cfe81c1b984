// The game's opcodes for stats, skills, perks, traits and rolls.
#include <iterator>

#include "game/intextra_internal.h"

namespace {

// STUB: the opcodes for stats, skills, perks, traits and rolls have not landed; each keeps the
// stack in step: it pops its arguments and pushes the default of its result.
const IntextraStubRow kStubRows[] = {
    {0x80A1, 1, kIntextraNone},
    {0x80A6, 1, kIntextraInt},
    {0x80AA, 2, kIntextraInt},
    {0x80AB, 2, kIntextraInt},
    {0x80AC, 3, kIntextraInt},
    {0x80AD, 3, kIntextraInt},
    {0x80AE, 3, kIntextraInt},
    {0x80AF, 1, kIntextraInt},
    {0x80B0, 1, kIntextraInt},
    {0x80B1, 1, kIntextraInt},
    {0x80B3, 3, kIntextraInt},
    {0x80B4, 2, kIntextraInt},
    {0x80B5, 2, kIntextraInt},
    {0x80CA, 2, kIntextraInt},
    {0x80CB, 3, kIntextraInt},
    {0x80F3, 3, kIntextraInt},
    {0x8102, 4, kIntextraInt},
    {0x8103, 4, kIntextraInt},
    {0x813C, 3, kIntextraInt},
};

void stub(Program* program) { intextra_stub_run(program, kStubRows, std::size(kStubRows)); }

}  // namespace

void op_give_exp_points(Program* program) { stub(program); }
void op_get_pc_stat(Program* program) { stub(program); }
void op_has_skill(Program* program) { stub(program); }
void op_using_skill(Program* program) { stub(program); }
void op_roll_vs_skill(Program* program) { stub(program); }
void op_skill_contest(Program* program) { stub(program); }
void op_do_check(Program* program) { stub(program); }
void op_success(Program* program) { stub(program); }
void op_critical(Program* program) { stub(program); }
void op_how_much(Program* program) { stub(program); }
void op_reaction_influence(Program* program) { stub(program); }
void op_random(Program* program) { stub(program); }
void op_roll_dice(Program* program) { stub(program); }
void op_get_critter_stat(Program* program) { stub(program); }
void op_set_critter_stat(Program* program) { stub(program); }
void op_has_trait(Program* program) { stub(program); }
void op_critter_add_trait(Program* program) { stub(program); }
void op_critter_rm_trait(Program* program) { stub(program); }
void op_critter_mod_skill(Program* program) { stub(program); }
