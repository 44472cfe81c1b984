// mklip: writes a speech's lip file (.LIP) from a description:
//
//   mklip DESCRIPTION OUTPUT
//
// The description holds one setting a line: "version 1|2", "flags N",
// "name SOUND", "phonemes N N ...", "marker TYPE POSITION" (one a marker),
// and, for malformed files, "phoneme_count N", "marker_count N" and "cut N"
// (only the first N bytes are written).
#include <cstdio>
#include <string>

#include "tools/lib/hostfile.h"
#include "tools/lib/lipfile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mklip DESCRIPTION OUTPUT\n");
        return 2;
    }
    std::string text;
    if (!hostfile_read(argv[1], &text)) {
        std::fprintf(stderr, "mklip: cannot read %s\n", argv[1]);
        return 1;
    }
    LipFile lip;
    std::string error;
    if (!lipfile_parse(text, &lip, &error)) {
        std::fprintf(stderr, "mklip: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (lipfile_write_file(argv[2], lip) != 0) {
        std::fprintf(stderr, "mklip: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
