// The game clock, its time limit and the frame tick, on the platform's test
// clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "game/combat.h"
#include "game/game.h"
#include "game/main.h"
#include "game/map.h"
#include "game/queue.h"
#include "game/scripts.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "plib/input.h"
#include "tests/support/script_world.h"
#include "tests/support/world_fixture.h"

namespace {

// A clock tick is a tenth of a second, so a day is 24 * 60 * 60 * 10 = 864000 ticks, an hour 36000
// and a minute 600.
constexpr uint32_t kDay = 864000;
// A year of 365 days. Thirteen of them make 4099680000 ticks, which still fits in 32 bits, but
// less than one more year is left before an unsigned sum wraps.
constexpr uint32_t kYear = 315360000;

// Tick 0 is midnight on 25 July 2241. The cases sit on both sides of month and year ends: 159 days
// on is 31 December and day 160 opens 2242. One tick short of day 191 must still read 23:59 on 31
// January, so nothing may round up.
TEST(GameClock, TicksReadAsDateAndTimeOfDay) {
    struct Case {
        uint32_t ticks;
        int month, day, year;
        const char* hhmm;
    };
    const Case cases[] = {
        {0, 7, 25, 2241, "0:00"},
        {302400, 7, 25, 2241, "8:24"},
        {6 * kDay + 23 * 36000 + 59 * 600, 7, 31, 2241, "23:59"},
        {7 * kDay, 8, 1, 2241, "0:00"},
        {159 * kDay + 12 * 36000, 12, 31, 2241, "12:00"},
        {160 * kDay, 1, 1, 2242, "0:00"},
        {191 * kDay - 1, 1, 31, 2242, "23:59"},
        {218 * kDay + 5 * 600, 2, 28, 2242, "0:05"},
        {219 * kDay, 3, 1, 2242, "0:00"},
        {340 * kDay, 6, 30, 2242, "0:00"},
        {341 * kDay, 7, 1, 2242, "0:00"},
        {341 * kDay + 184 * kDay, 1, 1, 2243, "0:00"},
    };
    for (const Case& c : cases) {
        game_clock_set_ticks(c.ticks);
        int month = 0, day = 0, year = 0;
        game_clock_date(&month, &day, &year);
        EXPECT_EQ(month, c.month) << c.ticks;
        EXPECT_EQ(day, c.day) << c.ticks;
        EXPECT_EQ(year, c.year) << c.ticks;
        EXPECT_STREQ(game_clock_hhmm_str(), c.hhmm) << c.ticks;
        // Null stands for a part of the date the caller does not want; the day must come out the
        // same without the others.
        game_clock_date(nullptr, &day, nullptr);
        EXPECT_EQ(day, c.day);
    }
    // Tick 0 is never stored.
    game_clock_set_ticks(0);
    // The first case above also sets 0 and still reads 0:00 on 25 July, because the stored tick 1
    // lies in the same minute.
    EXPECT_EQ(game_clock_ticks(), 1u);
    game_clock_set_seconds(0);
    EXPECT_EQ(game_clock_ticks(), 1u);
    game_clock_set_seconds(5);
    EXPECT_EQ(game_clock_ticks(), 50u);
}

// The limit is 13 * kYear. Landing one tick short of it leaves the game running, while passing it
// by 5 ends the game and keeps the true sum. A sum too large for 32 bits stops at UINT32_MAX:
// 100000000 seconds are 1000000000 ticks, and added to 4000000000 they would wrap to 705032704,
// well below the limit.
TEST(GameClock, ReachingThirteenYearsEndsTheGameAndSoDoesAnAddThatWouldWrap) {
    struct Case {
        const char* what;
        uint32_t start;
        uint32_t add_ticks;
        int add_seconds;
        bool ends;
        uint32_t after;
    };
    const Case cases[] = {
        {"just short", 13 * kYear - 11, 10, 0, false, 13 * kYear - 1},
        {"crossing", 13 * kYear - 5, 10, 0, true, 13 * kYear + 5},
        {"seconds crossing", 13 * kYear - 5, 0, 1, true, 13 * kYear + 5},
        // Without 64 bits this sum would come back near the start.
        {"wrapping", 100, UINT32_MAX, 0, true, UINT32_MAX},
        {"seconds wrapping", 4000000000u, 0, 100000000, true, UINT32_MAX},
    };
    for (const Case& c : cases) {
        // The exit flag is a global that the clock sets to 2, so it is cleared for each case and
        // once more after the loop.
        game_loop_exit = 0;
        game_clock_set_ticks(c.start);
        if (c.add_ticks != 0) game_clock_add_ticks(c.add_ticks);
        if (c.add_seconds != 0) game_clock_add_seconds(c.add_seconds);
        EXPECT_EQ(game_clock_ticks(), c.after) << c.what;
        EXPECT_EQ(game_loop_exit, c.ends ? 2 : 0) << c.what;
    }
    game_loop_exit = 0;
}

// The events in the queue, by the count word of its saved block.
int queued_count() {
    XFile* out = db_fopen("queue.bin", "wb");
    EXPECT_EQ(queue_save(out), 0);
    db_fclose(out);
    // The file is read only after db_fclose, so that all of the saved block has reached it.
    const std::vector<uint8_t> bytes = read_host_file("queue.bin");
    if (bytes.size() < 4) return -1;
    // The count is stored with its high byte first.
    return (bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
}

TEST(GameClock, QueuesOneMidnightJustAfterItAndAMapUpdateOnlyOnAMap) {
    queue_init();
    game_clock_set_ticks(302400);  // 8:24
    map_header.name[0] = 0;
    ASSERT_EQ(game_clock_queue_events(), 0);
    // From 8:24 on the first day the next midnight is tick 864000.
    EXPECT_EQ(queue_next_event_time(), kDay);
    ASSERT_EQ(game_clock_queue_events(), 0);
    EXPECT_EQ(queued_count(), 1) << "a second call leaves one midnight";
    std::snprintf(map_header.name, sizeof map_header.name, "%s", "TEMPLE.MAP");
    ASSERT_EQ(game_clock_queue_events(), 0);
    // With a map named, an update is due one minute (600 ticks) on, which puts it ahead of
    // midnight.
    EXPECT_EQ(queue_next_event_time(), 302400u + 600u);
    EXPECT_EQ(queued_count(), 2);
    map_header.name[0] = 0;
    queue_exit();
}

// The frame tick over a critter script, a map-update script and a timer.
class FrameTick : public testing::Test {
 protected:
    // Programs are numbered by their place in the list: 0 to 2 are the critters, 3 the map update
    // and 4 the timer. The tests pass these numbers to loaded(), so a new script belongs at the
    // end.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world_start({}, &error)) << error;
        std::vector<TestScript> scripts;
        for (int n = 1; n <= 3; ++n) {
            scripts.push_back({"crit" + std::to_string(n),
                               {{"start", ""}, {"critter_p_proc", script_append("crit", n)}},
                               0,
                               ""});
        }
        scripts.push_back({"mapper", {{"start", ""}, {"map_update_p_proc", script_append("mapupd", 1)}}, 0, ""});
        scripts.push_back({"timer", {{"start", ""}, {"timed_event_p_proc", script_append("event", 1)}}, 0, ""});
        ASSERT_TRUE(script_world_start(scripts, &error)) << error;
        for (const char* v : {"crit", "mapupd", "event"}) script_world_variable(v);
        queue_init();
        // Clock, poll, then reset: the first frame's time has to count from 100000 and not from
        // whatever an earlier test left behind.
        plat_test_set_clock(100000);
        input_run_background_processes();
        scr_clock_reset_frame_state();
        game_clock_set_ticks(1000);
        combat_state = 0;
        game_state = 0;
    }
    void TearDown() override {
        queue_exit();
        combat_state = 0;
        game_state = 0;
        script_world_stop();
        world_stop();
        plat_test_use_real_clock();
    }

    // A record whose program is loaded, so that its procedures are known.
    static int loaded(int type, int index) {
        const int sid = script_world_record(type, index);
        // This is an EXPECT because the ASSERT macros need a function that returns void.
        EXPECT_EQ(exec_script_proc(sid, kScriptProcStart), 0);
        return sid;
    }

    // One frame after ms of poll time.
    static void frame(uint32_t ms) {
        // The clock moves before the poll and the poll comes before the tick, since the tick goes
        // by the time of the poll.
        plat_test_advance_clock(ms);
        input_run_background_processes();
        scr_frame_tick();
    }
};

// Each case runs a single frame and checks which of four jobs it did. 30000 ms is long enough for
// a clock step and a map update, 50 ms for neither. Combat holds back critters and the clock but
// not timed events, unless the dialogue state is on as well.
TEST_F(FrameTick, DoesItsWorkByTheSwitchesCombatAndTheDialogueState) {
    struct Case {
        const char* what;
        bool running, tick_on, combat, state4;
        uint32_t ms;
        bool critter, tick, event, map_update;
    };
    const Case cases[] = {
        {"a frame on the map", true, true, false, false, 30000, true, true, true, true},
        {"a screen over the map", true, false, false, false, 30000, false, false, false, false},
        {"scripts off", false, true, false, false, 30000, false, false, false, false},
        {"combat", true, true, true, false, 30000, false, false, true, true},
        {"dialogue state", true, true, false, true, 30000, true, true, true, false},
        {"combat between steps", true, true, true, false, 50, false, false, true, false},
        {"combat in the dialogue state", true, true, true, true, 50, false, false, false, false},
        {"between steps", true, true, false, false, 50, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scr_free_all();
        for (const char* v : {"crit", "mapupd", "event"}) script_world_variable(v);
        scr_enable();
        game_clock_set_ticks(1000);
        loaded(kScriptTypeCritter, 0);
        loaded(kScriptTypeItem, 3);
        const int timer = loaded(kScriptTypeItem, 4);
        // With no delay the event is due at tick 1000, the current time, so whether it runs
        // depends on the frame alone.
        ASSERT_EQ(scr_add_timed_event(timer, 0, 0), 0);
        script_world_variable("crit");
        scr_clock_reset_frame_state();
        // The switches are set last, after the scripts have loaded and the timer is queued, so
        // that they bear on the frame only.
        if (!c.running) scr_disable();
        if (!c.tick_on) scr_pause_frame_tick();
        combat_state = c.combat ? 1 : 0;
        game_state = c.state4 ? 4 : 0;
        frame(c.ms);
        EXPECT_EQ(script_world_exported("crit") != 0, c.critter);
        // Even a frame of 30000 ms moves the clock by one tick, not by 300.
        EXPECT_EQ(game_clock_ticks(), c.tick ? 1001u : 1000u);
        EXPECT_EQ(script_world_exported("event") != 0, c.event);
        EXPECT_EQ(script_world_exported("mapupd") != 0, c.map_update);
        // In the cases where the event must not run it is still queued, and would otherwise fire
        // in the next case.
        queue_remove_events_of_type(kQueueScriptTimer, nullptr);
        combat_state = 0;
        game_state = 0;
        scr_enable();
    }
}

TEST_F(FrameTick, RunsOneCritterProcedureAFrameInTurn) {
    // No critter scripts: nothing runs and nothing breaks.
    frame(10);
    for (int n = 0; n < 3; ++n) loaded(kScriptTypeCritter, n);
    script_world_variable("crit");
    for (int f = 0; f < 4; ++f) frame(10);
    // The turn moves on before it runs: the second, third, first, second.
    EXPECT_EQ(script_world_exported("crit"), 2030102);
}

}  // namespace
