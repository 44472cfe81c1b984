/*
 * Drives the game's mouse handling with made-up art, protos and a clock that moves only when a
 * test advances it. Some tests inspect the composed pictures pixel by pixel, others pass button
 * flags straight to gmouse_handle_buttons, and one goes the whole way from a posted platform
 * button through game_handle_input. An open action menu polls for input inside the handler's call,
 * so its later events have to come from a background process that runs during those polls. Globals
 * such as combat_state, map_elevation and game_loop_exit are shared with the game code, and the
 * tests that change them put them back by hand.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/anim.h"
#include "game/combat.h"
#include "game/gameinput.h"
#include "game/gmouse.h"
#include "game/gmouse_internal.h"
#include "game/intface.h"
#include "game/item.h"
#include "game/main.h"
#include "game/map.h"
#include "game/message.h"
#include "game/monitor.h"
#include "game/tile.h"
#include "platform/plat_test.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "tests/game/rules_test_util.h"
#include "tools/lib/artlst.h"
#include "tools/lib/barart.h"

namespace {

constexpr int32_t kPidDoor = 0x02000001;
constexpr int32_t kPidCrate = 0x02000002;
constexpr int32_t kPidStone = 0x00000003;
constexpr int32_t kPidWall = 0x03000001;

// Critter art for the player's actions: each animation of 4 frames, walking
// steps towards the rotation's neighbour.
void write_action_art() {
    const int step_x[6] = {4, 5, 4, -4, -5, -4};
    const int step_y[6] = {-3, 0, 3, 3, 0, -3};
    for (int animation : {0, 1, 10, 11, 19}) {
        FrmDesc desc;
        desc.fps = 10;
        // Animations 1 and 19 get 8 frames in all six rotations, the others 4 unmoving frames in
        // rotation 0 only. The steps add up over the frames: walking in rotation 1 covers 8 * 5 =
        // 40 pixels sideways.
        const bool walks = animation == 1 || animation == 19;
        for (int r = 0; r < (walks ? 6 : 1); ++r) {
            for (int f = 0; f < (walks ? 8 : 4); ++f) {
                desc.rotations[r].push_back(
                    frmfile_solid_frame(10, 20, 52, walks ? step_x[r] : 0, walks ? step_y[r] : 0));
            }
        }
        // Only the part after the last backslash is the file's name. Without a backslash rfind
        // gives npos, and npos + 1 wraps to 0, which keeps the whole name.
        const std::string name = art_get_name(art_id(kArtTypeCritters, art_default_critter, animation, 0, 1));
        ASSERT_EQ(frmfile_write_file(artlst_path(".", kArtTypeCritters, name.substr(name.rfind('\\') + 1)), desc), 0);
    }
    art_flush();
}

// Events a test posts one poll at a time.
std::vector<std::function<void()>> g_pending;
// Not reset between cases, so the first event of a case may come on its first or its second poll;
// the gap of one poll between events holds either way. The count stands still while nothing is
// pending.
int g_pending_polls = 0;
void post_next() {
    // Every other poll, so that each event is read before the next comes.
    if (g_pending.empty() || ++g_pending_polls % 2 != 0) return;
    g_pending.front()();
    // The entry is erased only after it has run, so an event must not change g_pending itself.
    g_pending.erase(g_pending.begin());
}

class GmouseClick : public RulesTest {
 protected:
    void SetUp() override {
        RulesTest::SetUp();
        // A fatal failure in the base class only returns from its own SetUp, so it has to be asked
        // for here before the steps below rely on the world it builds.
        if (HasFatalFailure()) return;
        ASSERT_EQ(gmouse_init(), 0);
        ASSERT_EQ(anim_init(), 0);
        plat_test_set_clock(100000);
        write_action_art();
        Proto door = proto_fixture_record(kPidDoor, kWorldFidScenery);
        door.scenery.type = kSceneryTypeDoor;
        proto_fixture_add(door);
        Proto crate = proto_fixture_record(kPidCrate, kWorldFidScenery);
        crate.scenery.type = kSceneryTypeGeneric;
        proto_fixture_add(crate);
        Proto stone = proto_fixture_record(kPidStone, kWorldFidItem);
        stone.item.type = kItemTypeMisc;
        proto_fixture_add(stone);
        proto_fixture_add(proto_fixture_record(kPidWall, kWorldFidWall));
        // What looking prints, in the loaded proto.msg.
        for (auto [number, text] : {std::pair{490, "490 you see %s"}, std::pair{493, "493 nothing more"}}) {
            MessageListItem item = {};
            item.number = number;
            item.flags = 0;
            item.audio = const_cast<char*>("");
            item.text = const_cast<char*>(text);
            // Success is 1 here, unlike the 0 of the other calls in this set-up.
            ASSERT_EQ(message_add(proto_main_message_list(), &item), 1);
        }
    }
    void TearDown() override {
        // Sequences still running are stopped while the animation system and the objects they act
        // on exist; the base class goes last.
        anim_stop_all();
        anim_exit();
        plat_test_use_real_clock();
        gmouse_exit();
        RulesTest::TearDown();
    }
    static const GmousePicture& picture(int which) { return gmouse_state.pictures[which]; }
    // The ASSERT macros return without a value and cannot be used in a function that returns one,
    // so a failed creation is recorded by EXPECT and handed on as null.
    static Object* make(int pid, int tile) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create_from_pid(&obj, pid), 0);
        if (obj != nullptr) {
            EXPECT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0);
        }
        return obj;
    }
    // Puts the pointer on the middle of the object, which is then the one
    // under it; its place in x, y.
    static void point_at(Object* obj, int* x, int* y) {
        Rect r;
        obj_get_rect(obj, &r);
        *x = (r.left + r.right) / 2;
        *y = (r.top + r.bottom) / 2;
        mouse_set_position(*x, *y);
    }
    // Runs the animation until every sequence has ended.
    static void run_animations() {
        // 400 steps of 50 ms make 20 seconds of test time. The fixed count keeps a sequence that
        // never ends from hanging the test.
        for (int i = 0; i < 400; ++i) {
            plat_test_advance_clock(50);
            anim_tick();
        }
    }
    static uint8_t pixel(int which, int x, int y) {
        const GmousePicture& p = picture(which);
        // Rows are stored without padding, so the width is also the stride. Nothing checks the
        // range: x and y have to lie inside the picture.
        return p.pixels[size_t(y) * p.width + x];
    }
    // The colour inside the action icon's normal picture.
    static uint8_t icon_shade(int icon) {
        // Indexed by the icon number, 0 to 9. The shade is taken at the middle of the picture,
        // which for an icon of 40 by 40 is (20, 20); the tests compare it with the same spot in
        // the composed pictures.
        static const int kArt[10] = {253, 255, 257, 259, 261, 263, 265, 302, 304, 435};
        CacheEntry* handle = nullptr;
        int w = 0, h = 0;
        unsigned char* pixels = art_lock_frame_data_and_size(art_id(kArtTypeInterface, kArt[icon], 0, 0, 0), &handle, &w, &h);
        if (pixels == nullptr) return 0;
        const uint8_t shade = pixels[size_t(h / 2) * w + w / 2];
        // The pixels are read before the entry is unlocked, since the pointer belongs to the
        // locked cache entry.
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
    // The icon starts after the 20 columns of the pointer, so its middle column is 20 + 20 = 40.
    EXPECT_EQ(pixel(kGmousePictureHover, 20 + 20, 20), icon_shade(3)) << "the icon right of the pointer";
    // At x 600 they would leave the screen: the icon first, the mirrored
    // pointer after it.
    ASSERT_EQ(gmouse_build_hover_icon(600, 100, 3, 640, 381), 0);
    gmouse_hover_icon_offset(&dx, &dy);
    // At x 600 the 60 columns of pointer and icon would reach 660, past the screen's 640, so the
    // layout flips and the offset is the full width of 60.
    EXPECT_EQ(dx, 20 + 40);
    EXPECT_EQ(pixel(kGmousePictureHover, 20, 20), icon_shade(3)) << "the icon at the left";
    // The icon fills columns 0 to 39 and the mirrored pointer 40 to 59, so column 50 is the
    // pointer's middle.
    EXPECT_NE(pixel(kGmousePictureHover, 40 + 10, 10), 0) << "the pointer beside it";
    // Near the bar the pointer moves down inside the picture.
    ASSERT_EQ(gmouse_build_hover_icon(100, 370, 3, 640, 381), 0);
    gmouse_hover_icon_offset(&dx, &dy);
    // A picture of 40 rows at y 370 ends on row 409, which is 28 past the limit of 381; 2 more
    // rows give an offset of 30.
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
    // Selecting a row has to redraw the one selected before as well, or two rows would look lit.
    EXPECT_EQ(pixel(kGmousePictureMenu, 20 + 20, 20), icon_shade(4)) << "the first row back to normal";
    EXPECT_EQ(gmouse_select_action_menu_row(5), -1);
    EXPECT_EQ(gmouse_select_action_menu_row(-1), -1);
    EXPECT_EQ(gmouse_build_action_menu(100, 100, icons, 0, 640, 381), -1);
    // Ten icons of 40 rows need 400, more than the 360 rows of the menu picture, so nine is the
    // most a menu can hold.
    EXPECT_EQ(gmouse_build_action_menu(100, 100, icons, 10, 640, 381), -1);
    EXPECT_EQ(gmouse_build_action_menu(100, 100, nullptr, 3, 640, 381), -1);
    // A refused build must not leave the five icons of the earlier menu counted, since the count
    // tells whether a menu is up.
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
    // Both texts have to succeed with 0: one that is too long is cut, not refused.
    EXPECT_EQ(gmouse_draw_move_cost("123456789012345678901234567890", 215), 0);
}

TEST_F(GmouseClick, TheMoveCostIsDrawnCentredOnEveryElevation) {
    for (int elevation : {0, 2}) {
        // Wipes the digit drawn in the previous pass. Without it, the second elevation would pass
        // on the pixels left by the first.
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
    // This point is on the map, so only the disabled mouse can hold the press back.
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
    // Makes sure the release lands on the crate. Over empty ground the mode could stay for another
    // reason than the refused skill.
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

// The system cursor's picture as the mouse holds it.
struct CursorShape {
    unsigned char* pixels = nullptr;
    int width = 0, height = 0, pitch = 0, hot_x = 0, hot_y = 0, transparent = -1;
    // Null pixels count as a failure, so a shape that was never taken cannot pass for an invisible
    // pointer.
    bool draws_nothing() const {
        if (pixels == nullptr) return false;
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                if (pixels[y * pitch + x] != transparent) return false;
            }
        }
        return true;
    }
    // Compares the pixel pointers, not the pixels: the same picture has to be back in place, and
    // an equal copy elsewhere would not do.
    bool operator==(const CursorShape& o) const {
        return pixels == o.pixels && width == o.width && height == o.height && hot_x == o.hot_x && hot_y == o.hot_y;
    }
};
CursorShape cursor_shape() {
    CursorShape c;
    mouse_get_cursor_shape(&c.pixels, &c.width, &c.height, &c.pitch, &c.hot_x, &c.hot_y, &c.transparent);
    return c;
}

TEST_F(GmouseClick, TheActionMenuFollowsThePointerAndItsReleaseActs) {
    ASSERT_EQ(obj_move_to_tile(obj_dude, kWorldCentre, 0, nullptr), 0);
    // A hidden player would not be found under the pointer, and the menu needs an object there.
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
        // The row follows the number of moves rather than their length: 44 pixels in four events
        // reach row 4, while 25 pixels in one event reach only row 1.
        int row;
        bool quits = false;      // the game is quitting before the release
    };
    // The player's menu: rotate, look, use item on, skill, cancel.
    const Case cases[] = {
        {"released at once: rotate", {}, true, 0},
        {"four moves of 11: cancel", {11, 11, 11, 11}, false, 4},
        {"one jump of 25 moves one row: look", {25}, false, 1},
        {"the game quits meanwhile: nothing", {}, false, 0, true},
    };
    for (const Case& c : cases) {
        mouse_set_position(x, y);
        ASSERT_EQ(gmouse_object_at_cursor(-1, 1, 0), obj_dude) << c.what;
        const int rotation = obj_dude->rotation;
        // The press; then, one poll each, the moves and the release as the
        // platform's events.
        ASSERT_EQ(plat_test_post_mouse_button(0, 1), 0);
        // Reads the press before anything is pending, so the button is already down when the
        // handler is called below.
        input_get_event();
        g_pending.clear();
        // While held, the menu's picture is the only pointer: the system
        // cursor draws nothing over its rows.
        CursorShape before = cursor_shape(), held;
        // Queued ahead of the moves and the release, so the cursor is sampled while the menu is
        // still open.
        g_pending.push_back([&held] { held = cursor_shape(); });
        for (int dy : c.moves) g_pending.push_back([dy] { plat_test_post_mouse_motion(0, dy); });
        if (c.quits) g_pending.push_back([] { game_loop_exit = 1; });
        // Has to come last, because the release ends the menu and whatever is queued after it
        // would not reach it.
        g_pending.push_back([] { plat_test_post_mouse_button(0, 0); });
        // The handler does not return until the menu has ended, so nothing after the call could
        // post its events; the background process does it from within the menu's own polls.
        input_add_background_process(post_next);
        gmouse_handle_buttons(x, y, kMouseLeftDown | kMouseLeftHeld);
        input_remove_background_process(post_next);
        EXPECT_TRUE(held.draws_nothing()) << c.what << ": a pointer of " << held.width << "x" << held.height
                                          << " drawn over the menu";
        EXPECT_TRUE(cursor_shape() == before) << c.what << ": the map's pointer given back";
        EXPECT_EQ(obj_dude->rotation != rotation, c.turned) << c.what;
        EXPECT_EQ(gmouse_state.menu_selected, c.row) << c.what;
        EXPECT_EQ(gmouse_get_mode(), kGmouseModeInteract) << c.what;
        // The pointer stays where the player let go of the button.
        int moved = 0;
        for (int dy : c.moves) moved += dy;
        int px = 0, py = 0;
        mouse_get_position(&px, &py);
        EXPECT_EQ(px, x) << c.what;
        // The pointer must not jump back to where the menu opened: four moves of 11 leave it 44
        // pixels lower.
        EXPECT_EQ(py, y + moved) << c.what;
        game_loop_exit = 0;
        // A menu that ends early, as when the game quits, can leave events unposted or unread.
        // Both kinds are dropped here so they do not reach the next case.
        g_pending.clear();
        while (input_get_event() != -1) {
        }
        obj_set_rotation(obj_dude, rotation, nullptr);
    }
}

// The whole way from the platform's button to the menu: a press held in
// interact mode reaches the game's handler as down and held together once
// the mouse repeats it, after 250 ms, and the menu it opens acts on release.
TEST_F(GmouseClick, AButtonHeldOnAnObjectOpensTheMenuAfterAQuarterSecond) {
    ASSERT_EQ(obj_move_to_tile(obj_dude, kWorldCentre, 0, nullptr), 0);
    obj_dude->flags &= ~static_cast<uint32_t>(kObjectHidden);
    obj_set_rotation(obj_dude, 0, nullptr);
    gmouse_enable();
    gmouse_set_mode(kGmouseModeInteract);
    int x = 0, y = 0;
    point_at(obj_dude, &x, &y);
    ASSERT_EQ(gmouse_object_at_cursor(-1, 1, 0), obj_dude);
    // Once the menu is up, the button goes up on its first row (rotate).
    static int menu_rows = 0;
    // The variable is static so that the lambda below can use it without a capture, which lets it
    // pass as a plain function. A static is initialised only once, so it is set again for a
    // repeated run.
    menu_rows = 0;
    auto release_in_menu = [] {
        // The second condition makes the release go out once, though the process runs on every
        // poll.
        if (gmouse_state.menu_icon_count > 0 && menu_rows == 0) {
            menu_rows = gmouse_state.menu_icon_count;
            plat_test_post_mouse_button(0, 0);
        }
    };
    input_add_background_process(release_in_menu);
    ASSERT_EQ(plat_test_post_mouse_button(0, 1), 0);
    int held_ms = 0;
    for (; held_ms <= 1000 && menu_rows == 0; held_ms += 50) {
        // The menu opens and closes inside this call; the row count saved by the background
        // process then ends the loop.
        game_handle_input(input_get_event(), 0);
        plat_test_advance_clock(50);
    }
    input_remove_background_process(release_in_menu);
    EXPECT_EQ(menu_rows, 5) << "rotate, look, use an item on, a skill, cancel";
    // held_ms also counts the pass that opens the menu. The first pass reads the press at 0 ms and
    // the sixth runs at 250 ms, so a repeat on that pass gives 300; one pass later gives 350,
    // still accepted.
    EXPECT_GT(held_ms, 250) << "not before the mouse repeats the press";
    EXPECT_LE(held_ms, 350);
    EXPECT_EQ(obj_dude->rotation, 1) << "the released row acted";
    while (input_get_event() != -1) {
    }
    gmouse_set_mode(kGmouseModeMove);
}

TEST_F(GmouseClick, ALeftReleaseActsByTheModeAndWhatLiesUnderThePointer) {
    ASSERT_EQ(obj_move_to_tile(obj_dude, kWorldCentre, 0, nullptr), 0);
    obj_dude->flags &= ~static_cast<uint32_t>(kObjectHidden);
    gmouse_enable();
    Proto* door_proto = nullptr;
    ASSERT_EQ(proto_ptr(kPidDoor, &door_proto), 0);
    // Changes the loaded proto, so it has to come before the click on a door made from it; without
    // the flag the door would not count as usable scenery.
    door_proto->scenery.action_flags |= kProtoCanUse;
    struct Case {
        const char* what;
        int mode;
        bool fight;
        std::function<Object*()> target;      // what the pointer rests on
        std::function<bool(Object*)> done;    // what the release did, once the animations ended
    };
    // Any line will do as proof, because the monitor is cleared just before the release.
    const auto looked = [](Object*) { return monitor_line(0) != nullptr; };
    const Case cases[] = {
        {"interact: an item is picked up", kGmouseModeInteract, false, [] { return make(kPidStone, kWorldCentre + 2); },
         [](Object* stone) { return stone->owner == obj_dude; }},
        {"interact: the player turns", kGmouseModeInteract, false, [] { return obj_dude; },
         [](Object*) { return obj_dude->rotation == 1; }},
        {"interact: usable scenery is used", kGmouseModeInteract, false, [] { return make(kPidDoor, kWorldCentre + 2); },
         [](Object* door) { return (door->data.scenery.door.open_flags & 1) != 0; }},
        {"interact: other scenery is looked at", kGmouseModeInteract, false,
         [] { return make(kPidCrate, kWorldCentre + 2); }, looked},
        {"interact: a wall is looked at", kGmouseModeInteract, false, [] { return make(kPidWall, kWorldCentre + 2); },
         looked},
        {"interact, fighting: a critter that could talk is looked at", kGmouseModeInteract, true,
         [] {
             Object* guard = critter(0);
             EXPECT_EQ(obj_move_to_tile(guard, kWorldCentre + 2, 0, nullptr), 0);
             return guard;
         },
         looked},
        {"attack: plain scenery is no target", kGmouseModeAttack, false,
         [] { return make(kPidCrate, kWorldCentre + 2); },
         [](Object*) { return monitor_line(0) == nullptr && (combat_state & 1) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier case may have walked the player to its target or turned him, so place and
        // rotation are set anew before the next target is made.
        ASSERT_EQ(obj_move_to_tile(obj_dude, kWorldCentre, 0, nullptr), 0);
        obj_set_rotation(obj_dude, 0, nullptr);
        Object* target = c.target();
        ASSERT_NE(target, nullptr);
        int x = 0, y = 0;
        point_at(target, &x, &y);
        ASSERT_EQ(gmouse_object_at_cursor(-1, 1, 0), target);
        monitor_clear();
        combat_state = c.fight ? 1 : 0;
        gmouse_set_mode(c.mode);
        gmouse_handle_buttons(x, y, kMouseLeftUp);
        // Picking up and using are carried out by animation sequences, so their results can be
        // checked only after these have run.
        run_animations();
        combat_state = 0;
        EXPECT_TRUE(c.done(target));
        anim_stop_all();
        if (target != obj_dude) {
            // A stone that was picked up now sits in the player's inventory and has to be taken
            // out before it is destroyed, or the inventory would keep a dead object. The player
            // himself is a target too and must survive.
            if (target->owner != nullptr) item_remove(target->owner, target, 1);
            obj_destroy(target, nullptr);
        }
    }
    gmouse_set_mode(kGmouseModeMove);
}

TEST_F(GmouseClick, UsingAnItemOnSomethingInAFightCostsOnlyWhenTheUseGoesAhead) {
    ASSERT_EQ(obj_move_to_tile(obj_dude, kWorldCentre, 0, nullptr), 0);
    obj_dude->flags &= ~static_cast<uint32_t>(kObjectHidden);
    gmouse_enable();
    Object* stone = make(kPidStone, kWorldCentre + 6);
    // An item in a hand is an inventory item with that hand's flag. The stone therefore leaves the
    // map, gets the flag of the current hand and joins the inventory before the interface is
    // refreshed to show it.
    ASSERT_EQ(obj_unlink_from_tile(stone, nullptr), 0);
    stone->flags |= intface_get_current_hand() == 1 ? kObjectInRightHand : kObjectInLeftHand;
    ASSERT_EQ(item_add(obj_dude, stone, 1), 0);
    intface_refresh_hands(0, -1, -1);
    Object* held = nullptr;
    ASSERT_EQ(intface_get_current_item(&held), 0);
    ASSERT_EQ(held, stone);
    Object* crate = make(kPidCrate, kWorldCentre + 2);
    struct Case {
        const char* what;
        int points;
        bool blocked;  // another sequence is being registered: the use cannot start
        // With a cost of 2, 5 points leave 3, while 1 point is too few and stays 1. In the blocked
        // case all 5 remain, so the points may be taken only once the use has really started.
        int left;
    };
    // A misc item's use costs 2.
    const Case cases[] = {
        {"the use goes ahead", 5, false, 3},
        {"too few points: no use", 1, false, 1},
        {"the use cannot start: nothing taken", 5, true, 5},
    };
    for (const Case& c : cases) {
        int x = 0, y = 0;
        point_at(crate, &x, &y);
        ASSERT_EQ(gmouse_object_at_cursor(-1, 1, 0), crate) << c.what;
        combat_state = 1;
        obj_dude->data.critter.combat.action_points = c.points;
        // Set again for each case, since the click before has ended the mode.
        gmouse_set_mode(kGmouseModeUseOn);
        if (c.blocked) {
            // Leaves a sequence open across the click, so that the use cannot register its own;
            // anim_end closes it right afterwards.
            ASSERT_EQ(anim_begin(0), 0);
        }
        gmouse_handle_buttons(x, y, kMouseLeftUp);
        if (c.blocked) anim_end();
        EXPECT_EQ(obj_dude->data.critter.combat.action_points, c.left) << c.what;
        EXPECT_EQ(gmouse_get_mode(), kGmouseModeMove) << c.what << ": the mode ends in every case";
        combat_state = 0;
        anim_stop_all();
    }
}

}  // namespace
