#include "plib/vcr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/plat_test.h"
#include "plib/db.h"
#include "plib/dinput.h"
#include "plib/input.h"
#include "plib/keyboard.h"
#include "plib/mouse.h"
#include "plib/screen.h"
#include "plib/zeb/win.h"
#include "plib/zeb/winmain.h"
#include "tests/support/test_util.h"
#include "tests/support/winmain_fixture.h"
#include "tools/lib/fonfont.h"
#include "tools/lib/vcrfile.h"

namespace {

// Bytes written from the file's layout, independent of the writer.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u32(uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
        return *this;
    }
    Bytes& u16(uint16_t v) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
        return *this;
    }
    Bytes& head(uint32_t type, uint32_t time, uint32_t frame) {
        return u32(type).u32(time).u32(frame);
    }
    Bytes& start(int32_t x, int32_t y, int32_t layout) {
        return head(1, 0, 0).u32(uint32_t(x)).u32(uint32_t(y)).u32(uint32_t(layout));
    }
    Bytes& key(uint32_t time, uint32_t frame, uint16_t code) {
        return head(2, time, frame).u16(code);
    }
    Bytes& mouse(uint32_t time, uint32_t frame, int32_t dx, int32_t dy, int32_t buttons) {
        return head(3, time, frame).u32(uint32_t(dx)).u32(uint32_t(dy)).u32(uint32_t(buttons));
    }
    Bytes& cut(size_t n) {
        b.resize(b.size() - n);
        return *this;
    }
};

// A key typed once (the 'a' key, index 30), a cursor-block key (Up, 0xE0 then
// 72) and a right click while moving left and down.
std::vector<uint8_t> sample_file() {
    return Bytes{}
        .start(319, 239, 2)
        .key(16, 2, 30)
        .key(40, 4, 30 | 0x80)
        .key(60, 5, 0xE0)
        .key(60, 5, 72)
        .mouse(75, 6, -3, 7, 2)
        .mouse(90, 7, 0, 0, 0)
        .b;
}

const std::vector<VcrRecord> kSampleRecords = {
    {kVcrRecordStart, 0, 0, 319, 239, 2}, {kVcrRecordKey, 16, 2, 30, 0, 0},
    {kVcrRecordKey, 40, 4, 0x9E, 0, 0},   {kVcrRecordKey, 60, 5, 0xE0, 0, 0},
    {kVcrRecordKey, 60, 5, 72, 0, 0},     {kVcrRecordMouse, 75, 6, -3, 7, 2},
    {kVcrRecordMouse, 90, 7, 0, 0, 0},
};

std::string describe(const VcrRecord& r) {
    return "{" + std::to_string(r.type) + ", " + std::to_string(r.time) + ", " +
           std::to_string(r.frame) + ", " + std::to_string(r.d0) + ", " + std::to_string(r.d1) +
           ", " + std::to_string(r.d2) + "}";
}

bool same(const VcrRecord& a, const VcrRecord& b) { return describe(a) == describe(b); }

// Every record vcr_read_record gives for the bytes, up to the first it refuses.
std::vector<VcrRecord> read_all(const std::vector<uint8_t>& bytes) {
    write_host_file("in.vcr", bytes);
    XFile* f = db_fopen("in.vcr", "rb");
    EXPECT_NE(f, nullptr);
    std::vector<VcrRecord> out;
    if (f == nullptr) return out;
    VcrRecord r;
    while (vcr_read_record(&r, f) == 1) out.push_back(r);
    db_fclose(f);
    return out;
}

TEST(VcrFile, RecordsReadBackFromHandWrittenBytes) {
    std::vector<uint8_t> bytes = sample_file();
    ASSERT_EQ(bytes.size(), size_t(3 * kVcrLongRecordSize + 4 * kVcrKeyRecordSize));
    std::vector<VcrRecord> got = read_all(bytes);
    ASSERT_EQ(got.size(), kSampleRecords.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(same(got[i], kSampleRecords[i])) << "record " << i << ": " << describe(got[i])
                                                     << " want " << describe(kSampleRecords[i]);
    }
}

TEST(VcrFile, WriterAndRecorderPutTheHandWrittenBytes) {
    std::vector<uint8_t> built;
    ASSERT_TRUE(vcrfile_build(kSampleRecords, &built));
    EXPECT_EQ(built, sample_file());

    XFile* f = db_fopen("out.vcr", "wb");
    ASSERT_NE(f, nullptr);
    for (const VcrRecord& r : kSampleRecords) EXPECT_EQ(vcr_write_record(&r, f), 1) << describe(r);
    VcrRecord other = {4, 0, 0, 0, 0, 0};
    EXPECT_EQ(vcr_write_record(&other, f), 0);
    db_fclose(f);
    EXPECT_EQ(read_host_file("out.vcr"), sample_file());
    EXPECT_FALSE(vcrfile_build({other}, &built));
}

