#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/art.h"
#include "game/combat.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/inven.h"
#include "game/map.h"
#include "game/object.h"
#include "game/object_internal.h"
#include "game/proto.h"
#include "game/scripts.h"
#include "game/tile.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/memory.h"

namespace {

// Stored inventories nest no deeper than this; a deeper one is not believed.
constexpr int kMaxInventoryDepth = 32;
constexpr uint32_t kUnsetWord = 0xCCCCCCCC;
// Exit grids that lead off the local maps use the art this far down the
// misc list, for the first indexes.
constexpr int kExitGridArtShift = 16;
constexpr int kExitGridArtIndexes = 33;
constexpr int kTileArtIndexes = 4096;

// The art of the objects of the map being loaded, in the order read.
std::vector<int> g_preload_fids;
// Set for the length of one obj_load.
int g_fix_map_inventory = 0;

// The record's fields in file order.
void record_words(Object* obj, int32_t** words) {
    int32_t* fields[] = {&obj->id,
                         &obj->tile,
                         &obj->x_offset,
                         &obj->y_offset,
                         &obj->screen_x,
                         &obj->screen_y,
                         &obj->frame,
                         &obj->rotation,
                         &obj->fid,
                         reinterpret_cast<int32_t*>(&obj->flags),
                         &obj->elevation,
                         &obj->pid,
                         &obj->cid,
                         &obj->light_radius,
                         &obj->light_intensity,
                         reinterpret_cast<int32_t*>(&obj->outline),
                         &obj->script_id,
                         &obj->script_index};
    std::copy(std::begin(fields), std::end(fields), words);
}
constexpr int kRecordWords = 18;

bool fresh_map() { return (map_header.flags & kMapFlagSaved) == 0; }

// A weapon's rounds and ammunition and a misc item's charges as the
// prototype gives them, for maps straight from the data.
int fix_item_data(Object* obj) {
    Proto* proto;
    if (proto_ptr(obj->pid, &proto) == -1) {
        debug_printf("\nError: obj_load: proto_ptr failed on pid");
        return -1;
    }
    ItemObjectData& d = obj->data.item;
    switch (proto->item.type) {
        case kItemTypeWeapon: {
            const WeaponProtoData& w = proto->item.data.weapon;
            if (static_cast<uint32_t>(d.weapon.ammo_type_pid) == kUnsetWord || d.weapon.ammo_type_pid == -1) {
                d.weapon.ammo_type_pid = w.ammo_type_pid;
            }
            if (d.weapon.ammo_quantity != w.ammo_capacity) d.weapon.ammo_quantity = w.ammo_capacity;
            break;
        }
        case kItemTypeMisc: {
            int32_t charges = proto->item.data.misc.charges;
            if (static_cast<uint32_t>(d.misc.charges) == kUnsetWord) {
                d.misc.charges = charges;
                if (static_cast<uint32_t>(charges) == kUnsetWord) {
                    debug_printf("\nError: Misc Item Prototype %s: charges incorrect!", proto_get_name(obj->pid));
                    d.misc.charges = 0;
                }
            } else if (d.misc.charges != charges) {
                d.misc.charges = charges;
            }
            break;
        }
        default: break;
    }
    return 0;
}

// Frees a record read in part, with every item of it filled so far.
void free_read_object(Object* obj) {
    if (obj == nullptr) return;
    // Until its stacks are read the count is the stored one and there is no
    // array; from then on it counts the stacks filled.
    if (obj->inventory.items != nullptr) {
        for (int i = 0; i < obj->inventory.count; i++) free_read_object(obj->inventory.items[i].item);
    }
    internal_free(obj->inventory.items);
    obj->inventory = {};
    obj_free_record(&obj);
}

int read_inventory(XFile* file, Object* holder, int elevation, int depth);

// One stored item: -2 when its art is missing (the item and what it holds
// are read past and freed).
int read_item(XFile* file, InventoryItem* out, int elevation, Object* owner, int depth) {
    if (depth > kMaxInventoryDepth) {
        debug_printf("\nError: inventory nested too deep!");
        return -1;
    }
    Object* obj;
    if (obj_allocate(&obj) == -1) return -1;
    if (obj_read_record(obj, file) == -1) {
        free_read_object(obj);
        return -1;
    }
    obj->outline = 0;
    obj_apply_violence_filter(&obj->fid);
    if (elevation != -1) obj->elevation = elevation;
    obj->owner = owner;
    if (!art_fid_exists(obj->fid)) {
        debug_printf("\nError: invalid object art fid: %u", static_cast<unsigned>(obj->fid));
        // What it holds follows it in the file and is read past with it.
        int result = read_inventory(file, obj, elevation, depth + 1);
        free_read_object(obj);
        return result == -1 ? -1 : -2;
    }
    if (read_inventory(file, obj, elevation, depth + 1) == -1) {
        free_read_object(obj);
        return -1;
    }
    // Only an item that stays is made its script's object.
    if (obj->script_id != -1) {
        ScriptRecord* script;
        if (scr_ptr(obj->script_id, &script) == 0) {
            script->self = obj;
        } else {
            obj->script_id = -1;
        }
    }
    out->item = obj;
    return 0;
}

// The stacks after a holder's type block; its inventory count and capacity
// are the stored ones (checked by the type block's reader) and become the
// stacks really read.
int read_inventory(XFile* file, Object* holder, int elevation, int depth) {
    Inventory& inv = holder->inventory;
    const int stored = inv.count;
    inv.count = 0;
    if (stored <= 0) {
        inv.capacity = 0;
        inv.items = nullptr;
        return 0;
    }
    inv.items = static_cast<InventoryItem*>(internal_malloc(sizeof(InventoryItem) * inv.capacity));
    if (inv.items == nullptr) return -1;
    std::memset(inv.items, 0, sizeof(InventoryItem) * inv.capacity);
    for (int i = 0; i < stored; i++) {
        InventoryItem& entry = inv.items[inv.count];
        if (db_read_i32_be(file, &entry.quantity) == -1) {
            debug_printf("Error loading inventory\n");
            return -1;
        }
        if (g_fix_map_inventory == 1 && depth == 1) {
            // The editor's repair: bare records, nothing of their own.
            Object* obj;
            if (obj_allocate(&obj) == -1) return -1;
            if (obj_read_record(obj, file) == -1) {
                debug_printf("Error loading inventory\n");
                obj_free_record(&obj);
                return -1;
            }
            obj->inventory = {};
            entry.item = obj;
            inv.count++;
            continue;
        }
        int result = read_item(file, &entry, elevation, holder, depth);
        if (result == -1) return -1;
        // A dropped item leaves no entry counted; the stacks stay packed.
        if (result == 0) inv.count++;
    }
    return 0;
}

void connect_map_script(Object* obj) {
    if (obj->script_id == -1) return;
    ScriptRecord* script;
    if (scr_ptr(obj->script_id, &script) == 0) {
        script->self = obj;
        obj->script_index = script->script_index;
    } else {
        obj->script_id = -1;
        debug_printf("\nError connecting object to script!");
    }
}

int save_object(XFile* file, Object* obj, int depth) {
    if (depth > kMaxInventoryDepth) return -1;
    if (obj_write_record(obj, file) == -1) return -1;
    for (int i = 0; i < obj->inventory.count; i++) {
        const InventoryItem& entry = obj->inventory.items[i];
        if (db_write_i32_be(file, entry.quantity) == -1) return -1;
        if (entry.item == nullptr || (entry.item->flags & kObjectNoSave) != 0) return -1;
        if (save_object(file, entry.item, depth + 1) == -1) return -1;
    }
    return 0;
}

// The object and, at any depth, what it holds.
void collect_read(Object* obj, std::vector<Object*>* read, int depth) {
    read->push_back(obj);
    if (depth > kMaxInventoryDepth) return;
    for (int i = 0; i < obj->inventory.count; i++) {
        if (obj->inventory.items[i].item != nullptr) collect_read(obj->inventory.items[i].item, read, depth + 1);
    }
}

int load_objects(XFile* file) {
    std::vector<Object*> read;
    int32_t total;
    if (db_read_i32_be(file, &total) == -1 || total < 0) return -1;
    g_preload_fids.clear();
    int64_t seen = 0;
    for (int elevation = 0; elevation < kObjElevationCount; elevation++) {
        int32_t count;
        if (db_read_i32_be(file, &count) == -1 || count < 0) return -1;
        // The counts are checked against the total before anything is
        // sized by them.
        seen += count;
        if (seen > total) {
            debug_printf("\nError: object counts pass the total of %d!", total);
            return -1;
        }
        for (int i = 0; i < count; i++) {
            ObjectListNode* node;
            Object* obj;
            if (obj_node_allocate(&node) == -1) return -1;
            if (obj_allocate(&obj) == -1) {
                obj_node_free(&node);
                return -1;
            }
            if (obj_read_record(obj, file) == -1 || obj->tile < -1 || obj->tile >= kObjTileCount) {
                obj_free_record(&obj);
                obj_node_free(&node);
                return -1;
            }
            obj->outline = 0;
            g_preload_fids.push_back(obj->fid);
            connect_map_script(obj);
            obj_apply_violence_filter(&obj->fid);
            obj->elevation = elevation;
            node->object = obj;
            if (pid_type(obj->pid) == kPidTypeCritter && (obj->flags & kObjectPermanent) != 0 &&
                obj->id != kObjectIdPlayer) {
                obj->flags &= ~static_cast<uint32_t>(kObjectPermanent);
            }
            // The stacks are read before the object joins a list, so that
            // a block that fails within them leaves no half-read holder.
            if (read_inventory(file, obj, elevation, 1) == -1) {
                free_read_object(obj);
                obj_node_free(&node);
                return -1;
            }
            obj_node_insert(node);
            collect_read(obj, &read, 0);
        }
    }
    // What came onto the map with the player keeps out of the stored ids.
    obj_renumber_clashing(read, false);
    obj_rebuild_all_light();
    return 0;
}

int fid_rank(int fid) {
    static const int kRank[] = {1, 0, 3, 5, 4, 2};
    int type = (fid >> 24) & 0x0F;
    return type < 6 ? kRank[type] : 6 + type;
}

bool fid_less(int a, int b) {
    int ra = fid_rank(a), rb = fid_rank(b);
    if (ra != rb) return ra < rb;
    if ((a & 0xFFF) != (b & 0xFFF)) return (a & 0xFFF) < (b & 0xFFF);
    if (((a >> 12) & 0xF) != ((b >> 12) & 0xF)) return ((a >> 12) & 0xF) < ((b >> 12) & 0xF);
    return ((a >> 16) & 0xFF) < ((b >> 16) & 0xFF);
}

void touch_art(int fid) {
    CacheEntry* handle;
    if (art_lock(fid, &handle) != nullptr) art_unlock(handle);
}

}  // namespace

