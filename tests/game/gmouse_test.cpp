#include "game/gmouse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/art.h"
#include "game/combat.h"
#include "game/map.h"
#include "game/tile.h"
#include "platform/plat_test.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/screen.h"
#include "plib/zeb/win.h"
#include "tests/game/rules_test_util.h"
#include "tests/game/sample_screen_util.h"
#include "tests/support/sample_start.h"
#include "tools/lib/barart.h"

namespace {

class GameMouse : public RulesTest {
 protected:
    void SetUp() override {
        RulesTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(gmouse_init(), 0);
    }
    void TearDown() override {
        gmouse_exit();
        RulesTest::TearDown();
    }
    // Each step a while after the last, so that the view may scroll again.
    static void point(int x, int y) {
        static uint32_t now = 100000;
        now += 100;
        plat_test_set_clock(now);
        mouse_set_position(x, y);
        gmouse_background_update();
    }
    // The view point at the middle of the object's picture.
    static void point_at(const Object* obj) {
        Rect r;
        obj_get_rect(obj, &r);
        mouse_set_position((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
};

TEST_F(GameMouse, ASecondInitIsRefusedAndTheArrowShowsAtStart) {
    EXPECT_EQ(gmouse_init(), -1);
    EXPECT_EQ(gmouse_get_cursor_shape(), kGmouseShapeArrow);
    EXPECT_EQ(gmouse_get_mode(), kGmouseModeMove);
}

TEST_F(GameMouse, EachEdgeAndCornerScrollsItsWayOrShowsTheRefusedArrow) {
    // The world has no map window to scroll: every direction is refused,
    // which shows that direction's arrow plus eight.
    const Rect& s = screen_rect;
    struct Case {
        int x, y, shape;
    };
    const Case cases[] = {
        {s.left, s.top, 4},          {320, s.top, 5},    {s.right, s.top, 6},   {s.right, 240, 7},
        {s.right, s.bottom, 8},      {320, s.bottom, 9}, {s.left, s.bottom, 10}, {s.left, 240, 11},
    };
    for (const Case& c : cases) {
        point(320, 240);
        point(c.x, c.y);
        EXPECT_EQ(gmouse_get_cursor_shape(), c.shape + 8) << c.x << "," << c.y;
        EXPECT_EQ(gmouse_at_scroll_edge(), 1) << c.x << "," << c.y;
    }
    // Off the edge the shape from before comes back.
    point(320, 240);
    EXPECT_EQ(gmouse_get_cursor_shape(), kGmouseShapeArrow);
    EXPECT_EQ(gmouse_at_scroll_edge(), 0);
    gmouse_disable_scrolling();
    point(s.left, 240);
    EXPECT_EQ(gmouse_get_cursor_shape(), kGmouseShapeArrow);
    gmouse_enable_scrolling();
}

TEST_F(GameMouse, APointerThatLeavesTheWindowOverAnEdgeStopsScrolling) {
    // In a window the edge scrolls while the host's pointer is on it; gone
    // past it, the pointer stays off the edge and the view stands.
    mouse_show_cursor();
    struct Case {
        int near_x, near_y, edge_x, edge_y, out_x, out_y;
    };
    const Case cases[] = {
        {5, 240, 0, 240, -30, 240},
        {320, 3, 320, 0, 320, -9},
        {630, 470, 639, 479, 900, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("out to (" + std::to_string(c.out_x) + ", " + std::to_string(c.out_y) + ")");
        ASSERT_EQ(plat_test_move_host_pointer(c.near_x, c.near_y), 0);
        mouse_poll();
        ASSERT_EQ(plat_test_move_host_pointer(c.edge_x, c.edge_y), 0);
        mouse_poll();
        point(c.edge_x, c.edge_y);
        EXPECT_EQ(gmouse_at_scroll_edge(), 1);
        ASSERT_EQ(plat_test_move_host_pointer(c.out_x, c.out_y), 0);
        mouse_poll();
        int x, y;
        mouse_get_position(&x, &y);
        point(x, y);
        EXPECT_EQ(gmouse_at_scroll_edge(), 0);
        EXPECT_EQ(x, c.near_x);
        EXPECT_EQ(y, c.near_y);
        EXPECT_EQ(gmouse_get_cursor_shape(), kGmouseShapeArrow);
    }
}

TEST_F(GameMouse, SettingTheShapeAgainIsRefusedButTheArrowAndTheBusyShapes) {
    EXPECT_EQ(gmouse_set_cursor_shape(kGmouseShapeArrow), 0);
    EXPECT_EQ(gmouse_set_cursor_shape(kGmouseShapeMonitorUp), 0);
    EXPECT_EQ(gmouse_set_cursor_shape(kGmouseShapeMonitorUp), -1);
    EXPECT_EQ(gmouse_set_cursor_shape(-1), -1);
    EXPECT_EQ(gmouse_set_cursor_shape(27), -1);
    EXPECT_EQ(gmouse_get_cursor_shape(), kGmouseShapeMonitorUp);
    // The busy shape's frames follow the art's rate (8 a second: 125 ms).
    plat_test_set_clock(50000);
    EXPECT_EQ(gmouse_set_cursor_shape(kGmouseShapeBusy), 0);
    EXPECT_EQ(gmouse_set_cursor_shape(kGmouseShapeBusy), -1);  // no frame due yet
    plat_test_set_clock(50000 + 125);
    EXPECT_EQ(gmouse_set_cursor_shape(kGmouseShapeBusy), 0);
    EXPECT_EQ(gmouse_hex_cursor_visible(), 0);
}

TEST_F(GameMouse, ModesOutsideTheRangeAreIgnoredAndTheCycleSkipsAttackOutsideCombat) {
    gmouse_set_mode(11);
    EXPECT_EQ(gmouse_get_mode(), kGmouseModeMove);
    gmouse_set_mode(-1);
    EXPECT_EQ(gmouse_get_mode(), kGmouseModeMove);
    combat_state = kCombatStateIdle;
    gmouse_cycle_mode();
    EXPECT_EQ(gmouse_get_mode(), kGmouseModeInteract);
    gmouse_cycle_mode();
    EXPECT_EQ(gmouse_get_mode(), kGmouseModeMove);
    // In combat an empty hand may attack.
    combat_state = kCombatStateRunning | kCombatStatePlayerMayAct;
    gmouse_cycle_mode();
    gmouse_cycle_mode();
    EXPECT_EQ(gmouse_get_mode(), kGmouseModeAttack);
    combat_state = kCombatStateIdle;
}

TEST_F(GameMouse, AttackModeOffTheMapOutsideCombatDropsToMoveAndShowsTheArrow) {
    combat_state = kCombatStateIdle;
    gmouse_set_mode(kGmouseModeAttack);
    ASSERT_EQ(gmouse_set_cursor_shape(kGmouseShapeMap), 0);
    // The world has no map window: every point is off the map.
    point(300, 200);
    EXPECT_EQ(gmouse_get_cursor_shape(), kGmouseShapeArrow);
    EXPECT_EQ(gmouse_get_mode(), kGmouseModeMove);
    EXPECT_EQ(gmouse_hex_cursor_visible(), 0);
}

TEST_F(GameMouse, TheObjectUnderThePointer) {
    Object* body = critter(0);
    ASSERT_NE(body, nullptr);
    const int tile = kWorldCentre + 2;
    ASSERT_EQ(obj_move_to_tile(body, tile, 0, nullptr), 0);
    body->data.critter.combat.damage_flags = kDamageDead;
    point_at(body);
    // A dead critter alone under the pointer is the answer all the same.
    EXPECT_EQ(gmouse_object_at_cursor(-1, 0, 0), body);
    // An item lying on the same spot wins.
    Object* item = nullptr;
    ASSERT_EQ(obj_create(&item, kWorldFidScenery, -1), 0);
    ASSERT_EQ(obj_move_to_tile(item, tile, 0, nullptr), 0);
    point_at(body);
    EXPECT_EQ(gmouse_object_at_cursor(-1, 0, 0), item);
    // The player only when asked for.
    ASSERT_EQ(obj_move_to_tile(obj_dude, kWorldCentre + 400, 0, nullptr), 0);
    obj_dude->flags &= ~static_cast<uint32_t>(kObjectHidden);
    point_at(obj_dude);
    Object* under = gmouse_object_at_cursor(kArtTypeCritters, 0, 0);
    EXPECT_NE(under, obj_dude);
    EXPECT_EQ(gmouse_object_at_cursor(kArtTypeCritters, 1, 0), obj_dude);
    // A destroyed item is never the highlighted one.
    gmouse_unhighlight_object(item);
    EXPECT_EQ(obj_destroy(item, nullptr), 0);
}

}  // namespace

namespace {

// The game mouse over the sample's temple, as its map window draws it.
class GameMouseOnTheSample : public sample_screen::SampleScreen {
 protected:
    void SetUp() override {
        SampleScreen::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(sample_start_new_map("artemple.map"), 0) << debug_captured();
    }
    // Pixels of the colour in the map window as drawn.
    static int drawn(const int (&rgb)[3]) {
        const uint8_t colour = barart_colour(rgb[0], rgb[1], rgb[2]);
        const int size = win_get_width(map_window) * win_get_height(map_window);
        int count = 0;
        for (int i = 0; i < size; i++) count += map_window_buffer[i] == colour;
        return count;
    }
    static void rest_at(int x, int y) {
        mouse_set_position(x, y);
        gmouse_background_update();
        tile_refresh_display();
    }
};

// The hex outline shows where move mode points, and only there: in the
// other modes the pointer alone points, and no outline is left on the
// floor where move mode last put it.
TEST_F(GameMouseOnTheSample, TheHexOutlineShowsInMoveModeOnly) {
    gmouse_enable();
    ASSERT_EQ(gmouse_get_mode(), kGmouseModeMove);
    rest_at(200, 300);
    const int outline = drawn(kBarArtColours.hex);
    EXPECT_GT(outline, 20) << "the outline under the pointer";
    gmouse_set_mode(kGmouseModeInteract);
    rest_at(450, 250);
    EXPECT_EQ(drawn(kBarArtColours.hex), 0) << "no outline in interact mode";
    EXPECT_GT(drawn(kBarArtColours.interact), 20) << "the interact pointer";
    // Hidden and shown again (a screen opened and closed over the map).
    gmouse_hide_hex_cursor();
    gmouse_show_hex_cursor();
    rest_at(300, 200);
    EXPECT_EQ(drawn(kBarArtColours.hex), 0) << "none after the hex cursor came back";
    gmouse_set_mode(kGmouseModeMove);
    rest_at(210, 300);
    EXPECT_GT(drawn(kBarArtColours.hex), 20) << "back in move mode";
}

}  // namespace
