/*
 * Drives the managed-window layer through its public calls and checks return codes, hook calls and
 * the pixels left in memory. Fixture tests start the UI, make a window of colour 5 current, and
 * then call functions that act on that current window without naming it, so a window has to be
 * selected before drawing or reading pixels. Scaling and alpha blending are compared with slow
 * pixel-by-pixel models kept beside the tests. Hook calls reach the tests through the global log
 * g_hooks. Tests that need no running UI, or have to see the program before or during start-up,
 * use plain TEST instead of the fixture.
 */
#include "int/window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "game/main.h"
#include "int/memdbg.h"
#include "plib/color.h"
#include "plib/screen.h"
#include "plib/zeb/button.h"
#include "plib/zeb/rect.h"
#include "tests/int/ui_test_util.h"
#include "tools/lib/pcxfile.h"

namespace {

// The colours 5, 7 and 0 are used throughout as background, ink and text fill, so a pixel's value
// tells which of the three wrote it.
class WindowTest : public testing::Test {
 protected:
    void SetUp() override { ui_start(); }
    // Runs even when an ASSERT ends a test early, so a stop request in game_loop_exit or hooks
    // that log into g_hooks cannot leak into the next test. The hooks are cleared before ui_stop,
    // which keeps windows closed during shutdown from being logged.
    void TearDown() override {
        game_loop_exit = 0;
        windowSetCallbacks(nullptr, nullptr, nullptr, nullptr);
        ui_stop();
    }

