// The message monitor of the interface bar: the scrolling lines that tell the
// player what happened.
#pragma once

// Adds a line.
void monitor_print(const char* text);

#include <string>
#include <vector>

// STUB: the interface bar has not landed. The lines printed, oldest first, so
// that callers can be watched.
std::vector<std::string>& monitor_stub_lines();
