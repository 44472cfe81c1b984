/*
 * Checks the pixel routines that fill, copy, scale, draw lines, boxes and circles, recolour and
 * outline in 8-bit buffers. Each test draws into a Canvas, whose margin of guard bytes reveals
 * writes outside the drawing area, and then compares pixels with a hand-written table or with a
 * simple formula worked out per pixel. Lines and circles are turned into sets of coordinates, so
 * the order in which pixels were drawn does not matter. The wide-copy switch and the intensity
 * table are global: a test that needs them sets them itself, and the switch is turned off again
 * after use.
 */
#include "plib/draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "plib/blit.h"
#include "plib/color.h"

namespace {

// A stray write is noticed only if its value differs from this one, so new tests should draw in
// other colours.
constexpr unsigned char kGuard = 0xEE;

// A width x height drawing area inside a buffer with a guard margin on every side,
// so that any write outside the area shows up.
class Canvas {
 public:
    // The whole buffer starts as guard bytes, then the inner area is overwritten with the fill. A
    // 12 x 5 area with margin 8 has a pitch of 28 and 28 * 21 = 588 bytes. The initialiser of
    // bytes_ reads pitch_, so pitch_ must stay declared before it.
    Canvas(int width, int height, unsigned char fill = 0, int margin = 8)
        : width_(width),
          height_(height),
          margin_(margin),
          pitch_(width + 2 * margin),
          bytes_(static_cast<size_t>(pitch_) * (height + 2 * margin), kGuard) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) at(x, y) = fill;
        }
    }
    unsigned char* buf() { return &at(0, 0); }
    int pitch() const { return pitch_; }
    // Coordinates count from the corner of the inner area, so in a 12 x 5 canvas (0, 0) is byte 8
    // * 28 + 8 = 232. Nothing is range-checked here; callers keep to the area.
    unsigned char& at(int x, int y) {
        return bytes_[static_cast<size_t>(y + margin_) * pitch_ + x + margin_];
    }
    // Walks the whole buffer in area coordinates, starting at -margin_, and skips the inner area,
    // where any value is allowed.
    bool guard_intact() const {
        for (int y = -margin_; y < height_ + margin_; ++y) {
            for (int x = -margin_; x < width_ + margin_; ++x) {
                if (x >= 0 && x < width_ && y >= 0 && y < height_) continue;
                if (bytes_[static_cast<size_t>(y + margin_) * pitch_ + x + margin_] != kGuard) {
                    return false;
                }
            }
        }
        return true;
    }
    // The set pixels (not equal to the background) as (x, y) pairs.
    std::set<std::pair<int, int>> pixels(unsigned char background = 0) {
        // A pixel painted in the background colour is not counted, so a test has to draw in a
        // colour other than the one it passes here.
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                if (at(x, y) != background) out.insert({x, y});
            }
        }
        return out;
    }

 private:
    int width_;
    int height_;
    int margin_;
    int pitch_;
    std::vector<unsigned char> bytes_;
};

// Builds a pattern block: width and height as 16-bit values, low byte first, then the rows without
// padding. A 3 x 2 pattern is 3, 0, 2, 0 followed by 0, 1, 2, 16, 17, 18. Each pixel holds y * 16
// + x, so up to 16 x 16 its value tells which pattern pixel was used.
std::vector<unsigned char> make_pattern(int width, int height) {
    std::vector<unsigned char> block(4 + static_cast<size_t>(width) * height);
    block[0] = static_cast<unsigned char>(width & 0xFF);
    block[1] = static_cast<unsigned char>((width >> 8) & 0xFF);
    block[2] = static_cast<unsigned char>(height & 0xFF);
    block[3] = static_cast<unsigned char>((height >> 8) & 0xFF);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            block[4 + y * width + x] = static_cast<unsigned char>(y * 16 + x);
    }
    return block;
}

