/*
 * Builds the full-screen menu window, shows and hides it, and turns input codes into menu results.
 * Creation draws the background, the bottom line, the buttons and the labels into the window's own
 * buffer and leaves the window hidden, so a show must follow before the loop is of use. Mouse and
 * keyboard share one path, because a button is given its row's key as a code. The state lives in
 * the globals below: g_created and g_hidden decide whether a show, hide or destroy does anything,
 * and a creation that fails part-way goes through the normal destroy.
 */
#include "game/mainmenu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/art.h"
#include "game/game.h"
#include "game/gsound.h"
#include "game/main.h"
#include "game/message.h"
#include "game/options.h"
#include "game/palette.h"
#include "game/version.h"
#include "int/sound.h"
#include "plib/color.h"
#include "plib/input.h"
#include "plib/keyboard.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/button.h"
#include "plib/zeb/win.h"
#include "plib/zeb/windraw.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kWindowFlags = kWinStayOnTop | kWinHidden;
constexpr int kButtonCount = 6;

constexpr int kBackgroundArt = 140;
constexpr int kButtonUpArt = 299;
constexpr int kButtonDownArt = 300;
constexpr size_t kMissingArtSize = 260;

constexpr int kButtonX = 30;
constexpr int kButtonTop = 19;
constexpr int kRowStep = 41;
constexpr int kButtonSize = 26;
// Has no row in kRows, so in the loop it can do no more than play a sound; the choice itself comes
// from the row's key, the button's other code.
constexpr int kButtonPressCode = 1111;
constexpr int kButtonFlags = 0x20;
constexpr int kLabelCentre = 126;
constexpr int kLabelTop = 20;
constexpr int kLabelRight = 639;

constexpr int kTextFont = 100;
constexpr int kLabelFont = 104;
constexpr int kBottomLineY = 460;
constexpr int kMiscBottomLine = 20;
constexpr int kMiscFirstLabel = 9;
constexpr int kVersionRight = 615;

constexpr unsigned int kDefaultTimeout = 120000;
constexpr unsigned int kMsPerMinute = 60000;

constexpr int kKeyCtrlR = 18;
constexpr int kKeyEsc = 27;
constexpr int kLeftShiftKey = 0x2A;
constexpr int kRightShiftKey = 0x36;

// One menu row: the lower-case key that picks it and the result it gives.
struct Row {
    int key;
    int result;
};
// The order is the one on screen: row i has its button at 19 + 41 * i and takes message 9 + i as
// its label. Row 4 is thus at 183 with message 13, and moving an entry means moving its message
// and kCreditsRow too.
constexpr Row kRows[kButtonCount] = {
    {'i', kMainMenuIntro},   {'n', kMainMenuNewGame}, {'l', kMainMenuLoadGame},
    {'o', kMainMenuOptions}, {'c', kMainMenuCredits}, {'e', kMainMenuExit},
};
constexpr int kCreditsRow = 4;

int g_window = -1;
unsigned char* g_buffer = nullptr;
int g_buttons[kButtonCount] = {-1, -1, -1, -1, -1, -1};
CacheEntry* g_up_handle = nullptr;
CacheEntry* g_down_handle = nullptr;
unsigned char* g_up = nullptr;
unsigned char* g_down = nullptr;
int g_created = 0;
int g_hidden = 0;
unsigned int g_timeout = kDefaultTimeout;

// Packs red 20, green 19 and blue 3 at five bits each into 21091 and looks that up in the colour
// table.
int text_colour() { return color_index_of_rgb555[(20 << 10) | (19 << 5) | 3]; }

// Null when the message is missing; both callers then leave that text out and carry on.
const char* misc_text(int number) {
    MessageListItem item;
    item.number = number;
    return message_search(&misc_message_file, &item) == 1 ? item.text : nullptr;
}

// The pixel pointers lead into the locked art, so they are cleared together with the handles.
void release_images() {
    if (g_up_handle != nullptr) art_unlock(g_up_handle);
    if (g_down_handle != nullptr) art_unlock(g_down_handle);
    g_up_handle = g_down_handle = nullptr;
    g_up = g_down = nullptr;
}

// The art the last creation could not load, "" when none.
char g_missing_art[kMissingArtSize] = "";

void note_missing(int fid) {
    const char* name = art_get_name(fid);
    std::snprintf(g_missing_art, sizeof g_missing_art, "%s", name != nullptr ? name : "");
}

