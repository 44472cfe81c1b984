/*
 * Tests the window manager by starting it on a test platform and reading back palette indices from
 * the screen. A test normally calls start(), which sets the title and passes win_init two counting
 * video callbacks. Windows are then filled with one distinct index apiece, so the index shown at a
 * pixel tells which window was painted there. The counters are shared by the callbacks and the
 * tests, and SetUp resets them. TearDown runs win_exit after each test, so win_exit has to cope
 * with a system that never started or has already been closed.
 */
#include "plib/zeb/win.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/plat_test.h"
#include "plib/color.h"
#include "plib/draw.h"
#include "plib/mouse.h"
#include "plib/screen.h"
#include "plib/text.h"
#include "plib/zeb/windraw.h"
#include "plib/zeb/winmain.h"
#include "tests/support/test_util.h"
#include "tests/support/winmain_fixture.h"
#include "tools/lib/fonfont.h"

namespace {

// Only the address matters: it gives the tests an instance handle that is not null and belongs to
// nothing else.
int g_instance_tag;
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(&g_instance_tag);
const char kTitle[] = "winmgr test";

int g_video_inits = 0;
int g_video_exits = 0;
// Stays 0 for a normal start. A test sets it to make the video callback fail without touching the
// screen mode.
int g_video_result = 0;

// The game's mode, counted; answers g_video_result when that is not 0.
int counted_video_init() {
    // Counted before the failure check, so a refused start counts as an attempt as well. The tests
    // compare this number with the exits.
    ++g_video_inits;
    if (g_video_result != 0) return g_video_result;
    return screen_mode_640x480();
}

void counted_video_exit() {
    ++g_video_exits;
    screen_directdraw_exit();
}

// Asks the platform whether a primary surface exists, with 0 meaning it does. The tests use it to
// see that a failed start or an exit has given the screen back.
bool screen_is_live() {
    PlatTestSurface s = {};
    return plat_test_primary_surface(&s) == 0;
}

// The palette index shown at a screen pixel, -1 without a screen.
// The palette index shown at a screen pixel, -1 outside the screen.
int shown(int x, int y) { return winmain_fixture_shown(x, y); }

// Repaints through the window manager, bare screen included. screen_rect follows the current mode,
// so the call covers the whole screen after a mode change too.
void paint_whole_screen() { win_refresh_screen_rect(&screen_rect); }

// What the Windows entry has done before the game starts the window system,
// and the one bitmap font the text start-up needs.
class WinTest : public testing::Test {
 protected:
    void SetUp() override {
        // A fatal assertion inside a helper only leaves that helper. This wrapper also stops
        // SetUp, so no test goes on with a half-prepared platform.
        ASSERT_NO_FATAL_FAILURE(winmain_fixture_start(kInstance));
        // Must exist before win_init runs, because start-up without a usable font ends with result
        // 3.
        ASSERT_EQ(fonfont_write_file("font0.fon", fonfont_from_design(128, 1)), 0);
        g_video_inits = g_video_exits = g_video_result = 0;
    }
    // Runs for tests that never called start() and for those that already called win_exit, so the
    // call must be harmless in both states.
    void TearDown() override { win_exit(); }

    void start(int flags = 0) {
        // The title has to come first: win_init without one answers 10 and starts nothing.
        win_set_title(kTitle);
        ASSERT_EQ(win_init(counted_video_init, counted_video_exit, flags), 0);
    }

