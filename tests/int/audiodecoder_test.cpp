#include "int/audiodecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tools/lib/audioenc.h"

namespace {

struct Source {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
    int answer_override = 0;  // when not 0: what every read answers
};

int read_source(void* data, void* buffer, unsigned int size) {
    Source* s = static_cast<Source*>(data);
    size_t n = std::min<size_t>(size, s->bytes.size() - s->pos);
    if (n > 0) std::memcpy(buffer, s->bytes.data() + s->pos, n);
    s->pos += n;
    return s->answer_override != 0 ? s->answer_override : int(n);
}

struct Decoded {
    bool opened = false;
    int channels = -1, rate = -1, samples = -1;
    std::vector<int16_t> pcm;
};

// Opens the bytes and reads everything in pieces of the given size.
Decoded decode(const std::vector<uint8_t>& bytes, unsigned piece = 4096) {
    Source src{bytes};
    Decoded out;
    AudioDecoder* d = audioDecoderOpen(read_source, &src, &out.channels, &out.rate, &out.samples);
    out.opened = d != nullptr;
    if (d == nullptr) return out;
    std::vector<int16_t> buf(piece / 2 + 1);
    for (;;) {
        int n = audioDecoderRead(d, buf.data(), piece);
        if (n <= 0) break;
        out.pcm.insert(out.pcm.end(), buf.begin(), buf.begin() + n / 2);
    }
    audioDecoderClose(d);
    return out;
}

std::vector<uint8_t> header(uint32_t samples, int channels, int rate, int levels, int rows,
                            int version = 1) {
    uint16_t shape = uint16_t(levels | rows << 4);
    return {0x97, 0x28, 0x03, uint8_t(version), uint8_t(samples), uint8_t(samples >> 8),
            uint8_t(samples >> 16), uint8_t(samples >> 24), uint8_t(channels),
            uint8_t(channels >> 8), uint8_t(rate), uint8_t(rate >> 8), uint8_t(shape),
            uint8_t(shape >> 8)};
}

// A bit stream from text: tokens "V/W" are a field of W bits holding V
// (lowest bit first), other tokens are bits in the order read.
std::vector<uint8_t> bits(const std::string& text) {
    std::vector<uint8_t> out;
    int count = 0;
    auto bit = [&](int b) {
        if (count % 8 == 0) out.push_back(0);
        if (b) out.back() |= uint8_t(1u << (count % 8));
        ++count;
    };
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find(' ', i);
        if (j == std::string::npos) j = text.size();
        std::string token = text.substr(i, j - i);
        size_t slash = token.find('/');
        if (slash != std::string::npos) {
            uint32_t value = uint32_t(std::stoul(token.substr(0, slash)));
            int width = std::stoi(token.substr(slash + 1));
            for (int k = 0; k < width; ++k) bit((value >> k) & 1);
        } else {
            for (char c : token) bit(c == '1');
        }
        i = j + 1;
    }
    return out;
}

