/*
 * Builds movie files in memory as chunks of typed records, and lists the chunks of a finished
 * file. Beside the bytes, an MveWriter keeps a model of two frame buffers, current and other,
 * which the video writers search and update so that copies refer to pixels already decoded. Calls
 * run from init through setups and frames to end_movie; a video setup must come before frames, and
 * the sound setup decides how audio is coded. The first failure sticks in the writer, so a caller
 * can check once at the end. mvewriter_build_movie() drives this from a description, while the
 * sampler calls the record writers directly.
 */
#include "tools/lib/mvewriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// ---- Bytes ----

void put8(std::vector<uint8_t>* out, uint32_t v) { out->push_back(uint8_t(v)); }

// Least significant byte first. Bits above the sixteenth are dropped without notice, so lengths
// have to be range-checked before they get here.
void put16(std::vector<uint8_t>* out, uint32_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>* out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Keeps the first reason only, as later errors may just follow from it. Nothing is thrown or
// unwound: the writers go on appending until a caller looks at failed.
void fail(MveWriter* w, const std::string& why) {
    if (!w->failed) w->error = why;
    w->failed = true;
}

// ---- Record types and fields, from the format's tables ----

enum {
    kEndOfMovie = 0,
    kEndOfChunk = 1,
    kCreateTimer = 2,
    kSoundSetup = 3,
    kFrameSync = 4,
    kVideoSetup = 5,
    kFullMap = 6,
    kShowFrame = 7,
    kAudio = 8,
    kSilence = 9,
    kGradient = 11,
    kPalette = 12,
    kPackedPalette = 13,
    kSkipWords = 14,
    kBlockMap = 15,
    kSkipVideo = 16,
    kCodedVideo = 17,
};

// Bits of the sound setup's flags. kCompressed changes the coding only together with kSixteen, as
// mvewriter_audio() shows.
enum { kStereo = 1, kSixteen = 2, kCompressed = 4 };

// The delta code of compressed sound: entries 0..127; 128 is 1 and 256 - i
// the negation of i.
const int16_t kDeltaLowHalf[128] = {
    0,     1,     2,     3,      4,      5,      6,      7,      8,      9,     10,    11,    12,
    13,    14,    15,    16,     17,     18,     19,     20,     21,     22,    23,    24,    25,
    26,    27,    28,    29,     30,     31,     32,     33,     34,     35,    36,    37,    38,
    39,    40,    41,    42,     43,     47,     51,     56,     61,     66,    72,    79,    86,
    94,    102,   112,   122,    133,    145,    158,    173,    189,    206,   225,   245,   267,
    292,   318,   348,   379,    414,    452,    493,    538,    587,    640,   699,   763,   832,
    908,   991,   1081,  1180,   1288,   1405,   1534,   1673,   1826,   1993,  2175,  2373,  2590,
    2826,  3084,  3365,  3672,   4008,   4373,   4772,   5208,   5683,   6202,  6767,  7385,  8059,
    8794,  9597,  10472, 11428,  12471,  13609,  14851,  16206,  17685,  19298, 21060, 22981, 25078,
    27367, 29864, 32589, -29973, -26728, -23186, -19322, -15105, -10503, -5481, -1,
};

// Bytes 129 to 255 run back through the table with the sign changed: 255 gives -1 and 254 gives
// -2. 128 needs its own case because 256 - 128 is 128, one past the last entry.
int16_t delta(int index) {
    if (index < 128) return kDeltaLowHalf[index];
    if (index == 128) return 1;
    return int16_t(-kDeltaLowHalf[256 - index]);
}

// Keeps the low 16 bits, so a sum past the range wraps round: 32767 + 1 becomes -32768.
// mvewriter_audio() depends on this both when it tries a step and when it applies one.
int16_t wrap16(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }

// ---- The model of the frame buffers ----

constexpr int kB = 8;

// The 8 x 8 pixels to be coded, copied out of the frame row by row so that the form encoders need
// not know the frame's width.
struct Block {
    uint8_t px[64];
    uint8_t at(int r, int c) const { return px[r * 8 + c]; }
};

// bx and by count blocks, not pixels: in a frame 32 wide, block (1, 1) starts at byte 8 * 32 + 8 =
// 264. The frame's size must have been checked before, which have_video() does.
Block target_block(const MveWriter& w, const std::vector<uint8_t>& frame, int bx, int by) {
    Block b;
    for (int r = 0; r < kB; ++r) {
        std::memcpy(b.px + r * 8, frame.data() + size_t(by * kB + r) * size_t(w.width) + bx * kB,
                    8);
    }
    return b;
}

// The 8 x 8 cells at (x, y) of a model buffer equal the block (all known).
bool cells_equal(const MveWriter& w, const std::vector<int16_t>& buffer, int x, int y,
                 const Block& b) {
    // The searches try displacements that reach past the edges, so the whole 8 x 8 area must lie
    // inside the buffer before a row is read.
    if (x < 0 || y < 0 || x + kB > w.width || y + kB > w.height) return false;
    for (int r = 0; r < kB; ++r) {
        const int16_t* row = buffer.data() + size_t(y + r) * size_t(w.width) + x;
        for (int c = 0; c < kB; ++c) {
            // An unknown cell holds -1, which no 8-bit pixel equals, so a match also proves that
            // all 64 cells are known.
            if (row[c] != b.at(r, c)) return false;
        }
    }
    return true;
}

// Runs after a block is coded and before the next one, so that later blocks of the same frame can
// find it with kMveFormBehind.
void store_block(MveWriter* w, int x, int y, const Block& b) {
    for (int r = 0; r < kB; ++r) {
        int16_t* row = w->current.data() + size_t(y + r) * size_t(w->width) + x;
        for (int c = 0; c < kB; ++c) row[c] = b.at(r, c);
    }
}

// ---- Block forms ----

struct FormInfo {
    MveBlockForm form;
    // The four-bit number for the block map. Several forms share one, and the order of their
    // colour bytes tells them apart.
    int code;
    int cost;  // data bytes
};

// In the order the cheapest search tries them: by cost, ties in the order
// 1, 0, 14, 15, 4, 5, 2, 3, 7-10, 12, 13, 11.
const FormInfo kForms[] = {
    {kMveFormKeep, 1, 0},          {kMveFormOther, 0, 0},         {kMveFormFill, 14, 1},
    {kMveFormNear, 4, 1},          {kMveFormAhead, 2, 1},         {kMveFormBehind, 3, 1},
    {kMveFormChecker, 15, 2},      {kMveFormFar, 5, 2},           {kMveForm7Squares, 7, 4},
    {kMveFormQuarters, 13, 4},     {kMveForm9Squares, 9, 8},      {kMveForm7Pixels, 7, 10},
    {kMveForm8LeftRight, 8, 12},   {kMveForm8TopBottom, 8, 12},   {kMveForm9Wide, 9, 12},
    {kMveForm9Tall, 9, 12},        {kMveForm8Quadrants, 8, 16},   {kMveFormGrid, 12, 16},
    {kMveForm9Pixels, 9, 20},      {kMveForm10LeftRight, 10, 24}, {kMveForm10TopBottom, 10, 24},
    {kMveForm10Quadrants, 10, 32}, {kMveFormRaw, 11, 64},
};

// Null for a value that is not in the table, such as kMveFormCheapest, which asks for a search and
// is no form itself.
const FormInfo* form_info(MveBlockForm form) {
    for (const FormInfo& f : kForms) {
        if (f.form == form) return &f;
    }
    return nullptr;
}

// The distinct colours of a part of the block (up to 5 counted).
struct Colours {
    // Five slots are enough, because the callers only ask whether an area has more than two or
    // more than four colours.
    uint8_t c[5];
    int n = 0;
    void add(uint8_t v) {
        for (int i = 0; i < n; ++i) {
            if (c[i] == v) return;
        }
        if (n < 5) c[n++] = v;
    }
};

// The colours of rows r0..r1-1, columns c0..c1-1.
Colours colours_of(const Block& b, int r0, int r1, int c0, int c1) {
    Colours out;
    for (int r = r0; r < r1; ++r) {
        for (int c = c0; c < c1; ++c) out.add(b.at(r, c));
    }
    return out;
}

// Two colour bytes for up to two colours, in the order that picks a layout:
// first <= second when le, else first > second (a missing colour becomes one
// that no pixel uses).
void order_pair(const uint8_t* colours, int n, bool le, uint8_t* p) {
    // The same two colours serve either order: 9 and 4 give 4, 9 when le is set and 9, 4 when it
    // is not.
    if (n >= 2) {
        uint8_t lo = std::min(colours[0], colours[1]), hi = std::max(colours[0], colours[1]);
        p[0] = le ? lo : hi;
        p[1] = le ? hi : lo;
        return;
    }
    // A single colour still has to obey the order. With le both bytes are equal; otherwise 7 gives
    // 7, 6, and 0 gives 1, 0 because nothing lies below it, so its pixels then become bit 1.
    uint8_t c = n == 1 ? colours[0] : 0;
    if (le) {
        p[0] = p[1] = c;
    } else if (c > 0) {
        p[0] = c;
        p[1] = uint8_t(c - 1);
    } else {
        p[0] = 1;
        p[1] = 0;
    }
}

// Four colour bytes: the pair rules for bytes 0, 1 and for bytes 2, 3.
void order_quad(const Colours& set, bool le01, bool le23, uint8_t* p) {
    // The first two colours found fill bytes 0 and 1, the others bytes 2 and 3, so that each pair
    // can be ordered on its own. With three colours or fewer, order_pair() makes up the missing
    // bytes of the second pair.
    int first = std::min(set.n, 2);
    order_pair(set.c, first, le01, p);
    order_pair(set.c + first, set.n - first, le23, p + 2);
}

// Whatever differs from p[0] counts as p[1], so the caller must first have made sure that the area
// has at most two colours.
int bit_of(uint8_t pixel, const uint8_t* p) { return pixel == p[0] ? 0 : 1; }

// The lowest matching index wins, which settles the case of a filler byte that repeats a real
// colour. The 0 at the end is not reached for an area whose colours, at most four, went through
// order_quad().
int value_of(uint8_t pixel, const uint8_t* p) {
    for (int v = 0; v < 4; ++v) {
        if (p[v] == pixel) return v;
    }
    return 0;
}

// Every square of size x size pixels is one colour.
bool squares(const Block& b, int size) {
    // Each pixel is compared with the top-left one of its square: for size 2, pixel (3, 5) with
    // pixel (2, 4).
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            if (b.at(r, c) != b.at(r - r % size, c - c % size)) return false;
        }
    }
    return true;
}

