#include "platform/dinput.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "platform/plat_internal.h"

// Our own identifiers; only their equality matters.
const GUID GUID_SysMouse = {0x6D4C3A01u, 0x5359, 0x4D53, {'s', 'y', 's', 'm', 'o', 'u', 's', 'e'}};
const GUID GUID_SysKeyboard = {
    0x6D4C3A02u, 0x5359, 0x4B42, {'s', 'y', 's', 'k', 'e', 'y', 'b', 'd'}};

const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), sizeof(DIMOUSESTATE)};
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 256};

namespace {

// The most records a keyboard buffer may be asked to hold.
constexpr DWORD kMaxBufferSize = 1024;

enum class Kind { kMouse, kKeyboard };

struct InputImpl : DirectInput {
    ULONG refs = 1;
};

struct DeviceImpl : DirectInputDevice {
    ULONG refs = 1;
    InputImpl* owner = nullptr;
    Kind kind = Kind::kMouse;
    HWND window = nullptr;
    DWORD level = 0;  // 0: none set, which acts as non-exclusive background
    bool format_set = false;
    bool acquired = false;
    bool lost = false;  // taken away with the focus
    // Keyboard: the buffer.
    DWORD buffer_size = 0;
    std::deque<DIDEVICEOBJECTDATA> records;
    bool overflow = false;
    // Mouse: motion since the last read and buttons pressed since then; the
    // motion of the host's pointer over a window apart from the rest.
    LONG dx = 0;
    LONG dy = 0;
    LONG window_dx = 0;
    LONG window_dy = 0;
    BYTE pressed = 0;
};

std::vector<InputImpl*> g_inputs;
std::vector<DeviceImpl*> g_devices;

// The program's window has the host's focus. It has from the start: a new
// window is where the user's input goes until the host says otherwise.
bool g_focused = true;

bool g_key_down[256];
bool g_toggles_known = false;
bool g_caps = false;
bool g_num = false;
bool g_scroll = false;
bool g_button_down[3];
DWORD g_sequence = 0;

// ---- The host's pointer and the program's ----
// Over a window the host says where its pointer is, not how far the hand
// moved, and it says nothing while the pointer is elsewhere. The program moves
// a pointer of its own by the mouse's relative motion, scaled by its
// sensitivity and held to the screen, and tells the system where that pointer
// stands (SetCursorPos) after each read and each move. So after each move of
// the host's pointer the mouse reports the motion that carries the program's
// pointer under it, and goes on doing so until the pointer has arrived; a
// pointer the program moves itself stays where it put it until the host's
// moves again. Motion without a window (the tests' made-up motion) counts as
// it comes, and so does all motion until the program first says where its
// pointer is.

struct HostPointer {
    bool known = false;  // the host has said where its pointer is
    bool over = false;   // between entering the window and leaving it
    int x = 0;           // display pixels; outside the display while a held
    int y = 0;           // button keeps the pointer to the window
    int previous_x = 0;
    int previous_y = 0;
};
HostPointer g_host;

// Where the program's pointer is to go, while it has not arrived.
bool g_target_set = false;
int g_target_x = 0;
int g_target_y = 0;

// The program's pointer as SetCursorPos placed it last.
bool g_cursor_known = false;
int g_cursor_x = 0;
int g_cursor_y = 0;

// A read that reported motion towards the target, until the program says
// where that motion took its pointer.
struct ReadAnswer {
    bool waiting = false;
    int dx = 0;
    int dy = 0;
    int from_x = 0;
    int from_y = 0;
};
ReadAnswer g_read;

// The program's sensitivity: what it makes of a motion of n is the whole part
// of n times a scale in [g_scale_low, g_scale_high), learnt from where its
// pointer went. It starts as the program's own default, 1.
constexpr double kScaleDefault = 1.0;
constexpr double kScaleSpan = 1e-9;
// The program takes no sensitivity of 2 or more; below the least here a
// motion across the screen would not fit the 16 bits it moves its pointer by.
constexpr double kScaleLeast = 1.0 / 32;
constexpr double kScaleMost = 2.0;
double g_scale_low = kScaleDefault;
double g_scale_high = kScaleDefault + kScaleSpan;

struct Size {
    int width;
    int height;
};

Size display_size() {
    int width = 0, height = 0, bits = 0;
    plat_display_get_mode(&width, &height, &bits);
    return {width, height};
}

int clamped(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

void aim_at(int x, int y, int margin) {
    Size display = display_size();
    g_target_x = clamped(x, margin, std::max(margin, display.width - 1 - margin));
    g_target_y = clamped(y, margin, std::max(margin, display.height - 1 - margin));
    g_target_set = !g_cursor_known || g_cursor_x != g_target_x || g_cursor_y != g_target_y;
}

// The motion that moves the program's pointer by error, or as far towards it
// as can be sure not to go past it at every scale still possible.
LONG motion_for(int error) {
    if (error == 0) return 0;
    double distance = error < 0 ? -double(error) : double(error);
    // The least that gets there at the lowest scale gets there at all...
    double motion = std::ceil(distance / g_scale_low - kScaleSpan);
    // ...and goes past at a scale near the highest when it comes to
    // distance + 1 there; then the most that stays short at every scale.
    if (motion * g_scale_high > distance + 1 + kScaleSpan) {
        motion = std::max(1.0, std::floor((distance + 1) / g_scale_high + kScaleSpan));
    }
    return error < 0 ? -LONG(motion) : LONG(motion);
}

// A motion of `motion` moved the program's pointer by `moved` to `now` on an
// axis `size` pixels long.
void learn_scale(int motion, int moved, int now, int size) {
    if (motion == 0 || moved == 0 || (motion < 0) != (moved < 0)) return;
    // At the screen's edge the pointer may have been held back.
    if (now <= 0 || now >= size - 1) return;
    double m = std::abs(double(motion));
    double n = std::abs(double(moved));
    if (n > kScaleMost * m) return;
    double low = std::max(kScaleLeast, n / m);
    double high = std::min(kScaleMost, (n + 1) / m);
    if (low >= high) return;
    double both_low = std::max(g_scale_low, low);
    double both_high = std::min(g_scale_high, high);
    if (both_low < both_high) {
        low = both_low;
        high = both_high;
    }
    // Else the sensitivity changed: what was learnt before no longer holds.
    // The program's default is what it mostly has; while what was seen
    // allows it, it is taken.
    if (low <= kScaleDefault && kScaleDefault < high) {
        low = kScaleDefault;
        high = kScaleDefault + kScaleSpan;
    }
    g_scale_low = low;
    g_scale_high = high;
}

void host_pointer_moved(const SDL_MouseMotionEvent& m) {
    // Entering, there is no place before this one over the window.
    g_host.previous_x = g_host.over ? g_host.x : m.x;
    g_host.previous_y = g_host.over ? g_host.y : m.y;
    g_host.x = m.x;
    g_host.y = m.y;
    g_host.known = true;
    g_host.over = true;
    aim_at(m.x, m.y, 0);
}

// The host reports a pointer that leaves last at the window's edge, however
// far off it went; the program's pointer stays where the host's was before
// that, off the edge, so that the map does not scroll while it is away. One
// that a held button kept to the window is reported where it went, and stays
// at the edge nearest.
void host_pointer_left() {
    g_host.over = false;
    if (!g_host.known) return;
    Size display = display_size();
    int x = g_host.x, y = g_host.y;
    bool outside = x < 0 || y < 0 || x >= display.width || y >= display.height;
    bool edge = x == 0 || y == 0 || x == display.width - 1 || y == display.height - 1;
    if (edge && !outside) {
        x = g_host.previous_x;
        y = g_host.previous_y;
    }
    aim_at(x, y, 1);
}

InputImpl* impl(DirectInput* p) { return static_cast<InputImpl*>(p); }
DeviceImpl* impl(DirectInputDevice* p) { return static_cast<DeviceImpl*>(p); }

const char* name_of(const DeviceImpl* d) { return d->kind == Kind::kMouse ? "mouse" : "keyboard"; }

// Key numbers by the host's key positions. The keys of the separate blocks
// take the numbers from 0x80 up, as their classic scan codes after 0xE0.
struct KeyPlace {
    SDL_Scancode scancode;
    uint8_t key;
};

const KeyPlace kKeyPlaces[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    // The key beside Enter on international keyboards sits where the US
    // backslash does.
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65},
    {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},  // kana
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},  // convert
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},  // no convert
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},  // yen
    {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_KP_COMMA, 0xB3},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},
    {SDL_SCANCODE_POWER, 0xDE},
    {SDL_SCANCODE_SLEEP, 0xDF},
};

