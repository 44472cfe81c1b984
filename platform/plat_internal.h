// What the platform's own sources share and nothing above platform/ may call:
// the emulated display between the window stand-in (win32.cpp, the host
// window) and DirectDraw (ddraw.cpp, the surfaces), the call log and the
// test switches (plat_test_video.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32.h"

// The mode the emulated display starts in and returns to.
enum {
    kPlatDesktopWidth = 640,
    kPlatDesktopHeight = 480,
    kPlatDesktopBits = 8,
};

struct PlatDisplayFrame {
    const uint8_t* pixels;
    int pitch;
    int width;
    int height;
    int bits;                 // 8: palette indexes; 16: pixels with the masks below
    const uint32_t* palette;  // 8 bits: 256 entries 0x00RRGGBB
    uint32_t red_mask;
    uint32_t green_mask;
    uint32_t blue_mask;
};

// The program's instance handle (GetModuleFileNameA knows it as the program).
HINSTANCE plat_program_instance();

void plat_display_get_mode(int* width, int* height, int* bits);
// Changes the mode and resizes the windows that show the display.
void plat_display_set_mode(int width, int height, int bits);
// Shows a picture in the window; 0, or -1 when the window cannot show it.
int plat_display_present(HWND window, const PlatDisplayFrame* frame);
// The program hands control back to the system (a DirectInput read; the
// message pump, Sleep and the message box call it themselves): a changed
// picture is presented when the display's refresh allows (win32.cpp).
void plat_display_hand_back();
// The host's input as it has arrived so far, taken in (win32.cpp): the system
// fills the input devices' buffers as input comes, not only when the program
// looks at its messages, so a device read first collects what the host holds.
void plat_host_input_arrive();
// The program has read the clock (GetTickCount, timeGetTime): a changed
// picture is presented when its refresh has come, as a monitor shows video
// memory whether or not the program hands control back (win32.cpp). Only on
// the thread the display belongs to.
void plat_display_clock_read();
// The colours the display shows are about to change (a palette write): when
// a change of them is not yet shown, it is shown first, at its refresh,
// which the write waits for (win32.cpp).
void plat_display_colours_coming();
// DirectDraw's side of it (ddraw.cpp): whether the primary surface holds a
// change not yet presented that can be shown now (not locked, not lost, with
// a window), whether that change holds new colours, and presenting it.
bool plat_ddraw_change_pending();
bool plat_ddraw_colour_change_pending();
void plat_ddraw_present_change();

