/*
 * Runs the message box and the load and save dialogs without a user, by feeding them scripted
 * input. These calls block until they are answered, so a test first loads a list of steps, and
 * run_steps, registered as a background process, plays them from inside the dialog's own input
 * polling. A step waits for its condition, then acts, usually by posting a key or button code. The
 * art is written as solid frames of known size and colour, so a test can tell the chosen layout
 * from the window's width and its pixels. After the call the tests check the answer, how many
 * steps were used and that no window is left.
 */
#include "game/dbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/plat_test.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/win.h"
#include "tests/game/game_test_util.h"

namespace {

// Each picture one colour of its own.
enum : uint8_t {
    // These stay apart from the button colours 40 to 45 in write_dialog_art and from the text
    // colours 215 and 216, so one pixel tells which picture or text covers it.
    kSmallBack = 60,
    kLargeBack = 61,
    kPlate = 62,
    kLoadBack = 63,
    kSaveBack = 64,
};

// Returns void because ASSERT_EQ leaves the function with a plain return.
void write_art(int index, const FrmFrameDesc& frame) {
    ASSERT_EQ(frmfile_write_file(artlst_path(".", kArtTypeInterface, "if" + std::to_string(index) + ".frm"),
                                 frmfile_single(frame)),
              0);
}

void write_dialog_art() {
    ArtLstTree tree;
    // Art is found by its place in this list, so 230 names are needed to reach index 225, though
    // only the frames written below exist as files.
    for (int i = 0; i < 230; ++i) tree.entries[kArtTypeInterface].push_back("if" + std::to_string(i) + ".frm");
    tree.critters = {{"hmjmps"}};
    ASSERT_EQ(artlst_write_tree(".", tree), 0);
    make_host_dirs(artlst_path(".", kArtTypeInterface, ""));
    write_art(8, frmfile_solid_frame(15, 15, 40));
    write_art(9, frmfile_solid_frame(15, 15, 41));
    write_art(209, frmfile_solid_frame(100, 24, kPlate));
    write_art(218, frmfile_solid_frame(240, 120, kSmallBack));
    write_art(217, frmfile_solid_frame(300, 140, kLargeBack));
    write_art(224, frmfile_solid_frame(280, 220, kLoadBack));
    write_art(225, frmfile_solid_frame(280, 246, kSaveBack));
    // The remainder gives each of the four its own colour: 181 gets 43, 182 gets 44, 199 gets 45
    // and 200 gets 42.
    for (int i : {181, 182, 199, 200}) write_art(i, frmfile_solid_frame(16, 12, uint8_t(42 + i % 4)));
}

// One scripted move: run_steps asks when on each poll until it holds, then calls act once and goes
// on to the next step.
struct Step {
    std::function<bool()> when;
    std::function<void()> act;
};
std::vector<Step> g_steps;
size_t g_next = 0;
int g_polls = 0;

void run_steps() {
    ++g_polls;
    // Takes at most one step per poll, so codes from two steps are never posted in the same call.
    // g_next moves on before act runs, and the size check makes a finished script do nothing.
    if (g_next < g_steps.size() && g_steps[g_next].when()) g_steps[g_next++].act();
}

// Gives the first id of the top-down list, or -1 when there is none; the tests take -1 as proof
// that a dialog removed its window.
int top_window() {
    int ids[64];
    return win_ids_top_down(ids, 64) > 0 ? ids[0] : -1;
}
bool box_up() { return top_window() > 0; }

Step post(int code) {
    return {box_up, [code] { input_post_event(code); }};
}
// The code carries no position, so the pointer is placed before it is posted. No button press is
// simulated.
Step click(int x, int y, int code) {
    return {box_up, [=] {
                mouse_set_position(x, y);
                input_post_event(code);
            }};
}

class Dbox : public testing::Test {
 protected:
    void SetUp() override {
        game_shell_start();
        // The list and frames must be on disk before art_init runs.
        write_dialog_art();
        ASSERT_EQ(art_init(), 0);
        // Emptied before run_steps is registered, because steps left by an earlier test may hold
        // references to locals that are gone.
        g_steps.clear();
        g_next = 0;
        input_add_background_process(run_steps);
        plat_test_step_clock(1);
    }
    // Undoes SetUp in reverse order, so run_steps is removed before the art and the shell it may
    // touch through the windows go away.
    void TearDown() override {
        plat_test_step_clock(0);
        input_remove_background_process(run_steps);
        art_exit();
        game_shell_stop();
    }
    // Call it just before the dialog it is meant for. Resetting g_next lets a test compare it
    // afterwards with the number of steps given.
    static void steps(std::vector<Step> list) {
        g_steps = std::move(list);
        g_next = 0;
        g_polls = 0;
    }
    // Shows the box and reads its window when it is up.
    struct Shown {
        int answer = -2;
        int width = 0;
        int height = 0;
        std::vector<uint8_t> pixels;
    };
    // The pixels are copied while the box is up, since its buffer is gone once dialog_out returns.
    // The step may hold shown by reference because dialog_out runs it before returning. The key
    // must be one that closes this box: it is the only step, so nothing else would end the call.
    static Shown show(const char* title, const char** lines, int count, const char* second, int flags, int key) {
        Shown shown;
        steps({{box_up,
                [&shown, key] {
                    const int id = top_window();
                    shown.width = win_get_width(id);
                    shown.height = win_get_height(id);
                    const uint8_t* buffer = win_get_buf(id);
                    shown.pixels.assign(buffer, buffer + size_t(shown.width) * shown.height);
                    input_post_event(key);
                }}});
        shown.answer = dialog_out(title, lines, count, 100, 100, 215, second, 216, flags);
        return shown;
    }
};

TEST_F(Dbox, TheLayoutFollowsTheFlagsTheWidthAndTheCount) {
    const char* six[] = {"a", "b", "c", "d", "e", "f"};
    const char* five[] = {"a", "b", "c", "d", "e"};
    struct Case {
        const char* what;
        const char** lines;
        int count;
        const char* title;
        const char* second;
        int flags;
        int width;
    };
    // Width 240 means the small background and 300 the large one. A title counts like a line, so
    // five lines and a title go large just as six lines do. kDialogOutNeverLarge keeps six lines
    // small, but gives way to a second label or to yes/no, which need room for two buttons.
    const Case cases[] = {
        {"five short lines", five, 5, nullptr, nullptr, 0, 240},
        {"six short lines", six, 6, nullptr, nullptr, 0, 300},
        {"five lines and a title", five, 5, "T", nullptr, 0, 300},
        {"six lines, never large", six, 6, nullptr, nullptr, kDialogOutNeverLarge, 240},
        {"asked large", five, 1, nullptr, nullptr, kDialogOutLarge, 300},
        {"a second label", five, 1, nullptr, "MORE", kDialogOutNeverLarge, 300},
        {"yes/no", five, 1, nullptr, nullptr, kDialogOutYesNo | kDialogOutNeverLarge, 300},
    };
    for (const Case& c : cases) {
        const Shown shown = show(c.title, c.lines, c.count, c.second, c.flags, 27);
        EXPECT_EQ(shown.width, c.width) << c.what;
        EXPECT_EQ(shown.answer, 0) << c.what;
        EXPECT_EQ(top_window(), -1) << c.what << ": the box is gone";
    }
}

TEST_F(Dbox, AYesNoBoxAnswersByKeysAndButtons) {
    const struct {
        int code;
        // 500 and 501 are the codes of the first and second button; 13 answers as the first and 27
        // as the second.
        int answer;
    } cases[] = {{'y', 1}, {'Y', 1}, {13, 1}, {500, 1}, {'n', 0}, {'N', 0}, {27, 0}, {501, 0}};
    const char* line[] = {"Sure?"};
    for (const auto& c : cases) {
        EXPECT_EQ(show(nullptr, line, 1, nullptr, kDialogOutYesNo, c.code).answer, c.answer) << c.code;
    }
    // A plain box takes no letters: 'y' waits, Esc answers.
    steps({post('y'), post(27)});
    EXPECT_EQ(dialog_out(nullptr, line, 1, 100, 100, 215, nullptr, 216, 0), 0);
    // The second step needs the box still up, so both steps taken means that 'y' did not close it.
    EXPECT_EQ(g_next, 2u);
    // A quitting game answers 1.
    steps({{box_up, [] { game_loop_exit = 1; }}});
    EXPECT_EQ(dialog_out(nullptr, line, 1, 100, 100, 215, nullptr, 216, 0), 1);
    // The flag is global; left set, it would end later dialogs too.
    game_loop_exit = 0;
}

// The rows of the box that hold the colour, top to bottom.
std::vector<int> rows_with(const std::vector<uint8_t>& pixels, int width, uint8_t colour) {
    std::vector<int> rows;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const int row = int(i / size_t(width));
        // Pixels are scanned row by row, so equal rows come together and comparing with the last
        // one kept is enough to avoid duplicates.
        if (pixels[i] == colour && (rows.empty() || rows.back() != row)) rows.push_back(row);
    }
    return rows;
}

