// The PCX reader of the script UI library: 8-bit run-length PCX images with
// their optional 256-colour palette, read through the file layer. Picking a
// reader by extension and remapping belong to DATAFILE.
#pragma once

#include <cstdint>

enum {
    kPcxHeaderSize = 128,
    // The palette block at the end of the file: the marker byte and 768
    // bytes of 8-bit RGB.
    kPcxPaletteMarker = 12,
    kPcxPaletteSize = 768,
    kPcxPaletteBlockSize = 769,
    // A version that may carry the palette block.
    kPcxPaletteVersion = 5,
};

// The first 128 bytes of a PCX file; multi-byte fields little-endian.
struct PcxHeader {
    uint8_t manufacturer;
    uint8_t version;
    uint8_t encoding;
    uint8_t bitsPerPixel;
    uint16_t xMin;
    uint16_t yMin;
    uint16_t xMax;
    uint16_t yMax;
    uint16_t horizontalResolution;
    uint16_t verticalResolution;
    uint8_t palette16[48];
    uint8_t reserved;
    uint8_t colorPlanes;
    uint16_t bytesPerLine;
    uint16_t paletteInfo;
    uint16_t horizontalScreenSize;
    uint16_t verticalScreenSize;
    uint8_t filler[54];
};

// The pixels (width x height, pitch width, from the checked allocator), or
// NULL when the file cannot be opened, its header or sizes are not sound, or
// its data ends early. A version-5 file that ends in the palette block fills
// palette (768 bytes of 8-bit RGB); otherwise palette is left as it was.
unsigned char* loadPCX(const char* name, unsigned* width, int* height, unsigned char* palette);
