/*
 * Packs blocks of quantised coefficients into a bit stream, and computes the samples that such
 * coefficients stand for. The coefficient writer divides each value by its block's v, takes the
 * given or the cheapest code for each column, and writes the column with it. The cost functions
 * and the bit writers describe the same shapes and must be changed together. The PCM writer is a
 * front end that quantises samples into single-column blocks. The synthesis works from the
 * coefficients directly, not from the bit stream, and keeps filter state from block to block.
 */
#include "tools/lib/audioenc.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace {

// Bits fill a byte from bit 0 upwards, and a value's lowest bit goes first: put(5, 3) then put(1,
// 1) gives the byte 0x0D.
class BitWriter {
 public:
    void put(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            if ((value >> i) & 1) current_ |= uint8_t(1u << used_);
            if (++used_ == 8) flush();
        }
    }
    void put_bit(int bit) { put(uint32_t(bit), 1); }
    std::vector<uint8_t> finish() {
        // A partly filled last byte is padded with zero bits.
        if (used_ > 0) flush();
        return bytes_;
    }

 private:
    void flush() {
        bytes_.push_back(current_);
        current_ = 0;
        used_ = 0;
    }
    std::vector<uint8_t> bytes_;
    uint8_t current_ = 0;
    int used_ = 0;
};

bool all_within(const std::vector<int>& ks, int lo, int hi) {
    for (int k : ks) {
        if (k < lo || k > hi) return false;
    }
    return true;
}

// The two variable-length shapes: "0" stands for two zeros (one when a
// single row is left) or for one zero; "1 0" for one zero after a pair code.
int zero_run_bits(const std::vector<int>& ks, bool pairs, int nonzero_bits_of(int)) {
    // Must step through the rows exactly as write_zero_run does. For code 17 the column 0, 0, 1,
    // 0, -1 costs 1 + 3 + 2 + 3 = 9 bits.
    int bits = 0;
    size_t r = 0;
    while (r < ks.size()) {
        if (ks[r] == 0) {
            if (!pairs) {
                bits += 1;
                r += 1;
            } else if (r + 1 == ks.size() || ks[r + 1] == 0) {
                bits += 1;
                // With one zero left this passes the end by one, which the loop condition allows.
                r += 2;
            } else {
                bits += 2;
                r += 1;
            }
        } else {
            bits += nonzero_bits_of(ks[r]);
            r += 1;
        }
    }
    return bits;
}

// These counts include the prefix: two bits for the pair codes 17, 20, 23 and 26, one bit for 18,
// 21, 24 and 27. Code 17 is thus 2 + 1 sign bit.
int bits_17(int) { return 3; }
int bits_18(int) { return 2; }
int bits_20(int) { return 4; }
int bits_21(int) { return 3; }
int bits_23(int k) { return k == 1 || k == -1 ? 4 : 5; }
int bits_24(int k) { return k == 1 || k == -1 ? 3 : 4; }
int bits_26(int) { return 5; }
int bits_27(int) { return 4; }

// Bits the code takes for the column, or -1 when it cannot hold it.
long code_cost(int code, const std::vector<int>& ks) {
    long rows = long(ks.size());
    switch (code) {
        case 0:
            // The 5-bit code number in front of every column is left out of the costs, being the
            // same for all of them.
            return all_within(ks, 0, 0) ? 0 : -1;
        case 17:
            return all_within(ks, -1, 1) ? zero_run_bits(ks, true, bits_17) : -1;
        case 18:
            return all_within(ks, -1, 1) ? zero_run_bits(ks, false, bits_18) : -1;
        case 19:
            // Three rows share 5 bits, as 3 * 3 * 3 = 27 fits in 32. A short last group costs the
            // same: 4 rows take 10 bits.
            return all_within(ks, -1, 1) ? (rows + 2) / 3 * 5 : -1;
        case 20:
            return all_within(ks, -2, 2) ? zero_run_bits(ks, true, bits_20) : -1;
        case 21:
            return all_within(ks, -2, 2) ? zero_run_bits(ks, false, bits_21) : -1;
        case 22:
            return all_within(ks, -2, 2) ? (rows + 2) / 3 * 7 : -1;
        case 23:
            return all_within(ks, -3, 3) ? zero_run_bits(ks, true, bits_23) : -1;
        case 24:
            return all_within(ks, -3, 3) ? zero_run_bits(ks, false, bits_24) : -1;
        case 26:
            return all_within(ks, -4, 4) ? zero_run_bits(ks, true, bits_26) : -1;
        case 27:
            return all_within(ks, -4, 4) ? zero_run_bits(ks, false, bits_27) : -1;
        case 29:
            // Two rows share 7 bits, as 11 * 11 = 121 fits in 128.
            return all_within(ks, -5, 5) ? (rows + 1) / 2 * 7 : -1;
        default:
            break;
    }
    if (code >= 3 && code <= 16) {
        // Plain fixed-width codes: code 4 holds -8 to 7 at 4 bits a row.
        int half = 1 << (code - 1);
        return all_within(ks, -half, half - 1) ? rows * code : -1;
    }
    return -1;
}

