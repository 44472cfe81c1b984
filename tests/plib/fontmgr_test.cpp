#include "plib/fontmgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "plib/color.h"
#include "plib/text.h"
#include "tests/support/test_util.h"
#include "tools/lib/aaffont.h"
#include "tools/lib/fonfont.h"

namespace {

constexpr unsigned char kGuard = 0xEE;
constexpr int kInk = 200;

// A drawing area with a guard margin, filled with a background that differs
// from pixel to pixel so that every blend row shows what lay beneath.
class Canvas {
 public:
    Canvas(int width, int height, int margin = 8)
        : width_(width),
          height_(height),
          margin_(margin),
          pitch_(width + 2 * margin),
          bytes_(size_t(pitch_) * (height + 2 * margin), kGuard) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) at(x, y) = background(x, y);
        }
    }
    static unsigned char background(int x, int y) {
        return static_cast<unsigned char>(20 + 9 * x + 31 * y);
    }
    unsigned char* buf() { return &at(0, 0); }
    int pitch() const { return pitch_; }
    unsigned char& at(int x, int y) { return bytes_[size_t(y + margin_) * pitch_ + x + margin_]; }
    bool untouched(int x, int y) { return at(x, y) == background(x, y); }
    bool guard_intact() const {
        for (int y = -margin_; y < height_ + margin_; ++y) {
            for (int x = -margin_; x < width_ + margin_; ++x) {
                if (x >= 0 && x < width_ && y >= 0 && y < height_) continue;
                if (bytes_[size_t(y + margin_) * pitch_ + x + margin_] != kGuard) return false;
            }
        }
        return true;
    }
    // Row y: '.' where the background is untouched, '#' where it changed.
    std::string changed(int y) {
        std::string out;
        for (int x = 0; x < width_; ++x) out += untouched(x, y) ? '.' : '#';
        return out;
    }

 private:
    int width_;
    int height_;
    int margin_;
    int pitch_;
    std::vector<unsigned char> bytes_;
};

void put_be16(std::vector<uint8_t>& bytes, size_t at, int value) {
    bytes[at] = uint8_t(uint32_t(value) >> 8);
    bytes[at + 1] = uint8_t(value);
}

void put_be32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (24 - 8 * i));
}

constexpr size_t entry_at(int code) { return 12 + 8 * size_t(code); }

// A .aaf file written from the layout, every number big-endian: height 6,
// letter spacing 1, space width 3, line spacing 2;
//   'a': 2 x 3 at offset 0, levels 0 7 / 15 1 / 8 20 (20 lies above the table's rows)
//   'b': 1 x 6 at offset 6, levels 1 2 3 4 5 6
//   every other code, the space included, 0 x 0 at offset 0.
std::vector<uint8_t> hand_aaf() {
    const uint8_t data[12] = {0, 7, 15, 1, 8, 20, 1, 2, 3, 4, 5, 6};
    std::vector<uint8_t> bytes(2060 + sizeof data, 0);
    const uint8_t header[12] = {'A', 'A', 'F', 'F', 0x00, 0x06, 0x00, 0x01, 0x00, 0x03, 0x00, 0x02};
    std::memcpy(bytes.data(), header, sizeof header);
    const uint8_t glyph_a[8] = {0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00};
    const uint8_t glyph_b[8] = {0x00, 0x01, 0x00, 0x06, 0x00, 0x00, 0x00, 0x06};
    std::memcpy(&bytes[entry_at('a')], glyph_a, 8);
    std::memcpy(&bytes[entry_at('b')], glyph_b, 8);
    std::memcpy(&bytes[2060], data, sizeof data);
    return bytes;
}

void write_aaf(int slot, const std::vector<uint8_t>& bytes) {
    write_host_file("font" + std::to_string(slot) + ".aaf", bytes);
}

// A grey ramp: entry i is (i, i, i) in 8-bit components, so that blends of
// different backgrounds give different indexes.
void use_grey_palette() {
    unsigned char palette[768];
    for (int i = 0; i < 256; ++i)
        palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = uint8_t(i);
    ASSERT_EQ(color_build_inverse_table(palette, nullptr), 0);
}

unsigned char blended(int level, unsigned char under) {
    unsigned char* table = color_get_blend_table(kInk);
    unsigned char out = table[level * 256 + under];
    color_release_blend_table(kInk);
    return out;
}

class Fontmgr : public testing::Test {
 protected:
    void SetUp() override { use_grey_palette(); }
    void TearDown() override {
        fontmgrExit();
        text_exit();
    }
};

