/*
 * Equips critters, searches inventories, and runs the inventory screen along with the window,
 * lists, dialogs and cursors shared with the use-on, loot and barter screens. A screen needs
 * inven_open_resources, then inven_setup, and is undone by inven_teardown and
 * inven_close_resources in that order. While it is open, held and worn items sit in the slots of
 * inven_state, outside the owner's inventory; teardown puts them back with their marks. Buttons
 * send codes, which inven_slot_item turns into an item, its slot and its holder, and dragging,
 * examining and the action menu all work from such a code.
 */
#include "game/inven.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "game/anim.h"
#include "game/art.h"
#include "game/combat.h"
#include "game/critter.h"
#include "game/game.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/interact.h"
#include "game/intface.h"
#include "game/inven_internal.h"
#include "game/item.h"
#include "game/main.h"
#include "game/map.h"
#include "game/message.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/stat.h"
#include "game/tile.h"
#include "plib/color.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/button.h"
#include "plib/zeb/rect.h"
#include "plib/zeb/win.h"
#include "plib/zeb/zeb95def.h"

// A mode and window of -1 mean that no screen is open, and a stack whose current level is -1 has
// no list. The setup and teardown functions test these values to tell whether they have work to
// do, so they must start out like this.
InvenState inven_state = {
    .owner = nullptr,
    .owner_pid = kPidPlayer,
    .root = nullptr,
    .left = {{}, -1},
    .right = {{}, -1},
    .player_table = nullptr,
    .player_table_first = 0,
    .partner_table = nullptr,
    .partner_table_first = 0,
    .visible_slots = kInvenVisibleSlots,
    .right_hand = nullptr,
    .left_hand = nullptr,
    .armor = nullptr,
    .cursor_mode = kInvenCursorMove,
    .displayed_fid = 0,
    .message = nullptr,
    .mode = -1,
    .window = -1,
    .barter_panel = -1,
    .explosive_dropped = 0,
    .rotation = 0,
    .turn_time = 0,
    .panel_line = 0,
    .hover_item = 0,
    .map_was_running = 0,
    .mouse_was_enabled = 0,
    .interface_was_enabled = 0,
    .resources_open = 0,
};
// Filled by inven_open_resources and emptied again by inven_close_resources, so the texts can be
// looked up between those two calls.
MessageList inven_messages = {0, nullptr};

namespace {

enum : int32_t {
    kAnimPutAwayWeapon = 39,
    // In a critter fid the weapon code occupies bits 12 to 15 and the art index bits 0 to 11. A
    // fid whose low half is 0x4005 has weapon code 4 and art index 5.
    kFidWeaponMask = 0xF000,
    kFidWeaponShift = 12,
    kFidIndexMask = 0xFFF,
    kPlayerLightRadius = 4,
    kFullLight = 0x10000,
};

// Position used by inven_next_of_type when the caller passes no index. It is shared, so two walks
// that rely on it cannot be interleaved.
int g_next_index = -1;

// Looks at the top level of the inventory, not inside containers, and answers with the first item
// in list order that has the flag. NULL for no critter or no match.
Object* first_flagged(Object* critter, uint32_t flag) {
    if (critter == nullptr) return nullptr;
    for (int i = 0; i < critter->inventory.count; i++) {
        Object* item = critter->inventory.items[i].item;
        if (item != nullptr && (item->flags & flag) != 0) return item;
    }
    return nullptr;
}

// While a screen is open the owner's held items are out of his inventory, so a search for marks
// would miss them; the slot answers first. An empty slot, or a critter other than the owner, falls
// back to the marks.
Object* held(Object* critter, Object* slot, uint32_t flag) {
    if (critter != nullptr && critter == inven_state.owner && slot != nullptr) return slot;
    return first_flagged(critter, flag);
}

// Hand 1 is the right hand. Only the player can switch hands through the interface bar, so any
// other critter counts as using the right one.
int active_hand(Object* critter) { return critter == obj_dude ? intface_get_current_hand() : 1; }

// For example 0x3012 masked with 0xF000 is 0x3000, and shifted down by 12 bits gives weapon code
// 3. Zero means the critter is drawn with nothing in its hands.
int fid_weapon(int fid) { return (fid & kFidWeaponMask) >> kFidWeaponShift; }

// The armour's critter art index for the wearer, or -1 when it has none or
// names art outside the critter list (a .pro file's word, which would
// otherwise give the wearer art with no file).
int armor_art_index(Object* armor, Object* wearer) {
    // Gender 1 takes the female art, any other value the male one. The range test below covers
    // both, so a caller has just -1 to handle.
    const int index = stat_value(wearer, kStatGender) == 1 ? item_armor_female_fid(armor) : item_armor_male_fid(armor);
    if (index < 0 || index >= art_type_count(kArtTypeCritters)) return -1;
    return index;
}

// The dirty rectangle is read only after obj_set_light has returned 0; on failure nothing is
// redrawn.
void set_light(Object* obj, int radius, int intensity) {
    Rect dirty;
    if (obj_set_light(obj, radius, intensity, &dirty) == 0) tile_refresh_rect(&dirty, map_elevation);
}

// The critter's light without a flare: 0, or -1 when another critter's
// prototype cannot be read.
int own_light(Object* critter, int* radius, int* intensity) {
    // The player's own light is fixed, so this path reads no prototype and cannot fail.
    if (critter == obj_dude) {
        *radius = kPlayerLightRadius;
        *intensity = kFullLight;
        return 0;
    }
    Proto* proto = nullptr;
    if (proto_ptr(critter->pid, &proto) == -1) return -1;
    *radius = proto->critter.light_radius;
    *intensity = proto->critter.light_intensity;
    return 0;
}

int is_lit_flare(const Object* item) { return item != nullptr && item->pid == kInvenPidLitFlare; }

// Puts the item in the hand, moves the marks, adjusts the light of lit flares and, for the active
// hand, changes the critter's picture. The refusals that return -1 come before any mark or light
// changes; after that point the one result that can differ from 0 is that of anim_end.
int wield_to_hand(Object* critter, Object* item, int hand, int animate) {
    const int active = active_hand(critter);
    const int index = critter->fid & kFidIndexMask;
    const int code = item_weapon_animation_code(item);
    // The critter must have art for this weapon's primary attack, or it would be wielded with
    // nothing to draw. A negative animation code is tested as 0, the bare-handed art.
    const int check = art_id(kArtTypeCritters, index, item_weapon_animation(item, kHitModeRightPrimary),
                             code < 0 ? 0 : code, critter->rotation + 1);
    if (!art_exists(check)) {
        debug_printf("\ninven_wield failed!  ERROR ERROR ERROR!");
        return -1;
    }
    Object* old = hand == 1 ? inven_item_in_right_hand(critter) : inven_item_in_left_hand(critter);
    // Whatever the light change needs is read before any mark moves, so that
    // a refusal leaves the critter as it was.
    int own_radius = 0;
    int own_intensity = 0;
    if (is_lit_flare(old) && own_light(critter, &own_radius, &own_intensity) == -1) return -1;

    // A paused map does not play animations, which is the case while the inventory screen is open.
    // The picture is then set directly instead of through a sequence.
    const int animating = animate && !map_processing_paused();
    if (animating) anim_begin(kAnimBeginReserved);

    // The new mark is added without clearing the other hand's, so an item already held in the
    // other hand ends up marked for both.
    item->flags |= hand == 1 ? kObjectInRightHand : kObjectInLeftHand;
    // Wielding what the hand already holds keeps it there.
    if (old != nullptr && old != item) old->flags &= ~(kObjectInLeftHand | kObjectInRightHand);

    // The old flare's light is taken away first. The comparison below then measures the new flare
    // against the critter's own light and not against a light left by the flare just put away.
    if (is_lit_flare(old) && old != item) set_light(critter, own_radius, own_intensity);
    if (is_lit_flare(item)) {
        // The brighter value wins for radius and intensity separately. With an own radius of 4 and
        // a flare radius of 8 the critter gets 8; a flare of radius 2 would leave it at 4.
        const int radius = critter->light_radius > item->light_radius ? critter->light_radius : item->light_radius;
        const int intensity =
            critter->light_intensity > item->light_intensity ? critter->light_intensity : item->light_intensity;
        set_light(critter, radius, intensity);
    }

    // Non-weapons, and weapons without a positive code, show the critter standing bare-handed,
    // which is code 0.
    const int shown = item_type_of(item) == kItemWeapon && code > 0 ? code : 0;
    // An item put in the inactive hand changes marks and light but not the picture, since the
    // critter is drawn holding the active hand's item.
    if (hand == active) {
        if (animating) {
            // A weapon already in view is put away, with its sound, before the new one is taken
            // out. A critter drawn bare-handed skips this step.
            if (fid_weapon(critter->fid) != 0) {
                anim_register_play_sfx(critter, gsound_build_char_sfx_name(critter, kAnimPutAwayWeapon, 0), 0);
                anim_register_animate(critter, kAnimPutAwayWeapon, 0);
            }
            if (shown != 0) {
                anim_register_take_out_weapon(critter, shown, -1);
            } else {
                anim_register_set_fid(critter, art_id(kArtTypeCritters, index, kAnimStand, 0, critter->rotation + 1),
                                      -1);
            }
        } else {
            anim_set_rotation_and_fid(critter, critter->rotation,
                                      art_id(kArtTypeCritters, index, kAnimStand, shown, critter->rotation + 1));
        }
    }
    // Closes the sequence begun above. The two calls must stay paired on every path between them,
    // even when the inactive hand registered no step.
    return animating ? anim_end() : 0;
}

// Moves the worn mark from the old armour to the new. Another critter then gets its stat bonuses
// adjusted and keeps its picture, while the player gets a new picture and no stat change here; the
// screen's own code calls inven_apply_armor_stats for him.
int wear(Object* critter, Object* armor, int animate) {
    Object* old = inven_item_worn(critter);
    if (old != nullptr) old->flags &= ~kObjectWorn;
    armor->flags |= kObjectWorn;
    int index = armor_art_index(armor, critter);
    // Armour without usable critter art still has to give some picture, so index 1 stands in.
    if (index == -1) index = 1;
    if (critter != obj_dude) {
        inven_apply_armor_stats(critter, old, armor);
        return 0;
    }
    // With the map paused the marks have moved but the picture stays as it is;
    // inven_show_inventory sets the player's art itself when the screen closes.
    if (map_processing_paused()) return 0;
    // The weapon code of the present picture is carried over, so changing armour does not make a
    // held weapon vanish from view.
    const int fid = art_id(kArtTypeCritters, index, kAnimStand, fid_weapon(critter->fid), critter->rotation + 1);
    if (!animate) {
        anim_set_rotation_and_fid(critter, critter->rotation, fid);
        return 0;
    }
    anim_begin(kAnimBeginReserved);
    anim_register_set_fid(critter, fid, 0);
    return anim_end();
}

// The bonus of the stat moved by what the new armour gives and the old gave.
void move_bonus(Object* critter, int stat, int gained, int lost) {
    // Only the difference is applied, so bonuses from other sources survive. With a bonus of 12,
    // of which the old armour gave 10, and new armour giving 25, the result is 12 + 25 - 10 = 27.
    stat_bonus_store(critter, stat, stat_bonus_value(critter, stat) + gained - lost);
}

// Callers have already ruled out codes below the left list and those of the barter tables, so one
// comparison is enough to pick the side.
InvenStack* list_stack(int code) { return code < kInvenCodeRightList ? &inven_state.left : &inven_state.right; }

}  // namespace

Object* inven_item_in_right_hand(Object* critter) { return held(critter, inven_state.right_hand, kObjectInRightHand); }
Object* inven_item_in_left_hand(Object* critter) { return held(critter, inven_state.left_hand, kObjectInLeftHand); }
Object* inven_item_worn(Object* critter) { return held(critter, inven_state.armor, kObjectWorn); }

int inven_wield(Object* critter, Object* item, int hand) { return inven_wield_anim(critter, item, hand, 1); }

int inven_wield_anim(Object* critter, Object* item, int hand, int animate) {
    if (critter == nullptr || item == nullptr) return -1;
    // Armour ignores the hand argument: whatever hand the caller names, it is worn.
    if (item_type_of(item) == kItemArmor) return wear(critter, item, animate);
    return wield_to_hand(critter, item, hand, animate);
}

int inven_unwield(Object* critter, int hand) { return inven_unwield_anim(critter, hand, 1); }

// Clears the hand marks and, when the active hand was showing a weapon, returns the critter to its
// bare-handed picture. The item stays in the inventory, and an empty hand is not an error.
int inven_unwield_anim(Object* critter, int hand, int animate) {
    if (critter == nullptr) return -1;
    const int active = active_hand(critter);
    Object* item = hand == 1 ? inven_item_in_right_hand(critter) : inven_item_in_left_hand(critter);
    // Both marks go at once, so an item held in two hands leaves both of them.
    if (item != nullptr) item->flags &= ~(kObjectInLeftHand | kObjectInRightHand);
    // There is nothing to redraw when the other hand was emptied or when the picture already shows
    // no weapon.
    if (hand != active || fid_weapon(critter->fid) == 0) return 0;
    const int unarmed =
        art_id(kArtTypeCritters, critter->fid & kFidIndexMask, kAnimStand, 0, critter->rotation + 1);
    if (!animate || map_processing_paused()) {
        anim_set_rotation_and_fid(critter, critter->rotation, unarmed);
        return 0;
    }
    anim_begin(kAnimBeginReserved);
    anim_register_play_sfx(critter, gsound_build_char_sfx_name(critter, kAnimPutAwayWeapon, 0), 0);
    anim_register_animate(critter, kAnimPutAwayWeapon, 0);
    anim_register_set_fid(critter, unarmed, -1);
    return anim_end();
}

// Either armour may be NULL and then counts as 0, so the same call covers putting on, taking off
// and exchanging. Calling it twice for one change would count the armour twice.
void inven_apply_armor_stats(Object* critter, Object* old_armor, Object* new_armor) {
    if (critter == nullptr) return;
    Object* put_on = new_armor;
    Object* taken_off = old_armor;
    move_bonus(critter, kStatArmorClass, put_on != nullptr ? item_armor_ac(put_on) : 0,
               taken_off != nullptr ? item_armor_ac(taken_off) : 0);
    // The resistance stats lie in a row, one for each damage type in the same order, and so do the
    // thresholds; adding the type to the first stat's number reaches the right one.
    for (int type = 0; type < kDamageTypeCount; type++) {
        move_bonus(critter, kStatDamageResistance + type, put_on != nullptr ? item_armor_dr(put_on, type) : 0,
                   taken_off != nullptr ? item_armor_dr(taken_off, type) : 0);
        move_bonus(critter, kStatDamageThreshold + type, put_on != nullptr ? item_armor_dt(put_on, type) : 0,
                   taken_off != nullptr ? item_armor_dt(taken_off, type) : 0);
    }
    // Armour perks are moved only for critters that partyMemberHasObject accepts. The old perk is
    // removed before the new one is added, so exchanging two armours with the same perk leaves it
    // in place.
    if (partyMemberHasObject(critter)) {
        if (old_armor != nullptr) perk_remove_effect(critter, item_armor_perk(old_armor));
        if (new_armor != nullptr) perk_add_effect(critter, item_armor_perk(new_armor));
    }
}

// Works out the picture to show for the owner from what the slots hold now and keeps it in
// inven_state. It must be called after each change to the armour or the active hand, because
// inven_turn_picture draws the stored value without checking it.
int inven_update_displayed_fid() {
    Object* owner = inven_state.owner;
    if (owner == nullptr) return inven_state.displayed_fid;
    // An owner that is not a critter has no armour or weapon variants and is shown with its own
    // art.
    if (pid_type(owner->pid) != kPidTypeCritter) {
        inven_state.displayed_fid = owner->fid;
        return inven_state.displayed_fid;
    }
    Proto* proto = nullptr;
    // The body comes from the prototype and not from the critter's present fid, which may still
    // show armour that has been taken off in the open screen.
    int index = proto_ptr(owner->pid, &proto) == -1 ? art_default_critter : proto->critter.fid & kFidIndexMask;
    if (inven_state.armor != nullptr) {
        index = armor_art_index(inven_state.armor, owner);
        if (index == -1) index = art_default_critter;
    }
    // Just the active hand's weapon appears in the picture, as on the map.
    Object* hand = intface_get_current_hand() == 1 ? inven_state.right_hand : inven_state.left_hand;
    int code = 0;
    if (hand != nullptr && item_type_of(hand) == kItemWeapon) {
        code = item_weapon_animation_code(hand);
        if (code < 0) code = 0;
    }
    // Built with rotation 0, because the screen turns the picture itself. inven_show_inventory
    // builds a separate fid with the player's rotation for the map.
    inven_state.displayed_fid = art_id(kArtTypeCritters, index, kAnimStand, code, 0);
    return inven_state.displayed_fid;
}

