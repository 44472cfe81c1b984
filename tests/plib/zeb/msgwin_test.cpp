/*
 * Drives timed message windows on a 640x480 test screen under a clock the tests set by hand. After
 * start(), a test shows messages, moves the clock or posts mouse buttons, and calls input_poll(),
 * after which expiry and clicks are checked. Results are mostly read back through the window id
 * found at each of five fixed places, so the order in which places are taken and freed is part of
 * what is checked. The clock, font file and palette file are set up before any test opens the
 * window system.
 */
#include "plib/zeb/msgwin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/plat_test.h"
#include "plib/color.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/screen.h"
#include "plib/text.h"
#include "plib/zeb/win.h"
#include "plib/zeb/winmain.h"
#include "tests/support/test_util.h"
#include "tests/support/winmain_fixture.h"
#include "tools/lib/colorpal.h"
#include "tools/lib/fonfont.h"

namespace {

// Only the address is used: it gives a non-null handle value that needs no real module.
int g_instance_tag;
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(&g_instance_tag);

enum { kBlack = 0, kSchemeBackground = 1, kText = 9, kPaper = 13 };
// Each row is a palette index followed by its three colour components. No two rows share a colour.
const uint8_t kEntries[][4] = {
    {kBlack, 0, 0, 0},    {kSchemeBackground, 20, 20, 20},
    {2, 30, 30, 30},      {3, 16, 16, 16},
    {4, 40, 40, 40},      {kText, 50, 0, 0},
    {kPaper, 44, 36, 24},
};

// The five places on a 480-line screen, top down.
const int kPlaceTops[kMsgwinMaxMessages] = {119, 178, 237, 296, 355};
// 16 pixels around the text on a screen taller than 479 lines.
constexpr int kMargin = 16;

// The palette index shown at a screen pixel, -1 outside the screen.
int shown(int x, int y) { return winmain_fixture_shown(x, y); }

class MsgwinTest : public testing::Test {
 protected:
    void SetUp() override {
        plat_test_set_clock(1000);
        // An ASSERT inside the called function returns only from that function; this wrapper makes
        // its failure end SetUp as well.
        ASSERT_NO_FATAL_FAILURE(winmain_fixture_start(kInstance));
        ASSERT_EQ(fonfont_write_file("font0.fon", fonfont_from_design(128, 1)), 0);
        uint8_t palette[768];
        // Entries not listed in kEntries keep the unused mark in all three bytes. Index 13, for
        // instance, overwrites bytes 39 to 41 with 44, 36, 24.
        std::memset(palette, kColorPalUnused, sizeof palette);
        for (const auto& e : kEntries) {
            for (int c = 0; c < 3; ++c) palette[e[0] * 3 + c] = e[c + 1];
        }
        ASSERT_EQ(colorpal_write_file("color.pal", palette, false), 0);
    }
    // Runs after every test, including the one that never calls start(), so win_exit() is also
    // reached with no window system open. Going back to the real clock keeps the set time from
    // leaking into other tests.
    void TearDown() override {
        win_exit();
        plat_test_use_real_clock();
    }

    // Kept out of SetUp so that one test can look at the state before start-up and another can
    // start twice. A failed ASSERT here ends only this function, not the test that called it.
    void start() {
        win_set_title("message test");
        ASSERT_EQ(win_init(screen_mode_640x480, screen_directdraw_exit, 0), 0);
    }

