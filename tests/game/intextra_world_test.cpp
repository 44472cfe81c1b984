// The game's opcodes for script context, variables, time, timers,
// meta-rules, objects, stats and rolls, run from assembled scripts that a
// script record owns, on a small world of real rules.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "game/combatai.h"
#include "game/config.h"
#include "game/critter.h"
#include "game/gconfig.h"
#include "game/roll.h"
#include "game/game.h"
#include "game/intextra_internal.h"
#include "game/item.h"
#include "game/loadsave.h"
#include "game/main.h"
#include "game/map.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/scripts.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/textobj.h"
#include "game/tile.h"
#include "game/trait.h"
#include "game/worldmap.h"
#include "game/worldmap_internal.h"
#include "plib/input.h"
#include "plib/vcr.h"
#include "tests/support/worldmap_fixture.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/script_world.h"
#include "tests/support/world_fixture.h"

namespace {

// Runs assembled opcode snippets on a small world and checks the values they leave, the captured
// log and the objects, queue and world state they touch. The fixture registers three prototypes, a
// guard, a stone and a knife, and one script with four local variables. Its run helper binds a
// freshly loaded program to a new script record before executing it, because the context opcodes
// look the record up from the program. Every run first discards the program, record and log of the
// one before, so results, record and log must be read before the next run.
constexpr int32_t kCritterPid = 0x01000005;
constexpr int32_t kItemPid = 0x00000007;
constexpr int32_t kWeaponPid = 0x00000008;
constexpr int kTile = kWorldCentre;

std::string g_log;
// Collects what the game prints for debugging; the text is added to g_log until the next run
// clears it.
int capture(const char* text) {
    g_log += text;
    return 0;
}

// Holds at most one program and one script record at a time, in program_ and sid_. Objects made by
// a test outlive the runs, so a test can pass the same handle to several snippets and compare the
// object in between.
class WorldOpcodes : public testing::Test {
 protected:
    void SetUp() override {
        g_log.clear();
        std::string error;
        ASSERT_TRUE(world_start({}, &error)) << error;
        debug_register_func(capture);
        Proto critter = proto_fixture_record(kCritterPid, kWorldFidCritter);
        // All seven primary stats are 5, the number the get_critter_stat case expects of a guard.
        for (int s = 0; s < 7; s++) critter.critter.data.base_stats[s] = 5;
        critter.critter.data.flags = 0x02;
        // Metarule 51 is expected to answer this 4 for a guard.
        critter.critter.data.kill_type = 4;
        proto_fixture_add(critter, "guard");
        Proto item = proto_fixture_record(kItemPid, kWorldFidItem);
        item.item.type = kItemTypeMisc;
        item.item.weight = 3;
        proto_fixture_add(item, "stone");
        Proto weapon = proto_fixture_record(kWeaponPid, kWorldFidItem);
        weapon.item.type = kItemTypeWeapon;
        // Metarule 49 is expected to answer this 4 for a knife.
        weapon.item.data.weapon.damage_type = 4;
        proto_fixture_add(weapon, "knife");
        queue_init();
        game_clock_set_ticks(1000);
        // The script is number 0 in the list, has four local variables and one procedure that
        // writes to the exported variable "at", which is therefore created right after it.
        TestScript t{"t", {{"timed_event_p_proc", timed_body()}}, 4, ""};
        ASSERT_TRUE(script_world_start({t}, &error)) << error;
        script_world_variable("at");
        // The player must not be hidden here, as later tests look at him and find him by tile; his
        // other flags stay.
        obj_dude->flags &= ~uint32_t(kObjectHidden);
        ASSERT_EQ(obj_move_to_tile(obj_dude, kTile, 0, nullptr), 0);
        // The world-map state and the loop's exit code are globals that some metarules change, so
        // each test begins with both cleared.
        wm_state = WmState{};
        game_loop_exit = 0;
    }

    void TearDown() override {
        // The record is let go while the script system still stands; the queue, the scripts and
        // the world follow, and the log hook is removed before the world stops.
        detach();
        freeAllPrograms();
        exportClearAllVariables();
        queue_reset();
        script_world_stop();
        debug_register_func(nullptr);
        world_stop();
        game_loop_exit = 0;
    }

    // The timed procedure appends the hour of the clock at which it runs.
    static std::string timed_body() {
        // Computes at = at * 100 + game_time / 36000, an hour being 36000 ticks. Runs at hours 24,
        // 48 and 49 thus leave 24, 2448 and 244849, which shows both the order and the time of
        // each run.
        return "fetch_external @at\npush 100\nmul\ngame_time\npush 36000\ndiv\nadd\nstore_external @at\n";
    }

    // Runs the code as start-up code of a program that a record of the type
    // (its self the object) runs; the values it leaves are the results.
    Program* run(const std::string& code, Object* self = nullptr, int type = kScriptTypeItem,
                 const std::function<void(int)>& before = nullptr) {
        // The old program and record must go first: the new program is written under the same file
        // name, and sid_ has room for one record.
        detach();
        g_log.clear();
        std::vector<uint8_t> bytes;
        std::string error;
        // A snippet that does not assemble fails the test here and yields null, as a failed load
        // does; callers check for null before they use the program.
        if (intasm_assemble(".start\n" + code + "\nstop_prog\n", &bytes, &error) != 0) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        write_host_file("t.int", bytes);
        program_ = loadProgram("t.int");
        if (program_ == nullptr) return nullptr;
        sid_ = script_world_record(type, 0, self);
        ScriptRecord* r = nullptr;
        scr_ptr(sid_, &r);
        // This link is what lets an opcode find its script. Without it the context opcodes report
        // that they can't match the program to a sid, as the test with a lone program shows.
        r->program = program_;
        // The record exists and the code has not run yet, so this is the moment to set a source, a
        // target or a fixed parameter.
        if (before) before(sid_);
        runProgram(program_);
        executeProgram(program_, -1);
        return program_;
    }

    // The values the run left, bottom first; a non-integer shows as INT_MIN.
    std::vector<int32_t> results() {
        std::vector<int32_t> out;
        // Reading empties the stack, so a second call returns nothing. The loop also copes with a
        // missing program.
        while (program_ != nullptr && program_->dataTop >= kProgramValueSize) {
            const uint16_t type = popDataShort(program_);
            const int32_t value = popDataLong(program_);
            out.insert(out.begin(), type == VALUE_INT ? value : INT_MIN);
        }
        return out;
    }

