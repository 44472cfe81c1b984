/*
 * These tests check the text module from font files on disk to pixels in a buffer. A test writes
 * .fon files, either the hand-made byte table or ones built by the font writer, lets text_init
 * load them, draws into a Canvas and compares rows as strings. Later tests register a fake font
 * manager to see that the current drawing and measuring functions follow the manager owning the
 * selected font number. The registry and the current font are global, so text_exit runs after each
 * test.
 */
#include "plib/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plib/color.h"
#include "tests/support/test_util.h"
#include "tools/lib/fonfont.h"

namespace {

// The four values differ, so a byte in the buffer tells whether it is untouched margin, untouched
// area, text or shadow.
constexpr unsigned char kGuard = 0xEE;
constexpr unsigned char kPaper = 0x40;
constexpr int kInk = 7;
constexpr int kBlack = 9;

// A width x height drawing area inside a buffer with a guard margin on every
// side, so that any write outside the area shows up.
class Canvas {
 public:
    Canvas(int width, int height, int margin = 8)
        : width_(width),
          height_(height),
          margin_(margin),
          pitch_(width + 2 * margin),
          bytes_(size_t(pitch_) * (height + 2 * margin), kGuard) {
        // The buffer starts as guard bytes throughout, and this paints the drawing area over them,
        // leaving the margin as it was.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) at(x, y) = kPaper;
        }
    }
    // Points at the area's top left corner, inside the buffer. Drawing code has to step by
    // pitch(), which includes both side margins, and not by the width.
    unsigned char* buf() { return &at(0, 0); }
    int pitch() const { return pitch_; }
    // Coordinates may go down to -margin, because the margin is added first; there is no bounds
    // check. With width 24 and margin 8 the pitch is 40, so (0, 0) is byte 8 * 40 + 8 = 328.
    unsigned char& at(int x, int y) { return bytes_[size_t(y + margin_) * pitch_ + x + margin_]; }
    bool guard_intact() const {
        for (int y = -margin_; y < height_ + margin_; ++y) {
            for (int x = -margin_; x < width_ + margin_; ++x) {
                // Skips the drawing area, where any value is allowed, so just the margin is
                // compared.
                if (x >= 0 && x < width_ && y >= 0 && y < height_) continue;
                if (bytes_[size_t(y + margin_) * pitch_ + x + margin_] != kGuard) return false;
            }
        }
        return true;
    }
    // The pixels of one colour as (x, y) pairs.
    std::set<std::pair<int, int>> pixels_of(unsigned char colour) {
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                if (at(x, y) == colour) out.insert({x, y});
            }
        }
        return out;
    }
    // Row y as text: '#' ink, 'k' black, '.' anything else.
    std::string row(int y) {
        std::string out;
        for (int x = 0; x < width_; ++x) {
            // Paper and any unexpected colour both come out as '.', so a row string shows where
            // ink and black are, not what else was written.
            out += at(x, y) == kInk ? '#' : at(x, y) == kBlack ? 'k' : '.';
        }
        return out;
    }

 private:
    int width_;
    int height_;
    int margin_;
    int pitch_;
    // Must stay declared after pitch_: members are initialised in the order of declaration, and
    // the size of this buffer is computed from pitch_.
    std::vector<unsigned char> bytes_;
};

// A .fon file written byte by byte from the layout: 4 glyphs, height 2,
// spacing 1 (code 0 ends a text, so its glyph is never drawn).
//   glyph 0: width 0 at offset 0
//   glyph 1: width 4 at offset 0, rows 1111 / 1001
//   glyph 2: width 9 at offset 2, two bytes a row: row 0 pixels 0 and 8, row 1 pixel 8
//   glyph 3: width 1 at offset 6, rows 1 / 0
// The bitmap is 2 x 1 + 6 = 8 bytes.
const std::vector<uint8_t> kHandFon = {
    0x04, 0x00, 0x00, 0x00,                          // glyph count
    0x02, 0x00, 0x00, 0x00,                          // height
    0x01, 0x00, 0x00, 0x00,                          // letter spacing
    0xAA, 0xBB, 0xCC, 0xDD, 0x11, 0x22, 0x33, 0x44,  // two old pointers, ignored
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // glyph 0: width 0, offset 0
    0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // glyph 1: width 4, offset 0
    0x09, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // glyph 2: width 9, offset 2
    0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,  // glyph 3: width 1, offset 6
    0xF0, 0x90,                                      // glyph 1 rows
    0x80, 0x80, 0x00, 0x80,                          // glyph 2 rows
    0x80, 0x00,                                      // glyph 3 rows
};
// Where the fields of glyph i lie.
constexpr size_t width_at(int glyph) { return 20 + 8 * size_t(glyph); }
// The header takes 20 bytes and a glyph entry 8, with the offset in its second half: glyph 1 has
// its width at 28 and its offset at 32.
constexpr size_t offset_at(int glyph) { return 24 + 8 * size_t(glyph); }

