/*
 * Tests the movie library's sound and frame timing by building small movies in memory, stepping
 * them against a test clock and a test DirectSound, and comparing bytes, calls and return codes
 * with expected ones. A movie goes from the writer through finished() to prep(); StepMovie() then
 * runs chunks up to the next show frame, so a chunk without one, such as a sound setup, runs in
 * the same step as the frame after it. The clock and its step outlive a test, so the fixture sets
 * them before its tests and stops the stepping afterwards. The frame timer test runs without the
 * fixture and does both itself.
 */
#include "movie/mvesound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movie/movielib.h"
#include "platform/dsound.h"
#include "platform/plat_test.h"
#include "tests/movie/movie_harness.h"
#include "tools/lib/mvewriter.h"

namespace {

using namespace movie_test;

// Flag bits of a sound setup, combined with |. With none set the sound is mono, 8-bit and not
// compressed, as the volume test's buffer with 8 bits and 1 channel shows.
enum { kStereo = 1, kSixteen = 2, kCompressed = 4 };

// Leaves each message to the system: the window exists just so that SetCooperativeLevel() has a
// handle to work with.
LRESULT default_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

// The library on the stepping clock, with a sound object.
class MovieSound : public MovieTest {
 protected:
    DirectSound* ds = nullptr;

    void SetUp() override {
        MovieTest::SetUp();
        plat_test_set_clock(10000);
        // The clock moves on 1 ms whenever it is read. Without that, a loop that polls the time
        // until a deadline would see the same value for ever.
        plat_test_step_clock(1);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = default_proc;
        wc.lpszClassName = "Movie Sound Test";
        RegisterClassA(&wc);
        HWND window = CreateWindowExA(0, "Movie Sound Test", "", WS_POPUP, 0, 0, 640, 480, nullptr,
                                      nullptr, nullptr, nullptr);
        ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
        ASSERT_EQ(ds->SetCooperativeLevel(window, DSSCL_PRIORITY), DS_OK);
        SetSoundObject(ds);
    }

    // The base class goes first because the count below expects the movie to have given up its
    // buffer by then. The sound object is released last, after the buffer made from it.
    void TearDown() override {
        MovieTest::TearDown();
        EXPECT_EQ(plat_test_sound_buffer_count(), 0) << "the movie's buffer is released";
        // Still null when SetUp() stopped at DirectSoundCreate(), since TearDown() runs after a
        // failed SetUp() too.
        if (ds != nullptr) ds->Release();
        plat_test_step_clock(0);
    }

    // The movie's one buffer.
    PlatTestSoundBuffer buffer() {
        // Zeroed so that a failed query does not hand back stray values. The checks are EXPECT
        // because ASSERT needs a function that returns void.
        PlatTestSoundBuffer b = {};
        EXPECT_EQ(plat_test_sound_buffer_count(), 1);
        EXPECT_EQ(plat_test_sound_buffer(0, &b), 0);
        return b;
    }

    // Copies the bytes from 'from' up to 'from + count' out of the buffer. The range is not
    // checked against the buffer's size, so callers keep within it.
    std::vector<uint8_t> buffer_bytes(size_t from, size_t count) {
        PlatTestSoundBuffer b = buffer();
        return std::vector<uint8_t>(b.bytes + from, b.bytes + from + count);
    }
};

// Builds a record from a six-byte head and its payload: two zero bytes, the track mask and the
// length, both low byte first. The length counts the bytes of sound after decoding, not the
// payload: audio(8, ...) with 5 compressed bytes stands for four 16-bit samples. Bit n of the mask
// stands for track n.
std::vector<uint8_t> audio(uint16_t length, std::vector<uint8_t> data, uint16_t mask = 1) {
    std::vector<uint8_t> d = {
        0, 0, uint8_t(mask), uint8_t(mask >> 8), uint8_t(length), uint8_t(length >> 8)};
    d.insert(d.end(), data.begin(), data.end());
    return d;
}

// Lays samples out low byte first, as the buffer holds them. The shift works on the unsigned
// value, so negative samples come out in two's complement: -2 gives 0xFE, 0xFF.
std::vector<uint8_t> samples16(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(unsigned(v) >> 8));
    }
    return out;
}

