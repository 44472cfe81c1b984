#include "game/monitor.h"

// STUB: the interface bar has not landed; see monitor.h.
std::vector<std::string>& monitor_stub_lines() {
    static std::vector<std::string> lines;
    return lines;
}

// STUB: the interface bar has not landed; the line is only recorded.
void monitor_print(const char* text) { monitor_stub_lines().push_back(text != nullptr ? text : ""); }
