/*
 * Carries the player's side of an attack, from the check that allows it to the sentences that
 * report it, and colours the outlines of possible targets. combat_check_attack gives one verdict
 * that both the attack and the hit-chance query act on. An allowed attack starts a fight through
 * combat_run or, if one is running, goes to combat_attack, with the called-shot window in between
 * when the shot is aimed. That window and its drawing helper share g_shot_window and
 * g_shot_target, which are set while it is open. Reports are built from message numbers, a base
 * for the subject plus an offset for the event.
 */
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/art.h"
#include "game/combat_internal.h"
#include "game/config.h"
#include "game/critter.h"
#include "game/gconfig.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "game/item.h"
#include "game/main.h"
#include "game/map.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/perk.h"
#include "game/stat.h"
#include "game/tile.h"
#include "plib/blit.h"
#include "plib/color.h"
#include "plib/debug.h"
#include "plib/input.h"
#include "plib/text.h"
#include "plib/zeb/button.h"
#include "plib/zeb/win.h"

namespace {

// The kMsg values are numbers in combat_message_file; the rest are perk, gender, outline, sound,
// key and font values. kMsgYou and kMsgYouFemale lie 50 apart, like the player bases 500 and 550
// in subject_of.
enum {
    kMsgNoActionPoints = 100,
    kMsgNoAmmo = 101,
    kMsgOutOfRange = 102,
    kMsgBlocked = 104,
    kMsgArmsCrippled = 105,
    kMsgTwoHandedCrippled = 106,
    kMsgTooWeak = 107,
    kMsgAnd = 108,
    kMsgYou = 506,
    kMsgYouFemale = 556,
    kPerkWeaponHandling = 106,
    kGenderFemale = 1,
    kOutlineRed = 1,
    kOutlineTeam = 8,
    kOutlineOutOfSight = 32,
    kWeaponSfxOutOfAmmo = 2,
    kKeyEscape = 27,
    kShotFont = 101,
};

bool in_combat() { return (combat_state & kCombatStateRunning) != 0; }
bool is_critter(const Object* obj) {
    return obj != nullptr && pid_type(obj->pid) == kPidTypeCritter;
}
// Reads the critter data directly, so the caller must know that obj is a critter; alive_critter
// makes that test first.
bool is_dead(const Object* obj) {
    return (obj->data.critter.combat.damage_flags & kDamageDead) != 0;
}
bool is_female(Object* obj) { return stat_value(obj, kStatGender) == kGenderFemale; }

// A missing text becomes an empty string, so callers can append the result to a std::string or
// scan it without a null test.
const char* msg(int number) {
    const char* text = message_text(&combat_message_file, number);
    return text != nullptr ? text : "";
}

const char* name_of(Object* obj) {
    const char* name = obj != nullptr ? obj_get_name(obj) : nullptr;
    return name != nullptr ? name : "";
}

// The number of conversions of a message text, so that a text may use any
// leading part of the values a sentence offers; what it then takes is
// checked by the formatter.
size_t conversions(const char* text) {
    size_t count = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at != '%') continue;
        if (at[1] == '%') {
            ++at;
        } else {
            ++count;
        }
    }
    return count;
}

// Fills the message with a name, a second text and a number, in the order
// the kinds name them ('s' name, 't' second text, 'd' number).
std::string fill(int number, const char* kinds, const char* name, const char* second = "",
                 int value = 0) {
    const char* text = msg(number);
    // Cuts the kinds down to what the text really uses. With kinds "std" and a text holding two
    // conversions, want is "st" and format becomes "ss", so the number is dropped. This lets
    // callers offer a damage value to texts that mention just the name.
    std::string want(kinds, std::min(std::strlen(kinds), conversions(text)));
    std::string format;
    char out[512];
    // The formatter knows two kinds; the second text is a text too.
    for (char& c : want) format += c == 't' ? 's' : c;
    // Texts are collected in the order they appear in want. There is room for two, so kinds must
    // not name more than two of 's' and 't' together.
    const char* args_s[2] = {nullptr, nullptr};
    int s_count = 0;
    for (char c : want) {
        if (c == 's') args_s[s_count++] = name;
        if (c == 't') args_s[s_count++] = second;
    }
    if (format == "s") {
        message_format(out, sizeof out, text, "s", args_s[0]);
    } else if (format == "ss") {
        message_format(out, sizeof out, text, "ss", args_s[0], args_s[1]);
    } else if (format == "sd") {
        message_format(out, sizeof out, text, "sd", args_s[0], value);
    } else if (format == "ssd") {
        message_format(out, sizeof out, text, "ssd", args_s[0], args_s[1], value);
    } else if (format == "d") {
        message_format(out, sizeof out, text, "d", value);
    } else {
        message_format(out, sizeof out, text, "");
    }
    return out;
}

