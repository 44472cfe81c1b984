// The interface bar: its buttons, hand slots, counters, action-point lamps
// and the indicator boxes above it.
#pragma once

#include <vector>

// 0 with the active hand's hit mode and aimed flag, or -1 when there is no
// bar or the hand's action is none or reload.
int intface_get_hit_mode(int* hit_mode, int* aimed);
// Lights the action-point lamps: the action points, then the bonus points;
// -1 lights all of them in a third colour.
void intface_update_action_points(int action_points, int bonus_points);

// STUB: the interface bar has not landed. The lamps asked for, oldest first,
// so that callers can be watched.
struct IntfaceActionPointCall {
    int action_points;
    int bonus_points;
};
std::vector<IntfaceActionPointCall>& intface_stub_action_point_calls();

// The combat box of the bar and its two buttons.
void intface_combat_box_open(int animate);
void intface_combat_box_close(int animate);
void intface_combat_buttons_on();
void intface_combat_buttons_off();
// Shows the player's armour class.
void intface_update_armor_class(int animate);
// Redraws the active hand's ammunition column: 0, -1 without the bar.
int intface_update_ammo_bar();
// Re-reads both hands, keeping the actions given (-1: the item's first): 0/-1.
int intface_refresh_hands(int animate, int left_action, int right_action);
// The actions of both hand slots: 0.
int intface_get_item_actions(int* left_action, int* right_action);

int intface_init();
void intface_reset();
void intface_exit();
void intface_show();
// The indicator boxes on and off: the previous state. The whole bar drawn again.
int intface_indicators_hide();
int intface_indicators_show();
void intface_redraw();

struct XFile;
// The save block of the interface bar's words: 0 or -1.
int intface_save(XFile* file);
int intface_load(XFile* file);
// Whether the bar's buttons take input.
void intface_enable();
void intface_disable();
// 1 while the bar's buttons take input, else 0.
int intface_is_enabled();
// The hand and item-button actions of the bar.
void intface_switch_hand(int animate);
void intface_cycle_item_action();
void intface_activate_item();

// STUB: the interface bar has not landed. The indicator boxes redrawn: the
// number shown (0 without a bar).
int intface_update_indicators();
// STUB: the interface bar has not landed. The hit-point counter redrawn.
void intface_update_hp(int animate);
