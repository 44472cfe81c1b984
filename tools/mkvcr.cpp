// mkvcr: writes an input recording (.vcr) from a text description with one
// record a line (see tools/lib/vcrfile.h):
//
//   mkvcr DESCRIPTION FILE
//   mkvcr --text FILE        prints a recording as such a description
//
//   start X Y [LAYOUT]
//   key TIME FRAME BYTE
//   mouse TIME FRAME DX DY BUTTONS
#include <cstdio>
#include <string>

#include "tools/lib/hostfile.h"
#include "tools/lib/vcrfile.h"

namespace {

int print_text(const char* path) {
    std::vector<uint8_t> bytes;
    if (!hostfile_read(path, &bytes)) {
        std::fprintf(stderr, "mkvcr: cannot read %s\n", path);
        return 1;
    }
    std::vector<VcrRecord> records;
    std::string error;
    if (!vcrfile_read(bytes, &records, &error)) {
        std::fprintf(stderr, "mkvcr: %s: %s\n", path, error.c_str());
        return 1;
    }
    std::fputs(vcrfile_format_text(records).c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--text") return print_text(argv[2]);
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkvcr DESCRIPTION FILE | mkvcr --text FILE\n");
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
