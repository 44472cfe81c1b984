// The mouse cursor manager of the script UI library: cursors from images and
// from cursor description files, 32 of them cached by name, remapped to the
// game palette and animated frame by frame. Everything ends in the mouse
// module's cursor shape, colour 0 transparent.
#pragma once

#include <cstdint>

typedef const char* (*MouseNameMapper)(const char* name);
// Time units per second, and the time now in those units.
typedef unsigned int (*MouseRateFunc)();
typedef unsigned int (*MouseTimeFunc)();

enum MouseCursorType {
    M_FREE = 0,
    M_STATIC = 1,
    M_ANIMATED = 2,
};

enum {
    kMouseCacheSize = 32,
    kMouseCacheNameSize = 32,
    kMousePaletteSize = 768,
};

struct StaticCursor {
    unsigned char* pixels;  // as loaded, not remapped
    int32_t hotX;
    int32_t hotY;
    int32_t width;
    int32_t height;
};

struct AnimatedCursor {
    unsigned char** displayBuffers;  // remapped, one per frame
    unsigned char** sourcePixels;    // as loaded
    int32_t* hotX;
    int32_t* hotY;
    // Each frame keeps its own size.
    int32_t* width;
    int32_t* height;
    float cycleTime;  // seconds for all frames
    int32_t nextFrameTime;
    int32_t direction;  // +1 or -1
    uint8_t stopFrame;
    uint8_t frameCount;
    uint8_t currentFrame;
};

struct MouseCacheEntry {
    void* cursor;  // StaticCursor or AnimatedCursor, owned
    int32_t type;
    unsigned char palette[kMousePaletteSize];  // 8-bit RGB of the images loaded
    int32_t stamp;
    char name[kMouseCacheNameSize];
    // A further name that finds the entry: the description file that led to it.
    char secondName[kMouseCacheNameSize];
};

void initMousemgr();
// The built-in cursor, and every cached cursor freed.
void mousemgrClose();
// For every file name this module opens; NULL for names unchanged.
void mousemgrSetNameMangler(MouseNameMapper mapper);
// NULL restores each default (1000 units a second, the millisecond clock).
void mousemgrSetTimeCallback(MouseRateFunc rate, MouseTimeFunc time);
// A static cursor from an image with that hot spot: 1, or 0 (nothing
// changed) when the image does not load.
int mouseSetMouseShape(const char* name, int hot_x, int hot_y);
// A cursor from a cached name, an image named "*.mou" or a description file:
// 1, or 0.
int mouseSetMousePointer(const char* name);
// The animated cursor of a description file, running the shorter way about
// its cycle to the frame and stopping there: 1, or 0.
int mouseSetFrame(const char* name, int frame);
// One step of the animation, every frame.
void mousemgrUpdate(int unused);
// Remaps the current cursor again (after a palette change) and sets it.
void mousemgrResetMouse();
void mousemgrResetAll();
void mousemgrFlushCache();
void mouseHide();
void mouseShow();
int mousemgrDefaultBlit(unsigned char* pixels, int width, int height, int pitch, int hot_x,
                        int hot_y, int transparent);
