/*
 * Shows a modal panel of eight skill buttons beside the player's current values and waits for a
 * choice. skilldex_select drives it: skilldex_init loads texts and art, opens the window, pauses
 * the map and draws, an event loop turns button codes and keys into an answer, and skilldex_exit
 * takes the panel down again. What is loaded lives in the one shared g_dex, so a second panel
 * cannot be open at the same time. The answer is a button number, not a skill number.
 */
#include "game/skilldex.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "game/art.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/main.h"
#include "game/map.h"
#include "game/message.h"
#include "game/object.h"
#include "game/skill.h"
#include "plib/color.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/text.h"
#include "plib/zeb/button.h"
#include "plib/zeb/win.h"

namespace {

constexpr int kButtonCount = 8;
// The skill behind each button, in button order.
constexpr int kButtonSkills[kButtonCount] = {8, 9, 10, 11, 6, 7, 12, 13};
// A skill button's answer is its code less kCodeClose, so kCodeFirstSkill must stay one above it:
// 501 gives 1 and 508 gives 8, which leaves 0 for closing.
constexpr int kCodeClose = 500;
constexpr int kCodeFirstSkill = 501;
constexpr int kKeyEnter = 13;
constexpr int kKeyEsc = 27;
constexpr int kDigitWidth = 14;
constexpr int kDigitHeight = 24;
constexpr int kCursorArrow = 1;
constexpr unsigned int kChoiceDelay = 111;
constexpr int kWindowFlags = kWinDontRaise | kWinModal;
constexpr int kButtonFlags = 0x20;

enum { kArtBackground, kArtButtonUp, kArtButtonDown, kArtCloseUp, kArtCloseDown, kArtDigits, kArtCount };
// In the order of the enum above, which indexes both this table and g_dex.art.
constexpr int kArtNumbers[kArtCount] = {121, 119, 120, 8, 9, 170};

struct Picture {
    CacheEntry* handle = nullptr;
    unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
};

// window is -1 while no panel is open; font and map_was_running keep what has to be put back on
// exit. images holds two pictures per button, the normal one at i * 2 and the pressed one at i * 2
// + 1.
struct Skilldex {
    Picture art[kArtCount];
    std::vector<unsigned char> images[kButtonCount * 2];
    MessageList messages;
    bool messages_loaded = false;
    int window = -1;
    int font = 0;
    bool map_was_running = false;
};
Skilldex g_dex;

// Each part has five bits, 0 to 31, packed into a 15-bit index: 18, 17, 3 gives 18432 + 544 + 3 =
// 18979.
int colour_of(int red, int green, int blue) { return color_index_of_rgb555[(red << 10) | (green << 5) | blue]; }

const char* text_of(int number) {
    MessageListItem item;
    item.number = number;
    return message_search(&g_dex.messages, &item) == 1 ? item.text : nullptr;
}

// Also serves a load that stopped halfway: only pictures with a handle are unlocked, and the
// resets leave nothing for a second call to free.
void release() {
    for (Picture& picture : g_dex.art) {
        if (picture.handle != nullptr) art_unlock(picture.handle);
        picture = Picture{};
    }
    for (auto& image : g_dex.images) image.clear();
    if (g_dex.messages_loaded) message_exit(&g_dex.messages);
    g_dex.messages_loaded = false;
}

// Copies a picture into the window's buffer, clipped to it.
void blit(const unsigned char* source, int width, int height, int pitch, int x, int y) {
    const int window_width = win_get_width(g_dex.window);
    const int window_height = win_get_height(g_dex.window);
    unsigned char* buffer = win_get_buf(g_dex.window);
    if (source == nullptr || buffer == nullptr) return;
    // Only the right and bottom edges clip; a start left of or above the window draws nothing,
    // since the source is not moved on to match.
    const int w = std::min(width, window_width - x);
    const int h = std::min(height, window_height - y);
    if (x < 0 || y < 0 || w <= 0 || h <= 0) return;
    buf_copy(source, w, h, pitch, buffer + y * window_width + x, window_width);
}

// Measures with the current font, so that must be set first. Text that would cross the bottom is
// dropped whole, and its width is held to the rest of the row. A null text, from a missing
// message, draws nothing.
void draw_text(unsigned char* buffer, int pitch, int height, int x, int y, const char* text, int colour) {
    if (text == nullptr || buffer == nullptr || x < 0 || y < 0 || y + text_line_height() > height) return;
    text_draw_string(buffer + y * pitch + x, text, pitch - x, pitch, colour);
}

}  // namespace

