// Scripts on the headless UI world: an interpreter with the UI library over
// the window system of ui_test_util.h, and a driver that performs one step of
// posted input (a move, a button, a key, a call, or waiting for a condition)
// at every input step, so that the library's modal loops can be driven from a
// test.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "int/dialog.h"
#include "int/intlib.h"
#include "plib/input.h"
#include "tests/int/script_test_util.h"
#include "tests/int/ui_test_util.h"

// A step answers true when it is done; one that waits answers false until
// its condition holds.
using UiStep = std::function<bool()>;
using UiSteps = std::vector<UiStep>;

// The steps of the driver, one per input step while it is armed. Some idle
// steps past the last are allowed (a loop drains input before it returns);
// after those every modal loop is asked to end and the test is told.
inline UiSteps g_ui_steps;
inline size_t g_ui_next_step = 0;
inline int g_ui_overrun = 0;
inline bool g_ui_armed = false;
inline bool g_ui_steps_ran_out = false;

inline void ui_drive() {
    if (!g_ui_armed) return;
    if (g_ui_next_step < g_ui_steps.size()) {
        if (g_ui_steps[g_ui_next_step]()) ++g_ui_next_step;
        return;
    }
    if (++g_ui_overrun < 50) return;
    g_ui_steps_ran_out = true;
    dialogQuit();
    // Every other step, so that loops draining their input see it end.
    if (g_ui_overrun % 2 == 0) input_post_event(27);
}

inline void ui_steps(UiSteps steps) {
    g_ui_steps = std::move(steps);
    g_ui_next_step = 0;
    g_ui_overrun = 0;
    g_ui_steps_ran_out = false;
    g_ui_armed = true;
}

// Disarms the driver: true when every step ran and no loop had to be ended.
inline bool ui_done() {
    g_ui_armed = false;
    return !g_ui_steps_ran_out && g_ui_next_step == g_ui_steps.size();
}

inline UiStep ui_at(int x, int y) {
    return [x, y] {
        mouse_set_position(x, y);
        return true;
    };
}
inline UiStep ui_left(int down) {
    return [down] {
        plat_test_post_mouse_button(0, down);
        return true;
    };
}
inline UiStep ui_code(int code) {
    return [code] {
        input_post_event(code);
        return true;
    };
}
inline UiStep ui_idle() {
    return [] { return true; };
}

// A left click at the point: moved there (a button sees the mouse come in
// before it takes a press), pressed, released, one step each.
inline UiSteps ui_click(int x, int y) {
    return {ui_at(x, y), ui_idle(), ui_left(1), ui_idle(), ui_left(0)};
}

inline UiSteps operator+(UiSteps a, const UiSteps& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class UiScriptTest : public ScriptTest {
 protected:
    void SetUp() override {
        ScriptTest::SetUp();
        start_world();
        // The world's start-up took the debug output; the script log wants it.
        debug_register_func(capture_script_log);
        g_ui_armed = false;
        input_add_background_process(ui_drive);
    }
    void TearDown() override {
        input_remove_background_process(ui_drive);
        ui_stop();
        ScriptTest::TearDown();
    }
    virtual void start_world() { ui_start(); }

    // A script whose start-up code runs the body after making and selecting
    // the window "w" at (0, 0), 320 x 240 in design coordinates; the
    // procedures follow.
    static std::string script(const std::string& body, const std::string& procedures = "") {
        return ".start\npush \"w\"\npush 0\npush 0\npush 320\npush 240\ncreatewin\n"
               "push \"w\"\nselect\n" +
               body + "\nstop_prog\n.proc unused\n" + enter(0) + "push 0\n" + kRet + procedures;
    }

    // A procedure that adds one to the exported variable of its name.
    static std::string counter(const std::string& name, const std::string& extra = "") {
        return ".proc " + name + "\n" + enter(0) + extra + "\nfetch_external @" + name +
               "\npush 1\nadd\nstore_external @" + name + "\npush 0\n" + kRet;
    }
    static std::string exports(const std::vector<std::string>& names) {
        std::string s;
        for (const std::string& n : names) s += "export_var @" + n + "\n";
        return s;
    }

    static void run_scripts() {
        for (int i = 0; i < 5; ++i) updatePrograms();
    }
};