// Copies the art's top left corner, as much as fits, into the window's buffer. When the art cannot
// be locked its name is kept for main_menu_missing_art.
bool draw_background() {
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    const int fid = art_id(kArtTypeInterface, kBackgroundArt, 0, 0, 0);
    unsigned char* art = art_lock_frame_data_and_size(fid, &handle, &width, &height);
    if (art == nullptr) {
        note_missing(fid);
        return false;
    }
    // The copy is cut to the smaller of art and window, but the source still steps by the art's
    // full width: an 800 by 600 picture gives 480 rows of 640 bytes, taken 800 bytes apart.
    const int rows = std::min(height, kHeight);
    const size_t columns = static_cast<size_t>(std::min(width, kWidth));
    for (int y = 0; y < rows; ++y) std::memcpy(g_buffer + y * kWidth, art + y * width, columns);
    art_unlock(handle);
    return true;
}

void draw_bottom_line() {
    const int colour = text_colour();
    text_set_font(kTextFont);
    if (const char* text = misc_text(kMiscBottomLine)) {
        win_print_text(g_window, text, 0, 15, kBottomLineY, colour | kTextNoFill | kTextClip);
    }
    text_set_font(kTextFont);
    char version[kVersionStringSize];
    version_string(version);
    // The version ends at column 615 whatever its length: a text 100 pixels wide starts at 515.
    // Its width has to be measured in the font it is drawn with.
    win_print_text(g_window, version, 0, kVersionRight - text_string_width(version), kBottomLineY,
                   colour | kTextNoFill | kTextClip);
}

void draw_labels() {
    const int colour = text_colour();
    text_set_font(kLabelFont);
    for (int i = 0; i < kButtonCount; ++i) {
        const char* text = misc_text(kMiscFirstLabel + i);
        if (text == nullptr) continue;
        // A label wider than the space left of the centre starts at the
        // buffer's left edge rather than before it.
        const int x = std::max(0, kLabelCentre - text_string_width(text) / 2);
        // Uses the buttons' row step, so label 2 is at 20 + 82 = 102, one pixel below the top of
        // its button at 101.
        const int y = kLabelTop + kRowStep * i;
        text_draw_string(g_buffer + y * kWidth + x, text, kLabelRight - x, kWidth, colour);
    }
}

bool shift_down() {
    return keyboard_state[kLeftShiftKey] != kKeyUp || keyboard_state[kRightShiftKey] != kKeyUp;
}

}  // namespace

int main_menu_create() {
    if (g_created) return 0;
    g_missing_art[0] = '\0';
    color_load_table("color.pal");
    g_window = win_add(0, 0, kWidth, kHeight, 0, kWindowFlags);
    // Marked created at once, so that a failure part-way is undone by the destroy.
    g_created = 1;
    if (g_window == -1) {
        main_menu_destroy();
        return -1;
    }
    g_buffer = win_get_buf(g_window);
    // Without the background there is no menu, so both failures end the creation before the font
    // is touched.
    if (g_buffer == nullptr || !draw_background()) {
        main_menu_destroy();
        return -1;
    }
    // The drawing steps below change the font and leave it changed, so the caller's font is kept
    // here and put back on the failing ways out as well.
    const int font = text_get_font();
    draw_bottom_line();
    // Both images stay locked for as long as the menu exists, because the buttons are handed these
    // pointers; release_images unlocks them.
    g_up = art_lock_frame_data(art_id(kArtTypeInterface, kButtonUpArt, 0, 0, 0), 0, 0, &g_up_handle);
    g_down =
        art_lock_frame_data(art_id(kArtTypeInterface, kButtonDownArt, 0, 0, 0), 0, 0, &g_down_handle);
    if (g_up == nullptr || g_down == nullptr) {
        // When both images are missing, the name kept is that of the up image.
        note_missing(art_id(kArtTypeInterface, g_up == nullptr ? kButtonUpArt : kButtonDownArt, 0, 0, 0));
        text_set_font(font);
        main_menu_destroy();
        return -1;
    }
    for (int i = 0; i < kButtonCount; ++i) {
        g_buttons[i] = button_add(g_window, kButtonX, kButtonTop + kRowStep * i, kButtonSize,
                                  kButtonSize, -1, -1, kButtonPressCode, kRows[i].key, g_up, g_down,
                                  nullptr, kButtonFlags);
        if (g_buttons[i] == -1) {
            text_set_font(font);
            main_menu_destroy();
            return -1;
        }
        button_set_mask(g_buttons[i], g_up);
    }
    draw_labels();
    text_set_font(font);
    // Matches the kWinHidden the window was added with; without it main_menu_show would take the
    // menu for visible and do nothing.
    g_hidden = 1;
    return 0;
}

