// A headless world for the script UI library's tests: the sample colour
// table, a bitmap font 0 whose every glyph is 4 pixels wide with 1 pixel of
// spacing ('W' a full block, every other character a bar in its first
// column, the space empty), the interface fonts registered as start-up does,
// and the window system in 640 x 480 through initWindow. The mouse and the
// clock are driven through the platform's test controls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "int/window.h"
#include "platform/plat_test.h"
#include "plib/debug.h"
#include "plib/fontmgr.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/win.h"
#include "plib/zeb/winmain.h"
#include "tests/support/test_util.h"
#include "tests/support/winmain_fixture.h"
#include "tools/lib/aaffont.h"
#include "tools/lib/colorpal.h"
#include "tools/lib/fonfont.h"

enum { kUiGlyphWidth = 4, kUiGlyphSpacing = 1, kUiGlyphHeight = 8 };

inline std::string g_ui_log;

inline int ui_capture_log(const char* text) {
    g_ui_log += text;
    return 0;
}

inline FonFontDesc ui_fixed_font() {
    FonFontDesc font;
    font.height = kUiGlyphHeight;
    font.spacing = kUiGlyphSpacing;
    font.glyphs.resize(128);
    for (int c = 0; c < 128; ++c) {
        FonGlyphPixels& g = font.glyphs[size_t(c)];
        g.width = c < 32 ? 0 : kUiGlyphWidth;
        g.pixels.assign(size_t(g.width) * kUiGlyphHeight, 0);
        if (c == ' ' || g.width == 0) continue;
        for (int y = 0; y < kUiGlyphHeight; ++y) {
            for (int x = 0; x < kUiGlyphWidth; ++x) {
                g.pixels[size_t(y) * kUiGlyphWidth + x] = c == 'W' || x == 0 ? 1 : 0;
            }
        }
    }
    return font;
}

inline int g_ui_instance_tag;

// Writes the world's files into the test's folder and sets up the platform;
// the window system is not started.
inline void ui_prepare() {
    g_ui_log.clear();
    debug_register_func(ui_capture_log);
    ASSERT_NO_FATAL_FAILURE(
        winmain_fixture_start(reinterpret_cast<HINSTANCE>(&g_ui_instance_tag)));
    uint8_t palette[768];
    colorpal_sample_palette(palette);
    ASSERT_EQ(colorpal_write_file("color.pal", palette, true), 0);
    ASSERT_EQ(fonfont_write_file("font0.fon", ui_fixed_font()), 0);
    AafFontDesc aaf;
    ASSERT_TRUE(aaffont_from_design(AafDesignOptions{}, &aaf));
    ASSERT_EQ(aaffont_write_file("font0.aaf", aaf), 0);
    ASSERT_EQ(fontmgrInit(), 0);
    // Registered once per process; a second test in the same process finds
    // it there already.
    text_add_manager(&fontmgrFontManager);
    win_set_title("script ui test");
    plat_test_set_clock(100000);
}

inline void ui_start() {
    ui_prepare();
    initWindow(1, 0);
    mouse_show_cursor();
    mouse_set_position(630, 470);
}

inline void ui_stop() {
    windowClose();
    fontmgrExit();
    plat_test_use_real_clock();
    debug_register_func(nullptr);
}

// One pass of a script loop: an input step, then the frame's update.
inline int ui_frame() {
    int code = windowGetInput();
    windowUpdate();
    return code;
}

inline void ui_frames(int count) {
    for (int i = 0; i < count; ++i) ui_frame();
}

inline void ui_move(int x, int y) {
    mouse_set_position(x, y);
    ui_frame();
}

inline void ui_button(int button, int down) {
    EXPECT_EQ(plat_test_post_mouse_button(button, down), 0);
    ui_frame();
}

inline bool ui_logged(const std::string& text) { return g_ui_log.find(text) != std::string::npos; }