void put_le32(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
    // Going through uint32_t makes the shift well defined for negative values: -3 is stored as FD
    // FF FF FF. The four bytes must already exist, since the vector is not grown.
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(uint32_t(value) >> (8 * i));
}

// A font of `count` glyphs of one width, every pixel of every glyph set.
std::vector<uint8_t> solid_fon(int count, int height, int spacing, int width) {
    FonFontDesc desc;
    desc.height = height;
    desc.spacing = spacing;
    desc.glyphs.resize(size_t(count));
    for (FonGlyphPixels& glyph : desc.glyphs) {
        glyph.width = width;
        // The description holds one element per pixel, row after row; fonfont_build turns that
        // into the bytes of the file.
        glyph.pixels.assign(size_t(width) * height, 1);
    }
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(fonfont_build(desc, &bytes));
    return bytes;
}

// The slot number becomes part of the file name, which is how text_init finds the file; writing
// the same slot again replaces the earlier font.
void write_fon(int slot, const std::vector<uint8_t>& bytes) {
    write_host_file("font" + std::to_string(slot) + ".fon", bytes);
}

// The palette: every entry white but the black one, so that the colour
// nearest to black is kBlack.
void use_test_palette() {
    unsigned char palette[768];
    std::memset(palette, 255, sizeof palette);
    // One black entry in a white palette leaves a single nearest match for black, so the shadow
    // colour is known in advance.
    palette[kBlack * 3] = palette[kBlack * 3 + 1] = palette[kBlack * 3 + 2] = 0;
    // A failed ASSERT here returns from this helper but not from the calling test, which would go
    // on and then fail in its row checks.
    ASSERT_EQ(color_build_inverse_table(palette, nullptr), 0);
    ASSERT_EQ(color_rgb555_to_index(0), kBlack);
}

class Text : public testing::Test {
 protected:
    // Fonts and managers left behind would change the next test; the one that checks the state
    // before text_init depends on this.
    void TearDown() override { text_exit(); }
};

TEST_F(Text, HandWrittenFontDrawsItsBitsLeftmostFirst) {
    write_fon(0, kHandFon);
    ASSERT_EQ(text_init(), 0);
    EXPECT_EQ(text_get_font(), 0);
    EXPECT_EQ(text_line_height(), 2);
    EXPECT_EQ(text_letter_spacing(), 1);
    EXPECT_EQ(text_glyph_width(1), 4);
    EXPECT_EQ(text_glyph_width(2), 9);
    EXPECT_EQ(text_glyph_width(3), 1);
    // The widest glyph is 9, and the answer includes the spacing of 1.
    EXPECT_EQ(text_max_glyph_width(), 10);

    Canvas canvas(24, 3);
    // Glyph 2 covers x 0 to 8, x 9 is the spacing, and glyph 3 starts at x 10. Glyph 2 needs two
    // bytes a row, so its pixel at x 8 is the top bit of the second byte.
    text_draw_string(canvas.buf(), "\x02\x03", 24, canvas.pitch(), kInk);
    EXPECT_EQ(canvas.row(0), "#.......#.#.............");
    EXPECT_EQ(canvas.row(1), "........#...............");
    EXPECT_EQ(canvas.row(2), "........................");
    EXPECT_TRUE(canvas.guard_intact());
    // The spacing after the last glyph counts too, so the width is 12 although the last pixel
    // drawn is at x 10.
    EXPECT_EQ(text_string_width("\x02\x03"), 9 + 1 + 1 + 1);
    EXPECT_EQ(text_buffer_size("\x02\x03"), 12 * 2);
}