// Sets the player's light to the item's radius when that is greater than his own 4: an item of
// radius 8 gives 8, one of radius 2 gives 4. NULL returns him to his own light, and other owners
// are left alone.
void inven_update_light(Object* item) {
    if (obj_dude == nullptr || inven_state.owner != obj_dude) return;
    const int radius = item != nullptr && item->light_radius > kPlayerLightRadius ? item->light_radius
                                                                                  : kPlayerLightRadius;
    set_light(obj_dude, radius, kFullLight);
}

// Searches depth first: an item is tested before its contents, and its contents before the next
// item. The object passed in is not tested itself.
Object* inven_find_pid(Object* obj, int pid) {
    if (obj == nullptr) return nullptr;
    for (int i = 0; i < obj->inventory.count; i++) {
        Object* item = obj->inventory.items[i].item;
        if (item->pid == pid) return item;
        if (item->inventory.count > 0) {
            Object* found = inven_find_pid(item, pid);
            if (found != nullptr) return found;
        }
    }
    return nullptr;
}

// Adds up stack sizes through all nested inventories. The running total has 64 bits, since
// quantities added together may pass the int range; the result is cut to INT32_MAX.
int inven_count_pid(Object* obj, int pid) {
    if (obj == nullptr) return 0;
    int64_t total = 0;
    for (int i = 0; i < obj->inventory.count; i++) {
        const InventoryItem& entry = obj->inventory.items[i];
        if (entry.item->pid == pid) total += entry.quantity;
        total += inven_count_pid(entry.item, pid);
    }
    return total > INT32_MAX ? INT32_MAX : static_cast<int>(total);
}

// Steps forward before it tests, so a walk starts at -1 and the index left behind is that of the
// item returned. With a weapon, ammo and a weapon, successive calls for weapons give entries 0 and
// 2, then NULL with the index at 3. Type -1 accepts any item.
Object* inven_next_of_type(Object* obj, int type, int* index) {
    int* at = index != nullptr ? index : &g_next_index;
    if (obj == nullptr) return nullptr;
    const Inventory& inv = obj->inventory;
    // A lower start value would make the first step land on a negative index.
    if (*at < -1) *at = -1;
    while (*at < inv.count) {
        ++*at;
        if (*at >= inv.count) return nullptr;
        Object* item = inv.items[*at].item;
        if (type == -1 || item_type_of(item) == type) return item;
    }
    return nullptr;
}

// Unlike inven_find_pid this also tests the object itself, and it goes down only into items of the
// container type.
Object* inven_find_object_id(Object* obj, int id) {
    if (obj == nullptr) return nullptr;
    if (obj->id == id) return obj;
    for (int i = 0; i < obj->inventory.count; i++) {
        Object* item = obj->inventory.items[i].item;
        if (item->id == id) return item;
        if (item_type_of(item) == kItemContainer) {
            Object* found = inven_find_object_id(item, id);
            if (found != nullptr) return found;
        }
    }
    return nullptr;
}

Object* inven_item_at(Object* obj, int index) {
    if (obj == nullptr || index < 0 || index >= obj->inventory.count) return nullptr;
    return obj->inventory.items[index].item;
}

// Translates a button code into the item behind it and returns its quantity, 0 when there is
// nothing. Each output pointer may be NULL. A non-NULL slot tells the caller that the item sits in
// a hand or armour slot and must be taken from there instead of from the holder's inventory; list
// and table rows leave it NULL.
int inven_slot_item(int code, Object** item, Object*** slot, Object** owner) {
    Object* found = nullptr;
    Object** found_slot = nullptr;
    Object* holder = nullptr;
    int quantity = 0;
    // The slots are tested first because their codes lie above the start of the left list, and the
    // range tests below would take them for rows.
    if (code == kInvenCodeRightHand || code == kInvenCodeLeftHand || code == kInvenCodeArmor) {
        found_slot = code == kInvenCodeRightHand  ? &inven_state.right_hand
                     : code == kInvenCodeLeftHand ? &inven_state.left_hand
                                                  : &inven_state.armor;
        found = *found_slot;
        // The holder given for a slot is the owner at the bottom of the left stack, even though
        // the item is not in his inventory while it fills the slot.
        holder = inven_state.left.current >= 0 ? inven_state.left.levels[0].container : inven_state.owner;
        quantity = found != nullptr ? 1 : 0;
    } else if (code >= kInvenCodeLeftList) {
        Object* shown = nullptr;
        int first = 0;
        int row = 0;
        if (code < kInvenCodePlayerTable) {
            const InvenStack* stack = list_stack(code);
            if (stack->current >= 0 && stack->current < kInvenLevels) {
                shown = stack->levels[stack->current].container;
                first = stack->levels[stack->current].first;
            }
            row = code - (code < kInvenCodeRightList ? kInvenCodeLeftList : kInvenCodeRightList);
        } else if (code < kInvenCodePartnerTable) {
            shown = inven_state.player_table;
            first = inven_state.player_table_first;
            row = code - kInvenCodePlayerTable;
        } else {
            shown = inven_state.partner_table;
            first = inven_state.partner_table_first;
            row = code - kInvenCodePartnerTable;
        }
        if (shown != nullptr) {
            // Lists show the newest entry at the top, so rows count back from the end. With 10
            // entries, scrolled by 2, row 3 is index 10 - 1 - 2 - 3 = 4. The sum is done in 64
            // bits, and a row past the end gives a negative index, which the next test refuses.
            const int64_t index = static_cast<int64_t>(shown->inventory.count) - 1 - first - row;
            if (first >= 0 && index >= 0 && index < shown->inventory.count) {
                const InventoryItem& entry = shown->inventory.items[index];
                found = entry.item;
                holder = shown;
                quantity = entry.quantity;
            }
        }
    }
    // The outputs are written on every path, so a caller sees NULL for an empty row or an unknown
    // code instead of its old value.
    if (item != nullptr) *item = found;
    if (slot != nullptr) *slot = found_slot;
    if (owner != nullptr) *owner = holder;
    return quantity;
}


// ---- The inventory screen and the machinery the other screens share

const InvenWindowDesc inven_window_table[kInvenWindowCount] = {
    {48, 499, 377, 80, 0},   {113, 292, 376, 80, 0}, {114, 537, 376, 80, 0},
    {111, 480, 180, 80, 290}, {305, 259, 162, 140, 80}, {305, 259, 162, 140, 80},
};

// Indexed by the screen mode, with positions inside the screen's window, or inside the dialogue
// panel for the barter pictures. A value of -1 marks a part the screen does not have, such as the
// right list of the plain inventory, and the drawing and button code skips it.
const InvenLayout inven_layout[kInvenWindowBarter + 1] = {
    {44, -1, 35, 176, 37, -1, -1, 437, 329},
    {44, -1, 35, 176, 37, -1, -1, 233, 328},
    {172, 293, 35, 48, 39, 426, 39, 476, 331},
    {29, 395, 35, 15, 25, 560, 25, -1, -1},
};

namespace {

enum : int32_t {
    kWindowFlags = kWinStayOnTop | kWinModal,
    kWindowColour = kColorSchemeBackground,
    kFontPanel = 101,
    kFontTitle = 103,
    kListCellWidth = 64,
    // The text panel's corner inside the inventory window. The stats, an examined item's text and
    // the messages share this one rectangle, so drawing one replaces another.
    kPanelX = 297,
    kPanelY = 44,
    kPanelHeight = 188,
    kKeyEsc = 27,
    kKeyEnter = 13,
    kKeyBackspace = 8,
    // The perk that makes opening the screen in combat cheaper.
    kPerkQuickPockets = 48,
    // Action points for opening the screen in combat. Each rank of the perk takes off 2, so one
    // rank leaves 2 and two ranks leave none.
    kInvenOpenCost = 4,
    // Numbers of texts in inventry.msg. The labels of the stats panel are asked for by position in
    // panel_pieces and so have no names here.
    kMsgNoActionPoints = 19,
    kMsgQuantityTitle = 21,
    kMsgAll = 22,
    kMsgTimerTitle = 23,
    kMsgNoItem = 14,
    kMsgDamage = 15,
    kMsgRange = 16,
    kMsgAmmo = 17,
    kMsgNotWorn = 18,
    kMsgWeight = 20,
    kMsgUnarmed = 24,
    // These two numbers are looked up in the prototype message list and not in inventry.msg.
    kProtoMsgWeighs = 540,
    kProtoMsgWeighsOne = 541,
    // Action menu icons.
    kIconCancel = 0,
    kIconDrop = 1,
    kIconLook = 3,
    kIconUse = 6,
    kIconUnload = 7,
    // Seconds in the timer dialog, which moves in steps of 10. The start value and both limits
    // must be multiples of 10, or the dialog would refuse to confirm the values it reaches.
    kTimerMin = 10,
    kTimerMax = 180,
    kTimerStart = 60,
};

// Cursor arts locked while the resources are open, in kInvenCursor order for
// the first two: the arrow, the examine hand, the hover picture, the action
// menu picture, and the busy cursor.
constexpr int kCursorArts[5] = {286, 250, 282, 283, 266};

// An interface picture held in the art cache. The data pointer may be used until unlock is called,
// and a NULL data pointer means that the picture could not be had.
struct LockedArt {
    CacheEntry* handle = nullptr;
    unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
};

// Pictures and saved pixels that belong to the open screen. The cursors live from
// inven_open_resources to inven_close_resources; most of the rest is filled by inven_setup and
// emptied by inven_teardown.
struct Screen {
    LockedArt cursors[5];
    // The buttons are given pointers into these pictures instead of copies, so the locks are held
    // for as long as the screen is up.
    std::vector<LockedArt> button_art;
    std::vector<unsigned char> backdrop;  // the window as set up, for restoring
    int backdrop_width = 0;
    int backdrop_height = 0;
    // An entry of -1 is a scroll button the current screen lacks, and draw_list_of leaves it
    // alone.
    int scroll_buttons[4] = {-1, -1, -1, -1};  // left up, down, right up, down
    // The picture of the dragged item as cursor.
    std::vector<unsigned char> cursor_item;
    int worn_at_open = 0;  // handle of the armour worn when the screen opened
    // What the dialogue panel shows under barter's two pictures, as set up.
    std::vector<unsigned char> barter_under[2];
};
Screen g_screen;

// Packs three values of 0 to 31 into 15 bits and looks up the nearest palette index. Full green is
// 31 << 5 = 992 and full red 31 << 10 = 31744.
int colour_of(int red, int green, int blue) { return color_index_of_rgb555[(red << 10) | (green << 5) | blue]; }
int panel_colour() { return colour_of(0, 31, 0); }

// One piece of the text panel: a text (x, y, width, colour) or, with width
// -1, a rule at y.
struct PanelPiece {
    int x = 0;
    int y = 0;
    int width = 0;
    int colour = 0;
    std::string text;
    // Compares all five fields. inven_draw_stats relies on this to notice any change in the panel,
    // so a new field that affects drawing is covered without further work.
    bool operator==(const PanelPiece&) const = default;
};

// The panel's pieces in the order they are drawn over the backdrop.
struct PanelPieces {
    // The vector is not shrunk between draws: count says how many pieces are current, and those
    // behind it are leftovers whose string storage is used again.
    std::vector<PanelPiece> pieces;
    size_t count = 0;

    // The piece handed out may still hold values of an earlier draw, so the caller must set every
    // field, as text and rule do. The reference is good only until the next call, which may grow
    // the vector.
    PanelPiece& next() {
        if (count == pieces.size()) pieces.emplace_back();
        return pieces[count++];
    }
    void text(int x, int y, const char* text, int width, int colour) {
        // A missing message text yields no piece at all, which keeps a NULL out of the string
        // assignment below.
        if (text == nullptr) return;
        PanelPiece& piece = next();
        piece.x = x;
        piece.y = y;
        piece.width = width;
        piece.colour = colour;
        piece.text.assign(text);
    }
    void rule(int y) {
        PanelPiece& piece = next();
        piece.x = kPanelX;
        piece.y = y;
        piece.width = -1;
        piece.colour = panel_colour();
        piece.text.clear();
    }
    bool same_as(const PanelPieces& other) const {
        // Equal counts are tested first, so the comparison stays within both vectors and leaves
        // out the leftover pieces.
        return count == other.count && std::equal(pieces.begin(), pieces.begin() + count, other.pieces.begin());
    }
};

// The panel as last drawn from its pieces, with the pixels that came of them
// over the backdrop: drawn again from the same pieces, in the same window and
// through the same blend tables (the fonts stay loaded while the screen is
// open), the panel is those pixels again.
struct PanelMemo {
    // False until a panel has been kept, and again whenever the backdrop changes; the other fields
    // mean nothing while it is false.
    bool valid = false;
    int window = -1;
    int line_height = 0;
    unsigned int blend_builds = 0;
    PanelPieces drawn;
    std::vector<unsigned char> pixels;
};
PanelMemo g_panel_memo;
PanelPieces g_panel_pieces;

// Needed whenever the backdrop is replaced, since the kept pixels include the backdrop behind the
// text.
void forget_panel() { g_panel_memo.valid = false; }

// A failed lock returns an empty record, so callers test the data pointer and need not unlock
// anything.
LockedArt lock_interface(int number) {
    LockedArt art;
    art.data = art_lock_frame_data_and_size(art_id(kArtTypeInterface, number, 0, 0, 0), &art.handle, &art.width,
                                            &art.height);
    if (art.data == nullptr) art = LockedArt{};
    return art;
}

void unlock(LockedArt* art) {
    // Clearing the record afterwards makes a second unlock do nothing, as it does for a picture
    // that was never locked.
    if (art->handle != nullptr) art_unlock(art->handle);
    *art = LockedArt{};
}

unsigned char* window_buffer() { return inven_state.window != -1 ? win_get_buf(inven_state.window) : nullptr; }
int window_pitch() { return inven_state.window != -1 ? win_get_width(inven_state.window) : 0; }

// Copies the part of the backdrop back into the window.
void restore(int x, int y, int width, int height) {
    unsigned char* buffer = window_buffer();
    if (buffer == nullptr || g_screen.backdrop.empty()) return;
    // The part is cut at the right and bottom edge of the backdrop. A negative corner is refused
    // outright instead of being cut.
    const int w = std::min(width, g_screen.backdrop_width - x);
    const int h = std::min(height, g_screen.backdrop_height - y);
    if (x < 0 || y < 0 || w <= 0 || h <= 0) return;
    buf_copy(g_screen.backdrop.data() + y * g_screen.backdrop_width + x, w, h, g_screen.backdrop_width,
             buffer + y * window_pitch() + x, window_pitch());
}

// The part of the dialogue panel under a barter picture (0 the player's, 1
// the partner's), cut to the panel.
void barter_picture_box(int side, const InvenLayout& layout, int* x, int* y, int* w, int* h) {
    *x = side == 0 ? layout.left_picture_x : layout.right_picture_x;
    *y = side == 0 ? layout.left_picture_y : layout.right_picture_y;
    // With no panel the available width and height are taken as 0, so both sizes come out as 0 and
    // the callers copy nothing.
    const int panel = inven_state.barter_panel;
    *w = std::max(0, std::min(kInvenPictureWidth, (panel != -1 ? win_get_width(panel) : 0) - *x));
    *h = std::max(0, std::min(kInvenPictureHeight, (panel != -1 ? win_get_height(panel) : 0) - *y));
}

// Saves the pixels under both barter pictures. It must run while neither picture is drawn on the
// panel, or the picture itself would be saved and later turns would be drawn on top of it.
void keep_barter_under(const InvenLayout& layout) {
    unsigned char* panel = inven_state.barter_panel != -1 ? win_get_buf(inven_state.barter_panel) : nullptr;
    const int pitch = panel != nullptr ? win_get_width(inven_state.barter_panel) : 0;
    for (int side = 0; side < 2; side++) {
        std::vector<unsigned char>& under = g_screen.barter_under[side];
        under.clear();
        int x = 0, y = 0, w = 0, h = 0;
        barter_picture_box(side, layout, &x, &y, &w, &h);
        if (panel == nullptr || x < 0 || y < 0 || w <= 0 || h <= 0) continue;
        under.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        buf_copy(panel + y * pitch + x, w, h, pitch, under.data(), w);
    }
}

void restore_barter_under(int side, int x, int y, unsigned char* buffer, int pitch) {
    int bx = 0, by = 0, w = 0, h = 0;
    barter_picture_box(side, inven_layout[kInvenWindowBarter], &bx, &by, &w, &h);
    const std::vector<unsigned char>& under = g_screen.barter_under[side];
    // Copies only when the box still has the position and size it was saved with. If the panel has
    // changed size since, the row length would no longer match the saved pixels.
    if (bx != x || by != y || under.size() != static_cast<size_t>(w) * static_cast<size_t>(h) || under.empty()) return;
    buf_copy(under.data(), w, h, w, buffer + y * pitch + x, pitch);
}

void refresh(int x, int y, int width, int height) {
    if (inven_state.window == -1) return;
    // Rect edges are inclusive, hence the subtraction of one: 10 pixels from x = 5 end at 14.
    Rect rect = {x, y, x + width - 1, y + height - 1};
    win_refresh_rect(inven_state.window, &rect);
}

// Text clipped to the buffer's height.
void draw_text(unsigned char* buffer, int pitch, int buffer_height, int x, int y, const char* text, int width,
               int colour) {
    // A line that would not fit whole in the height is left out instead of being cut. The test
    // uses the current font, so the caller must select the font before calling.
    if (buffer == nullptr || text == nullptr || x < 0 || y < 0 || y + text_line_height() > buffer_height) return;
    if (x + width > pitch) width = pitch - x;
    if (width <= 0) return;
    text_draw_string(buffer + y * pitch + x, text, width, pitch, colour);
}

int window_height() { return inven_state.window != -1 ? win_get_height(inven_state.window) : 0; }

// Adds one button to the screen's window and locks its pictures for the life of the screen. A
// press or release code of -1 sends nothing, and an art number of -1 means no picture, which gives
// the invisible click areas over the lists and slots.
void add_button(int x, int y, int width, int height, int press, int release, int normal_art, int pressed_art,
                int disabled_normal = -1, int disabled_pressed = -1, int* id_out = nullptr) {
    unsigned char* images[4] = {nullptr, nullptr, nullptr, nullptr};
    const int arts[4] = {normal_art, pressed_art, disabled_normal, disabled_pressed};
    for (int i = 0; i < 4; i++) {
        if (arts[i] == -1) continue;
        LockedArt art = lock_interface(arts[i]);
        if (art.data == nullptr) continue;
        // A picture smaller than the button would be read past its end.
        if (art.width < width || art.height < height) {
            const char* name = art_get_name(art_id(kArtTypeInterface, arts[i], 0, 0, 0));
            debug_say_once("The picture %s is %d x %d, smaller than its %d x %d button: the button is drawn without it.",
                           name != nullptr ? name : "(interface art)", art.width, art.height, width, height);
            unlock(&art);
            continue;
        }
        // Kept in the list so that inven_teardown can release it; the button itself does not give
        // the lock back.
        g_screen.button_art.push_back(art);
        images[i] = art.data;
    }
    // Pictures must come in pairs of the normal one first.
    if (images[0] == nullptr) images[1] = nullptr;
    const int id = button_add(inven_state.window, x, y, width, height, -1, -1, press, release, images[0], images[1],
                              nullptr, 0);
    if (id != -1 && images[2] != nullptr) button_set_disabled_images(id, images[2], images[3], nullptr);
    if (id != -1 && press == kInvenCodeDone) button_set_sound_callbacks(id, gsound_play_button1_press, nullptr);
    if (id_out != nullptr) *id_out = id;
}

}  // namespace