TEST(VcrFile, DamagedOrCutRecordsAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t good;  // records read before the refusal
    } cases[] = {
        {"empty file", {}, 0},
        {"cut inside the type", Bytes{}.start(1, 2, 0).u16(0).b, 1},
        {"cut inside the frame", Bytes{}.start(1, 2, 0).head(2, 5, 1).cut(1).b, 1},
        {"key cut after its first code byte", Bytes{}.start(1, 2, 0).key(5, 1, 30).cut(1).b, 1},
        {"mouse cut inside its buttons", Bytes{}.start(1, 2, 0).mouse(5, 1, 1, 1, 0).cut(2).b, 1},
        {"start cut before its layout", Bytes{}.start(1, 2, 0).cut(4).b, 0},
        {"type 0", Bytes{}.start(1, 2, 0).head(0, 5, 1).u32(0).u32(0).u32(0).b, 1},
        {"type 4", Bytes{}.start(1, 2, 0).head(4, 5, 1).u32(0).u32(0).u32(0).b, 1},
        {"key code above one byte", Bytes{}.start(1, 2, 0).key(5, 1, 0x100).b, 1},
        {"motion beyond 16 bits", Bytes{}.start(1, 2, 0).mouse(5, 1, 32768, 0, 0).b, 1},
        {"motion below 16 bits", Bytes{}.start(1, 2, 0).mouse(5, 1, 0, -32769, 0).b, 1},
        {"a third button", Bytes{}.start(1, 2, 0).mouse(5, 1, 0, 0, 4).b, 1},
        {"negative buttons", Bytes{}.start(1, 2, 0).mouse(5, 1, 0, 0, -1).b, 1},
        {"layout 5", Bytes{}.start(1, 2, 5).b, 0},
        {"layout -1", Bytes{}.start(1, 2, -1).b, 0},
        {"widest motion and last layout", Bytes{}.start(1, 2, 4).mouse(5, 1, -32768, 32767, 3).b,
         2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_all(c.bytes).size(), c.good) << c.name;
    }
}

TEST(VcrFile, TextDescriptionGivesTheRecordsInOrder) {
    std::vector<VcrRecord> got;
    std::string error;
    ASSERT_TRUE(
        vcrfile_parse_text("# a key typed once, Up, a right click\n"
                           "start 319 239 2\n"
                           "key 16 2 30\n"
                           "key 40 4 0x9E   # the release\n"
                           "\n"
                           "key 60 5 0xE0\nkey 60 5 72\n"
                           "mouse 75 6 -3 7 2\n"
                           "  mouse 90 7 0 0 0",
                           &got, &error))
        << error;
    ASSERT_EQ(got.size(), kSampleRecords.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(same(got[i], kSampleRecords[i])) << "record " << i << ": " << describe(got[i]);
    }
    ASSERT_TRUE(vcrfile_parse_text("start 5 6", &got, &error)) << error;
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(same(got[0], VcrRecord{kVcrRecordStart, 0, 0, 5, 6, 0}));
}

TEST(VcrFile, TextDescriptionRefusesLinesItCannotWrite) {
    const char* bad[] = {
        "stop 1 2",        "start 1",
        "start 1 2 5",     "start 1 2 3 4",
        "key 1 2",         "key 1 2 256",
        "key -1 2 3",      "key 1 2 3 4",
        "key 1 2 x",       "key 1 2 3x",
        "mouse 1 2 3 4",   "mouse 1 2 40000 0 0",
        "mouse 1 2 0 0 4", "key 4294967296 1 1",
    };
    for (const char* line : bad) {
        std::vector<VcrRecord> got = {{kVcrRecordKey, 1, 1, 1, 0, 0}};
        std::string error;
        EXPECT_FALSE(vcrfile_parse_text(std::string("start 0 0\n") + line, &got, &error)) << line;
        EXPECT_EQ(error, std::string("line 2: ") + line);
        EXPECT_EQ(got.size(), 1u) << "the records were replaced for " << line;
    }
}

TEST(VcrFile, TheWritersReaderAndTextGiveTheHandWrittenRecordsBack) {
    std::vector<VcrRecord> got;
    std::string error;
    ASSERT_TRUE(vcrfile_read(sample_file(), &got, &error)) << error;
    ASSERT_EQ(got.size(), kSampleRecords.size());
    const std::string text = vcrfile_format_text(got);
    std::vector<VcrRecord> again;
    ASSERT_TRUE(vcrfile_parse_text(text, &again, &error)) << error << "\n" << text;
    ASSERT_EQ(again.size(), kSampleRecords.size());
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_TRUE(same(got[i], kSampleRecords[i])) << "record " << i << ": " << describe(got[i]);
        EXPECT_TRUE(same(again[i], kSampleRecords[i])) << "record " << i << ": " << describe(again[i]);
    }
    // A key's name rides along as a comment, and signed motion stays signed.
    EXPECT_NE(text.find("key 40 4 0x9E  # a up\n"), std::string::npos) << text;
    EXPECT_NE(text.find("mouse 75 6 -3 7 2\n"), std::string::npos) << text;

    std::vector<uint8_t> cut = sample_file();
    cut.pop_back();
    got = {};
    EXPECT_FALSE(vcrfile_read(cut, &got, &error));
    EXPECT_TRUE(got.empty());
    std::vector<uint8_t> unknown = Bytes{}.start(1, 2, 0).head(4, 5, 1).u32(0).u32(0).u32(0).b;
    EXPECT_FALSE(vcrfile_read(unknown, &got, &error));
    EXPECT_EQ(error, "no whole record at offset " + std::to_string(kVcrLongRecordSize));
}