// A sound setup, then one chunk per group of raw audio records (type 8, or
// type 9 with no data), each group ending in a show frame.
std::vector<uint8_t> sound_movie(uint16_t flags, uint32_t min_length,
                                 const std::vector<std::vector<std::vector<uint8_t>>>& groups,
                                 uint8_t silence_type = 9) {
    MveWriter w = writer_with_video(2, 1);
    mvewriter_begin_chunk(&w);
    mvewriter_sound_setup(&w, 1, flags, 22050, min_length);
    mvewriter_end_chunk(&w);
    for (const auto& group : groups) {
        mvewriter_begin_chunk(&w);
        for (const auto& record : group) {
            // A record of 6 bytes is a head without payload, which is how audio(n, {}) asks for n
            // bytes of silence. It follows that a type 8 record without payload can't be built
            // through this function.
            mvewriter_record(&w, record.size() == 6 ? silence_type : 8, 0, record);
        }
        mvewriter_show_frame(&w, 0, 0);
        mvewriter_end_chunk(&w);
    }
    return finished(&w);
}

// The expected periods fit rate x subdivision plus half the subdivision, rounded down: 8333 x 8 +
// 4 = 66668, and 0 x 3 + 1 = 1. The largest period taken is 0x3FFFFFFF; one more is refused with
// -3 and the period reads 0.
TEST(FrameTimer, PeriodsComeFromRateAndSubdivisionIn64Bits) {
    plat_test_set_clock(1000);
    plat_test_step_clock(50);
    struct Case {
        uint32_t rate;
        uint16_t subdivision;
        int result;
        int32_t period;
    } cases[] = {
        {66667, 1, 0, 66667},
        {8333, 8, 0, 66668},
        {0x3FFFFFFF, 1, 0, 0x3FFFFFFF},
        {0x40000000, 1, -3, 0},
        // A 32-bit product of these wraps to a small or negative period.
        {0x80000000u, 2, -3, 0},
        {0xFFFFFFFFu, 0xFFFF, -3, 0},
        {0, 3, 0, 1},
    };
    for (const Case& c : cases) {
        // Ends the timer of the case before, so that a refused case, which expects a period of 0,
        // does not start with an old one.
        mvesound_end();
        EXPECT_EQ(mvesound_create_timer(c.rate, c.subdivision), c.result) << c.rate;
        EXPECT_EQ(mvesound_period(), c.period) << c.rate << " x " << c.subdivision;
    }
    plat_test_step_clock(1000);
    mvesound_end();
    // There is no fixture here to stop the stepping, so later tests would inherit it.
    plat_test_step_clock(0);
}

// With a period of 20 ms the first deadline falls about 12.7 ms beyond the wrap, so as a 32-bit
// number it is far smaller than the time the timer was created. A plain "now < deadline" would get
// that wrong.
TEST_F(MovieSound, FrameSyncWaitsForTheDeadlineAcrossTheClocksWrap) {
    // The microsecond clock wraps at 2^32: 7.3 ms after this.
    plat_test_set_clock(4294960);
    MveWriter w = writer_with_video(2, 1);
    mvewriter_begin_chunk(&w);
    mvewriter_create_timer(&w, 20000, 1);
    mvewriter_end_chunk(&w);
    for (int i = 0; i < 3; ++i) {
        mvewriter_begin_chunk(&w);
        mvewriter_frame_sync(&w);
        // A count of 1 changes a colour, which keeps the frame from being dropped if it should run
        // late.
        mvewriter_show_frame(&w, 0, 1);
        mvewriter_end_chunk(&w);
    }
    ASSERT_EQ(prep(finished(&w)), 0);
    DWORD start = timeGetTime();
    ASSERT_EQ(StepMovie(), 0);
    // Created at about start, first deadline start + 20 ms, waited to that
    // plus a quarter period.
    DWORD first = timeGetTime();
    // 20 ms plus a quarter of 20 ms is 25 ms. The 10 ms above that leave room for the clock reads,
    // which cost 1 ms apiece.
    EXPECT_GE(first - start, 25u);
    EXPECT_LT(first - start, 35u);
    ASSERT_EQ(StepMovie(), 0);
    DWORD second = timeGetTime();
    // The second deadline follows from the first deadline, not from when the first frame was
    // shown, so the steps end about 20 ms apart; 5 ms either way absorb the clock reads.
    EXPECT_GE(second - first, 15u) << "one period later";
    EXPECT_LT(second - first, 25u);
}

