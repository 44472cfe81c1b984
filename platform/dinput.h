// The stand-in for DirectInput: the input object with its two system devices,
// the mouse (read by state: motion since the last read and its buttons) and the
// keyboard (read from a buffer of press and release records, keys numbered by
// their place on the keyboard). Loaded through "DINPUT.DLL". Plain objects with
// reference counts; no COM. Only the calls the program makes are offered.
#pragma once

#include "platform/win32.h"

enum : HRESULT {
    DI_OK = 0,
    S_FALSE = 1,
    // Success, but records were lost because more arrived than the buffer holds.
    DI_BUFFEROVERFLOW = S_FALSE,
    // Success, nothing to do (Acquire of an acquired device, Unacquire of one
    // that is not).
    DI_NOEFFECT = S_FALSE,
    DIERR_GENERIC = static_cast<HRESULT>(0x80004005u),
    DIERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u),
    DIERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu),
    DIERR_NOAGGREGATION = static_cast<HRESULT>(0x80DE0001u),
    DIERR_OLDDIRECTINPUTVERSION = static_cast<HRESULT>(0x80DE0002u),
    DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80DE0003u),
    // The device is acquired and its set-up cannot change now.
    DIERR_ACQUIRED = static_cast<HRESULT>(0x80DE0004u),
    // The device is not acquired, or was taken away (the window lost the focus).
    DIERR_NOTACQUIRED = static_cast<HRESULT>(0x80DE0005u),
    DIERR_INPUTLOST = static_cast<HRESULT>(0x80DE0006u),
    // A foreground device while the window is not in front, or a second
    // exclusive acquire of the mouse.
    DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80DE0007u),
    // GetDeviceData on a device without a buffer.
    DIERR_NOTBUFFERED = static_cast<HRESULT>(0x80DE0008u),
};

// The version the stand-in implements; DirectInputCreateA refuses newer ones.
enum : DWORD { DIRECTINPUT_VERSION = 0x0300 };

// Cooperative levels: one of exclusive / non-exclusive, one of foreground /
// background.
enum : DWORD {
    DISCL_EXCLUSIVE = 0x1,
    DISCL_NONEXCLUSIVE = 0x2,
    DISCL_FOREGROUND = 0x4,
    DISCL_BACKGROUND = 0x8,
};

// The two devices.
extern const GUID GUID_SysMouse;
extern const GUID GUID_SysKeyboard;

// A data format; the stand-in knows only the two standard ones below.
struct DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwDataSize;  // bytes of the device state
};
extern const DIDATAFORMAT c_dfDIMouse;
extern const DIDATAFORMAT c_dfDIKeyboard;

// The mouse state: motion since the last read (lX, lY; lZ the wheel, 120 a
// notch) and the buttons (bit 7 set while down: 0 left, 1 right, 2 middle).
struct DIMOUSESTATE {
    LONG lX;
    LONG lY;
    LONG lZ;
    BYTE rgbButtons[4];
};

// One buffered keyboard record: the key number in dwOfs, dwData bit 7 set for a
// press and clear for a release.
struct DIDEVICEOBJECTDATA {
    DWORD dwOfs;
    DWORD dwData;
    DWORD dwTimeStamp;  // GetTickCount when the key moved
    DWORD dwSequence;
};

// Properties.
enum : DWORD { DIPROP_BUFFERSIZE = 1 };
enum : DWORD { DIPH_DEVICE = 0 };
struct DIPROPHEADER {
    DWORD dwSize;        // of the whole property structure
    DWORD dwHeaderSize;  // sizeof(DIPROPHEADER)
    DWORD dwObj;         // 0 with DIPH_DEVICE
    DWORD dwHow;
};
struct DIPROPDWORD {
    DIPROPHEADER diph;
    DWORD dwData;
};

// Key numbers are the DirectInput ones: the key at that place on a US
// keyboard, 0x01 Escape to 0x58 F12 as the classic scan codes, and the keys
// of the separate blocks from 0x80 up (for instance 0x9C keypad Enter, 0x9D
// right Ctrl, 0xB8 right Alt, 0xC8 Up, 0xD3 Delete).
enum : DWORD {
    DIK_ESCAPE = 0x01,
    DIK_LCONTROL = 0x1D,
    DIK_LSHIFT = 0x2A,
    DIK_RSHIFT = 0x36,
    DIK_LMENU = 0x38,
    DIK_CAPITAL = 0x3A,
    DIK_NUMLOCK = 0x45,
    DIK_SCROLL = 0x46,
    DIK_RCONTROL = 0x9D,
    DIK_RMENU = 0xB8,
};

struct DirectInputDevice;

// The input object. Objects are made only by the stand-in and live until
// their last Release; a device keeps its input object alive.
struct DirectInput {
    HRESULT CreateDevice(const GUID& guid, DirectInputDevice** device, void* outer);
    ULONG AddRef();
    ULONG Release();

 protected:
    DirectInput() = default;
};

struct DirectInputDevice {
    // Not while acquired. window NULL is refused.
    HRESULT SetCooperativeLevel(HWND window, DWORD flags);
    // The device's own standard format; not while acquired.
    HRESULT SetDataFormat(const DIDATAFORMAT* format);
    // DIPROP_BUFFERSIZE of the whole device (a DIPROPDWORD); not while acquired.
    HRESULT SetProperty(DWORD property, const DIPROPHEADER* header);
    // Needs the data format. A foreground device needs the window to have the
    // focus; losing the focus unacquires it.
    HRESULT Acquire();
    HRESULT Unacquire();
    // The mouse: size sizeof(DIMOUSESTATE); the motion counts from zero again.
    // A button pressed and released since the last read reads as down once.
    HRESULT GetDeviceState(DWORD size, void* data);
    // The keyboard: takes up to *count of the oldest records (data NULL: drops
    // them; INFINITE, from platform/win32.h, all), *count becomes how many. DI_BUFFEROVERFLOW when
    // records were lost since the last call.
    HRESULT GetDeviceData(DWORD object_size, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags);
    ULONG AddRef();
    ULONG Release();

 protected:
    DirectInputDevice() = default;
};

// The entry point of "DINPUT.DLL".
HRESULT DirectInputCreateA(HINSTANCE instance, DWORD version, DirectInput** object, void* outer);
typedef HRESULT (*DirectInputCreateFunc)(HINSTANCE instance, DWORD version, DirectInput** object,
                                         void* outer);
