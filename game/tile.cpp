#include "game/tile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <numbers>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "game/art.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/light.h"
#include "game/map.h"
#include "game/object.h"
#include "plib/color.h"
#include "plib/draw.h"

const int tile_dir_x[6] = {16, 32, 16, -16, -32, -16};
const int tile_dir_y[6] = {-12, 0, 12, 12, 0, -12};

namespace {

// The band at the top of a hex cell where its neighbours' corners reach in:
// kMaskUpperLeft and kMaskUpperRight mark their parts.
constexpr int kMaskRows = 12;
constexpr int kMaskUpperLeft = 1;
constexpr int kMaskUpperRight = 2;

// How far the scroll limits keep a centre from the grid's sides, beyond the
// half view the view centre needs.
constexpr int kLimitColumnMargin = 6;
constexpr int kLimitRowMargin = 7;
// A centre may not move farther than this from the player.
constexpr int kPlayerReachX = 480;
constexpr int kPlayerReachY = 400;

// The 5-bit colours of the overlay cells: free, occupied, blocked.
constexpr int kFreeCellColour = (4 << 10) | (4 << 5) | 4;
constexpr int kOccupiedCellColour = 31;
constexpr int kBlockedCellColour = 31 << 10;
// Colours from here on cycle and are drawn at every light as they are.
constexpr int kTileFirstCyclingColour = 229;

typedef int (*RedrawFunc)(const Rect* rect, int elevation);

uint32_t* g_squares[kTileElevations];
int g_square_width = kSquareGridWidth;
int g_square_height = kSquareGridHeight;
int g_square_count = kSquareCount;
int g_grid_width = kTileGridWidth;
int g_grid_height = kTileGridHeight;
int g_grid_count = kTileCount;
unsigned char* g_buffer;
int g_buffer_width;
int g_buffer_height;
int g_pitch;
TileBlitFunc g_blit;
Rect g_window_rect;

// The view centre: its tile, the centre row R and the even mirrored column M
// whose cell lies at the origin; the same for the squares.
int g_center_tile;
int g_center_row;
int g_center_mcol;
int g_origin_x;
int g_origin_y;
int g_square_center_row;
int g_square_center_mcol;
int g_square_origin_x;
int g_square_origin_y;

// A centre must lie strictly between the lowest and highest mirrored column
// and row while the limits are in force.
int g_low_mcol;
int g_high_mcol;
int g_low_row;
int g_high_row;
bool g_limits_in_force;

bool g_refresh_enabled = true;
RedrawFunc g_redraw;
bool g_roofs_visible = true;
bool g_grid_visible;
bool g_scroll_blocking = true;
bool g_scroll_limiting = true;

// The tile offset of each direction, by column parity (0 even, 1 odd).
int g_dir_offsets[2][6];
unsigned char g_hex_mask[kMaskRows][kTileCellWidth];

// The overlay cells, and the blend of the free cell's grey.
unsigned char g_cell_free[kTileCellHeight * kTileCellWidth];
unsigned char g_cell_occupied[kTileCellHeight * kTileCellWidth];
unsigned char g_cell_blocked[kTileCellHeight * kTileCellWidth];
int g_free_colour = -1;
unsigned char* g_free_blend;
unsigned char g_level_table[256];

int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

bool on_grid(int tile) { return tile >= 0 && tile < g_grid_count; }

bool valid_elevation(int elevation) { return elevation >= 0 && elevation < kTileElevations; }

int parity_of(int tile) { return (tile % g_grid_width) & 1; }

int mirrored_column(int tile) { return g_grid_width - 1 - tile % g_grid_width; }

// The centre of the tile's cell; the tile must be on the grid.
void cell_centre(int tile, int* x, int* y) {
    tile_coordinates(tile, x, y, 0);
    *x += kTileCellWidth / 2;
    *y += kTileCellHeight / 2;
}

void build_direction_tables() {
    const int w = g_grid_width;
    const int even[6] = {-1, w - 1, w, w + 1, 1, -w};
    const int odd[6] = {-w - 1, -1, w, 1, 1 - w, -w};
    std::copy(std::begin(even), std::end(even), g_dir_offsets[0]);
    std::copy(std::begin(odd), std::end(odd), g_dir_offsets[1]);
}

void build_hex_mask() {
    std::memset(g_hex_mask, 0, sizeof g_hex_mask);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < kTileCellWidth; ++x) {
            if (x < 16 - 4 * y) g_hex_mask[y][x] = kMaskUpperLeft;
            if (x > 16 + 4 * y) g_hex_mask[y][x] = kMaskUpperRight;
        }
    }
}

void draw_cell_outline(unsigned char* cell, int colour) {
    static const int kLines[6][4] = {{16, 0, 31, 4},  {31, 4, 31, 12}, {31, 12, 16, 15},
                                     {0, 12, 16, 15}, {0, 4, 0, 12},   {16, 0, 0, 4}};
    std::memset(cell, 0, kTileCellHeight * kTileCellWidth);
    for (const auto& l : kLines) buf_draw_line(cell, kTileCellWidth, l[0], l[1], l[2], l[3], colour);
}

void build_overlay_cells() {
    // The blend of an earlier start goes back first: the palette may have changed.
    if (g_free_blend != nullptr) color_release_blend_table(g_free_colour);
    g_free_colour = color_rgb555_to_index(kFreeCellColour);
    draw_cell_outline(g_cell_free, g_free_colour);
    draw_cell_outline(g_cell_occupied, color_rgb555_to_index(kOccupiedCellColour));
    int red = color_rgb555_to_index(kBlockedCellColour);
    draw_cell_outline(g_cell_blocked, red);
    for (int y = 0; y < kTileCellHeight; ++y) {
        unsigned char* row = g_cell_blocked + y * kTileCellWidth;
        int first = -1;
        int last = -1;
        for (int x = 0; x < kTileCellWidth; ++x) {
            if (row[x] != 0) {
                if (first < 0) first = x;
                last = x;
            }
        }
        if (first >= 0) std::memset(row + first, red, static_cast<size_t>(last - first + 1));
    }

    // The grey cell darkens what lies under its outline by a blend toward its
    // own colour, at the level its brightness gives.
    g_free_blend = color_get_blend_table(g_free_colour);
    for (int c = 0; c < 256; ++c) {
        int rgb = color_index_to_rgb555(c);
        int r = (rgb >> 10) & 31;
        int g = (rgb >> 5) & 31;
        int b = rgb & 31;
        g_level_table[c] = static_cast<unsigned char>(((3 * r + 6 * g + b) / 10) >> 2);
    }
    g_level_table[0] = 0;
}

void compute_scroll_limits() {
    int t1 = tile_num_at_screen(-320, -240, 0);
    int t2 = tile_num_at_screen(-320, g_buffer_height + 240, 0);
    g_low_mcol = std::abs((g_grid_width - 1 - t2 % g_grid_width) - g_center_mcol) + kLimitColumnMargin;
    g_low_row = std::abs(g_center_row - t1 / g_grid_width) + kLimitRowMargin;
    g_high_mcol = g_grid_width - g_low_mcol - 1;
    g_high_row = g_grid_height - g_low_row - 1;
    if (g_low_mcol % 2 == 0) ++g_low_mcol;
    if (g_high_mcol % 2 == 0) --g_low_mcol;
    g_limits_in_force = true;
}

