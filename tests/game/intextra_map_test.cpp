// The map, tile, movement and world-map opcodes as scripts call them, on the
// tests' small world.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/game.h"
#include "game/intextra_internal.h"
#include "game/light.h"
#include "game/map.h"
#include "game/object.h"
#include "game/scripts.h"
#include "game/scripts_internal.h"
#include "game/tile.h"
#include "game/worldmap.h"
#include "tests/int/script_test_util.h"
#include "tests/support/world_fixture.h"
#include "tests/support/worldmap_fixture.h"

namespace {

// Runs short assembled opcode snippets against a small world and checks the values they leave, the
// log, and the map, view, light and world-map state they change. Each test starts from the world
// the set-up builds, with the game's global variables pointed at a vector of forty zeros and no
// map transition pending. A snippet goes through run, which loads and executes it and hands back
// its stack as integers; the remaining checks read the game's own state. Tear-down puts the
// borrowed globals back before the world stops.
class MapOpcodes : public ScriptTest {
 protected:
    void SetUp() override {
        ScriptTest::SetUp();
        std::string error;
        ASSERT_TRUE(world_start({}, &error)) << error;
        vars_.assign(40, 0);
        saved_vars_ = game_global_vars;
        saved_count_ = game_global_vars_count;
        // The game reads and writes straight into vars_, so the vector must keep its size while a
        // test runs; TearDown swaps the old pointer back before the fixture and its vector go.
        game_global_vars = vars_.data();
        game_global_vars_count = static_cast<int>(vars_.size());
        *map_pending_transition() = {};
    }
    void TearDown() override {
        worldmap_fixture_clear();
        game_global_vars = saved_vars_;
        game_global_vars_count = saved_count_;
        world_stop();
        ScriptTest::TearDown();
    }

    // Runs the lines and answers the integers they left, the first pushed first.
    std::vector<int32_t> run(const std::string& lines) {
        Program* p = start(".start\n" + lines + "stop_prog\n");
        std::vector<int32_t> values;
        if (p == nullptr) return values;
        EXPECT_FALSE(p->failed) << g_script_log;
        // Each value is popped as its type and then its content. The type is dropped, so this
        // helper suits snippets that leave integers. Pops come last-pushed first, and inserting at
        // the front turns that into push order.
        while (p->dataTop >= kProgramValueSize) {
            popDataShort(p);
            values.insert(values.begin(), popDataLong(p));
        }
        freeAllPrograms();
        return values;
    }
    // Takes 64 bits so that INT32_MIN, INT32_MAX and plain ints all print as the decimal text the
    // assembler reads.
    static std::string push(int64_t value) { return "push " + std::to_string(value) + "\n"; }

    std::vector<int32_t> vars_;
    int32_t* saved_vars_ = nullptr;
    int saved_count_ = 0;
};

TEST_F(MapOpcodes, TileStepsStopAtTheGridAndRefuseBadDirections) {
    const int t = 20100;
    // Each group pushes tile, direction and count. Direction 7 gives the tile back unchanged, a
    // count of 0 gives -1, and so does tile -1.
    const std::vector<int32_t> got =
        run(push(t) + push(7) + push(3) + "tile_num_in_direction\n" + push(t) + push(2) + push(0) +
            "tile_num_in_direction\n" + push(t) + push(1) + push(2147483647) + "tile_num_in_direction\n" +
            push(-1) + push(1) + push(1) + "tile_num_in_direction\n");
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], t);
    EXPECT_EQ(got[1], -1);
    EXPECT_GE(got[2], 0) << "a count of 2^31 ends at the grid's edge";
    // One more step the same way goes nowhere, which proves that the long walk really ended at the
    // edge.
    EXPECT_EQ(tile_step_in_direction(got[2], 1, 1), got[2]);
    EXPECT_EQ(got[3], -1);
    EXPECT_TRUE(logged(" rotation out of Range!"));
    EXPECT_TRUE(logged(" tileNum is -1!"));
}

TEST_F(MapOpcodes, TileRectanglesAndDistancesBetweenObjects) {
    // A tile is 200 * y + x. The largest x among the four corners is 10 (tile 1010) and the
    // largest y is 15 (tile 3000). Tile 2005 is x 5, y 10 and lies inside; 2011 is x 11 and lies
    // outside. The distance calls then get a tile number, a null object and tile -1, and each
    // answers 9999.
    const std::vector<int32_t> got =
        run(push(1010) + push(0) + push(0) + push(3000) + push(2005) + "tile_in_tile_rect\n" + push(1010) +
            push(0) + push(0) + push(3000) + push(2011) + "tile_in_tile_rect\n" + push(intextra_handle(obj_dude)) +
            push(5000) + "tile_distance_objs\n" + push(intextra_handle(obj_dude)) + push(0) +
            "tile_distance_objs\n" + push(-1) + push(5) + "tile_distance\n");
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(got[1], 0);
    EXPECT_EQ(got[2], 9999);
    EXPECT_EQ(got[3], 9999);
    EXPECT_EQ(got[4], 9999);
    EXPECT_TRUE(logged(" Passed a tile # instead of an object!!!BADBADBAD!"));
}

