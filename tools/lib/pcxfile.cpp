/*
 * Encodes 8-bit pictures as PCX bytes and reads the text form that describes them. The parser
 * checks each statement mostly on its own, while the builder checks how the values fit together,
 * so a description can parse and still be refused when built. The builder collects header, coded
 * lines and palette block in a local buffer that reaches the caller only when complete.
 */
#include "tools/lib/pcxfile.h"

#include <sstream>

#include "platform/plat_test.h"
#include "tools/lib/desctext.h"

namespace {

constexpr int kHeaderSize = 128;
constexpr int kManufacturer = 10;
constexpr int kEncodingRle = 1;
constexpr int kResolution = 72;
constexpr int kPaletteMarker = 12;
constexpr int kLongestRun = 63;
constexpr int kRunBits = 0xC0;

// Stores the low byte first and drops whatever lies above 16 bits, so callers check ranges
// beforehand. Both bytes must already exist in the vector.
void put16(std::vector<uint8_t>* out, size_t at, int v) {
    (*out)[at] = uint8_t(v);
    (*out)[at + 1] = uint8_t(v >> 8);
}

// The words after the statement's name as numbers in [low, high]; between
// least and most of them.
bool parse_numbers(const std::vector<std::string>& words, size_t least, size_t most, long long low,
                   long long high, std::vector<long long>* values) {
    // The statement's name is words[0], so words must not be empty or this count would wrap
    // around.
    size_t given = words.size() - 1;
    if (given < least || given > most) return false;
    values->assign(given, 0);
    for (size_t i = 0; i < given; ++i) {
        if (!desc_number(words[i + 1], low, high, &(*values)[i])) return false;
    }
    return true;
}

}  // namespace

void pcxfile_encode_line(const uint8_t* line, int count, std::vector<uint8_t>* out) {
    int i = 0;
    while (i < count) {
        int run = 1;
        while (i + run < count && run < kLongestRun && line[i + run] == line[i]) ++run;
        // A byte with both top bits set would read as a run count, so even a single one needs a
        // count byte: 0xC5 alone becomes 0xC1 0xC5. Seventy bytes of 7 become 0xFF 0x07 0xC7 0x07,
        // a run of 63 and one of 7.
        if (run == 1 && (line[i] & kRunBits) != kRunBits) {
            out->push_back(line[i]);
        } else {
            out->push_back(uint8_t(kRunBits | run));
            out->push_back(line[i]);
        }
        i += run;
    }
}

bool pcxfile_build(const PcxDesc& desc, std::vector<uint8_t>* out) {
    int line_length = desc.bytes_per_line != 0 ? desc.bytes_per_line : desc.width;
    if (desc.width < 1 || desc.height < 1 || desc.width > 65536 || desc.height > 65536)
        return false;
    // The header stores the last column and row, not the size, hence the minus 1: a width of 640
    // at x 10 gives 649.
    if (desc.x_min < 0 || desc.y_min < 0 || desc.x_min + desc.width - 1 > 0xFFFF ||
        desc.y_min + desc.height - 1 > 0xFFFF)
        return false;
    if (line_length < desc.width || line_length > 0xFFFF) return false;
    if (desc.pixels.size() != size_t(desc.width) * size_t(desc.height)) return false;
    if (desc.palette.size() != 768 || desc.version < 0 || desc.version > 255) return false;

    std::vector<uint8_t> bytes(kHeaderSize, 0);
    bytes[0] = kManufacturer;
    bytes[1] = uint8_t(desc.version);
    bytes[2] = kEncodingRle;
    bytes[3] = 8;
    put16(&bytes, 4, desc.x_min);
    put16(&bytes, 6, desc.y_min);
    put16(&bytes, 8, desc.x_min + desc.width - 1);
    put16(&bytes, 10, desc.y_min + desc.height - 1);
    put16(&bytes, 12, kResolution);
    put16(&bytes, 14, kResolution);
    bytes[65] = 1;
    put16(&bytes, 66, line_length);
    put16(&bytes, 68, 1);

    // The padding is set once and lasts for all rows, since each copy overwrites just the first
    // width bytes. It is coded together with the pixels, so a run may cross from one into the
    // other.
    std::vector<uint8_t> line(size_t(line_length), uint8_t(desc.pad));
    for (int y = 0; y < desc.height; ++y) {
        std::copy(desc.pixels.begin() + ptrdiff_t(y) * desc.width,
                  desc.pixels.begin() + ptrdiff_t(y + 1) * desc.width, line.begin());
        pcxfile_encode_line(line.data(), line_length, &bytes);
    }
    if (desc.palette_block) {
        bytes.push_back(kPaletteMarker);
        bytes.insert(bytes.end(), desc.palette.begin(), desc.palette.end());
    }
    *out = std::move(bytes);
    return true;
}

