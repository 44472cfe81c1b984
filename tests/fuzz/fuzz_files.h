// Temporary host files for the fuzz targets: a fresh name from the platform
// for each role, removed again when the target exits.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/plat_file.h"

inline std::vector<std::string>& fuzz_temporary_files() {
    static std::vector<std::string> files;
    return files;
}

inline void fuzz_remove_temporary_files() {
    for (const std::string& f : fuzz_temporary_files()) plat_remove(f.c_str());
}

// A temporary host path (the fallback name when the platform gives none).
inline std::string fuzz_temporary_path(const char* fallback) {
    char name[kPlatMaxPath];
    char host[kPlatMaxPath * 4];
    std::string path = fallback;
    if (plat_tmpnam(name) != nullptr && plat_host_path(name, host, sizeof host)) path = host;
    if (fuzz_temporary_files().empty()) std::atexit(fuzz_remove_temporary_files);
    fuzz_temporary_files().push_back(path);
    return path;
}