std::vector<uint8_t> join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(AudioDecoder, DecodesAHandWrittenFileAtTwoLevels) {
    // Levels 2 (4 columns), 2 rows, 8 samples. Block: p 2, v 3 (T[k] = 3k for
    // k = -4..3); columns: code 0; code 17 "1 1 1" (T[1] = 3) then "0" with
    // one row left (one zero); code 3: u 2, 7 (T[-2] = -6, T[3] = 9); code 29:
    // r 51 = 7 + 11 * 4 (T[2] = 6, T[-1] = -3).
    //   unpacked rows: 0 3 -6 6 / 0 0 9 -3
    //   first level, half-rows [0 3] [-6 6] [0 0] [9 -3], columns from (0, 0):
    //     column 0: 0 -6 0 9 -> 0, 6, 0 + 2*-6 + 0 = -12, 2*0 + 6 - 9 = -3
    //     column 1: 3 6 0 -3 -> 3, 6 - 6 = 0, 3 + 12 + 0 = 15, 0 - 6 + 3 = -3
    //   plus 1 on each half-row's first value: [1 3] [7 0] [-11 15] [-2 -3]
    //   second level, one column down 8 values from (0, 0):
    //     (1, 3) -> 1, -1; (7, 0) -> 1 + 6 + 7 = 14, 14 - 3 = 11;
    //     (-11, 15) -> 7 - 11 = -4, -22 - 15 = -37;
    //     (-2, -3) -> -11 + 30 - 2 = 17, -4 - 15 + 3 = -16
    //   shifted right by 2: 0 -1 3 2 -1 -10 4 -4
    const std::vector<uint8_t> file = {0x97, 0x28, 0x03, 0x01, 0x08, 0x00, 0x00, 0x00,
                                       0x01, 0x00, 0x22, 0x56, 0x22, 0x00, 0x32, 0x00,
                                       0x00, 0xE2, 0x0D, 0xBD, 0xCF, 0x00};
    Decoded got = decode(file);
    ASSERT_TRUE(got.opened);
    EXPECT_EQ(got.channels, 1);
    EXPECT_EQ(got.rate, 22050);
    EXPECT_EQ(got.samples, 8);
    const std::vector<int16_t> expect = {0, -1, 3, 2, -1, -10, 4, -4};
    EXPECT_EQ(got.pcm, expect);

    // The writer and the reference synthesis agree with the hand-made bytes.
    AudioEncCoefficients in;
    in.levels = 2;
    in.rows = 2;
    in.samples = 8;
    AudioEncBlock block;
    block.p = 2;
    block.v = 3;
    block.values = {0, 3, -6, 6, 0, 0, 9, -3};
    block.codes = {0, 17, 3, 29};
    in.blocks.push_back(block);
    std::vector<uint8_t> written;
    std::string error;
    ASSERT_TRUE(audioenc_write_coefficients(in, &written, &error)) << error;
    EXPECT_EQ(written, file);
    EXPECT_EQ(audioenc_synthesize(in), expect);

    // Seven samples end inside the block.
    std::vector<uint8_t> shorter = file;
    shorter[4] = 7;
    EXPECT_EQ(decode(shorter).pcm, std::vector<int16_t>(expect.begin(), expect.end() - 1));
}

TEST(AudioDecoder, RefusesBadHeadersWithZeroOutputs) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool opens;
    } cases[] = {
        {"plain", header(0, 1, 22050, 0, 2048), true},
        {"version 2", header(0, 1, 22050, 0, 2048, 2), false},
        {"version 0", header(0, 1, 22050, 0, 2048, 0), false},
        {"signature", {0x97, 0x28, 0x04, 0x01, 0, 0, 0, 0, 1, 0, 0x22, 0x56, 0x00, 0x80}, false},
        {"rows 0", header(10, 1, 22050, 3, 0), false},
        {"2^20 samples a block", header(10, 1, 22050, 10, 1024), true},
        {"more a block", header(10, 1, 22050, 10, 1025), false},
        {"levels 15, 4095 rows", header(10, 1, 22050, 15, 4095), false},
        {"largest count", header(0x3FFFFFFF, 2, 44100, 0, 16), true},
        {"count past int32 bytes", header(0x40000000, 2, 44100, 0, 16), false},
        {"cut short", std::vector<uint8_t>{0x97, 0x28, 0x03, 0x01, 0x10}, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        Source src{c.bytes};
        int channels = -1, rate = -1, samples = -1;
        AudioDecoder* d = audioDecoderOpen(read_source, &src, &channels, &rate, &samples);
        EXPECT_EQ(d != nullptr, c.opens) << c.what;
        if (d != nullptr) {
            audioDecoderClose(d);
            continue;
        }
        EXPECT_EQ(channels, 0) << c.what;
        EXPECT_EQ(rate, 0) << c.what;
        EXPECT_EQ(samples, 0) << c.what;
    }
}