int pcxfile_write_file(const std::string& host_path, const PcxDesc& desc) {
    std::vector<uint8_t> bytes;
    if (!pcxfile_build(desc, &bytes)) return -1;
    return plat_test_write_file(host_path.c_str(), bytes.data(), bytes.size());
}

bool pcxfile_parse_text(const std::string& text, PcxDesc* out, std::string* error) {
    // Statements fill a local description, so *out keeps its old value on failure.
    PcxDesc desc;
    bool sized = false;
    int rows = 0;
    std::istringstream lines(text);
    std::string line;
    int number = 1;
    // The counter is captured by reference, so a message carries the line being read; after the
    // loop it stands one past the last line.
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    for (; std::getline(lines, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::vector<std::string> words = desc_words(line);
        if (words.empty()) continue;

        std::vector<long long> v;
        const std::string& what = words[0];
        if (what == "size") {
            if (sized || !parse_numbers(words, 2, 2, 1, 65536, &v)) return fail(line);
            desc.width = int(v[0]);
            desc.height = int(v[1]);
            // Rows are stored into this buffer by index, which is why size has to come before them
            // and may not be repeated.
            desc.pixels.assign(size_t(desc.width) * size_t(desc.height), 0);
            sized = true;
        } else if (!sized) {
            return fail("size must come first");
        } else if (what == "bytes-per-line") {
            // One range serves both numbers, so the pad needs its own limit of 255. A length below
            // the width passes here and is refused by pcxfile_build.
            if (!parse_numbers(words, 1, 2, 0, 0xFFFF, &v) || (v.size() == 2 && v[1] > 255))
                return fail(line);
            desc.bytes_per_line = int(v[0]);
            if (v.size() == 2) desc.pad = int(v[1]);
        } else if (what == "origin") {
            if (!parse_numbers(words, 2, 2, 0, 0xFFFF, &v)) return fail(line);
            desc.x_min = int(v[0]);
            desc.y_min = int(v[1]);
        } else if (what == "version") {
            if (!parse_numbers(words, 1, 1, 0, 255, &v)) return fail(line);
            desc.version = int(v[0]);
        } else if (what == "no-palette") {
            if (words.size() != 1) return fail(line);
            desc.palette_block = false;
        } else if (what == "colour") {
            if (!parse_numbers(words, 4, 4, 0, 255, &v)) return fail(line);
            for (int c = 0; c < 3; ++c) desc.palette[size_t(v[0]) * 3 + c] = uint8_t(v[c + 1]);
        } else if (what == "row") {
            if (rows >= desc.height) return fail("more rows than the height");
            if (!parse_numbers(words, size_t(desc.width), size_t(desc.width), 0, 255, &v))
                return fail("a row needs " + std::to_string(desc.width) + " values");
            for (int x = 0; x < desc.width; ++x)
                desc.pixels[size_t(rows) * desc.width + x] = uint8_t(v[size_t(x)]);
            ++rows;
        } else {
            return fail(line);
        }
    }
    if (!sized) return fail("no size");
    if (rows != desc.height) return fail("fewer rows than the height");
    *out = std::move(desc);
    return true;
}
