/*
 * Tests drawing into window buffers, the colour scheme and the loading of background patterns. The
 * fixture installs a palette in which the colours used here have entries of their own, then starts
 * the window system. Most tests draw and read the window's buffer directly; a few refresh and read
 * the screen. Scheme and pattern files are written first, by hand or with the writers from the
 * tools, and then loaded, so the expected values come from the file layout. A block from
 * win_load_pattern is freed by the test, while the pattern from win_get_pattern is not.
 */
#include "plib/zeb/windraw.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/plat_test.h"
#include "plib/color.h"
#include "plib/fontmgr.h"
#include "plib/memory.h"
#include "plib/screen.h"
#include "plib/text.h"
#include "plib/zeb/win.h"
#include "plib/zeb/winmain.h"
#include "tests/support/test_util.h"
#include "tests/support/winmain_fixture.h"
#include "tools/lib/aaffont.h"
#include "tools/lib/colorpal.h"
#include "tools/lib/fonfont.h"
#include "tools/lib/iffpattern.h"
#include "tools/lib/scheme.h"

namespace {

int g_instance_tag;
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(&g_instance_tag);

// The test palette: every colour the tests name is an entry of its own, every
// other entry unused, so that each 15-bit colour below finds exactly its entry.
enum {
    kBlack = 0,
    kRed = 9,
    kGreen = 10,
    kBlue = 11,
    kYellow = 12,
    kPaper = 13,
    // The steps work out in 5 bits, half of the entries below. Paper is 22, 18, 12; once lightened
    // 23, 19, 14; twice 24, 20, 16. For red, 22 + 9 * 19 / 128 is 23.3, cut to 23.
    kPaperLightened = 14,  // kPaper 19/128 of the way toward white
    kPaperTwice = 15,      // and once more
};
// Each row is an index followed by red, green and blue from 0 to 63. Halving a component gives its
// 5-bit value: the 20s of entry 1 become 10, 10, 10, the first default scheme colour. Entries 1 to
// 6 hold the six defaults in order.
const uint8_t kEntries[][4] = {
    {0, 0, 0, 0},
    {1, 20, 20, 20},
    {2, 30, 30, 30},
    {3, 16, 16, 16},
    {4, 40, 40, 40},
    {5, 62, 62, 22},
    {6, 62, 0, 0},
    {7, 63, 63, 63},
    {8, 62, 0, 30},
    {kRed, 50, 0, 0},
    {kGreen, 0, 50, 0},
    {kBlue, 0, 0, 50},
    {kYellow, 50, 50, 0},
    {kPaper, 44, 36, 24},
    {kPaperLightened, 46, 38, 28},
    {kPaperTwice, 48, 40, 32},
};

// Has to run before win_init, so that the colour tables are built from this palette.
void write_test_palette() { winmain_fixture_write_palette(kEntries, std::size(kEntries)); }

int index_of(int rgb555) { return color_rgb555_to_index(rgb555); }

// Takes components from 0 to 31 and does not mask them, so a larger value would spill into its
// neighbour. For example, 10, 10, 10 gives 0x2800 + 0x140 + 0xA = 0x294A.
int rgb555(int r, int g, int b) { return r << 10 | g << 5 | b; }

// A chunky IFF file written by hand from the layout: the FORM wrapper, "BMHD"
// (width, height, origin, planes, masking, compression, ...), "CMAP" of 256
// triples and "BODY" with the given bytes.
struct IffBytes {
    std::vector<uint8_t> bytes;
    void u8(int v) { bytes.push_back(uint8_t(v)); }
    // IFF numbers have the high byte first. u8 keeps only the low eight bits of what it gets, so
    // no masking is needed here.
    void u16(int v) {
        u8(v >> 8);
        u8(v);
    }
    void u32(uint32_t v) {
        u16(int(v >> 16));
        u16(int(v & 0xFFFF));
    }
    // Reads exactly four characters, which is why a shorter name such as "PBM " carries its space.
    void tag(const char* t) {
        for (int i = 0; i < 4; ++i) u8(t[i]);
    }
};

// CMAP colours 0-3 are red, green, blue and yellow in 8 bits; the rest black.
std::vector<uint8_t> hand_written_iff(int width, int height, int compression,
                                      const std::vector<uint8_t>& body) {
    IffBytes f;
    f.tag("FORM");
    f.u32(0);  // the reader does not need the FORM size
    f.tag("PBM ");
    f.tag("BMHD");
    // Size of the header fields that follow, from the width to the second pair of sides: 20 bytes.
    f.u32(20);
    f.u16(width);
    f.u16(height);
    f.u16(0);  // x origin
    f.u16(0);  // y origin
    f.u8(8);   // planes
    f.u8(0);   // masking
    f.u8(compression);
    f.u8(0);   // pad
    f.u16(0);  // transparent colour
    f.u8(10);  // x aspect
    f.u8(11);  // y aspect
    f.u16(width);
    f.u16(height);
    f.tag("CMAP");
    f.u32(768);
    const uint8_t first[4][3] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {200, 200, 0}};
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) f.u8(i < 4 ? first[i][c] : 0);
    }
    f.tag("BODY");
    // The size is that of the given body and is not derived from the sides. Tests can therefore
    // write bodies that are too short or too long for the picture.
    f.u32(uint32_t(body.size()));
    f.bytes.insert(f.bytes.end(), body.begin(), body.end());
    return f.bytes;
}

// Where CMAP colours 0 to 3 end up in the test palette. 200 in 8 bits is 25 in 5 bits, and so is
// the palette's 50 in 6 bits, so the match is exact.
const int kMapped[4] = {kRed, kGreen, kBlue, kYellow};

// A loaded pattern starts with its width and height, 16 bits each with the low byte first. The
// pixels follow from offset 4, row by row.
int pattern_side(const unsigned char* block, int which) {
    return int16_t(block[which * 2] | block[which * 2 + 1] << 8);
}

// The palette index shown at a screen pixel, -1 outside the screen.
int shown(int x, int y) { return winmain_fixture_shown(x, y); }

