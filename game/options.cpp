/*
 * Runs the modal options menu and the pause window, with the art, text, colour and brightness
 * helpers they share. options_menu_run builds the menu, turns key and button codes into actions
 * until a result is set, then tears it down; between those steps its resources live in g_menu.
 * options_pause_window keeps everything in locals and has its own event loop. The menu, and the
 * pause window when opened from the map, suspend map processing and hide the hex cursor, and
 * resume only what was active before. Brightness keys in both loops change the value stored in the
 * configuration.
 */
#include "game/options.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/art.h"
#include "game/config.h"
#include "game/cycle.h"
#include "game/game.h"
#include "game/gconfig.h"
#include "game/gmouse.h"
#include "game/graph.h"
#include "game/gsound.h"
#include "game/lsgame.h"
#include "game/main.h"
#include "game/map.h"
#include "game/message.h"
#include "game/options_internal.h"
#include "game/tile.h"
#include "plib/color.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/button.h"
#include "plib/zeb/win.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kWindowFlags = kWinDontRaise | kWinModal;
constexpr int kButtonFlags = 0x20;
constexpr int kCursorArrow = 1;
constexpr int kMenuButtonCount = 5;

// The order matters: menu_build gives button i the code kCodeSave + i and message i as its label,
// so these five must stay consecutive and in the order of the buttons from top to bottom.
enum {
    kCodeSave = 500,
    kCodeLoad = 501,
    kCodePreferences = 502,
    kCodeExit = 503,
    kCodeDone = 504,
};
enum {
    kKeyEnter = 13,
    kKeyCtrlQ = 17,
    kKeyCtrlX = 24,
    kKeyEsc = 27,
    kKeyF10 = 324,
    kKeyScreenshot = 390,
};

// Yields null when the message is not found; callers either test for that or pass it on to
// options_draw_text, which ignores null text.
const char* message_text(MessageList* list, int number) {
    MessageListItem item;
    item.number = number;
    return message_search(list, &item) == 1 ? item.text : nullptr;
}

// The options menu while it runs.
struct OptionsMenu {
    int window = -1;
    // The font in force before the menu opened; menu_close puts it back.
    int font = 0;
    // True while messages needs a message_exit, which is also the case after a load that failed
    // halfway.
    bool messages_loaded = false;
    MessageList messages;
    OptionsArt background{};
    OptionsArt button_up{};
    OptionsArt button_down{};
    // Pixels of the buttons, two per button: the normal picture of button i at i * 2, the pressed
    // one at i * 2 + 1.
    std::vector<unsigned char> pictures[kMenuButtonCount * 2];
    bool map_was_running = false;
    bool hex_was_shown = false;
};
// The single menu record: each successful menu_build must be matched by menu_close before the next
// one, or the saved font and map state are overwritten.
OptionsMenu g_menu;

// Works from any stage of menu_build, because art that was never locked has a null handle and is
// skipped. It leaves font, cursor and map alone, so it is enough by itself only until menu_build
// starts changing those.
void menu_release() {
    options_art_unlock(&g_menu.background);
    options_art_unlock(&g_menu.button_up);
    options_art_unlock(&g_menu.button_down);
    if (g_menu.messages_loaded) message_exit(&g_menu.messages);
    g_menu.messages_loaded = false;
    for (auto& picture : g_menu.pictures) picture.clear();
}

// Sets *loaded as soon as the list is initialised, before the file is read. A false return with
// *loaded true therefore means the caller still owes a message_exit.
bool load_messages(MessageList* list, bool* loaded) {
    if (message_init(list) != 1) return false;
    *loaded = true;
    return message_load(list, "game\\options.msg") == 1;
}

// Draws the centred label on one button picture of width x height.
void label_picture(unsigned char* picture, int width, int height, const char* text, int colour) {
    // Measured in the current font, so the caller selects the font first. A label 60 wide on a
    // picture 100 wide starts at 20; one wider than the picture starts at 0 and runs off the right
    // side only.
    const int x = std::max(0, (width - text_string_width(text)) / 2);
    const int y = (height - text_line_height()) / 2 + 1;
    options_draw_text(picture, width, height, x, y, text, colour);
}

void menu_close() {
    // The window goes first, because its buttons were given pointers into the pictures that
    // menu_release clears.
    if (g_menu.window != -1) win_remove(g_menu.window);
    g_menu.window = -1;
    text_set_font(g_menu.font);
    menu_release();
    if (g_menu.hex_was_shown) gmouse_show_hex_cursor();
    if (g_menu.map_was_running) map_resume_processing();
    g_menu.hex_was_shown = false;
    g_menu.map_was_running = false;
}

