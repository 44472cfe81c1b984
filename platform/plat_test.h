// Test control of the platform stand-in: failure injection, the clock, and a
// fresh working folder per test. Only tests and tools call these.
#pragma once

#include <cstddef>
#include <cstdint>

// Let the next succeed_first heap requests through, then fail fail_count of
// them (-1: every one from then on). fail_count 0 switches failures off.
void plat_test_fail_heap(int succeed_first, int fail_count);

// Freeze the millisecond clock at ms, or move the frozen clock on by ms.
void plat_test_set_clock(uint32_t ms);
void plat_test_advance_clock(uint32_t ms);
// Back to the wall's clock (from the frozen one or the recording's).
void plat_test_use_real_clock();
// The recording's clock, for a recorded session's playback (the program's
// playback entry switches it on before anything starts), from ms on. It moves
// only where the program waits, never with the wall: Sleep moves it on by its
// time and returns at once (so does the input recorder's pacing, which
// sleeps until a poll's recorded time); a run of reads of it that nothing
// else moves (a busy wait on GetTickCount, timeGetTime or a sound buffer's
// position) moves it on by 1 ms a read from the fifth read on. The multimedia
// timers are called on the program's own thread as the clock reaches their
// times, in the order of their times (of two due together the one set
// first), each once for every period: from the program's reads of the clock
// and from Sleep, never from inside another timer's call. The display's
// refreshes and the sound device follow it, and the host's input (keys, the
// mouse, the focus) does not reach the program.
void plat_test_use_recording_clock(uint32_t ms);

// Create a new empty folder under the system's temporary folder and make it the
// current directory. Returns its host path (valid until the next call).
const char* plat_test_enter_fresh_dir();
// Remove a folder made by plat_test_enter_fresh_dir, with everything in it.
void plat_test_remove_tree(const char* host_path);

// Keep the process (and the children it starts from now on) on the processor
// it runs on, so that a bench's sides meet the same core. Returns that
// processor's number, or -1 when the system refused.
int plat_test_pin_to_current_cpu();

// Set or remove an environment variable (value NULL removes it).
void plat_test_set_env(const char* name, const char* value);
// The video and the audio on the dummy drivers, unless the environment names
// others; with the video headless, the desktop session's variables (its X and
// Wayland displays and its message bus) are dropped too: the video library
// reaches the session's bus through them, and the bus's library keeps blocks
// of its own that a leak check at exit reports, so that what the machine's
// environment holds would decide whether a test passes.
void plat_test_use_headless_drivers();

// Write bytes to a host file (for fixtures made inside a test); 0 or -1.
int plat_test_write_file(const char* host_path, const void* data, unsigned long size);

// File faults. Once bytes more bytes have been written through the file
// stand-in (streams and CopyFileA alike), every later write fails, and so do
// the close of a stream whose write was cut and every CopyFileA; -1 switches
// the limit off and lets writes through again.
void plat_test_fail_writes_after(long bytes);
// The n-th next rename or remove (1: the very next) fails; 0 switches it off.
void plat_test_fail_nth_rename(int n);

// ---- The Windows and DirectDraw stand-in ----

// Mutex names are looked up under this namespace (NULL or "" for none), so that
// tests running side by side do not see each other's mutexes.
void plat_test_set_mutex_namespace(const char* name_space);
// 1 when the lock behind a named mutex (in the current namespace) is held by
// any handle, this process's included; else 0.
int plat_test_mutex_held(const char* name);

// LoadLibraryA fails for this library name, GetProcAddress for this entry
// point name (letter case ignored); each call adds one, NULL clears the list.
void plat_test_fail_library(const char* name);
void plat_test_fail_proc(const char* name);
// How many loads of the library the stand-in holds (LoadLibraryA minus FreeLibrary).
int plat_test_library_loads(const char* name);
// What GetVersionExA answers: with result 0 the call fails, else it reports
// the platform id and version given.
void plat_test_set_windows_version(int result, uint32_t platform_id, uint32_t major,
                                   uint32_t minor);
// The program path that GetModuleFileNameA answers, in host form ('/'); NULL
// for the real one.
void plat_test_set_module_path(const char* host_path);

// The next Lock of the primary surface reports the surface lost; with
// restore_fails the Restore that follows fails too.
void plat_test_lose_primary_surface(int restore_fails);
// The next call of the named DirectDraw operation ("DirectDrawCreate",
// "SetCooperativeLevel", "SetDisplayMode", "CreateSurface", "CreatePalette",
// "SetPalette", "GetPixelFormat", "Lock", "SetEntries", "GetEntries") fails;
// NULL clears pending failures.
void plat_test_fail_ddraw(const char* operation);
// 16-bit surfaces offer 5-6-5 pixels (masks 0xF800, 0x07E0, 0x001F) instead
// of 5-5-5 (0x7C00, 0x03E0, 0x001F).
void plat_test_offer_565(int on);

