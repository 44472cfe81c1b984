// Floors and roofs drawn one pixel at a time, as the map view drew them
// before its passes worked eight pixels at a time, over the squares found by
// trying every square of the grid: the drawing the passes must match byte
// for byte, kept for the tests only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "game/light.h"
#include "game/object.h"
#include "game/tile.h"
#include "plib/color.h"
#include "plib/zeb/rect.h"

namespace tile_reference {

struct RefFrame {
    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;
};

// The hex offsets of a floor's ten light vertices from the hex under its
// vertex 2, as (rows, columns), for an even and an odd column of that hex.
inline constexpr int kVertexHexes[10][4] = {{0, -1, -1, -1}, {0, -2, 0, -2}, {0, 0, 0, 0},
                                            {1, -1, 0, -1},  {1, -2, 1, -2}, {1, 0, 1, 0},
                                            {2, -1, 1, -1},  {2, -2, 2, -2}, {2, 0, 2, 0},
                                            {3, -1, 2, -1}};

// Each floor pixel at its own clamped level of the light map.
class ReferenceDrawing {
 public:
    // The frame of a tile art index; no pixels: nothing to draw.
    using FrameOf = std::function<RefFrame(int index)>;

    ReferenceDrawing(unsigned char* buffer, int width, int height, const uint32_t* squares,
                     int elevation, FrameOf frame_of)
        : buffer_(buffer),
          width_(width),
          height_(height),
          squares_(squares),
          elevation_(elevation),
          frame_of_(std::move(frame_of)) {}

    // The squares are those whose 80 x 36 frame overlaps the clip.
    void floors(const Rect& clip) {
        for (int square : picked(clip, square_coordinates)) {
            const uint32_t word = squares_[square];
            if ((word & kSquareFloorHidden) != 0) continue;
            int x = 0;
            int y = 0;
            square_coordinates(square, &x, &y, elevation_);
            floor(static_cast<int>(word & kSquareFloorIndexMask), x, y, clip);
        }
    }

    void roofs(const Rect& clip) {
        const int light = light_get_ambient();
        for (int square : picked(clip, square_roof_coordinates)) {
            const uint32_t word = squares_[square];
            const int index = static_cast<int>((word & kSquareRoofIndexMask) >> kSquareRoofIndexShift);
            if ((word & kSquareRoofHidden) != 0 || index == kSquareNoRoof) continue;
            int x = 0;
            int y = 0;
            square_roof_coordinates(square, &x, &y, elevation_);
            const RefFrame f = frame_of_(index);
            Rect r;
            if (f.pixels.empty() || !clipped(x, y, f, clip, &r)) continue;
            obj_blit_lit(f.pixels.data() + (r.top - y) * f.width + (r.left - x), r.right - r.left + 1,
                         r.bottom - r.top + 1, f.width, buffer_, r.left, r.top, width_, light);
        }
    }

 private:
    // Every square of the grid in turn, in number order: rows in order and
    // columns in order within a row.
    template <typename Place>
    std::vector<int> picked(const Rect& clip, Place place) const {
        const Rect view = {0, 0, width_ - 1, height_ - 1};
        Rect r;
        if (rect_intersect(&clip, &view, &r) != 0) return {};
        std::vector<int> squares;
        for (int square = 0; square < kSquareCount; ++square) {
            int x = 0;
            int y = 0;
            place(square, &x, &y, elevation_);
            if (x <= r.right && x + kSquareFrameWidth - 1 >= r.left && y <= r.bottom &&
                y + kSquareFrameHeight - 1 >= r.top) {
                squares.push_back(square);
            }
        }
        return squares;
    }

    bool clipped(int x, int y, const RefFrame& f, const Rect& clip, Rect* out) const {
        const Rect box = {x, y, x + f.width - 1, y + f.height - 1};
        const Rect view = {0, 0, width_ - 1, height_ - 1};
        return rect_intersect(&box, &clip, out) == 0 && rect_intersect(out, &view, out) == 0;
    }

