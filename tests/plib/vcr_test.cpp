#include "plib/vcr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "plib/db.h"
#include "tests/support/test_util.h"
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

}  // namespace
