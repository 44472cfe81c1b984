// The game's movie list over the game's shell: movies written by the movie
// writer into the cut-scene folders, stepped by a background process of the
// test's own as the scripts' frame tick steps them in the program.
#include "game/gmovie.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/cycle.h"
#include "game/gconfig.h"
#include "game/moviefx.h"
#include "game/palette.h"
#include "int/movie.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/input.h"
#include "plib/memory.h"
#include "tests/game/game_test_util.h"
#include "tools/lib/colorpal.h"
#include "tools/lib/hostfile.h"
#include "tools/lib/mvewriter.h"

namespace {

// A movie of frames of one colour each (palette index 20 + frame).
std::vector<uint8_t> solid_movie(int frames, uint8_t marker = 20) {
    MveMovieDesc desc;
    // A block is eight pixels a side, so 8 by 6 blocks are the 64 by 48 pixels each frame is
    // filled with below. Change one and the other must follow.
    desc.width_blocks = 8;
    desc.height_blocks = 6;
    for (int i = 0; i < frames; ++i) {
        MveMovieFrame f;
        f.pixels.assign(64 * 48, uint8_t(marker + i));
        // Only the first frame carries a palette, and it has an entry for every later frame too:
        // three frames from marker 20 set entries 20, 21 and 22. None is black, so a frame on
        // screen can be told from a blacked-out one.
        if (i == 0) {
            f.palette_first = marker;
            for (int c = 0; c < frames; ++c) f.palette.insert(f.palette.end(), {40, 50, 60});
        }
        desc.frames.push_back(f);
    }
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_EQ(mvewriter_build_movie(desc, &out, nullptr, &error), 0) << error;
    return out;
}

void write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    // A failed ASSERT returns from this helper only; the calling test records the failure and runs
    // on.
    ASSERT_TRUE(hostfile_write(name.c_str(), bytes));
}

// What the background step saw.
int g_steps = 0;
int g_playing_seen = 0;
bool g_subtitle_table_seen = false;
std::vector<uint8_t> g_subtitle_table;  // the subtitle palette's colours
// Zero means no click.
int g_click_at = 0;  // the step at which the left button goes down, then up

// Once set it stays set, and SetUp does not clear it: a test that reads it clears it before each
// play.
bool g_cycling_while_playing = false;

// Runs whenever gmovie_play polls for input. With no movie open it returns before counting, so
// g_steps holds the steps of the movie alone, including the last one, which finds no frame left: a
// movie of three frames takes four steps.
void step_movie() {
    if (isMoviePlaying() == 0) return;
    ++g_steps;
    g_cycling_while_playing = g_cycling_while_playing || cycle_is_enabled() != 0;
    // Press and release fall on two successive steps, so that the input code gets to see the
    // button held in between.
    if (g_click_at != 0 && g_steps == g_click_at) plat_test_post_mouse_button(0, 1);
    if (g_click_at != 0 && g_steps == g_click_at + 1) plat_test_post_mouse_button(0, 0);
    if (gmovie_is_playing() != 0) ++g_playing_seen;
    // Offsets 600 and 603 are the red parts of entries 200 and 201, three bytes an entry. The
    // subtitle test gives these two values of its own. The empty check comes first because tests
    // without subtitles leave the table unfilled.
    if (!g_subtitle_table.empty() && color_palette[600] == g_subtitle_table[600] &&
        color_palette[603] == g_subtitle_table[603]) {
        g_subtitle_table_seen = true;
    }
    // The update comes last, so the checks above see the state in which the movie is still open,
    // even on the step that ends it.
    updateMovie(0);
}

