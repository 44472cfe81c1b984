#include "movie/movielib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/plat_test.h"
#include "tests/movie/movie_harness.h"
#include "tools/lib/mvewriter.h"

namespace {

using namespace movie_test;

// A tiny movie written byte by byte from the format's tables.
const uint8_t kTinyMovie[] = {
    // File header: signature, its 0x1A and 0x00, header size 26, version
    // 0x0100, check (~0x0100 + 0x1234) & 0xFFFF = 0x1133.
    'B',
    'r',
    'a',
    'c',
    'k',
    'w',
    'e',
    'l',
    'l',
    ' ',
    'M',
    'V',
    'E',
    ' ',
    'F',
    'i',
    'l',
    'e',
    0x1A,
    0x00,
    0x1A,
    0x00,
    0x00,
    0x01,
    0x33,
    0x11,
    // Chunk 0: 36 bytes, type 0.
    0x24,
    0x00,
    0x00,
    0x00,
    //   create timer (6 bytes, type 2): rate 1000, subdivision 1: a 1000 us frame.
    0x06,
    0x00,
    0x02,
    0x00,
    0xE8,
    0x03,
    0x00,
    0x00,
    0x01,
    0x00,
    //   video setup, version 0 (4 bytes, type 5): 2 x 1 blocks, a 16 x 8 buffer.
    0x04,
    0x00,
    0x05,
    0x00,
    0x02,
    0x00,
    0x01,
    0x00,
    //   palette (10 bytes, type 12): first 1, count 2, (63, 0, 0) and (0, 63, 0).
    0x0A,
    0x00,
    0x0C,
    0x00,
    0x01,
    0x00,
    0x02,
    0x00,
    0x3F,
    0x00,
    0x00,
    0x00,
    0x3F,
    0x00,
    //   end of chunk.
    0x00,
    0x00,
    0x01,
    0x00,
    // Chunk 1: 38 bytes.
    0x26,
    0x00,
    0x00,
    0x00,
    //   block map (1 byte, type 15): left block code 14, right block code 15.
    0x01,
    0x00,
    0x0F,
    0x00,
    0xFE,
    //   coded blocks (17 bytes, type 17 version 3): header x 0, y 0, 2 x 1
    //   blocks, no exchange; then code 14's colour 1 and code 15's 2 and 1.
    0x11,
    0x00,
    0x11,
    0x03,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x02,
    0x00,
    0x01,
    0x00,
    0x00,
    0x00,
    0x01,
    0x02,
    0x01,
    //   show frame, version 0 (4 bytes, type 7): first 1, count 2.
    0x04,
    0x00,
    0x07,
    0x00,
    0x01,
    0x00,
    0x02,
    0x00,
    //   end of chunk.
    0x00,
    0x00,
    0x01,
    0x00,
    // Chunk 2: 4 bytes, the end of the movie.
    0x04,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    // The empty header read with the last chunk.
    0x00,
    0x00,
    0x00,
    0x00,
};

// The picture of the tiny movie: the left block all colour 1; the right one a
// checkerboard of 2 (column + row even) and 1.
std::vector<uint8_t> tiny_picture() {
    std::vector<uint8_t> px;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) px.push_back(x < 8 ? 1 : ((x - 8 + y) % 2 == 0 ? 2 : 1));
    }
    return px;
}

class MovieLibrary : public MovieTest {
 protected:
    void SetUp() override {
        MovieTest::SetUp();
        plat_test_set_clock(5000);
        plat_test_step_clock(1);
    }
};

