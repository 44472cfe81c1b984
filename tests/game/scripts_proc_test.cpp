// Running script procedures and the events that run them: first loads and
// blocked programs, the map-wide runs, spatial triggers whose procedures
// change the lists, the explosion notice, and the deferred requests.
#include "game/scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/actions.h"
#include "game/anim.h"
#include "game/map.h"
#include "game/object.h"
#include "game/queue.h"
#include "game/tile.h"
#include "int/intrpret.h"
#include "tests/support/script_world.h"
#include "tests/support/world_fixture.h"

namespace {

// Opcodes of this test that stand for what game opcodes will do, written into
// programs as raw words.
enum : int {
    // The programs get these numbers through word(), and start() ties them to the handlers below,
    // so the three places have to agree.
    kOpDestroySelf = 0x8150,   // destroys the script's self object (a spatial marker)
    kOpSelf = 0x8151,          // asks for the self object
    kOpCreateMines = 0x8152,   // adds g_mines spatial "mine" records at g_mine_tile
    kOpTriggerAgain = 0x8153,  // runs the spatial trigger from inside one
};

// Handlers receive nothing but the running program, so the tests pass them their input and collect
// their results through these globals.
int g_mines = 0;
int g_mine_tile = 0;
int g_mine_index = 0;
// -99 means that the handler has not run. SetUp puts it back, so a 0 found later comes from a
// trigger call that was really made.
int g_inner_trigger = -99;
Object* g_walker = nullptr;
std::vector<Object*> g_selves;

// For a spatial script the self object is a hidden marker on the script's tile. Destroying it
// removes the script's record too, while its procedure is still running.
void op_destroy_self(Program* program) {
    Object* self = scr_self_object(program);
    if (self != nullptr) obj_destroy(self, nullptr);
}

void op_self(Program* program) { g_selves.push_back(scr_self_object(program)); }

// Adds records while a run over the script lists may be under way. The count stays in g_mines
// afterwards, so running the opcode again would add as many once more.
void op_create_mines(Program*) {
    for (int n = 0; n < g_mines; ++n) {
        int sid = -1;
        if (scr_create_spatial(&sid, g_mine_tile, 0) != 0) return;
        ScriptRecord* r = nullptr;
        scr_ptr(sid, &r);
        r->script_index = g_mine_index;
    }
}

// Asks on elevation 0, where the test has put two records on this very tile. An inner trigger that
// was let through would therefore find something to run.
void op_trigger_again(Program*) { g_inner_trigger = scr_trigger_spatial_scripts(g_walker, g_walker->tile, 0); }

// The number is written in decimal, so 0x8150 becomes ".word 33104".
std::string word(int opcode) { return ".word " + std::to_string(opcode) + "\n"; }

// Row 100, column 110 of a grid 200 wide: 100 * 200 + 110. It is far enough from the edges that
// the offsets added in the tests, up to 40, stay in the same row.
constexpr int kTrapTile = 20110;

// Holds a world without scripts until a test calls start() with its own. The programs leave their
// traces in exported variables: script_append puts a number behind the earlier ones as two decimal
// digits, so a single value shows both what ran and in which order.
class ScriptProcs : public testing::Test {
 protected:
    void SetUp() override {
        std::string error;
        // The explosion art, so that an explosion's sequence keeps running
        // until a test ends it.
        ASSERT_TRUE(world_start(world_explosion_art(), &error)) << error;
        ASSERT_EQ(anim_init(), 0);
        g_selves.clear();
        g_inner_trigger = -99;
        debug_capture_start();
    }
    // The scripts stop before their opcodes are withdrawn. Animations, queued events and requests
    // can still refer to objects of the world, so they are cleared before the world itself is
    // taken down.
    void TearDown() override {
        debug_capture_stop();
        script_world_stop();
        for (int op : {kOpDestroySelf, kOpSelf, kOpCreateMines, kOpTriggerAgain}) registerOpcode(op, nullptr);
        map_header.flags = 0;
        anim_stop_all();
        anim_exit();
        queue_reset();
        scripts_clear_requests();
        world_stop();
    }

