#include "game/tile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "game/art.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/light.h"
#include "game/map.h"
#include "game/object.h"
#include "game/textobj.h"
#include "plib/color.h"
#include "plib/input.h"
#include "plib/text.h"
#include "tests/game/tile_reference.h"
#include "tools/lib/fonfont.h"
#include "tools/lib/tileart.h"

namespace {

constexpr int kViewWidth = 640;
constexpr int kViewHeight = 380;

int tile_at(int row, int column) { return row * kTileGridWidth + column; }

// The neighbour of a tile from the grid's own rule (even columns sit half a
// hex lower than odd ones), worked out by row and column; -1 off the grid.
int neighbour(int tile, int direction) {
    const int r = tile / kTileGridWidth;
    const int c = tile % kTileGridWidth;
    static const int kEven[6][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 0}};
    static const int kOdd[6][2] = {{-1, -1}, {0, -1}, {1, 0}, {0, 1}, {-1, 1}, {-1, 0}};
    const int(&step)[2] = (c % 2 == 0 ? kEven : kOdd)[direction];
    const int nr = r + step[0];
    const int nc = c + step[1];
    if (nr < 0 || nr >= kTileGridHeight || nc < 0 || nc >= kTileGridWidth) return -1;
    return tile_at(nr, nc);
}

// Shortest paths over the grid from one tile, counted breadth first.
std::vector<int> distances_from(int start) {
    std::vector<int> d(kTileCount, -1);
    std::deque<int> queue = {start};
    d[start] = 0;
    while (!queue.empty()) {
        int t = queue.front();
        queue.pop_front();
        for (int dir = 0; dir < 6; ++dir) {
            int n = neighbour(t, dir);
            if (n >= 0 && d[n] < 0) {
                d[n] = d[t] + 1;
                queue.push_back(n);
            }
        }
    }
    return d;
}

std::vector<Rect> g_blits;

