// The calls that the stand-ins of modules not yet built were given, as text,
// oldest first, so that tests can see what reached them. Stand-in support only.
#pragma once

#include <string>
#include <vector>

// STUB: support for stand-ins; records one call, formatted like printf.
void stub_record(const char* format, ...) __attribute__((format(printf, 1, 2)));
// STUB: support for stand-ins; the calls recorded since the last clear.
std::vector<std::string>& stub_calls();