int obj_write_record(Object* obj, XFile* file) {
    if (obj == nullptr || file == nullptr) return -1;
    int32_t* words[kRecordWords];
    record_words(obj, words);
    for (int32_t* w : words) {
        if (db_write_i32_be(file, *w) == -1) return -1;
    }
    return proto_write_object_data(obj, file);
}

int obj_read_record(Object* obj, XFile* file) {
    if (obj == nullptr || file == nullptr) return -1;
    int32_t* words[kRecordWords];
    record_words(obj, words);
    for (int32_t* w : words) {
        if (db_read_i32_be(file, w) == -1) return -1;
    }
    obj->outline = 0;
    obj->owner = nullptr;
    obj->inventory = {};
    // The rotation picks one of the art's six shifts.
    if (obj->rotation < 0 || obj->rotation > 5) {
        debug_printf("\nError: stored object with rotation %d!", obj->rotation);
        return -1;
    }
    if (proto_read_object_data(obj, file) == -1) {
        // An item whose prototype is missing cannot be laid out, let alone
        // repaired: the load fails and the map loader's failure path takes
        // over, where the game once ended.
        Proto* proto;
        if (pid_type(obj->pid) == kPidTypeItem && fresh_map() && proto_ptr(obj->pid, &proto) == -1) {
            debug_printf("\nError: obj_load: proto_ptr failed on pid");
        }
        return -1;
    }

    // Repairs belong to maps straight from the data only: a saved map holds
    // what was repaired when it was first read, and repairing it again
    // would move exit grid art on by another 16 at every save.
    if (fresh_map()) {
        if (pid_is_exit_grid(obj->pid) && obj->data.misc.exit_grid.destination_map <= 0 &&
            (obj->fid & 0xFFF) < kExitGridArtIndexes) {
            obj->fid = art_id(kArtTypeMisc, (obj->fid & 0xFFF) + kExitGridArtShift, (obj->fid >> 16) & 0xFF, 0, 0);
        }
        if (pid_type(obj->pid) == kPidTypeItem && fix_item_data(obj) == -1) return -1;
    }
    return 0;
}

