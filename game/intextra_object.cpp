// The game's opcodes for objects: making and destroying them, their identity
// and art, visibility and light, locks, doors and lids, and whether one
// object sees or hears another.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "game/anim.h"
#include "game/combat.h"
#include "game/combatai.h"
#include "game/interact.h"
#include "game/intextra_internal.h"
#include "game/item.h"
#include "game/loadsave.h"
#include "game/map.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/proto.h"
#include "game/scripts.h"
#include "game/tile.h"
#include "plib/zeb/rect.h"

namespace {

// Full light as the engine counts it, against the percentage a script gives:
// op_obj_set_light_level turns 50 into 50 * 65536 / 100 = 32768.
constexpr int kLightFull = 65536;
constexpr int kLookStep = 16;
constexpr Rect kScreen = {0, 0, 640, 480};
constexpr size_t kNameSize = 260;

// The name obj_name gives; kept from the last call when there is no object.
char g_name[kNameSize] = "<Critter>";

// Call this only after the object call that fills the rectangle has succeeded. Until then dirty
// holds nothing worth redrawing.
void refresh(const Rect& dirty, int elevation) { tile_refresh_rect(&dirty, elevation); }

// A held object has an owner, and one that is nowhere has tile -1. The sight and hearing tests
// compare tiles and elevations, which mean something only when neither is the case.
bool on_map(const Object* obj) { return obj->owner == nullptr && obj->tile != -1; }

// The object of the single argument, with reason 1 when there is none.
Object* object_arg(Program* program, const char* name) {
    int32_t handle;
    intextra_ints(program, name, &handle, 1);
    Object* obj = intextra_object(handle);
    if (obj == nullptr) op_error(program, name, kOpErrorNoObject);
    return obj;
}

// A program without a script record owns no object, so the answer is then false and destroy treats
// the object like any other.
bool is_own_object(Program* program, const Object* obj) {
    ScriptRecord* record = intextra_record(program);
    return record != nullptr && record->self == obj;
}

// Takes the object out of the world: from its holder (only count units of
// it when count is not -1), or off the map. The calling script's own held
// object is only hidden, so that the program running now keeps its self.
// The units taken from a holder, 0 for an object that lay on the map.
int32_t destroy(Program* program, Object* obj, int32_t count) {
    // Both values are taken before anything is changed: the pointer may be stale once the critter
    // has left combat, while the handle can be looked up again.
    const bool own = is_own_object(program, obj);
    const int32_t handle = intextra_handle(obj);
    if (intextra_is_critter(obj)) {
        combat_remove_critter(obj);
        // Leaving combat may have run scripts that took the object away.
        obj = intextra_object(handle);
        // The object is already gone, so there is nothing left to take and no unit to count.
        if (obj == nullptr) return 0;
    }
    // This is the outermost holder, while obj->owner is the direct one. For an item in a bag that
    // the player carries, holder is the player and owner is the bag. The quantity below is asked
    // of the bag, the removal of the player.
    Object* holder = obj_top_owner(obj);
    if (holder == nullptr) {
        // Animations go first, so that none is left working on an object that no longer exists.
        anim_clear_object(obj);
        Rect dirty;
        // Copied now because obj must not be read after obj_destroy, and the redraw needs the
        // elevation.
        const int elevation = obj->elevation;
        if (obj_destroy(obj, &dirty) == 0) refresh(dirty, elevation);
        // Uses the answer from the start, since obj can no longer be compared with the script's
        // self.
        if (own) intextra_halt(program);
        return 0;
    }
    const int held = item_quantity_of(obj->owner, obj);
    // With 3 units held, a count of -1 takes 3, a count of 2 takes 2 and a count of 5 is cut to 3.
    const int taken = count < 0 ? held : std::min(count, held);
    // Taking part of a stack leaves the rest to a copy in its place; the
    // object itself goes with the units taken.
    if (taken <= 0 || item_remove(holder, obj, taken) != 0) return 0;
    // The item may be one shown in the player's hands. Because holder is the outermost one, this
    // also covers items taken out of a bag.
    if (holder == obj_dude) intextra_refresh_hands(intextra_hands_animate());
    // After item_remove the object has no holder. It is put on tile 1 of elevation 0 so that it
    // has a place in the world while it is hidden or destroyed below.
    obj_link_to_tile(obj, 1, 0, nullptr);
    if (own) {
        // Cutting the link to the script and setting both flags leaves an object that is neither
        // drawn nor saved, yet still exists for the program that is being halted.
        obj->script_id = -1;
        obj->flags |= kObjectHidden | kObjectNoSave;
        intextra_halt(program);
    } else {
        anim_clear_object(obj);
        obj_destroy(obj, nullptr);
    }
    return taken;
}

// Items and scenery share one script type. Whatever is not a critter, an item or scenery gets the
// system type.
int script_type_for(const Object* obj) {
    switch (pid_type(obj->pid)) {
        case kPidTypeCritter:
            return kScriptTypeCritter;
        case kPidTypeItem:
        case kPidTypeScenery:
            return kScriptTypeItem;
        default:
            return kScriptTypeSystem;
    }
}

// Gives the object a script of list line script - 1 in place of the one its
// prototype gave it.
void attach_script(Object* obj, int32_t script) {
    // The old script is removed while its id is still known. The id is then set to -1, so that an
    // early return below leaves an object with no script, not one naming a removed script.
    if (obj->script_id != -1) scr_remove(obj->script_id);
    obj->script_id = -1;
    int sid = -1;
    if (scr_create(&sid, script_type_for(obj)) == -1) return;
    ScriptRecord* record = nullptr;
    if (scr_ptr(sid, &record) == -1) return;
    // Scripts count list lines from 1 and the record counts from 0, so an argument of 5 selects
    // index 4. A critter keeps a copy of the index, which has to match.
    record->script_index = script - 1;
    if (intextra_is_critter(obj)) obj->script_index = script - 1;
    // The object gets a fresh id and the record stores the same one, so the two must be set
    // together. The object points back to the script only once the record is filled in.
    obj->id = new_obj_id();
    record->owner_id = obj->id;
    record->self = obj;
    obj->script_id = sid;
    scr_set_local_var_count(script - 1, 0, sid);
}

}  // namespace

