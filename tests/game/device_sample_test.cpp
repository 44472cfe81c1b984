// The temple's lift, the automap database and the status device on the
// sample game, headless: a call panel rides to the cellar, and the device
// lists what the game has kept since: the temple's quests, the raider's
// among them from the first enter and done once he is dead, the places
// with automaps, sorted by name, each with its kept elevations, and the
// movies played.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/automap.h"
#include "game/gmovie.h"
#include "game/interact.h"
#include "game/kor.h"
#include "game/map.h"
#include "game/scripts.h"
#include "game/worldmap_internal.h"
#include "plib/mouse.h"
#include "tests/game/sample_device_util.h"
#include "tests/game/sample_screen_util.h"
#include "tests/support/sample_start.h"

namespace {

using namespace sample_screen;
using namespace sample_device;

constexpr int kPanelWidth = 220;  // the sample's lift panel

Object* call_panel(int elevation) {
    for (Object* obj = obj_find_first_at_elevation(elevation); obj != nullptr; obj = obj_find_next_at_elevation()) {
        if (obj->pid == kSamplePidCallPanel) return obj;
    }
    return nullptr;
}

class DeviceOnTheSample : public SampleScreen {
 protected:
    void SetUp() override {
        SampleScreen::SetUp();
        if (HasFatalFailure()) return;
        g_seen.clear();
        ASSERT_EQ(sample_start_new_map(), 0) << debug_captured();
    }

    // Rides the lift from the panel on the player's elevation to the floor.
    static void ride(int floor_key) {
        Object* panel = call_panel(obj_dude->elevation);
        ASSERT_NE(panel, nullptr);
        steps({{[] { return top_is(kPanelWidth); }, [floor_key] { input_post_event(floor_key); }}});
        ASSERT_EQ(obj_operate_scenery(obj_dude, panel), 0);
        scripts_process_requests();
        expect_steps_taken();
    }
};

TEST_F(DeviceOnTheSample, ANewGamePlaysTheDeviceMovieOnceAndThePanelRidesToTheCellar) {
    // The map script played the movie at the first enter, and remembers it.
    EXPECT_TRUE(sample_start_skipped_movie());
    EXPECT_EQ(gmovie_has_played(3), 1);
    EXPECT_EQ(game_get_global_var(kSampleDeviceMovieVar), 1);
    for (int e = 0; e < 3; ++e) {
        Object* panel = call_panel(e);
        ASSERT_NE(panel, nullptr) << e;
        EXPECT_EQ(panel->tile, kSampleCallPanelTiles[e]);
    }
    ASSERT_NO_FATAL_FAILURE(ride('2'));
    EXPECT_EQ(obj_dude->elevation, 1);
    EXPECT_EQ(obj_dude->tile, kSampleElevatorArrival1);
    EXPECT_EQ(map_elevation, 1);
    // The hall's automap was kept before the ride; the cellar's not yet.
    AutomapDbHeader header;
    ASSERT_EQ(automap_read_header(&header), 0);
    EXPECT_GT(header.offsets[kSampleMapTemple][0], 0);
    EXPECT_EQ(header.offsets[kSampleMapTemple][1], 0);

    // Up to the roof from the cellar's panel, and the hall again: each ride
    // lands on its floor's arrival tile.
    ASSERT_NO_FATAL_FAILURE(ride('3'));
    EXPECT_EQ(obj_dude->elevation, 2);
    EXPECT_EQ(obj_dude->tile, kSampleElevatorArrival2);
    ASSERT_NO_FATAL_FAILURE(ride('1'));
    EXPECT_EQ(obj_dude->elevation, 0);
    EXPECT_EQ(obj_dude->tile, kSampleElevatorArrival0);

    // The temple entered again plays no movie.
    ASSERT_EQ(map_load_by_index(kSampleMapVillage), 0) << debug_captured();
    ASSERT_EQ(map_load_by_index(kSampleMapTemple), 0) << debug_captured();
    const std::string log = debug_captured();
    const size_t first = log.find("Playing movie: vsuit.mve");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("Playing movie: vsuit.mve", first + 1), std::string::npos);
}

