/*
 * Converts input recordings between three forms: VcrRecord lists, the big-endian bytes of a .vcr
 * file and an editable text. vcrfile_parse_text and vcrfile_read turn text and bytes into records;
 * vcrfile_format_text and vcrfile_build go the other way, and vcrfile_write_file puts the built
 * bytes on disk. Build and read must agree on the record layout, as format and parse must on the
 * line syntax. The functions share no state, and those that can refuse their input collect into a
 * local and move it to the caller only on success.
 */
#include "tools/lib/vcrfile.h"

#include <cstdio>
#include <sstream>

#include "platform/plat_test.h"
#include "tools/lib/desctext.h"

namespace {

// Highest byte first: the shift runs 24, 16, 8, 0, so 0x01020304 goes out as 01 02 03 04.
void put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

void put16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(uint8_t(v >> 8));
    out->push_back(uint8_t(v));
}

// The inclusive range a text field may take. long long holds both the unsigned 32-bit times and
// the signed 32-bit start values.
struct Field {
    long long low;
    long long high;
};

// The fields after the record's name, in the order the line gives them.
bool parse_fields(const std::vector<std::string>& words, const std::vector<Field>& fields,
                  size_t optional, std::vector<long long>* values) {
    // words must hold at least the record's name, or this subtraction wraps round.
    size_t given = words.size() - 1;
    // Only trailing fields can be left out. With three fields and optional 1, two or three numbers
    // pass and one or four fail; adding on the left avoids an unsigned subtraction.
    if (given > fields.size() || given + optional < fields.size()) return false;
    // Fields left out stay 0, which is how a start line without a layout gets layout 0.
    values->assign(fields.size(), 0);
    for (size_t i = 0; i < given; ++i) {
        if (!desc_number(words[i + 1], fields[i].low, fields[i].high, &(*values)[i])) return false;
    }
    return true;
}

// The caller must have checked that four bytes exist at this offset.
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The names of the scan codes a recorded session mostly holds (the set-1
// codes the keyboard driver takes), for the text's comments.
const char* key_name(int code) {
    // Indexed by the code without its release bit; nullptr marks codes with no name.
    static const char* const kNames[0x59] = {
        nullptr, "Esc", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "=", "Backspace", "Tab",
        "q", "w", "e", "r", "t", "y", "u", "i", "o", "p", "[", "]", "Enter", "Ctrl", "a", "s",
        "d", "f", "g", "h", "j", "k", "l", ";", "'", "`", "Shift", "\\", "z", "x", "c", "v",
        "b", "n", "m", ",", ".", "/", "right Shift", "keypad *", "Alt", "space", "Caps Lock", "F1", "F2", "F3",
        "F4", "F5", "F6", "F7", "F8", "F9", "F10", "Num Lock", "Scroll Lock", "Home", "Up", "Page Up", "keypad -", "Left",
        "keypad 5", "Right", "keypad +", "End", "Down", "Page Down", "Insert", "Delete", nullptr, nullptr, nullptr, "F11",
        "F12"};
    // Tested before the mask, since 0xE0 is a prefix byte and not the release of key 0x60.
    if (code == 0xE0) return "extended";
    // Press and release share a name: 0x1E and 0x9E both give index 0x1E, "a".
    const int index = code & 0x7F;
    return index < 0x59 ? kNames[index] : nullptr;
}

const Field kTime = {0, UINT32_MAX};
const Field kInt = {INT32_MIN, INT32_MAX};

}  // namespace

bool vcrfile_build(const std::vector<VcrRecord>& records, std::vector<uint8_t>* out) {
    std::vector<uint8_t> bytes;
    for (const VcrRecord& r : records) {
        // Checked before anything of the record is stored, because the type also decides the
        // layout below.
        if (r.type != kVcrRecordStart && r.type != kVcrRecordKey && r.type != kVcrRecordMouse) {
            return false;
        }
        put32(&bytes, uint32_t(r.type));
        put32(&bytes, r.time);
        put32(&bytes, r.frame);
        if (r.type == kVcrRecordKey) {
            // A key record ends here at 14 bytes, against 24 for the others; its d1 and d2 are not
            // stored and read back as 0.
            put16(&bytes, uint16_t(r.d0));
        } else {
            put32(&bytes, uint32_t(r.d0));
            put32(&bytes, uint32_t(r.d1));
            put32(&bytes, uint32_t(r.d2));
        }
    }
    *out = std::move(bytes);
    return true;
}

int vcrfile_write_file(const std::string& host_path, const std::vector<VcrRecord>& records) {
    std::vector<uint8_t> bytes;
    // A refused record returns before the file is touched.
    if (!vcrfile_build(records, &bytes)) return -1;
    return plat_test_write_file(host_path.c_str(), bytes.data(), bytes.size());
}