// Returns 0 with the menu on screen, or -1 with everything it acquired released. All steps that
// can fail the build come before the map is paused and the font changed, so the failure paths have
// only menu_release to call.
int menu_build() {
    g_menu.font = text_get_font();
    if (!load_messages(&g_menu.messages, &g_menu.messages_loaded) ||
        !options_art_lock(&g_menu.background, 220) || !options_art_lock(&g_menu.button_up, 222) ||
        !options_art_lock(&g_menu.button_down, 221)) {
        menu_release();
        return -1;
    }
    // Both pictures of a button have the normal one's size; the pressed
    // art is read only inside its own frame.
    const int width = g_menu.button_up.width;
    const int height = g_menu.button_up.height;
    for (int i = 0; i < kMenuButtonCount * 2; ++i) {
        const OptionsArt& source = i % 2 == 0 ? g_menu.button_up : g_menu.button_down;
        // Zero-filled first, so any part the source art does not cover has a defined value.
        g_menu.pictures[i].assign(static_cast<size_t>(width) * height, 0);
        options_art_blit(source, 0, 0, width, height, g_menu.pictures[i].data(), width, height, 0, 0,
                         false);
    }
    const int w = g_menu.background.width;
    const int h = g_menu.background.height;
    g_menu.window = win_add((kScreenWidth - w) / 2, (kScreenHeight - h) / 2 - 60, w, h,
                            kColorWindowBackground, kWindowFlags);
    if (g_menu.window == -1) {
        menu_release();
        return -1;
    }
    unsigned char* buffer = win_get_buf(g_menu.window);
    options_art_blit(g_menu.background, 0, 0, w, h, buffer, w, h, 0, 0, false);

    // The earlier state is recorded here for menu_close, which must not resume a map that was
    // already paused or show a cursor that was already hidden.
    g_menu.map_was_running = map_pause_processing() != 0;
    g_menu.hex_was_shown = gmouse_hex_cursor_visible() != 0;
    if (g_menu.hex_was_shown) gmouse_hide_hex_cursor();
    gmouse_set_cursor_shape(kCursorArrow);

    text_set_font(103);
    const int normal = options_colour(18, 17, 3);
    const int pressed = options_colour(14, 12, 3);
    for (int i = 0; i < kMenuButtonCount; ++i) {
        // A missing message leaves the button without a label, but it is still added and works.
        if (const char* text = message_text(&g_menu.messages, i)) {
            label_picture(g_menu.pictures[i * 2].data(), width, height, text, normal);
            label_picture(g_menu.pictures[i * 2 + 1].data(), width, height, text, pressed);
        }
        // Buttons are stacked with a gap of 3 pixels: at a height of 30 their tops lie at 17, 50,
        // 83, 116 and 149.
        const int id = button_add(g_menu.window, 13, 17 + i * (height + 3), width, height, -1, -1, -1,
                                  kCodeSave + i, g_menu.pictures[i * 2].data(),
                                  g_menu.pictures[i * 2 + 1].data(), nullptr, kButtonFlags);
        if (id != -1) {
            button_set_sound_callbacks(id, gsound_play_button3_press, gsound_play_button3_release);
        }
    }
    text_set_font(101);
    win_refresh(g_menu.window);
    return 0;
}

// At or beyond the limit in the direction of the step the value comes back unchanged, which
// brightness_step takes as nothing to do. Otherwise the result is clamped, so a last partial step
// lands exactly on the limit.
double step_brightness(double value, int direction) {
    if (direction > 0) {
        if (value >= kBrightnessMax) return value;
        value += kBrightnessStep;
    } else {
        if (value <= kBrightnessMin) return value;
        value -= kBrightnessStep;
    }
    return std::clamp(value, kBrightnessMin, kBrightnessMax);
}

// Starts from the configured value, not from a cached one, so repeated steps add up through the
// configuration. The change is applied to the display, saved, and then passed to the preferences
// code.
void brightness_step(int direction) {
    const double before = options_configured_brightness();
    const double after = step_brightness(before, direction);
    if (after == before) return;
    color_set_gamma(after);
    config_set_double(&game_config, "preferences", "brightness", after);
    gameconfig_save();
    preferences_brightness_stepped(after);
}

}  // namespace

// On failure the record is left empty, so it may still be given to options_art_unlock. On success
// data stays in use until that call.
bool options_art_lock(OptionsArt* art, int index) {
    art->handle = nullptr;
    art->data = art_lock_frame_data_and_size(art_id(kArtTypeInterface, index, 0, 0, 0), &art->handle,
                                             &art->width, &art->height);
    if (art->data == nullptr) {
        art->handle = nullptr;
        art->width = art->height = 0;
        return false;
    }
    return true;
}

