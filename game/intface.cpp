/*
 * Draws and runs a 640 by 100 status bar with its buttons, two rolling counters, action point
 * lamps, item button and combat box, plus a strip of indicator boxes just above it. State lives in
 * g_bar, whose window is -1 until intface_init succeeds; the updating calls do nothing without it.
 * intface_refresh_hands copies what the player holds into two slots, and
 * intface_redraw_item_button turns the active slot into a look, composes pictures for it and hands
 * them to the button. Drawing goes into the window's buffer first and reaches the screen through
 * refresh, which stays quiet while the bar is being built or redrawn whole.
 */
#include "game/intface.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/anim.h"
#include "game/art.h"
#include "game/combat.h"
#include "game/critter.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/interact.h"
#include "game/inven.h"
#include "game/item.h"
#include "game/main.h"
#include "game/map.h"
#include "game/message.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/proto.h"
#include "game/skill.h"
#include "game/stat.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/button.h"
#include "plib/zeb/win.h"

namespace {

enum {
    kBarX = 0,
    kBarY = 379,
    kBarWidth = 640,
    kBarHeight = 100,
    kFont = 101,

    kArtBar = 16,
    kArtItemUp = 32,
    kArtItemDown = 31,
    kArtItemUnusable = 73,
    kArtDigits = 82,
    kArtLampLit = 83,
    kArtLampBonus = 84,
    kArtLampNone = 85,
    kArtCombatBox = 104,
    kArtEndTurnUp = 105,
    kArtEndTurnDown = 106,
    kArtEndCombatUp = 107,
    kArtEndCombatDown = 108,
    kArtCombatOn = 109,
    kArtCombatOff = 110,
    kArtIndicatorBox = 126,
    kArtAimed = 288,
    kArtCostCaption = 289,
    kArtCostDigits = 290,
    kArtReload = 291,
    kArtUse = 292,
    kArtUseOn = 294,

    kItemX = 267,
    kItemY = 26,
    kItemWidth = 188,
    kItemHeight = 67,
    kAmmoX = 463,
    kAmmoTop = 26,
    kAmmoLength = 70,

    kHpX = 473,
    kHpY = 40,
    kAcX = 473,
    kAcY = 75,
    kCounterWidth = 33,
    kCounterHeight = 17,
    kDigitsPitch = 360,
    // These colours are x offsets into the digits strip, where each colour takes 120 columns: ten
    // digits of 9 (0 to 89), two in-between cells of 9 (at 90 and 99), then the minus and plus
    // signs of 6 (at 108 and 114).
    kColourNormal = 0,
    kColourWarning = 120,
    kColourDanger = 240,

    kLampX = 316,
    kLampY = 14,
    // Ten lamps at a pitch of 9 pixels fill these 90 columns, so a change of kLampCount or of the
    // pitch in intface_update_action_points has to change this width too.
    kLampRowWidth = 90,
    kLampHeight = 5,
    kLampCount = 10,

    kBoxX = 580,
    kBoxY = 38,
    kBoxWidth = 57,
    kBoxHeight = 58,

    kIndicatorCount = 5,
    kIndicatorWidth = 130,
    kIndicatorHeight = 21,
    kIndicatorStep = 127,
    // A screen row, not a row of the bar: 358 + 21 = 379, so the indicator window ends exactly
    // where the bar begins.
    kIndicatorY = 358,

