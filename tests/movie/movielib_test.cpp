/*
 * Runs whole movies, held in memory as bytes, through the movie functions and checks return codes,
 * pixels, palette calls and file position. The bytes come from a hand-written table or from an
 * MveWriter whose result passes through finished; prep opens them, and StepMovie then runs the
 * records up to the next show frame. The show and palette functions leave their traces in g_shows,
 * g_calls and g_last_palette, which outlive a movie, so loops over several movies clear the ones
 * they compare. StepMovie gives 0 for a frame, -1 at the movie's end, -10 when no movie is active
 * and other negative values for errors. The last fixture replaces the recording functions with
 * real blits, palette changes and a sound object, and compares the screen itself with the source
 * frames.
 */
#include "movie/movielib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dsound.h"
#include "platform/plat_test.h"
#include "plib/screen.h"
#include "plib/zeb/winmain.h"
#include "tests/movie/movie_harness.h"
#include "tests/support/test_util.h"
#include "tests/support/winmain_fixture.h"
#include "tools/lib/mvewriter.h"

namespace {

using namespace movie_test;

// A tiny movie written byte by byte from the format's tables.
// clang-format off
const uint8_t kTinyMovie[] = {
    // File header: signature, its 0x1A and 0x00, header size 26, version
    // 0x0100, check (~0x0100 + 0x1234) & 0xFFFF = 0x1133.
    'B', 'r', 'a', 'c', 'k', 'w', 'e', 'l', 'l', ' ', 'M', 'V', 'E', ' ', 'F', 'i', 'l', 'e',
    0x1A, 0x00, 0x1A, 0x00, 0x00, 0x01, 0x33, 0x11,
    // Chunk 0: 36 bytes, type 0.
    0x24, 0x00, 0x00, 0x00,
    //   create timer (6 bytes, type 2): rate 1000, subdivision 1: a 1000 us frame.
    0x06, 0x00, 0x02, 0x00, 0xE8, 0x03, 0x00, 0x00, 0x01, 0x00,
    //   video setup, version 0 (4 bytes, type 5): 2 x 1 blocks, a 16 x 8 buffer.
    0x04, 0x00, 0x05, 0x00, 0x02, 0x00, 0x01, 0x00,
    //   palette (10 bytes, type 12): first 1, count 2, (63, 0, 0) and (0, 63, 0).
    0x0A, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x02, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x3F, 0x00,
    //   end of chunk.
    0x00, 0x00, 0x01, 0x00,
    // Chunk 1: 38 bytes.
    0x26, 0x00, 0x00, 0x00,
    //   block map (1 byte, type 15): left block code 14, right block code 15.
    0x01, 0x00, 0x0F, 0x00, 0xFE,
    //   coded blocks (17 bytes, type 17 version 3): header x 0, y 0, 2 x 1
    //   blocks, no exchange; then code 14's colour 1 and code 15's 2 and 1.
    0x11, 0x00, 0x11, 0x03,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x01, 0x02, 0x01,
    //   show frame, version 0 (4 bytes, type 7): first 1, count 2.
    0x04, 0x00, 0x07, 0x00, 0x01, 0x00, 0x02, 0x00,
    //   end of chunk.
    0x00, 0x00, 0x01, 0x00,
    // Chunk 2: 4 bytes, the end of the movie.
    0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // The empty header read with the last chunk.
    0x00, 0x00, 0x00, 0x00,
};
// clang-format on

// The picture of the tiny movie: the left block all colour 1; the right one a
// checkerboard of 2 (column + row even) and 1.
std::vector<uint8_t> tiny_picture() {
    std::vector<uint8_t> px;
    for (int y = 0; y < 8; ++y) {
        // The checkerboard counts columns from the right block's own left edge: (8, 0) gives 0,
        // even, so colour 2; (9, 0) and (8, 1) give 1, so colour 1.
        for (int x = 0; x < 16; ++x) px.push_back(x < 8 ? 1 : ((x - 8 + y) % 2 == 0 ? 2 : 1));
    }
    return px;
}

// Starts each test at the same clock reading, so that frame timing does not depend on the
// machine's real time.
class MovieLibrary : public MovieTest {
 protected:
    void SetUp() override {
        MovieTest::SetUp();
        plat_test_set_clock(5000);
        plat_test_step_clock(1);
    }
};

TEST_F(MovieLibrary, PlaysTheHandWrittenMovie) {
    // Preparing takes in the header and chunk 0 only. The first step then runs chunk 0, which
    // holds no show frame, and goes on into chunk 1 until its show frame ends the step.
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
    // The size is asserted first because the next check reads nine bytes through iterators. Entry
    // 0 lies outside the record's range and stays black; entries 1 and 2 hold the two colours.
    ASSERT_EQ(g_last_palette.size(), 768u);
    EXPECT_EQ(std::vector<uint8_t>(g_last_palette.begin(), g_last_palette.begin() + 9),
              (std::vector<uint8_t>{0, 0, 0, 63, 0, 0, 0, 63, 0}));
    EXPECT_EQ(StepMovie(), -1);
    // The end is a lasting state: further steps give -1 again without moving the file position.
    // Only EndMovie turns the answer into -10.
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

// Each case overwrites one byte of a good movie, so a refusal can come from that byte alone. The
// first case writes 'B' over 'B' and shows that the unchanged bytes are accepted.
TEST_F(MovieLibrary, TheFileHeaderMustKeepEveryRule) {
    struct Case {
        const char* name;
        // Offsets count from the file's start: the signature fills 0 to 17, and the 16-bit fields
        // at 20, 22 and 24 have their low byte first. Writing 0x34 at 24 therefore turns 0x1133
        // into 0x1134, and 0x12 at 25 makes it 0x1233.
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
            // A refused movie must leave nothing to step: the answer is -10, not the header's
            // error again, and no show or palette call is made.
            EXPECT_EQ(StepMovie(), -10) << c.name;
            EXPECT_TRUE(g_calls.empty()) << c.name;
        }
        ReleaseMovie();
    }
}

TEST_F(MovieLibrary, PreparingReportsEachStepsFailure) {
    std::vector<uint8_t> bytes = tiny();
    // The first read takes the 26-byte header and the 4-byte chunk header together, so 29 bytes
    // fail there with -8. With 60 bytes that read succeeds, but only 30 of the 36 bytes of chunk 0
    // remain, which gives -2.
    EXPECT_EQ(prep(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 29)), -8)
        << "the 30-byte read fails";
    EXPECT_EQ(prep(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 60)), -2)
        << "the first chunk is cut short";
    ReleaseMovie();
    SetMemoryFuncs(nullptr, nullptr);
    EXPECT_EQ(prep(bytes), -8) << "no allocate function";
    // The counted functions go back in before the draw object is taken away, so that -11 can only
    // come from the missing draw object.
    SetMemoryFuncs(counted_alloc, counted_free);
    SetDrawObject(nullptr);
    EXPECT_EQ(prep(bytes), -11);
    SetDrawObject(dd);
    EXPECT_EQ(StepMovie(), -10);
    ASSERT_EQ(prep(bytes), 0);
    // Each chunk is read together with the header of the chunk after it, which makes 70 bytes
    // here. This is why the table ends with an empty header.
    EXPECT_EQ(file.pos, 26u + 4u + 36u + 4u) << "the header, the first chunk and the next header";
}