TEST_F(Text, OnlyTheLowByteOfTheColourIsTheInk) {
    write_fon(0, kHandFon);
    ASSERT_EQ(text_init(), 0);
    Canvas canvas(12, 2);
    // Bits 8-15 and the high flags (window printing's) are not drawing flags.
    text_draw_string(canvas.buf(), "\x01\x01", 12, canvas.pitch(), 0x3000000 | 0xAB00 | kInk);
    EXPECT_EQ(canvas.row(0), "####.####...");
    EXPECT_EQ(canvas.row(1), "#..#.#..#...");
}

TEST_F(Text, CodesAtOrAboveTheGlyphCountAreSkippedWithoutAGap) {
    write_fon(0, kHandFon);
    ASSERT_EQ(text_init(), 0);
    Canvas with(16, 2);
    Canvas without(16, 2);
    // The font has codes 0 to 3, so 4 is the first one skipped. 0xFF also catches a signed char,
    // which would turn into -1 and slip under the glyph count.
    text_draw_string(with.buf(), "\x01\xff\x01\x04", 16, with.pitch(), kInk);
    text_draw_string(without.buf(), "\x01\x01", 16, without.pitch(), kInk);
    EXPECT_EQ(without.row(0), "####.####.......");
    for (int y = 0; y < 2; ++y) EXPECT_EQ(with.row(y), without.row(y));
    EXPECT_EQ(text_string_width("\x01\xff\x01\x04"), 10);
    EXPECT_EQ(text_glyph_width(4), 0);
    EXPECT_EQ(text_glyph_width(200), 0);
}

TEST_F(Text, WidthLimitStopsBeforeTheFirstGlyphThatEndsPastIt) {
    // Glyphs 4 wide with spacing 1: the advances end at 5, 10, 15.
    write_fon(0, solid_fon(2, 1, 1, 4));
    ASSERT_EQ(text_init(), 0);
    struct Case {
        // The spacing after a glyph is part of what must fit: a limit of 4 would hold the pixels
        // of the first glyph, yet nothing is drawn until 5.
        int limit;
        const char* drawn;
    };
    const Case cases[] = {
        {-1, "...................."}, {0, "...................."},  {4, "...................."},
        {5, "####................"},  {9, "####................"},  {10, "####.####..........."},
        {14, "####.####..........."}, {15, "####.####.####......"},
    };
    for (const Case& c : cases) {
        Canvas canvas(20, 1);
        text_draw_string(canvas.buf(), "\x01\x01\x01", c.limit, canvas.pitch(), kInk);
        EXPECT_EQ(canvas.row(0), c.drawn) << "limit " << c.limit;
        EXPECT_TRUE(canvas.guard_intact()) << "limit " << c.limit;
    }
}

TEST_F(Text, MonospaceCentresEachGlyphInACellOfTheWidestPlusSpacing) {
    // Glyph 1 is 3 wide, glyph 2 is 8 wide, spacing 1: cells of 9, and glyph 1
    // sits (9 - 1 - 3) / 2 = 2 pixels into its cell.
    FonFontDesc desc;
    desc.height = 1;
    desc.spacing = 1;
    desc.glyphs.resize(3);
    desc.glyphs[1].width = 3;
    desc.glyphs[1].pixels.assign(3, 1);
    desc.glyphs[2].width = 8;
    desc.glyphs[2].pixels.assign(8, 1);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(fonfont_build(desc, &bytes));
    write_fon(0, bytes);
    ASSERT_EQ(text_init(), 0);
    EXPECT_EQ(text_max_glyph_width(), 9);
    // Three cells of 9, whatever the width of the glyph in each.
    EXPECT_EQ(text_mono_string_width("\x01\x02\x01"), 27);

    Canvas canvas(30, 1);
    // The third cell starts at x 18, so its glyph begins at x 20, after the same two pixels of
    // centring as the first.
    text_draw_string(canvas.buf(), "\x01\x02\x01", 30, canvas.pitch(), kInk | kTextMonospace);
    EXPECT_EQ(canvas.row(0), "..###....########...###.......");
    // The width limit counts whole cells.
    Canvas limited(30, 1);
    // The third cell would end at 27, one past the limit of 26, and is dropped although its own
    // pixels end at x 22.
    text_draw_string(limited.buf(), "\x01\x02\x01", 26, limited.pitch(), kInk | kTextMonospace);
    EXPECT_EQ(limited.row(0), "..###....########.............");
}