void print(const std::string& line) { monitor_print(line.c_str()); }

// The "you" text and the sentence base of a subject.
struct Subject {
    // 500 for a male player, 550 for a female one, 600 for another critter and 700 for a female
    // one. The same offset means the same event in each block: offset 13 is 513, 563, 613 or 713.
    int base;
    std::string name;
};

Subject subject_of(Object* critter) {
    if (critter == obj_dude) {
        const bool female = is_female(obj_dude);
        return {female ? 550 : 500, msg(female ? kMsgYouFemale : kMsgYou)};
    }
    return {is_female(critter) ? 700 : 600, name_of(critter)};
}

// Builds the tail of a sentence, without the closing full stop, from the effect bits. The text of
// bit j has the number base + j, so bit 3 on a male critter other than the player is 303.
std::string effects_text(uint32_t flags, Object* critter) {
    std::string text;
    if (flags == 0) return text;
    int base;
    if (critter == obj_dude) {
        base = is_female(critter) ? 250 : 200;
    } else {
        base = is_female(critter) ? 400 : 300;
    }
    // Death outranks the other effects: a crippling blow that also kills reports the death alone.
    if ((flags & kDamageDead) != 0) {
        text += msg(kMsgAnd);
        text += msg(base + 7);
        return text;
    }
    int bits[32];
    int count = 0;
    for (int j = 0; j < 32; ++j) {
        // Without this skip, a plain hit would look for an effect text at base + 8.
        if (j == 8 || j == 9) continue;  // hit and critical are no effects
        if ((flags & (1u << j)) != 0) bits[count++] = j;
    }
    for (int i = 0; i < count; ++i) {
        // The joining text kMsgAnd goes before the last effect, even when it is the sole one, and
        // commas before the others. Bits 2 and 5 give a comma, text 2, the joining text, text 5.
        // If just bits 8 and 9 were set, count is 0 and the tail stays empty.
        if (i + 1 < count) {
            text += ", ";
        } else {
            text += msg(kMsgAnd);
        }
        text += msg(base + bits[i]);
    }
    return text;
}

// The sentence for damage without a named body part. Zero and one have texts of their own, so the
// general text at offset 13 can assume a number of two or more. The caller adds the effects and
// the full stop.
std::string hit_line(Object* critter, int damage) {
    const Subject s = subject_of(critter);
    if (damage <= 0) return fill(s.base + 27, "s", s.name.c_str());
    if (damage == 1) return fill(s.base + 23, "s", s.name.c_str());
    return fill(s.base + 13, "sd", s.name.c_str(), "", damage);
}

bool alive_critter(Object* obj) { return is_critter(obj) && !is_dead(obj); }

int target_highlight_pref() {
    int value = 2;
    config_get_int(&game_config, "preferences", "target_highlight", &value);
    return value;
}

// The preference as last seen by combat_highlight_pref_refresh, which compares it with the
// configured value to notice a change.
int g_highlight_pref = 2;

// Visits the combatants during a fight, and otherwise the critters on the current elevation. The
// combatant list is passed on unfiltered, so visit must cope with dead ones and with the player.
void for_each_target(void (*visit)(Object*)) {
    if (in_combat()) {
        int total = 0;
        Object** list = combat_combatants(nullptr, nullptr, &total);
        for (int i = 0; i < total && list != nullptr; ++i) visit(list[i]);
        return;
    }
    // The search keeps its position outside this loop, since the next call takes no argument;
    // visit must therefore not start an object search of its own.
    for (Object* obj = obj_find_first_at_elevation(map_elevation); obj != nullptr;
         obj = obj_find_next_at_elevation()) {
        if (is_critter(obj)) visit(obj);
    }
}

