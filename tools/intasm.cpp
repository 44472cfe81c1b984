// intasm: assembles the text form of a compiled script into a .int file.
//
//   intasm SOURCE OUTPUT
//
// The text form is described in tools/lib/intasm.h.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/plat_file.h"
#include "tools/lib/intasm.h"

namespace {

bool read_file(const char* path, std::string* text) {
    PlatFile* file = plat_fopen(path, "rb");
    if (file == nullptr) return false;
    long length = plat_filelength(file);
    bool ok = length >= 0;
    if (ok) {
        text->resize(static_cast<size_t>(length));
        ok = length == 0 || plat_fread(text->data(), 1, text->size(), file) == text->size();
    }
    plat_fclose(file);
    return ok;
}

bool write_file(const char* path, const std::vector<uint8_t>& bytes) {
    PlatFile* file = plat_fopen(path, "wb");
    if (file == nullptr) return false;
    bool ok = bytes.empty() || plat_fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return plat_fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: intasm SOURCE OUTPUT\n");
        return 2;
    }
    std::string source;
    if (!read_file(argv[1], &source)) {
        std::fprintf(stderr, "intasm: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (intasm_assemble(source, &bytes, &error) != 0) {
        std::fprintf(stderr, "%s:%s\n", argv[1], error.c_str());
        return 1;
    }
    if (!write_file(argv[2], bytes)) {
        std::fprintf(stderr, "intasm: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