class WinDrawTest : public testing::Test {
 protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(winmain_fixture_start(kInstance));
        ASSERT_EQ(fonfont_write_file("font0.fon", fonfont_from_design(128, 1)), 0);
        // The font and the palette must both be in place before win_init below reads them.
        write_test_palette();
        win_set_title("windraw test");
        ASSERT_EQ(win_init(screen_mode_640x480, screen_directdraw_exit, 0), 0);
        line_height_ = text_line_height();
        // Expected positions and sizes in the text tests are worked out from this height, so a
        // different font would make them meaningless.
        ASSERT_EQ(line_height_, kFonDesignHeight);
    }
    void TearDown() override { win_exit(); }

    // A window of one palette index, at the screen's corner.
    int add(int width, int height, int colour = kPaper) {
        int id = win_add(0, 0, width, height, colour, 0);
        EXPECT_NE(id, -1);
        return id;
    }
    // Rows in the buffer are as long as the window is wide. The coordinates are not checked, so
    // callers have to stay inside the window.
    unsigned char at(int id, int x, int y) { return win_get_buf(id)[y * win_get_width(id) + x]; }
    int count_of(int id, int value) {
        int n = 0;
        for (int i = 0; i < win_get_width(id) * win_get_height(id); ++i) {
            n += win_get_buf(id)[i] == value;
        }
        return n;
    }
    void write_iff(const std::string& name, const std::vector<uint8_t>& bytes) {
        write_host_file(name, bytes);
    }

    int line_height_ = 0;
};

TEST_F(WinDrawTest, TheTestPaletteTellsTheSchemeColoursApart) {
    // Later tests compare palette indices. If two defaults shared an entry, drawing with the wrong
    // scheme colour would go unnoticed.
    const int defaults[] = {0x294A, 0x3DEF, 0x2108, 0x5294, 0x7FEB, 0x7C00};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(index_of(defaults[k]), k + 1) << k;
}

TEST_F(WinDrawTest, SchemeColoursStartAtTheirDefaults) {
    struct Case {
        ColorCode code;
        int rgb;
    } cases[] = {
        {257, rgb555(10, 10, 10)}, {258, rgb555(15, 15, 15)}, {259, rgb555(8, 8, 8)},
        {260, rgb555(20, 20, 20)}, {261, rgb555(31, 31, 11)}, {262, rgb555(31, 0, 0)},
    };
    int id = add(4, 4);
    for (const Case& c : cases) {
        EXPECT_EQ(win_get_scheme_rgb555(c.code), c.rgb) << c.code;
        win_fill_rect(id, 0, 0, 4, 4, c.code);
        EXPECT_EQ(at(id, 2, 2), index_of(c.rgb)) << c.code;
    }
    // The scheme codes are 257 to 262. The values just outside give -1, including 256, which
    // stands for the pattern and has no colour of its own.
    EXPECT_EQ(win_get_scheme_rgb555(256), -1);
    EXPECT_EQ(win_get_scheme_rgb555(263), -1);
}

TEST_F(WinDrawTest, FillsLookUpSchemeCodesAndSkipFlaggedOnes) {
    struct Case {
        ColorCode code;
        int expected;  // -1: nothing filled
    } cases[] = {
        {5, 5},
        {258, index_of(0x3DEF)},
        {258 | kTextNoFill, -1},
        {260 | kTextShadow, -1},
        {256, index_of(0x294A)},  // no pattern loaded
        {256 | kTextNoFill, -1},
        {263, -1},
        {0xFF00, -1},
        {-1, -1},
        {INT_MIN, -1},
    };
    int id = add(6, 6);
    for (const Case& c : cases) {
        // Every case starts from a buffer full of 3, so a fill that draws nothing leaves 3 in
        // place.
        win_fill_rect(id, 0, 0, 6, 6, 3);
        // Fills pixels 1 to 4 in each direction. (0, 0) lies outside and has to keep its 3
        // whatever the code is. Code 256 falls back to the colour of 257 while no pattern is
        // loaded, and a code carrying a text flag fills nothing.
        win_fill_rect(id, 1, 1, 4, 4, c.code);
        int want = c.expected == -1 ? 3 : c.expected;
        EXPECT_EQ(at(id, 2, 2), want) << std::hex << c.code;
        EXPECT_EQ(at(id, 0, 0), 3) << std::hex << c.code;
    }
}

TEST_F(WinDrawTest, FillsAreCutToTheWindow) {
    struct Case {
        int x, y, w, h;
        int left, top, right, bottom;  // filled, inclusive; right < left: nothing
    } cases[] = {
        {-5, -5, 10, 10, 0, 0, 4, 4},
        {15, 15, 100, 100, 15, 15, 19, 19},
        {2, 3, 1, 1, 2, 3, 2, 3},
        {0, 0, INT_MAX, INT_MAX, 0, 0, 19, 19},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, -1, -1},
        {20, 0, 5, 5, 0, 0, -1, -1},
        {0, 0, 0, 5, 0, 0, -1, -1},
        {5, 5, -3, 4, 0, 0, -1, -1},
    };
    int id = add(20, 20, 0);
    // A fill at -5 with size 10 covers -5 to 4, which leaves 0 to 4. INT_MIN + INT_MAX is -1, so
    // that fill ends left of the window and draws nothing. The huge sizes make sure that the
    // cutting does not depend on sums that overflow.
    for (const Case& c : cases) {
        win_fill_rect(id, 0, 0, 20, 20, 0);
        win_fill_rect(id, c.x, c.y, c.w, c.h, 7);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                bool in = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
                ASSERT_EQ(at(id, x, y), in ? 7 : 0) << "fill " << c.x << ", " << c.y << ", " << c.w
                                                    << " x " << c.h << " at " << x << ", " << y;
            }
        }
    }
}

