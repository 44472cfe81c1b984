#include <vector>

#include "game/combat_internal.h"
#include "game/stubcalls.h"

// STUB: the player's attacks have not landed; no attack is made.
int combat_player_attack(Object*) { return -1; }

// STUB: target outlines have not landed; no outline is shown.
void combat_update_outline(Object*, int) {}

// STUB: target outlines have not landed; nothing is highlighted.
void combat_highlight_on() {}
void combat_highlight_off() {}

// STUB: target outlines have not landed; the call is only recorded.
void combat_highlight_pref_refresh() { stub_record("combat_highlight_pref_refresh"); }

// STUB: combat messages have not landed; the attack is only recorded.
void combat_print_attack_messages(Attack* attack) {
    stub_record("combat_print_attack_messages(%d)", attack != nullptr ? attack->defender_damage : -1);
}

// STUB: the can-attack test has not landed; every attack is possible.
int combat_check_attack(Object*, Object*, int, int) { return 0; }
