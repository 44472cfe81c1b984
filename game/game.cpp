#include "game/game.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "game/art.h"
#include "game/cycle.h"
#include "game/dbox.h"
#include "game/gmemory.h"
#include "game/gmouse.h"
#include "game/intface.h"
#include "game/inven.h"
#include "game/main.h"
#include "game/map.h"
#include "game/monitor.h"
#include "game/palette.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/input.h"
#include "plib/keyboard.h"
#include "plib/mouse.h"
#include "plib/zeb/win.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kFullScreenFlags = kWinStayOnTop | kWinHidden;

// Variables-file lines are read in pieces of this many bytes; the rest of a
// longer line is skipped so that it still makes one variable.
constexpr int kVarsLineSize = 258;
constexpr size_t kVarsHeaderCompare = 16;

constexpr int kHelpArt = 297;
constexpr int kMiscQuitQuestion = 0;
constexpr int kMiscScreenshotTaken = 3;
constexpr int kMiscScreenshotFailed = 8;
constexpr int kCursorArrow = 1;

int g_ui_disabled = 0;

// The colour of the game's question boxes.
int question_colour() { return color_index_of_rgb555[(31 << 10) | (18 << 5) | 8]; }

// The decimal number at the text, held to the int range; 0 when there is none.
int parse_clamped_int(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (*text - '0');
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Reads one line, skipping what does not fit; NULL at the end of the file.
char* read_whole_line(char* buffer, XFile* file) {
    if (db_fgets(buffer, kVarsLineSize, file) == nullptr) return nullptr;
    if (std::strchr(buffer, '\n') == nullptr) {
        for (int c = db_fgetc(file); c != -1 && c != '\n'; c = db_fgetc(file)) {
        }
    }
    return buffer;
}

}  // namespace

int game_editor_mode = 0;
int game_state = 0;
MessageList misc_message_file = {0, nullptr};
int32_t* game_global_vars = nullptr;
int game_global_vars_count = 0;

// Defined here, in the game library, until the game's main function joins the
// library: test programs replace game/main.cpp.
int game_loop_exit = 0;

int game_get_state() { return game_state; }

int game_request_state(int state) {
    if (state == 0) state = 1;
    else if (state == 2) state = 3;
    else if (state == 4) state = 5;
    if (game_state == 4 && state == 5) return -1;
    game_state = state;
    return 0;
}

int game_update_state() {
    if (game_state == 1) game_state = 0;
    else if (game_state == 3) game_state = 2;
    else if (game_state == 5) game_state = 4;
    return 0;
}

void game_ui_disable(int mouse_flags) {
    if (g_ui_disabled) return;
    gmouse_hide_hex_cursor();
    gmouse_disable(mouse_flags);
    keyboard_input_off();
    intface_disable();
    g_ui_disabled = 1;
}

void game_ui_enable() {
    if (!g_ui_disabled) return;
    intface_enable();
    keyboard_input_on();
    keyboard_flush();
    gmouse_enable();
    gmouse_show_hex_cursor();
    g_ui_disabled = 0;
}

int game_ui_is_disabled() { return g_ui_disabled; }

int game_get_global_var(int index) {
    if (index < 0 || index >= game_global_vars_count) {
        debug_printf("ERROR: attempt to reference global var out of range: %d", index);
        return 0;
    }
    return game_global_vars[index];
}

int game_set_global_var(int index, int value) {
    if (index < 0 || index >= game_global_vars_count) {
        debug_printf("ERROR: attempt to reference global var out of range: %d", index);
        return -1;
    }
    game_global_vars[index] = value;
    return 0;
}

int game_load_info() {
    return game_load_vars_file("data\\skarn13.gam", "GAME_GLOBAL_VARS:", &game_global_vars_count,
                               &game_global_vars);
}

