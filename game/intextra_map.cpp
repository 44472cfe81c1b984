// The game's opcodes for the map, tiles, movement and the world map.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/combat.h"
#include "game/game.h"
#include "game/interact.h"
#include "game/intextra_internal.h"
#include "game/light.h"
#include "game/map.h"
#include "game/object.h"
#include "game/scripts.h"
#include "game/tile.h"
#include "game/worldmap.h"
#include "plib/zeb/rect.h"

namespace {

enum {
    // The grid is 200 by 200, so a tile number is 200 * y + x and runs from 0 to 39999.
    kMapTileCount = 40000,
    kGridWidth = 200,
    kNoDistance = 9999,
    kGvarLoadMapIndex = 27,
};

// A null name would be undefined behaviour with %s, so the log lines print an empty one instead.
const char* program_name(Program* program) { return program->name != nullptr ? program->name : ""; }

bool tile_ok(int tile) { return tile >= 0 && tile < kMapTileCount; }

}  // namespace

void op_tile_distance(Program* program) {
    int32_t v[2];
    intextra_ints(program, "tile_distance", v, 2);
    // The value -1 stands for no tile, which is what tile_num pushes on failure; such a pair
    // counts as very far apart instead of being measured.
    if (v[0] == -1 || v[1] == -1) {
        intextra_push_int(program, kNoDistance);
        return;
    }
    intextra_push_int(program, tile_hex_distance(v[0], v[1]));
}

void op_tile_distance_objs(Program* program) {
    int32_t v[2];
    intextra_ints(program, "tile_distance_objs", v, 2);
    Object* a = intextra_object(v[0]);
    Object* b = intextra_object(v[1]);
    // A value that is neither 0 nor a live object, below 40000, is a tile
    // number passed by mistake.
    const bool a_tile = a == nullptr && v[0] > 0 && v[0] < kMapTileCount;
    const bool b_tile = b == nullptr && v[1] > 0 && v[1] < kMapTileCount;
    // With 12000 and no live object of that handle, the mistake is reported. A value of 0 or 50000
    // gets the same 9999 further down, but without the message. A live object with a low handle is
    // not mistaken for a tile, because the lookup has to fail first.
    if (a_tile || b_tile) {
        op_error(program, "tile_distance_objs", kOpErrorFollows, " Passed a tile # instead of an object!!!BADBADBAD!");
        intextra_push_int(program, kNoDistance);
        return;
    }
    // The null tests must stay first, as they guard the reads after them. Objects on different
    // elevations, or on no tile, have no distance.
    if (a == nullptr || b == nullptr || a->elevation != b->elevation || a->tile == -1 || b->tile == -1) {
        intextra_push_int(program, kNoDistance);
        return;
    }
    intextra_push_int(program, tile_hex_distance(a->tile, b->tile));
}

void op_tile_num(Program* program) {
    int32_t v[1];
    intextra_ints(program, "tile_num", v, 1);
    Object* obj = intextra_object(v[0]);
    if (obj == nullptr) {
        op_error(program, "tile_num", kOpErrorNoObject);
        // The failure value is -1 here, while elevation falls back to 0.
        intextra_push_int(program, -1);
        return;
    }
    intextra_push_int(program, obj->tile);
}

void op_elevation(Program* program) {
    int32_t v[1];
    intextra_ints(program, "elevation", v, 1);
    Object* obj = intextra_object(v[0]);
    if (obj == nullptr) {
        op_error(program, "elevation", kOpErrorNoObject);
        intextra_push_int(program, 0);
        return;
    }
    intextra_push_int(program, obj->elevation);
}