// Horizontal neighbours are equal, which kMveForm9Wide needs because it stores one value for two
// columns.
bool pairs_wide(const Block& b) {
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; c += 2) {
            if (b.at(r, c) != b.at(r, c + 1)) return false;
        }
    }
    return true;
}

// Vertical neighbours are equal, which kMveForm9Tall needs because it writes the even rows only.
bool pairs_tall(const Block& b) {
    for (int r = 0; r < 8; r += 2) {
        for (int c = 0; c < 8; ++c) {
            if (b.at(r, c) != b.at(r + 1, c)) return false;
        }
    }
    return true;
}

// The table of code 2: b < 56 to the right, the rest below.
void table_a(int b, int* dx, int* dy) {
    // b = 10 gives (11, 1) and b = 60 gives (-10, 8). One of the two distances is at least 8 for
    // each b, so the source area never overlaps the block itself.
    if (b < 56) {
        *dx = 8 + b % 7;
        *dy = b / 7;
    } else {
        *dx = -14 + (b - 56) % 29;
        *dy = 8 + (b - 56) / 29;
    }
}

// What the form encoders need for one block. It refers to the Block and does not copy it, so it
// must not outlive it. out is the data stream shared by the whole frame.
struct Coder {
    MveWriter* w;
    int x;  // the block's first pixel
    int y;
    const Block& t;
    std::vector<uint8_t>* out;
};

// Forms with two colours a region and one bit a pixel. The order of the colour bytes is part of
// the code, because it separates layouts that share a block code, so the le argument of each
// order_pair() call must not change.
bool encode_two(const Coder& k, MveBlockForm form) {
    const Block& t = k.t;
    std::vector<uint8_t>& o = *k.out;
    uint8_t p[4];
    switch (form) {
        case kMveForm7Pixels: {
            Colours s = colours_of(t, 0, 8, 0, 8);
            if (s.n > 2) return false;
            order_pair(s.c, s.n, true, p);
            o.insert(o.end(), p, p + 2);
            for (int r = 0; r < 8; ++r) {
                uint8_t row = 0;
                // Column c goes to bit c, so the leftmost pixel is the lowest bit: with the
                // colours 4 and 9, a row of one 9 followed by seven 4s becomes 0x01.
                for (int c = 0; c < 8; ++c) row |= uint8_t(bit_of(t.at(r, c), p) << c);
                o.push_back(row);
            }
            return true;
        }
        case kMveForm7Squares: {
            Colours s = colours_of(t, 0, 8, 0, 8);
            if (s.n > 2 || !squares(t, 2)) return false;
            // A first colour greater than the second marks the squares, against the pixel form
            // above, where it is not greater. One bit a square makes 16 bits, 4 bytes with the
            // colours.
            order_pair(s.c, s.n, false, p);
            unsigned bits = 0;
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 4; ++c)
                    bits |= unsigned(bit_of(t.at(2 * r, 2 * c), p)) << (4 * r + c);
            }
            o.insert(o.end(), p, p + 2);
            put16(&o, bits);
            return true;
        }
        case kMveForm8Quadrants: {
            // Collected apart and appended only once all four quadrants have passed the colour
            // check.
            std::vector<uint8_t> bytes;
            // Top-left, bottom-left, top-right, bottom-right.
            for (int q = 0; q < 4; ++q) {
                // q runs down the left half before the right: q = 1 gives ox = 0 and oy = 4.
                int ox = (q >> 1) * 4, oy = (q & 1) * 4;
                Colours s = colours_of(t, oy, oy + 4, ox, ox + 4);
                if (s.n > 2) return false;
                order_pair(s.c, s.n, true, p);
                unsigned bits = 0;
                for (int r = 0; r < 4; ++r) {
                    for (int c = 0; c < 4; ++c)
                        bits |= unsigned(bit_of(t.at(oy + r, ox + c), p)) << (4 * r + c);
                }
                bytes.insert(bytes.end(), p, p + 2);
                put16(&bytes, bits);
            }
            o.insert(o.end(), bytes.begin(), bytes.end());
            return true;
        }
        case kMveForm8LeftRight:
        case kMveForm8TopBottom: {
            bool left_right = form == kMveForm8LeftRight;
            std::vector<uint8_t> bytes;
            for (int h = 0; h < 2; ++h) {
                Colours s = left_right ? colours_of(t, 0, 8, 4 * h, 4 * h + 4)
                                       : colours_of(t, 4 * h, 4 * h + 4, 0, 8);
                if (s.n > 2) return false;
                // The first half's colours pick halves, the second's which halves.
                order_pair(s.c, s.n, h == 1 && left_right, p);
                bytes.insert(bytes.end(), p, p + 2);
                for (int j = 0; j < 4; ++j) {
                    uint8_t v = 0;
                    for (int i = 0; i < 8; ++i) {
                        // A byte covers eight pixels: two rows of four in a left or right half,
                        // one full row in a top or bottom half. For the left-right form, h = 1, j
                        // = 1 and i = 5 mean row 3, column 5.
                        uint8_t pixel = left_right ? t.at(2 * j + (i >> 2), 4 * h + (i & 3))
                                                   : t.at(4 * h + j, i);
                        v |= uint8_t(bit_of(pixel, p) << i);
                    }
                    bytes.push_back(v);
                }
            }
            o.insert(o.end(), bytes.begin(), bytes.end());
            return true;
        }
        default:
            return false;
    }
}

