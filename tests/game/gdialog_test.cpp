// Conversations through the dialogue's entry points, with option procedures
// from assembled scripts, on the stepping test clock and with input posted
// step by step by the UI driver. The dialogue font (101) is a design font at
// three times its size: 24-pixel lines, so that the reply window holds two.
#include "game/gdialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/gdialog_internal.h"
#include "game/object.h"
#include "game/proto.h"
#include "game/roll.h"
#include "plib/color.h"
#include "plib/text.h"
#include "tests/game/game_test_util.h"
#include "tests/int/ui_script_util.h"
#include "tests/support/proto_fixture.h"
#include "tools/lib/aaffont.h"
#include "tools/lib/partytxt.h"
#include "game/inven.h"
#include "game/combatai.h"
#include "game/party.h"
#include "plib/zeb/zeb95def.h"

namespace {

constexpr uint8_t kBackColour = 7;
constexpr uint8_t kPanelColour = 12;
constexpr uint8_t kHeadColour = 30;
constexpr uint8_t kTempleColour = 20;
constexpr int kNarrowPanelWidth = 620;
constexpr int kPanelTop = 480 - 190;

// The colour the display shows at a screen point.
int shown(int x, int y) {
    PlatTestSurface s = {};
    return plat_test_primary_surface(&s) == 0 ? int(s.pixels[y * s.pitch + x]) : -1;
}

// Pixels of the colour on the display in the rectangle (right, bottom
// exclusive).
int shown_count(int left, int top, int right, int bottom, int colour) {
    PlatTestSurface s = {};
    if (plat_test_primary_surface(&s) != 0) return -1;
    int count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) count += s.pixels[y * s.pitch + x] == colour ? 1 : 0;
    }
    return count;
}

FrmDesc solid(int width, int height, uint8_t colour, int frames = 1, int fps = 10) {
    FrmDesc d;
    d.fps = fps;
    for (int i = 0; i < frames; ++i) d.rotations[0].push_back(frmfile_solid_frame(width, height, colour));
    return d;
}

class GdialogTest : public UiScriptTest {
 protected:
    void start_world() override {
        AafDesignOptions big;
        big.scale = 3;
        AafFontDesc font;
        ASSERT_TRUE(aaffont_from_design(big, &font));
        ASSERT_EQ(aaffont_write_file("font1.aaf", font), 0);
        game_shell_start();
        write_art();
        ASSERT_EQ(art_init(), 0) << g_ui_log;
        proto_fixture_main_messages({{650, "Done"},
                                     {655, "End"},
                                     {656, "Uh"},
                                     {660, "No way there."},
                                     {661, "Too far."},
                                     {903, "No trade."},
                                     {913, "We share."},
                                     {10, "None"},
                                     {670, "Fine."},
                                     {671, "Fine."},
                                     {672, "Fine."},
                                     {673, "Fine."},
                                     {674, "Fine."}});
        proto_fixture_add(proto_fixture_record(0x01000001, 0x01000000), "keeper");
        plat_test_step_clock(1);
        ASSERT_EQ(text_set_font(kGdialogFont), 0);
        ASSERT_EQ(text_line_height(), 24);
    }
    void TearDown() override {
        gdialog_close();
        gdialog_state = GdialogState{0, kObjectHandleNone, 0, -1, -1, 4, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1};
        gdialog_option_count = 0;
        gdialog_reply.program = nullptr;
        plat_test_step_clock(0);
        proto_fixture_clear();
        art_exit();
        gsound_exit();
        message_exit(&misc_message_file);
        gameconfig_exit(0);
        game_loop_exit = 0;
        UiScriptTest::TearDown();
    }

