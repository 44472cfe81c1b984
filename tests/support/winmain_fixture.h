// What the tests of the screen and the window system share: the state the
// Windows entry leaves before the game sets anything up, a palette file of a
// few named entries, and the palette index shown on the screen.
#pragma once

#include <cstddef>

#include "plib/zeb/winmain.h"

// The window class registered for instance (once per process), the DirectX stand-in loaded and
// the program active; message boxes are captured and the platform's mutexes
// kept to the test's own folder. Fails the test (fatally) when a step fails.
void winmain_fixture_start(HINSTANCE instance);

// Writes "color.pal" (untagged): each entry is {index, red, green, blue} in
// 6-bit values, every other index unused.
void winmain_fixture_write_palette(const unsigned char (*entries)[4], size_t count);

// The palette index shown at a screen pixel, -1 outside the screen.
int winmain_fixture_shown(int x, int y);
