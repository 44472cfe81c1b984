/*
 * Turns a bit-packed stream into 16-bit samples, one block of rows by columns at a time.
 * audioDecoderOpen reads the header and allocates the buffers; audioDecoderRead copies samples out
 * and calls decode_block when the current block is used up. A block first fills the amplitude
 * table, then each column is unpacked through it, and inverse_filter combines the columns into the
 * sample sequence. The filter state lives on from block to block, so blocks must be decoded in
 * order. The amplitude table is shared by the open streams and freed with the last one.
 */
#include "int/audiodecoder.h"

#include <algorithm>
#include <cstring>

#include "plib/memory.h"

namespace {

// Compared with the first three bytes read low byte first, so the file starts with 0x97, 0x28,
// 0x03.
constexpr uint32_t kSignature = 0x032897;
constexpr int kInputSize = 512;
// Larger blocks are refused: the block buffer is allocated from the header,
// and nothing the game writes comes near it.
constexpr uint32_t kMaxBlockSamples = 1u << 20;
// The layers keep the decoded length in bytes as an int32.
constexpr uint32_t kMaxSamples = 0x3FFFFFFF;

// Small signed digits packed into one code: three base-3 digits in 5 bits, three base-5 digits in
// 7, two base-11 digits in 7. The lowest digit comes first.
struct PackedTables {
    int8_t triplet3[32][3];
    int8_t triplet5[128][3];
    int8_t pair11[128][2];
};

PackedTables build_packed() {
    PackedTables t = {};
    // Values out of range decode as all digits 0.
    for (int r = 0; r < 32; ++r) {
        // Only 27 of the 32 codes are in use; 27 to 31 act as code 0, which gives -1, -1, -1.
        int v = r < 27 ? r : 0;
        // Code 14 is 2 + 1 * 3 + 1 * 9, which gives 1, 0, 0.
        t.triplet3[r][0] = int8_t(v % 3 - 1);
        t.triplet3[r][1] = int8_t(v / 3 % 3 - 1);
        t.triplet3[r][2] = int8_t(v / 9 - 1);
    }
    for (int r = 0; r < 128; ++r) {
        int v = r < 125 ? r : 0;
        // Code 38 is 3 + 2 * 5 + 1 * 25, which gives 1, 0, -1.
        t.triplet5[r][0] = int8_t(v % 5 - 2);
        t.triplet5[r][1] = int8_t(v / 5 % 5 - 2);
        t.triplet5[r][2] = int8_t(v / 25 - 2);
        int w = r < 121 ? r : 0;
        // Code 70 is 4 + 6 * 11, which gives -1, 1.
        t.pair11[r][0] = int8_t(w % 11 - 5);
        t.pair11[r][1] = int8_t(w / 11 - 5);
    }
    return t;
}

const PackedTables kPacked = build_packed();

// The amplitude table, 65536 entries addressed -32768..32767, shared by every
// open stream (each block refills the part it uses). Streams are decoded on
// one thread at a time: the sound library's lock covers its file hooks.
int16_t* g_amplitudes = nullptr;
// Counts decoders between open and close, including ones whose opening fails halfway; at 0 the
// amplitude table is freed.
int g_open_streams = 0;

}  // namespace

struct AudioDecoder {
    AudioDecoderReadFunc read;
    void* data;
    uint8_t* input;
    int input_pos;
    int input_left;
    // Bits read but not yet used, the next one lowest; bit_count says how many are valid.
    uint64_t bits;
    int bit_count;
    // The base-2 logarithm of columns, and also the right shift applied to each finished sample.
    int levels;
    int columns;
    int rows;
    int block_size;
    // Stored row by row: row r of column c is at r * columns + c.
    int32_t* block;
    // Filter state: the first level's pairs (16 bits), then each further
    // level's pairs (32 bits), widths columns/2, columns/4, ..., 1.
    int16_t* state16;
    int32_t* state32;
    // How many rows inverse_filter takes through its levels at a time.
    int pass_rows;
    int channels;
    int rate;
    // Samples of the stream that no decoded block has claimed yet; block_left counts those claimed
    // but not handed out.
    uint32_t samples_left;
    int out_pos;
    int block_left;
    // The part of the amplitude table this stream's block filled: -half..half-1.
    int half;
    // The amplitudes that the packed codes use (-5..5), 0 outside what the
    // block filled, so that no other stream's entries leak into this one.
    int32_t small[11];
};

