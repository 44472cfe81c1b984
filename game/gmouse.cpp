/*
 * Runs the game's mouse pointer, which has two faces: a flat cursor shape given to the mouse
 * library, and a hex cursor built from two map objects, an outline and a pointer. All of it works
 * on one shared state, which gmouse_init must fill before shapes, modes or updates have any
 * effect. The per-frame update drives the rest: it handles busy shapes and edge scrolling, swaps
 * between arrow and map shape by the window under the mouse, moves the hex cursor, and draws hover
 * details after the mouse has rested. Map changes are gathered into one dirty rectangle and
 * refreshed together.
 */
#include "game/gmouse.h"

#include <cstring>

#include "game/art.h"
#include "game/combat.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/gmouse_internal.h"
#include "game/intface.h"
#include "game/item.h"
#include "game/map.h"
#include "game/object.h"
#include "game/tile.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/screen.h"
#include "plib/zeb/win.h"

GmouseState gmouse_state = {};
int gmouse_scrolling = 0;

// Indexed by shape number, so the order matters: scroll_at_edge uses 4 to 11 for the edge arrows
// and adds 8 to reach the blocked arrow of the same direction.
const int gmouse_shape_art[kGmouseShapeCount] = {
    266, 267, 268, 269, 270, 271, 272, 273, 274, 275, 276, 277, 330, 331,
    329, 328, 332, 334, 333, 335, 279, 280, 281, 293, 310, 278, 295,
};
const int gmouse_mode_art[kGmouseModeLast + 1] = {249, 250, 251, 293, 293, 293,
                                                  293, 293, 293, 293, 293};

