/*
 * Writes FRM bytes from an FrmDesc, and reads an FrmDesc from its text form. frmfile_build goes
 * over the rotations twice: the first pass checks the frames and works out the offsets and data
 * size, the second writes, and both must visit the frames in the same order. frmfile_parse walks
 * the lines with a Parser whose cursor the helpers share, since a frame may take further lines for
 * its pixels. Both functions fill a local result and hand it over only on success.
 */
#include "tools/lib/frmfile.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>

#include "platform/plat_test.h"

namespace {

constexpr int kRotations = 6;
// Version 4, three 16-bit values 6, two sets of six shifts 24, six offsets 24 and the data size 4:
// 62 bytes.
constexpr int64_t kHeaderSize = 62;
constexpr int64_t kFrameHeaderSize = 12;

bool fits_u16(int64_t v) { return v >= 0 && v <= 0xFFFF; }
bool fits_i16(int64_t v) { return v >= -0x8000 && v <= 0x7FFF; }

// High byte first. Negative values keep their two's complement bits: -2 goes out as FF FE.
void put16(std::vector<uint8_t>* b, int64_t v) {
    b->push_back(uint8_t(uint32_t(v) >> 8));
    b->push_back(uint8_t(v));
}

void put32(std::vector<uint8_t>* b, int64_t v) {
    put16(b, int64_t(uint32_t(v) >> 16));
    put16(b, int64_t(uint32_t(v) & 0xFFFF));
}

bool frame_ok(const FrmFrameDesc& f) {
    // The product is taken in 64 bits, as 65535 x 65535 overflows an int. A frame with a zero side
    // passes if it has no pixels.
    return fits_u16(f.width) && fits_u16(f.height) && fits_i16(f.x_offset) &&
           fits_i16(f.y_offset) && int64_t(f.pixels.size()) == int64_t(f.width) * f.height;
}

// Rotation 0 counts even when empty, because the others are measured against it.
bool own_frames(const FrmDesc& desc, int r) { return r == 0 || !desc.rotations[r].empty(); }

}  // namespace

bool frmfile_build(const FrmDesc& desc, std::vector<uint8_t>* out) {
    size_t count = desc.rotations[0].size();
    if (!fits_u16(desc.fps) || !fits_u16(desc.action_frame) || !fits_u16(int64_t(count))) {
        return false;
    }
    // A rotation without frames keeps offset 0, which is where rotation 0's frames start, and so
    // shares them.
    int64_t offsets[kRotations] = {};
    int64_t data_size = 0;
    for (int r = 0; r < kRotations; ++r) {
        if (!fits_i16(desc.x_shift[r]) || !fits_i16(desc.y_shift[r])) return false;
        if (!own_frames(desc, r)) continue;
        if (desc.rotations[r].size() != count) return false;
        // Measured from the end of the header. With two 4 x 3 frames in rotation 0, each 12 + 12
        // bytes, rotation 1's own frames start at 48.
        offsets[r] = data_size;
        for (const FrmFrameDesc& f : desc.rotations[r]) {
            if (!frame_ok(f)) return false;
            data_size += kFrameHeaderSize + int64_t(f.pixels.size());
        }
    }
    if (data_size > INT32_MAX - kHeaderSize) return false;

    std::vector<uint8_t> b;
    b.reserve(size_t(kHeaderSize + data_size));
    put32(&b, desc.version);
    put16(&b, desc.fps);
    put16(&b, desc.action_frame);
    put16(&b, int64_t(count));
    for (int r = 0; r < kRotations; ++r) put16(&b, desc.x_shift[r]);
    for (int r = 0; r < kRotations; ++r) put16(&b, desc.y_shift[r]);
    for (int r = 0; r < kRotations; ++r) put32(&b, offsets[r]);
    put32(&b, data_size);
    for (int r = 0; r < kRotations; ++r) {
        if (!own_frames(desc, r)) continue;
        for (const FrmFrameDesc& f : desc.rotations[r]) {
            put16(&b, f.width);
            put16(&b, f.height);
            put32(&b, int64_t(f.pixels.size()));
            put16(&b, f.x_offset);
            put16(&b, f.y_offset);
            b.insert(b.end(), f.pixels.begin(), f.pixels.end());
        }
    }
    *out = std::move(b);
    return true;
}

