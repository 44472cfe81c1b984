/*
 * Drives modal dialogs, menu bars and the debug window through real input: a test queues codes or
 * a mouse script first, then makes a call that blocks until one of those inputs ends it. While a
 * dialog waits, every poll runs the watchdog, which calls the test's hook to look at the window or
 * to play the next mouse step, and ends a stuck dialog with Esc. The hook, poll count and script
 * are shared globals, so fixtures reset them and tests clear hooks that refer to their locals.
 * Expected layouts are computed from the font's line height and string widths, and colours are
 * compared as buffer bytes.
 */
#include "plib/zeb/dialog.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/plat_test.h"
#include "plib/color.h"
#include "plib/debug.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/screen.h"
#include "plib/text.h"
#include "plib/zeb/button.h"
#include "plib/zeb/win.h"
#include "plib/zeb/windraw.h"
#include "plib/zeb/winmain.h"
#include "tests/support/test_util.h"
#include "tests/support/winmain_fixture.h"
#include "tools/lib/colorpal.h"
#include "tools/lib/fonfont.h"

namespace {

// Only the address matters: it gives the tests a non-null instance handle without a real module
// behind it.
int g_instance_tag;
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(&g_instance_tag);

// Key codes.
enum {
    // The first four are plain character codes. Those from 327 up do not fit in a byte, so text
    // sent through post_text, at most 255 per character, cannot be taken for an arrow or paging
    // key.
    kBackspace = 8,
    kEnter = 13,
    kEsc = 27,
    kSpace = 32,
    kHome = 327,
    kUp = 328,
    kPageUp = 329,
    kLeft = 331,
    kRight = 333,
    kEnd = 335,
    kDown = 336,
    kPageDown = 337,
};

// A dialog that never sees the code it waits for would wait for ever: after
// this many polls the watchdog gives up for it and keeps posting Esc.
constexpr int kPollLimit = 3000;
// Besides serving the limit, this tells a hook how many polls have passed. Tests that queue a new
// sequence may set it back to 0, which also gives that sequence the full limit.
int g_polls = 0;
bool g_gave_up = false;
// Run at every poll while a dialog waits, to look at its window.
std::function<void()> g_on_poll;

// The hook runs before the count goes up, so at the first poll after a reset it still sees 0. Past
// the limit an Esc is posted at every further poll rather than once, because a dialog opened from
// another dialog uses up an Esc of its own.
void watchdog() {
    if (g_on_poll) g_on_poll();
    if (++g_polls > kPollLimit) {
        g_gave_up = true;
        input_post_event(kEsc);
    }
}

void post(std::initializer_list<int> codes) {
    for (int code : codes) input_post_event(code);
}

void post_text(const char* text) {
    // The cast keeps characters above 127 from turning into negative codes where char is signed;
    // -1 is what the input queue returns when it is empty.
    for (const char* s = text; *s != 0; ++s) input_post_event(static_cast<unsigned char>(*s));
}

// The window with the highest id: the dialog made last.
int newest_window() {
    // Id 0 is left out here and in window_count, so -1 and a count of 0 both mean that no dialog
    // or test window is open, even while the window system is up. Freed ids are used again, so the
    // highest id is the newest window only while no lower gap has been refilled.
    for (int id = kWinMaxWindows - 1; id >= 1; --id) {
        if (win_get(id) != nullptr) return id;
    }
    return -1;
}

int window_count() {
    int count = 0;
    for (int id = 1; id < kWinMaxWindows; ++id) count += win_get(id) != nullptr ? 1 : 0;
    return count;
}

// Turns a scheme code into the colour byte that drawing leaves in a window's buffer, so that the
// result can be compared with pixel directly.
int scheme(ColorCode code) { return win_resolve_colour(code); }

// A pixel of a window's buffer.
int pixel(int id, int x, int y) {
    // Rows lie one after another, width bytes each: in a 300-wide window (9, 26) is byte 26 * 300
    // + 9 = 7809. A missing window or a point outside gives -1, which no buffer byte can equal.
    Window* w = win_get(id);
    if (w == nullptr || x < 0 || y < 0 || x >= w->width || y >= w->height) return -1;
    return w->buffer[y * w->width + x];
}

// Whether any pixel of the rectangle (window coordinates, width x height) is
// not the colour.
bool any_pixel_other_than(int id, int x, int y, int width, int height, int colour) {
    // Points outside the window read as -1 and so count as another colour: a rectangle that sticks
    // out makes this true. A width or height of zero or less checks nothing and gives false.
    for (int row = y; row < y + height; ++row) {
        for (int column = x; column < x + width; ++column) {
            if (pixel(id, column, row) != colour) return true;
        }
    }
    return false;
}

class DialogTest : public testing::Test {
 protected:
    // The font and palette files are written here, before start brings the window system up and
    // they are needed. Starting is left to each test, so that one of them can call the dialogs
    // while the system is still down.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(winmain_fixture_start(kInstance));
        ASSERT_EQ(fonfont_write_file("font0.fon", fonfont_from_design(128, 1)), 0);
        // A palette in which the scheme colours are told apart, with the
        // intensity tables that lightening needs.
        uint8_t palette[768];
        colorpal_sample_palette(palette);
        ASSERT_EQ(colorpal_write_file("color.pal", palette, true), 0);
        g_polls = 0;
        g_gave_up = false;
        g_on_poll = nullptr;
    }
    // The hook goes first: it may hold references to locals of the test body, which have ended by
    // now, also when an assertion left the test early. Only then is the window system shut down
    // and the watchdog's verdict checked.
    void TearDown() override {
        g_on_poll = nullptr;
        win_exit();
        EXPECT_FALSE(g_gave_up) << "a dialog never saw the code that ends it";
    }

    // Call this before anything that opens a window. The watchdog is registered after win_init and
    // before any dialog, since a dialog blocks and nothing else would end it. The line height is
    // read last, when the font is in use.
    void start() {
        win_set_title("dialog test");
        ASSERT_EQ(win_init(screen_mode_640x480, screen_directdraw_exit, 0), 0);
        ASSERT_NE(input_add_background_process(watchdog), nullptr);
        line = text_line_height();
        ASSERT_GT(line, 0);
    }

    // Height of a text line, 0 until start has run. Expected positions are built from it, so they
    // hold for whatever font SetUp wrote.
    int line = 0;
};

// ---- Helpers ----

TEST_F(DialogTest, FirstLetterMatchesEitherCase) {
    const char* items[] = {"apple", "Banana", "", nullptr, "mango", "Melon", "berry"};
    struct Case {
        int key;
        int expected;
    } cases[] = {
        {'a', 0}, {'A', 0}, {'b', 1}, {'B', 1}, {'m', 4}, {'M', 4}, {'z', -1}, {'x', -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win_find_first_letter(c.key, items, 7), c.expected) << "key " << c.key;
    }
    EXPECT_EQ(win_find_first_letter('a', nullptr, 3), -1);
    EXPECT_EQ(win_find_first_letter('a', items, 0), -1);
}

// A null entry is skipped, and the count bounds what is measured: with a count of 1 the longer
// second string plays no part. A null array gives 0 whatever the count.
TEST_F(DialogTest, WidestStringIsMeasuredInTheCurrentFont) {
    start();
    const char* strings[] = {"ab", "abcdef", nullptr, "", "abc"};
    EXPECT_EQ(win_widest_string(strings, 5), text_string_width("abcdef"));
    EXPECT_EQ(win_widest_string(strings, 1), text_string_width("ab"));
    EXPECT_EQ(win_widest_string(strings, 0), 0);
    EXPECT_EQ(win_widest_string(nullptr, 4), 0);
}