    // For snippets that leave exactly one value. A load or run failure gives INT_MIN + 1, a
    // different number of values gives INT_MIN + 2, and a lone non-integer gives INT_MIN, so the
    // three can be told apart in a failed comparison.
    int32_t eval(const std::string& code, Object* self = nullptr) {
        Program* p = run(code, self);
        if (p == nullptr || p->failed) return INT_MIN + 1;
        std::vector<int32_t> r = results();
        return r.size() == 1 ? r[0] : INT_MIN + 2;
    }

    // The pointer holds until the next run, whose detach removes the record.
    ScriptRecord* record() {
        ScriptRecord* r = nullptr;
        scr_ptr(sid_, &r);
        return r;
    }

    // The program belongs to the interpreter's list, not to the record.
    void detach() {
        if (sid_ != -1) {
            ScriptRecord* r = nullptr;
            // The link is cut before the record is removed, so that the removal finds no program
            // to deal with; freeAllPrograms below releases it. With sid_ back at -1, a second call
            // skips this part.
            if (scr_ptr(sid_, &r) == 0) r->program = nullptr;
            scr_remove(sid_);
        }
        sid_ = -1;
        freeAllPrograms();
        program_ = nullptr;
    }

    // On the tile, or for an inventory (-1).
    Object* make(int32_t pid, int tile = kTile + 2) {
        // By default the object lands two tiles from the player on elevation 0, so objects made
        // one after another share a tile unless a test says otherwise.
        Object* obj = nullptr;
        EXPECT_EQ(obj_create_from_pid(&obj, pid), 0);
        if (obj == nullptr) return nullptr;
        // An object for an inventory lies on no list.
        if (tile == -1) {
            EXPECT_EQ(obj_unlink_from_tile(obj, nullptr), 0);
        } else {
            EXPECT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0);
        }
        return obj;
    }

    // The handle as decimal text, ready to follow "push ". A null object becomes 0.
    static std::string h(const Object* obj) { return std::to_string(intextra_handle(obj)); }
    // Searches the output of the latest run, since each run starts with an empty log.
    static bool logged(const std::string& text) { return g_log.find(text) != std::string::npos; }

    Program* program_ = nullptr;
    int sid_ = -1;
};

// ---- The conventions

TEST_F(WorldOpcodes, AWrongTypeInAnyPositionStopsWithTheOpcodesText) {
    // Each opcode comes with its argument count, and every position is tried with a float and with
    // a string while the others hold 0.
    const struct Op {
        const char* name;
        int args;
    } ops[] = {{"metarule", 2},         {"metarule3", 4},       {"create_object", 4}, {"has_trait", 3},
               {"set_critter_stat", 3}, {"obj_set_light_level", 3}, {"random", 2},     {"add_timer_event", 3},
               {"op_local_var", 1},     {"destroy_object", 1},  {"game_ticks", 1},    {"obj_can_see_obj", 2}};
    for (const Op& op : ops) {
        for (int position = 0; position < op.args; ++position) {
            for (const char* bad : {"1.5", "\"x\""}) {
                std::string code;
                // Position 0 is the last argument, pushed last and so on top. For metarule with
                // position 1 bad, the code is push 1.5, push 0, metarule.
                for (int p = op.args - 1; p >= 0; --p) code += std::string("push ") + (p == position ? bad : "0") + "\n";
                code += std::string(op.name) + "\npush 77";
                SCOPED_TRACE(code);
                Program* p = run(code);
                ASSERT_NE(p, nullptr);
                EXPECT_TRUE(p->failed);
                // The message carries the position number when an opcode takes several arguments
                // and leaves it out when it takes one.
                const std::string text = op.args == 1 ? std::string("script error: t.int: invalid arg to ") + op.name
                                                      : "script error: t.int: invalid arg " + std::to_string(position) +
                                                            " to " + op.name;
                EXPECT_TRUE(logged(text)) << g_log;
                EXPECT_EQ(p->flags & kIntextraBusy, 0) << "the busy mark went with the error";
            }
        }
    }
    // This opcode's message has a comma after the position, so it is checked apart from the table.
    Program* p = run("push 0\npush 1.5\nobj_can_hear_obj");
    EXPECT_TRUE(p->failed);
    EXPECT_TRUE(logged("script error: t.int: invalid arg 0, to obj_can_hear_obj")) << g_log;
}

TEST_F(WorldOpcodes, OnlyTheHandleOfALiveObjectActs) {
    // The handle is noted before the object is destroyed; afterwards it must be refused like 0 or
    // a number never handed out.
    Object* freed = make(kItemPid);
    const std::string freed_handle = h(freed);
    obj_destroy(freed, nullptr);
    Object* live = make(kCritterPid);
    const struct Arg {
        std::string value;
        bool live;
    } args[] = {{"0", false}, {"123456789", false}, {freed_handle, false}, {h(live), true}};
    // Each row gives the answer for the live object, the answer for the other three values, and
    // the report expected with the latter. Opcodes that leave nothing are followed by a push, so
    // that eval still finds one value. For has_trait both answers are 0, and the report alone
    // tells them apart.
    const struct Op {
        std::string code;  // with X for the object
        int32_t live_result;
        int32_t default_result;
        const char* report;
    } ops[] = {
        {"push X\nobj_pid", kCritterPid, -1, "op_obj_pid: obj is NULL"},
        {"push X\npush 1\nget_critter_stat", 5, -1, "op_get_critter_stat: obj is NULL"},
        {"push X\nobj_art_fid", kWorldFidCritter, 0, "op_obj_art_fid: obj is NULL"},
        {"push X\npush 25\npush 3\nobj_set_light_level\npush X\nobj_pid", kCritterPid, -1,
         "op_obj_set_light_level: obj is NULL"},
        {"push 1\npush X\npush 10\nhas_trait", 0, 0, "op_has_trait: obj is NULL"},
        {"push X\nrm_timer_event\npush 9", 9, 9, "op_rm_timer_event: obj is NULL"},
    };
    for (const Op& op : ops) {
        for (const Arg& arg : args) {
            std::string code = op.code;
            // Replaces every X, as one row uses the object twice. The loop ends because a handle
            // is all digits and brings no new X.
            for (size_t at; (at = code.find('X')) != std::string::npos;) code.replace(at, 1, arg.value);
            SCOPED_TRACE(code);
            EXPECT_EQ(eval(code), arg.live ? op.live_result : op.default_result);
            EXPECT_EQ(logged(op.report), !arg.live) << g_log;
        }
    }
    // 25 percent of 65536 is 16384, which the live case of the light row must have set.
    EXPECT_EQ(live->light_intensity, 25 * 65536 / 100);
}

