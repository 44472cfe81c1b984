// What a script can leave behind in the script UI library: its dialogue
// levels and settings, its text attributes and its windows. The fuzz targets
// clear them between inputs, so that each input runs as it would alone.
#pragma once

#include "int/dialog.h"
#include "int/window.h"

inline void fuzz_clear_script_ui() {
    dialogClose();
    windowResetTextAttributes();
    for (int slot = 0; slot < kManagedWindowCount; ++slot) {
        ManagedWindow* w = windowGetManagedWindow(slot);
        if (w != nullptr && w->windowId != -1) deleteWindow(w->name);
    }
}
