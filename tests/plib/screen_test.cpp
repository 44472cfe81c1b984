#include "plib/screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ddraw.h"
#include "platform/plat_test.h"
#include "plib/zeb/winmain.h"
#include "tests/support/test_util.h"
#include "tests/support/winmain_fixture.h"

namespace {

// Its address serves as a unique, non-null instance handle; the value stored in it is not used.
int g_instance_tag;
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(&g_instance_tag);

// Keeps the order of the log, so a comparison also checks the sequence of calls. The match is at
// the start of the text, and the break adds a call once even when two prefixes fit it, as
// SetFocus() fits both "SetFocus" and "Set".
std::vector<std::string> calls_of(std::initializer_list<const char*> prefixes) {
    std::vector<std::string> out;
    for (int i = 0; i < plat_test_call_count(); ++i) {
        std::string c = plat_test_call(i);
        for (const char* p : prefixes) {
            if (c.rfind(p, 0) == 0) {
                out.push_back(c);
                break;
            }
        }
    }
    return out;
}

// Because the match is at the start, counting "Lock" leaves out "Unlock()".
int count_of(const char* prefix) { return int(calls_of({prefix}).size()); }

// The check is an EXPECT because the fatal ASSERT macros can't be used in a function that returns
// a value; the struct starts zeroed for the case where the call fails.
PlatTestSurface primary() {
    PlatTestSurface s = {};
    EXPECT_EQ(plat_test_primary_surface(&s), 0);
    return s;
}

uint8_t pixel8(int x, int y) {
    PlatTestSurface s = primary();
    // The pitch is the distance between rows in bytes and may exceed the width, so rows are
    // stepped by the pitch.
    return s.pixels[y * s.pitch + x];
}

uint16_t pixel16_at(int x, int y) {
    PlatTestSurface s = primary();
    uint16_t v;
    // A pixel takes two bytes, hence x * 2, while the pitch is already in bytes. memcpy reads the
    // value without an alignment or aliasing assumption about the byte pointer.
    std::memcpy(&v, s.pixels + y * s.pitch + x * 2, 2);
    return v;
}

int g_callbacks = 0;
void count_callback() { ++g_callbacks; }

// What the Windows entry has done before the screen is set up.
class ScreenTest : public testing::Test {
 protected:
    void SetUp() override {
        // A fatal failure inside the helper returns from the helper alone; the wrapper makes SetUp
        // stop as well, so the test body doesn't run on a half-started program.
        ASSERT_NO_FATAL_FAILURE(winmain_fixture_start(kInstance));
        g_callbacks = 0;
    }