TEST(VcrPacing, PollsBetweenTwoRecordsShareTheirIntervalEvenly) {
    struct Case {
        uint32_t last_time, last_frame, next_time, next_frame, frame, due;
    } cases[] = {
        {0, 0, 100, 10, 0, 0},
        {0, 0, 100, 10, 1, 10},
        {0, 0, 100, 10, 5, 50},
        {0, 0, 100, 10, 9, 90},
        {0, 0, 100, 3, 1, 33},  // truncated toward the earlier record
        {1000, 20, 1100, 30, 25, 1050},
        // Long idle stretches whose products pass 32 bits.
        {0, 0, 200000, 50000, 30000, 120000},
        {0, 0, 4000000000u, 4000000000u, 3999999999u, 3999999999u},
        {10, 1, 0xFFFFFFFFu, 3, 2, 10 + (0xFFFFFFFFu - 10) / 2},
        // Nothing to spread: the last record's time.
        {500, 5, 500, 9, 7, 500},
        {500, 5, 900, 5, 5, 500},
        {500, 5, 400, 9, 7, 500},
        {500, 5, 900, 9, 4, 500},
        // At or past the next record: its time.
        {500, 5, 900, 9, 9, 900},
        {500, 5, 900, 9, 12, 900},
    };
    for (const Case& c : cases) {
        VcrRecord last = {kVcrRecordKey, c.last_time, c.last_frame, 0, 0, 0};
        VcrRecord next = {kVcrRecordKey, c.next_time, c.next_frame, 0, 0, 0};
        EXPECT_EQ(vcr_pace_time(&last, &next, c.frame), c.due)
            << "last " << c.last_time << "@" << c.last_frame << ", next " << c.next_time << "@"
            << c.next_frame << ", frame " << c.frame;
    }
}

// ---- The recorder's own steps, driven directly on the test clock

// Key indexes (layout 0): a, b, Up (after the 0xE0 prefix); the DirectInput
// number of B.
enum { kKeyA = 30, kKeyB = 48, kKeyUp = 72, kDikB = 48 };

int g_end_calls = 0;
int g_end_reason = 0;
void count_end(int reason) {
    ++g_end_calls;
    g_end_reason = reason;
}

// The keyboard driver up on the stopped clock.
class VcrSteps : public testing::Test {
 protected:
    void SetUp() override {
        plat_test_set_clock(100000);
        ASSERT_EQ(keyboard_init(), 0);
        input_build_scan_map();
        g_end_calls = 0;
        g_end_reason = 0;
    }
    void TearDown() override {
        vcr_stop();
        vcr_update();
        keyboard_exit();
        plat_test_fail_heap(0, 0);
    }

    // One poll of playback 20 ms after the last (ahead of any recorded pace,
    // so that it never waits on the stopped clock): the keys it gave.
    std::vector<int> poll() {
        plat_test_advance_clock(20);
        vcr_update();
        std::vector<int> keys;
        for (int code; (code = keyboard_get_key()) != -1;) keys.push_back(code);
        return keys;
    }
    std::string poll_text() {
        std::string text;
        for (int code : poll()) text += char(code);
        return text;
    }

    // Starts playing and runs the poll that plays the start record; then
    // frames 1 to count.
    std::vector<std::vector<int>> play(const char* name, int stop_flags, int count) {
        std::vector<std::vector<int>> frames;
        EXPECT_EQ(vcr_play(name, stop_flags, count_end), 1);
        poll();
        for (int f = 1; f <= count; ++f) frames.push_back(poll());
        return frames;
    }

    // Polls until the playback has ended (at most limit): how many it took.
    int play_out(int limit) {
        int polls = 0;
        while (polls < limit && vcr_get_state() != kVcrIdle) {
            poll();
            ++polls;
        }
        EXPECT_EQ(vcr_get_state(), kVcrIdle);
        return polls;
    }
};

// A start record, then 'a' typed (press and release) in each of frames 1 to n.
std::vector<VcrRecord> typing(int n) {
    std::vector<VcrRecord> r = {{kVcrRecordStart, 0, 0, 100, 100, 0}};
    for (int f = 1; f <= n; ++f) {
        r.push_back({kVcrRecordKey, uint32_t(10 * (f - 1)), uint32_t(f), kKeyA, 0, 0});
        r.push_back({kVcrRecordKey, uint32_t(10 * (f - 1)), uint32_t(f), kKeyA | 0x80, 0, 0});
    }
    return r;
}

TEST_F(VcrSteps, RecordedKeysPlayBackInTheirFrames) {
    ASSERT_EQ(vcr_record("keys.vcr"), 1);
    EXPECT_EQ(vcr_get_state(), kVcrRecording);
    // The driver's scan stream, byte by byte, before polls 2, 4 and 5.
    const struct {
        int before_poll;
        int byte;
    } stream[] = {{2, kKeyA}, {2, kKeyA | 0x80},  {4, 0xE0},  {4, kKeyUp},
                  {4, 0xE0},  {4, kKeyUp | 0x80}, {5, kKeyB}, {5, kKeyB | 0x80}};
    for (int p = 1; p <= 6; ++p) {
        for (const auto& s : stream) {
            if (s.before_poll == p) keyboard_key_event(s.byte);
        }
        while (keyboard_get_key() != -1) {
        }
        plat_test_advance_clock(10);
        vcr_update();
    }
    EXPECT_EQ(vcr_stop(), 1);
    EXPECT_EQ(vcr_get_state(), kVcrRecording | kVcrStopPending);
    vcr_update();
    EXPECT_EQ(vcr_get_state(), kVcrIdle);

    std::vector<VcrRecord> got = read_all(read_host_file("keys.vcr"));
    ASSERT_EQ(got.size(), 9u);
    EXPECT_TRUE(same(got[0], VcrRecord{kVcrRecordStart, 0, 0, 0, 0, kLayoutEnglish}))
        << describe(got[0]);
    for (size_t i = 0; i < 8; ++i) {
        const VcrRecord& r = got[i + 1];
        EXPECT_EQ(r.type, kVcrRecordKey) << i;
        EXPECT_EQ(r.d0, stream[i].byte) << i;
        EXPECT_EQ(r.frame, uint32_t(stream[i].before_poll)) << i;
        // Keys arrive before the poll's step: the time the poll before took.
        EXPECT_EQ(r.time, uint32_t(10 * (stream[i].before_poll - 1))) << i;
    }

    std::vector<std::vector<int>> frames = play("keys.vcr", 0, 6);
    const std::vector<std::vector<int>> want = {{}, {'a'}, {}, {328}, {'b'}, {}};
    EXPECT_EQ(frames, want);
    // Frame 6 found no more records; the stop completes at the next poll.
    EXPECT_EQ(vcr_get_state(), kVcrPlaying | kVcrStopPending);
    EXPECT_EQ(g_end_calls, 0);
    EXPECT_EQ(play_out(5), 1);
    EXPECT_EQ(g_end_calls, 1);
    EXPECT_EQ(g_end_reason, kVcrEndedByRecording);
}

