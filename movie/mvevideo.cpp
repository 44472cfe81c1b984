/*
 * Decodes the video records into the current frame buffer, one byte per pixel, in blocks of 8 x 8.
 * mvevideo_setup must come first, as its size and field count give every decoder its geometry and
 * the bound for copies. Full-map and skip-bit records share a two-pass walk over interleaved
 * fields, new pixels before copies; coded records go once over pairs of blocks with 4-bit codes.
 * Copy sources are checked here, but destinations are not: they rely on the caller having passed
 * the header through mvevideo_area_fits. A decoder that answers -1 leaves the blocks drawn so far
 * in the buffer.
 */
#include "movie/mvevideo.h"

#include <cstring>

namespace {

constexpr int kBlock = 8;

struct VideoState {
    int32_t width = 0;   // pixels
    int32_t height = 0;  // lines
    int32_t fields = 1;
    int32_t pitch = 0;  // the row table's
    int32_t rows[256] = {};
};

VideoState g_video;

// Entry k: (k as a signed byte) rows, as a byte offset.
void build_rows(int32_t pitch) {
    g_video.pitch = pitch;
    for (int k = 0; k < 256; ++k) g_video.rows[k] = int32_t(int8_t(uint8_t(k))) * pitch;
}

// What the decoders write into and read from.
struct Target {
    // Written by every decoder, and read by copies within the frame; the other buffer is only
    // read.
    uint8_t* current;
    uint8_t* other;
    int64_t size;  // bytes of each buffer
    int64_t pitch;
};

Target target_of(const MveFrameBuffers& buffers) {
    // copy_vector takes its row offsets from the table, so the table must match this buffer's
    // pitch before a block is decoded. It is rebuilt only when the pitch changes.
    if (buffers.pitch != g_video.pitch) build_rows(buffers.pitch);
    return Target{buffers.current, buffers.other, int64_t(buffers.pitch) * g_video.height,
                  buffers.pitch};
}

// The first pixel of the coded area.
int64_t area_origin(const MveVideoHeader& h, int64_t pitch) {
    // A block row of the header spans 8 lines of each field. With 2 fields and a pitch of 640, x 5
    // and y 3 start at 3 * 8 * 2 * 640 + 40 = 30760.
    return int64_t(h.y) * kBlock * g_video.fields * pitch + int64_t(h.x) * kBlock;
}

// Copies the 8 x 8 block at src (rows step apart) to dst, row by row from the
// top and each row from the left, so that a source overlapping its block
// within a row reads what the copy has just written. false when the source
// reaches outside its buffer.
bool copy_block(const Target& t, uint8_t* to, int64_t dst, const uint8_t* from, int64_t src,
                int64_t step) {
    // The sum is the block's last byte. With a pitch of 640 and 480 lines, source 302712 ends at
    // 307199, the buffer's last byte, and passes; 302713 does not. The test is on the offset
    // alone, so a source may run over the end of a line into the next. The destination is the
    // caller's to check.
    if (src < 0 || src + 7 * step + 7 >= t.size) return false;
    uint8_t* d = to + dst;
    const uint8_t* s = from + src;
    int64_t distance = src - dst;
    // memcpy must not be given overlapping ranges, and the byte loop also gives the overlap its
    // meaning: a distance of -1 spreads the pixel left of the block over the whole row, and -2
    // repeats a pair of pixels.
    bool overlaps = to == from && distance > -kBlock && distance < kBlock;
    for (int row = 0; row < kBlock; ++row, d += step, s += step) {
        if (overlaps) {
            for (int x = 0; x < kBlock; ++x) d[x] = s[x];
        } else {
            std::memcpy(d, s, kBlock);
        }
    }
    return true;
}

void put_block(uint8_t* dst, int64_t pitch, const uint8_t* pixels) {
    for (int row = 0; row < kBlock; ++row) std::memcpy(dst + row * pitch, pixels + row * kBlock, 8);
}

// ---- Types 6 and 16: two passes, fields interleaved ----

// Block number n of a pass (fields first, then rows and columns of blocks).
struct FieldWalk {
    int64_t origin;
    int64_t pitch;
    int32_t fields;
    int32_t width;
    int32_t height;