TEST_F(Dbox, ALongLineWrapsButTheCentringCountsItAsOne) {
    text_set_font(101);
    const int line_height = text_line_height();
    ASSERT_GT(line_height, 0);
    // Words enough for three pieces of the large box's width minus 26.
    std::string words;
    while (text_string_width(words.c_str()) < 2 * (300 - 26) + 30) words += "word ";
    const char* lines[] = {words.c_str()};
    const Shown shown = show(nullptr, lines, 1, nullptr, kDialogOutLarge, 27);
    const std::vector<int> rows = rows_with(shown.pixels, shown.width, 216);
    ASSERT_FALSE(rows.empty());
    // Centred as one line: the first piece starts at 27 + 6 h / 2 - h / 2.
    EXPECT_GE(rows.front(), 27 + (line_height * 6) / 2 - line_height / 2);
    EXPECT_LT(rows.front(), 27 + (line_height * 6) / 2 - line_height / 2 + line_height);
    EXPECT_GE(rows.back(), rows.front() + 2 * line_height) << "three pieces drawn";
    // The record has an empty title before the bar and the text once, not cut into its pieces.
    EXPECT_EQ(dbox_shown(), std::vector<std::string>({"|" + words}));
}

TEST_F(Dbox, TwentyLinesAreCutToTheWindow) {
    // Sized in full beforehand: growing the vector would move the strings and leave the pointers
    // in lines dangling.
    std::vector<std::string> texts(20);
    std::vector<const char*> lines;
    for (int i = 0; i < 20; ++i) {
        texts[size_t(i)] = "line " + std::to_string(i);
        lines.push_back(texts[size_t(i)].c_str());
    }
    // The window's buffer is guarded by the allocator; a line above its top
    // would write before it.
    const Shown shown = show("Title", lines.data(), 20, nullptr, 0, 27);
    EXPECT_EQ(shown.answer, 0);
    const std::vector<int> rows = rows_with(shown.pixels, shown.width, 216);
    ASSERT_FALSE(rows.empty()) << "the lines that fit are drawn";
    EXPECT_GE(rows.front(), 0);
    EXPECT_LT(rows.back(), shown.height);
}