// Each path pushes exactly one value, the new object or 0, because the calling script takes a
// result whatever happens. The arguments are read before the first refusal for the same reason:
// the stack ends up the same either way.
void op_create_object(Program* program) {
    int32_t v[4];
    intextra_ints(program, "create_object", v, 4);
    const int32_t pid = v[0];
    int32_t tile = v[1];
    const int32_t elevation = v[2];
    const int32_t script = v[3];
    if (IsLoadingGame()) {
        op_log("\nError: attempt to Create critter in load/save-game: %s!", program->name);
        intextra_push_int(program, 0);
        return;
    }
    if (pid == 0) {
        op_log("\nError: attempt to Create critter With PID of 0: %s!", program->name);
        intextra_push_int(program, 0);
        return;
    }
    Proto* proto = nullptr;
    Object* obj = nullptr;
    // The order matters: the art id comes from the prototype, which must be found before
    // obj_create can be given it.
    if (proto_ptr(pid, &proto) == -1 || obj_create(&obj, proto->item.fid, pid) == -1) {
        intextra_push_int(program, 0);
        return;
    }
    // A script may pass -1 for no particular tile; the object then goes to tile 0.
    if (tile == -1) tile = 0;
    Rect dirty;
    if (obj_move_to_tile(obj, tile, elevation, &dirty) == -1) {
        // Nowhere to put it: it would stay off the map with nothing to own it.
        obj_destroy(obj, nullptr);
        intextra_push_int(program, 0);
        return;
    }
    refresh(dirty, obj->elevation);
    // With -1 the object keeps whatever script obj_create gave it.
    if (script != -1) attach_script(obj, script);
    intextra_push_object(program, obj);
}

void op_destroy_object(Program* program) {
    int32_t handle;
    intextra_ints(program, "destroy_object", &handle, 1);
    IntextraBusy busy(program);
    Object* obj = intextra_object(handle);
    if (obj == nullptr) {
        op_error(program, "destroy_object", kOpErrorNoObject);
        return;
    }
    // Only critters are refused while a game is loading or being saved; other objects can still be
    // destroyed then.
    if (intextra_is_critter(obj) && IsLoadingGame()) {
        op_log("\nError: attempt to destroy critter in load/save-game: %s!", program->name);
        return;
    }
    // The count of -1 takes the whole stack. The number of units taken is dropped, as this opcode
    // gives the script no value.
    destroy(program, obj, -1);
}

void op_destroy_mult_objs(Program* program) {
    int32_t v[2];
    intextra_ints(program, "destroy_mult_objs", v, 2);
    IntextraBusy busy(program);
    Object* obj = intextra_object(v[0]);
    if (obj == nullptr) {
        op_error(program, "destroy_mult_objs", kOpErrorNoObject);
        intextra_push_int(program, 0);
        return;
    }
    // A negative count would mean the whole stack to destroy, so it is raised to 0, which takes
    // nothing from a holder. An object lying on the map is destroyed whatever the count, and 0 is
    // pushed for it.
    intextra_push_int(program, destroy(program, obj, std::max(v[1], 0)));
}