    // A window of colour 5, made current.
    int window(const char* name, int width, int height, int x = 0, int y = 0) {
        // The failure checks here do not stop the test: if creation returns -1, the helper still
        // goes on and hands -1 back to the caller.
        int slot = createWindow(name, x, y, width, height, 5, 0);
        EXPECT_NE(slot, -1) << name;
        EXPECT_EQ(selectWindowID(slot), 1);
        return slot;
    }
    // There is no bounds check, and the buffer is null when no window is current, so callers must
    // pass a position inside the current window.
    unsigned char at(int x, int y) { return windowGetBuffer()[y * windowWidth() + x]; }
    // One row of the current window: '.' for colour 5, '#' for 7, '0' for 0.
    std::string row(int y) {
        // Turning a row into text lets a failed comparison print the whole row; a colour outside
        // the three expected ones shows up as '?'.
        std::string s;
        for (int x = 0; x < windowWidth(); ++x) {
            unsigned char v = at(x, y);
            s += v == 5 ? '.' : v == 7 ? '#' : v == 0 ? '0' : '?';
        }
        return s;
    }
};

// Filled by the three hooks below in call order, and cleared by the test before each step.
std::vector<std::string> g_hooks;

// Besides logging, it sets kWinHidden through the pointer, so a test that passes flags 0 can still
// find the flag on the finished window.
void on_create(int slot, const char* name, int* flags) {
    g_hooks.push_back("create " + std::to_string(slot) + " " + name);
    *flags |= kWinHidden;
}
void on_select(int slot, const char* name) {
    g_hooks.push_back("select " + std::to_string(slot) + " " + name);
}
void on_delete(int slot, const char* name) {
    g_hooks.push_back("delete " + std::to_string(slot) + " " + name);
}

TEST_F(WindowTest, WindowsLiveInSixteenNamedSlots) {
    g_hooks.clear();
    windowSetCallbacks(on_create, on_select, on_delete, nullptr);
    // The two names agree in their first 31 characters apart from case and differ from the 32nd
    // on, so finding one by the other proves both the cut and the case-blind comparison.
    std::string long_a = std::string(31, 'l') + "A-long-tail";
    std::string long_b = std::string(31, 'L') + "B-other-tail";
    struct Step {
        const char* what;
        std::function<int()> run;
        int result;
        std::vector<std::string> hooks;
    } steps[] = {
        {"the first window",
         [] { return createWindow("one", 0, 0, 50, 40, 5, 0); },
         0,
         {"create 0 one"}},
        {"a second", [] { return createWindow("two", 60, 0, 50, 40, 5, 0); }, 1, {"create 1 two"}},
        {"not selected by creation", [] { return windowGetCurrent(); }, -1, {}},
        {"select by slot runs the hook", [] { return selectWindowID(1); }, 1, {"select 1 two"}},
        {"selecting the current one by name does not", [] { return selectWindow("TWO"); }, 1, {}},
        {"another by name does", [] { return selectWindow("One"); }, 0, {"select 0 one"}},
        {"a free slot", [] { return selectWindowID(5); }, 0, {}},
        {"outside the table", [] { return selectWindowID(16); }, 0, {}},
        {"the same name again takes its slot",
         [] { return createWindow("ONE", 0, 0, 30, 30, 5, 0); },
         0,
         {"delete 0 one", "create 0 ONE"}},
        {"too big for the screen",
         [] { return createWindow("big", 0, 0, 700, 40, 5, 0); },
         -1,
         {"create 2 big"}},
        {"the refused slot stays free", [] { return windowExists("big"); }, 0, {}},
        {"names keep 31 characters",
         [&] { return createWindow(long_a.c_str(), 0, 0, 10, 10, 5, 0); },
         2,
         {"create 2 " + long_a}},
        {"and compare over them",
         [&] { return selectWindow(long_b.c_str()); },
         2,
         {"select 2 " + long_a.substr(0, 31)}},
        {"deleting an unknown name", [] { return deleteWindow("none"); }, 0, {}},
        {"deleting a window", [] { return deleteWindow("two"); }, 1, {"delete 1 two"}},
        {"its slot is free again", [] { return windowGetSlotID(1); }, -1, {}},
    };
    // The steps run in order and build on each other's slots. Results differ in meaning:
    // selectWindowID gives 1 or 0 for success or failure, while selectWindow gives the slot, so
    // the 0 for "One" is a success. A creation refused for its size has already run the create
    // hook, but no delete hook follows.
    for (const Step& s : steps) {
        g_hooks.clear();
        EXPECT_EQ(s.run(), s.result) << s.what;
        EXPECT_EQ(g_hooks, s.hooks) << s.what;
    }
    // Slot 2 holds the long-named window: it was lowest free when "big" was refused, and slot 1
    // was still taken then.
    ManagedWindow* w = windowGetManagedWindow(2);
    EXPECT_EQ(std::strlen(w->name), 31u);
    // The create hook may change the flags the window is made with.
    EXPECT_NE(win_get(w->windowId)->flags & kWinHidden, 0);
    EXPECT_EQ(w->flags & kManagedWindowFlags, kManagedWindowFlags);

    // Sixteen at most.
    for (int i = 0; i < 16; ++i) createWindow(("w" + std::to_string(i)).c_str(), 0, 0, 5, 5, 5, 0);
    // Slots 0 and 2 were still in use, so 14 of the 16 windows in the loop found room and the last
    // two were already refused. The table is full either way, which is all this check needs.
    EXPECT_EQ(createWindow("seventeenth", 0, 0, 5, 5, 5, 0), -1);
}

TEST_F(WindowTest, TheWindowStackRemembersWhatWasCurrent) {
    for (int i = 0; i < 16; ++i) createWindow(("w" + std::to_string(i)).c_str(), 0, 0, 5, 5, 5, 0);
    // Each push stacks the window current before it: nothing, then w0..w14.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pushWindow(("w" + std::to_string(i)).c_str()), i);
    // The sixteen pushes have stacked sixteen entries, counting the "nothing" under w0, so one
    // more is refused. The refusal also leaves the selection alone: w15 stays current.
    EXPECT_EQ(pushWindow("w0"), -1);
    EXPECT_EQ(windowGetCurrent(), 15);
    for (int i = 14; i >= 0; --i) EXPECT_EQ(popWindow(), i);
    EXPECT_EQ(popWindow(), -1);  // nothing was current before the first push
    EXPECT_EQ(popWindow(), -1);  // empty
    EXPECT_EQ(pushWindow("nobody"), -1);

    // A window stacked again moves to the top instead of standing twice.
    selectWindow("w0");
    // The stack goes from {w0} to {w0, w1}, and the third push lifts w0 to the top, giving {w1,
    // w0}. The pops therefore return 0, then 1, and then find it empty; a duplicate entry would
    // have given a third slot.
    pushWindow("w1");  // stacks w0
    pushWindow("w0");  // stacks w1
    pushWindow("w1");  // stacks w0 again
    EXPECT_EQ(popWindow(), 0);
    EXPECT_EQ(popWindow(), 1);
    EXPECT_EQ(popWindow(), -1);
}

TEST_F(WindowTest, OperationsWithoutACurrentWindowDoNothing) {
    // The "nothing to do" answer is not uniform: it is a null pointer, 0 or -1 depending on the
    // function, so callers cannot test them all the same way.
    EXPECT_EQ(windowGetName(), nullptr);
    EXPECT_EQ(windowGetBuffer(), nullptr);
    EXPECT_EQ(windowGotoXY(1, 1), 0);
    EXPECT_EQ(windowOutput("x"), 0);
    EXPECT_EQ(windowFill(1, 1, 1), 0);
    EXPECT_EQ(windowAddButton("b", 0, 0, 5, 5, 0), 0);
    EXPECT_EQ(windowStartRegion(3), 0);
    EXPECT_EQ(windowEndRegion(), -1);
    EXPECT_EQ(windowAddTextRegion(0, 0, 5, 0, 0, 7, 0), -1);
    // A deleted current window leaves the current slot free.
    window("w", 20, 20);
    deleteWindow("w");
    // The current slot number stays 0 after the deletion, so windowGetCurrent alone does not tell
    // whether a window is there; windowGetID gives -1 for the emptied slot.
    EXPECT_EQ(windowGetCurrent(), 0);
    EXPECT_EQ(windowGetID(), -1);
    EXPECT_EQ(windowShow(), 0);
    EXPECT_EQ(windowPrint("x", 0, 0, 0, 7), 0);
}

TEST_F(WindowTest, ScriptColoursAreHeldToTheirRange) {
    // Each channel is limited to 0..1, with NAN counting as 0, and then multiplied by 31 and
    // truncated: 0.5 gives 15.5 and so 15, and 0.999 gives 30.97 and so 30. The three 5-bit values
    // are packed as red, green, blue from the top.
    struct Case {
        float r, g, b;
        int rgb555;
    } cases[] = {
        {1.0f, 0.5f, 0.0f, (31 << 10) | (15 << 5)},
        {5.0f, -3.0f, NAN, 31 << 10},
        {INFINITY, -INFINITY, 0.999f, (31 << 10) | 30},
    };
    for (const Case& c : cases) {
        windowSetTextColor(c.r, c.g, c.b);
        EXPECT_EQ(windowGetTextColor(), color_index_of_rgb555[c.rgb555]) << c.r;
        windowSetHighlightColor(c.r, c.g, c.b);
        EXPECT_EQ(windowGetHighlightColor(), color_index_of_rgb555[c.rgb555]) << c.r;
    }
    // Clearing the flags first makes sure that the value read below was set by the reset and not
    // left from start-up.
    windowSetTextFlags(0);
    windowResetTextAttributes();
    EXPECT_EQ(windowGetTextColor(), color_index_of_rgb555[0x7FFF]);
    EXPECT_EQ(windowGetTextFlags(), 0x2010000);
    EXPECT_EQ(windowGetFont(), 100);
}

std::vector<std::string> wrap(const char* text, int width, int offset) {
    int count = -1;
    // The list belongs to the caller, so the lines are copied into strings before
    // windowFreeWordList releases them. The list may be null, in which case the copy is empty
    // whatever the count says.
    char** lines = windowWordWrap(text, width, offset, &count);
    std::vector<std::string> out(lines, lines + (lines != nullptr ? count : 0));
    windowFreeWordList(lines, count);
    return out;
}

TEST_F(WindowTest, WordWrapBreaksAtBlanksNewlinesOrInsideLongWords) {
    // With 5 columns per character, "abcd" takes exactly the 20 available and stays whole, which
    // is why "abcdefgh" splits into two fours. A line takes at least one character even if that is
    // too wide, so a width of 2 or 0 still makes progress.
    windowSetFont(0);
    // Each character is 4 wide and 1 more apart.
    struct Case {
        const char* what;
        const char* text;
        int width, offset;
        std::vector<std::string> lines;
        int counted;
    } cases[] = {
        {"fits", "ab cd", 100, 0, {"ab cd"}, 1},
        {"a newline ends a short line", "ab\ncd", 100, 0, {"ab\n", "cd"}, 2},
        {"a blank break", "abc def", 20, 0, {"abc", "def"}, 2},
        {"blanks after a break are skipped", "abc   def", 20, 0, {"abc", "def"}, 2},
        {"a hard break after what fits", "abcdefgh", 20, 0, {"abcd", "efgh"}, 2},
        {"narrower than one glyph", "abc", 2, 0, {"a", "b", "c"}, 3},
        {"a first-line offset past the width", "ab cd", 20, 25, {"a", "b cd"}, 4},
        {"no width at all", "ab", 0, 0, {"a", "b"}, 2},
        {"empty", "", 20, 0, {}, 1},
    };
    // The expected count is kept apart from the list because the two functions do not always
    // agree: empty text yields no lines but counts as 1, and the case with the large offset yields
    // two lines but counts as 4.
    for (const Case& c : cases) {
        EXPECT_EQ(wrap(c.text, c.width, c.offset), c.lines) << c.what;
        EXPECT_EQ(windowCountWrappedLines(c.text, c.width, c.offset), c.counted) << c.what;
    }
    // Starting from -1 shows that the count is written even when the text is null.
    int count = -1;
    EXPECT_EQ(windowWordWrap(nullptr, 10, 0, &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(WindowTest, TextLinesAreJustifiedInTheirFieldAndClippedToTheWindow) {
    window("w", 30, 20);
    windowSetFont(0);
    // "Wii" is 15 wide: the block at 0-3, bars at 5 and 10.
    const std::string line = "####0#0000#0000";
    // A row of the window with the part of the line from column from on at x.
    auto placed = [](const std::string& part, int x) {
        std::string row(30, '.');
        for (size_t i = 0; i < part.size(); ++i) {
            long long at = x + static_cast<long long>(i);
            if (at >= 0 && at < 30) row[size_t(at)] = part[i];
        }
        return row;
    };
    // Without kTextNoFill the gaps around the glyphs are painted colour 0; with it they keep the
    // window's colour 5, so the expected row turns '0' into '.'.
    std::string see_through = line;
    for (char& c : see_through) c = c == '0' ? '.' : c;
    struct Case {
        const char* what;
        int field, x, y, justification;
        int flags;
        std::string row;  // row y + 1 (or row 0 when y < 0)
    } cases[] = {
        {"left", 20, 2, 0, 0, 0, placed(line, 2)},
        {"left, cut by the field", 8, 2, 0, 0, 0, placed(line.substr(0, 8), 2)},
        {"right", 20, 2, 0, 1, 0, placed(line, 7)},
        {"right and wider than the field shows the end", 8, 2, 0, 1, 0, placed(line.substr(7), 2)},
        {"centred", 21, 2, 0, 2, 0, placed(line, 5)},
        {"centred and wider shows the middle", 9, 2, 0, 2, 0, placed(line.substr(3, 9), 2)},
        {"unknown justification acts as left", 20, 2, 0, 7, 0, placed(line, 2)},
        {"transparent", 20, 2, 0, 0, kTextNoFill, placed(see_through, 2)},
        {"partly left of the window", 20, -3, 0, 0, 0, placed(line, -3)},
        {"partly right of it", 20, 25, 0, 0, 0, placed(line, 25)},
        {"partly above it", 20, 2, -7, 0, 0, placed(line, 2)},
        {"far outside", 20, -1000000, 0, 0, 0, placed("", 0)},
    };
    // The text is 15 wide, so right-justified in a field of 20 at x 2 it starts at 2 + 5 = 7, and
    // centred in 21 at 2 + 3 = 5. When the field is narrower, the surplus is cut instead: centred
    // in 9, (15 - 9) / 2 = 3 columns go from the left. Colour and flags share one argument.
    for (const Case& c : cases) {
        std::memset(windowGetBuffer(), 5, 30 * 20);
        windowDrawTextLine(windowGetID(), "Wii", 3, c.field, 20, c.x, c.y, 7 | c.flags,
                           c.justification);
        EXPECT_EQ(row(c.y < 0 ? 0 : c.y + 1), c.row) << c.what;
    }

    // Only lines that end above the bottom limit are drawn; one reaching past
    // the window's bottom is cut there.
    std::memset(windowGetBuffer(), 5, 30 * 20);
    windowDrawTextLine(windowGetID(), "W", 1, 20, 10, 0, 3, 7, 0);
    // The line is 8 rows high, so from row 3 it would reach 11, past the limit of 10, and it is
    // dropped whole rather than cut.
    EXPECT_EQ(at(0, 3), 5);
    windowDrawTextLine(windowGetID(), "W", 1, 20, 100, 0, 16, 7, 0);
    // Here the limit of 100 lets the line through, and the window's own height of 20 cuts it after
    // rows 16 to 19.
    EXPECT_EQ(at(0, 19), 7);
    // Lengths are cut to 255 and to the text.
    std::string long_text(400, 'W');
    windowDrawTextLine(windowGetID(), long_text.c_str(), 400, 30, 20, 0, 0, 7, 1);
    // Right justification shows the end of the text, where the last column is the gap after a
    // glyph. It must be the fill colour 0; a 5 would mean that nothing was drawn.
    EXPECT_EQ(at(29, 0), 0);
}

TEST_F(WindowTest, TextBoxesDrawTheLinesThatFit) {
    window("w", 40, 40);
    windowSetFont(0);
    std::memset(windowGetBuffer(), 5, 40 * 40);
    // Three lines of 8 rows; a box of 20 rows holds two.
    EXPECT_EQ(windowPrintTextBoxSpaced(windowGetID(), "W W W", 9, 20, 0, 0, 7, 0, 2), 3);
    // Lines start 8 + 2 = 10 rows apart. The second ends at row 18 and fits, while the third would
    // run from 20 to 28. The return value still counts all three wrapped lines, not the two drawn.
    EXPECT_EQ(at(0, 0), 7);
    EXPECT_EQ(at(0, 10), 7);
    EXPECT_EQ(at(0, 20), 5);
    EXPECT_EQ(windowPrintTextBox(windowGetID(), nullptr, 9, 20, 0, 0, 7, 0), 0);

    // The text position is in script coordinates.
    windowGotoXY(3, 30);
    windowSetTextColor(1, 1, 1);
    windowSetTextFlags(0);
    EXPECT_EQ(windowOutput("W"), 1);
    // This window has not been scaled, so script coordinates and pixels coincide here; the test on
    // resizing covers the case where they differ.
    EXPECT_EQ(at(3, 30), windowGetTextColor());
}

TEST_F(WindowTest, PicturesAreScaledOntoTheWindow) {
    window("w", 320, 240);
    auto value = [](int x, int y) { return uint8_t((x * 7 + y * 13) & 0xFF); };
    std::vector<uint8_t> big(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) big[size_t(y) * 640 + x] = value(x, y);
    windowDisplayBuf(big.data(), 640, 480, 640);
    // One flag gathers all 76800 comparisons, so a broken scaler reports a single failure instead
    // of flooding the log.
    bool every_second = true;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            every_second = every_second && at(x, y) == value(2 * x, 2 * y);
    EXPECT_TRUE(every_second);

    // Enlarging repeats each pixel and each finished row.
    std::vector<uint8_t> out(4 * 6, 0);
    std::vector<uint8_t> tall = {1, 2, 9, 9, 3, 4};
    drawScaled(out.data(), 4, 6, tall.data(), 2, 3);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 1, 2, 2, 1, 1, 2, 2, 9, 9, 9, 9,
                                         9, 9, 9, 9, 3, 3, 4, 4, 3, 3, 4, 4}));
    // A source with its own pitch, and sizes of nothing.
    std::vector<uint8_t> pitched = {1, 2, 9, 3, 4, 9};
    std::vector<uint8_t> same(4, 0);
    // The 9 at the end of each source row is padding: the pitch is 3 but the width is 2, so a 9 in
    // the result would mean the pitch was taken for the width.
    drawScaledBuf(same.data(), 2, 2, 2, pitched.data(), 2, 2, 3);
    EXPECT_EQ(same, (std::vector<uint8_t>{1, 2, 3, 4}));
    std::vector<uint8_t> untouched(4, 8);
    // A zero or negative width or height on either side has to return before any step is computed,
    // since the step divides by the destination size.
    drawScaledBuf(untouched.data(), 0, 2, 2, pitched.data(), 2, 2, 3);
    drawScaledBuf(untouched.data(), 2, 2, 2, pitched.data(), -2, 2, 3);
    drawScaledBuf(untouched.data(), 2, -1, 2, pitched.data(), 2, 0, 3);
    EXPECT_EQ(untouched, std::vector<uint8_t>(4, 8));
    // A source whose width << 16 overflows 32 bits.
    std::vector<uint8_t> wide(70000, 6);
    std::vector<uint8_t> one(3, 0);
    // 70000 << 16 is 4587520000, above the 32-bit limit of 4294967295, so the step has to be
    // worked out in 64 bits.
    drawScaledBuf(one.data(), 3, 1, 3, wide.data(), 70000, 1, 70000);
    EXPECT_EQ(one, std::vector<uint8_t>(3, 6));
}

// The scaling of the pictures as one pixel at a time in 16.16 steps: what
// every faster path must draw.
std::vector<uint8_t> scaled_by_steps(int dst_width, int dst_height, const std::vector<uint8_t>& src,
                                     int src_width, int src_height, int src_pitch) {
    std::vector<uint8_t> out(size_t(dst_width) * dst_height);
    // Both steps are truncated, so the index stays inside the source. From 16 to 31 pixels the
    // step is 33825: pixel 1 picks source 0, pixel 2 picks 67650 >> 16 = 1, and the last, 30,
    // picks 15. The destination sizes must not be zero.
    uint64_t step_x = (uint64_t(src_width) << 16) / uint64_t(dst_width);
    uint64_t step_y = (uint64_t(src_height) << 16) / uint64_t(dst_height);
    for (int y = 0; y < dst_height; ++y) {
        size_t row = size_t((uint64_t(y) * step_y) >> 16) * size_t(src_pitch);
        for (int x = 0; x < dst_width; ++x)
            out[size_t(y) * dst_width + x] = src[row + size_t((uint64_t(x) * step_x) >> 16)];
    }
    return out;
}

TEST(DrawScaledBuf, EverySizeDrawsWhatTheStepsPick) {
    // Some sizes are exact doubles and others miss doubling by one pixel, such as 31 from 16 or 63
    // from 31. In those a path that simply repeats each pixel would drift from the stepped result.
    const struct Case {
        int dst_width, dst_height, src_width, src_height, src_pitch;
    } cases[] = {
        {640, 480, 320, 240, 320},  // a half-size movie in its full area
        {640, 480, 320, 240, 336},  {34, 6, 17, 3, 17},   {62, 4, 31, 2, 40},
        {31, 5, 16, 5, 16},         {63, 3, 31, 3, 31},   {200, 9, 120, 7, 130},
        {97, 11, 200, 23, 211},     {48, 48, 48, 48, 64}, {640, 2, 320, 1, 320},
        // Doubled widths past whole 64- and 32-pixel runs, their rows
        // repeated unevenly, three times, or not at all.
        {130, 9, 65, 3, 70},        {98, 5, 49, 2, 49},   {64, 13, 32, 5, 33},
        {192, 7, 96, 7, 100},       {126, 3, 63, 6, 63},  {2, 4, 1, 1, 1},
    };
    // A fixed seed gives the same source bytes on every run, so a failure can be repeated.
    std::mt19937 random(62);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.src_width) + "x" + std::to_string(c.src_height) + " to " +
                     std::to_string(c.dst_width) + "x" + std::to_string(c.dst_height));
        std::vector<uint8_t> src(size_t(c.src_pitch) * c.src_height);
        // Bytes between a row's width and its pitch are random too, so reading past the width
        // tends to show up as a wrong pixel.
        for (uint8_t& p : src) p = uint8_t(random());
        // The destination's pitch is wider, and the bytes beyond each row stay.
        const int pitch = c.dst_width + 5;
        std::vector<uint8_t> dst(size_t(pitch) * c.dst_height, 0xEE);
        drawScaledBuf(dst.data(), c.dst_width, c.dst_height, pitch, src.data(), c.src_width,
                      c.src_height, c.src_pitch);
        std::vector<uint8_t> want =
            scaled_by_steps(c.dst_width, c.dst_height, src, c.src_width, c.src_height, c.src_pitch);
        for (int y = 0; y < c.dst_height; ++y) {
            // ASSERT stops at the first wrong row; SCOPED_TRACE adds the sizes of the case to the
            // message.
            ASSERT_EQ(std::vector<uint8_t>(dst.begin() + ptrdiff_t(y) * pitch,
                                           dst.begin() + ptrdiff_t(y) * pitch + c.dst_width),
                      std::vector<uint8_t>(want.begin() + ptrdiff_t(y) * c.dst_width,
                                           want.begin() + ptrdiff_t(y + 1) * c.dst_width))
                << "row " << y;
            for (int x = c.dst_width; x < pitch; ++x) ASSERT_EQ(dst[size_t(y) * pitch + x], 0xEE);
        }
    }
}

