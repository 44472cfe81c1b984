// The screen: the main window, the display mode through DirectDraw, the primary
// surface and its palette, the blit slots through which finished 8-bit
// rectangles reach the screen, and palette set and get in 6-bit components.
// Drawing itself happens in the windows' own buffers (plib/zeb/win).
#pragma once

#include <cstdint>

#include "plib/zeb/rect.h"

struct DirectDraw;
struct DirectDrawSurface;
struct DirectDrawPalette;

// Copies the width x height rectangle at (source x, source y) of the source
// buffer to (destination x, destination y) on the screen. The source height is
// not used. Answers 0 or a DirectDraw error code.
typedef int (*ScreenBlitFunc)(const unsigned char* src, int src_pitch, int src_height, int src_x,
                              int src_y, int width, int height, int dst_x, int dst_y);
// The same, leaving the screen alone where the source holds the transparent index.
typedef int (*ScreenBlitTransparentFunc)(const unsigned char* src, int src_pitch, int src_height,
                                         int src_x, int src_y, int width, int height, int dst_x,
                                         int dst_y, int transparent);
typedef int (*ScreenClearFunc)();
// A mode set: 0 or -1.
typedef int (*ScreenModeFunc)();
typedef void (*ScreenPaletteCallback)();

struct VideoMode {
    int width;
    int height;
    ScreenModeFunc set_mode;
};

enum { kVideoModeCount = 12 };
extern const VideoMode video_mode_table[kVideoModeCount];

// The screen {0, 0, width - 1, height - 1}, set by every mode set.
extern Rect screen_rect;

extern ScreenBlitFunc screen_blit_fn;
extern ScreenBlitFunc screen_cursor_blit_fn;
extern ScreenBlitTransparentFunc screen_cursor_blit_transparent_fn;
extern ScreenClearFunc screen_clear_fn;

// The display objects; NULL while no mode is set (the palette also in 16-bit modes).
extern DirectDraw* screen_dd_object;
extern DirectDrawSurface* screen_primary_surface;
extern DirectDrawPalette* screen_dd_palette;

// The 16-bit pixel of each palette index (16-bit modes).
extern uint16_t screen_pixel16_table[256];

int screen_mode_unsupported();
int screen_mode_320x200();
int screen_mode_320x240();
int screen_mode_320x400();
int screen_mode_640x400();
int screen_mode_640x480();
int screen_mode_640x480x16();
int screen_mode_800x600();
int screen_mode_1024x768();
int screen_mode_1280x1024();
// -1 when refuse is nonzero, else width x height with 8-bit pixels.
int screen_mode_custom(int unused, int width, int height, int refuse);

// bits is 8 or 16. 0 or -1.
int screen_set_mode(int width, int height, int bits);
int screen_set_mode_8bit(int width, int height);
int screen_create_window();
int screen_directdraw_init(int width, int height, int bits);
void screen_directdraw_exit();
void screen_pre_init();
void screen_clear();

// The index of the highest set bit, 0 for an empty mask.
int screen_highest_bit(uint32_t mask);

// Palette components are 0..63. Indexes outside 0..255 are ignored.
void screen_set_palette_entry(int index, int r, int g, int b);
void screen_set_palette_range(const unsigned char* rgb, int first, int count);
void screen_set_palette(const unsigned char* palette);
int screen_get_palette_entry(int index, unsigned char* r, unsigned char* g, unsigned char* b);
// 768 bytes owned by the module, overwritten by the next call; NULL on failure.
unsigned char* screen_get_palette();
void screen_set_palette_callback(ScreenPaletteCallback callback);
ScreenPaletteCallback screen_get_palette_callback();

void screen_convert_row_16(uint16_t* dst, const unsigned char* src, int count);
void screen_convert_row_16_transparent(uint16_t* dst, const unsigned char* src, int count,
                                       int transparent);

int screen_blit_8(const unsigned char* src, int src_pitch, int src_height, int src_x, int src_y,
                  int width, int height, int dst_x, int dst_y);
int screen_blit_16(const unsigned char* src, int src_pitch, int src_height, int src_x, int src_y,
                   int width, int height, int dst_x, int dst_y);
int screen_blit_16_forward(const unsigned char* src, int src_pitch, int src_height, int src_x,
                           int src_y, int width, int height, int dst_x, int dst_y);
int screen_blit_16_transparent(const unsigned char* src, int src_pitch, int src_height, int src_x,
                               int src_y, int width, int height, int dst_x, int dst_y,
                               int transparent);
int screen_clear_8();