    kItemButtonCode = -20,
    kLightPressed = 59641,
    kLightPressedItem = 63571,
    kCursorAttack = 20,
    kCursorUseOn = 23,
    kCursorWait = 26,
    kModeMove = 0,
    kModeAttack = 2,
    kModeUseOn = 3,
    kAnimPutAway = 39,
};

// A picture held locked in the art cache.
struct Picture {
    // Set when the pixels come from a lock. A Picture laid over borrowed pixels leaves it null,
    // and copying a Picture copies the handle without taking a second lock, so one copy alone may
    // be unlocked.
    CacheEntry* handle = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
};

// Writes to out only on success, so after a failed lock the caller's Picture still holds what it
// had before. Each success needs one unlock_picture.
bool lock_picture(int index, Picture* out) {
    Picture p;
    p.pixels = art_lock_frame_data_and_size(art_id(kArtTypeInterface, index, 0, 0, 0), &p.handle,
                                            &p.width, &p.height);
    if (p.pixels == nullptr) return false;
    *out = p;
    return true;
}

// Resets the Picture after releasing it, so unlocking it again, or unlocking one that was never
// locked, does nothing.
void unlock_picture(Picture* p) {
    if (p->handle != nullptr) art_unlock(p->handle);
    *p = Picture();
}

// Copies the picture's rectangle (sx, sy, w, h) to (x, y) of a buffer of
// width x height, clipped to both; transparent skips colour 0.
void blit_clipped(const Picture& pic, int sx, int sy, int w, int h, unsigned char* dst,
                  int dst_width, int dst_height, int x, int y, bool transparent) {
    buf_copy_clipped(pic.pixels, pic.width, pic.height, sx, sy, w, h, dst, dst_width, dst_height,
                     dst_width, x, y, transparent);
}

// Both corners are inclusive: columns 267 to 454 and rows 26 to 92.
constexpr Rect kItemArea = {kItemX, kItemY, kItemX + kItemWidth - 1, kItemY + kItemHeight - 1};

// One status box, drawn once by indicators_init into image (130 by 21 bytes) and copied from there
// whenever the strip is rebuilt. The image is empty before that, and red picks red text over
// green.
struct Indicator {
    int message;
    int red;
    std::vector<unsigned char> image;
};

// The up, down and mask fields are interface art indexes, with -1 for no mask. The width must
// equal that of the art, as add_button checks, and code is the input code the button gives.
struct BarButton {
    int x, y, width, height;
    int up, down, mask;
    int code;
    int flags;
};

// Inventory, options, skill selector, automap, status device, character.
constexpr BarButton kButtons[] = {
    {211, 41, 32, 21, 47, 46, -1, 'i', 0},
    {210, 62, 34, 34, 18, 17, -1, 'o', 0},
    {523, 6, 22, 21, 6, 7, 6, 's', kButtonTransparent},
    {526, 40, 41, 19, 13, 10, 13, '\t', kButtonTransparent},
    {526, 78, 41, 19, 59, 58, 13, 'p', 0},
    {526, 59, 41, 19, 57, 56, 13, 'c', 0},
};
// Kept apart from kButtons, so the loops of intface_enable and intface_disable do not reach it.
constexpr BarButton kSwapButton = {218, 6, 22, 21, 6, 7, 6, 'b', kButtonTransparent};
constexpr int kButtonCount = sizeof kButtons / sizeof kButtons[0];

struct Bar {
    int window = -1;
    int indicator_window = -1;
    int enabled = 0;
    int hidden = 0;
    int initialising = 0;
    int hand_animation_running = 0;
    int active_hand = 0;
    int combat_box_open = 0;
    int indicators_on = 0;
    int last_hp = 0;
    int last_hp_colour = kColourDanger;
    int last_ac = 0;
    // Indexes into g_indicators, filled from the front; -1 marks a free slot and so the end of the
    // list.
    int indicator_slots[kIndicatorCount] = {-1, -1, -1, -1, -1};
    int buttons[kButtonCount] = {-1, -1, -1, -1, -1, -1};
    int item_button = -1;
    int swap_button = -1;
    int end_turn_button = -1;
    int end_combat_button = -1;
    // The bar's own pixels beneath the lamps, saved before any lamp is drawn and put back before
    // each new set.
    unsigned char lamp_background[kLampRowWidth * kLampHeight] = {};
    // Locked from creation to exit: the buttons' pictures and masks, the
    // item button's three looks, the digits and the lamps.
    std::vector<Picture> button_pictures;
    Picture item_up, item_down, item_unusable;
    Picture digits, lamp_lit, lamp_bonus, lamp_none;
    Picture end_turn_up, end_turn_down, end_combat_up, end_combat_down;
    // The item button keeps pointers to this buffer and the next one instead of copies, so
    // composing into them changes what the button will draw, and they have to outlive it.
    unsigned char item_normal[kItemWidth * kItemHeight] = {};
    unsigned char item_pressed[kItemWidth * kItemHeight] = {};
    // Set when an item's handle was last read: a slot whose item was never
    // read takes the next item afresh.
    IntfaceHandSlot slots[2] = {};
    bool slots_read = false;
    // Set while a whole-bar redraw runs: its steps leave the screen to the
    // window's refresh that ends it.
    bool deferring = false;
    // Set when such a redraw left the copy of the item button's picture into
    // the window to its end.
    bool item_copy_held = false;
};

// What the item button's two pictures show; they are composed again only
// when it changes.
struct ItemLook {
    // False only in a fresh ItemLook. Since the comparison includes it, a look built by
    // intface_redraw_item_button never equals a fresh one, which forces the first composition.
    bool valid = false;
    int unusable = 0;
    bool reload = false;
    bool aimed = false;
    int label = -1;
    int cost = -1;
    int inventory_fid = -1;
    bool operator==(const ItemLook&) const = default;
};
ItemLook g_item_look;

Bar g_bar;
// A row's position is the number add_indicator takes, and the boxes are shown in the order of
// these rows from left to right.
Indicator g_indicators[kIndicatorCount] = {
    {102, 1, {}}, {100, 0, {}}, {101, 0, {}}, {103, 1, {}}, {104, 1, {}},
};

bool exists() { return g_bar.window != -1; }
bool in_combat() { return (combat_state & kCombatStateRunning) != 0; }
unsigned char* bar_buffer() { return win_get_buf(g_bar.window); }

// The corners are inclusive. While initialising or deferring is set the pixels stay in the buffer,
// so whoever sets deferring has to refresh the window afterwards.
void refresh(int left, int top, int right, int bottom) {
    if (g_bar.initialising || g_bar.deferring) return;
    const Rect r = {left, top, right, bottom};
    win_refresh_rect(g_bar.window, &r);
}

// ---- counters --------------------------------------------------------

// A glyph's rows, of a width known here: a few moves each, where the general
// copy plans every row of a rectangle that is only a few bytes wide.
template <int kWidth>
void copy_glyph_rows(const unsigned char* from, int from_pitch, unsigned char* to) {
    for (int row = 0; row < kCounterHeight; ++row) {
        std::memcpy(to, from, kWidth);
        from += from_pitch;
        to += kBarWidth;
    }
}

// Copies a cell of the digits strip, opaque, so it fully replaces the cell drawn before. A cell
// that is not wholly inside strip and bar, or has a width other than 6 or 9, takes the clipped
// copy instead.
void draw_glyph(int x, int y, int source_x, int width) {
    const Picture& strip = g_bar.digits;
    unsigned char* buffer = bar_buffer();
    const bool inside = strip.pixels != nullptr && buffer != nullptr && source_x >= 0 &&
                        source_x + width <= strip.width && kCounterHeight <= strip.height &&
                        x >= 0 && y >= 0 && x + width <= kBarWidth &&
                        y + kCounterHeight <= kBarHeight;
    if (inside && (width == 6 || width == 9)) {
        const unsigned char* from = strip.pixels + source_x;
        unsigned char* to = buffer + y * kBarWidth + x;
        if (width == 6) {
            copy_glyph_rows<6>(from, strip.width, to);
        } else {
            copy_glyph_rows<9>(from, strip.width, to);
        }
        return;
    }
    blit_clipped(strip, source_x, 0, width, kCounterHeight, buffer, kBarWidth, kBarHeight, x, y,
                 false);
}

// Draws a sign and three digits, 6 + 3 x 9 = 33 columns, which is kCounterWidth. In the warning
// colour, -45 takes the strip cells at 228 for the minus and 120, 156 and 165 for 0, 4 and 5.
// Thousands would be dropped, so callers clamp to 999 either way.
void draw_value(int x, int y, int value, int colour) {
    const int magnitude = std::abs(value);
    draw_glyph(x, y, colour + (value < 0 ? 108 : 114), 6);
    draw_glyph(x + 6, y, colour + 9 * (magnitude / 100 % 10), 9);
    draw_glyph(x + 15, y, colour + 9 * (magnitude / 10 % 10), 9);
    draw_glyph(x + 24, y, colour + 9 * (magnitude % 10), 9);
}

// Waits first and refreshes after, so what the caller has just drawn appears once the delay is
// over. With poll set the mouse cursor and its background work keep going during a long roll.
void counter_wait(int x, int y, int delay, bool poll) {
    timer_busy_wait(static_cast<unsigned int>(delay));
    refresh(x, y, x + kCounterWidth - 1, y + kCounterHeight - 1);
    if (poll) {
        mouse_poll();
        gmouse_background_update();
    }
}

// With a delay, rolls through each value between the two, showing in-between cells for the digits
// that turn; with none, or while the bar is being built, it draws the new value at once. A plain
// step takes three waits, a change of tens two more and a change of hundreds another two.
void draw_counter(int x, int y, int old_value, int new_value, int colour, int delay) {
    old_value = std::clamp(old_value, -999, 999);
    new_value = std::clamp(new_value, -999, 999);
    const bool roll = delay > 0 && !g_bar.initialising;
    draw_value(x, y, roll ? old_value : new_value, colour);
    refresh(x, y, x + kCounterWidth - 1, y + kCounterHeight - 1);
    if (!roll) return;

    const int u = new_value >= old_value ? 1 : -1;
    // u is the step of the value and v that of its magnitude, which run opposite ways below zero.
    // From -5 to 3, u is 1 and v starts at -1, so the digits count 5, 4, 3 down to 0.
    int v = old_value >= 0 ? u : -u;
    const int magnitude = std::abs(old_value);
    int hundreds = magnitude / 100, tens = magnitude / 10 % 10, units = magnitude % 10;
    int value = old_value;
    while (value != new_value) {
        // At zero the magnitude can only grow, whichever way the value goes. Without this, rolling
        // from 3 to -2 would carry on downwards from 0 and borrow from the tens.
        if (hundreds == 0 && tens == 0 && units == 0) v = 1;
        draw_glyph(x + 24, y, colour + 90, 9);
        counter_wait(x, y, delay, true);
        units += v;
        if (units < 0 || units > 9) {
            draw_glyph(x + 15, y, colour + 90, 9);
            counter_wait(x, y, delay, true);
            tens += v;
            // Wraps either way: 10 becomes 0 when counting up and -1 becomes 9 when counting down.
            // Going from 19 to 20, units reach 10, tens become 2 and units 0.
            units -= 10 * v;
            if (tens == 10 || tens == -1) {
                draw_glyph(x + 6, y, colour + 90, 9);
                counter_wait(x, y, delay, true);
                hundreds += v;
                tens -= 10 * v;
                if (hundreds == 10 || hundreds == -1) hundreds -= 10 * v;
                draw_glyph(x + 6, y, colour + 99, 9);
                counter_wait(x, y, delay, true);
            }
            draw_glyph(x + 15, y, colour + 99, 9);
            counter_wait(x, y, delay, false);
        }
        draw_glyph(x + 24, y, colour + 99, 9);
        counter_wait(x, y, delay, true);
        value += u;
        // Draws the whole number from value, not from the separate digits, which also puts the
        // right sign on once the roll has crossed zero.
        draw_value(x, y, value, colour);
        counter_wait(x, y, delay, true);
    }
}

// ---- hand slots ------------------------------------------------------

Object* slot_item(int slot) { return obj_from_handle(g_bar.slots[slot].item); }
IntfaceHandSlot& active_slot() { return g_bar.slots[g_bar.active_hand]; }

// The hit mode of the slot's chosen action and whether it is aimed; false
// for an action that is no attack.
bool slot_attack(const IntfaceHandSlot& slot, int* hit_mode, int* aimed) {
    switch (slot.action) {
        case kIntfaceItemPrimary:
        case kIntfaceItemPrimaryAimed:
            *hit_mode = slot.primary_hit_mode;
            break;
        case kIntfaceItemSecondary:
        case kIntfaceItemSecondaryAimed:
            *hit_mode = slot.secondary_hit_mode;
            break;
        default:
            // Leaves both outputs untouched; intface_redraw_item_button relies on its hit_mode
            // staying -1 here to tell that there is no attack to label.
            return false;
    }
    *aimed = slot.action == kIntfaceItemPrimaryAimed || slot.action == kIntfaceItemSecondaryAimed ? 1 : 0;
    return true;
}

// The last four fields are lower limits that must all be met, equality included. The hit modes 8
// to 19 used in kUnarmed are the ones label_for has labels for.
struct UnarmedRow {
    int hit_mode, unarmed, agility, strength, level;
};

// Per slot and mode, the first row whose thresholds all hold wins; the
// last row of each group always holds.
constexpr UnarmedRow kUnarmed[2][2][4] = {
    {{{10, 100, 7, 5, 9}, {9, 75, 6, 5, 6}, {8, 55, 6, 0, 0}, {kHitModePunch, 0, 0, 0, 0}},
     {{13, 130, 7, 5, 16}, {12, 115, 7, 5, 12}, {11, 75, 7, 5, 5}, {kHitModePunch, 0, 0, 0, 0}}},
    {{{16, 80, 6, 6, 9}, {15, 60, 6, 0, 6}, {14, 40, 6, 0, 0}, {kHitModeKick, 0, 0, 0, 0}},
     {{19, 125, 8, 6, 15}, {18, 100, 7, 6, 12}, {17, 60, 7, 6, 6}, {kHitModeKick, 0, 0, 0, 0}}},
};

// Slot 0 picks among punches and slot 1 among kicks. With skill 80, agility 7, strength 5 and
// level 6, slot 0's primary fails the first row (skill 100) and meets the second, giving hit mode
// 9. Rows must stay ordered from hardest to easiest, or an easy row would hide the ones after it.
int unarmed_mode(int slot, int secondary) {
    const int u = skill_value(obj_dude, kSkillUnarmed);
    const int ag = stat_value(obj_dude, kStatAgility);
    const int st = stat_value(obj_dude, kStatStrength);
    const int lvl = stat_pc_get(kPcStatLevel);
    for (const UnarmedRow& row : kUnarmed[slot][secondary]) {
        if (u >= row.unarmed && ag >= row.agility && st >= row.strength && lvl >= row.level)
            return row.hit_mode;
    }
    // The last row of each group asks for zeros, so this is reached only if one of the four values
    // is below 0.
    return slot == 0 ? kHitModePunch : kHitModeKick;
}

// Slot 0 is the left hand and slot 1 the right, the same numbering as active_hand.
Object* hand_item(int slot) {
    if (obj_dude == nullptr) return nullptr;
    return slot == 0 ? inven_item_in_left_hand(obj_dude) : inven_item_in_right_hand(obj_dude);
}

// Gives 0 for an empty hand and for an item that is no weapon. intface_animate_hand_change takes 0
// to mean there is nothing to put away or take out.
int weapon_code_of(Object* item) {
    if (item == nullptr || item_type_of(item) != kItemWeapon) return 0;
    return item_weapon_animation_code(item);
}

// ---- the item button -------------------------------------------------

// An overlay on both pictures: as it is on the normal one, one pixel right
// and two higher, darkened, on the pressed one.
void overlay(const Picture& pic, int x, int y, int pressed_light) {
    if (pic.pixels == nullptr) return;
    blit_clipped(pic, 0, 0, pic.width, pic.height, g_bar.item_normal, kItemWidth, kItemHeight, x, y,
                 true);
    int px = x + 1, py = y - 2, sy = 0, h = pic.height;
    if (py < 0) {
        h -= 2;
        py = 0;
    }
    int sx = 0, w = pic.width;
    if (px < 0) {
        sx = -px;
        w += px;
        px = 0;
    }
    // obj_blit_lit is given the buffer's pitch but not its size, so the rectangle has to be cut to
    // the button here; the copy onto the normal picture above clips for itself.
    w = std::min(w, kItemWidth - px);
    h = std::min(h, kItemHeight - py);
    if (w <= 0 || h <= 0) return;
    obj_blit_lit(pic.pixels + sy * pic.width + sx, w, h, pic.width, g_bar.item_pressed, px, py,
                 kItemWidth, pressed_light);
}

// The point (x_right, y) is an anchor: from_right makes it the picture's right edge and
// from_bottom its bottom edge. With an anchor of (181, 60) and both set, a 40 by 10 picture starts
// at (141, 50). If the art cannot be locked nothing is drawn and the two size outputs keep their
// values.
void overlay_art(int index, int x_right, int y, bool from_right, bool from_bottom,
                 int* width_out = nullptr, int* height_out = nullptr) {
    Picture pic;
    if (!lock_picture(index, &pic)) return;
    const int x = from_right ? x_right - pic.width : x_right;
    const int top = from_bottom ? y - pic.height : y;
    overlay(pic, x, top, kLightPressed);
    if (width_out != nullptr) *width_out = pic.width;
    if (height_out != nullptr) *height_out = pic.height;
    unlock_picture(&pic);
}

// Returns an interface art index, or -1 for no label. Animations 16 and 17 are shared by several
// unarmed modes, so there the hit mode decides: animation 16 with mode 9 gives 425, while with a
// mode outside 8 to 13 it gives 42.
int label_for(int animation, int hit_mode) {
    static constexpr int kPunch[] = {432, 425, 428, 421, 423, 424};  // hit modes 8..13
    static constexpr int kKick[] = {430, 431, 429, 426, 427, 422};   // hit modes 14..19
    switch (animation) {
        case 16:
            return hit_mode >= 8 && hit_mode <= 13 ? kPunch[hit_mode - 8] : 42;
        case 17:
            return hit_mode >= 14 && hit_mode <= 19 ? kKick[hit_mode - 14] : 41;
        case 18:
            return 117;
        case 41:
            return 45;
        case 42:
            return 44;
        case 45:
            return 43;
        case 46:
        case 47:
            return 40;
        default:
            return -1;
    }
}

void draw_cost(int cost) {
    // There is room for one digit, so a cost of 10 or more shows neither digit nor caption, just
    // like -1, which stands for no cost.
    if (cost < 0 || cost > 9) return;
    Picture caption, digits;
    if (!lock_picture(kArtCostCaption, &caption)) return;
    if (lock_picture(kArtCostDigits, &digits)) {
        overlay(caption, 7, 60 - caption.height, kLightPressed);
        Picture digit = digits;
        // One digit of the strip, as a picture of its own.
        std::vector<unsigned char> cell(size_t(10) * size_t(digits.height), 0);
        // overlay takes a whole picture whose pitch is its width, so the digit has to be cut out
        // first. Cost 4 takes strip columns 40 to 49; columns beyond the strip stay 0, the colour
        // a transparent copy skips.
        for (int row = 0; row < digits.height; ++row) {
            for (int col = 0; col < 10; ++col) {
                const int sx = 10 * cost + col;
                if (sx < digits.width)
                    cell[size_t(row) * 10 + col] = digits.pixels[row * digits.width + sx];
            }
        }
        digit.pixels = cell.data();
        digit.width = 10;
        overlay(digit, 14 + caption.width, 60 - digits.height, kLightPressed);
        // digit carries a copy of the same handle, so only digits is unlocked; unlocking both
        // would release one lock twice.
        unlock_picture(&digits);
    }
    unlock_picture(&caption);
}

void draw_ammo_bar(int x, int level) {
    unsigned char* buffer = bar_buffer();
    if (buffer == nullptr) return;
    // Made even because the filled part is drawn in pairs of rows. A level of 35 becomes 34: 36
    // plain rows, then 17 pairs. That always makes 70 rows, so every pixel of the previous bar is
    // overwritten.
    level = std::clamp(level, 0, static_cast<int>(kAmmoLength)) & ~1;
    int y = kAmmoTop;
    for (int i = 0; i < kAmmoLength - level; ++i) buffer[(y++) * kBarWidth + x] = 14;
    for (int i = 0; i < level / 2; ++i) {
        buffer[(y++) * kBarWidth + x] = 196;
        buffer[(y++) * kBarWidth + x] = 14;
    }
    refresh(x, kAmmoTop, x + 1, kAmmoTop + kAmmoLength);
}

// 70 x count / capacity, in 64 bits and held to the column: counts come from
// map and save files and may lie past the capacity or below 0.
int ammo_level(int count, int capacity) {
    if (capacity <= 0) return 0;
    // Multiplies before dividing to keep the fraction: 5 rounds out of 12 give 350 / 12 = 29,
    // where dividing first would give 0.
    const long long level = static_cast<long long>(kAmmoLength) * count / capacity;
    return static_cast<int>(std::clamp<long long>(level, 0, kAmmoLength));
}

// ---- indicators ------------------------------------------------------

void remove_indicator_window() {
    if (g_bar.indicator_window != -1) win_remove(g_bar.indicator_window);
    g_bar.indicator_window = -1;
}

// Takes the first free slot. intface_update_indicators empties all five slots and then makes at
// most five calls, so it cannot run out there.
int add_indicator(int indicator) {
    for (int& slot : g_bar.indicator_slots) {
        if (slot == -1) {
            slot = indicator;
            return 1;
        }
    }
    debug_printf("\nINTRFACE: no free bar box slots!\n");
    return 0;
}

void free_indicator_images() {
    for (Indicator& indicator : g_indicators) {
        indicator.image.clear();
        indicator.image.shrink_to_fit();
    }
}

// Draws the five boxes with their texts into memory, so the message file and the box art are
// needed only during this call. Both are released on every way out once acquired, and the font is
// put back. Returns at once if the indicator window is already there.
int indicators_init() {
    if (g_bar.indicator_window != -1) return 0;
    MessageList messages;
    message_init(&messages);
    char path[260];
    std::snprintf(path, sizeof path, "%s%s", "game\\", "intrface.msg");
    if (message_load(&messages, path) != 1) {
        message_exit(&messages);
        debug_printf("\nINTRFACE: Error indicator box messages! **\n");
        return -1;
    }
    Picture box;
    if (!lock_picture(kArtIndicatorBox, &box)) {
        message_exit(&messages);
        debug_printf("\nINTRFACE: Error initializing indicator box graphics! **\n");
        return -1;
    }
    const int old_font = text_get_font();
    text_set_font(kFont);
    for (Indicator& indicator : g_indicators) {
        indicator.image.assign(size_t(kIndicatorWidth) * kIndicatorHeight, 0);
        Picture whole = box;
        blit_clipped(whole, 0, 0, kIndicatorWidth, kIndicatorHeight, indicator.image.data(),
                     kIndicatorWidth, kIndicatorHeight, 0, 0, false);
        const char* text = message_text(&messages, indicator.message);
        if (text == nullptr) text = "";
        // Colours are given with five bits per channel: 31 << 10 is full red and 31 << 5 full
        // green.
        const int colour = color_rgb555_to_index(indicator.red ? 31 << 10 : 31 << 5);
        const int width = text_string_width(text);
        const int x = std::max(0, (kIndicatorWidth - width) / 2);
        // Centres the line within 24 rows although the box has 21, which sets the text a little
        // low: a 10-row font starts at row 7.
        const int y = std::max(0, (24 - text_line_height()) / 2);
        // text_draw_string is told the width left but no height, so a line that would run below
        // the box is left out. A 20-row font starts at row 2 and would end at 22, past 21.
        if (y + text_line_height() <= kIndicatorHeight) {
            text_draw_string(indicator.image.data() + y * kIndicatorWidth + x, text,
                             kIndicatorWidth - x, kIndicatorWidth, colour);
        }
    }
    text_set_font(old_font);
    unlock_picture(&box);
    message_exit(&messages);
    g_bar.indicators_on = 1;
    intface_update_indicators();
    return 0;
}

// ---- teardown --------------------------------------------------------

void unlock_all() {
    for (Picture& p : g_bar.button_pictures) unlock_picture(&p);
    g_bar.button_pictures.clear();
    for (Picture* p : {&g_bar.item_up, &g_bar.item_down, &g_bar.item_unusable, &g_bar.digits,
                       &g_bar.lamp_lit, &g_bar.lamp_bonus, &g_bar.lamp_none, &g_bar.end_turn_up,
                       &g_bar.end_turn_down, &g_bar.end_combat_up, &g_bar.end_combat_down}) {
        unlock_picture(p);
    }
}

// Returns the button's id, or -1. Each picture goes into button_pictures as soon as it is locked,
// so an early return here loses no lock: intface_init then calls intface_exit, which unlocks the
// list.
int add_button(const BarButton& b) {
    Picture up, down, mask;
    if (!lock_picture(b.up, &up)) return -1;
    g_bar.button_pictures.push_back(up);
    if (!lock_picture(b.down, &down)) return -1;
    g_bar.button_pictures.push_back(down);
    // The button reads width x height pixels straight from the art, so smaller art would be read
    // past its end.
    if (up.width < b.width || up.height < b.height || down.width < b.width ||
        down.height < b.height)
        return -1;
    if (b.mask != -1) {
        if (!lock_picture(b.mask, &mask)) return -1;
        g_bar.button_pictures.push_back(mask);
        if (mask.width < b.width || mask.height < b.height) return -1;
    }
    // The pictures are the art's frames, whose pitch is the art's width: the
    // button's own width must match it.
    if (up.width != b.width || down.width != b.width || (b.mask != -1 && mask.width != b.width))
        return -1;
    const int id = button_add(g_bar.window, b.x, b.y, b.width, b.height, -1, -1, -1, b.code,
                              up.pixels, down.pixels, nullptr, b.flags);
    if (id == -1) return -1;
    if (b.mask != -1) button_set_mask(id, mask.pixels);
    button_set_sound_callbacks(id, gsound_play_button2_press, gsound_play_button2_release);
    return id;
}

void show_box_frame(const Picture& art_frame) {
    blit_clipped(art_frame, 0, 0, kBoxWidth, kBoxHeight, bar_buffer(), kBarWidth, kBarHeight, kBoxX,
                 kBoxY, false);
    refresh(kBoxX, kBoxY, kBoxX + kBoxWidth - 1, kBoxY + kBoxHeight - 1);
}

// Shows the combat box's frames from first to last (either way), each
// when its time has come, keeping the mouse alive meanwhile.
bool run_box_frames(bool opening, int animate) {
    // Returns false if the art cannot be locked or has no frames. Opening the box then gives up,
    // while closing goes ahead regardless.
    CacheEntry* handle = nullptr;
    Art* art = art_lock(art_id(kArtTypeInterface, kArtCombatBox, 0, 0, 0), &handle);
    if (art == nullptr) return false;
    const int count = art_frame_count(art);
    if (count <= 0) {
        art_unlock(handle);
        return false;
    }
    // The frame's Picture has no handle of its own; its pixels belong to the lock on art, which
    // has to last until the final frame is shown.
    auto show = [&](int frame) {
        Picture p;
        p.pixels = art_frame_data(art, frame, 0);
        p.width = art_frame_width(art, frame, 0);
        p.height = art_frame_height(art, frame, 0);
        show_box_frame(p);
    };
    if (animate) {
        // max guards against a rate of 0, which would divide by zero. At 10 frames a second the
        // interval is 100.
        const unsigned int interval =
            1000u / static_cast<unsigned int>(std::max(1, art_frame_fps(art)));
        unsigned int last = 0;
        for (int i = 0; i < count; ++i) {
            const int frame = opening ? i : count - 1 - i;
            // The first frame is shown at once, as last holds no time until a frame has been
            // drawn.
            if (i > 0) {
                while (timer_elapsed_since(last) < interval) gmouse_background_update();
            }
            show(frame);
            last = timer_get_ticks();
        }
    } else {
        // Without animation only the end state is drawn: the last frame when opening, the first
        // when closing.
        show(opening ? count - 1 : 0);
    }
    art_unlock(handle);
    return true;
}

// Skips colour 0, so the box beneath stays visible around the picture. The lock is needed only
// during the copy, as the pixels then live in the bar's buffer.
void draw_over_box(int index) {
    Picture p;
    if (!lock_picture(index, &p)) return;
    blit_clipped(p, 0, 0, kBoxWidth, kBoxHeight, bar_buffer(), kBarWidth, kBarHeight, kBoxX, kBoxY,
                 true);
    unlock_picture(&p);
    refresh(kBoxX, kBoxY, kBoxX + kBoxWidth - 1, kBoxY + kBoxHeight - 1);
}

// The button is fixed at 38 by 22 pixels. The art's width must match exactly because its rows are
// read at the button's width; extra height does no harm.
int add_combat_button(int x, int y, const Picture& up, const Picture& down, int code) {
    if (up.width != 38 || down.width != 38 || up.height < 22 || down.height < 22) return -1;
    const int id = button_add(g_bar.window, x, y, 38, 22, -1, -1, -1, code, up.pixels, down.pixels,
                              nullptr, 0);
    if (id == -1) return -1;
    // All three disabled looks are the up picture, so disabling a button does not by itself change
    // how it looks.
    button_set_disabled_images(id, up.pixels, up.pixels, up.pixels);
    button_set_sound_callbacks(id, gsound_play_button2_press, gsound_play_button2_release);
    return id;
}

// The last step of the sequence built by intface_animate_hand_change; clearing the flag ends the
// wait loop there.
int hand_animation_done(void*, void*) {
    g_bar.hand_animation_running = 0;
    return 0;
}

// Runs in the middle of the hand sequence, after the old weapon has been put away, so the button
// changes along with the figure.
int redraw_item_button_call(void*, void*) {
    intface_redraw_item_button();
    return 0;
}

bool slot_can_use_on(Object* item) {
    return item != nullptr && proto_action_can_use_on(item->pid) != 0;
}

}  // namespace