// ---- Busy and halted

TEST_F(WorldOpcodes, AScriptDestroyingItsOwnHeldItemHidesItAndStops) {
    // Made for an inventory, so it lies on no tile before the player receives it.
    Object* stone = make(kItemPid, -1);
    ASSERT_EQ(item_add(obj_dude, stone, 1), 0);
    const int32_t handle = intextra_handle(stone);
    // The stone is also the self of the running script. Its record and program are in use at that
    // moment, so the opcode takes the item from the player, hides it, cuts its script and halts
    // the program.
    Program* p = run("push " + h(stone) + "\ndestroy_object\npush 5", stone);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->failed);
    EXPECT_NE(p->flags & kIntextraHalted, 0);
    EXPECT_EQ(p->flags & kIntextraBusy, 0);
    EXPECT_TRUE(results().empty()) << "nothing ran after the destroy";
    // The handle still resolves, unlike after a real destruction; the flags below keep the object
    // out of sight and out of the save.
    ASSERT_EQ(intextra_object(handle), stone) << "kept, only hidden";
    EXPECT_NE(stone->flags & kObjectHidden, 0u);
    EXPECT_NE(stone->flags & kObjectNoSave, 0u);
    EXPECT_EQ(stone->script_id, -1);
    EXPECT_EQ(item_quantity_of(obj_dude, stone), 0);
    EXPECT_EQ(obj_top_owner(stone), nullptr);

    // Someone else's held item is destroyed; the program runs on.
    Object* other = make(kItemPid, -1);
    ASSERT_EQ(item_add(obj_dude, other, 1), 0);
    const int32_t other_handle = intextra_handle(other);
    // Here the record has no self, so the item is really freed, its handle goes dead and the push
    // after the call still runs.
    EXPECT_EQ(eval("push " + std::to_string(other_handle) + "\ndestroy_object\npush 5"), 5);
    EXPECT_EQ(intextra_object(other_handle), nullptr);
    EXPECT_EQ(program_->flags & kIntextraHalted, 0);
}

TEST_F(WorldOpcodes, DestroyingPartOfAHeldStackTakesOnlyThatPart) {
    Object* stack = make(kItemPid, -1);
    ASSERT_EQ(item_add(obj_dude, stack, 5), 0);
    const int32_t handle = intextra_handle(stack);
    // Three of five are asked for and three are reported. The two that stay are held by a new
    // object, so a script must not go on using the old handle.
    EXPECT_EQ(eval("push " + std::to_string(handle) + "\npush 3\ndestroy_mult_objs"), 3);
    ASSERT_EQ(obj_dude->inventory.count, 1);
    EXPECT_EQ(obj_dude->inventory.items[0].quantity, 2) << "the rest stays, as a stack of its own";
    EXPECT_EQ(intextra_object(handle), nullptr) << "the object went with the three";
    Object* rest = obj_dude->inventory.items[0].item;
    // Seven are asked for, but the answer is the two that were there, and the slot disappears.
    EXPECT_EQ(eval("push " + h(rest) + "\npush 7\ndestroy_mult_objs"), 2);
    EXPECT_EQ(obj_dude->inventory.count, 0);
    // On the map: destroyed, and 0.
    Object* lying = make(kItemPid);
    const int32_t lying_handle = intextra_handle(lying);
    // An object on the map has no held stack to count, so the answer is 0 although the object is
    // gone.
    EXPECT_EQ(eval("push " + std::to_string(lying_handle) + "\npush 3\ndestroy_mult_objs"), 0);
    EXPECT_EQ(intextra_object(lying_handle), nullptr);
    EXPECT_EQ(eval("push 0\npush 3\ndestroy_mult_objs"), 0);
    EXPECT_TRUE(logged("op_destroy_mult_objs: obj is NULL"));
}

// ---- Objects