    // Clearing after recording is switched on drops what earlier set-up logged, so later counts
    // cover just the calls made from here on.
    void record() {
        plat_test_record_calls(1);
        plat_test_clear_calls();
    }
};

TEST_F(ScreenTest, TheModeTableHasTwelveRowsAndFiveUnsupportedOnes) {
    struct Case {
        int width, height;
        // Rows are matched by index, so this list must keep the order of the mode table. Sizing
        // the array by kVideoModeCount makes a shorter table a compile error, while an added mode
        // would give a zeroed row that fails the size checks.
        bool supported;
    } cases[kVideoModeCount] = {
        {320, 200, true},   {640, 480, true},  {640, 240, false},  {320, 400, true},
        {640, 200, false},  {640, 400, true},  {800, 300, false},  {800, 600, true},
        {1024, 384, false}, {1024, 768, true}, {1280, 512, false}, {1280, 1024, true},
    };
    for (int mode = 0; mode < kVideoModeCount; ++mode) {
        const Case& c = cases[mode];
        EXPECT_EQ(video_mode_table[mode].width, c.width) << "mode " << mode;
        EXPECT_EQ(video_mode_table[mode].height, c.height) << "mode " << mode;
        if (c.supported) continue;
        record();
        // An unsupported mode has to fail before it touches anything: no platform call, the same
        // rectangle and no window.
        Rect before = screen_rect;
        EXPECT_EQ(video_mode_table[mode].set_mode(), -1) << "mode " << mode;
        EXPECT_EQ(plat_test_call_count(), 0) << "mode " << mode << " fails at once";
        EXPECT_EQ(screen_rect.right, before.right);
        EXPECT_EQ(winmain_window, nullptr);
    }
}

TEST_F(ScreenTest, ModeOneMakesTheWindowAndAnEightBitDisplay) {
    record();
    ASSERT_EQ(video_mode_table[1].set_mode(), 0);
    EXPECT_EQ(screen_rect.left, 0);
    EXPECT_EQ(screen_rect.top, 0);
    // screen_rect holds inclusive edges, so a width of 640 gives a right edge of 639.
    EXPECT_EQ(screen_rect.right, 639);
    EXPECT_EQ(screen_rect.bottom, 479);
    // The order counts: the window comes before DirectDraw, the display mode before the primary
    // surface, and the palette is created before it is attached to that surface.
    std::vector<std::string> expect = {
        "GetSystemMetrics(0)",
        "GetSystemMetrics(1)",
        "CreateWindowExA(0x8, ZEB95 Class, , 0x90080000, 0, 0, 640, 480)",
        "UpdateWindow()",
        "SetFocus()",
        "DirectDrawCreate()",
        "SetCooperativeLevel(0x11)",
        "SetDisplayMode(640, 480, 8)",
        "CreateSurface(0x200)",
        "CreatePalette(0x44)",
        "SetPalette()",
    };
    EXPECT_EQ(calls_of({"GetSystemMetrics", "Create", "Update", "SetFocus", "DirectDraw", "Set"}),
              expect);
    EXPECT_NE(winmain_window, nullptr);
    EXPECT_NE(screen_dd_object, nullptr);
    EXPECT_NE(screen_primary_surface, nullptr);
    EXPECT_NE(screen_dd_palette, nullptr);
    EXPECT_EQ(screen_blit_fn, screen_blit_8);
    EXPECT_EQ(screen_cursor_blit_fn, screen_blit_8);
    // The transparent cursor slot stays null in an 8-bit mode and is filled by the 16-bit one, so
    // a caller has to test it before use.
    EXPECT_EQ(screen_cursor_blit_transparent_fn, nullptr);
    EXPECT_EQ(screen_clear_fn, screen_clear_8);
    PlatTestSurface s = primary();
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.height, 480);
    EXPECT_EQ(s.bits, 8);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
}

TEST_F(ScreenTest, EverySupportedModeSetsItsSizeAndKeepsTheOneWindow) {
    record();
    for (int mode = 0; mode < kVideoModeCount; ++mode) {
        // Unsupported rows share one function, so comparing the pointer is enough to skip them.
        if (video_mode_table[mode].set_mode == screen_mode_unsupported) continue;
        ASSERT_EQ(video_mode_table[mode].set_mode(), 0) << "mode " << mode;
        EXPECT_EQ(screen_rect.right, video_mode_table[mode].width - 1) << "mode " << mode;
        EXPECT_EQ(screen_rect.bottom, video_mode_table[mode].height - 1) << "mode " << mode;
        PlatTestSurface s = primary();
        EXPECT_EQ(s.width, video_mode_table[mode].width) << "mode " << mode;
        EXPECT_EQ(s.height, video_mode_table[mode].height) << "mode " << mode;
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), video_mode_table[mode].height);
    }
    // Recording began before the first mode, so this count spans the whole loop: the first mode
    // set makes the window and the later ones reuse it.
    EXPECT_EQ(count_of("CreateWindowExA"), 1);
    struct Case {
        int (*set)();
        int width, height, bits;
    } others[] = {{screen_mode_320x240, 320, 240, 8}, {screen_mode_640x480x16, 640, 480, 16}};
    for (const Case& c : others) {
        ASSERT_EQ(c.set(), 0);
        PlatTestSurface s = primary();
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
        EXPECT_EQ(s.bits, c.bits);
    }
    // The same size is refused with a last argument of 1 and accepted with 0. The 639 expected
    // after the refusal is the right edge left by the 640x480 16-bit mode just before.
    EXPECT_EQ(screen_mode_custom(7, 512, 384, 1), -1);
    EXPECT_EQ(screen_rect.right, 639) << "a refused custom mode changes nothing";
    ASSERT_EQ(screen_mode_custom(7, 512, 384, 0), 0);
    EXPECT_EQ(screen_rect.right, 511);
    EXPECT_EQ(screen_set_mode(640, 480, 24), -1);
}

