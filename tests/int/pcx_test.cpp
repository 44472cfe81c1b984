/*
 * Tests loadPCX against pictures whose pixels are known beforehand: bytes built by hand, a stored
 * fixture, files made by outside programs and files from the pcxfile writer. A test puts a file on
 * disk, reads it back through load(), then compares the size, the pixels and the 768-byte palette.
 * Further tests damage a sound file and expect a refusal, check the parser of the text
 * description, and hand a written file to ImageMagick. Tests that need outside programs skip
 * themselves where none is installed.
 */
#include "int/pcx.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "int/memdbg.h"
#include "tests/support/test_util.h"
#include "tools/lib/pcxfile.h"

namespace {

// The image loadPCX gave, as a vector, or empty for NULL.
struct Loaded {
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// Copies the image into a vector and frees the block at once, so a test that leaves early through
// an ASSERT leaks nothing. The block belongs to the caller and goes back through checkedFree.
// palette needs room for 768 bytes; it is handed straight to loadPCX, so the test sees just what
// that call left in it.
Loaded load(const std::string& name, unsigned char* palette) {
    Loaded out;
    unsigned width = 0;
    int height = 0;
    unsigned char* pixels = loadPCX(name.c_str(), &width, &height, palette);
    if (pixels == nullptr) return out;
    out.ok = true;
    out.width = int(width);
    out.height = height;
    // The image has no pad bytes, so 5 x 3 pixels are 15 bytes. The product is taken in size_t,
    // not in int.
    out.pixels.assign(pixels, pixels + size_t(width) * size_t(height));
    checkedFree(pixels, __FILE__, __LINE__);
    return out;
}

// Stores the low byte first, as the PCX header does, and overwrites in place, so b must already
// reach at + 1. 300 is 0x012C and goes in as 0x2C, 0x01.
void put16(std::vector<uint8_t>* b, size_t at, int v) {
    (*b)[at] = uint8_t(v);
    (*b)[at + 1] = uint8_t(v >> 8);
}

// Written field by field from the header table, without the writer: 5 x 3
// pixels, 6 bytes per line, a run that carries from the end of one line into
// the next, a literal above 0xBF coded as a run of one, and the palette block.
std::vector<uint8_t> hand_made() {
    std::vector<uint8_t> b(128, 0);
    b[0] = 10;         // manufacturer
    b[1] = 5;          // version
    b[2] = 1;          // run-length encoding
    b[3] = 8;          // bits per pixel
    put16(&b, 4, 0);   // x min
    put16(&b, 6, 0);   // y min
    // The maxima are inclusive: 4 - 0 + 1 gives a width of 5, and 2 - 0 + 1 from the next field a
    // height of 3.
    put16(&b, 8, 4);   // x max
    put16(&b, 10, 2);  // y max
    put16(&b, 12, 72);
    put16(&b, 14, 72);
    b[65] = 1;         // planes
    put16(&b, 66, 6);  // bytes per line
    put16(&b, 68, 1);  // palette information
    const uint8_t data[] = {
        0x01, 0x02, 0x03, 0x04, 0x05,  // line 0
        0xC3, 0x09,                    // its pad byte and the first two of line 1
        0x0A, 0x0B, 0xC1, 0xC8, 0x00,  // the rest of line 1 and its pad
        0xC6, 0x0D,                    // line 2
    };
    b.insert(b.end(), std::begin(data), std::end(data));
    // The marker before the palette. With the 768 bytes that follow, it stands 769 bytes from the
    // end of the file.
    b.push_back(12);
    for (int i = 0; i < 256; ++i) {
        b.push_back(uint8_t(i));
        b.push_back(uint8_t(255 - i));
        // Wraps at 256: entry 37 gets 259 - 256 = 3. The three components follow different rules,
        // so swapped colour planes would show.
        b.push_back(uint8_t(i * 7));
    }
    return b;
}

const std::vector<uint8_t> kHandPixels = {
    0x01, 0x02, 0x03, 0x04, 0x05,  //
    0x09, 0x09, 0x0A, 0x0B, 0xC8,  //
    0x0D, 0x0D, 0x0D, 0x0D, 0x0D,
};

TEST(PcxTest, ReadsAFileWrittenFromTheHeaderTable) {
    write_host_file("hand.pcx", hand_made());
    unsigned char palette[768];
    // Filled with a value other than 0, so entries the reader failed to write do not pass for
    // black ones.
    std::memset(palette, 0xEE, sizeof palette);
    Loaded image = load("hand.pcx", palette);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 3);
    // Pitch 5: each row is the first 5 bytes of its 6-byte line.
    EXPECT_EQ(image.pixels, kHandPixels);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(palette[i * 3], uint8_t(i)) << i;
        ASSERT_EQ(palette[i * 3 + 1], uint8_t(255 - i)) << i;
        ASSERT_EQ(palette[i * 3 + 2], uint8_t(i * 7)) << i;
    }
}

