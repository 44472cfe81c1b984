/*
 * Checks the LZSS packer and unpacker, the gray and blit routines, and the ILBM loader against
 * results worked out by hand. Packed streams are compared byte for byte and then unpacked again,
 * which ties both directions to one format. The gray and picture tests rest on global colour
 * state: a palette is loaded first, and the gray table is built from it before pixels are
 * converted. Picture tests assemble a file in memory, write it under a fixed name and load a
 * window of it. Many buffers are prefilled with a marker so that stray writes show.
 */
#include "game/graph.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "platform/plat_test.h"
#include "plib/color.h"
#include "plib/debug.h"
#include "tests/support/test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Global because the debug hook is a plain function without state. Text piles up across calls, so
// a test clears it before registering the hook.
std::string g_debug_text;
int capture_debug(const char* text) {
    g_debug_text += text;
    return 0;
}

// An 8-bit palette entry at the centre of the 5-bit cell (red, green, blue).
void set_entry(unsigned char* palette, int index, int red, int green, int blue) {
    // Level n covers the byte values 8n to 8n + 7, and adding 4 lands in the middle: level 14
    // becomes 116, and 116 / 8 is 14 again. Level 31 gives 252; a level of 32 would no longer fit
    // the byte.
    palette[index * 3] = static_cast<unsigned char>(red * 8 + 4);
    palette[index * 3 + 1] = static_cast<unsigned char>(green * 8 + 4);
    palette[index * 3 + 2] = static_cast<unsigned char>(blue * 8 + 4);
}

// Entries 1..31 are the grays of 5-bit level 1..31 and entry 0 black; the
// caller picks entries 32 and 33; the rest are unused.
void load_palette(const int (&e32)[3], const int (&e33)[3], int white_entry = -1) {
    unsigned char palette[768] = {};
    unsigned char skip[256] = {};
    for (int level = 0; level <= 31; ++level) set_entry(palette, level, level, level, level);
    set_entry(palette, 32, e32[0], e32[1], e32[2]);
    set_entry(palette, 33, e33[0], e33[1], e33[2]);
    // Comes after the gray loop so that white replaces the gray at that index.
    if (white_entry >= 0) set_entry(palette, white_entry, 31, 31, 31);
    // The entries from 34 on are still zero, the same 5-bit black as entry 0, so they are flagged
    // to be left out.
    for (int i = 34; i < 256; ++i) skip[i] = 1;
    // A failed ASSERT returns from this helper alone; the calling test records the failure and
    // carries on.
    ASSERT_EQ(color_build_inverse_table(palette, skip), 0);
}

// Entry 32 pure red (31, 0, 0), entry 33 (1, 10, 5).
void load_test_palette() { load_palette({31, 0, 0}, {1, 10, 5}); }

// A small linear congruential generator, so that the data is the same every run.
struct Lcg {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        // Multiplier and increment are both odd, so bit 0 of the state merely alternates, and its
        // neighbours repeat quickly too. Callers take small remainders such as % 4, which look at
        // the low bits, so the lowest eight are dropped.
        return state >> 8;
    }
};

// The destination is exactly as long as the input, which is also the packer's limit. On failure
// the result is negative and the returned bytes keep the input's length without holding a stream.
Bytes compress(const Bytes& in, int* result) {
    Bytes out(in.size());
    *result = graph_compress(in.data(), out.data(), static_cast<int>(in.size()));
    if (*result >= 0) out.resize(static_cast<size_t>(*result));
    return out;
}

// ---- LZSS ----

