// The game's opcodes for inventories and items: putting items into and
// taking them out of inventories, wielding, using, picking up and dropping
// them, and what a critter carries, holds and wears, money included.
#include <algorithm>
#include <cstdint>

#include "game/actions.h"
#include "game/interact.h"
#include "game/intextra_internal.h"
#include "game/intface.h"
#include "game/inven.h"
#include "game/item.h"
#include "game/map.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/proto.h"
#include "game/scripts.h"
#include "game/tile.h"
#include "plib/zeb/rect.h"

namespace {

// Where an item taken out of an inventory waits until the script moves it.
constexpr int kRemovedTile = 1;
constexpr int kRemovedElevation = 0;
// The limit and its replacement differ: a count of 99999 passes unchanged, while 100000 is cut to
// 500.
constexpr int32_t kMaxAdded = 99999;
constexpr int32_t kTooManyAdded = 500;
constexpr int32_t kInvenCmdItemAt = 13;

// Selectors for the second argument of critter_inven_obj. The first three ask for an object's
// handle, -2 for a plain number.
enum : int32_t {
    kWhatArmour = 0,
    kWhatRightHand = 1,
    kWhatLeftHand = 2,
    kWhatStackCount = -2,
};

constexpr uint32_t kHandFlags = kObjectInLeftHand | kObjectInRightHand;
constexpr uint32_t kHeldOrWorn = kHandFlags | kObjectWorn;
constexpr int kLeftHand = 0;
constexpr int kRightHand = 1;

constexpr const char* kAttached = " Item was already attached to something else!";

void refresh(const Rect& dirty, int elevation) { tile_refresh_rect(&dirty, elevation); }

// The hand a critter uses: the player's active one, hand 1 for the rest.
int hand_of(const Object* critter) { return critter == obj_dude ? intface_get_current_hand() : kRightHand; }

// True when the item is the receiver or holds it, however deep: putting it
// in would make the owners a loop.
bool would_loop(const Object* receiver, const Object* item) {
    // The walk climbs from the receiver through its owners and compares each with the item. For a
    // bag carried by a critter, putting the critter into the bag visits the bag, then the critter,
    // and is refused; putting the bag into the critter visits only the critter and passes. A null
    // receiver gives false.
    for (const Object* at = receiver; at != nullptr; at = at->owner) {
        if (at == item) return true;
    }
    return false;
}

// The flags of the slots the removal emptied: a stack that keeps some units
// keeps its slot.
uint32_t emptied(Object* critter, uint32_t held) {
    // The held flags must be read before the removal, while the slots are looked up after it. If
    // one unit of a right-hand stack of three is removed and the slot still holds an item, its bit
    // is left out and the look stays as it is.
    uint32_t flags = 0;
    if ((held & kObjectInLeftHand) != 0 && inven_item_in_left_hand(critter) == nullptr) flags |= kObjectInLeftHand;
    if ((held & kObjectInRightHand) != 0 && inven_item_in_right_hand(critter) == nullptr) flags |= kObjectInRightHand;
    if ((held & kObjectWorn) != 0 && inven_item_worn(critter) == nullptr) flags |= kObjectWorn;
    return flags;
}

// The critter's look once the item left the slots of the flags.
void update_look(Object* critter, Object* item, uint32_t flags) {
    // With no slot emptied there is nothing to redraw, so callers may pass the result of emptied()
    // without testing it.
    if ((flags & kHeldOrWorn) == 0) return;
    const bool player = critter == obj_dude;
    if (player) intextra_refresh_hands(intextra_hands_animate());
    int32_t fid = critter->fid;
    if ((flags & kHandFlags) != 0) {
        // Only the hand that shows counts: the right one for other critters, the active one for
        // the player. If the player has the left hand active and loses the right-hand item, the
        // flag turns false again and the fid keeps its bits 12 to 15.
        bool shown = (flags & kObjectInRightHand) != 0;
        if (player) {
            const int hand = intface_get_current_hand();
            shown = (hand == kLeftHand && (flags & kObjectInLeftHand) != 0) ||
                    (hand == kRightHand && (flags & kObjectInRightHand) != 0);
        }
        if (shown) fid &= ~int32_t(0xF000);
    }
    if ((flags & kObjectWorn) != 0) {
        Proto* proto = nullptr;
        // The player's low twelve fid bits go back to those of the prototype once the armour is
        // off. Other critters keep theirs, and so does the player when the prototype can't be had;
        // the armour's stats are taken off in each case.
        if (player && proto_ptr(critter->pid, &proto) != -1) fid = (fid & ~int32_t(0xFFF)) | (proto->critter.fid & 0xFFF);
        inven_apply_armor_stats(critter, item, nullptr);
    }
    // Hand and armour changes are gathered in fid first, so the object is changed and redrawn once
    // at most, and not at all when the look is the same.
    if (fid != critter->fid) {
        Rect dirty;
        if (obj_set_fid(critter, fid, &dirty) == 0) refresh(dirty, critter->elevation);
    }
}

// Puts a taken-out item where removed items wait.
void put_aside(Object* item) {
    Rect dirty;
    // The rectangle is used only when the link succeeded, since only then is it known to be
    // filled.
    if (obj_link_to_tile(item, kRemovedTile, kRemovedElevation, &dirty) == 0) refresh(dirty, kRemovedElevation);
}

void add_to_inven(Program* program, const char* name, Object* critter, Object* item, int32_t quantity) {
    // A missing object ends the call without a report, unlike the checks below.
    if (critter == nullptr || item == nullptr) return;
    // The owner test catches an item that already sits in some inventory. The loop test is still
    // needed for an item without an owner, such as a bag put into itself or into a box it holds.
    if (item->owner != nullptr || would_loop(critter, item)) {
        op_error(program, name, kOpErrorFollows, kAttached);
        return;
    }
    // A critter, a door or a wall in an inventory would leave the map with
    // nothing that can ever put it back.
    if (pid_type(item->pid) != kPidTypeItem) {
        op_error(program, name, kOpErrorFollows, " Only items go into an inventory!");
        return;
    }
    // Noted before the add, while the unlinking waits until the add has succeeded: an item that is
    // refused stays on its tile.
    const bool on_map = item->tile != -1;
    if (item_add(critter, item, quantity) != 0) return;
    if (on_map) {
        Rect dirty;
        // Copied before the unlinking, so that the redraw covers the elevation the item lay on,
        // whatever the unlinking does to the object.
        const int elevation = item->elevation;
        if (obj_unlink_from_tile(item, &dirty) == 0) refresh(dirty, elevation);
    }
}

// The pair of objects of a two-argument opcode.
void two_objects(Program* program, const char* name, Object** a, Object** b) {
    int32_t v[2];
    intextra_ints(program, name, v, 2);
    *a = intextra_object(v[0]);
    *b = intextra_object(v[1]);
}

}  // namespace