TEST_F(MovieLibrary, StepsWithoutAMovieReadAndCallNothing) {
    EXPECT_EQ(StepMovie(), -10);
    // After an error: a record that runs past its chunk.
    MveWriter w = writer_with_video(2, 1);
    mvewriter_begin_chunk(&w);
    mvewriter_show_frame(&w, 0, 0);
    // The record claims 40 bytes but brings only 7. It follows the show frame, so the first step
    // succeeds and the second one meets the error.
    mvewriter_raw_record(&w, 12, 0, 40, {0, 0, 1, 0, 1, 2, 3});
    std::vector<uint8_t> bytes = finished(&w);
    ASSERT_EQ(prep(bytes), 0);
    EXPECT_EQ(StepMovie(), 0);
    EXPECT_EQ(StepMovie(), -8);
    size_t read = file.pos;
    g_calls.clear();
    // The error code is given once. After it the movie counts as ended, and the unchanged file
    // position and empty call list show that these steps do no work.
    EXPECT_EQ(StepMovie(), -10);
    EXPECT_EQ(StepMovie(), -10);
    EXPECT_EQ(file.pos, read);
    EXPECT_TRUE(g_calls.empty());
}

}  // namespace

namespace {

// A movie: a video setup of 2 x 1 blocks, then a chunk of the given records
// and a show frame.
std::vector<uint8_t> with_records(void (*add)(MveWriter*), bool show = true) {
    MveWriter w = writer_with_video(2, 1);
    mvewriter_begin_chunk(&w);
    add(&w);
    if (show) mvewriter_show_frame(&w, 0, 0);
    return finished(&w);
}

TEST_F(MovieLibrary, RecordsOfUnknownTypesAreSkippedByTheirLength) {
    ASSERT_EQ(prep(with_records([](MveWriter* w) {
                  // If the length were not used to step over the data, the ten bytes of 7 would be
                  // taken for record headers and the show frame would not be reached.
                  mvewriter_raw_record(w, 200, 0, 10, std::vector<uint8_t>(10, 7));
                  mvewriter_raw_record(w, 10, 0, 6, {1, 0, 2, 0, 3, 0});  // video mode: ignored
              })),
              0);
    EXPECT_EQ(StepMovie(), 0);
    EXPECT_EQ(g_shows.size(), 1u);
}

TEST_F(MovieLibrary, CodedBlocksNeedVersionThree) {
    struct Case {
        uint8_t version;
        int expect;
    } cases[] = {{2, -8}, {3, 0}, {4, 0}};
    for (const Case& c : cases) {
        MveWriter w = writer_with_video(2, 1);
        mvewriter_begin_chunk(&w);
        // 0xEE gives both blocks code 14, which takes one colour byte per block. The stream {9, 9}
        // therefore fills 2 x 64 = 128 pixels with 9.
        mvewriter_record(&w, 15, 0, {0xEE});
        mvewriter_record(&w, 17, c.version, coded_data(0, 0, 2, 1, 0, {9, 9}));
        mvewriter_show_frame(&w, 0, 0);
        g_shows.clear();
        ASSERT_EQ(prep(finished(&w)), 0);
        EXPECT_EQ(StepMovie(), c.expect) << "version " << int(c.version);
        if (c.expect == 0) {
            ASSERT_EQ(g_shows.size(), 1u);
            EXPECT_EQ(g_shows[0].pixels, std::vector<uint8_t>(128, 9));
        } else {
            EXPECT_TRUE(g_shows.empty());
            // The refused version ends the movie before its show frame, so nothing was shown and
            // the next step finds no movie.
            EXPECT_EQ(StepMovie(), -10);
        }
        ReleaseMovie();
    }
}

TEST_F(MovieLibrary, MapsAndSkipBitsHoldOnlyInTheirChunk) {
    MveWriter w = writer_with_video(2, 1);
    mvewriter_begin_chunk(&w);
    // The map and skip bits stand in a chunk of their own, and the coded records come in the next
    // one. One step passes through both chunks, since the first has no show frame. Had the map
    // survived the chunk's end, the first coded record would have painted the picture with 9
    // instead of leaving it 0.
    mvewriter_record(&w, 15, 0, {0xEE});
    mvewriter_record(&w, 14, 0, {0x00, 0xC0});
    mvewriter_end_chunk(&w);
    mvewriter_begin_chunk(&w);
    mvewriter_record(&w, 17, 3, coded_data(0, 0, 2, 1, 0, {9, 9}));
    mvewriter_record(&w, 16, 0, coded_data(0, 0, 2, 1, 0, std::vector<uint8_t>(64, 9)));
    mvewriter_show_frame(&w, 0, 0);
    ASSERT_EQ(prep(finished(&w)), 0);
    EXPECT_EQ(StepMovie(), 0) << "the records find no map and decode nothing";
    ASSERT_EQ(g_shows.size(), 1u);
    EXPECT_EQ(g_shows[0].pixels, std::vector<uint8_t>(128, 0));
}

// Each record is tried twice: with its shortest whole data, which must pass, and with one byte
// less, which must give -8. The pair pins the exact limit; a check that is too strict fails the
// first round and one that is too loose fails the second.
TEST_F(MovieLibrary, RecordsShortOfTheirFieldsAreRefused) {
    struct Case {
        const char* name;
        uint8_t type, version;
        std::vector<uint8_t> data;  // the shortest that is whole
    } cases[] = {
        {"create timer", 2, 0, {0, 0, 0, 0, 0, 0}},
        {"sound setup 0", 3, 0, {0, 0, 2, 0, 0x22, 0x56, 0, 4}},
        {"sound setup 1", 3, 1, {0, 0, 2, 0, 0x22, 0x56, 0, 4, 0, 0}},
        {"video setup 0", 5, 0, {2, 0, 1, 0}},
        {"video setup 1", 5, 1, {2, 0, 1, 0, 1, 0}},
        {"video setup 2", 5, 2, {2, 0, 1, 0, 1, 0, 0, 0}},
        {"full map", 6, 0, std::vector<uint8_t>(14, 0)},
        {"skip bits video", 16, 0, std::vector<uint8_t>(14, 0)},
        {"coded blocks", 17, 3, std::vector<uint8_t>(14, 0)},
        {"show frame 0", 7, 0, {0, 0, 0, 0}},
        {"show frame 1", 7, 1, {0, 0, 0, 0, 0, 0}},
        {"audio", 8, 0, {0, 0, 1, 0, 0, 0}},
        {"silence", 9, 0, {0, 0, 1, 0, 0, 0}},
        {"gradient", 11, 0, {0, 1, 1, 0, 1, 1}},
        // Entries 254 and 255 are written; the three past the palette are not.
        {"palette", 12, 0, {254, 0, 5, 0, 1, 2, 3, 4, 5, 6}},
        {"packed palette", 13, 0,
         [] {
             // The 32 leading bytes hold one bit for each of the 256 entries. 0x81 sets two bits,
             // so two entries of three bytes follow, and cutting one byte leaves the second colour
             // incomplete.
             std::vector<uint8_t> d(32, 0);
             d[31] = 0x81;
             d.insert(d.end(), {1, 2, 3, 4, 5, 6});
             return d;
         }()},
    };
    for (const Case& c : cases) {
        for (int cut = 0; cut < 2; ++cut) {
            std::vector<uint8_t> data(c.data.begin(), c.data.end() - cut);
            // The video setup comes first so that the video records in the table have buffers to
            // work on; without them the answer would be -12.
            MveWriter w = writer_with_video(2, 1);
            mvewriter_begin_chunk(&w);
            mvewriter_record(&w, c.type, c.version, data);
            // The trailing show frame gives the whole records a place to stop with 0. Where the
            // case is itself a show frame, the step ends there already.
            mvewriter_show_frame(&w, 0, 0, 0, 0);
            ASSERT_EQ(prep(finished(&w)), 0) << c.name;
            EXPECT_EQ(StepMovie(), cut == 0 ? 0 : -8) << c.name << (cut ? ", one byte short" : "");
            ReleaseMovie();
        }
    }
}

TEST_F(MovieLibrary, RecordsMustLieInsideTheirChunk) {
    {
        // Data that runs past the chunk body into the next chunk's header.
        MveWriter w = writer_with_video(2, 1);
        mvewriter_begin_chunk(&w);
        // Type 200 is unknown and would be skipped without a look at its data, so -8 can only come
        // from the length of 6 reaching past the 2 bytes present.
        mvewriter_raw_record(&w, 200, 0, 6, {1, 2});
        mvewriter_end_chunk(&w, false);
        mvewriter_begin_chunk(&w);
        mvewriter_show_frame(&w, 0, 0);
        ASSERT_EQ(prep(finished(&w)), 0);
        EXPECT_EQ(StepMovie(), -8);
    }
    {
        // A record header cut by the chunk's end.
        MveWriter w = writer_with_video(2, 1);
        mvewriter_begin_chunk(&w);
        mvewriter_show_frame(&w, 0, 0);
        // Two bytes are half of a 4-byte record header. The show frame before them still works,
        // and the error appears only when the next step goes on reading the chunk.
        w.bytes.insert(w.bytes.end(), {0, 0});
        mvewriter_end_chunk(&w, false);
        ASSERT_EQ(prep(finished(&w)), 0);
        EXPECT_EQ(StepMovie(), 0);
        EXPECT_EQ(StepMovie(), -8);
    }
    {
        // A chunk without an end record ends where its body does.
        MveWriter w = writer_with_video(2, 1);
        mvewriter_begin_chunk(&w);
        mvewriter_show_frame(&w, 0, 0);
        mvewriter_end_chunk(&w, false);
        ASSERT_EQ(prep(finished(&w)), 0);
        EXPECT_EQ(StepMovie(), 0);
        // After the show frame no record is left in the body, not even an end record. The step
        // reports -8 and does not read on into the following chunk.
        EXPECT_EQ(StepMovie(), -8);
    }
}

TEST_F(MovieLibrary, VideoSetupChecksTheFitBeforeMakingSurfaces) {
    // Sizes are in blocks of 8 pixels, and the lines are height x 8 x fields. The products need
    // more than 32 bits: 65535 x 65535 x 8 wrapped to a signed 32-bit value is -1048568, which
    // would pass as fitting below 480 lines.
    struct Case {
        uint16_t width, height, fields, true_colour;
        int scale, x, y;
        bool allowed;
        int expect;
    } cases[] = {
        {80, 60, 1, 0, 4, 0, 0, false, 0},         // 640 x 480
        {82, 60, 1, 0, 4, 0, 0, false, -6},        // 656
        {60, 60, 1, 0, 3, 0, 0, false, 0},         // 480 widened to 640
        {62, 60, 1, 0, 3, 0, 0, false, -6},        // 496 widened to 661, 656 shown
        {80, 60, 1, 0, 4, 16, 0, false, -6},       // an x offset
        {78, 60, 1, 0, 4, 16, 0, false, 0},        // 624 at 16
        {80, 60, 1, 0, 4, -5, -5, false, 0},       // centred
        {80, 60, 1, 0, 4, 0, 1, false, -6},        // one line low
        {40, 30, 2, 0, 4, 0, 0, false, 0},         // two fields, 480 lines
        {40, 31, 2, 0, 4, 0, 0, false, -6},        //
        {10, 10, 1, 1, 4, 0, 0, false, -6},        // true colour, not allowed
        {10, 10, 1, 1, 4, 0, 0, true, 0},          // allowed
        {0, 10, 1, 0, 4, 0, 0, false, -5},         //
        {10, 0, 1, 0, 4, 0, 0, false, -5},         //
        {10, 10, 0, 0, 4, 0, 0, false, -5},        //
        {65535, 1, 1, 0, 4, 0, 0, false, -6},      // 524280 wide
        {1, 65535, 65535, 0, 4, 0, 0, false, -6},  // 3.4e10 lines
        {65535, 65535, 65535, 0, 3, -1, -1, true, -6},
    };
    plat_test_record_calls(1);
    for (const Case& c : cases) {
        // The geometry is set again for each case because its last argument, the permission for
        // true colour, changes from case to case.
        SetScreenGeometry(640, 480, 480, nullptr, 0, 0, nullptr, c.allowed ? 1 : 0);
        SetScaleMode(c.scale);
        MveWriter w;
        mvewriter_init(&w);
        mvewriter_begin_chunk(&w);
        mvewriter_video_setup(&w, c.width, c.height, c.fields, c.true_colour);
        mvewriter_show_frame(&w, 0, 0);
        ASSERT_EQ(prep(finished(&w), c.x, c.y), 0);
        // Calls recorded while preparing are dropped, so the count below covers the step alone.
        plat_test_clear_calls();
        EXPECT_EQ(StepMovie(), c.expect) << c.width << "x" << c.height << "x" << c.fields
                                         << " scale " << c.scale << " at " << c.x;
        int creates = 0;
        for (int i = 0; i < plat_test_call_count(); ++i) {
            // Searching backwards from position 0 can only match at the start of the string, so
            // this tests for a prefix.
            creates += std::string(plat_test_call(i)).rfind("CreateSurface", 0) == 0;
        }
        // A movie that fits gets its two buffers. A refused one must have created no surface at
        // all, which shows that the check comes before the first creation.
        EXPECT_EQ(creates, c.expect == 0 ? 2 : 0) << c.width << "x" << c.height;
        ReleaseMovie();
    }
}

TEST_F(MovieLibrary, TrueColourMoviesEndAtTheirFirstVideoRecord) {
    SetScreenGeometry(640, 480, 480, nullptr, 0, 0, nullptr, 1);
    MveWriter w;
    mvewriter_init(&w);
    mvewriter_begin_chunk(&w);
    mvewriter_video_setup(&w, 2, 1, 1, 1);
    mvewriter_show_frame(&w, 0, 0);
    mvewriter_end_chunk(&w);
    mvewriter_begin_chunk(&w);
    // The record is well formed and covers an empty area, which a palette movie accepts. The
    // refusal is therefore due to the colour depth alone.
    mvewriter_record(&w, 6, 0, coded_data(0, 0, 0, 0, 0, {}));
    ASSERT_EQ(prep(finished(&w)), 0);
    ASSERT_EQ(StepMovie(), 0);
    ASSERT_EQ(g_shows.size(), 1u);
    EXPECT_EQ(g_shows[0].pixels.size(), 16u * 8u * 2u) << "a 5-5-5 surface";
    EXPECT_EQ(StepMovie(), -8);
}

TEST_F(MovieLibrary, ShowFrameHandsOnTheLastDecodedArea) {
    struct Case {
        const char* name;
        int scale, x, y;
        bool partial;
        // Holds the frame size, the source corner, the displayed size and the screen position, in
        // that order; the pixels stay empty and are not compared. At 4:3, 320 widens to 426, and
        // (426 - 12) rounded down to a multiple of 16, plus 12, gives 412. Centred, (640 - 412) /
        // 2 = 114 is rounded down to a multiple of 4, 112. A negative coordinate centres its own
        // axis, whatever its value.
        ShowCall expect;
    } cases[] = {
        {"1:1", 4, 10, 20, false, {320, 240, 0, 0, 320, 240, 10, 20, {}}},
        {"4:3", 3, 10, 20, false, {320, 240, 0, 0, 412, 240, 10, 20, {}}},
        {"1:1 centred", 4, -1, -1, false, {320, 240, 0, 0, 320, 240, 160, 120, {}}},
        {"4:3 centred", 3, -1, -7, false, {320, 240, 0, 0, 412, 240, 112, 120, {}}},
        {"4:3, only y centred", 3, 4, -2, false, {320, 240, 0, 0, 412, 240, 4, 120, {}}},
        {"1:1, an area", 4, 0, 0, true, {320, 240, 8, 8, 16, 16, 0, 0, {}}},
        {"4:3, an area", 3, 0, 0, true, {320, 240, 0, 8, 412, 16, 0, 0, {}}},
    };
    for (const Case& c : cases) {
        SetScaleMode(c.scale);
        MveWriter w = writer_with_video(40, 30);
        mvewriter_begin_chunk(&w);
        mvewriter_coded_frame(&w, std::vector<uint8_t>(320 * 240, 3));
        if (c.partial) {
            // A second coded record in the same chunk covers 2 x 2 blocks from block (1, 1), and
            // its codes take no stream data. At 1:1 only this area is handed on: 16 x 16 pixels at
            // (8, 8). At 4:3 the rows are still limited to 8 to 23, but the full width is used.
            mvewriter_record(&w, 15, 0, {0x11, 0x11});
            mvewriter_record(&w, 17, 3, coded_data(1, 1, 2, 2, 0, {}));
        }
        // Show mode 1 is shown as mode 0.
        mvewriter_show_frame(&w, 0, 0, 1);
        g_shows.clear();
        ASSERT_EQ(prep(finished(&w), c.x, c.y), 0);
        ASSERT_EQ(StepMovie(), 0) << c.name;
        ASSERT_EQ(g_shows.size(), 1u) << c.name;
        const ShowCall& s = g_shows[0];
        EXPECT_EQ((std::vector<int>{s.width, s.height, s.src_x, s.src_y, s.display_width,
                                    s.display_height, s.x, s.y}),
                  (std::vector<int>{c.expect.width, c.expect.height, c.expect.src_x, c.expect.src_y,
                                    c.expect.display_width, c.expect.display_height, c.expect.x,
                                    c.expect.y}))
            << c.name;
        ReleaseMovie();
    }
}

TEST_F(MovieLibrary, PaletteRangesStayInsideThePalette) {
    // The count is cut to what is left after the first entry: 250 + 10 becomes 6 entries, and 255
    // + 65535 becomes 1. From first entry 256 on, no palette call is made. An empty range at 0
    // skips the black call but still makes the real one.
    struct Case {
        uint16_t first, count;
        std::vector<std::string> calls;
    } cases[] = {
        {0, 0, {"palette 0 0 real", "show"}},
        {0, 256, {"palette 0 256 black", "show", "palette 0 256 real"}},
        {250, 10, {"palette 250 6 black", "show", "palette 250 6 real"}},
        {255, 65535, {"palette 255 1 black", "show", "palette 255 1 real"}},
        {256, 5, {"show"}},
        {65535, 65535, {"show"}},
    };
    for (const Case& c : cases) {
        MveWriter w = writer_with_video(2, 1);
        mvewriter_begin_chunk(&w);
        mvewriter_palette(&w, 0, std::vector<uint8_t>(768, 1));
        mvewriter_show_frame(&w, c.first, c.count);
        g_calls.clear();
        ASSERT_EQ(prep(finished(&w)), 0);
        ASSERT_EQ(StepMovie(), 0);
        EXPECT_EQ(g_calls, c.calls) << c.first << "+" << c.count;
        ReleaseMovie();
    }
    // Without the functions nothing is called, and frames still count.
    SetShowFrameFunc(nullptr);
    SetPaletteFunc(nullptr);
    g_calls.clear();
    // The lambda's show frame and the one added by with_records make two frames, so two steps
    // succeed and the count is 2 although nothing was called.
    ASSERT_EQ(prep(with_records([](MveWriter* w) { mvewriter_show_frame(w, 0, 3); })), 0);
    EXPECT_EQ(StepMovie(), 0);
    EXPECT_EQ(StepMovie(), 0);
    EXPECT_TRUE(g_calls.empty());
    int32_t met = 0;
    GetFrameCounts(&met, nullptr);
    EXPECT_EQ(met, 2);
}

TEST_F(MovieLibrary, FramesBeforeAnyVideoSetupShowNothing) {
    MveWriter w;
    mvewriter_init(&w);
    mvewriter_begin_chunk(&w);
    mvewriter_palette(&w, 1, {1, 2, 3, 4, 5, 6});
    mvewriter_show_frame(&w, 1, 2);
    // This record stands after the show frame, so the first step does not reach it. Palette work
    // needs no buffers, but even an empty video area does, hence -12.
    mvewriter_record(&w, 17, 3, coded_data(0, 0, 0, 0, 0, {}));
    ASSERT_EQ(prep(finished(&w)), 0);
    EXPECT_EQ(StepMovie(), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"palette 1 2 black", "palette 1 2 real"}));
    EXPECT_EQ(StepMovie(), -12) << "a video record without buffers";
}

