// Animation sequences, movers and the tick, walking, idle animations and the
// standing pose, in the tiny test world on the test clock, with critter art
// of known frames, offsets and rates.
#include "game/anim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/combat.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/intface.h"
#include "game/interact.h"
#include "game/map.h"
#include "game/object.h"
#include "game/scripts.h"
#include "game/tile.h"
#include "platform/plat_test.h"
#include "plib/mouse.h"
#include "plib/screen.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/script_world.h"
#include "tests/support/world_fixture.h"
#include "tools/lib/artlst.h"
#include "tools/lib/frmfile.h"

namespace {

// The hex most tests start from. Other objects are placed at offsets from it.
constexpr int kStart = 20100;
constexpr int kWeapon = 3;
// The top byte gives the kind of object: 1 for the critter, 2 for scenery such as the door and 3
// for the wall.
constexpr int kCritterPid = 0x01000010;
constexpr int kDoorPid = 0x02000010;
constexpr int kWallPid = 0x03000010;
// A bit of a door's open_flags. With it set, walkers take another way instead of opening the door.
constexpr uint32_t kLocked = 0x2000000;

// Frames per rotation and rates of the critter art written for the tests.
constexpr int kWalkFrames = 8;
// Ten frames a second make 100 ms a frame, the default step of frame(), so one call there moves a
// walker by one frame.
constexpr int kWalkFps = 10;
constexpr int kAnimateFrames = 4;
constexpr int kTakeOutFrames = 3;

// The per-frame step of each rotation: towards its direction's neighbour.
const int kStepX[6] = {4, 5, 4, -4, -5, -4};
const int kStepY[6] = {-3, 0, 3, 3, 0, -3};

// Each frame carries the same shift for its rotation, so a walker's offset after n frames is
// simply n times that shift until it changes hex.
FrmDesc moving_art(int frames, int fps) {
    FrmDesc desc;
    desc.fps = fps;
    for (int r = 0; r < 6; ++r) {
        for (int f = 0; f < frames; ++f) {
            desc.rotations[r].push_back(frmfile_solid_frame(10, 20, 51, kStepX[r], kStepY[r]));
        }
    }
    return desc;
}

// Frames with offsets (1, 2), (2, 4), ... in every rotation, and a shift of
// (r, 10 + r) per rotation.
FrmDesc counted_art(int frames, int fps) {
    FrmDesc desc;
    desc.fps = fps;
    // Frames are given for rotation 0 alone, yet the other rotations show the same offsets: the
    // take-out test adds them up at rotation 2. Since the offsets differ from frame to frame, a
    // skipped or repeated frame changes the sum.
    for (int f = 0; f < frames; ++f)
        desc.rotations[0].push_back(frmfile_solid_frame(10, 20, 52, f + 1, 2 * (f + 1)));
    for (int r = 0; r < 6; ++r) {
        desc.x_shift[r] = r;
        desc.y_shift[r] = 10 + r;
    }
    return desc;
}

// With weapon left at 0 this names unarmed art. Tests compare fids built here with an object's fid
// to learn which animation it shows.
int critter_fid(int animation, int weapon = 0) {
    return art_id(kArtTypeCritters, art_default_critter, animation, weapon, 1);
}

// Writes the critter file that the art id names.
void write_critter_art(int fid, const FrmDesc& desc) {
    const std::string name = art_get_name(fid);
    // Keeps what follows the last backslash of the art path. Without a backslash rfind gives npos,
    // and adding 1 wraps to 0, so the whole name is used.
    const std::string file = name.substr(name.rfind('\\') + 1);
    // A failed ASSERT leaves this helper only. The calling SetUp goes on, with the failure
    // recorded.
    ASSERT_EQ(frmfile_write_file(artlst_path(".", kArtTypeCritters, file), desc), 0) << file;
}

// The counters are globals because the registered callbacks are plain functions. SetUp clears
// them, and a test with several rounds has to do so itself.
int calls_a = 0;
int calls_always = 0;
std::vector<void*> always_args;

// Returning 0 tells the sequence that this step is done and the next may follow.
int count_call(void*, void*) {
    ++calls_a;
    return 0;
}
int count_always(void* a, void*) {
    ++calls_always;
    // Keeps the argument so that a test can check which object the call was made for, even after
    // that object is gone.
    always_args.push_back(a);
    return 0;
}
// A nonzero result makes the sequence end there, which gives the tests a step that fails as soon
// as it starts.
int refuse(void*, void*) { return 1; }

// Every test gets a small world with its own art, records and a hand-driven clock. Animations
// advance only when a test moves the clock and ticks, so positions can be checked frame by frame.
class AnimTest : public testing::Test {
 protected:
    void SetUp() override {
        std::string error;
        // The world comes first, because the art names and records used below are looked up in it.
        ASSERT_TRUE(world_start({}, &error)) << error;
        write_critter_art(critter_fid(kAnimWalk), moving_art(kWalkFrames, kWalkFps));
        // Twice the rate of the walk, 50 ms a frame, so frame times tell the two apart.
        write_critter_art(critter_fid(kAnimRun), moving_art(kWalkFrames, 20));
        write_critter_art(critter_fid(kAnimStandFacing), counted_art(1, 10));
        write_critter_art(critter_fid(kAnimStandUpFromBack), counted_art(kAnimateFrames, 10));
        write_critter_art(critter_fid(kAnimStandUpFromFront), counted_art(kAnimateFrames, 10));
        write_critter_art(critter_fid(kAnimTakeOutWeapon, kWeapon), counted_art(kTakeOutFrames, 10));
        write_critter_art(critter_fid(kAnimStand, kWeapon), counted_art(1, 10));
        // Code 4 stands for any in-place animation.
        write_critter_art(critter_fid(4), counted_art(kAnimateFrames, 10));

        Proto critter = proto_fixture_record(kCritterPid, critter_fid(0));
        proto_fixture_add(critter);
        Proto door = proto_fixture_record(kDoorPid, kWorldFidScenery);
        // The type is what makes this piece of scenery a door. The same record with the generic
        // type is refused as one in the door test.
        door.scenery.type = kSceneryTypeDoor;
        proto_fixture_add(door);
        proto_fixture_add(proto_fixture_record(kWallPid, kWorldFidWall));

        // From here on time stands still until plat_test_advance_clock is called. TearDown has to
        // return to the real clock, since the setting is global.
        plat_test_set_clock(100000);
        combat_state = 0;
        combat_free_move = 0;
        combat_reset();
        // Written again after combat_reset so that a test starts outside combat whatever the reset
        // leaves in the variable.
        combat_state = 0;
        calls_a = 0;
        calls_always = 0;
        always_args.clear();
        // The window rectangle is global. It covers the whole test world here, and TearDown makes
        // it empty again by setting right and bottom below left and top.
        map_window_rect = {0, 0, kWorldWidth - 1, kWorldHeight - 1};
        // Comes last, with the world, the clock and the combat state in place. TearDown runs
        // anim_exit first, while the objects still exist.
        ASSERT_EQ(anim_init(), 0);
    }
    void TearDown() override {
        anim_exit();
        combat_state = 0;
        map_window_rect = {0, 0, -1, -1};
        world_stop();
        plat_test_use_real_clock();
    }