class Gmovie : public testing::Test {
 protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(game_shell_start());
        make_host_dirs("art/cuts");
        make_host_dirs("art/german/cuts");
        make_host_dirs("text/english/cuts");
        palette_init();
        initMovie();
        ASSERT_EQ(moviefx_init(), 0);
        ASSERT_EQ(gmovie_init(), 0);
        // Added once everything it calls into is up; TearDown removes it first for the same
        // reason, then closes the rest in reverse order.
        input_add_background_process(step_movie);
        g_steps = 0;
        g_playing_seen = 0;
        g_subtitle_table_seen = false;
        g_subtitle_table.clear();
        g_click_at = 0;
    }
    void TearDown() override {
        input_remove_background_process(step_movie);
        gmovie_exit();
        moviefx_exit();
        exitMovie();
        game_shell_stop();
    }

    // Every screen palette entry is black.
    static bool screen_black() {
        const unsigned char* p = color_get_system_palette();
        // 256 entries of three bytes each; one part that is not zero is enough to say the screen
        // is lit.
        for (int i = 0; i < 768; ++i) {
            if (p[i] != 0) return false;
        }
        return true;
    }
};

TEST_F(Gmovie, TheLanguageFolderComesFirstAndEnglishHasNone) {
    write_file("art/cuts/intro.mve", solid_movie(3));
    write_file("art/german/cuts/intro.mve", solid_movie(5));
    const struct Case {
        const char* language;
        bool german_present;
        int steps;  // the frames and the step that meets the end
    } cases[] = {
        {"german", true, 6}, {"german", false, 4}, {"ENGLISH", true, 4},
        {"English", true, 4}, {"french", true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.german_present ? " with" : " without"));
        // The file is not written again, so the case that needs it has to be the first one.
        if (!c.german_present) std::remove("art/german/cuts/intro.mve");
        config_set_string(&game_config, "system", "language", c.language);
        g_steps = 0;
        g_ui_log.clear();
        EXPECT_EQ(gmovie_play(1, 0), 0) << g_ui_log;
        // The log names the same file for either folder, so the step count tells which was played:
        // five German frames give 6, the three plain ones give 4.
        EXPECT_EQ(g_steps, c.steps);
        EXPECT_TRUE(ui_logged("\nPlaying movie: intro.mve\n"));
    }
}

TEST_F(Gmovie, MissingMoviesAndNumbersOutsideTheListPlayNothing) {
    const struct Case {
        int movie;
        const char* log;
    } cases[] = {
        {3, "\ngmovie_play() - Error: Unable to open vsuit.mve\n"},
        {-1, ""},
        {17, ""},
        {2147483647, ""},
    };
    // Started before the loop, so that it holds the message from the first request for movie 3 and
    // shows that the repeat below adds no second one.
    said_capture_start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        g_ui_log.clear();
        EXPECT_EQ(gmovie_play(c.movie, kGmovieFadeBefore), -1);
        EXPECT_TRUE(ui_logged(c.log)) << g_ui_log;
        EXPECT_EQ(gmovie_is_playing(), 0);
    }
    // The player is told once of the movie a file is missing for.
    EXPECT_EQ(gmovie_play(3, 0), -1);
    EXPECT_EQ(said_captured(), (std::vector<std::string>{"The movie vsuit.mve could not be found: it is not played.\n"}));
    // A movie that could not be opened is not marked as played, unlike one that was opened and cut
    // short.
    for (int movie = 0; movie < kGmovieCount; ++movie) EXPECT_EQ(gmovie_has_played(movie), 0);
}

TEST_F(Gmovie, AKeyOrAClickEndsTheMovieAndItStillCountsAsPlayed) {
    write_file("art/cuts/car.mve", solid_movie(20));
    // The key is already waiting when the movie starts, and gmovie_play must not throw it away.
    input_post_event('x');
    EXPECT_EQ(gmovie_play(6, 0), 0);
    EXPECT_EQ(g_steps, 1) << "one step before the key was read";
    EXPECT_EQ(gmovie_has_played(6), 1);
    EXPECT_EQ(isMoviePlaying(), 0);
    EXPECT_TRUE(ui_logged("Movie aborted\n"));
    // Clears the played mark, so that the check at the end proves the second play set it again.
    gmovie_reset();
    g_steps = 0;
    g_click_at = 3;
    EXPECT_EQ(gmovie_play(6, 0), 0);
    // The button goes down on step 3 and up on step 4. The range leaves room for either to end the
    // movie, yet stays far below the 21 steps of a full run.
    EXPECT_GE(g_steps, 3);
    EXPECT_LT(g_steps, 6) << "the click ended it";
    EXPECT_EQ(gmovie_has_played(6), 1);
}

