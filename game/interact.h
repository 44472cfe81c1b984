// Object interactions: looking at, using, picking up and dropping objects,
// and the scripts objects get from their prototypes.
#pragma once

struct Object;

// Creates the object's script from its prototype and stores its id: 0, or -1
// when the prototype has no script or it cannot be made.
int obj_create_script_from_proto(Object* obj, int* sid);
// The object's script id: 0, or -1 (with -1) when it has none.
int obj_script_id(Object* obj, int* sid);
// Runs the door's use procedure, then opens or closes it with its animation
// (never closing on an occupied doorway): 0 or -1.
int obj_operate_door(Object* critter, Object* door, int no_callbacks);
// Nonzero when the door or container is locked, else 0.
int obj_test_locked(Object* obj);
// Lock, unlock, jam: 0, or -1 for objects that are neither items nor scenery.
int obj_set_locked(Object* obj);
int obj_clear_locked(Object* obj);
int obj_set_jammed(Object* obj);
// 1 when its frame is not 0.
int obj_test_open(Object* obj);
// Open or close a lockable object that is not locked, only when needed: 0,
// or -1 when it cannot be.
int obj_open_if_closed(Object* obj);
int obj_close_if_open(Object* obj);

#include <vector>

// STUB: object interactions have not landed. The doors obj_operate_door was
// asked to operate, oldest first, so that callers can be watched.
struct OperateDoorCall {
    Object* critter;
    Object* door;
    int no_callbacks;
};
std::vector<OperateDoorCall>& interact_stub_door_calls();

// Takes the object out of its owner's inventory, removes its queued events
// and destroys it: 0 or -1.
int obj_dispose(Object* obj);

// Puts the object on the tile, or the nearest free tile from the start
// radius on: 0, or -1 for tile -1.
int obj_place_near(Object* obj, int tile, int elevation, int start_radius);
// Clears the jammed-lock bit of every object of the map: 0.
int obj_clear_all_jammed();

// STUB: interactions have not landed. How often obj_clear_all_jammed ran.
int& interact_stub_unjam_count();
// Uses the item from the critter's inventory (the hand slots, the inventory
// screen): 0 or -1.
int obj_apply_inventory_item(Object* critter, Object* item);

// The in-combat cost of a use: 3 action points in combat (the player without
// them sees proto.msg 700 and -1), nothing outside.
int obj_action_ap_callback(Object* critter, Object* target);
// The critter drops the item on its tile: 0 or -1.
int obj_drop_item(Object* critter, Object* item);
// The critter uses (applies) the item: 0 or -1.
int obj_apply_item(Object* critter, Object* item);
// The critter uses the item from its inventory on the target: 0 or -1.
int obj_apply_inventory_item_to(Object* critter, Object* target, Object* item);
// The critter picks the item up: 0 or -1.
int obj_pickup_callback(Object* critter, Object* item);
// The critter opens or closes the container: 0 or -1.
int obj_use_container(Object* critter, Object* container);
// The critter operates the scenery (doors, ladders, stairs, use): 0 or -1.
int obj_operate_scenery(Object* critter, Object* scenery);
// The critter uses the skill on the target: 0 or -1.
int obj_use_skill_on(Object* critter, Object* target, int skill);
// STUB: interactions have not landed. Moves the object to that tile: 0, or
// -1 for a null object or tile -1.
int obj_place_near_walkable(Object* obj, int tile, int elevation);

// The printers of looking and examining: the monitor, or a screen's own.
// The looker looks at the target (its look text): -1.
int obj_look_text_to(Object* looker, Object* target, void (*print)(const char* text));
// The looker examines the target (its description): 0, or -1 for a dead
// looker or a tile.
int obj_describe_to(Object* looker, Object* target, void (*print)(const char* text));
// The critter uses the item on the target: 1 used up, else 0 or -1.
int obj_apply_item_to(Object* critter, Object* target, Object* item);
