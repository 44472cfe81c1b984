// The object layer: every object record, the per-tile lists that are at once
// the spatial index and the drawing order, creation, copying, movement and
// destruction, light and outline per object, the player and its mask; the
// queries, hit tests and seen marking over the lists; the drawing of objects
// into the map view and the casting of their light into the light grid.
// Records are game/object_types.h; tiles and the view are game/tile; the light
// grid is game/light.
//
// Operations that change what is drawn take a dirty rectangle last (may be
// NULL), which receives the area covered before and after the change. Results
// are 0 or -1 unless stated; -1 changes nothing (a NULL object, a tile
// outside 0-39999, an elevation outside 0-2, an object on no list).
#pragma once

#include <cstdint>
#include <vector>

#include "game/object_types.h"
#include "plib/zeb/rect.h"

// The player and the mask that cuts roofs and walls away around it; NULL
// outside obj_init .. obj_exit.
extern Object* obj_dude;
extern Object* obj_dude_mask;

// ---- Lifecycle ----

// Builds the drawing and light tables for the view buffer, starts the light
// grid and the floating texts, and creates the player and its mask. The grid
// and view (tile_init) must be set up first. 0, or -1 (also when started).
int obj_init(unsigned char* buffer, int width, int height, int pitch);
// Empties the map of every object but the permanent ones, the walked tiles
// and the light grid; resets the floating texts.
void obj_reset();
// Frees every object, the player and its mask included, and the tables.
void obj_exit();
// Forgets every tile list without freeing anything.
void obj_clear_tile_lists();

// ---- Records and handles ----

// A blank object (*out), or -1 when out is NULL or memory runs out.
int obj_allocate(Object** out);
// Frees the record alone and sets *obj to NULL; its handle resolves to NULL
// from then on.
void obj_free_record(Object** obj);
// The record's handle, kObjectHandleNone for NULL or a record not made by
// obj_allocate.
ObjectHandle obj_handle(const Object* obj);
// The live record of a handle, NULL once freed.
Object* obj_from_handle(ObjectHandle handle);

// A new object off the map with that art and prototype (-1: none), its type
// words, light, flags and script from the prototype; *out (may be NULL).
int obj_create(Object** out, int fid, int pid);
// obj_create with the prototype's art; -1 when the prototype is missing.
int obj_create_from_pid(Object** out, int pid);
// A duplicate with a new id and script and copies of every inventory item,
// in the source's tile list (lit as the source is) or off the map.
int obj_copy(Object** out, const Object* source);
// Removes the object from the game and frees it with its inventory, after
// its script's destroy procedure ran and its queued events went; -1 for a
// permanent object.
int obj_destroy(Object* obj, Rect* dirty);
// Destroys every item of the inventory (nested ones too) and empties it.
void obj_free_inventory(Inventory* inventory);
// Destroys every object on the lists but the permanent ones, without taking
// their light out.
void obj_remove_all();

// ---- Placement and movement ----

// Puts an object that is on no list (such as an item leaving an inventory)
// on a tile.
int obj_link_to_tile(Object* obj, int tile, int elevation, Rect* dirty);
// Takes an object off its list (its light out) and sets its tile to -1.
int obj_unlink_from_tile(Object* obj, Rect* dirty);
// Moves an object with a list to a tile. For the player this also follows
// exit grids, marks the tile walked, shows and hides roofs, brings the mask
// and changes the current elevation.
int obj_move_to_tile(Object* obj, int tile, int elevation, Rect* dirty);
// Takes the object off the grid and draws it with its frame's bottom centre
// at the view point.
int obj_move_to_screen_point(Object* obj, int x, int y, int elevation, Rect* dirty);
int obj_offset_by(Object* obj, int dx, int dy, Rect* dirty);
int obj_toggle_flat(Object* obj, Rect* dirty);
int obj_set_fid(Object* obj, int fid, Rect* dirty);
// -1 when the art cannot be had or the frame is not one of its frames.
int obj_set_frame(Object* obj, int frame, Rect* dirty);
// Next and previous frame, wrapping.
int obj_inc_frame(Object* obj, Rect* dirty);
int obj_dec_frame(Object* obj, Rect* dirty);
// -1 unless the rotation is 0-5.
int obj_set_rotation(Object* obj, int rotation, Rect* dirty);
int obj_turn_clockwise(Object* obj, Rect* dirty);
int obj_turn_counter_clockwise(Object* obj, Rect* dirty);
// The view rectangle of the current frame, one pixel wider on every side
// with an outline; {0, 0, 0, 0} when its art or tile cannot be had.
void obj_get_rect(const Object* obj, Rect* out);
// Shows the roof hidden over the player again.
void obj_restore_roof_under_dude();