// The status screen lists the temple, whose quests are the raider's, listed
// from the first enter, the lamp's, listed, and the hall's, done; the
// village's only quest is hidden, and so is the village. The raider dead,
// his quest is drawn done, with the line through it.
TEST_F(DeviceOnTheSample, TheRaidersQuestIsListedFromTheFirstEnterAndDoneOnceHeIsDead) {
    EXPECT_EQ(game_get_global_var(kSampleQuestRaiderVar), 1) << "listed by the map script";
    struct Case {
        const char* what;
        bool raider_dead;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"the raider alive", false,
         {"the temple on line 2", "nothing on line 4", "the raider's quest listed on line 3",
          "the lamp's listed on line 5", "the hall's done on line 7", "nothing on line 9"}},
        {"the raider dead", true,
         {"the temple on line 2", "nothing on line 4", "the raider's quest done on line 3",
          "the lamp's listed on line 5", "the hall's done on line 7", "nothing on line 9"}},
    };
    for (const Case& c : cases) {
        if (c.raider_dead) {
            Object* raider = object_of((1 << 24) | 2);
            ASSERT_NE(raider, nullptr);
            kill_with_a_punch(raider);
            EXPECT_EQ(game_get_global_var(kSampleQuestRaiderVar), 2) << "his death drove him out";
        }
        g_seen.clear();
        const bool dead = c.raider_dead;
        steps({{[] { return top_is(640); }, [] { input_post_event(kDeviceStatus); }},
               {[] { return true; },
                [] {
                    note(line_shows(2, "The Old Temple", list_colour()), "the temple on line 2");
                    note(line_shows(4, "", list_colour()), "nothing on line 4");
                    // A location row is pressed with the pointer left of the
                    // holodisks' column.
                    mouse_set_position(300, 100);
                    input_post_event(kFirstListRow);
                }},
               {[] { return true; },
                [dead] {
                    const std::string raider = "1. Drive the raider out of the temple.";
                    if (dead) {
                        note(line_shows(3, raider, done_colour(), kStruck), "the raider's quest done on line 3");
                    } else {
                        note(line_shows(3, raider, list_colour()), "the raider's quest listed on line 3");
                    }
                    note(line_shows(5, "2. Bring the temple's lamp home and light it again.", list_colour()),
                         "the lamp's listed on line 5");
                    note(line_shows(7, "3. Sweep the temple's hall.", done_colour(), kStruck), "the hall's done on line 7");
                    note(line_shows(9, "", list_colour()), "nothing on line 9");
                    input_post_event(27);
                }}});
        EXPECT_EQ(kor_run_screen(0), 0) << debug_captured();
        expect_steps_taken();
        EXPECT_EQ(g_seen, c.want) << c.what;
    }
}

TEST_F(DeviceOnTheSample, TheAutomapsListShowsThePlacesSortedByNameEachWithOnlyItsOwnKeptElevations) {
    ASSERT_NO_FATAL_FAILURE(ride('2'));
    // Leaving the temple keeps the cellar's automap; the village's is kept
    // by hand.
    ASSERT_EQ(map_load_by_index(kSampleMapVillage), 0) << debug_captured();
    EXPECT_EQ(automap_kor_save(), 1) << debug_captured();
    AutomapDbHeader header;
    ASSERT_EQ(automap_read_header(&header), 0);
    ASSERT_GT(header.offsets[kSampleMapTemple][1], 0);
    ASSERT_GT(header.offsets[kSampleMapVillage][0], 0);

    // The village comes first in the map list, the temple first by name.
    steps({{[] { return top_is(640); }, [] { input_post_event(kDeviceAutomaps); }},
           {[] { return true; },
            [] {
                note(line_shows(2, "The Old Temple", list_colour()), "the temple on line 2");
                note(line_shows(4, "The Village", list_colour()), "the village on line 4");
                note(line_shows(6, "", list_colour()), "nothing on line 6");
                input_post_event(kFirstListRow);
            }},
           // The temple's place: its name, then its two kept elevations, the
           // first highlighted and its automap drawn, and nothing of the
           // village's.
           {[] { return true; },
            [] {
                note(line_shows(2, "The Old Temple", list_colour()), "the place's name on line 2");
                note(line_shows(4, "Hall", highlight_colour()), "the hall highlighted on line 4");
                note(line_shows(6, "Cellar", list_colour()), "the cellar on line 6");
                note(line_shows(8, "", list_colour()), "nothing on line 8");
                input_post_event(kFirstListRow);  // the name row goes back
            }},
           {[] { return true; },
            [] {
                note(line_shows(2, "The Old Temple", list_colour()), "the list again");
                input_post_event(kFirstListRow + 1);
            }},
           // The village's place: its one kept map, and none of the temple's.
           {[] { return true; },
            [] {
                note(line_shows(2, "The Village", list_colour()), "the village's name on line 2");
                note(line_shows(4, "Square", highlight_colour()), "its map highlighted on line 4");
                note(line_shows(6, "", list_colour()), "nothing on line 6 of the village");
                input_post_event(27);
            }}});
    EXPECT_EQ(kor_run_screen(0), 0) << debug_captured();
    expect_steps_taken();
    const std::vector<std::string> want = {"the temple on line 2", "the village on line 4", "nothing on line 6",
                                           "the place's name on line 2", "the hall highlighted on line 4",
                                           "the cellar on line 6", "nothing on line 8", "the list again",
                                           "the village's name on line 2", "its map highlighted on line 4",
                                           "nothing on line 6 of the village"};
    EXPECT_EQ(g_seen, want);
}

