/*
 * Shows short messages in windows of their own and takes them away when their time is up or on a
 * click. msgwin_show fills a free place on the screen and appends an entry to a ring kept in order
 * of creation, so expiry can work from the oldest entry and stop at the first that is still young.
 * The background process is registered while the ring holds an entry and dropped when the last one
 * goes. msgwin_init must come first, since it lays out the places and takes the margin and line
 * height.
 */
#include "plib/zeb/msgwin.h"

#include "plib/input.h"
#include "plib/screen.h"
#include "plib/text.h"
#include "plib/zeb/button.h"
#include "plib/zeb/win.h"
#include "plib/zeb/windraw.h"

namespace {

constexpr int kDefaultLifetime = 3000;

struct Place {
    bool used;
    int top;
};

// One shown message. The button tells our window from a later one that got
// the same id after ours was removed behind our back.
struct Entry {
    unsigned int created;
    int window;
    int button;
    int place;
};

int g_lifetime = kDefaultLifetime;
Place g_places[kMsgwinMaxMessages];
int g_margin = 10;
int g_height = 0;
int g_centre_x = 0;

// A ring: head is the next entry to fill, tail the oldest or -1 when empty;
// head meeting tail means full.
Entry g_queue[kMsgwinMaxMessages];
int g_head = 0;
int g_tail = -1;
bool g_processing = false;

int next_slot(int i) { return (i + 1) % kMsgwinMaxMessages; }
int previous_slot(int i) { return (i + kMsgwinMaxMessages - 1) % kMsgwinMaxMessages; }

void process();

// Called just after tail has moved on, where tail meeting head means empty; after an append the
// same meeting means full.
void reset_when_empty() {
    if (g_tail != g_head) return;
    g_head = 0;
    g_tail = -1;
    input_remove_background_process(process);
}

void remove_window_of(const Entry& e) {
    if (button_get_window(e.button) == e.window) win_remove(e.window);
    g_places[e.place].used = false;
}

void remove_oldest() {
    remove_window_of(g_queue[g_tail]);
    g_tail = next_slot(g_tail);
    reset_when_empty();
}

// The older entries move up one slot to close the gap.
void remove_at(int index) {
    remove_window_of(g_queue[index]);
    // With tail 0 and index 2, entry 1 goes to slot 2 and entry 0 to slot 1; tail then becomes 1
    // and the order of creation is kept.
    for (int i = index; i != g_tail; i = previous_slot(i)) g_queue[i] = g_queue[previous_slot(i)];
    g_tail = next_slot(g_tail);
    reset_when_empty();
}

void process() {
    // A nested call made while a window is being removed returns at once, so the outer loop alone
    // expires entries.
    if (g_processing) return;
    g_processing = true;
    while (g_tail != -1 && timer_elapsed_since(g_queue[g_tail].created) >= unsigned(g_lifetime)) {
        remove_oldest();
    }
    g_processing = false;
}

void on_click(int button_id, int) {
    if (g_tail == -1) return;
    int window = button_get_window(button_id);
    int i = g_tail;
    do {
        if (g_queue[i].window == window && g_queue[i].button == button_id) {
            remove_at(i);
            return;
        }
        i = next_slot(i);
    } while (i != g_head);
}

}  // namespace

void msgwin_init() {
    g_lifetime = kDefaultLifetime;
    g_head = 0;
    g_tail = -1;
    g_processing = false;
    int bottom = screen_rect.bottom;
    // With bottom 479 the tops are 119, 178, 237, 296 and 355.
    for (int k = 0; k < kMsgwinMaxMessages; ++k)
        g_places[k] = Place{false, bottom / 4 + k * (bottom / 8)};
    g_margin = bottom > 478 ? 16 : 10;
    g_height = text_line_height() + 2 * g_margin;
    g_centre_x = screen_rect.right / 2;
}

void msgwin_exit() {
    input_remove_background_process(process);
    while (g_tail != -1) remove_oldest();
}

void msgwin_set_lifetime(int ms) { g_lifetime = ms < 0 ? 0 : ms; }

int msgwin_show(const char* text, int colour) {
    if (!win_active() || text == nullptr || g_head == g_tail) return -1;
    int place = 0;
    while (place < kMsgwinMaxMessages && g_places[place].used) ++place;
    if (place == kMsgwinMaxMessages) return -1;

    int width = text_string_width(text) + 2 * g_margin;
    int window = win_add(g_centre_x - width / 2, g_places[place].top, width, g_height,
                         kColorSchemeBackground, kWinStayOnTop);
    if (window == -1) return -1;
    win_draw_frame(window);
    win_print_text(window, text, 0, g_margin, g_margin, colour);
    int button =
        button_add(window, 0, 0, width, g_height, -1, -1, -1, -1, nullptr, nullptr, nullptr, 0);
    if (button == -1) {
        win_remove(window);
        return -1;
    }
    button_set_callbacks(button, nullptr, nullptr, nullptr, on_click);
    win_refresh(window);

    g_places[place].used = true;
    g_queue[g_head] = Entry{timer_get_ticks(), window, button, place};
    g_head = next_slot(g_head);
    // Emptying the ring put head back to 0, so the first entry has just gone into slot 0.
    if (g_tail == -1) {
        g_tail = 0;
        input_add_background_process(process);
    }
    return 0;
}
