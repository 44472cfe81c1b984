// Test control of the DirectInput stand-in: host key and mouse events made up
// for the main window, the lock keys' toggles and failures of the input calls.
#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/plat_internal.h"
#include "platform/plat_test.h"
#include "platform/win32.h"

namespace {

std::vector<std::string> g_failing;

bool same_folded(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Made-up events go through the host's queue and are taken from it at once,
// so that they meet the stand-in exactly where real ones do.
int deliver(SDL_Event* e) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return -1;
    if (SDL_PushEvent(e) < 0) return -1;
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    return 0;
}

}  // namespace

bool plat_switch_take_dinput_failure(const char* device, const char* operation) {
    std::string plain = operation;
    std::string qualified = std::string(device) + ":" + operation;
    for (size_t i = 0; i < g_failing.size(); ++i) {
        if (same_folded(g_failing[i], plain) || same_folded(g_failing[i], qualified)) {
            g_failing.erase(g_failing.begin() + long(i));
            return true;
        }
    }
    return false;
}

void plat_test_fail_dinput(const char* operation) {
    if (operation == nullptr) {
        g_failing.clear();
    } else {
        g_failing.emplace_back(operation);
    }
}

int plat_test_dinput_objects() { return plat_dinput_live_objects(); }

void plat_test_set_lock_keys(int caps_lock, int num_lock, int scroll_lock) {
    plat_dinput_set_lock_keys(caps_lock != 0, num_lock != 0, scroll_lock != 0);
}

namespace {

bool key_event(int key, int state, SDL_Event* out) {
    int scancode = plat_dinput_scancode_of(key);
    if (scancode == 0 || state < 0 || state > 2) return false;
    bool down = state != 0;
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.timestamp = SDL_GetTicks();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = state == 2 ? 1 : 0;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
    // A repeat moves no key, so it changes no modifier either.
    e.key.keysym.mod =
        state == 2 ? plat_dinput_modifiers_after(0, false) : plat_dinput_modifiers_after(key, down);
    *out = e;
    return true;
}

}  // namespace

int plat_test_post_key(int key, int state) {
    SDL_Event e;
    if (!key_event(key, state, &e)) return -1;
    return deliver(&e);
}

int plat_test_queue_key(int key, int state) {
    SDL_Event e;
    if (!key_event(key, state, &e) || SDL_WasInit(SDL_INIT_VIDEO) == 0) return -1;
    return SDL_PushEvent(&e) < 0 ? -1 : 0;
}

int plat_test_post_mouse_motion(int dx, int dy) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEMOTION;
    e.motion.timestamp = SDL_GetTicks();
    // No window: the motion is taken as it is, without the window's scale.
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return deliver(&e);
}

namespace {

// The host's pointer as the made-up events have put it, and the buttons held.
struct Pointer {
    bool over = false;
    int x = 0;
    int y = 0;
    Uint32 buttons = 0;
};
Pointer g_pointer;

int window_event(Uint32 window, Uint8 what) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_WINDOWEVENT;
    e.window.timestamp = SDL_GetTicks();
    e.window.windowID = window;
    e.window.event = what;
    return deliver(&e);
}

// A motion report of the host over the window: where the pointer is, and how
// far it went from the last report (nothing on entering).
int pointer_at(Uint32 window, int x, int y, bool entering) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEMOTION;
    e.motion.timestamp = SDL_GetTicks();
    e.motion.windowID = window;
    e.motion.state = g_pointer.buttons;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = entering ? 0 : x - g_pointer.x;
    e.motion.yrel = entering ? 0 : y - g_pointer.y;
    g_pointer.x = x;
    g_pointer.y = y;
    return deliver(&e);
}

}  // namespace

int plat_test_move_host_pointer(int x, int y) {
    Uint32 window = plat_display_main_window_id();
    if (window == 0 || SDL_WasInit(SDL_INIT_VIDEO) == 0) return -1;
    int width = 0, height = 0, bits = 0;
    plat_display_get_mode(&width, &height, &bits);
    bool inside = x >= 0 && y >= 0 && x < width && y < height;
    if (inside || (g_pointer.over && g_pointer.buttons != 0)) {
        bool entering = !g_pointer.over;
        if (entering && window_event(window, SDL_WINDOWEVENT_ENTER) != 0) return -1;
        g_pointer.over = true;
        return pointer_at(window, x, y, entering);
    }
    if (!g_pointer.over) return 0;
    // The host's last word on a pointer that leaves is the window's edge.
    int edge_x = x < 0 ? 0 : x >= width ? width - 1 : x;
    int edge_y = y < 0 ? 0 : y >= height ? height - 1 : y;
    if ((edge_x != g_pointer.x || edge_y != g_pointer.y) &&
        pointer_at(window, edge_x, edge_y, false) != 0) {
        return -1;
    }
    g_pointer.over = false;
    return window_event(window, SDL_WINDOWEVENT_LEAVE);
}

int plat_test_host_pointer_shown() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return -1;
    return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE ? 1 : 0;
}

int plat_test_post_mouse_button(int button, int down) {
    static const Uint8 kButtons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
    if (button < 0 || button > 2) return -1;
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.timestamp = SDL_GetTicks();
    e.button.button = kButtons[button];
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    Uint32 mask = SDL_BUTTON(kButtons[button]);
    g_pointer.buttons = down ? g_pointer.buttons | mask : g_pointer.buttons & ~mask;
    if (deliver(&e) != 0) return -1;
    // Let go outside the window, the pointer the button kept leaves it.
    Uint32 window = plat_display_main_window_id();
    int width = 0, height = 0, bits = 0;
    plat_display_get_mode(&width, &height, &bits);
    bool outside = g_pointer.x < 0 || g_pointer.y < 0 || g_pointer.x >= width ||
                   g_pointer.y >= height;
    if (!down && g_pointer.buttons == 0 && g_pointer.over && outside && window != 0) {
        g_pointer.over = false;
        return window_event(window, SDL_WINDOWEVENT_LEAVE);
    }
    return 0;
}
