/*
 * Shows three premade characters one at a time and lets the player take one, edit one, start from
 * a reset character or go back. char_select_run builds the screen through select_init, turns input
 * events into an answer and ends with teardown. Paging changes g_row and calls show_premade, which
 * loads that character into the dude and then draws the dude's own values, so what is shown is
 * what would be played. The window, locked art and saved background live in g_select between setup
 * and teardown, while g_row outlives a run.
 */
#include "game/select.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "game/art.h"
#include "game/critter.h"
#include "game/editor.h"
#include "game/game.h"
#include "game/gsound.h"
#include "game/main.h"
#include "game/message.h"
#include "game/object.h"
#include "game/options.h"
#include "game/palette.h"
#include "game/proto.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/trait.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/button.h"
#include "plib/zeb/win.h"

namespace {

// path is a base name without extension: show_premade adds ".gcd" for the character and
// draw_biography ".bio" for its text. portrait is a number in the interface art.
struct Premade {
    const char* path;
    int portrait;
};
constexpr Premade kPremades[] = {{"premade\\combat", 201}, {"premade\\stealth", 202}, {"premade\\diplomat", 203}};
constexpr int kPremadeCount = 3;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// The rectangle, x 40 to 599 and y 30 to 329, whose background is kept and copied back before
// another premade is drawn over it.
constexpr int kSavedX = 40;
constexpr int kSavedY = 30;
constexpr int kSavedWidth = 560;
constexpr int kSavedHeight = 300;
constexpr int kFont = 101;
constexpr int kButtonFlags = 0x20;

// Codes handled by the event loop. The arrow buttons have codes apart from the arrow keys because
// the loop plays a sound for the keys only.
enum {
    kCodePrevious = 500,
    kCodeNext = 501,
    kKeyCtrlQ = 17,
    kKeyCtrlX = 24,
    kKeyEsc = 27,
    kKeyF10 = 324,
    kKeyLeft = 331,
    kKeyRight = 333,
};

// A locked piece of interface art. data may be used only until handle is given back through
// art_unlock.
struct Picture {
    CacheEntry* handle = nullptr;
    unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
};

enum { kArtBackground, kArtPreviousUp, kArtPreviousDown, kArtNextUp, kArtNextDown, kArtSmallUp, kArtSmallDown, kArtCount };
// Indexed by the enum above, so both must keep the same order.
constexpr int kArtNumbers[kArtCount] = {174, 122, 123, 124, 125, 8, 9};

// State of the open screen. buffer is the window's own memory and has to be dropped together with
// it.
struct Selection {
    int window = -1;
    unsigned char* buffer = nullptr;
    Picture art[kArtCount];
    std::vector<unsigned char> saved;
    bool loaded = false;  // the shown premade loaded whole
};
Selection g_select;
int g_row = 0;

// Copes with a partly locked set by skipping null handles, and resets each entry so that a second
// call unlocks nothing twice.
void release_art() {
    for (Picture& picture : g_select.art) {
        if (picture.handle != nullptr) art_unlock(picture.handle);
        picture = Picture{};
    }
}

// The window goes before the art, since its buttons were given pointers into the locked pictures.
// select_init also calls this when it fails halfway, so any part may be absent.
void teardown() {
    if (g_select.window != -1) win_remove(g_select.window);
    g_select.window = -1;
    g_select.buffer = nullptr;
    release_art();
    g_select.saved.clear();
}

// A start outside the window, or a line that would cross the bottom, is dropped; text too wide is
// cut at the right edge. With a line height of 10, y 470 is still drawn and 471 is not.
void text_at(int x, int y, const char* text, int colour) {
    if (text == nullptr || g_select.buffer == nullptr || x < 0 || y < 0 || x >= kWidth) return;
    if (y + text_line_height() > kHeight) return;
    text_draw_string(g_select.buffer + y * kWidth + x, text, kWidth - x, kWidth, colour);
}

// Text ending at x.
void text_ending(int x, int y, const char* text, int colour) {
    // Text wider than x gets a negative start, and text_at then drops it whole.
    if (text != nullptr) text_at(x - text_string_width(text), y, text, colour);
}

const char* misc_text(int number) {
    MessageListItem item;
    item.number = number;
    return message_search(&misc_message_file, &item) == 1 ? item.text : "";
}

// A missing file leaves the column blank. The column starts at x 438 and is 202 wide, ending
// exactly at the window's edge. With a line height of 10 at most 22 lines are read, at y 40 to
// 250, and a line over 256 characters carries on in the next row.
void draw_biography(const char* path, int colour) {
    char name[64];
    std::snprintf(name, sizeof name, "%s.bio", path);
    XFile* file = db_fopen(name, "rt");
    if (file == nullptr) return;
    char line[257];
    const int height = text_line_height();
    for (int y = 40; y < 260 && db_fgets(line, sizeof line, file) != nullptr; y += height) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (g_select.buffer != nullptr && y + height <= kHeight) {
            text_draw_string(g_select.buffer + y * kWidth + 438, text.c_str(), 202, kWidth, colour);
        }
    }
    db_fclose(file);
}