int frmfile_write_file(const std::string& host_path, const FrmDesc& desc) {
    std::vector<uint8_t> bytes;
    if (!frmfile_build(desc, &bytes)) return -1;
    return plat_test_write_file(host_path.c_str(), bytes.data(), bytes.size());
}

FrmFrameDesc frmfile_solid_frame(int width, int height, uint8_t colour, int x_offset,
                                 int y_offset) {
    FrmFrameDesc f;
    f.width = width;
    f.height = height;
    f.x_offset = x_offset;
    f.y_offset = y_offset;
    // A side of 0 or less leaves pixels empty, so a negative value never reaches the size_t casts.
    if (width > 0 && height > 0) f.pixels.assign(size_t(width) * size_t(height), colour);
    return f;
}

FrmDesc frmfile_single(const FrmFrameDesc& frame) {
    FrmDesc desc;
    desc.rotations[0].push_back(frame);
    return desc;
}

// ---- The text form

namespace {

struct Parser {
    std::vector<std::string> lines;
    size_t next = 0;  // the line after the current one
    std::string* error;

    // next is already past the current line, so as a count it is that line's number from 1.
    bool fail(const std::string& message) {
        if (error != nullptr) *error = "line " + std::to_string(next) + ": " + message;
        return false;
    }
};

std::vector<std::string> words_of(const std::string& line) {
    std::string text = line.substr(0, line.find('#'));
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

bool number(const std::string& word, int64_t low, int64_t high, int* value) {
    char* end = nullptr;
    long long v = std::strtoll(word.c_str(), &end, 10);
    // An empty word would otherwise read as 0. A number too long for long long comes back as its
    // limit, which lies outside the ranges asked for here.
    if (word.empty() || *end != '\0' || v < low || v > high) return false;
    *value = int(v);
    return true;
}

bool colour(const std::string& word, uint8_t* value) {
    int v;
    if (!number(word, 0, 255, &v)) return false;
    *value = uint8_t(v);
    return true;
}

// The pixels of a pattern after "frame W H [offset X Y]".
bool pattern(Parser* p, const std::vector<std::string>& w, size_t at, FrmFrameDesc* f) {
    if (at >= w.size()) return p->fail("frame without pixels");
    const std::string& kind = w[at];
    size_t args = w.size() - at - 1;
    size_t n = size_t(f->width) * size_t(f->height);
    // Starts as index 0, which the diamond leaves around itself.
    f->pixels.assign(n, 0);
    auto pixel = [f](int x, int y) -> uint8_t& { return f->pixels[size_t(y) * f->width + x]; };
    if (kind == "fill") {
        uint8_t c;
        if (args != 1 || !colour(w[at + 1], &c)) return p->fail("fill takes one colour");
        f->pixels.assign(n, c);
    } else if (kind == "checker") {
        uint8_t a;
        uint8_t b;
        int cell = 1;
        if ((args != 2 && args != 3) || !colour(w[at + 1], &a) || !colour(w[at + 2], &b) ||
            (args == 3 && !number(w[at + 3], 1, 0xFFFF, &cell))) {
            return p->fail("checker takes two colours and a cell size");
        }
        for (int y = 0; y < f->height; ++y) {
            // Adding the cell numbers alternates the colours: with cells of 2, pixels 0-1 of the
            // top row are a and 2-3 are b.
            for (int x = 0; x < f->width; ++x) pixel(x, y) = ((x / cell + y / cell) % 2) ? b : a;
        }
    } else if (kind == "border") {
        uint8_t edge;
        uint8_t inside;
        if (args != 2 || !colour(w[at + 1], &edge) || !colour(w[at + 2], &inside)) {
            return p->fail("border takes two colours");
        }
        for (int y = 0; y < f->height; ++y) {
            for (int x = 0; x < f->width; ++x) {
                bool on_edge = x == 0 || y == 0 || x == f->width - 1 || y == f->height - 1;
                pixel(x, y) = on_edge ? edge : inside;
            }
        }
    } else if (kind == "diamond") {
        uint8_t c;
        if (args != 1 || !colour(w[at + 1], &c)) return p->fail("diamond takes one colour");
        int64_t wd = f->width;
        int64_t ht = f->height;
        for (int y = 0; y < f->height; ++y) {
            for (int x = 0; x < f->width; ++x) {
                // Distances from the centre are doubled so that an even size, centred between two
                // pixels, stays in integers. In a 5 x 5 frame pixel (1, 1) gives 2 * 5 + 2 * 5 =
                // 20, within 25, and is painted; (0, 1) gives 4 * 5 + 2 * 5 = 30 and is not.
                int64_t dx = 2 * x - (wd - 1);
                int64_t dy = 2 * y - (ht - 1);
                if ((dx < 0 ? -dx : dx) * ht + (dy < 0 ? -dy : dy) * wd <= wd * ht) pixel(x, y) = c;
            }
        }
    } else if (kind == "rows") {
        if (args != 0) return p->fail("rows takes nothing on its line");
        for (int y = 0; y < f->height; ++y) {
            if (p->next >= p->lines.size()) return p->fail("fewer rows than the height");
            // Moves the shared cursor, so frmfile_parse resumes after the rows and an error names
            // the row's own line. Blank and comment lines are not skipped here: each counts as a
            // row with no numbers.
            std::vector<std::string> row = words_of(p->lines[p->next++]);
            if (int64_t(row.size()) != f->width) return p->fail("a row needs one number a pixel");
            for (int x = 0; x < f->width; ++x) {
                if (!colour(row[size_t(x)], &pixel(x, y))) return p->fail("bad colour in a row");
            }
        }
    } else {
        return p->fail("unknown pixels '" + kind + "'");
    }
    return true;
}

bool frame(Parser* p, const std::vector<std::string>& w, FrmFrameDesc* f) {
    if (w.size() < 3 || !number(w[1], 0, 0xFFFF, &f->width) ||
        !number(w[2], 0, 0xFFFF, &f->height)) {
        return p->fail("frame takes a width and a height");
    }
    size_t at = 3;
    if (at < w.size() && w[at] == "offset") {
        if (w.size() < at + 3 || !number(w[at + 1], -0x8000, 0x7FFF, &f->x_offset) ||
            !number(w[at + 2], -0x8000, 0x7FFF, &f->y_offset)) {
            return p->fail("offset takes x and y");
        }
        at += 3;
    }
    return pattern(p, w, at, f);
}

}  // namespace

bool frmfile_parse(const std::string& text, FrmDesc* out, std::string* error) {
    Parser p;
    p.error = error;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) p.lines.push_back(line);