// Clears the record after unlocking, so a second call does nothing.
void options_art_unlock(OptionsArt* art) {
    if (art->handle != nullptr) art_unlock(art->handle);
    art->handle = nullptr;
    art->data = nullptr;
    art->width = art->height = 0;
}

void options_art_blit(const OptionsArt& art, int src_x, int src_y, int width, int height,
                      unsigned char* dst, int dst_width, int dst_height, int x, int y,
                      bool transparent) {
    // dst_width is passed twice, as the width to clip to and as the length of a row: the
    // destination must be packed, with no padding between rows.
    buf_copy_clipped(art.data, art.width, art.height, src_x, src_y, width, height, dst, dst_width,
                     dst_height, dst_width, x, y, transparent);
}

// A negative x is moved to 0, while text that would cross the top or bottom edge is dropped whole,
// not clipped. On the right the text gets only the width - x pixels left in the row.
void options_draw_text(unsigned char* buffer, int width, int height, int x, int y, const char* text,
                       int colour) {
    if (buffer == nullptr || text == nullptr) return;
    x = std::max(0, x);
    if (x >= width || y < 0 || y + text_line_height() > height) return;
    text_draw_string(buffer + static_cast<size_t>(y) * width + x, text, width - x, width, colour);
}

// Each component must be 0 to 31, since it fills five bits of the index. For 18, 17, 3 the index
// is 18432 + 544 + 3 = 18979.
int options_colour(int red, int green, int blue) {
    return color_index_of_rgb555[(red << 10) | (green << 5) | blue];
}

double options_configured_brightness() {
    double value = 1.0;
    // NaN is replaced as well as a missing value: it fails every limit test in step_brightness and
    // never equals itself, so a step would save it back.
    if (config_get_double(&game_config, "preferences", "brightness", &value) != 1 || std::isnan(value)) {
        value = 1.0;
    }
    return value;
}

void options_brightness_up() { brightness_step(1); }
void options_brightness_down() { brightness_step(-1); }

int options_menu_open() { return options_menu_run(-1); }

// Returns -1 if the menu cannot be built, 0 when it is dismissed or the game is ending, and 1
// after a save or load. An initial_key other than -1 is handled as the first event and ends the
// menu after that one action: 'p' opens the preferences and returns 1.
int options_menu_run(int initial_key) {
    if (menu_build() == -1) {
        debug_printf("\nOPTION MENU: Error loading option dialog data!\n");
        return -1;
    }
    int result = -1;
    int pending = initial_key;
    while (result == -1) {
        int code = input_get_event();
        if (pending != -1) {
            code = pending;
            pending = -1;
            // Set before the dispatch so that the loop ends after this pass whatever the action
            // reports; the dismissing keys and game_loop_exit still override it with 0.
            result = 1;
        }
        if (code == kKeyEsc || code == kCodeDone || game_loop_exit != 0) {
            result = 0;
            break;
        }
        switch (code) {
            case kKeyEnter:
            case 'O':
            case 'o':
            case 'D':
            case 'd':
                gsound_play_sfx_file("ib1p1xx1");
                result = 0;
                break;
            case kCodeSave:
            case 'S':
            case 's':
                // Any other return leaves result as it was, so in normal use the menu stays open.
                if (SaveGame(1) == 1) result = 1;
                break;
            case kCodeLoad:
            case 'L':
            case 'l':
                if (LoadGame(1) == 1) result = 1;
                break;
            case '=':
            case '+':
                options_brightness_up();
                break;
            case '-':
            case '_':
                options_brightness_down();
                break;
            case kCodePreferences:
                preferences_run();
                break;
            case 'P':
            case 'p':
                // The letter key plays the sound itself; the button has its own through the
                // callbacks set in menu_build.
                gsound_play_sfx_file("ib1p1xx1");
                preferences_run();
                break;
            case kKeyScreenshot:
                input_take_screenshot(0);
                break;
            case kKeyCtrlQ:
            case kKeyCtrlX:
            case kKeyF10:
            case kCodeExit:
            case 'E':
            case 'e':
                // Does not set a result: the menu goes on unless game_loop_exit is found set on
                // the next pass.
                game_quit_with_confirm();
                break;
            default:
                break;
        }
    }
    menu_close();
    return result;
}

