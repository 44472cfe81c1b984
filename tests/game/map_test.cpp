/*
 * Checks the map view through its window, scrolling, redraws and current elevation, mostly by
 * reading pixels out of map_window_buffer. The fixture's SetUp brings up a window, a font, a
 * palette and the game configuration, with a clock that the tests move by hand. A test that needs
 * a drawn map then calls start(), which writes small solid-colour art and covers the map with one
 * floor, so a freshly drawn pixel has a single known value, lit_floor(). The map state lives in
 * globals that outlast a test, so tests set or restore what they rely on.
 */
#include "game/map.h"
#include "game/gconfig.h"
#include "game/config.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/cycle.h"
#include "game/light.h"
#include "game/tile.h"
#include "platform/plat_test.h"
#include "plib/color.h"
#include "plib/input.h"
#include "plib/screen.h"
#include "plib/zeb/win.h"
#include "plib/zeb/winmain.h"
#include "tests/support/test_util.h"
#include "tools/lib/colorpal.h"
#include "tools/lib/fonfont.h"
#include "tools/lib/artlst.h"
#include "tools/lib/barart.h"
#include "tools/lib/tileart.h"

namespace {

int g_instance_tag;
// The address of a static serves as the instance handle: it is non-null and unique within the
// process.
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(&g_instance_tag);

constexpr int kFloorColour = 141;
// Index of floor.frm in the tile list that write_art() builds; the two must stay in step.
constexpr int kFloor = 2;

uint32_t square_word(int floor, int roof) {
    return static_cast<uint32_t>(floor) | (static_cast<uint32_t>(roof) << kSquareRoofIndexShift);
}

class MapTest : public testing::Test {
 protected:
    void SetUp() override {
        plat_test_set_mutex_namespace(test_dir().c_str());
        plat_test_capture_message_boxes(1);
        // Time now moves only by plat_test_advance_clock(), so the scrolling tests can hit the
        // delay between steps to the millisecond.
        plat_test_set_clock(1000);
        // The window class is registered once per process.
        static const ATOM registered = winmain_register_class(kInstance);
        ASSERT_NE(registered, 0);
        winmain_instance = kInstance;
        ASSERT_EQ(winmain_load_directx(), 1);
        winmain_active = 1;
        ASSERT_EQ(fonfont_write_file("font0.fon", fonfont_from_design(128, 1)), 0);
        uint8_t palette[768];
        colorpal_sample_palette(palette);
        ASSERT_EQ(colorpal_write_file("color.pal", palette, false), 0);
        win_set_title("map test");
        // The bar under the view reads its texts from the language's folder.
        ASSERT_EQ(config_init(&game_config), 1);
        config_set_string(&game_config, "system", "language", "english");
        ASSERT_EQ(win_init(screen_mode_640x480, screen_directdraw_exit, 0), 0);
        debug_capture_start();
    }
    void TearDown() override {
        // This also runs after tests that never called iso_init() or that already called
        // iso_exit(), so iso_exit() must accept both.
        iso_exit();
        config_exit(&game_config);
        win_exit();
        debug_capture_stop();
        plat_test_use_real_clock();
    }

    static void write_art() {
        ASSERT_EQ(tileart_write(".", {{"blank.frm", frmfile_single(frmfile_solid_frame(80, 36, 0))},
                                      {"noroof.frm", frmfile_single(frmfile_solid_frame(80, 36, 0))},
                                      {"floor.frm", frmfile_single(frmfile_solid_frame(80, 36, kFloorColour))}}),
                  0);
        // The bar under the view and the game mouse over it need their art.
        ArtLstTree tree;
        // The position in this list is the number used in map_squares: 0 is blank.frm, 1 is
        // noroof.frm, which start() sets as the roof, and 2 is floor.frm. Reordering the names
        // changes what the tests draw.
        tree.entries[kArtTypeTiles] = {"blank.frm", "noroof.frm", "floor.frm"};
        ASSERT_EQ(barart_add(&tree, "."), 0);
        ASSERT_EQ(artlst_write_tree(".", tree), 0);
    }

