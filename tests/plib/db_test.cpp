/*
 * Exercises the db file layer end to end: tests write small host files or packed archives, open
 * them through db_fopen or db_init, and compare returned values, stream positions and bytes on
 * disk with literals. Two pieces of state reach across tests: g_calls, which counts progress
 * callbacks, and the byte count the db layer keeps between callbacks. The DbTest fixture resets
 * both before each test, and afterwards drops the callback, the search paths and heap failure
 * injection. Expected callback counts hold only because each test starts from a byte count of
 * zero.
 */
#include "plib/db.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/xfile.h"
#include "tests/support/test_util.h"
#include "tools/lib/datpack.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

std::string host_text(const char* host_path) {
    std::vector<uint8_t> b = read_host_file(host_path);
    return std::string(b.begin(), b.end());
}

int g_calls = 0;
void count_call() { ++g_calls; }

// The byte count outlives the callback: bring it to 0 through a chunk of one.
void settle_progress_count() {
    write_host_file("settle.bin", std::string("s"));
    // The stream is opened before the callback is registered, so the single db_fgetc is the read
    // that completes the chunk of one. An ASSERT that fails here leaves only this helper; the
    // calling test carries on.
    XFile* f = db_fopen("settle.bin", "rb");
    ASSERT_NE(f, nullptr);
    db_register_callback(count_call, 1);
    db_fgetc(f);
    db_register_callback(nullptr, 0);
    db_fclose(f);
    plat_remove("settle.bin");
}

class DbTest : public testing::Test {
 protected:
    void SetUp() override {
        settle_progress_count();
        // Has to follow settle_progress_count, which itself fires count_call and so raises
        // g_calls.
        g_calls = 0;
    }
    // Runs even when an ASSERT ends a test early, so a callback, an open database or an armed heap
    // failure does not leak into the next test.
    void TearDown() override {
        db_register_callback(nullptr, 0);
        db_exit();
        plat_test_fail_heap(0, 0);
    }
};

// Every call rewrites the same in.bin, so close the previous stream before opening another. The
// caller owns the returned stream and checks it for null.
XFile* open_bytes(const std::vector<uint8_t>& bytes) {
    write_host_file("in.bin", bytes);
    return db_fopen("in.bin", "rb");
}

TEST_F(DbTest, BigEndianReadersCombineBytesHighFirst) {
    struct Case {
        std::vector<uint8_t> bytes;
        int result;
        int32_t value;  // what the output holds afterwards (it starts at 77)
    };
    // The four-byte rows show that the result is signed: 0xFFFFFFFE reads back as -2, and a top
    // byte of 0x80 gives INT32_MIN. The short rows must fail and leave the output at 77.
    const Case cases[] = {
        {{0x00, 0x00, 0x01, 0x02}, 0, 258},
        {{0xFF, 0xFF, 0xFF, 0xFE}, 0, -2},
        {{0x80, 0x00, 0x00, 0x00}, 0, INT32_MIN},
        {{0x01, 0x02, 0x03}, -1, 77},  // a partly read value is not stored
        {{}, -1, 77},
    };
    for (const Case& c : cases) {
        XFile* f = open_bytes(c.bytes);
        ASSERT_NE(f, nullptr);
        int32_t v = 77;
        EXPECT_EQ(db_read_i32_be(f, &v), c.result) << c.bytes.size();
        EXPECT_EQ(v, c.value) << c.bytes.size();
        db_fclose(f);
    }

    // Mixed widths on one stream: the u8 takes 0xAB and the u16 takes 0x12 0x34, which leaves one
    // byte. The second u16 read fails without storing, so w stays 9, but it does use up that last
    // byte: the u8 read after it fails too.
    XFile* f = open_bytes({0xAB, 0x12, 0x34, 0x56});
    ASSERT_NE(f, nullptr);
    uint8_t b = 0;
    uint16_t w = 0;
    EXPECT_EQ(db_read_u8(f, &b), 0);
    EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(db_read_u16_be(f, &w), 0);
    EXPECT_EQ(w, 0x1234);
    w = 9;
    EXPECT_EQ(db_read_u16_be(f, &w), -1);
    EXPECT_EQ(w, 9);
    EXPECT_EQ(db_read_u8(f, &b), -1);
    db_fclose(f);
}

