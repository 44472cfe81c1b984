#include "plib/zeb/dialog.h"

#include <cstring>

#include "plib/memory.h"
#include "plib/text.h"
#include "plib/zeb/button.h"
#include "plib/zeb/win.h"
#include "plib/zeb/windraw.h"

namespace {

// The "Debug" window's layout.
constexpr int kDebugX = 80;
constexpr int kDebugY = 80;
constexpr int kDebugWidth = 300;
constexpr int kDebugHeight = 192;
constexpr int kDebugTextLeft = 9;
constexpr int kDebugTextTop = 26;
constexpr int kDebugTextWidth = 282;
constexpr int kDebugTextHeight = 135;
constexpr int kDebugTextRight = kDebugTextLeft + kDebugTextWidth;   // first column past the area
constexpr int kDebugTextBottom = kDebugTextTop + kDebugTextHeight;  // first row past the area

int g_debug_window = -1;
int g_debug_close_button = -1;
int g_debug_x = kDebugTextLeft;
int g_debug_y = kDebugTextTop;
// Making or drawing the window may itself print (the allocator reports
// through the debug printer); such a print must not come back here.
bool g_debug_printing = false;

// The menu bar whose pull-down is open.
MenuBar* g_open_bar = nullptr;

const char* text_or_empty(const char* text) { return text != nullptr ? text : ""; }

int string_width(const char* text) { return text_string_width(text_or_empty(text)); }

int max_int(int a, int b) { return a > b ? a : b; }
int min_int(int a, int b) { return a < b ? a : b; }

// A sunken bevel: dark on the left and top, light on the right and bottom.
void draw_sunken(int window, int left, int top, int right, int bottom) {
    win_draw_shaded_rect(window, left, top, right, bottom, kColorSchemeDark, kColorSchemeLight);
}

// The y of the buttons on a dialog's bottom line.
int bottom_line_y(int height) { return height - text_line_height() - 14; }

// A button without images, taking the mouse over a rectangle of the window.
int add_area_button(int window, int x, int y, int width, int height, int enter_code, int press_code,
                    int flags) {
    return button_add(window, x, y, width, height, enter_code, -1, press_code, -1, nullptr, nullptr,
                      nullptr, flags);
}

// ---- The "Debug" window ----

void debug_close(int, int) {
    int id = g_debug_window;
    g_debug_window = -1;
    g_debug_close_button = -1;
    win_remove(id);
}

// Still the window made here: its Close button is still in it with its callback.
bool debug_window_alive() {
    if (g_debug_window == -1) return false;
    Window* w = nullptr;
    Button* close = win_find_button(g_debug_close_button, &w);
    return close != nullptr && w != nullptr && w->id == g_debug_window &&
           close->on_release == debug_close;
}

int debug_make_window() {
    int id =
        win_add(kDebugX, kDebugY, kDebugWidth, kDebugHeight, kColorWindowBackground, kWinStayOnTop);
    if (id == -1) return -1;
    int line = text_line_height();
    win_draw_frame(id);
    win_print_text(id, "Debug", 0, 8 + (284 - string_width("Debug")) / 2, 8,
                   kColorSchemeLabel | kTextNoFill);
    draw_sunken(id, 7, 7, 292, line + 8);
    win_fill_rect(id, kDebugTextLeft, kDebugTextTop, kDebugTextWidth, kDebugTextHeight,
                  kColorSchemeBackground);
    draw_sunken(id, kDebugTextLeft - 1, kDebugTextTop - 1, kDebugTextRight, kDebugTextBottom);

    int close_x = (kDebugWidth - (string_width("Close") + 16)) / 2;
    int close =
        button_add_text(id, close_x, bottom_line_y(kDebugHeight), -1, -1, -1, -1, "Close", 0);
    if (close == -1 || button_set_callbacks(close, nullptr, nullptr, nullptr, debug_close) == -1 ||
        add_area_button(id, 8, 8, 284, line, -1, -1, kButtonDragsWindow) == -1) {
        win_remove(id);
        return -1;
    }
    g_debug_window = id;
    g_debug_close_button = close;
    g_debug_x = kDebugTextLeft;
    g_debug_y = kDebugTextTop;
    return id;
}

void debug_scroll(Window* w, int line) {
    int keep = kDebugTextHeight - line;
    for (int row = 0; row < keep; ++row) {
        unsigned char* to = w->buffer + (kDebugTextTop + row) * w->width + kDebugTextLeft;
        std::memmove(to, to + line * w->width, kDebugTextWidth);
    }
    win_fill_rect(w->id, kDebugTextLeft, kDebugTextTop + max_int(keep, 0), kDebugTextWidth,
                  min_int(line, kDebugTextHeight), kColorSchemeBackground);
}

void debug_new_line(Window* w, int line) {
    g_debug_x = kDebugTextLeft;
    g_debug_y += line;
    while (g_debug_y + line > kDebugTextBottom && g_debug_y > kDebugTextTop) {
        debug_scroll(w, line);
        g_debug_y -= line;
    }
}

}  // namespace

// ---- Helpers ----