TEST_F(Gmovie, ADamagedMoviePlaysAsCutShort) {
    std::vector<uint8_t> bad = solid_movie(3);
    // Spoils the head of the file, so the movie never gets as far as a step. The file does exist,
    // so the result is 0 and not the -1 of a missing one.
    bad[3] ^= 0xFF;
    write_file("art/cuts/tanker.mve", bad);
    EXPECT_EQ(gmovie_play(9, 0), 0);
    EXPECT_EQ(g_steps, 0);
    EXPECT_EQ(gmovie_has_played(9), 1) << "story movies play once even when damaged";
}

TEST_F(Gmovie, FlagsFadeAndLeaveTheScreenAsAsked) {
    write_file("art/cuts/casino.mve", solid_movie(2));
    const struct Case {
        int flags;
        bool black_after;
        bool faded_after;  // gmovie_fade_in still has something to do
    } cases[] = {
        {0, true, false},
        {kGmovieFadeBefore, true, true},
        {kGmovieFadeBefore | kGmovieFadeAfter | kGmoviePauseMusic, false, false},
        {kGmovieFadeAfter | kGmovieStopMusic, false, false},
        {kGmovieFadeBefore | kGmoviePauseMusic | kGmovieStopMusic, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Lights the screen again, since the case before may have left it black.
        palette_set_to(color_palette);
        ASSERT_EQ(gmovie_play(7, c.flags), 0);
        EXPECT_EQ(g_playing_seen > 0, true) << "a background step sees the movie playing";
        EXPECT_EQ(gmovie_is_playing(), 0);
        EXPECT_EQ(screen_black(), c.black_after);
        gmovie_fade_in();
        // The fade in lights the screen only where a fade is pending. Flags 0 leave it black with
        // none pending, so it stays black; kGmovieFadeBefore alone leaves one pending, so black
        // turns to lit.
        EXPECT_EQ(screen_black(), c.black_after && !c.faded_after);
        gmovie_fade_in();
    }
}

// The cycling stops for the movie and comes back only when it ran before:
// a conversation, which paused it, keeps it paused over the keeper's vision.
TEST_F(Gmovie, TheColourCyclingPausesForTheMovieAndIsLeftAsItWas) {
    write_file("art/cuts/casino.mve", solid_movie(2));
    cycle_init();
    // Both states are tried, as code that simply enabled the cycling after each movie would pass
    // the first alone.
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before);
        if (before) cycle_enable();
        else cycle_disable();
        g_cycling_while_playing = false;
        ASSERT_EQ(gmovie_play(7, kGmovieFadeBefore | kGmovieFadeAfter), 0);
        EXPECT_FALSE(g_cycling_while_playing);
        EXPECT_EQ(cycle_is_enabled(), before ? 1 : 0);
    }
    cycle_exit();
}

