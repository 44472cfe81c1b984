// mkpcx: writes an 8-bit PCX picture from a text description with one
// statement a line (see tools/lib/pcxfile.h):
//
//   mkpcx DESCRIPTION FILE
//
//   size WIDTH HEIGHT
//   bytes-per-line N [PAD]
//   origin X Y
//   version V
//   no-palette
//   colour INDEX RED GREEN BLUE
//   row P P ...
#include <cstdio>
#include <string>

#include "tools/lib/hostfile.h"
#include "tools/lib/pcxfile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkpcx DESCRIPTION FILE\n");
        return 2;
    }
    std::string text;
    if (!hostfile_read(argv[1], &text)) {
        std::fprintf(stderr, "mkpcx: cannot read %s\n", argv[1]);
        return 1;
    }
    PcxDesc desc;
    std::string error;
    if (!pcxfile_parse_text(text, &desc, &error)) {
        std::fprintf(stderr, "mkpcx: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (pcxfile_write_file(argv[2], desc) != 0) {
        std::fprintf(stderr, "mkpcx: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
