#include "plib/mouse.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/plat_test.h"
#include "plib/color.h"
#include "plib/input.h"
#include "plib/screen.h"
#include "plib/vcr.h"
#include "plib/zeb/button.h"
#include "plib/zeb/win.h"
#include "plib/zeb/windraw.h"
#include "plib/zeb/winmain.h"
#include "tests/support/test_util.h"
#include "tests/support/winmain_fixture.h"
#include "tools/lib/colorpal.h"
#include "tools/lib/fonfont.h"

namespace {

int g_instance_tag;
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(&g_instance_tag);
const char kTitle[] = "mouse test";

// The test palette: the arrow's three colours and the window colours, each an
// entry of its own; every other entry unused.
enum { kBlack = 0, kGrey = 1, kWhite = 2, kGreen = 10, kBlue = 11, kYellow = 12 };
const unsigned char kEntries[][4] = {
    {kBlack, 0, 0, 0},  {kGrey, 16, 16, 16}, {kWhite, 63, 63, 63},
    {kGreen, 0, 50, 0}, {kBlue, 0, 0, 50},   {kYellow, 50, 50, 0},
};

void write_test_palette() { winmain_fixture_write_palette(kEntries, std::size(kEntries)); }

// The palette index shown at a screen pixel, -1 outside the screen.
int shown(int x, int y) { return winmain_fixture_shown(x, y); }

// The arrow as cursor values: 0 transparent, 1 outline, 15 fill.
const unsigned char kArrow[8][8] = {
    {1, 1, 1, 1, 1, 1, 1, 0},     {1, 15, 15, 15, 15, 15, 1, 0}, {1, 15, 15, 15, 15, 1, 1, 0},
    {1, 15, 15, 15, 15, 1, 1, 0}, {1, 15, 15, 15, 15, 15, 1, 1}, {1, 15, 1, 1, 15, 15, 15, 1},
    {1, 1, 1, 1, 1, 15, 15, 1},   {0, 0, 0, 0, 1, 1, 1, 1},
};

// What the arrow at (left, top) shows over a background of one colour.
int arrow_pixel(int col, int row, int background) {
    switch (kArrow[row][col]) {
        case 1:
            return kGrey;
        case 15:
            return kWhite;
        default:
            return background;
    }
}

// The first difference between the screen and the arrow drawn at (left, top)
// over the background, as text; empty when they agree.
std::string arrow_mismatch(int left, int top, int background) {
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            int want = arrow_pixel(col, row, background);
            int got = shown(left + col, top + row);
            if (got != want) {
                return "pixel (" + std::to_string(col) + ", " + std::to_string(row) + ") shows " +
                       std::to_string(got) + ", not " + std::to_string(want);
            }
        }
    }
    return "";
}

// Every pixel of the rectangle shows the colour.
bool area_is(int left, int top, int width, int height, int colour) {
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            if (shown(x, y) != colour) return false;
        }
    }
    return true;
}

// The window system up over a green screen-wide window, the clock frozen.
class MouseTest : public testing::Test {
 protected:
    void SetUp() override {
        plat_test_set_clock(100000);
        ASSERT_NO_FATAL_FAILURE(winmain_fixture_start(kInstance));
        ASSERT_EQ(fonfont_write_file("font0.fon", fonfont_from_design(128, 1)), 0);
        write_test_palette();
        start();
    }
    void TearDown() override {
        // The window and the mouse outlive the test: a button a test left
        // down would stay down for the next (and playback would wait for it
        // to go up for ever), a sensitivity it set would scale the next one's
        // motion.
        for (int button = 0; button < 3; ++button) plat_test_post_mouse_button(button, 0);
        mouse_set_sensitivity(1.0);
        win_exit();
        plat_test_use_real_clock();
    }

    void start() {
        win_set_title(kTitle);
        ASSERT_EQ(win_init(screen_mode_640x480, screen_directdraw_exit, 0), 0);
        ASSERT_EQ(mouse_is_initialised(), 1);
        background_ = win_add(0, 0, 640, 480, kGreen, 0);
        ASSERT_NE(background_, -1);
        win_refresh(background_);
    }

    // One poll of the device as the input loop makes it.
    void poll() { mouse_poll(); }

    Rect cursor() {
        Rect r;
        mouse_get_cursor_rect(&r);
        return r;
    }

    int background_ = -1;
};

TEST_F(MouseTest, StartsHiddenMidScreenWithTheArrowAndIgnoresTheDeviceUntilShown) {
    EXPECT_EQ(mouse_is_hidden(), 1);
    Rect r = cursor();
    EXPECT_EQ(r.left, 319);
    EXPECT_EQ(r.top, 239);
    EXPECT_EQ(r.right, 326);
    EXPECT_EQ(r.bottom, 246);
    int x, y;
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
    EXPECT_TRUE(area_is(319, 239, 8, 8, kGreen)) << "a hidden cursor is not drawn";

    ASSERT_EQ(plat_test_post_mouse_motion(30, 20), 0);
    ASSERT_EQ(plat_test_post_mouse_button(0, 1), 0);
    poll();
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
    EXPECT_EQ(mouse_get_buttons(), 0);

    mouse_show_cursor();
    EXPECT_EQ(mouse_is_hidden(), 0);
    EXPECT_EQ(arrow_mismatch(319, 239, kGreen), "");
}

