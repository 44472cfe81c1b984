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
    return deliver(&e);
}