TEST_F(Dbox, NoButtonsWithASecondLabelBuildsOnlyItAtTheFirstPlace) {
    const char* line[] = {"x"};
    // The second label alone gives a button that answers 501 with 0, and it also makes the box
    // large.
    const Shown shown = show(nullptr, line, 1, "OK", kDialogOutNoButtons, 501);
    EXPECT_EQ(shown.answer, 0);
    ASSERT_EQ(shown.width, 300);
    // The plate at the large layout's first place (37, 98) and nowhere
    // right of it.
    EXPECT_EQ(shown.pixels[size_t(98 + 1) * 300 + 37 + 1], kPlate);
    // One plate width of 100 and a gap of 24 further right, x = 162, is where a second plate would
    // show.
    EXPECT_NE(shown.pixels[size_t(98 + 1) * 300 + 37 + 100 + 24 + 1], kPlate);
    // Nor does 500 answer: no first button exists, so 500 is not ours; Esc is.
    const Shown plain = show(nullptr, line, 1, nullptr, kDialogOutNoButtons, 27);
    EXPECT_NE(plain.pixels[size_t(81 + 1) * 240 + (240 - 100) / 2 + 1], kPlate) << "no plate without buttons";
}

TEST_F(Dbox, AMissingMessageFileOrArtGivesMinusOneAndLeavesNothing) {
    std::remove("text/english/game/DBOX.MSG");
    const char* line[] = {"x"};
    EXPECT_EQ(dialog_out("T", line, 1, 10, 10, 215, nullptr, 216, 0), -1);
    EXPECT_EQ(top_window(), -1);
    char name[kFileDialogNameSize] = "x";
    EXPECT_EQ(file_dialog_load(nullptr, nullptr, name, 0, 10, 10), -1);
    EXPECT_EQ(top_window(), -1);
    // Restored so that the next failure can only come from the missing picture.
    game_write_message_file("DBOX.MSG", kGameDboxMessages);
    std::remove(artlst_path(".", kArtTypeInterface, "if217.frm").c_str());
    // Empties the cache, so a copy of if217 loaded earlier cannot stand in for the removed file.
    art_flush();
    EXPECT_EQ(dialog_out("T", line, 1, 10, 10, 215, nullptr, 216, kDialogOutLarge), -1);
    EXPECT_EQ(top_window(), -1);
    // Nothing stays locked: the cache can be emptied.
    EXPECT_EQ(art_flush(), 0);
}