int key_of_scancode(SDL_Scancode scancode) {
    for (const KeyPlace& p : kKeyPlaces) {
        if (p.scancode == scancode) return p.key;
    }
    return 0;
}

// Virtual keys whose state GetKeyState reports, with their key numbers.
struct VirtualKeyPlace {
    int virtual_key;
    uint8_t keys[2];  // 0: none
};

const VirtualKeyPlace kVirtualKeys[] = {
    {int(VK_BACK), {0x0E, 0}},     {int(VK_TAB), {0x0F, 0}},        {int(VK_RETURN), {0x1C, 0x9C}},
    {int(VK_SHIFT), {0x2A, 0x36}}, {int(VK_CONTROL), {0x1D, 0x9D}}, {int(VK_MENU), {0x38, 0xB8}},
    {int(VK_CAPITAL), {0x3A, 0}},  {int(VK_ESCAPE), {0x01, 0}},     {int(VK_SPACE), {0x39, 0}},
    {int(VK_LEFT), {0xCB, 0}},     {int(VK_UP), {0xC8, 0}},         {int(VK_RIGHT), {0xCD, 0}},
    {int(VK_DOWN), {0xD0, 0}},     {int(VK_DELETE), {0xD3, 0}},     {int(VK_NUMLOCK), {0x45, 0}},
    {int(VK_SCROLL), {0x46, 0}},
};

