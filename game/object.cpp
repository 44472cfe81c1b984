/*
 * Keeps the records of the game's objects, the handles and ids they are known by, and a sorted
 * list of them for each map tile, with one more list for those off the map. A record comes from
 * obj_allocate, is placed through a list node and ends in destroy_record, which runs its script's
 * destroy procedure before the memory goes. A record's tile picks its list and its elevation,
 * offsets and flat flag order it there, so code that changes these unlinks the node first and
 * inserts it again afterwards. Light likewise leaves the grid before a move and returns after it.
 * Changes report the screen area to redraw through an optional rectangle.
 */
#include "game/object.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "game/art.h"
#include "game/combat.h"
#include "game/gmouse.h"
#include "game/interact.h"
#include "game/item.h"
#include "game/light.h"
#include "game/main.h"
#include "game/map.h"
#include "game/object_internal.h"
#include "game/party.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/scripts.h"
#include "game/textobj.h"
#include "game/tile.h"
#include "game/worldmap.h"
#include "plib/debug.h"
#include "plib/memory.h"
#include "plib/screen.h"

Object* obj_dude = nullptr;
Object* obj_dude_mask = nullptr;
ObjectListNode* obj_tile_lists[kObjTileCount];
ObjectListNode* obj_off_map_list = nullptr;
// One bit for each tile, set by obj_node_insert and cleared by unlink_node when the tile's list
// runs empty, so that walks can skip bare tiles. Tile 130 is bit 2 of word 2.
uint64_t obj_tile_used[(kObjTileCount + 63) / 64];

// Gives the first tile at or after from whose bit is set, or kObjTileCount when there is none. The
// bits are read afresh on each call, so a loop may empty lists as it goes.
int obj_next_used_tile(int from) {
    if (from < 0) from = 0;
    if (from >= kObjTileCount) return kObjTileCount;
    int word = from / 64;
    // Drops the bits of tiles before from: for 70 the word is 1 and its lowest 6 bits, tiles 64 to
    // 69, are masked out.
    uint64_t bits = obj_tile_used[word] & (~uint64_t{0} << (from % 64));
    constexpr int kWords = (kObjTileCount + 63) / 64;
    while (bits == 0) {
        if (++word == kWords) return kObjTileCount;
        bits = obj_tile_used[word];
    }
    // The loop ends only with a bit set, which __builtin_ctzll needs: its result for 0 is
    // undefined.
    return word * 64 + __builtin_ctzll(bits);
}