TEST_F(MovieLibrary, AChunkWithSkipBitsShowsNoFrame) {
    MveWriter w = writer_with_video(2, 1);
    mvewriter_begin_chunk(&w);
    mvewriter_palette(&w, 0, {1, 2, 3, 4, 5, 6});
    mvewriter_skip_bits(&w, {0x0001}, {}, std::vector<uint8_t>(128, 0), false);
    mvewriter_show_frame(&w, 0, 2);
    ASSERT_EQ(prep(finished(&w)), 0);
    EXPECT_EQ(StepMovie(), 0);
    // No picture replaces the old one, so the range is not blacked out first and only the real
    // colours are set. The frame still counts as met.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"palette 0 2 real"}));
    int32_t met = 0;
    GetFrameCounts(&met, nullptr);
    EXPECT_EQ(met, 1);
}

// An entry takes three bytes, so entry 20 starts at byte 60. The range must lie inside the vector,
// as nothing is checked here.
std::vector<uint8_t> entries(const std::vector<uint8_t>& palette, int first, int count) {
    return std::vector<uint8_t>(palette.begin() + 3 * first, palette.begin() + 3 * (first + count));
}

TEST_F(MovieLibrary, GradientsAndPackedPalettesFillThePalette) {
    MveWriter w = writer_with_video(2, 1);
    mvewriter_begin_chunk(&w);
    mvewriter_palette(&w, 0, {1, 2, 3, 4, 5, 6});
    // 2 rows x 3 columns from entry 20 (red by row, blue by column), one
    // entry at 30 (green), and a block reaching past entry 255.
    mvewriter_gradient(&w, 20, 2, 3, 30, 1, 1);
    // Four entries from 254 would reach 257; only 254 and 255 may be written. The green part has 0
    // rows and writes nothing.
    mvewriter_gradient(&w, 254, 2, 2, 40, 0, 5);
    mvewriter_show_frame(&w, 0, 256);
    mvewriter_end_chunk(&w);
    mvewriter_begin_chunk(&w);
    std::vector<uint8_t> packed(768, 0);
    for (int e : {3, 9, 200, 255}) {
        // Entry 200 becomes (200, 7, 55), since 200 % 64 is 8. The four colours differ from one
        // another, so a value written to the wrong entry shows up.
        packed[3 * e] = uint8_t(e);
        packed[3 * e + 1] = 7;
        packed[3 * e + 2] = uint8_t(63 - e % 64);
    }
    mvewriter_packed_palette(&w, packed.data(), {3, 9, 200, 255});
    mvewriter_show_frame(&w, 0, 256);
    ASSERT_EQ(prep(finished(&w)), 0);

    ASSERT_EQ(StepMovie(), 0);
    // Entries run row by row. Red goes from 0 in the first row to 63 in the second, while blue
    // takes 0, 19 and 39 across the three columns, rounded down.
    EXPECT_EQ(entries(g_last_palette, 20, 6),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 19, 0, 0, 39, 63, 0, 0, 63, 0, 19, 63, 0, 39}));
    EXPECT_EQ(entries(g_last_palette, 30, 1), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(entries(g_last_palette, 254, 2), (std::vector<uint8_t>{0, 0, 0, 0, 0, 39}));
    EXPECT_EQ(entries(g_last_palette, 0, 2), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}))
        << "entries past 255 are not written round to 0";

    ASSERT_EQ(StepMovie(), 0);
    for (int e : {3, 9, 200, 255}) {
        EXPECT_EQ(entries(g_last_palette, e, 1), entries(packed, e, 1)) << e;
    }
    // A packed palette changes only the entries it names; the others keep what the previous chunk
    // gave them.
    EXPECT_EQ(entries(g_last_palette, 20, 1), (std::vector<uint8_t>{0, 0, 0})) << "kept";
    EXPECT_EQ(entries(g_last_palette, 1, 1), (std::vector<uint8_t>{4, 5, 6})) << "kept";
}