int refresh_game(const Rect* rect, int elevation) {
    Rect r;
    if (rect == nullptr || rect_intersect(rect, &g_window_rect, &r) != 0) return -1;
    tile_draw_floors(&r, elevation);
    obj_render_pre_roof(&r, elevation);
    tile_draw_roofs(&r, elevation);
    obj_render_post_roof(&r, elevation);
    if (g_blit != nullptr) g_blit(&r);
    return 0;
}

int refresh_editor(const Rect* rect, int elevation) {
    Rect r;
    if (rect == nullptr || rect_intersect(rect, &g_window_rect, &r) != 0) return -1;
    buf_fill(g_buffer + r.top * g_pitch + r.left, r.right - r.left + 1, r.bottom - r.top + 1,
             g_pitch, 0);
    tile_draw_floors(&r, elevation);
    tile_draw_grid(&r, elevation);
    obj_render_pre_roof(&r, elevation);
    tile_draw_roofs(&r, elevation);
    obj_render_post_roof(&r, elevation);
    if (g_blit != nullptr) g_blit(&r);
    return 0;
}

// Letter case of A-Z is ignored, as in every name the configuration holds.
bool equal_folded(const char* a, const char* b) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; *a != '\0' && fold(*a) == fold(*b); ++a, ++b) {
    }
    return fold(*a) == fold(*b);
}

bool is_editor() {
    char* executable = nullptr;
    if (!config_get_string(&game_config, "system", "executable", &executable)) return false;
    return executable != nullptr && equal_folded(executable, "mapper");
}

// The part of a width x height image at (x, y) inside the clip and the view;
// false when nothing is.
bool clip_box(int x, int y, int width, int height, const Rect* clip, Rect* out) {
    Rect box = {x, y, x + width - 1, y + height - 1};
    if (rect_intersect(&box, clip, out) != 0) return false;
    return rect_intersect(out, &g_window_rect, out) == 0;
}

// The part of the rectangle inside the view; false when none is.
bool view_part(const Rect* rect, Rect* out) {
    return rect != nullptr && rect_intersect(rect, &g_window_rect, out) == 0;
}

void draw_hex_cell(int tile, int elevation, const Rect* clip) {
    int x = 0;
    int y = 0;
    if (tile_coordinates(tile, &x, &y, elevation) != 0) return;
    Rect r;
    if (!clip_box(x, y, kTileCellWidth, kTileCellHeight, clip, &r)) return;
    const int offset = (r.top - y) * kTileCellWidth + (r.left - x);
    const int width = r.right - r.left + 1;
    const int height = r.bottom - r.top + 1;
    unsigned char* dst = g_buffer + r.top * g_pitch + r.left;
    if (obj_blocking_at(nullptr, tile, elevation) != nullptr) {
        buf_copy_transparent(g_cell_blocked + offset, width, height, kTileCellWidth, dst, g_pitch);
    } else if (obj_tile_is_occupied(tile, elevation) != 0) {
        buf_copy_transparent(g_cell_occupied + offset, width, height, kTileCellWidth, dst, g_pitch);
    } else if (g_free_blend != nullptr) {
        obj_blit_translucent(g_cell_free + offset, width, height, kTileCellWidth, g_buffer, r.left,
                             r.top, g_pitch, g_free_blend, g_level_table);
    }
}

// Calls visit for each pixel of the line between the two cell centres after
// the first, along the major axis to its end and, with past_end, beyond it;
// visit returns false to stop.
template <typename Visit>
void walk_screen_line(int from, int to, bool past_end, Visit visit) {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    cell_centre(from, &x1, &y1);
    cell_centre(to, &x2, &y2);
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    const int ax = 2 * std::abs(dx);
    const int ay = 2 * std::abs(dy);
    const int sx = dx > 0 ? 1 : (dx < 0 ? -1 : 0);
    const int sy = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
    int x = x1;
    int y = y1;
    if (ay < ax) {
        int error = ay - (ax >> 1);
        while (past_end || x != x2) {
            if (error >= 0) {
                y += sy;
                error -= ax;
            }
            error += ay;
            x += sx;
            if (!visit(x, y, x == x2)) return;
        }
    } else {
        int error = ax - (ay >> 1);
        while (past_end || y != y2) {
            if (error >= 0) {
                x += sx;
                error -= ay;
            }
            error += ax;
            y += sy;
            if (!visit(x, y, y == y2)) return;
        }
    }
}

}  // namespace

int tile_init(uint32_t** squares, int square_width, int square_height, int hex_width,
              int hex_height, unsigned char* buffer, int buffer_width, int buffer_height,
              int pitch, TileBlitFunc blit) {
    if (square_width <= 0 || square_height <= 0 || hex_width <= 0 || hex_height <= 0 ||
        buffer == nullptr || buffer_width <= 0 || buffer_height <= 0) {
        return -1;
    }
    for (int e = 0; e < kTileElevations; ++e) g_squares[e] = squares != nullptr ? squares[e] : nullptr;
    g_square_width = square_width;
    g_square_height = square_height;
    g_square_count = square_width * square_height;
    g_grid_width = hex_width;
    g_grid_height = hex_height;
    g_grid_count = hex_width * hex_height;
    g_buffer = buffer;
    g_buffer_width = buffer_width;
    g_buffer_height = buffer_height;
    g_pitch = pitch;
    g_blit = blit;
    g_window_rect = {0, 0, buffer_width - 1, buffer_height - 1};

    build_direction_tables();
    build_hex_mask();
    build_overlay_cells();

    g_limits_in_force = false;
    tile_set_center(hex_width / 2 + hex_width * (hex_height / 2), kTileCenterForce);
    compute_scroll_limits();
    g_redraw = is_editor() ? refresh_editor : refresh_game;
    return 0;
}

void tile_reset() {}

void tile_enable_refresh() { g_refresh_enabled = true; }
void tile_disable_refresh() { g_refresh_enabled = false; }
int tile_refresh_enabled() { return g_refresh_enabled ? 1 : 0; }

void tile_enable_scroll_blocking() { g_scroll_blocking = true; }
int tile_disable_scroll_blocking(int value) {
    g_scroll_blocking = false;
    return value;
}
int tile_scroll_blocking_enabled() { return g_scroll_blocking ? 1 : 0; }

void tile_enable_scroll_limiting() { g_scroll_limiting = true; }
int tile_disable_scroll_limiting(int value) {
    g_scroll_limiting = false;
    return value;
}
int tile_scroll_limiting_enabled() { return g_scroll_limiting ? 1 : 0; }

void tile_toggle_roofs(const Rect* rect) {
    g_roofs_visible = !g_roofs_visible;
    if (rect != nullptr) tile_refresh_display();
}
int tile_roofs_visible() { return g_roofs_visible ? 1 : 0; }

int tile_toggle_grid() {
    g_grid_visible = !g_grid_visible;
    return g_grid_visible ? 1 : 0;
}
void tile_show_grid() { g_grid_visible = true; }
void tile_hide_grid() { g_grid_visible = false; }
int tile_grid_visible() { return g_grid_visible ? 1 : 0; }

void tile_refresh_rect(const Rect* rect, int elevation) {
    if (g_refresh_enabled && g_redraw != nullptr && elevation == map_elevation) {
        g_redraw(rect, elevation);
    }
}