    // The art the screen, its panels and the keeper's head draw.
    static void write_art() {
        ArtLstTree tree;
        for (int i = 0; i < 440; ++i) tree.entries[kArtTypeInterface].push_back("if" + std::to_string(i) + ".frm");
        tree.entries[9] = {"temple.frm"};
        tree.heads = {{"keeper", 1, 3, 2}};
        tree.critters = {{"hmwarr"}};
        ASSERT_EQ(artlst_write_tree(".", tree), 0);
        auto put = [](int type, const std::string& file, const FrmDesc& d) {
            make_host_dirs(artlst_path(".", type, ""));
            ASSERT_EQ(frmfile_write_file(artlst_path(".", type, file), d), 0);
        };
        auto ui = [&](int index, const FrmDesc& d) { put(kArtTypeInterface, "if" + std::to_string(index) + ".frm", d); };
        ui(103, solid(640, 480, kBackColour));
        // The talk panels fill the width; the others leave the background's
        // last 20 columns showing, as they were copied in.
        for (int panel : {99, 389}) ui(panel, solid(640, 190, kPanelColour));
        for (int panel : {111, 420, 390, 391}) ui(panel, solid(kNarrowPanelWidth, 190, kPanelColour));
        ui(96, solid(14, 14, 40));
        ui(95, solid(14, 14, 41));
        ui(97, solid(51, 29, 42));
        ui(98, solid(51, 29, 43));
        ui(102, solid(640, 480, 3));
        for (int i = 87; i <= 92; ++i) ui(i, solid(35, 35, 44));
        ui(115, solid(20, 20, 200));
        ui(116, solid(300, 10, 200));
        put(9, "temple.frm", solid(388, 200, kTempleColour));
        for (int i = 392; i <= 418; ++i) ui(i, solid(84, 22, uint8_t(100 + i - 392)));
        ui(419, solid(300, 200, 5));
        // The head is larger than its area, and its frames move it far right.
        const char* names[12] = {"gv", "gf1", "gn", "ng", "nf1", "nb", "bn", "bf1", "bv", "gp", "np", "bp"};
        for (int a = 0; a < 12; ++a) {
            FrmDesc d = solid(500, 260, uint8_t(kHeadColour + a), a >= 9 ? 9 : 2);
            d.rotations[0][1 % d.rotations[0].size()].x_offset = 300;
            d.x_shift[0] = 150;
            put(kArtTypeHeads, std::string("keeper") + names[a] + ".frm", d);
        }
        for (const char* extra : {"nf2.frm", "nf3.frm", "bf2.frm"}) {
            put(kArtTypeHeads, std::string("keeper") + extra, solid(60, 80, kHeadColour));
        }
    }

    // The program of the option procedures and the index of one of them.
    Program* program = nullptr;
    int proc(const char* name) { return findProcedure(program, name); }

    void load_options_script() {
        program = start(".start\nexport_var @asked\nstop_prog\n"
                        ".proc unused\n" + enter(0) + "push 0\n" + kRet +
                        ".proc ask\n" + enter(0) +
                        "fetch_external @asked\npush 1\nadd\nstore_external @asked\n"
                        "push 0\npush \"Second reply\"\ngsay_reply\n"
                        "push 0\npush \"Back\"\npush 0\npush 50\ngsay_option\n"
                        "push 0\n" + kRet +
                        ".proc nest\n" + enter(0) +
                        "push 0\npush \"A nested word\"\npush 50\ngsay_message\n"
                        "push 0\npush \"After\"\ngsay_reply\n"
                        "push 0\npush \"Fine\"\npush 0\npush 50\ngsay_option\n"
                        "push 0\n" + kRet);
        ASSERT_NE(program, nullptr);
    }

    static UiStep until(std::function<bool()> condition) { return condition; }

    // The keeper joined under the party entry, and the screen open on him
    // with a reply and one option.
    static Object* open_with_member(const PartyTxtEntry& entry) {
        make_host_dirs("data");
        // The list begins with the player.
        if (!partytxt_write("data/party.txt", {partytxt_all_allowed(kPidPlayer), entry})) return nullptr;
        if (partyMember_init() != 0) return nullptr;
        Object* keeper = nullptr;
        if (obj_create(&keeper, 0x01000000, 0x01000001) != 0 || partyMemberAdd(keeper) != 0) return nullptr;
        gdialog_set_partner(keeper);
        gdialog_state.active = 1;
        if (gdialog_open(-1, 4) != 0 || gdialog_state.partner_is_member != 1) return nullptr;
        gdialog_say_reply_text(nullptr, "Orders?");
        gdialog_add_option_text(0, "Bye", 0, 50);
        return keeper;
    }
    static void close_with_member(Object* keeper) {
        EXPECT_EQ(gdialog_close(), 0);
        EXPECT_EQ(game_window_count(), 0);
        partyMemberRemove(keeper);
        obj_destroy(keeper, nullptr);
        partyMember_exit();
    }
    static UiStep until_buttons() {
        return [] { return gdialog_option_count > 0 && gdialog_options[0].button != -1; };
    }
};