TEST_F(WorldOpcodes, CreatedObjectsLandOnTheirTileWithTheScriptAsked) {
    // The arguments are pid, tile, elevation and script number, with -1 for the prototype's own
    // script. Pid 0 is refused with a message of its own.
    EXPECT_EQ(eval("push 0\npush 5\npush 0\npush -1\ncreate_object"), 0);
    EXPECT_TRUE(logged("\nError: attempt to Create critter With PID of 0: t.int!"));
    EXPECT_EQ(eval("push 99\npush 5\npush 0\npush -1\ncreate_object"), 0) << "no such prototype";
    // Tile -1 is taken as tile 0, as the check on the tile shows.
    Object* made = intextra_object(eval("push " + std::to_string(kItemPid) + "\npush -1\npush 0\npush -1\ncreate_object"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->tile, 0);
    EXPECT_EQ(made->script_id, -1) << "the prototype's (none)";
    Object* scripted =
        intextra_object(eval("push " + std::to_string(kCritterPid) + "\npush 300\npush 1\npush 1\ncreate_object"));
    ASSERT_NE(scripted, nullptr);
    EXPECT_EQ(scripted->tile, 300);
    EXPECT_EQ(scripted->elevation, 1);
    ScriptRecord* r = nullptr;
    ASSERT_EQ(scr_ptr(scripted->script_id, &r), 0);
    // The top bits of a script id hold its type, which here follows the object, a critter.
    EXPECT_EQ(scripted->script_id >> kScriptTypeShift, kScriptTypeCritter);
    EXPECT_EQ(r->script_index, 0);
    EXPECT_EQ(r->self, scripted);
    EXPECT_EQ(r->owner_id, scripted->id);
    // The count comes from the script's entry in the list that SetUp wrote.
    EXPECT_EQ(r->local_var_count, 4);
    EXPECT_EQ(eval("push " + std::to_string(kItemPid) + "\npush 5\npush 7\npush -1\ncreate_object"), 0)
        << "no elevation 7";
}

// Colour -2 floats the text over the view's centre, brought to the player,
// owned by no one: the player's own texts stay up, and his next one does
// not end it.
TEST_F(WorldOpcodes, AFloatOfColourMinusTwoBelongsToTheViewNotToThePlayer) {
    Object* stone = make(kItemPid);
    ASSERT_NE(stone, nullptr);
    // Float_msg itself leaves no value; the closing push 0 gives eval the one it expects.
    auto floating = [&](const Object* over, const char* text, int colour) {
        return eval("push " + h(over) + "\npush \"" + text + "\"\npush " + std::to_string(colour) +
                    "\nfloat_msg\npush 0");
    };
    ASSERT_EQ(text_object_count(), 0);
    EXPECT_EQ(floating(obj_dude, "Mine.", 1), 0);
    EXPECT_EQ(floating(stone, "Alarm!", -2), 0);
    EXPECT_EQ(tile_center(), obj_dude->tile) << "the view went to the player";
    // The background processes are what takes ended texts off the screen, so the count is read
    // after they have run.
    input_run_background_processes();
    EXPECT_EQ(text_object_count(), 2) << "the player's text stayed up";
    // Afterwards "Alarm!" and "Again." remain. Had the alarm belonged to the player, this text
    // would have ended it too and the count would be 1.
    EXPECT_EQ(floating(obj_dude, "Again.", 1), 0);
    input_run_background_processes();
    EXPECT_EQ(text_object_count(), 2) << "his new text ended only his old one";
    obj_destroy(stone, nullptr);
}

TEST_F(WorldOpcodes, IdentityArtVisibilityAndLocks) {
    Object* guard = make(kCritterPid);
    // A null object answers -1 without a report, unlike most object opcodes in these tests.
    EXPECT_EQ(eval("push 0\nop_obj_type"), -1);
    EXPECT_FALSE(logged("obj is NULL"));
    EXPECT_EQ(eval("push " + h(guard) + "\nop_obj_type"), 1);
    EXPECT_EQ(eval("push " + h(guard) + "\nop_item_subtype"), -1);
    Object* knife = make(kWeaponPid);
    EXPECT_EQ(eval("push " + h(knife) + "\nop_item_subtype"), kItemTypeWeapon);
    // The animation is the third byte from the right: 0x01ABCDEF gives 0xAB.
    EXPECT_EQ(eval("push 0x01ABCDEF\nart_anim"), 0xAB);
    // The prototype exists but has no member 999999, and the answer is 0.
    EXPECT_EQ(eval("push " + std::to_string(kWeaponPid) + "\npush 999999\nproto_data"), 0);

    // An argument of 1 hides and 0 shows, the reverse of what the opcode's name suggests. Hiding
    // also sets the no-block flag, so a hidden critter does not stand in the way, and showing
    // clears both.
    run("push " + h(guard) + "\npush 1\nset_obj_visibility");
    EXPECT_NE(guard->flags & kObjectHidden, 0u);
    EXPECT_NE(guard->flags & kObjectNoBlock, 0u);
    run("push " + h(guard) + "\npush 0\nset_obj_visibility");
    EXPECT_EQ(guard->flags & (kObjectHidden | kObjectNoBlock), 0u);

    Object* box = make(kItemPid);
    EXPECT_EQ(eval("push " + h(box) + "\nobj_lock\npush " + h(box) + "\nobj_is_locked"), 0)
        << "a stone is no container";
    EXPECT_EQ(eval("push 0\nobj_is_open"), 0);
    EXPECT_TRUE(logged("op_obj_is_open: obj is NULL"));
    run("push 0\njam_lock");
    EXPECT_FALSE(logged("obj is NULL")) << "jam_lock says nothing";
    EXPECT_EQ(eval("push " + h(guard) + "\nobj_on_screen"), 1);
    EXPECT_EQ(eval("push 0\nobj_on_screen"), 0);
    // The name of a null object is still a string, which results shows as INT_MIN.
    EXPECT_EQ(eval("push 0\nobj_name"), INT_MIN) << "a string";
}

TEST_F(WorldOpcodes, SeeingNeedsAClearLineAndHearingOnlyPerception) {
    // The guard is four tiles away, which leaves room for the second critter halfway between him
    // and the player.
    Object* guard = make(kCritterPid, kTile + 4);
    const std::string see = "push " + h(guard) + "\npush " + h(obj_dude) + "\nobj_can_see_obj";
    const std::string hear = "push " + h(guard) + "\npush " + h(obj_dude) + "\nobj_can_hear_obj";
    EXPECT_EQ(eval(see), 1);
    EXPECT_EQ(eval(hear), 1);
    Object* wall = make(kCritterPid, kTile + 2);
    EXPECT_EQ(eval(see), 0) << "someone stands between";
    EXPECT_EQ(eval(hear), 1);
    // The blocker goes before the elevation changes, so that the refusals below have one cause.
    obj_destroy(wall, nullptr);
    ASSERT_EQ(obj_move_to_tile(guard, kTile + 4, 1, nullptr), 0);
    EXPECT_EQ(eval(see), 0) << "another elevation";
    EXPECT_EQ(eval(hear), 0);
    EXPECT_EQ(eval("push 0\npush " + h(obj_dude) + "\nobj_can_see_obj"), 0);
    EXPECT_TRUE(logged("op_obj_can_see_obj: obj is NULL"));
}

// ---- Context and variables

TEST_F(WorldOpcodes, TheCallingScriptsRecordAnswers) {
    Object* guard = make(kCritterPid);
    Object* stone = make(kItemPid);
    // Eight of these opcodes leave a value. Scr_return takes the 42 into the record,
    // script_overrides sets a flag there and no_op does nothing, so none of the three shows on the
    // stack.
    const std::string code =
        "self_obj\nsource_obj\ntarget_obj\nobj_being_used_with\ndude_obj\nscript_action\nfixed_param\n"
        "action_being_used\npush 42\nscr_return\nscript_overrides\nno_op";
    Program* p = run(code, guard);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(record()->return_value, 42);
    EXPECT_EQ(record()->override_flag, 1);
    const int32_t g = intextra_handle(guard);
    const int32_t d = intextra_handle(obj_dude);
    const int32_t s = intextra_handle(stone);
    EXPECT_EQ(results(), (std::vector<int32_t>{g, 0, 0, 0, d, 0, 0, record()->action_being_used}));
    // With a context set before the run.
    run(code, guard, kScriptTypeItem, [&](int sid) {
        scr_set_source_target(sid, obj_dude, stone);
        scr_set_fixed_param(sid, 7);
        scr_set_action_being_used(sid, 8);
        ScriptRecord* r = nullptr;
        scr_ptr(sid, &r);
        r->running_proc = kScriptProcUse;
    });
    EXPECT_EQ(results(), (std::vector<int32_t>{g, d, s, s, d, kScriptProcUse, 7, 8}));
}

TEST_F(WorldOpcodes, WithoutARecordTheContextReportsAndGivesItsDefault) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_EQ(intasm_assemble(".start\nsource_obj\nscript_action\nfixed_param\naction_being_used\npush 3\nhow_much\n"
                              "script_overrides\npush 1\nscr_return\npush 0\nop_local_var\nstop_prog\n",
                              &bytes, &error),
              0);
    write_host_file("lone.int", bytes);
    // Stored in program_ without a record, so that results can read it and detach can free it
    // while sid_ stays -1.
    program_ = loadProgram("lone.int");
    ASSERT_NE(program_, nullptr);
    runProgram(program_);
    executeProgram(program_, -1);
    // Six values for source_obj, script_action, fixed_param, action_being_used, how_much and
    // op_local_var. The other two opcodes leave nothing, with or without a record.
    EXPECT_EQ(results(), (std::vector<int32_t>{0, 0, 0, -1, 0, -1}));
    for (const char* name : {"source_obj", "script_action", "fixed_param", "action_being_used", "how_much",
                             "script_overrides"}) {
        EXPECT_TRUE(logged(std::string("Script Error: lone.int: op_") + name + ": can't match program to sid")) << name;
    }
}