namespace {

GmouseState& g = gmouse_state;

enum {
    kHoverRestMs = 250,
    kPointerOutline = 0x40000002,
    kPictureArt0 = 283,
    kPictureArt1 = 282,
    kPictureArt2 = 284,
    kHexCursorFlags =
        kObjectNoSave | kObjectNoBlock | kObjectPermanent | kObjectLightPasses | kObjectShotPasses,
};

bool in_combat() { return (combat_state & kCombatStateRunning) != 0; }
bool is_edge_arrow(int shape) {
    return shape >= kGmouseShapeScrollFirst && shape <= kGmouseShapeScrollLast;
}

int interface_fid(int index) { return art_id(kArtTypeInterface, index, 0, 0, 0); }

void refresh_rect(const Rect& r) { tile_refresh_rect(&r, map_elevation); }

// The have flag marks whether the rectangle holds anything yet. Uniting with the zeroed start
// value instead would stretch the area to the screen's origin.
void unite(Rect* into, const Rect& other, bool* have) {
    if (!*have) {
        *into = other;
        *have = true;
    } else {
        rect_union(into, &other, into);
    }
}

// Clears each slot after releasing it, so it can run on a partly filled table and run twice
// without unlocking an entry again.
void unlock_pictures() {
    for (GmousePicture& p : g.pictures) {
        if (p.handle != nullptr) art_unlock(p.handle);
        p = GmousePicture{};
    }
}

// All or nothing: if one picture fails to load, those locked before it are released and the table
// is left empty.
bool lock_pictures() {
    static const int kArt[kGmousePictureCount] = {kPictureArt0, kPictureArt1, kPictureArt2, 0, 1};
    for (int i = 0; i < kGmousePictureCount; ++i) {
        GmousePicture& p = g.pictures[i];
        p.fid = interface_fid(kArt[i]);
        int width = 0, height = 0;
        p.pixels = art_lock_frame_data_and_size(p.fid, &p.handle, &width, &height);
        if (p.pixels == nullptr) {
            // This slot holds no lock, so its handle must be null or unlock_pictures would release
            // it.
            p.handle = nullptr;
            unlock_pictures();
            return false;
        }
        p.width = width;
        p.height = height;
    }
    return true;
}

// Copes with a half-made pair, which lets create_hex_cursor use it to back out at any stage.
void destroy_hex_cursor() {
    for (Object** obj : {&g.outline_object, &g.pointer_object}) {
        if (*obj != nullptr) {
            (*obj)->flags &= ~static_cast<uint32_t>(kObjectPermanent);
            obj_destroy(*obj, nullptr);
            *obj = nullptr;
        }
    }
    g.hex_cursor_made = 0;
}

bool create_hex_cursor() {
    Object* outline = nullptr;
    Object* pointer = nullptr;
    if (obj_create(&outline, interface_fid(0), -1) == -1) return false;
    // Stored at once, so that destroy_hex_cursor finds the outline if creating the pointer fails.
    g.outline_object = outline;
    outline->flags |= kHexCursorFlags;
    obj_toggle_flat(outline, nullptr);
    if (obj_create(&pointer, interface_fid(gmouse_mode_art[kGmouseModeMove]), -1) == -1) {
        destroy_hex_cursor();
        return false;
    }
    g.pointer_object = pointer;
    pointer->flags |= kHexCursorFlags;
    obj_set_outline(pointer, static_cast<int>(kPointerOutline), nullptr);
    // Must be set before the placement below, because gmouse_place_hex_cursor returns -1 without
    // it.
    g.hex_cursor_made = 1;
    if (!lock_pictures()) {
        destroy_hex_cursor();
        return false;
    }
    int x = 0, y = 0;
    mouse_get_position(&x, &y);
    gmouse_place_hex_cursor(x, y, map_elevation, nullptr);
    gmouse_read_item_highlight();
    return true;
}

bool at_edge(int x, int y) {
    return x <= screen_rect.left || x >= screen_rect.right || y <= screen_rect.top ||
           y >= screen_rect.bottom;
}

// The pending-shape bookkeeping of the busy shapes and of a disabled game
// mouse: true when the caller stops.
bool edge_step(int x, int y) {
    if (at_edge(x, y)) {
        // Remembers the shape to bring back once the mouse leaves the edge. An edge arrow is never
        // remembered, or it would stay on after the edge is left.
        if (!is_edge_arrow(g.shape)) g.pending_shape = g.shape;
        return true;
    }
    if (g.pending_shape != -1) {
        const int pending = g.pending_shape;
        g.pending_shape = -1;
        gmouse_set_cursor_shape(pending);
        return true;
    }
    return false;
}

// Scrolls at a screen edge: 0 at an edge, -1 elsewhere or with scrolling off.
int scroll_at_edge(int x, int y) {
    if (!g.edge_scrolling) return -1;
    int dx = 0, dy = 0;
    if (x <= screen_rect.left) dx = -1;
    if (x >= screen_rect.right) dx = 1;
    if (y <= screen_rect.top) dy = -1;
    if (y >= screen_rect.bottom) dy = 1;
    if (dx == 0 && dy == 0) return -1;
    // NW, N, NE / W, -, E / SW, S, SE.
    static const int kShape[3][3] = {{4, 5, 6}, {11, -1, 7}, {10, 9, 8}};
    // At the right edge away from the corners dx is 1 and dy is 0, giving kShape[1][2], shape 7
    // with art 273. The centre entry is never read, since the case of no direction has already
    // returned.
    const int shape = kShape[dy + 1][dx + 1];
    const int result = map_scroll(dx, dy);
    if (result == 0) {
        gmouse_set_cursor_shape(shape);
    } else if (result == -1) {
        // The scroll was refused: shape 7 becomes 15, art 328. Any result other than 0 or -1
        // leaves the shape alone, yet the function still reports an edge.
        gmouse_set_cursor_shape(shape + 8);
    }
    return 0;
}

}  // namespace

// ---- lifecycle ---------------------------------------------------------

