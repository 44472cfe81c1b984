#include "game/intextra.h"

// STUB: the game's opcode library has not landed; it holds no references to
// programs yet.
void intextra_remove_program_references(Program*) {}
