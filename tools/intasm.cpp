// intasm: assembles the text form of a compiled script into a .int file.
//
//   intasm SOURCE OUTPUT
//
// The text form is described in tools/lib/intasm.h.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/lib/hostfile.h"
#include "tools/lib/intasm.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: intasm SOURCE OUTPUT\n");
        return 2;
    }
    std::string source;
    if (!hostfile_read(argv[1], &source)) {
        std::fprintf(stderr, "intasm: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (intasm_assemble(source, &bytes, &error) != 0) {
        std::fprintf(stderr, "%s:%s\n", argv[1], error.c_str());
        return 1;
    }
    if (!hostfile_write(argv[2], bytes)) {
        std::fprintf(stderr, "intasm: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