TEST(PcxTest, ReadsAnImageMagickPicture) {
    // stripes.ppm's pixels; the fixture's own index order is ImageMagick's.
    const uint8_t expected[5 * 3][3] = {
        {255, 0, 0},     {255, 0, 0}, {0, 255, 0}, {0, 0, 255},     {0, 0, 255},
        {0, 255, 0},     {0, 255, 0}, {0, 255, 0}, {255, 255, 255}, {0, 0, 255},
        {255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0},     {255, 255, 255},
    };
    unsigned char palette[768] = {};
    Loaded image = load(fixture_path("pcx/stripes.pcx"), palette);
    ASSERT_TRUE(image.ok);
    ASSERT_EQ(image.width, 5);
    ASSERT_EQ(image.height, 3);
    for (int i = 0; i < 15; ++i) {
        // Compares colours, not indices: the pixel picks a palette entry of three bytes, so index
        // 2 reads bytes 6 to 8.
        const unsigned char* rgb = palette + image.pixels[size_t(i)] * 3;
        EXPECT_EQ(rgb[0], expected[i][0]) << i;
        EXPECT_EQ(rgb[1], expected[i][1]) << i;
        EXPECT_EQ(rgb[2], expected[i][2]) << i;
    }
}

// A picture made at test time by ImageMagick and by netpbm from a PPM of
// known colours reads with every pixel's palette colour the PPM's, as the
// program wrote it, compressed with gzip, and compressed in two gzip members
// (split inside the image data).
TEST(PcxTest, ReadsWhatOtherProgramsMakeAndGzipCompresses) {
    struct Maker {
        const char* program;
        const char* command;
    } makers[] = {
        {"convert", "convert made.ppm -type Palette PCX:made.pcx"},
        {"ppmtopcx", "ppmtopcx -8bit made.ppm > made.pcx 2>/dev/null"},
    };
    // gzip is needed for two of the three files per maker, so the whole test is skipped before it
    // writes anything.
    if (std::system("command -v gzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "gzip is not installed";
    // 37 x 5 pixels (an odd width, so lines carry a pad byte), runs longer
    // than one byte and single pixels, in nine colours.
    constexpr int kWidth = 37;
    constexpr int kHeight = 5;
    const uint8_t colours[9][3] = {{255, 0, 0},   {0, 255, 0},     {0, 0, 255},  {255, 255, 255}, {1, 2, 3},
                                   {200, 100, 50}, {10, 220, 130}, {90, 90, 90}, {250, 0, 250}};
    std::vector<int> which;
    std::string ppm = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The left 20 pixels form runs of 7, 7 and 6. Beyond them the colour moves on by 5
            // modulo 9, so neighbours always differ: in row 0, x = 20 gives 100 % 9 = 1 and x = 21
            // gives 105 % 9 = 6. The y terms make the rows differ.
            const int c = x < 20 ? (x / 7 + y) % 9 : (x * 5 + y * 3) % 9;
            which.push_back(c);
            for (int k = 0; k < 3; ++k) ppm += char(colours[c][k]);
        }
    }
    write_host_file("made.ppm", ppm);

    int made = 0;
    for (const Maker& m : makers) {
        SCOPED_TRACE(m.program);
        // A maker that is not installed is passed over, not failed; made counts those that ran.
        if (std::system(("command -v " + std::string(m.program) + " >/dev/null 2>&1").c_str()) != 0) continue;
        ++made;
        ASSERT_EQ(std::system(m.command), 0);
        // With -n gzip stores neither name nor time, so equal input gives equal bytes on each run.
        ASSERT_EQ(std::system("gzip -n -c made.pcx > gzip.pcx"), 0);
        // head takes the 128 header bytes and 22 bytes of image data. tail counts from 1, so +151
        // starts with the very next byte and none is lost or doubled. gzip members set end to end
        // unpack to their contents joined, so a reader that stops after the first member would
        // lose the rest of the picture.
        ASSERT_EQ(std::system("head -c 150 made.pcx | gzip -n > members.pcx && "
                              "tail -c +151 made.pcx | gzip -n >> members.pcx"),
                  0);
        for (const char* name : {"made.pcx", "gzip.pcx", "members.pcx"}) {
            SCOPED_TRACE(name);
            unsigned char palette[768] = {};
            Loaded image = load(name, palette);
            ASSERT_TRUE(image.ok);
            ASSERT_EQ(image.width, kWidth);
            ASSERT_EQ(image.height, kHeight);
            for (int i = 0; i < kWidth * kHeight; ++i) {
                const unsigned char* rgb = palette + image.pixels[size_t(i)] * 3;
                // which was filled row by row, in the same order as the pixels, so one index
                // serves both.
                const uint8_t* want = colours[which[size_t(i)]];
                ASSERT_TRUE(rgb[0] == want[0] && rgb[1] == want[1] && rgb[2] == want[2])
                    << "pixel " << i << " is " << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
            }
        }
    }
    if (made == 0) GTEST_SKIP() << "neither ImageMagick nor netpbm is installed";
}

