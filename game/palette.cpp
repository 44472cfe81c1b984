#include "game/palette.h"

#include <algorithm>
#include <cstring>

#include "game/cycle.h"
#include "game/gsound.h"
#include "int/sound.h"
#include "plib/color.h"
#include "plib/debug.h"
#include "plib/input.h"

namespace {

constexpr int kPaletteSize = 768;
// The calibration fade's steps, and how long a fade should take.
constexpr unsigned int kCalibrationSteps = 60;
constexpr unsigned int kFadeMilliseconds = 700;

unsigned char g_current[kPaletteSize];
int g_fade_steps;

void continue_sounds(int) { soundContinueAll(); }

// Streamed music and speech must be refilled while a fade holds the game thread.
void install_fade_callback() {
    if (gsound_background_is_enabled() || gsound_speech_is_enabled()) {
        color_set_fade_callback(continue_sounds);
    }
}

}  // namespace

unsigned char palette_black[kPaletteSize];
unsigned char palette_white[kPaletteSize];

void palette_init() {
    std::memset(palette_black, 0, sizeof palette_black);
    std::memset(palette_white, 63, sizeof palette_white);
    std::memcpy(g_current, color_palette, sizeof g_current);

    const unsigned int start = timer_get_ticks();
    install_fade_callback();
    color_fade_palette(g_current, g_current, kCalibrationSteps);
    color_set_fade_callback(nullptr);
    const unsigned int elapsed = timer_elapsed_since(start);

    // A test fade too quick for the millisecond clock gives no measure: fades
    // then take the test fade's own steps, which a display that shows each
    // change of its colours at a refresh shows for about a second, rather
    // than none, which would make every fade a jump.
    g_fade_steps = elapsed == 0 ? static_cast<int>(kCalibrationSteps)
                                : static_cast<int>(kCalibrationSteps * kFadeMilliseconds / elapsed);
    debug_printf("\nFade time is %u\nFade steps are %d\n", elapsed, g_fade_steps);
}

void palette_reset() {}

void palette_fade_to(const unsigned char* palette) {
    if (palette == nullptr) return;
    const bool cycling = cycle_is_enabled() != 0;
    cycle_disable();
    install_fade_callback();
    color_fade_palette(g_current, palette, g_fade_steps);
    color_set_fade_callback(nullptr);
    std::memmove(g_current, palette, sizeof g_current);
    if (cycling) cycle_enable();
}

void palette_set_to(const unsigned char* palette) {
    if (palette == nullptr) return;
    std::memmove(g_current, palette, sizeof g_current);
    color_set_system_palette(palette);
}

void palette_set_entries(const unsigned char* rgb, int first, int last) {
    if (rgb == nullptr) return;
    const int from = std::max(first, 0);
    const int to = std::min(last, kPaletteSize / 3 - 1);
    if (from > to) return;
    std::memmove(g_current + from * 3, rgb + (from - first) * 3, static_cast<size_t>(to - from + 1) * 3);
    color_set_system_palette_range(rgb, first, last);
}
