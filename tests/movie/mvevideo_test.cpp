/*
 * Tests the three block decoders of movie video, for coded blocks, full maps and skip bits, and
 * the check that an area lies inside the buffers. A test builds Frames, which fills two buffers
 * with telltale pixels and hands their size to mvevideo_setup(); a helper packs the map and data
 * bytes, and the decoder writes into the current buffer. The size is kept between calls, so a
 * decode must follow the setup of the Frames it works on. Areas are counted in blocks of 8 x 8
 * pixels, buffers in pixels. The decoders return 0, or -1 when they refuse.
 */
#include "movie/mvevideo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two buffers of width x height whose pixels all differ from their place's
// pixel in the other buffer, so that every copy shows where it came from.
struct Frames {
    int width, height, fields;
    std::vector<uint8_t> cur, oth;

    // Setting up the decoder here ties its size and field count to the Frames built last. Pixels
    // of the current buffer lie in 0 to 99 and those of the other in 100 to 199, so a value alone
    // tells which buffer it came from.
    Frames(int w, int h, int f = 1) : width(w), height(h), fields(f) {
        mvevideo_setup(w, h, f);
        for (int i = 0; i < w * h; ++i) {
            cur.push_back(uint8_t(i * 7 % 100));
            oth.push_back(uint8_t(100 + i * 11 % 100));
        }
    }
    // Hands out pointers into the two vectors, so the Frames must stay alive and the vectors keep
    // their size during the decode. The width doubles as the distance between rows.
    MveFrameBuffers buffers() { return {cur.data(), oth.data(), width}; }
    uint8_t& at(int x, int y) { return cur[size_t(y * width + x)]; }
    // The 8 x 8 block at (x, y) of a buffer, row by row.
    static std::vector<uint8_t> block(const std::vector<uint8_t>& b, int width, int x, int y) {
        // Takes the buffer and its width as arguments so that it serves both buffers. It reads
        // eight neighbouring rows whatever the field count, and (x, y) is in pixels and need not
        // be a multiple of 8, which the vector tests rely on.
        std::vector<uint8_t> out;
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) out.push_back(b[size_t((y + r) * width + x + c)]);
        }
        return out;
    }
    std::vector<uint8_t> cur_block(int x, int y) const { return block(cur, width, x, y); }
};

// Position and size are in blocks, so x = 1 is pixel 8. The header keeps a pointer to the data
// without copying it, so the vector passed in has to outlive the decode; the tests hold it in a
// named variable or decode within the same expression.
MveVideoHeader header(int x, int y, int w, int h, const std::vector<uint8_t>& data) {
    return MveVideoHeader{uint16_t(x), uint16_t(y), uint16_t(w),          uint16_t(h),
                          0,           data.data(), uint32_t(data.size())};
}

// Runs the coded block decoder over an area. A map byte covers a pair of neighbouring blocks: its
// low four bits are the left block's code, its high four bits the right one's.
int coded(Frames* f, int x, int y, int w, int h, const std::vector<uint8_t>& map,
          const std::vector<uint8_t>& data) {
    return mvevideo_decode_coded(header(x, y, w, h, data), map.data(), uint32_t(map.size()),
                                 f->buffers());
}

// The rows of a block as text: one digit a pixel for small values.
std::vector<std::string> rows_of(const std::vector<uint8_t>& block) {
    std::vector<std::string> rows;
    for (int r = 0; r < 8; ++r) {
        std::string row;
        // Readable for values 0 to 9 alone, which is why the pattern cases below use no colour
        // above 9.
        for (int c = 0; c < 8; ++c) row += char('0' + block[size_t(r * 8 + c)]);
        rows.push_back(row);
    }
    return rows;
}

// Pads a pattern's bytes to their full length, so a case has to spell out just the ones that
// matter.
std::vector<uint8_t> with(std::vector<uint8_t> bytes, size_t count, uint8_t fill = 0) {
    bytes.resize(count, fill);
    return bytes;
}