TEST_F(WorldOpcodes, VariablesOfTheScriptTheMapAndTheGame) {
    // Both opcodes are in one run because each run gets a new record with its own local variables.
    EXPECT_EQ(eval("push 2\npush 55\nset_local_var\npush 2\nop_local_var"), 55);
    EXPECT_EQ(eval("push 9\nop_local_var"), -1) << "outside its four";
    // A record of the system type has no local variables to offer, so even index 0 gives -1 and a
    // report.
    Program* p = run("push 0\nop_local_var", nullptr, kScriptTypeSystem);
    EXPECT_EQ(results(), (std::vector<int32_t>{-1}));
    EXPECT_TRUE(logged("System scripts/Map scripts not allowed local_vars")) << g_log;
    (void)p;

    // No global variables are loaded at this point, so reading gives -1 with a report, and writing
    // further down just reports.
    EXPECT_EQ(eval("push 1\nop_global_var"), -1);
    EXPECT_TRUE(logged("\nScript Error: t.int: op_global_var: no global vars found!"));
    run("push 1\npush 5\nset_global_var");
    EXPECT_TRUE(logged("\nScript Error: t.int: op_set_global_var: no global vars found!"));
    int32_t globals[4] = {0, 0, 0, 0};
    // The game now points into an array on this test's stack, so the pointer must be cleared again
    // before the test returns.
    game_global_vars = globals;
    game_global_vars_count = 4;
    EXPECT_EQ(eval("push 3\npush 31\nset_global_var\npush 3\nop_global_var"), 31);
    game_global_vars = nullptr;
    game_global_vars_count = 0;
}

// ---- The clock and timers

TEST_F(WorldOpcodes, ClockAndCalendar) {
    // Half past ten and one and a half seconds, at ten ticks a second: 378015 ticks. In seconds
    // that is 37801, the half being dropped.
    game_clock_set_ticks(10 * 36000 + 30 * 600 + 15);
    EXPECT_EQ(eval("game_time"), 10 * 36000 + 30 * 600 + 15);
    EXPECT_EQ(eval("game_time_in_seconds"), (10 * 36000 + 30 * 600 + 15) / 10);
    int month = 0;
    int day = 0;
    game_clock_date(&month, &day, nullptr);
    EXPECT_EQ(eval("game_time_hour"), game_clock_hhmm());
    EXPECT_EQ(eval("game_month"), month);
    EXPECT_EQ(eval("game_day"), day);
    // Ten ticks a second, held to 0 and INT32_MAX. 214748364 seconds still fit as 2147483640;
    // 300000000 would be 3000000000 ticks and stop at the maximum, and negative seconds give 0.
    const struct {
        int32_t seconds;
        int32_t ticks;
    } cases[] = {{-5, 0}, {7, 70}, {0, 0}, {214748364, 2147483640}, {300000000, INT32_MAX}, {INT32_MIN, 0}};
    for (const auto& c : cases) EXPECT_EQ(eval("push " + std::to_string(c.seconds) + "\ngame_ticks"), c.ticks);
}

TEST_F(WorldOpcodes, AdvancingTimeRunsDueEventsDayByDayAndNeverGoesBack) {
    game_clock_set_ticks(1);
    Object* stone = make(kItemPid);
    // The stone has a record of its own, so its events do not depend on the record that each run
    // replaces.
    stone->script_id = script_world_record(kScriptTypeItem, 0, stone);
    // Due at hours 12, 36 and 48.5 of the game.
    for (int delay : {12 * 36000, 36 * 36000, 48 * 36000 + 18000}) {
        ASSERT_EQ(scr_add_timed_event(stone->script_id, delay, 0), 0);
    }
    // A negative advance leaves the clock at 1 and runs no event.
    run("push -1\ngame_time_advance");
    EXPECT_EQ(game_clock_ticks(), 1u);
    EXPECT_EQ(script_world_exported("at"), 0);
    // Two days and an hour go by in steps that end at hours 24, 48 and 49. The event due at 12
    // runs at 24, the one due at 36 runs at 48, and the one due at 48.5 runs at 49.
    run("push " + std::to_string(2 * 864000 + 36000) + "\ngame_time_advance");
    EXPECT_EQ(game_clock_ticks(), 1u + 2 * 864000 + 36000);
    EXPECT_EQ(script_world_exported("at"), 244849) << "each ran at the end of its day's step";
}