namespace {

uint8_t next_byte(AudioDecoder* d) {
    if (d->input_left == 0) {
        int n = d->read(d->data, d->input, kInputSize);
        // A negative answer from the callback becomes 0 and so counts as the end of the data.
        n = std::clamp(n, 0, kInputSize);
        if (n == 0) {
            // Past the end the stream reads as zero bits.
            std::memset(d->input, 0, kInputSize);
            // Pretending a full buffer lets a truncated file decode on; samples_left is what ends
            // the stream.
            n = kInputSize;
        }
        d->input_left = n;
        d->input_pos = 0;
    }
    --d->input_left;
    return d->input[d->input_pos++];
}

// Takes the next n bits, lowest first: from the byte 0xB5, 3 bits give 5 and the next 5 bits give
// 22. n must stay below 32 for the mask; the largest request here is 24.
inline uint32_t get_bits(AudioDecoder* d, int n) {
    while (d->bit_count < n) {
        d->bits |= uint64_t(next_byte(d)) << d->bit_count;
        d->bit_count += 8;
    }
    uint32_t v = uint32_t(d->bits) & ((1u << n) - 1);
    d->bits >>= n;
    d->bit_count -= n;
    return v;
}

inline uint32_t get_bit(AudioDecoder* d) { return get_bits(d, 1); }

// Reads 0 outside the range this block filled, where the shared table may still hold values of an
// earlier block or another stream.
inline int32_t amplitude(const AudioDecoder* d, int k) {
    return (k >= -d->half && k < d->half) ? g_amplitudes[32768 + k] : 0;
}

// Writes value at rows r and r + 1 of the column, as far as rows go.
inline void put2(int32_t* dst, int stride, int r, int rows, int32_t a, int32_t b) {
    dst[r * stride] = a;
    if (r + 1 < rows) dst[(r + 1) * stride] = b;
}

// Fills one column, dst being its top cell and columns the distance between rows. The code picks
// how amplitude indexes are packed into bits; false for the codes that have no packing: 1, 2, 25,
// 28, 30 and 31.
bool unpack_column(AudioDecoder* d, int code, int32_t* dst) {
    const int C = d->columns;
    const int R = d->rows;
    const int32_t* s = d->small + 5;  // s[-5..5]
    int r = 0;
    switch (code) {
        case 0:
            for (; r < R; ++r) dst[r * C] = 0;
            return true;
        // Bit 0 stands for two zeros, 1 0 for one zero, and 1 1 plus a sign bit for index 1 or -1.
        case 17:
            while (r < R) {
                if (get_bit(d) == 0) {
                    put2(dst, C, r, R, 0, 0);
                    r += 2;
                } else if (get_bit(d) == 0) {
                    dst[r++ * C] = 0;
                } else {
                    dst[r++ * C] = get_bit(d) ? s[1] : s[-1];
                }
            }
            return true;
        case 18:
            while (r < R) dst[r++ * C] = get_bit(d) == 0 ? 0 : (get_bit(d) ? s[1] : s[-1]);
            return true;
        case 19:
            while (r < R) {
                const int8_t* t = kPacked.triplet3[get_bits(d, 5)];
                // Three values come from each code; those past the last row are dropped, though
                // their bits are used up.
                for (int i = 0; i < 3 && r < R; ++i) dst[r++ * C] = s[t[i]];
            }
            return true;
        // Both codes give indexes -2 to 2. In code 20 a first bit of 0 means two zeros and 1 0 a
        // single one; in code 21 each 0 bit is one zero.
        case 20:
        case 21:
            while (r < R) {
                if (get_bit(d) == 0) {
                    if (code == 20) {
                        put2(dst, C, r, R, 0, 0);
                        r += 2;
                    } else {
                        dst[r++ * C] = 0;
                    }
                    continue;
                }
                if (code == 20 && get_bit(d) == 0) {
                    dst[r++ * C] = 0;
                    continue;
                }
                uint32_t a = get_bit(d);
                uint32_t b = get_bit(d);
                // The second bit read weighs more: a + 2 * b of 0, 1, 2, 3 gives -2, -1, 1, 2.
                dst[r++ * C] = b ? (a ? s[2] : s[1]) : (a ? s[-1] : s[-2]);
            }
            return true;
        case 22:
            while (r < R) {
                const int8_t* t = kPacked.triplet5[get_bits(d, 7)];
                for (int i = 0; i < 3 && r < R; ++i) dst[r++ * C] = s[t[i]];
            }
            return true;
        // The zero prefixes work as in 20 and 21, with 23 the one that has the pair; the indexes
        // reach from -3 to 3.
        case 23:
        case 24:
            while (r < R) {
                if (get_bit(d) == 0) {
                    if (code == 23) {
                        put2(dst, C, r, R, 0, 0);
                        r += 2;
                    } else {
                        dst[r++ * C] = 0;
                    }
                    continue;
                }
                if (code == 23 && get_bit(d) == 0) {
                    dst[r++ * C] = 0;
                    continue;
                }
                // A 0 here leaves one more bit for index 1 or -1; a 1 is followed by two bits for
                // the larger ones.
                if (get_bit(d) == 0) {
                    dst[r++ * C] = get_bit(d) ? s[1] : s[-1];
                    continue;
                }
                uint32_t a = get_bit(d);
                uint32_t b = get_bit(d);
                // a + 2 * b of 0, 1, 2, 3 gives -3, -2, 2, 3.
                dst[r++ * C] = b ? (a ? s[3] : s[2]) : (a ? s[-2] : s[-3]);
            }
            return true;
        case 26:
        case 27:
            while (r < R) {
                if (get_bit(d) == 0) {
                    if (code == 26) {
                        put2(dst, C, r, R, 0, 0);
                        r += 2;
                    } else {
                        dst[r++ * C] = 0;
                    }
                    continue;
                }
                if (code == 26 && get_bit(d) == 0) {
                    dst[r++ * C] = 0;
                    continue;
                }
                int w = int(get_bits(d, 3));
                // Zero has its own prefix, so the 3 bits skip it: 0 to 3 give -4 to -1, and 4 to 7
                // give 1 to 4.
                dst[r++ * C] = s[w < 4 ? w - 4 : w - 3];
            }
            return true;
        case 29:
            while (r < R) {
                const int8_t* t = kPacked.pair11[get_bits(d, 7)];
                put2(dst, C, r, R, s[t[0]], s[t[1]]);
                r += 2;
            }
            return true;
        default:
            break;
    }
    if (code < 3 || code > 16) return false;
    // Codes 3 to 16 store each index in code bits, offset by half the range: code 3 reads 0 to 7
    // and means -4 to 3.
    const int bias = 1 << (code - 1);
    if (code - 1 <= 15 && bias <= d->half) {
        // Every index the code can reach lies in what this block filled.
        const int16_t* t = g_amplitudes + 32768 - bias;
        for (; r < R; ++r) dst[r * C] = t[get_bits(d, code)];
    } else {
        // The code reaches further than the block's table, so each index is checked and the outer
        // ones give 0.
        for (; r < R; ++r) dst[r * C] = amplitude(d, int(get_bits(d, code)) - bias);
    }
    return true;
}

// One pairwise step down a column of values spaced stride apart: 2 * pairs
// values, the state pair carried in and out.
template <typename State>
inline void filter_column(int32_t* p, int stride, int pairs, State* state) {
    // The sums run in unsigned arithmetic, where overflow wraps instead of being undefined.
    uint32_t s0 = uint32_t(int32_t(state[0]));
    uint32_t s1 = uint32_t(int32_t(state[1]));
    for (int k = 0; k < pairs; ++k) {
        uint32_t x0 = uint32_t(p[0]);
        uint32_t x1 = uint32_t(p[stride]);
        // The state is the previous pair of inputs, not outputs. From state 0, 0 the inputs 10, 4
        // give 10, 16; the next inputs 1, 0 then give 10 + 2 * 4 + 1 = 19 and 2 * 1 - 4 - 0 = -2.
        p[0] = int32_t(s0 + 2 * s1 + x0);
        p[stride] = int32_t(2 * x0 - s1 - x1);
        // Cut to the state's width after each pair, just as storing it would, so the result does
        // not depend on where a pass ends.
        s0 = uint32_t(int32_t(State(int32_t(x0))));
        s1 = uint32_t(int32_t(State(int32_t(x1))));
        p += 2 * stride;
    }
    state[0] = State(int32_t(s0));
    state[1] = State(int32_t(s1));
}

// Each level halves the width and doubles the number of rows. With 8 columns and m rows the steps
// are 4 values by 2m, 2 by 4m and 1 by 8m. Needs at least 2 columns.
void inverse_filter(AudioDecoder* d) {
    const int C = d->columns;
    int32_t* base = d->block;
    for (int left = d->rows; left > 0; left -= d->pass_rows, base += C * d->pass_rows) {
        int m = std::min(left, d->pass_rows);
        int h = C / 2;
        // First level: the pass's rows as 2m half-rows of h values.
        for (int i = 0; i < h; ++i) filter_column(base + i, h, m, d->state16 + 2 * i);
        // Has to come after the first level and before the next ones, which spread the added 1 to
        // other samples.
        for (int j = 0; j < 2 * m; ++j) base[j * h] += 1;
        int32_t* state = d->state32;
        int count = 2 * m;
        while (h > 1) {
            h /= 2;
            count *= 2;
            for (int i = 0; i < h; ++i) filter_column(base + i, h, count / 2, state + 2 * i);
            // Each level keeps its own h pairs, laid one after another in state32.
            state += 2 * h;
        }
    }
}

// Each block begins with 4 bits for the size of the table and 16 bits for its step. Entry k
// becomes k times the step, cut to 16 bits: 2 and 100 fill -4 to 3 with -400 to 300.
bool decode_block(AudioDecoder* d) {
    int p = int(get_bits(d, 4));
    int16_t v = int16_t(get_bits(d, 16));
    int half = 1 << p;
    int16_t* t = g_amplitudes + 32768;
    uint16_t step = uint16_t(v);
    uint16_t value = 0;
    for (int k = 0; k < half; ++k, value = uint16_t(value + step)) t[k] = int16_t(value);
    value = uint16_t(-step);
    for (int k = -1; k >= -half; --k, value = uint16_t(value - step)) t[k] = int16_t(value);
    d->half = half;
    // Must follow the new half, which amplitude checks: with half 4, indexes -5, 4 and 5 become 0.
    for (int k = -5; k <= 5; ++k) d->small[k + 5] = amplitude(d, k);

    // Columns follow each other in the bit stream, each led by its 5-bit code, so one bad code
    // makes the rest of the block unreadable.
    for (int c = 0; c < d->columns; ++c) {
        if (!unpack_column(d, int(get_bits(d, 5)), d->block + c)) return false;
    }
    // With levels 0 there is one column, already in sample order.
    if (d->levels > 0) inverse_filter(d);
    return true;
}

}  // namespace