TEST_F(WindowTest, PictureFilesAndBlitsStayInsideTheWindow) {
    window("w", 20, 10);
    PcxDesc desc;
    desc.width = 6;
    desc.height = 4;
    desc.pixels.assign(24, 1);
    // The palette holds three bytes per entry, so index 3 is the red part of entry 1, the entry
    // all 24 pixels use. Full red is 31 in five bits, which is how the colour looked for below is
    // found.
    desc.palette[3] = 255;  // entry 1 red
    ASSERT_EQ(pcxfile_write_file("red.pcx", desc), 0);
    int red = color_index_of_rgb555[31 << 10];
    struct Case {
        const char* what;
        std::function<int()> run;
        int result;
        int x, y;  // a pixel that must be red (x < 0: none)
    } cases[] = {
        {"at a place", [] { return windowDisplayAt("red.pcx", 2, 3, 4, 2); }, 1, 5, 4},
        {"larger than the image", [] { return windowDisplayAt("red.pcx", 0, 0, 50, 50); }, 1, 5, 3},
        {"partly outside", [] { return windowDisplayAt("red.pcx", -3, 8, 6, 4); }, 1, 2, 9},
        {"wholly outside", [] { return windowDisplayAt("red.pcx", 30, 0, 6, 4); }, 1, -1, 0},
        {"scaled past the edge", [] { return windowDisplayScaled("red.pcx", 15, 5, 12, 12); }, 1,
         19, 9},
        {"a missing file", [] { return windowDisplayScaled("none.pcx", 0, 0, 5, 5); }, 0, -1, 0},
    };
    // The pixel checked is the last visible corner of the picture. Drawn at (-3, 8) with size 6 x
    // 4, it covers columns -3 to 2 and rows 8 to 11, so in a 20 x 10 window the corner is (2, 9).
    // Cases with x below 0 require that no red pixel exists at all.
    for (const Case& c : cases) {
        std::memset(windowGetBuffer(), 5, 200);
        EXPECT_EQ(c.run(), c.result) << c.what;
        int count = 0;
        for (int i = 0; i < 200; ++i) count += windowGetBuffer()[i] == red;
        if (c.x >= 0) {
            EXPECT_EQ(at(c.x, c.y), red) << c.what;
        } else {
            EXPECT_EQ(count, 0) << c.what;
        }
    }

    std::vector<uint8_t> pixels = {1, 0, 2, 3, 4, 0};
    std::memset(windowGetBuffer(), 5, 200);
    EXPECT_EQ(windowBlit(pixels.data(), 3, 0, 18, 8, 3, 2), 1);
    // The picture is 3 x 2 and only two of its columns fit at x 18. The plain blit copies the 0 as
    // well, unlike the transparent one below.
    EXPECT_EQ(at(18, 8), 1);
    EXPECT_EQ(at(19, 8), 0);
    EXPECT_EQ(at(19, 9), 4);
    EXPECT_EQ(windowBlitTransparent(pixels.data(), 3, 0, -1, -1, 3, 2), 1);
    // Placed at (-1, -1), the picture loses its first row and column, so its pixel (1, 1), a 4,
    // lands on the window's corner.
    EXPECT_EQ(at(0, 0), 4);
    EXPECT_EQ(at(1, 0), 5);  // the 0 there is skipped
    EXPECT_EQ(windowBlitScaled(pixels.data(), 3, 2, 17, 7, 6, 4), 1);
    EXPECT_EQ(at(17, 7), 1);
}