void op_add_obj_to_inven(Program* program) {
    Object* critter;
    Object* item;
    two_objects(program, "add_obj_to_inven", &critter, &item);
    add_to_inven(program, "add_obj_to_inven", critter, item, 1);
}

void op_add_mult_objs_to_inven(Program* program) {
    int32_t v[3];
    intextra_ints(program, "add_mult_objs_to_inven", v, 3);
    int32_t count = v[2];
    // A negative count means one unit, so -5 adds 1. Zero is not changed here and reaches item_add
    // as 0.
    if (count < 0) count = 1;
    if (count > kMaxAdded) count = kTooManyAdded;
    add_to_inven(program, "add_mult_objs_to_inven", intextra_object(v[0]), intextra_object(v[1]), count);
}

void op_rm_obj_from_inven(Program* program) {
    Object* critter;
    Object* item;
    two_objects(program, "rm_obj_from_inven", &critter, &item);
    if (critter == nullptr || item == nullptr) return;
    // Taken before item_remove, because emptied() has to know which slots the item filled while it
    // was still carried.
    const uint32_t held = item->flags & kHeldOrWorn;
    if (item_remove(critter, item, 1) != 0) return;
    // Only after a successful removal: the item then belongs to no inventory and needs a place on
    // the map, where the script can still reach it by its handle.
    put_aside(item);
    update_look(critter, item, emptied(critter, held));
}

void op_rm_mult_objs_from_inven(Program* program) {
    int32_t v[3];
    intextra_ints(program, "rm_mult_objs_from_inven", v, 3);
    Object* critter = intextra_object(v[0]);
    Object* item = intextra_object(v[1]);
    if (critter == nullptr || item == nullptr) {
        // This opcode has a result, unlike rm_obj_from_inven, so each way out pushes exactly one
        // value; a path without it would leave the script's stack one short.
        intextra_push_int(program, 0);
        return;
    }
    // The request is held between 0 and what is carried: with three units, a request for 10 gives
    // 3 and one for -4 gives 0.
    const int32_t count = std::max(0, std::min(v[2], static_cast<int32_t>(item_quantity_of(critter, item))));
    const uint32_t held = item->flags & kHeldOrWorn;
    // A count of 0, asked for or left by the clamp, never reaches item_remove.
    if (count == 0 || item_remove(critter, item, count) != 0) {
        intextra_push_int(program, 0);
        return;
    }
    put_aside(item);
    update_look(critter, item, emptied(critter, held));
    // The clamped count is pushed, not the requested one, so a script that asked for 10 of 3
    // learns that 3 were taken.
    intextra_push_int(program, count);
}