    // The window at the middle of place k, 0 for none.
    int window_at_place(int k) { return win_at_point(screen_rect.right / 2, kPlaceTops[k] + 1); }
};

TEST_F(MsgwinTest, NothingIsShownBeforeStartUp) { EXPECT_EQ(msgwin_show("Hello", kText), -1); }

TEST_F(MsgwinTest, FiveMessagesTakeTheFivePlacesFromTheTopDownAndASixthIsRefused) {
    start();
    for (int k = 0; k < kMsgwinMaxMessages; ++k) {
        ASSERT_EQ(msgwin_show("Saved", kText), 0) << k;
        int id = window_at_place(k);
        ASSERT_NE(id, 0) << k;
        Rect r;
        ASSERT_EQ(win_get_rect(id, &r), 0);
        // Messages are centred on column 319. A text 40 pixels wide gives a width of 72 and a left
        // edge of 319 - 36 = 283.
        int width = text_string_width("Saved") + 2 * kMargin;
        EXPECT_EQ(r.top, kPlaceTops[k]) << k;
        // Rect edges are inclusive, so a size is the difference of the edges plus one.
        EXPECT_EQ(r.bottom - r.top + 1, text_line_height() + 2 * kMargin) << k;
        EXPECT_EQ(r.right - r.left + 1, width) << k;
        EXPECT_EQ(r.left, 319 - width / 2) << k;
        EXPECT_NE(win_get(id)->flags & kWinStayOnTop, 0) << k;
    }
    // The clock has not moved since the first message, so none has expired and all five places are
    // still held.
    EXPECT_EQ(msgwin_show("One too many", kText), -1);
}

TEST_F(MsgwinTest, AMessageIsAFramedWindowWithItsTextShownAtOnce) {
    start();
    ASSERT_EQ(msgwin_show("Hi", kText), 0);
    int id = window_at_place(0);
    Rect r;
    ASSERT_EQ(win_get_rect(id, &r), 0);
    // The frame's black outline and the scheme background inside it, on the screen.
    EXPECT_EQ(shown(r.left, r.top), kBlack);
    EXPECT_EQ(shown(r.right, r.bottom), kBlack);
    // Eight pixels in lies past the outline but short of the 16-pixel margin, so neither frame nor
    // text should cover it.
    EXPECT_EQ(shown(r.left + 8, r.top + 8), kSchemeBackground);
    // The text starts at (margin, margin).
    int first = 0;
    int end = 0;
    fon_design_columns('H', &first, &end);
    // Makes sure the glyph has ink in this corner; if it were blank there, the text colour
    // expected below would be the wrong thing to look for.
    ASSERT_EQ(fon_design_pixel('H', first, 0), 1);
    EXPECT_EQ(shown(r.left + kMargin, r.top + kMargin), kText);
    // A message covers the whole window with one button.
    ASSERT_NE(win_get(id)->buttons, nullptr);
    EXPECT_EQ(win_get(id)->buttons->next, nullptr);
    // Button edges are relative to the window and inclusive, so the right edge is the width minus
    // one.
    EXPECT_EQ(win_get(id)->buttons->rect.right, r.right - r.left);
    EXPECT_EQ(win_get(id)->buttons->rect.bottom, r.bottom - r.top);
}

TEST_F(MsgwinTest, MessagesStayAboveWindowsMadeAfterThem) {
    start();
    ASSERT_EQ(msgwin_show("Notice", kText), 0);
    int message = window_at_place(0);
    // Covers the whole screen, place 0 included, so only the stay-on-top flag can keep the message
    // in front. The check at (5, 5) confirms that this window really is up.
    int later = win_add(0, 0, 640, 480, kPaper, 0);
    win_refresh(later);
    EXPECT_EQ(window_at_place(0), message);
    EXPECT_EQ(win_at_point(5, 5), later);
}

TEST_F(MsgwinTest, TextsThatCannotBeShownTakeNoPlace) {
    start();
    EXPECT_EQ(msgwin_show(nullptr, kText), -1);
    // With two 16-pixel margins, 608 of the 640 columns are left for text, which is about 3 pixels
    // for each of the 200 letters.
    std::string wide(200, 'W');
    EXPECT_EQ(msgwin_show(wide.c_str(), kText), -1);
    EXPECT_EQ(window_at_place(0), 0);
    // All five succeeding shows that neither refused call used up a place.
    for (int k = 0; k < kMsgwinMaxMessages; ++k) EXPECT_EQ(msgwin_show("ok", kText), 0) << k;
    EXPECT_EQ(window_at_place(0) != 0, true);
}

TEST_F(MsgwinTest, ClosingTheWindowSystemTakesEveryMessageAway) {
    start();
    // If these three places stayed marked as taken after win_exit(), only two of the five messages
    // shown after the restart would fit.
    for (int k = 0; k < 3; ++k) ASSERT_EQ(msgwin_show("bye", kText), 0);
    win_exit();
    EXPECT_EQ(msgwin_show("after", kText), -1);
    start();
    // A fresh start has all five places free again.
    for (int k = 0; k < kMsgwinMaxMessages; ++k) {
        ASSERT_EQ(msgwin_show("again", kText), 0) << k;
        EXPECT_NE(window_at_place(k), 0) << k;
    }
}

TEST_F(MsgwinTest, MessagesExpireInTheOrderTheyCameOnTheClock) {
    start();
    ASSERT_EQ(msgwin_show("first", kText), 0);  // at 1000
    plat_test_advance_clock(500);
    ASSERT_EQ(msgwin_show("second", kText), 0);  // at 1500
    plat_test_advance_clock(500);
    ASSERT_EQ(msgwin_show("third", kText), 0);  // at 2000
    int second = window_at_place(1);
    int third = window_at_place(2);
    // The steps sit on both sides of each deadline. With a lifetime of 3000, the message from 1000
    // is still there at 3999 and gone at 4000; the others follow at 4500 and 5000.
    struct Step {
        uint32_t clock;
        bool first, second, third;
    } steps[] = {
        {3999, true, true, true},   {4000, false, true, true},  {4499, false, true, true},
        {4500, false, false, true}, {4999, false, false, true}, {5000, false, false, false},
    };
    for (const Step& s : steps) {
        plat_test_set_clock(s.clock);
        input_poll();
        EXPECT_EQ(window_at_place(0) != 0, s.first) << s.clock;
        EXPECT_EQ(window_at_place(1) == second, s.second) << s.clock;
        EXPECT_EQ(window_at_place(2) == third, s.third) << s.clock;
    }
    // Gone from the screen too.
    EXPECT_EQ(shown(screen_rect.right / 2, kPlaceTops[0] + 2), 0);
}

TEST_F(MsgwinTest, ANewMessageTakesTheFirstFreePlace) {
    start();
    ASSERT_EQ(msgwin_show("oldest", kText), 0);
    plat_test_advance_clock(100);
    ASSERT_EQ(msgwin_show("second", kText), 0);
    ASSERT_EQ(msgwin_show("third", kText), 0);
    // Brings the clock to 4000: "oldest" has reached age 3000 and goes, while the two from 1100
    // are at 2900 and stay until 4100.
    plat_test_advance_clock(2900);
    input_poll();
    ASSERT_EQ(window_at_place(0), 0);
    ASSERT_EQ(msgwin_show("newest", kText), 0);
    int newest = window_at_place(0);
    EXPECT_NE(newest, 0);
    // An empty place 3 shows that the new message filled the gap at the top instead of going below
    // "third".
    EXPECT_EQ(window_at_place(3), 0);
    // The newest is also the last to go.
    plat_test_advance_clock(100);
    input_poll();
    EXPECT_EQ(window_at_place(1), 0);
    EXPECT_EQ(window_at_place(2), 0);
    EXPECT_EQ(window_at_place(0), newest);
}

TEST_F(MsgwinTest, ClickingAMessageRemovesOnlyItAndTheOthersStillExpireInOrder) {
    start();
    mouse_show_cursor();
    int windows[kMsgwinMaxMessages];
    for (int k = 0; k < kMsgwinMaxMessages; ++k) {
        ASSERT_EQ(msgwin_show("note", kText), 0);
        windows[k] = window_at_place(k);
        plat_test_advance_clock(100);  // created at 1000, 1100, ... 1400
    }
    mouse_set_position(screen_rect.right / 2, kPlaceTops[2] + 5);
    // Gives the input code one poll with the pointer already over the message before the button
    // goes down.
    input_poll();
    ASSERT_EQ(plat_test_post_mouse_button(0, 1), 0);
    input_poll();
    EXPECT_EQ(window_at_place(2), windows[2]) << "a press alone leaves it";
    // The release is what completes the click and takes the message away.
    ASSERT_EQ(plat_test_post_mouse_button(0, 0), 0);
    input_poll();
    EXPECT_EQ(window_at_place(2), 0);
    EXPECT_EQ(win_get(windows[2]), nullptr);
    for (int k : {0, 1, 3, 4}) EXPECT_EQ(window_at_place(k), windows[k]) << k;

    // The freed place is taken by the next message, which is the last to go.
    ASSERT_EQ(msgwin_show("again", kText), 0);  // at 1500
    int again = window_at_place(2);
    EXPECT_NE(again, 0);
    // Deadlines are creation time plus 3000: 4000, 4100, 4300 and 4400 for the untouched messages
    // and 4500 for "again". The clicked message would have expired at 4200, so finding place 2
    // still filled at 4300 shows that its old deadline does not hit the new message there.
    struct Step {
        uint32_t clock;
        std::vector<int> left;  // places still shown
    } steps[] = {
        {4000, {1, 2, 3, 4}}, {4100, {2, 3, 4}}, {4300, {2, 4}}, {4400, {2}}, {4500, {}},
    };
    for (const Step& s : steps) {
        plat_test_set_clock(s.clock);
        input_poll();
        std::vector<int> left;
        for (int k = 0; k < kMsgwinMaxMessages; ++k) {
            if (window_at_place(k) != 0) left.push_back(k);
        }
        EXPECT_EQ(left, s.left) << s.clock;
    }
}

TEST_F(MsgwinTest, WithNoLifetimeAMessageGoesAtTheNextPoll) {
    start();
    // The first poll comes with the clock unmoved, at age 0. Lifetimes of 0 and -5 are already
    // over by then, while 1 lasts until the clock has advanced by one. Each case ends with place 0
    // empty, ready for the next.
    struct Case {
        int lifetime;
        bool left_after_poll;
    } cases[] = {{0, false}, {-5, false}, {1, true}};
    for (const Case& c : cases) {
        msgwin_set_lifetime(c.lifetime);
        ASSERT_EQ(msgwin_show("brief", kText), 0) << c.lifetime;
        EXPECT_NE(window_at_place(0), 0) << c.lifetime;
        input_poll();
        EXPECT_EQ(window_at_place(0) != 0, c.left_after_poll) << c.lifetime;
        plat_test_advance_clock(1);
        input_poll();
        EXPECT_EQ(window_at_place(0), 0) << c.lifetime;
    }
}

TEST_F(MsgwinTest, AMessageWindowRemovedByOthersLeavesTheWindowThatTookItsIdAlone) {
    start();
    ASSERT_EQ(msgwin_show("mine", kText), 0);
    int id = window_at_place(0);
    win_remove(id);
    int other = win_add(0, 0, 50, 50, kPaper, 0);
    // The test depends on the id being reused; without that, the expiry below could not hit the
    // wrong window.
    ASSERT_EQ(other, id);
    // Reaches the deadline of the message whose window is already gone. Removing by id alone at
    // this point would destroy the unrelated window.
    plat_test_advance_clock(3000);
    input_poll();
    EXPECT_NE(win_get(other), nullptr);
    // Its place is free again.
    ASSERT_EQ(msgwin_show("next", kText), 0);
    EXPECT_NE(window_at_place(0), 0);
}

TEST_F(MsgwinTest, RunningOutOfMemoryAtAnyStepShowsNothingAndKeepsThePlace) {
    start();
    // Each pass lets one more allocation through before the refusal. Later passes may get past
    // everything a message needs, so success is accepted too, as long as exactly one window was
    // added.
    for (int succeed = 0; succeed < 8; ++succeed) {
        int windows_before = 0;
        for (int id = 1; id < 50; ++id) windows_before += win_get(id) != nullptr;
        plat_test_fail_heap(succeed, 1);
        int result = msgwin_show("tight", kText);
        // Lifts the refusal before anything else runs, so that only msgwin_show() meets it.
        plat_test_fail_heap(0, 0);
        int windows_after = 0;
        for (int id = 1; id < 50; ++id) windows_after += win_get(id) != nullptr;
        if (result == -1) {
            EXPECT_EQ(windows_after, windows_before) << succeed;
        } else {
            EXPECT_EQ(windows_after, windows_before + 1) << succeed;
            EXPECT_NE(window_at_place(0), 0) << succeed;
        }
        // Whatever happened, the five places are there for five messages.
        msgwin_exit();
        msgwin_init();
        for (int k = 0; k < kMsgwinMaxMessages; ++k) {
            EXPECT_EQ(msgwin_show("room", kText), 0) << succeed << " " << k;
        }
        // Clears the five messages so that the next pass begins with place 0 empty, which its own
        // check of that place relies on.
        msgwin_exit();
        msgwin_init();
    }
}

}  // namespace
