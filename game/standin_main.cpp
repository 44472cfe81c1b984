#include "game/main.h"

#include <cstdint>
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
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/screen.h"
#include "plib/text.h"
#include "plib/vcr.h"
#include "plib/zeb/button.h"
#include "plib/zeb/dialog.h"
#include "plib/zeb/win.h"
#include "plib/zeb/windraw.h"
#include "plib/zeb/winmain.h"

// Stand-in until the game's own main function lands: starts the window system
// in the game's video mode over a grey ramp, shows a test pattern in a window
// covering the screen and, over its lower right corner, a framed window on the
// scheme's background pattern with text in the bitmap and the interface fonts;
// then shows the mouse cursor and takes input: a typed character appears in
// the typing window, a left click on the box changes its colour, and Escape,
// closing the window or DUNMARL2_EXIT_AFTER_MS milliseconds end the program. Its data (colour
// table, fonts, scheme and pattern) is looked up in the working folder, then in the "sample" folder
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

// The input windows, clear of every place the scripts check, also checked
// from outside by tests/scripts/xvfb_input.sh: the typing window shows the
// characters typed (the last ones that fit), the box flips between two greys
// at each left click on it.
const int kTypingLeft = 16;
const int kTypingTop = 392;
const int kTypingWidth = 240;
const int kTypingHeight = 24;
const int kTypingColour = 32;
const int kTypedColour = 255;
const int kBoxLeft = 200;
const int kBoxTop = 24;
const int kBoxWidth = 80;
const int kBoxHeight = 64;
const int kBoxColours[2] = {64, 192};

// The name button: a click opens the text prompt, whose answer is typed
// into the typing window. Also used by tests/scripts/vcr_session.sh.
const int kNameLeft = 296;
const int kNameTop = 24;
const int kNameWidth = 80;
const int kNameHeight = 28;
const int kNameCode = 1001;
const int kPromptLeft = 200;
const int kPromptTop = 160;
const int kPromptLength = 15;

// The cursor: the library's arrow, in white on black for the grey ramp (the
// library colours its own arrow for the palette at start-up, before the ramp).
const int kCursorSize = 8;
const unsigned char kCursorClear = 1;
unsigned char cursor_image[kCursorSize * kCursorSize] = {
    0, 0,   0,   0,   0,   0,   0,   1,  //
    0, 255, 255, 255, 255, 255, 0,   1,  //
    0, 255, 255, 255, 255, 0,   0,   1,  //
    0, 255, 255, 255, 255, 0,   0,   1,  //
    0, 255, 255, 255, 255, 255, 0,   0,  //
    0, 255, 0,   0,   255, 255, 255, 0,  //
    0, 0,   0,   0,   0,   255, 255, 0,  //
    1, 1,   1,   1,   0,   0,   0,   0,  //
};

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

const char kExitAfterVariable[] = "DUNMARL2_EXIT_AFTER_MS";

// The run's limit in milliseconds, 0 for none (unset or 0); false when the
// value is not a whole number of 0 or more that the millisecond clock can
// count to.
bool exit_after_ms(DWORD* ms) {
    *ms = 0;
    const char* v = std::getenv(kExitAfterVariable);
    if (v == nullptr) return true;
    if (*v == 0) return false;
    uint64_t value = 0;
    for (const char* c = v; *c != 0; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + uint64_t(*c - '0');
        if (value > 0xFFFFFFFFu) return false;
    }
    *ms = DWORD(value);
    return true;
}

// The characters typed so far, the newest last; the oldest go when the line is full.
struct Typed {
    char text[64] = "";
    size_t length = 0;
};

void show_typed(int id, Typed* typed, int code) {
    if (typed->length + 1 >= sizeof typed->text) {
        std::memmove(typed->text, typed->text + 1, typed->length);
        --typed->length;
    }
    typed->text[typed->length++] = static_cast<char>(code);
    typed->text[typed->length] = 0;
    const char* shown = typed->text;
    while (*shown != 0 && text_string_width(shown) > kTypingWidth - 8) ++shown;
    win_fill_rect(id, 0, 0, kTypingWidth, kTypingHeight, kTypingColour);
    win_print_text(id, shown, 0, 4, (kTypingHeight - text_line_height()) / 2,
                   kTypedColour | kTextNoFill);
    win_refresh(id);
}

void flip_box(int id, int* colour) {
    *colour = *colour == kBoxColours[0] ? kBoxColours[1] : kBoxColours[0];
    win_fill_rect(id, 0, 0, kBoxWidth, kBoxHeight, *colour);
    win_refresh(id);
}

