/*
 * Drives the full-screen display through DirectDraw: it creates the window, sets the mode, holds
 * the primary surface and palette, and copies 8-bit images to the screen. A mode set runs from
 * window to DirectDraw objects to screen_rect, and last picks the blit and clear functions that
 * fit the depth. In 8-bit modes colours live in a DirectDraw palette. In 16-bit modes they live in
 * a table of ready-made pixels, and a null screen_dd_palette is what sends the palette calls to
 * that table. Every blit checks its target, locks the primary surface, writes the rows and unlocks
 * it.
 */
#include "plib/screen.h"

#include <cstddef>
#include <cstring>

#include "platform/ddraw.h"
#include "platform/win32.h"
#include "plib/blit.h"
#include "plib/draw.h"
#include "plib/zeb/win.h"
#include "plib/zeb/winmain.h"

// Sizes paired with the function that sets them. Entries with screen_mode_unsupported keep their
// place in the table, but calling them gives -1.
const VideoMode video_mode_table[kVideoModeCount] = {
    {320, 200, screen_mode_320x200},      {640, 480, screen_mode_640x480},
    {640, 240, screen_mode_unsupported},  {320, 400, screen_mode_320x400},
    {640, 200, screen_mode_unsupported},  {640, 400, screen_mode_640x400},
    {800, 300, screen_mode_unsupported},  {800, 600, screen_mode_800x600},
    {1024, 384, screen_mode_unsupported}, {1024, 768, screen_mode_1024x768},
    {1280, 512, screen_mode_unsupported}, {1280, 1024, screen_mode_1280x1024},
};

// Inclusive edges: a 640x480 mode gives right 639 and bottom 479. It changes only after DirectDraw
// has accepted a mode, so a failed mode set leaves the old size here.
Rect screen_rect = {0, 0, 0, 0};

// These pointers are null until the first successful mode set. Afterwards the transparent one is
// still null in 8-bit modes and the clear one in 16-bit modes, so test them before calling.
ScreenBlitFunc screen_blit_fn = nullptr;
ScreenBlitFunc screen_cursor_blit_fn = nullptr;
ScreenBlitTransparentFunc screen_cursor_blit_transparent_fn = nullptr;
ScreenClearFunc screen_clear_fn = nullptr;

DirectDraw* screen_dd_object = nullptr;
DirectDrawSurface* screen_primary_surface = nullptr;
// Set only by an 8-bit mode; the palette functions take null to mean that screen_pixel16_table
// holds the colours.
DirectDrawPalette* screen_dd_palette = nullptr;

// For each colour index, the finished pixel in the format of the current surface. Its values mean
// something only together with the g_masks and g_shifts they were built with.
uint16_t screen_pixel16_table[256];

