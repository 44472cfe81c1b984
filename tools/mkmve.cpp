// mkmve: writes test movies (.mve) and lists the chunks and records of one:
//
//   mkmve [--size WxH] [--frames N] [--fps N] [--tone HZ] [--rate HZ]
//         [--stereo] [--plain] [--lead N] OUTPUT
//       a moving pattern of stripes and a square with colours that change
//       every eighth frame; --tone adds a triangle wave of that pitch (16-bit,
//       delta-coded unless --plain); --fps 0 writes no timer
//   mkmve ... --subtitles FILE --effects FILE OUTPUT
//       also writes OUTPUT's subtitles (.SVE, from lines "FRAME TEXT") and
//       palette effects (.cfg, from lines "FRAME in|out RED GREEN BLUE STEPS",
//       components 0-63) beside it; either may be left out
//   mkmve --sampler OUTPUT
//       a small movie holding every record type and every block code
//   mkmve --list FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/lib/hostfile.h"
#include "tools/lib/moviefxfile.h"
#include "tools/lib/mvewriter.h"
#include "tools/lib/subtitlefile.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: mkmve [--size WxH] [--frames N] [--fps N] [--tone HZ] [--rate HZ]\n"
                 "             [--stereo] [--plain] [--lead N]\n"
                 "             [--subtitles FILE] [--effects FILE] OUTPUT\n"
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

// OUTPUT with its extension replaced.
std::string beside(const std::string& output, const char* extension) {
    size_t dot = output.rfind('.');
    size_t slash = output.rfind('/');
    std::string base =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? output.substr(0, dot)
                                                                                : output;
    return base + extension;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

bool write_subtitles(const char* list, const std::string& output) {
    std::string text;
    if (!hostfile_read(list, &text)) return false;
    std::vector<SubtitleLine> subtitles;
    for (const std::string& line : lines_of(text)) {
        char* end = nullptr;
        unsigned long frame = std::strtoul(line.c_str(), &end, 10);
        if (end == line.c_str() || *end != ' ') return false;
        subtitles.push_back({uint32_t(frame), std::string(end + 1)});
    }
    return subtitlefile_write_file(beside(output, ".SVE"), subtitles) == 0;
}

bool write_effects(const char* list, const std::string& output) {
    std::string text;
    if (!hostfile_read(list, &text)) return false;
    std::vector<MovieFxEffect> effects;
    for (const std::string& line : lines_of(text)) {
        MovieFxEffect e;
        char type[8] = {};
        if (std::sscanf(line.c_str(), "%d %7s %d %d %d %d", &e.frame, type, &e.red, &e.green,
                        &e.blue, &e.steps) != 6) {
            return false;
        }
        if (std::strcmp(type, "in") != 0 && std::strcmp(type, "out") != 0) return false;
        e.fade_in = std::strcmp(type, "in") == 0;
        effects.push_back(e);
    }
    return moviefxfile_write_file(beside(output, ".cfg"), effects) == 0;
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
    const char* subtitles = nullptr;
    const char* effects = nullptr;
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
            } else if (a == "--subtitles" && more) {
                subtitles = argv[++i];
            } else if (a == "--effects" && more) {
                effects = argv[++i];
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
    if (subtitles != nullptr && !write_subtitles(subtitles, argv[argc - 1])) {
        std::fprintf(stderr, "mkmve: cannot write the subtitles of %s from %s\n", argv[argc - 1],
                     subtitles);
        return 1;
    }
    if (effects != nullptr && !write_effects(effects, argv[argc - 1])) {
        std::fprintf(stderr, "mkmve: cannot write the effects of %s from %s\n", argv[argc - 1],
                     effects);
        return 1;
    }
    return 0;
}
