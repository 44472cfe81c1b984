// What the script fuzz targets hand a procedure called from the host: one
// argument of each kind.
#pragma once

#include "int/intrpret.h"

constexpr int kFuzzHostArgs = 3;

inline void fuzz_host_args(HostArg (&args)[kFuzzHostArgs]) {
    args[0].kind = kHostArgInt;
    args[0].integerValue = 3;
    args[1].kind = kHostArgString;
    args[1].stringValue = "text";
    args[2].kind = kHostArgFloat;
    args[2].floatValue = 1.5f;
}
