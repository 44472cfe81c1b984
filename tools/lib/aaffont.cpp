/*
 * Serialises a font description into big-endian AAFF bytes and derives such a description from the
 * built-in bitmap design. The derivation goes character by character: it trims the design to its
 * set rows, views the result through ScaledGlyph, and asks level_at for the blend level of each
 * output pixel. What comes out is a plain AafFontDesc, which the builder checks and turns into
 * bytes. Building and deriving both work on locals and assign the caller's object only at the end,
 * so a failure leaves it as it was.
 */
#include "tools/lib/aaffont.h"

#include <cstdint>
#include <utility>

#include "platform/plat_test.h"
#include "tools/lib/fonfont.h"

namespace {

// Callers cast signed measures to uint16_t first, so a spacing of -1 is stored as FF FF.
void put_u16_be(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void put_u32_be(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

bool fits_i16(int value) { return value >= -32768 && value <= 32767; }

// The design scaled up, as seen from a glyph trimmed to its columns and rows.
struct ScaledGlyph {
    // The code and the two first_ fields address design pixels; width and height count output
    // pixels, already multiplied by scale.
    int code;
    int first_column;
    int first_row;
    int scale;
    int width;
    int height;
    // Anything outside the glyph reads as free, so level_at can probe neighbours without checks.
    // The test must come before the division: -1 / 3 is 0, which would read the first column
    // again. At scale 3, x 7 falls in design column first_column + 2.
    bool set(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        return fon_design_pixel(code, first_column + x / scale, first_row + y / scale) != 0;
    }
};

uint8_t level_at(const ScaledGlyph& glyph, int x, int y, bool highlight) {
    if (glyph.set(x, y)) {
        // Only the output row with nothing set above it is lightened: at scale 3 that is one row
        // of a block's three.
        return (highlight && !glyph.set(x, y - 1)) ? kAafDesignHighlightLevel : kAafDesignInkLevel;
    }
    // A free pixel in the corner of a staircase step softens the step; at
    // scale 1 there are no steps to soften.
    if (glyph.scale < 2) return 0;
    // A straight edge gives a neighbour in one direction only. With design pixels (0,0) and (1,1)
    // set at scale 2, output pixel (2,1) has ink to its left and below and becomes a corner.
    bool horizontal = glyph.set(x - 1, y) || glyph.set(x + 1, y);
    bool vertical = glyph.set(x, y - 1) || glyph.set(x, y + 1);
    return (horizontal && vertical) ? kAafDesignCornerLevel : 0;
}

}  // namespace

bool aaffont_build(const AafFontDesc& desc, std::vector<uint8_t>* out) {
    if (!fits_i16(desc.height) || !fits_i16(desc.spacing) || !fits_i16(desc.space_width) ||
        !fits_i16(desc.line_spacing))
        return false;
    std::vector<uint8_t> bytes = {'A', 'A', 'F', 'F'};
    put_u16_be(bytes, uint16_t(desc.height));
    put_u16_be(bytes, uint16_t(desc.spacing));
    put_u16_be(bytes, uint16_t(desc.space_width));
    put_u16_be(bytes, uint16_t(desc.line_spacing));
    // Collected apart because the table of all 256 glyphs comes first. Offsets count from the
    // start of this data, not of the file: after a 2 x 3 glyph 0, glyph 1 has offset 6.
    std::vector<uint8_t> data;
    for (const AafGlyphLevels& glyph : desc.glyphs) {
        if (!fits_i16(glyph.width) || !fits_i16(glyph.height) || glyph.width < 0 ||
            glyph.height < 0 || glyph.levels.size() != size_t(glyph.width) * size_t(glyph.height))
            return false;
        put_u16_be(bytes, uint16_t(glyph.width));
        put_u16_be(bytes, uint16_t(glyph.height));
        put_u32_be(bytes, uint32_t(data.size()));
        data.insert(data.end(), glyph.levels.begin(), glyph.levels.end());
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
    *out = std::move(bytes);
    return true;
}

int aaffont_write_file(const std::string& host_path, const AafFontDesc& desc) {
    std::vector<uint8_t> bytes;
    if (!aaffont_build(desc, &bytes)) return -1;
    return plat_test_write_file(host_path.c_str(), bytes.data(), bytes.size());
}

bool aaffont_from_design(const AafDesignOptions& options, AafFontDesc* out) {
    if (options.scale < 1 || options.scale > 8) return false;
    const int scale = options.scale;
    AafFontDesc desc;
    desc.height = kFonDesignHeight * scale;
    desc.spacing = options.spacing;
    desc.space_width = kFonDesignSpaceWidth * scale;
    desc.line_spacing = options.line_spacing;
    for (int code = kFonDesignFirst; code <= kFonDesignBullet; ++code) {
        // The space has no glyph, only space_width; codes between the last design character and
        // the bullet stay empty.
        if (code == ' ' || (code > kFonDesignLast && code != kFonDesignBullet)) continue;
        int first;
        int end;
        fon_design_columns(code, &first, &end);
        // The full height stands for "no set row". Rows are scanned from the bottom up, so the
        // last assignment is the topmost set row.
        int first_row = kFonDesignHeight;
        for (int y = kFonDesignHeight - 1; y >= 0; --y) {
            for (int x = first; x < end; ++x) {
                if (fon_design_pixel(code, x, y)) first_row = y;
            }
        }
        if (first_row == kFonDesignHeight) continue;
        ScaledGlyph glyph{code,
                          first,
                          first_row,
                          scale,
                          (end - first) * scale,
                          (kFonDesignHeight - first_row) * scale};
        AafGlyphLevels& levels = desc.glyphs[size_t(code)];
        levels.width = glyph.width;
        levels.height = glyph.height;
        levels.levels.resize(size_t(glyph.width) * glyph.height);
        for (int y = 0; y < glyph.height; ++y) {
            for (int x = 0; x < glyph.width; ++x)
                levels.levels[size_t(y) * glyph.width + x] =
                    level_at(glyph, x, y, options.highlight);
        }
    }
    *out = std::move(desc);
    return true;
}
