/*
 * Checks which narration file a game's end picks from data/enddeath.txt, and what the slide show
 * from data/endgame.txt puts on screen and for how long. The death tests write a table, load it,
 * set variables and known areas, then pass a fixed roll so that the choice can be worked out by
 * hand. The slide tests add one-colour pictures, a background process that samples the top window,
 * and a clock that steps when read, so durations are compared within a small margin. The last test
 * answers the question asked after the credits.
 */
#include "game/endgame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/art.h"
#include "game/gsound.h"
#include "game/worldmap.h"
#include "platform/plat_test.h"
#include "plib/input.h"
#include "plib/zeb/win.h"
#include "tests/game/game_test_util.h"
#include "tools/lib/datatable.h"

namespace {

// Swaps the game's global variables for a zeroed array owned by the fixture, so a test enables or
// disables table rows by writing to vars_. The game holds a raw pointer into that vector, so it
// must not be resized during a test. Its 500 entries cover index 491, the highest one used here.
class Endgame : public testing::Test {
 protected:
    void SetUp() override {
        game_shell_start();
        make_host_dirs("data");
        saved_vars_ = game_global_vars;
        saved_count_ = game_global_vars_count;
        game_global_vars = vars_.data();
        game_global_vars_count = static_cast<int>(vars_.size());
    }
    // The saved pointer goes back before the shell stops, because vars_ dies with the fixture and
    // nothing may keep pointing into it.
    void TearDown() override {
        endgameDeathEndingFree();
        worldmap_stub_known_areas().clear();
        game_global_vars = saved_vars_;
        game_global_vars_count = saved_count_;
        game_shell_stop();
    }

    // Loading also sets a default narrator name before any pick is made, which the test of names
    // relies on.
    void write_deaths(const std::vector<DataTableLine>& lines) {
        ASSERT_EQ(datatable_write_file("data/enddeath.txt", lines), 0);
        ASSERT_EQ(endgameDeathEndingInit(), 0);
    }

    // Fields in file order. A -1 for the variable or for either area switches that condition off,
    // so a row with all three at -1 depends on its level alone.
    static DataTableLine row(int gvar, int value, int known, int unknown, int level, int weight,
                             const std::string& name, const std::string& separator = ", ") {
        return datatable_row({std::to_string(gvar), std::to_string(value), std::to_string(known),
                              std::to_string(unknown), std::to_string(level), std::to_string(weight),
                              name},
                             separator);
    }