TEST(BufFill, FillsExactlyTheRectangle) {
    // Widths 0 to 9 cover every remainder modulo 4 and 8, which is where a fill that writes
    // several bytes at once has leftovers to deal with. Zero in either direction must write
    // nothing.
    for (int width = 0; width <= 9; ++width) {
        for (int height = 0; height <= 3; ++height) {
            Canvas c(12, 5);
            // Only the low byte of the colour counts: 0x137 is drawn as 0x37.
            buf_fill(c.buf(), width, height, c.pitch(), 0x137);
            EXPECT_TRUE(c.guard_intact()) << width << "x" << height;
            for (int y = 0; y < 5; ++y) {
                for (int x = 0; x < 12; ++x) {
                    const unsigned char want = x < width && y < height ? 0x37 : 0;
                    ASSERT_EQ(c.at(x, y), want)
                        << width << "x" << height << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(BufFillPattern, TilesThePatternFromItsOffsets) {
    struct Case {
        int x_offset;
        int y_offset;
    };
    // The offsets lie inside the pattern, beyond its size and below zero, and all of them have to
    // wrap.
    const Case cases[] = {{0, 0}, {6, 40}, {3, 1}, {100, 33}, {-1, -5}, {-35, 17}};
    const std::vector<unsigned char> pattern = make_pattern(16, 16);
    for (const Case& k : cases) {
        Canvas c(40, 20);
        buf_fill_pattern(c.buf(), 40, 20, c.pitch(), pattern.data(), k.x_offset, k.y_offset);
        EXPECT_TRUE(c.guard_intact());
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 40; ++x) {
                // The remainder of a negative number is negative in C++, hence the second step.
                // For offset -35 and x 0, -35 % 16 is -3, and adding 16 gives column 13.
                const int px = ((k.x_offset + x) % 16 + 16) % 16;
                const int py = ((k.y_offset + y) % 16 + 16) % 16;
                ASSERT_EQ(c.at(x, y), py * 16 + px)
                    << "offsets " << k.x_offset << "," << k.y_offset << " at " << x << "," << y;
            }
        }
    }
}

TEST(BufFillPattern, OffsetsShowTheWrappedPatternPixelAtTheCorner) {
    const std::vector<unsigned char> pattern = make_pattern(16, 16);
    Canvas c(1, 1);
    buf_fill_pattern(c.buf(), 1, 1, c.pitch(), pattern.data(), 6, 40);
    // Row offset 40 wraps to 40 - 2 * 16 = 8 and column 6 stays, so the corner shows 8 * 16 + 6 =
    // 134.
    EXPECT_EQ(c.at(0, 0), 8 * 16 + 6);
}

TEST(BufFillPattern, NonRectangularPatternWrapsEachAxisOnItsOwn) {
    const std::vector<unsigned char> pattern = make_pattern(3, 2);
    Canvas c(7, 5);
    // The offsets wrap to column 4 % 3 = 1 and row 3 % 2 = 1, so the top-left pixel is 1 * 16 + 1
    // = 17. Using one size for both axes would give other values.
    buf_fill_pattern(c.buf(), 7, 5, c.pitch(), pattern.data(), 4, 3);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) EXPECT_EQ(c.at(x, y), ((3 + y) % 2) * 16 + (4 + x) % 3);
    }
}

TEST(BufFillPattern, PatternWithoutPositiveSizeFillsNothing) {
    struct Case {
        int width;
        int height;
    };
    // 0x8000 and 0xFFFF are negative as the stored signed 16-bit sizes.
    const Case cases[] = {{0, 4}, {4, 0}, {0x8000, 4}, {4, 0xFFFF}};
    for (const Case& k : cases) {
        // The block starts as a valid 4 x 4 pattern and only its header is replaced, so the stored
        // sizes alone decide that nothing is drawn. Background 9 is not a value of that pattern,
        // so any pixel written would show.
        std::vector<unsigned char> block = make_pattern(4, 4);
        block[0] = static_cast<unsigned char>(k.width & 0xFF);
        block[1] = static_cast<unsigned char>(k.width >> 8);
        block[2] = static_cast<unsigned char>(k.height & 0xFF);
        block[3] = static_cast<unsigned char>(k.height >> 8);
        Canvas c(6, 6, 9);
        buf_fill_pattern(c.buf(), 6, 6, c.pitch(), block.data(), 0, 0);
        EXPECT_TRUE(c.pixels(9).empty()) << k.width << "x" << k.height;
        EXPECT_TRUE(c.guard_intact());
    }
}

TEST(BufCopy, ForwardsSourceAndDestinationInTheirOrder) {
    // Rows are 5 bytes apart but only 4 are copied, so the last column must not appear and the
    // second row must start at the right byte.
    const unsigned char src[2][5] = {{1, 0, 3, 4, 0}, {0, 7, 8, 0, 10}};
    for (int wide = 0; wide <= 1; ++wide) {
        // Both settings of the wide-copy switch must give the same pixels. It is global, so it is
        // turned off again before the checks.
        mmx_set_enabled(wide);
        Canvas opaque(4, 2, 0x55);
        buf_copy(&src[0][0], 4, 2, 5, opaque.buf(), opaque.pitch());
        Canvas transparent(4, 2, 0x55);
        buf_copy_transparent(&src[0][0], 4, 2, 5, transparent.buf(), transparent.pitch());
        mmx_set_enabled(0);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(opaque.at(x, y), src[y][x]) << "wide " << wide;
                EXPECT_EQ(transparent.at(x, y), src[y][x] != 0 ? src[y][x] : 0x55)
                    << "wide " << wide;
            }
        }
        EXPECT_TRUE(opaque.guard_intact());
        EXPECT_TRUE(transparent.guard_intact());
    }
}

