/*
 * Tests the game's start, reset and exit as a whole, then smaller pieces: variable files, state
 * requests, the interface lock, the quit question, screenshots and the help screen. The start
 * tests write a data set as host files, remove or damage some of it, run game_init through
 * start_game(), and judge the outcome by the log in g_ui_log, the message boxes and the files left
 * behind. Much of the state is global, so the fixtures take down what they set up, and tests
 * without a fixture must put things back themselves.
 */
#include "game/game.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/object.h"
#include "game/scripts.h"
#include "int/export.h"
#include "int/intrpret.h"
#include "plib/input.h"
#include "plib/memory.h"
#include "game/map.h"
#include "game/monitor.h"
#include "game/palette.h"
#include "plib/db.h"
#include "plib/keyboard.h"
#include "platform/dsound.h"
#include "tests/game/game_test_util.h"
#include "tools/lib/rixfile.h"

namespace {

// A writable array, because argv holds char pointers that a string literal may not be bound to.
char g_program[] = "dunmarl2";
char* g_argv[] = {g_program};

bool host_file_exists(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file != nullptr) std::fclose(file);
    return file != nullptr;
}

// Gives 0 when the game is up and -1 when a step stopped it. After either result game_exit must
// still run, which the fixture's TearDown does.
int start_game() { return game_init("DUNMARL II", 0, 0, 0, 1, g_argv); }

// Gives each test a complete data set, so a test takes away just the piece it is about. TearDown
// calls game_exit even if the test already did or the start failed halfway, so game_exit has to
// bear being called again and on a partly started game.
class GameStart : public testing::Test {
 protected:
    void SetUp() override {
        game_prepare_platform();
        game_write_data_set();
    }
    void TearDown() override {
        game_exit();
        EXPECT_EQ(win_active(), 0);
        // The clock and the debug function outlast a single test, so they are put back for
        // whatever runs next.
        plat_test_use_real_clock();
        debug_register_func(nullptr);
    }
};