// The order of the colours picks the layout. In code 7 a first colour below the second means a bit
// per pixel, and above it a bit per 2 x 2 square. In code 8 a rising first pair means quadrants; a
// falling one means halves, left and right if the second half's pair rises and top and bottom if
// it falls. Code 10 chooses the same way from the first two colours of each part. In code 9 the
// two pairs choose together: both rising gives pixels, both falling tall pairs.
TEST(CodedBlocks, PatternCodesPaintTheirLayouts) {
    struct Case {
        const char* name;
        // The lengths follow from the layout. Code 7 takes 2 colours and 8 bytes of bits, or 2 and
        // 2 for squares. Code 8 takes 4 x (2 + 2) = 16 for quadrants or 2 x (2 + 4) = 12 for
        // halves. Code 9 takes 4 colours and 16, 8 or 4 bytes, and code 10 takes 4 x (4 + 4) = 32
        // or 2 x (4 + 8) = 24.
        std::vector<uint8_t> data;  // code's bytes
        int code;
        // Bits are used from the lowest up. With two colours a set bit picks the second one. With
        // four colours two bits pick one: 0xE4 reads 0, 1, 2, 3 and 0x1B reads 3, 2, 1, 0, so
        // colours 1 2 3 4 give "1234" and then "4321".
        std::vector<std::string> rows;
    } cases[] = {
        {"7 pixels, bit 0 leftmost",
         with({5, 9, 0x01}, 10),
         7,
         {"95555555", "55555555", "55555555", "55555555", "55555555", "55555555", "55555555",
          "55555555"}},
        {"7 squares",
         {9, 5, 0x01, 0x00},
         7,
         {"55999999", "55999999", "99999999", "99999999", "99999999", "99999999", "99999999",
          "99999999"}},
        {"7 squares, the last bit",
         {9, 5, 0x00, 0x80},
         7,
         {"99999999", "99999999", "99999999", "99999999", "99999999", "99999999", "99999955",
          "99999955"}},
        // Quadrants top-left, bottom-left, top-right, bottom-right.
        {"8 quadrants",
         {1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0x01, 0x80, 7, 8, 0xFF, 0xFF},
         8,
         {"11116555", "11115555", "11115555", "11115556", "33338888", "33338888", "33338888",
          "33338888"}},
        {"8 halves left and right",
         {2, 1, 0x01, 0, 0, 0, 3, 4, 0, 0, 0, 0x80},
         8,
         {"12223333", "22223333", "22223333", "22223333", "22223333", "22223333", "22223333",
          "22223334"}},
        {"8 halves top and bottom",
         {2, 1, 0x80, 0, 0, 0, 4, 3, 0x01, 0, 0, 0},
         8,
         {"22222221", "22222222", "22222222", "22222222", "34444444", "44444444", "44444444",
          "44444444"}},
        {"9 pixels",
         with({1, 2, 3, 4, 0xE4, 0x1B}, 20),
         9,
         {"12344321", "11111111", "11111111", "11111111", "11111111", "11111111", "11111111",
          "11111111"}},
        {"9 squares",
         {1, 2, 4, 3, 0xE4, 0, 0, 0x1B},
         9,
         {"11224433", "11224433", "11111111", "11111111", "11111111", "11111111", "33442211",
          "33442211"}},
        {"9 wide pairs",
         with({2, 1, 3, 4, 0xE4}, 12),
         9,
         {"22113344", "22222222", "22222222", "22222222", "22222222", "22222222", "22222222",
          "22222222"}},
        {"9 tall pairs",
         with({2, 1, 4, 3, 0xE4, 0x1B}, 12),
         9,
         {"21433412", "21433412", "22222222", "22222222", "22222222", "22222222", "22222222",
          "22222222"}},
        {"10 quadrants",
         with({1, 2, 3, 4, 0xE4, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0, 0x1B,
               1, 1, 1, 1, 0,    0, 0, 0, 9, 8, 7, 6, 0, 0, 0, 0xFF},
              32),
         10,
         {"12341111", "11111111", "11111111", "11111111", "55559999", "55559999", "55559999",
          "87656666"}},
        {"10 halves left and right",
         {3, 1, 2, 4, 0xE4, 0, 0, 0, 0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0x1B},
         10,
         {"31245555", "33335555", "33335555", "33335555", "33335555", "33335555", "33335555",
          "33338765"}},
        {"10 halves top and bottom",
         {3, 1, 2, 4, 0xE4, 0x1B, 0, 0, 0, 0, 0, 0, 6, 5, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0xE4},
         10,
         {"31244213", "33333333", "33333333", "33333333", "66666666", "66666666", "66666666",
          "66666578"}},
        {"12 grid",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6, 7},
         12,
         {"11223344", "11223344", "55667788", "55667788", "99112233", "99112233", "44556677",
          "44556677"}},
        {"13 quarters: top-left, top-right, bottom-left, bottom-right",
         {1, 2, 3, 4},
         13,
         {"11112222", "11112222", "11112222", "11112222", "33334444", "33334444", "33334444",
          "33334444"}},
        {"14 one colour",
         {7},
         14,
         {"77777777", "77777777", "77777777", "77777777", "77777777", "77777777", "77777777",
          "77777777"}},
        {"15 checkerboard",
         {3, 4},
         15,
         {"34343434", "43434343", "34343434", "43434343", "34343434", "43434343", "34343434",
          "43434343"}},
    };
    for (const Case& c : cases) {
        Frames f(16, 8);
        std::vector<uint8_t> right_before = f.cur_block(8, 0);
        // The pattern in the left block, the right one kept.
        ASSERT_EQ(coded(&f, 0, 0, 2, 1, {uint8_t(0x10 | c.code)}, c.data), 0) << c.name;
        EXPECT_EQ(rows_of(f.cur_block(0, 0)), c.rows) << c.name;
        EXPECT_EQ(f.cur_block(8, 0), right_before) << c.name;
        // One byte short of the pattern: refused, the block left as it was.
        Frames g(16, 8);
        std::vector<uint8_t> before = g.cur_block(0, 0);
        // The sizes above are exact, so one byte less must be noticed before the first pixel is
        // painted. Code 14 is left with no data at all.
        std::vector<uint8_t> short_data(c.data.begin(), c.data.end() - 1);
        EXPECT_EQ(coded(&g, 0, 0, 2, 1, {uint8_t(0x10 | c.code)}, short_data), -1) << c.name;
        EXPECT_EQ(g.cur_block(0, 0), before) << c.name;
    }
}