AudioDecoder* audioDecoderOpen(AudioDecoderReadFunc read, void* data, int* channels, int* rate,
                               int* samples) {
    *channels = 0;
    *rate = 0;
    *samples = 0;
    if (read == nullptr) return nullptr;
    AudioDecoder* d = static_cast<AudioDecoder*>(internal_malloc(sizeof(AudioDecoder)));
    if (d == nullptr) return nullptr;
    std::memset(d, 0, sizeof *d);
    // Counted before the first audioDecoderClose below, since that call takes one off again.
    ++g_open_streams;
    d->read = read;
    d->data = data;
    d->input = static_cast<uint8_t*>(internal_malloc(kInputSize));
    if (d->input == nullptr) {
        audioDecoderClose(d);
        return nullptr;
    }
    // The header is 14 bytes, read field by field; the order of these calls is the file's layout,
    // and no bits are left over after it.
    uint32_t signature = get_bits(d, 24);
    uint32_t version = get_bits(d, 8);
    uint32_t count = get_bits(d, 16);
    count |= get_bits(d, 16) << 16;
    d->channels = int(get_bits(d, 16));
    d->rate = int(get_bits(d, 16));
    d->levels = int(get_bits(d, 4));
    d->rows = int(get_bits(d, 12));
    d->columns = 1 << d->levels;
    // At most 32768 * 4095, which fits 32 bits, so the limit below tests the true product.
    uint32_t block_size = uint32_t(d->columns) * uint32_t(d->rows);
    // Zero rows would give blocks that never end; the other limits keep the
    // allocation and the decoded length in bytes within bounds.
    if (signature != kSignature || version != 1 || d->rows == 0 || block_size > kMaxBlockSamples ||
        count > kMaxSamples) {
        audioDecoderClose(d);
        return nullptr;
    }
    d->block_size = int(block_size);
    d->samples_left = count;
    // 8 columns give 254 rows a pass; from 1024 columns on the formula falls to 0 or below, and 1
    // is used.
    d->pass_rows = std::max(1, 2048 / d->columns - 2);
    if (d->levels > 0) {
        // With 8 columns there are 4 pairs of 16 bits and 2 + 1 pairs of 32 bits; with 2 columns
        // state32 is unused but still gets room for one pair.
        size_t h = size_t(d->columns / 2);
        d->state16 = static_cast<int16_t*>(internal_malloc(uint32_t(h * 2 * sizeof(int16_t))));
        size_t pairs = h > 1 ? h - 1 : 0;  // C/4 + C/8 + ... + 1
        d->state32 =
            static_cast<int32_t*>(internal_malloc(uint32_t(std::max<size_t>(pairs, 1) * 2 * 4)));
        if (d->state16 == nullptr || d->state32 == nullptr) {
            audioDecoderClose(d);
            return nullptr;
        }
        // The filter starts from zero; after this the state is carried over and never cleared
        // between blocks.
        std::memset(d->state16, 0, h * 2 * sizeof(int16_t));
        std::memset(d->state32, 0, std::max<size_t>(pairs, 1) * 2 * 4);
    }
    d->block = static_cast<int32_t*>(internal_malloc(block_size * 4));
    if (d->block == nullptr) {
        audioDecoderClose(d);
        return nullptr;
    }
    // The first stream to get this far allocates the table, and later ones share it.
    if (g_amplitudes == nullptr) {
        g_amplitudes = static_cast<int16_t*>(internal_malloc(65536 * sizeof(int16_t)));
        if (g_amplitudes == nullptr) {
            audioDecoderClose(d);
            return nullptr;
        }
        // Cleared, so that an entry no block has filled reads 0.
        std::memset(g_amplitudes, 0, 65536 * sizeof(int16_t));
    }
    *channels = d->channels;
    *rate = d->rate;
    *samples = int(count);
    return d;
}