// Letters and digits are their upper-case characters as virtual keys.
const char kLetterRows[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";

void key_numbers_of_virtual_key(int vk, uint8_t out[2]) {
    out[0] = out[1] = 0;
    for (const VirtualKeyPlace& v : kVirtualKeys) {
        if (v.virtual_key == vk) {
            out[0] = v.keys[0];
            out[1] = v.keys[1];
            return;
        }
    }
    if (vk >= '1' && vk <= '9') out[0] = uint8_t(0x02 + (vk - '1'));
    if (vk == '0') out[0] = 0x0B;
    if (vk >= int(VK_F1) && vk < int(VK_F1) + 10) out[0] = uint8_t(0x3B + (vk - int(VK_F1)));
    if (vk == int(VK_F1) + 10) out[0] = 0x57;
    if (vk == int(VK_F1) + 11) out[0] = 0x58;
    if (vk >= 'A' && vk <= 'Z') {
        for (size_t i = 0; i < sizeof kLetterRows; ++i) {
            if (kLetterRows[i] == vk) out[0] = uint8_t(0x10 + i);
        }
    }
}

void learn_toggles() {
    if (g_toggles_known) return;
    SDL_Keymod mod = SDL_GetModState();
    g_caps = (mod & KMOD_CAPS) != 0;
    g_num = (mod & KMOD_NUM) != 0;
    g_scroll = (mod & KMOD_SCROLL) != 0;
    g_toggles_known = true;
}

bool foreground(const DeviceImpl* d) { return (d->level & DISCL_FOREGROUND) != 0; }
bool exclusive(const DeviceImpl* d) { return (d->level & DISCL_EXCLUSIVE) != 0; }

template <typename T>
void unlist(std::vector<T*>* list, T* item) {
    for (size_t i = 0; i < list->size(); ++i) {
        if ((*list)[i] == item) {
            list->erase(list->begin() + long(i));
            return;
        }
    }
}

void drop_input(InputImpl* input) {
    if (--input->refs != 0) return;
    unlist(&g_inputs, input);
    delete input;
}

void destroy_device(DeviceImpl* d) {
    unlist(&g_devices, d);
    InputImpl* owner = d->owner;
    delete d;
    drop_input(owner);
}

// What the program has not released goes back with the process.
struct ReleaseAtExit {
    ~ReleaseAtExit() {
        for (DeviceImpl* d : g_devices) delete d;
        for (InputImpl* i : g_inputs) delete i;
        g_devices.clear();
        g_inputs.clear();
    }
} g_release_at_exit;

void take_focus_away() {
    // A button let go over another window is never reported here.
    for (bool& down : g_button_down) down = false;
    for (DeviceImpl* d : g_devices) {
        if (d->acquired && foreground(d)) {
            d->acquired = false;
            d->lost = true;
        }
    }
}

void key_moved(int key, bool down) {
    for (DeviceImpl* d : g_devices) {
        if (d->kind != Kind::kKeyboard || !d->acquired) continue;
        if (d->records.size() >= d->buffer_size) {
            d->overflow = true;
            continue;
        }
        DIDEVICEOBJECTDATA r = {};
        r.dwOfs = DWORD(key);
        r.dwData = down ? 0x80u : 0u;
        r.dwTimeStamp = GetTickCount();
        r.dwSequence = ++g_sequence;
        d->records.push_back(r);
    }
}

int button_index(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return -1;
    }
}

