/*
 * Runs the options menu, the pause window and the preferences dialog with scripted input and
 * checks what they draw, return and store. These windows block in their own input loops, so a test
 * first fills a list of steps; a background process then performs a step as soon as its condition
 * holds, usually that a certain window is on top. The art is made of single-colour pictures, which
 * lets a test recognise a window or a control's frame by reading one pixel. A test that runs a
 * window a second time must set the step index back to 0, or the new script starts past its
 * beginning.
 */
#include "game/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/graph.h"
#include "game/map.h"
#include "game/textobj.h"
#include "platform/plat_test.h"
#include "plib/color.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/zeb/win.h"
#include "tests/game/game_test_util.h"

namespace {

// Each picture one colour of its own, the knob and switch frames each
// another, so that a pixel tells which frame is drawn.
enum : uint8_t {
    kButtonUp = 40,
    kButtonDown = 41,
    kPauseBack = 90,
    kPausePlate = 91,
    kMenuBack = 92,
    kMenuButtonDown = 93,
    kMenuButtonUp = 94,
    kPrefsBack = 95,
    kThumb = 96,
    kThumbDragged = 97,
    kKnobFrame0 = 100,  // frames 0..3: 100..103
    kSwitchFrame0 = 110,  // frames 0, 1: 110, 111
    kCheckOn = 120,
    kCheckOff = 121,
    kMapColour = 130,
};

void write_options_art() {
    ArtLstTree tree;
    // Names entry i after its own number, so the index passed to write below is also the picture's
    // index in the interface art list.
    for (int i = 0; i < 330; ++i) tree.entries[kArtTypeInterface].push_back("if" + std::to_string(i) + ".frm");
    tree.critters = {{"hmjmps"}};
    ASSERT_EQ(artlst_write_tree(".", tree), 0);
    make_host_dirs(artlst_path(".", kArtTypeInterface, ""));
    auto write = [&](int index, const FrmFrameDesc& frame) {
        ASSERT_EQ(frmfile_write_file(artlst_path(".", kArtTypeInterface, "if" + std::to_string(index) + ".frm"),
                                     frmfile_single(frame)),
                  0);
    };
    write(8, frmfile_solid_frame(20, 12, kButtonUp));
    write(9, frmfile_solid_frame(20, 12, kButtonDown));
    write(208, frmfile_solid_frame(200, 120, kPauseBack));
    write(209, frmfile_solid_frame(50, 20, kPausePlate));
    write(220, frmfile_solid_frame(160, 180, kMenuBack));
    // The game's question boxes.
    write(217, frmfile_solid_frame(300, 140, 98));
    write(218, frmfile_solid_frame(240, 120, 98));
    write(221, frmfile_solid_frame(130, 20, kMenuButtonDown));
    write(222, frmfile_solid_frame(130, 20, kMenuButtonUp));
    write(240, frmfile_solid_frame(640, 480, kPrefsBack));
    write(241, frmfile_solid_frame(21, 12, kThumb));
    write(246, frmfile_solid_frame(21, 12, kThumb));
    write(247, frmfile_solid_frame(21, 12, kThumbDragged));
    // The knob's four frames are stacked in one picture of 46 x 188, 47 rows each. Pixel (x, y) of
    // frame f therefore lies at (f * 47 + y) * 46 + x.
    FrmFrameDesc knob = frmfile_solid_frame(46, 4 * 47, 0);
    for (int f = 0; f < 4; ++f) {
        for (int y = 0; y < 47; ++y) {
            for (int x = 0; x < 46; ++x) knob.pixels[size_t(f * 47 + y) * 46 + x] = uint8_t(kKnobFrame0 + f);
        }
    }
    write(242, knob);
    FrmFrameDesc toggle = frmfile_solid_frame(22, 50, kSwitchFrame0);
    // The switch holds two frames of 22 x 25 above each other, so the second starts at pixel 550.
    for (size_t i = 22 * 25; i < toggle.pixels.size(); ++i) toggle.pixels[i] = kSwitchFrame0 + 1;
    write(243, toggle);
    write(244, frmfile_solid_frame(12, 12, kCheckOn));
    write(245, frmfile_solid_frame(12, 12, kCheckOff));
}

std::string options_messages() {
    std::string text;
    // Texts made of a letter and the message's number are enough here, as the tests look at pixels
    // and settings and not at wording.
    for (int i : {0, 1, 2, 3, 4}) text += "{" + std::to_string(i) + "}{}{B" + std::to_string(i) + "}\n";
    for (int i = 100; i <= 122; ++i) text += "{" + std::to_string(i) + "}{}{T" + std::to_string(i) + "}\n";
    for (int i = 200; i <= 223; ++i) text += "{" + std::to_string(i) + "}{}{L" + std::to_string(i) + "}\n";
    text += "{300}{}{Paused}\n{301}{}{PAUSE}\n";
    return text;
}

// A step of a scripted run: done at the frame the condition first holds.
struct Step {
    std::function<bool()> when;
    std::function<void()> act;
};
// Shared by the tests and the background process, which can only be a plain function and so cannot
// carry a script of its own.
std::vector<Step> g_steps;
size_t g_next_step = 0;

void run_steps() {
    // At most one step runs per call, so the window's loop can handle an event before the next
    // step looks at the result. The index moves on before act is entered, so a step cannot start
    // itself again.
    if (g_next_step < g_steps.size() && g_steps[g_next_step].when()) g_steps[g_next_step++].act();
}

// Buffer of the topmost window, or null when there is none; width and height are then left as the
// caller set them.
unsigned char* top_buffer(int* width = nullptr, int* height = nullptr) {
    int ids[64];
    if (win_ids_top_down(ids, 64) == 0) return nullptr;
    if (width != nullptr) *width = win_get_width(ids[0]);
    if (height != nullptr) *height = win_get_height(ids[0]);
    return win_get_buf(ids[0]);
}

bool preferences_on_top() {
    int width = 0;
    unsigned char* buffer = top_buffer(&width);
    // The width alone would not do, since other windows can be 640 wide too, such as the map
    // window in the pause test. The background colour at (5, 5) settles it.
    return buffer != nullptr && width == 640 && buffer[5 * 640 + 5] == kPrefsBack;
}

bool menu_on_top() {
    int width = 0;
    unsigned char* buffer = top_buffer(&width);
    return buffer != nullptr && width == 160 && buffer[1] == kMenuBack;
}

// Gives 0 when no window is open, a colour that none of the test pictures uses. The point must lie
// inside the window, as it is not checked.
uint8_t top_pixel(int x, int y) {
    int width = 0;
    unsigned char* buffer = top_buffer(&width);
    return buffer != nullptr ? buffer[size_t(y) * width + x] : 0;
}

// Sets up a shell with the test art and messages, and offers builders for steps and readers for
// the settings.
class Options : public testing::Test {
 protected:
    void SetUp() override {
        game_shell_start();
        // The list and pictures must be on disk before art_init, and the message file before
        // init_options_menu.
        write_options_art();
        ASSERT_EQ(art_init(), 0);
        game_write_message_file("options.msg", options_messages());
        ASSERT_EQ(init_options_menu(), 0);
        g_steps.clear();
        g_next_step = 0;
        input_add_background_process(run_steps);
        plat_test_step_clock(1);
    }
    void TearDown() override {
        plat_test_step_clock(0);
        input_remove_background_process(run_steps);
        // The tests change preferences that are kept in globals; putting the defaults back and
        // applying them keeps one test's values out of the next.
        preferences_set_defaults(0);
        preferences_apply();
        art_exit();
        game_shell_stop();
    }

