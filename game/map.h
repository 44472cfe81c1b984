// The map: the map view's window with its redraw and scroll, the floor and
// roof squares of the three elevations and the current elevation. The grid
// and the drawing of the view are game/tile; objects are game/object.
#pragma once

#include <cstdint>

#include "plib/zeb/rect.h"

// The elevation the view shows, 0-2.
extern int map_elevation;
// The square words of each elevation (game/tile's layout), 10000 apiece.
extern uint32_t* map_squares[3];
// The map view's window (-1 while there is none), its buffer and its rectangle.
extern int map_window;
extern unsigned char* map_window_buffer;
extern Rect map_window_rect;

// Creates the map view's window at the top of the screen and starts the
// modules drawn in it; 0, or -1 with the failing step logged.
int iso_init(int unused);
// Ends them again and removes the window.
void iso_exit();

// Copies the rectangle of the map window to the screen.
void map_blit_rect(const Rect* rect);
// Redraws the rectangle of the view at the current elevation without copying
// it to the screen: floors, the hex overlay, the objects, the roofs and what
// lies over them. The editor's redraw first clears the rectangle to colour 0.
void map_redraw_rect(const Rect* rect);
void map_redraw_rect_editor(const Rect* rect);
// Scrolls the view by one step of 32 pixels across (dx) and 24 down (dy),
// each -1, 0 or 1, moving the buffer and redrawing only what comes into view.
// 0; -1 when no move is possible; -2 when called again within 33 ms.
int map_scroll(int dx, int dy);

// Makes the elevation current; 0, or -1 outside 0-2.
int map_set_elevation(int elevation);

// A change of map waiting for the game loop: map 0 none, -1 and -2 the world
// map in its two modes.
struct MapTransition {
    int map;
    int elevation;
    int tile;
    int rotation;
};

// The index of the map loaded.
int map_get_current_index();
// The first block of a map file, and the current map's header.
enum : int32_t {
    kMapVersionOld = 19,
    kMapVersion = 20,
    kMapFlagSaved = 0x1,  // a visited map's copy, not the fresh one
    kMapNameSize = 16,
    kMapReservedWords = 44,
};
struct MapHeader {
    int32_t version;
    char name[kMapNameSize];
    int32_t entering_tile;
    int32_t entering_elevation;
    int32_t entering_rotation;
    int32_t local_variable_count;
    int32_t script_index;  // plus 1; 0 or less: none
    int32_t flags;         // kMapFlagSaved; bits 1-3: elevation 0-2 stores no squares
    int32_t darkness;      // written as 1
    int32_t global_variable_count;
    int32_t index;
    uint32_t last_visit_time;
    int32_t reserved[kMapReservedWords];
};
static_assert(sizeof(MapHeader) == 236);

extern MapHeader map_header;

// Queues the change: 0, or -1 for NULL.
int map_set_transition(const MapTransition* transition);

// STUB: maps have not landed. The transition last queued (map 0: none), so
// that callers can be watched.
MapTransition& map_stub_pending_transition();

// STUB: maps have not landed. The index map_get_current_index answers, so
// that callers can be tried on any map.
extern int map_stub_current_index;
