// The temple's locked chest on the booted sample game, played through the
// game's own loop as a player plays it, headless, with the pointer and the
// keys posted on the stepping clock: where the chest stands with the
// keeper's holodisk in it, the Lockpick skill used on it through the bar's
// skill selector and through the action menu, a failed try that leaves the
// lock to be tried again, the loot screen that gives up the disk, and the
// status device that lists the disk once the player carries it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/anim.h"
#include "game/art.h"
#include "game/combat.h"
#include "game/gmouse.h"
#include "game/gmouse_internal.h"
#include "game/interact.h"
#include "game/inven.h"
#include "game/item.h"
#include "game/kor.h"
#include "game/main.h"
#include "game/map.h"
#include "game/monitor.h"
#include "game/proto.h"
#include "game/scripts.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/tile.h"
#include "plib/mouse.h"
#include "tests/game/sample_character_util.h"
#include "tests/game/sample_device_util.h"
#include "tests/game/sample_screen_util.h"
#include "tests/support/sample_start.h"

namespace {

using namespace sample_screen;
using namespace sample_device;

constexpr int kSkilldexWidth = 185;
constexpr int kLootWidth = 537;
constexpr int kLootX = 80;
constexpr int kLockpickRow = 502;  // the skill selector's Lockpick button
constexpr int kLockpickMode = 6;   // the pointer's mode for Lockpick on a target
// The bar's skill selector button, on the screen.
constexpr int kSkilldexButtonX = 523 + 11;
constexpr int kSkilldexButtonY = 379 + 6 + 10;

const char kLockGives[] = "The lock gives with a click.";
const char kLockHolds[] = "The lock holds. You may try again.";
const char kDeviceReads[] = "Your device reads the keeper's holodisk.";

Object* g_chest = nullptr;

bool shown_last(const char* line) {
    const std::vector<std::string>& lines = monitor_messages();
    return !lines.empty() && lines.back() == line;
}
// The player stands and no screen is over the map.
bool standing() {
    return !anim_busy(obj_dude) && top_window() != -1 && !top_is(kSkilldexWidth) && !top_is(kLootWidth);
}
// And the pointer walks.
bool at_rest() { return standing() && gmouse_get_mode() == kGmouseModeMove; }
// 'm' turns the pointer to interact, unless it is already.
std::vector<Step> to_interact() {
    return {{standing, [] {
                 if (gmouse_get_mode() != kGmouseModeInteract) input_post_event('m');
             }},
            {[] { return gmouse_get_mode() == kGmouseModeInteract; }, [] {}}};
}
int tries = 0;
// One try of the lock through the bar: the selector's button, its Lockpick
// row, a click on the chest, and the player's walk and try; nothing while
// the lock is open already.
std::vector<Step> try_through_the_bar() {
    auto locked_and = [](std::function<bool()> when) {
        return [when] { return obj_test_locked(g_chest) == 0 || when(); };
    };
    auto unless_open = [](std::function<void()> act) {
        return [act] {
            if (obj_test_locked(g_chest) != 0) act();
        };
    };
    return {
        {locked_and(at_rest), unless_open([] {
             ++tries;
             mouse_set_position(kSkilldexButtonX, kSkilldexButtonY);
         })},
        {after(3), unless_open([] { plat_test_post_mouse_button(0, 1); })},
        {after(3), unless_open([] { plat_test_post_mouse_button(0, 0); })},
        {locked_and([] { return top_is(kSkilldexWidth); }), unless_open([] { input_post_event(kLockpickRow); })},
        {locked_and([] { return gmouse_get_mode() == kLockpickMode; }), unless_open([] {
             int x = 0, y = 0;
             centre_of(g_chest, &x, &y);
             mouse_set_position(x, y);
         })},
        {after(3), unless_open([] { plat_test_post_mouse_button(0, 1); })},
        {after(3), unless_open([] { plat_test_post_mouse_button(0, 0); })},
        {locked_and([] { return at_rest() && (shown_last(kLockHolds) || shown_last(kLockGives)); }), [] {}},
    };
}

// The loot screen's rows (window points): the target's first, the looter's.
constexpr int kRightRowX = kLootX + 297 + 32;
constexpr int kLeftRowX = kLootX + 176 + 32;
constexpr int kRowY = 37 + 24;

class ChestOnTheSample : public SampleScreen {
 protected:
    void SetUp() override {
        SampleScreen::SetUp();
        if (HasFatalFailure()) return;
        tries = 0;
        g_seen.clear();
    }
    void start() {
        ASSERT_EQ(sample_start_new_map(), 0) << debug_captured();
        g_chest = object_of(kSampleChestLine);
        ASSERT_NE(g_chest, nullptr);
    }
    // Plays the steps through the game's loop, which the last one leaves.
    static void play(std::vector<Step> list) {
        list.push_back({[] { return true; }, [] { game_loop_exit = 2; }});
        steps(std::move(list));
        main_game_loop();
        expect_steps_taken();
    }
};

TEST_F(ChestOnTheSample, TheChestStandsLockedInTheOpenWithTheKeepersHolodiskInIt) {
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(g_chest->tile, kSampleChestTile);
    EXPECT_EQ(item_type_of(g_chest), kItemTypeContainer);
    EXPECT_EQ(proto_action_can_pick_up(g_chest->pid), 0) << "opened where it stands";
    EXPECT_EQ(obj_test_locked(g_chest), 1);
    EXPECT_EQ(obj_test_jammed(g_chest), 0);
    EXPECT_EQ(inven_count_pid(g_chest, kSampleHolodiskLine), 1);
    EXPECT_EQ(g_chest->script_id >> 24, kScriptTypeItem);
    EXPECT_EQ(game_get_global_var(kSampleHolodiskVar), 0) << "a new game has yet to find the disk";
    // In the open: nothing stands between the player and it, and the pointer
    // on its picture finds it.
    EXPECT_EQ(combat_is_shot_blocked(obj_dude, obj_dude->tile, g_chest->tile, g_chest, nullptr), 0);
    int x = 0, y = 0;
    centre_of(g_chest, &x, &y);
    mouse_set_position(x, y);
    EXPECT_EQ(gmouse_object_at_cursor(-1, 1, 0), g_chest);
    // Its lid shows in the view in the chest's own colour.
    tile_refresh_display();
    Rect r;
    obj_get_rect(g_chest, &r);
    const int lid = sample_entry(kSampleChestRgb);
    int lid_pixels = 0;
    for (int py = std::max(0, r.top); py <= std::min(379, r.bottom); ++py) {
        for (int px = std::max(0, r.left); px <= std::min(639, r.right); ++px) lid_pixels += map_window_buffer[py * 640 + px] == lid;
    }
    EXPECT_GT(lid_pixels, 200);
}

// A character made on the creation screen with Lockpick tagged picks the
// lock within two tries through the bar's skill selector, opens the chest
// with a click and takes the holodisk on the loot screen; the device reads
// the disk and lists it.
TEST_F(ChestOnTheSample, APlayerWithLockpickTaggedPicksTheLockOpensTheChestAndTakesTheHolodisk) {
    ASSERT_EQ(sample_character::build_in_editor({kSkillUnarmed, kSkillSneak, kSkillLockpick}), 0) << boxes();
    expect_steps_taken();
    ASSERT_EQ(skill_tagged_test(kSkillLockpick), 1);
    ASSERT_NO_FATAL_FAILURE(start());
    const int experience = stat_pc_get(kPcStatExperience);
    std::vector<Step> list = try_through_the_bar();
    for (const Step& s : try_through_the_bar()) list.push_back(s);
    // Opened in interact mode with a click, and the disk dragged over to the
    // player's list.
    for (const Step& s : to_interact()) list.push_back(s);
    for (const Step& s : click_on(standing, [] { return g_chest; })) list.push_back(s);
    list.push_back({[] { return top_is(kLootWidth); }, [] {}});
    for (const Step& s : drag(kRightRowX, kRowY, kLeftRowX, kRowY)) list.push_back(s);
    // Dropped, the disk's picture no longer follows the pointer: the arrow
    // points from its tip again.
    list.push_back({[] { return inven_count_pid(obj_dude, kSampleHolodiskLine) == 1; }, [] {
                        unsigned char* pixels = nullptr;
                        int width = 0, height = 0, pitch = 0, hot_x = -1, hot_y = -1, transparent = 0;
                        mouse_get_cursor_shape(&pixels, &width, &height, &pitch, &hot_x, &hot_y, &transparent);
                        note(hot_x == 0 && hot_y == 0, "the arrow after the drop");
                    }});
    list.push_back(key([] { return true; }, 27));
    // The device reads it and lists it in its right column.
    list.push_back(key([] { return !top_is(kLootWidth) && game_get_global_var(kSampleHolodiskVar) != 0; }, 'p'));
    list.push_back(key(device_on_top, kDeviceStatus));
    list.push_back({[] { return true; }, [] {
                        note(line_shows(2, "Keeper's Notes", list_colour(), kRightColumnLine), "the disk on line 2");
                        input_post_event(27);
                    }});
    list.push_back({[] { return !device_on_top(); }, [] {}});
    play(list);

    EXPECT_EQ(obj_test_locked(g_chest), 0);
    EXPECT_GE(tries, 1);
    EXPECT_LE(tries, 2);
    EXPECT_EQ(stat_pc_get(kPcStatExperience), experience + 25) << "the lock teaches";
    EXPECT_EQ(inven_count_pid(g_chest, kSampleHolodiskLine), 0);
    EXPECT_EQ(inven_count_pid(obj_dude, kSampleHolodiskLine), 1);
    EXPECT_EQ(game_get_global_var(kSampleHolodiskVar), 1);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"the arrow after the drop", "the disk on line 2"}));
    const std::vector<std::string>& lines = monitor_messages();
    EXPECT_NE(std::find(lines.begin(), lines.end(), kLockGives), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), kDeviceReads), lines.end());
}

