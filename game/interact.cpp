#include "game/interact.h"

#include <cstdint>

#include "game/combat.h"
#include "game/monitor.h"
#include "game/object_types.h"
#include "game/proto.h"
#include "game/object.h"
#include "game/item.h"
#include "game/queue.h"
#include "game/scripts.h"

int obj_create_script_from_proto(Object* obj, int* sid) {
    if (obj == nullptr || sid == nullptr) return -1;
    Proto* proto = nullptr;
    if (proto_ptr(obj->pid, &proto) != 0) return -1;
    int32_t word;
    switch (pid_type(obj->pid)) {
    case kPidTypeItem: word = proto->item.script_index; break;
    case kPidTypeCritter: word = proto->critter.script_index; break;
    case kPidTypeScenery: word = proto->scenery.script_index; break;
    case kPidTypeWall: word = proto->wall.script_index; break;
    case kPidTypeTile: word = proto->tile.script_index; break;
    default: return -1;
    }
    if (word == -1) return -1;
    const int type = static_cast<int>(static_cast<uint32_t>(word) >> kScriptTypeShift);
    const int index = word & 0xFFFFFF;
    if (scr_create(sid, type) == -1) return -1;
    ScriptRecord* record = nullptr;
    if (scr_ptr(*sid, &record) != 0) return -1;
    record->script_index = index;
    if (type == kScriptTypeCritter) obj->script_index = index;
    if (type == kScriptTypeSpatial) {
        record->place = (obj->tile & 0x3FFFFFF) | (obj->elevation << 29);
        record->radius = 3;
    }
    if (obj->id == -1) obj->id = new_obj_id();
    record->owner_id = obj->id;
    record->self = obj;
    scr_set_local_var_count(index, 0, *sid);
    return 0;
}

int obj_script_id(Object* obj, int* sid) {
    if (sid == nullptr) return -1;
    *sid = obj != nullptr ? obj->script_id : -1;
    return *sid == -1 ? -1 : 0;
}

namespace {

constexpr uint32_t kLocked = 0x2000000;
constexpr uint32_t kJammed = 0x4000000;
constexpr uint32_t kOpen = 0x1;

// The word that holds the lock bits: a door's state word or an item's flag
// word; NULL for anything else.
uint32_t* lock_word(Object* obj) {
    if (obj == nullptr) return nullptr;
    switch (pid_type(obj->pid)) {
    case kPidTypeScenery: return &obj->data.scenery.door.open_flags;
    case kPidTypeItem: return &obj->data.item.updated_flags;
    default: return nullptr;
    }
}

int change_lock_word(Object* obj, uint32_t set, uint32_t clear) {
    uint32_t* word = lock_word(obj);
    if (word == nullptr) return -1;
    *word = (*word | set) & ~clear;
    return 0;
}

// STUB: object interactions have not landed; a frame of 1 stands for open,
// without the animation.
int set_open(Object* obj, bool open) {
    if (lock_word(obj) == nullptr || obj_test_locked(obj)) return -1;
    if ((obj_test_open(obj) != 0) == open) return 0;
    change_lock_word(obj, open ? kOpen : 0, kJammed | (open ? 0 : kOpen));
    Rect dirty;
    obj_set_frame(obj, open ? 1 : 0, &dirty);
    return 0;
}

}  // namespace

// STUB: object interactions have not landed; the lock bits of the state or
// flag word change.
int obj_set_locked(Object* obj) { return change_lock_word(obj, kLocked, 0); }
// STUB: object interactions have not landed; see obj_set_locked.
int obj_clear_locked(Object* obj) { return change_lock_word(obj, 0, kLocked); }
// STUB: object interactions have not landed; see obj_set_locked.
int obj_set_jammed(Object* obj) { return change_lock_word(obj, kJammed, 0); }
// STUB: object interactions have not landed; the frame answers.
int obj_test_open(Object* obj) { return obj != nullptr && obj->frame != 0 ? 1 : 0; }
// STUB: object interactions have not landed; see set_open.
int obj_open_if_closed(Object* obj) { return set_open(obj, true); }
// STUB: object interactions have not landed; see set_open.
int obj_close_if_open(Object* obj) { return set_open(obj, false); }

// STUB: object interactions have not landed; see interact.h.
std::vector<OperateDoorCall>& interact_stub_door_calls() {
    static std::vector<OperateDoorCall> calls;
    return calls;
}