TEST_F(WindowTest, APictureCanBringItsOwnPaletteIntoTheEntriesNotKept) {
    window("w", 4, 2);
    PcxDesc desc;
    desc.width = 4;
    desc.height = 2;
    desc.pixels = {1, 1, 2, 2, 1, 1, 2, 2};
    desc.palette[3] = 200;  // entry 1
    desc.palette[7] = 100;  // entry 2
    ASSERT_EQ(pcxfile_write_file("own.pcx", desc), 0);
    unsigned char keep[256] = {};
    // A non-zero byte keeps the entry of that index, so entries 0 and 1 stay while the other 254
    // may be replaced.
    keep[0] = keep[1] = 1;
    // Copied before the call, because color_palette itself is what the call changes.
    unsigned char kept[3] = {color_palette[3], color_palette[4], color_palette[5]};
    ASSERT_EQ(windowDisplayPalette("own.pcx", keep), 1);
    // Entry 1 is kept; entry 2 now holds the picture's colour (8-bit / 4).
    EXPECT_EQ(std::memcmp(color_palette + 3, kept, 3), 0);
    EXPECT_EQ(color_palette[6], 0);
    EXPECT_EQ(color_palette[7], 25);
    EXPECT_EQ(color_palette[8], 0);
    // The picture is remapped to the palette it changed: not onto kept entries.
    EXPECT_EQ(at(2, 0), color_index_of_rgb555[(12 << 5)]);
    // The first pixel uses the picture's entry 1, but the palette's own entry 1 was kept and has
    // another colour, so the index must not be carried over unchanged.
    EXPECT_NE(at(0, 0), 1);
    // What the screen shows last is the new palette.
    unsigned char r = 0, g = 0, b = 0;
    color_get_system_palette_entry(2, &r, &g, &b);
    EXPECT_EQ(g, 25);
    EXPECT_EQ(windowDisplayPalette("none.pcx", keep), 0);
}

