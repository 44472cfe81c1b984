// The world-map and town-map screens on the sample game, headless: clicks
// and keys through the platform's test control, the world's state after.
#include <gtest/gtest.h>

#include <cstdio>

#include "game/art.h"
#include "game/anim.h"
#include "game/game.h"
#include "game/main.h"
#include "game/map.h"
#include "game/party.h"
#include "game/scripts.h"
#include "game/worldmap.h"
#include "game/worldmap_internal.h"
#include "platform/plat_test.h"
#include "plib/color.h"
#include "plib/mouse.h"
#include "tests/game/sample_screen_util.h"
#include "tests/support/sample_start.h"

namespace {

using namespace sample_screen;

// The window point of a world position.
int window_x(int x) { return x - wm_state.view_x + kWmViewX; }
int window_y(int y) { return y - wm_state.view_y + kWmViewY; }

Step press_at(std::function<bool()> when, std::function<void(int*, int*)> where) {
    return {when, [where] {
                int x = 0;
                int y = 0;
                where(&x, &y);
                mouse_set_position(x, y);
                plat_test_post_mouse_button(0, 1);
            }};
}
Step release() {
    return {[] { return true; }, [] { plat_test_post_mouse_button(0, 0); }};
}
void at_party(int* x, int* y) {
    *x = window_x(wm_state.x);
    *y = window_y(wm_state.y);
}
void at_village(int* x, int* y) {
    const WmArea& village = wm_tables.areas[kSampleAreaVillage];
    *x = window_x(village.x - kWmViewX + 20);
    *y = window_y(village.y - kWmViewY + 20);
}
// The box that says a map could not be read closes, the world map's window
// on top again.
bool box_closed() { return top_is(640); }

class WorldmapScreen : public SampleScreen {};

TEST_F(WorldmapScreen, ThePartyTravelsToTheVillageAndEntersItThenTheTownMapOpens) {
    ASSERT_EQ(sample_start_new_map("artemple.map"), 0) << debug_captured();
    ASSERT_EQ(map_get_current_index(), kSampleMapTemple);
    steps({press_at([] { return wm_screen_is_open() != 0; }, at_village), release(),
           press_at([] { return wm_state.moving == 0 && wm_state.current_area == kSampleAreaVillage; }, at_party),
           release()});
    EXPECT_EQ(wmWorldMapLoop(0), 0) << debug_captured();
    expect_steps_taken();
    EXPECT_EQ(map_get_current_index(), kSampleMapVillage) << debug_captured();
    EXPECT_EQ(wmAreaState(kSampleAreaVillage), 2);
    EXPECT_GT(game_clock_ticks(), 18000u * 100) << "the days passed on the way";

    // Visited and with a town map: the next click on the party opens it, and
    // the switched-off entrance's digit does nothing; Escape closes it.
    steps({press_at([] { return wm_screen_is_open() != 0; }, at_party), release(),
           {[] { return true; }, [] { input_post_event('2'); }},
           {[] { return true; }, [] { input_post_event(27); }},
           {[] { return true; }, [] { input_post_event(27); }},
           {[] { return true; }, [] { game_loop_exit = 1; }}});
    EXPECT_EQ(wmWorldMapLoop(0), 0);
    EXPECT_EQ(g_next, g_steps.size());
    game_loop_exit = 0;
    EXPECT_EQ(map_get_current_index(), kSampleMapVillage) << "nothing entered";
}

// The keeper's novice, once he has joined, leaves the temple with the
// player: a click on the temple's south door walks the player onto its exit
// grid, the world map opens, the party travels to the village and enters it,
// and the novice stands beside the player there, with his script.
TEST_F(WorldmapScreen, TheNoviceInThePartyComesAlongFromTheTempleToTheVillage) {
    ASSERT_EQ(sample_start_new_map("artemple.map"), 0) << debug_captured();
    Object* novice = object_of(kSamplePidNovice);
    ASSERT_NE(novice, nullptr);
    // The keeper's word sends him; his next run has him join.
    game_set_global_var(kSampleNoviceSentVar, 1);
    std::vector<Step> list = {{[] { return partyMemberFindByPid(kSamplePidNovice) != nullptr; }, [] {}}};
    for (const Step& s : click_on([] { return !anim_busy(obj_dude); }, [] { return object_of(kSamplePidExitGrid); })) {
        list.push_back(s);
    }
    list.push_back(press_at([] { return wm_screen_is_open() != 0; }, at_village));
    list.push_back(release());
    list.push_back(press_at([] { return wm_state.moving == 0 && wm_state.current_area == kSampleAreaVillage; },
                            at_party));
    list.push_back(release());
    list.push_back({[] { return wm_screen_is_open() == 0 && map_get_current_index() == kSampleMapVillage; },
                    [] { game_loop_exit = 2; }});
    steps(list);
    main_game_loop();
    expect_steps_taken();
    ASSERT_EQ(map_get_current_index(), kSampleMapVillage) << debug_captured();
    novice = partyMemberFindByPid(kSamplePidNovice);
    ASSERT_NE(novice, nullptr) << debug_captured();
    EXPECT_EQ(object_of(kSamplePidNovice), novice) << "one novice, on the village's map";
    EXPECT_EQ(partyMemberCountActive(), 2);
    EXPECT_EQ(novice->elevation, obj_dude->elevation);
    EXPECT_LE(obj_distance(novice, obj_dude), 2) << "placed beside the player";
    EXPECT_NE(novice->script_id, -1) << "his script came along";
    EXPECT_EQ(novice->data.critter.combat.team, obj_dude->data.critter.combat.team);
}

TEST_F(WorldmapScreen, ThePartyClickedOutsideEveryAreaLoadsTheEncounterMap) {
    ASSERT_EQ(sample_start_new_map("artemple.map"), 0) << debug_captured();
    wm_state.x = 300;
    wm_state.y = 40;
    wmCenterView();
    steps({press_at([] { return wm_screen_is_open() != 0; }, at_party), release()});
    EXPECT_EQ(wmWorldMapLoop(0), 0) << debug_captured();
    expect_steps_taken();
    EXPECT_EQ(map_get_current_index(), kSampleMapEncounter);
}

// An area whose map cannot be read keeps the party on the world map, told
// so. Mended, the village, visited by now, opens its town map at the next
// click on the party, and its first entrance enters the village.
TEST_F(WorldmapScreen, AnAreaWhoseMapCannotBeReadKeepsThePartyOnTheWorldMap) {
    ASSERT_EQ(sample_start_new_map("artemple.map"), 0) << debug_captured();
    // Beside the saved copies, in the folder the game made.
    make_host_dirs("data/MAPS");
    write_host_file("data/MAPS/VILLAGE.MAP", std::string("damaged"));
    steps({press_at([] { return wm_screen_is_open() != 0; }, at_village), release(),
           press_at([] { return wm_state.moving == 0 && wm_state.current_area == kSampleAreaVillage; }, at_party),
           release(), key([] { return !dbox_shown().empty(); }, 13),
           {[] { return box_closed(); }, [] { std::remove("data/MAPS/VILLAGE.MAP"); }},
           press_at([] { return true; }, at_party), release(), key([] { return true; }, '1')});
    EXPECT_EQ(wmWorldMapLoop(0), 0) << debug_captured();
    expect_steps_taken();
    EXPECT_EQ(dbox_shown(), std::vector<std::string>{"The map could not be loaded."});
    EXPECT_EQ(map_get_current_index(), kSampleMapVillage) << debug_captured();
    EXPECT_STREQ(map_header.name, "VILLAGE.MAP");
}

// An encounter met on the way whose map cannot be read is dropped, and the
// travel goes on.
TEST_F(WorldmapScreen, AnEncounterWhoseMapCannotBeReadLetsTheTravelGoOn) {
    ASSERT_EQ(sample_start_new_map("artemple.map"), 0) << debug_captured();
    // Beside the saved copies, in the folder the game made.
    make_host_dirs("data/MAPS");
    write_host_file("data/MAPS/WASTES.MAP", std::string("damaged"));
    wm_state.x = 690;
    wm_state.y = 100;
    wmCenterView();
    steps({press_at([] { return wm_screen_is_open() != 0; },
                    [](int* x, int* y) {
                        *x = window_x(wm_state.x + 150);
                        *y = window_y(wm_state.y + 120);
                    }),
           release(), key([] { return dbox_shown().size() == 1; }, 'y'), key([] { return dbox_shown().size() == 2; }, 13),
           {[] { return box_closed() && wm_state.moving != 0 && wm_state.pending == 0; }, [] { game_loop_exit = 1; }}});
    EXPECT_EQ(wmWorldMapLoop(0), 0) << debug_captured();
    expect_steps_taken();
    EXPECT_EQ(dbox_shown(), (std::vector<std::string>{"Encounter!|some wanderers", "The map could not be loaded."}));
}

// The encounter costs no game time of its own: the clock stands where the
// question found it once the wanderers' map is there, and the journey is
// left to go on, half an hour a frame, once the world map opens again.
TEST_F(WorldmapScreen, TheWastesAskAboutAnEncounterAndYesMeetsTheWanderers) {
    ASSERT_EQ(sample_start_new_map("artemple.map"), 0) << debug_captured();
    // The party at the wastes' edge, heading deeper in on a slant.
    wm_state.x = 690;
    wm_state.y = 100;
    wmCenterView();
    static uint32_t asked_at = 0;
    steps({press_at([] { return wm_screen_is_open() != 0; },
                    [](int* x, int* y) {
                        *x = window_x(wm_state.x + 150);
                        *y = window_y(wm_state.y + 120);
                    }),
           release(),
           {[] { return !dbox_shown().empty(); },
            [] {
                asked_at = game_clock_ticks();
                input_post_event('y');
            }}});
    EXPECT_EQ(wmWorldMapLoop(0), 0) << debug_captured();
    expect_steps_taken();
    EXPECT_EQ(game_clock_ticks(), asked_at);
    EXPECT_NE(wm_state.moving, 0);
    EXPECT_EQ(wm_state.dest_x, 690 + 150);
    ASSERT_EQ(dbox_shown().size(), 1u);
    EXPECT_EQ(dbox_shown()[0], "Encounter!|some wanderers");
    EXPECT_EQ(map_get_current_index(), kSampleMapEncounter) << debug_captured();
    int wanderers = 0;
    for (Object* obj = obj_find_first(); obj != nullptr; obj = obj_find_next()) {
        if (obj->pid == kSamplePidWanderer) ++wanderers;
    }
    EXPECT_GE(wanderers, 2) << debug_captured();
    EXPECT_LE(wanderers, 3);
}

TEST_F(WorldmapScreen, EnteringTheTempleMakesTheVillageKnownOutOfTheFog) {
    ASSERT_EQ(sample_start_new_map("artemple.map"), 0) << debug_captured();
    EXPECT_EQ(wmAreaIsKnown(kSampleAreaVillage), 1);
    // The circle lies at the area's position in the window's terms: every
    // corner of it is seen or visited.
    const WmArea& village = wm_tables.areas[kSampleAreaVillage];
    int width = 0;
    int height = 0;
    wm_circle_size(village.size, &width, &height);
    const int left = village.x - kWmViewX;
    const int top = village.y - kWmViewY;
    for (const auto& [x, y] : {std::pair{left, top}, std::pair{left + width - 1, top},
                               std::pair{left, top + height - 1}, std::pair{left + width - 1, top + height - 1}}) {
        int state = 0;
        EXPECT_EQ(wmSubtileState(x, y, &state), 0);
        EXPECT_NE(state, 0) << x << ", " << y;
    }
}

// The party hops inside the village's circle, the village visited with its
// town map: 'T' on the way opens nothing, and the party arrives.
TEST_F(WorldmapScreen, TWhileTravellingDoesNothing) {
    ASSERT_EQ(sample_start_new_map("artemple.map"), 0) << debug_captured();
    const WmArea& village = wm_tables.areas[kSampleAreaVillage];
    wmAreaSetState(kSampleAreaVillage, 2);
    ASSERT_EQ(wmAreaState(kSampleAreaVillage), 2);
    wm_state.x = village.x - kWmViewX + 5;
    wm_state.y = village.y - kWmViewY + 5;
    wmCenterView();
    wmStartTravel(wm_state.x + 20, wm_state.y + 20);
    // Were it open, the town map would hold the screen until a key closed it.
    steps({{[] { return wm_screen_is_open() != 0 && wm_state.moving != 0; }, [] { input_post_event('T'); }},
           {[] { return wm_state.moving == 0; }, [] { game_loop_exit = 1; }}});
    EXPECT_EQ(wmWorldMapLoop(0), 0) << debug_captured();
    expect_steps_taken();
    EXPECT_EQ(wm_state.current_area, kSampleAreaVillage);
    EXPECT_EQ(map_get_current_index(), kSampleMapTemple);
}

// The town list holds the places known, fewer than its seven rows: its down
// button does not scroll them away into empty rows.
TEST_F(WorldmapScreen, TheTownListDoesNotScrollPastItsPlaces) {
    ASSERT_EQ(sample_start_new_map("artemple.map"), 0) << debug_captured();
    wmAreaSetState(kSampleAreaVillage, 2);
    std::vector<unsigned char> before, after_down;
    auto list = [](std::vector<unsigned char>* out) {
        const unsigned char* buffer = win_get_buf(top_window());
        out->clear();
        for (int y = 135; y < 135 + 178; ++y) out->insert(out->end(), buffer + y * 640 + 501, buffer + y * 640 + 620);
    };
    std::vector<Step> plan = {{[] { return wm_screen_is_open() != 0; }, [&] { list(&before); }}};
    for (int press = 0; press < 3; ++press) {
        plan.push_back({after(2), [] { input_post_event(401); }});
        plan.push_back({after(40), [] {}});
    }
    plan.push_back({after(1), [&] {
                        list(&after_down);
                        game_loop_exit = 1;
                    }});
    steps(plan);
    EXPECT_EQ(wmWorldMapLoop(0), 0) << debug_captured();
    expect_steps_taken();
    game_loop_exit = 0;
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(before == after_down) << "the list scrolled into empty rows";
}

// The date's month is a row of the month names' art, 15 pixels high.
TEST_F(WorldmapScreen, TheDateShowsTheMonthsRowOfTheMonthNames) {
    ASSERT_EQ(sample_start_new_map("artemple.map"), 0) << debug_captured();
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    const unsigned char* months = art_lock_frame_data_and_size(art_id(kArtTypeInterface, 129, 0, 0, 0), &handle,
                                                               &width, &height);
    ASSERT_NE(months, nullptr);
    ASSERT_EQ(height, 12 * 15);
    std::vector<int> shown;
    for (int days : {0, 40, 300}) {
        game_clock_set_ticks(game_clock_ticks() + static_cast<uint32_t>(days) * 864000u);
        int month = 0;
        int day = 0;
        int year = 0;
        game_clock_date(&month, &day, &year);
        shown.push_back(month);
        int differing = -1;
        steps({{[] { return wm_screen_is_open() != 0; },
                [&] {
                    // Beside the day's two digits of 9 pixels and a gap of 4.
                    const unsigned char* window = win_get_buf(top_window());
                    differing = 0;
                    for (int y = 0; y < 15; ++y) {
                        for (int x = 0; x < width; ++x) {
                            differing += window[(12 + y) * 640 + 487 + 2 * 9 + 4 + x] !=
                                                 months[((month - 1) * 15 + y) * width + x]
                                             ? 1
                                             : 0;
                        }
                    }
                    game_loop_exit = 1;
                }}});
        EXPECT_EQ(wmWorldMapLoop(0), 0) << debug_captured();
        expect_steps_taken();
        EXPECT_EQ(differing, 0) << "month " << month;
    }
    art_unlock(handle);
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_NE(shown[1], shown[2]);
}

// A circle near the view's left edge has a label wider than itself: what
// reaches past the view would stay on the frame, which is drawn once.
TEST_F(WorldmapScreen, AreaLabelsStayInsideTheView) {
    ASSERT_EQ(sample_start_new_map("artemple.map"), 0) << debug_captured();
    const WmArea& temple = wm_tables.areas[kSampleAreaTemple];
    wm_state.view_x = temple.x - kWmViewX - 3;
    wm_state.view_y = 0;
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    const unsigned char* frame = art_lock_frame_data_and_size(art_id(kArtTypeInterface, 136, 0, 0, 0), &handle,
                                                              &width, &height);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(width, 640);
    int differing = -1;
    steps({{[] { return wm_screen_is_open() != 0; },
            [&] {
                const unsigned char* shown = win_get_buf(top_window());
                differing = 0;
                for (int y = 0; y < 480; ++y) {
                    for (int x = 0; x < kWmViewX; ++x) differing += shown[y * 640 + x] != frame[y * 640 + x] ? 1 : 0;
                }
                game_loop_exit = 1;
            }}});
    EXPECT_EQ(wmWorldMapLoop(0), 0) << debug_captured();
    expect_steps_taken();
    art_unlock(handle);
    EXPECT_EQ(differing, 0) << "pixels of the frame left of the view";
}

// The display's pixels in a rectangle (right, bottom exclusive), row by row.
std::vector<int> shown_pixels(int left, int top, int right, int bottom) {
    std::vector<int> pixels;
    PlatTestSurface s = {};
    if (plat_test_primary_surface(&s) != 0) return pixels;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) pixels.push_back(s.pixels[y * s.pitch + x]);
    }
    return pixels;
}

