/*
 * Tests the on-screen widgets of the script UI: text regions, text input (modal and polled),
 * per-frame update items and the status bar. Each fixture test starts the headless world, adds a
 * small window, posts keys or mouse buttons, and then checks the edited buffer, the return values
 * or the window's raw pixels. The window handle and the callbacks' records are globals, because
 * the library calls back through plain functions; SetUp resets them. Input for a modal editor must
 * be queued before the call that opens it, since that call returns only when the edit ends.
 */
#include "int/widget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "int/window.h"
#include "plib/color.h"
#include "plib/keyboard.h"
#include "plib/zeb/button.h"
#include "plib/zeb/windraw.h"
#include "tests/int/ui_test_util.h"
#include "tools/lib/pcxfile.h"

namespace {

// Must differ from kPaper, and row_of must know both: it turns them into '#' and '.', so expected
// rows can be written as strings.
constexpr int kInk = 7;
constexpr int kPaper = 5;

// The rows of the widget window that the poll callback saw, one per pass.
std::vector<std::string> g_snapshots;
int g_window = -1;

// Reads one pixel row from column 0 of the window. A colour that is neither ink nor paper becomes
// '?', so a stray one fails the comparison instead of passing for background.
std::string row_of(int window, int y, int width) {
    std::string s;
    const unsigned char* buffer = win_get_buf(window);
    for (int x = 0; x < width; ++x) {
        unsigned char v = buffer[y * win_get_width(window) + x];
        s += v == kInk ? '#' : v == kPaper ? '.' : '?';
    }
    return s;
}

// Row 3 cuts through the 8-pixel glyphs, and 20 columns is the width of the widget that input()
// places at the window's corner.
void snapshot(int) { g_snapshots.push_back(row_of(g_window, 3, 20)); }

std::vector<std::pair<char*, int>> g_deleted;
void on_delete(char* buffer, int32_t data) { g_deleted.push_back({buffer, data}); }

// The fixture's window stands at (100, 100) on the screen, so a mouse position of (105, 103) is
// (5, 3) inside it.
class WidgetTest : public testing::Test {
 protected:
    void SetUp() override {
        ui_start();
        // Font 0 has glyphs 4 wide with 1 of spacing, which gives the 5 columns per character that
        // the expected rows count on.
        windowSetFont(0);
        g_window = win_add(100, 100, 60, 20, kPaper, 0);
        ASSERT_NE(g_window, -1);
        g_snapshots.clear();
        g_deleted.clear();
    }
    void TearDown() override {
        // Widgets go first, while the windows they belong to still exist; ui_stop then closes the
        // window system.
        win_widgets_exit();
        ui_stop();
    }

