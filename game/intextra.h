// The game's script opcodes: the library that binds the interpreter to the
// world, registered after the UI opcodes.
#pragma once

struct Program;

// Registers the game's opcodes: 0.
int intextra_init();
void intextra_close();
void intextra_remove_program_references(Program* program);
