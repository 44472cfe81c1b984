// The bitmap font writer (.fon: one bit per pixel, little-endian) and the
// built-in 5 x 8 design of the printable ASCII characters that the font tools,
// the sample data, the tests and the benchmarks draw their fonts from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One glyph: height x width pixels, row by row; a nonzero pixel is set.
struct FonGlyphPixels {
    int width = 0;
    std::vector<uint8_t> pixels;
};

// Glyph i is character code i.
struct FonFontDesc {
    int height = 0;
    int spacing = 0;
    std::vector<FonGlyphPixels> glyphs;
};

// The whole file: header, glyph table (offsets in glyph order, each glyph's
// rows packed to whole bytes, leftmost pixel in bit 7) and bitmap. false (out
// untouched) when there are no glyphs, a measure is negative, or a glyph's
// pixels are not height x width.
bool fonfont_build(const FonFontDesc& desc, std::vector<uint8_t>* out);
// fonfont_build written to a host file; 0 or -1.
int fonfont_write_file(const std::string& host_path, const FonFontDesc& desc);

// The built-in design: codes 32-126 in a 5 x 8 cell, capitals on rows 0-6,
// descenders on row 7, drawn from the left edge of the cell; and the bullet
// (149) that begins each dialogue option.
enum {
    kFonDesignWidth = 5,
    kFonDesignHeight = 8,
    kFonDesignFirst = 32,
    kFonDesignLast = 126,
    kFonDesignBullet = 149,
    kFonDesignSpaceWidth = 3,
};
// 1 when pixel (x, y) of the character's cell is set; 0 outside the cell or
// for a code without a design.
int fon_design_pixel(int code, int x, int y);
// The columns a character uses: its first and one past its last set column
// (0, 0 for a character with no set pixel).
void fon_design_columns(int code, int* first, int* end);

// The design as a font of count glyphs (1-256): every designed character
// trimmed to its set columns, the space kFonDesignSpaceWidth wide, every other
// code 0 wide.
FonFontDesc fonfont_from_design(int count, int spacing);
