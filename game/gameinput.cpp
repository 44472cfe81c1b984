/*
 * Turns one input code from the game loop into an action: opening a screen, choosing a cursor
 * mode, scrolling the map, saving or loading. A code passes through a chain of filters in
 * game_handle_input: a requested dialogue, the mouse, the scroll edge, the interface bar's keys,
 * then the remaining keys. Bar keys are recognised by is_bar_key and carried out by
 * handle_bar_key, so the two must list the same keys. Almost no state is kept here; the work goes
 * to other modules, and what they share is the player object, the cursor mode and the
 * edge-scrolling flag.
 */
#include "game/gameinput.h"

#include <cstdio>
#include <cstring>

#include "game/actions.h"
#include "game/anim.h"
#include "game/automap.h"
#include "game/combat.h"
#include "game/dbox.h"
#include "game/editor.h"
#include "game/game.h"
#include "game/gdialog.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "game/inven.h"
#include "game/kor.h"
#include "game/lsgame.h"
#include "game/map.h"
#include "game/message.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/options.h"
#include "game/scripts.h"
#include "game/skilldex.h"
#include "game/tile.h"
#include "game/version.h"
#include "plib/color.h"
#include "plib/debug.h"
#include "plib/keyboard.h"
#include "plib/mouse.h"
#include "plib/screen.h"

