#include "game/main.h"

#include <cstdlib>
#include <vector>

#include "platform/win32.h"
#include "plib/draw.h"
#include "plib/screen.h"
#include "plib/zeb/winmain.h"

// Stand-in until the game's own main function lands: sets the game's video
// mode, shows a grey ramp and a test pattern, and waits for a key press, the
// window being closed, or DUNMARL2_EXIT_AFTER_MS milliseconds.

namespace {

const int kWidth = 640;
const int kHeight = 480;

// The pattern's layout, also checked from outside by tests/scripts/xvfb_window.sh.
const int kFrameColour = 255;
const int kWhiteBlockColour = 255;
const int kGreyBlockColour = 128;
const int kBarCount = 16;
const int kBarWidth = kWidth / kBarCount;
const int kBarStep = 17;  // bar k has index 17 k: 0, 17, ..., 255
const int kBarsTop = 120;
const int kBarsBottom = 359;
const int kFigureColour = 200;

void draw_pattern(std::vector<unsigned char>& buf) {
    unsigned char* p = buf.data();
    buf_fill(p, kWidth, kHeight, kWidth, 0);
    buf_fill(p + 16 * kWidth + 16, 96, 88, kWidth, kWhiteBlockColour);
    buf_fill(p + 16 * kWidth + kWidth - 112, 96, 88, kWidth, kGreyBlockColour);
    for (int k = 0; k < kBarCount; ++k) {
        buf_fill(p + kBarsTop * kWidth + k * kBarWidth, kBarWidth, kBarsBottom - kBarsTop + 1,
                 kWidth, k * kBarStep);
    }
    buf_draw_line(p, kWidth, 16, 376, 623, 463, kFigureColour);
    buf_draw_line(p, kWidth, 16, 463, 623, 376, kFigureColour);
    buf_draw_circle(p, kWidth, kWidth / 2, 420, 40, kFigureColour);
    buf_draw_box(p, kWidth, 0, 0, kWidth - 1, kHeight - 1, kFrameColour);
}

void show_pattern(std::vector<unsigned char>& buf) {
    draw_pattern(buf);
    screen_blit_fn(buf.data(), kWidth, kHeight, 0, 0, kWidth, kHeight, 0, 0);
}

// 0 for no limit.
DWORD exit_after_ms() {
    const char* v = std::getenv("DUNMARL2_EXIT_AFTER_MS");
    if (v == nullptr) return 0;
    char* end = nullptr;
    long ms = std::strtol(v, &end, 10);
    return end != v && ms > 0 ? DWORD(ms) : 0;
}

bool ends_the_program(const MSG& msg) {
    switch (msg.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_QUIT:
            return true;
        case WM_SYSCOMMAND:
            return (msg.wParam & 0xFFF0) == SC_CLOSE;
        default:
            return false;
    }
}

}  // namespace

int game_main(int, char**) {
    if (video_mode_table[1].set_mode() != 0) {
        screen_directdraw_exit();
        MessageBoxA(nullptr, "Error initializing video mode 640x480", "dunmarl2", MB_ICONERROR);
        return -1;
    }

    unsigned char ramp[768];
    for (int i = 0; i < 256; ++i) {
        unsigned char grey = static_cast<unsigned char>((i * 63 + 127) / 255);
        ramp[i * 3] = ramp[i * 3 + 1] = ramp[i * 3 + 2] = grey;
    }
    screen_set_palette(ramp);

    std::vector<unsigned char> buf(size_t(kWidth) * kHeight);
    show_pattern(buf);

    DWORD limit = exit_after_ms();
    DWORD start = GetTickCount();
    int was_active = winmain_active;
    for (bool done = false; !done;) {
        MSG msg;
        while (!done && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (ends_the_program(msg)) {
                done = true;
            } else {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
        // Nothing reaches the screen while the program is in the background.
        if (winmain_active != 0 && was_active == 0) show_pattern(buf);
        was_active = winmain_active;
        if (limit != 0 && GetTickCount() - start >= limit) done = true;
        if (!done) Sleep(10);
    }

    screen_directdraw_exit();
    return 0;
}