TEST_F(WorldOpcodes, TimerEventsComeAndGo) {
    Object* stone = make(kItemPid);
    stone->script_id = script_world_record(kScriptTypeItem, 0, stone);
    // The arguments are the object, the delay and the value handed to the script.
    run("push 0\npush 10\npush 1\nadd_timer_event");
    EXPECT_TRUE(logged("\nScript Error: t.int: op_add_timer_event: pobj is NULL!"));
    run("push " + h(stone) + "\npush 10\npush 1\nadd_timer_event\npush " + h(stone) + "\npush 20\npush 2\nadd_timer_event");
    // An event of another kind on the same object, to show which removals spare it.
    ASSERT_EQ(queue_add_event(5, stone, nullptr, kQueueDrugEffect), 0);
    // metarule3 100 takes only the timers with that value.
    run("push 100\npush " + h(stone) + "\npush 1\npush 0\nmetarule3");
    int values = 0;
    // Joins the remaining timer values as decimal digits; the value is the second integer of an
    // event's data. Both timers would give 12 or 21, so 2 means that just the timer with value 2
    // is left.
    for (void* d = queue_first_object_event_data(stone, kQueueScriptTimer); d != nullptr;
         d = queue_next_object_event_data(stone, kQueueScriptTimer)) {
        values = values * 10 + static_cast<int32_t*>(d)[1];
    }
    EXPECT_EQ(values, 2);
    EXPECT_EQ(queue_has_object_event(stone, kQueueDrugEffect), 1);
    EXPECT_EQ(eval("push 18\npush " + h(stone) + "\nmetarule"), 1) << "a drug effect is queued";
    // rm_timer_event takes every kind.
    run("push " + h(stone) + "\nrm_timer_event");
    EXPECT_EQ(queue_has_object_event(stone, kQueueDrugEffect), 0);
    EXPECT_EQ(queue_has_object_event(stone, kQueueScriptTimer), 0);
    EXPECT_EQ(eval("push 18\npush " + h(stone) + "\nmetarule"), 0);
}

// ---- Meta-rules

TEST_F(WorldOpcodes, EveryMetaRuleSubCodeAnswersFromTheWorld) {
    // All three lie on the same tile, so metarule3 106 has to pick the critter out from among
    // items.
    Object* guard = make(kCritterPid);
    Object* knife = make(kWeaponPid);
    Object* stone = make(kItemPid);
    // A world where area 3 is visited and map 6 is entered through an
    // entrance that is on.
    std::vector<WorldmapFixtureMap> maps(8);
    for (size_t i = 0; i < maps.size(); ++i) maps[i].name = "m" + std::to_string(i);
    maps[6] = {"m6", true, false, 2};
    ASSERT_TRUE(worldmap_fixture_load(maps, {3}));
    wmAreaSetState(3, 2);
    wm_state.car_area = 9;
    // Ten short of the full 80000. Metarule 32 with 25 fills the tank and answers the 15 that did
    // not fit.
    wm_state.fuel = 79990;
    wm_state.x = 120;
    wm_state.y = 340;
    wm_state.current_area = 5;
    map_header.flags = 0;
    // The expected answers are worked out while the table is built, before any case has run. The
    // cases then run in this order on one world, and the fuel case changes it. For metarule3 106
    // the last argument is the critter to continue after: 0 finds the guard, the guard finds no
    // one further, and a number that is no live handle gives 0.
    const struct Case {
        std::string code;
        int32_t result;
    } cases[] = {
        {"push 14\npush 0\nmetarule", 1},
        {"push 16\npush 0\nmetarule", partyMemberCountActive()},
        {"push 17\npush 3\nmetarule", 2},
        {"push 17\npush 4\nmetarule", 0},
        {"push 19\npush 6\nmetarule", 1},
        {"push 19\npush 7\nmetarule", 0},
        {"push 22\npush 0\nmetarule", 0},
        {"push 30\npush 0\nmetarule", 9},
        {"push 32\npush 25\nmetarule", 15},
        {"push 40\npush 3\nmetarule", skill_tagged_test(3)},
        {"push 44\npush 0\nmetarule", 120},
        {"push 45\npush 0\nmetarule", 340},
        {"push 46\npush 0\nmetarule", 5},
        {"push 49\npush " + h(knife) + "\nmetarule", 4},
        {"push 49\npush " + h(stone) + "\nmetarule", 0},
        {"push 50\npush " + h(guard) + "\nmetarule", 1},
        {"push 50\npush " + h(stone) + "\nmetarule", 0},
        {"push 51\npush " + h(guard) + "\nmetarule", 4},
        {"push 53\npush 0\nmetarule", 0},
        {"push 52\npush 5\nmetarule", 0},
        {"push 0\npush 0\nmetarule", 0},
        {"push 12\npush 5\nmetarule", 0},
        {"push 999\npush 5\nmetarule", 0},
        {"push 103\npush 4\npush 0\npush 0\nmetarule3", critter_kills_of_type(4)},
        {"push 105\npush 1\npush 2\npush 0\nmetarule3", 0},
        {"push 106\npush " + std::to_string(kTile + 2) + "\npush 0\npush 0\nmetarule3", intextra_handle(guard)},
        {"push 106\npush " + std::to_string(kTile + 2) + "\npush 0\npush " + h(guard) + "\nmetarule3", 0},
        {"push 106\npush " + std::to_string(kTile + 2) + "\npush 0\npush 77777\nmetarule3", 0},
        {"push 106\npush " + std::to_string(kTile) + "\npush 0\npush 0\nmetarule3", intextra_handle(obj_dude)},
        {"push 109\npush " + h(guard) + "\npush 0\npush 0\nmetarule3", ai_get_chem_use(guard)},
        {"push 110\npush 0\npush 0\npush 0\nmetarule3", 0},
        {"push 111\npush 0\npush 0\npush 0\nmetarule3", map_get_current_area()},
        {"push 102\npush 0\npush 0\npush 0\nmetarule3", 0},
        {"push -1\npush 0\npush 0\npush 0\nmetarule3", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.code), c.result) << c.code << "\n" << g_log;
    EXPECT_EQ(wmCarFuel(), 80000);

    // The ones that act.
    EXPECT_EQ(eval("push 49\npush 0\nmetarule"), 0);
    EXPECT_TRUE(logged("op_metarule:w_damage_type: follows\nNot a weapon!")) << g_log;
    EXPECT_EQ(eval("push 101\npush 10\npush 20\npush 2\nmetarule3"), 0);
    EXPECT_EQ(eval("push 104\npush 6\npush 1\npush 2\nmetarule3"), wmMapSetEntranceState(6, 2, 1));
    EXPECT_EQ(eval("push 107\npush " + h(guard) + "\npush 3\npush 0\nmetarule3"), 0);
    // The low twelve bits of the art id are replaced by 3; the rest, and with it the kind of art,
    // stays.
    EXPECT_EQ(guard->fid, (kWorldFidCritter & ~0xFFF) | 3);
    // With fuel in the tank metarule 31 answers 0. Once the fuel is 0 it answers -1, and metarule3
    // 110 turns from 0 to 1.
    EXPECT_EQ(eval("push 31\npush 0\nmetarule"), 0);
    wm_state.fuel = 0;
    EXPECT_EQ(eval("push 31\npush 0\nmetarule"), -1);
    EXPECT_EQ(eval("push 110\npush 0\npush 0\npush 0\nmetarule3"), 1);
    // Without a current area the answer is -1 and an error is logged.
    wm_state.current_area = -1;
    EXPECT_EQ(eval("push 46\npush 0\nmetarule"), -1);
    EXPECT_TRUE(logged("\nIntextra: Error: metarule: current_town"));
    // Metarule 14 answered 1 in the table, where the map's flags were 0; a map marked as saved
    // gives 0.
    map_header.flags = kMapFlagSaved;
    EXPECT_EQ(eval("push 14\npush 0\nmetarule"), 0);
    map_header.flags = 0;
    // The opcode itself answers 0; its effect is the exit code of the game loop, which TearDown
    // clears.
    EXPECT_EQ(eval("push 13\npush 0\nmetarule"), 0);
    EXPECT_EQ(game_loop_exit, 2);
    // The critter drops what it carries on its tile.
    Object* carried = make(kItemPid, -1);
    ASSERT_EQ(item_add(guard, carried, 1), 0);
    EXPECT_EQ(eval("push 42\npush " + h(guard) + "\nmetarule"), 0);
    EXPECT_EQ(obj_top_owner(carried), nullptr);
    EXPECT_EQ(carried->tile, guard->tile);
    worldmap_fixture_clear();
    *map_pending_transition() = {};
}