    std::vector<int32_t> vars_ = std::vector<int32_t>(500, 0);
    int32_t* saved_vars_ = nullptr;
    int saved_count_ = 0;
};

// The roll is measured against the running sum of the enabled rows' weights, and a row still wins
// when the roll equals its sum. With variable 5 at 0 and areas 3 and 4 known, r0, r1 and r3 reach
// 50, 100 and 150: roll 60 gives r1, 101 gives r3 and 150 still r3.
TEST_F(Endgame, TheDeathPickWalksOnlyTheEnabledRows) {
    // Between them the rows cover comma, tab and space separators and leading blanks, which the
    // loader must all accept.
    DataTableLine indented = row(-1, 0, -1, -1, 0, 50, "r3", " ");
    indented.indent = "   ";
    write_deaths({
        datatable_comment(" a comment, then a blank line"),
        datatable_blank(),
        row(5, 1, -1, -1, 0, 50, "r0"),           // while variable 5 is below 1
        row(-1, 0, 3, -1, 0, 50, "r1", "\t"),     // while area 3 is known
        row(-1, 0, -1, 4, 0, 50, "r2"),           // while area 4 is not known
        indented,                                 // level 0 or more: always
        row(-1, 0, -1, -1, 99, 50, "r4"),         // level 99: never
        row(-1, 0, -1, -1, 0, -10, "r5"),         // a weight below 0 counts as 0
        datatable_row({"1", "2", "3"}),           // too few fields
    });
    struct Case {
        int var5;
        std::vector<int> known;
        int roll;
        const char* name;
    };
    const Case cases[] = {
        // Rows 0 and 1 disabled, rows 2 and 3 enabled with 50 each.
        {1, {}, 70, "narrator\\r3"},
        {1, {}, 50, "narrator\\r2"},
        {1, {}, 0, "narrator\\r2"},  // not the disabled first row
        {0, {3, 4}, 0, "narrator\\r0"},
        {0, {3, 4}, 60, "narrator\\r1"},
        {0, {3, 4}, 101, "narrator\\r3"},
        {0, {3, 4}, 150, "narrator\\r3"},
    };
    for (const Case& c : cases) {
        // Both conditions are read during the pick, so they must be set before it and not before
        // loading.
        vars_[5] = c.var5;
        worldmap_stub_known_areas() = c.known;
        endgameSetupDeathEndingWithRoll(1, c.roll);
        EXPECT_STREQ(endgameDeathNarratorFile(), c.name) << c.var5 << " roll " << c.roll;
    }
    EXPECT_TRUE(ui_logged("endgameSetupDeathEnding: Death Filename Picked: narrator\\r3"));
    // A drawn roll stays among the enabled rows.
    vars_[5] = 1;
    worldmap_stub_known_areas().clear();
    for (int i = 0; i < 20; ++i) {
        endgameSetupDeathEnding(1);
        const std::string name = endgameDeathNarratorFile();
        EXPECT_TRUE(name == "narrator\\r2" || name == "narrator\\r3") << name;
    }
}

// Variable 5 at 3 is not below 1, and level 9 is too high, so neither row is enabled. The pick
// then falls back to the first row, though its own condition fails.
TEST_F(Endgame, NoEnabledRowTakesTheFirst) {
    write_deaths({row(5, 1, -1, -1, 0, 10, "first"), row(-1, 0, -1, -1, 9, 10, "second")});
    vars_[5] = 3;
    endgameSetupDeathEndingWithRoll(0, 0);
    EXPECT_STREQ(endgameDeathNarratorFile(), "narrator\\first");
}

// With variable 491 set and reason 0, the roll is ignored in favour of row index 12. Reasons 1 and
// 2 still use the roll: weights of 10 put 25 in the third row, row2.
TEST_F(Endgame, Variable491TakesRowTwelveOrTheFirstOfAShortTable) {
    std::vector<DataTableLine> rows;
    for (int i = 0; i < 13; ++i) rows.push_back(row(-1, 0, -1, -1, 0, 10, "row" + std::to_string(i)));
    write_deaths(rows);
    vars_[491] = 1;
    endgameSetupDeathEndingWithRoll(0, 0);
    EXPECT_STREQ(endgameDeathNarratorFile(), "narrator\\row12");
    endgameSetupDeathEndingWithRoll(1, 0);
    EXPECT_STREQ(endgameDeathNarratorFile(), "narrator\\row0") << "only a death takes it";
    endgameSetupDeathEndingWithRoll(2, 25);
    EXPECT_STREQ(endgameDeathNarratorFile(), "narrator\\row2");

    // Five rows have no index 12. Roll 45 would land in row4, whose sum is 50, so getting row0
    // shows that the fallback is the first row and not the roll.
    rows.resize(5);
    write_deaths(rows);
    endgameSetupDeathEndingWithRoll(0, 45);
    EXPECT_STREQ(endgameDeathNarratorFile(), "narrator\\row0");
}

TEST_F(Endgame, TheTimeLimitPlaysItsMovieBeforeThePick) {
    write_deaths({row(-1, 0, -1, -1, 0, 10, "late")});
    for (int reason : {0, 1}) {
        g_ui_log.clear();
        endgameSetupDeathEnding(reason);
        EXPECT_FALSE(ui_logged("Playing movie")) << reason;
    }
    // The log is emptied before each pick, so a line found afterwards can only come from that
    // pick.
    g_ui_log.clear();
    endgameSetupDeathEnding(2);
    EXPECT_TRUE(ui_logged("\nPlaying movie: timeout.mve\n")) << g_ui_log;
    EXPECT_TRUE(ui_logged("Death Filename Picked: narrator\\late"));
}

// Follows the name through its defaults: nar_4 after loading a table without rows, unchanged by a
// pick that has nothing to choose from, then nar_5 once a table with rows loads. A name of 15
// characters is accepted, while one of 16 is logged and its row dropped.
TEST_F(Endgame, NamesWithoutATableAndLongNames) {
    write_deaths({datatable_comment("nothing but a comment")});
    EXPECT_STREQ(endgameDeathNarratorFile(), "narrator\\nar_4") << "an empty table";
    EXPECT_TRUE(ui_logged("Error: endgameSetupDeathEnding: No endgame death info!"));
    endgameSetupDeathEnding(0);
    EXPECT_STREQ(endgameDeathNarratorFile(), "narrator\\nar_4") << "kept";

    write_deaths({row(-1, 0, -1, -1, 0, 10, "fifteen_chars_x"), row(-1, 0, -1, -1, 0, 10, "sixteen_chars_xx")});
    EXPECT_STREQ(endgameDeathNarratorFile(), "narrator\\nar_5") << "after start-up";
    EXPECT_TRUE(ui_logged("sixteen_chars_xx"));
    endgameSetupDeathEndingWithRoll(0, 5);
    EXPECT_STREQ(endgameDeathNarratorFile(), "narrator\\fifteen_chars_x") << "the long row was skipped";

    std::remove("data/enddeath.txt");
    EXPECT_EQ(endgameDeathEndingInit(), -1);
}

// The slides: pictures of one colour each in an interface list running
// past the panning picture.
enum : uint8_t { kSlideOne = 60, kSlideTwo = 61, kPanLeft = 62, kPanRight = 63 };

// What the background process has seen. It lives in a global because the callback takes no
// arguments, and a test that shows the slides twice resets it in between, since posted lets only
// one key through.
struct SlideWatch {
    std::vector<int> seen = std::vector<int>(256, 0);
    int key_on = -1;  // posts a key once this colour shows
    bool posted = false;
};
SlideWatch g_watch;

// Samples the left edge, centre and right edge of the middle line, and only when the top window is
// 640 by 480, so other windows are not counted.
void watch_slides() {
    int ids[64];
    if (win_ids_top_down(ids, 64) == 0) return;
    unsigned char* buffer = win_get_buf(ids[0]);
    if (buffer == nullptr || win_get_width(ids[0]) != 640 || win_get_height(ids[0]) != 480) return;
    for (int x : {0, 320, 639}) {
        const uint8_t colour = buffer[240 * 640 + x];
        g_watch.seen[colour] = 1;
        if (colour == g_watch.key_on && !g_watch.posted) {
            input_post_event('k');
            g_watch.posted = true;
        }
    }
}

// The base fixture is set up first and torn down last, since the process, the clock and the art
// all work inside the running shell.
class EndgameSlides : public Endgame {
 protected:
    void SetUp() override {
        Endgame::SetUp();
        g_watch = SlideWatch{};
        input_add_background_process(watch_slides);
        plat_test_step_clock(1);
    }
    void TearDown() override {
        plat_test_step_clock(0);
        input_remove_background_process(watch_slides);
        art_exit();
        Endgame::TearDown();
    }