// ---- the called-shot window --------------------------------------------

struct ShotRow {
    int location;
    int left;
    int y;
};

// The index is the row number used in the window's event codes, while location is what the caller
// receives: picking row 1 yields location 6. Rows 0 to 3 form the left column and 4 to 7 the
// right. Text, digits and buttons are placed at fixed offsets from y, so they move together.
constexpr ShotRow kRows[] = {
    {0, 1, 122}, {6, 1, 188}, {2, 1, 251}, {4, 1, 316},
    {3, 0, 122}, {7, 0, 188}, {1, 0, 251}, {5, 0, 316},
};

// Both are set by combat_called_shot_window and reset when it closes; draw_row_name relies on
// them.
int g_shot_window = -1;
Object* g_shot_target = nullptr;

void draw_row_name(int row, bool highlighted) {
    unsigned char* buffer = win_get_buf(g_shot_window);
    if (buffer == nullptr) return;
    const int pitch = win_get_width(g_shot_window);
    const char* name = combat_location_name(g_shot_target, kRows[row].location);
    if (name[0] == '\0') return;
    const int old_font = text_get_font();
    text_set_font(kShotFont);
    const int width = text_string_width(name);
    // Left names start at column 74, right names end at column 431: a name 50 pixels wide on the
    // right starts at 381. The position does not depend on highlighted, so a hover repaints the
    // name in place.
    const int x = kRows[row].left ? 74 : 431 - width;
    const int y = kRows[row].y - 86;
    const int colour =
        color_rgb555_to_index(highlighted ? (31 << 10) | (31 << 5) : (20 << 10) | (20 << 5) | 10);
    // The drawing call gets a bare pointer into the buffer, so a name that would not fit is left
    // out instead of being written past the edges.
    if (x >= 0 && y >= 0 && x + width <= pitch &&
        y + text_line_height() <= win_get_height(g_shot_window)) {
        text_draw_string(buffer + y * pitch + x, name, width, pitch, colour);
    }
    text_set_font(old_font);
    const Rect r = {std::max(0, x), y, std::max(0, x) + width, y + text_line_height()};
    win_refresh_rect(g_shot_window, &r);
}

// Draws two glyphs from a strip in which the digits 0 to 9 are 9 pixels wide and lie side by side.
// A chance of 47 copies from columns 36 and 63. The strip must be at least 17 rows high, which the
// caller checks; columns beyond its width are skipped here.
void draw_chance(unsigned char* buffer, int pitch, const unsigned char* digits, int digits_width,
                 int x, int y, int chance) {
    auto glyph = [&](int source_x, int width, int at) {
        for (int row = 0; row < 17; ++row) {
            for (int col = 0; col < width; ++col) {
                if (source_x + col < digits_width) {
                    buffer[(y + row) * pitch + at + col] =
                        digits[row * digits_width + source_x + col];
                }
            }
        }
    };
    // A negative chance has no digits; the glyph at column 108 is drawn twice in their place.
    if (chance < 0) {
        glyph(108, 6, x);
        glyph(108, 6, x + 9);
        return;
    }
    // There is room for two digits, so 100 is shown as 99.
    chance = std::min(chance, 99);
    glyph(9 * (chance / 10), 9, x);
    glyph(9 * (chance % 10), 9, x + 9);
}

}  // namespace

// ---- the verdicts ----------------------------------------------------

