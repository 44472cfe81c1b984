#include "int/pcx.h"

#include <climits>
#include <cstddef>
#include <cstring>

#include "int/memdbg.h"
#include "plib/db.h"

namespace {

constexpr const char* kSource = "..\\int\\PCX";
constexpr int kSeekSet = 0;
// A run byte has both top bits set; its low six bits are the count.
constexpr int kRunBits = 0xC0;
constexpr int kRunCountMask = 0x3F;
constexpr uint64_t kLongestRun = 63;
constexpr size_t kReadBlock = 16384;

bool read_byte(XFile* file, uint8_t* value) {
    int c = db_fgetc(file);
    if (c == -1) return false;
    *value = static_cast<uint8_t>(c);
    return true;
}

bool read_block(XFile* file, uint8_t* bytes, int count) {
    for (int i = 0; i < count; ++i) {
        if (!read_byte(file, &bytes[i])) return false;
    }
    return true;
}

bool read_word(XFile* file, uint16_t* value) {
    uint8_t bytes[2];
    if (db_fread(bytes, 1, 2, file) != 2) return false;
    *value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

// In the order the fields lie in the file.
bool read_header(XFile* file, PcxHeader* h) {
    return read_byte(file, &h->manufacturer) && read_byte(file, &h->version) &&
           read_byte(file, &h->encoding) && read_byte(file, &h->bitsPerPixel) &&
           read_word(file, &h->xMin) && read_word(file, &h->yMin) && read_word(file, &h->xMax) &&
           read_word(file, &h->yMax) && read_word(file, &h->horizontalResolution) &&
           read_word(file, &h->verticalResolution) &&
           read_block(file, h->palette16, sizeof h->palette16) && read_byte(file, &h->reserved) &&
           read_byte(file, &h->colorPlanes) && read_word(file, &h->bytesPerLine) &&
           read_word(file, &h->paletteInfo) && read_word(file, &h->horizontalScreenSize) &&
           read_word(file, &h->verticalScreenSize) && read_block(file, h->filler, sizeof h->filler);
}

// The image data, read a block at a time.
struct DataReader {
    explicit DataReader(XFile* f) : file(f) {}
    XFile* file;
    uint8_t block[kReadBlock];
    size_t at = 0;
    size_t end = 0;

    // The next byte, or -1 at the end of the file.
    int next() {
        if (at == end) {
            end = db_fread(block, 1, sizeof block, file);
            at = 0;
            if (end == 0) return -1;
        }
        return block[at++];
    }
};

// Decodes height lines of line_length bytes, line i from offset i x width, so
// that the next line overwrites the padding a line carries past the width.
// A run goes on across the end of a line. false when the data ends early.
bool decode(DataReader* reader, unsigned char* pixels, int width, int height, size_t line_length) {
    size_t count = 0;
    int value = 0;
    for (int line = 0; line < height; ++line) {
        unsigned char* out = pixels + static_cast<size_t>(line) * width;
        size_t filled = 0;
        while (filled < line_length) {
            if (count == 0) {
                int d = reader->next();
                if (d == -1) return false;
                if ((d & kRunBits) != kRunBits) {
                    // A single byte, the most common case in detailed pictures.
                    out[filled++] = static_cast<unsigned char>(d);
                    continue;
                }
                count = static_cast<size_t>(d & kRunCountMask);
                value = reader->next();
                if (value == -1) return false;
                continue;
            }
            size_t n = count < line_length - filled ? count : line_length - filled;
            std::memset(out + filled, value, n);
            filled += n;
            count -= n;
        }
    }
    return true;
}

// The file's length. A gzip file gives none: it is measured by reading it
// through, and put back where it was. -1 when it cannot be measured.
long length_of(XFile* file) {
    const long length = db_file_length(file);
    if (length > 0) return length;
    const long at = db_ftell(file);
    if (at < 0) return -1;
    uint8_t block[kReadBlock];
    long total = at;
    size_t n = 0;
    while ((n = db_fread(block, 1, sizeof block, file)) > 0) {
        if (total > LONG_MAX - long(n)) return -1;
        total += long(n);
    }
    if (db_fseek(file, at, kSeekSet) != 0) return -1;
    return total;
}

// A version-5 file whose last 769 bytes start with the marker carries a
// palette. It is taken only when all of it could be read.
void read_palette(XFile* file, long length, unsigned char* palette) {
    if (length < kPcxHeaderSize + kPcxPaletteBlockSize) return;
    if (db_fseek(file, length - kPcxPaletteBlockSize, kSeekSet) != 0) return;
    if (db_fgetc(file) != kPcxPaletteMarker) return;
    unsigned char staged[kPcxPaletteSize];
    if (db_fread(staged, 1, sizeof staged, file) != sizeof staged) return;
    if (palette != nullptr) std::memcpy(palette, staged, sizeof staged);
}

}  // namespace

unsigned char* loadPCX(const char* name, unsigned* width, int* height, unsigned char* palette) {
    XFile* file = db_fopen(name, "rb");
    if (file == nullptr) return nullptr;
    PcxHeader header;
    if (!read_header(file, &header)) {
        db_fclose(file);
        return nullptr;
    }
    int w = int(header.xMax) - int(header.xMin) + 1;
    int h = int(header.yMax) - int(header.yMin) + 1;
    size_t line_length = size_t(header.bytesPerLine) * header.colorPlanes;
    const long length = length_of(file);
    // Sizes come from the file: before allocating, the image must be one the
    // data after the header can decode to (a run of two bytes gives at most
    // 63), with lines that hold a whole row.
    uint64_t data = length > kPcxHeaderSize ? uint64_t(length - kPcxHeaderSize) : 0;
    uint64_t most = data / 2 * kLongestRun + data % 2;
    if (w <= 0 || h <= 0 || line_length < size_t(w) || uint64_t(h) * line_length > most) {
        db_fclose(file);
        return nullptr;
    }

    unsigned char* pixels = static_cast<unsigned char*>(
        checkedMalloc(static_cast<size_t>(h) * line_length, kSource, __LINE__));
    DataReader reader(file);
    if (!decode(&reader, pixels, w, h, line_length)) {
        checkedFree(pixels, kSource, __LINE__);
        db_fclose(file);
        return nullptr;
    }
    if (header.version == kPcxPaletteVersion) read_palette(file, length, palette);
    db_fclose(file);
    *width = static_cast<unsigned>(w);
    *height = h;
    return pixels;
}
