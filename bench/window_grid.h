// The window system as the screen and window benchmarks draw it: 640 x 480
// with a 5 x 2 grid of 160 x 260 windows overlapping their neighbours by 40
// pixels, each filled with a pattern over a colour of its own.
#pragma once

#include <vector>

#include "plib/screen.h"
#include "plib/zeb/win.h"
#include "plib/zeb/winmain.h"
#include "tools/lib/fonfont.h"

constexpr int kGridColumns = 5;
constexpr int kGridRows = 2;
constexpr int kGridWindowWidth = 160;
constexpr int kGridWindowHeight = 260;
constexpr int kGridStepX = 120;
constexpr int kGridStepY = 220;

// Starts the window system as the Windows entry and the game would, with its
// font written into the working folder, and adds the grid's windows to
// *grid in z-order. False when any step fails.
inline bool window_grid_up(const char* title, std::vector<int>* grid) {
    static int instance_tag;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(&instance_tag);
    if (fonfont_write_file("font0.fon", fonfont_from_design(128, 1)) != 0) return false;
    if (winmain_register_class(instance) == 0 || winmain_load_directx() != 1) return false;
    winmain_instance = instance;
    winmain_active = 1;
    win_set_title(title);
    if (win_init(screen_mode_640x480, screen_directdraw_exit, 0) != 0) return false;
    for (int row = 0; row < kGridRows; ++row) {
        for (int column = 0; column < kGridColumns; ++column) {
            int id = win_add(column * kGridStepX, row * kGridStepY, kGridWindowWidth,
                             kGridWindowHeight, 16 + int(grid->size()) * 8, 0);
            if (id == -1) return false;
            unsigned char* buf = win_get_buf(id);
            for (int i = 0; i < kGridWindowWidth * kGridWindowHeight; ++i) {
                buf[i] = static_cast<unsigned char>(buf[i] + i % 7);
            }
            grid->push_back(id);
        }
    }
    return true;
}