// A destination pixel shows the source pixel it lies over when that pixel is
// inside both the asked rectangle and the picture; every other pixel keeps its
// background, and nothing outside the buffer is touched.
TEST(BufCopy, ClippedCopyReadsOnlyInsideThePictureAndWritesOnlyInsideTheBuffer) {
    constexpr int kSrcWidth = 5;
    constexpr int kSrcHeight = 4;
    unsigned char src[kSrcHeight][kSrcWidth];
    for (int y = 0; y < kSrcHeight; ++y) {
        // Zeros are scattered through the picture for the transparent runs. All other values are
        // distinct, from 2 to 35, so a pixel taken from the wrong place is noticed, and none
        // equals the background 0x55.
        for (int x = 0; x < kSrcWidth; ++x)
            src[y][x] = static_cast<unsigned char>((x + y) % 3 == 0 ? 0 : 10 * y + x + 1);
    }
    struct Case {
        const char* what;
        int src_x, src_y, width, height, x, y;
    } cases[] = {
        {"inside both", 1, 1, 3, 2, 2, 1},
        {"the whole picture", 0, 0, kSrcWidth, kSrcHeight, 0, 0},
        {"wider and taller than the picture", 0, 0, 40, 40, 1, 1},
        {"starting left of and above the picture", -2, -1, 4, 4, 3, 2},
        {"starting past the picture", 5, 0, 3, 3, 0, 0},
        {"off the buffer's left and top", 0, 0, kSrcWidth, kSrcHeight, -2, -3},
        {"off the buffer's right and bottom", 0, 0, kSrcWidth, kSrcHeight, 4, 3},
        {"wholly off the buffer", 0, 0, kSrcWidth, kSrcHeight, 6, 0},
        {"of no size", 1, 1, 0, 2, 0, 0},
        {"of negative size", 1, 1, 3, -2, 0, 0},
    };
    constexpr int kWidth = 6;
    constexpr int kHeight = 5;
    for (const Case& k : cases) {
        for (bool transparent : {false, true}) {
            Canvas c(kWidth, kHeight, 0x55);
            buf_copy_clipped(&src[0][0], kSrcWidth, kSrcHeight, k.src_x, k.src_y, k.width, k.height,
                             c.buf(), kWidth, kHeight, c.pitch(), k.x, k.y, transparent);
            for (int py = 0; py < kHeight; ++py) {
                for (int px = 0; px < kWidth; ++px) {
                    // Maps a buffer pixel back to the picture pixel above it. With the source
                    // starting at (-2, -1) and placed at (3, 2), buffer pixel (5, 3) shows picture
                    // pixel (0, 0): what is cut off on the source side must move the destination
                    // by the same amount.
                    const int sx = k.src_x + px - k.x;
                    const int sy = k.src_y + py - k.y;
                    const bool asked = sx >= k.src_x && sx < k.src_x + k.width && sy >= k.src_y &&
                                       sy < k.src_y + k.height;
                    const bool in_picture = sx >= 0 && sx < kSrcWidth && sy >= 0 && sy < kSrcHeight;
                    int expected = 0x55;
                    // in_picture has to be tested before src is indexed, since sx and sy may be
                    // negative or past the end.
                    if (asked && in_picture && !(transparent && src[sy][sx] == 0))
                        expected = src[sy][sx];
                    ASSERT_EQ(c.at(px, py), expected)
                        << k.what << (transparent ? ", transparent" : "") << ": pixel " << px << ","
                        << py;
                }
            }
            EXPECT_TRUE(c.guard_intact()) << k.what;
        }
    }
}

TEST(BufCopy, MirroredCopyReadsRowsRightToLeftAndSkipsZeros) {
    const unsigned char src[2][4] = {{1, 2, 0, 4}, {0, 6, 7, 8}};
    Canvas c(4, 2, 9);
    buf_copy_mirrored_transparent(&src[0][0], 4, 2, 4, c.buf(), c.pitch());
    // Row 1, 2, 0, 4 read backwards is 4, 0, 2, 1, and the zero leaves the background 9 in place.
    const unsigned char want[2][4] = {{4, 9, 2, 1}, {8, 7, 6, 9}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(c.at(x, y), want[y][x]) << x << "," << y;
    }
    EXPECT_TRUE(c.guard_intact());
}