    // A window filled with one palette index, painted.
    int add_shown(int x, int y, int width, int height, int colour, int flags = 0) {
        int id = win_add(x, y, width, height, colour, flags);
        // EXPECT rather than ASSERT, since the ASSERT macros return without a value and cannot be
        // used in a function that returns an id.
        EXPECT_NE(id, -1);
        win_refresh(id);
        return id;
    }
};

TEST_F(WinTest, IdsAreTheLowestFreeOnesAndTheFiftiethWindowIsRefused) {
    start();
    // Id 0 is the screen window, so the ids left for callers are 1 to 49. With all of them taken,
    // the next add gives -1.
    for (int i = 1; i <= 49; ++i) ASSERT_EQ(win_add(i, i, 10, 10, 0, 0), i);
    EXPECT_EQ(win_add(0, 0, 10, 10, 0, 0), -1);

    win_remove(3);
    EXPECT_EQ(win_get(3), nullptr);
    EXPECT_EQ(win_add(0, 0, 10, 10, 0, 0), 3);

    // 49 is released before 1, yet 1 is handed out first: ids do not come back in the order of
    // their release.
    win_remove(49);
    win_remove(1);
    EXPECT_EQ(win_add(0, 0, 10, 10, 0, 0), 1);
    EXPECT_EQ(win_add(0, 0, 10, 10, 0, 0), 49);
    EXPECT_EQ(win_add(0, 0, 10, 10, 0, 0), -1);
}

TEST_F(WinTest, AddRefusesSizesThatDoNotFitTheScreen) {
    start();
    struct Case {
        int width, height;
        bool fits;
    } cases[] = {
        {641, 10, false}, {10, 481, false}, {0, 10, false},   {10, 0, false},
        {-5, 10, false},  {10, -5, false},  {640, 480, true}, {1, 1, true},
    };
    // 640 x 480 covers the screen exactly and is accepted, while 641 or 481 is one pixel too many.
    // Zero and negative sides are refused as well, and 1 x 1 is the smallest window.
    for (const Case& c : cases) {
        int id = win_add(0, 0, c.width, c.height, 0, 0);
        EXPECT_EQ(id != -1, c.fits) << c.width << " x " << c.height;
        if (id != -1) win_remove(id);
    }
}

TEST_F(WinTest, NothingWorksBeforeStartUp) {
    EXPECT_EQ(win_active(), 0);
    EXPECT_EQ(win_add(0, 0, 10, 10, 0, 0), -1);
    EXPECT_EQ(win_get(0), nullptr);
    EXPECT_EQ(win_at_point(5, 5), -1);
    EXPECT_EQ(win_check_all_buttons(), -1);
    // 5 stands for a system that is not running. Later tests get 1 for a mode that is refused and
    // 6 for windows that do not fit the new mode.
    EXPECT_EQ(win_reinit(screen_mode_320x200), 5);
    Rect r;
    EXPECT_EQ(win_get_rect(0, &r), -1);
    // Neither this call nor win_exit has a result to check. The test only needs both to return.
    win_refresh_screen_rect(&screen_rect);
    win_exit();
}

TEST_F(WinTest, UnknownIdsAnswerFailureAndChangeNothing) {
    start();
    int id = add_shown(10, 10, 20, 20, 9);
    int removed = win_add(100, 100, 10, 10, 0, 0);
    win_remove(removed);
    paint_whole_screen();

    // Valid ids run from 0 to 49, so 50 is the first one past the end. The extremes catch index
    // arithmetic that overflows, and the removed id is in range but has no window.
    const int bad[] = {-1, 50, 51, 4000, INT_MIN, INT_MAX, removed};
    for (int b : bad) {
        SCOPED_TRACE(b);
        EXPECT_EQ(win_get(b), nullptr);
        EXPECT_EQ(win_get_buf(b), nullptr);
        EXPECT_EQ(win_get_width(b), -1);
        EXPECT_EQ(win_get_height(b), -1);
        Rect r;
        EXPECT_EQ(win_get_rect(b, &r), -1);
        win_show(b);
        win_hide(b);
        win_move(b, 0, 0);
        win_drag(b);
        win_refresh(b);
        win_refresh_rect(b, &r);
        win_set_blit_func(b, nullptr);
        win_remove(b);
    }
    // The valid window still shows its colour and keeps its position after all the calls with bad
    // ids.
    EXPECT_EQ(shown(15, 15), 9);
    ASSERT_NE(win_get(id), nullptr);
    EXPECT_EQ(win_get(id)->rect.left, 10);
}

TEST_F(WinTest, TheScreenWindowLiesAtTheBottomAndCoversTheScreen) {
    start();
    Window* screen = win_get(0);
    ASSERT_NE(screen, nullptr);
    // The screen window owns no pixels. Code that draws into a window buffer has to expect this
    // null.
    EXPECT_EQ(screen->buffer, nullptr);
    EXPECT_EQ(screen->rect.left, 0);
    EXPECT_EQ(screen->rect.top, 0);
    EXPECT_EQ(screen->rect.right, 639);
    EXPECT_EQ(screen->rect.bottom, 479);
    EXPECT_EQ(win_get_width(0), 640);
    EXPECT_EQ(win_get_height(0), 480);

    int id = add_shown(0, 0, 50, 50, 3);
    // Removing, raising and moving the screen window must all be ignored. If win_show had raised
    // it, the point (20, 20) below would answer 0 instead of the small window's id.
    win_remove(0);
    win_show(0);
    win_move(0, 10, 10);
    EXPECT_EQ(win_get(0), screen);
    EXPECT_EQ(win_get(0)->rect.left, 0);
    EXPECT_EQ(win_at_point(20, 20), id);
    EXPECT_EQ(win_at_point(320, 240), 0);
}

TEST_F(WinTest, NewWindowsGoBelowTheStayOnTopWindows) {
    start();
    int on_top = add_shown(100, 100, 50, 50, 30, kWinStayOnTop);
    int plain = add_shown(100, 100, 50, 50, 40);
    EXPECT_EQ(win_at_point(120, 120), on_top);
    EXPECT_EQ(shown(120, 120), 30);

    // Raising it stops below the stay-on-top window.
    win_show(plain);
    EXPECT_EQ(win_at_point(120, 120), on_top);
    // Checks that painting follows the same stacking order as win_at_point, by repainting the spot
    // from scratch.
    paint_whole_screen();
    EXPECT_EQ(shown(120, 120), 30);

    // A second plain window goes below the stay-on-top one too, above the first.
    int second = add_shown(100, 100, 50, 50, 41);
    EXPECT_EQ(win_at_point(120, 120), on_top);
    // With the top window hidden, the order of the two plain windows becomes visible: first the
    // newer one with 41, then, after win_show, the older one with 40.
    win_hide(on_top);
    EXPECT_EQ(shown(120, 120), 41);
    win_show(plain);
    EXPECT_EQ(shown(120, 120), 40);
    (void)second;

    // A newer stay-on-top window lies above the older, until that is shown again.
    win_show(on_top);
    int newer = add_shown(100, 100, 50, 50, 31, kWinStayOnTop);
    EXPECT_EQ(win_at_point(120, 120), newer);
    EXPECT_EQ(shown(120, 120), 31);
    win_show(on_top);
    EXPECT_EQ(win_at_point(120, 120), on_top);
    EXPECT_EQ(shown(120, 120), 30);
}

TEST_F(WinTest, AWindowThatIsNeverRaisedStaysWhereItIs) {
    start();
    // This flag makes win_show leave the stacking order alone, so the window stays under whatever
    // was added after it.
    int low = add_shown(0, 0, 40, 40, 12, kWinDontRaise);
    int high = add_shown(0, 0, 40, 40, 13);
    win_show(low);
    EXPECT_EQ(win_at_point(5, 5), high);
    EXPECT_EQ(shown(5, 5), 13);

    // Hidden and shown again it only becomes visible, still beneath.
    win_hide(low);
    win_show(low);
    EXPECT_EQ(win_at_point(5, 5), high);
    // Taking the upper window away proves that the lower one did become visible again: its 12
    // appears without another win_show.
    win_remove(high);
    EXPECT_EQ(shown(5, 5), 12);
}

TEST_F(WinTest, MovesKeepTheWindowOnTheScreen) {
    start();
    struct Case {
        int flags, width, height, x, y;
        int left, top;
    } cases[] = {
        {0, 100, 50, -10, 5000, 0, 430},    {0, 100, 50, 1000, 10, 540, 10},
        {0, 100, 50, 12, 34, 12, 34},       {0, 640, 480, 7, 7, 0, 0},
        {kWinAlignX4, 20, 20, 5, 0, 4, 0},  {kWinAlignX4, 20, 20, 6, 0, 8, 0},
        {kWinAlignX4, 20, 20, -3, 0, 0, 0}, {kWinAlignX4, 20, 20, 639, 0, 620, 0},
        {kWinAlignX4, 638, 20, 9, 0, 0, 0},
    };
    // Positions are pulled back until the window fits: a height of 50 at y 5000 gives 480 - 50 =
    // 430. With kWinAlignX4 the left edge goes to the nearest multiple of 4, so 5 becomes 4 and 6
    // becomes 8. A width of 638 leaves a largest left edge of 2, which must end at 0, because 4
    // would push the window off the screen.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", " << c.width << " x "
                                        << c.height << " to (" << c.x << ", " << c.y << ")");
        int id = win_add(300, 200, c.width, c.height, 0, c.flags);
        ASSERT_NE(id, -1);
        win_move(id, c.x, c.y);
        Rect r;
        ASSERT_EQ(win_get_rect(id, &r), 0);
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.top, c.top);
        // Right and bottom are inclusive, hence the - 1.
        EXPECT_EQ(r.right, c.left + c.width - 1);
        EXPECT_EQ(r.bottom, c.top + c.height - 1);
        win_remove(id);

        // win_add places the window by the same rules.
        id = win_add(c.x, c.y, c.width, c.height, 0, c.flags);
        ASSERT_EQ(win_get_rect(id, &r), 0);
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.top, c.top);
        win_remove(id);
    }
}