TEST(AudioDecoder, EveryColumnCodeUnpacksAsWritten) {
    // Levels 0 (no filter, no shift), 3 rows, p 3 and v 1: the values are the
    // table indexes, T[k] = k for k = -8..7.
    struct Case {
        int code;
        const char* data;  // the column after its code
        std::vector<int16_t> values;
    } cases[] = {
        {0, "", {0, 0, 0}},
        {3, "1/3 6/3 7/3", {-3, 2, 3}},      // u - 4
        {4, "0/4 15/4 1/4", {-8, 7, -7}},    // u - 8
        {5, "0/5 8/5 23/5", {0, -8, 7}},     // u - 16: -16 lies past what p 3 filled
        {16, "0/16 32760/16 32775/16", {0, -8, 7}},
        {17, "0 110", {0, 0, -1}},           // two zeros, T[-1]
        {17, "10 111 0", {0, 1, 0}},         // one zero, T[1], a pair cut to one row
        {18, "0 11 10", {0, 1, -1}},
        {19, "10/5", {0, -1, 0}},            // 10 = 1 + 3 * 0 + 9 * 1
        {19, "31/5", {-1, -1, -1}},          // past 26: all digits 0
        {20, "1111 1110 0", {2, -1, 0}},
        {20, "1100 1101 10", {-2, 1, 0}},
        {21, "0 100 111", {0, -2, 2}},
        {22, "101/7", {-1, -2, 2}},          // 101 = 1 + 5 * 0 + 25 * 4
        {22, "127/7", {-2, -2, -2}},
        {23, "1101 11100 11111", {1, -3, 3}},
        {23, "11110 10 0", {-2, 0, 0}},
        {24, "101 1101 0", {1, 2, 0}},
        {24, "100 1100 1110", {-1, -3, -2}},
        {26, "11 0/3 11 7/3 10", {-4, 4, 0}},
        {26, "11 4/3 11 3/3 11 5/3", {1, -1, 2}},
        {27, "0 1 6/3 1 1/3", {0, 3, -3}},
        {29, "6/7 63/7", {1, -5, 3}},        // 6 = 6 + 11 * 0; 63 = 8 + 11 * 5
        {29, "127/7 127/7", {-5, -5, -5}},   // past 120: digits 0
    };
    for (const Case& c : cases) {
        std::string text = "3/4 1/16 " + std::to_string(c.code) + "/5 " + c.data;
        Decoded got = decode(join(header(3, 1, 22050, 0, 3), bits(text)));
        ASSERT_TRUE(got.opened);
        EXPECT_EQ(got.pcm, c.values) << "code " << c.code << ": " << c.data;
    }

    // An invalid code ends the read with what came before it; the next read
    // goes on with the block after it.
    for (int bad : {1, 2, 25, 28, 30, 31}) {
        std::string text = "3/4 1/16 3/5 1/3 6/3 7/3 " + std::string("3/4 1/16 ") +
                           std::to_string(bad) + "/5 3/4 1/16 18/5 0 11 10";
        Source src{join(header(6, 1, 22050, 0, 3), bits(text))};
        int channels, rate, samples;
        AudioDecoder* d = audioDecoderOpen(read_source, &src, &channels, &rate, &samples);
        ASSERT_NE(d, nullptr);
        int16_t out[8] = {};
        ASSERT_EQ(audioDecoderRead(d, out, 16), 6) << "code " << bad;
        EXPECT_EQ(std::vector<int16_t>(out, out + 3), (std::vector<int16_t>{-3, 2, 3}));
        ASSERT_EQ(audioDecoderRead(d, out, 16), 6) << "code " << bad;
        EXPECT_EQ(std::vector<int16_t>(out, out + 3), (std::vector<int16_t>{0, 1, -1}));
        EXPECT_EQ(audioDecoderRead(d, out, 16), 0);
        audioDecoderClose(d);
    }
}