    // The list needs 330 names so that index 327 exists, but only pictures 300, 301 and 327 get
    // files. The panning picture is split into two colours down the middle.
    void write_art(int pan_width) {
        ArtLstTree tree;
        for (int i = 0; i < 330; ++i) tree.entries[kArtTypeInterface].push_back("if" + std::to_string(i) + ".frm");
        tree.critters = {{"hmjmps"}};
        ASSERT_EQ(artlst_write_tree(".", tree), 0);
        make_host_dirs(artlst_path(".", kArtTypeInterface, ""));
        auto write = [&](int index, const FrmFrameDesc& frame) {
            ASSERT_EQ(frmfile_write_file(artlst_path(".", kArtTypeInterface, "if" + std::to_string(index) + ".frm"),
                                         frmfile_single(frame)),
                      0);
        };
        write(300, frmfile_solid_frame(640, 480, kSlideOne));
        // Larger than the screen: cut to it.
        write(301, frmfile_solid_frame(700, 500, kSlideTwo));
        FrmFrameDesc pan = frmfile_solid_frame(pan_width, 480, kPanLeft);
        for (int y = 0; y < 480; ++y) {
            for (int x = pan_width / 2; x < pan_width; ++x) pan.pixels[size_t(y) * pan_width + x] = kPanRight;
        }
        write(327, pan);
        ASSERT_EQ(art_init(), 0);
    }