// In codes 2 and 3 one byte holds both parts of the vector. Below 56 it runs in rows of 7: byte 55
// is 8 + 55 % 7 = 14 across and 55 / 7 = 7 down. From 56 on it runs in rows of 29 starting at
// (-14, 8). Code 3 takes the same vector with both signs turned. Code 4 holds two values of four
// bits, each less 8, and code 5 two signed bytes, across and then down.
TEST(CodedBlocks, CopiesTakeTheirVectorsFromEitherBuffer) {
    // 6 x 4 blocks: the block decoded sits at (16, 16), block column 2, row 2.
    struct Case {
        const char* name;
        int code;
        std::vector<uint8_t> data;
        bool from_other;
        int dx, dy;
    } cases[] = {
        {"0: the same place in the other buffer", 0, {}, true, 0, 0},
        {"2, byte 0: the next block to the right", 2, {0}, false, 8, 0},
        {"2, byte 55: the last of the right side", 2, {55}, false, 14, 7},
        {"2, byte 56: the first below", 2, {56}, false, -14, 8},
        {"3, byte 56: negated", 3, {56}, false, 14, -8},
        {"3, byte 0", 3, {0}, false, -8, 0},
        {"4, byte 0x00: up and left", 4, {0x00}, true, -8, -8},
        {"4, byte 0xFF", 4, {0xFF}, true, 7, 7},
        {"4, byte 0x88: in place", 4, {0x88}, true, 0, 0},
        {"5, signed bytes", 5, {0xF0, 0x08}, true, -16, 8},
    };
    for (const Case& c : cases) {
        // Just large enough: the vectors reach from row 0 (16 - 16 = 0 columns, 16 - 8 rows) down
        // to row 16 + 8 + 7 = 31, the last one.
        Frames f(48, 32);
        // Taken before the decode, from the buffer the code is expected to read.
        std::vector<uint8_t> want =
            Frames::block(c.from_other ? f.oth : f.cur, 48, 16 + c.dx, 16 + c.dy);
        // The first pair of the row keeps its blocks; the copy is the third block.
        ASSERT_EQ(coded(&f, 0, 2, 6, 1, {0x11, uint8_t(0x10 | c.code), 0x11}, c.data), 0) << c.name;
        EXPECT_EQ(f.cur_block(16, 16), want) << c.name;
    }
    // Table A's far end: byte 255 is (11, 14), which needs room below.
    Frames f(48, 40);
    // Here 255 - 56 = 199, so the vector is -14 + 199 % 29 = 11 across and 8 + 199 / 29 = 14 down.
    std::vector<uint8_t> want = Frames::block(f.cur, 48, 11, 14);
    ASSERT_EQ(coded(&f, 0, 0, 2, 1, {0x12}, {255}), 0);
    EXPECT_EQ(f.cur_block(0, 0), want);
}