// start is deliberately not called. The calls must return -1 at once without waiting, and -1
// differs from the 0 and 1 that the question and the viewer give as answers. The number behind
// value must stay 3.
TEST_F(DialogTest, DialogsRefuseWhileTheWindowSystemIsDown) {
    const char* items[] = {"a"};
    char buffer[8] = "";
    int value = 3;
    EXPECT_EQ(win_select_from_list("t", items, 1, nullptr, 0, 0, kColorSchemeLabel), -1);
    EXPECT_EQ(win_prompt_text(buffer, 7, "p", 0, 0), -1);
    EXPECT_EQ(win_prompt_number(&value, 0, 9, 0, "p", 0, 0), -1);
    EXPECT_EQ(win_message_box("m", 0, 0, kColorSchemeLabel), -1);
    EXPECT_EQ(win_yes_no("q", 0, 0, kColorSchemeLabel), -1);
    EXPECT_EQ(win_list_info("t", items, 1, 0, 0, kColorSchemeLabel, nullptr), -1);
    EXPECT_EQ(win_pulldown(items, 1, 0, 0, kColorSchemeLabel), -1);
    EXPECT_EQ(win_add_menu_bar(1, 0, 0, 10, 10, 0, 0), -1);
    EXPECT_EQ(win_check_menu_keys('a'), -1);
    EXPECT_EQ(win_debug_print("x"), -1);
    EXPECT_EQ(win_edit_text(1, buffer, 7, 0, 0, 0, 0), -1);
    EXPECT_EQ(win_edit_number(1, &value, 3, 0, 0, 0, 0), -1);
    EXPECT_EQ(value, 3);
}

// ---- List chooser ----

std::vector<std::string> numbered_items(int count) {
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) items.push_back("item " + std::to_string(i));
    return items;
}

// The pointers are borrowed from the strings, so the vector passed in must outlive the result and
// must not be changed afterwards. Callers rename entries first and take pointers second.
std::vector<const char*> pointers(const std::vector<std::string>& items) {
    std::vector<const char*> p;
    for (const std::string& s : items) p.push_back(s.c_str());
    return p;
}

// Codes from 512 report the mouse over a row and codes from 1024 a click on one, the row being
// counted from the top of the view. So 1024 + 1 returns 1 without an Enter, while 512 + 2 only
// moves the selection. Four Downs in three items stop at index 2.
TEST_F(DialogTest, ChooserMovesTheSelectionWithinAShortList) {
    start();
    const char* items[] = {"one", "two", "three"};
    struct Case {
        std::vector<int> keys;
        int expected;
    } cases[] = {
        {{kEnter}, 0},
        {{kUp, kEnter}, 0},
        {{kDown, kEnter}, 1},
        {{kDown, kDown, kDown, kDown, kEnter}, 2},
        {{kDown, kDown, kUp, kEnter}, 1},
        // Paging has nowhere to go in a list shorter than its view.
        {{kPageDown, kEnd, kEnter}, 0},
        {{kEsc}, -1},
        // Letters jump only in a list longer than the view.
        {{'t', kEnter}, 0},
        // The mouse over a row selects it; beyond the last item nothing.
        {{512 + 2, kEnter}, 2},
        {{512 + 5, kEnter}, 0},
        {{1024 + 1}, 1},
        {{1024 + 7, kEsc}, -1},
    };
    // All codes are queued before the call, because the chooser does not return until one of them
    // ends it. The codes are also written into a string, since a failed case could not otherwise
    // be told from its neighbours.
    for (const Case& c : cases) {
        for (int key : c.keys) input_post_event(key);
        std::string keys;
        for (int key : c.keys) keys += std::to_string(key) + " ";
        EXPECT_EQ(win_select_from_list("Pick", items, 3, nullptr, 10, 10, kColorSchemeLabel),
                  c.expected)
            << "keys " << keys;
        // A chooser must remove its window however it ends, by a choice or by Esc.
        EXPECT_EQ(window_count(), 0) << "keys " << keys;
    }
}

// The view shows 10 of 25 items, so the first visible index stops at 25 - 10 = 15. End selects 15;
// a click on row 9 then gives 15 + 9 = 24. Three Page Downs go 10, 15, 15. After Page Down an Up
// scrolls back to 9.
TEST_F(DialogTest, ChooserPagesAndJumpsThroughALongList) {
    start();
    std::vector<std::string> names = numbered_items(25);
    // Letters jump to the first match from the top: m finds 17 (Mango) in either case and not 20
    // (mint). Nine Downs from 17 would make 26 but stop at 24. No name starts with q, so that key
    // leaves the selection at 0.
    names[17] = "Mango";
    names[20] = "mint";
    names[3] = "zebra";
    std::vector<const char*> items = pointers(names);
    struct Case {
        std::vector<int> keys;
        int expected;
    } cases[] = {
        {{kEnd, kEnter}, 15},
        {{kPageDown, kEnter}, 10},
        {{kPageDown, kPageDown, kPageDown, kEnter}, 15},
        {{kPageDown, kPageUp, kEnter}, 0},
        {{kEnd, kPageUp, kEnter}, 5},
        {{kEnd, kHome, kEnter}, 0},
        {{kEnd, kDown, kDown, kEnter}, 17},
        {{kEnd, 1024 + 9}, 24},
        {{kEnd, 512 + 4, kEnter}, 19},
        {{kPageDown, kUp, kEnter}, 9},
        {{kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown,
          kEnter},
         12},
        {{'m', kEnter}, 17},
        {{'M', kEnter}, 17},
        {{'z', kEnter}, 3},
        {{'q', kEnter}, 0},
        {{'m', kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kEnter}, 24},
    };
    for (const Case& c : cases) {
        for (int key : c.keys) input_post_event(key);
        std::string keys;
        for (int key : c.keys) keys += std::to_string(key) + " ";
        EXPECT_EQ(win_select_from_list("Long", items.data(), 25, nullptr, 10, 10,
                                       kColorSchemeLabel | kTextShadow),
                  c.expected)
            << "keys " << keys;
    }
}

// The callback is a plain function pointer and cannot capture anything, so the choices are
// collected in a global that the test clears before use.
std::vector<int> g_chosen;
void remember_choice(const char* const*, int index) { g_chosen.push_back(index); }