TEST(BufCopy, MaskedCopiesFollowTheMask) {
    const unsigned char src[2][3] = {{1, 0, 3}, {4, 5, 0}};
    // The mask has its own pitch of 4 against 3 for the source. The nines are row padding:
    // stepping through the mask with the wrong pitch would take one of them as a mask value.
    const unsigned char mask[2][4] = {{1, 1, 0, 9}, {0, 2, 2, 9}};
    Canvas masked(3, 2, 9);
    buf_copy_masked(&src[0][0], 3, 2, 3, &mask[0][0], 4, masked.buf(), masked.pitch());
    Canvas both(3, 2, 9);
    buf_copy_masked_transparent(&src[0][0], 3, 2, 3, &mask[0][0], 4, both.buf(), both.pitch());
    // A non-zero mask byte lets the pixel through, whatever its value. At (1, 0) the mask is 1 and
    // the source 0, so the plain copy writes 0 while the transparent one keeps 9. At (0, 1) the
    // mask is 0 and both keep 9.
    const unsigned char want_masked[2][3] = {{1, 0, 9}, {9, 5, 0}};
    const unsigned char want_both[2][3] = {{1, 9, 9}, {9, 5, 9}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(masked.at(x, y), want_masked[y][x]) << x << "," << y;
            EXPECT_EQ(both.at(x, y), want_both[y][x]) << x << "," << y;
        }
    }
    EXPECT_TRUE(masked.guard_intact());
    EXPECT_TRUE(both.guard_intact());
}

TEST(BufCopyScaled, EnlargingRepeatsPixelsInBlocks) {
    const unsigned char src[2][2] = {{1, 2}, {3, 4}};
    Canvas c(4, 4);
    buf_copy_scaled(&src[0][0], 2, 2, 2, c.buf(), 4, 4, c.pitch());
    for (int y = 0; y < 4; ++y) {
        // Each source pixel covers a 2 x 2 block, so halving the destination coordinate gives the
        // source coordinate.
        for (int x = 0; x < 4; ++x) EXPECT_EQ(c.at(x, y), src[y / 2][x / 2]) << x << "," << y;
    }
    EXPECT_TRUE(c.guard_intact());
}

TEST(BufCopyScaled, ShrinkingKeepsTheLastSourcePixelOfEachBlock) {
    const unsigned char src[4] = {1, 2, 3, 4};
    Canvas c(2, 1);
    buf_copy_scaled(src, 4, 1, 4, c.buf(), 2, 1, c.pitch());
    // Source pixels 1 and 2 share the first destination pixel and 2 is the one that remains;
    // likewise 4 remains of 3 and 4. Sampling the first pixel of each block would give 1 and 3
    // instead.
    EXPECT_EQ(c.at(0, 0), 2);
    EXPECT_EQ(c.at(1, 0), 4);
    EXPECT_TRUE(c.guard_intact());
}

TEST(BufCopyScaled, TransparentScalingSkipsZeros) {
    const unsigned char src[2][2] = {{0, 2}, {3, 0}};
    Canvas c(4, 4, 9);
    buf_copy_scaled_transparent(&src[0][0], 2, 2, 2, c.buf(), 4, 4, c.pitch());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const unsigned char s = src[y / 2][x / 2];
            EXPECT_EQ(c.at(x, y), s != 0 ? s : 9) << x << "," << y;
        }
    }
}

TEST(BufCopyScaled, FillsTheDestinationAndNeverPassesIt) {
    struct Case {
        int src_w, src_h, dst_w, dst_h;
    };
    // A mix of enlarging, shrinking, equal size and single rows or columns. 0x7FFF is the largest
    // destination width that is still positive as a signed 16-bit value.
    const Case cases[] = {{1, 1, 7, 5}, {3, 3, 7, 7},     {7, 5, 3, 2},  {5, 9, 13, 4},
                          {2, 3, 2, 3}, {13, 1, 5, 1},    {1, 13, 1, 6}, {6, 6, 1, 1},
                          {3, 2, 9, 8}, {1, 1, 0x7FFF, 1}};
    for (const Case& k : cases) {
        // The source is all fives on a zero canvas, so counting the set pixels further down counts
        // the pixels that were written.
        std::vector<unsigned char> src(static_cast<size_t>(k.src_w) * k.src_h, 5);
        Canvas c(k.dst_w, k.dst_h);
        buf_copy_scaled(src.data(), k.src_w, k.src_h, k.src_w, c.buf(), k.dst_w, k.dst_h,
                        c.pitch());
        EXPECT_TRUE(c.guard_intact())
            << k.src_w << "x" << k.src_h << " to " << k.dst_w << "x" << k.dst_h;
        // Enlarging by whole factors covers every destination pixel (other factors
        // truncate their 16.16 steps and may leave the last row or column alone).
        if (k.dst_w % k.src_w == 0 && k.dst_h % k.src_h == 0) {
            EXPECT_EQ(c.pixels().size(), static_cast<size_t>(k.dst_w) * k.dst_h)
                << k.src_w << "x" << k.src_h << " to " << k.dst_w << "x" << k.dst_h;
        }
    }
}

