// Managed buttons and window regions, driven through the input loop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "int/intlib.h"
#include "int/memdbg.h"
#include "int/region.h"
#include "int/window.h"
#include "plib/color.h"
#include "plib/zeb/button.h"
#include "tests/int/script_test_util.h"
#include "tests/int/ui_test_util.h"
#include "tools/lib/pcxfile.h"

namespace {

std::vector<std::string> g_events;

void record_button(int32_t data, int event) {
    g_events.push_back("b" + std::to_string(data) + ":" + std::to_string(event));
}

void record_region(Region* region, int32_t data, int event) {
    g_events.push_back(std::string(regionGetName(region)) + std::to_string(data) + ":" +
                       std::to_string(event));
}

std::string events() {
    std::string s;
    for (const std::string& e : g_events) s += (s.empty() ? "" : " ") + e;
    g_events.clear();
    return s;
}

// Counts its calls in exported variables, one procedure per event.
std::string counting_script() {
    std::string source = ".start\n";
    const char* names[] = {"press", "release", "enter", "exit", "rpress", "rrelease"};
    for (const char* n : names) source += std::string("export_var @") + n + "\n";
    source += "stop_prog\n.proc unused\n" + enter(0) + "push 0\n" + kRet;
    for (const char* n : names) {
        source += std::string(".proc on_") + n + "\n" + enter(0) + "fetch_external @" + n +
                  "\npush 1\nadd\nstore_external @" + n + "\npush 0\n" + kRet;
    }
    return source;
}

class ManagedInputTest : public ScriptTest {
 protected:
    void SetUp() override {
        ScriptTest::SetUp();
        ui_start();
        g_events.clear();
        slot_ = createWindow("w", 100, 100, 200, 100, 5, 0);
        ASSERT_NE(slot_, -1);
        selectWindowID(slot_);
    }
    void TearDown() override {
        ui_stop();
        ScriptTest::TearDown();
    }

    Program* counting() {
        Program* p = start(counting_script());
        EXPECT_NE(p, nullptr);
        return p;
    }
    int proc(Program* p, const char* name) { return findProcedure(p, name); }
    // As a script loop steps: the procedures a frame started run before the next.
    void move(int x, int y) {
        ui_move(x, y);
        run_scripts();
    }
    void button(int which, int down) {
        ui_button(which, down);
        run_scripts();
    }
    static void run_scripts() {
        for (int i = 0; i < 3; ++i) updatePrograms();
    }
    // The counters after the calls made so far have run.
    std::string counts() {
        for (int i = 0; i < 5; ++i) updatePrograms();
        std::string s;
        for (const char* n : {"press", "release", "enter", "exit", "rpress", "rrelease"})
            s += std::to_string(exported_int(n));
        return s;
    }
    void region(const char* name, int left, int top, int right, int bottom, int32_t data) {
        windowStartRegion(4);
        windowAddRegionRect(left, top, right, bottom, 0);
        windowEndRegion();
        windowAddRegionName(name);
        windowAddRegionCfunc(name, record_region, data);
        windowAddRegionRightCfunc(name, record_region, data + 1);
    }
    ManagedWindow* w() { return windowGetManagedWindow(slot_); }

