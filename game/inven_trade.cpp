#include "game/inven.h"

#include "game/stubcalls.h"

// STUB: the steal screen has not landed; a test sets it.
int steal_attempts = 0;

// STUB: the use-on screen has not landed; the call is only recorded.
int inven_use_on_screen(Object* target) {
    stub_record("inven_use_on_screen(%p)", static_cast<void*>(target));
    return 0;
}

// STUB: the loot screen has not landed; the call is only recorded.
int inven_loot_screen(Object* looter, Object* target) {
    stub_record("inven_loot_screen(%p, %p)", static_cast<void*>(looter), static_cast<void*>(target));
    return 0;
}

// STUB: the steal screen has not landed; the call is only recorded.
int inven_steal_screen(Object* thief, Object* victim) {
    stub_record("inven_steal_screen(%p, %p)", static_cast<void*>(thief), static_cast<void*>(victim));
    return 0;
}

// STUB: the barter screen has not landed; the call is only recorded.
int inven_barter_screen(int panel_window, Object* partner, Object* player_table, Object* partner_table,
                        int barter_mod) {
    stub_record("inven_barter_screen(%d, %p, %p, %p, %d)", panel_window, static_cast<void*>(partner),
                static_cast<void*>(player_table), static_cast<void*>(partner_table), barter_mod);
    return 0;
}
