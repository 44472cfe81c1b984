// Regions: named closed polygons that scripts use as hot areas of a managed
// window. This module owns the record and its primitives (points, bounds, the
// point-in-polygon test, name, flags, user data); the mouse logic that reads
// the procedure and state fields lives with the managed windows.
#pragma once

#include <cstdint>

struct Program;
struct Region;

// (region, callback data, RegionEvent code).
typedef void (*RegionCallback)(Region* region, int32_t data, int event);

enum { kRegionNameSize = 32 };

struct RegionPoint {
    int32_t x;
    int32_t y;
};

struct Region {
    // At most 31 characters; the last byte stays 0.
    char name[kRegionNameSize];
    // Owned; the entry after the last point repeats the first, so the list is
    // always closed.
    RegionPoint* points;
    // Inclusive; everything passes the box test until regionSetBound runs.
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    int32_t centerX;
    int32_t centerY;
    int32_t pointCount;  // the closing repeat not counted
    int32_t pointCapacity;
    Program* owner;
    // Procedure indexes in the owner, 0 for none.
    int32_t pressProc;
    int32_t releaseProc;
    int32_t enterProc;
    int32_t exitProc;
    int32_t rightPressProc;
    int32_t rightReleaseProc;
    // Mouse state of the per-frame pass.
    int32_t holdTime;
    int32_t inside;
    int32_t buttonState;
    int32_t entered;
    int32_t ignore;
    // Set by scripts, not read by the library.
    int32_t flags;
    RegionCallback callback;
    RegionCallback rightCallback;
    int32_t callbackData;
    int32_t rightCallbackData;
    int32_t userData;
};

// A zeroed region; with capacity > 0 room for capacity + 1 points.
Region* newRegion(int capacity);
void regionAddPoint(Region* region, int x, int y);
// The bounding box over the points and their mean as the centre; without
// points the box is empty and the centre unchanged.
void regionSetBound(Region* region);
// 1 when the point lies inside (one full winding either way), else 0; 0 for NULL.
int pointInRegion(Region* region, int x, int y);
void regionDelete(Region* region);
// At most 31 characters; NULL empties the name.
void regionAddName(Region* region, const char* name);
// "<null>" for NULL.
const char* regionGetName(Region* region);
int32_t regionGetUserData(Region* region);
void regionSetUserData(Region* region, int32_t data);
void regionAddFlag(Region* region, int32_t bits);
int32_t regionGetFlags(Region* region);