TEST_F(WinTest, MovingPaintsTheNewPlaceAndUncoversTheOld) {
    start();
    // A screen colour other than 0 makes the uncovered area distinguishable. It is painted before
    // the window is added, so the old place has a known colour to return to.
    win_set_screen_colour(5);
    paint_whole_screen();
    int id = add_shown(10, 10, 20, 20, 50);
    EXPECT_EQ(shown(15, 15), 50);
    win_move(id, 100, 100);
    EXPECT_EQ(shown(15, 15), 5);
    EXPECT_EQ(shown(105, 105), 50);

    // A hidden window paints nothing where it goes.
    win_hide(id);
    win_move(id, 200, 200);
    EXPECT_EQ(shown(205, 205), 5);
    EXPECT_EQ(shown(105, 105), 5);
}

TEST_F(WinTest, RefreshPaintsOnlyTheVisibleParts) {
    start();
    int lower = add_shown(0, 0, 100, 100, 10);
    add_shown(50, 50, 100, 100, 20);

    // Drawing changes the buffer only.
    std::memset(win_get_buf(lower), 11, 100 * 100);
    EXPECT_EQ(shown(25, 25), 10);

    win_refresh(lower);
    // The visible part of the lower window is an L around the overlap, which covers 50 to 99 in
    // both directions. The first three points lie in the L, and (75, 75) and (99, 99) lie in the
    // overlap, where 20 must survive.
    EXPECT_EQ(shown(25, 25), 11);
    EXPECT_EQ(shown(25, 75), 11);
    EXPECT_EQ(shown(75, 25), 11);
    EXPECT_EQ(shown(75, 75), 20);
    EXPECT_EQ(shown(99, 99), 20);
    EXPECT_EQ(shown(120, 120), 20);

    // A rectangle in window coordinates paints that rectangle only.
    std::memset(win_get_buf(lower), 12, 100 * 100);
    // The rectangle is inclusive: pixel (9, 9) gets the new 12, and (10, 10) keeps the 11 from the
    // refresh before.
    Rect corner = {0, 0, 9, 9};
    win_refresh_rect(lower, &corner);
    EXPECT_EQ(shown(5, 5), 12);
    EXPECT_EQ(shown(9, 9), 12);
    EXPECT_EQ(shown(10, 10), 11);
    // Lies wholly under the upper window, so the refresh may not change a pixel on the screen.
    Rect under = {60, 60, 80, 80};
    win_refresh_rect(lower, &under);
    EXPECT_EQ(shown(70, 70), 20);

    // A screen rectangle repaints every window within it, each where visible.
    std::memset(win_get_buf(lower), 13, 100 * 100);
    // Columns 40 to 60 cross both windows and the bare screen below them. The pixel at (30, 30) is
    // outside the band and keeps 11, although its buffer already holds 13.
    Rect band = {40, 0, 60, 479};
    win_refresh_screen_rect(&band);
    EXPECT_EQ(shown(45, 45), 13);
    EXPECT_EQ(shown(55, 55), 20);
    EXPECT_EQ(shown(55, 200), 0);
    EXPECT_EQ(shown(30, 30), 11);
}

