#include "platform/ddraw.h"

#include <cstring>
#include <vector>

#include "platform/plat_internal.h"
#include "platform/plat_test.h"

namespace {

struct PaletteImpl;
struct SurfaceImpl;

struct DirectDrawImpl : DirectDraw {
    ULONG refs = 1;
    HWND window = nullptr;
    DWORD level = 0;
    bool mode_set = false;
    int width = 0;
    int height = 0;
    int bits = 0;
};

struct PaletteImpl : DirectDrawPalette {
    ULONG refs = 1;
    PALETTEENTRY entries[256];
    uint32_t colours[256];  // 0x00RRGGBB, what the display shows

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
    std::vector<uint8_t> pixels;
    DDPIXELFORMAT format = {};
    bool locked = false;
    bool lost = false;
    bool restore_fails = false;
    PaletteImpl* palette = nullptr;
};

// The one primary surface of the display (DirectDraw allows no second).
SurfaceImpl* g_primary = nullptr;

DirectDrawImpl* impl(DirectDraw* p) { return static_cast<DirectDrawImpl*>(p); }
SurfaceImpl* impl(DirectDrawSurface* p) { return static_cast<SurfaceImpl*>(p); }
PaletteImpl* impl(DirectDrawPalette* p) { return static_cast<PaletteImpl*>(p); }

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
    if (s != g_primary || s->locked || s->lost || s->owner->window == nullptr) return;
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

// Releases made by the stand-in itself, which the call log does not show.
void drop_palette(PaletteImpl* p) {
    if (--p->refs == 0) delete p;
}

void restore_mode(DirectDrawImpl* dd) {
    if (!dd->mode_set) return;
    dd->mode_set = false;
    if (g_primary != nullptr && g_primary->owner == dd) g_primary->lost = true;
    plat_display_set_mode(kPlatDesktopWidth, kPlatDesktopHeight, kPlatDesktopBits);
}

void drop_object(DirectDrawImpl* dd) {
    if (--dd->refs != 0) return;
    restore_mode(dd);
    delete dd;
}

bool entry_range_ok(DWORD first, DWORD count, const void* entries) {
    return entries != nullptr && first < 256 && count <= 256 - first;
}

}  // namespace

HRESULT DirectDrawCreate(GUID* driver, DirectDraw** object, void*) {
    plat_record("DirectDrawCreate()");
    if (object == nullptr || driver != nullptr) return DDERR_INVALIDPARAMS;
    *object = nullptr;
    if (plat_switch_take_ddraw_failure("DirectDrawCreate")) return DDERR_GENERIC;
    *object = new DirectDrawImpl;
    return DD_OK;
}

HRESULT DirectDraw::SetCooperativeLevel(HWND window, DWORD flags) {
    plat_record("SetCooperativeLevel(0x%x)", flags);
    if (plat_switch_take_ddraw_failure("SetCooperativeLevel")) return DDERR_GENERIC;
    bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
    bool fullscreen = (flags & DDSCL_FULLSCREEN) != 0;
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
    if ((self->level & DDSCL_EXCLUSIVE) == 0) return DDERR_NOEXCLUSIVEMODE;
    if ((bits != 8 && bits != 16) || width == 0 || height == 0 || width > 4096 || height > 4096) {
        return DDERR_INVALIDMODE;
    }
    self->mode_set = true;
    self->width = int(width);
    self->height = int(height);
    self->bits = int(bits);
    // Every surface of the old mode is gone with it.
    if (g_primary != nullptr && g_primary->owner == self) g_primary->lost = true;
    plat_display_set_mode(int(width), int(height), int(bits));
    return DD_OK;
}

HRESULT DirectDraw::RestoreDisplayMode() {
    plat_record("RestoreDisplayMode()");
    restore_mode(impl(this));
    return DD_OK;
}