    int64_t block_offset(int32_t field, int32_t by, int32_t bx) const {
        return origin + field * pitch + int64_t(by) * kBlock * fields * pitch +
               int64_t(bx) * kBlock;
    }
    int64_t step() const { return pitch * fields; }
};

FieldWalk walk_of(const MveVideoHeader& h, const Target& t) {
    return FieldWalk{area_origin(h, t.pitch), t.pitch, g_video.fields, h.width, h.height};
}

bool copy_coded(const Target& t, const FieldWalk& w, int64_t dst, uint16_t code) {
    // The top bit picks the buffer, and the rest is a byte offset from the block's own place,
    // biased by 0x4000. So 0x3FF8 copies from 8 pixels to the left in the current buffer, and
    // 0xC280 from 0x280 bytes further on in the other one, which is one line down at a pitch of
    // 640.
    if (code < 0x8000) {
        return copy_block(t, t.current, dst, t.current, dst + int64_t(code) - 0x4000, w.step());
    }
    return copy_block(t, t.current, dst, t.other, dst + int64_t(code) - 0xC000, w.step());
}

void put_field_block(const Target& t, const FieldWalk& w, int64_t dst, const uint8_t* pixels) {
    for (int row = 0; row < kBlock; ++row) {
        std::memcpy(t.current + dst + row * w.step(), pixels + row * kBlock, kBlock);
    }
}

uint16_t get_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Skip bits: 16-bit words read from the top bit down, the lowest set bit of
// each word only ending it (a word of 0 carries 16 bits of 0).
struct SkipBits {
    const uint8_t* data;
    uint32_t size;
    uint32_t pos = 0;
    uint16_t word = 0;
    int left = 0;  // bits of word still to come, from bit 15 down

    // 0 or 1, or -1 when the words run out.
    int next() {
        while (left == 0) {
            // Running out is an error only when another bit is asked for; a single byte left over
            // is not used.
            if (size - pos < 2) return -1;
            word = get_u16(data + pos);
            pos += 2;
            // Counts the bits above the lowest set one: 0xA800 has bit 11 lowest and carries four
            // bits, 1 0 1 0. The word 0x8000 carries none, which is why this is a loop and not a
            // single test.
            left = word == 0 ? 16 : 15 - __builtin_ctz(word);
        }
        --left;
        int bit = (word >> 15) & 1;
        word = uint16_t(word << 1);
        return bit;
    }
};

// ---- Type 17: 4-bit codes and one data stream ----

struct Stream {
    const uint8_t* p;
    uint32_t left;

