#include "game/palette.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/cycle.h"
#include "game/gconfig.h"
#include "platform/plat_test.h"
#include "plib/color.h"
#include "plib/debug.h"
#include "plib/input.h"
#include "plib/screen.h"

namespace {

std::string g_log;
int capture_log(const char* text) {
    g_log += text;
    return 0;
}

// Every palette the screen is given: the clock moves on by clock_step for
// each of the first clock_sets, as a real screen would take its time.
int g_sets;
unsigned int g_clock_step;
int g_clock_sets;
std::vector<int> g_cycling_during;
void count_palette_set() {
    if (g_sets < g_clock_sets) plat_test_advance_clock(g_clock_step);
    ++g_sets;
    g_cycling_during.push_back(cycle_is_enabled());
}

// The first palette a fade gives the screen.
unsigned char g_first[768];
void keep_first_set() {
    if (g_sets++ == 0) std::memcpy(g_first, color_get_system_palette(), sizeof g_first);
}

bool system_palette_is(const unsigned char* expected) {
    return std::memcmp(color_get_system_palette(), expected, 768) == 0;
}

class PaletteTest : public testing::Test {
 protected:
    void SetUp() override {
        plat_test_set_clock(5000);
        g_log.clear();
        debug_register_func(capture_log);
        unsigned char palette[768];
        for (int i = 0; i < 768; ++i) palette[i] = static_cast<unsigned char>(i % 64);
        color_set_palette(palette);
        g_sets = 0;
        g_clock_sets = 0;
        g_clock_step = 0;
        screen_set_palette_callback(count_palette_set);
    }
    void TearDown() override {
        screen_set_palette_callback(nullptr);
        cycle_exit();
        input_run_background_processes();
        debug_register_func(nullptr);
        plat_test_use_real_clock();
    }

    // Calibrates with a test fade that takes the given time.
    void calibrate(unsigned int ms) {
        g_clock_sets = ms == 0 ? 0 : 60;
        g_clock_step = ms / 60;
        g_sets = 0;
        palette_init();
        g_sets = 0;
        g_clock_sets = 0;
    }
};

TEST_F(PaletteTest, ASixtyMillisecondTestFadeGivesSevenHundredSteps) {
    calibrate(60);
    EXPECT_NE(g_log.find("\nFade time is 60\nFade steps are 700\n"), std::string::npos) << g_log;
    palette_fade_to(palette_black);
    // Every step, then the target.
    EXPECT_EQ(g_sets, 701);
    EXPECT_TRUE(system_palette_is(palette_black));
}

// A test fade too quick for the millisecond clock gives no measure: fades
// still go by steps, the test fade's own.
TEST_F(PaletteTest, ATestFadeMeasuredAtNoTimeStillMakesFadesGoByStep) {
    calibrate(0);
    EXPECT_NE(g_log.find("\nFade time is 0\nFade steps are 60\n"), std::string::npos) << g_log;
    palette_fade_to(palette_white);
    EXPECT_EQ(g_sets, 61);
    EXPECT_TRUE(system_palette_is(palette_white));
    // A slow machine gets few steps.
    calibrate(6000);
    palette_fade_to(palette_black);
    EXPECT_EQ(g_sets, 8);
}

TEST_F(PaletteTest, AFadeKeepsCyclingAsItFoundIt) {
    calibrate(0);
    cycle_init();
    ASSERT_EQ(cycle_is_enabled(), 1);
    g_cycling_during.clear();
    palette_fade_to(palette_black);
    EXPECT_EQ(g_cycling_during, std::vector<int>(61, 0));
    EXPECT_EQ(cycle_is_enabled(), 1);
    cycle_disable();
    palette_fade_to(palette_white);
    EXPECT_EQ(cycle_is_enabled(), 0);
}

TEST_F(PaletteTest, FadesStartFromTheCurrentPalette) {
    calibrate(60);
    unsigned char red[768] = {};
    for (int i = 0; i < 256; ++i) red[i * 3] = 63;
    palette_set_to(red);
    EXPECT_TRUE(system_palette_is(red));
    const unsigned char green[6] = {0, 63, 0, 0, 63, 0};
    palette_set_entries(green, 10, 11);
    EXPECT_EQ(color_get_system_palette()[10 * 3 + 1], 63);
    // Entries outside the palette are left out.
    palette_set_entries(green, 255, 256);
    EXPECT_EQ(color_get_system_palette()[255 * 3 + 1], 63);

    g_sets = 0;
    screen_set_palette_callback(keep_first_set);
    palette_fade_to(palette_black);
    EXPECT_EQ(g_first[10 * 3 + 1], 63);
    EXPECT_EQ(g_first[10 * 3], 0);
    EXPECT_EQ(g_first[0], 63);
    EXPECT_TRUE(system_palette_is(palette_black));
}

}  // namespace
