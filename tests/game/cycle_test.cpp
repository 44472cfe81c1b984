/*
 * Checks the cycling of palette entries 229 to 254 against a test clock and a fresh config for
 * each test. Settings go into game_config before cycle_init, which picks them up. After that,
 * colours change only when a tick advances the clock and runs the background processes, and the
 * tests read the result back from the system palette. A first tick of 0 ms is enough to write the
 * starting colours, so each period is measured from that tick.
 */
#include "game/cycle.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "game/config.h"
#include "game/gconfig.h"
#include "platform/plat_test.h"
#include "plib/color.h"
#include "plib/input.h"

namespace {

using Rgb = std::array<int, 3>;

Rgb entry(int index) {
    // Three bytes per entry: entry 229 starts at byte 687.
    const unsigned char* p = color_get_system_palette() + index * 3;
    return {p[0], p[1], p[2]};
}

// Both ends are included, so 229 to 232 gives four colours.
std::vector<Rgb> entries(int first, int last) {
    std::vector<Rgb> out;
    for (int i = first; i <= last; ++i) out.push_back(entry(i));
    return out;
}

class CycleTest : public testing::Test {
 protected:
    void SetUp() override {
        plat_test_set_clock(10000);
        ASSERT_EQ(config_init(&game_config), 1);
        const unsigned char grey[768] = {};
        // All zeros, so an entry that cycling never wrote reads as {0, 0, 0}; the disabled test
        // relies on this.
        color_set_system_palette(grey);
    }
    void TearDown() override {
        cycle_exit();
        // Runs after cycle_exit but while game_config and the test clock are still in place.
        input_run_background_processes();
        config_exit(&game_config);
        plat_test_use_real_clock();
    }