// Forms with up to four colours a region and two bits a pixel. Here too the order inside the byte
// pairs selects the layout: code 9 uses both pairs for that, while for code 10 only the order of
// the first pair varies.
bool encode_four(const Coder& k, MveBlockForm form) {
    const Block& t = k.t;
    std::vector<uint8_t>& o = *k.out;
    uint8_t p[4];
    // Packs four values with the first in the lowest two bits: 1, 0, 3, 2 becomes 0xB1. A step of
    // 2 takes one pixel from each horizontal pair.
    auto row_byte = [&](int r, int c0, int step_c, const uint8_t* colours) {
        uint8_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint8_t(value_of(t.at(r, c0 + i * step_c), colours) << (2 * i));
        return v;
    };
    switch (form) {
        case kMveForm9Pixels:
        case kMveForm9Squares:
        case kMveForm9Wide:
        case kMveForm9Tall: {
            Colours s = colours_of(t, 0, 8, 0, 8);
            if (s.n > 4) return false;
            if (form == kMveForm9Squares && !squares(t, 2)) return false;
            if (form == kMveForm9Wide && !pairs_wide(t)) return false;
            if (form == kMveForm9Tall && !pairs_tall(t)) return false;
            // Two orders give four combinations, one a layout: both ascending for pixels, only the
            // first for squares, only the second for wide pairs, neither for tall ones.
            bool le01 = form == kMveForm9Pixels || form == kMveForm9Squares;
            bool le23 = form == kMveForm9Pixels || form == kMveForm9Wide;
            order_quad(s, le01, le23, p);
            o.insert(o.end(), p, p + 4);
            // After the four colour bytes come 16 bytes for pixels, 4 for squares and 8 for wide
            // or tall pairs. Squares and tall pairs skip the odd rows, which repeat the even ones.
            for (int r = 0; r < 8; ++r) {
                if (form == kMveForm9Pixels) {
                    o.push_back(row_byte(r, 0, 1, p));
                    o.push_back(row_byte(r, 4, 1, p));
                } else if (form == kMveForm9Squares) {
                    if (r % 2 == 0) o.push_back(row_byte(r, 0, 2, p));
                } else if (form == kMveForm9Wide) {
                    o.push_back(row_byte(r, 0, 2, p));
                } else if (r % 2 == 0) {
                    o.push_back(row_byte(r, 0, 1, p));
                    o.push_back(row_byte(r, 4, 1, p));
                }
            }
            return true;
        }
        case kMveForm10Quadrants: {
            std::vector<uint8_t> bytes;
            for (int q = 0; q < 4; ++q) {
                int ox = (q >> 1) * 4, oy = (q & 1) * 4;
                Colours s = colours_of(t, oy, oy + 4, ox, ox + 4);
                if (s.n > 4) return false;
                order_quad(s, true, true, p);
                // Each quadrant brings its own four colours and four row bytes, so the block can
                // hold 16 colours in 32 bytes.
                bytes.insert(bytes.end(), p, p + 4);
                for (int r = 0; r < 4; ++r) bytes.push_back(row_byte(oy + r, ox, 1, p));
            }
            o.insert(o.end(), bytes.begin(), bytes.end());
            return true;
        }
        case kMveForm10LeftRight:
        case kMveForm10TopBottom: {
            bool left_right = form == kMveForm10LeftRight;
            std::vector<uint8_t> bytes;
            for (int h = 0; h < 2; ++h) {
                Colours s = left_right ? colours_of(t, 0, 8, 4 * h, 4 * h + 4)
                                       : colours_of(t, 4 * h, 4 * h + 4, 0, 8);
                if (s.n > 4) return false;
                // Only the right half of the left-right form has its first pair ascending. In the
                // top-bottom form the first pair descends in both halves, which is how the two
                // differ.
                order_quad(s, h == 1 && left_right, true, p);
                bytes.insert(bytes.end(), p, p + 4);
                for (int j = 0; j < 8; ++j) {
                    if (left_right) {
                        bytes.push_back(row_byte(j, 4 * h, 1, p));
                    } else {
                        // A row of eight takes two bytes here, so j = 5 is row 2 of the half,
                        // columns 4 to 7.
                        bytes.push_back(row_byte(4 * h + (j >> 1), 4 * (j & 1), 1, p));
                    }
                }
            }
            o.insert(o.end(), bytes.begin(), bytes.end());
            return true;
        }
        default:
            return false;
    }
}

// Forms that take the block from a model buffer. mvewriter_coded_frame() has swapped the buffers
// by now, so other is the picture written last, and current holds the one before it wherever this
// frame has not stored a block yet.
bool encode_copy(const Coder& k, MveBlockForm form) {
    MveWriter& w = *k.w;
    std::vector<uint8_t>& o = *k.out;
    switch (form) {
        case kMveFormKeep:
            return cells_equal(w, w.current, k.x, k.y, k.t);
        case kMveFormOther:
            return cells_equal(w, w.other, k.x, k.y, k.t);
        case kMveFormNear:
            // One byte holds both offsets, each from -8 to 7: 0x88 is no move and 0x89 is one
            // pixel to the right. The first match will do, as they all cost the same.
            for (int b = 0; b < 256; ++b) {
                if (cells_equal(w, w.other, k.x + (b & 15) - 8, k.y + (b >> 4) - 8, k.t)) {
                    o.push_back(uint8_t(b));
                    return true;
                }
            }
            return false;
        case kMveFormFar:
            // Up to 65536 offsets are tried for a block, with rows outside the buffer skipped
            // early. The offsets are stored as signed bytes, dx first, so -3 becomes 0xFD.
            for (int dy = -128; dy < 128; ++dy) {
                if (k.y + dy < 0 || k.y + dy + kB > w.height) continue;
                for (int dx = -128; dx < 128; ++dx) {
                    if (cells_equal(w, w.other, k.x + dx, k.y + dy, k.t)) {
                        o.push_back(uint8_t(int8_t(dx)));
                        o.push_back(uint8_t(int8_t(dy)));
                        return true;
                    }
                }
            }
            return false;
        case kMveFormAhead:
        case kMveFormBehind:
            for (int b = 0; b < 256; ++b) {
                int dx, dy;
                table_a(b, &dx, &dy);
                // Negated, the table points left and above, to blocks this frame has already
                // decoded. As it stands it points right and below, where current still holds the
                // older picture.
                if (form == kMveFormBehind) {
                    dx = -dx;
                    dy = -dy;
                }
                if (cells_equal(w, w.current, k.x + dx, k.y + dy, k.t)) {
                    o.push_back(uint8_t(b));
                    return true;
                }
            }
            return false;
        default:
            return false;
    }
}

// Forms without an order to keep: the colours are written as they stand in the block. Raw accepts
// any block, which guarantees that the search for the cheapest form ends with a result.
bool encode_plain(const Coder& k, MveBlockForm form) {
    const Block& t = k.t;
    std::vector<uint8_t>& o = *k.out;
    switch (form) {
        case kMveFormRaw:
            o.insert(o.end(), t.px, t.px + 64);
            return true;
        case kMveFormGrid:
            if (!squares(t, 2)) return false;
            for (int r = 0; r < 8; r += 2) {
                for (int c = 0; c < 8; c += 2) o.push_back(t.at(r, c));
            }
            return true;
        case kMveFormQuarters:
            if (!squares(t, 4)) return false;
            o.push_back(t.at(0, 0));
            o.push_back(t.at(0, 4));
            o.push_back(t.at(4, 0));
            o.push_back(t.at(4, 4));
            return true;
        case kMveFormFill:
            if (!squares(t, 8)) return false;
            o.push_back(t.at(0, 0));
            return true;
        case kMveFormChecker:
            // The pattern repeats the first two pixels of the top row, so pixel (3, 4) is compared
            // with column (3 + 4) & 1 = 1 of that row.
            for (int r = 0; r < 8; ++r) {
                for (int c = 0; c < 8; ++c) {
                    if (t.at(r, c) != t.at(0, (r + c) & 1)) return false;
                }
            }
            o.push_back(t.at(0, 0));
            o.push_back(t.at(0, 1));
            return true;
        default:
            return false;
    }
}

// The bytes of the block in the form; false when the form cannot give it.
bool encode(const Coder& k, MveBlockForm form) {
    // Each group of encoders returns false for forms outside it, so just one of them does the
    // work. The mark leaves the shared stream as it was after a failed attempt, so the next form
    // can be tried at once.
    size_t mark = k.out->size();
    bool ok = encode_copy(k, form) || encode_plain(k, form) || encode_two(k, form) ||
              encode_four(k, form);
    if (!ok) k.out->resize(mark);
    return ok;
}

// The four bytes in front of a record's data. The length counts the data alone, which
// mvewriter_list() relies on when it steps over a record.
void record_header(std::vector<uint8_t>* out, uint16_t length, uint8_t type, uint8_t version) {
    put16(out, length);
    put8(out, type);
    put8(out, version);
}