// ---- lifecycle ---------------------------------------------------------

int intface_init() {
    // Refuses to run twice. On success the bar exists, is enabled and is still hidden, with both
    // slots empty until intface_refresh_hands reads them. While initialising is set, refresh is
    // silent, so the half-drawn bar never reaches the screen.
    if (exists()) return -1;
    g_bar.initialising = 1;
    const int black = color_rgb555_to_index(0);
    g_bar.window = win_add(kBarX, kBarY, kBarWidth, kBarHeight, black, kWinHidden);
    if (g_bar.window == -1) {
        g_bar.initialising = 0;
        return -1;
    }
    auto fail_at = [](int line) {
        debug_printf("\nintface_init: failed at step %d\n", line);
        intface_exit();
        return -1;
    };
// A macro, so that __LINE__ is that of the failing step; inside the lambda it would be the same
// for every failure.
#define fail() fail_at(__LINE__)
    unsigned char* buffer = bar_buffer();
    if (buffer == nullptr) return fail();
    {
        Picture bar;
        if (!lock_picture(kArtBar, &bar)) return fail();
        blit_clipped(bar, 0, 0, kBarWidth, kBarHeight - 1, buffer, kBarWidth, kBarHeight, 0, 0,
                     false);
        unlock_picture(&bar);
    }
    for (int i = 0; i < kButtonCount; ++i) {
        g_bar.buttons[i] = add_button(kButtons[i]);
        if (g_bar.buttons[i] == -1) return fail();
    }

    if (!lock_picture(kArtItemUp, &g_bar.item_up) ||
        !lock_picture(kArtItemDown, &g_bar.item_down) ||
        !lock_picture(kArtItemUnusable, &g_bar.item_unusable)) {
        return fail();
    }
    blit_clipped(g_bar.item_up, 0, 0, kItemWidth, kItemHeight, g_bar.item_normal, kItemWidth,
                 kItemHeight, 0, 0, false);
    blit_clipped(g_bar.item_down, 0, 0, kItemWidth, kItemHeight, g_bar.item_pressed, kItemWidth,
                 kItemHeight, 0, 0, false);
    // The two buffers were just overwritten with plain backgrounds, so the remembered look no
    // longer describes them. Resetting it makes the next redraw compose them again.
    g_item_look = ItemLook();
    g_bar.item_button = button_add(g_bar.window, kItemX, kItemY, kItemWidth, kItemHeight, -1, -1,
                                   -1, kItemButtonCode, g_bar.item_normal, g_bar.item_pressed,
                                   nullptr, kButtonTransparent);
    if (g_bar.item_button == -1) return fail();
    button_set_right_button(g_bar.item_button, -1, 'n', nullptr, nullptr);
    button_set_sound_callbacks(g_bar.item_button, gsound_play_button3_press,
                               gsound_play_button3_release);

    g_bar.swap_button = add_button(kSwapButton);
    if (g_bar.swap_button == -1) return fail();

    if (!lock_picture(kArtDigits, &g_bar.digits) || !lock_picture(kArtLampLit, &g_bar.lamp_lit) ||
        !lock_picture(kArtLampBonus, &g_bar.lamp_bonus) ||
        !lock_picture(kArtLampNone, &g_bar.lamp_none) ||
        !lock_picture(kArtEndTurnUp, &g_bar.end_turn_up) ||
        !lock_picture(kArtEndTurnDown, &g_bar.end_turn_down) ||
        !lock_picture(kArtEndCombatUp, &g_bar.end_combat_up) ||
        !lock_picture(kArtEndCombatDown, &g_bar.end_combat_down)) {
        return fail();
    }
    // Must come after the bar's art is in the buffer and before the first lamp is drawn, or the
    // saved rows (14 to 18, columns 316 to 405) would not be the plain background.
    for (int row = 0; row < kLampHeight; ++row) {
        std::memcpy(g_bar.lamp_background + row * kLampRowWidth,
                    buffer + (kLampY + row) * kBarWidth + kLampX, kLampRowWidth);
    }

    if (indicators_init() != 0) return fail();

    g_bar.active_hand = 0;
    g_bar.slots[0] = g_bar.slots[1] = IntfaceHandSlot();
    g_bar.slots_read = false;
    if (monitor_init() != 0) return fail();

    g_bar.enabled = 1;
    g_bar.initialising = 0;
    // The window was added with kWinHidden, and intface_show acts only when this flag says so.
    g_bar.hidden = 1;
    return 0;
#undef fail
}