TEST_F(WindowTest, ThreeByThreeFillsCutEveryTileToTheDestination) {
    // Tile (c, r) of a 30 x 30 source: value 25 (3r + c) + (3u + v) % 25.
    std::vector<uint8_t> src(30 * 30);
    // Every tile has its own range of 25 values, the highest being 25 * 8 + 24 = 224, so it fits a
    // byte. A pixel from the wrong tile is certain to differ, and so is one shifted by a single
    // row or column.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            src[size_t(y) * 30 + x] =
                uint8_t(25 * (3 * (y / 10) + x / 10) + (3 * (x % 10) + y % 10) % 25);
    auto tile = [&](int c, int r, int u, int v) {
        return src[size_t(r * 10 + v) * 30 + c * 10 + u];
    };

    std::vector<uint8_t> dst(25 * 25, 0);
    fillBuf3x3(src.data(), 30, 30, dst.data(), 25, 25);
    // Columns and rows of the destination: which tile, at which offset.
    auto part = [](int p, int* t, int* o) {
        // Corners keep their full size of 10, and the middle tile gets what is left, 25 - 20 = 5
        // pixels, cut from its start.
        if (p < 10) {
            *t = 0;
            *o = p;
        } else if (p < 15) {
            *t = 1;
            *o = p - 10;
        } else {
            *t = 2;
            *o = p - 15;
        }
    };
    int wrong = 0;
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 25; ++x) {
            int c, u, r, v;
            part(x, &c, &u);
            part(y, &r, &v);
            wrong += dst[size_t(y) * 25 + x] != tile(c, r, u, v);
        }
    }
    EXPECT_EQ(wrong, 0);

    // Smaller than one tile: the bottom-right corner, cut, lies over the rest.
    std::vector<uint8_t> tiny(7 * 6, 0);
    // The bottom-right tile is aligned to the far edges, so it starts at 7 - 10 = -3 and 6 - 10 =
    // -4, and that is where the offsets 3 and 4 below come from.
    fillBuf3x3(src.data(), 30, 30, tiny.data(), 7, 6);
    wrong = 0;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x) wrong += tiny[size_t(y) * 7 + x] != tile(2, 2, x + 3, y + 4);
    EXPECT_EQ(wrong, 0);

    // Under three pixels a side the tiles would be empty: nothing is drawn.
    std::vector<uint8_t> untouched(16, 9);
    fillBuf3x3(src.data(), 2, 30, untouched.data(), 4, 4);
    fillBuf3x3(src.data(), 30, 2, untouched.data(), 4, 4);
    EXPECT_EQ(untouched, std::vector<uint8_t>(16, 9));
}

