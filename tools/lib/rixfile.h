// The splash screen writer: ".rix" files of 10 zero bytes, a 768-byte palette
// of 6-bit components and 640 x 480 pixels, rows top to bottom.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum {
    kRixHeaderSize = 10,
    kRixPaletteSize = 768,
    kRixWidth = 640,
    kRixHeight = 480,
    kRixFileSize = kRixHeaderSize + kRixPaletteSize + kRixWidth * kRixHeight,
};

// The file's bytes. false (out untouched) when the palette or the pixels are
// not of their sizes, or a palette component is above 63.
bool rixfile_build(const std::vector<uint8_t>& palette, const std::vector<uint8_t>& pixels,
                   std::vector<uint8_t>* out);
// rixfile_build written to a host file; 0 or -1.
int rixfile_write_file(const std::string& host_path, const std::vector<uint8_t>& palette,
                       const std::vector<uint8_t>& pixels);
