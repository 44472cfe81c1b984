/*
 * Lays a splash screen out in memory once its parts pass the checks, then hands the finished bytes
 * to the platform's file writer, so rejected input never reaches the disk.
 */
#include "tools/lib/rixfile.h"

#include "platform/plat_test.h"

bool rixfile_build(const std::vector<uint8_t>& palette, const std::vector<uint8_t>& pixels,
                   std::vector<uint8_t>* out) {
    if (palette.size() != kRixPaletteSize || pixels.size() != size_t(kRixWidth) * kRixHeight) {
        return false;
    }
    for (uint8_t component : palette) {
        if (component > 63) return false;
    }
    // The size checks above fix the result at 10 + 768 + 307200 = 307978 bytes.
    std::vector<uint8_t> bytes(kRixHeaderSize, 0);
    bytes.insert(bytes.end(), palette.begin(), palette.end());
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    *out = std::move(bytes);
    return true;
}

int rixfile_write_file(const std::string& host_path, const std::vector<uint8_t>& palette,
                       const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> bytes;
    if (!rixfile_build(palette, pixels, &bytes)) return -1;
    return plat_test_write_file(host_path.c_str(), bytes.data(), bytes.size());
}
