#include "platform/win32.h"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ddraw.h"
#include "platform/dinput.h"
#include "platform/dsound.h"
#include "platform/plat_internal.h"
#include "platform/plat_test.h"

struct PlatInstance {
    int unused;
};
struct PlatGdiObject {
    uint32_t colour;
};
struct PlatCursor {
    int unused;
};

struct PlatWindow {
    WNDPROC proc = nullptr;
    HBRUSH background = nullptr;
    HCURSOR class_cursor = nullptr;
    DWORD style = 0;
    DWORD ex_style = 0;
    int width = 0;  // client size in display pixels
    int height = 0;
    bool fullscreen = false;
    SDL_Window* sdl = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int texture_width = 0;
    int texture_height = 0;
    Uint32 texture_format = 0;
    bool has_picture = false;
    // The picture as last presented (rows of the frame's own bytes) and its
    // palette, so that a present converts only the rows that changed.
    std::vector<uint8_t> shown;
    uint32_t shown_palette[256] = {};
    // For each row of it, the palette entries it holds (8-bit pictures),
    // gathered only when a palette change asks whether the row shows it:
    // a row that changes at every present would gather them for nothing.
    std::vector<std::array<uint64_t, 4>> row_entries;
    std::vector<uint8_t> row_entries_known;
    // The renderer keeps what it drew between presents (the software one), so
    // that a present may draw only the changed rows again.
    bool retains = false;
    bool update_pending = false;
    bool erase_pending = false;
    RECT update = {0, 0, 0, 0};
    bool destroying = false;
};

namespace {

DWORD g_last_error = 0;

bool same_folded(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
        if (x == 0) return true;
    }
}

bool is_int_resource(LPCSTR name) { return reinterpret_cast<uintptr_t>(name) <= 0xFFFF; }

// ---- Named mutexes ----
// A named mutex is a lock held on a file named after it. The lock is taken by
// the first handle in a process; further handles in the same process share it.

struct MutexEntry {
    std::string path;  // empty for a private mutex
    int fd = -1;       // holds the lock; -1 when another process held it first
    int handles = 0;
};

struct HandleRecord {
    MutexEntry* mutex;
};

std::vector<MutexEntry*> g_mutexes;
std::vector<HandleRecord*> g_handles;

std::string encode_name(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '_' || c == '.') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    if (out.size() > 180) {
        // Long names keep a prefix and a hash of the whole, so that the file
        // name stays within the host's limit.
        uint64_t h = 1469598103934665603ull;
        for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
        char tail[24];
        std::snprintf(tail, sizeof tail, "#%016llx", static_cast<unsigned long long>(h));
        out = out.substr(0, 160) + tail;
    }
    return out;
}

// Why the program's start-up could not have what it asked the system for
// last (a lock, its own path), for the host's entry to say when the program
// then refuses to start; empty when nothing was refused.
std::string g_refusal;

void note_refusal(const std::string& why) { g_refusal = why; }

std::string host_error(int error) { return std::strerror(error); }

// The folder of the lock files: $XDG_RUNTIME_DIR, else a private folder in
// /tmp that must belong to this user.
bool lock_folder(std::string* folder) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (xdg != nullptr && xdg[0] == '/' && stat(xdg, &st) == 0 && S_ISDIR(st.st_mode)) {
        *folder = xdg;
        return true;
    }
    std::string dir = "/tmp/dunmarl2-" + std::to_string(static_cast<unsigned long>(getuid()));
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        note_refusal("cannot make the folder for the single-instance lock " + dir + ": " +
                     host_error(errno) + "; set XDG_RUNTIME_DIR to a folder of your own");
        return false;
    }
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
        note_refusal("the folder for the single-instance lock " + dir +
                     " is not a folder of this user's own; set XDG_RUNTIME_DIR to one");
        return false;
    }
    *folder = dir;
    return true;
}

bool mutex_path(const char* name, std::string* path) {
    std::string folder;
    if (!lock_folder(&folder)) return false;
    std::string ns = plat_switch_mutex_namespace();
    std::string file = "dunmarl2-mutex-";
    if (!ns.empty()) file += encode_name(ns) + "+";
    file += encode_name(name) + ".lock";
    *path = folder + "/" + file;
    return true;
}

HandleRecord* find_handle(HANDLE handle) {
    for (HandleRecord* h : g_handles) {
        if (h == handle) return h;
    }
    return nullptr;
}

// ---- DirectX libraries ----

struct Library {
    const char* name;
    const char* export_name;
    FARPROC export_proc;
    int loads;
};

Library g_libraries[] = {
    {"DDRAW.DLL", "DirectDrawCreate", reinterpret_cast<FARPROC>(&DirectDrawCreate), 0},
    {"DINPUT.DLL", "DirectInputCreateA", reinterpret_cast<FARPROC>(&DirectInputCreateA), 0},
    {"DSOUND.DLL", "DirectSoundCreate", reinterpret_cast<FARPROC>(&DirectSoundCreate), 0},
};

Library* find_library(HMODULE module) {
    for (Library& lib : g_libraries) {
        if (reinterpret_cast<HMODULE>(&lib) == module) return &lib;
    }
    return nullptr;
}

PlatInstance g_program_instance;

// ---- Video, windows and messages ----

struct WindowClass {
    std::string name;
    WNDCLASSA wc;
};

bool g_video_ready = false;
int g_mode_width = kPlatDesktopWidth;
int g_mode_height = kPlatDesktopHeight;
int g_mode_bits = kPlatDesktopBits;

std::vector<WindowClass> g_classes;
std::vector<PlatWindow*> g_windows;
std::deque<MSG> g_queue;
HWND g_focus = nullptr;

PlatGdiObject g_black_brush = {0};
PlatCursor g_arrow_cursor = {0};
int g_cursor_count = 0;
HCURSOR g_cursor = &g_arrow_cursor;

void apply_cursor() {
    if (g_video_ready) SDL_ShowCursor(g_cursor_count >= 0 && g_cursor != nullptr);
}

// ---- Presenting ----
// The window shows the primary surface as a monitor shows video memory: at a
// refresh, whether or not the program hands control back to the system. A
// changed picture is shown when the program hands control back (the message
// pump, the input reads, Sleep, a message box) or reads the clock (a wait on
// it that never hands control back: a transition, a sliding panel), at most
// once per refresh of the host display; one that has to wait for the next
// refresh is shown then if the program is waiting in the system, else at its
// next hand-back or read of the clock. The colours change in the refresh's
// vertical blank: a palette write while new colours wait to be shown waits
// for that refresh, so that each step of a fade is shown. Under a test's
// frozen clock every hand-back after a change shows it, so that tests see
// each finished picture, a read of the clock shows it only once the clock
// has moved on to a later refresh, and nothing waits.

const uint64_t kDefaultRefreshNs = 1000000000u / 60;
uint64_t g_refresh_ns = kDefaultRefreshNs;
bool g_presented = false;
uint64_t g_present_slot = 0;  // the refresh of the last present

// The host display's refresh period where the window is (60 Hz when the host
// does not say).
void note_refresh_rate(SDL_Window* window) {
    SDL_DisplayMode mode;
    int display = window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0) {
        g_refresh_ns = kDefaultRefreshNs;
    } else {
        g_refresh_ns = 1000000000u / uint64_t(mode.refresh_rate);
    }
}

