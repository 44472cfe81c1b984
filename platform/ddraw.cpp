/*
 * Implements DirectDraw display objects, surfaces and palettes in ordinary memory, with the
 * picture handed to the window by present. Unlock, Blt, SetPalette and SetEntries mark the primary
 * surface changed, and plat_ddraw_present_change later turns that mark into one frame. Lifetimes
 * go by reference counts: a surface holds its display object and its palette, so both outlast the
 * program's own release while the surface needs them. A mode change flags the object's surfaces
 * lost, and Lock and Blt then refuse them until Restore succeeds. The globals g_primary and
 * g_offscreen hold no reference, so Release must clear them before a surface is deleted.
 */
#include "platform/ddraw.h"

#include <cstring>
#include <vector>

#include "platform/plat_internal.h"
#include "platform/plat_test.h"

namespace {

struct PaletteImpl;
struct SurfaceImpl;

// The count starts with the creator's reference and gains one for each surface made. width, height
// and bits have meaning only while mode_set is true; otherwise the surface creators ask the
// platform for the current mode.
struct DirectDrawImpl : DirectDraw {
    ULONG refs = 1;
    HWND window = nullptr;
    DWORD level = 0;
    bool mode_set = false;
    int width = 0;
    int height = 0;
    int bits = 0;
};

// entries is what GetEntries answers and colours is derived from it for present. A write to
// entries needs update_colours over the same range, or the display keeps the old colours. Neither
// array has an initial value; CreatePalette fills both.
struct PaletteImpl : DirectDrawPalette {
    ULONG refs = 1;
    PALETTEENTRY entries[256];
    uint32_t colours[256];  // 0x00RRGGBB, what the display shows