// Loads the premade at g_row into the dude, then repaints. Loading has to come first because the
// values drawn are read from obj_dude. On failure the old picture stays and the cleared loaded
// flag keeps the take key from accepting the character.
void show_premade() {
    const Premade& premade = kPremades[g_row];
    char path[64];
    std::snprintf(path, sizeof path, "%s.gcd", premade.path);
    g_select.loaded = proto_dude_init(path) == 0;
    if (!g_select.loaded) {
        debug_printf("\n ** Error in dude init! **\n");
        return;
    }
    if (g_select.buffer == nullptr) return;
    // The saved copy is packed at 560 bytes a row while the window has 640, hence the two pitches.
    // The target offset is 30 * 640 + 40 = 19240.
    buf_copy(g_select.saved.data(), kSavedWidth, kSavedHeight, kSavedWidth, g_select.buffer + kSavedY * kWidth + kSavedX,
             kWidth);
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    unsigned char* portrait =
        art_lock_frame_data_and_size(art_id(kArtTypeInterface, premade.portrait, 0, 0, 0), &handle, &width, &height);
    if (portrait != nullptr) {
        // Cut to the room right of x 27 and below y 23, at most 613 by 457, while the source pitch
        // stays the uncut width.
        buf_copy_transparent(portrait, std::min(width, kWidth - 27), std::min(height, kHeight - 23), width,
                             g_select.buffer + 23 * kWidth + 27, kWidth);
        art_unlock(handle);
    }

    // The current font is shared state of the text library, so it is remembered and set back after
    // drawing.
    const int font = text_get_font();
    text_set_font(kFont);
    const int h = text_line_height();
    // Index 992 in the RGB555 table: green at its full 31, no red and no blue.
    const int colour = color_index_of_rgb555[(0 << 10) | (31 << 5) | 0];
    const char* name = critter_display_name(obj_dude);
    if (name != nullptr) text_at(318 - text_string_width(name) / 2, 40, name, colour);
    // y runs down the column from here. With a line height of 10 the seven stats take 70 to 130,
    // and the blank line after them puts the first labelled row at 150.
    int y = 3 * h + 40;
    char text[96];
    for (int stat = 0; stat < 7; ++stat, y += h) {
        const int value = stat_value(obj_dude, stat);
        std::snprintf(text, sizeof text, "%s %02d", stat_name(stat) != nullptr ? stat_name(stat) : "", value);
        // The number ends at x 362 and the word for it starts there, so the column lines up
        // whatever the length of the stat's name.
        text_ending(362, y, text, colour);
        std::snprintf(text, sizeof text, "  %s", stat_value_label(value) != nullptr ? stat_value_label(value) : "");
        text_at(362, y, text, colour);
    }
    y += h;
    // Moves y down itself, so callers add h only for a blank line. A null label is left out and
    // its value still drawn.
    auto labelled = [&](const char* label, const char* value) {
        text_ending(379, y, label, colour);
        text_at(379, y, value, colour);
        y += h;
    };
    std::snprintf(text, sizeof text, " %d/%d", critter_current_hp(obj_dude), stat_value(obj_dude, kStatMaxHitPoints));
    labelled(misc_text(16), text);
    std::snprintf(text, sizeof text, " %d", stat_value(obj_dude, kStatArmorClass));
    labelled(stat_name(kStatArmorClass), text);
    std::snprintf(text, sizeof text, " %d", stat_value(obj_dude, kStatMaxActionPoints));
    labelled(misc_text(15), text);
    std::snprintf(text, sizeof text, " %d", stat_value(obj_dude, kStatMeleeDamage));
    labelled(stat_name(kStatMeleeDamage), text);
    y += h;
    // Preset to -1 so that slots left unfilled count as empty. Four are asked for, but only the
    // first three are listed.
    int tags[4] = {-1, -1, -1, -1};
    skill_tagged_get(tags, 4);
    for (int i = 0; i < 3; ++i) {
        // An empty slot has no skill to name.
        if (tags[i] < 0 || skill_name(tags[i]) == nullptr) continue;
        std::snprintf(text, sizeof text, " %d%%", skill_value(obj_dude, tags[i]));
        labelled(skill_name(tags[i]), text);
    }
    int traits[2] = {-1, -1};
    trait_get_selected(&traits[0], &traits[1]);
    for (int trait : traits) {
        if (trait < 0 || trait_name(trait) == nullptr) continue;
        labelled(trait_name(trait), "");
    }
    draw_biography(premade.path, colour);
    text_set_font(font);
    win_refresh(g_select.window);
}

// Both pictures share the one size given to button_add, so a pressed picture of another size is
// left out. The event loop receives code when the button is used.
bool add_button(int x, int y, int up, int down, int code) {
    const Picture& normal = g_select.art[up];
    const Picture& pressed = g_select.art[down];
    const bool same = normal.width == pressed.width && normal.height == pressed.height;
    const int id = button_add(g_select.window, x, y, normal.width, normal.height, -1, -1, -1, code, normal.data,
                              same ? pressed.data : nullptr, nullptr, kButtonFlags);
    if (id == -1) return false;
    button_set_sound_callbacks(id, gsound_play_button1_press, nullptr);
    return true;
}

