// A tiny world for the tests of the object layer and of what builds on it:
// an art tree of a few frames of known sizes, colours and rotation shifts
// (an item, a critter, scenery, a wall, exit-grid and scroll-blocker
// markers, floor and roof tiles, and the player's mask with weights 0-255),
// the configuration, the palette's tables, the grid and view over a 640 x 380
// buffer centred on tile 20100, the light grid and the object layer itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/frmfile.h"

enum {
    kWorldWidth = 640,
    kWorldHeight = 380,
    kWorldCentre = 20100,
};

// The art ids of the standard set: its frames are one colour each (listed
// beside them) unless said otherwise.
enum : int32_t {
    kWorldFidItem = 0x00000000,     // 10 x 8, colour 40, its top-left pixel transparent
    kWorldFidFrames = 0x00000001,   // three frames of 6 x 4, colours 41, 42, 43
    kWorldFidShifted = 0x00000002,  // 8 x 6, colour 44; rotation r shifted by (r, -2r)
    kWorldFidCritter = 0x01000000,  // "hmwarr": 20 x 30, colour 50
    kWorldFidScenery = 0x02000000,  // 30 x 20, colour 60
    kWorldFidWall = 0x03000000,     // 32 x 40, colour 70
    kWorldFidFloor = 0x04000002,    // 80 x 36, colour 90 (tile 1 means no roof)
    kWorldFidRoof = 0x04000003,     // 80 x 36, colour 91
    kWorldFidMarker = 0x05000000,   // 32 x 16, colour 80 (exit grids, scroll blockers)
    kWorldFidMask = 0x06000002,     // 32 x 8: pixel (x, y) weighs (y * 32 + x) mod 256, never 0
};

// Art a test adds to its type's list after the standard set.
struct WorldArt {
    int type;
    std::string name;
    FrmDesc frm;
};

// The view's buffer while the world runs.
extern unsigned char* world_buffer;

// Flags of world_start.
enum {
    // The interface list carries the interface bar's art at its rows (and the
    // bar's intrface.msg is written); added interface art follows it.
    kWorldWithBar = 0x1,
    // With the bar's rows, the inventory screen's art too (and the sample's
    // inventry.msg is written).
    kWorldWithInventory = 0x2,
};
// Misc art up to list line 10, the explosion: four frames at 10 a second
// (the lines before it are one-frame fillers).
std::vector<WorldArt> world_explosion_art();

// Writes the art and starts everything; false with a message on failure.
bool world_start(const std::vector<WorldArt>& extra = {}, std::string* error = nullptr, int flags = 0);
// The art id of an added entry of a non-critter type, by name; -1 for none.
int world_fid(int type, const std::string& name);
// Ends everything world_start started, in reverse.
void world_stop();
