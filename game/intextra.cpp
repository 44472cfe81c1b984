#include "game/intextra.h"

// STUB: the game's opcode library has not landed; it registers no opcodes.
int intextra_init() { return 0; }

// Nothing of the game's opcodes outlives the interpreter.
void intextra_close() {}

// STUB: the game's opcode library has not landed; it holds no references to
// programs yet.
void intextra_remove_program_references(Program*) {}
