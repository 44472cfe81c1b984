// datpack: writes a .dat archive holding every file under a folder.
//
//   datpack [--store | --compress] [--leading FILE] FOLDER ARCHIVE
//
// Entry names are the files' paths below FOLDER with '\' between directories.
// By default an entry is compressed when that makes it smaller; --store keeps
// every entry as it is, --compress compresses every one. --leading puts the
// bytes of FILE in front of the archive, so that it sits at the end of them.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/plat_file.h"
#include "tools/lib/datpack.h"
#include "tools/lib/hostfile.h"

namespace {

enum class Packing { kSmaller, kStore, kCompress };

// An archive entry's size is a 32-bit field.
bool read_file(const std::string& path, std::vector<uint8_t>* bytes) {
    return hostfile_read(path.c_str(), bytes) && uint64_t(bytes->size()) <= UINT32_MAX;
}

// Adds every file below folder\prefix, prefix being the entry names' start.
bool add_folder(const std::string& folder, const std::string& prefix, Packing packing,
                std::vector<DatPackEntry>* entries) {
    std::string dir = prefix.empty() ? folder : folder + "\\" + prefix;
    PlatFindData found;
    intptr_t scan = plat_findfirst((dir + "\\*").c_str(), &found);
    if (scan == -1) return true;
    bool ok = true;
    do {
        if (std::strcmp(found.name, ".") == 0 || std::strcmp(found.name, "..") == 0) continue;
        std::string name = prefix.empty() ? found.name : prefix + "\\" + found.name;
        if (found.attrib & kPlatAttrDirectory) {
            ok = add_folder(folder, name, packing, entries);
            continue;
        }
        std::vector<uint8_t> data;
        if (!read_file(folder + "\\" + name, &data)) {
            std::fprintf(stderr, "datpack: cannot read %s\n", name.c_str());
            ok = false;
            continue;
        }
        DatPackEntry stored = datpack_stored(name, data);
        if (packing == Packing::kStore) {
            entries->push_back(stored);
            continue;
        }
        DatPackEntry deflated = datpack_deflated(name, data, 9);
        if (deflated.bytes.empty()) {
            std::fprintf(stderr, "datpack: cannot compress %s\n", name.c_str());
            ok = false;
        } else if (packing == Packing::kCompress || deflated.bytes.size() < data.size()) {
            entries->push_back(deflated);
        } else {
            entries->push_back(stored);
        }
    } while (ok && plat_findnext(scan, &found) == 0);
    plat_findclose(scan);
    return ok;
}

int usage() {
    std::fprintf(stderr, "usage: datpack [--store | --compress] [--leading FILE] FOLDER ARCHIVE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Packing packing = Packing::kSmaller;
    std::string leading_path;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--store") {
            packing = Packing::kStore;
        } else if (arg == "--compress") {
            packing = Packing::kCompress;
        } else if (arg == "--leading" && i + 1 < argc) {
            leading_path = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) return usage();

    std::vector<uint8_t> leading;
    if (!leading_path.empty() && !read_file(leading_path, &leading)) {
        std::fprintf(stderr, "datpack: cannot read %s\n", leading_path.c_str());
        return 1;
    }
    std::vector<DatPackEntry> entries;
    if (!add_folder(paths[0], "", packing, &entries)) return 1;
    std::vector<uint8_t> archive;
    if (!datpack_build(entries, leading, &archive)) {
        std::fprintf(stderr, "datpack: names that differ only in case, or too much data\n");
        return 1;
    }
    if (!hostfile_write(paths[1].c_str(), archive)) {
        std::fprintf(stderr, "datpack: cannot write %s\n", paths[1].c_str());
        return 1;
    }
    std::printf("datpack: %zu entries, %zu bytes\n", entries.size(), archive.size());
    return 0;
}