// STUB: object interactions have not landed; the call is only recorded.
int obj_operate_door(Object* critter, Object* door, int no_callbacks) {
    interact_stub_door_calls().push_back({critter, door, no_callbacks});
    return 0;
}

// STUB: object interactions have not landed; the lock bit of a door's state
// word or of a container's flag word answers.
int obj_test_locked(Object* obj) {
    if (obj == nullptr) return 0;
    Proto* proto = nullptr;
    if (proto_ptr(obj->pid, &proto) != 0) return 0;
    switch (pid_type(obj->pid)) {
    case kPidTypeScenery:
        if (proto->scenery.type == kSceneryTypeDoor) return (obj->data.scenery.door.open_flags & kLocked) != 0;
        return 0;
    case kPidTypeItem:
        if (proto->item.type == kItemTypeContainer) return (obj->data.item.updated_flags & kLocked) != 0;
        return 0;
    default:
        return 0;
    }
}

// STUB: interactions have not landed; one unit leaves its holder, then its
// events and itself go.
int obj_dispose(Object* obj) {
    if (obj == nullptr) return -1;
    if (obj->owner != nullptr) item_remove(obj->owner, obj, 1);
    queue_remove_object_events(obj);
    return obj_destroy(obj, nullptr);
}

// STUB: interactions have not landed; see interact.h.
int& interact_stub_unjam_count() {
    static int count = 0;
    return count;
}

// STUB: interactions have not landed; the call is only counted.
int obj_clear_all_jammed() {
    ++interact_stub_unjam_count();
    return 0;
}

// STUB: interactions have not landed; the object goes to the tile itself,
// whatever stands there.
int obj_place_near(Object* obj, int tile, int elevation, int) {
    if (obj == nullptr || tile == -1) return -1;
    obj_move_to_tile(obj, tile, elevation, nullptr);
    return 0;
}

// STUB: interactions have not landed; nothing is used.
int obj_apply_inventory_item(Object*, Object*) { return -1; }
#include "game/stubcalls.h"

// STUB: interactions have not landed; the use costs 3 action points in combat.
int obj_action_ap_callback(Object* critter, Object*) {
    if ((combat_state & 1) == 0 || critter == nullptr) return 0;
    stub_record("obj_action_ap_callback");
    CombatData& combat = critter->data.critter.combat;
    if (combat.action_points < 3) {
        if (critter == obj_dude) {
            const char* text = proto_main_message(700);
            if (text != nullptr) monitor_print(text);
        }
        return -1;
    }
    combat.action_points -= 3;
    return 0;
}

// STUB: interactions have not landed; these calls are only recorded.
int obj_drop_item(Object*, Object*) {
    stub_record("obj_drop_item");
    return 0;
}
int obj_apply_item(Object*, Object*) {
    stub_record("obj_apply_item");
    return 0;
}
int obj_apply_inventory_item_to(Object*, Object*, Object*) {
    stub_record("obj_apply_inventory_item_to");
    return 0;
}
// STUB: interactions have not landed; the call is recorded and the item
// only moved from the map into the critter's inventory.
int obj_pickup_callback(Object* critter, Object* item) {
    stub_record("obj_pickup_callback");
    if (critter == nullptr || item == nullptr || item->owner != nullptr || item->tile == -1) return -1;
    const int tile = item->tile;
    const int elevation = item->elevation;
    if (obj_unlink_from_tile(item, nullptr) != 0) return -1;
    if (item_add(critter, item, 1) != 0) {
        obj_link_to_tile(item, tile, elevation, nullptr);
        return -1;
    }
    return 0;
}
int obj_use_container(Object*, Object*) {
    stub_record("obj_use_container");
    return 0;
}
int obj_operate_scenery(Object*, Object*) {
    stub_record("obj_operate_scenery");
    return 0;
}
int obj_use_skill_on(Object*, Object*, int skill) {
    stub_record("obj_use_skill_on(%d)", skill);
    return 0;
}

// STUB: interactions have not landed; see interact.h.
int obj_place_near_walkable(Object* obj, int tile, int elevation) {
    if (obj == nullptr || tile == -1) return -1;
    obj_move_to_tile(obj, tile, elevation, nullptr);
    return 0;
}

// STUB: interactions have not landed; nothing is printed.
int obj_look_text_to(Object*, Object*, void (*)(const char*)) { return -1; }
int obj_describe_to(Object*, Object*, void (*)(const char*)) { return -1; }

// STUB: interactions have not landed; nothing is used.
int obj_apply_item_to(Object*, Object*, Object*) { return -1; }