int combat_check_attack(Object* attacker, Object* target, int hit_mode, int aimed) {
    // The tests run in a fixed order and the first that fails is the verdict, so a shot that is
    // both out of range and out of ammunition reports the range.
    if (attacker == nullptr) return kAttackCheckOutOfRange;
    // Without a target the distance counts as 1, and the tests for a dead target and a blocked
    // shot are skipped. That leaves a check of whether the attacker could attack at all.
    int distance = 1;
    int target_tile = -1;
    if (target != nullptr) {
        distance = obj_distance(attacker, target);
        target_tile = target->tile;
        if (is_critter(target) && is_dead(target)) return kAttackCheckTargetDead;
    }
    Object* item = item_hit_mode_item(attacker, hit_mode);
    // Arms matter just when the hit mode uses an item; an attack without one passes with both arms
    // crippled.
    if (item != nullptr && is_critter(attacker)) {
        const uint32_t flags = attacker->data.critter.combat.damage_flags;
        const bool left = (flags & kDamageCrippledLeftArm) != 0,
                   right = (flags & kDamageCrippledRightArm) != 0;
        if (left && right) return kAttackCheckArmsCrippled;
        if ((left || right) && item_weapon_is_two_handed(item))
            return kAttackCheckTwoHandedCrippled;
    }
    if (is_critter(attacker) && item_weapon_ap_cost(attacker, hit_mode, aimed) >
                                    attacker->data.critter.combat.action_points) {
        return kAttackCheckNoActionPoints;
    }
    const int range = item_weapon_range(attacker, hit_mode);
    if (range < distance) return kAttackCheckOutOfRange;
    // A capacity of 0 marks an item that holds no ammunition, which must not be reported as empty.
    if (item != nullptr && item_ammo_capacity(item) > 0 && item_ammo_quantity(item) == 0)
        return kAttackCheckNoAmmo;
    if (target != nullptr) {
        const int type = item_weapon_attack_type(item, hit_mode);
        // A melee attack with range 1 needs no clear line, but one that reaches two hexes or more
        // is tested like a shot.
        if ((type == kAttackTypeRanged || type == kAttackTypeThrown || range >= 2) &&
            combat_is_shot_blocked(attacker, attacker->tile, target_tile, target, nullptr) != 0) {
            return kAttackCheckBlocked;
        }
    }
    return kAttackCheckOk;
}

int combat_player_attack(Object* target) {
    // Returns -1 when nothing was started, be it a refused verdict or a cancelled window.
    // Otherwise the result is that of combat_attack, or 0 once combat_run has returned.
    if (target == nullptr || obj_dude == nullptr || (combat_state & kCombatStatePlayerMayAct) == 0)
        return -1;
    int hit_mode = -1, aimed = 0;
    if (intface_get_hit_mode(&hit_mode, &aimed) == -1) return -1;
    switch (combat_check_attack(obj_dude, target, hit_mode, aimed)) {
        case kAttackCheckOk:
            break;
        case kAttackCheckNoAmmo: {
            print(msg(kMsgNoAmmo));
            Object* weapon = item_hit_mode_item(obj_dude, hit_mode);
            const char* sound =
                gsound_build_weapon_sfx_name(kWeaponSfxOutOfAmmo, weapon, hit_mode, target);
            if (sound != nullptr) gsound_play_sfx_file(sound);
            return -1;
        }
        case kAttackCheckOutOfRange:
            print(msg(kMsgOutOfRange));
            return -1;
        case kAttackCheckNoActionPoints:
            print(fill(kMsgNoActionPoints, "d", "", "",
                       item_weapon_ap_cost(obj_dude, hit_mode, aimed)));
            return -1;
        case kAttackCheckTargetDead:
            return -1;
        case kAttackCheckBlocked:
            print(msg(kMsgBlocked));
            return -1;
        case kAttackCheckTwoHandedCrippled:
            print(msg(kMsgTwoHandedCrippled));
            return -1;
        case kAttackCheckArmsCrippled:
            print(msg(kMsgArmsCrippled));
            return -1;
        default:
            return -1;
    }
    if (in_combat()) {
        int location = kHitLocationUncalled;
        if (aimed) {
            // An unexpected value is logged and then treated as aimed.
            if (aimed != 1) debug_printf("Bad called shot value %d\n", aimed);
            // Cancelling the window leaves before combat_attack is called, so the attack is not
            // made.
            if (combat_called_shot_window(target, &location, hit_mode) == -1) return -1;
        }
        return combat_attack(obj_dude, target, hit_mode, location);
    }
    // Outside combat the click opens the fight instead of striking directly. The aimed setting has
    // counted towards the action point check by now, but it is not passed on and no window opens.
    CombatRequest request = {obj_dude, target, 0, 0, 0, 0, INT_MAX, 0, 0, 0};
    combat_run(&request);
    return 0;
}