// A rectangle is in view exactly where a refresh of it paints every one of
// its pixels on the screen: each answer away from the cursor is checked
// against such a refresh of a buffer filled afresh.
TEST_F(WinTest, ARectangleIsInViewWhereItsRefreshShowsAllOfIt) {
    start();
    const int lower = add_shown(0, 0, 100, 100, 10);
    const int upper = add_shown(50, 50, 100, 100, 20);
    // Lies above the lower window but is hidden, so it must not count as cover for the rectangle
    // in the corner.
    const int hidden = win_add(0, 0, 30, 30, 30, kWinHidden);
    ASSERT_NE(hidden, -1);
    struct Case {
        const char* name;
        Rect rect;
        bool cursor_at_corner;
        bool lower_hidden;
        int in_view;
    };
    const Case cases[] = {
        {"the open corner, under a hidden window", {0, 0, 9, 9}, false, false, 1},
        {"up to the upper window", {0, 0, 49, 49}, false, false, 1},
        {"one pixel under the upper window", {0, 0, 50, 50}, false, false, 0},
        {"under the upper window", {60, 60, 80, 80}, false, false, 0},
        {"past the window's edge", {90, 0, 110, 10}, false, false, 0},
        {"under the cursor", {0, 0, 9, 9}, true, false, 0},
        {"the window hidden", {0, 0, 9, 9}, false, true, 0},
    };
    // Raised before each refresh, so a pixel left over from an earlier case can never pass for a
    // freshly painted one.
    unsigned char colour = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.cursor_at_corner) {
            // Puts the cursor inside the rectangle from (0, 0) to (9, 9), which is then no longer
            // wholly in view.
            mouse_set_position(4, 4);
            mouse_show_cursor();
        }
        if (c.lower_hidden) win_hide(lower);
        EXPECT_EQ(win_rect_in_view(lower, &c.rect), c.in_view);
        std::memset(win_get_buf(lower), ++colour, 100 * 100);
        win_refresh_rect(lower, &c.rect);
        bool all = true;
        // Both bounds are inclusive, as in the window manager's own rectangles. Pixels beyond the
        // window's edge are checked too, which is why the case reaching column 110 comes out as
        // not in view.
        for (int y = c.rect.top; y <= c.rect.bottom; ++y) {
            for (int x = c.rect.left; x <= c.rect.right; ++x) all = all && shown(x, y) == colour;
        }
        // The refresh leaves the cursor's rectangle to the cursor, which is
        // drawn again over it.
        if (!c.cursor_at_corner) {
            EXPECT_EQ(all, c.in_view == 1);
        }
        if (c.cursor_at_corner) mouse_hide_cursor();
        // win_show also raises the lower window above the upper one. The case that hides it
        // therefore stands last; a case after it would start from a different stacking order.
        if (c.lower_hidden) win_show(lower);
    }
    // A missing rectangle and an unknown id both answer 0, the same as a covered rectangle.
    EXPECT_EQ(win_rect_in_view(upper, nullptr), 0);
    EXPECT_EQ(win_rect_in_view(99, &cases[0].rect), 0);
}

