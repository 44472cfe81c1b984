// The character editor on the sample game: the creation screen's Done checks,
// its keys, windows and refusals, the character sheet's level-up, skill
// points, folders and printing, the perk dialog, backup and restore, and the
// editor's save block and text tables. Screens run headless: events are fed
// in while the screen waits for them, the window is read back and the
// millisecond clock steps with every read.
#include "game/editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/critter.h"
#include "game/dbox.h"
#include "game/editor_internal.h"
#include "game/game.h"
#include "game/item.h"
#include "game/map.h"
#include "game/message.h"
#include "game/scripts.h"
#include "game/main.h"
#include "game/object.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/trait.h"
#include "game/worldmap.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/win.h"
#include "tests/support/test_util.h"
#include "tests/support/winmain_fixture.h"
#include "tests/support/worldmap_fixture.h"
#include "tools/lib/barart.h"
#include "tools/lib/datatable.h"
#include "tools/lib/sample.h"
#include "tests/game/sample_screen_util.h"

namespace {

using namespace sample_screen;

// The -1 test matters because top_window() also uses -1 for no window: before the editor opens
// both sides could be -1 and would compare equal.
bool editor_on_top() { return g_edit.window != -1 && top_window() == g_edit.window; }
// True for whatever window lies over the editor, without telling which. Steps that must hit one
// certain dialog test its width instead, as with 573 for the perk dialog.
bool box_on_top() { return g_edit.window != -1 && top_window() != g_edit.window && top_window() != -1; }

// A step is a condition and an action. The code is posted once the editor's own window is on top,
// so a key placed after a box in the list waits until that box has closed.
Step key(int code) {
    return {editor_on_top, [code] { input_post_event(code); }};
}
// The counterpart of key(): it waits for a window over the editor. If the expected box does not
// open, the step stays untaken and run() reports it.
Step box_answer(int code) {
    return {box_on_top, [code] { input_post_event(code); }};
}
// Answers the file-save dialog: the field emptied, the name typed, Enter.
Step save_as(const char* name) {
    // Everything is queued in one step, since the dialog stays on top throughout. Twelve erasures
    // empty a suggested name of up to twelve characters; a longer one would leave its beginning in
    // front of the typed name.
    return {box_on_top, [name] {
                for (int i = 0; i < 12; ++i) input_post_event(8);
                for (const char* c = name; *c != 0; ++c) input_post_event(*c);
                input_post_event(13);
            }};
}
// An inspection also waits for the editor to be on top, so it reads the state after the boxes
// before it have closed. It runs inside CharEditRun, where g_edit's buffer and pictures can be
// read.
Step check(std::function<void()> what) {
    return {editor_on_top, std::move(what)};
}

// The "?" keeps a missing text from building a std::string out of a null pointer. The tests call
// this from inside a step, while the editor is running, and keep the result in a captured string
// for the comparison afterwards.
std::string message(int number) {
    const char* text = editor_text(number);
    return text != nullptr ? text : "?";
}

class Editor : public SampleScreen {
 protected:
    // Each test starts from the same premade character, Borun. Tests that need a creation
    // character replace him with blank_character() or complete_character().
    void SetUp() override {
        SampleScreen::SetUp();
        ASSERT_EQ(proto_dude_init("premade\\combat.gcd"), 0);
    }
    // The worldmap fixture is cleared for every test, also for those that did not load one, and
    // before the base tears down, the reverse of the order in SetUp.
    void TearDown() override {
        worldmap_fixture_clear();
        SampleScreen::TearDown();
    }

    // Runs the editor over the steps; each must have happened.
    int run(int mode, std::vector<Step> list) {
        // The script must be in place before CharEditRun, which returns when the editor closes;
        // the last step therefore has to close it. The result is 0 when Done was accepted and 1
        // when the editor was cancelled.
        steps(std::move(list));
        const int result = CharEditRun(mode);
        expect_steps_taken();
        return result;
    }

    // A blank character as the creation screen gets it after "C".
    static void blank_character() { proto_dude_reset_character(); }

    // The blank character made complete: points spent, three tags, a name.
    static void complete_character() {
        // The reset comes first, because the lines after it change single values of the blank
        // character and a later reset would undo them.
        blank_character();
        // A blank character has Strength 5 and five points to spend, so Strength 10 with 0 points
        // left is what honest spending gives: 5 + 5 = 10.
        stat_base_store(obj_dude, kStatStrength, 10);
        CharEditSetCharacterPoints(0);
        // The fourth slot stays -1. Creation asks for three tags and keeps the fourth for a perk,
        // so this set counts as full there.
        const int tags[4] = {0, 3, 8, -1};
        skill_tagged_set(tags, 4);
        critter_set_dude_name("Kira");
    }

    bool game_up = false;
};

// Each refusal after the first starts from a complete character with one thing spoiled, so its box
// can have one cause. The first row also lacks its tags, and the box for the points coming up
// alone shows that the points are checked before them.
TEST_F(Editor, DoneInCreationChecksPointsTagsStatisticsAndTheNameInOrder) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::vector<int> title_and_body;  // the box Done shows, none when it passes
        int answer;                       // the key that answers the box
        int result;
    };
    // Strength is judged with its bonus: base 10 passes in the last row, while 10 + 1 = 11 is
    // refused. The name is compared without regard to case, so "nOnE" raises the same question as
    // "None", and the answer decides between staying and leaving.
    const Case cases[] = {
        {"a point left", [] { blank_character(); CharEditSetCharacterPoints(1); }, {118, 119}, 27, 1},
        {"a free tag", [] { complete_character(); const int tags[4] = {0, 3, -1, -1}; skill_tagged_set(tags, 4); },
         {142, 143}, 27, 1},
        {"strength 11 with its bonus", [] { complete_character(); stat_bonus_store(obj_dude, kStatStrength, 1); },
         {157, 158}, 27, 1},
        {"the name None, answered no", [] { complete_character(); critter_set_dude_name("nOnE"); }, {160, 161}, 'n', 1},
        {"the name None, answered yes", [] { complete_character(); critter_set_dude_name("None"); }, {160, 161}, 'y', 0},
        {"a complete character", [] { complete_character(); }, {}, 0, 0},
    };
    for (const Case& c : cases) {
        c.setup();
        // The record of shown boxes runs on from row to row; without the clearing, a row would be
        // compared with the boxes of the rows before it too.
        dbox_shown().clear();
        std::string expected;
        std::vector<Step> steps = {check([&] {
                                       // The row that passes leaves the expected text empty, so an
                                       // unexpected box fails the comparison with boxes() as well.
                                       if (c.title_and_body.empty()) return;
                                       expected = "dialog_out(" + message(c.title_and_body[0]) + "|" +
                                                  message(c.title_and_body[1]) + ")\n";
                                   }),
                                   key('d')};
        // A box answer is added just where a box is due. In the passing row it would wait for a
        // window that does not open and be counted as a step not taken.
        if (!c.title_and_body.empty()) steps.push_back(box_answer(c.answer));
        // A refusal keeps the editor open; Esc then cancels it.
        if (c.result == 1) steps.push_back(key(27));
        EXPECT_EQ(run(1, steps), c.result) << c.what;
        EXPECT_EQ(boxes(), expected) << c.what;
    }
}

TEST_F(Editor, TabMovesBetweenAreasByMode) {
    int after_tab = -1;
    // The selection lives in g_edit_lasting, which outlasts a run, so it can be set before the
    // editor opens. It is set again before the second run because the first one moved it off the
    // statistics.
    g_edit_lasting.selection = 3;
    blank_character();
    run(1, {key(9), check([&] { after_tab = g_edit_lasting.selection; }), key(27)});
    EXPECT_EQ(after_tab, 82) << "creation: statistics to the traits";
    g_edit_lasting.selection = 3;
    // Mode 0 is the character sheet and mode 1 the creation screen; the same key from the same row
    // leads to different areas.
    run(0, {key(9), check([&] { after_tab = g_edit_lasting.selection; }), key(27)});
    EXPECT_EQ(after_tab, 7) << "sheet: statistics to the level";
    // The cancel keeps the selection it found.
    EXPECT_EQ(g_edit_lasting.selection, 7);
}