    // Creates an unarmed, standing critter on elevation 0, by default facing right, the direction
    // most walks take. Several may share a hex, as blocking is not checked here.
    static Object* critter_at(int tile, int rotation = 1) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, critter_fid(0), kCritterPid), 0);
        EXPECT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0);
        obj_set_rotation(obj, rotation, nullptr);
        return obj;
    }
    static Object* door_at(int tile, uint32_t state) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, kWorldFidScenery, kDoorPid), 0);
        EXPECT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0);
        // The state is written straight into the object, so a door can be locked from the outset
        // without any script or action.
        obj->data.scenery.door.open_flags = state;
        return obj;
    }
    static Object* wall_at(int tile) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, kWorldFidWall, kWallPid), 0);
        EXPECT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0);
        return obj;
    }

    // One frame later.
    static void frame(unsigned int ms = 100) {
        plat_test_advance_clock(ms);
        anim_tick();
    }
    // Frames until the object has no running step, at most limit of them.
    static int run_until_idle(Object* obj, int limit = 500) {
        int frames = 0;
        // anim_busy gives 0 for an idle object and -1 for a held one, so any value but 0 counts as
        // busy.
        while (anim_busy(obj) != 0 && frames < limit) {
            frame();
            ++frames;
        }
        return frames;
    }
    static int right(int tile, int count) { return tile_step_in_direction(tile, 1, count); }
};

// ---- Registration ----

TEST_F(AnimTest, FiftySixthStepAbortsTheSequence) {
    ASSERT_EQ(anim_begin(0), 0);
    for (int i = 0; i < kAnimStepCount; ++i) ASSERT_EQ(anim_register_call(nullptr, nullptr, count_call, 0), 0) << i;
    EXPECT_EQ(anim_register_call(nullptr, nullptr, count_call, 0), -1);
    EXPECT_EQ(anim_end(), -1) << "the sequence is gone";
    EXPECT_EQ(calls_a, 0);
    EXPECT_EQ(anim_begin(0), 0) << "a new one may begin";
}

TEST_F(AnimTest, UnreservedSequencesLeaveRoomForReservedOnes) {
    std::vector<Object*> critters;
    // Each sequence holds its own critter and runs forever, so no slot comes free while the limit
    // is tested.
    for (int i = 0; i < kAnimUnreservedMax; ++i) {
        critters.push_back(critter_at(kStart + 2 * i));
        ASSERT_EQ(anim_begin(0), 0) << i;
        ASSERT_EQ(anim_register_animate_forever(critters.back(), 4, 0), 0);
        ASSERT_EQ(anim_end(), 0);
    }
    EXPECT_EQ(anim_begin(0), -1);
    // The reserved flag reaches slots that plain registrations may not take, so this succeeds
    // right after the plain one was refused.
    EXPECT_EQ(anim_begin(kAnimBeginReserved), 0);
    EXPECT_EQ(anim_end(), 0);
}

TEST_F(AnimTest, AbortedRegistrationLeavesCleanFlags) {
    ASSERT_EQ(anim_begin(kAnimBeginSupersedable | kAnimBeginKeepPose), 0);
    // A null callback is refused, and the refusal gives up the registration and clears the flags
    // set by anim_begin. Left in place, they would pass to whatever uses slot 0 next.
    EXPECT_EQ(anim_register_call(nullptr, nullptr, nullptr, 0), -1);
    EXPECT_EQ(anim_sequence(0)->flags, 0);
    // The next sequence in that slot is neither supersedable nor keeps its pose.
    Object* critter = critter_at(kStart);
    ASSERT_EQ(anim_begin(0), 0);
    ASSERT_EQ(anim_register_animate_forever(critter, 4, 0), 0);
    ASSERT_EQ(anim_end(), 0);
    EXPECT_EQ(anim_sequence(0)->flags & (kAnimSeqSupersedable | kAnimSeqKeepPose), 0);
    ASSERT_EQ(anim_begin(0), 0);
    // The critter is held by a running sequence without the supersedable flag, so the new step
    // cannot take it over.
    EXPECT_EQ(anim_register_animate(critter, 4, 0), -1) << "held by a sequence that is not supersedable";
}

TEST_F(AnimTest, SupersedableHoldersGiveWay) {
    Object* critter = critter_at(kStart);
    ASSERT_EQ(anim_begin(kAnimBeginSupersedable), 0);
    ASSERT_EQ(anim_register_animate_forever(critter, 4, 0), 0);
    // The step before this one has no end, so its turn would not come in the normal order. An
    // always-call is made all the same when the sequence is ended.
    ASSERT_EQ(anim_register_call_always(critter, nullptr, count_always, -1), 0);
    ASSERT_EQ(anim_end(), 0);
    ASSERT_EQ(anim_busy(critter), -1);

    ASSERT_EQ(anim_begin(0), 0);
    // Registering a step for a held critter is what ends the supersedable holder. This happens
    // here already, before anim_end, as the count in the next check shows.
    EXPECT_EQ(anim_register_animate(critter, 4, 0), 0);
    EXPECT_EQ(calls_always, 1) << "the holder ended with its end work";
    EXPECT_EQ(anim_end(), 0);
}

