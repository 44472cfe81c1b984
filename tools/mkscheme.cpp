// mkscheme: writes the sample window scheme: the scheme file and the
// background pattern it names (a 32 x 32 chunky IFF image).
//
//   mkscheme [--raw] SCHEME_FILE PATTERN_FILE
//
// The scheme file names the pattern by PATTERN_FILE's last path component, so
// the two belong in the same folder. --raw writes the pattern's body without
// run-length coding.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/lib/iffpattern.h"
#include "tools/lib/scheme.h"

namespace {

void usage() { std::fprintf(stderr, "usage: mkscheme [--raw] SCHEME_FILE PATTERN_FILE\n"); }

}  // namespace

int main(int argc, char** argv) {
    bool raw = false;
    const char* paths[2] = {nullptr, nullptr};
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--raw") == 0) {
            raw = true;
        } else if (argv[i][0] != '-' && count < 2) {
            paths[count++] = argv[i];
        } else {
            usage();
            return 2;
        }
    }
    if (count != 2) {
        usage();
        return 2;
    }
    std::string pattern_path = paths[1];
    size_t slash = pattern_path.find_last_of('/');
    std::string pattern_name =
        slash == std::string::npos ? pattern_path : pattern_path.substr(slash + 1);

    IffPatternDesc pattern = iffpattern_sample();
    pattern.compressed = !raw;
    if (iffpattern_write_file(pattern_path, pattern) != 0) {
        std::fprintf(stderr, "mkscheme: cannot write %s\n", paths[1]);
        return 1;
    }
    if (scheme_write_file(paths[0], scheme_sample(pattern_name)) != 0) {
        std::fprintf(stderr, "mkscheme: cannot write %s\n", paths[0]);
        return 1;
    }
    return 0;
}
