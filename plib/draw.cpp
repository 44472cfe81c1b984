#include "plib/draw.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "plib/blit.h"
#include "plib/color.h"

namespace {

// Intensity entry of a colour 19/128 of the way from itself toward white.
constexpr int kLightenLevel = 147;

inline unsigned char* draw_at(unsigned char* buf, ptrdiff_t pitch, int x, int y) {
    return buf + static_cast<ptrdiff_t>(y) * pitch + x;
}

// A row of pixels between two x positions in either order, both included.
void draw_hline(unsigned char* buf, ptrdiff_t pitch, int xa, int xb, int y, unsigned char c) {
    if (xa > xb) std::swap(xa, xb);
    std::memset(draw_at(buf, pitch, xa, y), c, static_cast<size_t>(xb - xa) + 1);
}

// A column of pixels between two y positions in either order, both included, set
// from both ends toward the middle.
void draw_vline(unsigned char* buf, ptrdiff_t pitch, int x, int ya, int yb, unsigned char c) {
    if (ya > yb) std::swap(ya, yb);
    for (int top = ya, bottom = yb; top <= bottom; ++top, --bottom) {
        *draw_at(buf, pitch, x, top) = c;
        *draw_at(buf, pitch, x, bottom) = c;
    }
}

// One of the four runs of a sloped line: where it is, its steps along the major and
// the minor axis, and its error term.
struct LineRun {
    int x;
    int y;
    int major_x;
    int major_y;
    int minor_x;
    int minor_y;
    int64_t err;
};

// Sets count pixels of a run, the first at its start unless skip_start is set
// (another run owns that position). Each step moves along the major axis and, when
// the error term is not negative, also along the minor axis.
void draw_line_run(unsigned char* buf, ptrdiff_t pitch, unsigned char c, LineRun run,
                   int64_t major_len, int64_t minor_len, bool skip_start, int count) {
    int set = 0;
    if (!skip_start) {
        if (count <= 0) return;
        *draw_at(buf, pitch, run.x, run.y) = c;
        ++set;
    }
    while (set < count) {
        run.x += run.major_x;
        run.y += run.major_y;
        if (run.err >= 0) {
            run.x += run.minor_x;
            run.y += run.minor_y;
            run.err -= major_len;
        }
        run.err += minor_len;
        *draw_at(buf, pitch, run.x, run.y) = c;
        ++set;
    }
}

// The pattern block's 16-bit size fields are stored little-endian.
inline int draw_pattern_size(const unsigned char* field) {
    return static_cast<int16_t>(static_cast<uint16_t>(field[0] | (field[1] << 8)));
}

inline int draw_wrap(int value, int size) {
    const int r = value % size;
    return r < 0 ? r + size : r;
}

void draw_copy_scaled(const unsigned char* src, int src_width, int src_height, int src_pitch,
                      unsigned char* dst, int dst_width, int dst_height, int dst_pitch,
                      bool transparent) {
    const int dw = static_cast<int16_t>(dst_width);
    const int dh = static_cast<int16_t>(dst_height);
    if (src_width <= 0 || src_height <= 0 || dw <= 0 || dh <= 0) return;
    // 16.16 steps; the products are taken in 64 bits so that no source size can
    // overflow them. Each block ends at most at the destination size.
    const int64_t step_x = static_cast<int64_t>(dw) * 65536 / src_width;
    const int64_t step_y = static_cast<int64_t>(dh) * 65536 / src_height;
    for (int i = 0; i < src_height; ++i) {
        const int row_from = static_cast<int>((step_y * i) >> 16);
        const int row_to = static_cast<int>((step_y * (i + 1)) >> 16);
        if (row_from == row_to) continue;
        const unsigned char* s = src + static_cast<ptrdiff_t>(i) * src_pitch;
        for (int j = 0; j < src_width; ++j) {
            const unsigned char p = s[j];
            if (transparent && p == 0) continue;
            const int col_from = static_cast<int>((step_x * j) >> 16);
            const int col_to = static_cast<int>((step_x * (j + 1)) >> 16);
            if (col_from == col_to) continue;
            for (int row = row_from; row < row_to; ++row) {
                std::memset(draw_at(dst, dst_pitch, col_from, row), p,
                            static_cast<size_t>(col_to - col_from));
            }
        }
    }
}

}  // namespace

