#include "game/inven.h"

#include "game/object_types.h"

// STUB: the inventory screens have not landed; the held item flagged worn.
Object* inven_item_worn(Object* critter) {
    if (critter == nullptr) return nullptr;
    for (int i = 0; i < critter->inventory.count; i++) {
        Object* item = critter->inventory.items[i].item;
        if (item != nullptr && (item->flags & kObjectWorn) != 0) return item;
    }
    return nullptr;
}

namespace {
Object* first_flagged(Object* critter, uint32_t flag) {
    if (critter == nullptr) return nullptr;
    for (int i = 0; i < critter->inventory.count; i++) {
        Object* item = critter->inventory.items[i].item;
        if (item != nullptr && (item->flags & flag) != 0) return item;
    }
    return nullptr;
}
}  // namespace

// STUB: the inventory screens have not landed; the held item flagged for the hand.
Object* inven_item_in_right_hand(Object* critter) { return first_flagged(critter, kObjectInRightHand); }
Object* inven_item_in_left_hand(Object* critter) { return first_flagged(critter, kObjectInLeftHand); }
// STUB: the inventory screens have not landed; a test sets it.
int steal_attempts = 0;

// STUB: the inventory screens have not landed; they show nobody.
void inven_owner_to_dude() {}
#include "game/stubcalls.h"

// STUB: the inventory screens have not landed; the call is only recorded.
void inven_show_inventory() { stub_record("inven_show_inventory"); }

// STUB: the inventory screens have not landed; the call is only recorded.
int inven_loot_screen(Object* looter, Object* target) {
    stub_record("inven_loot_screen(%p, %p)", static_cast<void*>(looter), static_cast<void*>(target));
    return 0;
}

// STUB: the inventory screens have not landed; the call is only recorded.
int inven_steal_screen(Object* thief, Object* victim) {
    stub_record("inven_steal_screen(%p, %p)", static_cast<void*>(thief), static_cast<void*>(victim));
    return 0;
}

#include "game/item.h"

namespace {
int g_stub_next_index = -1;
}  // namespace

// STUB: the inventory screens have not landed; the call is only recorded.
void inven_apply_armor_stats(Object* critter, Object* old_armor, Object* new_armor) {
    stub_record("inven_apply_armor_stats %p %p %p", static_cast<void*>(critter), static_cast<void*>(old_armor),
                static_cast<void*>(new_armor));
}

// STUB: the inventory screens have not landed; see inven.h.
Object* inven_next_of_type(Object* owner, int type, int* index) {
    int* at = index != nullptr ? index : &g_stub_next_index;
    if (owner == nullptr) return nullptr;
    const Inventory& inv = owner->inventory;
    while (*at < inv.count) {
        ++*at;
        if (*at >= inv.count) return nullptr;
        Object* item = inv.items[*at].item;
        if (type == -1 || item_type_of(item) == type) return item;
    }
    return nullptr;
}

// STUB: the inventory screens have not landed; see inven.h.
int inven_wield_anim(Object* critter, Object* item, int hand, int) {
    if (critter == nullptr || item == nullptr) return -1;
    if (item_type_of(item) == kItemArmor) {
        Object* worn = inven_item_worn(critter);
        if (worn != nullptr) worn->flags &= ~kObjectWorn;
        item->flags |= kObjectWorn;
        return 0;
    }
    const uint32_t bit = hand == 0 ? kObjectInLeftHand : kObjectInRightHand;
    Object* held = first_flagged(critter, bit);
    if (held != nullptr) held->flags &= ~bit;
    item->flags |= bit;
    return 0;
}
int inven_wield(Object* critter, Object* item, int hand) { return inven_wield_anim(critter, item, hand, 1); }
int inven_unwield_anim(Object* critter, int hand, int) {
    if (critter == nullptr) return -1;
    const uint32_t bit = hand == 0 ? kObjectInLeftHand : kObjectInRightHand;
    Object* held = first_flagged(critter, bit);
    if (held != nullptr) held->flags &= ~bit;
    return 0;
}

// STUB: the wielding and inventory queries have not landed; depth first in
// inventory order, each entry before its own contents.
Object* inven_find_pid(Object* owner, int pid) {
    if (owner == nullptr) return nullptr;
    for (int i = 0; i < owner->inventory.count; i++) {
        Object* item = owner->inventory.items[i].item;
        if (item == nullptr) continue;
        if (item->pid == pid) return item;
        Object* inner = inven_find_pid(item, pid);
        if (inner != nullptr) return inner;
    }
    return nullptr;
}