// Input sessions: DUNMARL2_VCR_RECORD records the input into that file,
// DUNMARL2_VCR_PLAY plays such a file (and the program ends with it), and
// DUNMARL2_SCREEN_LOG writes a line "poll hash" for every input poll of the
// session with a hash of the whole screen, cursor included, as it stood when
// the poll began. Polls count from the one that starts the session: in a
// recording the first after it began, in a playback the one after the poll
// that played its start, so that equal numbers show equal moments.
struct Session {
    bool recording = false;
    bool playing = false;
    bool ended = false;
    PlatFile* log = nullptr;
    int polls = 0;
};
Session session;

int hash_screen(int width, int height, unsigned char* pixels, unsigned char*) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        hash = (hash ^ pixels[i]) * 16777619u;
    }
    int number = session.playing ? session.polls - 1 : session.polls;
    if (number >= 1) {
        char line[32];
        int length = std::snprintf(line, sizeof line, "%d %08x\n", number, unsigned(hash));
        plat_fwrite(line, 1, size_t(length), session.log);
    }
    return 0;
}

void log_screen() {
    ++session.polls;
    input_take_screenshot(0);
}

void session_ended(int) { session.ended = true; }

void start_session() {
    const char* record = std::getenv("DUNMARL2_VCR_RECORD");
    const char* play = std::getenv("DUNMARL2_VCR_PLAY");
    const char* log = std::getenv("DUNMARL2_SCREEN_LOG");
    if (log != nullptr && (record != nullptr || play != nullptr)) {
        session.log = plat_fopen(log, "wb");
        if (session.log != nullptr) {
            input_set_screenshot_key(kInputScreenshotKey, hash_screen);
            input_add_background_process(log_screen);
        }
    }
    if (record != nullptr) {
        session.recording = vcr_record(record) == 1;
        if (!session.recording) std::fprintf(stderr, "Cannot record into %s\n", record);
    } else if (play != nullptr) {
        session.playing = vcr_play(play, 0, session_ended) == 1;
        if (!session.playing) std::fprintf(stderr, "Cannot play %s\n", play);
        session.ended = !session.playing;
    }
}

void end_session() {
    if (session.recording || session.playing) {
        vcr_stop();
        input_get_event();
    }
    if (session.log != nullptr) {
        input_remove_background_process(log_screen);
        plat_fclose(session.log);
        session.log = nullptr;
    }
}

}  // namespace

int game_main(int, char**) {
    // A limit that cannot be read would leave a run meant to end by itself
    // running for ever: refuse it before anything starts.
    DWORD limit = 0;
    if (!exit_after_ms(&limit)) {
        std::fprintf(stderr,
                     "%s must be a whole number of milliseconds, 0 or more (0: no limit), not "
                     "'%s'\n",
                     kExitAfterVariable, std::getenv(kExitAfterVariable));
        std::exit(2);
    }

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
    int typing = win_add(kTypingLeft, kTypingTop, kTypingWidth, kTypingHeight, kTypingColour, 0);
    int box_colour = kBoxColours[0];
    int box = win_add(kBoxLeft, kBoxTop, kBoxWidth, kBoxHeight, box_colour, 0);
    win_refresh_screen_rect(&screen_rect);
    mouse_set_cursor_shape(cursor_image, kCursorSize, kCursorSize, kCursorSize, 1, 1, kCursorClear);
    int name = win_add(kNameLeft, kNameTop, kNameWidth, kNameHeight, kColorWindowBackground, 0);
    if (name != -1) {
        win_draw_frame(name);
        button_add_text(name, 8, 4, -1, -1, -1, kNameCode, "Name...", 0);
        win_refresh(name);
    }
    mouse_show_cursor();
    start_session();

    // The window procedure repaints the screen when the program becomes
    // active again, and ends the program when its window is closed.
    Typed typed;
    DWORD start = GetTickCount();
    for (bool done = false; !done;) {
        int code = input_get_event();
        if (code == kInputEscape || session.ended) {
            done = true;
        } else if (code == kNameCode && typing != -1) {
            char answer[kPromptLength + 1] = "";
            if (win_prompt_text(answer, kPromptLength, "Name?", kPromptLeft, kPromptTop) == 0) {
                for (const char* c = answer; *c != 0; ++c)
                    show_typed(typing, &typed, static_cast<unsigned char>(*c));
            }
        } else if (code == kInputMouse) {
            // A press, not the repeat of a held button.
            int left = mouse_get_buttons() & (kMouseLeftDown | kMouseLeftHeld);
            if (left == kMouseLeftDown && box != -1 &&
                mouse_hotspot_in_rect(kBoxLeft, kBoxTop, kBoxLeft + kBoxWidth - 1,
                                      kBoxTop + kBoxHeight - 1) != 0) {
                flip_box(box, &box_colour);
            }
        } else if (code >= 32 && code <= 255 && typing != -1) {
            show_typed(typing, &typed, code);
        }
        if (limit != 0 && GetTickCount() - start >= limit) done = true;
        if (!done && code == kInputNone) Sleep(10);
    }

    end_session();
    fontmgrExit();
    win_exit();
    autorun_mutex_release();
    return 0;
}