int combat_player_to_hit(Object* target, int* percent) {
    int hit_mode = -1, aimed = 0;
    if (obj_dude == nullptr || intface_get_hit_mode(&hit_mode, &aimed) == -1) return 0;
    // Uses the same verdict as a real attack, so a chance is shown just when the click would be
    // accepted. On a return of 0, percent is left untouched.
    if (combat_check_attack(obj_dude, target, hit_mode, aimed) != kAttackCheckOk) return 0;
    const int chance =
        determine_to_hit(obj_dude, obj_dude->tile, target, kHitLocationUncalled, hit_mode, 1);
    if (percent != nullptr) *percent = chance;
    return 1;
}

const char* combat_location_name(Object* critter, int location) {
    if (critter == nullptr || location < 0 || location > kHitLocationUncalled) return "";
    const int alias = art_alias_num(critter->fid & 0xFFF);
    // Without an alias the number would fall into another kind's names.
    if (alias < 0) return "";
    // Ten numbers are set aside per alias: alias 3 with location 2 reads message 1032.
    const char* text = message_text(&combat_message_file, 1000 + 10 * alias + location);
    return text != nullptr ? text : "";
}

int combat_called_shot_window(Object* target, int* location, int hit_mode) {
    // Runs its own event loop until a row is picked or the window is dismissed. Returns 0 with
    // location written, or -1 with location untouched.
    if (target == nullptr || location == nullptr) return -1;
    // Something that is not a critter has no parts to choose from, so it is aimed at as a torso
    // without opening the window.
    if (!is_critter(target)) {
        *location = kHitLocationTorso;
        return 0;
    }
    CacheEntry* background_handle = nullptr;
    int bw = 0, bh = 0;
    unsigned char* background = art_lock_frame_data_and_size(
        art_id(kArtTypeInterface, 118, 0, 0, 0), &background_handle, &bw, &bh);
    if (background == nullptr) return -1;
    g_shot_window = win_add(68, 20, 504, 309, color_rgb555_to_index(0), kWinModal);
    if (g_shot_window == -1) {
        art_unlock(background_handle);
        return -1;
    }
    g_shot_target = target;
    unsigned char* buffer = win_get_buf(g_shot_window);
    // Clipped to the window's 504 by 309 pixels, so larger art cannot run past the buffer. The
    // pixels are copied, which is why the art can be unlocked right after.
    copy_rect(buffer, 504, background, bw, std::min(bw, 504), std::min(bh, 309));
    art_unlock(background_handle);
    art_draw_scaled_to_fit(
        art_id(kArtTypeCritters, target->fid & 0xFFF, 64, (target->fid >> 12) & 0xF, 1),
        buffer + 31 * 504 + 168, 170, 225, 504);

    CacheEntry* up_handle = nullptr;
    CacheEntry* down_handle = nullptr;
    int uw = 0, uh = 0, dw = 0, dh = 0;
    unsigned char* up =
        art_lock_frame_data_and_size(art_id(kArtTypeInterface, 8, 0, 0, 0), &up_handle, &uw, &uh);
    unsigned char* down =
        art_lock_frame_data_and_size(art_id(kArtTypeInterface, 9, 0, 0, 0), &down_handle, &dw, &dh);
    // button_add receives the images without their width, so they are used just when they match
    // the button's 15 columns and have at least its 16 rows. Otherwise the button is left out, and
    // Escape still closes the window.
    if (up != nullptr && down != nullptr && uw == 15 && dw == 15 && uh >= 16 && dh >= 16) {
        button_add(g_shot_window, 210, 268, 15, 16, -1, -1, -1, kKeyEscape, up, down, nullptr,
                   kButtonTransparent);
    }

    CacheEntry* digits_handle = nullptr;
    int gw = 0, gh = 0;
    unsigned char* digits = art_lock_frame_data_and_size(art_id(kArtTypeInterface, 82, 0, 0, 0),
                                                         &digits_handle, &gw, &gh);
    for (int row = 0; row < 8; ++row) {
        const ShotRow& r = kRows[row];
        if (digits != nullptr && gh >= 17) {
            draw_chance(buffer, 504, digits, gw, r.left ? 33 : 453, r.y - 86,
                        combat_to_hit(obj_dude, target, r.location, hit_mode));
        }
        // A row sends row + 100 when the pointer enters, row + 200 when it leaves and the plain
        // row number when clicked; the event loop below tells them apart by these ranges.
        const int id = button_add(g_shot_window, r.left ? 33 : 341, r.y - 90, 128, 20, row + 100,
                                  row + 200, -1, row, nullptr, nullptr, nullptr, 0);
        (void)id;
        draw_row_name(row, false);
    }
    if (digits_handle != nullptr) art_unlock(digits_handle);
    win_refresh(g_shot_window);

    // Remembered so that the interface bar can be put back as it was: it is disabled again on the
    // way out if it was disabled on entry.
    const int was_enabled = intface_is_enabled();
    intface_enable();
    gmouse_disable(0);
    gmouse_set_cursor_shape(kGmouseShapeArrow);
    int result = -1;
    for (;;) {
        const int code = input_get_event();
        // Tested before the code is looked at, so quitting the game ends the loop like a cancel,
        // with result still -1.
        if (game_loop_exit) break;
        if (code == kKeyEscape) break;
        if (code >= 0 && code < 8) {
            result = kRows[code].location;
            break;
        }
        if (code >= 100 && code < 108) draw_row_name(code - 100, true);
        if (code >= 200 && code < 208) draw_row_name(code - 200, false);
    }
    gmouse_enable();
    if (!was_enabled) intface_disable();
    win_remove(g_shot_window);
    g_shot_window = -1;
    g_shot_target = nullptr;
    // The button was given pointers into this art, so the locks are held until the window and its
    // buttons are gone.
    if (up_handle != nullptr) art_unlock(up_handle);
    if (down_handle != nullptr) art_unlock(down_handle);
    if (result == -1) return -1;
    gsound_play_sfx_file("icsxxxx1");
    *location = result;
    return 0;
}