int obj_save_object(XFile* file, Object* obj) {
    if (obj == nullptr || file == nullptr) return -1;
    if ((obj->flags & kObjectNoSave) != 0) return 0;
    return save_object(file, obj, 0);
}

int obj_read_inventory_item(XFile* file, InventoryItem* out, int elevation, Object* owner) {
    if (file == nullptr || out == nullptr) return -1;
    return read_item(file, out, elevation, owner, 0);
}

int obj_save(XFile* file) {
    if (file == nullptr) return -1;
    obj_mark_seen();
    long total_at = db_ftell(file);
    if (db_write_i32_be(file, 0) == -1) return -1;
    int32_t total = 0;
    for (int elevation = 0; elevation < kObjElevationCount; elevation++) {
        long count_at = db_ftell(file);
        if (db_write_i32_be(file, 0) == -1) return -1;
        int32_t count = 0;
        for (int tile = 0; tile < kObjTileCount; tile++) {
            for (ObjectListNode* n = obj_tile_lists[tile]; n != nullptr; n = n->next) {
                Object* obj = n->object;
                if (obj->elevation != elevation || (obj->flags & kObjectNoSave) != 0) continue;
                if (obj_save_object(file, obj) == -1) return -1;
                count++;
            }
        }
        if (db_fseek(file, count_at, SEEK_SET) != 0 || db_write_i32_be(file, count) == -1 ||
            db_fseek(file, 0, SEEK_END) != 0) {
            return -1;
        }
        total += count;
    }
    if (db_fseek(file, total_at, SEEK_SET) != 0 || db_write_i32_be(file, total) == -1 ||
        db_fseek(file, 0, SEEK_END) != 0) {
        return -1;
    }
    return 0;
}

