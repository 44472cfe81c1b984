// intdis: lists a compiled .int script: its procedure table and its code.
//
//   intdis FILE
#include <cstdio>
#include <string>
#include <vector>

#include "platform/plat_file.h"
#include "tools/lib/intasm.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: intdis FILE\n");
        return 2;
    }
    PlatFile* file = plat_fopen(argv[1], "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "intdis: cannot read %s\n", argv[1]);
        return 1;
    }
    long length = plat_filelength(file);
    std::vector<uint8_t> bytes(length > 0 ? static_cast<size_t>(length) : 0);
    bool ok = length >= 0 &&
              (bytes.empty() || plat_fread(bytes.data(), 1, bytes.size(), file) == bytes.size());
    plat_fclose(file);
    if (!ok) {
        std::fprintf(stderr, "intdis: cannot read %s\n", argv[1]);
        return 1;
    }
    std::fputs(intasm_disassemble(bytes.data(), bytes.size()).c_str(), stdout);
    return 0;
}