// A locked chest does not open to a click; a try that fails leaves the lock
// closed, not jammed, and the next try through the action menu's skill icon
// opens it.
TEST_F(ChestOnTheSample, AFailedTryLeavesTheLockToBeTriedAgainThroughTheActionMenu) {
    ASSERT_NO_FATAL_FAILURE(start());
    Proto* proto = nullptr;
    ASSERT_EQ(proto_ptr(obj_dude->pid, &proto), 0);
    const int points = proto->critter.data.skills[kSkillLockpick];
    // No hand for locks at all: below what the chest's bonus makes up for;
    // after the failed try, a sure one.
    proto->critter.data.skills[kSkillLockpick] = -200;
    // The menu of a container: use, look, use an item on it, a skill, cancel;
    // the pointer held on the chest, then three rows down to the skill, let
    // go, and Lockpick chosen in the selector.
    auto through_the_menu = [] {
        std::vector<Step> s = to_interact();
        s.push_back({standing, [] {
                         int x = 0, y = 0;
                         centre_of(g_chest, &x, &y);
                         mouse_set_position(x, y);
                     }});
        s.push_back({after(3), [] { plat_test_post_mouse_button(0, 1); }});
        // Each move steps the menu one row on (a new menu starts on its first).
        auto on_row = [](int row) {
            return [row] { return gmouse_state.menu_icon_count == 5 && gmouse_state.menu_selected == row; };
        };
        for (int row = 0; row < 3; ++row) s.push_back({on_row(row), [] { plat_test_post_mouse_motion(0, 11); }});
        s.push_back({on_row(3), [] { plat_test_post_mouse_button(0, 0); }});
        s.push_back(key([] { return top_is(kSkilldexWidth); }, kLockpickRow));
        return s;
    };
    std::vector<Step> list = to_interact();
    for (const Step& s : click_on(standing, [] { return g_chest; })) list.push_back(s);
    list.push_back({[] { return standing() && shown_last("It is locked."); }, [] {}});
    for (const Step& s : through_the_menu()) list.push_back(s);
    list.push_back({[] { return !anim_busy(obj_dude) && shown_last(kLockHolds); }, [proto, points] {
                        EXPECT_EQ(obj_test_locked(g_chest), 1);
                        EXPECT_EQ(obj_test_jammed(g_chest), 0);
                        EXPECT_FALSE(top_is(kLootWidth));
                        proto->critter.data.skills[kSkillLockpick] = points + 200;
                    }});
    for (const Step& s : through_the_menu()) list.push_back(s);
    list.push_back({[] { return !anim_busy(obj_dude) && shown_last(kLockGives); }, [] {}});
    play(list);
    EXPECT_EQ(obj_test_locked(g_chest), 0);
    EXPECT_EQ(inven_count_pid(g_chest, kSampleHolodiskLine), 1) << "not taken yet";
}