// With a callback, a choice is reported and the list goes on: Enter reports 0, Down and Enter
// report 1, the click code 1024 + 2 reports 2. The return value is then -1, as Esc is what ends
// it.
TEST_F(DialogTest, ChooserWithACallbackStaysOpenUntilEsc) {
    start();
    const char* items[] = {"one", "two", "three"};
    g_chosen.clear();
    post({kEnter, kDown, kEnter, 1024 + 2, kEsc});
    EXPECT_EQ(win_select_from_list("Pick", items, 3, remember_choice, 10, 10, kColorSchemeLabel),
              -1);
    EXPECT_EQ(g_chosen, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(window_count(), 0);
}

// The thumb's top row in the chooser's window: the first row of the track
// in the scroll column with the thumb's light top edge.
int thumb_top(int id, int column, int from, int to) {
    int light = scheme(kColorSchemeLight);
    for (int y = from; y <= to; ++y) {
        // Two light pixels side by side are asked for, so that a vertical light line one pixel
        // wide does not pass for the thumb's top edge.
        if (pixel(id, column, y) == light && pixel(id, column + 1, y) == light) return y;
    }
    return -1;
}

TEST_F(DialogTest, ChooserThumbFollowsTheFirstVisibleItem) {
    start();
    std::vector<std::string> names = numbered_items(25);
    std::vector<const char*> items = pointers(names);
    int widest = win_widest_string(items.data(), 25);
    // The text column is as wide as the widest item plus 16 or as the title, whichever is larger.
    // The scroll column's position follows from it.
    int text_width = widest + 16 > text_string_width("T") ? widest + 16 : text_string_width("T");
    int bar_x = text_width + 4 - 7;
    int list_top = line + 16;
    // The rows the thumb can move through, 8 * line - 31. With a line height of 10 that is 49;
    // from a height of 3 down it would be negative, hence the assertion.
    int travel = 10 * line - 2 * line - 31;
    ASSERT_GT(travel, 0);

    struct Case {
        std::vector<int> keys;
        int first;
    } cases[] = {
        {{}, 0},
        {{kPageDown}, 10},
        {{kEnd}, 15},
        {{kEnd, kPageUp}, 5},
    };
    for (const Case& c : cases) {
        // -2 means not looked yet, as thumb_top itself returns -1 when it finds nothing. The hook
        // looks once and does nothing after that.
        int seen = -2;
        size_t keys = c.keys.size();
        for (int key : c.keys) input_post_event(key);
        // Once the keys are taken, the thumb is looked at and the chooser closed.
        g_polls = 0;
        g_on_poll = [&] {
            int id = newest_window();
            // Waits for one poll per queued key and one more, so that the view has scrolled and
            // been redrawn. With one key the look comes when the hook sees a count of 2, at the
            // third poll.
            if (id == -1 || seen != -2 || g_polls < int(keys) + 1) return;
            seen = thumb_top(id, bar_x + 1, list_top + line + 7, list_top + 10 * line);
            input_post_event(kEsc);
        };
        EXPECT_EQ(win_select_from_list("T", items.data(), 25, nullptr, 10, 10, kColorSchemeLabel),
                  -1);
        // The multiplication must come before the division, or the integer quotient would be 0 for
        // 5 and 10. With a travel of 49, a first item of 10 puts the thumb 49 * 10 / 15 = 32 rows
        // down, and 15 the full 49.
        EXPECT_EQ(seen, list_top + line + 7 + travel * c.first / 15) << "first " << c.first;
    }
    g_on_poll = nullptr;
}

// The thumb's place is divided by the last possible first item, the count less the 10 visible
// rows, which is 0 for 10 items. Paging, Home and the code 2048 leave the selection alone, so the
// three Downs alone decide the result, 3.
TEST_F(DialogTest, ChooserWhoseListFillsTheViewExactlyDoesNotDivideByZero) {
    start();
    for (int count : {6, 9, 10}) {
        std::vector<std::string> names = numbered_items(count);
        std::vector<const char*> items = pointers(names);
        post({kPageDown, kEnd, kDown, kDown, kDown, kPageUp, kHome, 2048, kEnter});
        EXPECT_EQ(
            win_select_from_list("Even", items.data(), count, nullptr, 10, 10, kColorSchemeLabel),
            3)
            << count << " items";
    }
}

TEST_F(DialogTest, ChooserTakesFewerRowsWhenItsWindowCannotBeMade) {
    start();
    const char* items[] = {"a", "b"};
    int height = -1;
    g_on_poll = [&] {
        int id = newest_window();
        if (id != -1 && height == -1) {
            height = win_get_height(id);
            input_post_event(kEsc);
        }
    };
    // The first window asked for (10 rows) cannot be had; 9 rows can.
    plat_test_fail_heap(0, 1);
    EXPECT_EQ(win_select_from_list("T", items, 2, nullptr, 0, 0, kColorSchemeLabel), -1);
    plat_test_fail_heap(0, 0);
    // The height tells how many rows were granted: 9 rows and 3 further lines, plus 22 pixels.
    // With the 10 rows first asked for it would be 13 * line + 22.
    EXPECT_EQ(height, 12 * line + 22);

    // No window at all: nothing is shown and nothing read.
    height = -1;
    // This Enter would choose item 0 if a list were opened. Finding it still in the queue below
    // shows that the refusal came before any input was read.
    post({kEnter});
    plat_test_fail_heap(0, -1);
    EXPECT_EQ(win_select_from_list("T", items, 2, nullptr, 0, 0, kColorSchemeLabel), -1);
    plat_test_fail_heap(0, 0);
    EXPECT_EQ(height, -1);
    EXPECT_EQ(input_get_event(), kEnter);
    g_on_poll = nullptr;
}

// No key is queued, so each call has to return by itself. One that opened a window would wait
// until the watchdog ended it, which TearDown reports.
TEST_F(DialogTest, ChooserRefusesBadArguments) {
    start();
    EXPECT_EQ(win_select_from_list("T", nullptr, 3, nullptr, 0, 0, 0), -1);
    const char* items[] = {"a"};
    EXPECT_EQ(win_select_from_list("T", items, -1, nullptr, 0, 0, 0), -1);
    // Too wide for the screen.
    std::string wide(400, 'W');
    const char* wide_items[] = {wide.c_str()};
    EXPECT_EQ(win_select_from_list("T", wide_items, 1, nullptr, 0, 0, 0), -1);
    EXPECT_EQ(window_count(), 0);
}

// ---- Text prompt ----

TEST_F(DialogTest, TextPromptEditsWithinItsLength) {
    start();
    struct Case {
        const char* preset;
        int max_length;
        std::vector<int> keys;
        int result;
        const char* text;
    } cases[] = {
        {"", 8, {'h', 'i', kEnter}, 0, "hi"},
        {"abc", 5, {'d', 'e', 'f', 'g', kEnter}, 0, "abcde"},
        {"abc", 3, {'x', kEnter}, 0, "abc"},
        {"abc", 8, {kBackspace, 'x', kEnter}, 0, "x"},
        {"abc", 8, {'d', kBackspace, kBackspace, kEnter}, 0, "ab"},
        {"abc",
         8,
         {'d', kBackspace, kBackspace, kBackspace, kBackspace, kBackspace, kEnter},
         0,
         ""},
        {"abc", 8, {'d', kEsc}, -1, "abcd"},
        {"", 8, {kEsc}, -1, ""},
        // Codes beyond a character are ignored; the arrows do not count as text.
        {"ab", 8, {kLeft, -2, 1024, 'c', kEnter}, 0, "abc"},
        {"", 0, {'a', kEnter}, 0, ""},
    };
    for (const Case& c : cases) {
        // One byte more than the length, for the terminator. With abc and a length of 3 the buffer
        // is full, so the typed x is dropped.
        std::vector<char> buffer(size_t(c.max_length) + 1, '\x7f');
        std::strncpy(buffer.data(), c.preset, buffer.size());
        buffer.back() = 0;
        for (int key : c.keys) input_post_event(key);
        EXPECT_EQ(win_prompt_text(buffer.data(), c.max_length, "Name:", 50, 50), c.result)
            << "preset \"" << c.preset << "\"";
        EXPECT_STREQ(buffer.data(), c.text) << "preset \"" << c.preset << "\"";
        EXPECT_EQ(window_count(), 0);
    }
}

TEST_F(DialogTest, TextPromptNeedsNoRoomForItsCursor) {
    start();
    // Exactly the stated length and its terminator: the cursor must stay out.
    const int kMax = 6;
    // A heap block of exactly 7 bytes lets a memory checker notice a write just past the end,
    // which an oversized buffer would hide. Ten letters are typed and six are kept.
    char* buffer = new char[kMax + 1];
    std::memset(buffer, 0, kMax + 1);
    post_text("abcdefghij");
    input_post_event(kEnter);
    EXPECT_EQ(win_prompt_text(buffer, kMax, "Name:", 50, 50), 0);
    EXPECT_STREQ(buffer, "abcdef");
    delete[] buffer;
}

// The hook looks once while the prompt is open and then ends it with Enter. The buffer must still
// read ab afterwards: the underscore is drawn in the window and never becomes part of the text.
TEST_F(DialogTest, TextPromptShowsTheTextWithACursorInItsField) {
    start();
    char buffer[16] = "ab";
    bool looked = false;
    int field_x = 16;
    g_on_poll = [&] {
        int id = newest_window();
        if (id == -1 || looked) return;
        looked = true;
        int background = scheme(kColorSchemeBackground);
        int cursor_x = field_x + text_string_width("ab");
        // The text, then the underscore on the field's last font row.
        EXPECT_TRUE(any_pixel_other_than(id, field_x, line + 16, text_string_width("ab"), line,
                                         background));
        EXPECT_TRUE(any_pixel_other_than(id, cursor_x, line + 16, text_string_width("_"), line,
                                         background));
        // The field is sunk in: dark above, light below.
        EXPECT_EQ(pixel(id, 20, line + 14), scheme(kColorSchemeDark));
        EXPECT_EQ(pixel(id, 20, 2 * line + 16), scheme(kColorSchemeLight));
        input_post_event(kEnter);
    };
    EXPECT_EQ(win_prompt_text(buffer, 15, "Name:", 50, 50), 0);
    EXPECT_TRUE(looked);
    EXPECT_STREQ(buffer, "ab");
    g_on_poll = nullptr;
}

// The field has room for one glyph more than the length, which leaves space for the cursor: 40
// characters need 41 glyph widths plus 16. Short lengths end up at the minimum of 160. A prompt
// wider than both sets the width itself, with 28 pixels added.
TEST_F(DialogTest, TextPromptIsAtLeast160WideAndGrowsWithItsLength) {
    start();
    struct Case {
        int max_length;
        const char* prompt;
        int width;
    } cases[] = {
        {4, "?", 160},
        {40, "?", 41 * text_max_glyph_width() + 16},
        {4, "A rather long prompt for a short answer", 0},
    };
    cases[2].width = text_string_width(cases[2].prompt) + 12 + 16;
    for (const Case& c : cases) {
        int width = -1;
        int height = -1;
        g_on_poll = [&] {
            int id = newest_window();
            if (id == -1 || width != -1) return;
            width = win_get_width(id);
            height = win_get_height(id);
            input_post_event(kEsc);
        };
        char buffer[64] = "";
        EXPECT_EQ(win_prompt_text(buffer, c.max_length, c.prompt, 0, 0), -1);
        EXPECT_EQ(width, c.width) << c.max_length << " " << c.prompt;
        EXPECT_EQ(height, 5 * line + 16);
    }
    g_on_poll = nullptr;
}

// ---- Number prompt ----

TEST_F(DialogTest, NumberPromptTakesDigitsAndASignWhereAllowed) {
    start();
    struct Case {
        int value, min, max, flags;
        std::vector<int> keys;
        int result, expected;
    } cases[] = {
        {5, 0, 100, 0, {kEnter}, 0, 5},
        {5, 0, 100, 0, {'7', kEnter}, 0, 57},
        {5, 0, 100, 0, {kBackspace, '7', kEnter}, 0, 7},
        {5, 0, 100, 1, {'7', kEnter}, 0, 7},
        {5, 0, 100, 0x100, {'7', kEnter}, 0, 57},
        {42, 0, 100, 0, {kLeft, kEnter}, 0, 4},
        {42, 0, 100, 0, {'x', ' ', kEnter}, 0, 42},
        {5, 0, 100, 1, {'-', '7', kEnter}, 0, 7},
        {5, -50, 50, 1, {'-', '7', kEnter}, 0, -7},
        {5, -50, 50, 1, {'3', '-', '1', kEnter}, 0, 31},
        {5, 0, 99, 1, {'1', '2', '3', kEnter}, 0, 12},
        {5, 0, 99, 1, {kEnter}, 0, 0},
        {500, 0, 99, 0, {kEnter}, 0, 99},
        {-500, 0, 99, 0, {kEnter}, 0, 0},
        {42, 0, 100, 0, {'1', kEsc}, -1, 42},
        // A value past an int is held at its edge.
        {0,
         INT_MIN,
         INT_MAX,
         1,
         {'9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', kEnter},
         0,
         INT_MAX},
        {0,
         INT_MIN,
         INT_MAX,
         1,
         {'-', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', kEnter},
         0,
         INT_MIN},
    };
    for (const Case& c : cases) {
        // A copy, because the prompt writes its result through the pointer; the case's own value
        // is still needed for the messages. After Esc the copy must be unchanged.
        int value = c.value;
        for (int key : c.keys) input_post_event(key);
        EXPECT_EQ(win_prompt_number(&value, c.min, c.max, c.flags, "Count:", 100, 100), c.result)
            << c.value << " in " << c.min << ".." << c.max;
        EXPECT_EQ(value, c.expected) << c.value << " in " << c.min << ".." << c.max;
        EXPECT_EQ(window_count(), 0);
    }
}

// The first Backspace clears both digits of 15. If it took only one, typing 5 would make 15 again,
// which is in range, and no error box would appear.
TEST_F(DialogTest, NumberPromptOutOfRangeShowsTheErrorAndAsksAgain) {
    start();
    int value = 15;
    std::vector<std::string> seen;
    g_on_poll = [&] {
        // The error box is the window above the prompt.
        if (window_count() == 2) {
            int id = newest_window();
            seen.push_back(std::to_string(win_get(id)->rect.left) + "," +
                           std::to_string(win_get(id)->rect.top));
        }
    };
    // 5 is refused; Esc closes the error box; the field shows 15 again.
    post({kBackspace, '5', kEnter, kEsc, kEnter});
    EXPECT_EQ(win_prompt_number(&value, 10, 20, 0, "Count:", 200, 150), 0);
    EXPECT_EQ(value, 15);
    ASSERT_FALSE(seen.empty());
    // The prompt was asked for at (200, 150), so the error box opens 70 pixels to its left and 100
    // below its top.
    EXPECT_EQ(seen.front(), "130,250");

    // Asked again, an entry in range is taken.
    seen.clear();
    post({kBackspace, '2', '5', kEnter, kEsc, kBackspace, '1', '2', kEnter});
    EXPECT_EQ(win_prompt_number(&value, 10, 20, 0, "Count:", 200, 150), 0);
    EXPECT_EQ(value, 12);
    EXPECT_FALSE(seen.empty());
    g_on_poll = nullptr;
}

// A minimum above the maximum leaves no number to accept, and a null pointer leaves nowhere to put
// one. Both are refused before a window opens, and value keeps its 7.
TEST_F(DialogTest, NumberPromptRefusesAnEmptyRange) {
    start();
    int value = 7;
    EXPECT_EQ(win_prompt_number(&value, 10, 9, 0, "Count:", 0, 0), -1);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(win_prompt_number(nullptr, 0, 9, 0, "Count:", 0, 0), -1);
    EXPECT_EQ(window_count(), 0);
}

// ---- Message box and question ----

TEST_F(DialogTest, MessageBoxWaitsForEscOrDone) {
    start();
    int width = -1;
    g_on_poll = [&] {
        int id = newest_window();
        if (id != -1) width = win_get_width(id);
    };
    post({kEnter, 'x', kSpace, kEsc, 'q'});
    EXPECT_EQ(win_message_box("Hello", 10, 10, kColorSchemeAlert), 0);
    EXPECT_EQ(width, 96);
    EXPECT_EQ(window_count(), 0);
    // What came after the Esc is still queued.
    EXPECT_EQ(input_get_event(), 'q');

    std::string wide(60, 'W');
    post({kEsc});
    EXPECT_EQ(win_message_box(wide.c_str(), 10, 10, kColorSchemeAlert), 0);
    EXPECT_EQ(width, text_string_width(wide.c_str()) + 32);
    g_on_poll = nullptr;
}

// 121 and 110 are the character codes of y and n. Enter and Space count as yes and Esc as no.
// Codes that mean nothing here, such as 1024 or -2, are read and the question stays open.
TEST_F(DialogTest, YesNoAnswersItsKeysAndIgnoresOthers) {
    start();
    struct Case {
        std::vector<int> keys;
        int answer;
    } cases[] = {
        {{kEnter}, 1},    {{kSpace}, 1}, {{'Y'}, 1}, {{'y'}, 1}, {{121}, 1},
        {{kEsc}, 0},      {{'N'}, 0},    {{'n'}, 0}, {{110}, 0}, {{'x', 'q', -2, kEnter}, 1},
        {{1024, 'N'}, 0},
    };
    for (const Case& c : cases) {
        for (int key : c.keys) input_post_event(key);
        EXPECT_EQ(win_yes_no("Sure?", 100, 100, kColorSchemeLabel), c.answer)
            << "first key " << c.keys.front();
        EXPECT_EQ(window_count(), 0);
    }
}

TEST_F(DialogTest, YesNoIsAtLeast160Wide) {
    start();
    int width = -1;
    g_on_poll = [&] {
        int id = newest_window();
        if (id != -1) width = win_get_width(id);
    };
    post({kEsc});
    EXPECT_EQ(win_yes_no("Ok?", 100, 100, kColorSchemeLabel), 0);
    EXPECT_EQ(width, 160);
    g_on_poll = nullptr;
}

// ---- List viewer ----

TEST_F(DialogTest, ListViewerReportsTheExtraButton) {
    start();
    const char* strings[] = {"first line", "", "third"};
    struct Case {
        const char* extra;
        std::vector<int> keys;
        int result;
    } cases[] = {
        {"More", {1024}, 1},
        {"More", {kEsc}, 0},
        {"More", {kEnter, 'x', kEsc}, 0},
        {nullptr, {1024, kEsc}, 0},
    };
    for (const Case& c : cases) {
        for (int key : c.keys) input_post_event(key);
        EXPECT_EQ(win_list_info("Title", strings, 3, 20, 20, kColorSchemeLabel, c.extra), c.result)
            << (c.extra != nullptr ? c.extra : "no extra") << " " << c.keys.front();
        EXPECT_EQ(window_count(), 0);
    }
}

// A window that would pass the right edge is narrowed, not moved: from x 600 on a 640-wide screen
// 40 columns are left, the last being 639. At x 20 the full width fits, the text plus 32.
TEST_F(DialogTest, ListViewerEndsAtTheScreensRightEdge) {
    start();
    const char* strings[] = {"a fairly long line of text"};
    int width = -1;
    int height = -1;
    Rect rect = {};
    g_on_poll = [&] {
        int id = newest_window();
        if (id == -1) return;
        width = win_get_width(id);
        height = win_get_height(id);
        win_get_rect(id, &rect);
    };
    int full = text_string_width(strings[0]) + 16 + 16;
    post({kEsc});
    EXPECT_EQ(win_list_info("T", strings, 1, 20, 20, kColorSchemeLabel, nullptr), 0);
    EXPECT_EQ(width, full);
    EXPECT_EQ(height, 4 * line + 28);

    post({kEsc});
    EXPECT_EQ(win_list_info("T", strings, 1, 600, 20, kColorSchemeLabel, nullptr), 0);
    EXPECT_EQ(width, 40);
    EXPECT_EQ(rect.right, 639);
    g_on_poll = nullptr;
}

// ---- Pull-down lists ----

TEST_F(DialogTest, PulldownStepsOverSeparators) {
    start();
    const char* items[] = {"Open", "", "Save", "Quit"};
    struct Case {
        std::vector<int> keys;
        int result;
    } cases[] = {
        {{kDown, kEnter}, 0},
        {{kDown, kDown, kEnter}, 2},
        {{kDown, kDown, kDown, kDown, kDown, kEnter}, 3},
        {{kUp, kEnter}, 3},
        {{kUp, kUp, kUp, kUp, kEnter}, 0},
        {{kEsc}, -1},
        // Nothing highlighted: Enter does nothing.
        {{kEnter, kEsc}, -1},
        // Without a menu bar Left and Right go nowhere.
        {{kDown, kRight, kLeft, kEnter}, 0},
    };
    for (const Case& c : cases) {
        for (int key : c.keys) input_post_event(key);
        std::string keys;
        for (int key : c.keys) keys += std::to_string(key) + " ";
        EXPECT_EQ(win_pulldown(items, 4, 40, 40, kColorSchemeLabel), c.result) << "keys " << keys;
        EXPECT_EQ(window_count(), 0);
    }
}

TEST_F(DialogTest, PulldownWindowFitsItsItems) {
    start();
    const char* items[] = {"Open", "", "Save as"};
    Rect rect = {};
    g_on_poll = [&] {
        int id = newest_window();
        if (id != -1) win_get_rect(id, &rect);
    };
    post({kEsc});
    EXPECT_EQ(win_pulldown(items, 3, 40, 50, kColorSchemeLabel), -1);
    EXPECT_EQ(rect.left, 40);
    EXPECT_EQ(rect.top, 50);
    // Rectangles include their last column and row, hence the + 1. The empty string still takes a
    // full line, so three items make 3 * line + 16.
    EXPECT_EQ(rect.right - rect.left + 1, text_string_width("Save as") + 4);
    EXPECT_EQ(rect.bottom - rect.top + 1, 3 * line + 16);
    g_on_poll = nullptr;
}

// ---- Menu bars ----

const char* kFileItems[] = {"New", "Open", "", "Quit"};
const char* kEditItems[] = {"Cut", "Paste"};
const char* kViewItems[] = {"Zoom"};
// The codes lie above 255 and apart from the item indexes, so a hot key and the choice queued
// after it can be told from each other and from typed characters.
enum { kFileKey = 289, kEditKey = 274, kViewKey = 303 };

// Adds a window with three pull-downs to the plain dialog tests. make_bar calls start itself, so a
// test calls make_bar alone.
class MenuBarTest : public DialogTest {
 protected:
    void make_bar() {
        start();
        // The window is filled with colour 5 and the bar with 7, so a pixel shows which of the two
        // it belongs to. The window's corner is at (0, 0) until a test moves it.
        window = win_add(0, 0, 400, 300, 5, 0);
        ASSERT_NE(window, -1);
        ASSERT_EQ(win_add_menu_bar(window, 0, 0, 400, line + 4, kColorSchemeLabel, 7), 0);
        ASSERT_EQ(win_add_menu_pulldown(window, 4, "File", kFileKey, 4, kFileItems,
                                        kColorSchemeLabel, kColorSchemeBackground),
                  0);
        ASSERT_EQ(win_add_menu_pulldown(window, 60, "Edit", kEditKey, 2, kEditItems,
                                        kColorSchemeLabel, kColorSchemeBackground),
                  0);
        ASSERT_EQ(win_add_menu_pulldown(window, 120, "View", kViewKey, 1, kViewItems,
                                        kColorSchemeLabel, kColorSchemeBackground),
                  0);
        win_refresh(window);
    }
    int window = -1;
};

// The return value names the pull-down in which the choice was made, not the one first opened: the
// File key, Right, Down, Down, Enter returns the Edit key and queues item 1. Esc returns -1 and
// queues nothing.
TEST_F(MenuBarTest, HotKeyRunsThePulldownAndQueuesTheChoice) {
    make_bar();
    struct Case {
        int code;
        std::vector<int> keys;
        int result;
        int queued;  // the next code, -1 for none
    } cases[] = {
        {kFileKey, {kDown, kEnter}, kFileKey, 0},
        {kFileKey, {kDown, kDown, kDown, kEnter}, kFileKey, 3},
        {kEditKey, {kDown, kDown, kEnter}, kEditKey, 1},
        {kFileKey, {kEsc}, -1, -1},
        // Right moves on to the next pull-down, Left back.
        {kFileKey, {kRight, kDown, kDown, kEnter}, kEditKey, 1},
        {kFileKey, {kRight, kRight, kDown, kEnter}, kViewKey, 0},
        {kEditKey, {kLeft, kDown, kEnter}, kFileKey, 0},
        // Nothing left of the first or right of the last.
        {kFileKey, {kLeft, kDown, kEnter}, kFileKey, 0},
        {kViewKey, {kRight, kDown, kEnter}, kViewKey, 0},
        // Codes that are no hot key pass through.
        {'a', {}, 'a', -1},
        {-1, {}, -1, -1},
    };
    for (const Case& c : cases) {
        for (int key : c.keys) input_post_event(key);
        EXPECT_EQ(win_check_menu_keys(c.code), c.result) << "code " << c.code;
        int next = input_get_event();
        EXPECT_EQ(next, c.queued) << "code " << c.code;
        EXPECT_EQ(window_count(), 1);
    }
}

// The first read takes the hot key, opens the list, which uses up Down and Enter, and hands back
// the key. The item index follows as a code of its own, so a caller must read twice to learn the
// choice.
TEST_F(MenuBarTest, ChoiceReachesTheCallerThroughTheInputLoop) {
    make_bar();
    post({kEditKey, kDown, kEnter});
    EXPECT_EQ(input_get_event(), kEditKey);
    EXPECT_EQ(input_get_event(), 0);
}

TEST_F(MenuBarTest, OpenTitleShowsItsColoursExchanged) {
    make_bar();
    Window* w = win_get(window);
    const MenuBar* bar = w->menu_bar;
    ASSERT_NE(bar, nullptr);
    const Rect t = bar->pulldowns[0].title_rect;
    // The title is saved before the list opens, as the reference for the exchanged state and,
    // after Esc, for the restored one.
    std::vector<unsigned char> before;
    for (int y = t.top; y <= t.bottom; ++y) {
        for (int x = t.left; x <= t.right; ++x) before.push_back(w->buffer[y * w->width + x]);
    }
    int text = scheme(kColorSchemeLabel);
    bool swapped = false;
    g_on_poll = [&] {
        // A count of 2 means that the list is open over the bar's window. The flag keeps the check
        // to one poll.
        if (window_count() != 2 || swapped) return;
        swapped = true;
        size_t i = 0;
        for (int y = t.top; y <= t.bottom; ++y) {
            for (int x = t.left; x <= t.right; ++x, ++i) {
                int expected = before[i] == text ? 7 : before[i] == 7 ? text : before[i];
                // A failed assertion leaves only this lambda, so the Esc below is not posted; the
                // watchdog then closes the list.
                ASSERT_EQ(w->buffer[y * w->width + x], expected) << x << "," << y;
            }
        }
        input_post_event(kEsc);
    };
    EXPECT_EQ(win_check_menu_keys(kFileKey), -1);
    EXPECT_TRUE(swapped);
    size_t i = 0;
    for (int y = t.top; y <= t.bottom; ++y) {
        for (int x = t.left; x <= t.right; ++x, ++i) {
            ASSERT_EQ(w->buffer[y * w->width + x], before[i]) << x << "," << y;
        }
    }
    g_on_poll = nullptr;
}

// The window is moved after the bar was made, so the place must be worked out when the list opens:
// left 30 + 60 = 90, top 40 plus the bar's height of line + 4.
TEST_F(MenuBarTest, PulldownOpensBelowItsTitle) {
    make_bar();
    Rect rect = {};
    g_on_poll = [&] {
        if (window_count() == 2) win_get_rect(newest_window(), &rect);
    };
    post({kEsc});
    win_move(window, 30, 40);
    EXPECT_EQ(win_check_menu_keys(kEditKey), -1);
    EXPECT_EQ(rect.left, 30 + 60);
    EXPECT_EQ(rect.top, 40 + line + 4);
    g_on_poll = nullptr;
}

// The returned key alone proves nothing, since choosing from File returns the same code. The Esc
// left in the queue does: an open list would have taken it and returned -1.
TEST_F(MenuBarTest, ModalWindowAboveStopsTheHotKeys) {
    make_bar();
    int modal = win_add(300, 300, 50, 50, 3, kWinModal);
    ASSERT_NE(modal, -1);
    post({kEsc});
    EXPECT_EQ(win_check_menu_keys(kFileKey), kFileKey);
    // The Esc was not taken by a pull-down.
    EXPECT_EQ(input_get_event(), kEsc);
}

TEST_F(MenuBarTest, HotKeysFollowTheWindowOrderNotTheIds) {
    make_bar();
    int modal = win_add(300, 250, 50, 50, 3, kWinModal);
    ASSERT_NE(modal, -1);
    // Raised above the newer modal window, the bar's window takes its keys.
    win_show(window);
    post({kDown, kEnter});
    EXPECT_EQ(win_check_menu_keys(kFileKey), kFileKey);
    EXPECT_EQ(input_get_event(), 0);
}

TEST_F(MenuBarTest, BarsAndPulldownsAreRefusedWhereTheyDoNotFit) {
    make_bar();
    EXPECT_EQ(win_add_menu_bar(window, 0, 20, 100, 10, 0, 0), -1) << "second bar";
    int other = win_add(0, 0, 100, 100, 5, 0);
    // The window is 100 by 100: 95 + 6 passes the bottom by one, while 50 + 50 just fits. The case
    // that succeeds comes last, because a window takes one bar and the pull-downs below need this
    // one.
    struct Case {
        int x, y, width, height;
        int result;
    } cases[] = {
        {-1, 0, 10, 10, -1}, {0, -1, 10, 10, -1}, {0, 0, 101, 10, -1},
        {0, 95, 10, 6, -1},  {0, 0, 0, 10, -1},   {50, 90, 50, 10, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win_add_menu_bar(other, c.x, c.y, c.width, c.height, 0, 1), c.result)
            << c.x << "," << c.y << " " << c.width << "x" << c.height;
    }
    EXPECT_EQ(win_add_menu_bar(99, 0, 0, 10, 10, 0, 0), -1);

    // A title that leaves the bar, and the sixteenth pull-down.
    EXPECT_EQ(win_add_menu_pulldown(other, 45, "Wide title", 1, 1, kViewItems, 0, 1), -1);
    // Fifteen is the most a bar takes. The titles are 3 pixels apart and may overlap; the last
    // starts at 42, still inside the 50-wide bar.
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(win_add_menu_pulldown(other, i * 3, "i", 500 + i, 1, kViewItems, 0, 1), 0) << i;
    }
    EXPECT_EQ(win_add_menu_pulldown(other, 0, "i", 600, 1, kViewItems, 0, 1), -1);
    EXPECT_EQ(win_add_menu_pulldown(window + 50, 0, "i", 600, 1, kViewItems, 0, 1), -1);
}

// The window had no buttons besides the titles, so its button list must end up empty, and the
// bar's area must go back to the window's colour 5. The hot key then passes through and leaves the
// Esc unread.
TEST_F(MenuBarTest, RemovingTheBarClearsItAndItsTitles) {
    make_bar();
    Window* w = win_get(window);
    ASSERT_NE(w->buttons, nullptr);
    win_remove_menu_bar(window);
    EXPECT_EQ(w->menu_bar, nullptr);
    EXPECT_EQ(w->buttons, nullptr);
    EXPECT_FALSE(any_pixel_other_than(window, 0, 0, 400, line + 4, 5));
    post({kEsc});
    EXPECT_EQ(win_check_menu_keys(kFileKey), kFileKey);
    EXPECT_EQ(input_get_event(), kEsc);
    // Twice, or on a window without one, is harmless; a new bar can come.
    win_remove_menu_bar(window);
    win_remove_menu_bar(0);
    EXPECT_EQ(win_add_menu_bar(window, 0, 0, 100, 10, 0, 1), 0);
}

TEST_F(MenuBarTest, BarIsFilledAndOutlined) {
    make_bar();
    int text = scheme(kColorSchemeLabel);
    // The outline takes the text colour. The bar's last row is line + 3, so the row below it
    // already shows the window's 5; x 200 is chosen to lie clear of the titles.
    EXPECT_EQ(pixel(window, 0, 0), text);
    EXPECT_EQ(pixel(window, 399, line + 3), text);
    EXPECT_EQ(pixel(window, 200, 2), 7);
    EXPECT_EQ(pixel(window, 200, line + 4), 5);
}

// ---- Mouse scripts ----

// One step a poll while a dialog waits: the pointer moved to a screen
// position, the left button pressed or released, or a code posted.
struct MouseStep {
    enum Kind { kMove, kPress, kRelease, kPost, kWait } kind;
    // For a kPost step x holds the code to post; the other kinds apart from kMove use neither
    // field.
    int x = 0;
    int y = 0;
};

std::vector<MouseStep> g_script;
// Index of the next step to play. Once it equals the script's size the script is over and further
// polls do nothing.
size_t g_step = 0;

void run_script() {
    if (g_step >= g_script.size()) return;
    // The index moves on before the step runs, one step for each poll.
    const MouseStep& s = g_script[g_step++];
    switch (s.kind) {
        case MouseStep::kMove: {
            int x;
            int y;
            // The mouse takes relative motion, so the distance is worked out when the step runs:
            // from (600, 400) to x 45 it is -555. Working it out earlier would miss the moves of
            // the steps before it.
            mouse_get_position(&x, &y);
            plat_test_post_mouse_motion(s.x - x, s.y - y);
            break;
        }
        case MouseStep::kPress:
            plat_test_post_mouse_button(0, 1);
            break;
        case MouseStep::kRelease:
            plat_test_post_mouse_button(0, 0);
            break;
        case MouseStep::kPost:
            input_post_event(s.x);
            break;
        case MouseStep::kWait:
            break;
    }
}

MouseStep move_to(int x, int y) { return MouseStep{MouseStep::kMove, x, y}; }
MouseStep press() { return MouseStep{MouseStep::kPress}; }
MouseStep release() { return MouseStep{MouseStep::kRelease}; }
MouseStep post_code(int code) { return MouseStep{MouseStep::kPost, code}; }
MouseStep wait() { return MouseStep{MouseStep::kWait}; }

// A click at a screen position, with a poll between each change.
std::vector<MouseStep> click_at(int x, int y) {
    // Press and release need separate polls, or the button could be down and up again before a
    // dialog has seen it down.
    return {move_to(x, y), wait(), press(), wait(), release(), wait()};
}

// Adds a pointer to the dialog tests. The order for each case is rest_at, then play, then the
// dialog: rest_at empties the script, so calling it after play would lose the steps.
class MouseDialogTest : public DialogTest {
 protected:
    void start_with_mouse() {
        start();
        plat_test_post_host_event(kPlatTestFocusGained);
        // A held button never reads as a fresh press again.
        plat_test_set_clock(100000);
        mouse_show_cursor();
        g_step = 0;
        // Emptied before run_script becomes the hook, so that steps left over from another test
        // are not played.
        g_script.clear();
        g_on_poll = run_script;
    }
    // The pointer at (x, y) before a dialog opens, the left button up or held.
    void rest_at(int x, int y, bool held) {
        // The polls below run the hook too; with an empty script they move nothing by themselves.
        // The button is released first, so that each case starts from the same state whatever the
        // last one left.
        g_script.clear();
        g_step = 0;
        plat_test_post_mouse_button(0, 0);
        input_poll();
        int cx;
        int cy;
        mouse_get_position(&cx, &cy);
        plat_test_post_mouse_motion(x - cx, y - cy);
        input_poll();
        if (held) {
            // The press is taken by the first poll and is already old at the second, so a dialog
            // opened next finds a held button and not a new press.
            plat_test_post_mouse_button(0, 1);
            input_poll();
            input_poll();
        }
        // Drops the events that this preparation may have queued, which the next dialog would
        // otherwise read as its own.
        input_flush_events();
    }
    void play(std::vector<MouseStep> steps) {
        // The steps come by value, so a case table keeps its copy. Nothing runs yet: the first
        // step is played at the next poll. The poll count restarts to give this script the full
        // limit.
        g_script = std::move(steps);
        g_step = 0;
        g_polls = 0;
        g_on_poll = run_script;
    }
};

TEST_F(MouseDialogTest, PointerIsWhereTheScriptPutsIt) {
    start_with_mouse();
    play({move_to(100, 120)});
    // The first poll plays the step that posts the motion; the second gives the mouse the chance
    // to take it up.
    input_poll();
    input_poll();
    int x;
    int y;
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 120);
}