int obj_load(XFile* file) {
    if (file == nullptr) return -1;
    if (!config_get_int(&game_config, "mapper", "fix_map_inventory", &g_fix_map_inventory)) {
        g_fix_map_inventory = 0;
    }
    int violence = 3;
    if (!config_get_int(&game_config, "preferences", "violence_level", &violence)) violence = 3;
    obj_cache_violence_level(violence);
    int result = load_objects(file);
    obj_cache_violence_level(-1);
    g_fix_map_inventory = 0;
    return result;
}

int obj_save_dude(XFile* file) {
    if (file == nullptr || obj_dude == nullptr) return -1;
    const int script_id = obj_dude->script_id;
    obj_dude->flags &= ~static_cast<uint32_t>(kObjectNoSave);
    obj_dude->script_id = -1;
    int result = obj_save_object(file, obj_dude);
    obj_dude->script_id = script_id;
    obj_dude->flags |= kObjectNoSave;
    if (result == -1) return -1;
    return db_write_i32_be(file, tile_center());
}

int obj_load_dude(XFile* file) {
    if (file == nullptr || obj_dude == nullptr) return -1;
    const int id = obj_dude->id;
    const int tile = obj_dude->tile;
    const int elevation = obj_dude->elevation;
    const int rotation = obj_dude->rotation;
    scr_clear_dude_script();

    InventoryItem loaded = {nullptr, 0};
    if (obj_read_inventory_item(file, &loaded, -1, nullptr) != 0) return -1;
    Object* temp = loaded.item;
    const int new_tile = temp->tile;
    const int new_elevation = temp->elevation;
    const int new_rotation = temp->rotation;
    if (!obj_tile_ok(new_tile) || !obj_elevation_ok(new_elevation)) {
        free_read_object(temp);
        return -1;
    }

    // The player's light leaves the grid under its old record; it comes back
    // with the new one when all light is rebuilt below.
    obj_free_inventory(&obj_dude->inventory);
    *obj_dude = *temp;
    // The player outlives every map: a block stored without its permanent
    // flag must not let the next map change free the player under
    // obj_dude.
    obj_dude->flags |= kObjectNoSave | kObjectPermanent;
    scr_clear_dude_script();
    obj_dude->id = id;
    scr_set_dude_script();
    obj_dude->tile = tile;
    obj_dude->elevation = elevation;
    obj_dude->rotation = rotation;
    scr_set_dude_script();
    obj_move_to_tile(obj_dude, new_tile, new_elevation, nullptr);
    obj_set_rotation(obj_dude, new_rotation, nullptr);
    obj_rebuild_all_light();

    std::vector<Object*> read;
    for (int i = 0; i < obj_dude->inventory.count; i++) {
        obj_dude->inventory.items[i].item->owner = obj_dude;
        collect_read(obj_dude->inventory.items[i].item, &read, 1);
    }
    // The map came from the same save: only what is never saved gives way.
    obj_renumber_clashing(read, true);
    CombatData& combat = obj_dude->data.critter.combat;
    const int attacker_cid = combat.who_hit_me_cid;
    combat.who_hit_me = kObjectHandleNone;
    combat.who_hit_me_cid = -1;
    if (attacker_cid != -1) {
        Object** critters = nullptr;
        int count = obj_list_of_type(-1, obj_dude->elevation, kArtTypeCritters, &critters);
        if (count > 0) {
            int at = combat_find_cid(0, attacker_cid, critters, count);
            if (at < count) combat.who_hit_me = obj_handle(critters[at]);
            obj_free_list(critters);
        }
    }

    temp->inventory = {};
    temp->flags &= ~static_cast<uint32_t>(kObjectPermanent);
    temp->script_id = -1;
    if (obj_destroy(temp, nullptr) == -1) debug_printf("\nError: obj_load_dude: Can't destroy temp object!\n");
    inven_owner_to_dude();

    int32_t centre;
    if (db_read_i32_be(file, &centre) == -1) return -1;
    tile_set_center(centre, kTileCenterRedraw | kTileCenterForce);
    return 0;
}

