/*
 * Keeps the player's messages in a ring of 100 text lines and draws the few that fit into the
 * interface bar's window. monitor_print wraps a message and hands each piece to store, which fills
 * the slot at g_write and moves it on; the view then follows to the newest line. The scroll
 * functions move g_view alone, and monitor_redraw paints the saved background and then the lines
 * that end just before g_view. monitor_init has to succeed first, as printing and drawing return
 * at once without it.
 */
#include "game/monitor.h"

#include <cstring>
#include <vector>

#include "game/art.h"
#include "game/combat.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "plib/blit.h"
#include "plib/color.h"
#include "plib/debug.h"
#include "plib/input.h"
#include "plib/text.h"
#include "plib/zeb/button.h"
#include "plib/zeb/win.h"

namespace {

enum {
    kLineCount = 100,
    kLineSize = 80,
    kFont = 101,
    kLeft = 23,
    kTop = 24,
    kWidth = 167,
    kHeight = 60,
    kHalfHeight = 30,
    kBarPicture = 16,
    kSoundGapMs = 500,
    kMarker = 255,
    kCursorArrow = 1,
    kCursorUp = 2,
    kCursorDown = 3,
};

char g_lines[kLineCount][kLineSize];
// Lines that fit the monitor's height: a line height of 9 gives 60 / 9 = 6.
int g_visible = 0;
// The slot the next line goes into, so the newest line is the one before it.
int g_write = 0;
// The slot just after the bottom line shown; equal to g_write when the newest line is in view.
int g_view = 0;
// Lines stored since the last clear, at most kLineCount.
int g_stored = 0;
// The bar's pixels under the text, kWidth bytes a row without padding, from which each redraw
// wipes the old text.
std::vector<unsigned char> g_background;
int g_up_button = -1;
int g_down_button = -1;
int g_buttons_enabled = 0;
unsigned int g_last_sound = 0;
int g_initialised = 0;

void enter_up(int, int) { gmouse_set_cursor_shape(kCursorUp); }
void enter_down(int, int) { gmouse_set_cursor_shape(kCursorDown); }
void leave(int, int) { gmouse_set_cursor_shape(kCursorArrow); }
void press_up(int, int) { monitor_scroll_up(); }
void press_down(int, int) { monitor_scroll_down(); }

// Stores the bytes [start, start + length) as the next line, behind the
// marker when one is given.
void store(const char* start, size_t length, bool marked) {
    char* line = g_lines[g_write];
    size_t at = 0;
    if (marked) line[at++] = static_cast<char>(kMarker);
    // The last byte is kept for the ending zero: 79 bytes fit a plain line and 78 a marked one,
    // and longer text is cut there.
    const size_t room = kLineSize - 1 - at;
    if (length > room) length = room;
    std::memcpy(line + at, start, length);
    line[at + length] = 0;
    g_write = (g_write + 1) % kLineCount;
    if (g_stored < kLineCount) ++g_stored;
}

}  // namespace

int monitor_init() {
    if (g_initialised) return 0;
    const int window = intface_window();
    if (window == -1 || win_get_buf(window) == nullptr) return -1;
    const int old_font = text_get_font();
    text_set_font(kFont);
    const int line_height = text_line_height();
    text_set_font(old_font);
    // A font whose line height is 0 would divide by it and draw every line
    // at one place.
    if (line_height < 1) {
        debug_printf("\nmonitor_init: font %d has a line height of %d\n", kFont, line_height);
        return -1;
    }
    g_visible = kHeight / line_height;

    CacheEntry* handle = nullptr;
    int width = 0, height = 0;
    unsigned char* bar = art_lock_frame_data_and_size(
        art_id(kArtTypeInterface, kBarPicture, 0, 0, 0), &handle, &width, &height);
    if (bar == nullptr) return -1;
    // A picture smaller than 190 by 84 (23 + 167 by 24 + 60) would make copy_rect read outside it.
    if (width < kLeft + kWidth || height < kTop + kHeight) {
        art_unlock(handle);
        return -1;
    }
    g_background.assign(size_t(kWidth) * kHeight, 0);
    copy_rect(g_background.data(), kWidth, bar + kTop * width + kLeft, width, kWidth, kHeight);
    art_unlock(handle);

    g_up_button = button_add(window, kLeft, kTop, kWidth, kHalfHeight, -1, -1, -1, -1, nullptr,
                             nullptr, nullptr, 0);
    g_down_button = button_add(window, kLeft, kTop + kHalfHeight, kWidth, kHalfHeight, -1, -1, -1,
                               -1, nullptr, nullptr, nullptr, 0);
    if (g_up_button == -1 || g_down_button == -1) {
        if (g_up_button != -1) button_remove(g_up_button);
        if (g_down_button != -1) button_remove(g_down_button);
        g_up_button = g_down_button = -1;
        g_background.clear();
        return -1;
    }
    button_set_callbacks(g_up_button, enter_up, leave, press_up, nullptr);
    button_set_callbacks(g_down_button, enter_down, leave, press_down, nullptr);

    g_buttons_enabled = 1;
    // Set before monitor_clear, whose redraw does nothing while this is 0.
    g_initialised = 1;
    g_last_sound = 0;
    monitor_clear();
    return 0;
}