TEST_F(WinTest, OverlappingWindowsArePaintedPieceByPiece) {
    start();
    // Three windows, each partly over the one before; every pixel of the
    // screen must show the topmost window there after any refresh order.
    struct Placed {
        int x, y, w, h, colour;
    } placed[] = {{0, 0, 200, 150, 21}, {100, 50, 200, 150, 22}, {50, 100, 100, 100, 23}};
    int ids[3];
    for (int i = 0; i < 3; ++i) {
        ids[i] = add_shown(placed[i].x, placed[i].y, placed[i].w, placed[i].h, placed[i].colour);
    }
    auto expected = [&](int x, int y) {
        // Later windows lie higher, so searching from the last one finds the topmost window first.
        // The 0 after the loop means bare screen.
        for (int i = 2; i >= 0; --i) {
            const Placed& p = placed[i];
            if (x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h) return p.colour;
        }
        return 0;
    };
    for (int order : {0, 1, 2}) {
        win_set_screen_colour(0);
        // Written straight to the screen, past the window manager. 99 is no window's colour, so a
        // pixel that no refresh reached stands out.
        std::vector<unsigned char> black(640 * 480, 99);
        screen_blit_fn(black.data(), 640, 480, 0, 0, 640, 480, 0, 0);
        // Rotates the order of refreshes: 0 1 2, then 1 2 0, then 2 0 1. The result must be the
        // same for all three.
        for (int k = 0; k < 3; ++k) win_refresh(ids[(order + k) % 3]);
        Rect bare = {0, 0, 639, 479};
        // Only the bare screen was not painted by the windows.
        for (int y = 0; y < 260; y += 7) {
            for (int x = 0; x < 320; x += 7) {
                int want = expected(x, y);
                // Bare pixels still hold the 99 at this point, because refreshing a window paints
                // only that window. They are checked after the full repaint below.
                if (want == 0) continue;
                ASSERT_EQ(shown(x, y), want) << "order " << order << " at " << x << ", " << y;
            }
        }
        win_refresh_screen_rect(&bare);
        for (int y = 0; y < 260; y += 7) {
            for (int x = 0; x < 320; x += 7) {
                ASSERT_EQ(shown(x, y), expected(x, y)) << "whole screen at " << x << ", " << y;
            }
        }
    }
}

TEST_F(WinTest, HidingUncoversAndShowingRepaintsTheSameBuffer) {
    start();
    add_shown(0, 0, 100, 100, 10);
    int upper = add_shown(50, 50, 100, 100, 20);
    // One marked pixel tells the kept buffer from one filled anew with the window's colour. It
    // belongs to screen pixel (50, 50).
    win_get_buf(upper)[0] = 77;
    std::vector<unsigned char> before(win_get_buf(upper), win_get_buf(upper) + 100 * 100);
    win_refresh(upper);

    win_hide(upper);
    EXPECT_EQ(shown(75, 75), 10);
    EXPECT_EQ(shown(120, 120), 0);
    win_show(upper);
    EXPECT_EQ(shown(50, 50), 77);
    EXPECT_EQ(shown(75, 75), 20);
    EXPECT_EQ(shown(120, 120), 20);
    EXPECT_EQ(0, std::memcmp(before.data(), win_get_buf(upper), before.size()));
}

TEST_F(WinTest, AtPointFindsHiddenWindowsButNotBareScreen) {
    start();
    int hidden = win_add(200, 200, 30, 30, 4, kWinHidden);
    int shown_id = add_shown(0, 0, 30, 30, 4);
    EXPECT_EQ(win_at_point(210, 210), hidden);
    EXPECT_EQ(win_at_point(229, 229), hidden);
    // The window covers 200 to 229, so 230 is just outside. Bare screen answers 0, the id of the
    // screen window, and not -1.
    EXPECT_EQ(win_at_point(230, 230), 0);
    EXPECT_EQ(win_at_point(5, 5), shown_id);
    EXPECT_EQ(win_at_point(400, 5), 0);
    EXPECT_EQ(shown(210, 210), 0);
}

TEST_F(WinTest, RemovingAWindowPaintsWhatItCovered) {
    start();
    add_shown(0, 0, 100, 100, 10);
    int upper = add_shown(50, 50, 100, 100, 20);
    win_remove(upper);
    EXPECT_EQ(shown(75, 75), 10);
    EXPECT_EQ(shown(120, 120), 0);
    EXPECT_EQ(win_at_point(120, 120), 0);
}

TEST_F(WinTest, TheBareScreenTakesTheScreenColour) {
    start();
    add_shown(0, 0, 10, 10, 3);
    win_set_screen_colour(7);
    paint_whole_screen();
    EXPECT_EQ(shown(5, 5), 3);
    EXPECT_EQ(shown(15, 5), 7);
    EXPECT_EQ(shown(639, 479), 7);
}