void skilldex_digits(int value, int digits[3]) {
    // A skill has no lower bound and no upper one the art can show.
    value = std::clamp(value, 0, 999);
    // 47 gives 0, 4, 7 and 300 gives 3, 0, 0.
    digits[0] = value / 100;
    digits[1] = value / 10 % 10;
    digits[2] = value % 10;
}

namespace {

int skilldex_init() {
    g_dex.font = text_get_font();
    gmouse_hide_hex_cursor();
    gmouse_set_cursor_shape(kCursorArrow);
    bool ok = message_init(&g_dex.messages) == 1;
    // Noted before the file is loaded, so that release frees the list even when the load fails.
    g_dex.messages_loaded = ok;
    char path[64];
    std::snprintf(path, sizeof path, "%s%s", "game\\", "skilldex.msg");
    ok = ok && message_load(&g_dex.messages, path) == 1;
    for (int i = 0; ok && i < kArtCount; ++i) {
        Picture& picture = g_dex.art[i];
        picture.data = art_lock_frame_data_and_size(art_id(kArtTypeInterface, kArtNumbers[i], 0, 0, 0),
                                                    &picture.handle, &picture.width, &picture.height);
        ok = picture.data != nullptr && picture.width > 0 && picture.height > 0;
    }
    const Picture& background = g_dex.art[kArtBackground];
    if (ok) {
        // Placed by its lower right corner: whatever the background's size, the panel ends at x
        // 636 and y 373.
        g_dex.window = win_add(636 - background.width, 373 - background.height, background.width, background.height,
                               kColorWindowBackground, kWindowFlags);
        ok = g_dex.window != -1;
    }
    if (!ok) {
        // The map is not paused yet, so this path has nothing to resume.
        g_dex.window = -1;
        release();
        text_set_font(g_dex.font);
        return -1;
    }
    g_dex.map_was_running = map_pause_processing() != 0;
    text_set_font(103);
    blit(background.data, background.width, background.height, background.width, 0, 0);
    unsigned char* buffer = win_get_buf(g_dex.window);
    const int pitch = background.width;
    const int height = background.height;
    draw_text(buffer, pitch, height, 55, 14, text_of(100), colour_of(18, 17, 3));

    const Picture& digits = g_dex.art[kArtDigits];
    for (int i = 0; i < kButtonCount; ++i) {
        int shown[3];
        // Without a player every row shows 000.
        skilldex_digits(obj_dude != nullptr ? skill_value(obj_dude, kButtonSkills[i]) : 0, shown);
        for (int d = 0; d < 3; ++d) {
            // The digits stand side by side in one strip, 14 pixels each, so a 9 needs a width of
            // 140. A digit outside the strip is skipped rather than read past its edge.
            if (kDigitWidth * (shown[d] + 1) > digits.width || kDigitHeight > digits.height) continue;
            blit(digits.data + kDigitWidth * shown[d], kDigitWidth, kDigitHeight, digits.width, 110 + 14 * d,
                 48 + 36 * i);
        }
    }

    const Picture& up = g_dex.art[kArtButtonUp];
    const Picture& down = g_dex.art[kArtButtonDown];
    const int size = up.width * up.height;
    const int normal = colour_of(18, 17, 3);
    const int pressed = colour_of(14, 12, 3);
    for (int i = 0; i < kButtonCount; ++i) {
        std::vector<unsigned char>& up_image = g_dex.images[i * 2];
        std::vector<unsigned char>& down_image = g_dex.images[i * 2 + 1];
        // Labels are drawn on copies, since all eight buttons start from the same two pictures and
        // each needs its own text.
        up_image.assign(up.data, up.data + size);
        down_image.assign(size, 0);
        // The pressed picture is read only inside the normal one's size.
        buf_copy(down.data, std::min(down.width, up.width), std::min(down.height, up.height), down.width,
                 down_image.data(), up.width);
        if (const char* label = text_of(102 + i)) {
            const int width = text_string_width(label);
            // Centred but kept from going negative, which draw_text would refuse: a label of 50 on
            // a button of 90 starts at 20, one wider than the button at 0.
            const int x = width > up.width + 2 ? 0 : std::max(0, (up.width - width) / 2);
            const int y = (up.height - text_line_height()) / 2 + 1;
            draw_text(up_image.data(), up.width, up.height, x, y, label, normal);
            draw_text(down_image.data(), up.width, up.height, x, y, label, pressed);
        }
        const int id = button_add(g_dex.window, 15, 45 + 36 * i, up.width, up.height, -1, -1, -1,
                                  kCodeFirstSkill + i, up_image.data(), down_image.data(), nullptr, kButtonFlags);
        if (id != -1) button_set_sound_callbacks(id, gsound_play_button3_press, gsound_play_button3_release);
    }
    draw_text(buffer, pitch, height, 72, 337, text_of(101), normal);
    const Picture& close_up = g_dex.art[kArtCloseUp];
    const Picture& close_down = g_dex.art[kArtCloseDown];
    // The button takes one size for both pictures, so a pressed picture of another size is left
    // out.
    const bool same = close_up.width == close_down.width && close_up.height == close_down.height;
    const int id = button_add(g_dex.window, 48, 338, close_up.width, close_up.height, -1, -1, -1, kCodeClose,
                              close_up.data, same ? close_down.data : nullptr, nullptr, kButtonFlags);
    if (id != -1) button_set_sound_callbacks(id, gsound_play_button1_press, nullptr);
    win_refresh(g_dex.window);
    return 0;
}

void skilldex_exit() {
    // The window goes before release, because its buttons were given pointers into the images and
    // the locked art.
    if (g_dex.window != -1) win_remove(g_dex.window);
    g_dex.window = -1;
    release();
    text_set_font(g_dex.font);
    if (g_dex.map_was_running) map_resume_processing();
    g_dex.map_was_running = false;
    gmouse_set_cursor_shape(kCursorArrow);
}

}  // namespace

int skilldex_select() {
    if (skilldex_init() == -1) {
        debug_printf("\n ** Error loading skilldex dialog data! **\n");
        return -1;
    }
    int answer = -1;
    while (answer == -1) {
        const int code = input_get_event();
        // A nonzero game_loop_exit counts as closing, so the panel does not keep waiting for a
        // choice.
        if (game_loop_exit != 0 || code == kKeyEsc || code == kCodeClose) {
            answer = 0;
        } else if (code == kKeyEnter) {
            gsound_play_sfx_file("ib1p1xx1");
            answer = 0;
        } else if (code >= kCodeFirstSkill && code < kCodeFirstSkill + kButtonCount) {
            // Counts buttons from 1 in the order of kButtonSkills: answer 1 stands for skill 8,
            // answer 5 for skill 6.
            answer = code - kCodeClose;
            const unsigned int start = timer_get_ticks();
            // Holds the panel on screen for 111 ticks after the choice, reading no input, before
            // skilldex_exit removes it.
            while (timer_elapsed_since(start) < kChoiceDelay) {
            }
        }
    }
    skilldex_exit();
    return answer;
}