void obj_preload_art(int map_flags) {
    if (g_preload_fids.empty()) return;
    std::vector<bool> marked(kTileArtIndexes, false);
    for (int elevation = 0; elevation < kObjElevationCount; elevation++) {
        if ((map_flags & (1 << (elevation + 1))) != 0 || map_squares[elevation] == nullptr) continue;
        for (int i = 0; i < 10000; i++) {
            uint32_t square = map_squares[elevation][i];
            marked[square & 0xFFF] = true;
            marked[(square >> 16) & 0xFFF] = true;
        }
    }
    std::vector<int>& fids = g_preload_fids;
    std::sort(fids.begin(), fids.end(), fid_less);
    size_t front = fids.size();
    while (front > 0 && ((fids[front - 1] >> 24) & 0x0F) == kArtTypeWalls) front--;

    touch_art(fids[0]);
    for (size_t i = 1; i < front; i++) {
        if (fids[i] != fids[i - 1]) touch_art(fids[i]);
    }
    for (int index = 0; index < kTileArtIndexes; index++) {
        if (marked[index]) touch_art(art_id(kArtTypeTiles, index, 0, 0, 0));
    }
    for (size_t i = front; i < fids.size(); i++) {
        if (i == 0 || fids[i] != fids[i - 1]) touch_art(fids[i]);
    }
    fids.clear();
    fids.shrink_to_fit();
}