// A map byte whose low code is 6 is a run: it keeps as many pairs as its high four bits plus 2, so
// 0x06 keeps two pairs, 0x26 four and 0xF6 seventeen. A 6 on the high side is no run and keeps
// just the right block.
TEST(CodedBlocks, MapBytesSkipRunsAndAreaEnds) {
    {
        // 0x10: the left block from the other buffer, the right one kept.
        Frames f(16, 8);
        std::vector<uint8_t> left = Frames::block(f.oth, 16, 0, 0), right = f.cur_block(8, 0);
        ASSERT_EQ(coded(&f, 0, 0, 2, 1, {0x10}, {}), 0);
        EXPECT_EQ(f.cur_block(0, 0), left);
        EXPECT_EQ(f.cur_block(8, 0), right);
    }
    {
        // 0x26 at the start of a 4-pair row keeps the whole row; the next map
        // byte is the first pair of the next row.
        Frames f(64, 16);
        std::vector<uint8_t> before = f.cur;
        // 0x26 uses up row 0 without touching the data, so 0xEE paints the first pair of row 1
        // with 1 and 2, and the three 0x11 bytes keep the rest of that row.
        ASSERT_EQ(coded(&f, 0, 0, 8, 2, {0x26, 0xEE, 0x11, 0x11, 0x11}, {1, 2}), 0);
        for (int x = 0; x < 64; ++x) {
            for (int y = 0; y < 8; ++y) ASSERT_EQ(f.at(x, y), before[size_t(y * 64 + x)]);
        }
        EXPECT_EQ(f.at(0, 8), 1);
        EXPECT_EQ(f.at(8, 8), 2);
        EXPECT_EQ(f.at(16, 8), before[8 * 64 + 16]);
    }
    {
        // A run goes on into the next row (0x06: the last pair of row 0 and
        // the first of row 1), and is cut at the area's last block.
        Frames f(32, 16);
        std::vector<uint8_t> before = f.cur;
        // Row 0 is two pairs wide: 0xEE paints the first, 0x06 covers the second and the first of
        // row 1, and the last 0xEE is left with the colours 3 and 4.
        ASSERT_EQ(coded(&f, 0, 0, 4, 2, {0xEE, 0x06, 0xEE}, {1, 2, 3, 4}), 0);
        EXPECT_EQ(f.at(0, 0), 1);
        EXPECT_EQ(f.at(8, 0), 2);
        EXPECT_EQ(f.at(16, 0), before[16]);
        EXPECT_EQ(f.at(24, 0), before[24]);
        EXPECT_EQ(f.at(0, 8), before[8 * 32]);
        EXPECT_EQ(f.at(8, 8), before[8 * 32 + 8]);
        EXPECT_EQ(f.at(16, 8), 3) << "the pair after the run";
        EXPECT_EQ(f.at(24, 8), 4);
        Frames g(32, 8);
        EXPECT_EQ(coded(&g, 0, 0, 4, 1, {0xEE, 0xF6}, {1, 2}), 0) << "a run of 17 pairs, 1 left";
        EXPECT_EQ(g.at(0, 0), 1);
    }
    {
        // An odd width decodes each row's whole pairs; a code 6 on the right
        // leaves its block.
        Frames f(24, 16);
        std::vector<uint8_t> before = f.cur;
        // Three blocks make one whole pair, so a row has one map byte and the third block has
        // none. In 0x6E the high 6 reads no data, which leaves the colours 2 and 3 for row 1.
        ASSERT_EQ(coded(&f, 0, 0, 3, 2, {0x6E, 0xEE}, {1, 2, 3}), 0);
        EXPECT_EQ(f.at(0, 0), 1);
        EXPECT_EQ(f.at(8, 0), before[8]) << "high code 6 keeps the block";
        EXPECT_EQ(f.at(16, 0), before[16]) << "the odd block stays";
        EXPECT_EQ(f.at(0, 8), 2);
        EXPECT_EQ(f.at(8, 8), 3);
        EXPECT_EQ(f.at(16, 8), before[8 * 24 + 16]);
    }
    {
        // Field count 2: rows of blocks stay 8 rows apart, the area starts at
        // y x 8 x 2.
        Frames f(16, 32, 2);
        std::vector<uint8_t> before = f.cur;
        // With two fields y = 1 means pixel row 1 x 8 x 2 = 16, and the one row of blocks covers
        // rows 16 to 23; the checks on rows 15 and 24 guard both edges.
        ASSERT_EQ(coded(&f, 0, 1, 2, 1, {0xEE}, {1, 2}), 0);
        EXPECT_EQ(f.at(0, 16), 1);
        EXPECT_EQ(f.at(15, 23), 2);
        EXPECT_EQ(f.at(0, 15), before[15 * 16]);
        EXPECT_EQ(f.at(0, 24), before[24 * 16]);
    }
}