TEST_F(MapOpcodes, LightLevelsComputeWideAndClamp) {
    // The expected values fit two slopes that meet at 40960: 49 gives 16384 + 49 * 24576 / 100 =
    // 28426, and 51 gives 40960 + 51 * 24576 / 100 = 53493. Level -51 counts as 51. At the integer
    // limits the product needs more than 32 bits, and the result is held at 65536.
    const struct Case {
        int64_t level;
        int ambient;
    } cases[] = {{49, 28426}, {50, 40960}, {51, 53493}, {-51, 53493}, {INT32_MIN, 65536}, {INT32_MAX, 65536}};
    for (const Case& c : cases) {
        run(push(c.level) + "set_light_level\n");
        EXPECT_EQ(light_get_ambient(), c.ambient) << c.level;
    }
}

TEST_F(MapOpcodes, LoadMapByUnknownNameStoresTheEntranceAndQueuesNothing) {
    // "known" sits at index 1 because an empty transition also reads as map 0; at index 0 a queued
    // map could not be told from none.
    ASSERT_TRUE(worldmap_fixture_load({{"zero", true, false, 1}, {"known", true, false, 1}}));
    run("push \"Nowhere.map\"\n" + push(3) + "load_map\n");
    EXPECT_EQ(vars_[27], 3);
    EXPECT_EQ(map_pending_transition()->map, 0);
    // Upper case and the extension do not matter: this finds "known".
    run("push \"KNOWN.MAP\"\n" + push(5) + "load_map\n");
    EXPECT_EQ(vars_[27], 5);
    EXPECT_EQ(map_pending_transition()->map, 1);
    EXPECT_EQ(map_pending_transition()->tile, -1) << "the map's own start position";
    *map_pending_transition() = {};
    run(push(-4) + push(-1) + "load_map\n");
    EXPECT_EQ(vars_[27], 5) << "a negative entrance of an index is not stored";
}

TEST_F(MapOpcodes, MapStartsAndDaysSinceTheMapWasSaved) {
    // A value other than the expected start, so that the opcode's write shows.
    map_header.entering_tile = 1;
    const int start = 102 * 200 + 104;
    run(push(104) + push(102) + push(0) + push(2) + "set_map_start\n");
    EXPECT_EQ(map_header.entering_tile, start);
    EXPECT_EQ(map_header.entering_rotation, 2);
    EXPECT_EQ(tile_center(), start);
    // A place off the grid, however far (x + 200 y overflows), is refused.
    for (const auto& [x, y] : {std::pair{5, INT32_MIN}, std::pair{INT32_MAX, 1}, std::pair{0, 200}, std::pair{-1, 0}}) {
        run(push(x) + push(y) + push(0) + push(3) + "set_map_start\n");
        EXPECT_EQ(map_header.entering_tile, start) << x << ", " << y;
        EXPECT_TRUE(logged("op_set_map_start: tile_set_center failed")) << x << ", " << y;
    }
    const int before = obj_dude->tile;
    run(push(10) + push(10) + push(7) + push(0) + "override_map_start\n");
    EXPECT_EQ(obj_dude->tile, before) << "an elevation outside 0..2 moves nobody";
    // A last visit at time 0 means there is none, hence -1. With 100, the clock stands three days
    // of 864000 ticks and 5 ticks later, and the remainder is dropped.
    map_header.last_visit_time = 0;
    EXPECT_EQ(run("days_since_map_saved\n"), std::vector<int32_t>{-1});
    map_header.last_visit_time = 100;
    game_clock_set_ticks(100 + 3 * 864000 + 5);
    EXPECT_EQ(run("days_since_map_saved\n"), std::vector<int32_t>{3});
}

