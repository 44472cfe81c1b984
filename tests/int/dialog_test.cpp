// Dialogues driven by input posted step by step on the headless window system.
#include "int/dialog.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "game/main.h"
#include "int/window.h"
#include "plib/text.h"
#include "plib/zeb/win.h"
#include "tests/int/ui_script_util.h"

namespace {

// One call of the option callback. The reply is held as a string of its own, so it can be checked
// after the dialogue has gone.
struct Taken {
    std::string reply;
    int option;
    int value;
};
std::vector<Taken> g_taken;
// Makes record_take quit the dialogue from inside the callback.
bool g_quit_on_take = false;

void record_take(const char* reply, int option, int value) {
    g_taken.push_back(Taken{reply != nullptr ? reply : "", option, value});
    if (g_quit_on_take) dialogQuit();
}

// Rectangles of the reply and option windows in the order drawn. Each is read in the window
// callback because the dialogue's windows are gone once dialogGo returns.
std::vector<Rect> g_reply_rects;
std::vector<Rect> g_option_rects;
// How many of those rectangles were there at the last click. A list longer than its count means
// that a new window has come up since.
size_t g_replies_seen = 0;
size_t g_options_seen = 0;

// Waits until a window of the kind was drawn since the last click on one.
UiStep ui_until_new(const std::vector<Rect>* drawn, const size_t* seen) {
    // The pointers are captured, not the sizes, so each poll compares the current values. A step
    // that answers false is asked again.
    return [drawn, seen] { return drawn->size() > *seen; };
}

// After the click every window drawn so far counts as seen.
UiSteps click_in(const std::vector<Rect>* drawn, size_t* seen, int x, int y) {
    UiSteps steps = {ui_until_new(drawn, seen)};
    steps = steps + ui_click(x, y);
    // Replaces the last step of the click, so the button release has to be posted here. Both
    // counts move whichever window was clicked: anything drawn after the release, reply or option,
    // is then new to the steps that follow.
    steps.back() = [] {
        plat_test_post_mouse_button(0, 0);
        g_replies_seen = g_reply_rects.size();
        g_options_seen = g_option_rects.size();
        return true;
    };
    return steps;
}

void record_reply_window(int window) {
    Rect r;
    win_get_rect(window, &r);
    g_reply_rects.push_back(r);
}

void record_option_window(int window) {
    Rect r;
    win_get_rect(window, &r);
    g_option_rects.push_back(r);
}

// Compared before and after a dialogue to show whether it left windows open.
int window_count() {
    int ids[64];
    return win_ids_top_down(ids, 64);
}

class Dialogs : public UiScriptTest {
 protected:
    void SetUp() override {
        UiScriptTest::SetUp();
        g_taken.clear();
        g_quit_on_take = false;
        g_reply_rects.clear();
        g_option_rects.clear();
        g_replies_seen = 0;
        g_options_seen = 0;
        dialogSetCallback(record_take);
        dialogSetWindowCallbacks(record_reply_window, record_option_window);
        line_ = text_line_height();
        // Taken last, so windows that the base set-up opened belong to the baseline.
        windows_ = window_count();
    }

    // A program with counting procedures: chosen, nothing, goto_second (which
    // makes the reply "second" current), nested (which runs a dialogue of its
    // own) and bad_end (which ends its own level from inside an option).
    Program* program() {
        // Each counter procedure counts its runs in an exported variable of its own name, which
        // the tests read with exported_int. The optional second argument is script code that the
        // procedure runs as well.
        std::string procedures =
            counter("chosen") + counter("nothing") +
            counter("goto_second", "push \"second\"\nsaygotoreply") +
            counter("nested",
                    "saystart\npush 0\npush \"inner\"\nsayreply\npush \"ok\"\npush #chosen\n"
                    "sayOption\nsayEnd") +
            counter("bad_end", "sayEnd");
        // The main part only exports the counters and stops. The procedures run later, when a
        // dialogue option that holds their index is taken.
        Program* p = start(".start\n" +
                               exports({"chosen", "nothing", "goto_second", "nested", "bad_end"}) +
                               "stop_prog\n.proc unused\n" + enter(0) + "push 0\n" + kRet +
                               procedures);
        EXPECT_NE(p, nullptr);
        return p;
    }
    int proc(Program* p, const char* name) { return findProcedure(p, name); }