TEST_F(ScreenTest, TheScreenShowsTheGreyRampBeforeAnyPalette) {
    ASSERT_EQ(screen_mode_640x480(), 0);
    uint8_t rgb[768];
    ASSERT_EQ(plat_test_primary_palette(rgb), 0);
    for (int i = 0; i < 256; ++i) {
        // The display holds the full 8-bit ramp while the getter answers on the 0 to 63 scale:
        // entry 200 shows as 200 and reads back as 200 / 4 = 50.
        ASSERT_EQ(rgb[i * 3], i) << i;
        ASSERT_EQ(rgb[i * 3 + 1], i) << i;
        ASSERT_EQ(rgb[i * 3 + 2], i) << i;
        unsigned char r, g, b;
        ASSERT_EQ(screen_get_palette_entry(i, &r, &g, &b), 0);
        EXPECT_EQ(r, i / 4);
    }
    std::vector<unsigned char> row(640, 200);
    ASSERT_EQ(screen_blit_8(row.data(), 640, 1, 0, 0, 640, 1, 0, 0), 0);
    // Index 200 is 0xC8, so on the ramp the pixel shows 0xC8 in all three channels.
    EXPECT_EQ(plat_test_window_pixel(5, 0), 0xC8C8C8);
}

TEST_F(ScreenTest, ASecondModeSetKeepsTheColours) {
    ASSERT_EQ(screen_mode_640x480(), 0);
    unsigned char palette[768];
    // The step of 7 makes neighbouring components differ, so swapped channels or shifted entries
    // would show, and the modulus keeps values within 0 to 63.
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<unsigned char>((i * 7) % 64);
    screen_set_palette(palette);
    record();
    ASSERT_EQ(screen_mode_640x400(), 0);
    // A second mode set tears the first one down completely before it builds again: display mode
    // first, then surface, palette and the DirectDraw object that made them.
    EXPECT_EQ(calls_of({"RestoreDisplayMode", "Release", "DirectDrawCreate"}),
              (std::vector<std::string>{"RestoreDisplayMode()", "Release(DirectDrawSurface)",
                                        "Release(DirectDrawPalette)", "Release(DirectDraw)",
                                        "DirectDrawCreate()"}));
    uint8_t rgb[768];
    ASSERT_EQ(plat_test_primary_palette(rgb), 0);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(rgb[i], palette[i] * 4) << i;
    unsigned char* back = screen_get_palette();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::memcmp(back, palette, 768), 0);

    // Into a 16-bit mode and back: the colours survive both ways.
    plat_test_offer_565(1);
    ASSERT_EQ(screen_mode_640x480x16(), 0);
    ASSERT_EQ(screen_mode_640x480(), 0);
    back = screen_get_palette();
    ASSERT_NE(back, nullptr);
    unsigned char r, g, b;
    ASSERT_EQ(screen_get_palette_entry(1, &r, &g, &b), 0);
    // Entry 1 was set from components 3 and 4, which are 21 and 28. Red loses its lowest bit in
    // five bits and comes back as 20; green comes back as 28.
    EXPECT_EQ(r, palette[3] & ~1) << "red keeps 5 bits";
    EXPECT_EQ(g, palette[4]) << "green keeps 6 bits";
}