// Lets another screen put its own button in the shared window. It needs a window from inven_setup,
// and the pictures it locks are released by inven_teardown along with the rest.
int inven_add_button(int x, int y, int width, int height, int release, int normal_art, int pressed_art) {
    int id = -1;
    add_button(x, y, width, height, -1, release, normal_art, pressed_art, -1, -1, &id);
    return id;
}

namespace {

InvenLevel* level_of(InvenStack* stack) {
    if (stack->current < 0 || stack->current >= kInvenLevels) return nullptr;
    return &stack->levels[stack->current];
}

// The inventory index of a list row of the stack.
int row_index(const InvenStack* stack, int row) {
    // Uses the same bottom-up order as inven_slot_item: with 5 entries and a scroll of 1, row 0 is
    // index 3. Empty rows below the last entry give -1.
    const Object* container = inven_list_container(stack);
    if (container == nullptr) return -1;
    const int index = container->inventory.count - 1 - (stack->levels[stack->current].first + row);
    return index >= 0 && index < container->inventory.count ? index : -1;
}

Object* root_owner() { return inven_state.root != nullptr ? inven_state.root : inven_state.owner; }

// Moves the held items out of the owner's inventory into the slots: each
// slot's item is the first one marked for it, as the queries answer, and an
// item that fills several slots (whatever other marks it carries) leaves
// once.
void take_slots_out(Object* owner) {
    // All three marked items are looked up before any is removed, because removing entries changes
    // the inventory being searched.
    Object* const held[3] = {first_flagged(owner, kObjectInRightHand), first_flagged(owner, kObjectInLeftHand),
                             first_flagged(owner, kObjectWorn)};
    Object** const slots[3] = {&inven_state.right_hand, &inven_state.left_hand, &inven_state.armor};
    for (int k = 0; k < 3; k++) {
        Object* item = held[k];
        // An item already dealt with under an earlier slot is passed over. An item in both hands
        // is taken out once at k = 0, when the inner loop below fills both slots, and is skipped
        // at k = 1.
        if (item == nullptr || (k > 0 && item == held[0]) || (k > 1 && item == held[1])) continue;
        const uint32_t marks = item->flags & (kObjectInLeftHand | kObjectInRightHand | kObjectWorn);
        // The marks and the stack size are read before the removal, because afterwards the entry
        // may be gone.
        const int stack = item_quantity_of(owner, item);
        // An item that cannot be removed stays in the inventory with its marks, and its slot stays
        // empty.
        if (item_remove(owner, item, 1) != 0) continue;
        // A flagged stack of several leaves a copy behind with the marks.
        for (int i = 0; stack > 1 && i < owner->inventory.count; i++) {
            Object* other = owner->inventory.items[i].item;
            // The other held items are excluded because they may share the pid and need to keep
            // their own marks.
            if (other->pid == item->pid && other != held[0] && other != held[1] && other != held[2]) {
                other->flags &= ~marks;
            }
        }
        for (int j = 0; j < 3; j++) {
            if (held[j] == item) *slots[j] = item;
        }
    }
}

// Puts an item back into the owner's inventory with its marks; when even that
// fails it goes to the owner's tile rather than being lost.
void put_back(Object* owner, Object* item, uint32_t marks) {
    // The marks are set before the add and taken off again if it fails, so an item lying on the
    // map does not count as held.
    item->flags |= marks;
    if (item_add(owner, item, 1) == 0) return;
    item->flags &= ~marks;
    debug_printf("\ninven: an item could not go back into its inventory!");
    if (owner->tile != -1) obj_link_to_tile(item, owner->tile, owner->elevation, nullptr);
}

// Each slot item goes back once, with the marks of every slot it fills.
void put_slots_back(Object* owner) {
    Object* const slots[3] = {inven_state.left_hand, inven_state.right_hand, inven_state.armor};
    constexpr uint32_t kMarks[3] = {kObjectInLeftHand, kObjectInRightHand, kObjectWorn};
    // The slots are emptied before the items go back, so from here on the queries for held items
    // go by the marks again.
    inven_state.right_hand = inven_state.left_hand = inven_state.armor = nullptr;
    if (owner == nullptr) return;
    for (int k = 0; k < 3; k++) {
        Object* item = slots[k];
        if (item == nullptr || (k > 0 && item == slots[0]) || (k > 1 && item == slots[1])) continue;
        uint32_t marks = 0;
        // The search can start at k: a match in an earlier slot would have skipped this item
        // already. An item in both hands gets both marks in one go.
        for (int j = k; j < 3; j++) {
            if (slots[j] == item) marks |= kMarks[j];
        }
        put_back(owner, item, marks);
    }
}

}  // namespace

// The result can be NULL, so callers either test it or put an empty text in its place.
char* inven_message(int number) { return message_text(&inven_messages, number); }

// Text goes to the receiver set for the open screen, or to the interface bar's monitor if there is
// none. inven_setup sets the receiver for the screens other than barter, which keeps whatever its
// own code has set.
void inven_print(const char* text) {
    if (text == nullptr) return;
    if (inven_state.message != nullptr) {
        inven_state.message(text);
    } else {
        monitor_print(text);
    }
}

int inven_open_resources() {
    // Opening does not count its callers: a second call does nothing, and the first close ends it
    // for everyone. Code that may run inside an open screen must check the flag first, as
    // inven_timer_dialog does.
    if (inven_state.resources_open) return 0;
    char path[64];
    std::snprintf(path, sizeof path, "%s%s", "game\\", "inventry.msg");
    if (message_init(&inven_messages) != 1) return -1;
    if (message_load(&inven_messages, path) != 1) {
        message_exit(&inven_messages);
        return -1;
    }
    // Remembered so that closing does not enable a bar that was already disabled when the screen
    // opened.
    inven_state.interface_was_enabled = intface_is_enabled();
    intface_disable();
    gmouse_hide_hex_cursor();
    gmouse_set_cursor_shape(kGmouseShapeArrow);
    for (int i = 0; i < 5; i++) {
        g_screen.cursors[i] = lock_interface(kCursorArts[i]);
        if (g_screen.cursors[i].data != nullptr) continue;
        // One missing cursor fails the whole opening. The cursors locked so far, the bar and the
        // message list are given back, so the caller has nothing to clean up.
        for (int k = 0; k < i; k++) unlock(&g_screen.cursors[k]);
        if (inven_state.interface_was_enabled) intface_enable();
        message_exit(&inven_messages);
        return -1;
    }
    inven_state.resources_open = 1;
    return 0;
}

// Does nothing when the resources are not open, so it may be called after a failed opening. The
// bar is enabled again only if opening found it enabled.
void inven_close_resources() {
    if (!inven_state.resources_open) return;
    // The cursor may show a locked picture; the game mouse's arrow replaces it.
    mouse_set_cursor_shape(nullptr, 0, 0, 0, 0, 0, 0);
    gmouse_set_cursor_shape(kGmouseShapeArrow);
    for (LockedArt& art : g_screen.cursors) unlock(&art);
    message_exit(&inven_messages);
    if (inven_state.interface_was_enabled) intface_enable();
    inven_state.resources_open = 0;
}

// Builds the window, buttons and lists for one screen and takes the held items out of the owner's
// inventory. It returns -1 for a wrong mode, a missing owner or a screen already open, and a
// failure leaves no window behind. A NULL right_owner leaves the right list closed.
int inven_setup(int mode, Object* right_owner) {
    if (mode < kInvenWindowInventory || mode > kInvenWindowBarter || inven_state.owner == nullptr) return -1;
    if (inven_state.mode != -1) return -1;
    const InvenWindowDesc& desc = inven_window_table[mode];
    const InvenLayout& layout = inven_layout[mode];
    Window* panel = nullptr;
    // Barter has no background picture of its own. Its window takes over the look of the dialogue
    // panel, which therefore must exist before this call.
    if (mode == kInvenWindowBarter) {
        panel = win_get(inven_state.barter_panel);
        if (panel == nullptr) {
            debug_printf("\ninven_setup: the barter screen has no dialogue panel window!");
            return -1;
        }
    }
    LockedArt background;
    if (mode != kInvenWindowBarter) {
        background = lock_interface(desc.art);
        if (background.data == nullptr) {
            debug_printf("\ninven_setup: no background art %d!", desc.art);
            return -1;
        }
    }
    // Up to this point only a locked picture has to be undone on failure. For barter that record
    // is empty, and unlock passes over it.
    inven_state.window = win_add(desc.x, desc.y, desc.width, desc.height, kWindowColour, kWindowFlags);
    if (inven_state.window == -1) {
        unlock(&background);
        return -1;
    }
    unsigned char* buffer = window_buffer();
    if (mode == kInvenWindowBarter) {
        const int panel_width = win_get_width(inven_state.barter_panel);
        const int panel_height = win_get_height(inven_state.barter_panel);
        // The copy starts at column 80 of the panel, the same number as the window's x in the
        // table, and is cut to what the panel has left to the right of that column.
        const int w = std::min(desc.width, panel_width - 80);
        const int h = std::min(desc.height, panel_height);
        if (w > 0 && h > 0) {
            buf_copy(win_get_buf(inven_state.barter_panel) + 80, w, h, panel_width, buffer, desc.width);
        }
    } else {
        buf_copy(background.data, std::min(background.width, desc.width), std::min(background.height, desc.height),
                 background.width, buffer, desc.width);
        unlock(&background);
    }
    // Taken while the window holds the bare background. Every later redraw of a list, slot,
    // picture or text panel first copies its part back from here, so nothing else may be drawn
    // before this line.
    g_screen.backdrop.assign(buffer, buffer + desc.width * desc.height);
    forget_panel();
    g_screen.backdrop_width = desc.width;
    g_screen.backdrop_height = desc.height;
    if (mode == kInvenWindowBarter) keep_barter_under(layout);

    Object* owner = inven_state.owner;
    inven_state.root = owner;
    // Level 0 of the left stack is the owner himself. The slots refer to him through it and
    // teardown returns the items to him, so this entry must not change while the screen is open.
    inven_state.left.levels[0] = {owner, 0};
    inven_state.left.current = 0;
    inven_state.right.current = right_owner != nullptr ? 0 : -1;
    inven_state.right.levels[0] = {right_owner, 0};
    inven_state.visible_slots = mode == kInvenWindowBarter ? kInvenVisibleSlotsBarter : kInvenVisibleSlots;
    for (int r = 0; r < inven_state.visible_slots; r++) {
        // One invisible button per row sends the list code plus the row number. Rows beyond the
        // last item send their codes too, and inven_slot_item then answers with no item.
        add_button(layout.left_list_x, layout.list_y + kInvenRowHeight * r, kListCellWidth, kInvenRowHeight,
                   kInvenCodeLeftList + r, -1, -1, -1);
        if (layout.right_list_x != -1) {
            add_button(layout.right_list_x, layout.list_y + kInvenRowHeight * r, kListCellWidth, kInvenRowHeight,
                       kInvenCodeRightList + r, -1, -1, -1);
        }
    }
    // Clears the ids of an earlier screen, since not every mode creates all four buttons and an
    // old id could belong to something else by now.
    for (int& id : g_screen.scroll_buttons) id = -1;
    if (mode == kInvenWindowInventory || mode == kInvenWindowUseOn) {
        add_button(128, 39, 22, 23, kInvenCodeLeftUp, -1, 49, 50, 53, 53, &g_screen.scroll_buttons[0]);
        add_button(128, 62, 22, 23, kInvenCodeLeftDown, -1, 51, 52, 54, 54, &g_screen.scroll_buttons[1]);
    } else if (mode == kInvenWindowLoot) {
        add_button(128, 39, 22, 23, kInvenCodeLeftUp, -1, 49, 50, 53, 53, &g_screen.scroll_buttons[0]);
        add_button(128, 62, 22, 23, kInvenCodeLeftDown, -1, 51, 52, 54, 54, &g_screen.scroll_buttons[1]);
        add_button(379, 39, 22, 23, kInvenCodeRightUp, -1, 49, 50, 53, 53, &g_screen.scroll_buttons[2]);
        add_button(379, 62, 22, 23, kInvenCodeRightDown, -1, 51, 52, 54, 54, &g_screen.scroll_buttons[3]);
    } else {
        add_button(109, 56, 23, 24, kInvenCodeLeftUp, -1, 100, 101, -1, -1, &g_screen.scroll_buttons[0]);
        add_button(109, 82, 24, 25, kInvenCodeLeftDown, -1, 93, 94, -1, -1, &g_screen.scroll_buttons[1]);
        add_button(342, 56, 23, 24, kInvenCodeRightUp, -1, 100, 101, -1, -1, &g_screen.scroll_buttons[2]);
        add_button(342, 82, 24, 25, kInvenCodeRightDown, -1, 93, 94, -1, -1, &g_screen.scroll_buttons[3]);
    }
    if (layout.done_x != -1) add_button(layout.done_x, layout.done_y, 15, 16, -1, kInvenCodeClose, 8, 9);
    if (mode == kInvenWindowInventory) {
        // These positions are used again in draw_slots and code_at, and with the window's offset
        // of 80 in inven_drop_at. Moving a slot means changing all of them.
        add_button(245, 286, kInvenSlotWidth, kInvenSlotHeight, kInvenCodeRightHand, -1, -1, -1);
        add_button(154, 286, kInvenSlotWidth, kInvenSlotHeight, kInvenCodeLeftHand, -1, -1, -1);
        add_button(154, 183, kInvenSlotWidth, kInvenSlotHeight, kInvenCodeArmor, -1, -1, -1);
    }
    if (mode != kInvenWindowBarter) {
        const int x = mode == kInvenWindowLoot ? 44 : 176;
        const int y = mode == kInvenWindowLoot ? 35 : 37;
        // A click on the figure asks to go back up one level when a container is open in the list.
        add_button(x, y, kInvenPictureWidth, kInvenPictureHeight, kInvenCodeLeftParent, -1, -1, -1);
        if (mode == kInvenWindowLoot) {
            add_button(422, 35, kInvenPictureWidth, kInvenPictureHeight, kInvenCodeRightParent, -1, -1, -1);
        }
    }

    // Done after the last step that can fail, so a refused setup leaves the owner's inventory as
    // it was.
    take_slots_out(owner);
    Object* worn = inven_state.armor;
    // Kept as a handle, so on closing a different armour that happens to get the same address is
    // not mistaken for this one.
    g_screen.worn_at_open = worn != nullptr ? obj_handle(worn) : 0;
    inven_update_displayed_fid();
    // The game mouse is given back as the screen found it. The dialogue's
    // barter finds it off: enabled there, it would keep the arrow, which the
    // map's resumption at the conversation's end could then not turn back
    // into the map's pointer, and the hex cursor would stay drawn over the
    // partner while the pointer is over the bar.
    inven_state.mouse_was_enabled = gmouse_is_enabled();
    // Records whether this call was the one that paused the map. Teardown resumes it only then, so
    // a map paused by someone else stays paused.
    inven_state.map_was_running = map_pause_processing() != 0;
    gmouse_disable(0);
    if (mode != kInvenWindowBarter) inven_state.message = monitor_print;
    inven_state.mode = mode;
    inven_state.cursor_mode = kInvenCursorMove;
    inven_state.rotation = 0;
    inven_state.turn_time = 0;
    inven_state.panel_line = 0;
    inven_state.hover_item = 0;
    inven_state.explosive_dropped = 0;
    return 0;
}