// The third argument of the walk's companions sets when they start: 0 together with the step
// before, -1 once the earlier steps are finished.
TEST_F(AnimTest, StepsWaitForWhatRunsBeforeThem) {
    Object* critter = critter_at(kStart);
    ASSERT_EQ(anim_begin(0), 0);
    ASSERT_EQ(anim_register_move_to_tile(critter, right(kStart, 2), 0, -1, 0), 0);
    ASSERT_EQ(anim_register_call(nullptr, nullptr, count_call, 0), 0);
    ASSERT_EQ(anim_register_call(nullptr, nullptr, count_always, -1), 0);
    ASSERT_EQ(anim_end(), 0);
    // anim_end starts the sequence itself, so the first steps have run before any tick.
    EXPECT_EQ(calls_a, 1) << "delay 0 starts with the walk";
    EXPECT_EQ(calls_always, 0);
    int frames = 0;
    while (critter->tile != right(kStart, 2) && frames < 100) {
        EXPECT_EQ(calls_always, 0) << "delay -1 waits for the walk";
        frame();
        ++frames;
    }
    // On the frame that reaches the goal hex the walk may still have to finish. One more frame
    // lets it end and releases the waiting call.
    frame();
    EXPECT_EQ(calls_always, 1);
    EXPECT_EQ(anim_busy(critter), 0);
}

TEST_F(AnimTest, CallResultsFinishOrEndTheSequence) {
    Object* critter = critter_at(kStart);
    ASSERT_EQ(anim_begin(0), 0);
    ASSERT_EQ(anim_register_call(nullptr, nullptr, refuse, 0), 0);
    ASSERT_EQ(anim_register_animate(critter, 4, -1), 0);
    ASSERT_EQ(anim_register_call_always(critter, nullptr, count_always, -1), 0);
    // The call runs and refuses inside anim_end, which still returns 0: its result tells that the
    // registration was closed, not that the steps went well.
    ASSERT_EQ(anim_end(), 0);
    EXPECT_EQ(anim_busy(critter), 0) << "a refusing call ends the sequence at once";
    EXPECT_EQ(calls_always, 1) << "with its end work";
    // The animate step after the refusal was waiting, so it has left no mover behind.
    EXPECT_EQ(anim_mover_count(), 0);
}

TEST_F(AnimTest, UninterruptibleSequencesRefuseToEnd) {
    Object* critter = critter_at(kStart);
    ASSERT_EQ(anim_begin(0), 0);
    ASSERT_EQ(anim_set_uninterruptible(1), 0);
    ASSERT_EQ(anim_register_animate_forever(critter, 4, 0), 0);
    ASSERT_EQ(anim_end(), 0);
    // The three results differ: 0 when a sequence was ended, -2 when one holds the object but may
    // not be interrupted, and -1 when none holds it.
    EXPECT_EQ(anim_clear_object(critter), -2);
    EXPECT_EQ(anim_busy(critter), -1);
    // The setting applies to the sequence being registered, so after anim_end there is nothing to
    // apply it to.
    EXPECT_EQ(anim_set_uninterruptible(1), -1) << "nothing is being registered";
    EXPECT_EQ(anim_clear_object(critter_at(kStart + 4)), -1);
}

TEST_F(AnimTest, HiddenAlwaysObjectsAreDestroyedLast) {
    Object* walker = critter_at(kStart);
    Object* doomed = critter_at(kStart + 4);
    // A handle, unlike the pointer, can still be asked about after the object is destroyed, when
    // it gives null.
    const ObjectHandle handle = obj_handle(doomed);
    ASSERT_EQ(anim_begin(0), 0);
    ASSERT_EQ(anim_register_animate_forever(walker, 4, 0), 0);
    // With delay -1 behind an endless step, none of the doomed object's steps gets its turn. All
    // that happens to it comes from ending the sequence.
    ASSERT_EQ(anim_register_animate(doomed, 4, -1), 0);
    ASSERT_EQ(anim_register_call_always(doomed, nullptr, count_always, -1), 0);
    ASSERT_EQ(anim_register_hide_object_always(doomed), 0);
    ASSERT_EQ(anim_end(), 0);
    frame();
    // Ended early: the hide step was never reached, but its object goes, and
    // only after the always-call and the pose resets had their turn.
    ASSERT_EQ(anim_clear_object(walker), 0);
    EXPECT_EQ(calls_always, 1);
    ASSERT_EQ(always_args.size(), 1u);
    // Compares addresses only. The object is already destroyed here and must not be read.
    EXPECT_EQ(always_args[0], doomed);
    EXPECT_EQ(obj_from_handle(handle), nullptr);
    frame();
    EXPECT_EQ(anim_mover_count(), 0);
}

// The running count must return to its old value on every way a sequence can end, or a fight would
// go on waiting for one that is gone.
TEST_F(AnimTest, CombatHearsOfEverySequenceItStarted) {
    combat_state = 1;
    combat_free_move = 100;
    Object* critter = critter_at(kStart);
    critter->data.critter.combat.action_points = 100;
    // One that runs to its end, one that fails as it starts, one ended from
    // outside, one ended by stopping everything.
    ASSERT_EQ(anim_begin(0), 0);
    ASSERT_EQ(anim_register_animate(critter, 4, 0), 0);
    ASSERT_EQ(anim_end(), 0);
    EXPECT_EQ(combat_running_sequences(), 1);
    // Ends by itself after kAnimateFrames frames, so the count falls without anyone ending the
    // sequence.
    run_until_idle(critter);
    EXPECT_EQ(combat_running_sequences(), 0);
    ASSERT_EQ(anim_begin(0), 0);
    ASSERT_EQ(anim_register_call(nullptr, nullptr, refuse, 0), 0);
    // The sequence starts and fails inside this call, so its start and its end are both counted
    // before the next check.
    ASSERT_EQ(anim_end(), 0);
    EXPECT_EQ(combat_running_sequences(), 0);
    ASSERT_EQ(anim_begin(0), 0);
    ASSERT_EQ(anim_register_animate_forever(critter, 4, 0), 0);
    ASSERT_EQ(anim_end(), 0);
    ASSERT_EQ(anim_begin(0), 0);
    ASSERT_EQ(anim_register_animate_forever(critter_at(kStart + 4), 4, 0), 0);
    ASSERT_EQ(anim_end(), 0);
    EXPECT_EQ(combat_running_sequences(), 2);
    // Ends the sequence of one critter. The other's keeps running, and so the count drops from 2
    // to 1, not to 0.
    ASSERT_EQ(anim_clear_object(critter), 0);
    EXPECT_EQ(combat_running_sequences(), 1);
    anim_stop_all();
    EXPECT_EQ(combat_running_sequences(), 0);
}

