#include "game/gmouse_internal.h"
#include "game/stubcalls.h"

// STUB: clicks and the action menu have not landed; the call is only recorded.
void gmouse_handle_buttons(int x, int y, int buttons) {
    stub_record("gmouse_handle_buttons(%d, %d, %d)", x, y, buttons);
}

// STUB: hover information has not landed; it draws nothing.
void gmouse_draw_hover() {}

// STUB: the hover pictures have not landed; nothing is drawn and the shift
// stays (0, 0).
int gmouse_build_hover_icon(int, int, int, int, int) { return -1; }
int gmouse_hover_icon_offset(int* dx, int* dy) {
    if (dx != nullptr) *dx = 0;
    if (dy != nullptr) *dy = 0;
    return 0;
}

// STUB: the action menu has not landed; only its icons and selection are
// kept, nothing is drawn.
int gmouse_build_action_menu(int, int, const int* icons, int count, int, int) {
    gmouse_state.menu_icon_count = 0;
    gmouse_state.menu_selected = 0;
    if (icons == nullptr || count < 1 || count > kGmouseMenuIconsMax) return -1;
    for (int i = 0; i < count; i++) gmouse_state.menu_icons[i] = icons[i];
    gmouse_state.menu_icon_count = static_cast<uint8_t>(count);
    return 0;
}
int gmouse_select_action_menu_row(int row) {
    if (row < 0 || row >= gmouse_state.menu_icon_count) return -1;
    gmouse_state.menu_selected = static_cast<uint8_t>(row);
    return 0;
}