TEST_F(WinDrawTest, LinesAndOutlinesStayInsideTheWindow) {
    int id = add(20, 10, 0);
    win_draw_rect(id, 9, 6, 2, 1, 258);  // corners in any order
    EXPECT_EQ(at(id, 2, 1), index_of(0x3DEF));
    EXPECT_EQ(at(id, 9, 6), index_of(0x3DEF));
    EXPECT_EQ(at(id, 5, 3), 0);
    // The outline spans columns 2 to 9 and rows 1 to 6: two rows of 8 pixels and two columns of 4
    // between them, 24 in all.
    EXPECT_EQ(count_of(id, index_of(0x3DEF)), 2 * 8 + 2 * 4);

    win_fill_rect(id, 0, 0, 20, 10, 0);
    // The line takes one pixel for each of the 20 columns, since it is wider than it is high.
    win_draw_line(id, 0, 0, 19, 9, 7);
    EXPECT_EQ(at(id, 0, 0), 7);
    EXPECT_EQ(at(id, 19, 9), 7);
    EXPECT_EQ(count_of(id, 7), 20);

    // Any point outside: nothing at all.
    win_fill_rect(id, 0, 0, 20, 10, 0);
    // Column 20 and row 10 are one past the last. Unlike fills, lines and outlines are not cut at
    // the edge but dropped whole.
    const int outside[][4] = {{0, 0, 20, 9}, {-1, 0, 5, 5}, {0, 0, 5, 10}, {0, -1, 5, 5}};
    for (const auto& o : outside) {
        win_draw_line(id, o[0], o[1], o[2], o[3], 7);
        win_draw_rect(id, o[0], o[1], o[2], o[3], 7);
        win_draw_shaded_rect(id, o[0], o[1], o[2], o[3], 7, 7);
    }
    EXPECT_EQ(count_of(id, 7), 0);
    // A shaded rectangle needs its corners in order; flagged colours draw nothing.
    win_draw_shaded_rect(id, 5, 5, 2, 2, 7, 7);
    win_draw_line(id, 0, 0, 5, 0, 258 | kTextNoFill);
    EXPECT_EQ(count_of(id, 7), 0);
    EXPECT_EQ(count_of(id, index_of(0x3DEF)), 0);
}

TEST_F(WinDrawTest, ShadedRectanglesTakeOneColourLeftAndTopAndTheOtherRightAndBottom) {
    int id = add(10, 10, 0);
    // The first colour goes left and top, the second right and bottom. Where the two meet, the top
    // right corner belongs to the first and the bottom left corner to the second.
    win_draw_shaded_rect(id, 1, 2, 8, 7, 261, 262);
    int light = index_of(0x7FEB);
    int dark = index_of(0x7C00);
    EXPECT_EQ(at(id, 1, 5), light);
    EXPECT_EQ(at(id, 4, 2), light);
    EXPECT_EQ(at(id, 8, 2), light);  // top right corner
    EXPECT_EQ(at(id, 8, 5), dark);
    EXPECT_EQ(at(id, 4, 7), dark);
    EXPECT_EQ(at(id, 1, 7), dark);  // bottom left corner
    EXPECT_EQ(at(id, 4, 4), 0);
}

TEST_F(WinDrawTest, TheFrameLightensItsMarginAndDrawsTwoBevels) {
    int id = add(40, 30, kPaper);
    win_draw_frame(id);
    int black = index_of(0);
    int light = index_of(0x3DEF);
    int dark = index_of(0x2108);
    // Row kPaper of the intensity table at level 147, the shade used for the margin. The assertion
    // below makes sure that the palette has an entry of its own for it.
    int lightened = color_intensity_table[kPaper][147];
    ASSERT_EQ(lightened, kPaperLightened);
    struct Case {
        int x, y, want;
    } cases[] = {
        {0, 0, black},       {39, 29, black},     {20, 0, black},     {0, 15, black},
        {1, 1, light},       {1, 20, light},      {20, 1, light},     {38, 1, light},
        {38, 28, dark},      {38, 15, dark},      {20, 28, dark},     {1, 28, dark},
        {5, 5, dark},        {5, 20, dark},       {20, 5, dark},      {34, 24, light},
        {34, 10, light},     {20, 24, light},     {3, 3, lightened},  {2, 15, lightened},
        {36, 15, lightened}, {20, 26, lightened}, {20, 3, lightened}, {6, 6, kPaper},
        {20, 15, kPaper},    {33, 23, kPaper},
    };
    // From the outside inward: a black outline at 0, a raised bevel at 1, a lightened margin from
    // 2 to 4, a sunken bevel at 5, and the untouched window from 6 on. On the far side the same
    // bands count back from 39 and 29, so the inner bevel lies at 34 and 24.
    for (const Case& c : cases) EXPECT_EQ(at(id, c.x, c.y), c.want) << c.x << ", " << c.y;
}

TEST_F(WinDrawTest, TheFrameOfASmallWindowStaysInside) {
    // The bands take 6 pixels on each side, so 12 is the first size at which they all fit. In
    // smaller windows the bands of opposite sides run into each other.
    for (int side : {1, 2, 3, 6, 9, 11, 12}) {
        SCOPED_TRACE(side);
        int id = add(side, side, kPaper);
        win_draw_frame(id);
        EXPECT_EQ(at(id, 0, 0), index_of(0));
        EXPECT_EQ(at(id, side - 1, side - 1), index_of(0));
        // Lightening an already lightened pixel would give this third colour, which is how a pixel
        // handled twice can be told apart.
        ASSERT_EQ(color_intensity_table[kPaperLightened][147], kPaperTwice);
        // No margin pixel was lightened twice.
        EXPECT_EQ(count_of(id, kPaperTwice), 0);
        win_remove(id);
    }
}

// Where the design's character c has its pixel (x, y) when drawn at (left,
// top) in the bitmap test font.
bool glyph_pixel(int c, int x, int y) {
    int first;
    int end;
    fon_design_columns(c, &first, &end);
    return x >= 0 && x < end - first && fon_design_pixel(c, first + x, y) != 0;
}

int glyph_width(int c) {
    int first;
    int end;
    fon_design_columns(c, &first, &end);
    return end - first;
}

TEST_F(WinDrawTest, TextIsDrawnOverItsBackgroundInTheResolvedColour) {
    int id = add(30, 20, kPaper);
    // The window's colour is paper but its buffer now holds 3, so the background painted behind
    // the text can be seen.
    std::memset(win_get_buf(id), 3, 30 * 20);
    win_print_text(id, "A", 0, 2, 4, 261);
    int ink = index_of(0x7FEB);
    // The extra column is the gap after the glyph, which belongs to its advance and is filled with
    // the background too.
    int width = glyph_width('A') + 1;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x) {
            int want = 3;
            if (x >= 2 && x < 2 + width && y >= 4 && y < 4 + line_height_) {
                want = glyph_pixel('A', x - 2, y - 4) ? ink : kPaper;
            }
            ASSERT_EQ(at(id, x, y), want) << x << ", " << y;
        }
    }

    // Without the fill the old pixels stay between the strokes.
    std::memset(win_get_buf(id), 3, 30 * 20);
    win_print_text(id, "A", 0, 2, 4, 5 | kTextNoFill);
    EXPECT_EQ(count_of(id, kPaper), 0);
    // The gap column never has ink, so it shows whether the background was filled.
    EXPECT_EQ(at(id, 2 + width - 1, 4), 3);
    EXPECT_GT(count_of(id, 5), 0);
}