TEST_F(Text, UnderlineFillsTheLastRowToTheEndOfTheLastAdvance) {
    write_fon(0, kHandFon);
    ASSERT_EQ(text_init(), 0);
    Canvas canvas(16, 3);
    // Glyph 3 then glyph 1: advances 2 and 5, so the underline covers x 0-6.
    text_draw_string(canvas.buf(), "\x03\x01", 16, canvas.pitch(), kInk | kTextUnderline);
    EXPECT_EQ(canvas.row(0), "#.####..........");
    EXPECT_EQ(canvas.row(1), "#######.........");
    EXPECT_EQ(canvas.row(2), "................");
    EXPECT_TRUE(canvas.guard_intact());
}

TEST_F(Text, ShadowIsDrawnInBlackFirstSoTheTextLiesOnTop) {
    use_test_palette();
    write_fon(0, kHandFon);
    ASSERT_EQ(text_init(), 0);
    Canvas canvas(8, 4);
    // In row 1 the shadow of the top row covers x 1 to 4, and the ink of the glyph's own second
    // row then overwrites x 3, which gives "#kk#k".
    text_draw_string(canvas.buf(), "\x01", 8, canvas.pitch(), kInk | kTextShadow);
    // Rows 1111 / 1001, and the same one down and one right in black beneath.
    EXPECT_EQ(canvas.row(0), "####....");
    EXPECT_EQ(canvas.row(1), "#kk#k...");
    EXPECT_EQ(canvas.row(2), ".k..k...");
    EXPECT_EQ(canvas.row(3), "........");
    EXPECT_TRUE(canvas.guard_intact());
}

TEST_F(Text, ShadowKeepsTheOtherFlags) {
    use_test_palette();
    write_fon(0, kHandFon);
    ASSERT_EQ(text_init(), 0);
    Canvas canvas(8, 4);
    // The underline gets a shadow as well: the ink line covers x 0 and 1 of row 1, its shadow x 1
    // and 2 of row 2. The shadow of the dot itself falls on (1, 1) and is hidden by the ink
    // underline.
    text_draw_string(canvas.buf(), "\x03", 8, canvas.pitch(), kInk | kTextShadow | kTextUnderline);
    EXPECT_EQ(canvas.row(0), "#.......");
    EXPECT_EQ(canvas.row(1), "##......");
    EXPECT_EQ(canvas.row(2), ".kk.....");
}

// Every refused file leaves its slot empty; with slot 0 the only file,
// text_init finds no font at all.
TEST_F(Text, DamagedFontFilesAreRefused) {
    struct Case {
        const char* what;
        // Each case spoils the good 60-byte file in one way, by a patched field or a shorter
        // length, so a refusal points to that one check. The header ends at 20, the glyph table at
        // 52 and the bitmap at 60.
        size_t at;      // where to patch a 32-bit value, or SIZE_MAX
        int32_t value;  // the value
        size_t keep;    // bytes of the file kept (SIZE_MAX: all)
    };
    const Case cases[] = {
        {"short header", SIZE_MAX, 0, 19},
        {"short glyph table", SIZE_MAX, 0, 20 + 8 * 4 - 1},
        {"short bitmap", SIZE_MAX, 0, kHandFon.size() - 1},
        {"no glyphs", 0, 0, SIZE_MAX},
        {"negative count", 0, -3, SIZE_MAX},
        {"more glyphs than byte codes", 0, 257, SIZE_MAX},
        {"negative height", 4, -2, SIZE_MAX},
        {"negative spacing", 8, -1, SIZE_MAX},
        {"negative width", width_at(1), -4, SIZE_MAX},
        {"negative offset", offset_at(1), -1, SIZE_MAX},
        // Glyph 1 moved to offset 7: its rows would end at 9, past the 8 read.
        {"glyph past the bitmap", offset_at(1), 7, SIZE_MAX},
        // Glyph 2 widened to 25 (4 bytes a row): 2 + 8 > 8.
        {"glyph wider than its place", width_at(2), 25, SIZE_MAX},
        // The last glyph's offset says the bitmap is far longer than the file.
        {"bitmap longer than the file", offset_at(3), 0x7FFFFFF0, SIZE_MAX},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = kHandFon;
        // The patch comes before the cut, while the vector still has its full length.
        if (c.at != SIZE_MAX) put_le32(bytes, c.at, c.value);
        if (c.keep != SIZE_MAX) bytes.resize(c.keep);
        write_fon(0, bytes);
        EXPECT_EQ(text_init(), -1) << c.what;
        text_exit();
    }
}