void buf_fill(unsigned char* buf, int width, int height, int pitch, int colour) {
    if (width <= 0 || height <= 0) return;
    const unsigned char c = static_cast<unsigned char>(colour);
    for (int y = 0; y < height; ++y) std::memset(draw_at(buf, pitch, 0, y), c, width);
}

void buf_fill_pattern(unsigned char* buf, int width, int height, int pitch,
                      const unsigned char* pattern, int x_offset, int y_offset) {
    if (width <= 0 || height <= 0 || pattern == nullptr) return;
    const int pw = draw_pattern_size(pattern);
    const int ph = draw_pattern_size(pattern + 2);
    if (pw <= 0 || ph <= 0) return;
    const unsigned char* pixels = pattern + 4;
    const int px0 = draw_wrap(x_offset, pw);
    int py = draw_wrap(y_offset, ph);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = draw_at(buf, pitch, 0, y);
        const unsigned char* prow = pixels + static_cast<ptrdiff_t>(py) * pw;
        int px = px0;
        for (int x = 0; x < width; ++x) {
            row[x] = prow[px];
            if (++px == pw) px = 0;
        }
        if (++py == ph) py = 0;
    }
}

void buf_copy(const unsigned char* src, int width, int height, int src_pitch, unsigned char* dst,
              int dst_pitch) {
    copy_rect(dst, dst_pitch, src, src_pitch, width, height);
}

void buf_copy_transparent(const unsigned char* src, int width, int height, int src_pitch,
                          unsigned char* dst, int dst_pitch) {
    copy_rect_transparent(dst, dst_pitch, src, src_pitch, width, height);
}

void buf_copy_clipped(const unsigned char* src, int src_width, int src_height, int src_x, int src_y,
                      int width, int height, unsigned char* dst, int dst_width, int dst_height,
                      int dst_pitch, int x, int y, bool transparent) {
    if (src == nullptr || dst == nullptr) return;
    // Cut the rectangle to the picture first, then to the buffer.
    if (src_x < 0) {
        width += src_x;
        x -= src_x;
        src_x = 0;
    }
    if (src_y < 0) {
        height += src_y;
        y -= src_y;
        src_y = 0;
    }
    width = std::min(width, src_width - src_x);
    height = std::min(height, src_height - src_y);
    if (x < 0) {
        width += x;
        src_x -= x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        src_y -= y;
        y = 0;
    }
    width = std::min(width, dst_width - x);
    height = std::min(height, dst_height - y);
    if (width <= 0 || height <= 0) return;
    const unsigned char* from = src + static_cast<ptrdiff_t>(src_y) * src_width + src_x;
    unsigned char* to = draw_at(dst, dst_pitch, x, y);
    if (transparent) {
        copy_rect_transparent(to, dst_pitch, from, src_width, width, height);
    } else {
        copy_rect(to, dst_pitch, from, src_width, width, height);
    }
}

void buf_copy_mirrored_transparent(const unsigned char* src, int width, int height, int src_pitch,
                                   unsigned char* dst, int dst_pitch) {
    if (width <= 0 || height <= 0) return;
    for (int y = 0; y < height; ++y) {
        const unsigned char* s = src + static_cast<ptrdiff_t>(y) * src_pitch;
        unsigned char* d = draw_at(dst, dst_pitch, 0, y);
        for (int x = 0; x < width; ++x) {
            const unsigned char p = s[width - 1 - x];
            if (p != 0) d[x] = p;
        }
    }
}

void buf_copy_masked(const unsigned char* src, int width, int height, int src_pitch,
                     const unsigned char* mask, int mask_pitch, unsigned char* dst, int dst_pitch) {
    if (width <= 0 || height <= 0) return;
    for (int y = 0; y < height; ++y) {
        const unsigned char* s = src + static_cast<ptrdiff_t>(y) * src_pitch;
        const unsigned char* m = mask + static_cast<ptrdiff_t>(y) * mask_pitch;
        unsigned char* d = draw_at(dst, dst_pitch, 0, y);
        for (int x = 0; x < width; ++x) {
            if (m[x] != 0) d[x] = s[x];
        }
    }
}

