// Feeds arbitrary bytes to the map view as one elevation's square words, a
// view centre, a dirty rectangle, the ambient light, tile lights and the
// player's mask, then draws floors, roofs and the hex overlay over a small
// art set with odd-sized frames, runs roof fills and roof-pixel queries, and
// asks the hex queries about arbitrary tiles and directions. Whatever the
// bytes, nothing may be read or written outside the grid, the art or the view,
// and the hex queries must keep their promises.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/light.h"
#include "game/map.h"
#include "game/object.h"
#include "game/tile.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/xfile.h"
#include "tests/fuzz/fuzz_files.h"
#include "tools/lib/tileart.h"

namespace {

constexpr int kViewWidth = 320;
constexpr int kViewHeight = 200;

uint32_t g_squares[kTileElevations][kSquareCount];
// An exactly sized view, so that a write past it is caught.
std::vector<unsigned char> g_view(kViewWidth * kViewHeight);
Object g_mask;
std::string g_folder;

void blit(const Rect*) {}

// Reads the input from the front, cycling once it runs out (zeros when empty).
struct Cursor {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return size == 0 ? 0 : data[at++ % size]; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | byte();
        return v;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    int16_t i16() { return static_cast<int16_t>(byte() << 8 | byte()); }
};

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// The art goes into a folder of its own on the search path; the fuzzer's
// own paths are relative to the working folder, which stays put.
void setup() {
    char start[kPlatMaxPath * 4];
    if (plat_getcwd(start, sizeof start) == nullptr) __builtin_trap();
    g_folder = fuzz_enter_temporary_folder();
    if (tileart_use_sample_palette() != 0) __builtin_trap();

    // Odd sizes on purpose: beyond the 80 x 37 light map, tiny and empty.
    std::vector<TileArtEntry> tiles = {
        {"blank.frm", frmfile_single(frmfile_solid_frame(80, 36, 0))},
        {"noroof.frm", frmfile_single(frmfile_solid_frame(80, 36, 0))},
        {"floor.frm", frmfile_single(tileart_pattern_frame(80, 36, 3, 9))},
        {"roof.frm", frmfile_single(tileart_pattern_frame(80, 36, 77, 4))},
        {"edge.frm", frmfile_single(tileart_pattern_frame(80, 37, 5, 0))},
        {"over.frm", frmfile_single(tileart_pattern_frame(81, 38, 6, 7))},
        {"wide.frm", frmfile_single(tileart_pattern_frame(300, 5, 8, 0))},
        {"dot.frm", frmfile_single(tileart_pattern_frame(1, 1, 9, 0))},
        {"odd.frm", frmfile_single(tileart_pattern_frame(33, 17, 10, 3))},
        {"empty.frm", frmfile_single(frmfile_solid_frame(0, 0, 0))},
    };
    tileart_write(".", tiles, {{"mask.frm", frmfile_single(tileart_pattern_frame(41, 29, 11, 0))}});
    plat_chdir(start);
    if (xfile_add_path(g_folder.c_str()) == 0 || art_init() != 0) __builtin_trap();
    // The art must be found from the fuzzer's own folder, or nothing is drawn.
    CacheEntry* handle = nullptr;
    if (art_lock(art_id(kArtTypeTiles, 2, 0, 0, 0), &handle) == nullptr) __builtin_trap();
    art_unlock(handle);
    uint32_t* squares[kTileElevations] = {g_squares[0], g_squares[1], g_squares[2]};
    if (tile_init(squares, kSquareGridWidth, kSquareGridHeight, kTileGridWidth, kTileGridHeight,
                  g_view.data(), kViewWidth, kViewHeight, kViewWidth, blit) != 0) {
        __builtin_trap();
    }
    light_init();
    g_mask.fid = art_id(kArtTypeInterface, 0, 0, 0, 0);
}

void hex_queries(Cursor& in) {
    for (int i = 0; i < 8; ++i) {
        const int a = in.i32() % 45000;
        const int b = in.i32() % 45000;
        const int direction = in.byte() % 8 - 1;
        const int count = in.i16();
        const bool a_on = a >= 0 && a < kTileCount;
        const bool b_on = b >= 0 && b < kTileCount;

        const int d = tile_hex_distance(a, b);
        check(d == tile_hex_distance(b, a));
        check(a_on && b_on ? (d >= 0 && d < 400 && (d == 0) == (a == b)) : d == kTileNoDistance);
        const int dir = tile_direction_to(a, b);
        check(dir >= 0 && dir <= 5);
        const int stepped = tile_step_in_direction(a, direction, count);
        check(!a_on || (stepped >= 0 && stepped < kTileCount));
        if (a_on && count > 0 && direction >= 0 && direction <= 5 && !tile_is_edge(a)) {
            check(tile_hex_distance(a, tile_step_in_direction(a, direction, 1)) == 1);
        }

        const int along = tile_along_screen_line(a, b, count);
        check(!a_on || (along >= 0 && along < kTileCount));
        int line[64];
        const int max = in.byte() % 66 - 1;
        const int n = tile_screen_line_tiles(a, b, line, max < 0 ? 0 : max);
        check(n >= 0 && n <= (max > 1 ? max : 0));
        if (n > 0) check(line[0] == a);

        tile_left_of_row_line(a, b);
        tile_left_of_column_line(a, b);
        int x = 0;
        int y = 0;
        if (tile_coordinates(a, &x, &y, 0) == 0) check(tile_num_at_screen(x + 16, y + 8, 0) == a);
        const int px = in.i32();
        const int py = in.i32();
        const int t = tile_num_at_screen(px, py, 0);
        check(t >= -1 && t < kTileCount);
        const int s = square_num_at_screen(px, py, 0);
        check(s >= -1 && s < kSquareCount);
        check(square_roof_num_at_screen(px, py, 0) >= -1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (setup(), true);
    (void)ready;
    if (size > 4096) return 0;
    Cursor in{data, size};

    const int elevation = in.byte() % 3;
    map_elevation = elevation;
    // The words the input holds, repeated over the grid: mostly art that
    // exists, with every flag and some indexes past the list.
    uint32_t* squares = g_squares[elevation];
    const int given = std::min<int>(std::max<int>(static_cast<int>(size / 4), 1), kSquareCount);
    for (int i = 0; i < given; ++i) {
        uint32_t w = in.u32();
        if ((w & 0x80) == 0) w = (w & 0xF000F000u) | ((w >> 8) % 10) | ((((w >> 12) % 10) << 16));
        squares[i] = w;
    }
    for (int i = given; i < kSquareCount; ++i) squares[i] = squares[i - given];
    tile_set_center(in.u32() % kTileCount, kTileCenterForce);
    light_reset();
    light_set_ambient(in.i32(), 0);
    for (int i = in.byte() % 16; i > 0; --i) light_set_tile(elevation, in.u32() % kTileCount, in.i32());
    obj_dude_mask = nullptr;
    if (in.byte() & 1) {
        g_mask.tile = static_cast<int>(in.u32() % (kTileCount + 1)) - 1;
        g_mask.screen_x = in.i16();
        g_mask.screen_y = in.i16();
        g_mask.x_offset = in.i16();
        g_mask.y_offset = in.i16();
        g_mask.elevation = elevation;
        obj_dude_mask = &g_mask;
    }

    const Rect rect = {in.i16(), in.i16(), in.i16(), in.i16()};
    if (in.byte() & 1) tile_show_grid(); else tile_hide_grid();
    if ((in.byte() & 1) != tile_roofs_visible()) tile_toggle_roofs(nullptr);
    map_redraw_rect(&rect);
    tile_refresh_rect(&rect, elevation);
    const int other = static_cast<int8_t>(in.byte());
    tile_draw_floors(&rect, other);
    tile_draw_roofs(&rect, other);

    for (int i = 0; i < 4; ++i) {
        const int column = in.byte() % 110 - 5;
        const int row = in.byte() % 110 - 5;
        tile_fill_roof(column, row, static_cast<int8_t>(in.byte()) % 4, in.byte() & 1);
        tile_roof_pixel_at(in.i16(), in.i16(), static_cast<int8_t>(in.byte()) % 4);
    }
    hex_queries(in);
    obj_dude_mask = nullptr;
    return 0;
}