// ---- Visibility, light and outline ----

// -1 unless hidden; the light goes back in.
int obj_show(Object* obj, Rect* dirty);
// -1 when hidden already; the light comes out and an outline is kept undrawn.
int obj_hide(Object* obj, Rect* dirty);
// Stores the light (radius held to 0-8, intensity to at most 0x10000) and
// turns it on; intensity <= 0 stores no light and turns it off.
int obj_set_light(Object* obj, int radius, int intensity, Rect* dirty);
int obj_turn_on_light(Object* obj, Rect* dirty);
int obj_turn_off_light(Object* obj, Rect* dirty);
// The light at the object's tile without the player's own, held to the
// ambient level .. 0x10000.
int obj_get_visible_light(const Object* obj);
// The light grid anew from every object on the tiles.
void obj_rebuild_all_light();
// -1 when the object has an outline colour already or may not be outlined.
int obj_set_outline(Object* obj, int outline, Rect* dirty);
int obj_clear_outline(Object* obj, Rect* dirty);
int obj_turn_on_outline(Object* obj, Rect* dirty);
int obj_turn_off_outline(Object* obj, Rect* dirty);
// Outlines (colour) every item lying on the elevation, or takes the outlines
// off again; dirty becomes the map view (NULL: the view is redrawn).
void obj_highlight_items_on(int elevation, int colour, Rect* dirty);
void obj_highlight_items_off(int elevation, Rect* dirty);
void obj_toggle_item_highlight(int elevation, Rect* dirty);
void obj_clear_all_outlines();
// Draws the walls and scenery of the current elevation see-through, or
// solid again; redraws the view with refresh.
void obj_toggle_wall_translucency(int refresh);

// ---- Queries ----

// The find functions share one cursor: any of them restarts or advances the
// one iteration. An object removed while the cursor stands before it is
// passed over, never visited freed.
Object* obj_find_by_id(int id);
// 1 when an object on the map, off it or in any inventory has the id, else
// 0. Leaves the find cursor alone.
int obj_id_in_use(int id);
// Sets used[id] for every object's id inside 0..used.size()-1. The records
// made and freed up to now count as seen by obj_take_id_changes.
void obj_mark_ids(std::vector<uint8_t>& used);
// What became of the records since the last obj_mark_ids or call: sets
// used[id] for the ids the records made since hold now, and freed[id] for
// the ids of those freed since (another record may hold the same id), inside
// the tables' sizes. false when too much has changed to keep: obj_mark_ids
// is needed again.
bool obj_take_id_changes(std::vector<uint8_t>& used, std::vector<uint8_t>& freed);
// The outermost holder of the object, NULL when it is not held.
Object* obj_top_owner(const Object* obj);
// Every object on the tiles, tile 0 first; art types the art manager hides
// are passed over. NULL at the end.
Object* obj_find_first();
Object* obj_find_next();
Object* obj_find_first_at_elevation(int elevation);
Object* obj_find_next_at_elevation();
Object* obj_find_first_at_tile(int elevation, int tile);
Object* obj_find_next_at_tile();
// Calls visit(object, context) for each object the two finds at the
// elevation give, in their order, without their cursor. visit must not add,
// move or remove objects nor change which art types are hidden.
void obj_visit_elevation(int elevation, void (*visit)(Object* obj, void* context), void* context);
// The count of non-hidden objects of the elevation and art type on the tile
// (-1: anywhere), with an array of them in list order in *out when nonzero
// (free it with obj_free_list); -1 when out is NULL or memory runs out.
int obj_list_of_type(int tile, int elevation, int type, Object*** out);
void obj_free_list(Object** list);
// The critter, scenery or wall that blocks a move into the tile (also a
// multi-hex one on a neighbour), or NULL; except is never it.
Object* obj_blocking_at(const Object* except, int tile, int elevation);
// The same for a line of fire: on the tile itself a no-block object stops it
// unless shots pass it.
Object* obj_shoot_blocking_at(const Object* except, int tile, int elevation);
// Like obj_blocking_at, but the first critter ever met this way is let pass
// once; after that every blocker is answered.
Object* obj_blocking_at_except_one_critter(const Object* except, int tile, int elevation);
// The first scenery or wall on the tile that stops light, or NULL.
Object* obj_scenery_blocking_at(const Object* except, int tile, int elevation);
// 1 when an object other than the mouse's hex cursor lies on the tile.
int obj_tile_is_occupied(int tile, int elevation);
// 0 when a scroll blocker lies on the tile (tiles 1-39999), else -1.
int obj_tile_has_scroll_blocker(int tile, int elevation);
// Hex distance between their tiles, one less for each multi-hex object, at
// least 0; 0 when either is NULL.
int obj_distance(const Object* a, const Object* b);
int obj_distance_from_tiles(const Object* a, int tile_a, const Object* b, int tile_b);
int obj_action_can_use(const Object* obj);
int obj_action_can_talk_to(const Object* obj);
// For scenery, whether its prototype's first subtype word has bit 2 set.
int obj_is_scenery_flagged(const Object* obj);
char* obj_get_name(const Object* obj);
char* obj_get_description(const Object* obj);
// The ObjectHit bits of the object for a view point, 0 when not under it.
int obj_hit_test(const Object* obj, int x, int y);
// The objects under the view point (of one art type, or -1: any) with their
// hit bits, in drawing order (the last is topmost), in *out; the count.
int obj_list_at_screen_point(int x, int y, int elevation, int type, ObjectHit** out);
void obj_free_hit_list(ObjectHit** list);