TEST_F(MouseTest, ButtonBitsFollowPressHoldRepeatAndRelease) {
    mouse_show_cursor();
    // Each step: ms to let pass first, the raw buttons, the bits expected.
    struct Step {
        unsigned advance;
        int raw;
        int bits;
    } steps[] = {
        {0, 0, 0},
        {10, kMouseRawLeft, kMouseLeftDown},
        {100, kMouseRawLeft, kMouseLeftHeld},
        {150, kMouseRawLeft, kMouseLeftHeld},  // 250 ms since the press: not more
        {1, kMouseRawLeft, kMouseLeftHeld | kMouseLeftDown},
        {250, kMouseRawLeft, kMouseLeftHeld},
        {1, kMouseRawLeft, kMouseLeftHeld | kMouseLeftDown},
        {5, kMouseRawLeft | kMouseRawRight, kMouseLeftHeld | kMouseRightDown},
        {5, kMouseRawRight, kMouseLeftUp | kMouseRightHeld},
        {5, kMouseRawRight, kMouseRightHeld},
        {300, kMouseRawRight, kMouseRightHeld | kMouseRightDown},
        {5, 0, kMouseRightUp},
        {5, 0, 0},
        {5, kMouseRawLeft | kMouseRawRight, kMouseLeftDown | kMouseRightDown},
        {5, 0, kMouseLeftUp | kMouseRightUp},
    };
    int n = 0;
    for (const Step& s : steps) {
        plat_test_advance_clock(s.advance);
        mouse_update(0, 0, s.raw);
        EXPECT_EQ(mouse_get_buttons(), s.bits) << "step " << n << " (raw " << s.raw << ")";
        ++n;
    }
}

TEST_F(MouseTest, TheDeviceButtonsGiveTheSameBitsAndAFailedReadReleasesThem) {
    mouse_show_cursor();
    ASSERT_EQ(plat_test_post_mouse_button(0, 1), 0);
    poll();
    EXPECT_EQ(mouse_get_buttons(), kMouseLeftDown);
    poll();
    EXPECT_EQ(mouse_get_buttons(), kMouseLeftHeld);
    plat_test_advance_clock(251);
    poll();
    EXPECT_EQ(mouse_get_buttons(), kMouseLeftHeld | kMouseLeftDown);

    // A read that fails counts as no button at all.
    plat_test_fail_dinput("mouse:GetDeviceState");
    poll();
    EXPECT_EQ(mouse_get_buttons(), kMouseLeftUp);

    ASSERT_EQ(plat_test_post_mouse_button(1, 1), 0);
    poll();
    EXPECT_EQ(mouse_get_buttons(), kMouseLeftDown | kMouseRightDown)
        << "the left button is still down on the device";
    ASSERT_EQ(plat_test_post_mouse_button(0, 0), 0);
    ASSERT_EQ(plat_test_post_mouse_button(1, 0), 0);
    poll();
    EXPECT_EQ(mouse_get_buttons(), kMouseLeftUp | kMouseRightUp);
    poll();
    EXPECT_EQ(mouse_get_buttons(), 0);
}

TEST_F(MouseTest, MotionStopsTheHotSpotAtTheScreenEdgesWhileTheImageMayPassThem) {
    mouse_show_cursor();
    struct Case {
        int dx, dy;
        int x, y;  // the pointed position after the motion, from (320, 240)
    } cases[] = {
        {1000, 0, 639, 240}, {-1000, 0, 0, 240},   {0, 1000, 320, 479},
        {0, -1000, 320, 0},  {319, 239, 639, 479}, {-320, -240, 0, 0},
        {10, -10, 330, 230}, {32767, 0, 639, 240}, {0, -32768, 320, 0},
    };
    for (const Case& c : cases) {
        mouse_set_position(320, 240);
        mouse_update(c.dx, c.dy, 0);
        int x, y;
        mouse_get_position(&x, &y);
        EXPECT_EQ(x, c.x) << "motion " << c.dx << ", " << c.dy;
        EXPECT_EQ(y, c.y) << "motion " << c.dx << ", " << c.dy;
    }

    mouse_set_position(320, 240);
    mouse_update(1000, 1000, 0);
    Rect r = cursor();
    EXPECT_EQ(r.left, 638);
    EXPECT_EQ(r.right, 645) << "the image reaches past the right edge";
    // The part on the screen is drawn, the rest is cut off.
    EXPECT_EQ(shown(638, 478), arrow_pixel(0, 0, kGreen));
    EXPECT_EQ(shown(639, 479), arrow_pixel(1, 1, kGreen));
}

