// A headless world for programs that drive the script UI from outside the
// tests (benchmarks, fuzz targets): a sample colour table and plain fonts
// written into the working folder, the interface font manager, and the
// window system started in 640 x 480 through initWindow.
#pragma once

// Writes the files and starts the window system: true, or false when a step fails.
bool uiworld_start(const char* title);
