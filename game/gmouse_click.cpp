#include "game/gmouse_internal.h"
#include "game/art.h"
#include "game/combat.h"
#include "game/gmouse.h"
#include "game/object.h"
#include "game/stubcalls.h"
#include "plib/mouse.h"

// STUB: clicks and the action menu have not landed; the call is recorded,
// and only what a fight needs is answered: the right button cycles the mode,
// and in attack mode the left button attacks the critter under the pointer.
void gmouse_handle_buttons(int x, int y, int buttons) {
    stub_record("gmouse_handle_buttons(%d, %d, %d)", x, y, buttons);
    if ((buttons & kMouseRightUp) != 0) {
        gmouse_cycle_mode();
        return;
    }
    if ((buttons & kMouseLeftUp) == 0 || gmouse_get_mode() != kGmouseModeAttack || obj_dude == nullptr) return;
    ObjectHit* hits = nullptr;
    const int count = obj_list_at_screen_point(x, y, obj_dude->elevation, kArtTypeCritters, &hits);
    Object* target = nullptr;
    for (int i = 0; i < count && target == nullptr; ++i) {
        if (hits[i].object != obj_dude && (hits[i].bits & kObjectHitOpaque) != 0) target = hits[i].object;
    }
    if (count > 0) obj_free_hit_list(&hits);
    if (target != nullptr) combat_player_attack(target);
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
