/*
 * Exercises the input loop end to end on a simulated host: keys, clicks, focus changes and time
 * are injected through the plat_test functions, and the codes, positions, process calls and files
 * that come out are compared. A typical case calls start() to bring up the window system, posts
 * events, then takes codes with input_get_event() or drain(). Background processes append their
 * names to the shared g_calls log, so a test clears it before the polls it wants to see. Time
 * stands still unless a test or a process advances it, which makes waits and button repeats exact.
 * Plain function pointers carry the callbacks, so their results travel through globals that each
 * test resets first.
 */
#include "plib/input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dinput.h"
#include "platform/plat_test.h"
#include "plib/color.h"
#include "plib/mouse.h"
#include "plib/screen.h"
#include "plib/text.h"
#include "plib/zeb/button.h"
#include "plib/zeb/win.h"
#include "plib/zeb/windraw.h"
#include "plib/zeb/winmain.h"
#include "tests/support/test_util.h"
#include "tests/support/winmain_fixture.h"
#include "tools/lib/colorpal.h"
#include "tools/lib/fonfont.h"

namespace {

// Only the address matters: it gives the tests a non-null instance handle that belongs to this
// program.
int g_instance_tag;
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(&g_instance_tag);
const char kTitle[] = "input test";

// DirectInput key numbers used here.
enum {
    kKeyEscape = 0x01,
    kKeyA = 0x1E,
    kKeyP = 0x19,
    kKeyC = 0x2E,
    kKeyLeftAlt = 0x38,
    kKeyLeftCtrl = 0x1D,
    kKeyF10 = 0x44
};

// The test palette: each colour named here is an entry of its own.
enum { kBlack = 0, kGrey = 1, kWhite = 2, kRed = 3, kGreen = 10, kBlue = 11 };
// Each row is a palette index followed by red, green and blue in the 0 to 63 range. The dump tests
// read these same numbers back, so changing a colour here changes what they must expect.
const unsigned char kEntries[][4] = {
    {kBlack, 0, 0, 0}, {kGrey, 16, 16, 16}, {kWhite, 63, 63, 63},
    {kRed, 62, 0, 0},  {kGreen, 0, 50, 0},  {kBlue, 0, 0, 50},
};

void write_test_palette() { winmain_fixture_write_palette(kEntries, std::size(kEntries)); }

// Opens the name relative to the working directory, where the screen dumps are written, and closes
// it again so that the file can be removed or replaced afterwards.
bool host_file_exists(const char* name) {
    std::FILE* f = std::fopen(name, "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

// Joins four bytes, lowest first: 0x36, 0x04, 0, 0 gives 0x436 = 1078. The caller must have
// checked that at + 3 lies inside the vector.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// A key pressed and released on the host keyboard.
void type_key(int key) {
    // A failed ASSERT in a helper returns from the helper alone; the calling test carries on with
    // the failure recorded.
    ASSERT_EQ(plat_test_post_key(key, 1), 0);
    ASSERT_EQ(plat_test_post_key(key, 0), 0);
}

// The codes of the next frames until ten in a row give nothing (a key that
// gives no code, such as Alt, takes a frame of its own).
std::vector<int> drain() {
    // Any code resets the idle count, so a key whose code takes several frames to arrive is still
    // collected. The limit of 200 codes ends the loop even if something keeps producing them.
    std::vector<int> codes;
    for (int idle = 0; idle < 10 && codes.size() < 200;) {
        int code = input_get_event();
        if (code == kInputNone) {
            ++idle;
        } else {
            idle = 0;
            codes.push_back(code);
        }
    }
    return codes;
}

// What the background processes did, in order.
std::vector<std::string> g_calls;

// The window system up over a green screen-wide window, the clock frozen.
class InputTest : public testing::Test {
 protected:
    // The window system is left down here, because the start-up test needs win_init() to fail
    // first. The font and palette files have to exist before start() runs, and they are written
    // after the fixture has been set up. ASSERT_NO_FATAL_FAILURE is needed because a fatal failure
    // inside the fixture would not stop SetUp by itself.
    void SetUp() override {
        g_calls.clear();
        plat_test_set_clock(100000);
        ASSERT_NO_FATAL_FAILURE(winmain_fixture_start(kInstance));
        ASSERT_EQ(fonfont_write_file("font0.fon", fonfont_from_design(128, 1)), 0);
        write_test_palette();
    }
    // Runs for each test, including those that never call start(), such as the BMP writer's, so
    // win_exit() has to accept a window system that is not up. The real clock comes back so that
    // no later test inherits a frozen one.
    void TearDown() override {
        win_exit();
        plat_test_use_real_clock();
    }

    // Can be called again after win_exit(), which tests use to get a fresh process list. The green
    // window covers the whole 640 x 480 screen, so a pixel that no other window or cursor covers
    // reads as kGreen in a dump.
    void start() {
        win_set_title(kTitle);
        ASSERT_EQ(win_init(screen_mode_640x480, screen_directdraw_exit, 0), 0);
        background_ = win_add(0, 0, 640, 480, kGreen, 0);
        ASSERT_NE(background_, -1);
        win_refresh(background_);
    }

    // -1 is also what win_add() gives on failure, so it stands for no window.
    int background_ = -1;
};

// ---- The event queue ----

TEST_F(InputTest, TheQueueHoldsFortyCodesAndDropsFurtherOnes) {
    // Posting 41 codes makes 1000 to 1039 fit and drops 1040: a full queue loses the newest code
    // and leaves the older ones alone.
    start();
    for (int i = 0; i < 41; ++i) input_post_event(1000 + i);
    std::vector<int> want;
    for (int i = 0; i < 40; ++i) want.push_back(1000 + i);
    EXPECT_EQ(drain(), want);

    // Emptied, the queue starts again from its first slot: 40 fit once more.
    for (int i = 0; i < 41; ++i) input_post_event(2000 + i);
    want.clear();
    for (int i = 0; i < 40; ++i) want.push_back(2000 + i);
    EXPECT_EQ(drain(), want);

    // Across the end of the ring: 10 left, 30 more fit, the next is dropped.
    for (int i = 0; i < 30; ++i) input_post_event(3000 + i);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(input_get_event(), 3000 + i);
    // Codes 3030 to 3060 are 31 posts. With 3020 to 3029 still waiting, 3059 takes the fortieth
    // place and 3060 is lost, so the drain must give 3020 to 3059 in order.
    for (int i = 30; i < 61; ++i) input_post_event(3000 + i);
    want.clear();
    for (int i = 20; i < 60; ++i) want.push_back(3000 + i);
    EXPECT_EQ(drain(), want);
}

TEST_F(InputTest, EachCodeKeepsThePointedPositionItWasQueuedWith) {
    start();
    int x, y;
    // No code has been taken yet, and the position says so with -1 for both coordinates.
    input_get_event_position(&x, &y);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);

    mouse_set_position(10, 20);
    input_post_event(500);
    mouse_set_position(600, 400);
    input_post_event(501);
    // The pointer moves away before anything is taken. A position read at the time of taking would
    // be (5, 5) for both codes; the expected ones are those at the time of posting.
    mouse_set_position(5, 5);

    EXPECT_EQ(input_get_event(), 500);
    input_get_event_position(&x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(input_get_event(), 501);
    input_get_event_position(&x, &y);
    EXPECT_EQ(x, 600);
    EXPECT_EQ(y, 400);
    // Nothing taken: the position stays that of the last code.
    EXPECT_EQ(input_get_event(), kInputNone);
    input_get_event_position(&x, &y);
    EXPECT_EQ(x, 600);
}

TEST_F(InputTest, FlushingEmptiesTheQueueAndNoneIsNeverQueued) {
    start();
    input_post_event(kInputNone);
    EXPECT_EQ(input_get_event(), kInputNone);
    for (int i = 0; i < 5; ++i) input_post_event(700 + i);
    input_flush_events();
    EXPECT_EQ(input_get_event(), kInputNone);
    // A flush must also leave the queue usable: the next code posted is the next one out, with
    // none of 700 to 704 ahead of it.
    input_post_event(800);
    EXPECT_EQ(input_get_event(), 800);
}

TEST_F(InputTest, ABareClickGivesMinusTwoOnPressAndReleaseButNotWhileHeld) {
    start();
    // start() leaves the cursor hidden, and a hidden cursor gives no mouse events, so it has to be
    // shown before a click can be seen.
    mouse_show_cursor();
    mouse_set_position(100, 50);
    ASSERT_EQ(plat_test_post_mouse_button(0, 1), 0);
    EXPECT_EQ(input_get_event(), kInputMouse);
    EXPECT_EQ(mouse_get_buttons(), kMouseLeftDown);
    int x, y;
    input_get_event_position(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);

    plat_test_advance_clock(100);
    EXPECT_EQ(input_get_event(), kInputNone) << "held";
    // 100 + 151 puts the clock 251 ms after the press, just past the repeat time. The frame at 100
    // ms gave nothing because the button was merely held.
    plat_test_advance_clock(151);
    EXPECT_EQ(input_get_event(), kInputMouse) << "the 250 ms repeat reads as a press";
    EXPECT_EQ(mouse_get_buttons(), kMouseLeftDown | kMouseLeftHeld);

    ASSERT_EQ(plat_test_post_mouse_button(0, 0), 0);
    EXPECT_EQ(input_get_event(), kInputMouse);
    EXPECT_EQ(mouse_get_buttons(), kMouseLeftUp);
    EXPECT_EQ(input_get_event(), kInputNone);

    // A queued code comes first; the press is not reported again after it.
    ASSERT_EQ(plat_test_post_mouse_button(1, 1), 0);
    input_post_event(555);
    EXPECT_EQ(input_get_event(), 555);
    // The frame that handed out 555 also read the mouse, so the press was used up there. This
    // frame finds the button held, with no repeat due on the frozen clock, and has nothing to
    // report.
    EXPECT_EQ(input_get_event(), kInputNone);
    EXPECT_EQ(mouse_get_buttons(), kMouseRightHeld);
}

TEST_F(InputTest, AHiddenCursorGivesNoMouseEvents) {
    start();
    ASSERT_EQ(plat_test_post_mouse_button(0, 1), 0);
    EXPECT_EQ(input_get_event(), kInputNone);
}

TEST_F(InputTest, AKeyTypedComesOutAsItsCode) {
    start();
    type_key(kKeyA);
    EXPECT_EQ(drain(), std::vector<int>{'a'});
    type_key(kKeyEscape);
    EXPECT_EQ(drain(), std::vector<int>{kInputEscape});
}

// ---- Background processes ----

void process_a() { g_calls.push_back("a"); }
// Like its neighbours it only logs a short name, so the order of names in g_calls is the order in
// which the functions ran.
void process_b() { g_calls.push_back("b"); }
void process_c() { g_calls.push_back("c"); }

// Takes its own entry off the list while the poll is still walking it. The walk must go on to the
// entries behind it.
void removes_itself() {
    g_calls.push_back("self");
    input_remove_background_process(removes_itself);
}

// The removal comes first, so the add meets an entry that has just been removed. The function must
// still run once in this poll and once in the next, neither lost nor doubled.
void removes_and_adds_itself() {
    g_calls.push_back("again");
    input_remove_background_process(removes_and_adds_itself);
    input_add_background_process(removes_and_adds_itself);
}

// Each later call adds process_c again, which changes nothing, because a function already listed
// is not listed twice.
void adds_c() {
    g_calls.push_back("adds c");
    input_add_background_process(process_c);
}

// Since the newest entry runs first, a process_a added earlier lies further along the walk, and
// removing it here must keep it from running in this same poll.
void removes_a() {
    g_calls.push_back("removes a");
    input_remove_background_process(process_a);
}

// Clears the log before polling, so the result holds this poll's calls alone, in the order made.
// It returns a copy, which later polls do not change.
std::vector<std::string> one_poll() {
    g_calls.clear();
    input_poll();
    return g_calls;
}

using Calls = std::vector<std::string>;

TEST_F(InputTest, ProcessesRunOncePerPollNewestFirst) {
    start();
    BackgroundProcess* a = input_add_background_process(process_a);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(input_add_background_process(process_b), nullptr);
    // Adding a listed function again gives back the same node and leaves its place alone:
    // process_a still runs after process_b below instead of moving to the front as the newest.
    EXPECT_EQ(input_add_background_process(process_a), a) << "a function is listed once";
    EXPECT_EQ(one_poll(), (Calls{"b", "a"}));
    EXPECT_EQ(one_poll(), (Calls{"b", "a"}));

    input_remove_background_process(process_c);  // not listed: ignored
    input_remove_background_process(process_b);
    EXPECT_EQ(one_poll(), (Calls{"a"}));
    g_calls.clear();
    // Nothing is queued, so this is a plain idle frame; its log shows that taking an event runs
    // the processes exactly once.
    input_get_event();
    EXPECT_EQ(g_calls, (Calls{"a"})) << "a frame polls once";
}

// Two polls per case: the first shows that a change made in mid-walk does not upset that walk, the
// second what the list looks like afterwards. In the case that adds process_c, the first poll
// gives "adds c", "a" and the second begins with "c", now the newest entry.
TEST_F(InputTest, ProcessesMayRemoveAndAddThemselvesAndOthersDuringAFrame) {
    start();
    struct Case {
        const char* what;
        std::vector<BackgroundProcessFunc> added;  // oldest first
        Calls first, second;
    } cases[] = {
        {"removes itself", {process_a, removes_itself, process_b}, {"b", "self", "a"}, {"b", "a"}},
        {"removed and added again in its call",
         {process_a, removes_and_adds_itself},
         {"again", "a"},
         {"again", "a"}},
        {"one added during the walk runs from the next poll",
         {process_a, adds_c},
         {"adds c", "a"},
         {"c", "adds c", "a"}},
        {"removes a node that comes later in the walk",
         {process_a, removes_a},
         {"removes a"},
         {"removes a"}},
    };
    for (const Case& c : cases) {
        // Stopping the window system drops the process list, so no case sees the functions of the
        // one before. On the first pass it closes what the start() above opened.
        win_exit();
        start();
        for (BackgroundProcessFunc f : c.added) ASSERT_NE(input_add_background_process(f), nullptr);
        EXPECT_EQ(one_poll(), c.first) << c.what;
        EXPECT_EQ(one_poll(), c.second) << c.what;
    }
}

// A process that removes itself and then waits with input inside its own call,
// as a modal screen opened from a process does: the polls of the wait run the
// processes again while its call has not returned.
int g_waits = 0;

// The count is raised before the check, so a second entry would be logged and counted but return
// at once instead of removing and polling again without end. The two polls run nested inside the
// outer walk, which is still waiting for this call to return.
void removes_itself_then_waits() {
    g_calls.push_back("waits");
    if (++g_waits > 1) return;
    input_remove_background_process(removes_itself_then_waits);
    input_poll();
    input_poll();
}

TEST_F(InputTest, AProcessThatRemovesItselfAndPollsInsideItsCallIsNotFreedUnderIt) {
    start();
    g_waits = 0;
    ASSERT_NE(input_add_background_process(process_a), nullptr);
    ASSERT_NE(input_add_background_process(removes_itself_then_waits), nullptr);
    ASSERT_NE(input_add_background_process(process_b), nullptr);
    // Outer walk: b, then the waiting process, whose two polls run b and a
    // each (itself no more, as it is removed), then a.
    EXPECT_EQ(one_poll(), (Calls{"b", "waits", "b", "a", "b", "a", "a"}));
    EXPECT_EQ(one_poll(), (Calls{"b", "a"}));
    EXPECT_EQ(g_waits, 1);
}

// The same pointer comes back, so the removed entry is revived rather than joined by a second one,
// and the poll runs process_a once.
TEST_F(InputTest, ARemovedProcessAddedBackBeforeTheNextFrameKeepsItsNode) {
    start();
    BackgroundProcess* a = input_add_background_process(process_a);
    input_remove_background_process(process_a);
    EXPECT_EQ(input_add_background_process(process_a), a);
    EXPECT_EQ(one_poll(), (Calls{"a"}));
}

TEST_F(InputTest, DisabledProcessesStandStillAndKeepTheirList) {
    start();
    EXPECT_EQ(timer_last_poll_time(), timer_get_ticks()) << "before the first poll: now";
    input_add_background_process(process_a);
    // Moves the frozen clock so that the time of the poll differs from the time the test started.
    plat_test_advance_clock(5);
    one_poll();
    unsigned int ran_at = timer_last_poll_time();
    EXPECT_EQ(ran_at, timer_get_ticks());

    // Disabling stops both the calls and the record of the last poll time, but not changes to the
    // list: process_b, added meanwhile, runs first as the newest once processes are enabled again.
    input_disable_background_processes();
    input_add_background_process(process_b);
    plat_test_advance_clock(5);
    EXPECT_EQ(one_poll(), Calls{});
    EXPECT_EQ(timer_last_poll_time(), ran_at);

    input_enable_background_processes();
    EXPECT_EQ(one_poll(), (Calls{"b", "a"}));
    EXPECT_EQ(timer_last_poll_time(), timer_get_ticks());
}

TEST_F(InputTest, AProcessWithoutMemoryIsNotAdded) {
    start();
    plat_test_fail_heap(0, -1);
    BackgroundProcess* node = input_add_background_process(process_a);
    // The failure is switched off before anything is checked, so that the poll below runs with a
    // working heap.
    plat_test_fail_heap(0, 0);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(one_poll(), Calls{});
}

TEST_F(InputTest, StoppingTheInputLoopFreesEveryProcess) {
    start();
    input_add_background_process(process_a);
    input_add_background_process(removes_itself);
    // The window system is stopped with two processes still listed, and the poll after the restart
    // must run neither of them.
    win_exit();
    start();
    EXPECT_EQ(one_poll(), Calls{});
}

// ---- Timers ----

TEST_F(InputTest, ElapsedTimesAreUnsignedAndNegativeOnesAreLarge) {
    struct Case {
        unsigned int later, earlier, elapsed;
    } cases[] = {
        {100, 40, 60},
        {40, 40, 0},
        {40, 41, kTimerNegative},
        {0, 0xFFFFFFFFu, kTimerNegative},
        {0xFFFFFFFFu, 0, 0xFFFFFFFFu},
        {0x80000000u, 1, 0x7FFFFFFFu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timer_elapsed_between(c.later, c.earlier), c.elapsed)
            << c.later << " - " << c.earlier;
    }
    plat_test_set_clock(5000);
    EXPECT_EQ(timer_get_ticks(), 5000u);
    EXPECT_EQ(timer_elapsed_since(4000), 1000u);
    EXPECT_EQ(timer_elapsed_since(5000), 0u);
    EXPECT_EQ(timer_elapsed_since(5001), kTimerNegative);
}

// Stands in for passing time. With the clock frozen, this call is all that moves it during a wait,
// so a wait for a positive time needs this process on the list to end.
void advances_the_clock() {
    g_calls.push_back("tick");
    plat_test_advance_clock(10);
}

TEST_F(InputTest, WaitingWithInputKeepsThePollsGoing) {
    start();
    input_add_background_process(advances_the_clock);
    g_calls.clear();
    // Each poll adds 10 ms: 10, 20 and 30 fall short of 35, and the fourth poll reaches 40. The
    // result is the time that really passed, not the time asked for.
    EXPECT_EQ(timer_wait_with_input(35), 40u);
    EXPECT_EQ(g_calls.size(), 4u);
    // A wait without polls returns at once once its time has passed.
    EXPECT_EQ(timer_busy_wait(0), 0u);
    EXPECT_EQ(timer_wait_with_input(0), 0u);
}

// ---- Pause ----

int g_pause_windows = 0;

// A pause window that also queues what the player does while it is up: the
// pause key again, another key, then Escape.
int pause_window_with_keys() {
    // The keys are posted while the pause is being set up, so they are waiting when its loop
    // starts. The second pause key must not open another window, 'x' is swallowed, and Escape is
    // what ends the pause.
    ++g_pause_windows;
    int id = win_add(10, 10, 40, 20, kBlue, kWinStayOnTop | kWinModal);
    input_post_event(kInputPauseKey);
    input_post_event('x');
    input_post_event(kInputEscape);
    return id;
}

// Keeps the window's number beyond the callback, so that a test can ask whether the window still
// exists once the pause is over.
int g_pause_window_id = -1;

int remembered_pause_window() {
    g_pause_window_id = pause_window_with_keys();
    return g_pause_window_id;
}

TEST_F(InputTest, ThePauseKeyHoldsTheProcessesUntilEscapeAndIgnoresItselfMeanwhile) {
    start();
    g_pause_windows = 0;
    input_set_pause_key(kInputPauseKey, remembered_pause_window);
    input_add_background_process(process_a);
    g_calls.clear();
    // The whole pause takes place inside this call: the window opens, the loop runs until Escape
    // and the window is closed before it returns. The checks below therefore need no frame of
    // their own.
    input_post_event(kInputPauseKey);
    EXPECT_EQ(g_pause_windows, 1);
    EXPECT_EQ(g_calls, Calls{}) << "no process ran while paused";
    EXPECT_EQ(win_get(g_pause_window_id), nullptr) << "the pause window is gone";
    EXPECT_EQ(input_get_event(), kInputNone) << "the keys went to the pause, none is queued";
    // This call comes from the input_get_event() just above, the first frame after the pause, and
    // shows that the processes were released again.
    EXPECT_EQ(g_calls, (Calls{"a"}));
}

TEST_F(InputTest, ThePauseKeyTypedOnTheKeyboardPausesToo) {
    start();
    g_pause_windows = 0;
    input_set_pause_key(kInputPauseKey, pause_window_with_keys);
    // Alt goes down before P and comes up after it, so the keyboard layer sees the combination.
    // The window function posts the Escape that ends the pause, and nothing may be left for
    // drain().
    ASSERT_EQ(plat_test_post_key(kKeyLeftAlt, 1), 0);
    type_key(kKeyP);
    ASSERT_EQ(plat_test_post_key(kKeyLeftAlt, 0), 0);
    EXPECT_EQ(drain(), std::vector<int>{});
    EXPECT_EQ(g_pause_windows, 1);
}

TEST_F(InputTest, WithoutAPauseKeyItsCodeIsQueuedLikeAnyOther) {
    start();
    g_pause_windows = 0;
    // With -1 as the key, no code opens the pause window, even though a window function is given.
    input_set_pause_key(-1, pause_window_with_keys);
    input_post_event(kInputPauseKey);
    EXPECT_EQ(input_get_event(), kInputPauseKey);
    EXPECT_EQ(g_pause_windows, 0);

    // Another key can pause instead.
    input_set_pause_key(400, pause_window_with_keys);
    input_post_event(400);
    EXPECT_EQ(g_pause_windows, 1);
}

// The default pause window, with a click on its "Done" button already made on
// the device once the mouse is over it: the pause loop's first poll sees the
// press, the next the release.
int pause_window_clicked_done() {
    ++g_pause_windows;
    int id = input_default_pause_window();
    Rect r;
    // Without a rectangle there is nowhere to click, so the window is returned as it is.
    if (win_get_rect(id, &r) != 0) return id;
    // The right and bottom edges belong to the window, hence the + 1 in both sizes.
    int height = r.bottom - r.top + 1;
    int width = r.right - r.left + 1;
    // These two lines must agree with where the default pause window places its button. The added
    // 4 and 2 put the pointer a little inside its top left corner. No Escape is queued here, so a
    // click that missed the button would leave the pause without anything to end it.
    int x = (width - text_string_width("Done") - 16) / 2;
    int y = height - text_line_height() - 14;
    mouse_set_position(r.left + x + 4, r.top + y + 2);
    input_poll();  // the mouse comes over the button
    plat_test_post_mouse_button(0, 1);
    plat_test_post_mouse_button(0, 0);
    g_pause_window_id = id;
    return id;
}

TEST_F(InputTest, TheDoneButtonOfThePauseWindowEndsThePause) {
    start();
    // The click inside the pause depends on mouse events, and those come only while the cursor is
    // shown.
    mouse_show_cursor();
    g_pause_windows = 0;
    input_set_pause_key(kInputPauseKey, pause_window_clicked_done);
    input_post_event(kInputPauseKey);
    EXPECT_EQ(g_pause_windows, 1);
    EXPECT_EQ(win_get(g_pause_window_id), nullptr);
}

TEST_F(InputTest, AButtonsCodesComeOutOfTheLoop) {
    start();
    mouse_show_cursor();
    int id = win_add(100, 100, 60, 40, kBlue, 0);
    // The button spans 20 x 10 pixels from (10, 10) in a window at (100, 100), so it covers x 110
    // to 129 and y 110 to 119 on the screen. Its four codes are for entering, leaving, pressing
    // and releasing, in that order.
    ASSERT_NE(button_add(id, 10, 10, 20, 10, 601, 602, 603, 604, nullptr, nullptr, nullptr, 0), -1);
    win_refresh(id);
    mouse_set_position(50, 50);
    // One frame with the pointer at (50, 50), outside the button, makes the later move a real
    // entry. Moving by 65 both ways then lands on (115, 115), and moving by -65 goes back outside.
    input_get_event();

    ASSERT_EQ(plat_test_post_mouse_motion(65, 65), 0);
    EXPECT_EQ(drain(), std::vector<int>{601}) << "entering";
    ASSERT_EQ(plat_test_post_mouse_button(0, 1), 0);
    // drain() runs several frames with the button down, yet one code is expected: the clock does
    // not move, so no repeat falls due.
    EXPECT_EQ(drain(), std::vector<int>{603}) << "pressing";
    int x, y;
    input_get_event_position(&x, &y);
    EXPECT_EQ(x, 115);
    EXPECT_EQ(y, 115);
    ASSERT_EQ(plat_test_post_mouse_button(0, 0), 0);
    EXPECT_EQ(drain(), std::vector<int>{604}) << "releasing";
    ASSERT_EQ(plat_test_post_mouse_motion(-65, -65), 0);
    EXPECT_EQ(drain(), std::vector<int>{602}) << "leaving";
}

TEST_F(InputTest, TheDefaultPauseWindowIsCentredAndSaysPaused) {
    start();
    int id = input_default_pause_window();
    ASSERT_NE(id, -1);
    Rect r;
    ASSERT_EQ(win_get_rect(id, &r), 0);
    // The text has 16 pixels on either side; the height is three text lines and 16 pixels more.
    int width = text_string_width("Paused") + 32;
    int height = 3 * text_line_height() + 16;
    EXPECT_EQ(r.right - r.left + 1, width);
    EXPECT_EQ(r.bottom - r.top + 1, height);
    EXPECT_EQ(r.left, (640 - width) / 2);
    EXPECT_EQ(r.top, (480 - height) / 2);
    Window* w = win_get(id);
    ASSERT_NE(w, nullptr);
    // Masking leaves the window's other flags out of the comparison, while both of these must be
    // set.
    EXPECT_EQ(w->flags & (kWinStayOnTop | kWinModal), kWinStayOnTop | kWinModal);
    // "Paused" in red, from (16, 8).
    int red = 0;
    int text_height = text_line_height();
    for (int y = 8; y < 8 + text_height; ++y) {
        // Counts red pixels in the box where the text should stand. The limit below asks for
        // visible letters and does not tie the test to the exact shapes of the font.
        for (int x = 16; x < width - 16; ++x) red += w->buffer[y * w->width + x] == kRed;
    }
    EXPECT_GT(red, 10);
}

// ---- Screen dumps ----

int g_dumps = 0;
std::vector<unsigned char> g_dump_pixels;
std::vector<unsigned char> g_dump_palette;
int g_dump_width = 0;
int g_dump_height = 0;

// Takes the place of the file writer and copies both arrays, so the test can look at them after
// the dump has finished, whoever owns the memory passed in. The palette is 256 colours of 3 bytes.
int keep_dump(int width, int height, unsigned char* pixels, unsigned char* palette) {
    ++g_dumps;
    g_dump_width = width;
    g_dump_height = height;
    g_dump_pixels.assign(pixels, pixels + width * height);
    g_dump_palette.assign(palette, palette + 768);
    return 0;
}

TEST_F(InputTest, TheScreenDumpKeyWritesNumberedFilesOfTheWholeScreen) {
    start();
    input_post_event(kInputScreenshotKey);
    ASSERT_TRUE(host_file_exists("scr00000.bmp"));
    // 1078 bytes of headers and colours plus 640 x 480 = 307200 pixels. 640 divides by 4, so the
    // rows need no padding.
    EXPECT_EQ(read_host_file("scr00000.bmp").size(), 308278u);
    input_post_event(kInputScreenshotKey);
    ASSERT_TRUE(host_file_exists("scr00001.bmp"));
    EXPECT_FALSE(host_file_exists("scr00002.bmp"));

    // A gap is filled first.
    std::remove("scr00000.bmp");
    input_post_event(kInputScreenshotKey);
    EXPECT_TRUE(host_file_exists("scr00000.bmp"));
    EXPECT_FALSE(host_file_exists("scr00002.bmp"));
    EXPECT_EQ(input_get_event(), kInputNone) << "the key itself is not queued";
}

TEST_F(InputTest, TheDumpHoldsTheWindowsAndTheCursorAndLeavesTheScreenAsItWas) {
    start();
    int box = win_add(100, 200, 30, 20, kBlue, 0);
    win_refresh(box);
    mouse_set_position(401, 301);
    mouse_show_cursor();
    // The three blit functions are remembered because a dump must leave them as they were;
    // otherwise later drawing would not reach the screen.
    ScreenBlitFunc blit = screen_blit_fn;
    ScreenBlitFunc cursor_blit = screen_cursor_blit_fn;
    ScreenBlitTransparentFunc cursor_transparent = screen_cursor_blit_transparent_fn;
    MSG msg;
    // The same peek comes before both readings of the present count, so the two are taken at the
    // same point of message handling and differ only by what the dump itself presents.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    int presents = plat_test_present_count();

    g_dumps = 0;
    input_set_screenshot_key(390, keep_dump);
    input_post_event(390);
    ASSERT_EQ(g_dumps, 1);
    ASSERT_EQ(g_dump_width, 640);
    ASSERT_EQ(g_dump_height, 480);
    auto at = [](int x, int y) { return g_dump_pixels[y * 640 + x]; };
    EXPECT_EQ(at(0, 0), kGreen);
    EXPECT_EQ(at(100, 200), kBlue);
    // The box starts at (100, 200) and is 30 x 20, so (129, 219) is its last pixel and (130, 219)
    // is background again.
    EXPECT_EQ(at(129, 219), kBlue);
    EXPECT_EQ(at(130, 219), kGreen);
    // The pointer is at (401, 301), but the arrow's picture starts one pixel up and to the left of
    // it.
    EXPECT_EQ(at(400, 300), kGrey) << "the arrow's outline";
    EXPECT_EQ(at(401, 301), kWhite) << "the arrow's fill";
    EXPECT_EQ(at(407, 300), kGreen) << "the arrow's transparent corner";
    // The palette handed to a dump function still holds the 0 to 63 values of kEntries; scaling
    // them to 8 bits is the BMP writer's work.
    EXPECT_EQ(g_dump_palette[kRed * 3], 62);
    EXPECT_EQ(g_dump_palette[kGreen * 3 + 1], 50);

    EXPECT_EQ(screen_blit_fn, blit);
    EXPECT_EQ(screen_cursor_blit_fn, cursor_blit);
    EXPECT_EQ(screen_cursor_blit_transparent_fn, cursor_transparent);
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_EQ(plat_test_present_count(), presents) << "nothing reached the screen";

    // The default key is now an ordinary code.
    input_post_event(kInputScreenshotKey);
    EXPECT_EQ(input_get_event(), kInputScreenshotKey);
    EXPECT_FALSE(host_file_exists("scr00000.bmp"));
}

TEST_F(InputTest, ADumpWithoutMemoryWritesNothing) {
    start();
    g_dumps = 0;
    input_set_screenshot_key(kInputScreenshotKey, keep_dump);
    plat_test_fail_heap(0, 1);
    input_post_event(kInputScreenshotKey);
    plat_test_fail_heap(0, 0);
    // When the memory cannot be had, the dump function is not called at all, so it never sees a
    // null or half-filled picture.
    EXPECT_EQ(g_dumps, 0);
}

// The file the writer must make for a 5 x 3 picture, written out from the BMP
// layout: 14 bytes of file header, 40 of info header, 256 colours of 4 bytes,
// then the rows bottom-up, each 5 bytes padded to 8.
std::vector<uint8_t> expected_5x3_bmp(const unsigned char* palette, const unsigned char* pixels) {
    std::vector<uint8_t> b = {
        'B',  'M',                     // 0: the letters
        0x4E, 0x04, 0, 0,              // 2: file size 1078 + 3 x 8 = 1102
        0,    0,    0, 0,              // 6: reserved
        0x36, 0x04, 0, 0,              // 10: pixels at 1078
        40,   0,    0, 0,              // 14: info header size
        5,    0,    0, 0,              // 18: width
        3,    0,    0, 0,              // 22: height, rows bottom-up
        1,    0,                       // 26: planes
        8,    0,                       // 28: bits per pixel
        0,    0,    0, 0,              // 30: no compression
        0,    0,    0, 0,              // 34: image size
        0,    0,    0, 0, 0, 0, 0, 0,  // 38: resolutions
        0,    0,    0, 0, 0, 0, 0, 0,  // 46: colours used, important colours
    };
    // The palette holds red, green, blue from 0 to 63; the file wants blue, green, red and a zero
    // byte, each colour times 4, so 63 becomes 252.
    for (int i = 0; i < 256; ++i) {
        b.push_back(uint8_t(palette[i * 3 + 2] * 4));
        b.push_back(uint8_t(palette[i * 3 + 1] * 4));
        b.push_back(uint8_t(palette[i * 3] * 4));
        b.push_back(0);
    }
    // Row 2, the bottom one, is written first. Three zero bytes bring each row of 5 up to 8, the
    // next multiple of 4.
    for (int row = 2; row >= 0; --row) {
        for (int col = 0; col < 5; ++col) b.push_back(pixels[row * 5 + col]);
        for (int pad = 0; pad < 3; ++pad) b.push_back(0);
    }
    return b;
}

TEST_F(InputTest, TheBmpWriterPadsRowsAndWritesTheLayoutByteForByte) {
    unsigned char palette[768];
    // Neighbouring components differ, so a wrong colour order shows: entry 0 is 0, 7, 14 and must
    // be stored as 56, 28, 0, 0.
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<unsigned char>((i * 7) % 64);
    unsigned char pixels[15];
    // The 15 pixels run from 0 to 238 and are all different, so swapped rows or columns cannot go
    // unnoticed.
    for (int i = 0; i < 15; ++i) pixels[i] = static_cast<unsigned char>(i * 17);

    ASSERT_EQ(input_write_screenshot_bmp(5, 3, pixels, palette), 0);
    std::vector<uint8_t> got = read_host_file("scr00000.bmp");
    std::vector<uint8_t> want = expected_5x3_bmp(palette, pixels);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        // Stops at the first difference; its offset can be looked up in the layout of
        // expected_5x3_bmp().
        ASSERT_EQ(got[i], want[i]) << "byte " << i;
    }

    // A 640 x 480 dump's header says what its size is.
    std::vector<unsigned char> screen(640 * 480, 7);
    ASSERT_EQ(input_write_screenshot_bmp(640, 480, screen.data(), palette), 0);
    // The small picture has taken number 0, so this one is written under number 1.
    std::vector<uint8_t> full = read_host_file("scr00001.bmp");
    ASSERT_EQ(full.size(), 308278u);
    EXPECT_EQ(le32(full, 2), 308278u);
    EXPECT_EQ(le32(full, 18), 640u);
    EXPECT_EQ(le32(full, 22), 480u);
}

TEST_F(InputTest, AnImageReaderTakesTheDumpsAtAnyWidth) {
    if (std::system("command -v identify >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "identify (ImageMagick) is not installed; the files are not read back";
    }
    unsigned char palette[768];
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<unsigned char>(i % 64);
    struct Case {
        int width, height;
    } cases[] = {{5, 3}, {6, 2}, {7, 1}, {8, 4}, {1, 1}, {641, 3}};
    int number = 0;
    for (const Case& c : cases) {
        std::vector<unsigned char> pixels(size_t(c.width) * c.height, 3);
        ASSERT_EQ(input_write_screenshot_bmp(c.width, c.height, pixels.data(), palette), 0);
        char name[32];
        // Dumps take the lowest free number, so counting up from 0 names the right file as long as
        // the directory held no dump before.
        std::snprintf(name, sizeof name, "scr%.5d.bmp", number++);
        // Both output files are overwritten for each picture, and the format has no line end, so
        // the text read back is just the two numbers.
        std::string command =
            std::string("identify -format '%w %h' ") + name + " >identified.txt 2>identify.err";
        EXPECT_EQ(std::system(command.c_str()), 0) << name;
        std::vector<uint8_t> text = read_host_file("identified.txt");
        std::string said(text.begin(), text.end());
        EXPECT_EQ(said, std::to_string(c.width) + " " + std::to_string(c.height)) << name;
    }
}

TEST_F(InputTest, TheBmpWriterRefusesPicturesItCannotWrite) {
    unsigned char palette[768] = {};
    unsigned char pixels[4] = {};
    EXPECT_EQ(input_write_screenshot_bmp(0, 1, pixels, palette), -1);
    EXPECT_EQ(input_write_screenshot_bmp(1, -1, pixels, palette), -1);
    EXPECT_EQ(input_write_screenshot_bmp(1, 1, nullptr, palette), -1);
    EXPECT_EQ(input_write_screenshot_bmp(1, 1, pixels, nullptr), -1);
    // The refusal comes before a file is created, so a bad call does not use up a number.
    EXPECT_FALSE(host_file_exists("scr00000.bmp"));
}

// ---- Activation, the keyboard hook and start-up ----

std::vector<int> g_activations;
int g_inactive_calls = 0;

void note_activation(int active) { g_activations.push_back(active); }

void inactive_for_three_calls(int) {
    // Gives the focus back on exactly the third call. The loop is waiting inside one
    // input_get_event() at that time, so the test itself has no chance to do it.
    if (++g_inactive_calls == 3) plat_test_post_host_event(kPlatTestFocusGained);
}

TEST_F(InputTest, InTheBackgroundTheLoopWaitsUntilTheProgramIsActiveAgain) {
    start();
    g_activations.clear();
    g_inactive_calls = 0;
    input_set_activation_callback(note_activation);
    input_set_inactive_callback(inactive_for_three_calls);
    EXPECT_EQ(input_get_activation_callback(), note_activation);
    EXPECT_EQ(input_get_inactive_callback(), inactive_for_three_calls);

    // Queued before the focus goes, so the code has to survive the wait: the call below returns it
    // only after the program is active again.
    input_post_event(900);
    plat_test_post_host_event(kPlatTestFocusLost);
    EXPECT_EQ(input_get_event(), 900);
    EXPECT_EQ(winmain_active, 1);
    // A lower bound, since the callback may run again before the regained focus is noticed.
    EXPECT_GE(g_inactive_calls, 3);
    EXPECT_EQ(g_activations, (std::vector<int>{0, 1}));

    // Back in front, the keyboard works again.
    type_key(kKeyA);
    EXPECT_EQ(drain(), std::vector<int>{'a'});
}

TEST_F(InputTest, AfterAClickOutsideTheWindowThePointerAndTheKeysWorkWhereverThePointerComesBack) {
    start();
    mouse_show_cursor();
    ASSERT_EQ(plat_test_move_host_pointer(300, 200), 0);
    EXPECT_EQ(input_get_event(), kInputNone);
    int x, y;
    mouse_get_position(&x, &y);
    ASSERT_EQ(x, 300);
    ASSERT_EQ(y, 200);

    // Out towards a corner, a click there gives another window the focus;
    // the pointer comes back in elsewhere and a click there brings it back.
    ASSERT_EQ(plat_test_move_host_pointer(900, 700), 0);
    plat_test_post_host_event(kPlatTestFocusLost);
    ASSERT_EQ(plat_test_move_host_pointer(120, 400), 0);
    plat_test_post_host_event(kPlatTestFocusGained);
    ASSERT_EQ(plat_test_post_mouse_button(0, 1), 0);
    EXPECT_EQ(input_get_event(), kInputMouse);
    EXPECT_EQ(mouse_get_buttons(), kMouseLeftDown);
    input_get_event_position(&x, &y);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 400);
    ASSERT_EQ(plat_test_post_mouse_button(0, 0), 0);
    EXPECT_EQ(input_get_event(), kInputMouse);
    EXPECT_EQ(mouse_get_buttons(), kMouseLeftUp);

    ASSERT_EQ(plat_test_move_host_pointer(130, 390), 0);
    EXPECT_EQ(input_get_event(), kInputNone);
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, 130);
    EXPECT_EQ(y, 390);
    type_key(kKeyA);
    EXPECT_EQ(drain(), std::vector<int>{'a'});

    // A button held while the focus went stays up afterwards.
    ASSERT_EQ(plat_test_post_mouse_button(1, 1), 0);
    EXPECT_EQ(input_get_event(), kInputMouse);
    plat_test_post_host_event(kPlatTestFocusLost);
    // The focus goes and returns between two frames, and no release is ever posted. The next frame
    // must report one by itself, or the button would seem to be held for good.
    plat_test_post_host_event(kPlatTestFocusGained);
    EXPECT_EQ(input_get_event(), kInputMouse);
    EXPECT_EQ(mouse_get_buttons(), kMouseRightUp);
}

// 7 differs from the 0 and 1 the loop's own hook answers, so in the table below it proves that the
// call was passed on.
LRESULT older_hook(int, WPARAM, LPARAM) { return 7; }

TEST_F(InputTest, TheKeyboardHookLetsWindowsSeeOnlyTheSystemKeysAndTheLocks) {
    start();
    // A hook installed before the loop's one answers 7 when it is passed on to.
    input_keyboard_hook_off();
    // A newly installed hook goes to the front of the chain. The loop's hook therefore has to be
    // off while this one is installed and switched on afterwards, so that it has this one to pass
    // calls to.
    HHOOK older = SetWindowsHookExA(WH_KEYBOARD, older_hook, nullptr, GetCurrentThreadId());
    ASSERT_NE(older, nullptr);
    ASSERT_EQ(input_set_keyboard_hook(1), 0);

    // Bit 29 of a keyboard message's data says that Alt is down. Ctrl has no such bit, so the
    // table sets it through the simulated keyboard instead.
    const LPARAM kAlt = LPARAM(1) << 29;
    const WPARAM kF10 = VK_F1 + 9;
    struct Case {
        const char* what;
        int code;
        WPARAM key;
        LPARAM data;
        bool ctrl;
        // 0 lets Windows have the key, 1 keeps it away, and 7 comes from the older hook.
        LRESULT result;
    } cases[] = {
        {"Ctrl+Alt+Del", HC_ACTION, VK_DELETE, kAlt, true, 0},
        {"Alt+Del", HC_ACTION, VK_DELETE, kAlt, false, 1},
        {"Ctrl+Del", HC_ACTION, VK_DELETE, 0, true, 1},
        {"Ctrl+Esc", HC_ACTION, VK_ESCAPE, 0, true, 0},
        {"Esc", HC_ACTION, VK_ESCAPE, 0, false, 1},
        {"Alt+Tab", HC_ACTION, VK_TAB, kAlt, false, 0},
        {"Tab", HC_ACTION, VK_TAB, 0, false, 1},
        {"F10", HC_ACTION, kF10, 0, false, 1},
        {"Alt alone", HC_ACTION, VK_MENU, kAlt, false, 1},
        {"Caps Lock", HC_ACTION, VK_CAPITAL, 0, false, 7},
        {"Num Lock", HC_ACTION, VK_NUMLOCK, 0, true, 7},
        {"Scroll Lock", HC_ACTION, VK_SCROLL, kAlt, false, 7},
        {"a negative code", -1, 'A', 0, false, 7},
    };
    bool ctrl = false;
    for (const Case& c : cases) {
        // Ctrl is posted only when its state changes from one case to the next. The last case
        // wants it up, so the loop ends with the key released.
        if (c.ctrl != ctrl) {
            ASSERT_EQ(plat_test_post_key(kKeyLeftCtrl, c.ctrl ? 1 : 0), 0);
            ctrl = c.ctrl;
        }
        // GetAsyncKeyState() sets its top bit for a key that is down, which makes the result
        // negative. This confirms the state before the hook is asked.
        ASSERT_EQ(GetAsyncKeyState(VK_CONTROL) < 0, c.ctrl) << c.what;
        EXPECT_EQ(input_keyboard_hook_proc(c.code, c.key, c.data), c.result) << c.what;
    }
    UnhookWindowsHookEx(older);
}

bool key_message_waiting() {
    MSG msg;
    // Takes messages off the queue, throwing away other kinds, up to the first key press. Alt and
    // F10 arrive as WM_SYSKEYDOWN, so both press messages count; releases do not.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) return true;
    }
    return false;
}