int monitor_clear() {
    std::memset(g_lines, 0, sizeof g_lines);
    g_write = 0;
    g_view = 0;
    g_stored = 0;
    monitor_redraw();
    return 0;
}

void monitor_exit() {
    if (!g_initialised) return;
    // The buttons go with the bar's window.
    g_background.clear();
    g_background.shrink_to_fit();
    g_up_button = g_down_button = -1;
    g_initialised = 0;
}

// The message is shortened from its end, one word at a time, until the front part fits; that part
// is stored and the text after the cut is treated the same way. If only "one two" of "one two
// three" fits, "three" becomes the second line.
void monitor_print(const char* text) {
    if (!g_initialised || text == nullptr) return;
    const int old_font = text_get_font();
    text_set_font(kFont);
    const char marker_text[2] = {static_cast<char>(kMarker), 0};
    int marker_width = text_string_width(marker_text);

    if ((combat_state & kCombatStateRunning) == 0) {
        const unsigned int now = timer_last_poll_time();
        if (timer_elapsed_between(now, g_last_sound) >= kSoundGapMs) {
            gsound_play_sfx_file("monitor");
            g_last_sound = now;
        }
    }

    // The message is wrapped in a copy: the caller's text may be a literal
    // or a message file's entry, and is never cut in place.
    std::vector<char> copy(text, text + std::strlen(text) + 1);
    char* start = copy.data();
    bool marked = true;
    char* split = nullptr;
    for (;;) {
        // The redraw shifts line i right by i pixels and scrolling changes a line's place, so each
        // line gives up g_visible pixels: with 6 lines and a marker 5 wide, 156 remain.
        const int wrap = kWidth - g_visible - marker_width;
        if (text_string_width(start) <= wrap) {
            store(start, std::strlen(start), marked);
            marked = false;
            marker_width = 0;
            if (split == nullptr) break;
            *split = ' ';
            start = split + 1;
            split = nullptr;
            continue;
        }
        char* space = std::strrchr(start, ' ');
        if (space == nullptr) {
            store(start, std::strlen(start), marked);
            break;
        }
        // The search above ran with the old cut still in place and so found the space before it.
        // Undoing the cut first would find the same space again, without end.
        if (split != nullptr) *split = ' ';
        split = space;
        *split = 0;
    }
    text_set_font(old_font);
    g_view = g_write;
    monitor_redraw();
}

void monitor_redraw() {
    if (!g_initialised) return;
    const int window = intface_window();
    unsigned char* buffer = win_get_buf(window);
    if (buffer == nullptr) return;
    const int pitch = win_get_width(window);
    copy_rect(buffer + kTop * pitch + kLeft, pitch, g_background.data(), kWidth, kWidth, kHeight);
    const int old_font = text_get_font();
    text_set_font(kFont);
    const int line_height = text_line_height();
    const int green = color_rgb555_to_index(31 << 5);
    for (int i = 0; i < g_visible; ++i) {
        // With g_view 3 and 6 lines shown, i = 0 gives slot 97 and i = 5 gives slot 2, the one
        // just before g_view.
        const int index = (g_view + i + kLineCount - g_visible) % kLineCount;
        // Each line stands one pixel further right; none may reach past the
        // monitor's right edge.
        text_draw_string(buffer + (kTop + i * line_height) * pitch + kLeft + i, g_lines[index],
                         kWidth - i, pitch, green);
    }
    text_set_font(old_font);
    const Rect area = {kLeft, kTop, kLeft + kWidth - 1, kTop + kHeight - 1};
    win_refresh_rect(window, &area);
}

void monitor_scroll_up() {
    const int next = (g_view - 1 + kLineCount) % kLineCount;
    // Equality with g_write stands for the newest view, so a step back onto it would jump there.
    if (next == g_write) return;
    // Back only while a written line comes in at the top: the first line
    // stays the top one, no empty line above it. A line once written holds
    // at least its marker.
    if (g_lines[(next - g_visible + 2 * kLineCount) % kLineCount][0] == '\0') return;
    g_view = next;
    monitor_redraw();
}

void monitor_scroll_down() {
    if (g_view == g_write) return;
    g_view = (g_view + 1) % kLineCount;
    monitor_redraw();
}

void monitor_enable() {
    if (!g_initialised || g_buttons_enabled) return;
    button_enable(g_up_button);
    button_enable(g_down_button);
    g_buttons_enabled = 1;
}

void monitor_disable() {
    if (!g_initialised || !g_buttons_enabled) return;
    button_disable(g_up_button);
    button_disable(g_down_button);
    g_buttons_enabled = 0;
}

const char* monitor_line(int age) {
    if (!g_initialised || age < 0 || age >= g_stored) return nullptr;
    // Twice the ring size keeps the operand of % positive: g_write 0 and age 0 give 199 % 100 =
    // 99. The pointer leads into the ring itself, where later lines overwrite the text.
    return g_lines[(g_write - 1 - age + 2 * kLineCount) % kLineCount];
}
