#include "game/item.h"

#include "game/object_types.h"
#include "game/proto.h"
#include "plib/memory.h"

namespace {

constexpr int kInventoryGrowth = 10;

}  // namespace

// STUB: items have not landed; the item is appended without merging stacks.
int item_add(Object* owner, Object* item, int quantity) {
    if (owner == nullptr || item == nullptr || quantity < 1) return -1;
    Inventory& inv = owner->inventory;
    if (inv.count == inv.capacity) {
        const int capacity = inv.capacity + kInventoryGrowth;
        void* grown = mem_realloc(inv.items, capacity * static_cast<int>(sizeof(InventoryItem)));
        if (grown == nullptr) return -1;
        inv.items = static_cast<InventoryItem*>(grown);
        inv.capacity = capacity;
    }
    inv.items[inv.count++] = {item, quantity};
    item->owner = owner;
    return 0;
}

// STUB: items have not landed; the charges are the item's first data word.
int item_misc_charges(Object* item) { return item != nullptr ? item->data.item.misc.charges : 0; }
int item_misc_use_charge(Object* item) {
    if (item == nullptr || item->data.item.misc.charges <= 0) return -1;
    return --item->data.item.misc.charges;
}

// STUB: items have not landed; the prototype's name stands for the item's.
char* item_proto_name(Object* item) { return proto_get_name(item != nullptr ? item->pid : -1); }

// STUB: items have not landed; the prototype's description stands for the item's.
char* item_proto_description(Object* item) {
    return proto_get_description(item != nullptr ? item->pid : -1);
}

// STUB: items have not landed; every use costs what a non-weapon does.
int item_use_ap_cost(Object*, int, int) { return 2; }

// STUB: items have not landed; no drug effect ends.
int item_drug_effect_event(Object*, void*) { return 0; }

// STUB: items have not landed; the event carries no data.
int item_drug_effect_read(XFile*, void** data) {
    if (data != nullptr) *data = nullptr;
    return 0;
}

// STUB: items have not landed; the event carries no data.
int item_drug_effect_write(XFile*, void*) { return 0; }

// STUB: items have not landed; the event goes at a map change.
int item_drug_effect_filter(Object*, void*) { return 1; }

// STUB: items have not landed; no withdrawal acts.
int item_withdrawal_event(Object*, void*) { return 0; }

// STUB: items have not landed; the event carries no data.
int item_withdrawal_read(XFile*, void** data) {
    if (data != nullptr) *data = nullptr;
    return 0;
}

// STUB: items have not landed; the event carries no data.
int item_withdrawal_write(XFile*, void*) { return 0; }

// STUB: items have not landed; the event goes at a map change.
int item_withdrawal_filter(Object*, void*) { return 1; }

// STUB: items have not landed; no device runs down.
int item_device_event(Object*, void*) { return 0; }

// STUB: items have not landed; the event goes at a map change.
int item_device_filter(Object*, void*) { return 1; }

// STUB: items have not landed; see item.h.
std::vector<Object*>& item_stub_dropped_inventories() {
    static std::vector<Object*> calls;
    return calls;
}

// STUB: items have not landed; the code is read from the weapon's prototype.
char item_weapon_sound_id(Object* weapon) {
    Proto* proto = nullptr;
    if (weapon == nullptr || proto_ptr(weapon->pid, &proto) == -1) return 0;
    return proto->item.data.weapon.sound_code;
}

// STUB: items have not landed; the type is read from the weapon's prototype
// (a critter's unarmed type is 0 until critters land).
int item_weapon_damage_type(Object*, Object* weapon) {
    Proto* proto = nullptr;
    if (weapon == nullptr || proto_ptr(weapon->pid, &proto) == -1) return 0;
    return proto->item.data.weapon.damage_type;
}

// STUB: items have not landed; the call is only recorded.
int item_drop_inventory(Object* critter, int) {
    item_stub_dropped_inventories().push_back(critter);
    return 0;
}

// Nothing of the items module is saved.
int item_noop(XFile*) { return 0; }
// STUB: items have not landed; nothing done.
int item_init() { return 0; }

// STUB: items have not landed; nothing done.
int item_reset() { return 0; }

// STUB: items have not landed; nothing done.
int item_exit() { return 0; }