namespace {

constexpr int kMaxLightRadius = 8;
constexpr int kMaskArtIndex = 2;
constexpr int kPlayerLightRadius = 4;
constexpr int kHighlightColour = 16;
constexpr int kInterfaceBarHeight = 100;
// The player and its mask are never saved, never freed between maps, never
// drawn until shown and let light through.
constexpr uint32_t kPlayerFlags = kObjectHidden | kObjectNoSave | kObjectPermanent | kObjectLightPasses;

// The render kinds a prototype may ask for, the first one found winning.
constexpr uint32_t kRenderKindPriority[] = {kObjectRenderPlain, kObjectRenderWall,  kObjectRenderCyan,
                                            kObjectRenderWhite, kObjectRenderYellow, kObjectRenderRed};
// Prototype flags an object takes over as they are.
constexpr uint32_t kCopiedProtoFlags =
    kObjectNoBlock | kObjectMultiHex | kObjectLightPasses | kObjectShotPasses | kObjectWallEdge | kObjectNoOutline;

bool g_started = false;
bool g_items_highlighted = false;
bool g_walls_translucent = false;

// The square the player last stood in and whether it had a roof; -1 while
// there is none, and then its roof flags count as those of any square.
struct RoofMemory {
    int column;
    int row;
    int elevation;
    bool empty;
};
// Marked empty so that the first step onto a map does not try to show a roof at square -1.
constexpr RoofMemory kNoRoofMemory = {-1, -1, -1, true};
RoofMemory g_roof = kNoRoofMemory;

// Handles are never reused, so that a stale one can never name a new record.
std::unordered_map<const Object*, ObjectHandle> g_handle_of;
std::unordered_map<ObjectHandle, Object*> g_record_of;
ObjectHandle g_next_handle = 1;
// What obj_take_id_changes has not yet reported: the records made since its
// last look, whose ids may come from a file, and the ids of those freed.
// Past kIdChangesMost the changes are dropped and every id is marked again.
std::vector<ObjectHandle> g_made_since;
std::vector<int32_t> g_freed_ids;
// Once set, it stays so until obj_mark_ids has marked every id afresh.
bool g_id_changes_lost = false;
constexpr size_t kIdChangesMost = 65536;

// The list follows from the tile the record holds now, so the tile must not change while a node is
// linked.
ObjectListNode** list_head_of(const Object* obj) {
    return obj_tile_ok(obj->tile) ? &obj_tile_lists[obj->tile] : &obj_off_map_list;
}

void unlink_node(ObjectListNode* node, ObjectListNode* prev) {
    // A search in progress may stand on this node, and must move off before its next pointer is
    // cleared.
    obj_find_cursor_leave(node);
    if (prev != nullptr) {
        prev->next = node->next;
    } else {
        ObjectListNode** head = list_head_of(node->object);
        // Without prev the node ought to be the head; when it is not, the list is left as it was.
        if (*head == node) {
            *head = node->next;
            // The off-map list has no bit in obj_tile_used, and its objects' tiles would index
            // outside the array.
            if (*head == nullptr && head != &obj_off_map_list) {
                const int tile = node->object->tile;
                obj_tile_used[tile / 64] &= ~(uint64_t{1} << (tile % 64));
            }
        }
    }
    node->next = nullptr;
}

void join(Rect* dirty, const Rect& r) {
    if (dirty != nullptr) rect_union(dirty, &r, dirty);
}

// Takes the object's light out of (remove 1) or puts it into the grid; r
// gets the area touched, or the object's own rectangle when it has no light
// there.
void cast_or_measure(Object* obj, int remove, Rect* r) {
    if (obj_light_cast(obj, remove, r) != 0 && r != nullptr) obj_get_rect(obj, r);
}

// The vertical, then horizontal sprite position that orders a tile's list.
struct SortKey {
    int y;
    int x;
};

// Without art the shift counts as 0 and the object's own offsets alone order it.
SortKey sort_key_of(const Object* obj, const Art* art) {
    int shift_x = 0;
    int shift_y = 0;
    if (art != nullptr) art_frame_rotation_shift(art, obj->rotation, &shift_x, &shift_y);
    return {obj->y_offset + shift_y, obj->x_offset + shift_x};
}

// Height on the screen decides first, and x only between equals: (y 3, x 9) comes before (y 4, x
// 0).
bool key_less(const SortKey& a, const SortKey& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; }

// The records being destroyed: their destroy procedures run while they are
// on no list, and may ask for them to be destroyed again.
std::vector<const Object*> g_going;

bool going(const Object* obj) { return std::find(g_going.begin(), g_going.end(), obj) != g_going.end(); }

// Its events, inventory and place on a list, as its destroy procedure may
// have given them to it again.
void strip_record(Object* obj) {
    if ((obj->flags & kObjectQueued) != 0) queue_remove_object_events(obj);
    obj_free_inventory(&obj->inventory);
    ObjectListNode* node = nullptr;
    ObjectListNode* prev = nullptr;
    if (obj_node_find(obj, &node, &prev) == 0) {
        unlink_node(node, prev);
        obj_node_free(&node);
    }
}

// Destroys a record that is on no list: its queued events, inventory and
// script go first. Permanence is the caller's test. Asked again while its
// destroy procedure runs, it does nothing: the first call frees it.
void destroy_record(Object* obj) {
    if (going(obj)) return;
    // Entered before the inventory and the script are touched, as their destroy procedures may ask
    // for this same record again.
    g_going.push_back(obj);
    if ((obj->flags & kObjectQueued) != 0) queue_remove_object_events(obj);
    obj_free_inventory(&obj->inventory);
    if (obj->script_id != -1) {
        exec_script_proc(obj->script_id, kScriptProcDestroy);
        strip_record(obj);
        // Tested again because the destroy procedure may have removed the script itself.
        if (obj->script_id != -1) scr_remove(obj->script_id);
    }
    // Searched for afresh, as destructions nested in this one use the same vector and may move its
    // storage. The entry has to go: a new record could get the same address, and would then count
    // as being destroyed already.
    g_going.erase(std::find(g_going.begin(), g_going.end(), obj));
    obj_free_record(&obj);
}

// Visits the objects on tiles, not those off the map or in inventories. The next pointer is read
// after the visit, so visit must not unlink or free the node it is given.
template <typename Visit>
void for_each_on_tiles(Visit visit) {
    for (int t = obj_next_used_tile(0); t < kObjTileCount; t = obj_next_used_tile(t + 1)) {
        for (ObjectListNode* n = obj_tile_lists[t]; n != nullptr; n = n->next) visit(n->object);
    }
}

// The items lying on the elevation, held by no one.
template <typename Visit>
void for_each_item_lying(int elevation, Visit visit) {
    for_each_on_tiles([&](Object* obj) {
        if (obj->elevation == elevation && obj_art_type(obj->fid) == kArtTypeItems && obj->owner == nullptr) {
            visit(obj);
        }
    });
}

// Highlighting can change items anywhere in view, so the area is the whole screen above the
// interface bar. A caller that passes no rectangle gets the display refreshed at once instead.
void highlight_dirty(Rect* dirty) {
    if (dirty != nullptr) {
        *dirty = {0, 0, screen_rect.right, screen_rect.bottom - kInterfaceBarHeight};
    } else {
        tile_refresh_display();
    }
}

// Exit grids on the player's new tile queue the change of map they lead to.
void follow_exit_grids(int tile, int elevation) {
    for (ObjectListNode* n = obj_tile_lists[tile]; n != nullptr; n = n->next) {
        const Object* grid = n->object;
        if (grid->elevation != elevation || obj_art_type(grid->fid) != kArtTypeMisc ||
            !pid_is_exit_grid(grid->pid)) {
            continue;
        }
        const ExitGridObjectData& exit = grid->data.misc.exit_grid;
        MapTransition transition = {exit.destination_map, exit.destination_elevation, exit.destination_tile,
                                    exit.destination_rotation};
        map_set_transition(&transition);
        wmMapSetEntranceState(transition.map, transition.elevation, 1);
    }
}

// Shows the roof the player left and hides the one over the square entered,
// unless both have a roof alike.
void follow_roofs(int tile, int elevation, Rect* dirty) {
    // A square covers two by two tiles: tile column 7 and row 5 lie in square column 3 and row 2.
    const int column = (tile % kTileGridWidth) / 2;
    const int row = (tile / kTileGridWidth) / 2;
    if (column == g_roof.column && row == g_roof.row && elevation == g_roof.elevation) return;
    const uint32_t* squares = map_squares[elevation];
    const uint32_t word = squares[row * kSquareGridWidth + column];
    const int roof = art_id(kArtTypeTiles, static_cast<int>((word & kSquareRoofIndexMask) >> kSquareRoofIndexShift),
                            0, 0, 0);
    const bool empty = roof == art_id(kArtTypeTiles, kSquareNoRoof, 0, 0, 0);
    // A step counts as a change when only one of the two squares has a roof, or when both have the
    // same state but different roof flags.
    bool changed = empty != g_roof.empty;
    // The memory starts at column -1, which would index in front of the squares.
    if (!changed && g_roof.column >= 0) {
        const uint32_t remembered = squares[g_roof.row * kSquareGridWidth + g_roof.column];
        changed = (word & kSquareRoofFlagsMask) != (remembered & kSquareRoofFlagsMask);
    }
    if (changed) {
        if (!g_roof.empty) tile_fill_roof(g_roof.column, g_roof.row, elevation, 1);
        if (!empty) tile_fill_roof(column, row, elevation, 0);
        // No area is taken back from tile_fill_roof, so the whole screen is joined.
        join(dirty, screen_rect);
    }
    // Stored even when no roof changed, so that the next step is compared with the square just
    // entered.
    g_roof = {column, row, elevation, empty};
}

// Runs change between two measurements and reports the union of both rectangles, so the old
// picture is wiped as well as the new one drawn. It returns 0 for its callers to pass on.
int set_and_measure(Object* obj, Rect* dirty, auto change) {
    Rect before;
    obj_get_rect(obj, &before);
    change();
    if (dirty != nullptr) {
        obj_get_rect(obj, dirty);
        rect_union(dirty, &before, dirty);
    }
    return 0;
}

}  // namespace