// The vector cases keep the second block and make the third, at pixel (16, 0), copy from outside.
// Code 3 with byte 56 goes 8 rows up, to row -8; code 5 goes 127 pixels right in a buffer 32 wide;
// code 2 with byte 85 goes 9 rows down in a buffer 8 high.
TEST(CodedBlocks, RefusesDataThatRunsOutAndCopiesFromOutside) {
    struct Case {
        const char* name;
        std::vector<uint8_t> map, data;
    } cases[] = {
        {"map runs out", {0xEE}, {1, 2}},
        {"data runs out in the second pair", {0xEE, 0xEE}, {1, 2, 3}},
        {"vector above the buffer", {0x1E, 0x13}, {5, 56}},
        {"vector past the right end", {0x1E, 0x15}, {5, 127, 0}},
        {"vector below the buffer", {0x1E, 0x12}, {5, 56 + 29}},
    };
    for (const Case& c : cases) {
        Frames f(32, 8);
        std::vector<uint8_t> before = f.cur;
        EXPECT_EQ(coded(&f, 0, 0, 4, 1, c.map, c.data), -1) << c.name;
        // A refusal does not undo what was painted before it. The maps start with a low code 14,
        // so the first block holds the first data byte, 1 or 5, even though the decode failed.
        EXPECT_EQ(f.at(0, 0), 5 == c.data[0] || c.data[0] == 1 ? c.data[0] : before[0])
            << c.name << ": the blocks decoded before stay";
    }
}

// Rows count 8 pixels times the field count: with two fields y = 1 starts at row 16, already past
// the 16 rows here, while at y = 0 one row of blocks fills the height exactly. An empty area fits.
// The case x = 65535 makes sure that x + w is not cut to 16 bits, where 65536 would turn into 0.
TEST(CodedBlocks, AreasMustLieInsideTheBuffers) {
    struct Case {
        int x, y, w, h, fields;
        bool fits;
    } cases[] = {
        {0, 0, 4, 2, 1, true},  {2, 1, 2, 1, 1, true},      {3, 0, 2, 1, 1, false},
        {0, 2, 1, 1, 1, false}, {0, 0, 4, 1, 2, true},      {0, 1, 4, 1, 2, false},
        {0, 0, 0, 0, 1, true},  {65535, 0, 1, 1, 1, false},
    };
    for (const Case& c : cases) {
        mvevideo_setup(32, 16, c.fields);
        std::vector<uint8_t> none;
        EXPECT_EQ(mvevideo_area_fits(header(c.x, c.y, c.w, c.h, none)), c.fits ? 1 : 0)
            << c.x << "," << c.y << " " << c.w << "x" << c.h << " fields " << c.fields;
    }
}

// Lays a full map record out as the decoder reads it: a 16-bit code for each block, low byte
// first, then the pixels of the blocks that bring their own, 64 bytes apiece.
std::vector<uint8_t> full_map_data(const std::vector<uint16_t>& codes,
                                   const std::vector<std::vector<uint8_t>>& blocks) {
    std::vector<uint8_t> data;
    for (uint16_t code : codes) {
        data.push_back(uint8_t(code));
        data.push_back(uint8_t(code >> 8));
    }
    for (const auto& b : blocks) data.insert(data.end(), b.begin(), b.end());
    return data;
}

