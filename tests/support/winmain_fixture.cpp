/*
 * Recreates the program state that the Windows entry sets up, and gives tests a palette to write
 * and screen pixels to read back.
 */
#include "tests/support/winmain_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/plat_test.h"
#include "tests/support/test_util.h"
#include "tools/lib/colorpal.h"

void winmain_fixture_start(HINSTANCE instance) {
    plat_test_set_mutex_namespace(test_dir().c_str());
    plat_test_capture_message_boxes(1);
    // The class outlives a test when several run in one process; the second
    // registration is refused, and the first one stands.
    if (winmain_register_class(instance) == 0) {
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    }
    winmain_instance = instance;
    ASSERT_EQ(winmain_load_directx(), 1);
    winmain_active = 1;
}

void winmain_fixture_write_palette(const unsigned char (*entries)[4], size_t count) {
    uint8_t palette[768];
    std::memset(palette, kColorPalUnused, sizeof palette);
    for (size_t i = 0; i < count; ++i) {
        // Three bytes per index: an entry {5, 63, 0, 0} sets bytes 15 to 17 to 63, 0, 0.
        for (int c = 0; c < 3; ++c) palette[entries[i][0] * 3 + c] = entries[i][c + 1];
    }
    ASSERT_EQ(colorpal_write_file("color.pal", palette, false), 0);
}

int winmain_fixture_shown(int x, int y) {
    PlatTestSurface s = {};
    if (plat_test_primary_surface(&s) != 0 || x < 0 || y < 0 || x >= s.width || y >= s.height) {
        return -1;
    }
    // Rows lie pitch bytes apart, which need not equal the width, so the row offset must use
    // pitch.
    return s.pixels[y * s.pitch + x];
}