TEST_F(ScreenTest, PaletteSettersWriteOnlyExistingEntriesAndCallTheCallback) {
    ASSERT_EQ(screen_mode_640x480(), 0);
    screen_set_palette_callback(count_callback);
    EXPECT_EQ(screen_get_palette_callback(), count_callback);
    // The value 40 shows as 160 and the background value 1 as 4, so one look at a shown entry
    // tells whether the range call reached it.
    std::vector<unsigned char> rgb(3 * 300, 40);
    struct Case {
        const char* name;
        int first, count;
        // The inclusive span that should change once the request is cut to 0..255. First -3 with
        // count 5 asks for entries -3 to 1, of which 0 and 1 exist.
        int changed_first, changed_last;  // -1: nothing changes
    } cases[] = {
        {"inside", 10, 5, 10, 14},
        {"to the end", 250, 6, 250, 255},
        {"past the end", 250, 20, 250, 255},
        {"before the start", -3, 5, 0, 1},
        {"empty", 5, 0, -1, -1},
        {"outside", 256, 4, -1, -1},
        {"negative count", 3, -2, -1, -1},
    };
    for (const Case& c : cases) {
        unsigned char grey[768];
        for (int i = 0; i < 768; ++i) grey[i] = 1;
        screen_set_palette(grey);
        // Reset after the background palette is set, so that just the range call is counted: one
        // callback for a call that changes something, none for one that doesn't.
        g_callbacks = 0;
        screen_set_palette_range(rgb.data(), c.first, c.count);
        EXPECT_EQ(g_callbacks, c.changed_first >= 0 ? 1 : 0) << c.name;
        uint8_t shown[768];
        ASSERT_EQ(plat_test_primary_palette(shown), 0);
        for (int i = 0; i < 256; ++i) {
            // With -1 for both ends no index satisfies both conditions, so the cases that change
            // nothing need no branch of their own.
            bool changed = i >= c.changed_first && i <= c.changed_last;
            ASSERT_EQ(shown[i * 3], changed ? 160 : 4) << c.name << " entry " << i;
        }
    }
    g_callbacks = 0;
    screen_set_palette_entry(300, 1, 2, 3);
    screen_set_palette_entry(-1, 1, 2, 3);
    EXPECT_EQ(g_callbacks, 0);
    screen_set_palette_entry(9, 63, 32, 0);
    EXPECT_EQ(g_callbacks, 1);
    unsigned char r, g, b;
    ASSERT_EQ(screen_get_palette_entry(9, &r, &g, &b), 0);
    EXPECT_EQ(r, 63);
    EXPECT_EQ(g, 32);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(screen_get_palette_entry(256, &r, &g, &b), -1);
    // The callback is global in the screen module, so it is taken out again before the test ends.
    screen_set_palette_callback(nullptr);
}

TEST_F(ScreenTest, SixteenBitPixelsFollowTheMasks) {
    struct Case {
        bool offer_565;
        unsigned char r, g, b;
        // Worked for {32, 16, 1} in 565: red 32 becomes 16 in five bits, at bit 11 that is 0x8000;
        // green 16 keeps six bits, at bit 5 that is 0x0200; blue 1 drops to 0. Together they give
        // 0x8200. In 555, {32, 16, 8} gives 0x4000 + 0x0100 + 0x0004.
        uint16_t pixel;
        unsigned char back_r, back_g, back_b;
    } cases[] = {
        {true, 63, 63, 63, 0xFFFF, 62, 63, 62}, {true, 32, 16, 1, 0x8200, 32, 16, 0},
        {true, 0, 0, 0, 0x0000, 0, 0, 0},       {false, 63, 63, 63, 0x7FFF, 62, 62, 62},
        {false, 32, 16, 8, 0x4104, 32, 16, 8},
    };
    for (const Case& c : cases) {
        // The offer has to come before the mode set, since the masks are taken from the surface
        // that the mode set creates.
        plat_test_offer_565(c.offer_565);
        ASSERT_EQ(screen_mode_640x480x16(), 0);
        EXPECT_EQ(screen_dd_palette, nullptr);
        screen_set_palette_entry(7, c.r, c.g, c.b);
        EXPECT_EQ(screen_pixel16_table[7], c.pixel) << "565 " << c.offer_565 << " {" << int(c.r)
                                                    << "," << int(c.g) << "," << int(c.b) << "}";
        unsigned char r, g, b;
        ASSERT_EQ(screen_get_palette_entry(7, &r, &g, &b), 0);
        EXPECT_EQ(r, c.back_r) << c.pixel;
        EXPECT_EQ(g, c.back_g) << c.pixel;
        EXPECT_EQ(b, c.back_b) << c.pixel;

        // What was read back gives the same pixels when set again.
        unsigned char all[768];
        // The first set may lose low bits, so the palettes themselves need not match. What has to
        // hold is that setting the values read back rebuilds the same table.
        for (int i = 0; i < 768; ++i) all[i] = static_cast<unsigned char>((i * 13) % 64);
        screen_set_palette(all);
        uint16_t before[256];
        std::memcpy(before, screen_pixel16_table, sizeof before);
        unsigned char* back = screen_get_palette();
        ASSERT_NE(back, nullptr);
        unsigned char copy[768];
        // The copy separates the input of the next set from the buffer the getter returned,
        // whoever owns that buffer.
        std::memcpy(copy, back, sizeof copy);
        screen_set_palette(copy);
        EXPECT_EQ(std::memcmp(before, screen_pixel16_table, sizeof before), 0);
    }
    EXPECT_EQ(screen_blit_fn, screen_blit_16_forward);
    EXPECT_EQ(screen_cursor_blit_fn, screen_blit_16);
    EXPECT_EQ(screen_cursor_blit_transparent_fn, screen_blit_16_transparent);
    // A null clear slot is what makes screen_clear() do nothing in 16-bit modes.
    EXPECT_EQ(screen_clear_fn, nullptr);
}