int gmouse_init() {
    // A second call without gmouse_exit in between fails and leaves the running state untouched.
    if (g.initialised) return -1;
    g = GmouseState{};
    g.shape = -1;
    g.pending_shape = -1;
    g.edge_scrolling = 1;
    // The default that stands when the configuration has no usable value; create_hex_cursor reads
    // the setting further on.
    g.item_highlight = 1;
    g.last_x = g.last_y = -1;
    if (!create_hex_cursor()) return -1;
    // Has to come before the first shape is set, as gmouse_set_cursor_shape refuses to work until
    // this flag is up.
    g.initialised = 1;
    g.enabled = 1;
    gmouse_set_cursor_shape(kGmouseShapeArrow);
    return 0;
}

int gmouse_reset() {
    if (!g.initialised || !g.hex_cursor_made) return -1;
    gmouse_set_outline_art(0, nullptr);
    if (g.mode != kGmouseModeMove) gmouse_set_mode(kGmouseModeMove);
    gmouse_show_hex_cursor();
    g.last_x = g.last_y = -1;
    g.hover_shown = 0;
    g.last_move_time = timer_get_ticks();
    gmouse_read_item_highlight();
    if (!g.enabled) gmouse_enable();
    g.edge_scrolling = 1;
    // Comes after gmouse_enable, which would otherwise leave the map shape in place of the arrow.
    gmouse_set_cursor_shape(kGmouseShapeArrow);
    g.busy_frame = 0;
    g.busy_frame_time = 0;
    return 0;
}

void gmouse_exit() {
    if (!g.initialised) return;
    mouse_hide_cursor();
    mouse_set_cursor_shape(nullptr, 0, 0, 0, 0, 0, 0);
    unlock_pictures();
    destroy_hex_cursor();
    // The art of the current shape stays locked as long as it is in use, so the last lock is
    // released here.
    if (g.shape_handle != nullptr) art_unlock(g.shape_handle);
    g.shape_handle = nullptr;
    g.shape = -1;
    g.enabled = 0;
    g.initialised = 0;
}

void gmouse_enable() {
    if (g.enabled) return;
    g.shape = -1;  // applied even when it was the current one
    gmouse_set_cursor_shape(kGmouseShapeMap);
    g.edge_scrolling = 1;
    g.enabled = 1;
    g.pending_shape = -1;
}

// Bit 0 of flags keeps the edge handling on: 1 or 3 leaves it on, 0 or 2 turns it off. The shape
// changes first, then the update stops short of the hex cursor while the mouse is disabled.
void gmouse_disable(int flags) {
    if (!g.enabled) return;
    gmouse_set_cursor_shape(kGmouseShapeMap);
    g.enabled = 0;
    g.edge_scrolling = (flags & 1) != 0;
}

int gmouse_is_enabled() { return g.enabled != 0 ? 1 : 0; }

void gmouse_enable_scrolling() { g.edge_scrolling = 1; }
void gmouse_disable_scrolling() { g.edge_scrolling = 0; }

int gmouse_at_scroll_edge() {
    if (!g.edge_scrolling) return 0;
    int x = 0, y = 0;
    mouse_get_position(&x, &y);
    const bool edge = x == screen_rect.left || x == screen_rect.right || y == screen_rect.top ||
                      y == screen_rect.bottom;
    // Being on the border is not enough: an edge arrow must also be showing, which means the
    // update has already reacted to the edge.
    return edge && is_edge_arrow(g.shape) ? 1 : 0;
}

// ---- shapes and modes ------------------------------------------------