    FrmDesc desc;
    int rotation = 0;
    // Rotation 0 is open from the start, so naming it later is allowed and adds to its frames; any
    // other rotation may be named once.
    bool started[kRotations] = {true, false, false, false, false, false};
    while (p.next < p.lines.size()) {
        std::vector<std::string> w = words_of(p.lines[p.next++]);
        if (w.empty()) continue;
        const std::string& key = w[0];
        if (key == "version" || key == "fps" || key == "action") {
            int v;
            bool is_version = key == "version";
            if (w.size() != 2 ||
                !number(w[1], is_version ? INT32_MIN : 0, is_version ? INT32_MAX : 0xFFFF, &v)) {
                return p.fail(key + " takes one number");
            }
            (is_version ? desc.version : key == "fps" ? desc.fps : desc.action_frame) = v;
        } else if (key == "shift") {
            int r;
            // r is checked before it indexes the shifts, since || stops at the first failure.
            if (w.size() != 4 || !number(w[1], 0, 5, &r) ||
                !number(w[2], -0x8000, 0x7FFF, &desc.x_shift[r]) ||
                !number(w[3], -0x8000, 0x7FFF, &desc.y_shift[r])) {
                return p.fail("shift takes a rotation 0-5, x and y");
            }
        } else if (key == "rotation") {
            int r;
            if (w.size() != 2 || !number(w[1], 0, 5, &r)) return p.fail("rotation takes 0-5");
            if (r != 0 && started[r]) return p.fail("rotation " + w[1] + " given twice");
            started[r] = true;
            rotation = r;
        } else if (key == "frame") {
            FrmFrameDesc f;
            if (!frame(&p, w, &f)) return false;
            desc.rotations[rotation].push_back(std::move(f));
        } else {
            return p.fail("unknown statement '" + key + "'");
        }
    }
    // Left to the end because rotation 0 may still gain frames later in the text. A rotation that
    // was named but got no frames fails here unless rotation 0 has none either; only an unnamed
    // one shares.
    for (int r = 1; r < kRotations; ++r) {
        if (started[r] && desc.rotations[r].size() != desc.rotations[0].size()) {
            return p.fail("rotation " + std::to_string(r) + " has another frame count than 0");
        }
    }
    *out = std::move(desc);
    return true;
}