// Any failure up to the buttons undoes everything through teardown and gives false. A premade that
// does not load is no such failure: the screen still opens and the player can page on.
bool select_init() {
    bool ok = true;
    for (int i = 0; ok && i < kArtCount; ++i) {
        Picture& picture = g_select.art[i];
        picture.data = art_lock_frame_data_and_size(art_id(kArtTypeInterface, kArtNumbers[i], 0, 0, 0), &picture.handle,
                                                    &picture.width, &picture.height);
        ok = picture.data != nullptr && picture.width > 0 && picture.height > 0;
    }
    if (ok) {
        g_select.window = win_add(0, 0, kWidth, kHeight, 256, kWinDontRaise | kWinModal);
        ok = g_select.window != -1;
    }
    if (!ok) {
        teardown();
        return false;
    }
    g_select.buffer = win_get_buf(g_select.window);
    const Picture& back = g_select.art[kArtBackground];
    buf_copy(back.data, std::min(back.width, kWidth), std::min(back.height, kHeight), back.width, g_select.buffer, kWidth);
    // Filled from the window after the background is drawn and before any premade is, so it holds
    // the bare background: 560 * 300 = 168000 bytes.
    g_select.saved.assign(size_t(kSavedWidth) * kSavedHeight, 0);
    buf_copy(g_select.buffer + kSavedY * kWidth + kSavedX, kSavedWidth, kSavedHeight, kWidth, g_select.saved.data(),
             kSavedWidth);
    // Four buttons send the same codes as keys, so a click and a key press share one case in the
    // event loop.
    ok = add_button(292, 320, kArtPreviousUp, kArtPreviousDown, kCodePrevious) &&
         add_button(318, 320, kArtNextUp, kArtNextDown, kCodeNext) &&
         add_button(81, 323, kArtSmallUp, kArtSmallDown, 't') && add_button(435, 320, kArtSmallUp, kArtSmallDown, 'm') &&
         add_button(80, 425, kArtSmallUp, kArtSmallDown, 'c') &&
         add_button(461, 425, kArtSmallUp, kArtSmallDown, kKeyEsc);
    if (!ok) {
        teardown();
        return false;
    }
    show_premade();
    win_show(g_select.window);
    return true;
}

}  // namespace

// Runs until a case sets answer or something else raises game_loop_exit, such as a confirmed quit.
// 0 is returned only when the setup fails.
int char_select_run() {
    if (!select_init()) return 0;
    const bool cursor_was_hidden = mouse_is_hidden() != 0;
    if (cursor_was_hidden) mouse_show_cursor();
    color_load_table("color.pal");
    palette_fade_to(color_get_palette());
    int answer = 0;
    while (answer == 0 && game_loop_exit == 0) {
        const int code = input_get_event();
        switch (code) {
            case kKeyCtrlQ:
            case kKeyCtrlX:
            case kKeyF10:
                game_quit_with_confirm();
                break;
            case kKeyEsc:
            case 'B':
            case 'b':
                answer = 3;
                break;
            case '+':
            case '=':
                options_brightness_up();
                break;
            case '-':
            case '_':
                options_brightness_down();
                break;
            case 'C':
            case 'c':
            case 'M':
            case 'm':
                // C resets the dude first, while M edits the loaded premade. An editor result
                // other than 0 reloads the premade from its file, which throws the edits away.
                if (code == 'C' || code == 'c') proto_dude_reset_character();
                if (CharEditRun(1) == 0) answer = 2;
                else show_premade();
                break;
            case 'T':
            case 't':
                // A premade that did not load whole is no character to take.
                if (g_select.loaded) answer = 2;
                else gsound_play_sfx_file("iisxxxx1");
                break;
            case kCodePrevious:
            case kKeyLeft:
                // The on-screen button already has its own press sound, so only the key needs one
                // here.
                if (code == kKeyLeft) gsound_play_sfx_file("ib2p1xx1");
                // Paging wraps at both ends: back from row 0 gives 2, and forward from 2 gives (2
                // + 1) % 3 = 0.
                g_row = g_row == 0 ? kPremadeCount - 1 : g_row - 1;
                show_premade();
                break;
            case kCodeNext:
            case kKeyRight:
                if (code == kKeyRight) gsound_play_sfx_file("ib2p1xx1");
                g_row = (g_row + 1) % kPremadeCount;
                show_premade();
                break;
            default:
                break;
        }
    }
    // The loop was ended from outside, which counts as going back.
    if (answer == 0) answer = 3;
    // Faded out while the window still stands, so that its removal is not seen.
    palette_fade_to(palette_black);
    teardown();
    if (cursor_was_hidden) mouse_hide_cursor();
    return answer;
}

int char_select_row() { return g_row; }
// g_row indexes kPremades without a check, so a row out of range becomes 0.
void char_select_set_row(int row) { g_row = row >= 0 && row < kPremadeCount ? row : 0; }
