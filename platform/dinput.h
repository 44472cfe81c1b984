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
// of the separate blocks from 0x80 up.
enum : DWORD {
    DIK_ESCAPE = 0x01,
    DIK_1 = 0x02,
    DIK_2 = 0x03,
    DIK_3 = 0x04,
    DIK_4 = 0x05,
    DIK_5 = 0x06,
    DIK_6 = 0x07,
    DIK_7 = 0x08,
    DIK_8 = 0x09,
    DIK_9 = 0x0A,
    DIK_0 = 0x0B,
    DIK_MINUS = 0x0C,
    DIK_EQUALS = 0x0D,
    DIK_BACK = 0x0E,
    DIK_TAB = 0x0F,
    DIK_Q = 0x10,
    DIK_W = 0x11,
    DIK_E = 0x12,
    DIK_R = 0x13,
    DIK_T = 0x14,
    DIK_Y = 0x15,
    DIK_U = 0x16,
    DIK_I = 0x17,
    DIK_O = 0x18,
    DIK_P = 0x19,
    DIK_LBRACKET = 0x1A,
    DIK_RBRACKET = 0x1B,
    DIK_RETURN = 0x1C,
    DIK_LCONTROL = 0x1D,
    DIK_A = 0x1E,
    DIK_S = 0x1F,
    DIK_D = 0x20,
    DIK_F = 0x21,
    DIK_G = 0x22,
    DIK_H = 0x23,
    DIK_J = 0x24,
    DIK_K = 0x25,
    DIK_L = 0x26,
    DIK_SEMICOLON = 0x27,
    DIK_APOSTROPHE = 0x28,
    DIK_GRAVE = 0x29,
    DIK_LSHIFT = 0x2A,
    DIK_BACKSLASH = 0x2B,
    DIK_Z = 0x2C,
    DIK_X = 0x2D,
    DIK_C = 0x2E,
    DIK_V = 0x2F,
    DIK_B = 0x30,
    DIK_N = 0x31,
    DIK_M = 0x32,
    DIK_COMMA = 0x33,
    DIK_PERIOD = 0x34,
    DIK_SLASH = 0x35,
    DIK_RSHIFT = 0x36,
    DIK_MULTIPLY = 0x37,
    DIK_LMENU = 0x38,
    DIK_SPACE = 0x39,
    DIK_CAPITAL = 0x3A,
    DIK_F1 = 0x3B,
    DIK_F2 = 0x3C,
    DIK_F3 = 0x3D,
    DIK_F4 = 0x3E,
    DIK_F5 = 0x3F,
    DIK_F6 = 0x40,
    DIK_F7 = 0x41,
    DIK_F8 = 0x42,
    DIK_F9 = 0x43,
    DIK_F10 = 0x44,
    DIK_NUMLOCK = 0x45,
    DIK_SCROLL = 0x46,
    DIK_NUMPAD7 = 0x47,
    DIK_NUMPAD8 = 0x48,
    DIK_NUMPAD9 = 0x49,
    DIK_SUBTRACT = 0x4A,
    DIK_NUMPAD4 = 0x4B,
    DIK_NUMPAD5 = 0x4C,
    DIK_NUMPAD6 = 0x4D,
    DIK_ADD = 0x4E,
    DIK_NUMPAD1 = 0x4F,
    DIK_NUMPAD2 = 0x50,
    DIK_NUMPAD3 = 0x51,
    DIK_NUMPAD0 = 0x52,
    DIK_DECIMAL = 0x53,
    DIK_OEM_102 = 0x56,
    DIK_F11 = 0x57,
    DIK_F12 = 0x58,
    DIK_NUMPADENTER = 0x9C,
    DIK_RCONTROL = 0x9D,
    DIK_DIVIDE = 0xB5,
    DIK_SYSRQ = 0xB7,
    DIK_RMENU = 0xB8,
    DIK_PAUSE = 0xC5,
    DIK_HOME = 0xC7,
    DIK_UP = 0xC8,
    DIK_PRIOR = 0xC9,
    DIK_LEFT = 0xCB,
    DIK_RIGHT = 0xCD,
    DIK_END = 0xCF,
    DIK_DOWN = 0xD0,
    DIK_NEXT = 0xD1,
    DIK_INSERT = 0xD2,
    DIK_DELETE = 0xD3,
    DIK_LWIN = 0xDB,
    DIK_RWIN = 0xDC,
    DIK_APPS = 0xDD,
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