    // Only writes the file: the show reads it itself, so a test can replace the table between two
    // shows.
    void write_slides(const std::vector<DataTableLine>& lines) {
        ASSERT_EQ(datatable_write_file("data/endgame.txt", lines), 0);
    }

    unsigned int show() {
        const unsigned int start = timer_get_ticks();
        EXPECT_EQ(endgameShowSlides(), 0);
        return timer_get_ticks() - start;
    }
};

// Variable 7 at 2 rules out the first row. The third row's condition holds, but its 12-character
// name is too long and gets logged. Picture 4000 lies past the 330 listed, yet the show still
// returns 0 and leaves no window open.
TEST_F(EndgameSlides, OnlyTheSlideOfTheVariablesValueShows) {
    write_art(1280);
    write_slides({datatable_row({"7", "1", "300", "slideone"}), datatable_row({"7", "2", "301", "slidetwo"}),
                  datatable_row({"8", "1", "300", "twelve_chars"}), datatable_row({"7", "2", "4000", "far"})});
    vars_[7] = 2;
    vars_[8] = 1;
    show();
    EXPECT_TRUE(g_watch.seen[kSlideTwo]);
    EXPECT_FALSE(g_watch.seen[kSlideOne]) << "neither the other value nor the long name";
    EXPECT_TRUE(ui_logged("twelve_chars"));
    EXPECT_EQ(game_window_count(), 0);
}

// The uninterrupted show must take 4000 to 4149 ms; the extra 150 leaves room for the clock's own
// steps.
TEST_F(EndgameSlides, AStillSlideWithoutNarrationShowsThreeSecondsOrUntilAKey) {
    write_art(1280);
    write_slides({datatable_row({"7", "0", "300", "silent"})});
    const unsigned int took = show();
    EXPECT_GE(took, 500u + 3000u + 500u);
    EXPECT_LT(took, 500u + 3000u + 500u + 150u);

    g_watch = SlideWatch{};
    g_watch.key_on = kSlideOne;
    EXPECT_LT(show(), 1000u) << "a key ends it at once";
}

// Only the text after the colon counts, so abcd takes 320 ms and abcdefgh another 640. The line
// without a colon is dropped; its 8 characters would otherwise push the end from 960 to 1600 ms.
TEST_F(EndgameSlides, SubtitlesWithoutSpeechTakeTheirCharactersTime) {
    write_art(1280);
    config_set_int(&game_config, "preferences", "subtitles", 1);
    make_host_dirs("text/english/cuts");
    // 4 and 8 characters at 0.08 s: the lines end at 320 and 960 ms.
    write_host_file("text/english/cuts/told.txt", std::string("x:abcd\nno colon\ny:abcdefgh\n"));
    write_slides({datatable_row({"7", "0", "300", "told"})});
    const unsigned int took = show();
    EXPECT_GE(took, 500u + 960u + 500u);
    EXPECT_LT(took, 500u + 960u + 500u + 150u);
}

// A 1280-pixel picture in a 640-pixel window leaves 640 pixels to travel, so at 16 ms each the pan
// takes at least 10240 ms.
TEST_F(EndgameSlides, ThePanningStepFollowsTheSpeech) {
    write_art(1280);
    write_slides({datatable_row({"7", "0", "327", "pan"})});
    struct Case {
        int speech_seconds;
        unsigned int step_ms;
    };
    // Without speech (the tests' sound does not start) 16 ms a pixel.
    const Case cases[] = {{0, 16}};
    for (const Case& c : cases) {
        g_watch = SlideWatch{};
        const unsigned int took = show();
        // The stepping clock moves on at every read: about a millisecond a step more.
        EXPECT_GE(took, 640 * c.step_ms) << c.speech_seconds;
        EXPECT_LT(took, 641 * (c.step_ms + 2)) << c.speech_seconds;
    }
    // Right to left, and a key ends it (background processes are off while
    // it pans, so the key waits in the queue).
    write_slides({datatable_row({"7", "0", "327", "pan", "-1"})});
    input_post_event('k');
    EXPECT_LT(show(), 1000u);
}

// Speech of 5 s is less than the 5120 ms that 16 x 320 gives, so the step stays at 16. For 6 s the
// sum is 11120 / 640 = 17.375, and the fraction is dropped.
TEST(EndgamePan, TheStepTimeSpreadsLongSpeechOverThePan) {
    struct Case {
        int speech_seconds;
        int d;
        unsigned int step_ms;
    };
    static const Case kCases[] = {
        {0, 640, 16},    // no speech
        {5, 640, 16},    // shorter than the pan at half speed (5.12 s)
        {6, 640, 17},    // (6000 + 16 x 320) / 640
        {20, 640, 39},   // (20000 + 16 x 320) / 640 = 39.25
        {30, 1000, 38},  // (30000 + 16 x 500) / 1000
        {-1, 640, 16},   // a length that is no length
        {20, 0, 16},     // no pan to spread it over
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(endgamePanStepMs(c.speech_seconds, c.d), c.step_ms) << c.speech_seconds << " s over " << c.d;
    }
}

// At 642 pixels the picture is only two wider than the window. The show logs its size, passes over
// the slide and still succeeds.
TEST_F(EndgameSlides, ANarrowPanningPictureIsSkipped) {
    write_art(642);
    write_slides({datatable_row({"7", "0", "327", "pan"})});
    show();
    EXPECT_FALSE(g_watch.seen[kPanLeft]);
    EXPECT_TRUE(ui_logged("panning picture 327 is 642x480"));
}

TEST_F(EndgameSlides, WithoutTheTableThereIsNoShow) {
    EXPECT_EQ(endgameShowSlides(), -1);
}

// The question's text is message 30, so the message file is rewritten and loaded afresh before the
// credits run. Answering n sets game_loop_exit to 2, while y leaves it at 0.
TEST_F(EndgameSlides, TheFinalQuestionsNoReturnsToTheMenu) {
    game_write_message_file("misc.msg", std::string(kGameMiscMessages) + "{30}{}{Go on playing?}\n");
    message_exit(&misc_message_file);
    ASSERT_EQ(message_init(&misc_message_file), 1);
    ASSERT_EQ(message_load(&misc_message_file, "game\\misc.msg"), 1);
    // The question's box.
    game_write_interface_art();
    ASSERT_EQ(art_init(), 0);
    for (int answer : {'y', 'n'}) {
        game_loop_exit = 0;
        // The answer is queued beforehand because the call does not return until the question has
        // been answered.
        input_post_event(answer);
        endgamePlayCredits();
        EXPECT_EQ(game_loop_exit, answer == 'n' ? 2 : 0) << char(answer);
    }
}

}  // namespace