TEST_F(ScreenTest, HighestBitOfMasks) {
    struct Case {
        // Bits count from zero, so 0x07E0, which covers bits 5 to 10, gives 10. An empty mask
        // gives 0, the same answer as a mask of 1.
        uint32_t mask;
        int bit;
    } cases[] = {{0, 0},       {1, 0},       {0x001F, 4},       {0x07E0, 10},
                 {0xF800, 15}, {0x7C00, 14}, {0x80000000u, 31}, {0xFFFFFFFFu, 31}};
    for (const Case& c : cases) EXPECT_EQ(screen_highest_bit(c.mask), c.bit) << c.mask;
}

TEST_F(ScreenTest, TheEightBitBlitCopiesItsRectangleForTheNextPresent) {
    // With the clock held still, presents happen when the test hands control back and not because
    // time has passed.
    plat_test_set_clock(1000);
    ASSERT_EQ(screen_mode_640x480(), 0);
    // A 6 x 4 source whose pixel (x, y) is 10 y + x + 1.
    unsigned char src[4 * 6];
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) src[y * 6 + x] = static_cast<unsigned char>(10 * y + x + 1);
    }
    MSG msg;
    // Peeking hands control to the host, which shows any pending picture. Doing it once here means
    // the count taken next starts with nothing outstanding.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    int presents = plat_test_present_count();
    // The arguments are the source and its width and height, the corner within the source (2, 1),
    // the size 3 x 2 and the screen position (100, 50).
    ASSERT_EQ(screen_blit_8(src, 6, 4, 2, 1, 3, 2, 100, 50), 0);
    EXPECT_EQ(plat_test_present_count(), presents) << "the picture is shown at the next hand-back";
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_EQ(plat_test_present_count(), presents + 1);
    for (int y = 49; y <= 52; ++y) {
        for (int x = 99; x <= 103; ++x) {
            bool inside = x >= 100 && x <= 102 && y >= 50 && y <= 51;
            // Screen (101, 51) maps to source (3, 2), which holds 10 * 2 + 3 + 1 = 24. The loops
            // reach one pixel past the rectangle on each side, so an oversized copy would show.
            int expect = inside ? 10 * (y - 50 + 1) + (x - 100 + 2) + 1 : 0;
            EXPECT_EQ(pixel8(x, y), expect) << x << "," << y;
        }
    }
    // Changing the palette entry recolours a pixel that is already drawn, without another blit;
    // red 63 shows as 0xFC.
    screen_set_palette_entry(24, 63, 0, 0);
    EXPECT_EQ(plat_test_window_pixel(101, 51), 0xFC0000) << "source (3, 2) holds 24";

    // Rectangles that do not lie on the screen are refused before anything is locked.
    record();
    // The source is larger than the rectangles asked for, so a refusal comes from the screen
    // position or size and not from the source.
    std::vector<unsigned char> big(64 * 64, 9);
    struct Case {
        int x, y, w, h;
    } outside[] = {{630, 0, 20, 1}, {0, 470, 1, 20}, {-1, 0, 4, 4},
                   {0, -1, 4, 4},   {0, 0, -1, 4},   {639, 479, 2, 1}};
    for (const Case& c : outside) {
        EXPECT_NE(screen_blit_8(big.data(), 64, 64, 0, 0, c.w, c.h, c.x, c.y), 0)
            << c.x << "," << c.y;
    }
    EXPECT_EQ(count_of("Lock"), 0);
    // The last pixel of the screen is still accepted, which pins the limit: 639 + 1 is allowed and
    // 639 + 2 is not.
    EXPECT_EQ(screen_blit_8(big.data(), 64, 64, 0, 0, 1, 1, 639, 479), 0);
    EXPECT_EQ(pixel8(639, 479), 9);
    plat_test_use_real_clock();
}

