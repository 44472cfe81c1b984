// The boxes dialog_out shows under test, as its watch hands them over:
// "title|line|...", oldest first.
#pragma once

#include <string>
#include <vector>

#include "game/dbox.h"

inline std::vector<std::string> g_dbox_shown;

inline void dbox_watch_keep(const char* record) { g_dbox_shown.push_back(record); }

// Keeps every box from now on, the list emptied first.
inline void dbox_watch_start() {
    g_dbox_shown.clear();
    dbox_set_watch(dbox_watch_keep);
}

inline std::vector<std::string>& dbox_shown() { return g_dbox_shown; }