// Brings the bar back to enabled, hidden and left hand, without rebuilding the window. The
// indicators are allowed again but not drawn here; they return with the next
// intface_update_indicators on a visible bar.
int intface_reset() {
    intface_enable();
    intface_hide();
    intface_update_indicators();
    monitor_clear();
    remove_indicator_window();
    g_bar.active_hand = 0;
    g_bar.indicators_on = 1;
    return 0;
}

// Also the way out of a failed intface_init, when some pictures may not be locked yet;
// unlock_picture skips those. The indicator window and images are separate from the bar's window
// and are released even if that does not exist.
int intface_exit() {
    if (exists()) {
        unlock_all();
        monitor_exit();
        // Removing the window takes its buttons with it.
        win_remove(g_bar.window);
        g_bar.window = -1;
        for (int& id : g_bar.buttons) id = -1;
        g_bar.item_button = g_bar.swap_button = g_bar.end_turn_button = g_bar.end_combat_button =
            -1;
        g_bar.combat_box_open = 0;
        g_bar.initialising = 0;
        g_bar.slots[0] = g_bar.slots[1] = IntfaceHandSlot();
    }
    remove_indicator_window();
    free_indicator_images();
    return 0;
}

int intface_window() { return g_bar.window; }

int intface_load(XFile* file) {
    if (!exists() && intface_init() == -1) return -1;
    // The block is four big-endian words in the order intface_save writes them: enabled, hidden,
    // active hand, combat box open. All are read and checked before the bar's state is touched, so
    // a short file leaves it as it was.
    int32_t words[4];
    for (int32_t& word : words) {
        if (db_read_i32_be(file, &word) == -1) return -1;
    }
    // The hand indexes the two slots: any other value refuses the block
    // before anything changes.
    if (words[2] != 0 && words[2] != 1) {
        debug_printf("\nintface_load: bad active hand %d\n", words[2]);
        return -1;
    }
    const int enabled = words[0] != 0, hidden = words[1] != 0, box_open = words[3] != 0;
    // Starts from an enabled bar whatever the saved state, so that intface_disable at the end has
    // something to do; it returns at once on a bar that is already disabled.
    if (!g_bar.enabled) intface_enable();
    if (hidden) {
        if (!g_bar.hidden) {
            win_hide(g_bar.window);
            g_bar.hidden = 1;
        }
        intface_update_indicators();
    } else {
        intface_show();
    }
    intface_update_hp(0);
    intface_update_armor_class(0);
    // Set before intface_refresh_hands, which draws the item button for whichever hand is active.
    g_bar.active_hand = words[2];
    intface_refresh_hands(0, -1, -1);
    if (box_open != g_bar.combat_box_open) {
        if (box_open) {
            intface_combat_box_open(0);
        } else {
            intface_combat_box_close(0);
        }
    }
    // Comes after the hands are refreshed because redrawing the item button enables it; disabling
    // the bar sooner would leave that button switched on.
    if (!enabled) intface_disable();
    intface_update_indicators();
    win_refresh(g_bar.window);
    return 0;
}