// The order settles ties, because cheapest_code replaces its choice only for a strictly lower
// cost.
const int kCodes[] = {0, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 29, 3, 4, 5, 6, 7, 8,
                      9, 10, 11, 12, 13, 14, 15, 16};

// Returns -1 when no code can hold the column. For 1, -1, 1 code 18 costs 6 bits and code 19 costs
// 5, so 19 wins.
int cheapest_code(const std::vector<int>& ks) {
    int best = -1;
    long best_cost = LONG_MAX;
    for (int code : kCodes) {
        long cost = code_cost(code, ks);
        if (cost >= 0 && cost < best_cost) {
            best = code;
            best_cost = cost;
        }
    }
    return best;
}

// The prefix shapes of the variable-length codes, then the value's own bits.
void write_zero_run(BitWriter* w, const std::vector<int>& ks, bool pairs,
                    void (*value)(BitWriter*, int)) {
    size_t r = 0;
    while (r < ks.size()) {
        if (ks[r] == 0) {
            if (!pairs) {
                w->put_bit(0);
                r += 1;
            } else if (r + 1 == ks.size() || ks[r + 1] == 0) {
                w->put_bit(0);
                r += 2;
            } else {
                w->put(0b01, 2);  // 1 then 0
                r += 1;
            }
        } else {
            w->put_bit(1);
            // In the pair codes this second 1 separates a value from the "1 0" of a lone zero. The
            // callback writes only the bits after the prefix.
            if (pairs) w->put_bit(1);
            value(w, ks[r]);
            r += 1;
        }
    }
}

void value_sign(BitWriter* w, int k) { w->put_bit(k > 0 ? 1 : 0); }

// a then b: b 1 gives +2 (a 1) or +1; b 0 gives -1 (a 1) or -2.
void value_20(BitWriter* w, int k) {
    w->put_bit(k == 2 || k == -1 ? 1 : 0);
    w->put_bit(k > 0 ? 1 : 0);
}

// 0 b for +-1; 1 a b for -3, -2, 2, 3.
void value_23(BitWriter* w, int k) {
    if (k == 1 || k == -1) {
        w->put_bit(0);
        w->put_bit(k > 0 ? 1 : 0);
        return;
    }
    w->put_bit(1);
    w->put_bit(k == -2 || k == 3 ? 1 : 0);
    w->put_bit(k > 0 ? 1 : 0);
}

// Zero already has its own prefix, so closing the gap fits the eight other values in 3 bits: -4 to
// -1 become 0 to 3, and 1 to 4 become 4 to 7.
void value_26(BitWriter* w, int k) { w->put(uint32_t(k < 0 ? k + 4 : k + 3), 3); }

void write_column(BitWriter* w, int code, const std::vector<int>& ks) {
    w->put(uint32_t(code), 5);
    switch (code) {
        case 0:
            return;
        case 17:
            write_zero_run(w, ks, true, value_sign);
            return;
        case 18:
            write_zero_run(w, ks, false, value_sign);
            return;
        case 20:
            write_zero_run(w, ks, true, value_20);
            return;
        case 21:
            write_zero_run(w, ks, false, value_20);
            return;
        case 23:
            write_zero_run(w, ks, true, value_23);
            return;
        case 24:
            write_zero_run(w, ks, false, value_23);
            return;
        case 26:
            write_zero_run(w, ks, true, value_26);
            return;
        case 27:
            write_zero_run(w, ks, false, value_26);
            return;
        case 19:
        case 22:
        case 29: {
            // Rows are digits in this base, the first row lowest, and offset makes them
            // non-negative. With code 19 the rows 1, 0, -1 are digits 2, 1, 0 and pack to 2 + 1 *
            // 3 + 0 * 9 = 5.
            int base = code == 19 ? 3 : code == 22 ? 5 : 11;
            int per = code == 29 ? 2 : 3;
            int offset = base / 2;
            for (size_t r = 0; r < ks.size(); r += size_t(per)) {
                int packed = 0, scale = 1;
                for (int i = 0; i < per; ++i) {
                    // Rows missing from the last group are filled with zeros.
                    int k = r + size_t(i) < ks.size() ? ks[r + size_t(i)] : 0;
                    packed += (k + offset) * scale;
                    scale *= base;
                }
                w->put(uint32_t(packed), code == 19 ? 5 : 7);
            }
            return;
        }
        default:
            break;
    }
    // Only codes 3 to 16 may get here, which the caller ensures by checking code_cost first.
    // Values are biased to be non-negative: with code 4, -3 is written as 5.
    int half = 1 << (code - 1);
    for (int k : ks) w->put(uint32_t(k + half), code);
}