TEST_F(MovieLibrary, ASurfaceThatCannotBeLockedEndsTheMovie) {
    // The two rounds cover a lost surface and a Lock call that fails. Both must give -12 from the
    // third frame, after two good frames have shown that the movie itself is sound.
    for (int lose = 0; lose < 2; ++lose) {
        MveWriter w = writer_with_video(2, 1);
        for (int frame = 0; frame < 3; ++frame) {
            mvewriter_begin_chunk(&w);
            mvewriter_coded_frame(&w, std::vector<uint8_t>(128, uint8_t(frame + 1)));
            mvewriter_show_frame(&w, 0, 0);
            mvewriter_end_chunk(&w);
        }
        ASSERT_EQ(prep(finished(&w)), 0);
        ASSERT_EQ(StepMovie(), 0);
        ASSERT_EQ(StepMovie(), 0);
        if (lose) {
            plat_test_lose_surface(g_last_surface);
        } else {
            plat_test_fail_surface_lock(g_last_surface);
        }
        EXPECT_EQ(StepMovie(), -12) << (lose ? "lost" : "Lock fails");
        EXPECT_EQ(StepMovie(), -10);
        ReleaseMovie();
    }
}

TEST_F(MovieLibrary, TheExchangeFlagSwapsTheBuffersBeforeDecoding) {
    MveWriter w = writer_with_video(2, 1);
    // Code 14 fills a block, code 0 copies it from the other buffer and code 1 keeps it. In the
    // third step the first buffer still holds 5, so a 6 there proves the copy. The last step keeps
    // the second buffer's own 6.
    struct Step {
        int flags;
        uint8_t map;
        std::vector<uint8_t> stream;
        uint8_t expect;  // every pixel
    } steps[] = {
        {0, 0xEE, {5, 5}, 5},  // into the first buffer
        {1, 0xEE, {6, 6}, 6},  // exchanged: into the second
        {1, 0x00, {}, 6},      // exchanged back: the second buffer's picture
        {0, 0x11, {}, 6},      // kept
        {1, 0x11, {}, 6},      // the second buffer again: its own picture
    };
    for (const Step& s : steps) {
        mvewriter_begin_chunk(&w);
        mvewriter_record(&w, 15, 0, {s.map});
        mvewriter_record(&w, 17, 3, coded_data(0, 0, 2, 1, s.flags, s.stream));
        mvewriter_show_frame(&w, 0, 0);
        mvewriter_end_chunk(&w);
    }
    ASSERT_EQ(prep(finished(&w)), 0);
    // The chunks were all written before, one per step, so the loop runs the same table again and
    // compares the newest show each time.
    for (const Step& s : steps) {
        ASSERT_EQ(StepMovie(), 0);
        EXPECT_EQ(g_shows.back().pixels, std::vector<uint8_t>(128, s.expect));
    }
}