// The blend multiplied out, pixel by pixel.
unsigned char blended(unsigned char s, unsigned char b, int a) {
    // Palette parts are 6-bit and the alpha 8-bit, so >> 9 brings each product to 5 bits. The two
    // terms are truncated separately: white over white at alpha 128 gives 15 + 15 = 30, not 31.
    // The weights add up to 255, so the sum cannot pass 31 and spill into the next channel.
    int c[3];
    for (int i = 0; i < 3; ++i) {
        int sv = color_palette[s * 3 + i] & 63;
        int bv = color_palette[b * 3 + i] & 63;
        c[i] = ((sv * a) >> 9) + ((bv * (255 - a)) >> 9);
    }
    return color_index_of_rgb555[(c[0] << 10) | (c[1] << 5) | c[2]];
}

TEST_F(WindowTest, AlphaBlitsBlendTransparentOpaqueAndBlendedRuns) {
    const int width = 9;
    const int height = 3;
    std::vector<uint8_t> src(size_t(12) * height), background(size_t(width) * height);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 29 + 3);
    for (size_t i = 0; i < background.size(); ++i) background[i] = uint8_t(i * 53 + 11);
    std::vector<uint8_t> runs;
    // Run headers are 16-bit words, high byte first. The top two bits select the kind (0x8000
    // transparent, 0x4000 opaque, neither for blended) and the low bits hold the length. Only
    // blended runs are followed by data, one alpha byte per pixel.
    auto word = [&](int w) {
        runs.push_back(uint8_t(w >> 8));
        runs.push_back(uint8_t(w));
    };
    // Row 0: 2 transparent, 3 opaque, 4 blended.
    word(0x8002);
    word(0x4003);
    word(4);
    for (int a : {0, 80, 200, 255}) runs.push_back(uint8_t(a));
    // Row 1: 3 blended (odd: a pad byte), then a blended run of 10 of
    // which only the 6 left in the row are drawn.
    word(3);
    for (int a : {10, 128, 250}) runs.push_back(uint8_t(a));
    runs.push_back(0);
    word(10);
    // All ten alphas are in the stream although four are never drawn; the reader has to step over
    // them to find the header of row 2.
    for (int i = 0; i < 10; ++i) runs.push_back(uint8_t(i * 25));
    // Row 2: an opaque run longer than the row.
    word(0x4000 | 20);

    std::vector<uint8_t> dst(size_t(16) * height, 1);
    alphaBltBuf(src.data(), width, height, 12, background.data(), runs.data(), dst.data(), 16);

    auto s = [&](int x, int y) { return src[size_t(y) * 12 + x]; };
    auto b = [&](int x, int y) { return background[size_t(y) * width + x]; };
    std::vector<uint8_t> expected(dst.size(), 1);
    auto e = [&](int x, int y) -> uint8_t& { return expected[size_t(y) * 16 + x]; };
    // Columns 0 and 1 get no expected write: a transparent run leaves the destination as it was
    // and does not copy the background in.
    for (int x = 2; x < 5; ++x) e(x, 0) = s(x, 0);
    const int row0[] = {0, 80, 200, 255};
    for (int i = 0; i < 4; ++i) e(5 + i, 0) = blended(s(5 + i, 0), b(5 + i, 0), row0[i]);
    const int row1[] = {10, 128, 250};
    for (int i = 0; i < 3; ++i) e(i, 1) = blended(s(i, 1), b(i, 1), row1[i]);
    for (int i = 0; i < 6; ++i) e(3 + i, 1) = blended(s(3 + i, 1), b(3 + i, 1), i * 25);
    for (int x = 0; x < width; ++x) e(x, 2) = s(x, 2);
    // Comparing the whole buffer also checks columns 9 to 15, which lie beyond the picture and
    // must still hold 1.
    EXPECT_EQ(dst, expected);

    // The clipped form writes only inside its rectangle.
    std::vector<uint8_t> packed(size_t(width) * height);
    // The clipped form takes no source pitch, so the source rows are first copied next to each
    // other without their padding.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) packed[size_t(y) * width + x] = s(x, y);
    std::vector<uint8_t> clipped(size_t(16) * height, 1);
    Rect clip = {3, 1, 5, 2};
    alphaBltBufClipped(packed.data(), width, background.data(), runs.data(), clipped.data(), 16,
                       &clip);
    // Both edges of the rectangle are inclusive: columns 3 to 5 and rows 1 to 2. Row 0 is not
    // drawn, yet its runs still have to be read past to reach row 1.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 16; ++x) {
            bool inside = x >= 3 && x <= 5 && y >= 1 && y <= 2;
            EXPECT_EQ(clipped[size_t(y) * 16 + x], inside ? e(x, y) : 1) << x << "," << y;
        }
    }

    // A changed palette blends by its new colours.
    color_set_palette_entry(s(5, 0), 63, 0, 40);
    color_set_palette_entry(b(6, 0), 1, 2, 3);
    std::vector<uint8_t> again(dst.size(), 1);
    alphaBltBuf(src.data(), width, height, 12, background.data(), runs.data(), again.data(), 16);
    // The earlier calls blended with the old colours, so a result remembered from them would show
    // here. Pixel 5 has alpha 0 and takes its colour from the background alone; pixel 6 weighs the
    // changed background entry by 255 - 80 = 175.
    EXPECT_EQ(again[5], blended(s(5, 0), b(5, 0), 0));
    EXPECT_EQ(again[6], blended(s(6, 0), b(6, 0), 80));
    EXPECT_EQ(again[7], blended(s(7, 0), b(7, 0), 200));
}