TEST_F(Editor, AgeStepsStopAtTheirLimitsAndEscRestoresTheOpeningAge) {
    blank_character();
    const int opening = stat_base_value(obj_dude, kStatAge);
    std::vector<Step> steps = {key('a')};
    // Fourteen steps reach 35 from any opening age of 21 or more; those left over press against
    // the limit.
    for (int i = 0; i < 14; ++i) steps.push_back(box_answer('+'));
    steps.push_back(box_answer(13));
    steps.push_back(check([] { EXPECT_EQ(stat_base_value(obj_dude, kStatAge), 35) << "up to 35"; }));
    steps.push_back(key('a'));
    // From 35, nineteen steps down reach 16. The other six would lead to 10 if the lower limit did
    // not hold.
    for (int i = 0; i < 25; ++i) steps.push_back(box_answer('-'));
    steps.push_back(box_answer(13));
    steps.push_back(check([] { EXPECT_EQ(stat_base_value(obj_dude, kStatAge), 16) << "down to 16"; }));
    steps.push_back(key('a'));
    // The step up makes the age 17, and Esc has to bring back 16, the value when this window
    // opened, not the age the editor started with.
    steps.push_back(box_answer('+'));
    steps.push_back(box_answer(27));
    steps.push_back(check([] { EXPECT_EQ(stat_base_value(obj_dude, kStatAge), 16) << "Esc restores"; }));
    steps.push_back(key(27));
    EXPECT_EQ(run(1, steps), 1);
    // Leaving the age window with Enter keeps the value within the editor alone; cancelling the
    // editor afterwards undoes that as well.
    EXPECT_EQ(stat_base_value(obj_dude, kStatAge), opening) << "the cancel restores the whole character";
}

// The sex window's two squares: a click on the other one chooses it, a click
// on the checked one keeps it, Left and Right swap; each time the one square
// drawn checked is the sex chosen. The window lies at (236, 15).
TEST_F(Editor, TheSexWindowsSquaresChooseWithTheMouseAndTheKeysAndOneIsLit) {
    blank_character();
    // A fixed start makes the recorded sequence independent of the gender the blank character
    // comes with.
    stat_base_store(obj_dude, kStatGender, 0);
    // "male", "female", "both" or "none": the squares drawn checked.
    auto lit = [] {
        // This reads whatever window is on top, so it gives an answer just while the sex window is
        // open.
        const int window = top_window();
        const unsigned char* buffer = win_get_buf(window);
        const int pitch = win_get_width(window);
        EditorPicture& on = g_edit.frames[kFrameRadioOn];
        // The checked picture must match pixel for pixel at the place asked about. The rows are
        // compared one by one because the window's rows are wider than the picture's.
        auto shows_on = [&](int x, int y) {
            for (int row = 0; row < on.height; ++row) {
                if (!std::equal(on.pixels() + row * on.width, on.pixels() + (row + 1) * on.width,
                                buffer + (y + row) * pitch + x)) {
                    return false;
                }
            }
            return true;
        };
        // The two squares stand at (22, 2) and (71, 3) in the window. Both are tested each time,
        // so two lit squares or none show up as such instead of passing for a choice.
        const bool male = shows_on(22, 2), female = shows_on(71, 3);
        return std::string(male && female ? "both" : male ? "male" : female ? "female" : "none");
    };
    std::vector<std::string> seen;
    // The corner of a square is given in window coordinates; adding the window's origin and half
    // the picture aims at its middle. Press and release are separate steps, so the screen can read
    // the button in both states.
    auto click = [](int x, int y) {
        return std::vector<Step>{{after(1), [=] {
                                      // The picture is fetched when the step runs, not when the
                                      // list is built, because the editor has not been started at
                                      // that time.
                                      const EditorPicture& on = g_edit.frames[kFrameRadioOn];
                                      mouse_set_position(236 + x + on.width / 2, 15 + y + on.height / 2);
                                  }},
                                 {after(3), [] { plat_test_post_mouse_button(0, 1); }},
                                 {after(3), [] { plat_test_post_mouse_button(0, 0); }}};
    };
    // Value and drawing go into one string, such as "1 female", so a screen that lags behind the
    // stored gender fails even when the value is right.
    auto note = [&seen, lit] {
        return Step{after(5), [&seen, lit] {
                        seen.push_back(std::to_string(stat_base_value(obj_dude, kStatGender)) + " " + lit());
                    }};
    };
    // The pointer shows, as it does over the game's screens.
    std::vector<Step> list = {key('s'), {box_on_top, [] { mouse_show_cursor(); }}, note()};
    for (const Step& step : click(71, 3)) list.push_back(step);
    list.push_back(note());
    for (const Step& step : click(71, 3)) list.push_back(step);
    list.push_back(note());
    // Left is pressed while female is chosen and Right while male is, so each key has something to
    // change.
    list.push_back({after(1), [] { input_post_event(331); }});
    list.push_back(note());
    list.push_back({after(1), [] { input_post_event(333); }});
    list.push_back(note());
    for (const Step& step : click(22, 2)) list.push_back(step);
    list.push_back(note());
    list.push_back(box_answer(13));
    list.push_back(check([] { EXPECT_EQ(stat_base_value(obj_dude, kStatGender), 0) << "kept by Done"; }));
    list.push_back(key(27));
    run(1, list);
    // In order: the opening, a click on female, a second click on it that must not toggle it, Left
    // back to 0, Right to 1, and a click on male.
    EXPECT_EQ(seen, (std::vector<std::string>{"0 male", "1 female", "1 female", "0 male", "1 female", "0 male"}));
}

// Raised Strength brings more hit points; the character made starts with
// all of them, and the health column reads so while it is made: the same
// pixels as once it has been healed to full.
TEST_F(Editor, TheHitPointsReadFullWhileTheCharacterIsMade) {
    blank_character();
    // The amount is far above any hit points here, so the character starts at the maximum and the
    // gap seen later comes from the raised Strength alone.
    critter_change_hp(obj_dude, 1000);
    const int before = stat_value(obj_dude, kStatMaxHitPoints);
    g_edit_lasting.selection = 0;
    std::vector<unsigned char> raised, healed;
    // Copies the pixels of columns 191 to 312 and rows 41 to 53 from the 640-wide screen, so the
    // comparison covers the drawn figures instead of the stored ones.
    auto column = [](std::vector<unsigned char>* out) {
        out->clear();
        for (int y = 41; y < 41 + 13; ++y) out->insert(out->end(), g_edit.buffer + y * 640 + 191, g_edit.buffer + y * 640 + 313);
    };
    std::vector<Step> steps;
    // Five steps use up the blank character's five points on Strength, the statistic selected
    // above.
    for (int i = 0; i < 5; ++i) steps.push_back(key('+'));
    steps.push_back(check([&] {
        EXPECT_GT(stat_value(obj_dude, kStatMaxHitPoints), before) << "Strength gives hit points";
        // The stored hit points really must lag behind the new maximum. Were they equal, the two
        // pictures would match without showing anything about the drawing.
        EXPECT_LT(critter_current_hp(obj_dude), stat_value(obj_dude, kStatMaxHitPoints));
        column(&raised);
        // Healing changes the stored value and nothing on the screen, so the column is drawn again
        // before the second copy.
        critter_change_hp(obj_dude, 1000);
        editor_draw_derived();
        column(&healed);
    }));
    steps.push_back(key(27));
    run(1, steps);
    EXPECT_EQ(raised, healed) << "the hit points read as the character will start";
}