TEST_F(Text, FirstLoadedSlotBecomesCurrentAndMissingSlotsStayEmpty) {
    std::vector<uint8_t> bad = kHandFon;
    // Thirty bytes end inside the glyph table, so slot 0 is refused and the search goes on to slot
    // 3.
    bad.resize(30);
    write_fon(0, bad);
    write_fon(3, solid_fon(2, 5, 2, 3));
    write_fon(6, kHandFon);
    ASSERT_EQ(text_init(), 0);
    EXPECT_EQ(text_get_font(), 3);
    EXPECT_EQ(text_line_height(), 5);
    EXPECT_EQ(text_set_font(6), 0);
    EXPECT_EQ(text_line_height(), 2);
}

TEST_F(Text, SelectingAnEmptySlotKeepsTheFontButTakesItsNumber) {
    write_fon(0, kHandFon);
    write_fon(2, solid_fon(2, 5, 2, 3));
    ASSERT_EQ(text_init(), 0);
    EXPECT_EQ(text_set_font(2), 0);
    said_capture_start();
    // The call fails and still records 7 as the current number, while drawing and measuring stay
    // with the font of slot 2. The number from text_get_font therefore need not be the font in
    // use.
    EXPECT_EQ(text_set_font(7), -1);
    EXPECT_EQ(text_set_font(7), -1);
    EXPECT_EQ(said_captured(),
              (std::vector<std::string>{"The font font7.fon could not be loaded: its texts are drawn in another font.\n"}))
        << "said once";
    EXPECT_EQ(text_get_font(), 7);
    EXPECT_EQ(text_line_height(), 5);
    Canvas canvas(8, 5);
    text_draw_string(canvas.buf(), "\x01", 8, canvas.pitch(), kInk);
    // Row 4 exists just in the font that is 5 high, which shows that slot 2 is still the one
    // drawing.
    EXPECT_EQ(canvas.row(4), "###.....");
}

TEST_F(Text, SelectingANumberNoManagerHoldsChangesNothing) {
    write_fon(0, kHandFon);
    ASSERT_EQ(text_init(), 0);
    for (int font : {-1, 10, 100, 112}) {
        // A result of 0 here doesn't mean that the font was selected: for a number outside every
        // registered range the call returns 0 and leaves everything as it was.
        EXPECT_EQ(text_set_font(font), 0) << font;
        EXPECT_EQ(text_get_font(), 0) << font;
        EXPECT_EQ(text_line_height(), 2) << font;
    }
}

// This holds as long as no font file written by another test is within reach of text_init.
TEST_F(Text, NoFontFileAtAllFailsInit) { EXPECT_EQ(text_init(), -1); }

TEST_F(Text, SlotsDrawNothingBeforeInitAndAfterExit) {
    Canvas canvas(8, 2);
    // Before text_init and after text_exit the calls must be harmless: drawing leaves the canvas
    // alone, even with the underline flag, and each measure is 0.
    auto check_empty = [&](const char* when) {
        text_draw_string(canvas.buf(), "\x01", 8, canvas.pitch(), kInk | kTextUnderline);
        EXPECT_EQ(canvas.row(0), "........") << when;
        EXPECT_EQ(canvas.row(1), "........") << when;
        EXPECT_EQ(text_line_height(), 0) << when;
        EXPECT_EQ(text_string_width("\x01"), 0) << when;
        EXPECT_EQ(text_glyph_width(1), 0) << when;
        EXPECT_EQ(text_mono_string_width("\x01"), 0) << when;
        EXPECT_EQ(text_letter_spacing(), 0) << when;
        EXPECT_EQ(text_buffer_size("\x01"), 0) << when;
        EXPECT_EQ(text_max_glyph_width(), 0) << when;
    };
    check_empty("before init");
    write_fon(0, kHandFon);
    ASSERT_EQ(text_init(), 0);
    text_exit();
    check_empty("after exit");
    // The bitmap fonts left the registry with text_exit, so they come back.
    ASSERT_EQ(text_init(), 0);
    EXPECT_EQ(text_line_height(), 2);
    // A second text_init without a text_exit in between must also succeed and not be refused for
    // overlapping its own earlier registration.
    ASSERT_EQ(text_init(), 0);
    EXPECT_EQ(text_line_height(), 2);
}