// Builds a description with known contents. Pixels come in threes, 1, 1, 1, 38, 38, 38 and so on,
// wrapping at 256: the eighth group is 7 * 37 + 1 = 260, stored as 4. Groups such as the seventh,
// 223, lie above 0xBF and so cannot be stored as plain literals. The palette also wraps and is
// written by index, so it must already hold 768 bytes.
PcxDesc desc_of(int width, int height) {
    PcxDesc desc;
    desc.width = width;
    desc.height = height;
    for (int i = 0; i < width * height; ++i) desc.pixels.push_back(uint8_t((i / 3) * 37 + 1));
    for (int i = 0; i < 768; ++i) desc.palette[size_t(i)] = uint8_t(i * 3);
    return desc;
}

TEST(PcxTest, WhatTheWriterWritesReadsBack) {
    struct Case {
        const char* what;
        // x_min and y_min shift the bounds without changing the picture: 6 pixels from 300 end at
        // x max 305. A reader that took x max for the width would fail that case.
        int width, height, bytes_per_line, pad, x_min, y_min;
    } cases[] = {
        {"one pixel", 1, 1, 0, 0, 0, 0},
        {"odd width padded", 7, 4, 8, 0xCC, 0, 0},
        {"wide padding", 3, 5, 40, 0xFF, 0, 0},
        {"bounds away from 0", 6, 2, 0, 0, 300, 17},
        {"runs longer than 63", 200, 3, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PcxDesc desc = desc_of(c.width, c.height);
        desc.bytes_per_line = c.bytes_per_line;
        desc.pad = c.pad;
        desc.x_min = c.x_min;
        desc.y_min = c.y_min;
        // One run holds at most 63 pixels, so a line of 200 equal ones needs at least four: 63 +
        // 63 + 63 + 11. 0xC5 also looks like a run count, which tests that values and counts are
        // not confused.
        if (c.width == 200) std::fill(desc.pixels.begin(), desc.pixels.end(), 0xC5);
        ASSERT_EQ(pcxfile_write_file("w.pcx", desc), 0) << c.what;
        unsigned char palette[768] = {};
        Loaded image = load("w.pcx", palette);
        ASSERT_TRUE(image.ok) << c.what;
        EXPECT_EQ(image.width, c.width) << c.what;
        EXPECT_EQ(image.height, c.height) << c.what;
        EXPECT_EQ(image.pixels, desc.pixels) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(palette, palette + 768), desc.palette) << c.what;
    }
}