// ---- file dialogs -----------------------------------------------------

struct Names {
    // Owns the texts and offers them as the char** the dialogs take. The pointers are taken once
    // the strings are in their final place; a copy of this struct would still point into the
    // original's strings.
    std::vector<std::string> texts;
    std::vector<char*> pointers;
    explicit Names(std::vector<std::string> list) : texts(std::move(list)) {
        for (std::string& t : texts) pointers.push_back(t.data());
    }
    char** data() { return pointers.empty() ? nullptr : pointers.data(); }
    int count() const { return int(pointers.size()); }
};

TEST_F(Dbox, TheSaveFieldCutsTypesFiltersAndDeletes) {
    struct Case {
        const char* what;
        const char* initial;
        std::vector<int> keys;
        int result;
        const char* name;
    };
    // For example, "ABCD" loses D to 8 and C to 339, then takes x, giving "ABx". The initial name
    // may keep 12 characters although typing stops at 8. In the empty-field case the third 8 meets
    // an empty field and changes nothing.
    const Case cases[] = {
        {"cut at the dot", "SHEET.TXT", {13}, 0, "SHEET"},
        {"cut at 12", "ABCDEFGHIJKLMNOP", {13}, 0, "ABCDEFGHIJKL"},
        {"typing stops at 8", "", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 13}, 0, "abcdefgh"},
        {"the file-name rule filters", "", {'a', '.', '/', '*', 'b', ' ', 500}, 0, "ab"},
        {"8 and 339 delete", "ABCD", {8, 339, 'x', 13}, 0, "ABx"},
        {"an empty field counts as cancelled", "AB", {8, 8, 8, 13}, 1, ""},
        {"Esc cancels", "AB", {27}, 1, "AB"},
    };
    Names names({"ONE.GCD", "TWO.GCD"});
    for (const Case& c : cases) {
        char name[64];
        std::snprintf(name, sizeof name, "%s", c.initial);
        std::vector<Step> list;
        for (int key : c.keys) list.push_back(post(key));
        steps(list);
        EXPECT_EQ(file_dialog_save("Save", names.data(), name, names.count(), 100, 50), c.result) << c.what;
        EXPECT_EQ(g_next, c.keys.size()) << c.what;
        // The name counts only when the dialog accepted; for cancelled cases it is not compared.
        if (c.result == 0) {
            EXPECT_STREQ(name, c.name) << c.what;
        }
        EXPECT_EQ(top_window(), -1) << c.what;
    }
}

TEST_F(Dbox, TheLoadListMovesByKeysAndAcceptsByDoubleClick) {
    std::vector<std::string> list;
    for (int i = 0; i < 13; ++i) list.push_back("N" + std::to_string(i));
    Names names(list);
    text_set_font(101);
    const int line_height = std::max(1, text_line_height());
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int result;
        const char* name;
    };
    // Dialog top 50, list top 49 within it, three rows down and one pixel into the row. With a
    // line height of 10 that is y = 130, and (130 - 99) / 10 gives row 3.
    const int row3 = 50 + 49 + 3 * line_height + 1;
    // The codes are 327 Home, 328 Up, 335 End and 336 Down. In the case where a key move comes
    // between two clicks, the second click must count as a first one again; otherwise the dialog
    // would accept there and the Esc step would stay unused.
    const Case cases[] = {
        {"End shows 1..12 with the last", {post(335), post(500)}, 0, "N12"},
        {"down past the last row scrolls", {post(336), post(336), post(500)}, 0, "N2"},
        {"End then Home", {post(335), post(327), post(500)}, 0, "N0"},
        {"up at the top stays", {post(328), post(500)}, 0, "N0"},
        {"a double click accepts", {click(60, row3, 502), click(60, row3, 502)}, 0, "N3"},
        {"a click then Done", {click(60, row3, 502), post(500)}, 0, "N3"},
        {"a key move forgets the click", {click(60, row3, 502), post(328), click(60, row3, 502), post(27)}, 1, ""},
        {"Esc", {post(27)}, 1, ""},
    };
    for (const Case& c : cases) {
        char name[kFileDialogNameSize] = {};
        steps(c.steps);
        EXPECT_EQ(file_dialog_load("Load", names.data(), name, names.count(), 100, 50), c.result) << c.what;
        EXPECT_EQ(g_next, c.steps.size()) << c.what;
        if (c.result == 0) {
            EXPECT_STREQ(name, c.name) << c.what;
        }
    }
}