void tile_refresh_display() {
    if (g_refresh_enabled && g_redraw != nullptr) g_redraw(&g_window_rect, map_elevation);
}

int tile_center() { return g_center_tile; }

int tile_set_center(int tile, int flags) {
    if (!on_grid(tile)) return -1;

    if ((flags & kTileCenterForce) == 0 && g_scroll_limiting && obj_dude != nullptr &&
        on_grid(obj_dude->tile)) {
        int tx = 0;
        int ty = 0;
        int px = 0;
        int py = 0;
        tile_coordinates(tile, &tx, &ty, map_elevation);
        tile_coordinates(obj_dude->tile, &px, &py, map_elevation);
        const int dx = std::abs(tx - px);
        const int dy = std::abs(ty - py);
        const bool farther = dx > std::abs(g_origin_x - px) || dy > std::abs(g_origin_y - py);
        if (farther && (dx >= kPlayerReachX || dy >= kPlayerReachY)) return -1;
    }

    if ((flags & kTileCenterForce) == 0 && g_scroll_blocking &&
        obj_tile_has_scroll_blocker(tile, map_elevation) == 0) {
        return -1;
    }

    const int m = mirrored_column(tile);
    const int r = tile / g_grid_width;
    if (g_limits_in_force &&
        !(g_low_mcol < m && m < g_high_mcol && g_low_row < r && r < g_high_row)) {
        return -1;
    }

    g_center_row = r;
    g_center_mcol = m;
    g_origin_x = (g_buffer_width - kTileCellWidth) / 2;
    g_origin_y = (g_buffer_height - kTileCellHeight) / 2;
    if (g_center_mcol & 1) {
        g_center_mcol -= 1;
        g_origin_x -= kTileCellWidth;
    }
    g_square_center_mcol = g_center_mcol / 2;
    g_square_center_row = g_center_row / 2;
    g_square_origin_x = g_origin_x - 16;
    g_square_origin_y = g_origin_y - 2;
    if (g_center_row & 1) {
        g_square_origin_x -= 16;
        g_square_origin_y -= 12;
    }
    g_center_tile = tile;

    if ((flags & kTileCenterRedraw) != 0 && g_refresh_enabled) tile_refresh_display();
    return 0;
}

int tile_scroll_to(int tile, int flags) {
    if (tile == g_center_tile) return -1;
    const int start = g_center_tile;
    int list[200];
    const int count = tile_screen_line_tiles(start, tile, list, 200);
    if (count == 0) return -1;
    int i = 1;
    while (i < count && tile_set_center(list[i], 0) == 0) ++i;
    int result = 0;
    if ((flags & kTileScrollReturn) != 0 && i < count) {
        tile_set_center(start, 0);
        result = -1;
    }
    if ((flags & kTileScrollRedraw) != 0 && g_refresh_enabled) tile_refresh_display();
    return result;
}

int tile_coordinates(int tile, int* x, int* y, int) {
    if (!on_grid(tile) || x == nullptr || y == nullptr) return -1;
    const int r = tile / g_grid_width;
    const int m = mirrored_column(tile);
    const int d = (m - g_center_mcol) / 2;
    int px = g_origin_x + 48 * d;
    int py = g_origin_y - 12 * d;
    if (m & 1) {
        if (m > g_center_mcol) {
            px += 32;
        } else {
            px -= 16;
            py += 12;
        }
    }
    px += 16 * (r - g_center_row);
    py += 12 * (r - g_center_row);
    *x = px;
    *y = py;
    return 0;
}

int tile_num_at_screen(int x, int y, int) {
    int64_t dx = static_cast<int64_t>(x) - g_origin_x;
    int64_t dy = static_cast<int64_t>(y) - g_origin_y;
    const int64_t k = floor_div(dy, 12);
    dx -= 16 * k;
    dy -= 12 * k;
    const int64_t q = floor_div(dx, 64);
    int64_t row = g_center_row + k + q;
    dx -= 64 * q;
    int64_t m = g_center_mcol + 2 * q;
    if (dx >= 32) {
        dx -= 32;
        m += 1;
    }
    switch (g_hex_mask[dy][dx]) {
        case kMaskUpperLeft:
            row -= 1;
            break;
        case kMaskUpperRight:
            m += 1;
            if (m & 1) row -= 1;
            break;
        default:
            break;
    }
    const int64_t column = g_grid_width - 1 - m;
    if (column < 0 || column >= g_grid_width || row < 0 || row >= g_grid_height) return -1;
    return static_cast<int>(row * g_grid_width + column);
}

int square_coordinates(int square, int* x, int* y, int) {
    if (square < 0 || square >= g_square_count || x == nullptr || y == nullptr) return -1;
    const int sm = g_square_width - 1 - square % g_square_width;
    const int sr = square / g_square_width;
    *x = g_square_origin_x + 48 * (sm - g_square_center_mcol) + 32 * (sr - g_square_center_row);
    *y = g_square_origin_y - 12 * (sm - g_square_center_mcol) + 24 * (sr - g_square_center_row);
    return 0;
}

int square_roof_coordinates(int square, int* x, int* y, int elevation) {
    if (square_coordinates(square, x, y, elevation) != 0) return -1;
    *y -= kSquareRoofRise;
    return 0;
}

namespace {

// Worked in 64 bits: for a point far off the view the sums would overflow an
// int on the way, though the column and row themselves always fit.
void square_at(int64_t x, int64_t y_from_origin, int* column, int* row) {
    const int64_t xx = x - g_square_origin_x;
    const int64_t sm = g_square_center_mcol + floor_div(3 * xx - 4 * y_from_origin, 192);
    const int64_t sr = g_square_center_row + floor_div(xx + 4 * y_from_origin, 128);
    *column = static_cast<int>(g_square_width - 1 - sm);
    *row = static_cast<int>(sr);
}

int square_number(int column, int row) {
    if (column < 0 || column >= g_square_width || row < 0 || row >= g_square_height) return -1;
    return row * g_square_width + column;
}

}  // namespace

void square_xy_at_screen(int x, int y, int, int* column, int* row) {
    if (column == nullptr || row == nullptr) return;
    square_at(x, static_cast<int64_t>(y) - g_square_origin_y - 12, column, row);
}

void square_roof_xy_at_screen(int x, int y, int, int* column, int* row) {
    if (column == nullptr || row == nullptr) return;
    square_at(x, static_cast<int64_t>(y) - g_square_origin_y + 84, column, row);
}

int square_num_at_screen(int x, int y, int elevation) {
    int column = 0;
    int row = 0;
    square_xy_at_screen(x, y, elevation, &column, &row);
    return square_number(column, row);
}

int square_roof_num_at_screen(int x, int y, int elevation) {
    int column = 0;
    int row = 0;
    square_roof_xy_at_screen(x, y, elevation, &column, &row);
    return square_number(column, row);
}

int tile_hex_distance(int a, int b) {
    if (!on_grid(a) || !on_grid(b)) return kTileNoDistance;
    // Cube coordinates of the offset grid, whose even columns sit half a
    // hex lower than their odd neighbours.
    const int ca = a % g_grid_width;
    const int cb = b % g_grid_width;
    const int za = a / g_grid_width - (ca + (ca & 1)) / 2;
    const int zb = b / g_grid_width - (cb + (cb & 1)) / 2;
    const int dx = std::abs(ca - cb);
    const int dz = std::abs(za - zb);
    const int dy = std::abs((-ca - za) - (-cb - zb));
    return std::max({dx, dy, dz});
}

