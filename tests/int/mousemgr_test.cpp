#include "int/mousemgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "int/datafile.h"
#include "int/memdbg.h"
#include "plib/color.h"
#include "tests/int/ui_test_util.h"
#include "tools/lib/pcxfile.h"

namespace {

// Colours of the test pictures, one per frame.
const uint8_t kColours[][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},     {255, 255, 0},
                               {0, 255, 255}, {255, 0, 255}, {255, 255, 255}, {128, 128, 128},
                               {128, 0, 0},   {0, 128, 0},   {0, 0, 128},     {128, 128, 0}};

int game_index(int colour) {
    const uint8_t* c = kColours[colour];
    return color_index_of_rgb555[((c[0] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[2] >> 3)];
}

struct Shape {
    unsigned char* pixels = nullptr;
    int width = 0, height = 0, pitch = 0, hot_x = 0, hot_y = 0, transparent = -1;
};

Shape shape() {
    Shape s;
    mouse_get_cursor_shape(&s.pixels, &s.width, &s.height, &s.pitch, &s.hot_x, &s.hot_y,
                           &s.transparent);
    return s;
}

std::vector<std::string> g_loads;

unsigned char* mou_loader(const char* name, unsigned char* palette, unsigned* width, int* height) {
    g_loads.push_back(name);
    for (int i = 0; i < 768; ++i) palette[i] = 0;
    palette[3] = 255;
    unsigned char* pixels = static_cast<unsigned char*>(checkedMalloc(6, __FILE__, __LINE__));
    for (int i = 0; i < 6; ++i) pixels[i] = 1;
    *width = 3;
    *height = 2;
    return pixels;
}

class MouseManagerTest : public testing::Test {
 protected:
    void SetUp() override { ui_start(); }
    void TearDown() override {
        setDataFileLoader(nullptr);
        mousemgrSetTimeCallback(nullptr, nullptr);
        ui_stop();
    }

    // A width x height picture of colour number colour, with a transparent
    // first pixel. Every picture has the same palette, as the frames of one
    // animation do: colour i is entry i + 1.
    static void picture(const std::string& name, int colour, int width = 2, int height = 2) {
        PcxDesc desc;
        desc.width = width;
        desc.height = height;
        desc.pixels.assign(size_t(width) * height, uint8_t(colour + 1));
        desc.pixels[0] = 0;
        for (int i = 0; i < 12; ++i) {
            for (int c = 0; c < 3; ++c) desc.palette[size_t(3 * (i + 1) + c)] = kColours[i][c];
        }
        ASSERT_EQ(pcxfile_write_file(name, desc), 0);
    }
    // An animation of count frames fN.pcx, colours 0, 1, ...
    static void animation(const std::string& name, int count, const char* seconds) {
        std::string text = "anim " + std::to_string(count) + " " + seconds + "\n";
        for (int i = 0; i < count; ++i) {
            std::string frame = "f" + std::to_string(i) + ".pcx";
            picture(frame, i);
            text += frame + " " + std::to_string(i) + " 1\n";
        }
        write_host_file(name, text);
    }
    // Which frame colour the cursor shows (its second pixel), or -1.
    static int shown() {
        Shape s = shape();
        if (s.pixels == nullptr || s.width * s.height < 2) return -1;
        for (int i = 0; i < 12; ++i) {
            if (s.pixels[1] == game_index(i)) return i;
        }
        return -1;
    }
    // The frames shown at each step of ms while the clock moves on.
    static std::vector<int> run(int steps, int ms) {
        std::vector<int> frames;
        for (int i = 0; i < steps; ++i) {
            plat_test_advance_clock(uint32_t(ms));
            mousemgrUpdate(0);
            frames.push_back(shown());
        }
        return frames;
    }
};

TEST_F(MouseManagerTest, StillCursorsComeFromPicturesAndDescriptions) {
    picture("red.pcx", 0, 3, 2);
    ASSERT_EQ(mouseSetMouseShape("red.pcx", 2, 1), 1);
    Shape s = shape();
    EXPECT_EQ(s.width, 3);
    EXPECT_EQ(s.height, 2);
    EXPECT_EQ(s.hot_x, 2);
    EXPECT_EQ(s.hot_y, 1);
    EXPECT_EQ(s.transparent, 0);
    EXPECT_EQ(s.pixels[0], 0);  // transparent stays transparent
    EXPECT_EQ(s.pixels[1], game_index(0));

    // A picture that does not load caches nothing and changes nothing.
    EXPECT_EQ(mouseSetMouseShape("missing.pcx", 0, 0), 0);
    EXPECT_EQ(shape().pixels, s.pixels);
    picture("missing.pcx", 1);
    EXPECT_EQ(mouseSetMouseShape("missing.pcx", 0, 0), 1);
    EXPECT_EQ(shown(), 1);

    // A description names the picture and its hot spot; afterwards its own
    // name finds the cached cursor without reading the file.
    write_host_file("pointer.txt", std::string("red.pcx 1 0\n"));
    ASSERT_EQ(mouseSetMousePointer("pointer.txt"), 1);
    EXPECT_EQ(shown(), 0);
    EXPECT_EQ(shape().hot_x, 1);
    // Hot spots as far out as one may lie, either way.
    write_host_file("far.txt", std::string("red.pcx -32767 +32767\n"));
    ASSERT_EQ(mouseSetMousePointer("far.txt"), 1);
    EXPECT_EQ(shape().hot_x, -32767);
    EXPECT_EQ(shape().hot_y, 32767);
    ASSERT_EQ(mouseSetMousePointer("pointer.txt"), 1);
    mouseSetMousePointer("missing.pcx");
    write_host_file("pointer.txt", std::string("garbage"));
    EXPECT_EQ(mouseSetMousePointer("POINTER.TXT"), 1);
    EXPECT_EQ(shown(), 0);

    // A name ending in "mou" is a picture, hot spot (0, 0), read by the
    // installed loader.
    setDataFileLoader(mou_loader);
    g_loads.clear();
    ASSERT_EQ(mouseSetMousePointer("arrow.MOU"), 1);
    EXPECT_EQ(g_loads, std::vector<std::string>{"arrow.MOU"});
    s = shape();
    EXPECT_EQ(s.width, 3);
    EXPECT_EQ(s.hot_x, 0);
    EXPECT_EQ(s.hot_y, 0);
    EXPECT_EQ(s.pixels[0], game_index(0));
}

TEST_F(MouseManagerTest, AResetRemapsTheCursorToTheNewPalette) {
    picture("green.pcx", 1);
    ASSERT_EQ(mouseSetMouseShape("green.pcx", 0, 0), 1);
    int before = shape().pixels[1];
    EXPECT_EQ(before, game_index(1));
    // The game's green moves to another entry.
    color_set_palette_entry(before, 0, 0, 0);
    color_set_palette_entry(251, 0, 63, 0);
    uint8_t palette8[768];
    for (int i = 0; i < 768; ++i) palette8[i] = uint8_t(color_palette[i] * 4);
    ASSERT_EQ(color_build_inverse_table(palette8, nullptr), 0);
    mousemgrResetMouse();
    EXPECT_EQ(shape().pixels[1], 251);
    animation("anim.txt", 3, "0.3");
    ASSERT_EQ(mouseSetFrame("anim.txt", 0), 1);
    mousemgrResetMouse();
    mousemgrResetAll();
    EXPECT_EQ(shown(), 0);
}

TEST_F(MouseManagerTest, TheThirtyThirdCursorEvictsTheFirst) {
    for (int i = 0; i < 33; ++i) picture("c" + std::to_string(i) + ".pcx", i % 12);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(mouseSetMouseShape(("c" + std::to_string(i) + ".pcx").c_str(), 0, 0), 1);
    // Using a cursor does not renew it.
    ASSERT_EQ(mouseSetMouseShape("c0.pcx", 0, 0), 1);
    ASSERT_EQ(mouseSetMouseShape("c32.pcx", 0, 0), 1);
    // With the files gone only cached cursors can be set.
    for (int i = 0; i < 33; ++i) std::remove(("c" + std::to_string(i) + ".pcx").c_str());
    EXPECT_EQ(mouseSetMouseShape("c0.pcx", 0, 0), 0);
    for (int i = 1; i < 33; ++i) {
        EXPECT_EQ(mouseSetMouseShape(("c" + std::to_string(i) + ".pcx").c_str(), 0, 0), 1) << i;
    }
}

TEST_F(MouseManagerTest, AnimationsRunTheShorterWayToTheirStopFrame) {
    animation("anim.txt", 8, "0.8");
    ASSERT_EQ(mouseSetFrame("anim.txt", 0), 1);
    EXPECT_EQ(shown(), 0);
    EXPECT_EQ(shape().hot_x, 0);
    EXPECT_EQ(run(3, 100), (std::vector<int>{0, 0, 0}));

    // The shorter way: from 0 to 6 back through 7, from 6 to 0 on through 7.
    // At a tie the way to a frame ahead runs back, to one behind forward.
    ASSERT_EQ(mouseSetFrame("anim.txt", 6), 1);
    EXPECT_EQ(run(4, 100), (std::vector<int>{7, 6, 6, 6}));
    EXPECT_EQ(shape().hot_x, 6);
    ASSERT_EQ(mouseSetFrame("anim.txt", 0), 1);
    EXPECT_EQ(run(3, 100), (std::vector<int>{7, 0, 0}));
    ASSERT_EQ(mouseSetFrame("anim.txt", 4), 1);
    EXPECT_EQ(run(5, 100), (std::vector<int>{7, 6, 5, 4, 4}));
    ASSERT_EQ(mouseSetFrame("anim.txt", 0), 1);
    EXPECT_EQ(run(5, 100), (std::vector<int>{5, 6, 7, 0, 0}));

    // Pointing at the animation by name starts it over at frame 0.
    ASSERT_EQ(mouseSetFrame("anim.txt", 3), 1);
    run(2, 100);
    ASSERT_EQ(mouseSetMousePointer("anim.txt"), 1);
    EXPECT_EQ(shown(), 0);
    EXPECT_EQ(run(2, 100), (std::vector<int>{0, 0}));
}

TEST_F(MouseManagerTest, TenFramesOverASecondStepEveryHundredMilliseconds) {
    animation("ten.txt", 10, "1.0");
    ASSERT_EQ(mouseSetFrame("ten.txt", 9), 1);
    // 9 is behind 0 by one: backwards, a step at the first update and then
    // every 100 ms.
    mousemgrUpdate(0);
    EXPECT_EQ(shown(), 9);
    std::vector<int> frames = run(6, 50);
    EXPECT_EQ(frames, (std::vector<int>{9, 9, 9, 9, 9, 9}));

    ASSERT_EQ(mouseSetFrame("ten.txt", 5), 1);
    mousemgrUpdate(0);
    EXPECT_EQ(shown(), 8);
    EXPECT_EQ(run(8, 50), (std::vector<int>{8, 7, 7, 6, 6, 5, 5, 5}));
}

TEST_F(MouseManagerTest, FramesKeepTheirOwnSize) {
    picture("small.pcx", 0, 2, 2);
    picture("large.pcx", 1, 5, 3);
    write_host_file("two.txt", std::string("ANIM 2 0\nsmall.pcx 0 0\nlarge.pcx 4 2\n"));
    ASSERT_EQ(mouseSetFrame("two.txt", 1), 1);
    EXPECT_EQ(shape().width, 2);
    // A cycle of 0 steps at every update.
    mousemgrUpdate(0);
    Shape s = shape();
    EXPECT_EQ(s.width, 5);
    EXPECT_EQ(s.height, 3);
    EXPECT_EQ(s.hot_x, 4);
    EXPECT_EQ(shown(), 1);
}

TEST_F(MouseManagerTest, MalformedDescriptionsAreRefused) {
    picture("good.pcx", 2);
    for (int i = 0; i < 3; ++i) picture("f" + std::to_string(i) + ".pcx", i);
    struct Case {
        const char* what;
        const char* text;  // NULL: no file
        bool animated;     // through mouseSetFrame
        int result;
        const char* logged;
        int frames_shown;  // the frames an animation runs through (with result 1)
        uint32_t step_ms;  // the clock's step between its updates
    } cases[] = {
        {"no file", nullptr, false, 0, "Can't find ", 0, 0},
        {"no animation file", nullptr, true, 0, "mouseSetFrame: couldn't find ", 0, 0},
        {"an empty first line", "\ngood.pcx 0 0\n", false, 0, "", 0, 0},
        {"a picture line without a blank", "good.pcx\n", false, 0, "", 0, 0},
        {"a picture line without a hot spot", "good.pcx x\n", false, 0, "", 0, 0},
        {"a hot spot past what an int holds", "good.pcx 99999999999 0\n", false, 0, "", 0, 0},
        {"a hot spot farther out than one lies", "good.pcx 0 -32768\n", false, 0, "", 0, 0},
        {"a frame's hot spot past what an int holds", "anim 2 1.0\nf0.pcx 0 0\nf1.pcx 0 4294967297\n", true,
         0, "", 0, 0},
        {"a count past what an int holds", "anim 4294967297 1.0\nf0.pcx 0 0\n", true, 0, "", 0, 0},
        {"a picture that does not load", "none.pcx 0 0\n", false, 0, "", 0, 0},
        {"a picture line through mouseSetFrame", "none.pcx 0 0\n", true, 0, "", 0, 0},
        {"a header without a blank", "anim\n", true, 0, "", 0, 0},
        {"no frames", "anim 0 1.0\n", true, 0, "", 0, 0},
        {"a negative count", "anim -3 1.0\nf0.pcx 0 0\n", true, 0, "", 0, 0},
        {"more frames than a byte counts", "anim 256 1.0\nf0.pcx 0 0\n", true, 0, "", 0, 0},
        {"a frame line without a blank", "anim 2 1.0\nf0.pcx\nf1.pcx 0 0\n", true, 0,
         "Bad line f0.pcx in ", 0, 0},
        {"a frame that does not load", "anim 2 1.0\nf0.pcx 0 0\nnone.pcx 0 0\n", true, 0, "", 0, 0},
        {"no frame at all", "anim 3 1.0\n", true, 0, "Not enough frames in ", 0, 0},
        {"a short list keeps what it read", "anim 3 0.3\nf0.pcx 0 0\nf1.pcx 0 0\n", true, 1,
         "Not enough frames in d.txt, got 2, needed 3\n", 2, 1000},
        {"a cycle that is no number", "anim 3 nan\nf0.pcx 0 0\nf1.pcx 0 0\nf2.pcx 0 0\n", true, 1,
         "", 2, 1},
        {"a negative cycle", "anim 3 -5\nf0.pcx 0 0\nf1.pcx 0 0\nf2.pcx 0 0\n", true, 1, "", 2, 1},
    };
    said_capture_start();
    for (const Case& c : cases) {
        ASSERT_EQ(mouseSetMouseShape("good.pcx", 0, 0), 1);
        mousemgrFlushCache();
        mouseSetMouseShape("good.pcx", 0, 0);
        unsigned char* before = shape().pixels;
        std::remove("d.txt");
        if (c.text != nullptr) write_host_file("d.txt", std::string(c.text));
        g_ui_log.clear();
        int result = c.animated ? mouseSetFrame("d.txt", 2) : mouseSetMousePointer("d.txt");
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_TRUE(ui_logged(c.logged)) << c.what << ": " << g_ui_log;
        if (c.result == 0) {
            EXPECT_EQ(shape().pixels, before) << c.what;
            continue;
        }
        // Only frames with pictures are shown, each step one further.
        std::vector<int> seen;
        for (int i = 0; i < 6; ++i) {
            int frame = shown();
            if (std::find(seen.begin(), seen.end(), frame) == seen.end()) seen.push_back(frame);
            plat_test_advance_clock(c.step_ms);
            mousemgrUpdate(0);
        }
        EXPECT_EQ(int(seen.size()), c.frames_shown) << c.what;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), -1), 0) << c.what;
    }
    // A missing description leaves the pointer as it was, said once.
    EXPECT_EQ(said_captured(),
              (std::vector<std::string>{"The pointer's file d.txt could not be found: the pointer stays as it was.\n"}));
}

}  // namespace
