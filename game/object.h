// The object layer: the player and its see-through mask, the queries the map
// view asks of the tile lists, the two render passes over the map window and
// the pixel copies that objects, floors, roofs and the hex overlay are drawn
// with. Records are game/object_types.h; tiles and the view are game/tile.
#pragma once

#include "game/object_types.h"
#include "plib/zeb/rect.h"

// The player and the mask that cuts roofs and walls away around it; NULL
// until they are created.
extern Object* obj_dude;
extern Object* obj_dude_mask;

// 0 when a scroll blocker lies on the tile at that elevation, else -1.
int obj_tile_has_scroll_blocker(int tile, int elevation);
// The object that blocks a move into the tile (except is never it), or NULL.
Object* obj_blocking_at(const Object* except, int tile, int elevation);
// 1 when an object other than the mouse's cursor objects lies on the tile.
int obj_tile_is_occupied(int tile, int elevation);

// The objects of the elevation under the roofs, inside the dirty rectangle.
void obj_render_pre_roof(const Rect* dirty, int elevation);
// What is drawn over the roofs inside the dirty rectangle: outlines, the
// floating texts and the objects off the map.
void obj_render_post_roof(const Rect* dirty, int elevation);

// Copies the non-zero pixels to (x, y) of the destination, each darkened to
// the 16.16 light (colour_intensity_table row, level light >> 9 held to
// 0-128); colours 229-255, the cycling ranges, are copied unchanged.
void obj_blit_lit(const unsigned char* src, int width, int height, int src_pitch,
                  unsigned char* dst, int x, int y, int dst_pitch, int light);
// Each non-zero pixel lit as above; where the mask pixel m (a weight, held to
// at most 128) is not 0, the lit pixel at weight m is mixed with the pixel
// under it at weight 128 - m.
void obj_blit_masked_lit(const unsigned char* src, int width, int height, int src_pitch,
                         unsigned char* dst, int dst_pitch, const unsigned char* mask,
                         int mask_pitch, int light);
// Every source pixel s, zero included, turns the pixel d under it into
// blend[level[s] * 256 + d].
void obj_blit_translucent(const unsigned char* src, int width, int height, int src_pitch,
                          unsigned char* dst, int x, int y, int dst_pitch,
                          const unsigned char* blend, const unsigned char* level);
