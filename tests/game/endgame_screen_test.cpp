// The end slides of the sample game, headless: what the pointer shows while
// they run.
#include <gtest/gtest.h>

#include "game/endgame.h"
#include "game/gmouse.h"
#include "game/scripts.h"
#include "tests/game/sample_screen_util.h"
#include "tests/support/sample_start.h"

namespace {

using namespace sample_screen;

class EndgameScreen : public SampleScreen {};

// The slides show the map's pointer, not the arrow the game had.
TEST_F(EndgameScreen, TheSlidesShowTheMapPointer) {
    ASSERT_EQ(sample_start_new_map("artemple.map"), 0) << debug_captured();
    game_set_global_var(1, 1);  // the lamp lit: the sample's slides show
    ASSERT_EQ(gmouse_set_cursor_shape(kGmouseShapeArrow), 0);
    const int before = top_window();
    int shape = -1;
    steps({{[before] { return top_window() != before && top_is(640); },
            [&] { shape = gmouse_get_cursor_shape(); }}});
    EXPECT_EQ(endgameShowSlides(), 0) << debug_captured();
    expect_steps_taken();
    EXPECT_EQ(shape, kGmouseShapeMap);
}

}  // namespace