// Opened, the chest's loot screen shows its take-all under the chest's
// picture; a click on it carries the disk over.
TEST_F(ChestOnTheSample, TakeAllOnTheLootScreenCarriesTheDiskOver) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(obj_clear_locked(g_chest), 0);
    constexpr int kTakeAllX = kLootX + 432 + 20;
    constexpr int kTakeAllY = 204 + 20;
    int take_all_colour = -1;
    std::vector<Step> list = to_interact();
    for (const Step& s : click_on(standing, [] { return g_chest; })) list.push_back(s);
    list.push_back({[] { return top_is(kLootWidth); }, [&] {
                        take_all_colour = win_get_buf(top_window())[kTakeAllY * kLootWidth + kTakeAllX - kLootX];
                        mouse_set_position(kTakeAllX, kTakeAllY);
                    }});
    list.push_back({after(3), [] { plat_test_post_mouse_button(0, 1); }});
    list.push_back({after(3), [] { plat_test_post_mouse_button(0, 0); }});
    list.push_back(key([] { return inven_count_pid(obj_dude, kSampleHolodiskLine) == 1; }, 27));
    list.push_back({[] { return !top_is(kLootWidth); }, [] {}});
    play(list);
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    const unsigned char* face =
        art_lock_frame_data_and_size(art_id(kArtTypeInterface, 436, 0, 0, 0), &handle, &width, &height);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(take_all_colour, face[20 * width + 20]) << "the button's face";
    art_unlock(handle);
    EXPECT_EQ(inven_count_pid(g_chest, kSampleHolodiskLine), 0);
    EXPECT_EQ(inven_count_pid(obj_dude, kSampleHolodiskLine), 1);
}

}  // namespace