void host_key(const SDL_KeyboardEvent& k) {
    int key = key_of_scancode(k.keysym.scancode);
    if (key == 0) return;
    learn_toggles();
    // The lock lights as the host reports them with each key.
    g_caps = (k.keysym.mod & KMOD_CAPS) != 0;
    g_num = (k.keysym.mod & KMOD_NUM) != 0;
    g_scroll = (k.keysym.mod & KMOD_SCROLL) != 0;
    // The host's own repeats of a held key are not device records.
    if (k.repeat != 0) return;
    bool down = k.type == SDL_KEYDOWN;
    g_key_down[key] = down;
    if (g_focused) key_moved(key, down);
}

}  // namespace

// ---- The host's side ----

void plat_dinput_host_event(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            host_key(e.key);
            break;
        case SDL_MOUSEMOTION: {
            bool over_window = e.motion.windowID != 0;
            if (over_window) host_pointer_moved(e.motion);
            if (!g_focused) break;
            for (DeviceImpl* d : g_devices) {
                if (d->kind != Kind::kMouse || !d->acquired) continue;
                (over_window ? d->window_dx : d->dx) += e.motion.xrel;
                (over_window ? d->window_dy : d->dy) += e.motion.yrel;
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int i = button_index(e.button.button);
            if (i < 0) break;
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            g_button_down[i] = down;
            if (!down || !g_focused) break;
            for (DeviceImpl* d : g_devices) {
                if (d->kind == Kind::kMouse && d->acquired) d->pressed |= BYTE(1u << i);
            }
            break;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                g_focused = false;
                take_focus_away();
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                g_focused = true;
            } else if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
                host_pointer_left();
            }
            break;
        default:
            break;
    }
}

SHORT plat_dinput_key_state(int virtual_key) {
    uint8_t keys[2];
    key_numbers_of_virtual_key(virtual_key, keys);
    int state = 0;
    if ((keys[0] != 0 && g_key_down[keys[0]]) || (keys[1] != 0 && g_key_down[keys[1]])) {
        state |= 0x8000;
    }
    learn_toggles();
    if ((virtual_key == int(VK_CAPITAL) && g_caps) || (virtual_key == int(VK_NUMLOCK) && g_num) ||
        (virtual_key == int(VK_SCROLL) && g_scroll)) {
        state |= 0x0001;
    }
    return SHORT(state);
}

int plat_dinput_scancode_of(int key) {
    if (key <= 0 || key > 255) return 0;
    for (const KeyPlace& p : kKeyPlaces) {
        if (p.key == key) return int(p.scancode);
    }
    return 0;
}