void op_move_obj_inven_to_obj(Program* program) {
    Object* from;
    Object* to;
    two_objects(program, "move_obj_inven_to_obj", &from, &to);
    if (from == nullptr || to == nullptr) {
        op_error(program, "move_obj_inven_to_obj", kOpErrorNoObject);
        return;
    }
    // Moving an inventory into itself, or into a bag it holds, never ends.
    if (would_loop(to, from)) {
        op_error(program, "move_obj_inven_to_obj", kOpErrorFollows, " Can't move an inventory into itself!");
        return;
    }
    // The worn armour has to be looked up before the transfer, which takes it away with the rest.
    Object* armour = nullptr;
    if (from == obj_dude) {
        armour = inven_item_worn(from);
    } else {
        Object* right = inven_item_in_right_hand(from);
        // The flag is passed directly instead of through emptied(), because the item still sits in
        // its slot here and is about to leave it.
        if (right != nullptr) update_look(from, right, kObjectInRightHand);
    }
    item_transfer_all(from, to);
    if (from == obj_dude) {
        // The player's update comes after the transfer: first the stats of the lost armour, then
        // the base art, then the hand slots, now without the moved items.
        if (armour != nullptr) inven_apply_armor_stats(from, armour, nullptr);
        proto_dude_update_base_art();
        intextra_refresh_hands(intextra_hands_animate());
    }
}

void op_wield_obj_critter(Program* program) {
    Object* critter;
    Object* item;
    two_objects(program, "wield_obj_critter", &critter, &item);
    if (critter == nullptr || item == nullptr) {
        op_error(program, "wield_obj_critter", kOpErrorNoObject);
        return;
    }
    if (!intextra_is_critter(critter)) {
        op_error(program, "wield_obj_critter", kOpErrorFollows, " Only works for critters!  ERROR ERROR ERROR!");
        return;
    }
    // Remembered before inven_wield changes the slot; it may be null when nothing was worn.
    Object* previous = inven_item_worn(critter);
    if (inven_wield(critter, item, hand_of(critter)) != 0) {
        op_error(program, "wield_obj_critter", kOpErrorFollows, " inven_wield failed!  ERROR ERROR ERROR!");
        return;
    }
    if (critter == obj_dude) {
        // Only an armour item replaces what was worn, so wielding anything else leaves the
        // armour's stats alone. The old piece is passed first, the new one second.
        if (item_type_of(item) == kItemArmor) inven_apply_armor_stats(critter, previous, item);
        intextra_refresh_hands(intextra_hands_animate());
    }
}

void op_self_unwield(Program* program) {
    Object* self = intextra_self(program);
    // A script whose own object is no critter gets neither an action nor a report.
    if (intextra_is_critter(self)) inven_unwield(self, hand_of(self));
}

void op_use_obj(Program* program) {
    int32_t handle;
    intextra_ints(program, "use_obj", &handle, 1);
    Object* obj = intextra_object(handle);
    ScriptRecord* record = intextra_record(program);
    Object* self = intextra_self(program);
    // The record's target is required in both branches below, although only the critter branch
    // passes it on.
    if (obj == nullptr || record == nullptr || record->target == nullptr || self == nullptr) {
        op_error(program, "use_obj", kOpErrorNoObject);
        return;
    }
    // The acting object depends on the script's owner: for a critter's script the record's target
    // uses the object, for any other script its own object is passed as the first argument.
    if (intextra_is_critter(self)) {
        action_use_object(record->target, obj);
    } else {
        obj_operate_scenery(self, obj);
    }
}

void op_use_obj_on_obj(Program* program) {
    Object* item;
    Object* target;
    two_objects(program, "use_obj_on_obj", &item, &target);
    // Without a record the own object counts as missing, so both cases end in the same report. The
    // record's target is not needed here, unlike in use_obj.
    Object* self = intextra_record(program) != nullptr ? intextra_self(program) : nullptr;
    if (item == nullptr || target == nullptr || self == nullptr) {
        op_error(program, "use_obj_on_obj", kOpErrorNoObject);
        return;
    }
    if (intextra_is_critter(self)) {
        // The script names the item first and the target second, while both calls take the target
        // before the item.
        action_use_with_item(self, target, item);
    } else {
        obj_apply_inventory_item_to(self, target, item);
    }
}

namespace {

// The target's act on the item argument of pickup_obj and drop_obj.
void target_acts(Program* program, const char* name, int (*act)(Object*, Object*)) {
    int32_t handle;
    intextra_ints(program, name, &handle, 1);
    Object* item = intextra_object(handle);
    // The checks run in a fixed order: a missing item ends quietly, a missing record gives reason
    // 2 and a missing target reason 1.
    if (item == nullptr) return;
    ScriptRecord* record = intextra_record(program);
    if (record == nullptr) {
        op_error(program, name, kOpErrorNoSid);
        return;
    }
    if (record->target == nullptr) {
        op_error(program, name, kOpErrorNoObject);
        return;
    }
    // The result of the act is dropped, since neither opcode pushes a value; a script can't tell
    // whether it succeeded.
    act(record->target, item);
}

}  // namespace