bool same_rect(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
void record_blit(const Rect* rect) { g_blits.push_back(*rect); }

class TileTest : public testing::Test {
 protected:
    void SetUp() override {
        for (int e = 0; e < kTileElevations; ++e) {
            squares_[e].assign(kSquareCount, 0);
            pointers_[e] = squares_[e].data();
        }
        buffer_.assign(kViewWidth * kViewHeight, 0);
        g_blits.clear();
        obj_dude = nullptr;
        map_elevation = 0;
        tile_enable_refresh();
        tile_enable_scroll_blocking();
        tile_enable_scroll_limiting();
        tile_hide_grid();
        if (!tile_roofs_visible()) tile_toggle_roofs(nullptr);
        ASSERT_EQ(tile_init(pointers_, kSquareGridWidth, kSquareGridHeight, kTileGridWidth,
                            kTileGridHeight, buffer_.data(), kViewWidth, kViewHeight, kViewWidth,
                            record_blit),
                  0);
    }
    void TearDown() override {
        obj_dude = nullptr;
        config_exit(&game_config);
    }

    static void position(int tile, int* x, int* y) { ASSERT_EQ(tile_coordinates(tile, x, y, 0), 0); }

    std::vector<uint32_t> squares_[kTileElevations];
    uint32_t* pointers_[kTileElevations];
    std::vector<unsigned char> buffer_;
};

// ---- Numbering and conversions ----

TEST_F(TileTest, EveryTileIsFoundAtItsOwnCellCentre) {
    // 20100 has an odd mirrored column (99), 20101 an even one (98).
    for (int centre : {20100, 20101}) {
        ASSERT_EQ(tile_set_center(centre, kTileCenterForce), 0);
        int x = 0;
        int y = 0;
        position(centre, &x, &y);
        EXPECT_EQ(x, 304) << centre;
        EXPECT_EQ(y, 182) << centre;
        for (int t = 0; t < kTileCount; ++t) {
            position(t, &x, &y);
            ASSERT_EQ(tile_num_at_screen(x + 16, y + 8, 0), t) << "centre " << centre;
        }
    }
}

TEST_F(TileTest, EachDirectionStepsOneCellToTheNeighbourOrOffTheGrid) {
    for (int centre : {20100, 20101}) {
        ASSERT_EQ(tile_set_center(centre, kTileCenterForce), 0);
        for (int t = 0; t < kTileCount; ++t) {
            int x = 0;
            int y = 0;
            position(t, &x, &y);
            for (int dir = 0; dir < 6; ++dir) {
                ASSERT_EQ(tile_num_at_screen(x + 16 + tile_dir_x[dir], y + 8 + tile_dir_y[dir], 0),
                          neighbour(t, dir))
                    << "tile " << t << " direction " << dir;
            }
        }
    }
}

TEST_F(TileTest, TilesOffTheGridHaveNoPosition) {
    int x = 7;
    int y = 7;
    for (int t : {-1, static_cast<int>(kTileCount), -40000}) {
        EXPECT_EQ(tile_coordinates(t, &x, &y, 0), -1) << t;
    }
    EXPECT_EQ(x, 7);
    const int far[][2] = {{-100000, 0}, {0, -100000}, {100000, 100000}, {INT32_MIN, INT32_MAX}};
    for (const auto& p : far) EXPECT_EQ(tile_num_at_screen(p[0], p[1], 0), -1);
}

TEST_F(TileTest, SquaresRoundTripThroughTheirFrames) {
    ASSERT_EQ(tile_set_center(20100, kTileCenterForce), 0);
    // The square holding the centre tile's hexes starts 16 pixels left of
    // the even cell beside it.
    int x = 0;
    int y = 0;
    ASSERT_EQ(square_coordinates(50 * 100 + 50, &x, &y, 0), 0);
    EXPECT_EQ(x, 256);
    EXPECT_EQ(y, 180);
    int rx = 0;
    int ry = 0;
    ASSERT_EQ(square_roof_coordinates(5050, &rx, &ry, 0), 0);
    EXPECT_EQ(rx, x);
    EXPECT_EQ(ry, y - kSquareRoofRise);

    for (int centre : {20100, 20301}) {
        ASSERT_EQ(tile_set_center(centre, kTileCenterForce), 0);
        for (int s = 0; s < kSquareCount; ++s) {
            ASSERT_EQ(square_coordinates(s, &x, &y, 0), 0);
            ASSERT_EQ(square_num_at_screen(x + 40, y + 18, 0), s);
            ASSERT_EQ(square_roof_num_at_screen(x + 40, y + 18 - kSquareRoofRise, 0), s);
            int column = -5;
            int row = -5;
            square_xy_at_screen(x + 40, y + 18, 0, &column, &row);
            ASSERT_EQ(row * 100 + column, s);
        }
    }
    EXPECT_EQ(square_coordinates(-1, &x, &y, 0), -1);
    EXPECT_EQ(square_roof_coordinates(kSquareCount, &x, &y, 0), -1);
    EXPECT_EQ(square_num_at_screen(-100000, 0, 0), -1);
    EXPECT_EQ(square_roof_num_at_screen(0, 100000, 0), -1);
}

// ---- Hex queries ----

TEST_F(TileTest, DistanceIsTheShortestPathOverTheGrid) {
    // Includes tiles of the first and last rows and columns, and the pair
    // 28361 / 39809 whose direction walk would leave the grid.
    for (int from : {0, 150, 199, 20100, 20101, 28361, 39809, 39999}) {
        const std::vector<int> d = distances_from(from);
        for (int t = 0; t < kTileCount; ++t) {
            ASSERT_EQ(tile_hex_distance(from, t), d[t]) << from << " to " << t;
            ASSERT_EQ(tile_hex_distance(t, from), d[t]) << t << " to " << from;
        }
    }
    EXPECT_EQ(tile_hex_distance(28361, 39809), distances_from(28361)[39809]);
    for (auto [a, b] : {std::pair{-1, 5}, {5, -1}, {-1, -1}, {static_cast<int>(kTileCount), 0}, {0, -7}}) {
        EXPECT_EQ(tile_hex_distance(a, b), kTileNoDistance) << a << " " << b;
    }
}

TEST_F(TileTest, DirectionsFollowTheScreen) {
    // Each neighbour lies in its own direction, from both column parities.
    for (int t : {20100, 20101}) {
        for (int dir = 0; dir < 6; ++dir) EXPECT_EQ(tile_direction_to(t, neighbour(t, dir)), dir);
    }
    // Three rows down and two columns to the left is straight below on screen.
    const int above = tile_at(60, 80);
    const int below = tile_at(63, 82);
    int xa = 0;
    int ya = 0;
    int xb = 0;
    int yb = 0;
    position(above, &xa, &ya);
    position(below, &xb, &yb);
    ASSERT_EQ(xa, xb);
    EXPECT_EQ(tile_direction_to(above, below), 2);
    EXPECT_EQ(tile_direction_to(below, above), 0);
    EXPECT_EQ(tile_direction_to(-1, above), 0);
    EXPECT_EQ(tile_direction_to(above, kTileCount), 0);
}

TEST_F(TileTest, StepsStopAtTheOuterRing) {
    for (int t = 0; t < kTileCount; ++t) {
        const int r = t / kTileGridWidth;
        const int c = t % kTileGridWidth;
        const bool ring = r == 0 || r == kTileGridHeight - 1 || c == 0 || c == kTileGridWidth - 1;
        ASSERT_EQ(tile_is_edge(t), ring ? 1 : 0) << t;
        for (int dir = 0; dir < 6; ++dir) {
            if (ring) {
                ASSERT_EQ(tile_step_in_direction(t, dir, 5), t);
            } else {
                ASSERT_EQ(tile_step_in_direction(t, dir, 1), neighbour(t, dir));
            }
        }
    }
    // A long walk ends on the ring; a direction or tile off the table stays put.
    EXPECT_EQ(tile_step_in_direction(20100, 2, 1000), tile_at(199, 100));
    EXPECT_EQ(tile_step_in_direction(20100, 6, 1), 20100);
    EXPECT_EQ(tile_step_in_direction(20100, -1, 1), 20100);
    EXPECT_EQ(tile_step_in_direction(-1, 2, 3), -1);
    EXPECT_EQ(tile_step_in_direction(kTileCount + 5, 2, 3), kTileCount + 5);
    EXPECT_EQ(tile_is_edge(-1), 0);
    EXPECT_EQ(tile_is_edge(kTileCount), 1);
}

TEST_F(TileTest, ScreenLinesListTheTilesCrossed) {
    const int pairs[][2] = {{20100, 20100 + 7 * 200 + 13}, {20101, 20101 - 9 * 200 - 4},
                            {20100, 20110},                {20100, 20100 + 2400},
                            {201, 39798},                  {39798, 201}};
    for (const auto& p : pairs) {
        const int from = p[0];
        const int to = p[1];
        int list[1000];
        const int n = tile_screen_line_tiles(from, to, list, 1000);
        ASSERT_GE(n, 2) << from << " to " << to;
        EXPECT_EQ(list[0], from);
        EXPECT_EQ(list[n - 1], to);
        for (int i = 1; i < n; ++i) {
            EXPECT_GE(list[i], 0);
            EXPECT_NE(list[i], list[i - 1]);
            if (i >= 2) {
                EXPECT_NE(list[i], list[i - 2]);
            }
        }
        // A short list stops at its size without reaching the end.
        int shortened[3];
        if (n > 3) {
            EXPECT_EQ(tile_screen_line_tiles(from, to, shortened, 3), 3);
            EXPECT_TRUE(std::equal(shortened, shortened + 3, list));
        }

        // Along the same line the first tile met is a neighbour, and the
        // walk goes on past the end to the grid's ring.
        EXPECT_EQ(tile_hex_distance(from, tile_along_screen_line(from, to, 1)), 1);
        EXPECT_EQ(tile_is_edge(tile_along_screen_line(from, to, 100000)), 1);
    }
    int list[4] = {-5, -5, -5, -5};
    EXPECT_EQ(tile_screen_line_tiles(20100, 20200, list, 1), 0);
    EXPECT_EQ(list[0], -5);
    EXPECT_EQ(tile_screen_line_tiles(20100, 20100, list, 4), 1);
    EXPECT_EQ(list[0], 20100);
    EXPECT_EQ(tile_screen_line_tiles(-1, 20100, list, 4), 0);
    EXPECT_EQ(tile_along_screen_line(20100, 20300, 0), 20100);
    EXPECT_EQ(tile_along_screen_line(20100, 20100, 3), 20100);
    EXPECT_EQ(tile_along_screen_line(20100, -1, 3), 20100);
}

TEST_F(TileTest, SideTestsCompareTheScreenOffsets) {
    struct Case {
        int a;
        int b;
        int left_of_row;
        int left_of_column;
    } cases[] = {
        // b one row down: (+16, +12): right of the row line, left of the column line.
        {20100, 20300, 0, 1},
        // b one row up: (-16, -12), on the column line.
        {20100, 19900, 1, 1},
        // b one cell to the right: (+32, 0).
        {20101, 20100, 0, 0},
        {20100, 20101, 1, 1},
        {20100, 20100, 1, 1},
        {-1, 20100, 0, 0},
        {20100, kTileCount, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tile_left_of_row_line(c.a, c.b), c.left_of_row) << c.a << " " << c.b;
        EXPECT_EQ(tile_left_of_column_line(c.a, c.b), c.left_of_column) << c.a << " " << c.b;
    }
}

// ---- Centring and scrolling ----

TEST_F(TileTest, ScrollLimitsBoundTheCentre) {
    struct Case {
        int mirrored_column;
        int row;
        int accepted;
    } cases[] = {
        {43, 100, 1},  {155, 100, 1}, {42, 100, 0}, {156, 100, 0},
        {100, 45, 1},  {100, 154, 1}, {100, 44, 0}, {100, 155, 0},
        {43, 45, 1},   {155, 154, 1}, {0, 0, 0},    {199, 199, 0},
    };
    for (int flags : {0, static_cast<int>(kTileCenterForce)}) {
        for (const auto& c : cases) {
            ASSERT_EQ(tile_set_center(20100, kTileCenterForce), 0);
            const int tile = tile_at(c.row, kTileGridWidth - 1 - c.mirrored_column);
            EXPECT_EQ(tile_set_center(tile, flags), c.accepted ? 0 : -1)
                << "column " << c.mirrored_column << " row " << c.row << " flags " << flags;
            EXPECT_EQ(tile_center(), c.accepted ? tile : 20100);
        }
    }
    EXPECT_EQ(tile_set_center(-1, kTileCenterForce), -1);
    EXPECT_EQ(tile_set_center(kTileCount, kTileCenterForce), -1);
}

TEST_F(TileTest, TheCentreStaysNearThePlayerUnlessForced) {
    Object dude = {};
    dude.tile = 20100;
    obj_dude = &dude;
    // 20 mirrored columns to the right is 480 pixels away.
    const int far = 20100 - 20;
    const int near = 20100 - 18;
    EXPECT_EQ(tile_set_center(far, 0), -1);
    EXPECT_EQ(tile_center(), 20100);
    EXPECT_EQ(tile_set_center(near, 0), 0);
    // Coming back towards the player is always allowed, even from afar.
    ASSERT_EQ(tile_set_center(20100 - 24, kTileCenterForce), 0);
    EXPECT_EQ(tile_set_center(20100 - 22, 0), 0);
    EXPECT_EQ(tile_set_center(20100 - 26, 0), -1);
    // Without limiting, or with the player off the map, distance does not matter.
    ASSERT_EQ(tile_set_center(20100, 0), 0);
    tile_disable_scroll_limiting(0);
    EXPECT_EQ(tile_set_center(far, 0), 0);
    tile_enable_scroll_limiting();
    ASSERT_EQ(tile_set_center(20100, 0), 0);
    dude.tile = -1;
    EXPECT_EQ(tile_set_center(far, 0), 0);
}

TEST_F(TileTest, ScrollingWalksTheLineUntilBlocked) {
    // Straight to the right the limits stop the walk at mirrored column 155.
    const int target = tile_at(100, kTileGridWidth - 1 - 180);
    ASSERT_EQ(tile_set_center(20100, kTileCenterForce), 0);
    EXPECT_EQ(tile_scroll_to(target, 0), 0);
    const int stopped = tile_center();
    EXPECT_NE(stopped, 20100);
    EXPECT_LE(kTileGridWidth - 1 - stopped % kTileGridWidth, 155);
    EXPECT_TRUE(g_blits.empty());

    ASSERT_EQ(tile_set_center(20100, kTileCenterForce), 0);
    EXPECT_EQ(tile_scroll_to(target, kTileScrollReturn), -1);
    EXPECT_EQ(tile_center(), 20100);

    const int reachable = tile_at(104, 94);
    EXPECT_EQ(tile_scroll_to(reachable, kTileScrollReturn | kTileScrollRedraw), 0);
    EXPECT_EQ(tile_center(), reachable);
    ASSERT_EQ(g_blits.size(), 1u);
    EXPECT_EQ(tile_scroll_to(reachable, 0), -1);
}

// ---- Redraw requests ----

TEST_F(TileTest, RedrawsAreDroppedWhileOffOrForAnotherElevation) {
    const Rect r = {10, 10, 50, 50};
    tile_refresh_rect(&r, 0);
    ASSERT_EQ(g_blits.size(), 1u);
    EXPECT_EQ(g_blits[0].left, 10);
    EXPECT_EQ(g_blits[0].bottom, 50);

    tile_refresh_rect(&r, 1);
    EXPECT_EQ(g_blits.size(), 1u);
    map_elevation = 1;
    tile_refresh_rect(&r, 1);
    EXPECT_EQ(g_blits.size(), 2u);

    tile_disable_refresh();
    tile_refresh_rect(&r, 1);
    tile_refresh_display();
    ASSERT_EQ(tile_set_center(20300, kTileCenterRedraw), 0);
    EXPECT_EQ(g_blits.size(), 2u);
    EXPECT_EQ(tile_refresh_enabled(), 0);

    tile_enable_refresh();
    tile_refresh_display();
    ASSERT_EQ(g_blits.size(), 3u);
    EXPECT_EQ(g_blits[2].right, kViewWidth - 1);
    EXPECT_EQ(g_blits[2].bottom, kViewHeight - 1);
    // A rectangle is cut to the view; one wholly outside it draws nothing.
    const Rect wide = {-50, 300, 1000, 1000};
    tile_refresh_rect(&wide, 1);
    ASSERT_EQ(g_blits.size(), 4u);
    EXPECT_EQ(g_blits[3].left, 0);
    EXPECT_EQ(g_blits[3].top, 300);
    EXPECT_EQ(g_blits[3].right, kViewWidth - 1);
    const Rect outside = {700, 0, 800, 10};
    tile_refresh_rect(&outside, 1);
    EXPECT_EQ(g_blits.size(), 4u);
}

TEST_F(TileTest, TheEditorClearsWhatItRedraws) {
    std::fill(buffer_.begin(), buffer_.end(), 7);
    const Rect r = {100, 100, 109, 104};
    tile_refresh_rect(&r, 0);
    EXPECT_EQ(buffer_[102 * kViewWidth + 105], 7);

    ASSERT_EQ(config_init(&game_config), 1);
    ASSERT_EQ(config_set_string(&game_config, "system", "executable", "MapPer"), 1);
    ASSERT_EQ(tile_init(pointers_, kSquareGridWidth, kSquareGridHeight, kTileGridWidth,
                        kTileGridHeight, buffer_.data(), kViewWidth, kViewHeight, kViewWidth,
                        record_blit),
              0);
    tile_refresh_rect(&r, 0);
    for (int y = 99; y <= 105; ++y) {
        for (int x = 99; x <= 110; ++x) {
            const bool inside = x >= 100 && x <= 109 && y >= 100 && y <= 104;
            EXPECT_EQ(buffer_[y * kViewWidth + x], inside ? 0 : 7) << x << "," << y;
        }
    }
}

TEST_F(TileTest, SwitchesKeepTheirState) {
    EXPECT_EQ(tile_disable_scroll_blocking(42), 42);
    EXPECT_EQ(tile_scroll_blocking_enabled(), 0);
    tile_enable_scroll_blocking();
    EXPECT_EQ(tile_scroll_blocking_enabled(), 1);
    EXPECT_EQ(tile_disable_scroll_limiting(-3), -3);
    EXPECT_EQ(tile_scroll_limiting_enabled(), 0);
    EXPECT_EQ(tile_toggle_grid(), 1);
    EXPECT_EQ(tile_grid_visible(), 1);
    EXPECT_EQ(tile_toggle_grid(), 0);
    tile_show_grid();
    EXPECT_EQ(tile_grid_visible(), 1);
    tile_hide_grid();
    EXPECT_EQ(tile_grid_visible(), 0);

    // Flipping the roofs redraws only when given a rectangle.
    tile_toggle_roofs(nullptr);
    EXPECT_EQ(tile_roofs_visible(), 0);
    EXPECT_TRUE(g_blits.empty());
    const Rect any = {0, 0, 0, 0};
    tile_toggle_roofs(&any);
    EXPECT_EQ(tile_roofs_visible(), 1);
    EXPECT_EQ(g_blits.size(), 1u);
}

// ---- Floors and roofs ----

// The tile list: entry 1 is the index that means no roof.
enum {
    kArtBlank = 0,
    kArtNoRoof = 1,
    kArtFloor = 2,
    kArtRoof = 3,
    kArtWide = 4,
    kArtOdd = 5,
    kArtSolid = 6,
    kArtSecondRoof = 7,
    kArtTiling = 8,
    kArtCount = 9,
    kSolidColour = 141,
};

// The hex offsets of a floor's ten light vertices from the hex under its
// vertex 2, as (rows, columns), for an even and an odd column of that hex;
// and each vertex's pixel in the frame.
const int kVertexHexes[10][4] = {{0, -1, -1, -1}, {0, -2, 0, -2}, {0, 0, 0, 0},   {1, -1, 0, -1},
                                 {1, -2, 1, -2},  {1, 0, 1, 0},   {2, -1, 1, -1}, {2, -2, 2, -2},
                                 {2, 0, 2, 0},    {3, -1, 2, -1}};

uint32_t square_word(int floor, int roof, uint32_t flags = 0) {
    return static_cast<uint32_t>(floor) | (static_cast<uint32_t>(roof) << kSquareRoofIndexShift) | flags;
}

uint64_t fnv1a(const std::vector<unsigned char>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// The frames as the test writes them, to compare drawn pixels against.
FrmFrameDesc g_frames[kArtCount];

// A pattern inside the part of the grid a square covers, transparent
// outside, as the sample game paints its squares: whether a pixel is inside
// is judged at its centre, so that each pixel lies in exactly one square's
// frame, though along two sides not in the square the point conversion
// gives for the pixel's corner.
FrmFrameDesc tiling_frame() {
    FrmFrameDesc f = tileart_pattern_frame(80, 36, 60, 0);
    for (int y = 0; y < 36; ++y) {
        for (int x = 0; x < 80; ++x) {
            // Twice the pixel centre as steps along the square's column
            // (48, -12) and row (32, 24), from its left corner (0, 12).
            const int s = 24 * (2 * x + 1) - 32 * (2 * y + 1 - 24);
            const int t = 12 * (2 * x + 1) + 48 * (2 * y + 1 - 24);
            if (s < 0 || s >= 2 * 1536 || t < 0 || t >= 2 * 1536) f.pixels[size_t(y) * 80 + x] = 0;
        }
    }
    return f;
}

class TileArtTest : public TileTest {
 protected:
    void SetUp() override {
        TileTest::SetUp();
        ASSERT_EQ(tileart_use_sample_palette(), 0);
        // The overlay's tables follow the palette.
        ASSERT_EQ(tile_init(pointers_, kSquareGridWidth, kSquareGridHeight, kTileGridWidth,
                            kTileGridHeight, buffer_.data(), kViewWidth, kViewHeight, kViewWidth,
                            record_blit),
                  0);

        g_frames[kArtBlank] = frmfile_solid_frame(80, 36, 0);
        g_frames[kArtNoRoof] = frmfile_solid_frame(80, 36, 0);
        g_frames[kArtFloor] = tileart_pattern_frame(80, 36, 1, 11);
        g_frames[kArtRoof] = tileart_pattern_frame(80, 36, 100, 13);
        g_frames[kArtWide] = tileart_pattern_frame(96, 40, 7, 0);
        g_frames[kArtOdd] = tileart_pattern_frame(33, 17, 9, 5);
        g_frames[kArtSolid] = frmfile_solid_frame(80, 36, kSolidColour);
        g_frames[kArtSecondRoof] = tileart_pattern_frame(80, 36, 170, 0);
        g_frames[kArtTiling] = tiling_frame();
        ASSERT_NO_FATAL_FAILURE(write_art());

        ASSERT_EQ(light_init(), 0);
        light_set_ambient(kLightMaxLevel, 0);
        // Every square starts without a floor to draw and without a roof.
        for (auto& e : squares_) std::fill(e.begin(), e.end(), square_word(0, kArtNoRoof, kSquareFloorHidden));
        ASSERT_EQ(tile_set_center(20100, kTileCenterForce), 0);
    }
    void TearDown() override {
        obj_dude_mask = nullptr;
        text_object_exit();
        input_run_background_processes();
        art_exit();
        TileTest::TearDown();
    }

    // The tile list of g_frames, with the mask's art beside it.
    static void write_art() {
        const char* names[kArtCount] = {"blank.frm", "noroof.frm", "floor.frm",
                                        "roof.frm",  "wide.frm",   "odd.frm",
                                        "solid.frm", "roof2.frm",  "tiling.frm"};
        std::vector<TileArtEntry> tiles;
        for (int i = 0; i < kArtCount; ++i) {
            tiles.push_back({names[i], frmfile_single(g_frames[i])});
        }
        FrmFrameDesc mask = frmfile_solid_frame(40, 30, 128);
        ASSERT_EQ(tileart_write(".", tiles, {{"mask.frm", frmfile_single(mask)}}), 0);
        ASSERT_EQ(art_init(), 0);
    }

    // The hex of a floor vertex for the square drawn at (x, y).
    static int vertex_hex(int x, int y, int vertex) {
        const int b = tile_num_at_screen(x, y + 13, 0);
        const int* v = kVertexHexes[vertex];
        return b % 2 == 0 ? b + v[0] * kTileGridWidth + v[1] : b + v[2] * kTileGridWidth + v[3];
    }

    // What a lit copy of the frame's pixel gives over the pixel under it.
    static int lit(int colour, int under, int light) {
        if (colour == 0) return under;
        return colour >= 229 ? colour : color_intensity_table[colour][light >> 9];
    }

    void fill(unsigned char colour) { std::fill(buffer_.begin(), buffer_.end(), colour); }
    unsigned char at(int x, int y) const { return buffer_[y * kViewWidth + x]; }

    // Every pixel of the frame drawn at (x, y) checked against the rule;
    // every other pixel still holds the background.
    template <typename Rule>
    void expect_frame(const FrmFrameDesc& f, int x, int y, unsigned char background, Rule rule) {
        for (int py = 0; py < kViewHeight; ++py) {
            for (int px = 0; px < kViewWidth; ++px) {
                const bool inside = px >= x && px < x + f.width && py >= y && py < y + f.height;
                const int expected =
                    inside ? rule(f.pixels[(py - y) * f.width + (px - x)], px - x, py - y) : background;
                ASSERT_EQ(at(px, py), expected) << "pixel " << px << "," << py;
            }
        }
    }
};

TEST_F(TileArtTest, AFloorUnderOneLightIsOnePlainLitCopy) {
    light_set_ambient(0x8000, 0);
    pointers_[0][5050] = square_word(kArtFloor, kArtNoRoof);
    int x = 0;
    int y = 0;
    ASSERT_EQ(square_coordinates(5050, &x, &y, 0), 0);
    fill(7);
    tile_refresh_display();
    expect_frame(g_frames[kArtFloor], x, y, 7, [](int c, int, int) { return lit(c, 7, 0x8000); });
    // A hex brighter than the ambient light that no vertex uses changes nothing.
    light_set_tile(0, vertex_hex(x, y, 2) - 7 * kTileGridWidth, 0x10000);
    fill(7);
    tile_refresh_display();
    expect_frame(g_frames[kArtFloor], x, y, 7, [](int c, int, int) { return lit(c, 7, 0x8000); });
}

TEST_F(TileArtTest, AFloorUnderDifferentLightsTakesEachPixelFromTheLightMap) {
    light_set_ambient(kLightMinAmbient, 0);
    pointers_[0][5050] = square_word(kArtSolid, kArtNoRoof);
    int x = 0;
    int y = 0;
    ASSERT_EQ(square_coordinates(5050, &x, &y, 0), 0);
    const int lights[10] = {0x4000, 0x6000, 0x8000, 0xA000, 0xC000,
                            0xE000, 0x10000, 0x5000, 0x7000, 0x9000};
    for (int v = 0; v < 10; ++v) light_set_tile(0, vertex_hex(x, y, v), lights[v]);
    for (int v = 0; v < 10; ++v) ASSERT_EQ(light_get_tile(0, vertex_hex(x, y, v)), lights[v]) << v;
    fill(7);
    tile_refresh_display();

    auto shade = [](int light) { return color_intensity_table[kSolidColour][light >> 9]; };
    // The vertices where a triangle's rows begin show their own light.
    const int starts[][3] = {{16, 0, 0}, {0, 12, 2}, {32, 12, 3}, {16, 24, 5}, {48, 24, 6}};
    std::vector<int> seen;
    for (const auto& s : starts) {
        seen.push_back(shade(lights[s[2]]));
        EXPECT_EQ(at(x + s[0], y + s[1]), shade(lights[s[2]])) << "vertex " << s[2];
    }
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "the palette cannot tell the lights apart";

    // Every other pixel lies within the lights around it: between the
    // darkest and the brightest vertex, give or take two pixel steps.
    std::vector<bool> allowed(256, false);
    for (int level = (0x4000 >> 9) - 6; level <= 128; ++level) allowed[color_intensity_table[kSolidColour][level]] = true;
    allowed[color_intensity_table[kSolidColour][0]] = true;
    for (int py = y; py < y + 36; ++py) {
        for (int px = x; px < x + 80; ++px) ASSERT_TRUE(allowed[at(px, py)]) << px << "," << py;
    }
}

TEST_F(TileArtTest, FramesOfOtherSizesAreDrawnWhole) {
    light_set_ambient(kLightMinAmbient, 0);
    int x = 0;
    int y = 0;
    ASSERT_EQ(square_coordinates(5050, &x, &y, 0), 0);
    for (int v = 0; v < 10; ++v) light_set_tile(0, vertex_hex(x, y, v), 0x1000 * (v + 5));
    const int b_light = light_get_tile(0, vertex_hex(x, y, 2));

    // Larger than the light map: the light of the hex under vertex 2.
    pointers_[0][5050] = square_word(kArtWide, kArtNoRoof);
    fill(7);
    tile_refresh_display();
    expect_frame(g_frames[kArtWide], x, y, 7, [&](int c, int, int) { return lit(c, 7, b_light); });

    // Smaller: lit from the light map, its vertex 2 at its own light.
    pointers_[0][5050] = square_word(kArtOdd, kArtNoRoof);
    fill(7);
    tile_refresh_display();
    const FrmFrameDesc& odd = g_frames[kArtOdd];
    for (int py = 0; py < kViewHeight; ++py) {
        for (int px = 0; px < kViewWidth; ++px) {
            const bool inside = px >= x && px < x + odd.width && py >= y && py < y + odd.height;
            const int c = inside ? odd.pixels[(py - y) * odd.width + (px - x)] : 0;
            if (c == 0) {
                ASSERT_EQ(at(px, py), 7) << px << "," << py;
            }
        }
    }
    if (odd.pixels[12 * odd.width] != 0) {
        EXPECT_EQ(at(x, y + 12), color_intensity_table[odd.pixels[12 * odd.width]][b_light >> 9]);
    }
}

TEST_F(TileArtTest, FlaggedSquaresAndTheNoRoofIndexDrawNothing) {
    int x = 0;
    int y = 0;
    ASSERT_EQ(square_coordinates(5050, &x, &y, 0), 0);
    struct Case {
        const char* what;
        uint32_t word;
        int elevation;
        bool roofs_on;
        bool drawn;
    } cases[] = {
        {"a floor", square_word(kArtFloor, kArtNoRoof), 0, true, true},
        {"a hidden floor", square_word(kArtFloor, kArtNoRoof, kSquareFloorHidden), 0, true, false},
        {"a roof", square_word(0, kArtRoof, kSquareFloorHidden), 0, true, true},
        {"a hidden roof", square_word(0, kArtRoof, kSquareFloorHidden | kSquareRoofHidden), 0, true, false},
        {"roofs switched off", square_word(0, kArtRoof, kSquareFloorHidden), 0, false, false},
        {"a floor of the no-roof index", square_word(kArtNoRoof, kArtNoRoof), 0, true, false},
        {"a floor at elevation 3", square_word(kArtFloor, kArtNoRoof), 3, true, false},
        {"a roof at elevation -1", square_word(0, kArtRoof, kSquareFloorHidden), -1, true, false},
    };
    const Rect view = {0, 0, kViewWidth - 1, kViewHeight - 1};
    for (const auto& c : cases) {
        pointers_[0][5050] = c.word;
        if (tile_roofs_visible() != (c.roofs_on ? 1 : 0)) tile_toggle_roofs(nullptr);
        fill(7);
        tile_draw_floors(&view, c.elevation);
        tile_draw_roofs(&view, c.elevation);
        const bool changed = std::any_of(buffer_.begin(), buffer_.end(), [](unsigned char p) { return p != 7; });
        EXPECT_EQ(changed, c.drawn) << c.what;
    }
}

TEST_F(TileArtTest, RedrawsPaintFloorsThenRoofsThenTextsThenBlit) {
    ASSERT_EQ(fonfont_write_file("font0.fon", fonfont_from_design(128, 1)), 0);
    ASSERT_EQ(text_init(), 0);
    ASSERT_EQ(text_object_init(buffer_.data(), kViewWidth, kViewHeight), 0);
    pointers_[0][5050] = square_word(kArtSolid, kArtNoRoof);
    // The roof of a square three rows down lies partly over this floor.
    pointers_[0][5351] = square_word(0, kArtSecondRoof, kSquareFloorHidden);
    int fx = 0;
    int fy = 0;
    int rx = 0;
    int ry = 0;
    ASSERT_EQ(square_coordinates(5050, &fx, &fy, 0), 0);
    ASSERT_EQ(square_roof_coordinates(5351, &rx, &ry, 0), 0);
    ASSERT_TRUE(rx < fx + 80 && ry < fy + 36 && rx + 80 > fx && ry + 36 > fy);
    Rect text;
    ASSERT_EQ(text_object_create(nullptr, "WWWWWWWWWWWWWWWWWWWWWWWW", 0, 250, -1, &text), 0);

    static std::vector<unsigned char>* view;
    static std::vector<std::vector<unsigned char>> snapshots;
    view = &buffer_;
    snapshots.clear();
    ASSERT_EQ(tile_init(pointers_, kSquareGridWidth, kSquareGridHeight, kTileGridWidth,
                        kTileGridHeight, buffer_.data(), kViewWidth, kViewHeight, kViewWidth,
                        [](const Rect*) { snapshots.push_back(*view); }),
              0);
    fill(7);
    tile_refresh_display();
    text_object_exit();
    text_exit();
    ASSERT_EQ(snapshots.size(), 1u);
    const std::vector<unsigned char>& shot = snapshots[0];

    const FrmFrameDesc& roof = g_frames[kArtSecondRoof];
    int floor_only = 0;
    int roof_over_floor = 0;
    int text_over_all = 0;
    for (int py = 0; py < kViewHeight; ++py) {
        for (int px = 0; px < kViewWidth; ++px) {
            const bool on_floor = px >= fx && px < fx + 80 && py >= fy && py < fy + 36;
            const bool on_roof = px >= rx && px < rx + 80 && py >= ry && py < ry + 36;
            const unsigned char p = shot[py * kViewWidth + px];
            if (p == 250) {
                text_over_all += on_roof && on_floor;
                continue;
            }
            if (on_roof) {
                ASSERT_EQ(p, lit(roof.pixels[(py - ry) * 80 + (px - rx)], 0, kLightMaxLevel)) << px << "," << py;
                roof_over_floor += on_floor;
            } else if (on_floor) {
                ASSERT_EQ(p, lit(kSolidColour, 0, kLightMaxLevel));
                ++floor_only;
            } else {
                ASSERT_EQ(p, 7);
            }
        }
    }
    EXPECT_GT(floor_only, 0);
    EXPECT_GT(roof_over_floor, 0);
    EXPECT_GT(text_over_all, 0);
}

TEST_F(TileArtTest, TheRoofFillFlagsOneConnectedRoof) {
    uint32_t* sq = pointers_[1];
    auto roof = [&](int column, int row, uint32_t flags = 0) {
        sq[row * 100 + column] = square_word(0, kArtRoof, kSquareFloorHidden | flags);
    };
    // An L of five squares, a separate square beside it, and a stop square
    // in the L's corner.
    for (int r = 10; r <= 13; ++r) roof(20, r);
    roof(21, 13);
    roof(22, 13);
    roof(24, 13);
    roof(21, 12, kSquareRoofFillStop);
    auto hidden = [&](int column, int row) { return (sq[row * 100 + column] & kSquareRoofHidden) != 0; };

    tile_fill_roof(20, 11, 1, 0);
    for (int r = 10; r <= 13; ++r) EXPECT_TRUE(hidden(20, r)) << r;
    EXPECT_TRUE(hidden(21, 13));
    EXPECT_TRUE(hidden(22, 13));
    EXPECT_FALSE(hidden(24, 13));
    EXPECT_FALSE(hidden(21, 12));
    EXPECT_FALSE(hidden(19, 11));
    // Other elevations and the rest of the word are left alone.
    EXPECT_EQ(pointers_[0][11 * 100 + 20], square_word(0, kArtNoRoof, kSquareFloorHidden));
    EXPECT_EQ(sq[11 * 100 + 20], square_word(0, kArtRoof, kSquareFloorHidden | kSquareRoofHidden));

    // Showing stops at squares already shown: the squares past (20, 12) stay hidden.
    sq[12 * 100 + 20] &= ~kSquareRoofHidden;
    tile_fill_roof(20, 10, 1, 1);
    EXPECT_FALSE(hidden(20, 10));
    EXPECT_FALSE(hidden(20, 11));
    EXPECT_TRUE(hidden(20, 13));
    EXPECT_TRUE(hidden(22, 13));
    // Starting off the grid, on a square without roof or at a bad elevation does nothing.
    const std::vector<uint32_t> before = squares_[1];
    tile_fill_roof(-1, 10, 1, 0);
    tile_fill_roof(100, 10, 1, 0);
    tile_fill_roof(30, 30, 1, 0);
    tile_fill_roof(20, 10, 3, 0);
    tile_fill_roof(20, 10, -1, 0);
    EXPECT_EQ(squares_[1], before);

    // One roof over the whole map.
    for (uint32_t& w : squares_[2]) w = square_word(0, kArtRoof);
    tile_fill_roof(50, 50, 2, 0);
    EXPECT_TRUE(std::all_of(squares_[2].begin(), squares_[2].end(),
                            [](uint32_t w) { return (w & kSquareRoofHidden) != 0; }));
    tile_fill_roof(0, 99, 2, 1);
    EXPECT_TRUE(std::none_of(squares_[2].begin(), squares_[2].end(),
                             [](uint32_t w) { return (w & kSquareRoofHidden) != 0; }));
}

TEST_F(TileArtTest, RoofPixelsAreFoundUnderThePoint) {
    pointers_[0][5050] = square_word(0, kArtRoof, kSquareFloorHidden);
    int x = 0;
    int y = 0;
    ASSERT_EQ(square_roof_coordinates(5050, &x, &y, 0), 0);
    const FrmFrameDesc& f = g_frames[kArtRoof];
    int opaque = 0;
    int clear = 0;
    for (int py = y + 6; py < y + 30; ++py) {
        for (int px = x + 20; px < x + 60; ++px) {
            // Inside the middle of the frame the square under the point is this one.
            if (square_roof_num_at_screen(px, py, 0) != 5050) continue;
            const int expected = f.pixels[(py - y) * 80 + (px - x)];
            ASSERT_EQ(tile_roof_pixel_at(px, py, 0), expected) << px << "," << py;
            (expected != 0 ? opaque : clear)++;
        }
    }
    EXPECT_GT(opaque, 0);
    EXPECT_GT(clear, 0);
    // Not while hidden, without a roof, with roofs off or elsewhere.
    int px = x + 40;
    int py = y + 18;
    while (tile_roof_pixel_at(px, py, 0) == 0) ++px;
    EXPECT_EQ(tile_roof_pixel_at(px, py, 1), 0);
    EXPECT_EQ(tile_roof_pixel_at(px, py, 3), 0);
    tile_toggle_roofs(nullptr);
    EXPECT_EQ(tile_roof_pixel_at(px, py, 0), 0);
    tile_toggle_roofs(nullptr);
    pointers_[0][5050] |= kSquareRoofHidden;
    EXPECT_EQ(tile_roof_pixel_at(px, py, 0), 0);
    pointers_[0][5050] = square_word(0, kArtNoRoof);
    EXPECT_EQ(tile_roof_pixel_at(px, py, 0), 0);
}

TEST_F(TileArtTest, ThePlayersMaskCutsTheRoofAway) {
    pointers_[0][5050] = square_word(kArtSolid, kArtNoRoof);
    pointers_[0][5150] = square_word(0, kArtSecondRoof, kSquareFloorHidden);
    int rx = 0;
    int ry = 0;
    ASSERT_EQ(square_roof_coordinates(5150, &rx, &ry, 0), 0);
    // The mask stands with its 40 x 30 frame around the roof's middle.
    Object mask = {};
    mask.fid = art_id(kArtTypeInterface, 0, 0, 0, 0);
    mask.tile = tile_num_at_screen(rx + 40, ry + 18, 0);
    obj_dude_mask = &mask;
    int mx = 0;
    int my = 0;
    ASSERT_EQ(tile_coordinates(mask.tile, &mx, &my, 0), 0);
    const Rect box = {mx + 16 - 20, my + 8 - 29, mx + 16 - 20 + 39, my + 8};

    fill(7);
    tile_refresh_display();
    const std::vector<unsigned char> cut = buffer_;
    obj_dude_mask = nullptr;
    fill(7);
    tile_refresh_display();
    const std::vector<unsigned char> whole = buffer_;
    pointers_[0][5150] = square_word(0, kArtNoRoof, kSquareFloorHidden);
    fill(7);
    tile_refresh_display();
    const std::vector<unsigned char> under = buffer_;

    const FrmFrameDesc& roof = g_frames[kArtSecondRoof];
    int mixed = 0;
    for (int py = ry; py < ry + 36; ++py) {
        for (int px = rx; px < rx + 80; ++px) {
            const size_t i = size_t(py) * kViewWidth + px;
            const int s = roof.pixels[(py - ry) * 80 + (px - rx)];
            const bool in_mask = px >= box.left && px <= box.right && py >= box.top && py <= box.bottom;
            if (!in_mask || s == 0) {
                ASSERT_EQ(cut[i], whole[i]) << px << "," << py;
                continue;
            }
            // Weight 128: the roof at full weight mixed with black for what lies under it.
            const int l = lit(s, 0, kLightMaxLevel);
            ASSERT_EQ(cut[i], color_mix_table[color_intensity_table[l][128]][color_intensity_table[under[i]][0]]);
            ++mixed;
        }
    }
    EXPECT_GT(mixed, 0);
}

TEST_F(TileArtTest, TheHexOverlayShadesCellOutlinesOverTheFloors) {
    for (int s = 0; s < kSquareCount; ++s) pointers_[0][s] = square_word(kArtFloor, kArtNoRoof);
    const Rect view = {0, 0, kViewWidth - 1, kViewHeight - 1};
    map_redraw_rect(&view);
    const std::vector<unsigned char> plain = buffer_;
    tile_show_grid();
    map_redraw_rect(&view);
    int changed = 0;
    for (size_t i = 0; i < buffer_.size(); ++i) changed += buffer_[i] != plain[i];
    EXPECT_GT(changed, 1000);
    // The middle of every cell lies off the outlines.
    for (int t = 0; t < kTileCount; ++t) {
        int x = 0;
        int y = 0;
        position(t, &x, &y);
        if (x < 0 || y < 0 || x + 31 >= kViewWidth || y + 15 >= kViewHeight) continue;
        const size_t middle = size_t(y + 8) * kViewWidth + x + 16;
        ASSERT_EQ(buffer_[middle], plain[middle]) << t;
    }
    // The game's own redraw leaves the overlay out.
    tile_refresh_display();
    EXPECT_EQ(buffer_, plain);

    // One cell, with its box copied to the screen.
    g_blits.clear();
    int x = 0;
    int y = 0;
    position(20100, &x, &y);
    tile_draw_hex_outline(20100, 0);
    ASSERT_EQ(g_blits.size(), 1u);
    EXPECT_TRUE(same_rect(g_blits[0], {x, y, x + 31, y + 15}));
    changed = 0;
    for (int py = 0; py < kViewHeight; ++py) {
        for (int px = 0; px < kViewWidth; ++px) {
            const size_t i = size_t(py) * kViewWidth + px;
            if (buffer_[i] == plain[i]) continue;
            ++changed;
            ASSERT_TRUE(px >= x && px <= x + 31 && py >= y && py <= y + 15) << px << "," << py;
        }
    }
    EXPECT_GT(changed, 0);
}

TEST_F(TileArtTest, SquaresInARectangleAreThoseWhollyInside) {
    int x = 0;
    int y = 0;
    ASSERT_EQ(square_coordinates(5050, &x, &y, 0), 0);
    int out[64];
    const Rect exact = {x, y, x + 79, y + 35};
    ASSERT_EQ(tile_squares_in_rect(&exact, 0, out, 64), 1);
    EXPECT_EQ(out[0], 5050);
    const Rect cut = {x + 1, y, x + 79, y + 35};
    EXPECT_EQ(tile_squares_in_rect(&cut, 0, out, 64), 0);
    const Rect view = {0, 0, kViewWidth - 1, kViewHeight - 1};
    const int n = tile_squares_in_rect(&view, 0, out, 64);
    ASSERT_GT(n, 10);
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(square_coordinates(out[i], &x, &y, 0), 0);
        EXPECT_TRUE(x >= 0 && y >= 0 && x + 79 < kViewWidth && y + 35 < kViewHeight) << out[i];
        if (i > 0) {
            EXPECT_LT(out[i - 1], out[i]);
        }
    }
    EXPECT_EQ(tile_squares_in_rect(&view, 0, out, 3), 3);
    EXPECT_EQ(tile_squares_in_rect(&view, 5, out, 3), 0);
}

// A frame reaches past its own square's part of the grid, into the parts
// of its neighbours; a redraw of a small rectangle that only such an edge
// reaches must still draw it, or the old picture stays there.
TEST_F(TileArtTest, ASmallRedrawDrawsWhatTheWholeViewDrawsThere) {
    struct Case {
        const char* what;
        int floor;
        int roof;
    } cases[] = {
        {"squares that tile the view", kArtTiling, kArtTiling},
        {"frames that overlap their neighbours", kArtFloor, kArtSecondRoof},
    };
    const Rect view = {0, 0, kViewWidth - 1, kViewHeight - 1};
    int x0 = 0;
    int y0 = 0;
    ASSERT_EQ(square_coordinates(5050, &x0, &y0, 0), 0);
    for (const Case& c : cases) {
        // Floors everywhere and a roof on every third square.
        for (int s = 0; s < kSquareCount; ++s) {
            pointers_[0][s] =
                square_word(c.floor, (s % 100 + s / 100) % 3 == 0 ? c.roof : kArtNoRoof);
        }
        fill(7);
        tile_draw_floors(&view, 0);
        tile_draw_roofs(&view, 0);
        const std::vector<unsigned char> whole = buffer_;
        // Single pixels and small boxes at every place in and around one square.
        const int sizes[][2] = {{1, 1}, {6, 4}};
        for (const auto& size : sizes) {
            for (int y = y0 - 4; y < y0 + 40; ++y) {
                for (int x = x0 - 4; x < x0 + 84; ++x) {
                    const Rect r = {x, y, x + size[0] - 1, y + size[1] - 1};
                    for (int py = r.top; py <= r.bottom; ++py) {
                        std::fill_n(&buffer_[size_t(py) * kViewWidth + r.left], size[0], 7);
                    }
                    tile_draw_floors(&r, 0);
                    tile_draw_roofs(&r, 0);
                    for (int py = r.top; py <= r.bottom; ++py) {
                        for (int px = r.left; px <= r.right; ++px) {
                            ASSERT_EQ(at(px, py), whole[size_t(py) * kViewWidth + px])
                                << c.what << ", " << size[0] << " x " << size[1] << " at " << x
                                << "," << y << ": pixel " << px << "," << py;
                        }
                    }
                }
            }
        }
        // Nothing was drawn outside the rectangles.
        EXPECT_EQ(buffer_, whole) << c.what;
    }
}

// A fixed scene, checked by eye once: a block of floors under a pool of
// light, one roof shown and one hidden.
TEST_F(TileArtTest, TheGoldenSceneDrawsAsReviewed) {
    light_set_ambient(0x6000, 0);
    for (int t = 0; t < kTileCount; ++t) {
        const int d = tile_hex_distance(t, 20100);
        if (d <= 6) light_set_tile(0, t, 0x10000 - d * 0x1800);
    }
    for (int r = 47; r <= 53; ++r) {
        for (int c = 46; c <= 53; ++c) {
            pointers_[0][r * 100 + c] = square_word((r + c) % 3 == 0 ? kArtSolid : kArtFloor, kArtNoRoof);
        }
    }
    for (int r = 48; r <= 49; ++r) {
        for (int c = 47; c <= 48; ++c) pointers_[0][r * 100 + c] |= square_word(0, kArtRoof) & ~0x1u;
    }
    for (int r = 51; r <= 52; ++r) {
        for (int c = 51; c <= 52; ++c) {
            pointers_[0][r * 100 + c] |= square_word(0, kArtSecondRoof, kSquareRoofHidden) & ~0x1u;
        }
    }
    fill(0);
    tile_refresh_display();
    EXPECT_EQ(fnv1a(buffer_), 16082121847979349280ull);
}

}  // namespace