    // Packs red 255, green 128, blue 0 as 0xFF8000; peFlags is left out. The range is not checked
    // here, so callers must keep first + count within 256.
    void update_colours(int first, int count) {
        for (int i = first; i < first + count; ++i) {
            colours[i] = uint32_t(entries[i].peRed) << 16 | uint32_t(entries[i].peGreen) << 8 |
                         entries[i].peBlue;
        }
    }
};

struct SurfaceImpl : DirectDrawSurface {
    ULONG refs = 1;
    DirectDrawImpl* owner = nullptr;
    int width = 0;
    int height = 0;
    int bits = 0;
    int pitch = 0;
    // Sized once at creation and not resized, so the pointer Lock hands out stays valid until the
    // surface is deleted. Losing the surface leaves the bytes in place.
    std::vector<uint8_t> pixels;
    DDPIXELFORMAT format = {};
    bool locked = false;
    bool lost = false;
    // Set by Lock together with lost; makes one Restore of the primary fail and is then cleared.
    bool restore_fails = false;
    bool offscreen = false;
    bool fail_next_lock = false;
    // The picture changed since it was last presented (primary surface only),
    // and whether its colours did.
    bool changed = false;
    bool colours_changed = false;
    // A counted reference taken in SetPalette; null makes present fall back to greys.
    PaletteImpl* palette = nullptr;
};

// The one primary surface of the display (DirectDraw allows no second).
SurfaceImpl* g_primary = nullptr;
// Every live offscreen surface, of any display object.
std::vector<SurfaceImpl*> g_offscreen;

// These casts check nothing at run time: they rely on every interface pointer coming from the
// create functions below.
DirectDrawImpl* impl(DirectDraw* p) { return static_cast<DirectDrawImpl*>(p); }
SurfaceImpl* impl(DirectDrawSurface* p) { return static_cast<SurfaceImpl*>(p); }
PaletteImpl* impl(DirectDrawPalette* p) { return static_cast<PaletteImpl*>(p); }

// Fills the table on the first call, index 128 becoming 0x808080. It is static, so a frame may
// point to it for as long as it likes.
const uint32_t* grey_colours() {
    static uint32_t table[256];
    static bool built = false;
    if (!built) {
        for (uint32_t i = 0; i < 256; ++i) table[i] = i << 16 | i << 8 | i;
        built = true;
    }
    return table;
}

// What the monitor would show: the primary surface through its palette.
void present(SurfaceImpl* s) {
    // The frame points into the surface and its palette instead of copying them. The masks of an
    // 8-bit surface are zero, since only set_format_16 fills them.
    PlatDisplayFrame f = {};
    f.pixels = s->pixels.data();
    f.pitch = s->pitch;
    f.width = s->width;
    f.height = s->height;
    f.bits = s->bits;
    f.palette = s->palette != nullptr ? s->palette->colours : grey_colours();
    f.red_mask = s->format.dwRBitMask;
    f.green_mask = s->format.dwGBitMask;
    f.blue_mask = s->format.dwBBitMask;
    plat_display_present(s->owner->window, &f);
}

// The display shows the change at its next refresh when the program hands
// control back or reads the clock, as a monitor shows video memory (see
// win32.cpp).
void mark_changed(SurfaceImpl* s) {
    if (s == g_primary) s->changed = true;
}

// Sets both marks, because plat_ddraw_colour_change_pending needs changed as well as
// colours_changed.
void mark_colours_changed(SurfaceImpl* s) {
    if (s != g_primary) return;
    s->changed = true;
    s->colours_changed = true;
}

// Releases made by the stand-in itself, which the call log does not show.
void drop_palette(PaletteImpl* p) {
    // A palette the program has released lives on while a surface still uses it, and goes when
    // that surface swaps it out or is deleted.
    if (--p->refs == 0) delete p;
}

// A mode change takes every surface of the display object with it.
void lose_offscreen_surfaces(DirectDrawImpl* dd) {
    // The list spans all display objects, hence the owner test.
    for (SurfaceImpl* s : g_offscreen) {
        if (s->owner == dd) s->lost = true;
    }
}

// Does nothing unless this object set a mode, so RestoreDisplayMode followed by the last Release
// puts the desktop mode back just once.
void restore_mode(DirectDrawImpl* dd) {
    if (!dd->mode_set) return;
    dd->mode_set = false;
    if (g_primary != nullptr && g_primary->owner == dd) g_primary->lost = true;
    lose_offscreen_surfaces(dd);
    plat_display_set_mode(kPlatDesktopWidth, kPlatDesktopHeight, kPlatDesktopBits);
}

void drop_object(DirectDrawImpl* dd) {
    if (--dd->refs != 0) return;
    // Must come before the delete, as it reads the object. With balanced counts no surface of this
    // object is left by now, each having held a reference.
    restore_mode(dd);
    delete dd;
}

// Testing first before subtracting keeps 256 - first from wrapping, and avoids a sum that could
// overflow. With first 250, a count of 6 passes and 7 fails; a count of 0 passes and copies
// nothing.
bool entry_range_ok(DWORD first, DWORD count, const void* entries) {
    return entries != nullptr && first < 256 && count <= 256 - first;
}

// Chooses between 5-6-5 and 5-5-5 bits for red, green and blue. The blue mask is the same in both,
// so Blt can tell them apart by red and green alone. Callers fill in dwSize and the bit count.
void set_format_16(DDPIXELFORMAT* format, bool offer_565) {
    format->dwFlags = DDPF_RGB;
    format->dwRBitMask = offer_565 ? 0xF800 : 0x7C00;
    format->dwGBitMask = offer_565 ? 0x07E0 : 0x03E0;
    format->dwBBitMask = 0x001F;
}

// CreateSurface compares the caps for equality, so one extra bit makes the request unsupported.
constexpr DWORD kOffscreenCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
// Keeps the int arithmetic for the pitch small: at most 4096 * 2 bytes a row, and 32 MB for the
// whole surface.
constexpr DWORD kMaxOffscreenSide = 4096;

// Expects desc and surface to be non-null, which CreateSurface has checked. The new surface is
// zero-filled and its single reference belongs to the caller.
HRESULT create_offscreen(DirectDrawImpl* self, const DDSURFACEDESC* desc,
                         DirectDrawSurface** surface) {
    const DWORD size_flags = DDSD_WIDTH | DDSD_HEIGHT;
    if ((desc->dwFlags & size_flags) != size_flags || desc->dwWidth == 0 || desc->dwHeight == 0 ||
        desc->dwWidth > kMaxOffscreenSide || desc->dwHeight > kMaxOffscreenSide) {
        return DDERR_INVALIDPARAMS;
    }
    DDPIXELFORMAT format = {};
    format.dwSize = sizeof(DDPIXELFORMAT);
    // An explicit format must be 8-bit indexed or 5-5-5; 5-6-5 is refused here even when the
    // display offers it. A surface made without a format follows the display's depth and can be
    // 5-6-5.
    if ((desc->dwFlags & DDSD_PIXELFORMAT) != 0) {
        const DDPIXELFORMAT& want = desc->ddpfPixelFormat;
        bool indexed8 =
            want.dwRGBBitCount == 8 && want.dwFlags == (DDPF_RGB | DDPF_PALETTEINDEXED8);
        bool rgb555 = want.dwRGBBitCount == 16 && want.dwFlags == DDPF_RGB &&
                      want.dwRBitMask == 0x7C00 && want.dwGBitMask == 0x03E0 &&
                      want.dwBBitMask == 0x001F;
        if (!indexed8 && !rgb555) return DDERR_INVALIDPIXELFORMAT;
        format.dwRGBBitCount = want.dwRGBBitCount;
        if (indexed8) {
            format.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
        } else {
            set_format_16(&format, false);
        }
    } else {
        int width = 0, height = 0, bits = 0;
        if (self->mode_set) {
            bits = self->bits;
        } else {
            // Only the depth is used; the size comes from desc.
            plat_display_get_mode(&width, &height, &bits);
        }
        format.dwRGBBitCount = DWORD(bits);
        if (bits == 8) {
            format.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
        } else {
            set_format_16(&format, plat_switch_offer_565());
        }
    }
    SurfaceImpl* s = new SurfaceImpl;
    s->width = int(desc->dwWidth);
    s->height = int(desc->dwHeight);
    s->bits = int(format.dwRGBBitCount);
    // Rounds the row up to a multiple of 8 bytes: 13 pixels of 8 bits give (13 + 7) & ~7 = 16.
    // Code that walks rows must step by pitch, not by width.
    s->pitch = (s->width * (s->bits / 8) + 7) & ~7;
    s->pixels.assign(size_t(s->pitch) * size_t(s->height), 0);
    s->format = format;
    s->offscreen = true;
    s->owner = self;
    // Balanced by drop_object at the end of the surface's Release.
    self->refs++;
    g_offscreen.push_back(s);
    *surface = s;
    return DD_OK;
}

// A rectangle of the surface, NULL for all of it: false when it is empty or
// reaches outside.
bool surface_rect(const SurfaceImpl* s, const RECT* rect, RECT* out) {
    if (rect == nullptr) {
        *out = {0, 0, s->width, s->height};
        return true;
    }
    *out = *rect;
    // right and bottom are exclusive, so right may equal the width. out has been written even when
    // the answer is false, so callers must test the result first.
    return out->left >= 0 && out->top >= 0 && out->left < out->right && out->top < out->bottom &&
           out->right <= s->width && out->bottom <= s->height;
}

// Compares addresses without reading through the argument, so the primary surface, null or an
// unknown pointer simply gives null.
SurfaceImpl* find_offscreen(DirectDrawSurface* surface) {
    for (SurfaceImpl* s : g_offscreen) {
        if (s == surface) return s;
    }
    return nullptr;
}

}  // namespace