TEST_F(Editor, StatisticsSpendPointsAndTheRefusedStepsChangeNothing) {
    blank_character();
    g_edit_lasting.selection = 0;
    std::vector<Step> steps;
    // The sixth step meets two limits at once: no points are left and Strength stands at 10. It
    // must be refused without driving the points to -1.
    for (int i = 0; i < 6; ++i) steps.push_back(key('+'));
    steps.push_back(check([] {
        EXPECT_EQ(stat_base_value(obj_dude, kStatStrength), 10) << "five points, the sixth refused";
        EXPECT_EQ(CharEditCharacterPoints(), 0);
    }));
    // Down moves from Strength to Perception, and lowering that from 5 to 4 gives its point back:
    // 0 becomes 1.
    steps.push_back(key(336));
    steps.push_back(key('-'));
    steps.push_back(check([] {
        EXPECT_EQ(stat_base_value(obj_dude, kStatPerception), 4);
        EXPECT_EQ(CharEditCharacterPoints(), 1);
    }));
    steps.push_back(key(27));
    EXPECT_EQ(run(1, steps), 1);
}

}  // namespace

namespace {

// The rows stand at the edges: 999 and 1000 on either side of the first separator, and both ends
// of int. INT_MIN has no positive counterpart in int, so negating it there before taking the
// digits would overflow.
TEST(EditorNumbers, EveryInt32IsWrittenWithItsSeparators) {
    struct Case {
        int value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},          {999, "999"},           {1000, "1,000"},           {12345, "12,345"},
        {9999999, "9,999,999"}, {-1234567, "-1,234,567"}, {INT_MAX, "2,147,483,647"},
        {INT_MIN, "-2,147,483,648"},
    };
    for (const Case& c : cases) {
        char out[32];
        editor_format_number(out, sizeof out, c.value);
        EXPECT_STREQ(out, c.text) << c.value;
    }
    // Six bytes hold five characters and the terminator, so "1,234,567" is cut to "1,234".
    char small[6];
    editor_format_number(small, sizeof small, 1234567);
    EXPECT_STREQ(small, "1,234") << "a short buffer is cut, and terminated";
}

// The hand-written block: last level 3, the perk flag set.
const uint8_t kBlock[5] = {0x00, 0x00, 0x00, 0x03, 0x01};

// Passes the bytes through a real file, so CharEditLoad reads them the way it reads a save. The
// result -2 means the file did not open and stays distinct from the loader's own -1.
int load_block(const std::vector<uint8_t>& bytes) {
    // EXPECT and not ASSERT: the fatal form returns without a value and cannot be used in a
    // function that returns int.
    EXPECT_EQ(plat_test_write_file("block.dat", bytes.data(), bytes.size()), 0);
    XFile* file = db_fopen("block.dat", "rb");
    if (file == nullptr) return -2;
    const int result = CharEditLoad(file);
    db_fclose(file);
    return result;
}

TEST(EditorSaveBlock, ReadsTheHandWrittenBlockAndWritesItAgainByteForByte) {
    CharEditInit();
    ASSERT_EQ(load_block({kBlock, kBlock + 5}), 0);
    EXPECT_EQ(g_edit_lasting.last_level, 3);
    EXPECT_EQ(g_edit_lasting.free_perk, 1);
    XFile* file = db_fopen("again.dat", "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(CharEditSave(file), 0);
    db_fclose(file);
    // The round trip fixes byte order and length together: a level written lowest byte first, or
    // an extra byte at the end, would differ here.
    EXPECT_EQ(read_host_file("again.dat"), std::vector<uint8_t>(kBlock, kBlock + 5));
    // Any other non-zero byte counts as set.
    EXPECT_EQ(load_block({0, 0, 0, 2, 0x80}), 0);
    EXPECT_EQ(g_edit_lasting.free_perk, 1);
}

TEST(EditorSaveBlock, ACutBlockOrALevelOutsideTheGamesRangeFailsAndChangesNothing) {
    // Two rows are too short and three carry a level outside the range, one of them negative when
    // read as a signed number.
    const std::vector<std::vector<uint8_t>> bad = {
        {0, 0, 0, 3},              // cut before the flag
        {0, 0},                    // cut inside the level
        {0, 0, 0, 0, 1},           // level 0
        {0, 0, 0, 100, 1},         // level 100
        {0xFF, 0xFF, 0xFF, 0xFF, 0},  // level -1
    };
    for (const auto& bytes : bad) {
        CharEditInit();
        // Both values differ from what a half-done load would leave. In the first row, for
        // example, level 3 can be read in full before the flag is missing; storing it at once
        // would turn the 7 into 3.
        g_edit_lasting.last_level = 7;
        g_edit_lasting.free_perk = 0;
        EXPECT_EQ(load_block(bytes), -1) << bytes.size();
        EXPECT_EQ(g_edit_lasting.last_level, 7);
        EXPECT_EQ(g_edit_lasting.free_perk, 0);
    }
}

TEST(EditorTables, BothTablesFollowTheSharedLineGrammarAndSort) {
    make_host_dirs("data");
    // Commas, blanks and tabs all separate fields, alone or mixed. Comments may be indented, and
    // blank or short lines are skipped without failing the load, so three of these lines become
    // entries. They stand out of order to show the sorting.
    write_host_file("data/karma.txt",
                    "# variable, art, name, description\n"
                    "   # an indented comment\n"
                    "\n"
                    "47\t48, 1201 1301\n"
                    "0,47,1200,1300\n"
                    "5, 6, 7\n"  // too few fields
                    "99999999999, 1, 2, 3\n");
    // Here two fields make an entry, so the lone 7 is dropped. The negative threshold checks that
    // the sign is read and takes part in the sorting.
    write_host_file("data/titles.txt",
                    "# threshold, title\n"
                    "0, 1401\n"
                    "\t-5 1400\n"
                    "50,1402\n"
                    "7\n");
    ASSERT_EQ(editor_load_karma_table("data\\karma.txt"), 0);
    ASSERT_EQ(editor_load_rep_table("data\\titles.txt"), 0);
    ASSERT_EQ(g_edit.karma.size(), 3u);
    // Karma entries are sorted by variable, lowest first, so the line for 0 comes before 47
    // although the file has it later.
    EXPECT_EQ(g_edit.karma[0].global_var, 0);
    EXPECT_EQ(g_edit.karma[0].description, 1300);
    EXPECT_EQ(g_edit.karma[1].global_var, 47);
    EXPECT_EQ(g_edit.karma[1].art, 48);
    EXPECT_EQ(g_edit.karma[2].global_var, INT32_MAX) << "a field beyond int32 is clamped";
    ASSERT_EQ(g_edit.titles.size(), 3u);
    // Titles are sorted the other way, highest threshold first, so a search from the top can stop
    // at the first threshold not above the karma.
    EXPECT_EQ(g_edit.titles[0].threshold, 50);
    EXPECT_EQ(g_edit.titles[1].threshold, 0);
    EXPECT_EQ(g_edit.titles[2].threshold, -5) << "-5 sorts below 0";
    struct Case {
        int karma;
        int title;
    };
    // For 49 the search passes 50 and stops at 0, giving 1401. For -6 even -5 is too high, so the
    // answer is -1, no title.
    const Case cases[] = {{50, 1402}, {49, 1401}, {0, 1401}, {-1, 1400}, {-5, 1400}, {-6, -1}, {INT_MAX, 1402}};
    for (const Case& c : cases) EXPECT_EQ(editor_karma_title(c.karma), c.title) << c.karma;
    EXPECT_EQ(editor_load_karma_table("data\\missing.txt"), -1);
    CharEditFreeKarmaTable();
    CharEditFreeRepTable();
    EXPECT_TRUE(g_edit.karma.empty() && g_edit.titles.empty());
}

TEST(EditorTables, TownReputationsReadTheirWordAndCard) {
    struct Case {
        int value, message, art;
    };
    // The values stand in pairs on both sides of each boundary: 15 still reads 2001 and 14 already
    // 2002, while -15 reads 2004 and -16 reads 2005. Zero has a word of its own. Word and card
    // change separately, as 15 and 14 share card 137.
    const Case cases[] = {{30, 2000, 135}, {29, 2001, 137}, {15, 2001, 137}, {14, 2002, 137}, {1, 2002, 137},
                          {0, 2003, 141},  {-1, 2004, 153}, {-15, 2004, 153}, {-16, 2005, 153}, {-30, 2005, 153},
                          {-31, 2006, 150}, {INT_MIN, 2006, 150}};
    for (const Case& c : cases) {
        // Reset for each value, so a call that left the card unset would show 0 and not the card
        // of the row before.
        int art = 0;
        EXPECT_EQ(editor_reputation_word(c.value, &art), c.message) << c.value;
        EXPECT_EQ(art, c.art) << c.value;
    }
}

}  // namespace