TEST_F(MovieLibrary, PlaysTheHandWrittenMovie) {
    ASSERT_EQ(prep(std::vector<uint8_t>(std::begin(kTinyMovie), std::end(kTinyMovie))), 0);
    EXPECT_EQ(StepMovie(), 0);
    ASSERT_EQ(g_shows.size(), 1u);
    const ShowCall& s = g_shows[0];
    EXPECT_EQ(s.width, 16);
    EXPECT_EQ(s.height, 8);
    EXPECT_EQ(s.src_x, 0);
    EXPECT_EQ(s.src_y, 0);
    EXPECT_EQ(s.display_width, 16);
    EXPECT_EQ(s.display_height, 8);
    EXPECT_EQ(s.pixels, tiny_picture());
    // The range goes black, the picture shows, then the range gets its colours.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"palette 1 2 black", "show", "palette 1 2 real"}));
    ASSERT_EQ(g_last_palette.size(), 768u);
    EXPECT_EQ(std::vector<uint8_t>(g_last_palette.begin(), g_last_palette.begin() + 9),
              (std::vector<uint8_t>{0, 0, 0, 63, 0, 0, 0, 63, 0}));
    EXPECT_EQ(StepMovie(), -1);
    size_t read = file.pos;
    EXPECT_EQ(StepMovie(), -1) << "the end again, reading nothing";
    EXPECT_EQ(file.pos, read);
    int32_t met = -1, dropped = -1;
    GetFrameCounts(&met, &dropped);
    EXPECT_EQ(met, 1);
    EXPECT_EQ(dropped, 0);
    EndMovie();
    EXPECT_EQ(StepMovie(), -10);
}

std::vector<uint8_t> tiny() {
    return std::vector<uint8_t>(std::begin(kTinyMovie), std::end(kTinyMovie));
}

TEST_F(MovieLibrary, TheFileHeaderMustKeepEveryRule) {
    struct Case {
        const char* name;
        size_t offset;
        uint8_t value;
        int expect;
    } cases[] = {
        {"as written", 0, 'B', 0},        {"signature", 3, 'k', -8},
        {"the byte 0x1A", 18, 0x1B, -8},  {"the byte after it", 19, 0x01, -8},
        {"header size 27", 20, 0x1B, -8}, {"version 0x0101", 22, 0x01, -8},
        {"check 0x1134", 24, 0x34, -8},   {"check 0x1233", 25, 0x12, -8},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = tiny();
        bytes[c.offset] = c.value;
        g_calls.clear();
        EXPECT_EQ(prep(bytes), c.expect) << c.name;
        if (c.expect != 0) {
            EXPECT_EQ(StepMovie(), -10) << c.name;
            EXPECT_TRUE(g_calls.empty()) << c.name;
        }
        ReleaseMovie();
    }
}

TEST_F(MovieLibrary, PreparingReportsEachStepsFailure) {
    std::vector<uint8_t> bytes = tiny();
    EXPECT_EQ(prep(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 29)), -8)
        << "the 30-byte read fails";
    EXPECT_EQ(prep(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 60)), -2)
        << "the first chunk is cut short";
    ReleaseMovie();
    SetMemoryFuncs(nullptr, nullptr);
    EXPECT_EQ(prep(bytes), -8) << "no allocate function";
    SetMemoryFuncs(counted_alloc, counted_free);
    SetDrawObject(nullptr);
    EXPECT_EQ(prep(bytes), -11);
    SetDrawObject(dd);
    EXPECT_EQ(StepMovie(), -10);
    ASSERT_EQ(prep(bytes), 0);
    EXPECT_EQ(file.pos, 26u + 4u + 36u + 4u) << "the header, the first chunk and the next header";
}

TEST_F(MovieLibrary, StepsWithoutAMovieReadAndCallNothing) {
    EXPECT_EQ(StepMovie(), -10);
    // After an error: a record that runs past its chunk.
    MveWriter w = writer_with_video(2, 1);
    mvewriter_begin_chunk(&w);
    mvewriter_show_frame(&w, 0, 0);
    mvewriter_raw_record(&w, 12, 0, 40, {0, 0, 1, 0, 1, 2, 3});
    std::vector<uint8_t> bytes = finished(&w);
    ASSERT_EQ(prep(bytes), 0);
    EXPECT_EQ(StepMovie(), 0);
    EXPECT_EQ(StepMovie(), -8);
    size_t read = file.pos;
    g_calls.clear();
    EXPECT_EQ(StepMovie(), -10);
    EXPECT_EQ(StepMovie(), -10);
    EXPECT_EQ(file.pos, read);
    EXPECT_TRUE(g_calls.empty());
}

}  // namespace
