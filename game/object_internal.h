// Shared by the object module's own sources (game/object*.cpp) and nothing
// else: the per-tile lists and their nodes, the find cursor's hook, an
// object's locked frame and where it lies in the view, and the render grid.
#pragma once

#include <cstdint>
#include <vector>

#include "game/art.h"
#include "game/object_types.h"
#include "plib/zeb/rect.h"

struct ObjectListNode {
    Object* object;
    ObjectListNode* next;
};

enum {
    kObjTileCount = 40000,
    kObjElevationCount = 3,
};

// One list per tile, sorted by elevation, flatness and sprite position; and
// the list of objects off the map that are held by no inventory.
extern ObjectListNode* obj_tile_lists[kObjTileCount];
extern ObjectListNode* obj_off_map_list;
// One bit a tile, set exactly while its list holds a node, so that walks of
// the whole map step over its empty stretches a word at a time.
extern uint64_t obj_tile_used[(kObjTileCount + 63) / 64];
// The first tile at or after from whose list holds a node; kObjTileCount
// when there is none.
int obj_next_used_tile(int from);

inline bool obj_tile_ok(int tile) { return tile >= 0 && tile < kObjTileCount; }
inline bool obj_elevation_ok(int elevation) { return elevation >= 0 && elevation < kObjElevationCount; }
inline int obj_art_type(int fid) { return (fid >> 24) & 0x0F; }
inline bool obj_has_outline(const Object* obj) { return (obj->outline & kOutlineColourMask) != 0; }

// Nodes are allocated empty (-1 when out is NULL or memory runs out) and
// freed alone; *node becomes NULL.
int obj_node_allocate(ObjectListNode** out);
void obj_node_free(ObjectListNode** node);
// Puts the node into its object's tile list in drawing order (by elevation,
// flat before the rest, then by the sprite's position; equals keep their
// order), or at the head of the off-map list for tile -1. Nothing else
// changes: a reader of stored objects links its records with this.
void obj_node_insert(ObjectListNode* node);
// The object's node and the one before it in its list (NULL at the head):
// 0, or -1 when the object is on no list.
int obj_node_find(const Object* obj, ObjectListNode** node, ObjectListNode** prev);
// Destroys the node's object with its inventory, after its script's destroy
// procedure ran and its queued events went, and frees the node; the node is
// unlinked after prev (NULL: the head of its list) unless prev is the node
// itself (a node made for an object on no list). -1 for a permanent object,
// which stays as it was.
int obj_node_destroy(ObjectListNode* node, ObjectListNode* prev);

// Objects read from a file keep their stored ids, which what was stored
// with them names (queued events, the fight's records): any other object
// holding one of those ids below the player's takes a new one (only those
// never saved, when unsaved_only), its script's owner id with it.
void obj_renumber_clashing(const std::vector<Object*>& read, bool unsaved_only);

// Every node leaving a list passes here first, so that the find cursor is
// never left standing on it (object_query.cpp).
void obj_find_cursor_leave(const ObjectListNode* node);

// The object's art locked with one frame of it, for as long as this lives.
// Not ok() when the art cannot be locked or has no such frame or rotation.
struct ObjectFrame {
    CacheEntry* handle = nullptr;
    Art* art = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;

    ObjectFrame(int fid, int frame, int rotation);
    ~ObjectFrame();
    ObjectFrame(const ObjectFrame&) = delete;
    ObjectFrame& operator=(const ObjectFrame&) = delete;
    bool ok() const { return pixels != nullptr; }
};

// Where the frame is drawn for the object: at its screen position when it is
// off the map, else bottom-centred on its tile's anchor moved by the art's
// shift for the rotation and the object's offsets. false when the tile lies
// off the grid.
bool obj_sprite_rect(const Object* obj, const ObjectFrame& frame, int rotation, Rect* out);

// The render grid (object_render.cpp): cells of 32 x 12 pixels over the view
// and 320 pixels beyond it sideways and 240 above and below, each with the
// tile offset of its point from the tile at the grid's top-left point. In
// drawing order (ascending offset) for the parity of the view's centre tile.
struct ObjectRenderCell {
    int offset;
    int column;
    int row;
};
const ObjectRenderCell* obj_render_cells(int* count);

// Set-up and tear-down of the drawing and light tables, from obj_init and
// obj_exit: 0 or -1.
int obj_render_init(unsigned char* buffer, int width, int height, int pitch);
void obj_render_exit();
// A record about to be freed is dropped from the outlines drawn next.
void obj_render_forget(const Object* obj);
