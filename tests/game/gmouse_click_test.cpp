#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/anim.h"
#include "game/combat.h"
#include "game/gmouse.h"
#include "game/gmouse_internal.h"
#include "game/map.h"
#include "game/tile.h"
#include "platform/plat_test.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "tests/game/rules_test_util.h"
#include "tools/lib/barart.h"

namespace {

constexpr int32_t kPidDoor = 0x02000001;
constexpr int32_t kPidCrate = 0x02000002;

// Events a test posts one poll at a time.
std::vector<std::function<void()>> g_pending;
int g_pending_polls = 0;
void post_next() {
    // Every other poll, so that each event is read before the next comes.
    if (g_pending.empty() || ++g_pending_polls % 2 != 0) return;
    g_pending.front()();
    g_pending.erase(g_pending.begin());
}

class GmouseClick : public RulesTest {
 protected:
    void SetUp() override {
        RulesTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(gmouse_init(), 0);
        Proto door = proto_fixture_record(kPidDoor, kWorldFidScenery);
        door.scenery.type = kSceneryTypeDoor;
        proto_fixture_add(door);
        Proto crate = proto_fixture_record(kPidCrate, kWorldFidScenery);
        crate.scenery.type = kSceneryTypeGeneric;
        proto_fixture_add(crate);
    }
    void TearDown() override {
        gmouse_exit();
        RulesTest::TearDown();
    }
    static const GmousePicture& picture(int which) { return gmouse_state.pictures[which]; }
    static uint8_t pixel(int which, int x, int y) {
        const GmousePicture& p = picture(which);
        return p.pixels[size_t(y) * p.width + x];
    }
    // The colour inside the action icon's normal picture.
    static uint8_t icon_shade(int icon) {
        static const int kArt[10] = {253, 255, 257, 259, 261, 263, 265, 302, 304, 435};
        CacheEntry* handle = nullptr;
        int w = 0, h = 0;
        unsigned char* pixels = art_lock_frame_data_and_size(art_id(kArtTypeInterface, kArt[icon], 0, 0, 0), &handle, &w, &h);
        if (pixels == nullptr) return 0;
        const uint8_t shade = pixels[size_t(h / 2) * w + w / 2];
        art_unlock(handle);
        return shade;
    }
};

TEST_F(GmouseClick, OnlyDoorsAreTargetableScenery) {
    Object* door = nullptr;
    Object* crate = nullptr;
    ASSERT_EQ(obj_create_from_pid(&door, kPidDoor), 0);
    ASSERT_EQ(obj_create_from_pid(&crate, kPidCrate), 0);
    EXPECT_EQ(gmouse_door_targetable(door), 1);
    EXPECT_EQ(gmouse_door_targetable(crate), 0);
    EXPECT_EQ(gmouse_door_targetable(obj_dude), 0);
    EXPECT_EQ(gmouse_door_targetable(nullptr), 0);
}

TEST_F(GmouseClick, TheHoverIconNearTheRightEdgeShowsTheMirroredPointerOnItsRight) {
    // The pointer (20 wide) and an icon (40 wide) fit at x 100.
    ASSERT_EQ(gmouse_build_hover_icon(100, 100, 3, 640, 381), 0);
    int dx = -1, dy = -1;
    gmouse_hover_icon_offset(&dx, &dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    EXPECT_EQ(pixel(kGmousePictureHover, 20 + 20, 20), icon_shade(3)) << "the icon right of the pointer";
    // At x 600 they would leave the screen: the icon first, the mirrored
    // pointer after it.
    ASSERT_EQ(gmouse_build_hover_icon(600, 100, 3, 640, 381), 0);
    gmouse_hover_icon_offset(&dx, &dy);
    EXPECT_EQ(dx, 20 + 40);
    EXPECT_EQ(pixel(kGmousePictureHover, 20, 20), icon_shade(3)) << "the icon at the left";
    EXPECT_NE(pixel(kGmousePictureHover, 40 + 10, 10), 0) << "the pointer beside it";
    // Near the bar the pointer moves down inside the picture.
    ASSERT_EQ(gmouse_build_hover_icon(100, 370, 3, 640, 381), 0);
    gmouse_hover_icon_offset(&dx, &dy);
    EXPECT_EQ(dy, 370 + 40 - 1 - 381 + 2);
    EXPECT_EQ(gmouse_build_hover_icon(100, 100, 10, 640, 381), -1) << "no such icon";
}

TEST_F(GmouseClick, TheActionMenuStacksItsIconsTheFirstLitAndSelectsRows) {
    const int icons[] = {4, 3, 2, 8, 0};
    ASSERT_EQ(gmouse_build_action_menu(100, 100, icons, 5, 640, 381), 0);
    EXPECT_EQ(gmouse_state.menu_icon_count, 5);
    EXPECT_EQ(gmouse_state.menu_selected, 0);
    // Row 1 (look) in its normal picture, 40 rows below the first.
    EXPECT_EQ(pixel(kGmousePictureMenu, 20 + 20, 40 + 20), icon_shade(3));
    EXPECT_EQ(gmouse_select_action_menu_row(1), 0);
    EXPECT_EQ(gmouse_state.menu_selected, 1);
    EXPECT_EQ(pixel(kGmousePictureMenu, 20 + 20, 20), icon_shade(4)) << "the first row back to normal";
    EXPECT_EQ(gmouse_select_action_menu_row(5), -1);
    EXPECT_EQ(gmouse_select_action_menu_row(-1), -1);
    EXPECT_EQ(gmouse_build_action_menu(100, 100, icons, 0, 640, 381), -1);
    EXPECT_EQ(gmouse_build_action_menu(100, 100, icons, 10, 640, 381), -1);
    EXPECT_EQ(gmouse_build_action_menu(100, 100, nullptr, 3, 640, 381), -1);
    EXPECT_EQ(gmouse_state.menu_icon_count, 0);
}

TEST_F(GmouseClick, OversizedCompositionsAreCutToTheirPictures) {
    // Nine icons of 40 rows fill the 360-row menu picture exactly; pushed
    // down by the bar, the pointer would leave it: the copy is cut (the
    // frame is guarded by the allocator).
    const int icons[9] = {6, 3, 2, 8, 5, 4, 9, 3, 0};
    EXPECT_EQ(gmouse_build_action_menu(630, 375, icons, 9, 640, 381), 0);
    EXPECT_EQ(gmouse_build_hover_icon(639, 380, 6, 640, 381), 0);
    // A long text in the small hit-chance picture and the text hex.
    EXPECT_EQ(gmouse_draw_hit_chance("1234567890123456789012345678901234567890", 215), 0);
    EXPECT_EQ(gmouse_draw_move_cost("123456789012345678901234567890", 215), 0);
}

TEST_F(GmouseClick, TheMoveCostIsDrawnCentredOnEveryElevation) {
    for (int elevation : {0, 2}) {
        gmouse_draw_move_cost("", 215);
        const GmousePicture& hex = picture(kGmousePictureTextHex);
        bool any = false;
        for (int i = 0; i < hex.width * hex.height; ++i) any = any || hex.pixels[i] == 215;
        EXPECT_FALSE(any) << "an empty text clears the hex";
        map_elevation = elevation;
        EXPECT_EQ(gmouse_draw_move_cost("7", 215), 0);
        any = false;
        for (int i = 0; i < hex.width * hex.height; ++i) any = any || hex.pixels[i] == 215;
        EXPECT_TRUE(any) << elevation;
    }
    map_elevation = 0;
}

TEST_F(GmouseClick, ClicksOutsideTheMapOrWhileBusyDoNothing) {
    gmouse_set_mode(kGmouseModeInteract);
    mouse_set_position(320, 450);  // over the bar
    gmouse_handle_buttons(320, 450, kMouseRightDown);
    EXPECT_EQ(gmouse_get_mode(), kGmouseModeInteract);
    gmouse_disable(0);
    mouse_set_position(320, 200);
    gmouse_handle_buttons(320, 200, kMouseRightDown);
    EXPECT_EQ(gmouse_get_mode(), kGmouseModeInteract);
    gmouse_enable();
}

TEST_F(GmouseClick, ASkillRefusedKeepsTheModeAndUseOnAlwaysEndsIt) {
    Object* crate = nullptr;
    ASSERT_EQ(obj_create_from_pid(&crate, kPidCrate), 0);
    ASSERT_EQ(obj_move_to_tile(crate, kWorldCentre + 4, 0, nullptr), 0);
    Rect r;
    obj_get_rect(crate, &r);
    const int x = (r.left + r.right) / 2;
    const int y = (r.top + r.bottom) / 2;
    mouse_set_position(x, y);
    gmouse_enable();
    ASSERT_EQ(gmouse_object_at_cursor(-1, 1, 0), crate);
    // Skills are refused in combat: the lockpick mode stays.
    combat_state = 1;
    gmouse_set_mode(6);
    gmouse_handle_buttons(x, y, kMouseLeftUp);
    EXPECT_EQ(gmouse_get_mode(), 6);
    combat_state = 0;
    // Use-on with no item in the hand still ends the mode.
    gmouse_set_mode(kGmouseModeUseOn);
    gmouse_handle_buttons(x, y, kMouseLeftUp);
    EXPECT_EQ(gmouse_get_mode(), kGmouseModeMove);
    anim_stop_all();
}

TEST_F(GmouseClick, TheActionMenuFollowsThePointerAndItsReleaseActs) {
    ASSERT_EQ(obj_move_to_tile(obj_dude, kWorldCentre, 0, nullptr), 0);
    obj_dude->flags &= ~static_cast<uint32_t>(kObjectHidden);
    Rect r;
    obj_get_rect(obj_dude, &r);
    const int x = (r.left + r.right) / 2;
    const int y = (r.top + r.bottom) / 2;
    gmouse_enable();
    gmouse_set_mode(kGmouseModeInteract);
    struct Case {
        const char* what;
        std::vector<int> moves;  // pointer moves down, in pixels, one event each
        bool turned;             // the released row was rotate
        int row;
    };
    // The player's menu: rotate, look, use item on, skill, cancel.
    const Case cases[] = {
        {"released at once: rotate", {}, true, 0},
        {"four moves of 11: cancel", {11, 11, 11, 11}, false, 4},
        {"one jump of 25 moves one row: look", {25}, false, 1},
    };
    for (const Case& c : cases) {
        mouse_set_position(x, y);
        ASSERT_EQ(gmouse_object_at_cursor(-1, 1, 0), obj_dude) << c.what;
        const int rotation = obj_dude->rotation;
        // The press; then, one poll each, the moves and the release as the
        // platform's events.
        ASSERT_EQ(plat_test_post_mouse_button(0, 1), 0);
        input_get_event();
        g_pending.clear();
        for (int dy : c.moves) g_pending.push_back([dy] { plat_test_post_mouse_motion(0, dy); });
        g_pending.push_back([] { plat_test_post_mouse_button(0, 0); });
        input_add_background_process(post_next);
        gmouse_handle_buttons(x, y, kMouseLeftDown | kMouseLeftHeld);
        input_remove_background_process(post_next);
        EXPECT_EQ(obj_dude->rotation != rotation, c.turned) << c.what;
        EXPECT_EQ(gmouse_state.menu_selected, c.row) << c.what;
        EXPECT_EQ(gmouse_get_mode(), kGmouseModeInteract) << c.what;
        while (input_get_event() != -1) {
        }
        obj_set_rotation(obj_dude, rotation, nullptr);
    }
}

}  // namespace