const char* main_menu_missing_art() { return g_missing_art; }

// Takes down whatever part of the menu exists: the buttons before the images they were given, and
// the window last. The missing art's name is kept, so it can still be asked for after a failed
// creation.
void main_menu_destroy() {
    if (!g_created) return;
    for (int& id : g_buttons) {
        if (id != -1) button_remove(id);
        id = -1;
    }
    release_images();
    if (g_window != -1) win_remove(g_window);
    g_window = -1;
    g_buffer = nullptr;
    g_created = 0;
}

// The fade to black is asked for before the window is hidden, so what lies behind the menu does
// not show up in full colour.
void main_menu_hide(int fade) {
    if (!g_created || g_hidden) return;
    soundContinueAll();
    if (fade) {
        palette_fade_to(palette_black);
        soundContinueAll();
    }
    win_hide(g_window);
    g_hidden = 1;
}

// The window is put up first and the menu's palette loaded and faded to afterwards.
void main_menu_show(int fade) {
    if (!g_created || !g_hidden) return;
    win_show(g_window);
    if (fade) {
        color_load_table("color.pal");
        palette_fade_to(color_get_palette());
    }
    g_hidden = 0;
}

// Runs with the cursor visible and hides it again at the end if it was hidden before. A result of
// -1 means that nothing has been chosen yet.
int main_menu_loop() {
    const int cursor_was_hidden = mouse_is_hidden();
    if (cursor_was_hidden) mouse_show_cursor();
    const unsigned int start = timer_get_ticks();

    int result = -1;
    while (result == -1) {
        const int code = input_get_event();
        for (int i = 0; i < kButtonCount; ++i) {
            // Accepts both cases: 'n' is 110 and 110 - 97 + 65 is 78, 'N'. Shift with C therefore
            // still finds the credits row, where shift_down turns it into the quotations.
            if (code == kRows[i].key || code == kRows[i].key - 'a' + 'A') {
                gsound_play_sfx_file("nmselec1");
                result = i == kCreditsRow && shift_down() ? kMainMenuQuotations : kRows[i].result;
                break;
            }
        }
        // Without this a matched key would fall to the default case below, where an exit request
        // or the time-out could replace its result.
        if (result != -1) break;
        switch (code) {
            case kKeyCtrlR:
                result = kMainMenuRecord;
                break;
            case '+':
            case '=':
                options_brightness_up();
                break;
            case '-':
            case '_':
                options_brightness_down();
                break;
            case 'D':
            case 'd':
                result = kMainMenuDemoKey;
                break;
            case kButtonPressCode:
                // A code that arrives while the left button is being held makes no sound.
                if ((mouse_get_buttons() & kMouseLeftHeld) == 0) gsound_play_sfx_file("nmselec0");
                break;
            case kKeyEsc:
                gsound_play_sfx_file("nmselec1");
                result = kMainMenuExit;
                break;
            default:
                // Looked at on passes whose code means nothing to the menu. An exit request comes
                // before the time-out, and a left-over 2, which asked for this very menu, is used
                // up here.
                if (game_loop_exit == 3) {
                    gsound_play_sfx_file("nmselec1");
                    result = kMainMenuExit;
                } else if (game_loop_exit == 2) {
                    game_loop_exit = 0;
                } else if (timer_elapsed_since(start) >= g_timeout) {
                    result = kMainMenuTimeout;
                }
                break;
        }
    }

    if (cursor_was_hidden) mouse_hide_cursor();
    return result;
}

int main_menu_is_shown() { return g_created && !g_hidden ? 1 : 0; }

int main_menu_is_enabled() { return 1; }

// Two minutes become 120000 ms, and 71582 minutes is the most that fits. The loop reads the value
// on each idle pass, so a change also reaches a loop already running; 0 times out on the first
// idle pass.
void main_menu_set_timeout(int minutes) {
    g_timeout = static_cast<unsigned int>(minutes) * kMsPerMinute;
}

int main_menu_get_timeout() { return static_cast<int>(g_timeout / kMsPerMinute); }

int main_menu_destroy_failed() { return -1; }

int main_menu_play_sound(const char* name) { return gsound_play_sfx_file(name); }
