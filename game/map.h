// The map: the map view's window with its redraw and scroll, the floor and
// roof squares of the three elevations and the current elevation. The grid
// and the drawing of the view are game/tile; objects are game/object.
#pragma once

#include <cstdint>

struct XFile;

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

enum : int32_t {
    // The flag of an elevation that stores no squares.
    kMapFlagElevationEmptyShift = 1,
    // Variable counts above this are refused as unreadable.
    kMapMaxVariables = 1 << 20,
};

extern MapHeader map_header;
// The map variables and the map scripts' local-variable pool.
extern int32_t* map_global_vars;
extern int map_global_vars_count;
extern int32_t* map_local_vars;
extern int map_local_vars_count;
// The current map script's id, -1 for none.
extern int map_script_id;

// Frees both variable arrays and resets what the map view draws.
void iso_reset();

int map_init();
void map_reset();
void map_exit();

// Loads the map of the file name (its saved copy when there is one); names
// longer than a header's name field are refused. 0 or -1.
int map_load(const char* name);
// Loads the map of the world map's entry and starts its music.
int map_load_by_index(int map_index);
// Loads a saved copy ("name.sav") and ages what lived on it meanwhile.
int map_load_saved(const char* name);
// Reads a map from an open file; the read-progress callback is removed on
// every way out. 0 or -1.
int map_load_file(XFile* file);
// Saves the current map as its working copy; flags bit 0: the player is
// leaving it. 0 or -1.
int map_save_in_game(int flags);
// Writes the current map under its header name: 0 or -1.
int map_save();
int map_save_file(XFile* file);
// Empties the current map.
void map_new_map();
// 1 when the last map_load or map_load_file could not read its map (missing,
// cut short or damaged) and left the empty map behind, else 0.
int map_load_unreadable();
// Tells the player that the map could not be loaded, in a box that waits
// for an answer.
void map_tell_unreadable();

// Queues the change: 0, or -1 for NULL.
int map_set_transition(const MapTransition* transition);
// Carries out a queued change: 0. When the map it leads to cannot be read
// the player is told and the party goes back to where it stood, or, with
// nowhere to go back to, the game ends at the main menu.
int map_process_transition();
// The transition waiting, map 0 for none.
MapTransition* map_pending_transition();
void map_set_entrance_override(int elevation, int tile, int rotation);
void map_set_start_position(int tile, int elevation, int rotation);

// 1 when processing was running, 0 when already paused.
int map_pause_processing();
void map_resume_processing();
int map_processing_paused();
int map_get_current_index();
int map_elevation_is_empty(int elevation);

int map_set_global_var(int index, int value);
int map_get_global_var(int index);
int map_set_local_var(int index, int value);
int map_get_local_var(int index);
// Index of the first of count new zeroed local variables, or -1 (the pool
// as it was) for a negative count, an overflowing sum or no memory.
int map_alloc_local_vars(int count);

char* map_get_elevation_name(int map_index, int elevation);
char* map_get_area_name(int map_index);
// Any text of the map message list by its number (getmsg's stand-in text when
// there is none).
char* map_message_text(int number);
char* map_copy_area_name(int map_index);
char* map_get_current_area_name();
int map_get_current_area();
int map_common_area(int map_a, int map_b);
int map_same_saved_area(int map_a, int map_b);

// "maps\name", or the name itself when it starts with a backslash.
const char* map_path(const char* name);