void op_obj_name(Program* program) {
    Object* obj = object_arg(program, "obj_name");
    if (obj != nullptr) {
        const char* name = obj_get_name(obj);
        // The text is copied into the static buffer and cut at 259 characters to leave room for
        // the end mark. A null name becomes an empty text, since %s must not be given null.
        std::snprintf(g_name, sizeof g_name, "%s", name != nullptr ? name : "");
    }
    intextra_push_string(program, g_name);
}

void op_obj_pid(Program* program) {
    Object* obj = object_arg(program, "obj_pid");
    intextra_push_int(program, obj != nullptr ? obj->pid : -1);
}

void op_obj_type(Program* program) {
    int32_t handle;
    intextra_ints(program, "op_obj_type", &handle, 1);
    Object* obj = intextra_object(handle);
    // The art type sits in bits 24 to 27 of the fid, and the mask drops the bits above: 0x01000005
    // gives 1. A missing object gives -1 without an error message.
    intextra_push_int(program, obj != nullptr ? (obj->fid >> 24) & 0xF : -1);
}

void op_item_subtype(Program* program) {
    int32_t handle;
    intextra_ints(program, "op_item_subtype", &handle, 1);
    Object* obj = intextra_object(handle);
    Proto* proto = nullptr;
    // The tests run from left to right, so the pid is read only when there is an object, and the
    // prototype is looked up only for items.
    if (obj == nullptr || pid_type(obj->pid) != kPidTypeItem || proto_ptr(obj->pid, &proto) == -1) {
        intextra_push_int(program, -1);
        return;
    }
    intextra_push_int(program, item_type_of(obj));
}

void op_obj_art_fid(Program* program) {
    Object* obj = object_arg(program, "obj_art_fid");
    intextra_push_int(program, obj != nullptr ? obj->fid : 0);
}

void op_art_anim(Program* program) {
    int32_t fid;
    intextra_ints(program, "art_anim", &fid, 1);
    // Takes a fid, not an object, and cuts out bits 16 to 23: 0x01140003 gives 0x14, which is 20.
    intextra_push_int(program, (fid >> 16) & 0xFF);
}

void op_proto_data(Program* program) {
    int32_t v[2];
    intextra_ints(program, "proto_data", v, 2);
    void* out = nullptr;
    // The return value tells how to read out: as the address of an integer or as the text itself.
    // For any other kind out is not touched and the script gets 0.
    switch (proto_data_member(v[0], v[1], &out)) {
        case kProtoMemberInt:
            intextra_push_int(program, *static_cast<int32_t*>(out));
            break;
        case kProtoMemberText:
            intextra_push_string(program, static_cast<const char*>(out));
            break;
        default:
            intextra_push_int(program, 0);
            break;
    }
}

void op_set_obj_visibility(Program* program) {
    int32_t v[2];
    intextra_ints(program, "set_obj_visibility", v, 2);
    Object* obj = intextra_object(v[0]);
    if (obj == nullptr) {
        op_error(program, "set_obj_visibility", kOpErrorNoObject);
        return;
    }
    if (IsLoadingGame()) {
        op_log("\nError: attempt to set_obj_visibility in load/save-game: %s!", program->name);
        return;
    }
    Rect dirty;
    const bool hidden = (obj->flags & kObjectHidden) != 0;
    // A nonzero argument hides the object and zero shows it. When the object is already in the
    // state asked for, neither branch runs and nothing is redrawn.
    if (v[1] != 0 && !hidden) {
        // During combat the object may carry an outline, which is taken off before the object is
        // hidden.
        if (intextra_combat_active()) {
            obj_turn_off_outline(obj, nullptr);
            obj_clear_outline(obj, nullptr);
        }
        if (obj_hide(obj, &dirty) == 0) refresh(dirty, obj->elevation);
        // A hidden critter must not stand in the way of others, so it stops blocking here and
        // blocks again when it is shown.
        if (intextra_is_critter(obj)) obj->flags |= kObjectNoBlock;
    } else if (v[1] == 0 && hidden) {
        if (intextra_is_critter(obj)) obj->flags &= ~uint32_t(kObjectNoBlock);
        if (obj_show(obj, &dirty) == 0) refresh(dirty, obj->elevation);
    }
}