namespace {

// The Ctrl codes are the letter's place in the alphabet, so Ctrl+L is 12. Function, Home and arrow
// keys lie above 255 and cannot be mistaken for a character.
enum Key {
    kKeyTab = 9,
    kKeyCtrlL = 12,
    kKeyCtrlP = 16,
    kKeyCtrlQ = 17,
    kKeyCtrlS = 19,
    kKeyCtrlV = 22,
    kKeyCtrlX = 24,
    kKeyEscape = 27,
    kKeyShift2 = 64,
    kKeyF1 = 315,
    kKeyF2 = 316,
    kKeyF3 = 317,
    kKeyF4 = 318,
    kKeyF5 = 319,
    kKeyF6 = 320,
    kKeyF7 = 321,
    kKeyF10 = 324,
    kKeyHome = 327,
    kKeyArrowUp = 328,
    kKeyArrowLeft = 331,
    kKeyArrowRight = 333,
    kKeyArrowDown = 336,
};

// Key indexes of the two Alt keys in the keyboard's state table.
constexpr int kLeftAltKey = 0x38;
constexpr int kRightAltKey = 0xB8;

constexpr int kGameStateDialogueRequested = 5;
constexpr int kSneakSkill = 8;
constexpr int kCursorUseOn = 23;
constexpr int kVolumeStep = 2047;
constexpr int kTurnFlags = 2;  // a reserved sequence
constexpr int kMiscGameLoaded = 4;
constexpr int kMiscGameSaved = 5;
constexpr int kMiscNotInCombat = 7;
constexpr int kMonthNameBase = 499;

const char kClickSound[] = "ib1p1xx1";
const char kRefusedSound[] = "iisxxxx1";
const char kBuildStamp[] = "Dec 11 1998 16:54:30";
const char kLoadError[] = "\n ** Error calling LoadGame()! **\n";
const char kSaveError[] = "\n ** Error calling SaveGame()! **\n";

void click() { gsound_play_sfx_file(kClickSound); }

// The hex-cursor mode of each skill key '2'..'8' and of the skill selector's
// results 2..8: a skill used on a target.
constexpr int kSkillModes[7] = {6, 7, 8, 4, 5, 9, 10};

// The index must be 0 to 6, as nothing here checks it. Skill key '5' gives index 3 and so cursor
// mode 4.
void use_skill_on_target(int index) {
    gmouse_set_cursor_shape(kCursorUseOn);
    gmouse_set_mode(kSkillModes[index]);
}

void show_misc_message(int number) {
    MessageListItem item;
    item.number = number;
    if (message_search(&misc_message_file, &item) == 1) monitor_print(item.text);
}

// The hand-held device's screens are not for combat.
void refuse_in_combat() {
    // The sound comes before the lookup, so the key is still answered when the message is missing
    // and no box can be shown.
    gsound_play_sfx_file(kRefusedSound);
    MessageListItem item;
    item.number = kMiscNotInCombat;
    if (message_search(&misc_message_file, &item) != 1) return;
    char text[kMessageFieldSize];
    std::snprintf(text, sizeof(text), "%s", item.text);
    // The table is indexed by a 15-bit colour with five bits each for red, green and blue: 31, 18
    // and 8 make 31744 + 576 + 8 = 32328.
    const int colour = color_index_of_rgb555[(31 << 10) | (18 << 5) | 8];
    dialog_out(text, nullptr, 0, 192, 116, colour, nullptr, colour, 0);
}

// A result of 0, or one above 8, does nothing. Results 2 to 8 are shifted down by 2 to index the
// mode table, so 2 takes its first entry.
void run_skill_selector() {
    const int result = skilldex_select();
    if (result == -1) {
        debug_printf("\n ** Error calling skilldex_select()! ** \n");
    } else if (result == 1) {
        action_skill_no_target(kSneakSkill);
    } else if (result >= 2 && result <= 8) {
        use_skill_on_target(result - 2);
    }
}

// The month names are loaded from the character editor's messages for this one call. Once
// message_init has succeeded, every path reaches message_exit, even when the load or the search
// fails.
void show_date_and_time() {
    int month = 0;
    int day = 0;
    int year = 0;
    game_clock_date(&month, &day, &year);
    MessageList list;
    if (message_init(&list) != 1) return;
    char path[kMessagePathSize];
    std::snprintf(path, sizeof(path), "%s%s", "game\\", "editor.msg");
    if (message_load(&list, path) == 1) {
        MessageListItem item;
        // Month 1 reads message 500 and month 12 message 511.
        item.number = kMonthNameBase + month;
        if (message_search(&list, &item) == 1) {
            char text[kMessageFieldSize];
            std::snprintf(text, sizeof(text), "%s: %d/%d %s", item.text, day, year,
                          game_clock_hhmm_str());
            monitor_print(text);
        }
    }
    message_exit(&list);
}

// The turn is registered between anim_begin and anim_end. When the sequence cannot be begun,
// nothing may be registered, and the key press is dropped.
void turn_player(bool clockwise) {
    if (anim_begin(kTurnFlags) != 0) return;
    if (clockwise) {
        anim_register_rotate_clockwise(obj_dude);
    } else {
        anim_register_rotate_counter_clockwise(obj_dude);
    }
    anim_end();
}

void centre_on_player() {
    if (obj_dude == nullptr) return;
    // The elevation is changed first, so that the centring below applies to the level the player
    // stands on.
    if (obj_dude->elevation != map_elevation) map_set_elevation(obj_dude->elevation);
    if (game_editor_mode) {
        tile_set_center(obj_dude->tile, 1);
    } else {
        tile_scroll_to(obj_dude->tile, 2);
    }
}

void handle_mouse() {
    const int buttons = mouse_get_buttons();
    int x = 0;
    int y = 0;
    mouse_get_position(&x, &y);
    if ((buttons & kMouseLeftDown) != 0) {
        // The flag is decided at the press alone: 1 if the pointer is on the screen's border,
        // otherwise 0. While the button stays held it is left as it is, so dragging onto the
        // border does not start scrolling.
        if ((buttons & kMouseLeftHeld) == 0) {
            gmouse_scrolling = x == screen_rect.left || x == screen_rect.right ||
                                       y == screen_rect.top || y == screen_rect.bottom
                                   ? 1
                                   : 0;
        }
    } else if ((buttons & kMouseLeftUp) != 0) {
        gmouse_scrolling = 0;
    }
    // Called for every mouse event, after the scrolling flag has been brought up to date.
    gmouse_handle_buttons(x, y, buttons);
}

bool alt_down() {
    return keyboard_state[kLeftAltKey] != kKeyUp || keyboard_state[kRightAltKey] != kKeyUp;
}

// The keys that act only while the interface bar takes input.
void handle_bar_key(int code, int in_combat) {
    switch (code) {
        case kGameInputItemButton:
            intface_activate_item();
            break;
        case kKeyTab:
            // Alt+Tab is the system's window switch, so it must not open the automap as well.
            if (alt_down()) break;
            click();
            automap_view(1, 0);
            break;
        case kKeyEscape:
        case 'O':
        case 'o':
            click();
            options_menu_open();
            break;
        case '1':
        case '!':
            click();
            action_skill_no_target(kSneakSkill);
            break;
        case '2':
        case kKeyShift2:
        case '3':
        case '#':
        case '4':
        case '$':
        case '5':
        case '%':
        case '6':
        case '^':
        case '7':
        case '&':
        case '8':
        case '*': {
            // Both strings run in step with the mode table, so a digit and its shifted key give
            // the same index. The search has no end test: each case label above must occur in one
            // of the strings.
            static const char kDigits[] = "2345678";
            static const char kShifted[] = "@#$%^&*";
            int index = 0;
            while (kDigits[index] != code && kShifted[index] != code) ++index;
            click();
            use_skill_on_target(index);
            break;
        }
        case 'A':
        case 'a':
            if (in_combat != 1) combat_run(nullptr);
            break;
        case 'B':
        case 'b':
            click();
            intface_switch_hand(1);
            break;
        case 'C':
        case 'c': {
            click();
            // Resumes only if the map was running beforehand, so a pause made by someone else
            // outlasts the editor.
            const int was_running = map_pause_processing();
            CharEditRun(0);
            if (was_running) map_resume_processing();
            break;
        }
        case 'I':
        case 'i':
            click();
            inven_show_inventory();
            break;
        case 'N':
        case 'n':
            click();
            intface_cycle_item_action();
            break;
        case 'P':
        case 'p':
        case 'Z':
        case 'z':
            if (in_combat != 0) {
                refuse_in_combat();
            } else {
                click();
                kor_run_screen(code == 'P' || code == 'p' ? 0 : 1);
            }
            break;
        case 'S':
        case 's':
            click();
            run_skill_selector();
            break;
        default:
            break;
    }
}

// A key handled by handle_bar_key but absent here would never reach it.
bool is_bar_key(int code) {
    switch (code) {
        case kGameInputItemButton:
        case kKeyTab:
        case kKeyEscape:
        case kKeyShift2:
            return true;
        default:
            break;
    }
    static const char kBarKeys[] = "Oo1!2345678#$%^&*AaBbCcIiNnPpSsZz";
    // The range test must come before strchr, which compares its argument as a char and also finds
    // the closing zero. Code 0 would match, and the down arrow, 336, would shrink to 80, 'P', and
    // be swallowed as a bar key.
    return code > 0 && code < 128 && std::strchr(kBarKeys, code) != nullptr;
}

}  // namespace