// The refresh the clock stands in.
uint64_t refresh_now() { return plat_clock_ns() / g_refresh_ns; }

// Whether a refresh has come since the last present: a later one, or any
// other when the clock was changed for another (a test's).
bool refresh_came() { return !g_presented || refresh_now() != g_present_slot; }

// Presents a pending change when its refresh has come (force: at once);
// true when it did.
bool present_change(bool force) {
    if (!plat_ddraw_change_pending()) return false;
    uint64_t slot = refresh_now();
    if (!force && !plat_clock_frozen() && !refresh_came()) return false;
    plat_ddraw_present_change();
    g_presented = true;
    g_present_slot = slot;
    return true;
}

// The thread the display belongs to: the program's own, which made the
// video. Other threads (the multimedia timers') read the clock too, and
// present nothing.
std::thread::id g_display_thread;
bool g_presenting_at_read = false;

// A read of the clock: a pending change is shown once its refresh has come,
// on any clock.
void present_at_clock_read() {
    if (g_presenting_at_read || !plat_ddraw_change_pending()) return;
    if (std::this_thread::get_id() != g_display_thread) return;
    if (!refresh_came()) return;
    g_presenting_at_read = true;
    present_change(true);
    g_presenting_at_read = false;
}

// True when a change waits for a later refresh; *ns: how long until it comes.
bool change_waits(uint64_t* ns) {
    if (plat_clock_frozen() || refresh_came() || !plat_ddraw_change_pending()) return false;
    *ns = (g_present_slot + 1) * g_refresh_ns - plat_clock_ns();
    return true;
}

// ---- Waiting ----

// Whether a wait can be woken by the host's input: a display that has none
// (SDL's dummy driver) would only be asked again every millisecond.
bool headless();
bool host_input_wakes() {
    if (!g_video_ready) return false;
    static const bool wakes = !headless();
    return wakes;
}
// Every wait of the stand-in for time comes here. On the recording's clock
// the clock moves on to the wait's end at once: nothing in a playback waits
// for the wall. On the wall's clock the thread sleeps; a change that waits
// for a refresh before the end is shown when the refresh comes, not when the
// wait is over; with until_input, host input arriving ends the wait early.
// A test's frozen clock does not move: its waits pass on the wall's clock.
void wait_ns(uint64_t ns, bool until_input) {
    if (plat_clock_recording()) {
        plat_clock_move_on(DWORD((ns + 999999u) / 1000000u));
        present_change(false);
        return;
    }
    // What of the wait the program's clock stood behind already is over.
    const uint64_t end = plat_host_ns() + plat_clock_wall_wait(ns);
    for (uint64_t now = plat_host_ns(); now < end; now = plat_host_ns()) {
        uint64_t left = end - now;
        uint64_t due = 0;
        const bool refresh = change_waits(&due) && due < left;
        if (refresh) left = due;
        // The host's events wake a wait only in whole milliseconds: a
        // shorter one just sleeps.
        if (until_input && host_input_wakes() && left >= 2000000u) {
            if (SDL_WaitEventTimeout(nullptr, int(left / 1000000u)) != 0) return;
        } else {
            plat_host_sleep_ns(left);
        }
        if (refresh) present_change(false);
    }
}

// A program that finds no message again within the millisecond it found none
// in last polls faster than anything it reads can change: the thread sleeps
// until the next refresh (or until host input comes), and the program then
// sees each millisecond it slept through in its next polls, one a poll, so
// that what it does by the clock still comes when it would have come. Only on
// the wall's clock: the recording's gives each poll the time the recording
// gave it, and a test's frozen clock never moves.
void idle_poll() {
    const uint64_t ns = plat_clock_idle_poll(g_refresh_ns);
    if (ns == 0) return;
    bool by_input = false;
    if (host_input_wakes() && ns >= 2000000u) {
        by_input = SDL_WaitEventTimeout(nullptr, int(ns / 1000000u)) != 0;
    } else {
        plat_host_sleep_ns(ns);
    }
    plat_clock_idle_woken(by_input);
}

// Presents a pending change, waiting for its refresh when it must.
void present_change_when_due() {
    uint64_t ns = 0;
    if (change_waits(&ns)) wait_ns(ns, false);
    present_change(false);
}

// What the process still holds goes back to the host when it ends, as the
// system would take it back: windows (without messages), handles, the video.
// The host's windows are left to the display, which takes them back with the
// connection: the process may be ending because the display went away, and
// asking a lost display to destroy a window waits for it without end.
void release_at_exit() {
    for (PlatWindow* w : g_windows) delete w;
    g_windows.clear();
    for (HandleRecord* h : g_handles) delete h;
    g_handles.clear();
    for (MutexEntry* m : g_mutexes) {
        if (m->fd >= 0) close(m->fd);
        delete m;
    }
    g_mutexes.clear();
    // SDL itself stays up: the process ends with it, and shutting it down
    // would unload the display libraries it opened.
}

void release_at_exit_once() {
    static bool registered = false;
    if (!registered) {
        std::atexit(release_at_exit);
        registered = true;
    }
}

bool driver_is_headless(const char* driver);
bool headless_asked_for();

bool video_init() {
    if (g_video_ready) return true;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // Closing the window is the program's decision (WM_SYSCOMMAND), never SDL's.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        // Mostly a display named that cannot be reached.
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "dunmarl2: no video: %s%s%s%s\n", SDL_GetError(),
                     display != nullptr ? " (DISPLAY is \"" : "", display != nullptr ? display : "",
                     display != nullptr ? "\"; SDL_VIDEODRIVER=dummy runs without one)" : "");
        return false;
    }
    // With no driver named, the video library falls back to one without a
    // display when the display named cannot be reached: the game would run
    // where no one sees it. Only no display at all, or a headless driver
    // named, runs headless.
    if (driver_is_headless(SDL_GetCurrentVideoDriver()) && !headless_asked_for()) {
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const bool x = display != nullptr && *display != 0;
        std::fprintf(stderr, "dunmarl2: no video: the display %s\"%s\" cannot be reached (SDL_VIDEODRIVER=dummy runs without one)\n",
                     x ? "DISPLAY " : "WAYLAND_DISPLAY ", x ? display : wayland);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    g_video_ready = true;
    g_display_thread = std::this_thread::get_id();
    release_at_exit_once();
    apply_cursor();
    return true;
}

bool driver_is_headless(const char* driver) {
    return driver != nullptr && (same_folded(driver, "dummy") || same_folded(driver, "offscreen"));
}

// Whether the environment asks for a run without a display: a headless
// driver named, or no driver and no display named.
bool headless_asked_for() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && *driver != 0) return driver_is_headless(driver);
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x == nullptr || *x == 0) && (wl == nullptr || *wl == 0);
}

bool headless() {
    if (g_video_ready) return driver_is_headless(SDL_GetCurrentVideoDriver());
    return headless_asked_for();
}

bool fullscreen_wanted() {
    const char* v = std::getenv("DUNMARL2_FULLSCREEN");
    return v != nullptr && *v != 0 && std::strcmp(v, "0") != 0;
}