void op_tile_num_in_direction(Program* program) {
    int32_t v[3];
    intextra_ints(program, "tile_num_in_direction", v, 3);
    const int tile = v[0];
    // Without its sign, a direction of -1 becomes 4294967295, so the single test against 5 below
    // refuses negative values too.
    const uint32_t direction = static_cast<uint32_t>(v[1]);
    const int count = v[2];
    if (tile == -1) {
        op_error(program, "tile_num_in_direction", kOpErrorFollows, " tileNum is -1!");
        intextra_push_int(program, -1);
        return;
    }
    if (direction > 5) {
        op_error(program, "tile_num_in_direction", kOpErrorFollows, " rotation out of Range!");
        // The fallbacks differ: a bad direction gives back the starting tile, while a starting
        // tile of -1 or a count of 0 gives -1.
        intextra_push_int(program, tile);
        return;
    }
    if (count == 0) {
        intextra_push_int(program, -1);
        return;
    }
    // A script's count can be huge: the walk ends once a step stays put at
    // the grid's edge.
    int result = tile;
    // The way is walked one tile at a time, so each step can be compared with the last. A count of
    // 3 takes up to three steps; a negative count takes none and leaves the starting tile.
    for (int i = 0; i < count; ++i) {
        const int next = tile_step_in_direction(result, static_cast<int>(direction), 1);
        if (next == result) break;
        result = next;
    }
    // Any result below -1 is logged and folded into -1, so a script has one failure value to test.
    if (result < -1) {
        op_log("\nError: %s: op_tile_num_in_direction got #: %d", program_name(program), result);
        result = -1;
    }
    intextra_push_int(program, result);
}

void op_rotation_to_tile(Program* program) {
    int32_t v[2];
    intextra_ints(program, "rotation_to_tile", v, 2);
    intextra_push_int(program, tile_direction_to(v[0], v[1]));
}

void op_tile_in_tile_rect(Program* program) {
    int32_t v[5];
    intextra_ints(program, "tile_in_tile_rect", v, 5);
    // Each tile is split into column and row. The first corner holds the largest column and
    // smallest row, the other one the reverse. With 10050 (50, 50) and 20010 (10, 100), tile 15030
    // (30, 75) lies inside, since 10 <= 30 <= 50 and 50 <= 75 <= 100. The edges count as inside.
    const int ax = v[0] % kGridWidth, ay = v[0] / kGridWidth;
    const int dx = v[3] % kGridWidth, dy = v[3] / kGridWidth;
    const int tx = v[4] % kGridWidth, ty = v[4] / kGridWidth;
    intextra_push_int(program, dx <= tx && tx <= ax && ay <= ty && ty <= dy ? 1 : 0);
}

void op_tile_is_visible(Program* program) {
    int32_t v[1];
    intextra_ints(program, "tile_is_visible", v, 1);
    // Wide: a script's tile may lie anywhere in the int range.
    const int64_t d = std::llabs(int64_t(tile_center()) - v[0]);
    // Either part below 5 is enough. With the centre at 20100, tile 20102 gives d = 2 and the
    // answer 1; tile 12000 gives d = 8100, a remainder of 100 and a quotient of 40, and so 0.
    intextra_push_int(program, d % kGridWidth < 5 || d / kGridWidth < 5 ? 1 : 0);
}

namespace {

Object* first_with_pid(int tile, int elevation, int pid) {
    // A tile off the grid is refused before the object search sees it, so both opcodes built on
    // this take any number from a script.
    if (!tile_ok(tile)) return nullptr;
    // The next call takes no argument, so the search keeps its place outside this function;
    // starting another tile search inside the loop would disturb it.
    for (Object* obj = obj_find_first_at_tile(elevation, tile); obj != nullptr; obj = obj_find_next_at_tile()) {
        if (obj->pid == pid) return obj;
    }
    return nullptr;
}

}  // namespace

void op_tile_contains_pid_obj(Program* program) {
    int32_t v[3];
    intextra_ints(program, "tile_contains_pid_obj", v, 3);
    intextra_push_object(program, first_with_pid(v[0], v[1], v[2]));
}

void op_tile_contains_obj_pid(Program* program) {
    int32_t v[3];
    intextra_ints(program, "tile_contains_obj_pid", v, 3);
    // The same search as tile_contains_pid_obj, but the script gets 1 or 0 in place of the handle.
    intextra_push_int(program, first_with_pid(v[0], v[1], v[2]) != nullptr ? 1 : 0);
}

