/*
 * Turns a description of an automap database into the file's bytes, and a line-based text into
 * such a description. The parser fills entries and overrides, and the builder lays down a header
 * with placeholder offsets, appends the entries, then goes back to patch the header. Both bitmap
 * accessors share one tile-to-bits mapping, so what one writes the other reads back. Overrides are
 * applied last, so a crafted file can contradict its own contents.
 */
#include "tools/lib/automapdb.h"

#include <cstdlib>
#include <random>
#include <sstream>

#include "tools/lib/hostfile.h"

namespace {

constexpr int kGrid = 200;
constexpr int kRing = 4096;
// The ring size less the longest match: 4096 - 18.
constexpr int kRingStart = 4078;
// A match keeps its length less 3 in four bits, so 15 + 3 is the longest.
constexpr int kMaxRun = 18;
constexpr int kMinRun = 3;

// Big-endian, high byte first. The unsigned copy gives -1 as FF FF FF FF.
void put_i32(std::vector<uint8_t>* out, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

// Overwrites in place, so the four bytes at that position must already exist.
void set_i32(std::vector<uint8_t>* out, size_t at, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Slots follow the version byte and the 32-bit end value, three to a map: map 2, elevation 1 is at
// 5 + 4 * 7 = 33.
size_t offset_slot(int map, int elevation) { return 5 + 4 * (size_t(map) * kAutomapDbElevations + elevation); }

bool field_position(int tile, int* byte, int* shift) {
    if (tile < 0 || tile >= kGrid * kGrid) return false;
    // Columns run backwards within a row, from 200 down to 1: tile 0 is field 200 (byte 50, shift
    // 6) and tile 1 is field 199 (byte 49, shift 0). No tile maps to field 0.
    const int field = (tile / kGrid) * kGrid + (kGrid - tile % kGrid);
    // Column 0 of the last row, tile 39800, would be field 40000, one past the bitmap; it is the
    // only tile of the grid turned away here.
    if (field >= kAutomapDbBitmapBytes * 4) return false;
    *byte = field / 4;
    *shift = 6 - 2 * (field % 4);
    return true;
}

}  // namespace

bool automapdb_set_field(std::vector<uint8_t>* bitmap, int tile, int value) {
    int byte;
    int shift;
    if (!field_position(tile, &byte, &shift) || bitmap->size() <= size_t(byte)) return false;
    (*bitmap)[byte] = static_cast<uint8_t>(((*bitmap)[byte] & ~(3 << shift)) | ((value & 3) << shift));
    return true;
}

int automapdb_field(const std::vector<uint8_t>& bitmap, int tile) {
    int byte;
    int shift;
    if (!field_position(tile, &byte, &shift) || bitmap.size() <= size_t(byte)) return -1;
    return (bitmap[byte] >> shift) & 3;
}

// Bytes that repeat the one before them are written as a match at the ring
// position where that byte's run began: every ring byte from there on holds
// the run's byte, what the match has just written included.
std::vector<uint8_t> automapdb_compress(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out;
    // Index of the current flag byte, which covers up to eight items, lowest bit first: a set bit
    // marks a literal, a clear one a match.
    size_t flag_at = 0;
    int items = 8;
    int position = kRingStart;  // where the next output byte lands in the ring
    int run_start = kRingStart;
    size_t i = 0;
    while (i < bytes.size()) {
        if (items == 8) {
            flag_at = out.size();
            out.push_back(0);
            items = 0;
        }
        size_t run = 0;
        // The first byte has none before it to repeat, so it is stored as a literal.
        if (i > 0) {
            while (run < kMaxRun && i + run < bytes.size() && bytes[i + run] == bytes[i - 1]) ++run;
        }
        // A match costs two bytes, so shorter repeats stay literals. Five bytes of 07 become 01 07
        // EE F1: a flag byte, the literal at 4078 (FEE), then a match of four from there.
        if (run >= kMinRun) {
            const int from = run_start;
            out.push_back(static_cast<uint8_t>(from & 0xFF));
            // The upper four bits of the ring position share this byte with the length.
            out.push_back(static_cast<uint8_t>(((from >> 4) & 0xF0) | (run - kMinRun)));
            position = (position + int(run)) % kRing;
            i += run;
        } else {
            out[flag_at] = static_cast<uint8_t>(out[flag_at] | (1 << items));
            out.push_back(bytes[i]);
            // Moves only on literals, so a run longer than 18 continues with further matches from
            // the same start.
            run_start = position;
            position = (position + 1) % kRing;
            ++i;
        }
        ++items;
    }
    return out;
}

std::vector<uint8_t> automapdb_build(const AutomapDbDesc& desc) {
    std::vector<uint8_t> out;
    out.push_back(desc.version);
    // Room for the end value, patched once the entries are in.
    put_i32(&out, 0);
    for (int map = 0; map < kAutomapDbMaps; ++map) {
        for (int elevation = 0; elevation < kAutomapDbElevations; ++elevation) put_i32(&out, map <= 2 ? -1 : 0);
    }
    for (const AutomapDbEntryDesc& entry : desc.entries) {
        std::vector<uint8_t> data;
        if (entry.data) data = *entry.data;
        else if (entry.compressed) data = automapdb_compress(entry.bitmap);
        else data = entry.bitmap;
        // An entry outside the table is still written, but no offset points to it. When two
        // entries name the same slot, the later one's offset stays.
        if (entry.map >= 0 && entry.map < kAutomapDbMaps && entry.elevation >= 0 &&
            entry.elevation < kAutomapDbElevations) {
            // Taken before the size is appended, so the offset points at the entry's size field.
            set_i32(&out, offset_slot(entry.map, entry.elevation), static_cast<int32_t>(out.size()));
        }
        put_i32(&out, entry.size.value_or(static_cast<int32_t>(data.size())));
        out.push_back(entry.flag.value_or(entry.compressed ? 1 : 0));
        out.insert(out.end(), data.begin(), data.end());
    }
    set_i32(&out, 1, desc.end.value_or(static_cast<int32_t>(out.size())));
    for (const AutomapDbOffsetDesc& offset : desc.offsets) {
        if (offset.map >= 0 && offset.map < kAutomapDbMaps && offset.elevation >= 0 &&
            offset.elevation < kAutomapDbElevations) {
            set_i32(&out, offset_slot(offset.map, offset.elevation), offset.offset);
        }
    }
    // Cutting comes last, so the end value and offsets still describe the uncut file; a cut beyond
    // the end changes nothing.
    if (desc.cut && *desc.cut < out.size()) out.resize(*desc.cut);
    return out;
}

int automapdb_write_file(const std::string& host_path, const AutomapDbDesc& desc) {
    return hostfile_write(host_path.c_str(), automapdb_build(desc)) ? 0 : -1;
}

bool automapdb_parse_text(const std::string& text, AutomapDbDesc* out, std::string* error) {
    // Filled locally and copied out only on success, so a failed parse leaves the caller's
    // description untouched.
    AutomapDbDesc desc;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        std::vector<long long> args;
        std::string mode;
        if (word == "entry") {
            long long map = 0;
            long long elevation = 0;
            if (!(words >> map >> elevation >> mode) || (mode != "raw" && mode != "compressed")) {
                return fail("entry MAP ELEVATION raw|compressed");
            }
            AutomapDbEntryDesc entry;
            entry.map = static_cast<int>(map);
            entry.elevation = static_cast<int>(elevation);
            entry.compressed = mode == "compressed";
            desc.entries.push_back(entry);
            continue;
        }
        for (long long value; words >> value;) args.push_back(value);
        // Running out of words sets eof; stopping at a word that is not a number does not.
        if (!words.eof()) return fail("numbers expected");
        const bool in_entry = !desc.entries.empty();
        // Bitmap, size and flag statements act on the latest entry.
        AutomapDbEntryDesc* entry = in_entry ? &desc.entries.back() : nullptr;
        if (word == "version" && args.size() == 1) {
            desc.version = static_cast<uint8_t>(args[0]);
        } else if (word == "end" && args.size() == 1) {
            desc.end = static_cast<int32_t>(args[0]);
        } else if (word == "cut" && args.size() == 1 && args[0] >= 0) {
            desc.cut = static_cast<size_t>(args[0]);
        } else if (word == "offset" && args.size() == 3) {
            desc.offsets.push_back({int(args[0]), int(args[1]), static_cast<int32_t>(args[2])});
        } else if (word == "field" && args.size() == 2 && entry != nullptr) {
            if (!automapdb_set_field(&entry->bitmap, int(args[0]), int(args[1]))) return fail("tile not recorded");
        } else if (word == "fill" && args.size() == 1 && entry != nullptr) {
            entry->bitmap.assign(kAutomapDbBitmapBytes, static_cast<uint8_t>(args[0]));
        } else if (word == "random" && args.size() == 1 && entry != nullptr) {
            // The standard fixes this generator's sequence, so a seed gives the same bitmap
            // everywhere.
            std::mt19937 random(static_cast<uint32_t>(args[0]));
            for (int tile = 0; tile < kGrid * kGrid; ++tile) {
                automapdb_set_field(&entry->bitmap, tile, static_cast<int>(random() % 3));
            }
        } else if (word == "size" && args.size() == 1 && entry != nullptr) {
            entry->size = static_cast<int32_t>(args[0]);
        } else if (word == "flag" && args.size() == 1 && entry != nullptr) {
            entry->flag = static_cast<uint8_t>(args[0]);
        } else {
            // Also reached by a known word with the wrong number of values, or an entry's
            // statement before the first entry.
            return fail("unknown statement '" + word + "'");
        }
    }
    *out = desc;
    return true;
}