HRESULT DirectDrawCreate(GUID* driver, DirectDraw** object, void*) {
    plat_record("DirectDrawCreate()");
    if (object == nullptr || driver != nullptr) return DDERR_INVALIDPARAMS;
    *object = nullptr;
    // Asked before anything is created, with the result already null, so a forced failure leaves
    // the caller no object to release.
    if (plat_switch_take_ddraw_failure("DirectDrawCreate")) return DDERR_GENERIC;
    *object = new DirectDrawImpl;
    return DD_OK;
}

HRESULT DirectDraw::SetCooperativeLevel(HWND window, DWORD flags) {
    plat_record("SetCooperativeLevel(0x%x)", flags);
    if (plat_switch_take_ddraw_failure("SetCooperativeLevel")) return DDERR_GENERIC;
    bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
    bool fullscreen = (flags & DDSCL_FULLSCREEN) != 0;
    // Exclusive and fullscreen must be given together and need a window; without them DDSCL_NORMAL
    // is required. A refused call leaves the earlier window and level in place.
    if (exclusive != fullscreen || (exclusive && window == nullptr) ||
        (!exclusive && (flags & DDSCL_NORMAL) == 0)) {
        return DDERR_INVALIDPARAMS;
    }
    DirectDrawImpl* self = impl(this);
    self->window = window;
    self->level = flags;
    return DD_OK;
}

