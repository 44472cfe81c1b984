/*
 * Tests the main menu by creating it against generated interface art and a short message list,
 * then checking its pixels, results and sounds. The fixture brings up the shell, the art and the
 * art system in that order, and takes them down in reverse after the menu. Tests that run the loop
 * queue events first or register a background process, since main_menu_loop returns only when
 * something ends it. Sounds are read back from the shared g_game_sounds log, which gathers calls
 * until a test clears it.
 */
#include "game/mainmenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dinput.h"
#include "plib/zeb/button.h"
#include "tests/game/game_test_util.h"

namespace {

// Messages 9 to 14 label the six buttons from top to bottom, so button i takes message 9 + i.
// Message 20 is the line at the foot of the screen.
const char kMenuMessages[] =
    "{9}{}{INTRO}\n{10}{}{NEW GAME}\n{11}{}{LOAD GAME}\n{12}{}{OPTIONS}\n{13}{}{CREDITS}\n"
    "{14}{}{EXIT}\n{20}{}{Bottom line}\n";

class MainMenu : public testing::Test {
 protected:
    void SetUp() override {
        game_shell_start(kMenuMessages);
        // A virtual call from SetUp reaches a derived fixture's left_out, because the test object
        // is fully constructed by then. This would not work from the base constructor.
        game_write_interface_art(left_out());
        ASSERT_EQ(art_init(), 0);
    }
    void TearDown() override {
        // This also runs after tests whose menu was never created or failed to open, so
        // main_menu_destroy has to cope with having no menu.
        main_menu_destroy();
        art_exit();
        game_shell_stop();
    }
    virtual std::vector<int> left_out() { return {}; }

    // Returns the pixels of the topmost window, so it gives the menu's only while nothing lies
    // above it. It is null when there are no windows, and callers check that before indexing.
    unsigned char* menu_buffer() {
        int ids[64];
        const int count = win_ids_top_down(ids, 64);
        return count > 0 ? win_get_buf(ids[0]) : nullptr;
    }

    // Compares whole log entries, such as "gsound_play_sfx_file(nmselec1)", and finds a match
    // anywhere since the log was last cleared.
    bool sound_played(const std::string& name) {
        for (const std::string& call : g_game_sounds) {
            if (call == "gsound_play_sfx_file(" + name + ")") return true;
        }
        return false;
    }
};

TEST_F(MainMenu, DrawsItsBackgroundButtonsAndLabelsOnce) {
    const int before = game_window_count();
    ASSERT_EQ(main_menu_create(), 0);
    // The second create must succeed without opening another window, which the count below
    // confirms.
    ASSERT_EQ(main_menu_create(), 0);
    EXPECT_EQ(game_window_count(), before + 1);
    EXPECT_EQ(main_menu_is_shown(), 0) << "a new menu starts hidden";
    main_menu_show(0);
    EXPECT_EQ(main_menu_is_shown(), 1);

    unsigned char* buffer = menu_buffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer[5 * 640 + 320], kGameBackgroundColour);
    for (int i = 0; i < 6; ++i) {
        // Buttons start at x 30 and are 41 rows apart. For i = 2, y is 101 and the pixel sampled
        // inside the button is (43, 114), while (29, 114) just left of it must still be
        // background.
        const int y = 19 + 41 * i;
        EXPECT_EQ(buffer[(y + 13) * 640 + 30 + 13], kGameButtonUpColour) << "button " << i;
        EXPECT_EQ(buffer[(y + 13) * 640 + 30 - 1], kGameBackgroundColour) << "button " << i;
        // The label lies around x 126 on the button's row.
        bool label = false;
        for (int row = y + 1; row < y + 20 && !label; ++row) {
            for (int x = 90; x < 160; ++x) label |= buffer[row * 640 + x] != kGameBackgroundColour;
        }
        EXPECT_TRUE(label) << "label " << i;
    }
    bool bottom = false;
    for (int x = 15; x < 100; ++x) {
        for (int row = 460; row < 475; ++row) bottom |= buffer[row * 640 + x] != kGameBackgroundColour;
    }
    EXPECT_TRUE(bottom) << "bottom line";
}

class MainMenuWideLabel : public MainMenu {
 protected:
    // Replaces the base SetUp rather than extending it, so only messages 9 and 14, the first and
    // last labels, exist here. TearDown is still the base one.
    void SetUp() override {
        game_shell_start((std::string("{9}{}{") + std::string(120, 'W') + "}\n{14}{}{" +
                          std::string(120, 'W') + "}\n")
                             .c_str());
        game_write_interface_art();
        ASSERT_EQ(art_init(), 0);
    }
};