TEST_F(VcrSteps, LongRecordingIsWrittenInBatchesAndPlaysWithoutAGap) {
    // Up typed in every poll from the second on: four bytes a poll after two
    // lone releases, so that the first batch ends between a prefix and its
    // key; a gap between the batches would delay that poll's Up.
    const int kPolls = 1100;
    ASSERT_EQ(vcr_record("long.vcr"), 1);
    keyboard_key_event(kKeyB | 0x80);
    keyboard_key_event(kKeyB | 0x80);
    for (int p = 1; p <= kPolls; ++p) {
        if (p > 1) {
            for (int byte : {0xE0, int(kKeyUp), 0xE0, kKeyUp | 0x80}) keyboard_key_event(byte);
        }
        plat_test_advance_clock(10);
        vcr_update();
    }
    vcr_stop();
    vcr_update();
    std::vector<VcrRecord> got = read_all(read_host_file("long.vcr"));
    ASSERT_EQ(got.size(), size_t(3 + 4 * (kPolls - 1)));
    const int kBytes[] = {0xE0, kKeyUp, 0xE0, kKeyUp | 0x80};
    for (size_t i = 3; i < got.size(); ++i) {
        ASSERT_EQ(got[i].frame, uint32_t((i - 3) / 4 + 2)) << "record " << i;
        ASSERT_EQ(got[i].d0, kBytes[(i - 3) % 4]) << "record " << i;
    }
    ASSERT_EQ(got[kVcrBufferRecords - 1].d0, 0xE0);
    ASSERT_EQ(got[kVcrBufferRecords].frame, got[kVcrBufferRecords - 1].frame);

    std::vector<std::vector<int>> frames = play("long.vcr", 0, kPolls);
    EXPECT_TRUE(frames[0].empty());
    for (int f = 2; f <= kPolls; ++f) {
        ASSERT_EQ(frames[size_t(f - 1)], std::vector<int>{328}) << "frame " << f;
    }
    play_out(5);
    EXPECT_EQ(g_end_reason, kVcrEndedByRecording);
}

TEST_F(VcrSteps, AFullBufferIsWrittenOutBeforeTheNextKeyOrMotion) {
    ASSERT_EQ(vcr_record("full.vcr"), 1);
    // More records between two polls than the buffer holds: none is lost.
    const int kKeys = kVcrBufferRecords + 10;
    for (int i = 0; i < kKeys; ++i) keyboard_key_event(i % 2 == 0 ? kKeyA : kKeyA | 0x80);
    vcr_record_mouse(70000, -2, kMouseRawLeft | 0x4);
    vcr_record_key(kKeyB);
    vcr_stop();
    vcr_update();
    std::vector<VcrRecord> got = read_all(read_host_file("full.vcr"));
    ASSERT_EQ(got.size(), size_t(1 + kKeys + 2));
    for (int i = 0; i < kKeys; ++i) {
        ASSERT_EQ(got[size_t(i + 1)].d0, i % 2 == 0 ? kKeyA : kKeyA | 0x80) << "record " << i + 1;
    }
    // The motion as the mouse takes it (signed 16-bit), the two buttons.
    EXPECT_TRUE(same(got[size_t(kKeys + 1)],
                     VcrRecord{kVcrRecordMouse, 0, 0, int16_t(70000), -2, kMouseRawLeft}))
        << describe(got[size_t(kKeys + 1)]);
    EXPECT_EQ(got[size_t(kKeys + 2)].d0, kKeyB);
}

