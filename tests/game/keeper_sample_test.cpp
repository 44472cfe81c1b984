// The sample's keeper on the booted sample game: where he stands with his
// goods and the player's purse, and his conversation through the game's own
// entry, driven by posted keys and mouse buttons on the stepping clock: the
// rude remark, a salve bought on the barter screen, his vision, the farewell
// floating over him, and the lamp lit, which shows the end slides, the
// credits and the last question.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/art.h"
#include "game/combat.h"
#include "game/cycle.h"
#include "game/game.h"
#include "game/gdialog.h"
#include "game/gdialog_internal.h"
#include "game/gmovie.h"
#include "game/inven.h"
#include "game/item.h"
#include "game/main.h"
#include "game/map.h"
#include "game/object.h"
#include "game/reaction.h"
#include "game/scripts.h"
#include "game/textobj.h"
#include "game/tile.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/zeb/win.h"
#include "tests/game/sample_screen_util.h"
#include "tools/lib/sample.h"

namespace {

using namespace sample_screen;

class KeeperOnTheSample : public SampleScreen {
 protected:
    void SetUp() override {
        SampleScreen::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(main_load_new_map("artemple.map"), 0) << debug_captured();
        for (Object* o = obj_find_first_at_elevation(0); o != nullptr; o = obj_find_next_at_elevation()) {
            if (o->pid == kSamplePidKeeper) keeper = o;
        }
        ASSERT_NE(keeper, nullptr);
    }
    Object* keeper = nullptr;
};

// The option loop waits with the options' buttons made, so many of them.
std::function<bool()> options_up(int count) {
    return [count] {
        return gdialog_option_count == count && gdialog_options[0].button != -1 &&
               gdialog_state.mode == kGdialogModeTalk && gdialog_state.panel_request == kGdialogRequestNone;
    };
}

TEST_F(KeeperOnTheSample, HeStandsWithinTalkWithHisGoodsAndThePlayerCarriesHisPurse) {
    EXPECT_EQ(keeper->tile, kSampleKeeperTile);
    // Near enough and in the open to be spoken to without walking, facing him.
    EXPECT_LT(obj_distance(obj_dude, keeper), 9);
    EXPECT_EQ(combat_is_shot_blocked(obj_dude, obj_dude->tile, keeper->tile, keeper, nullptr), 0);
    EXPECT_EQ(keeper->rotation, tile_direction_to(keeper->tile, obj_dude->tile));
    EXPECT_EQ(keeper->script_id >> 24, kScriptTypeCritter);
    EXPECT_EQ(reaction_get_value(keeper), 0) << "neutral at first";
    EXPECT_NE(keeper->data.critter.combat.team, obj_dude->data.critter.combat.team);
    EXPECT_EQ(inven_count_pid(keeper, kSampleSalveLine), kSampleKeeperSalves);
    EXPECT_EQ(inven_count_pid(keeper, kSampleCandleLine), kSampleKeeperCandles);
    EXPECT_EQ(item_money_total(keeper), 0);
    // The map script gives the purse at the first visit only.
    EXPECT_EQ(item_money_total(obj_dude), kSamplePurse);
    scr_exec_map_enter_scripts();
    EXPECT_EQ(item_money_total(obj_dude), kSamplePurse);
}

TEST_F(KeeperOnTheSample, RudenessSoursHimASalveIsBoughtHisVisionPlaysAndHisFarewellFloats) {
    int greeting = -1;
    int after_rude = -1;
    int price = -1;
    std::vector<Step> list = {
        {options_up(6), [&] {
             greeting = gdialog_reply.number;
             input_post_event('2');
         }},
        {options_up(6), [&] {
             after_rude = gdialog_reply.number;
             input_post_event('3');
         }},
    };
    // The partner's list shows his candles, then his salves; one salve goes
    // onto his table and 30 coins onto the player's.
    const int top = 480 - 190;
    for (const Step& s : drag(507, top + 35 + 48 + 20, 362, top + 40, "")) list.push_back(s);
    for (const Step& s : drag(141, top + 35 + 20, 277, top + 40, "30")) list.push_back(s);
    list.push_back({after(5), [&] {
                        price = barter_compute_value(obj_dude, keeper);
                        input_post_event('m');
                    }});
    list.push_back(key(after(5), 't'));
    // His vision, and back to the conversation, whose colour cycling stays
    // paused.
    bool cycling_after_vision = true;
    list.push_back(key(options_up(6), '4'));
    list.push_back({options_up(6), [&] {
                        cycling_after_vision = cycle_is_enabled() != 0;
                        input_post_event('6');
                    }});
    steps(list);
    gdialogEnter(keeper, 0);
    expect_steps_taken();
    EXPECT_EQ(greeting, 100) << "the warm greeting while he is neutral";
    EXPECT_EQ(after_rude, 117);
    EXPECT_EQ(reaction_get_value(keeper), -20);
    EXPECT_EQ(gdialog_mood(), 7) << "the sour head";
    // A salve for at most 30 coins, soured as he is (a quarter dearer).
    EXPECT_GT(price, 0);
    EXPECT_LE(price, 30);
    EXPECT_EQ(inven_count_pid(obj_dude, kSampleSalveLine), 1) << sample_screen::boxes();
    EXPECT_EQ(item_money_total(obj_dude), kSamplePurse - 30);
    EXPECT_EQ(inven_count_pid(keeper, kSampleSalveLine), kSampleKeeperSalves - 1);
    EXPECT_EQ(item_money_total(keeper), 30);
    EXPECT_EQ(gmovie_has_played(10), 1) << "the vision";
    EXPECT_FALSE(cycling_after_vision);
    EXPECT_EQ(gdialog_is_active(), 0);
    EXPECT_EQ(text_object_count(), 1) << "the farewell over him";
}

// The pictures of the end in the order they come: the two still slides,
// the credits (lines of text on black) and the last question. Between the
// second slide and the credits the pan steps across its picture, one
// picture shown a column; the map's background processes, which drive
// these steps, stand still meanwhile, so it is told by the pictures shown.
TEST_F(KeeperOnTheSample, LightingTheLampShowsTheSlidesTheCreditsAndTheQuestion) {
    steps({key(options_up(6), '5')});
    gdialogEnter(keeper, 0);
    expect_steps_taken();
    EXPECT_EQ(gdialog_is_active(), 0);

    auto art_pixel = [](int index, int x, int y) {
        CacheEntry* handle = nullptr;
        int width = 0, height = 0;
        const unsigned char* pixels =
            art_lock_frame_data_and_size(art_id(kArtTypeInterface, index, 0, 0, 0), &handle, &width, &height);
        const int pixel = pixels != nullptr && x < width && y < height ? pixels[y * width + x] : -1;
        if (pixels != nullptr) art_unlock(handle);
        return pixel;
    };
    const int slide1 = art_pixel(310, 300, 100), slide2 = art_pixel(311, 300, 100);
    const int edge = art_pixel(310, 3, 240);
    ASSERT_NE(slide1, slide2);
    std::vector<std::string> seen;
    auto shows = [&](const std::string& what) {
        if (!sample_screen::top_is(640)) return false;
        const unsigned char* b = win_get_buf(sample_screen::top_window());
        if (what == "slide 1") return b[100 * 640 + 300] == slide1 && b[240 * 640 + 3] == edge;
        if (what == "slide 2") return b[100 * 640 + 300] == slide2 && b[240 * 640 + 3] == edge;
        int lit = 0;
        for (int i = 0; i < 640 * 480; i += 7) lit += b[i] != b[0];
        return b[0] == b[240 * 640 + 3] && b[0] == b[479 * 640 + 639] && lit > 0 && lit < 640 * 480 / 70;
    };
    int presents_before_pan = 0;
    int presents_after_pan = 0;
    // A key ends each of them at once.
    steps({{[&] { return shows("slide 1"); }, [&] {
                seen.push_back("slide 1");
                input_post_event(' ');
            }},
           {[&] { return shows("slide 2"); }, [&] {
                seen.push_back("slide 2");
                presents_before_pan = plat_test_present_count();
                input_post_event(' ');
            }},
           {[&] { return shows("credits"); }, [&] {
                seen.push_back("credits");
                presents_after_pan = plat_test_present_count();
                input_post_event(' ');
            }},
           {[] { return !sample_screen::boxes().empty(); }, [&] {
                seen.push_back("question");
                input_post_event('n');
            }}});
    scripts_process_requests();
    EXPECT_EQ(seen, (std::vector<std::string>{"slide 1", "slide 2", "credits", "question"})) << debug_captured();
    // The pan's picture is 1280 wide: 640 columns to the screen's 640.
    EXPECT_GE(presents_after_pan - presents_before_pan, 640);
    EXPECT_EQ(game_loop_exit, 2) << "No leaves the game for the menu";
    expect_steps_taken();
}

}  // namespace
