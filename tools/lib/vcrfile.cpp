#include "tools/lib/vcrfile.h"

#include <sstream>

#include "platform/plat_test.h"
#include "tools/lib/desctext.h"

namespace {

void put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

void put16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(uint8_t(v >> 8));
    out->push_back(uint8_t(v));
}

struct Field {
    long long low;
    long long high;
};

// The fields after the record's name, in the order the line gives them.
bool parse_fields(const std::vector<std::string>& words, const std::vector<Field>& fields,
                  size_t optional, std::vector<long long>* values) {
    size_t given = words.size() - 1;
    if (given > fields.size() || given + optional < fields.size()) return false;
    values->assign(fields.size(), 0);
    for (size_t i = 0; i < given; ++i) {
        if (!desc_number(words[i + 1], fields[i].low, fields[i].high, &(*values)[i])) return false;
    }
    return true;
}

const Field kTime = {0, UINT32_MAX};
const Field kInt = {INT32_MIN, INT32_MAX};

}  // namespace

bool vcrfile_build(const std::vector<VcrRecord>& records, std::vector<uint8_t>* out) {
    std::vector<uint8_t> bytes;
    for (const VcrRecord& r : records) {
        if (r.type != kVcrRecordStart && r.type != kVcrRecordKey && r.type != kVcrRecordMouse) {
            return false;
        }
        put32(&bytes, uint32_t(r.type));
        put32(&bytes, r.time);
        put32(&bytes, r.frame);
        if (r.type == kVcrRecordKey) {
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
    if (!vcrfile_build(records, &bytes)) return -1;
    return plat_test_write_file(host_path.c_str(), bytes.data(), bytes.size());
}

bool vcrfile_parse_text(const std::string& text, std::vector<VcrRecord>* out, std::string* error) {
    std::vector<VcrRecord> records;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::vector<std::string> words = desc_words(line);
        if (words.empty()) continue;

        std::vector<long long> v;
        VcrRecord r = {};
        bool ok = false;
        if (words[0] == "start") {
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