TEST(BufCopyScaled, EmptyOrNegativeSizesCopyNothing) {
    struct Case {
        int src_w, src_h, dst_w, dst_h;
    };
    // 40000 is negative as a signed 16-bit destination size.
    const Case cases[] = {{0, 2, 4, 4}, {2, 0, 4, 4}, {-2, 2, 4, 4}, {2, -1, 4, 4},
                          {2, 2, 0, 4}, {2, 2, 4, 0}, {2, 2, -4, 4}, {2, 2, 40000, 4}};
    const unsigned char src[4] = {1, 2, 3, 4};
    for (const Case& k : cases) {
        // The canvas stays at 4 x 4 even for width 40000, which is 40000 - 65536 = -25536 as a
        // signed 16-bit value. A copy that took the width as it stands would run into the guard.
        Canvas c(4, 4);
        buf_copy_scaled(src, k.src_w, k.src_h, 2, c.buf(), k.dst_w, k.dst_h, c.pitch());
        buf_copy_scaled_transparent(src, k.src_w, k.src_h, 2, c.buf(), k.dst_w, k.dst_h, c.pitch());
        EXPECT_TRUE(c.pixels().empty())
            << k.src_w << "x" << k.src_h << " to " << k.dst_w << "x" << k.dst_h;
        EXPECT_TRUE(c.guard_intact());
    }
}

// Draws one line on a fresh canvas and returns its pixels as a set, so a line can be compared with
// its reverse directly. Both ends must lie within 0 to size - 1.
std::set<std::pair<int, int>> line_pixels(int x1, int y1, int x2, int y2, int size = 64) {
    Canvas c(size, size);
    buf_draw_line(c.buf(), c.pitch(), x1, y1, x2, y2, 7);
    EXPECT_TRUE(c.guard_intact()) << x1 << "," << y1 << " to " << x2 << "," << y2;
    return c.pixels();
}