HRESULT DirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bits) {
    plat_record("SetDisplayMode(%u, %u, %u)", width, height, bits);
    if (plat_switch_take_ddraw_failure("SetDisplayMode")) return DDERR_GENERIC;
    DirectDrawImpl* self = impl(this);
    // Needs an earlier SetCooperativeLevel with the exclusive flag, since level starts at 0.
    if ((self->level & DDSCL_EXCLUSIVE) == 0) return DDERR_NOEXCLUSIVEMODE;
    if ((bits != 8 && bits != 16) || width == 0 || height == 0 || width > 4096 || height > 4096) {
        return DDERR_INVALIDMODE;
    }
    // The old mode is not compared with the new one, so setting the same mode again also loses the
    // surfaces.
    self->mode_set = true;
    self->width = int(width);
    self->height = int(height);
    self->bits = int(bits);
    // Every surface of the old mode is gone with it.
    if (g_primary != nullptr && g_primary->owner == self) g_primary->lost = true;
    lose_offscreen_surfaces(self);
    plat_display_set_mode(int(width), int(height), int(bits));
    return DD_OK;
}

HRESULT DirectDraw::RestoreDisplayMode() {
    plat_record("RestoreDisplayMode()");
    restore_mode(impl(this));
    return DD_OK;
}

HRESULT DirectDraw::CreateSurface(const DDSURFACEDESC* desc, DirectDrawSurface** surface, void*) {
    // Recording comes before the argument check, so a null desc must be handled here, and the caps
    // are read only when the flags say they are filled in.
    plat_record("CreateSurface(0x%x)",
                desc != nullptr && (desc->dwFlags & DDSD_CAPS) != 0 ? desc->ddsCaps.dwCaps : 0u);
    if (surface == nullptr || desc == nullptr) return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    if (plat_switch_take_ddraw_failure("CreateSurface")) return DDERR_GENERIC;
    // Handled before the g_primary test, so offscreen surfaces can be made while a primary exists.
    if ((desc->dwFlags & DDSD_CAPS) != 0 && desc->ddsCaps.dwCaps == kOffscreenCaps) {
        return create_offscreen(impl(this), desc, surface);
    }
    if ((desc->dwFlags & DDSD_CAPS) == 0 || desc->ddsCaps.dwCaps != DDSCAPS_PRIMARYSURFACE) {
        return DDERR_UNSUPPORTED;
    }
    // g_primary is shared, so a primary held by another display object blocks this one too, until
    // its last Release.
    if (g_primary != nullptr) return DDERR_PRIMARYSURFACEALREADYEXISTS;
    DirectDrawImpl* self = impl(this);
    SurfaceImpl* s = new SurfaceImpl;
    if (self->mode_set) {
        s->width = self->width;
        s->height = self->height;
        s->bits = self->bits;
    } else {
        // Without a mode of its own the object gets a primary the size and depth of the current
        // display.
        plat_display_get_mode(&s->width, &s->height, &s->bits);
    }
    int bytes = s->bits / 8;
    s->pitch = (s->width * bytes + 7) & ~7;
    s->pixels.assign(size_t(s->pitch) * size_t(s->height), 0);
    s->format.dwSize = sizeof(DDPIXELFORMAT);
    s->format.dwRGBBitCount = DWORD(s->bits);
    if (s->bits == 8) {
        s->format.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    } else {
        set_format_16(&s->format, plat_switch_offer_565());
    }
    s->owner = self;
    self->refs++;
    g_primary = s;
    *surface = s;
    return DD_OK;
}

HRESULT DirectDraw::CreatePalette(DWORD caps, const PALETTEENTRY* entries,
                                  DirectDrawPalette** palette, void*) {
    plat_record("CreatePalette(0x%x)", caps);
    if (palette == nullptr || entries == nullptr) return DDERR_INVALIDPARAMS;
    *palette = nullptr;
    if (plat_switch_take_ddraw_failure("CreatePalette")) return DDERR_GENERIC;
    if ((caps & DDPCAPS_8BIT) == 0) return DDERR_UNSUPPORTED;
    PaletteImpl* p = new PaletteImpl;
    // Copies 256 entries whatever the caps say, so the caller's array must hold that many.
    std::memcpy(p->entries, entries, sizeof p->entries);
    p->update_colours(0, 256);
    *palette = p;
    return DD_OK;
}

