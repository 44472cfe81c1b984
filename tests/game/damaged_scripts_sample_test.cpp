// The sample game booted with one of its scripts damaged in the patch folder:
// the temple's first enter, whose map script plays the status device's
// movie while the critters' scripts load and run beside it, shows the map,
// finishes the map script's enter, and says which script it goes on without.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/game.h"
#include "game/gmovie.h"
#include "game/item.h"
#include "game/main.h"
#include "game/object.h"
#include "game/scripts.h"
#include "game/worldmap.h"
#include "int/movie.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/mouse.h"
#include "tests/game/sample_screen_util.h"

namespace {

using namespace sample_screen;

constexpr const char* kRaiderScript = "scripts\\raider.int";

// The palette entries the map's part of the screen shows.
std::set<int> map_colours() {
    PlatTestSurface s;
    std::set<int> colours;
    if (plat_test_primary_surface(&s) != 0) return colours;
    for (int y = 0; y < 380; y += 2) {
        for (int x = 0; x < s.width; x += 2) colours.insert(s.pixels[y * s.pitch + x]);
    }
    return colours;
}

// The raider's script has been tried, and has failed to load, while the
// movie plays.
bool raider_tried_during_movie() {
    return gmovie_is_playing() != 0 && debug_captured().find(kRaiderScript) != std::string::npos;
}

class DamagedScriptOnTheSample : public SampleScreen {
 protected:
    // The script put into the patch folder in place of the archive's.
    static void damage(const char* name) {
        plat_mkdir("data");
        plat_mkdir("data/scripts");
        const std::string path = std::string("data/scripts/") + name + ".int";
        const char bytes[] = "damaged";
        ASSERT_EQ(plat_test_write_file(path.c_str(), bytes, sizeof bytes - 1), 0);
    }
};

TEST_F(DamagedScriptOnTheSample, ARaiderWhoseScriptCannotLoadLeavesTheFirstEnterWhole) {
    damage("raider");
    // The movie plays until the raider's script has had its turn beside it;
    // then a key ends it.
    steps({key(raider_tried_during_movie, ' ')});
    ASSERT_EQ(main_load_new_map("artemple.map"), 0) << debug_captured();
    expect_steps_taken();
    // The movie ended and took its window and its pointer with it.
    EXPECT_EQ(gmovie_is_playing(), 0);
    // One left playing would hold the game's exit on the frozen clock.
    if (isMoviePlaying() != 0) {
        stopMovie();
        updateMovie(0);
    }
    EXPECT_EQ(mouse_is_hidden(), 0);
    EXPECT_GT(map_colours().size(), 8u) << "the map is seen";
    // The map script's enter ran on past the movie to its end.
    EXPECT_EQ(game_get_global_var(kSampleDeviceMovieVar), 1);
    EXPECT_EQ(game_get_global_var(kSampleQuestRaiderVar), 1);
    EXPECT_EQ(wmAreaIsKnown(kSampleAreaVillage), 1);
    EXPECT_EQ(item_money_total(obj_dude), kSamplePurse);
    // The raider stands without his script, and the log says which it is.
    Object* raider = nullptr;
    for (Object* o = obj_find_first_at_elevation(0); o != nullptr;
         o = obj_find_next_at_elevation()) {
        if (o->tile == kSampleRaiderTile) raider = o;
    }
    ASSERT_NE(raider, nullptr);
    ScriptRecord* record = nullptr;
    ASSERT_EQ(scr_ptr(raider->script_id, &record), 0);
    EXPECT_EQ(record->program, nullptr);
    EXPECT_NE(debug_captured().find(kRaiderScript), std::string::npos) << debug_captured();
}

}  // namespace