TEST(AudioDecoder, PcmRoundTripsAtLevelsZero) {
    std::mt19937 random(5);
    std::vector<int16_t> noise(10000);
    for (int16_t& s : noise) s = int16_t(random());
    std::vector<int16_t> quiet(3001);
    for (int16_t& s : quiet) s = int16_t(int(random() % 7) - 3);
    std::vector<int16_t> tone = audioenc_tone(22050, 2, 440, 660, 250, 12000);
    struct Case {
        const char* what;
        const std::vector<int16_t>* samples;
        AudioEncPcmOptions options;
    } cases[] = {
        {"noise", &noise, {}},
        {"noise, 7 rows", &noise, {1, 11025, 7, 1}},
        {"quiet, partial last block", &quiet, {1, 22050, 1000, 1}},
        {"stereo tone", &tone, {2, 22050, 2048, 1}},
        {"one row", &quiet, {1, 22050, 1, 1}},
    };
    for (const Case& c : cases) {
        Decoded got = decode(audioenc_write_pcm(*c.samples, c.options), 1000);
        ASSERT_TRUE(got.opened) << c.what;
        EXPECT_EQ(got.channels, c.options.channels) << c.what;
        EXPECT_EQ(got.rate, c.options.rate) << c.what;
        EXPECT_EQ(got.samples, int(c.samples->size())) << c.what;
        EXPECT_EQ(got.pcm, *c.samples) << c.what;
    }
    // With a step the samples come back rounded to it, within 16 bits.
    AudioEncPcmOptions lossy;
    lossy.step = 100;
    Decoded got = decode(audioenc_write_pcm(noise, lossy));
    ASSERT_EQ(got.pcm.size(), noise.size());
    for (size_t i = 0; i < noise.size(); ++i) {
        long expect = std::clamp(std::lround(noise[i] / 100.0), -327L, 327L) * 100;
        ASSERT_EQ(got.pcm[i], expect) << i;
    }
    EXPECT_LT(audioenc_write_pcm(noise, lossy).size(), audioenc_write_pcm(noise, {}).size());
}

// Random coefficients for blocks of the shape, with codes of every kind.
AudioEncCoefficients random_coefficients(int levels, int rows, int blocks, uint32_t seed) {
    std::mt19937 random(seed);
    AudioEncCoefficients in;
    in.levels = levels;
    in.rows = rows;
    int columns = 1 << levels;
    in.samples = uint32_t(columns * rows * blocks - columns / 2);
    for (int b = 0; b < blocks; ++b) {
        AudioEncBlock block;
        block.p = 2 + int(random() % 6);
        block.v = int(random() % 200) - 100;
        int half = 1 << block.p;
        for (int i = 0; i < columns * rows; ++i) {
            // Most columns small (the packed codes), some wide.
            int column = i % columns;
            int reach = column % 3 == 0 ? 1 : column % 3 == 1 ? 5 : half;
            reach = std::min(reach, half);
            int k = int(random() % uint32_t(2 * reach)) - reach;
            block.values.push_back(k * block.v);
        }
        in.blocks.push_back(block);
    }
    return in;
}

TEST(AudioDecoder, TheFilterCarriesItsStateAcrossPassesAndBlocks) {
    struct Case {
        int levels, rows;
    } cases[] = {
        {1, 1}, {1, 2}, {1, 1100}, {2, 5}, {3, 16}, {3, 300}, {7, 16}, {7, 20},
        // From levels 10 every row is a pass of its own.
        {10, 3}, {11, 2}, {12, 16},
    };
    for (const Case& c : cases) {
        AudioEncCoefficients in = random_coefficients(c.levels, c.rows, 3, uint32_t(c.rows));
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(audioenc_write_coefficients(in, &file, &error)) << error;
        Decoded got = decode(file, 777 * 2);
        std::vector<int16_t> expect = audioenc_synthesize(in);
        ASSERT_EQ(expect.size(), in.samples);
        EXPECT_EQ(got.pcm, expect) << "levels " << c.levels << ", rows " << c.rows;
    }
}