int game_load_vars_file(const char* path, const char* header, int* count, int32_t** values) {
    inven_owner_to_dude();
    XFile* file = db_fopen(path, "rt");
    if (file == nullptr) return -1;
    if (*count != 0) {
        gmemory_free(*values);
        *values = nullptr;
        *count = 0;
    }
    char line[kVarsLineSize];
    if (header != nullptr) {
        size_t compare = std::min(std::strlen(header), kVarsHeaderCompare);
        while (read_whole_line(line, file) != nullptr) {
            if (std::strncmp(line, header, compare) == 0) break;
        }
    }
    while (read_whole_line(line, file) != nullptr) {
        if (line[0] == '\n' || (line[0] == '/' && line[1] == '/')) continue;
        if (char* comment = std::strchr(line, ';')) *comment = '\0';
        char* equals = std::strchr(line, '=');
        void* grown = gmemory_realloc(*values, sizeof(int32_t) * static_cast<size_t>(*count + 1));
        if (grown == nullptr) std::exit(1);
        *values = static_cast<int32_t*>(grown);
        (*values)[*count] = equals != nullptr ? parse_clamped_int(equals + 1) : 0;
        ++*count;
    }
    db_fclose(file);
    return 0;
}

void game_help_screen() {
    const int was_running = map_pause_processing();
    gmouse_hide_hex_cursor();
    gmouse_set_cursor_shape(0);
    const int cycling = cycle_is_enabled();
    cycle_disable();

    const int window = win_add(0, 0, kScreenWidth, kScreenHeight, 0, kFullScreenFlags);
    if (window != -1) {
        unsigned char* buffer = win_get_buf(window);
        CacheEntry* handle = nullptr;
        int width = 0;
        int height = 0;
        unsigned char* art = buffer == nullptr ? nullptr
                                               : art_lock_frame_data_and_size(
                                                     art_id(kArtTypeInterface, kHelpArt, 0, 0, 0),
                                                     &handle, &width, &height);
        if (art != nullptr) {
            palette_set_to(palette_black);
            const int rows = std::min(height, kScreenHeight);
            const int columns = std::min(width, kScreenWidth);
            for (int y = 0; y < rows; ++y) {
                std::memcpy(buffer + y * kScreenWidth, art + y * width, static_cast<size_t>(columns));
            }
            art_unlock(handle);
            win_show(window);
            if (color_load_table("art\\intrface\\helpscrn.pal")) palette_set_to(color_get_palette());
            while (input_get_event() == -1 && game_loop_exit == 0) {
            }
            while (mouse_get_buttons() != 0) input_get_event();
            palette_set_to(palette_black);
        }
        win_remove(window);
        if (color_load_table("color.pal")) palette_set_to(color_get_palette());
    }

    if (cycling) cycle_enable();
    gmouse_show_hex_cursor();
    if (was_running) map_resume_processing();
}

int game_quit_with_confirm() {
    const int was_running = map_pause_processing();
    const int hex_hidden_here = was_running && gmouse_hex_cursor_visible();
    if (hex_hidden_here) gmouse_hide_hex_cursor();
    const int cursor_hidden = mouse_is_hidden();
    if (cursor_hidden) mouse_show_cursor();
    const int shape = gmouse_get_cursor_shape();
    gmouse_set_cursor_shape(kCursorArrow);

    int answer = -1;
    MessageListItem item;
    item.number = kMiscQuitQuestion;
    if (message_search(&misc_message_file, &item) == 1) {
        const int colour = question_colour();
        answer = dialog_out(item.text, nullptr, 0, 169, 117, colour, nullptr, colour,
                            kDialogOutYesNo);
        if (answer == 1) game_loop_exit = 2;
    }

    gmouse_set_cursor_shape(shape);
    if (cursor_hidden) mouse_hide_cursor();
    if (hex_hidden_here) gmouse_show_hex_cursor();
    if (was_running) map_resume_processing();
    return answer;
}

int game_screenshot_writer(int width, int height, unsigned char* pixels, unsigned char* palette) {
    MessageListItem item;
    if (input_write_screenshot_bmp(width, height, pixels, palette) != 0) {
        item.number = kMiscScreenshotFailed;
        if (message_search(&misc_message_file, &item) == 1) monitor_print(item.text);
        return -1;
    }
    item.number = kMiscScreenshotTaken;
    if (message_search(&misc_message_file, &item) == 1) monitor_print(item.text);
    return 0;
}

// STUB: the game's reset has not landed; see game.h.
int& game_stub_reset_count() {
    static int count = 0;
    return count;
}

// STUB: the game's reset has not landed; the call is only counted.
void game_reset() { ++game_stub_reset_count(); }
