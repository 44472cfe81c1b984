// The keyboard driver: turns DirectInput key changes into the scan-code stream
// of a classic PC keyboard, keeps every key's state, the lock keys, the queue
// of presses and the key repeat, and translates presses through one of five
// national layouts into the key codes the whole system binds. The devices are
// plib/dinput's; the input loop (plib/input) feeds this driver and reads it.
#pragma once

#include <cstdint>

struct DiKeyEvent;

// One queued press (or repeat): the key index (the scan code, plus 128 for a
// key sent after the 0xE0 prefix) and the modifiers of that moment.
struct KeyEvent {
    uint16_t key;
    uint16_t modifiers;
};

enum KeyModifierFlags {
    kKeyModCapsLock = 0x1,
    kKeyModNumLock = 0x2,  // not while Num Lock is ignored
    kKeyModScrollLock = 0x4,
    kKeyModLeftShift = 0x8,
    kKeyModRightShift = 0x10,
    kKeyModLeftAlt = 0x20,
    kKeyModRightAlt = 0x40,
    kKeyModLeftCtrl = 0x80,
    kKeyModRightCtrl = 0x100,
    kKeyModShift = kKeyModLeftShift | kKeyModRightShift,
    kKeyModCtrl = kKeyModLeftCtrl | kKeyModRightCtrl,
};

enum KeyboardLayout {
    kLayoutEnglish = 0,
    kLayoutFrench = 1,
    kLayoutGerman = 2,
    kLayoutItalian = 3,
    kLayoutSpanish = 4,
};

// Key states in keyboard_state.
enum KeyState {
    kKeyUp = 0,
    kKeyDown = 1,
    kKeyRepeating = 2,  // held, and pressed again by a repeat
};

enum {
    // The scan-stream byte before a key of the separate cursor block; a
    // release has bit 7 set.
    kKeyExtendedPrefix = 0xE0,
    kKeyReleaseBit = 0x80,
    // The ring of presses: at most kKeyQueueSize - 1 wait.
    kKeyQueueSize = 64,
};

// Key repeat defaults: the first repeat after more than this many ms of
// holding, then one each time more than the rate has passed.
enum : unsigned int {
    kKeyRepeatDelay = 500,
    kKeyRepeatRate = 80,
};

// The state of every key by key index (kKeyUp, kKeyDown, kKeyRepeating).
extern const unsigned char (&keyboard_state)[256];

// 0, or -1 when already initialised. Starts in layout 0 with the lock keys as
// Windows has them.
int keyboard_init();
void keyboard_exit();
// Forgets every key held and queued, drops what DirectInput has buffered and
// stops every key repeat.
void keyboard_flush();
// Waits (pumping the messages) until any key goes down; nothing stays queued.
void keyboard_wait_any();

// One byte of the scan-code stream: 0xE0, or a key index with bit 7 set for
// a release. Also the entry of recorded keys played back.
void keyboard_key_event(int code);
// A DirectInput key change (or a synthesised repeat) into the scan stream.
void input_dinput_key(const DiKeyEvent* event);
// The DirectInput key number → key index map for the current layout.
void input_build_scan_map();

void input_set_repeat_delay(unsigned int ms);
unsigned int input_get_repeat_delay();
void input_set_repeat_rate(unsigned int ms);
unsigned int input_get_repeat_rate();
// Stops every key repeat.
void input_reset_key_repeat();
// Sends a press again for every key held longer than the repeat delay (first
// repeat) or the repeat rate (later ones). The input loop runs it after it
// handed the buffered DirectInput keys to input_dinput_key.
void input_key_repeat_pass();

// The next key code, translated through the layout: characters as their
// Windows-1252 codes, Ctrl+letter 1 to 26, special keys and Alt combinations
// as 256 plus the classic scan code (F1 315, Alt+P 281). -1 for nothing
// queued, a press without a code, a dead key waiting for its next key, and
// while not initialised.
int keyboard_get_key();

// 0 to 4 (KeyboardLayout); any other value changes nothing.
void keyboard_set_layout(int layout);
int keyboard_get_layout();
// The first key index giving the code in any column, or -1.
int keyboard_find_key_row(int code);

// Keyboard input off: the input loop leaves DirectInput's keys buffered.
void keyboard_input_off();
void keyboard_input_on();
int keyboard_input_is_off();
// Keypad off: its keys give no codes.
void keyboard_keypad_off();
void keyboard_keypad_on();
int keyboard_keypad_is_off();
// Num Lock ignored: the keypad keys give their cursor codes whatever its state.
void keyboard_numlock_ignore_on();
void keyboard_numlock_ignore_off();
int keyboard_numlock_is_ignored();

// The lock flags from Windows' toggles; afterwards they follow the keys.
void keyboard_read_lock_keys();
void keyboard_toggle_caps_lock();
void keyboard_toggle_num_lock();
void keyboard_toggle_scroll_lock();

// The queue of presses: 0, or -1 when full (push) or empty (pop). pop takes
// the oldest into event (or drops it with NULL). peek points out at the n-th
// oldest (0 the oldest) inside the queue: 0, or -1 when fewer than n+1 wait.
int keyboard_queue_push(const KeyEvent* event);
int keyboard_queue_pop(KeyEvent* event);
int keyboard_queue_peek(int n, KeyEvent** out);

// Milliseconds since the last key event.
unsigned int keyboard_idle_time();
void keyboard_reset_idle();