// Flags are written as 0 or 1, and intface_load reads them in this order. A failed write stops at
// once, and the words already written stay in the file.
int intface_save(XFile* file) {
    if (!exists()) return -1;
    const int32_t words[4] = {g_bar.enabled != 0, g_bar.hidden != 0, g_bar.active_hand,
                              g_bar.combat_box_open != 0};
    for (int32_t word : words) {
        if (db_write_i32_be(file, word) == -1) return -1;
    }
    return 0;
}

// ---- showing and enabling ----------------------------------------------

void intface_show() {
    if (exists() && g_bar.hidden) {
        // Slots and counters are brought up to date while the window is still hidden, so it never
        // appears with old values.
        intface_refresh_hands(0, -1, -1);
        intface_update_hp(0);
        intface_update_armor_class(0);
        win_show(g_bar.window);
        g_bar.hidden = 0;
    }
    intface_update_indicators();
}

void intface_hide() {
    if (exists() && !g_bar.hidden) {
        win_hide(g_bar.window);
        g_bar.hidden = 1;
    }
    intface_update_indicators();
}

int intface_is_hidden() { return g_bar.hidden; }

void intface_enable() {
    if (!exists() || g_bar.enabled) return;
    for (int id : g_bar.buttons) button_enable(id);
    // The item button stays off while the active slot holds a weapon the player cannot use, even
    // though the rest of the bar is on.
    if (!active_slot().unusable) button_enable(g_bar.item_button);
    if (g_bar.end_turn_button != -1) button_enable(g_bar.end_turn_button);
    if (g_bar.end_combat_button != -1) button_enable(g_bar.end_combat_button);
    monitor_enable();
    g_bar.enabled = 1;
}

void intface_disable() {
    if (!exists() || !g_bar.enabled) return;
    monitor_disable();
    for (int id : g_bar.buttons) button_disable(id);
    if (!active_slot().unusable) button_disable(g_bar.item_button);
    if (g_bar.end_turn_button != -1) button_disable(g_bar.end_turn_button);
    if (g_bar.end_combat_button != -1) button_disable(g_bar.end_combat_button);
    g_bar.enabled = 0;
}

int intface_is_enabled() { return g_bar.enabled; }

void intface_redraw() {
    if (exists()) {
        // The counters and the item button's area would each go to the
        // screen on their own; the whole bar follows them at once.
        g_bar.deferring = true;
        intface_refresh_hands(0, -1, -1);
        intface_update_hp(0);
        intface_update_armor_class(0);
        intface_update_indicators();
        g_bar.deferring = false;
        // What came since touched no pixel of the item button's area: its
        // picture goes there now, unless the refresh draws every pixel of the
        // area with it anyway.
        if (g_bar.item_copy_held) {
            g_bar.item_copy_held = false;
            // The copy is needed only if the window's refresh would not draw the whole area by
            // itself.
            if (win_rect_in_view(g_bar.window, &kItemArea) == 0) {
                button_set_images(g_bar.item_button, g_bar.item_normal, g_bar.item_pressed, nullptr,
                                  0);
            }
        }
        win_refresh(g_bar.window);
    }
    intface_update_indicators();
}

// ---- counters and lamps ----------------------------------------------

