// The .dat archive writer: entry data (stored or zlib-compressed), the
// directory in the order the reader's lookups need, and the trailer, with
// optional leading bytes so the archive can sit at the end of another file.
// Tests, benchmarks and the datpack tool use it; the game never writes archives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DatPackEntry {
    std::string name;            // as the game asks for it, '\' between directories
    bool compressed = false;     // bytes is a zlib stream when set
    std::vector<uint8_t> bytes;  // what the archive holds for the entry
    uint32_t unpacked_size = 0;  // what the reader delivers
};

// An entry kept as it is.
DatPackEntry datpack_stored(const std::string& name, const std::vector<uint8_t>& data);
// An entry deflated into a zlib stream (level as zlib's compress2, -1 default).
DatPackEntry datpack_deflated(const std::string& name, const std::vector<uint8_t>& data,
                              int level = -1);
// A compressed entry whose zlib stream was made elsewhere, written unchanged.
DatPackEntry datpack_prepacked(const std::string& name, const std::vector<uint8_t>& stream,
                               uint32_t unpacked_size);

// The order of the directory: A-Z folded to a-z, then unsigned bytes, a name
// that is a prefix of another first. Negative, 0 or positive.
int datpack_compare_names(const std::string& a, const std::string& b);

// The whole file: leading bytes, the entries' data, the directory sorted by
// datpack_compare_names, the directory size and the archive's total size.
// false (out untouched) when a name is empty, two names differ only in case,
// or the archive outgrows its 32-bit sizes.
bool datpack_build(const std::vector<DatPackEntry>& entries, const std::vector<uint8_t>& leading,
                   std::vector<uint8_t>* out);
// datpack_build written to a host file; 0 or -1.
int datpack_write_file(const std::string& host_path, const std::vector<DatPackEntry>& entries,
                       const std::vector<uint8_t>& leading = {});