int tile_direction_to(int from, int to) {
    if (!on_grid(from) || !on_grid(to)) return 0;
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    tile_coordinates(from, &x1, &y1, 0);
    tile_coordinates(to, &x2, &y2, 0);
    if (x1 == x2) return y2 < y1 ? 0 : 2;
    const int degrees =
        static_cast<int>(std::atan2(static_cast<double>(y1 - y2), static_cast<double>(x2 - x1)) *
                         (180.0 / std::numbers::pi));
    int heading = 90 - degrees;
    if (heading < 0) heading += 360;
    return std::min(heading / 60, 5);
}

int tile_step_in_direction(int tile, int direction, int count) {
    if (direction < 0 || direction > 5 || !on_grid(tile)) return tile;
    for (int i = 0; i < count; ++i) {
        if (tile_is_edge(tile)) break;
        tile += g_dir_offsets[parity_of(tile)][direction];
    }
    return tile;
}

int tile_along_screen_line(int from, int to, int count) {
    if (count <= 0 || from == to || !on_grid(from) || !on_grid(to)) return from;
    int previous = from;
    int counted = 0;
    walk_screen_line(from, to, true, [&](int x, int y, bool) {
        const int t = tile_num_at_screen(x, y, 0);
        // Past the grid's side there is no tile to move on to.
        if (t == -1) return false;
        if (t == previous) return true;
        previous = t;
        ++counted;
        return counted < count && !tile_is_edge(t);
    });
    return previous;
}

int tile_screen_line_tiles(int from, int to, int* out, int max) {
    if (max <= 1 || out == nullptr || !on_grid(from) || !on_grid(to)) return 0;
    out[0] = from;
    int n = 1;
    if (from == to) return n;
    walk_screen_line(from, to, false, [&](int x, int y, bool at_end) {
        const int t = tile_num_at_screen(x, y, 0);
        if (t == to) {
            out[n++] = t;
            return false;
        }
        if (t != out[n - 1] && (n < 2 || t != out[n - 2])) {
            out[n++] = t;
            if (n == max) return false;
        }
        return !at_end;
    });
    return n;
}

int tile_is_edge(int tile) {
    if (tile < 0) return 0;
    if (tile >= g_grid_count) return 1;
    if (tile < g_grid_width || tile >= g_grid_count - g_grid_width) return 1;
    const int column = tile % g_grid_width;
    return column == 0 || column == g_grid_width - 1 ? 1 : 0;
}

namespace {

bool screen_delta(int a, int b, int* dx, int* dy) {
    if (!on_grid(a) || !on_grid(b)) return false;
    int xa = 0;
    int ya = 0;
    int xb = 0;
    int yb = 0;
    tile_coordinates(a, &xa, &ya, 0);
    tile_coordinates(b, &xb, &yb, 0);
    *dx = xb - xa;
    *dy = yb - ya;
    return true;
}

}  // namespace

int tile_left_of_row_line(int a, int b) {
    int dx = 0;
    int dy = 0;
    if (!screen_delta(a, b, &dx, &dy)) return 0;
    return dx <= -4 * dy ? 1 : 0;
}

int tile_left_of_column_line(int a, int b) {
    int dx = 0;
    int dy = 0;
    if (!screen_delta(a, b, &dx, &dy)) return 0;
    return static_cast<double>(dx) <= (4.0 / 3.0) * dy ? 1 : 0;
}

void tile_draw_grid(const Rect* rect, int elevation) {
    // Only the part in view can be drawn; the cells around it are still visited.
    Rect r;
    if (!g_grid_visible || g_buffer == nullptr || !view_part(rect, &r)) return;
    for (int y = r.top - 12; y < r.bottom + 12; y += 6) {
        for (int x = r.left - 32; x < r.right + 32; x += 16) {
            const int tile = tile_num_at_screen(x, y, elevation);
            if (tile != -1) draw_hex_cell(tile, elevation, &r);
        }
    }
}

void tile_draw_hex_outline(int tile, int elevation) {
    int x = 0;
    int y = 0;
    if (g_buffer == nullptr || tile_coordinates(tile, &x, &y, elevation) != 0) return;
    draw_hex_cell(tile, elevation, &g_window_rect);
    Rect box;
    if (clip_box(x, y, kTileCellWidth, kTileCellHeight, &g_window_rect, &box) && g_blit != nullptr) {
        g_blit(&box);
    }
}

namespace {

uint32_t* squares_of(int elevation) {
    return valid_elevation(elevation) ? g_squares[elevation] : nullptr;
}

int roof_index(uint32_t word) {
    return static_cast<int>((word & kSquareRoofIndexMask) >> kSquareRoofIndexShift);
}

// Visits every square whose frame, at its place in the view (raised by
// `rise` for roofs), overlaps the rectangle: rows in order and, within a
// row, columns in order, as a whole view is drawn. Frames overlap the parts
// of the grid around their own square, so a square is taken by where its
// frame lies rather than by the square under some point of the rectangle:
// a small redraw that only the edge of a frame reaches must still draw it.
template <typename Visit>
void for_squares_reaching(const Rect* rect, int rise, Visit visit) {
    // The frame's corner, as steps a = sm - SM, b = sr - SR from the
    // square origin, lies at X = 48a + 32b, Y = -12a + 24b; hence
    // X + 4Y = 128b and 3X - 4Y = 192a. The corners of frames that
    // overlap lie in this box:
    const int64_t x_low = int64_t{rect->left} - (kSquareFrameWidth - 1) - g_square_origin_x;
    const int64_t x_high = int64_t{rect->right} - g_square_origin_x;
    const int64_t y_low = int64_t{rect->top} - (kSquareFrameHeight - 1) - g_square_origin_y + rise;
    const int64_t y_high = int64_t{rect->bottom} - g_square_origin_y + rise;
    auto ceil_div = [](int64_t a, int64_t b) { return -floor_div(-a, b); };
    const int64_t first_b =
        std::max<int64_t>(ceil_div(x_low + 4 * y_low, 128), -g_square_center_row);
    const int64_t last_b = std::min<int64_t>(floor_div(x_high + 4 * y_high, 128),
                                             g_square_height - 1 - g_square_center_row);
    for (int64_t b = first_b; b <= last_b; ++b) {
        // Along a row X moves 48 and Y -12 a step.
        int64_t low_a = std::max(ceil_div(x_low - 32 * b, 48), ceil_div(24 * b - y_high, 12));
        int64_t high_a = std::min(floor_div(x_high - 32 * b, 48), floor_div(24 * b - y_low, 12));
        // Columns run against the mirrored column.
        low_a = std::max<int64_t>(low_a, -g_square_center_mcol);
        high_a = std::min<int64_t>(high_a, g_square_width - 1 - g_square_center_mcol);
        const int row = static_cast<int>(g_square_center_row + b);
        for (int64_t a = high_a; a >= low_a; --a) {
            const int column = g_square_width - 1 - static_cast<int>(g_square_center_mcol + a);
            visit(row * g_square_width + column);
        }
    }
}

}  // namespace

