// The colour table writer: "color.pal" from a 6-bit palette, either the palette
// and inverse table alone or tagged "CWEN" with the intensity, mix and multiply
// tables behind them, and the sample palette the build's sample data uses.
// The tables are computed by the colour module, whose current tables it replaces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum {
    kColorPalPlainSize = 33536,    // palette and inverse table
    kColorPalTaggedSize = 230148,  // and the tag with the three 64 KB tables
    // Any component above 63 marks an entry unused; the writer uses this one.
    kColorPalUnused = 0xFF,
};

// palette: 256 x (red, green, blue), 0-63, or an entry with a component above 63
// for one no colour maps to. The file keeps the palette bytes as given.
bool colorpal_build(const uint8_t* palette, bool tagged, std::vector<uint8_t>* out);
// colorpal_build written to a host file; 0 or -1.
int colorpal_write_file(const std::string& host_path, const uint8_t* palette, bool tagged);

// A game-like palette: black, a 6 x 6 x 6 colour cube without its black, a grey
// ramp, the start colours of the cycling ranges (229-254) and two unused
// entries (228 and 255).
void colorpal_sample_palette(uint8_t* palette);