TEST_F(MainMenuWideLabel, ALabelWiderThanItsPlaceStartsAtTheLeftEdge) {
    ASSERT_EQ(main_menu_create(), 0);
    unsigned char* buffer = menu_buffer();
    ASSERT_NE(buffer, nullptr);
    // A label drawn before its row would spill into the end of the row above.
    const int y = 20 + 41 * 5;
    // The last button's label row is 225, so pixels written before its column 0 would land at the
    // right end of row 224.
    for (int x = 320; x < 640; ++x) {
        ASSERT_EQ(buffer[(y - 1) * 640 + x], kGameBackgroundColour) << x;
    }
    bool drawn_at_left = false;
    for (int row = y; row < y + 15; ++row) drawn_at_left |= buffer[row * 640] != kGameBackgroundColour;
    EXPECT_TRUE(drawn_at_left);
}

class MainMenuWithout : public MainMenu, public testing::WithParamInterface<int> {
 protected:
    std::vector<int> left_out() override { return {GetParam()}; }
};

TEST_P(MainMenuWithout, FailsAndLeavesNoWindow) {
    const int before = game_window_count();
    EXPECT_EQ(main_menu_create(), -1);
    EXPECT_EQ(game_window_count(), before);
    EXPECT_EQ(main_menu_is_shown(), 0);
    // The art it did without is named, for the start-up's message.
    EXPECT_STREQ(main_menu_missing_art(), art_get_name(art_id(kArtTypeInterface, GetParam(), 0, 0, 0)));
    // Without this, two empty names would satisfy the comparison above.
    EXPECT_NE(main_menu_missing_art()[0], '\0');
    // Once the art is there the menu comes up.
    game_write_interface_art();
    art_flush();
    EXPECT_EQ(main_menu_create(), 0);
    EXPECT_STREQ(main_menu_missing_art(), "");
}

// Each value is an interface art number, run as a separate test with just that piece left out.
INSTANTIATE_TEST_SUITE_P(Art, MainMenuWithout, testing::Values(140, 299, 300));

TEST_F(MainMenu, KeysGiveTheirResults) {
    struct Case {
        int code;
        int result;
        const char* sound;
    };
    const Case cases[] = {
        {'i', kMainMenuIntro, "nmselec1"},    {'I', kMainMenuIntro, "nmselec1"},
        {'n', kMainMenuNewGame, "nmselec1"},  {'N', kMainMenuNewGame, "nmselec1"},
        {'l', kMainMenuLoadGame, "nmselec1"}, {'L', kMainMenuLoadGame, "nmselec1"},
        {'o', kMainMenuOptions, "nmselec1"},  {'O', kMainMenuOptions, "nmselec1"},
        {'c', kMainMenuCredits, "nmselec1"},  {'C', kMainMenuCredits, "nmselec1"},
        {'e', kMainMenuExit, "nmselec1"},     {'E', kMainMenuExit, "nmselec1"},
        {27, kMainMenuExit, "nmselec1"},      {18, kMainMenuRecord, nullptr},
        {'d', kMainMenuDemoKey, nullptr},     {'D', kMainMenuDemoKey, nullptr},
    };
    ASSERT_EQ(main_menu_create(), 0);
    main_menu_show(0);
    for (const Case& c : cases) {
        // Cleared for each case so that a sound from an earlier key cannot satisfy this one.
        g_game_sounds.clear();
        input_post_event(c.code);
        EXPECT_EQ(main_menu_loop(), c.result) << "code " << c.code;
        // A null sound means the sound is not checked, not that silence is required.
        if (c.sound != nullptr) {
            EXPECT_TRUE(sound_played(c.sound)) << "code " << c.code;
        }
    }
    g_game_sounds.clear();
    // None of these four keys may end the loop or play a sound: the result and the single logged
    // sound both belong to the 'e' queued after them.
    for (int code : {'+', '=', '-', 'x'}) input_post_event(code);
    input_post_event('e');
    EXPECT_EQ(main_menu_loop(), kMainMenuExit);
    EXPECT_EQ(game_joined(g_game_sounds), "gsound_play_sfx_file(nmselec1)");
    EXPECT_NEAR(game_configured_brightness(), 1.01125, 1e-6);
    // This key takes the brightness from 1.01125 back to 1.0, a step of 0.01125, so the earlier
    // keys together left it one step up.
    input_post_event('_');
    input_post_event('e');
    EXPECT_EQ(main_menu_loop(), kMainMenuExit);
    EXPECT_EQ(game_configured_brightness(), 1.0);
}

