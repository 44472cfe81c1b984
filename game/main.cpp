#include "game/main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/autorun.h"
#include "platform/plat_file.h"
#include "platform/win32.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/draw.h"
#include "plib/fontmgr.h"
#include "plib/screen.h"
#include "plib/text.h"
#include "plib/zeb/win.h"
#include "plib/zeb/windraw.h"
#include "plib/zeb/winmain.h"

// Stand-in until the game's own main function lands: starts the window system
// in the game's video mode over a grey ramp, shows a test pattern in a window
// covering the screen and, over its lower right corner, a framed window on the
// scheme's background pattern with text in the bitmap and the interface fonts;
// then waits for a key press, the window being closed, or
// DUNMARL2_EXIT_AFTER_MS milliseconds. Its data (colour table, fonts, scheme
// and pattern) is looked up in the working folder, then in the "sample" folder
// beside the program.

namespace {

const char kTitle[] = "DUNMARL II";
const char kSchemeFile[] = "scheme.txt";
const char kSampleFolder[] = "sample";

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

// The framed window: clear of every place the script checks, also checked
// from outside by tests/scripts/window_demo.sh.
const int kDemoLeft = 376;
const int kDemoTop = 368;
const int kDemoWidth = 256;
const int kDemoHeight = 104;
const int kBitmapFont = 0;
const int kInterfaceFont = 101;
const int kLargeInterfaceFont = 104;

void draw_pattern(unsigned char* p) {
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

void draw_demo_window(int id) {
    win_draw_frame(id);
    text_set_font(kBitmapFont);
    win_print_text(id, "Window system", 0, 12, 12, kColorSchemeLabel | kTextNoFill | kTextShadow);
    text_set_font(kInterfaceFont);
    win_print_text(id, "Interface font 101", 0, 12, 30, kColorSchemePrompt | kTextNoFill);
    text_set_font(kLargeInterfaceFont);
    win_print_text(id, "DUNMARL II", 0, 12, 52, kColorSchemeLabel | kTextNoFill);
    text_set_font(kBitmapFont);
}

// The grey ramp the screen shows before the game sets its palette, made the
// colour palette so that every colour lookup lands on a grey.
void set_grey_ramp() {
    unsigned char ramp[768];
    for (int i = 0; i < 256; ++i) {
        unsigned char grey = static_cast<unsigned char>((i * 63 + 127) / 255);
        ramp[i * 3] = ramp[i * 3 + 1] = ramp[i * 3 + 2] = static_cast<unsigned char>(grey * 4);
    }
    color_load_palette8(ramp, nullptr);
}

// The "sample" folder beside the program, as a second place to look for data.
void add_sample_folder() {
    char path[kPlatMaxPath];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return;
    char* slash = std::strrchr(path, '\\');
    if (slash == nullptr || size_t(slash + 1 - path) + sizeof kSampleFolder > sizeof path) return;
    std::memcpy(slash + 1, kSampleFolder, sizeof kSampleFolder);
    db_init(path, nullptr, nullptr, 0);
}

const char* init_message(int result, char* buffer, size_t size) {
    switch (result) {
        case kWinInitVideoFailed:
            std::snprintf(buffer, size, "Error initializing video mode %dx%d\n", kWidth, kHeight);
            return buffer;
        case kWinInitNoMemory:
            return "Not enough memory to initialize video mode\n";
        case kWinInitTextFailed:
            return "Couldn't find/load text fonts\n";
        case kWinInitTwice:
            return "Attempt to initialize window system twice\n";
        case kWinInitDatabaseFailed:
            return "Error initializing default database.\n";
        case kWinInitAlreadyRunning:
            return "Program already running.\n";
        case kWinInitNoTitle:
            return "Program title not set.\n";
        case kWinInitInputFailed:
            return "Failure initializing input devices.\n";
        default:
            std::snprintf(buffer, size, "Unknown error code %d\n", result);
            return buffer;
    }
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
    // A second copy ends at once, as one that the Windows entry refuses does.
    if (autorun_mutex_acquire() == 0) std::exit(1);

    add_sample_folder();
    win_set_title(kTitle);
    int result = win_init(video_mode_table[1].set_mode, screen_directdraw_exit, 0);
    if (result != 0) {
        char buffer[64];
        if (result != kWinInitVideoOwnFailure)
            win_error_box(init_message(result, buffer, sizeof buffer));
        autorun_mutex_release();
        std::exit(1);
    }

    set_grey_ramp();
    if (fontmgrInit() == 0) text_add_manager(&fontmgrFontManager);
    win_load_colors(kSchemeFile);

    int pattern = win_add(0, 0, kWidth, kHeight, 0, 0);
    if (pattern != -1) draw_pattern(win_get_buf(pattern));
    int demo = win_add(kDemoLeft, kDemoTop, kDemoWidth, kDemoHeight, kColorWindowBackground, 0);
    if (demo != -1) draw_demo_window(demo);
    win_refresh_screen_rect(&screen_rect);

    // The window procedure repaints the screen when the program becomes
    // active again.
    DWORD limit = exit_after_ms();
    DWORD start = GetTickCount();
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
        if (limit != 0 && GetTickCount() - start >= limit) done = true;
        if (!done) Sleep(10);
    }

    fontmgrExit();
    win_exit();
    autorun_mutex_release();
    return 0;
}