int gmouse_set_cursor_shape(int shape) {
    // Returns 0 only when a shape was really handed to the mouse library; -1 covers both errors
    // and calls with nothing to change.
    if (!g.initialised || shape < 0 || shape >= kGmouseShapeCount) return -1;
    const bool busy = shape == kGmouseShapeBusy || shape == kGmouseShapeWait;
    // Busy shapes pass even when repeated, because repeated calls are what step their animation.
    if (shape == g.shape && shape != kGmouseShapeArrow && !busy) return -1;
    CacheEntry* handle = nullptr;
    Art* art = art_lock(interface_fid(gmouse_shape_art[shape]), &handle);
    if (art == nullptr) return -1;
    int frame = 0;
    if (busy) {
        if (gmouse_hex_cursor_visible()) gmouse_hide_hex_cursor();
        // Milliseconds per frame: 10 frames a second gives 100, 15 gives 66. A rate of zero or
        // less counts as 10, which also avoids a division by zero.
        const unsigned int interval =
            1000u / static_cast<unsigned int>(art_frame_fps(art) > 0 ? art_frame_fps(art) : 10);
        const unsigned int now = timer_get_ticks();
        // Too early for the next frame. The lock taken above must be given back before leaving.
        if (g.shape == shape && timer_elapsed_between(now, g.busy_frame_time) < interval) {
            art_unlock(handle);
            return -1;
        }
        // Switching to a busy shape soon after the last step keeps the current frame; otherwise
        // the frame advances and wraps, so with 8 frames 7 is followed by 0.
        if (g.shape == shape || timer_elapsed_between(now, g.busy_frame_time) >= interval) {
            const int count = art_frame_count(art);
            g.busy_frame = count > 0 ? (g.busy_frame + 1) % count : 0;
            g.busy_frame_time = now;
        }
        frame = g.busy_frame;
    }
    unsigned char* pixels = art_frame_data(art, frame, 0);
    const int width = art_frame_width(art, frame, 0);
    const int height = art_frame_height(art, frame, 0);
    int shift_x = 0, shift_y = 0;
    art_frame_rotation_shift(art, 0, &shift_x, &shift_y);
    // The cursor's anchor is the bottom middle of the frame less the art's shift: a frame 20 wide
    // and 30 high with no shift gives 10, 29.
    if (pixels == nullptr ||
        mouse_set_cursor_shape(pixels, width, height, width, width / 2 - shift_x,
                               height - 1 - shift_y, 0) != 0) {
        art_unlock(handle);
        return -1;
    }
    // The old art is released only now that the new shape has been accepted, so a failure above
    // leaves the old shape and its lock in place.
    if (g.shape_handle != nullptr) art_unlock(g.shape_handle);
    g.shape_handle = handle;
    g.shape = shape;
    return 0;
}

int gmouse_get_cursor_shape() { return g.shape; }

void gmouse_set_mode(int mode) {
    if (!g.initialised || mode < 0 || mode > kGmouseModeLast || mode == g.mode) return;
    Rect dirty = {0, 0, 0, 0}, part;
    bool have = false;
    // Done before the mode is stored: if the pointer's art cannot be changed, the old mode stays
    // in full effect.
    if (obj_set_fid(g.pointer_object, interface_fid(gmouse_mode_art[mode]), &part) == -1) return;
    unite(&dirty, part, &have);
    if (gmouse_set_outline_art(0, &part) == 0) unite(&dirty, part, &have);
    const int old = g.mode;
    // Must precede the placement, since gmouse_place_hex_cursor chooses between tile and free
    // placement by the current mode.
    g.mode = mode;
    int x = 0, y = 0;
    mouse_get_position(&x, &y);
    if (gmouse_place_hex_cursor(x, y, map_elevation, &part) == 0) unite(&dirty, part, &have);
    // The hex outline on the floor belongs to move mode: the other modes
    // point with the pointer object alone, and would leave it lying where
    // move mode last put it.
    if (mode == kGmouseModeMove) {
        if (obj_turn_on_outline(g.pointer_object, &part) == 0) unite(&dirty, part, &have);
        // Shown only if the pointer is visible, so a mode change while the hex cursor is hidden
        // does not bring half of it back.
        if (gmouse_hex_cursor_visible() && obj_show(g.outline_object, &part) == 0) unite(&dirty, part, &have);
    } else if (old == kGmouseModeMove) {
        if (obj_turn_off_outline(g.pointer_object, &part) == 0) unite(&dirty, part, &have);
        if (obj_hide(g.outline_object, &part) == 0) unite(&dirty, part, &have);
    }
    g.hover_shown = 0;
    g.last_move_time = timer_get_ticks();
    if (have) refresh_rect(dirty);
    if (old == kGmouseModeAttack) combat_highlight_off();
    if (mode == kGmouseModeAttack) combat_highlight_on();
}