// The date and time strip at the top right of the screen.
std::vector<int> shown_date_and_time() { return shown_pixels(487, 12, 640, 27); }

// Half an hour passing within one hour leaves the dial's frame alone, yet
// the time shown follows: it reads as when the screen opens at that time.
TEST_F(WorldmapScreen, TheTimeShownFollowsHalfAnHourPassingWithinTheHour) {
    ASSERT_EQ(sample_start_new_map("artemple.map"), 0) << debug_captured();
    // To the next ten past the hour.
    const int minutes = game_clock_hhmm() % 100;
    game_clock_set_ticks(game_clock_ticks() + static_cast<uint32_t>((70 - minutes) % 60) * 600u);
    ASSERT_EQ(game_clock_hhmm() % 100, 10);
    std::vector<int> before;
    std::vector<int> after;
    steps({{[] { return wm_screen_is_open() != 0; },
            [&] {
                before = shown_date_and_time();
                EXPECT_EQ(wmPassTime(30 * 600), 0);
                after = shown_date_and_time();
                game_loop_exit = 1;
            }}});
    EXPECT_EQ(wmWorldMapLoop(0), 0) << debug_captured();
    expect_steps_taken();
    game_loop_exit = 0;
    ASSERT_EQ(game_clock_hhmm() % 100, 40);
    std::vector<int> opened;
    steps({{[] { return wm_screen_is_open() != 0; },
            [&] {
                opened = shown_date_and_time();
                game_loop_exit = 1;
            }}});
    EXPECT_EQ(wmWorldMapLoop(0), 0) << debug_captured();
    expect_steps_taken();
    game_loop_exit = 0;
    ASSERT_FALSE(before.empty());
    EXPECT_NE(after, before);
    EXPECT_EQ(after, opened);
}