// Undoes inven_setup: items back to the owner, pictures released, window removed, map and mouse as
// they were. With no screen open it returns at once, so a second call does no harm.
void inven_teardown() {
    if (inven_state.mode == -1) return;
    // Must come before the stack is closed and while level 0 still names the owner.
    // inven_put_in_container and the drop code count on the marks being set here and not at the
    // moment of a drag.
    put_slots_back(inven_state.left.levels[0].container);
    for (LockedArt& art : g_screen.button_art) unlock(&art);
    g_screen.button_art.clear();
    if (inven_state.window != -1) win_remove(inven_state.window);
    inven_state.window = -1;
    g_screen.backdrop.clear();
    forget_panel();
    for (auto& under : g_screen.barter_under) under.clear();
    if (inven_state.map_was_running) map_resume_processing();
    inven_state.map_was_running = 0;
    if (inven_state.mouse_was_enabled) gmouse_enable();
    inven_state.mouse_was_enabled = 0;
    inven_state.mode = -1;
    inven_state.left.current = -1;
    inven_state.right.current = -1;
    inven_state.message = nullptr;
    // The mouse may still point at the dragged item's pixels, so the cursor is taken away before
    // the buffer is emptied on the next line.
    mouse_set_cursor_shape(nullptr, 0, 0, 0, 0, 0, 0);
    g_screen.cursor_item.clear();
    // The alarm waits until the window is gone and the map has been resumed where needed. The flag
    // is cleared first, so one drop raises it once.
    if (inven_state.explosive_dropped) {
        inven_state.explosive_dropped = 0;
        obj_explosive_alarm(0);
    }
}

Object* inven_list_container(const InvenStack* stack) {
    if (stack->current < 0 || stack->current >= kInvenLevels) return nullptr;
    return stack->levels[stack->current].container;
}

// Writes the count shown on an item, or an empty text when there is nothing worth showing.
// Ammunition counts rounds: 3 boxes of 20 with 5 rounds in the open one give (3 - 1) * 20 + 5 =
// 45, so x45. Other items need at least 2 units.
void inven_quantity_text(Object* item, int quantity, int dragging, char* out, int size) {
    if (size <= 0) return;
    out[0] = '\0';
    int64_t shown = quantity;
    if (item_type_of(item) == kItemAmmo) {
        // Quantity and rounds are words of map and save files.
        shown = (static_cast<int64_t>(quantity) - 1) * item_ammo_capacity(item) + item_ammo_quantity(item);
    }
    if (dragging) shown -= 1;
    if (item_type_of(item) != kItemAmmo && shown < 2) return;
    if (item_type_of(item) == kItemAmmo && shown < 1) return;
    shown = std::min<int64_t>(shown, kInvenQuantityMax);
    std::snprintf(out, static_cast<size_t>(size), "x%d", static_cast<int>(shown));
}

// Scales the item's inventory picture to fit the box. The caller must pass a box that lies wholly
// inside the buffer, as nothing is cut here.
void inven_draw_item_picture(unsigned char* buffer, int pitch, Object* item, int x, int y, int width, int height) {
    if (buffer == nullptr || item == nullptr) return;
    art_draw_scaled_to_fit(item_inventory_fid(item), buffer + y * pitch + x, width, height, pitch);
}

void inven_draw_column(unsigned char* buffer, int pitch, Object* container, int first, int rows, int x, int y,
                       int dragged_index) {
    if (buffer == nullptr || container == nullptr) return;
    const int font = text_get_font();
    text_set_font(kFontPanel);
    for (int r = 0; r < rows; r++) {
        const int index = container->inventory.count - 1 - (first + r);
        // Rows run towards index 0, so the first index out of range ends the column; later rows
        // would be further out.
        if (index < 0 || index >= container->inventory.count) break;
        const InventoryItem& entry = container->inventory.items[index];
        const int top = y + kInvenRowHeight * r;
        // A single item being dragged leaves its row empty.
        if (index == dragged_index && entry.quantity <= 1 && item_type_of(entry.item) != kItemAmmo) continue;
        inven_draw_item_picture(buffer, pitch, entry.item, x + 4, top + 4, kInvenStackWidth, kInvenStackHeight);
        char text[16];
        inven_quantity_text(entry.item, entry.quantity, index == dragged_index, text, sizeof text);
        if (text[0] != '\0') {
            text_draw_string(buffer + (top + 4) * pitch + x + 4, text, kInvenStackWidth, pitch, panel_colour());
        }
    }
    text_set_font(font);
}

namespace {

// A scroll button enabled or disabled as asked. One already so is left
// alone: enabling or disabling it again would only put the same picture of
// it on the screen once more.
void set_scroll_button(int id, bool enabled) {
    const Button* b = win_find_button(id, nullptr);
    if (b != nullptr && ((b->flags & kButtonDisabled) == 0) == enabled) return;
    if (enabled) {
        button_enable(id);
    } else {
        button_disable(id);
    }
}

void draw_list_of(InvenStack* stack, int list_x, int dragged_index, int up, int down) {
    unsigned char* buffer = window_buffer();
    if (buffer == nullptr || list_x == -1) return;
    const InvenLayout& layout = inven_layout[inven_state.mode];
    const int height = kInvenRowHeight * inven_state.visible_slots;
    // The whole column is wiped to the backdrop first, so rows that have become empty do not keep
    // their old pictures. A closed list ends up as bare backdrop.
    restore(list_x, layout.list_y, kListCellWidth, height);
    InvenLevel* level = level_of(stack);
    Object* container = inven_list_container(stack);
    if (level != nullptr && container != nullptr) {
        inven_draw_column(buffer, window_pitch(), container, level->first, inven_state.visible_slots, list_x,
                          layout.list_y, dragged_index);
        const int first = level->first;
        if (up != -1) set_scroll_button(up, first > 0);
        // Down works while entries remain below the visible rows. With 10 entries and 6 rows a
        // scroll of 3 leaves 7 to show and enables it; a scroll of 4 leaves 6 and disables it.
        if (down != -1) set_scroll_button(down, container->inventory.count - first > inven_state.visible_slots);
    }
    refresh(list_x, layout.list_y, kListCellWidth, height);
}

void draw_slots() {
    unsigned char* buffer = window_buffer();
    if (buffer == nullptr) return;
    const int pitch = window_pitch();
    // The hand slots lie side by side with one column between them, hence two widths plus one.
    restore(154, 286, 2 * kInvenSlotWidth + 1, kInvenSlotHeight);
    restore(154, 183, kInvenSlotWidth, kInvenSlotHeight);
    Object* left = inven_state.left_hand;
    Object* right = inven_state.right_hand;
    if (left != nullptr && left == right) {
        // One item in both hands spans both slots, over art 32.
        LockedArt under = lock_interface(32);
        if (under.data != nullptr) {
            buf_copy(under.data, std::min(under.width, 2 * kInvenSlotWidth), std::min(under.height, kInvenSlotHeight),
                     under.width, buffer + 286 * pitch + 154, pitch);
            unlock(&under);
        }
        inven_draw_item_picture(buffer, pitch, left, 154, 286, 2 * kInvenSlotWidth, kInvenSlotHeight);
    } else {
        inven_draw_item_picture(buffer, pitch, left, 154, 286, kInvenSlotWidth, kInvenSlotHeight);
        inven_draw_item_picture(buffer, pitch, right, 245, 286, kInvenSlotWidth, kInvenSlotHeight);
    }
    // The picture function ignores a NULL item, so an empty slot shows the backdrop restored
    // above.
    inven_draw_item_picture(buffer, pitch, inven_state.armor, 154, 183, kInvenSlotWidth, kInvenSlotHeight);
    // Only the slots changed: the backdrop between them, and the corner of the
    // text panel beside the armour, are on the screen as they are.
    refresh(154, 286, 2 * kInvenSlotWidth + 1, kInvenSlotHeight);
    refresh(154, 183, kInvenSlotWidth, kInvenSlotHeight);
}

}  // namespace

// The dragged index is an entry of the inventory, not a row on the screen, and -1 means that
// nothing is being dragged. The plain inventory screen redraws its slots along with the list,
// since most changes touch both.
void inven_draw_list(int dragged_index) {
    if (inven_state.mode == -1) return;
    draw_list_of(&inven_state.left, inven_layout[inven_state.mode].left_list_x, dragged_index,
                 g_screen.scroll_buttons[0], g_screen.scroll_buttons[1]);
    if (inven_state.mode == kInvenWindowInventory) draw_slots();
}

void inven_draw_right_list(int dragged_index) {
    if (inven_state.mode == -1) return;
    draw_list_of(&inven_state.right, inven_layout[inven_state.mode].right_list_x, dragged_index,
                 g_screen.scroll_buttons[2], g_screen.scroll_buttons[3]);
}

namespace {

// Draws frame 0 (or the last frame) of the art's rotation transparently, cut
// to the picture's box, on what lay there when the screen was set up.
void draw_picture(int fid, int rotation, int last_frame, int x, int y, unsigned char* buffer, int pitch,
                  int barter_side) {
    // Side -1 means the picture lies in the screen's own window and its ground comes from the
    // backdrop. Sides 0 and 1 lie in the dialogue panel, whose ground was saved separately.
    if (barter_side == -1) {
        restore(x, y, kInvenPictureWidth, kInvenPictureHeight);
    } else {
        restore_barter_under(barter_side, x, y, buffer, pitch);
    }
    CacheEntry* handle = nullptr;
    Art* art = art_lock(fid, &handle);
    if (art == nullptr) return;
    const int frame = last_frame ? std::max(0, art_frame_count(art) - 1) : 0;
    unsigned char* pixels = art_frame_data(art, frame, rotation);
    const int width = art_frame_width(art, frame, rotation);
    const int height = art_frame_height(art, frame, rotation);
    if (pixels != nullptr && width > 0 && height > 0) {
        // Small art is centred in the box and large art shows its middle part. For a box 60 wide,
        // art of 40 gives w = 40, dx = 10, sx = 0, while art of 100 gives w = 60, dx = 0, sx = 20.
        const int w = std::min(width, kInvenPictureWidth);
        const int h = std::min(height, kInvenPictureHeight);
        const int dx = (kInvenPictureWidth - w) / 2;
        const int dy = (kInvenPictureHeight - h) / 2;
        const int sx = (width - w) / 2;
        const int sy = (height - h) / 2;
        buf_copy_transparent(pixels + sy * width + sx, w, h, width, buffer + (y + dy) * pitch + x + dx, pitch);
    }
    art_unlock(handle);
}

}  // namespace

// Turns the owner's figure by one step when the interval has passed, and otherwise returns at
// once, so the waiting loops call it on each pass. The object on the right is redrawn too, but
// keeps its own rotation.
void inven_turn_picture(Object* right_object) {
    if (inven_state.mode == -1) return;
    const unsigned int now = timer_get_ticks();
    // A turn time of 0 means no turn has happened yet, so the first call after inven_setup draws
    // the pictures without waiting. That is why a tick count of 0 is stored as 1 below.
    if (inven_state.turn_time != 0 && timer_elapsed_between(now, inven_state.turn_time) < kInvenTurnInterval) return;
    inven_state.turn_time = now == 0 ? 1 : now;
    // Critter art has six directions, 0 to 5, so 5 is followed by 0.
    inven_state.rotation = (inven_state.rotation + 1) % 6;
    const InvenLayout& layout = inven_layout[inven_state.mode];
    const bool barter = inven_state.mode == kInvenWindowBarter;
    const int window = barter ? inven_state.barter_panel : inven_state.window;
    unsigned char* buffer = window != -1 ? win_get_buf(window) : nullptr;
    if (buffer == nullptr) return;
    const int pitch = win_get_width(window);
    // The barter pictures lie in the dialogue panel.
    draw_picture(inven_state.displayed_fid, inven_state.rotation, 0, layout.left_picture_x, layout.left_picture_y,
                 buffer, pitch, barter ? 0 : -1);
    Rect rect = {layout.left_picture_x, layout.left_picture_y, layout.left_picture_x + kInvenPictureWidth - 1,
                 layout.left_picture_y + kInvenPictureHeight - 1};
    win_refresh_rect(window, &rect);
    if (right_object != nullptr && layout.right_picture_x != -1) {
        draw_picture(right_object->fid, right_object->rotation, 1, layout.right_picture_x, layout.right_picture_y,
                     buffer, pitch, barter ? 1 : -1);
        rect = {layout.right_picture_x, layout.right_picture_y, layout.right_picture_x + kInvenPictureWidth - 1,
                layout.right_picture_y + kInvenPictureHeight - 1};
        win_refresh_rect(window, &rect);
    }
}

// Repaints the dialogue panel under the barter pictures. The order matters: the pictures are
// lifted off, the panel is painted, the new ground is saved, and then the pictures are drawn
// again. Saving before lifting would keep the pictures as part of the ground. Outside barter it
// just paints.
void inven_barter_panel_changed(Object* partner, void (*paint)()) {
    const int window = inven_state.barter_panel;
    unsigned char* buffer = window != -1 ? win_get_buf(window) : nullptr;
    if (inven_state.mode != kInvenWindowBarter || buffer == nullptr) {
        paint();
        return;
    }
    const InvenLayout& layout = inven_layout[kInvenWindowBarter];
    const int pitch = win_get_width(window);
    restore_barter_under(0, layout.left_picture_x, layout.left_picture_y, buffer, pitch);
    restore_barter_under(1, layout.right_picture_x, layout.right_picture_y, buffer, pitch);
    paint();
    keep_barter_under(layout);
    draw_picture(inven_state.displayed_fid, inven_state.rotation, 0, layout.left_picture_x, layout.left_picture_y,
                 buffer, pitch, 0);
    if (partner != nullptr) {
        draw_picture(partner->fid, partner->rotation, 1, layout.right_picture_x, layout.right_picture_y, buffer,
                     pitch, 1);
    }
    win_refresh(window);
}

// ---- The text panel

