// The PCX writer: 8-bit, one plane, run-length data (each line coded on its
// own, padded to the bytes per line), the bounds at a chosen x/y minimum, and
// the 256-colour palette block at the end when asked for; and the text
// description that mkpcx and the sample data write pictures from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PcxDesc {
    int width = 0;
    int height = 0;
    // 0: the width. Bytes past the width are filled with the pad value.
    int bytes_per_line = 0;
    int pad = 0;
    int x_min = 0;
    int y_min = 0;
    int version = 5;
    // The marker byte 12 and the 768 palette bytes behind the data.
    bool palette_block = true;
    // width x height palette indexes, row by row.
    std::vector<uint8_t> pixels;
    // 256 x (red, green, blue), 8-bit components.
    std::vector<uint8_t> palette = std::vector<uint8_t>(768, 0);
};

// The whole file: the 128-byte header (little-endian), the coded lines and
// the optional palette block. false (out untouched) when a side lies outside
// 1-65536, the bounds do not fit their 16-bit fields, the bytes per line are
// below the width or above 65535, or the pixels or palette have the wrong size.
bool pcxfile_build(const PcxDesc& desc, std::vector<uint8_t>* out);
// pcxfile_build written to a host file; 0 or -1.
int pcxfile_write_file(const std::string& host_path, const PcxDesc& desc);

// One line coded: runs of up to 63 equal bytes as 0xC0 | count and the byte;
// a single byte below 0xC0 as itself.
void pcxfile_encode_line(const uint8_t* line, int count, std::vector<uint8_t>* out);

// The text description, one statement a line, words separated by blanks,
// '#' to the end of a line a comment, numbers decimal or 0x hexadecimal:
//   size WIDTH HEIGHT               first, once
//   bytes-per-line N [PAD]          the line length and the value of its padding
//   origin X Y                      the x and y minimum
//   version V                       5 unless given
//   no-palette                      leaves the palette block out
//   colour INDEX RED GREEN BLUE     one palette entry (8-bit); the others black
//   row P P ...                     the next row of WIDTH palette indexes
// false with *error naming the line when a line is not one of these, a value
// is out of range, or the rows do not add up to the size.
bool pcxfile_parse_text(const std::string& text, PcxDesc* out, std::string* error);
