/*
 * Turns a text description into a LipFile and a LipFile into the bytes of a lip file.
 * lipfile_parse fills the struct, lipfile_build lays out header, phonemes and markers in that
 * order, and lipfile_write_file stores the result. Counts set in the struct are not checked
 * against the data, so a mismatch reaches the bytes as given. No state is kept between calls.
 */
#include "tools/lib/lipfile.h"

#include <sstream>

#include "tools/lib/hostfile.h"

namespace {

// High byte first. The shifts work on the unsigned copy, so negative values come out as their
// two's complement bytes: -2 gives FF FF FF FE.
void put32(std::vector<uint8_t>& out, int32_t v) {
    const uint32_t u = uint32_t(v);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(u >> shift));
}

// Writes exactly size bytes: longer text is cut, shorter text is filled with zeros, so the fields
// after it keep their offsets.
void put_chars(std::vector<uint8_t>& out, const std::string& text, size_t size) {
    for (size_t i = 0; i < size; ++i) out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

}  // namespace

std::vector<uint8_t> lipfile_build(const LipFile& lip) {
    // Only -1 means "count the data"; another negative, such as -5, goes into the header
    // unchanged.
    const int32_t phonemes = lip.phoneme_count >= 0 || lip.phoneme_count < -1 ? lip.phoneme_count
                                                                             : int32_t(lip.phonemes.size());
    const int32_t markers = lip.marker_count >= 0 || lip.marker_count < -1 ? lip.marker_count
                                                                          : int32_t(lip.markers.size());
    std::vector<uint8_t> out;
    if (lip.version == 1) {
        // Words not set below stay zero. 20 words and 280 bytes of text fields make this header
        // 360 bytes long.
        int32_t words[20] = {};
        words[0] = 1;
        words[2] = lip.flags;
        words[9] = phonemes;
        words[11] = markers;
        for (int32_t w : words) put32(out, w);
        put_chars(out, lip.name, 8);
        put_chars(out, "ACM", 4);
        put_chars(out, "", 4);
        put_chars(out, "", 4);
        put_chars(out, "", 260);
    } else {
        put32(out, lip.version);
        put32(out, 0);
        put32(out, lip.flags);
        put32(out, 0);
        put32(out, 0);
        put32(out, phonemes);
        put32(out, 0);
        put32(out, markers);
        put_chars(out, lip.name, 8);
        put_chars(out, "ACM", 4);
    }
    out.insert(out.end(), lip.phonemes.begin(), lip.phonemes.end());
    for (const LipFileMarker& m : lip.markers) {
        put32(out, m.type);
        put32(out, m.position);
    }
    // The cut comes last, so it can fall inside the header as well as the data. A negative cut, or
    // one at or past the end, leaves the bytes whole.
    if (lip.cut >= 0 && size_t(lip.cut) < out.size()) out.resize(size_t(lip.cut));
    return out;
}

int lipfile_write_file(const std::string& host_path, const LipFile& lip) {
    return hostfile_write(host_path.c_str(), lipfile_build(lip)) ? 0 : -1;
}

bool lipfile_parse(const std::string& text, LipFile* out, std::string* error) {
    // Filled locally and copied to *out only at the end, so a failed parse leaves the caller's
    // struct as it was.
    LipFile lip;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream in(line);
        std::string key;
        if (!(in >> key)) continue;
        long long a = 0, b = 0;
        if (key == "name") {
            if (!(in >> lip.name)) return fail("name without text");
        } else if (key == "phonemes") {
            while (in >> a) {
                if (a < 0 || a > 255) return fail("phoneme outside 0..255");
                lip.phonemes.push_back(uint8_t(a));
            }
            // The loop also stops at text that is no number; the stream is then short of its end,
            // as with "phonemes 3 x".
            if (!in.eof()) return fail("not a number");
        } else if (key == "marker") {
            if (!(in >> a >> b)) return fail("marker needs a type and a position");
            lip.markers.push_back({int32_t(a), int32_t(b)});
        } else if (in >> a) {
            if (key == "version") {
                lip.version = int32_t(a);
            } else if (key == "flags") {
                lip.flags = int32_t(a);
            } else if (key == "phoneme_count") {
                lip.phoneme_count = int32_t(a);
            } else if (key == "marker_count") {
                lip.marker_count = int32_t(a);
            } else if (key == "cut") {
                lip.cut = long(a);
            } else {
                return fail("unknown setting " + key);
            }
        } else {
            return fail("unknown setting " + key);
        }
    }
    *out = lip;
    return true;
}
