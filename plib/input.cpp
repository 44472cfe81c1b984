/*
 * Runs the input loop around one ring of queued codes. input_get_event pumps window messages,
 * which also feed DirectInput keys to the keyboard driver, waits while the program is inactive,
 * calls input_poll and then takes the oldest code. input_poll runs the background processes, the
 * recorder and the mouse, then posts at most one button or key code through input_post_event,
 * where the pause and screen-dump keys are caught. Processes may poll again from inside their own
 * call, so the list walk counts its depth. input_init has to come before the rest, as it resets
 * the queue, handlers and process list.
 */
#include "plib/input.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/plat_file.h"
#include "plib/color.h"
#include "plib/dinput.h"
#include "plib/draw.h"
#include "plib/keyboard.h"
#include "plib/memory.h"
#include "plib/mouse.h"
#include "plib/screen.h"
#include "plib/text.h"
#include "plib/vcr.h"
#include "plib/zeb/button.h"
#include "plib/zeb/dialog.h"
#include "plib/zeb/win.h"
#include "plib/zeb/windraw.h"
#include "plib/zeb/winmain.h"

namespace {

// The event queue: a ring with a write index and a read index, -1 when empty.
InputEvent g_queue[kInputQueueSize];
// The slot to fill next. Equal indexes mean a full ring, because an empty one is marked by g_read
// being -1, so all 40 slots can hold codes.
int g_write = 0;
int g_read = -1;
// The position input_get_event_position reports; it changes only when an event is taken, not when
// one is queued.
int g_last_x = -1;
int g_last_y = -1;

// The list owns its nodes, which come from internal_malloc and go back through internal_free.
BackgroundProcess* g_processes = nullptr;
// Kept apart from g_processes_disabled, so that leaving a pause does not start processes a caller
// had switched off.
bool g_paused = false;
bool g_processes_disabled = false;
// Walks of the process list under way: a process may poll inside its own call.
int g_process_walks = 0;
// Stands still while the processes are paused or disabled, because the walk returns before setting
// it.
unsigned int g_last_poll_time = 0;
// Until the processes first run, the last poll is taken to be now.
bool g_polled = false;

// The value -1 switches a key off: input_post_event drops kInputNone before it compares with this
// key or the screen-dump key.
int g_pause_key = kInputPauseKey;
// Never NULL, as the setter puts the default in its place, so input_pause calls it without a test.
// The same holds for g_screenshot_writer.
InputPauseFunc g_pause_handler = input_default_pause_window;
int g_screenshot_key = kInputScreenshotKey;
InputScreenshotFunc g_screenshot_writer = input_write_screenshot_bmp;

// Either callback may be NULL and is tested before each call.
InputActivationFunc g_activation_callback = nullptr;
InputActivationFunc g_inactive_callback = nullptr;

HHOOK g_keyboard_hook = nullptr;
// Lets a repeated request for the same state return early, without flushing the keys again.
bool g_hook_on = false;

// The screen dump being painted: screen-sized, pitch = width.
unsigned char* g_dump = nullptr;
// The dump's size limits what input_screenshot_blit copies and means something only while g_dump
// is set.
int g_dump_width = 0;
int g_dump_height = 0;

// One of these bits is enough for input_get_event to report kInputMouse.
constexpr int kMousePressOrRelease =
    kMouseLeftDown | kMouseRightDown | kMouseLeftUp | kMouseRightUp;
// Full red in 5-5-5 form: 31 << 10 is 0x7C00, with green and blue at 0.
constexpr int kPausedRed555 = 0x7C00;
constexpr int kPauseWindowFlags = kWinStayOnTop | kWinModal;

// The BMP layout: file header, info header, 256 colours, then the rows.
constexpr int kBmpFileHeaderSize = 14;
constexpr int kBmpInfoHeaderSize = 40;
constexpr int kBmpPaletteSize = 256 * 4;
// 14 + 40 + 1024 = 1078 bytes come before the first pixel.
constexpr int kBmpPixelOffset = kBmpFileHeaderSize + kBmpInfoHeaderSize + kBmpPaletteSize;
// Numbers 0 to 99999, as many as five digits can name.
constexpr int kScreenshotNames = 100000;

// Only the indexes are reset; old entries stay in the array but can no longer be reached.
void queue_clear() {
    g_write = 0;
    g_read = -1;
}

// Stores the low byte first, as BMP headers need, whatever the byte order of the machine.
void put16(unsigned char* p, unsigned int v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Frees every node, marked or not, so it must not be called from inside a background process,
// where a walk still stands on a node.
void free_processes() {
    while (g_processes != nullptr) {
        BackgroundProcess* next = g_processes->next;
        internal_free(g_processes);
        g_processes = next;
    }
}

}  // namespace

// ---- Start and stop ----

int input_init(int) {
    // dinput_init reports success with 1, unlike the functions below, which report failure with
    // -1. It comes first because keyboard_init already flushes the DirectInput keyboard.
    if (dinput_init() != 1) return -1;
    // keyboard_init refuses a second call until keyboard_exit has run, so initialising twice
    // without input_exit cannot get past this test.
    if (keyboard_init() == -1 || mouse_init() == -1) {
        keyboard_exit();
        mouse_exit();
        dinput_exit();
        return -1;
    }
    input_set_active(1);
    // Built after keyboard_init, which selects the English layout the map depends on.
    input_build_scan_map();
    input_reset_key_repeat();
    queue_clear();
    g_last_x = -1;
    g_last_y = -1;
    g_paused = false;
    g_processes_disabled = false;
    g_polled = false;
    // Keys and handlers go back to the defaults, so a caller's own choices have to be set after
    // input_init.
    g_pause_key = kInputPauseKey;
    g_pause_handler = input_default_pause_window;
    g_screenshot_key = kInputScreenshotKey;
    g_screenshot_writer = input_write_screenshot_bmp;
    // Processes added before input_init are dropped here; register them afterwards.
    free_processes();
    return 0;
}

void input_exit() {
    // The hook goes first, since switching it off unacquires and flushes the keyboard and needs
    // DirectInput still running.
    input_set_keyboard_hook(0);
    mouse_exit();
    keyboard_exit();
    dinput_exit();
    free_processes();
}

int input_restart() {
    // Does nothing when the hook is already on, which is why the keyboard is also acquired
    // directly below.
    input_set_keyboard_hook(1);
    dinput_keyboard_acquire();
    dinput_mouse_acquire();
    input_build_scan_map();
    input_reset_key_repeat();
    return 0;
}

// ---- Events ----

int input_get_event() {
    // Messages come first: dispatching them is what lets winmain_active change, and the pump
    // delivers the keys that input_poll reads afterwards.
    input_pump_messages();
    if (winmain_active == 0) input_wait_while_inactive();
    input_poll();

    int code = kInputNone;
    if (g_read != -1) {
        const InputEvent& e = g_queue[g_read];
        code = e.code;
        g_last_x = e.x;
        g_last_y = e.y;
        g_read = g_read + 1 < kInputQueueSize ? g_read + 1 : 0;
        // An emptied ring must go back to -1, because equal indexes would read as full. With one
        // code left in slot 39, g_read wraps to 0, meets g_write at 0, and both are reset.
        if (g_read == g_write) queue_clear();
    }

    // A queued code goes before a bare mouse event. The position is read now, since nothing was
    // stored in the queue for it.
    if (code == kInputNone && (mouse_get_buttons() & kMousePressOrRelease) != 0) {
        mouse_get_position(&g_last_x, &g_last_y);
        return kInputMouse;
    }
    // The menu check also runs when there is no code, and its answer replaces the code.
    return win_check_menu_keys(code);
}

void input_get_event_position(int* x, int* y) {
    if (x != nullptr) *x = g_last_x;
    if (y != nullptr) *y = g_last_y;
}

void input_poll() {
    // The processes run before the devices are read, so codes they post are queued ahead of this
    // poll's button or key.
    input_run_background_processes();
    // While the recorder supplies the mouse, the real one is not polled.
    if (vcr_update() != kVcrPlayedMouse) mouse_poll();

    int code = win_check_all_buttons();
    // A button code ends the poll; a key pressed at the same time waits in the keyboard driver's
    // own queue for the next one.
    if (code != -1) {
        input_post_event(code);
        return;
    }
    code = keyboard_get_key();
    if (code != -1) input_post_event(code);
}

void input_post_event(int code) {
    if (code == kInputNone) return;
    if (code == g_pause_key) {
        // Returns only after the pause has ended, since input_pause runs its own event loop.
        input_pause();
        return;
    }
    if (code == g_screenshot_key) {
        input_take_screenshot(0);
        return;
    }
    // Full: the write index has caught up with the read index.
    if (g_write == g_read) return;
    InputEvent& e = g_queue[g_write];
    e.code = code;
    // Stored with the code, because the mouse may have moved by the time the code is taken.
    mouse_get_position(&e.x, &e.y);
    g_write = g_write + 1 < kInputQueueSize ? g_write + 1 : 0;
    // The first code after a clear went into slot 0, so reading starts there.
    if (g_read == -1) g_read = 0;
}

// Keys still waiting in the keyboard driver are not touched; keyboard_flush drops those.
void input_flush_events() { queue_clear(); }

// ---- Background processes ----

BackgroundProcess* input_add_background_process(BackgroundProcessFunc func) {
    // One node per function: adding it again only clears the removal mark and leaves the node at
    // its place in the list.
    for (BackgroundProcess* p = g_processes; p != nullptr; p = p->next) {
        if (p->func == func) {
            p->flags &= ~kBackgroundProcessRemoved;
            return p;
        }
    }
    BackgroundProcess* p =
        static_cast<BackgroundProcess*>(internal_malloc(sizeof(BackgroundProcess)));
    if (p == nullptr) return nullptr;
    p->flags = 0;
    p->func = func;
    p->next = g_processes;
    g_processes = p;
    return p;
}

void input_remove_background_process(BackgroundProcessFunc func) {
    for (BackgroundProcess* p = g_processes; p != nullptr; p = p->next) {
        if (p->func == func) {
            p->flags |= kBackgroundProcessRemoved;
            return;
        }
    }
}

void input_enable_background_processes() { g_processes_disabled = false; }

// A plain flag, not a count: one enable undoes any number of disables.
void input_disable_background_processes() { g_processes_disabled = true; }

void input_run_background_processes() {
    if (g_paused || g_processes_disabled) return;
    // Set before the calls, so that a process asking timer_last_poll_time gets the time of the
    // current walk.
    g_last_poll_time = timer_get_ticks();
    g_polled = true;
    // New nodes go to the head, before the walk's position, so they first run
    // at the next poll. A process may remove any node, itself included: only
    // this walk unlinks, and never the node a process is running in. A walk
    // inside a process's call only steps over removed nodes: the outer walk
    // still stands on one of them.
    ++g_process_walks;
    // Points at the link, not the node, so the head and inner nodes are unlinked in the same way.
    BackgroundProcess** link = &g_processes;
    while (*link != nullptr) {
        BackgroundProcess* p = *link;
        if ((p->flags & kBackgroundProcessRemoved) != 0) {
            if (g_process_walks == 1) {
                *link = p->next;
                internal_free(p);
            } else {
                link = &p->next;
            }
            continue;
        }
        if (p->func != nullptr) p->func();
        // Read after the call, when p is still allocated: walks nested inside the call do not free
        // nodes.
        link = &p->next;
    }
    --g_process_walks;
}

// ---- Pause ----

void input_set_pause_key(int key, InputPauseFunc handler) {
    g_pause_key = key;
    g_pause_handler = handler != nullptr ? handler : input_default_pause_window;
}

void input_pause() {
    if (g_paused) return;
    // Set before the window opens, so that polls made by the handler or the loop below run no
    // processes and a second pause key press is ignored.
    g_paused = true;
    int id = g_pause_handler();
    // Codes other than Escape are taken and lost. The loop waits for Escape even when the handler
    // returned -1.
    while (input_get_event() != kInputEscape) {
    }
    g_paused = false;
    win_remove(id);
}

int input_default_pause_window() {
    int text_height = text_line_height();
    // Leaves 16 pixels on each side of the word, which is printed at x 16.
    int width = text_string_width("Paused") + 32;
    // With a line height of 10 the window is 46 high: the word starts at y 8 and the button at 46
    // - 10 - 14 = 22.
    int height = 3 * text_height + 16;
    // The screen rectangle includes its last pixel, hence the + 1: 0 to 639 is 640 wide, and a
    // window of 100 lands at x 270.
    int x = (screen_rect.right - screen_rect.left + 1 - width) / 2;
    int y = (screen_rect.bottom - screen_rect.top + 1 - height) / 2;
    int id = win_add(x, y, width, height, kColorWindowBackground, kPauseWindowFlags);
    if (id == -1) return -1;
    win_draw_frame(id);
    win_print_text(id, "Paused", text_string_width("Paused"), 16, 8,
                   color_rgb555_to_index(kPausedRed555));
    // The button gives the same code as the Escape key, so input_pause needs only one test. It is
    // centred as if 16 pixels wider than its text.
    button_add_text(id, (width - text_string_width("Done") - 16) / 2, height - text_height - 14, -1,
                    -1, -1, kInputEscape, "Done", 0);
    win_refresh(id);
    return id;
}

// ---- Screen dumps ----

void input_set_screenshot_key(int key, InputScreenshotFunc writer) {
    g_screenshot_key = key;
    g_screenshot_writer = writer != nullptr ? writer : input_write_screenshot_bmp;
}

int input_get_screenshot_key() { return g_screenshot_key; }

InputScreenshotFunc input_get_screenshot_writer() { return g_screenshot_writer; }

void input_take_screenshot(int) {
    int width = screen_rect.right - screen_rect.left + 1;
    int height = screen_rect.bottom - screen_rect.top + 1;
    if (width <= 0 || height <= 0) return;
    uint32_t size = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
    unsigned char* buffer = static_cast<unsigned char*>(internal_malloc(size));
    if (buffer == nullptr) return;
    // What no window paints stays black.
    std::memset(buffer, 0, size);

    g_dump = buffer;
    g_dump_width = width;
    g_dump_height = height;
    // The screen functions are swapped only for one repaint and must be put back before anything
    // else draws, or that drawing would go into the dump.
    ScreenBlitFunc blit = screen_blit_fn;
    ScreenBlitFunc cursor_blit = screen_cursor_blit_fn;
    ScreenBlitTransparentFunc cursor_transparent = screen_cursor_blit_transparent_fn;
    screen_blit_fn = input_screenshot_blit;
    screen_cursor_blit_fn = input_screenshot_blit;
    // The dump has no transparent blit of its own, so this slot is emptied for the repaint.
    screen_cursor_blit_transparent_fn = nullptr;
    win_refresh_screen_rect(&screen_rect);
    screen_blit_fn = blit;
    screen_cursor_blit_fn = cursor_blit;
    screen_cursor_blit_transparent_fn = cursor_transparent;
    // Turns input_screenshot_blit back into a call that copies nothing; the pixels live on in the
    // local pointer.
    g_dump = nullptr;

    // The writer may use the buffer only during the call, since it is freed right after.
    g_screenshot_writer(width, height, buffer, color_get_system_palette());
    internal_free(buffer);
}

int input_screenshot_blit(const unsigned char* src, int src_pitch, int, int src_x, int src_y,
                          int width, int height, int dst_x, int dst_y) {
    if (g_dump == nullptr || src == nullptr) return 0;
    // Only what lands inside the dump is copied.
    if (dst_x < 0) {
        // Cuts the part left of the dump and moves the source by as much: dst_x -5 with width 20
        // becomes width 15, src_x 5 and dst_x 0.
        width += dst_x;
        src_x -= dst_x;
        dst_x = 0;
    }
    if (dst_y < 0) {
        height += dst_y;
        src_y -= dst_y;
        dst_y = 0;
    }
    // A block of 20 at dst_x 630 in a dump 640 wide is cut to 10. A block wholly outside ends with
    // a size of zero or less and is dropped below.
    if (dst_x + width > g_dump_width) width = g_dump_width - dst_x;
    if (dst_y + height > g_dump_height) height = g_dump_height - dst_y;
    if (width <= 0 || height <= 0) return 0;
    buf_copy(src + size_t(src_y) * size_t(src_pitch) + src_x, width, height, src_pitch,
             g_dump + size_t(dst_y) * size_t(g_dump_width) + dst_x, g_dump_width);
    return 0;
}

int input_write_screenshot_bmp(int width, int height, unsigned char* pixels,
                               unsigned char* palette) {
    if (width <= 0 || height <= 0 || pixels == nullptr || palette == nullptr) return -1;
    // Rows are padded to a multiple of four bytes, as BMP readers expect.
    uint32_t row_size = (static_cast<uint32_t>(width) + 3u) & ~3u;
    // Summed in 64 bits because the header field holds 32. A 640 by 480 dump gives 1078 + 640 *
    // 480 = 308278.
    uint64_t file_size = uint64_t(kBmpPixelOffset) + uint64_t(row_size) * uint64_t(height);
    if (file_size > 0xFFFFFFFFu) return -1;

    char name[16];
    int number = 0;
    // A name counts as free when it cannot be opened for reading.
    for (; number < kScreenshotNames; ++number) {
        std::snprintf(name, sizeof name, "scr%.5d.bmp", number);
        PlatFile* existing = plat_fopen(name, "rb");
        if (existing == nullptr) break;
        plat_fclose(existing);
    }
    if (number == kScreenshotNames) return -1;

    PlatFile* f = plat_fopen(name, "wb");
    if (f == nullptr) return -1;

    unsigned char header[kBmpPixelOffset] = {};
    // The low byte is written first, so the file begins with the letters BM.
    put16(header + 0, 0x4D42);
    put32(header + 2, static_cast<uint32_t>(file_size));
    put32(header + 10, kBmpPixelOffset);
    put32(header + 14, kBmpInfoHeaderSize);
    put32(header + 18, static_cast<uint32_t>(width));
    // A positive height tells readers that the rows are stored bottom up, which the loop below
    // follows.
    put32(header + 22, static_cast<uint32_t>(height));
    put16(header + 26, 1);
    put16(header + 28, 8);
    for (int i = 0; i < 256; ++i) {
        unsigned char* entry = header + kBmpFileHeaderSize + kBmpInfoHeaderSize + i * 4;
        // BMP entries run blue, green, red, while the palette runs red, green, blue. Six-bit
        // values are scaled by 4, so 63 becomes 252.
        entry[0] = static_cast<unsigned char>((palette[i * 3 + 2] & 0x3F) * 4);
        entry[1] = static_cast<unsigned char>((palette[i * 3 + 1] & 0x3F) * 4);
        entry[2] = static_cast<unsigned char>((palette[i * 3] & 0x3F) * 4);
        entry[3] = 0;
    }
    bool ok = plat_fwrite(header, 1, sizeof header, f) == sizeof header;

    const unsigned char padding[4] = {0, 0, 0, 0};
    // A width of 638 gives rows of 640 and 2 bytes of padding; a width divisible by four gives
    // none.
    size_t pad = row_size - static_cast<uint32_t>(width);
    for (int row = height - 1; ok && row >= 0; --row) {
        const unsigned char* line = pixels + size_t(row) * size_t(width);
        ok = plat_fwrite(line, 1, size_t(width), f) == size_t(width);
        if (ok && pad != 0) ok = plat_fwrite(padding, 1, pad, f) == pad;
    }
    // Buffered data may fail to reach the disk only now, so flush and close count towards the
    // result.
    if (plat_fflush(f) != 0) ok = false;
    if (plat_fclose(f) != 0) ok = false;
    return ok ? 0 : -1;
}

// ---- Timers ----

unsigned int timer_get_ticks() { return GetTickCount(); }

// Codes found meanwhile stay queued for input_get_event, up to the size of the ring. The wait can
// overrun by the length of one poll, and 0 ms returns without polling.
unsigned int timer_wait_with_input(unsigned int ms) {
    unsigned int start = timer_get_ticks();
    for (;;) {
        unsigned int elapsed = timer_elapsed_since(start);
        if (elapsed >= ms) return elapsed;
        input_poll();
    }
}

// No background process runs and no message is handled during this wait.
unsigned int timer_busy_wait(unsigned int ms) {
    unsigned int start = timer_get_ticks();
    for (;;) {
        unsigned int elapsed = timer_elapsed_since(start);
        if (elapsed >= ms) return elapsed;
    }
}

unsigned int timer_elapsed_since(unsigned int start) {
    return timer_elapsed_between(timer_get_ticks(), start);
}

unsigned int timer_elapsed_between(unsigned int later, unsigned int earlier) {
    // When the tick counter wraps during a wait, the start lies above the present time. From
    // 0xFFFFFFF0 to 0x10 the answer is kTimerNegative, large enough to end an ordinary wait
    // instead of hanging it.
    return earlier > later ? kTimerNegative : later - earlier;
}

unsigned int timer_last_poll_time() { return g_polled ? g_last_poll_time : timer_get_ticks(); }

// ---- Activation and the keyboard hook ----

void input_set_activation_callback(InputActivationFunc callback) {
    g_activation_callback = callback;
}

InputActivationFunc input_get_activation_callback() { return g_activation_callback; }

void input_set_inactive_callback(InputActivationFunc callback) { g_inactive_callback = callback; }

InputActivationFunc input_get_inactive_callback() { return g_inactive_callback; }

void input_set_active(int on) {
    // The hook comes first; its result is ignored, and the devices are acquired or released in
    // either case.
    input_set_keyboard_hook(on);
    if (on != 0) {
        dinput_keyboard_acquire();
        dinput_mouse_acquire();
    } else {
        dinput_keyboard_unacquire();
        dinput_mouse_unacquire();
    }
}

int input_set_keyboard_hook(int on) {
    bool want = on != 0;
    if (want == g_hook_on) return 0;
    if (!want) {
        dinput_keyboard_unacquire();
        if (g_keyboard_hook != nullptr) UnhookWindowsHookEx(g_keyboard_hook);
        g_keyboard_hook = nullptr;
        keyboard_flush();
        g_hook_on = false;
        return 0;
    }
    // Without the keyboard no hook is installed and g_hook_on stays false, so a later call tries
    // again.
    if (dinput_keyboard_acquire() == 0) return -1;
    g_keyboard_hook =
        SetWindowsHookExA(WH_KEYBOARD, input_keyboard_hook_proc, nullptr, GetCurrentThreadId());
    // Drops keys gathered before the switch, so that none counts as still held.
    keyboard_flush();
    g_hook_on = true;
    return 0;
}

void input_keyboard_hook_off() { input_set_keyboard_hook(0); }

LRESULT input_keyboard_hook_proc(int code, WPARAM virtual_key, LPARAM key_data) {
    // Windows requires negative codes to be passed on without being handled.
    if (code < 0) return CallNextHookEx(g_keyboard_hook, code, virtual_key, key_data);
    // Bit 29 of the key data is set while Alt is down.
    bool alt = (static_cast<uint32_t>(key_data) & (1u << 29)) != 0;
    bool ctrl = GetAsyncKeyState(VK_CONTROL) < 0;
    switch (virtual_key) {
        case VK_DELETE:
            // Answering 0 lets Windows handle the key; the 1 at the end swallows it. The program
            // loses nothing, as its keys come from DirectInput.
            if (alt && ctrl) return 0;
            break;
        case VK_ESCAPE:
            if (ctrl) return 0;
            break;
        case VK_TAB:
            if (alt) return 0;
            break;
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
            // The lock keys go on to the next hook and so still switch the Windows lock state.
            return CallNextHookEx(g_keyboard_hook, code, virtual_key, key_data);
        default:
            break;
    }
    return 1;
}

void input_pump_messages() {
    if (winmain_active != 0 && keyboard_input_is_off() == 0) {
        DiKeyEvent e;
        while (dinput_keyboard_read(&e) != 0) input_dinput_key(&e);
        // Runs after the buffer is read, so a release that has just arrived stops its key from
        // repeating.
        input_key_repeat_pass();
    }
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        // GetMessageA answers 0 for WM_QUIT, which is taken but not dispatched. It does not block
        // here, because the peek has already found a message.
        if (GetMessageA(&msg, nullptr, 0, 0) != 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

void input_wait_while_inactive() {
    if (g_activation_callback != nullptr) g_activation_callback(0);
    // Loops without sleeping; a caller that wants to give up processor time can do so in the
    // inactive callback.
    while (winmain_active == 0) {
        input_pump_messages();
        if (g_inactive_callback != nullptr) g_inactive_callback(0);
    }
    if (g_activation_callback != nullptr) g_activation_callback(1);
}
