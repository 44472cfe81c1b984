// The sample's keeper on the booted sample game: where he stands with his
// goods and the player's purse, and his conversation through the game's own
// entry, driven by posted keys and mouse buttons on the stepping clock: the
// rude remark, a salve bought on the barter screen, his vision, the farewell
// floating over him, and the lamp lit, which shows the end slides, the
// credits and the last question; once the raider is dead, his thanks with
// the third level, whose perk the character screen offers, and his novice,
// who joins the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "game/anim.h"
#include "game/art.h"
#include "game/combat.h"
#include "game/cycle.h"
#include "game/game.h"
#include "game/gdialog.h"
#include "game/gdialog_internal.h"
#include "game/gmouse.h"
#include "game/gmovie.h"
#include "game/inven.h"
#include "game/inven_internal.h"
#include "game/item.h"
#include "game/main.h"
#include "game/map.h"
#include "game/object.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/reaction.h"
#include "game/scripts.h"
#include "game/textobj.h"
#include "game/tile.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/win.h"
#include "tests/game/sample_character_util.h"
#include "tests/game/sample_screen_util.h"
#include "tests/support/sample_start.h"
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

// A text floating over the map when he is spoken to goes: the map behind a
// conversation would carry it, and it would be stale after.
TEST_F(KeeperOnTheSample, SpeakingToHimTakesDownTheTextsFloatingOverTheMap) {
    Rect dirty;
    ASSERT_EQ(text_object_create(obj_dude, "Hm.", 101, 1, 0, &dirty), 0);
    ASSERT_EQ(text_object_count(), 1);
    int during = -1;
    steps({{options_up(6), [&] {
                during = text_object_count();
                input_post_event('6');
            }}});
    gdialogEnter(keeper, 0);
    expect_steps_taken();
    EXPECT_EQ(during, 0);
}

