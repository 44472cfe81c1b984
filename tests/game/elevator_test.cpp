// The elevator panel: choosing floors by button and key, the indicator's
// ride on the stepping test clock, the start level, and undoing a panel that
// cannot open.
#include "game/elevator.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/map.h"
#include "game/scripts.h"
#include "game/scripts_internal.h"
#include "tests/game/game_test_util.h"

namespace {

constexpr int kIndicatorColour = 100;  // image k is drawn in colour 100 + k

// The indicator images the panel showed while it waited for input, one per
// change, and whether the panel was on top.
std::vector<int> g_images;
int g_panel_width = 0;

void watch() {
    int ids[64];
    if (win_ids_top_down(ids, 64) <= 0) return;
    if (win_get_width(ids[0]) != g_panel_width) return;
    const int image = win_get_buf(ids[0])[41 * g_panel_width + 121] - kIndicatorColour;
    if (g_images.empty() || g_images.back() != image) g_images.push_back(image);
}

void write_frame(int index, const FrmFrameDesc& frame) {
    ASSERT_EQ(frmfile_write_file(artlst_path(".", kArtTypeInterface, "if" + std::to_string(index) + ".frm"),
                                 frmfile_single(frame)),
              0);
}

FrmFrameDesc indicator(int width, int image_height) {
    FrmFrameDesc frame = frmfile_solid_frame(width, image_height * 13, 0);
    for (int k = 0; k < 13; ++k) {
        for (int i = 0; i < width * image_height; ++i) {
            frame.pixels[size_t(k * width * image_height + i)] = uint8_t(kIndicatorColour + k);
        }
    }
    return frame;
}

class ElevatorTest : public testing::Test {
 protected:
    void SetUp() override {
        game_shell_start();
        game_write_interface_art();
        write_frame(141, frmfile_solid_frame(30, 30, 60));
        write_frame(142, frmfile_solid_frame(30, 30, 61));
        write_frame(149, indicator(40, 10));
        write_frame(143, frmfile_solid_frame(200, 280, 70));
        write_frame(150, frmfile_solid_frame(60, 40, 71));
        write_frame(146, frmfile_solid_frame(160, 220, 72));
        write_frame(147, frmfile_solid_frame(60, 40, 73));
        add_files();
        ASSERT_EQ(art_init(), 0);
        g_images.clear();
        g_panel_width = 200;
        input_add_background_process(watch);
        map_resume_processing();
        // Scripts run as in a game, without its player and message file.
        scr_initialised = true;
        scr_enable();
        // The ride's busy waits end on the stepping clock.
        plat_test_step_clock(1);
    }
    void TearDown() override {
        plat_test_step_clock(0);
        input_remove_background_process(watch);
        art_exit();
        map_pause_processing();
        scr_initialised = false;
        game_shell_stop();
    }
    virtual void add_files() {}

    struct Ride {
        int result;
        int map;
        int level;
        int tile;
        std::string calls;
    };
    static Ride ride(int kind, int map, int level, const std::vector<int>& keys) {
        for (int key : keys) input_post_event(key);
        g_game_sounds.clear();
        Ride r{0, map, level, -5, ""};
        r.result = elevator_choose_floor(kind, &r.map, &r.level, &r.tile);
        for (const std::string& call : g_game_sounds) {
            if (call.rfind("gsound_play_sfx_file(ELV", 0) == 0) r.calls += call;
        }
        return r;
    }
};

TEST_F(ElevatorTest, TheFourFloorRideRunsTheWholeIndicator) {
    const unsigned int before = timer_get_ticks();
    const Ride r = ride(0, 14, 0, {'4'});
    const unsigned int spent = timer_elapsed_since(before);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.map, 15);
    EXPECT_EQ(r.level, 1);
    EXPECT_EQ(r.tile, 21340);
    EXPECT_EQ(r.calls, "gsound_play_sfx_file(ELV1_1)");
    EXPECT_EQ(g_images, (std::vector<int>{0}));  // while it waited for the key
    std::vector<int> path;
    ASSERT_EQ(elevator_indicator_path(4, 0, 3, &path), 69);
    ASSERT_EQ(path.size(), 48u);  // quarter images
    for (size_t i = 0; i < path.size(); ++i) EXPECT_EQ(path[i], int((i + 1) / 4)) << i;
    EXPECT_GE(spent, 48u * 69 + 200);
    EXPECT_LT(spent, 48u * 69 + 200 + 1000);
    EXPECT_EQ(game_window_count(), 0);
}