    // A request that cannot be met whole takes nothing and leaves the stream where it was.
    const uint8_t* take(uint32_t n) {
        if (left < n) return nullptr;
        const uint8_t* at = p;
        p += n;
        left -= n;
        return at;
    }
    // Lets pattern look at the colours at p before it knows how many bytes the block takes.
    bool has(uint32_t n) const { return left >= n; }
};

// Maps a byte to an offset that clears the block itself: bytes below 56 give dx 8..14 with dy
// 0..7, the others dx -14..14 with dy 8..14. Byte 10 is (11, 1) and byte 56 is (-14, 8). Code 2
// uses it as it is, towards blocks the record has not reached yet; code 3 negates it, towards
// blocks already passed.
void vector_a(uint8_t b, int* dx, int* dy) {
    if (b < 56) {
        *dx = 8 + b % 7;
        *dy = b / 7;
    } else {
        *dx = -14 + (b - 56) % 29;
        *dy = 8 + (b - 56) / 29;
    }
}

bool copy_vector(const Target& t, const uint8_t* from, int64_t dst, int dx, int dy) {
    // The cast makes a negative dy a table index: -3 becomes 253, whose entry is -3 rows. It needs
    // dy within -128..127, which codes 2 to 5 all keep.
    return copy_block(t, t.current, dst, from, dst + g_video.rows[uint8_t(dy)] + dx, t.pitch);
}

// The four colours of two bits per pixel, k = 0..3 left to right.
uint8_t pick(const uint8_t* colours, uint8_t byte, int k) { return colours[(byte >> (2 * k)) & 3]; }

// Codes 7..15 into 64 pixels; false when the stream runs out.
bool pattern(int code, Stream* s, uint8_t* px) {
    // The order of a block's colours chooses between its layouts, so the layout needs no bits of
    // its own; equal colours count as ascending. Each branch takes all its bytes before writing a
    // pixel, so px is untouched when the answer is false.
    const uint8_t* b;
    switch (code) {
        case 7:
            if (!s->has(2)) return false;
            // Ascending: two colours and a byte for each row, lowest bit leftmost. Colours 10 and
            // 20 with a row byte of 0x01 give 20, then seven times 10.
            if (s->p[0] <= s->p[1]) {
                if ((b = s->take(10)) == nullptr) return false;
                for (int r = 0; r < 8; ++r) {
                    for (int c = 0; c < 8; ++c) px[r * 8 + c] = b[(b[2 + r] >> c & 1) ? 1 : 0];
                }
            } else {
                if ((b = s->take(4)) == nullptr) return false;
                // Descending: 16 bits, one for each 2 x 2 cell. The pixel at row 2, column 5 uses
                // bit 4 * 1 + 2 = 6.
                unsigned bits = b[2] | b[3] << 8;
                for (int r = 0; r < 8; ++r) {
                    for (int c = 0; c < 8; ++c) {
                        px[r * 8 + c] = b[(bits >> (4 * (r >> 1) + (c >> 1)) & 1) ? 1 : 0];
                    }
                }
            }
            return true;
        case 8:
            if (!s->has(2)) return false;
            if (s->p[0] <= s->p[1]) {
                if ((b = s->take(16)) == nullptr) return false;
                // Quadrants top-left, bottom-left, top-right, bottom-right.
                for (int q = 0; q < 4; ++q) {
                    // Each quadrant has two colours and 16 bits of its own. Only the first
                    // quadrant's colour order was tested; in the others it has no effect on the
                    // layout.
                    const uint8_t* quad = b + 4 * q;
                    unsigned bits = quad[2] | quad[3] << 8;
                    int ox = (q >> 1) * 4, oy = (q & 1) * 4;
                    for (int r = 0; r < 4; ++r) {
                        for (int c = 0; c < 4; ++c) {
                            px[(oy + r) * 8 + ox + c] = quad[(bits >> (4 * r + c) & 1) ? 1 : 0];
                        }
                    }
                }
            } else {
                if ((b = s->take(12)) == nullptr) return false;
                // Two halves of 6 bytes each. The first pair of colours has chosen this form, and
                // the second pair now chooses how the block is split: ascending for left and
                // right, descending for top and bottom.
                bool left_right = b[6] <= b[7];
                for (int h = 0; h < 2; ++h) {
                    const uint8_t* half = b + 6 * h;
                    for (int j = 0; j < 4; ++j) {
                        uint8_t bits = half[2 + j];
                        for (int i = 0; i < 8; ++i) {
                            uint8_t colour = half[(bits >> i & 1) ? 1 : 0];
                            if (left_right) {
                                // A half 4 pixels wide gets two rows from each byte: j 1, i 6 is
                                // row 3, column 2 of the half.
                                px[(2 * j + (i >> 2)) * 8 + 4 * h + (i & 3)] = colour;
                            } else {
                                px[(4 * h + j) * 8 + i] = colour;
                            }
                        }
                    }
                }
            }
            return true;
        case 9: {
            if (!s->has(4)) return false;
            // Four colours give two orders and so four layouts. Both ascending: 20 bytes, every
            // pixel on its own. Only the first: 8 bytes, cells of 2 x 2. Only the second: 12
            // bytes, cells 2 wide and 1 high. Neither: 12 bytes, cells 1 wide and 2 high.
            bool first_le = s->p[0] <= s->p[1], second_le = s->p[2] <= s->p[3];
            if (first_le && second_le) {
                if ((b = s->take(20)) == nullptr) return false;
                for (int r = 0; r < 8; ++r) {
                    for (int c = 0; c < 8; ++c)
                        px[r * 8 + c] = pick(b, b[4 + 2 * r + (c >> 2)], c & 3);
                }
            } else if (first_le) {
                if ((b = s->take(8)) == nullptr) return false;
                for (int r = 0; r < 8; ++r) {
                    for (int c = 0; c < 8; ++c) px[r * 8 + c] = pick(b, b[4 + (r >> 1)], c >> 1);
                }
            } else if (second_le) {
                if ((b = s->take(12)) == nullptr) return false;
                for (int r = 0; r < 8; ++r) {
                    for (int c = 0; c < 8; ++c) px[r * 8 + c] = pick(b, b[4 + r], c >> 1);
                }
            } else {
                if ((b = s->take(12)) == nullptr) return false;
                for (int r = 0; r < 8; ++r) {
                    for (int c = 0; c < 8; ++c) {
                        // Row 5, column 6 reads byte 4 + 4 + 1 = 9 and its bits 4 and 5.
                        px[r * 8 + c] = pick(b, b[4 + 2 * (r >> 1) + (c >> 2)], c & 3);
                    }
                }
            }
            return true;
        }
        case 10:
            if (!s->has(2)) return false;
            // As code 8, but with four colours a part: either four quadrants of 8 bytes, or two
            // halves of 12 whose split is chosen by the second half's first two colours.
            if (s->p[0] <= s->p[1]) {
                if ((b = s->take(32)) == nullptr) return false;
                for (int q = 0; q < 4; ++q) {
                    const uint8_t* quad = b + 8 * q;
                    int ox = (q >> 1) * 4, oy = (q & 1) * 4;
                    for (int r = 0; r < 4; ++r) {
                        for (int c = 0; c < 4; ++c)
                            px[(oy + r) * 8 + ox + c] = pick(quad, quad[4 + r], c);
                    }
                }
            } else {
                if ((b = s->take(24)) == nullptr) return false;
                bool left_right = b[12] <= b[13];
                for (int h = 0; h < 2; ++h) {
                    const uint8_t* half = b + 12 * h;
                    for (int j = 0; j < 8; ++j) {
                        for (int k = 0; k < 4; ++k) {
                            uint8_t colour = pick(half, half[4 + j], k);
                            if (left_right) {
                                px[j * 8 + 4 * h + k] = colour;
                            } else {
                                // In a top or bottom half two bytes make one row: j 5 is row 2 of
                                // the half, columns 4 to 7.
                                px[(4 * h + (j >> 1)) * 8 + 4 * (j & 1) + k] = colour;
                            }
                        }
                    }
                }
            }
            return true;
        case 11:
            if ((b = s->take(64)) == nullptr) return false;
            std::memcpy(px, b, 64);
            return true;
        case 12:
            // One byte for each 2 x 2 cell, without a colour table; code 13 does the same with 4 x
            // 4 cells.
            if ((b = s->take(16)) == nullptr) return false;
            for (int r = 0; r < 8; ++r) {
                for (int c = 0; c < 8; ++c) px[r * 8 + c] = b[(r >> 1) * 4 + (c >> 1)];
            }
            return true;
        case 13:
            if ((b = s->take(4)) == nullptr) return false;
            for (int r = 0; r < 8; ++r) {
                for (int c = 0; c < 8; ++c) px[r * 8 + c] = b[(r >> 2) * 2 + (c >> 2)];
            }
            return true;
        case 14:
            if ((b = s->take(1)) == nullptr) return false;
            std::memset(px, b[0], 64);
            return true;
        // coded_block handles 0 to 6 itself and a code has 4 bits, so only 15 arrives here.
        default:  // 15
            if ((b = s->take(2)) == nullptr) return false;
            for (int r = 0; r < 8; ++r) {
                // A checkerboard, with the first colour at the top left.
                for (int c = 0; c < 8; ++c) px[r * 8 + c] = b[(r + c) & 1];
            }
            return true;
    }
}

// One block of a type-17 record; false when its data runs out or its source
// lies outside the buffer.
bool coded_block(const Target& t, int code, Stream* s, int64_t dst) {
    const uint8_t* b;
    int dx, dy;
    switch (code) {
        case 0:
            // Same place in the other buffer, whereas code 1 keeps what the current buffer already
            // holds there.
            return copy_block(t, t.current, dst, t.other, dst, t.pitch);
        case 1:
        case 6:  // only a pair's right half reaches here: the block stays
            return true;
        case 2:
        case 3:
            if ((b = s->take(1)) == nullptr) return false;
            vector_a(b[0], &dx, &dy);
            if (code == 3) {
                dx = -dx;
                dy = -dy;
            }
            return copy_vector(t, t.current, dst, dx, dy);
        case 4:
            if ((b = s->take(1)) == nullptr) return false;
            // The low half is dx, the high half dy, each -8..7: 0x9A moves by (2, 1), and 0x88 not
            // at all.
            return copy_vector(t, t.other, dst, (b[0] & 15) - 8, (b[0] >> 4) - 8);
        case 5:
            if ((b = s->take(2)) == nullptr) return false;
            return copy_vector(t, t.other, dst, int8_t(b[0]), int8_t(b[1]));
        default: {
            uint8_t px[64];
            // Built aside first, so a block whose data runs out is not drawn in part.
            if (!pattern(code, s, px)) return false;
            put_block(t.current + dst, t.pitch, px);
            return true;
        }
    }
}

// A block of types 6 and 16 in its pass: new pixels in the first, copies in
// the second. false when the pixels run out or the copy's source is outside.
bool pass_block(const Target& t, const FieldWalk& w, int pass, uint16_t code, int64_t dst,
                Stream* pixels) {
    if (pass == 0 && code == 0) {
        const uint8_t* px = pixels->take(64);
        if (px == nullptr) return false;
        put_field_block(t, w, dst, px);
        return true;
    }
    // Each code does its work in one pass only: the first leaves copies alone, the second leaves
    // code 0, whose pixels are already in place.
    return pass == 0 || code == 0 || copy_coded(t, w, dst, code);
}

}  // namespace