void op_move_to(Program* program) {
    int32_t v[3];
    intextra_ints(program, "move_to", v, 3);
    Object* obj = intextra_object(v[0]);
    if (obj == nullptr) {
        op_error(program, "move_to", kOpErrorNoObject);
        intextra_push_int(program, -1);
        return;
    }
    const int tile = v[1];
    const int elevation = v[2];
    int result = -1;
    if (obj == obj_dude) {
        // Both scroll settings are noted and switched off so that they don't hold back the
        // centring. Only those that were on are switched on again, whether or not the move
        // succeeded.
        const int blocking = tile_scroll_blocking_enabled();
        const int limiting = tile_scroll_limiting_enabled();
        if (blocking) tile_disable_scroll_blocking(0);
        if (limiting) tile_disable_scroll_limiting(0);
        result = obj_move_to_tile(obj, tile, elevation, nullptr);
        // The view follows the tile the object really stands on after the move, and stays put when
        // the move fails.
        if (result == 0) tile_set_center(obj->tile, kTileCenterRedraw);
        if (blocking) tile_enable_scroll_blocking();
        if (limiting) tile_enable_scroll_limiting();
    } else {
        Rect before;
        // The old outline must be taken before the move. It is then joined with the new one, so
        // that one refresh clears the former place and draws the new one.
        obj_get_rect(obj, &before);
        // A critter that changes elevation leaves combat before it moves. This is not undone if
        // the move then fails.
        if (elevation != obj->elevation && pid_type(obj->pid) == kPidTypeCritter) combat_remove_critter(obj);
        result = obj_move_to_tile(obj, tile, elevation, nullptr);
        if (result == 0) {
            Rect after;
            obj_get_rect(obj, &after);
            rect_union(&before, &after, &before);
            tile_refresh_rect(&before, map_elevation);
        }
    }
    intextra_push_int(program, result);
}

void op_critter_attempt_placement(Program* program) {
    int32_t v[3];
    intextra_ints(program, "critter_attempt_placement", v, 3);
    Object* obj = intextra_object(v[0]);
    if (obj == nullptr) {
        // The script's expression expects a value: -1 keeps its stack whole.
        op_error(program, "critter_attempt_placement", kOpErrorNoObject);
        intextra_push_int(program, -1);
        return;
    }
    const int elevation = v[2];
    // The same rule as in move_to: a critter leaves combat before it changes elevation.
    if (elevation != obj->elevation && pid_type(obj->pid) == kPidTypeCritter) combat_remove_critter(obj);
    // The object first goes to tile 0 of the wanted elevation, so it is already there when
    // obj_place_near looks for a spot around v[1]. The script gets only the result of that second
    // step.
    obj_move_to_tile(obj, 0, elevation, nullptr);
    intextra_push_int(program, obj_place_near(obj, v[1], elevation, 1));
}

void op_set_map_start(Program* program) {
    int32_t v[4];
    intextra_ints(program, "set_map_start", v, 4);
    // Computed wide: a place off the grid is no tile, and the centring below
    // refuses it.
    const int64_t wide = int64_t{v[0]} + int64_t{kGridWidth} * v[1];
    // Column 50 and row 60 give 50 + 200 * 60 = 12050. Row 300 gives at least 60000 for any column
    // from 0 up, which is off the grid and becomes -1.
    const int tile = wide >= 0 && wide < kMapTileCount ? static_cast<int>(wide) : -1;
    // The steps run in order and the first failure ends them, so the start position is recorded
    // only after the elevation and the centring were accepted. An elevation already changed is not
    // set back.
    if (map_set_elevation(v[2]) != 0) {
        op_log("\nScript Error: %s: op_set_map_start: map_set_elevation failed", program_name(program));
        return;
    }
    if (tile_set_center(tile, kTileCenterRedraw | kTileCenterForce) != 0) {
        op_log("\nScript Error: %s: op_set_map_start: tile_set_center failed", program_name(program));
        return;
    }
    map_set_start_position(tile, v[2], v[3]);
}