int gmouse_get_mode() { return g.mode; }

void gmouse_cycle_mode() {
    // Cycles through modes 0 to 2 only; from a higher mode it falls back into that range, for
    // example 5 gives 0.
    int next = (g.mode + 1) % 3;
    if (next == kGmouseModeAttack) {
        if (!in_combat()) {
            next = kGmouseModeMove;
        } else {
            Object* item = nullptr;
            // Only an item that is known not to be a weapon skips attack mode. An empty slot or a
            // failed lookup keeps it.
            if (intface_get_current_item(&item) == 0 && item != nullptr &&
                item_type_of(item) != kItemWeapon) {
                next = kGmouseModeMove;
            }
        }
    }
    gmouse_set_mode(next);
}

// ---- the hex cursor --------------------------------------------------

int gmouse_place_hex_cursor(int x, int y, int elevation, Rect* dirty) {
    if (!g.hex_cursor_made) return -1;
    Rect a = {0, 0, 0, 0}, b = {0, 0, 0, 0};
    if (g.mode == kGmouseModeMove) {
        // In move mode the cursor snaps to tiles: the screen point becomes a tile, and the outline
        // is placed from that tile's own screen position. A tile at 100, 50 puts it at 116, 65.
        const int tile = tile_num_at_screen(x, y, elevation);
        if (tile == -1) return -1;
        int sx = 0, sy = 0;
        if (tile_coordinates(tile, &sx, &sy, elevation) != 0) return -1;
        if (obj_move_to_screen_point(g.outline_object, sx + 16, sy + 15, 0, &a) == -1) return -1;
        if (obj_move_to_tile(g.pointer_object, tile, elevation, &b) == -1) return -1;
        if (dirty != nullptr) rect_union(&a, &b, dirty);
        return 0;
    }
    CacheEntry* handle = nullptr;
    // Other modes follow the mouse freely. The art is locked just to read its offsets; if that
    // fails they stay 0 and the raw mouse position is used.
    Art* art = art_lock(g.pointer_object->fid, &handle);
    int shift_x = 0, shift_y = 0, off_x = 0, off_y = 0;
    if (art != nullptr) {
        art_frame_rotation_shift(art, 0, &shift_x, &shift_y);
        art_frame_offset(art, 0, 0, &off_x, &off_y);
        art_unlock(handle);
    }
    if (obj_move_to_screen_point(g.pointer_object, x + shift_x + off_x, y + shift_y + off_y,
                                 elevation, &a) == -1) {
        return -1;
    }
    if (dirty != nullptr) *dirty = a;
    return 0;
}

int gmouse_set_outline_art(int index, Rect* dirty) {
    if (g.outline_object == nullptr) return -1;
    return obj_set_fid(g.outline_object, interface_fid(index), dirty);
}

void gmouse_show_hex_cursor() {
    if (!g.hex_cursor_made) return;
    Rect dirty = {0, 0, 0, 0}, part;
    bool have = false;
    if (g.mode == kGmouseModeMove && obj_show(g.outline_object, &part) == 0) unite(&dirty, part, &have);
    if (obj_show(g.pointer_object, &part) == 0) unite(&dirty, part, &have);
    if (g.mode != kGmouseModeMove && obj_turn_off_outline(g.pointer_object, &part) == 0)
        unite(&dirty, part, &have);
    if (obj_set_fid(g.pointer_object, interface_fid(gmouse_mode_art[g.mode]), &part) == 0)
        unite(&dirty, part, &have);
    g.hover_shown = 0;
    // Backdated by the full rest time, so a still mouse counts as already rested and hover details
    // need no new wait.
    g.last_move_time = timer_get_ticks() - kHoverRestMs;
    if (have) refresh_rect(dirty);
}