TEST_F(MouseDialogTest, ChooserRowsAndScrollBarAnswerTheMouse) {
    start_with_mouse();
    std::vector<std::string> names = numbered_items(25);
    std::vector<const char*> items = pointers(names);
    int widest = win_widest_string(items.data(), 25);
    int text_width = widest + 16;
    int left = 10;
    int top = 10;
    int list_top = top + line + 16;
    int bar_x = left + text_width + 4;  // the scroll column's middle
    int track_bottom = list_top + 10 * line - line - 8;
    // The same row at which the thumb's top edge rests when the first item is visible. Three rows
    // further is on the thumb; after End the thumb has left, and a click here is above it.
    int track_top = list_top + line + 7;
    auto row_y = [&](int row) { return list_top + row * line + line / 2; };

    struct Case {
        const char* what;
        std::vector<MouseStep> before;
        std::vector<MouseStep> click;
        int result;
    } cases[] = {
        {"row 3", {}, click_at(left + 12, row_y(3)), 3},
        {"below the thumb", {}, click_at(bar_x, track_bottom - 1), 10},
        {"above the thumb", {post_code(kEnd), wait()}, click_at(bar_x, track_top + 1), 5},
        {"on the thumb", {}, click_at(bar_x, track_top + 3), 0},
    };
    for (const Case& c : cases) {
        // The pointer rests outside the chooser, so that it does not select a row before the
        // script starts.
        rest_at(600, 400, false);
        std::vector<MouseStep> steps = c.before;
        steps.insert(steps.end(), c.click.begin(), c.click.end());
        // Enter reads out what a click on the bar did, since such a click chooses nothing: a page
        // down from 0 gives 10, a page up from 15 gives 5. A click on a row returns at once, and
        // the rest of the script is dropped by the next rest_at.
        steps.push_back(post_code(kEnter));
        play(steps);
        EXPECT_EQ(
            win_select_from_list("Long", items.data(), 25, nullptr, left, top, kColorSchemeLabel),
            c.result)
            << c.what;
    }
}