TEST_F(WinDrawTest, TextTooWideForTheWindowIsNotDrawnUnlessCut) {
    int id = add(30, 20, kPaper);
    const char* text = "WWWWWWWW";  // 8 x 6 = 48 pixels
    ASSERT_GT(text_string_width(text), 30);
    win_print_text(id, text, 0, 0, 0, 7);
    EXPECT_EQ(count_of(id, 7), 0);
    // Only columns 28 and 29 are left, too few for the glyph. Without kTextClip nothing of it is
    // drawn.
    win_print_text(id, "W", 0, 28, 0, 7);
    EXPECT_EQ(count_of(id, 7), 0);

    win_print_text(id, text, 0, 0, 0, 7 | kTextClip);
    EXPECT_GT(count_of(id, 7), 0);
    // Only the whole glyphs whose advance ends within the 30 columns.
    int per_glyph = 0;
    for (int y = 0; y < line_height_; ++y) {
        for (int x = 0; x < glyph_width('W'); ++x) per_glyph += glyph_pixel('W', x, y);
    }
    // An advance of 6 lets 30 / 6 = 5 of the 8 glyphs fit. A partly visible glyph would spoil the
    // count.
    EXPECT_EQ(count_of(id, 7), 30 / (glyph_width('W') + 1) * per_glyph);

    // Reaching past the bottom, or starting outside, draws nothing.
    std::memset(win_get_buf(id), 3, 30 * 20);
    // At row 13 the last line of the glyph would fall on row 20, one past the window. Row 12, used
    // at the end of this test, is the lowest that fits.
    win_print_text(id, "W", 0, 0, 13, 7);
    win_print_text(id, "W", 0, -1, 0, 7 | kTextClip);
    win_print_text(id, "W", 0, 0, -1, 7);
    win_print_text(id, "W", 0, 30, 0, 7 | kTextClip);
    win_print_text(id, nullptr, 0, 0, 0, 7);
    EXPECT_EQ(count_of(id, 7), 0);
    // Refused text does not leave its background behind either.
    EXPECT_EQ(count_of(id, kPaper), 0);
    win_print_text(id, "W", 0, 0, 12, 7);
    EXPECT_EQ(count_of(id, 7), per_glyph);
}

TEST_F(WinDrawTest, TheTextsOwnWidthIsMonospacedWithTheMonospaceFlag) {
    // "ii" fits proportionally; two cells of the widest glyph do not.
    int proportional = text_string_width("ii");
    // The monospaced width is what counts when kTextMonospace is given, so the same string can fit
    // without the flag and be refused with it.
    int monospaced = text_mono_string_width("ii");
    ASSERT_LT(proportional, monospaced);
    int id = add(proportional + 1, 10, kPaper);
    std::memset(win_get_buf(id), 3, size_t(proportional + 1) * 10);
    win_print_text(id, "ii", 0, 0, 0, 7 | kTextMonospace);
    // The whole buffer still holds 3: neither ink nor background was drawn.
    EXPECT_EQ(count_of(id, 3), (proportional + 1) * 10);
    win_print_text(id, "ii", 0, 0, 0, 7);
    EXPECT_GT(count_of(id, 7), 0);

    // A given width is filled whole, however short the text.
    int wide = add(40, 10, kPaper);
    std::memset(win_get_buf(wide), 3, 40 * 10);
    // A width of 30 from column 5 fills columns 5 to 34 over one line height, far beyond the
    // single narrow letter.
    win_print_text(wide, "i", 30, 5, 1, 7);
    EXPECT_EQ(at(wide, 34, 1), kPaper);
    EXPECT_EQ(at(wide, 35, 1), 3);
    EXPECT_EQ(at(wide, 4, 1), 3);
    EXPECT_EQ(count_of(wide, 3), 40 * 10 - 30 * line_height_);
}

TEST_F(WinDrawTest, ShadowsAtTheWindowsEdgeStayInside) {
    int width = text_string_width("Hi");
    // The window is exactly as large as the text, so a shadow pixel right of the last column or
    // below the last row would fall outside the buffer.
    int id = add(width, line_height_, kPaper);
    win_print_text(id, "Hi", 0, 0, 0, 7 | kTextShadow);
    EXPECT_GT(count_of(id, 7), 0);
    EXPECT_GT(count_of(id, index_of(0)), 0);
    // The shadow lies under and right of the text, the text on top.
    EXPECT_EQ(at(id, 0, 0), glyph_pixel('H', 0, 0) ? 7 : kPaper);
}

TEST_F(WinDrawTest, PrintingWithRefreshShowsTheTextOnTheScreen) {
    int id = add(40, 20, kPaper);
    // Moved off the corner so that window and screen coordinates differ and cannot be mixed up
    // unnoticed.
    win_move(id, 100, 100);
    win_show(id);
    EXPECT_EQ(shown(100, 100), kPaper);
    // Without kTextRefresh only the buffer changes, and the screen still shows paper at the ink
    // pixel.
    win_print_text(id, "I", 0, 0, 0, 7);
    // Looks for the first ink column in the letter's top row. The search has no bound of its own
    // and relies on the design having ink there.
    int x = 0;
    while (!glyph_pixel('I', x, 0)) ++x;
    EXPECT_EQ(shown(100 + x, 100), kPaper);
    win_print_text(id, "I", 0, 0, 0, 7 | kTextRefresh);
    EXPECT_EQ(shown(100 + x, 100), 7);
}