void gmouse_hide_hex_cursor() {
    if (!g.hex_cursor_made) return;
    Rect dirty = {0, 0, 0, 0}, part;
    bool have = false;
    if (obj_hide(g.outline_object, &part) == 0) unite(&dirty, part, &have);
    if (obj_hide(g.pointer_object, &part) == 0) unite(&dirty, part, &have);
    if (have) refresh_rect(dirty);
}

// Judged by the pointer object alone, because the outline is also hidden in every mode but move.
int gmouse_hex_cursor_visible() {
    return g.pointer_object != nullptr && (g.pointer_object->flags & kObjectHidden) == 0 ? 1 : 0;
}

void gmouse_reset_hex_cursor() { gmouse_set_outline_art(0, nullptr); }

// Forgetting the last position makes the update treat the mouse as moved, which takes down the old
// hover display. The new one follows in a later update, after the usual rest.
void gmouse_refresh_hover() {
    g.last_x = g.last_y = -1;
    g.last_move_time = 0;
    gmouse_background_update();
}

int gmouse_is_hex_cursor(const Object* obj) {
    return obj != nullptr && (obj == g.outline_object || obj == g.pointer_object) ? 1 : 0;
}

// ---- the object under the pointer --------------------------------------

Object* gmouse_object_at_cursor(int type, int include_player, int elevation) {
    int x = 0, y = 0;
    mouse_get_position(&x, &y);
    // A roof pixel hides what lies beneath from a search with type -1, unless the mouse is over
    // the player's mask.
    if (type == -1 && tile_roof_pixel_at(x, y, elevation) &&
        (obj_dude_mask == nullptr || obj_hit_test(obj_dude_mask, x, y) == 0)) {
        return nullptr;
    }
    ObjectHit* list = nullptr;
    const int count = obj_list_at_screen_point(x, y, elevation, type, &list);
    Object* answer = nullptr;
    Object* last = nullptr;
    for (int i = count - 1; i >= 0; --i) {
        Object* obj = list[i].object;
        if (obj == obj_dude && !include_player) continue;
        if (gmouse_is_hex_cursor(obj)) continue;
        // Fallback when nothing solid is hit. Walking backwards, it ends on the skipped object
        // nearest the list's start: with a body at 0 and a see-through object at 1, the body is
        // returned.
        last = obj;
        const int bits = list[i].bits;
        if ((bits & kObjectHitOpaque) == 0 || (bits & kObjectHitSeeThrough) != 0) continue;
        if (pid_type(obj->pid) == kPidTypeCritter &&
            (obj->data.critter.combat.damage_flags & (kDamageKnockedOut | kDamageDead)) != 0) {
            continue;
        }
        answer = obj;
        break;
    }
    if (answer == nullptr) answer = last;
    if (list != nullptr) obj_free_hit_list(&list);
    return answer;
}

void gmouse_unhighlight_object(Object* obj) {
    if (obj == nullptr || g.highlighted_item == kObjectHandleNone) return;
    // Acts only on the object that is highlighted now, so calling it for any other object changes
    // nothing.
    if (obj_from_handle(g.highlighted_item) != obj) return;
    Rect dirty;
    obj_clear_outline(obj, &dirty);
    refresh_rect(dirty);
    g.highlighted_item = kObjectHandleNone;
}

// ---- the per-frame update --------------------------------------------