// The answer depends on the mode, the region's code and the point, so the mode is set directly and
// no editor has to run. Rows at the edges of a region check that a point there does not yield a
// number belonging to the next area.
TEST_F(Editor, MouseRegionsHoldTheirAnswersToTheirOwnRanges) {
    struct Case {
        int mode, code, x, y, selection;
    };
    // The same point answers 9 on the sheet but 7 in creation. With statistics 33 pixels apart
    // from 37 down, y = 260 falls in row 6, while y = 300 would be row 7, past the last one, and
    // gives -1. Above the first skill, y = 10 is held to 61.
    const Case cases[] = {
        {0, 526, 30, 280, 7},  {0, 526, 30, 299, 8},  {0, 526, 30, 311, 9},  {1, 526, 30, 311, 7},
        {0, 528, 200, 41, 43}, {0, 528, 200, 150, 50}, {0, 529, 200, 175, 51}, {0, 529, 200, 309, 60},
        {1, 525, 30, 37, 0},   {1, 525, 30, 260, 6},   {1, 525, 30, 300, -1}, {0, 531, 380, 27, 61},
        {0, 531, 380, 221, 78}, {0, 531, 380, 10, 61}, {0, 530, 380, 8, 80},  {1, 534, 300, 200, 7},
    };
    for (const Case& c : cases) {
        g_edit.mode = c.mode;
        EXPECT_EQ(editor_region_selection(c.code, c.x, c.y), c.selection) << c.code << " at " << c.x << "," << c.y;
    }
}

// A counter's two digits as a player reads them off the sample's strip, by
// their lit segments, and in which colour: "12 red", "05 green", "?" for a
// cell that is no digit.
std::string counter_read(int x, int y) {
    // Entry d lists the segments lit for digit d, in alphabetical order. The collected letters are
    // sorted before comparing, so the order of kPoints does not matter.
    static const char* const kSegments[10] = {"abcdef", "bc", "abdeg", "abcdg", "bcfg",
                                              "acdfg", "acdefg", "abc", "abcdefg", "abcdfg"};
    // One sample point inside each segment, relative to its cell. A single pixel per segment is
    // enough to tell the ten digits apart.
    static const std::pair<char, std::pair<int, int>> kPoints[7] = {
        {'a', {7, 2}}, {'b', {11, 7}}, {'c', {11, 17}}, {'d', {7, 21}}, {'e', {2, 17}}, {'f', {2, 7}}, {'g', {7, 12}}};
    std::string digits, colour;
    for (int cell = 0; cell < 2; cell++) {
        std::string found = "?";
        // Each cell is tried in both colours. Only segments in the colour at hand count, so a
        // digit drawn partly in red and partly in green matches neither and stays "?".
        for (const auto& [word, index] :
             {std::pair{"green", barart_colour(0, 250, 0)}, std::pair{"red", barart_colour(250, 0, 0)}}) {
            std::string lit;
            for (const auto& [segment, at] : kPoints) {
                // The cells are 14 pixels apart: with x = 58, the top segment is sampled at 65 for
                // the first digit and at 79 for the second.
                const int px = x + 14 * cell + at.first, py = y + at.second;
                if (g_edit.buffer[py * 640 + px] == index) lit += segment;
            }
            std::sort(lit.begin(), lit.end());
            for (int d = 0; d < 10; d++) {
                // Finding the digit also settles the colour. One word stands for the whole
                // counter, so the second cell's colour replaces the first's.
                if (lit == kSegments[d]) found = std::to_string(d), colour = word;
            }
        }
        digits += found;
    }
    return digits + " " + colour;
}

// The statistics' counters read what the statistic holds, in green up to 10
// and in red from 11 (a bonus counted in), on the creation screen.
TEST_F(Editor, TheStatisticsCountersReadTheirValuesRedFromEleven) {
    blank_character();
    std::vector<std::string> shown;
    auto look = [&shown] {
        // The counters stand 33 pixels apart, so Strength is read at y = 37 and Perception at 70.
        for (int stat : {kStatStrength, kStatPerception}) shown.push_back(counter_read(58, 37 + 33 * stat));
    };
    run(1, {check([&] {
                // The first look takes 10 + 2 = 12 against 5, the second 10 + 1 = 11 against 10,
                // which puts the two sides of the colour change next to each other on one screen.
                stat_base_store(obj_dude, kStatStrength, 10);
                stat_bonus_store(obj_dude, kStatStrength, 2);
                stat_base_store(obj_dude, kStatPerception, 5);
                // Storing a statistic does not draw it, so each look needs a redraw before it.
                editor_draw_stats();
                look();
                stat_bonus_store(obj_dude, kStatStrength, 1);
                stat_base_store(obj_dude, kStatPerception, 10);
                editor_draw_stats();
                look();
                stat_bonus_store(obj_dude, kStatStrength, 0);
            }),
            key(27)});
    EXPECT_EQ(shown, (std::vector<std::string>{"12 red", "05 green", "11 red", "10 green"}));
}

TEST_F(Editor, CountersOutsideTwoDigitsShowNines) {
    std::vector<unsigned char> nine;
    std::vector<unsigned char> shown;
    auto cells = [](std::vector<unsigned char>* out) {
        out->clear();
        for (int y = 0; y < kEditorDigitHeight; ++y) {
            for (int x = 0; x < 2 * kEditorDigitWidth; ++x) out->push_back(g_edit.buffer[(37 + y) * 640 + 58 + x]);
        }
    };
    run(1, {check([&] {
                // The pixels of a plain 99 are the reference, so the test does not depend on what
                // the digit strip looks like.
                editor_draw_counter(58, 37, 99, 99, false, false);
                cells(&nine);
                for (int value : {100, -1, INT_MAX}) {
                    // A 05 is drawn between the values. Without it, a call that drew nothing would
                    // leave the nines of the previous round and pass.
                    editor_draw_counter(58, 37, 5, 5, false, false);
                    editor_draw_counter(58, 37, value, 5, false, false);
                    cells(&shown);
                    EXPECT_EQ(shown, nine) << value;
                }
                editor_draw_counter(58, 37, 5, 5, false, false);
                // The new value 5 is in range here and the previous one, 100, alone lies outside.
                editor_draw_counter(58, 37, 5, 100, false, true);
                cells(&shown);
                EXPECT_EQ(shown, nine) << "a previous value outside shows nines too";
            }),
            key(27)});
}