    // Called once at the top of a test. A script's place in the vector is its list index, the
    // number the records refer to.
    void start(const std::vector<TestScript>& scripts) {
        std::string error;
        ASSERT_TRUE(script_world_start(scripts, &error)) << error;
        // Defined before a program runs, since the procedures store their results in these
        // variables.
        for (const char* v : {"ran", "started"}) script_world_variable(v);
        // After the interpreter's start, which fills the opcode table.
        registerOpcode(kOpDestroySelf, op_destroy_self);
        registerOpcode(kOpSelf, op_self);
        registerOpcode(kOpCreateMines, op_create_mines);
        registerOpcode(kOpTriggerAgain, op_trigger_again);
    }

    // A critter standing on the tile; placed while triggers are off, so that
    // only the test's trigger runs anything.
    static Object* critter_at(int tile, int elevation = 0) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, kWorldFidCritter, -1), 0);
        scr_disable_spatial_triggers();
        EXPECT_EQ(obj_move_to_tile(obj, tile, elevation, nullptr), 0);
        scr_enable_spatial_triggers();
        return obj;
    }

    // Returns the id of a spatial record for the script. Radius 0 covers the tile itself; a larger
    // one lets the record answer for tiles around it.
    static int spatial(int index, int tile, int elevation = 0, int radius = 0) {
        int sid = -1;
        EXPECT_EQ(scr_create_spatial(&sid, tile, elevation), 0);
        ScriptRecord* r = nullptr;
        EXPECT_EQ(scr_ptr(sid, &r), 0);
        r->script_index = index;
        r->radius = radius;
        return sid;
    }

    // Gives null once a record is gone, which the tests use to see that a script was removed.
    static ScriptRecord* record(int sid) {
        ScriptRecord* r = nullptr;
        scr_ptr(sid, &r);
        return r;
    }
};

// ---- Procedures

TEST_F(ScriptProcs, AFirstCallFillsTheEntriesAndRunsTheStartUpCodeOnce) {
    // The last field is the start-up code, which runs when the program is loaded and not when a
    // procedure is called.
    start({{"crit", {{"critter_p_proc", script_append("ran", 1)}, {"talk_p_proc", script_append("ran", 2)}}, 0,
            script_append("started", 9)}});
    const int sid = script_world_record(kScriptTypeCritter, 0);
    EXPECT_EQ(scr_proc_exists(sid, kScriptProcCritter), 0) << "nothing known before the load";
    ASSERT_EQ(exec_script_proc(sid, kScriptProcCritter), 0);
    ASSERT_EQ(exec_script_proc(sid, kScriptProcTalk), 0);
    ASSERT_EQ(exec_script_proc(sid, kScriptProcCritter), 0);
    // A second run of the start-up code would have made this 909. The three calls append 1, 2 and
    // 1, so "ran" goes from 1 to 102 to 10201.
    EXPECT_EQ(script_world_exported("started"), 9);
    EXPECT_EQ(script_world_exported("ran"), 10201);
    ScriptRecord* r = record(sid);
    EXPECT_NE(r->flags & kScriptFlagLoaded, 0);
    // The load looks the procedures up by name and keeps their numbers in the record. 0 is the
    // placeholder's number and stands for a procedure the script does not have.
    EXPECT_EQ(r->procs[kScriptProcCritter], findProcedure(r->program, "critter_p_proc"));
    EXPECT_EQ(scr_proc_exists(sid, kScriptProcTalk), 1);
    EXPECT_EQ(scr_proc_exists(sid, kScriptProcUse), 0);
    EXPECT_EQ(r->procs[kScriptProcUse], 0);
    // A missing procedure runs entry 1 (the first after the placeholder,
    // here critter_p_proc), as scripts written for the game expect.
    ASSERT_EQ(exec_script_proc(sid, kScriptProcUse), 0);
    // One more 01 behind 10201.
    EXPECT_EQ(script_world_exported("ran"), 1020101);
}

