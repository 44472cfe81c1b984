// mksndlist: writes the effect list SNDLIST.LST of a folder of compressed
// effects (".ACM"), as the game would build it:
//
//   mksndlist FOLDER
#include <cstdio>
#include <string>

#include "tools/lib/sndlist.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mksndlist FOLDER\n");
        return 2;
    }
    std::string error;
    if (sndlist_write_folder(argv[1], &error) != 0) {
        std::fprintf(stderr, "mksndlist: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
