// Screens of the sample game under test: the sample written into the test's
// folder and the game started on it headless, with steps that feed events
// to a screen while it waits for them, the millisecond clock stepping with
// every read.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/combat.h"
#include "game/game.h"
#include "game/item.h"
#include "game/main.h"
#include "game/object.h"
#include "game/stat.h"
#include "platform/plat_test.h"
#include "plib/color.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/zeb/win.h"
#include "tests/game/dbox_watch_util.h"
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

// The dialog boxes shown since the test began.
inline std::string boxes() {
    std::string text;
    for (const std::string& box : dbox_shown()) text += "dialog_out(" + box + ")\n";
    return text;
}

// True from the n-th poll it is asked at on.
inline std::function<bool()> after(int polls) {
    auto count = std::make_shared<int>(0);
    return [count, polls] { return ++*count >= polls; };
}
inline Step key(std::function<bool()> when, int code) {
    return {std::move(when), [code] { input_post_event(code); }};
}
// A drag from one screen point to another, a few polls between its parts;
// for a stack, the amount typed into the quantity dialog it asks for (none:
// the dialog's own) and Enter.
inline std::vector<Step> drag(int from_x, int from_y, int to_x, int to_y, const char* stack_amount = nullptr) {
    std::vector<Step> steps = {
        {after(5), [=] { mouse_set_position(from_x, from_y); }},
        {after(3), [] { plat_test_post_mouse_button(0, 1); }},
        {after(5), [=] { mouse_set_position(to_x, to_y); }},
        {after(3), [] { plat_test_post_mouse_button(0, 0); }},
    };
    if (stack_amount == nullptr) return steps;
    for (const char* digit = stack_amount; *digit != 0; ++digit) {
        steps.push_back(key([] { return top_is(259); }, *digit));
    }
    steps.push_back(key([] { return top_is(259); }, 13));
    return steps;
}
// The middle of the object's picture on the screen.
inline void centre_of(const Object* obj, int* x, int* y) {
    Rect r;
    obj_get_rect(const_cast<Object*>(obj), &r);
    *x = (r.left + r.right) / 2;
    *y = (r.top + r.bottom) / 2;
}
// A click of the left button on the object, once the condition holds: the
// pointer put on it, then the press and the release, a few polls apart.
inline std::vector<Step> click_on(std::function<bool()> when, std::function<Object*()> what) {
    return {{std::move(when),
             [what] {
                 int x = 0, y = 0;
                 centre_of(what(), &x, &y);
                 mouse_set_position(x, y);
             }},
            {after(3), [] { plat_test_post_mouse_button(0, 1); }},
            {after(3), [] { plat_test_post_mouse_button(0, 0); }}};
}

// The palette entry the sample's writer draws an 8-bit colour in: the
// nearest of the palette's fixed part, the entries kept for the fighters and
// the keeper left out.
inline int sample_entry(const int (&rgb)[3]) {
    int entry = 1;
    int best = 1 << 30;
    for (int i = 1; i < 228; ++i) {
        const unsigned char* p = color_palette + 3 * i;
        if (sample_fighters_colour(i) || sample_keeper_colour(i) || p[0] > 63 || p[1] > 63 || p[2] > 63) continue;
        const int dr = p[0] * 4 - rgb[0], dg = p[1] * 4 - rgb[1], db = p[2] * 4 - rgb[2];
        if (dr * dr + dg * dg + db * db < best) {
            best = dr * dr + dg * dg + db * db;
            entry = i;
        }
    }
    return entry;
}

// The first object of the prototype on the elevation, or null.
inline Object* object_of(int pid, int elevation = 0) {
    for (Object* o = obj_find_first_at_elevation(elevation); o != nullptr; o = obj_find_next_at_elevation()) {
        if (o->pid == pid) return o;
    }
    return nullptr;
}

// The critter felled by a punch of the player's as a fight fells it: the
// attack's deaths marked, then its results applied, which runs the
// critter's destroy procedure.
inline void kill_with_a_punch(Object* critter) {
    Attack attack;
    combat_attack_init(&attack, obj_dude, critter, kHitModePunch, kHitLocationUncalled);
    attack.defender_damage = stat_value(critter, kStatCurrentHitPoints);
    attack_check_deaths(&attack);
    combat_apply_attack(&attack, 0);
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
        dbox_watch_start();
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
