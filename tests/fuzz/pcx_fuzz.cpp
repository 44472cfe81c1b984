// Reads arbitrary bytes as a PCX picture and remaps what loads to the game
// palette. A picture that loads must have a positive size that the bytes can
// hold, and its palette may change only for a version-5 file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "int/datafile.h"
#include "int/memdbg.h"
#include "int/pcx.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

std::string g_folder;
std::string g_picture;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_folder = fuzz_temporary_folder();
    if (g_folder.empty()) return 0;
    g_picture = g_folder + "/fuzz.pcx";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (plat_test_write_file(g_picture.c_str(), data, size) != 0) return 0;
    unsigned char palette[kPcxPaletteSize];
    std::memset(palette, 0xA5, sizeof palette);
    unsigned width = 0;
    int height = 0;
    unsigned char* pixels = loadPCX(g_picture.c_str(), &width, &height, palette);
    bool changed = false;
    for (unsigned char c : palette) changed = changed || c != 0xA5;
    if (pixels == nullptr) {
        if (changed) __builtin_trap();
        return 0;
    }
    if (width == 0 || height <= 0) __builtin_trap();
    if (changed && (size < kPcxHeaderSize + kPcxPaletteBlockSize || data[1] != 5)) __builtin_trap();
    // Every pixel is read: a buffer smaller than the size would show here.
    remapToGamePalette(pixels, palette, int(width), height);
    checkedFree(pixels, __FILE__, __LINE__);
    return 0;
}