TEST_F(MovieLibrary, VideoThatDoesNotFitItsBuffersEndsTheMovie) {
    struct Case {
        const char* name;
        uint8_t type;
        std::vector<uint8_t> data;
    } cases[] = {
        {"an area past the right end", 17, coded_data(1, 0, 2, 1, 0, {1, 1})},
        {"an area below", 6, coded_data(0, 1, 1, 1, 0, {0x00, 0x40})},
        {"codes run out", 6, coded_data(0, 0, 2, 1, 0, {0x00, 0x40})},
        {"a copy from before the buffer", 6, coded_data(0, 0, 1, 1, 0, {0xFF, 0x3F})},
        {"data runs out", 17, coded_data(0, 0, 2, 1, 0, {1})},
    };
    for (const Case& c : cases) {
        MveWriter w = writer_with_video(2, 1);
        mvewriter_begin_chunk(&w);
        mvewriter_record(&w, 15, 0, {0xEE});
        // Coded blocks need version 3 to pass the version check, so that the error comes from the
        // data and not from the version.
        mvewriter_record(&w, c.type, c.type == 17 ? 3 : 0, c.data);
        mvewriter_show_frame(&w, 0, 0);
        ASSERT_EQ(prep(finished(&w)), 0);
        EXPECT_EQ(StepMovie(), -8) << c.name;
        EXPECT_EQ(StepMovie(), -10) << c.name;
        ReleaseMovie();
    }
}