TEST_F(MouseDialogTest, QuestionAndMessageButtonsAnswerClicks) {
    start_with_mouse();
    // A row 3 pixels into the buttons, 2 * line + 105 on the screen. The added 4 does the same
    // across: No is clicked at x 200, Yes and Done at x 120.
    int bottom = 100 + 3 * line + 16 - line - 14 + 3;
    // Yes at W/2 - 64 and No at W/2 + 16 of a 160-wide window at x 100.
    play(click_at(100 + 80 + 16 + 4, bottom));
    EXPECT_EQ(win_yes_no("Ok?", 100, 100, kColorSchemeLabel), 0);
    play(click_at(100 + 80 - 64 + 4, bottom));
    EXPECT_EQ(win_yes_no("Ok?", 100, 100, kColorSchemeLabel), 1);
    // Done at W/2 - 32 of a 96-wide box.
    play(click_at(100 + 48 - 32 + 4, bottom));
    EXPECT_EQ(win_message_box("Hi", 100, 100, kColorSchemeLabel), 0);
}

// If the button was up when the list opened, a press chooses; if it was held, the release does. A
// press or release outside closes the list with -1, whereas a press on the separator leaves it
// open, so that case needs an Esc. Moving the mouse alone highlights a row, which Enter then
// takes.
TEST_F(MouseDialogTest, PulldownChoosesTheItemUnderTheMouse) {
    start_with_mouse();
    const char* items[] = {"Open", "", "Save", "Quit"};
    auto row_y = [&](int row) { return 40 + 8 + row * line + line / 2; };
    struct Case {
        const char* what;
        bool held;  // the button is down when the list opens
        std::vector<MouseStep> steps;
        int result;
    } cases[] = {
        {"press on Save", false, click_at(45, row_y(2)), 2},
        {"release on Quit", true, {move_to(45, row_y(3)), wait(), release(), wait()}, 3},
        {"release outside",
         true,
         {move_to(45, row_y(3)), wait(), move_to(300, 300), wait(), release(), wait()},
         -1},
        {"press outside", false, click_at(300, 300), -1},
        {"on the separator",
         false,
         {move_to(45, row_y(1)), wait(), press(), wait(), release(), wait(), post_code(kEsc)},
         -1},
        {"moved, then Enter", false, {move_to(45, row_y(0)), wait(), post_code(kEnter)}, 0},
    };
    for (const Case& c : cases) {
        rest_at(600, 400, c.held);
        play(c.steps);
        EXPECT_EQ(win_pulldown(items, 4, 40, 40, kColorSchemeLabel), c.result) << c.what;
    }
}