    // The art must be on disk before iso_init(), which fails without it. Squares are filled
    // afterwards on all elevations, so a test sees the same floor wherever it scrolls.
    void start() {
        write_art();
        ASSERT_EQ(iso_init(0), 0) << debug_captured();
        ASSERT_EQ(light_init(), 0);
        light_set_ambient(kLightMaxLevel, 0);
        for (int e = 0; e < kTileElevations; ++e) {
            for (int s = 0; s < kSquareCount; ++s) map_squares[e][s] = square_word(kFloor, 1);
        }
        map_elevation = 0;
    }

    static unsigned char at(int x, int y) { return map_window_buffer[y * 640 + x]; }
    // The value a floor pixel has under the full ambient light set in start(): the table row is
    // the art's own colour, the column its brightness.
    static unsigned char lit_floor() { return color_intensity_table[kFloorColour][128]; }
};

TEST_F(MapTest, TheMapViewIsTheTopOfTheScreenAboveTheBar) {
    start();
    ASSERT_NE(map_window, -1);
    EXPECT_EQ(map_window_rect.left, 0);
    EXPECT_EQ(map_window_rect.top, 0);
    EXPECT_EQ(map_window_rect.right, 639);
    // The edges are inclusive: 0 to 379 makes 380 rows of the 480, which leaves 100 for the bar.
    EXPECT_EQ(map_window_rect.bottom, 379);
    EXPECT_EQ(win_get_buf(map_window), map_window_buffer);
    EXPECT_EQ(tile_center(), 20100);
    EXPECT_EQ(tile_scroll_blocking_enabled(), 1);
    EXPECT_EQ(tile_scroll_limiting_enabled(), 1);
    EXPECT_EQ(cycle_is_enabled(), 1);
    EXPECT_NE(debug_captured().find(">art_init\t\t>tile_init\t\t>obj_init\t\t>cycle_init\t\t>intface_init\t"), std::string::npos)
        << debug_captured();

    // Its redraws reach the screen once the window is shown.
    win_show(map_window);
    tile_refresh_display();
    PlatTestSurface s = {};
    ASSERT_EQ(plat_test_primary_surface(&s), 0);
    // The surface may have padded rows, so it is indexed by its pitch, while at() uses the view's
    // fixed width of 640.
    EXPECT_EQ(s.pixels[190 * s.pitch + 320], lit_floor());
    EXPECT_EQ(at(320, 190), lit_floor());

    // iso_exit() resets map_window to -1, so the number is kept to ask whether the window itself
    // is gone.
    const int window = map_window;
    iso_exit();
    EXPECT_EQ(map_window, -1);
    EXPECT_EQ(win_get(window), nullptr);
    EXPECT_EQ(cycle_is_enabled(), 0);
}

TEST_F(MapTest, AViewWithoutArtDoesNotStart) {
    // start() is not used here, so no art was written. The failure must stop the sequence at once,
    // before tile_init is logged.
    EXPECT_EQ(iso_init(0), -1);
    EXPECT_NE(debug_captured().find("art_init failed in iso_init\n"), std::string::npos);
    EXPECT_EQ(debug_captured().find(">tile_init"), std::string::npos);
}

TEST_F(MapTest, ScrollingMovesTheViewAndRedrawsWhatComesIn) {
    start();
    struct Case {
        int dx;
        int dy;
    } cases[] = {{1, 0}, {0, 1}, {-1, -1}, {1, 1}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        // A pattern that no floor draws, to see where each pixel went.
        std::vector<unsigned char> before(640 * 380);
        for (int y = 0; y < 380; ++y) {
            for (int x = 0; x < 640; ++x) before[y * 640 + x] = static_cast<unsigned char>(1 + (x * 3 + y * 7) % 60);
        }
        std::memcpy(map_window_buffer, before.data(), before.size());
        int cx = 0;
        int cy = 0;
        ASSERT_EQ(tile_coordinates(tile_center(), &cx, &cy, 0), 0);
        // One step moves the view by 32 pixels across and 24 down. The extra 16 and 8 move the
        // probe in from the tile's reported position; for {1, 0} it is cx + 48, cy + 8.
        const int expected_centre = tile_num_at_screen(cx + 32 * c.dx + 16, cy + 24 * c.dy + 8, 0);

        // 40 ms is more than the 33 ms that must pass between two scrolls.
        plat_test_advance_clock(40);
        ASSERT_EQ(map_scroll(c.dx, c.dy), 0);
        EXPECT_EQ(tile_center(), expected_centre);
        const int px = 32 * c.dx;
        const int py = 24 * c.dy;
        for (int y = 0; y < 380; ++y) {
            for (int x = 0; x < 640; ++x) {
                const int sx = x + px;
                const int sy = y + py;
                // The pixel now at (x, y) stood at (x + px, y + py) before. For {1, 0} columns 0
                // to 607 are moved and 608 to 639 are new floor; for {-1, -1} the top 24 rows and
                // left 32 columns are new.
                const bool kept = sx >= 0 && sx < 640 && sy >= 0 && sy < 380;
                ASSERT_EQ(at(x, y), kept ? before[sy * 640 + sx] : lit_floor()) << x << "," << y;
            }
        }
    }
}

TEST_F(MapTest, ScrollingIsRefusedTooSoonOrForNoMove) {
    start();
    plat_test_advance_clock(100);
    const int centre = tile_center();
    EXPECT_EQ(map_scroll(0, 0), -1);
    // The refused call above still started the waiting time. The two -2 results do not restart it:
    // 32 + 1 = 33 ms after that first call the scroll succeeds.
    EXPECT_EQ(map_scroll(1, 0), -2);
    plat_test_advance_clock(32);
    EXPECT_EQ(map_scroll(1, 0), -2);
    plat_test_advance_clock(1);
    EXPECT_EQ(map_scroll(1, 0), 0);
    EXPECT_NE(tile_center(), centre);
    // Steps larger than one cell would move the buffer past its edges.
    plat_test_advance_clock(33);
    // The 33 ms wait keeps the too-soon result -2 out of the way, so -1 here means the step itself
    // was refused.
    EXPECT_EQ(map_scroll(2, 0), -1);
    plat_test_advance_clock(33);
    EXPECT_EQ(map_scroll(0, -5), -1);
    // At the scroll limits nothing moves.
    ASSERT_EQ(tile_set_center(100 * 200 + (199 - 155), kTileCenterForce), 0);
    std::vector<unsigned char> before(map_window_buffer, map_window_buffer + 640 * 380);
    plat_test_advance_clock(33);
    EXPECT_EQ(map_scroll(1, 0), -1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), map_window_buffer));
}