TEST_F(MovieLibrary, ReleasingLeavesNoSurfaceBufferOrAllocation) {
    MveWriter w = writer_with_video(4, 2);
    mvewriter_begin_chunk(&w);
    mvewriter_coded_frame(&w, std::vector<uint8_t>(32 * 16, 4));
    mvewriter_show_frame(&w, 0, 0);
    ASSERT_EQ(prep(finished(&w)), 0);
    ASSERT_EQ(StepMovie(), 0);
    EXPECT_EQ(plat_test_offscreen_surfaces(), 2);
    // Live blocks while the movie is open show that the counted functions are in use; without
    // this, the zero after the release would prove nothing.
    EXPECT_GT(g_live_blocks, 0);
    EndMovie();
    // Ending a movie and releasing it are separate steps: EndMovie leaves the surfaces in place,
    // and only ReleaseMovie gives them back with the memory.
    EXPECT_EQ(plat_test_offscreen_surfaces(), 2) << "ending keeps the surfaces";
    ReleaseMovie();
    EXPECT_EQ(plat_test_offscreen_surfaces(), 0);
    EXPECT_EQ(g_live_blocks, 0);
    EXPECT_GT(g_allocations, 0);
    ReleaseMovie();
    EXPECT_EQ(g_live_blocks, 0) << "a second release frees nothing twice";
}

}  // namespace