TEST_F(DbTest, ArrayReadersStopAtTheFirstMissingValue) {
    // Eleven bytes hold two whole values, 1 and -1, and three bytes of a third. Reading two
    // succeeds, and asking for one more then fails.
    const std::vector<uint8_t> bytes = {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 1};
    struct Case {
        const char* what;
        int (*read)(XFile*, int32_t*, int);
    };
    // Both readers share a signature and must agree here, so one function pointer runs the same
    // checks on each.
    const Case cases[] = {{"block", db_read_i32_be_array}, {"each", db_read_i32_be_array_each}};
    for (const Case& c : cases) {
        XFile* f = open_bytes(bytes);
        ASSERT_NE(f, nullptr);
        int32_t v[3] = {5, 5, 5};
        EXPECT_EQ(c.read(f, v, 2), 0) << c.what;
        EXPECT_EQ(v[0], 1) << c.what;
        EXPECT_EQ(v[1], -1) << c.what;
        EXPECT_EQ(c.read(f, v, 1), -1) << c.what;
        db_fclose(f);
    }

    XFile* f = open_bytes({1, 2, 3, 4, 5});
    ASSERT_NE(f, nullptr);
    int32_t none = 5;
    EXPECT_EQ(db_read_i32_be_array(f, &none, 0), 0);
    EXPECT_EQ(db_ftell(f), 0);  // nothing read
    uint16_t w[3] = {0, 0, 0};
    // Five bytes cannot fill three u16 values. The call reports -1, yet the two complete values
    // are stored and only the slot of the incomplete one keeps its old content. Callers must go by
    // the result, not by what the array holds.
    EXPECT_EQ(db_read_u16_be_array(f, w, 3), -1);
    EXPECT_EQ(w[0], 0x0102);
    EXPECT_EQ(w[1], 0x0304);
    EXPECT_EQ(w[2], 0);
    db_fclose(f);

    f = open_bytes({9, 8, 7});
    ASSERT_NE(f, nullptr);
    uint8_t u[4] = {0, 0, 0, 0};
    EXPECT_EQ(db_read_u8_array(f, u, 4), -1);
    EXPECT_EQ(u[2], 7);
    db_fclose(f);
}

// The masked block read against the block read followed by the mask, on
// random words and on files cut at every point of the block, with and
// without progress counting: the same result, the same values (a failed read
// leaves what the block read leaves), the same position and the same calls.
TEST_F(DbTest, TheMaskedBlockReadIsTheBlockReadThenTheMask) {
    uint32_t seed = 3;
    // A small generator with a fixed seed, so the data is the same on every run. The comma
    // expression first advances seed, then returns it mixed with its own upper bits.
    auto next = [&]() { return seed = seed * 1103515245u + 12345u, seed ^ (seed >> 13); };
    constexpr int kCount = 9000;
    std::vector<uint8_t> bytes(4 * kCount + 3);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(next());
    const uint32_t masks[] = {0xEFFFFFFFu, 0xFFFFFFFFu, 0u, 0x0F0F00FFu};
    // The reads below ask for 8998 values, or 35992 bytes. The cuts up to 402 bytes are therefore
    // too short, while 35999, 36000 and 36003 are long enough; 35999 succeeds although it is not a
    // multiple of 4.
    const size_t cuts[] = {0, 1, 3, 4, 7, 4 * 100 + 2, 4 * kCount - 1, 4 * kCount, bytes.size()};
    for (const uint32_t chunk : {0u, 0x1000u, 7u}) {
        for (const uint32_t mask : masks) {
            for (const size_t cut : cuts) {
                SCOPED_TRACE(testing::Message()
                             << "chunk " << chunk << " mask " << mask << " cut " << cut);
                const std::vector<uint8_t> file(bytes.begin(), bytes.begin() + long(cut));
                std::vector<int32_t> plain(kCount, 0x5A5A5A5A);
                // Both arrays start with the same filler, so slots a failed read never reached
                // still compare equal.
                std::vector<int32_t> masked(kCount, 0x5A5A5A5A);
                auto read = [&](std::vector<int32_t>* out, bool use_mask, long* at, int* calls) {
                    write_host_file("in.bin", file);
                    XFile* f = db_fopen("in.bin", "rb");
                    ASSERT_NE(f, nullptr);
                    ASSERT_EQ(db_fseek(f, 0, SEEK_SET), 0);
                    g_calls = 0;
                    db_register_callback(count_call, chunk);
                    // Reading starts at element 1 and stops one short of the end, which leaves a
                    // guard element on each side. If only one of the readers writes outside its
                    // range, the comparison of the arrays shows it.
                    int rc = use_mask
                                 ? db_read_i32_be_array_masked(f, out->data() + 1, kCount - 2, mask)
                                 : db_read_i32_be_array(f, out->data() + 1, kCount - 2);
                    // The mask is applied by hand only after a successful read. After a failed one
                    // the plain values stay as they are, and the masked reader is expected to
                    // leave exactly those.
                    if (!use_mask && rc == 0) {
                        for (int i = 1; i < kCount - 1; ++i) (*out)[size_t(i)] &= int32_t(mask);
                    }
                    *calls = g_calls;
                    db_register_callback(nullptr, 0);
                    // Clears the leftover byte count so that the next read starts from zero;
                    // otherwise the plain and masked call counts could differ through carry-over
                    // alone. It fires count_call itself, so the call count is copied out first. It
                    // works on settle.bin, so the position of f is not disturbed.
                    settle_progress_count();
                    *at = db_ftell(f);
                    // The result code goes on the end of the array, so comparing the two arrays
                    // also compares the results.
                    out->push_back(rc);
                    db_fclose(f);
                };
                long plain_at = 0;
                long masked_at = 0;
                int plain_calls = 0;
                int masked_calls = 0;
                read(&plain, false, &plain_at, &plain_calls);
                read(&masked, true, &masked_at, &masked_calls);
                EXPECT_EQ(masked.back(), cut >= 4 * size_t(kCount - 2) ? 0 : -1);
                EXPECT_TRUE(masked == plain);
                EXPECT_EQ(masked_at, plain_at);
                EXPECT_EQ(masked_calls, plain_calls);
            }
        }
    }
}