// ---- Lifecycle ----

int obj_init(unsigned char* buffer, int width, int height, int pitch) {
    // A second start without obj_exit is refused, as it would drop the lists and the player's
    // record.
    if (g_started) return -1;
    obj_clear_tile_lists();
    obj_off_map_list = nullptr;
    if (obj_render_init(buffer, width, height, pitch) != 0) return -1;
    light_init();
    text_object_init(buffer, width, height);
    g_roof = kNoRoofMemory;
    g_started = true;

    // The render and light parts are started above because creating the player already measures it
    // and casts light.
    obj_create(&obj_dude, art_id(kArtTypeCritters, art_default_critter, 0, 0, 0), kPidPlayer);
    obj_dude->flags |= kPlayerFlags;
    obj_set_light(obj_dude, kPlayerLightRadius, kLightMaxLevel, nullptr);
    if (partyMemberAdd(obj_dude) == -1) {
        debug_printf("\n  Error: Can't add Player into party!");
        std::exit(1);
    }
    // With a prototype id of -1, obj_create stops early: the mask gets no prototype data and no
    // script.
    obj_create(&obj_dude_mask, art_id(kArtTypeInterface, kMaskArtIndex, 0, 0, 0), -1);
    obj_dude_mask->flags |= kPlayerFlags;
    return 0;
}

// Empties the map but keeps the player and its mask, whose permanent flag makes obj_node_destroy
// refuse them. The light grid is cleared as a whole, since obj_remove_all does not take out each
// object's light.
void obj_reset() {
    text_object_reset();
    obj_remove_all();
    obj_clear_walked_tiles();
    light_reset();
}

void obj_exit() {
    if (!g_started) return;
    // Without the permanent flag obj_remove_all frees the player and the mask too; the two
    // pointers are cleared only after that.
    if (obj_dude != nullptr) obj_dude->flags &= ~kObjectPermanent;
    if (obj_dude_mask != nullptr) obj_dude_mask->flags &= ~kObjectPermanent;
    obj_remove_all();
    obj_dude = nullptr;
    obj_dude_mask = nullptr;
    text_object_exit();
    obj_render_exit();
    light_reset();
    g_items_highlighted = false;
    g_walls_translucent = false;
    g_started = false;
}

// Resets the heads and bits without freeing a node, so the lists have to be empty or nodes would
// leak. The off-map list is not touched.
void obj_clear_tile_lists() {
    std::fill(std::begin(obj_tile_lists), std::end(obj_tile_lists), nullptr);
    std::fill(std::begin(obj_tile_used), std::end(obj_tile_used), 0);
}

// ---- Records, handles and nodes ----

int obj_allocate(Object** out) {
    if (out == nullptr) return -1;
    Object* obj = static_cast<Object*>(internal_malloc(sizeof(Object)));
    if (obj == nullptr) return -1;
    std::memset(obj, 0, sizeof *obj);
    // After the zeroing, -1 marks the fields where 0 could be a real tile, id or index.
    obj->id = -1;
    obj->tile = -1;
    obj->cid = -1;
    obj->script_id = -1;
    obj->script_index = -1;
    obj->data.critter.combat.who_hit_me_cid = -1;
    const ObjectHandle handle = g_next_handle;
    g_next_handle = g_next_handle == INT32_MAX ? 1 : g_next_handle + 1;
    g_handle_of[obj] = handle;
    g_record_of[handle] = obj;
    if (g_made_since.size() < kIdChangesMost) {
        g_made_since.push_back(handle);
    } else {
        g_id_changes_lost = true;
    }
    *out = obj;
    return 0;
}

// Takes the record out of both handle maps, notes its id as freed and releases it. It neither
// unlinks the object nor frees its inventory; destroy_record and its callers do that first.
void obj_free_record(Object** obj) {
    if (obj == nullptr || *obj == nullptr) return;
    auto it = g_handle_of.find(*obj);
    if (it != g_handle_of.end()) {
        g_record_of.erase(it->second);
        g_handle_of.erase(it);
        // A negative id stands for none and is not reported as freed.
        if ((*obj)->id >= 0) {
            if (g_freed_ids.size() < kIdChangesMost) {
                g_freed_ids.push_back((*obj)->id);
            } else {
                g_id_changes_lost = true;
            }
        }
    }
    // The render and script parts drop what they hold on the object while the pointer is still
    // valid.
    obj_render_forget(*obj);
    scr_forget_object(*obj);
    internal_free(*obj);
    *obj = nullptr;
}

// Every record made by obj_allocate is registered until it is freed: on the
// map, off it and in inventories alike.
int obj_id_in_use(int id) {
    for (const auto& [obj, handle] : g_handle_of) {
        if (obj->id == id) return 1;
    }
    return 0;
}

// Marks the id of each registered record that falls inside used, without clearing marks already
// there. The noted changes are then dropped, so obj_take_id_changes reports only what comes after
// this call.
void obj_mark_ids(std::vector<uint8_t>& used) {
    for (const auto& [obj, handle] : g_handle_of) {
        if (obj->id >= 0 && static_cast<size_t>(obj->id) < used.size()) used[static_cast<size_t>(obj->id)] = 1;
    }
    g_made_since.clear();
    g_freed_ids.clear();
    g_id_changes_lost = false;
}

// Reports ids taken and given up since the last look, at the cost of the changes instead of all
// records. When it returns false, the caller has to fall back on obj_mark_ids. One id can be
// marked in both vectors, when its old holder was freed and a new record got it.
bool obj_take_id_changes(std::vector<uint8_t>& used, std::vector<uint8_t>& freed) {
    if (g_id_changes_lost) return false;
    for (ObjectHandle handle : g_made_since) {
        auto it = g_record_of.find(handle);
        // Made and freed again since the last look: its id, if it had one, is among g_freed_ids.
        if (it == g_record_of.end()) continue;
        // Read now and not when the record was made, as obj_allocate leaves the id at -1 and it is
        // set later.
        const int32_t id = it->second->id;
        if (id >= 0 && static_cast<size_t>(id) < used.size()) used[static_cast<size_t>(id)] = 1;
    }
    for (int32_t id : g_freed_ids) {
        if (static_cast<size_t>(id) < freed.size()) freed[static_cast<size_t>(id)] = 1;
    }
    g_made_since.clear();
    g_freed_ids.clear();
    return true;
}