TEST_F(VcrSteps, DamagedOrCutFileEndsAtTheLastCompleteRecord) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string typed;  // what played before the end
    } cases[] = {
        {"last record cut short",
         Bytes{}.start(1, 1, 0).key(0, 1, kKeyA).key(0, 1, kKeyA | 0x80).key(10, 2, kKeyB).cut(1).b,
         "a"},
        {"unknown type in the middle",
         Bytes{}
             .start(1, 1, 0)
             .key(0, 1, kKeyA)
             .key(0, 1, kKeyA | 0x80)
             .head(7, 5, 2)
             .u32(0)
             .u32(0)
             .u32(0)
             .key(10, 3, kKeyB)
             .b,
         "a"},
        {"time runs back",
         Bytes{}.start(1, 1, 0).key(50, 1, kKeyA).key(50, 1, kKeyA | 0x80).key(40, 2, kKeyB).b,
         "a"},
        {"frames run back",
         Bytes{}.start(1, 1, 0).key(0, 2, kKeyA).key(0, 2, kKeyA | 0x80).key(10, 1, kKeyB).b, "a"},
        {"a second start",
         Bytes{}.start(1, 1, 0).key(0, 1, kKeyA).key(0, 1, kKeyA | 0x80).start(1, 1, 0).b, "a"},
        {"a key code beyond one byte",
         Bytes{}
             .start(1, 1, 0)
             .key(0, 1, kKeyA)
             .key(0, 1, kKeyA | 0x80)
             .key(10, 2, 0x100 | kKeyB)
             .b,
         "a"},
        {"start record alone", Bytes{}.start(1, 1, 0).b, ""},
    };
    for (const Case& c : cases) {
        write_host_file("damaged.vcr", c.bytes);
        g_end_calls = 0;
        ASSERT_EQ(vcr_play("damaged.vcr", 0, count_end), 1) << c.name;
        std::string typed;
        for (int i = 0; i < 20 && vcr_get_state() != kVcrIdle; ++i) typed += poll_text();
        EXPECT_EQ(typed, c.typed) << c.name;
        EXPECT_EQ(vcr_get_state(), kVcrIdle) << c.name;
        EXPECT_EQ(g_end_calls, 1) << c.name;
        EXPECT_EQ(g_end_reason, kVcrEndedByRecording) << c.name;
    }
}

TEST_F(VcrSteps, RealKeysAreDroppedOrEndThePlaybackAsTheStopFlagsAsk) {
    ASSERT_EQ(vcrfile_write_file("typing.vcr", typing(10)), 0);
    for (int flags : {0, kVcrStopOnMotion | kVcrStopOnClick, int(kVcrStopOnKey)}) {
        g_end_calls = 0;
        std::vector<std::vector<int>> frames = play("typing.vcr", flags, 3);
        EXPECT_EQ(frames, std::vector<std::vector<int>>(3, {'a'})) << flags;
        EXPECT_EQ(vcr_get_active_stop_flags(), flags);
        // A real 'b' pressed and released.
        DiKeyEvent press = {kDikB, 1};
        DiKeyEvent release = {kDikB, 0};
        input_dinput_key(&press);
        input_dinput_key(&release);
        std::string rest;
        for (int i = 0; i < 20 && vcr_get_state() != kVcrIdle; ++i) rest += poll_text();
        EXPECT_EQ(vcr_get_state(), kVcrIdle);
        EXPECT_EQ(g_end_calls, 1) << flags;
        if ((flags & kVcrStopOnKey) != 0) {
            EXPECT_EQ(g_end_reason, kVcrEndedByPlayer);
            EXPECT_EQ(rest, "");
        } else {
            EXPECT_EQ(g_end_reason, kVcrEndedByRecording) << flags;
            EXPECT_EQ(rest, std::string(7, 'a')) << flags;
        }
    }
}

TEST_F(VcrSteps, StopFlagsApplyOnlyOnceTheStartRecordHasPlayed) {
    ASSERT_EQ(vcrfile_write_file("typing.vcr", typing(3)), 0);
    ASSERT_EQ(vcr_play("typing.vcr", kVcrStopOnKey, count_end), 1);
    EXPECT_EQ(vcr_get_active_stop_flags(), 0);
    poll();
    EXPECT_EQ(vcr_get_active_stop_flags(), kVcrStopOnKey);
    vcr_stop_by_player();
    EXPECT_EQ(vcr_get_active_stop_flags(), 0);
    EXPECT_EQ(vcr_get_state(), kVcrPlaying | kVcrStopPending);
    poll();
    EXPECT_EQ(g_end_reason, kVcrEndedByPlayer);
    // Not while idle or recording.
    EXPECT_EQ(vcr_get_active_stop_flags(), 0);
    vcr_stop_by_player();
    EXPECT_EQ(vcr_get_state(), kVcrIdle);
}

TEST_F(VcrSteps, PlaybackPutsTheRecordedLayoutInForceAndTheOldOneBack) {
    std::vector<VcrRecord> german = typing(1);
    german[0].d2 = kLayoutGerman;
    ASSERT_EQ(vcrfile_write_file("german.vcr", german), 0);
    keyboard_set_layout(kLayoutFrench);
    play("german.vcr", 0, 1);
    EXPECT_EQ(keyboard_get_layout(), kLayoutGerman);
    play_out(5);
    EXPECT_EQ(keyboard_get_layout(), kLayoutFrench);
}

