// The stand-in for DirectInput: the system keyboard and mouse as devices of one
// input object, loaded through "DINPUT.DLL".
#pragma once

#include "platform/win32.h"

enum : HRESULT {
    DI_OK = 0,
    DIERR_GENERIC = static_cast<HRESULT>(0x80004005u),
};

struct DirectInput;

// The entry point of "DINPUT.DLL".
HRESULT DirectInputCreateA(HINSTANCE instance, DWORD version, DirectInput** object, void* outer);
typedef HRESULT (*DirectInputCreateFunc)(HINSTANCE instance, DWORD version, DirectInput** object,
                                         void* outer);