    // The screen point inside option k of the default option window at y 320,
    // every option one line high.
    int option_y(int k) const { return 320 + 7 + k * (line_ + 5) + line_ / 2; }
    // The default reply window starts at 170, 50, so this point is just inside it. The x also lies
    // in the option window, which spans 170 to 469, so option() uses it too.
    static constexpr int kReplyX = 200;
    static constexpr int kReplyY = 55;

    // A click on option k once the option window is up, on the reply once
    // a reply window is up; Esc once the options are shown.
    UiSteps option(int k) const {
        return click_in(&g_option_rects, &g_options_seen, kReplyX, option_y(k));
    }
    static UiSteps reply() {
        return click_in(&g_reply_rects, &g_replies_seen, kReplyX, kReplyY);
    }
    // Unlike a click, Esc leaves the seen counts as they are, so a later wait for an option window
    // would pass at once on the one already drawn.
    static UiSteps escape() {
        return {ui_until_new(&g_option_rects, &g_options_seen), ui_code(27)};
    }

    int line_ = 0;
    int windows_ = 0;
};

TEST_F(Dialogs, ASingleOptionIsTakenByAClickOnTheReplyWithoutAnOptionWindow) {
    Program* p = program();
    ASSERT_EQ(dialogStart(p), 0);
    ASSERT_EQ(dialogReply(nullptr, "hello"), 0);
    ASSERT_EQ(dialogOptionProc("go", proc(p, "chosen")), 0);
    ui_steps(reply());
    // With -1 the dialogue starts at the current reply. The result is 1 when an option ended it,
    // and -1 for a quit, Esc, a refused start or a reply without options.
    EXPECT_EQ(dialogGo(-1), 1);
    EXPECT_TRUE(ui_done());
    EXPECT_EQ(exported_int("chosen"), 1);
    EXPECT_TRUE(g_option_rects.empty());
    EXPECT_EQ(dialogGetCurrentLevel(), -1);
    EXPECT_EQ(window_count(), windows_);
}

TEST_F(Dialogs, AReplyWithoutOptionsEndsTheDialogueOnAClick) {
    Program* p = program();
    dialogStart(p);
    dialogReply(nullptr, "bye");
    ui_steps(reply());
    EXPECT_EQ(dialogGo(-1), -1);
    EXPECT_TRUE(ui_done());
    EXPECT_EQ(dialogGetCurrentLevel(), -1);
}

TEST_F(Dialogs, EscOrAQuitFromTheOptionCallbackEndsTheDialogue) {
    Program* p = program();
    dialogStart(p);
    dialogReply(nullptr, "pick");
    dialogOptionProc("a", proc(p, "chosen"));
    dialogOptionProc("b", proc(p, "chosen"));
    ui_steps(escape());
    EXPECT_EQ(dialogGo(-1), -1);
    EXPECT_TRUE(ui_done());
    EXPECT_EQ(dialogGetCurrentLevel(), -1);
    EXPECT_EQ(g_option_rects.size(), 1u);

    // The quit is seen at the next step, before the next reply is shown.
    dialogStart(p);
    dialogReply("first", "one");
    dialogOptionGotoValue("on", "second", 7);
    // A second option is needed here: with only one, the reply itself would take the click and no
    // option window would open.
    dialogOption("stay", "first");
    dialogReply("second", "two");
    dialogOptionProc("a", proc(p, "chosen"));
    dialogOptionProc("b", proc(p, "chosen"));
    // The capitals check that reply names are matched without regard to case.
    dialogGotoReply("FIRST");
    g_quit_on_take = true;
    ui_steps(option(0));
    EXPECT_EQ(dialogGo(-1), -1);
    EXPECT_TRUE(ui_done());
    // One take only: the quit came from inside the callback, so "second" was never shown and its
    // options never ran.
    ASSERT_EQ(g_taken.size(), 1u);
    EXPECT_EQ(g_taken[0].reply, "first");
    EXPECT_EQ(g_taken[0].option, 0);
    EXPECT_EQ(g_taken[0].value, 7);
    EXPECT_EQ(exported_int("chosen"), 0);
}

TEST_F(Dialogs, AProcedureThatChoosesAnotherReplyGoesOnAndOneThatDoesNotEndsIt) {
    Program* p = program();
    dialogStart(p);
    dialogReply("first", "one");
    dialogOptionProc("on", proc(p, "goto_second"));
    dialogOptionProc("stop", proc(p, "nothing"));
    dialogReply("second", "two");
    dialogOptionProc("x", proc(p, "nothing"));
    dialogOptionProcValue("y", proc(p, "nothing"), 3);
    dialogGotoFirstReply();
    // The first click runs goto_second, which makes "second" current, so the dialogue goes on. The
    // second click takes "y", whose procedure picks no reply, and that ends it.
    ui_steps(option(0) + option(1));
    EXPECT_EQ(dialogGo(-1), 1);
    EXPECT_TRUE(ui_done());
    EXPECT_EQ(exported_int("goto_second"), 1);
    EXPECT_EQ(exported_int("nothing"), 1);
    ASSERT_EQ(g_taken.size(), 2u);
    EXPECT_EQ(g_taken[1].reply, "second");
    EXPECT_EQ(g_taken[1].value, 3);
    // The reply index is in the high 16 bits and the first option shown is in the low ones. Reply
    // 1 was showing from option 0, even though option 1 was the one taken.
    EXPECT_EQ(dialogGetExitPoint(), 1 << 16);
}

TEST_F(Dialogs, ScrollingStopsAtTheLastOptionAndTheReplyKeepsItsPlace) {
    Program* p = program();
    // Room for two of the four options.
    dialogSetOptionWindow(0, 0, 0, 2 * 7 + 2 * line_ + 5, nullptr);
    dialogStart(p);
    dialogReply("loop", "list");
    dialogOptionProc("a", proc(p, "chosen"));
    dialogOptionProc("b", proc(p, "chosen"));
    dialogOption("again", "loop");
    dialogOptionProc("d", proc(p, "chosen"));
    dialogGotoReply("loop");
    // With four options and room for two, the list can start no later than option 2, so the third
    // scroll must change nothing.
    UiSteps steps = {ui_until_new(&g_option_rects, &g_options_seen), ui_at(10, 10),
                     ui_code(1024), ui_code(1024), ui_code(1024)};
    // The first option drawn is now the third; it leads back to this reply,
    // which shows it first again.
    steps = steps + option(0) + option(0);
    steps.push_back(ui_at(10, 10));
    steps = steps + escape();
    ui_steps(steps);
    EXPECT_EQ(dialogGo(-1), -1);
    EXPECT_TRUE(ui_done());
    ASSERT_EQ(g_taken.size(), 2u);
    EXPECT_EQ(g_taken[0].option, 2);
    // Option 2 again for a click on the top line: coming back to the reply kept the scroll
    // position instead of starting from option 0.
    EXPECT_EQ(g_taken[1].option, 2);
    EXPECT_EQ(dialogGetExitPoint(), 2);
}

TEST_F(Dialogs, OptionsTooTallForTheWindowAreNeitherDrawnNorHit) {
    Program* p = program();
    // Two margins of 7, two lines and one gap of 5. A third option would start at 7 + 2 * (line_ +
    // 5) = 2 * line_ + 17, two rows short of this height, so its top rows would lie inside the
    // window. The first click lands there and must hit nothing.
    int height = 2 * 7 + 2 * line_ + 5;
    dialogSetOptionWindow(0, 0, 0, height, nullptr);
    dialogStart(p);
    dialogReply(nullptr, "three");
    // No reply is called "nowhere", so taking such an option ends the dialogue.
    dialogOption("a", "nowhere");
    dialogOption("b", "nowhere");
    dialogOption("c", "nowhere");
    // The bottom row of the window, where the third option would start.
    ui_steps(click_in(&g_option_rects, &g_options_seen, kReplyX, 320 + height - 1) +
             ui_click(kReplyX, option_y(1)));
    EXPECT_EQ(dialogGo(-1), 1);
    EXPECT_TRUE(ui_done());
    ASSERT_EQ(g_taken.size(), 1u);
    EXPECT_EQ(g_taken[0].option, 1);
}

TEST_F(Dialogs, AStartOutsideTheRepliesOrTheirOptionsIsRefusedAndPopsTheLevel) {
    Program* p = program();
    // A start holds a reply index and a first option, packed like the exit point. Reply 1 has
    // options 0 to 2, so 3 is one too far; reply 2 is past the two replies; the last two are
    // negative without being the -1 that means no given start.
    const int starts[] = {(1 << 16) + 3, (2 << 16), -5, (-1 << 16)};
    for (int start : starts) {
        dialogStart(p);
        dialogReply("a", "a");
        dialogOption("1", "a");
        dialogReply("b", "b");
        dialogOption("1", "a");
        dialogOption("2", "a");
        dialogOption("3", "a");
        EXPECT_EQ(dialogGo(start), -1) << start;
        EXPECT_EQ(dialogGetCurrentLevel(), -1) << start;
    }
    // The start is checked before any window is drawn.
    EXPECT_TRUE(g_reply_rects.empty());
}

TEST_F(Dialogs, WindowsSitWhereTheDefaultsPutThemAndAreCutToTheScreen) {
    Program* p = program();
    dialogStart(p);
    dialogReply(nullptr, "where");
    dialogOption("a", "nowhere");
    dialogOption("b", "nowhere");
    ui_steps(escape());
    dialogGo(-1);
    EXPECT_TRUE(ui_done());
    ASSERT_EQ(g_option_rects.size(), 1u);
    EXPECT_EQ(g_option_rects[0].left, 170);
    // The right edge is inclusive, hence the + 1: 170 to 469 is 300 wide.
    EXPECT_EQ(g_option_rects[0].right - g_option_rects[0].left + 1, 300);
    EXPECT_EQ(g_option_rects[0].top, 320);
    ASSERT_EQ(g_reply_rects.size(), 1u);
    EXPECT_EQ(g_reply_rects[0].left, 170);
    EXPECT_EQ(g_reply_rects[0].top, 50);

    // A reply taller than the screen still shows, from the top.
    std::string tall;
    for (int i = 0; i < 200; ++i) tall += "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW ";
    // Esc did not move the seen counts, so without this the wait in reply() would pass on the
    // first dialogue's window. It also makes the tall window entry 0.
    g_reply_rects.clear();
    dialogStart(p);
    dialogReply(nullptr, tall.c_str());
    ui_steps(reply());
    EXPECT_EQ(dialogGo(-1), -1);
    EXPECT_TRUE(ui_done());
    ASSERT_EQ(g_reply_rects.size(), 1u);
    // The default top of 50 is given up, and the window takes all 480 rows.
    EXPECT_EQ(g_reply_rects[0].top, 0);
    EXPECT_EQ(g_reply_rects[0].bottom, 479);
}

TEST_F(Dialogs, LevelsNestFourDeepAndAnOptionMayRunADialogueButNotEndItsOwn) {
    Program* p = program();
    for (int i = 0; i < kDialogMaxLevels; ++i) EXPECT_EQ(dialogStart(p), 0);
    EXPECT_EQ(dialogStart(p), 1);
    // Levels count from 0, so the fourth is 3 and the refused fifth start leaves it there.
    EXPECT_EQ(dialogGetCurrentLevel(), 3);
    while (dialogGetCurrentLevel() >= 0) dialogQuit();
    // With no level open there is nothing to add to, and both calls answer 1.
    EXPECT_EQ(dialogReply("x", "x"), 1);
    EXPECT_EQ(dialogOption("x", "x"), 1);

    dialogStart(p);
    dialogReply(nullptr, "outer");
    dialogOptionProc("nest", proc(p, "nested"));
    dialogOptionProc("end", proc(p, "bad_end"));
    // The inner reply has a single option: a click on it takes it.
    ui_steps(option(0) + reply());
    EXPECT_EQ(dialogGo(-1), 1);
    EXPECT_TRUE(ui_done());
    // The inner dialogue opened and closed a level of its own while the option's procedure ran. It
    // picked no outer reply, so the outer dialogue then ended with 1 as usual.
    EXPECT_EQ(exported_int("nested"), 1);
    EXPECT_EQ(exported_int("chosen"), 1);
    EXPECT_EQ(dialogGetCurrentLevel(), -1);

    int windows = window_count();
    dialogStart(p);
    dialogReply(nullptr, "outer");
    dialogOptionProc("nest", proc(p, "nested"));
    dialogOptionProc("end", proc(p, "bad_end"));
    ui_steps(option(1));
    EXPECT_EQ(dialogGo(-1), 1);
    EXPECT_TRUE(ui_done());
    // The procedure ran, but its sayEnd was refused. The outer level was still there for dialogGo
    // to finish, and it popped it once.
    EXPECT_EQ(exported_int("bad_end"), 1);
    // The refusal went to the debug window, which stays.
    EXPECT_EQ(window_count(), windows + 1);
    EXPECT_EQ(dialogGetCurrentLevel(), -1);
}

TEST_F(Dialogs, ALevelWhoseProgramWentAwayEndsAtAProcedureOption) {
    Program* p = program();
    dialogStart(p);
    dialogReply(nullptr, "orphan");
    dialogOptionProc("a", proc(p, "chosen"));
    dialogOptionProc("b", proc(p, "chosen"));
    // The options still hold procedure indexes of a program that no longer exists. Taking one must
    // end the dialogue without trying to run it.
    freeAllPrograms();
    ui_steps(option(0));
    EXPECT_EQ(dialogGo(-1), 1);
    EXPECT_TRUE(ui_done());
    // The callback is still told of the option, even though its procedure cannot run.
    EXPECT_EQ(g_taken.size(), 1u);
}

TEST_F(Dialogs, ClickOnlyWaitsEndWhenTheGameIsAskedToStop) {
    Program* p = program();
    dialogStart(p);
    dialogReply(nullptr, "one");
    dialogOptionProc("go", proc(p, "chosen"));
    ui_steps({[] {
        game_loop_exit = 1;
        return true;
    }});
    EXPECT_EQ(dialogGo(-1), -1);
    // The stop flag is still set, so a message without a timeout, which otherwise waits for a
    // click, ends as well.
    EXPECT_EQ(dialogMessage("t", "message", 0), 0);
    // The flag is global and would stop the dialogues of later tests too.
    game_loop_exit = 0;
    ui_done();
    EXPECT_EQ(exported_int("chosen"), 0);
    EXPECT_EQ(window_count(), windows_);
}

TEST_F(Dialogs, AReplyLeadingBackToItselfEndsWhenTheGameIsAskedToStop) {
    // A quit alone takes a single option; the game's stop, coming with it,
    // must end the dialogue even though that option leads back here.
    Program* p = program();
    dialogStart(p);
    dialogReply("loop", "again");
    dialogOption("on", "loop");
    dialogGotoReply("loop");
    int polls = 0;
    // Answering false keeps this step in place, so it runs at every poll. The first three polls
    // only quit, and each quit takes the single option back to the same reply; from the fourth on
    // the game's stop comes with it.
    ui_steps({[&polls] {
        ++polls;
        dialogQuit();
        if (polls > 3) game_loop_exit = 1;
        return false;
    }});
    EXPECT_EQ(dialogGo(-1), -1);
    ui_done();
    game_loop_exit = 0;
    // The bound leaves a few polls after the fourth for closing down, but fails if the loop goes
    // on.
    EXPECT_LE(polls, 8);
    EXPECT_EQ(dialogGetCurrentLevel(), -1);
    EXPECT_EQ(window_count(), windows_);
}

TEST_F(Dialogs, ColoursFarOutsideTheirRangeAreClampedNotConverted) {
    // A script's floats: converting 31 x 1e30 to an int is undefined, which
    // the sanitizer build stops on.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Between them the two calls pass values above the range, below it and NaN of either sign. A 0
    // only says that the colour was accepted; the main check is that no undefined conversion
    // happens on the way.
    EXPECT_EQ(dialogSetReplyColor(1e30f, -1e30f, nan), 0);
    EXPECT_EQ(dialogSetOptionColor(-nan, 1e30f, -1e30f), 0);
}

TEST_F(Dialogs, AMessageEndsOnAClickOrAfterItsTimeout) {
    ui_steps(ui_click(320, 240));
    // A timeout of 0 means none, so only the click can end this message.
    EXPECT_EQ(dialogMessage("title", "text", 0), 0);
    EXPECT_TRUE(ui_done());
    EXPECT_EQ(window_count(), windows_);
    // Past three whole seconds after four steps, and one more step.
    UiSteps steps(5, [] {
        plat_test_advance_clock(1000);
        return true;
    });
    ui_steps(steps);
    EXPECT_EQ(dialogMessage(nullptr, "text", 3), 0);
    EXPECT_TRUE(ui_done());
    EXPECT_EQ(g_ui_overrun, 0);
    EXPECT_EQ(window_count(), windows_);
}

TEST_F(Dialogs, AScriptBuildsAndRunsADialogueWithTheSayOpcodes) {
    // The script's own version of the tests above. It has two options, so an option window opens
    // for the click, and it stores the last position in pos once sayEnd returns.
    std::string body =
        exports({"chosen", "pos"}) +
        "push 0\npush 0\npush 0\npush 0\npush \"frame.pcx\"\nsayreplywindow\n"
        "push 0\npush 0\npush 0\npush 0\npush \"frame.pcx\"\nsayreplywindow\n"
        "push 0\npush 0\npush 0\npush 0\npush 0\nsayreplywindow\n"
        "push 0\nSetOneOptPause\npush 1\nSetOneOptPause\npush 0\nSetOneOptPause\npush 4\nsayreplyflags\npush 0\nsayoptionflags\n"
        "push \"Title\"\nsayreplytitle\n"
        "saystart\npush \"first\"\npush \"Hello\"\nsayreply\n"
        "push \"Yes\"\npush #chosen\nsayOption\npush \"No\"\npush \"first\"\nsayOption\n"
        "push \"first\"\nsaygotoreply\nsayEnd\nsaygetlastpos\nstore_external @pos";
    // Queued before start(), because the script runs inside that call and sayEnd holds it there
    // until the dialogue is over.
    ui_steps(option(0));
    Program* p = start(".start\n" + body + "\nstop_prog\n.proc unused\n" + enter(0) +
                       "push 0\n" + kRet + counter("chosen"));
    ASSERT_EQ(p->failed, 0) << g_script_log;
    EXPECT_TRUE(ui_done());
    EXPECT_EQ(exported_int("chosen"), 1);
    // Reply 0 showing from option 0, packed as for dialogGetExitPoint.
    EXPECT_EQ(exported_int("pos"), 0);
    EXPECT_EQ(dialogGetOptions() & 0x08, 0x08);
    // The chosen procedure ran while the program was inside sayEnd; the program must not be left
    // marked as waiting for it.
    EXPECT_EQ(p->flags & PROGRAM_WAIT_CALLEE, 0);
}

}  // namespace