HRESULT DirectDraw::CreateSurface(const DDSURFACEDESC* desc, DirectDrawSurface** surface, void*) {
    plat_record("CreateSurface(0x%x)",
                desc != nullptr && (desc->dwFlags & DDSD_CAPS) != 0 ? desc->ddsCaps.dwCaps : 0u);
    if (surface == nullptr || desc == nullptr) return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    if (plat_switch_take_ddraw_failure("CreateSurface")) return DDERR_GENERIC;
    if ((desc->dwFlags & DDSD_CAPS) == 0 || desc->ddsCaps.dwCaps != DDSCAPS_PRIMARYSURFACE) {
        return DDERR_UNSUPPORTED;
    }
    if (g_primary != nullptr) return DDERR_PRIMARYSURFACEALREADYEXISTS;
    DirectDrawImpl* self = impl(this);
    SurfaceImpl* s = new SurfaceImpl;
    if (self->mode_set) {
        s->width = self->width;
        s->height = self->height;
        s->bits = self->bits;
    } else {
        plat_display_get_mode(&s->width, &s->height, &s->bits);
    }
    int bytes = s->bits / 8;
    s->pitch = (s->width * bytes + 7) & ~7;
    s->pixels.assign(size_t(s->pitch) * size_t(s->height), 0);
    s->format.dwSize = sizeof(DDPIXELFORMAT);
    s->format.dwRGBBitCount = DWORD(s->bits);
    if (s->bits == 8) {
        s->format.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    } else if (plat_switch_offer_565()) {
        s->format.dwFlags = DDPF_RGB;
        s->format.dwRBitMask = 0xF800;
        s->format.dwGBitMask = 0x07E0;
        s->format.dwBBitMask = 0x001F;
    } else {
        s->format.dwFlags = DDPF_RGB;
        s->format.dwRBitMask = 0x7C00;
        s->format.dwGBitMask = 0x03E0;
        s->format.dwBBitMask = 0x001F;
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
    std::memcpy(p->entries, entries, sizeof p->entries);
    p->update_colours(0, 256);
    *palette = p;
    return DD_OK;
}

ULONG DirectDraw::AddRef() { return ++impl(this)->refs; }

ULONG DirectDraw::Release() {
    plat_record("Release(DirectDraw)");
    DirectDrawImpl* self = impl(this);
    ULONG left = self->refs - 1;
    drop_object(self);
    return left;
}

HRESULT DirectDrawSurface::Lock(const RECT* rect, DDSURFACEDESC* desc, DWORD flags, HANDLE) {
    plat_record("Lock(0x%x)", flags);
    SurfaceImpl* s = impl(this);
    if (desc == nullptr || rect != nullptr) return DDERR_INVALIDPARAMS;
    bool restore_fails = false;
    if (s == g_primary && plat_switch_take_surface_loss(&restore_fails)) {
        s->lost = true;
        s->restore_fails = restore_fails;
    }
    if (s->lost) return DDERR_SURFACELOST;
    if (s->locked) return DDERR_SURFACEBUSY;
    if (plat_switch_take_ddraw_failure("Lock")) return DDERR_GENERIC;
    desc->dwFlags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_LPSURFACE;
    desc->dwWidth = DWORD(s->width);
    desc->dwHeight = DWORD(s->height);
    desc->lPitch = s->pitch;
    desc->lpSurface = s->pixels.data();
    desc->ddpfPixelFormat = s->format;
    s->locked = true;
    return DD_OK;
}

HRESULT DirectDrawSurface::Unlock(void*) {
    plat_record("Unlock()");
    SurfaceImpl* s = impl(this);
    if (!s->locked) return DDERR_NOTLOCKED;
    s->locked = false;
    present(s);
    return DD_OK;
}

HRESULT DirectDrawSurface::Restore() {
    plat_record("Restore()");
    SurfaceImpl* s = impl(this);
    if (!s->lost) return DD_OK;
    if (s->restore_fails) {
        s->restore_fails = false;
        return DDERR_NOEXCLUSIVEMODE;
    }
    int width = 0, height = 0, bits = 0;
    plat_display_get_mode(&width, &height, &bits);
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
    if (p != nullptr) p->refs++;
    if (s->palette != nullptr) drop_palette(s->palette);
    s->palette = p;
    present(s);
    return DD_OK;
}

ULONG DirectDrawSurface::AddRef() { return ++impl(this)->refs; }

ULONG DirectDrawSurface::Release() {
    plat_record("Release(DirectDrawSurface)");
    SurfaceImpl* s = impl(this);
    ULONG left = --s->refs;
    if (left == 0) {
        if (s->palette != nullptr) drop_palette(s->palette);
        if (g_primary == s) g_primary = nullptr;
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
    std::memcpy(p->entries + first, entries, count * sizeof(PALETTEENTRY));
    p->update_colours(int(first), int(count));
    if (g_primary != nullptr && g_primary->palette == p) present(g_primary);
    return DD_OK;
}

HRESULT DirectDrawPalette::GetEntries(DWORD, DWORD first, DWORD count, PALETTEENTRY* entries) {
    plat_record("GetEntries(%u, %u)", first, count);
    if (!entry_range_ok(first, count, entries)) return DDERR_INVALIDPARAMS;
    if (plat_switch_take_ddraw_failure("GetEntries")) return DDERR_GENERIC;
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

int plat_ddraw_primary_surface(PlatTestSurface* out) {
    if (g_primary == nullptr || out == nullptr) return -1;
    out->pixels = g_primary->pixels.data();
    out->width = g_primary->width;
    out->height = g_primary->height;
    out->pitch = g_primary->pitch;
    out->bits = g_primary->bits;
    return 0;
}

int plat_ddraw_primary_palette(uint8_t rgb[768]) {
    if (g_primary == nullptr || g_primary->palette == nullptr) return -1;
    for (int i = 0; i < 256; ++i) {
        rgb[i * 3] = g_primary->palette->entries[i].peRed;
        rgb[i * 3 + 1] = g_primary->palette->entries[i].peGreen;
        rgb[i * 3 + 2] = g_primary->palette->entries[i].peBlue;
    }
    return 0;
}