namespace {

// Only its address is used, as a non-null instance handle for the window fixture.
int g_instance_tag;

// The game's direct show: the frame's area blitted onto the screen, again
// while the display is still drawing.
void blit_to_screen(DirectDrawSurface* surface, int, int, int src_x, int src_y, int display_width,
                    int display_height, int x, int y) {
    // A RECT's right and bottom edges are exclusive, so adding the size to the corner covers the
    // area exactly. Both rectangles have the same size, so the blit does not stretch.
    RECT from = {src_x, src_y, src_x + display_width, src_y + display_height};
    RECT to = {x, y, x + display_width, y + display_height};
    // Noted once, ahead of the loop, so that repeated blits still count as one show.
    g_calls.push_back("show");
    while (screen_primary_surface->Blt(&to, surface, &from, 0, nullptr) == DDERR_WASSTILLDRAWING) {
    }
}

void set_screen_palette(const uint8_t* rgb, int first, int count) {
    // The incoming pointer is the start of the whole palette, while the screen function is given
    // the colours from the first changed entry on.
    screen_set_palette_range(rgb + 3 * first, first, count);
}

// A 160 x 120 picture: stripes that move 3 pixels a frame, a square that
// moves across them, and colours that change every fourth frame.
MveMovieDesc playback_movie(int frames) {
    MveMovieDesc desc;
    desc.width_blocks = 20;
    desc.height_blocks = 15;
    desc.timer_rate = 66667;  // 15 frames a second
    desc.sound = true;
    desc.sound_flags = 2 | 4;  // 16-bit, compressed
    desc.sound_rate = 22050;
    desc.sound_buffer = 4 * 2940;
    desc.lead = 1;
    // One sound record more than there are frames, because the sound runs one record ahead of the
    // picture. A record is 22050 / 15 = 1470 samples, or 2940 bytes.
    for (int i = 0; i <= frames; ++i) {
        std::vector<uint8_t> pcm;
        for (int s = 0; s < 1470; ++s) {
            // The sample number runs on across records, so the triangle wave has no jump where two
            // records meet; 50 samples a period at 22050 gives the 441 Hz.
            int t = i * 1470 + s;
            int v = (t % 50) < 25 ? 8000 - (t % 25) * 640 : -8000 + (t % 25) * 640;  // 441 Hz
            // Samples are stored low byte first. Going through unsigned keeps the sign bits of
            // negative values: -8000 becomes 0xC0, 0xE0.
            pcm.push_back(uint8_t(v));
            pcm.push_back(uint8_t(unsigned(v) >> 8));
        }
        desc.audio.push_back(pcm);
    }
    for (int i = 0; i < frames; ++i) {
        MveMovieFrame f;
        f.pixels = picture(160, 120, [&](int x, int y) {
            bool square = x >= 10 + 9 * i && x < 34 + 9 * i && y >= 40 && y < 64;
            // Division and remainder come before the addition, so the stripes use colours 1 to 8
            // and the square 200. Adding 3 for each frame moves the pattern 3 pixels.
            return square ? 200 : 1 + (x + y + 3 * i) / 6 % 8;
        });
        if (i % 4 == 0) {
            // The first frame sets all 256 entries; later changes touch only 1 to 8, the stripes'
            // colours, so the square keeps its own.
            f.palette_first = i == 0 ? 0 : 1;
            int count = i == 0 ? 256 : 8;
            for (int e = 0; e < count; ++e) {
                f.palette.push_back(uint8_t((e * 5 + i * 7) % 64));
                f.palette.push_back(uint8_t((e * 3 + i) % 64));
                // The mask keeps negative differences in the range 0 to 63, where % would leave
                // them negative: for entry 100 in frame 0, -37 becomes 27.
                f.palette.push_back(uint8_t((63 - e - i) & 63));
            }
        }
        desc.frames.push_back(f);
    }
    return desc;
}

// Plays movies onto the platform's primary surface and through a DirectSound object. The window
// must exist before the sound object's cooperative level is set, and the screen mode before its
// draw object is handed over.
class MoviePlayback : public MovieLibrary {
 protected:
    DirectSound* ds = nullptr;

    void SetUp() override {
        MovieLibrary::SetUp();
        ASSERT_NO_FATAL_FAILURE(winmain_fixture_start(reinterpret_cast<HINSTANCE>(&g_instance_tag)));
        ASSERT_EQ(screen_mode_640x480(), 0);
        SetDrawObject(screen_dd_object);
        SetShowFrameFunc(blit_to_screen);
        SetPaletteFunc(set_screen_palette);
        ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
        ASSERT_EQ(ds->SetCooperativeLevel(winmain_window, DSSCL_PRIORITY), DS_OK);
        SetSoundObject(ds);
    }