    static Step post_when(std::function<bool()> when, int code) {
        // The code is captured by value, because the step runs long after this call has returned.
        return {std::move(when), [code] { input_post_event(code); }};
    }
    // Clicks a control of the dialog: the pointer at (x, y), then its code.
    static Step click(int x, int y, int code) {
        return {preferences_on_top, [=] {
                    // The pointer is placed before the code is posted: one code stands for the
                    // whole control, and the dialog tells from the pointer's position which part
                    // was hit.
                    mouse_set_position(x, y);
                    input_post_event(code);
                }};
    }
    int config_int(const char* key, const char* section = "preferences") {
        // Starts at -1, which none of the tests expects, so a key that was not read cannot pass
        // for a real value.
        int value = -1;
        config_get_int(&game_config, section, key, &value);
        return value;
    }
    double config_double(const char* key) {
        double value = -1;
        config_get_double(&game_config, "preferences", key, &value);
        return value;
    }
};

TEST_F(Options, PAsTheInitialKeyOpensThePreferencesAndClosingThemClosesBoth) {
    g_steps = {post_when(preferences_on_top, 504)};
    EXPECT_EQ(options_menu_run('p'), 1);
    EXPECT_EQ(g_next_step, 1u) << "the preferences were on top";
    EXPECT_EQ(game_window_count(), 0);
}

TEST_F(Options, TheMenuClosesWithZeroOnEscDoneOrTheLoopsExit) {
    // 27 is Esc and 13 is Enter; 504 is the Done button's code. The loop resets the step index for
    // each, and a window left open would show in the count.
    for (int code : {27, 504, int('o'), int('D'), 13}) {
        g_steps = {post_when(menu_on_top, code)};
        g_next_step = 0;
        EXPECT_EQ(options_menu_run(-1), 0) << code;
        EXPECT_EQ(game_window_count(), 0) << code;
    }
    // Here no key is sent: the menu has to notice the game's exit flag by itself. The flag is
    // cleared afterwards so that later loops do not end at once.
    g_steps = {{menu_on_top, [] { game_loop_exit = 1; }}};
    g_next_step = 0;
    EXPECT_EQ(options_menu_open(), 0);
    game_loop_exit = 0;
}

TEST_F(Options, ASaveThatDoesNotHappenKeepsTheMenuOpen) {
    // Without its art the save screen cannot open.
    g_steps = {post_when(menu_on_top, 500), post_when(menu_on_top, 's'), post_when(menu_on_top, 27)};
    EXPECT_EQ(options_menu_run(-1), 0);
    // The later steps wait for the menu to be on top, so all three can only have run if it was
    // still there after the button's code 500 and after the 's' key.
    EXPECT_EQ(g_next_step, 3u) << "the menu stayed after both saves";
}

TEST_F(Options, QuitKeysAskAndLeaveOnlyWhenTheLoopIsTold) {
    // Leaving the menu's top place is the sign that the question box is up. Answering 'n' returns
    // to the menu, which the third step waits for; 'y' ends it and sets the exit flag to 2.
    g_steps = {post_when(menu_on_top, 'e'), post_when([] { return !menu_on_top(); }, 'n'),
               post_when(menu_on_top, 503), post_when([] { return !menu_on_top(); }, 'y')};
    EXPECT_EQ(options_menu_run(-1), 0);
    EXPECT_EQ(g_next_step, 4u);
    EXPECT_EQ(game_loop_exit, 2);
}

TEST_F(Options, TheMenuCannotBeBuiltWithoutItsArt) {
    std::remove(artlst_path(".", kArtTypeInterface, "if220.frm").c_str());
    // Flushed after the file is removed, so that a picture loaded earlier cannot stand in for it.
    art_flush();
    EXPECT_EQ(options_menu_run(-1), -1);
    EXPECT_TRUE(ui_logged("OPTION MENU: Error loading option dialog data!"));
}

TEST_F(Options, ThePauseWindowGreysTheMapThroughTheGreyTable) {
    const int saved_map_window = map_window;
    map_window = win_add(0, 0, 640, 380, kMapColour, 0);
    ASSERT_NE(map_window, -1);
    unsigned char grey = kMapColour;
    // Sends the single pixel through the greying as a 1 x 1 rectangle, which gives the expected
    // colour without writing the table's contents into the test.
    graph_gray_rect(&grey, 1, 1, 1);
    ASSERT_NE(grey, kMapColour) << "the grey table changes the map's colour";
    uint8_t under = 0;
    g_steps = {{[] { return top_pixel(1, 1) == kPauseBack; },
                [&] {
                    // Read while the pause window is still up, before the key that closes it,
                    // since this is the time the greying is meant for.
                    under = win_get_buf(map_window)[10];
                    input_post_event('k');
                }}};
    EXPECT_EQ(options_pause_window(0), 0);
    EXPECT_EQ(under, grey);
    win_remove(map_window);

    // Flag 1 greys and pauses nothing.
    map_window = win_add(0, 0, 640, 380, kMapColour, 0);
    // A fresh map window is used, because the pixels of the first one were already greyed and
    // would not tell the two flags apart.
    g_steps = {{[] { return top_pixel(1, 1) == kPauseBack; },
                [&] {
                    under = win_get_buf(map_window)[10];
                    input_post_event('k');
                }}};
    g_next_step = 0;
    EXPECT_EQ(options_pause_window(1), 0);
    EXPECT_EQ(under, kMapColour);
    win_remove(map_window);
    map_window = saved_map_window;
}

// The knob's frame, read at its centre.
int knob_frame(int knob_y) { return top_pixel(76 + 23, knob_y + 21) - kKnobFrame0; }

TEST_F(Options, TheViolenceKnobTurnsAndItsLabelsPickTheirPositions) {
    config_set_int(&game_config, "preferences", "violence_level", 0);
    preferences_read_config();
    std::vector<int> frames;
    auto record = [&] { frames.push_back(knob_frame(226)); };
    // Each click is followed by a step that records. As steps run one at a time, the dialog has
    // handled the click and redrawn the knob before its frame is read.
    for (int i = 0; i < 4; ++i) {
        g_steps.push_back(click(99, 247, 507));
        g_steps.push_back({preferences_on_top, record});
    }
    // Label 0 lies left of the knob on row y + 10, label 1 above it, label
    // 3 right of it on row y + 31.
    const struct {
        int x, y, frame;
    } labels[] = {{70, 240, 0}, {99, 222, 1}, {130, 259, 3}, {130, 240, 2}, {70, 240, 0}};
    for (const auto& label : labels) {
        g_steps.push_back(click(label.x, label.y, 507));
        g_steps.push_back({preferences_on_top, record});
    }
    g_steps.push_back(post_when(preferences_on_top, 504));
    EXPECT_EQ(preferences_run(), 1);
    // The four clicks on the knob go 1, 2, 3 and then back to 2: it turns round at the last
    // position and does not jump to 0. The five labels then pick 0, 1, 3, 2, 0 directly.
    const std::vector<int> expected = {1, 2, 3, 2, 0, 1, 3, 2, 0};
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(config_int("violence_level"), 0);
    // After the label of position 0 the knob turns up again.
    g_steps = {click(99, 247, 507), {preferences_on_top, record}, post_when(preferences_on_top, 504)};
    // The finished script left the index far beyond the three steps of this one; without the reset
    // no step would run and the dialog would wait for input without end.
    g_next_step = 0;
    frames.clear();
    EXPECT_EQ(preferences_run(), 1);
    EXPECT_EQ(frames, std::vector<int>{1});
}

TEST_F(Options, CombatMessagesAtOneShowsTheFirstFrame) {
    int frame = -1;
    g_steps = {{preferences_on_top, [&] { frame = top_pixel(299 + 11, 74 + 12) - kSwitchFrame0; }},
               click(299 + 11, 74 + 12, 510), {preferences_on_top, [&] { frame += 10 * (top_pixel(310, 86) - kSwitchFrame0); }},
               post_when(preferences_on_top, 528)};
    EXPECT_EQ(preferences_run(), 0);
    // Both readings are packed into one number: the units hold the frame before the click and the
    // tens the one after, so 10 means 0, then 1. The frame runs opposite to the setting's value.
    EXPECT_EQ(frame, 0 + 10 * 1) << "value 1 shows frame 0, toggled to 0 it shows frame 1";
    EXPECT_EQ(config_int("combat_messages"), 1) << "cancelled";
}

// Drags a slider's thumb: pressed at its place, moved to x, let go.
std::vector<Step> drag(int slider_y, int code, int to_x) {
    return {
        {preferences_on_top,
         [=] {
             // Presses without letting go: the button stays down until the third step, and the
             // dialog learns which slider is meant from the posted code.
             mouse_set_position(400, slider_y + 5);
             plat_test_post_mouse_button(0, 1);
             input_post_event(code);
         }},
        // Once the dragged thumb shows, the pointer moves on.
        {[=] {
             // The thumb's place depends on the current setting, so the row is searched for its
             // dragged colour and not read at a fixed point. Waiting for it makes sure that the
             // press was handled before the pointer moves.
             for (int x = 384; x < 624; ++x) {
                 if (top_pixel(x, slider_y + 5) == kThumbDragged) return true;
             }
             return false;
         },
         [=] { mouse_set_position(to_x, slider_y + 5); }},
        {[] { return true; }, [] { plat_test_post_mouse_button(0, 0); }},
    };
}

TEST_F(Options, TheTextDelaySliderRunsFromSixToOne) {
    struct Case {
        int to_x;
        double delay;
        double line_delay;
    };
    // Both targets lie beyond the ends of the track, so the results are the limits: far right
    // gives a base delay of 1.0 and far left 6.0. The line delay goes along, from 0.0 to 2.0.
    for (const Case& c : {Case{639, 1.0, 0.0}, Case{0, 6.0, 2.0}}) {
        g_steps = drag(125, 505 + 12, c.to_x);
        g_steps.push_back(post_when(preferences_on_top, 504));
        g_next_step = 0;
        EXPECT_EQ(preferences_run(), 1);
        EXPECT_EQ(config_double("text_base_delay"), c.delay) << c.to_x;
        EXPECT_EQ(config_double("text_line_delay"), c.line_delay) << c.to_x;
        EXPECT_EQ(text_object_get_base_delay(), c.delay) << c.to_x;
    }
}

TEST_F(Options, CancelAfterDraggingTheMusicRestoresTheOldVolume) {
    g_steps = drag(247, 505 + 14, 0);
    int during = -1;
    g_steps.push_back({preferences_on_top, [&] { during = gsound_get_background_volume(); }});
    g_steps.push_back(post_when(preferences_on_top, 528));
    EXPECT_EQ(preferences_run(), 0);
    // The volume already changes during the drag, so cancelling has to set the sound back as well
    // as the stored value; both are compared with the old 22281.
    EXPECT_EQ(during, 0) << "applied while dragged";
    EXPECT_EQ(gsound_get_background_volume(), 22281);
    EXPECT_EQ(config_int("music_volume", "sound"), 22281);
}

TEST_F(Options, ABrightnessStepInTheDialogSurvivesDoneAndCancelUndoesIt) {
    // Done after another change keeps the step.
    g_steps = {post_when(preferences_on_top, '+'), click(310, 350, 505 + 9), post_when(preferences_on_top, 504)};
    // The step is made by key and not through a control of the dialog, so the dialog must not
    // write back the brightness it read on opening when Done stores the subtitles change.
    EXPECT_EQ(preferences_run(), 1);
    EXPECT_NEAR(config_double("brightness"), 1.01125, 1e-6);
    EXPECT_NEAR(color_get_gamma(), 1.01125, 1e-6);
    EXPECT_EQ(config_int("subtitles"), 1);

    g_steps = {post_when(preferences_on_top, '+'), post_when(preferences_on_top, 528)};
    g_next_step = 0;
    EXPECT_EQ(preferences_run(), 0);
    // Cancel returns to the value at this opening, 1.01125 from the first run, and not to the one
    // from before that run.
    EXPECT_NEAR(config_double("brightness"), 1.01125, 1e-6) << "the opening value";
    EXPECT_NEAR(color_get_gamma(), 1.01125, 1e-6);
    // Looks into the saved file too, where the number is written with six decimals.
    const std::vector<uint8_t> file = read_host_file("dunmarl2.cfg");
    EXPECT_NE(std::string(file.begin(), file.end()).find("brightness=1.011250"), std::string::npos);
}

TEST_F(Options, ALabelWiderThanItsRoomStartsAtTheLeftEdge) {
    std::string text = options_messages();
    const std::string label = "{203}{}{L203}";
    // The 150 letters make the text wider than its room. The label must be found in the text, or
    // replace would throw.
    text.replace(text.find(label), label.size(), "{203}{}{" + std::string(150, 'W') + "}");
    game_write_message_file("options.msg", text);
    // Stays false until the step has run, so a dialog that never came up fails the test as well.
    bool row_above_clean = false;
    g_steps = {{preferences_on_top,
                [&] {
                    // Knob 0's label 0 lies on row 81; drawn before its row
                    // it would reach into the end of row 80.
                    row_above_clean = true;
                    for (int x = 560; x < 640; ++x) row_above_clean &= top_pixel(x, 80) == kPrefsBack;
                }},
               post_when(preferences_on_top, 504)};
    EXPECT_EQ(preferences_run(), 1);
    EXPECT_TRUE(row_above_clean);
}

TEST_F(Options, DefaultsRedrawTheControls) {
    // Starts from position 0, which differs from the default 3, so that a redraw is visible on the
    // knob.
    config_set_int(&game_config, "preferences", "violence_level", 0);
    preferences_read_config();
    int before = -1;
    int after = -1;
    g_steps = {{preferences_on_top, [&] { before = knob_frame(226); }},
               post_when(preferences_on_top, 527),
               {preferences_on_top, [&] { after = knob_frame(226); }},
               post_when(preferences_on_top, 504)};
    EXPECT_EQ(preferences_run(), 1);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, 3);
    // Done keeps the defaults chosen with code 527, so the stored setting must agree with the
    // frame seen on the knob.
    EXPECT_EQ(config_int("violence_level"), 3);
}

}  // namespace
