/*
 * Turns a block of colour numbers and a palette into an IFF image in memory, and can save it or
 * generate a stone-wall sample. The build checks all sizes first, then composes header, palette
 * and body as chunks inside an outer form, whose length is known only once they are finished.
 */
#include "tools/lib/iffpattern.h"

#include <utility>

#include "platform/plat_test.h"

namespace {

constexpr int kMaxSide = 32767;
// The longest count a control byte can carry: 127 + 1 literal bytes, or 257 - 129 repeats.
constexpr int kMaxRun = 128;
constexpr int kCmapSize = 768;

void put_u8(std::vector<uint8_t>* out, int v) { out->push_back(uint8_t(v)); }

void put_u16(std::vector<uint8_t>* out, int v) {
    put_u8(out, (v >> 8) & 0xFF);
    put_u8(out, v & 0xFF);
}

void put_u32(std::vector<uint8_t>* out, uint32_t v) {
    put_u16(out, int(v >> 16));
    put_u16(out, int(v & 0xFFFF));
}

// Copies exactly four characters, so a shorter name needs trailing spaces, as in "PBM ".
void put_tag(std::vector<uint8_t>* out, const char* tag) {
    for (int i = 0; i < 4; ++i) put_u8(out, tag[i]);
}

void put_chunk(std::vector<uint8_t>* out, const char* tag, const std::vector<uint8_t>& data) {
    put_tag(out, tag);
    put_u32(out, uint32_t(data.size()));
    out->insert(out->end(), data.begin(), data.end());
    // The length written above stays the unpadded one; the zero only keeps the next chunk at an
    // even offset.
    if (data.size() % 2 != 0) put_u8(out, 0);
}

}  // namespace

// Alternates between runs and literal stretches: 5 5 5 7 8 becomes 254 5, then 1 7 8. A run of 300
// equal bytes is split into 128, 128 and 44.
void iffpattern_encode_row(const uint8_t* row, int count, std::vector<uint8_t>* out) {
    int i = 0;
    while (i < count) {
        int run = 1;
        while (i + run < count && run < kMaxRun && row[i + run] == row[i]) ++run;
        if (run >= 2) {
            // Runs of 2 to 128 give control bytes 255 down to 129, so 128 itself is not produced.
            put_u8(out, 257 - run);
            put_u8(out, row[i]);
            i += run;
            continue;
        }
        // Bytes as they are, up to the next pair of equal bytes.
        int start = i;
        int literal = 0;
        while (i < count && literal < kMaxRun && !(i + 1 < count && row[i + 1] == row[i])) {
            ++i;
            ++literal;
        }
        if (literal == 0) continue;
        put_u8(out, literal - 1);
        out->insert(out->end(), row + start, row + start + literal);
    }
}

bool iffpattern_build(const IffPatternDesc& desc, std::vector<uint8_t>* out) {
    if (desc.width < 1 || desc.width > kMaxSide || desc.height < 1 || desc.height > kMaxSide) {
        return false;
    }
    if (desc.pixels.size() != size_t(desc.width) * size_t(desc.height) ||
        desc.palette.size() != size_t(kCmapSize)) {
        return false;
    }

    std::vector<uint8_t> bmhd;
    put_u16(&bmhd, desc.width);
    put_u16(&bmhd, desc.height);
    put_u16(&bmhd, 0);  // origin
    put_u16(&bmhd, 0);
    put_u8(&bmhd, 8);  // planes
    put_u8(&bmhd, 0);  // masking
    put_u8(&bmhd, desc.compressed ? 1 : 0);
    put_u8(&bmhd, 0);   // pad
    put_u16(&bmhd, 0);  // transparent colour
    put_u8(&bmhd, 1);   // aspect
    put_u8(&bmhd, 1);
    put_u16(&bmhd, desc.width);  // page
    put_u16(&bmhd, desc.height);

    std::vector<uint8_t> body;
    if (desc.compressed) {
        // Coding each row separately keeps runs from crossing a row boundary.
        for (int y = 0; y < desc.height; ++y) {
            iffpattern_encode_row(desc.pixels.data() + size_t(y) * desc.width, desc.width, &body);
        }
    } else {
        body = desc.pixels;
    }

    std::vector<uint8_t> form;
    put_tag(&form, "PBM ");
    put_chunk(&form, "BMHD", bmhd);
    put_chunk(&form, "CMAP", desc.palette);
    put_chunk(&form, "BODY", body);

    std::vector<uint8_t> file;
    put_tag(&file, "FORM");
    // Counts the type tag and the chunks but not the 8 bytes of "FORM" and this length.
    put_u32(&file, uint32_t(form.size()));
    file.insert(file.end(), form.begin(), form.end());
    *out = std::move(file);
    return true;
}

int iffpattern_write_file(const std::string& host_path, const IffPatternDesc& desc) {
    std::vector<uint8_t> bytes;
    if (!iffpattern_build(desc, &bytes)) return -1;
    return plat_test_write_file(host_path.c_str(), bytes.data(), bytes.size());
}

IffPatternDesc iffpattern_sample() {
    IffPatternDesc desc;
    desc.width = kIffSamplePatternSide;
    desc.height = kIffSamplePatternSide;
    desc.compressed = true;
    // Mortar, three stone shades and a highlight.
    const uint8_t colours[5][3] = {
        {40, 40, 48}, {72, 76, 92}, {88, 92, 108}, {104, 96, 84}, {128, 132, 148}};
    for (int i = 0; i < 5; ++i) {
        for (int c = 0; c < 3; ++c) desc.palette[size_t(i) * 3 + c] = colours[i][c];
    }
    desc.pixels.assign(size_t(desc.width) * desc.height, 0);
    for (int y = 0; y < desc.height; ++y) {
        int course = y / 8;
        // Odd courses move by 8 pixels, half a 16-pixel stone, so the joints are staggered.
        int shift = course % 2 == 0 ? 0 : 8;
        for (int x = 0; x < desc.width; ++x) {
            // Wrapping at the width lets the shifted courses continue across the left and right
            // edges when tiled.
            int sx = (x + shift) % desc.width;
            uint8_t pixel;
            // Mortar is tested before the lit edge, so a joint stays dark even on the top row of a
            // course.
            if (y % 8 == 7 || sx % 16 == 15) {
                pixel = 0;  // mortar
            } else if (y % 8 == 0 || sx % 16 == 0) {
                pixel = 4;  // the stone's lit edge
            } else {
                // The shade cycles through colours 1 to 3: at x 10, y 9 the course is 1 and sx is
                // 18, giving 1 + (1 + 1) % 3 = 3.
                pixel = uint8_t(1 + (course + sx / 16) % 3);
            }
            desc.pixels[size_t(y) * desc.width + x] = pixel;
        }
    }
    return desc;
}
