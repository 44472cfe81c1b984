// The character selection on the sample game's three premades: turning
// through them, taking one, building or modifying a character and coming
// back, and a premade that does not load.
#include "game/select.h"

#include <gtest/gtest.h>

#include <string>

#include "game/critter.h"
#include "game/editor_internal.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/trait.h"
#include "tests/game/sample_screen_util.h"

namespace {

using namespace sample_screen;

bool selection_on_top() { return top_is(640) && g_edit.window == -1; }

Step key(int code) {
    return {selection_on_top, [code] { input_post_event(code); }};
}

class Selection : public SampleScreen {
 protected:
    int run(std::vector<Step> list) {
        steps(std::move(list));
        const int result = char_select_run();
        expect_steps_taken();
        return result;
    }
    static std::string name() { return critter_display_name(obj_dude); }
};

TEST_F(Selection, NextAndPreviousTurnThroughThePremadesAndWrap) {
    char_select_set_row(0);
    std::string names;
    auto note = [&] { return Step{selection_on_top, [&] { names += name() + " "; }}; };
    EXPECT_EQ(run({note(), key(501), note(), key(333), note(), key(501), note(), key(500), note(), key(331), note(),
                   key(27)}),
              3);
    EXPECT_EQ(names, "Borun Sela Orin Borun Orin Sela ");
    EXPECT_EQ(char_select_row(), 1) << "the row stays for the next run";
}

TEST_F(Selection, TakingAPremadeLeavesThePlayerHoldingIt) {
    char_select_set_row(1);
    EXPECT_EQ(run({key('T')}), 2);
    EXPECT_EQ(name(), "Sela");
    // Her third tag slot and second trait slot are empty.
    int tags[4] = {};
    skill_tagged_get(tags, 4);
    EXPECT_EQ(tags[2], -1);
    int first = 0;
    int second = 0;
    trait_get_selected(&first, &second);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(run({key('b')}), 3);
}

TEST_F(Selection, CancellingTheEditorShowsThePremadeAgainAndThePlayerHoldsIt) {
    char_select_set_row(2);
    auto editor_on_top = [] { return g_edit.window != -1 && top_window() == g_edit.window; };
    std::string in_editor;
    int hit_points = 0;
    int max_hit_points = 0;
    auto look = [&] {
        in_editor = name();
        hit_points = stat_value(obj_dude, kStatCurrentHitPoints);
        max_hit_points = stat_value(obj_dude, kStatMaxHitPoints);
    };
    // Orin, shown, has taken a blow: the blank character is none the worse.
    EXPECT_EQ(run({{selection_on_top, [] { critter_change_hp(obj_dude, -5); }}, key('c'), {editor_on_top, look}, {editor_on_top, [] { input_post_event(27); }},
                   {selection_on_top, [] {}}, key(27)}),
              3);
    EXPECT_EQ(in_editor, "None") << "'c' builds from the blank character";
    EXPECT_EQ(hit_points, max_hit_points) << "the blank character's own hit points, not the premade's";
    EXPECT_EQ(name(), "Orin") << "the premade again";
    // "M" modifies the premade itself.
    EXPECT_EQ(run({key('m'), {editor_on_top, [&] { in_editor = name(); }}, {editor_on_top, [] { input_post_event(27); }},
                   key(27)}),
              3);
    EXPECT_EQ(in_editor, "Orin");
}

TEST_F(Selection, APremadeThatFailsToLoadCannotBeTaken) {
    // A cut character file in the patch folder stands before the archive's.
    make_host_dirs("data/premade");
    write_host_file("data/premade/stealth.gcd", "cut");
    char_select_set_row(0);
    EXPECT_EQ(run({key(501), key('t'), key(501), {selection_on_top, [] {}}, key('t')}), 2);
    EXPECT_TRUE(debug_captured().find("Error in dude init!") != std::string::npos) << debug_captured();
    EXPECT_EQ(name(), "Orin") << "the next premade was taken";
}

}  // namespace
