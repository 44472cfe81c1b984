// mksample: writes the sample game (the master and critter archives and the
// loose files beside them) into a folder:
//
//   mksample OUTPUT_FOLDER
#include <cstdio>
#include <string>

#include "tools/lib/sample.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: mksample OUTPUT_FOLDER\n");
        return 2;
    }
    std::string error;
    if (sample_write(argv[1], &error) != 0) {
        std::fprintf(stderr, "mksample: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