void op_override_map_start(Program* program) {
    int32_t v[4];
    intextra_ints(program, "override_map_start", v, 4);
    // Set before anything moves, because moving the player may start other scripts. Each return
    // below ends the scope and clears the mark.
    IntextraBusy busy(program);
    op_log("OVERRIDE_MAP_START: x: %d, y: %d", v[0], v[1]);
    const int64_t wide = int64_t{v[0]} + int64_t{kGridWidth} * v[1];
    const int elevation = v[2];
    // A place that works out to exactly -1, such as x -1 with y 0, ends quietly; other places off
    // the grid are logged below.
    if (wide == -1 || obj_dude == nullptr) return;
    // A script's bad elevation or tile is refused before anything moves.
    if (elevation < 0 || elevation > 2 || wide < 0 || wide >= kMapTileCount) {
        op_log("\nError: %s: override_map_start: tile %lld or elevation %d out of range!", program_name(program),
               static_cast<long long>(wide), elevation);
        return;
    }
    const int tile = static_cast<int>(wide);
    // Kept from before the move, as the tile to fall back on when the wanted one is refused.
    const int centre = tile_center();
    // A failed rotation is only logged; the move is tried all the same.
    if (obj_set_rotation(obj_dude, v[3], nullptr) != 0) {
        op_log("\nError: %s: obj_set_rotation failed in override_map_start!", program_name(program));
    }
    if (obj_move_to_tile(obj_dude, tile, elevation, nullptr) != 0) {
        op_log("\nError: %s: obj_move_to_tile failed in override_map_start!", program_name(program));
        // The second try keeps the requested elevation and changes only the tile.
        if (obj_move_to_tile(obj_dude, centre, elevation, nullptr) != 0) {
            // The player stays where it was rather than the game ending.
            op_log("\nError: %s: obj_move_to_tile RECOVERY Also failed!", program_name(program));
            return;
        }
    }
    tile_set_center(tile, kTileCenterRedraw);
    tile_refresh_display();
}

void op_load_map(Program* program) {
    IntextraArg entrance = intextra_pop(program);
    IntextraArg map = intextra_pop(program);
    // Both arguments are popped before either is checked. The entrance is the script's last
    // argument and so position 0; the map, a name or an index, is position 1.
    if (!intextra_is_int(entrance)) intextra_invalid_arg(program, "load_map", 0);
    if (!intextra_is_int(map) && !intextra_is_string(map)) intextra_invalid_arg(program, "load_map", 1);
    const int value = intextra_int(program, entrance, "load_map", 0);
    int index = -1;
    if (intextra_is_string(map)) {
        // A bounded copy: the script's own string stays as it was, and a name
        // that does not fit is no map's.
        const char* text = intextra_text(program, map);
        char name[64];
        // The limit leaves room for the terminator: 63 characters fit, 64 do not. A longer name is
        // never looked up and the index stays -1.
        if (text != nullptr && std::strlen(text) < sizeof name) {
            std::strcpy(name, text);
            index = wmFindMapByFileName(name);
        }
        // With a map name the entrance is stored whatever its value, even if the name was not
        // found. With an index, below, a negative entrance leaves the variable as it was.
        game_set_global_var(kGvarLoadMapIndex, value);
    } else {
        index = intextra_int(program, map, "load_map", 1);
        // Every negative index becomes -1, the one value the test below treats as no map.
        if (index < 0) index = -1;
        if (value >= 0) game_set_global_var(kGvarLoadMapIndex, value);
    }
    // Without a map no transition is set, but an entrance stored above remains.
    if (index != -1) {
        MapTransition transition = {index, -1, -1, -1};
        map_set_transition(&transition);
    }
}

void op_set_exit_grids(Program* program) {
    int32_t v[5];
    intextra_ints(program, "set_exit_grids", v, 5);
    for (Object* obj = obj_find_first_at_elevation(v[0]); obj != nullptr; obj = obj_find_next_at_elevation()) {
        // Other objects must be skipped before the write, as the exit_grid fields belong to exit
        // grids only. Every exit grid on the elevation gets the same destination.
        if (!pid_is_exit_grid(obj->pid)) continue;
        ExitGridObjectData& grid = obj->data.misc.exit_grid;
        grid.destination_map = v[1];
        grid.destination_elevation = v[2];
        grid.destination_tile = v[3];
    }
}

