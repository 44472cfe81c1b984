/*
 * Assembles an archive in memory from entries made by the stored, deflated or prepacked
 * constructors. datpack_build sorts pointers to the entries, rejects empty and duplicate names,
 * writes the data while noting each offset, then writes the directory and a two-number trailer.
 * The directory has to come after the data, since it needs those offsets, and both follow the same
 * sorted order.
 */
#include "tools/lib/datpack.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/plat_test.h"

namespace {

// Only ASCII capitals change, whatever the locale; bytes above 127 keep their value and sort after
// the letters.
unsigned fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

void put_u32_le(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

}  // namespace

DatPackEntry datpack_stored(const std::string& name, const std::vector<uint8_t>& data) {
    DatPackEntry entry;
    entry.name = name;
    entry.bytes = data;
    entry.unpacked_size = uint32_t(data.size());
    return entry;
}

DatPackEntry datpack_deflated(const std::string& name, const std::vector<uint8_t>& data,
                              int level) {
    uLongf packed_size = compressBound(uLong(data.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, data.data(), uLong(data.size()), level) != Z_OK) {
        packed_size = 0;
    }
    // compress2 replaced packed_size with the length it really wrote; the buffer was sized for the
    // worst case.
    packed.resize(packed_size);
    return datpack_prepacked(name, packed, uint32_t(data.size()));
}

DatPackEntry datpack_prepacked(const std::string& name, const std::vector<uint8_t>& stream,
                               uint32_t unpacked_size) {
    DatPackEntry entry;
    entry.name = name;
    entry.compressed = true;
    entry.bytes = stream;
    entry.unpacked_size = unpacked_size;
    return entry;
}

int datpack_compare_names(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned ca = fold(static_cast<unsigned char>(a[i]));
        unsigned cb = fold(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool datpack_build(const std::vector<DatPackEntry>& entries, const std::vector<uint8_t>& leading,
                   std::vector<uint8_t>* out) {
    // Pointers into the caller's vector, so sorting copies no entry data.
    std::vector<const DatPackEntry*> sorted;
    for (const DatPackEntry& entry : entries) {
        if (entry.name.empty()) return false;
        sorted.push_back(&entry);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const DatPackEntry* a, const DatPackEntry* b) {
                         return datpack_compare_names(a->name, b->name) < 0;
                     });
    // Equal names are neighbours after the sort, so one pass over adjacent pairs finds every
    // duplicate, such as "A.TXT" and "a.txt".
    for (size_t i = 1; i < sorted.size(); ++i) {
        if (datpack_compare_names(sorted[i - 1]->name, sorted[i]->name) == 0) return false;
    }

    std::vector<uint8_t> file = leading;
    std::vector<uint32_t> offsets;
    for (const DatPackEntry* entry : sorted) {
        // Offsets count from the end of the leading bytes. A cast that wraps is caught by the size
        // check after the loop.
        offsets.push_back(uint32_t(file.size() - leading.size()));
        file.insert(file.end(), entry->bytes.begin(), entry->bytes.end());
    }
    size_t dir_start = file.size();
    // Offsets and sizes are 32-bit: larger archives cannot be described.
    if (dir_start - leading.size() > UINT32_MAX) return false;
    put_u32_le(file, uint32_t(sorted.size()));
    for (size_t i = 0; i < sorted.size(); ++i) {
        const DatPackEntry* entry = sorted[i];
        put_u32_le(file, uint32_t(entry->name.size()));
        file.insert(file.end(), entry->name.begin(), entry->name.end());
        file.push_back(entry->compressed ? 1 : 0);
        put_u32_le(file, entry->unpacked_size);
        put_u32_le(file, uint32_t(entry->bytes.size()));
        put_u32_le(file, offsets[i]);
    }
    if (file.size() + 8 - leading.size() > UINT32_MAX) return false;
    put_u32_le(file, uint32_t(file.size() - dir_start));
    // The total includes this number's own 4 bytes. With no leading bytes and one stored 3-byte
    // entry named "a", the directory takes 4 + 18 = 22 bytes, so the trailer holds 22 and 3 + 22 +
    // 4 + 4 = 33.
    put_u32_le(file, uint32_t(file.size() + 4 - leading.size()));
    out->swap(file);
    return true;
}

int datpack_write_file(const std::string& host_path, const std::vector<DatPackEntry>& entries,
                       const std::vector<uint8_t>& leading) {
    std::vector<uint8_t> bytes;
    if (!datpack_build(entries, leading, &bytes)) return -1;
    return plat_test_write_file(host_path.c_str(), bytes.data(), bytes.size());
}