int audioDecoderRead(AudioDecoder* d, int16_t* buffer, unsigned int bytes) {
    if (d == nullptr || buffer == nullptr) return 0;
    // An odd last byte is dropped, and the cap keeps the count within an int.
    int wanted = int(std::min(bytes, 0x7FFFFFFEu) / 2);
    int done = 0;
    while (done < wanted) {
        if (d->block_left == 0) {
            if (d->samples_left == 0) break;
            // On failure block_left is still 0, so the next call starts with a new decode_block.
            if (!decode_block(d)) break;
            // The last block may be larger than what remains: of 1500 samples in blocks of 1000,
            // the second hands out 500.
            int take = int(std::min<uint32_t>(uint32_t(d->block_size), d->samples_left));
            d->samples_left -= uint32_t(take);
            d->block_left = take;
            d->out_pos = 0;
        }
        int n = std::min(d->block_left, wanted - done);
        const int32_t* src = d->block + d->out_pos;
        for (int i = 0; i < n; ++i) {
            // Scales the filtered value down by the number of columns: with 3 levels, 800 becomes
            // 100.
            int16_t sample = int16_t(src[i] >> d->levels);
            std::memcpy(buffer + done + i, &sample, sizeof sample);
        }
        done += n;
        d->out_pos += n;
        d->block_left -= n;
    }
    return done * 2;
}

// Also takes the half-built decoders of audioDecoderOpen, whose missing buffers are null. The file
// behind the callback stays open and is the caller's to close.
void audioDecoderClose(AudioDecoder* d) {
    if (d == nullptr) return;
    internal_free(d->input);
    internal_free(d->state16);
    internal_free(d->state32);
    internal_free(d->block);
    internal_free(d);
    if (--g_open_streams == 0) {
        internal_free(g_amplitudes);
        g_amplitudes = nullptr;
    }
}