TEST_F(WinDrawTest, TextListsDrawSeparatorsForEmptyLines) {
    int id = add(30, 40, kPaper);
    const char* lines[] = {"A", "", "B", nullptr};
    win_print_text_list(id, lines, 3, 20, 1, 2, 7);
    int dark = index_of(0x2108);
    int light = index_of(0x3DEF);
    int separator = 2 + line_height_ + line_height_ / 2;
    for (int x = 1; x < 21; ++x) {
        EXPECT_EQ(at(id, x, separator), dark) << x;
        EXPECT_EQ(at(id, x, separator + 1), light) << x;
    }
    // The width of 20 from column 1 ends at column 20, so column 21 is untouched.
    EXPECT_EQ(at(id, 21, separator), kPaper);
    bool b_drawn = false;
    for (int x = 0; x < 30; ++x) b_drawn = b_drawn || at(id, x, 2 + 2 * line_height_) == 7;
    EXPECT_TRUE(b_drawn);

    // With no width an empty line draws nothing, and the next still moves down.
    std::memset(win_get_buf(id), kPaper, 30 * 40);
    // The count of 4 includes the null entry at the end of the list, which must be skipped.
    win_print_text_list(id, lines, 4, 0, 1, 2, 7);
    EXPECT_EQ(count_of(id, dark), 0);
    EXPECT_EQ(count_of(id, light), 0);
    int b_top = 2 + 2 * line_height_;
    int top_row_b = 0;
    while (!glyph_pixel('B', top_row_b, 0)) ++top_row_b;
    EXPECT_EQ(at(id, 1 + top_row_b, b_top), 7);
    // A negative count and a missing list have no result to check. Both calls only have to return.
    win_print_text_list(id, lines, -3, 0, 0, 0, 7);
    win_print_text_list(id, nullptr, 3, 0, 0, 0, 7);
}

TEST_F(WinDrawTest, SchemeFilePercentagesBecomeFifteenBitColours) {
    struct Case {
        int r, g, b;
        int rgb;
    } cases[] = {
        {100, 0, 50, rgb555(31, 0, 15)},    {0, 0, 0, 0},
        {1, 3, 4, rgb555(0, 0, 1)},         {99, 97, 96, rgb555(31, 31, 30)},
        {-20, 150, 100, rgb555(0, 31, 31)}, {50, 50, 50, rgb555(15, 15, 15)},
    };
    std::string text = "\n";
    // A percentage p becomes (p * 32 - 1) / 100: 50 gives 1599 / 100 = 15, 96 gives 30 and 97
    // already 31. Values below 0 or above 100 are first brought to the nearest limit, so -20
    // counts as 0 and 150 as 100.
    for (const Case& c : cases) {
        text += std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + "\n";
    }
    write_host_file("scheme.txt", text);
    win_load_colors("scheme.txt");
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(win_get_scheme_rgb555(257 + k), cases[k].rgb)
            << cases[k].r << " " << cases[k].g << " " << cases[k].b;
    }
}

TEST_F(WinDrawTest, SchemeLinesThatHoldNoColourKeepTheirColour) {
    // The first line is the place of the pattern name, and the colours begin on the second. The
    // line "none" stands for code 258 and "5 5" for 260: neither holds three numbers, so both keep
    // their defaults. Codes 261 and 262 have no line at all and keep theirs too.
    write_host_file("scheme.txt", std::string("\r\n100 100 100\r\nnone\r\n0 0 0\r\n5 5\r\n"));
    win_load_colors("scheme.txt");
    EXPECT_EQ(win_get_scheme_rgb555(257), 0x7FFF);
    EXPECT_EQ(win_get_scheme_rgb555(258), 0x3DEF);
    EXPECT_EQ(win_get_scheme_rgb555(259), 0);
    EXPECT_EQ(win_get_scheme_rgb555(260), 0x5294);
    EXPECT_EQ(win_get_scheme_rgb555(261), 0x7FEB);
    EXPECT_EQ(win_get_scheme_rgb555(262), 0x7C00);

    // A file that cannot be opened changes nothing.
    win_load_colors("missing.txt");
    EXPECT_EQ(win_get_scheme_rgb555(257), 0x7FFF);
    win_load_colors(nullptr);
    // Loading leaves alone what a file does not name, so only this call brings back colours that
    // an earlier file has changed.
    win_reset_colors();
    EXPECT_EQ(win_get_scheme_rgb555(257), 0x294A);
    EXPECT_EQ(win_get_scheme_rgb555(259), 0x2108);
}

TEST_F(WinDrawTest, TheSchemeFileBringsItsPatternAndAMissingOneLeavesNone) {
    IffPatternDesc desc = iffpattern_sample();
    ASSERT_EQ(iffpattern_write_file("wall.lbm", desc), 0);
    SchemeDesc scheme = scheme_sample("wall.lbm");
    ASSERT_EQ(scheme_write_file("scheme.txt", scheme), 0);
    win_load_colors("scheme.txt");
    const unsigned char* pattern = win_get_pattern();
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern_side(pattern, 0), kIffSamplePatternSide);
    EXPECT_EQ(pattern_side(pattern, 1), kIffSamplePatternSide);
    for (int k = 0; k < 6; ++k) {
        int want = 0;
        // Packs the three percentages into one 15-bit value, red ending up highest, with the same
        // conversion as the reader.
        for (int c = 0; c < 3; ++c) want = want << 5 | (scheme.percent[k][c] * 32 - 1) / 100;
        EXPECT_EQ(win_get_scheme_rgb555(257 + k), want) << k;
    }

    // A window of colour 256 now shows the pattern.
    int id = win_add(0, 0, 8, 8, 256, 0);
    EXPECT_EQ(win_get(id)->colour, 256);

    // A scheme whose pattern cannot be loaded drops the previous pattern instead of keeping it.
    scheme.pattern_file = "gone.lbm";
    ASSERT_EQ(scheme_write_file("scheme.txt", scheme), 0);
    win_load_colors("scheme.txt");
    EXPECT_EQ(win_get_pattern(), nullptr);
    // The window keeps colour 256, which without a pattern fills with 257.
    win_fill_rect(id, 0, 0, 8, 8, win_get(id)->colour);
    EXPECT_EQ(at(id, 3, 3), index_of(win_get_scheme_rgb555(257)));
    // Added while no pattern is loaded, the window stores the palette index of colour 257 itself
    // and not the code 256, unlike the window added before.
    int plain = win_add(0, 0, 8, 8, 256, 0);
    EXPECT_EQ(win_get(plain)->colour, index_of(win_get_scheme_rgb555(257)));
}