void intface_update_hp(int animate) {
    if (!exists() || obj_dude == nullptr) return;
    const int hp = std::clamp(critter_current_hp(obj_dude), -999, 999);
    const int max_hp = stat_value(obj_dude, kStatMaxHitPoints);
    // Fractions are cut off: a maximum of 50 gives a quarter of 12 and a half of 25. The
    // comparisons are strict, so 12 points still show the warning colour and 11 the danger colour.
    const int quarter = static_cast<int>(max_hp * 0.25);
    const int half = static_cast<int>(max_hp * 0.5);
    const int colour = hp < quarter ? kColourDanger : hp < half ? kColourWarning : kColourNormal;
    const int last = std::clamp(g_bar.last_hp, -999, 999);
    if (!animate) {
        draw_counter(kHpX, kHpY, last, hp, colour, 0);
    } else {
        // The bigger the change, the shorter the wait, which keeps long rolls bearable: a change
        // of 10 gives 22, one of 249 gives 1. From 250 on the delay is 0 and draw_counter jumps
        // straight to the new value.
        const int delay = 250 / (std::abs(last - hp) + 1);
        // Splits the roll at each threshold it crosses, so the colour changes on the way. With a
        // maximum of 50, going from 30 to 5 makes the stops 30, 25, 12 and 5: normal down to 25,
        // warning down to 12, then danger. Start, two thresholds and end are the most there can
        // be, hence four places.
        int values[4] = {last};
        int colours[4] = {g_bar.last_hp_colour};
        int count = 1;
        if (colour != g_bar.last_hp_colour) {
            if (hp < last) {
                if (last >= half && hp < half) {
                    values[count] = half;
                    colours[count++] = kColourWarning;
                }
                if (quarter <= last && quarter > hp) {
                    values[count] = quarter;
                    colours[count++] = kColourDanger;
                }
            } else {
                if (last < quarter && hp >= quarter) {
                    values[count] = quarter;
                    colours[count++] = kColourWarning;
                }
                if (half > last && half <= hp) {
                    values[count] = half;
                    colours[count++] = kColourNormal;
                }
            }
        }
        // The last colour is not used by the loop, which draws each stretch in the colour of its
        // starting stop.
        values[count] = hp;
        colours[count++] = colour;
        for (int i = 0; i + 1 < count; ++i) {
            draw_counter(kHpX, kHpY, values[i], values[i + 1], colours[i], delay);
        }
    }
    g_bar.last_hp = hp;
    g_bar.last_hp_colour = colour;
}

void intface_update_armor_class(int animate) {
    if (!exists() || obj_dude == nullptr) return;
    const int value = std::clamp(stat_value(obj_dude, kStatArmorClass), -999, 999);
    const int last = std::clamp(g_bar.last_ac, -999, 999);
    // Without animation the delay is 0, which makes draw_counter show the new value directly. This
    // counter has one colour, so a single roll is enough.
    const int delay = animate ? 250 / (std::abs(last - value) + 1) : 0;
    draw_counter(kAcX, kAcY, last, value, kColourNormal, delay);
    g_bar.last_ac = value;
}

void intface_update_action_points(int action_points, int bonus_points) {
    if (!exists()) return;
    unsigned char* buffer = bar_buffer();
    // The saved background goes back first; otherwise lamps from a higher count would stay lit.
    for (int row = 0; row < kLampHeight; ++row) {
        std::memcpy(buffer + (kLampY + row) * kBarWidth + kLampX,
                    g_bar.lamp_background + row * kLampRowWidth, kLampRowWidth);
    }
    auto lamp = [&](int i, const Picture& pic) {
        blit_clipped(pic, 0, 0, 5, 5, buffer, kBarWidth, kBarHeight, kLampX + 9 * i, kLampY, false);
    };
    // The value -1 is special and fills all ten places with the lamp_none picture; 0 points with
    // no bonus leave the row bare.
    if (action_points == -1) {
        for (int i = 0; i < kLampCount; ++i) lamp(i, g_bar.lamp_none);
    } else {
        // Bonus lamps follow the normal ones and get only the places left: 7 points and 5 bonus
        // points show 7 lit and 3 bonus lamps.
        const int points = std::clamp(action_points, 0, static_cast<int>(kLampCount));
        const int bonus = std::clamp(bonus_points, 0, kLampCount - points);
        for (int i = 0; i < points; ++i) lamp(i, g_bar.lamp_lit);
        for (int i = 0; i < bonus; ++i) lamp(points + i, g_bar.lamp_bonus);
    }
    refresh(kLampX, kLampY, kLampX + kLampRowWidth, kLampY + kLampHeight);
}

// ---- the combat box --------------------------------------------------

void intface_combat_box_open(int animate) {
    if (!exists() || g_bar.combat_box_open) return;
    gsound_play_sfx_file("iciboxx1");
    if (!run_box_frames(true, animate)) return;
    // Set before intface_combat_buttons_off, which does nothing while the box counts as closed.
    g_bar.combat_box_open = 1;
    // Added after the frames are drawn, because the buttons lie inside the box's area. They stand
    // directly one above the other: 43 + 22 = 65.
    g_bar.end_turn_button = add_combat_button(590, 43, g_bar.end_turn_up, g_bar.end_turn_down, ' ');
    g_bar.end_combat_button =
        add_combat_button(590, 65, g_bar.end_combat_up, g_bar.end_combat_down, '\r');
    intface_combat_buttons_off();
}

void intface_combat_box_close(int animate) {
    if (!exists() || !g_bar.combat_box_open) return;
    // The buttons go first, as the closing frames are drawn over the place where they stand.
    if (g_bar.end_turn_button != -1) button_remove(g_bar.end_turn_button);
    if (g_bar.end_combat_button != -1) button_remove(g_bar.end_combat_button);
    g_bar.end_turn_button = g_bar.end_combat_button = -1;
    gsound_play_sfx_file("icibcxx1");
    run_box_frames(false, animate);
    g_bar.combat_box_open = 0;
}

void intface_combat_buttons_on() {
    if (!exists() || !g_bar.combat_box_open) return;
    if (g_bar.end_turn_button != -1) button_enable(g_bar.end_turn_button);
    if (g_bar.end_combat_button != -1) button_enable(g_bar.end_combat_button);
    gsound_play_sfx_file("icombat2");
    draw_over_box(kArtCombatOn);
}

void intface_combat_buttons_off() {
    if (!exists() || !g_bar.combat_box_open) return;
    if (g_bar.end_turn_button != -1) button_disable(g_bar.end_turn_button);
    if (g_bar.end_combat_button != -1) button_disable(g_bar.end_combat_button);
    gsound_play_sfx_file("icombat1");
    draw_over_box(kArtCombatOff);
}

// ---- indicators --------------------------------------------------------

int intface_update_indicators() {
    // Rebuilds the strip from nothing at each call and returns how many boxes it shows. It can be
    // called at any time: without a visible bar, with the indicators turned off or with no player,
    // it just removes the window.
    if (!exists() || !g_bar.indicators_on || g_bar.hidden || obj_dude == nullptr) {
        remove_indicator_window();
        return 0;
    }
    for (int& slot : g_bar.indicator_slots) slot = -1;
    if (critter_dude_flag_test(0)) add_indicator(1);
    if (critter_dude_flag_test(3)) add_indicator(2);
    if (critter_dude_flag_test(4)) add_indicator(0);
    if (critter_poison_level(obj_dude) > 0) add_indicator(3);
    // A level of exactly 65 shows no box yet.
    if (critter_radiation_level(obj_dude) > 65) add_indicator(4);
    int count = 0;
    while (count < kIndicatorCount && g_bar.indicator_slots[count] != -1) ++count;
    // The tests above run in another order than the table: with the first three set the slots hold
    // 1, 2, 0 and become 0, 1, 2. Only the filled part is sorted, as the -1 entries would
    // otherwise move to the front.
    std::sort(g_bar.indicator_slots, g_bar.indicator_slots + count);
    remove_indicator_window();
    if (count == 0) return 0;
    const int width = kIndicatorStep * count;
    g_bar.indicator_window =
        win_add(0, kIndicatorY, width, kIndicatorHeight, color_rgb555_to_index(0), 0);
    if (g_bar.indicator_window == -1) return 0;
    unsigned char* buffer = win_get_buf(g_bar.indicator_window);
    for (int i = 0; i < count; ++i) {
        const Indicator& indicator = g_indicators[g_bar.indicator_slots[i]];
        if (indicator.image.empty()) continue;
        Picture image;
        // Picture has no const form; the pixels are only read here, and the empty handle means
        // there is nothing to unlock.
        image.pixels = const_cast<unsigned char*>(indicator.image.data());
        image.width = kIndicatorWidth;
        image.height = kIndicatorHeight;
        // Neighbouring boxes overlap by three pixels.
        if (i == 0) {
            // The first box loses its three left columns at the window's edge and fills columns 0
            // to 126. The second starts at 127 - 3 = 124 and ends at 253, the last column of a
            // window for two boxes.
            blit_clipped(image, 3, 0, kIndicatorStep, kIndicatorHeight, buffer, width,
                         kIndicatorHeight, 0, 0, true);
        } else {
            blit_clipped(image, 0, 0, kIndicatorWidth, kIndicatorHeight, buffer, width,
                         kIndicatorHeight, kIndicatorStep * i - 3, 0, true);
        }
    }
    win_refresh(g_bar.indicator_window);
    return count;
}

// Returns the earlier setting, so a caller can turn the indicators on for a while and then restore
// it.
int intface_indicators_show() {
    const int was = g_bar.indicators_on;
    g_bar.indicators_on = 1;
    intface_update_indicators();
    return was;
}

int intface_indicators_hide() {
    const int was = g_bar.indicators_on;
    g_bar.indicators_on = 0;
    intface_update_indicators();
    return was;
}

// ---- hand slots ------------------------------------------------------