TEST(BufDrawLine, DrawsTheListedPixels) {
    using Pixels = std::set<std::pair<int, int>>;
    struct Case {
        int x1, y1, x2, y2;
        Pixels want;
    };
    // Both ends of a line are drawn: x from 0 to 9 makes 10 pixels and the diagonal from 0 to 10
    // makes 11. Each set serves both directions of its line.
    Pixels row;
    for (int x = 0; x <= 9; ++x) row.insert({x, 0});
    Pixels diagonal;
    for (int i = 0; i <= 10; ++i) diagonal.insert({i, i});
    const Case cases[] = {
        {3, 5, 3, 5, {{3, 5}}},
        {0, 0, 9, 0, row},
        {9, 0, 0, 0, row},
        {0, 0, 10, 10, diagonal},
        {10, 10, 0, 0, diagonal},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {4, 1, 4, 4, {{4, 1}, {4, 2}, {4, 3}, {4, 4}}},
        {4, 4, 4, 1, {{4, 1}, {4, 2}, {4, 3}, {4, 4}}},
        {0, 3, 3, 0, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(line_pixels(k.x1, k.y1, k.x2, k.y2), k.want)
            << k.x1 << "," << k.y1 << " to " << k.x2 << "," << k.y2;
    }
}

// Every line from the centre out to every point of a square ring: all octants, and
// major lengths of every residue modulo 4.
TEST(BufDrawLine, EveryMajorPositionGetsExactlyOnePixelInEveryOctant) {
    // With a reach of up to 29 the end points stay between 1 and 59, inside the 64 x 64 canvas.
    const int centre = 30;
    for (int reach = 1; reach <= 29; ++reach) {
        for (int k = -reach; k <= reach; ++k) {
            // One end on each side of the square: right, left, bottom and top. The corners come up
            // twice, which does no harm.
            const int ends[4][2] = {{reach, k}, {-reach, k}, {k, reach}, {k, -reach}};
            for (const auto& e : ends) {
                const int x1 = centre;
                const int y1 = centre;
                const int x2 = centre + e[0];
                const int y2 = centre + e[1];
                const auto pixels = line_pixels(x1, y1, x2, y2);
                const int dx = std::abs(x2 - x1);
                const int dy = std::abs(y2 - y1);
                // An exact diagonal counts as y-major. Both lengths are equal there, so the choice
                // does not change the expected number of pixels.
                const bool x_major = dx > dy;
                const int major_len = x_major ? dx : dy;
                // A line from (30, 30) to (35, 32) has a major length of 5 and must consist of 6
                // pixels, one for each x.
                ASSERT_EQ(pixels.size(), static_cast<size_t>(major_len + 1))
                    << x1 << "," << y1 << " to " << x2 << "," << y2;
                ASSERT_TRUE(pixels.count({x1, y1}) && pixels.count({x2, y2}))
                    << x1 << "," << y1 << " to " << x2 << "," << y2;
                std::map<int, int> minor_at;
                for (const auto& p : pixels) {
                    const int major = x_major ? p.first : p.second;
                    const int minor = x_major ? p.second : p.first;
                    // emplace refuses a key that is already present, so a second pixel at the same
                    // major position is caught here.
                    ASSERT_TRUE(minor_at.emplace(major, minor).second)
                        << x1 << "," << y1 << " to " << x2 << "," << y2 << ": two pixels at "
                        << major;
                    // Close to the ideal line.
                    const double t = static_cast<double>(major - (x_major ? x1 : y1)) /
                                     (x_major ? x2 - x1 : y2 - y1);
                    // On the line from (30, 30) to (35, 32), position x = 32 gives t = 2 / 5 = 0.4
                    // and an ideal y of 30.8. Rows 30 and 31 pass and row 32 is too far off.
                    const double ideal = (x_major ? y1 : x1) + t * (x_major ? y2 - y1 : x2 - x1);
                    ASSERT_LE(std::fabs(minor - ideal), 1.0)
                        << x1 << "," << y1 << " to " << x2 << "," << y2 << " at " << major;
                }
                // Connected: neighbouring positions differ by at most one on the minor axis.
                int previous = minor_at.begin()->second;
                // The map yields positions in ascending order, which makes each entry the
                // neighbour of the one before. The first is compared with itself.
                for (const auto& [major, minor] : minor_at) {
                    ASSERT_LE(std::abs(minor - previous), 1)
                        << x1 << "," << y1 << " to " << x2 << "," << y2 << " at " << major;
                    previous = minor;
                }
                // A line must not depend on which end it starts from, so ties in rounding have to
                // fall the same way in both directions.
                ASSERT_EQ(line_pixels(x2, y2, x1, y1), pixels)
                    << x2 << "," << y2 << " to " << x1 << "," << y1 << " differs from its reverse";
            }
        }
    }
}

TEST(BufDrawBox, DrawsTheOutlineOnly) {
    Canvas c(6, 4);
    buf_draw_box(c.buf(), c.pitch(), 0, 0, 4, 2, 3);
    const auto pixels = c.pixels();
    // Right and bottom are inclusive: the box is 5 wide and 3 high, so two rows of 5 plus 2 side
    // pixels make 12.
    EXPECT_EQ(pixels.size(), 12u);
    for (const auto& [x, y] : pixels) EXPECT_TRUE(x == 0 || x == 4 || y == 0 || y == 2);
    EXPECT_EQ(c.at(1, 1), 0);
    EXPECT_EQ(c.at(3, 1), 0);
    EXPECT_TRUE(c.guard_intact());
}

TEST(BufDrawBox, ShadedBoxGivesTheCornersTheirColours) {
    Canvas c(5, 4);
    // The canvas is exactly as large as the box, so an edge drawn one pixel too far lands in the
    // guard. Colour 1 goes to the left and top edges, colour 2 to the right and bottom ones.
    buf_draw_shaded_box(c.buf(), c.pitch(), 0, 0, 4, 3, 1, 2);
    EXPECT_EQ(c.at(0, 0), 1);  // top-left
    EXPECT_EQ(c.at(4, 0), 1);  // top-right: top edge drawn after the right edge
    EXPECT_EQ(c.at(0, 3), 2);  // bottom-left: bottom edge drawn last
    EXPECT_EQ(c.at(4, 3), 2);  // bottom-right
    EXPECT_EQ(c.at(0, 1), 1);
    EXPECT_EQ(c.at(4, 1), 2);
    EXPECT_EQ(c.at(2, 0), 1);
    EXPECT_EQ(c.at(2, 3), 2);
    EXPECT_EQ(c.at(2, 1), 0);
    EXPECT_TRUE(c.guard_intact());
}

TEST(BufDrawBox, DegenerateBoxesStayOnTheirCorners) {
    struct Case {
        int left, top, right, bottom;
        size_t pixels;
    };
    // In turn a single point, a flat row from x 1 to 5, a column from y 0 to 4, and a 2 x 2 box
    // that is all outline. Edges that fall on each other must not spill past the corners.
    const Case cases[] = {{2, 2, 2, 2, 1}, {1, 2, 5, 2, 5}, {3, 0, 3, 4, 5}, {1, 1, 2, 2, 4}};
    for (const Case& k : cases) {
        Canvas c(7, 6);
        buf_draw_box(c.buf(), c.pitch(), k.left, k.top, k.right, k.bottom, 4);
        EXPECT_EQ(c.pixels().size(), k.pixels)
            << k.left << "," << k.top << "-" << k.right << "," << k.bottom;
        EXPECT_TRUE(c.guard_intact());
    }
}

// Draws a circle in the middle of a square canvas and returns its pixels relative to the centre.
// The canvas reaches exactly centre pixels each way, so a circle that exceeds that distance hits
// the guard.
std::set<std::pair<int, int>> circle_pixels(int radius, int centre = 40) {
    Canvas c(2 * centre + 1, 2 * centre + 1);
    buf_draw_circle(c.buf(), c.pitch(), centre, centre, radius, 6);
    EXPECT_TRUE(c.guard_intact()) << "radius " << radius;
    std::set<std::pair<int, int>> out;
    for (const auto& [x, y] : c.pixels()) out.insert({x - centre, y - centre});
    return out;
}

TEST(BufDrawCircle, RadiusOneSetsTheEightNeighbours) {
    std::set<std::pair<int, int>> want;
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            if (x != 0 || y != 0) want.insert({x, y});
        }
    }
    EXPECT_EQ(circle_pixels(1), want);
}