bool vcrfile_parse_text(const std::string& text, std::vector<VcrRecord>* out, std::string* error) {
    std::vector<VcrRecord> records;
    std::istringstream lines(text);
    std::string line;
    // The number counts blank and comment lines too, so it matches what an editor shows.
    for (int number = 1; std::getline(lines, line); ++number) {
        // Without a '#', find gives npos and substr keeps the whole line. The error message below
        // therefore quotes the line without its comment.
        line = line.substr(0, line.find('#'));
        std::vector<std::string> words = desc_words(line);
        if (words.empty()) continue;

        std::vector<long long> v;
        VcrRecord r = {};
        // Stays false for an unknown first word, so that case and a bad field share the one error
        // exit.
        bool ok = false;
        if (words[0] == "start") {
            // The 1 makes the last field, the layout, optional.
            ok = parse_fields(words, {kInt, kInt, {0, 4}}, 1, &v);
            if (ok)
                r = VcrRecord{kVcrRecordStart, 0, 0, int32_t(v[0]), int32_t(v[1]), int32_t(v[2])};
        } else if (words[0] == "key") {
            ok = parse_fields(words, {kTime, kTime, {0, 0xFF}}, 0, &v);
            if (ok)
                r = VcrRecord{kVcrRecordKey, uint32_t(v[0]), uint32_t(v[1]), int32_t(v[2]), 0, 0};
        } else if (words[0] == "mouse") {
            ok = parse_fields(
                words, {kTime, kTime, {INT16_MIN, INT16_MAX}, {INT16_MIN, INT16_MAX}, {0, 3}}, 0,
                &v);
            if (ok) {
                r = VcrRecord{kVcrRecordMouse, uint32_t(v[0]), uint32_t(v[1]),
                              int32_t(v[2]),   int32_t(v[3]),  int32_t(v[4])};
            }
        }
        if (!ok) {
            if (error != nullptr) *error = "line " + std::to_string(number) + ": " + line;
            return false;
        }
        records.push_back(r);
    }
    *out = std::move(records);
    return true;
}

bool vcrfile_read(const std::vector<uint8_t>& bytes, std::vector<VcrRecord>* out, std::string* error) {
    std::vector<VcrRecord> records;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t left = bytes.size() - at;
        // With fewer than four bytes left the type is not read at all, so a stray tail never reads
        // past the end.
        const int32_t type = left >= 4 ? int32_t(get32(bytes, at)) : 0;
        const size_t size = type == kVcrRecordKey ? size_t(kVcrKeyRecordSize) : size_t(kVcrLongRecordSize);
        // The size test covers the reads below, which then need no checks of their own.
        if ((type != kVcrRecordStart && type != kVcrRecordKey && type != kVcrRecordMouse) || left < size) {
            if (error != nullptr) *error = "no whole record at offset " + std::to_string(at);
            return false;
        }
        VcrRecord r = {type, get32(bytes, at + 4), get32(bytes, at + 8), 0, 0, 0};
        if (type == kVcrRecordKey) {
            // The two bytes are widened without sign, so d0 comes back as 0 to 65535.
            r.d0 = int32_t(uint32_t(bytes[at + 12]) << 8 | bytes[at + 13]);
        } else {
            r.d0 = int32_t(get32(bytes, at + 12));
            r.d1 = int32_t(get32(bytes, at + 16));
            r.d2 = int32_t(get32(bytes, at + 20));
        }
        records.push_back(r);
        at += size;
    }
    *out = std::move(records);
    return true;
}

std::string vcrfile_format_text(const std::vector<VcrRecord>& records) {
    std::string text;
    char line[128];
    for (const VcrRecord& r : records) {
        if (r.type == kVcrRecordStart) {
            // Time and frame are not written for a start record; parsing sets both to 0.
            std::snprintf(line, sizeof line, "start %d %d %d\n", r.d0, r.d1, r.d2);
        } else if (r.type == kVcrRecordKey) {
            const char* name = key_name(r.d0);
            // Bit 7 marks a release, except in the prefix byte 0xE0. A d0 of 0x9E at time 100,
            // frame 5 gives "key 100 5 0x9E  # a up".
            const bool up = r.d0 != 0xE0 && (r.d0 & 0x80) != 0;
            if (name != nullptr) {
                std::snprintf(line, sizeof line, "key %u %u 0x%02X  # %s%s\n", r.time, r.frame, r.d0, name,
                              up ? " up" : "");
            } else {
                std::snprintf(line, sizeof line, "key %u %u 0x%02X\n", r.time, r.frame, r.d0);
            }
        } else {
            std::snprintf(line, sizeof line, "mouse %u %u %d %d %d\n", r.time, r.frame, r.d0, r.d1, r.d2);
        }
        text += line;
    }
    return text;
}