TEST_F(WindowTest, ResizingAndScalingKeepScriptCoordinates) {
    int slot = window("w", 200, 100);
    windowAddButton("b", 20, 10, 40, 20, 0);
    windowStartRegion(4);
    windowAddRegionRect(10, 10, 50, 30, 0);
    windowEndRegion();
    windowAddRegionName("r");
    int old_id = windowGetID();
    EXPECT_EQ(scaleWindow("w", 0, 0, 400, 200), 0);
    // Scaling replaces the underlying window and its id, but the slot stays the same, so code
    // should hold on to the slot and fetch the id again after a resize.
    ManagedWindow* w = windowGetManagedWindow(slot);
    EXPECT_NE(w->windowId, old_id);
    EXPECT_EQ(win_get(old_id), nullptr);
    EXPECT_EQ(w->width, 400);
    EXPECT_FLOAT_EQ(w->xScale, 2.0f);
    ManagedButton& b = w->buttons[0];
    EXPECT_EQ(b.x, 40);
    EXPECT_EQ(b.width, 80);
    // The button has to be attached to the new window, as the old one no longer exists.
    EXPECT_EQ(button_get_window(b.buttonId), w->windowId);
    EXPECT_EQ(w->regions[0]->right, 100);
    EXPECT_EQ(w->regions[0]->bottom, 60);
    windowGotoXY(10, 10);
    EXPECT_EQ(w->textX, 20);
    EXPECT_EQ(w->textY, 20);
    // A second scaling still addresses the first size.
    EXPECT_EQ(scaleWindow("w", 0, 0, 100, 50), 0);
    // The scale is measured from the size at creation: 100 / 200 = 0.5. Measured from the previous
    // size it would have been 0.25.
    EXPECT_FLOAT_EQ(w->xScale, 0.5f);
    EXPECT_EQ(resizeWindow("none", 0, 0, 10, 10), -1);
    EXPECT_EQ(resizeWindow("w", 0, 0, 900, 10), -1);
}