// Offscreen surfaces: lose one now (as a mode change would; Restore brings it
// back), make its next Lock fail (DDERR_GENERIC), answer DDERR_WASSTILLDRAWING
// to the next count Blts made without DDBLT_WAIT (0 clears), and count the
// offscreen surfaces not yet released.
struct DirectDrawSurface;
void plat_test_lose_surface(DirectDrawSurface* surface);
void plat_test_fail_surface_lock(DirectDrawSurface* surface);
void plat_test_blt_still_drawing(int count);
int plat_test_offscreen_surfaces();

struct PlatTestSurface {
    const uint8_t* pixels;
    int width;
    int height;
    int pitch;
    int bits;
};
// The live primary surface: 0, or -1 when there is none.
int plat_test_primary_surface(PlatTestSurface* out);
// The palette the primary surface shows, 256 x {red, green, blue} as set
// (8-bit values): 0, or -1 when it has none.
int plat_test_primary_palette(uint8_t rgb[768]);
// Pictures presented on the display so far. The display presents a changed
// picture at the program's hand-backs (the message pump, the input reads,
// Sleep, a message box) and at its reads of the clock (GetTickCount,
// timeGetTime), at most once per refresh of the host display; under a
// test's frozen clock at every hand-back that follows a change, and at a
// read only once the clock has moved on to a later refresh. A palette write
// while new colours are still to be shown waits for the refresh that shows
// them (not under the frozen clock).
int plat_test_present_count();
// The colour (0xRRGGBB) the main window shows at a display pixel, or -1. A
// change not yet presented is presented first, so that this is what a person
// sees after the next refresh.
long plat_test_window_pixel(int x, int y);
// Keep the pictures presented from now on, the first max_count of them (0
// stops keeping and forgets those kept).
void plat_test_keep_presents(int max_count);
struct PlatTestPicture {
    const uint32_t* colours;  // 0xRRGGBB, width per row, row after row
    int width;
    int height;
};
// How many pictures are kept; one of them by its index (0 the oldest): 0, or
// -1 when there is no such picture.
int plat_test_kept_count();
int plat_test_kept_present(int index, PlatTestPicture* out);
// Watches every 8-bit picture the display presents from now on (NULL stops):
// its pixels (width x height, pitch bytes a row) and the 256 colours
// (0xRRGGBB) they are shown through, valid during the call. The run's
// display log is made of these.
typedef void (*PlatTestPresentFunc)(const uint8_t* pixels, int width, int height, int pitch,
                                    const uint32_t* colours);
void plat_test_watch_presents(PlatTestPresentFunc watcher);
// The present path of SDL2 ports of 8-bit games, as a baseline for the
// display's own (benchmarks): the 8-bit picture through the palette (256 x
// 0x00RRGGBB) into a streaming texture of the host's 32-bit format, copied
// and presented in a hidden window of its own. 0, or -1 when SDL cannot.
int plat_test_port_present(const uint8_t* pixels, int width, int height, int pitch,
                           const uint32_t palette[256]);
void plat_test_port_close();

// Host events for the main window, delivered at the next message pump as the
// host would deliver them.
enum PlatTestEvent {
    kPlatTestFocusLost,  // the program becomes inactive
    kPlatTestFocusGained,
    kPlatTestExposed,       // part of the window must be painted again
    kPlatTestCloseRequest,  // the user closes the window
    kPlatTestKeyPress,      // the space bar, down
    kPlatTestMouseMotion,
};
void plat_test_post_host_event(PlatTestEvent event);

// Message boxes are recorded instead of shown (they still go to standard error).
void plat_test_capture_message_boxes(int on);
int plat_test_message_box_count();
const char* plat_test_message_box_caption(int index);
const char* plat_test_message_box_text(int index);
unsigned plat_test_message_box_style(int index);

// The stand-in's calls, each as "Name(arguments)", in the order made.
void plat_test_record_calls(int on);
void plat_test_clear_calls();
int plat_test_call_count();
const char* plat_test_call(int index);

// ---- The DirectInput stand-in ----

