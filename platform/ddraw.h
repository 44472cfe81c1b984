// The stand-in for DirectDraw: one display object, the primary surface (an 8-
// or 16-bit buffer of the display mode's size), offscreen surfaces in system
// memory and 256-entry palettes. Unlocking the primary surface, blitting onto
// it, or changing the palette it shows, changes the picture; the main window
// shows it the way a monitor shows video memory, at the next point where the
// program hands control back to the system (see win32.h).
// Plain objects with reference counts; no COM.
#pragma once

#include "platform/win32.h"

struct GUID;

enum : HRESULT {
    DD_OK = 0,
    DDERR_GENERIC = static_cast<HRESULT>(0x80004005u),
    DDERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu),
    DDERR_INVALIDPARAMS = static_cast<HRESULT>(0x80070057u),
    DDERR_INVALIDMODE = static_cast<HRESULT>(0x88760078u),
    DDERR_INVALIDOBJECT = static_cast<HRESULT>(0x88760082u),
    DDERR_INVALIDPIXELFORMAT = static_cast<HRESULT>(0x88760091u),
    DDERR_INVALIDRECT = static_cast<HRESULT>(0x88760096u),
    DDERR_NOEXCLUSIVEMODE = static_cast<HRESULT>(0x887600E1u),
    DDERR_NOPALETTEATTACHED = static_cast<HRESULT>(0x887600FFu),
    DDERR_PRIMARYSURFACEALREADYEXISTS = static_cast<HRESULT>(0x88760234u),
    DDERR_SURFACEBUSY = static_cast<HRESULT>(0x887601B6u),
    DDERR_SURFACELOST = static_cast<HRESULT>(0x887601C2u),
    DDERR_NOTLOCKED = static_cast<HRESULT>(0x88760248u),
    DDERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u),
    DDERR_WRONGMODE = static_cast<HRESULT>(0x8876024Bu),
    DDERR_WASSTILLDRAWING = static_cast<HRESULT>(0x8876021Cu),
};

// Cooperative levels.
enum : DWORD {
    DDSCL_FULLSCREEN = 0x0001,
    DDSCL_NORMAL = 0x0008,
    DDSCL_EXCLUSIVE = 0x0010,
};

// Which members of a DDSURFACEDESC are valid.
enum : DWORD {
    DDSD_CAPS = 0x0001,
    DDSD_HEIGHT = 0x0002,
    DDSD_WIDTH = 0x0004,
    DDSD_PITCH = 0x0008,
    DDSD_PIXELFORMAT = 0x1000,
    DDSD_LPSURFACE = 0x0800,
};

enum : DWORD {
    DDSCAPS_OFFSCREENPLAIN = 0x0040,
    DDSCAPS_PRIMARYSURFACE = 0x0200,
    DDSCAPS_SYSTEMMEMORY = 0x0800,
};
enum : DWORD { DDLOCK_WAIT = 0x0001 };
enum : DWORD { DDBLT_WAIT = 0x01000000 };
enum : DWORD {
    DDPCAPS_8BIT = 0x0004,
    DDPCAPS_ALLOW256 = 0x0040,
};
enum : BYTE { PC_NOCOLLAPSE = 0x04 };
enum : DWORD {
    DDPF_PALETTEINDEXED8 = 0x0020,
    DDPF_RGB = 0x0040,
};

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwRGBBitCount;
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
};

struct DDSCAPS {
    DWORD dwCaps;
};

struct DDSURFACEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    void* lpSurface;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};

struct DirectDrawSurface;
struct DirectDrawPalette;
struct DDBLTFX;

// The display object. Objects are made only by the stand-in (DirectDrawCreate,
// CreateSurface, CreatePalette) and live until their last Release.
struct DirectDraw {
    HRESULT SetCooperativeLevel(HWND window, DWORD flags);
    // Needs the exclusive level; bits 8 or 16. Surfaces made before are lost.
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bits);
    HRESULT RestoreDisplayMode();
    // The primary surface (DDSD_CAPS with DDSCAPS_PRIMARYSURFACE), one at a time;
    // or any number of offscreen surfaces (caps DDSCAPS_OFFSCREENPLAIN |
    // DDSCAPS_SYSTEMMEMORY, DDSD_WIDTH and DDSD_HEIGHT 1..4096, DDSD_PIXELFORMAT
    // 8-bit palette-indexed or 16-bit 5-5-5; without it the display's format).
    // Offscreen surfaces are lost with a mode change like the primary.
    HRESULT CreateSurface(const DDSURFACEDESC* desc, DirectDrawSurface** surface, void* outer);
    HRESULT CreatePalette(DWORD caps, const PALETTEENTRY* entries, DirectDrawPalette** palette,
                          void* outer);
    ULONG AddRef();
    ULONG Release();

 protected:
    DirectDraw() = default;
};

struct DirectDrawSurface {
    // rect must be NULL (the whole surface). Fills lpSurface, lPitch, the size
    // and the pixel format.
    HRESULT Lock(const RECT* rect, DDSURFACEDESC* desc, DWORD flags, HANDLE event);
    // The picture changes when this is the primary surface.
    HRESULT Unlock(void* rect);
    // Copies the source rectangle of source to the destination rectangle of
    // this surface (NULL: the whole surface), one pixel format for both,
    // stretching to the nearest pixel when the sizes differ. Flags 0 or
    // DDBLT_WAIT, no effects. A rectangle that is empty or outside its surface
    // is DDERR_INVALIDRECT. The picture changes when this is the primary.
    HRESULT Blt(const RECT* dst_rect, DirectDrawSurface* source, const RECT* src_rect, DWORD flags,
                DDBLTFX* fx);
    HRESULT Restore();
    HRESULT IsLost();
    HRESULT GetPixelFormat(DDPIXELFORMAT* format);
    // 8-bit surfaces only; NULL detaches the palette.
    HRESULT SetPalette(DirectDrawPalette* palette);
    ULONG AddRef();
    ULONG Release();

 protected:
    DirectDrawSurface() = default;
};

struct DirectDrawPalette {
    // Entries first .. first + count - 1 (all within 0..255). A palette that a
    // primary surface shows changes the picture.
    HRESULT SetEntries(DWORD flags, DWORD first, DWORD count, const PALETTEENTRY* entries);
    HRESULT GetEntries(DWORD flags, DWORD first, DWORD count, PALETTEENTRY* entries);
    ULONG AddRef();
    ULONG Release();

 protected:
    DirectDrawPalette() = default;
};

// The entry point of "DDRAW.DLL". driver NULL: the display driver.
HRESULT DirectDrawCreate(GUID* driver, DirectDraw** object, void* outer);
typedef HRESULT (*DirectDrawCreateFunc)(GUID* driver, DirectDraw** object, void* outer);
