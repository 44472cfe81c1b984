// The automap: the window that shows the current elevation as the player has
// discovered it, and the database MAPS\AUTOMAP.DB of the elevations left
// behind, kept per map and elevation as two-bit bitmaps. Owns the flags.
#pragma once

#include <cstdint>

struct XFile;

enum : int32_t {
    kAutomapMapCount = 160,
    kAutomapElevationCount = 3,
    kAutomapDbVersion = 1,
    kAutomapDbHeaderSize = 1 + 4 + 4 * kAutomapMapCount * kAutomapElevationCount,  // 1925
    kAutomapEntryHeaderSize = 5,  // data size, compressed flag
    kAutomapBitmapSize = 10000,
    // Bits of the flags.
    kAutomapInGame = 0x01,
    kAutomapHighDetail = 0x02,
    kAutomapScanner = 0x04,
    // Field values of the bitmap.
    kAutomapFieldWall = 1,
    kAutomapFieldScenery = 2,
};

// The database's header: per map and elevation the file offset of its entry,
// -1 for none ever kept and 0 for none saved yet.
struct AutomapDbHeader {
    uint8_t version;
    int32_t end;  // file offset just past the last entry
    int32_t offsets[kAutomapMapCount][kAutomapElevationCount];
};

// Clear the flags and create an empty database: 0.
int automap_init();
int automap_reset();
// Deletes the database: 0.
int automap_exit();
// The save block: the flags as one big-endian int32; 0 or -1.
int automap_save(XFile* file);
int automap_load(XFile* file);

// Runs the automap window until it is closed.
void automap_view(int in_game, int scanner_used);
// Stores the current elevation's bitmap in the database: 1 saved, 0 nothing
// to save (a map or elevation that keeps no automap), -1 error.
int automap_kor_save();
// Draws the saved bitmap with its top left at (238, 105) of the window: 0 or
// -1.
int automap_draw_saved(int window, int elevation, int map);
// The database's header: 0, or -1 when it cannot be read or is not sound.
int automap_read_header(AutomapDbHeader* header);
// -1 when the map is left out of the device's list (and for any index
// outside the table), else 0.
int automap_map_hidden(int map);

// The byte and the shift of a tile's field in a bitmap: 1, or 0 for a tile
// the bitmap does not record.
int automap_field_of_tile(int tile, int* byte, int* shift);
// The bitmap of the elevation from the seen walls and scenery on it.
void automap_build_bitmap(unsigned char* bitmap, int elevation);