    // A text-input region over a 20-wide widget at (0, 0) editing buffer.
    int input(char* buffer, int max_length) {
        int widget = win_add_text_region(g_window, 0, 0, 20, 0, 0, kInk, kPaper);
        // EXPECT rather than ASSERT, as gtest's ASSERT macros return without a value and cannot be
        // used in a function that returns an int.
        EXPECT_GT(widget, 0);
        int index = win_add_text_input_region(widget, buffer, max_length, snapshot);
        EXPECT_GT(index, 0);
        return index;
    }
    // Posts the whole list at once for an editor to read later. For the modal editor the list has
    // to end in kEnter or kEscape, the codes that finish the edit.
    static void keys(const std::vector<int>& codes) {
        for (int code : codes) input_post_event(code);
    }
};

// The cursor keys and Delete have codes above 255, so none of them can be mistaken for a typed
// character.
enum {
    kBackspace = 8,
    kEnter = 13,
    kEscape = 27,
    kHome = 327,
    kLeft = 331,
    kRight = 333,
    kEnd = 335,
    kDelete = 339,
};

// The cursor starts at 0 in each case. In the "left and right" one, Left stays at 0, 'x' gives
// "xab" with the cursor at 1, four Rights stop at 3, and 'y' lands at the end: "xaby".
TEST_F(WidgetTest, TheModalEditorEditsTheBufferUntilEnterOrEscape) {
    struct Case {
        const char* what;
        const char* start;
        int max_length;
        std::vector<int> codes;
        const char* result;
    } cases[] = {
        {"typing at the start", "xy", 8, {'a', 'b', kEnter}, "abxy"},
        {"at the end", "xy", 8, {kEnd, 'z', kEnter}, "xyz"},
        {"up to the max length", "abc", 4, {kEnd, 'd', 'e', kEnter}, "abcd"},
        {"backspace at 0 does nothing", "abc", 8, {kBackspace, kEnter}, "abc"},
        {"backspace before the cursor", "abc", 8, {kEnd, kBackspace, kEnter}, "ab"},
        {"delete at the cursor", "abc", 8, {kRight, kDelete, kEnter}, "ac"},
        {"delete at the end does nothing", "abc", 8, {kEnd, kDelete, kEnter}, "abc"},
        {"left and right stop at the ends",
         "ab",
         8,
         {kLeft, 'x', kRight, kRight, kRight, kRight, 'y', kEnter},
         "xaby"},
        {"home", "ab", 8, {kEnd, kHome, 'q', kEnter}, "qab"},
        {"other codes are ignored", "ab", 8, {500, -1, 1, kEnter}, "ab"},
        {"escape restores the start", "abc", 8, {kEnd, 'x', kHome, kDelete, kEscape}, "abc"},
        {"escape with nothing at the start clears", "", 8, {'x', 'y', kEscape}, ""},
    };
    for (const Case& c : cases) {
        char buffer[16];
        std::memset(buffer, 0, sizeof buffer);
        std::strcpy(buffer, c.start);
        int index = input(buffer, c.max_length);
        keys(c.codes);
        EXPECT_EQ(win_edit_text_input_region(index), 1) << c.what;
        EXPECT_STREQ(buffer, c.result) << c.what;
        // The region edits the buffer in place, and the buffer ends with this pass of the loop, so
        // the region has to go before it.
        win_delete_text_input_region(index);
    }
}

TEST_F(WidgetTest, EscapeRestoresTheCursorAndTheLength) {
    char buffer[16] = "abc";
    int index = input(buffer, 8);
    // End moves the cursor to 3 and Left to 2, where Enter leaves it.
    keys({kEnd, kLeft, kEnter});
    win_edit_text_input_region(index);
    // The cursor stays at 2 for the next edit; Esc puts it back there after
    // a longer text was typed, and counts the restored text again.
    keys({kEnd, 'x', 'y', kEscape});
    win_edit_text_input_region(index);
    EXPECT_STREQ(buffer, "abc");
    // Checks both restored values: '1' goes in at 2, giving "ab1c", and End must then find 4 for
    // '2' to follow the 'c'. A stale cursor or length would put one of them elsewhere.
    keys({'1', kEnd, '2', kEnter});
    win_edit_text_input_region(index);
    EXPECT_STREQ(buffer, "ab1c2");
}

TEST_F(WidgetTest, InsertingWritesItsOwnTerminator) {
    // The caller's buffer need not be zero past the text.
    char buffer[16];
    std::memset(buffer, 'X', sizeof buffer);
    // Three bytes take in the terminator, with 'X' after it. Typing 'c' overwrites that
    // terminator, so without a new one the text would run on into the 'X's.
    std::memcpy(buffer, "ab", 3);
    int index = input(buffer, 8);
    keys({kEnd, 'c', kEnter});
    win_edit_text_input_region(index);
    EXPECT_STREQ(buffer, "abc");
    // A text longer than the max length is cut to it.
    char full[16] = "abcdefghij";
    index = input(full, 4);
    keys({kEnd, 'z', kEnter});
    win_edit_text_input_region(index);
    EXPECT_STREQ(full, "abcd");
}

TEST_F(WidgetTest, TypingPastTheWidgetScrollsAndHomeBringsTheStartBack) {
    char buffer[16] = "";
    // A maximum of 10 is well above the five characters typed, so it is the widget's width that
    // limits what shows, not the length.
    int index = input(buffer, 10);
    // Each character is 5 wide; the widget shows 4. 'i' is a bar, 'W' a block.
    keys({'i', 'i', 'i', 'i', 'W', kHome, kEnter});
    win_edit_text_input_region(index);
    // Snapshot n shows the widget after n keys, with 0 taken before the first. Seven are needed
    // for index 6, and ASSERT stops the test before it reads past the end.
    ASSERT_GE(g_snapshots.size(), 7u);
    // After "iiii": it still fits, left-justified, the cursor after it.
    EXPECT_EQ(g_snapshots[4], "#....#....#....#...#");
    // After the W: scrolled one on and right-justified, the cursor at the edge.
    EXPECT_EQ(g_snapshots[5], "#....#....#....#####");
    // Home: the start again, left-justified.
    EXPECT_EQ(g_snapshots[6], "#....#....#....#....");
    EXPECT_STREQ(buffer, "iiiiW");
}

TEST_F(WidgetTest, AClickOnTheWidgetOpensTheEditor) {
    char buffer[16] = "ab";
    input(buffer, 8);
    ui_move(105, 103);
    // The keys are posted after this press, not before it: ui_button runs an input step of its
    // own, which could take the first of them.
    ui_button(0, 1);
    // Read by the editor that the release opens.
    keys({'z', kEnter});
    ui_button(0, 0);
    EXPECT_STREQ(buffer, "zab");
}

TEST_F(WidgetTest, ADeletedInputRegionTakesItsButtonAlong) {
    char buffer[16] = "ab";
    int index = input(buffer, 8);
    EXPECT_EQ(win_set_text_input_delete_func(index, on_delete, 42), 1);
    // Takes the newest button to be the one just below the first free id; the next line confirms
    // that it belongs to this window before the test relies on it.
    int button = button_first_free_id() - 1;
    ASSERT_EQ(button_get_window(button), g_window);
    EXPECT_EQ(win_delete_text_input_region(index), 1);
    ASSERT_EQ(g_deleted.size(), 1u);
    EXPECT_EQ(g_deleted[0].first, buffer);
    EXPECT_EQ(g_deleted[0].second, 42);
    EXPECT_EQ(button_get_window(button), -1);
    // The index is dead after the first delete: both calls answer 0, and the delete callback is
    // not run a second time.
    EXPECT_EQ(win_delete_text_input_region(index), 0);
    EXPECT_EQ(win_edit_text_input_region(index), 0);

    // A new region takes the record: a click on the old place edits nothing.
    char other[16] = "cd";
    // At x = 30 the new widget lies clear of the old click position. Had the old button survived,
    // its click would open the reused record and turn "cd" into "zcd".
    int widget = win_add_text_region(g_window, 30, 0, 20, 0, 0, kInk, kPaper);
    EXPECT_EQ(win_add_text_input_region(widget, other, 8, nullptr), index);
    ui_move(105, 103);
    ui_button(0, 1);
    keys({'z', kEnter});
    ui_button(0, 0);
    EXPECT_STREQ(other, "cd");
    // No editor opened, so the posted keys may still be queued and would reach whatever reads
    // input next.
    input_flush_events();
    // A window's widgets go with it.
    win_delete_widgets(g_window);
    // Still one: the second region was given no delete function, and the reused record did not
    // keep the first one's.
    EXPECT_EQ(g_deleted.size(), 1u);
    EXPECT_EQ(win_print_text_region(widget, "x"), 0);
}

TEST_F(WidgetTest, TextWidgetsPrintOneJustifiedLine) {
    int widget = win_add_text_region(g_window, 10, 2, 20, 0, 1, kInk, kPaper);
    ASSERT_GT(widget, 0);
    EXPECT_EQ(win_print_text_region(widget, "ii"), 1);
    // Right-justified in the 20 columns from 10: the bars at 20 and 25.
    EXPECT_EQ(row_of(g_window, 5, 40), "....................#....#..............");
    // Only the first character is printed, so one bar lands at 25. The earlier bar at 20 is gone
    // because printing fills the background first.
    EXPECT_EQ(win_print_substr_region(widget, "iiii", 1), 1);
    EXPECT_EQ(row_of(g_window, 5, 40), ".........................#..............");
    EXPECT_EQ(win_update_text_region(widget), 1);

    // The shadow flag makes room for the shadow, as the background that an
    // empty print fills shows.
    int shadowed = win_add_text_region(g_window, 0, 0, 20, 0, 0, kInk | kTextShadow, 9);
    int line = text_line_height();
    // The shadow adds a column and a line. Taking the flag away returns the height to one line but
    // leaves the width at 21; setting it again widens the region to 22.
    struct Step {
        int colour;
        int width, height;
    } steps[] = {
        {kInk | kTextShadow, 21, line + 1}, {kInk, 21, line}, {kInk | kTextShadow, 22, line + 1}};
    for (size_t i = 0; i < 3; ++i) {
        const Step& step = steps[i];
        // The first step measures the region as created; the later ones restyle it first.
        if (i > 0) {
            EXPECT_EQ(win_text_region_style(shadowed, 0, 0, step.colour, 0x109), 1);
        }
        win_fill_rect(g_window, 0, 0, 60, 20, kPaper);
        EXPECT_EQ(win_print_text_region(shadowed, ""), 1);
        int width = 0, height = 0;
        const unsigned char* buffer = win_get_buf(g_window);
        while (width < 60 && buffer[width] == 9) ++width;
        while (height < 20 && buffer[height * 60] == 9) ++height;
        EXPECT_EQ(width, step.width) << i;
        EXPECT_EQ(height, step.height) << i;
    }
    EXPECT_EQ(win_delete_text_region(shadowed), 1);
    EXPECT_EQ(win_delete_text_region(shadowed), 0);
    EXPECT_EQ(win_print_text_region(0, "x"), 0);
    EXPECT_EQ(win_print_text_region(99, "x"), 0);
}

int g_custom_calls = 0;
int custom_output(void* value, UpdateItem* item) {
    ++g_custom_calls;
    win_print_text(item->windowId, static_cast<const char*>(value), 0, item->x, item->y,
                   item->colour);
    return 0;
}

TEST_F(WidgetTest, UpdateItemsPrintTheirValueEveryFrame) {
    // Font 0 draws the digits as identical bars, so a pixel comparison could not tell one number
    // from another; this test needs a different font.
    windowSetFont(100);
    int32_t integer = 42;
    float real = 1.5f;
    // Fixed point with 16 fraction bits: 0x8000 / 0x10000 is 0.5, shown as 50.00% or, cut to an
    // integer, as 0.
    int32_t fixed = 0x8000;
    float huge = 3e38f;
    float nan = NAN;
    char text[] = "named";
    // Room enough: 3e38 prints as 39 digits, a point and 6 decimals, which with two spaces and the
    // terminator makes 49 bytes.
    char huge_text[64];
    std::snprintf(huge_text, sizeof huge_text, " %f ", double(huge));
    // The low byte of type tells how value is stored and the next byte how it is printed: 0x104
    // prints fixed point as an integer, 0x404 as a percentage. A plain string has no output bits.
    struct Case {
        const char* what;
        void* value;
        int type;
        const char* shown;  // NULL: nothing drawn
        const char* logged;
    } cases[] = {
        {"an integer", &integer, 0x101, " 42 ", ""},
        {"a float", &real, 0x202, " 1.500000 ", ""},
        {"fixed point as a percentage", &fixed, 0x404, "  50.00% ", ""},
        {"fixed point as an integer", &fixed, 0x104, " 0 ", ""},
        {"a string", text, 0x8, "named", ""},
        {"custom", text, 0x810, "named", ""},
        {"a huge float as an integer", &huge, 0x102, " 2147483647 ", ""},
        {"no number as an integer", &nan, 0x102, " 0 ", ""},
        {"a huge float printed whole", &huge, 0x202, huge_text, ""},
        {"a bad input type", &integer, 0x120, nullptr,
         "Invalid input type given to win_register_update\n"},
        {"a bad output type", &integer, 0x1001, nullptr,
         "Invalid output type given to win_register_update\n"},
    };
    int reference = win_add(0, 200, 400, 20, kPaper, 0);
    int shown = win_add(0, 300, 400, 20, kPaper, 0);
    for (const Case& c : cases) {
        win_fill_rect(shown, 0, 0, 400, 20, kPaper);
        win_fill_rect(reference, 0, 0, 400, 20, kPaper);
        g_ui_log.clear();
        int slot = win_register_update(shown, 2, 2, custom_output, nullptr, c.value, c.type, kInk);
        // Unknown types are given a slot as well; they show up through the log and an untouched
        // window, not through a failed registration.
        ASSERT_NE(slot, -1) << c.what;
        windowUpdate();
        if (c.shown != nullptr) {
            // Numbers are drawn with kTextRefresh, strings and custom output without it. The
            // reference has to use the same flags to match pixel for pixel.
            int flags = (c.type & 0xFF00) == 0 || (c.type & 0xFF00) == 0x800 ? 0 : kTextRefresh;
            win_print_text(reference, c.shown, 0, 2, 2, kInk | flags);
        }
        EXPECT_EQ(0, std::memcmp(win_get_buf(shown), win_get_buf(reference), 400 * 20)) << c.what;
        EXPECT_TRUE(ui_logged(c.logged)) << c.what;
        EXPECT_EQ(win_delete_update_item(slot), 1) << c.what;
    }
    EXPECT_EQ(win_delete_update_item(0), 0);

    // Thirty-two at most; a window's items go with its widgets.
    for (int i = 0; i < kUpdateItemCount; ++i)
        EXPECT_EQ(win_register_update(shown, 0, 0, nullptr, nullptr, &integer, 0x101, kInk), i);
    EXPECT_EQ(win_register_update(shown, 0, 0, nullptr, nullptr, &integer, 0x101, kInk), -1);
    win_delete_widgets(shown);
    EXPECT_EQ(win_register_update(shown, 0, 0, nullptr, nullptr, &integer, 0x101, kInk), 0);
}

// Adds picture files and a fill counter to the widget fixture. Foreground pictures are made of
// value 1 and background ones of 2, so the visible fill can be counted from the pixels.
class StatusBarTest : public WidgetTest {
 protected:
    // Loaded as stored: every pixel is value.
    static void bar_picture(const char* name, int width, int height, int value) {
        PcxDesc desc;
        desc.width = width;
        desc.height = height;
        desc.pixels.assign(size_t(width) * height, uint8_t(value));
        ASSERT_EQ(pcxfile_write_file(name, desc), 0);
    }
    // How many columns of row 1 of the window show the foreground.
    static int shown_fill(int window, int width) {
        int n = 0;
        const unsigned char* buffer = win_get_buf(window);
        // Offsetting by one window width selects row 1, which a 4-line bar placed at y = 0
        // crosses.
        for (int x = 0; x < width; ++x) n += buffer[win_get_width(window) + x] == 1;
        return n;
    }
};

TEST_F(StatusBarTest, TheBarShowsItsFillOfTheForeground) {
    bar_picture("fg.pcx", 200, 4, 1);
    bar_picture("bg.pcx", 200, 4, 2);
    bar_picture("odd.pcx", 150, 4, 2);
    int window = win_add(0, 200, 250, 10, kPaper, 0);
    // The pictures are 200 and 150 wide; the mismatch is refused and no bar exists afterwards, as
    // the -1 answers below show.
    EXPECT_EQ(win_add_status_bar(window, 0, "fg.pcx", "odd.pcx", 0, 0), 0);
    EXPECT_TRUE(ui_logged("status bar dimensions not the same\n"));
    int fill = 0, start = 0, end = 0;
    EXPECT_EQ(win_get_status_info(0, &fill, &start, &end), -1);
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);
    EXPECT_EQ(win_set_status_bar(9, 10, 20), 9);

