// Writes map files (.MAP) and their variable files (.GAM) from a plain
// description, with no help from the game's own code: the header, the map
// and local variables, the squares of each stored elevation, the script
// records per type and an objects block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MapFileScript {
    int type;  // 0-4; the sid's type bits must agree
    int32_t sid;
    int32_t place = -1;   // spatial and timed records only
    int32_t radius = 0;   // spatial records only
    int32_t flags = 0;
    int32_t script_index = 0;
    int32_t owner_id = -1;
    int32_t local_var_base = -1;
    int32_t local_var_count = 0;
    int32_t fixed_param = 0;
};

struct MapFileElevation {
    bool stored = true;  // false: flagged empty and written without squares
    uint32_t fill = 0x00010001;  // every square word
    std::vector<std::pair<int, uint32_t>> squares;  // single squares over the fill
};

struct MapFileDesc {
    int32_t version = 20;
    std::string name;
    int32_t entering_tile = 20100;
    int32_t entering_elevation = 0;
    int32_t entering_rotation = 0;
    int32_t script_index = 0;  // plus 1; 0: no map script
    int32_t saved = 0;         // header flag bit 0
    int32_t darkness = 1;
    int32_t index = 0;
    uint32_t last_visit_time = 0;
    int32_t reserved[44] = {};
    std::vector<int32_t> map_vars;
    std::vector<int32_t> local_vars;
    MapFileElevation elevations[3];
    std::vector<MapFileScript> scripts;
    // The objects block as bytes; empty writes a block with no objects.
    std::vector<uint8_t> objects;
};

std::vector<uint8_t> mapfile_bytes(const MapFileDesc& spec);
// 0, or -1 when the file cannot be written.
int mapfile_write(const std::string& host_path, const MapFileDesc& spec);
// A variable file: the header line, then one "MVAR_n := value;" line each.
int mapfile_write_gam(const std::string& host_path, const std::vector<int32_t>& vars);