// The fields add up to 112 bits, so the first block starts on a byte boundary. put drops bits
// above a field's width, which limits levels to 15 and rows to 4095.
void write_header(BitWriter* w, uint32_t samples, int channels, int rate, int levels, int rows) {
    w->put(0x032897, 24);
    w->put(1, 8);
    w->put(samples & 0xFFFF, 16);
    w->put(samples >> 16, 16);
    w->put(uint32_t(channels), 16);
    w->put(uint32_t(rate), 16);
    w->put(uint32_t(levels), 4);
    w->put(uint32_t(rows), 12);
}

}  // namespace

bool audioenc_write_coefficients(const AudioEncCoefficients& in, std::vector<uint8_t>* out,
                                 std::string* error) {
    const int columns = 1 << in.levels;
    const size_t block_size = size_t(columns) * size_t(in.rows);
    BitWriter w;
    write_header(&w, in.samples, in.channels, in.rate, in.levels, in.rows);
    for (size_t b = 0; b < in.blocks.size(); ++b) {
        const AudioEncBlock& block = in.blocks[b];
        std::string where = "block " + std::to_string(b);
        // p goes into a 4-bit field, hence the limit of 15.
        if (block.values.size() != block_size || block.p < 0 || block.p > 15) {
            *error = where + ": wrong size or p";
            return false;
        }
        w.put(uint32_t(block.p), 4);
        w.put(uint32_t(uint16_t(int16_t(block.v))), 16);
        int half = 1 << block.p;
        for (int c = 0; c < columns; ++c) {
            std::vector<int> ks;
            for (int r = 0; r < in.rows; ++r) {
                int32_t value = block.values[size_t(r) * size_t(columns) + size_t(c)];
                // A v of 0 must not be divided by; the check below then accepts only zero values.
                int k = block.v == 0 ? 0 : int(value / block.v);
                // Multiplying back catches a remainder: value 7 with v 2 gives k 3, and 6 is not
                // 7. The product is 64-bit so that it cannot overflow. p limits k as well: p 3
                // allows -8 to 7.
                if (int64_t(k) * block.v != value || k < -half || k >= half) {
                    *error = where + ": value " + std::to_string(value) + " is not k * v";
                    return false;
                }
                ks.push_back(k);
            }
            // A missing or negative entry means the cheapest code. A code given by the caller is
            // still checked against the column, so a forced code that is too narrow is an error,
            // not a silent loss.
            int code = size_t(c) < block.codes.size() ? block.codes[size_t(c)] : -1;
            if (code < 0) code = cheapest_code(ks);
            if (code_cost(code, ks) < 0) {
                *error = where + ": code " + std::to_string(code) + " cannot hold column " +
                         std::to_string(c);
                return false;
            }
            write_column(&w, code, ks);
        }
    }
    *out = w.finish();
    return true;
}

std::vector<uint8_t> audioenc_write_pcm(const std::vector<int16_t>& samples,
                                        const AudioEncPcmOptions& options) {
    AudioEncCoefficients in;
    // Level 0 means one column and no filter, so a block is simply options.rows samples in order.
    // options.rows has to be positive, since the loop advances by it.
    in.levels = 0;
    in.rows = options.rows;
    in.channels = options.channels;
    in.rate = options.rate;
    in.samples = uint32_t(samples.size());
    // A step below 1 is raised to 1, as it is used as a divisor.
    int step = std::max(1, options.step);
    // Quantised values stay within 16 bits.
    int k_max = 32767 / step;
    // Division truncates towards zero: step 100 gives -327 to 327, so values reach at most 32700
    // either way.
    int k_min = -32768 / step;
    for (size_t start = 0; start < samples.size(); start += size_t(options.rows)) {
        AudioEncBlock block;
        block.v = step;
        int lo = 0, hi = 0;
        for (int r = 0; r < options.rows; ++r) {
            size_t i = start + size_t(r);
            int k = 0;
            // Rows past the last sample stay 0 to fill the block; in.samples keeps the real count.
            if (i < samples.size()) {
                k = int(std::lround(double(samples[i]) / step));
                k = std::clamp(k, k_min, k_max);
            }
            // The extremes decide p, which is raised until the range holds both: with lo -3 and hi
            // 4, p 2 (-4 to 3) is too small and p 3 (-8 to 7) fits.
            lo = std::min(lo, k);
            hi = std::max(hi, k);
            block.values.push_back(k * step);
        }
        while (-(1 << block.p) > lo || (1 << block.p) - 1 < hi) ++block.p;
        in.blocks.push_back(block);
    }
    std::vector<uint8_t> out;
    std::string error;
    audioenc_write_coefficients(in, &out, &error);
    return out;
}