TEST(BufDrawCircle, RadiusFiveReachesItsExtremes) {
    const auto pixels = circle_pixels(5);
    // The flat parts of the outline are five pixels long: even (5, 2), at a distance of about
    // 5.39, still belongs to it.
    for (int k = -2; k <= 2; ++k) {
        EXPECT_TRUE(pixels.count({5, k}) && pixels.count({-5, k})) << "row " << k;
        EXPECT_TRUE(pixels.count({k, 5}) && pixels.count({k, -5})) << "column " << k;
    }
}

TEST(BufDrawCircle, OutlinesStayOnTheirRadiusInsideTheirSquare) {
    // Radius 39 is the largest tried, one less than the default centre of 40, so every outline
    // should fit its canvas.
    for (int radius = 1; radius <= 39; ++radius) {
        const auto pixels = circle_pixels(radius);
        EXPECT_FALSE(pixels.count({0, 0})) << "radius " << radius;
        for (const auto& [x, y] : pixels) {
            ASSERT_LE(std::abs(x), radius) << "radius " << radius;
            ASSERT_LE(std::abs(y), radius) << "radius " << radius;
            const double distance = std::sqrt(static_cast<double>(x * x + y * y));
            // Pixels may lie off the true radius by less than one. At radius 1 the corner (1, 1)
            // is at about 1.41 and passes.
            ASSERT_LT(std::fabs(distance - radius), 1.0)
                << "radius " << radius << " pixel " << x << "," << y;
            // Checking both mirror images for every pixel also proves the opposite one, because
            // the mirror of a mirror is looked up in turn.
            ASSERT_TRUE(pixels.count({-x, y}) && pixels.count({x, -y}))
                << "radius " << radius << " pixel " << x << "," << y << " has no mirror";
        }
        // Every row and column the circle spans is reached on both sides.
        for (int k = -radius; k <= radius; ++k) {
            bool row = false;
            bool column = false;
            for (const auto& [x, y] : pixels) {
                row = row || y == k;
                column = column || x == k;
            }
            ASSERT_TRUE(row && column) << "radius " << radius << " misses line " << k;
        }
    }
}

TEST(BufDrawCircle, RadiusZeroIsTheCentreAndNegativeIsNothing) {
    // With centre 0 the canvas is a single pixel, so anything beyond the centre itself would
    // damage the guard. A negative radius must draw nothing at all.
    EXPECT_EQ(circle_pixels(0, 0), (std::set<std::pair<int, int>>{{0, 0}}));
    EXPECT_TRUE(circle_pixels(-1, 3).empty());
    EXPECT_TRUE(circle_pixels(-3, 3).empty());
}

TEST(BufLighten, TakesEachPixelsIntensityEntry147) {
    // Entry 147 of each colour is set to 255 minus the colour, so the expected result can be
    // computed. The table is global and keeps these values after the test.
    for (int c = 0; c < 256; ++c)
        color_intensity_table[c][147] = static_cast<unsigned char>(255 - c);
    color_intensity_table[9][146] = 1;
    color_intensity_table[9][148] = 1;
    Canvas canvas(5, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) canvas.at(x, y) = static_cast<unsigned char>(y * 5 + x + 5);
    }
    // Starting one byte in, with width 3 and height 2, covers columns 1 to 3 of the first two
    // rows. Pixel (1, 0) goes from 6 to 249, while column 0, column 4 and the last row keep their
    // values.
    buf_lighten(canvas.buf() + 1, 3, 2, canvas.pitch());
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const int before = y * 5 + x + 5;
            const bool inside = x >= 1 && x <= 3 && y <= 1;
            EXPECT_EQ(canvas.at(x, y), inside ? 255 - before : before) << x << "," << y;
        }
    }
    EXPECT_TRUE(canvas.guard_intact());
}

TEST(BufSwapColours, ExchangesTwoColours) {
    struct Case {
        int a, b;
    };
    // Swapping 1 and 2 must give 2, 1, 3, 2, 1, 0; replacing one colour after the other would
    // merge the two. The pair 1, 1 changes nothing, and for 3, 7 only the threes change, as there
    // is no 7 in the row.
    const Case cases[] = {{1, 2}, {2, 1}, {1, 1}, {3, 7}};
    const unsigned char start[6] = {1, 2, 3, 1, 2, 0};
    for (const Case& k : cases) {
        Canvas c(6, 1);
        for (int x = 0; x < 6; ++x) c.at(x, 0) = start[x];
        buf_swap_colours(c.buf(), 6, 1, c.pitch(), k.a, k.b);
        for (int x = 0; x < 6; ++x) {
            int want = start[x];
            if (want == k.a) {
                want = k.b;
            } else if (want == k.b) {
                want = k.a;
            }
            EXPECT_EQ(c.at(x, 0), want) << "a " << k.a << " b " << k.b << " at " << x;
        }
    }
}