TEST_F(MouseTest, MotionIsTakenAsSigned16BitValues) {
    mouse_show_cursor();
    struct Case {
        int dx;
        int x;
    } cases[] = {{0xFFFF, 319}, {0x10005, 325}, {-0x10003, 317}, {0x8000 + 0x10000, 0}};
    for (const Case& c : cases) {
        mouse_set_position(320, 240);
        mouse_update(c.dx, 0, 0);
        int x, y;
        mouse_get_position(&x, &y);
        EXPECT_EQ(x, c.x) << "dx " << c.dx;
    }
}

TEST_F(MouseTest, SensitivityScalesTheDeviceMotionAndRefusesValuesOutsideItsRange) {
    EXPECT_EQ(mouse_get_sensitivity(), 1.0);
    struct Setting {
        double value;
        double kept;
    } settings[] = {
        {2.0, 1.0}, {0.0, 1.0}, {-0.5, 1.0}, {NAN, 1.0}, {5.0, 1.0}, {1.99, 1.99}, {0.01, 0.01},
    };
    for (const Setting& s : settings) {
        mouse_set_sensitivity(1.0);
        mouse_set_sensitivity(s.value);
        EXPECT_EQ(mouse_get_sensitivity(), s.kept) << "setting " << s.value;
    }

    mouse_show_cursor();
    mouse_set_sensitivity(0.5);
    struct Motion {
        int dx, dy;
        int x, y;  // the pointed position after it, from (320, 240)
    } motions[] = {{1, 1, 320, 240}, {10, -10, 325, 235}, {-3, 3, 319, 241}, {7, 0, 323, 240}};
    for (const Motion& m : motions) {
        mouse_set_position(320, 240);
        ASSERT_EQ(plat_test_post_mouse_motion(m.dx, m.dy), 0);
        poll();
        int x, y;
        mouse_get_position(&x, &y);
        EXPECT_EQ(x, m.x) << "motion " << m.dx << ", " << m.dy;
        EXPECT_EQ(y, m.y) << "motion " << m.dx << ", " << m.dy;
    }
}

// Polls until the pointed position is (x, y), at most `most` times; the
// number of polls it took, or -1 when it did not get there.
int polls_until_at(int x, int y, int most) {
    for (int n = 1; n <= most; ++n) {
        mouse_poll();
        int px, py;
        mouse_get_position(&px, &py);
        if (px == x && py == y) return n;
    }
    return -1;
}