ULONG DirectDraw::AddRef() { return ++impl(this)->refs; }

ULONG DirectDraw::Release() {
    plat_record("Release(DirectDraw)");
    DirectDrawImpl* self = impl(this);
    // Worked out beforehand, because drop_object may delete the object.
    ULONG left = self->refs - 1;
    drop_object(self);
    return left;
}

HRESULT DirectDrawSurface::Lock(const RECT* rect, DDSURFACEDESC* desc, DWORD flags, HANDLE) {
    plat_record("Lock(0x%x)", flags);
    SurfaceImpl* s = impl(this);
    // Only the whole surface can be locked.
    if (desc == nullptr || rect != nullptr) return DDERR_INVALIDPARAMS;
    bool restore_fails = false;
    // A forced loss is taken up before the lost test, so this same Lock already reports it.
    if (s == g_primary && plat_switch_take_surface_loss(&restore_fails)) {
        s->lost = true;
        s->restore_fails = restore_fails;
    }
    if (s->lost) return DDERR_SURFACELOST;
    if (s->locked) return DDERR_SURFACEBUSY;
    // Works once, and stays armed while Lock is refused because the surface is lost or busy.
    if (s->fail_next_lock) {
        s->fail_next_lock = false;
        return DDERR_GENERIC;
    }
    if (plat_switch_take_ddraw_failure("Lock")) return DDERR_GENERIC;
    desc->dwFlags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_LPSURFACE;
    desc->dwWidth = DWORD(s->width);
    desc->dwHeight = DWORD(s->height);
    desc->lPitch = s->pitch;
    desc->lpSurface = s->pixels.data();
    desc->ddpfPixelFormat = s->format;
    // Until Unlock, this holds off further locks, blits from or to the surface, and presenting it.
    s->locked = true;
    return DD_OK;
}

HRESULT DirectDrawSurface::Unlock(void*) {
    plat_record("Unlock()");
    SurfaceImpl* s = impl(this);
    // lost is not tested, so a surface lost while locked can still be unlocked. Its change mark
    // then waits until Restore succeeds.
    if (!s->locked) return DDERR_NOTLOCKED;
    s->locked = false;
    mark_changed(s);
    return DD_OK;
}

HRESULT DirectDrawSurface::Blt(const RECT* dst_rect, DirectDrawSurface* source,
                               const RECT* src_rect, DWORD flags, DDBLTFX* fx) {
    plat_record("Blt(0x%x)", flags);
    SurfaceImpl* d = impl(this);
    // DDBLT_WAIT is the one flag accepted, so fills and effects are refused.
    if (source == nullptr || fx != nullptr || (flags & ~DWORD(DDBLT_WAIT)) != 0) {
        return DDERR_INVALIDPARAMS;
    }
    SurfaceImpl* s = impl(source);
    // A caller that passes DDBLT_WAIT is not told that drawing is still going on; the others must
    // be ready to try again.
    if ((flags & DDBLT_WAIT) == 0 && plat_switch_take_blt_still_drawing()) {
        return DDERR_WASSTILLDRAWING;
    }
    if (d->lost || s->lost) return DDERR_SURFACELOST;
    if (d->locked || s->locked) return DDERR_SURFACEBUSY;
    // Pixels are copied without conversion, so depth and channel layout must match.
    if (d->bits != s->bits || d->format.dwRBitMask != s->format.dwRBitMask ||
        d->format.dwGBitMask != s->format.dwGBitMask) {
        return DDERR_INVALIDPIXELFORMAT;
    }
    RECT dr, sr;
    if (!surface_rect(d, dst_rect, &dr) || !surface_rect(s, src_rect, &sr)) {
        return DDERR_INVALIDRECT;
    }
    const int bytes = d->bits / 8;
    const int dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    const int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    // A blit within one surface reads the source as it was before the blit.
    std::vector<uint8_t> copy;
    const uint8_t* from = s->pixels.data();
    if (s == d) {
        copy = s->pixels;
        from = copy.data();
    }
    for (int y = 0; y < dh; ++y) {
        // Scales by picking rows: from 100 source rows to 200, rows 0 and 1 read row 0 and row 199
        // reads row 99. As y is below dh, the result stays below sh. The product is taken in 64
        // bits so that it cannot overflow.
        const uint8_t* src_row =
            from + size_t(sr.top + int(int64_t(y) * sh / dh)) * size_t(s->pitch);
        uint8_t* dst_row = d->pixels.data() + size_t(dr.top + y) * size_t(d->pitch);
        // With equal widths a row is copied in one go, even when the heights differ.
        if (sw == dw) {
            std::memcpy(dst_row + dr.left * bytes, src_row + sr.left * bytes, size_t(dw * bytes));
            continue;
        }
        for (int x = 0; x < dw; ++x) {
            // The same scaling across: from 320 to 640 pixels, x = 5 reads source pixel 2. Whole
            // pixels are copied, so the two bytes of a 16-bit pixel stay together.
            int sx = sr.left + int(int64_t(x) * sw / dw);
            std::memcpy(dst_row + (dr.left + x) * bytes, src_row + sx * bytes, size_t(bytes));
        }
    }
    mark_changed(d);
    return DD_OK;
}