// The points are granted when the sheet opens, for the levels between last_level and the current
// one: from 1 to 3 that is two levels, 2 x 15 = 30. Done then leaves last_level at the current
// level, so the same levels are not paid twice.
TEST_F(Editor, TheSheetGrantsSkillPointsForEachLevelGainedWithTheCapAfterEach) {
    struct Case {
        const char* what;
        int unspent;
        int intelligence;
        int trait;
        int level;
        int points;
    };
    // Borun's intelligence is 5: 15 points a level.
    const Case cases[] = {
        {"two levels", 0, 5, -1, 3, 30},
        {"capped after each", 90, 5, -1, 3, 99},
        {"a lower level first", 80, 5, -1, 2, 95},
        {"trait 15 at intelligence 1", 0, 1, 15, 2, 2},
        {"trait 14", 0, 5, 14, 2, 20},
    };
    for (const Case& c : cases) {
        // The character is loaded again for each row, so points, levels and perks from the row
        // before do not add up.
        ASSERT_EQ(proto_dude_init("premade\\combat.gcd"), 0);
        // Replaces Borun's own two traits, with -1 for an empty slot, so that the row's trait
        // alone can affect the points.
        trait_set_selected(c.trait, -1);
        stat_base_store(obj_dude, kStatIntelligence, c.intelligence);
        stat_pc_set(kPcStatUnspentSkillPoints, c.unspent);
        stat_pc_set(kPcStatLevel, c.level);
        g_edit_lasting.last_level = 1;
        g_edit_lasting.free_perk = 0;
        std::vector<Step> steps;
        // Level 3 brings a perk choice, which is cancelled.
        if (c.level % 3 == 0) steps.push_back({[] { return top_window() != -1 && win_get_width(top_window()) == 573; },
                                               [] { input_post_event(27); }});
        steps.push_back(check([&] { EXPECT_EQ(stat_pc_get(kPcStatUnspentSkillPoints), c.points) << c.what; }));
        steps.push_back(key('d'));
        EXPECT_EQ(run(0, steps), 0) << c.what;
        EXPECT_EQ(g_edit_lasting.last_level, c.level) << c.what;
        EXPECT_EQ(g_edit_lasting.free_perk, c.level % 3 == 0 ? 1 : 0) << c.what << ": the choice stays pending";
    }
}

// Calls CharEditLevelUp directly, without opening the editor, one level at a time. Each call looks
// at a single level gained, so the recorded levels are exactly those that bring a choice.
TEST_F(Editor, PerkChoicesComeEveryThirdLevelOrEveryFourthWithTrait14AndNotAt37Perks) {
    auto perk_dialog_on_top = [] { return top_is(573); };
    for (int trait : {-1, 14}) {
        std::string levels;
        for (int level = 2; level <= 12; ++level) {
            trait_set_selected(trait, -1);
            stat_pc_set(kPcStatLevel, level);
            g_edit_lasting.last_level = level - 1;
            g_edit_lasting.free_perk = 0;
            // The step that cancels the dialog is offered at every level, also where none is
            // expected; whether it was used is then read from g_next.
            steps({{perk_dialog_on_top, [] { input_post_event(27); }}});
            EXPECT_EQ(CharEditLevelUp(), 1);
            if (g_edit_lasting.free_perk != 0) levels += std::to_string(level) + " ";
            // g_next counts the steps taken: 1 when the dialog opened, 0 when it did not. Since
            // the choice is cancelled, free_perk must show the same number.
            EXPECT_EQ(g_next, size_t(g_edit_lasting.free_perk)) << "the dialog opened for the pending choice";
        }
        EXPECT_EQ(levels, trait == 14 ? "4 8 12 " : "3 6 9 12 ") << trait;
    }
    trait_set_selected(-1, -1);
    // Perks are forced on one after the other and refusals are not counted, so the loop ends with
    // 37 different perks held, or with the list used up.
    for (int perk = 0, held = 0; perk < kEditPerkCount && held < 37; ++perk) {
        if (perk_add_force(obj_dude, perk) == 0) ++held;
    }
    // Level 6 brought a choice in the loop above with the same empty traits, so the perks held are
    // what withholds it here.
    stat_pc_set(kPcStatLevel, 6);
    g_edit_lasting.last_level = 5;
    g_edit_lasting.free_perk = 0;
    steps({});
    EXPECT_EQ(CharEditLevelUp(), 1);
    EXPECT_EQ(g_edit_lasting.free_perk, 0) << "37 perks held";
}

TEST_F(Editor, CreationRefusesAFourthTagAndAThirdTrait) {
    // Three tags and two traits fill all that creation allows, so the next of either kind must be
    // refused.
    complete_character();
    trait_set_selected(1, 2);
    std::string tag_box;
    std::string trait_box;
    // The codes are a base plus an index: 536 for skills and 555 for traits. The two refusals
    // leave skill 5 and trait 7 unchosen, and after one of each kind is dropped the same keys
    // succeed.
    EXPECT_EQ(run(1, {check([&] {
                          tag_box = "dialog_out(" + message(140) + "|" + message(141) + ")\n";
                          trait_box = "dialog_out(" + message(148) + "|" + message(149) + ")\n";
                      }),
                      key(536 + 5), box_answer(27), key(555 + 7), box_answer(27),
                      check([] {
                          EXPECT_EQ(skill_tagged_test(5), 0);
                          EXPECT_EQ(trait_is_selected(7), 0);
                      }),
                      // Dropping a tag frees one, and a trait the same.
                      key(536 + 3), key(536 + 5), key(555 + 1), key(555 + 7),
                      check([] {
                          EXPECT_EQ(skill_tagged_test(5), 1);
                          EXPECT_EQ(skill_tagged_test(3), 0);
                          int first = -1;
                          int second = -1;
                          trait_get_selected(&first, &second);
                          EXPECT_EQ(first, 2) << "the second trait moved up";
                          EXPECT_EQ(second, 7);
                      }),
                      key(27)}),
              1);
    // Exactly two boxes in the order of the keys; a box during the later exchange would appear
    // here as a third.
    EXPECT_EQ(boxes(), tag_box + trait_box);
}

TEST_F(Editor, FreeTagsNeverFallBelowZero) {
    // Only the fourth slot filled: counted from the last slot back, no slot
    // is free.
    const int tags[4] = {-1, -1, -1, 9};
    skill_tagged_set(tags, 4);
    run(1, {check([] { EXPECT_EQ(g_edit.free_tags, 0); }), key(27)});
    // With all four slots empty, creation shows 4 - 1 = 3, while the sheet counts all four.
    const int none[4] = {-1, -1, -1, -1};
    skill_tagged_set(none, 4);
    run(1, {check([] { EXPECT_EQ(g_edit.free_tags, 3) << "creation keeps the fourth for the perk"; }), key(27)});
    run(0, {check([] { EXPECT_EQ(g_edit.free_tags, 4); }), key(27)});
}

TEST_F(Editor, APointBoughtInAnEarlierVisitCannotBeSold) {
    stat_pc_set(kPcStatUnspentSkillPoints, 3);
    // Row 61 is the first skill, and the cursor is put on the same skill, so '+' and '-' act on
    // skill 0.
    g_edit_lasting.selection = 61;
    g_edit_lasting.skill_cursor = 0;
    const int before = skill_value(obj_dude, 0);
    // Bought and sold back in one visit; bought again and kept.
    EXPECT_EQ(run(0, {key('+'), key('-'), check([&] { EXPECT_EQ(skill_value(obj_dude, 0), before); }), key('+'),
                      key('d')}),
              0);
    EXPECT_GT(skill_value(obj_dude, 0), before);
    EXPECT_EQ(boxes(), "");
    const int bought = skill_value(obj_dude, 0);
    std::string expected;
    // The second visit starts from the values the first one kept, and these are now the lowest the
    // skill may go. The same '-' that worked within one visit is answered with a box titled with
    // the skill's name.
    EXPECT_EQ(run(0, {check([&] {
                          expected = "dialog_out(" + std::string(skill_name(0)) + ":|" + message(134) + "|" +
                                     message(135) + ")\n";
                      }),
                      key('-'), box_answer(27), key('d')}),
              0);
    EXPECT_EQ(skill_value(obj_dude, 0), bought);
    EXPECT_EQ(boxes(), expected);
}