void tile_fill_roof(int column, int row, int elevation, int show) {
    uint32_t* squares = squares_of(elevation);
    if (squares == nullptr) return;
    // A work list rather than recursion: one roof may cover the whole map.
    // It keeps its room from one fill to the next.
    static std::vector<std::pair<int, int>> pending;
    pending.clear();
    pending.emplace_back(column, row);
    while (!pending.empty()) {
        auto [c, r] = pending.back();
        pending.pop_back();
        if (c < 0 || c >= g_square_width || r < 0 || r >= g_square_height) continue;
        uint32_t& word = squares[r * g_square_width + c];
        if (roof_index(word) == kSquareNoRoof) continue;
        if (show == 0) {
            if ((word & (kSquareRoofHidden | kSquareRoofFillStop)) != 0) continue;
            word |= kSquareRoofHidden;
        } else {
            if ((word & kSquareRoofHidden) == 0) continue;
            word &= ~kSquareRoofHidden;
        }
        pending.emplace_back(c, r + 1);
        pending.emplace_back(c, r - 1);
        pending.emplace_back(c + 1, r);
        pending.emplace_back(c - 1, r);
    }
}

int tile_squares_in_rect(const Rect* rect, int elevation, int* out, int max) {
    if (rect == nullptr || out == nullptr || squares_of(elevation) == nullptr) return 0;
    int count = 0;
    for_squares_reaching(rect, 0, [&](int square) {
        if (count >= max) return;
        int x = 0;
        int y = 0;
        square_coordinates(square, &x, &y, elevation);
        if (x >= rect->left && y >= rect->top && x + kSquareFrameWidth - 1 <= rect->right &&
            y + kSquareFrameHeight - 1 <= rect->bottom) {
            out[count++] = square;
        }
    });
    return count;
}

namespace {

// The light map of a floor frame: one level per pixel, filled from the
// lights of ten hexes around the square by ten triangles of 13 rows.
constexpr int kLightMapWidth = 80;
constexpr int kLightMapHeight = 37;

// The ten vertices: their pixel in the frame and their hex from the hex b
// under vertex 2, by b's column parity (written for a grid width of 200).
struct Vertex {
    int x;
    int y;
    int even_rows;
    int even_columns;
    int odd_rows;
    int odd_columns;
};
// Offsets as rows and columns, so that they follow the grid width.
const Vertex kVertices[10] = {
    {16, 0, 0, -1, -1, -1}, {48, 0, 0, -2, 0, -2}, {0, 12, 0, 0, 0, 0},   {32, 12, 1, -1, 0, -1},
    {64, 12, 1, -2, 1, -2}, {16, 24, 1, 0, 1, 0},  {48, 24, 2, -1, 1, -1}, {80, 24, 2, -2, 2, -2},
    {32, 36, 2, 0, 2, 0},   {64, 36, 3, -1, 2, -1},
};

// A triangle: the vertex its rows start from, the vertex its rows run
// towards, and the two vertices its pixels run between.
struct Triangle {
    int start;
    int row_end;
    int across_from;
    int across_to;
    bool up;
};
// Pointing up as (left base, right base, apex), down as (top left, bottom
// apex, top right); later triangles overwrite earlier ones.
const Triangle kTriangles[10] = {
    {0, 2, 2, 3, true}, {1, 3, 3, 4, true}, {3, 5, 5, 6, true},   {4, 6, 6, 7, true},
    {6, 8, 8, 9, true}, {0, 3, 0, 1, false}, {2, 5, 2, 3, false}, {3, 6, 3, 4, false},
    {5, 8, 5, 6, false}, {6, 9, 6, 7, false},
};
// Each row: move the write position, then write this many cells.
constexpr int kTriangleRows = 13;
const int kUpSpans[kTriangleRows][2] = {{-1, 2},  {78, 2},  {76, 6},  {73, 8},  {71, 10},
                                        {68, 14}, {65, 16}, {63, 18}, {61, 20}, {58, 24},
                                        {55, 26}, {53, 28}, {50, 32}};
const int kDownSpans[kTriangleRows][2] = {{0, 32},  {48, 32}, {49, 30}, {52, 26}, {55, 24},
                                          {57, 22}, {60, 18}, {63, 16}, {65, 14}, {67, 12},
                                          {70, 8},  {73, 6},  {75, 4}};

int tile_art_id(int index) { return art_id(kArtTypeTiles, index, 0, 0, 0); }

// The frame of a locked piece of art, with its lock; released on leaving.
struct LockedFrame {
    CacheEntry* handle = nullptr;
    Art* art = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;

    LockedFrame(int fid, int frame, int rotation) {
        if (art_is_hidden((fid >> 24) & 0x0F)) return;
        art = art_lock(fid, &handle);
        if (art == nullptr) return;
        pixels = art_frame_data(art, frame, rotation);
        width = art_frame_width(art, frame, rotation);
        height = art_frame_height(art, frame, rotation);
        if (width <= 0 || height <= 0) pixels = nullptr;
    }
    ~LockedFrame() {
        if (art != nullptr) art_unlock(handle);
    }
    LockedFrame(const LockedFrame&) = delete;
    LockedFrame& operator=(const LockedFrame&) = delete;
    bool ok() const { return pixels != nullptr; }
};

// The light map as intensity-table columns, clamped once when it is filled
// rather than once per pixel. Cells no triangle reaches keep what the last
// floor left there.
// A span's levels are stored 32 cells at a time, so the map reaches 32 cells
// past its last.
constexpr int kLevelSpanCells = 32;
unsigned char g_level_map[kLightMapWidth * kLightMapHeight + kLevelSpanCells];

int level_of(int light) { return std::clamp(light >> 9, 0, 128); }

#if defined(__SSE2__)
// Sixteen bytes of 0xFF, then sixteen of 0: the sixteen from 16 - n on mark
// the first n lanes.
alignas(16) const unsigned char kFirstLanes[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// A light and a step split at the level's bit, so that a span's levels can
// be worked in 16-bit lanes: with light = 512 whole + part and step = 512
// whole_step + part_step (0 <= part, part_step < 512), the level of cell i,
// (light + i step) >> 9, is whole + i whole_step + ((part + i part_step) >> 9)
// exactly. For lights of 0..kLightMaxLevel and the steps between them, over
// 32 cells, both sums stay well inside 16 bits.
struct SplitSteps {
    __m128i whole_lanes;  // i whole_step for the eight lanes
    __m128i part_lanes;
    __m128i whole_step8;  // eight cells' step
    __m128i part_step8;
};

SplitSteps split_steps(int step) {
    const __m128i whole = _mm_set1_epi16(static_cast<short>(step >> 9));
    const __m128i part = _mm_set1_epi16(static_cast<short>(step & 511));
    const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    return {_mm_mullo_epi16(whole, lanes), _mm_mullo_epi16(part, lanes), _mm_slli_epi16(whole, 3),
            _mm_slli_epi16(part, 3)};
}

// Writes count levels of a span from light on by the split step, each
// clamped to 0..128 as level_of does; the cells after the span keep what
// they hold. Sixteen cells at a time: the saturating pack clamps below 0 and
// the byte minimum above 128.
void fill_level_span(unsigned char* out, int light, const SplitSteps& steps, int count) {
    const __m128i full = _mm_set1_epi8(static_cast<char>(128));
    __m128i whole = _mm_add_epi16(_mm_set1_epi16(static_cast<short>(light >> 9)), steps.whole_lanes);
    __m128i part = _mm_add_epi16(_mm_set1_epi16(static_cast<short>(light & 511)), steps.part_lanes);
    for (; count > 0; out += 16, count -= 16) {
        const __m128i first = _mm_add_epi16(whole, _mm_srli_epi16(part, 9));
        whole = _mm_add_epi16(whole, steps.whole_step8);
        part = _mm_add_epi16(part, steps.part_step8);
        const __m128i second = _mm_add_epi16(whole, _mm_srli_epi16(part, 9));
        whole = _mm_add_epi16(whole, steps.whole_step8);
        part = _mm_add_epi16(part, steps.part_step8);
        __m128i levels = _mm_min_epu8(_mm_packus_epi16(first, second), full);
        __m128i* cells = reinterpret_cast<__m128i*>(out);
        if (count < 16) {
            const __m128i in_span = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFirstLanes + 16 - count));
            levels = _mm_or_si128(_mm_and_si128(in_span, levels),
                                  _mm_andnot_si128(in_span, _mm_loadu_si128(cells)));
        }
        _mm_storeu_si128(cells, levels);
    }
}
#endif