TEST(GraphCompress, MatchesWorkedExamples) {
    // A flag byte announces up to eight items, lowest bit first: 1 is a literal byte, 0 a two-byte
    // match. In 01 61 EE F2 the flag gives one literal, 'a', stored at ring position 4078. The
    // match's position is EE plus the high nibble F as bits 8 to 11, 0xFEE = 4078, and its length
    // is the low nibble plus 3, so 5. DC FF is position 4060 and length 18: the blanks just before
    // the first write position.
    struct Case {
        const char* name;
        Bytes input;
        Bytes stream;
    } cases[] = {
        {"literal then a match repeating itself", bytes_of("aaaaaa"), {0x01, 0x61, 0xEE, 0xF2}},
        {"blanks matched in the preset ring", Bytes(18, ' '), {0x00, 0xDC, 0xFF}},
        {"match of the shortest length", bytes_of("aaaa"), {0x01, 0x61, 0xEE, 0xF0}},
        {"three literals then their repeat",
         bytes_of("abcabc"),
         {0x07, 0x61, 0x62, 0x63, 0xEE, 0xF0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Guard bytes behind the destination's length must stay untouched.
        Bytes out(c.input.size() + 8, 0xCC);
        int n = graph_compress(c.input.data(), out.data(), static_cast<int>(c.input.size()));
        // Has to be an ASSERT, because a result of -1 would put the end of the range compared next
        // before its beginning.
        ASSERT_EQ(n, static_cast<int>(c.stream.size()));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + n), c.stream);
        // The guard starts at the input's length, not at n: the packer may use the whole
        // destination even when its stream is shorter.
        EXPECT_EQ(Bytes(out.begin() + static_cast<long>(c.input.size()), out.end()),
                  Bytes(8, 0xCC));

        Bytes back(c.input.size());
        EXPECT_EQ(graph_decompress(c.stream.data(), static_cast<int>(c.stream.size()), back.data(),
                                   static_cast<int>(back.size())),
                  0);
        EXPECT_EQ(back, c.input);
    }
}

// Flag 07 marks three literals, and its five clear bits would announce matches. Reaching the
// length of 3 must end the work before those are looked for.
TEST(GraphDecompress, ReadsThreeLiteralsInOneGroup) {
    const Bytes stream = {0x07, 0x61, 0x62, 0x63};
    Bytes out(3);
    ASSERT_EQ(graph_decompress(stream.data(), 4, out.data(), 3), 0);
    EXPECT_EQ(out, bytes_of("abc"));
}

