/*
 * Turns mouse button bits over the map into game actions, and composes the pictures shown at the
 * pointer. gmouse_handle_buttons sorts the bits: a right press cycles the mode, a left release
 * acts by the mode, and a held left press in interact mode runs the action menu until release.
 * gmouse_draw_hover previews what a click would do, with a move cost, an icon or a hit chance.
 * Pictures are composed into buffers of the shared mouse state, then shown by giving the pointer
 * or outline object their art. A menu must be built before a row can be selected, because
 * selection redraws rows of the composed picture.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game/actions.h"
#include "game/anim.h"
#include "game/art.h"
#include "game/combat.h"
#include "game/config.h"
#include "game/critter.h"
#include "game/frm.h"
#include "game/gconfig.h"
#include "game/gmouse_internal.h"
#include "game/gsound.h"
#include "game/interact.h"
#include "game/intface.h"
#include "game/inven.h"
#include "game/item.h"
#include "game/main.h"
#include "game/map.h"
#include "game/object.h"
#include "game/proto.h"
#include "game/skill.h"
#include "game/skilldex.h"
#include "game/tile.h"
#include "plib/color.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/keyboard.h"
#include "plib/mouse.h"
#include "plib/text.h"

namespace {

// An alias, not a copy: writes here change the state that the rest of the game mouse uses.
GmouseState& g = gmouse_state;

// The values index kIconArt, so their order is tied to that table. They match GmouseActionIcon; 1
// and 7 have art but are not offered by the menus built here.
enum {
    kIconCancel = 0,
    kIconUseItemOn = 2,
    kIconLook = 3,
    kIconRotate = 4,
    kIconTalk = 5,
    kIconUse = 6,
    kIconSkill = 8,
    kIconPush = 9,
    kIconCount = 10,
};
// The normal art of each icon; the highlighted one lies one number lower.
constexpr int kIconArt[kIconCount] = {253, 255, 257, 259, 261, 263, 265, 302, 304, 435};

constexpr int kPointerInteractArt = 250;
constexpr int kPointerAttackArt = 251;
constexpr int kPointerMirroredArt = 285;
// Leaves rows 0 to 379 of the 480 to the map: 480 - 1 - 100 = 379 is the last row where a click
// counts.
constexpr int kBarHeight = 100;
constexpr int kHoverRestMs = 250;
// The pointer must move more than this from the last step, so 11 pixels change the row and 10 do
// not.
constexpr int kMenuStepPixels = 10;
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// Where the menu's icon column lies in its picture.
int g_column_x = 0;
int g_column_y = 0;
// The hover icon's shift from the pointer.
int g_hover_dx = 0;
// Both shifts are reset by each compose, so building a menu also replaces the values left by the
// last hover icon.
int g_hover_dy = 0;

// Each part must lie in 0..31, as it fills five bits of the table index: rgb(31, 0, 0) looks up 31
// * 1024 = 31744.
int rgb(int red, int green, int blue) { return color_index_of_rgb555[(red << 10) | (green << 5) | blue]; }
int black() { return color_index_of_rgb555[0]; }

int interface_fid(int index) { return art_id(kArtTypeInterface, index, 0, 0, 0); }

bool in_combat() { return (combat_state & 1) != 0; }

// An interface art held for one composition.
struct Held {
    // Owns one cache lock, given back by the destructor. A copied Held would unlock the same entry
    // twice, so pass it by reference or pointer.
    CacheEntry* handle = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Call it once per Held or release first, since a second lock overwrites the handle of the
    // first. On failure, which includes art without size, nothing stays locked.
    bool lock(int index) {
        pixels = art_lock_frame_data_and_size(interface_fid(index), &handle, &width, &height);
        if (pixels == nullptr || width < 1 || height < 1) {
            release();
            return false;
        }
        return true;
    }
    // Clearing the handle makes a second call harmless, which the destructor relies on after a
    // failed lock or an early release.
    void release() {
        if (handle != nullptr) art_unlock(handle);
        handle = nullptr;
        pixels = nullptr;
        width = height = 0;
    }
    ~Held() { release(); }
};

// Copies the art to (x, y) of the picture, cut to the picture: an art sized
// from its file never writes outside the frame it is composed in.
void copy_into(const GmousePicture& picture, const Held& art, int x, int y) {
    // A negative position skips that many source columns or rows: art 20 wide at x = -5 starts at
    // its column 5, with 15 columns copied to x = 0.
    if (picture.pixels == nullptr || art.pixels == nullptr) return;
    int src_x = 0, src_y = 0, w = art.width, h = art.height;
    if (x < 0) {
        src_x = -x;
        w += x;
        x = 0;
    }
    if (y < 0) {
        src_y = -y;
        h += y;
        y = 0;
    }
    w = std::min(w, picture.width - x);
    h = std::min(h, picture.height - y);
    if (w <= 0 || h <= 0) return;
    // The source pitch stays the full art width even when fewer columns are copied; otherwise the
    // rows of a cut picture would slant.
    buf_copy_transparent(art.pixels + static_cast<size_t>(src_y) * art.width + src_x, w, h, art.width,
                         picture.pixels + static_cast<size_t>(y) * picture.width + x, picture.width);
}

// Draws the text at (x, y) cut to max_width and to the picture.
void text_into(const GmousePicture& picture, int x, int y, const char* text, int max_width, int colour) {
    if (picture.pixels == nullptr || text == nullptr) return;
    // Height is all or nothing: text whose last line would pass the bottom is not drawn, while
    // text too wide is cut at the right.
    if (x < 0 || y < 0 || x >= picture.width || y + text_line_height() > picture.height) return;
    const int width = std::min(max_width, picture.width - x);
    if (width <= 0) return;
    text_draw_string(picture.pixels + static_cast<size_t>(y) * picture.width + x, text, width, picture.width,
                     colour);
}

void clear(const GmousePicture& picture) {
    if (picture.pixels != nullptr) {
        std::memset(picture.pixels, 0, static_cast<size_t>(picture.width) * picture.height);
    }
}

// Sets the frame offsets of a composed picture, through its art.
void set_offsets(const GmousePicture& picture, int x, int y) {
    // The picture's art is locked by its fid because the offsets live in the frame header, not in
    // the pixel buffer. Without the art they stay as they were.
    CacheEntry* handle = nullptr;
    Art* art = art_lock(picture.fid, &handle);
    if (art == nullptr) return;
    if (ArtFrame* frame = art_frame_ptr(art, 0, 0)) {
        // The header is read, changed and written back whole, so that its other fields survive.
        ArtFrameHeader header;
        art_frm_get_frame(frame, &header);
        header.x = static_cast<int16_t>(x);
        header.y = static_cast<int16_t>(y);
        art_frm_set_frame(frame, &header);
    }
    art_unlock(handle);
}

void refresh_object(Object* obj) {
    if (obj == nullptr) return;
    Rect rect;
    obj_get_rect(obj, &rect);
    tile_refresh_rect(&rect, obj->elevation);
}

void set_pointer_art(int index) {
    if (g.pointer_object == nullptr) return;
    Rect rect;
    if (obj_set_fid(g.pointer_object, interface_fid(index), &rect) == 0) tile_refresh_rect(&rect, map_elevation);
}

// To look at an object is to examine it, or when that fails its look text.
void look_at(Object* obj) {
    if (obj_describe(obj_dude, obj) == -1) obj_show_look_text(obj_dude, obj);
}

// Decides whether a critter that cannot be talked to is offered the use icon, in the menu and in
// the hover alike.
bool critter_lacks_flag_0x20(Object* obj) { return critter_proto_flag_test(obj->pid, 0x20) == 0; }

// The menu's icons for the object, ending with cancel.
int menu_icons_for(Object* obj, int* icons) {
    // The first icon becomes row 0, selected from the start, so letting go without moving performs
    // it. The longest list is a critter's, with five icons and cancel. An unknown type gets cancel
    // alone.
    int n = 0;
    switch (pid_type(obj->pid)) {
    case kPidTypeItem:
        icons[n++] = kIconUse;
        icons[n++] = kIconLook;
        if (item_type_of(obj) == kItemTypeContainer) {
            icons[n++] = kIconUseItemOn;
            icons[n++] = kIconSkill;
        }
        break;
    case kPidTypeCritter:
        if (obj == obj_dude) {
            icons[n++] = kIconRotate;
        } else if (obj_action_can_talk_to(obj)) {
            // A critter that can talk gets neither talk nor use during combat, because this branch
            // is taken before the use test; its list then starts with push or look.
            if (!in_combat()) icons[n++] = kIconTalk;
        } else if (critter_lacks_flag_0x20(obj)) {
            icons[n++] = kIconUse;
        }
        if (obj != obj_dude && action_push_allowed(obj_dude, obj)) icons[n++] = kIconPush;
        icons[n++] = kIconLook;
        icons[n++] = kIconUseItemOn;
        icons[n++] = kIconSkill;
        break;
    case kPidTypeScenery:
        if (obj_action_can_use(obj)) icons[n++] = kIconUse;
        icons[n++] = kIconLook;
        icons[n++] = kIconUseItemOn;
        icons[n++] = kIconSkill;
        break;
    case kPidTypeWall:
        icons[n++] = kIconLook;
        // For a wall the test decides whether an item can be used on it; the plain use icon is not
        // offered.
        if (obj_action_can_use(obj)) icons[n++] = kIconUseItemOn;
        break;
    default:
        break;
    }
    icons[n++] = kIconCancel;
    return n;
}

void act_on_icon(int icon, Object* obj) {
    switch (icon) {
    case kIconUseItemOn: inven_use_on_screen(obj); break;
    case kIconLook: look_at(obj); break;
    case kIconRotate: {
        Rect rect;
        if (obj_turn_clockwise(obj, &rect) == 0) tile_refresh_rect(&rect, obj->elevation);
        break;
    }
    case kIconTalk: action_start_talk(obj_dude, obj); break;
    case kIconUse:
        // One icon stands for three actions: scenery is used, a critter is looted and an item is
        // picked up.
        if (pid_type(obj->pid) == kPidTypeScenery) action_use_object(obj_dude, obj);
        else if (pid_type(obj->pid) == kPidTypeCritter) action_loot_critter(obj_dude, obj);
        else action_pick_up(obj_dude, obj);
        break;
    case kIconSkill: {
        // Ordered by the choice skilldex_select returns, from 2 up: choice 3 takes entry 1, steal.
        // This order differs from that of the skill modes in left_release.
        static const int kSkills[] = {kSkillLockpick, kSkillSteal, kSkillTraps, kSkillFirstAid, kSkillDoctor,
                                      kSkillScience, kSkillRepair};
        const int choice = skilldex_select();
        // Sneak needs no target, so it ignores the clicked object. Results outside 1 to 8 do
        // nothing.
        if (choice == 1) action_skill_no_target(kSkillSneak);
        else if (choice >= 2 && choice <= 8) skill_use(obj_dude, obj, kSkills[choice - 2]);
        break;
    }
    case kIconPush: action_push_aside(obj_dude, obj); break;
    default: break;
    }
}

// The action menu while the left button is held; the map waits meanwhile.
void run_action_menu(int x, int y) {
    // The target is fixed here, at the press. Pointer motion during the menu picks rows and cannot
    // change the object acted on.
    Object* obj = gmouse_object_at_cursor(-1, 1, map_elevation);
    if (obj == nullptr) return;
    int icons[kGmouseMenuIconsMax + 1];
    const int count = menu_icons_for(obj, icons);
    // A failed build returns before the cursor is blanked or the map paused, so there is nothing
    // to undo.
    if (gmouse_build_action_menu(x, y, icons, count, kScreenWidth, kScreenHeight - 99) != 0) return;
    set_pointer_art(283);
    Rect rect;
    gmouse_place_hex_cursor(x, y, map_elevation, &rect);
    tile_refresh_rect(&rect, map_elevation);
    // From here to gmouse_restore_cursor the function must not return, or the system cursor would
    // stay blank and the map paused.
    gmouse_blank_cursor();

    // Remembers whether this call did the pausing, so that a map already paused by someone else is
    // not resumed below.
    const bool was_running = map_pause_processing() != 0;
    int reference = y;
    for (;;) {
        // Keeps input flowing while the loop holds control; the mouse state tested below is read
        // afresh on every pass.
        input_get_event();
        if (game_loop_exit != 0) {
            // When the game is leaving, the chosen row is turned into cancel, so act_on_icon does
            // nothing on the way out.
            g.menu_icons[g.menu_selected] = kIconCancel;
            break;
        }
        // The second test ends the menu even when the pass that carried the release bit was
        // missed.
        if ((mouse_get_buttons() & kMouseLeftUp) != 0 || (mouse_get_buttons() & kMouseLeftHeld) == 0) break;
        int mx = 0, my = 0;
        mouse_get_position(&mx, &my);
        // With the press at y = 200, reaching 211 moves one row down and makes 211 the new
        // reference; going back to 200 moves up again. A large jump still moves a single row per
        // pass.
        if (my > reference + kMenuStepPixels || my < reference - kMenuStepPixels) {
            const int row = g.menu_selected + (my > reference ? 1 : -1);
            if (gmouse_select_action_menu_row(row) == 0) refresh_object(g.pointer_object);
            // The reference moves even when the row was refused at either end of the menu, so
            // turning back needs just the usual 11 pixels.
            reference = my;
        }
    }
    gmouse_restore_cursor();
    if (was_running) map_resume_processing();
    g.hover_shown = 0;
    g.last_x = x;
    g.last_y = y;
    g.last_move_time = timer_get_ticks();
    // The pointer stays where the player let go: put back where the button
    // went down, it would leave the hand that moves it.
    set_pointer_art(gmouse_mode_art[g.mode]);
    // The action comes last, after the cursor, the map processing and the pointer's art are
    // restored, so it does not run in the menu's state.
    const int icon = g.menu_icons[g.menu_selected];
    act_on_icon(icon, obj);
}

void left_release(int x, int y) {
    switch (g.mode) {
    case kGmouseModeMove: {
        // In combat the walk may spend the action points plus the free movement; outside combat -1
        // is passed in place of a budget.
        const int points = in_combat() ? obj_dude->data.critter.combat.action_points + combat_free_move : -1;
        int running = 0;
        config_get_int(&game_config, "preferences", "running", &running);
        // The scan codes of the two Shift keys. Holding either one reverses the preference for
        // this click: a runner walks and a walker runs.
        if (keyboard_state[0x2A] != 0 || keyboard_state[0x36] != 0) running = !running;
        if (running) anim_player_run_to_mouse_tile(points);
        else anim_player_walk_to_mouse_tile(points);
        break;
    }
    case kGmouseModeInteract: {
        Object* obj = gmouse_object_at_cursor(-1, 1, map_elevation);
        if (obj == nullptr) return;
        switch (pid_type(obj->pid)) {
        case kPidTypeItem: action_pick_up(obj_dude, obj); break;
        case kPidTypeCritter:
            if (obj == obj_dude) {
                // The player turns only while bits 16 to 23 of the fid are zero; with any of them
                // set the click is ignored.
                if (((obj->fid >> 16) & 0xFF) == 0) {
                    Rect rect;
                    if (obj_turn_clockwise(obj, &rect) == 0) tile_refresh_rect(&rect, obj->elevation);
                }
            } else if (obj_action_can_talk_to(obj)) {
                if (in_combat()) look_at(obj);
                else action_start_talk(obj_dude, obj);
            } else {
                action_loot_critter(obj_dude, obj);
            }
            break;
        case kPidTypeScenery:
            if (obj_action_can_use(obj)) action_use_object(obj_dude, obj);
            else look_at(obj);
            break;
        case kPidTypeWall: look_at(obj); break;
        default: break;
        }
        break;
    }
    case kGmouseModeAttack: {
        // A critter under the pointer wins over a door, and the player is left out of both
        // searches. gmouse_draw_hover searches the same way, so keep the two in step or the
        // preview will show another target than the click attacks.
        Object* target = gmouse_object_at_cursor(kArtTypeCritters, 0, map_elevation);
        if (target == nullptr) {
            Object* other = gmouse_object_at_cursor(-1, 0, map_elevation);
            if (gmouse_door_targetable(other)) target = other;
        }
        if (target == nullptr) return;
        combat_player_attack(target);
        // No hover text covers the result until the pointer moves.
        g.hover_shown = 1;
        g.last_x = x;
        g.last_y = y;
        // Backdated by the full rest time: at tick 10000 this stores 9750, as though the pointer
        // had already rested there.
        g.last_move_time = timer_get_ticks() - kHoverRestMs;
        break;
    }
    case kGmouseModeUseOn: {
        Object* target = gmouse_object_at_cursor(-1, 1, map_elevation);
        Object* item = nullptr;
        if (intface_get_current_item(&item) != 0) item = nullptr;
        if (target != nullptr && item != nullptr) {
            if (in_combat()) {
                const int hit_mode = intface_get_current_hand() == 1 ? 2 : 0;
                const int cost = item_use_ap_cost(obj_dude, hit_mode, 0);
                CombatData& combat = obj_dude->data.critter.combat;
                // The cost is taken only when it can be paid and the action did not fail: 7 points
                // and a cost of 2 leave 5. The clamp keeps the stored points from going below
                // zero.
                if (cost <= combat.action_points && action_use_with_item(obj_dude, target, item) != -1) {
                    combat.action_points = std::max(0, combat.action_points - cost);
                    intface_update_action_points(combat.action_points, combat_free_move);
                }
            } else {
                action_use_with_item(obj_dude, target, item);
            }
        }
        // One click ends this mode, whether or not an item was used.
        gmouse_set_cursor_shape(kGmouseShapeMap);
        gmouse_set_mode(kGmouseModeMove);
        break;
    }
    default: {
        Object* obj = gmouse_object_at_cursor(-1, 1, map_elevation);
        if (obj != nullptr) {
            // Indexed by mode less 4, so mode 4 is first aid and mode 10 is repair. The order must
            // follow the mode numbers.
            static const int kModeSkills[] = {kSkillFirstAid, kSkillDoctor, kSkillLockpick, kSkillSteal,
                                              kSkillTraps,    kSkillScience, kSkillRepair};
            const int index = g.mode - kGmouseModeSkillFirst;
            if (index < 0 || index >= 7) return;
            // A failed use keeps the skill mode, so the player can click again. A click where
            // there is no object falls through and returns to move mode.
            if (skill_use(obj_dude, obj, kModeSkills[index]) == -1) return;
        }
        gmouse_set_cursor_shape(kGmouseShapeMap);
        gmouse_set_mode(kGmouseModeMove);
        break;
    }
    }
}

}  // namespace

int gmouse_door_targetable(Object* obj) {
    // Null counts as no door, so callers can pass the result of an object search unchecked.
    if (obj == nullptr || pid_type(obj->pid) != kPidTypeScenery) return 0;
    Proto* proto = nullptr;
    if (proto_ptr(obj->pid, &proto) != 0) return 0;
    return proto->scenery.type == kSceneryTypeDoor ? 1 : 0;
}

int gmouse_hover_icon_offset(int* dx, int* dy) {
    if (dx != nullptr) *dx = g_hover_dx;
    if (dy != nullptr) *dy = g_hover_dy;
    return 0;
}

namespace {

// The pointer and a column of icons (one for the hover icon) composed into
// the picture, placed so that they stay on the screen and above the bar.
int compose(GmousePicture& picture, int x, int y, const Held* icons, int count, int width, int height,
            int* column_x, int* column_y) {
    // Works on the rule that the first icon's size holds for the whole column. Both ways to fail
    // come before the picture is cleared, so its old pixels remain on failure.
    Held pointer;
    if (!pointer.lock(kPointerInteractArt)) return -1;
    const int wi = icons[0].width;
    const int hi = icons[0].height;
    const int wp = pointer.width;
    // Frames are anchored at the middle of their bottom edge, so these offsets bring the picture's
    // top left corner to the pointer's position.
    int offset_x = picture.width / 2;
    int offset_y = picture.height - 1;
    g_hover_dx = 0;
    g_hover_dy = 0;
    int pointer_x = 0, icon_x = wp;
    Held mirrored;
    const Held* shown = &pointer;
    // With a pointer 16 wide and an icon 40 wide on 640 columns, x = 584 just fits, as its last
    // column is 639. At x = 585 the icon goes to the left of the mirrored pointer, and the negated
    // offset anchors the picture by its right side.
    if (x + wp + wi - 1 >= width) {
        if (!mirrored.lock(kPointerMirroredArt)) return -1;
        shown = &mirrored;
        pointer_x = wi;
        icon_x = 0;
        offset_x = -offset_x;
        g_hover_dx = wp + wi;
    }
    int pointer_y = 0;
    const int column = count * hi;
    if (y + column - 1 >= height) {
        // At y = 360 with a column of 40 and a height of 381, s is 399 - 381 + 2 = 20: the column
        // then covers rows 340 to 379. The pointer is drawn 20 rows lower within the picture, so
        // on the screen it stays at 360.
        const int s = y + column - 1 - height + 2;
        pointer_y = s;
        offset_y -= s;
        g_hover_dy += s;
    }
    clear(picture);
    copy_into(picture, *shown, pointer_x, pointer_y);
    for (int i = 0; i < count; ++i) copy_into(picture, icons[i], icon_x, i * hi);
    set_offsets(picture, offset_x, offset_y);
    *column_x = icon_x;
    *column_y = 0;
    return 0;
}

}  // namespace

int gmouse_build_hover_icon(int x, int y, int icon, int width, int height) {
    GmousePicture& picture = g.pictures[kGmousePictureHover];
    if (picture.pixels == nullptr || icon < 0 || icon >= kIconCount) return -1;
    Held art;
    if (!art.lock(kIconArt[icon])) return -1;
    int cx = 0, cy = 0;
    return compose(picture, x, y, &art, 1, width, height, &cx, &cy);
}

int gmouse_build_action_menu(int x, int y, const int* icons, int count, int width, int height) {
    // Emptied first, so that after a failed build gmouse_select_action_menu_row refuses every row
    // instead of using an old menu.
    g.menu_icon_count = 0;
    g.menu_selected = 0;
    g_column_x = g_column_y = 0;
    GmousePicture& picture = g.pictures[kGmousePictureMenu];
    if (icons == nullptr || count < 1 || count > kGmouseMenuIconsMax || picture.pixels == nullptr) return -1;
    Held arts[kGmouseMenuIconsMax];
    for (int i = 0; i < count; ++i) {
        if (icons[i] < 0 || icons[i] >= kIconCount) return -1;
        // Row 0 starts highlighted, so it takes the art one number lower: look is 259 normally and
        // 258 here.
        if (!arts[i].lock(kIconArt[icons[i]] - (i == 0 ? 1 : 0))) return -1;
        // The column is stacked by the first icon's size.
        if (arts[i].width != arts[0].width || arts[i].height != arts[0].height) return -1;
    }
    if (compose(picture, x, y, arts, count, width, height, &g_column_x, &g_column_y) != 0) return -1;
    // The icons are recorded once the picture exists, which keeps the list and the drawn rows in
    // agreement.
    for (int i = 0; i < count; ++i) g.menu_icons[i] = icons[i];
    g.menu_icon_count = static_cast<uint8_t>(count);
    g.menu_selected = 0;
    // A sound that cannot be loaded is skipped, and the menu still counts as built.
    if (Sound* sound = gsound_load_sfx("iaccuxx1", nullptr)) gsound_play_sfx(sound);
    return 0;
}

int gmouse_select_action_menu_row(int row) {
    GmousePicture& picture = g.pictures[kGmousePictureMenu];
    if (row < 0 || row >= g.menu_icon_count || picture.pixels == nullptr) return -1;
    Held old_art, new_art;
    // Both arts are locked before anything is drawn, so a missing one leaves the picture and the
    // selection unchanged. The caller redraws the object on the map.
    if (!old_art.lock(kIconArt[g.menu_icons[g.menu_selected]])) return -1;
    if (!new_art.lock(kIconArt[g.menu_icons[row]] - 1)) return -1;
    // The old row is drawn first; if the same row is chosen again, its highlighted art ends on
    // top.
    copy_into(picture, old_art, g_column_x, g_column_y + g.menu_selected * old_art.height);
    copy_into(picture, new_art, g_column_x, g_column_y + row * new_art.height);
    g.menu_selected = static_cast<uint8_t>(row);
    return 0;
}

namespace {

struct SavedCursor {
    bool saved = false;
    // Borrowed from the mouse, not copied, so the shape's pixels must stay alive until the cursor
    // is restored.
    unsigned char* pixels = nullptr;
    int width = 0, height = 0, pitch = 0, hot_x = 0, hot_y = 0, transparent = 0;
};
SavedCursor g_menu_cursor;
// Serves as both the one-pixel shape and its transparent index, so the pixel matches its own
// transparent colour.
unsigned char g_blank_pixel = 0;

}  // namespace

void gmouse_blank_cursor() {
    SavedCursor& c = g_menu_cursor;
    // Calls do not nest: a second one would save the blank shape over the real cursor. One restore
    // ends any number of them.
    if (c.saved) return;
    mouse_get_cursor_shape(&c.pixels, &c.width, &c.height, &c.pitch, &c.hot_x, &c.hot_y, &c.transparent);
    // One transparent pixel: the mouse still reads the hand's motion and
    // the release, and nothing is drawn.
    if (c.pixels != nullptr && mouse_set_cursor_shape(&g_blank_pixel, 1, 1, 1, 0, 0, g_blank_pixel) == 0) {
        // Set only after the blank shape was accepted; otherwise the restore has nothing to do and
        // leaves the cursor alone.
        c.saved = true;
    }
}

void gmouse_restore_cursor() {
    SavedCursor& c = g_menu_cursor;
    if (!c.saved) return;
    c.saved = false;
    mouse_set_cursor_shape(c.pixels, c.width, c.height, c.pitch, c.hot_x, c.hot_y, c.transparent);
}

int gmouse_draw_hit_chance(const char* text, int colour) {
    GmousePicture& picture = g.pictures[kGmousePictureHitChance];
    Held pointer;
    if (picture.pixels == nullptr || !pointer.lock(kPointerAttackArt)) return -1;
    clear(picture);
    copy_into(picture, pointer, 0, 0);
    // The current font is global, so it is saved here and put back after drawing.
    const int font = text_get_font();
    text_set_font(101);
    const int wp = std::min(pointer.width, picture.width);
    // Starts one column past the pointer, which leaves room for the outline on the left of the
    // first letter.
    text_into(picture, wp + 1, 0, text, picture.width - wp, colour);
    if (wp < picture.width) {
        // Outlines just the part right of the pointer, so the pointer's own art gets no black
        // edge; the pitch is still that of the whole picture.
        buf_outline(picture.pixels + wp, picture.width - wp, picture.height, picture.width, black());
    }
    text_set_font(font);
    return 0;
}

// Empty or null text clears the picture and leaves the outline object's art as it is.
int gmouse_draw_move_cost(const char* text, int colour) {
    GmousePicture& picture = g.pictures[kGmousePictureTextHex];
    clear(picture);
    if (text != nullptr && *text != 0 && picture.pixels != nullptr) {
        const int font = text_get_font();
        text_set_font(101);
        // Centred when it fits: 12 pixels of text in a width of 32 start at 10. Wider text starts
        // at 0 and is cut at the right.
        const int x = std::max(0, (picture.width - text_string_width(text)) / 2);
        const int y = std::max(0, (picture.height - text_line_height()) / 2);
        text_into(picture, x, y, text, picture.width - x, colour);
        buf_outline(picture.pixels, picture.width, picture.height, picture.width, black());
        text_set_font(font);
        Rect rect;
        if (gmouse_set_outline_art(1, &rect) == 0) tile_refresh_rect(&rect, map_elevation);
    }
    return 0;
}

void gmouse_handle_buttons(int x, int y, int buttons) {
    if (!g.initialised || !g.enabled) return;
    // Clicks are dropped while either of these shapes is shown, releases included.
    if (g.shape == kGmouseShapeBusy || g.shape == kGmouseShapeWait) return;
    if (!mouse_hotspot_in_rect(0, 0, kScreenWidth - 1, kScreenHeight - 1 - kBarHeight)) return;
    // Acts on the first report of a right press and not on its repeats. The return means that left
    // bits arriving with it are ignored.
    if ((buttons & kMouseRightDown) != 0 && (buttons & kMouseRightHeld) == 0) {
        if (gmouse_hex_cursor_visible()) gmouse_cycle_mode();
        return;
    }
    if ((buttons & kMouseLeftUp) != 0) {
        left_release(x, y);
        return;
    }
    // Down and held together mark a press that continues, which opens the menu. A press released
    // before that reaches left_release instead and gets the default action.
    if ((buttons & kMouseLeftDown) != 0 && (buttons & kMouseLeftHeld) != 0 && g.mode == kGmouseModeInteract) {
        run_action_menu(x, y);
    }
}

// Draws the preview for the current mode at the pointer's present position. The use-on and skill
// modes have no preview, so nothing happens in them.
void gmouse_draw_hover() {
    int x = 0, y = 0;
    mouse_get_position(&x, &y);
    if (g.mode == kGmouseModeMove) {
        const int hex = tile_num_at_screen(x, y, map_elevation);
        // The length is 0 without a player, off the map or without a path, and each of these shows
        // the red X.
        const int length = obj_dude != nullptr && hex != -1 ? anim_find_path(obj_dude, obj_dude->tile, hex, nullptr, 1) : 0;
        char text[16] = "";
        int colour = rgb(31, 31, 31);
        if (length == 0) {
            std::snprintf(text, sizeof text, "X");
            colour = rgb(31, 0, 0);
        } else if (in_combat()) {
            const int points = obj_dude->data.critter.combat.action_points;
            // Free movement is spent first: a move costing 5 with 2 free shows 3, and with fewer
            // than 3 action points it shows the X. Outside combat a reachable hex leaves the text
            // empty.
            const int cost = std::max(0, critter_move_cost(obj_dude, length) - combat_free_move);
            if (cost <= points) {
                std::snprintf(text, sizeof text, "%d", cost);
            } else {
                std::snprintf(text, sizeof text, "X");
                colour = rgb(31, 0, 0);
            }
        }
        gmouse_draw_move_cost(text, colour);
        refresh_object(g.pointer_object);
        return;
    }
    if (g.mode == kGmouseModeInteract) {
        Object* obj = gmouse_object_at_cursor(-1, 1, map_elevation);
        if (obj == nullptr) return;
        int icon = -1;
        switch (pid_type(obj->pid)) {
        case kPidTypeItem:
            icon = kIconUse;
            if (g.item_highlight == 1) {
                Rect rect;
                if (obj_set_outline(obj, 16, &rect) == 0) tile_refresh_rect(&rect, obj->elevation);
                // Kept as a handle so that the outlined item can be found again when the outline
                // has to go.
                g.highlighted_item = obj_handle(obj);
            }
            break;
        case kPidTypeCritter:
            if (obj == obj_dude) icon = kIconRotate;
            else if (obj_action_can_talk_to(obj)) icon = in_combat() ? kIconLook : kIconTalk;
            else icon = critter_lacks_flag_0x20(obj) ? kIconUse : kIconLook;
            break;
        case kPidTypeScenery: icon = obj_action_can_use(obj) ? kIconUse : kIconLook; break;
        case kPidTypeWall: icon = kIconLook; break;
        default: break;
        }
        if (icon != -1 && gmouse_build_hover_icon(x, y, icon, kScreenWidth, kScreenHeight - 99) == 0) {
            set_pointer_art(282);
        }
        // The look text appears once per object: resting on the same one again stays quiet until
        // another object is recorded. Attack mode records its targets here too.
        if (obj_from_handle(g.last_looked_at) != obj) {
            g.last_looked_at = obj_handle(obj);
            obj_show_look_text(obj_dude, obj);
        }
        return;
    }
    if (g.mode == kGmouseModeAttack) {
        Object* target = gmouse_object_at_cursor(kArtTypeCritters, 0, map_elevation);
        if (target == nullptr) {
            Object* other = gmouse_object_at_cursor(-1, 0, map_elevation);
            if (gmouse_door_targetable(other)) target = other;
        }
        if (target == nullptr) {
            // Puts the plain attack pointer back, so the chance of an earlier target does not
            // linger.
            set_pointer_art(gmouse_mode_art[g.mode]);
            return;
        }
        int looks = 0;
        config_get_int(&game_config, "preferences", "combat_looks", &looks);
        if (looks != 0) look_at(target);
        const bool critter = pid_type(target->pid) == kPidTypeCritter;
        // The critter test must come first, because a door's data does not hold critter fields and
        // its team would be meaningless.
        const bool friendly = critter && target->data.critter.combat.team == 0;
        int chance = 0;
        char text[16];
        int colour;
        // A true result gives a percentage and a false one an X. The colour then tells doors,
        // critters of team 0 and other critters apart in both cases.
        if (combat_player_to_hit(target, &chance)) {
            std::snprintf(text, sizeof text, "%d%%", chance);
            colour = !critter ? rgb(17, 17, 17) : friendly ? rgb(31, 23, 15) : rgb(31, 31, 31);
        } else {
            std::snprintf(text, sizeof text, " %c ", 'X');
            colour = !critter ? rgb(31, 15, 15) : friendly ? rgb(17, 23, 17) : rgb(31, 0, 0);
        }
        // The pointer switches to the composed picture only when it was built; on failure it keeps
        // the art it had.
        if (gmouse_draw_hit_chance(text, colour) == 0) set_pointer_art(284);
        g.last_looked_at = obj_handle(target);
    }
}
