// mkfon: writes a bitmap font (.fon) drawn from the built-in 5 x 8 design of
// the printable ASCII characters.
//
//   mkfon [--spacing N] [--count N] FILE
//
// --spacing sets the pixels between characters (default 1), --count the
// number of glyphs, codes 0 to N - 1 (default 128; 1-256). Codes without a
// design are 0 pixels wide.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/lib/fonfont.h"

namespace {

void usage() { std::fprintf(stderr, "usage: mkfon [--spacing N] [--count N] FILE\n"); }

bool parse_number(const char* text, int low, int high, int* value) {
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < low || parsed > high) return false;
    *value = int(parsed);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int spacing = 1;
    int count = 128;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--spacing") == 0 && i + 1 < argc) {
            if (!parse_number(argv[++i], 0, 255, &spacing)) {
                usage();
                return 2;
            }
        } else if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
            if (!parse_number(argv[++i], 1, 256, &count)) {
                usage();
                return 2;
            }
        } else if (path == nullptr && argv[i][0] != '-') {
            path = argv[i];
        } else {
            usage();
            return 2;
        }
    }
    if (path == nullptr) {
        usage();
        return 2;
    }
    if (fonfont_write_file(path, fonfont_from_design(count, spacing)) != 0) {
        std::fprintf(stderr, "mkfon: cannot write %s\n", path);
        return 1;
    }
    return 0;
}
