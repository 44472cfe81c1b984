// The interface bar: the 640 x 100 strip under the map with its buttons, the
// hit-point and armour-class counters, the action-point lamps, the combat
// box, the indicator boxes above it, the two hand slots with the item
// button and its ammunition column, and the bar's block in a saved game.
// What the buttons' codes do is the game's input handler's business.
#pragma once

#include <cstdint>

#include "game/object_types.h"

struct XFile;

// What the item button does.
enum IntfaceItemAction : int32_t {
    kIntfaceItemUse = 0,
    kIntfaceItemPrimary = 1,
    kIntfaceItemPrimaryAimed = 2,
    kIntfaceItemSecondary = 3,
    kIntfaceItemSecondaryAimed = 4,
    kIntfaceItemReload = 5,
};

// The bar's mirror of one hand. The item is held by handle: an item
// destroyed meanwhile reads as none, and a new item at a reused address is
// never taken for the old one.
struct IntfaceHandSlot {
    ObjectHandle item;
    uint8_t unusable;
    uint8_t is_weapon;
    int32_t primary_hit_mode;
    int32_t secondary_hit_mode;
    int32_t action;  // IntfaceItemAction
    int32_t inventory_fid;
};

// ---- Lifecycle ----

// 0, or -1 when the bar already exists or a step fails (then nothing made
// is left behind).
int intface_init();
int intface_reset();
int intface_exit();
// Block 25: four big-endian words (enabled, hidden, active hand, combat box
// open). 0 or -1; a refused block changes nothing.
int intface_load(XFile* file);
int intface_save(XFile* file);
// The bar's window, -1 while there is none.
int intface_window();

// ---- Showing and enabling ----

void intface_show();
void intface_hide();
int intface_is_hidden();
void intface_enable();
void intface_disable();
// 1 while the bar's buttons take input, else 0.
int intface_is_enabled();
void intface_redraw();

// ---- Counters, lamps and the combat box ----

void intface_update_hp(int animate);
void intface_update_armor_class(int animate);
// Lights the action-point lamps: the action points, then the bonus points;
// -1 lights all of them in a third colour.
void intface_update_action_points(int action_points, int bonus_points);
void intface_combat_box_open(int animate);
void intface_combat_box_close(int animate);
void intface_combat_buttons_on();
void intface_combat_buttons_off();

// ---- Indicators ----

// The number of indicator boxes shown.
int intface_update_indicators();
// Turn the indicator boxes on or off: the previous state.
int intface_indicators_show();
int intface_indicators_hide();

// ---- Hand slots and the item button ----

// Re-reads both hands, giving each new item the action passed (-1, or any
// value outside 0..5: the item's first). 0, -1 without the bar.
int intface_refresh_hands(int animate, int left_action, int right_action);
// The actions of both hand slots: 0.
int intface_get_item_actions(int* left_action, int* right_action);
int intface_get_current_hand();
// 0 with the active hand's item (NULL when empty), -1 without the bar.
int intface_get_current_item(Object** out);
// 0 with the active hand's hit mode and aimed flag, or -1 when there is no
// bar or the hand's action is use or reload.
int intface_get_hit_mode(int* hit_mode, int* aimed);
int intface_switch_hand(int animate);
int intface_cycle_item_action();
void intface_activate_item();
int intface_update_ammo_bar();
int intface_redraw_item_button();
int intface_reload_weapon();
int intface_animate_hand_change(int old_weapon_code, int new_weapon_code);
// The hand slot record (0 or 1), NULL for another index. For tools and tests.
const IntfaceHandSlot* intface_hand_slot(int slot);