// Where each row of each triangle lies in the light map: its first cell,
// the cell's column and row, and how many cells it writes.
struct LevelSpan {
    int at;
    int x;
    int y;
    int count;
};
using TriangleSpans = std::array<std::array<LevelSpan, kTriangleRows>, std::size(kTriangles)>;

// Walks the (move, write) pairs once; each row of a triangle lies on the
// next row of the map.
TriangleSpans lay_out_spans() {
    TriangleSpans out{};
    for (size_t t = 0; t < std::size(kTriangles); ++t) {
        const Vertex& v = kVertices[kTriangles[t].start];
        const int (*spans)[2] = kTriangles[t].up ? kUpSpans : kDownSpans;
        int at = v.y * kLightMapWidth + v.x;
        for (int r = 0; r < kTriangleRows; ++r) {
            at += spans[r][0];
            const int y = v.y + r;
            out[t][static_cast<size_t>(r)] = {at, at - y * kLightMapWidth, y, spans[r][1]};
            at += spans[r][1];
        }
    }
    return out;
}
const TriangleSpans kLevelSpans = lay_out_spans();

// Fills the light map's cells in the frame's columns from left and rows from
// top, before right and bottom (all of it when whole). A span wholly outside
// is passed over: no pixel of this frame reads it, and a cell is always
// written again by its own span before a later frame reads it. The lights
// are those of the ten vertices, each within 0..kLightMaxLevel.
template <bool whole>
void fill_light_map(const int (&light)[10], int left, int top, int right, int bottom) {
    for (size_t n = 0; n < std::size(kTriangles); ++n) {
        const Triangle& t = kTriangles[n];
        const int start = light[t.start];
        const int row_step = (light[t.row_end] - start) / kTriangleRows;
        const int pixel_step = (light[t.across_to] - light[t.across_from]) / 32;
#if defined(__SSE2__)
        const SplitSteps steps = split_steps(pixel_step);
#endif
        for (int r = 0; r < kTriangleRows; ++r) {
            const LevelSpan& span = kLevelSpans[n][static_cast<size_t>(r)];
            if (!whole && (span.y < top || span.y >= bottom || span.x >= right ||
                           span.x + span.count <= left)) {
                continue;
            }
            const int value = start + r * row_step;
#if defined(__SSE2__)
            fill_level_span(g_level_map + span.at, value, steps, span.count);
#else
            for (int i = 0; i < span.count; ++i) {
                g_level_map[span.at + i] = static_cast<unsigned char>(level_of(value + i * pixel_step));
            }
#endif
        }
    }
}

// One light's column of the intensity table, with the cycling colours kept
// as they are; built once per pass and level rather than once per frame.
struct Shade {
    int level = -1;
    bool identity = false;
    unsigned char colour[256];

    void set(int light) {
        const int l = level_of(light);
        if (l == level) return;
        level = l;
        identity = true;
        for (int c = 0; c < 256; ++c) {
            colour[c] = c < kTileFirstCyclingColour ? color_intensity_table[c][l]
                                                    : static_cast<unsigned char>(c);
            identity = identity && colour[c] == c;
        }
    }
};

// The eight-pixel words below take byte k of a word as pixel k.
static_assert(std::endian::native == std::endian::little);
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// 0xFF in each byte of v that is not 0, 0x00 in each that is.
uint64_t opaque_bytes(uint64_t v) {
    const uint64_t high = (((v & ~kHighBits) + ~kHighBits) | v) & kHighBits;
    return (high >> 7) * 0xFF;
}

// Copies a frame's opaque pixels, eight at a time: a word that is wholly
// transparent is passed over, one wholly opaque is stored whole (or through
// the shade), a mixed one is merged under its mask.
void blit_shaded(const unsigned char* src, int width, int height, int src_pitch, unsigned char* dst,
                 int dst_pitch, const Shade& shade) {
    for (int j = 0; j < height; ++j, src += src_pitch, dst += dst_pitch) {
        int i = 0;
        for (; i + 8 <= width; i += 8) {
            uint64_t pixels;
            std::memcpy(&pixels, src + i, sizeof pixels);
            if (pixels == 0) continue;
            const uint64_t mask = opaque_bytes(pixels);
            if (!shade.identity) {
                if (mask == ~uint64_t{0}) {
                    for (int k = i; k < i + 8; ++k) dst[k] = shade.colour[src[k]];
                } else {
                    for (int k = i; k < i + 8; ++k) {
                        if (src[k] != 0) dst[k] = shade.colour[src[k]];
                    }
                }
                continue;
            }
            if (mask != ~uint64_t{0}) {
                uint64_t under;
                std::memcpy(&under, dst + i, sizeof under);
                pixels = (pixels & mask) | (under & ~mask);
            }
            std::memcpy(dst + i, &pixels, sizeof pixels);
        }
        for (; i < width; ++i) {
            if (src[i] != 0) dst[i] = shade.colour[src[i]];
        }
    }
}

// Copies a frame's opaque pixels each at its own level of the level map.
void blit_level_mapped(const unsigned char* src, int width, int height, int src_pitch,
                       unsigned char* dst, int dst_pitch, const unsigned char* levels) {
    for (int j = 0; j < height; ++j, src += src_pitch, dst += dst_pitch, levels += kLightMapWidth) {
        int i = 0;
        for (; i + 8 <= width; i += 8) {
            uint64_t pixels;
            std::memcpy(&pixels, src + i, sizeof pixels);
            if (pixels == 0) continue;
            if (opaque_bytes(pixels) == ~uint64_t{0}) {
                for (int k = i; k < i + 8; ++k) dst[k] = color_intensity_table[src[k]][levels[k]];
                continue;
            }
            for (int k = i; k < i + 8; ++k) {
                if (src[k] != 0) dst[k] = color_intensity_table[src[k]][levels[k]];
            }
        }
        for (; i < width; ++i) {
            if (src[i] != 0) dst[i] = color_intensity_table[src[i]][levels[i]];
        }
    }
}