std::string position_text() {
    int x, y;
    mouse_get_position(&x, &y);
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

TEST_F(MouseTest, ThePointerComesUnderTheHostsPointerWhereverItEntersAndStaysWhereItLeft) {
    mouse_show_cursor();
    // Each sensitivity changes what the mouse's motion does to the pointer;
    // the host's pointer still takes it to where it is: at once at the
    // default, within a few polls after a change, and then at once or in a
    // step more where the scale makes no motion land on the place.
    struct Case {
        double sensitivity;
        int first_polls;  // for the first place after the change
        int later_polls;  // for every place after that
    };
    const Case cases[] = {{1.0, 1, 1}, {1.5, 8, 2}, {1.99, 8, 3}, {0.5, 8, 2},
                          {0.3, 8, 2}, {1.0, 8, 1}};
    struct Place {
        int x, y;
    };
    const Place places[] = {{100, 100}, {600, 50}, {2, 477}, {639, 0}, {320, 240}, {317, 243}};
    for (const Case& c : cases) {
        SCOPED_TRACE("sensitivity " + std::to_string(c.sensitivity));
        mouse_set_sensitivity(c.sensitivity);
        ASSERT_EQ(plat_test_move_host_pointer(-40, 200), 0);  // away from the window
        bool first = true;
        for (const Place& p : places) {
            // In at one place, then moved to the next over the window.
            ASSERT_EQ(plat_test_move_host_pointer(p.x, p.y), 0);
            int polls = polls_until_at(p.x, p.y, first ? c.first_polls : c.later_polls);
            EXPECT_NE(polls, -1) << "to (" << p.x << ", " << p.y << "), at " << position_text();
            first = false;
            // Arrived, it stays.
            mouse_poll();
            EXPECT_EQ(position_text(), "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
        }
        // Leaving, however far off, it stays where the host's pointer last was
        // over the window, off the screen's edge.
        ASSERT_EQ(plat_test_move_host_pointer(317, 243), 0);
        ASSERT_EQ(plat_test_move_host_pointer(900, 700), 0);
        for (int n = 0; n < 3; ++n) mouse_poll();
        EXPECT_EQ(position_text(), "(317, 243)") << "left towards a corner";
        ASSERT_EQ(plat_test_move_host_pointer(639, 300), 0);
        polls_until_at(639, 300, 8);
        ASSERT_EQ(plat_test_move_host_pointer(700, 300), 0);
        for (int n = 0; n < 8; ++n) mouse_poll();
        EXPECT_EQ(position_text(), "(638, 300)") << "left across the right edge";
    }
}

TEST_F(MouseTest, APointerTheGameMovesItselfStaysUntilTheHostsPointerMovesAgain) {
    mouse_show_cursor();
    ASSERT_EQ(plat_test_move_host_pointer(200, 150), 0);
    ASSERT_EQ(polls_until_at(200, 150, 1), 1);
    // The game puts its pointer back where a menu opened.
    mouse_set_position(50, 60);
    for (int n = 0; n < 3; ++n) mouse_poll();
    EXPECT_EQ(position_text(), "(50, 60)");
    ASSERT_EQ(plat_test_move_host_pointer(201, 150), 0);
    EXPECT_EQ(polls_until_at(201, 150, 1), 1);

    // While the pointer is hidden the device is not read; shown again, the
    // pointer goes to where the host's went meanwhile.
    mouse_hide_cursor();
    ASSERT_EQ(plat_test_move_host_pointer(400, 300), 0);
    mouse_poll();
    EXPECT_EQ(position_text(), "(201, 150)");
    mouse_show_cursor();
    EXPECT_EQ(polls_until_at(400, 300, 1), 1);

    // The hand's own motion, with no window under it, still counts as it comes.
    ASSERT_EQ(plat_test_post_mouse_motion(-5, 7), 0);
    mouse_poll();
    EXPECT_EQ(position_text(), "(395, 307)");
}

TEST_F(MouseTest, DraggingPastTheWindowsEdgeHoldsThePointerThereUntilLetGo) {
    mouse_show_cursor();
    ASSERT_EQ(plat_test_move_host_pointer(300, 200), 0);
    ASSERT_EQ(polls_until_at(300, 200, 1), 1);
    ASSERT_EQ(plat_test_post_mouse_button(0, 1), 0);
    mouse_poll();
    ASSERT_EQ(plat_test_move_host_pointer(800, 250), 0);
    EXPECT_EQ(polls_until_at(639, 250, 1), 1) << "the host keeps a held pointer to the window";
    EXPECT_EQ(mouse_get_buttons() & (kMouseLeftDown | kMouseLeftHeld), kMouseLeftHeld);
    ASSERT_EQ(plat_test_post_mouse_button(0, 0), 0);
    mouse_poll();
    EXPECT_NE(mouse_get_buttons() & kMouseLeftUp, 0);
    // Let go outside, the pointer has left: it stays off the edge.
    for (int n = 0; n < 3; ++n) mouse_poll();
    EXPECT_EQ(position_text(), "(638, 250)");
}

TEST_F(MouseTest, TheCursorIsDrawnOverTheWindowsAndWhatItLeavesIsRepainted) {
    int box = win_add(100, 100, 50, 50, kBlue, 0);
    ASSERT_NE(box, -1);
    win_refresh(box);
    mouse_set_position(121, 121);
    mouse_show_cursor();
    EXPECT_EQ(arrow_mismatch(120, 120, kBlue), "");

    // Half over the blue window, half over the green one.
    mouse_update(26, 0, 0);
    EXPECT_TRUE(area_is(120, 120, 8, 8, kBlue)) << "the old place shows the window again";
    for (int col = 0; col < 8; ++col) {
        int background = 146 + col < 150 ? kBlue : kGreen;
        EXPECT_EQ(shown(146 + col, 120), arrow_pixel(col, 0, background)) << "column " << col;
        EXPECT_EQ(shown(146 + col, 127), arrow_pixel(col, 7, background)) << "column " << col;
    }

    // A window painted under the cursor leaves the cursor on top.
    win_fill_rect(box, 0, 0, 50, 50, kYellow);
    win_refresh(box);
    win_refresh(background_);
    EXPECT_EQ(shown(147, 121), kWhite);
    EXPECT_EQ(shown(146, 120), kGrey);

    mouse_hide_cursor();
    EXPECT_EQ(mouse_is_hidden(), 1);
    EXPECT_TRUE(area_is(146, 120, 4, 8, kYellow));
    EXPECT_TRUE(area_is(150, 120, 4, 8, kGreen));
}

TEST_F(MouseTest, ChangingTheImageKeepsThePointedPositionAndTheHotSpotMovesTheImage) {
    mouse_show_cursor();
    std::vector<unsigned char> image(6 * 4, kYellow);
    image[0] = kBlack;  // transparent
    ASSERT_EQ(mouse_set_cursor_shape(image.data(), 6, 4, 6, 3, 2, kBlack), 0);
    int x, y;
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
    Rect r = cursor();
    EXPECT_EQ(r.left, 317);
    EXPECT_EQ(r.top, 238);
    EXPECT_EQ(r.right, 322);
    EXPECT_EQ(r.bottom, 241);
    EXPECT_EQ(shown(317, 238), kGreen) << "the transparent pixel";
    EXPECT_TRUE(area_is(318, 238, 5, 1, kYellow));
    EXPECT_TRUE(area_is(317, 239, 6, 3, kYellow));
    EXPECT_TRUE(area_is(323, 242, 4, 5, kGreen)) << "the arrow's old pixels are gone";

    unsigned char* pixels;
    int width, height, pitch, hot_x, hot_y, transparent;
    EXPECT_EQ(
        mouse_get_cursor_shape(&pixels, &width, &height, &pitch, &hot_x, &hot_y, &transparent), 0);
    EXPECT_EQ(pixels, image.data());
    EXPECT_EQ(width, 6);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(pitch, 6);
    EXPECT_EQ(hot_x, 3);
    EXPECT_EQ(hot_y, 2);
    EXPECT_EQ(transparent, kBlack);

    mouse_set_hotspot(0, 0);
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
    r = cursor();
    EXPECT_EQ(r.left, 320);
    EXPECT_EQ(r.top, 240);
    EXPECT_TRUE(area_is(317, 238, 3, 2, kGreen));
    EXPECT_TRUE(area_is(321, 240, 5, 1, kYellow));

    // NULL is the arrow again, with its hot spot (1, 1).
    ASSERT_EQ(mouse_set_cursor_shape(nullptr, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(arrow_mismatch(319, 239, kGreen), "");
}

// A hot spot however far out it is asked for lies at most the limit away
// from the image, and the pointed position stays on the screen.
TEST_F(MouseTest, HotSpotsAreBoundedAndThePointerStaysOnTheScreen) {
    mouse_show_cursor();
    std::vector<unsigned char> image(4 * 4, kYellow);
    struct Case {
        int x, y;              // asked for
        int bound_x, bound_y;  // given
    } cases[] = {
        {INT_MAX, INT_MIN, kMouseHotSpotLimit, -kMouseHotSpotLimit},
        {INT_MIN, INT_MAX, -kMouseHotSpotLimit, kMouseHotSpotLimit},
        {-7, 40000, -7, kMouseHotSpotLimit},
    };
    for (bool through_shape : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.x << "," << c.y << (through_shape ? " shape" : " hot spot"));
            if (through_shape) {
                ASSERT_EQ(mouse_set_cursor_shape(image.data(), 4, 4, 4, c.x, c.y, kBlack), 0);
            } else {
                mouse_set_hotspot(c.x, c.y);
            }
            int hot_x = 0, hot_y = 0;
            mouse_get_hotspot(&hot_x, &hot_y);
            EXPECT_EQ(hot_x, c.bound_x);
            EXPECT_EQ(hot_y, c.bound_y);
            int x = -1, y = -1;
            mouse_get_position(&x, &y);
            EXPECT_TRUE(x >= 0 && x <= 639 && y >= 0 && y <= 479) << x << "," << y;
        }
    }
}

TEST_F(MouseTest, ImagesThatCannotBeUsedAreRefusedAndTheOldOneKept) {
    mouse_show_cursor();
    std::vector<unsigned char> image(64, kYellow);
    struct Case {
        const char* what;
        int width, height, pitch;
    } cases[] = {
        {"no width", 0, 4, 4},        {"no height", 4, 0, 4},
        {"negative width", -4, 4, 4}, {"pitch below width", 8, 4, 7},
        {"negative pitch", 4, 4, -4}, {"huge", 0x10000, 0x10000, 0x10000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mouse_set_cursor_shape(image.data(), c.width, c.height, c.pitch, 0, 0, kBlack),
                  -1)
            << c.what;
        EXPECT_EQ(arrow_mismatch(319, 239, kGreen), "") << c.what;
    }

    // No memory for a new size.
    plat_test_fail_heap(0, -1);
    int result = mouse_set_cursor_shape(image.data(), 4, 4, 4, 0, 0, kBlack);
    plat_test_fail_heap(0, 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(mouse_is_hidden(), 0);
    EXPECT_EQ(arrow_mismatch(319, 239, kGreen), "");
}

TEST_F(MouseTest, AnAnimatedCursorStepsThroughItsFramesOnTheClock) {
    mouse_show_cursor();
    // Three frames of 2 x 2, each one colour.
    const unsigned char colours[3] = {kYellow, kBlue, kWhite};
    std::vector<unsigned char> frames;
    for (unsigned char c : colours) frames.insert(frames.end(), 4, c);
    ASSERT_EQ(mouse_set_animated_cursor(frames.data(), 3, 1, 2, 2, 0, 0, kBlack, 100), 0);
    mouse_set_position(50, 50);
    mouse_show_cursor();
    EXPECT_TRUE(area_is(50, 50, 2, 2, kBlue));

    unsigned char* got_frames;
    int count, width, height, hot_x, hot_y, transparent, delay;
    ASSERT_EQ(mouse_get_animated_cursor(&got_frames, &count, &width, &height, &hot_x, &hot_y,
                                        &transparent, &delay),
              0);
    EXPECT_EQ(got_frames, frames.data());
    EXPECT_EQ(count, 3);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(delay, 100);

    // The frame changes once the delay has passed, at the next poll.
    struct Step {
        unsigned advance;
        int colour;
    } steps[] = {{99, kBlue}, {1, kWhite}, {50, kWhite}, {50, kYellow}, {100, kBlue}};
    for (const Step& s : steps) {
        plat_test_advance_clock(s.advance);
        input_poll();
        EXPECT_TRUE(area_is(50, 50, 2, 2, s.colour)) << "after " << s.advance << " ms more";
    }

    // A still image ends the animation.
    ASSERT_EQ(mouse_set_cursor_shape(nullptr, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(mouse_get_animated_cursor(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr),
              -1);
    plat_test_advance_clock(500);
    input_poll();
    EXPECT_EQ(arrow_mismatch(49, 49, kGreen), "");
}

TEST_F(MouseTest, AnAnimatedCursorRefusesFramesOutsideItsImages) {
    std::vector<unsigned char> frames(12, kYellow);
    struct Case {
        const char* what;
        unsigned char* frames;
        int count, start, width, height;
    } cases[] = {
        {"no frames", nullptr, 3, 0, 2, 2},
        {"no count", frames.data(), 0, 0, 2, 2},
        {"start past the end", frames.data(), 3, 3, 2, 2},
        {"negative start", frames.data(), 3, -1, 2, 2},
        {"no width", frames.data(), 3, 0, 0, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mouse_set_animated_cursor(c.frames, c.count, c.start, c.width, c.height, 0, 0,
                                            kBlack, 100),
                  -1)
            << c.what;
        EXPECT_EQ(mouse_get_animated_cursor(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr),
                  -1)
            << c.what;
    }
}

TEST_F(MouseTest, RectTestsUseTheHotSpotForPointingAndTheImageForOverlap) {
    // The arrow covers 319-326 x 239-246; its hot spot is (320, 240).
    struct Case {
        int left, top, right, bottom;
        int hotspot, overlap;
    } cases[] = {
        {320, 240, 320, 240, 1, 1}, {0, 0, 319, 479, 0, 1},     {321, 0, 639, 479, 0, 1},
        {0, 0, 318, 479, 0, 0},     {327, 0, 639, 479, 0, 0},   {0, 247, 639, 479, 0, 0},
        {0, 246, 639, 479, 0, 1},   {300, 200, 400, 300, 1, 1}, {0, 0, 639, 239, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mouse_hotspot_in_rect(c.left, c.top, c.right, c.bottom), c.hotspot)
            << c.left << "," << c.top << " - " << c.right << "," << c.bottom;
        EXPECT_EQ(mouse_cursor_in_rect(c.left, c.top, c.right, c.bottom), c.overlap)
            << c.left << "," << c.top << " - " << c.right << "," << c.bottom;
    }

    win_exit();
    EXPECT_EQ(mouse_is_initialised(), 0);
    EXPECT_EQ(mouse_hotspot_in_rect(0, 0, 639, 479), 0);
    EXPECT_EQ(mouse_cursor_in_rect(0, 0, 639, 479), 0);
}

TEST_F(MouseTest, IdleTimeCountsWhileNothingMovesAndTheCursorIsShown) {
    EXPECT_EQ(mouse_idle_time(), 0u) << "hidden";
    mouse_show_cursor();
    mouse_update(0, 0, 0);
    plat_test_advance_clock(700);
    EXPECT_EQ(mouse_idle_time(), 700u);

    mouse_update(3, 0, 0);
    EXPECT_EQ(mouse_idle_time(), 0u) << "motion ends the idle period";
    mouse_update(0, 0, 0);
    plat_test_advance_clock(40);
    EXPECT_EQ(mouse_idle_time(), 40u);

    mouse_update(0, 0, kMouseRawLeft);
    plat_test_advance_clock(40);
    mouse_update(0, 0, kMouseRawLeft);
    EXPECT_EQ(mouse_idle_time(), 0u) << "a held button is not idle";
    mouse_update(0, 0, 0);
    mouse_update(0, 0, 0);
    plat_test_advance_clock(25);
    EXPECT_EQ(mouse_idle_time(), 25u);
    mouse_reset_idle();
    plat_test_advance_clock(5);
    EXPECT_EQ(mouse_idle_time(), 5u);

    mouse_disable();
    EXPECT_EQ(mouse_idle_time(), 0u) << "disabled";
}

TEST_F(MouseTest, ADisabledMouseIgnoresTheDevice) {
    mouse_show_cursor();
    mouse_disable();
    EXPECT_EQ(mouse_is_disabled(), 1);
    ASSERT_EQ(plat_test_post_mouse_motion(10, 10), 0);
    ASSERT_EQ(plat_test_post_mouse_button(0, 1), 0);
    poll();
    int x, y;
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(mouse_get_buttons(), 0);

    // The device is not read meanwhile, so it still holds that motion.
    mouse_enable();
    EXPECT_EQ(mouse_is_disabled(), 0);
    ASSERT_EQ(plat_test_post_mouse_motion(5, 7), 0);
    poll();
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, 335);
    EXPECT_EQ(y, 257);
    EXPECT_EQ(mouse_get_buttons(), kMouseLeftDown);
}

TEST_F(MouseTest, RawReadsAddTheMotionUnscaledAndUnclamped) {
    mouse_set_sensitivity(0.5);
    int x, y, buttons;
    ASSERT_EQ(plat_test_post_mouse_motion(500, -300), 0);
    ASSERT_EQ(plat_test_post_mouse_button(1, 1), 0);
    mouse_read_raw(&x, &y, &buttons);
    EXPECT_EQ(x, 319 + 500);
    EXPECT_EQ(y, 239 - 300);
    EXPECT_EQ(buttons, kMouseRightDown);
    EXPECT_EQ(mouse_get_buttons(), kMouseRightDown);

    ASSERT_EQ(plat_test_post_mouse_motion(1, 1), 0);
    mouse_read_raw(&x, &y, &buttons);
    EXPECT_EQ(x, 820);
    EXPECT_EQ(y, -60);
    EXPECT_EQ(buttons, kMouseRightDown) << "still held";

    // The cursor itself did not move.
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
}

void put_be32(std::vector<uint8_t>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

// A recording written from the file layout: the start record with the
// pointed position (100, 80) and layout 0, then one mouse record far later,
// at the same time (so that playback never waits on the frozen clock).
void write_recording(const char* name) {
    std::vector<uint8_t> b;
    for (uint32_t v : {1u, 0u, 0u, 100u, 80u, 0u}) put_be32(&b, v);
    for (uint32_t v : {3u, 0u, 1000u, 5u, 0u, 0u}) put_be32(&b, v);
    write_host_file(name, b);
}

std::vector<int> g_end_reasons;
void note_end(int reason) { g_end_reasons.push_back(reason); }

TEST_F(MouseTest, DuringPlaybackTheRealMouseOnlyEndsItWhenTheStopFlagsAsk) {
    mouse_show_cursor();
    write_recording("play.vcr");
    struct Case {
        const char* what;
        int flags;
        int dx, button;  // the player's motion, and button (-1 none)
        bool ends;
    } cases[] = {
        {"no flags: motion and clicks are ignored", 0, 30, 0, false},
        {"stop on motion: a click is ignored", kVcrStopOnMotion, 0, 0, false},
        {"stop on motion", kVcrStopOnMotion, 30, -1, true},
        {"stop on click: motion is ignored", kVcrStopOnClick, 30, -1, false},
        {"stop on click, with the right button", kVcrStopOnClick, 0, 1, true},
    };
    for (const Case& c : cases) {
        g_end_reasons.clear();
        ASSERT_EQ(vcr_play("play.vcr", c.flags, note_end), 1) << c.what;
        input_poll();  // the start record puts the cursor at (100, 80)
        int x, y;
        mouse_get_position(&x, &y);
        ASSERT_EQ(x, 100) << c.what;

        if (c.dx != 0) {
            ASSERT_EQ(plat_test_post_mouse_motion(c.dx, 0), 0);
        }
        if (c.button >= 0) {
            ASSERT_EQ(plat_test_post_mouse_button(c.button, 1), 0);
        }
        input_poll();
        input_poll();
        mouse_get_position(&x, &y);
        EXPECT_EQ(x, 100) << c.what << ": the player's hand moved the cursor";
        if (c.ends) {
            EXPECT_EQ(vcr_get_state(), kVcrIdle) << c.what;
            EXPECT_EQ(g_end_reasons, std::vector<int>{kVcrEndedByPlayer}) << c.what;
        } else {
            EXPECT_EQ(vcr_get_state(), kVcrPlaying) << c.what;
            EXPECT_EQ(mouse_get_buttons(), 0) << c.what;
            EXPECT_EQ(g_end_reasons, std::vector<int>{}) << c.what;
            vcr_stop();
            input_poll();
        }
        if (c.button >= 0) {
            ASSERT_EQ(plat_test_post_mouse_button(c.button, 0), 0);
        }
        input_poll();
        ASSERT_EQ(vcr_get_state(), kVcrIdle) << c.what;
    }
}

// ---- What the display presents ----

// The colour the display shows for a palette index.
uint32_t shown_colour(int index) {
    uint8_t rgb[768];
    if (plat_test_primary_palette(rgb) != 0) return 0xFFFFFFFFu;
    return uint32_t(rgb[index * 3]) << 16 | uint32_t(rgb[index * 3 + 1]) << 8 | rgb[index * 3 + 2];
}

// The places (image's top left corner) where a presented picture shows the
// whole arrow over any background.
std::vector<std::pair<int, int>> arrows_in(const PlatTestPicture& p) {
    uint32_t outline = shown_colour(kGrey);
    uint32_t fill = shown_colour(kWhite);
    auto at = [&](int x, int y) { return p.colours[size_t(y) * size_t(p.width) + size_t(x)]; };
    std::vector<std::pair<int, int>> found;
    for (int top = 0; top + 8 <= p.height; ++top) {
        for (int left = 0; left + 8 <= p.width; ++left) {
            if (at(left, top) != outline || at(left + 1, top + 1) != fill) continue;
            bool whole = true;
            for (int row = 0; row < 8 && whole; ++row) {
                for (int col = 0; col < 8 && whole; ++col) {
                    int kind = kArrow[row][col];
                    if (kind != 0)
                        whole = at(left + col, top + row) == (kind == 1 ? outline : fill);
                }
            }
            if (whole) found.emplace_back(left, top);
        }
    }
    return found;
}

// The cursor as the display shows it after every hand-back of the program:
// the test clock makes every one that follows a change present it.
class MousePresentTest : public MouseTest {
 protected:
    void SetUp() override {
        plat_test_keep_presents(400);
        MouseTest::SetUp();
    }
    void TearDown() override {
        plat_test_keep_presents(0);
        MouseTest::TearDown();
    }

    // Each picture kept from index first on, checked for exactly one arrow.
    void expect_one_arrow_in_each(int first, const std::string& what) {
        for (int i = first; i < plat_test_kept_count(); ++i) {
            PlatTestPicture p = {};
            ASSERT_EQ(plat_test_kept_present(i, &p), 0);
            std::vector<std::pair<int, int>> found = arrows_in(p);
            std::string places;
            for (const auto& [x, y] : found) {
                places += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
            EXPECT_EQ(found.size(), 1u) << what << ": picture " << i << " shows the arrow at"
                                        << (places.empty() ? " no place" : places);
        }
    }
};

TEST_F(MousePresentTest, TheStartUpShowsItsFirstPictureWholeInItsFirstPresent) {
    // Up to here: the window system started and a screen-wide window painted.
    int box = win_add(200, 150, 120, 80, kBlue, 0);
    ASSERT_NE(box, -1);
    win_refresh(box);
    mouse_show_cursor();
    EXPECT_EQ(plat_test_kept_count(), 0) << "nothing is shown while the start-up draws";

    input_get_event();
    ASSERT_EQ(plat_test_kept_count(), 1);
    PlatTestPicture p = {};
    ASSERT_EQ(plat_test_kept_present(0, &p), 0);
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 480);
    // Exactly what the start-up drew, cursor and all.
    int wrong = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            wrong += p.colours[y * 640 + x] != shown_colour(shown(x, y)) ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(arrows_in(p), (std::vector<std::pair<int, int>>{{319, 239}}));
}

TEST_F(MousePresentTest, EveryPresentedPictureShowsTheCursorOnce) {
    int left = win_add(80, 80, 220, 160, kBlue, 0);
    int right = win_add(260, 200, 240, 160, kYellow, 0);
    ASSERT_NE(left, -1);
    ASSERT_NE(right, -1);
    win_refresh(left);
    // A button that shows another image while the cursor is over it and another
    // again while it is pressed.
    std::vector<unsigned char> normal(40 * 30, kGreen), hover(40 * 30, kBlue),
        pressed(40 * 30, kBlack);
    ASSERT_NE(button_add(right, 60, 40, 40, 30, -1, -1, -1, -1, normal.data(), pressed.data(),
                         hover.data(), 0),
              -1);
    win_refresh(right);
    mouse_show_cursor();
    input_get_event();
    int first = plat_test_kept_count();
    ASSERT_EQ(first, 1);

    // Across both windows, onto the button and off again, in steps of the
    // device's motion; each step is one frame of the input loop.
    const int kSteps[][2] = {{-100, -100}, {0, 60}, {60, 20}, {30, 30},  {20, 10}, {5, 3},
                             {0, 0},       {1, 1},  {-8, 4},  {90, -40}, {-3, 90}, {-200, 0}};
    int frames = 0;
    for (const auto& step : kSteps) {
        ASSERT_EQ(plat_test_post_mouse_motion(step[0], step[1]), 0);
        input_get_event();
        ++frames;
    }
    int x, y;
    // A press and release on the button, with the cursor over it.
    mouse_get_position(&x, &y);
    ASSERT_EQ(plat_test_post_mouse_motion(340 - x, 255 - y), 0);
    input_get_event();
    mouse_get_position(&x, &y);
    ASSERT_EQ(x, 340);
    ASSERT_EQ(y, 255);
    ASSERT_EQ(plat_test_post_mouse_button(0, 1), 0);
    input_get_event();
    ASSERT_EQ(plat_test_post_mouse_button(0, 0), 0);
    input_get_event();
    frames += 3;
    // A window that opens under the cursor, another that opens beside it, and
    // both closing again; the cursor moves while they stand.
    mouse_get_position(&x, &y);
    int over = win_add(x - 20, y - 20, 60, 50, kGreen, 0);
    ASSERT_NE(over, -1);
    win_refresh(over);
    input_get_event();
    int beside = win_add(10, 10, 50, 40, kYellow, 0);
    win_refresh(beside);
    ASSERT_EQ(plat_test_post_mouse_motion(10, 5), 0);
    input_get_event();
    win_remove(over);
    input_get_event();
    win_remove(beside);
    ASSERT_EQ(plat_test_post_mouse_motion(-40, -30), 0);
    input_get_event();
    frames += 4;

    EXPECT_GE(plat_test_kept_count() - first, frames - 1) << "each frame that changed is shown";
    expect_one_arrow_in_each(0, "moving the cursor and opening and closing windows");
}

TEST_F(MouseTest, TheArrowKeepsItsColoursAcrossRestarts) {
    win_exit();
    start();
    win_exit();
    start();
    mouse_show_cursor();
    EXPECT_EQ(arrow_mismatch(319, 239, kGreen), "");
}

}  // namespace