// Gives a new id to each registered object outside read that shares one with an object in it, so
// the objects read keep theirs. With unsaved_only, just the objects marked kObjectNoSave give way.
void obj_renumber_clashing(const std::vector<Object*>& read, bool unsaved_only) {
    std::unordered_set<int32_t> ids;
    std::unordered_set<const Object*> from_file;
    for (const Object* obj : read) {
        ids.insert(obj->id);
        from_file.insert(obj);
    }
    std::vector<Object*> clashing;
    for (const auto& [obj, handle] : g_handle_of) {
        // Ids below 0 mean none, and those from kObjectIdPlayer up are left as they are.
        if (from_file.count(obj) != 0 || obj->id < 0 || obj->id >= kObjectIdPlayer || ids.count(obj->id) == 0) continue;
        if (unsaved_only && (obj->flags & kObjectNoSave) == 0) continue;
        clashing.push_back(const_cast<Object*>(obj));
    }
    for (Object* obj : clashing) {
        const int id = new_obj_id();
        // No id is left: the remaining objects keep their clashing ones.
        if (id == -1) return;
        debug_printf("\nobj: id %d is a stored object's: the object that held it takes id %d", obj->id, id);
        ScriptRecord* record = nullptr;
        // The script record names its owner by id and has to follow the change, but only if it
        // named this object before.
        if (obj->script_id != -1 && scr_ptr(obj->script_id, &record) == 0 && record->owner_id == obj->id) {
            record->owner_id = id;
        }
        obj->id = id;
    }
}

// The pointer serves as a key and is not read, so a record freed meanwhile gives kObjectHandleNone
// unless its address is in use again.
ObjectHandle obj_handle(const Object* obj) {
    auto it = g_handle_of.find(obj);
    return it == g_handle_of.end() ? kObjectHandleNone : it->second;
}

Object* obj_from_handle(ObjectHandle handle) {
    auto it = g_record_of.find(handle);
    return it == g_record_of.end() ? nullptr : it->second;
}

int obj_node_allocate(ObjectListNode** out) {
    if (out == nullptr) return -1;
    ObjectListNode* node = static_cast<ObjectListNode*>(internal_malloc(sizeof(ObjectListNode)));
    if (node == nullptr) return -1;
    node->object = nullptr;
    node->next = nullptr;
    *out = node;
    return 0;
}

void obj_node_free(ObjectListNode** node) {
    if (node == nullptr || *node == nullptr) return;
    internal_free(*node);
    *node = nullptr;
}

// Keeps a tile's list ordered by elevation, then flat objects before the others, then by sort key.
// An object equal to others goes behind them. Off the map there is no order and the node goes to
// the front.
void obj_node_insert(ObjectListNode* node) {
    Object* obj = node->object;
    if (!obj_tile_ok(obj->tile)) {
        node->next = obj_off_map_list;
        obj_off_map_list = node;
        return;
    }
    CacheEntry* handle = nullptr;
    const Art* art = art_lock(obj->fid, &handle);
    const SortKey key = sort_key_of(obj, art);
    if (art != nullptr) art_unlock(handle);
    const bool flat = (obj->flags & kObjectFlat) != 0;

    // link points at the pointer to change, either the head or a next field, so inserting at the
    // front needs no case of its own.
    ObjectListNode** link = &obj_tile_lists[obj->tile];
    for (; *link != nullptr; link = &(*link)->next) {
        const Object* other = (*link)->object;
        if (other->elevation > obj->elevation) break;
        if (other->elevation < obj->elevation) continue;
        const bool other_flat = (other->flags & kObjectFlat) != 0;
        // Flat objects form the first group of an elevation: a flat one stops at the first that is
        // not, and one that is not flat passes over them all.
        if (flat && !other_flat) break;
        if (flat != other_flat) continue;
        CacheEntry* other_handle = nullptr;
        const Art* other_art = art_lock(other->fid, &other_handle);
        // An object whose art cannot be locked has no key to compare, and is passed over.
        if (other_art == nullptr) continue;
        const SortKey other_key = sort_key_of(other, other_art);
        art_unlock(other_handle);
        // Strictly less: among keys with y 0, 4 and 9 and the same x, a new 4 lands between the
        // old 4 and the 9.
        if (key_less(key, other_key)) break;
    }
    node->next = *link;
    *link = node;
    obj_tile_used[obj->tile / 64] |= uint64_t{1} << (obj->tile % 64);
}

// Looks only through the list that the object's tile selects, and returns -1 when it is not there,
// as with an object held in an inventory. prev becomes null for the head. Both results are
// optional and stay unchanged on failure.
int obj_node_find(const Object* obj, ObjectListNode** node, ObjectListNode** prev) {
    if (obj == nullptr) return -1;
    ObjectListNode* before = nullptr;
    for (ObjectListNode* n = *list_head_of(obj); n != nullptr; before = n, n = n->next) {
        if (n->object == obj) {
            if (node != nullptr) *node = n;
            if (prev != nullptr) *prev = before;
            return 0;
        }
    }
    return -1;
}

// Unlinks the node, destroys its object and frees the node; a permanent object is refused and
// stays linked. The light is not taken out here: obj_destroy does that beforehand.
int obj_node_destroy(ObjectListNode* node, ObjectListNode* prev) {
    if (node == nullptr) return -1;
    Object* obj = node->object;
    if (obj != nullptr && (obj->flags & kObjectPermanent) != 0) return -1;
    // A caller that passes the node as its own predecessor has it destroyed without unlinking.
    if (prev != node) unlink_node(node, prev);
    if (obj != nullptr) destroy_record(obj);
    obj_node_free(&node);
    return 0;
}

// ---- Creation and destruction ----