// ---- The floor and roof passes against a pixel-at-a-time drawing ----

TEST_F(TileArtTest, FastPassesMatchThePixelAtATimeDrawingOnRandomMaps) {
    // Random pixels with transparent holes and corners and cycling colours,
    // in every frame size the passes handle.
    uint32_t seed = 2024;
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    for (int index : {int(kArtFloor), int(kArtRoof), int(kArtWide), int(kArtOdd), int(kArtSecondRoof)}) {
        FrmFrameDesc& f = g_frames[index];
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x) {
                const bool corner = 4 * y + 3 * x < 48 || 4 * y < 3 * (x - 48);
                f.pixels[size_t(y) * f.width + x] =
                    corner || next(5) == 0 ? 0 : static_cast<unsigned char>(next(256));
            }
        }
    }
    art_exit();
    ASSERT_NO_FATAL_FAILURE(write_art());

    const int floors[] = {kArtFloor, kArtWide, kArtOdd, kArtSolid, kArtBlank};
    const int roofs[] = {kArtNoRoof, kArtNoRoof, kArtRoof, kArtSecondRoof, kArtOdd};
    std::vector<unsigned char> expected(buffer_.size());
    for (int round = 0; round < 12; ++round) {
        for (uint32_t& word : squares_[0]) {
            word = square_word(floors[next(5)], roofs[next(5)],
                               (next(10) == 0 ? uint32_t{kSquareFloorHidden} : 0u) |
                                   (next(10) == 0 ? uint32_t{kSquareRoofHidden} : 0u));
        }
        // Rounds alternate between one light everywhere, lights that differ
        // from hex to hex (from below the ambient to beyond full) and patches.
        light_reset();
        light_set_ambient(round % 3 == 0 ? kLightMaxLevel : kLightMinAmbient + int(next(0x8000)), 0);
        if (round % 3 != 0) {
            for (int t = 0; t < kTileCount; ++t) {
                if (round % 3 == 1 || next(4) == 0) light_set_tile(0, t, int(next(0x12000)));
            }
        }
        // Centres anywhere the scroll limits allow, the grid's sides in view too.
        while (tile_set_center(int(next(kTileCount)), kTileCenterForce) != 0) {
        }
        // One round with a palette whose full-light column changes nothing,
        // where opaque pixels are copied whole.
        unsigned char full_column[256];
        for (int c = 0; c < 256; ++c) full_column[c] = color_intensity_table[c][128];
        if (round == 3) {
            for (int c = 0; c < 256; ++c) color_intensity_table[c][128] = static_cast<unsigned char>(c);
        }
        const int left = int(next(kViewWidth)) - 40;
        const int top = int(next(kViewHeight)) - 40;
        const Rect clip = round < 2 ? Rect{0, 0, kViewWidth - 1, kViewHeight - 1}
                                    : Rect{left, top, left + int(next(400)), top + int(next(300))};

        for (size_t i = 0; i < buffer_.size(); ++i) buffer_[i] = static_cast<unsigned char>(i * 7);
        expected = buffer_;
        tile_draw_floors(&clip, 0);
        tile_reference::ReferenceDrawing reference(
            expected.data(), kViewWidth, kViewHeight, squares_[0].data(), 0, [](int index) {
                return tile_reference::RefFrame{g_frames[index].pixels, g_frames[index].width,
                                                g_frames[index].height};
            });
        reference.floors(clip);
        for (size_t i = 0; i < buffer_.size(); ++i) {
            ASSERT_EQ(buffer_[i], expected[i]) << "floors, round " << round << " pixel " << i % kViewWidth
                                               << "," << i / kViewWidth;
        }
        tile_draw_roofs(&clip, 0);
        reference.roofs(clip);
        for (int c = 0; c < 256; ++c) color_intensity_table[c][128] = full_column[c];
        for (size_t i = 0; i < buffer_.size(); ++i) {
            ASSERT_EQ(buffer_[i], expected[i]) << "round " << round << " pixel " << i % kViewWidth
                                               << "," << i / kViewWidth;
        }
    }
}

