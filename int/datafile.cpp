/*
 * Loads images and whole files by name, after passing the name through a replaceable mangler. An
 * image comes from the PCX reader or the registered loader, which also gets the shared palette
 * buffer to fill; loadDataFile then maps the pixels to the game's colors with it. Since each image
 * load uses that one buffer, a palette pointer from here is good only until the next load. The
 * rest trims images in place and lists files.
 */
#include "int/datafile.h"

#include <algorithm>
#include <cstring>

#include "int/memdbg.h"
#include "int/pcx.h"
#include "plib/color.h"
#include "plib/db.h"

namespace {

constexpr const char* kSource = "..\\int\\DATAFILE";

const char* default_mangler(const char* name) { return name; }

// Never null: setDataFileMangleName puts the default back for null, so callers need no check.
DataFileMangler g_mangler = default_mangler;
DataFileLoader g_loader = nullptr;
unsigned char g_palette[kDataFilePaletteSize];

int lower_ascii(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool is_pcx_name(const char* name) {
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr) return false;
    const char* ext = dot + 1;
    const char* pcx = "pcx";
    // The fourth comparison covers the terminator, so "ART.PCX" matches and "a.pcxx" does not. A
    // shorter extension stops at its own terminator.
    for (int i = 0; i < 4; ++i) {
        if (lower_ascii(static_cast<unsigned char>(ext[i])) != pcx[i]) return false;
    }
    return true;
}

// rgb555 of entry i from components shifted right by shift.
void remap(unsigned char* pixels, const unsigned char* palette, int width, int height, int shift) {
    if (pixels == nullptr || palette == nullptr || width <= 0 || height <= 0) return;
    unsigned char table[256];
    // Pixel value 0 stays 0 whatever the palette says; trimImage relies on 0 as its end mark.
    table[0] = 0;
    for (int i = 1; i < 256; ++i) {
        int r = palette[i * 3] >> shift;
        int g = palette[i * 3 + 1] >> shift;
        int b = palette[i * 3 + 2] >> shift;
        // With shift 3, the color 255, 128, 0 becomes 31, 16, 0 and so index 32256. The masks keep
        // the index below 32768 for any byte.
        table[i] = color_index_of_rgb555[((r & 31) << 10) | ((g & 31) << 5) | (b & 31)];
    }
    size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i) pixels[i] = table[pixels[i]];
}

}  // namespace

void setDataFileMangleName(DataFileMangler mangler) {
    g_mangler = mangler != nullptr ? mangler : default_mangler;
}

void setDataFileLoader(DataFileLoader loader) { g_loader = loader; }

unsigned char* loadRawDataFile(const char* name, unsigned* width, int* height) {
    if (name == nullptr) return nullptr;
    const char* mangled = g_mangler(name);
    if (mangled == nullptr) return nullptr;
    // The extension is taken from the mangled name, not the one asked for. Other names need a
    // registered loader, or the result is null.
    if (is_pcx_name(mangled)) return loadPCX(mangled, width, height, g_palette);
    if (g_loader != nullptr) return g_loader(mangled, g_palette, width, height);
    return nullptr;
}

unsigned char* loadDataFile(const char* name, unsigned* width, int* height) {
    unsigned char* pixels = loadRawDataFile(name, width, height);
    // Uses the palette the load just filled, so no other load may come between. width and height
    // are read here and must not be null.
    if (pixels != nullptr) remapToGamePalette(pixels, g_palette, static_cast<int>(*width), *height);
    return pixels;
}

unsigned char* loadDataFilePalette(const char* name) {
    unsigned width = 0;
    int height = 0;
    unsigned char* pixels = loadRawDataFile(name, &width, &height);
    if (pixels == nullptr) return nullptr;
    // Only the palette is wanted. The pointer returned is the shared buffer, which the caller must
    // not free.
    checkedFree(pixels, kSource, __LINE__);
    return g_palette;
}

unsigned char* getDataFilePalette() { return g_palette; }

void remapToGamePalette(unsigned char* pixels, const unsigned char* palette, int width,
                        int height) {
    // For 8-bit components: 255 >> 3 is 31.
    remap(pixels, palette, width, height, 3);
}

void remapToGamePalette6(unsigned char* pixels, const unsigned char* palette, int width,
                         int height) {
    // For 6-bit components: 63 >> 1 is 31.
    remap(pixels, palette, width, height, 1);
}

unsigned char* loadFileData(const char* name, int* size) {
    if (name == nullptr) return nullptr;
    const char* mangled = g_mangler(name);
    if (mangled == nullptr) return nullptr;
    XFile* file = db_fopen(mangled, "rb");
    if (file == nullptr) return nullptr;
    long length = db_file_length(file);
    // The size is reported as an int, so longer files are refused.
    if (length < 0 || length > 0x7FFFFFFF) {
        db_fclose(file);
        return nullptr;
    }
    size_t want = static_cast<size_t>(length);
    // An empty file still asks for 1 byte and loads with size 0, which keeps it apart from a
    // failure.
    unsigned char* data =
        static_cast<unsigned char*>(checkedMalloc(want > 0 ? want : 1, kSource, __LINE__));
    size_t got = want > 0 ? db_fread(data, 1, want, file) : 0;
    db_fclose(file);
    // A short read would hand out bytes that were never filled.
    if (got != want) {
        checkedFree(data, kSource, __LINE__);
        return nullptr;
    }
    if (size != nullptr) *size = static_cast<int>(length);
    return data;
}

// Cuts each row at its first 0 and packs the rows together in place; a row that starts with 0 ends
// the image. With width 4, the rows 5 5 0 0 and 7 7 0 0 become 5 5 7 7, width 2, height 2. The
// width is that of the last row kept, so the kept rows need equal lengths.
void trimImage(unsigned char* pixels, int* width, int* height) {
    if (pixels == nullptr || width == nullptr || height == nullptr || *width <= 0) return;
    int w = *width;
    size_t out = 0;
    int rows = 0;
    int last = 0;
    for (int y = 0; y < *height; ++y) {
        const unsigned char* row = pixels + static_cast<size_t>(y) * w;
        if (row[0] == 0) break;
        int length = 0;
        while (length < w && row[length] != 0) ++length;
        // The packed copy never runs ahead of the rows still to be read.
        std::memmove(pixels + out, row, static_cast<size_t>(length));
        out += static_cast<size_t>(length);
        last = length;
        ++rows;
    }
    *height = rows;
    *width = last;
}

char** getFileList(const char* pattern, int* count) {
    char** names = nullptr;
    int found = pattern != nullptr ? db_get_file_list(pattern, &names, 0, 0) : 0;
    if (found <= 0 || names == nullptr) {
        if (count != nullptr) *count = 0;
        return nullptr;
    }
    // Compares the strings, not the pointers; the order is by byte value, so capitals come before
    // small letters.
    std::sort(names, names + found,
              [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    if (count != nullptr) *count = found;
    return names;
}

void freeFileList(char** list) {
    // Works on the address of the local copy, so the caller's own pointer is unchanged and must
    // not be used again.
    if (list != nullptr) db_free_file_list(&list, 0);
}

char** getDirList(const char* pattern, int* count) {
    char** names = nullptr;
    if (pattern != nullptr) db_get_dir_list(pattern, &names);
    if (count != nullptr) *count = 0;
    return nullptr;
}

void setFileListMem(void* (*alloc_func)(size_t), char* (*strdup_func)(const char*),
                    void (*free_func)(void*)) {
    db_register_mem(alloc_func, strdup_func, free_func);
}
