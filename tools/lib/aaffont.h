// The interface font writer (.aaf: "AAFF", big-endian header and glyph table,
// then glyphs of blend levels 0-15) and the derivation of interface fonts from
// the built-in bitmap design (tools/lib/fonfont.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One glyph: height x width blend levels, row by row.
struct AafGlyphLevels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> levels;
};

// Glyph c is character code c.
struct AafFontDesc {
    int height = 0;
    int spacing = 0;
    int space_width = 0;
    int line_spacing = 0;
    std::array<AafGlyphLevels, 256> glyphs;
};

// The whole file: magic, header, glyph table (offsets in code order) and the
// glyph data. false (out untouched) when a measure does not fit its 16-bit
// field or a glyph's levels are not height x width.
bool aaffont_build(const AafFontDesc& desc, std::vector<uint8_t>* out);
// aaffont_build written to a host file; 0 or -1.
int aaffont_write_file(const std::string& host_path, const AafFontDesc& desc);

// How an interface font is made from the design: each design pixel becomes a
// scale x scale block; set pixels get the ink level, free pixels inside a
// corner of two set neighbours the corner level (smoothing steps), and with
// highlight the top pixel of every stroke a level of the lightened range.
struct AafDesignOptions {
    int scale = 1;
    int spacing = 1;
    int line_spacing = 0;
    bool highlight = false;
};
enum { kAafDesignInkLevel = 7, kAafDesignCornerLevel = 3, kAafDesignHighlightLevel = 10 };
// Glyphs are trimmed to their set columns and to the rows from their first
// set row down to the cell's bottom (so they are drawn bottom-aligned); the
// font is kFonDesignHeight x scale high, the space kFonDesignSpaceWidth x scale
// wide. false for a scale outside 1-8.
bool aaffont_from_design(const AafDesignOptions& options, AafFontDesc* out);
