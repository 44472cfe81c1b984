// The input loop: the event queue, the background processes run once per
// frame, pausing, screen dumps, the millisecond timers, the keyboard hook and
// the wait while the program is in the background. Keys are plib/keyboard,
// the cursor and buttons plib/mouse, the devices plib/dinput.
#pragma once

#include "platform/win32.h"

// Codes of input_get_event besides key and button codes.
enum {
    kInputNone = -1,
    kInputMouse = -2,  // a mouse button went down or up and no code was queued
};

// The event queue holds at most this many codes; further ones are dropped.
enum { kInputQueueSize = 40 };

// Key codes the loop itself reacts to by default: Alt+P pauses, Alt+C dumps
// the screen, Escape leaves the pause.
enum { kInputPauseKey = 281, kInputScreenshotKey = 302, kInputEscape = 27 };

// A queued code with the pointed mouse position at the moment it was queued.
struct InputEvent {
    int code;
    int x;
    int y;
};

typedef void (*BackgroundProcessFunc)();

enum { kBackgroundProcessRemoved = 0x1 };

// A node of the background-process list (newest first). Nodes are unlinked
// and freed only by the walk that runs the processes.
struct BackgroundProcess {
    int flags;
    BackgroundProcessFunc func;
    BackgroundProcess* next;
};

// Opens the pause window: its id, or -1.
typedef int (*InputPauseFunc)();
// Writes a screen dump of 8-bit pixels (pitch width) with a 768-byte palette
// of 6-bit components: 0, or -1.
typedef int (*InputScreenshotFunc)(int width, int height, unsigned char* pixels,
                                   unsigned char* palette);
// Told 0 when the program goes into the background and 1 when it is back;
// the inactive callback is called over and over while it waits.
typedef void (*InputActivationFunc)(int active);

// Sets up the DirectInput devices, the keyboard and the mouse, switches the
// keyboard hook on and empties the queue and the process list; 0, or -1 when
// a device cannot be set up. The flags have no effect.
int input_init(int flags);
// Releases the devices and frees every background process.
void input_exit();
// Switches the devices and the hook on again and rebuilds the scan-code map
// for the current keyboard layout; 0.
int input_restart();

// One frame: pumps the messages, waits while the program is in the
// background, polls, and takes the oldest queued code. kInputNone for
// nothing, kInputMouse for a bare press or release (mouse_get_buttons says
// which), else a key or button code, or what a menu bar's hot key gave.
int input_get_event();
// Where the mouse pointed when the code last returned was queued (for
// kInputMouse, when it was returned); (-1, -1) before any.
void input_get_event_position(int* x, int* y);
// Runs the background processes, steps the recorder, polls the mouse, offers
// it to the buttons and reads one key, queueing what it found; takes nothing.
void input_poll();
// Queues the code with the current pointed position. kInputNone is ignored;
// the pause and screen-dump keys act at once instead of being queued.
void input_post_event(int code);
void input_flush_events();

// The process's node (an earlier removal of the same function is undone), or
// NULL when memory runs out. A process added while the processes run is first
// called at the next poll.
BackgroundProcess* input_add_background_process(BackgroundProcessFunc func);
// The process stops before the next frame (a process may remove itself); an
// unknown function is ignored.
void input_remove_background_process(BackgroundProcessFunc func);
void input_enable_background_processes();
void input_disable_background_processes();
// Runs every background process once and frees those removed (nothing while
// paused or disabled).
void input_run_background_processes();

// -1 for no key; NULL handler or writer: the default.
void input_set_pause_key(int key, InputPauseFunc handler);
// Stops the background processes and shows the pause window until Escape.
void input_pause();
// The "Paused" window with its "Done" button, centred; its id, or -1.
int input_default_pause_window();
void input_set_screenshot_key(int key, InputScreenshotFunc writer);
// The key and the writer in use, so that a caller can lend the writer out
// and give it back.
int input_get_screenshot_key();
InputScreenshotFunc input_get_screenshot_writer();
// Paints the whole screen with the cursor into memory and hands it to the
// screen-dump writer. The argument is not used.
void input_take_screenshot(int unused);
// The blit slot used while the screen is painted into the dump.
int input_screenshot_blit(const unsigned char* src, int src_pitch, int src_height, int src_x,
                          int src_y, int width, int height, int dst_x, int dst_y);
// Writes "scr%.5d.bmp" in the current folder under the first number not yet
// taken, as an 8-bit BMP, rows padded to four bytes: 0, or -1 when no name is
// free or the file cannot be written.
int input_write_screenshot_bmp(int width, int height, unsigned char* pixels,
                               unsigned char* palette);

// Milliseconds of GetTickCount. Elapsed times are unsigned; a start that lies
// after the end gives 0x7FFFFFFF.
enum : unsigned int { kTimerNegative = 0x7FFFFFFFu };
unsigned int timer_get_ticks();
// Polls (no messages, no event taken) until ms have passed; the time passed.
unsigned int timer_wait_with_input(unsigned int ms);
// Waits until ms have passed without polling; the time passed.
unsigned int timer_busy_wait(unsigned int ms);
unsigned int timer_elapsed_since(unsigned int start);
unsigned int timer_elapsed_between(unsigned int later, unsigned int earlier);
// The tick count when the background processes last ran.
unsigned int timer_last_poll_time();

void input_set_activation_callback(InputActivationFunc callback);
InputActivationFunc input_get_activation_callback();
void input_set_inactive_callback(InputActivationFunc callback);
InputActivationFunc input_get_inactive_callback();

// Switches the keyboard hook and the input devices on (the program became the
// active application) or off.
void input_set_active(int on);
// 0, or -1 when the keyboard cannot be acquired.
int input_set_keyboard_hook(int on);
void input_keyboard_hook_off();
// Lets Windows see only Ctrl+Alt+Del, Ctrl+Esc, Alt+Tab and the lock keys.
LRESULT input_keyboard_hook_proc(int code, WPARAM virtual_key, LPARAM key_data);
// Hands the buffered DirectInput keys to the keyboard driver (while the
// program is active and keyboard input is on), then dispatches every waiting
// window message.
void input_pump_messages();
// Pumps messages until the program is the active application again, telling
// the activation and inactive callbacks.
void input_wait_while_inactive();