// A second manager that records what reached it.
std::vector<std::string> g_calls;
int fake_select(int font) {
    g_calls.push_back("select " + std::to_string(font));
    // Neither 0 nor -1, so the test can tell that text_set_font passes on the manager's own
    // result.
    return 42;
}
void fake_draw(unsigned char* buf, const char* text, int, int, int colour) {
    g_calls.push_back(std::string("draw ") + text);
    // Writes a single byte, so the caller's buffer may be one pixel large.
    buf[0] = static_cast<unsigned char>(colour);
}
// Each measuring function gives a different answer, so a slot wired to the wrong function would be
// noticed.
int fake_line_height() { return 11; }
int fake_string_width(const char* text) { return 100 + int(std::strlen(text)); }
int fake_glyph_width(int) { return 12; }
int fake_mono_string_width(const char*) { return 13; }
int fake_letter_spacing() { return 14; }
int fake_buffer_size(const char*) { return 15; }
int fake_max_glyph_width() { return 16; }

FontManager fake_manager(int low, int high) {
    // The functions are matched to the fields by position. Two with the same signature could be
    // swapped here without a compile error.
    return FontManager{low,
                       high,
                       fake_select,
                       fake_draw,
                       fake_line_height,
                       fake_string_width,
                       fake_glyph_width,
                       fake_mono_string_width,
                       fake_letter_spacing,
                       fake_buffer_size,
                       fake_max_glyph_width};
}

TEST_F(Text, TheCurrentSlotsFollowTheManagerOfTheSelectedFont) {
    g_calls.clear();
    write_fon(0, kHandFon);
    ASSERT_EQ(text_init(), 0);
    const FontManager fake = fake_manager(100, 110);
    ASSERT_EQ(text_add_manager(&fake), 0);

    EXPECT_EQ(text_set_font(105), 42);
    EXPECT_EQ(text_get_font(), 105);
    EXPECT_EQ(text_line_height(), 11);
    EXPECT_EQ(text_string_width("ab"), 102);
    EXPECT_EQ(text_glyph_width('a'), 12);
    EXPECT_EQ(text_mono_string_width("ab"), 13);
    EXPECT_EQ(text_letter_spacing(), 14);
    EXPECT_EQ(text_buffer_size("ab"), 15);
    EXPECT_EQ(text_max_glyph_width(), 16);
    unsigned char pixel = 0;
    text_draw_string(&pixel, "hi", 10, 1, 33);
    EXPECT_EQ(pixel, 33);
    // The log holds selections and drawing but no measuring calls, and it shows that the manager
    // receives the full font number, 105, not one relative to its range.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"select 105", "draw hi"}));

    // Going back to font 0 must switch the whole set of functions, not just the number, so a
    // height and a glyph width are both read again.
    EXPECT_EQ(text_set_font(0), 0);
    EXPECT_EQ(text_line_height(), 2);
    EXPECT_EQ(text_glyph_width(2), 9);
}