TEST_F(WinDrawTest, ALongPatternNameIsCutAndTheColoursStillFollow) {
    // The reader keeps 79 characters of the name, so the file is written under the first 79. The
    // rest of the long line has to be skipped, or the colour line after it would be misread.
    std::string name(100, 'p');
    write_host_file(name.substr(0, 79), hand_written_iff(1, 1, 0, {2}));
    write_host_file("scheme.txt", name + "\n100 0 0\n");
    win_load_colors("scheme.txt");
    ASSERT_NE(win_get_pattern(), nullptr);
    // The first pixel follows the four bytes of sides. The body's single 2 is the third CMAP
    // colour.
    EXPECT_EQ(win_get_pattern()[4], kBlue);
    EXPECT_EQ(win_get_scheme_rgb555(257), rgb555(31, 0, 0));
}

TEST_F(WinDrawTest, PatternFillsStartAtTheWindowsOffsets) {
    // 16 x 16, each pixel one of the four CMAP colours, in no repeating order.
    std::vector<uint8_t> body(256);
    // An irregular body makes a shift by a few pixels visible, which a regular one could hide.
    for (int i = 0; i < 256; ++i) body[i] = uint8_t((i * 7 + i / 16 * 3 + i / 5) % 4);
    write_iff("p.lbm", hand_written_iff(16, 16, 0, body));
    write_host_file("scheme.txt", std::string("p.lbm\n"));
    win_load_colors("scheme.txt");
    const unsigned char* pattern = win_get_pattern();
    ASSERT_NE(pattern, nullptr);

    int id = add(40, 30);
    Window* w = win_get(id);
    // Offsets set by hand replace the random ones a window is given, so that the expected pixels
    // can be calculated.
    w->pattern_x = 6;
    w->pattern_y = 40;
    win_fill_rect(id, 0, 0, 40, 30, 256);
    // Pixel (0, 0) shows pattern pixel (6, 8).
    EXPECT_EQ(at(id, 0, 0), kMapped[body[8 * 16 + 6]]);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(at(id, x, y), pattern[4 + ((y + 40) % 16) * 16 + (x + 6) % 16])
                << x << ", " << y;
        }
    }
    // A fill inside the window keeps to the same tiling.
    std::memset(win_get_buf(id), 0, 40 * 30);
    // The tiling is anchored at the window's corner, not at the corner of the fill. Repainting a
    // part therefore joins up with what lies around it.
    win_fill_rect(id, 13, 7, 5, 5, 256);
    EXPECT_EQ(at(id, 13, 7), pattern[4 + ((7 + 40) % 16) * 16 + (13 + 6) % 16]);
    EXPECT_EQ(at(id, 12, 7), 0);

    // The largest offsets the random generator can give still tile.
    w->pattern_x = INT_MAX - 1;
    w->pattern_y = INT_MAX - 1;
    win_fill_rect(id, 0, 0, 40, 30, 256);
    // INT_MAX - 1 leaves 14 when divided by 16. The offset has to be reduced before a coordinate
    // is added, because the plain sum would overflow.
    EXPECT_EQ(at(id, 39, 29), pattern[4 + ((29 + 14) % 16) * 16 + (39 + 14) % 16]);
}

TEST_F(WinDrawTest, WindowsGetEvenPatternOffsetsOfTheirOwn) {
    // Offsets are not negative, so -1 can mark that none has been seen yet.
    int first_x = -1;
    bool differ = false;
    for (int i = 0; i < 20; ++i) {
        int id = add(4, 4);
        Window* w = win_get(id);
        EXPECT_EQ(w->pattern_x % 2, 0);
        EXPECT_EQ(w->pattern_y % 2, 0);
        EXPECT_GE(w->pattern_x, 0);
        if (first_x == -1) first_x = w->pattern_x;
        // One differing offset among the 20 windows is enough. The test does not ask for all of
        // them to differ, since random values may repeat.
        differ = differ || w->pattern_x != first_x;
    }
    EXPECT_TRUE(differ);
}

TEST_F(WinDrawTest, RawPatternBodiesAreReadRowByRowThroughTheColourMap) {
    write_iff("raw.lbm", hand_written_iff(3, 2, 0, {0, 1, 2, 3, 3, 0}));
    unsigned char* block = win_load_pattern("raw.lbm");
    ASSERT_NE(block, nullptr);
    // Width 3 and height 2 with the low byte first, then the six body values replaced by the
    // palette entries of their CMAP colours.
    const uint8_t want[] = {3, 0, 2, 0, kRed, kGreen, kBlue, kYellow, kYellow, kRed};
    EXPECT_EQ(0, std::memcmp(block, want, sizeof want));
    // The block belongs to the caller and is given back with internal_free.
    internal_free(block);
}

TEST_F(WinDrawTest, RunLengthBodiesRepeatAndCopyByTheControlByte) {
    struct Case {
        const char* what;
        int width, height;
        std::vector<uint8_t> body;
        std::vector<int> pixels;  // colour numbers before the map; -1 for left out
    } cases[] = {
        {"255 repeats twice", 4, 1, {255, 1, 255, 2}, {1, 1, 2, 2}},
        {"literal run of three", 3, 1, {2, 3, 0, 1}, {3, 0, 1}},
        {"literal then repeat", 5, 1, {0, 2, 252, 1}, {2, 1, 1, 1, 1}},
        {"pixels past the end are dropped", 2, 1, {250, 3, 0, 1}, {3, 3}},
        {"the body ends early", 4, 1, {254, 2}, {2, 2, 2, -1}},
        {"a literal run cut by the end", 4, 1, {3, 1, 2}, {1, 2, -1, -1}},
        {"a repeat without its byte", 2, 1, {255}, {-1, -1}},
        {"runs go on across rows", 2, 2, {253, 1}, {1, 1, 1, 1}},
    };
    // A control byte n below 128 copies the next n + 1 bytes, and one from 128 up repeats the next
    // byte 257 - n times. So 255 repeats twice and 254 three times. In the third case 252 asks for
    // five pixels, of which only four fit, and the last is dropped. Runs may cross from one row to
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_iff("rle.lbm", hand_written_iff(c.width, c.height, 1, c.body));
        unsigned char* block = win_load_pattern("rle.lbm");
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(pattern_side(block, 0), c.width);
        EXPECT_EQ(pattern_side(block, 1), c.height);
        for (size_t i = 0; i < c.pixels.size(); ++i) {
            // Pixels that the body does not reach are 0, whatever the colour map says about colour
            // 0.
            EXPECT_EQ(block[4 + i], c.pixels[i] == -1 ? 0 : kMapped[c.pixels[i]]) << i;
        }
        internal_free(block);
    }
}

