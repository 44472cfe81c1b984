// mkmap: writes a map file from a text description (tools/lib/mapfile.h
// describes the form), and the .GAM beside it when the description asks.
//
//   mkmap DESCRIPTION OUTPUT.MAP
#include <cstdio>
#include <string>

#include "tools/lib/hostfile.h"
#include "tools/lib/mapfile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkmap DESCRIPTION OUTPUT.MAP\n");
        return 2;
    }
    std::string text;
    if (!hostfile_read(argv[1], &text)) {
        std::fprintf(stderr, "mkmap: cannot read %s\n", argv[1]);
        return 1;
    }
    MapFileDesc desc;
    std::string error;
    if (!mapfile_parse(text, &desc, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (mapfile_write_all(argv[2], desc, &error) != 0) {
        std::fprintf(stderr, "mkmap: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