// The tiles the player walked on since the last marking, and marking the
// objects near them seen.
void obj_mark_tile_walked(int tile);
void obj_clear_walked_tiles();
void obj_mark_seen();

// ---- Drawing and light ----

// The objects of the elevation under the roofs, inside the dirty rectangle.
void obj_render_pre_roof(const Rect* dirty, int elevation);
// What is drawn over the roofs inside the dirty rectangle: outlines, the
// floating texts and the objects off the map.
void obj_render_post_roof(const Rect* dirty, int elevation);
void obj_render_object(Object* obj, const Rect* clip, int light);
void obj_render_outline(Object* obj, const Rect* clip);
// Draws one frame with its top-left at (x, y) inside the clip.
void obj_draw_art_at(int fid, int frame, int rotation, int x, int y, const Rect* clip, int light);
// Adds (remove 0) or subtracts (remove 1) the object's light in the light
// grid; dirty gets the lit area. -1 when it has none to cast.
int obj_light_cast(Object* obj, int remove, Rect* dirty);

// Copies the non-zero pixels to (x, y) of the destination, each darkened to
// the 16.16 light (colour_intensity_table row, level light >> 9 held to
// 0-128); colours 229-255, the cycling ranges, are copied unchanged.
void obj_blit_lit(const unsigned char* src, int width, int height, int src_pitch,
                  unsigned char* dst, int x, int y, int dst_pitch, int light);
// Each non-zero pixel s blended over the pixel d under it,
// blend[level[s] * 256 + d], and then lit.
void obj_blit_translucent_lit(const unsigned char* src, int width, int height, int src_pitch,
                              unsigned char* dst, int x, int y, int dst_pitch, int light,
                              const unsigned char* blend, const unsigned char* level);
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
// The non-zero pixels onto every other destination pixel, the pattern moving
// by one each row.
void obj_blit_dithered(const unsigned char* src, int width, int height, int src_pitch,
                       unsigned char* dst, int x, int y, int dst_pitch);

// ---- Stored objects ----
// Objects in map files and the player in save slots: a 72-byte record, the
// type block of game/proto and the inventory stacks after it, recursively.
// All 0 or -1 at the first error.

struct XFile;

// The objects block of the current map: every saved object of the three
// elevations in tile and list order.
int obj_save(XFile* file);
// Reads an objects block into the tile lists; objects read before an error
// stay there.
int obj_load(XFile* file);
int obj_write_record(Object* obj, XFile* file);
// The record and type block into obj, with the repairs of fresh maps.
int obj_read_record(Object* obj, XFile* file);
// The object and its inventory; a not-saved object writes nothing, a
// not-saved item inside an inventory fails the write.
int obj_save_object(XFile* file, Object* obj);
// One stack's item and, recursively, its own inventory, into out: 0, -1, or
// -2 for an item whose art does not exist (read past and freed). Elevation
// -1 keeps the stored ones.
int obj_read_inventory_item(XFile* file, InventoryItem* out, int elevation, Object* owner);
// The player block of a save slot: the player and the view's centre tile.
int obj_save_dude(XFile* file);
int obj_load_dude(XFile* file);
// Brings the art of the objects just loaded and of the map's squares into
// the art cache (elevations whose flag bit 1 << (elevation + 1) is set
// have no squares).
void obj_preload_art(int map_flags);

// Swaps gory critter death art for plain death art by the violence level.
void obj_apply_violence_filter(int* fid);
// The violence level the filter uses, read once by a reader of many
// objects; -1: read "violence_level" of "preferences" on every call.
void obj_cache_violence_level(int level);
