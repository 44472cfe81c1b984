// The script assembler and disassembler: a text form of compiled scripts
// (procedures with their flags, labels, opcode names, string, integer and float
// immediates) to .int bytes, and a listing of .int bytes for debugging.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Text form, one statement a line; ';' starts a comment.
//   .start                 start-up code, run from offset 0 (longer than 20
//                          bytes: placed in the code and reached by a jump)
//   .proc NAME [critical] [timed] [conditional] [args=N] [flags=N] [time=N]
//         [condition=OPERAND]
//                          a procedure entry whose body is the code that follows
//   .import NAME [args=N]  an imported procedure entry (no code)
//   .code                  code that belongs to no entry
//   LABEL:                 the address of the next statement
//   MNEMONIC [OPERAND]     an opcode; with an operand, a push of it first
//   push OPERAND           integer (12, -3, 0x10), float (1.5, -0.0, 2e3, inf,
//                          nan), "static string", LABEL (its address), #NAME
//                          (procedure index), @NAME (identifier offset)
//   .word N / .long OPERAND   raw 16- or 32-bit words
// Without .start the start-up code is a single stop_prog.
// 0, or -1 with "line N: reason" in *error.
int intasm_assemble(const std::string& source, std::vector<uint8_t>* out, std::string* error);

std::string intasm_disassemble(const uint8_t* data, size_t size);

// The opcode of a mnemonic, or -1; the mnemonic of an opcode, or NULL.
int intasm_opcode(const std::string& mnemonic);
const char* intasm_mnemonic(int opcode);