TEST_F(InputTest, WhileTheHookIsOnKeysNeverReachTheWindow) {
    start();
    ASSERT_EQ(plat_test_post_key(kKeyF10, 1), 0);
    ASSERT_EQ(plat_test_post_key(kKeyF10, 0), 0);
    ASSERT_EQ(plat_test_post_key(kKeyLeftAlt, 1), 0);
    ASSERT_EQ(plat_test_post_key(kKeyLeftAlt, 0), 0);
    EXPECT_FALSE(key_message_waiting());

    // With the hook off the same F10 does reach the window, which shows that the hook was what
    // held it back above.
    input_keyboard_hook_off();
    ASSERT_EQ(plat_test_post_key(kKeyF10, 1), 0);
    ASSERT_EQ(plat_test_post_key(kKeyF10, 0), 0);
    EXPECT_TRUE(key_message_waiting());

    // The restart puts the hook back as well: the key typed next must again stay out of the
    // message queue.
    EXPECT_EQ(input_restart(), 0);
    type_key(kKeyA);
    EXPECT_FALSE(key_message_waiting());
}

TEST_F(InputTest, StartUpFailsWhenADeviceCannotBeSetUpAndLeavesNothingBehind) {
    const char* failures[] = {"DirectInputCreateA", "mouse:CreateDevice", "keyboard:SetProperty",
                              "mouse:Acquire"};
    // Each name makes a different stage of device set-up fail, from creating DirectInput to
    // acquiring the mouse, so what earlier stages had already made must be released each time.
    for (const char* f : failures) {
        plat_test_fail_dinput(f);
        win_set_title(kTitle);
        EXPECT_EQ(win_init(screen_mode_640x480, screen_directdraw_exit, 0), kWinInitInputFailed)
            << f;
        // Cleared before the checks, so the next round and the start() at the end meet only the
        // failures they ask for.
        plat_test_fail_dinput(nullptr);
        EXPECT_EQ(plat_test_dinput_objects(), 0) << f;
        EXPECT_EQ(mouse_is_initialised(), 0) << f;
    }
    // After four failed attempts an ordinary start must still succeed and deliver keys.
    start();
    type_key(kKeyA);
    EXPECT_EQ(drain(), std::vector<int>{'a'});
}

}  // namespace