int obj_create(Object** out, int fid, int pid) {
    ObjectListNode* node = nullptr;
    Object* obj = nullptr;
    if (obj_node_allocate(&node) == -1) return -1;
    if (obj_allocate(&obj) == -1) {
        obj_node_free(&node);
        return -1;
    }
    node->object = obj;
    obj->fid = fid;
    // The tile is still -1, so the new object starts on the off-map list until it is moved.
    obj_node_insert(node);
    if (out != nullptr) *out = obj;
    obj->pid = pid;
    obj->id = new_obj_id();
    if (pid == -1 || pid_type(pid) == kPidTypeTile) {
        obj->inventory = {};
        return 0;
    }

    proto_init_object_data(obj);
    Proto* proto = nullptr;
    // Without a readable prototype the object stays as it is, with neither light, flags nor script
    // from it, and the call still succeeds.
    if (proto_ptr(pid, &proto) == -1) return 0;
    // The record may go once another prototype loads: take what is needed.
    const int radius = proto->item.light_radius;
    const int intensity = proto->item.light_intensity;
    const uint32_t flags = proto->item.flags;

    obj_set_light(obj, radius, intensity, nullptr);
    // Toggled through the function instead of the bit alone, because being flat decides the
    // object's place in its list.
    if ((flags & kObjectFlat) != 0) obj_toggle_flat(obj, nullptr);
    obj->flags |= flags & kCopiedProtoFlags;
    // At most one kind is taken: a prototype with both the wall and the red flag gets the wall
    // kind, which stands earlier.
    for (uint32_t kind : kRenderKindPriority) {
        if ((flags & kind) != 0) {
            obj->flags |= kind;
            break;
        }
    }
    obj_create_script_from_proto(obj, &obj->script_id);
    return 0;
}

int obj_create_from_pid(Object** out, int pid) {
    if (out != nullptr) *out = nullptr;
    Proto* proto = nullptr;
    if (proto_ptr(pid, &proto) == -1) return -1;
    return obj_create(out, proto->item.fid, pid);
}

// Makes a full copy with its own id and script, and copies the inventory by calling itself for
// each item. The copy goes onto the list of the source's tile. When an item fails, the whole copy
// is undone and out becomes null.
int obj_copy(Object** out, const Object* source) {
    if (source == nullptr) return -1;
    ObjectListNode* node = nullptr;
    Object* obj = nullptr;
    if (obj_node_allocate(&node) == -1) return -1;
    if (obj_allocate(&obj) == -1) {
        obj_node_free(&node);
        return -1;
    }
    // This also copies fields that belong to the source, such as its owner, id, script, queued
    // flag and inventory pointer; the steps below replace each of them.
    std::memcpy(obj, source, sizeof *obj);
    // Until an inventory takes it, the copy belongs to no one.
    obj->owner = nullptr;
    node->object = obj;
    if (out != nullptr) *out = obj;
    obj_node_insert(node);
    obj->id = new_obj_id();
    if (source->script_id != -1) {
        obj->script_id = -1;
        obj_create_script_from_proto(obj, &obj->script_id);
    }
    obj_set_rotation(obj, source->rotation, nullptr);
    // The queued events are the source's, not the copy's.
    obj->flags &= ~kObjectQueued;
    // The item array still belongs to the source, so it is dropped here without being freed.
    obj->inventory = {};

    for (int i = 0; i < source->inventory.count; ++i) {
        const InventoryItem& stack = source->inventory.items[i];
        Object* item = nullptr;
        bool ok = obj_copy(&item, stack.item) == 0;
        if (ok) {
            // obj_copy has put the item on a list, and an object in an inventory must be on none.
            obj_unlink_from_tile(item, nullptr);
            ok = item_add(obj, item, stack.quantity) == 0;
            // Refused by item_add, the item is on no list and held by no one, so nothing else
            // would free it.
            if (!ok) destroy_record(item);
        }
        if (!ok) {
            ObjectListNode* prev = nullptr;
            obj_node_find(obj, &node, &prev);
            unlink_node(node, prev);
            obj_node_free(&node);
            // This also frees the items copied into the inventory so far.
            destroy_record(obj);
            if (out != nullptr) *out = nullptr;
            return -1;
        }
    }
    // Removing the copy later takes its light out: put it in now.
    obj_light_cast(obj, 0, nullptr);
    return 0;
}

int obj_destroy(Object* obj, Rect* dirty) {
    if (obj == nullptr) return -1;
    // Already on its way out: its destroy procedure is running.
    if (going(obj)) return 0;
    gmouse_unhighlight_object(obj);
    // destroy_record does not test for permanence, so both ways out below rely on this line.
    if ((obj->flags & kObjectPermanent) != 0) return -1;
    ObjectListNode* node = nullptr;
    ObjectListNode* prev = nullptr;
    if (obj_node_find(obj, &node, &prev) == 0) {
        // Done while the object is still linked and its tile valid, since the light has to come
        // out where it was put in.
        cast_or_measure(obj, 1, dirty);
        return obj_node_destroy(node, prev);
    }
    destroy_record(obj);
    return 0;
}

void obj_free_inventory(Inventory* inventory) {
    if (inventory == nullptr) return;
    // The items' destroy procedures run as each goes, and may destroy other
    // items of the list, look into it or take an item elsewhere: the list is
    // emptied first, and each item is looked up again before it goes, and
    // left be when it went onto the map or to another holder meanwhile.
    std::vector<std::pair<ObjectHandle, const Object*>> items;
    for (int i = 0; i < inventory->count; ++i) {
        // A handle is kept and not the pointer: once an item is freed its handle finds nothing,
        // while the pointer would lead to freed memory.
        if (Object* item = inventory->items[i].item) items.emplace_back(obj_handle(item), item->owner);
    }
    if (inventory->items != nullptr) internal_free(inventory->items);
    inventory->items = nullptr;
    inventory->count = 0;
    inventory->capacity = 0;
    for (const auto& [handle, owner] : items) {
        Object* item = obj_from_handle(handle);
        if (item == nullptr || item->owner != owner || obj_node_find(item, nullptr, nullptr) == 0) continue;
        item->flags &= ~kObjectPermanent;
        destroy_record(item);
    }
}

// Destroys what stands on the tile lists and off the map, apart from permanent objects, which stay
// linked. Items in inventories go with their holders.
void obj_remove_all() {
    scr_remove_all();
    auto clear_list = [](ObjectListNode** head) {
        ObjectListNode* prev = nullptr;
        ObjectListNode* node = *head;
        while (node != nullptr) {
            ObjectListNode* next = node->next;
            // A node that was refused stays in the list and becomes the predecessor of the next
            // one.
            if (obj_node_destroy(node, prev) != 0) prev = node;
            node = next;
        }
    };
    // Going on from t + 1 keeps the loop moving even when a permanent object leaves the bit of t
    // set.
    for (int t = obj_next_used_tile(0); t < kObjTileCount; t = obj_next_used_tile(t + 1)) {
        clear_list(&obj_tile_lists[t]);
    }
    clear_list(&obj_off_map_list);
    // The remembered square belongs to the map just emptied.
    g_roof = kNoRoofMemory;
}