// The player moved onto a tile whose scroll blocker refuses the view: the
// view is centred there all the same, and the limits are as they were.
TEST_F(MapOpcodes, MovingThePlayerCentresTheViewPastScrollBlockersAndKeepsTheLimits) {
    const int start = kWorldCentre;
    const int target = start + 2 * 200 + 4;
    Object* blocker = nullptr;
    ASSERT_EQ(obj_create(&blocker, kWorldFidMarker, kPidScrollBlocker), 0);
    ASSERT_EQ(obj_move_to_tile(blocker, target, 0, nullptr), 0);
    // The world runs without both limits; a map of the game has them.
    tile_enable_scroll_blocking();
    ASSERT_EQ(tile_set_center(target, 0), -1) << "the blocker refuses the view";
    // The false case comes last, so the limiting is left off, as the world runs.
    for (const bool limiting : {true, false}) {
        SCOPED_TRACE(limiting);
        if (limiting) {
            tile_enable_scroll_limiting();
        } else {
            tile_disable_scroll_limiting(0);
        }
        // Player and view go back to the start each round, since the round before left both on the
        // target.
        ASSERT_EQ(obj_move_to_tile(obj_dude, start, 0, nullptr), 0);
        ASSERT_EQ(tile_set_center(start, kTileCenterForce), 0);
        EXPECT_EQ(run(push(intextra_handle(obj_dude)) + push(target) + push(0) + "move_to\n"),
                  std::vector<int32_t>{0});
        EXPECT_EQ(obj_dude->tile, target);
        EXPECT_EQ(tile_center(), target);
        EXPECT_EQ(tile_scroll_blocking_enabled(), 1);
        EXPECT_EQ(tile_scroll_limiting_enabled(), limiting ? 1 : 0);
    }
    // Another object moves without taking the view along.
    ASSERT_EQ(tile_set_center(start, kTileCenterForce), 0);
    EXPECT_EQ(run(push(intextra_handle(blocker)) + push(start + 6) + push(0) + "move_to\n"), std::vector<int32_t>{0});
    EXPECT_EQ(blocker->tile, start + 6);
    EXPECT_EQ(tile_center(), start);
    tile_disable_scroll_blocking(0);
}

TEST_F(MapOpcodes, ExplosionsAskForTheirDamageAndATileOfMinusOneForNone) {
    // Damage 40 asks for 1 to 40 and damage 0 for 0 to 0. Tile -1 posts no request and logs
    // instead.
    const struct Case {
        int tile, elevation, damage;
        bool posted;
        int min_damage;
    } cases[] = {{20100, 0, 0, true, 0}, {20102, 1, 40, true, 1}, {-1, 0, 40, false, 0}};
    for (const Case& c : cases) {
        scripts_clear_requests();
        run(push(c.tile) + push(c.elevation) + push(c.damage) + "explosion\n");
        int tile = 0;
        int elevation = 0;
        // -5 is no expected answer, so a field left unwritten would show.
        int min_damage = -5;
        int max_damage = -5;
        ASSERT_EQ(scr_pending_explosion_request(&tile, &elevation, &min_damage, &max_damage), c.posted ? 1 : 0)
            << c.tile;
        if (!c.posted) {
            EXPECT_TRUE(logged("bad tile_num")) << c.tile;
            continue;
        }
        EXPECT_EQ(tile, c.tile);
        EXPECT_EQ(elevation, c.elevation);
        EXPECT_EQ(min_damage, c.min_damage);
        EXPECT_EQ(max_damage, c.damage);
    }
    scripts_clear_requests();
}

TEST_F(MapOpcodes, ExitGridsTakeTheNewDestinationAndKeepTheirRotation) {
    Object* grid = nullptr;
    ASSERT_EQ(obj_create(&grid, kWorldFidMarker, kPidExitGridFirst + 2), 0);
    ASSERT_EQ(obj_move_to_tile(grid, 20300, 1, nullptr), 0);
    grid->data.misc.exit_grid = {4, 100, 0, 5};
    // Pushes the elevation whose grids change, then the new map, elevation, tile and rotation. The
    // rotation pushed is 0, yet the grid keeps its 5.
    run(push(1) + push(9) + push(2) + push(777) + push(0) + "set_exit_grids\n");
    EXPECT_EQ(grid->data.misc.exit_grid.destination_map, 9);
    EXPECT_EQ(grid->data.misc.exit_grid.destination_elevation, 2);
    EXPECT_EQ(grid->data.misc.exit_grid.destination_tile, 777);
    EXPECT_EQ(grid->data.misc.exit_grid.destination_rotation, 5);
}

TEST_F(MapOpcodes, AreasAreHiddenShownAndMoved) {
    ASSERT_TRUE(worldmap_fixture_load({}, {1}));
    ASSERT_EQ(wmAreaIsKnown(1), 1);
    // -66 hides an area that was known; 1 makes area 2 known.
    run(push(0) + push(1) + push(-66) + "mark_area_known\n");
    EXPECT_EQ(wmAreaIsKnown(1), 0);
    run(push(0) + push(2) + push(1) + "mark_area_known\n");
    EXPECT_EQ(wmAreaIsKnown(2), 1);
    run(push(2) + push(-5) + push(3) + "wm_area_set_pos\n");
    EXPECT_TRUE(logged("Invalid Parameter!"));
}

}  // namespace
