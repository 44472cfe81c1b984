// Temporary host files and folders for the fuzz targets: a fresh name from
// the platform for each role, removed again when the target exits.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/plat_file.h"
#include "platform/plat_test.h"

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

inline std::vector<std::string>& fuzz_temporary_folders() {
    static std::vector<std::string> folders;
    return folders;
}

inline void fuzz_remove_temporary_folders() {
    for (const std::string& f : fuzz_temporary_folders()) plat_test_remove_tree(f.c_str());
}

// Enters a fresh folder of the platform's and answers its full host path.
inline std::string fuzz_enter_temporary_folder() {
    std::string folder = plat_test_enter_fresh_dir();
    if (fuzz_temporary_folders().empty()) std::atexit(fuzz_remove_temporary_folders);
    fuzz_temporary_folders().push_back(folder);
    return folder;
}

// A fresh folder's full host path, the working folder left where it was (the
// fuzzer's own paths are relative to it); empty when there is none.
inline std::string fuzz_temporary_folder() {
    char start[kPlatMaxPath * 4];
    if (plat_getcwd(start, sizeof start) == nullptr) return "";
    std::string folder = fuzz_enter_temporary_folder();
    if (plat_chdir(start) != 0) return "";
    return folder;
}