// ---- Floors prepared for a whole pass ----
//
// A redraw of the whole view draws the same few floor frames a few hundred
// times, most at one light. For such a pass each frame's rows are measured
// once (where their opaque pixels begin and end, and whether a transparent
// one lies between) and, for each light a square takes, the frame is lit
// once; a square then copies whole lit rows and passes over the transparent
// corners. A small redraw reaches parts of a few squares only, so it draws
// them directly rather than prepare whole frames.
constexpr int64_t kPreparedPassArea = 4 * kSquareFrameWidth * kSquareFrameHeight;
constexpr int kPreparedFloors = 16;

// The opaque pixels of a frame row lie from first to before end; solid: no
// transparent pixel between.
struct RowSpan {
    int first;
    int end;
    bool solid;
};

// A floor frame measured (and lit at one level) for the current pass. What
// is kept follows from the art's pixels and the intensity table, neither of
// which changes within a pass; its pixels are taken from each square's own
// lock, as the art may move between locks.
struct PreparedFloor {
    int fid = -1;
    int level = -1;  // the level lit holds; -1 when measured only
    int width = 0;
    int height = 0;
    bool identity = false;  // lit is the frame itself
    std::vector<RowSpan> rows;
    std::vector<unsigned char> lit;
};

// Keep their room from one pass to the next.
PreparedFloor g_prepared[kPreparedFloors];
int g_prepared_next;

void forget_prepared_floors() {
    for (PreparedFloor& p : g_prepared) p.fid = -1;
    g_prepared_next = 0;
}

void measure_rows(PreparedFloor& p, const unsigned char* pixels) {
    p.rows.resize(static_cast<size_t>(p.height));
    for (int j = 0; j < p.height; ++j) {
        const unsigned char* row = pixels + static_cast<size_t>(j) * p.width;
        int first = 0;
        while (first < p.width && row[first] == 0) ++first;
        int end = p.width;
        while (end > first && row[end - 1] == 0) --end;
        bool solid = true;
        for (int i = first; i < end; ++i) solid = solid && row[i] != 0;
        p.rows[static_cast<size_t>(j)] = {first, end, solid};
    }
}

// The frame prepared for this pass at the level (-1: measured only).
const PreparedFloor& prepared_floor(int fid, int level, const LockedFrame& frame) {
    for (const PreparedFloor& p : g_prepared) {
        if (p.fid == fid && p.level == level && p.width == frame.width && p.height == frame.height) {
            return p;
        }
    }
    PreparedFloor& p = g_prepared[g_prepared_next];
    g_prepared_next = (g_prepared_next + 1) % kPreparedFloors;
    p.fid = fid;
    p.level = level;
    p.width = frame.width;
    p.height = frame.height;
    measure_rows(p, frame.pixels);
    p.identity = false;
    if (level >= 0) {
        Shade shade;
        shade.set(level << 9);
        p.identity = shade.identity;
        if (!p.identity) {
            const size_t size = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
            p.lit.resize(size);
            for (size_t i = 0; i < size; ++i) p.lit[i] = shade.colour[frame.pixels[i]];
        }
    }
    return p;
}

// Puts each pixel at the level of its cell; with opaque, every pixel is.
void put_level_mapped(unsigned char* out, const unsigned char* pixels, const unsigned char* levels,
                      int count, bool opaque) {
    int i = 0;
    if (opaque) {
#if defined(__SSE2__) && defined(__x86_64__)
        // Eight at a time: a cell's level beside its pixel's colour is the
        // pixel's entry in the table, so interleaving the two rows gives the
        // eight entries' offsets in two words.
        // A row's last eight end at its end, over some already drawn: they
        // are drawn the same again.
        const unsigned char* table = &color_intensity_table[0][0];
        for (; count >= 8 && i < count; i += 8) {
            i = std::min(i, count - 8);
            const __m128i at = _mm_unpacklo_epi8(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(levels + i)),
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + i)));
            const uint64_t low = static_cast<uint64_t>(_mm_cvtsi128_si64(at));
            const uint64_t high = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(at, at)));
            out[i] = table[low & 0xFFFF];
            out[i + 1] = table[(low >> 16) & 0xFFFF];
            out[i + 2] = table[(low >> 32) & 0xFFFF];
            out[i + 3] = table[low >> 48];
            out[i + 4] = table[high & 0xFFFF];
            out[i + 5] = table[(high >> 16) & 0xFFFF];
            out[i + 6] = table[(high >> 32) & 0xFFFF];
            out[i + 7] = table[high >> 48];
        }
#endif
        for (; i < count; ++i) out[i] = color_intensity_table[pixels[i]][levels[i]];
        return;
    }
    for (; i < count; ++i) {
        if (pixels[i] != 0) out[i] = color_intensity_table[pixels[i]][levels[i]];
    }
}

// Puts lit[i] where src[i] is opaque.
void put_opaque(unsigned char* dst, const unsigned char* src, const unsigned char* lit, int count) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lit + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i clear = _mm_cmpeq_epi8(s, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, l)));
    }
#endif
    for (; i < count; ++i) {
        if (src[i] != 0) dst[i] = lit[i];
    }
}

// The part of a prepared frame inside the box (sx, sy, width, height) of the
// frame, drawn at dst (the box's corner in the view): each row's opaque run
// through row(out, j, from, count, solid), out its first pixel in the view,
// j and from its row and column in the frame.
template <typename DrawRow>
void draw_rows(const PreparedFloor& p, int sx, int sy, int width, int height, unsigned char* dst,
               DrawRow row) {
    for (int j = sy; j < sy + height; ++j, dst += g_pitch) {
        const RowSpan& span = p.rows[static_cast<size_t>(j)];
        const int from = std::max(span.first, sx);
        const int to = std::min(span.end, sx + width);
        if (from < to) {
            row(dst + (from - sx), j, from, to - from, span.solid);
        }
    }
}

// Draws a floor frame at (x, y) inside the clip, each pixel at the light of
// the hexes around it.
void draw_floor_lit(int fid, int x, int y, const Rect* clip, int elevation, Shade& shade,
                    bool prepare) {
    LockedFrame frame(fid, 0, 0);
    if (!frame.ok()) return;
    Rect r;
    if (!clip_box(x, y, frame.width, frame.height, clip, &r)) return;
    const int b = tile_num_at_screen(x, y + 13, elevation);
    if (b == -1) return;

    const int parity = parity_of(b);
    const int ambient = light_get_ambient();
    int light[10];
    bool uniform = true;
    for (int v = 0; v < 10; ++v) {
        const Vertex& vx = kVertices[v];
        const int hex = b + (parity == 0 ? vx.even_rows * g_grid_width + vx.even_columns
                                         : vx.odd_rows * g_grid_width + vx.odd_columns);
        light[v] = std::max(ambient, light_get_tile(elevation, hex));
        uniform = uniform && light[v] == light[0];
    }

    const int sx = r.left - x;
    const int sy = r.top - y;
    const int width = r.right - r.left + 1;
    const int height = r.bottom - r.top + 1;
    const unsigned char* src = frame.pixels + sy * frame.width + sx;
    unsigned char* dst = g_buffer + r.top * g_pitch + r.left;
    const bool one_light =
        frame.width > kLightMapWidth || frame.height > kLightMapHeight || uniform;
    if (one_light && prepare) {
        const PreparedFloor& p =
            prepared_floor(fid, level_of(uniform ? light[0] : light[2]), frame);
        const unsigned char* lit = p.identity ? frame.pixels : p.lit.data();
        draw_rows(p, sx, sy, width, height, dst, [&](unsigned char* out, int j, int from, int count, bool solid) {
            const size_t at = static_cast<size_t>(j) * static_cast<size_t>(p.width) + from;
            if (solid) {
                std::memcpy(out, lit + at, static_cast<size_t>(count));
            } else {
                put_opaque(out, frame.pixels + at, lit + at, count);
            }
        });
        return;
    }
    if (one_light) {
        shade.set(uniform ? light[0] : light[2]);
        blit_shaded(src, width, height, frame.width, dst, g_pitch, shade);
        return;
    }

    if (sx == 0 && sy == 0 && width == frame.width && height == frame.height) {
        fill_light_map<true>(light, 0, 0, width, height);
    } else {
        fill_light_map<false>(light, sx, sy, sx + width, sy + height);
    }
    if (prepare) {
        const PreparedFloor& p = prepared_floor(fid, -1, frame);
        draw_rows(p, sx, sy, width, height, dst, [&](unsigned char* out, int j, int from, int count, bool solid) {
            put_level_mapped(out, frame.pixels + static_cast<size_t>(j) * p.width + from,
                             g_level_map + j * kLightMapWidth + from, count, solid);
        });
        return;
    }
    blit_level_mapped(src, width, height, frame.width, dst, g_pitch,
                      g_level_map + sy * kLightMapWidth + sx);
}