uint16_t plat_dinput_modifiers_after(int key, bool down) {
    learn_toggles();
    bool held[256];
    std::memcpy(held, g_key_down, sizeof held);
    bool caps = g_caps, num = g_num, scroll = g_scroll;
    if (key > 0 && key <= 255) {
        if (down && !held[key]) {
            if (key == int(DIK_CAPITAL)) caps = !caps;
            if (key == int(DIK_NUMLOCK)) num = !num;
            if (key == int(DIK_SCROLL)) scroll = !scroll;
        }
        held[key] = down;
    }
    int mod = 0;
    if (held[DIK_LSHIFT]) mod |= KMOD_LSHIFT;
    if (held[DIK_RSHIFT]) mod |= KMOD_RSHIFT;
    if (held[DIK_LCONTROL]) mod |= KMOD_LCTRL;
    if (held[DIK_RCONTROL]) mod |= KMOD_RCTRL;
    if (held[DIK_LMENU]) mod |= KMOD_LALT;
    if (held[DIK_RMENU]) mod |= KMOD_RALT;
    if (caps) mod |= KMOD_CAPS;
    if (num) mod |= KMOD_NUM;
    if (scroll) mod |= KMOD_SCROLL;
    return uint16_t(mod);
}

void plat_dinput_set_lock_keys(bool caps, bool num, bool scroll) {
    g_caps = caps;
    g_num = num;
    g_scroll = scroll;
    g_toggles_known = true;
}

int plat_dinput_live_objects() { return int(g_inputs.size() + g_devices.size()); }

void plat_dinput_cursor_placed(int x, int y) {
    if (g_read.waiting) {
        g_read.waiting = false;
        Size display = display_size();
        learn_scale(g_read.dx, x - g_read.from_x, x, display.width);
        learn_scale(g_read.dy, y - g_read.from_y, y, display.height);
    }
    g_cursor_known = true;
    g_cursor_x = x;
    g_cursor_y = y;
    if (g_target_set && x == g_target_x && y == g_target_y) g_target_set = false;
}

// ---- The input object ----

