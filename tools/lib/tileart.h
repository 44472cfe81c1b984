// Art for the map view's tests, benchmarks and fuzzing: patterned floor and
// roof frames, and an art tree whose tile list holds them (with entry 1 the
// index that means no roof) beside interface art such as the player's mask.
// Built over the FRM and art-list writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/frmfile.h"

struct TileArtEntry {
    std::string name;  // the file name in the list, with its extension
    FrmDesc frm;
};

// Writes host_root/art with the tile and interface lists and their FRMs
// (every other list empty). 0, or -1 when a file cannot be written.
int tileart_write(const std::string& host_root, const std::vector<TileArtEntry>& tiles,
                  const std::vector<TileArtEntry>& interface_art = {});

// Makes the sample palette (colorpal_sample_palette) the colour module's,
// with the intensity and blend tables that the view draws with: 0, or -1.
int tileart_use_sample_palette();

// A frame whose pixels run through the colours from seed on, with a
// transparent (0) pixel every holes pixels (none for 0) and the cycling
// colours 229-255 among them.
FrmFrameDesc tileart_pattern_frame(int width, int height, int seed, int holes);