HRESULT DirectDrawSurface::Restore() {
    plat_record("Restore()");
    SurfaceImpl* s = impl(this);
    if (!s->lost) return DD_OK;
    // Offscreen surfaces come back in any display mode, as their memory does not depend on it.
    if (s->offscreen) {
        s->lost = false;
        return DD_OK;
    }
    if (s->restore_fails) {
        s->restore_fails = false;
        return DDERR_NOEXCLUSIVEMODE;
    }
    int width = 0, height = 0, bits = 0;
    plat_display_get_mode(&width, &height, &bits);
    // The primary keeps the size it was created with, so it comes back only when the display is in
    // that mode again. After a lasting mode change the program must release it and create a new
    // one.
    if (width != s->width || height != s->height || bits != s->bits) return DDERR_WRONGMODE;
    s->lost = false;
    return DD_OK;
}

HRESULT DirectDrawSurface::IsLost() { return impl(this)->lost ? DDERR_SURFACELOST : DD_OK; }

HRESULT DirectDrawSurface::GetPixelFormat(DDPIXELFORMAT* format) {
    plat_record("GetPixelFormat()");
    if (format == nullptr) return DDERR_INVALIDPARAMS;
    if (plat_switch_take_ddraw_failure("GetPixelFormat")) return DDERR_GENERIC;
    *format = impl(this)->format;
    return DD_OK;
}

HRESULT DirectDrawSurface::SetPalette(DirectDrawPalette* palette) {
    plat_record("SetPalette()");
    if (plat_switch_take_ddraw_failure("SetPalette")) return DDERR_GENERIC;
    SurfaceImpl* s = impl(this);
    if (s->bits != 8) return DDERR_INVALIDPIXELFORMAT;
    PaletteImpl* p = palette != nullptr ? impl(palette) : nullptr;
    // The new reference is taken before the old one is dropped. In the other order, setting the
    // palette already in place could delete it when the surface holds its last reference.
    if (p != nullptr) p->refs++;
    if (s->palette != nullptr) drop_palette(s->palette);
    s->palette = p;
    mark_changed(s);
    return DD_OK;
}

ULONG DirectDrawSurface::AddRef() { return ++impl(this)->refs; }

ULONG DirectDrawSurface::Release() {
    plat_record("Release(DirectDrawSurface)");
    SurfaceImpl* s = impl(this);
    ULONG left = --s->refs;
    if (left == 0) {
        if (s->palette != nullptr) drop_palette(s->palette);
        // Both globals must forget the surface before the delete, or later mode changes and
        // presents would follow a dangling pointer.
        if (g_primary == s) g_primary = nullptr;
        if (s->offscreen) std::erase(g_offscreen, s);
        // Saved because s is gone when the owner's reference is dropped. That drop comes last and
        // may delete the display object and restore the desktop mode.
        DirectDrawImpl* owner = s->owner;
        delete s;
        drop_object(owner);
    }
    return left;
}