// ---- target outlines -------------------------------------------------

void combat_update_outline(Object* critter, int show) {
    // Brings one critter's outline in line with whether the player has a clear shot at it. Dead
    // critters, other objects and the player are left alone. show decides whether the outline is
    // visible; the colour is kept up to date either way.
    if (!alive_critter(critter) || critter == obj_dude || obj_dude == nullptr) return;
    const uint32_t colour = critter->outline & kOutlineColourMask;
    const bool on = critter->outline != 0 && (critter->outline & kOutlineOff) == 0;
    // Acts just on a real change of visibility, so repeated calls with the same show do nothing.
    auto show_or_hide = [&] {
        if (show && !on) obj_turn_on_outline(critter, nullptr);
        if (!show && on) obj_turn_off_outline(critter, nullptr);
    };
    if (combat_is_shot_blocked(obj_dude, obj_dude->tile, critter->tile, critter, nullptr) == 0) {
        // Either colour already stands for a clear shot, so the outline is kept and the team is
        // not compared again.
        if (colour == kOutlineRed || colour == kOutlineTeam) {
            show_or_hide();
            return;
        }
        obj_clear_outline(critter, nullptr);
        const bool team = critter->data.critter.combat.team == obj_dude->data.critter.combat.team;
        obj_set_outline(critter, team ? kOutlineTeam : kOutlineRed, nullptr);
        if (show) {
            obj_turn_on_outline(critter, nullptr);
        } else {
            obj_turn_off_outline(critter, nullptr);
        }
        return;
    }
    // A perception of 6 gives 30 hexes, or 15 for a critter drawn with kObjectRenderCyan. A
    // blocked critter within this distance gets the out-of-sight colour; beyond it, a red or team
    // outline is removed.
    int range = 5 * stat_value(obj_dude, kStatPerception);
    if ((critter->flags & kObjectRenderCyan) != 0) range /= 2;
    const bool in_view = obj_distance(critter, obj_dude) <= range;
    if (colour != kOutlineOutOfSight) {
        obj_clear_outline(critter, nullptr);
        if (in_view) {
            obj_set_outline(critter, kOutlineOutOfSight, nullptr);
            if (show) {
                obj_turn_on_outline(critter, nullptr);
            } else {
                obj_turn_off_outline(critter, nullptr);
            }
        }
        return;
    }
    show_or_hide();
}