void mvevideo_setup(int32_t width, int32_t height, int32_t fields) {
    g_video.width = width;
    g_video.height = height;
    g_video.fields = fields;
    // Takes the pitch to be the width for now; target_of corrects the table once a buffer shows
    // another.
    build_rows(width);
}

int mvevideo_area_fits(const MveVideoHeader& h) {
    // In 64 bits, since 16-bit fields multiplied by 8 and the field count can pass 32 bits.
    // Touching the edge is allowed: x 70 with width 10 ends at pixel 640 and fits a width of 640.
    // Coded records use 8 lines per block row whatever the field count, so the bottom covers them
    // too.
    int64_t right = (int64_t(h.x) + h.width) * kBlock;
    int64_t bottom = (int64_t(h.y) + h.height) * kBlock * g_video.fields;
    return right <= g_video.width && bottom <= g_video.height;
}

int mvevideo_decode_full_map(const MveVideoHeader& h, const MveFrameBuffers& buffers) {
    Target t = target_of(buffers);
    FieldWalk w = walk_of(h, t);
    uint64_t blocks = uint64_t(h.width) * h.height * uint32_t(w.fields);
    // The map comes first, two bytes a block, and the pixels follow it: 80 x 30 blocks in 2 fields
    // take 9600 bytes of codes. With this tested here, the loops read codes without a check of
    // their own.
    if (blocks * 2 > h.size) return -1;
    const uint8_t* codes = h.data;
    Stream pixels{h.data + blocks * 2, uint32_t(h.size - blocks * 2)};
    // New pixels first, so that the copies may take what this record drew.
    for (int pass = 0; pass < 2; ++pass) {
        const uint8_t* code_at = codes;
        for (int32_t field = 0; field < w.fields; ++field) {
            for (int32_t by = 0; by < w.height; ++by) {
                for (int32_t bx = 0; bx < w.width; ++bx, code_at += 2) {
                    uint16_t code = get_u16(code_at);
                    int64_t dst = w.block_offset(field, by, bx);
                    if (!pass_block(t, w, pass, code, dst, &pixels)) return -1;
                }
            }
        }
    }
    return 0;
}