    int slot_ = -1;
};

TEST_F(ManagedInputTest, ButtonsReportTheirEventsToCallbacksAndProcedures) {
    Program* p = counting();
    ASSERT_EQ(windowAddButton("b", 10, 10, 50, 20, 0), 1);
    EXPECT_EQ(windowAddButtonCfunc("b", record_button, 7), 1);
    EXPECT_EQ(windowAddButtonRightCfunc("b", record_button, 8), 1);
    // Given as enter, exit, press, release.
    EXPECT_EQ(windowAddButtonProc("b", p, proc(p, "on_enter"), proc(p, "on_exit"),
                                  proc(p, "on_press"), proc(p, "on_release")),
              1);
    EXPECT_EQ(windowAddButtonRightProc("b", p, proc(p, "on_rpress"), proc(p, "on_rrelease")), 1);
    ManagedButton& b = w()->buttons[0];
    EXPECT_EQ(b.pressProc, proc(p, "on_press"));
    EXPECT_EQ(b.enterProc, proc(p, "on_enter"));

    move(120, 115);
    button(0, 1);
    button(0, 0);
    button(1, 1);
    button(1, 0);
    move(250, 180);
    EXPECT_EQ(events(), "b7:2 b7:0 b7:1 b8:0 b8:1 b7:3");
    EXPECT_EQ(counts(), "111111");

    // A nonzero index that is not the program's changes nothing.
    EXPECT_EQ(windowAddButtonProc("b", p, 0, 0, 999, 0), 0);
    EXPECT_EQ(windowAddButtonRightProc("b", nullptr, 1, 0), 0);
    EXPECT_EQ(b.pressProc, proc(p, "on_press"));
    EXPECT_EQ(windowAddButtonProc("missing", p, 0, 0, 0, 0), 0);
}

TEST_F(ManagedInputTest, RightProceduresAloneMakeAButtonHearTheRightButton) {
    Program* p = counting();
    ASSERT_EQ(windowAddButton("b", 10, 10, 50, 20, 0), 1);
    EXPECT_EQ(windowAddButtonRightProc("b", p, proc(p, "on_rpress"), proc(p, "on_rrelease")), 1);
    move(120, 115);
    button(1, 1);
    button(1, 0);
    EXPECT_EQ(counts(), "000011");
}

TEST_F(ManagedInputTest, DisabledButtonsRunNothingAndSpringBack) {
    Program* p = counting();
    ASSERT_EQ(windowAddButton("t", 10, 10, 50, 20, kButtonTwoState), 1);
    windowAddButtonCfunc("t", record_button, 1);
    windowAddButtonProc("t", p, proc(p, "on_enter"), proc(p, "on_exit"), proc(p, "on_press"),
                        proc(p, "on_release"));
    int id = windowGetButtonID("t");
    EXPECT_EQ(windowEnableButton("t", 0), 1);
    EXPECT_NE(w()->buttons[0].stateFlags & kManagedButtonDisabled, 0);
    move(120, 115);
    button(0, 1);
    button(0, 0);
    move(250, 180);
    EXPECT_EQ(events(), "");
    EXPECT_EQ(counts(), "000000");
    EXPECT_EQ(button_is_checked(id), 0);

    EXPECT_EQ(windowEnableButton("t", 1), 1);
    move(120, 115);
    button(0, 1);
    button(0, 0);
    EXPECT_EQ(button_is_checked(id), 1);
    EXPECT_EQ(events(), "b1:2 b1:0");
    EXPECT_EQ(windowEnableButton("none", 1), 0);
}

TEST_F(ManagedInputTest, BusyAndForgottenProgramsRunNoProcedures) {
    Program* p = counting();
    windowAddButton("b", 10, 10, 50, 20, 0);
    windowAddButtonProc("b", p, 0, 0, proc(p, "on_press"), 0);
    region("r", 100, 10, 150, 60, 1);
    windowAddRegionProc("r", p, 0, 0, proc(p, "on_press"), 0);

    // A program inside a modal call is busy.
    p->flags |= PROGRAM_WAIT_CALLEE;
    move(120, 115);
    button(0, 1);
    button(0, 0);
    move(220, 130);
    button(0, 1);
    button(0, 0);
    EXPECT_TRUE(ui_logged("busy"));
    p->flags &= ~PROGRAM_WAIT_CALLEE;
    EXPECT_EQ(counts(), "000000");
    button(0, 1);
    button(0, 0);
    EXPECT_EQ(counts(), "100000");

    // A program that goes away is forgotten by its buttons and regions.
    intlibRemoveProgramReferences(p);
    EXPECT_EQ(w()->buttons[0].owner, nullptr);
    EXPECT_EQ(w()->buttons[0].pressProc, 0);
    EXPECT_EQ(w()->regions[0]->owner, nullptr);
    EXPECT_EQ(w()->regions[0]->pressProc, 0);
    button(0, 1);
    button(0, 0);
    EXPECT_EQ(counts(), "100000");
}

TEST_F(ManagedInputTest, ButtonsAreMadeInsideTheWindowAndReplacedInPlace) {
    ASSERT_EQ(windowAddButton("a", 0, 0, 10, 10, 0), 1);
    ASSERT_EQ(windowAddButton("b", 20, 0, 10, 10, 0), 1);
    ASSERT_EQ(windowAddButton("c", 40, 0, 10, 10, 0), 1);
    std::vector<uint8_t> red(100, 3);
    windowAddButtonBuf("b", red.data(), red.data(), nullptr, 10, 10, 10);
    windowAddButtonCfunc("b", record_button, 2);
    // The same name again: the record keeps its place, its images are the
    // default ones again and its callbacks are cleared.
    ASSERT_EQ(windowAddButton("B", 25, 5, 12, 8, 0), 1);
    ASSERT_EQ(w()->buttonCount, 3);
    ManagedButton& b = w()->buttons[1];
    EXPECT_STREQ(b.name, "B");
    EXPECT_EQ(b.x, 25);
    EXPECT_EQ(b.callback, nullptr);
    std::vector<uint8_t> normal(12 * 8), pressed(12 * 8);
    drawDefaultButtonImages(12, 8, normal.data(), pressed.data(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(b.normalImage, b.normalImage + 96), normal);
    EXPECT_EQ(std::vector<uint8_t>(b.pressedImage, b.pressedImage + 96), pressed);
    EXPECT_STREQ(w()->buttons[2].name, "c");

    // Reaching past the edge is cut to the window; wholly outside is no button.
    ASSERT_EQ(windowAddButton("edge", 190, 95, 20, 10, 0), 1);
    EXPECT_EQ(w()->buttons[3].width, 10);
    EXPECT_EQ(w()->buttons[3].height, 5);
    EXPECT_EQ(windowAddButton("outside", 300, 0, 20, 10, 0), 0);
    EXPECT_EQ(windowAddButton("c", 0, 200, 20, 10, 0), 0);
    EXPECT_EQ(w()->buttonCount, 3);
    EXPECT_EQ(windowGetButtonID("c"), -1);

    EXPECT_EQ(windowDeleteButton("a"), 1);
    EXPECT_EQ(windowDeleteButton("a"), 0);
    EXPECT_STREQ(w()->buttons[0].name, "B");
    EXPECT_EQ(windowDeleteButton(nullptr), 1);
    EXPECT_EQ(w()->buttonCount, 0);
    EXPECT_EQ(windowDeleteButton("b"), 1);
}

// The bounding box of the pixels of one colour in a width x height image.
struct Box {
    int left = 1000, top = 1000, right = -1, bottom = -1;
};
Box box_of(const unsigned char* image, int width, int height, int colour) {
    Box b;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (image[y * width + x] != colour) continue;
            b.left = std::min(b.left, x);
            b.right = std::max(b.right, x);
            b.top = std::min(b.top, y);
            b.bottom = std::max(b.bottom, y);
        }
    }
    return b;
}