TEST(BufOutline, SinglePixelGetsItsEightNeighbours) {
    Canvas c(5, 5);
    c.at(2, 2) = 1;
    // Freshly painted outline pixels must not count as part of the shape, or the colour would go
    // on spreading beyond the eight neighbours.
    buf_outline(c.buf(), 5, 5, c.pitch(), 9);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            int want = 0;
            if (std::abs(x - 2) <= 1 && std::abs(y - 2) <= 1) want = 9;
            if (x == 2 && y == 2) want = 1;
            EXPECT_EQ(c.at(x, y), want) << x << "," << y;
        }
    }
    EXPECT_TRUE(c.guard_intact());
}

TEST(BufOutline, ShapesAtTheEdgesNeverPaintOutsideTheRectangle) {
    struct Case {
        int x, y;
    };
    // Corners, edges and a pixel next to an edge.
    const Case cases[] = {{0, 0}, {4, 0}, {0, 4}, {4, 4}, {2, 0}, {0, 2}, {4, 2}, {2, 4}, {1, 1}};
    for (const Case& k : cases) {
        // The rectangle sits inside a larger image: everything around it must stay 0.
        Canvas c(9, 9);
        // The rectangle covers x and y from 2 to 6 of the canvas. A shape pixel at its corner (0,
        // 0) has neighbours at canvas column 1 and row 1, which must stay untouched although they
        // are valid memory, so the guard alone would not reveal a mistake.
        unsigned char* rect = &c.at(2, 2);
        c.at(2 + k.x, 2 + k.y) = 1;
        buf_outline(rect, 5, 5, c.pitch(), 9);
        EXPECT_TRUE(c.guard_intact());
        for (const auto& [x, y] : c.pixels()) {
            EXPECT_TRUE(x >= 2 && x <= 6 && y >= 2 && y <= 6)
                << "shape at " << k.x << "," << k.y << " painted " << x - 2 << "," << y - 2;
        }
    }
}

TEST(BufOutline, BordersAShapeWithOnePixel) {
    // A 3x2 block inside a 7x6 rectangle gets its 5x4 ring.
    Canvas c(7, 6);
    for (int y = 2; y <= 3; ++y) {
        for (int x = 2; x <= 4; ++x) c.at(x, y) = 1;
    }
    buf_outline(c.buf(), 7, 6, c.pitch(), 9);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 7; ++x) {
            // The later test wins: first the 5 x 4 area is set to 9, then the 3 x 2 block inside
            // it back to 1. That leaves 20 - 6 = 14 outline pixels.
            int want = 0;
            if (x >= 1 && x <= 5 && y >= 1 && y <= 4) want = 9;
            if (x >= 2 && x <= 4 && y >= 2 && y <= 3) want = 1;
            EXPECT_EQ(c.at(x, y), want) << x << "," << y;
        }
    }
}

TEST(BufPrimitives, EmptyRectanglesWriteNothing) {
    // Negative sizes are treated like zero, so no routine may take them as a large unsigned count.
    const int sizes[][2] = {{0, 3}, {3, 0}, {-2, 3}, {3, -2}};
    const unsigned char src[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const unsigned char mask[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const std::vector<unsigned char> pattern = make_pattern(2, 2);
    for (const auto& s : sizes) {
        const int w = s[0];
        const int h = s[1];
        // All the routines draw on the same canvas, so a failure names the size but not the
        // routine. Background 5 is also one of the two colours to swap, so a swap that touched any
        // pixel would turn it into 6.
        Canvas c(4, 4, 5);
        buf_fill(c.buf(), w, h, c.pitch(), 1);
        buf_fill_pattern(c.buf(), w, h, c.pitch(), pattern.data(), 0, 0);
        buf_copy(src, w, h, 4, c.buf(), c.pitch());
        buf_copy_transparent(src, w, h, 4, c.buf(), c.pitch());
        buf_copy_mirrored_transparent(src, w, h, 4, c.buf(), c.pitch());
        buf_copy_masked(src, w, h, 4, mask, 4, c.buf(), c.pitch());
        buf_copy_masked_transparent(src, w, h, 4, mask, 4, c.buf(), c.pitch());
        buf_lighten(c.buf(), w, h, c.pitch());
        buf_swap_colours(c.buf(), w, h, c.pitch(), 5, 6);
        buf_outline(c.buf(), w, h, c.pitch(), 1);
        EXPECT_TRUE(c.pixels(5).empty()) << w << "x" << h;
        EXPECT_TRUE(c.guard_intact()) << w << "x" << h;
    }
}

}  // namespace
