#include "game/map.h"

#include <cstring>

#include "game/art.h"
#include "game/cycle.h"
#include "game/gmouse.h"
#include "game/object.h"
#include "game/tile.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/screen.h"
#include "plib/zeb/win.h"

namespace {

// The interface bar takes the bottom of the screen below the map view.
constexpr int kInterfaceBarHeight = 100;
constexpr int kMapWindowFlags = kWinDontRaise | kWinHidden;

// Scrolling faster than once per this many milliseconds is refused.
constexpr unsigned int kScrollInterval = 33;
constexpr int kScrollStepX = 32;
constexpr int kScrollStepY = 24;

// All three elevations' squares in one block.
uint32_t g_square_block[kTileElevations][kSquareCount];

typedef void (*MapRedrawFunc)(const Rect* rect);
MapRedrawFunc g_redraw = map_redraw_rect;

unsigned int g_last_scroll_time;

int view_width() { return map_window_rect.right - map_window_rect.left + 1; }
int view_height() { return map_window_rect.bottom - map_window_rect.top + 1; }

// Moves the view's pixels by (-px, -py): what stays in view after a scroll.
void shift_buffer(int px, int py) {
    const int width = view_width();
    const int height = view_height();
    const int pitch = width;
    const size_t block_width = static_cast<size_t>(width - (px < 0 ? -px : px));
    const int block_height = height - (py < 0 ? -py : py);
    const int dst_x = px < 0 ? -px : 0;
    const int src_x = px > 0 ? px : 0;
    auto move_row = [&](int dst_row, int src_row) {
        std::memmove(map_window_buffer + dst_row * pitch + dst_x,
                     map_window_buffer + src_row * pitch + src_x, block_width);
    };
    if (py >= 0) {
        for (int row = 0; row < block_height; ++row) move_row(row, row + py);
    } else {
        for (int row = block_height - 1; row >= 0; --row) move_row(row - py, row);
    }
}

}  // namespace

int map_elevation = 0;
// STUB: map files have not landed; the header of a fresh, empty map.
MapHeader map_header = {kMapVersion, {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}};
uint32_t* map_squares[3] = {g_square_block[0], g_square_block[1], g_square_block[2]};
int map_window = -1;
unsigned char* map_window_buffer = nullptr;
Rect map_window_rect = {0, 0, -1, -1};

// STUB: maps, objects and the interface bar have not landed; the map view's
// window is made with art, tiles and colour cycling only.
int iso_init(int) {
    tile_disable_scroll_blocking(0);
    tile_disable_scroll_limiting(0);
    for (int e = 0; e < kTileElevations; ++e) map_squares[e] = g_square_block[e];

    const int width = screen_rect.right - screen_rect.left + 1;
    const int height = screen_rect.bottom - screen_rect.top + 1 - kInterfaceBarHeight;
    map_window = win_add(0, 0, width, height, kColorWindowBackground, kMapWindowFlags);
    if (map_window == -1) {
        debug_printf("win_add failed in iso_init\n");
        return -1;
    }
    map_window_buffer = win_get_buf(map_window);
    if (map_window_buffer == nullptr) {
        debug_printf("win_get_buf failed in iso_init\n");
        return -1;
    }
    if (win_get_rect(map_window, &map_window_rect) != 0) {
        debug_printf("win_get_rect failed in iso_init\n");
        return -1;
    }
    if (art_init() != 0) {
        debug_printf("art_init failed in iso_init\n");
        return -1;
    }
    debug_printf(">art_init\t\t");
    if (tile_init(map_squares, kSquareGridWidth, kSquareGridHeight, kTileGridWidth, kTileGridHeight,
                  map_window_buffer, view_width(), view_height(), view_width(), map_blit_rect) != 0) {
        debug_printf("tile_init failed in iso_init\n");
        return -1;
    }
    debug_printf(">tile_init\t\t");
    cycle_init();
    debug_printf(">cycle_init\t\t");
    tile_enable_scroll_blocking();
    tile_enable_scroll_limiting();
    return 0;
}

// STUB: maps, objects and the interface bar have not landed; only what the
// stand-in iso_init started is ended.
void iso_exit() {
    cycle_exit();
    tile_reset();
    art_exit();
    if (map_window != -1) win_remove(map_window);
    map_window = -1;
    map_window_buffer = nullptr;
    map_window_rect = {0, 0, -1, -1};
}

void map_blit_rect(const Rect* rect) {
    if (rect != nullptr) win_refresh_rect(map_window, rect);
}

void map_redraw_rect(const Rect* rect) {
    if (rect == nullptr) return;
    tile_draw_floors(rect, map_elevation);
    tile_draw_grid(rect, map_elevation);
    obj_render_pre_roof(rect, map_elevation);
    tile_draw_roofs(rect, map_elevation);
    obj_render_post_roof(rect, map_elevation);
}

void map_redraw_rect_editor(const Rect* rect) {
    Rect r;
    if (rect == nullptr || map_window_buffer == nullptr ||
        rect_intersect(rect, &map_window_rect, &r) != 0) {
        return;
    }
    buf_fill(map_window_buffer + r.top * view_width() + r.left, r.right - r.left + 1,
             r.bottom - r.top + 1, view_width(), 0);
    map_redraw_rect(&r);
}

int map_scroll(int dx, int dy) {
    if (timer_elapsed_since(g_last_scroll_time) < kScrollInterval) return -2;
    g_last_scroll_time = timer_get_ticks();

    // A step is one cell at most: anything larger would move the buffer
    // past its own edges.
    if (dx < -1 || dx > 1 || dy < -1 || dy > 1) return -1;
    const int px = kScrollStepX * dx;
    const int py = kScrollStepY * dy;
    if (px == 0 && py == 0) return -1;
    if (map_window_buffer == nullptr) return -1;

    gmouse_hide_hex_cursor();

    int x = 0;
    int y = 0;
    if (tile_coordinates(tile_center(), &x, &y, map_elevation) != 0) return -1;
    const int next = tile_num_at_screen(x + px + kTileCellWidth / 2, y + py + kTileCellHeight / 2,
                                        map_elevation);
    if (next == -1 || tile_set_center(next, 0) != 0) return -1;

    shift_buffer(px, py);
    const int width = view_width();
    const int height = view_height();
    if (px != 0) {
        Rect strip = px > 0 ? Rect{width - px, 0, width - 1, height - 1}
                            : Rect{0, 0, -px - 1, height - 1};
        g_redraw(&strip);
    }
    if (py != 0) {
        Rect strip = py > 0 ? Rect{0, height - py, width - 1, height - 1}
                            : Rect{0, 0, width - 1, -py - 1};
        g_redraw(&strip);
    }
    win_refresh(map_window);
    return 0;
}

// STUB: maps have not landed; changing elevation only makes it current.
int map_set_elevation(int elevation) {
    if (elevation < 0 || elevation > 2) return -1;
    map_elevation = elevation;
    return 0;
}

// STUB: maps have not landed; see map.h.
MapTransition& map_stub_pending_transition() {
    static MapTransition pending = {};
    return pending;
}

// STUB: maps have not landed; the transition is only kept until asked for.
int map_set_transition(const MapTransition* transition) {
    if (transition == nullptr) return -1;
    map_stub_pending_transition() = *transition;
    return 0;
}

// STUB: maps have not landed; see map.h.
int map_stub_current_index = 0;

// STUB: maps have not landed; see map.h.
int map_get_current_index() { return map_stub_current_index; }
