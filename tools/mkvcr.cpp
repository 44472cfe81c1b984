// mkvcr: writes an input recording (.vcr) from a text description with one
// record a line (see tools/lib/vcrfile.h):
//
//   mkvcr DESCRIPTION FILE
//
//   start X Y [LAYOUT]
//   key TIME FRAME BYTE
//   mouse TIME FRAME DX DY BUTTONS
#include <cstdio>
#include <string>

#include "tools/lib/hostfile.h"
#include "tools/lib/vcrfile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkvcr DESCRIPTION FILE\n");
        return 2;
    }
    std::string text;
    if (!hostfile_read(argv[1], &text)) {
        std::fprintf(stderr, "mkvcr: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<VcrRecord> records;
    std::string error;
    if (!vcrfile_parse_text(text, &records, &error)) {
        std::fprintf(stderr, "mkvcr: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (vcrfile_write_file(argv[2], records) != 0) {
        std::fprintf(stderr, "mkvcr: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