    void floor(int index, int x, int y, const Rect& clip) {
        const RefFrame f = frame_of_(index);
        Rect r;
        if (f.pixels.empty() || !clipped(x, y, f, clip, &r)) return;
        const int b = tile_num_at_screen(x, y + 13, elevation_);
        if (b == -1) return;
        int light[10];
        bool uniform = true;
        for (int v = 0; v < 10; ++v) {
            const int* o = kVertexHexes[v];
            const int hex = b % 2 == 0 ? b + o[0] * kTileGridWidth + o[1] : b + o[2] * kTileGridWidth + o[3];
            light[v] = std::max(light_get_ambient(), light_get_tile(elevation_, hex));
            uniform = uniform && light[v] == light[0];
        }
        const unsigned char* src = f.pixels.data() + (r.top - y) * f.width + (r.left - x);
        const int width = r.right - r.left + 1;
        const int height = r.bottom - r.top + 1;
        if (f.width > 80 || f.height > 37 || uniform) {
            obj_blit_lit(src, width, height, f.width, buffer_, r.left, r.top, width_,
                         uniform ? light[0] : light[2]);
            return;
        }
        fill_map(light);
        for (int j = 0; j < height; ++j) {
            for (int i = 0; i < width; ++i) {
                const unsigned char s = src[j * f.width + i];
                const int level = map_[(r.top - y + j) * 80 + (r.left - x + i)] >> 9;
                if (s != 0) {
                    buffer_[(r.top + j) * width_ + r.left + i] =
                        color_intensity_table[s][std::clamp(level, 0, 128)];
                }
            }
        }
    }

    // Ten triangles of 13 rows between the vertices, later ones over earlier
    // ones; each row moves the write position, then writes a span.
    void fill_map(const int (&light)[10]) {
        static const int kPixel[10][2] = {{16, 0},  {48, 0},  {0, 12},  {32, 12}, {64, 12},
                                          {16, 24}, {48, 24}, {80, 24}, {32, 36}, {64, 36}};
        static const int kTriangle[10][4] = {{0, 2, 2, 3}, {1, 3, 3, 4}, {3, 5, 5, 6}, {4, 6, 6, 7},
                                             {6, 8, 8, 9}, {0, 3, 0, 1}, {2, 5, 2, 3}, {3, 6, 3, 4},
                                             {5, 8, 5, 6}, {6, 9, 6, 7}};
        static const int kUp[13][2] = {{-1, 2},  {78, 2},  {76, 6},  {73, 8},  {71, 10},
                                       {68, 14}, {65, 16}, {63, 18}, {61, 20}, {58, 24},
                                       {55, 26}, {53, 28}, {50, 32}};
        static const int kDown[13][2] = {{0, 32},  {48, 32}, {49, 30}, {52, 26}, {55, 24},
                                         {57, 22}, {60, 18}, {63, 16}, {65, 14}, {67, 12},
                                         {70, 8},  {73, 6},  {75, 4}};
        for (int t = 0; t < 10; ++t) {
            const int* tri = kTriangle[t];
            const int (*spans)[2] = t < 5 ? kUp : kDown;
            const int start = light[tri[0]];
            const int row_step = (light[tri[1]] - start) / 13;
            const int pixel_step = (light[tri[3]] - light[tri[2]]) / 32;
            int at = kPixel[tri[0]][1] * 80 + kPixel[tri[0]][0];
            for (int row = 0; row < 13; ++row) {
                at += spans[row][0];
                int value = start + row * row_step;
                for (int i = 0; i < spans[row][1]; ++i, value += pixel_step) map_[at++] = value;
            }
        }
    }

    unsigned char* buffer_;
    int width_;
    int height_;
    const uint32_t* squares_;
    int elevation_;
    FrameOf frame_of_;
    // Cells no triangle reaches keep the last floor's value, as the real map's do.
    static inline int32_t map_[80 * 37];
};

}  // namespace tile_reference
