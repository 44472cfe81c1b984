// The sample game booted with one of its scripts damaged in the patch folder:
// the temple's first enter, whose map script plays the status device's
// movie while the critters' scripts load and run beside it, shows the map,
// finishes the map script's enter, and says which script it goes on without;
// a keeper whose talk fails between opening the conversation and closing it
// leaves no conversation screen over the map.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/gdialog.h"
#include "game/gdialog_internal.h"
#include "game/gmovie.h"
#include "game/item.h"
#include "game/main.h"
#include "game/map.h"
#include "game/object.h"
#include "game/scripts.h"
#include "game/worldmap.h"
#include "int/movie.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/mouse.h"
#include "plib/zeb/win.h"
#include "tests/game/sample_screen_util.h"
#include "tools/lib/intasm.h"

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

    // The windows on the screen, top to bottom.
    static std::vector<int> windows() {
        int ids[64];
        const int count = win_ids_top_down(ids, 64);
        return std::vector<int>(ids, ids + (count > 0 ? count : 0));
    }
};

// The keeper's script in the patch folder: his talk opens the conversation
// with his head, as the sample's does, and then fails on an opcode that does
// not exist, before it ever closes it. (A program's first procedure is
// never called by name, and its second runs in place of every procedure it
// lacks.)
const char kKeeperWhoseTalkFails[] =
    ".proc placeholder\npop_return\n"
    ".proc start\npop\npush_base 0\n"
    "push 0\nd_to_a\npop_to_base\nswapa\npop_base\na_to_d\npop_return\n"
    ".proc talk_p_proc\npop\npush_base 0\n"
    "push 3\nself_obj\npush 4\npush 0\npush 0\nstart_gdialog\n"
    "gsay_start\n"
    ".word 0x1234\n"
    "end_dialogue\n"
    "push 0\nd_to_a\npop_to_base\nswapa\npop_base\na_to_d\npop_return\n";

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

TEST_F(DamagedScriptOnTheSample, AKeeperWhoseTalkFailsInTheConversationLeavesNoScreenOverTheMap) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_EQ(intasm_assemble(kKeeperWhoseTalkFails, &bytes, &error), 0) << error;
    plat_mkdir("data");
    plat_mkdir("data/scripts");
    ASSERT_EQ(plat_test_write_file("data/scripts/keeper.int", bytes.data(), bytes.size()), 0);
    ASSERT_EQ(main_load_new_map("artemple.map"), 0) << debug_captured();
    Object* keeper = nullptr;
    for (Object* o = obj_find_first_at_elevation(0); o != nullptr;
         o = obj_find_next_at_elevation()) {
        if (o->pid == kSamplePidKeeper) keeper = o;
    }
    ASSERT_NE(keeper, nullptr);
    const std::vector<int> before = windows();
    EXPECT_EQ(gdialogEnter(keeper, 0), 0);
    // The talk came past the opening to the opcode after it.
    EXPECT_NE(debug_captured().find("Bad opcode 1234"), std::string::npos) << debug_captured();
    // The conversation is closed behind the failed talk: its screen and its
    // panel are gone, and the map runs again.
    EXPECT_EQ(gdialog_state.screen_open, 0);
    EXPECT_EQ(gdialog_state.mode, kGdialogModeNone);
    EXPECT_EQ(gdialog_is_active(), 0);
    EXPECT_EQ(windows(), before);
    EXPECT_EQ(map_processing_paused(), 0);
}

}  // namespace
