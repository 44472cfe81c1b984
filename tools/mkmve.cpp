// mkmve: writes test movies (.mve) and lists the chunks and records of one:
//
//   mkmve [--size WxH] [--frames N] [--fps N] [--tone HZ] [--rate HZ]
//         [--stereo] [--plain] [--lead N] OUTPUT
//       a moving pattern of stripes and a square with colours that change
//       every eighth frame; --tone adds a triangle wave of that pitch (16-bit,
//       delta-coded unless --plain); --fps 0 writes no timer
//   mkmve --sampler OUTPUT
//       a small movie holding every record type and every block code
//   mkmve --list FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/lib/hostfile.h"
#include "tools/lib/mvewriter.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: mkmve [--size WxH] [--frames N] [--fps N] [--tone HZ] [--rate HZ]\n"
                 "             [--stereo] [--plain] [--lead N] OUTPUT\n"
                 "       mkmve --sampler OUTPUT\n"
                 "       mkmve --list FILE\n");
    return 2;
}

bool number(const char* text, int* out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || v < 0 || v > 1000000) return false;
    *out = int(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--list") == 0) {
        std::vector<uint8_t> bytes;
        if (!hostfile_read(argv[2], &bytes)) {
            std::fprintf(stderr, "mkmve: cannot read %s\n", argv[2]);
            return 1;
        }
        std::fputs(mvewriter_list(bytes).c_str(), stdout);
        return 0;
    }
    std::vector<uint8_t> movie;
    std::string error;
    if (argc == 3 && std::strcmp(argv[1], "--sampler") == 0) {
        if (mvewriter_sampler_movie(&movie, &error) != 0) {
            std::fprintf(stderr, "mkmve: %s\n", error.c_str());
            return 1;
        }
    } else {
        MvePatternOptions o;
        int i = 1;
        for (; i < argc - 1; ++i) {
            std::string a = argv[i];
            bool more = i + 1 < argc - 1;
            if (a == "--stereo") {
                o.stereo = true;
            } else if (a == "--plain") {
                o.compressed = false;
            } else if (a == "--size" && more &&
                       std::sscanf(argv[i + 1], "%dx%d", &o.width, &o.height) == 2) {
                ++i;
            } else if (a == "--frames" && more && number(argv[i + 1], &o.frames)) {
                ++i;
            } else if (a == "--fps" && more && number(argv[i + 1], &o.fps)) {
                ++i;
            } else if (a == "--tone" && more && number(argv[i + 1], &o.tone)) {
                ++i;
            } else if (a == "--rate" && more && number(argv[i + 1], &o.sound_rate)) {
                ++i;
            } else if (a == "--lead" && more && number(argv[i + 1], &o.lead)) {
                ++i;
            } else {
                return usage();
            }
        }
        if (i != argc - 1 || argv[i][0] == '-') return usage();
        if (mvewriter_pattern_movie(o, &movie, nullptr, &error) != 0) {
            std::fprintf(stderr, "mkmve: %s\n", error.c_str());
            return 1;
        }
    }
    if (!hostfile_write(argv[argc - 1], movie)) {
        std::fprintf(stderr, "mkmve: cannot write %s\n", argv[argc - 1]);
        return 1;
    }
    return 0;
}
