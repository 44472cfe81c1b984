// The argument and result conventions that the opcode libraries share: a
// value comes off the data stack as its type word and then its value, a
// dynamic string loses the program's reference at once, and the heap-string
// bit is masked off before the type is compared.
#pragma once

#include <cstdint>
#include <cstring>

#include "int/intrpret.h"

struct IntArg {
    uint16_t type;
    int32_t value;
};

// The text stays readable while the handler runs: only the reference goes.
inline IntArg intArgPop(Program* program) {
    IntArg arg;
    arg.type = popDataShort(program);
    arg.value = popDataLong(program);
    dropStringRef(program, arg.type, arg.value);
    return arg;
}

inline uint16_t intArgMasked(const IntArg& arg) { return static_cast<uint16_t>(arg.type & ~kValueHeapStringBit); }
inline bool intArgIsInt(const IntArg& arg) { return intArgMasked(arg) == VALUE_INT; }
inline bool intArgIsString(const IntArg& arg) { return intArgMasked(arg) == VALUE_STRING; }
inline bool intArgIsFloat(const IntArg& arg) { return intArgMasked(arg) == VALUE_FLOAT; }

inline float intArgFloat(const IntArg& arg) {
    float f;
    std::memcpy(&f, &arg.value, sizeof f);
    return f;
}

// NULL for a value that is not a string.
inline const char* intArgText(Program* program, const IntArg& arg) {
    if (!intArgIsString(arg)) return nullptr;
    return getProgramString(program, arg.type, arg.value);
}

inline void intArgPushInt(Program* program, int32_t value) {
    pushDataLong(program, value);
    pushDataShort(program, VALUE_INT);
}

// NULL pushes an empty text.
inline void intArgPushString(Program* program, const char* text) {
    pushDataLong(program, addProgramString(program, text != nullptr ? text : ""));
    pushDataShort(program, VALUE_DYNAMIC_STRING);
}