// Writes one colour everywhere: shows which copy composed the window.
void paint_99(const unsigned char*, int width, int height, int, unsigned char* dst, int pitch) {
    buf_fill(dst, width, height, pitch, 99);
}

TEST_F(WinTest, TransparentWindowsAreComposedOverWhatLiesBeneathWhileBuffering) {
    // The composition tested here needs the offscreen buffer, and that is only made when this flag
    // is given at start-up.
    start(kWinInitOffscreen);
    int lower = add_shown(0, 0, 100, 100, 10);
    // Filled with 0, the index that lets the lower window through during composition. Only its
    // first pixel, set to 33, is opaque.
    int glass = win_add(50, 50, 50, 50, 0, kWinTransparent);
    win_get_buf(glass)[0] = 33;

    // Without composition it is painted as it is.
    win_refresh(glass);
    EXPECT_EQ(shown(50, 50), 33);
    EXPECT_EQ(shown(60, 60), 0);

    win_set_buffering(1);
    win_refresh(glass);
    EXPECT_EQ(shown(50, 50), 33);
    EXPECT_EQ(shown(60, 60), 10);

    // What lies beneath shows through after its own refresh too.
    std::memset(win_get_buf(lower), 14, 100 * 100);
    win_refresh(lower);
    EXPECT_EQ(shown(60, 60), 14);
    EXPECT_EQ(shown(50, 50), 33);
    EXPECT_EQ(shown(20, 20), 14);
    paint_whole_screen();
    EXPECT_EQ(shown(60, 60), 14);
    EXPECT_EQ(shown(50, 50), 33);

    // A window can bring its own copy routine. Setting nullptr puts the default back, and the 14
    // afterwards shows that composition starts from the lower window and not from the 99 left on
    // the screen.
    win_set_blit_func(glass, paint_99);
    win_refresh(glass);
    EXPECT_EQ(shown(60, 60), 99);
    win_set_blit_func(glass, nullptr);
    win_refresh(glass);
    EXPECT_EQ(shown(60, 60), 14);

    // Without buffering the window is copied as it stands, so its zeros cover the lower window
    // again.
    win_set_buffering(0);
    win_refresh(glass);
    EXPECT_EQ(shown(60, 60), 0);
}

TEST_F(WinTest, BufferingNeedsTheOffscreenBuffer) {
    start();
    add_shown(0, 0, 100, 100, 10);
    add_shown(50, 50, 50, 50, 0, kWinTransparent);
    // Has no effect without the offscreen buffer: the transparent window still shows its own 0.
    win_set_buffering(1);
    paint_whole_screen();
    EXPECT_EQ(shown(60, 60), 0);
}

TEST_F(WinTest, TheSecondCopyOfTheProgramIsRefused) {
    // The first copy holds the title's mutex.
    HANDLE first = CreateMutexA(nullptr, TRUE, kTitle);
    ASSERT_NE(first, nullptr);
    // CreateMutexA also returns a handle when the name already exists and tells only through the
    // last error. Success here means that this test owns the name.
    ASSERT_EQ(GetLastError(), ERROR_SUCCESS);

    win_set_title(kTitle);
    EXPECT_STREQ(win_get_title(), "");
    // 9 means another copy holds the title, as opposed to 10 for a start without a title. The
    // refusal comes before the video callback, whose count stays 0.
    EXPECT_EQ(win_init(counted_video_init, counted_video_exit, 0), 9);
    EXPECT_EQ(win_active(), 0);
    EXPECT_EQ(g_video_inits, 0);
    // The first copy's hold is not disturbed.
    EXPECT_EQ(plat_test_mutex_held(kTitle), 1);
    CloseHandle(first);
}

TEST_F(WinTest, StartUpWithoutATitleOrTwiceIsRefused) {
    EXPECT_EQ(win_init(counted_video_init, counted_video_exit, 0), 10);
    EXPECT_EQ(g_video_inits, 0);
    start();
    // The second start answers 4 and leaves the running system as it was, with no second call of
    // the video callback.
    EXPECT_EQ(win_init(counted_video_init, counted_video_exit, 0), 4);
    EXPECT_EQ(g_video_inits, 1);
    EXPECT_EQ(win_active(), 1);
}

TEST_F(WinTest, TheTitleMutexReplacesTheStartUpMutexWhileTheSystemRuns) {
    winmain_mutex = CreateMutexA(nullptr, TRUE, "ZEB95MUTEX");
    ASSERT_EQ(plat_test_mutex_held("ZEB95MUTEX"), 1);
    start();
    // The start-up mutex has been released, and the invalid handle marks it as gone.
    EXPECT_EQ(winmain_mutex, INVALID_HANDLE_VALUE);
    EXPECT_EQ(plat_test_mutex_held("ZEB95MUTEX"), 0);
    EXPECT_EQ(plat_test_mutex_held(kTitle), 1);
    win_exit();
    EXPECT_EQ(plat_test_mutex_held(kTitle), 0);
    EXPECT_EQ(win_active(), 0);
}