void op_pickup_obj(Program* program) { target_acts(program, "pickup_obj", action_pick_up); }
void op_drop_obj(Program* program) { target_acts(program, "drop_obj", obj_drop_item); }

void op_obj_is_carrying_obj_pid(Program* program) {
    int32_t v[2];
    // Arguments come off the stack last first, so position 0 is the pid and goes into v[1],
    // position 1 is the object and goes into v[0]. The loop replaces intextra_ints because its
    // message names the opcode without the _pid ending.
    for (int position = 0; position < 2; ++position) {
        IntextraArg arg = intextra_pop(program);
        if (!intextra_is_int(arg)) {
            executionError("script error: %s: invalid arg %d to obj_is_carrying_obj", program->name, position);
        }
        v[1 - position] = arg.value;
    }
    Object* obj = intextra_object_or_report(program, "obj_is_carrying_obj_pid", v[0]);
    if (obj == nullptr) {
        // The lookup reports the missing object but pushes nothing, so the handler has to supply
        // the value the script expects.
        intextra_push_int(program, 0);
        return;
    }
    intextra_push_int(program, inven_count_pid(obj, v[1]));
}

void op_obj_carrying_pid_obj(Program* program) {
    int32_t v[2];
    intextra_ints(program, "obj_carrying_pid_obj", v, 2);
    Object* obj = intextra_object_or_report(program, "obj_carrying_pid_obj", v[0]);
    if (obj == nullptr) {
        intextra_push_int(program, 0);
        return;
    }
    intextra_push_object(program, inven_find_pid(obj, v[1]));
}

void op_critter_inven_obj(Program* program) {
    int32_t v[2];
    intextra_ints(program, "critter_inven_obj", v, 2);
    Object* critter = intextra_object_or_report(program, "critter_inven_obj", v[0]);
    if (critter == nullptr) {
        intextra_push_int(program, 0);
        return;
    }
    if (!intextra_is_critter(critter)) {
        op_error(program, "critter_inven_obj", kOpErrorFollows, "  Not a critter!");
        intextra_push_int(program, 0);
        return;
    }
    const bool player = critter == obj_dude;
    switch (v[1]) {
        case kWhatArmour:
            intextra_push_object(program, inven_item_worn(critter));
            return;
        case kWhatRightHand:
            // For the player only the active hand is answered: with the left hand active, a
            // question about the right one gives 0 even if that slot is filled. Other critters
            // answer for both.
            intextra_push_object(program, !player || intface_get_current_hand() == kRightHand
                                              ? inven_item_in_right_hand(critter)
                                              : nullptr);
            return;
        case kWhatLeftHand:
            intextra_push_object(program, !player || intface_get_current_hand() == kLeftHand
                                              ? inven_item_in_left_hand(critter)
                                              : nullptr);
            return;
        case kWhatStackCount:
            // This pushes a number, not a handle, so a script must not pass it on as an object.
            intextra_push_int(program, critter->inventory.count);
            return;
        default:
            // An unknown selector is only logged, and the 0 keeps the script's stack level.
            op_log("\nscript error: %s: Error in critter_inven_obj -- wrong type!", program->name);
            intextra_push_int(program, 0);
            return;
    }
}

void op_inven_cmds(Program* program) {
    int32_t v[3];
    intextra_ints(program, "inven_cmds", v, 3);
    Object* critter = intextra_object_or_report(program, "inven_cmds", v[0]);
    if (critter == nullptr) {
        intextra_push_int(program, 0);
        return;
    }
    // Any command but 13 gives the handle 0 without a report, and v[2] is then ignored.
    intextra_push_object(program, v[1] == kInvenCmdItemAt ? inven_item_at(critter, v[2]) : nullptr);
}

void op_item_caps_total(Program* program) {
    int32_t handle;
    intextra_ints(program, "item_caps_total", &handle, 1);
    Object* obj = intextra_object_or_report(program, "item_caps_total", handle);
    intextra_push_int(program, obj != nullptr ? item_money_total(obj) : 0);
}

void op_item_caps_adjust(Program* program) {
    int32_t v[2];
    intextra_ints(program, "item_caps_adjust", v, 2);
    Object* obj = intextra_object_or_report(program, "item_caps_adjust", v[0]);
    if (obj == nullptr) {
        // A missing object gives -1 here, while item_caps_total gives 0 for it.
        intextra_push_int(program, -1);
        return;
    }
    intextra_push_int(program, item_money_adjust(obj, v[1]));
}