TEST_F(Text, AddingAManagerIsRefusedForBadRangesOverlapsAndAFullRegistry) {
    write_fon(0, kHandFon);
    ASSERT_EQ(text_init(), 0);
    struct Case {
        const char* what;
        int low;
        int high;
        int result;
    };
    // The order of the rows matters: accepted managers stay registered, and later rows are judged
    // against them. Ranges include both ends, so -5 to 0 collides with bitmap font 0, while 111
    // may directly follow 110.
    const Case cases[] = {
        {"overlaps the bitmap fonts", 5, 12, -1},
        {"a single number", 100, 100, -1},
        {"highest below lowest", 110, 100, -1},
        {"negative numbers below the bitmap fonts", -20, -1, 0},
        {"touches the bitmap fonts", -5, 0, -1},
        {"interface range", 100, 110, 0},
        {"inside the interface range", 103, 104, -1},
        {"around the interface range", 90, 120, -1},
        {"right after it", 111, 112, 0},
    };
    for (const Case& c : cases) {
        const FontManager manager = fake_manager(c.low, c.high);
        EXPECT_EQ(text_add_manager(&manager), c.result) << c.what;
    }
    EXPECT_EQ(text_add_manager(nullptr), -1);
    FontManager incomplete = fake_manager(200, 210);
    // A manager with even one function missing is refused, so the current slots can't end up
    // holding a null pointer from it.
    incomplete.glyph_width = nullptr;
    EXPECT_EQ(text_add_manager(&incomplete), -1);

    // Four registered so far (with the bitmap fonts): six more fit, the next does not.
    for (int i = 0; i < 6; ++i) {
        // The ranges 300-305, 310-315 and so on up to 350-355 keep clear of each other and of the
        // earlier ones, so the registry's limit of ten is what refuses the next.
        const FontManager manager = fake_manager(300 + 10 * i, 305 + 10 * i);
        EXPECT_EQ(text_add_manager(&manager), 0) << i;
    }
    const FontManager one_too_many = fake_manager(500, 505);
    EXPECT_EQ(text_add_manager(&one_too_many), -1);
}

TEST_F(Text, RemovingAManagerIsRefusedWhileItsFontIsCurrent) {
    g_calls.clear();
    write_fon(0, kHandFon);
    write_fon(2, kHandFon);
    ASSERT_EQ(text_init(), 0);
    ASSERT_EQ(text_set_font(2), 0);
    // Font 3 isn't the current one, but it belongs to the same manager as font 2, and it is the
    // manager that is in use. The 50 in the next check belongs to no manager.
    EXPECT_EQ(text_remove_manager(3), -1);
    EXPECT_EQ(text_remove_manager(50), -1);

    const FontManager first = fake_manager(100, 110);
    const FontManager second = fake_manager(200, 210);
    ASSERT_EQ(text_add_manager(&first), 0);
    ASSERT_EQ(text_add_manager(&second), 0);
    // Any number in the range names the manager, here 104 for 100 to 110; further down 210, the
    // highest of its range, does the same.
    EXPECT_EQ(text_remove_manager(104), 0);
    EXPECT_EQ(text_remove_manager(104), -1);
    // The later manager moved down and still answers; its range is free again
    // only once it leaves.
    EXPECT_EQ(text_set_font(205), 42);
    EXPECT_EQ(text_remove_manager(200), -1);
    // With its manager gone, 104 is an unknown number: the call returns 0 and font 205 stays
    // current.
    EXPECT_EQ(text_set_font(104), 0);
    EXPECT_EQ(text_get_font(), 205);
    ASSERT_EQ(text_set_font(0), 0);
    EXPECT_EQ(text_remove_manager(210), 0);
    EXPECT_EQ(text_add_manager(&second), 0);
}

TEST_F(Text, DesignFontFromTheWriterDrawsTheDesign) {
    write_fon(0, [] {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(fonfont_build(fonfont_from_design(128, 1), &bytes));
        return bytes;
    }());
    ASSERT_EQ(text_init(), 0);
    EXPECT_EQ(text_line_height(), kFonDesignHeight);
    EXPECT_EQ(text_glyph_width(' '), kFonDesignSpaceWidth);
    EXPECT_EQ(text_glyph_width('A'), 5);
    EXPECT_EQ(text_glyph_width('.'), 1);
    // The font was built with 128 glyphs, so code 200 lies beyond its count and has no width.
    EXPECT_EQ(text_glyph_width(200), 0);
    Canvas canvas(12, kFonDesignHeight);
    text_draw_string(canvas.buf(), "A.", 12, canvas.pitch(), kInk);
    for (int y = 0; y < kFonDesignHeight; ++y) {
        std::string expected;
        for (int x = 0; x < 5; ++x) expected += fon_design_pixel('A', x, y) ? '#' : '.';
        expected += '.';
        // The full stop is one pixel wide in the font and corresponds to column 2 of its design.
        // It lands at x 6, after the five columns of 'A' and one of spacing; five blanks then fill
        // the canvas width of 12.
        expected += fon_design_pixel('.', 2, y) ? '#' : '.';
        expected += ".....";
        EXPECT_EQ(canvas.row(y), expected) << "row " << y;
    }
}

}  // namespace