TEST(WindowStartTest, AnUnsupportedVideoModeEndsTheProgram) {
    // The block runs in a child process, so the exit does not end the test program. The UI is
    // prepared inside the block for the same reason: this process stays without it.
    EXPECT_EXIT(
        {
            ui_prepare();
            initWindow(2, 0);
        },
        testing::ExitedWithCode(1), "Error initializing video mode 640x240");
}

int g_filtered = 0;
// A non-zero return tells the input step that the event is used up, and 0 passes it on.
int swallow_seven(int code) {
    if (code != 7) return 0;
    ++g_filtered;
    return 1;
}

TEST(WindowInputTest, BeforeStartUpNothingIsPolled) {
    int before = windowAddInputFunc(swallow_seven);
    EXPECT_GE(before, 1);
    EXPECT_EQ(windowGetInput(), -1);
}

TEST_F(WindowTest, TheInputStepFiltersAndEndsScriptLoopsOnAStop) {
    windowAddInputFunc(swallow_seven);
    g_filtered = 0;
    input_post_event(7);
    input_post_event(8);
    // A swallowed event ends the call with -1; the step does not go on to the 8 behind it, which
    // arrives with the next call.
    EXPECT_EQ(windowGetInput(), -1);
    EXPECT_EQ(g_filtered, 1);
    EXPECT_EQ(windowGetInput(), 8);

    game_loop_exit = 2;
    input_post_event(8);
    std::vector<int> codes;
    for (int i = 0; i < 3; ++i) codes.push_back(windowGetInput());
    // While the stop is pending, Escape (27) alternates with "no input", so a script loop waiting
    // for a key gets one, and one waiting for the key to be let go ends too. The posted 8 is not
    // delivered.
    EXPECT_EQ(codes, (std::vector<int>{27, -1, 27}));
    game_loop_exit = 0;
    input_post_event(9);
    // The first event after the stop is the 9, so the 8 posted during it was discarded and not
    // merely held back.
    EXPECT_EQ(windowGetInput(), 9);
}

}  // namespace