HRESULT DirectDrawPalette::SetEntries(DWORD, DWORD first, DWORD count,
                                      const PALETTEENTRY* entries) {
    plat_record("SetEntries(%u, %u)", first, count);
    if (!entry_range_ok(first, count, entries)) return DDERR_INVALIDPARAMS;
    if (plat_switch_take_ddraw_failure("SetEntries")) return DDERR_GENERIC;
    PaletteImpl* p = impl(this);
    // A palette not attached to the primary changes silently, with no wait and no new frame.
    const bool shown = g_primary != nullptr && g_primary->palette == p;
    // The colours of the display change in its vertical blank: new ones wait
    // for the refresh that shows those set before.
    if (shown) plat_display_colours_coming();
    std::memcpy(p->entries + first, entries, count * sizeof(PALETTEENTRY));
    // present hands out this colours array itself, so any frame presented from here on has the new
    // colours.
    p->update_colours(int(first), int(count));
    // The pixels are unchanged but look different now, so the surface has to be presented again.
    if (shown) mark_colours_changed(g_primary);
    return DD_OK;
}

HRESULT DirectDrawPalette::GetEntries(DWORD, DWORD first, DWORD count, PALETTEENTRY* entries) {
    plat_record("GetEntries(%u, %u)", first, count);
    if (!entry_range_ok(first, count, entries)) return DDERR_INVALIDPARAMS;
    if (plat_switch_take_ddraw_failure("GetEntries")) return DDERR_GENERIC;
    // Reads entries, not colours, so peFlags comes back as it was stored.
    std::memcpy(entries, impl(this)->entries + first, count * sizeof(PALETTEENTRY));
    return DD_OK;
}

ULONG DirectDrawPalette::AddRef() { return ++impl(this)->refs; }

ULONG DirectDrawPalette::Release() {
    plat_record("Release(DirectDrawPalette)");
    PaletteImpl* p = impl(this);
    ULONG left = p->refs - 1;
    drop_palette(p);
    return left;
}

// Gives a view of the live pixels, not a copy: it is valid until the primary surface is deleted
// and may be taken while the surface is locked or lost.
int plat_ddraw_primary_surface(PlatTestSurface* out) {
    if (g_primary == nullptr || out == nullptr) return -1;
    out->pixels = g_primary->pixels.data();
    out->width = g_primary->width;
    out->height = g_primary->height;
    out->pitch = g_primary->pitch;
    out->bits = g_primary->bits;
    return 0;
}

// Writes red, green and blue bytes for 256 entries, 768 in all. Without a palette it answers -1
// and leaves rgb alone, although present would show greys.
int plat_ddraw_primary_palette(uint8_t rgb[768]) {
    if (g_primary == nullptr || g_primary->palette == nullptr) return -1;
    for (int i = 0; i < 256; ++i) {
        rgb[i * 3] = g_primary->palette->entries[i].peRed;
        rgb[i * 3 + 1] = g_primary->palette->entries[i].peGreen;
        rgb[i * 3 + 2] = g_primary->palette->entries[i].peBlue;
    }
    return 0;
}

// Acts on offscreen surfaces only; any other pointer is ignored.
void plat_ddraw_lose_surface(DirectDrawSurface* surface) {
    SurfaceImpl* s = find_offscreen(surface);
    if (s != nullptr) s->lost = true;
}

void plat_ddraw_fail_next_lock(DirectDrawSurface* surface) {
    SurfaceImpl* s = find_offscreen(surface);
    if (s != nullptr) s->fail_next_lock = true;
}

int plat_ddraw_offscreen_count() { return int(g_offscreen.size()); }

// A locked surface may be half drawn, and a lost one or one without a window cannot be shown. The
// mark is kept in these cases, so the change appears once the obstacle is gone.
bool plat_ddraw_change_pending() {
    const SurfaceImpl* s = g_primary;
    return s != nullptr && s->changed && !s->locked && !s->lost && s->owner->window != nullptr;
}

bool plat_ddraw_colour_change_pending() { return plat_ddraw_change_pending() && g_primary->colours_changed; }

void plat_ddraw_present_change() {
    if (!plat_ddraw_change_pending()) return;
    // Both marks are cleared before presenting, so a change made during present would be kept for
    // the next frame. Several changes since the last call give a single frame.
    g_primary->changed = false;
    g_primary->colours_changed = false;
    present(g_primary);
}