std::vector<int16_t> audioenc_synthesize(const AudioEncCoefficients& in) {
    const int C = 1 << in.levels;
    const int R = in.rows;
    // The filter runs over a limited number of rows at a time: 126 for 16 columns, and at least 1
    // however many columns there are.
    const int per_pass = std::max(1, 2048 / C - 2);
    // One state pair per column of every level of the filter, by level: the
    // first (C / 2 columns) keeps 16-bit values, the others 32-bit ones.
    std::vector<std::vector<std::array<int32_t, 2>>> state;
    // With levels 3 the widths are 4, 2 and 1; with levels 0 there is no state at all.
    for (int width = C / 2; width >= 1; width /= 2) {
        state.emplace_back(size_t(width), std::array<int32_t, 2>{0, 0});
    }
    std::vector<int16_t> out;
    for (const AudioEncBlock& block : in.blocks) {
        // Filtered in place on a copy, so the caller's coefficients stay unchanged.
        std::vector<int32_t> x = block.values;
        for (int row0 = 0; row0 < R && in.levels > 0; row0 += per_pass) {
            int rows_here = std::min(per_pass, R - row0);
            int32_t* pass = x.data() + size_t(row0) * size_t(C);
            int values = rows_here * C;
            for (size_t level = 0; level < state.size(); ++level) {
                // Each level halves the width and doubles the lines over the same values: 2 rows
                // of 8 are 4 lines of 4, then 8 lines of 2. The number of lines is therefore
                // always even and the pairs below come out whole.
                int width = C >> (level + 1);
                int lines = values / width;  // lines of width values, top to bottom
                for (int col = 0; col < width; ++col) {
                    std::array<int32_t, 2>& s = state[level][size_t(col)];
                    for (int line = 0; line + 1 < lines; line += 2) {
                        int32_t& a = pass[line * width + col];
                        int32_t& b = pass[(line + 1) * width + col];
                        // Both inputs are read before either is overwritten, because b and the new
                        // state need the originals.
                        int64_t x0 = a, x1 = b;
                        // Computed in 64 bits and then wrapped to 32, so large inputs do not
                        // overflow signed arithmetic. From state 0, 0 the pair 10, 4 becomes 10,
                        // 16 and leaves state 10, 4; a following pair 0, 0 becomes 18, -4.
                        a = int32_t(uint32_t(int64_t(s[0]) + 2 * int64_t(s[1]) + x0));
                        b = int32_t(uint32_t(2 * x0 - int64_t(s[1]) - x1));
                        if (level == 0) {
                            s[0] = int16_t(x0);
                            s[1] = int16_t(x1);
                        } else {
                            s[0] = int32_t(x0);
                            s[1] = int32_t(x1);
                        }
                    }
                }
                if (level == 0) {
                    // Must happen between the first and second levels, as later levels filter the
                    // raised values. Only the first column of each line is raised.
                    for (int line = 0; line < lines; ++line) pass[line * width] += 1;
                }
            }
        }
        for (int32_t v : x) {
            // Drops the rows that merely fill up the last block.
            if (out.size() >= in.samples) break;
            // The shift rounds down: at levels 1 a value of -3 becomes -2.
            out.push_back(int16_t(v >> in.levels));
        }
    }
    return out;
}

std::vector<int16_t> audioenc_tone(int rate, int channels, double hz, double right_hz, int ms,
                                   int amp) {
    std::vector<int16_t> out;
    // Counts frames, not samples: 100 ms at 22050 gives 2205.
    long frames = long(rate) * ms / 1000;
    const double pi = 3.14159265358979323846;
    for (long i = 0; i < frames; ++i) {
        double t = double(i) / rate;
        out.push_back(int16_t(std::lround(amp * std::sin(2 * pi * hz * t))));
        // Two channels are interleaved, left first, with a right_hz of 0 repeating the left tone.
        // Any other channel count gets one sample per frame.
        if (channels == 2) {
            double f = right_hz != 0 ? right_hz : hz;
            out.push_back(int16_t(std::lround(amp * std::sin(2 * pi * f * t))));
        }
    }
    return out;
}
