// Object interactions: looking at, examining, picking up, dropping and using
// objects and items, the scripts objects get from their prototypes, doors,
// containers, locks and jams, ways to other places, skills used on objects
// and placing objects near a tile. An object's script runs first and may
// take the default over (game/interact.cpp, game/interact_doors.cpp).
#pragma once

struct Object;

// Where look and examine texts go: the monitor, or a screen's own window.
typedef void (*InteractPrintFunc)(const char* text);

// ---- Scripts

// Creates the object's script from its prototype's script word and stores
// its id: 0, or -1 when the prototype has none or its word names no loaded
// script (the object then keeps -1).
int obj_create_script_from_proto(Object* obj, int* sid);
// The same with the type and list index given; the object gets a new id and
// the script id: 0 or -1.
int obj_create_script(Object* obj, int type, int index);
// The object's script id: 0, or -1 (with -1) when it has none.
int obj_script_id(Object* obj, int* sid);

// ---- Looking and examining

// Prints the look text (or the script's) through the printer: always -1.
int obj_look_text_to(Object* looker, Object* target, InteractPrintFunc print);
// Prints the description and, for the player, the condition, load or fuel:
// 0, or -1 for a dead looker or a tile.
int obj_describe_to(Object* looker, Object* target, InteractPrintFunc print);
// The two above printing on the monitor.
int obj_show_look_text(Object* looker, Object* target);
int obj_describe(Object* looker, Object* target);

// ---- Picking up, dropping, disposing

// The critter picks the item up: 0, or -1 when refused.
int obj_pickup_callback(Object* critter, Object* item);
// The critter drops one unit of the item on the tile of its outermost
// holder: 0 or -1.
int obj_drop_item(Object* critter, Object* item);
// Puts the item, out of every inventory, on the map at the feet of its
// holder's outermost holder: 0, or -1 when that one is off the map.
int obj_put_at_holders_feet(Object* holder, Object* item);
// One unit leaves the holder, with the look of the hands and the armour.
void obj_remove_from_holder(Object* holder, Object* item);
// Takes the object out of its holder, removes its queued events and
// destroys it: 0 or -1.
int obj_dispose(Object* obj);

// ---- Using

// The critter uses the item: 0 done, 1 used up, 2 activated (to be dropped),
// -1 nothing happened.
int obj_apply_item(Object* critter, Object* item);
// Uses the item from the critter's inventory (the hand slots, the inventory
// screen): 0 or -1.
int obj_apply_inventory_item(Object* critter, Object* item);
// The critter uses the item on the target: 1 used up, else 0 or -1.
int obj_apply_item_to(Object* critter, Object* target, Object* item);
// The same from the critter's inventory: 0 or -1.
int obj_apply_inventory_item_to(Object* critter, Object* target, Object* item);
// Reads the skill book: 1, 0 in combat, -1 for other items.
int obj_use_book(Object* book);
// Lights the flare: 0, -1 for other items.
int obj_use_flare(Object* user, Object* item);
// Arms the explosive with the timer's seconds: 2 armed, 0 cancelled or
// already armed, -1 for other items.
int obj_arm_explosive(Object* item);
// Refuels the car: 1, -1 for other items.
int obj_use_fuel_cell(Object* item);
// Those who notice the armed explosive turn on the player (the alarm, for
// critters outside the player's team).
void obj_explosive_alert(Object* item);
// The critters a blast at the player's tile would reach that pass a
// perception roll note the player as their attacker (the player's team too
// unless others_only), and outside combat the first of them goes for the
// player.
void obj_explosive_alarm(int others_only);
// The in-combat cost of a use: 3 action points in combat (the player without
// them sees proto.msg 700 and -1), nothing outside.
int obj_action_ap_callback(Object* critter, Object* target);

// ---- Doors, containers, scenery (game/interact_doors.cpp)

// The critter operates the scenery (doors, ladders, stairs, use): 0 or -1.
int obj_operate_scenery(Object* critter, Object* scenery);
// Runs the door's use procedure, then opens or closes it with its animation;
// pass_through closes (opens) it again after. A locked door sounds locked
// and still opens: walkers test the lock first. 0 or -1.
int obj_operate_door(Object* critter, Object* door, int pass_through);
// The critter opens or closes the container: 0 or -1.
int obj_use_container(Object* critter, Object* container);
// The critter uses the skill on the target: 0 or -1.
int obj_use_skill_on(Object* critter, Object* target, int skill);

// Doors and containers are lockable.
int obj_is_lockable(Object* obj);
// Nonzero when the door or container is locked, else 0.
int obj_test_locked(Object* obj);
// 0, -1 for objects that are neither items nor scenery.
int obj_set_locked(Object* obj);
int obj_clear_locked(Object* obj);
// 1 when a lockable object is jammed.
int obj_test_jammed(Object* obj);
// 0, -1 when not lockable.
int obj_set_jammed(Object* obj);
int obj_clear_jammed(Object* obj);
// Clears the jammed lock of every object of the map: 0.
int obj_clear_all_jammed();
// 1 when its frame is not 0.
int obj_test_open(Object* obj);
// Clears the jam, then opens or closes: 0, -1 when not lockable or locked.
int obj_toggle_open(Object* obj);
int obj_open_if_closed(Object* obj);
int obj_close_if_open(Object* obj);

// The destination word of a way: tile, rotation and elevation. False for -1
// and for a tile or elevation outside the grid.
bool obj_destination_decode(int word, int* tile, int* rotation, int* elevation);

// Puts the object on the tile, or near it when something blocks it: 0, or
// -1 for tile -1.
int obj_place_near(Object* obj, int tile, int elevation, int start_radius);
// Puts a party member on the tile, or on one the player can walk to near
// the player: 0, or -1 for a null object or tile -1.
int obj_place_near_walkable(Object* obj, int tile, int elevation);