// ---- Stats, skills, perks, traits and rolls

TEST_F(WorldOpcodes, OnlyThePlayersStatsAndSkillsChange) {
    Object* guard = make(kCritterPid);
    const int base = stat_base_value(obj_dude, kStatStrength);
    // The number is added to the base value and does not replace it: 1 raises strength by one.
    EXPECT_EQ(eval("push " + h(obj_dude) + "\npush 0\npush 1\nset_critter_stat"), 3);
    EXPECT_EQ(stat_base_value(obj_dude, kStatStrength), base + 1);
    EXPECT_EQ(eval("push " + h(guard) + "\npush 0\npush 1\nset_critter_stat"), -1);
    EXPECT_TRUE(logged("op_set_critter_stat: follows\n Can't modify anyone except obj_dude!")) << g_log;
    // A sum past the integer range is held to it, and the stat's own range
    // check has the last word.
    run("push " + h(obj_dude) + "\npush 0\npush 2147483647\nset_critter_stat");
    EXPECT_EQ(stat_base_value(obj_dude, kStatStrength), base + 1) << "refused as out of range";
    EXPECT_EQ(eval("push " + h(guard) + "\npush 0\nget_critter_stat"), stat_value(guard, kStatStrength));
    EXPECT_EQ(eval("push " + h(guard) + "\npush 3\nhas_skill"), skill_value(guard, 3));
    Object* stone = make(kItemPid);
    // Only critters have skills, so a stone answers 0.
    EXPECT_EQ(eval("push " + h(stone) + "\npush 3\nhas_skill"), 0);
    EXPECT_EQ(eval("push 0\nget_pc_stat"), stat_pc_get(0));
}

TEST_F(WorldOpcodes, SkillPointsGoOneAtATimeAndStopAtTheFirstRefusal) {
    const int skill = 3;
    // The skill is tagged first, since the opcode treats the points of a tagged skill differently;
    // the other three slots are empty.
    const int tagged[4] = {skill, -1, -1, -1};
    skill_tagged_set(tagged, 4);
    ASSERT_TRUE(skill_tagged_test(skill));
    const int before = skill_value(obj_dude, skill);
    EXPECT_EQ(eval("push " + h(obj_dude) + "\npush 3\npush 4\ncritter_mod_skill"), 0);
    const int after_add = skill_value(obj_dude, skill);
    EXPECT_GT(after_add, before);
    // Taking away the four points just added must lead back to the starting value exactly.
    run("push " + h(obj_dude) + "\npush 3\npush -4\ncritter_mod_skill");
    EXPECT_EQ(skill_value(obj_dude, skill), before) << "halved on a tagged skill, both ways";
    // Two billion points: as many as the skill takes, then the first refusal.
    EXPECT_EQ(eval("push " + h(obj_dude) + "\npush 3\npush 2000000000\ncritter_mod_skill"), 0);
    EXPECT_GE(skill_value(obj_dude, skill), 200);
    // The most negative integer has no positive counterpart in 32 bits, so it tests how the count
    // of points to remove is formed.
    EXPECT_EQ(eval("push " + h(obj_dude) + "\npush 3\npush -2147483648\ncritter_mod_skill"), 0);
    EXPECT_EQ(eval("push " + h(obj_dude) + "\npush 3\npush 0\ncritter_mod_skill"), 0);
    EXPECT_TRUE(logged("op_critter_mod_skill: obj is NULL"));
    Object* guard = make(kCritterPid);
    run("push " + h(guard) + "\npush 3\npush 4\ncritter_mod_skill");
    EXPECT_TRUE(logged("op_critter_mod_skill: follows\n Can't modify anyone except obj_dude!"));
}

TEST_F(WorldOpcodes, RollResultsAndTheirMargins) {
    // Indexed by r + 1, so the first entry is for -1 and the last for 4. Results 2 and 3 are
    // successes, 0 and 3 are critical, and anything outside 0 to 3 gives -1.
    const int32_t success[] = {-1, 0, 0, 1, 1, -1};
    const int32_t critical[] = {-1, 1, 0, 0, 1, -1};
    for (int r = -1; r <= 4; ++r) {
        EXPECT_EQ(eval("push " + std::to_string(r) + "\nsuccess"), success[r + 1]) << r;
        EXPECT_EQ(eval("push " + std::to_string(r) + "\ncritical"), critical[r + 1]) << r;
    }
    Object* guard = make(kCritterPid);
    Object* stone = make(kItemPid);
    // A stone has no skill to roll against: the roll is 0 and so is the margin.
    Program* p = run("push " + h(stone) + "\npush 3\npush 0\nroll_vs_skill\npush 0\nhow_much");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(results(), (std::vector<int32_t>{0, 0}));
    // A fixed draw makes the roll repeatable.
    const int draws[] = {17};
    roll_force_draws(draws, 1);
    run("push " + h(guard) + "\npush 3\npush 0\nroll_vs_skill\npush 0\nhow_much");
    std::vector<int32_t> r = results();
    ASSERT_EQ(r.size(), 2u);
    // The roll opcode leaves its margin in the script's record, and how_much reads it from there,
    // so both belong in one run.
    EXPECT_EQ(record()->how_much, r[1]);
    // The primary stats are 0 to 6, so 7 is the first one refused.
    EXPECT_EQ(eval("push " + h(guard) + "\npush 7\npush 0\ndo_check"), 0);
    EXPECT_TRUE(logged("\nScript Error: t.int: op_do_check: Stat out of range"));
    // This opcode takes its three arguments, reports that it is not implemented and leaves 0, so
    // the stack stays balanced for the script.
    EXPECT_EQ(eval("push 1\npush 2\npush 3\nskill_contest"), 0);
    EXPECT_TRUE(logged("op_skill_contest: unimped"));
    EXPECT_EQ(eval("push 1\npush 2\nroll_dice"), 0);
    EXPECT_EQ(eval("push 1\npush 2\npush 3\nreaction_influence"), 0);
}