TEST_F(GdialogTest, DisplayMsgLaysOutWordsInTheRectangle) {
    text_set_font(0);  // 4-pixel glyphs with 1 of spacing: 5 a character
    const int lh = text_line_height();
    ASSERT_EQ(text_string_width("aaaa"), 20);
    struct Case {
        const char* what;
        const char* text;
        int width, bottom, flag, start;
        int returned;  // rows used, in lines
        int consumed;  // where the layout left off
        bool logged;
    };
    const Case cases[] = {
        {"fits", "aaa bb", 60, 100, 1, 0, 1, 0, false},
        {"breaks at the last blank", "aaa bbb ccc ddd", 60, 100, 1, 0, 2, 0, false},
        {"a word too long", "aaaaaaaaaaaaaaa bb", 60, 100, 1, 0, 0, 0, true},
        // Without a blank after it the rest is one line, cut at the edge.
        {"a rest of one long word", "aaaaaaaaaaaaaaa", 60, 100, 1, 0, 1, 0, false},
        {"a long last word", "aaa bbbbbbbbbbbbbbbb", 60, 100, 1, 0, 2, 0, false},
        {"measures only", "aaa bbb ccc ddd", 60, 0, 0, 0, 2, 0, false},
        // The first line is indented by 10 and holds less.
        {"pages", "aaa bbb ccc ddd eee fff", 60, 2 * 8, 1, 0, 2, 20, false},
        {"from the offset", "aaa bbb ccc ddd eee fff", 60, 100, 1, 20, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_script_log.clear();
        // A buffer with guard rows and columns around the rectangle.
        const int pitch = c.width + 40;
        std::vector<unsigned char> buf(size_t(pitch) * 140, 0xEE);
        for (int y = 20; y < 20 + 100; ++y) std::fill_n(buf.begin() + y * pitch + 20, c.width, 0);
        Rect r = {0, 0, c.width, c.bottom};
        int consumed = c.start;
        const int bottom = display_msg(buf.data() + 20 * pitch + 20, &r, c.text, &consumed, lh, pitch, 1, c.flag);
        EXPECT_EQ(bottom, c.returned * lh);
        EXPECT_EQ(consumed, c.consumed);
        EXPECT_EQ(logged("\nError: display_msg: word too long!"), c.logged);
        int drawn = 0;
        for (int y = 0; y < 140; ++y) {
            for (int x = 0; x < pitch; ++x) {
                const bool inside = y >= 20 && y < 120 && x >= 20 && x < 20 + c.width;
                const unsigned char v = buf[size_t(y) * pitch + x];
                if (!inside) {
                    ASSERT_EQ(v, 0xEE) << x << "," << y;
                }
                drawn += inside && v == 1;
            }
        }
        EXPECT_EQ(drawn > 0, c.flag != 0 && c.returned > 0);
    }
    EXPECT_EQ(gdialog_text_lines("aaa bbb ccc ddd", 30), 3);
    EXPECT_EQ(gdialog_text_lines("", 30), 0);
}

TEST_F(GdialogTest, AConversationRunsProceduresNestsMessagesAndKeepsItsReview) {
    load_options_script();
    gdialog_say_start();
    gdialog_say_reply_text(program, "First reply");
    gdialog_add_option_text(0, "Ask", proc("ask"), 50);
    gdialog_add_option_text(0, "Nest", proc("nest"), 49);
    gdialog_add_option_text(0, "Odd", 0, 7);
    ui_steps({until_buttons(), ui_code('0'), ui_idle(), ui_code('1'),
              until([] { return std::string(gdialog_reply.text) == "Second reply" && gdialog_options[0].button != -1; }),
              ui_code('1')});
    EXPECT_EQ(gdialog_say_end(), 0);
    EXPECT_TRUE(ui_done()) << g_ui_next_step << " " << g_script_log;
    EXPECT_EQ(exported_int("asked"), 1) << "'0' chose nothing";
    ASSERT_EQ(gdialog_review_count, 2);
    EXPECT_STREQ(gdialog_reviews[0].reply_text, "First reply");
    EXPECT_STREQ(gdialog_reviews[0].option_text, "Ask");
    EXPECT_STREQ(gdialog_reviews[1].reply_text, "Second reply");
    EXPECT_STREQ(gdialog_reviews[1].option_text, "Back");
    EXPECT_TRUE(logged("Dialogue Reaction: Said Neutral\n"));
    EXPECT_EQ(gdialog_state.loop_depth, 0);
    EXPECT_EQ(win_get(0) != nullptr, true);

    // The message's nested loop has only "done", which runs nothing; then
    // the outer loop goes on with the reply the procedure set after it.
    gdialog_say_start();
    gdialog_say_reply_text(program, "Again");
    gdialog_add_option_text(0, "Ask", proc("ask"), 50);
    gdialog_add_option_text(0, "Nest", proc("nest"), 49);
    ui_steps({until_buttons(), ui_code('2'),
              until([] { return gdialog_state.loop_depth == 2 && gdialog_options[0].button != -1; }),
              until([] { return std::string(gdialog_options[0].text).find("Done") != std::string::npos; }),
              ui_code('1'), until([] {
                  return gdialog_state.loop_depth == 1 && std::string(gdialog_reply.text) == "After" &&
                         gdialog_options[0].button != -1;
              }),
              ui_code('1')});
    EXPECT_EQ(gdialog_say_end(), 0);
    EXPECT_TRUE(ui_done());
    EXPECT_EQ(exported_int("asked"), 1) << "the nested choice ran no procedure";
    EXPECT_TRUE(logged("Said Good"));

    // A reply alone gets the end option, which ends the loop.
    gdialog_say_reply_text(program, "Nothing to say");
    ui_steps({until_buttons(), until([] { return std::string(gdialog_options[0].text) == "End"; }), ui_code('1')});
    EXPECT_EQ(gdialog_say_end(), 0);
    EXPECT_TRUE(ui_done());
    ASSERT_GE(gdialog_review_count, 1);
    EXPECT_EQ(gdialog_reviews[gdialog_review_count - 1].option_list, kGdialogEndOption);
}

// What the display shows while a chosen option's procedure runs, counted
// by a stand-in for an opcode the procedure calls.
struct ChoiceShown {
    int reply_text = -1;   // reply-coloured pixels in the reply window
    int option_text = -1;  // plain option pixels in the option window
    int lit = -1;          // lit pixels in the option window
    int lit_in_row = -1;   // of those, in the chosen option's rows
};
ChoiceShown g_choice_shown;
int g_chosen = 1;
constexpr int kOpLook = 0x8150;

void op_look(Program*) {
    const int plain = color_index_of_rgb555[(0 << 10) | (31 << 5) | 0];
    const int lit = color_index_of_rgb555[(31 << 10) | (31 << 5) | 11];
    const DialogOption& o = gdialog_options[g_chosen];
    g_choice_shown.reply_text = shown_count(135, 225, 135 + 379, 225 + 58, plain);
    g_choice_shown.option_text = shown_count(127, 335, 127 + 393, 335 + 117, plain);
    g_choice_shown.lit = shown_count(127, 335, 127 + 393, 335 + 117, lit);
    g_choice_shown.lit_in_row = shown_count(127, 335 + o.top, 127 + 393, 335 + o.bottom, lit);
}

// The choice empties the reply and option windows and shows the chosen
// option alone, lit, before its procedure runs (and while the head turns).
TEST_F(GdialogTest, AChosenOptionShowsAloneAndLitWhileItsProcedureRuns) {
    const int plain = color_index_of_rgb555[(0 << 10) | (31 << 5) | 0];
    const int lit = color_index_of_rgb555[(31 << 10) | (31 << 5) | 11];
    ASSERT_NE(plain, lit);
    for (int colour : {plain, lit}) {
        ASSERT_NE(colour, kBackColour);
        ASSERT_NE(colour, kPanelColour);
    }
    // Procedure 0 stands for none: the looking one comes second.
    program = start(".start\nstop_prog\n.proc unused\n" + enter(0) + "push 0\n" + kRet + ".proc look\n" + enter(0) +
                    ".word " + std::to_string(kOpLook) + "\npush 0\n" + kRet);
    ASSERT_NE(program, nullptr);
    registerOpcode(kOpLook, op_look);
    Object* keeper = nullptr;
    ASSERT_EQ(obj_create(&keeper, 0x01000000, 0x01000001), 0);
    gdialog_set_partner(keeper);
    gdialog_state.active = 1;
    ASSERT_EQ(gdialog_open(-1, 4), 0) << g_ui_log;
    gdialog_say_start();
    gdialog_say_reply_text(program, "Which one?");
    gdialog_add_option_text(0, "Alpha", 0, 50);
    gdialog_add_option_text(0, "Beta", findProcedure(program, "look"), 50);
    gdialog_add_option_text(0, "Gamma", 0, 50);
    g_chosen = 1;
    g_choice_shown = ChoiceShown{};
    int before = -1;
    ui_steps({until_buttons(), [&] {
                  before = shown_count(135, 225, 135 + 379, 225 + 58, plain);
                  return true;
              },
              ui_code('2')});
    EXPECT_EQ(gdialog_say_end(), 0);
    EXPECT_TRUE(ui_done());
    registerOpcode(kOpLook, nullptr);
    EXPECT_GT(before, 0) << "the reply was shown";
    EXPECT_EQ(g_choice_shown.reply_text, 0) << "the reply window emptied";
    EXPECT_EQ(g_choice_shown.option_text, 0) << "no other option left";
    EXPECT_GT(g_choice_shown.lit, 0) << "the chosen option lit";
    EXPECT_EQ(g_choice_shown.lit_in_row, g_choice_shown.lit) << "where it stood";
    EXPECT_EQ(gdialog_close(), 0);
    obj_destroy(keeper, nullptr);
}

TEST_F(GdialogTest, OptionsAndReviewEntriesHaveTheirLimits) {
    gdialog_say_start();
    for (int i = 0; i < kGdialogMaxReview + 1; ++i) gdialog_say_reply_text(nullptr, "r");
    EXPECT_EQ(gdialog_review_count, kGdialogMaxReview);
    EXPECT_TRUE(logged("\nError: Ran out of review slots!"));
    for (int i = 0; i < kGdialogMaxOptions; ++i) EXPECT_EQ(gdialog_add_option_text(0, "o", 0, 50), 0);
    EXPECT_EQ(gdialog_add_option_msg(1, 2, 0, 50), -1);
    EXPECT_TRUE(logged("\nError: dialog: Ran out of options!"));
    EXPECT_EQ(gdialog_option_count, kGdialogMaxOptions);
    gdialog_say_start();
    EXPECT_EQ(gdialog_review_count, 0);
    // Highlight codes for options without a button or past the count do
    // nothing (the option loop passes any code on).
    gdialog_option_count = 2;
    gdialog_options[0].button = -1;
    gdialog_option_highlight(0, true);
    gdialog_option_highlight(29, true);
    gdialog_option_highlight(50, true);
    gdialog_option_count = 0;
}

TEST_F(GdialogTest, OnlyOptionsThatFitGetButtons) {
    gdialog_say_reply_text(nullptr, "Choose");
    const std::string long_text(60, 'a');
    std::string words;
    for (int i = 0; i < 6; ++i) words += "aaaa ";
    for (int i = 0; i < 5; ++i) gdialog_add_option_text(0, words.c_str(), 0, 50);
    ui_steps({until_buttons(), ui_code('1')});
    int with_buttons = -1;
    ui_steps({until_buttons(), until([&] {
                  with_buttons = 0;
                  for (int i = 0; i < gdialog_option_count; ++i) with_buttons += gdialog_options[i].button != -1;
                  return true;
              }),
              ui_code('1')});
    EXPECT_EQ(gdialog_say_end(), 0);
    EXPECT_TRUE(ui_done());
    // 24-pixel lines: an option of two lines takes 50 rows of the 112.
    EXPECT_EQ(with_buttons, 2);
    EXPECT_TRUE(logged("Error: couldn't make button because it went below the window.\n"));
}

TEST_F(GdialogTest, ALongReplyPagesOnItsOwnOnSpaceAndBackAndForthAndKeepsTenPages) {
    std::string text;
    while (text.size() < 880) text += "word ";
    gdialog_say_reply_text(nullptr, text.c_str());
    gdialog_add_option_text(0, "Bye", 0, 50);
    std::vector<int> offsets;
    auto note = [&] {
        offsets.push_back(gdialog_reply.scroll);
        return true;
    };
    auto changed = [&] { return [&] { return offsets.empty() || gdialog_reply.scroll != offsets.back(); }; };
    UiSteps steps = {until_buttons(), note, [] {
                         plat_test_advance_clock(10000);
                         return true;
                     },
                     changed(), note, ui_code(' '), changed(), note};
    for (int i = 0; i < 12; ++i) steps = steps + UiSteps{ui_code(336), ui_idle(), note};
    for (int i = 0; i < 12; ++i) steps = steps + UiSteps{ui_code(328), ui_idle(), note};
    steps = steps + UiSteps{ui_code('1')};
    ui_steps(steps);
    EXPECT_EQ(gdialog_say_end(), 0);
    EXPECT_TRUE(ui_done());
    ASSERT_EQ(offsets.size(), 3u + 24u);
    EXPECT_NE(offsets[0], 0) << "the first page does not hold it all";
    EXPECT_GT(offsets[1], offsets[0]) << "a page after 10000 ms";
    EXPECT_GT(offsets[2], offsets[1]) << "a page on the space bar";
    // Down to the end: each page is later until the reply's end (0).
    for (size_t i = 3; i < 15 && offsets[i] != 0; ++i) EXPECT_GT(offsets[i], offsets[i - 1]) << i;
    ASSERT_NE(offsets[14], 0) << "the reply runs past ten pages";
    // Back up from the fifteenth page: the history kept ten, so the first
    // step back lands on the tenth, then one page a step to the first.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(offsets[size_t(15 + k)], offsets[size_t(9 - k)]) << k;
    EXPECT_EQ(offsets.back(), offsets[0]);
}

TEST_F(GdialogTest, TheScreenCutsTheHeadToItsAreaAndTradesThroughTheBarterPanel) {
    Object* keeper = nullptr;
    ASSERT_EQ(obj_create(&keeper, 0x01000000, 0x01000001), 0);
    keeper->script_id = (4 << 24) | 1;
    gdialog_set_partner(keeper);
    gdialog_state.active = 1;
    const int head = art_id(kArtTypeHeads, 0, 0, 0, 0);
    gdialog_set_head_fid(head);
    ASSERT_EQ(gdialog_open(head, 4), 0) << g_ui_log;
    EXPECT_EQ(gdialog_state.screen_open, 1);
    EXPECT_EQ(gdialog_open(head, 4), -1) << "the talk panel is up";
    // Frames of the head are drawn by the step, which runs at every poll.
    for (int i = 0; i < 20; ++i) input_run_background_processes();
    int ids[64];
    ASSERT_GE(win_ids_top_down(ids, 64), 2);
    int back = -1;
    for (int i = 0; i < win_ids_top_down(ids, 64); ++i) {
        if (win_get_width(ids[i]) == 640 && win_get_height(ids[i]) == 480) back = ids[i];
    }
    ASSERT_NE(back, -1);
    const unsigned char* buf = win_get_buf(back);
    // The frame around the head area is the background's; the area holds
    // the head or the temple behind it.
    EXPECT_EQ(buf[14 * 640 + 126], kBackColour);
    EXPECT_EQ(buf[213 * 640 + 513], kBackColour);
    EXPECT_EQ(buf[10 * 640 + 300], kBackColour);
    const unsigned char inside = buf[100 * 640 + 300];
    EXPECT_TRUE(inside >= kHeadColour || inside == kTempleColour) << int(inside);

    // 'b' asks for barter: the next head step swaps the panels, the loop runs
    // the barter screen and goes back to talk.
    gdialog_say_reply_text(nullptr, "Trade?");
    gdialog_add_option_text(0, "Bye", 0, 50);
    ui_steps({until_buttons(), ui_code('b'),
              until([] { return gdialog_state.panel_request == kGdialogRequestNone && gdialog_state.mode == 1; }),
              until_buttons(), ui_code('1')});
    EXPECT_EQ(gdialog_say_end(), 0);
    EXPECT_TRUE(ui_done());
    EXPECT_TRUE(logged("")) << g_ui_log;
    EXPECT_EQ(gdialog_barter(25), 0) << "the opcode opens the panel all the same";
    EXPECT_EQ(gdialog_state.panel_request, kGdialogRequestBarter);
    EXPECT_EQ(gdialog_close(), -1) << "refused while a panel change is pending";
    input_run_background_processes();
    EXPECT_EQ(gdialog_state.panel_request, kGdialogRequestBarterUp);
    gdialog_say_reply_text(nullptr, "Trade!");
    gdialog_add_option_text(0, "Bye", 0, 50);
    ui_steps({until([] { return gdialog_state.panel_request == kGdialogRequestNone; }), until_buttons(),
              ui_code('1')});
    EXPECT_EQ(gdialog_say_end(), 0);
    EXPECT_TRUE(ui_done());
    EXPECT_EQ(gdialog_state.mode, kGdialogModeTalk) << "back to talk once the barter screen ended";

    // Reactions move the mood through the transitions.
    const struct {
        int reaction, mood;
    } steps[] = {{1, 7}, {1, 7}, {-1, 4}, {-1, 1}, {-1, 1}, {0, 1}, {1, 4}};
    for (const auto& s : steps) {
        gdialog_reaction(s.reaction);
        EXPECT_EQ(gdialog_mood(), s.mood) << s.reaction;
    }
    EXPECT_EQ(gdialog_close(), 0);
    EXPECT_EQ(gdialog_state.screen_open, 0);
    EXPECT_EQ(game_window_count(), 0);
    obj_destroy(keeper, nullptr);
}

// What the screen shows, not only the panel's buffer: the buttons are added
// after a panel slid in, so the slide alone never showed them.
TEST_F(GdialogTest, TheTalkAndBarterPanelsShowTheirButtonsOnTheScreen) {
    Object* keeper = nullptr;
    ASSERT_EQ(obj_create(&keeper, 0x01000000, 0x01000001), 0);
    keeper->script_id = (4 << 24) | 1;
    gdialog_set_partner(keeper);
    gdialog_state.active = 1;
    ASSERT_EQ(gdialog_open(-1, 4), 0) << g_ui_log;
    const int top = kPanelTop;
    EXPECT_EQ(shown(593 + 7, top + 41 + 7), 40) << "the barter button";
    EXPECT_EQ(shown(13 + 25, top + 154 + 14), 42) << "the review button";
    EXPECT_EQ(shown(300, top + 20), kPanelColour);
    // The barter panel comes with the next head step, with its offer and
    // talk buttons.
    ASSERT_EQ(gdialog_barter(0), 0);
    input_run_background_processes();
    ASSERT_EQ(gdialog_state.panel_request, kGdialogRequestBarterUp);
    EXPECT_EQ(shown(41 + 7, top + 163 + 7), 40) << "the offer button";
    EXPECT_EQ(shown(584 + 7, top + 162 + 7), 40) << "the talk button";
    EXPECT_EQ(shown(kNarrowPanelWidth + 10, top + 20), kBackColour) << "the panel slid in over the background";
    gdialog_state.panel_request = kGdialogRequestNone;
    EXPECT_EQ(gdialog_close(), 0);
    EXPECT_EQ(game_window_count(), 0);
    obj_destroy(keeper, nullptr);
}

TEST_F(GdialogTest, PartyControlGreysTheDispositionsTheMemberMayNotTake) {
    // The keeper may only be custom (0) or defensive (2).
    PartyTxtEntry entry = partytxt_all_allowed(0x01000001);
    entry.disposition = {"custom", "defensive"};
    Object* keeper = open_with_member(entry);
    ASSERT_NE(keeper, nullptr);
    std::vector<std::pair<int, bool>> rows;  // release code, disabled
    auto read_rows = [&] {
        int ids[64];
        const int count = win_ids_top_down(ids, 64);
        for (int i = 0; i < count; ++i) {
            Window* w = win_get(ids[i]);
            if (w == nullptr || w->height != 190) continue;
            for (Button* b = w->buttons; b != nullptr; b = b->next) {
                if (b->release_code >= 2098 && b->release_code <= 2111) {
                    rows.push_back({b->release_code, (b->flags & kButtonDisabled) != 0});
                }
            }
        }
        return true;
    };
    int beside = -1;
    auto read_beside = [&] {
        beside = shown(kNarrowPanelWidth + 10, kPanelTop + 20);
        return true;
    };
    ui_steps({until_buttons(), ui_code(kGdialogCodeParty),
              until([] { return gdialog_state.panel_request == kGdialogRequestPartyUp; }), read_rows, read_beside,
              ui_code('w'),
              ui_idle(), ui_code(27), until([] { return gdialog_state.panel_request == kGdialogRequestNone; }),
              until_buttons(), ui_code('1')});
    EXPECT_EQ(gdialog_say_end(), 0);
    EXPECT_TRUE(ui_done()) << g_ui_next_step;
    std::sort(rows.begin(), rows.end());
    // 2098 berserk, 2099 custom, 2102 defensive, 2103 aggressive, 2111 coward.
    EXPECT_EQ(rows, (std::vector<std::pair<int, bool>>{
                        {2098, true}, {2099, false}, {2102, false}, {2103, true}, {2111, true}}));
    EXPECT_EQ(inven_item_in_right_hand(keeper), nullptr) << "'w' without a weapon only empties the hand";
    EXPECT_EQ(beside, kBackColour) << "the panel slid in over the background";
    close_with_member(keeper);
}

TEST_F(GdialogTest, TheCustomPopupTakesADoubleClickAndRefusesAGreyedRow) {
    game_write_message_file("custom.msg", "{0}{}{Area}\n{10}{}{Done}\n{11}{}{Cancel}\n{99}{}{Unset}\n"
                                          "{100}{}{Always}\n{101}{}{Sometimes}\n{102}{}{Be sure}\n"
                                          "{103}{}{Careful}\n{104}{}{Absolutely}\n");
    PartyTxtEntry entry = partytxt_all_allowed(0x01000001);
    entry.area_attack_mode = {"always", "be_sure", "be_careful", "be_absolutely_sure"};  // not "sometimes"
    Object* keeper = open_with_member(entry);
    ASSERT_NE(keeper, nullptr);
    ai_set_area_attack_mode(keeper, 0);
    // The popup lies centred, its rows 24 pixels apart from 42 down.
    const int row_y = (480 - 200) / 2 + 42 + 12;
    int beside = -1;
    ui_steps(UiSteps{until_buttons(), ui_code(kGdialogCodeParty),
                     until([] { return gdialog_state.panel_request == kGdialogRequestPartyUp; }), ui_code(2099),
                     until([] { return gdialog_state.panel_request == kGdialogRequestCustomUp; }),
                     [&] {
                         beside = shown(kNarrowPanelWidth + 10, kPanelTop + 20);
                         return true;
                     },
                     ui_code(0),
                     ui_idle()} +
             // A double click on the greyed row 1 does nothing; on row 2 it accepts.
             ui_click(250, row_y + 24) + ui_click(250, row_y + 24) + ui_click(250, row_y + 48) +
             ui_click(250, row_y + 48) +
             UiSteps{ui_idle(), ui_code(13),
                     until([] { return gdialog_state.panel_request == kGdialogRequestPartyUp; }), ui_code(27),
                     until([] { return gdialog_state.panel_request == kGdialogRequestNone; }), until_buttons(),
                     ui_code('1')});
    EXPECT_EQ(gdialog_say_end(), 0);
    EXPECT_TRUE(ui_done()) << g_ui_next_step;
    EXPECT_EQ(ai_get_area_attack_mode(keeper), 2) << "the greyed row was passed over, the double click took 2";
    EXPECT_EQ(beside, kBackColour) << "the custom panel slid in over the background";
    close_with_member(keeper);
}

TEST_F(GdialogTest, TheFidgetFollowsTheRollAndTheBoredom) {
    // The same seed gives the same rolls: the choice is worked out from them.
    struct Case {
        int count, boredom;
    };
    const Case cases[] = {{1, 0}, {2, 0}, {2, 80}, {3, 40}, {4, 0}, {4, 120}, {7, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count * 1000 + c.boredom);
        for (int seed = 1; seed <= 20; ++seed) {
            roll_seed(seed);
            const int e = roll_random_range(1, 100) + c.boredom / 2;
            roll_seed(seed);
            gdialog_head_boredom() = c.boredom;
            const int fidget = gdialog_head_choose_fidget(c.count);
            int expected = 1;
            if (c.count == 2) expected = e >= 68 ? 2 : 1;
            if (c.count >= 3) expected = e < 52 ? 1 : e < 77 ? 2 : 3;
            EXPECT_EQ(fidget, expected) << seed;
            EXPECT_EQ(gdialog_head_boredom(), c.count == 3 ? 0 : c.boredom) << "only three fidgets reset it";
        }
    }
    gdialog_head_boredom() = 0;
}

TEST_F(GdialogTest, AnOptionOfADeletedProgramRunsNothing) {
    load_options_script();
    gdialog_say_reply_text(program, "Before the script went");
    gdialog_add_option_text(0, "Ask", proc("ask"), 50);
    freeAllPrograms();
    program = nullptr;
    EXPECT_EQ(gdialog_reply.program, nullptr) << "the program's deletion clears the reply's";
    ui_steps({until_buttons(), ui_code('1')});
    EXPECT_EQ(gdialog_say_end(), 0);
    EXPECT_TRUE(ui_done());
    EXPECT_EQ(gdialog_option_count, 0) << "nothing ran to give new options";
}

}  // namespace