int mvevideo_decode_skip_bits(const MveVideoHeader& h, const uint8_t* map, uint32_t map_size,
                              const uint8_t* skip_bits, uint32_t skip_size,
                              const MveFrameBuffers& buffers) {
    Target t = target_of(buffers);
    FieldWalk w = walk_of(h, t);
    Stream pixels{h.data, h.size};
    for (int pass = 0; pass < 2; ++pass) {
        // Bits and codes start again for each pass so that both see the same code for the same
        // block. The pixel stream stays outside, because only the first pass takes from it.
        SkipBits skip{skip_bits, skip_size};
        Stream codes{map, map_size};
        for (int32_t field = 0; field < w.fields; ++field) {
            for (int32_t by = 0; by < w.height; ++by) {
                for (int32_t bx = 0; bx < w.width; ++bx) {
                    int bit = skip.next();
                    if (bit < 0) return -1;
                    // A skipped block keeps its pixels and has no code in the map, so the code
                    // stream must not move.
                    if (bit == 0) continue;
                    const uint8_t* code_at = codes.take(2);
                    if (code_at == nullptr) return -1;
                    uint16_t code = get_u16(code_at);
                    int64_t dst = w.block_offset(field, by, bx);
                    if (!pass_block(t, w, pass, code, dst, &pixels)) return -1;
                }
            }
        }
    }
    return 0;
}

