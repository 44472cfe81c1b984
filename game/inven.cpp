#include "game/inven.h"

#include "game/anim.h"
#include "game/art.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "game/inven_internal.h"
#include "game/item.h"
#include "game/map.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/stat.h"
#include "game/tile.h"
#include "plib/debug.h"
#include "plib/zeb/rect.h"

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
    .interface_was_enabled = 0,
};
MessageList inven_messages = {0, nullptr};

namespace {

enum : int32_t {
    kAnimPutAwayWeapon = 39,
    kFidWeaponMask = 0xF000,
    kFidWeaponShift = 12,
    kFidIndexMask = 0xFFF,
    kPlayerLightRadius = 4,
    kFullLight = 0x10000,
};

int g_next_index = -1;

Object* first_flagged(Object* critter, uint32_t flag) {
    if (critter == nullptr) return nullptr;
    for (int i = 0; i < critter->inventory.count; i++) {
        Object* item = critter->inventory.items[i].item;
        if (item != nullptr && (item->flags & flag) != 0) return item;
    }
    return nullptr;
}

Object* held(Object* critter, Object* slot, uint32_t flag) {
    if (critter != nullptr && critter == inven_state.owner && slot != nullptr) return slot;
    return first_flagged(critter, flag);
}

int active_hand(Object* critter) { return critter == obj_dude ? intface_get_current_hand() : 1; }

int fid_weapon(int fid) { return (fid & kFidWeaponMask) >> kFidWeaponShift; }

// The armour's critter art index for the wearer, or -1 when it has none or
// names art outside the critter list (a .pro file's word, which would
// otherwise give the wearer art with no file).
int armor_art_index(Object* armor, Object* wearer) {
    const int index = stat_value(wearer, kStatGender) == 1 ? item_armor_female_fid(armor) : item_armor_male_fid(armor);
    if (index < 0 || index >= art_type_count(kArtTypeCritters)) return -1;
    return index;
}

void set_light(Object* obj, int radius, int intensity) {
    Rect dirty;
    if (obj_set_light(obj, radius, intensity, &dirty) == 0) tile_refresh_rect(&dirty, map_elevation);
}

// The critter's light without a flare: 0, or -1 when another critter's
// prototype cannot be read.
int own_light(Object* critter, int* radius, int* intensity) {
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

int wield_to_hand(Object* critter, Object* item, int hand, int animate) {
    const int active = active_hand(critter);
    const int index = critter->fid & kFidIndexMask;
    const int code = item_weapon_animation_code(item);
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

    const int animating = animate && !map_processing_paused();
    if (animating) anim_begin(kAnimBeginReserved);

    item->flags |= hand == 1 ? kObjectInRightHand : kObjectInLeftHand;
    // Wielding what the hand already holds keeps it there.
    if (old != nullptr && old != item) old->flags &= ~(kObjectInLeftHand | kObjectInRightHand);

    if (is_lit_flare(old) && old != item) set_light(critter, own_radius, own_intensity);
    if (is_lit_flare(item)) {
        const int radius = critter->light_radius > item->light_radius ? critter->light_radius : item->light_radius;
        const int intensity =
            critter->light_intensity > item->light_intensity ? critter->light_intensity : item->light_intensity;
        set_light(critter, radius, intensity);
    }

    const int shown = item_type_of(item) == kItemWeapon && code > 0 ? code : 0;
    if (hand == active) {
        if (animating) {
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
    return animating ? anim_end() : 0;
}

int wear(Object* critter, Object* armor, int animate) {
    Object* old = inven_item_worn(critter);
    if (old != nullptr) old->flags &= ~kObjectWorn;
    armor->flags |= kObjectWorn;
    int index = armor_art_index(armor, critter);
    if (index == -1) index = 1;
    if (critter != obj_dude) {
        inven_apply_armor_stats(critter, old, armor);
        return 0;
    }
    if (map_processing_paused()) return 0;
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
    stat_bonus_store(critter, stat, stat_bonus_value(critter, stat) + gained - lost);
}

InvenStack* list_stack(int code) { return code < kInvenCodeRightList ? &inven_state.left : &inven_state.right; }

}  // namespace

Object* inven_item_in_right_hand(Object* critter) { return held(critter, inven_state.right_hand, kObjectInRightHand); }
Object* inven_item_in_left_hand(Object* critter) { return held(critter, inven_state.left_hand, kObjectInLeftHand); }
Object* inven_item_worn(Object* critter) { return held(critter, inven_state.armor, kObjectWorn); }

int inven_wield(Object* critter, Object* item, int hand) { return inven_wield_anim(critter, item, hand, 1); }

int inven_wield_anim(Object* critter, Object* item, int hand, int animate) {
    if (critter == nullptr || item == nullptr) return -1;
    if (item_type_of(item) == kItemArmor) return wear(critter, item, animate);
    return wield_to_hand(critter, item, hand, animate);
}

int inven_unwield(Object* critter, int hand) { return inven_unwield_anim(critter, hand, 1); }

int inven_unwield_anim(Object* critter, int hand, int animate) {
    if (critter == nullptr) return -1;
    const int active = active_hand(critter);
    Object* item = hand == 1 ? inven_item_in_right_hand(critter) : inven_item_in_left_hand(critter);
    if (item != nullptr) item->flags &= ~(kObjectInLeftHand | kObjectInRightHand);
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

void inven_apply_armor_stats(Object* critter, Object* old_armor, Object* new_armor) {
    if (critter == nullptr) return;
    Object* put_on = new_armor;
    Object* taken_off = old_armor;
    move_bonus(critter, kStatArmorClass, put_on != nullptr ? item_armor_ac(put_on) : 0,
               taken_off != nullptr ? item_armor_ac(taken_off) : 0);
    for (int type = 0; type < kDamageTypeCount; type++) {
        move_bonus(critter, kStatDamageResistance + type, put_on != nullptr ? item_armor_dr(put_on, type) : 0,
                   taken_off != nullptr ? item_armor_dr(taken_off, type) : 0);
        move_bonus(critter, kStatDamageThreshold + type, put_on != nullptr ? item_armor_dt(put_on, type) : 0,
                   taken_off != nullptr ? item_armor_dt(taken_off, type) : 0);
    }
    if (partyMemberHasObject(critter)) {
        if (old_armor != nullptr) perk_remove_effect(critter, item_armor_perk(old_armor));
        if (new_armor != nullptr) perk_add_effect(critter, item_armor_perk(new_armor));
    }
}

int inven_update_displayed_fid() {
    Object* owner = inven_state.owner;
    if (owner == nullptr) return inven_state.displayed_fid;
    if (pid_type(owner->pid) != kPidTypeCritter) {
        inven_state.displayed_fid = owner->fid;
        return inven_state.displayed_fid;
    }
    Proto* proto = nullptr;
    int index = proto_ptr(owner->pid, &proto) == -1 ? art_default_critter : proto->critter.fid & kFidIndexMask;
    if (inven_state.armor != nullptr) {
        index = armor_art_index(inven_state.armor, owner);
        if (index == -1) index = art_default_critter;
    }
    Object* hand = intface_get_current_hand() == 1 ? inven_state.right_hand : inven_state.left_hand;
    int code = 0;
    if (hand != nullptr && item_type_of(hand) == kItemWeapon) {
        code = item_weapon_animation_code(hand);
        if (code < 0) code = 0;
    }
    inven_state.displayed_fid = art_id(kArtTypeCritters, index, kAnimStand, code, 0);
    return inven_state.displayed_fid;
}

void inven_update_light(Object* item) {
    if (obj_dude == nullptr || inven_state.owner != obj_dude) return;
    const int radius = item != nullptr && item->light_radius > kPlayerLightRadius ? item->light_radius
                                                                                  : kPlayerLightRadius;
    set_light(obj_dude, radius, kFullLight);
}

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

Object* inven_next_of_type(Object* obj, int type, int* index) {
    int* at = index != nullptr ? index : &g_next_index;
    if (obj == nullptr) return nullptr;
    const Inventory& inv = obj->inventory;
    if (*at < -1) *at = -1;
    while (*at < inv.count) {
        ++*at;
        if (*at >= inv.count) return nullptr;
        Object* item = inv.items[*at].item;
        if (type == -1 || item_type_of(item) == type) return item;
    }
    return nullptr;
}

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

int inven_slot_item(int code, Object** item, Object*** slot, Object** owner) {
    Object* found = nullptr;
    Object** found_slot = nullptr;
    Object* holder = nullptr;
    int quantity = 0;
    if (code == kInvenCodeRightHand || code == kInvenCodeLeftHand || code == kInvenCodeArmor) {
        found_slot = code == kInvenCodeRightHand  ? &inven_state.right_hand
                     : code == kInvenCodeLeftHand ? &inven_state.left_hand
                                                  : &inven_state.armor;
        found = *found_slot;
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
            const int64_t index = static_cast<int64_t>(shown->inventory.count) - 1 - first - row;
            if (first >= 0 && index >= 0 && index < shown->inventory.count) {
                const InventoryItem& entry = shown->inventory.items[index];
                found = entry.item;
                holder = shown;
                quantity = entry.quantity;
            }
        }
    }
    if (item != nullptr) *item = found;
    if (slot != nullptr) *slot = found_slot;
    if (owner != nullptr) *owner = holder;
    return quantity;
}

// ---- The inventory screen

#include "game/stubcalls.h"

void inven_owner_to_dude() {
    inven_state.owner = obj_dude;
    inven_state.owner_pid = kPidPlayer;
}

// STUB: the inventory screen has not landed; the call is only recorded.
int inven_show_inventory() {
    stub_record("inven_show_inventory");
    return 0;
}

// STUB: the inventory screen has not landed; nothing is written.
void inven_display_msg(const char*) {}

// STUB: the inventory screen has not landed; every timer is cancelled.
int inven_timer_dialog(Object*) { return -1; }