TEST_F(ManagedInputTest, AMonospacedShadowedLabelIsMeasuredInItsCells) {
    // Narrow glyphs in cells of the widest one: a label measured in plain
    // widths would leave the shadow's last column and row past its buffer.
    ASSERT_EQ(windowAddButton("b", 10, 10, 60, 30, 0), 1);
    ManagedButton& b = w()->buttons[0];
    windowSetFont(100);
    windowSetTextColor(1, 1, 0);
    windowSetTextFlags(kTextMonospace | kTextShadow | kTextUnderline);
    const int ink = windowGetTextColor();
    ASSERT_LT(text_string_width("il"), text_mono_string_width("il"));
    ASSERT_EQ(windowAddButtonText("b", "il"), 1);
    // The underline runs under both cells.
    Box normal = box_of(b.normalImage, 60, 30, ink);
    EXPECT_EQ(normal.right - normal.left + 1, text_mono_string_width("il"));
    windowSetTextFlags(0);
}

TEST_F(ManagedInputTest, ButtonImagesComeFromFilesBuffersMasksAndLabels) {
    ASSERT_EQ(windowAddButton("b", 10, 10, 40, 20, 0), 1);
    ManagedButton& b = w()->buttons[0];

    windowSetFont(0);
    windowSetTextColor(1, 1, 0);
    windowSetTextFlags(0);
    int ink = windowGetTextColor();
    ASSERT_EQ(windowAddButtonText("b", "W"), 1);
    Box normal = box_of(b.normalImage, 40, 20, ink);
    Box pressed = box_of(b.pressedImage, 40, 20, ink);
    // The 4 x 8 glyph in the middle of the normal image, two pixels further
    // right and down in the pressed one.
    EXPECT_EQ(normal.left, (40 - 6) / 2);
    EXPECT_EQ(normal.top, (20 - 9) / 2);
    EXPECT_EQ(normal.right - normal.left, 3);
    EXPECT_EQ(pressed.left, normal.left + 2);
    EXPECT_EQ(pressed.top, normal.top + 2);

    PcxDesc desc;
    desc.width = 4;
    desc.height = 2;
    desc.pixels.assign(8, 1);
    desc.palette[3] = 255;
    ASSERT_EQ(pcxfile_write_file("red.pcx", desc), 0);
    int red = color_index_of_rgb555[31 << 10];
    std::vector<uint8_t> before(b.pressedImage, b.pressedImage + 800);
    // A file that does not load leaves its image; the others are scaled in.
    EXPECT_EQ(windowAddButtonGfx("b", "none.pcx", "red.pcx", "red.pcx"), 0);
    EXPECT_EQ(std::vector<uint8_t>(b.pressedImage, b.pressedImage + 800), before);
    EXPECT_EQ(box_of(b.normalImage, 40, 20, red).right, 39);
    ASSERT_NE(b.hoverImage, nullptr);
    EXPECT_EQ(b.hoverImage[799], red);
    EXPECT_EQ(windowAddButtonGfx("b", nullptr, "red.pcx", nullptr), 1);

    std::vector<uint8_t> mask(800, 0);
    mask[0] = 1;
    EXPECT_EQ(windowAddButtonMask("b", mask.data()), 1);
    ASSERT_NE(b.mask, nullptr);
    EXPECT_EQ(b.mask[0], 1);
    EXPECT_NE(b.mask, mask.data());
    // The mask decides: the middle of the button no longer takes the mouse.
    windowAddButtonCfunc("b", record_button, 4);
    ui_move(130, 120);
    ui_button(0, 1);
    ui_button(0, 0);
    EXPECT_EQ(events(), "");
    ui_move(110, 110);
    EXPECT_EQ(events(), "b4:2");
}

