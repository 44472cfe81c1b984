// Screens of the sample game under test: the sample written into the test's
// folder and the game started on it headless, with steps that feed events
// to a screen while it waits for them, the millisecond clock stepping with
// every read.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/dbox.h"
#include "game/game.h"
#include "game/main.h"
#include "game/object.h"
#include "game/stubcalls.h"
#include "platform/plat_test.h"
#include "plib/input.h"
#include "plib/zeb/win.h"
#include "tests/support/test_util.h"
#include "tests/support/winmain_fixture.h"
#include "tools/lib/sample.h"

namespace sample_screen {

inline int g_instance_tag;

struct Step {
    std::function<bool()> when;
    std::function<void()> act;
};
inline std::vector<Step> g_steps;
inline size_t g_next = 0;
// Polls since the run began; a run that waits this long for a step that
// never comes is ended through the game's exit, and fails.
inline long g_polls = 0;
constexpr long kPollLimit = 400000;

inline void run_steps() {
    if (++g_polls > kPollLimit) game_loop_exit = 1;
    if (g_next < g_steps.size() && g_steps[g_next].when()) g_steps[g_next++].act();
}

inline int top_window() {
    int ids[64];
    return win_ids_top_down(ids, 64) > 0 ? ids[0] : -1;
}

inline bool top_is(int width) { return top_window() != -1 && win_get_width(top_window()) == width; }

// The dialog boxes shown, as the stand-in records them.
inline std::string boxes() {
    std::string text;
    for (const std::string& box : dbox_shown()) text += "dialog_out(" + box + ")\n";
    return text;
}

class SampleScreen : public testing::Test {
 protected:
    void SetUp() override {
        debug_capture_start();
        std::string error;
        ASSERT_EQ(sample_write(".", &error), 0) << error;
        static HINSTANCE const instance = reinterpret_cast<HINSTANCE>(&g_instance_tag);
        ASSERT_NO_FATAL_FAILURE(winmain_fixture_start(instance));
        plat_test_set_clock(100000);
        char program[] = "dunmarl2";
        char* argv[] = {program};
        ASSERT_EQ(game_init("DUNMARL II", 0, 0, 0, 1, argv), 0) << debug_captured();
        game_up = true;
        ASSERT_NE(obj_dude, nullptr);
        g_steps.clear();
        g_next = 0;
        input_add_background_process(run_steps);
        plat_test_step_clock(1);
        stub_calls().clear();
        dbox_shown().clear();
    }
    void TearDown() override {
        plat_test_step_clock(0);
        input_remove_background_process(run_steps);
        if (game_up) game_exit();
        plat_test_use_real_clock();
        debug_capture_stop();
    }

    // Sets the steps for the next screen run.
    static void steps(std::vector<Step> list) {
        g_steps = std::move(list);
        g_next = 0;
        g_polls = 0;
    }
    // After a run: every step happened and none was waited for in vain.
    static void expect_steps_taken() {
        EXPECT_EQ(g_next, g_steps.size()) << "steps taken; boxes:\n" << boxes();
        EXPECT_LE(g_polls, kPollLimit) << "the run waited for a step that did not come";
        game_loop_exit = 0;
    }

    bool game_up = false;
};

}  // namespace sample_screen
