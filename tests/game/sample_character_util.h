// A character of the sample game built on the creation screen as a player
// builds one there, and the premades the selection offers: what the sample's
// story is played with.
#pragma once

#include <string>
#include <vector>

#include "game/editor.h"
#include "game/editor_internal.h"
#include "game/proto.h"
#include "game/skill.h"
#include "plib/input.h"
#include "tests/game/sample_screen_util.h"

namespace sample_character {

constexpr int kTab = 9;
constexpr int kEnter = 13;
constexpr int kDown = 336;

// The premades of the selection screen.
inline const std::vector<std::string> kPremades = {"premade\\combat.gcd", "premade\\stealth.gcd",
                                                   "premade\\diplomat.gcd"};

// The blank character the selection's 'c' starts from, made on the creation
// screen by its keys: five '+' raise strength (the first control) to 10,
// which spends the points; Tab moves to the skills, where '+' tags the skill
// under the cursor and Down moves it on; 'n' names the character; Done
// leaves. The screen's result (0 done).
inline int build_in_editor(const std::vector<int>& tagged, const std::string& name = "Kira") {
    proto_dude_reset_character();
    auto on_top = [] { return g_edit.window != -1 && sample_screen::top_window() == g_edit.window; };
    auto key = [on_top](int code) { return sample_screen::Step{on_top, [code] { input_post_event(code); }}; };
    std::vector<sample_screen::Step> steps;
    for (int i = 0; i < 5; ++i) steps.push_back(key('+'));
    for (int i = 0; i < 4; ++i) steps.push_back(key(kTab));
    int cursor = 0;
    for (int skill : tagged) {
        for (; cursor < skill; ++cursor) steps.push_back(key(kDown));
        steps.push_back(key('+'));
    }
    steps.push_back(key('n'));
    auto in_name_window = [] { return g_edit.window != -1 && sample_screen::top_window() != g_edit.window; };
    for (char c : name) steps.push_back({in_name_window, [c] { input_post_event(c); }});
    steps.push_back({in_name_window, [] { input_post_event(kEnter); }});
    steps.push_back(key('d'));
    sample_screen::g_steps = std::move(steps);
    sample_screen::g_next = 0;
    sample_screen::g_polls = 0;
    return CharEditRun(1);
}

}  // namespace sample_character