TEST_F(Gmovie, SubtitlesTakeTheirPaletteOnlyWhenTheFileIsThere) {
    write_file("art/cuts/intro.mve", solid_movie(4));
    uint8_t sub[768];
    colorpal_sample_palette(sub);
    // Two marks in the red parts of entries 200 and 201, by which step_movie knows this palette
    // from the game's.
    sub[3 * 200] = 33;
    sub[3 * 201] = 34;
    g_subtitle_table.assign(sub, sub + 768);
    ASSERT_EQ(colorpal_write_file("art/cuts/introsub.pal", sub, true), 0);
    ASSERT_EQ(color_load_table("color.pal"), 1) << "the writer left its own tables";
    // The preference is on for both plays, so only the missing .SVE file can keep the subtitles
    // out of the first.
    config_set_int(&game_config, "preferences", "subtitles", 1);
    const int text_colour = windowGetTextColor();

    EXPECT_EQ(gmovie_play(1, 0), 0);
    EXPECT_FALSE(g_subtitle_table_seen) << "no .SVE: the colour table stays";
    EXPECT_FALSE(ui_logged("Opening subtitle file"));

    // One subtitle a line, a number and its text parted by a colon; two lines give the "Read 2
    // subtitles" looked for below.
    const std::string sve = "1:hello\n3:again\n";
    write_file("text/english/cuts/intro.SVE", std::vector<uint8_t>(sve.begin(), sve.end()));
    EXPECT_EQ(gmovie_play(1, 0), 0);
    EXPECT_TRUE(g_subtitle_table_seen);
    EXPECT_TRUE(ui_logged("Opening subtitle file text\\english\\cuts\\intro.SVE\n")) << g_ui_log;
    EXPECT_TRUE(ui_logged("Read 2 subtitles\n"));
    EXPECT_FALSE(color_palette[600] == 33 && color_palette[603] == 34) << "the game's table is back";
    EXPECT_EQ(windowGetTextColor(), text_colour);
}

// The name is what follows the last backslash, with its extension replaced. A dot in a folder is
// no extension: "a.b\c" gives c.SVE. A path that does not fit comes back as an empty string.
TEST_F(Gmovie, SubtitlePathsFollowTheLanguage) {
    const struct Case {
        const char* language;
        const char* movie;
        const char* path;
    } cases[] = {
        {"english", "art\\cuts\\intro.mve", "text\\english\\cuts\\intro.SVE"},
        {"german", "art\\german\\cuts\\elder.mve", "text\\german\\cuts\\elder.SVE"},
        {"english", "noext", "text\\english\\cuts\\noext.SVE"},
        {"english", "a.b\\c", "text\\english\\cuts\\c.SVE"},
    };
    for (const Case& c : cases) {
        config_set_string(&game_config, "system", "language", c.language);
        EXPECT_STREQ(gmovie_subtitle_path(c.movie), c.path) << c.movie;
    }
    std::string long_name(300, 'x');
    EXPECT_STREQ(gmovie_subtitle_path(long_name.c_str()), "") << "too long for the buffer";
    config_set_string(&game_config, "system", "language", std::string(300, 'y').c_str());
    EXPECT_STREQ(gmovie_subtitle_path("intro.mve"), "");
    std::string language(250, 'z');
    config_set_string(&game_config, "system", "language", language.c_str());
    write_file("art/cuts/intro.mve", solid_movie(1));
    EXPECT_EQ(gmovie_play(1, 0), 0) << "a language folder too long is skipped";
}

TEST_F(Gmovie, PlayedFlagsRoundTripThroughTheSaveBlock) {
    write_file("art/cuts/intro.mve", solid_movie(1));
    ASSERT_EQ(gmovie_play(1, 0), 0);
    XFile* out = db_fopen("movies.sav", "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(gmovie_save(out), 0);
    db_fclose(out);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(hostfile_read("movies.sav", &bytes));
    // One byte for each movie in list order, so playing movie 1 sets the second byte alone.
    std::vector<uint8_t> expected(17, 0);
    expected[1] = 1;
    EXPECT_EQ(bytes, expected);

    // Wiped before loading, so that the marks checked afterwards can only have come from the file.
    gmovie_reset();
    EXPECT_EQ(gmovie_has_played(1), 0);
    bytes[3] = 1;
    bytes[4] = 2;  // only exactly 1 counts
    write_file("movies.sav", bytes);
    XFile* in = db_fopen("movies.sav", "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(gmovie_load(in), 0);
    db_fclose(in);
    EXPECT_EQ(gmovie_has_played(1), 1);
    EXPECT_EQ(gmovie_has_played(3), 1);
    EXPECT_EQ(gmovie_has_played(4), 0);

    // One byte short of the 17 the block needs, which the load must report as a failure.
    bytes.resize(16);
    write_file("short.sav", bytes);
    in = db_fopen("short.sav", "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(gmovie_load(in), -1);
    db_fclose(in);
}

}  // namespace