// The bar of the keyboard tests, with the mouse started as well. The window sits at (0, 0), so
// positions in the bar are also the screen positions that the scripts use.
class MouseMenuTest : public MouseDialogTest {
 protected:
    void make_bar() {
        start_with_mouse();
        window = win_add(0, 0, 400, 300, 5, 0);
        ASSERT_NE(window, -1);
        ASSERT_EQ(win_add_menu_bar(window, 0, 0, 400, line + 4, kColorSchemeLabel, 7), 0);
        ASSERT_EQ(win_add_menu_pulldown(window, 4, "File", kFileKey, 4, kFileItems,
                                        kColorSchemeLabel, kColorSchemeBackground),
                  0);
        ASSERT_EQ(win_add_menu_pulldown(window, 60, "Edit", kEditKey, 2, kEditItems,
                                        kColorSchemeLabel, kColorSchemeBackground),
                  0);
        ASSERT_EQ(win_add_menu_pulldown(window, 120, "View", kViewKey, 1, kViewItems,
                                        kColorSchemeLabel, kColorSchemeBackground),
                  0);
        win_refresh(window);
    }
    // The codes the input loop hands out until the script has run and the
    // queue is empty.
    std::vector<int> codes() {
        std::vector<int> got;
        for (int i = 0; i < 200; ++i) {
            int code = input_get_event();
            if (code >= 0) got.push_back(code);
            // An empty queue does not mean the end while steps are left, and even after the last
            // one some reads are made to let late codes arrive. The loop's limit of 200 ends it in
            // any case.
            if (code == -1 && g_step >= g_script.size() && i > 20) break;
        }
        return got;
    }
    int window = -1;
};