// Does nothing unless the preference is on and the mouse is in attack mode. The display is
// refreshed once after the loop, as the outline calls are given no rectangle to report back.
void combat_highlight_on() {
    if (target_highlight_pref() == 0 || gmouse_get_mode() != kGmouseModeAttack) return;
    for_each_target([](Object* c) {
        if (c != obj_dude) combat_update_outline(c, 1);
    });
    tile_refresh_display();
}

void combat_highlight_off() {
    if (in_combat()) {
        // During a fight the outlines are merely hidden and keep their colour, so
        // combat_update_outline can show them again. Outside combat they are removed altogether.
        for_each_target([](Object* c) { obj_turn_off_outline(c, nullptr); });
    } else {
        for_each_target([](Object* c) {
            obj_turn_off_outline(c, nullptr);
            obj_clear_outline(c, nullptr);
        });
    }
    tile_refresh_display();
}

void combat_highlight_pref_refresh() {
    const int value = target_highlight_pref();
    // Just a switch to or from 0 changes the screen; going from 1 to 2 is merely remembered.
    // Outside combat the new value is stored without drawing.
    if (value != g_highlight_pref && in_combat()) {
        if (value == 0) {
            combat_highlight_off();
        } else if (g_highlight_pref == 0) {
            g_highlight_pref = value;
            combat_highlight_on();
        }
    }
    g_highlight_pref = value;
}

// ---- the sentences of an attack ----------------------------------------

