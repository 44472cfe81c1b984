/*
 * Keeps the contents of inventories and runs the devices carried in them. Objects enter and leave
 * an owner's list through item_add and item_remove; moving, dropping and splitting are built on
 * that pair, so stacking and owner pointers are handled there. Limits on weight and size are a
 * separate step in item_add_checked. Weights and values are summed recursively through containers
 * and clamped to int. Lights and detectors run on queued events that spend charges until
 * item_device_event finds none left. Texts come from a message list that item_init loads and
 * item_exit frees.
 */
#include "game/item.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "game/art.h"
#include "game/automap.h"
#include "game/critter.h"
#include "game/intface.h"
#include "game/item_internal.h"
#include "game/inven.h"
#include "game/message.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/stat.h"
#include "game/tile.h"
#include "plib/debug.h"
#include "plib/memory.h"

namespace {

// Slots added when a list is full: a capacity of 20 becomes 30, so a run of new entries
// reallocates at most once in ten.
constexpr int kInventoryGrowth = 10;
constexpr int kCarryWeightStat = 12;
constexpr uint32_t kHeldFlags = kObjectInLeftHand | kObjectInRightHand | kObjectWorn;
constexpr uint32_t kLightTimer = 600;
constexpr uint32_t kDetectorTimer = 3000;

// Numbers looked up in the list loaded from item.msg, so they must agree with the entries there.
enum {
    kItemMsgOutOfCharges = 5,
    kItemMsgSwitchedOn = 6,
    kItemMsgSwitchedOff = 7,
    kItemMsgDetectorReading = 8,
    kItemMsgNotCarried = 9,
};

MessageList g_item_messages;
bool g_item_messages_ready = false;
char* g_last_name = nullptr;

// Saturates instead of wrapping: a sum of 3000000000 becomes INT_MAX, not a negative number.
int clamp_int(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

ItemProto* item_proto(const Object* item) { return item_proto_of(item); }

// Used for the ammo pid stored in a weapon, where -1 means there is no proto to look up. Pids of
// other types and failed lookups also give null, so callers need one test.
ItemProto* proto_of_pid(int pid) {
    Proto* proto;
    if (pid == -1 || pid_type(pid) != kPidTypeItem || proto_ptr(pid, &proto) != 0) return nullptr;
    return &proto->item;
}

// Decides by the art type in bits 24-27 of the fid, not by the pid.
bool is_critter_art(const Object* obj) { return obj != nullptr && ((obj->fid >> 24) & 0xF) == kArtTypeCritters; }

// Reaches the first item word through the weapon view of the data. For money this word holds the
// coin count, which is how item_drop_inventory uses it.
int32_t& item_word0(Object* item) { return item->data.item.weapon.ammo_quantity; }

// Prints nothing when the message list is not ready or lacks the number, so it may be called at
// any time. A null name is shown as empty text.
void show_item_message(int number, const char* name) {
    MessageListItem msg;
    msg.number = number;
    if (!g_item_messages_ready || !message_search(&g_item_messages, &msg)) return;
    char text[kMessageFieldSize + 64];
    message_format(text, sizeof text, msg.text, "s", name != nullptr ? name : "");
    monitor_print(text);
}

void show_item_message_number(int number, int value) {
    MessageListItem msg;
    msg.number = number;
    if (!g_item_messages_ready || !message_search(&g_item_messages, &msg)) return;
    char text[kMessageFieldSize + 16];
    message_format(text, sizeof text, msg.text, "d", value);
    monitor_print(text);
}

void redraw_object(Object* obj) {
    if (obj == nullptr) return;
    Rect r;
    obj_get_rect(obj, &r);
    tile_refresh_rect(&r, obj->elevation);
}

bool is_light(int pid) { return pid == kPidLight || pid == kPidLightOn; }
bool is_detector(int pid) { return pid == kPidDetector || pid == kPidDetectorOn; }

// Asks for the outermost owner, so an item in a bag that the player carries counts as well.
bool held_by_player(const Object* item) { return item != nullptr && obj_top_owner(item) == obj_dude; }

// What an item must share with a stack to join it, taken from the item once
// for a whole inventory.
struct StackKey {
    const Object* item;
    // Containers, held or queued items and items holding others join none.
    bool may_join;
    // Ammo and money count their rounds or coins in data word 1, which the
    // stacks need not share.
    bool counted_in_word_1;
};

// An object with one of these flags needs an entry of its own; in a stack, the flag would seem to
// apply to every unit.
constexpr uint32_t kNoStack = kHeldFlags | kObjectQueued;

// Settles whatever depends on the new item alone, so that joins needs no proto lookup for each
// entry it is tried against.
StackKey stack_key(const Object* item, int type) {
    return {item,
            type != kItemContainer && (item->flags & kNoStack) == 0 && item->inventory.count == 0,
            type == kItemAmmo || item->pid == kPidMoney};
}

// Whether the item of the key may join the stack of a: the same pid and
// script, neither held nor queued, both without inventories, and the first
// five words of the data (the flags word and item words 0-3) alike.
inline bool joins(const Object* a, const StackKey& key) {
    const Object* b = key.item;
    if (a->pid != b->pid || a->script_id != b->script_id || !key.may_join) return false;
    // The words differ most often between things of one kind: they go first.
    const auto* wa = reinterpret_cast<const unsigned char*>(&a->data);
    const auto* wb = reinterpret_cast<const unsigned char*>(&b->data);
    constexpr size_t kWord = sizeof(int32_t);
    // For ammo and money, word 0 is compared alone and then words 2-4, leaving out the count in
    // word 1. Boxes with 12 and 30 rounds can therefore match, while two weapons with 12 and 30
    // rounds loaded cannot.
    const bool words_alike = key.counted_in_word_1
                                 ? std::memcmp(wa, wb, kWord) == 0 &&
                                       std::memcmp(wa + 2 * kWord, wb + 2 * kWord, 3 * kWord) == 0
                                 : std::memcmp(wa, wb, 5 * kWord) == 0;
    // The key's item passed the flag and inventory tests in stack_key, so they are repeated here
    // for a alone.
    return words_alike && (a->flags & kNoStack) == 0 && a->inventory.count == 0 &&
           a->inventory.capacity == b->inventory.capacity &&
           a->inventory.items == b->inventory.items;
}

// Searches the direct entries by pointer, not by likeness, and does not look into containers. The
// index holds only until the list next changes.
int find_stack(const Object* owner, const Object* item) {
    for (int i = 0; i < owner->inventory.count; i++) {
        if (owner->inventory.items[i].item == item) return i;
    }
    return -1;
}

int64_t weight_of(Object* item);
int64_t inventory_weight(Object* owner);
int64_t value_of(Object* item);
int64_t inventory_value(Object* owner);

int64_t weight_of(Object* item) {
    const ItemProto* proto = item_proto(item);
    if (proto == nullptr) return 0;
    // Returns before the container case, so the contents of a hidden container weigh nothing
    // either.
    if ((proto->action_flags & kItemHiddenItem) != 0) return 0;
    int64_t weight = proto->weight;
    switch (proto->type) {
        case kItemContainer:
            weight += inventory_weight(item);
            break;
        case kItemWeapon: {
            const int rounds = item->data.item.weapon.ammo_quantity;
            const ItemProto* ammo = proto_of_pid(item->data.item.weapon.ammo_type_pid);
            // A box size of 0 or less gives no count of boxes.
            if (rounds > 0 && ammo != nullptr && ammo->type == kItemAmmo && ammo->data.ammo.quantity > 0) {
                // Loaded rounds weigh as whole boxes, rounded up: with boxes of 20, 20 rounds give
                // 19 / 20 + 1 = 1 box and 21 rounds give 20 / 20 + 1 = 2.
                weight += ((int64_t{rounds} - 1) / ammo->data.ammo.quantity + 1) * ammo->weight;
            }
            break;
        }
        case kItemArmor:
            // These four pids weigh half, in whole units: 45 becomes 22. The rule applies whether
            // or not the armour is worn.
            if (item->pid == 3 || item->pid == 232 || item->pid == 348 || item->pid == 349) weight /= 2;
            break;
        default:
            break;
    }
    return weight;
}

int64_t inventory_weight(Object* owner) {
    int64_t total = 0;
    for (int i = 0; i < owner->inventory.count; i++) {
        const InventoryItem& stack = owner->inventory.items[i];
        total += weight_of(stack.item) * stack.quantity;
        // Clamping after each stack keeps the running total within int, however many stacks
        // follow.
        total = std::clamp<int64_t>(total, INT_MIN, INT_MAX);
    }
    return total;
}

int64_t value_of(Object* item) {
    const ItemProto* proto = item_proto(item);
    if (proto == nullptr) return 0;
    int64_t value = proto->cost;
    switch (proto->type) {
        case kItemContainer:
            value += inventory_value(item);
            break;
        case kItemWeapon: {
            const int rounds = item->data.item.weapon.ammo_quantity;
            const ItemProto* ammo = proto_of_pid(item->data.item.weapon.ammo_type_pid);
            if (rounds > 0 && ammo != nullptr && ammo->type == kItemAmmo && ammo->data.ammo.quantity > 0) {
                // Unlike weight, value counts single rounds. Multiplying first keeps the fraction:
                // 15 rounds from boxes of 20 costing 100 add 1500 / 20 = 75, where dividing first
                // would add 0.
                value += int64_t{rounds} * ammo->cost / ammo->data.ammo.quantity;
            }
            break;
        }
        case kItemAmmo:
            // A box of no size is worth its cost.
            if (proto->data.ammo.quantity > 0) {
                // Replaces the proto cost rather than adding to it: 10 rounds in a box of 50
                // costing 100 are worth 20.
                value = int64_t{proto->cost} * item->data.item.ammo.quantity / proto->data.ammo.quantity;
            }
            break;
        default:
            break;
    }
    return std::clamp<int64_t>(value, INT_MIN, INT_MAX);
}

int64_t inventory_value(Object* owner) {
    int64_t total = 0;
    for (int i = 0; i < owner->inventory.count; i++) {
        const InventoryItem& stack = owner->inventory.items[i];
        if (item_type_of(stack.item) == kItemAmmo) {
            const ItemProto* proto = item_proto(stack.item);
            // The rounds stored in an ammo stack belong to one box, and the others count as full.
            // Three boxes of 50 costing 100, with 25 rounds stored, are worth 50 + 2 * 100 = 250.
            total += value_of(stack.item) + int64_t{proto != nullptr ? proto->cost : 0} * (stack.quantity - 1);
        } else {
            total += value_of(stack.item) * stack.quantity;
        }
        total = std::clamp<int64_t>(total, INT_MIN, INT_MAX);
    }
    return total;
}

// Reaching the limit exactly is allowed: with a stat of 150 and 140 carried, two items of weight 5
// fit, while three need 155 and give -6.
int weight_capacity_check(Object* critter, Object* item, int quantity) {
    const int64_t needed = int64_t{quantity} * item_weight_of(item) + item_inventory_weight(critter);
    return stat_value(critter, kCarryWeightStat) < needed ? -6 : 0;
}

// Puts an item that left an inventory where the holder stands.
int put_on_map(Object* holder, Object* item) {
    // A holder that is itself carried takes the place of its outermost owner; one without an owner
    // uses its own tile.
    Object* top = obj_top_owner(holder);
    if (top == nullptr) top = holder;
    return obj_link_to_tile(item, top->tile, top->elevation, nullptr);
}

}  // namespace

// Null covers a missing object, a pid of another type and a failed lookup. The getters below turn
// it into a neutral answer such as 0 or -1.
ItemProto* item_proto_of(const Object* item) {
    Proto* proto;
    if (item == nullptr || pid_type(item->pid) != kPidTypeItem || proto_ptr(item->pid, &proto) != 0) {
        return nullptr;
    }
    return &proto->item;
}

char* item_message_text(int number) {
    MessageListItem msg;
    msg.number = number;
    if (!g_item_messages_ready || !message_search(&g_item_messages, &msg)) return nullptr;
    return msg.text;
}

// ---- Lifecycle

int item_init() {
    if (!message_init(&g_item_messages)) return -1;
    // Set before loading, so that item_exit still frees the list when message_load fails.
    g_item_messages_ready = true;
    if (!message_load(&g_item_messages, "game\\item.msg")) return -1;
    return 0;
}

int item_reset() { return 0; }

int item_exit() {
    if (g_item_messages_ready) message_exit(&g_item_messages);
    // Clearing the flag makes a second item_exit skip the list and keeps the message functions
    // from searching it after it is freed.
    g_item_messages_ready = false;
    return 0;
}

int item_save_load_noop(XFile*) { return 0; }

// ---- Inventories

int item_add(Object* owner, Object* item, int quantity) {
    // Checks no weight or size limit; that is the work of item_add_checked. When the item joins a
    // stack, the passed object becomes the stack's object and the former one is destroyed. The
    // caller's pointer thus stays valid after success, but pointers to the former object do not.
    if (owner == nullptr || item == nullptr || quantity <= 0) return -1;
    Inventory& inv = owner->inventory;
    const int type = item_type_of(item);
    const StackKey key = stack_key(item, type);
    // A count of 0 skips the search, and an item that may not join goes straight to a new entry.
    const int count = key.may_join ? inv.count : 0;
    for (int i = 0; i < count; i++) {
        InventoryItem& stack = inv.items[i];
        if (!joins(stack.item, key)) continue;
        if (stack.item == item) {
            debug_printf("Warning! Attempt to add same item twice in item_add()\n");
            return 0;
        }
        int64_t grown;
        int64_t rounds = 0;
        const bool ammo = type == kItemAmmo;
        if (ammo) {
            const int64_t box = item_ammo_capacity(item);
            // Merges two partly filled boxes. Take boxes of 50, a stack of 2 storing 30 rounds,
            // and one added box with 40: the total of 70 exceeds 50, so 20 rounds are stored and
            // the quantity is 2 + 1 + 1 - 1 = 3. Before there were 50 + 30 + 40 = 120 rounds, and
            // after there are 100 + 20. With a total of 50 or less, the two boxes become one.
            const int64_t total = int64_t{item_ammo_quantity(item)} + item_ammo_quantity(stack.item);
            int extra = 0;
            rounds = total;
            if (total > box) {
                rounds = total - box;
                extra = 1;
            }
            grown = int64_t{stack.quantity} + extra + quantity - 1;
            rounds = std::min<int64_t>(rounds, INT_MAX);
        } else {
            grown = int64_t{stack.quantity} + quantity;
        }
        // A stack counts its units in one int.
        if (grown > INT_MAX) return -1;
        // Nothing has been written up to here, so a refusal above leaves both the item and the
        // stack unchanged.
        if (ammo) item->data.item.ammo.quantity = static_cast<int32_t>(rounds);
        stack.quantity = static_cast<int32_t>(grown);
        Object* old = stack.item;
        stack.item = item;
        item->owner = owner;
        obj_destroy(old, nullptr);
        return 0;
    }
    if (inv.count == inv.capacity) {
        const int capacity = inv.capacity + kInventoryGrowth;
        void* grown = mem_realloc(inv.items, capacity * static_cast<int>(sizeof(InventoryItem)));
        // The list takes the new block only after this test, so a failed growth leaves items and
        // capacity as they were.
        if (grown == nullptr) return -1;
        inv.items = static_cast<InventoryItem*>(grown);
        inv.capacity = capacity;
    }
    inv.items[inv.count++] = {item, quantity};
    if (item->pid == kPidLightOn && (item->flags & (kObjectInLeftHand | kObjectInRightHand)) != 0) {
        redraw_object(owner);
    }
    item->owner = owner;
    return 0;
}

int item_add_checked(Object* receiver, Object* item, int quantity) {
    // Returns -5 for a critter whose body type is not 0, -6 when weight or size is exceeded, and
    // -1 for other refusals. A receiver that has neither critter art nor an item pid meets no
    // limit and goes straight to item_add.
    if (receiver == nullptr || item == nullptr || quantity <= 0) return -1;
    if (is_critter_art(receiver)) {
        if (critter_body_type(receiver) != 0) return -5;
        if (weight_capacity_check(receiver, item, quantity) != 0) return -6;
    } else if (pid_type(receiver->pid) == kPidTypeItem) {
        const int type = item_type_of(receiver);
        if (type == kItemContainer) {
            // Counts what is already inside plus all the new units: a container of size 20 holding
            // 14 takes two items of size 3, but not three.
            const int64_t size = int64_t{quantity} * item_size_of(item) + item_container_contents_size(receiver);
            if (item_container_capacity(receiver) < size) return -6;
            Object* holder = receiver->owner;
            // Filling a bag also loads the critter that directly carries it, so the critter's
            // weight limit applies too.
            if (holder != nullptr && is_critter_art(holder) && weight_capacity_check(holder, item, quantity) != 0) {
                return -6;
            }
        } else if (type == kItemMisc) {
            const ItemProto* proto = item_proto(receiver);
            // A device accepts nothing but the item its proto names as its power type.
            if (proto == nullptr || proto->data.misc.power_type_pid != item->pid) return -1;
        } else {
            return -1;
        }
    }
    return item_add(receiver, item, quantity);
}

int item_remove(Object* owner, Object* item, int quantity) {
    // After success the object passed in is the one that is free, with no owner and no held flags,
    // and it stands for all the removed units. Whatever remains in the list is represented by a
    // copy.
    if (owner == nullptr || item == nullptr || quantity <= 0) return -1;
    Inventory& inv = owner->inventory;
    const int index = find_stack(owner, item);
    if (index == -1) {
        // An item that is not a direct entry is looked for in containers, at any depth. The first
        // container that gives it up ends the search.
        for (int i = 0; i < inv.count; i++) {
            Object* inner = inv.items[i].item;
            if (item_type_of(inner) == kItemContainer && item_remove(inner, item, quantity) == 0) return 0;
        }
        return -1;
    }
    // Read before the list changes, because the light check below needs to know what the hands
    // held beforehand.
    Object* left = inven_item_in_left_hand(owner);
    Object* right = inven_item_in_right_hand(owner);
    InventoryItem& stack = inv.items[index];
    if (stack.quantity < quantity) return -1;
    if (stack.quantity > quantity) {
        Object* copy = nullptr;
        // Made before anything is altered, so a failed copy leaves the stack whole.
        if (obj_copy(&copy, item) != 0 || copy == nullptr) return -1;
        obj_unlink_from_tile(copy, nullptr);
        // The partly filled box leaves with the removed object, and the copy stands for full ones.
        // Taking 1 of 3 boxes of 50 with 20 rounds stored removes 20 and leaves 2 * 50, keeping
        // the total of 120.
        if (item_type_of(copy) == kItemAmmo) copy->data.item.ammo.quantity = item_ammo_capacity(copy);
        copy->owner = owner;
        stack.item = copy;
        stack.quantity -= quantity;
    } else {
        // Closes the gap and keeps the order of the other entries. Loops over the list rely on the
        // next entry sliding into this index.
        std::memmove(&inv.items[index], &inv.items[index + 1],
                     sizeof(InventoryItem) * static_cast<size_t>(inv.count - index - 1));
        inv.count--;
    }
    if (is_light(item->pid) && (item == left || item == right)) item_light_off_holder(owner, item);
    item->owner = nullptr;
    item->flags &= ~kHeldFlags;
    return 0;
}

int item_move(Object* from, Object* to, Object* item, int quantity, int unchecked) {
    // Removal comes first, so the item has no owner while the receiver is tried. Every failure is
    // reported as -1, including the -5 and -6 of item_add_checked.
    if (item_remove(from, item, quantity) != 0) return -1;
    const int result = unchecked ? item_add(to, item, quantity) : item_add_checked(to, item, quantity);
    if (result == 0) return 0;
    // A refused item goes back into from, or onto the map where from stands. Its held flags were
    // cleared by item_remove, so it does not return to a hand or to being worn.
    if (item_add(from, item, quantity) != 0 && put_on_map(from, item) != 0) {
        debug_printf("\nError: item_move: the refused item could not be put back anywhere!");
    }
    return -1;
}

int item_transfer(Object* from, Object* to, Object* item, int quantity) {
    return item_move(from, to, item, quantity, 0);
}

int item_transfer_unchecked(Object* from, Object* to, Object* item, int quantity) {
    return item_move(from, to, item, quantity, 1);
}

int item_transfer_all(Object* from, Object* to) {
    if (from == nullptr || to == nullptr) return -1;
    while (from->inventory.count > 0) {
        // Copied by value, since item_move shifts or rewrites the array that a reference would
        // point into. Moving the full quantity removes the entry, so the loop comes nearer its end
        // with each pass.
        const InventoryItem stack = from->inventory.items[0];
        if (item_move(from, to, stack.item, stack.quantity, 1) != 0) return -1;
    }
    return 0;
}

int item_transfer_hidden(Object* from, Object* to) {
    if (from == nullptr || to == nullptr) return -1;
    int i = 0;
    while (i < from->inventory.count) {
        const InventoryItem stack = from->inventory.items[i];
        if (item_is_hidden(stack.item)) {
            // The index stays put after a move, because the next entry has slid into its place.
            if (item_move(from, to, stack.item, stack.quantity, 1) != 0) return -1;
        } else {
            i++;
        }
    }
    return 0;
}

int item_drop_inventory(Object* critter, int tile) {
    if (critter == nullptr) return -1;
    Object* worn = inven_item_worn(critter);
    // Must be found out before the loop, as item_remove clears the held and worn flags.
    const bool held =
        worn != nullptr || inven_item_in_left_hand(critter) != nullptr || inven_item_in_right_hand(critter) != nullptr;
    // Passing null as the new armour takes the worn piece's effect off the stats while it is still
    // in place.
    if (worn != nullptr) inven_apply_armor_stats(critter, worn, nullptr);
    int result = 0;
    while (critter->inventory.count > 0 && result == 0) {
        InventoryItem stack = critter->inventory.items[0];
        if (stack.item->pid == kPidMoney) {
            Object* money = stack.item;
            if (item_remove(critter, money, stack.quantity) != 0) {
                result = -1;
                break;
            }
            // Money goes down as one object that carries the amount in its data: an entry of 250
            // coins becomes a single pile, not 250 objects.
            item_word0(money) = stack.quantity;
            if (obj_link_to_tile(money, tile, critter->elevation, nullptr) != 0) {
                if (item_add(critter, money, stack.quantity) != 0) obj_destroy(money, nullptr);
                result = -1;
            }
            continue;
        }
        for (int unit = 0; unit < stack.quantity; unit++) {
            // Read again for each unit, because removing one from a larger stack puts a copy into
            // entry 0 and frees the former object.
            Object* item = critter->inventory.items[0].item;
            if (item_remove(critter, item, 1) != 0) {
                result = -1;
                break;
            }
            if (obj_link_to_tile(item, tile, critter->elevation, nullptr) != 0) {
                // A unit that cannot be placed returns to the critter, and is destroyed if even
                // that fails, so that it is not left without an owner or a tile. The result of -1
                // then ends the outer loop too.
                if (item_add(critter, item, 1) != 0) obj_destroy(item, nullptr);
                result = -1;
                break;
            }
        }
    }
    if (held) {
        int index = critter->fid & 0xFFF;
        Proto* proto;
        // Worn armour may have changed the body art, so the index then comes from the critter's
        // proto; otherwise the low 12 bits of the current fid are kept. The animation in bits
        // 16-23 is kept in both cases.
        if (worn != nullptr && proto_ptr(critter->pid, &proto) == 0) index = proto->critter.fid & 0xFFF;
        const int animation = (critter->fid >> 16) & 0xFF;
        const int fid = art_id(kArtTypeCritters, index, animation, 0, critter->rotation + 1);
        Rect r;
        if (obj_set_fid(critter, fid, &r) == 0 && animation != 0) tile_refresh_rect(&r, critter->elevation);
    }
    return result;
}

int item_destroy_hidden(Object* critter) {
    if (critter == nullptr) return 0;
    // An item's destroy procedure may take the critter away.
    const ObjectHandle handle = obj_handle(critter);
    // Going backwards means that a removal shifts only entries already visited. The test against
    // the count covers destroy procedures that shorten the list further.
    for (int i = critter->inventory.count - 1; i >= 0; i--) {
        if (i >= critter->inventory.count) continue;
        const InventoryItem stack = critter->inventory.items[i];
        if (!item_is_hidden(stack.item)) continue;
        if (item_remove(critter, stack.item, stack.quantity) == 0) obj_destroy(stack.item, nullptr);
        if (obj_from_handle(handle) != critter) return 0;
    }
    return 0;
}

Object* item_split_one(Object* owner, Object* model, int flags) {
    if (owner == nullptr || model == nullptr) return nullptr;
    // Separates one unit from a stack and marks it with flags. Passing a flag from kNoStack keeps
    // item_add from merging the unit straight back, so it ends up in an entry of its own.
    const StackKey key = stack_key(model, item_type_of(model));
    for (int i = 0; i < owner->inventory.count; i++) {
        Object* item = owner->inventory.items[i].item;
        // The model itself qualifies even when it may not join a stack, for example because it is
        // held. Otherwise any entry it could join will do.
        if (item != model && !joins(item, key)) continue;
        if (item_remove(owner, item, 1) != 0) continue;
        item->flags |= static_cast<uint32_t>(flags);
        if (item_add(owner, item, 1) == 0) return item;
        // The flags are taken off again before the unit is put back, so that it can rejoin its
        // stack as an ordinary one.
        item->flags &= ~static_cast<uint32_t>(flags);
        if (item_add(owner, item, 1) != 0) put_on_map(owner, item);
        return nullptr;
    }
    // Containers are tried only after no direct entry has served. The split unit then stays inside
    // the container where it was found.
    for (int i = 0; i < owner->inventory.count; i++) {
        Object* inner = owner->inventory.items[i].item;
        if (item_type_of(inner) != kItemContainer) continue;
        Object* found = item_split_one(inner, model, flags);
        if (found != nullptr) return found;
    }
    return nullptr;
}

// ---- Names, sizes, weights and values

char* item_proto_name(Object* item) {
    g_last_name = proto_get_name(item != nullptr ? item->pid : -1);
    return g_last_name;
}

char* item_proto_description(Object* item) { return proto_get_description(item != nullptr ? item->pid : -1); }

int item_type_of(Object* item) {
    // kItemMisc is also the answer for null, for things that are not items and for missing protos,
    // so it does not prove that a misc proto exists. item_add_checked looks the proto up again for
    // that reason.
    if (item == nullptr || pid_type(item->pid) != kPidTypeItem || item->pid == kPidNotAnItem) return kItemMisc;
    const ItemProto* proto = item_proto(item);
    return proto != nullptr ? proto->type : kItemMisc;
}

int item_size_of(Object* item) {
    const ItemProto* proto = item_proto(item);
    return proto != nullptr ? proto->size : 0;
}

int item_inventory_fid(Object* item) {
    const ItemProto* proto = item_proto(item);
    return proto != nullptr ? proto->inventory_fid : -1;
}

int item_is_hidden(Object* item) {
    const ItemProto* proto = item_proto(item);
    return proto != nullptr && (proto->action_flags & kItemHiddenItem) != 0 ? 1 : 0;
}

int item_weight_of(Object* item) { return clamp_int(weight_of(item)); }

int item_value(Object* item) { return clamp_int(value_of(item)); }

namespace {

// The critter's hand and armour items that an open inventory screen holds
// apart from its inventory list, each once (an item in both hands is one).
int held_apart(Object* owner, Object* out[3]) {
    int count = 0;
    if (owner == nullptr || pid_type(owner->pid) != kPidTypeCritter) return 0;
    for (Object* item : {inven_item_in_right_hand(owner), inven_item_in_left_hand(owner), inven_item_worn(owner)}) {
        // An item still in the list is already part of the inventory sum, and adding it here would
        // count it twice.
        if (item == nullptr || find_stack(owner, item) != -1) continue;
        if (std::find(out, out + count, item) != out + count) continue;
        out[count++] = item;
    }
    return count;
}

}  // namespace

int item_inventory_weight(Object* owner) {
    if (owner == nullptr) return 0;
    int64_t total = inventory_weight(owner);
    Object* held[3];
    const int count = held_apart(owner, held);
    for (int i = 0; i < count; i++) total += weight_of(held[i]);
    return clamp_int(total);
}

int item_inventory_value(Object* owner) {
    if (owner == nullptr) return 0;
    int64_t total = inventory_value(owner);
    Object* held[3];
    const int count = held_apart(owner, held);
    for (int i = 0; i < count; i++) total += value_of(held[i]);
    return clamp_int(total);
}

int item_quantity_of(Object* owner, Object* item) {
    if (owner == nullptr || item == nullptr) return 0;
    // A direct entry wins over containers. The result is the quantity of the one entry holding
    // this very object, not a sum over similar items, and 0 means it was not found.
    const int index = find_stack(owner, item);
    if (index != -1) return owner->inventory.items[index].quantity;
    for (int i = 0; i < owner->inventory.count; i++) {
        Object* inner = owner->inventory.items[i].item;
        if (item_type_of(inner) != kItemContainer) continue;
        const int quantity = item_quantity_of(inner, item);
        if (quantity > 0) return quantity;
    }
    return 0;
}

int item_contains_queued_item(Object* item) {
    if (item == nullptr) return 0;
    // The object's own flag is tested first, then everything inside it at any depth, stopping at
    // the first hit.
    if ((item->flags & kObjectQueued) != 0) return 1;
    for (int i = 0; i < item->inventory.count; i++) {
        if (item_contains_queued_item(item->inventory.items[i].item)) return 1;
    }
    return 0;
}

int item_container_capacity(Object* container) {
    const ItemProto* proto = item_proto(container);
    return proto != nullptr && proto->type == kItemContainer ? proto->data.container.max_size : 0;
}

int item_container_contents_size(Object* container) {
    if (container == nullptr) return 0;
    int64_t total = 0;
    for (int i = 0; i < container->inventory.count; i++) {
        const InventoryItem& stack = container->inventory.items[i];
        // A nested container counts with its own proto size, whatever it holds.
        total += int64_t{item_size_of(stack.item)} * stack.quantity;
        total = std::clamp<int64_t>(total, INT_MIN, INT_MAX);
    }
    return clamp_int(total);
}

// ---- Devices

int item_misc_max_charges(Object* item) {
    const ItemProto* proto = item_proto(item);
    return proto != nullptr && proto->type == kItemMisc ? proto->data.misc.charges : 0;
}

int item_misc_charges(Object* item) { return item != nullptr ? item->data.item.misc.charges : 0; }

int item_misc_set_charges(Object* item, int charges) {
    if (item == nullptr) return -1;
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires. With a
    // maximum of 25, a request for 40 stores 25 and one for -3 stores 0.
    item->data.item.misc.charges = std::clamp(charges, 0, std::max(0, item_misc_max_charges(item)));
    return 0;
}

int item_misc_has_charges(Object* item) { return item_misc_max_charges(item) != 0 ? 1 : 0; }

int item_misc_use_charge(Object* item) {
    if (item == nullptr || item_misc_charges(item) <= 0) return -1;
    item->data.item.misc.charges--;
    return 0;
}

int item_misc_use(Object*, Object* device) {
    if (device == nullptr) return -1;
    // Lights and detectors toggle. The result 0 means that the device was recognised, even when
    // switching it on failed; -1 means that it has no use here.
    if (is_light(device->pid) || is_detector(device->pid)) {
        if (item_device_is_on(device)) {
            item_misc_turn_off(device);
        } else {
            item_misc_turn_on(device);
        }
        return 0;
    }
    if (device->pid == kPidMotionScanner) {
        if (item_misc_use_charge(device) == -1) {
            show_item_message(kItemMsgOutOfCharges, item_proto_name(device));
        } else {
            automap_view(1, 1);
        }
        return 0;
    }
    return -1;
}

int item_misc_turn_on(Object* device) {
    if (device == nullptr || (!is_light(device->pid) && !is_detector(device->pid))) return -1;
    Object* holder = device->owner;
    // Only a device lying in some inventory can be switched on.
    if (holder == nullptr) {
        show_item_message(kItemMsgNotCarried, item_proto_name(device));
        return -1;
    }
    const bool player = held_by_player(device);
    // The first charge is spent at once, before any event is queued, so an empty device changes
    // neither its pid nor the queue.
    if (item_misc_use_charge(device) == -1) {
        if (player) show_item_message(kItemMsgOutOfCharges, item_proto_name(device));
        return -1;
    }
    if (is_light(device->pid)) {
        queue_add_event(kLightTimer, device, nullptr, kQueueDevice);
        device->pid = kPidLightOn;
        redraw_object(holder);
    } else {
        queue_add_event(kDetectorTimer, device, nullptr, kQueueDevice);
        device->pid = kPidDetectorOn;
    }
    if (player) {
        show_item_message(kItemMsgSwitchedOn, item_proto_name(device));
        if (is_detector(device->pid)) {
            show_item_message_number(kItemMsgDetectorReading, critter_radiation_level(obj_dude));
        }
    }
    return 0;
}

int item_misc_turn_off(Object* device) {
    if (device == nullptr) return -1;
    // Removing the pending event first keeps the timer from spending further charges after the
    // device is off.
    queue_remove_object_events_of_type(device, kQueueDevice);
    if (device->pid == kPidLightOn && device->owner != nullptr) item_light_off_holder(device->owner, device);
    // Either light pid becomes the unlit one, and any other pid becomes the idle detector, so the
    // call also works on a device that is already off.
    device->pid = is_light(device->pid) ? kPidLight : kPidDetector;
    if (held_by_player(device)) {
        intface_refresh_hands(0, -1, -1);
        show_item_message(kItemMsgSwitchedOff, item_proto_name(device));
    }
    return 0;
}

int item_device_is_on(Object* device) {
    if (device == nullptr) return 0;
    // Being on needs both a charge left and a pending device event; the pid is not consulted.
    return item_misc_charges(device) > 0 && queue_has_object_event(device, kQueueDevice) ? 1 : 0;
}

int item_holder_has_lit_light(Object* holder) {
    if (holder == nullptr) return 0;
    for (int i = 0; i < holder->inventory.count; i++) {
        const Object* item = holder->inventory.items[i].item;
        // A lit light counts only while in a hand, and only direct entries are looked at.
        if (item->pid == kPidLightOn && (item->flags & (kObjectInLeftHand | kObjectInRightHand)) != 0) return 1;
    }
    return 0;
}

// Whether a holder carries a lit light is read from its hands when needed,
// so all there is to do is show the holder anew.
void item_light_off_holder(Object* holder, Object*) { redraw_object(holder); }

int item_device_event(Object* device, void*) {
    if (device == nullptr) return 0;
    // Each timer run pays for the next one. A light with 3 charges spends one when switched on and
    // one each after 600 and 1200; at 1800 none is left and it goes off.
    if (item_misc_use_charge(device) == -1) {
        if (held_by_player(device)) show_item_message(kItemMsgOutOfCharges, item_proto_name(device));
        item_misc_turn_off(device);
    } else {
        queue_add_event(is_light(device->pid) ? kLightTimer : kDetectorTimer, device, nullptr, kQueueDevice);
    }
    return 0;
}

int item_device_event_filter(Object* device, void*) {
    // Turning the device off also removes its remaining device events from the queue.
    item_misc_turn_off(device);
    return 1;
}

// ---- Hands

Object* item_hit_mode_item(Object* critter, int hit_mode) {
    // Primary, secondary and reload modes of one side all give the item in that hand. Other modes,
    // such as unarmed ones, give null.
    switch (hit_mode) {
        case kHitModeLeftPrimary:
        case kHitModeLeftSecondary:
        case kHitModeLeftReload:
            return inven_item_in_left_hand(critter);
        case kHitModeRightPrimary:
        case kHitModeRightSecondary:
        case kHitModeRightReload:
            return inven_item_in_right_hand(critter);
        default:
            return nullptr;
    }
}

int item_use_ap_cost(Object* critter, int hit_mode, int aimed) {
    Object* item = item_hit_mode_item(critter, hit_mode);
    // Using anything but a weapon costs a flat 2, whether aimed or not. An empty hand and modes
    // without a hand take the weapon path along with real weapons.
    if (item != nullptr && item_type_of(item) != kItemWeapon) return 2;
    return item_weapon_ap_cost(critter, hit_mode, aimed);
}
