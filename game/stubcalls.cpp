#include "game/stubcalls.h"

#include <cstdarg>
#include <cstdio>

// STUB: support for stand-ins; see stubcalls.h.
std::vector<std::string>& stub_calls() {
    static std::vector<std::string> calls;
    return calls;
}

// STUB: support for stand-ins; see stubcalls.h.
void stub_record(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    stub_calls().emplace_back(text);
}