// The pointer leaving an entrance's marker draws the entrances' names again.
TEST_F(WorldmapScreen, LeavingAMarkerDrawsTheEntranceNamesAgain) {
    ASSERT_EQ(sample_start_new_map("artemple.map"), 0) << debug_captured();
    const WmArea& village = wm_tables.areas[kSampleAreaVillage];
    wmAreaSetState(kSampleAreaVillage, 2);
    wm_state.x = village.x - kWmViewX + 5;
    wm_state.y = village.y - kWmViewY + 5;
    wm_state.current_area = kSampleAreaVillage;
    wmCenterView();
    int marker_width = 0;
    int marker_height = 0;
    wm_party_marker_size(&marker_width, &marker_height);
    // Under the first entrance's marker, at 200, 200 of the town map.
    const int left = kWmViewX + 200 - 60;
    const int top = kWmViewY + 200 + marker_height + 2;
    const int right = kWmViewX + 200 + marker_width + 60;
    const int bottom = top + 12;
    const int label = color_rgb555_to_index(kWmLabelRgb);
    std::vector<int> drawn;
    std::vector<int> again;
    auto labelled = [&] {
        std::vector<int> at;
        const unsigned char* window = win_get_buf(top_window());
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                if (window[y * 640 + x] == label) at.push_back(y * 640 + x);
            }
        }
        return at;
    };
    steps({{[] { return wm_screen_is_open() != 0; }, [] { input_post_event('t'); }},
           {[] { return wm_screen_town_map_is_open() != 0; },
            [&] {
                drawn = labelled();
                unsigned char* window = win_get_buf(top_window());
                for (int y = top; y < bottom; ++y) std::fill_n(window + y * 640 + left, right - left, 0);
                input_post_event(2069);
            }},
           {after(2), [&] { again = labelled(); input_post_event(27); }},
           {[] { return wm_screen_town_map_is_open() == 0; }, [] { game_loop_exit = 1; }}});
    EXPECT_EQ(wmWorldMapLoop(0), 0) << debug_captured();
    expect_steps_taken();
    game_loop_exit = 0;
    ASSERT_FALSE(drawn.empty()) << "the name under the marker";
    EXPECT_EQ(again, drawn);
}

}  // namespace
