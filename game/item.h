// Items and inventories: stacks, weights, hands and worn armour, and the
// texts of items.
#pragma once

#include <vector>

struct Object;

// Adds the item to the owner's inventory, which grows 10 entries at a time,
// and makes the owner its owner: 0 or -1.
int item_add(Object* owner, Object* item, int quantity);
char* item_proto_name(Object* item);
// The charges of a misc item; using one gives -1 when it has none left, else
// the charges that remain.
int item_misc_charges(Object* item);
int item_misc_use_charge(Object* item);

struct XFile;

// Timed events of items (their queue types in game/queue.h).
int item_drug_effect_event(Object* critter, void* data);
int item_drug_effect_read(XFile* file, void** data);
int item_drug_effect_write(XFile* file, void* data);
int item_drug_effect_filter(Object* critter, void* data);
int item_withdrawal_event(Object* critter, void* data);
int item_withdrawal_read(XFile* file, void** data);
int item_withdrawal_write(XFile* file, void* data);
int item_withdrawal_filter(Object* critter, void* data);
int item_device_event(Object* item, void* data);
int item_device_filter(Object* item, void* data);
char* item_proto_description(Object* item);
// The action points it takes the critter to use what the hit mode's hand holds.
int item_use_ap_cost(Object* critter, int hit_mode, int aimed);

// The weapon's sound code letter, 0 for none.
char item_weapon_sound_id(Object* weapon);
// The weapon's damage type, or the critter's unarmed one without a weapon.
int item_weapon_damage_type(Object* critter, Object* weapon);

// Drops the critter's whole inventory on the tile: 0 or -1.
int item_drop_inventory(Object* critter, int tile);

// STUB: items have not landed. The critters whose inventory was dropped.
std::vector<Object*>& item_stub_dropped_inventories();

struct XFile;
// A save block that holds nothing: 0.
int item_noop(XFile* file);
int item_init();
int item_reset();
int item_exit();