// Returns 0 on every path, whether or not the code was used.
int game_handle_input(int code, int in_combat) {
    // Stands before the test for -1, so a requested dialogue starts even when no input has come.
    if (game_get_state() == kGameStateDialogueRequested) gdialog_enter_requested();
    if (code == -1) return 0;
    if (code == -2) {
        handle_mouse();
        return 0;
    }
    // While the pointer is at a scroll edge, key presses are dropped, bar keys included.
    if (gmouse_at_scroll_edge() != 0) return 0;

    if (is_bar_key(code)) {
        // A bar key is used up here even when the bar is off.
        if (intface_is_enabled()) handle_bar_key(code, in_combat);
        return 0;
    }

    switch (code) {
        case kKeyCtrlL:
        case kKeyF5:
            click();
            if (LoadGame(1) == -1) debug_printf(kLoadError);
            break;
        case kKeyCtrlP:
            click();
            options_pause_window(0);
            break;
        case kKeyCtrlQ:
        case kKeyCtrlX:
        case kKeyF10:
            click();
            // The answer can be ignored, because a yes already asks the game loop to end.
            game_quit_with_confirm();
            break;
        case kKeyCtrlS:
        case kKeyF4:
            click();
            if (SaveGame(1) == -1) debug_printf(kSaveError);
            break;
        case kKeyCtrlV: {
            click();
            char version[kVersionStringSize];
            monitor_print(version_string(version));
            monitor_print(kBuildStamp);
            break;
        }
        case '+':
        case '=':
            options_brightness_up();
            break;
        case '-':
        case '_':
            options_brightness_down();
            break;
        case ',':
        case '<':
            turn_player(false);
            break;
        case '.':
        case '>':
            turn_player(true);
            break;
        case '/':
        case '?':
            click();
            show_date_and_time();
            break;
        case 'M':
        case 'm':
            gmouse_cycle_mode();
            break;
        case kKeyF1:
            click();
            game_help_screen();
            break;
        case kKeyF2:
        case kKeyF3: {
            // The new level is not clamped here. The preferences hear of it only when the sound
            // module accepts it with 0.
            const int volume = gsound_get_master_volume() + (code == kKeyF2 ? -kVolumeStep : kVolumeStep);
            if (gsound_set_master_volume(volume) == 0) preferences_master_volume_stepped(volume);
            break;
        }
        case kKeyF6: {
            click();
            const int result = SaveGame(2);
            // Success is shown to the player and -1 goes to the log; any other result passes
            // silently.
            if (result == 1) show_misc_message(kMiscGameSaved);
            else if (result == -1) debug_printf(kSaveError);
            break;
        }
        case kKeyF7: {
            click();
            const int result = LoadGame(2);
            if (result == 1) show_misc_message(kMiscGameLoaded);
            else if (result == -1) debug_printf(kLoadError);
            break;
        }
        case kKeyHome:
            centre_on_player();
            break;
        case kKeyArrowUp:
            map_scroll(0, -1);
            break;
        case kKeyArrowDown:
            map_scroll(0, 1);
            break;
        case kKeyArrowLeft:
            map_scroll(-1, 0);
            break;
        case kKeyArrowRight:
            map_scroll(1, 0);
            break;
        default:
            break;
    }
    return 0;
}
