/*
 * Builds a colour table's bytes by running the colour module's table generator and copying out the
 * results. colorpal_build scales the 6-bit palette to 8 bits, flags the unused entries, has
 * color_build_inverse_table fill the module's shared tables and then appends those in file order,
 * so the generator has to run before a table is copied. colorpal_sample_palette stands apart from
 * that path and only fills the caller's 768 bytes.
 */
#include "tools/lib/colorpal.h"

#include <cstring>

#include "platform/plat_test.h"
#include "plib/color.h"

namespace {

// Four bytes with no terminator, so sizeof kTag is exactly what goes into the file.
constexpr uint8_t kTag[4] = {'C', 'W', 'E', 'N'};

void append(std::vector<uint8_t>* out, const void* bytes, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    out->insert(out->end(), p, p + size);
}

void set_entry(uint8_t* palette, int index, int r, int g, int b) {
    palette[index * 3] = static_cast<uint8_t>(r);
    palette[index * 3 + 1] = static_cast<uint8_t>(g);
    palette[index * 3 + 2] = static_cast<uint8_t>(b);
}

}  // namespace

bool colorpal_build(const uint8_t* palette, bool tagged, std::vector<uint8_t>* out) {
    if (palette == nullptr || out == nullptr) return false;
    uint8_t palette8[768];
    uint8_t skip[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = palette + i * 3;
        // One component above 63 is enough to skip the entry. Its 8-bit colour becomes 0, and the
        // other entries reach at most 63 * 4 = 252, so the product fits a byte.
        skip[i] = e[0] > 63 || e[1] > 63 || e[2] > 63 ? 1 : 0;
        for (int k = 0; k < 3; ++k) palette8[i * 3 + k] = skip[i] ? 0 : uint8_t(e[k] * 4);
    }
    // The game's loader computes the same tables from the palette and inverse
    // table when the tag is missing, so one algorithm serves both forms.
    if (color_build_inverse_table(palette8, skip) != 0) return false;

    std::vector<uint8_t> bytes;
    bytes.reserve(tagged ? kColorPalTaggedSize : kColorPalPlainSize);
    // The palette goes out as given, not as palette8, so a reader can still see which entries are
    // marked unused.
    append(&bytes, palette, 768);
    append(&bytes, color_index_of_rgb555, sizeof color_index_of_rgb555);
    // The tag and three 65536-byte tables add 4 + 196608 bytes: 33536 + 196612 = 230148.
    if (tagged) {
        append(&bytes, kTag, sizeof kTag);
        append(&bytes, color_intensity_table, sizeof color_intensity_table);
        append(&bytes, color_mix_table, sizeof color_mix_table);
        append(&bytes, color_mult_table, sizeof color_mult_table);
    }
    *out = std::move(bytes);
    return true;
}

int colorpal_write_file(const std::string& host_path, const uint8_t* palette, bool tagged) {
    std::vector<uint8_t> bytes;
    if (!colorpal_build(palette, tagged, &bytes)) return -1;
    return plat_test_write_file(host_path.c_str(), bytes.data(), bytes.size());
}

void colorpal_sample_palette(uint8_t* palette) {
    static const int kCubeLevels[6] = {0, 12, 25, 38, 50, 63};
    // The first colour of each cycling range, 8-bit components.
    static const uint8_t kCycling[26][3] = {
        // slime
        {0, 108, 0},
        {11, 115, 7},
        {27, 123, 15},
        {43, 131, 27},
        // monitors
        {107, 107, 111},
        {99, 103, 127},
        {87, 107, 143},
        {0, 147, 163},
        {107, 187, 255},
        // slow fire
        {255, 0, 0},
        {215, 0, 0},
        {147, 43, 11},
        {255, 119, 0},
        {255, 59, 0},
        // fast fire
        {71, 0, 0},
        {123, 0, 0},
        {179, 0, 0},
        {123, 0, 0},
        {71, 0, 0},
        // shoreline
        {83, 63, 43},
        {75, 59, 43},
        {67, 55, 39},
        {63, 51, 39},
        {55, 47, 35},
        {51, 43, 35},
        // alarm
        {0, 0, 0},
    };
    std::memset(palette, 0, 768);
    // Entry 0 keeps its black from the memset, so the cube starts at 1 and skips its own black:
    // 215 colours in entries 1 to 215.
    int index = 1;
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) {
                if (r == 0 && g == 0 && b == 0) continue;
                set_entry(palette, index++, kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]);
            }
        }
    }
    // Twelve greys between the cube's levels: 216..227.
    for (int i = 0; i < 12; ++i) {
        int level = 4 + i * 5;
        set_entry(palette, index++, level, level, level);
    }
    set_entry(palette, 228, kColorPalUnused, kColorPalUnused, kColorPalUnused);
    for (int i = 0; i < 26; ++i) {
        // Dropping two bits brings 8-bit components into 0-63: 255 becomes 63, 107 becomes 26.
        set_entry(palette, 229 + i, kCycling[i][0] >> 2, kCycling[i][1] >> 2, kCycling[i][2] >> 2);
    }
    set_entry(palette, 255, kColorPalUnused, kColorPalUnused, kColorPalUnused);
}