// ---- Placement and movement ----

namespace {

// Expects a node that is on no list. The tile and elevation are set before the insertion, which
// chooses the list by them, and the light is cast last, from the new place.
int place_node(ObjectListNode* node, int tile, int elevation, Rect* dirty) {
    if (node == nullptr || !obj_tile_ok(tile) || !obj_elevation_ok(elevation)) return -1;
    Object* obj = node->object;
    obj->tile = tile;
    obj->elevation = elevation;
    obj->x_offset = 0;
    obj->y_offset = 0;
    obj->owner = nullptr;
    obj_node_insert(node);
    cast_or_measure(obj, 0, dirty);
    return 0;
}

}  // namespace

int obj_link_to_tile(Object* obj, int tile, int elevation, Rect* dirty) {
    // Checked before a node is allocated, so that place_node cannot fail and leave one behind.
    if (obj == nullptr || !obj_tile_ok(tile) || !obj_elevation_ok(elevation)) return -1;
    // A second node would leave freed memory on a list once either goes.
    if (obj_node_find(obj, nullptr, nullptr) == 0) return -1;
    ObjectListNode* node = nullptr;
    if (obj_node_allocate(&node) == -1) return -1;
    node->object = obj;
    return place_node(node, tile, elevation, dirty);
}

// Takes the object off its list but keeps the record alive, for example to put it into an
// inventory. The light goes first, and the tile is cleared last, because both the cast and the
// unlinking depend on it.
int obj_unlink_from_tile(Object* obj, Rect* dirty) {
    ObjectListNode* node = nullptr;
    ObjectListNode* prev = nullptr;
    if (obj_node_find(obj, &node, &prev) == -1) return -1;
    cast_or_measure(obj, 1, dirty);
    unlink_node(node, prev);
    obj_node_free(&node);
    obj->tile = -1;
    return 0;
}

// Moves a listed object by reusing its node; one that is on no list needs obj_link_to_tile. The
// player's move also sets off exit grids, marks the tile as walked, switches roofs and draws the
// mask along.
int obj_move_to_tile(Object* obj, int tile, int elevation, Rect* dirty) {
    if (obj == nullptr || !obj_tile_ok(tile) || !obj_elevation_ok(elevation)) return -1;
    ObjectListNode* node = nullptr;
    ObjectListNode* prev = nullptr;
    if (obj_node_find(obj, &node, &prev) == -1) return -1;

    Rect old;
    // The light comes out at the old tile, and this area is kept so that the place left is redrawn
    // too.
    cast_or_measure(obj, 1, &old);
    const int old_elevation = obj->elevation;
    unlink_node(node, prev);
    Rect area;
    place_node(node, tile, elevation, &area);

    if ((combat_state & 1) != 0 && obj_art_type(obj->fid) == kArtTypeCritters) {
        combat_update_outline(obj, obj_has_outline(obj) && (obj->outline & kOutlineOff) == 0 ? 1 : 0);
    }
    rect_union(&area, &old, &area);

    if (obj == obj_dude) {
        follow_exit_grids(tile, elevation);
        obj_mark_tile_walked(tile);
        follow_roofs(tile, elevation, &area);
        if (obj_dude_mask != nullptr) {
            Rect mask;
            // The nested call is for the mask and not the player, so it goes no deeper.
            if (obj_move_to_tile(obj_dude_mask, tile, elevation, &mask) == 0) rect_union(&area, &mask, &area);
        }
        if (elevation != old_elevation) {
            map_set_elevation(elevation);
            tile_set_center(tile, kTileCenterRedraw | kTileCenterForce);
            // A change of elevation during combat sets the flag that ends the running game loop.
            if ((combat_state & 1) != 0) game_loop_exit = 1;
        }
    } else if (pid_type(obj->pid) == kPidTypeCritter && elevation != g_roof.elevation) {
        combat_remove_critter(obj);
    }
    if (dirty != nullptr) *dirty = area;
    return 0;
}

// Places the object by screen coordinates, off the tile grid. One that stands on a tile moves to
// the off-map list; one already there keeps its node in place unless its elevation changes.
int obj_move_to_screen_point(Object* obj, int x, int y, int elevation, Rect* dirty) {
    if (!obj_elevation_ok(elevation)) return -1;
    ObjectListNode* node = nullptr;
    ObjectListNode* prev = nullptr;
    if (obj_node_find(obj, &node, &prev) == -1) return -1;

    Rect area;
    bool relink = false;
    if (obj->tile != -1) {
        cast_or_measure(obj, 1, &area);
        relink = true;
    } else {
        obj_get_rect(obj, &area);
        relink = obj->elevation != elevation;
    }
    if (relink) {
        unlink_node(node, prev);
        // Only after unlink_node, which finds the old list's head by this tile.
        obj->tile = -1;
        obj->elevation = elevation;
    }
    {
        ObjectFrame frame(obj->fid, obj->frame, obj->rotation);
        // The point is the middle of the sprite's bottom row: a frame 40 wide and 60 high at (100,
        // 200) starts at (80, 141).
        obj->screen_x = x - frame.width / 2;
        obj->screen_y = y - (frame.height - 1);
    }
    if (relink) obj_node_insert(node);
    Rect now;
    obj_get_rect(obj, &now);
    rect_union(&area, &now, &area);
    if (obj == obj_dude && obj_dude_mask != nullptr) {
        Rect mask;
        if (obj_move_to_screen_point(obj_dude_mask, x, y, elevation, &mask) == 0) rect_union(&area, &mask, &area);
    }
    if (dirty != nullptr) *dirty = area;
    return 0;
}

