// Save blocks of modules that have not landed yet: each keeps its block as
// bytes, writes them and reads the same number back. Only stand-ins use it.
#pragma once

#include <cstdint>
#include <vector>

#include "plib/db.h"

inline int stub_block_write(XFile* file, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return 0;
    return db_fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() ? 0 : -1;
}

inline int stub_block_read(XFile* file, std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return 0;
    return db_fread(bytes.data(), 1, bytes.size(), file) == bytes.size() ? 0 : -1;
}
