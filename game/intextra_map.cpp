// The game's opcodes for the map, tiles, movement and the world map.
#include <iterator>

#include "game/intextra_internal.h"

namespace {

// STUB: the opcodes for the map, tiles, movement and the world map have not landed; each keeps the
// stack in step: it pops its arguments and pushes the default of its result.
const IntextraStubRow kStubRows[] = {
    {0x80A7, 3, kIntextraObject},
    {0x80A8, 4, kIntextraNone},
    {0x80A9, 4, kIntextraNone},
    {0x80B2, 3, kIntextraNone},
    {0x80B6, 3, kIntextraInt},
    {0x80BB, 3, kIntextraInt},
    {0x80CF, 5, kIntextraInt},
    {0x80D2, 2, kIntextraInt},
    {0x80D3, 2, kIntextraInt},
    {0x80D4, 1, kIntextraInt},
    {0x80D5, 3, kIntextraInt},
    {0x80E2, 2, kIntextraNone},
    {0x80E4, 2, kIntextraNone},
    {0x80E5, 3, kIntextraNone},
    {0x80E6, 5, kIntextraNone},
    {0x80E9, 1, kIntextraNone},
    {0x80EC, 1, kIntextraInt},
    {0x80F8, 1, kIntextraInt},
    {0x80FF, 3, kIntextraInt},
    {0x8101, 0, kIntextraInt},
    {0x8108, 0, kIntextraNone},
    {0x811A, 3, kIntextraNone},
    {0x811B, 0, kIntextraInt},
    {0x814C, 2, kIntextraInt},
};

void stub(Program* program) { intextra_stub_run(program, kStubRows, std::size(kStubRows)); }

}  // namespace

void op_tile_contains_pid_obj(Program* program) { stub(program); }
void op_set_map_start(Program* program) { stub(program); }
void op_override_map_start(Program* program) { stub(program); }
void op_mark_area_known(Program* program) { stub(program); }
void op_move_to(Program* program) { stub(program); }
void op_tile_contains_obj_pid(Program* program) { stub(program); }
void op_tile_in_tile_rect(Program* program) { stub(program); }
void op_tile_distance(Program* program) { stub(program); }
void op_tile_distance_objs(Program* program) { stub(program); }
void op_tile_num(Program* program) { stub(program); }
void op_tile_num_in_direction(Program* program) { stub(program); }
void op_set_map_music(Program* program) { stub(program); }
void op_load_map(Program* program) { stub(program); }
void op_wm_area_set_pos(Program* program) { stub(program); }
void op_set_exit_grids(Program* program) { stub(program); }
void op_set_light_level(Program* program) { stub(program); }
void op_elevation(Program* program) { stub(program); }
void op_tile_is_visible(Program* program) { stub(program); }
void op_critter_attempt_placement(Program* program) { stub(program); }
void op_current_map_index(Program* program) { stub(program); }
void op_world_map_request(Program* program) { stub(program); }
void op_explosion(Program* program) { stub(program); }
void op_days_since_map_saved(Program* program) { stub(program); }
void op_rotation_to_tile(Program* program) { stub(program); }
