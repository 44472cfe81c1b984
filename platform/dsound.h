// The stand-in for DirectSound: the sound device, its primary buffer (the
// format of the mix) and secondary buffers that play into it, loaded through
// "DSOUND.DLL". Plain objects with reference counts; no COM.
//
// One device clock, taken from the platform clock, moves every play cursor:
// under the frozen test clock cursors move only when the test moves the clock.
// The mix (gain, pan, rate conversion, clamped sum) goes to the host's audio
// device when there is one; without one the buffers play into silence on the
// same clock, so a machine without sound behaves like one with it.
#pragma once

#include "platform/win32.h"

enum : HRESULT {
    DS_OK = 0,
    DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000Au),
    DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001Eu),
    DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u),
    DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u),
    DSERR_GENERIC = static_cast<HRESULT>(0x80004005u),
    DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046u),
    DSERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu),
    DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u),
    DSERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u),
    DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u),
    DSERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88780082u),
    DSERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110u),
    DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u),
    DSERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x887800A0u),
    DSERR_UNINITIALIZED = static_cast<HRESULT>(0x887800AAu),
};

// Cooperative levels.
enum : DWORD {
    DSSCL_NORMAL = 1,
    DSSCL_PRIORITY = 2,
    DSSCL_EXCLUSIVE = 3,
    DSSCL_WRITEPRIMARY = 4,
};

// Device capabilities (DSCAPS::dwFlags).
enum : DWORD {
    DSCAPS_PRIMARYMONO = 0x0001,
    DSCAPS_PRIMARYSTEREO = 0x0002,
    DSCAPS_PRIMARY8BIT = 0x0004,
    DSCAPS_PRIMARY16BIT = 0x0008,
    DSCAPS_CONTINUOUSRATE = 0x0010,
    DSCAPS_EMULDRIVER = 0x0020,
    DSCAPS_CERTIFIED = 0x0040,
    DSCAPS_SECONDARYMONO = 0x0100,
    DSCAPS_SECONDARYSTEREO = 0x0200,
    DSCAPS_SECONDARY8BIT = 0x0400,
    DSCAPS_SECONDARY16BIT = 0x0800,
};

// Buffer capabilities asked for at creation (DSBUFFERDESC::dwFlags).
enum : DWORD {
    DSBCAPS_PRIMARYBUFFER = 0x00000001,
    DSBCAPS_STATIC = 0x00000002,
    DSBCAPS_LOCHARDWARE = 0x00000004,
    DSBCAPS_LOCSOFTWARE = 0x00000008,
    DSBCAPS_CTRLFREQUENCY = 0x00000020,
    DSBCAPS_CTRLPAN = 0x00000040,
    DSBCAPS_CTRLVOLUME = 0x00000080,
    DSBCAPS_STICKYFOCUS = 0x00004000,
    DSBCAPS_GLOBALFOCUS = 0x00008000,
    DSBCAPS_GETCURRENTPOSITION2 = 0x00010000,
};

enum : DWORD {
    DSBSTATUS_PLAYING = 0x0001,
    DSBSTATUS_BUFFERLOST = 0x0002,
    DSBSTATUS_LOOPING = 0x0004,
};

enum : DWORD { DSBPLAY_LOOPING = 0x0001 };

enum : DWORD {
    DSBLOCK_FROMWRITECURSOR = 0x0001,
    DSBLOCK_ENTIREBUFFER = 0x0002,
};

enum : LONG {
    DSBVOLUME_MIN = -10000,
    DSBVOLUME_MAX = 0,
    DSBPAN_LEFT = -10000,
    DSBPAN_CENTER = 0,
    DSBPAN_RIGHT = 10000,
};

enum : DWORD {
    DSBFREQUENCY_ORIGINAL = 0,
    DSBFREQUENCY_MIN = 100,
    DSBFREQUENCY_MAX = 100000,
    DSBSIZE_MIN = 4,
    DSBSIZE_MAX = 0x0FFFFFFF,
};

enum : WORD { WAVE_FORMAT_PCM = 1 };

// The wave format block: 18 bytes, packed as the files and callers keep it.
#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "the wave format block is 18 bytes");

// dwSize: sizeof(DSBUFFERDESC), or 20 (the size the 32-bit layout has).
struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;  // 0 for the primary buffer
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;  // NULL for the primary buffer
};

struct DSCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMinSecondarySampleRate;
    DWORD dwMaxSecondarySampleRate;
    DWORD dwPrimaryBuffers;
};

struct DSBCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwUnlockTransferRate;
    DWORD dwPlayCpuOverhead;
};

struct DirectSoundBuffer;

// The device object. Objects are made only by the stand-in
// (DirectSoundCreate, CreateSoundBuffer) and live until their last Release;
// a buffer keeps its device object alive.
struct DirectSound {
    // A window is needed (the device follows its focus).
    HRESULT SetCooperativeLevel(HWND window, DWORD level);
    // Primary buffer: DSBCAPS_PRIMARYBUFFER, no size, no format; one per
    // device object (asking again gives it once more). Secondary buffers:
    // PCM, 1 or 2 channels, 8 or 16 bits, 100..100000 Hz, 4..0x0FFFFFFF bytes.
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, DirectSoundBuffer** buffer, void* outer);
    HRESULT GetCaps(DSCAPS* caps);
    ULONG AddRef();
    ULONG Release();

 protected:
    DirectSound() = default;
};

struct DirectSoundBuffer {
    HRESULT GetCaps(DSBCAPS* caps);
    // Byte offsets. A stopped buffer's write cursor is its play cursor; a
    // playing one's runs ahead by the part being mixed. A buffer that does
    // not loop stops by itself at its end and reads position 0.
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write);
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written);
    HRESULT GetVolume(LONG* volume);
    HRESULT GetPan(LONG* pan);
    HRESULT GetFrequency(DWORD* frequency);
    HRESULT GetStatus(DWORD* status);
    // Up to the whole buffer from offset (or the write cursor); a region that
    // runs over the end comes back as a second part from the start.
    HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2,
                 DWORD* bytes2, DWORD flags);
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags);
    HRESULT SetCurrentPosition(DWORD position);
    // The primary buffer only: the format of the mix (needs the priority level).
    HRESULT SetFormat(const WAVEFORMATEX* format);
    // Hundredths of a decibel, -10000..0 (needs DSBCAPS_CTRLVOLUME).
    HRESULT SetVolume(LONG volume);
    // -10000 (left only) .. 10000 (right only) (needs DSBCAPS_CTRLPAN).
    HRESULT SetPan(LONG pan);
    // 100..100000 Hz, or 0 for the format's own (needs DSBCAPS_CTRLFREQUENCY).
    HRESULT SetFrequency(DWORD frequency);
    HRESULT Stop();
    HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2);
    HRESULT Restore();
    ULONG AddRef();
    ULONG Release();

 protected:
    DirectSoundBuffer() = default;
};

// The entry point of "DSOUND.DLL". device NULL: the default device.
HRESULT DirectSoundCreate(GUID* device, DirectSound** object, void* outer);
typedef HRESULT (*DirectSoundCreateFunc)(GUID* device, DirectSound** object, void* outer);
