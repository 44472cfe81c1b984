// The stand-in for DirectSound: the sound device and its buffers, loaded
// through "DSOUND.DLL".
#pragma once

#include "platform/win32.h"

enum : HRESULT {
    DS_OK = 0,
    DSERR_GENERIC = static_cast<HRESULT>(0x80004005u),
};

struct GUID;
struct DirectSound;

// The entry point of "DSOUND.DLL". device NULL: the default device.
HRESULT DirectSoundCreate(GUID* device, DirectSound** object, void* outer);
typedef HRESULT (*DirectSoundCreateFunc)(GUID* device, DirectSound** object, void* outer);