void combat_print_attack_messages(Attack* attack) {
    // Prints the report in order: weapon too heavy, wrong target struck, effect on the defender,
    // the attacker's miss or own injury, then the extras. The critters' own flags decide who is
    // still alive, so this must run before the attack's results are applied; otherwise a killing
    // blow would find its victim dead and go unreported.
    if (attack == nullptr || obj_dude == nullptr) return;
    Object* attacker = attack->attacker;
    Object* defender = attack->defender;
    // Whether the blow hit, and whether critically, is the attack's own
    // result, kept with the attacker's.
    const bool hit = (attack->attacker_flags & kDamageHit) != 0;

    if (attacker == obj_dude && attack->weapon != nullptr) {
        int minimum = item_weapon_min_strength(attack->weapon);
        // The perk lowers the requirement by 3: a weapon asking for strength 7 is then used
        // without complaint at 4.
        if (perk_rank(obj_dude, kPerkWeaponHandling) > 0) minimum -= 3;
        if (stat_value(obj_dude, kStatStrength) < minimum) print(msg(kMsgTooWeak));
    }

    // The sentence is about whoever the outcome befalls: the defender on a hit, the attacker on a
    // miss.
    Object* subject = hit ? defender : attacker;
    if (subject == nullptr) return;
    const bool female_player = is_female(obj_dude);
    const std::string you = msg(female_player ? kMsgYouFemale : kMsgYou);
    const Subject s = is_critter(subject) ? subject_of(subject) : Subject{600, name_of(subject)};

    // The blow landed on something other than what was aimed at. For a struck critter the sentence
    // names the victim, with a separate text if the player was the intended target; for an object
    // it names the attacker instead.
    if (hit && defender != nullptr && defender != attack->original_defender) {
        std::string line;
        if (is_critter(defender)) {
            if (attack->original_defender == obj_dude) {
                line = fill(s.base + 8, "s", s.name.c_str());
            } else {
                line = fill(s.base + 9, "st", s.name.c_str(), name_of(attack->original_defender));
            }
        } else if (attacker == obj_dude) {
            line = fill(female_player ? 565 : 515, "s", you.c_str());
        } else {
            line =
                fill(attacker != nullptr && is_critter(attacker) && is_female(attacker) ? 715 : 615,
                     "s", name_of(attacker));
        }
        print(line + ".");
    }

    if (hit && alive_critter(defender)) {
        std::string line;
        const bool critical = (attack->attacker_flags & kDamageCritical) != 0;
        const int damage = attack->defender_damage;
        const int location = attack->defender_hit_location;
        // These two locations use texts without a body part; the others pass the part's name as
        // the second value.
        if (location == kHitLocationTorso || location == kHitLocationUncalled) {
            if (critical) {
                // A critical for 10 on a male critter other than the player reads 620, for 1 it
                // reads 624 and for none 628. The last two may mention just the name, as fill
                // drops a number the text does not use.
                const int number = damage <= 0   ? s.base + 28
                                   : damage == 1 ? s.base + 24
                                                 : s.base + 20;
                line = fill(number, "sd", s.name.c_str(), "", damage);
            } else {
                line = hit_line(defender, damage);
            }
        } else {
            const char* part = combat_location_name(defender, location);
            int number;
            if (critical) {
                number = damage <= 0 ? s.base + 25 : damage == 1 ? s.base + 21 : s.base + 11;
            } else {
                number = damage <= 0 ? s.base + 26 : damage == 1 ? s.base + 22 : s.base + 12;
            }
            line = fill(number, "std", s.name.c_str(), part, damage);
        }
        int messages = 1;
        config_get_int(&game_config, "preferences", "combat_messages", &messages);
        // The critical's own text takes the place of the list of effects, so a death has to be
        // told in a line of its own. With the preference off, or no such text, effects_text covers
        // both.
        if (messages == 1 && critical && attack->critical_message_id != -1) {
            line += msg(attack->critical_message_id);
            if ((attack->defender_flags & kDamageDead) != 0) {
                print(line + ".");
                int death;
                if (defender == obj_dude) {
                    // The same numbers effects_text reaches as base + 7, here without the joining
                    // text because the line starts with the name.
                    death = female_player ? 257 : 207;
                } else {
                    death = is_female(defender) ? 407 : 307;
                }
                print(s.name + " " + msg(death));
            } else {
                print(line + ".");
            }
        } else {
            line += effects_text(attack->defender_flags, defender);
            print(line + ".");
        }
    }

    if (alive_critter(attacker)) {
        const Subject a = subject_of(attacker);
        const bool critical_miss = !hit && (attack->attacker_flags & kDamageCritical) != 0;
        if (!hit) {
            const int damage = attack->attacker_damage;
            // An ordinary miss uses offset 15. A critical miss picks its text by the damage the
            // attacker took: none 14, one point 33, more 34.
            int number = a.base + 15;
            if (critical_miss)
                number = damage <= 0 ? a.base + 14 : damage == 1 ? a.base + 33 : a.base + 34;
            print(fill(number, "sd", a.name.c_str(), "", damage) + ".");
        }
        // The critical-miss sentence already carries the attacker's damage, so this line is for
        // damage taken on a hit or an ordinary miss; without the test it would be told twice.
        if ((hit || !critical_miss) && attack->attacker_damage > 0) {
            print(hit_line(attacker, attack->attacker_damage) + ".");
        }
    }

    // Keeps the index within the extras arrays, whatever the count says.
    const int extras = std::clamp(attack->extras_count, 0, static_cast<int>(kAttackExtrasMax));
    for (int i = 0; i < extras; ++i) {
        Object* extra = attack->extras[i];
        // Skips empty slots, objects and critters already dead; the others get the plain damage
        // sentence with their effects, without a body part or critical text.
        if (!alive_critter(extra)) continue;
        print(hit_line(extra, attack->extras_damage[i]) +
              effects_text(attack->extras_flags[i], extra) + ".");
    }
}
