// Rectangles of the window system: the inclusive Rect that windows, the screen
// and refreshes are measured in.
#pragma once

// Both corners are inside: {0, 0, 639, 479} is a 640 x 480 screen.
struct Rect {
    int left;
    int top;
    int right;
    int bottom;
};