TEST_F(ElevatorTest, PathsAndDelaysByFloorCount) {
    struct Case {
        int floors;
        int from;
        int to;
        int delay;
        int frames;
        int last;
    } const cases[] = {
        // Twelfths of an image for two floors, sixths for three, quarters
        // for four, added up in single precision: twelve twelfths fall
        // short of a whole, so two floors take one frame more, and the
        // middle floor of three is reached just short of image 6.
        {2, 0, 1, 23, 145, 12}, {2, 1, 0, 23, 145, 0}, {3, 0, 2, 46, 72, 12},
        {3, 2, 1, 46, 36, 5},   {4, 3, 0, 69, 48, 0},  {4, 1, 1, 0, 0, -1},
    };
    for (const Case& c : cases) {
        std::vector<int> path;
        EXPECT_EQ(elevator_indicator_path(c.floors, c.from, c.to, &path), c.delay) << c.floors << c.from << c.to;
        EXPECT_EQ(int(path.size()), c.frames) << c.floors << c.from << c.to;
        if (!path.empty()) {
            EXPECT_EQ(path.back(), c.last) << c.floors << c.from << c.to;
        }
    }
}

TEST_F(ElevatorTest, KeysChooseFloorsAndEverythingElseIsIgnored) {
    const Ride down = ride(1, 14, 0, {27, 'x', 600, 'g'});
    EXPECT_EQ(down.result, 0);
    EXPECT_EQ(down.map, 13);
    EXPECT_EQ(down.level, 0);
    EXPECT_EQ(down.tile, 20502);
    EXPECT_EQ(down.calls, "gsound_play_sfx_file(ELV1_1)");  // from floor 2, by the slot rule

    const Ride up = ride(1, 13, 0, {'1'});
    EXPECT_EQ(up.map, 14);
    EXPECT_EQ(up.tile, 14912);

    // The current floor: its slot, after the closing wait, without a sound.
    const Ride same = ride(0, 14, 1, {'2'});
    EXPECT_EQ(same.result, 0);
    EXPECT_EQ(same.map, 14);
    EXPECT_EQ(same.level, 1);
    EXPECT_EQ(same.tile, 18936);
    EXPECT_EQ(same.calls, "");

    // A floor button's release code.
    const Ride button = ride(0, 14, 0, {502});
    EXPECT_EQ(button.map, 15);
    EXPECT_EQ(button.level, 0);

    EXPECT_EQ(elevator_floor_for_key(7, '6'), 3);
    EXPECT_EQ(elevator_floor_for_key(1, 'G'), 1);
    EXPECT_EQ(elevator_floor_for_key(1, '3'), 0);
    EXPECT_EQ(elevator_floor_for_key(2, 0), 0);  // the key past the last floor
}

TEST_F(ElevatorTest, StartLevels) {
    struct Case {
        int kind;
        int map;
        int level;
        int start;
    } const cases[] = {
        {11, 28, 2, 0},         // the slot is empty: 2, then kind 11's correction
        {11, 29, 3, 1},         // kind 12's first slot: 4, then 1
        {4, 50, 2, 2},          // 4 by the slot rule, 2 by the kind's
        {5, 50, 1, 1},          //
        {0, 15, 1, 3},          // the fourth floor
        {0, 99, 2, 2},          // no slot of the map: the level as given
        {0, 14, INT_MAX, 3},    // held inside the floors
        {0, 14, INT_MIN, 0},
        {23, 63, 5, 1},         // past the table's end: an empty slot
        {0, 14, -1, 0},
        {12, 28, 3, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(elevator_start_level(c.kind, c.map, c.level), c.start) << c.kind << " " << c.map << " " << c.level;
    }
}

TEST_F(ElevatorTest, UnknownKindsLeaveTheOutputsAlone) {
    for (int kind : {-1, 24, INT_MAX}) {
        int map = 7;
        int level = 8;
        int tile = 9;
        EXPECT_EQ(elevator_choose_floor(kind, &map, &level, &tile), -1);
        EXPECT_EQ(map, 7);
        EXPECT_EQ(level, 8);
        EXPECT_EQ(tile, 9);
        EXPECT_EQ(elevator_start(kind), -1);
    }
    EXPECT_EQ(map_processing_paused(), 0);
}

class ElevatorMissingArt : public ElevatorTest {
    void add_files() override {
        // Kind 2's background is missing.
    }
};

TEST_F(ElevatorMissingArt, AMissingPictureUndoesEverything) {
    int map = 33;
    int level = 0;
    int tile = 1;
    g_game_sounds.clear();
    EXPECT_EQ(elevator_choose_floor(2, &map, &level, &tile), -1);
    EXPECT_EQ(map, 33);
    EXPECT_EQ(tile, 1);
    EXPECT_EQ(game_window_count(), 0);
    EXPECT_EQ(map_processing_paused(), 0);
    EXPECT_EQ(scr_running(), 1);
    // A second panel still opens: nothing stayed locked or open.
    input_post_event('1');
    EXPECT_EQ(elevator_choose_floor(0, &map, &level, &tile), 0);
}

class ElevatorLargePictures : public ElevatorTest {
    void add_files() override {
        write_frame(150, frmfile_solid_frame(300, 400, 71));  // over kind 1's 200 x 280 background
        write_frame(149, indicator(120, 30));                 // wider than what lies right of x 121
    }
};

TEST_F(ElevatorLargePictures, PicturesAreClippedToThePanel) {
    const Ride r = ride(1, 13, 0, {'G'});
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.map, 13);
}

}  // namespace