// The view rectangle of the player's mask, as any object is placed; false
// when there is no mask or its art cannot be had.
bool mask_rect(Rect* out, LockedFrame& frame) {
    if (!frame.ok()) return false;
    const Object* mask = obj_dude_mask;
    if (mask->tile == -1) {
        *out = {mask->screen_x, mask->screen_y, mask->screen_x + frame.width - 1,
                mask->screen_y + frame.height - 1};
        return true;
    }
    int x = 0;
    int y = 0;
    if (tile_coordinates(mask->tile, &x, &y, mask->elevation) != 0) return false;
    int shift_x = 0;
    int shift_y = 0;
    art_frame_rotation_shift(frame.art, mask->rotation, &shift_x, &shift_y);
    const int cx = x + 16 + shift_x + mask->x_offset;
    const int cy = y + 8 + shift_y + mask->y_offset;
    out->left = cx - frame.width / 2;
    out->top = cy - frame.height + 1;
    out->right = out->left + frame.width - 1;
    out->bottom = cy;
    return true;
}

void blit_lit_part(const LockedFrame& frame, int x, int y, const Rect& part, const Shade& shade) {
    if (part.right < part.left || part.bottom < part.top) return;
    blit_shaded(frame.pixels + (part.top - y) * frame.width + (part.left - x),
                part.right - part.left + 1, part.bottom - part.top + 1, frame.width,
                g_buffer + part.top * g_pitch + part.left, g_pitch, shade);
}

// Draws a roof frame at (x, y) inside the clip; where the player's mask lies
// over it, the roof is cut away through the mask.
void draw_roof_square(int fid, int x, int y, const Rect* clip, int light, const Shade& shade) {
    LockedFrame frame(fid, 0, 0);
    if (!frame.ok()) return;
    Rect r;
    if (!clip_box(x, y, frame.width, frame.height, clip, &r)) return;

    Rect mask_box;
    Rect overlap;
    if (obj_dude_mask != nullptr) {
        LockedFrame mask(obj_dude_mask->fid, obj_dude_mask->frame, obj_dude_mask->rotation);
        if (mask_rect(&mask_box, mask) && rect_intersect(&r, &mask_box, &overlap) == 0) {
            blit_lit_part(frame, x, y, {r.left, r.top, r.right, overlap.top - 1}, shade);
            blit_lit_part(frame, x, y, {r.left, overlap.top, overlap.left - 1, overlap.bottom}, shade);
            blit_lit_part(frame, x, y, {overlap.right + 1, overlap.top, r.right, overlap.bottom}, shade);
            blit_lit_part(frame, x, y, {r.left, overlap.bottom + 1, r.right, r.bottom}, shade);
            obj_blit_masked_lit(frame.pixels + (overlap.top - y) * frame.width + (overlap.left - x),
                                overlap.right - overlap.left + 1, overlap.bottom - overlap.top + 1,
                                frame.width, g_buffer + overlap.top * g_pitch + overlap.left, g_pitch,
                                mask.pixels + (overlap.top - mask_box.top) * mask.width +
                                    (overlap.left - mask_box.left),
                                mask.width, light);
            return;
        }
    }
    blit_lit_part(frame, x, y, r, shade);
}

}  // namespace

void tile_draw_floors(const Rect* rect, int elevation) {
    const uint32_t* squares = squares_of(elevation);
    Rect inside;
    if (squares == nullptr || g_buffer == nullptr || !view_part(rect, &inside)) return;
    rect = &inside;
    Shade shade;
    const int64_t area = (int64_t{rect->right} - rect->left + 1) * (int64_t{rect->bottom} - rect->top + 1);
    const bool prepare = area >= kPreparedPassArea;
    if (prepare) forget_prepared_floors();
    for_squares_reaching(rect, 0, [&](int square) {
        const uint32_t word = squares[square];
        if ((word & kSquareFloorHidden) != 0) return;
        int x = 0;
        int y = 0;
        square_coordinates(square, &x, &y, elevation);
        draw_floor_lit(tile_art_id(static_cast<int>(word & kSquareFloorIndexMask)), x, y, rect,
                       elevation, shade, prepare);
    });
}

void tile_draw_roofs(const Rect* rect, int elevation) {
    const uint32_t* squares = squares_of(elevation);
    Rect inside;
    if (!g_roofs_visible || squares == nullptr || g_buffer == nullptr || !view_part(rect, &inside)) {
        return;
    }
    rect = &inside;
    const int light = light_get_ambient();
    Shade shade;
    shade.set(light);
    for_squares_reaching(rect, kSquareRoofRise, [&](int square) {
        const uint32_t word = squares[square];
        if ((word & kSquareRoofHidden) != 0 || roof_index(word) == kSquareNoRoof) return;
        int x = 0;
        int y = 0;
        square_roof_coordinates(square, &x, &y, elevation);
        draw_roof_square(tile_art_id(roof_index(word)), x, y, rect, light, shade);
    });
}

int tile_roof_pixel_at(int x, int y, int elevation) {
    const uint32_t* squares = squares_of(elevation);
    if (!g_roofs_visible || squares == nullptr) return 0;
    const int square = square_roof_num_at_screen(x, y, elevation);
    if (square == -1) return 0;
    const uint32_t word = squares[square];
    if ((word & kSquareRoofHidden) != 0 || roof_index(word) == kSquareNoRoof) return 0;
    LockedFrame frame(tile_art_id(roof_index(word)), 0, 0);
    if (!frame.ok()) return 0;
    int rx = 0;
    int ry = 0;
    square_roof_coordinates(square, &rx, &ry, elevation);
    const int fx = x - rx;
    const int fy = y - ry;
    if (fx < 0 || fy < 0 || fx >= frame.width || fy >= frame.height) return 0;
    return frame.pixels[fy * frame.width + fx];
}
