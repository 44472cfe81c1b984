#include "game/gameinput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dinput.h"
#include "platform/plat_test.h"
#include "game/critter.h"
#include "game/editor_internal.h"
#include "game/item.h"
#include "game/map.h"
#include "game/proto.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/options.h"
#include "game/scripts.h"
#include "game/tile.h"
#include "plib/input.h"
#include "plib/keyboard.h"
#include "plib/zeb/winmain.h"
#include "tests/game/game_test_util.h"
#include "tests/support/sample_start.h"
#include "tests/support/test_util.h"
#include "tests/support/winmain_fixture.h"
#include "tools/lib/sample.h"

namespace {

const std::string kClick = "gsound_play_sfx_file(ib1p1xx1)";

class GameInput : public testing::Test {
 protected:
    void SetUp() override {
        game_shell_start();
        game_bar_start();
    }
    void TearDown() override {
        game_bar_stop();
        game_shell_stop();
    }

    std::string run(int code, int in_combat = 0) {
        g_game_sounds.clear();
        game_handle_input(code, in_combat);
        return game_joined(g_game_sounds);
    }

    double brightness() { return game_configured_brightness(); }
};

TEST_F(GameInput, KeysReachTheirScreensOnlyWhileTheBarAllows) {
    struct Case {
        int code;
        bool bar;
        int in_combat;
        std::vector<std::string> calls;
        const char* logged = nullptr;
        double brightness = 0;  // 0: not looked at
    };
    const char* const kPauseFailed = "Error loading pause window graphics!";
    const char* const kMenuFailed = "OPTION MENU: Error loading option dialog data!";
    const Case cases[] = {
        {-20, true, 0, {}},  // the bar's effects are checked on the sample map
        {-20, false, 0, {}},
        {9, false, 0, {}},
        {12, false, 0, {kClick}},
        {319, true, 0, {kClick}},
        // Without their art the options screens are reached and refuse.
        {16, false, 0, {kClick}, kPauseFailed},
        {19, false, 0, {kClick}},
        {318, false, 0, {kClick}},
        {27, true, 0, {kClick}, kMenuFailed},
        {'O', true, 0, {kClick}, kMenuFailed},
        {'o', false, 0, {}},
        {'1', true, 0, {kClick}},
        {'!', false, 0, {}},
        {'2', true, 0, {kClick}},
        {'@', true, 0, {kClick}},
        {'#', true, 0, {kClick}},
        {'4', true, 0, {kClick}},
        {'%', true, 0, {kClick}},
        {'6', true, 0, {kClick}},
        {'&', true, 0, {kClick}},
        {'8', true, 0, {kClick}},
        {'*', false, 0, {}},
        {'+', false, 0, {}, nullptr, 1.011250},
        {'=', true, 0, {}, nullptr, 1.022500},
        {'-', false, 0, {}, nullptr, 1.011250},
        {'_', true, 0, {}, nullptr, 1.0},
        // Without a player there is no fight to start (the fight from the
        // key is played through the program in script_combat_keys).
        {'a', true, 0, {}},
        {'A', true, 1, {}},
        {'a', false, 0, {}},
        {'b', true, 0, {kClick}},
        // Without the editor's data the sheet cannot open and says so.
        {'C', true, 0, {kClick}, "Error loading character editor data!"},
        // Without inventry.msg the inventory screen cannot open.
        {'i', true, 0, {kClick}},
        {'I', false, 0, {}},
        {'M', false, 0, {}},
        {'n', true, 0, {kClick}},
        {'z', false, 1, {}},
        {'s', true, 0, {kClick}, "Error loading skilldex dialog data!"},
        {'S', false, 0, {}},
        {320, false, 0, {kClick}},
        {321, false, 0, {kClick}},
        {'x', true, 0, {}},
        {'q', true, 0, {}},
        {400, true, 0, {}},
    };
    for (const Case& c : cases) {
        if (c.bar) intface_enable();
        else intface_disable();
        g_ui_log.clear();
        EXPECT_EQ(run(c.code, c.in_combat), game_joined(c.calls))
            << "code " << c.code << (c.bar ? " bar on" : " bar off") << " combat " << c.in_combat;
        if (c.logged != nullptr) {
            EXPECT_TRUE(ui_logged(c.logged)) << "code " << c.code;
        }
        if (c.brightness != 0) {
            EXPECT_NEAR(brightness(), c.brightness, 1e-6) << "code " << c.code;
        }
    }
    // Key 1 turns sneaking on and off.
    intface_enable();
    const int sneaking = critter_dude_flag_test(kDudeStateSneaking);
    run('1');
    EXPECT_NE(critter_dude_flag_test(kDudeStateSneaking), sneaking);
    run('1');
    EXPECT_EQ(critter_dude_flag_test(kDudeStateSneaking), sneaking);
}

// The sizes of the windows that came on top while a key was handled.
std::vector<std::string> g_tops;

void watch_top() {
    int ids[64];
    const int count = win_ids_top_down(ids, 64);
    // The bar's window stays below what the keys open.
    int top_id = -1;
    for (int i = 0; i < count && top_id == -1; ++i) {
        if (ids[i] != intface_window()) top_id = ids[i];
    }
    if (top_id == -1) return;
    const std::string top = std::to_string(win_get_width(top_id)) + "x" + std::to_string(win_get_height(top_id));
    if (g_tops.empty() || g_tops.back() != top) g_tops.push_back(top);
}

// The automap's art, so that its window opens; Esc waits to close it.
class GameInputAutomap : public GameInput {
 protected:
    void SetUp() override {
        GameInput::SetUp();
        // The bar is made again over the device's art too: it holds the art
        // it was made from, so the art starts again only without it.
        game_bar_stop();
        const std::pair<int, FrmFrameDesc> art[] = {
            {171, frmfile_solid_frame(519, 480, 0)}, {8, frmfile_solid_frame(15, 16, 1)},
            {9, frmfile_solid_frame(15, 16, 2)},     {172, frmfile_solid_frame(42, 74, 3)},
            {173, frmfile_solid_frame(42, 74, 4)},
        };
        for (const auto& [index, frame] : art) {
            ASSERT_EQ(frmfile_write_file(artlst_path(".", kArtTypeInterface, "if" + std::to_string(index) + ".frm"),
                                         frmfile_single(frame)),
                      0);
        }
        game_bar_start();
        g_tops.clear();
        input_add_background_process(watch_top);
    }
    void TearDown() override {
        input_remove_background_process(watch_top);
        GameInput::TearDown();
    }
};

TEST_F(GameInputAutomap, TabShowsTheAutomapUntilEscAndAltTabNever) {
    ASSERT_EQ(plat_test_post_key(DIK_LMENU, 1), 0);
    input_get_event();
    ASSERT_NE(keyboard_state[0x38], 0);
    EXPECT_EQ(run(9), "");
    EXPECT_TRUE(g_tops.empty());
    ASSERT_EQ(plat_test_post_key(DIK_LMENU, 0), 0);
    input_get_event();
    g_tops.clear();
    intface_disable();
    EXPECT_EQ(run(9), "");
    intface_enable();
    input_post_event(27);
    EXPECT_EQ(run(9), kClick);
    ASSERT_FALSE(g_tops.empty());
    EXPECT_EQ(g_tops.front(), "519x480");
    EXPECT_EQ(game_window_count(), 0);
}

TEST_F(GameInputAutomap, TheDeviceKeysReachTheDevice) {
    // Before movie 3 the device only says it is not available, in a box
    // that waits for its Done key.
    for (int code : {'p', 'P', 'z', 'Z'}) {
        g_tops.clear();
        input_post_event(27);
        EXPECT_EQ(run(code), kClick) << code;
        ASSERT_FALSE(g_tops.empty()) << code;
        EXPECT_NE(g_tops.front(), "640x480") << code;
        EXPECT_EQ(input_get_event(), -1) << "the box took its key";
        EXPECT_EQ(game_window_count(), 0);
    }
    intface_disable();
    EXPECT_EQ(run('p'), "");
    intface_enable();
}

// The selector's art and texts, and a press of its button k (0 the close
// button) once the selector is on top.
void write_skilldex() {
    game_write_interface_art();
    auto write = [](int index, const FrmFrameDesc& frame) {
        ASSERT_EQ(frmfile_write_file(artlst_path(".", kArtTypeInterface, "if" + std::to_string(index) + ".frm"),
                                     frmfile_single(frame)),
                  0);
    };
    write(121, frmfile_solid_frame(185, 368, 30));
    write(119, frmfile_solid_frame(86, 24, 31));
    write(120, frmfile_solid_frame(86, 24, 32));
    write(8, frmfile_solid_frame(15, 16, 33));
    write(9, frmfile_solid_frame(15, 16, 34));
    write(170, frmfile_solid_frame(168, 24, 35));
    game_write_message_file("skilldex.msg", "{100}{}{Skills}\n{101}{}{Close}\n{102}{}{Sneak}\n");
}

int g_skilldex_code = 0;
void press_on_skilldex() {
    int ids[64];
    if (g_skilldex_code == 0 || win_ids_top_down(ids, 64) <= 0 || win_get_width(ids[0]) != 185) return;
    input_post_event(g_skilldex_code);
    g_skilldex_code = 0;
}

TEST_F(GameInput, TheSkillSelectorsAnswerChoosesTheMode) {
    struct Case {
        int code;  // what the selector is given
        std::string calls;
    };
    // What the mouse is put to for a chosen skill is checked on the sample
    // map (TheBarsKeysActOnTheHandsAndTheMouse): here the mouse is not made.
    const Case cases[] = {
        {500, ""}, {27, ""}, {501, ""}, {502, ""}, {503, ""}, {504, ""},
        {505, ""}, {506, ""}, {507, ""}, {508, ""},
    };
    // The selector's art in the art lists: the bar, which holds the art it
    // was made from, goes first.
    game_bar_stop();
    write_skilldex();
    ASSERT_EQ(art_init(), 0);
    input_add_background_process(press_on_skilldex);
    plat_test_step_clock(1);
    for (const Case& c : cases) {
        g_skilldex_code = c.code;
        g_ui_log.clear();
        const std::string calls = run('s');
        EXPECT_EQ(g_skilldex_code, 0) << "the selector was on top for " << c.code;
        // What the choice leads to comes after the selector's own calls.
        const bool ends = calls.size() >= c.calls.size() && calls.compare(calls.size() - c.calls.size(), c.calls.size(), c.calls) == 0;
        EXPECT_TRUE(ends) << c.code << ": " << calls;
        if (c.calls.empty()) {
            EXPECT_EQ(calls.find("gmouse_set_mode"), std::string::npos) << c.code << ": " << calls;
            EXPECT_EQ(calls.find("intface_update_indicators"), std::string::npos) << c.code << ": " << calls;
        }
        EXPECT_FALSE(ui_logged("Error calling skilldex_select()")) << c.code;
        EXPECT_EQ(game_window_count(), 0) << c.code;
    }
    plat_test_step_clock(0);
    input_remove_background_process(press_on_skilldex);
    art_exit();
    // Without its data the selector answers -1, which is reported.
    g_ui_log.clear();
    run('s');
    EXPECT_TRUE(ui_logged("Error calling skilldex_select()"));
}

TEST_F(GameInput, TheDevicesScreensAreRefusedInCombat) {
    for (int code : {'P', 'z'}) {
        // The refusal box waits for its Done key.
        input_post_event(27);
        EXPECT_EQ(run(code, 1), "gsound_play_sfx_file(iisxxxx1)") << code;
        EXPECT_EQ(input_get_event(), -1) << "the box took its key";
    }
}

TEST_F(GameInput, VolumeKeysStayInsideTheRange) {
    ASSERT_EQ(gsound_set_master_volume(0), 0);
    run(316);
    EXPECT_EQ(gsound_get_master_volume(), 0);
    EXPECT_TRUE(ui_logged("Requested master volume out of range."));
    run(317);
    run(317);
    EXPECT_EQ(gsound_get_master_volume(), 2 * 2047);
    ASSERT_EQ(gsound_set_master_volume(0x7FFF), 0);
    run(317);
    EXPECT_EQ(gsound_get_master_volume(), 0x7FFF);
    run(316);
    EXPECT_EQ(gsound_get_master_volume(), 0x7FFF - 2047);
}

// The keys' volume is the preferences' volume: the configuration keeps it,
// and the preferences handing their values out again (as leaving their
// dialog does) keep it too.
TEST_F(GameInput, TheVolumeKeysSetThePreferencesVolume) {
    preferences_read_config();
    const int start = gsound_get_master_volume();
    ASSERT_GT(start, 2 * 2047);
    run(316);
    run(316);
    run(317);
    const int stepped = start - 2047;
    EXPECT_EQ(gsound_get_master_volume(), stepped);
    int kept = -1;
    config_get_int(&game_config, "sound", "master_volume", &kept);
    EXPECT_EQ(kept, stepped) << "the configuration's volume";
    preferences_write_config(0);
    preferences_apply();
    EXPECT_EQ(gsound_get_master_volume(), stepped) << "the preferences' volume";
    config_get_int(&game_config, "sound", "master_volume", &kept);
    EXPECT_EQ(kept, stepped);
}

TEST_F(GameInput, MonitorLinesOfVersionDateAndQuickSlots) {
    game_write_message_file("editor.msg", "{500}{}{January}\n{510}{}{November}\n{511}{}{December}\n");
    // Day 133 of the count, at midnight, is 5 December of the first year.
    game_clock_set_ticks(133 * 864000);
    monitor_clear();
    run(22);
    run('?');
    EXPECT_EQ(monitor_messages(),
              (std::vector<std::string>{"DUNMARL II 1.02 ", "Dec 11 1998 16:54:30", "December: 5/2241 0:00"}));
}

TEST_F(GameInput, AMissingMonthListPrintsNoDate) {
    monitor_clear();
    EXPECT_EQ(run('/'), kClick);
    EXPECT_TRUE(monitor_messages().empty());
}

TEST_F(GameInput, APendingDialogueRunsFirstEvenWithoutInput) {
    // With no partner the conversation is refused; the game is back to
    // normal after the dialogue.
    game_state = 5;
    debug_capture_start();
    run(-1);
    EXPECT_NE(debug_captured().find("\nError: gdialogEnter: target was NULL!"), std::string::npos);
    debug_capture_stop();
    EXPECT_EQ(game_state, 2);
    game_state = 4;
    EXPECT_EQ(run('+'), "");
    EXPECT_GT(brightness(), 1.0);
}

TEST_F(GameInput, ALeftPressOnTheScreenEdgeStartsScrolling) {
    struct Step {
        int x;
        int y;
        int press;  // 1 down, 0 up, -1 held as it is
        int scrolling;
    };
    const Step steps[] = {
        {0, 200, 1, 1},     // press on the left column
        {300, 200, -1, 1},  // held: unchanged although off the edge
        {300, 200, 0, 0},   // release clears
        {300, 479, 1, 1},   // bottom row
        {300, 479, 0, 0},
        {320, 240, 1, 0},  // inside
        {320, 240, 0, 0},
        {639, 10, 1, 1},  // right column
    };
    for (const Step& s : steps) {
        mouse_set_position(s.x, s.y);
        if (s.press >= 0) {
            ASSERT_EQ(plat_test_post_mouse_button(0, s.press), 0);
        }
        input_get_event();
        g_game_sounds.clear();
        game_handle_input(-2, 0);
        EXPECT_EQ(gmouse_scrolling, s.scrolling) << s.x << "," << s.y << " press " << s.press;
    }
}

// ---- the player on a real map -------------------------------------------

int g_instance_tag;

// The sample game booted as the program boots it, with a new game on its map:
// the player stands on the entering tile and the view is centred there.
class GameInputOnTheSampleMap : public testing::Test {
 protected:
    void SetUp() override {
        debug_capture_start();
        std::string error;
        ASSERT_EQ(sample_write(".", &error), 0) << error;
        static HINSTANCE const instance = reinterpret_cast<HINSTANCE>(&g_instance_tag);
        ASSERT_NO_FATAL_FAILURE(winmain_fixture_start(instance));
        plat_test_set_clock(100000);
        char program[] = "dunmarl2";
        char* argv[] = {program};
        ASSERT_EQ(game_init("DUNMARL II", 0, 0, 0, 1, argv), 0) << debug_captured();
        game_up = true;
        ASSERT_EQ(sample_start_new_map("artemple.map"), 0) << debug_captured();
        ASSERT_NE(obj_dude, nullptr);
        ASSERT_EQ(obj_dude->tile, 20100);
    }
    void TearDown() override {
        game_editor_mode = 0;
        if (game_up) {
            map_exit();
            game_exit();
        }
        plat_test_use_real_clock();
        debug_capture_stop();
    }
    bool game_up = false;
};

TEST_F(GameInputOnTheSampleMap, HomeCentresTheViewOnThePlayerAtThePlayersElevation) {
    struct Case {
        int editor;
        int player_tile;
        int player_elevation;
        int view_from;
    };
    const Case cases[] = {
        {0, 20100, 0, 20100 + 6 * kTileGridWidth},  // rows below
        {0, 20100, 0, 20100 - 9},                   // columns aside
        {0, 20105, 0, 20100},                       // the player walked off the centre
        {0, 20100, 1, 20100 - 4 * kTileGridWidth},  // the player is a floor up
        {0, 20100, 0, 20100},                       // already there: nothing moves
        {1, 20100, 0, 20100 + 7},
        {1, 20100 + 3 * kTileGridWidth, 2, 20100},
    };
    for (const Case& c : cases) {
        game_editor_mode = c.editor;
        ASSERT_EQ(obj_move_to_tile(obj_dude, c.player_tile, c.player_elevation, nullptr), 0);
        ASSERT_EQ(map_set_elevation(0), 0);
        ASSERT_EQ(tile_set_center(c.view_from, kTileCenterForce), 0);
        ASSERT_EQ(tile_center(), c.view_from);

        EXPECT_EQ(game_handle_input(327, 0), 0);
        EXPECT_EQ(tile_center(), c.player_tile) << "editor " << c.editor << " from " << c.view_from;
        EXPECT_EQ(map_elevation, c.player_elevation) << "editor " << c.editor;
    }
}

TEST_F(GameInputOnTheSampleMap, KeysAreIgnoredOnAScrollingEdgeButTheMouseIsNot) {
    // The pointer resting on the top edge scrolls: the shape is an edge arrow.
    gmouse_enable();
    mouse_set_position(320, 0);
    for (int i = 0; i < 100 && gmouse_at_scroll_edge() == 0; ++i) {
        plat_test_set_clock(100000 + 100 * (i + 1));
        gmouse_background_update();
    }
    ASSERT_EQ(gmouse_at_scroll_edge(), 1) << gmouse_get_cursor_shape();
    const double before = game_configured_brightness();
    g_game_sounds.clear();
    game_handle_input('+', 0);
    EXPECT_EQ(game_configured_brightness(), before);
    // The mouse still reaches the map: a right press there cycles the mode.
    gmouse_show_hex_cursor();
    gmouse_set_mode(kGmouseModeMove);
    ASSERT_EQ(plat_test_post_mouse_button(1, 1), 0);
    input_get_event();
    game_handle_input(-2, 0);
    EXPECT_EQ(gmouse_get_mode(), kGmouseModeInteract);
    ASSERT_EQ(plat_test_post_mouse_button(1, 0), 0);
    input_get_event();
}

TEST_F(GameInputOnTheSampleMap, TheBarsKeysActOnTheHandsAndTheMouse) {
    intface_enable();
    ASSERT_EQ(intface_get_current_hand(), 0);
    game_handle_input('b', 0);
    EXPECT_EQ(intface_get_current_hand(), 1);
    game_handle_input('b', 0);
    EXPECT_EQ(intface_get_current_hand(), 0);
    // An empty hand's punch: aimed next, when a punch can aim.
    const int before = intface_hand_slot(0)->action;
    game_handle_input('n', 0);
    const int expected = item_hit_mode_can_aim(obj_dude, intface_hand_slot(0)->primary_hit_mode)
                             ? kIntfaceItemPrimaryAimed
                             : before;
    EXPECT_EQ(intface_hand_slot(0)->action, expected);
    // A skill key puts the mouse in that skill's mode with the use-on shape.
    struct Case {
        int code;
        int mode;
    };
    const Case cases[] = {{'2', 6}, {'@', 6}, {'#', 7}, {'4', 8}, {'%', 4}, {'6', 5}, {'&', 9}, {'8', 10}};
    for (const Case& c : cases) {
        gmouse_set_mode(kGmouseModeMove);
        game_handle_input(c.code, 0);
        EXPECT_EQ(gmouse_get_mode(), c.mode) << char(c.code);
        EXPECT_EQ(gmouse_get_cursor_shape(), kGmouseShapeUseOn) << char(c.code);
    }
    // The right button's cycle outside combat: move, interact, move.
    gmouse_set_mode(kGmouseModeMove);
    game_handle_input('M', 0);
    EXPECT_EQ(gmouse_get_mode(), kGmouseModeInteract);
    // While the bar is off its keys do nothing.
    intface_disable();
    game_handle_input('b', 0);
    EXPECT_EQ(intface_get_current_hand(), 0);
    intface_enable();
}

}  // namespace

namespace {

// The times the character sheet came up on top; Esc then closes it.
int g_sheet_seen = 0;
void close_sheet() {
    int ids[64];
    if (g_edit.window == -1 || win_ids_top_down(ids, 64) <= 0 || ids[0] != g_edit.window) return;
    ++g_sheet_seen;
    input_post_event(27);
}

}  // namespace

TEST_F(GameInputOnTheSampleMap, COpensTheCharacterSheetOverThePausedMapAndEscClosesIt) {
    ASSERT_EQ(proto_dude_init("premade\\combat.gcd"), 0);
    g_sheet_seen = 0;
    input_add_background_process(close_sheet);
    plat_test_step_clock(1);
    game_handle_input('c', 0);
    plat_test_step_clock(0);
    input_remove_background_process(close_sheet);
    EXPECT_EQ(g_sheet_seen, 1) << debug_captured();
    EXPECT_EQ(g_edit.window, -1) << "the sheet closed";
    EXPECT_EQ(map_processing_paused(), 0) << "the map runs again";
}