TEST_F(ScreenTest, BlitsRefuseRectanglesPastTheSurfaceTheyLocked) {
    // Into a smaller 16-bit mode: the palette set back during the set-up
    // repaints the screen while screen_rect and the slots are still the old
    // mode's, so the old rectangle reaches the new, smaller surface.
    ASSERT_EQ(screen_mode_800x600(), 0);
    plat_test_offer_565(1);
    // Calling the DirectDraw step directly gives a 640x480 surface while screen_rect still
    // describes 800x600. The blits must therefore check the locked surface as well as the
    // rectangle.
    ASSERT_EQ(screen_directdraw_init(640, 480, 16), 0);
    ASSERT_EQ(screen_rect.right, 799);
    ASSERT_EQ(screen_rect.bottom, 599);
    std::vector<unsigned char> src(800 * 4, 9);
    struct Case {
        int x, y, w, h;
        // The refused rectangles lie inside the old 800x600 area but pass an edge of the new
        // surface: 479 + 2 is 481, past 480, while 476 + 4 ends exactly on it.
        bool fits;
    } cases[] = {
        {0, 500, 10, 1, false}, {0, 479, 10, 2, false}, {700, 0, 10, 1, false},
        {0, 0, 641, 1, false},  {0, 479, 640, 1, true}, {630, 476, 10, 4, true},
    };
    for (const Case& c : cases) {
        struct Blit {
            const char* name;
            // Lambdas without captures convert to plain function pointers, which lets the three
            // blits with their different parameters share one table.
            int (*run)(const unsigned char*, const Case&);
        } blits[] = {
            {"blit 8",
             [](const unsigned char* s, const Case& k) {
                 return screen_blit_8(s, 800, 4, 0, 0, k.w, k.h, k.x, k.y);
             }},
            {"blit 16",
             [](const unsigned char* s, const Case& k) {
                 return screen_blit_16(s, 800, 4, 0, 0, k.w, k.h, k.x, k.y);
             }},
            {"blit 16 transparent",
             [](const unsigned char* s, const Case& k) {
                 return screen_blit_16_transparent(s, 800, 4, 0, 0, k.w, k.h, k.x, k.y, 0);
             }},
        };
        for (const Blit& b : blits) {
            EXPECT_EQ(b.run(src.data(), c) == 0, c.fits)
                << b.name << " " << c.x << "," << c.y << " " << c.w << "x" << c.h;
        }
    }
    EXPECT_EQ(screen_blit_16(src.data(), 800, 4, 0, 0, 2, 1, 638, 479), 0)
        << "a refused blit leaves the surface unlocked";
}

TEST_F(ScreenTest, SixteenBitBlitsConvertThroughTheTable) {
    plat_test_offer_565(1);
    ASSERT_EQ(screen_mode_640x480x16(), 0);
    screen_set_palette_entry(1, 63, 0, 0);
    screen_set_palette_entry(2, 0, 63, 0);
    screen_set_palette_entry(3, 0, 0, 63);
    // Two rows of four: 1 2 3 0 and 2 2 0 1. Drawn at (10, 20), the last byte lands on (13, 21)
    // and shows red.
    const unsigned char src[8] = {1, 2, 3, 0, 2, 2, 0, 1};
    ASSERT_EQ(screen_blit_fn(src, 4, 2, 0, 0, 4, 2, 10, 20), 0);
    EXPECT_EQ(pixel16_at(10, 20), 0xF800);
    EXPECT_EQ(pixel16_at(11, 20), 0x07E0);
    EXPECT_EQ(pixel16_at(12, 20), 0x001F);
    EXPECT_EQ(pixel16_at(13, 21), 0xF800);
    EXPECT_EQ(pixel16_at(14, 20), 0x0000) << "outside the rectangle";
    EXPECT_EQ(plat_test_window_pixel(10, 20), 0xFF0000);

    // Index 2 is transparent: the pixels under it stay.
    ASSERT_EQ(screen_blit_16_transparent(src, 4, 2, 0, 0, 4, 2, 11, 20, 2), 0);
    EXPECT_EQ(pixel16_at(11, 20), 0xF800);
    EXPECT_EQ(pixel16_at(12, 20), 0x001F) << "index 2 left the earlier blue";
    EXPECT_EQ(pixel16_at(13, 20), 0x001F);
    EXPECT_EQ(pixel16_at(14, 20), screen_pixel16_table[0]);

    uint16_t row[4] = {7, 7, 7, 7};
    // The last argument is the index to skip: source byte 2 holds 3, so row[2] keeps its 7 until
    // the opaque conversion below writes it.
    screen_convert_row_16_transparent(row, src, 4, 3);
    EXPECT_EQ(row[0], 0xF800);
    EXPECT_EQ(row[2], 7);
    screen_convert_row_16(row, src, 4);
    EXPECT_EQ(row[2], 0x001F);

    record();
    screen_clear();
    EXPECT_EQ(count_of("Lock"), 0) << "no clear in 16-bit modes";
    EXPECT_EQ(pixel16_at(10, 20), 0xF800);
}