TEST_F(GameStart, BringsEveryModuleUpInOrder) {
    // Without a sound device the game starts silently.
    plat_test_fail_dsound("DirectSoundCreate", DSERR_NODRIVER);
    ASSERT_EQ(start_game(), 0) << g_ui_log;
    const char* const steps[] = {
        ">partyMember_init\t", ">gsound_init\t", ">initMovie\t\t", ">gmovie_init\t",
        ">moviefx_init\t", ">iso_init\t\t", ">gmouse_init\t", ">proto_init\t\t",
        ">anim_init\t\t", ">scr_init\t\t", ">game_load_info\t", ">scr_game_init\t",
        ">wmWorldMap_init\t", ">CharEditInit\t", ">kor_init\t\t", ">InitLoadSave\t",
        ">gdialog_init\t", ">combat_init\t", ">automap_init\t", ">message_init\t",
        ">message_load\t", ">scr_disable\t", ">init_options_menu\n",
        ">endgameDeathEndingInit\n",
    };
    // Each search begins just after the start of the previous match, so a step that was logged too
    // early is not found and counts as out of order.
    size_t at = 0;
    for (const char* s : steps) {
        const size_t found = g_ui_log.find(s, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << s << "\n" << g_ui_log;
        at = found + 1;
    }
    EXPECT_NE(g_ui_log.find("Sound initialization failed.\n"), std::string::npos);
    // The failure is logged before the game's own sound step begins, and that step still runs.
    EXPECT_LT(g_ui_log.find("Sound initialization failed.\n"), g_ui_log.find(">gsound_init"));
    EXPECT_EQ(win_active(), 1);
    // The data set's variable file defines two variables, the first of them 5.
    EXPECT_EQ(game_global_vars_count, 2);
    EXPECT_EQ(game_get_global_var(0), 5);
    EXPECT_STREQ(win_get_title(), "DUNMARL II");

    // Called here so that its effects can be checked; TearDown calls it a second time.
    game_exit();
    EXPECT_NE(g_ui_log.find("\nGame Exit\n"), std::string::npos);
    EXPECT_EQ(win_active(), 0);
    EXPECT_EQ(game_global_vars_count, 0);
    EXPECT_TRUE(host_file_exists("dunmarl2.cfg")) << "the configuration is saved";
}

// One file to take away and the two places where its loss must show: the log and the message box.
struct MissingCase {
    std::string what;
    std::string host_path;  // removed before start-up
    std::string failure;    // the log line of the step that stops
    std::string told;       // what the player's box says
};

// A message file the named start-up step cannot do without.
MissingCase message_file(const char* what, const std::string& file, const std::string& step) {
    // The same file is written with slashes for the host and with backslashes as the game names
    // it. For skill.msg and skill_init the log must hold "Failed on skill_init" and the box must
    // end in text\english\game\skill.msg.
    return {what, "text/english/game/" + file, "Failed on " + step + "\n",
            "the message file text\\english\\game\\" + file};
}

// Adds the parameter to the GameStart fixture, so the data set is written before the test body
// removes a file from it.
class GameStartWithout : public GameStart, public testing::WithParamInterface<MissingCase> {};

// Each stops the start with a box that names what could not be read, never
// a game that plays without it.
TEST_P(GameStartWithout, StopsAtTheStepThatNeedsItAndSaysWhat) {
    const MissingCase& c = GetParam();
    // A failed removal ends the test, since a path that names no file would let the start succeed
    // for the wrong reason.
    ASSERT_EQ(std::remove(c.host_path.c_str()), 0) << c.host_path;
    // Boxes are numbered from 0, so the count before the start is also the index of the next box.
    const int boxes = plat_test_message_box_count();
    EXPECT_EQ(start_game(), -1);
    EXPECT_NE(g_ui_log.find(c.failure), std::string::npos) << g_ui_log;
    // This is the last step's line, so its absence shows that the start did not carry on to the
    // end after the failure.
    EXPECT_EQ(g_ui_log.find(">endgameDeathEndingInit\n"), std::string::npos);
    ASSERT_EQ(plat_test_message_box_count(), boxes + 1);
    EXPECT_EQ(std::string(plat_test_message_box_text(boxes)), "Couldn't find/load " + c.told + "\n");
}

// The first field becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores. The log text matches anywhere in a line, which lets the last case leave
// out the newline. Two cases stop at combatai_init, and it is the box's text that tells them
// apart.
INSTANTIATE_TEST_SUITE_P(
    Files, GameStartWithout,
    testing::Values(
        MissingCase{"colours", "color.pal", "Failed on color_load_table\n", "the colour table color.pal"},
        MissingCase{"fonts", "font0.aaf", "Failed on fontmgrInit\n", "any interface font (font0.aaf to font15.aaf)"},
        message_file("skills", "skill.msg", "skill_init"),
        message_file("stats", "stat.msg", "stat_init"),
        message_file("perks", "perk.msg", "perk_init"),
        message_file("traits", "trait.msg", "trait_init"),
        message_file("items", "item.msg", "item_init"),
        message_file("names", "scrname.msg", "critter_init"),
        message_file("taunts", "combatai.msg", "combatai_init"),
        MissingCase{"packets", "data/ai.txt", "Failed on combatai_init\n", "the AI packets data\\ai.txt"},
        message_file("misc", "misc.msg", "message_load"),
        MissingCase{"vars", "data/skarn13.gam", "Failed on game_load_info\n", "the global variables data\\skarn13.gam"},
        MissingCase{"scriptlist", "scripts/scripts.lst", "Failed on scr_init\n", "the script list scripts\\scripts.lst"},
        message_file("scriptmsg", "script.msg", "scr_game_init"),
        MissingCase{"art", "art/intrface/intrface.lst", "Failed on iso_init\n",
                    "the map view's art (the art lists and the interface bar's art)"},
        message_file("worldmap", "worldmap.msg", "wmWorldMap_init"),
        message_file("fights", "combat.msg", "combat_init"),
        MissingCase{"deaths", "data/enddeath.txt", "Failed on endgameDeathEndingInit",
                    "the death endings data\\enddeath.txt"}),
    [](const testing::TestParamInfo<MissingCase>& info) { return info.param.what; });

// Where the game can go on without a file it goes on, and says so once.
TEST_F(GameStart, GoesOnWithoutTheWordListThePartyTableAndTheMapList) {
    // The map list is not removed, yet its message is expected too: with the data set as it
    // stands, it holds no maps.
    std::remove("data/badwords.txt");
    std::remove("data/party.txt");
    // Capturing must begin before the start, or messages written during it would be missed.
    said_capture_start();
    ASSERT_EQ(start_game(), 0) << g_ui_log;
    std::vector<std::string> lines;
    for (const char* said : {"The bad-word list data\\badwords.txt could not be read",
                             "The party table data\\party.txt lists no one",
                             "The map list data\\maps.txt holds no maps"}) {
        const size_t at = g_ui_log.find(said);
        EXPECT_NE(at, std::string::npos) << said << "\n" << g_ui_log;
        // Looks for a second occurrence after the first. If there was no first, npos + 1 wraps to
        // 0 and this search finds nothing either, so only the missing message is reported.
        EXPECT_EQ(g_ui_log.find(said, at + 1), std::string::npos) << "said once: " << said;
        for (const std::string& line : said_captured()) {
            // Matches at the start of the line only, so the total of 3 below holds when each
            // message begins exactly one captured line.
            if (line.rfind(said, 0) == 0) lines.push_back(line);
        }
    }
    EXPECT_EQ(lines.size(), 3u) << "each on standard error too";
}

// A colour table cut short is as unreadable as a missing one.
TEST_F(GameStart, AColourTableCutShortStopsTheStart) {
    const std::vector<uint8_t> whole = read_host_file("color.pal");
    // The first 1000 bytes are kept, so the file opens and the failure has to come from reading
    // it.
    write_host_file("color.pal", std::vector<uint8_t>(whole.begin(), whole.begin() + 1000));
    const int boxes = plat_test_message_box_count();
    EXPECT_EQ(start_game(), -1);
    ASSERT_EQ(plat_test_message_box_count(), boxes + 1);
    EXPECT_STREQ(plat_test_message_box_text(boxes), "Couldn't find/load the colour table color.pal\n");
}

TEST_F(GameStart, AMissingMasterArchiveIsReportedAndNothingSaved) {
    ASSERT_EQ(std::remove("master.dat"), 0);
    EXPECT_EQ(start_game(), -1);
    // No earlier start in this test has shown a box, so the count is checked as a plain 1.
    ASSERT_EQ(plat_test_message_box_count(), 1);
    EXPECT_NE(std::string(plat_test_message_box_text(0)).find("Could not find the master datafile."),
              std::string::npos);
    EXPECT_EQ(win_active(), 0);
    // Tearing down after a start that stopped there neither crashes nor saves.
    game_exit();
    // A start that stops this early must not leave a configuration file behind, unlike the exit
    // after a full start.
    EXPECT_FALSE(host_file_exists("dunmarl2.cfg"));
}

// An archive that is there but damaged is said to be damaged, by name; a
// missing critter archive is still called missing.
TEST_F(GameStart, ADamagedArchiveIsToldFromAMissingOne) {
    struct Case {
        const char* file;
        bool cut;  // cut to half, else removed
        const char* said;
    };
    // The critter archive appears twice, because damaged and missing must give different messages
    // for the same file.
    const Case cases[] = {
        {"master.dat", true, "The master datafile master.dat is damaged and cannot be read."},
        {"critter.dat", true, "The critter datafile critter.dat is damaged and cannot be read."},
        {"critter.dat", false, "Could not find the critter datafile."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Read before the damage, so the file can be written back and the next case starts from a
        // whole data set.
        const std::vector<uint8_t> whole = read_host_file(c.file);
        if (c.cut) {
            write_host_file(c.file, std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2));
        } else {
            ASSERT_EQ(std::remove(c.file), 0);
        }
        // The boxes of earlier cases still count, so each case looks at the one added after this
        // point.
        const int before = plat_test_message_box_count();
        EXPECT_EQ(start_game(), -1);
        ASSERT_EQ(plat_test_message_box_count(), before + 1);
        EXPECT_NE(std::string(plat_test_message_box_text(before)).find(c.said), std::string::npos)
            << plat_test_message_box_text(before);
        // Each case starts the game anew, so the failed start is taken down before the archive is
        // restored.
        game_exit();
        write_host_file(c.file, whole);
    }
}

TEST_F(GameStart, OnlyTheFirstEvenNumberedPatchArchiveOpens) {
    // The content does not matter; whether each name can be opened tells which archives are in
    // use.
    const std::vector<uint8_t> bytes = {'p'};
    ASSERT_EQ(datpack_write_file("patch001.dat", {datpack_stored("one.txt", bytes)}), 0);
    ASSERT_EQ(datpack_write_file("patch002.dat", {datpack_stored("two.txt", bytes)}), 0);
    ASSERT_EQ(datpack_write_file("patch004.dat", {datpack_stored("four.txt", bytes)}), 0);
    ASSERT_EQ(start_game(), 0) << g_ui_log;
    // patch002.dat is the one expected to open, and master.txt shows that the master archive stays
    // reachable beside it.
    for (const char* name : {"two.txt", "master.txt"}) {
        XFile* file = db_fopen(name, "rb");
        EXPECT_NE(file, nullptr) << name;
        if (file != nullptr) db_fclose(file);
    }
    // patch001.dat is passed over for its odd number, and patch004.dat because patch002.dat was
    // found first.
    for (const char* name : {"one.txt", "four.txt"}) EXPECT_EQ(db_fopen(name, "rb"), nullptr) << name;
}

// Palette entry 1 of each splash file is its own bright red, entry 2 green.
std::vector<uint8_t> splash_bytes(size_t keep = kRixFileSize) {
    // The layout is 10 bytes of header, 768 of palette and then one byte a pixel. A smaller keep
    // cuts the end off, which makes a file too short to read.
    std::vector<uint8_t> bytes(kRixFileSize, 0);
    // Entry n starts at 10 + 3n, so entry 1's red is byte 13 and entry 2's green is 10 + 6 + 1 =
    // 17. The pixels are all 1 and so show the red.
    bytes[10 + 3] = 63;
    bytes[10 + 7] = 63;
    for (size_t i = 10 + 768; i < bytes.size(); ++i) bytes[i] = 1;
    bytes.resize(keep);
    return bytes;
}

// The player's script, its critter procedure counting the frames in the
// exported variable "frames".
void write_counting_player_script() {
    std::vector<uint8_t> bytes;
    std::string error;
    // The shared ending of the three procedures, run after each has pushed its result of 0.
    const char* ret = "d_to_a\npop_to_base\nswapa\npop_base\na_to_d\npop_return\n";
    const std::string entry = "pop\npush_base 0\n";
    // Adds 1 to the exported variable. Only critter_p_proc contains it, so running start or
    // placeholder leaves the count alone.
    const std::string count = "fetch_external @frames\npush 1\nadd\nstore_external @frames\n";
    ASSERT_EQ(intasm_assemble(".proc placeholder\n" + entry + "push 0\n" + ret + ".proc start\n" + entry +
                                  "push 0\n" + ret + ".proc critter_p_proc\n" + entry + count + "push 0\n" + ret,
                              &bytes, &error),
              0)
        << error;
    // Replaces the script of the data set, so this must run before start_game().
    write_host_file("scripts/player.int", bytes);
}

int frames_counted() {
    // Filled by the call but not checked. A variable that cannot be read gives -1, which no real
    // count does.
    uint16_t type = 0;
    ExportValue value;
    return exportGetVariable("frames", &type, &value) == 1 ? value.integerValue : -1;
}

void count_frames_from(int value) {
    // The variable has to be exported before it can be set, and before the script's fetch_external
    // runs.
    exportVariableForOwner("test", "frames");
    ExportValue v;
    v.integerValue = value;
    exportSetVariable("frames", VALUE_INT, v);
}

TEST_F(GameStart, ThePlayersScriptAndTheFrameTickComeAndGoWithTheGame) {
    write_counting_player_script();
    ASSERT_EQ(start_game(), 0) << g_ui_log;
    struct Stage {
        const char* what;
        // The start leaves scripts off; a reset's per-game start turns them
        // on but leaves the frame tick's switch off.
        bool running;
    };
    // The body runs on the state the start left, and the game_reset() at its end makes the state
    // for the second pass.
    for (const Stage& stage : {Stage{"start", false}, Stage{"reset", true}}) {
        SCOPED_TRACE(stage.what);
        ASSERT_NE(obj_dude, nullptr);
        ScriptRecord* r = nullptr;
        ASSERT_EQ(scr_ptr(obj_dude->script_id, &r), 0);
        EXPECT_EQ(r->script_index, 0) << "line 0 of the list";
        EXPECT_EQ(r->flags & (kScriptFlagNotSaved | kScriptFlagKept), kScriptFlagNotSaved | kScriptFlagKept);
        // After the reset this also shows that the player's script was neither lost nor added a
        // second time.
        EXPECT_EQ(scr_list_count(kScriptTypeCritter), 1) << "one player's script";
        EXPECT_EQ(scr_running(), stage.running ? 1 : 0);
        count_frames_from(0);
        // In the reset stage scr_running() is already 1, and still the count must stay 0: the
        // frame tick has a switch of its own, which scr_enable() turns on.
        input_run_background_processes();
        EXPECT_EQ(frames_counted(), 0) << "until a game enables scripts, the frame tick runs none";
        ASSERT_EQ(scr_enable(), 0);
        for (int frame = 0; frame < 3; ++frame) input_run_background_processes();
        EXPECT_EQ(frames_counted(), 3) << "one critter procedure a frame";
        // Turned off before the reset, so that scripts found running in the next pass were started
        // by the reset itself.
        scr_disable();
        game_reset();
    }
    game_exit();
    EXPECT_EQ(scr_list_count(kScriptTypeCritter), 0);
    EXPECT_EQ(scr_enable(), -1) << "scripts stay off once the game is gone";
}

TEST_F(GameStart, SplashScreensAreShownInTurn) {
    ASSERT_EQ(start_game(), 0) << g_ui_log;
    make_host_dirs("art/splash");
    // Written by hand from the layout, checked against the writer.
    std::vector<uint8_t> built;
    const std::vector<uint8_t> whole = splash_bytes();
    // Bytes 10 to 777 are the palette, cut from the handmade file so that both versions are built
    // from the same colours.
    std::vector<uint8_t> palette(whole.begin() + 10, whole.begin() + 778);
    std::vector<uint8_t> pixels(640 * 480, 1);
    ASSERT_TRUE(rixfile_build(palette, pixels, &built));
    ASSERT_EQ(built, splash_bytes());

    // The stored number is where the search for a splash file starts; next is what the
    // configuration must hold afterwards.
    struct Case {
        int stored;
        std::vector<int> files;  // splash numbers present
        int cut;                 // the one cut short, or -1
        int next;                // stored afterwards
        bool shown;
    };
    // Stored 4 with files 7 and 2 shows 7 and stores 8: the search goes upwards and wraps to 0
    // only after 9. Numbers outside 0 to 9 start from 0, so showing 9 may store 10. With no file
    // at all the number stays, while a file cut short uses up its turn: 2 becomes 3 and nothing is
    // shown.
    const Case cases[] = {
        {3, {0}, -1, 1, true},       {10, {0}, -1, 1, true},  {-4, {0}, -1, 1, true},
        {INT_MAX, {0}, -1, 1, true}, {9, {9}, -1, 10, true},  {5, {}, -1, 5, false},
        {2, {2}, 2, 3, false},       {4, {7, 2}, -1, 8, true},
    };
    for (const Case& c : cases) {
        // Clears the files of the case before, which the search could otherwise find.
        for (int n = 0; n < 10; ++n) std::remove(("art/splash/splash" + std::to_string(n) + ".rix").c_str());
        for (int n : c.files) {
            write_host_file("art/splash/splash" + std::to_string(n) + ".rix",
                            n == c.cut ? splash_bytes(kRixFileSize - 1) : splash_bytes());
        }
        // From black, a bright entry 1 afterwards can come only from the splash file's palette.
        palette_set_to(palette_black);
        config_set_int(&game_config, "system", "splash", c.stored);
        game_splash_screen();
        int next = -1;
        config_get_int(&game_config, "system", "splash", &next);
        EXPECT_EQ(next, c.next) << "stored " << c.stored;
        uint8_t shown[768];
        ASSERT_EQ(plat_test_primary_palette(shown), 0);
        // Byte 3 is entry 1's red. The file holds 63 and the screen's palette is expected above
        // 200, so the value is scaled up on the way.
        EXPECT_EQ(shown[3] > 200, c.shown) << "stored " << c.stored;
    }
}

// Sets up the configuration and the debug capture alone, as reading a variable file does not need
// a started game. The fixture owns values and frees it in TearDown.
class GameVars : public testing::Test {
 protected:
    void SetUp() override {
        char* argv[] = {g_program};
        ASSERT_EQ(gameconfig_init(0, 1, argv), 1);
        debug_capture_start();
    }
    void TearDown() override {
        if (values != nullptr) internal_free(values);
        debug_capture_stop();
        gameconfig_exit(0);
    }
    // Writes the text to a file, reads it and returns a copy of the values. What the previous call
    // held is freed first, so the cases of one test do not affect each other; a null header reads
    // from the first line.
    std::vector<int32_t> read(const std::string& text, const char* header = "GAME_GLOBAL_VARS:") {
        write_host_file("vars.gam", text);
        count = 0;
        if (values != nullptr) internal_free(values);
        values = nullptr;
        EXPECT_EQ(game_load_vars_file("vars.gam", header, &count, &values), 0);
        return std::vector<int32_t>(values, values + count);
    }
    int count = 0;
    int32_t* values = nullptr;
};

TEST_F(GameVars, EachLineAfterTheHeaderMakesOneVariable) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<int32_t> values;
    };
    const std::string header = "GAME_GLOBAL_VARS:\n";
    // A line without a number still takes a place with the value 0, so later variables keep their
    // index, while blank lines and // lines take none. After a name of 300 characters the 9 is not
    // picked up and the value is 0, but the line counts once. Numbers too large for an int stop at
    // its limits.
    const Case cases[] = {
        {"the example", "junk\n" + header + "GVAR_A := 5; comment\n// note\n\nGVAR_B\n", {5, 0}},
        {"a long line counts once",
         header + "GVAR_A := 7 ;" + std::string(600, 'x') + "\nGVAR_B := 8\n", {7, 8}},
        {"a long name before its value", header + std::string(300, 'N') + " := 9\nGVAR_B := 3\n",
         {0, 3}},
        {"held to the int range", header + "A := 99999999999\nB := -99999999999\nC := -12\n",
         {INT_MAX, INT_MIN, -12}},
        {"no number after the sign", header + "A :=\nB := ;5\nC = x4\n", {0, 0, 0}},
        {"no header line", "A := 1\nB := 2\n", {}},
        {"no newline at the end", header + "A := 4", {4}},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.text), c.values) << c.what;
    // The text gives nothing when a header is asked for and missing, but both variables when none
    // is asked for.
    EXPECT_EQ(read("A := 1\nB := 2\n", nullptr), (std::vector<int32_t>{1, 2}));
}