TEST(PcxTest, OnlyAVersion5FileWithTheWholeBlockHasAPalette) {
    // The fill shows whether loadPCX wrote to the palette at all; a file without a usable palette
    // must leave these bytes as they are.
    std::vector<uint8_t> untouched(768, 0xAB);
    struct Case {
        const char* what;
        int version;
        bool block;
        bool palette_read;
    } cases[] = {
        {"version 5 with the block", 5, true, true},
        {"version 3 with the block", 3, true, false},
        {"version 2 with the block", 2, true, false},
        {"version 5 without the block", 5, false, false},
    };
    for (const Case& c : cases) {
        PcxDesc desc = desc_of(4, 2);
        desc.version = c.version;
        desc.palette_block = c.block;
        ASSERT_EQ(pcxfile_write_file("v.pcx", desc), 0) << c.what;
        // A fresh copy for each case, since the case before may have overwritten the palette.
        std::vector<uint8_t> palette = untouched;
        Loaded image = load("v.pcx", palette.data());
        ASSERT_TRUE(image.ok) << c.what;
        EXPECT_EQ(image.pixels, desc.pixels) << c.what;
        EXPECT_EQ(palette, c.palette_read ? desc.palette : untouched) << c.what;
    }

    // A file shorter than a header and the block has none, even where the
    // byte 769 from its end is the marker.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(pcxfile_build(desc_of(2, 2), &bytes));
    // Cuts off the marker and its 768 bytes, leaving the header and the image data.
    bytes.resize(bytes.size() - 769);
    // 896 is 128 + 768, one byte less than a header and a whole block need.
    bytes.resize(896, 0x33);
    // Index 127 is the last byte of the header, so a reader that only looked 769 bytes back from
    // the end would take header data for the marker.
    bytes[896 - 769] = 12;
    write_host_file("short.pcx", bytes);
    std::vector<uint8_t> palette = untouched;
    // The picture itself is complete, so it still loads; the filler after the image data does no
    // harm.
    EXPECT_TRUE(load("short.pcx", palette.data()).ok);
    EXPECT_EQ(palette, untouched);
}