// A whole redraw lights each floor frame once for all its squares; what it
// keeps must come from the table and the art as they stand at that redraw.
TEST_F(TileArtTest, EachWholeRedrawLightsItsFloorsByTheTableAndArtOfItsOwnTime) {
    for (int square = 0; square < kSquareCount; ++square) {
        squares_[0][size_t(square)] =
            square_word(square % 3 == 0 ? kArtSolid : kArtFloor, kArtNoRoof);
    }
    // One light over most of the view, and a lit patch whose floors take the light map.
    light_set_ambient(0x8000, 0);
    for (int t = 0; t < kTileCount; ++t) {
        if (tile_hex_distance(t, 20100) <= 4) light_set_tile(0, t, 0x9000 + (t * 977) % 0x6000);
    }
    const Rect whole = {0, 0, kViewWidth - 1, kViewHeight - 1};
    std::vector<unsigned char> expected(buffer_.size());
    auto expect_reference = [&](const char* when) {
        fill(7);
        expected = buffer_;
        tile_draw_floors(&whole, 0);
        tile_reference::ReferenceDrawing reference(
            expected.data(), kViewWidth, kViewHeight, squares_[0].data(), 0, [](int index) {
                return tile_reference::RefFrame{g_frames[index].pixels, g_frames[index].width,
                                                g_frames[index].height};
            });
        reference.floors(whole);
        for (size_t i = 0; i < buffer_.size(); ++i) {
            ASSERT_EQ(buffer_[i], expected[i]) << when << ", pixel " << i % kViewWidth << ","
                                               << i / kViewWidth;
        }
    };
    ASSERT_NO_FATAL_FAILURE(expect_reference("first redraw"));

    // The palette's table changes between two redraws.
    unsigned char column[256];
    for (int c = 0; c < 256; ++c) {
        column[c] = color_intensity_table[c][64];
        color_intensity_table[c][64] = static_cast<unsigned char>(255 - c);
    }
    ASSERT_NO_FATAL_FAILURE(expect_reference("after the table changed"));
    for (int c = 0; c < 256; ++c) color_intensity_table[c][64] = column[c];

    // The art is read again with other pixels under the same ids.
    g_frames[kArtFloor] = tileart_pattern_frame(80, 36, 77, 5);
    g_frames[kArtSolid] = frmfile_solid_frame(80, 36, kSolidColour + 1);
    art_exit();
    ASSERT_NO_FATAL_FAILURE(write_art());
    ASSERT_NO_FATAL_FAILURE(expect_reference("after the art changed"));
}