TEST_F(Editor, CancelRestoresEverythingTheBackupHoldsPerkRanksIncluded) {
    stat_pc_set(kPcStatLevel, 3);
    stat_pc_set(kPcStatUnspentSkillPoints, 4);
    g_edit_lasting.last_level = 2;
    g_edit_lasting.free_perk = 0;
    // Ranks are recorded for every perk, since the test does not fix which perk Enter will take.
    int ranks_before[kEditPerkCount];
    for (int perk = 0; perk < kEditPerkCount; ++perk) ranks_before[perk] = perk_rank(obj_dude, perk);
    // A copy of the data, not a pointer to it, because the editor changes the prototype in place
    // during the run.
    const CritterData before = [] {
        Proto* proto = nullptr;
        proto_ptr(obj_dude->pid, &proto);
        return proto->critter.data;
    }();
    int taken = 0;
    // The level's perk choice is taken with Enter, a point is spent, and
    // the sheet is cancelled.
    EXPECT_EQ(run(0, {{[] { return top_is(573); }, [] { input_post_event(13); }},
                      check([&] {
                          // The difference is summed over all perks: 1 means that just one rank
                          // was gained, whichever perk it was. Without this count the restored
                          // ranks would prove nothing.
                          for (int perk = 0; perk < kEditPerkCount; ++perk) taken += perk_rank(obj_dude, perk) - ranks_before[perk];
                          EXPECT_EQ(g_edit_lasting.free_perk, 0);
                      }),
                      key(27)}),
              1);
    EXPECT_EQ(taken, 1) << "a perk was taken in the run";
    for (int perk = 0; perk < kEditPerkCount; ++perk) EXPECT_EQ(perk_rank(obj_dude, perk), ranks_before[perk]) << perk;
    Proto* proto = nullptr;
    ASSERT_EQ(proto_ptr(obj_dude->pid, &proto), 0);
    // The whole block is compared byte for byte, so fields that no other line here names are
    // covered too.
    EXPECT_EQ(std::memcmp(&proto->critter.data, &before, sizeof before), 0);
    // The points granted for the new level are withdrawn along with the perk, which leaves the 4
    // held before.
    EXPECT_EQ(stat_pc_get(kPcStatUnspentSkillPoints), 4);
    // Back at 2 and not 3, so the level still counts as new and is handled again the next time the
    // sheet opens.
    EXPECT_EQ(g_edit_lasting.last_level, 2);
    EXPECT_EQ(g_edit_lasting.free_perk, 0);
}

TEST_F(Editor, ACancelledPerkChoiceIsOfferedAgainAtTheNextOpening) {
    stat_pc_set(kPcStatLevel, 3);
    g_edit_lasting.last_level = 2;
    g_edit_lasting.free_perk = 0;
    const Step cancel_dialog = {[] { return top_is(573); }, [] { input_post_event(27); }};
    EXPECT_EQ(run(0, {cancel_dialog, key('d')}), 0);
    EXPECT_EQ(g_edit_lasting.free_perk, 1);
    // The first run already moved last_level to 3, so no level is gained here; the pending
    // free_perk alone makes the dialog open.
    EXPECT_EQ(run(0, {cancel_dialog, key('d')}), 0) << "the dialog opened again at the same level";
    EXPECT_EQ(g_edit_lasting.free_perk, 1);
}

TEST_F(Editor, PrintingIntoAnExistingFileAsksFirstAndNoWritesNothing) {
    // Files the game writes go to its patch folder.
    make_host_dirs("data");
    write_host_file("data/SHEET.TXT", "kept\n");
    // The typed name has no ending; the game adds .TXT, which is how it meets the file written
    // above. After 'n' the editor is on top again and Esc leaves it.
    EXPECT_EQ(run(0, {key('p'), save_as("SHEET"), box_answer('n'), key(27)}), 1);
    EXPECT_EQ(read_host_file("data/SHEET.TXT"), std::vector<uint8_t>({'k', 'e', 'p', 't', '\n'}));
    EXPECT_NE(boxes().find("SHEET.TXT"), std::string::npos) << boxes();
    // After 'y' one more box follows the printing, and it has to be dismissed before the editor
    // can take its Esc.
    EXPECT_EQ(run(0, {key('p'), save_as("SHEET"), box_answer('y'), box_answer(27), key(27)}), 1);
    // The old content was five bytes, so a size above 100 shows that it was replaced.
    EXPECT_GT(read_host_file("data/SHEET.TXT").size(), 100u) << "yes writes the sheet";
}

TEST_F(Editor, ALoadThatFailsRestoresTheBackupAndThePointsHeldBeforeIt) {
    // A value set on purpose, so that points reset by the failed load would show as something
    // other than 3.
    CharEditSetCharacterPoints(3);
    // The only character file of the list, and one that does not load.
    make_host_dirs("data");
    write_host_file("data/BROKEN.GCD", "no\n");
    const int strength = stat_base_value(obj_dude, kStatStrength);
    std::string expected;
    // The options menu is known by its width of 156. The file list is answered, the failure box
    // dismissed, and then the menu is on top again and needs its own Esc. The checks come before
    // the editor's cancel, which restores the character too and would hide a failed load that did
    // not.
    EXPECT_EQ(run(1, {check([&] { expected = "dialog_out(" + message(612) + "BROKEN.GCD!)\n"; }), key('o'),
                      {[] { return top_is(156); }, [] { input_post_event('l'); }}, box_answer(500),
                      box_answer(27),
                      {[] { return top_is(156); }, [] { input_post_event(27); }},
                      check([&] {
                          EXPECT_STREQ(critter_display_name(obj_dude), "Borun");
                          EXPECT_EQ(stat_base_value(obj_dude, kStatStrength), strength);
                          EXPECT_EQ(CharEditCharacterPoints(), 3);
                      }),
                      key(27)}),
              1);
    EXPECT_EQ(boxes(), expected);
}

TEST_F(Editor, TheKarmaFolderShowsItsRowsByTheirVariables) {
    struct Case {
        const char* what;
        int karma, mood, temple;
        bool temple_known;
        int rows;
    };
    // The sample's table: the karma (variable 0) and the keeper's mood
    // (variable 2); titles from -5 up.
    const Case cases[] = {
        {"karma alone", 0, 0, 0, false, 1},
        {"karma below every title", -6, 0, 0, false, 0},
        {"the mood set", 10, 3, 0, false, 2},
        {"a known town: heading and row", 10, 0, 15, true, 3},
    };
    for (const Case& c : cases) {
        game_set_global_var(0, c.karma);
        game_set_global_var(2, c.mood);
        // The second argument lists the known towns by index: town 0 here, or none.
        ASSERT_TRUE(worldmap_fixture_load({}, c.temple_known ? std::vector<int>{0} : std::vector<int>{}));
        int rows = -1;
        run(0, {check([&] {
                    // Folder and drawing are set inside the run, and the row count is read there
                    // too, right after the drawing that produces it.
                    g_edit_lasting.folder = kEditFolderKarma;
                    editor_draw_folder();
                    rows = g_edit.folder_row_count;
                }),
                key(27)});
        EXPECT_EQ(rows, c.rows) << c.what;
    }
}