TEST_F(VcrSteps, StartsAreRefusedAndLeaveTheRecorderIdle) {
    write_host_file("empty.vcr", std::vector<uint8_t>{});
    write_host_file("keyfirst.vcr", Bytes{}.key(0, 1, kKeyA).b);
    write_host_file("latestart.vcr", Bytes{}.head(1, 5, 0).u32(1).u32(1).u32(0).b);
    write_host_file("good.vcr", Bytes{}.start(1, 1, 0).key(0, 1, kKeyA).b);
    struct Case {
        const char* name;
        const char* file;
    } plays[] = {
        {"no name", nullptr},
        {"no such file", "missing.vcr"},
        {"empty file", "empty.vcr"},
        {"no start record first", "keyfirst.vcr"},
        {"start record not at time 0", "latestart.vcr"},
    };
    for (const Case& c : plays) {
        EXPECT_EQ(vcr_play(c.file, 0, count_end), 0) << c.name;
        EXPECT_EQ(vcr_get_state(), kVcrIdle) << c.name;
    }
    EXPECT_EQ(vcr_record(nullptr), 0);
    EXPECT_EQ(vcr_record("no_such_folder\\out.vcr"), 0);
    EXPECT_EQ(vcr_get_state(), kVcrIdle);

    plat_test_fail_heap(0, 1);
    EXPECT_EQ(vcr_play("good.vcr", 0, count_end), 0);
    plat_test_fail_heap(0, 1);
    EXPECT_EQ(vcr_record("out.vcr"), 0);
    plat_test_fail_heap(0, 0);
    EXPECT_EQ(vcr_get_state(), kVcrIdle);

    // One at a time; a stop waits for the next poll.
    ASSERT_EQ(vcr_record("out.vcr"), 1);
    EXPECT_EQ(vcr_record("other.vcr"), 0);
    EXPECT_EQ(vcr_play("good.vcr", 0, count_end), 0);
    EXPECT_EQ(vcr_stop(), 1);
    EXPECT_EQ(vcr_record("other.vcr"), 0);
    vcr_update();
    EXPECT_EQ(vcr_get_state(), kVcrIdle);
    ASSERT_EQ(vcr_play("good.vcr", 0, count_end), 1);
    EXPECT_EQ(vcr_get_state(), kVcrPlaying);
    EXPECT_EQ(vcr_record("other.vcr"), 0);
    EXPECT_EQ(vcr_play("good.vcr", 0, count_end), 0);
    EXPECT_EQ(vcr_stop(), 1);
    EXPECT_EQ(vcr_get_state(), kVcrPlaying | kVcrStopPending);
    vcr_update();
    EXPECT_EQ(vcr_get_state(), kVcrIdle);
    EXPECT_EQ(g_end_calls, 1);
    EXPECT_EQ(g_end_reason, kVcrEndedByRecording);
    EXPECT_EQ(vcr_stop(), 1);
    EXPECT_EQ(vcr_get_state(), kVcrIdle);
}