// A flag of 0 means opened from the map, which is then paused, greyed and later redrawn; any other
// value leaves the map alone and shifts the window. Returns 0 once closed, -1 if it could not be
// opened.
int options_pause_window(int flag) {
    const bool from_map = flag == 0;
    bool map_was_running = false;
    bool hex_was_shown = false;
    if (from_map) {
        map_was_running = map_pause_processing() != 0;
        cycle_disable();
        hex_was_shown = gmouse_hex_cursor_visible() != 0;
        if (hex_was_shown) gmouse_hide_hex_cursor();
    }
    auto restore_map = [&]() {
        if (!from_map) return;
        if (hex_was_shown) gmouse_show_hex_cursor();
        if (map_was_running) map_resume_processing();
        cycle_enable();
        gmouse_set_cursor_shape(kCursorArrow);
    };
    gmouse_set_cursor_shape(kCursorArrow);
    mouse_hide_cursor();
    if (from_map) {
        // The map is redrawn before it is greyed, so the grey covers a fresh picture; the later
        // tile_refresh_display calls bring the colours back.
        tile_refresh_display();
        if (unsigned char* map = win_get_buf(map_window)) {
            graph_gray_rect(map, kScreenWidth, win_get_height(map_window), kScreenWidth);
            win_refresh(map_window);
        }
    }
    mouse_show_cursor();

    OptionsArt background{};
    OptionsArt overlay{};
    OptionsArt up{};
    OptionsArt down{};
    auto release = [&]() {
        options_art_unlock(&background);
        options_art_unlock(&overlay);
        options_art_unlock(&up);
        options_art_unlock(&down);
    };
    // The chain stops at the first failure; the records not reached are still empty, so release
    // can take all four.
    if (!options_art_lock(&background, 208) || !options_art_lock(&overlay, 209) ||
        !options_art_lock(&up, 8) || !options_art_lock(&down, 9)) {
        release();
        debug_printf("\n** Error loading pause window graphics! **\n");
        if (from_map) tile_refresh_display();
        restore_map();
        return -1;
    }
    MessageList messages;
    bool messages_loaded = false;
    if (!load_messages(&messages, &messages_loaded)) {
        if (messages_loaded) message_exit(&messages);
        release();
        if (from_map) tile_refresh_display();
        restore_map();
        return -1;
    }
    const int w = background.width;
    const int h = background.height;
    const int x = from_map ? (kScreenWidth - w) / 2 : (kScreenWidth - w) / 2 - 65;
    const int y = from_map ? (kScreenHeight - h) / 2 - 54 : (kScreenHeight - h) / 2 - 24;
    const int window = win_add(x, y, w, h, kColorWindowBackground, kWindowFlags);
    if (window == -1) {
        debug_printf("\n** Error opening pause window! **\n");
        message_exit(&messages);
        release();
        if (from_map) tile_refresh_display();
        restore_map();
        return -1;
    }
    // Saved only now because the earlier exits have not touched the font.
    const int font = text_get_font();
    unsigned char* buffer = win_get_buf(window);
    options_art_blit(background, 0, 0, w, h, buffer, w, h, 0, 0, false);
    options_art_blit(overlay, 0, 0, overlay.width, overlay.height, buffer, w, h, 13, 42, true);
    const int colour = options_colour(18, 17, 3);
    text_set_font(103);
    options_draw_text(buffer, w, h, 52, 45, message_text(&messages, 300), colour);
    text_set_font(104);
    if (const char* title = message_text(&messages, 301)) {
        options_draw_text(buffer, w, h, (w - text_string_width(title)) / 2 + 2, 10, title, colour);
    }
    // button_add takes one size for both pictures, so they must match. Without the button the
    // window can still be closed by a key.
    if (up.width == down.width && up.height == down.height) {
        const int id = button_add(window, 26, 46, up.width, up.height, -1, -1, -1, kCodeDone, up.data,
                                  down.data, nullptr, kButtonFlags);
        if (id != -1) {
            button_set_sound_callbacks(id, gsound_play_button1_press, gsound_play_button1_release);
        }
    }
    win_refresh(window);

    for (;;) {
        const int code = input_get_event();
        if (code == '+' || code == '=') {
            options_brightness_up();
        } else if (code == '-' || code == '_') {
            // Codes -1 and -2 keep the window waiting unless the game is ending; everything else,
            // including the button's kCodeDone, closes it.
            options_brightness_down();
        } else if ((code == -1 || code == -2) && game_loop_exit == 0) {
            continue;
        } else {
            break;
        }
    }

    if (from_map) tile_refresh_display();
    // Comes before release, because the button was given pointers straight into the locked art.
    win_remove(window);
    release();
    message_exit(&messages);
    restore_map();
    text_set_font(font);
    return 0;
}