// The 14 bytes in front of the video data of types 6, 16 and 17. The exchange bit must agree with
// whether the caller swapped the model's buffers, or later copies would refer to the wrong
// picture.
std::vector<uint8_t> video_header(uint16_t width_blocks, uint16_t height_blocks, bool exchange) {
    std::vector<uint8_t> h;
    put16(&h, 0);
    put16(&h, 0);
    put16(&h, 0);  // x
    put16(&h, 0);  // y
    put16(&h, width_blocks);
    put16(&h, height_blocks);
    put16(&h, exchange ? 1 : 0);
    return h;
}

bool have_video(MveWriter* w, const std::vector<uint8_t>& frame) {
    // A width of 0 stands for no setup yet and also for one that is not modelled. A setup with
    // zero fields is among those, so passing this test also means that the callers can divide by
    // the field count.
    if (w->width == 0) {
        fail(w, "a video record before the video setup");
        return false;
    }
    if (frame.size() != size_t(w->width) * size_t(w->height)) {
        fail(w, "a frame of the wrong size");
        return false;
    }
    return true;
}

// Types 6 and 16: block (field, by, bx) starts here and its rows lie
// fields x width apart.
long field_block(const MveWriter& w, int field, int by, int bx) {
    // The fields interleave by rows: with two fields and a width of 16, block 1 of field 1 in the
    // first block row starts at 16 + 8 = 24, and its next row at 24 + 32 = 56.
    return long(by * kB * w.fields + field) * w.width + bx * kB;
}

// The code-0 pixels of a block from the frame, into the model and the data.
void field_pixels(MveWriter* w, const std::vector<uint8_t>& frame, long at,
                  std::vector<uint8_t>* data) {
    long step = long(w->fields) * w->width;
    for (int r = 0; r < kB; ++r) {
        for (int c = 0; c < kB; ++c) {
            uint8_t v = frame[size_t(at + r * step + c)];
            data->push_back(v);
            w->current[size_t(at + r * step + c)] = v;
        }
    }
}

// A copy of types 6 and 16, pixel by pixel as the player reads the buffer.
void field_copy(MveWriter* w, long at, uint16_t code) {
    // Codes below 0x8000 read current, the others read other. What is left is a linear pixel
    // offset: 0x4000 - 8 is eight pixels to the left in current, 0xC001 one to the right in the
    // other buffer.
    std::vector<int16_t>& from = code < 0x8000 ? w->current : w->other;
    long offset = code < 0x8000 ? long(code) - 0x4000 : long(code) - 0xC000;
    long step = long(w->fields) * w->width;
    long size = long(w->current.size());
    // The first and the last source pixel bound all the others. The ends of rows are no limit,
    // because the offset is linear.
    if (at + offset < 0 || at + offset + 7 * step + 7 >= size) {
        fail(w, "a copy from outside the buffer");
        return;
    }
    // The order matters when source and target overlap in current: with 0x4000 - 1 each pixel
    // takes the one just written to its left, so a row repeats a single value. Copying whole rows
    // at once would give another picture.
    for (int r = 0; r < kB; ++r) {
        for (int c = 0; c < kB; ++c)
            w->current[size_t(at + r * step + c)] = from[size_t(at + offset + r * step + c)];
    }
}

// The skip bits of 16-bit words, read from the top down; the lowest set bit
// of a word ends it, a word of 0 holds 16 zero bits.
std::vector<bool> unpack_skip_bits(const std::vector<uint16_t>& words) {
    std::vector<bool> bits;
    for (uint16_t word : words) {
        int end = -1;
        // 0xA080 has its lowest set bit at 7, so it yields bits 15 to 8: 1, 0, 1, 0, 0, 0, 0, 0.
        // 0x8000 yields none, and for 0 end stays at -1 so that all 16 bits are read.
        if (word != 0) {
            end = 0;
            while ((word & (1 << end)) == 0) ++end;
        }
        for (int b = 15; b > end; --b) bits.push_back((word >> b & 1) != 0);
    }
    return bits;
}

// The 14-byte header and 6-byte chunk size the lister knows.
const char kSignature[20] = "Brackwell MVE File\x1A";

}  // namespace

// The block map code of a form, or -1 for a value that has none.
int mvewriter_form_code(MveBlockForm form) {
    const FormInfo* f = form_info(form);
    return f != nullptr ? f->code : -1;
}

void mvewriter_init(MveWriter* w) {
    *w = MveWriter{};
    // The 20 bytes include the closing zero of the string. With the three words below they make
    // the 26 bytes after which mvewriter_list() expects the first chunk.
    w->bytes.assign(kSignature, kSignature + 20);
    put16(&w->bytes, 26);
    put16(&w->bytes, 0x0100);
    // The check word follows from the version: ~0x0100 is 0xFEFF in 16 bits, and adding 0x1234
    // leaves 0x1133.
    put16(&w->bytes, uint16_t(~0x0100 + 0x1234));
}

// Closes a chunk that is still open, so chunks never nest. The length goes out as 0 and is filled
// in by mvewriter_end_chunk(), which finds it through chunk_start.
void mvewriter_begin_chunk(MveWriter* w, uint16_t type) {
    if (w->chunk_start >= 0) mvewriter_end_chunk(w);
    w->chunk_start = long(w->bytes.size());
    put16(&w->bytes, 0);
    put16(&w->bytes, type);
}

// Does nothing when no chunk is open. end_record is false when the caller has already written a
// closing record of its own, as mvewriter_end_movie() does.
void mvewriter_end_chunk(MveWriter* w, bool end_record) {
    if (w->chunk_start < 0) return;
    if (end_record) record_header(&w->bytes, 0, kEndOfChunk, 0);
    // The chunk's own 4-byte header does not count, but the record headers do, the closing one
    // included: a chunk with one empty record has a length of 8.
    size_t body = w->bytes.size() - size_t(w->chunk_start) - 4;
    if (body > 0xFFFF) fail(w, "a chunk of more than 65535 bytes");
    w->bytes[size_t(w->chunk_start)] = uint8_t(body);
    w->bytes[size_t(w->chunk_start) + 1] = uint8_t(body >> 8);
    w->chunk_start = -1;
}

// Puts the end-of-movie record into the open chunk, or into a new one, in the place of the
// end-of-chunk record. The four zero bytes after it form the empty chunk header that
// mvewriter_list() reports as the end.
void mvewriter_end_movie(MveWriter* w) {
    if (w->chunk_start < 0) mvewriter_begin_chunk(w);
    record_header(&w->bytes, 0, kEndOfMovie, 0);
    mvewriter_end_chunk(w, false);
    put32(&w->bytes, 0);
}

// The length is written as given and not compared with the bytes, so it is up to the caller to
// keep them equal. Opens a chunk when there is none.
void mvewriter_raw_record(MveWriter* w, uint8_t type, uint8_t version, uint16_t length,
                          const std::vector<uint8_t>& bytes) {
    if (w->chunk_start < 0) mvewriter_begin_chunk(w);
    record_header(&w->bytes, length, type, version);
    w->bytes.insert(w->bytes.end(), bytes.begin(), bytes.end());
}

void mvewriter_record(MveWriter* w, uint8_t type, uint8_t version,
                      const std::vector<uint8_t>& data) {
    // The length field has 16 bits. A record that is too long is left out altogether and marks the
    // writer as failed.
    if (data.size() > 0xFFFF) {
        fail(w, "a record of more than 65535 bytes");
        return;
    }
    mvewriter_raw_record(w, type, version, uint16_t(data.size()), data);
}

void mvewriter_create_timer(MveWriter* w, uint32_t rate, uint16_t subdivision) {
    std::vector<uint8_t> d;
    put32(&d, rate);
    put16(&d, subdivision);
    mvewriter_record(w, kCreateTimer, 0, d);
}

// Must come before mvewriter_audio(), which takes the sample size, the channels and the coding
// from the flags stored here.
void mvewriter_sound_setup(MveWriter* w, uint8_t version, uint16_t flags, uint16_t rate,
                           uint32_t min_length) {
    std::vector<uint8_t> d;
    put16(&d, 0);
    put16(&d, flags);
    put16(&d, rate);
    // Version 0 has a 16-bit length and no compressed sound. The flag is cleared only in the copy
    // kept for mvewriter_audio(); the record already holds the flags as they were given.
    if (version == 0) {
        put16(&d, min_length);
        flags &= uint16_t(~kCompressed);
    } else {
        put32(&d, min_length);
    }
    w->sound_flags = flags;
    mvewriter_record(w, kSoundSetup, version, d);
}