    void TearDown() override {
        // The movie goes first because its surfaces and sound buffer were made from the objects
        // released after it. The null check covers a SetUp that stopped before the sound object
        // was created.
        ReleaseMovie();
        if (ds != nullptr) ds->Release();
        screen_directdraw_exit();
        MovieLibrary::TearDown();
    }

    // The screen's 160 x 120 at (x, y), and its palette in 6-bit components.
    std::vector<uint8_t> screen_picture(int x, int y) {
        PlatTestSurface s = {};
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_EQ(plat_test_primary_surface(&s), 0);
        std::vector<uint8_t> out;
        for (int row = 0; row < 120; ++row) {
            // Rows are found through the pitch, which can be larger than the visible width.
            const uint8_t* p = s.pixels + (y + row) * s.pitch + x;
            out.insert(out.end(), p, p + 160);
        }
        return out;
    }
    std::vector<uint8_t> screen_palette() {
        uint8_t rgb[768];
        EXPECT_EQ(plat_test_primary_palette(rgb), 0);
        std::vector<uint8_t> out;
        // The screen reports 8-bit components and the writer's report holds 6-bit ones; dropping
        // the two low bits makes them comparable.
        for (uint8_t v : rgb) out.push_back(uint8_t(v >> 2));
        return out;
    }
};

TEST_F(MoviePlayback, EveryFrameReachesTheScreenWithItsColoursAndSound) {
    MveMovieDesc desc = playback_movie(12);
    std::vector<uint8_t> movie;
    MveMovieReport report;
    std::string error;
    ASSERT_EQ(mvewriter_build_movie(desc, &movie, &report, &error), 0) << error;
    // Negative coordinates centre the picture: (480 - 120) / 2 gives y 180, and (640 - 156) / 2 =
    // 242 is rounded down to x 240.
    ASSERT_EQ(prep(movie, -1, -1), 0);
    // Makes the repeat loop in blit_to_screen run; each frame must still count exactly one show.
    plat_test_blt_still_drawing(3);
    // Centred: x = (640 - ((160 - 12) rounded down to 16 + 12)) / 2 rounded down to 4.
    const int x = 240, y = 180;
    for (size_t i = 0; i < desc.frames.size(); ++i) {
        g_calls.clear();
        ASSERT_EQ(StepMovie(), 0) << "frame " << i;
        ASSERT_EQ(std::count(g_calls.begin(), g_calls.end(), "show"), 1) << "frame " << i;
        EXPECT_EQ(screen_picture(x, y), desc.frames[i].pixels) << "frame " << i;
        // Compared on every frame, including those without a palette record, so colours that
        // change at the wrong time are found too.
        EXPECT_EQ(screen_palette(), report.palettes[i]) << "frame " << i;
    }
    EXPECT_EQ(StepMovie(), -1);
    int32_t met = 0, dropped = 0;
    GetFrameCounts(&met, &dropped);
    EXPECT_EQ(met, 12);
    EXPECT_EQ(dropped, 0);
    // The sound buffer plays what the writer says its records decode to.
    PlatTestSoundBuffer b = {};
    ASSERT_EQ(plat_test_sound_buffer(0, &b), 0);
    // The records follow one another round the buffer (six of them fill it):
    // it holds the last six.
    ASSERT_EQ(b.size, 17640u);
    // Twelve frames and the one record of lead.
    ASSERT_EQ(report.audio.size(), 13u);
    for (size_t k = 7; k < 13; ++k) {
        // The buffer holds 17640 / 2940 = 6 records. Record 7 starts at 20580 % 17640 = 2940, and
        // record 12 comes back to 0, over record 6.
        size_t at = k * 2940 % b.size;
        EXPECT_EQ(std::vector<uint8_t>(b.bytes + at, b.bytes + at + 2940), report.audio[k])
            << "record " << k;
    }
    EXPECT_TRUE(b.playing);
}

TEST_F(MoviePlayback, ALateMovieDropsFramesButNeverTwoInARowNorAColourChange) {
    MveMovieDesc desc = playback_movie(16);
    std::vector<uint8_t> movie;
    MveMovieReport report;
    std::string error;
    ASSERT_EQ(mvewriter_build_movie(desc, &movie, &report, &error), 0) << error;
    ASSERT_EQ(prep(movie), 0);
    bool last_dropped = false;
    int drops = 0;
    std::vector<uint8_t> on_screen;
    for (size_t i = 0; i < desc.frames.size(); ++i) {
        // The first frame gets no delay. Each later one arrives 300 ms after the last, against a
        // period of about 67 ms, so the movie is always behind.
        if (i > 0) plat_test_advance_clock(300);  // four and a half periods
        g_calls.clear();
        ASSERT_EQ(StepMovie(), 0) << "frame " << i;
        bool shown = std::count(g_calls.begin(), g_calls.end(), "show") == 1;
        // A dropped frame leaves the earlier picture in place, so the screen is compared with the
        // last frame that was shown.
        if (shown) on_screen = desc.frames[i].pixels;
        EXPECT_EQ(screen_picture(0, 0), on_screen) << "frame " << i;
        EXPECT_EQ(screen_palette(), report.palettes[i]) << "frame " << i;
        if (!shown) {
            ++drops;
            // A drop is allowed only after a shown frame, and only for a frame without palette
            // data.
            EXPECT_FALSE(last_dropped) << "frame " << i << " is the second dropped in a row";
            EXPECT_TRUE(desc.frames[i].palette.empty()) << "frame " << i << " changes colours";
        }
        last_dropped = !shown;
    }
    // Guards the test itself: without at least one drop, the checks inside the loop would never
    // have run.
    EXPECT_GT(drops, 0);
    int32_t met = 0, dropped = 0;
    GetFrameCounts(&met, &dropped);
    // Dropped frames are counted among those met, so the first count is all 16 and the second is
    // the part not shown.
    EXPECT_EQ(met, 16);
    EXPECT_EQ(dropped, drops);
}

}  // namespace