TEST_F(KeeperOnTheSample, RudenessSoursHimASalveIsBoughtHisVisionPlaysAndHisFarewellFloats) {
    int greeting = -1;
    int after_rude = -1;
    int price = -1;
    // Each option begins with its bullet, drawn: the dialogue's font has it.
    int bullet_width = -1;
    std::vector<Step> list = {
        {options_up(6), [&] {
             greeting = gdialog_reply.number;
             const int font = text_get_font();
             text_set_font(kGdialogFont);
             bullet_width = text_glyph_width(static_cast<unsigned char>(gdialog_options[0].text[0]));
             text_set_font(font);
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
    // Dropped, the goods' pictures no longer follow the pointer: the arrow
    // points from its tip again.
    int hot_x = -1, hot_y = -1;
    list.push_back({after(5), [&] {
                        price = barter_compute_value(obj_dude, keeper);
                        unsigned char* pixels = nullptr;
                        int width = 0, height = 0, pitch = 0, transparent = 0;
                        mouse_get_cursor_shape(&pixels, &width, &height, &pitch, &hot_x, &hot_y, &transparent);
                        input_post_event('m');
                    }});
    // The deal made and settled, the pictures beside it turned a few times
    // since, the panel's money is the purse that is left alone, as a fresh
    // drawing of it over a wiped place shows: not the old sum, nor the new
    // one over it.
    bool money_current = false;
    int turns = 0;
    list.push_back({[&turns, last = -1, late = after(20000)]() mutable {
                        if (inven_state.rotation != last) turns++, last = inven_state.rotation;
                        return turns > 3 || late();
                    },
                    [&] {
                        const int panel = gdialog_panel_window();
                        unsigned char* buffer = win_get_buf(panel);
                        const int pitch = win_get_width(panel);
                        const int rows = text_line_height();
                        auto money_area = [&] {
                            std::vector<unsigned char> area;
                            for (int y = 36; y < 36 + rows; ++y) area.insert(area.end(), buffer + y * pitch + 5, buffer + y * pitch + 71);
                            return area;
                        };
                        const std::vector<unsigned char> shown = money_area();
                        for (int y = 36; y < 36 + rows; ++y) std::fill(buffer + y * pitch + 5, buffer + y * pitch + 71, 0);
                        gdialog_draw_money();
                        money_current = shown == money_area();
                        input_post_event('t');
                    }});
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
    EXPECT_EQ(hot_x, 0) << "the arrow after the drags";
    EXPECT_EQ(hot_y, 0);
    EXPECT_EQ(inven_count_pid(obj_dude, kSampleSalveLine), 1) << sample_screen::boxes();
    EXPECT_EQ(item_money_total(obj_dude), kSamplePurse - 30);
    EXPECT_GT(turns, 3) << "the pictures turned after the deal";
    EXPECT_TRUE(money_current) << "the money on the barter panel after the deal";
    EXPECT_GT(bullet_width, 0) << "the options' bullet";
    EXPECT_EQ(inven_count_pid(keeper, kSampleSalveLine), kSampleKeeperSalves - 1);
    EXPECT_EQ(item_money_total(keeper), 30);
    EXPECT_EQ(gmovie_has_played(10), 1) << "the vision";
    EXPECT_FALSE(cycling_after_vision);
    EXPECT_EQ(gdialog_is_active(), 0);
    EXPECT_EQ(text_object_count(), 1) << "the farewell over him";
}

// What the display shows of the rude remark, picture by picture: the chosen
// line lit while his head finishes its fidget, then, the line still lit, his
// head turning sour through the transition's frames, before his reply comes.
struct ChoiceSeen {
    int lit_entry = -1;
    int plain_entry = -1;
    int sour_entry = -1;
    int line_top = 0;
    int line_bottom = 0;
    bool lit_plain = false;
    bool lit_sour = false;
};
ChoiceSeen g_choice;

void watch_choice(const uint8_t* pixels, int width, int height, int pitch, const uint32_t*) {
    if (width < 640 || height < 480) return;
    bool lit = false;
    for (int y = kGdialogOptionY + g_choice.line_top; y < kGdialogOptionY + g_choice.line_bottom && !lit; ++y) {
        for (int x = kGdialogOptionX; x < kGdialogOptionX + kGdialogOptionWidth; ++x) {
            if (pixels[y * pitch + x] == g_choice.lit_entry) {
                lit = true;
                break;
            }
        }
    }
    int plain = 0, sour = 0;
    for (int y = 14; y < 214; y += 2) {
        for (int x = 126; x < 514; x += 2) {
            plain += pixels[y * pitch + x] == g_choice.plain_entry;
            sour += pixels[y * pitch + x] == g_choice.sour_entry;
        }
    }
    if (lit && plain > 500) g_choice.lit_plain = true;
    if (lit && sour > 500) g_choice.lit_sour = true;
}

TEST_F(KeeperOnTheSample, TheChosenRemarkShowsLitAndHisHeadTurnsSourPictureByPicture) {
    g_choice = ChoiceSeen{};
    g_choice.lit_entry = color_index_of_rgb555[(31 << 10) | (31 << 5) | 11];
    g_choice.plain_entry = sample_entry(kSampleKeeperSkinRgb[1]);
    g_choice.sour_entry = sample_entry(kSampleKeeperSkinRgb[2]);
    ASSERT_NE(g_choice.plain_entry, g_choice.sour_entry);
    steps({{options_up(6),
            [] {
                // The pointer away from the options, whose line it would light.
                mouse_set_position(320, 100);
                g_choice.line_top = gdialog_options[1].top;
                g_choice.line_bottom = gdialog_options[1].bottom;
                plat_test_watch_presents(watch_choice);
                input_post_event('2');
            }},
           {options_up(6), [] {
                plat_test_watch_presents(nullptr);
                input_post_event('6');
            }}});
    gdialogEnter(keeper, 0);
    plat_test_watch_presents(nullptr);
    expect_steps_taken();
    EXPECT_EQ(gdialog_mood(), 7) << "the sour head";
    EXPECT_TRUE(g_choice.lit_plain) << "the chosen line lit while his head finished its fidget";
    EXPECT_TRUE(g_choice.lit_sour) << "the chosen line lit while his head turned sour";
}

// A conversation that traded and ends with the pointer over the bar leaves
// no pointer of the game mouse's drawn over him: the map's own pointer comes
// back, and off the map it is the arrow without the hex cursor.
TEST_F(KeeperOnTheSample, AfterTradingTheConversationEndsWithoutTheMapsPointerOverHim) {
    ASSERT_EQ(gmouse_is_enabled(), 1);
    steps({key(options_up(6), '3'),
           {[] { return gdialog_state.panel_request == kGdialogRequestBarterUp; }, [] {}},
           key(after(10), 't'),
           {options_up(6), [] {
                mouse_set_position(320, 440);
                input_post_event('6');
            }}});
    gdialogEnter(keeper, 0);
    expect_steps_taken();
    for (int i = 0; i < 20; ++i) input_get_event();
    EXPECT_EQ(gmouse_hex_cursor_visible(), 0) << "the hex cursor over the bar";
    EXPECT_EQ(gmouse_get_cursor_shape(), 1) << "the arrow over the bar";
    EXPECT_EQ(gmouse_is_enabled(), 1);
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

namespace {

using namespace sample_screen;

constexpr int kPerkDialogWidth = 573;

// The keeper's thanks for the raider, played by a character made on the
// creation screen as tests/scripts/xvfb_character.sh makes one (strength 10,
// the rest 5, the first three skills tagged).
class KeeperThanksOnTheSample : public SampleScreen {
 protected:
    void SetUp() override {
        SampleScreen::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(sample_character::build_in_editor({0, 1, 2}), 0) << boxes();
        expect_steps_taken();
        ASSERT_EQ(stat_value(obj_dude, kStatStrength), 10);
        for (int skill : {0, 1, 2}) ASSERT_EQ(skill_tagged_test(skill), 1) << skill;
        ASSERT_EQ(sample_start_new_map(), 0) << debug_captured();
        keeper = object_of(kSamplePidKeeper);
        novice = object_of(kSamplePidNovice);
        raider = object_of((1 << 24) | 2);
        ASSERT_NE(keeper, nullptr);
        ASSERT_NE(novice, nullptr);
        ASSERT_NE(raider, nullptr);
    }
    // A conversation that notes the options the keeper offers at each of the
    // keys pressed, and ends with the farewell.
    std::vector<int> talk(const std::vector<int>& keys) {
        std::vector<int> counts;
        std::vector<Step> list;
        for (int code : keys) {
            list.push_back({[] { return gdialog_state.mode == kGdialogModeTalk && gdialog_option_count > 0 &&
                                        gdialog_options[0].button != -1 &&
                                        gdialog_state.panel_request == kGdialogRequestNone; },
                            [&counts, code] {
                                counts.push_back(gdialog_option_count);
                                input_post_event(code);
                            }});
        }
        steps(list);
        gdialogEnter(keeper, 0);
        expect_steps_taken();
        return counts;
    }
    Object* keeper = nullptr;
    Object* novice = nullptr;
    Object* raider = nullptr;
};

// He offers the news of the raider only once the raider is dead, and thanks
// the player for it once: with experience enough for the third level, and
// his novice, who joins the player's party by his next run, says so over
// his head and leaves his own team for the player's.
TEST_F(KeeperThanksOnTheSample, TheRaidersDeathIsNewsHeThanksThePlayerForOnceWithALevelAndHisNovice) {
    EXPECT_EQ(novice->tile, kSampleNoviceTile);
    EXPECT_EQ(novice->data.critter.combat.team, kSampleNoviceTeam) << "in nobody's fight";
    EXPECT_NE(novice->script_id, -1);
    // Spoken to, he answers over his head that he is needed here.
    const int floating = text_object_count();
    gdialogEnter(novice, 0);
    EXPECT_EQ(gdialog_is_active(), 0);
    EXPECT_EQ(text_object_count(), floating + 1);
    EXPECT_EQ(talk({'6'}), std::vector<int>{6}) << "no news while the raider lives";
    kill_with_a_punch(raider);
    ASSERT_EQ(game_get_global_var(kSampleQuestRaiderVar), 2);
    int reply = -1;
    steps({{[] { return gdialog_option_count == 7 && gdialog_options[0].button != -1 &&
                        gdialog_state.panel_request == kGdialogRequestNone; },
            [] { input_post_event('7'); }},
           {[] { return gdialog_option_count == 6 && gdialog_options[0].button != -1 &&
                        gdialog_state.panel_request == kGdialogRequestNone; },
            [&reply] {
                reply = gdialog_reply.number;
                input_post_event('6');
            }}});
    gdialogEnter(keeper, 0);
    expect_steps_taken();
    EXPECT_EQ(reply, 119) << "his warm thanks";
    EXPECT_EQ(stat_pc_get(kPcStatLevel), 3);
    EXPECT_EQ(game_get_global_var(kSampleNoviceSentVar), 1);
    EXPECT_EQ(talk({'6'}), std::vector<int>{6}) << "thanked once";

    // The novice's next run has him join; the farewells' floating words are
    // cleared first, so that what floats then is his.
    text_object_reset();
    steps({{[this] { return partyMemberFindByPid(kSamplePidNovice) == novice; }, [] { game_loop_exit = 2; }}});
    main_game_loop();
    expect_steps_taken();
    EXPECT_EQ(partyMemberCountActive(), 2);
    EXPECT_EQ(novice->data.critter.combat.team, obj_dude->data.critter.combat.team);
    EXPECT_EQ(game_get_global_var(kSampleNoviceSentVar), 2);
    EXPECT_GT(text_object_count(), 0) << "his word over his head";

    // In the party he follows the player: a click walks the player off to
    // the chest, and the novice comes after him, to within three hexes.
    const int goal = kSampleChestTile + 200;
    steps({{[] { return !anim_busy(obj_dude); }, [goal] {
                int x = 0, y = 0;
                tile_coordinates(goal, &x, &y, 0);
                mouse_set_position(x + kTileCellWidth / 2, y + kTileCellHeight / 2);
            }},
           {after(3), [] { plat_test_post_mouse_button(0, 1); }},
           {after(3), [] { plat_test_post_mouse_button(0, 0); }},
           {[this, goal] {
                return obj_dude->tile == goal && !anim_busy(obj_dude) && !anim_busy(novice) &&
                       obj_distance(novice, obj_dude) <= 3;
            },
            [] { game_loop_exit = 2; }}});
    main_game_loop();
    expect_steps_taken();
    EXPECT_EQ(obj_dude->tile, goal);
    EXPECT_LE(obj_distance(novice, obj_dude), 3);
}

// The third level brings a perk: the character screen's level-up opens the
// perk dialog, which lists perks, and Enter takes one, which Done keeps.
// The character made on the creation screen gets there through the keeper;
// the premades of the selection through the same experience.
class PerkAtTheThirdLevel : public SampleScreen, public testing::WithParamInterface<std::string> {};

TEST_P(PerkAtTheThirdLevel, TheCharacterScreenOffersPerksAndOneIsTaken) {
    if (GetParam() == "editor") {
        ASSERT_EQ(sample_character::build_in_editor({0, 1, 2}), 0) << boxes();
    } else {
        ASSERT_EQ(proto_dude_init(GetParam().c_str()), 0);
    }
    expect_steps_taken();
    ASSERT_EQ(sample_start_new_map(), 0) << debug_captured();
    stat_pc_gain_experience(3000);
    ASSERT_EQ(stat_pc_get(kPcStatLevel), 3);
    int offered = 0;
    int taken = 0;
    int ranks_before = 0;
    for (int perk = 0; perk < kPerkCount; ++perk) ranks_before += perk_rank(obj_dude, perk);
    steps({key([] { return true; }, 'c'),
           {[] { return top_is(kPerkDialogWidth); },
            [&offered] {
                int perks[kPerkCount];
                offered = perk_list_available(obj_dude, perks);
                input_post_event(13);
            }},
           {[] { return g_edit.window != -1 && top_window() == g_edit.window; },
            [&taken, ranks_before] {
                for (int perk = 0; perk < kPerkCount; ++perk) taken += perk_rank(obj_dude, perk);
                taken -= ranks_before;
                input_post_event('d');
            }},
           {[] { return g_edit.window == -1; }, [] { game_loop_exit = 2; }}});
    main_game_loop();
    expect_steps_taken();
    EXPECT_GT(offered, 0) << GetParam();
    EXPECT_EQ(taken, 1) << GetParam();
    EXPECT_EQ(g_edit_lasting.free_perk, 0) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(EditorAndPremades, PerkAtTheThirdLevel,
                         testing::Values("editor", "premade\\combat.gcd", "premade\\stealth.gcd",
                                         "premade\\diplomat.gcd"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             }
                             return name;
                         });

}  // namespace