TEST_F(WinDrawTest, ControlByte128RepeatsTheNextByte129Times) {
    // 257 - 128 = 129 yellow pixels come first, then control byte 0 copies a single green one. The
    // width of 131 leaves one last pixel that stays 0.
    std::vector<uint8_t> body = {128, 3, 0, 1};
    write_iff("long.lbm", hand_written_iff(131, 1, 1, body));
    unsigned char* block = win_load_pattern("long.lbm");
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 129; ++i) ASSERT_EQ(block[4 + i], kYellow) << i;
    EXPECT_EQ(block[4 + 129], kGreen);
    EXPECT_EQ(block[4 + 130], 0);
    internal_free(block);
}

TEST_F(WinDrawTest, PatternsWithMissingPartsOrBadSidesAreRefused) {
    std::vector<uint8_t> good = hand_written_iff(2, 2, 0, {0, 1, 2, 3});
    // Gives the offset of a chunk's tag, from which the cut-off files below are made. An absent
    // tag gives the full size.
    auto find = [&](const char* tag) {
        for (size_t i = 0; i + 4 <= good.size(); ++i) {
            if (std::memcmp(&good[i], tag, 4) == 0) return i;
        }
        return good.size();
    };
    size_t bmhd = find("BMHD");
    size_t cmap = find("CMAP");
    size_t body = find("BODY");
    // Offsets count from a tag: 4 bytes of name, 4 of size, then the fields. Cutting at 11 splits
    // the height and at 18 leaves off the compression byte. Starting one byte after the tag's
    // first letter makes the header impossible to find.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty file", {}},
        {"no header tag", std::vector<uint8_t>(good.begin() + bmhd + 1, good.end())},
        {"header cut in its size", std::vector<uint8_t>(good.begin(), good.begin() + bmhd + 6)},
        {"header cut in the height", std::vector<uint8_t>(good.begin(), good.begin() + bmhd + 11)},
        {"header cut before the compression",
         std::vector<uint8_t>(good.begin(), good.begin() + bmhd + 18)},
        {"no colour map", std::vector<uint8_t>(good.begin(), good.begin() + cmap)},
        {"colour map cut short", std::vector<uint8_t>(good.begin(), good.begin() + cmap + 100)},
        {"no body", std::vector<uint8_t>(good.begin(), good.begin() + body)},
        {"body cut in its size", std::vector<uint8_t>(good.begin(), good.begin() + body + 6)},
        {"width 0", hand_written_iff(0, 2, 0, {0})},
        {"height 0", hand_written_iff(2, 0, 0, {0})},
        {"width 32768", hand_written_iff(0x8000, 1, 0, {0})},
        {"height 65535", hand_written_iff(1, 0xFFFF, 0, {0})},
    };
    // Sides must lie between 1 and 32767, since the block stores them as signed 16-bit numbers.
    // 32768 and 65535 would turn negative there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_iff("bad.lbm", c.bytes);
        EXPECT_EQ(win_load_pattern("bad.lbm"), nullptr);
    }
    EXPECT_EQ(win_load_pattern("missing.lbm"), nullptr);
    EXPECT_EQ(win_load_pattern(""), nullptr);
    EXPECT_EQ(win_load_pattern(nullptr), nullptr);

    // The largest side is allowed.
    write_iff("wide.lbm", hand_written_iff(32767, 1, 1, {0x80, 2}));
    unsigned char* block = win_load_pattern("wide.lbm");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(pattern_side(block, 0), 32767);
    // Control byte 0x80 fills pixels 0 to 128, and the rest of the wide row stays 0.
    EXPECT_EQ(block[4 + 128], kBlue);
    EXPECT_EQ(block[4 + 129], 0);
    internal_free(block);
}

TEST_F(WinDrawTest, TheWrittenPatternReadsBackRawAndRunLengthCoded) {
    IffPatternDesc desc = iffpattern_sample();
    // Both codings of the same picture must load to the same pixels.
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        desc.compressed = compressed;
        ASSERT_EQ(iffpattern_write_file("sample.lbm", desc), 0);
        unsigned char* block = win_load_pattern("sample.lbm");
        ASSERT_NE(block, nullptr);
        for (size_t i = 0; i < desc.pixels.size(); ++i) {
            int c = desc.pixels[i];
            // The file's 8-bit components lose their low three bits, and the resulting 15-bit
            // colour is looked up in the palette. The shifts bind tighter than the | between them.
            int want = index_of(desc.palette[c * 3] >> 3 << 10 | desc.palette[c * 3 + 1] >> 3 << 5 |
                                desc.palette[c * 3 + 2] >> 3);
            ASSERT_EQ(block[4 + i], want) << i;
        }
        internal_free(block);
    }
}

