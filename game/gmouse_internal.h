// What the game mouse's sources share: its state with the action menu and
// the five pictures composed in place, placing the hex cursor, the outline
// object's art and the tables of shape and mode art. Nothing outside
// game/gmouse*.cpp includes it.
#pragma once

#include <cstdint>

#include "game/gmouse.h"
#include "game/object_types.h"
#include "plib/zeb/rect.h"

struct CacheEntry;

// A picture held locked from init to exit and composed in place.
struct GmousePicture {
    int32_t fid;
    CacheEntry* handle;
    int32_t width;
    int32_t height;
    unsigned char* pixels;
};

enum {
    kGmousePictureMenu = 0,       // art 283
    kGmousePictureHover = 1,      // art 282
    kGmousePictureHitChance = 2,  // art 284
    kGmousePictureHex = 3,        // art 0
    kGmousePictureTextHex = 4,    // art 1
    kGmousePictureCount = 5,
    kGmouseMenuIconsMax = 9,
};

struct GmouseState {
    int32_t initialised;
    int32_t enabled;
    int32_t edge_scrolling;
    int32_t shape;
    CacheEntry* shape_handle;
    int32_t pending_shape;
    int32_t hex_cursor_made;
    Object* outline_object;
    Object* pointer_object;
    int32_t mode;
    int32_t last_x;
    int32_t last_y;
    uint32_t last_move_time;
    int32_t hover_shown;
    // Held by handle: an object destroyed meanwhile reads as none.
    ObjectHandle last_looked_at;
    ObjectHandle highlighted_item;
    int32_t item_highlight;
    int32_t busy_frame;
    uint32_t busy_frame_time;
    int32_t menu_icons[kGmouseMenuIconsMax];
    uint8_t menu_icon_count;
    uint8_t menu_selected;
    GmousePicture pictures[kGmousePictureCount];
};

extern GmouseState gmouse_state;

// The interface art of each cursor shape and of each mode's pointer.
extern const int gmouse_shape_art[kGmouseShapeCount];
extern const int gmouse_mode_art[kGmouseModeLast + 1];

// Moves the hex cursor under the view point: 0, or -1 off the grid or when
// the move fails; dirty gets the changed area.
int gmouse_place_hex_cursor(int x, int y, int elevation, Rect* dirty);
// Gives the outline object interface art index (0 the outline, 1 the text
// hex): 0 or -1.
int gmouse_set_outline_art(int index, Rect* dirty);
// The hover information of the current mode at the resting pointer.
void gmouse_draw_hover();
