/*
 * Writes small art trees and makes patterned frames and a palette for drawing them. tileart_write
 * lists the names by art type, writes the lists, then writes each FRM to the path that artlst_path
 * gives for its type and name. tileart_pattern_frame makes pixels for such FRMs, and
 * tileart_use_sample_palette sets up the colours.
 */
#include "tools/lib/tileart.h"

#include "plib/color.h"
#include "tools/lib/artlst.h"
#include "tools/lib/colorpal.h"

namespace {

constexpr int kTileType = 4;
constexpr int kInterfaceType = 6;

int write_entries(const std::string& host_root, int type, const std::vector<TileArtEntry>& entries) {
    for (const TileArtEntry& e : entries) {
        if (frmfile_write_file(artlst_path(host_root, type, e.name), e.frm) != 0) return -1;
    }
    return 0;
}

}  // namespace

int tileart_write(const std::string& host_root, const std::vector<TileArtEntry>& tiles,
                  const std::vector<TileArtEntry>& interface_art) {
    ArtLstTree tree;
    // Names are added in the order given, so the position in tiles sets the order in the list.
    for (const TileArtEntry& e : tiles) tree.entries[kTileType].push_back(e.name);
    for (const TileArtEntry& e : interface_art) tree.entries[kInterfaceType].push_back(e.name);
    if (artlst_write_tree(host_root, tree) != 0) return -1;
    if (write_entries(host_root, kTileType, tiles) != 0) return -1;
    return write_entries(host_root, kInterfaceType, interface_art);
}

FrmFrameDesc tileart_pattern_frame(int width, int height, int seed, int holes) {
    FrmFrameDesc frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(size_t(width) * size_t(height));
    for (int i = 0; i < width * height; ++i) {
        const int x = i % width;
        const int y = i / width;
        // 1-255, so that only the holes are transparent.
        int colour = 1 + (seed + 3 * x + 7 * y) % 255;
        if (holes > 0 && (i + seed) % holes == 0) colour = 0;
        frame.pixels[size_t(i)] = uint8_t(colour);
    }
    return frame;
}

int tileart_use_sample_palette() {
    uint8_t palette6[768];
    colorpal_sample_palette(palette6);
    unsigned char palette8[768];
    unsigned char skip[256] = {};
    for (int i = 0; i < 768; ++i) {
        // One component above 63 marks the whole colour, as i / 3 is its index. The 6-bit values
        // are scaled by 4, so 63 becomes 252.
        skip[i / 3] |= palette6[i] > 63;
        palette8[i] = static_cast<unsigned char>((palette6[i] & 63) * 4);
    }
    return color_build_inverse_table(palette8, skip) == 0 ? 0 : -1;
}