void buf_copy_masked_transparent(const unsigned char* src, int width, int height, int src_pitch,
                                 const unsigned char* mask, int mask_pitch, unsigned char* dst,
                                 int dst_pitch) {
    if (width <= 0 || height <= 0) return;
    for (int y = 0; y < height; ++y) {
        const unsigned char* s = src + static_cast<ptrdiff_t>(y) * src_pitch;
        const unsigned char* m = mask + static_cast<ptrdiff_t>(y) * mask_pitch;
        unsigned char* d = draw_at(dst, dst_pitch, 0, y);
        for (int x = 0; x < width; ++x) {
            if (m[x] != 0 && s[x] != 0) d[x] = s[x];
        }
    }
}

void buf_copy_scaled(const unsigned char* src, int src_width, int src_height, int src_pitch,
                     unsigned char* dst, int dst_width, int dst_height, int dst_pitch) {
    draw_copy_scaled(src, src_width, src_height, src_pitch, dst, dst_width, dst_height, dst_pitch,
                     false);
}

void buf_copy_scaled_transparent(const unsigned char* src, int src_width, int src_height,
                                 int src_pitch, unsigned char* dst, int dst_width, int dst_height,
                                 int dst_pitch) {
    draw_copy_scaled(src, src_width, src_height, src_pitch, dst, dst_width, dst_height, dst_pitch,
                     true);
}

void buf_draw_line(unsigned char* buf, int pitch, int x1, int y1, int x2, int y2, int colour) {
    const unsigned char c = static_cast<unsigned char>(colour);
    if (x1 == x2) {
        draw_vline(buf, pitch, x1, y1, y2, c);
        return;
    }
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (y1 == y2) {
        draw_hline(buf, pitch, x1, x2, y1, c);
        return;
    }
    const int dx = x2 - x1;
    const int dy = std::abs(y2 - y1);
    const int sy = y2 > y1 ? 1 : -1;
    // x-major only when strictly longer: a 45-degree line counts as y-major.
    const bool x_major = dx > dy;
    const int major_len = x_major ? dx : dy;
    const int minor_len = x_major ? dy : dx;
    // Forward steps; backward runs negate them.
    const int major_x = x_major ? 1 : 0;
    const int major_y = x_major ? 0 : sy;
    const int minor_x = x_major ? 0 : 1;
    const int minor_y = x_major ? sy : 0;
    const int mid_x = x1 + (dx >> 1);
    const int mid_y = y1 + sy * (dy >> 1);
    const int mid = major_len >> 1;
    const int minor_mid = minor_len >> 1;
    const int quarter = major_len >> 2;
    const int64_t big = major_len;
    const int64_t small = minor_len;
    // An end run's error term after p major and k minor steps is e0 + p m - k M. The
    // middle runs start with the term that belongs to the middle point as seen from
    // their own end, not with e0: the middle point lies off the line by a different
    // fraction than an end point, and starting it like an end bends the line by two
    // pixels where a middle run meets an end run.
    const int64_t e0 = small - (big >> 1);
    const int64_t forward_mid_err = e0 + mid * small - minor_mid * big;
    const int64_t backward_mid_err = e0 + (big - mid) * small - (small - minor_mid) * big;
    const LineRun from_start = {x1, y1, major_x, major_y, minor_x, minor_y, e0};
    const LineRun from_end = {x2, y2, -major_x, -major_y, -minor_x, -minor_y, e0};
    const LineRun mid_back = {mid_x,    mid_y,    -major_x,        -major_y,
                              -minor_x, -minor_y, backward_mid_err};
    const LineRun mid_forward = {mid_x, mid_y, major_x, major_y, minor_x, minor_y, forward_mid_err};
    // The four runs split the major positions 0..M between them with no gap and no
    // overlap: the start run takes 0..q, the backward middle run q+1..mid, the
    // forward middle run mid+1..M-q-1 and the end run M-q..M (q = M/4), whatever M
    // is modulo 4.
    draw_line_run(buf, pitch, c, from_start, big, small, false, quarter + 1);
    draw_line_run(buf, pitch, c, from_end, big, small, false, quarter + 1);
    draw_line_run(buf, pitch, c, mid_back, big, small, false, mid - quarter);
    draw_line_run(buf, pitch, c, mid_forward, big, small, true, major_len - quarter - 1 - mid);
}

void buf_draw_box(unsigned char* buf, int pitch, int left, int top, int right, int bottom,
                  int colour) {
    buf_draw_shaded_box(buf, pitch, left, top, right, bottom, colour, colour);
}