TEST_F(MapTest, TheEditorRedrawClearsFirst) {
    start();
    for (int s = 0; s < kSquareCount; ++s) map_squares[0][s] = square_word(kFloor, 1) | kSquareFloorHidden;
    std::memset(map_window_buffer, 9, 640 * 380);
    const Rect r = {10, 20, 30, 40};
    map_redraw_rect(&r);
    // With every floor hidden nothing is drawn, so the plain redraw leaves the old 9 while the
    // editor's redraw leaves 0.
    EXPECT_EQ(at(20, 30), 9);
    map_redraw_rect_editor(&r);
    EXPECT_EQ(at(20, 30), 0);
    // Columns 10 to 30 belong to the rectangle, so 9 and 31 are the nearest that must stay
    // untouched.
    EXPECT_EQ(at(9, 30), 9);
    EXPECT_EQ(at(31, 30), 9);
    const Rect outside = {700, 20, 800, 40};
    map_redraw_rect_editor(&outside);
    EXPECT_EQ(at(639, 30), 9);
}

TEST_F(MapTest, OnlyElevationsOfTheMapCanBeMadeCurrent) {
    for (int e : {0, 1, 2}) {
        EXPECT_EQ(map_set_elevation(e), 0);
        EXPECT_EQ(map_elevation, e);
    }
    EXPECT_EQ(map_set_elevation(3), -1);
    EXPECT_EQ(map_set_elevation(-1), -1);
    // A refused elevation leaves the last accepted one in place.
    EXPECT_EQ(map_elevation, 2);
    // map_elevation is a global, so it is put back for the tests that follow.
    map_set_elevation(0);
}

}  // namespace
