// Writes map files (.MAP) and their variable files (.GAM) from a plain
// description, with no help from the game's own code: the header, the map
// and local variables, the squares of each stored elevation, the script
// records per type and an objects block (tools/lib/mapobjects).
//
// The text form (mapfile_parse, the mkmap tool) holds one field a line:
//
//   version 20                    # header fields by name, as in MapFileDesc
//   name ARTEMPLE.MAP
//   entering_tile 20100
//   reserved 3 0x55               # reserved word 3 (0-43)
//   map_vars 1 2 -3               # the map variables in order
//   local_vars 0 0
//   elevation 0 0x00010001        # elevation 0 is stored; every square this word
//   square 0 20100 0x00020003     # elevation, square (0-9999), its word
//   script 1 0x01000002 place 20100 radius 3 script_index 7
//   object 0 pid 0x05000001 fid 0x05000001 tile 20102 kind one_word words 0
//   item 2 pid 0x00000004 fid 0x00000004   # a stack of the last object
//   gam                           # also write the .GAM beside the map
//
// Elevations without an "elevation" line are flagged empty. A script line
// takes the type (0-4), the sid, then any of place, radius, flags,
// script_index, owner_id, local_var_base, local_var_count, fixed_param. An
// object line takes its elevation (0-2), then any field of MapObjectDesc by
// name; "kind" is one of plain, critter, weapon, one_word, stairs, elevator,
// ladder, exit_grid, and "words" a comma-separated list. An item line takes
// the quantity and the same fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/mapobjects.h"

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
    // The objects per elevation; the block takes the map's version.
    std::vector<MapObjectDesc> elevation_objects[3];
    // Bytes written in place of that block when not empty (a block built
    // beforehand, or one the object writer would refuse).
    std::vector<uint8_t> objects;
    // mapfile_write_all also writes the .GAM beside the map.
    bool write_gam = false;
};

// The map's bytes; false (with the reason) when an object does not match
// its kind.
bool mapfile_build(const MapFileDesc& desc, std::vector<uint8_t>* out, std::string* error);
// The same, empty when the objects cannot be written.
std::vector<uint8_t> mapfile_bytes(const MapFileDesc& desc);
// 0, or -1 when the map cannot be built or the file cannot be written.
int mapfile_write(const std::string& host_path, const MapFileDesc& desc, std::string* error = nullptr);
// A variable file: the header line, then one "MVAR_n := value;" line each.
int mapfile_write_gam(const std::string& host_path, const std::vector<int32_t>& vars);
// The .GAM beside a map: its name without the extension, then ".GAM" (".gam"
// when the map's extension is lower-case).
std::string mapfile_gam_path(const std::string& map_path);
// The map at host_path and, when the description asks, the .GAM beside it
// holding the map variables. 0 or -1 (with the reason).
int mapfile_write_all(const std::string& host_path, const MapFileDesc& desc, std::string* error = nullptr);
// Reads the text form above into *out (all fields reset first); false with
// "line N: reason".
bool mapfile_parse(const std::string& text, MapFileDesc* out, std::string* error);