TEST_F(DbTest, WritersPutTheHighByteFirst) {
    struct Case {
        const char* what;
        int (*write)(XFile*);
        std::vector<uint8_t> bytes;
    };
    // The expected bytes are written out rather than read back through the db readers, so a
    // byte-order mistake shared by readers and writers would still fail. The lambdas capture
    // nothing, which lets them convert to plain function pointers. For 1.5f the IEEE single bits
    // are 0x3FC00000, stored high byte first.
    const Case cases[] = {
        {"i32 258", [](XFile* f) { return db_write_i32_be(f, 258); }, {0, 0, 1, 2}},
        {"i32 bytewise 258",
         [](XFile* f) { return db_write_i32_be_bytewise(f, 258); },
         {0, 0, 1, 2}},
        {"i32 -2", [](XFile* f) { return db_write_i32_be(f, -2); }, {0xFF, 0xFF, 0xFF, 0xFE}},
        {"i32 bytewise -2",
         [](XFile* f) { return db_write_i32_be_bytewise(f, -2); },
         {0xFF, 0xFF, 0xFF, 0xFE}},
        {"u16", [](XFile* f) { return db_write_u16_be(f, 0xBEEF); }, {0xBE, 0xEF}},
        {"u8", [](XFile* f) { return db_write_u8(f, 0x7F); }, {0x7F}},
        {"float 1.5",
         [](XFile* f) { return db_write_float_be(f, 1.5f); },
         {0x3F, 0xC0, 0x00, 0x00}},
        {"u8 array",
         [](XFile* f) {
             const uint8_t v[] = {1, 2, 3};
             return db_write_u8_array(f, v, 3);
         },
         {1, 2, 3}},
        {"u16 array",
         [](XFile* f) {
             const uint16_t v[] = {0x0102, 0xA0B0};
             return db_write_u16_be_array(f, v, 2);
         },
         {1, 2, 0xA0, 0xB0}},
        {"i32 array",
         [](XFile* f) {
             const int32_t v[] = {0x01020304, -1};
             return db_write_i32_be_array(f, v, 2);
         },
         {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"i32 array bytewise",
         [](XFile* f) {
             const int32_t v[] = {0x01020304, 5};
             return db_write_i32_be_array_bytewise(f, v, 2);
         },
         {1, 2, 3, 4, 0, 0, 0, 5}},
        {"i32 array each",
         [](XFile* f) {
             const int32_t v[] = {-2, 0x0A0B0C0D};
             return db_write_i32_be_array_each(f, v, 2);
         },
         {0xFF, 0xFF, 0xFF, 0xFE, 0x0A, 0x0B, 0x0C, 0x0D}},
    };
    for (const Case& c : cases) {
        XFile* f = db_fopen("out.bin", "wb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(c.write(f), 0) << c.what;
        // The file is closed before it is read back, because written bytes may still be buffered
        // until then.
        EXPECT_EQ(db_fclose(f), 0);
        EXPECT_EQ(read_host_file("out.bin"), c.bytes) << c.what;
    }
}

// The stream is opened with "rb", so the single-value writers and the array writer must all report
// -1 rather than drop the data silently.
TEST_F(DbTest, WritersFailOnAStreamThatTakesNoWrites) {
    write_host_file("in.bin", std::vector<uint8_t>{1});
    XFile* f = db_fopen("in.bin", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(db_write_u8(f, 1), -1);
    EXPECT_EQ(db_write_i32_be(f, 1), -1);
    const int32_t v[] = {1};
    EXPECT_EQ(db_write_i32_be_array(f, v, 1), -1);
    db_fclose(f);
}

TEST_F(DbTest, FloatsRoundTripThroughTheIntegerReader) {
    XFile* f = db_fopen("f.bin", "wb");
    ASSERT_NE(f, nullptr);
    // -0.25 is exactly representable, with bits 0xBE800000, so the comparison at the end can be
    // exact.
    ASSERT_EQ(db_write_float_be(f, -0.25f), 0);
    db_fclose(f);
    f = db_fopen("f.bin", "rb");
    ASSERT_NE(f, nullptr);
    int32_t bits = 0;
    ASSERT_EQ(db_read_i32_be(f, &bits), 0);
    float back;
    // Copying the bits turns the integer back into a float without breaking the aliasing rules.
    std::memcpy(&back, &bits, sizeof back);
    EXPECT_EQ(back, -0.25f);
    db_fclose(f);
}

TEST_F(DbTest, TextModeFoldsCrLfForLooseFilesAndArchiveEntries) {
    // Only the pair CR LF is folded in "rt" mode. The CR before C and the one that ends the data
    // stay, so the 7 raw bytes become 6. The final CR is the edge case, since no byte follows it
    // to decide on.
    const std::string raw = "A\r\nB\rC\r";
    ASSERT_EQ(datpack_write_file("m.dat", {datpack_stored("stored.txt", bytes_of(raw)),
                                           datpack_deflated("packed.txt", bytes_of(raw))}),
              0);
    make_host_dirs("data");
    write_host_file("data/loose.txt", raw);
    ASSERT_EQ(db_init("m.dat", nullptr, "data", 0), 0);
    struct Case {
        const char* name;
        const char* mode;
        std::string expected;
    };
    const Case cases[] = {
        {"stored.txt", "rt", "A\nB\rC\r"}, {"packed.txt", "rt", "A\nB\rC\r"},
        {"loose.txt", "rt", "A\nB\rC\r"},  {"stored.txt", "rb", raw},
        {"packed.txt", "rb", raw},         {"loose.txt", "rb", raw},
    };
    for (const Case& c : cases) {
        XFile* f = db_fopen(c.name, c.mode);
        ASSERT_NE(f, nullptr) << c.name;
        std::string got;
        int ch;
        while ((ch = db_fgetc(f)) != -1) got += static_cast<char>(ch);
        EXPECT_EQ(got, c.expected) << c.name << " " << c.mode;
        db_fclose(f);

        // Opened a second time so that the line reader also starts at the beginning. Its first
        // line is "A\n" in text mode and "A\r\n" in binary mode, each ending just after the
        // newline.
        f = db_fopen(c.name, c.mode);
        ASSERT_NE(f, nullptr) << c.name;
        char line[16];
        ASSERT_NE(db_fgets(line, sizeof line, f), nullptr);
        EXPECT_EQ(std::string(line), c.expected.substr(0, c.expected.find('\n') + 1))
            << c.name << " " << c.mode;
        db_fclose(f);
    }
}

TEST_F(DbTest, ProgressFiresAtEveryChunkAndKeepsTheRemainder) {
    std::vector<uint8_t> data(200000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    XFile* f = open_bytes(data);
    ASSERT_NE(f, nullptr);
    db_register_callback(count_call, 0x8000);
    std::vector<uint8_t> got(100000);
    // 100000 bytes hold three chunks of 32768, or 98304 bytes, and leave 1696 counted.
    EXPECT_EQ(db_fread(got.data(), 1, got.size(), f), 100000u);
    EXPECT_EQ(g_calls, 3);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
    // 1696 bytes are counted: the next call comes 0x8000 - 1696 bytes on.
    EXPECT_EQ(db_fread(got.data(), 1, 0x8000 - 1696 - 1, f), size_t(0x8000 - 1696 - 1));
    EXPECT_EQ(g_calls, 3);
    EXPECT_EQ(got[0], data[100000]);
    // The previous read stopped one byte short of the chunk, at 32767 counted, so this single byte
    // must trigger the fourth call. It shows that db_fgetc and db_fread share one count.
    EXPECT_NE(db_fgetc(f), -1);
    EXPECT_EQ(g_calls, 4);
    db_fclose(f);
}

TEST_F(DbTest, ProgressCountsItemsLinesAndBytes) {
    std::string text(1000, 'x');
    text[99] = '\n';
    text[399] = '\n';
    write_host_file("t.txt", text);
    XFile* f = db_fopen("t.txt", "rb");
    ASSERT_NE(f, nullptr);
    db_register_callback(count_call, 150);
    char line[1024];
    ASSERT_NE(db_fgets(line, sizeof line, f), nullptr);  // 100 bytes
    EXPECT_EQ(g_calls, 0);
    ASSERT_NE(db_fgets(line, sizeof line, f), nullptr);  // 300 more: 400 = 2 chunks + 100
    EXPECT_EQ(g_calls, 2);
    // The count stands at 100, so 49 single bytes bring it to 149 without a call, and the fiftieth
    // completes the chunk.
    for (int i = 0; i < 49; ++i) db_fgetc(f);
    EXPECT_EQ(g_calls, 2);
    db_fgetc(f);
    EXPECT_EQ(g_calls, 3);
    // Items of 4 bytes: 100 items cross the boundary at byte 150 and 300.
    int32_t items[100];
    // The count starts at 0 and the file position is 450. Since 150 is not a multiple of 4, a
    // chunk boundary falls inside an item; the comparison below checks that such an item still
    // arrives whole. 400 bytes give two more calls.
    EXPECT_EQ(db_fread(items, 4, 100, f), 100u);
    EXPECT_EQ(g_calls, 5);
    EXPECT_EQ(std::memcmp(items, text.data() + 450, 400), 0);
    db_fclose(f);
}

TEST_F(DbTest, ProgressStopsAtTheEndOfAShortFile) {
    std::vector<uint8_t> data(1000, 0x5A);
    XFile* f = open_bytes(data);
    ASSERT_NE(f, nullptr);
    db_register_callback(count_call, 300);
    std::vector<uint8_t> got(5000);
    // The result counts items, not bytes: 1000 bytes make 500 items of 2, although 2500 were
    // requested.
    EXPECT_EQ(db_fread(got.data(), 2, 2500, f), 500u);
    EXPECT_EQ(g_calls, 4);  // three full chunks, then the short read
    EXPECT_EQ(db_fread(got.data(), 1, 10, f), 0u);
    EXPECT_NE(db_feof(f), 0);
    int c = db_fgetc(f);
    EXPECT_EQ(c, -1);
    db_fclose(f);
}

TEST_F(DbTest, ProgressCountsOnlyWhileACallbackIsInstalled) {
    XFile* f = open_bytes(std::vector<uint8_t>(100, 1));
    ASSERT_NE(f, nullptr);
    uint8_t buf[40];
    // These 80 bytes are read with no callback installed. Had they been counted, the 9 bytes read
    // later against a chunk of 10 would fire a call.
    for (int i = 0; i < 40; ++i) db_fgetc(f);
    db_fread(buf, 1, 40, f);
    db_register_callback(count_call, 10);
    EXPECT_EQ(db_fread(buf, 1, 9, f), 9u);
    EXPECT_EQ(g_calls, 0);
    db_fclose(f);
}

TEST_F(DbTest, ASmallerChunkAfterALargerCountStillReadsEveryByte) {
    std::vector<uint8_t> data(3000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    XFile* f = open_bytes(data);
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> got(3000);
    db_register_callback(count_call, 1000);
    ASSERT_EQ(db_fread(got.data(), 1, 900, f), 900u);
    EXPECT_EQ(g_calls, 0);
    // 900 counted against a chunk of 100 now.
    db_register_callback(count_call, 100);
    // The stored count is already larger than the chunk, so an unsigned "chunk minus count" would
    // wrap around to a huge length. Only the data and at least one call are required here; the
    // exact number of calls is left open.
    ASSERT_EQ(db_fread(got.data() + 900, 1, 50, f), 50u);
    EXPECT_GE(g_calls, 1);
    ASSERT_EQ(db_fread(got.data() + 950, 1, 2050, f), 2050u);
    EXPECT_EQ(got, data);
    db_fclose(f);
}

TEST_F(DbTest, ReadToBufferNeedsTheWholeLength) {
    std::vector<uint8_t> data(70000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 251);
    // Half of a valid deflate stream, entered below with the full length of 70000. Opening by name
    // can succeed, but the data runs out early, and that must come back as -1.
    std::vector<uint8_t> cut = datpack_deflated("x", data).bytes;
    cut.resize(cut.size() / 2);
    ASSERT_EQ(datpack_write_file("m.dat", {datpack_deflated("good.bin", data),
                                           datpack_prepacked("cut.bin", cut, 70000)}),
              0);
    write_host_file("loose.bin", data);
    ASSERT_EQ(db_init("m.dat", nullptr, nullptr, 0), 0);

    struct Case {
        const char* name;
        bool progress;
        int result;
    };
    const Case cases[] = {
        {"good.bin", false, 0},  {"good.bin", true, 0},  {"loose.bin", false, 0},
        {"loose.bin", true, 0},  {"cut.bin", false, -1}, {"cut.bin", true, -1},
        {"none.bin", false, -1},
    };
    for (const Case& c : cases) {
        g_calls = 0;
        db_register_callback(c.progress ? count_call : nullptr, 0x8000);
        std::vector<uint8_t> got(data.size(), 0);
        EXPECT_EQ(db_read_to_buffer(c.name, got.data()), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(got, data) << c.name;
            // 70000 bytes hold two chunks of 32768 with 4464 left over. The expectation survives a
            // remainder carried over from an earlier case: 4464 + 70000 = 74464 is still two
            // chunks.
            EXPECT_EQ(g_calls, c.progress ? 2 : 0) << c.name;
        }
        db_register_callback(nullptr, 0);
    }
}

TEST_F(DbTest, FileSizesOfEachKind) {
    ASSERT_EQ(datpack_write_file("m.dat", {datpack_deflated("packed.bin", bytes_of("12345"))}), 0);
    write_host_file("loose.bin", std::string("123"));
    // The gzip stream of "hello\n" as the gzip command writes it (no name).
    write_host_file("g.bin",
                    std::vector<uint8_t>{0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0x03, 0xcb, 0x48, 0xcd, 0xc9, 0xc9, 0xe7, 0x02, 0x00,
                                         0x20, 0x30, 0x3a, 0x36, 0x06, 0x00, 0x00, 0x00});
    ASSERT_EQ(db_init("m.dat", nullptr, nullptr, 0), 0);
    struct Case {
        const char* name;
        int result;
        int size;
    };
    // A packed entry reports its unpacked length, 5. The gzip file reports success with size 0,
    // and a missing name leaves the output at 99.
    const Case cases[] = {
        {"packed.bin", 0, 5}, {"loose.bin", 0, 3}, {"g.bin", 0, 0}, {"none", -1, 99}};
    for (const Case& c : cases) {
        int size = 99;
        EXPECT_EQ(db_get_file_size(c.name, &size), c.result) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
    }
    // The same gzip file delivers its text when read, so a length of 0 does not mean there is
    // nothing to read.
    XFile* f = db_fopen("g.bin", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(db_file_length(f), 0);
    char line[16];
    ASSERT_NE(db_fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "hello\n");
    db_fclose(f);
}

TEST_F(DbTest, FileListsAreSortedWithoutDuplicatesOrFolders) {
    ASSERT_EQ(datpack_write_file("m.dat", {datpack_stored("b.msg", bytes_of("1")),
                                           datpack_stored("TEXT\\deep.msg", bytes_of("2")),
                                           datpack_stored("Zed.MSG", bytes_of("3"))}),
              0);
    // A folder whose name matches the pattern, which must not be listed.
    make_host_dirs("data/folder.msg");
    write_host_file("data/A.msg", std::string("4"));
    write_host_file("data/c.msg", std::string("5"));
    write_host_file("a.msg", std::string("6"));  // the current folder
    write_host_file("c.MSG", std::string("7"));
    write_host_file("x.txt", std::string("8"));
    ASSERT_EQ(db_init("m.dat", nullptr, "data", 0), 0);

    char** names = nullptr;
    // Six files match: two in the archive, two in data and two in the current folder. The
    // spellings that differ only in case collapse, which leaves four. The order ignores case as
    // well, since a plain byte comparison would put "Zed.MSG" before "b.msg".
    int n = db_get_file_list("*.msg", &names, 0, 0);
    ASSERT_EQ(n, 4);
    ASSERT_NE(names, nullptr);
    std::vector<std::string> got(names, names + n);
    // One "a.msg" of the two spellings, one "c.msg"; "TEXT\deep.msg" dropped.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1], "b.msg");
    EXPECT_TRUE(got[0] == "A.msg" || got[0] == "a.msg") << got[0];
    EXPECT_TRUE(got[2] == "c.msg" || got[2] == "c.MSG") << got[2];
    EXPECT_EQ(got[3], "Zed.MSG");
    db_free_file_list(&names, 0);

    // A pattern with a folder keeps archive entries and reports bare names.
    n = db_get_file_list("text\\*.msg", &names, 0, 0);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(names[0], "deep.msg");
    db_free_file_list(&names, 0);

    names = nullptr;
    EXPECT_EQ(db_get_file_list("*.none", &names, 0, 0), 0);
    db_free_file_list(&names, 0);  // an empty result is still accepted

    // An array that is no live list is left alone.
    char* own[1] = {nullptr};
    char** mine = own;
    db_free_file_list(&mine, 0);
    EXPECT_EQ(mine, own);
}

TEST_F(DbTest, FileListAllocationFailureLeavesTheNamesAlone) {
    write_host_file("a.msg", std::string("1"));
    write_host_file("b.msg", std::string("2"));
    // The point of failure moves on with each pass. Since two files match, a result of 0 can only
    // mean failure, and then the caller's pointer must be untouched. A pass that still succeeds
    // must give the complete list of 2, never a partial one.
    for (int succeed = 0; succeed < 6; ++succeed) {
        char* sentinel[1] = {nullptr};
        char** names = sentinel;
        plat_test_fail_heap(succeed, 1);
        int n = db_get_file_list("*.msg", &names, 0, 0);
        // Switched off before the checks and the free, so that only the listing call runs under
        // injected failure.
        plat_test_fail_heap(0, 0);
        if (n == 0) {
            EXPECT_EQ(names, sentinel) << succeed;
        } else {
            EXPECT_EQ(n, 2) << succeed;
            db_free_file_list(&names, 0);
        }
    }
}

TEST_F(DbTest, DirectoryListsAreNotOffered) {
    char* sentinel[1] = {nullptr};
    char** names = sentinel;
    EXPECT_EQ(db_get_dir_list("*", &names), -1);
    EXPECT_EQ(names, sentinel);
    // Receives the untouched local array, so this call must cope with a pointer that no listing
    // produced.
    db_free_dir_list(names);
}

// Tests for a folder by changing into it, so a plain file of that name counts as absent. The
// current folder is saved first and restored afterwards, because the tests rely on relative paths.
bool folder_exists(const char* path) {
    char cwd[kPlatMaxPath * 4];
    if (plat_getcwd(cwd, sizeof cwd) == nullptr || plat_chdir(path) != 0) return false;
    plat_chdir(cwd);
    return true;
}

TEST_F(DbTest, InitRefusesADataPathThatIsNotThere) {
    EXPECT_EQ(db_init("master.dat", nullptr, "data", 1), -1);
    // db_init returns -1 both for a missing data path and for an unreadable one; this flag tells
    // them apart, 0 for missing and 1 for damaged.
    EXPECT_EQ(db_init_damaged(), 0);
    EXPECT_TRUE(search_paths().empty());
    EXPECT_FALSE(folder_exists("master.dat"));  // not made into a folder
    EXPECT_FALSE(folder_exists("data"));        // the patch path was not taken either
}

// A data file that is there but is no archive that can be read is told from
// a missing one, and is never taken for a folder.
TEST_F(DbTest, InitTellsADamagedArchiveFromAMissingOne) {
    ASSERT_EQ(datpack_write_file("whole.dat", {datpack_stored("a.txt", bytes_of("archived bytes"))}), 0);
    const std::vector<uint8_t> whole = read_host_file("whole.dat");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"cut to half", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2)},
        {"empty", {}},
        {"not an archive", bytes_of("plain text, no directory at all")},
    };
    for (const Case& c : cases) {
        write_host_file("master.dat", c.bytes);
        EXPECT_EQ(db_init("master.dat", nullptr, "data", 1), -1) << c.what;
        EXPECT_EQ(db_init_damaged(), 1) << c.what;
        // A refused db_init must add no search path, not even the patch folder, which also means
        // each case starts from an empty list.
        EXPECT_TRUE(search_paths().empty()) << c.what;
        EXPECT_FALSE(folder_exists("data")) << c.what;
    }
    // A later success says so.
    EXPECT_EQ(db_init("whole.dat", nullptr, nullptr, 1), 0);
    EXPECT_EQ(db_init_damaged(), 0);
    // TearDown calls db_exit again, so a second call with nothing open has to be accepted.
    db_exit();
}

TEST_F(DbTest, InitTakesArchivesAndFoldersAndMakesThePatchFolder) {
    ASSERT_EQ(datpack_write_file("master.dat", {datpack_stored("a.txt", bytes_of("arch"))}), 0);
    make_host_dirs("critter");
    write_host_file("critter/a.txt", std::string("crit"));
    EXPECT_EQ(db_init("master.dat", nullptr, "data", 1), 0);
    EXPECT_EQ(db_init("critter", nullptr, "data", 1), 0);
    // The later db_init goes ahead of the earlier one, and the patch folder stays in front and
    // appears once although both calls named it. Lookup follows this order: data holds no a.txt,
    // so the copy in critter hides the one in the archive.
    EXPECT_EQ(search_paths(), (std::vector<std::string>{"data", "critter", "master.dat"}));
    EXPECT_TRUE(folder_exists("data"));  // made when missing

    XFile* f = db_fopen("a.txt", "rb");
    ASSERT_NE(f, nullptr);
    char buf[8] = {0};
    // Seven bytes are requested but the file has four. The buffer was zeroed, so the text is still
    // terminated for the string comparison.
    EXPECT_EQ(db_fread(buf, 1, 7, f), 4u);
    EXPECT_STREQ(buf, "crit");
    db_fclose(f);
    EXPECT_EQ(db_select(0), 0);
    EXPECT_EQ(db_is_open(), 1);
    db_exit();
    EXPECT_TRUE(search_paths().empty());
}

TEST_F(DbTest, StreamCallsForwardToTheFile) {
    XFile* f = db_fopen("w.txt", "wb");
    ASSERT_NE(f, nullptr);
    // The formatted writers return the number of characters written: "7-x" is 3 and "[0042]" is 6.
    // With "!", "end" and "AB" the file comes to the 15 bytes checked below.
    EXPECT_EQ(db_fprintf(f, "%d-%s", 7, "x"), 3);
    EXPECT_EQ(db_fprintf_arg(f, "[%04d]", 42), 6);
    EXPECT_NE(db_fputc('!', f), -1);
    EXPECT_GE(db_fputs("end", f), 0);
    EXPECT_EQ(db_fwrite("AB", 1, 2, f), 2u);
    EXPECT_EQ(db_fclose(f), 0);
    EXPECT_EQ(host_text("w.txt"), "7-x[0042]!endAB");

    f = db_fopen("w.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(db_file_length(f), 15);
    EXPECT_EQ(db_fseek(f, 3, kPlatSeekSet), 0);
    EXPECT_EQ(db_ftell(f), 3);
    EXPECT_EQ(db_fgetc(f), '[');
    // The pushed-back character must be the next one read, which the second db_fgetc confirms.
    EXPECT_EQ(db_ungetc('[', f), '[');
    EXPECT_EQ(db_fgetc(f), '[');
    db_rewind(f);
    EXPECT_EQ(db_fgetc(f), '7');
    EXPECT_EQ(db_feof(f), 0);
    EXPECT_EQ(db_fclose(f), 0);
}

}  // namespace
