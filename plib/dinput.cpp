/*
 * Creates the DirectInput object with a mouse and a buffered keyboard, and polls them for the main
 * window. dinput_init has to succeed before the reads return anything; until then, and after
 * dinput_exit, the device pointers are null and the calls on them return 0. Mouse reads take the
 * device's state directly, while key changes pass through a small local array that is refilled in
 * batches and handed out one at a time. All of this state is file-wide and has no locking of its
 * own.
 */
#include "plib/dinput.h"

#include "platform/dinput.h"
#include "plib/zeb/winmain.h"

namespace {

// Non-null also means initialised: dinput_init refuses to run again while this is set.
DirectInput* g_input = nullptr;
DirectInputDevice* g_mouse = nullptr;
DirectInputDevice* g_keyboard = nullptr;

// Records fetched from DirectInput and not yet handed out.
DIDEVICEOBJECTDATA g_key_records[kDinputKeyboardBufferSize];
// Records from g_key_next up to g_key_count are still to be handed out; equal values mean the
// array is used up.
int g_key_count = 0;
int g_key_next = 0;

// S_FALSE is what Acquire gives for a device that is already acquired, so repeated calls count as
// success.
bool succeeded(HRESULT result) { return result == DI_OK || result == S_FALSE; }

int acquire(DirectInputDevice* device) {
    return device != nullptr && succeeded(device->Acquire()) ? 1 : 0;
}

int unacquire(DirectInputDevice* device) {
    return device != nullptr && succeeded(device->Unacquire()) ? 1 : 0;
}

// Clears the caller's pointer too, so a second release does nothing and later calls see no device.
void release(DirectInputDevice** device) {
    if (*device == nullptr) return;
    (*device)->Unacquire();
    (*device)->Release();
    *device = nullptr;
}

int dinput_mouse_create() {
    if (g_input->CreateDevice(GUID_SysMouse, &g_mouse, nullptr) != DI_OK) {
        g_mouse = nullptr;
        return 0;
    }
    if (g_mouse->SetCooperativeLevel(winmain_window, DISCL_EXCLUSIVE | DISCL_FOREGROUND) != DI_OK ||
        g_mouse->SetDataFormat(&c_dfDIMouse) != DI_OK) {
        release(&g_mouse);
        return 0;
    }
    return 1;
}

void dinput_mouse_release() { release(&g_mouse); }

int dinput_keyboard_create() {
    if (g_input->CreateDevice(GUID_SysKeyboard, &g_keyboard, nullptr) != DI_OK) {
        g_keyboard = nullptr;
        return 0;
    }
    // DirectInput keeps no buffered data unless a size is set, and the size has to be set while
    // the device is unacquired, hence here.
    DIPROPDWORD size = {};
    size.diph.dwSize = sizeof size;
    size.diph.dwHeaderSize = sizeof size.diph;
    size.diph.dwObj = 0;
    size.diph.dwHow = DIPH_DEVICE;
    size.dwData = kDinputKeyboardBufferSize;
    if (g_keyboard->SetCooperativeLevel(winmain_window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND) !=
            DI_OK ||
        g_keyboard->SetDataFormat(&c_dfDIKeyboard) != DI_OK ||
        g_keyboard->SetProperty(DIPROP_BUFFERSIZE, &size.diph) != DI_OK) {
        release(&g_keyboard);
        return 0;
    }
    return 1;
}

void dinput_keyboard_release() { release(&g_keyboard); }

// Also serves a half-finished dinput_init, so each part may be null. Resetting the indexes keeps
// old key records from surviving into the next init.
void release_all() {
    dinput_keyboard_release();
    dinput_mouse_release();
    if (g_input != nullptr) {
        g_input->Release();
        g_input = nullptr;
    }
    g_key_count = 0;
    g_key_next = 0;
}

}  // namespace

int dinput_init() {
    if (g_input != nullptr) return 0;
    if (winmain_direct_input_create == nullptr ||
        winmain_direct_input_create(winmain_instance, DIRECTINPUT_VERSION, &g_input, nullptr) !=
            DI_OK) {
        g_input = nullptr;
        release_all();
        return 0;
    }
    // Both devices are tried, so that a failure leaves a full trace.
    int mouse = dinput_mouse_create();
    int keyboard = dinput_keyboard_create();
    if (mouse == 1 && keyboard == 1) return 1;
    release_all();
    return 0;
}

void dinput_exit() { release_all(); }

int dinput_mouse_acquire() { return acquire(g_mouse); }
int dinput_mouse_unacquire() { return unacquire(g_mouse); }

int dinput_mouse_read(DiMouseState* state) {
    if (g_mouse == nullptr || state == nullptr) return 0;
    // Every read acquires again, so that a mouse lost with the focus comes
    // back by itself.
    if (!acquire(g_mouse)) return 0;
    DIMOUSESTATE raw;
    if (g_mouse->GetDeviceState(sizeof raw, &raw) != DI_OK) return 0;
    state->dx = raw.lX;
    state->dy = raw.lY;
    // The high bit of a button byte is set while the button is down.
    state->left_down = (raw.rgbButtons[0] & 0x80) != 0 ? 1 : 0;
    state->right_down = (raw.rgbButtons[1] & 0x80) != 0 ? 1 : 0;
    return 1;
}

int dinput_keyboard_acquire() { return acquire(g_keyboard); }
int dinput_keyboard_unacquire() { return unacquire(g_keyboard); }

int dinput_keyboard_flush() {
    if (g_keyboard == nullptr || !acquire(g_keyboard)) return 0;
    // A null array with a count of INFINITE makes DirectInput discard everything it has buffered.
    DWORD count = INFINITE;
    HRESULT result = g_keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, &count, 0);
    return result == DI_OK || result == DI_BUFFEROVERFLOW ? 1 : 0;
}

int dinput_keyboard_read(DiKeyEvent* event) {
    if (g_keyboard == nullptr || event == nullptr) return 0;
    if (!acquire(g_keyboard)) return 0;
    // Fetches only once the last batch is used up. With 5 records fetched, five calls are served
    // from the array and the sixth asks DirectInput again.
    if (g_key_next >= g_key_count) {
        DWORD count = kDinputKeyboardBufferSize;
        HRESULT result =
            g_keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), g_key_records, &count, 0);
        // Records that did not fit were lost; the ones that did still count.
        if (result == DI_OK || result == DI_BUFFEROVERFLOW) {
            // On return count holds the number of records actually stored, which may be 0.
            g_key_count = count <= kDinputKeyboardBufferSize ? int(count) : 0;
            g_key_next = 0;
        }
    }
    while (g_key_next < g_key_count) {
        const DIDEVICEOBJECTDATA& r = g_key_records[g_key_next++];
        if (r.dwOfs > 0xFF) continue;  // no key has such a number
        event->scan_code = uint8_t(r.dwOfs);
        // The high bit tells press from release: 0x80 gives 1, 0x00 gives 0.
        event->down = (r.dwData & 0x80) != 0 ? 1 : 0;
        return 1;
    }
    return 0;
}