// A sequence registered to wait for another's start step keeps waiting for
// it when a later registration is given up, and so starts and ends: a fight
// told of it hears of its end.
TEST_F(AnimTest, AWaitingSequenceOutlivesAnotherRegistrationGivenUp) {
    combat_state = 1;
    Object* starter = critter_at(kStart);
    Object* waiter = critter_at(kStart + 4);
    ASSERT_EQ(anim_begin(kAnimBeginReserved), 0);
    ASSERT_EQ(anim_register_animate(starter, 4, 0), 0);
    // Sets aside a slot for a sequence to be started at this point. The next registration with the
    // reserved flag takes that slot, so the order of the two registrations matters.
    ASSERT_EQ(anim_register_start_sequence(kAnimBeginReserved, -1), 0);
    ASSERT_EQ(anim_end(), 0);
    ASSERT_EQ(anim_begin(kAnimBeginReserved), 0);
    ASSERT_EQ(anim_register_animate(waiter, 4, 0), 0);
    ASSERT_EQ(anim_register_call_always(waiter, nullptr, count_always, -1), 0);
    ASSERT_EQ(anim_end(), 0);
    // The waiting sequence holds its critter before any of its steps has run.
    EXPECT_EQ(anim_busy(waiter), -1) << "registered, waiting";
    // Both are counted, the waiting one included. If it were dropped without being started or
    // ended, the count would stay above 0.
    EXPECT_EQ(combat_running_sequences(), 2);

    ASSERT_EQ(anim_begin(0), 0);
    // A null callback serves once more to give up a registration. The waiting slot belongs to
    // another sequence and must come through untouched.
    EXPECT_EQ(anim_register_call(nullptr, nullptr, nullptr, 0), -1) << "given up";

    // The waiter starts after the starter's animation is over, so the starter is run out first.
    run_until_idle(starter);
    run_until_idle(waiter);
    EXPECT_EQ(anim_busy(waiter), 0);
    EXPECT_EQ(calls_always, 1) << "the waiting sequence ran to its end";
    EXPECT_EQ(combat_running_sequences(), 0);

    // What the given-up registration reserved is free again, not waiting.
    ASSERT_EQ(anim_begin(0), 0);
    // This time the start step belongs to the registration that is given up, so the slot it set
    // aside has to be freed with it.
    ASSERT_EQ(anim_register_start_sequence(kAnimBeginReserved, 0), 0);
    EXPECT_EQ(anim_register_call(nullptr, nullptr, nullptr, 0), -1);
    // Looks at every slot, because a slot left waiting with nobody to start it would be lost to
    // later registrations.
    for (int i = 0; i < kAnimSequenceCount; ++i) EXPECT_EQ(anim_sequence(i)->flags & kAnimSeqWaiting, 0) << i;
}

// A sequence waiting for another's start step starts and ends however the
// other goes: the start step met before the waiting one is registered, the
// other failing at its first step, or the other ended from outside before
// its start step. A fight told of both hears of both ends.
TEST_F(AnimTest, AWaitingSequenceEndsWhenItsStarterCannotStartIt) {
    enum class Starter { kStartsAtOnce, kFailsAtOnce, kClearedBeforeItsStep };
    // With kStartsAtOnce neither branch below adds a step, so the start step comes first and is
    // met inside anim_end, before the waiter is registered.
    for (const Starter starter_kind : {Starter::kStartsAtOnce, Starter::kFailsAtOnce, Starter::kClearedBeforeItsStep}) {
        SCOPED_TRACE(static_cast<int>(starter_kind));
        // SetUp runs once for the whole test, so the count has to be cleared for each kind of
        // starter.
        calls_always = 0;
        combat_state = 1;
        Object* starter = critter_at(kStart);
        Object* waiter = critter_at(kStart + 4);
        ASSERT_EQ(anim_begin(kAnimBeginReserved), 0);
        if (starter_kind == Starter::kFailsAtOnce) {
            ASSERT_EQ(anim_register_call(nullptr, nullptr, refuse, 0), 0);
        } else if (starter_kind == Starter::kClearedBeforeItsStep) {
            ASSERT_EQ(anim_register_animate(starter, 4, 0), 0);
        }
        ASSERT_EQ(anim_register_start_sequence(kAnimBeginReserved, -1), 0);
        ASSERT_EQ(anim_end(), 0);
        ASSERT_EQ(anim_begin(kAnimBeginReserved), 0);
        ASSERT_EQ(anim_register_animate(waiter, 4, 0), 0);
        ASSERT_EQ(anim_register_call_always(waiter, nullptr, count_always, -1), 0);
        ASSERT_EQ(anim_end(), 0);
        if (starter_kind == Starter::kClearedBeforeItsStep) {
            EXPECT_EQ(combat_running_sequences(), 2);
            // Cleared only after the waiter is registered, while the starter's animation is still
            // playing. The start step is then not reached in the normal way, and the waiter still
            // has to come to its end.
            ASSERT_EQ(anim_clear_object(starter), 0);
        }

        run_until_idle(waiter);
        EXPECT_EQ(anim_busy(waiter), 0);
        EXPECT_EQ(calls_always, 1) << "the waiting sequence came to its end";
        EXPECT_EQ(combat_running_sequences(), 0);
        for (int i = 0; i < kAnimSequenceCount; ++i) EXPECT_EQ(anim_sequence(i)->flags & kAnimSeqWaiting, 0) << i;
        frame();
    }
}

// ---- Movers ----

