#include "game/object.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "game/textobj.h"
#include "plib/color.h"

namespace {

// Palette entries from here up belong to the cycling ranges and keep their
// colour under any light.
constexpr int kFirstCyclingColour = 229;
constexpr int kFullLevel = 128;

int level_of(int light) { return std::clamp(light >> 9, 0, kFullLevel); }

bool has_zero_byte(uint64_t v) {
    return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) != 0;
}

}  // namespace

// STUB: objects have not landed; there are none to draw under the roofs.
void obj_render_pre_roof(const Rect*, int) {}

// STUB: objects have not landed; over the roofs only the floating texts are
// drawn (they cut the rectangle to the view themselves).
void obj_render_post_roof(const Rect* dirty, int) {
    if (dirty != nullptr) text_object_render(dirty);
}

void obj_blit_lit(const unsigned char* src, int width, int height, int src_pitch,
                  unsigned char* dst, int x, int y, int dst_pitch, int light) {
    // One light for the whole copy: its column of the intensity table,
    // gathered once, keeps the pixel loop to one look-up.
    const int level = level_of(light);
    unsigned char shade[256];
    for (int c = 0; c < kFirstCyclingColour; ++c) shade[c] = color_intensity_table[c][level];
    for (int c = kFirstCyclingColour; c < 256; ++c) shade[c] = static_cast<unsigned char>(c);
    unsigned char* out = dst + y * dst_pitch + x;
    for (int j = 0; j < height; ++j, src += src_pitch, out += dst_pitch) {
        int i = 0;
        // Eight pixels at a time: transparent runs are passed over whole and
        // opaque runs, the bulk of a floor or roof, copied without a test.
        for (; i + 8 <= width; i += 8) {
            uint64_t pixels;
            std::memcpy(&pixels, src + i, sizeof pixels);
            if (pixels == 0) continue;
            if (!has_zero_byte(pixels)) {
                for (int k = i; k < i + 8; ++k) out[k] = shade[src[k]];
                continue;
            }
            for (int k = i; k < i + 8; ++k) {
                const unsigned char s = src[k];
                out[k] = s != 0 ? shade[s] : out[k];
            }
        }
        for (; i < width; ++i) {
            if (src[i] != 0) out[i] = shade[src[i]];
        }
    }
}

void obj_blit_masked_lit(const unsigned char* src, int width, int height, int src_pitch,
                         unsigned char* dst, int dst_pitch, const unsigned char* mask,
                         int mask_pitch, int light) {
    const int level = level_of(light);
    for (int j = 0; j < height; ++j, src += src_pitch, dst += dst_pitch, mask += mask_pitch) {
        for (int i = 0; i < width; ++i) {
            unsigned char s = src[i];
            if (s == 0) continue;
            unsigned char lit = color_intensity_table[s][level];
            int m = std::min(static_cast<int>(mask[i]), kFullLevel);
            if (m == 0) {
                dst[i] = lit;
            } else {
                dst[i] = color_mix_table[color_intensity_table[lit][m]]
                                        [color_intensity_table[dst[i]][kFullLevel - m]];
            }
        }
    }
}

void obj_blit_translucent(const unsigned char* src, int width, int height, int src_pitch,
                          unsigned char* dst, int x, int y, int dst_pitch,
                          const unsigned char* blend, const unsigned char* level) {
    unsigned char* out = dst + y * dst_pitch + x;
    for (int j = 0; j < height; ++j, src += src_pitch, out += dst_pitch) {
        for (int i = 0; i < width; ++i) out[i] = blend[level[src[i]] * 256 + out[i]];
    }
}