void mvewriter_frame_sync(MveWriter* w) { mvewriter_record(w, kFrameSync, 0, {}); }

void mvewriter_video_setup(MveWriter* w, uint16_t width_blocks, uint16_t height_blocks,
                           uint16_t fields, uint16_t true_colour, uint8_t version) {
    std::vector<uint8_t> d;
    put16(&d, width_blocks);
    put16(&d, height_blocks);
    if (version >= 1) put16(&d, fields);
    if (version >= 2) put16(&d, true_colour);
    mvewriter_record(w, kVideoSetup, version, d);
    // A version 0 record has no field count, so the model takes 1 whatever was passed in.
    if (version < 1) fields = 1;
    // Setups no player could make buffers for are written but not modelled.
    int64_t width = int64_t(width_blocks) * kB, height = int64_t(height_blocks) * kB * fields;
    bool modelled = width > 0 && height > 0 && width <= 4096 && height <= 4096;
    w->width = modelled ? int(width) : 0;
    w->height = modelled ? int(height) : 0;
    w->fields = fields;
    // Both buffers start out unknown, so the first coded frame after a setup cannot copy from an
    // earlier picture. It can still copy blocks it has decoded itself.
    w->current.assign(size_t(w->width) * size_t(w->height), -1);
    w->other = w->current;
}

void mvewriter_show_frame(MveWriter* w, uint16_t first, uint16_t count, uint16_t mode,
                          uint8_t version) {
    std::vector<uint8_t> d;
    put16(&d, first);
    put16(&d, count);
    if (version >= 1) put16(&d, mode);
    mvewriter_record(w, kShowFrame, version, d);
}

void mvewriter_palette(MveWriter* w, uint16_t first, const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> d;
    put16(&d, first);
    // Counts entries, not bytes: 768 bytes are 256 entries.
    put16(&d, uint32_t(rgb.size() / 3));
    d.insert(d.end(), rgb.begin(), rgb.end());
    mvewriter_record(w, kPalette, 0, d);
}

// Writes 32 groups of eight entries, each as a mask byte followed by the colours of its set bits,
// lowest first. palette is indexed by entry number, so it has to reach the highest entry listed.
// The order of the list does not matter, and duplicates count once.
void mvewriter_packed_palette(MveWriter* w, const uint8_t* palette,
                              const std::vector<int>& entries) {
    std::vector<uint8_t> d;
    for (int group = 0; group < 32; ++group) {
        uint8_t mask = 0;
        for (int e : entries) {
            // Entry 9 sets bit 1 of group 1, and entry 250 sets bit 2 of group 31.
            if (e / 8 == group) mask |= uint8_t(1 << (e % 8));
        }
        d.push_back(mask);
        for (int bit = 0; bit < 8; ++bit) {
            if ((mask >> bit & 1) != 0)
                d.insert(d.end(), palette + 3 * (group * 8 + bit),
                         palette + 3 * (group * 8 + bit) + 3);
        }
    }
    mvewriter_record(w, kPackedPalette, 0, d);
}

void mvewriter_gradient(MveWriter* w, uint8_t first_a, uint8_t rows_a, uint8_t columns_a,
                        uint8_t first_b, uint8_t rows_b, uint8_t columns_b) {
    mvewriter_record(w, kGradient, 0, {first_a, rows_a, columns_a, first_b, rows_b, columns_b});
}

// Codes each block against the model and stores it there before the next one, which the behind
// form depends on. An empty forms list asks for the cheapest form throughout. Success appends a
// block map and a coded video record; a block that does not fit its form stops the work with
// neither appended, but the model has changed by then.
void mvewriter_coded_frame(MveWriter* w, const std::vector<uint8_t>& frame,
                           const std::vector<MveBlockForm>& forms) {
    if (!have_video(w, frame)) return;
    int width_blocks = w->width / kB;
    int height_blocks = w->height / (kB * w->fields);
    // Two block codes share one byte of the map, so a row must hold an even number of blocks.
    if (width_blocks % 2 != 0) {
        fail(w, "coded blocks need an even width");
        return;
    }
    if (!forms.empty() && forms.size() != size_t(width_blocks) * size_t(height_blocks)) {
        fail(w, "one form a block");
        return;
    }
    // Comes before any block is coded, because the record's header asks for the exchange and the
    // copy forms refer to the buffers after it.
    std::swap(w->current, w->other);
    std::vector<uint8_t> data;
    std::vector<bool> kept;
    std::vector<int> codes;
    for (int by = 0; by < height_blocks; ++by) {
        for (int bx = 0; bx < width_blocks; ++bx) {
            Block t = target_block(*w, frame, bx, by);
            Coder k{w, bx * kB, by * kB, t, &data};
            MveBlockForm want =
                forms.empty() ? kMveFormCheapest : forms[size_t(by * width_blocks + bx)];
            const FormInfo* chosen = nullptr;
            if (want == kMveFormCheapest) {
                // The table runs from cheap to costly, so the first form that fits is also the
                // cheapest.
                for (const FormInfo& f : kForms) {
                    if (encode(k, f.form)) {
                        chosen = &f;
                        break;
                    }
                }
            } else if (form_info(want) != nullptr && encode(k, want)) {
                chosen = form_info(want);
            }
            if (chosen == nullptr) {
                char why[96];
                std::snprintf(why, sizeof why, "block %d,%d cannot be written in form %d", bx, by,
                              int(want));
                fail(w, why);
                return;
            }
            // A kept block is in current already, so there is nothing to store.
            if (chosen->form != kMveFormKeep) store_block(w, k.x, k.y, t);
            codes.push_back(chosen->code);
            kept.push_back(chosen->form == kMveFormKeep);
        }
    }
    // Pairs of kept blocks in a row (rows run on) become skip runs of up to 17.
    std::vector<uint8_t> map;
    size_t pairs = codes.size() / 2;
    for (size_t pair = 0; pair < pairs;) {
        size_t run = 0;
        while (pair + run < pairs && kept[2 * (pair + run)] && kept[2 * (pair + run) + 1]) ++run;
        // 6 in the low four bits marks a run and the upper four hold n - 2: 20 kept pairs give
        // 0xF6 for 17 of them and 0x16 for the other 3. A lone kept pair has no run code and is
        // written as 0x11.
        if (run >= 2) {
            size_t n = std::min<size_t>(run, 17);
            map.push_back(uint8_t(6 | (n - 2) << 4));
            // A run counts once, however many blocks it covers.
            w->code_counts[6]++;
            pair += n;
            continue;
        }
        map.push_back(uint8_t(codes[2 * pair] | codes[2 * pair + 1] << 4));
        w->code_counts[codes[2 * pair]]++;
        w->code_counts[codes[2 * pair + 1]]++;
        ++pair;
    }
    mvewriter_record(w, kBlockMap, 0, map);
    std::vector<uint8_t> record =
        video_header(uint16_t(width_blocks), uint16_t(height_blocks), true);
    record.insert(record.end(), data.begin(), data.end());
    mvewriter_record(w, kCodedVideo, 3, record);
}

void mvewriter_full_map(MveWriter* w, const std::vector<uint16_t>& codes,
                        const std::vector<uint8_t>& frame, bool exchange) {
    if (!have_video(w, frame)) return;
    int width_blocks = w->width / kB;
    int height_blocks = w->height / (kB * w->fields);
    if (codes.size() != size_t(width_blocks) * size_t(height_blocks) * size_t(w->fields)) {
        fail(w, "one code a block and field");
        return;
    }
    // Without the exchange the record draws over current, and copies from that buffer start from
    // what it already shows.
    if (exchange) std::swap(w->current, w->other);
    std::vector<uint8_t> record =
        video_header(uint16_t(width_blocks), uint16_t(height_blocks), exchange);
    for (uint16_t code : codes) put16(&record, code);
    // The first pass writes the blocks of pixels, the second makes the copies in order. A copy can
    // therefore use the pixels of a block that comes later in the record, but of the other copies
    // only the earlier ones are done.
    for (int pass = 0; pass < 2; ++pass) {
        size_t i = 0;
        for (int field = 0; field < w->fields; ++field) {
            for (int by = 0; by < height_blocks; ++by) {
                for (int bx = 0; bx < width_blocks; ++bx, ++i) {
                    long at = field_block(*w, field, by, bx);
                    if (pass == 0 && codes[i] == 0) field_pixels(w, frame, at, &record);
                    if (pass == 1 && codes[i] != 0) field_copy(w, at, codes[i]);
                }
            }
        }
    }
    mvewriter_record(w, kFullMap, 0, record);
}