TEST(PcxTest, RefusesHeadersAndDataThatDoNotMakeAnImage) {
    std::vector<uint8_t> good;
    PcxDesc desc = desc_of(8, 4);
    // Without the palette block the file ends with its image data, so cutting the file or
    // enlarging the header's size cannot turn palette bytes into pixels.
    desc.palette_block = false;
    ASSERT_TRUE(pcxfile_build(desc, &good));
    struct Case {
        const char* what;
        size_t at;  // little-endian 16-bit field, or the planes byte at 65
        int value;
        size_t keep;  // bytes kept (0: all)
    } cases[] = {
        {"x min past x max", 4, 9, 0},
        {"y min past y max", 6, 5, 0},
        {"lines shorter than the width", 66, 7, 0},
        {"no planes", 65, 0, 0},
        {"more lines than the data can hold", 10, 0xFFFF, 0},
        {"longer lines than the data can hold", 66, 0xFFFF, 0},
        {"data that ends early", 0, 0, 128 + 3},
        {"no data at all", 0, 0, 128},
        {"a header cut short", 0, 0, 100},
        {"an empty file", 0, 0, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        // The planes field is a single byte. put16 here would also overwrite byte 66, the low half
        // of the bytes per line, and the case would change two fields.
        if (c.at == 65) {
            bytes[65] = uint8_t(c.value);
        } else if (c.at != 0) {
            put16(&bytes, c.at, c.value);
        }
        // keep is 0 for the whole file, so 1 stands for an empty one; other values are the length
        // itself.
        if (c.keep != 0) bytes.resize(c.keep == 1 ? 0 : c.keep);
        write_host_file("bad.pcx", bytes);
        unsigned char palette[768];
        EXPECT_FALSE(load("bad.pcx", palette).ok) << c.what;
    }
    // A file that does not exist is answered like a damaged one, with NULL.
    unsigned char palette[768];
    EXPECT_FALSE(load("missing.pcx", palette).ok);
}

TEST(PcxTest, TheTextDescriptionMakesThePicture) {
    const std::string text =
        "# a 3 x 2 picture\n"
        "size 3 2\n"
        "bytes-per-line 4 9\n"
        "origin 10 20   # x and y minimum\n"
        "colour 1 255 0 0\n"
        "colour 0x02 0 0 255\n"
        "row 1 2 0\n"
        "row 0 0x2 1\n";
    PcxDesc desc;
    std::string error;
    ASSERT_TRUE(pcxfile_parse_text(text, &desc, &error)) << error;
    EXPECT_EQ(desc.width, 3);
    EXPECT_EQ(desc.bytes_per_line, 4);
    EXPECT_EQ(desc.pad, 9);
    EXPECT_EQ(desc.x_min, 10);
    EXPECT_EQ(desc.y_min, 20);
    EXPECT_TRUE(desc.palette_block);
    // The rows follow each other without the pad byte, although a line is 4 bytes long in the
    // file.
    EXPECT_EQ(desc.pixels, (std::vector<uint8_t>{1, 2, 0, 0, 2, 1}));
    // Entry 1 begins at byte 3 and its red is 255; entry 2 begins at byte 6, so its blue is byte
    // 8. The second entry was named as 0x02, which shows that hexadecimal is read.
    EXPECT_EQ(desc.palette[3], 255);
    EXPECT_EQ(desc.palette[8], 255);

    struct Bad {
        const char* text;
        const char* line;
    } bad[] = {
        {"row 1 2\n", "line 1"},
        {"size 2 1\nrow 1\n", "line 2"},
        {"size 2 1\nrow 1 2\nrow 1 2\n", "line 3"},
        {"size 2 2\nrow 1 2\n", "line 3"},
        {"size 2 1\ncolour 256 0 0 0\nrow 0 0\n", "line 2"},
        {"size 0 1\n", "line 1"},
        {"size 2 1\nshape 3\nrow 0 0\n", "line 2"},
        {"", "line 1"},
    };
    for (const Bad& b : bad) {
        EXPECT_FALSE(pcxfile_parse_text(b.text, &desc, &error)) << b.text;
        // rfind from position 0 can match only at the start, so this asks whether the message
        // begins with the line number.
        EXPECT_EQ(error.rfind(b.line, 0), 0u) << b.text << " gave " << error;
    }

    // The sample pictures the build writes.
    for (const char* name : {"cursor.pcx.txt", "button.pcx.txt"}) {
        std::vector<uint8_t> bytes =
            read_host_file(std::string(dunmarl2_source_dir) + "/tools/sample/" + name);
        EXPECT_TRUE(pcxfile_parse_text(std::string(bytes.begin(), bytes.end()), &desc, &error))
            << name << ": " << error;
    }
}

TEST(PcxTest, ImageMagickReadsWhatTheWriterWrites) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    PcxDesc desc = desc_of(7, 3);
    // Seven pixels in lines of 8 bytes, so ImageMagick has to drop a pad byte per line.
    desc.bytes_per_line = 8;
    ASSERT_EQ(pcxfile_write_file("ours.pcx", desc), 0);
    // Without compression a PPM is plain text, type P3, so the numbers below can be read with >>.
    ASSERT_EQ(std::system("convert ours.pcx -compress none ppm:ours.ppm"), 0);
    std::vector<uint8_t> ppm = read_host_file("ours.ppm");
    std::istringstream in(std::string(ppm.begin(), ppm.end()));
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    ASSERT_EQ(magic, "P3");
    ASSERT_EQ(width, 7);
    ASSERT_EQ(height, 3);
    ASSERT_EQ(max, 255);
    for (int i = 0; i < width * height; ++i) {
        for (int c = 0; c < 3; ++c) {
            // At the end of the input >> leaves v alone, and -1 equals no palette byte, so a short
            // file fails.
            int v = -1;
            in >> v;
            ASSERT_EQ(v, desc.palette[size_t(desc.pixels[size_t(i)]) * 3 + c]) << i << "," << c;
        }
    }
}

}  // namespace