// A place is an area: with the village's map entered from the temple's area
// (the first area, 0) too, the village is the temple's, so the list holds
// the temple alone, named by the first of its maps, the village's, whose
// place lists the village's map, then the temple's.
TEST_F(DeviceOnTheSample, AMapOfTheTemplesAreaIsListedInTheTemplesPlace) {
    ASSERT_NO_FATAL_FAILURE(ride('2'));
    ASSERT_EQ(map_load_by_index(kSampleMapVillage), 0) << debug_captured();
    EXPECT_EQ(automap_kor_save(), 1) << debug_captured();
    WmArea& temple = wm_tables.areas[kSampleAreaTemple];
    ASSERT_LT(temple.entrance_count, int(kWmMaxEntrances));
    temple.entrances[temple.entrance_count++] = {1, -1, -1, kSampleMapVillage, 0, -1, 0};
    ASSERT_EQ(map_common_area(kSampleMapTemple, kSampleMapVillage), kSampleAreaTemple);

    steps({{[] { return top_is(640); }, [] { input_post_event(kDeviceAutomaps); }},
           {[] { return true; },
            [] {
                note(line_shows(2, "The Old Temple", list_colour()), "the temple on line 2");
                note(line_shows(4, "", list_colour()), "nothing on line 4");
                input_post_event(kFirstListRow);
            }},
           {[] { return true; },
            [] {
                note(line_shows(4, "Square", highlight_colour()), "the village's map highlighted on line 4");
                note(line_shows(6, "Hall", list_colour()), "the hall on line 6");
                note(line_shows(8, "Cellar", list_colour()), "the cellar on line 8");
                note(line_shows(10, "", list_colour()), "nothing on line 10");
                input_post_event(27);
            }}});
    EXPECT_EQ(kor_run_screen(0), 0) << debug_captured();
    expect_steps_taken();
    --temple.entrance_count;
    const std::vector<std::string> want = {"the temple on line 2", "nothing on line 4",
                                           "the village's map highlighted on line 4", "the hall on line 6",
                                           "the cellar on line 8", "nothing on line 10"};
    EXPECT_EQ(g_seen, want);
}

TEST_F(DeviceOnTheSample, TheArchivesListTheDeviceMovieAndPlayItAgain) {
    // A new game has played movie 3 and no other of 2 to 15.
    steps({{[] { return top_is(640); }, [] { input_post_event(kDeviceArchives); }},
           {[] { return true; },
            [] {
                note(line_shows(2, "The keeper's gift", list_colour()), "the movie on line 2");
                note(line_shows(4, "", list_colour()), "nothing on line 4");
                input_post_event(kFirstListRow);
            }},
           // The row plays the movie, which a key cuts short; the list follows.
           {[] { return gmovie_is_playing() != 0; }, [] { input_post_event(' '); }},
           {[] { return gmovie_is_playing() == 0 && top_is(640); },
            [] {
                note(line_shows(2, "The keeper's gift", list_colour()), "the list again");
                input_post_event(27);
            }}});
    EXPECT_EQ(kor_run_screen(0), 0) << debug_captured();
    expect_steps_taken();
    const std::vector<std::string> want = {"the movie on line 2", "nothing on line 4", "the list again"};
    EXPECT_EQ(g_seen, want);
}

}  // namespace
