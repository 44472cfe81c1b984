// mksdf: writes a demo description (.sdf) naming the recording NAME.vcr and
// the map it starts on, with Ctrl+R as its stop key:
//
//   mksdf NAME MAP OUTPUT
#include <cstdio>
#include <string>

#include "tools/lib/sdffile.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mksdf NAME MAP OUTPUT\n");
        return 2;
    }
    SdfDesc desc;
    desc.recording = std::string(argv[1]) + ".vcr";
    desc.map = argv[2];
    if (sdffile_write_file(argv[3], desc) != 0) {
        std::fprintf(stderr, "mksdf: cannot write %s (names take at most 12 characters)\n", argv[3]);
        return 1;
    }
    return 0;
}