TEST_F(Fontmgr, HandWrittenFontMeasures) {
    write_aaf(0, hand_aaf());
    ASSERT_EQ(fontmgrInit(), 0);
    EXPECT_EQ(fontmgrGetFont(), 0);
    EXPECT_EQ(fontmgrLineHeight(), 6 + 2);
    EXPECT_EQ(fontmgrLineSpacing(), 2);
    EXPECT_EQ(fontmgrSpaceWidth(), 3);
    EXPECT_EQ(fontmgrLetterSpacing(), 1);
    EXPECT_EQ(fontmgrGlyphWidth('a'), 2);
    EXPECT_EQ(fontmgrGlyphWidth('b'), 1);
    EXPECT_EQ(fontmgrGlyphWidth(' '), 3);
    EXPECT_EQ(fontmgrGlyphWidth('z'), 0);
    // Two glyph widths, the space width and three letter spacings.
    EXPECT_EQ(fontmgrStringWidth("a b"), 2 + 3 + 1 + 3);
    EXPECT_EQ(fontmgrBufferSize("a b"), 9 * 8);
    // The space is wider than the widest glyph.
    EXPECT_EQ(fontmgrMaxGlyphWidth(), 1 + 3);
    EXPECT_EQ(fontmgrMonoStringWidth("a b"), 12);
}

TEST_F(Fontmgr, LevelsAreDrawnThroughTheColoursBlendTableBottomAligned) {
    write_aaf(0, hand_aaf());
    ASSERT_EQ(fontmgrInit(), 0);
    Canvas canvas(8, 8);
    fontmgrDrawString(canvas.buf(), "a", 8, canvas.pitch(), kInk);
    EXPECT_TRUE(canvas.guard_intact());
    // 'a' is 3 rows high in a 6-row cell: rows 3 to 5.
    for (int y : {0, 1, 2, 6, 7}) EXPECT_EQ(canvas.changed(y), "........") << "row " << y;

    struct Case {
        int x;
        int y;
        int level;
    };
    const Case cases[] = {{0, 3, 0}, {1, 3, 7}, {0, 4, 15}, {1, 4, 1}, {0, 5, 8}, {1, 5, 15}};
    for (const Case& c : cases) {
        const unsigned char under = Canvas::background(c.x, c.y);
        EXPECT_EQ(canvas.at(c.x, c.y), blended(c.level, under))
            << "(" << c.x << ", " << c.y << ") level " << c.level;
    }
    // The same three pixels, from the colour tables themselves: level 0 keeps
    // the background, 7 is the colour as the inverse table sees it, 15 its
    // brightest step whatever lay beneath (and so is a byte above 15).
    EXPECT_TRUE(canvas.untouched(0, 3));
    EXPECT_EQ(canvas.at(1, 3), color_rgb555_to_index(color_index_to_rgb555(kInk)));
    EXPECT_EQ(canvas.at(0, 4), color_intensity_table[kInk][255]);
    EXPECT_EQ(canvas.at(1, 5), color_intensity_table[kInk][255]);
    EXPECT_NE(Canvas::background(0, 4), Canvas::background(1, 5));
    EXPECT_EQ(canvas.changed(3), ".#......");
}

TEST_F(Fontmgr, ProportionalAndMonospacePlacementAndTheWidthLimit) {
    write_aaf(0, hand_aaf());
    ASSERT_EQ(fontmgrInit(), 0);
    struct Case {
        const char* what;
        const char* text;
        int limit;
        int flags;
        const char* bottom_row;  // row 5, where every glyph has a pixel
    };
    const Case cases[] = {
        // 'a' advances 3, the space 4, 'b' 2.
        {"proportional", "a b", 20, 0, "##.....#............"},
        {"limit at the end of b", "a b", 9, 0, "##.....#............"},
        {"limit one short of b", "a b", 8, 0, "##.................."},
        {"limit before the first advance", "ab", 2, 0, "...................."},
        // Cells of 1 + 3: 'a' (2 wide) at 0 + (4 - 1 - 2) / 2 = 0, 'b' at 4 + 1.
        {"monospace", "ab", 20, kTextMonospace, "##...#.............."},
        {"monospace limit counts cells", "ab", 7, kTextMonospace, "##.................."},
    };
    for (const Case& c : cases) {
        Canvas canvas(20, 8);
        fontmgrDrawString(canvas.buf(), c.text, c.limit, canvas.pitch(), kInk | c.flags);
        EXPECT_EQ(canvas.changed(5), c.bottom_row) << c.what;
        EXPECT_TRUE(canvas.guard_intact()) << c.what;
    }
}