// Shifts the sprite without changing its tile. The node is linked again because the offsets are
// part of the sort key. For the player, the area is the mask's rectangle before and after its own
// shift.
int obj_offset_by(Object* obj, int dx, int dy, Rect* dirty) {
    ObjectListNode* node = nullptr;
    ObjectListNode* prev = nullptr;
    if (obj_node_find(obj, &node, &prev) == -1) return -1;
    const bool player = obj == obj_dude && obj_dude_mask != nullptr;
    Rect area;
    obj_get_rect(player ? obj_dude_mask : obj, &area);
    unlink_node(node, prev);
    obj->x_offset += dx;
    obj->screen_x += dx;
    obj->y_offset += dy;
    obj->screen_y += dy;
    obj_node_insert(node);
    if (player) {
        Rect mask;
        if (obj_offset_by(obj_dude_mask, dx, dy, &mask) == 0) rect_union(&area, &mask, &area);
    } else {
        // The picture stays the same and only moves, so the first rectangle is shifted instead of
        // measured again.
        Rect shifted = {area.left + dx, area.top + dy, area.right + dx, area.bottom + dy};
        rect_union(&area, &shifted, &area);
    }
    if (dirty != nullptr) *dirty = area;
    return 0;
}

int obj_toggle_flat(Object* obj, Rect* dirty) {
    ObjectListNode* node = nullptr;
    ObjectListNode* prev = nullptr;
    if (obj_node_find(obj, &node, &prev) == -1) return -1;
    // The flag is part of the list order, so it flips while the node is unlinked.
    return set_and_measure(obj, dirty, [&] {
        unlink_node(node, prev);
        obj->flags ^= kObjectFlat;
        obj_node_insert(node);
    });
}

int obj_set_fid(Object* obj, int fid, Rect* dirty) {
    if (obj == nullptr) return -1;
    return set_and_measure(obj, dirty, [&] { obj->fid = fid; });
}

namespace {

// The art's frame count, or -1 when it cannot be had.
int frame_count_of(const Object* obj) {
    CacheEntry* handle = nullptr;
    const Art* art = art_lock(obj->fid, &handle);
    if (art == nullptr) return -1;
    const int count = art_frame_count(art);
    art_unlock(handle);
    return count;
}

}  // namespace

int obj_set_frame(Object* obj, int frame, Rect* dirty) {
    if (obj == nullptr) return -1;
    const int count = frame_count_of(obj);
    // Without art the count is -1, and every frame number is refused here.
    if (frame < 0 || frame >= count) return -1;
    return set_and_measure(obj, dirty, [&] { obj->frame = frame; });
}

int obj_inc_frame(Object* obj, Rect* dirty) {
    if (obj == nullptr) return -1;
    const int count = frame_count_of(obj);
    if (count <= 0) return -1;
    // Steps past the last frame to 0: with 8 frames, 7 gives 0. A number left over from longer
    // art, such as 12, also returns to 0.
    return set_and_measure(obj, dirty, [&] { obj->frame = obj->frame + 1 >= count ? 0 : obj->frame + 1; });
}

int obj_dec_frame(Object* obj, Rect* dirty) {
    if (obj == nullptr) return -1;
    const int count = frame_count_of(obj);
    if (count <= 0) return -1;
    // The way back wraps from frame 0 to the last one, 7 of 8.
    return set_and_measure(obj, dirty, [&] { obj->frame = obj->frame <= 0 ? count - 1 : obj->frame - 1; });
}

int obj_set_rotation(Object* obj, int rotation, Rect* dirty) {
    // The cast turns negative rotations into large numbers, so one test limits the range to 0 to
    // 5.
    if (obj == nullptr || static_cast<unsigned>(rotation) > 5) return -1;
    return set_and_measure(obj, dirty, [&] { obj->rotation = rotation; });
}

int obj_turn_clockwise(Object* obj, Rect* dirty) {
    if (obj == nullptr) return -1;
    return obj_set_rotation(obj, obj->rotation >= 5 ? 0 : obj->rotation + 1, dirty);
}

int obj_turn_counter_clockwise(Object* obj, Rect* dirty) {
    if (obj == nullptr) return -1;
    return obj_set_rotation(obj, obj->rotation <= 0 ? 5 : obj->rotation - 1, dirty);
}

// Gives the sprite's screen rectangle, or all zeros when the frame or rectangle cannot be had.
// Callers measure before and after a change, as it reads the object's present fields.
void obj_get_rect(const Object* obj, Rect* out) {
    if (obj == nullptr || out == nullptr) return;
    ObjectFrame frame(obj->fid, obj->frame, obj->rotation);
    if (!frame.ok() || !obj_sprite_rect(obj, frame, obj->rotation, out)) {
        *out = {0, 0, 0, 0};
        return;
    }
    // The outline runs one pixel outside the sprite, so columns 10 to 19 become 9 to 20.
    if (obj_has_outline(obj)) {
        --out->left;
        --out->top;
        ++out->right;
        ++out->bottom;
    }
}

// Shows the roof that was hidden over the player's square again. The memory is left unchanged, and
// nothing happens before the first step or under open sky.
void obj_restore_roof_under_dude() {
    if (obj_dude == nullptr || g_roof.column < 0 || g_roof.empty) return;
    tile_fill_roof(g_roof.column, g_roof.row, obj_dude->elevation, 1);
}

// ---- Visibility, light and outline ----

namespace {

// The mask is shown with the player, so its rectangle belongs to the player's area; other objects
// leave dirty as it is.
void join_mask(const Object* obj, Rect* dirty) {
    if (obj != obj_dude || obj_dude_mask == nullptr || dirty == nullptr) return;
    Rect mask;
    obj_get_rect(obj_dude_mask, &mask);
    rect_union(dirty, &mask, dirty);
}

}  // namespace

int obj_show(Object* obj, Rect* dirty) {
    if (obj == nullptr || (obj->flags & kObjectHidden) == 0) return -1;
    // Both here and in obj_hide the light is cast while the object counts as shown, hence the flag
    // changes first here and last there.
    obj->flags &= ~kObjectHidden;
    obj->outline &= ~kOutlineOff;
    cast_or_measure(obj, 0, dirty);
    join_mask(obj, dirty);
    return 0;
}

int obj_hide(Object* obj, Rect* dirty) {
    if (obj == nullptr || (obj->flags & kObjectHidden) != 0) return -1;
    cast_or_measure(obj, 1, dirty);
    obj->flags |= kObjectHidden;
    if (obj_has_outline(obj)) obj->outline |= kOutlineOff;
    join_mask(obj, dirty);
    return 0;
}