TEST_F(MouseMenuTest, PressOnATitleOpensItsListAndAReleaseChooses) {
    make_bar();
    int title_y = 2 + line / 2;
    // The bar is line + 4 high and the list has 8 pixels above its first row. Adding line + 1
    // reaches the second row, Paste, whose index 1 follows the Edit key.
    int item_y = line + 4 + 8;  // the list's first row on the screen
    play({move_to(70, title_y), wait(), press(), wait(), move_to(70, item_y + line + 1), wait(),
          release(), wait()});
    EXPECT_EQ(codes(), (std::vector<int>{kEditKey, 1}));
}

TEST_F(MouseMenuTest, MovingOntoAnotherTitleSwitchesLists) {
    make_bar();
    int title_y = 2 + line / 2;
    int item_y = line + 4 + 8;
    // The press is on File and the button stays down while the pointer moves to View. Two waits
    // leave time to close one list and open the other; the release on the first row then gives
    // Zoom, index 0.
    play({move_to(10, title_y), wait(), press(), wait(), move_to(125, title_y), wait(), wait(),
          move_to(125, item_y + 1), wait(), release(), wait()});
    EXPECT_EQ(codes(), (std::vector<int>{kViewKey, 0}));
}

// ---- The "Debug" window ----

int debug_window() {
    for (int id = 1; id < kWinMaxWindows; ++id) {
        Window* w = win_get(id);
        if (w != nullptr && w->width == 300 && w->height == 192) return id;
    }
    return -1;
}