void mvewriter_skip_bits(MveWriter* w, const std::vector<uint16_t>& words,
                         const std::vector<uint16_t>& codes, const std::vector<uint8_t>& frame,
                         bool exchange) {
    if (!have_video(w, frame)) return;
    int width_blocks = w->width / kB;
    int height_blocks = w->height / (kB * w->fields);
    std::vector<bool> bits = unpack_skip_bits(words);
    size_t blocks = size_t(width_blocks) * size_t(height_blocks) * size_t(w->fields);
    // Bits beyond the last block are ignored, as the final word may hold more than needed. Each
    // set bit before that takes one code, so the two counts must agree.
    size_t coded =
        size_t(std::count(bits.begin(), bits.begin() + long(std::min(blocks, bits.size())), true));
    if (bits.size() < blocks || codes.size() != coded) {
        fail(w, "skip bits for every block and a code for every coded one");
        return;
    }
    if (exchange) std::swap(w->current, w->other);
    std::vector<uint8_t> skip_record, map_record;
    for (uint16_t word : words) put16(&skip_record, word);
    for (uint16_t code : codes) put16(&map_record, code);
    std::vector<uint8_t> record =
        video_header(uint16_t(width_blocks), uint16_t(height_blocks), exchange);
    for (int pass = 0; pass < 2; ++pass) {
        size_t i = 0, next = 0;
        for (int field = 0; field < w->fields; ++field) {
            for (int by = 0; by < height_blocks; ++by) {
                for (int bx = 0; bx < width_blocks; ++bx) {
                    // A clear bit leaves the block as it stands in current and uses up no code.
                    if (!bits[i++]) continue;
                    // Taken in both passes, even when the code belongs to the other one, so that
                    // codes and blocks stay in step.
                    uint16_t code = codes[next++];
                    long at = field_block(*w, field, by, bx);
                    if (pass == 0 && code == 0) field_pixels(w, frame, at, &record);
                    if (pass == 1 && code != 0) field_copy(w, at, code);
                }
            }
        }
    }
    mvewriter_record(w, kSkipWords, 0, skip_record);
    mvewriter_record(w, kBlockMap, 0, map_record);
    mvewriter_record(w, kSkipVideo, 0, record);
}

// The inverse of unpack_skip_bits(): up to 15 bits a word from the top, then a set bit that ends
// it. 1, 0, 1 becomes 0xB000. After 15 bits the closing one lands on bit 0, so no word made here
// is 0.
std::vector<uint16_t> mvewriter_pack_skip_bits(const std::vector<bool>& bits) {
    std::vector<uint16_t> words;
    for (size_t i = 0; i < bits.size(); i += 15) {
        uint16_t word = 0;
        int b = 15;
        for (size_t j = i; j < bits.size() && j < i + 15; ++j, --b) {
            if (bits[j]) word |= uint16_t(1 << b);
        }
        word |= uint16_t(1 << b);  // ends the word
        words.push_back(word);
    }
    return words;
}

// False as soon as a pixel is still unknown, and then *out is only partly filled.
bool mvewriter_current_frame(const MveWriter& w, std::vector<uint8_t>* out) {
    out->resize(w.current.size());
    for (size_t i = 0; i < w.current.size(); ++i) {
        if (w.current[i] < 0) return false;
        (*out)[i] = uint8_t(w.current[i]);
    }
    return true;
}

// Codes one record in the way the last sound setup asks for. decoded receives the sound as it
// comes out again, which for compressed sound can differ from pcm; it is left alone when pcm fails
// the size check.
void mvewriter_audio(MveWriter* w, uint16_t track_mask, const std::vector<uint8_t>& pcm,
                     std::vector<uint8_t>* decoded) {
    bool sixteen = (w->sound_flags & kSixteen) != 0;
    int channels = (w->sound_flags & kStereo) != 0 ? 2 : 1;
    size_t frame = size_t(channels) * (sixteen ? 2 : 1);
    // A sample frame is one sample for each channel, so 16-bit stereo needs a multiple of 4 bytes.
    if (pcm.size() > 0xFFFF || pcm.size() % frame != 0) {
        fail(w, "audio of a whole number of sample frames below 64 KiB");
        return;
    }
    std::vector<uint8_t> d;
    put16(&d, 0);
    put16(&d, track_mask);
    // This is the length after decoding, not that of the coded bytes: 200 compressed mono samples
    // declare 400, yet take 2 + 199 = 201 bytes.
    put16(&d, uint32_t(pcm.size()));
    std::vector<uint8_t> made;
    if (sixteen && (w->sound_flags & kCompressed) != 0 && !pcm.empty()) {
        int16_t sample[2] = {};
        size_t samples = pcm.size() / 2;
        for (size_t i = 0; i < samples; ++i) {
            int ch = int(i % size_t(channels));
            int16_t want = int16_t(get16(pcm.data() + 2 * i));
            // The first sample of each channel is stored in full, since the steps after it need a
            // value to start from.
            if (i < size_t(channels)) {
                sample[ch] = want;
                put16(&d, uint16_t(want));
            } else {
                int best = 0, best_distance = 1 << 30;
                for (int b = 0; b < 256; ++b) {
                    // Steps start from the decoded sample and not from the wanted one, so that
                    // errors do not add up. From 0, the samples 300 and 600 become 292 with byte
                    // 65 and then 610 with byte 66. On a tie the lowest byte wins.
                    int distance = std::abs(int(want) - int(wrap16(sample[ch] + delta(b))));
                    if (distance < best_distance) {
                        best = b;
                        best_distance = distance;
                    }
                }
                sample[ch] = wrap16(sample[ch] + delta(best));
                d.push_back(uint8_t(best));
            }
            put16(&made, uint16_t(sample[ch]));
        }
    } else {
        // Eight-bit sound comes here even with the compressed flag set, and so does an empty
        // record.
        d.insert(d.end(), pcm.begin(), pcm.end());
        made = pcm;
    }
    mvewriter_record(w, kAudio, 0, d);
    if (decoded != nullptr) *decoded = made;
}

// Like an audio record without samples: the length is written as given and is not checked against
// the sound setup.
void mvewriter_silence(MveWriter* w, uint16_t track_mask, uint16_t length) {
    std::vector<uint8_t> d;
    put16(&d, 0);
    put16(&d, track_mask);
    put16(&d, length);
    mvewriter_record(w, kSilence, 0, d);
}

// The last piece may be shorter. record_bytes must be above 0, since the loop advances by it, and
// a whole number of sample frames when the pieces go on to mvewriter_audio().
std::vector<std::vector<uint8_t>> mvewriter_split_audio(const std::vector<uint8_t>& pcm,
                                                        size_t record_bytes) {
    std::vector<std::vector<uint8_t>> out;
    for (size_t at = 0; at < pcm.size(); at += record_bytes) {
        size_t n = std::min(record_bytes, pcm.size() - at);
        out.emplace_back(pcm.begin() + long(at), pcm.begin() + long(at + n));
    }
    return out;
}