// A code of 0 takes new pixels from the data. The other codes are a base plus an offset in pixels
// from the block's own place: around 0x4000 the source is the current buffer, around 0xC000 the
// other one. So 0x4000 - 8 is the block just to the left and 0x4000 itself changes nothing.
TEST(FullMap, NewPixelsComeFirstAndCopiesReadTheBufferAsItStands) {
    std::vector<uint8_t> ones(64, 1), twos(64, 2);
    {
        // Block 1 copies block 0 (offset -8), which this record has just drawn;
        // 0x4000 copies a block onto itself, 0xC000 the other buffer's.
        Frames f(32, 8);
        // Saved before the decode, as the places they come from may be written by then.
        std::vector<uint8_t> third = f.cur_block(16, 0);
        std::vector<uint8_t> fourth = Frames::block(f.oth, 32, 24, 0);
        std::vector<uint8_t> data = full_map_data({0x0000, 0x4000 - 8, 0x4000, 0xC000}, {ones});
        ASSERT_EQ(mvevideo_decode_full_map(header(0, 0, 4, 1, data), f.buffers()), 0);
        EXPECT_EQ(f.cur_block(0, 0), ones);
        EXPECT_EQ(f.cur_block(8, 0), ones);
        EXPECT_EQ(f.cur_block(16, 0), third);
        EXPECT_EQ(f.cur_block(24, 0), fourth);
    }
    {
        // A source overlapping its block within a row is read pixel by pixel:
        // offset -1 repeats the pixel left of the block across it.
        Frames g(16, 8);
        std::vector<uint8_t> data2 = full_map_data({0x4000 - 1}, {});
        // Block 1 starts at pixel 8, so offset -1 reads pixel 7, writes it to 8, then reads 8
        // again. Copying a row in one piece would give a shifted row instead of a repeated pixel.
        ASSERT_EQ(mvevideo_decode_full_map(header(1, 0, 1, 1, data2), g.buffers()), 0);
        for (int r = 0; r < 8; ++r) {
            for (int c = 8; c < 16; ++c) {
                EXPECT_EQ(g.at(c, r), g.at(7, r)) << c << "," << r;
            }
        }
        // Offset +1 is a plain shift left.
        Frames h(24, 8);
        std::vector<uint8_t> shifted = h.cur_block(9, 0);
        std::vector<uint8_t> data3 = full_map_data({0x4001}, {});
        ASSERT_EQ(mvevideo_decode_full_map(header(1, 0, 1, 1, data3), h.buffers()), 0);
        EXPECT_EQ(h.cur_block(8, 0), shifted);
    }
    {
        // Field count 2: field 0's blocks, then field 1's, each block's rows
        // two buffer rows apart, field 1 one row lower.
        Frames f(8, 16, 2);
        std::vector<uint8_t> data = full_map_data({0, 0}, {ones, twos});
        // One block of height now stands for 16 rows and needs two codes, one per field, which is
        // why the ones end up on even rows and the twos on odd ones.
        ASSERT_EQ(mvevideo_decode_full_map(header(0, 0, 1, 1, data), f.buffers()), 0);
        for (int y = 0; y < 16; ++y) EXPECT_EQ(f.at(3, y), y % 2 == 0 ? 1 : 2) << y;
    }
    {
        // Codes or pixels that run out, and copies from outside.
        struct Case {
            const char* name;
            std::vector<uint8_t> data;
        } cases[] = {
            {"codes run out", {0, 0, 0}},
            {"pixels run out", full_map_data({0x4000, 0}, {std::vector<uint8_t>(63, 1)})},
            {"copy before the buffer", full_map_data({0x4000, 0x4000 - 9}, {})},
            {"copy after the buffer", full_map_data({0x4000, 0x4000 + 9}, {})},
            {"other buffer, before it", full_map_data({0x4000, 0xC000 - 9}, {})},
        };
        // In the copy cases the first code, 0x4000, is harmless, so the refusal must come from the
        // second block, at pixel 8. Offset -9 puts its source at -1, one pixel before the buffer.
        // Offset +9 takes its last pixel from 127 to 136, past the 128 there are.
        for (const Case& c : cases) {
            Frames f(16, 8);
            EXPECT_EQ(mvevideo_decode_full_map(header(0, 0, 2, 1, c.data), f.buffers()), -1)
                << c.name;
        }
    }
}