TEST_F(DialogTest, DebugWindowIsMadeOnFirstPrint) {
    start();
    EXPECT_EQ(debug_window(), -1);
    EXPECT_EQ(win_debug_print("hello"), 0);
    int id = debug_window();
    ASSERT_NE(id, -1);
    Rect rect;
    win_get_rect(id, &rect);
    EXPECT_EQ(rect.left, 80);
    EXPECT_EQ(rect.top, 80);
    EXPECT_NE(win_get(id)->flags & kWinStayOnTop, 0);
    EXPECT_TRUE(any_pixel_other_than(id, 9, 26, text_string_width("hello"), line,
                                     scheme(kColorSchemeBackground)));
    // The next print goes on in the same window.
    EXPECT_EQ(win_debug_print(" again"), 0);
    EXPECT_EQ(debug_window(), id);
    EXPECT_EQ(window_count(), 1);
    EXPECT_EQ(win_debug_print(nullptr), -1);
}

TEST_F(DialogTest, DebugWindowWrapsAtTheAreasRightEdge) {
    start();
    int glyph = text_glyph_width('W');
    int step = glyph + text_letter_spacing();
    ASSERT_GT(glyph, 0);
    // Letters a line can hold. The last one needs no spacing after it: with a glyph of 8 and a
    // step of 9 the 31st ends at 9 + 270 + 8 = 287, and a 32nd would end at 296, past 291.
    int per_line = 0;
    while (9 + per_line * step + glyph <= 291) ++per_line;
    std::string text(per_line + 1, 'W');
    EXPECT_EQ(win_debug_print(text.c_str()), 0);
    int id = debug_window();
    int background = scheme(kColorSchemeBackground);
    // The first line is full; nothing reaches past the area.
    EXPECT_TRUE(any_pixel_other_than(id, 9 + (per_line - 1) * step, 26, glyph, line, background));
    EXPECT_FALSE(any_pixel_other_than(id, 9 + per_line * step, 26, 291 - 9 - per_line * step, line,
                                      background));
    // The last W went to the start of the next line.
    EXPECT_TRUE(any_pixel_other_than(id, 9, 26 + line, glyph, line, background));
    EXPECT_FALSE(any_pixel_other_than(id, 9 + step, 26 + line, 100, line, background));
}

TEST_F(DialogTest, DebugWindowScrollsWhenTheTextReachesTheBottom) {
    start();
    int background = scheme(kColorSchemeBackground);
    int lines = 0;  // lines of the area
    while (26 + (lines + 1) * line <= 161) ++lines;
    // "X" on the second line, then line ends up to the last line of the area.
    std::string text = "\nX";
    for (int i = 1; i < lines - 1; ++i) text += "\n";
    EXPECT_EQ(win_debug_print(text.c_str()), 0);
    int id = debug_window();
    EXPECT_FALSE(any_pixel_other_than(id, 9, 26, 282, line, background));
    EXPECT_TRUE(any_pixel_other_than(id, 9, 26 + line, 282, line, background));

    // One more line end scrolls the area by one line.
    EXPECT_EQ(win_debug_print("\nY"), 0);
    // X has moved from the second line to the first, and Y stands on the last line.
    EXPECT_TRUE(any_pixel_other_than(id, 9, 26, 282, line, background));
    EXPECT_FALSE(any_pixel_other_than(id, 9, 26 + line, 282, line, background));
    int last = 26 + (lines - 1) * line;
    EXPECT_TRUE(any_pixel_other_than(id, 9, last, 282, line, background));
    // Below the last line, inside the area, and the bevel under it are untouched.
    EXPECT_FALSE(any_pixel_other_than(id, 9, last + line, 282, 161 - (last + line), background));
    EXPECT_EQ(pixel(id, 100, 161), scheme(kColorSchemeLight));
}

// No refresh is asked for: printing alone must bring the window to the screen. It stands at (80,
// 80), and screen rows are pitch bytes apart, which need not equal their width. A sample of the
// pixels is enough.
TEST_F(DialogTest, DebugWindowShowsOnTheScreen) {
    start();
    EXPECT_EQ(win_debug_print("W"), 0);
    PlatTestSurface s = {};
    ASSERT_EQ(plat_test_primary_surface(&s), 0);
    int id = debug_window();
    for (int y = 0; y < 192; y += 7) {
        for (int x = 0; x < 300; x += 5) {
            ASSERT_EQ(s.pixels[(80 + y) * s.pitch + 80 + x], pixel(id, x, y)) << x << "," << y;
        }
    }
}

TEST_F(DialogTest, DebugWindowCloseButtonRemovesItAndTheNextPrintMakesAnew) {
    start();
    EXPECT_EQ(win_debug_print("one"), 0);
    int id = debug_window();
    Button* close = nullptr;
    for (Button* b = win_get(id)->buttons; b != nullptr; b = b->next) {
        // The close button is known by its release callback. Pressing it removes the whole window,
        // so the pointer is not used after that.
        if (b->on_release != nullptr) close = b;
    }
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(button_press(close->id), 0);
    EXPECT_EQ(win_get(id), nullptr);
    EXPECT_EQ(win_debug_print("two"), 0);
    EXPECT_NE(debug_window(), -1);
    EXPECT_EQ(window_count(), 1);
}

TEST_F(DialogTest, DebugWindowRemovedElsewhereIsNotConfusedWithItsSuccessor) {
    start();
    EXPECT_EQ(win_debug_print("one"), 0);
    int id = debug_window();
    win_remove(id);
    int other = win_add(0, 0, 50, 50, 3, 0);
    // The new window gets the freed id, so the id by itself still names a live window. The next
    // print has to notice that it is another one, leave its colour 3 alone and make a debug window
    // of its own.
    ASSERT_EQ(other, id);
    EXPECT_EQ(win_debug_print("two"), 0);
    EXPECT_FALSE(any_pixel_other_than(other, 0, 0, 50, 50, 3));
    EXPECT_NE(debug_window(), -1);
    EXPECT_NE(debug_window(), other);
}

TEST_F(DialogTest, DebugOutputCanGoToTheDebugWindow) {
    start();
    // The variable must be set before debug_register_env, which acts on its value. It is removed
    // at the end so that other tests do not find it.
    plat_test_set_env("DEBUGACTIVE", "zeb");
    debug_register_env();
    EXPECT_EQ(debug_printf("%s %d", "value", 42), 0);
    EXPECT_NE(debug_window(), -1);
    plat_test_set_env("DEBUGACTIVE", nullptr);
}

}  // namespace