int win_find_first_letter(int key, const char* const* items, int count) {
    if (items == nullptr) return -1;
    if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
    for (int i = 0; i < count; ++i) {
        int first = static_cast<unsigned char>(text_or_empty(items[i])[0]);
        if (first == key || first == key - 32) return i;
    }
    return -1;
}

int win_widest_string(const char* const* strings, int count) {
    if (strings == nullptr) return 0;
    int widest = 0;
    for (int i = 0; i < count; ++i) widest = max_int(widest, string_width(strings[i]));
    return widest;
}

// ---- Menu bars ----

int win_add_menu_bar(int window, int x, int y, int width, int height, ColorCode text_colour,
                     ColorCode background_colour) {
    Window* w = win_get(window);
    if (w == nullptr || w->menu_bar != nullptr) return -1;
    if (x < 0 || y < 0 || width <= 0 || height <= 0 ||
        static_cast<long long>(x) + width > w->width ||
        static_cast<long long>(y) + height > w->height) {
        return -1;
    }
    MenuBar* bar = static_cast<MenuBar*>(internal_malloc(sizeof(MenuBar)));
    if (bar == nullptr) return -1;
    std::memset(bar, 0, sizeof *bar);
    bar->window = window;
    bar->rect = Rect{x, y, x + width - 1, y + height - 1};
    bar->pulldown_count = 0;
    bar->text_colour = text_colour;
    bar->background_colour = background_colour;
    w->menu_bar = bar;
    win_fill_rect(window, x, y, width, height, background_colour);
    win_draw_rect(window, x, y, x + width - 1, y + height - 1, text_colour & 0xFFFF);
    return 0;
}

int win_add_menu_pulldown(int window, int x, const char* title, int hot_key, int item_count,
                          const char* const* items, ColorCode text_colour, ColorCode fill_colour) {
    Window* w = win_get(window);
    if (w == nullptr || w->menu_bar == nullptr) return -1;
    MenuBar* bar = w->menu_bar;
    if (bar->pulldown_count >= kMenuMaxPulldowns || item_count < 0 ||
        (items == nullptr && item_count > 0)) {
        return -1;
    }
    title = text_or_empty(title);
    int line = text_line_height();
    int bar_height = bar->rect.bottom - bar->rect.top + 1;
    Rect t;
    t.left = bar->rect.left + x;
    t.top = bar->rect.top + (bar_height - line) / 2;
    t.right = t.left + string_width(title) - 1;
    t.bottom = t.top + line - 1;
    if (x < 0 || t.right < t.left || t.top < bar->rect.top || t.right > bar->rect.right ||
        t.bottom > bar->rect.bottom) {
        return -1;
    }
    int button = add_area_button(window, t.left, t.top, t.right - t.left + 1, line, -1, hot_key, 0);
    if (button == -1) return -1;
    win_print_text(window, title, 0, t.left, t.top, bar->text_colour | kTextNoFill);

    MenuPulldown& p = bar->pulldowns[bar->pulldown_count++];
    p.title_rect = t;
    p.hot_key = hot_key;
    p.item_count = item_count;
    p.items = items;
    p.text_colour = text_colour;
    p.fill_colour = fill_colour;
    p.button_id = button;
    return 0;
}

void win_remove_menu_bar(int window) {
    Window* w = win_get(window);
    if (w == nullptr || w->menu_bar == nullptr) return;
    MenuBar* bar = w->menu_bar;
    // An open pull-down of this bar has nothing left to return to.
    if (g_open_bar == bar) g_open_bar = nullptr;
    w->menu_bar = nullptr;
    for (int i = 0; i < bar->pulldown_count; ++i) button_remove(bar->pulldowns[i].button_id);
    const Rect& r = bar->rect;
    win_fill_rect(window, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, w->colour);
    internal_free(bar);
}

// STUB: the pull-down lists have not landed; no hot key ever replaces the code.
int win_check_menu_keys(int code) { return win_active() != 0 ? code : -1; }

// ---- The "Debug" window ----

namespace {

int debug_print_into_window(const char* text) {
    if (!debug_window_alive() && debug_make_window() == -1) return -1;
    Window* w = win_get(g_debug_window);
    int line = text_line_height();
    for (const char* s = text; *s != 0; ++s) {
        int c = static_cast<unsigned char>(*s);
        if (c == '\n') {
            debug_new_line(w, line);
            continue;
        }
        int glyph = text_glyph_width(c);
        if (g_debug_x + glyph > kDebugTextRight) debug_new_line(w, line);
        char one[2] = {static_cast<char>(c), 0};
        win_print_text(g_debug_window, one, 0, g_debug_x, g_debug_y,
                       kColorSchemeLabel | kTextNoFill);
        g_debug_x += glyph + text_letter_spacing();
    }
    win_refresh(g_debug_window);
    return 0;
}

}  // namespace

int win_debug_print(const char* text) {
    if (win_active() == 0 || text == nullptr || g_debug_printing) return -1;
    g_debug_printing = true;
    int result = debug_print_into_window(text);
    g_debug_printing = false;
    return result;
}