TEST_F(ManagedInputTest, AHeldButtonReportsOneHoldEvent) {
    region("r", 10, 10, 60, 40, 1);
    ui_move(120, 115);
    EXPECT_EQ(events(), "r1:2 r2:2");
    ui_button(0, 1);
    for (int i = 0; i < 6; ++i) {
        plat_test_advance_clock(100);
        ui_frame();
    }
    ui_button(0, 0);
    EXPECT_EQ(events(), "r1:0 r1:4 r1:1");
    ui_move(250, 180);
    EXPECT_EQ(events(), "r1:3 r2:3");

    // A right button held with no left press before reports its hold at once.
    region("s", 100, 10, 150, 60, 10);
    ui_move(220, 130);
    events();
    ui_button(1, 1);
    ui_frame();
    ui_button(1, 0);
    EXPECT_EQ(events(), "s11:0 s11:4 s11:1");
}

TEST_F(ManagedInputTest, APressOutsideDoesNotBecomeAPressInside) {
    region("r", 10, 10, 60, 40, 1);
    ui_move(180, 160);
    ui_button(0, 1);
    ui_move(120, 115);
    ui_frames(3);
    ui_button(0, 0);
    ui_frames(2);
    EXPECT_EQ(events(), "r1:2 r2:2");
    ui_button(0, 1);
    ui_button(0, 0);
    EXPECT_EQ(events(), "r1:0 r1:1");
}

void drop_self(Region* region, int32_t data, int event) {
    record_region(region, data, event);
    if (event == kRegionEventPress) windowDropRegion(regionGetName(region));
}

void replace_window(Region* region, int32_t data, int event) {
    record_region(region, data, event);
    if (event != kRegionEventPress) return;
    // The window goes and another takes its slot, with regions of its own.
    deleteWindow("w");
    int slot = createWindow("v", 100, 100, 200, 100, 5, 0);
    selectWindowID(slot);
    windowStartRegion(4);
    windowAddRegionRect(0, 0, 199, 99, 0);
    windowEndRegion();
    windowAddRegionName("n");
    windowAddRegionCfunc("n", record_region, 9);
}