TEST_F(Fontmgr, UnderlineFillsTheCellsLastRowNotTheLines) {
    write_aaf(0, hand_aaf());
    ASSERT_EQ(fontmgrInit(), 0);
    Canvas canvas(12, 8);
    fontmgrDrawString(canvas.buf(), "ab", 12, canvas.pitch(), kInk | kTextUnderline);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(canvas.at(x, 5), kInk) << x;
    EXPECT_TRUE(canvas.untouched(5, 5));
    EXPECT_EQ(canvas.changed(6), "............");
    EXPECT_EQ(canvas.changed(7), "............");
}

TEST_F(Fontmgr, ShadowIsDrawnInBlackBeneathFirst) {
    write_aaf(0, hand_aaf());
    ASSERT_EQ(fontmgrInit(), 0);
    const unsigned char black = static_cast<unsigned char>(color_rgb555_to_index(0));
    Canvas canvas(6, 8);
    fontmgrDrawString(canvas.buf(), "b", 6, canvas.pitch(), kInk | kTextShadow);
    // The shadow's 'b' lies one right and one down: column 1, rows 1 to 6; the
    // text itself at column 0, rows 0 to 5, over the untouched background.
    for (int y = 0; y < 6; ++y) {
        const unsigned char under_shadow = Canvas::background(1, y + 1);
        unsigned char* black_table = color_get_blend_table(black);
        EXPECT_EQ(canvas.at(1, y + 1), black_table[(y + 1) * 256 + under_shadow]) << y;
        color_release_blend_table(black);
        EXPECT_EQ(canvas.at(0, y), blended(y + 1, Canvas::background(0, y))) << y;
    }
}

