// mkaaf: writes an interface font (.aaf) derived from the built-in 5 x 8
// design: each design pixel scaled up, staircase corners softened with a
// middle blend level, and optionally the top of every stroke lightened.
//
//   mkaaf [--scale N] [--spacing N] [--line-spacing N] [--highlight] FILE
//
// Defaults: scale 1 (1-8), spacing 1, line spacing 0, no highlight.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/lib/aaffont.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: mkaaf [--scale N] [--spacing N] [--line-spacing N] [--highlight] FILE\n");
}

bool parse_number(const char* text, int low, int high, int* value) {
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < low || parsed > high) return false;
    *value = int(parsed);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    AafDesignOptions options;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        bool ok = true;
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
            ok = parse_number(argv[++i], 1, 8, &options.scale);
        } else if (std::strcmp(argv[i], "--spacing") == 0 && i + 1 < argc) {
            ok = parse_number(argv[++i], 0, 255, &options.spacing);
        } else if (std::strcmp(argv[i], "--line-spacing") == 0 && i + 1 < argc) {
            ok = parse_number(argv[++i], 0, 255, &options.line_spacing);
        } else if (std::strcmp(argv[i], "--highlight") == 0) {
            options.highlight = true;
        } else if (path == nullptr && argv[i][0] != '-') {
            path = argv[i];
        } else {
            ok = false;
        }
        if (!ok) {
            usage();
            return 2;
        }
    }
    if (path == nullptr) {
        usage();
        return 2;
    }
    AafFontDesc desc;
    if (!aaffont_from_design(options, &desc) || aaffont_write_file(path, desc) != 0) {
        std::fprintf(stderr, "mkaaf: cannot write %s\n", path);
        return 1;
    }
    return 0;
}