TEST_F(ScreenTest, ClearingFillsTheWholeSurfaceWithZero) {
    ASSERT_EQ(screen_mode_320x200(), 0);
    // The surface is filled with a non-zero value first, so a zero read afterwards can only come
    // from the clear.
    std::vector<unsigned char> full(320 * 200, 5);
    ASSERT_EQ(screen_blit_8(full.data(), 320, 200, 0, 0, 320, 200, 0, 0), 0);
    screen_clear();
    PlatTestSurface s = primary();
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) ASSERT_EQ(s.pixels[y * s.pitch + x], 0) << x << "," << y;
    }
}

TEST_F(ScreenTest, NothingIsDrawnWhileTheProgramIsInactive) {
    ASSERT_EQ(screen_mode_640x480(), 0);
    unsigned char src[4] = {9, 9, 9, 9};
    ASSERT_EQ(screen_blit_8(src, 2, 2, 0, 0, 2, 2, 0, 0), 0);

    // The host takes the focus away; the window procedure hears of it.
    plat_test_post_host_event(kPlatTestFocusLost);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    ASSERT_EQ(winmain_active, 0);

    record();
    unsigned char other[4] = {3, 3, 3, 3};
    struct Case {
        const char* name;
        // While inactive these calls return 0 without locking: skipping the drawing counts as
        // success, so a caller can't tell from the result that nothing was drawn.
        int (*run)(const unsigned char*);
    } cases[] = {
        {"blit 8", [](const unsigned char* s) { return screen_blit_8(s, 2, 2, 0, 0, 2, 2, 0, 0); }},
        {"clear", [](const unsigned char*) { return screen_clear_8(); }},
        {"cursor blit",
         [](const unsigned char* s) { return screen_cursor_blit_fn(s, 2, 2, 0, 0, 2, 2, 0, 0); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(other), 0) << c.name;
        EXPECT_EQ(pixel8(0, 0), 9) << c.name;
    }
    EXPECT_EQ(count_of("Lock"), 0);

    plat_test_offer_565(1);
    // The flag is raised by hand for the mode set and dropped again, so the 16-bit blits run in
    // their own mode but inactive. Clearing the log then removes the calls of the mode set itself.
    winmain_active = 1;
    ASSERT_EQ(screen_mode_640x480x16(), 0);
    winmain_active = 0;
    plat_test_clear_calls();
    EXPECT_EQ(screen_blit_16(other, 2, 2, 0, 0, 2, 2, 0, 0), 0);
    EXPECT_EQ(screen_blit_16_transparent(other, 2, 2, 0, 0, 2, 2, 0, 0, 0), 0);
    EXPECT_EQ(count_of("Lock"), 0);
}

TEST_F(ScreenTest, ALostSurfaceIsRestoredInsideTheBlit) {
    ASSERT_EQ(screen_mode_640x480(), 0);
    unsigned char src[1] = {42};
    record();
    // With 0 the surface can be restored: the first lock fails, the restore succeeds, and the
    // second lock carries the drawing through.
    plat_test_lose_primary_surface(0);
    ASSERT_EQ(screen_blit_8(src, 1, 1, 0, 0, 1, 1, 5, 5), 0);
    EXPECT_EQ(calls_of({"Lock", "Restore", "Unlock"}),
              (std::vector<std::string>{"Lock(0x1)", "Restore()", "Lock(0x1)", "Unlock()"}));
    EXPECT_EQ(pixel8(5, 5), 42);

    // When the surface cannot come back the blit draws nothing; the next one does.
    plat_test_clear_calls();
    // With 1 the restore fails once. The blit gives up without a second lock or an unlock, and the
    // next blit recovers by itself.
    plat_test_lose_primary_surface(1);
    src[0] = 43;
    EXPECT_NE(screen_blit_8(src, 1, 1, 0, 0, 1, 1, 5, 5), 0);
    EXPECT_EQ(calls_of({"Lock", "Restore", "Unlock"}),
              (std::vector<std::string>{"Lock(0x1)", "Restore()"}));
    EXPECT_EQ(pixel8(5, 5), 42);
    EXPECT_EQ(screen_blit_8(src, 1, 1, 0, 0, 1, 1, 5, 5), 0);
    EXPECT_EQ(pixel8(5, 5), 43);

    plat_test_fail_ddraw("Lock");
    EXPECT_EQ(screen_clear_8(), DDERR_GENERIC) << "another lock failure is reported as it is";
    EXPECT_EQ(pixel8(5, 5), 43);
}

TEST_F(ScreenTest, AFailingStepFailsTheModeSet) {
    struct Case {
        const char* operation;
        // The depth picks the path that reaches the failing step: the palette calls belong to
        // 8-bit modes, and the pixel format is read for the 16-bit masks.
        int bits;
    } cases[] = {{"DirectDrawCreate", 8}, {"SetCooperativeLevel", 8}, {"SetDisplayMode", 8},
                 {"CreateSurface", 8},    {"CreatePalette", 8},       {"SetPalette", 8},
                 {"GetPixelFormat", 16}};
    for (const Case& c : cases) {
        plat_test_fail_ddraw(c.operation);
        EXPECT_EQ(screen_set_mode(640, 480, c.bits), -1) << c.operation;
        // The window system's video exit takes back what was made.
        screen_directdraw_exit();
        EXPECT_EQ(screen_dd_object, nullptr);
        EXPECT_EQ(screen_primary_surface, nullptr);
        EXPECT_EQ(screen_dd_palette, nullptr);
        PlatTestSurface none;
        EXPECT_EQ(plat_test_primary_surface(&none), -1) << c.operation;
    }
    // Takes the injected failure away, so the last refusal comes from the unloaded library alone.
    plat_test_fail_ddraw(nullptr);
    winmain_unload_directx();
    EXPECT_EQ(screen_set_mode(640, 480, 8), -1) << "without DDRAW.DLL";
}

TEST_F(ScreenTest, TheMainWindowIsMadeOnce) {
    record();
    ASSERT_EQ(screen_create_window(), 0);
    // Keeping the handle shows that the second call and the mode set succeed by reusing the
    // window, not by replacing it.
    HWND made = winmain_window;
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(screen_create_window(), 0);
    ASSERT_EQ(screen_mode_640x480(), 0);
    EXPECT_EQ(winmain_window, made);
    EXPECT_EQ(count_of("CreateWindowExA"), 1);
}

TEST_F(ScreenTest, ExitGivesTheDesktopItsModeBack) {
    ASSERT_EQ(screen_mode_1024x768(), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    record();
    screen_directdraw_exit();
    EXPECT_EQ(calls_of({"RestoreDisplayMode", "Release"}),
              (std::vector<std::string>{"RestoreDisplayMode()", "Release(DirectDrawSurface)",
                                        "Release(DirectDrawPalette)", "Release(DirectDraw)"}));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(screen_dd_object, nullptr);
    EXPECT_EQ(screen_blit_fn, screen_blit_8) << "the slots keep their contents";
    // A second exit finds nothing to release and must make no platform call at all, not even to
    // restore the display mode.
    plat_test_clear_calls();
    screen_directdraw_exit();
    EXPECT_EQ(plat_test_call_count(), 0);
    unsigned char src[1] = {1};
    // The blit slot still points at a function after exit, so the blit itself has to notice the
    // missing surface and return an error.
    EXPECT_NE(screen_blit_8(src, 1, 1, 0, 0, 1, 1, 0, 0), 0) << "no surface to draw on";
    screen_pre_init();
}

}  // namespace
