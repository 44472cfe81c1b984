// mkfrm: writes an FRM frame file from its text description.
//
//   mkfrm DESCRIPTION OUTPUT
//
// The description gives the header values and each rotation's frames as a
// fill colour, a simple pattern or rows of numbers; tools/lib/frmfile.h
// describes the form. For example, a floor tile and a button:
//
//   frame 80 36 diamond 12
//
//   fps 0
//   frame 26 26 border 1 200
//   frame 26 26 offset 0 1 border 1 210
#include <cstdio>
#include <string>
#include <vector>

#include "tools/lib/frmfile.h"
#include "tools/lib/hostfile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkfrm DESCRIPTION OUTPUT\n");
        return 2;
    }
    std::string text;
    if (!hostfile_read(argv[1], &text)) {
        std::fprintf(stderr, "mkfrm: cannot read %s\n", argv[1]);
        return 1;
    }
    FrmDesc desc;
    std::string error;
    if (!frmfile_parse(text, &desc, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes;
    if (!frmfile_build(desc, &bytes)) {
        std::fprintf(stderr, "%s: the frames do not fit an FRM\n", argv[1]);
        return 1;
    }
    if (!hostfile_write(argv[2], bytes)) {
        std::fprintf(stderr, "mkfrm: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