void op_obj_set_light_level(Program* program) {
    int32_t v[3];
    intextra_ints(program, "obj_set_light_level", v, 3);
    Object* obj = intextra_object(v[0]);
    if (obj == nullptr) {
        op_error(program, "obj_set_light_level", kOpErrorNoObject);
        return;
    }
    // The product is formed in 64 bits because a level of 32768 or more would overflow 32 bits.
    // The result is then clamped, as the quotient can still be too large for a very high level.
    const int32_t intensity = intextra_saturate(int64_t(v[1]) * kLightFull / 100);
    Rect dirty;
    if (obj_set_light(obj, v[2], intensity, &dirty) == 0) refresh(dirty, obj->elevation);
}

namespace {

// When there is no object the error is already reported by object_arg, and 0 is pushed so that the
// script still gets its value.
void push_test(Program* program, const char* name, int (*test)(Object*)) {
    Object* obj = object_arg(program, name);
    intextra_push_int(program, obj != nullptr ? test(obj) : 0);
}

// The counterpart of push_test for opcodes that give no value: the result of the action is dropped
// and nothing is pushed.
void act(Program* program, const char* name, int (*action)(Object*)) {
    Object* obj = object_arg(program, name);
    if (obj != nullptr) action(obj);
}

}  // namespace

void op_obj_is_locked(Program* program) { push_test(program, "obj_is_locked", obj_test_locked); }
void op_obj_lock(Program* program) { act(program, "obj_lock", obj_set_locked); }
void op_obj_unlock(Program* program) { act(program, "obj_unlock", obj_clear_locked); }
void op_obj_is_open(Program* program) { push_test(program, "obj_is_open", obj_test_open); }
void op_obj_open(Program* program) { act(program, "obj_open", obj_open_if_closed); }
void op_obj_close(Program* program) { act(program, "obj_close", obj_close_if_open); }

void op_jam_lock(Program* program) {
    int32_t handle;
    intextra_ints(program, "jam_lock", &handle, 1);
    Object* obj = intextra_object(handle);
    // Unlike obj_lock, a missing object is passed over without an error.
    if (obj != nullptr) obj_set_jammed(obj);
}

void op_obj_on_screen(Program* program) {
    Object* obj = object_arg(program, "obj_on_screen");
    int32_t result = 0;
    // The rectangle says nothing about elevation, so an object on another level could overlap the
    // screen area without being shown.
    if (obj != nullptr && obj->elevation == map_elevation) {
        Rect rect;
        obj_get_rect(obj, &rect);
        Rect overlap;
        // rect_intersect returns 0 when the rectangles overlap, so 0 becomes the script's 1.
        // Partly visible is enough.
        result = rect_intersect(&rect, &kScreen, &overlap) == 0 ? 1 : 0;
    }
    intextra_push_int(program, result);
}

void op_obj_can_see_obj(Program* program) {
    int32_t v[2];
    intextra_ints(program, "obj_can_see_obj", v, 2);
    Object* looker = intextra_object(v[0]);
    Object* target = intextra_object(v[1]);
    if (looker == nullptr || target == nullptr) {
        op_error(program, "obj_can_see_obj", kOpErrorNoObject);
        intextra_push_int(program, 0);
        return;
    }
    int32_t result = 0;
    // The path is traced only after the cheaper tests pass. It needs two valid tiles on one
    // elevation.
    if (on_map(looker) && on_map(target) && looker->elevation == target->elevation &&
        combatai_can_perceive(looker, target)) {
        // Starting with the looker means that a path which reports no obstacle does not count as
        // reaching another object.
        Object* blocker = looker;
        anim_make_straight_path(looker, looker->tile, target->tile, nullptr, &blocker, kLookStep);
        // The target is seen when it is itself the first thing the straight line meets. A wall or
        // another object in between leaves a different blocker and gives 0.
        result = blocker == target ? 1 : 0;
    }
    intextra_push_int(program, result);
}

void op_obj_can_hear_obj(Program* program) {
    int32_t v[2];
    // The last argument is on top of the stack, so position 0 fills v[1], the target, and position
    // 1 fills v[0], the listener. The number in the error message counts in that order too.
    for (int position = 0; position < 2; ++position) {
        IntextraArg arg = intextra_pop(program);
        if (!intextra_is_int(arg)) {
            executionError("script error: %s: invalid arg %d, to obj_can_hear_obj", program->name, position);
        }
        v[1 - position] = arg.value;
    }
    Object* listener = intextra_object(v[0]);
    Object* target = intextra_object(v[1]);
    int32_t result = 0;
    // Hearing needs no free line between the two, so no path is traced here. Missing objects give
    // 0 without an error.
    if (listener != nullptr && target != nullptr && on_map(listener) && on_map(target) &&
        listener->elevation == target->elevation && combatai_can_perceive(listener, target)) {
        result = 1;
    }
    intextra_push_int(program, result);
}