TEST_F(WinTest, TheTitleIsKeptToTwoHundredFiftyFiveCharactersAndShownAsTheCaption) {
    start();
    std::string long_title(300, 'x');
    plat_test_record_calls(1);
    // Drops the calls recorded so far, so that the search below sees only what win_set_title does.
    plat_test_clear_calls();
    win_set_title(long_title.c_str());
    EXPECT_EQ(std::string(win_get_title()), std::string(255, 'x'));
    bool captioned = false;
    for (int i = 0; i < plat_test_call_count(); ++i) {
        captioned = captioned || std::string(plat_test_call(i)) ==
                                     "SetWindowTextA(" + std::string(255, 'x') + ")";
    }
    EXPECT_TRUE(captioned);
    // A null title is ignored and the previous one stays.
    win_set_title(nullptr);
    EXPECT_EQ(std::string(win_get_title()), std::string(255, 'x'));
}

TEST_F(WinTest, FailedStartUpsUndoWhatTheyHadDone) {
    struct Case {
        const char* what;
        int video_result;
        bool fonts;
        bool direct_input;
        int result;
        int video_inits;
    } cases[] = {
        {"video mode refused", -1, true, true, 1, 1},
        {"video's own failure", 8, true, true, 8, 1},
        {"no font", 0, false, true, 3, 0},
        {"no input devices", 0, true, false, 11, 1},
    };
    // A negative video result is turned into 1, while a positive one such as 8 is passed on. The
    // missing font stops start-up before the video callback, and missing input devices stop it
    // after, which gives the different counts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        win_set_title(kTitle);
        g_video_inits = g_video_exits = 0;
        g_video_result = c.video_result;
        if (!c.fonts) plat_test_write_file("font0.fon", "", 0);
        // As if DirectInput had not loaded.
        DirectInputCreateFunc direct_input = winmain_direct_input_create;
        if (!c.direct_input) winmain_direct_input_create = nullptr;

        EXPECT_EQ(win_init(counted_video_init, counted_video_exit, kWinInitOffscreen), c.result);
        EXPECT_EQ(win_active(), 0);
        EXPECT_EQ(g_video_inits, c.video_inits);
        // The exit callback has to match the init callback one for one, even when the init itself
        // reported failure.
        EXPECT_EQ(g_video_exits, c.video_inits);
        EXPECT_FALSE(screen_is_live());

        // Everything can start again afterwards.
        g_video_result = 0;
        ASSERT_EQ(fonfont_write_file("font0.fon", fonfont_from_design(128, 1)), 0);
        winmain_direct_input_create = direct_input;
        // The title is not set again here. A failed start must leave it usable, or this call would
        // answer 10.
        ASSERT_EQ(win_init(counted_video_init, counted_video_exit, kWinInitOffscreen), 0);
        // Id 1 shows that no window was left over from the failed attempt.
        EXPECT_EQ(win_add(0, 0, 10, 10, 0, 0), 1);
        EXPECT_GT(text_line_height(), 0);
        win_exit();
        EXPECT_FALSE(screen_is_live());
    }
}

TEST_F(WinTest, StartUpSurvivesRunningOutOfMemoryAtEveryStep) {
    win_set_title(kTitle);
    int result = -1;
    // Each round lets start-up get one allocation further, until one succeeds. The bound of 400
    // ends the loop if it never does, and the assertion after it then fails.
    for (int allowed = 0; allowed < 400 && result != 0; ++allowed) {
        SCOPED_TRACE(allowed);
        g_video_inits = g_video_exits = 0;
        plat_test_fail_heap(allowed, -1);
        result = win_init(counted_video_init, counted_video_exit, kWinInitOffscreen);
        // The heap is restored before the result is examined, so the checks themselves are not
        // affected.
        plat_test_fail_heap(0, 0);
        if (result == 0) break;
        EXPECT_EQ(win_active(), 0);
        EXPECT_EQ(g_video_exits, g_video_inits);
        EXPECT_FALSE(screen_is_live());
    }
    ASSERT_EQ(result, 0);
    EXPECT_EQ(win_add(0, 0, 10, 10, 0, 0), 1);
}