// The fixed character of the golden sheet: Borun with his two traits, a
// perk of rank 2 and one of rank 1, karma and the keeper's mood, the temple
// known and liked, an addiction, kills of two kinds and a few stones.
void golden_character() {
    // A failed ASSERT ends this function alone; the calling test goes on, so its later checks may
    // fail as a consequence.
    ASSERT_EQ(proto_dude_init("premade\\combat.gcd"), 0);
    ASSERT_EQ(perk_add_force(obj_dude, 3), 0);
    ASSERT_EQ(perk_add_force(obj_dude, 3), 0);
    ASSERT_EQ(perk_add_force(obj_dude, 10), 0);
    game_set_global_var(0, 12);
    game_set_global_var(2, 4);
    game_set_global_var(47, 15);
    game_set_global_var(22, 1);
    ASSERT_TRUE(worldmap_fixture_load({}, {0}));
    critter_kill_count_inc(1);
    critter_kill_count_inc(4);
    critter_kill_count_inc(4);
    stat_pc_set(kPcStatExperience, 12345);
    // The levels reached are handled: no perk choice opens.
    g_edit_lasting.last_level = stat_pc_get(kPcStatLevel);
    g_edit_lasting.free_perk = 0;
    Object* stone = nullptr;
    ASSERT_EQ(obj_create_from_pid(&stone, 1), 0);
    ASSERT_EQ(obj_unlink_from_tile(stone, nullptr), 0);  // the inventory holds it
    // The stones go in as one entry of 1234 pieces.
    ASSERT_EQ(item_add(obj_dude, stone, 1234), 0);
    // Forty days, 13 hours and 5 minutes at ten ticks a second: 35,031,000 ticks. The clock is set
    // so that the printed date and time do not depend on the run.
    game_clock_set_ticks(864000 * 40 + 36000 * 13 + 600 * 5);
}

TEST_F(Editor, ThePrintedSheetEqualsTheGoldenText) {
    // The area names come from the map's texts.
    ASSERT_EQ(map_init(), 0);
    golden_character();
    int printed = -1;
    // The sheet is printed to a fixed name without the save dialog, but still within a run.
    run(0, {check([&] { printed = editor_print_sheet_to("GOLDEN.TXT"); }), key(27)});
    ASSERT_EQ(printed, 0);
    const std::vector<uint8_t> sheet = read_host_file("data/GOLDEN.TXT");
    // The expected text comes from the source tree, the printed one from the folder the game
    // writes to. A deliberate change to the sheet's layout or to golden_character() needs a new
    // fixture.
    const std::vector<uint8_t> golden = read_host_file(std::string(dunmarl2_source_dir) + "/tests/fixtures/editor/sheet.txt");
    EXPECT_EQ(std::string(sheet.begin(), sheet.end()), std::string(golden.begin(), golden.end()));
    map_exit();
}

// The perk dialog at level 12: the keys that put the cursor on the perk in
// the name-sorted list of what is available, then Enter.
std::vector<int> keys_choosing(int perk) {
    int perks[kEditPerkCount];
    const int count = perk_list_available(obj_dude, perks);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(perk_name(perks[i]));
    const std::string wanted = perk_name(perk);
    // The names are sorted the way the dialog lists them, since the number of steps down depends
    // on the position. A perk listed third gives Down, Down, Enter.
    std::stable_sort(names.begin(), names.end());
    std::vector<int> keys;
    for (const std::string& name : names) {
        if (name == wanted) {
            keys.push_back(13);
            return keys;
        }
        keys.push_back(336);
    }
    // The failure names the perk that was not available. The empty list then leaves the dialog
    // without answers for it.
    ADD_FAILURE() << "perk " << perk << " is not offered";
    return {};
}

// Puts the character one level short of having level 12 handled. Level 12 brings a perk choice, so
// the dialog opens at the start of the next run.
class EditorPerks : public Editor {
 protected:
    void SetUp() override {
        Editor::SetUp();
        stat_pc_set(kPcStatLevel, 12);
        g_edit_lasting.last_level = 11;
        g_edit_lasting.free_perk = 0;
    }
    // Lists opened from a perk have the same width of 573, so this condition serves for them as
    // well as for the perk list itself.
    static Step in_dialog(int code) {
        return {[] { return top_is(573); }, [code] { input_post_event(code); }};
    }
    std::vector<Step> choosing(int perk) {
        std::vector<Step> list;
        for (int code : keys_choosing(perk)) list.push_back(in_dialog(code));
        return list;
    }
};

TEST_F(EditorPerks, TheExtraLifePerkRaisesTheHitPointBonusAndTheHitPoints) {
    // Both values are taken before the run: the perk must raise the maximum through the bonus and
    // the current hit points by the same 4, so that no damage seems to appear.
    const int bonus = stat_bonus_value(obj_dude, kStatMaxHitPoints);
    const int hp = critter_current_hp(obj_dude);
    std::vector<Step> list = choosing(28);
    list.push_back(key('d'));
    EXPECT_EQ(run(0, list), 0);
    EXPECT_EQ(perk_rank(obj_dude, 28), 1);
    EXPECT_EQ(stat_bonus_value(obj_dude, kStatMaxHitPoints), bonus + 4);
    EXPECT_EQ(critter_current_hp(obj_dude), hp + 4);
    EXPECT_EQ(g_edit_lasting.free_perk, 0);
}

TEST_F(EditorPerks, CancellingTheExtraTagRemovesThePerkAndKeepsTheChoicePending) {
    // The four slots are recorded before the run, because cancelling must leave every one of them
    // as it was.
    int tags_before[4];
    skill_tagged_get(tags_before, 4);
    std::vector<Step> list = choosing(51);
    list.push_back(in_dialog(27));  // the tag list
    list.push_back(key('d'));
    EXPECT_EQ(run(0, list), 0);
    EXPECT_EQ(perk_rank(obj_dude, 51), 0);
    EXPECT_EQ(g_edit_lasting.free_perk, 1);
    int tags[4];
    skill_tagged_get(tags, 4);
    EXPECT_TRUE(std::equal(tags, tags + 4, tags_before));
    // Taken again, the first untagged skill by name goes into the fourth slot.
    list = choosing(51);
    list.push_back(in_dialog(13));
    list.push_back(key('d'));
    // Level 12 counts as handled, so the pending choice opens the dialog, not a new level.
    g_edit_lasting.last_level = 12;
    EXPECT_EQ(run(0, list), 0);
    EXPECT_EQ(perk_rank(obj_dude, 51), 1);
    EXPECT_EQ(g_edit_lasting.free_perk, 0);
    skill_tagged_get(tags, 4);
    EXPECT_NE(tags[3], -1);
    // The search covers the first three slots, and reaching their end means the new tag is not
    // among them.
    EXPECT_TRUE(std::find(tags_before, tags_before + 3, tags[3]) == tags_before + 3) << "a skill not tagged before";
}

TEST_F(EditorPerks, TheTraitExchangeNeverOffersATraitHeldWhenTheEditorOpened) {
    // Borun holds traits 5 and 6. Each way through the exchange: drop the
    // first by name and take the first, or the last, offered.
    for (int last : {0, 1}) {
        // A fresh Borun for each round, as the first round changes his traits for good.
        ASSERT_EQ(proto_dude_init("premade\\combat.gcd"), 0);
        stat_pc_set(kPcStatLevel, 12);
        g_edit_lasting.last_level = 11;
        g_edit_lasting.free_perk = 0;
        std::vector<Step> list = choosing(52);
        list.push_back(in_dialog(13));  // the held trait to lose
        // End jumps to the last entry, so the two rounds try both ends of the offered list, where
        // a trait that should be left out might still stand.
        if (last) list.push_back(in_dialog(335));
        list.push_back(in_dialog(13));  // the new one
        list.push_back(key('d'));
        EXPECT_EQ(run(0, list), 0);
        int first = -1;
        int second = -1;
        trait_get_selected(&first, &second);
        // Dropping either trait leaves the other in the first slot, and the new one goes into the
        // second. A second slot of -1 would mean that nothing was taken.
        EXPECT_TRUE(first == 5 || first == 6) << "one kept: " << first;
        EXPECT_NE(second, 5);
        EXPECT_NE(second, 6);
        EXPECT_NE(second, -1);
        EXPECT_EQ(perk_rank(obj_dude, 52), 1);
    }
    // Cancelling the second list gives the traits back and the perk up.
    ASSERT_EQ(proto_dude_init("premade\\combat.gcd"), 0);
    stat_pc_set(kPcStatLevel, 12);
    g_edit_lasting.last_level = 11;
    g_edit_lasting.free_perk = 0;
    std::vector<Step> list = choosing(52);
    // The first list is answered, so a trait has already been given up when the second is
    // cancelled; both must come back in their old slots, and the choice stays open.
    list.push_back(in_dialog(13));
    list.push_back(in_dialog(27));
    list.push_back(key('d'));
    EXPECT_EQ(run(0, list), 0);
    int first = -1;
    int second = -1;
    trait_get_selected(&first, &second);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, 6);
    EXPECT_EQ(perk_rank(obj_dude, 52), 0);
    EXPECT_EQ(g_edit_lasting.free_perk, 1);
}

