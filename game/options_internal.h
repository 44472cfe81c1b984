// What the options menu and the preferences dialog share; only their two
// sources include it.
#pragma once

#include "game/cache.h"

struct OptionsArt {
    CacheEntry* handle;
    unsigned char* data;
    int width;
    int height;
};

// Interface art locked with its size: true, or false with nothing held.
bool options_art_lock(OptionsArt* art, int index);
void options_art_unlock(OptionsArt* art);
// Copies rows src_y.. of the art, width x height, to (x, y) of a buffer of
// dst_width x dst_height; reads only inside the art, writes only inside the
// buffer (colour 0 skipped when transparent).
void options_art_blit(const OptionsArt& art, int src_x, int src_y, int width, int height,
                      unsigned char* dst, int dst_width, int dst_height, int x, int y,
                      bool transparent);
// Draws the text in the current font at (x, y) of the buffer, x held at 0
// or more and the text cut at the buffer's right edge; nothing when the line
// leaves the buffer's rows.
void options_draw_text(unsigned char* buffer, int width, int height, int x, int y,
                       const char* text, int colour);
// The palette index of the 15-bit colour.
int options_colour(int red, int green, int blue);
// The brightness read from the configuration: 1.0 when missing or not a number.
double options_configured_brightness();
// The preferences follow a brightness step: the live value, and inside the
// dialog its slider and the changed mark.
void preferences_brightness_stepped(double brightness);

constexpr double kBrightnessMin = 1.0;
constexpr double kBrightnessMax = 1.17999267578125;
constexpr double kBrightnessStep = 0.01124954223632812;