// The program ends while recording, with records still buffered: the file
// holds every one of them.
TEST_F(VcrSteps, ExitWhileRecordingWritesTheWholeFile) {
    EXPECT_EXIT(
        {
            if (vcr_record("exit.vcr") != 1) std::exit(3);
            for (int p = 1; p <= 5; ++p) {
                keyboard_key_event(kKeyA);
                keyboard_key_event(kKeyA | 0x80);
                plat_test_advance_clock(10);
                vcr_update();
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    std::vector<VcrRecord> got = read_all(read_host_file("exit.vcr"));
    ASSERT_EQ(got.size(), 11u);
    EXPECT_EQ(got[0].type, kVcrRecordStart);
    EXPECT_EQ(got[10].frame, 5u);
    EXPECT_EQ(got[10].d0, kKeyA | 0x80);
}

// On the real clock: the damaged time would hold one poll for weeks; the
// wait is cut short and the keys play.
TEST_F(VcrSteps, DamagedTimeCannotHoldAPollForLong) {
    ASSERT_EQ(vcrfile_write_file("far.vcr", {{kVcrRecordStart, 0, 0, 100, 100, 0},
                                             {kVcrRecordKey, 0xFFFFFFF0u, 2, kKeyA, 0, 0},
                                             {kVcrRecordKey, 0xFFFFFFF0u, 2, kKeyA | 0x80, 0, 0}}),
              0);
    plat_test_use_real_clock();
    ASSERT_EQ(vcr_play("far.vcr", 0, count_end), 1);
    std::string typed;
    for (int i = 0; i < 10 && vcr_get_state() != kVcrIdle; ++i) {
        vcr_update();
        for (int code; (code = keyboard_get_key()) != -1;) typed += char(code);
    }
    EXPECT_EQ(typed, "a");
    EXPECT_EQ(vcr_get_state(), kVcrIdle);
    EXPECT_EQ(g_end_reason, kVcrEndedByRecording);
}

// On a playback's own clock a poll that comes before its recorded time waits
// by moving the clock on: the poll that plays frame f first waits for the
// share of the 300 ms up to the key's record that frame f - 1 has, and ends
// there, give or take the reads of the poll itself; the key comes in its
// frame.
TEST_F(VcrSteps, OnThePlaybacksClockAPollAheadOfItsTimeMovesTheClockOnToIt) {
    ASSERT_EQ(vcrfile_write_file("paced.vcr", {{kVcrRecordStart, 0, 0, 100, 100, 0},
                                               {kVcrRecordKey, 300, 3, kKeyA, 0, 0},
                                               {kVcrRecordKey, 300, 3, kKeyA | 0x80, 0, 0}}),
              0);
    plat_test_use_recording_clock(500000);
    const DWORD start = GetTickCount();
    ASSERT_EQ(vcr_play("paced.vcr", 0, count_end), 1);
    vcr_update();
    std::string typed;
    for (int frame = 1; frame <= 3; ++frame) {
        vcr_update();
        const DWORD at = GetTickCount() - start;
        EXPECT_GE(at, DWORD(100 * (frame - 1))) << "frame " << frame;
        EXPECT_LE(at, DWORD(100 * (frame - 1) + 5)) << "frame " << frame;
        for (int code; (code = keyboard_get_key()) != -1;) typed += char(code);
        EXPECT_EQ(typed, frame == 3 ? "a" : "") << "frame " << frame;
    }
}

// ---- Recording and playing sessions through the whole input loop

int g_instance_tag;
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(&g_instance_tag);

// DirectInput key numbers.
enum { kDikA = 30, kDikLeftShift = 42, kDikUp = 200, kDikEnter = 28 };

// Host input posted before one frame's input_get_event.
struct Action {
    int frame;
    enum Kind { kKey, kMotion, kButton } kind;
    int a;  // key number, dx, or button
    int b;  // 1 down / 0 up, or dy
};

// What one frame gave: the code, where it was queued, the pointed position
// and the button bits after the frame.
struct Frame {
    int code, event_x, event_y, x, y, buttons;
    bool operator==(const Frame&) const = default;
};

std::string describe(const Frame& f) {
    return "code " + std::to_string(f.code) + " at (" + std::to_string(f.event_x) + ", " +
           std::to_string(f.event_y) + "), pointer (" + std::to_string(f.x) + ", " +
           std::to_string(f.y) + "), buttons " + std::to_string(f.buttons);
}

void post(const Action& a) {
    switch (a.kind) {
        case Action::kKey:
            ASSERT_EQ(plat_test_post_key(a.a, a.b), 0);
            break;
        case Action::kMotion:
            ASSERT_EQ(plat_test_post_mouse_motion(a.a, a.b), 0);
            break;
        case Action::kButton:
            ASSERT_EQ(plat_test_post_mouse_button(a.a, a.b), 0);
            break;
    }
}

Frame take_frame() {
    Frame f = {};
    f.code = input_get_event();
    // Without a code the position is the last event's, from whatever ran before.
    if (f.code != kInputNone) input_get_event_position(&f.event_x, &f.event_y);
    mouse_get_position(&f.x, &f.y);
    f.buttons = mouse_get_buttons();
    return f;
}

// The whole library up on the test clock with the cursor shown, as a screen
// that records or plays input has it.
class VcrSession : public testing::Test {
 protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(winmain_fixture_start(kInstance));
        ASSERT_EQ(fonfont_write_file("font0.fon", fonfont_from_design(128, 1)), 0);
        plat_test_set_clock(100000);
        win_set_title("vcr test");
        ASSERT_EQ(win_init(screen_mode_640x480, screen_directdraw_exit, 0), 0);
        mouse_show_cursor();
        g_end_calls = 0;
        g_end_reason = 0;
    }
    void TearDown() override {
        vcr_stop();
        vcr_update();
        win_exit();
        plat_test_fail_heap(0, 0);
    }

    // Frames 1 to count after vcr_record, each 10 ms after the last, with
    // the actions posted before their frames; the recording stops after them.
    std::vector<Frame> record(const char* name, const std::vector<Action>& actions, int count) {
        std::vector<Frame> frames;
        EXPECT_EQ(vcr_record(name), 1);
        for (int f = 1; f <= count; ++f) {
            plat_test_advance_clock(10);
            for (const Action& a : actions) {
                if (a.frame == f) post(a);
            }
            frames.push_back(take_frame());
        }
        vcr_stop();
        input_get_event();
        EXPECT_EQ(vcr_get_state(), kVcrIdle);
        return frames;
    }

    // Frames 1 to count after the poll that plays the start record, each
    // 20 ms after the last (a playback that keeps ahead of the recorded times
    // never waits on the stopped clock). The real actions are posted too.
    std::vector<Frame> play(const char* name, int stop_flags, int count,
                            const std::vector<Action>& real = {}) {
        std::vector<Frame> frames;
        EXPECT_EQ(vcr_play(name, stop_flags, count_end), 1);
        plat_test_advance_clock(20);
        input_get_event();
        for (int f = 1; f <= count; ++f) {
            plat_test_advance_clock(20);
            for (const Action& a : real) {
                if (a.frame == f) post(a);
            }
            frames.push_back(take_frame());
        }
        return frames;
    }

    // Frames until the playback has ended (at most limit).
    void play_out(int limit) {
        for (int i = 0; i < limit && vcr_get_state() != kVcrIdle; ++i) {
            plat_test_advance_clock(20);
            input_get_event();
        }
        EXPECT_EQ(vcr_get_state(), kVcrIdle);
    }
};

void expect_same_frames(const std::vector<Frame>& got, const std::vector<Frame>& want,
                        const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], want[i]) << what << ", frame " << i + 1 << ": " << describe(got[i])
                                   << "; recorded " << describe(want[i]);
    }
}

const std::vector<Action> kSession = {
    {3, Action::kKey, kDikA, 1},          {4, Action::kKey, kDikA, 0},
    {6, Action::kMotion, 12, -5},         {7, Action::kMotion, 3, 0},
    {9, Action::kButton, 0, 1},           {10, Action::kButton, 0, 0},
    {12, Action::kKey, kDikUp, 1},        {13, Action::kKey, kDikUp, 0},
    {14, Action::kKey, kDikLeftShift, 1}, {15, Action::kKey, kDikB, 1},
    {15, Action::kKey, kDikB, 0},         {16, Action::kKey, kDikLeftShift, 0},
    {18, Action::kButton, 1, 1},          {18, Action::kMotion, -20, 4},
    {19, Action::kMotion, -1, -1},        {20, Action::kButton, 1, 0},
    {20, Action::kKey, kDikEnter, 1},     {22, Action::kKey, kDikEnter, 0},
    {23, Action::kMotion, 1000, 1000},    {25, Action::kMotion, -7, -9},
};
const int kSessionFrames = 30;