PlatWindow* find_window(HWND window) {
    for (PlatWindow* w : g_windows) {
        if (w == window) return w;
    }
    return nullptr;
}

PlatWindow* window_of_sdl_id(Uint32 id) {
    for (PlatWindow* w : g_windows) {
        if (w->sdl != nullptr && SDL_GetWindowID(w->sdl) == id) return w;
    }
    return nullptr;
}

PlatWindow* main_window() { return g_windows.empty() ? nullptr : g_windows.front(); }

// A GL renderer whose GL draws with the processor (a software rasterizer,
// as a virtual display has) spends several threads' time on every present
// for what the software renderer does on one, straight into the host's
// window: the window takes that one then, unless SDL_RENDER_DRIVER chose.
bool draws_on_the_processor(SDL_Renderer* renderer) {
    if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr) return false;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) {
        return false;
    }
    typedef const unsigned char* (*GetString)(unsigned int);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int kGlRenderer = 0x1F01;
    const char* name = get != nullptr ? reinterpret_cast<const char*>(get(kGlRenderer)) : nullptr;
    if (name == nullptr) return false;
    for (const char* rasterizer : {"llvmpipe", "softpipe", "Software Rasterizer"}) {
        if (std::strstr(name, rasterizer) != nullptr) return true;
    }
    return false;
}

// The largest whole multiple of the display mode that fits the host desktop.
int window_scale(int width, int height) {
    SDL_Rect r;
    if (width <= 0 || height <= 0 || SDL_GetDisplayUsableBounds(0, &r) != 0) return 1;
    return std::max(1, std::min(r.w / width, r.h / height));
}

void invalidate_all(PlatWindow* w) {
    w->update = {0, 0, w->width, w->height};
    w->update_pending = w->width > 0 && w->height > 0;
    w->erase_pending = w->update_pending;
}

// True when the picture covers the whole output, leaving no border to clear.
bool picture_fills_output(PlatWindow* w) {
    int out_w = 0, out_h = 0;
    if (!w->has_picture || w->texture == nullptr ||
        SDL_GetRendererOutputSize(w->renderer, &out_w, &out_h) != 0) {
        return false;
    }
    return out_w % w->width == 0 && out_h % w->height == 0 && out_w / w->width == out_h / w->height;
}

void show_picture(PlatWindow* w) {
    if (!picture_fills_output(w)) {
        SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
        SDL_RenderClear(w->renderer);
    }
    if (w->has_picture && w->texture != nullptr) {
        SDL_RenderCopy(w->renderer, w->texture, nullptr, nullptr);
    }
    SDL_RenderPresent(w->renderer);
}

void resize_for_mode(PlatWindow* w) {
    w->width = g_mode_width;
    w->height = g_mode_height;
    if (!w->fullscreen) {
        int scale = window_scale(w->width, w->height);
        SDL_SetWindowSize(w->sdl, w->width * scale, w->height * scale);
    }
    SDL_RenderSetLogicalSize(w->renderer, w->width, w->height);
    w->has_picture = false;
    show_picture(w);
    note_refresh_rate(w->sdl);
}

WPARAM virtual_key(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return WPARAM('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return WPARAM('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + WPARAM(key - SDLK_F1);
    switch (key) {
        case SDLK_BACKSPACE:
            return VK_BACK;
        case SDLK_TAB:
            return VK_TAB;
        case SDLK_RETURN:
            return VK_RETURN;
        case SDLK_ESCAPE:
            return VK_ESCAPE;
        case SDLK_SPACE:
            return VK_SPACE;
        case SDLK_LEFT:
            return VK_LEFT;
        case SDLK_UP:
            return VK_UP;
        case SDLK_RIGHT:
            return VK_RIGHT;
        case SDLK_DOWN:
            return VK_DOWN;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return VK_SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return VK_CONTROL;
        case SDLK_LALT:
        case SDLK_RALT:
            return VK_MENU;
        case SDLK_DELETE:
            return VK_DELETE;
        case SDLK_CAPSLOCK:
            return VK_CAPITAL;
        case SDLK_NUMLOCKCLEAR:
            return VK_NUMLOCK;
        case SDLK_SCROLLLOCK:
            return VK_SCROLL;
        default:
            return 0;
    }
}

void post(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    MSG m = {};
    m.hwnd = window;
    m.message = message;
    m.wParam = wparam;
    m.lParam = lparam;
    m.time = plat_clock_ticks();
    g_queue.push_back(m);
}

bool keyboard_hooks_discard(WPARAM virtual_key, LPARAM key_data);

// Host events become the messages the window would have been sent (activation,
// cursor) or would find in its queue (close, keys, paint).
void translate_event(const SDL_Event& e) {
    // The input devices read the keyboard and the mouse beside the messages.
    plat_dinput_host_event(e);
    switch (e.type) {
        case SDL_QUIT:
            if (PlatWindow* w = main_window()) post(w, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case SDL_WINDOWEVENT: {
            PlatWindow* w = window_of_sdl_id(e.window.windowID);
            if (w == nullptr) break;
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    SendMessageA(w, WM_ACTIVATEAPP, TRUE, 0);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    SendMessageA(w, WM_ACTIVATEAPP, FALSE, 0);
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    show_picture(w);
                    invalidate_all(w);
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    show_picture(w);
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    post(w, WM_SYSCOMMAND, SC_CLOSE, 0);
                    break;
                default:
                    break;
            }
            break;
        }
        case SDL_MOUSEMOTION: {
            PlatWindow* w = window_of_sdl_id(e.motion.windowID);
            if (w != nullptr) {
                SendMessageA(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w),
                             LPARAM(HTCLIENT | (WM_MOUSEMOVE << 16)));
            }
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            PlatWindow* w = window_of_sdl_id(e.key.windowID);
            if (w == nullptr) w = main_window();
            if (w == nullptr) break;
            bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
            bool up = e.type == SDL_KEYUP;
            UINT message = up ? (alt ? WM_SYSKEYUP : WM_KEYUP) : (alt ? WM_SYSKEYDOWN : WM_KEYDOWN);
            uint32_t data = 1;
            if (alt) data |= 1u << 29;
            if (e.key.repeat != 0 || up) data |= 1u << 30;
            if (up) data |= 1u << 31;
            WPARAM vk = virtual_key(e.key.keysym.sym);
            if (keyboard_hooks_discard(vk, LPARAM(data))) break;
            post(w, message, vk, LPARAM(data));
            break;
        }
        default:
            break;
    }
}

// A playback on the recording's clock takes none of the host's input, which
// comes when the wall has it: only what the window itself needs (painting,
// closing) reaches the program.
bool taken_in_playback(const SDL_Event& e) {
    if (e.type == SDL_QUIT) return true;
    if (e.type != SDL_WINDOWEVENT) return false;
    return e.window.event == SDL_WINDOWEVENT_EXPOSED ||
           e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_CLOSE;
}

// True when there were host events to take. The host's event source (the
// display's connection) is asked at most once a millisecond, however often
// the program looks: input has no finer time than the clock's. Events made
// in the process itself are in the queue at once.
bool pump_host_events() {
    if (!g_video_ready) return false;
    static uint64_t last_asked = UINT64_MAX;
    const uint64_t now = plat_host_ns() / 1000000u;
    if (now != last_asked) {
        last_asked = now;
        SDL_PumpEvents();
    }
    bool any = false;
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        if (!any) plat_clock_catch_up();
        any = true;
        if (!plat_clock_recording() || taken_in_playback(e)) translate_event(e);
    }
    return any;
}