TEST_F(WinTest, WithoutAColourTableTheTablesComeFromTheShownPalette) {
    // Two reds: full and a quarter; every other entry black.
    unsigned char palette[768] = {};
    // Offset 3 is the red byte of entry 1 and offset 6 that of entry 2. The components have 6
    // bits, so 63 is full red.
    palette[3] = 63;
    palette[6] = 16;
    // Has to precede start(), which builds the colour tables from the palette shown at that
    // moment.
    color_set_system_palette(palette);
    start();
    const unsigned char* colours = color_get_palette();
    EXPECT_EQ(colours[3], 63);
    EXPECT_EQ(colours[6], 16);
    EXPECT_EQ(color_is_used(1), 1);
    // 6-bit 16 is 8-bit 64, which is 5-bit 8.
    EXPECT_EQ(color_rgb555_to_index(8 << 10), 2);
    // The same steps for full red: 6-bit 63 is 8-bit 252, which is 5-bit 31.
    EXPECT_EQ(color_rgb555_to_index(31 << 10), 1);
}

TEST_F(WinTest, AModeChangeMovesEveryWindowOntoTheNewScreen) {
    start();
    // win_add already pulls the window left to 540. The smaller mode then moves it to 320 - 100 =
    // 220 and 200 - 50 = 150.
    int id = add_shown(600, 400, 100, 50, 6);
    ASSERT_EQ(win_reinit(screen_mode_320x200), 0);
    EXPECT_EQ(screen_rect.right, 319);
    EXPECT_EQ(screen_rect.bottom, 199);
    EXPECT_EQ(win_get(0)->rect.right, 319);
    Rect r;
    ASSERT_EQ(win_get_rect(id, &r), 0);
    EXPECT_EQ(r.left, 220);
    EXPECT_EQ(r.top, 150);
    EXPECT_EQ(shown(250, 170), 6);
    EXPECT_EQ(shown(10, 10), 0);
}

TEST_F(WinTest, AModeTheWindowsDoNotFitGivesWayToTheOldOne) {
    start(kWinInitOffscreen);
    int id = add_shown(0, 0, 400, 100, 6);
    // A window 400 wide cannot fit 320 columns, so the old mode is set again. The check at (350,
    // 50) shows that its contents are repainted too.
    EXPECT_EQ(win_reinit(screen_mode_320x200), 6);
    EXPECT_EQ(screen_rect.right, 639);
    EXPECT_EQ(screen_rect.bottom, 479);
    EXPECT_EQ(win_get_width(id), 400);
    EXPECT_EQ(shown(350, 50), 6);

    // A mode that cannot be set answers 1, and again the old screen is restored.
    EXPECT_EQ(win_reinit(screen_mode_unsupported), 1);
    EXPECT_EQ(screen_rect.right, 639);
    EXPECT_EQ(shown(350, 50), 6);
}

TEST_F(WinTest, ErrorBoxesShowTheMessageWithTheErrorIcon) {
    EXPECT_EQ(win_error_box("Before start-up\n"), 1);
    start();
    EXPECT_EQ(win_error_box("Program already running.\n"), 1);
    ASSERT_EQ(plat_test_message_box_count(), 2);
    // Messages are numbered from 0, so this is the second box.
    EXPECT_STREQ(plat_test_message_box_text(1), "Program already running.\n");
    EXPECT_EQ(plat_test_message_box_style(1) & MB_ICONERROR, unsigned(MB_ICONERROR));
}

TEST_F(WinTest, ButtonsAreFoundByIdInAnyWindow) {
    start();
    int first = win_add(0, 0, 10, 10, 0, 0);
    int second = win_add(20, 0, 10, 10, 0, 0);
    Button a = {};
    Button b = {};
    a.id = 4;
    b.id = 9;
    a.next = &b;
    b.previous = &a;
    // The two buttons are linked by hand and hung on the second window only. Finding them means
    // that the search goes on past a window without buttons.
    win_get(second)->buttons = &a;

    Window* holder = nullptr;
    EXPECT_EQ(win_find_button(9, &holder), &b);
    EXPECT_EQ(holder, win_get(second));
    EXPECT_EQ(win_find_button(4, nullptr), &a);
    holder = nullptr;
    // When no button has the id, the holder is left null.
    EXPECT_EQ(win_find_button(5, &holder), nullptr);
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(win_check_all_buttons(), -1);
    (void)first;
    // The buttons are locals of this test and gone by the time TearDown closes the window, so the
    // list must not point at them any longer.
    win_get(second)->buttons = nullptr;
}

TEST_F(WinTest, ExitClosesEverythingAndTheSystemCanStartAgain) {
    start();
    for (int i = 0; i < 5; ++i) add_shown(i * 20, 0, 15, 15, i + 1);
    win_exit();
    EXPECT_EQ(win_active(), 0);
    EXPECT_EQ(win_get(1), nullptr);
    EXPECT_FALSE(screen_is_live());
    EXPECT_EQ(g_video_exits, 1);
    // A second exit does nothing: the video exit callback has still run only once.
    win_exit();
    EXPECT_EQ(g_video_exits, 1);

    start();
    EXPECT_EQ(win_add(0, 0, 10, 10, 0, 0), 1);
    // The counters are not reset between the two starts of one test, so the second start makes
    // this 2.
    EXPECT_EQ(g_video_inits, 2);
}

}  // namespace
