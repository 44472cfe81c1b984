#include "game/main.h"

#include <gtest/gtest.h>

#include "game/gmouse.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/autorun.h"
#include "game/config.h"
#include "game/dbox.h"
#include "game/endgame.h"
#include "game/object.h"
#include "game/selfrun.h"
#include "game/strparse.h"
#include "plib/text.h"
#include "game/mainmenu.h"
#include "plib/vcr.h"
#include "plib/zeb/win.h"
#include "tools/lib/sample.h"
#include "tools/lib/mapfile.h"
#include "tools/lib/sdffile.h"
#include "tools/lib/vcrfile.h"
#include "tests/game/game_test_util.h"

namespace {

// A word of the character just wider than half a 560-pixel line, so that
// each takes a line of its own.
std::string half_line_word(char c) {
    std::string word(1, c);
    while (text_string_width(word.c_str()) <= 280) word += c;
    return word;
}

class DeathText : public testing::Test {
 protected:
    void SetUp() override { game_shell_start(); }
    void TearDown() override { game_shell_stop(); }

    void write_cut(const std::string& name, const std::string& text) {
        make_host_dirs("text/english/cuts");
        write_host_file("text/english/cuts/" + name, text);
    }

    // The lines main_death_split_text makes of the text.
    std::vector<std::string> split(std::string text) {
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        uint16_t offsets[kWordWrapMaxOffsets];
        uint16_t count = 0;
        std::vector<std::string> lines;
        if (main_death_split_text(buffer.data(), 560, offsets, &count) != 0) return {"<failed>"};
        for (int i = 0; i < count; ++i) {
            const size_t start = offsets[i];
            const size_t end = offsets[i + 1];
            lines.emplace_back(buffer.data() + start, strnlen(buffer.data() + start, end - start));
        }
        return lines;
    }
};

TEST_F(DeathText, LoadsTheNarratorsFileWithinTheBuffer) {
    write_cut("death1.TXT", "First line\nsecond line\n");
    char buffer[64];
    ASSERT_EQ(main_death_load_text("narrator\\death1", buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "First line second line ");

    write_cut("long.TXT", std::string(100, 'a'));
    std::memset(buffer, 'z', sizeof(buffer));
    ASSERT_EQ(main_death_load_text("x\\long", buffer, 16), 0);
    EXPECT_EQ(std::string(buffer), std::string(15, 'a'));
    EXPECT_EQ(buffer[16], 'z') << "nothing written past the buffer";

    EXPECT_EQ(main_death_load_text("no-backslash", buffer, sizeof(buffer)), -1);
    EXPECT_EQ(main_death_load_text("x\\missing", buffer, sizeof(buffer)), -1);
    EXPECT_EQ(main_death_load_text(("x\\" + std::string(300, 'n')).c_str(), buffer, sizeof(buffer)),
              -1)
        << "a path that does not fit";
    config_set_string(&game_config, "system", "language", std::string(300, 'l').c_str());
    EXPECT_EQ(main_death_load_text("narrator\\death1", buffer, sizeof(buffer)), -1);
}

TEST_F(DeathText, SplitsIntoTerminatedLinesWithoutLeavingTheText) {
    const std::string word = half_line_word('w');
    std::string wide(1, 'x');
    while (text_string_width(wide.c_str()) <= 2 * 560) wide += 'x';
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"short", "You died.", {"You died."}},
        {"cue markers", "A:Hello B:there", {"  Hello   there"}},
        {"a colon first stays", ":first", {":first"}},
        {"wrapped at a blank", word + " " + word, {word, word}},
    };
    for (const Case& c : cases) EXPECT_EQ(split(c.text), c.lines) << c.what;

    // A word wider than the line has no blank to go back to: it keeps the
    // wrap's cuts and loses nothing.
    for (const std::string& text : {wide, "ab " + wide}) {
        const std::vector<std::string> lines = split(text);
        ASSERT_GE(lines.size(), 3u) << text;
        std::string joined;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_FALSE(lines[i].empty()) << i;
            EXPECT_LE(text_string_width(lines[i].c_str()), 560) << i;
            joined += lines[i];
        }
        EXPECT_EQ(joined, text.substr(0, 2) == "ab" ? "ab" + wide : wide);
    }

    std::string many;
    for (int i = 0; i < 64; ++i) many += word + " ";
    EXPECT_EQ(split(many), std::vector<std::string>{"<failed>"}) << "more lines than wrap allows";
}