int obj_set_light(Object* obj, int radius, int intensity, Rect* dirty) {
    if (obj == nullptr) return -1;
    Rect off;
    // The old light has to come out with its old radius and intensity; changing them first would
    // leave part of it in the grid.
    const int result = obj_turn_off_light(obj, &off);
    if (intensity <= 0) {
        obj->light_radius = 0;
        obj->light_intensity = 0;
        if (dirty != nullptr) *dirty = off;
        return result;
    }
    // A negative radius would divide by zero in the cast, a brighter light
    // than full would add more than it later takes out.
    obj->light_radius = std::clamp(radius, 0, kMaxLightRadius);
    obj->light_intensity = std::min(intensity, static_cast<int>(kLightMaxLevel));
    Rect on;
    const int lit = obj_turn_on_light(obj, &on);
    if (dirty != nullptr) {
        *dirty = on;
        // Shrinking the light darkens tiles outside its new reach, so the old area is joined to
        // the new one.
        rect_union(dirty, &off, dirty);
    }
    return lit;
}

namespace {

// An object without light has it neither on nor off: the flag goes.
bool without_light(Object* obj, Rect* dirty) {
    if (obj->light_intensity > 0) return false;
    obj->flags &= ~kObjectLightOn;
    if (dirty != nullptr) obj_get_rect(obj, dirty);
    return true;
}

}  // namespace

int obj_turn_on_light(Object* obj, Rect* dirty) {
    if (obj == nullptr || without_light(obj, dirty)) return -1;
    // Light adds up in the grid, so a second cast would count it twice.
    if ((obj->flags & kObjectLightOn) != 0) {
        if (dirty != nullptr) obj_get_rect(obj, dirty);
        return 0;
    }
    obj->flags |= kObjectLightOn;
    cast_or_measure(obj, 0, dirty);
    return 0;
}

int obj_turn_off_light(Object* obj, Rect* dirty) {
    if (obj == nullptr || without_light(obj, dirty)) return -1;
    if ((obj->flags & kObjectLightOn) != 0) {
        // The mirror of obj_turn_on_light: the cast runs with the flag still set, which is cleared
        // afterwards.
        cast_or_measure(obj, 1, dirty);
        obj->flags &= ~kObjectLightOn;
    } else if (dirty != nullptr) {
        obj_get_rect(obj, dirty);
    }
    return 0;
}

// The light on the object's tile, held between the ambient level and full. The player's own light
// is subtracted first, so carrying it does not make the player count as brighter lit.
int obj_get_visible_light(const Object* obj) {
    if (obj == nullptr) return 0;
    int light = light_get_tile_raw(obj->elevation, obj->tile);
    if (obj == obj_dude) light -= obj->light_intensity;
    return std::clamp(light, light_get_ambient(), static_cast<int>(kLightMaxLevel));
}

// Clears the grid and casts the light of the objects on tiles into it again; those off the map or
// in inventories add none.
void obj_rebuild_all_light() {
    light_reset();
    for_each_on_tiles([](Object* obj) { obj_light_cast(obj, 0, nullptr); });
}

int obj_set_outline(Object* obj, int outline, Rect* dirty) {
    // An outline already set is not replaced: obj_clear_outline has to come first.
    if (obj == nullptr || obj_has_outline(obj) || (obj->flags & kObjectNoOutline) != 0) return -1;
    obj->outline = static_cast<uint32_t>(outline);
    // A hidden object keeps its outline switched off until obj_show clears the bit.
    if ((obj->flags & kObjectHidden) != 0) obj->outline |= kOutlineOff;
    if (dirty != nullptr) obj_get_rect(obj, dirty);
    return 0;
}

int obj_clear_outline(Object* obj, Rect* dirty) {
    if (obj == nullptr) return -1;
    // Measured while the outline still counts, so that its extra pixel on each side is redrawn.
    if (dirty != nullptr) obj_get_rect(obj, dirty);
    obj->outline = 0;
    return 0;
}

int obj_turn_on_outline(Object* obj, Rect* dirty) {
    if (obj == nullptr) return -1;
    obj->outline &= ~kOutlineOff;
    if (dirty != nullptr) obj_get_rect(obj, dirty);
    return 0;
}

int obj_turn_off_outline(Object* obj, Rect* dirty) {
    if (obj == nullptr) return -1;
    // Only the off bit is added; the rest of the outline stays for obj_turn_on_outline to bring
    // back.
    if (obj_has_outline(obj)) obj->outline |= kOutlineOff;
    if (dirty != nullptr) obj_get_rect(obj, dirty);
    return 0;
}

void obj_highlight_items_on(int elevation, int colour, Rect* dirty) {
    if (g_items_highlighted) return;
    g_items_highlighted = true;
    for_each_item_lying(elevation, [&](Object* item) {
        // Refused for an item that already has an outline, which keeps its colour; the next line
        // then just makes sure that it shows.
        obj_set_outline(item, colour, nullptr);
        item->outline &= ~kOutlineOff;
    });
    highlight_dirty(dirty);
}

void obj_highlight_items_off(int elevation, Rect* dirty) {
    if (!g_items_highlighted) return;
    g_items_highlighted = false;
    // Clears the outlines of the items lying there whatever set them, including those they had
    // before the highlight.
    for_each_item_lying(elevation, [](Object* item) { item->outline = 0; });
    highlight_dirty(dirty);
}

void obj_toggle_item_highlight(int elevation, Rect* dirty) {
    if (g_items_highlighted) {
        obj_highlight_items_off(elevation, dirty);
    } else {
        obj_highlight_items_on(elevation, kHighlightColour, dirty);
    }
}

// g_items_highlighted is not changed here, so a highlight in progress still counts as on.
void obj_clear_all_outlines() {
    for_each_on_tiles([](Object* obj) { obj->outline = 0; });
}

// Switches the wall render flag on or off for the walls and scenery of the current map elevation
// only. The new state applies to all of them alike, whatever flag each had before.
void obj_toggle_wall_translucency(int refresh) {
    const bool was_on = g_walls_translucent;
    g_walls_translucent = !was_on;
    for_each_on_tiles([&](Object* obj) {
        const int type = obj_art_type(obj->fid);
        if (obj->elevation != map_elevation || (type != kArtTypeWalls && type != kArtTypeScenery)) return;
        if (was_on) {
            obj->flags &= ~kObjectRenderWall;
        } else {
            obj->flags |= kObjectRenderWall;
        }
    });
    if (refresh) tile_refresh_display();
}
