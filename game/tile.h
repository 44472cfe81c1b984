// The hex and square grids of a map and the map view over them: numbering,
// conversion between grid positions and view pixels, hex directions,
// distances and lines, the view centre and its scroll limits, and the drawing
// of floors, roofs and the hex overlay into the view buffer with the redraw
// order of a rectangle. The square words belong to the map (game/map).
#pragma once

#include <cstdint>

#include "plib/zeb/rect.h"

// Bits of a square word: the floor art index, the floor's flags, the roof art
// index (kSquareNoRoof: none) and the roof's flags.
enum : uint32_t {
    kSquareFloorIndexMask = 0x00000FFFu,
    kSquareFloorHidden = 0x00001000u,
    kSquareFloorFlagsMask = 0x0000F000u,
    kSquareRoofIndexShift = 16,
    kSquareRoofIndexMask = 0x0FFF0000u,
    kSquareRoofHidden = 0x10000000u,
    kSquareRoofFillStop = 0x20000000u,
    kSquareRoofFlagsMask = 0xF0000000u,
};
enum { kSquareNoRoof = 1 };

// The standard geometry the map module sets the view up with.
enum {
    kTileElevations = 3,
    kTileGridWidth = 200,
    kTileGridHeight = 200,
    kTileCount = kTileGridWidth * kTileGridHeight,
    kSquareGridWidth = 100,
    kSquareGridHeight = 100,
    kSquareCount = kSquareGridWidth * kSquareGridHeight,
    // A hex cell's box; its centre is (16, 8) from the box's top-left corner.
    kTileCellWidth = 32,
    kTileCellHeight = 16,
    // A floor or roof frame.
    kSquareFrameWidth = 80,
    kSquareFrameHeight = 36,
    // How far a roof is drawn above the floor of its square.
    kSquareRoofRise = 96,
    // What tile_hex_distance answers for a tile off the grid.
    kTileNoDistance = 9999,
};

// Flags of tile_set_center and tile_scroll_to.
enum {
    kTileCenterRedraw = 0x1,  // tile_set_center: redraw the whole view afterwards
    kTileCenterForce = 0x2,   // skip the player-distance and scroll-blocker tests
    kTileScrollReturn = 0x1,  // tile_scroll_to: back to the start when blocked
    kTileScrollRedraw = 0x2,
};

// Copies a rectangle of the view to the screen.
typedef void (*TileBlitFunc)(const Rect* rect);

// The pixel step of each direction 0-5 (clockwise from the upper right)
// between neighbouring hex cells.
extern const int tile_dir_x[6];
extern const int tile_dir_y[6];

// Stores the geometry, builds the direction tables, the hex mask and the
// overlay cells, centres the view on the middle tile (no redraw), computes
// the scroll limits and picks the redraw (the editor's when "executable" of
// "system" is "mapper"). squares holds one array of square words per
// elevation. 0, or -1 for a grid or view of no size or no view buffer.
int tile_init(uint32_t** squares, int square_width, int square_height, int hex_width,
              int hex_height, unsigned char* buffer, int buffer_width, int buffer_height,
              int pitch, TileBlitFunc blit);
// Also the module's exit: nothing to undo.
void tile_reset();

void tile_enable_refresh();
void tile_disable_refresh();
int tile_refresh_enabled();
void tile_enable_scroll_blocking();
// Both disable functions return value.
int tile_disable_scroll_blocking(int value);
int tile_scroll_blocking_enabled();
void tile_enable_scroll_limiting();
int tile_disable_scroll_limiting(int value);
int tile_scroll_limiting_enabled();
// Flips roof drawing; given a rectangle, redraws the whole view (when redraws are on).
void tile_toggle_roofs(const Rect* rect);
int tile_roofs_visible();
// The hex overlay of the editor redraw; toggle returns the new state.
int tile_toggle_grid();
void tile_show_grid();
void tile_hide_grid();
int tile_grid_visible();

// Redraws the rectangle when redraws are on and the elevation is the map's
// current one; dropped otherwise.
void tile_refresh_rect(const Rect* rect, int elevation);
// Redraws the whole view at the current elevation when redraws are on.
void tile_refresh_display();

// The tile the view is centred on.
int tile_center();
// 0, or -1 with nothing changed (a tile off the grid, outside the scroll
// limits, too far from the player or holding a scroll blocker).
int tile_set_center(int tile, int flags);
// Moves the centre tile by tile along the screen line to the tile; 0, or -1
// when already there or when kTileScrollReturn was given and the way is blocked.
int tile_scroll_to(int tile, int flags);

// The conversions take an elevation and ignore it.
// The top-left corner of the tile's cell in the view; 0, or -1 off the grid.
int tile_coordinates(int tile, int* x, int* y, int elevation);
// The tile whose cell holds the point, or -1 off the grid.
int tile_num_at_screen(int x, int y, int elevation);
// The top-left corner of the square's floor (or roof) frame; 0, or -1 off the grid.
int square_coordinates(int square, int* x, int* y, int elevation);
int square_roof_coordinates(int square, int* x, int* y, int elevation);
// The column and row of the square under the point, unchecked.
void square_xy_at_screen(int x, int y, int elevation, int* column, int* row);
void square_roof_xy_at_screen(int x, int y, int elevation, int* column, int* row);
// The square under the point, or -1 off the grid.
int square_num_at_screen(int x, int y, int elevation);
int square_roof_num_at_screen(int x, int y, int elevation);

// Steps between two tiles; kTileNoDistance when either is off the grid.
int tile_hex_distance(int a, int b);
// The direction 0-5 in which to goes from from on the screen; 0 off the grid.
int tile_direction_to(int from, int to);
// count steps in the direction, stopping at the grid's outer ring; the tile
// unchanged for a direction outside 0-5 or a tile off the grid.
int tile_step_in_direction(int tile, int direction, int count);
// The count-th tile along the screen line from from through to (or the first
// tile of the outer ring met); from when count <= 0, when from equals to or
// when either is off the grid.
int tile_along_screen_line(int from, int to, int count);
// The tiles the screen line from from to to crosses, from first and to last,
// at most max of them; the count written (0 when max <= 1 or either tile is
// off the grid).
int tile_screen_line_tiles(int from, int to, int* out, int max);
// 1 for a tile off the grid or on its outer ring (except negative ones), else 0.
int tile_is_edge(int tile);
// The wall-visibility side tests: 1 when b lies left of the row (or column)
// line through a, else 0 (also for a tile off the grid).
int tile_left_of_row_line(int a, int b);
int tile_left_of_column_line(int a, int b);

// The three layers this module draws into the view, clipped to the rectangle;
// an elevation outside 0-2 draws nothing.
void tile_draw_floors(const Rect* rect, int elevation);
void tile_draw_roofs(const Rect* rect, int elevation);
void tile_draw_grid(const Rect* rect, int elevation);
// Hides (show 0) or shows again (show 1) the whole roof connected to the square.
void tile_fill_roof(int column, int row, int elevation, int show);
// The roof frame's pixel under the point, 0 where no visible roof is.
int tile_roof_pixel_at(int x, int y, int elevation);
// The floor squares whose whole frame lies inside the rectangle, in row
// order, at most max; the count written.
int tile_squares_in_rect(const Rect* rect, int elevation, int* out, int max);
// Draws the overlay cell of one tile and copies its box to the screen.
void tile_draw_hex_outline(int tile, int elevation);
