// The host's entry point: hands over to the program.
#include "game/main.h"

int main(int argc, char** argv) { return game_main(argc, argv) == 0 ? 0 : 1; }