TEST_F(AnimTest, WalkerCrossesHexesAtTheCellOffsets) {
    // The walk is checked pixel by pixel, with a script on the first hex entered to show that
    // crossing into it counts as arriving there.
    std::string error;
    ASSERT_TRUE(script_world_start({{"trap", {{"spatial_p_proc", script_store("entered", 1)}}, 0, ""}}, &error))
        << error;
    script_world_variable("entered");
    int trap = -1;
    ASSERT_EQ(scr_create_spatial(&trap, right(kStart, 1), 0), 0);
    ScriptRecord* record = nullptr;
    ASSERT_EQ(scr_ptr(trap, &record), 0);
    // Index 0 is the first entry of the list given to script_world_start, and the only one here,
    // so the spatial script runs "trap".
    record->script_index = 0;
    Object* critter = critter_at(kStart);
    const int goal = right(kStart, 3);
    ASSERT_EQ(anim_begin(0), 0);
    ASSERT_EQ(anim_register_move_to_tile(critter, goal, 0, -1, 0), 0);
    ASSERT_EQ(anim_end(), 0);
    // Rotation 1 steps 5 pixels a frame; the neighbour lies 32 across: the
    // seventh frame enters it 3 pixels on.
    for (int f = 1; f <= 6; ++f) {
        frame();
        EXPECT_EQ(critter->tile, kStart) << f;
        // The offset grows by 5 a frame, up to 30 on the sixth. The seventh would make 35, and
        // less the 32 to the next hex's centre that leaves 3.
        EXPECT_EQ(critter->x_offset, 5 * f) << f;
        EXPECT_EQ(critter->rotation, 1);
    }
    frame();
    EXPECT_EQ(critter->tile, right(kStart, 1));
    EXPECT_EQ(critter->x_offset, 3);
    EXPECT_EQ(critter->y_offset, 0);
    // Entering the hex fired the spatial script on it.
    EXPECT_EQ(script_world_exported("entered"), 1);
    // Frames of 100 ms: nothing moves before the next is due.
    plat_test_advance_clock(99);
    // One millisecond short of the next frame, so the tick has to leave the walker where it is.
    anim_tick();
    EXPECT_EQ(critter->x_offset, 3);
    run_until_idle(critter);
    EXPECT_EQ(critter->tile, goal);
    EXPECT_EQ(critter->fid, critter_fid(0)) << "standing again at the end";
    EXPECT_EQ(critter->x_offset, 0);
    script_world_stop();
}

