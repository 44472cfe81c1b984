#include "game/gmouse_internal.h"
#include "game/stubcalls.h"

// STUB: clicks and the action menu have not landed; the call is only recorded.
void gmouse_handle_buttons(int x, int y, int buttons) {
    stub_record("gmouse_handle_buttons(%d, %d, %d)", x, y, buttons);
}

// STUB: hover information has not landed; it draws nothing.
void gmouse_draw_hover() {}
