/*
 * Exercises the button calls against a real window system, checking what they return, what they
 * draw and which codes they send. A pixel is read either from a window's buffer or from the
 * screen; the difference matters because several calls draw only into the buffer until a refresh.
 * The first fixture writes a font and a palette to disk, and each test then brings the window
 * system up itself. The second builds on it with a frozen clock, posts mouse events and collects
 * the codes the input loop gives back. Callbacks record themselves in one global list, so a test
 * can compare both the codes and the order of the calls.
 */
#include "plib/zeb/button.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/plat_test.h"
#include "plib/color.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/memory.h"
#include "plib/mouse.h"
#include "plib/screen.h"
#include "plib/text.h"
#include "plib/zeb/win.h"
#include "plib/zeb/windraw.h"
#include "plib/zeb/winmain.h"
#include "tests/support/test_util.h"
#include "tests/support/winmain_fixture.h"
#include "tools/lib/colorpal.h"
#include "tools/lib/fonfont.h"
#include "tools/lib/iffpattern.h"

namespace {

int g_instance_tag;
// The handle only has to be a distinct non-null value, and the address of a static int is one.
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(&g_instance_tag);

// The test palette: every colour the tests name is an entry of its own and
// every other entry is unused, so that each scheme colour finds exactly its entry.
enum {
    kBlack = 0,
    kSchemeBackground = 1,  // 257
    kSchemeLight = 2,       // 258
    kSchemeDark = 3,        // 259
    kSchemeLabel = 4,       // 260
    kPaper = 13,
    kPaperLightened = 14,  // kPaper 19/128 of the way toward white
};
// Each row is a palette index followed by three colour components, which stay within 0 to 63 here.
// The index is written out because the rows skip some entries.
const uint8_t kEntries[][4] = {
    {kBlack, 0, 0, 0},
    {kSchemeBackground, 20, 20, 20},
    {kSchemeLight, 30, 30, 30},
    {kSchemeDark, 16, 16, 16},
    {kSchemeLabel, 40, 40, 40},
    {5, 62, 62, 22},
    {6, 62, 0, 0},
    {7, 63, 63, 63},
    {kPaper, 44, 36, 24},
    {kPaperLightened, 46, 38, 28},
    {15, 48, 40, 32},
};

void write_test_palette() { winmain_fixture_write_palette(kEntries, std::size(kEntries)); }

// The palette index shown at a screen pixel, -1 outside the screen.
int shown(int x, int y) { return winmain_fixture_shown(x, y); }

// A width x height image of one palette index.
std::vector<unsigned char> solid(int width, int height, int value) {
    // The cast widens width before the multiplication, so the product is computed as size_t and
    // not as int. The value is cut to one byte, the size of a palette index.
    return std::vector<unsigned char>(size_t(width) * height, static_cast<unsigned char>(value));
}

// What the callbacks saw, in order.
struct Call {
    char what;  // 'e'nter, 'x'it, 'p'ress, 'r'elease, 'P' right press, 'R' right release,
                // 's' press sound, 'S' release sound, 'l'imit
    int id;
    // The limit callback gets no code, so on_limit records -1 here.
    int code;
    // Compares the three fields, which lets a test compare whole vectors of calls and so check
    // kind, button, code and order in one go.
    bool operator==(const Call& o) const { return what == o.what && id == o.id && code == o.code; }
};
// Global because the callbacks are plain functions that receive only an id and a code. SetUp
// empties it before each test; tests that loop over several cases and compare whole lists empty it
// again per case.
std::vector<Call> g_calls;

// Each recorder keeps the code it was handed as well as the id, so tests also see which of the
// button's codes goes with which callback.
void on_enter(int id, int code) { g_calls.push_back({'e', id, code}); }
void on_exit(int id, int code) { g_calls.push_back({'x', id, code}); }
void on_press(int id, int code) { g_calls.push_back({'p', id, code}); }
void on_release(int id, int code) { g_calls.push_back({'r', id, code}); }
void press_sound(int id, int code) { g_calls.push_back({'s', id, code}); }
void release_sound(int id, int code) { g_calls.push_back({'S', id, code}); }

// Used in failure messages only. A press of button 1 with code 102 reads "p1:102 ".
std::string calls_text() {
    std::string s;
    for (const Call& c : g_calls) {
        s += c.what;
        s += std::to_string(c.id) + ":" + std::to_string(c.code) + " ";
    }
    return s;
}

// Holds what a test needs to build windows and buttons of flat colours and read them back. Tests
// call start() themselves, so files can be written, or calls tried, before the window system is
// up.
class ButtonTest : public testing::Test {
 protected:
    void SetUp() override {
        // A fatal failure inside a called function returns only from that function; the macro
        // makes SetUp stop as well.
        ASSERT_NO_FATAL_FAILURE(winmain_fixture_start(kInstance));
        ASSERT_EQ(fonfont_write_file("font0.fon", fonfont_from_design(128, 1)), 0);
        write_test_palette();
        g_calls.clear();
    }
    // Runs also after the test that never starts the window system. The fixture's members are
    // destroyed only after this, so the images in images_ are still alive while win_exit runs.
    void TearDown() override { win_exit(); }

    void start() {
        win_set_title("button test");
        ASSERT_EQ(win_init(screen_mode_640x480, screen_directdraw_exit, 0), 0);
    }

    // A window of kPaper, painted.
    int add_window(int x, int y, int width, int height, int flags = 0) {
        int id = win_add(x, y, width, height, kPaper, flags);
        // A fatal assertion needs a function that returns void, so a failure is only noted here
        // and the id is handed on.
        EXPECT_NE(id, -1);
        // Puts the paper on the screen too, so that a test can tell later drawing into the buffer
        // from drawing on the screen.
        win_refresh(id);
        return id;
    }
    // A button of the caller's images, each of one colour (0: none), with the
    // enter, exit, press and release codes codes, codes + 1, + 2 and + 3.
    int add_button(int window, int x, int y, int width, int height, int normal, int pressed = 0,
                   int hover = 0, int flags = 0, int codes = 100) {
        // The normal image is made whatever its colour, even 0; only for the pressed and hover
        // images does 0 mean that a null pointer is passed.
        images_.push_back(solid(width, height, normal));
        unsigned char* n = images_.back().data();
        unsigned char* p = nullptr;
        unsigned char* h = nullptr;
        if (pressed != 0) {
            images_.push_back(solid(width, height, pressed));
            p = images_.back().data();
        }
        if (hover != 0) {
            images_.push_back(solid(width, height, hover));
            h = images_.back().data();
        }
        return button_add(window, x, y, width, height, codes, codes + 1, codes + 2, codes + 3, n, p,
                          h, flags);
    }
    // Reads the window's buffer, not the screen, in window coordinates. Rows follow each other
    // without gaps: in a window 40 wide, (6, 6) is byte 6 * 40 + 6 = 246. The position is not
    // checked, so it must lie inside the window.
    unsigned char at(int window, int x, int y) {
        return win_get_buf(window)[y * win_get_width(window) + x];
    }
    // Gives nullptr for an id that is not in use. The pointer must not be kept across a removal of
    // the button or its window.
    Button* find(int id) { return win_find_button(id, nullptr); }