namespace {

int line_height() { return text_line_height(); }

void panel_rule(unsigned char* buffer, int pitch, int y) {
    if (y < 0 || y >= window_height()) return;
    buf_draw_line(buffer, pitch, kPanelX, y, 440, y, panel_colour());
}

// One hand's lines of the panel from y.
void panel_hand(PanelPieces* panel, Object* critter, Object* item, int hit_mode, int y) {
    const int lh = line_height();
    const int colour = panel_colour();
    char line[160];
    // An empty hand is shown with its bare-handed damage, from 1 to the melee damage plus 2: a
    // melee damage of 3 gives 1-5.
    if (item == nullptr) {
        panel->text(kPanelX, y, inven_message(kMsgNoItem), 140, colour);
        std::snprintf(line, sizeof line, "%s 1-%d", inven_message(kMsgUnarmed) != nullptr ? inven_message(kMsgUnarmed) : "",
                      stat_value(critter, kStatMeleeDamage) + 2);
        panel->text(kPanelX, y + lh, line, 140, colour);
        return;
    }
    panel->text(kPanelX, y, obj_get_name(item), 140, colour);
    const int type = item_type_of(item);
    if (type == kItemArmor) {
        panel->text(kPanelX, y + lh, inven_message(kMsgNotWorn), 140, colour);
        return;
    }
    if (type != kItemWeapon) return;
    int min = 0;
    int max = 0;
    item_weapon_damage_range(item, &min, &max);
    const int attack = item_weapon_attack_type(item, hit_mode);
    // The melee bonus raises only the upper end: a weapon of 2-6 in the hands of a critter with a
    // bonus of 3 is shown as 2-9. Thrown and fired weapons do not get it.
    if (attack == kAttackTypeMelee || attack == kAttackTypeUnarmed) max += stat_value(critter, kStatMeleeDamage);
    const int range = item_weapon_range(critter, hit_mode);
    const char* damage = inven_message(kMsgDamage) != nullptr ? inven_message(kMsgDamage) : "";
    // A range below 2 says nothing useful about a hand weapon and is left out, but a thrown one
    // shows its range however short.
    if (attack == kAttackTypeThrown || range >= 2) {
        std::snprintf(line, sizeof line, "%s %d-%d   %s %d", damage, min, max,
                      inven_message(kMsgRange) != nullptr ? inven_message(kMsgRange) : "", range);
    } else {
        std::snprintf(line, sizeof line, "%s %d-%d", damage, min, max);
    }
    panel->text(kPanelX, y + lh, line, 140, colour);
    const int capacity = item_ammo_capacity(item);
    // Weapons without a magazine have no third line.
    if (capacity <= 0) return;
    const int rounds = item_ammo_quantity(item);
    const char* ammo = inven_message(kMsgAmmo) != nullptr ? inven_message(kMsgAmmo) : "";
    const int ammo_pid = item_weapon_ammo_pid(item);
    // The ammunition's name is given only when rounds are loaded and its kind is known, as looking
    // up pid -1 would find no prototype.
    if (rounds > 0 && ammo_pid != -1) {
        std::snprintf(line, sizeof line, "%s %d/%d %s", ammo, rounds, capacity, proto_get_name(ammo_pid));
    } else {
        std::snprintf(line, sizeof line, "%s %d/%d", ammo, rounds, capacity);
    }
    panel->text(kPanelX, y + 2 * lh, line, 140, colour);
}

void restore_panel() { restore(kPanelX, kPanelY, kInvenPanelWidth, kPanelHeight); }
void refresh_panel() { refresh(kPanelX, kPanelY, kInvenPanelWidth, kPanelHeight); }

// The panel's pieces of the critter (or other owner), in drawing order.
void panel_pieces(PanelPieces* panel, Object* critter) {
    // Starts the list over without freeing it, so the strings of the last draw are reused.
    panel->count = 0;
    const int lh = line_height();
    const int colour = panel_colour();
    panel->text(kPanelX, kPanelY, obj_get_name(critter), 80, colour);
    // One and a half lines down, so the rule lies between the name and the first stat: with a line
    // height of 10 that is 15 pixels.
    panel->rule(kPanelY + lh * 3 / 2);
    char line[64];
    const bool is_critter = critter != nullptr && pid_type(critter->pid) == kPidTypeCritter;
    if (is_critter) {
        for (int i = 0; i < kStatPrimaryCount; i++) {
            const int y = kPanelY + lh * (2 + i);
            panel->text(kPanelX, y, inven_message(i), 40, colour);
            std::snprintf(line, sizeof line, "%d", stat_value(critter, i));
            panel->text(kPanelX + 24, y, line, 16, colour);
        }
        // Stat numbers for rows 2 to 6 of the second column, the first shown plainly and the
        // second with a percent sign. Row 2 uses pairs[0], so it prints stats 17 and 24.
        const int pairs[5][2] = {{17, 24}, {18, 25}, {19, 26}, {20, 27}, {23, 30}};
        for (int i = 0; i < 7; i++) {
            const int y = kPanelY + lh * (2 + i);
            panel->text(kPanelX + 40, y, inven_message(7 + i), 64, colour);
            if (i == 0) {
                std::snprintf(line, sizeof line, "%d/%d", stat_value(critter, kStatCurrentHitPoints),
                              stat_value(critter, kStatMaxHitPoints));
            } else if (i == 1) {
                std::snprintf(line, sizeof line, "   %d", stat_value(critter, kStatArmorClass));
            } else {
                std::snprintf(line, sizeof line, "%d/%d%%", stat_value(critter, pairs[i - 2][0]),
                              stat_value(critter, pairs[i - 2][1]));
            }
            panel->text(kPanelX + 104, y, line, 48, colour);
        }
        panel->rule(kPanelY + lh * 9 + lh / 2);
        // The hit mode must belong to the hand being shown, because the weapon's range is asked
        // for by critter and hit mode, not by item.
        panel_hand(panel, critter, inven_item_in_left_hand(critter), kHitModeLeftPrimary, kPanelY + lh * 10);
        panel->rule(kPanelY + lh * 13 + 4);
        panel_hand(panel, critter, inven_item_in_right_hand(critter), kHitModeRightPrimary, kPanelY + lh * 13 + 8);
    }
    const char* weight = inven_message(kMsgWeight) != nullptr ? inven_message(kMsgWeight) : "";
    // The lowest text of the panel. With a line height of 10 it starts at 44 + 160 + 12 = 216 and
    // ends at 226, above the panel's lower edge of 232.
    const int y = kPanelY + lh * 16 + 12;
    if (is_critter) {
        const int carried = item_inventory_weight(critter);
        // Carrying more than the limit turns the line red; exactly the limit is still shown in the
        // normal colour.
        const int limit = stat_value(critter, kStatCarryWeight);
        std::snprintf(line, sizeof line, "%s %d/%d", weight, carried, limit);
        panel->text(kPanelX, y, line, kInvenPanelWidth, carried > limit ? colour_of(31, 0, 0) : colour);
    } else if (critter != nullptr) {
        std::snprintf(line, sizeof line, "%s %d", weight, item_inventory_weight(critter));
        panel->text(kPanelX, y, line, kInvenPanelWidth, colour);
    }
}

// Whether every piece draws inside the panel's rectangle, which the backdrop
// and the window hold whole: only then are the panel's pixels all it drew.
bool pieces_inside_panel(const PanelPieces& panel) {
    // Both the window and the backdrop must hold the full rectangle, since the kept pixels are
    // copied without any cutting.
    if (kPanelX + kInvenPanelWidth > window_pitch() || kPanelY + kPanelHeight > window_height() ||
        kPanelX + kInvenPanelWidth > g_screen.backdrop_width || kPanelY + kPanelHeight > g_screen.backdrop_height) {
        return false;
    }
    // A taller font can push the last line out of the panel: at a line height of 11 the weight
    // would start at 232 and the answer is false. The panel is then drawn anew each time instead
    // of being kept.
    const int lh = line_height();
    for (size_t i = 0; i < panel.count; i++) {
        const PanelPiece& piece = panel.pieces[i];
        if (piece.y < kPanelY) return false;
        if (piece.width == -1) {
            if (piece.y >= kPanelY + kPanelHeight) return false;
        } else if (piece.x < kPanelX || piece.x + piece.width > kPanelX + kInvenPanelWidth ||
                   piece.y + lh > kPanelY + kPanelHeight) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Shows the stats of the screen's owner in the text panel and thereby removes any examined item's
// text. The pieces are worked out on every call, but the costlier drawing of text is skipped when
// they match those of the last draw.
void inven_draw_stats() {
    unsigned char* buffer = window_buffer();
    if (buffer == nullptr) return;
    const int pitch = window_pitch();
    const int height = window_height();
    const int font = text_get_font();
    text_set_font(kFontPanel);
    PanelPieces& panel = g_panel_pieces;
    // The panel is listed with its font already selected, because the positions depend on that
    // font's line height.
    panel_pieces(&panel, root_owner());
    PanelMemo& memo = g_panel_memo;
    const bool inside = pieces_inside_panel(panel);
    unsigned char* corner = buffer + kPanelY * pitch + kPanelX;
    if (inside && memo.valid && memo.window == inven_state.window && memo.line_height == line_height() &&
        memo.blend_builds == color_blend_table_builds() && memo.drawn.same_as(panel)) {
        // The kept block covers the whole panel, backdrop included, so it also wipes whatever text
        // was written there in the meantime.
        buf_copy(memo.pixels.data(), kInvenPanelWidth, kPanelHeight, kInvenPanelWidth, corner, pitch);
    } else {
        restore_panel();
        for (size_t i = 0; i < panel.count; i++) {
            const PanelPiece& piece = panel.pieces[i];
            if (piece.width == -1) {
                panel_rule(buffer, pitch, piece.y);
            } else {
                draw_text(buffer, pitch, height, piece.x, piece.y, piece.text.c_str(), piece.width, piece.colour);
            }
        }
        // A piece reaching outside the rectangle would be missing from the kept pixels, so such a
        // panel must not be reused.
        memo.valid = inside;
        if (inside) {
            memo.window = inven_state.window;
            memo.line_height = line_height();
            memo.blend_builds = color_blend_table_builds();
            // The swap avoids copying the strings. Afterwards the working list holds the older
            // pieces, so nothing below may read it as the current panel.
            std::swap(memo.drawn, panel);
            memo.pixels.resize(static_cast<size_t>(kInvenPanelWidth) * kPanelHeight);
            buf_copy(corner, kInvenPanelWidth, kPanelHeight, pitch, memo.pixels.data(), kInvenPanelWidth);
        }
    }
    text_set_font(font);
    refresh_panel();
    // Messages that follow start again at the top of the panel.
    inven_state.panel_line = 0;
}

// Writes a message into the text panel, broken at blanks to the panel's width, below the lines
// already counted in panel_line. Its signature lets it serve as the receiver of descriptions,
// which may call it several times in a row.
void inven_display_msg(const char* text) {
    if (text == nullptr) return;
    unsigned char* buffer = window_buffer();
    const int font = text_get_font();
    text_set_font(kFontPanel);
    const int lh = line_height();
    std::string rest = text;
    while (!rest.empty()) {
        std::string line = rest;
        size_t used = rest.size();
        if (text_string_width(rest.c_str()) > kInvenPanelWidth) {
            const size_t first_blank = rest.find(' ');
            // A first word wider than the panel cannot be broken, so the rest of the message is
            // given up; going on would loop on the same text.
            if (text_string_width(rest.substr(0, first_blank).c_str()) > kInvenPanelWidth) {
                debug_printf("\nError: inven_display_msg: word too long!");
                break;
            }
            if (first_blank != std::string::npos) {
                size_t end = first_blank;
                // Takes in one more word at a time while the line stays narrower than the panel,
                // so end is left at the last blank that fits.
                for (size_t next = rest.find(' ', end + 1); next != std::string::npos;
                     next = rest.find(' ', next + 1)) {
                    if (text_string_width(rest.substr(0, next).c_str()) >= kInvenPanelWidth) break;
                    end = next;
                }
                // The rest after the last blank may still fit with it.
                if (rest.find(' ', end + 1) == std::string::npos &&
                    text_string_width(rest.c_str()) < kInvenPanelWidth) {
                    end = rest.size();
                }
                line = rest.substr(0, end);
                // The blank at the break is dropped as well. If just "aaa bbb" of "aaa bbb ccc"
                // fits, end is 7, used is 8 and the rest is "ccc".
                used = end < rest.size() ? end + 1 : end;
            }
        }
        // Counted before drawing, so the first message after a reset lands one line below the top.
        // Past the last line the remaining text is dropped.
        inven_state.panel_line++;
        if (inven_state.panel_line > kInvenPanelMaxLines) {
            debug_printf("\nError: inven_display_msg: out of bound!");
            break;
        }
        if (buffer != nullptr) {
            draw_text(buffer, window_pitch(), window_height(), kPanelX, kPanelY + inven_state.panel_line * lh,
                      line.c_str(), kInvenPanelWidth, panel_colour());
        }
        rest.erase(0, used);
    }
    text_set_font(font);
    refresh_panel();
}

namespace {

// Replaces the stats in the panel by the item's name, its description and its weight. The stats
// come back with the next inven_draw_stats, for instance when the player leaves examine mode.
void examine(Object* item) {
    unsigned char* buffer = window_buffer();
    if (buffer == nullptr || item == nullptr) return;
    const int font = text_get_font();
    text_set_font(kFontPanel);
    restore_panel();
    const int lh = line_height();
    inven_state.panel_line = 0;
    draw_text(buffer, window_pitch(), window_height(), kPanelX, kPanelY, obj_get_name(item), kInvenPanelWidth,
              panel_colour());
    inven_state.panel_line = 2;
    panel_rule(buffer, window_pitch(), kPanelY + lh * 3 / 2);
    text_set_font(font);
    // The description comes back through inven_display_msg, which selects the panel font by
    // itself; that is why the old font could be restored already.
    obj_describe_to(obj_dude, item, inven_display_msg);
    const int weight = item_weight_of(item);
    // Weightless items get no weight line. A weight of 1 has a text of its own for the singular.
    if (weight != 0) {
        const char* format = message_text(proto_main_message_list(), weight == 1 ? kProtoMsgWeighsOne : kProtoMsgWeighs);
        if (format == nullptr) {
            debug_printf("\nError: Couldn't find message!");
        } else {
            char text[kMessageFieldSize];
            message_format(text, sizeof text, format, "d", weight);
            inven_display_msg(text);
        }
    }
    refresh_panel();
}

}  // namespace

// ---- Cursors, hovering and the action menu

void inven_set_cursor(int cursor) {
    if (cursor == kInvenCursorItem) return;  // set by the drag itself
    if (cursor < 0 || cursor > kInvenCursorHover) return;
    LockedArt& art = g_screen.cursors[cursor == kInvenCursorArrow ? 0 : cursor == kInvenCursorHand ? 1
                                      : cursor == kInvenCursorHover ? 2 : 3];
    if (art.data == nullptr) return;
    // The arrow points with its top left corner. The other pictures point with the middle of their
    // bottom edge, so a picture 20 wide and 30 high has its hot spot at (10, 29).
    int hot_x = cursor == kInvenCursorArrow ? 0 : art.width / 2;
    int hot_y = cursor == kInvenCursorArrow ? 0 : art.height - 1;
    if (cursor == kInvenCursorHover) {
        // The hover picture's pointer lands where the examine pointer stood.
        const LockedArt& hand = g_screen.cursors[1];
        gmouse_hover_icon_offset(&hot_x, &hot_y);
        hot_x += hand.width / 2;
        hot_y += hand.height - 1;
    }
    mouse_set_cursor_shape(art.data, art.width, art.height, art.width, hot_x, hot_y, 0);
}

void inven_set_cursor_mode(int mode) {
    // Any value other than examine is taken as move, so the stored mode can only be one of the
    // two.
    inven_state.cursor_mode = mode == kInvenCursorExamine ? kInvenCursorExamine : kInvenCursorMove;
    // Forgetting the hovered item makes inven_hover treat the item under the pointer as new and
    // show its icon and text again.
    inven_state.hover_item = 0;
    inven_set_cursor(inven_state.cursor_mode == kInvenCursorExamine ? kInvenCursorHand : kInvenCursorArrow);
}

namespace {

// The button code of the list row or slot under the screen point, or -1.
int code_at(int x, int y) {
    if (inven_state.mode == -1 || inven_state.window == -1) return -1;
    Rect rect;
    if (win_get_rect(inven_state.window, &rect) != 0) return -1;
    // The mouse position is in screen coordinates and the layout in window coordinates.
    const int wx = x - rect.left;
    const int wy = y - rect.top;
    const InvenLayout& layout = inven_layout[inven_state.mode];
    const int rows = inven_state.visible_slots;
    auto in = [&](int left, int top, int width, int height) {
        return wx >= left && wx < left + width && wy >= top && wy < top + height;
    };
    for (int side = 0; side < 2; side++) {
        const int list_x = side == 0 ? layout.left_list_x : layout.right_list_x;
        if (list_x == -1 || !in(list_x, layout.list_y, kListCellWidth, kInvenRowHeight * rows)) continue;
        // The row is the distance from the top of the list divided by the row height. The range
        // test before it keeps the result below the number of visible rows.
        return (side == 0 ? kInvenCodeLeftList : kInvenCodeRightList) + (wy - layout.list_y) / kInvenRowHeight;
    }
    if (inven_state.mode == kInvenWindowInventory) {
        if (in(245, 286, kInvenSlotWidth, kInvenSlotHeight)) return kInvenCodeRightHand;
        if (in(154, 286, kInvenSlotWidth, kInvenSlotHeight)) return kInvenCodeLeftHand;
        if (in(154, 183, kInvenSlotWidth, kInvenSlotHeight)) return kInvenCodeArmor;
    }
    return -1;
}

int can_use_on(Object* item) {
    Proto* proto = nullptr;
    // An item whose prototype cannot be read counts as not usable on others.
    if (item == nullptr || proto_ptr(item->pid, &proto) == -1) return 0;
    return (proto->item.action_flags & kProtoCanUseOn) != 0 ? 1 : 0;
}

}  // namespace

// In examine mode, shows the look icon and prints a short text when the pointer comes onto an
// item. It is called on each pass of the screen's loop, so it acts only when the item changes.
void inven_hover() {
    if (inven_state.cursor_mode != kInvenCursorExamine) return;
    int x = 0;
    int y = 0;
    mouse_get_position(&x, &y);
    Object* item = nullptr;
    const int code = code_at(x, y);
    if (code != -1) inven_slot_item(code, &item, nullptr, nullptr);
    if (item == nullptr) {
        // The hand comes back just when an item has been left. Setting it on each pass would do
        // needless work while the pointer rests on empty ground.
        if (inven_state.hover_item != 0) inven_set_cursor(kInvenCursorHand);
        inven_state.hover_item = 0;
        return;
    }
    const ObjectHandle handle = obj_handle(item);
    // The comparison goes by handle, so an item destroyed and replaced at the same address still
    // counts as a new one.
    if (handle == inven_state.hover_item) return;
    inven_state.hover_item = handle;
    int screen_width = 640;
    if (gmouse_build_hover_icon(x, y, kIconLook, screen_width, 480) == 0) inven_set_cursor(kInvenCursorHover);
    obj_look_text_to(obj_dude, item, inven_print);
}

// Fills in the menu for the item behind the code and returns the number of icons, 0 for an empty
// place. Looking comes first, so it is the choice when the button is released without moving, and
// cancel is last. No branch writes more than four icons.
int inven_action_icons(int code, int mode, int* icons) {
    Object* item = nullptr;
    Object** slot = nullptr;
    if (inven_slot_item(code, &item, &slot, nullptr) == 0 || item == nullptr) return 0;
    // Codes from the right list upwards are not the player's own goods, so on the shared screens
    // they are not offered for dropping.
    const bool players = code < kInvenCodeRightList;
    int n = 0;
    icons[n++] = kIconLook;
    const int type = item_type_of(item);
    if (type == kItemWeapon && item_weapon_can_unload(item)) {
        icons[n++] = kIconUnload;
        if (mode == kInvenWindowInventory || players) icons[n++] = kIconDrop;
    } else if (mode != kInvenWindowInventory) {
        if (type == kItemContainer) icons[n++] = kIconUse;
        if (players) icons[n++] = kIconDrop;
    } else if (type == kItemContainer ? slot != nullptr : !obj_action_can_use(item) && !can_use_on(item)) {
        icons[n++] = kIconDrop;
    } else {
        icons[n++] = kIconUse;
        icons[n++] = kIconDrop;
    }
    icons[n++] = kIconCancel;
    return n;
}

namespace {

// Takes one unit of the item out of its slot or its holder: the unit, or
// NULL when it cannot leave.
Object* take_one(Object* item, Object** slot, Object* holder) {
    // An item in a slot is not in the holder's inventory while the screen is open, so clearing the
    // slot is all it takes. If it fills both hands, both are cleared.
    if (slot != nullptr) {
        if (slot == &inven_state.left_hand || slot == &inven_state.right_hand) {
            if (inven_state.left_hand == item) inven_state.left_hand = nullptr;
            if (inven_state.right_hand == item) inven_state.right_hand = nullptr;
        } else {
            *slot = nullptr;
        }
        return item;
    }
    return holder != nullptr && item_remove(holder, item, 1) == 0 ? item : nullptr;
}

void put_on_tile(Object* owner, Object* item) {
    // The owner may itself be carried, in which case it has no tile; the item goes to the tile of
    // whoever is outermost.
    Object* top = obj_top_owner(owner);
    if (top == nullptr) top = owner;
    Rect dirty;
    if (top != nullptr && top->tile != -1 && obj_link_to_tile(item, top->tile, top->elevation, &dirty) == 0) {
        tile_refresh_rect(&dirty, top->elevation);
        return;
    }
    // Nowhere to put it: it stays with the owner.
    item_add(owner, item, 1);
}

void drop_action(int code, Object* item, Object** slot, Object* holder, int quantity) {
    Object* owner = root_owner();
    if (slot != nullptr) {
        if (slot == &inven_state.armor) inven_apply_armor_stats(owner, item, nullptr);
        take_one(item, slot, nullptr);
        // Dropping takes it from the inventory, as for any other item.
        if (item_add(owner, item, 1) != 0) {
            put_on_tile(owner, item);
            return;
        }
        holder = owner;
        quantity = 1;
    }
    if (holder == nullptr) return;
    if (item->pid == kPidMoney) {
        // One object stands for any sum of money. The chosen amount is taken from the holder and
        // then written into the object that goes to the ground; cancelling leaves it all in place.
        const int amount = inven_quantity_dialog(kInvenWindowMoveQuantity, item, quantity);
        if (amount <= 0) return;
        if (item_remove(holder, item, amount) != 0) return;
        item_money_set_amount(item, amount);
        put_on_tile(holder, item);
        return;
    }
    // Dropping an armed explosive only sets a flag here. The alarm is raised by inven_teardown,
    // once the screen has closed.
    if (item->pid == kInvenPidArmedDynamite || item->pid == kInvenPidArmedPlastic) {
        if (obj_drop_item(holder, item) == 0) inven_state.explosive_dropped = 1;
        return;
    }
    int count = 1;
    if (quantity > 1) {
        count = inven_quantity_dialog(kInvenWindowMoveQuantity, item, quantity);
        if (count <= 0) return;
    }
    for (int i = 0; i < count; i++) {
        // Each drop may replace the stack's item.
        Object* unit = nullptr;
        inven_slot_item(code, &unit, nullptr, nullptr);
        // The pid test stops the loop when the stack has run out and another item has moved up
        // into its row.
        if (unit == nullptr || unit->pid != item->pid || obj_drop_item(holder, unit) != 0) break;
    }
}

// Opens a container in the left list, takes a drug, or applies a weapon or miscellaneous item. A
// result of 1 means that the item was used up, and one unit is then taken out and destroyed.
void use_action(Object* item, Object** slot, Object* holder) {
    Object* owner = root_owner();
    const int type = item_type_of(item);
    if (type == kItemContainer) {
        inven_open_container(&inven_state.left, item);
        return;
    }
    if (type == kItemDrug) {
        if (item_drug_use(owner, item) == 1) {
            Object* unit = take_one(item, slot, holder);
            if (unit != nullptr) obj_destroy(unit, nullptr);
            // A drug may change the hit points at once, so the bar's counter is brought up to
            // date.
            intface_update_hp(1);
        }
        return;
    }
    if (type != kItemWeapon && type != kItemMisc) return;
    int result;
    // An item that works only on a target is applied to the owner himself, since the inventory
    // screen has no other target to offer.
    if (can_use_on(item) && !obj_action_can_use(item)) {
        result = obj_apply_item_to(owner, owner, item);
    } else {
        result = obj_apply_item(owner, item);
    }
    if (result == 1) {
        Object* unit = take_one(item, slot, holder);
        if (unit != nullptr) obj_destroy(unit, nullptr);
    }
}

void unload_action(Object* item) {
    Object* owner = root_owner();
    // One call may not empty the weapon, so it is repeated, and each box goes into the owner's
    // inventory or, failing that, onto his tile.
    while (item_ammo_quantity(item) > 0) {
        const int before = item_ammo_quantity(item);
        Object* ammo = item_weapon_unload(item);
        if (ammo == nullptr) break;
        // A box that holds nothing would never empty the weapon.
        if (item_ammo_quantity(item) >= before) {
            obj_destroy(ammo, nullptr);
            break;
        }
        if (item_add(owner, ammo, 1) != 0) put_on_tile(owner, ammo);
    }
}

}  // namespace

// Carries out the icon chosen in the action menu and then redraws what it may have changed. The
// item is looked up here afresh from the code, because time has passed since the menu was built.
void inven_do_action(int code, int icon, int mode) {
    Object* item = nullptr;
    Object** slot = nullptr;
    Object* holder = nullptr;
    const int quantity = inven_slot_item(code, &item, &slot, &holder);
    if (item == nullptr) return;
    switch (icon) {
    case kIconLook:
        if (mode == kInvenWindowInventory) {
            examine(item);
        } else {
            obj_describe_to(obj_dude, item, inven_print);
        }
        break;
    case kIconDrop:
        drop_action(code, item, slot, holder, quantity);
        break;
    case kIconUse:
        use_action(item, slot, holder);
        break;
    case kIconUnload:
        unload_action(item);
        break;
    default:
        break;
    }
    inven_set_cursor_mode(kInvenCursorExamine);
    // Looking leaves its text in the panel, so the stats are not redrawn over it. Other actions
    // may have changed weight, armour or hands.
    if (icon != kIconLook && mode == kInvenWindowInventory) inven_draw_stats();
    inven_draw_list(-1);
    if (mode == kInvenWindowLoot || mode == kInvenWindowBarter) inven_draw_right_list(-1);
    // An action may have emptied the active hand or the armour slot. The new picture appears with
    // the next turn of the figure.
    inven_update_displayed_fid();
}

namespace {

// The action menu's picture drawn into the screen's window where the button
// went down, as the map draws its own under the pointer: what it covers is
// kept and put back when the menu closes.
struct MenuOverlay {
    int window = -1;
    // The default, with right and bottom at -1, is an empty rectangle, which overlay_draw
    // recognises and skips.
    Rect rect = {0, 0, -1, -1};  // window coordinates, clipped to the window
    int left = 0;                // the picture's top left in window coordinates
    int top = 0;
    std::vector<unsigned char> under;
};

void overlay_draw(const MenuOverlay& overlay) {
    const LockedArt& art = g_screen.cursors[3];
    unsigned char* buffer = win_get_buf(overlay.window);
    if (buffer == nullptr || art.data == nullptr || overlay.rect.right < overlay.rect.left) return;
    const int pitch = win_get_width(overlay.window);
    const int width = overlay.rect.right - overlay.rect.left + 1;
    const int height = overlay.rect.bottom - overlay.rect.top + 1;
    // When the menu is cut at the top or left, these skip the hidden part of the picture: with
    // left at -5 the rectangle starts at 0 and drawing starts from column 5.
    const int rows = overlay.rect.top - overlay.top;
    const int columns = overlay.rect.left - overlay.left;
    // Only the opaque icons change between two drawings.
    buf_copy_transparent(art.data + rows * art.width + columns, width, height, art.width,
                         buffer + overlay.rect.top * pitch + overlay.rect.left, pitch);
    win_refresh_rect(overlay.window, &overlay.rect);
}

// Opens the overlay for the menu just built at the screen point (x, y): the
// picture's pointer lands where the examine pointer stood.
bool overlay_open(MenuOverlay* overlay, int x, int y) {
    const LockedArt& art = g_screen.cursors[3];
    const LockedArt& hand = g_screen.cursors[1];
    overlay->window = inven_state.window;
    unsigned char* buffer = win_get_buf(overlay->window);
    Rect window;
    if (buffer == nullptr || art.data == nullptr || win_get_rect(overlay->window, &window) != 0) return false;
    int dx = 0;
    int dy = 0;
    gmouse_hover_icon_offset(&dx, &dy);
    // Turns the screen point into window coordinates and then steps back by the icon offset and
    // the hand cursor's hot spot, the same sums inven_set_cursor does for the hover picture.
    overlay->left = x - window.left - dx - hand.width / 2;
    overlay->top = y - window.top - dy - (hand.height - 1);
    overlay->rect = {std::max(overlay->left, 0), std::max(overlay->top, 0),
                     std::min(overlay->left + art.width, win_get_width(overlay->window)) - 1,
                     std::min(overlay->top + art.height, win_get_height(overlay->window)) - 1};
    // Nothing of the menu would be visible in the window. The caller then uses an ordinary cursor
    // in place of the overlay.
    if (overlay->rect.right < overlay->rect.left || overlay->rect.bottom < overlay->rect.top) return false;
    const int pitch = win_get_width(overlay->window);
    const int width = overlay->rect.right - overlay->rect.left + 1;
    const int height = overlay->rect.bottom - overlay->rect.top + 1;
    overlay->under.resize(size_t(width) * size_t(height));
    // The covered pixels are saved before the first drawing; later drawings must not save again,
    // or the menu itself would be put back on closing.
    buf_copy(buffer + overlay->rect.top * pitch + overlay->rect.left, width, height, pitch, overlay->under.data(),
             width);
    overlay_draw(*overlay);
    return true;
}

void overlay_close(MenuOverlay* overlay) {
    unsigned char* buffer = win_get_buf(overlay->window);
    if (buffer != nullptr && !overlay->under.empty()) {
        const int width = overlay->rect.right - overlay->rect.left + 1;
        const int height = overlay->rect.bottom - overlay->rect.top + 1;
        const int pitch = win_get_width(overlay->window);
        buf_copy(overlay->under.data(), width, height, width, buffer + overlay->rect.top * pitch + overlay->rect.left,
                 pitch);
        win_refresh_rect(overlay->window, &overlay->rect);
    }
    overlay->under.clear();
}

}  // namespace

// Runs the menu while the left button stays down and carries out the selected icon when it is
// released. Moving the mouse up or down changes the row; its exact place on the screen does not
// matter.
void inven_action_menu(int code, int mode) {
    int icons[8];
    const int count = inven_action_icons(code, mode, icons);
    if (count == 0) return;
    int x = 0;
    int y = 0;
    mouse_get_position(&x, &y);
    Rect window = {0, 0, 639, 479};
    if (inven_state.window != -1) win_get_rect(inven_state.window, &window);
    MenuOverlay overlay;
    // The menu, its pointer drawn in it, stays where it opened, inside the
    // screen's window, while the motion picks a row: the lit row is the
    // one chosen, and no second pointer wanders over the others.
    const bool shown = gmouse_build_action_menu(x, y, icons, count, window.right + 1, window.bottom + 1) == 0 &&
                       overlay_open(&overlay, x, y);
    if (shown) gmouse_blank_cursor();
    else inven_set_cursor(kInvenCursorArrow);
    // Row 0 is selected from the start, so releasing without moving looks at the item.
    int selected = 0;
    int reference = y;
    int rotation = inven_state.rotation;
    while (true) {
        input_get_event();
        // When the game is ending, -1 closes the menu without carrying anything out.
        if (game_loop_exit != 0) {
            selected = -1;
            break;
        }
        if ((mouse_get_buttons() & kMouseLeftUp) != 0 || (mouse_get_buttons() & (kMouseLeftDown | kMouseLeftHeld)) == 0) {
            break;
        }
        int px = 0;
        int py = 0;
        mouse_get_position(&px, &py);
        bool moved = false;
        // More than 10 pixels from the reference moves one row, and the reference follows.
        // Starting at y = 200, the second row is lit at 211 and the third at 222. The row stops at
        // either end of the menu.
        if (py > reference + 10 && selected < count - 1) {
            gmouse_select_action_menu_row(++selected);
            reference = py;
            moved = true;
        } else if (py < reference - 10 && selected > 0) {
            gmouse_select_action_menu_row(--selected);
            reference = py;
            moved = true;
        }
        inven_turn_picture(nullptr);
        // The turning picture may have drawn over the menu.
        if (shown && (moved || rotation != inven_state.rotation)) overlay_draw(overlay);
        rotation = inven_state.rotation;
    }
    if (shown) overlay_close(&overlay);
    gmouse_restore_cursor();
    inven_set_cursor_mode(kInvenCursorExamine);
    // Carried out after the menu is gone and the cursor restored, because the action may open a
    // dialog or redraw the screen.
    if (selected >= 0) inven_do_action(code, icons[selected], mode);
}

// ---- The quantity and timer dialogs

namespace {

// One quantity or timer dialog. Its buttons point into these pictures and label buffers, so the
// record must stay alive until close_dialog has removed the window.
struct Dialog {
    int window = -1;
    std::vector<LockedArt> art;
    LockedArt digits;
    std::vector<unsigned char> all_up;
    std::vector<unsigned char> all_down;
};

// Also cleans up a dialog that was only partly built. The window goes first, since its buttons
// still refer to the pictures released after it.
void close_dialog(Dialog* dialog) {
    if (dialog->window != -1) win_remove(dialog->window);
    dialog->window = -1;
    for (LockedArt& art : dialog->art) unlock(&art);
    dialog->art.clear();
    unlock(&dialog->digits);
}

// The dialog keeps at most a dozen arts, reserved up front so that the
// pointers handed out stay good.
LockedArt* keep_art(Dialog* dialog, int number) {
    if (dialog->art.capacity() < 12) dialog->art.reserve(12);
    // Growing past the reserved size would move the records and leave earlier pointers dangling,
    // so a further picture is refused.
    if (dialog->art.size() >= 12) return nullptr;
    LockedArt art = lock_interface(number);
    if (art.data == nullptr) return nullptr;
    dialog->art.push_back(art);
    return &dialog->art.back();
}

void dialog_button(Dialog* dialog, int x, int y, int up_art, int down_art, int press, int release) {
    LockedArt* up = keep_art(dialog, up_art);
    LockedArt* down = keep_art(dialog, down_art);
    if (up == nullptr) return;
    // The button has a single size for both pictures. A pressed picture of another size is left
    // out, as reading it at the normal one's size would give wrong pixels.
    const bool same = down != nullptr && down->width == up->width && down->height == up->height;
    button_add(dialog->window, x, y, up->width, up->height, -1, -1, press, release, up->data,
               same ? down->data : nullptr, nullptr, 0);
}

void draw_number(Dialog* dialog, int mode, int value) {
    unsigned char* buffer = win_get_buf(dialog->window);
    const int pitch = win_get_width(dialog->window);
    const LockedArt& digits = dialog->digits;
    // The digits come from one strip of ten, each 14 wide and 24 high, which is why at least 140
    // by 24 pixels are required.
    if (buffer == nullptr || digits.data == nullptr || digits.width < 140 || digits.height < 24) return;
    int shown[5];
    int count;
    int x;
    int y;
    int gap = 0;
    if (mode == kInvenWindowMoveQuantity) {
        count = 5;
        x = 125;
        y = 45;
        // Fills five places from the right with leading zeros: 42 becomes 0, 0, 0, 4, 2.
        for (int i = 4, v = value; i >= 0; i--, v /= 10) shown[i] = v % 10;
    } else {
        count = 3;
        x = 133;
        y = 64;
        gap = 14;  // room for the colon between minutes and seconds
        // Splits seconds into minutes and two digits: 95 gives 95 / 60 = 1, then 35 / 10 = 3, then
        // 95 % 10 = 5, shown as 1:35. The last digit needs no % 60, since 60 is a multiple of 10.
        shown[0] = value / 60 % 10;
        shown[1] = value % 60 / 10;
        shown[2] = value % 10;
    }
    for (int i = 0; i < count; i++) {
        const int at = x + 14 * i + (i > 0 ? gap : 0);
        if (at + 14 > pitch || y + 24 > win_get_height(dialog->window)) continue;
        buf_copy(digits.data + 14 * shown[i], 14, 24, digits.width, buffer + y * pitch + at, pitch);
    }
    Rect rect = {x, y, x + 14 * count + gap, y + 23};
    win_refresh_rect(dialog->window, &rect);
}

}  // namespace

// Asks for a number from 1 to max, or for a time from 10 to max seconds, and returns it, or -1
// when the player cancels or the dialog cannot be built. It runs its own input loop and leaves the
// window beneath untouched.
int inven_quantity_dialog(int mode, Object* item, int max) {
    if (mode != kInvenWindowMoveQuantity && mode != kInvenWindowTimer) return -1;
    const InvenWindowDesc& desc = inven_window_table[mode];
    const int low = mode == kInvenWindowTimer ? kTimerMin : 1;
    const int step = mode == kInvenWindowTimer ? 10 : 1;
    max = std::min(max, kInvenQuantityMax);
    Dialog dialog;
    LockedArt background = lock_interface(desc.art);
    dialog.digits = lock_interface(170);
    // Whichever of the two pictures did load is released again; both calls accept an empty record.
    if (background.data == nullptr || dialog.digits.data == nullptr) {
        unlock(&background);
        close_dialog(&dialog);
        return -1;
    }
    dialog.window = win_add(desc.x, desc.y, desc.width, desc.height, kWindowColour, kWindowFlags);
    if (dialog.window == -1) {
        unlock(&background);
        close_dialog(&dialog);
        return -1;
    }
    unsigned char* buffer = win_get_buf(dialog.window);
    buf_copy(background.data, std::min(background.width, desc.width), std::min(background.height, desc.height),
             background.width, buffer, desc.width);
    unlock(&background);
    const int font = text_get_font();
    text_set_font(kFontTitle);
    const char* title = inven_message(mode == kInvenWindowTimer ? kMsgTimerTitle : kMsgQuantityTitle);
    if (title != nullptr) {
        const int width = std::min(text_string_width(title), desc.width);
        draw_text(buffer, desc.width, desc.height, (desc.width - width) / 2, 9, title, width, panel_colour());
    }
    if (mode == kInvenWindowTimer) {
        LockedArt* clock = keep_art(&dialog, 306);
        if (clock != nullptr && 113 + clock->width <= desc.width && 34 + clock->height <= desc.height) {
            buf_copy(clock->data, clock->width, clock->height, clock->width, buffer + 34 * desc.width + 113,
                     desc.width);
        }
    }
    // The font is given back before the buttons are made. The label code below selects it again
    // for itself.
    text_set_font(font);
    if (item != nullptr) inven_draw_item_picture(buffer, desc.width, item, 16, 46, kInvenSlotWidth, kInvenSlotHeight);
    // The move-quantity dialog's more and less lie beside its five digits,
    // the timer's beside its three.
    const bool timer = mode == kInvenWindowTimer;
    dialog_button(&dialog, timer ? 200 : 194, timer ? 46 : 64, 193, 194, kInvenCodeMore, -1);
    dialog_button(&dialog, timer ? 200 : 194, timer ? 76 : 58, 191, 192, kInvenCodeLess, -1);
    dialog_button(&dialog, 98, 128, 8, 9, -1, kInvenCodeDone);
    dialog_button(&dialog, 148, 128, 8, 9, -1, kInvenCodeClose);
    if (mode == kInvenWindowMoveQuantity) {
        LockedArt* up = keep_art(&dialog, 307);
        LockedArt* down = keep_art(&dialog, 308);
        if (up != nullptr) {
            // The label goes on copies: the arts are the cache's.
            const int size = up->width * up->height;
            dialog.all_up.assign(up->data, up->data + size);
            const bool same = down != nullptr && down->width == up->width && down->height == up->height;
            if (same) dialog.all_down.assign(down->data, down->data + size);
            const char* all = inven_message(kMsgAll);
            if (all != nullptr) {
                text_set_font(kFontTitle);
                const int width = std::min(text_string_width(all), up->width);
                const int y = (up->height - text_line_height()) / 2;
                draw_text(dialog.all_up.data(), up->width, up->height, (up->width - width) / 2, y, all, width,
                          panel_colour());
                if (same) {
                    draw_text(dialog.all_down.data(), up->width, up->height, (up->width - width) / 2, y, all, width,
                              panel_colour());
                }
                text_set_font(font);
            }
            button_add(dialog.window, 120, 80, up->width, up->height, -1, -1, -1, kInvenCodeAll, dialog.all_up.data(),
                       same ? dialog.all_down.data() : nullptr, nullptr, 0);
        }
    }
    int value = mode == kInvenWindowTimer ? kTimerStart : 1;
    // Tells whether the next digit starts a new number or continues one.
    int typed = 0;  // digits typed since the last other change
    draw_number(&dialog, mode, value);
    win_refresh(dialog.window);
    int answer = -1;
    while (true) {
        const int code = input_get_event();
        if (code == kKeyEsc || game_loop_exit != 0) break;
        if (code == kInvenCodeDone || code == kKeyEnter) {
            // Typing is not limited to the allowed range, so the check comes on confirming. A 0 or
            // a number above max sounds a refusal and leaves the dialog open for correction.
            if (value < low || value > max || value % step != 0) {
                gsound_play_sfx_file("iisxxxx1");
                continue;
            }
            gsound_play_sfx_file("ib1p1xx1");
            answer = value;
            break;
        }
        if (code == kInvenCodeClose) break;
        if (code == kInvenCodeAll && mode == kInvenWindowMoveQuantity) {
            value = max;
            typed = 0;
        } else if (code == kInvenCodeMore || code == kInvenCodeLess) {
            const int sign = code == kInvenCodeMore ? 1 : -1;
            // While the button is held the value moves again after 100 ticks, then after 99, 98
            // and so on down to 1, so the count speeds up the longer it is held.
            unsigned int delay = 100;
            unsigned int last = timer_get_ticks();
            // std::clamp requires the upper bound not to lie below the lower one, which the inner
            // max guarantees even for a max smaller than low.
            value = std::clamp(value + sign * step, low, std::max(low, max));
            typed = 0;
            draw_number(&dialog, mode, value);
            while ((mouse_get_buttons() & (kMouseLeftDown | kMouseLeftHeld)) != 0 && game_loop_exit == 0) {
                input_get_event();
                if (timer_elapsed_since(last) < delay) continue;
                last = timer_get_ticks();
                if (delay > 1) delay--;
                value = std::clamp(value + sign * step, low, std::max(low, max));
                draw_number(&dialog, mode, value);
            }
        } else if (mode == kInvenWindowMoveQuantity && code >= '0' && code <= '9') {
            // The first digit replaces the value shown, later ones are appended: after a start
            // value of 1, typing 2 and 5 gives 2 and then 25. After five digits, as many as the
            // display holds, more are ignored.
            if (typed == 0) {
                value = code - '0';
                typed = 1;
            } else if (typed < 5) {
                value = value * 10 + (code - '0');
                typed++;
            }
        } else if (mode == kInvenWindowMoveQuantity && code == kKeyBackspace) {
            // Backspace drops the last digit, 123 becoming 12. When no typed digit is left, the
            // next one starts a new number.
            value /= 10;
            if (typed > 0) typed--;
        } else {
            // Skips the redraw for codes that changed nothing.
            continue;
        }
        draw_number(&dialog, mode, value);
    }
    close_dialog(&dialog);
    return answer;
}

int inven_timer_dialog(Object* explosive) {
    // Arming from the map needs the screen's texts and cursors; a screen that
    // is open already has them and keeps them.
    const bool opened = !inven_state.resources_open;
    if (opened && inven_open_resources() != 0) return -1;
    const int seconds = inven_quantity_dialog(kInvenWindowTimer, explosive, kTimerMax);
    if (opened) inven_close_resources();
    return seconds;
}

// ---- Lists, containers and dragging

int inven_scroll(InvenStack* stack, int key) {
    // Moves a list by one row, by a page or to an end, and returns 1 only when it moved. Redrawing
    // is left out when the position stays the same.
    InvenLevel* level = level_of(stack);
    Object* container = inven_list_container(stack);
    if (level == nullptr || container == nullptr) return 0;
    const int count = container->inventory.count;
    const int rows = inven_state.visible_slots;
    // The scroll position at which the last entries just fill the list: 10 entries in 6 rows give
    // 4, and a list that fits whole gives 0.
    const int last_page = std::max(0, count - rows);
    const int old = level->first;
    int first = old;
    switch (key) {
    case kInvenCodeFirst: first = 0; break;
    case kInvenCodeLeftUp: case kInvenCodeRightUp: first = std::max(0, first - 1); break;
    case kInvenCodePlayerTableUp: first = std::max(0, first - rows); break;
    case kInvenCodeLast: first = last_page; break;
    case kInvenCodeLeftDown: case kInvenCodeRightDown:
        if (count - first > rows) first++;
        break;
    // A page stops at the last full page: from 3, with 10 entries and 6 rows, it goes to min(9, 4)
    // = 4. The outer max keeps a position that already lies beyond that page from jumping back up.
    case kInvenCodePlayerTableDown: first = std::max(old, std::min(first + rows, last_page)); break;
    default: return 0;
    }
    if (first == old) return 0;
    level->first = first;
    if (stack == &inven_state.left) {
        inven_draw_list(-1);
    } else {
        inven_draw_right_list(-1);
    }
    return 1;
}

int inven_open_container(InvenStack* stack, Object* container) {
    // Goes one level deeper and shows the container from its top row. The level below keeps its
    // own scroll position for the way back. It returns -1 for a closed list or when the levels are
    // used up.
    if (container == nullptr || stack->current < 0) return -1;
    if (stack->current + 1 >= kInvenLevels) return -1;
    stack->current++;
    stack->levels[stack->current] = {container, 0};
    if (stack == &inven_state.left) inven_draw_list(-1);
    else inven_draw_right_list(-1);
    return 0;
}

int inven_close_container(InvenStack* stack) {
    // Level 0 is the owner's own inventory and cannot be closed.
    if (stack->current <= 0) return -1;
    stack->levels[stack->current] = {nullptr, 0};
    stack->current--;
    if (stack == &inven_state.left) inven_draw_list(-1);
    else inven_draw_right_list(-1);
    return 0;
}

// Makes the item the cursor, waits until the left button is released and hands back the point
// where that happened. With a NULL item the cursor stays as it is. Nothing is moved here; that is
// left to the caller.
void inven_drag_wait(Object* item, Object* right_object, int* x, int* y) {
    if (item != nullptr) {
        // The buffer belongs to the screen record because the mouse goes on using it after this
        // function returns. It is cleared to 0 so that no earlier item shows through.
        g_screen.cursor_item.assign(size_t(kInvenStackWidth) * kInvenStackHeight, 0);
        inven_draw_item_picture(g_screen.cursor_item.data(), kInvenStackWidth, item, 0, 0, kInvenStackWidth,
                                kInvenStackHeight);
        mouse_set_cursor_shape(g_screen.cursor_item.data(), kInvenStackWidth, kInvenStackHeight, kInvenStackWidth,
                               kInvenStackWidth / 2, kInvenStackHeight / 2, 0);
    }
    gsound_play_sfx_file("ipickup1");
    while ((mouse_get_buttons() & (kMouseLeftDown | kMouseLeftHeld)) != 0 && game_loop_exit == 0) {
        input_get_event();
        inven_turn_picture(right_object);
    }
    gsound_play_sfx_file("iputdown");
    mouse_get_position(x, y);
}

namespace {

bool in_rect(int x, int y, int left, int top, int right, int bottom) {
    // Both edges count as inside, unlike in code_at, where the right and bottom edges are outside.
    return x >= left && x <= right && y >= top && y <= bottom;
}

// Empties the slot; an item held in both hands leaves both.
void clear_slot(Object** slot) {
    Object* item = *slot;
    if (item == nullptr) return;
    if (slot != &inven_state.armor) {
        if (inven_state.left_hand == item) inven_state.left_hand = nullptr;
        if (inven_state.right_hand == item) inven_state.right_hand = nullptr;
    } else {
        inven_state.armor = nullptr;
    }
}

// The item back into the list's container: 0, or -1 (the caller keeps it).
int back_to_list(Object* item) {
    Object* container = inven_list_container(&inven_state.left);
    if (container == nullptr) return -1;
    // The owner's own inventory takes the item by a plain add; an opened container goes through
    // the checked add, which can turn it down.
    return container == root_owner() ? item_add(container, item, 1) : item_add_checked(container, item, 1);
}

int ask_count(Object* item, int quantity) {
    // A single unit is not worth a question. A cancelled dialog gives -1, which callers treat as
    // nothing to move.
    return quantity >= 2 ? inven_quantity_dialog(kInvenWindowMoveQuantity, item, quantity) : 1;
}

}  // namespace

// Moves an item dragged from a list or a slot into a container: 0, or -1 when it was refused,
// cancelled or aimed at itself. From a list the player may choose how many; from a slot one unit
// goes.
int inven_put_in_container(Object* container, Object* item, Object** source, int quantity) {
    if (container == nullptr || item == nullptr || container == item) return -1;
    const int count = ask_count(item, quantity);
    if (count <= 0) return -1;
    Object* owner = root_owner();
    if (source != nullptr) {
        // Noted before the slot is cleared, since clearing empties both hands for an item held in
        // both, and a refusal must fill both again.
        const bool both = source != &inven_state.armor && inven_state.left_hand == item && inven_state.right_hand == item;
        Object** other = source == &inven_state.left_hand ? &inven_state.right_hand : &inven_state.left_hand;
        clear_slot(source);
        if (item_add_checked(container, item, 1) != 0) {
            *source = item;
            if (both) *other = item;
            return -1;
        }
        // The armour's bonuses are taken off only after the container has accepted it, so a
        // refusal needs no correction of the stats.
        if (source == &inven_state.armor) inven_apply_armor_stats(owner, item, nullptr);
        return 0;
    }
    Object* holder = inven_list_container(&inven_state.left);
    return item_move(holder, container, item, count, 0) == 0 ? 0 : -1;
}

// Loads dragged ammunition into a weapon, box by box up to the chosen count, and returns 0 if at
// least one load worked. Boxes that are used up leave the inventory and are destroyed.
int inven_reload_by_drag(Object* weapon, Object* ammo, Object** source, int quantity) {
    if (weapon == nullptr || ammo == nullptr || item_type_of(weapon) != kItemWeapon) return -1;
    if (!item_weapon_ammo_fits(weapon, ammo)) return -1;
    const int count = ask_count(ammo, quantity);
    if (count <= 0) return -1;
    Object* holder = inven_list_container(&inven_state.left);
    // Destroying a spent box runs its destroy procedure, which may take away
    // the weapon, the holder or the next box: each is looked up again after.
    const int pid = ammo->pid;
    const ObjectHandle weapon_handle = obj_handle(weapon);
    const ObjectHandle holder_handle = obj_handle(holder);
    bool loaded = false;
    Object* box = ammo;
    for (int i = 0; i < count && box != nullptr; i++) {
        // The result is the number of rounds left in the box: below 0 the load failed, 0 means the
        // box is spent, and more means the weapon could take no more.
        const int left = item_weapon_load_ammo(weapon, box);
        if (left < 0) break;
        loaded = true;
        if (left > 0) break;  // the weapon is full
        // The spent box leaves; a stack's next box takes its place.
        Object* next = nullptr;
        if (source != nullptr) {
            // Ammunition in a slot is a single box with nothing to follow it, so next stays NULL
            // and the loop ends after this round.
            clear_slot(source);
        } else {
            if (holder == nullptr || item_remove(holder, box, 1) != 0) break;
            for (int k = 0; k < holder->inventory.count; k++) {
                if (holder->inventory.items[k].item->pid == pid) next = holder->inventory.items[k].item;
            }
        }
        // The handle is made before the spent box is destroyed, while the next box is known to
        // exist.
        const ObjectHandle next_handle = obj_handle(next);
        // The old address is kept only to be compared with the slots after the weapon may be gone;
        // it must not be used to reach the object.
        Object* const held = weapon;
        obj_destroy(box, nullptr);
        weapon = obj_from_handle(weapon_handle);
        if (weapon == nullptr) {
            // Gone from a hand, it leaves the hand empty.
            for (Object** slot : {&inven_state.left_hand, &inven_state.right_hand}) {
                if (*slot == held) *slot = nullptr;
            }
            // Rounds had been loaded before the weapon disappeared, so this counts as success;
            // there is just no weapon left to make the sound.
            return 0;
        }
        holder = obj_from_handle(holder_handle);
        box = obj_from_handle(next_handle);
    }
    if (!loaded) return -1;
    gsound_play_sfx_file(gsound_build_weapon_sfx_name(0, weapon, kHitModeRightPrimary, nullptr));
    return 0;
}

// Puts a dragged item into a slot and finds a place for what was there. An item from the list
// sends the old one to the owner's inventory; between two slots the items change places, unless a
// non-armour item would end up in the armour slot, in which case it too goes to the inventory.
void inven_set_slot(Object* item, Object** slot, Object** source) {
    Object* old = *slot;
    if (item == old) return;
    // Ammunition dropped on a weapon is meant for loading and must not push it out of the hand.
    if (item_type_of(item) == kItemAmmo && old != nullptr && item_type_of(old) == kItemWeapon) return;
    Object* owner = root_owner();
    Object* holder = inven_list_container(&inven_state.left);
    if (old != nullptr && (source == nullptr || (source == &inven_state.armor && item_type_of(old) != kItemArmor))) {
        if (source == nullptr) {
            // The new item leaves its list before the old one is added, so the two are not counted
            // in the inventory together.
            if (holder == nullptr || item_remove(holder, item, 1) != 0) return;
        }
        clear_slot(slot);
        // The armour slot, if it was the source, has not been cleared yet, so on this path the
        // armour is still in place.
        if (item_add(owner, old, 1) != 0) {
            // Nothing changes: the new item goes back where it was.
            *slot = old;
            if (source == nullptr) item_add(holder, item, 1);
            return;
        }
        if (source != nullptr) {
            clear_slot(source);
            if (source == &inven_state.armor) inven_apply_armor_stats(owner, item, nullptr);
        }
        *slot = item;
        return;
    }
    if (source == nullptr) {
        if (holder == nullptr || item_remove(holder, item, 1) != 0) return;
        clear_slot(slot);
        *slot = item;
        return;
    }
    // Between two slots the items swap.
    clear_slot(source);
    clear_slot(slot);
    *slot = item;
    if (old != nullptr) *source = old;
    // Armour moved from the body to a hand stops giving its bonuses, and armour that came back in
    // exchange starts to; a NULL old simply adds nothing.
    if (source == &inven_state.armor) inven_apply_armor_stats(owner, item, old);
}

// Decides what a drag means from the screen point where it ended: the list, a hand, the armour
// slot or the owner's figure. Any other place changes nothing. The item is looked up again from
// its code, so it must still be in its slot or row when this is called.
void inven_drop_at(int code, int x, int y) {
    Object* item = nullptr;
    Object** source = nullptr;
    Object* holder = nullptr;
    const int quantity = inven_slot_item(code, &item, &source, &holder);
    if (item == nullptr) return;
    Object* owner = root_owner();
    const int rows = inven_state.visible_slots;
    // These rectangles are in screen coordinates: the window starts at x = 80, so its list at 44
    // begins at 124 and its left hand slot at 154 begins at 234.
    if (in_rect(x, y, 124, 35, 188, 35 + kInvenRowHeight * rows)) {
        // The lower edge counts as inside and would give a row one past the last, so it is cut to
        // the last row.
        const int row = std::min(rows - 1, (y - 35) / kInvenRowHeight);
        const int index = row_index(&inven_state.left, row);
        Object* container = inven_list_container(&inven_state.left);
        Object* target = index != -1 ? container->inventory.items[index].item : nullptr;
        if (target != nullptr && target != item && item_type_of(target) == kItemContainer) {
            inven_put_in_container(target, item, source, quantity);
        } else if (target != nullptr && target != item && item_type_of(target) == kItemWeapon &&
                   item_type_of(item) == kItemAmmo) {
            inven_reload_by_drag(target, item, source, quantity);
        } else if (source != nullptr) {
            const bool both = source != &inven_state.armor && inven_state.left_hand == item &&
                              inven_state.right_hand == item;
            Object** other = source == &inven_state.left_hand ? &inven_state.right_hand : &inven_state.left_hand;
            clear_slot(source);
            if (back_to_list(item) != 0) {
                *source = item;
                if (both) *other = item;
            } else if (source == &inven_state.armor) {
                inven_apply_armor_stats(owner, item, nullptr);
            }
        }
    } else if (in_rect(x, y, 234, 286, 324, 347) || in_rect(x, y, 325, 286, 415, 347)) {
        Object** slot = x <= 324 ? &inven_state.left_hand : &inven_state.right_hand;
        Object* held = *slot;
        if (held != nullptr && held != item && item_type_of(held) == kItemContainer) {
            inven_put_in_container(held, item, source, quantity);
        } else if (held == nullptr) {
            if (source == nullptr) {
                if (item_remove(holder, item, 1) == 0) *slot = item;
            } else if (source != slot) {
                // The source is cleared before the new slot is set. In the other order, an item
                // moving between the hands would be wiped from its new slot as well.
                clear_slot(source);
                if (source == &inven_state.armor) inven_apply_armor_stats(owner, item, nullptr);
                *slot = item;
            }
        } else if (held != item && item_type_of(held) == kItemWeapon && item_type_of(item) == kItemAmmo) {
            inven_reload_by_drag(held, item, source, quantity);
        } else if (held != item) {
            inven_set_slot(item, slot, source);
        }
    } else if (in_rect(x, y, 234, 183, 324, 244)) {
        // The armour slot takes nothing but armour; any other item is left where it came from.
        if (item_type_of(item) == kItemArmor && source != &inven_state.armor) {
            Object* old = inven_state.armor;
            if (source == nullptr) {
                if (item_remove(holder, item, 1) == 0) {
                    // The old armour must find room in the inventory first. If it cannot, the new
                    // one returns to its holder and no bonus changes.
                    if (old == nullptr || item_add(owner, old, 1) == 0) {
                        inven_state.armor = item;
                        inven_apply_armor_stats(owner, old, item);
                    } else {
                        item_add(holder, item, 1);
                    }
                }
            } else {
                clear_slot(source);
                inven_state.armor = item;
                // Armour put on from a hand sends the old armour to that hand, so this exchange
                // needs no room in the inventory.
                if (old != nullptr) *source = old;
                inven_apply_armor_stats(owner, old, item);
            }
        }
    } else if (in_rect(x, y, 256, 37, 316, 137) && inven_state.left.current > 0 && source == nullptr) {
        Object* parent = inven_state.left.levels[inven_state.left.current - 1].container;
        const int count = ask_count(item, quantity);
        if (count > 0) item_move(holder, parent, item, count, parent == owner ? 1 : 0);
    }
}

namespace {

Object* active_slot_item() {
    return intface_get_current_hand() == 1 ? inven_state.right_hand : inven_state.left_hand;
}

// Handles a whole drag: lifts the item, waits for the release, lets inven_drop_at decide, and then
// redraws whatever the move may have changed.
void drag_item(int code) {
    Object* item = nullptr;
    Object** slot = nullptr;
    inven_slot_item(code, &item, &slot, nullptr);
    if (item == nullptr) return;
    if (slot != nullptr) {
        // The slot shows empty while its item is lifted.
        Object* right = inven_state.right_hand;
        Object* left = inven_state.left_hand;
        Object* armor = inven_state.armor;
        // Emptied for the drawing only. The three slots are put back right after, because
        // inven_drop_at looks the item up through its slot.
        clear_slot(slot);
        draw_slots();
        inven_state.right_hand = right;
        inven_state.left_hand = left;
        inven_state.armor = armor;
        // A flare lifted from the player's active hand stops lighting the map while it is on the
        // cursor; the last line of this function sets the light again by what the hand then holds.
        if (root_owner() == obj_dude && item == active_slot_item()) inven_update_light(nullptr);
    } else {
        const int row = code - kInvenCodeLeftList;
        inven_draw_list(row_index(&inven_state.left, row));
    }
    int x = 0;
    int y = 0;
    inven_drag_wait(item, nullptr, &x, &y);
    inven_drop_at(code, x, y);
    inven_draw_stats();
    inven_draw_list(-1);
    // Replaces the item picture by the normal cursor of the present mode, which is unchanged.
    inven_set_cursor_mode(inven_state.cursor_mode);
    inven_update_displayed_fid();
    if (root_owner() == obj_dude) inven_update_light(active_slot_item());
}

// Left button on an item in examine mode: held until the button repeats it
// opens the action menu, released before that it examines.
void examine_click(int code) {
    while (game_loop_exit == 0) {
        input_get_event();
        const int buttons = mouse_get_buttons();
        if ((buttons & kMouseLeftUp) != 0 || (buttons & (kMouseLeftDown | kMouseLeftHeld)) == 0) {
            Object* item = nullptr;
            inven_slot_item(code, &item, nullptr, nullptr);
            if (item != nullptr) examine(item);
            return;
        }
        // Both bits together mean that the button is repeating, so it has been held long enough to
        // count as a request for the menu.
        if ((buttons & kMouseLeftDown) != 0 && (buttons & kMouseLeftHeld) != 0) {
            inven_action_menu(code, kInvenWindowInventory);
            return;
        }
        inven_turn_picture(nullptr);
    }
}

}  // namespace

void inven_owner_to_dude() {
    inven_state.owner = obj_dude;
    inven_state.owner_pid = kPidPlayer;
}

// Opens the owner's inventory and runs it until the player closes it. It returns -1 when a screen
// is already open, there is no owner, it is not his turn in combat, his action points do not
// suffice or setup fails; each failure after the resources were opened closes them again.
int inven_show_inventory() {
    if (inven_state.mode != -1 || inven_state.owner == nullptr) return -1;
    if (inven_open_resources() != 0) return -1;
    Object* owner = inven_state.owner;
    int cost = 0;
    if ((combat_state & kCombatStateRunning) != 0) {
        if (combat_current_critter() != owner) {
            inven_close_resources();
            return -1;
        }
        if (owner == obj_dude) {
            // One rank of the perk makes it 4 - 2 = 2 and two ranks make it 0; further ranks are
            // kept from going below 0.
            cost = std::max(0, kInvenOpenCost - 2 * perk_rank(obj_dude, kPerkQuickPockets));
            if (obj_dude->data.critter.combat.action_points < cost) {
                if (char* text = inven_message(kMsgNoActionPoints)) monitor_print(text);
                inven_close_resources();
                return -1;
            }
        }
    }
    if (inven_setup(kInvenWindowInventory, nullptr) != 0) {
        inven_close_resources();
        return -1;
    }
    // Only a screen that opened costs its points.
    if (cost > 0) {
        int& points = obj_dude->data.critter.combat.action_points;
        points -= cost;
        intface_update_action_points(points, combat_free_move);
    }
    inven_draw_stats();
    inven_draw_list(-1);
    inven_set_cursor_mode(kInvenCursorMove);
    // The first call draws the figure without waiting for the interval, so the window is complete
    // when it is refreshed below.
    inven_turn_picture(nullptr);
    win_refresh(inven_state.window);

    while (true) {
        const int code = input_get_event();
        if (code == kKeyEsc || code == kInvenCodeClose || game_loop_exit != 0) break;
        // Two game states close the screen from outside, without any key or button.
        if (game_state == 4 || game_state == 5) break;
        inven_turn_picture(nullptr);
        if (code == 17 || code == 24 || code == 324) {
            // The player may decline, so the loop goes on unless the game is really ending.
            game_quit_with_confirm();
            if (game_loop_exit != 0) break;
        } else if (code == kInvenCodeFirst || code == kInvenCodeLeftUp || code == kInvenCodePlayerTableUp ||
                   code == kInvenCodeLast || code == kInvenCodeLeftDown || code == kInvenCodePlayerTableDown) {
            inven_scroll(&inven_state.left, code);
        } else if (code == kInvenCodeLeftParent) {
            inven_close_container(&inven_state.left);
        } else if (code >= kInvenCodeLeftList && code <= kInvenCodeArmor) {
            if (inven_state.cursor_mode == kInvenCursorExamine) {
                examine_click(code);
            } else {
                drag_item(code);
            }
        } else if ((mouse_get_buttons() & kMouseRightDown) != 0) {
            const int was = inven_state.cursor_mode;
            inven_set_cursor_mode(was == kInvenCursorMove ? kInvenCursorExamine : kInvenCursorMove);
            if (was == kInvenCursorExamine) inven_draw_stats();
        }
        inven_hover();
    }

    inven_state.owner = inven_state.root;
    // Worked out while the slots are still filled. After inven_teardown they are empty, and the
    // player would be drawn without armour or weapon.
    const int fid = inven_update_displayed_fid();
    if (inven_state.owner == obj_dude && obj_dude != nullptr) {
        Rect dirty;
        // The displayed fid has rotation 0, so the art index and weapon code are taken from it and
        // joined with the direction the player faces on the map.
        const int rotated = art_id(kArtTypeCritters, fid & kFidIndexMask, kAnimStand, fid_weapon(fid),
                                   obj_dude->rotation + 1);
        // A sequence of the player that the paused map held (a fidget, a
        // walk) would put its own art back once the map runs again.
        if (rotated != obj_dude->fid) {
            // Clears one sequence after another until none is found. The bound keeps the loop
            // finite should the call go on reporting success.
            for (int i = 0; i < kAnimSequenceCount && anim_clear_object(obj_dude) == 0; i++) {
            }
        }
        if (obj_set_fid(obj_dude, rotated, &dirty) == 0) tile_refresh_rect(&dirty, obj_dude->elevation);
    }
    // Compared with the armour noted at setup, and again before teardown empties the slot. The
    // bar's counter is left alone when the same armour is worn.
    const ObjectHandle worn = inven_state.armor != nullptr ? obj_handle(inven_state.armor) : 0;
    if (worn != g_screen.worn_at_open) intface_update_armor_class(0);
    const bool player = inven_state.owner == obj_dude;
    inven_teardown();
    inven_close_resources();
    // Must follow inven_teardown, because the bar can find the items in the hands only once they
    // are back in the inventory with their marks. The two -1 values let each new item start with
    // its first action.
    if (player) intface_refresh_hands(0, -1, -1);
    return 0;
}
