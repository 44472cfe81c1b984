#include "plib/zeb/dialog.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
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
#include "tools/lib/colorpal.h"
#include "tools/lib/fonfont.h"

namespace {

int g_instance_tag;
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(&g_instance_tag);

// Key codes.
enum {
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

int window_count() {
    int count = 0;
    for (int id = 1; id < kWinMaxWindows; ++id) count += win_get(id) != nullptr ? 1 : 0;
    return count;
}

int scheme(ColorCode code) { return win_resolve_colour(code); }

// A pixel of a window's buffer.
int pixel(int id, int x, int y) {
    Window* w = win_get(id);
    if (w == nullptr || x < 0 || y < 0 || x >= w->width || y >= w->height) return -1;
    return w->buffer[y * w->width + x];
}

// Whether any pixel of the rectangle (window coordinates, width x height) is
// not the colour.
bool any_pixel_other_than(int id, int x, int y, int width, int height, int colour) {
    for (int row = y; row < y + height; ++row) {
        for (int column = x; column < x + width; ++column) {
            if (pixel(id, column, row) != colour) return true;
        }
    }
    return false;
}

class DialogTest : public testing::Test {
 protected:
    void SetUp() override {
        plat_test_set_mutex_namespace(test_dir().c_str());
        plat_test_capture_message_boxes(1);
        ASSERT_NE(winmain_register_class(kInstance), 0);
        winmain_instance = kInstance;
        ASSERT_EQ(winmain_load_directx(), 1);
        winmain_active = 1;
        ASSERT_EQ(fonfont_write_file("font0.fon", fonfont_from_design(128, 1)), 0);
        // A palette in which the scheme colours are told apart, with the
        // intensity tables that lightening needs.
        uint8_t palette[768];
        colorpal_sample_palette(palette);
        ASSERT_EQ(colorpal_write_file("color.pal", palette, true), 0);
    }
    void TearDown() override { win_exit(); }

    void start() {
        win_set_title("dialog test");
        ASSERT_EQ(win_init(screen_mode_640x480, screen_directdraw_exit, 0), 0);
        line = text_line_height();
        ASSERT_GT(line, 0);
    }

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

TEST_F(DialogTest, WidestStringIsMeasuredInTheCurrentFont) {
    start();
    const char* strings[] = {"ab", "abcdef", nullptr, "", "abc"};
    EXPECT_EQ(win_widest_string(strings, 5), text_string_width("abcdef"));
    EXPECT_EQ(win_widest_string(strings, 1), text_string_width("ab"));
    EXPECT_EQ(win_widest_string(strings, 0), 0);
    EXPECT_EQ(win_widest_string(nullptr, 4), 0);
}

// ---- Menu bars ----

const char* kFileItems[] = {"New", "Open", "", "Quit"};
const char* kEditItems[] = {"Cut", "Paste"};
const char* kViewItems[] = {"Zoom"};
enum { kFileKey = 289, kEditKey = 274, kViewKey = 303 };

class MenuBarTest : public DialogTest {
 protected:
    void make_bar() {
        start();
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

TEST_F(MenuBarTest, BarsAndPulldownsAreRefusedWhereTheyDoNotFit) {
    make_bar();
    EXPECT_EQ(win_add_menu_bar(window, 0, 20, 100, 10, 0, 0), -1) << "second bar";
    int other = win_add(0, 0, 100, 100, 5, 0);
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
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(win_add_menu_pulldown(other, i * 3, "i", 500 + i, 1, kViewItems, 0, 1), 0) << i;
    }
    EXPECT_EQ(win_add_menu_pulldown(other, 0, "i", 600, 1, kViewItems, 0, 1), -1);
    EXPECT_EQ(win_add_menu_pulldown(window + 50, 0, "i", 600, 1, kViewItems, 0, 1), -1);
}

TEST_F(MenuBarTest, RemovingTheBarClearsItAndItsTitles) {
    make_bar();
    Window* w = win_get(window);
    ASSERT_NE(w->buttons, nullptr);
    win_remove_menu_bar(window);
    EXPECT_EQ(w->menu_bar, nullptr);
    EXPECT_EQ(w->buttons, nullptr);
    EXPECT_FALSE(any_pixel_other_than(window, 0, 0, 400, line + 4, 5));
    // Twice, or on a window without one, is harmless; a new bar can come.
    win_remove_menu_bar(window);
    win_remove_menu_bar(0);
    EXPECT_EQ(win_add_menu_bar(window, 0, 0, 100, 10, 0, 1), 0);
}

TEST_F(MenuBarTest, BarIsFilledAndOutlined) {
    make_bar();
    int text = scheme(kColorSchemeLabel);
    EXPECT_EQ(pixel(window, 0, 0), text);
    EXPECT_EQ(pixel(window, 399, line + 3), text);
    EXPECT_EQ(pixel(window, 200, 2), 7);
    EXPECT_EQ(pixel(window, 200, line + 4), 5);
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
    EXPECT_TRUE(any_pixel_other_than(id, 9, 26, 282, line, background));
    EXPECT_FALSE(any_pixel_other_than(id, 9, 26 + line, 282, line, background));
    int last = 26 + (lines - 1) * line;
    EXPECT_TRUE(any_pixel_other_than(id, 9, last, 282, line, background));
    // Below the last line, inside the area, and the bevel under it are untouched.
    EXPECT_FALSE(any_pixel_other_than(id, 9, last + line, 282, 161 - (last + line), background));
    EXPECT_EQ(pixel(id, 100, 161), scheme(kColorSchemeLight));
}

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
    ASSERT_EQ(other, id);
    EXPECT_EQ(win_debug_print("two"), 0);
    EXPECT_FALSE(any_pixel_other_than(other, 0, 0, 50, 50, 3));
    EXPECT_NE(debug_window(), -1);
    EXPECT_NE(debug_window(), other);
}

TEST_F(DialogTest, DebugOutputCanGoToTheDebugWindow) {
    start();
    plat_test_set_env("DEBUGACTIVE", "zeb");
    debug_register_env();
    EXPECT_EQ(debug_printf("%s %d", "value", 42), 0);
    EXPECT_NE(debug_window(), -1);
    plat_test_set_env("DEBUGACTIVE", nullptr);
}

}  // namespace