HRESULT DirectInputCreateA(HINSTANCE instance, DWORD version, DirectInput** object, void* outer) {
    plat_record("DirectInputCreateA(0x%x)", version);
    if (object == nullptr) return DIERR_INVALIDPARAM;
    *object = nullptr;
    if (outer != nullptr) return DIERR_NOAGGREGATION;
    if (instance == nullptr || version == 0) return DIERR_INVALIDPARAM;
    if (version > DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
    if (plat_switch_take_dinput_failure("input", "DirectInputCreateA")) return DIERR_GENERIC;
    InputImpl* input = new InputImpl;
    g_inputs.push_back(input);
    *object = input;
    return DI_OK;
}

HRESULT DirectInput::CreateDevice(const GUID& guid, DirectInputDevice** device, void* outer) {
    bool mouse = std::memcmp(&guid, &GUID_SysMouse, sizeof(GUID)) == 0;
    bool keyboard = std::memcmp(&guid, &GUID_SysKeyboard, sizeof(GUID)) == 0;
    plat_record("CreateDevice(%s)", mouse ? "mouse" : keyboard ? "keyboard" : "?");
    if (device == nullptr) return DIERR_INVALIDPARAM;
    *device = nullptr;
    if (outer != nullptr) return DIERR_NOAGGREGATION;
    if (!mouse && !keyboard) return DIERR_DEVICENOTREG;
    if (plat_switch_take_dinput_failure(mouse ? "mouse" : "keyboard", "CreateDevice")) {
        return DIERR_GENERIC;
    }
    DeviceImpl* d = new DeviceImpl;
    d->kind = mouse ? Kind::kMouse : Kind::kKeyboard;
    d->owner = impl(this);
    d->owner->refs++;
    g_devices.push_back(d);
    *device = d;
    return DI_OK;
}

ULONG DirectInput::AddRef() { return ++impl(this)->refs; }

ULONG DirectInput::Release() {
    plat_record("Release(DirectInput)");
    InputImpl* self = impl(this);
    ULONG left = self->refs - 1;
    drop_input(self);
    return left;
}

// ---- Devices ----

HRESULT DirectInputDevice::SetCooperativeLevel(HWND window, DWORD flags) {
    DeviceImpl* d = impl(this);
    plat_record("SetCooperativeLevel(%s, 0x%x)", name_of(d), flags);
    bool one_access = ((flags & DISCL_EXCLUSIVE) != 0) != ((flags & DISCL_NONEXCLUSIVE) != 0);
    bool one_place = ((flags & DISCL_FOREGROUND) != 0) != ((flags & DISCL_BACKGROUND) != 0);
    if (window == nullptr || !one_access || !one_place ||
        (flags &
         ~DWORD(DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_BACKGROUND)) != 0) {
        return DIERR_INVALIDPARAM;
    }
    if (d->acquired) return DIERR_ACQUIRED;
    if (plat_switch_take_dinput_failure(name_of(d), "SetCooperativeLevel")) return DIERR_GENERIC;
    d->window = window;
    d->level = flags;
    return DI_OK;
}

HRESULT DirectInputDevice::SetDataFormat(const DIDATAFORMAT* format) {
    DeviceImpl* d = impl(this);
    plat_record("SetDataFormat(%s, %s)", name_of(d),
                format == &c_dfDIMouse      ? "mouse"
                : format == &c_dfDIKeyboard ? "keyboard"
                                            : "?");
    const DIDATAFORMAT* own = d->kind == Kind::kMouse ? &c_dfDIMouse : &c_dfDIKeyboard;
    if (format == nullptr || format->dwSize != own->dwSize ||
        format->dwDataSize != own->dwDataSize) {
        return DIERR_INVALIDPARAM;
    }
    if (d->acquired) return DIERR_ACQUIRED;
    if (plat_switch_take_dinput_failure(name_of(d), "SetDataFormat")) return DIERR_GENERIC;
    d->format_set = true;
    return DI_OK;
}

HRESULT DirectInputDevice::SetProperty(DWORD property, const DIPROPHEADER* header) {
    DeviceImpl* d = impl(this);
    const DIPROPDWORD* value = reinterpret_cast<const DIPROPDWORD*>(header);
    plat_record("SetProperty(%s, %u, %u)", name_of(d), property,
                header != nullptr && header->dwSize == sizeof(DIPROPDWORD) ? value->dwData : 0u);
    if (header == nullptr || header->dwSize != sizeof(DIPROPDWORD) ||
        header->dwHeaderSize != sizeof(DIPROPHEADER) || header->dwHow != DIPH_DEVICE ||
        header->dwObj != 0) {
        return DIERR_INVALIDPARAM;
    }
    // Only the keyboard is read from a buffer.
    if (property != DIPROP_BUFFERSIZE || d->kind != Kind::kKeyboard ||
        value->dwData > kMaxBufferSize) {
        return DIERR_INVALIDPARAM;
    }
    if (d->acquired) return DIERR_ACQUIRED;
    if (plat_switch_take_dinput_failure(name_of(d), "SetProperty")) return DIERR_GENERIC;
    d->buffer_size = value->dwData;
    while (d->records.size() > d->buffer_size) d->records.pop_back();
    return DI_OK;
}

HRESULT DirectInputDevice::Acquire() {
    DeviceImpl* d = impl(this);
    plat_record("Acquire(%s)", name_of(d));
    if (!d->format_set) return DIERR_INVALIDPARAM;
    if (d->acquired) return S_FALSE;
    if (foreground(d) && !g_focused) return DIERR_OTHERAPPHASPRIO;
    if (d->kind == Kind::kMouse && exclusive(d)) {
        for (const DeviceImpl* other : g_devices) {
            if (other != d && other->kind == Kind::kMouse && other->acquired && exclusive(other)) {
                return DIERR_OTHERAPPHASPRIO;
            }
        }
    }
    if (plat_switch_take_dinput_failure(name_of(d), "Acquire")) return DIERR_OTHERAPPHASPRIO;
    d->acquired = true;
    d->lost = false;
    // Motion made while the device was not held does not count; where the
    // host's pointer went meanwhile still does.
    d->dx = d->dy = 0;
    d->window_dx = d->window_dy = 0;
    d->pressed = 0;
    return DI_OK;
}

HRESULT DirectInputDevice::Unacquire() {
    DeviceImpl* d = impl(this);
    plat_record("Unacquire(%s)", name_of(d));
    if (!d->acquired) return DI_NOEFFECT;
    d->acquired = false;
    return DI_OK;
}

HRESULT DirectInputDevice::GetDeviceState(DWORD size, void* data) {
    DeviceImpl* d = impl(this);
    plat_record("GetDeviceState(%s, %u)", name_of(d), size);
    plat_display_hand_back();
    // The keyboard's whole-state read is not offered: the program reads its
    // keyboard from the buffer.
    if (data == nullptr || d->kind != Kind::kMouse || size != sizeof(DIMOUSESTATE)) {
        return DIERR_INVALIDPARAM;
    }
    if (!d->acquired) return d->lost ? DIERR_INPUTLOST : DIERR_NOTACQUIRED;
    if (plat_switch_take_dinput_failure(name_of(d), "GetDeviceState")) return DIERR_INPUTLOST;
    plat_host_input_arrive();
    DIMOUSESTATE state = {};
    state.lX = d->dx;
    state.lY = d->dy;
    g_read.waiting = false;
    if (!g_cursor_known) {
        state.lX += d->window_dx;
        state.lY += d->window_dy;
    } else if (g_target_set) {
        g_read.dx = motion_for(g_target_x - g_cursor_x);
        g_read.dy = motion_for(g_target_y - g_cursor_y);
        g_read.from_x = g_cursor_x;
        g_read.from_y = g_cursor_y;
        g_read.waiting = g_read.dx != 0 || g_read.dy != 0;
        state.lX += g_read.dx;
        state.lY += g_read.dy;
    }
    for (int i = 0; i < 3; ++i) {
        // A click that came and went between two reads still reads as down.
        bool down = g_button_down[i] || (d->pressed & (1u << i)) != 0;
        state.rgbButtons[i] = down ? 0x80 : 0;
    }
    d->dx = d->dy = 0;
    d->window_dx = d->window_dy = 0;
    d->pressed = 0;
    std::memcpy(data, &state, sizeof state);
    return DI_OK;
}

HRESULT DirectInputDevice::GetDeviceData(DWORD object_size, DIDEVICEOBJECTDATA* data, DWORD* count,
                                         DWORD flags) {
    DeviceImpl* d = impl(this);
    if (count != nullptr && *count == INFINITE) {
        plat_record("GetDeviceData(%s, %s, INFINITE)", name_of(d),
                    data != nullptr ? "buffer" : "NULL");
    } else {
        plat_record("GetDeviceData(%s, %s, %u)", name_of(d), data != nullptr ? "buffer" : "NULL",
                    count != nullptr ? *count : 0u);
    }
    // A read hands control back; a flush (no buffer) only discards.
    if (data != nullptr) plat_display_hand_back();
    if (d->kind != Kind::kKeyboard || d->buffer_size == 0) return DIERR_NOTBUFFERED;
    if (count == nullptr || object_size != sizeof(DIDEVICEOBJECTDATA) || flags != 0) {
        return DIERR_INVALIDPARAM;
    }
    if (!d->acquired) return d->lost ? DIERR_INPUTLOST : DIERR_NOTACQUIRED;
    if (plat_switch_take_dinput_failure(name_of(d), "GetDeviceData")) return DIERR_INPUTLOST;
    // A key released during a long stretch without reads must be in the
    // buffer behind its press, or the reader takes the key as held and
    // repeats it.
    if (data != nullptr) plat_host_input_arrive();
    DWORD n = *count;
    if (n > d->records.size()) n = DWORD(d->records.size());
    for (DWORD i = 0; i < n; ++i) {
        if (data != nullptr) data[i] = d->records.front();
        d->records.pop_front();
    }
    *count = n;
    HRESULT result = d->overflow ? DI_BUFFEROVERFLOW : DI_OK;
    d->overflow = false;
    return result;
}

ULONG DirectInputDevice::AddRef() { return ++impl(this)->refs; }

ULONG DirectInputDevice::Release() {
    DeviceImpl* d = impl(this);
    plat_record("Release(%s)", name_of(d));
    ULONG left = --d->refs;
    if (left == 0) destroy_device(d);
    return left;
}