int intface_refresh_hands(int animate, int left_action, int right_action) {
    // Reads both hands again. A slot whose item has not changed keeps its action and hit modes;
    // only what may change with the player's state is updated. An empty hand always goes the long
    // way, so its unarmed modes follow the current skill and stats and its action returns to
    // primary.
    if (!exists()) return -1;
    // Without animation the button is redrawn at once, instead of waiting for the hand sequence in
    // its event loop.
    if (map_processing_paused()) animate = 0;
    // Taken before the loop overwrites the slots, to tell afterwards whether the active hand's
    // item has changed.
    const ObjectHandle before = active_slot().item;
    const int actions[2] = {left_action, right_action};
    for (int s = 0; s < 2; ++s) {
        IntfaceHandSlot& slot = g_bar.slots[s];
        Object* item = hand_item(s);
        if (g_bar.slots_read && item != nullptr && obj_from_handle(slot.item) == item) {
            slot.unusable = item_weapon_unusable_crippled(item) != 0;
            slot.inventory_fid = item_inventory_fid(item);
            continue;
        }
        slot.item = item != nullptr ? obj_handle(item) : kObjectHandleNone;
        if (item != nullptr) {
            slot.unusable = item_weapon_unusable_crippled(item) != 0;
            slot.primary_hit_mode = s == 0 ? kHitModeLeftPrimary : kHitModeRightPrimary;
            slot.secondary_hit_mode = s == 0 ? kHitModeLeftSecondary : kHitModeRightSecondary;
            slot.is_weapon = item_type_of(item) == kItemWeapon;
            const int given = actions[s];
            // Anything outside the range, such as the usual -1, picks the default. Requested
            // actions count only for a newly read item, not for one already in the slot or for an
            // empty hand.
            if (given >= kIntfaceItemUse && given <= kIntfaceItemReload) {
                slot.action = given;
            } else {
                slot.action = slot.is_weapon ? kIntfaceItemPrimary : kIntfaceItemUse;
            }
            slot.inventory_fid = item_inventory_fid(item);
        } else {
            slot.unusable = 0;
            // Bare hands count as a weapon, so cycling and attacking work for them too. Code that
            // sees is_weapon set must therefore still expect a null item.
            slot.is_weapon = 1;
            slot.action = kIntfaceItemPrimary;
            slot.inventory_fid = -1;
            slot.primary_hit_mode = unarmed_mode(s, 0);
            slot.secondary_hit_mode = unarmed_mode(s, 1);
        }
    }
    g_bar.slots_read = true;
    if (animate && active_slot().item != before) {
        // Bits 12 to 15 of the figure's fid hold the weapon code it is drawn with now, which is
        // still the old one at this point.
        const int old_code = obj_dude != nullptr ? (obj_dude->fid >> 12) & 0xF : 0;
        intface_animate_hand_change(old_code, weapon_code_of(slot_item(g_bar.active_hand)));
    } else {
        intface_redraw_item_button();
    }
    return 0;
}

int intface_get_item_actions(int* left_action, int* right_action) {
    if (left_action != nullptr) *left_action = g_bar.slots[0].action;
    if (right_action != nullptr) *right_action = g_bar.slots[1].action;
    return 0;
}

int intface_get_current_hand() { return g_bar.active_hand; }

// A result of 0 means that the bar exists, not that something is held: check the object for null.
int intface_get_current_item(Object** out) {
    if (!exists()) return -1;
    if (out != nullptr) *out = slot_item(g_bar.active_hand);
    return 0;
}

int intface_get_hit_mode(int* hit_mode, int* aimed) {
    if (!exists()) return -1;
    int mode = -1, is_aimed = 0;
    // Also -1 when the chosen action is use or reload; the caller's variables are then left alone.
    if (!slot_attack(active_slot(), &mode, &is_aimed)) return -1;
    if (hit_mode != nullptr) *hit_mode = mode;
    if (aimed != nullptr) *aimed = is_aimed;
    return 0;
}

int intface_switch_hand(int animate) {
    if (!exists()) return -1;
    // Neither slot is read again here; the button simply shows the other slot as
    // intface_refresh_hands last left it.
    g_bar.active_hand = 1 - g_bar.active_hand;
    if (animate) {
        const int old_code = obj_dude != nullptr ? (obj_dude->fid >> 12) & 0xF : 0;
        intface_animate_hand_change(old_code, weapon_code_of(slot_item(g_bar.active_hand)));
    } else {
        intface_redraw_item_button();
    }
    const int mode = gmouse_get_mode();
    // The attack and use-on modes were chosen for the item in the other hand, so the mouse goes
    // back to moving.
    if (mode == kModeAttack || mode == kModeUseOn) gmouse_set_mode(kModeMove);
    return 0;
}

int intface_cycle_item_action() {
    if (!exists()) return -1;
    IntfaceHandSlot& slot = active_slot();
    if (!slot.is_weapon) return 0;
    Object* item = slot_item(g_bar.active_hand);
    const int start = slot.action;
    int action = start;
    // Tries the actions after the current one, going from reload round to primary. Primary is
    // accepted without a test, so the search ends there at the latest, and if it comes back to
    // where it began nothing is redrawn.
    for (int step = 0; step < 6; ++step) {
        action = action >= kIntfaceItemReload ? kIntfaceItemPrimary : action + 1;
        bool accepted = false;
        // For an empty hand, unarmed_mode falls back to the plain punch or kick when no special
        // move is open to the player, so there is no distinct second attack to offer.
        const bool secondary_ok =
            slot.secondary_hit_mode != kHitModePunch && slot.secondary_hit_mode != kHitModeKick &&
            item_weapon_attack_type(item, slot.secondary_hit_mode) != kAttackTypeNone;
        switch (action) {
            case kIntfaceItemPrimary:
                accepted = true;
                break;
            case kIntfaceItemPrimaryAimed:
                accepted = item_hit_mode_can_aim(obj_dude, slot.primary_hit_mode) != 0;
                break;
            case kIntfaceItemSecondary:
                accepted = secondary_ok;
                break;
            case kIntfaceItemSecondaryAimed:
                accepted =
                    secondary_ok && item_hit_mode_can_aim(obj_dude, slot.secondary_hit_mode) != 0;
                break;
            case kIntfaceItemReload:
                // A full weapon skips reload, and so does an empty hand, which has nothing to
                // load.
                accepted = item != nullptr && item_ammo_capacity(item) != item_ammo_quantity(item);
                break;
            default:
                break;
        }
        if (accepted) break;
    }
    if (action != start) {
        slot.action = action;
        intface_redraw_item_button();
    }
    return 0;
}

void intface_activate_item() {
    if (!exists() || obj_dude == nullptr) return;
    IntfaceHandSlot& slot = active_slot();
    Object* item = slot_item(g_bar.active_hand);
    // A reference into the player's own combat data, so assigning to it spends the points
    // directly.
    int& points = obj_dude->data.critter.combat.action_points;
    if (slot.is_weapon && slot.action == kIntfaceItemReload) {
        if (in_combat()) {
            const int cost = item_use_ap_cost(
                obj_dude, g_bar.active_hand == 0 ? kHitModeLeftReload : kHitModeRightReload, 0);
            if (cost > points) return;
            // Points are spent only when ammunition was really moved; a reload that does nothing
            // costs nothing.
            if (intface_reload_weapon() == 0) {
                points = std::max(0, points - cost);
                intface_update_action_points(points, combat_free_move);
            }
        } else {
            intface_reload_weapon();
        }
        return;
    }
    // Includes bare hands. This only puts the mouse into attack mode, and no points are taken
    // here; outside combat it also starts one.
    if (slot.is_weapon) {
        gmouse_set_cursor_shape(kCursorAttack);
        gmouse_set_mode(kModeAttack);
        if (!in_combat()) combat_run(nullptr);
        return;
    }
    if (slot_can_use_on(item)) {
        gmouse_set_cursor_shape(kCursorUseOn);
        gmouse_set_mode(kModeUseOn);
        return;
    }
    if (item != nullptr && obj_action_can_use(item)) {
        if (in_combat()) {
            // Worked out before the item is applied, because intface_refresh_hands may rewrite the
            // slot this hit mode comes from.
            const int cost = item_use_ap_cost(obj_dude, slot.primary_hit_mode, 0);
            if (cost > points) return;
            obj_apply_inventory_item(obj_dude, item);
            intface_refresh_hands(0, -1, -1);
            points = std::max(0, points - cost);
            intface_update_action_points(points, combat_free_move);
        } else {
            obj_apply_inventory_item(obj_dude, item);
            intface_refresh_hands(0, -1, -1);
        }
    }
}

int intface_update_ammo_bar() {
    if (!exists()) return -1;
    const IntfaceHandSlot& slot = active_slot();
    Object* item = slot_item(g_bar.active_hand);
    // Stays 0 for an empty hand or an item without ammunition or charges, and the bar is still
    // drawn, which clears the one left by the previous item.
    int level = 0;
    if (item != nullptr) {
        if (slot.is_weapon && item_ammo_capacity(item) > 0) {
            level = ammo_level(item_ammo_quantity(item), item_ammo_capacity(item));
        } else if (item_type_of(item) == kItemMisc && item_misc_max_charges(item) > 0) {
            level = ammo_level(item_misc_charges(item), item_misc_max_charges(item));
        }
    }
    draw_ammo_bar(kAmmoX, level);
    return 0;
}