namespace {

// CreateWindowExA finds the window class by this name, so the class has to be registered under the
// same text before the first mode set.
const char kClassName[] = "ZEB95 Class";

// The pixel format of a 16-bit primary surface, red, green, blue.
uint32_t g_masks[3];
// How far an 8-bit component moves left for its top bit to meet the top bit of its mask; negative
// means to the right.
int g_shifts[3];

ScreenPaletteCallback g_palette_callback = nullptr;
// The one buffer behind screen_get_palette; each call that succeeds overwrites what the previous
// one returned.
unsigned char g_palette_copy[768];

// A 6-bit component as the display takes it.
BYTE display_value(int component) { return static_cast<BYTE>(component << 2); }

// The sign picks the direction because C++ does not define a shift by a negative count. Zero falls
// into the right shift and changes nothing.
uint32_t shift_by(uint32_t value, int shift) {
    return shift > 0 ? value << shift : value >> -shift;
}

uint32_t unshift_by(uint32_t value, int shift) {
    return shift > 0 ? value >> shift : value << -shift;
}

// Packs 6-bit components. With masks F800, 07E0 and 001F the shifts are 8, 3 and -3: red 63
// becomes 252, then FC00, and the mask leaves F800. Low bits the format has no room for are lost
// here.
uint16_t pixel16(int r, int g, int b) {
    const int c[3] = {r, g, b};
    uint32_t pixel = 0;
    for (int i = 0; i < 3; ++i) {
        pixel |= g_masks[i] & shift_by(uint32_t(display_value(c[i])), g_shifts[i]);
    }
    return static_cast<uint16_t>(pixel);
}

// The reverse of pixel16, back to 6 bits but not exact: red 63 stored in a 5-bit field returns as
// 248 / 4 = 62, while green 63 in a 6-bit field returns as 63.
unsigned char component16(uint16_t pixel, int channel) {
    return static_cast<unsigned char>(unshift_by(pixel & g_masks[channel], g_shifts[channel]) / 4);
}

// Writes count triples for the entries from first, already inside 0..255.
void write_palette(const unsigned char* rgb, int first, int count) {
    // With a hardware palette the pixels on the screen change colour at once, so no repaint is
    // needed. The array starts at 0 whatever first is; SetEntries applies the offset.
    if (screen_dd_palette != nullptr) {
        PALETTEENTRY entries[256];
        for (int i = 0; i < count; ++i) {
            entries[i].peRed = display_value(rgb[i * 3]);
            entries[i].peGreen = display_value(rgb[i * 3 + 1]);
            entries[i].peBlue = display_value(rgb[i * 3 + 2]);
            entries[i].peFlags = PC_NOCOLLAPSE;
        }
        screen_dd_palette->SetEntries(0, DWORD(first), DWORD(count), entries);
    } else {
        for (int i = 0; i < count; ++i) {
            screen_pixel16_table[first + i] = pixel16(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
        }
        // Pixels already on a 16-bit screen keep their old colours until painted again.
        win_refresh_screen_rect(&screen_rect);
    }
    // Called last, so the callback already sees the new colours, whichever branch stored them.
    if (g_palette_callback != nullptr) g_palette_callback();
}

// Locks the whole primary surface, restoring it once when it was lost.
HRESULT lock_primary(DDSURFACEDESC* desc) {
    // On DD_OK the surface stays locked and the caller must unlock it; on any other result there
    // is nothing to unlock. After screen_directdraw_exit the null surface ends every blit here.
    if (screen_primary_surface == nullptr) return DDERR_INVALIDOBJECT;
    std::memset(desc, 0, sizeof *desc);
    desc->dwSize = sizeof *desc;
    HRESULT result = screen_primary_surface->Lock(nullptr, desc, DDLOCK_WAIT, nullptr);
    if (result == DDERR_SURFACELOST) {
        result = screen_primary_surface->Restore();
        if (result != DD_OK) return result;
        result = screen_primary_surface->Lock(nullptr, desc, DDLOCK_WAIT, nullptr);
    }
    return result;
}

// The rectangle must lie on the screen: nothing here clips, and a rectangle
// outside would write past the surface.
bool on_screen(int x, int y, int width, int height) {
    // The + 1 turns the inclusive edge into a size: on a 640 wide screen x 600 with width 40 gives
    // 640 <= 640 and passes, width 41 does not. The sums are 64-bit so that large arguments cannot
    // overflow, and empty rectangles pass.
    return x >= 0 && y >= 0 && width >= 0 && height >= 0 &&
           int64_t(x) + width <= int64_t(screen_rect.right) + 1 &&
           int64_t(y) + height <= int64_t(screen_rect.bottom) + 1;
}

// The rectangle must also lie on the surface that was locked: while a mode
// set restores the palette, the screen is already the new mode's and may be
// smaller than the screen_rect that the repaint still works from.
bool on_surface(const DDSURFACEDESC& desc, int x, int y, int width, int height) {
    return int64_t(x) + width <= int64_t(desc.dwWidth) &&
           int64_t(y) + height <= int64_t(desc.dwHeight);
}

const unsigned char* source_at(const unsigned char* src, int src_pitch, int src_x, int src_y) {
    return src + ptrdiff_t(src_y) * src_pitch + src_x;
}

// Rows are lPitch bytes apart, which may be more than the visible width, so row addresses must not
// be worked out from the width.
unsigned char* surface_row(const DDSURFACEDESC& desc, int y) {
    return static_cast<unsigned char*>(desc.lpSurface) + ptrdiff_t(y) * desc.lPitch;
}

// Common body of the opaque and transparent 16-bit blits. Only the target is checked; the caller
// must make sure that the source rectangle lies inside its image.
int blit_16(const unsigned char* src, int src_pitch, int src_x, int src_y, int width, int height,
            int dst_x, int dst_y, bool transparent, int index) {
    // While the program is inactive the blit is dropped and still reports success, so whatever it
    // would have drawn has to be painted again later.
    if (winmain_active == 0) return 0;
    if (!on_screen(dst_x, dst_y, width, height)) return DDERR_INVALIDPARAMS;
    DDSURFACEDESC desc;
    HRESULT result = lock_primary(&desc);
    if (result != DD_OK) return result;
    if (!on_surface(desc, dst_x, dst_y, width, height)) {
        // The surface is already locked at this point, so the refusal has to unlock it before
        // returning.
        screen_primary_surface->Unlock(nullptr);
        return DDERR_INVALIDPARAMS;
    }
    const unsigned char* s = source_at(src, src_pitch, src_x, src_y);
    for (int row = 0; row < height; ++row) {
        // dst_x is added after the cast and so counts 16-bit pixels, while the pitch inside
        // surface_row counts bytes.
        uint16_t* d = reinterpret_cast<uint16_t*>(surface_row(desc, dst_y + row)) + dst_x;
        if (transparent) {
            screen_convert_row_16_transparent(d, s, width, index);
        } else {
            screen_convert_row_16(d, s, width);
        }
        s += src_pitch;
    }
    return screen_primary_surface->Unlock(nullptr);
}

}  // namespace

int screen_mode_unsupported() { return -1; }
int screen_mode_320x200() { return screen_set_mode_8bit(320, 200); }
int screen_mode_320x240() { return screen_set_mode_8bit(320, 240); }
int screen_mode_320x400() { return screen_set_mode_8bit(320, 400); }
int screen_mode_640x400() { return screen_set_mode_8bit(640, 400); }
int screen_mode_640x480() { return screen_set_mode_8bit(640, 480); }
int screen_mode_640x480x16() { return screen_set_mode(640, 480, 16); }
int screen_mode_800x600() { return screen_set_mode_8bit(800, 600); }
int screen_mode_1024x768() { return screen_set_mode_8bit(1024, 768); }
int screen_mode_1280x1024() { return screen_set_mode_8bit(1280, 1024); }

// The first argument is ignored; any non-zero refuse gives -1 without touching the display.
int screen_mode_custom(int, int width, int height, int refuse) {
    if (refuse != 0) return -1;
    return screen_set_mode_8bit(width, height);
}

// Returns 0, or -1 for a depth other than 8 or 16 or when a step fails. The window comes first
// because DirectDraw's cooperative level is tied to it.
int screen_set_mode(int width, int height, int bits) {
    if (bits != 8 && bits != 16) return -1;
    if (screen_create_window() == -1) return -1;
    if (screen_directdraw_init(width, height, bits) == -1) return -1;
    // Set only now, so a palette restored inside screen_directdraw_init repaints with the old
    // rectangle; on_surface guards the blits of that repaint.
    screen_rect = {0, 0, width - 1, height - 1};
    mmx_set_enabled(1);
    if (bits == 8) {
        screen_blit_fn = screen_blit_8;
        screen_cursor_blit_fn = screen_blit_8;
        screen_cursor_blit_transparent_fn = nullptr;
        screen_clear_fn = screen_clear_8;
    } else {
        screen_blit_fn = screen_blit_16_forward;
        screen_cursor_blit_fn = screen_blit_16;
        screen_cursor_blit_transparent_fn = screen_blit_16_transparent;
        screen_clear_fn = nullptr;
    }
    return 0;
}

int screen_set_mode_8bit(int width, int height) { return screen_set_mode(width, height, 8); }

// The window is created once, at the desktop's size at that moment, and kept through later mode
// sets.
int screen_create_window() {
    if (winmain_window != nullptr) return 0;
    int width = GetSystemMetrics(SM_CXSCREEN);
    int height = GetSystemMetrics(SM_CYSCREEN);
    winmain_window = CreateWindowExA(WS_EX_TOPMOST, kClassName, win_get_title(),
                                     WS_POPUP | WS_VISIBLE | WS_SYSMENU, 0, 0, width, height,
                                     nullptr, nullptr, winmain_instance, nullptr);
    if (winmain_window == nullptr) return -1;
    UpdateWindow(winmain_window);
    SetFocus(winmain_window);
    return 0;
}

int screen_directdraw_init(int width, int height, int bits) {
    if (screen_dd_object != nullptr) {
        // A second mode set: the new display keeps the colours of the old one.
        unsigned char saved[768];
        // The colours must be read before the exit: it releases the palette, and the new mode may
        // replace the masks needed to decode the 16-bit table. The local copy is needed because
        // g_palette_copy is shared.
        unsigned char* palette = screen_get_palette();
        if (palette != nullptr) std::memcpy(saved, palette, sizeof saved);
        screen_directdraw_exit();
        // The exit has cleared screen_dd_object, so this call takes the creation path below and
        // does not recurse again.
        int result = screen_directdraw_init(width, height, bits);
        if (result == 0 && palette != nullptr) screen_set_palette(saved);
        return result;
    }

    if (winmain_direct_draw_create == nullptr) return -1;
    if (winmain_direct_draw_create(nullptr, &screen_dd_object, nullptr) != DD_OK) return -1;
    // SetDisplayMode needs the exclusive level, so this has to come first.
    if (screen_dd_object->SetCooperativeLevel(winmain_window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN) !=
        DD_OK) {
        return -1;
    }
    if (screen_dd_object->SetDisplayMode(DWORD(width), DWORD(height), DWORD(bits)) != DD_OK) {
        return -1;
    }

    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (screen_dd_object->CreateSurface(&desc, &screen_primary_surface, nullptr) != DD_OK) {
        return -1;
    }

    // A grey ramp, used only as the starting content of an 8-bit palette. A 16-bit mode does not
    // fill screen_pixel16_table here; that is left to the palette calls.
    PALETTEENTRY ramp[256];
    for (int i = 0; i < 256; ++i) {
        ramp[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
    }

    if (bits == 8) {
        if (screen_dd_object->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, ramp,
                                            &screen_dd_palette, nullptr) != DD_OK) {
            return -1;
        }
        if (screen_primary_surface->SetPalette(screen_dd_palette) != DD_OK) return -1;
        return 0;
    }

    DDPIXELFORMAT format;
    std::memset(&format, 0, sizeof format);
    format.dwSize = sizeof format;
    if (screen_primary_surface->GetPixelFormat(&format) != DD_OK) return -1;
    g_masks[0] = format.dwRBitMask;
    g_masks[1] = format.dwGBitMask;
    g_masks[2] = format.dwBBitMask;
    // Bit 7 is the top of a display component. Mask F800 has its highest bit at 15, giving 8; mask
    // 001F has it at 4, giving -3.
    for (int i = 0; i < 3; ++i) g_shifts[i] = screen_highest_bit(g_masks[i]) - 7;
    return 0;
}

// Surface and palette go before the object that made them. Clearing the pointers makes a second
// call harmless and lets screen_directdraw_init start afresh. The window stays.
void screen_directdraw_exit() {
    if (screen_dd_object == nullptr) return;
    screen_dd_object->RestoreDisplayMode();
    if (screen_primary_surface != nullptr) {
        screen_primary_surface->Release();
        screen_primary_surface = nullptr;
    }
    if (screen_dd_palette != nullptr) {
        screen_dd_palette->Release();
        screen_dd_palette = nullptr;
    }
    screen_dd_object->Release();
    screen_dd_object = nullptr;
}

void screen_pre_init() {}

void screen_clear() {
    if (screen_clear_fn != nullptr) screen_clear_fn();
}

// Gives 0 for an empty mask as well as for mask 1.
int screen_highest_bit(uint32_t mask) {
    int bit = 0;
    for (int i = 31; i >= 0; --i) {
        if ((mask >> i) & 1u) {
            bit = i;
            break;
        }
    }
    return bit;
}

// Components are 6-bit, 0 to 63. Higher bits fall away in the conversion, so 64 acts as 0. An
// index outside the palette is ignored.
void screen_set_palette_entry(int index, int r, int g, int b) {
    if (index < 0 || index > 255) return;
    const unsigned char rgb[3] = {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                  static_cast<unsigned char>(b)};
    write_palette(rgb, index, 1);
}

void screen_set_palette_range(const unsigned char* rgb, int first, int count) {
    if (rgb == nullptr) return;
    // Only the entries that exist are written.
    if (first < 0) {
        // Skips the triples meant for entries below 0: first -2 with count 5 drops 6 bytes and
        // writes 3 entries from 0. The 64-bit negation also holds for the lowest int.
        rgb += ptrdiff_t(-int64_t(first)) * 3;
        count = int(int64_t(count) + first);
        first = 0;
    }
    if (first > 255 || count <= 0) return;
    // For example, first 250 with count 10 writes 6 entries.
    if (count > 256 - first) count = 256 - first;
    write_palette(rgb, first, count);
}

void screen_set_palette(const unsigned char* palette) {
    if (palette == nullptr) return;
    write_palette(palette, 0, 256);
}

// Gives 6-bit components and 0, or -1 for a bad index, a null pointer or a failed read. In 16-bit
// modes the values are decoded from the pixel, so they may be slightly lower than those set.
int screen_get_palette_entry(int index, unsigned char* r, unsigned char* g, unsigned char* b) {
    if (index < 0 || index > 255 || r == nullptr || g == nullptr || b == nullptr) return -1;
    if (screen_dd_palette != nullptr) {
        PALETTEENTRY entry;
        if (screen_dd_palette->GetEntries(0, DWORD(index), 1, &entry) != DD_OK) return -1;
        *r = entry.peRed / 4;
        *g = entry.peGreen / 4;
        *b = entry.peBlue / 4;
        return 0;
    }
    uint16_t pixel = screen_pixel16_table[index];
    *r = component16(pixel, 0);
    *g = component16(pixel, 1);
    *b = component16(pixel, 2);
    return 0;
}

// Returns 256 triples of 6-bit components in a static buffer that the caller must not free and
// should copy to keep, or null when DirectDraw cannot read its palette.
unsigned char* screen_get_palette() {
    if (screen_dd_palette != nullptr) {
        PALETTEENTRY entries[256];
        if (screen_dd_palette->GetEntries(0, 0, 256, entries) != DD_OK) return nullptr;
        for (int i = 0; i < 256; ++i) {
            g_palette_copy[i * 3] = entries[i].peRed / 4;
            g_palette_copy[i * 3 + 1] = entries[i].peGreen / 4;
            g_palette_copy[i * 3 + 2] = entries[i].peBlue / 4;
        }
        return g_palette_copy;
    }
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c)
            g_palette_copy[i * 3 + c] = component16(screen_pixel16_table[i], c);
    }
    return g_palette_copy;
}

