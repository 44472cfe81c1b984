/*
 * Packs a demo description into its fixed 30-byte form and can write it to a host file.
 */
#include "tools/lib/sdffile.h"

#include "platform/plat_test.h"

namespace {

void put_name(const std::string& name, std::vector<uint8_t>* out) {
    for (size_t i = 0; i < kSdfNameField; ++i) {
        out->push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
    }
}

}  // namespace

bool sdffile_build(const SdfDesc& desc, std::vector<uint8_t>* out) {
    // The >= keeps room for the terminating zero: 12 characters fit the 13-byte field, 13 do not.
    if (desc.recording.size() >= kSdfNameField || desc.map.size() >= kSdfNameField) return false;
    std::vector<uint8_t> bytes;
    put_name(desc.recording, &bytes);
    put_name(desc.map, &bytes);
    const uint32_t key = static_cast<uint32_t>(desc.stop_key);
    // High byte first, so the default key 18 is stored as 00 00 00 12 in hex.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(key >> shift));
    *out = std::move(bytes);
    return true;
}

int sdffile_write_file(const std::string& host_path, const SdfDesc& desc) {
    std::vector<uint8_t> bytes;
    if (!sdffile_build(desc, &bytes)) return -1;
    return plat_test_write_file(host_path.c_str(), bytes.data(), bytes.size());
}