Object g_player;
char g_program[] = "dunmarl2";
char* g_argv[] = {g_program};

class GameLoop : public testing::Test {
 protected:
    void SetUp() override {
        game_shell_start();
        std::memset(&g_player, 0, sizeof(g_player));
        obj_dude = &g_player;
    }
    void TearDown() override {
        obj_dude = nullptr;
        main_death_pending = 0;
        game_shell_stop();
    }
};

TEST_F(GameLoop, AFallenPlayerEndsTheGameWithDeathPending) {
    struct Case {
        uint32_t flags;
        int pending;
    };
    for (const Case& c : {Case{0x1, 1}, Case{0x80, 1}, Case{0x81, 1}}) {
        g_player.data.critter.combat.damage_flags = c.flags;
        game_loop_exit = 0;
        main_death_pending = 0;
        main_game_loop();
        EXPECT_EQ(game_loop_exit, 2) << c.flags;
        EXPECT_EQ(main_death_pending, c.pending) << c.flags;
    }
}

TEST_F(GameLoop, APlayerOnHisFeetPlaysUntilTheQuitQuestionIsAnswered) {
    g_player.data.critter.combat.damage_flags = 0x2;  // knocked down only
    // The question's box.
    game_write_interface_art();
    ASSERT_EQ(art_init(), 0);
    input_post_event('+');
    input_post_event(17);  // Ctrl+Q
    input_post_event('y');
    main_game_loop();
    EXPECT_EQ(game_loop_exit, 2);
    EXPECT_EQ(main_death_pending, 0);
    EXPECT_NEAR(game_configured_brightness(), 1.01125, 1e-6) << "'+' reached the handler";
    art_exit();
}

class DeathScreen : public testing::Test {
 protected:
    void SetUp() override {
        game_shell_start();
        game_write_interface_art();
        ASSERT_EQ(art_init(), 0);
        config_set_int(&game_config, "preferences", "subtitles", 1);
        make_host_dirs("text/english/cuts");
        game_write_death_table();
        ASSERT_EQ(endgameDeathEndingInit(), 0);
        endgameSetupDeathEnding(1);
        g_snapshot.clear();
        g_post_key = false;
        g_advance = 100;
    }
    void TearDown() override {
        input_remove_background_process(watch);
        endgameDeathEndingFree();
        art_exit();
        game_shell_stop();
    }

    static inline std::vector<uint8_t> g_snapshot;
    static inline bool g_post_key;
    static inline unsigned int g_advance;

    // Takes the death window's pixels once it is shown, moves the clock on
    // and, when asked, presses a key.
    static void watch() {
        plat_test_advance_clock(g_advance);
        int ids[64];
        if (g_snapshot.empty() && win_ids_top_down(ids, 64) > 0) {
            unsigned char* buffer = win_get_buf(ids[0]);
            if (buffer != nullptr && buffer[0] == kGameDeathColour) {
                g_snapshot.assign(buffer, buffer + 640 * 480);
                if (g_post_key) input_post_event(' ');
            }
        }
    }

    unsigned int run() {
        const unsigned int start = timer_get_ticks();
        input_add_background_process(watch);
        ShowDeath();
        input_remove_background_process(watch);
        return timer_get_ticks() - start;
    }

    uint8_t at(int x, int y) const { return g_snapshot[size_t(y) * 640 + x]; }
};