TEST(AudioDecoder, StreamsDecodingInTurnShareTheTableWithoutSharingValues) {
    // One stream fills the whole table with a large step; the other's blocks
    // fill little of it and use codes that reach past that.
    AudioEncCoefficients wide = random_coefficients(3, 16, 4, 1);
    for (AudioEncBlock& b : wide.blocks) {
        b.p = 15;
        b.v = 1;
    }
    AudioEncCoefficients narrow;
    narrow.levels = 0;
    narrow.rows = 4;
    narrow.samples = 8;
    for (int b = 0; b < 2; ++b) {
        AudioEncBlock block;
        block.p = 1;  // T[-2..1]
        block.v = 1000;
        block.values = {-2000, -1000, 0, 1000};
        block.codes = {16};
        narrow.blocks.push_back(block);
    }
    std::vector<uint8_t> a, b;
    std::string error;
    ASSERT_TRUE(audioenc_write_coefficients(wide, &a, &error)) << error;
    ASSERT_TRUE(audioenc_write_coefficients(narrow, &b, &error)) << error;
    // A code-16 value far outside the narrow block's part of the table: u
    // 40000 is index 7232, which only the wide stream filled.
    std::vector<uint8_t> b_far = join(header(4, 1, 22050, 0, 4), bits("1/4 1000/16 16/5 40000/16 "
                                                                      "30000/16 32768/16 "
                                                                      "32769/16"));
    Decoded a_alone = decode(a), b_alone = decode(b), far_alone = decode(b_far);
    EXPECT_EQ(far_alone.pcm, (std::vector<int16_t>{0, 0, 0, 1000}));

    Source sa{a}, sb{b_far};
    int channels, rate, samples;
    AudioDecoder* da = audioDecoderOpen(read_source, &sa, &channels, &rate, &samples);
    AudioDecoder* db = audioDecoderOpen(read_source, &sb, &channels, &rate, &samples);
    ASSERT_NE(da, nullptr);
    ASSERT_NE(db, nullptr);
    std::vector<int16_t> got_a, got_b;
    int16_t buf[64];
    for (int turn = 0; turn < 40; ++turn) {
        int n = audioDecoderRead(da, buf, 2 * 37);
        got_a.insert(got_a.end(), buf, buf + n / 2);
        n = audioDecoderRead(db, buf, 2);
        got_b.insert(got_b.end(), buf, buf + n / 2);
    }
    audioDecoderClose(da);
    audioDecoderClose(db);
    EXPECT_EQ(got_a, a_alone.pcm);
    EXPECT_EQ(got_b, far_alone.pcm);
    EXPECT_EQ(b_alone.pcm, (std::vector<int16_t>{-2000, -1000, 0, 1000, -2000, -1000, 0, 1000}));
}

TEST(AudioDecoder, ReadResultsOutsideTheAskedRangeAreClamped) {
    std::vector<int16_t> samples = {1, 2, 3, 4, 5};
    std::vector<uint8_t> file = audioenc_write_pcm(samples, {});
    // A callback that answers -1 reads as the end: zero bits, so no header.
    Source failing{file};
    failing.answer_override = -1;
    int channels, rate, count;
    EXPECT_EQ(audioDecoderOpen(read_source, &failing, &channels, &rate, &count), nullptr);
    // One that claims more than the 512 bytes asked is taken for 512.
    file.resize(512, 0);
    Source boasting{file};
    boasting.answer_override = 100000;
    AudioDecoder* d = audioDecoderOpen(read_source, &boasting, &channels, &rate, &count);
    ASSERT_NE(d, nullptr);
    int16_t out[8];
    ASSERT_EQ(audioDecoderRead(d, out, 16), 10);
    EXPECT_EQ(std::vector<int16_t>(out, out + 5), samples);
    audioDecoderClose(d);
}

}  // namespace
