#include "game/interact.h"

#include <cstdint>

#include "game/object_types.h"
#include "game/proto.h"
#include "game/object.h"
#include "game/item.h"
#include "game/queue.h"

// STUB: scripts have not landed; no prototype gives an object a script.
int obj_create_script_from_proto(Object*, int*) { return -1; }

namespace {

constexpr uint32_t kLocked = 0x2000000;

}  // namespace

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
