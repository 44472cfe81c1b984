/*
 * Packs a character description into its fixed big-endian record and saves it. The record is built
 * in a local buffer first, so a name that is too long creates no file.
 */
#include "tools/lib/gcdfile.h"

#include "tools/lib/hostfile.h"

namespace {

void put32(std::vector<uint8_t>* out, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

}  // namespace

bool gcdfile_build(const GcdFileDesc& desc, std::vector<uint8_t>* out) {
    if (desc.name.size() > kGcdNameSize) return false;
    std::vector<uint8_t> bytes;
    bytes.reserve(kGcdFileSize);
    for (int32_t word : desc.critter) put32(&bytes, word);
    bytes.insert(bytes.end(), desc.name.begin(), desc.name.end());
    // Zeros fill the name field to 32 bytes: "Al" gets 30 of them, and the tags then start at
    // offset 404.
    bytes.resize(bytes.size() + kGcdNameSize - desc.name.size(), 0);
    for (int32_t tag : desc.tags) put32(&bytes, tag);
    for (int32_t trait : desc.traits) put32(&bytes, trait);
    put32(&bytes, desc.unspent_points);
    *out = std::move(bytes);
    return true;
}

int gcdfile_write_file(const std::string& host_path, const GcdFileDesc& desc) {
    std::vector<uint8_t> bytes;
    if (!gcdfile_build(desc, &bytes)) return -1;
    return hostfile_write(host_path.c_str(), bytes) ? 0 : -1;
}