// Call log (kept only while a test asks for it).
bool plat_recording();
void plat_record(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Test switches read by the stand-in.
bool plat_switch_library_fails(const char* name);
bool plat_switch_proc_fails(const char* name);
// The version answer: 0 to let GetVersionExA answer its own, 1 with the
// fields filled, -1 when the call is to fail.
int plat_switch_windows_version(DWORD* platform_id, DWORD* major, DWORD* minor);
const char* plat_switch_module_path();
const char* plat_switch_mutex_namespace();
// Consumes the one-shot switch: true once after plat_test_lose_primary_surface.
bool plat_switch_take_surface_loss(bool* restore_fails);
// Consumes a pending failure of the named DirectDraw operation.
bool plat_switch_take_ddraw_failure(const char* operation);
bool plat_switch_offer_565();
// Consumes one of the pending DDERR_WASSTILLDRAWING answers of Blt.
bool plat_switch_take_blt_still_drawing();
bool plat_switch_capture_message_boxes();
void plat_switch_note_message_box(const char* caption, const char* text, UINT style);
// Counts a presented picture, and keeps it when a test asks.
void plat_switch_note_present(const PlatDisplayFrame* frame);

// Read-backs that the test control offers, answered by the stand-in's owners.
struct PlatTestSurface;
int plat_ddraw_primary_surface(PlatTestSurface* out);
int plat_ddraw_primary_palette(uint8_t rgb[768]);
// Offscreen surfaces (ddraw.cpp); surfaces it did not make are ignored.
struct DirectDrawSurface;
void plat_ddraw_lose_surface(DirectDrawSurface* surface);
void plat_ddraw_fail_next_lock(DirectDrawSurface* surface);
int plat_ddraw_offscreen_count();
long plat_display_window_pixel(int x, int y);
int plat_display_library_loads(const char* name);
int plat_mutex_file_held(const char* name);
// Why the system last refused the program something its start needs (a
// single-instance lock another copy holds or that cannot be made, its own
// path), as a sentence for the user; NULL when nothing was refused.
const char* plat_start_refusal();
void plat_display_post_test_event(int event);

// The DirectInput stand-in (dinput.cpp): the message pump hands it every host
// event first, so that the devices see raw keys, mouse motion and buttons and
// the focus changes; it keeps the keys' states for GetKeyState and
// GetAsyncKeyState (bit 15 down, bit 0 toggled for the lock keys).
union SDL_Event;
void plat_dinput_host_event(const SDL_Event& event);
SHORT plat_dinput_key_state(int virtual_key);
// For test events: the host scancode of a key number (0 when it has none) and
// the host modifier bits as they will stand after the key moves.
int plat_dinput_scancode_of(int key);
uint16_t plat_dinput_modifiers_after(int key, bool down);
void plat_dinput_set_lock_keys(bool caps, bool num, bool scroll);
int plat_dinput_live_objects();
// SetCursorPos's side (win32.cpp calls it): where the program's pointer now
// stands, in display pixels.
void plat_dinput_cursor_placed(int x, int y);
// The SDL id of the main window (0 without one), for made-up pointer events.
uint32_t plat_display_main_window_id();
// Consumes a pending failure of the operation on the device ("mouse",
// "keyboard", or "input" for the input object's own calls).
bool plat_switch_take_dinput_failure(const char* device, const char* operation);

// The clock (win32_clock.cpp): the wall's, a test's frozen one, or the
// recording's while a recorded session plays back.
bool plat_clock_frozen();
bool plat_clock_recording();
// The host's monotonic clock, and a sleep on it.
uint64_t plat_host_ns();
void plat_host_sleep_ns(uint64_t ns);
// The clock now, in ns and in ms, as the stand-in looks at it for itself (the
// display's refreshes, a message's time): never a read of the program's.
uint64_t plat_clock_ns();
DWORD plat_clock_ticks();
// A read made for the program (the sound device's positions): as
// GetTickCount counts it (a busy wait on it ends), but calling no timers.
DWORD plat_clock_read();
// The recording's clock moves on by ms, the timers due on the way called at
// their times; nothing on the other clocks.
void plat_clock_move_on(DWORD ms);
// The wall's clock as the program sees it may stand behind the host's after
// an idle wait (up to a refresh), until the program's polls and waits have
// had each millisecond. A wait of ns on it: how much of it the thread must
// still sleep (the rest was behind already).
uint64_t plat_clock_wall_wait(uint64_t ns);
// An input poll that found nothing: 0 when the program is to go on at once
// (its first in this millisecond, or the next millisecond out of the lag),
// else how long the thread is to sleep (until the next refresh of
// refresh_ns); after the sleep, plat_clock_idle_woken says whether host
// input ended it. Only on the wall's clock.
uint64_t plat_clock_idle_poll(uint64_t refresh_ns);
void plat_clock_idle_woken(bool by_input);
// Host input has come: the program's clock is the host's again.
void plat_clock_catch_up();

// The sound stand-in (dsound.cpp) and its test switches (plat_test_sound.cpp).
// kind: "device", "primary", "secondary" or "timer". Consumes a pending
// failure of the operation and gives the result it is to answer.
bool plat_switch_take_sound_failure(const char* kind, const char* operation, HRESULT* result);
// The DSCAPS flags that device objects made now report.
DWORD plat_switch_sound_caps();
struct PlatTestSoundBuffer;
void plat_dsound_capture(bool on);
size_t plat_dsound_captured(const uint8_t** bytes);
void plat_dsound_mix_format(int* rate, int* bits, int* channels);
int plat_dsound_buffer_count();
int plat_dsound_buffer(int index, PlatTestSoundBuffer* out);
int plat_dsound_live_objects();
void plat_dsound_lose_buffers(bool restore_fails);