// A late frame is shown all the same if the frame before it was dropped or if its colour count is
// not 0. The table walks through both reasons and returns to a drop after each, which shows that a
// frame shown late makes the next one droppable again.
TEST_F(MovieSound, LateFramesDropButNeverTwoInARowNorOneThatChangesColours) {
    struct Frame {
        uint16_t first, count;
        bool shown;
    } frames[] = {
        {0, 0, false},   // late: dropped
        {0, 0, true},    // late, but the one before was dropped
        {0, 1, true},    // late, changes a colour
        {0, 0, false},   //
        {0, 0, true},    //
        {300, 5, true},  // late; names no entry of the palette but a count
        {0, 0, false},
    };
    MveWriter w = writer_with_video(2, 1);
    mvewriter_begin_chunk(&w);
    mvewriter_create_timer(&w, 10000, 1);
    // This frame shares the timer's chunk and has no frame sync. It gives the table a shown frame
    // to start from, so its first row can be dropped.
    mvewriter_show_frame(&w, 0, 0);  // on time
    mvewriter_end_chunk(&w);
    for (const Frame& f : frames) {
        mvewriter_begin_chunk(&w);
        mvewriter_frame_sync(&w);
        mvewriter_show_frame(&w, f.first, f.count);
        mvewriter_end_chunk(&w);
    }
    ASSERT_EQ(prep(finished(&w)), 0);
    ASSERT_EQ(StepMovie(), 0);
    int dropped = 0;
    for (const Frame& f : frames) {
        // 50 ms against a period of 10 ms. It has to be repeated for each frame, as the deadlines
        // move on with the syncs.
        plat_test_advance_clock(50);  // five periods behind at every frame
        size_t before = g_shows.size();
        ASSERT_EQ(StepMovie(), 0);
        EXPECT_EQ(g_shows.size() - before, f.shown ? 1u : 0u) << f.first << "+" << f.count;
        dropped += f.shown ? 0 : 1;
    }
    int32_t met = 0, counted = 0;
    GetFrameCounts(&met, &counted);
    // Dropped frames count as met: the frame on time plus the table's seven make 8. The second
    // number counts the drops, 3 in this table.
    EXPECT_EQ(met, 8);
    EXPECT_EQ(counted, dropped);
}

TEST_F(MovieSound, WithoutATimerFramesAreNeitherPacedNorDropped) {
    MveWriter w = writer_with_video(2, 1);
    for (int i = 0; i < 3; ++i) {
        mvewriter_begin_chunk(&w);
        mvewriter_frame_sync(&w);
        mvewriter_show_frame(&w, 0, 0);
        mvewriter_end_chunk(&w);
    }
    ASSERT_EQ(prep(finished(&w)), 0);
    for (int i = 0; i < 3; ++i) {
        plat_test_advance_clock(500);
        // Read after the jump of 500 ms, so the difference holds just what the step itself took.
        // Fewer than 5 ms covers its clock reads but no wait.
        DWORD before = timeGetTime();
        ASSERT_EQ(StepMovie(), 0);
        EXPECT_LT(timeGetTime() - before, 5u) << "no wait";
    }
    EXPECT_EQ(g_shows.size(), 3u);
}