    // Moves the clock on and lets the background processes run once.
    static void tick_after(unsigned int ms) {
        plat_test_advance_clock(ms);
        input_run_background_processes();
    }
};

// The slime colours, 6-bit, in table order.
const Rgb kSlime[4] = {{0, 27, 0}, {2, 28, 1}, {6, 30, 3}, {10, 32, 6}};

TEST_F(CycleTest, SlimeRotatesEveryPeriodTimesTheFactor) {
    for (int factor : {1, 2}) {
        SCOPED_TRACE(factor);
        ASSERT_EQ(config_set_int(&game_config, "system", "cycle_speed_factor", factor), 1);
        cycle_init();
        ASSERT_EQ(cycle_is_enabled(), 1);
        EXPECT_EQ(cycle_get_speed(), factor);
        tick_after(0);
        EXPECT_EQ(entries(229, 232), (std::vector<Rgb>{kSlime[0], kSlime[1], kSlime[2], kSlime[3]}));
        // Stops 1 ms short of the period, 199 ms for factor 1 and 399 ms for factor 2, to show
        // that nothing moves early.
        tick_after(200 * factor - 1);
        EXPECT_EQ(entry(229), kSlime[0]);
        tick_after(1);
        EXPECT_EQ(entries(229, 232), (std::vector<Rgb>{kSlime[3], kSlime[0], kSlime[1], kSlime[2]}));
        // With the step above, this makes four rotations of four colours, which brings back the
        // table order.
        for (int i = 0; i < 3; ++i) tick_after(200 * factor);
        EXPECT_EQ(entries(229, 232), (std::vector<Rgb>{kSlime[0], kSlime[1], kSlime[2], kSlime[3]}));
        cycle_exit();
    }
}

TEST_F(CycleTest, TheAlarmPulsesUpAndDown) {
    for (int factor : {1, 2}) {
        SCOPED_TRACE(factor);
        ASSERT_EQ(config_set_int(&game_config, "system", "cycle_speed_factor", factor), 1);
        cycle_init();
        std::vector<int> reds;
        tick_after(0);
        reds.push_back(entry(254)[0]);
        for (int i = 0; i < 31; ++i) {
            tick_after(33 * factor - 1);
            ASSERT_EQ(entry(254)[0], reds.back()) << "too early at step " << i;
            tick_after(1);
            reds.push_back(entry(254)[0]);
            ASSERT_EQ(entry(254)[1], 0);
            ASSERT_EQ(entry(254)[2], 0);
        }
        // 15 values rising from 4 to 60, 15 falling from 56 to 0, then 4 and 8 make 32: the first
        // reading plus 31 steps. The peak and the zero each last a single step.
        std::vector<int> expected;
        for (int red = 4; red <= 60; red += 4) expected.push_back(red);
        for (int red = 56; red >= 0; red -= 4) expected.push_back(red);
        expected.push_back(4);
        expected.push_back(8);
        EXPECT_EQ(reds, expected);
        cycle_exit();
    }
}

TEST_F(CycleTest, EachRangeTakesItsOwnColoursAtItsOwnPace) {
    cycle_init();
    tick_after(0);
    const std::vector<Rgb> monitors = {{26, 26, 27}, {24, 25, 31}, {21, 26, 35}, {0, 36, 40}, {26, 46, 63}};
    const std::vector<Rgb> slow_fire = {{63, 0, 0}, {53, 0, 0}, {36, 10, 2}, {63, 29, 0}, {63, 14, 0}};
    const std::vector<Rgb> fast_fire = {{17, 0, 0}, {30, 0, 0}, {44, 0, 0}, {30, 0, 0}, {17, 0, 0}};
    const std::vector<Rgb> shore = {{20, 15, 10}, {18, 14, 10}, {16, 13, 9}, {15, 12, 9}, {13, 11, 8}, {12, 10, 8}};
    EXPECT_EQ(entries(233, 237), monitors);
    EXPECT_EQ(entries(238, 242), slow_fire);
    EXPECT_EQ(entries(243, 247), fast_fire);
    EXPECT_EQ(entries(248, 253), shore);
    // After 142 ms fast fire and the monitors have moved, the others not yet.
    tick_after(142);
    // One step moves the last colour of a range to its first entry.
    EXPECT_EQ(entry(233), monitors[4]);
    EXPECT_EQ(entry(243), fast_fire[4]);
    EXPECT_EQ(entry(238), slow_fire[0]);
    EXPECT_EQ(entry(248), shore[0]);
}

TEST_F(CycleTest, StartingAgainGivesTheSameColours) {
    cycle_init();
    tick_after(0);
    const std::vector<Rgb> first = entries(229, 254);
    cycle_exit();
    // Wipes the first run's colours, so a match must come from the second start.
    const unsigned char black[768] = {};
    color_set_system_palette(black);
    cycle_init();
    tick_after(0);
    EXPECT_EQ(entries(229, 254), first);
}

TEST_F(CycleTest, DisabledOrSwitchedOffCyclingChangesNothing) {
    ASSERT_EQ(config_set_int(&game_config, "system", "color_cycling", 0), 1);
    cycle_init();
    EXPECT_EQ(cycle_is_enabled(), 0);
    // Enabling has no effect when the config had cycling off at cycle_init.
    cycle_enable();
    EXPECT_EQ(cycle_is_enabled(), 0);
    tick_after(1000);
    EXPECT_EQ(entry(229), (Rgb{0, 0, 0}));

    ASSERT_EQ(config_set_int(&game_config, "system", "color_cycling", 1), 1);
    cycle_init();
    cycle_disable();
    tick_after(1000);
    EXPECT_EQ(entry(229), (Rgb{0, 0, 0}));
    cycle_enable();
    // The disabled second used up no step: the slime still starts at its first colour.
    tick_after(0);
    EXPECT_EQ(entry(229), kSlime[0]);
    // A reset enables cycling again and restarts every timer.
    cycle_disable();
    cycle_reset();
    EXPECT_EQ(cycle_is_enabled(), 1);
    // 1 ms is far below the 200 ms period, so this step comes from the restarted timers. The slime
    // goes on to its next rotation, kSlime[3] first, as the reset does not rewind the colours.
    tick_after(1);
    EXPECT_EQ(entry(229), kSlime[3]);
}

TEST_F(CycleTest, TheSpeedIsWrittenBack) {
    cycle_init();
    int stored = 0;
    ASSERT_EQ(config_get_int(&game_config, "system", "cycle_speed_factor", &stored), 1);
    EXPECT_EQ(stored, 1);
    // The new speed reaches the config at once, without cycle_exit.
    cycle_set_speed(3);
    ASSERT_EQ(config_get_int(&game_config, "system", "cycle_speed_factor", &stored), 1);
    EXPECT_EQ(stored, 3);
    EXPECT_EQ(cycle_get_speed(), 3);
}

}  // namespace