    ASSERT_EQ(win_add_status_bar(window, 0, "fg.pcx", "bg.pcx", 0, 0), 1);
    // Fractions of the 200-pixel width: the fill starts at 50 and is to end at 150. The increment
    // of 0.5 then adds half of that span, reaching 100.
    EXPECT_EQ(win_update_status_bar(0.25f, 0.75f), 0);
    EXPECT_EQ(shown_fill(window, 250), 50);
    EXPECT_EQ(win_increment_status_bar(0.5f), 0);
    EXPECT_EQ(shown_fill(window, 250), 100);
    EXPECT_EQ(win_get_status_info(0, &fill, &start, &end), 100);
    EXPECT_EQ(start, 50);
    EXPECT_EQ(end, 150);

    // Fills from outside are held to the bar, and the bar to its window.
    struct Case {
        int value;
        int shown;
    } cases[] = {{500, 200}, {-40, 0}, {120, 120}};
    for (const Case& c : cases) {
        win_set_status_bar(0, c.value, c.value);
        EXPECT_EQ(shown_fill(window, 250), c.shown) << c.value;
    }
    win_update_status_bar(NAN, INFINITY);
    EXPECT_EQ(shown_fill(window, 250), 0);
    // Placed at (100, 8) in a 250 x 10 window, the 200 x 4 bar sticks out on the right and below;
    // just columns 100 to 249 of rows 8 and 9 can show.
    ASSERT_EQ(win_add_status_bar(window, 0, "fg.pcx", "bg.pcx", 100, 8), 1);
    // Clears the previous bar's pixels, which would otherwise still be counted in row 1.
    win_fill_rect(window, 0, 0, 250, 10, kPaper);
    win_set_status_bar(0, 200, 200);
    EXPECT_EQ(shown_fill(window, 250), 0);
    EXPECT_EQ(win_get_buf(window)[9 * 250 + 249], 1);
    win_modify_status_info(0, 7, 8, 9);
    EXPECT_EQ(win_get_status_info(0, &fill, &start, &end), 7);
    win_free_status_bar();
    EXPECT_EQ(win_get_status_info(0, &fill, &start, &end), -1);
}

