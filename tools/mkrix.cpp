// mkrix: writes a splash screen (.rix) filled with one colour index over a
// palette of greys (index i the grey i * 63 / 255):
//
//   mkrix COLOUR OUTPUT
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/lib/rixfile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkrix COLOUR OUTPUT\n");
        return 2;
    }
    char* end = nullptr;
    const long colour = std::strtol(argv[1], &end, 0);
    if (end == argv[1] || *end != '\0' || colour < 0 || colour > 255) {
        std::fprintf(stderr, "mkrix: the colour is a number 0-255\n");
        return 2;
    }
    std::vector<uint8_t> palette(kRixPaletteSize);
    for (int i = 0; i < 256; ++i) {
        const uint8_t grey = static_cast<uint8_t>(i * 63 / 255);
        palette[size_t(i) * 3] = palette[size_t(i) * 3 + 1] = palette[size_t(i) * 3 + 2] = grey;
    }
    std::vector<uint8_t> pixels(size_t(kRixWidth) * kRixHeight, static_cast<uint8_t>(colour));
    if (rixfile_write_file(argv[2], palette, pixels) != 0) {
        std::fprintf(stderr, "mkrix: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