TEST_F(WinDrawTest, TheRowCoderRoundTripsEveryKindOfRow) {
    std::vector<std::vector<uint8_t>> rows = {
        {5},
        {5, 5},
        {1, 2},
        {1, 2, 2, 3},
        std::vector<uint8_t>(300, 9),
        std::vector<uint8_t>(129, 4),
    };
    std::vector<uint8_t> mixed;
    // Mixes short repeats with single values, so that the coder has to switch between the two
    // kinds of run again and again.
    for (int i = 0; i < 400; ++i) mixed.push_back(uint8_t(i % 3 == 0 ? 1 : i % 7));
    rows.push_back(mixed);
    std::vector<uint8_t> literal;
    // Has no two equal neighbours and is longer than the 128 bytes one literal run can hold, so
    // the coder must split it. The rows of 300 and 129 equal values do the same for repeats.
    for (int i = 0; i < 260; ++i) literal.push_back(uint8_t(i % 4));
    rows.push_back(literal);
    for (const auto& row : rows) {
        std::vector<uint8_t> coded;
        iffpattern_encode_row(row.data(), int(row.size()), &coded);
        std::vector<uint8_t> decoded;
        // The loop header does not advance i, because each kind of run consumes a different number
        // of bytes.
        for (size_t i = 0; i < coded.size();) {
            int n = coded[i++];
            // The pattern reader repeats 129 times for 128, but the coder must not rely on that
            // and has to split such a run.
            ASSERT_NE(n, 128) << "a control byte other readers take for nothing";
            if (n < 128) {
                // A literal run of n + 1 bytes is followed directly by the next control byte.
                decoded.insert(decoded.end(), coded.begin() + i, coded.begin() + i + n + 1);
                i += n + 1;
            } else {
                decoded.insert(decoded.end(), size_t(257 - n), coded[i++]);
            }
        }
        EXPECT_EQ(decoded, row) << row.size();
    }
}

TEST_F(WinDrawTest, TheSchemeWriterRefusesWhatTheReaderCannotTake) {
    SchemeDesc desc = scheme_sample("ok.lbm");
    std::string text;
    ASSERT_TRUE(scheme_build(desc, &text));
    EXPECT_EQ(text.substr(0, 7), "ok.lbm\n");
    // One character more than the 79 the reader keeps. A line break in the name would be as bad,
    // as its second half would be read as the first colour.
    desc.pattern_file = std::string(80, 'x');
    EXPECT_FALSE(scheme_build(desc, &text));
    desc.pattern_file = "two\nlines";
    EXPECT_FALSE(scheme_build(desc, &text));
    desc = scheme_sample("ok.lbm");
    desc.percent[2][1] = 101;
    EXPECT_FALSE(scheme_build(desc, &text));
    // For each 5-bit value the writer must find a percentage that the reader turns back into
    // exactly that value. 32 has no such percentage and gives -1.
    for (int c = 0; c < 32; ++c) EXPECT_EQ((scheme_percent_for(c) * 32 - 1) / 100, c) << c;
    EXPECT_EQ(scheme_percent_for(32), -1);
}

TEST_F(WinDrawTest, WindowWithTextInBothFontKindsOverThePattern) {
    // A window as a dialog draws it: the sample scheme and pattern, a framed
    // window of colour 256, a line in the bitmap font and one in an interface font.
    AafDesignOptions options;
    options.scale = 2;
    AafFontDesc aaf;
    ASSERT_TRUE(aaffont_from_design(options, &aaf));
    ASSERT_EQ(aaffont_write_file("font0.aaf", aaf), 0);
    // The interface font file has to exist before the manager starts, and the manager must be
    // added before font 100 can be selected.
    ASSERT_EQ(fontmgrInit(), 0);
    ASSERT_EQ(text_add_manager(&fontmgrFontManager), 0);
    ASSERT_EQ(iffpattern_write_file("pattern.lbm", iffpattern_sample()), 0);
    ASSERT_EQ(scheme_write_file("scheme.txt", scheme_sample("pattern.lbm")), 0);
    win_load_colors("scheme.txt");
    ASSERT_NE(win_get_pattern(), nullptr);

    int id = win_add(200, 150, 240, 80, 256, 0);
    ASSERT_NE(id, -1);
    win_draw_frame(id);
    text_set_font(0);
    win_print_text(id, "Bitmap font", 0, 12, 12, 7 | kTextNoFill);
    text_set_font(100);
    // The flag is a plain integer, so the entry is converted before the two are combined.
    win_print_text(id, "Interface", 0, 12, 30, int(kRed) | kTextNoFill);
    win_refresh(id);

    // The pattern inside the frame where no text lies, the frame's outline,
    // and ink of both texts, all on the screen.
    Window* w = win_get(id);
    const unsigned char* pattern = win_get_pattern();
    int side = pattern_side(pattern, 0);
    // Works out what a window pixel must show from the window's random offsets, using one side for
    // both directions because the sample pattern is square.
    auto pattern_at = [&](int x, int y) {
        return pattern[4 + ((y + w->pattern_y) % side) * side + (x + w->pattern_x) % side];
    };
    EXPECT_EQ(shown(200, 150), index_of(0));
    EXPECT_EQ(shown(439, 229), index_of(0));
    // This area lies below both texts and inside the frame, whose bands end at 5 and begin again
    // at row 74 and column 234. Nothing but the pattern may be there.
    for (int y = 60; y < 72; ++y) {
        for (int x = 8; x < 230; ++x) ASSERT_EQ(shown(200 + x, 150 + y), pattern_at(x, y));
    }
    int bitmap_ink = 0;
    int interface_ink = 0;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 240; ++x) {
            int v = shown(200 + x, 150 + y);
            // Ink is counted only in the rows of its own text, 12 to 19 for the bitmap font and 30
            // to 45 for the interface font, so neither colour can be credited to the other.
            bitmap_ink += v == 7 && y >= 12 && y < 20;
            interface_ink += v == kRed && y >= 30 && y < 46;
        }
    }
    EXPECT_GT(bitmap_ink, 20);
    EXPECT_GT(interface_ink, 20);
    // The bitmap font is selected again first, so that the current font is not one of the manager
    // about to be closed.
    text_set_font(0);
    fontmgrExit();
}

TEST_F(WinDrawTest, NothingIsDrawnIntoTheScreenWindowOrAfterExit) {
    // The screen window has no buffer to draw into, so these three calls must return without
    // touching memory.
    win_fill_rect(0, 0, 0, 10, 10, 5);
    win_draw_frame(0);
    win_print_text(0, "A", 0, 0, 0, 5);
    int id = add(10, 10);
    // From here on the id refers to a window that no longer exists. The drawing and scheme calls
    // have to ignore this, and TearDown then runs win_exit a second time.
    win_exit();
    win_fill_rect(id, 0, 0, 10, 10, 5);
    win_draw_line(id, 0, 0, 5, 5, 5);
    win_draw_frame(id);
    win_print_text(id, "A", 0, 0, 0, 5);
    win_load_colors("scheme.txt");
    win_reset_colors();
    EXPECT_EQ(win_load_pattern("x.lbm"), nullptr);
}

}  // namespace