void op_set_light_level(Program* program) {
    int32_t v[1];
    intextra_ints(program, "set_light_level", v, 1);
    // Taken without sign and computed wide, so that no level overflows.
    const int64_t level = std::llabs(int64_t{v[0]});
    int64_t value = 0;
    // The result is in steps of 1/100 of 24576 above a base: level 0 gives 16384, 25 gives 16384 +
    // 6144 = 22528, 50 gives 40960 and 100 gives 65536. A level of -25 counts as 25.
    if (level < 50) {
        value = 16384 + 24576 * level / 100;
    } else if (level == 50) {
        value = 40960;
    } else {
        value = 40960 + 24576 * level / 100;
    }
    // Capped while still 64 bits wide; the cast to int below would otherwise cut off the high bits
    // of a huge level.
    if (value > INT32_MAX) value = INT32_MAX;
    light_set_ambient(static_cast<int>(value), 1);
}

void op_set_map_music(Program* program) {
    IntextraArg name = intextra_pop(program);
    IntextraArg map = intextra_pop(program);
    // The name is the last argument and comes off first, hence position 0. Both types are checked
    // before anything is logged or set.
    if (!intextra_is_string(name)) intextra_invalid_arg(program, "set_map_music", 0);
    if (!intextra_is_int(map)) intextra_invalid_arg(program, "set_map_music", 1);
    const int index = intextra_int(program, map, "set_map_music", 1);
    const char* text = intextra_text(program, name);
    op_log("\nset_map_music: %d, %s", index, text != nullptr ? text : "");
    wmSetMapMusic(index, text);
}

void op_explosion(Program* program) {
    int32_t v[3];
    intextra_ints(program, "explosion", v, 3);
    if (v[0] == -1) {
        op_log("\nError: explosion: bad tile_num!");
        return;
    }
    // The last two values form a pair made from one argument: 30 is passed on as 1 and 30, while 0
    // is passed on as 0 and 0.
    scripts_post_explosion_request(v[0], v[1], v[2] == 0 ? 0 : 1, v[2]);
}

void op_current_map_index(Program* program) { intextra_push_int(program, map_get_current_index()); }

void op_days_since_map_saved(Program* program) {
    const uint32_t saved = map_header.last_visit_time;
    // A last visit time of 0 counts as never saved and gives -1, which keeps it apart from 0, a
    // map saved less than a day ago.
    if (saved == 0) {
        intextra_push_int(program, -1);
        return;
    }
    // A day is 864000 ticks and a started one is dropped: 2000000 ticks since the visit give 2.
    intextra_push_int(program, static_cast<int32_t>((game_clock_ticks() - saved) / 864000u));
}

void op_world_map_request(Program*) { scripts_post_worldmap_request(); }

void op_mark_area_known(Program* program) {
    int32_t v[3];
    intextra_ints(program, "mark_area_known", v, 3);
    // The first argument selects what v[1] names: an area for 0, a map for 1. Any other value does
    // nothing, without a report.
    if (v[0] == 0) {
        // The state -66 is handled apart: it sets the start state to 0 and leaves wmAreaSetState
        // out. Any other state sets the start state to 1 first and is then passed on itself.
        if (v[2] == -66) {
            wmAreaSetStartState(v[1], 0, 1);
        } else {
            wmAreaSetStartState(v[1], 1, 1);
            wmAreaSetState(v[1], v[2]);
        }
    } else if (v[0] == 1) {
        wmMarkAreaOfMapVisited(v[1]);
    }
}

void op_wm_area_set_pos(Program* program) {
    int32_t v[3];
    intextra_ints(program, "wm_area_set_pos", v, 3);
    // A refused position is only reported. The opcode has no result, so the script goes on without
    // knowing of it.
    if (wmAreaSetPosition(v[0], v[1], v[2]) == -1) {
        op_error(program, "wm_area_set_pos", kOpErrorFollows, "Invalid Parameter!");
    }
}