TEST_F(DeathScreen, SubtitlesSitInTheirBoxAboveTheBottom) {
    const std::string first = half_line_word('W');
    write_host_file("text/english/cuts/death1.TXT", "N:" + first + " " + first);
    const unsigned int took = run();
    ASSERT_FALSE(g_snapshot.empty());
    EXPECT_TRUE(ui_logged("\n((ShowDeath)): N:" + first + " " + first + "\n"));
    // Two lines: the box from one pixel above the first, two lines and two
    // pixels high, x 38 to 601; the first line 8 pixels and two lines above the bottom.
    const int h = text_line_height();
    const int top = 480 - 2 * h - 8;
    EXPECT_EQ(at(37, top + 1), kGameDeathColour);
    EXPECT_EQ(at(38, top - 1), 0);
    EXPECT_EQ(at(601, top + 2 * h), 0);
    EXPECT_EQ(at(602, top + 1), kGameDeathColour);
    EXPECT_EQ(at(300, top - 2), kGameDeathColour);
    EXPECT_EQ(at(300, top + 2 * h + 1), kGameDeathColour);
    // Some glyph pixel of each line lies right of x 40 in its rows.
    auto drawn = [&](int row_top, int from_x) {
        for (int y = row_top; y < row_top + h; ++y) {
            for (int x = from_x; x < 600; ++x) {
                if (at(x, y) != 0) return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(drawn(top, 40)) << "first line";
    EXPECT_TRUE(drawn(top + h, 40)) << "second line";
    EXPECT_FALSE(drawn(top - 1, 602)) << "nothing right of the box";
    for (int y = top; y < top + 2 * h; ++y) EXPECT_EQ(at(39, y), 0) << y;
    // No speech: three seconds, then half a second more.
    EXPECT_GE(took, 3500u);
    EXPECT_LE(took, 3800u);
    EXPECT_EQ(win_active(), 1);
    EXPECT_EQ(game_window_count(), 0) << "the window is gone";
}

TEST_F(DeathScreen, AKeyEndsItSooner) {
    g_post_key = true;
    EXPECT_LT(run(), 1000u);
    EXPECT_FALSE(g_snapshot.empty());
}

TEST_F(DeathScreen, LinesThatDoNotFitAreLeftOutAndTheBoxCut) {
    std::string text;
    const int lines = 63;
    for (int i = 0; i < lines; ++i) text += half_line_word('W') + " ";
    write_host_file("text/english/cuts/death1.TXT", text);
    ASSERT_GT(lines * text_line_height() + 8, 480);
    g_post_key = true;
    run();
    ASSERT_FALSE(g_snapshot.empty());
    // More lines than the screen holds: the box runs from the top.
    EXPECT_EQ(at(38, 0), 0);
    EXPECT_EQ(at(601, 471), 0);
    EXPECT_EQ(at(300, 473), kGameDeathColour);
}

TEST_F(DeathScreen, WithoutSubtitlesOnlyThePicture) {
    config_set_int(&game_config, "preferences", "subtitles", 0);
    write_host_file("text/english/cuts/death1.TXT", "Never shown");
    g_post_key = true;
    run();
    ASSERT_FALSE(g_snapshot.empty());
    EXPECT_EQ(at(38, 470), kGameDeathColour);
    EXPECT_FALSE(ui_logged("((ShowDeath))"));
}

class Demos : public testing::Test {
 protected:

    void SetUp() override {
        game_prepare_platform();
        game_write_data_set();
        make_host_dirs("selfrun");
    }
    void TearDown() override {
        main_menu_destroy();
        game_exit();
        plat_test_use_real_clock();
        debug_register_func(nullptr);
    }

    // Each demo presses its own key, so that a turn shows which one played:
    // '=' (brightness up) unless another scan code is given. Its map is an
    // empty one, unless the demo is to have none.
    void write_demo(const std::string& name, const std::string& map, int scan_code = 0x0D, bool with_map = true) {
        if (with_map) {
            make_host_dirs("maps");
            MapFileDesc blank;
            blank.name = map;
            ASSERT_EQ(mapfile_write("maps/" + map, blank), 0);
        }
        SdfDesc desc;
        desc.recording = name + ".vcr";
        desc.map = map;
        ASSERT_EQ(sdffile_write_file("selfrun/" + name + ".sdf", desc), 0);
        // The key pressed and released in the first two polls.
        ASSERT_EQ(vcrfile_write_file("selfrun/" + name + ".vcr",
                                     {{kVcrRecordStart, 0, 0, 320, 240, 0},
                                      {kVcrRecordKey, 0, 1, scan_code, 0, 0},
                                      {kVcrRecordKey, 0, 2, scan_code | 0x80, 0, 0}}),
                  0);
    }

    // What one idle time-out of the menu did; a brightness step shows as
    // "brightness up" or "brightness down".
    std::string play() {
        g_ui_log.clear();
        const double before = game_configured_brightness();
        main_selfrun_play();
        std::string calls;
        // The sample has no intro here: the movie list only says it tried.
        if (g_ui_log.find("\nPlaying movie: intro.mve\n") != std::string::npos) {
            calls += std::string(calls.empty() ? "" : " | ") + "intro";
        }
        const double after = game_configured_brightness();
        if (after != before) {
            calls += std::string(calls.empty() ? "" : " | ") + (after > before ? "brightness up" : "brightness down");
        }
        return calls;
    }
};

TEST_F(Demos, WithoutDemosEveryTimeOutPlaysTheIntro) {
    ASSERT_EQ(main_init(1, g_argv), 1) << g_ui_log;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(play(), "intro") << i;
}

TEST_F(Demos, ADemoAndTheIntroTakeTurnsStartingWithADemo) {
    write_demo("one", "arena.map");
    write_demo("two", "field.map", 0x0C);
    ASSERT_EQ(main_init(1, g_argv), 1) << g_ui_log;
    ASSERT_EQ(main_menu_create(), 0);
    const std::string first = play();
    EXPECT_NE(first.find("brightness up"), std::string::npos) << "the first demo played";
    EXPECT_EQ(first.find("intro"), std::string::npos) << first;
    EXPECT_EQ(main_menu_is_shown(), 0) << "a fresh menu, hidden until shown";
    EXPECT_EQ(play(), "intro");
    EXPECT_NE(play().find("brightness down"), std::string::npos) << "the second demo played";
    EXPECT_EQ(play(), "intro");
    EXPECT_NE(play().find("brightness up"), std::string::npos) << "the list wraps";
}

TEST_F(Demos, ADemoThatDoesNotReadIsSkipped) {
    write_host_file("selfrun/bad.sdf", std::string("short"));
    write_demo("good", "arena.map");
    ASSERT_EQ(main_init(1, g_argv), 1) << g_ui_log;
    EXPECT_EQ(play(), "") << "bad.sdf comes first and plays nothing";
    EXPECT_EQ(play(), "intro");
    EXPECT_NE(play().find("brightness up"), std::string::npos);
}

// The menu plays demos by itself: one whose map cannot be read is skipped
// with no box to wait for, and the next turn goes on.
TEST_F(Demos, ADemoWhoseMapCannotBeReadIsSkippedWithoutABox) {
    write_demo("lost", "lost.map", 0x0D, false);
    ASSERT_EQ(main_init(1, g_argv), 1) << g_ui_log;
    dbox_watch_start();
    EXPECT_EQ(play(), "") << "nothing played";
    EXPECT_NE(g_ui_log.find("The demo's map could not be loaded"), std::string::npos) << g_ui_log;
    EXPECT_TRUE(dbox_shown().empty());
    EXPECT_EQ(play(), "intro");
}

TEST_F(Demos, RecordingAsksForMapAndNameAndThenPlaysAsTheNextDemo) {
    ASSERT_EQ(main_init(1, g_argv), 1) << g_ui_log;
    ASSERT_EQ(main_menu_create(), 0);
    // No maps: no list, no question, nothing written.
    input_post_event(kInputEscape);
    main_selfrun_record();
    EXPECT_EQ(input_get_event(), kInputEscape) << "nothing took the key";

    make_host_dirs("maps");
    write_host_file("maps/arena.map", std::string("map"));
    // Esc at the list, then Esc at the name: nothing written either time.
    input_post_event(kInputEscape);
    main_selfrun_record();
    input_post_event('\r');
    input_post_event(kInputEscape);
    main_selfrun_record();
    char** names = nullptr;
    int count = -1;
    ASSERT_EQ(selfrun_list(&names, &count), 0);
    EXPECT_EQ(count, 0) << "nothing written";
    selfrun_list_free(&names);

    // The first map, the name "rec", then the stop key (Ctrl+R) ends the recording.
    for (int code : {int('\r'), int('r'), int('e'), int('c'), int('\r'), 18}) input_post_event(code);
    main_selfrun_record();
    // Written into the patch folder, whose demo folder the recording made.
    const std::vector<uint8_t> sdf = read_host_file("data/selfrun/rec.sdf");
    ASSERT_EQ(sdf.size(), 30u);
    EXPECT_STREQ(reinterpret_cast<const char*>(sdf.data()), "rec.vcr");
    EXPECT_STREQ(reinterpret_cast<const char*>(sdf.data() + 13), "arena.map");
    // The list was read again: the new demo is the next one, not the intro.
    const std::string next = play();
    EXPECT_EQ(next.find("intro"), std::string::npos) << next;
}

// ---- the game's main function on the sample game ----------------------------

// game_main in the test's folder, its input played from a recording as a
// scripted run plays it; the clock moves on at every read so that the fades
// and the waits pass.
class GameMain : public testing::Test {
 protected:
    void SetUp() override {
        game_prepare_platform();
        plat_test_step_clock(1);
    }
    void TearDown() override {
        unsetenv("DUNMARL2_VCR_PLAY");
        plat_test_use_real_clock();
        debug_register_func(nullptr);
    }

    static void write_sample() {
        std::string error;
        ASSERT_EQ(sample_write(".", &error), 0) << error;
    }

    // A key pressed at the poll and let go at the next.
    static void press(std::vector<VcrRecord>* records, uint32_t frame, int scan) {
        records->push_back({kVcrRecordKey, 0, frame, scan, 0, 0});
        records->push_back({kVcrRecordKey, 0, frame + 1, scan | 0x80, 0, 0});
    }

    // Runs game_main over the recording. A last record far behind the keys
    // keeps the playback going, so that only the keys can end the run. The
    // keys' polls count from the menu: the sample's start-up movies come
    // first, a poll a frame (the logo's 30 and the intro's 60, and the step
    // that meets each end).
    static int run(std::vector<VcrRecord> records) {
        constexpr uint32_t kMenuPoll = 100;
        for (VcrRecord& r : records) r.frame += kMenuPoll;
        records.insert(records.begin(), VcrRecord{kVcrRecordStart, 0, 0, 320, 240, 0});
        records.push_back({kVcrRecordMouse, 0, 1000000, 0, 0, 0});
        EXPECT_EQ(vcrfile_write_file("input.vcr", records), 0);
        setenv("DUNMARL2_VCR_PLAY", "input.vcr", 1);
        char program[] = "dunmarl2";
        char* argv[] = {program, nullptr};
        return game_main(1, argv);
    }
};

constexpr int kScanA = 0x1E;
constexpr int kScanE = 0x12;
constexpr int kScanEnter = 0x1C;
constexpr int kScanN = 0x31;
constexpr int kScanQ = 0x10;
constexpr int kScanT = 0x14;
constexpr int kScanY = 0x15;
constexpr int kScanCtrl = 0x1D;

TEST_F(GameMain, ExitFromTheMenuEndsWithZeroAndSavesTheConfiguration) {
    write_sample();
    std::vector<VcrRecord> keys;
    press(&keys, 40, kScanE);
    EXPECT_EQ(run(keys), 0) << g_ui_log;
    EXPECT_NE(g_ui_log.find("Game Exit"), std::string::npos) << g_ui_log;
    EXPECT_TRUE(read_host_file("dunmarl2.cfg").size() > 0) << "the configuration is saved";
    EXPECT_EQ(g_ui_log.find("Playing movie: elder.mve"), std::string::npos) << "no game began";
    EXPECT_EQ(autorun_mutex_acquire(), 1) << "the guard is let go";
    autorun_mutex_release();
}

TEST_F(GameMain, ANewGameReachesTheMapAndTheQuitQuestionLeadsBackToTheMenu) {
    write_sample();
    // The sounds the game loads are logged.
    write_host_file("dunmarl2.cfg", "[sound]\ndebug=1\n");
    std::vector<VcrRecord> keys;
    press(&keys, 40, kScanN);
    // The selection shows the first premade; 't' takes it.
    press(&keys, 100, kScanT);
    // 'a' (combat) means nothing to the menu: only the game's handler takes it.
    press(&keys, 150, kScanA);
    keys.push_back({kVcrRecordKey, 0, 200, kScanCtrl, 0, 0});
    press(&keys, 201, kScanQ);
    keys.push_back({kVcrRecordKey, 0, 203, kScanCtrl | 0x80, 0, 0});
    press(&keys, 300, kScanY);
    press(&keys, 500, kScanE);
    EXPECT_EQ(run(keys), 0) << g_ui_log;
    // The new game's movie plays only once a character is taken.
    const size_t movie = g_ui_log.find("\nPlaying movie: elder.mve\n");
    ASSERT_NE(movie, std::string::npos) << "the premade was taken: " << g_ui_log;
    // The bar's combat box opens with its sound.
    EXPECT_NE(g_ui_log.find("Loading sound file iciboxx1.ACM"), std::string::npos) << "the game took 'a': " << g_ui_log;
    EXPECT_EQ(main_menu_is_shown(), 0) << "the menu is gone at the exit";
    EXPECT_NE(g_ui_log.find("Game Exit"), std::string::npos) << g_ui_log;
}

// A first map that cannot be read is no world to play in: the player is
// told, and the game is back at the menu, which takes the exit.
TEST_F(GameMain, ANewGameWhoseMapCannotBeReadGoesBackToTheMenu) {
    write_sample();
    make_host_dirs("data/maps");
    write_host_file("data/maps/artemple.map", std::string("damaged"));
    dbox_watch_start();
    std::vector<VcrRecord> keys;
    press(&keys, 40, kScanN);
    press(&keys, 100, kScanT);
    // Enter closes the box whenever it comes; the menu takes no Enter.
    for (uint32_t poll = 150; poll < 400; poll += 50) press(&keys, poll, kScanEnter);
    press(&keys, 500, kScanE);
    EXPECT_EQ(run(keys), 0) << g_ui_log;
    EXPECT_NE(g_ui_log.find("\nPlaying movie: elder.mve\n"), std::string::npos) << "the premade was taken";
    EXPECT_EQ(dbox_shown(), std::vector<std::string>{"The map could not be loaded."}) << g_ui_log;
    EXPECT_NE(g_ui_log.find("Game Exit"), std::string::npos) << g_ui_log;
}

TEST_F(GameMain, LoadGameOpensTheLoadScreenAndComesBackToAFreshMenu) {
    write_sample();
    std::vector<VcrRecord> keys;
    press(&keys, 40, 0x26);  // l
    // Esc leaves the load screen (or, when that has closed already, the
    // menu); 'e' leaves the menu.
    press(&keys, 120, 0x01);
    press(&keys, 300, kScanE);
    EXPECT_EQ(run(keys), 0) << g_ui_log;
    // The game mouse is given back when the program ends.
    EXPECT_EQ(gmouse_get_cursor_shape(), -1);
    EXPECT_EQ(g_ui_log.find("Playing movie: elder.mve"), std::string::npos) << "no game began";
}

TEST_F(GameMain, AStartThatIsRefusedOrFailsAnswersOne) {
    // Another copy holds the guard.
    write_sample();
    ASSERT_EQ(autorun_mutex_acquire(), 1);
    EXPECT_EQ(run({}), 1);
    autorun_mutex_release();
    EXPECT_EQ(g_ui_log.find("Game Exit"), std::string::npos) << "nothing started";
}

TEST_F(GameMain, AMenuArtThatDoesNotReadStopsTheStartAndNamesTheFile) {
    // The patch folder's files stand before the archive's: an empty file in
    // place of each piece of the menu's art in turn.
    for (const char* name : {"mainmenu.frm", "menuup.frm", "menudown.frm"}) {
        SCOPED_TRACE(name);
        write_sample();
        make_host_dirs("data/art/intrface");
        write_host_file(std::string("data/art/intrface/") + name, "");
        const int boxes = plat_test_message_box_count();
        EXPECT_EQ(run({}), 1) << g_ui_log;
        ASSERT_EQ(plat_test_message_box_count(), boxes + 1) << "the box about the art";
        const std::string text = plat_test_message_box_text(boxes);
        EXPECT_EQ(text, std::string("Couldn't find/load the main menu's art art\\intrface\\") + name + "\n");
        EXPECT_EQ(main_menu_is_shown(), 0);
        EXPECT_EQ(autorun_mutex_acquire(), 1) << "the guard is let go";
        autorun_mutex_release();
        std::remove((std::string("data/art/intrface/") + name).c_str());
    }
}

TEST_F(GameMain, AMissingMasterArchiveAnswersOne) {
    EXPECT_EQ(run({}), 1);
    EXPECT_EQ(plat_test_message_box_count(), 1) << "the box about the missing data";
    EXPECT_EQ(autorun_mutex_acquire(), 1) << "the guard is let go";
    autorun_mutex_release();
}

}  // namespace