TEST_F(Editor, AKillsFolderOfMoreThanNineKindsScrollsAndTheSelectedRowKeepsItsEntry) {
    // One kill of each of twelve kinds gives twelve rows, three more than fit at once.
    for (int kind = 0; kind < 12; ++kind) critter_kill_count_inc(kind);
    int first_before = -1;
    int rows = 0;
    run(0, {check([&] {
                g_edit_lasting.folder = kEditFolderKills;
                // Row 10 is the first line of the folder, so 12 is the third.
                g_edit_lasting.selection = 12;  // the third row
                editor_draw_folder();
                rows = g_edit.folder_row_count;
                first_before = g_edit.folder_first[kEditFolderKills];
            }),
            key(17001), key(17001),
            check([] {
                // Two scrolls bring the third entry to the top line, and the selection follows it
                // from 12 to 10, the lowest row number it can have.
                EXPECT_EQ(g_edit.folder_first[kEditFolderKills], 2);
                EXPECT_EQ(g_edit_lasting.selection, 10) << "the row moved up with its entry";
            }),
            // Down goes on while the rows reach the first visible one + 9.
            key(17001), key(17001), key(17001),
            check([] { EXPECT_EQ(g_edit.folder_first[kEditFolderKills], 4) << "the last row stays in view"; }),
            key(17000),
            check([] {
                EXPECT_EQ(g_edit.folder_first[kEditFolderKills], 3);
                EXPECT_EQ(g_edit_lasting.selection, 11) << "up moves the row down with its entry";
            }),
            key(27)});
    EXPECT_EQ(rows, 12);
    EXPECT_EQ(first_before, 0);
}

// On the sheet the skill-point slider stands beside the skill cursor's row;
// when the cursor moves on, nothing of it stays beside the row it left.
TEST_F(Editor, TheSkillSliderLeavesNothingBehindWhenTheCursorMoves) {
    std::vector<unsigned char> before, after;
    // The slider's column, as the screen shows it and as the background has it.
    auto column = [](std::vector<unsigned char>* out, bool background) {
        out->clear();
        const EditorPicture& back = g_edit.background;
        for (int y = 0; y < 260; y++) {
            for (int x = 592; x < 614; x++) {
                out->push_back(background ? back.data[y * back.width + x] : g_edit.buffer[y * 640 + x]);
            }
        }
    };
    // The first row is selected and drawn to put the slider in its highest place, where any
    // remains would be found later.
    run(0, {check([] {
                g_edit_lasting.selection = 61;
                g_edit_lasting.skill_cursor = 0;
                editor_draw_skills(-1);
            }),
            // Down to the sixth skill: the slider now beside that row.
            key(336), key(336), key(336), key(336), key(336),
            check([&] {
                // Checked first, because the height computed below is right for the sixth skill
                // alone.
                ASSERT_EQ(g_edit_lasting.skill_cursor, 5);
                // The slider's own place now holds it; above it the column is bare.
                const int top = 27 + 5 * 195 / 18 - 4;
                column(&after, false);
                column(&before, true);
                for (int y = 0; y < top; y++) {
                    for (int x = 0; x < 614 - 592; x++) {
                        ASSERT_EQ(after[y * 22 + x], before[y * 22 + x]) << "a piece of the slider at " << x + 592 << ","
                                                                         << y;
                    }
                }
            }),
            key(27)});
}

// A skill's card: beside the title, in its smaller font, "Base:", the
// skill's base value and its formula, all of it on the card.
TEST_F(Editor, EverySkillsFormulaFitsBesideItsTitleOnTheCard) {
    // No editor runs in this test, so the message file is loaded into a list of its own. That list
    // is released after the loop, since the text in base is used until then.
    MessageList editor_messages{};
    ASSERT_EQ(message_init(&editor_messages), 1);
    ASSERT_EQ(message_load(&editor_messages, "game\\editor.msg"), 1);
    MessageListItem base;
    base.number = 137;
    ASSERT_EQ(message_search(&editor_messages, &base), 1);
    // The card's title font and its second text's.
    const int font = text_get_font();
    const int kFontLarge = 104;
    const int kFontNormal = 101;
    for (int skill = 0; skill < 18; skill++) {
        // A width is measured in the current font, so each text needs its own font set before it:
        // the large one for the title, the normal one for the rest.
        text_set_font(kFontLarge);
        const int title = text_string_width(skill_name(skill));
        text_set_font(kFontNormal);
        char second[96];
        std::snprintf(second, sizeof second, "%s %d%% %s", base.text, skill_base_value(skill),
                      skill_attribute_text(skill));
        // Title, a gap of 8 and the second text must fit in 265 pixels together, so a skill with a
        // long name leaves less room for its formula.
        EXPECT_LE(title + 8 + text_string_width(second), 265) << skill_name(skill) << " " << second;
    }
    text_set_font(font);
    message_exit(&editor_messages);
}

// The card's description wraps beside its picture and never writes into
// it, whatever the picture: drawn with a long text, the picture's side of
// the card reads as it does with no text at all.
TEST_F(Editor, TheCardsTextStaysBesideEveryPicture) {
    const std::string text =
        "The keeper's count of your level, the temple's measure of what you have done and of what is still to come.";
    int pictures = 0;
    run(0, {check([&] {
                // Every picture number up to 199 is tried. A number without a picture returns
                // null, and is skipped without an unlock.
                for (int art = 0; art < 200; art++) {
                    CacheEntry* handle = nullptr;
                    int width = 0;
                    int height = 0;
                    if (art_lock_frame_data_and_size(art_id(kArtTypeSkilldex, art, 0, 0, 0), &handle, &width,
                                                     &height) == nullptr) {
                        continue;
                    }
                    // The lock served to find out whether the picture exists, and is given back at
                    // once, before the card is drawn with it.
                    art_unlock(handle);
                    pictures++;
                    // Draws the card with the given description and copies columns 484 to 613 of
                    // rows 309 to 446, the side where the picture stands.
                    auto side = [&](const std::string& description) {
                        editor_set_card(art, "Level", description.c_str());
                        editor_draw_card();
                        std::vector<unsigned char> pixels;
                        for (int y = 309; y < 447; y++) {
                            for (int x = 484; x < 614; x++) pixels.push_back(g_edit.buffer[y * 640 + x]);
                        }
                        return pixels;
                    };
                    // The same picture and title without a description serve as the reference, so
                    // any difference comes from the text.
                    const std::vector<unsigned char> bare = side("");
                    EXPECT_EQ(side(text), bare) << "the text runs into picture " << art;
                }
            }),
            key(27)});
    // Keeps the test from passing without having compared anything, as it would if no picture
    // could be found.
    EXPECT_GT(pictures, 10);
}
