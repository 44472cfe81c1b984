// intdis: lists a compiled .int script: its procedure table and its code.
//
//   intdis FILE
#include <cstdio>
#include <string>
#include <vector>

#include "tools/lib/hostfile.h"
#include "tools/lib/intasm.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: intdis FILE\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!hostfile_read(argv[1], &bytes)) {
        std::fprintf(stderr, "intdis: cannot read %s\n", argv[1]);
        return 1;
    }
    std::fputs(intasm_disassemble(bytes.data(), bytes.size()).c_str(), stdout);
    return 0;
}