bool message_in_filter(UINT message, UINT filter_min, UINT filter_max) {
    if (filter_min == 0 && filter_max == 0) return true;
    return message >= filter_min && message <= filter_max;
}

// ---- Signals ----

PlatSignalHandler g_signal_handlers[65];

void signal_trampoline(int signal_number) {
    PlatSignalHandler handler = nullptr;
    if (signal_number > 0 && signal_number < 65) handler = g_signal_handlers[signal_number];
    if (handler != nullptr) handler(signal_number);
    // The handler has had its say; the signal's own action follows.
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    raise(signal_number);
}

}  // namespace

// ---- Kernel ----

void Sleep(DWORD ms) {
    present_change(false);
    wait_ns(uint64_t(ms) * 1000000u, false);
}

void plat_display_hand_back() { present_change(false); }

void plat_display_clock_read() { present_at_clock_read(); }

void plat_display_colours_coming() {
    if (plat_clock_frozen() || !plat_ddraw_colour_change_pending()) return;
    present_change_when_due();
}

void plat_host_input_arrive() { pump_host_events(); }

DWORD GetLastError(void) { return g_last_error; }
void SetLastError(DWORD error) { g_last_error = error; }

HANDLE CreateMutexA(void*, BOOL initial_owner, LPCSTR name) {
    plat_record("CreateMutexA(%s, %d)", name != nullptr ? name : "NULL", initial_owner);
    MutexEntry* entry = nullptr;
    DWORD error = ERROR_SUCCESS;
    if (name != nullptr) {
        std::string path;
        if (!mutex_path(name, &path)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        for (MutexEntry* m : g_mutexes) {
            if (m->path == path) entry = m;
        }
        if (entry != nullptr) {
            error = ERROR_ALREADY_EXISTS;
        } else {
            int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) {
                note_refusal("cannot take the single-instance lock " + path + ": " +
                             host_error(errno));
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            entry = new MutexEntry;
            entry->path = path;
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                entry->fd = fd;
            } else {
                note_refusal("another copy of the program is running: it holds the lock " + path +
                             "; end it first, or give this copy an XDG_RUNTIME_DIR of its own");
                close(fd);
                error = ERROR_ALREADY_EXISTS;
            }
            g_mutexes.push_back(entry);
        }
    } else {
        entry = new MutexEntry;
        g_mutexes.push_back(entry);
    }
    entry->handles++;
    release_at_exit_once();
    HandleRecord* h = new HandleRecord{entry};
    g_handles.push_back(h);
    SetLastError(error);
    return h;
}

