#include "game/intface.h"

#include "game/stubcalls.h"

// STUB: the interface bar has not landed; there is no bar to ask.
int intface_get_hit_mode(int*, int*) { return -1; }

// STUB: the interface bar has not landed; see intface.h.
std::vector<IntfaceActionPointCall>& intface_stub_action_point_calls() {
    static std::vector<IntfaceActionPointCall> calls;
    return calls;
}

// STUB: the interface bar has not landed; the call is only recorded.
void intface_update_action_points(int action_points, int bonus_points) {
    intface_stub_action_point_calls().push_back({action_points, bonus_points});
}

// STUB: the interface bar has not landed; there is no bar to make or show.
int intface_init() { return 0; }
void intface_reset() {}
void intface_exit() {}
void intface_show() {}

#include "game/stub_block.h"

namespace {
std::vector<uint8_t> g_stub_block_0(4 * 4);
}  // namespace

// STUB: the owner of the interface bar's words has not landed; the block is kept as bytes.
int intface_save(XFile* file) { return stub_block_write(file, g_stub_block_0); }
int intface_load(XFile* file) { return stub_block_read(file, g_stub_block_0); }
#include "game/stubcalls.h"

namespace {

int g_enabled = 1;

}  // namespace

// STUB: the interface bar has not landed; only its enabled flag is kept.
void intface_enable() { g_enabled = 1; }
// STUB: the interface bar has not landed; only its enabled flag is kept.
void intface_disable() { g_enabled = 0; }
// STUB: the interface bar has not landed; only its enabled flag is kept.
int intface_is_enabled() { return g_enabled; }
// STUB: the interface bar has not landed; the call is only recorded.
void intface_switch_hand(int animate) { stub_record("intface_switch_hand(%d)", animate); }
// STUB: the interface bar has not landed; the call is only recorded.
void intface_cycle_item_action() { stub_record("intface_cycle_item_action"); }
// STUB: the interface bar has not landed; the call is only recorded.
void intface_activate_item() { stub_record("intface_activate_item"); }

// STUB: the interface bar has not landed; the call is only recorded.
int intface_update_indicators() {
    stub_record("intface_update_indicators");
    return 0;
}

// STUB: the interface bar has not landed; the call is only recorded.
void intface_update_hp(int animate) { stub_record("intface_update_hp %d", animate); }

// STUB: the interface bar has not landed; the calls are only recorded.
void intface_combat_box_open(int animate) { stub_record("intface_combat_box_open(%d)", animate); }
void intface_combat_box_close(int animate) { stub_record("intface_combat_box_close(%d)", animate); }
void intface_combat_buttons_on() { stub_record("intface_combat_buttons_on()"); }
void intface_combat_buttons_off() { stub_record("intface_combat_buttons_off()"); }
void intface_update_armor_class(int animate) { stub_record("intface_update_armor_class(%d)", animate); }
int intface_update_ammo_bar() {
    stub_record("intface_update_ammo_bar()");
    return 0;
}
int intface_refresh_hands(int animate, int left_action, int right_action) {
    stub_record("intface_refresh_hands(%d, %d, %d)", animate, left_action, right_action);
    return 0;
}
int intface_get_item_actions(int* left_action, int* right_action) {
    stub_record("intface_get_item_actions()");
    if (left_action != nullptr) *left_action = -1;
    if (right_action != nullptr) *right_action = -1;
    return 0;
}

namespace {
int g_stub_indicators_on = 1;
}  // namespace

// STUB: the interface bar has not landed; only the indicators' state is kept.
int intface_indicators_hide() {
    const int was = g_stub_indicators_on;
    g_stub_indicators_on = 0;
    return was;
}
int intface_indicators_show() {
    const int was = g_stub_indicators_on;
    g_stub_indicators_on = 1;
    return was;
}
// STUB: the interface bar has not landed; the call is only recorded.
void intface_redraw() { stub_record("intface_redraw"); }
