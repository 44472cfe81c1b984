// What the interpreter's tests and fuzz targets hand a procedure called from
// the host: one argument of each kind.
#pragma once

#include "int/intrpret.h"

constexpr int kHostArgsCount = 3;

inline void host_args_fill(HostArg (&args)[kHostArgsCount]) {
    args[0].kind = kHostArgInt;
    args[0].integerValue = 3;
    args[1].kind = kHostArgString;
    args[1].stringValue = "text";
    args[2].kind = kHostArgFloat;
    args[2].floatValue = 1.5f;
}