// A literal costs one byte, a match two, and a group of up to eight items one flag byte. So "abc"
// costs 1 + 3 and "x" 1 + 1, both over the limit, while "aaaa" costs 1 + 1 + 2, exactly its own
// length.
TEST(GraphCompress, RefusesStreamLongerThanInputButAcceptsExactFit) {
    struct Case {
        const char* name;
        Bytes input;
        int expected;
    } cases[] = {
        // The four bytes 07 61 62 63 do not fit where the three came from.
        {"three literals need four bytes", bytes_of("abc"), -1},
        {"literal and match fill exactly four", bytes_of("aaaa"), 4},
        {"a single byte needs its flag byte", bytes_of("x"), -1},
        {"nothing to compress", Bytes(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The destination is exactly as long as the input: the compressor
        // must not write behind it (the sanitizer build checks).
        Bytes out(c.input.size());
        EXPECT_EQ(graph_compress(c.input.data(), out.data(), static_cast<int>(c.input.size())),
                  c.expected);
    }
}

// As literals alone, 10000 bytes need another 1250 flag bytes. A match of three random bytes turns
// up in a 4096-byte ring about once in 4096 tries, far too seldom to win that back.
TEST(GraphCompress, RandomBytesDoNotFit) {
    Lcg lcg{12345};
    Bytes in(10000);
    for (uint8_t& b : in) b = static_cast<uint8_t>(lcg.next());
    int result;
    compress(in, &result);
    EXPECT_EQ(result, -1);
}

TEST(GraphCompress, RoundTripsThroughDecompress) {
    // The generators below share this state by reference, and the case list evaluates them from
    // top to bottom. A new case that draws numbers changes the data of those after it.
    Lcg lcg{99};
    auto automap = [&] {
        // Mostly zero, with runs of set bits, like the automap's tile bitmaps.
        Bytes b(10000, 0);
        for (int run = 0; run < 60; ++run) {
            size_t at = lcg.next() % b.size();
            size_t length = 1 + lcg.next() % 40;
            uint8_t v = static_cast<uint8_t>(1 + lcg.next() % 255);
            for (size_t i = at; i < at + length && i < b.size(); ++i) b[i] = v;
        }
        return b;
    };
    auto small_alphabet = [&](size_t n) {
        Bytes b(n);
        // The remainder is 0 to 3, so the string's closing zero is never picked.
        for (uint8_t& x : b) x = static_cast<uint8_t>("abcd"[lcg.next() % 4]);
        return b;
    };
    auto phrase = [](size_t n) {
        const std::string words = "the quick brown fox jumps over the lazy dog ";
        Bytes b;
        while (b.size() < n) b.insert(b.end(), words.begin(), words.end());
        b.resize(n);
        return b;
    };
    // The opening blanks can match ring bytes that nothing has written yet, so this round trip
    // works only if both directions preset the ring alike.
    auto blanks_then_text = [] {
        Bytes b(40, ' ');
        Bytes t = bytes_of("     x     y        ");
        b.insert(b.end(), t.begin(), t.end());
        return b;
    };
    // Past the ring's length the trees lose old positions and the mirror
    // behind the ring's end comes into play.
    auto long_periodic = [&] {
        Bytes b(30000);
        // 7i % 251 runs from 0 to 250, and dividing by 50 leaves the values 0 to 5. The pattern
        // repeats every 251 bytes, well inside the ring, while the whole input passes round the
        // ring more than seven times.
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((i * 7) % 251 / 50);
        return b;
    };
    struct Case {
        const char* name;
        Bytes input;
    } cases[] = {
        {"automap bitmap", automap()},
        {"all zero", Bytes(10000, 0)},
        {"one byte repeated", Bytes(5000, 0x41)},
        {"small alphabet", small_alphabet(10000)},
        {"repeated phrase", phrase(9000)},
        {"blanks then text", blanks_then_text()},
        {"longer than the ring", long_periodic()},
        {"small alphabet longer than the ring", small_alphabet(20000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int n;
        Bytes stream = compress(c.input, &n);
        ASSERT_GT(n, 0);
        Bytes back(c.input.size());
        ASSERT_EQ(graph_decompress(stream.data(), n, back.data(), static_cast<int>(back.size())),
                  0);
        EXPECT_EQ(back, c.input);
    }
}

TEST(GraphCompress, ReportsFailedAllocation) {
    g_debug_text.clear();
    debug_register_func(capture_debug);
    Bytes in = bytes_of("aaaaaa");
    Bytes out(in.size());
    plat_test_fail_heap(0, -1);
    int compressed = graph_compress(in.data(), out.data(), 6);
    // Read as a stream, these six bytes are valid: flag 0x61 gives one literal and then two
    // matches of length 4, enough for the six bytes asked for. The -1 therefore comes from the
    // failed allocation and not from bad input.
    int expanded = graph_decompress(in.data(), 6, out.data(), 6);
    // Both hooks are undone before the results are checked, so the checks do not run with a
    // failing heap.
    plat_test_fail_heap(0, 0);
    debug_register_func(nullptr);
    EXPECT_EQ(compressed, -1);
    EXPECT_EQ(expanded, -1);
    EXPECT_NE(g_debug_text.find("\nGRAPHLIB: Error allocating compression buffers!\n"),
              std::string::npos);
    EXPECT_NE(g_debug_text.find("\nGRAPHLIB: Error allocating decompression buffer!\n"),
              std::string::npos);
}

TEST(GraphDecompress, StopsAtTheLengthInsideAMatch) {
    const Bytes stream = {0x01, 0x61, 0xEE, 0xF2};
    // The stream holds one literal and a match of five. At length 3 just two bytes of the match
    // are copied, and the call still succeeds; length 0 succeeds without writing.
    for (int length = 0; length <= 6; ++length) {
        SCOPED_TRACE(length);
        Bytes out(8, 0xCC);
        ASSERT_EQ(graph_decompress(stream.data(), 4, out.data(), length), 0);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], i < length ? 'a' : 0xCC) << "byte " << i;
    }
}

TEST(GraphDecompress, FailsWhenTheInputEndsEarly) {
    // Here the length asks for more than the stream can give, and each case runs dry at a
    // different read: a flag byte, a literal, the second half of a match, or the flag byte of the
    // next group.
    struct Case {
        const char* name;
        Bytes stream;
        int length;
    } cases[] = {
        {"no input at all", {}, 1},
        {"flag byte only", {0x01}, 1},
        {"match cut after its first byte", {0x01, 0x61, 0xEE}, 6},
        {"input runs out before the length", {0x01, 0x61, 0xEE, 0xF2}, 7},
        {"second group's flag byte missing", {0xFF, 1, 2, 3, 4, 5, 6, 7, 8}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An exactly sized heap copy, so a read behind it trips the sanitizer.
        std::vector<uint8_t> input(c.stream);
        Bytes out(static_cast<size_t>(c.length));
        EXPECT_EQ(
            graph_decompress(input.data(), static_cast<int>(input.size()), out.data(), c.length),
            -1);
    }
}

TEST(GraphDecompress, MatchPositionsWrapAroundTheRing) {
    // Eighteen literals fill ring positions 4078 to 4095, so the write
    // position is back at 0; a match at 4094 of length 4 reads 4094, 4095 and
    // then positions 0 and 1, which it has just written itself.
    Bytes stream = {0xFF, 'A', 'B', 'C', 'D', 'E', 'F',  'G', 'H', 0xFF, 'I', 'J',
                    'K',  'L', 'M', 'N', 'O', 'P', 0x03, 'Q', 'R', 0xFE, 0xF1};
    // Flag 03 makes Q and R literals at 4094 and 4095. FE F1 is then position 0xFFE = 4094 and
    // length 1 + 3, so 18 + 4 bytes come out.
    Bytes out(22);
    ASSERT_EQ(graph_decompress(stream.data(), static_cast<int>(stream.size()), out.data(), 22), 0);
    EXPECT_EQ(std::string(out.begin(), out.end()), "ABCDEFGHIJKLMNOPQRQRQR");
}

// ---- colours and blitters ----

TEST(GraphColor, IntensityIsTheLargestComponent) {
    load_test_palette();
    struct Case {
        int index;
        int expected;
    } cases[] = {{0, 0}, {1, 1}, {14, 14}, {31, 31}, {32, 31}, {33, 10}};
    for (const Case& c : cases) {
        EXPECT_EQ(graph_color_intensity(c.index), c.expected) << "index " << c.index;
    }
}

TEST(GraphGray, MapsEachColourToTheGrayOfItsLightness) {
    // The palette holds gray level n at entry n, so a resulting pixel can be read directly as a
    // level. Divisions round down: entry 1 gives 2 * 8 / 17 = 0, and white gives 62 * 8 / 17 = 29,
    // which leaves grays 30 and 31 unused.
    load_test_palette();
    graph_build_gray_table(0, 255);
    struct Case {
        int index;
        int gray;  // the palette entry of the expected gray level
    } cases[] = {
        {0, 0},   {32, 14},  // (31 + 0) * 8 / 17
        {33, 5},             // (10 + 1) * 8 / 17
        {17, 16},            // (17 + 17) * 8 / 17
        {31, 29},            // the lightest gray reachable
        {1, 0},
    };
    for (const Case& c : cases) {
        unsigned char pixel = static_cast<unsigned char>(c.index);
        graph_gray_rect(&pixel, 1, 1, 1);
        EXPECT_EQ(pixel, c.gray) << "index " << c.index;
    }
}

TEST(GraphGray, BadRangesChangeNothingAndARangeOnlyItsEntries) {
    load_test_palette();
    graph_build_gray_table(0, 255);
    // Entry 32 turns pure green (still level 14), entry 33 white (level 29);
    // entry 1 turns white as well.
    load_palette({0, 31, 0}, {31, 31, 31}, 1);
    // A bad range is ignored whole, not clipped. Clipping -1..10 would rebuild entry 1, and
    // clipping 30..256 would rebuild entry 33; both are white by now and would turn into 29.
    graph_build_gray_table(-1, 10);
    graph_build_gray_table(10, 5);
    graph_build_gray_table(30, 256);
    unsigned char pixels[3] = {1, 33, 32};
    graph_gray_rect(pixels, 3, 1, 3);
    EXPECT_EQ(pixels[0], 0) << "entry 1 kept the gray of level 1";
    EXPECT_EQ(pixels[1], 5) << "entry 33 kept its old gray";
    EXPECT_EQ(pixels[2], 14);

    // Both ends belong to the range, so 33 to 33 builds exactly one entry.
    graph_build_gray_table(33, 33);
    unsigned char again[2] = {1, 33};
    graph_gray_rect(again, 2, 1, 2);
    EXPECT_EQ(again[0], 0) << "entry 1 lies outside the range built";
    EXPECT_EQ(again[1], 29);
}

TEST(GraphGray, TouchesOnlyTheRectangle) {
    load_test_palette();
    graph_build_gray_table(0, 255);
    // 4 x 3 buffer, pitch 4; gray the 2 x 2 rectangle at (1, 1).
    unsigned char buf[12];
    for (unsigned char& p : buf) p = 32;
    // Offset 5 is row 1 times pitch 4 plus column 1.
    graph_gray_rect(buf + 5, 2, 2, 4);
    const unsigned char expected[12] = {32, 32, 32, 32, 32, 14, 14, 32, 32, 14, 14, 32};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(buf[i], expected[i]) << "pixel " << i;
}

TEST(GraphBlit, BitsDrawSetBitsMostSignificantFirst) {
    // Two rows of 16 bits; rectangle bits 3..10 of rows 0..1.
    const unsigned char bitmap[4] = {0b00010110, 0b10100000, 0b11111111, 0b00000001};
    unsigned char dest[3 * 10];
    for (unsigned char& p : dest) p = '.';
    // The edges are inclusive: bits 3 to 10 are eight pixels and cross from the first byte of the
    // row into the second. They land from row 1, column 1 of the ten-wide buffer, and clear bits
    // leave the dots alone.
    graph_blit_bits(3, 0, 10, 1, dest, 1, bitmap, 1, 16, 10, '#');
    const std::string expected =
        ".........."
        ".#.##.#.#."   // bits 3..10 of row 0: 1 0 1 1 0 1 0 1
        ".#####....";  // bits 3..10 of row 1: 1 1 1 1 1 0 0 0
    EXPECT_EQ(std::string(dest, dest + 30), expected);
}

TEST(GraphBlit, BitsStartAtTheTopRowAndLeftBit) {
    const unsigned char bitmap[3] = {0x00, 0x00, 0b00000011};  // row 2 of 8-bit rows
    unsigned char dest[4] = {0, 0, 0, 0};
    // Counted from the left, bits 6 and 7 are the two lowest bits of the byte. Reading from the
    // other end, or from row 0 or 1, would find zeros and draw nothing.
    graph_blit_bits(6, 2, 7, 2, dest, 0, bitmap, 1, 8, 4, 9);
    EXPECT_EQ(dest[0], 0);
    EXPECT_EQ(dest[1], 9);
    EXPECT_EQ(dest[2], 9);
    EXPECT_EQ(dest[3], 0);
}

TEST(GraphBlit, BlendUsesTheSourceLowNibbleAsTheTableRow) {
    std::vector<unsigned char> table(16 * 256);
    // An entry records how it was reached: its high nibble is the row and its low nibble that of
    // the old pixel. Source F5 over 2 therefore gives 0x52. Without dropping the F, the row would
    // lie far behind the table's end.
    for (int row = 0; row < 16; ++row) {
        for (int d = 0; d < 256; ++d)
            table[row * 256 + d] = static_cast<unsigned char>(row * 16 + d % 16);
    }
    // 3 x 2 rectangle in buffers of pitch 4 (source) and 5 (destination).
    const unsigned char src[8] = {0x03, 0xF5, 0x10, 0xEE, 0x0A, 0x21, 0x7F, 0xEE};
    unsigned char dst[10] = {1, 2, 3, 99, 99, 4, 5, 6, 99, 99};
    graph_blend_by_table(src, 3, 2, 4, dst, 5, table.data());
    const unsigned char expected[10] = {0x31, 0x52, 0x03, 99, 99, 0xA4, 0x15, 0xF6, 99, 99};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(dst[i], expected[i]) << "pixel " << i;
}

TEST(GraphBlit, FillMaskPaintsWhereTheSourceIsSet) {
    const unsigned char src[6] = {0, 1, 0, 7, 0, 0xFF};
    unsigned char dst[6] = {5, 5, 5, 5, 5, 5};
    // The source's 0xFF sits in column 2, outside the two-wide rectangle, so its pixel stays 5.
    // Within the rectangle 1 and 7 paint alike.
    graph_fill_mask(src, 2, 2, 3, dst, 3, 8);
    const unsigned char expected[6] = {5, 8, 5, 8, 5, 5};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(dst[i], expected[i]) << "pixel " << i;
}

// ---- IFF images ----

void put_be32(Bytes* b, uint32_t v) {
    // IFF numbers are big-endian. The shift has to be signed, as the loop ends when it drops to
    // -8.
    for (int shift = 24; shift >= 0; shift -= 8) b->push_back(static_cast<uint8_t>(v >> shift));
}

void put_tag(Bytes* b, const char* tag) {
    for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(tag[i]));
}

// The stated chunk lengths are kept apart from the bytes really written, so a test can make them
// disagree. The defaults agree: 256 entries of 3 bytes are 768, and the header fields take 20.
struct LbmParts {
    int width = 4;
    uint32_t bmhd_length = 20;
    bool with_cmap = true;
    uint32_t cmap_length = 768;
    int cmap_entries = 256;
    Bytes body;
    int64_t body_length = -1;  // -1: the body's size
};

// An ILBM file laid out by hand: FORM header, BMHD (width, height, the rest
// zero), CMAP (entry 0 red, entry 5 gray (14, 14, 14), entry 6 red), BODY.
Bytes make_lbm(const LbmParts& p) {
    Bytes b;
    put_tag(&b, "FORM");
    // The FORM length stays 0, so the tests that load successfully also show that the loader does
    // not depend on it.
    put_be32(&b, 0);
    put_tag(&b, "ILBM");
    put_tag(&b, "BMHD");
    put_be32(&b, p.bmhd_length);
    b.push_back(static_cast<uint8_t>(p.width >> 8));
    b.push_back(static_cast<uint8_t>(p.width));
    b.push_back(0);
    b.push_back(2);  // height 2, which the reader does not use
    b.insert(b.end(), 16, 0);
    if (p.with_cmap) {
        put_tag(&b, "CMAP");
        put_be32(&b, p.cmap_length);
        for (int i = 0; i < p.cmap_entries; ++i) {
            uint8_t rgb[3] = {0, 0, 0};
            // 255 falls to 5-bit level 31 and 112 to level 14, so with the test palette these
            // colours match entries 32 and 14 exactly.
            if (i == 0 || i == 6) rgb[0] = 255;
            if (i == 5) rgb[0] = rgb[1] = rgb[2] = 112;
            b.insert(b.end(), rgb, rgb + 3);
        }
    }
    put_tag(&b, "BODY");
    put_be32(&b, static_cast<uint32_t>(p.body_length < 0 ? p.body.size() : p.body_length));
    b.insert(b.end(), p.body.begin(), p.body.end());
    return b;
}

// The window's edges are inclusive. The result is the picture's own width, whatever the window's
// size, or -1 on failure.
int load(const Bytes& file, unsigned char* dest, int left, int top, int right, int bottom) {
    write_host_file("pic.lbm", file);
    return graph_load_lbm("pic.lbm", dest, left, top, right, bottom);
}

TEST(GraphLoadLbm, DecodesRunsAndLiteralsIntoThePackedWindow) {
    load_test_palette();
    LbmParts p;
    // Row 0: literal 0 5 6 0; row 1: run of four 5s; row 2: literal 6 6 0 5.
    p.body = {0x03, 0, 5, 6, 0, 0xFD, 5, 0x03, 6, 6, 0, 5};
    // The window is columns 1..2 of rows 0..2.
    unsigned char dest[6 + 1];
    std::fill(dest, dest + 7, 0xCC);
    EXPECT_EQ(load(make_lbm(p), dest, 1, 0, 2, 2), 4);
    // CMAP 5 is gray 14 (palette entry 14), CMAP 6 red (entry 32).
    const unsigned char expected[7] = {14, 32, 14, 14, 32, 0, 0xCC};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(dest[i], expected[i]) << "byte " << i;
}

TEST(GraphLoadLbm, PixelZeroStaysZeroWhateverTheColourMapSays) {
    load_test_palette();
    LbmParts p;
    p.width = 2;
    p.body = {0x01, 0, 6};
    unsigned char dest[2] = {0xCC, 0xCC};
    EXPECT_EQ(load(make_lbm(p), dest, 0, 0, 1, 0), 2);
    EXPECT_EQ(dest[0], 0) << "CMAP entry 0 is red, pixel 0 is still 0";
    EXPECT_EQ(dest[1], 32);
}

TEST(GraphLoadLbm, RunOfControl128Repeats129Times) {
    load_test_palette();
    LbmParts p;
    p.width = 200;
    // The usual form of this packing treats 128 as a no-op, but here it is a run like the others:
    // 257 - 128 = 129. The body ends there, and the other 71 columns stay untouched.
    p.body = {0x80, 5};
    std::vector<unsigned char> dest(200, 0xCC);
    EXPECT_EQ(load(make_lbm(p), dest.data(), 0, 0, 199, 0), 200);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(dest[i], i < 129 ? 14 : 0xCC) << "column " << i;
}

TEST(GraphLoadLbm, WindowLargerThanThePictureGetsEveryPixelPacked) {
    load_test_palette();
    LbmParts p;
    p.width = 2;
    p.body = {0x03, 5, 6, 6, 5};
    std::vector<unsigned char> dest(10 * 10, 0xCC);
    EXPECT_EQ(load(make_lbm(p), dest.data(), 0, 0, 9, 9), 2);
    // Rows follow each other at the picture's width of 2, not the window's 10: the second row
    // starts at byte 2.
    const unsigned char expected[5] = {14, 32, 32, 14, 0xCC};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(dest[i], expected[i]) << "byte " << i;
}

TEST(GraphLoadLbm, BodyEndingInsideARunEndsThePicture) {
    load_test_palette();
    LbmParts p;
    p.body = {0x05, 5, 6};  // a literal stretch of 6 with only 2 bytes
    unsigned char dest[8];
    std::fill(dest, dest + 8, 0xCC);
    EXPECT_EQ(load(make_lbm(p), dest, 0, 0, 3, 1), 4);
    EXPECT_EQ(dest[0], 14);
    EXPECT_EQ(dest[1], 32);
    EXPECT_EQ(dest[2], 0xCC);
}

// The bytes as a gzip file holds them.
Bytes gzipped(const Bytes& raw) {
    z_stream z = {};
    // 15 is the largest window size, and the added 16 asks zlib for a gzip wrapper in place of its
    // own.
    EXPECT_EQ(deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY),
              Z_OK);
    // compressBound allows for the shorter zlib wrapper; the extra 32 bytes make room for gzip's,
    // so that one deflate call can finish.
    Bytes out(compressBound(static_cast<uLong>(raw.size())) + 32);
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST(GraphLoadLbm, ReadsAGzipFile) {
    // The file layer cannot tell a gzip file's length; its chunks still read.
    load_test_palette();
    LbmParts p;
    p.width = 2;
    p.body = {0x01, 5, 6, 0xFF, 6};
    Bytes file = gzipped(make_lbm(p));
    ASSERT_EQ(file[0], 0x1F);
    ASSERT_EQ(file[1], 0x8B);
    unsigned char dest[4] = {0xCC, 0xCC, 0xCC, 0xCC};
    EXPECT_EQ(load(file, dest, 0, 0, 1, 1), 2);
    const unsigned char expected[4] = {14, 32, 32, 32};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dest[i], expected[i]) << "byte " << i;

    // A gzip file without a colour map is still refused.
    p.with_cmap = false;
    EXPECT_EQ(load(gzipped(make_lbm(p)), dest, 0, 0, 1, 1), -1);
}

TEST(GraphLoadLbm, RefusesBrokenFiles) {
    load_test_palette();
    // Starts from a picture that would load and applies one change, so a refusal can be traced to
    // that change.
    auto with = [](auto change) {
        LbmParts p;
        p.body = {0x03, 5, 5, 5, 5};
        change(p);
        return make_lbm(p);
    };
    Bytes cut_cmap = with([](LbmParts&) {});
    // The colour map's bytes start at 48, after the 12-byte FORM header, 28 bytes of BMHD and an
    // 8-byte chunk header. Cutting at 156 leaves 108 of its 768.
    cut_cmap.resize(48 + 8 + 100);  // inside the colour map
    Bytes no_bmhd = with([](LbmParts&) {});
    // Byte 12 is the B of BMHD, right behind the FORM header.
    no_bmhd[12] = 'X';
    Bytes no_body = with([](LbmParts&) {});
    // Takes away the five body bytes and the eight of the chunk header, so the file ends with the
    // colour map.
    no_body.resize(no_body.size() - 5 - 8);
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"no bitmap header", no_bmhd},
        {"no colour map", with([](LbmParts& p) { p.with_cmap = false; })},
        {"colour map cut short by the end of the file", cut_cmap},
        {"no body", no_body},
        {"width 0", with([](LbmParts& p) { p.width = 0; })},
        {"bitmap header shorter than its fields", with([](LbmParts& p) { p.bmhd_length = 2; })},
        {"colour map of fewer than 256 entries", with([](LbmParts& p) {
             // 100 entries of 3 bytes agree with the stated 300, so the chunk is well formed and
             // merely too small.
             p.cmap_length = 300;
             p.cmap_entries = 100;
         })},
        {"body longer than the file", with([](LbmParts& p) { p.body_length = 1000; })},
        {"empty file", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char dest[16];
        EXPECT_EQ(load(c.file, dest, 0, 0, 3, 3), -1);
    }
    unsigned char dest[4];
    EXPECT_EQ(graph_load_lbm("missing.lbm", dest, 0, 0, 1, 1), -1);
}

}  // namespace