TEST_F(WorldOpcodes, RandomKeepsToItsRangeWhileInputIsRecorded) {
    for (int i = 0; i < 20; ++i) {
        const int32_t v = eval("push 10\npush 20\nrandom");
        EXPECT_GE(v, 10);
        EXPECT_LE(v, 20);
    }
    vcr_record("rec.vcr");
    ASSERT_EQ(vcr_get_state(), kVcrRecording);
    // While input is recorded the answer is fixed, not drawn: 10 + (20 - 10) / 2 = 15. A reversed
    // range answers its first bound, 20.
    EXPECT_EQ(eval("push 10\npush 20\nrandom"), 15);
    EXPECT_EQ(eval("push 20\npush 10\nrandom"), 20);
    // The span is 4294967295, too wide for 32 bits. Half of it is 2147483647, and added to
    // -2147483648 that gives -1.
    EXPECT_EQ(eval("push -2147483648\npush 2147483647\nrandom"), -1);
    // The recorder's state is global, so recording must end here or later tests would get fixed
    // numbers too.
    vcr_stop();
    vcr_update();
}

TEST_F(WorldOpcodes, TraitsPerksAndObjectProperties) {
    Object* guard = make(kCritterPid);
    // Rotation 4 and team 6 are set by hand so that numbers 10 and 6 of has_trait have distinct
    // answers.
    guard->rotation = 4;
    guard->data.critter.combat.team = 6;
    const std::string g = h(guard);
    // The first argument picks the kind: 0 for perks, 1 for properties of the object, 2 for
    // traits. The last is the number within that kind.
    EXPECT_EQ(eval("push 1\npush " + g + "\npush 10\nhas_trait"), 4);
    EXPECT_EQ(eval("push 1\npush " + g + "\npush 6\nhas_trait"), 6);
    EXPECT_EQ(eval("push 1\npush " + g + "\npush 666\nhas_trait"), 1);
    EXPECT_EQ(eval("push 1\npush " + g + "\npush 11\nhas_trait"), 0);
    Object* stone = make(kItemPid, -1);
    ASSERT_EQ(item_add(guard, stone, 2), 0);
    EXPECT_EQ(eval("push 1\npush " + g + "\npush 669\nhas_trait"), item_inventory_weight(guard));
    // Perk 119 and trait 16 lie just past their ranges. An unknown kind such as 5 reports with the
    // trait's text.
    EXPECT_EQ(eval("push 0\npush " + g + "\npush 119\nhas_trait"), 0);
    EXPECT_TRUE(logged("op_has_trait: Perk out of range"));
    EXPECT_EQ(eval("push 2\npush " + g + "\npush 16\nhas_trait"), 0);
    EXPECT_TRUE(logged("op_has_trait: Trait out of range"));
    EXPECT_EQ(eval("push 5\npush " + g + "\npush 1\nhas_trait"), 0);
    EXPECT_TRUE(logged("op_has_trait: Trait out of range"));
    EXPECT_EQ(eval("push 2\npush " + g + "\npush 3\nhas_trait"), trait_is_selected(3));

    // A perk rank comes and goes.
    EXPECT_EQ(eval("push " + h(obj_dude) + "\npush 0\npush 10\npush 1\ncritter_add_trait"), -1);
    EXPECT_TRUE(logged("\nintextra::critter_add_trait: Adding Perk")) << g_log;
    const int rank = perk_rank(obj_dude, 10);
    EXPECT_EQ(eval("push " + h(obj_dude) + "\npush 0\npush 10\npush 0\ncritter_rm_trait"), -1);
    EXPECT_EQ(perk_rank(obj_dude, 10), 0);
    // The rank is merely required not to be negative; the test does not insist that the player was
    // granted the perk.
    EXPECT_GE(rank, 0);
    EXPECT_EQ(eval("push 0\npush 0\npush 10\npush 0\ncritter_rm_trait"), -1) << "a value even with no critter";
    EXPECT_EQ(eval("push " + g + "\npush 1\npush 10\npush 0\ncritter_rm_trait"), -1);
    EXPECT_TRUE(logged("op_critter_rm_trait: Trait out of range"));
    // Property 6 is the team, which goes from 6 to 2. Property 10 can be read through has_trait
    // but is refused as a change, as the call before shows.
    EXPECT_EQ(eval("push " + g + "\npush 1\npush 6\npush 2\ncritter_add_trait"), -1);
    EXPECT_EQ(guard->data.critter.combat.team, 2);
    EXPECT_EQ(eval("push " + g + "\npush 3\npush 6\npush 2\ncritter_add_trait"), -1);
    EXPECT_TRUE(logged("op_critter_add_trait: Trait out of range"));
}

TEST_F(WorldOpcodes, PreferencesWithTheirFallbacks) {
    // Nothing has been set yet, so these are the answers the opcodes fall back on: 1, 1 and 0.
    EXPECT_EQ(eval("game_difficulty"), 1);
    EXPECT_EQ(eval("running_burning_guy"), 1);
    EXPECT_EQ(eval("combat_difficulty"), 0);
    // The preferences are set in the loaded configuration, and the opcodes pick them up at their
    // next call. Metarule 48 reads the violence level the same way.
    config_set_int(&game_config, "preferences", "game_difficulty", 2);
    config_set_int(&game_config, "preferences", "combat_difficulty", 2);
    config_set_int(&game_config, "preferences", "violence_level", 3);
    EXPECT_EQ(eval("game_difficulty"), 2);
    EXPECT_EQ(eval("combat_difficulty"), 2);
    EXPECT_EQ(eval("push 48\npush 0\nmetarule"), 3);
}

}  // namespace
