// What the game's opcode families share: popping arguments with their type
// checks, pushing results, objects as handles, the busy mark and the two
// reporters. Only the opcode library's sources include it.
#pragma once

#include <cstdint>

#include "int/intrpret.h"

struct Object;

// A popped argument; a dynamic string has already lost the program's
// reference, its text stays readable while the handler runs.
struct IntextraArg {
    uint16_t type;
    int32_t value;
};

IntextraArg intextra_pop(Program* program);
bool intextra_is_int(const IntextraArg& arg);
bool intextra_is_string(const IntextraArg& arg);
// The fatal invalid-argument error of the opcode: "script error: %s: invalid
// arg %d to NAME" with the position counted from the last argument (0), or,
// for position -1, "script error: %s: invalid arg to NAME". Does not return
// inside a run.
void intextra_invalid_arg(Program* program, const char* name, int position);
// The argument's integer, or the invalid-argument error.
int32_t intextra_int(Program* program, const IntextraArg& arg, const char* name, int position);
// The text of a string argument, NULL for any other type.
const char* intextra_text(Program* program, const IntextraArg& arg);
// The object of an object argument: NULL for 0 and for anything that is not
// the handle of a live object.
Object* intextra_object(int32_t value);

void intextra_push_int(Program* program, int32_t value);
void intextra_push_string(Program* program, const char* text);

// The program's busy mark, kept while a handler may start other scripts.
enum { kIntextraBusy = 0x20 };

// Reasons of op_error.
enum {
    kOpErrorUnimplemented = 0,
    kOpErrorNoObject = 1,
    kOpErrorNoSid = 2,
    kOpErrorFollows = 3,
};
// "Script Error: %s: op_%s: %s" with the program's name, the opcode's name
// and the reason's text; never stops the script.
void op_error(Program* program, const char* name, int reason);
// A line of at most 259 characters through the debug output.
void op_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The families' registrations.
void intextra_register_dialog();