void gmouse_background_update() {
    if (!g.initialised) return;
    int x = 0, y = 0;
    if (g.shape == kGmouseShapeBusy || g.shape == kGmouseShapeWait) {
        mouse_poll();
        mouse_get_position(&x, &y);
        if (g.edge_scrolling && edge_step(x, y)) return;
        // Sets the same shape again on purpose: this advances the busy animation when its frame
        // time is up.
        gmouse_set_cursor_shape(g.shape);
        return;
    }
    mouse_get_position(&x, &y);
    if (!g.enabled) {
        if (g.edge_scrolling) edge_step(x, y);
        return;
    }
    const int shape_before = g.shape;
    if (scroll_at_edge(x, y) == 0) {
        // Kept only on arrival at the edge. In later frames the shape is already an arrow, and the
        // remembered one must survive until the mouse moves away.
        if (!is_edge_arrow(shape_before) && g.pending_shape == -1) g.pending_shape = shape_before;
        return;
    }
    if (g.pending_shape != -1) {
        const int pending = g.pending_shape;
        g.pending_shape = -1;
        gmouse_set_cursor_shape(pending);
    }

    if (map_window == -1 || win_at_point(x, y) != map_window) {
        if (g.shape == kGmouseShapeMap) {
            gmouse_hide_hex_cursor();
            gmouse_set_cursor_shape(kGmouseShapeArrow);
            // Attack and higher modes do not outlast leaving the map window outside combat.
            if (g.mode >= kGmouseModeAttack && !in_combat()) gmouse_set_mode(kGmouseModeMove);
        }
        return;
    }

    // These shapes give way to the map shape over the map window; others, such as one set for a
    // special purpose, stay until changed.
    switch (g.shape) {
        case kGmouseShapeArrow:
        case kGmouseShapeMonitorUp:
        case kGmouseShapeMonitorDown:
        case kGmouseShapeAttack:
        case kGmouseShapeUseOn:
            gmouse_set_cursor_shape(kGmouseShapeMap);
            break;
        default:
            break;
    }
    if (g.shape == kGmouseShapeMap && !gmouse_hex_cursor_visible()) gmouse_show_hex_cursor();
    Rect dirty = {0, 0, 0, 0}, part;
    bool have = false;
    if (gmouse_place_hex_cursor(x, y, map_elevation, &part) == 0) unite(&dirty, part, &have);
    if (!gmouse_hex_cursor_visible()) {
        if (have) refresh_rect(dirty);
        return;
    }

    const unsigned int now = timer_last_poll_time();
    if (x == g.last_x && y == g.last_y) {
        if (have) refresh_rect(dirty);
        // Hover details are drawn once per rest: a mouse still since 1000 waits at 1249 and draws
        // at 1250.
        if (g.hover_shown || timer_elapsed_between(now, g.last_move_time) < kHoverRestMs) return;
        if (g.mode <= kGmouseModeAttack) gmouse_draw_hover();
        // Set even in modes that draw nothing, so the check is not repeated until the mouse moves.
        g.hover_shown = 1;
        g.last_move_time = now;
        return;
    }
    g.last_move_time = now;
    g.hover_shown = 0;
    g.last_x = x;
    g.last_y = y;
    // The mouse moved, so the hover display is undone: plain outline, the mode's own pointer art
    // and no highlighted item.
    if (gmouse_set_outline_art(0, &part) == 0) unite(&dirty, part, &have);
    if (obj_set_fid(g.pointer_object, interface_fid(gmouse_mode_art[g.mode]), &part) == 0)
        unite(&dirty, part, &have);
    // If the handle no longer leads to an object there is no outline to clear, and the handle is
    // simply dropped.
    if (Object* item = obj_from_handle(g.highlighted_item)) {
        if (obj_clear_outline(item, &part) == 0) unite(&dirty, part, &have);
    }
    g.highlighted_item = kObjectHandleNone;
    if (have) refresh_rect(dirty);
}

void gmouse_read_item_highlight() {
    int value = 0;
    // The current value is kept unless the setting was read successfully.
    if (config_get_int(&game_config, "preferences", "item_highlight", &value) == 1)
        g.item_highlight = value;
}