TEST_F(WidgetTest, TheNonModalEditorTakesOneKeyAPoll) {
    char buffer[16] = "ab";
    int widget = win_add_text_region(g_window, 0, 0, 40, 0, 0, kInk, kPaper);
    win_start_text_input(widget, buffer, 8, nullptr, 1);
    // Pushes a keyboard scan code rather than an input event, then runs one frame, in which the
    // editor polls and handles that single key.
    auto key = [](int index) {
        KeyEvent e = {uint16_t(index), 0};
        ASSERT_EQ(keyboard_queue_push(&e), 0);
        ui_frame();
    };
    // Unlike the modal editor, this one begins with the cursor after the text.
    key(0x2E);  // c, at the end
    EXPECT_STREQ(buffer, "abc");
    key(0x1C);  // Enter keeps the text and goes back to the start
    key(0x2D);  // x
    EXPECT_STREQ(buffer, "xabc");
    key(0x01);  // Esc: what Enter kept
    EXPECT_STREQ(buffer, "abc");
    // 'x' lands in front again, so Esc put the cursor back at the start as well as restoring the
    // text.
    key(0x2D);
    EXPECT_STREQ(buffer, "xabc");
    win_stop_text_input();
    key(0x2D);
    EXPECT_STREQ(buffer, "xabc");
    // Stopping the input keeps the typed text in the buffer but removes the text region too, so
    // printing to it fails.
    EXPECT_EQ(win_print_text_region(widget, "x"), 0);
}

// The last argument is the current text length. Position 9 lies beyond a length of 4, so that
// insert changes nothing. The strings are compared by count, which leaves the terminator out of
// the check.
TEST(WidgetHelpersTest, CharactersMoveInAndOut) {
    char buffer[8] = "abc";
    insertCharAt(buffer, 'x', 1, 3);
    EXPECT_EQ(std::string(buffer, 4), "axbc");
    insertCharAt(buffer, 'y', 9, 4);
    EXPECT_EQ(std::string(buffer, 4), "axbc");
    deleteCharAt(buffer, 0, 4);
    EXPECT_EQ(std::string(buffer, 3), "xbc");
}

}  // namespace
