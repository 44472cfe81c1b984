// Items and inventories: stacks, weights, hands and worn armour, and the
// texts of items.
#pragma once

#include <vector>

struct Object;

// Adds the item to the owner's inventory, which grows 10 entries at a time,
// and makes the owner its owner: 0 or -1.
int item_add(Object* owner, Object* item, int quantity);
char* item_proto_name(Object* item);
// The item's type (kItemType*), misc for NULL and for objects not items.
int item_type_of(Object* item);
// The item's size, 0 for NULL.
int item_size_of(Object* item);
// The weapon's code in critter art ids, -1 for NULL.
int item_weapon_animation_code(Object* weapon);
// What the owner's inventory weighs.
int item_inventory_weight(Object* owner);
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

// The item the critter uses for the hit mode, or NULL (unarmed).
Object* item_hit_mode_item(Object* critter, int hit_mode);
// The weapon's damage range: 0, -1 for NULL.
int item_weapon_damage_range(Object* weapon, int* min, int* max);
// Rounds per box for ammunition, the magazine for other items; 0 for NULL.
int item_ammo_capacity(Object* item);
int item_ammo_quantity(Object* item);
// Clamped to 0..capacity.
int item_ammo_set_quantity(Object* item, int quantity);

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
