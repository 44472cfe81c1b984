/*
 * Answers questions about the objects linked into the tile lists: walks over them, what blocks a
 * move or a shot, what lies under a screen point and which objects have been seen. The finds share
 * one cursor, set by a find-first call and moved on by find-next, so a new find ends the one
 * before it. Blocking tests read a tile's list directly and rely on its order by elevation. Walked
 * tiles gather as bits until obj_mark_seen turns them into seen flags and starts afresh; obj_save
 * calls it first, so the flags reach the stored records.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "game/art.h"
#include "game/critter.h"
#include "game/gmouse.h"
#include "game/item.h"
#include "game/object.h"
#include "game/object_internal.h"
#include "game/proto.h"
#include "game/tile.h"
#include "plib/memory.h"

namespace {

// One bit a tile: the 40000 tiles fill 5000 bytes and one is left over. The size is no multiple of
// 8, so a read of eight bytes must be checked against the end.
constexpr int kWalkedBytes = 5001;
// One hex row of 200 tiles is 25 bytes of the walked bitmap.
constexpr int kWalkedRowBytes = 25;
// The marked rows run from 16 before the walked byte's row to 15 after it.
constexpr int kSeenRows = 16;
// Two bytes on either side of the middle one make 5 bytes, or 40 tiles, in a row.
constexpr int kSeenSideBytes = 2;
// Pids that offer no use action whatever their prototype says.
constexpr int kNeverUsedPids[] = {205, 206, 209};
// The first word of a scenery prototype's subtype data carries this flag.
constexpr int32_t kSceneryDataFlag = 0x4;
// Hit tests look at the cells of this part of the render grid only.
constexpr int kHitRows = 30;
// With cells of 32 x 12 pixels, 20 columns and 30 rows span 640 x 360 pixels from the grid's first
// point.
constexpr int kHitColumns = 20;

// Filled tile by tile between two calls of obj_mark_seen, which empties it.
unsigned char g_walked[kWalkedBytes];
// Scratch for obj_mark_seen, built anew from the walked bits at each call.
unsigned char g_seen[kWalkedBytes];

// kAll and kElevation both go through the lists of the whole map, the second passing over other
// elevations; kTile stops at the end of one list.
enum class FindScope { kAll, kElevation, kTile };

// The one cursor of every find: the node to look at next, so that a node
// removed before it is reached is stepped over.
struct FindCursor {
    // These defaults describe a finished walk: with no next node and the tile past the grid, an
    // advance finds nothing.
    FindScope scope = FindScope::kAll;
    int elevation = 0;
    int tile = kObjTileCount;
    ObjectListNode* next = nullptr;
};
// Code run between two steps of a find must not start another, obj_find_by_id included, or the
// outer loop goes on from the wrong place.
FindCursor g_cursor;

// The critter obj_blocking_at_except_one_critter let pass; kept for good.
const Object* g_passed_critter = nullptr;

// Whether the eight bytes from p are all 0: the walked and seen bitmaps are
// mostly empty and are stepped over a word at a time.
bool zero_word(const unsigned char* p) {
    // Copied rather than read through a cast pointer, since p may have any alignment.
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word == 0;
}

// The seen bits of the 64 tiles from word * 64, tile t at bit t % 64 as in
// the used-tile bits.
uint64_t seen_word(int word) {
    uint64_t bits = 0;
    // Shifting byte by byte gives the same word whatever the machine's byte order. Tile 77 is bit
    // 5 of byte 9, so word 1 gets it at bit 8 + 5 = 13, which is 77 % 64.
    for (int b = 0; b < 8; ++b) bits |= uint64_t{g_seen[word * 8 + b]} << (8 * b);
    return bits;
}

Object* find_advance() {
    for (;;) {
        if (g_cursor.next == nullptr) {
            if (g_cursor.scope == FindScope::kTile) {
                // Puts the cursor past the grid, so that a further call after the end of the
                // tile's list returns NULL again.
                g_cursor.tile = kObjTileCount;
                return nullptr;
            }
            g_cursor.tile = obj_next_used_tile(g_cursor.tile + 1);
            if (g_cursor.tile >= kObjTileCount) return nullptr;
            g_cursor.next = obj_tile_lists[g_cursor.tile];
        }
        ObjectListNode* node = g_cursor.next;
        // The cursor moves on before the object is handed out, so the caller may unlink or destroy
        // that object and still ask for the next.
        g_cursor.next = node->next;
        Object* obj = node->object;
        if (g_cursor.scope != FindScope::kAll && obj->elevation != g_cursor.elevation) continue;
        // Art types switched off for display are left out of the finds in all three scopes.
        if (art_is_hidden(obj_art_type(obj->fid))) continue;
        return obj;
    }
}

// The tile indexes the lists unchecked, so callers pass 0 or one they have tested. An empty first
// list is no end for the wider scopes: the advance goes on to the next used tile.
Object* find_start(FindScope scope, int elevation, int tile) {
    g_cursor.scope = scope;
    g_cursor.elevation = elevation;
    g_cursor.tile = tile;
    g_cursor.next = obj_tile_lists[tile];
    return find_advance();
}

bool is_obstacle_type(const Object* obj) {
    const int type = obj_art_type(obj->fid);
    return type == kArtTypeCritters || type == kArtTypeScenery || type == kArtTypeWalls;
}

// Hidden objects and the excepted one never block; no-block ones do not
// block moves.
bool blocks_move(const Object* obj, const Object* except) {
    return (obj->flags & (kObjectHidden | kObjectNoBlock)) == 0 && obj != except && is_obstacle_type(obj);
}

bool blocks_shot(const Object* obj, const Object* except) {
    if ((obj->flags & kObjectHidden) != 0 || obj == except || !is_obstacle_type(obj)) return false;
    // A shot passes only when both flags are set. An object with kObjectNoBlock alone lets a move
    // through but stops a shot.
    const uint32_t pass = kObjectNoBlock | kObjectShotPasses;
    return (obj->flags & pass) != pass;
}

// The first object of the tile and elevation that the test accepts (and
// the let-pass hook does not pass over).
template <typename Test>
Object* first_on(int tile, int elevation, Test test) {
    for (ObjectListNode* n = obj_tile_lists[tile]; n != nullptr; n = n->next) {
        Object* obj = n->object;
        // The list is sorted by elevation, so nothing after this node can match.
        if (obj->elevation > elevation) break;
        if (obj->elevation == elevation && test(obj)) return obj;
    }
    return nullptr;
}

// On the tile by the first test, then on each neighbour a multi-hex object
// by the second.
template <typename OnTile, typename Around>
Object* blocker_at(int tile, int elevation, OnTile on_tile, Around around) {
    if (!obj_tile_ok(tile) || !obj_elevation_ok(elevation)) return nullptr;
    if (Object* obj = first_on(tile, elevation, on_tile)) return obj;
    for (int dir = 0; dir < 6; ++dir) {
        const int next = tile_step_in_direction(tile, dir, 1);
        // A step that leads nowhere returns the tile itself, whose objects have already been
        // tested.
        if (next == tile || !obj_tile_ok(next)) continue;
        // An object that fills several hexes is listed on one tile only, so it is looked for from
        // the tiles around; smaller neighbours do not reach over.
        Object* obj = first_on(next, elevation, [&](Object* o) { return (o->flags & kObjectMultiHex) != 0 && around(o); });
        if (obj != nullptr) return obj;
    }
    return nullptr;
}

bool any_on(int tile, int elevation, auto test) {
    if (!obj_tile_ok(tile) || !obj_elevation_ok(elevation)) return false;
    return first_on(tile, elevation, test) != nullptr;
}

// The side of a wall the player must be on for it to stand in front, by the
// orientation bits of its prototype.
bool in_front_of_player_for_hits(const Object* obj) {
    if (obj_dude == nullptr) return false;
    Proto* proto = nullptr;
    // Without a prototype no orientation bit is set, and the column test at the end decides.
    const uint32_t bits = proto_ptr(obj->pid, &proto) == 0 ? proto->item.action_flags : 0;
    const int t = obj->tile;
    const int p = obj_dude->tile;
    // The order is one of precedence: an object with a row bit is judged by the row line alone,
    // even if it has the either or both bit too.
    if ((bits & (kProtoWallRowSide | kProtoWallRowSideToo)) != 0) return tile_left_of_row_line(t, p) != 0;
    if ((bits & kProtoWallEitherSide) != 0) return tile_left_of_row_line(t, p) || tile_left_of_column_line(p, t);
    if ((bits & kProtoWallBothSides) != 0) return tile_left_of_row_line(t, p) && tile_left_of_column_line(p, t);
    return tile_left_of_column_line(p, t) != 0;
}

}  // namespace

// Must be called while node->next still holds, that is before the node is unlinked or freed.
void obj_find_cursor_leave(const ObjectListNode* node) {
    if (g_cursor.next == node) g_cursor.next = node->next;
}

// ---- Iteration ----

Object* obj_find_by_id(int id) {
    // Searches the tile lists only: an object inside an inventory or off the map is not found, nor
    // one whose art type is hidden.
    for (Object* obj = obj_find_first(); obj != nullptr; obj = obj_find_next()) {
        if (obj->id == id) return obj;
    }
    return nullptr;
}

Object* obj_top_owner(const Object* obj) {
    // Stays NULL for an object that nobody holds; the object itself is never the answer. For a
    // clip in a bag carried by a critter it is the critter.
    Object* top = nullptr;
    for (Object* owner = obj != nullptr ? obj->owner : nullptr; owner != nullptr; owner = owner->owner) top = owner;
    return top;
}

Object* obj_find_first() { return find_start(FindScope::kAll, 0, 0); }
Object* obj_find_next() { return find_advance(); }

Object* obj_find_first_at_elevation(int elevation) { return find_start(FindScope::kElevation, elevation, 0); }
Object* obj_find_next_at_elevation() { return find_advance(); }

// Leaves the shared cursor alone, so visit may run finds of its own. It must not unlink or move
// objects: n->next is read after it returns, and the tiles queued ahead are taken to hold a node
// still.
void obj_visit_elevation(int elevation, void (*visit)(Object* obj, void* context), void* context) {
    // The hidden types are read once into a mask, one bit for each value the four type bits can
    // take, which saves a call per object.
    unsigned hidden = 0;
    for (int type = 0; type < 16; ++type) {
        if (art_is_hidden(type)) hidden |= 1u << type;
    }
    // The records lie wherever they were allocated, so each one read is a
    // likely cache miss: the lists of the next used tiles are fetched ahead,
    // their first records half as far ahead, so that the misses overlap.
    constexpr int kAhead = 16;
    constexpr int kObjectsAhead = 8;
    int ahead[kAhead];
    int count = 0;
    int first = 0;
    int next = obj_next_used_tile(0);
    for (;;) {
        // The array is a ring: with first at 14 and 3 tiles queued, the next goes into slot 17 %
        // 16 = 1.
        for (; count < kAhead && next < kObjTileCount; next = obj_next_used_tile(next + 1)) {
            __builtin_prefetch(obj_tile_lists[next]);
            ahead[(first + count++) % kAhead] = next;
        }
        // Nothing queued even after the refill means that the used tiles have run out.
        if (count == 0) return;
        // Near the end of the map fewer tiles are queued, and the slot eight ahead would hold an
        // old one.
        if (count > kObjectsAhead) {
            const Object* soon = obj_tile_lists[ahead[(first + kObjectsAhead) % kAhead]]->object;
            __builtin_prefetch(&soon->tile);
            __builtin_prefetch(&soon->elevation);
            __builtin_prefetch(&soon->pid);
        }
        for (ObjectListNode* n = obj_tile_lists[ahead[first]]; n != nullptr; n = n->next) {
            Object* obj = n->object;
            if (obj->elevation == elevation && ((hidden >> obj_art_type(obj->fid)) & 1) == 0) {
                visit(obj, context);
            }
        }
        first = (first + 1) % kAhead;
        --count;
    }
}

Object* obj_find_first_at_tile(int elevation, int tile) {
    if (!obj_tile_ok(tile)) {
        // Drops any earlier walk, so that a find-next after this call does not carry it on.
        g_cursor = FindCursor();
        g_cursor.scope = FindScope::kTile;
        return nullptr;
    }
    return find_start(FindScope::kTile, elevation, tile);
}
Object* obj_find_next_at_tile() { return find_advance(); }

// Tile -1 stands for the whole map. The result is the count, with a list the caller gives back
// through obj_free_list; it is 0 with a NULL list for no match or a bad place, and -1 for a NULL
// out or no memory.
int obj_list_of_type(int tile, int elevation, int type, Object*** out) {
    if (out == nullptr) return -1;
    *out = nullptr;
    if ((tile != -1 && !obj_tile_ok(tile)) || !obj_elevation_ok(elevation)) return 0;
    const int first = tile == -1 ? 0 : tile;
    const int last = tile == -1 ? kObjTileCount - 1 : tile;
    // Both passes use this one test, so the second fills exactly the slots the first counted.
    auto wanted = [&](const Object* obj) {
        return obj->elevation == elevation && (obj->flags & kObjectHidden) == 0 && obj_art_type(obj->fid) == type;
    };
    int count = 0;
    for (int t = first; t <= last; ++t) {
        for (ObjectListNode* n = obj_tile_lists[t]; n != nullptr; n = n->next) count += wanted(n->object);
    }
    if (count == 0) return 0;
    Object** list = static_cast<Object**>(internal_malloc(sizeof(Object*) * static_cast<uint32_t>(count)));
    if (list == nullptr) return -1;
    int at = 0;
    for (int t = first; t <= last; ++t) {
        for (ObjectListNode* n = obj_tile_lists[t]; n != nullptr; n = n->next) {
            if (wanted(n->object)) list[at++] = n->object;
        }
    }
    *out = list;
    return count;
}

void obj_free_list(Object** list) {
    if (list != nullptr) internal_free(list);
}

// ---- Blocking ----

Object* obj_blocking_at(const Object* except, int tile, int elevation) {
    auto test = [&](const Object* o) { return blocks_move(o, except); };
    return blocker_at(tile, elevation, test, test);
}

Object* obj_shoot_blocking_at(const Object* except, int tile, int elevation) {
    // The looser shot test applies on the tile itself. A multi-hex neighbour must pass the move
    // test, so one with kObjectNoBlock does not stop the shot from there.
    return blocker_at(
        tile, elevation, [&](const Object* o) { return blocks_shot(o, except); },
        [&](const Object* o) { return blocks_move(o, except); });
}

Object* obj_blocking_at_except_one_critter(const Object* except, int tile, int elevation) {
    auto test = [&](const Object* o) {
        if (!blocks_move(o, except)) return false;
        if (g_passed_critter == nullptr && obj_art_type(o->fid) == kArtTypeCritters) {
            g_passed_critter = o;
            return false;
        }
        return true;
    };
    return blocker_at(tile, elevation, test, test);
}

// Critters do not count here, multi-hex neighbours are not looked at, and kObjectNoBlock makes no
// difference; an object that lets light pass is ignored.
Object* obj_scenery_blocking_at(const Object* except, int tile, int elevation) {
    if (!obj_tile_ok(tile) || !obj_elevation_ok(elevation)) return nullptr;
    return first_on(tile, elevation, [&](const Object* o) {
        const int type = obj_art_type(o->fid);
        return (o->flags & (kObjectHidden | kObjectLightPasses)) == 0 && o != except &&
               (type == kArtTypeScenery || type == kArtTypeWalls);
    });
}

int obj_tile_is_occupied(int tile, int elevation) {
    // Whatever is not a hex cursor counts, hidden objects included.
    return any_on(tile, elevation, [](const Object* o) { return gmouse_is_hex_cursor(o) == 0; }) ? 1 : 0;
}

int obj_tile_has_scroll_blocker(int tile, int elevation) {
    if (tile < 1) return -1;
    // The result is 0 for a blocker found and -1 for none, so it cannot be tested like the 1 and 0
    // of obj_tile_is_occupied.
    return any_on(tile, elevation, [](const Object* o) { return o->pid == kPidScrollBlocker; }) ? 0 : -1;
}

// ---- Distances and what objects offer ----

int obj_distance(const Object* a, const Object* b) {
    if (a == nullptr || b == nullptr) return 0;
    return obj_distance_from_tiles(a, a->tile, b, b->tile);
}

int obj_distance_from_tiles(const Object* a, int tile_a, const Object* b, int tile_b) {
    if (a == nullptr || b == nullptr) return 0;
    // A multi-hex object reaches one hex nearer. Two of them 5 tiles apart are at distance 3, and
    // 1 tile apart they would come to -1, hence the floor of 0.
    int d = tile_hex_distance(tile_a, tile_b);
    if ((a->flags & kObjectMultiHex) != 0) --d;
    if ((b->flags & kObjectMultiHex) != 0) --d;
    return std::max(d, 0);
}

int obj_action_can_use(const Object* obj) {
    if (obj == nullptr) return 0;
    for (int pid : kNeverUsedPids) {
        if (obj->pid == pid) return 0;
    }
    return proto_action_can_use(obj->pid);
}

int obj_action_can_talk_to(const Object* obj) {
    if (obj == nullptr || proto_action_can_talk_to(obj->pid) == 0) return 0;
    if (pid_type(obj->pid) != kPidTypeCritter) return 0;
    // The prototype may allow talk, but a critter unable to act still offers none.
    return critter_able_to_act(const_cast<Object*>(obj)) != 0 ? 1 : 0;
}

int obj_is_scenery_flagged(const Object* obj) {
    if (obj == nullptr || pid_type(obj->pid) != kPidTypeScenery) return 0;
    Proto* proto = nullptr;
    if (proto_ptr(obj->pid, &proto) == -1) return 0;
    return (proto->scenery.data.words[0] & kSceneryDataFlag) != 0 ? 1 : 0;
}

char* obj_get_name(const Object* obj) {
    Object* o = const_cast<Object*>(obj);
    if (obj != nullptr && pid_type(obj->pid) == kPidTypeItem) return item_proto_name(o);
    if (obj != nullptr && pid_type(obj->pid) == kPidTypeCritter) return critter_display_name(o);
    // A missing object is asked for as pid -1, leaving the answer to the prototype code.
    return proto_get_name(obj != nullptr ? obj->pid : -1);
}

char* obj_get_description(const Object* obj) {
    if (obj != nullptr && pid_type(obj->pid) == kPidTypeItem) return item_proto_description(const_cast<Object*>(obj));
    return proto_get_description(obj != nullptr ? obj->pid : -1);
}

// ---- Hit tests ----

int obj_hit_test(const Object* obj, int x, int y) {
    if (obj == nullptr) return 0;
    // The player's mask is tested even while hidden, because the see-through check below asks
    // about it.
    if (obj != obj_dude_mask && (obj->flags & kObjectHidden) != 0) return 0;
    int bits = 0;
    {
        // The art stays locked to the end of this block, so it is released before the mask's own
        // test locks another.
        ObjectFrame frame(obj->fid, obj->frame, obj->rotation);
        Rect r;
        if (!frame.ok() || !obj_sprite_rect(obj, frame, obj->rotation, &r)) return 0;
        // Pixel value 0 is transparent and no hit. With the frame 40 wide and its corner at (100,
        // 50), the point (103, 52) reads pixel 2 * 40 + 3 = 83.
        if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom &&
            frame.pixels[(y - r.top) * frame.width + (x - r.left)] != 0) {
            bits = kObjectHitOpaque;
        }
    }
    const uint32_t kind = obj->flags & kObjectRenderKinds;
    if (kind != 0 && kind != kObjectRenderPlain) {
        // Another render kind turns an opaque hit into a translucent one and returns before the
        // see-through check.
        if (bits != 0) bits = kObjectHitTranslucent;
        return bits;
    }
    // The see-through check calls this function again for the mask; as the mask is excluded there,
    // the calls go no deeper than that.
    const int type = obj_art_type(obj->fid);
    // Only a point on the wall itself can be on a wall the mask shows through.
    if (bits != 0 && (type == kArtTypeWalls || type == kArtTypeScenery) && obj_dude_mask != nullptr &&
        obj != obj_dude_mask && in_front_of_player_for_hits(obj) && obj_hit_test(obj_dude_mask, x, y) != 0) {
        bits |= kObjectHitSeeThrough;
    }
    return bits;
}

int obj_list_at_screen_point(int x, int y, int elevation, int type, ObjectHit** out) {
    if (out == nullptr) return -1;
    *out = nullptr;
    if (!obj_elevation_ok(elevation)) return 0;
    // The render grid's offsets are relative to its top-left point, so laying that point 320 left
    // of and 240 above the tested one moves the grid over it.
    const int start = tile_num_at_screen(x - 320, y - 240, elevation);
    if (start == -1) return 0;
    int cell_count = 0;
    const ObjectRenderCell* cells = obj_render_cells(&cell_count);
    int count = 0;
    for (int c = 0; c < cell_count; ++c) {
        const ObjectRenderCell& cell = cells[c];
        if (cell.row >= kHitRows || cell.column >= kHitColumns) continue;
        const int tile = start + cell.offset;
        // Near the map's edge the sum can fall outside the grid.
        if (!obj_tile_ok(tile)) continue;
        for (ObjectListNode* n = obj_tile_lists[tile]; n != nullptr; n = n->next) {
            Object* obj = n->object;
            if (obj->elevation > elevation) break;
            if (obj->elevation != elevation || obj == obj_dude_mask) continue;
            if (type != -1 && obj_art_type(obj->fid) != type) continue;
            const int bits = obj_hit_test(obj, x, y);
            if (bits == 0) continue;
            void* grown = mem_realloc(*out, static_cast<int32_t>(sizeof(ObjectHit)) * (count + 1));
            // Out of memory ends the search early: the hits found so far stay in *out and their
            // count is returned.
            if (grown == nullptr) return count;
            *out = static_cast<ObjectHit*>(grown);
            (*out)[count++] = {bits, obj};
        }
    }
    return count;
}

void obj_free_hit_list(ObjectHit** list) {
    if (list == nullptr) return;
    if (*list != nullptr) internal_free(*list);
    *list = nullptr;
}

// ---- Seen marking ----

void obj_mark_tile_walked(int tile) {
    // Tile 203 is bit 3 of byte 25. A tile off the grid is ignored.
    if (obj_tile_ok(tile)) g_walked[tile / 8] |= static_cast<unsigned char>(1 << (tile & 7));
}

void obj_clear_walked_tiles() { std::memset(g_walked, 0, sizeof g_walked); }

void obj_mark_seen() {
    std::memset(g_seen, 0, sizeof g_seen);
    // The bytes from first_seen up to end_seen hold every one that is set.
    int first_seen = kWalkedBytes;
    // With nothing walked, the start stays above the end and the loop over words does not run.
    int end_seen = 0;
    for (int i = 0; i < kWalkedBytes; ++i) {
        if (i + 8 <= kWalkedBytes && zero_word(g_walked + i)) {
            // Together with the loop's own step this moves on by eight bytes.
            i += 7;
            continue;
        }
        if (g_walked[i] == 0) continue;
        for (int row = -kSeenRows; row < kSeenRows; ++row) {
            // For walked tile 10000, byte 1250, j runs from 850 to 1625 in steps of 25, and the
            // bytes set lie between 848 and 1627.
            const int j = i + row * kWalkedRowBytes;
            if (j < 0 || j >= kWalkedBytes) continue;
            for (int k = j - kSeenSideBytes; k <= j + kSeenSideBytes; ++k) {
                if (k >= 0 && k < kWalkedBytes) {
                    g_seen[k] = 0xFF;
                    first_seen = std::min(first_seen, k);
                    end_seen = std::max(end_seen, k + 1);
                }
            }
        }
    }
    if (obj_dude != nullptr) {
        const int elevation = obj_dude->elevation;
        // Only the tiles that are both seen and hold objects are looked at,
        // 64 at a time (the bitmap's last byte covers tiles past the grid).
        static_assert(kObjTileCount % 64 == 0 && kObjTileCount / 8 < kWalkedBytes);
        // The end is rounded up so that a partly covered word is included: bytes 848 to 1627 give
        // words 106 to 203.
        const int end_word = std::min(kObjTileCount / 64, (end_seen + 7) / 8);
        for (int word = first_seen / 8; word < end_word; ++word) {
            uint64_t bits = obj_tile_used[word] & seen_word(word);
            while (bits != 0) {
                const int tile = word * 64 + __builtin_ctzll(bits);
                // Clears the lowest set bit, the tile just taken, so the loop runs once per tile
                // found.
                bits &= bits - 1;
                for (ObjectListNode* n = obj_tile_lists[tile]; n != nullptr; n = n->next) {
                    // Walked bits carry no elevation; they are taken to belong to the one the
                    // player is on now. The flag is only added here, so objects seen earlier keep
                    // it.
                    if (n->object->elevation == elevation) n->object->flags |= kObjectSeen;
                }
            }
        }
    }
    // The walked bits are dropped even when there is no player to mark for.
    obj_clear_walked_tiles();
}