// A compressed record opens with a whole 16-bit sample, and each byte after it adds a delta to the
// sample before. 8 bytes of sound are four samples, so they take 2 + 3 = 5 bytes. Sums wrap in 16
// bits: 32767 + 1 becomes -32768. The four records land at 0, 8, 12 and, after the wrap, 4.
TEST_F(MovieSound, CompressedSamplesAddDeltasAndWrap) {
    // Mono, 16-bit, compressed; a 24-byte buffer (16 + 8).
    std::vector<uint8_t> movie =
        sound_movie(kSixteen | kCompressed, 16,
                    {{audio(8, {0xFF, 0x7F, 1, 128, 255})},           // 32767, +1 wraps, +1, -1
                     {audio(4, {0x00, 0x00, 254})},                   // 0, -2
                     {audio(16, {0x10, 0x00, 1, 2, 3, 4, 5, 6, 7})},  // across the end
                     {audio(2, {0x34, 0x12})}});
    ASSERT_EQ(prep(movie), 0);
    ASSERT_EQ(StepMovie(), 0);
    EXPECT_EQ(buffer().size, 24u);
    EXPECT_EQ(buffer_bytes(0, 8), samples16({32767, -32768, -32767, -32768}));
    ASSERT_EQ(StepMovie(), 0);
    EXPECT_EQ(buffer_bytes(8, 4), samples16({0, -2}));
    ASSERT_EQ(StepMovie(), 0);
    // 12 bytes to the end, the other 4 from the start, the sample carried.
    EXPECT_EQ(buffer_bytes(12, 12), samples16({16, 17, 19, 22, 26, 31}));
    // The running sample crosses the buffer's end unbroken: the last one before it is 31, then 31
    // + 6 = 37 and 37 + 7 = 44.
    EXPECT_EQ(buffer_bytes(0, 4), samples16({37, 44}));
    ASSERT_EQ(StepMovie(), 0);
    EXPECT_EQ(buffer_bytes(4, 2), samples16({0x1234})) << "the write position ends at 4";
}

// The record starts with one whole sample per channel, 0x0064 = 100 and 0xFF9C = -100, and its
// deltas then alternate between the channels: +10, -10, +20, -20. 12 bytes of sound are three
// pairs of samples, which take 4 + 2 x 2 = 8 bytes.
TEST_F(MovieSound, StereoTakesOneDeltaPerChannel) {
    std::vector<uint8_t> movie =
        sound_movie(kStereo | kSixteen | kCompressed, 64,
                    {{audio(12, {0x64, 0, 0x9C, 0xFF, 10, 246, 20, 236})}});
    ASSERT_EQ(prep(movie), 0);
    ASSERT_EQ(StepMovie(), 0);
    EXPECT_EQ(buffer_bytes(0, 12), samples16({100, -100, 110, -110, 130, -130}));
}