// Writes a chunk of setups, then the lead chunks with sound alone, then one chunk a frame. *out
// and *report change only on success. report and error may be null, out may not.
int mvewriter_build_movie(const MveMovieDesc& desc, std::vector<uint8_t>* out,
                          MveMovieReport* report, std::string* error) {
    MveWriter w;
    mvewriter_init(&w);
    MveMovieReport made;
    mvewriter_begin_chunk(&w);
    if (desc.timer_rate != 0) mvewriter_create_timer(&w, desc.timer_rate, desc.timer_subdivision);
    if (desc.sound)
        mvewriter_sound_setup(&w, 1, desc.sound_flags, desc.sound_rate, desc.sound_buffer);
    mvewriter_video_setup(&w, desc.width_blocks, desc.height_blocks);
    mvewriter_end_chunk(&w);

    size_t next_audio = 0;
    auto audio_record = [&]() {
        // Each lead chunk and each frame takes the next record while there are some. Records left
        // over after the last frame are not written.
        if (!desc.sound || next_audio >= desc.audio.size()) return;
        std::vector<uint8_t> decoded;
        mvewriter_audio(&w, 1, desc.audio[next_audio++], &decoded);
        made.audio.push_back(decoded);
    };
    for (int i = 0; i < desc.lead; ++i) {
        mvewriter_begin_chunk(&w);
        audio_record();
        mvewriter_end_chunk(&w);
    }
    std::vector<uint8_t> palette(768, 0);
    for (const MveMovieFrame& f : desc.frames) {
        mvewriter_begin_chunk(&w);
        audio_record();
        size_t count = f.palette.size() / 3;
        if (count > 0) {
            mvewriter_palette(&w, uint16_t(f.palette_first), f.palette);
            // The report shows the whole palette at each frame, so a partial change is laid over a
            // running copy. Entries past 255 are cut off to stay inside its 768 bytes.
            for (size_t e = 0; e < count && f.palette_first + e < 256; ++e) {
                std::memcpy(palette.data() + 3 * (f.palette_first + e), f.palette.data() + 3 * e,
                            3);
            }
        }
        mvewriter_coded_frame(&w, f.pixels);
        if (desc.timer_rate != 0) mvewriter_frame_sync(&w);
        mvewriter_show_frame(&w, uint16_t(count > 0 ? f.palette_first : 0), uint16_t(count));
        mvewriter_end_chunk(&w);
        made.palettes.push_back(palette);
        // The first error is already recorded, so coding more frames would gain nothing.
        if (w.failed) break;
    }
    mvewriter_end_movie(&w);
    if (w.failed) {
        if (error != nullptr) *error = w.error;
        return -1;
    }
    std::memcpy(made.code_counts, w.code_counts, sizeof made.code_counts);
    *out = std::move(w.bytes);
    if (report != nullptr) *report = std::move(made);
    return 0;
}

std::string mvewriter_list(const std::vector<uint8_t>& file) {
    std::string text;
    char line[160];
    if (file.size() < 26 || std::memcmp(file.data(), kSignature, 20) != 0) {
        return "not a movie: no file header\n";
    }
    std::snprintf(line, sizeof line, "header size %u version 0x%04X check 0x%04X\n",
                  get16(&file[20]), get16(&file[22]), get16(&file[24]));
    text += line;
    size_t at = 26;
    for (int chunk = 0;; ++chunk) {
        // at never passes the end of the file, because a body that would is refused below, so this
        // unsigned subtraction cannot wrap.
        if (file.size() - at < 4) {
            text += "the chunk headers end without an empty one\n";
            return text;
        }
        uint16_t length = get16(&file[at]);
        uint16_t type = get16(&file[at + 2]);
        // Only an empty header at the very end closes the list. One further forward is shown as a
        // chunk of 0 bytes.
        if (at + 4 == file.size() && length == 0) {
            text += "end\n";
            return text;
        }
        std::snprintf(line, sizeof line, "chunk %d: type %u, %u bytes\n", chunk, type, length);
        text += line;
        size_t body = at + 4;
        if (file.size() - body < length) {
            text += "  the body runs past the end of the file\n";
            return text;
        }
        for (size_t pos = 0; pos < length;) {
            // A broken record ends the listing of its own chunk only, since the next chunk is
            // found through the chunk's length.
            if (length - pos < 4) {
                text += "  a record header runs past the chunk\n";
                break;
            }
            const uint8_t* r = &file[body + pos];
            uint16_t size = get16(r);
            std::snprintf(line, sizeof line, "  record %u v%u, %u bytes\n", r[2], r[3], size);
            text += line;
            pos += 4;
            if (length - pos < size) {
                text += "  its data runs past the chunk\n";
                break;
            }
            pos += size;
        }
        at = body + length;
    }
}

namespace {

// At a width of 320 the square has 40 pixels a side, moves 5 pixels a frame and is back at the
// left edge after 280 / 5 = 56 frames. Behind it lie diagonal bands of the colours 1 to 8, six
// pixels wide along a row, that move 3 pixels a frame.
uint8_t pattern_pixel(int x, int y, int frame, int width) {
    int side = std::max(8, width / 8);
    int left = (frame * 5) % std::max(1, width - side);
    bool square = x >= left && x < left + side && y >= side && y < 2 * side;
    return square ? 200 : uint8_t(1 + (x + y + 3 * frame) / 6 % 8);
}

// Entries 1..8 (and the square's 200) change every eighth frame; the first
// frame sets the whole palette.
void pattern_palette(int frame, MveMovieFrame* f) {
    if (frame % 8 != 0) return;
    // Later changes cover entries 1 to 200, which takes in the square's colour and leaves entry 0
    // as the first frame set it.
    f->palette_first = frame == 0 ? 0 : 1;
    int count = frame == 0 ? 256 : 200;
    for (int e = 0; e < count; ++e) {
        f->palette.push_back(uint8_t((e * 5 + frame * 7) % 64));
        f->palette.push_back(uint8_t((e * 3 + frame) % 64));
        // The mask brings a negative value back into 0 to 63: 63 - 70 is -7, which becomes 57.
        f->palette.push_back(uint8_t((63 - e - frame) & 63));
    }
}

// One frame's worth of a triangle wave (16-bit, one or two channels).
std::vector<uint8_t> tone_record(const MvePatternOptions& o, int frame) {
    // Without a frame rate 15 frames a second are assumed, so at a sound rate of 22050 a record
    // has 1470 samples.
    int samples = o.sound_rate / std::max(1, o.fps != 0 ? o.fps : 15);
    // Divides by the tone, so it must be above 0; mvewriter_pattern_movie() calls this only when
    // it is.
    int period = std::max(2, o.sound_rate / o.tone);
    std::vector<uint8_t> pcm;
    for (int s = 0; s < samples; ++s) {
        // Counts from the start of the first record, so the wave runs on across records without a
        // jump.
        int t = (frame * samples + s) % period;
        // Rises from -8000 to 8000 in the first half of the period and falls back in the second:
        // for a period of 100, t = 25 and t = 75 both give 0, and t = 50 gives 8000.
        int v = t < period / 2 ? -8000 + t * 32000 / period : 24000 - t * 32000 / period;
        for (int ch = 0; ch < (o.stereo ? 2 : 1); ++ch) put16(&pcm, uint16_t(ch == 0 ? v : -v));
    }
    return pcm;
}

}  // namespace

int mvewriter_pattern_movie(const MvePatternOptions& o, std::vector<uint8_t>* out,
                            MveMovieReport* report, std::string* error) {
    // Blocks are coded in pairs along a row, which is why the width goes by 16 and the height by
    // 8. The sound rate has to fit its 16-bit field.
    if (o.width < 16 || o.width % 16 != 0 || o.height < 8 || o.height % 8 != 0 || o.width > 4096 ||
        o.height > 4096 || o.frames < 0 || o.fps < 0 || o.tone < 0 || o.sound_rate <= 0 ||
        o.sound_rate > 0xFFFF || o.lead < 0) {
        if (error != nullptr) *error = "a size of whole 16 x 8 pieces and no negative counts";
        return -1;
    }
    MveMovieDesc desc;
    desc.width_blocks = uint16_t(o.width / 8);
    desc.height_blocks = uint16_t(o.height / 8);
    // One million over the frame rate, rounded to the nearest: 15 frames a second give 66667.
    if (o.fps > 0) desc.timer_rate = uint32_t((1000000 + o.fps / 2) / o.fps);
    desc.sound = o.tone > 0;
    desc.sound_flags =
        uint16_t(kSixteen | (o.stereo ? kStereo : 0) | (o.compressed ? kCompressed : 0));
    desc.sound_rate = uint16_t(o.sound_rate);
    desc.lead = o.lead;
    // One record for each lead chunk and each frame, exactly what mvewriter_build_movie() takes.
    for (int i = 0; desc.sound && i < o.frames + o.lead; ++i)
        desc.audio.push_back(tone_record(o, i));
    // Room for four records of sound, or 4 bytes when there are none.
    if (desc.sound) desc.sound_buffer = uint32_t(desc.audio.empty() ? 4 : desc.audio[0].size() * 4);
    for (int i = 0; i < o.frames; ++i) {
        MveMovieFrame f;
        f.pixels.resize(size_t(o.width) * size_t(o.height));
        for (int y = 0; y < o.height; ++y) {
            for (int x = 0; x < o.width; ++x)
                f.pixels[size_t(y * o.width + x)] = pattern_pixel(x, y, i, o.width);
        }
        pattern_palette(i, &f);
        desc.frames.push_back(std::move(f));
    }
    return mvewriter_build_movie(desc, out, report, error);
}