void buf_draw_shaded_box(unsigned char* buf, int pitch, int left, int top, int right, int bottom,
                         int colour1, int colour2) {
    const unsigned char c1 = static_cast<unsigned char>(colour1);
    const unsigned char c2 = static_cast<unsigned char>(colour2);
    draw_vline(buf, pitch, left, top, bottom, c1);
    draw_vline(buf, pitch, right, top, bottom, c2);
    draw_hline(buf, pitch, left, right, top, c1);
    draw_hline(buf, pitch, left, right, bottom, c2);
}

void buf_draw_circle(unsigned char* buf, int pitch, int x, int y, int radius, int colour) {
    const unsigned char c = static_cast<unsigned char>(colour);
    // A negative radius has no circle to draw; a radius of 0 is the centre alone (the
    // walk's last step would reach the rows above and below it).
    if (radius < 0) return;
    *draw_at(buf, pitch, x, y + radius) = c;
    *draw_at(buf, pitch, x, y - radius) = c;
    if (radius == 0) return;
    int64_t i = 0;
    int64_t j = radius;
    int64_t delta = 2 - 2 * static_cast<int64_t>(radius);
    for (;;) {
        bool step_i;
        bool step_j;
        if (delta < 0) {
            const int64_t d = 2 * delta + 2 * j - 1;
            step_i = true;
            step_j = d > 0;
        } else if (delta > 0) {
            const int64_t d = 2 * delta - 2 * i - 1;
            step_i = d <= 0;
            step_j = true;
        } else {
            step_i = true;
            step_j = true;
        }
        if (step_i) ++i;
        if (step_j) --j;
        if (step_i && step_j) {
            delta += 2 * i - 2 * j + 2;
        } else if (step_i) {
            delta += 2 * i + 1;
        } else {
            delta += 1 - 2 * j;
        }
        const int px = static_cast<int>(i);
        const int py = static_cast<int>(j);
        *draw_at(buf, pitch, x + px, y + py) = c;
        *draw_at(buf, pitch, x + px, y - py) = c;
        *draw_at(buf, pitch, x - px, y - py) = c;
        *draw_at(buf, pitch, x - px, y + py) = c;
        if (j < 0) break;
    }
}

void buf_lighten(unsigned char* buf, int width, int height, int pitch) {
    if (width <= 0 || height <= 0) return;
    for (int y = 0; y < height; ++y) {
        unsigned char* row = draw_at(buf, pitch, 0, y);
        for (int x = 0; x < width; ++x) row[x] = color_intensity_table[row[x]][kLightenLevel];
    }
}

void buf_swap_colours(unsigned char* buf, int width, int height, int pitch, int a, int b) {
    if (width <= 0 || height <= 0) return;
    const unsigned char ca = static_cast<unsigned char>(a);
    const unsigned char cb = static_cast<unsigned char>(b);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = draw_at(buf, pitch, 0, y);
        for (int x = 0; x < width; ++x) {
            if (row[x] == ca) {
                row[x] = cb;
            } else if (row[x] == cb) {
                row[x] = ca;
            }
        }
    }
}

void buf_outline(unsigned char* buf, int width, int height, int pitch, int colour) {
    if (width <= 0 || height <= 0) return;
    const unsigned char c = static_cast<unsigned char>(colour);
    const ptrdiff_t p = pitch;
    // Across the rows: entering a shape paints the pixel before it, leaving one
    // paints the first empty pixel after it. A shape at the left edge has no pixel
    // before it inside the rectangle, so none is painted there.
    for (int y = 1; y < height - 1; ++y) {
        unsigned char* row = draw_at(buf, p, 0, y);
        bool outside = true;
        for (int x = 0; x < width; ++x) {
            if (row[x] != 0) {
                if (outside) {
                    if (x > 0) row[x - 1] = c;
                    outside = false;
                }
            } else if (!outside) {
                row[x] = c;
                outside = true;
            }
        }
    }
    // Down the columns, the same rule; what the first pass painted counts as shape.
    for (int x = 0; x < width; ++x) {
        bool outside = true;
        for (int y = 0; y < height; ++y) {
            unsigned char* pixel = draw_at(buf, p, x, y);
            if (*pixel != 0) {
                if (outside) {
                    if (y > 0) *(pixel - p) = c;
                    outside = false;
                }
            } else if (!outside) {
                *pixel = c;
                outside = true;
            }
        }
    }
}