// One callback at a time; null turns it off. It also runs when a mode set restores the colours,
// before screen_rect has the new size.
void screen_set_palette_callback(ScreenPaletteCallback callback) { g_palette_callback = callback; }
ScreenPaletteCallback screen_get_palette_callback() { return g_palette_callback; }

void screen_convert_row_16(uint16_t* dst, const unsigned char* src, int count) {
    for (int i = 0; i < count; ++i) dst[i] = screen_pixel16_table[src[i]];
}

// Skipped pixels keep what the target already shows. The index is compared as an int, so a value
// outside 0 to 255 matches no pixel and the whole row is drawn.
void screen_convert_row_16_transparent(uint16_t* dst, const unsigned char* src, int count,
                                       int transparent) {
    for (int i = 0; i < count; ++i) {
        if (src[i] != transparent) dst[i] = screen_pixel16_table[src[i]];
    }
}

// The unnamed source height is there only to fit ScreenBlitFunc. Pixels are copied as plain
// indices, one byte each, so dst_x is also a byte offset.
int screen_blit_8(const unsigned char* src, int src_pitch, int, int src_x, int src_y, int width,
                  int height, int dst_x, int dst_y) {
    if (winmain_active == 0) return 0;
    if (!on_screen(dst_x, dst_y, width, height)) return DDERR_INVALIDPARAMS;
    DDSURFACEDESC desc;
    HRESULT result = lock_primary(&desc);
    if (result != DD_OK) return result;
    if (!on_surface(desc, dst_x, dst_y, width, height)) {
        screen_primary_surface->Unlock(nullptr);
        return DDERR_INVALIDPARAMS;
    }
    buf_copy(source_at(src, src_pitch, src_x, src_y), width, height, src_pitch,
             surface_row(desc, dst_y) + dst_x, int(desc.lPitch));
    return screen_primary_surface->Unlock(nullptr);
}