TEST_F(VcrSession, PlaybackGivesTheRecordedCodesInTheRecordedFrames) {
    std::vector<Frame> recorded = record("session.vcr", kSession, kSessionFrames);
    // The session did reach the program: keys, clicks and motion.
    auto has_code = [&recorded](int code) {
        for (const Frame& f : recorded) {
            if (f.code == code) return true;
        }
        return false;
    };
    EXPECT_TRUE(has_code('a'));
    EXPECT_TRUE(has_code('B'));
    EXPECT_TRUE(has_code(328));  // Up
    EXPECT_TRUE(has_code(13));
    EXPECT_TRUE(has_code(kInputMouse));
    EXPECT_NE(recorded[5].x, recorded[4].x);

    // Elsewhere when the playback starts: the start record puts it back.
    mouse_set_position(5, 5);
    std::vector<Frame> played = play("session.vcr", 0, kSessionFrames);
    expect_same_frames(played, recorded, "played");
    play_out(10);
    EXPECT_EQ(g_end_calls, 1);
    EXPECT_EQ(g_end_reason, kVcrEndedByRecording);

    // The motion was kept after the sensitivity, so another one changes nothing.
    mouse_set_sensitivity(0.5);
    played = play("session.vcr", 0, kSessionFrames);
    expect_same_frames(played, recorded, "played at sensitivity 0.5");
    play_out(10);
    EXPECT_EQ(g_end_calls, 2);
}

TEST_F(VcrSession, MouseRecordsCarryThePollThatReadThem) {
    record("mouse.vcr",
           {{3, Action::kMotion, 4, 2}, {5, Action::kButton, 0, 1}, {6, Action::kButton, 0, 0}}, 8);
    std::vector<VcrRecord> got = read_all(read_host_file("mouse.vcr"));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1].type, kVcrRecordMouse);
    EXPECT_EQ(got[1].frame, 3u);
    EXPECT_EQ(got[1].time, 30u);
    EXPECT_NE(got[1].d0, 0);
    EXPECT_EQ(got[1].d2, 0);
    EXPECT_TRUE(same(got[2], VcrRecord{kVcrRecordMouse, 50, 5, 0, 0, kMouseRawLeft}))
        << describe(got[2]);
    EXPECT_TRUE(same(got[3], VcrRecord{kVcrRecordMouse, 60, 6, 0, 0, 0})) << describe(got[3]);
}

// Frames after the start poll, each 20 ms after the last, until the playback
// has ended (at most limit); the codes each gave.
std::vector<int> codes_until_idle(int limit) {
    std::vector<int> codes;
    for (int i = 0; i < limit && vcr_get_state() != kVcrIdle; ++i) {
        plat_test_advance_clock(20);
        codes.push_back(input_get_event());
    }
    return codes;
}

TEST_F(VcrSession, RealInputEndsPlaybackOnlyAsTheStopFlagsAsk) {
    ASSERT_EQ(vcrfile_write_file("typing.vcr", typing(20)), 0);
    const std::vector<Action> key = {{5, Action::kKey, kDikB, 1}, {6, Action::kKey, kDikB, 0}};
    const std::vector<Action> motion = {{5, Action::kMotion, 9, 9}};
    const std::vector<Action> click = {{5, Action::kButton, 0, 1}, {6, Action::kButton, 0, 0}};
    struct Case {
        const char* name;
        int flags;
        std::vector<Action> real;
        bool ends;
    } cases[] = {
        {"key, flags 0", 0, key, false},
        {"motion, flags 0", 0, motion, false},
        {"click, flags 0", 0, click, false},
        {"key, stop on key", kVcrStopOnKey, key, true},
        {"motion, stop on key and click", kVcrStopOnKey | kVcrStopOnClick, motion, false},
        {"click, stop on click", kVcrStopOnClick, click, true},
        {"motion, stop on motion", kVcrStopOnMotion, motion, true},
        {"key, stop on motion and click", kVcrStopOnMotion | kVcrStopOnClick, key, false},
    };
    for (const Case& c : cases) {
        g_end_calls = 0;
        g_end_reason = 0;
        std::vector<Frame> frames = play("typing.vcr", c.flags, 8, c.real);
        // The real 'b' never reaches the program; the recorded 'a' does
        // until the playback ends.
        for (size_t i = 0; i < frames.size(); ++i) {
            // The stop empties the key queue, so frame 5's recorded 'a' is gone too.
            int want = c.ends && i + 1 >= 5 ? int(kInputNone) : 'a';
            EXPECT_EQ(frames[i].code, want) << c.name << ", frame " << i + 1;
        }
        if (c.ends) {
            EXPECT_EQ(vcr_get_state(), kVcrIdle) << c.name;
            EXPECT_EQ(g_end_calls, 1) << c.name;
            EXPECT_EQ(g_end_reason, kVcrEndedByPlayer) << c.name;
        } else {
            EXPECT_EQ(vcr_get_state(), kVcrPlaying) << c.name;
            std::vector<int> rest = codes_until_idle(20);
            EXPECT_EQ(rest.size(), 14u) << c.name;
            EXPECT_EQ(g_end_calls, 1) << c.name;
            EXPECT_EQ(g_end_reason, kVcrEndedByRecording) << c.name;
        }
        keyboard_flush();
        input_flush_events();
    }
}

}  // namespace
