// The DirectInput devices: the input object with the system mouse, read by
// state once per poll, and the system keyboard, read as a buffered stream of
// key presses and releases. What the keys mean is plib/keyboard's.
#pragma once

#include <cstdint>

// Motion since the last read and the two buttons (1 while down).
struct DiMouseState {
    int dx;
    int dy;
    uint8_t left_down;
    uint8_t right_down;
};

// One key change: the DirectInput key number (0..255) and 1 for a press, 0
// for a release.
struct DiKeyEvent {
    uint8_t scan_code;
    uint8_t down;
};

// The keyboard buffer DirectInput keeps between reads, in records.
enum { kDinputKeyboardBufferSize = 32 };

// Creates the input object and both devices for the main window: 1, or 0
// (nothing is left behind) when any of them cannot be made, and when they
// exist already.
int dinput_init();
// Unacquires and releases the devices and the input object.
void dinput_exit();

// 1 when acquired (or already), 0 when there is no device or it cannot be.
int dinput_mouse_acquire();
int dinput_mouse_unacquire();
// Acquires the mouse and reads it: 1, or 0 when it cannot be read.
int dinput_mouse_read(DiMouseState* state);

int dinput_keyboard_acquire();
int dinput_keyboard_unacquire();
// Drops what DirectInput has buffered (not what was fetched already): 1/0.
int dinput_keyboard_flush();
// The next key change: 1 when one was stored, 0 when there is none.
int dinput_keyboard_read(DiKeyEvent* event);