TEST_F(Fontmgr, DamagedFilesAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>&);
    };
    const Case cases[] = {
        {"reversed magic", [](std::vector<uint8_t>& b) { std::memcpy(b.data(), "FFAA", 4); }},
        {"short header", [](std::vector<uint8_t>& b) { b.resize(10); }},
        {"short glyph table", [](std::vector<uint8_t>& b) { b.resize(2059); }},
        // Exactly the header and table: no glyph data at all.
        {"no glyph data", [](std::vector<uint8_t>& b) { b.resize(2060); }},
        {"no glyph data and only empty glyphs",
         [](std::vector<uint8_t>& b) {
             b.resize(2060);
             std::fill(b.begin() + 12, b.end(), 0);
         }},
        {"glyph past the data", [](std::vector<uint8_t>& b) { put_be32(b, entry_at('b') + 4, 7); }},
        {"glyph offset far past the data",
         [](std::vector<uint8_t>& b) { put_be32(b, entry_at('a') + 4, 0xFFFFFFFF); }},
        {"glyph wider than its data",
         [](std::vector<uint8_t>& b) { put_be16(b, entry_at('b'), 2); }},
        {"glyph taller than the font",
         [](std::vector<uint8_t>& b) { put_be16(b, entry_at('z') + 2, 7); }},
        {"negative width", [](std::vector<uint8_t>& b) { put_be16(b, entry_at('z'), -1); }},
        {"negative glyph height",
         [](std::vector<uint8_t>& b) { put_be16(b, entry_at('z') + 2, -1); }},
        {"negative font height", [](std::vector<uint8_t>& b) { put_be16(b, 4, -6); }},
        {"negative letter spacing", [](std::vector<uint8_t>& b) { put_be16(b, 6, -1); }},
        {"negative space width", [](std::vector<uint8_t>& b) { put_be16(b, 8, -3); }},
        {"line spacing above the height", [](std::vector<uint8_t>& b) { put_be16(b, 10, -7); }},
        // Lines shorter than the cell: 'b' would draw 6 rows into a line of 2.
        {"negative line spacing", [](std::vector<uint8_t>& b) { put_be16(b, 10, -4); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = hand_aaf();
        c.damage(bytes);
        write_aaf(0, bytes);
        EXPECT_EQ(fontmgrInit(), -1) << c.what;
        EXPECT_EQ(fontmgrLineHeight(), 0) << c.what;
        fontmgrExit();
    }
}

TEST_F(Fontmgr, GlyphsThatFitExactlyAndEmptyGlyphsAtTheEndLoad) {
    std::vector<uint8_t> bytes = hand_aaf();
    // 'b' ends exactly at the end of the data; an empty 'z' sits right after it.
    put_be32(bytes, entry_at('z') + 4, 12);
    // No line spacing: the line is exactly the cell.
    put_be16(bytes, 10, 0);
    write_aaf(0, bytes);
    ASSERT_EQ(fontmgrInit(), 0);
    EXPECT_EQ(fontmgrLineHeight(), 6);
}

TEST_F(Fontmgr, ASpaceWhoseRowsDoNotFitIsAdvancedOverBlank) {
    std::vector<uint8_t> bytes = hand_aaf();
    // The space: 2 rows at offset 8, drawn 3 (the space width) wide: 8 + 6 > 12.
    put_be16(bytes, entry_at(' '), 1);
    put_be16(bytes, entry_at(' ') + 2, 2);
    put_be32(bytes, entry_at(' ') + 4, 8);
    write_aaf(0, bytes);
    ASSERT_EQ(fontmgrInit(), 0);
    Canvas canvas(12, 8);
    fontmgrDrawString(canvas.buf(), " b", 12, canvas.pitch(), kInk);
    EXPECT_EQ(canvas.changed(4), "....#.......");
    EXPECT_EQ(canvas.changed(5), "....#.......");
    EXPECT_TRUE(canvas.guard_intact());
}

TEST_F(Fontmgr, AnyLoadedSlotUpToTenCanBeSelected) {
    // Only font2.aaf: one font loaded, yet slot 2 is current and selectable.
    write_aaf(2, hand_aaf());
    ASSERT_EQ(fontmgrInit(), 0);
    EXPECT_EQ(fontmgrGetFont(), 2);
    EXPECT_EQ(fontmgrLineHeight(), 8);

    std::vector<uint8_t> tall = hand_aaf();
    put_be16(tall, 4, 9);
    write_aaf(10, tall);
    write_aaf(12, tall);
    ASSERT_EQ(fontmgrInit(), 0);
    struct Case {
        int font;
        int slot_after;
    };
    const Case cases[] = {{110, 10}, {100, 10}, {102, 2}, {111, 2}, {112, 2}, {99, 2}, {110, 10}};
    for (const Case& c : cases) {
        fontmgrSetFont(c.font);
        EXPECT_EQ(fontmgrGetFont(), c.slot_after) << c.font;
    }
}

// A font asked for whose file did not load leaves the text in the font in
// use, and the player is told once which file it was.
TEST_F(Fontmgr, AFontAskedForThatDidNotLoadIsSaidOnce) {
    write_aaf(0, hand_aaf());
    ASSERT_EQ(fontmgrInit(), 0);
    said_capture_start();
    fontmgrSetFont(103);
    fontmgrSetFont(103);
    fontmgrSetFont(100);
    fontmgrSetFont(112);
    EXPECT_EQ(fontmgrGetFont(), 0);
    EXPECT_EQ(said_captured(), (std::vector<std::string>{
                                   "The interface font font3.aaf could not be loaded: its texts are drawn in another font.\n"}));
}

TEST_F(Fontmgr, AFontOnlyInTheUnselectableSlotsDrawsNothing) {
    write_aaf(13, hand_aaf());
    ASSERT_EQ(fontmgrInit(), 0);
    EXPECT_EQ(fontmgrLineHeight(), 0);
    fontmgrSetFont(113);
    EXPECT_EQ(fontmgrStringWidth("ab"), 0);
}

TEST_F(Fontmgr, EveryFunctionAnswersZeroWhileUninitialised) {
    auto check = [](const char* when) {
        Canvas canvas(8, 8);
        fontmgrDrawString(canvas.buf(), "ab", 8, canvas.pitch(), kInk | kTextUnderline);
        for (int y = 0; y < 8; ++y) EXPECT_EQ(canvas.changed(y), "........") << when;
        EXPECT_EQ(fontmgrLineHeight(), 0) << when;
        EXPECT_EQ(fontmgrStringWidth("ab"), 0) << when;
        EXPECT_EQ(fontmgrGlyphWidth('a'), 0) << when;
        EXPECT_EQ(fontmgrMonoStringWidth("ab"), 0) << when;
        EXPECT_EQ(fontmgrLetterSpacing(), 0) << when;
        EXPECT_EQ(fontmgrBufferSize("ab"), 0) << when;
        EXPECT_EQ(fontmgrMaxGlyphWidth(), 0) << when;
        EXPECT_EQ(fontmgrLineSpacing(), 0) << when;
        EXPECT_EQ(fontmgrSpaceWidth(), 0) << when;
    };
    check("before init");
    EXPECT_EQ(fontmgrInit(), -1);
    check("after a failed init");
    write_aaf(0, hand_aaf());
    ASSERT_EQ(fontmgrInit(), 0);
    fontmgrExit();
    check("after exit");
}

TEST_F(Fontmgr, TextSlotsSwitchBetweenTheBitmapAndInterfaceManagers) {
    std::vector<uint8_t> fon;
    ASSERT_TRUE(fonfont_build(fonfont_from_design(128, 1), &fon));
    write_host_file("font0.fon", fon);
    write_aaf(0, hand_aaf());
    std::vector<uint8_t> tall = hand_aaf();
    put_be16(tall, 4, 9);
    write_aaf(1, tall);
    ASSERT_EQ(text_init(), 0);
    ASSERT_EQ(fontmgrInit(), 0);
    ASSERT_EQ(text_add_manager(&fontmgrFontManager), 0);

    struct Case {
        int font;
        int result;
        int current;
        int line_height;
    };
    const Case cases[] = {
        {0, 0, 0, kFonDesignHeight}, {100, 0, 100, 8}, {101, 0, 101, 11},
        {105, -1, 105, 11},  // an empty slot: the number changes, the font does not
        {112, 0, 105, 11},   // past the interface range: no manager, nothing changes
        {0, 0, 0, kFonDesignHeight}, {100, 0, 100, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_set_font(c.font), c.result) << c.font;
        EXPECT_EQ(text_get_font(), c.current) << c.font;
        EXPECT_EQ(text_line_height(), c.line_height) << c.font;
    }
    EXPECT_EQ(text_glyph_width(' '), 3);
    Canvas canvas(8, 8);
    text_draw_string(canvas.buf(), "b", 8, canvas.pitch(), kInk);
    EXPECT_EQ(canvas.at(0, 5), blended(6, Canvas::background(0, 5)));
    EXPECT_EQ(text_remove_manager(100), -1);
    ASSERT_EQ(text_set_font(0), 0);
    EXPECT_EQ(text_remove_manager(100), 0);
}

TEST_F(Fontmgr, DesignFontFromTheWriterDrawsInkWhereTheDesignIsSet) {
    AafDesignOptions options;
    options.scale = 2;
    AafFontDesc desc;
    ASSERT_TRUE(aaffont_from_design(options, &desc));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(aaffont_build(desc, &bytes));
    write_aaf(0, bytes);
    ASSERT_EQ(fontmgrInit(), 0);
    EXPECT_EQ(fontmgrLineHeight(), 2 * kFonDesignHeight);
    EXPECT_EQ(fontmgrGlyphWidth('A'), 10);
    EXPECT_EQ(fontmgrGlyphWidth(' '), 2 * kFonDesignSpaceWidth);

    Canvas canvas(12, 16);
    fontmgrDrawString(canvas.buf(), "A", 12, canvas.pitch(), kInk);
    const unsigned char ink =
        static_cast<unsigned char>(color_rgb555_to_index(color_index_to_rgb555(kInk)));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 10; ++x) {
            if (fon_design_pixel('A', x / 2, y / 2)) {
                EXPECT_EQ(canvas.at(x, y), ink) << x << ", " << y;
            }
        }
    }
    EXPECT_TRUE(canvas.untouched(0, 0));  // the corner of the rounded top stays clear
    EXPECT_TRUE(canvas.guard_intact());
}

TEST(FontmgrSwap, SwapsByteOrderInPlace) {
    struct Case {
        unsigned int in;
        unsigned int out32;
        unsigned short out16;
    };
    const Case cases[] = {{0x12345678u, 0x78563412u, 0x7856},
                          {0x000000FFu, 0xFF000000u, 0xFF00},
                          {0xA1B2C3D4u, 0xD4C3B2A1u, 0xD4C3},
                          {0, 0, 0}};
    for (const Case& c : cases) {
        unsigned int value32 = c.in;
        fontmgrSwap32(&value32);
        EXPECT_EQ(value32, c.out32) << std::hex << c.in;
        unsigned short value16 = static_cast<unsigned short>(c.in);
        fontmgrSwap16(&value16);
        EXPECT_EQ(value16, c.out16) << std::hex << c.in;
    }
}

}  // namespace