int screen_blit_16(const unsigned char* src, int src_pitch, int, int src_x, int src_y, int width,
                   int height, int dst_x, int dst_y) {
    return blit_16(src, src_pitch, src_x, src_y, width, height, dst_x, dst_y, false, 0);
}

int screen_blit_16_forward(const unsigned char* src, int src_pitch, int src_height, int src_x,
                           int src_y, int width, int height, int dst_x, int dst_y) {
    return screen_blit_16(src, src_pitch, src_height, src_x, src_y, width, height, dst_x, dst_y);
}

int screen_blit_16_transparent(const unsigned char* src, int src_pitch, int, int src_x, int src_y,
                               int width, int height, int dst_x, int dst_y, int transparent) {
    return blit_16(src, src_pitch, src_x, src_y, width, height, dst_x, dst_y, true, transparent);
}

// Fills with colour index 0, whatever colour the palette gives it. The size comes from the locked
// surface, not from screen_rect, and each row is cleared separately to leave the bytes between
// width and pitch alone.
int screen_clear_8() {
    if (winmain_active == 0) return 0;
    DDSURFACEDESC desc;
    HRESULT result = lock_primary(&desc);
    if (result != DD_OK) return result;
    for (DWORD y = 0; y < desc.dwHeight; ++y) {
        std::memset(surface_row(desc, int(y)), 0, desc.dwWidth);
    }
    return screen_primary_surface->Unlock(nullptr);
}