// Host keyboard and mouse input for the main window, delivered at once
// through the message pump as the host would deliver it (the devices, the
// key messages and the keyboard hooks all see it). Keys by their DirectInput
// key numbers (1-255, the places of platform/dinput.h); state 1 a press, 0 a
// release, 2 the host's own repeat of a held key. The event's Shift, Ctrl,
// Alt and lock state follows the keys posted before it. Mouse motion in
// display pixels; buttons 0 left, 1 right, 2 middle. 0, or -1 when there is
// no window yet or the key has no place on the host's keyboard.
// Focus changes: plat_test_post_host_event (kPlatTestFocusLost and
// kPlatTestFocusGained), delivered at the next message pump.
int plat_test_post_key(int key, int state);
// A key left with the host, as one pressed or released while the program is
// busy: the program meets it at its next message pump or device read.
int plat_test_queue_key(int key, int state);
int plat_test_post_mouse_motion(int dx, int dy);
int plat_test_post_mouse_button(int button, int down);
// The host's pointer over the main window, as the host reports it, in display
// pixels: it moves to (x, y), entering the window first when it was outside.
// A place outside the display leaves the window, the host saying last that
// the pointer stood on the window's edge; with a button held the pointer
// stays with the window and its place outside is reported as it is, until
// the last button goes up. The motion above is the hand's alone, with no
// window under it. 0, or -1 when there is no window yet.
int plat_test_move_host_pointer(int x, int y);
// 1 when the host shows its own pointer over the program's windows, 0 when it
// hides it there (ShowCursor and SetCursor decide), -1 without a display.
int plat_test_host_pointer_shown();
// The lock keys' toggles as Windows would report them before any key moves.
void plat_test_set_lock_keys(int caps_lock, int num_lock, int scroll_lock);
// The next call of the named operation fails: "DirectInputCreateA", or a
// device operation ("CreateDevice", "SetCooperativeLevel", "SetDataFormat",
// "SetProperty", "Acquire", "GetDeviceState", "GetDeviceData") on any device,
// or on one when prefixed "mouse:" or "keyboard:". NULL clears pending ones.
void plat_test_fail_dinput(const char* operation);
// Input objects and devices not yet released.
int plat_test_dinput_objects();

// ---- The DirectSound stand-in and the multimedia timers ----

// Each read of the frozen clock (GetTickCount, timeGetTime, the stand-in's
// own reads included) answers the clock and then moves it on by ms, so that
// busy waits on it end; 0 stops the stepping, as plat_test_use_real_clock does.
void plat_test_step_clock(uint32_t ms);
// The step plat_test_step_clock set last (0: none).
uint32_t plat_test_clock_step();

// Fires the timers due on the frozen clock, on the caller's thread, each once
// for every period that has passed; answers the number of calls made.
int plat_test_run_mm_timers();
// Timers set and not yet killed (a one-shot timer ends when it fires).
int plat_test_mm_timer_count();

// The next call of the named operation fails with result (a DSERR_ value):
// "DirectSoundCreate"; a device call ("SetCooperativeLevel", "GetCaps",
// "CreateSoundBuffer"); a buffer call ("Lock", "Unlock", "Play", "Stop",
// "GetStatus", "GetCurrentPosition", "SetCurrentPosition", "SetVolume",
// "GetVolume", "SetPan", "SetFrequency", "SetFormat", "GetFormat", "GetCaps",
// "Restore"); or "timeSetEvent", which then answers 0. A name matches any
// object's call; "device:", "primary:" or "secondary:" before it limits it to
// the device's own calls or to calls on (or creating) that kind of buffer.
// NULL clears pending failures.
void plat_test_fail_dsound(const char* operation, int32_t result);
// Every secondary buffer made so far is lost: it stops, GetStatus reports
// DSBSTATUS_BUFFERLOST, Lock and Play answer DSERR_BUFFERLOST until it is
// restored. With restore_fails the first Restore of each fails as well.
void plat_test_lose_sound_buffers(int restore_fails);
// The DSCAPS flags that device objects made from now on report (and that
// SetFormat on their primary buffer must find); the default offers mono,
// stereo, 8 and 16 bits and any rate, on a driver that is not emulated.
void plat_test_set_sound_caps(uint32_t flags);

// Starts (on) or stops keeping the mix; starting drops what was kept.
void plat_test_capture_sound(int on);
// The mix kept so far, in the primary format below, mixed up to the clock
// first. The bytes stay valid until the next sound call.
size_t plat_test_sound_capture(const uint8_t** bytes);
void plat_test_sound_format(int* rate, int* bits, int* channels);

struct PlatTestSoundBuffer {
    int primary;
    uint32_t size;   // bytes (0 for the primary buffer)
    uint32_t flags;  // DSBCAPS_ as created, with DSBCAPS_LOCSOFTWARE
    int rate;
    int bits;
    int channels;
    int32_t volume;
    int32_t pan;
    uint32_t frequency;  // the rate it plays at
    int playing;
    int looping;
    int lost;
    uint32_t play;  // cursors, as GetCurrentPosition answers them
    uint32_t write;
    const uint8_t* bytes;  // its contents (size bytes), valid until it is released
};
// The live buffers, oldest first.
int plat_test_sound_buffer_count();
int plat_test_sound_buffer(int index, PlatTestSoundBuffer* out);
// Device objects and buffers not yet released.
int plat_test_sound_objects();
// Called (outside the stand-in's lock) each time a secondary buffer that was
// stopped starts playing: its size in bytes, channels, rate and whether it
// loops. NULL stops the calls. The run's sound log is made of these.
typedef void (*PlatTestSoundPlayFunc)(uint32_t bytes, int channels, int rate, int looping);
void plat_test_watch_sound_plays(PlatTestSoundPlayFunc watcher);