TEST_F(MovieSound, SilenceAndPlainSamplesAreWrittenAsTheyStand) {
    {
        // 8-bit: a whole buffer of 0x11, then 100 bytes of silence at its start.
        std::vector<uint8_t> movie =
            sound_movie(0, 200, {{audio(300, std::vector<uint8_t>(300, 0x11))}, {audio(100, {})}});
        // A minimum length of 200 gives a buffer of 200 + 100 = 300 bytes. The first record fills
        // it exactly, which brings the write position back to 0 for the silence.
        ASSERT_EQ(prep(movie), 0);
        ASSERT_EQ(StepMovie(), 0);
        ASSERT_EQ(StepMovie(), 0);
        // Silence in 8-bit sound is 0x80, the middle of the unsigned range, not 0.
        EXPECT_EQ(buffer_bytes(0, 100), std::vector<uint8_t>(100, 0x80));
        EXPECT_EQ(buffer_bytes(100, 200), std::vector<uint8_t>(200, 0x11));
        // buffer() expects exactly one sound buffer, so this movie's has to go before the next
        // block makes its own.
        ReleaseMovie();
    }
    {
        // 8-bit with the compressed flag: copied as they stand.
        std::vector<uint8_t> movie = sound_movie(kCompressed, 200, {{audio(4, {1, 2, 3, 4})}});
        ASSERT_EQ(prep(movie), 0);
        ASSERT_EQ(StepMovie(), 0);
        EXPECT_EQ(buffer_bytes(0, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
        ReleaseMovie();
    }
    {
        // 16-bit silence is 0.
        std::vector<uint8_t> movie =
            sound_movie(kSixteen, 200, {{audio(6, {9, 9, 9, 9, 9, 9})}, {audio(4, {})}});
        ASSERT_EQ(prep(movie), 0);
        ASSERT_EQ(StepMovie(), 0);
        ASSERT_EQ(StepMovie(), 0);
        EXPECT_EQ(buffer_bytes(0, 10), (std::vector<uint8_t>{9, 9, 9, 9, 9, 9, 0, 0, 0, 0}));
    }
}

// The 60 records stand in one chunk with no frame between them, and the history has room for 59. A
// dropped record leaves its place in the buffer untouched.
TEST_F(MovieSound, AFullStartHistoryDropsTheRecord) {
    std::vector<std::vector<uint8_t>> records;
    for (int i = 0; i < 60; ++i) records.push_back(audio(1, {uint8_t(i + 1)}));
    ASSERT_EQ(prep(sound_movie(0, 100, {records})), 0);
    ASSERT_EQ(StepMovie(), 0);
    std::vector<uint8_t> want;
    for (int i = 0; i < 59; ++i) want.push_back(uint8_t(i + 1));
    // What the buffer held before any record was written. The records' bytes run from 1 to 60, so
    // 0x80 can't be mistaken for one of them.
    want.push_back(0x80);
    EXPECT_EQ(buffer_bytes(0, 60), want) << "59 records ahead of the frame, the 60th dropped";
}

TEST_F(MovieSound, OnlyTheChosenTracksRecordsPlay) {
    std::vector<uint8_t> movie = sound_movie(
        0, 100, {{audio(2, {1, 1}, 0x0001), audio(2, {2, 2}, 0x0002), audio(2, {3, 3}, 0x8002)}});
    // The fourth argument picks the track. Its mask is 0x0002, which 0x8002 also contains, so the
    // second and third records play and the first is passed over.
    ASSERT_EQ(prep(movie, 0, 0, 33), 0) << "track 33 is track 1";
    ASSERT_EQ(StepMovie(), 0);
    // The first record takes up no room: the 2s start at 0, and the fifth byte is still the
    // silence from before.
    EXPECT_EQ(buffer_bytes(0, 5), (std::vector<uint8_t>{2, 2, 3, 3, 0x80}));
}

// Picks the calls that move, start or stop the buffer, in the order they were made, so that the
// tests don't depend on what else is recorded.
std::vector<std::string> sound_calls() {
    std::vector<std::string> out;
    for (int i = 0; i < plat_test_call_count(); ++i) {
        std::string c = plat_test_call(i);
        // rfind() with position 0 can match just at the start, which makes this a test for a
        // prefix; arguments such as "(4000)" stay in the string.
        if (c.rfind("SetCurrentPosition", 0) == 0 || c.rfind("Play", 0) == 0 ||
            c.rfind("Stop", 0) == 0) {
            out.push_back(c);
        }
    }
    return out;
}

TEST_F(MovieSound, FrameSyncStartsTheBufferAtItsFramesSoundAndStopsItOnDrift) {
    // 16-bit mono, 2000 bytes of sound a frame, a 12000-byte buffer, no lead:
    // each frame's sound ends at the write position, so the sync after the
    // first finds picture and sound apart, stops, and the next one starts the
    // buffer again where that frame's sound starts.
    MveWriter w = writer_with_video(2, 1);
    mvewriter_begin_chunk(&w);
    mvewriter_sound_setup(&w, 1, kSixteen, 22050, 8000);
    mvewriter_end_chunk(&w);
    for (int i = 0; i < 3; ++i) {
        mvewriter_begin_chunk(&w);
        mvewriter_audio(&w, 1, std::vector<uint8_t>(2000, uint8_t(i)), nullptr);
        mvewriter_frame_sync(&w);
        mvewriter_show_frame(&w, 0, 0);
        mvewriter_end_chunk(&w);
    }
    ASSERT_EQ(prep(finished(&w)), 0);
    plat_test_record_calls(1);
    std::vector<std::vector<std::string>> per_frame;
    for (int i = 0; i < 3; ++i) {
        // Cleared before each step, so per_frame[i] holds the calls of frame i alone.
        plat_test_clear_calls();
        ASSERT_EQ(StepMovie(), 0);
        per_frame.push_back(sound_calls());
    }
    // The flag 0x1 is DirectSound's looping flag; the buffer is a ring that has to go on playing
    // past its end.
    EXPECT_EQ(per_frame[0], (std::vector<std::string>{"SetCurrentPosition(0)", "Play(0x1)"}));
    EXPECT_EQ(per_frame[1], (std::vector<std::string>{"Stop()"}));
    // Two frames of 2000 bytes came before, so the third one's sound starts at 4000.
    EXPECT_EQ(per_frame[2], (std::vector<std::string>{"SetCurrentPosition(4000)", "Play(0x1)"}));
    EXPECT_TRUE(buffer().playing);
    EXPECT_TRUE(buffer().looping);
}

// 16-bit mono at 20000 Hz in a 12000-byte buffer (300 ms), three frames of
// 100 bytes of sound, each with a frame sync.
std::vector<uint8_t> short_sound_frames_movie() {
    MveWriter w = writer_with_video(2, 1);
    mvewriter_begin_chunk(&w);
    mvewriter_sound_setup(&w, 1, kSixteen, 20000, 8000);
    mvewriter_end_chunk(&w);
    for (int i = 0; i < 3; ++i) {
        mvewriter_begin_chunk(&w);
        // At 40 bytes a millisecond these 100 bytes last 2.5 ms, so a clock that moves 50 ms per
        // read carries the cursor well past the sound written so far.
        mvewriter_audio(&w, 1, std::vector<uint8_t>(100, uint8_t(i)), nullptr);
        mvewriter_frame_sync(&w);
        mvewriter_show_frame(&w, 0, 0);
        mvewriter_end_chunk(&w);
    }
    return finished(&w);
}

// The check is that the steps return at all: a wait that ended just when the cursor reached its
// mark would hang here. 300 ms per read is one whole round of the buffer, so the cursor is found
// in the same place again and again.
TEST_F(MovieSound, TheSoundWaitEndsWhereTheCursorNeverLandsBehindTheMark) {
    struct Case {
        const char* what;
        uint32_t ms_per_read;
    } cases[] = {
        // Between two looks the cursor moves on half the buffer: it has
        // overrun the write position at the second sync and only ever stands
        // in two places, neither just behind the mark, so the mark stays in
        // its wrapped span for good; the wait ends on how far it went.
        {"the cursor steps over the mark", 50},
        // Between two looks the cursor goes round whole times, so it seems
        // never to move; the wait ends on its standing still.
        {"the cursor stands still", 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(prep(short_sound_frames_movie()), 0);
        // Set after prep() and put back before ReleaseMovie(), so that the coarse clock covers the
        // frames alone.
        plat_test_step_clock(c.ms_per_read);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(StepMovie(), 0) << "frame " << i;
        plat_test_step_clock(1);
        ReleaseMovie();
    }
}

TEST_F(MovieSound, ALeadKeepsTheBufferPlaying) {
    MveWriter w = writer_with_video(2, 1);
    mvewriter_begin_chunk(&w);
    mvewriter_sound_setup(&w, 1, kSixteen, 22050, 8000);
    mvewriter_end_chunk(&w);
    mvewriter_begin_chunk(&w);
    // The lead: 2000 bytes with neither frame sync nor show frame. From here on the write position
    // stays one frame's sound ahead of the frame being synced, so the sync finds no drift and has
    // no reason to stop.
    mvewriter_audio(&w, 1, std::vector<uint8_t>(2000, 1), nullptr);
    mvewriter_end_chunk(&w);
    for (int i = 0; i < 4; ++i) {
        mvewriter_begin_chunk(&w);
        mvewriter_audio(&w, 1, std::vector<uint8_t>(2000, 2), nullptr);
        mvewriter_frame_sync(&w);
        mvewriter_show_frame(&w, 0, 0);
        mvewriter_end_chunk(&w);
    }
    ASSERT_EQ(prep(finished(&w)), 0);
    plat_test_record_calls(1);
    plat_test_clear_calls();
    for (int i = 0; i < 4; ++i) ASSERT_EQ(StepMovie(), 0);
    // Playing starts at 0, with the lead's sound, and the three frames after it neither stop nor
    // move the buffer.
    EXPECT_EQ(sound_calls(), (std::vector<std::string>{"SetCurrentPosition(0)", "Play(0x1)"}));
}

TEST_F(MovieSound, VolumeAndPanGoToTheBuffer) {
    // Set before any buffer exists, so the library has to keep the value and apply it to the
    // buffer it makes later.
    SetSoundVolume(-500);
    MveWriter w = writer_with_video(2, 1);
    mvewriter_begin_chunk(&w);
    mvewriter_sound_setup(&w, 1, 0, 22050, 1000);
    mvewriter_audio(&w, 1, std::vector<uint8_t>(100, 7), nullptr);
    // A second record, so that the first serves as a lead and the buffer is left playing after the
    // sync.
    mvewriter_audio(&w, 1, std::vector<uint8_t>(100, 7), nullptr);
    mvewriter_frame_sync(&w);
    mvewriter_show_frame(&w, 0, 0);
    ASSERT_EQ(prep(finished(&w)), 0);
    ASSERT_EQ(StepMovie(), 0);
    ASSERT_TRUE(buffer().playing);
    EXPECT_EQ(buffer().volume, -500);
    EXPECT_EQ(buffer().pan, 0);
    EXPECT_EQ(buffer().flags & 0xE0u, 0xE0u);
    EXPECT_EQ(buffer().rate, 22050);
    EXPECT_EQ(buffer().bits, 8);
    EXPECT_EQ(buffer().channels, 1);
    SetSoundVolume(-1200);
    EXPECT_EQ(buffer().volume, -1200) << "applied to the playing buffer at once";
}

// The buffer takes the minimum length plus half of it, and that sum has to be checked before use:
// 0xFFFFFFFF and its half need more than 32 bits, while 0x20000000 gives 0x30000000, which fits
// but is refused by the device. The last row shows that the same movie plays once nothing is in
// its way.
TEST_F(MovieSound, SoundSetupFailuresEndTheMovie) {
    struct Case {
        const char* name;
        const char* fail;
        uint32_t min_length;
        uint16_t rate;
        int expect;
    } cases[] = {
        {"CreateSoundBuffer fails", "CreateSoundBuffer", 100, 22050, -4},
        {"GetCaps fails", "secondary:GetCaps", 100, 22050, -4},
        {"a size of 0", nullptr, 2, 22050, -4},
        {"a size beyond 32 bits", nullptr, 0xFFFFFFFFu, 22050, -4},
        {"a size the device refuses", nullptr, 0x20000000u, 22050, -4},
        {"a rate of 0", nullptr, 100, 0, -4},
        {"none of these", nullptr, 100, 22050, 0},
    };
    for (const Case& c : cases) {
        MveWriter w = writer_with_video(2, 1);
        mvewriter_begin_chunk(&w);
        mvewriter_sound_setup(&w, 1, kSixteen, c.rate, c.min_length);
        mvewriter_show_frame(&w, 0, 0);
        ASSERT_EQ(prep(finished(&w)), 0);
        // Armed after prep(), since the sound setup record is run by StepMovie().
        if (c.fail != nullptr) plat_test_fail_dsound(c.fail, DSERR_OUTOFMEMORY);
        EXPECT_EQ(StepMovie(), c.expect) << c.name;
        // When GetCaps fails the buffer has already been created, so a count of 0 means that the
        // setup released it on its way out.
        EXPECT_EQ(plat_test_sound_buffer_count(), c.expect == 0 ? 1 : 0) << c.name;
        ReleaseMovie();
    }
}

TEST_F(MovieSound, WithoutASoundObjectSoundRecordsSucceedSilently) {
    SetSoundObject(nullptr);
    ASSERT_EQ(prep(sound_movie(kSixteen | kCompressed, 100,
                               {{audio(8, {0xFF, 0x7F, 1, 128, 255})}, {audio(2, {})}})),
              0);
    EXPECT_EQ(StepMovie(), 0);
    EXPECT_EQ(StepMovie(), 0);
    // The movie has two frames; -1 is the answer once they are used up.
    EXPECT_EQ(StepMovie(), -1);
    EXPECT_EQ(plat_test_sound_buffer_count(), 0);
}

// Compressed sound needs one whole sample per channel and then a byte for each further sample.
// Mono, 8 bytes: 2 + 3 = 5. Stereo, 12 bytes: 4 + 4 = 8. A length of 0 needs nothing, not even the
// first sample. Plain sound needs as many bytes as its length, and a length must be a whole number
// of sample frames, so 10 bytes of 16-bit stereo are refused whatever the payload.
TEST_F(MovieSound, AudioRecordsMustHoldWhatTheirLengthNeeds) {
    struct Case {
        const char* name;
        int flags;  // -1: no sound setup
        std::vector<uint8_t> record;
        int expect;
        // Defaults to sound with data; the silence rows give 9. It is set directly because
        // sound_movie() would choose the type from the record's size.
        uint8_t type = 8;
    } cases[] = {
        {"compressed mono, 8 bytes from 5", kSixteen | kCompressed, audio(8, {0, 0, 1, 2, 3}), 0},
        {"... from 4", kSixteen | kCompressed, audio(8, {0, 0, 1, 2}), -8},
        {"compressed mono, nothing", kSixteen | kCompressed, audio(0, {}), 0},
        {"compressed mono, an odd length", kSixteen | kCompressed, audio(7, {0, 0, 1, 2, 3}), -8},
        {"compressed stereo, 12 from 8", kStereo | kSixteen | kCompressed,
         audio(12, {0, 0, 0, 0, 1, 2, 3, 4}), 0},
        {"... from 7", kStereo | kSixteen | kCompressed, audio(12, {0, 0, 0, 0, 1, 2, 3}), -8},
        {"compressed stereo, half a frame", kStereo | kSixteen | kCompressed,
         audio(10, {0, 0, 0, 0, 1, 2, 3}), -8},
        {"plain 16-bit, 6 from 5", kSixteen, audio(6, {1, 2, 3, 4, 5}), -8},
        {"plain 8-bit stereo, 3 bytes", kStereo, audio(3, {1, 2, 3}), -8},
        {"8-bit with the compressed flag, 5 from 4", kCompressed, audio(5, {1, 2, 3, 4}), -8},
        {"16-bit silence of an odd length", kSixteen, audio(5, {}), -8, 9},
        {"8-bit silence of any length", 0, audio(5, {}), 0, 9},
        {"before any sound setup", -1, audio(100, {}), 0},
        {"another track's record", kSixteen | kCompressed, audio(8, {0, 0}, 2), -8},
    };
    // The codes must be the same with and without a sound object, so a bad record ends the movie
    // even where nothing could be heard. The last row makes the same point for a track that is not
    // chosen.
    for (int with_object = 0; with_object < 2; ++with_object) {
        SetSoundObject(with_object ? ds : nullptr);
        for (const Case& c : cases) {
            MveWriter w = writer_with_video(2, 1);
            mvewriter_begin_chunk(&w);
            // Without a setup there is no sample format to check a length against, which is why
            // the row with -1 passes although it promises 100 bytes and holds none.
            if (c.flags >= 0) mvewriter_sound_setup(&w, 1, uint16_t(c.flags), 22050, 100);
            mvewriter_record(&w, c.type, 0, c.record);
            mvewriter_show_frame(&w, 0, 0);
            ASSERT_EQ(prep(finished(&w)), 0);
            EXPECT_EQ(StepMovie(), c.expect)
                << c.name << (with_object ? "" : ", without a sound object");
            ReleaseMovie();
        }
    }
}

}  // namespace