TEST_F(ScriptProcs, ABlockedProgramRunsNothingAndClearsTheOverride) {
    start({{"crit", {{"critter_p_proc", script_append("ran", 1)}}, 0, ""}});
    struct Case {
        const char* what;
        bool failed;
        uint16_t flags;
    };
    // Any one of these states is enough to hold the program back, so each is set alone, on a fresh
    // record.
    const Case cases[] = {{"failed", true, 0},
                          {"waiting for a callee", false, PROGRAM_WAIT_CALLEE},
                          {"waiting for a child", false, PROGRAM_WAIT_CHILD},
                          {"in error", false, PROGRAM_ERROR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int sid = script_world_record(kScriptTypeCritter, 0);
        // Loads the program, so that there is one to block.
        ASSERT_EQ(exec_script_proc(sid, kScriptProcStart), 0);
        // The script has no start procedure, so the call above ran entry 1 and left a 1 in "ran".
        // Defining the variable again sets it back to 0.
        script_world_variable("ran");
        ScriptRecord* r = record(sid);
        Program* program = r->program;
        const int32_t failed = program->failed;
        const uint16_t flags = program->flags;
        if (c.failed) program->failed = 1;
        program->flags |= c.flags;
        // Set by hand, so that the 0 expected after the call shows that even a blocked call clears
        // it.
        r->override_flag = 1;
        // Being blocked is not reported as a failure: the call returns 0 and simply runs nothing.
        EXPECT_EQ(exec_script_proc(sid, kScriptProcCritter), 0);
        EXPECT_EQ(record(sid)->override_flag, 0);
        EXPECT_EQ(script_world_exported("ran"), 0);
        program->failed = failed;
        program->flags = flags;
        EXPECT_EQ(exec_script_proc(sid, kScriptProcCritter), 0);
        EXPECT_EQ(script_world_exported("ran"), 1) << "runs again once unblocked";
        scr_remove(sid);
    }
    // Scripts off, an unknown id or a line without a program: -1.
    const int missing = script_world_record(kScriptTypeItem, 7);
    // The list has one line, so index 7 leads to no program.
    EXPECT_EQ(exec_script_proc(missing, kScriptProcStart), -1);
    EXPECT_EQ(exec_script_proc(12345, kScriptProcStart), -1);
    // The record used here is a good one, which leaves the switch as the sole reason for the -1.
    // Scripts are turned on again so that later tests can run them.
    scr_disable();
    EXPECT_EQ(exec_script_proc(script_world_record(kScriptTypeItem, 0), kScriptProcStart), -1);
    scr_enable();
}

TEST_F(ScriptProcs, MapEnterTellsAFirstVisitFromASavedMap) {
    start({{"crit", {{"map_enter_p_proc", script_append("ran", 1)}}, 0, ""}});
    struct Case {
        const char* what;
        int map_flags;
        int fixed;
    };
    // The script reads the difference from its fixed parameter: 1 on a first visit, 0 on a saved
    // map.
    const Case cases[] = {{"first visit", 0, 1}, {"saved map", kMapFlagSaved, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int sid = script_world_record(kScriptTypeCritter, 0);
        ASSERT_EQ(exec_script_proc(sid, kScriptProcStart), 0);
        // Wipes the mark left by the loading call, which fell through to map_enter_p_proc as entry
        // 1.
        script_world_variable("ran");
        // 77 is neither of the two expected values, so a run that left the parameter alone would
        // be noticed.
        scr_set_fixed_param(sid, 77);
        map_header.flags = c.map_flags;
        ASSERT_EQ(scr_exec_map_enter_scripts(), 0);
        EXPECT_EQ(script_world_exported("ran"), 1);
        EXPECT_EQ(record(sid)->fixed_param, c.fixed);
        EXPECT_EQ(scr_spatial_triggers_enabled(), 1) << "on again after the run";
        // A record left over would be run in the second case as well and turn "ran" into 101.
        scr_remove(sid);
    }
}

// ---- Spatial triggers

TEST_F(ScriptProcs, ATrapThatDestroysItsMarkerLeavesTheOthersOnItsTileToFire) {
    // Starting with "start": a missing destroy procedure runs entry 1.
    start({{"trap", {{"start", ""}, {"spatial_p_proc", script_append("ran", 1) + word(kOpDestroySelf)}}, 0, ""},
           {"bell", {{"spatial_p_proc", script_append("ran", 2)}}, 0, ""},
           {"far", {{"spatial_p_proc", script_append("ran", 9)}}, 0, ""}});
    Object* walker = critter_at(kTrapTile);
    // The trap first, then a block's worth elsewhere, then the bell last:
    // the trap's removal moves the bell into its place and frees the second
    // block under the trigger's walk.
    const int trap = spatial(0, kTrapTile);
    // With a block size of 16 this adds 15 records: 1 + 15 + 1 = 17, so the bell is alone in the
    // second block. These stand on other tiles with radius 0, and one that fired by mistake would
    // leave a 09 in "ran".
    for (int n = 0; n < kScriptListBlockSize - 1; ++n) spatial(2, kTrapTile + 3 + n);
    const int bell = spatial(1, kTrapTile);
    ASSERT_EQ(scr_list_count(kScriptTypeSpatial), 17);

    EXPECT_EQ(scr_trigger_spatial_scripts(walker, kTrapTile, 0), 1);
    // The trap's 01 followed by the bell's 02. A walk that went on to the next place after the
    // removal would miss the bell and leave 1.
    EXPECT_EQ(script_world_exported("ran"), 102);
    EXPECT_EQ(record(trap), nullptr) << "its record went with its marker";
    ASSERT_NE(record(bell), nullptr);
    EXPECT_EQ(record(bell)->source, nullptr) << "cleared after the procedure";
    EXPECT_EQ(scr_list_count(kScriptTypeSpatial), 16);
    EXPECT_EQ(scr_spatial_triggers_enabled(), 1);
    // Walking in again rings only the bell.
    EXPECT_EQ(scr_trigger_spatial_scripts(walker, kTrapTile, 0), 1);
    // A single 02 was added to 102, so the trap did not fire again.
    EXPECT_EQ(script_world_exported("ran"), 10202);
}

TEST_F(ScriptProcs, SelfObjectsOfTriggersStandOnTheirTileWithoutMovingTheWalk) {
    start({{"seer", {{"spatial_p_proc", word(kOpSelf) + script_append("ran", 1)}}, 0, ""},
           {"nest", {{"spatial_p_proc", word(kOpTriggerAgain) + script_append("ran", 2)}}, 0, ""}});
    Object* walker = critter_at(kTrapTile, 1);
    g_walker = walker;
    // Records on elevation 0 come before, between and after: the trigger on
    // elevation 1 must pass them by.
    spatial(0, kTrapTile, 0);
    const int first = spatial(0, kTrapTile, 1);
    spatial(0, kTrapTile, 0);
    // Stands one tile to the side, and its radius of 2 reaches the walker's tile. Its self object
    // must appear on the record's own tile and not on the walker's.
    const int second = spatial(0, kTrapTile + 1, 1, 2);
    spatial(1, kTrapTile, 1);

    EXPECT_EQ(scr_trigger_spatial_scripts(walker, kTrapTile, 1), 1);
    // The two seers append 01 each and the nest 02. A record of elevation 0 that ran would add
    // another 01, and a further entry in g_selves.
    EXPECT_EQ(script_world_exported("ran"), 10102);
    ASSERT_EQ(g_selves.size(), 2u);
    for (size_t n = 0; n < 2; ++n) {
        const int sid = n == 0 ? first : second;
        Object* self = g_selves[n];
        ASSERT_NE(self, nullptr);
        // The record keeps the object made for it, so the marker the procedure saw is the one
        // found here afterwards.
        EXPECT_EQ(record(sid)->self, self);
        EXPECT_EQ(self->elevation, 1);
        EXPECT_EQ(self->tile, n == 0 ? kTrapTile : kTrapTile + 1);
        EXPECT_NE(self->flags & kObjectHidden, 0u);
    }
    EXPECT_EQ(g_inner_trigger, 0) << "a trigger inside a trigger runs nothing";
}

// ---- The explosion notice

TEST_F(ScriptProcs, TheExplosionNoticeReachesRecordsThatStartProceduresAdd) {
    // Adds 1 per call instead of appending digits, because two digits for each of twenty mines
    // would not fit the variable.
    const std::string count_mine = "fetch_external @mined\npush 1\nadd\nstore_external @mined\n";
    // Both scripts have a start procedure of their own. Without one, loading a mine would run
    // entry 1, its damage procedure, and the mine would be counted twice.
    start({{"sapper", {{"start", word(kOpCreateMines)}, {"damage_p_proc", script_append("ran", 1)}}, 0, ""},
           {"mine", {{"start", ""}, {"damage_p_proc", count_mine}}, 0, ""}});
    script_world_variable("mined");
    g_mines = kScriptListBlockSize + 4;  // more than the lists' blocks had room for
    g_mine_tile = kTrapTile;
    g_mine_index = 1;
    Object* sapper = critter_at(kTrapTile + 1);
    // The sapper's program is not loaded yet, so its start procedure, and with it the creation of
    // the mines, runs in the middle of the notice.
    script_world_record(kScriptTypeCritter, 0, sapper);
    Object* bomb = critter_at(kTrapTile);

    ASSERT_EQ(scr_notify_explosion_damage(bomb, kTrapTile, 2, 0), 0);
    // Keeps a later run of the opcode from adding another set of mines.
    g_mines = 0;
    EXPECT_EQ(scr_list_count(kScriptTypeSpatial), kScriptListBlockSize + 4);
    // Each damage procedure ran once: the sapper's and every mine's.
    EXPECT_EQ(script_world_exported("ran"), 1);
    // 16 + 4 = 20: a mine passed over would make this smaller, one told twice larger.
    EXPECT_EQ(script_world_exported("mined"), kScriptListBlockSize + 4);
    EXPECT_EQ(scr_spatial_triggers_enabled(), 1);
    // Out of reach, on another elevation: nobody is told.
    ASSERT_EQ(scr_notify_explosion_damage(bomb, kTrapTile + 40, 2, 0), 0);
    ASSERT_EQ(scr_notify_explosion_damage(bomb, kTrapTile, 2, 1), 0);
    EXPECT_EQ(script_world_exported("ran"), 1);
    EXPECT_EQ(script_world_exported("mined"), kScriptListBlockSize + 4);
}

// ---- Requests

TEST_F(ScriptProcs, CombatWaitsForARunningExplosionAndAnExclusiveRequestForItsTurn) {
    start({});
    struct Case {
        const char* what;
        bool exclusive_first;
        bool explosion;
        int ordinary_after_process;  // what a new ordinary request gets then
    };
    // An ordinary request posted after processing shows whether the first one is still waiting. 0
    // means that it was taken; -1 means that the exclusive request is still held back by the
    // explosion and blocks the new one.
    const Case cases[] = {
        {"ordinary, no explosion", false, false, 0},
        {"exclusive, no explosion", true, false, 0},
        {"exclusive while an explosion runs", true, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scripts_clear_requests();
        if (c.exclusive_first) {
            EXPECT_EQ(scripts_post_combat_request_exclusive(nullptr), 0);
            EXPECT_EQ(scripts_post_combat_request(nullptr), -1) << "an exclusive request is not replaced";
            EXPECT_EQ(scripts_post_combat_request_exclusive(nullptr), 0) << "but another exclusive one may";
        } else {
            EXPECT_EQ(scripts_post_combat_request(nullptr), 0);
            EXPECT_EQ(scripts_post_combat_request(nullptr), 0);
        }
        if (c.explosion) {
            // The explosion art loaded in SetUp keeps this sequence running until anim_stop_all
            // below ends it.
            ASSERT_EQ(action_explode(kTrapTile, 0, 1, 1, nullptr, 1), 0);
            ASSERT_EQ(action_explosion_running(), 1);
        }
        // Returns 0 whether the combat request was carried out or left waiting, so the next line
        // has to tell the two apart.
        EXPECT_EQ(scripts_process_requests(), 0);
        EXPECT_EQ(scripts_post_combat_request(nullptr), c.ordinary_after_process);
        anim_stop_all();
        ASSERT_EQ(action_explosion_running(), 0);
        EXPECT_EQ(scripts_process_requests(), 0);
        EXPECT_EQ(scripts_post_combat_request(nullptr), 0) << "carried out once the explosion is over";
    }
}

TEST_F(ScriptProcs, TheElevatorMarkerIsLookedForOnlyInsideTheGrid) {
    start({});
    struct Case {
        const char* what;
        int panel_row, panel_column;
        int marker_row, marker_column;  // -1: no marker
        int result;
    };
    // The search covers four rows and four columns to either side of the panel: 104 and 96 lie
    // just inside around 100, and 105 is outside. At the left edge, tile 100 * 200 + 0 - 3 = 19997
    // is row 99, column 197, close in number but at the far side of the grid.
    const Case cases[] = {
        {"a marker beside the panel", 100, 100, 104, 96, 0},
        {"past the square", 100, 100, 105, 100, -1},
        {"no marker and no kind", 100, 100, -1, -1, -1},
        // Column 199 + 3 would wrap to column 2 of the next row.
        {"the right edge does not wrap", 100, 199, 101, 2, -1},
        {"the left edge does not wrap", 100, 0, 99, 197, -1},
        {"a corner panel finds its marker", 0, 0, 3, 4, 0},
        {"the last tile", 199, 199, 195, 195, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object* panel = critter_at(c.panel_row * kTileGridWidth + c.panel_column);
        Object* marker = nullptr;
        if (c.marker_row != -1) {
            marker = critter_at(c.marker_row * kTileGridWidth + c.marker_column);
            // A plain critter object passes for a marker once it has this pid and the elevator's
            // data.
            marker->pid = 0x200050d;
            marker->data.scenery.elevator.type = 5;
            marker->data.scenery.elevator.level = 1;
        }
        // -1 names no kind of elevator, so the request depends on finding a marker.
        EXPECT_EQ(scripts_request_elevator(panel, -1), c.result);
        // A request that succeeded is still pending and must not outlive the panel destroyed next.
        scripts_clear_requests();
        obj_destroy(panel, nullptr);
        if (marker != nullptr) {
            // Back to the pid it was created with, so that it is destroyed as the critter it was
            // made as.
            marker->pid = -1;
            obj_destroy(marker, nullptr);
        }
    }
    Object* off_map = nullptr;
    ASSERT_EQ(obj_create(&off_map, kWorldFidCritter, -1), 0);
    // A kind is given here, so no marker is needed and the missing tile alone causes the failure.
    EXPECT_EQ(scripts_request_elevator(off_map, 3), -1) << "a panel on no tile";
    EXPECT_EQ(scripts_request_elevator(nullptr, 3), -1);
}

TEST_F(ScriptProcs, RequestsNamingADestroyedObjectAreDropped) {
    start({});
    struct Case {
        const char* what;
        int kind;  // 0 dialogue, 1 loot, 2 steal
        int gone;  // which of the two objects is destroyed first: 0 none, 1, 2
        const char* logged;
    };
    // Between them the cases remove either object of a loot request, the critter of a dialogue and
    // the victim of a theft. A dialogue names just the first object; the second stands by unused.
    const Case cases[] = {
        // The conversation itself runs nothing for a critter without a script.
        {"dialogue", 0, 0, nullptr},
        {"dialogue, its critter gone", 0, 1, "dialogue request dropped"},
        {"loot", 1, 0, nullptr},
        {"loot, its looter gone", 1, 1, "loot request dropped"},
        {"loot, its body gone", 1, 2, "loot request dropped"},
        {"steal, its victim gone", 2, 2, "steal request dropped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        debug_captured().clear();
        Object* first = critter_at(kTrapTile);
        Object* second = critter_at(kTrapTile + 1);
        if (c.kind == 0) scripts_post_dialog_request(first);
        if (c.kind == 1) scripts_post_loot_request(first, second);
        if (c.kind == 2) scripts_post_steal_request(first, second);
        // Destroyed after posting and before processing, while the request is waiting.
        if (c.gone == 1) obj_destroy(first, nullptr);
        if (c.gone == 2) obj_destroy(second, nullptr);
        // Dropping a request counts as handling it, so the result is 0 in every case and the log
        // makes the difference.
        EXPECT_EQ(scripts_process_requests(), 0);
        if (c.logged != nullptr) {
            EXPECT_NE(debug_captured().find(c.logged), std::string::npos) << debug_captured();
        } else {
            // The shorter text matches the messages of all three kinds, so no drop of another kind
            // goes unnoticed.
            EXPECT_EQ(debug_captured().find("request dropped"), std::string::npos) << debug_captured();
        }
        // Destroys what the case left standing; the object already gone must not be destroyed a
        // second time.
        if (c.gone != 1) obj_destroy(first, nullptr);
        if (c.gone != 2) obj_destroy(second, nullptr);
    }
}

}  // namespace