TEST_F(GameVars, AReadReplacesWhatWasHeldAndAMissingFileKeepsIt) {
    read("GAME_GLOBAL_VARS:\nA := 1\nB := 2\n");
    // Calls the loader directly, because read() would free the old values before they could be
    // kept or replaced.
    EXPECT_EQ(game_load_vars_file("missing.gam", nullptr, &count, &values), -1);
    EXPECT_EQ(count, 2);
    write_host_file("vars.gam", std::string("GAME_GLOBAL_VARS:\nA := 3\n"));
    ASSERT_EQ(game_load_vars_file("vars.gam", "GAME_GLOBAL_VARS:", &count, &values), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(values[0], 3);
}

TEST_F(GameVars, GlobalVariablesOutsideTheTableAreRefused) {
    make_host_dirs("data");
    write_host_file("data/skarn13.gam", std::string(kGameVarsFile));
    // Reads data/skarn13.gam, so that file has to be in place first. It gives two variables, which
    // makes 2 the first index refused.
    ASSERT_EQ(game_load_info(), 0);
    EXPECT_EQ(game_set_global_var(1, 42), 0);
    EXPECT_EQ(game_get_global_var(1), 42);
    for (int index : {-1, 2, INT_MAX}) {
        // Emptied for each index, so a message from the previous one cannot satisfy the check.
        debug_captured().clear();
        EXPECT_EQ(game_get_global_var(index), 0);
        EXPECT_EQ(game_set_global_var(index, 1), -1);
        EXPECT_NE(debug_captured().find("ERROR: attempt to reference global var out of range: " +
                                        std::to_string(index)),
                  std::string::npos);
    }
    // This fixture never calls game_exit, so the table is freed here. The pointer and the count
    // must be cleared with it, or later code would use freed memory.
    internal_free(game_global_vars);
    game_global_vars = nullptr;
    game_global_vars_count = 0;
}

TEST(GameState, RequestsWaitForTheUpdate) {
    struct Case {
        int current;
        int requested;
        int result;
        int stored;
        int updated;
    };
    // An even request is stored one higher and so waits as an odd number: 2 is held as 3 until the
    // update makes it 2. Asking for the current state 4 again is refused with -1, while 0 may be
    // requested from 0. An odd request such as 7 is stored as it is, and the update leaves it.
    const Case cases[] = {
        {0, 0, 0, 1, 0}, {0, 2, 0, 3, 2}, {0, 4, 0, 5, 4}, {4, 4, -1, 4, 4},
        {2, 4, 0, 5, 4}, {4, 0, 0, 1, 0}, {0, 7, 0, 7, 7},
    };
    for (const Case& c : cases) {
        game_state = c.current;
        EXPECT_EQ(game_request_state(c.requested), c.result) << c.current << "->" << c.requested;
        EXPECT_EQ(game_get_state(), c.stored) << c.current << "->" << c.requested;
        EXPECT_EQ(game_update_state(), 0);
        EXPECT_EQ(game_get_state(), c.updated) << c.current << "->" << c.requested;
    }
    // The state is global and no fixture restores it.
    game_state = 0;
}

// Brings up the shell and then the interface bar without a full game_init, and takes them down in
// reverse order.
class GameShell : public testing::Test {
 protected:
    void SetUp() override {
        game_shell_start();
        game_bar_start();
    }
    void TearDown() override {
        game_bar_stop();
        game_shell_stop();
    }
};

TEST_F(GameShell, TheInterfaceLockDoesNotCount) {
    game_ui_disable(0);
    // The second call must add nothing, since a single enable below has to free the interface, the
    // bar and the keyboard together.
    game_ui_disable(0);
    EXPECT_EQ(game_ui_is_disabled(), 1);
    EXPECT_EQ(intface_is_enabled(), 0);
    EXPECT_EQ(keyboard_input_is_off(), 1);
    game_ui_enable();
    EXPECT_EQ(game_ui_is_disabled(), 0);
    EXPECT_EQ(intface_is_enabled(), 1);
    EXPECT_EQ(keyboard_input_is_off(), 0);
}

TEST_F(GameShell, TheQuitQuestionSetsTheStopRequestOnlyOnYes) {
    // The map runs, as it does under the question in play.
    map_resume_processing();
    // The key is queued before the question opens, because the call returns only once it has been
    // answered.
    input_post_event('n');
    EXPECT_EQ(game_quit_with_confirm(), 0);
    // Refusing leaves the request at 0, so the 2 seen further down comes from the yes alone.
    EXPECT_EQ(game_loop_exit, 0);
    input_post_event('y');
    EXPECT_EQ(game_quit_with_confirm(), 1);
    EXPECT_EQ(game_loop_exit, 2);
    EXPECT_EQ(map_processing_paused(), 0) << "the map runs again";
    // Undoes the resume at the top, so the map is paused again before the shell is taken down.
    map_pause_processing();
}

TEST(GameShellWithoutMessages, TheQuitQuestionNeedsItsMessage) {
    // Started without messages and so outside the GameShell fixture. The question fails with -1 at
    // once, and no key is queued for it.
    game_shell_start(nullptr);
    EXPECT_EQ(game_quit_with_confirm(), -1);
    EXPECT_EQ(game_loop_exit, 0);
    game_shell_stop();
}

TEST_F(GameShell, ScreenshotsAreAnnouncedOnTheMonitor) {
    // One byte a pixel for a 4 x 4 picture, and three bytes for each of the 256 palette entries.
    unsigned char pixels[4 * 4] = {};
    unsigned char palette[768] = {};
    EXPECT_EQ(game_screenshot_writer(4, 4, pixels, palette), 0);
    EXPECT_EQ(monitor_messages(), std::vector<std::string>{"Screenshot taken."});
    EXPECT_FALSE(read_host_file("scr00000.bmp").empty());
}

TEST_F(GameShell, TheHelpScreenWithoutItsArtReturnsAtOnce) {
    // Running beforehand, so the check after the call shows that leaving early does not strand the
    // map in a paused state.
    map_resume_processing();
    game_help_screen();
    EXPECT_EQ(map_processing_paused(), 0);
    // No window may be left behind when the art cannot be loaded.
    EXPECT_EQ(game_window_count(), 0);
    map_pause_processing();
}

}  // namespace