int mvevideo_decode_coded(const MveVideoHeader& h, const uint8_t* map, uint32_t map_size,
                          const MveFrameBuffers& buffers) {
    Target t = target_of(buffers);
    // Rows of blocks lie 8 buffer rows apart whatever the field count.
    int64_t origin = area_origin(h, t.pitch);
    // Codes come in pairs, so with an odd width the last column of blocks is not visited and keeps
    // its pixels.
    int32_t pairs = h.width / 2;
    Stream data{h.data, h.size};
    uint32_t map_pos = 0;
    // Declared outside both loops because a run may go on into the next row of blocks.
    uint32_t run = 0;  // pairs of a skip run still to keep
    for (int32_t by = 0; by < h.height; ++by) {
        int64_t row = origin + int64_t(by) * kBlock * t.pitch;
        for (int32_t pair = 0; pair < pairs; ++pair) {
            if (run > 0) {
                --run;
                continue;
            }
            if (map_pos >= map_size) return -1;
            uint8_t codes = map[map_pos++];
            int low = codes & 15, high = codes >> 4;
            // A low half of 6 makes the whole byte a run. This pair is kept too, so 0x36 keeps 1 +
            // 4 = 5 pairs: met at pair 38 of 40, it covers 38 and 39 and the first three of the
            // next row.
            if (low == 6) {
                run = uint32_t(high) + 1;
                continue;
            }
            int64_t dst = row + pair * 2 * kBlock;
            // The order matters: both halves draw on the same data stream, left first, and the
            // right block may copy from the left one just drawn.
            if (!coded_block(t, low, &data, dst) || !coded_block(t, high, &data, dst + kBlock)) {
                return -1;
            }
        }
    }
    // Map or data bytes left over are not an error.
    return 0;
}
