#include "game/intextra.h"

#include <cstdarg>
#include <cstdio>

#include "game/intextra_internal.h"
#include "game/object.h"
#include "plib/debug.h"

// STUB: the game's opcode library has not landed; it registers only the
// family of dialogue, messages, movies and the screen.
int intextra_init() {
    intextra_register_dialog();
    return 0;
}

// Nothing of the game's opcodes outlives the interpreter.
void intextra_close() {}

// STUB: the game's opcode library has not landed; it holds no references to
// programs yet.
void intextra_remove_program_references(Program*) {}

// STUB: the game's opcode library has not landed; the argument helpers its
// families share, as the library describes them.
IntextraArg intextra_pop(Program* program) {
    IntextraArg arg;
    arg.type = popDataShort(program);
    arg.value = popDataLong(program);
    dropStringRef(program, arg.type, arg.value);
    return arg;
}

bool intextra_is_int(const IntextraArg& arg) { return (arg.type & 0xF7FF) == VALUE_INT; }
bool intextra_is_string(const IntextraArg& arg) { return (arg.type & 0xF7FF) == VALUE_STRING; }

void intextra_invalid_arg(Program* program, const char* name, int position) {
    if (position < 0) {
        executionError("script error: %s: invalid arg to %s", program->name, name);
    } else {
        executionError("script error: %s: invalid arg %d to %s", program->name, position, name);
    }
}

int32_t intextra_int(Program* program, const IntextraArg& arg, const char* name, int position) {
    if (!intextra_is_int(arg)) intextra_invalid_arg(program, name, position);
    return arg.value;
}

const char* intextra_text(Program* program, const IntextraArg& arg) {
    if (!intextra_is_string(arg)) return nullptr;
    return getProgramString(program, arg.type, arg.value);
}

Object* intextra_object(int32_t value) { return value == 0 ? nullptr : obj_from_handle(value); }

void intextra_push_int(Program* program, int32_t value) {
    pushDataLong(program, value);
    pushDataShort(program, VALUE_INT);
}

void intextra_push_string(Program* program, const char* text) {
    pushDataLong(program, addProgramString(program, text != nullptr ? text : ""));
    pushDataShort(program, VALUE_DYNAMIC_STRING);
}

void op_error(Program* program, const char* name, int reason) {
    static const char* const kReasons[] = {"unimped", "obj is NULL", "can't match program to sid",
                                           "follows"};
    const char* text = reason >= 0 && reason < 4 ? kReasons[reason] : "";
    debug_printf("Script Error: %s: op_%s: %s", program->name, name, text);
}

void op_log(const char* format, ...) {
    char line[260];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    debug_printf("%s", line);
}