TEST_F(Dbox, EmptyListsShortLinesAndLongNamesAreSafe) {
    // An empty list: clicks and list keys do nothing, Done cancels.
    char name[kFileDialogNameSize] = "kept";
    steps({click(60, 120, 502), post(335), post(336), post(328), post(500)});
    EXPECT_EQ(file_dialog_load(nullptr, nullptr, name, 0, 100, 50), 1);
    EXPECT_EQ(g_next, 5u);
    EXPECT_STREQ(name, "kept");

    // A 17-character name is not taken: Done does nothing, Esc cancels.
    Names names({"ABCDEFGHIJKLMNOPQ", "SHORT"});
    // Filled without a terminator, so a copy that forgot to write one would fail the later
    // comparison.
    std::memset(name, 'z', sizeof name);
    steps({post(500), post(27)});
    EXPECT_EQ(file_dialog_load(nullptr, names.data(), name, names.count(), 100, 50), 1);
    EXPECT_EQ(g_next, 2u);
    steps({post(336), post(500)});
    EXPECT_EQ(file_dialog_load(nullptr, names.data(), name, names.count(), 100, 50), 0);
    EXPECT_STREQ(name, "SHORT");
    // Sixteen characters are copied whole, with the terminator (were they
    // refused, Esc would cancel).
    Names sixteen({"ABCDEFGHIJKLMNOP"});
    // Esc is a spare: when Done accepts the name, this step never runs.
    steps({post(500), post(27)});
    EXPECT_EQ(file_dialog_load(nullptr, sixteen.data(), name, 1, 100, 50), 0);
    EXPECT_STREQ(name, "ABCDEFGHIJKLMNOP");

    // A font of line height 0: a list click reads row 0, not a division.
    text_set_font(0);
    std::vector<uint8_t> buffer(280 * 220, 7);
    file_dialog_draw_list(buffer.data(), names.data(), 0, names.count(), 0, 280, 220);
    // The background is 7 and a cleared pixel 100. The list area starts at x 55, y 49 and is 124
    // rows high, so x 244 on its first row is cleared, while row 48 above and row 173 below keep
    // the 7.
    EXPECT_EQ(buffer[49 * 280 + 55 + 189], 100) << "the list area cleared";
    EXPECT_EQ(buffer[48 * 280 + 55], 7);
    EXPECT_EQ(buffer[(49 + 124) * 280 + 55], 7);
    // A buffer smaller than the list area is cut.
    std::vector<uint8_t> small(60 * 52, 7);
    file_dialog_draw_list(small.data(), names.data(), 0, names.count(), 0, 60, 52);
    // The last pixel, x 59, y 51, lies in the list area and is cleared, though the full area would
    // reach far beyond this 60 by 52 buffer.
    EXPECT_EQ(small[51 * 60 + 59], 100);
}

TEST_F(Dbox, AHeldScrollButtonRepeatsOnThePollClock) {
    std::vector<std::string> list;
    for (int i = 0; i < 40; ++i) list.push_back("N" + std::to_string(i));
    Names names(list);
    // Press down, then release after the clock has run: one step at once,
    // none for 14.4 polls of 41 ms, then steps at 1000 / k ms, k from 5.
    int released_at = -1;
    unsigned int pressed_at = 0;
    // 504 is the scroll-down button's press and 503 its release. The two lambdas refer to locals,
    // which outlive the dialog call.
    steps({{box_up,
            [&] {
                pressed_at = timer_get_ticks();
                input_post_event(504);
            }},
           {[&] { return timer_elapsed_since(pressed_at) >= 590 + 200 + 166 + 10; },
            [&] {
                released_at = int(timer_elapsed_since(pressed_at));
                input_post_event(503);
            }},
           post(500)});
    char name[kFileDialogNameSize] = {};
    EXPECT_EQ(file_dialog_load(nullptr, names.data(), name, names.count(), 100, 50), 0);
    // Still -1 if the release step never ran.
    ASSERT_GT(released_at, 0);
    // One step at once, then two repeats by about 956 ms (590, +200, +166):
    // the selection went down three rows.
    EXPECT_STREQ(name, "N3");
}

}  // namespace
