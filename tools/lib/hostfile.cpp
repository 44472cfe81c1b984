/*
 * Reads and writes whole files through the platform's file calls and creates folder chains. Reads
 * and writes report only success or failure, and an opened file is closed before either returns.
 */
#include "tools/lib/hostfile.h"

#include "platform/plat_file.h"

namespace {

template <typename Buffer>
bool read_whole(const char* path, Buffer* out) {
    PlatFile* file = plat_fopen(path, "rb");
    if (file == nullptr) return false;
    long length = plat_filelength(file);
    bool ok = length >= 0;
    if (ok) {
        out->resize(static_cast<size_t>(length));
        // An empty file succeeds without a read call.
        ok = length == 0 || plat_fread(out->data(), 1, out->size(), file) == out->size();
    }
    plat_fclose(file);
    return ok;
}

}  // namespace

bool hostfile_read(const char* path, std::string* text) { return read_whole(path, text); }

bool hostfile_read(const char* path, std::vector<uint8_t>* bytes) {
    return read_whole(path, bytes);
}

bool hostfile_write(const char* path, const std::vector<uint8_t>& bytes) {
    PlatFile* file = plat_fopen(path, "wb");
    if (file == nullptr) return false;
    bool ok = bytes.empty() || plat_fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close comes first in the expression, so it also runs after a failed write, and a failing
    // close fails the whole call.
    return plat_fclose(file) == 0 && ok;
}

void hostfile_make_dirs(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        // "a/b/c" makes "a", "a/b", then "a/b/c"; starting at 1 skips a leading slash.
        if (i == path.size() || path[i] == '/') plat_mkdir(path.substr(0, i).c_str());
    }
}