TEST_F(ManagedInputTest, APassStopsWhenItsRegionsChangeUnderIt) {
    region("r", 10, 10, 60, 40, 1);
    region("s", 10, 10, 60, 40, 3);
    windowAddRegionCfunc("r", drop_self, 1);
    ui_move(120, 115);
    events();
    ui_button(0, 1);
    // The pass ends with r's press; s hears of the press one frame later.
    EXPECT_EQ(events(), "r1:0");
    EXPECT_FALSE(windowCheckRegionExists("r"));
    ui_frame();
    EXPECT_EQ(events(), "s3:0");
    ui_button(0, 0);
    EXPECT_EQ(events(), "s3:1");

    windowAddRegionCfunc("s", replace_window, 3);
    ui_button(0, 1);
    EXPECT_EQ(events(), "s3:0");
    EXPECT_EQ(windowGetSlotID(slot_), windowGetID());
    ui_frame();
    EXPECT_EQ(events(), "n9:2");
}

TEST_F(ManagedInputTest, RegionsAreNamedTriggeredAndDropped) {
    region("r", 10, 10, 60, 40, 1);
    EXPECT_EQ(windowTriggerRegion("r", 7), 1);
    EXPECT_EQ(events(), "r2:2");
    EXPECT_EQ(windowTriggerRegion("r", 1), 1);
    EXPECT_EQ(events(), "r1:1");
    EXPECT_EQ(windowTriggerRegion("none", 1), 0);

    EXPECT_EQ(windowRegionSetUserData("r", 44), 1);
    EXPECT_EQ(windowRegionGetUserData("r"), 44);
    EXPECT_EQ(windowAddRegionFlag("r", 6), 1);
    EXPECT_EQ(w()->regions[0]->flags, 6);

    // A second region of the name takes it over: the first is deleted as a
    // drop deletes it, its slot emptied and the generation raised.
    int generation = w()->regionGeneration;
    region("r", 100, 10, 150, 60, 5);
    EXPECT_EQ(w()->regions[0], nullptr);
    EXPECT_GT(w()->regionGeneration, generation);
    EXPECT_EQ(w()->regions[1]->left, 100);
    // Lookups pass the empty slot and say so.
    g_ui_log.clear();
    EXPECT_EQ(windowCheckRegionExists("r"), 1);
    EXPECT_TRUE(ui_logged("regionGetName(): null region ptr\n"));
    // The empty slot is taken again by the next region.
    windowStartRegion(0);
    EXPECT_EQ(w()->currentRegion, 0);
    // A region without points is closed with nothing.
    EXPECT_EQ(windowEndRegion(), -1);
    windowAddRegionPoint(5, 5, 0);
    EXPECT_EQ(windowEndRegion(), 0);
    EXPECT_EQ(w()->regions[0]->pointCount, 2);
    EXPECT_EQ(windowAddRegionName(nullptr), 1);
    EXPECT_EQ(windowCheckRegionExists("r"), 1);
    windowStartRegion(3);
    EXPECT_EQ(windowEndRegion(), 2);
    EXPECT_EQ(w()->regions[2]->pointCount, 0);

    EXPECT_EQ(windowDropRegion("none"), 0);
    EXPECT_EQ(windowDropRegion("r"), 1);
    EXPECT_EQ(windowCheckRegionExists("r"), 0);
    EXPECT_EQ(windowDropRegion(nullptr), 1);
    EXPECT_EQ(w()->regions, nullptr);
    EXPECT_EQ(windowAddRegionPoint(1, 1, 0), 0);
}

TEST_F(ManagedInputTest, LeavingAWindowEndsItsRegions) {
    region("r", 0, 0, 199, 99, 1);
    int other = createWindow("o", 400, 100, 100, 100, 5, 0);
    selectWindowID(other);
    region("q", 0, 0, 99, 99, 20);
    ui_move(150, 150);
    EXPECT_EQ(events(), "r1:2 r2:2");
    ui_move(450, 150);
    ui_frame();
    EXPECT_EQ(events(), "r1:3 r2:3 q20:2 q21:2");
    // Switched off, the pass sees nothing.
    windowDisableCheckRegion();
    ui_move(150, 150);
    EXPECT_EQ(events(), "");
    windowEnableCheckRegion();
    // A refresh sends the enter events of the regions under the mouse again.
    ui_move(460, 150);
    events();
    EXPECT_EQ(windowRefreshRegions(), 1);
    EXPECT_EQ(events(), "q20:2 q21:2");
    mouse_set_position(10, 10);
    EXPECT_EQ(windowRefreshRegions(), 0);
}

}  // namespace