// A spatial script may end the walk that brought someone onto its hex (a
// hit stops a walker) or destroy the walker: the step that fired it then
// leaves both alone, and the walker stands on that hex.
TEST_F(AnimTest, ASpatialScriptThatEndsTheWalkOrTheWalkerEndsTheStep) {
    const struct Case {
        // Each case supplies the body of the script on the first hex: one ends the animation of
        // the object that set it off, the other destroys that object.
        const char* what;
        const char* body;
        bool destroyed;
    } cases[] = {
        {"ends the walk", "push 2\nsource_obj\nreg_anim_func\n", false},
        {"destroys the walker", "source_obj\ndestroy_object\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        ASSERT_TRUE(script_world_start({{"trap", {{"spatial_p_proc", c.body}}, 0, ""}}, &error)) << error;
        int trap = -1;
        ASSERT_EQ(scr_create_spatial(&trap, right(kStart, 1), 0), 0);
        ScriptRecord* record = nullptr;
        ASSERT_EQ(scr_ptr(trap, &record), 0);
        record->script_index = 0;
        Object* critter = critter_at(kStart);
        // Needed for the destroying case, in which the pointer can no longer be used.
        const ObjectHandle handle = obj_handle(critter);
        ASSERT_EQ(anim_begin(0), 0);
        ASSERT_EQ(anim_register_move_to_tile(critter, right(kStart, 3), 0, -1, 0), 0);
        ASSERT_EQ(anim_end(), 0);
        // A fixed number of frames, because run_until_idle would ask about a critter that may have
        // been destroyed. The hex is entered on the seventh frame, so 20 leave time for a walk
        // that wrongly went on to show.
        for (int f = 0; f < 20; ++f) frame();
        if (c.destroyed) {
            EXPECT_EQ(obj_from_handle(handle), nullptr);
        } else {
            ASSERT_EQ(obj_from_handle(handle), critter);
            // The goal was the third hex, so standing on the first shows that the walk was ended
            // and not finished.
            EXPECT_EQ(critter->tile, right(kStart, 1));
            EXPECT_EQ(anim_busy(critter), 0);
            // Centred on the hex, still facing the way it walked.
            EXPECT_EQ(critter->x_offset, 0);
            EXPECT_EQ(critter->y_offset, 0);
            EXPECT_EQ(critter->rotation, 1);
            // Removed so that the next case has the hexes to itself. In the other case the script
            // has done this already.
            obj_destroy(critter, nullptr);
        }
        script_world_stop();
    }
}

TEST_F(AnimTest, UnlockedDoorsOpenAndLockedOnesAreWalkedAround) {
    struct Case {
        uint32_t state;
        // Whether the walker is expected to open the door. In both cases it has to reach the goal.
        bool operated;
    } cases[] = {{0, true}, {kLocked, false}};
    for (const Case& c : cases) {
        Object* critter = critter_at(kStart);
        const int goal = right(kStart, 4);
        ASSERT_EQ(anim_begin(0), 0);
        ASSERT_EQ(anim_register_move_to_tile(critter, goal, 0, -1, 0), 0);
        ASSERT_EQ(anim_end(), 0);
        // The door shuts the straight way only once the walk is under way.
        Object* door = door_at(right(kStart, 2), c.state);
        run_until_idle(critter);
        EXPECT_EQ(critter->tile, goal) << c.state;
        // The walker operated the door: its open step set the open bit.
        EXPECT_EQ((door->data.scenery.door.open_flags & 0x1) != 0, c.operated) << c.state;
        obj_destroy(door, nullptr);
        obj_destroy(critter, nullptr);
    }
}

TEST_F(AnimTest, BlockedWalkerStopsWhereItIs) {
    Object* critter = critter_at(kStart);
    const int goal = right(kStart, 3);
    ASSERT_EQ(anim_begin(0), 0);
    ASSERT_EQ(anim_register_move_to_tile(critter, goal, 0, -1, 0), 0);
    ASSERT_EQ(anim_end(), 0);
    // Walls all round the goal: the new search finds nothing.
    wall_at(goal);
    // The goal's nearest neighbour on the walker's line is two hexes from the start, which leaves
    // the first hex as the last one it can enter.
    for (int dir = 0; dir < 6; ++dir) wall_at(tile_step_in_direction(goal, dir, 1));
    run_until_idle(critter);
    EXPECT_EQ(critter->tile, right(kStart, 1)) << "the hex before the walls";
    EXPECT_EQ(anim_mover_count(), 0);
}

TEST_F(AnimTest, CombatWalksSpendBonusMovesThenActionPoints) {
    combat_state = 1;
    // One free move and two action points pay for three of the six hexes.
    combat_free_move = 1;
    Object* critter = critter_at(kStart);
    critter->data.critter.combat.action_points = 2;
    ASSERT_EQ(anim_begin(0), 0);
    ASSERT_EQ(anim_register_move_to_tile(critter, right(kStart, 6), 0, -1, 0), 0);
    ASSERT_EQ(anim_end(), 0);
    std::vector<std::pair<int, int>> spent;
    int tile = critter->tile;
    for (int f = 0; f < 200 && anim_busy(critter) != 0; ++f) {
        frame();
        if (critter->tile != tile) {
            tile = critter->tile;
            // Records both purses at each change of hex. The first hex takes the free move, giving
            // {0, 2}, and the next two take a point each, giving {0, 1} and {0, 0}.
            spent.push_back({combat_free_move, critter->data.critter.combat.action_points});
        }
    }
    const std::vector<std::pair<int, int>> expected = {{0, 2}, {0, 1}, {0, 0}};
    EXPECT_EQ(spent, expected);
    EXPECT_EQ(critter->tile, right(kStart, 3));
    EXPECT_EQ(combat_free_move, 0);
    EXPECT_EQ(critter->data.critter.combat.action_points, 0);
}

TEST_F(AnimTest, WalkToAnObjectStopsBesideItFacingIt) {
    struct Case {
        bool multi_hex;
        // The target is four hexes away. A walker of one hex stops next to it on the third, and a
        // multi-hex one must stay one hex further back, on the second.
        int stop;
    } cases[] = {{false, 3}, {true, 2}};
    for (const Case& c : cases) {
        // Starts facing away from the target, so rotation 1 at the end is the result of the walk.
        Object* walker = critter_at(kStart, 4);
        if (c.multi_hex) walker->flags |= kObjectMultiHex;
        Object* target = critter_at(right(kStart, 4));
        ASSERT_EQ(anim_begin(0), 0);
        ASSERT_EQ(anim_register_move_to_object(walker, target, -1, 0), 0);
        ASSERT_EQ(anim_end(), 0);
        run_until_idle(walker);
        EXPECT_EQ(walker->tile, right(kStart, c.stop)) << c.multi_hex;
        EXPECT_EQ(walker->rotation, 1) << c.multi_hex;
        obj_destroy(walker, nullptr);
        obj_destroy(target, nullptr);
    }
    // Sharing a hex already, nothing is registered; a limit of 0 fails.
    Object* a = critter_at(kStart);
    Object* b = critter_at(kStart);
    ASSERT_EQ(anim_begin(0), 0);
    // Returns 0 without adding a step, and the registration stays open for the call that follows.
    EXPECT_EQ(anim_register_move_to_object(a, b, -1, 0), 0);
    EXPECT_EQ(anim_register_move_to_object(a, b, 0, 0), -1);
}

// The move goes along sampled points, one for each frame, and so the number of frames follows from
// the distance and the spacing, not from the shifts in the walking art.
TEST_F(AnimTest, StraightMovesVisitOnePointAFrame) {
    Object* critter = critter_at(kStart);
    const int goal = right(kStart, 2);
    ASSERT_EQ(anim_begin(0), 0);
    ASSERT_EQ(anim_register_move_straight_to_tile(critter, goal, 0, kAnimWalk, 0), 0);
    ASSERT_EQ(anim_end(), 0);
    // A critter that is not climbing moves by points 4 pixels apart: 64
    // pixels across make 16 points and the end one.
    std::vector<int> tiles;
    int frames = 0;
    while (anim_busy(critter) != 0 && frames < 100) {
        frame();
        ++frames;
        tiles.push_back(critter->tile);
    }
    // 64 pixels at 4 a point make 16 points, and the end point is the seventeenth.
    EXPECT_EQ(frames, 17);
    EXPECT_EQ(critter->tile, goal);
    EXPECT_EQ(critter->x_offset, 0);
    // The recorded hexes must not come closer to the start again, so a point out of order would
    // fail here even if the goal is reached.
    EXPECT_TRUE(std::is_sorted(tiles.begin(), tiles.end(), [&](int a, int b) {
        return tile_hex_distance(kStart, a) < tile_hex_distance(kStart, b);
    }));
}

// The combat speed is added to the art's rate, and the frame time is 1000 divided by the sum: 10 +
// 15 gives 40 ms. The run keeps its 20 and stays at 50 ms. The value 1000 is held to the slider's
// range, and 16 ms fits a limit of 50, as 1000 / 60 rounds down to 16.
TEST_F(AnimTest, FrameTimeFollowsRateAndSpeedPreferences) {
    Object* critter = critter_at(kStart);
    // Art that exists but has a rate of 0, which could not be divided by. Code 6 in the table gets
    // no file at all.
    write_critter_art(critter_fid(5), counted_art(2, 0));
    struct Case {
        const char* what;
        Object* obj;
        int fid;
        int combat;
        int combat_speed;
        int player_speedup;
        unsigned int expected;
    } cases[] = {
        {"fps 0 stands for 10", critter, critter_fid(5), 0, 0, 0, 100},
        {"no art", critter, critter_fid(6), 0, 0, 0, 100},
        {"walk outside combat", critter, critter_fid(kAnimWalk), 0, 15, 0, 100},
        {"combat walk", critter, critter_fid(kAnimWalk), 1, 15, 0, 40},
        {"combat run keeps its rate", critter, critter_fid(kAnimRun), 1, 15, 0, 50},
        {"player without speed-up", obj_dude, critter_fid(kAnimWalk), 1, 15, 0, 100},
        {"player with speed-up", obj_dude, critter_fid(kAnimWalk), 1, 15, 1, 40},
        {"negative speed", critter, critter_fid(kAnimWalk), 1, -30, 0, 100},
        {"speed past its slider", critter, critter_fid(kAnimWalk), 1, 1000, 0, 16},
    };
    for (const Case& c : cases) {
        // All three settings are written for every case, since each would otherwise carry over
        // from the case before.
        combat_state = c.combat;
        config_set_int(&game_config, "preferences", "combat_speed", c.combat_speed);
        config_set_int(&game_config, "preferences", "player_speedup", c.player_speedup);
        EXPECT_EQ(anim_frame_time(c.obj, c.fid), c.expected) << c.what;
    }
}

// ---- What the path finder asks of the world ----

std::vector<uint8_t> g_open_hexes;
Object g_block;
Object* closed_unless_open(const Object*, int tile, int) { return g_open_hexes[tile] ? nullptr : &g_block; }

// Whether a path crosses the hazard shows how dear it was for that mover. At 50 a step and 10 a
// turn the row costs 210 and the loop 340, so a charge above 130 on the middle hex makes the loop
// the cheaper way.
TEST_F(AnimTest, HazardsCostCrittersByKillType) {
    constexpr int kHazardPid = 0x020003DA;
    Proto hazard = proto_fixture_record(kHazardPid, kWorldFidScenery);
    proto_fixture_add(hazard);
    Proto resistant = proto_fixture_record(kCritterPid + 1, critter_fid(0));
    resistant.critter.data.kill_type = 15;
    proto_fixture_add(resistant);

    // A row of five hexes, and a loop over the middle one that is two hexes
    // and four turns longer: dearer than 100, cheaper than 400.
    g_open_hexes.assign(kTileCount, 0);
    const int row[] = {kStart, right(kStart, 1), right(kStart, 2), right(kStart, 3), right(kStart, 4)};
    for (int t : row) g_open_hexes[t] = 1;
    int loop = row[1];
    // Two steps up, one across and two down, which leads from the second hex of the row to the
    // fifth without touching the middle one.
    for (int d : {0, 0, 1, 2, 2}) {
        loop = tile_step_in_direction(loop, d, 1);
        g_open_hexes[loop] = 1;
    }
    ASSERT_EQ(loop, row[4]);
    Object* hazard_obj = nullptr;
    ASSERT_EQ(obj_create(&hazard_obj, kWorldFidScenery, kHazardPid), 0);
    ASSERT_EQ(obj_move_to_tile(hazard_obj, row[2], 0, nullptr), 0);

    Object* plain = critter_at(kStart - 400);
    Object* hardy = critter_at(kStart - 404);
    // The pid decides which record is read, so changing it turns an ordinary critter into one of
    // kill type 15.
    hardy->pid = kCritterPid + 1;
    Object* rock = nullptr;
    // With pid -1 it is not a critter, so the critters' charge must not apply to it.
    ASSERT_EQ(obj_create(&rock, kWorldFidScenery, -1), 0);
    struct Case {
        const char* what;
        Object* mover;
        bool through_hazard;
    } cases[] = {{"critter", plain, false}, {"kill type 15", hardy, true}, {"not a critter", rock, true}};
    for (const Case& c : cases) {
        unsigned char directions[kAnimPathMax];
        // The path starts at kStart whatever hex the mover stands on. The mover only supplies what
        // the finder asks about its kind.
        const int n = anim_find_path_blocking(c.mover, kStart, row[4], directions, 0, closed_unless_open);
        ASSERT_GT(n, 0) << c.what;
        bool crossed = false;
        int tile = kStart;
        for (int i = 0; i < n; ++i) {
            tile = tile_step_in_direction(tile, directions[i], 1);
            // Replays the path hex by hex, because its length alone would not name the hexes it
            // went through.
            crossed = crossed || tile == row[2];
        }
        EXPECT_EQ(tile, row[4]) << c.what;
        EXPECT_EQ(crossed, c.through_hazard) << c.what;
    }
}

// Each case changes one property of the mover or of the blocker against a pair that works, so a
// failure points to the rule concerned.
TEST_F(AnimTest, OnlySomeMayOpenADoor) {
    const int kBody1 = kCritterPid + 2, kBody2 = kCritterPid + 3, kKill15 = kCritterPid + 4;
    const int kFlaggedDoor = kDoorPid + 1, kRockPid = 0x02000020;
    Proto p = proto_fixture_record(kBody1, critter_fid(0));
    p.critter.data.body_type = 1;
    proto_fixture_add(p);
    p = proto_fixture_record(kBody2, critter_fid(0));
    p.critter.data.body_type = 2;
    proto_fixture_add(p);
    p = proto_fixture_record(kKill15, critter_fid(0));
    p.critter.data.kill_type = 15;
    proto_fixture_add(p);
    p = proto_fixture_record(kFlaggedDoor, kWorldFidScenery);
    p.scenery.type = kSceneryTypeDoor;
    // This bit in the door's record is what lets the player through. The player is refused at a
    // door without it, though ordinary critters may open that one.
    p.scenery.data.words[0] = 0x4;
    proto_fixture_add(p);
    p = proto_fixture_record(kRockPid, kWorldFidScenery);
    p.scenery.type = kSceneryTypeGeneric;
    proto_fixture_add(p);

    auto critter_of = [&](int pid) {
        Object* obj = critter_at(kStart - 400);
        // The object is made as a plain critter first and then pointed at another record, which
        // gives it that record's body type and kill type.
        obj->pid = pid;
        return obj;
    };
    Object* door = door_at(kStart, 0);
    Object* locked = door_at(kStart + 2, kLocked);
    Object* flagged = door_at(kStart + 4, 0);
    flagged->pid = kFlaggedDoor;
    // Made as a door and then given the pid of generic scenery, so it differs from a real door by
    // its record alone.
    Object* rock = door_at(kStart + 6, 0);
    rock->pid = kRockPid;
    Object* wall = wall_at(kStart + 8);
    // The player's rules go by this pid, so it is set explicitly for the cases that use obj_dude.
    obj_dude->pid = kPidPlayer;
    struct Case {
        const char* what;
        Object* mover;
        Object* blocker;
        int expected;
    } cases[] = {
        {"body type 0", critter_of(kCritterPid), door, 1},
        {"body type 2", critter_of(kBody2), door, 1},
        {"body type 1", critter_of(kBody1), door, 0},
        {"kill type 15", critter_of(kKill15), door, 0},
        {"locked", critter_of(kCritterPid), locked, 0},
        {"not a door", critter_of(kCritterPid), rock, 0},
        {"a wall", critter_of(kCritterPid), wall, 0},
        {"not a critter", rock, door, 0},
        {"the player, plain door", obj_dude, door, 0},
        {"the player, flagged door", obj_dude, flagged, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(anim_can_open_door(c.mover, c.blocker), c.expected) << c.what;

    // Shut in by walls but for a door: out only while it opens.
    Object* mover = critter_of(kCritterPid);
    obj_move_to_tile(mover, kStart - 2000, 0, nullptr);
    obj_destroy(door, nullptr);
    std::vector<Object*> ring;
    for (int dir = 0; dir < 6; ++dir) {
        const int t = tile_step_in_direction(kStart - 2000, dir, 1);
        // Five walls and one door, with the door to the right, on the straight line to the goal.
        ring.push_back(dir == 1 ? door_at(t, 0) : wall_at(t));
    }
    const int outside = right(kStart - 2000, 3);
    // No room for directions is passed, so only the count comes back. Three steps is the straight
    // way through the door.
    EXPECT_EQ(anim_find_path(mover, mover->tile, outside, nullptr, 0), 3);
    ring[1]->data.scenery.door.open_flags = kLocked;
    // Locking the one opening leaves no path, which shows that the finder asks the same question
    // about doors as anim_can_open_door.
    EXPECT_EQ(anim_find_path(mover, mover->tile, outside, nullptr, 0), 0);
}

// ---- Player, idle animations and poses ----

TEST_F(AnimTest, SecondClickOnTheSameHexRuns) {
    ASSERT_EQ(obj_move_to_tile(obj_dude, kStart, 0, nullptr), 0);
    // A new click ends the walk under way.
    config_set_int(&game_config, "system", "interrupt_walk", 1);
    const int target = right(kStart, 3);
    int x = 0, y = 0;
    ASSERT_EQ(tile_coordinates(target, &x, &y, 0), 0);
    const Rect screen = screen_rect;
    // Widened to the whole test world while the mouse is placed, so that the position lies inside
    // the screen, and put back straight after.
    screen_rect = {0, 0, kWorldWidth - 1, kWorldHeight - 1};
    // The added 16 and 8 aim at the middle of the hex's cell. Its corner might be taken for a
    // neighbouring hex.
    mouse_set_position(x + 16, y + 8);
    screen_rect = screen;
    ASSERT_EQ(anim_player_walk_to_mouse_tile(-1), 0);
    const AnimMover* mover = anim_mover(0);
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(mover->animation, kAnimWalk);
    ASSERT_EQ(anim_player_walk_to_mouse_tile(-1), 0);
    // The ended walk still has its entry at index 0, so the run is looked up at index 1.
    ASSERT_EQ(anim_mover_count(), 2) << "the walk ended in the tick, the run started";
    EXPECT_EQ(anim_mover(1)->animation, kAnimRun);
    run_until_idle(obj_dude);
    EXPECT_EQ(obj_dude->tile, target);
}

TEST_F(AnimTest, IdlePauseShrinksWithMoreBystanders) {
    struct Case {
        int critters;
        // The range in milliseconds for the next pause. Nine more critters move both bounds down
        // by 5000.
        unsigned int low;
        unsigned int high;
    } cases[] = {{1, 7000, 10000}, {10, 2000, 5000}};
    // The player is out of sight: only the critters count.
    ASSERT_NE(obj_dude->flags & kObjectHidden, 0u);
    obj_dude->flags &= ~kObjectHidden;
    for (const Case& c : cases) {
        std::vector<Object*> critters;
        for (int i = 0; i < c.critters; ++i) critters.push_back(critter_at(kStart + 2 * i));
        // The pause is random within its range, so it is drawn several times.
        for (int round = 0; round < 20; ++round) {
            // Twenty seconds exceed the longest pause of 10000 ms, so each tick is due and picks a
            // new one.
            plat_test_advance_clock(20000);
            anim_idle_critters_tick();
            EXPECT_GE(anim_idle_pause(), c.low) << c.critters;
            EXPECT_LE(anim_idle_pause(), c.high) << c.critters;
            // Ends the idle animation just begun, so that it does not hold its critter in the next
            // round or when the critters are destroyed.
            anim_stop_all();
        }
        for (Object* obj : critters) obj_destroy(obj, nullptr);
    }
}

TEST_F(AnimTest, TakingOutAWeaponEndsInTheArmedStance) {
    Object* critter = critter_at(kStart, 2);
    ASSERT_EQ(anim_begin(0), 0);
    ASSERT_EQ(anim_register_take_out_weapon(critter, kWeapon, 0), 0);
    ASSERT_EQ(anim_end(), 0);
    run_until_idle(critter);
    // Standing armed: the take-out frames' offsets summed, (1+2+3, 2+4+6),
    // and the unarmed stance's shift for rotation 2, which has none here.
    EXPECT_EQ(critter->fid, critter_fid(kAnimStand, kWeapon));
    EXPECT_EQ(critter->rotation, 2);
    EXPECT_EQ(critter->frame, 0);
    EXPECT_EQ(critter->x_offset, 6);
    EXPECT_EQ(critter->y_offset, 12);
}

TEST_F(AnimTest, StandingPoseKeepsCode33AndPlacesTheArt) {
    Object* critter = critter_at(kStart);
    // The offset is moved away from 0 first, so the zeros expected below show that placing the art
    // resets it.
    obj_offset_by(critter, 7, 7, nullptr);
    obj_set_fid(critter, critter_fid(kAnimStandFacing), nullptr);
    // With -1 in place of a fid the critter's own art is the starting point, and the facing stance
    // it shows is kept.
    anim_set_rotation_and_fid(critter, 4, -1);
    EXPECT_EQ(critter->fid, critter_fid(kAnimStandFacing));
    EXPECT_EQ(critter->rotation, 4);
    EXPECT_EQ(critter->x_offset, 0);
    EXPECT_EQ(critter->y_offset, 0);
    // A rotation read from a file is refused, not used as an index.
    anim_set_rotation_and_fid(critter, 9, -1);
    EXPECT_EQ(critter->rotation, 4);
}

TEST_F(AnimTest, StandingUpFromTheFrontClearsKnockedDown) {
    Object* critter = critter_at(kStart);
    // Bit 0x2 marks the critter as knocked down.
    critter->data.critter.combat.damage_flags = 0x2;
    obj_set_fid(critter, art_id(kArtTypeCritters, art_default_critter, kAnimLyingFront, 0, 1), nullptr);
    ASSERT_EQ(anim_stand_up(critter), 0);
    // Checked before any frame has run, so the bit is cleared when the critter starts to rise and
    // not when the animation ends.
    EXPECT_EQ(critter->data.critter.combat.damage_flags & 0x2, 0u);
    frame();
    EXPECT_EQ(critter->fid, critter_fid(kAnimStandUpFromFront));
    run_until_idle(critter);
    EXPECT_EQ(critter->fid, critter_fid(kAnimStand));
}

}  // namespace
