// What a script can leave behind in the script UI library: its dialogue
// levels and settings, its text attributes and its windows. The fuzz targets
// clear them between inputs, so that each input runs as it would alone. And
// the headless window system the UI targets start on.
#pragma once

#include <cstdlib>
#include <string>

#include "int/dialog.h"
#include "int/window.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/debug.h"
#include "tests/fuzz/fuzz_files.h"
#include "tools/lib/uiworld.h"

inline void fuzz_clear_script_ui() {
    dialogClose();
    windowResetTextAttributes();
    for (int slot = 0; slot < kManagedWindowCount; ++slot) {
        ManagedWindow* w = windowGetManagedWindow(slot);
        if (w != nullptr && w->windowId != -1) deleteWindow(w->name);
    }
}

inline int fuzz_quiet_log(const char*) { return 0; }

// The window system headless on the frozen clock, with its files in a fresh
// folder (answered) and the debug output quiet; the working folder stays the
// fuzzer's. Aborts when the world cannot start.
inline std::string fuzz_start_ui_world(const char* title) {
    // A real audio or video back end would load system libraries whose own
    // allocations the leak check at exit reports.
    plat_test_use_headless_drivers();
    char start[kPlatMaxPath * 4];
    if (plat_getcwd(start, sizeof start) == nullptr) std::abort();
    std::string folder = fuzz_enter_temporary_folder();
    debug_register_func(fuzz_quiet_log);
    plat_test_set_mutex_namespace(folder.c_str());
    plat_test_set_clock(100000);
    if (!uiworld_start(title)) std::abort();
    plat_chdir(start);
    return folder;
}