// Feeds the decoder its three separate streams: the skip words, the codes and the pixels, with
// 16-bit values stored low byte first. Skipped blocks have no code, so 'codes' lists those of the
// coded blocks alone. The area starts at (0, 0).
int skip_decode(Frames* f, const std::vector<uint16_t>& words, const std::vector<uint16_t>& codes,
                const std::vector<std::vector<uint8_t>>& blocks, int w, int h) {
    std::vector<uint8_t> skip, map, data;
    for (uint16_t v : words) {
        skip.push_back(uint8_t(v));
        skip.push_back(uint8_t(v >> 8));
    }
    for (uint16_t v : codes) {
        map.push_back(uint8_t(v));
        map.push_back(uint8_t(v >> 8));
    }
    for (const auto& b : blocks) data.insert(data.end(), b.begin(), b.end());
    return mvevideo_decode_skip_bits(header(0, 0, w, h, data), map.data(), uint32_t(map.size()),
                                     skip.data(), uint32_t(skip.size()), f->buffers());
}

// The lowest set bit of a word is an end mark, and the bits above it, read from the top down, say
// for one block after another whether it is coded. 0x5800 is 0101 1000 in its upper byte: the mark
// is bit 11 and the bits are 0, 1, 0, 1. 0x6000 carries just 0, 1, so four blocks need two of
// them. A word of 0 has no mark and carries sixteen 0s.
TEST(SkipBits, WordsCarryBitsAboveTheirLowestSetBit) {
    std::vector<uint8_t> ones(64, 1);
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        std::vector<bool> coded;  // the four blocks
    } cases[] = {
        {"0x8000 carries nothing; 0xC000 one bit of 1", {0x8000, 0xC000, 0x1000}, {1, 0, 0, 0}},
        {"0x0001: fifteen bits of 0", {0x0001}, {0, 0, 0, 0}},
        {"0x0000: sixteen bits of 0", {0x0000}, {0, 0, 0, 0}},
        {"bits from the top down", {0x5800}, {0, 1, 0, 1}},
        {"a word ends where its last set bit is", {0x6000, 0x6000}, {0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        Frames f(32, 8);
        std::vector<uint8_t> before = f.cur;
        std::vector<uint16_t> codes;
        std::vector<std::vector<uint8_t>> blocks;
        // Code and pixels are supplied for the coded blocks alone; the decoder must not use up
        // either for a skipped one.
        for (bool b : c.coded) {
            if (b) {
                codes.push_back(0);
                blocks.push_back(ones);
            }
        }
        ASSERT_EQ(skip_decode(&f, c.words, codes, blocks, 4, 1), 0) << c.name;
        for (int b = 0; b < 4; ++b) {
            // One pixel inside each block stands for the whole of it. Before the decode the four
            // places hold 41, 97, 53 and 9, so a 1 there shows that the block was painted.
            EXPECT_EQ(f.at(b * 8 + 3, 5),
                      c.coded[size_t(b)] ? 1 : before[size_t(5 * 32 + b * 8 + 3)])
                << c.name << ": block " << b;
        }
    }
    {
        // Both passes read the bits again: a coded copy after a coded raw block.
        Frames f(16, 8);
        // 0xE000 has its mark at bit 13 and carries 1, 1, so both blocks are coded.
        ASSERT_EQ(skip_decode(&f, {0xE000}, {0, 0x4000 - 8}, {ones}, 2, 1), 0);
        EXPECT_EQ(f.cur_block(8, 0), ones);
    }
    // The area has four blocks. 0xE000 carries bits for two of them. 0xF800 marks four as coded,
    // with codes for two. 0xC400 marks two as coded and has their codes, but pixels for one. In
    // each row the stream named is the first to fall short.
    struct Refusal {
        const char* name;
        std::vector<uint16_t> words, codes;
        size_t pixel_blocks;
    } refusals[] = {
        {"skip bits run out", {0xE000}, {0, 0}, 2},
        {"map runs out", {0xF800}, {0, 0}, 3},
        {"pixels run out", {0xC400}, {0, 0}, 1},
    };
    for (const Refusal& r : refusals) {
        Frames f(32, 8);
        std::vector<std::vector<uint8_t>> blocks(r.pixel_blocks, ones);
        EXPECT_EQ(skip_decode(&f, r.words, r.codes, blocks, 4, 1), -1) << r.name;
    }
}

}  // namespace