BOOL CloseHandle(HANDLE handle) {
    plat_record("CloseHandle()");
    HandleRecord* h = find_handle(handle);
    if (h == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    g_handles.erase(std::find(g_handles.begin(), g_handles.end(), h));
    MutexEntry* m = h->mutex;
    delete h;
    if (--m->handles == 0) {
        if (m->fd >= 0) close(m->fd);
        g_mutexes.erase(std::find(g_mutexes.begin(), g_mutexes.end(), m));
        delete m;
    }
    return TRUE;
}

const char* plat_start_refusal() { return g_refusal.empty() ? nullptr : g_refusal.c_str(); }

int plat_mutex_file_held(const char* name) {
    std::string path;
    if (name == nullptr || !mutex_path(name, &path)) return 0;
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return 0;
    int held = flock(fd, LOCK_EX | LOCK_NB) != 0 ? 1 : 0;
    close(fd);
    return held;
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    plat_record("GetVersionExA(%u)", info != nullptr ? info->dwOSVersionInfoSize : 0u);
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    DWORD platform_id = VER_PLATFORM_WIN32_NT, major = 4, minor = 0;
    int forced = plat_switch_windows_version(&platform_id, &major, &minor);
    if (forced < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->dwMajorVersion = major;
    info->dwMinorVersion = minor;
    info->dwBuildNumber = forced != 0 ? 0 : 1381;
    info->dwPlatformId = platform_id;
    std::snprintf(info->szCSDVersion, sizeof info->szCSDVersion, "%s",
                  forced != 0 ? "" : "Service Pack 6");
    return TRUE;
}

HMODULE LoadLibraryA(LPCSTR name) {
    plat_record("LoadLibraryA(%s)", name != nullptr ? name : "NULL");
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    for (Library& lib : g_libraries) {
        if (same_folded(lib.name, name)) {
            if (plat_switch_library_fails(name)) break;
            lib.loads++;
            return reinterpret_cast<HMODULE>(&lib);
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    Library* lib = find_library(module);
    plat_record("GetProcAddress(%s, %s)", lib != nullptr ? lib->name : "?",
                name == nullptr         ? "NULL"
                : is_int_resource(name) ? "#"
                                        : name);
    if (lib == nullptr || lib->loads == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (name == nullptr || is_int_resource(name) || std::strcmp(name, lib->export_name) != 0 ||
        plat_switch_proc_fails(name)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return lib->export_proc;
}

BOOL FreeLibrary(HMODULE module) {
    Library* lib = find_library(module);
    plat_record("FreeLibrary(%s)", lib != nullptr ? lib->name : "?");
    if (lib == nullptr || lib->loads == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    lib->loads--;
    return TRUE;
}

int plat_display_library_loads(const char* name) {
    for (Library& lib : g_libraries) {
        if (name != nullptr && same_folded(lib.name, name)) return lib.loads;
    }
    return 0;
}

HINSTANCE plat_program_instance() { return &g_program_instance; }

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    plat_record("GetModuleFileNameA(%u)", size);
    std::string path;
    if (module == nullptr || module == &g_program_instance) {
        if (const char* forced = plat_switch_module_path()) {
            path = forced;
        } else {
            char host[4096];
            ssize_t n = readlink("/proc/self/exe", host, sizeof host - 1);
            if (n <= 0) {
                note_refusal(std::string("cannot find the program's own path in /proc/self/exe: ") +
                             host_error(n < 0 ? errno : ENOENT));
                SetLastError(ERROR_INVALID_HANDLE);
                return 0;
            }
            path.assign(host, size_t(n));
        }
        std::replace(path.begin(), path.end(), '/', '\\');
    } else if (Library* lib = find_library(module)) {
        path = lib->name;
    } else {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() >= size) {
        std::memcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return DWORD(path.size());
}

// ---- User and GDI ----

ATOM RegisterClassA(const WNDCLASSA* window_class) {
    plat_record("RegisterClassA(%s, 0x%x)",
                window_class != nullptr && window_class->lpszClassName != nullptr
                    ? window_class->lpszClassName
                    : "NULL",
                window_class != nullptr ? window_class->style : 0u);
    if (window_class == nullptr || window_class->lpszClassName == nullptr ||
        is_int_resource(window_class->lpszClassName) || window_class->lpfnWndProc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    for (const WindowClass& c : g_classes) {
        if (same_folded(c.name.c_str(), window_class->lpszClassName)) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    WindowClass c;
    c.name = window_class->lpszClassName;
    c.wc = *window_class;
    c.wc.lpszClassName = nullptr;
    c.wc.lpszMenuName = nullptr;
    g_classes.push_back(c);
    return ATOM(0xC000 + g_classes.size() - 1);
}

HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND, HMENU, HINSTANCE, void*) {
    plat_record("CreateWindowExA(0x%x, %s, %s, 0x%x, %d, %d, %d, %d)", ex_style,
                class_name != nullptr && !is_int_resource(class_name) ? class_name : "NULL",
                title != nullptr ? title : "NULL", style, x, y, width, height);
    const WindowClass* cls = nullptr;
    if (class_name != nullptr && !is_int_resource(class_name)) {
        for (const WindowClass& c : g_classes) {
            if (same_folded(c.name.c_str(), class_name)) cls = &c;
        }
    }
    if (cls == nullptr) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if (!video_init()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    PlatWindow* w = new PlatWindow;
    w->proc = cls->wc.lpfnWndProc;
    w->background = cls->wc.hbrBackground;
    w->class_cursor = cls->wc.hCursor;
    w->style = style;
    w->ex_style = ex_style;
    w->width = std::max(1, width);
    w->height = std::max(1, height);
    w->fullscreen = fullscreen_wanted();
    // Created hidden and shown once its renderer exists: a renderer may
    // replace the host window it was given with one of its own kind, and a
    // window shown before that would vanish under whoever had found it.
    Uint32 flags = SDL_WINDOW_HIDDEN;
    int scale = 1;
    if (w->fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    } else {
        scale = window_scale(w->width, w->height);
    }
    w->sdl = SDL_CreateWindow(title != nullptr ? title : "", SDL_WINDOWPOS_CENTERED,
                              SDL_WINDOWPOS_CENTERED, w->width * scale, w->height * scale, flags);
    if (w->sdl != nullptr) {
        w->renderer = SDL_CreateRenderer(w->sdl, -1, 0);
        if (w->renderer != nullptr && draws_on_the_processor(w->renderer)) {
            SDL_DestroyRenderer(w->renderer);
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            w->renderer = nullptr;
        }
        if (w->renderer == nullptr)
            w->renderer = SDL_CreateRenderer(w->sdl, -1, SDL_RENDERER_SOFTWARE);
    }
    if (w->renderer == nullptr) {
        std::fprintf(stderr, "dunmarl2: cannot open a window: %s\n", SDL_GetError());
        if (w->sdl != nullptr) SDL_DestroyWindow(w->sdl);
        delete w;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    SDL_RendererInfo info;
    w->retains =
        SDL_GetRendererInfo(w->renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    SDL_RenderSetLogicalSize(w->renderer, w->width, w->height);
    if ((style & WS_VISIBLE) != 0) SDL_ShowWindow(w->sdl);
    show_picture(w);
    note_refresh_rate(w->sdl);
    g_windows.push_back(w);
    if ((style & WS_VISIBLE) != 0) invalidate_all(w);
    // The host has no screen saver request of its own: ask the window once
    // whether it lets the saver run (the default procedure says yes).
    SDL_DisableScreenSaver();
    SendMessageA(w, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
    return w;
}

BOOL DestroyWindow(HWND window) {
    plat_record("DestroyWindow()");
    PlatWindow* w = find_window(window);
    if (w == nullptr || w->destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    w->destroying = true;
    SendMessageA(w, WM_DESTROY, 0, 0);
    g_windows.erase(std::find(g_windows.begin(), g_windows.end(), w));
    g_queue.erase(
        std::remove_if(g_queue.begin(), g_queue.end(), [w](const MSG& m) { return m.hwnd == w; }),
        g_queue.end());
    if (g_focus == w) g_focus = nullptr;
    if (w->texture != nullptr) SDL_DestroyTexture(w->texture);
    SDL_DestroyRenderer(w->renderer);
    SDL_DestroyWindow(w->sdl);
    delete w;
    return TRUE;
}

BOOL UpdateWindow(HWND window) {
    plat_record("UpdateWindow()");
    PlatWindow* w = find_window(window);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (w->update_pending) SendMessageA(w, WM_PAINT, 0, 0);
    return TRUE;
}

HWND SetFocus(HWND window) {
    plat_record("SetFocus()");
    HWND previous = g_focus;
    if (window == nullptr) {
        g_focus = nullptr;
        return previous;
    }
    PlatWindow* w = find_window(window);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    SDL_RaiseWindow(w->sdl);
    g_focus = w;
    return previous;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    plat_record("SetWindowTextA(%s)", text != nullptr ? text : "NULL");
    PlatWindow* w = find_window(window);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    SDL_SetWindowTitle(w->sdl, text != nullptr ? text : "");
    return TRUE;
}

BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase) {
    PlatWindow* w = find_window(window);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!w->update_pending) {
        if (rect != nullptr) *rect = {0, 0, 0, 0};
        return FALSE;
    }
    if (rect != nullptr) *rect = w->update;
    if (erase && w->erase_pending) {
        w->erase_pending = false;
        SendMessageA(w, WM_ERASEBKGND, 0, 0);
    }
    return TRUE;
}

int ShowCursor(BOOL show) {
    g_cursor_count += show ? 1 : -1;
    plat_record("ShowCursor(%d)", show);
    apply_cursor();
    return g_cursor_count;
}

HCURSOR SetCursor(HCURSOR cursor) {
    plat_record("SetCursor(%s)", cursor != nullptr ? "cursor" : "NULL");
    HCURSOR previous = g_cursor;
    g_cursor = cursor;
    apply_cursor();
    return previous;
}

BOOL SetCursorPos(int x, int y) {
    plat_record("SetCursorPos(%d, %d)", x, y);
    plat_dinput_cursor_placed(x, y);
    return TRUE;
}

HICON LoadIconA(HINSTANCE, LPCSTR name) {
    if (is_int_resource(name)) {
        plat_record("LoadIconA(%u)", unsigned(reinterpret_cast<uintptr_t>(name)));
    } else {
        plat_record("LoadIconA(%s)", name);
    }
    // The stand-in carries no resources; a class without an icon is fine.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

HGDIOBJ GetStockObject(int object) {
    plat_record("GetStockObject(%d)", object);
    return object == BLACK_BRUSH ? &g_black_brush : nullptr;
}

int GetSystemMetrics(int index) {
    plat_record("GetSystemMetrics(%d)", index);
    switch (index) {
        case SM_CXSCREEN:
            return g_mode_width;
        case SM_CYSCREEN:
            return g_mode_height;
        default:
            return 0;
    }
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (caption == nullptr) caption = "Error";
    if (text == nullptr) text = "";
    plat_record("MessageBoxA(%s, %s, 0x%x)", caption, text, type);
    std::fprintf(stderr, "%s: %s\n", caption, text);
    if (plat_switch_capture_message_boxes() || headless()) {
        present_change(false);
        if (plat_switch_capture_message_boxes()) plat_switch_note_message_box(caption, text, type);
        return IDOK;
    }
    // The picture behind the box is the finished one.
    present_change_when_due();
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if ((type & 0xF0) == MB_ICONERROR) flags = SDL_MESSAGEBOX_ERROR;
    if ((type & 0xF0) == MB_ICONWARNING) flags = SDL_MESSAGEBOX_WARNING;
    PlatWindow* w = find_window(owner);
    // Given a window of its own, SDL's X11 box counts the window's place
    // twice where no window manager frames it, and lands at its lower
    // right, partly past its edge. A window is centred on the desktop, and
    // so is a box given none; over full screen the box keeps its window.
    SDL_Window* parent = w != nullptr && w->fullscreen ? w->sdl : nullptr;
    if (SDL_ShowSimpleMessageBox(flags, caption, text, parent) != 0) {
        return 0;
    }
    return IDOK;
}

// ---- Messages ----

BOOL PeekMessageA(MSG* msg, HWND window, UINT filter_min, UINT filter_max, UINT remove) {
    present_change(false);
    if (msg == nullptr) return FALSE;
    const bool arrived = pump_host_events();
    for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
        if ((window == nullptr || it->hwnd == window) &&
            message_in_filter(it->message, filter_min, filter_max)) {
            *msg = *it;
            if ((remove & PM_REMOVE) != 0) g_queue.erase(it);
            return TRUE;
        }
    }
    // A window whose picture must be painted again gets WM_PAINT whenever
    // nothing else is waiting; the message stays until the paint is done.
    if (message_in_filter(WM_PAINT, filter_min, filter_max)) {
        for (PlatWindow* w : g_windows) {
            if (w->update_pending && (window == nullptr || window == w)) {
                *msg = {};
                msg->hwnd = w;
                msg->message = WM_PAINT;
                msg->time = plat_clock_ticks();
                return TRUE;
            }
        }
    }
    if (!arrived) idle_poll();
    return FALSE;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filter_min, UINT filter_max) {
    if (msg == nullptr) return -1;
    if (window != nullptr && find_window(window) == nullptr) return -1;
    while (!PeekMessageA(msg, window, filter_min, filter_max, PM_REMOVE)) {
        wait_ns(g_video_ready ? 100000000u : 10000000u, true);
    }
    return msg->message == WM_QUIT ? 0 : 1;
}

BOOL TranslateMessage(const MSG* msg) {
    if (msg == nullptr) return FALSE;
    switch (msg->message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            return TRUE;
        default:
            return FALSE;
    }
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (msg == nullptr) return 0;
    PlatWindow* w = find_window(msg->hwnd);
    if (w == nullptr) return 0;
    return w->proc(w, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    PlatWindow* w = find_window(window);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return w->proc(w, message, wparam, lparam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (window != nullptr && find_window(window) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    post(window, message, wparam, lparam);
    return TRUE;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    PlatWindow* w = find_window(window);
    if (w == nullptr) return 0;
    switch (message) {
        case WM_PAINT:
            if (w->erase_pending) {
                w->erase_pending = false;
                SendMessageA(w, WM_ERASEBKGND, 0, 0);
            }
            w->update_pending = false;
            w->update = {0, 0, 0, 0};
            return 0;
        case WM_ERASEBKGND:
            // The display shows the primary surface; with a brush the
            // background counts as erased.
            return w->background != nullptr ? 1 : 0;
        case WM_SETCURSOR:
            if ((lparam & 0xFFFF) == HTCLIENT && w->class_cursor != nullptr) {
                SetCursor(w->class_cursor);
                return TRUE;
            }
            return FALSE;
        case WM_SYSCOMMAND:
            switch (wparam & 0xFFF0) {
                case SC_CLOSE:
                    SendMessageA(w, WM_CLOSE, 0, 0);
                    break;
                case SC_SCREENSAVE:
                    SDL_EnableScreenSaver();
                    break;
                default:
                    break;
            }
            return 0;
        case WM_CLOSE:
            DestroyWindow(w);
            return 0;
        default:
            return 0;
    }
}

// ---- The emulated display ----

void plat_display_get_mode(int* width, int* height, int* bits) {
    if (width != nullptr) *width = g_mode_width;
    if (height != nullptr) *height = g_mode_height;
    if (bits != nullptr) *bits = g_mode_bits;
}

void plat_display_set_mode(int width, int height, int bits) {
    bool changed = width != g_mode_width || height != g_mode_height;
    g_mode_width = width;
    g_mode_height = height;
    g_mode_bits = bits;
    for (PlatWindow* w : g_windows) {
        if (changed || w->width != width || w->height != height) resize_for_mode(w);
    }
}

namespace {

// The texture bytes a present converts before the renderer copies them on.
const int kPresentBandBytes = 128 * 1024;

Uint32 texture_format_for(const PlatDisplayFrame& f) {
    if (f.bits == 16) {
        if (f.red_mask == 0xF800 && f.green_mask == 0x07E0 && f.blue_mask == 0x001F) {
            return SDL_PIXELFORMAT_RGB565;
        }
        if (f.red_mask == 0x7C00 && f.green_mask == 0x03E0 && f.blue_mask == 0x001F) {
            return SDL_PIXELFORMAT_RGB555;
        }
        return 0;
    }
    return f.bits == 8 ? SDL_PIXELFORMAT_RGB888 : 0;
}

// Rows first .. last of the frame into dst, which starts at row first: each
// pixel's palette colour, one look-up at a time. The rows' own bytes go to
// keep (the picture as shown, rows of the frame's width).
void convert_rows_8_plain(const PlatDisplayFrame& f, int first, int last, uint8_t* dst,
                          int dst_pitch, uint8_t* keep) {
    const uint32_t* pal = f.palette;
    for (int y = first; y <= last; ++y) {
        const uint8_t* s = f.pixels + size_t(y) * size_t(f.pitch);
        uint32_t* d = reinterpret_cast<uint32_t*>(dst + size_t(y - first) * size_t(dst_pitch));
        std::memcpy(keep + size_t(y) * size_t(f.width), s, size_t(f.width));
        int x = 0;
        for (; x + 4 <= f.width; x += 4) {
            d[x] = pal[s[x]];
            d[x + 1] = pal[s[x + 1]];
            d[x + 2] = pal[s[x + 2]];
            d[x + 3] = pal[s[x + 3]];
        }
        for (; x < f.width; ++x) d[x] = pal[s[x]];
    }
}

#if defined(__x86_64__)
#define PLAT_CONVERT_VBMI 1

// The same, 64 pixels at a time: the palette split into its blue, green and
// red bytes, 256 each, four registers per colour; a byte permute over two of
// them looks up 64 indexes' low seven bits, their high bit picks which pair.
// About five times as fast as the look-ups, where the processor has the
// 512-bit byte permutes.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void convert_rows_8_vbmi(
    const PlatDisplayFrame& f, int first, int last, uint8_t* dst, int dst_pitch, uint8_t* keep) {
    alignas(64) uint8_t planes[3][256];
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) planes[c][i] = uint8_t(f.palette[i] >> (8 * c));
    }
    __m512i table[3][4];
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 4; ++k) table[c][k] = _mm512_load_si512(planes[c] + 64 * k);
    }
    // The unpacks below interleave within each 128-bit lane, so that result r
    // lane l would hold pixels 16 l + 4 r ..; taking the indexes in this order
    // first makes result r lane l hold pixels 16 r + 4 l .., in order.
    alignas(64) uint8_t order[64];
    for (int l = 0; l < 4; ++l) {
        for (int r = 0; r < 4; ++r) {
            for (int j = 0; j < 4; ++j) order[16 * l + 4 * r + j] = uint8_t(16 * r + 4 * l + j);
        }
    }
    const __m512i reorder = _mm512_load_si512(order);
    const __m512i zero = _mm512_setzero_si512();
    for (int y = first; y <= last; ++y) {
        const uint8_t* s = f.pixels + size_t(y) * size_t(f.pitch);
        uint32_t* d = reinterpret_cast<uint32_t*>(dst + size_t(y - first) * size_t(dst_pitch));
        uint8_t* k = keep + size_t(y) * size_t(f.width);
        int x = 0;
        for (; x + 64 <= f.width; x += 64) {
            __m512i bytes = _mm512_loadu_si512(s + x);
            _mm512_storeu_si512(k + x, bytes);
            __m512i index = _mm512_maskz_permutexvar_epi8(~__mmask64(0), reorder, bytes);
            __mmask64 high = _mm512_movepi8_mask(index);
            __m512i colour[3];
            for (int c = 0; c < 3; ++c) {
                __m512i low_half = _mm512_permutex2var_epi8(table[c][0], index, table[c][1]);
                __m512i high_half = _mm512_permutex2var_epi8(table[c][2], index, table[c][3]);
                colour[c] = _mm512_mask_blend_epi8(high, low_half, high_half);
            }
            __m512i blue_green_low = _mm512_unpacklo_epi8(colour[0], colour[1]);
            __m512i blue_green_high = _mm512_unpackhi_epi8(colour[0], colour[1]);
            __m512i red_low = _mm512_unpacklo_epi8(colour[2], zero);
            __m512i red_high = _mm512_unpackhi_epi8(colour[2], zero);
            _mm512_storeu_si512(d + x, _mm512_unpacklo_epi16(blue_green_low, red_low));
            _mm512_storeu_si512(d + x + 16, _mm512_unpackhi_epi16(blue_green_low, red_low));
            _mm512_storeu_si512(d + x + 32, _mm512_unpacklo_epi16(blue_green_high, red_high));
            _mm512_storeu_si512(d + x + 48, _mm512_unpackhi_epi16(blue_green_high, red_high));
        }
        for (; x < f.width; ++x) {
            k[x] = s[x];
            d[x] = f.palette[s[x]];
        }
    }
}
#endif

void convert_rows_8(const PlatDisplayFrame& f, int first, int last, uint8_t* dst, int dst_pitch,
                    uint8_t* keep) {
#ifdef PLAT_CONVERT_VBMI
    static const bool vbmi =
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    if (vbmi) {
        convert_rows_8_vbmi(f, first, last, dst, dst_pitch, keep);
        return;
    }
#endif
    convert_rows_8_plain(f, first, last, dst, dst_pitch, keep);
}

void copy_rows_16(const PlatDisplayFrame& f, int first, int last, uint8_t* dst, int dst_pitch,
                  uint8_t* keep) {
    size_t row_bytes = size_t(f.width) * 2;
    for (int y = first; y <= last; ++y) {
        const uint8_t* s = f.pixels + size_t(y) * size_t(f.pitch);
        std::memcpy(dst + size_t(y - first) * size_t(dst_pitch), s, row_bytes);
        std::memcpy(keep + size_t(y) * row_bytes, s, row_bytes);
    }
}

// The palette entries each row of the picture last shown holds (8 bits), so
// that a palette change is shown only where the picture uses an entry it
// changed: colour cycling changes entries that a screen may not show at all.
typedef std::array<uint64_t, 4> EntrySet;

void forget_row_entries(PlatWindow* w, const PlatDisplayFrame& f, int first, int last) {
    w->row_entries.resize(size_t(f.height));
    w->row_entries_known.resize(size_t(f.height));
    std::fill(w->row_entries_known.begin() + first, w->row_entries_known.begin() + last + 1, 0);
}

const EntrySet& row_entries(PlatWindow* w, const uint8_t* row, int width, int y) {
    EntrySet& set = w->row_entries[size_t(y)];
    if (w->row_entries_known[size_t(y)] == 0) {
        set = {};
        for (int x = 0; x < width; ++x) set[row[x] >> 6] |= uint64_t(1) << (row[x] & 63);
        w->row_entries_known[size_t(y)] = 1;
    }
    return set;
}

// The rows that differ from the picture last shown (the converters keep them
// as the new one); false when none does.
bool changed_rows(PlatWindow* w, const PlatDisplayFrame& f, int* first, int* last) {
    size_t row_bytes = size_t(f.width) * size_t(f.bits / 8);
    size_t size = row_bytes * size_t(f.height);
    bool whole = !w->has_picture || w->shown.size() != size ||
                 (f.bits == 8 && w->row_entries.size() != size_t(f.height));
    EntrySet changed = {};
    bool recoloured = false;
    if (!whole && f.bits == 8) {
        for (int i = 0; i < 256; ++i) {
            if (w->shown_palette[i] == f.palette[i]) continue;
            changed[size_t(i >> 6)] |= uint64_t(1) << (i & 63);
            recoloured = true;
        }
    }
    auto same = [&](int y) {
        const uint8_t* row = f.pixels + size_t(y) * size_t(f.pitch);
        if (std::memcmp(w->shown.data() + size_t(y) * row_bytes, row, row_bytes) != 0) {
            return false;
        }
        if (!recoloured) return true;
        // The row is the one shown, so its entries are those of the shown row.
        const EntrySet& used = row_entries(w, row, f.width, y);
        return ((used[0] & changed[0]) | (used[1] & changed[1]) | (used[2] & changed[2]) |
                (used[3] & changed[3])) == 0;
    };
    *first = 0;
    *last = f.height - 1;
    if (f.bits == 8) std::memcpy(w->shown_palette, f.palette, sizeof w->shown_palette);
    if (!whole) {
        while (*first <= *last && same(*first)) ++*first;
        if (*first > *last) return false;
        while (same(*last)) --*last;
    }
    w->shown.resize(size);
    if (f.bits == 8) forget_row_entries(w, f, *first, *last);
    return true;
}

}  // namespace

int plat_display_present(HWND window, const PlatDisplayFrame* frame) {
    PlatWindow* w = find_window(window);
    if (w == nullptr || frame == nullptr || frame->pixels == nullptr) return -1;
    Uint32 format = texture_format_for(*frame);
    if (format == 0 || (frame->bits == 8 && frame->palette == nullptr)) return -1;
    if (w->texture == nullptr || w->texture_width != frame->width ||
        w->texture_height != frame->height || w->texture_format != format) {
        if (w->texture != nullptr) SDL_DestroyTexture(w->texture);
        w->texture = SDL_CreateTexture(w->renderer, format, SDL_TEXTUREACCESS_STREAMING,
                                       frame->width, frame->height);
        w->has_picture = false;
        if (w->texture == nullptr) return -1;
        w->texture_width = frame->width;
        w->texture_height = frame->height;
        w->texture_format = format;
    }
    plat_switch_note_present(frame);
    int first = 0, last = 0;
    if (!changed_rows(w, *frame, &first, &last)) return 0;
    bool whole = !w->has_picture || (first == 0 && last == frame->height - 1);
    // A renderer that keeps its picture (the software one) takes the change
    // band by band, each copied on while it is still in the cache. Other
    // renderers draw the whole picture again anyway, and full screen may scale
    // by a fraction, where the bands' edges would not meet.
    bool bands = w->retains && !w->fullscreen;
    int band_rows = bands ? std::max(1, kPresentBandBytes / (frame->width * 4)) : frame->height;
    w->has_picture = true;
    if (bands && whole && !picture_fills_output(w)) {
        SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
        SDL_RenderClear(w->renderer);
    }
    for (int top = first; top <= last; top += band_rows) {
        int bottom = std::min(last, top + band_rows - 1);
        SDL_Rect band = {0, top, frame->width, bottom - top + 1};
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(w->texture, &band, &pixels, &pitch) != 0) {
            w->has_picture = false;
            return -1;
        }
        if (frame->bits == 8) {
            convert_rows_8(*frame, top, bottom, static_cast<uint8_t*>(pixels), pitch,
                           w->shown.data());
        } else {
            copy_rows_16(*frame, top, bottom, static_cast<uint8_t*>(pixels), pitch,
                         w->shown.data());
        }
        SDL_UnlockTexture(w->texture);
        // The rest of the picture is still on the renderer's surface.
        if (bands) SDL_RenderCopy(w->renderer, w->texture, &band, &band);
    }
    if (bands) {
        SDL_RenderPresent(w->renderer);
    } else {
        show_picture(w);
    }
    return 0;
}

long plat_display_window_pixel(int x, int y) {
    // What a person would see after the next refresh.
    present_change(true);
    PlatWindow* w = main_window();
    if (w == nullptr || !w->has_picture || x < 0 || y < 0 || x >= w->width || y >= w->height) {
        return -1;
    }
    int out_w = 0, out_h = 0;
    if (SDL_GetRendererOutputSize(w->renderer, &out_w, &out_h) != 0) return -1;
    // Read in output pixels. A renderer that keeps its picture is read as it
    // stands; any other draws the picture once more over the whole output.
    SDL_RenderSetLogicalSize(w->renderer, 0, 0);
    SDL_RenderSetViewport(w->renderer, nullptr);
    if (!w->retains) {
        SDL_RenderClear(w->renderer);
        SDL_RenderCopy(w->renderer, w->texture, nullptr, nullptr);
    }
    SDL_Rect r = {int((int64_t(x) * out_w + out_w / 2 / w->width) / w->width),
                  int((int64_t(y) * out_h + out_h / 2 / w->height) / w->height), 1, 1};
    Uint32 value = 0;
    int ok = SDL_RenderReadPixels(w->renderer, &r, SDL_PIXELFORMAT_RGB888, &value, 4);
    SDL_RenderSetLogicalSize(w->renderer, w->width, w->height);
    if (!w->retains) show_picture(w);
    return ok == 0 ? long(value & 0xFFFFFF) : -1;
}

uint32_t plat_display_main_window_id() {
    PlatWindow* w = main_window();
    return w != nullptr && w->sdl != nullptr ? SDL_GetWindowID(w->sdl) : 0;
}

void plat_display_post_test_event(int event) {
    if (!video_init()) return;
    PlatWindow* w = main_window();
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    Uint32 id = w != nullptr ? SDL_GetWindowID(w->sdl) : 0;
    switch (event) {
        case kPlatTestFocusLost:
        case kPlatTestFocusGained:
        case kPlatTestExposed:
        case kPlatTestCloseRequest:
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = id;
            e.window.event = event == kPlatTestFocusLost     ? SDL_WINDOWEVENT_FOCUS_LOST
                             : event == kPlatTestFocusGained ? SDL_WINDOWEVENT_FOCUS_GAINED
                             : event == kPlatTestExposed     ? SDL_WINDOWEVENT_EXPOSED
                                                             : SDL_WINDOWEVENT_CLOSE;
            break;
        case kPlatTestKeyPress:
            e.type = SDL_KEYDOWN;
            e.key.windowID = id;
            e.key.state = SDL_PRESSED;
            e.key.keysym.sym = SDLK_SPACE;
            e.key.keysym.scancode = SDL_SCANCODE_SPACE;
            break;
        case kPlatTestMouseMotion:
            e.type = SDL_MOUSEMOTION;
            e.motion.windowID = id;
            break;
        default:
            return;
    }
    SDL_PushEvent(&e);
}

// ---- Keyboard state and hooks ----

struct PlatHook {
    HOOKPROC proc;
};

namespace {

// Oldest first; what is still installed goes with the process.
std::vector<std::unique_ptr<PlatHook>> g_hooks;

size_t hook_index(HHOOK hook) {
    for (size_t i = 0; i < g_hooks.size(); ++i) {
        if (g_hooks[i].get() == hook) return i;
    }
    return g_hooks.size();
}

LRESULT call_hook_below(size_t count, int code, WPARAM wparam, LPARAM lparam) {
    if (count == 0 || count > g_hooks.size()) return 0;
    return g_hooks[count - 1]->proc(code, wparam, lparam);
}

bool keyboard_hooks_discard(WPARAM virtual_key, LPARAM key_data) {
    return call_hook_below(g_hooks.size(), HC_ACTION, virtual_key, key_data) != 0;
}

}  // namespace

DWORD GetCurrentThreadId(void) { return static_cast<DWORD>(gettid()); }

HHOOK SetWindowsHookExA(int type, HOOKPROC proc, HINSTANCE module, DWORD thread) {
    plat_record("SetWindowsHookExA(%d, %s, %u)", type, module != nullptr ? "module" : "NULL",
                thread);
    if (type != WH_KEYBOARD || proc == nullptr) {
        SetLastError(ERROR_INVALID_HOOK_FILTER);
        return nullptr;
    }
    if (thread == 0 && module == nullptr) {
        SetLastError(ERROR_HOOK_NEEDS_HMOD);
        return nullptr;
    }
    if (thread != 0 && thread != GetCurrentThreadId()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    g_hooks.push_back(std::make_unique<PlatHook>(PlatHook{proc}));
    return g_hooks.back().get();
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    plat_record("UnhookWindowsHookEx()");
    size_t i = hook_index(hook);
    if (i == g_hooks.size()) {
        SetLastError(ERROR_INVALID_HOOK_HANDLE);
        return FALSE;
    }
    g_hooks.erase(g_hooks.begin() + long(i));
    return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wparam, LPARAM lparam) {
    size_t i = hook_index(hook);
    if (i == g_hooks.size()) return 0;
    return call_hook_below(i, code, wparam, lparam);
}

SHORT GetAsyncKeyState(int virtual_key) {
    return SHORT(plat_dinput_key_state(virtual_key) & 0x8000);
}

SHORT GetKeyState(int virtual_key) { return plat_dinput_key_state(virtual_key); }

// ---- Run-time ----

PlatSignalHandler plat_signal(int signal_number, PlatSignalHandler handler) {
    plat_record("signal(%d)", signal_number);
    if (signal_number <= 0 || signal_number >= 65) return nullptr;
    PlatSignalHandler previous = g_signal_handlers[signal_number];
    g_signal_handlers[signal_number] = handler;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler != nullptr ? signal_trampoline : SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    return previous;
}
