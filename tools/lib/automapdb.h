// The automap database writer: MAPS\AUTOMAP.DB from entries of two-bit
// bitmaps, each stored raw or packed by this writer's own encoder (literals
// and self-referencing runs), with every header field, offset and size
// settable for crafted files. Reading belongs to game/automap.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum : int {
    kAutomapDbMaps = 160,
    kAutomapDbElevations = 3,
    kAutomapDbHeaderBytes = 1925,
    kAutomapDbBitmapBytes = 10000,
};

struct AutomapDbEntryDesc {
    int map = 0;
    int elevation = 0;
    std::vector<uint8_t> bitmap = std::vector<uint8_t>(kAutomapDbBitmapBytes);
    bool compressed = false;
    // For crafted files: the stored size and flag, and data written in place
    // of the bitmap's.
    std::optional<int32_t> size;
    std::optional<uint8_t> flag;
    std::optional<std::vector<uint8_t>> data;
};

struct AutomapDbOffsetDesc {
    int map;
    int elevation;
    int32_t offset;
};

struct AutomapDbDesc {
    uint8_t version = 1;
    std::optional<int32_t> end;  // just past the last entry when not given
    std::vector<AutomapDbEntryDesc> entries;   // written back to back in this order
    std::vector<AutomapDbOffsetDesc> offsets;  // applied after the entries' own
    // The file cut after this many bytes.
    std::optional<size_t> cut;
};

// Sets the field of the tile (row tile / 200, column tile % 200) to a value
// 0..3; false for a tile the bitmap does not record.
bool automapdb_set_field(std::vector<uint8_t>* bitmap, int tile, int value);
// The field of a tile, -1 for one not recorded.
int automapdb_field(const std::vector<uint8_t>& bitmap, int tile);
// The bytes packed into the stream of literals and matches that the game's
// decompressor reads.
std::vector<uint8_t> automapdb_compress(const std::vector<uint8_t>& bytes);
// The file's bytes: the header with the built-in offsets (maps 0-2 -1, every
// other 0), the entries, then the overrides.
std::vector<uint8_t> automapdb_build(const AutomapDbDesc& desc);
int automapdb_write_file(const std::string& host_path, const AutomapDbDesc& desc);

// A text description, one statement a line, '#' to the end of a line a
// comment:
//   version N | end N | cut N
//   entry MAP ELEVATION raw|compressed   (the statements below change it)
//   field TILE VALUE
//   fill BYTE                            every byte of the bitmap
//   random SEED                          every field 0, 1 or 2 at random
//   size N | flag N
//   offset MAP ELEVATION VALUE
// false with *error naming the line when a line is not one of these.
bool automapdb_parse_text(const std::string& text, AutomapDbDesc* out, std::string* error);
