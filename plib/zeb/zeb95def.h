// The window system's shared definitions: the Window and Button records, the
// window and button flag bits, the colour codes of the drawing operations and
// the window-system start-up results. The operations live in win, windraw and button.
#pragma once

#include "plib/zeb/rect.h"

struct MenuBar;
struct ButtonGroup;

// Bits of the flags argument of win_add.
enum WindowFlags {
    kWinInheritFlags = 0x1,  // the flags given to win_init are ORed in
    kWinDontRaise = 0x2,     // never raised by win_show
    kWinStayOnTop = 0x4,     // kept above every window without this flag
    kWinHidden = 0x8,
    kWinModal = 0x10,         // button and menu-key searches stop here
    kWinTransparent = 0x20,   // composed over what lies beneath while buffering is on
    kWinNoClickRaise = 0x40,  // a left press inside does not raise it
    kWinDraggable = 0x80,     // a press outside its buttons drags it
    kWinAlignX4 = 0x100,      // the left edge stays on a multiple of 4
};

// Bits of the flags argument of win_init.
enum WinInitFlags {
    kWinInitOffscreen = 0x1,  // keep an off-screen buffer for composition
    kWinInitInputFlags = 0x200,
};

// The colour argument of the drawing and text operations: 0-255 a palette
// index, 256 the window background (the pattern when one is loaded, else the
// scheme background), 257-262 the scheme colours. In text operations the bits
// from 16 up are flags. A code whose bits 8-15 are not 0 is looked up by its low
// 16 bits as a scheme colour, its high bits kept.
typedef int ColorCode;

constexpr ColorCode kColorWindowBackground = 256;
constexpr ColorCode kColorSchemeBackground = 257;  // window background
constexpr ColorCode kColorSchemeLight = 258;       // light edge of bevels, lower separator line
constexpr ColorCode kColorSchemeDark = 259;        // dark edge of bevels, upper separator line
constexpr ColorCode kColorSchemeLabel = 260;       // labels, dialog titles, edited text
constexpr ColorCode kColorSchemePrompt = 261;      // prompt text
constexpr ColorCode kColorSchemeAlert = 262;       // alert text
constexpr ColorCode kColorSchemeFirst = 257;
constexpr int kColorSchemeCount = 6;

// Text flags of win_print_text beyond those of text_draw_string (plib/text.h).
constexpr ColorCode kTextRefresh = 0x1000000;  // the text's rectangle is refreshed on the screen
constexpr ColorCode kTextNoFill = 0x2000000;   // the background is not filled first
constexpr ColorCode kTextClip = 0x4000000;     // a text too wide is cut at the window's edge

// The results of win_init and win_reinit besides 0.
enum WinInitResult {
    kWinInitVideoFailed = 1,
    kWinInitNoMemory = 2,
    kWinInitTextFailed = 3,
    kWinInitTwice = 4,
    kWinInitNotInitialised = 5,
    kWinInitWindowsTooBig = 6,
    kWinInitDatabaseFailed = 7,
    kWinInitVideoOwnFailure = 8,
    kWinInitAlreadyRunning = 9,
    kWinInitNoTitle = 10,
    kWinInitInputFailed = 11,
};

// The most windows at once, the screen window included.
enum { kWinMaxWindows = 50 };

// How a transparent window is composed over what lies beneath it: the
// arguments of buf_copy (plib/draw.h).
typedef void (*WinBlitFunc)(const unsigned char* src, int width, int height, int src_pitch,
                            unsigned char* dst, int dst_pitch);

struct Button;

struct Window {
    int id;  // 0 is the screen window
    int flags;
    Rect rect;  // on the screen, inclusive
    int width;
    int height;
    // A palette index, or 256 when the window shows the background pattern.
    int colour;
    // Where the background pattern starts for this window (even numbers).
    int pattern_x;
    int pattern_y;
    unsigned char* buffer;  // width x height, pitch width; NULL for the screen window
    Button* buttons;        // newest first
    Button* hovered;        // under the mouse
    Button* pressed;        // where a mouse button went down
    MenuBar* menu_bar;
    WinBlitFunc blit_func;
};

// Bits of a button's flags.
enum ButtonFlags {
    kButtonTwoState = 0x1,
    kButtonToggleOnPress = 0x2,
    kButtonCheckOnly = 0x4,
    kButtonDisabled = 0x8,
    kButtonDragsWindow = 0x10,
    kButtonTransparent = 0x20,
    kButtonReportAfterCallback = 0x40,
    kButtonCallerImages = 0x10000,
    kButtonChecked = 0x20000,
    kButtonRadio = 0x40000,
    kButtonRightButton = 0x80000,
};

// (button id, event code).
typedef void (*ButtonCallback)(int button_id, int code);

struct Button {
    int id;
    int flags;
    Rect rect;  // in window coordinates, inclusive
    int enter_code;
    int exit_code;
    int press_code;
    int release_code;
    int right_press_code;
    int right_release_code;
    unsigned char* normal_image;  // width x height, pitch width
    unsigned char* pressed_image;
    unsigned char* hover_image;
    unsigned char* disabled_normal_image;
    unsigned char* disabled_pressed_image;
    unsigned char* disabled_hover_image;
    unsigned char* current_image;
    unsigned char* mask;  // where 0 the button does not take the mouse
    ButtonCallback on_enter;
    ButtonCallback on_exit;
    ButtonCallback on_press;
    ButtonCallback on_release;
    ButtonCallback on_right_press;
    ButtonCallback on_right_release;
    ButtonCallback press_sound;
    ButtonCallback release_sound;
    ButtonGroup* group;
    Button* previous;
    Button* next;
};
