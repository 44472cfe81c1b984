#include "game/main.h"

#include <cstdio>

// Stand-in until the game's own main function lands: the program starts and
// says so.
int game_main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "dunmarl2: the game itself is not built yet; nothing to run.\n");
    return 0;
}