namespace {

// The item button's pictures for the look: the slot's background, the
// action's labels and cost, and the item's own picture.
void compose_item_pictures(const ItemLook& look) {
    // Each composition starts again from a full background, as overlays are drawn straight into
    // the two buffers. A slot marked unusable gets the same background for both pictures, with no
    // label or cost.
    if (look.unusable) {
        blit_clipped(g_bar.item_unusable, 0, 0, kItemWidth, kItemHeight, g_bar.item_normal,
                     kItemWidth, kItemHeight, 0, 0, false);
        blit_clipped(g_bar.item_unusable, 0, 0, kItemWidth, kItemHeight, g_bar.item_pressed,
                     kItemWidth, kItemHeight, 0, 0, false);
    } else {
        blit_clipped(g_bar.item_up, 0, 0, kItemWidth, kItemHeight, g_bar.item_normal, kItemWidth,
                     kItemHeight, 0, 0, false);
        blit_clipped(g_bar.item_down, 0, 0, kItemWidth, kItemHeight, g_bar.item_pressed, kItemWidth,
                     kItemHeight, 0, 0, false);
        if (look.reload) overlay_art(kArtReload, 181, 7, true, false);
        if (look.aimed) overlay_art(kArtAimed, 181, 60, true, true);
        // Uses the same corner as the reload label above, but the two never meet: a reload look
        // leaves label at -1.
        if (look.label != -1) overlay_art(look.label, 181, 7, true, false);
        draw_cost(look.cost);
    }
    if (look.inventory_fid != -1) {
        Picture pic;
        pic.pixels =
            art_lock_frame_data_and_size(look.inventory_fid, &pic.handle, &pic.width, &pic.height);
        if (pic.pixels != nullptr) {
            // Centred and drawn last, so over the labels. A 60 by 40 picture lands at (64, 13) on
            // the normal button.
            overlay(pic, (kItemWidth - pic.width) / 2, (kItemHeight - pic.height) / 2,
                    kLightPressedItem);
            unlock_picture(&pic);
        }
    }
}

// Within a whole-bar redraw, an enabled item button whose pictures keep what
// they show: enabling it would only put its area on the screen, which the
// window's refresh ending the redraw does again with the same picture; and
// copying its picture into the window can wait for that refresh.
bool item_button_stands_as_is() {
    if (!g_bar.deferring) return false;
    const Button* b = win_find_button(g_bar.item_button, nullptr);
    return b != nullptr && (b->flags & kButtonDisabled) == 0 &&
           b->normal_image == g_bar.item_normal && b->pressed_image == g_bar.item_pressed &&
           b->hover_image == nullptr;
}

}  // namespace

// Shows the active slot as it stands, without reading the hand again. It first describes the
// wanted picture as an ItemLook and composes only if that differs from the last one, so repeated
// calls are cheap.
int intface_redraw_item_button() {
    if (!exists()) return -1;
    const IntfaceHandSlot& slot = active_slot();
    Object* item = slot_item(g_bar.active_hand);
    ItemLook look;
    look.valid = true;
    look.unusable = slot.unusable;
    look.inventory_fid = slot.inventory_fid;
    if (!slot.unusable) {
        if (slot.is_weapon) {
            int hit_mode = -1, aimed = 0;
            // A reload has no attack mode, so hit_mode stays -1, the attack branch below is
            // skipped, and its cost comes from the reload mode of the hand in use.
            if (!slot_attack(slot, &hit_mode, &aimed) && slot.action == kIntfaceItemReload) {
                look.reload = true;
                look.cost = item_use_ap_cost(
                    obj_dude, g_bar.active_hand == 0 ? kHitModeLeftReload : kHitModeRightReload, 0);
            }
            look.aimed = aimed != 0;
            if (hit_mode != -1) {
                look.cost = item_weapon_ap_cost(obj_dude, hit_mode, aimed);
                look.label = label_for(item_hit_mode_animation(obj_dude, hit_mode), hit_mode);
            }
        } else {
            if (slot_can_use_on(item)) {
                look.label = kArtUseOn;
            } else if (item != nullptr && obj_action_can_use(item)) {
                look.label = kArtUse;
            }
            if (look.label != -1) look.cost = item_use_ap_cost(obj_dude, slot.primary_hit_mode, 0);
        }
    }
    // The pictures are the bar's own: as they were composed they still are.
    const bool recompose = !(look == g_item_look);
    const bool as_is = !recompose && !slot.unusable && item_button_stands_as_is();
    if (!as_is) button_enable(g_bar.item_button);
    if (recompose) {
        compose_item_pictures(look);
        g_item_look = look;
    }
    if (!g_bar.initialising) {
        // Drawn on every call, even if the look is unchanged, because the ammunition count is no
        // part of ItemLook.
        intface_update_ammo_bar();
        // The button draws whichever picture it shows now into the window.
        if (as_is) {
            g_bar.item_copy_held = true;
        } else {
            button_set_images(g_bar.item_button, g_bar.item_normal, g_bar.item_pressed, nullptr, 0);
        }
        refresh(kItemX, kItemY, kItemX + kItemWidth, kItemY + kItemHeight);
        // Done last, as the button was enabled above to take its new pictures.
        if (slot.unusable) button_disable(g_bar.item_button);
    }
    return 0;
}

// Loads the active weapon as far as the ammunition goes and returns 0 only if at least one
// transfer was made.
int intface_reload_weapon() {
    if (!exists() || obj_dude == nullptr) return -1;
    Object* item = slot_item(g_bar.active_hand);
    if (item == nullptr) return -1;
    int reloads = 0;
    // Each call moves ammunition from one box; a weapon that stops taking
    // more gives -1. The bound only guards against a reload that never ends.
    for (int i = 0; i < 10000 && item_weapon_reload_from(obj_dude, item) != -1; ++i) ++reloads;
    // When the action was reload, this moves it to primary, the next in the ring.
    intface_cycle_item_action();
    // Needed besides the cycling, which redraws only on a change of action: this always redraws,
    // and so brings the ammunition bar up to date.
    intface_refresh_hands(0, -1, -1);
    if (reloads == 0) return -1;
    const char* name = gsound_build_weapon_sfx_name(0, item, kHitModeRightPrimary, nullptr);
    if (name != nullptr) gsound_play_sfx_file(name);
    return 0;
}

// Queues the whole change as one sequence: put the old weapon away, redraw the button, take the
// new one out, clear the flag. It then blocks until that has played. A code of 0 on either side
// leaves that half out.
int intface_animate_hand_change(int old_weapon_code, int new_weapon_code) {
    if (!exists() || obj_dude == nullptr) return -1;
    // Set before the sequence is built; set after anim_end, it could overwrite a callback that had
    // already cleared it, and the wait below would not end.
    g_bar.hand_animation_running = 1;
    anim_clear_object(obj_dude);
    if (anim_begin(kAnimBeginReserved) == -1) {
        g_bar.hand_animation_running = 0;
        return -1;
    }
    // Light falls back to 4 while the hands change, and is raised again further down only for an
    // item with a larger radius.
    anim_register_set_light(obj_dude, 4, 0);
    if (old_weapon_code != 0) {
        const char* sound = gsound_build_char_sfx_name(obj_dude, kAnimPutAway, 0);
        if (sound != nullptr) anim_register_play_sfx(obj_dude, sound, 0);
        anim_register_animate(obj_dude, kAnimPutAway, 0);
    }
    anim_register_call_always(nullptr, nullptr, redraw_item_button_call, -1);
    Object* item = slot_item(g_bar.active_hand);
    if (item != nullptr && item->light_radius > 4)
        anim_register_set_light(obj_dude, item->light_radius, 0);
    if (new_weapon_code != 0) {
        anim_register_take_out_weapon(obj_dude, new_weapon_code, -1);
    } else {
        // With no weapon to take out, the figure keeps its low 12 bits and gets a fid without a
        // weapon code, facing the same way.
        const int fid =
            art_id(kArtTypeCritters, obj_dude->fid & 0xFFF, 0, 0, obj_dude->rotation + 1);
        anim_register_set_fid(obj_dude, fid, -1);
    }
    anim_register_call_always(nullptr, nullptr, hand_animation_done, -1);
    if (anim_end() == -1) {
        g_bar.hand_animation_running = 0;
        return -1;
    }
    // Remembered so that a bar which was already disabled is not switched on by the end of the
    // animation.
    const int was_enabled = g_bar.enabled;
    intface_disable();
    gmouse_disable(0);
    gmouse_set_cursor_shape(kCursorWait);
    while (g_bar.hand_animation_running && !game_loop_exit) input_get_event();
    gmouse_set_cursor_shape(0);
    gmouse_enable();
    if (was_enabled) intface_enable();
    return 0;
}

// Gives a pointer to the live slot, or null for any number but 0 and 1. What it shows changes with
// the next refresh of the hands, so copy it if the old values matter.
const IntfaceHandSlot* intface_hand_slot(int slot) {
    if (slot < 0 || slot > 1) return nullptr;
    return &g_bar.slots[slot];
}
