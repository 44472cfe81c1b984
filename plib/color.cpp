#include "plib/color.h"

// STUB: the colour table loader has not landed; every intensity row stays 0 until it
// fills them.
unsigned char color_intensity_table[256][256];

namespace {
// STUB: the palette and inverse table until the colour module lands; entry 0
// starts white.
unsigned char g_stub_palette[768] = {63, 63, 63};
unsigned char g_stub_inverse[32768];
}  // namespace

// STUB: reads the stub palette.
int color_index_to_rgb555(int index) {
    const unsigned char* c = &g_stub_palette[(index & 0xFF) * 3];
    return ((c[0] >> 1) << 10) | ((c[1] >> 1) << 5) | (c[2] >> 1);
}

// STUB: reads the stub inverse table.
int color_rgb555_to_index(int rgb555) { return g_stub_inverse[rgb555 & 0x7FFF]; }

// STUB: the nearest colour by a plain search in place of the incremental
// inverse colour map; no derived tables are rebuilt.
int color_build_inverse_table(const unsigned char* palette8, const unsigned char* skip) {
    for (int i = 0; i < 256; ++i) {
        for (int k = 0; k < 3; ++k) g_stub_palette[i * 3 + k] = palette8[i * 3 + k] >> 2;
    }
    for (int c = 0; c < 32768; ++c) {
        int red = ((c >> 10) & 31) * 8 + 4;
        int green = ((c >> 5) & 31) * 8 + 4;
        int blue = (c & 31) * 8 + 4;
        unsigned best = ~0u;
        for (int i = 0; i < 256; ++i) {
            if (skip != nullptr && skip[i] != 0) continue;
            int dr = red - palette8[i * 3];
            int dg = green - palette8[i * 3 + 1];
            int db = blue - palette8[i * 3 + 2];
            unsigned d = unsigned(dr * dr / 9 + dg * dg / 36 + db * db);
            if (d < best) {
                best = d;
                g_stub_inverse[c] = static_cast<unsigned char>(i);
            }
        }
    }
    return 0;
}