    // The caller's images, alive until the test ends (moving a vector keeps its data put).
    std::vector<std::vector<unsigned char>> images_;
};

// Calls the button functions without start(), so each has to cope with there being no windows at
// all.
TEST_F(ButtonTest, NothingWorksBeforeStartUp) {
    unsigned char image[4] = {1, 1, 1, 1};
    int ids[1] = {1};
    EXPECT_EQ(button_add(1, 0, 0, 2, 2, -1, -1, -1, -1, image, nullptr, nullptr, 0), -1);
    EXPECT_EQ(button_add_text(1, 0, 0, -1, -1, -1, -1, "OK", 0), -1);
    EXPECT_EQ(button_remove(1), -1);
    EXPECT_EQ(button_set_images(1, image, nullptr, nullptr, 1), -1);
    EXPECT_EQ(button_set_disabled_images(1, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(button_set_callbacks(1, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(button_set_right_button(1, 5, 6, nullptr, nullptr), -1);
    EXPECT_EQ(button_set_sound_callbacks(1, nullptr, nullptr), -1);
    EXPECT_EQ(button_set_mask(1, image), -1);
    EXPECT_EQ(button_enable(1), -1);
    EXPECT_EQ(button_disable(1), -1);
    EXPECT_EQ(button_set_checked(1, 1, 0), -1);
    // This call has no error value: an unknown button answers 0, the same as an unchecked one.
    EXPECT_EQ(button_is_checked(1), 0);
    EXPECT_EQ(button_make_group(1, ids, 1, nullptr), -1);
    EXPECT_EQ(button_make_radio_group(1, ids), -1);
    EXPECT_EQ(button_press(1), -1);
    EXPECT_EQ(button_get_window(1), -1);
    EXPECT_EQ(button_first_free_id(), -1);
    // Returns nothing, so the check is just that the call comes back.
    button_remove_window(1, 5);
}

// A button may touch the window's edges but not pass them: in a window 40 wide, x 39 with width 1
// ends at 40 and fits, while x 1 with width 40 ends at 41 and is refused.
TEST_F(ButtonTest, ButtonsMustLieInsideAWindowWithABuffer) {
    start();
    int w = add_window(10, 10, 40, 30);
    // Made and removed at once, to have an id that was valid before and is not any more.
    int removed = add_window(100, 100, 10, 10);
    win_remove(removed);
    // In the two overflow cases x + width does not fit in an int, so a range check that simply
    // adds them could not be relied on to refuse them.
    struct Case {
        const char* what;
        int window, x, y, width, height;
        bool made;
    } cases[] = {
        {"whole window", w, 0, 0, 40, 30, true},
        {"bottom right pixel", w, 39, 29, 1, 1, true},
        {"one past the right edge", w, 1, 0, 40, 30, false},
        {"one past the bottom", w, 0, 1, 40, 30, false},
        {"negative x", w, -1, 0, 5, 5, false},
        {"negative y", w, 0, -1, 5, 5, false},
        {"no width", w, 0, 0, 0, 5, false},
        {"no height", w, 0, 0, 5, 0, false},
        {"negative width", w, 5, 5, -3, 2, false},
        {"width that overflows", w, 10, 0, INT_MAX, 5, false},
        {"x that overflows", w, INT_MAX, 0, 5, 5, false},
        {"the screen window", 0, 0, 0, 5, 5, false},
        {"a removed window", removed, 0, 0, 5, 5, false},
        {"no such window", 77, 0, 0, 5, 5, false},
        {"negative window", -1, 0, 0, 5, 5, false},
    };
    for (const Case& c : cases) {
        // Keeps the image small when the size is negative, zero or huge; a width of INT_MAX would
        // otherwise allocate about 2 GB. Those cases are expected to be refused, so the image need
        // not match the size.
        std::vector<unsigned char> image =
            solid(c.width > 0 && c.width < 100 ? c.width : 1, c.height > 0 ? c.height : 1, 7);
        int id = button_add(c.window, c.x, c.y, c.width, c.height, -1, -1, -1, -1, image.data(),
                            nullptr, nullptr, 0);
        EXPECT_EQ(id != -1, c.made) << c.what;
        if (id != -1) {
            // Takes the button away again so that the next case starts with an empty window.
            EXPECT_EQ(button_remove(id), 0) << c.what;
        }
    }
}

// A pressed or hover image with a null normal image is refused, but three null images together are
// accepted.
TEST_F(ButtonTest, PressedOrHoverImagesNeedANormalOne) {
    start();
    int w = add_window(0, 0, 40, 30);
    std::vector<unsigned char> image = solid(4, 4, 7);
    EXPECT_EQ(button_add(w, 0, 0, 4, 4, -1, -1, -1, -1, nullptr, image.data(), nullptr, 0), -1);
    EXPECT_EQ(button_add(w, 0, 0, 4, 4, -1, -1, -1, -1, nullptr, nullptr, image.data(), 0), -1);
    // A button without any image is allowed: it takes the mouse, and draws nothing.
    int invisible = button_add(w, 0, 0, 4, 4, -1, -1, -1, -1, nullptr, nullptr, nullptr, 0);
    EXPECT_NE(invisible, -1);
    // A refresh draws the window's buttons into the buffer again, so the check after it covers
    // drawing on both occasions, when adding and when refreshing.
    win_refresh(w);
    EXPECT_EQ(at(w, 1, 1), kPaper);
}

// Ids come from one sequence shared by the windows, which is why the second window's first button
// gets 2 and not 1.
TEST_F(ButtonTest, IdsAreTheLowestFreeOnesAcrossAllWindows) {
    start();
    int a = add_window(0, 0, 50, 50);
    int b = add_window(100, 0, 50, 50);
    EXPECT_EQ(button_first_free_id(), 1);
    EXPECT_EQ(add_button(a, 0, 0, 5, 5, 7), 1);
    EXPECT_EQ(add_button(b, 0, 0, 5, 5, 7), 2);
    EXPECT_EQ(add_button(a, 10, 0, 5, 5, 7), 3);
    EXPECT_EQ(button_get_window(1), a);
    EXPECT_EQ(button_get_window(2), b);
    EXPECT_EQ(button_get_window(3), a);

    EXPECT_EQ(button_remove(2), 0);
    EXPECT_EQ(button_remove(2), -1);
    EXPECT_EQ(button_get_window(2), -1);
    EXPECT_EQ(button_first_free_id(), 2);
    // The gap left by button 2 is filled, in another window than before, rather than going on to
    // 4.
    EXPECT_EQ(add_button(a, 20, 0, 5, 5, 7), 2);

    // Removing a window frees its buttons' ids.
    win_remove(a);
    // Window a held buttons 1, 3 and the reused 2, and b has none left, so counting starts again
    // at 1.
    EXPECT_EQ(button_get_window(1), -1);
    EXPECT_EQ(button_first_free_id(), 1);
}

// The 4 x 3 image placed at (5, 6) covers x 5 to 8 and y 6 to 8. The checks take its first and
// last pixels and the ones just outside at the left, right and bottom.
TEST_F(ButtonTest, TheNormalImageIsDrawnIntoTheBuffer) {
    start();
    struct Case {
        const char* what;
        int flags;
        int at_zero;  // what a 0 pixel of the image leaves in the buffer
    } cases[] = {
        {"opaque", 0, 0},
        {"transparent", kButtonTransparent, kPaper},
    };
    for (const Case& c : cases) {
        int w = add_window(0, 0, 40, 30);
        std::vector<unsigned char> image = solid(4, 3, 7);
        // The second pixel of the top row, which lands at (6, 6) in the window. With the
        // transparent flag a 0 pixel leaves the paper visible; without it the 0 is copied like any
        // other value.
        image[1] = 0;
        int id = button_add(w, 5, 6, 4, 3, -1, -1, -1, -1, image.data(), nullptr, nullptr, c.flags);
        ASSERT_NE(id, -1) << c.what;
        EXPECT_EQ(at(w, 5, 6), 7) << c.what;
        EXPECT_EQ(at(w, 6, 6), c.at_zero) << c.what;
        EXPECT_EQ(at(w, 8, 8), 7) << c.what;
        EXPECT_EQ(at(w, 9, 8), kPaper) << c.what;
        EXPECT_EQ(at(w, 5, 9), kPaper) << c.what;
        EXPECT_EQ(at(w, 4, 6), kPaper) << c.what;
        // Nothing reaches the screen before a refresh.
        EXPECT_EQ(shown(5, 6), kPaper) << c.what;
        win_refresh(w);
        EXPECT_EQ(shown(5, 6), 7) << c.what;
        // A button made from images passed to button_add is marked as using the caller's, so the
        // test keeps owning them.
        EXPECT_EQ(find(id)->flags & kButtonCallerImages, kButtonCallerImages) << c.what;
        win_remove(w);
    }
}

// The window lies at (100, 100), so screen (115, 115) is window (15, 15). The buttons cover 0 to
// 19 and 10 to 29 both ways and so share 10 to 19, where the newer one's colour must win.
TEST_F(ButtonTest, RefreshesDrawNewerButtonsOverOlderOnes) {
    start();
    int w = add_window(100, 100, 60, 40);
    int older = add_button(w, 0, 0, 20, 20, 5);
    add_button(w, 10, 10, 20, 20, 6);
    // Scribble over the buffer: the refresh puts the buttons back.
    win_fill_rect(w, 0, 0, 60, 40, kBlack);
    win_refresh(w);
    EXPECT_EQ(shown(105, 105), 5);
    EXPECT_EQ(shown(115, 115), 6);
    EXPECT_EQ(shown(125, 125), 6);
    EXPECT_EQ(shown(140, 105), kBlack);
    EXPECT_EQ(at(w, 15, 15), 6);

    // A refresh of part of the window draws only that part.
    win_fill_rect(w, 0, 0, 60, 40, kBlack);
    // The edges of a Rect belong to it, so this is 5 x 5 pixels. (2, 2) gets the button back,
    // while (6, 6), inside the same button but outside the rectangle, stays black.
    Rect part = {0, 0, 4, 4};
    win_refresh_rect(w, &part);
    EXPECT_EQ(at(w, 2, 2), 5);
    EXPECT_EQ(at(w, 6, 6), kBlack);
    EXPECT_EQ(shown(102, 102), 5);

    // Removal fills the whole place of the older button with paper, including the part it shared
    // with the newer one. The refresh then draws the newer one again, so (115, 115) shows 6 once
    // more.
    EXPECT_EQ(button_remove(older), 0);
    win_refresh(w);
    EXPECT_EQ(shown(105, 105), kPaper);
    EXPECT_EQ(shown(115, 115), 6);
}

TEST_F(ButtonTest, RemovingAButtonFillsItsPlaceWithTheWindowColour) {
    start();
    int w = add_window(0, 0, 40, 30);
    int id = add_button(w, 2, 3, 6, 4, 7);
    EXPECT_EQ(at(w, 2, 3), 7);
    EXPECT_EQ(button_remove(id), 0);
    // A 6 x 4 button at (2, 3) covers x 2 to 7 and y 3 to 6. The buffer is checked without a
    // refresh, so the removal itself must have filled it.
    for (int y = 3; y < 7; ++y) {
        for (int x = 2; x < 8; ++x) EXPECT_EQ(at(w, x, y), kPaper) << x << "," << y;
    }
    EXPECT_EQ(find(id), nullptr);
}

// Checks size, frame and label of both images of a text button. The coordinates depend on the
// loaded font, so they are worked out from the label's width and the line height instead of being
// fixed.
TEST_F(ButtonTest, TextButtonsAreBevelledFramesAroundTheirLabel) {
    start();
    int w = add_window(0, 0, 200, 100);
    const int x = 10;
    const int y = 20;
    // Two-state, so that the pressed image can later be put on show with button_set_checked and
    // stay there.
    int id = button_add_text(w, x, y, -1, -1, -1, -1, "OK", kButtonTwoState);
    ASSERT_NE(id, -1);
    int label = text_string_width("OK");
    int line = text_line_height();
    Button* b = find(id);
    ASSERT_NE(b, nullptr);
    // Eight pixels on each side of the label across, and three above and below. The edges are
    // inclusive, hence the + 1.
    EXPECT_EQ(b->rect.right - b->rect.left + 1, label + 16);
    EXPECT_EQ(b->rect.bottom - b->rect.top + 1, line + 6);
    EXPECT_EQ(b->flags & kButtonCallerImages, 0);
    EXPECT_EQ(b->hover_image, nullptr);
    // The last column and row, counted from the button's own corner: a width of label + 16 ends at
    // label + 15.
    const int right = label + 15;
    const int bottom = line + 5;

    // Positions are relative to the button. Between the normal and the pressed image light and
    // dark change places in both bevels, while the black outline stays as it is.
    struct Pixel {
        const char* what;
        int px, py;
        int normal, pressed;
    } pixels[] = {
        {"outline top left", 0, 0, kBlack, kBlack},
        {"outline bottom right", right, bottom, kBlack, kBlack},
        {"outer bevel top", 5, 1, kSchemeLight, kSchemeDark},
        {"outer bevel left", 1, 5, kSchemeLight, kSchemeDark},
        {"outer bevel right", right - 1, 5, kSchemeDark, kSchemeLight},
        {"outer bevel bottom", 5, bottom - 1, kSchemeDark, kSchemeLight},
        {"inner bevel top", 5, 2, kSchemeLight, kSchemeDark},
        {"inner bevel bottom", 5, bottom - 2, kSchemeDark, kSchemeLight},
        {"inside, left of the label", 4, 5, kPaperLightened, kPaper},
    };
    // Reads the pixels from the buffer as they are at the time of the call, so the button must
    // already show the state named by the argument.
    auto check = [&](bool pressed) {
        for (const Pixel& p : pixels) {
            EXPECT_EQ(at(w, x + p.px, y + p.py), pressed ? p.pressed : p.normal)
                << p.what << (pressed ? " (pressed)" : " (normal)");
        }
    };
    check(false);
    // The label: the first set pixel of "O" in the design, at (8, 3) normal
    // and (9, 4) pressed, with its shadow one down and one right.
    int first = 0;
    int end = 0;
    // The columns used by the glyph run from first up to but not including end. The label starts
    // at first, so gx is measured from there.
    fon_design_columns('O', &first, &end);
    int gx = -1;
    int gy = -1;
    // The break leaves only the inner loop; the test of gy ends the outer one after the first row
    // that has a set pixel.
    for (int row = 0; row < kFonDesignHeight && gy == -1; ++row) {
        for (int col = first; col < end; ++col) {
            if (fon_design_pixel('O', col, row) != 0) {
                gx = col - first;
                gy = row;
                break;
            }
        }
    }
    // Fatal, because with gx and gy still -1 the positions below would point beside the glyph.
    ASSERT_NE(gy, -1);
    EXPECT_EQ(at(w, x + 8 + gx, y + 3 + gy), kSchemeLabel);

    ASSERT_EQ(button_set_checked(id, 1, 0), 0);
    check(true);
    EXPECT_EQ(at(w, x + 9 + gx, y + 4 + gy), kSchemeLabel);
    // With flags 0 the check also reaches the screen: no refresh comes between it and this line.
    EXPECT_EQ(shown(x + 9 + gx, y + 4 + gy), kSchemeLabel);
}

// The single letter in the last line fits the same 30 x 30 window, so the first refusal is down to
// the length of the label, not to the window being too small for any text button.
TEST_F(ButtonTest, TextButtonsThatDoNotFitAreRefused) {
    start();
    int w = add_window(0, 0, 30, 30);
    EXPECT_EQ(button_add_text(w, 0, 0, -1, -1, -1, -1, "A long label", 0), -1);
    EXPECT_EQ(button_add_text(w, 0, 0, -1, -1, -1, -1, nullptr, 0), -1);
    EXPECT_EQ(button_add_text(w, -1, 0, -1, -1, -1, -1, "A", 0), -1);
    EXPECT_EQ(button_add_text(0, 0, 0, -1, -1, -1, -1, "A", 0), -1);
    EXPECT_NE(button_add_text(w, 0, 0, -1, -1, -1, -1, "A", 0), -1);
}

TEST_F(ButtonTest, TextButtonsOwnTheirImagesEvenWhenAskedOtherwise) {
    start();
    int w = add_window(0, 0, 200, 100);
    // The flag is passed on purpose and must be dropped: the images are made for the button, and
    // keeping the flag would mark them as belonging to the caller.
    int id = button_add_text(w, 0, 0, -1, -1, -1, -1, "Go", kButtonCallerImages);
    ASSERT_NE(id, -1);
    EXPECT_EQ(find(id)->flags & kButtonCallerImages, 0);
    // Their images cannot be swapped for the caller's.
    std::vector<unsigned char> image = solid(100, 100, 7);
    EXPECT_EQ(button_set_images(id, image.data(), nullptr, nullptr, 1), -1);
    // Disabled images given to such a button become its own (freed with it).
    int size = (text_string_width("Go") + 16) * (text_line_height() + 6);
    // Comes from the library's own allocator because the button takes the block over; the test
    // does not free it. One block is passed for both the normal and the pressed role.
    auto* disabled = static_cast<unsigned char*>(internal_malloc(uint32_t(size)));
    ASSERT_NE(disabled, nullptr);
    std::memset(disabled, 5, size_t(size));
    EXPECT_EQ(button_set_disabled_images(id, disabled, disabled, nullptr), 0);
    EXPECT_EQ(button_disable(id), 0);
    EXPECT_EQ(at(w, 3, 3), 5);
    EXPECT_EQ(button_remove(id), 0);
}

// The button remembers whether it shows its normal or its pressed image, and new images are drawn
// in that role. The last argument of button_set_images decides whether the change also goes to the
// screen.
TEST_F(ButtonTest, NewImagesKeepTheRoleOfTheImageShown) {
    start();
    int w = add_window(0, 0, 40, 30);
    int id = add_button(w, 0, 0, 4, 4, 5, 6, 7, kButtonTwoState);
    std::vector<unsigned char> normal = solid(4, 4, 8);
    std::vector<unsigned char> pressed = solid(4, 4, 9);
    std::vector<unsigned char> hover = solid(4, 4, 10);

    EXPECT_EQ(button_set_images(id, normal.data(), pressed.data(), hover.data(), 0), 0);
    EXPECT_EQ(at(w, 1, 1), 8);
    // Drawn on the screen as well, which is why the screen still shows 9 after the next swap has
    // put 11 into the buffer only.
    ASSERT_EQ(button_set_checked(id, 1, 0), 0);
    EXPECT_EQ(at(w, 1, 1), 9);

    // Shown pressed: the new pressed image is drawn, first into the buffer only.
    std::vector<unsigned char> pressed2 = solid(4, 4, 11);
    EXPECT_EQ(button_set_images(id, normal.data(), pressed2.data(), nullptr, 0), 0);
    EXPECT_EQ(at(w, 1, 1), 11);
    EXPECT_EQ(shown(1, 1), 9);
    EXPECT_EQ(button_set_images(id, normal.data(), pressed.data(), nullptr, 1), 0);
    EXPECT_EQ(shown(1, 1), 9);
    // Compares the pointer, not the pixels, so the button must now refer to the new pressed image
    // and hold on to neither of the earlier ones.
    EXPECT_EQ(find(id)->current_image, pressed.data());

    EXPECT_EQ(button_set_images(id, nullptr, pressed.data(), nullptr, 1), -1);
    EXPECT_EQ(button_set_images(id, nullptr, nullptr, hover.data(), 1), -1);
    // The two refused calls above must change nothing, so the image shown is still the earlier
    // pressed one.
    EXPECT_EQ(find(id)->current_image, pressed.data());
    // Without any image the button shows nothing and keeps nothing old.
    EXPECT_EQ(button_set_images(id, nullptr, nullptr, nullptr, 1), 0);
    EXPECT_EQ(find(id)->current_image, nullptr);
}

TEST_F(ButtonTest, DisabledButtonsShowTheirDisabledImages) {
    start();
    int w = add_window(0, 0, 40, 30);
    int id = add_button(w, 0, 0, 4, 4, 5, 6);
    std::vector<unsigned char> off_normal = solid(4, 4, 8);
    std::vector<unsigned char> off_pressed = solid(4, 4, 9);
    // Giving disabled images to an enabled button does not change what it shows: the screen has 5
    // until button_disable.
    EXPECT_EQ(button_set_disabled_images(id, off_normal.data(), off_pressed.data(), nullptr), 0);
    win_refresh(w);
    EXPECT_EQ(shown(1, 1), 5);
    EXPECT_EQ(button_disable(id), 0);
    EXPECT_EQ(shown(1, 1), 8);
    EXPECT_EQ(find(id)->flags & kButtonDisabled, kButtonDisabled);
    // Asking a disabled button for its pressed image shows the disabled pressed one.
    EXPECT_EQ(button_press(id), 0);
    // button_press ends with the normal image, so once it has returned the screen holds the
    // disabled normal image 8, not the pressed 9.
    EXPECT_EQ(shown(1, 1), 8);
    EXPECT_EQ(button_enable(id), 0);
    EXPECT_EQ(shown(1, 1), 5);
    EXPECT_EQ(find(id)->flags & kButtonDisabled, 0);
}

TEST_F(ButtonTest, OnlyTwoStateButtonsCanBeChecked) {
    start();
    int w = add_window(0, 0, 40, 30);
    int plain = add_button(w, 0, 0, 4, 4, 5, 6);
    int toggle = add_button(w, 10, 0, 4, 4, 5, 6, 0, kButtonTwoState);
    EXPECT_EQ(button_set_checked(plain, 1, 0), -1);
    EXPECT_EQ(button_is_checked(plain), 0);

    // The steps build on each other, as the button keeps its state. With the no-redraw flag the
    // button is checked but the screen stays at 5, so state and picture differ until something
    // draws it.
    struct Step {
        int checked, flags;
        int shown_after;
    } steps[] = {
        {1, 0, 6}, {1, 0, 6},  // already checked: nothing changes
        {0, 0, 5}, {1, kButtonCheckNoRedraw, 5},
        {0, 0, 5},
    };
    // Adding a button draws only into the buffer, so the first look at the screen needs this
    // refresh.
    win_refresh(w);
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.checked << " flags " << s.flags);
        EXPECT_EQ(button_set_checked(toggle, s.checked, s.flags), 0);
        EXPECT_EQ(button_is_checked(toggle), s.checked);
        EXPECT_EQ(shown(11, 1), s.shown_after);
    }
    EXPECT_EQ(button_is_checked(12345), 0);
}

// The two flags are no error on a plain button: it is made all the same and merely loses them.
TEST_F(ButtonTest, FlagsOnlyForTwoStateButtonsAreDropped) {
    start();
    int w = add_window(0, 0, 40, 30);
    int plain = add_button(w, 0, 0, 4, 4, 5, 0, 0, kButtonToggleOnPress | kButtonCheckOnly);
    int toggle = add_button(w, 10, 0, 4, 4, 5, 0, 0,
                            kButtonTwoState | kButtonToggleOnPress | kButtonCheckOnly);
    EXPECT_EQ(find(plain)->flags & (kButtonToggleOnPress | kButtonCheckOnly), 0);
    EXPECT_EQ(find(toggle)->flags & (kButtonToggleOnPress | kButtonCheckOnly),
              kButtonToggleOnPress | kButtonCheckOnly);
}

// The flag is worked out afresh on each call: it is set when at least one code is not -1 or one
// callback is not null. The last case clears everything again, which shows that the flag goes away
// too. All cases use the same button.
TEST_F(ButtonTest, RightButtonSupportFollowsItsCodesAndCallbacks) {
    start();
    int w = add_window(0, 0, 40, 30);
    int id = add_button(w, 0, 0, 4, 4, 5);
    struct Case {
        int press, release;
        ButtonCallback on_press, on_release;
        bool answers;
    } cases[] = {
        {-1, -1, nullptr, nullptr, false},   {7, -1, nullptr, nullptr, true},
        {-1, 8, nullptr, nullptr, true},     {-1, -1, on_press, nullptr, true},
        {-1, -1, nullptr, on_release, true}, {-1, -1, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(button_set_right_button(id, c.press, c.release, c.on_press, c.on_release), 0);
        EXPECT_EQ((find(id)->flags & kButtonRightButton) != 0, c.answers)
            << c.press << " " << c.release << " " << (c.on_press != nullptr) << " "
            << (c.on_release != nullptr);
        EXPECT_EQ(find(id)->right_press_code, c.press);
        EXPECT_EQ(find(id)->right_release_code, c.release);
    }
}

// Each sound comes before the callback of its half of the press, with the same code: 102 for the
// press and 103 for the release. The enter and exit callbacks are set as well but must stay
// silent, since no mouse is involved.
TEST_F(ButtonTest, PressingAButtonShowsItPressedThenNormalWithItsCallbacksAndSounds) {
    start();
    int w = add_window(0, 0, 40, 30);
    int id = add_button(w, 0, 0, 4, 4, 5, 6);
    ASSERT_EQ(button_set_callbacks(id, on_enter, on_exit, on_press, on_release), 0);
    ASSERT_EQ(button_set_sound_callbacks(id, press_sound, release_sound), 0);
    EXPECT_EQ(button_press(id), 0);
    // The extra parentheses keep the commas inside the braces from being read as separators
    // between macro arguments.
    EXPECT_EQ(g_calls,
              (std::vector<Call>{{'s', id, 102}, {'p', id, 102}, {'S', id, 103}, {'r', id, 103}}))
        << calls_text();
    win_refresh(w);
    EXPECT_EQ(shown(1, 1), 5);
    EXPECT_EQ(button_press(999), -1);
}

// A press callback that takes its own button away.
int g_victim = -1;
void remove_victim(int, int) { button_remove(g_victim); }

// After the press callback the button no longer exists, so button_press may not go on using it.
// The release callback is set just to show up in g_calls if the press went on regardless; the
// result is still 0.
TEST_F(ButtonTest, APressWhoseCallbackRemovesTheButtonStopsThere) {
    start();
    int w = add_window(0, 0, 40, 30);
    g_victim = add_button(w, 0, 0, 4, 4, 5, 6);
    ASSERT_EQ(button_set_callbacks(g_victim, nullptr, nullptr, remove_victim, on_release), 0);
    EXPECT_EQ(button_press(g_victim), 0);
    EXPECT_TRUE(g_calls.empty()) << calls_text();
    EXPECT_EQ(find(g_victim), nullptr);
}

// Uses button_remove_window directly as a release callback, as its signature allows. The window
// that goes is the one of the button whose id is passed; the other window must stay.
TEST_F(ButtonTest, TheRemoveWindowCallbackTakesTheButtonsWindowAway) {
    start();
    int keep = add_window(0, 0, 40, 30);
    int w = add_window(100, 100, 40, 30);
    int id = add_button(w, 0, 0, 4, 4, 5, 6);
    ASSERT_EQ(button_set_callbacks(id, nullptr, nullptr, nullptr, button_remove_window), 0);
    EXPECT_EQ(button_press(id), 0);
    EXPECT_EQ(win_get(w), nullptr);
    EXPECT_NE(win_get(keep), nullptr);
    EXPECT_EQ(shown(105, 105), 0);
    // An unknown button removes nothing.
    button_remove_window(4321, -1);
    EXPECT_NE(win_get(keep), nullptr);
}

// A group takes 1 to 64 members. Both ways of making a group are tried on each case and must
// agree; when both succeed, the second call moves the members out of the group the first one made.
TEST_F(ButtonTest, GroupsRefuseBadCountsAndUnknownIds) {
    start();
    int w = add_window(0, 0, 400, 30);
    int ids[65];
    // Six pixels per button: the last one starts at 64 * 6 = 384 and ends at 387, inside the
    // window's 400.
    for (int i = 0; i < 65; ++i) ids[i] = add_button(w, i * 6, 0, 4, 4, 5, 0, 0, kButtonTwoState);
    int with_unknown[3] = {ids[0], 9999, ids[1]};
    struct Case {
        const char* what;
        int count;
        const int* ids;
        int result;
    } cases[] = {
        {"no members", 0, ids, -1},
        {"negative count", -4, ids, -1},
        {"65 members", 65, ids, -1},
        {"no id list", 3, nullptr, -1},
        {"an unknown id", 3, with_unknown, -1},
        {"64 members", 64, ids, 0},
        {"one member", 1, ids + 64, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(button_make_group(c.count, c.ids, 1, nullptr), c.result) << c.what;
        EXPECT_EQ(button_make_radio_group(c.count, c.ids), c.result) << c.what;
    }
    // A refused radio group marks nobody.
    EXPECT_NE(find(ids[0])->flags & kButtonRadio, 0);
    int w2 = add_window(0, 100, 40, 30);
    int lone = add_button(w2, 0, 0, 4, 4, 5, 0, 0, kButtonTwoState);
    // The valid id comes first, so a function that marked members while still going through the
    // list would leave this button changed.
    int bad[2] = {lone, 9999};
    EXPECT_EQ(button_make_radio_group(2, bad), -1);
    EXPECT_EQ(find(lone)->flags & kButtonRadio, 0);
    EXPECT_EQ(find(lone)->group, nullptr);
}

TEST_F(ButtonTest, SixtyFourGroupsAtMostAndAGroupIsFreeWhenItsMembersAreGone) {
    start();
    int w = add_window(0, 0, 400, 100);
    int ids[65];
    for (int i = 0; i < 65; ++i) {
        // Sixty buttons to a row: number 59 lies at (354, 0) and number 60 starts the second row
        // at (0, 6).
        ids[i] = add_button(w, (i % 60) * 6, (i / 60) * 6, 4, 4, 5, 0, 0, kButtonTwoState);
    }
    for (int i = 0; i < 64; ++i) ASSERT_EQ(button_make_group(1, &ids[i], 1, nullptr), 0) << i;
    EXPECT_EQ(button_make_group(1, &ids[64], 1, nullptr), -1);
    // This was the only member of its group, so the group becomes free and the next call can take
    // it.
    ASSERT_EQ(button_remove(ids[10]), 0);
    EXPECT_EQ(button_make_group(1, &ids[64], 1, nullptr), 0);
    // The button is in a group of its own already, but the new group is taken before the old one
    // is left. With all 64 in use there is none to move to, so the call fails.
    EXPECT_EQ(button_make_group(1, &ids[64], 1, nullptr), -1);
    // A button moved into a new group frees the group it leaves, so moving
    // one button again and again never runs out of groups.
    win_remove(w);
    int w2 = add_window(0, 0, 40, 30);
    int a = add_button(w2, 0, 0, 4, 4, 5, 0, 0, kButtonTwoState);
    // Twice the number of groups, so a move that failed to give back the old group would run out
    // before the loop ends.
    for (int i = 0; i < 2 * kButtonMaxGroups; ++i) {
        ASSERT_EQ(button_make_group(1, &a, 1, nullptr), 0) << i;
    }
}

TEST_F(ButtonTest, AButtonBelongsToOneGroupAtATime) {
    start();
    int w = add_window(0, 0, 40, 30);
    int a = add_button(w, 0, 0, 4, 4, 5, 0, 0, kButtonTwoState);
    int b = add_button(w, 10, 0, 4, 4, 5, 0, 0, kButtonTwoState);
    int both[2] = {a, b};
    // Naming a member twice is accepted and must not make it count as two buttons when it is moved
    // or removed later.
    int twice[3] = {a, a, b};
    ASSERT_EQ(button_make_group(3, twice, 1, nullptr), 0);
    ButtonGroup* first = find(a)->group;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(find(b)->group, first);
    // A count of 1 takes only a from the list; b stays where it was.
    ASSERT_EQ(button_make_group(1, both, 2, nullptr), 0);
    EXPECT_NE(find(a)->group, first);
    EXPECT_EQ(find(b)->group, first);
    // The first group is left with b alone: removing b frees it, and removing a
    // leaves nothing pointing at a in either group.
    ASSERT_EQ(button_remove(a), 0);
    ASSERT_EQ(button_remove(b), 0);
    (void)both;
}

TEST_F(ButtonTest, TextButtonsOverThePatternTakeItFromTheirPlace) {
    // A 5 x 3 pattern of four greys that the test palette holds.
    IffPatternDesc desc;
    desc.width = 5;
    desc.height = 3;
    for (int i = 0; i < 15; ++i) desc.pixels.push_back(uint8_t((i * 3 + i / 5) % 4));
    // A quarter of each value is the brightness of a test palette entry: 0, 20, 30 and 16 belong
    // to entries 0, 1, 2 and 3.
    const int greys[4] = {0, 80, 120, 64};
    for (int c = 0; c < 4; ++c) {
        for (int k = 0; k < 3; ++k) desc.palette[c * 3 + k] = uint8_t(greys[c]);
    }
    ASSERT_EQ(iffpattern_write_file("stone.lbm", desc), 0);
    write_host_file("scheme.txt", std::string("stone.lbm\n"));
    start();
    win_load_colors("scheme.txt");
    const unsigned char* pattern = win_get_pattern();
    ASSERT_NE(pattern, nullptr);
    // The pixels start after the first four bytes, five to a row, and repeat in both directions.
    // (17, 18) wraps to column 2 of row 0, which is byte 4 + 0 + 2 = 6.
    auto pattern_at = [&](int x, int y) { return pattern[4 + (y % 3) * 5 + (x % 5)]; };

    // The colour must be this scheme value rather than a palette index such as kPaper, and it must
    // still be so after win_add, for the button to take its background from the pattern.
    int w = win_add(0, 0, 200, 100, kColorWindowBackground, 0);
    ASSERT_NE(w, -1);
    ASSERT_EQ(win_get(w)->colour, kColorWindowBackground);
    // Where in the pattern the window's corner lies. Set before the button is added, because
    // button_add_text works out its images from these offsets.
    win_get(w)->pattern_x = 6;
    win_get(w)->pattern_y = 10;
    const int x = 7;
    const int y = 4;
    int id = button_add_text(w, x, y, -1, -1, -1, -1, "OK", kButtonTwoState);
    ASSERT_NE(id, -1);
    // Inside the bevels, left of the label: the normal image is the pattern
    // from one pixel further on, lightened; the pressed one is the pattern as is.
    const int inside[][2] = {{3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {3, 8}};
    for (const auto& p : inside) {
        // For the first point this is (6 + 7 + 1 + 3, 10 + 4 + 1 + 3) = (17, 18). The pressed
        // check below leaves out the two ones and reads (16, 17).
        unsigned char want = pattern_at(6 + x + 1 + p[0], 10 + y + 1 + p[1]);
        buf_lighten(&want, 1, 1, 1);
        EXPECT_EQ(at(w, x + p[0], y + p[1]), want) << p[0] << "," << p[1];
    }
    ASSERT_EQ(button_set_checked(id, 1, 0), 0);
    for (const auto& p : inside) {
        EXPECT_EQ(at(w, x + p[0], y + p[1]), pattern_at(6 + x + p[0], 10 + y + p[1]))
            << p[0] << "," << p[1] << " pressed";
    }
}

// Makes one allocation fail, a step later on each pass, for a text button and for a plain one. A
// failed call must answer -1 and leave the window's list of buttons as it was.
TEST_F(ButtonTest, RunningOutOfMemoryMakesNoButtonAndLeavesNothingBehind) {
    start();
    int w = add_window(0, 0, 200, 100);
    std::vector<unsigned char> image = solid(4, 4, 7);
    for (int succeed = 0; succeed < 4; ++succeed) {
        plat_test_fail_heap(succeed, 1);
        int text = button_add_text(w, 0, 0, -1, -1, -1, -1, "OK", 0);
        // Set up again because the call before may have used up the failure; each kind of button
        // then starts from the same count.
        plat_test_fail_heap(succeed, 1);
        int plain = button_add(w, 50, 0, 4, 4, -1, -1, -1, -1, image.data(), nullptr, nullptr, 0);
        plat_test_fail_heap(0, 0);
        // The list may be empty only if both calls failed, and must be empty in that case, so a
        // half-made button left in the list would show here.
        EXPECT_EQ(win_get(w)->buttons == nullptr, text == -1 && plain == -1) << succeed;
        if (text != -1) {
            EXPECT_EQ(button_remove(text), 0) << succeed;
        }
        if (plain != -1) {
            EXPECT_EQ(button_remove(plain), 0) << succeed;
        }
    }
}

// ---- Driven through the input loop with the mouse ----

void on_limit(int id) { g_calls.push_back({'l', id, -1}); }
// Capital letters keep the right button's calls apart from those of the left one in g_calls.
void on_right_press(int id, int code) { g_calls.push_back({'P', id, code}); }
void on_right_release(int id, int code) { g_calls.push_back({'R', id, code}); }

// For failure messages: the codes 102 and 103 read "102 103 ".
std::string codes_text(const std::vector<int>& codes) {
    std::string s;
    for (int c : codes) s += std::to_string(c) + " ";
    return s;
}

typedef std::vector<int> Codes;
// A press or release that queued no code comes out of the loop as a bare mouse event.
constexpr int kBare = kInputMouse;

// Feeds mouse events in and reads codes out. The helpers return the codes that followed their own
// action, because each one drains the input loop before it returns; a code left over would
// otherwise count towards the next step.
class ButtonMouseTest : public ButtonTest {
 protected:
    void SetUp() override {
        ButtonTest::SetUp();
        // A frozen clock: a held button never repeats as a fresh press.
        plat_test_set_clock(100000);
    }
    void TearDown() override {
        ButtonTest::TearDown();
        // Comes last, so win_exit still runs under the frozen clock and later tests get the real
        // one back.
        plat_test_use_real_clock();
    }
    // Hides the base class's start(), so tests of this fixture also get a cursor, parked at (600,
    // 470) well away from their windows. The drain drops whatever the move caused.
    void start() {
        ButtonTest::start();
        mouse_show_cursor();
        mouse_set_position(600, 470);
        drain();
    }

    // The codes of the next frames until three in a row give nothing.
    Codes drain() {
        Codes codes;
        // A single quiet frame does not end the wait, since some codes come a frame or more after
        // the event that caused them; each code starts the count of quiet frames again. The limit
        // of 100 codes keeps an endless stream from hanging the test.
        for (int idle = 0; idle < 3 && codes.size() < 100;) {
            int code = input_get_event();
            if (code == kInputNone) {
                ++idle;
            } else {
                idle = 0;
                codes.push_back(code);
            }
        }
        return codes;
    }
    Codes move_to(int x, int y) {
        mouse_set_position(x, y);
        return drain();
    }
    // Button 0 is the left one and 1 the right one. It stays down until release() is called for
    // it, so a test can move the mouse in between.
    Codes press(int button = 0) {
        EXPECT_EQ(plat_test_post_mouse_button(button, 1), 0);
        return drain();
    }
    Codes release(int button = 0) {
        EXPECT_EQ(plat_test_post_mouse_button(button, 0), 0);
        return drain();
    }
    // Returns the codes of the press followed by those of the release. The loop is drained between
    // the two, so they are never read in the same frame.
    Codes click(int button = 0) {
        Codes codes = press(button);
        Codes more = release(button);
        codes.insert(codes.end(), more.begin(), more.end());
        return codes;
    }
};

TEST_F(ButtonMouseTest, EnteringAndLeavingReportTheirCodesOnceEach) {
    start();
    int w = add_window(100, 100, 100, 60);
    // On the screen this is x 110 to 139 and y 110 to 129, as the window starts at (100, 100). The
    // same layout serves most of the tests below.
    add_button(w, 10, 10, 30, 20, 5, 6, 7);
    win_refresh(w);
    // Each step starts where the one before left the mouse. Moving within the button gives
    // nothing, and leaving gives 101 whether the mouse ends up on the window or outside it.
    struct Step {
        const char* what;
        int x, y;
        Codes codes;
        int shown;  // at (135, 125), away from the cursor
    } steps[] = {
        {"outside the window", 50, 50, {}, 5}, {"onto the button", 115, 115, {100}, 7},
        {"within it", 120, 118, {}, 7},        {"onto the window beside it", 180, 150, {101}, 5},
        {"back onto it", 112, 112, {100}, 7},  {"out of the window at once", 300, 300, {101}, 5},
    };
    for (const Step& s : steps) {
        Codes got = move_to(s.x, s.y);
        EXPECT_EQ(got, s.codes) << s.what << ": " << codes_text(got);
        EXPECT_EQ(shown(135, 125), s.shown) << s.what;
    }
}

TEST_F(ButtonMouseTest, CallbacksConsumeTheirCodesUnlessTheButtonReportsThem) {
    start();
    // A consumed enter or exit leaves no trace in the loop, but a consumed press or release still
    // comes out as a bare mouse event. That makes two bare events for the second case, against
    // four codes for the others.
    struct Case {
        const char* what;
        bool callbacks;
        int flags;
        Codes codes;
    } cases[] = {
        {"no callbacks", false, 0, {100, 102, 103, 101}},
        {"callbacks", true, 0, {kBare, kBare}},
        {"callbacks that report", true, kButtonReportAfterCallback, {100, 102, 103, 101}},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        int w = add_window(100, 100, 100, 60);
        int id = add_button(w, 10, 10, 30, 20, 5, 6, 0, c.flags);
        if (c.callbacks) {
            ASSERT_EQ(button_set_callbacks(id, on_enter, on_exit, on_press, on_release), 0);
        }
        Codes got = move_to(115, 115);
        Codes more = click();
        got.insert(got.end(), more.begin(), more.end());
        more = move_to(180, 150);
        got.insert(got.end(), more.begin(), more.end());
        EXPECT_EQ(got, c.codes) << c.what << ": " << codes_text(got);
        std::vector<Call> want;
        // The callbacks receive the button's own codes whether or not the loop reports them too,
        // so one list serves both cases with callbacks.
        if (c.callbacks) want = {{'e', id, 100}, {'p', id, 102}, {'r', id, 103}, {'x', id, 101}};
        EXPECT_EQ(g_calls, want) << c.what << ": " << calls_text();
        EXPECT_EQ(button_last_event_window(), w) << c.what;
        win_remove(w);
    }
}

TEST_F(ButtonMouseTest, TwoStateButtonsChangeOnReleaseOrPressAndMayOnlyCheck) {
    start();
    // A two-state button sends its press code when it becomes checked and its release code when it
    // becomes unchecked. The flags decide which half of the click brings the change; the other
    // half is a bare event. With check-only the second click changes nothing, so both its halves
    // are bare.
    struct Case {
        const char* what;
        int flags;
        Codes first_press, first_release, second_press, second_release;
        int checked_after_second;
    } cases[] = {
        {"on release", kButtonTwoState, {kBare}, {102}, {kBare}, {103}, 0},
        {"on press", kButtonTwoState | kButtonToggleOnPress, {102}, {kBare}, {103}, {kBare}, 0},
        {"check only, on release",
         kButtonTwoState | kButtonCheckOnly,
         {kBare},
         {102},
         {kBare},
         {kBare},
         1},
        {"check only, on press",
         kButtonTwoState | kButtonToggleOnPress | kButtonCheckOnly,
         {102},
         {kBare},
         {kBare},
         {kBare},
         1},
    };
    for (const Case& c : cases) {
        int w = add_window(100, 100, 100, 60);
        int id = add_button(w, 10, 10, 30, 20, 5, 6, 0, c.flags);
        EXPECT_EQ(move_to(115, 115), Codes{100}) << c.what;
        EXPECT_EQ(press(), c.first_press) << c.what << " first press";
        EXPECT_EQ(release(), c.first_release) << c.what << " first release";
        EXPECT_EQ(button_is_checked(id), 1) << c.what;
        // A checked button shows its pressed image once the mouse has left.
        EXPECT_EQ(move_to(180, 150), Codes{101}) << c.what;
        EXPECT_EQ(shown(135, 125), 6) << c.what;
        EXPECT_EQ(move_to(115, 115), Codes{100}) << c.what;
        EXPECT_EQ(press(), c.second_press) << c.what << " second press";
        EXPECT_EQ(release(), c.second_release) << c.what << " second release";
        EXPECT_EQ(button_is_checked(id), c.checked_after_second) << c.what;
        EXPECT_EQ(move_to(180, 150), Codes{101}) << c.what;
        // The mouse is off the button by now, so the picture follows the state alone: 6 for
        // checked, 5 for unchecked.
        EXPECT_EQ(shown(135, 125), c.checked_after_second != 0 ? 6 : 5) << c.what;
        win_remove(w);
    }
}

TEST_F(ButtonMouseTest, CheckingAMemberOfARadioGroupReleasesTheOthers) {
    start();
    int w = add_window(100, 100, 200, 60);
    int ids[3];
    for (int i = 0; i < 3; ++i) {
        // The buttons start at screen x 110, 160 and 210, with codes from 100, 110 and 120, so a
        // code tells which button sent it.
        ids[i] = add_button(w, 10 + 50 * i, 10, 30, 20, 5, 6, 0, kButtonTwoState, 100 + 10 * i);
        ASSERT_EQ(button_set_callbacks(ids[i], nullptr, nullptr, nullptr, on_release), 0);
    }
    ASSERT_EQ(button_make_radio_group(3, ids), 0);
    for (int id : ids) EXPECT_NE(find(id)->flags & kButtonRadio, 0);

    // Checked on release, reported through the press code (no press callback).
    EXPECT_EQ(move_to(115, 115), Codes{100});
    EXPECT_EQ(click(), (Codes{kBare, 102}));
    EXPECT_EQ(move_to(165, 115), (Codes{101, 110}));
    EXPECT_TRUE(g_calls.empty()) << calls_text();
    EXPECT_EQ(click(), (Codes{kBare, 112}));
    // The first button gives up its check through its own release callback, with its code 103. The
    // callback consumes that code, so the loop reported only the 112 of the new one.
    EXPECT_EQ(g_calls, (std::vector<Call>{{'r', ids[0], 103}})) << calls_text();
    EXPECT_EQ(button_is_checked(ids[0]), 0);
    EXPECT_EQ(button_is_checked(ids[1]), 1);
    EXPECT_EQ(button_is_checked(ids[2]), 0);
    EXPECT_EQ(shown(135, 125), 5);
    EXPECT_EQ(move_to(250, 150), Codes{111});
    EXPECT_EQ(shown(185, 125), 6);
}

// The limit is on how many members are checked at once, here two of three. Unlike in a radio
// group, a further check is turned down instead of releasing another member.
TEST_F(ButtonMouseTest, AFullGroupRefusesACheckAndCallsItsLimitCallback) {
    start();
    int w = add_window(100, 100, 200, 60);
    int ids[3];
    for (int i = 0; i < 3; ++i) {
        ids[i] = add_button(w, 10 + 50 * i, 10, 30, 20, 5, 6, 0, kButtonTwoState, 100 + 10 * i);
    }
    ASSERT_EQ(button_make_group(3, ids, 2, on_limit), 0);
    move_to(115, 115);
    EXPECT_EQ(click(), (Codes{kBare, 102}));
    move_to(165, 115);
    EXPECT_EQ(click(), (Codes{kBare, 112}));
    move_to(215, 115);
    EXPECT_EQ(click(), (Codes{kBare, kBare})) << "the third check is refused";
    EXPECT_EQ(g_calls, (std::vector<Call>{{'l', ids[2], -1}})) << calls_text();
    EXPECT_EQ(button_is_checked(ids[2]), 0);
    EXPECT_EQ(shown(235, 125), 5);

    // With one unchecked there is room again.
    move_to(115, 115);
    // Unchecking sends 103 and lowers the group's count, which is what lets the third button in
    // below.
    EXPECT_EQ(click(), (Codes{kBare, 103}));
    move_to(215, 115);
    EXPECT_EQ(click(), (Codes{kBare, 122}));
    EXPECT_EQ(button_is_checked(ids[2]), 1);
}

TEST_F(ButtonMouseTest, ARightPressNeedsAButtonThatAnswersTheRightButton) {
    start();
    struct Case {
        const char* what;
        bool right_codes;
        Codes codes;
        std::vector<char> calls;
    } cases[] = {
        // Without right codes the press is the window's own: a bare mouse event.
        {"no right codes", false, {kBare, kBare}, {}},
        {"right codes", true, {200, 201}, {'P', 'R'}},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        int w = add_window(100, 100, 100, 60);
        int id = add_button(w, 10, 10, 30, 20, 5, 6);
        ASSERT_EQ(button_set_callbacks(id, nullptr, nullptr, on_press, on_release), 0);
        if (c.right_codes) {
            ASSERT_EQ(button_set_right_button(id, 200, 201, on_right_press, on_right_release), 0);
            // The left callbacks are set a second time after the right ones; the expected 'P' and
            // 'R' require the right ones to be still in place.
            ASSERT_EQ(button_set_callbacks(id, nullptr, nullptr, on_press, on_release), 0);
        }
        // Right callbacks of their own would consume the codes; report them too.
        find(id)->flags |= kButtonReportAfterCallback;
        EXPECT_EQ(move_to(115, 115), Codes{100}) << c.what;
        Codes got = click(1);
        EXPECT_EQ(got, c.codes) << c.what << ": " << codes_text(got);
        std::vector<char> calls;
        for (const Call& call : g_calls) calls.push_back(call.what);
        EXPECT_EQ(calls, c.calls) << c.what << ": " << calls_text();
        // The left button works as ever.
        EXPECT_EQ(click(0), (Codes{102, 103})) << c.what;
        win_remove(w);
    }
}

TEST_F(ButtonMouseTest, AMaskWithHolesLetsTheMouseThroughToWhatLiesBeneath) {
    start();
    int w = add_window(100, 100, 100, 60);
    // The older button lies under the mask's hole, the left half of the newer one.
    add_button(w, 10, 10, 10, 10, 5, 0, 0, 0, 100);
    // Newer than the button above, so it is asked first about the mouse where the two overlap.
    int masked = add_button(w, 10, 10, 20, 10, 6, 0, 0, 0, 110);
    std::vector<unsigned char> mask(20 * 10, 0);
    for (int y = 0; y < 10; ++y) {
        // One byte per pixel in rows of 20; a non-zero byte takes the mouse. Columns 10 to 19 are
        // set, which is x 120 to 129 on the screen, so the hole is x 110 to 119.
        for (int x = 10; x < 20; ++x) mask[y * 20 + x] = 1;
    }
    ASSERT_EQ(button_set_mask(masked, mask.data()), 0);
    // Crossing from one button to the other sends the exit code of the one left before the enter
    // code of the one reached, such as 101 and then 110.
    struct Step {
        const char* what;
        int x, y;
        Codes codes;
    } steps[] = {
        {"beside both", 150, 150, {}},
        {"in the hole, over the older button", 112, 112, {100}},
        {"on the mask", 125, 112, {101, 110}},
        {"back in the hole", 115, 119, {111, 100}},
        {"off both", 150, 150, {101}},
        {"straight onto the mask", 129, 119, {110}},
    };
    for (const Step& s : steps) {
        Codes got = move_to(s.x, s.y);
        EXPECT_EQ(got, s.codes) << s.what << ": " << codes_text(got);
    }
}

TEST_F(ButtonMouseTest, DisablingTheHoveredButtonQueuesItsExitCodeAndStopsIt) {
    start();
    int w = add_window(100, 100, 100, 60);
    int id = add_button(w, 10, 10, 30, 20, 5, 6);
    EXPECT_EQ(move_to(115, 115), Codes{100});
    ASSERT_EQ(button_disable(id), 0);
    // The mouse has not moved since the button was entered, so this exit code comes from
    // button_disable alone.
    EXPECT_EQ(drain(), Codes{101});
    EXPECT_EQ(click(), (Codes{kBare, kBare}));
    ASSERT_EQ(button_enable(id), 0);
    EXPECT_EQ(drain(), Codes{100}) << "the mouse is still over it";
    EXPECT_EQ(click(), (Codes{102, 103}));
    // Disabling a button the mouse is not over queues nothing.
    EXPECT_EQ(move_to(180, 150), Codes{101});
    ASSERT_EQ(button_disable(id), 0);
    EXPECT_EQ(drain(), Codes{});
}

TEST_F(ButtonMouseTest, OnlyAPressOnTheButtonLetsItsReleaseCount) {
    start();
    int w = add_window(100, 100, 100, 60);
    add_button(w, 10, 10, 30, 20, 5, 6);
    // The steps form one sequence in which the button remembers whether the press began on it. A
    // press that began elsewhere holds back even the enter code until the mouse button is up,
    // hence a bare release and then 100. The positions are used by the moves only.
    struct Step {
        const char* what;
        char action;  // 'm'ove, 'p'ress, 'r'elease
        int x, y;
        Codes codes;
    } steps[] = {
        {"onto the button", 'm', 115, 115, {100}},
        {"press", 'p', 0, 0, {102}},
        {"leave while held", 'm', 180, 150, {101}},
        {"come back while held", 'm', 115, 115, {100}},
        {"release over it", 'r', 0, 0, {103}},
        {"leave", 'm', 180, 150, {101}},
        {"press beside it", 'p', 0, 0, {kBare}},
        {"come over it while held", 'm', 115, 115, {}},
        {"release over it, then it is entered", 'r', 0, 0, {kBare, 100}},
        {"press", 'p', 0, 0, {102}},
        {"leave while held", 'm', 180, 150, {101}},
        {"release beside it", 'r', 0, 0, {kBare}},
    };
    for (const Step& s : steps) {
        Codes got = s.action == 'm' ? move_to(s.x, s.y) : s.action == 'p' ? press() : release();
        EXPECT_EQ(got, s.codes) << s.what << ": " << codes_text(got);
    }
}

TEST_F(ButtonMouseTest, ALeftPressRaisesTheWindowUnlessItAsksNotTo) {
    start();
    struct Case {
        const char* what;
        int flags;
        bool raised;
    } cases[] = {
        {"plain", 0, true},
        {"no raise on click", kWinNoClickRaise, false},
    };
    for (const Case& c : cases) {
        // The windows overlap from 150 to 199 both ways. (175, 175) lies in that part and tells
        // which one is on top, while (120, 120) belongs to the lower one alone.
        int lower = add_window(100, 100, 100, 100, c.flags);
        int upper = add_window(150, 150, 100, 100);
        move_to(120, 120);
        // Tried before the left click, while the order of the windows is still as they were made.
        EXPECT_EQ(click(1), (Codes{kBare, kBare})) << c.what;
        EXPECT_EQ(win_at_point(175, 175), upper) << c.what << ": a right press raises nothing";
        EXPECT_EQ(click(0), (Codes{kBare, kBare})) << c.what;
        EXPECT_EQ(win_at_point(175, 175), c.raised ? lower : upper) << c.what;
        win_remove(lower);
        win_remove(upper);
    }
}

TEST_F(ButtonMouseTest, MovingIntoAWindowAboveEndsTheHoverBelow) {
    start();
    int lower = add_window(100, 100, 100, 60);
    // Covers the whole lower window, so it still lies under the mouse after the move to (170,
    // 120). Its exit code there can only come from the other window covering it.
    add_button(lower, 0, 0, 100, 60, 5);
    int upper = add_window(150, 100, 100, 60);
    EXPECT_EQ(move_to(120, 120), Codes{100});
    EXPECT_EQ(button_last_event_window(), lower);
    // The window above takes the mouse first; the one below never sees it leave.
    EXPECT_EQ(move_to(170, 120), Codes{101});
    EXPECT_EQ(button_last_event_window(), upper);
    EXPECT_EQ(win_get(lower)->hovered, nullptr);
    EXPECT_EQ(move_to(120, 120), Codes{100});
}

TEST_F(ButtonMouseTest, ChecksAndPressesByCallQueueTheirCodes) {
    start();
    int w = add_window(100, 100, 100, 60);
    int toggle = add_button(w, 10, 10, 30, 20, 5, 6, 0, kButtonTwoState);
    int plain = add_button(w, 50, 10, 30, 20, 5, 6, 0, 0, 110);
    // The cases share both buttons and build on each other: the second check finds the button
    // already checked and queues nothing, and the callbacks set in one case are still there in the
    // next.
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas may not capture anything; the two ids are
        // passed in instead.
        int (*act)(int toggle, int plain);
        Codes codes;
    } cases[] = {
        {"check, queued",
         [](int t, int) { return button_set_checked(t, 1, kButtonCheckQueueCode); },
         {102}},
        {"check again",
         [](int t, int) { return button_set_checked(t, 1, kButtonCheckQueueCode); },
         {}},
        {"uncheck, queued",
         [](int t, int) { return button_set_checked(t, 0, kButtonCheckQueueCode); },
         {103}},
        {"check, not queued", [](int t, int) { return button_set_checked(t, 1, 0); }, {}},
        {"press without callbacks", [](int, int p) { return button_press(p); }, {112, 113}},
        {"press with callbacks",
         [](int, int p) {
             button_set_callbacks(p, nullptr, nullptr, on_press, on_release);
             return button_press(p);
         },
         {}},
        {"press with callbacks that report",
         [](int, int p) {
             win_find_button(p, nullptr)->flags |= kButtonReportAfterCallback;
             return button_press(p);
         },
         {112, 113}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.act(toggle, plain), 0) << c.what;
        // The mouse is parked away from the window, so whatever arrives here was queued by the
        // call itself.
        Codes got = drain();
        EXPECT_EQ(got, c.codes) << c.what << ": " << codes_text(got);
    }
}

TEST_F(ButtonMouseTest, ARemovedCheckedMemberLeavesRoomInItsGroup) {
    start();
    int w = add_window(100, 100, 200, 60);
    int ids[3];
    for (int i = 0; i < 3; ++i) {
        ids[i] = add_button(w, 10 + 50 * i, 10, 30, 20, 5, 6, 0, kButtonTwoState, 100 + 10 * i);
    }
    ASSERT_EQ(button_make_group(3, ids, 2, on_limit), 0);
    ASSERT_EQ(button_set_checked(ids[0], 1, 0), 0);
    ASSERT_EQ(button_set_checked(ids[1], 1, 0), 0);
    // Removing a checked member must also take it out of the group's count. If it still counted,
    // the group of two would be full and the click below would be refused through on_limit.
    ASSERT_EQ(button_remove(ids[0]), 0);
    move_to(215, 115);
    EXPECT_EQ(click(), (Codes{kBare, 122}));
    EXPECT_TRUE(g_calls.empty()) << calls_text();
    EXPECT_EQ(button_is_checked(ids[2]), 1);
}

TEST_F(ButtonMouseTest, PressesOfPlainMembersDoNotFillTheirGroup) {
    start();
    int w = add_window(100, 100, 200, 60);
    int plain = add_button(w, 10, 10, 30, 20, 5, 6, 0, 0, 100);
    int toggle = add_button(w, 60, 10, 30, 20, 5, 6, 0, kButtonTwoState, 110);
    int ids[2] = {plain, toggle};
    // Only one checked member is allowed, so a single press wrongly counted would already block
    // the toggle.
    ASSERT_EQ(button_make_group(2, ids, 1, on_limit), 0);
    move_to(115, 115);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(click(), (Codes{102, 103})) << i;
    move_to(165, 115);
    EXPECT_EQ(click(), (Codes{kBare, 112}));
    EXPECT_EQ(button_is_checked(toggle), 1);
    // Now the group is full, and so a plain member's press is refused too
    // (its release, over the button it went down on, still counts).
    move_to(115, 115);
    EXPECT_EQ(click(), (Codes{kBare, 103}));
    EXPECT_EQ(g_calls, (std::vector<Call>{{'l', plain, -1}})) << calls_text();
}

TEST_F(ButtonMouseTest, AButtonThatMovedToAnotherGroupIsNoLongerReleasedByTheFirst) {
    start();
    int w = add_window(100, 100, 200, 60);
    int ids[3];
    for (int i = 0; i < 3; ++i) {
        ids[i] = add_button(w, 10 + 50 * i, 10, 30, 20, 5, 6, 0, kButtonTwoState, 100 + 10 * i);
        ASSERT_EQ(button_set_callbacks(ids[i], nullptr, nullptr, nullptr, on_release), 0);
    }
    ASSERT_EQ(button_make_radio_group(3, ids), 0);
    // Moves the first button out of the radio group into one of its own. The release callback it
    // keeps would show in g_calls if the radio group still reached it.
    ASSERT_EQ(button_make_group(1, &ids[0], 1, nullptr), 0);
    ASSERT_EQ(button_set_checked(ids[0], 1, 0), 0);
    move_to(165, 115);
    EXPECT_EQ(click(), (Codes{kBare, 112}));
    EXPECT_TRUE(g_calls.empty()) << calls_text();
    EXPECT_EQ(button_is_checked(ids[0]), 1);

    // Once freed it is gone from every group: checking the others touches nothing of it.
    ASSERT_EQ(button_remove(ids[0]), 0);
    move_to(215, 115);
    EXPECT_EQ(click(), (Codes{kBare, 122}));
    // Only the second button is released, since it was the checked one in the radio group; the
    // removed first one must not appear.
    EXPECT_EQ(g_calls, (std::vector<Call>{{'r', ids[1], 113}})) << calls_text();
}

// A radio member moved into a group with a limit is one of its members like
// any other: checking it leaves the group's other checked members alone.
TEST_F(ButtonMouseTest, AButtonThatLeftARadioGroupNoLongerReleasesTheOthersOfItsNewGroup) {
    start();
    int w = add_window(100, 100, 200, 60);
    int ids[3];
    for (int i = 0; i < 3; ++i) {
        ids[i] = add_button(w, 10 + 50 * i, 10, 30, 20, 5, 6, 0, kButtonTwoState, 100 + 10 * i);
        ASSERT_EQ(button_set_callbacks(ids[i], nullptr, nullptr, nullptr, on_release), 0);
    }
    ASSERT_EQ(button_make_radio_group(2, ids), 0);
    // The first button leaves the radio group for one with a limit of two, together with the
    // third, which was in no group before.
    int moved[2] = {ids[0], ids[2]};
    ASSERT_EQ(button_make_group(2, moved, 2, on_limit), 0);
    EXPECT_EQ(find(ids[0])->flags & kButtonRadio, 0);
    EXPECT_NE(find(ids[1])->flags & kButtonRadio, 0) << "still in the radio group";

    move_to(215, 115);
    EXPECT_EQ(click(), (Codes{kBare, 122}));
    move_to(115, 115);
    EXPECT_EQ(click(), (Codes{kBare, 102}));
    // A radio check would have released the third button and left an 'r' here; an empty list also
    // means that the limit of two was not exceeded.
    EXPECT_TRUE(g_calls.empty()) << calls_text();
    EXPECT_EQ(button_is_checked(ids[0]), 1);
    EXPECT_EQ(button_is_checked(ids[2]), 1);
}

// A release callback that removes the button's window, as a message window does.
TEST_F(ButtonMouseTest, AReleaseThatRemovesTheWindowEndsTheEvent) {
    start();
    int w = add_window(100, 100, 100, 60);
    int id = add_button(w, 10, 10, 30, 20, 5, 6);
    ASSERT_EQ(button_set_callbacks(id, nullptr, nullptr, nullptr, button_remove_window), 0);
    move_to(115, 115);
    // The release code comes out of the loop here although a release callback is set, unlike for a
    // button that is still there after its callback.
    EXPECT_EQ(click(), (Codes{102, 103}));
    EXPECT_EQ(win_get(w), nullptr);
    EXPECT_EQ(shown(135, 125), 0);
}

// Moves the mouse during a drag, then lets go: each frame of the drag runs the
// background processes, so this one plays the hand on the mouse.
int g_drag_frames = 0;
// Installed as a background process, which takes no arguments, so the frame count is kept in a
// global that each case sets back to 0.
void drag_hand() {
    // Frame 1 is the one in which the press is read.
    ++g_drag_frames;
    // A relative move. A dragged window goes from (100, 100) to (130, 120), while over a plain
    // button the mouse goes from (115, 115) to (145, 135), which is off the button.
    if (g_drag_frames == 2) plat_test_post_mouse_motion(30, 20);
    // Posted on each frame from the third on, so the button is sure to be let go after the move
    // and a drag can end.
    if (g_drag_frames >= 3) plat_test_post_mouse_button(0, 0);
}

TEST_F(ButtonMouseTest, APressDragsTheWindowFromADragButtonOrADraggableBackground) {
    start();
    struct Case {
        const char* what;
        int window_flags, button_flags;
        int press_x;  // on the button (115) or beside it (170)
        bool dragged;
        Codes codes;
    } cases[] = {
        // The drag takes the release; the press still reports.
        {"drag button", 0, kButtonDragsWindow, 115, true, {102}},
        // The hand moves off the button and lets go beside it.
        {"plain button", 0, 0, 115, false, {102, 101, kBare}},
        {"draggable window's background", kWinDraggable, 0, 170, true, {kBare}},
        {"plain window's background", 0, 0, 170, false, {kBare, kBare}},
    };
    for (const Case& c : cases) {
        int w = add_window(100, 100, 100, 60, c.window_flags);
        add_button(w, 10, 10, 30, 20, 5, 6, 0, c.button_flags);
        win_refresh(w);
        // The codes of this move, such as 100 for entering the button, are dropped, so the
        // expected lists start with the press.
        move_to(c.press_x, 115);
        g_drag_frames = 0;
        ASSERT_NE(input_add_background_process(drag_hand), nullptr);
        // The release comes inside the drag, or in the frames after the press.
        Codes got = press();
        // Taken out before anything else runs the input loop, as it would go on posting releases
        // into the next case.
        input_remove_background_process(drag_hand);
        Rect r;
        ASSERT_EQ(win_get_rect(w, &r), 0);
        EXPECT_EQ(r.left, c.dragged ? 130 : 100) << c.what;
        EXPECT_EQ(r.top, c.dragged ? 120 : 100) << c.what;
        EXPECT_EQ(got, c.codes) << c.what << ": " << codes_text(got);
        // (35, 25) from the window's corner is inside the button wherever the window ended up, so
        // this also shows that the picture moved along with it.
        EXPECT_EQ(shown(r.left + 35, r.top + 25), 5) << c.what << ": the button is drawn normal";
        win_remove(w);
        drain();
    }
}

}  // namespace