TEST_F(MainMenu, CreditsWithShiftGiveTheQuotations) {
    ASSERT_EQ(main_menu_create(), 0);
    main_menu_show(0);
    ASSERT_EQ(plat_test_post_key(DIK_RSHIFT, 1), 0);
    // Lets the input layer take in the key press before the letter arrives. The held Shift decides
    // the result, not the letter's case: 'c' with it gives the quotations, 'C' without it the
    // credits.
    input_get_event();
    input_post_event('c');
    EXPECT_EQ(main_menu_loop(), kMainMenuQuotations);
    ASSERT_EQ(plat_test_post_key(DIK_RSHIFT, 0), 0);
    input_get_event();
    input_post_event('C');
    EXPECT_EQ(main_menu_loop(), kMainMenuCredits);
}

TEST_F(MainMenu, ClickingAButtonPlaysThePressSoundAndGivesItsResult) {
    ASSERT_EQ(main_menu_create(), 0);
    main_menu_show(0);
    // The Load Game button.
    mouse_set_position(30 + 13, 19 + 41 * 2 + 13);
    input_get_event();
    ASSERT_EQ(plat_test_post_mouse_button(0, 1), 0);
    EXPECT_EQ(input_get_event(), 1111);
    // The check above took the press event out of the queue, so it is put back for the loop to
    // handle before the release.
    input_post_event(1111);
    ASSERT_EQ(plat_test_post_mouse_button(0, 0), 0);
    EXPECT_EQ(main_menu_loop(), kMainMenuLoadGame);
    EXPECT_TRUE(sound_played("nmselec0"));
}

int g_polls = 0;

// Moves the clock a second and the mouse a pixel at every poll.
void busy_mouse_tick() {
    ++g_polls;
    plat_test_advance_clock(1000);
    int x = 0;
    int y = 0;
    mouse_get_position(&x, &y);
    // Switching between 300 and 301 makes every poll see a real movement without the mouse
    // drifting to an edge.
    mouse_set_position(x == 300 ? 301 : 300, y);
}

TEST_F(MainMenu, TimesOutTwoMinutesAfterItOpenedWhateverTheMouseDoes) {
    ASSERT_EQ(main_menu_create(), 0);
    main_menu_show(0);
    g_polls = 0;
    const unsigned int start = timer_get_ticks();
    input_add_background_process(busy_mouse_tick);
    EXPECT_EQ(main_menu_loop(), kMainMenuTimeout);
    // Left registered, it would go on moving the clock and the mouse in later polls.
    input_remove_background_process(busy_mouse_tick);
    EXPECT_GE(timer_get_ticks() - start, 120000u);
    // At 1000 ticks a poll, 120 polls reach the limit, and the upper bound allows two more.
    EXPECT_LE(timer_get_ticks() - start, 122000u);
    EXPECT_GE(g_polls, 120);
}

void post_new_game_once_cleared() {
    // Posts nothing while the request stands, so a New Game result shows that the loop itself
    // reset game_loop_exit to 0.
    if (game_loop_exit == 0) input_post_event('n');
}

TEST_F(MainMenu, TheLoopsStopRequestExitsOrIsCleared) {
    ASSERT_EQ(main_menu_create(), 0);
    main_menu_show(0);
    game_loop_exit = 3;
    EXPECT_EQ(main_menu_loop(), kMainMenuExit);
    EXPECT_TRUE(sound_played("nmselec1"));

    game_loop_exit = 2;
    input_add_background_process(post_new_game_once_cleared);
    EXPECT_EQ(main_menu_loop(), kMainMenuNewGame);
    input_remove_background_process(post_new_game_once_cleared);
    EXPECT_EQ(game_loop_exit, 0);
}

TEST_F(MainMenu, TheIdleTimeIsKeptInMinutes) {
    main_menu_set_timeout(3);
    EXPECT_EQ(main_menu_get_timeout(), 3);
    // Ends on two minutes, the length the time-out test expects without setting it.
    main_menu_set_timeout(2);
    EXPECT_EQ(main_menu_get_timeout(), 2);
}

}  // namespace