// Makes a small movie of 32 x 16 pixels that asks by name for each block form in kForms and writes
// the other kinds of video record too. The pictures are arranged so that each requested form can
// give its block, since a form that does not fit makes the whole call fail.
int mvewriter_sampler_movie(std::vector<uint8_t>* out, std::string* error) {
    MveWriter w;
    mvewriter_init(&w);
    mvewriter_begin_chunk(&w);
    mvewriter_create_timer(&w, 1000, 2);
    mvewriter_sound_setup(&w, 1, kSixteen | kCompressed, 22050, 400);
    mvewriter_video_setup(&w, 4, 2);
    mvewriter_raw_record(&w, 10, 0, 6, {0x40, 0x01, 0xF0, 0x00, 0, 0});  // video mode
    mvewriter_raw_record(&w, 99, 0, 3, {1, 2, 3});                       // unknown
    mvewriter_end_chunk(&w);

    uint32_t seed = 7;
    // A fixed seed gives the same movie on each run. The bytes come from bit 16 upwards, because
    // the low bits of such a generator repeat after a few steps.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return uint8_t(seed >> 16);
    };
    // Pixel (x, y) of a 32 x 16 frame; block b is at (b % 4, b / 4).
    auto at = [](int b, int r, int c) { return size_t(((b / 4) * 8 + r) * 32 + (b % 4) * 8 + c); };
    auto copy_block = [&](std::vector<uint8_t>* to, int b, const std::vector<uint8_t>& from, int sx,
                          int sy) {
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) (*to)[at(b, r, c)] = from[size_t((sy + r) * 32 + sx + c)];
        }
    };

    // Every layout, two frames of eight blocks: two colours in 2 x 2 squares
    // fit all of them but the quarters (4 x 4) and the single colour.
    const MveBlockForm shapes[] = {
        kMveForm7Pixels,    kMveForm7Squares,    kMveForm8Quadrants,  kMveForm8LeftRight,
        kMveForm8TopBottom, kMveForm9Pixels,     kMveForm9Squares,    kMveForm9Wide,
        kMveForm9Tall,      kMveForm10Quadrants, kMveForm10LeftRight, kMveForm10TopBottom,
        kMveFormRaw,        kMveFormGrid,        kMveFormQuarters,    kMveFormFill,
    };
    std::vector<uint8_t> palette(768);
    for (uint8_t& v : palette) v = next() & 63;
    std::vector<std::vector<uint8_t>> shown;
    for (size_t start = 0; start < 16; start += 8) {
        std::vector<uint8_t> frame(32 * 16);
        std::vector<MveBlockForm> forms;
        for (int b = 0; b < 8; ++b) {
            MveBlockForm form = shapes[start + size_t(b)];
            forms.push_back(form);
            uint8_t one = next(), two = next();
            for (int r = 0; r < 8; ++r) {
                for (int c = 0; c < 8; ++c) {
                    int size = form == kMveFormQuarters ? 4 : 2;
                    bool second = form != kMveFormFill && ((r / size + c / size) & 1) != 0;
                    frame[at(b, r, c)] = second ? two : one;
                }
            }
        }
        mvewriter_begin_chunk(&w);
        mvewriter_silence(&w, 1, 100);
        if (start == 0) {
            mvewriter_palette(&w, 0, palette);
        } else {
            mvewriter_gradient(&w, 16, 2, 3, 40, 3, 2);
            mvewriter_packed_palette(&w, palette.data(), {1, 9, 250});
        }
        mvewriter_coded_frame(&w, frame, forms);
        mvewriter_frame_sync(&w);
        mvewriter_show_frame(&w, 0, start == 0 ? 256 : 64);
        mvewriter_end_chunk(&w);
        shown.push_back(frame);
    }
    // The copies: moved a pixel (near and far) from the last frame, in place
    // from it (other), the block just decoded (behind), the frame before last
    // (kept), and a checkerboard.
    const std::vector<uint8_t>& first = shown[0];
    const std::vector<uint8_t>& last = shown[1];
    std::vector<uint8_t> copies(32 * 16);
    for (uint8_t& v : copies) v = next();
    // Block 0 starts at x = 0 and block 1 at x = 8, so both sources lie one pixel to the right,
    // which the near and the far form can each express.
    copy_block(&copies, 0, last, 1, 0);
    copy_block(&copies, 1, last, 9, 0);
    copy_block(&copies, 2, last, 16, 0);
    // The same pixels as block 2, so that block 3 can find them 8 pixels to its left in what was
    // just decoded.
    copy_block(&copies, 3, last, 16, 0);
    // After the swap in mvewriter_coded_frame() current holds first, so this block matches it in
    // its own place, x = 0 and y = 8.
    copy_block(&copies, 4, first, 0, 8);
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) copies[at(6, r, c)] = uint8_t((r + c) % 2 == 0 ? 3 : 4);
    }
    std::vector<uint8_t> audio;
    // From i = 110 on the values pass 32767 and read as negative samples, so the coded steps have
    // to wrap as well.
    for (int i = 0; i < 200; ++i) put16(&audio, uint16_t(i * 300));
    mvewriter_begin_chunk(&w);
    mvewriter_audio(&w, 1, audio, nullptr);
    mvewriter_coded_frame(&w, copies,
                          {kMveFormNear, kMveFormFar, kMveFormOther, kMveFormBehind, kMveFormKeep,
                           kMveFormRaw, kMveFormChecker, kMveFormRaw});
    mvewriter_show_frame(&w, 0, 0);
    mvewriter_end_chunk(&w);
    // A copy from the part of the current buffer still to come (the frame
    // before last), then the same frame twice: in place, then kept in runs.
    std::vector<uint8_t> ahead = copies;
    // After the next swap current holds last, and the ahead form finds these pixels 8 to the right
    // with its first table entry, b = 0.
    copy_block(&ahead, 0, last, 8, 0);
    mvewriter_begin_chunk(&w);
    std::vector<MveBlockForm> forms(8, kMveFormCheapest);
    forms[0] = kMveFormAhead;
    mvewriter_coded_frame(&w, ahead, forms);
    mvewriter_show_frame(&w, 0, 0);
    mvewriter_end_chunk(&w);
    mvewriter_begin_chunk(&w);
    mvewriter_coded_frame(&w, ahead);
    // Both buffers show this picture by now, so all eight blocks are kept and the map is the
    // single byte 0x26, a run of four pairs.
    mvewriter_coded_frame(&w, ahead);
    mvewriter_show_frame(&w, 0, 0);
    mvewriter_end_chunk(&w);

    // Full-map and skip-bit frames (copies of this record's pixels, overlapping
    // their block, in place, from the other buffer), then two fields.
    std::vector<uint8_t> raw(32 * 16);
    for (uint8_t& v : raw) v = next();
    mvewriter_begin_chunk(&w);
    // In block order: pixels, a copy of block 0, one pixel to the right in the other buffer,
    // pixels, an overlapping copy from one pixel back, in place, pixels, and one row up in the
    // other buffer.
    mvewriter_full_map(&w, {0, 0x4000 - 8, 0xC000 + 1, 0, 0x4000 - 1, 0x4000, 0, 0xC000 - 32}, raw,
                       true);
    mvewriter_show_frame(&w, 0, 0);
    mvewriter_end_chunk(&w);
    mvewriter_begin_chunk(&w);
    // 0x8000 holds no bits and 0xA080 the eight that are needed, with blocks 0 and 2 set. Block 0
    // takes pixels, and block 2 copies it from 16 pixels to the left.
    mvewriter_skip_bits(&w, {0x8000, 0xA080}, {0, 0x4000 - 16}, raw, false);
    mvewriter_show_frame(&w, 0, 0);
    mvewriter_end_chunk(&w);
    mvewriter_begin_chunk(&w);
    // Two fields of one block row make a picture of 16 x 16, and the new setup forgets both
    // buffers. The four codes below are two blocks for each field, and the last copies its left
    // neighbour in the same field.
    mvewriter_video_setup(&w, 2, 1, 2, 0, 1);
    mvewriter_full_map(&w, {0, 0, 0, 0x4000 - 8}, std::vector<uint8_t>(16 * 16, 5), false);
    mvewriter_show_frame(&w, 0, 0, 0, 0);
    mvewriter_end_chunk(&w);
    mvewriter_end_movie(&w);
    if (w.failed) {
        if (error != nullptr) *error = w.error;
        return -1;
    }
    *out = std::move(w.bytes);
    return 0;
}
