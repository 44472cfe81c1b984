// The lower panels that act on the partner instead of talking: barter (with
// the barter screen under it), party control for a companion, and the
// companion's custom combat settings.
#include <algorithm>
#include <cstdio>

#include "game/art.h"
#include "game/combat.h"
#include "game/combatai.h"
#include "game/critter.h"
#include "game/game.h"
#include "game/gdialog_internal.h"
#include "game/gsound.h"
#include "game/inven.h"
#include "game/item.h"
#include "game/main.h"
#include "game/message.h"
#include "game/object.h"
#include "game/party.h"
#include "game/proto.h"
#include "game/roll.h"
#include "game/skill.h"
#include "game/stat.h"
#include "int/dialog.h"
#include "int/intrpret.h"
#include "int/window.h"
#include "plib/color.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/memory.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/button.h"
#include "plib/zeb/win.h"
#include "plib/zeb/zeb95def.h"

namespace {

// Also the row pitch of the lower panel window's buffer: restore and draw_text step by it from one
// line to the next.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kArtBarterPanel = 111;
constexpr int kArtBarterPanelMember = 420;
constexpr int kArtPartyPanel = 390;
constexpr int kArtCustomPanel = 391;
constexpr int kArtPopup = 419;
constexpr int kRemarkNoTrade = 903;
constexpr int kRemarkNoTradeMember = 913;
constexpr int kProtoMessageNone = 10;
constexpr int kPidArmourless = 0x010000A1;
constexpr unsigned int kDoubleClickMs = 250;
constexpr int kHandRight = 1;
constexpr int kHandWorn = 0;

// Each channel is 0..31 and takes five bits of the table index: rgb(0, 31, 0) reads entry 31 << 5
// = 992. A larger value would spill into the next channel.
int rgb(int r, int g, int b) { return color_index_of_rgb555[(r << 10) | (g << 5) | b]; }

bool is_quit_key(int key) { return key == 17 || key == 24 || key == 324; }

using Picture = GdialogPicture;

bool lock_interface(Picture* p, int index) { return gdialog_lock_interface(p, index); }
void release(Picture* p) { gdialog_release(p); }

// One lower panel. up is set as the last step of open_panel and cleared as the last step of
// close_panel, so while it is true the art is locked and the panel window exists.
struct Panel {
    Picture art;
    // May hold -1 for a small button that could not be made; close_panel skips those.
    std::vector<int> buttons;
    bool up = false;
};

Panel g_barter;
Panel g_party;
Panel g_custom;
// The two offer tables are hidden objects used only for their inventories. They exist while the
// barter panel is up and are null otherwise.
Object* g_player_table = nullptr;
Object* g_partner_table = nullptr;

// A row's place in the panel window, its three interface arts, the event code its button sends and
// the disposition it stands for.
struct DispositionRow {
    int x, y, normal, pressed, disabled, code, disposition;
};
// Row r holds disposition 4 - r, which gdialog_party_panel_build relies on to mark the current
// one. The codes are tested again by value in gdialog_party_control_loop, so a change here needs
// one there.
constexpr DispositionRow kDispositions[5] = {
    {438, 37, 397, 395, 396, 2098, 4},  {438, 67, 394, 392, 393, 2103, 3}, {438, 96, 406, 404, 405, 2102, 2},
    {438, 126, 400, 398, 399, 2111, 1}, {438, 156, 403, 401, 402, 2099, 0},
};
// Normal, pressed and disabled image of each row, locked when the party panel is built and
// released only after its buttons are gone.
Picture g_disposition_art[5][3];

struct CustomRow {
    int x, y, normal, pressed;
};
// The index is the setting's number. It is also the code the row's button sends, so
// gdialog_custom_loop can hand the key straight to custom_popup.
constexpr CustomRow kCustomRows[6] = {{95, 9, 410, 409},   {96, 38, 416, 415}, {96, 68, 418, 417},
                                      {96, 98, 414, 413},  {96, 127, 408, 407}, {96, 157, 412, 411}};
Picture g_custom_art[6][2];
// Per setting six {message, value}; message -1 marks an empty entry.
constexpr int kCustomMessages[6][6] = {
    {100, 101, 102, 103, 104, -1}, {200, 201, 202, 203, 204, 205}, {300, 301, 302, 303, 304, 305},
    {400, 401, 402, 403, 404, -1}, {500, 501, 502, 503, 504, -1},  {600, 601, 602, 603, 604, -1},
};
constexpr int kCustomUnknownMessage = 99;
MessageList g_custom_messages = {};
// True while g_custom_messages holds a loaded list. It keeps custom_text from reading an unloaded
// list and the panel's removal from freeing it twice.
bool g_custom_loaded = false;
// The settings as displayed: read from the partner when the panel is built, then changed by
// custom_popup together with the partner's own value.
int g_custom_values[6] = {0};

using AllowsFunc = int (*)(Object*, int);
using GetFunc = int (*)(Object*);
using SetFunc = int (*)(Object*, int);
// kAllows, kGets, kSets, kCustomMessages and kCustomRows share one order of settings. Moving an
// entry in one of them means moving it in all, or a popup would show one setting and change
// another.
constexpr AllowsFunc kAllows[6] = {partyMemberAllowsAreaAttackMode, partyMemberAllowsRunAwayMode,
                                   partyMemberAllowsBestWeapon,     partyMemberAllowsDistance,
                                   partyMemberAllowsAttackWho,      partyMemberAllowsChemUse};
constexpr GetFunc kGets[6] = {ai_get_area_attack_mode, ai_get_run_away_mode, ai_get_best_weapon,
                              ai_get_distance,         ai_get_attack_who,    ai_get_chem_use};
constexpr SetFunc kSets[6] = {ai_set_area_attack_mode, ai_set_run_away_mode, ai_set_best_weapon,
                              ai_set_distance,         ai_set_attack_who,    ai_set_chem_use};

// Null while there is no panel window. The drawing helpers below test for it, so they do nothing
// then.
unsigned char* panel_buffer() {
    const int window = gdialog_panel_window();
    return window != -1 ? win_get_buf(window) : nullptr;
}

// Returns -1 when the button image is missing or the button cannot be added. Callers store the
// result unchecked.
int small_button(int x, int y, int code) {
    unsigned char* n = gdialog_small_button(false);
    if (n == nullptr) return -1;
    const int id = button_add(gdialog_panel_window(), x, y, 14, 14, -1, -1, -1, code, n, gdialog_small_button(true),
                              nullptr, 0);
    if (id != -1) button_set_sound_callbacks(id, gsound_play_button1_press, gsound_play_button1_release);
    return id;
}

// Builds the panel window for the art and slides the art in.
bool open_panel(Panel* panel, int art) {
    // On either failure nothing stays locked and up stays false, so a later close_panel does
    // nothing.
    if (!lock_interface(&panel->art, art)) return false;
    if (gdialog_panel_window_create(panel->art.height) == -1) {
        release(&panel->art);
        return false;
    }
    gdialog_panel_slide_in(panel->art.data, panel->art.width, panel->art.height, false);
    panel->up = true;
    return true;
}

// Does nothing for a panel that is not up, so removing one twice is harmless. The art is released
// last because the slide out still reads its pixels.
void close_panel(Panel* panel) {
    if (!panel->up) return;
    for (int id : panel->buttons) {
        if (id != -1) button_remove(id);
    }
    panel->buttons.clear();
    gdialog_panel_slide_out(panel->art.data, panel->art.width, panel->art.height);
    gdialog_panel_window_remove();
    release(&panel->art);
    panel->up = false;
}

// Restores part of the panel from its art.
void restore(const Panel& panel, int x, int y, int width, int height) {
    // Cuts the area to the art and to the window; a corner outside the art draws nothing. The
    // source steps by the art's width and the destination by 640, so (232, 80) lands at buffer
    // offset 80 * 640 + 232 = 51432.
    unsigned char* buf = panel_buffer();
    const Picture& a = panel.art;
    if (buf == nullptr || a.data == nullptr || x < 0 || y < 0 || x >= a.width || y >= a.height) return;
    const int panel_height = win_get_height(gdialog_panel_window());
    gdialog_copy_cut(a.data + y * a.width + x, std::min(width, a.width - x), std::min(height, a.height - y), a.width,
                     buf + y * kScreenWidth + x, kScreenWidth - x, panel_height - y, kScreenWidth, 0, 0, false);
}

void draw_text(int x, int y, int width, const char* text, int colour) {
    unsigned char* buf = panel_buffer();
    const int window = gdialog_panel_window();
    // Text is dropped whole, not cut, when its line would leave the window's height or its width
    // would pass the right edge. The height test uses the current font, so the font must be set
    // before the call.
    if (buf == nullptr || text == nullptr || y < 0 || y + text_line_height() > win_get_height(window) || x < 0 ||
        x + width > kScreenWidth) {
        return;
    }
    text_draw_string(buf + y * kScreenWidth + x, text, width, kScreenWidth, colour);
}

// Only critters need the barter flag in their prototype; a partner of another type passes. Null is
// refused.
bool trade_allowed(Object* partner) {
    if (partner == nullptr) return false;
    if (pid_type(partner->pid) != kPidTypeCritter) return true;
    return critter_proto_flag_test(partner->pid, kCritterBarter) != 0;
}

void refuse_trade() {
    const char* text =
        gdialog_proto_text(gdialog_state.partner_is_member != 0 ? kRemarkNoTradeMember : kRemarkNoTrade);
    if (text != nullptr) gdialog_show_reply_text(text);
}

// Redraws all that the party panel shows about the partner. Each area is first restored from the
// panel art, as new text would otherwise be drawn over the old. The party panel must be up.
void draw_member() {
    Object* partner = gdialog_partner_object();
    if (partner == nullptr) return;
    text_set_font(kGdialogFont);
    const int green = rgb(0, 31, 0);
    restore(g_party, 112, 20, 110, text_line_height());
    Object* weapon = inven_item_in_right_hand(partner);
    const char* none = gdialog_proto_text(kProtoMessageNone);
    draw_text(112, 20, 110, weapon != nullptr ? item_proto_name(weapon) : none, green);
    restore(g_party, 112, 49, 110, text_line_height());
    Object* armour = inven_item_worn(partner);
    draw_text(112, 49, 110, armour != nullptr ? item_proto_name(armour) : none, green);
    restore(g_party, 8, 84, 70, 98);
    CacheEntry* handle = nullptr;
    // Takes the low 12 bits of the partner's fid and its bits 12 to 15, and asks for animation 0:
    // a fid of 0x01003021 gives 0x021 and 3. Frame 0 of direction 3 is the one drawn below.
    const int fid = art_id(kArtTypeCritters, partner->fid & 0xFFF, 0, (partner->fid >> 12) & 0xF, 3 + 1);
    Art* art = art_lock(fid, &handle);
    if (art != nullptr) {
        const int w = art_frame_width(art, 0, 3), h = art_frame_height(art, 0, 3);
        unsigned char* pixels = art_frame_data(art, 0, 3);
        unsigned char* buf = panel_buffer();
        // The destination is the corner of a 70 by 98 box at (8, 84), and the picture is centred
        // on (31, 48) within it. A 40 by 60 frame starts at (31 - 20, 48 - 30) = (11, 18); what
        // passes the box's edge is cut.
        if (pixels != nullptr && buf != nullptr) {
            // Cut to the picture's own box.
            gdialog_copy_cut(pixels, w, h, w, buf + 84 * kScreenWidth + 8, 70, 98, kScreenWidth, 31 - w / 2,
                             48 - h / 2, true);
        }
        // Only after the copy, since pixels points into the locked art.
        art_unlock(handle);
    }
    // Clears the five lines of figures below in one go. They start at x 240 and are 115 wide, so
    // they end at 355, inside the area's right edge at 364.
    restore(g_party, 232, 80, 132, 106);
    char text[64];
    std::snprintf(text, sizeof text, "%d/%d", stat_value(partner, kStatCurrentHitPoints),
                  stat_value(partner, kStatMaxHitPoints));
    draw_text(240, 96, 115, text, green);
    const char* skill = skill_name(partyMemberHighestSkill(partner));
    draw_text(240, 113, 115, skill != nullptr ? skill : "", green);
    std::snprintf(text, sizeof text, "%d/%d ", item_inventory_weight(partner), stat_value(partner, kStatCarryWeight));
    // The weight turns red when the partner carries more than it can.
    draw_text(240, 131, 115, text, critter_over_carry_weight(partner) != 0 ? rgb(31, 0, 0) : green);
    std::snprintf(text, sizeof text, "%d", stat_value(partner, kStatMeleeDamage));
    draw_text(240, 148, 115, text, green);
    const int max_ap = stat_value(partner, kStatMaxActionPoints);
    // The critter's own count of action points is used only while combat runs. Outside combat the
    // maximum stands on both sides, such as 8/8.
    const int ap = (combat_state & kCombatStateRunning) != 0 ? partner->data.critter.combat.action_points : max_ap;
    std::snprintf(text, sizeof text, "%d/%d ", ap, max_ap);
    draw_text(240, 167, 115, text, green);
    win_refresh(gdialog_panel_window());
}

void remark(Object* partner) {
    const char* text = gdialog_party_remark(partner);
    if (text != nullptr) gdialog_show_reply_text(text);
}

const char* custom_text(int number) {
    if (!g_custom_loaded) return nullptr;
    return message_text(&g_custom_messages, number);
}

// The text of a setting's value; message 99 for a value the table lacks.
const char* custom_value_text(int setting, int value) {
    int number = kCustomUnknownMessage;
    // Setting 1 with value 5 gives message 205. Setting 0 with value 5 meets the -1 entry and
    // keeps message 99, as does a value below 0 or above 5. The setting itself is not checked and
    // must be 0..5.
    if (value >= 0 && value < 6 && kCustomMessages[setting][value] != -1) number = kCustomMessages[setting][value];
    const char* text = custom_text(number);
    return text != nullptr ? text : "";
}

void draw_custom() {
    // The whole panel is restored, so values of any earlier length vanish before the new ones are
    // drawn.
    restore(g_custom, 0, 0, kScreenWidth, g_custom.art.height);
    text_set_font(kGdialogFont);
    const int ys[6] = {20, 48, 78, 108, 137, 166};
    for (int s = 0; s < 6; ++s) {
        if (s == 0 && g_custom_values[0] != -1) debug_printf("\nburst: %d", g_custom_values[0]);
        draw_text(232, ys[s], 248, custom_value_text(s, g_custom_values[s]), rgb(0, 31, 0));
    }
    win_refresh(gdialog_panel_window());
}

// Lets the player choose a value for one setting (0..5) in a modal window and returns when it
// closes. The choice stays in a local variable until it is accepted; Escape or leaving the game
// changes neither the partner nor g_custom_values.
void custom_popup(int setting) {
    Object* partner = gdialog_partner_object();
    Picture art;
    if (partner == nullptr || !lock_interface(&art, kArtPopup)) return;
    const int x = (kScreenWidth - art.width) / 2, y = (kScreenHeight - art.height) / 2;
    const int window = win_add(x, y, art.width, art.height, 256, kWinModal | kWinStayOnTop);
    if (window == -1) {
        release(&art);
        return;
    }
    unsigned char* buf = win_get_buf(window);
    buf_copy(art.data, art.width, art.height, art.width, buf, art.width);
    // Each pair is a button's x and its code: 13 accepts and 27 cancels, the same codes the loop
    // below takes from the keyboard. The y follows from the code, 164 or 163. A button that would
    // not fit in the art is left out.
    for (const auto& b : {std::pair<int, int>{70, 13}, std::pair<int, int>{176, 27}}) {
        if (gdialog_small_button(false) != nullptr && b.first + 14 <= art.width && (b.second == 13 ? 164 : 163) + 14 <= art.height) {
            button_add(window, b.first, b.second == 13 ? 164 : 163, 14, 14, -1, -1, -1, b.second,
                       gdialog_small_button(false), gdialog_small_button(true), nullptr, 0);
        }
    }
    const int old_font = text_get_font();
    // Like draw_text but for the popup, whose buffer is only as wide as its art, so rows are
    // art.width apart.
    auto put = [&](int tx, int ty, int width, const char* text, int colour) {
        if (text == nullptr || tx < 0 || ty < 0 || width <= 0 || tx + width > art.width ||
            ty + text_line_height() > art.height) {
            return;
        }
        text_draw_string(buf + ty * art.width + tx, text, width, art.width, colour);
    };
    text_set_font(103);
    const int title = rgb(18, 17, 3);
    // The title's message number is the setting's own number, 0 to 5.
    put(40, 15, art.width - 80, custom_text(setting), title);
    put(88, 163, 60, custom_text(10), title);
    put(193, 162, 60, custom_text(11), title);
    text_set_font(kGdialogFont);
    const int lh = text_line_height();
    // Can start outside 0..5 if the partner's value is not one of the table's; then no row is lit
    // and accepting changes nothing until a row is chosen.
    int selected = g_custom_values[setting];
    auto allowed = [&](int value) { return kAllows[setting](partner, value) != 0; };
    auto draw_list = [&] {
        for (int i = 0; i < 6; ++i) {
            const int number = kCustomMessages[setting][i];
            // An empty entry keeps its row blank and does not move the later ones up, so a row's
            // number stays equal to its value.
            if (number == -1) continue;
            // Rows start 42 pixels down and are one text line high: with a line of 10, value 3 is
            // at 72. The click test below uses the same figures.
            const int ty = 42 + i * lh;
            // Puts the popup's background back under the row, since draw_list runs again after
            // each new choice.
            if (ty + lh <= art.height) buf_copy(art.data + ty * art.width + 42, std::max(0, art.width - 84), lh, art.width,
                                               buf + ty * art.width + 42, art.width);
            // Grey for a value the partner does not allow, even if it is the selected one; then
            // yellow for the selected value and green for the rest.
            const int colour = !allowed(i) ? rgb(15, 15, 15) : i == selected ? rgb(31, 31, 11) : rgb(0, 31, 0);
            put(42, ty, art.width - 84, custom_text(number), colour);
        }
        win_refresh(window);
    };
    draw_list();
    unsigned int last_click = 0;
    int last_row = -1;
    while (true) {
        const int key = input_get_event();
        if (is_quit_key(key)) game_quit_with_confirm();
        if (game_loop_exit != 0 || key == 27) break;
        bool accept = key == 13;
        if (key == -2 && (mouse_get_buttons() & kMouseLeftUp) != 0) {
            int mx = 0, my = 0;
            mouse_get_position(&mx, &my);
            // The list's area is the popup less 42 pixels on each side. Testing lh here guards the
            // division below.
            if (mx >= x + 42 && mx < x + art.width - 42 && my >= y + 42 && my < y + art.height - 42 && lh >= 1) {
                // With the popup at y 100 and a line of 10, a click at 165 gives (165 - 142) / 10
                // = row 2. The area can be taller than six rows, hence the test that follows.
                const int row = (my - (y + 42)) / lh;
                if (row < 6) {
                    const unsigned int now = timer_get_ticks();
                    // A double click accepts only when both clicks hit the row already selected.
                    // last_row starts at -1, so the first click in the popup can never accept,
                    // even on the current value.
                    if (row == selected && row == last_row && timer_elapsed_between(now, last_click) < kDoubleClickMs) {
                        accept = true;
                    } else if (kCustomMessages[setting][row] != -1 && allowed(row)) {
                        selected = row;
                        draw_list();
                    }
                    // Noted for every click on a row, also for one that could not be selected.
                    last_click = now;
                    last_row = row;
                }
            }
        }
        if (accept) {
            if (selected >= 0 && selected < 6) {
                // The displayed copy and the partner are changed together; draw_custom reads only
                // the copy.
                g_custom_values[setting] = selected;
                kSets[setting](partner, selected);
            }
            break;
        }
    }
    win_remove(window);
    release(&art);
    text_set_font(old_font);
}

}  // namespace

// Keeps the modifier until gdialog_barter_run passes it to the barter screen.
int gdialog_set_barter_mod(int modifier) {
    gdialog_state.barter_mod = modifier;
    return 0;
}

// Only asks for the barter panel through the mode and panel request; it does not build it. A
// partner that is no critter or has no script is ignored silently, while one that may not trade
// gets a remark in the reply window. In these cases the conversation's state is left alone.
void gdialog_barter_button() {
    Object* partner = gdialog_partner_object();
    if (partner == nullptr || pid_type(partner->pid) != kPidTypeCritter || partner->script_id == -1) return;
    if (!trade_allowed(partner)) {
        refuse_trade();
        return;
    }
    gdialog_end_lipsync();
    gdialog_state.panel_request = kGdialogRequestBarter;
    gdialog_state.mode = kGdialogModeBarter;
    gdialog_text_windows_show(false);
}

int gdialog_barter(int modifier) {
    // Refused while no conversation runs, before the modifier is touched.
    if (gdialog_state.active == 0) return -1;
    gdialog_state.barter_mod = modifier;
    gdialog_barter_button();
    gdialog_state.mode = kGdialogModeBarter;
    gdialog_state.panel_request = kGdialogRequestBarter;
    return 0;
}

void gdialog_leave_barter() {
    dialogQuit();
    dialogClose();
    updatePrograms();
    windowUpdate();
    // With the mode no longer barter, gdialog_barter_run keeps this mode and request when the
    // barter screen returns.
    gdialog_state.mode = kGdialogModeTalk;
    gdialog_state.panel_request = kGdialogRequestTalk;
}

// Empties each table into its owner's inventory. A missing table or owner skips that side, and
// empty tables make a second call do nothing, which happens at the end of each barter.
void gdialog_return_offers() {
    Object* partner = gdialog_partner_object();
    auto give_back = [](Object* table, Object* owner) {
        if (table == nullptr || owner == nullptr) return;
        // Takes the first stack again and again, as each transfer removes it from the table. A
        // failed transfer would leave the count as it is, so the loop must stop there.
        while (table->inventory.count > 0) {
            const InventoryItem& stack = table->inventory.items[0];
            if (item_transfer_unchecked(table, owner, stack.item, stack.quantity) == -1) break;
        }
    };
    give_back(g_player_table, obj_dude);
    give_back(g_partner_table, partner);
}

// The picture belongs to the panel and is valid only until that panel closes.
const GdialogPicture* gdialog_open_panel_art() {
    for (const Panel* panel : {&g_barter, &g_party, &g_custom}) {
        if (panel->up && panel->art.data != nullptr) return &panel->art;
    }
    return nullptr;
}

// Returns 0 at once when the panel is already up. On failure neither the tables nor the panel
// remain.
int gdialog_barter_panel_build() {
    if (g_barter.up) return 0;
    gdialog_state.mode = kGdialogModeBarter;
    if (!open_panel(&g_barter, gdialog_state.partner_is_member != 0 ? kArtBarterPanelMember : kArtBarterPanel)) {
        return -1;
    }
    g_barter.buttons.push_back(small_button(41, 163, 'm'));
    g_barter.buttons.push_back(small_button(584, 162, 't'));
    // The buttons go into the window's buffer only: the slide showed the
    // panel without them.
    win_refresh(gdialog_panel_window());
    // The second table is not tried when the first fails. If only the second fails, the first has
    // to be destroyed here, since the panel's removal does nothing once up is false.
    if (obj_create(&g_player_table, -1, -1) == -1 || obj_create(&g_partner_table, -1, -1) == -1) {
        if (g_player_table != nullptr) obj_destroy(g_player_table, nullptr);
        g_player_table = nullptr;
        g_partner_table = nullptr;
        close_panel(&g_barter);
        return -1;
    }
    // Hidden, so that the tables serve as containers without being drawn.
    g_player_table->flags |= kObjectHidden;
    g_partner_table->flags |= kObjectHidden;
    gdialog_draw_money();
    return 0;
}

void gdialog_barter_panel_remove() {
    if (!g_barter.up) return;
    // Must come before the tables are destroyed, while the offered items can still go back to
    // their owners.
    gdialog_return_offers();
    for (Object** table : {&g_player_table, &g_partner_table}) {
        if (*table != nullptr) obj_destroy(*table, nullptr);
        *table = nullptr;
    }
    close_panel(&g_barter);
    // Comes after the offers are returned, so the partner reloads from the inventory it ends the
    // barter with.
    if (Object* partner = gdialog_partner_object(); partner != nullptr && pid_type(partner->pid) == kPidTypeCritter) {
        combatai_reload_weapon(partner, 0);
    }
}

// Runs the barter screen until it closes, then removes the panel and settles what the dialogue
// does next. A partner that no longer exists skips the screen but not the clean-up.
void gdialog_barter_run() {
    gdialog_state.mode = kGdialogModeBarter;
    Object* partner = gdialog_partner_object();
    if (partner != nullptr) {
        inven_barter_screen(gdialog_panel_window(), partner, g_player_table, g_partner_table,
                            gdialog_state.barter_mod);
    }
    gdialog_return_offers();
    gdialog_barter_panel_remove();
    // A mode still at barter means nothing else was asked for, so talk follows. If the mode was
    // changed meanwhile, it stands, and only a request still at kGdialogRequestBarterUp is turned
    // into talk.
    if (gdialog_state.mode == kGdialogModeBarter) {
        gdialog_state.panel_request = kGdialogRequestTalk;
        gdialog_state.mode = kGdialogModeTalk;
    } else if (gdialog_state.panel_request == kGdialogRequestBarterUp) {
        gdialog_state.panel_request = kGdialogRequestTalk;
    }
}

// Picks from messages 670 to 674, or from 677 and 678 for the three pids tested here. A null
// critter gets the first range.
const char* gdialog_party_remark(Object* critter) {
    int number = roll_random_range(670, 674);
    if (critter != nullptr && (critter->pid == 0x01000088 || critter->pid == 0x01000156 || critter->pid == 0x01000180)) {
        number = roll_random_range(677, 678);
    }
    return gdialog_proto_text(number);
}

// Builds the control buttons and the five disposition buttons, then draws the partner's figures.
// Returns 0 if already up, -1 without a partner or a panel.
int gdialog_party_panel_build() {
    if (g_party.up) return 0;
    Object* partner = gdialog_partner_object();
    if (partner == nullptr || !open_panel(&g_party, kArtPartyPanel)) return -1;
    g_party.buttons.push_back(small_button(593, 41, 27));
    g_party.buttons.push_back(small_button(593, 97, 'd'));
    g_party.buttons.push_back(small_button(236, 15, 'w'));
    g_party.buttons.push_back(small_button(235, 46, 'a'));
    int radio[5];
    int count = 0;
    const int current = ai_get_disposition(partner);
    for (int row = 0; row < 5; ++row) {
        const DispositionRow& d = kDispositions[row];
        Picture* arts = g_disposition_art[row];
        lock_interface(&arts[0], d.normal);
        lock_interface(&arts[1], d.pressed);
        lock_interface(&arts[2], d.disabled);
        // A row without its normal image gets no button. Since radio is filled through count, the
        // group has no gaps.
        if (arts[0].data == nullptr) continue;
        const int id = button_add(gdialog_panel_window(), d.x, d.y, arts[0].width, arts[0].height, -1, -1, d.code,
                                  d.code, arts[0].data, arts[1].data, nullptr, 0x01);
        if (id == -1) continue;
        button_set_sound_callbacks(id, gsound_play_button1_press, gsound_play_button1_release);
        if (arts[2].data != nullptr) button_set_disabled_images(id, arts[2].data, arts[2].data, arts[2].data);
        // A disposition the partner does not allow stays visible but disabled, and still belongs
        // to the radio group.
        if (partyMemberAllowsDisposition(partner, d.disposition) == 0) button_disable(id);
        g_party.buttons.push_back(id);
        radio[count++] = id;
        // Only a disposition of the table marks its row.
        if (current >= 0 && current <= 4 && row == 4 - current) button_set_checked(id, 1, 0);
    }
    if (count > 0) button_make_radio_group(count, radio);
    draw_member();
    gdialog_state.mode = kGdialogModeParty;
    return 0;
}

// The buttons go first, with the panel, and their images after them. The images are released even
// when the panel is not up.
void gdialog_party_panel_remove() {
    close_panel(&g_party);
    for (auto& row : g_disposition_art) {
        for (Picture& p : row) release(&p);
    }
}

// Handles the party panel's keys and buttons until the player leaves it. It changes no panel
// itself: it sets the mode and panel request for what comes next and returns. Without a partner it
// returns at once.
void gdialog_party_control_loop() {
    Object* partner = gdialog_partner_object();
    while (partner != nullptr) {
        const int key = input_get_event();
        if (is_quit_key(key)) game_quit_with_confirm();
        if (game_loop_exit != 0) break;
        if (key == 'w') {
            // The hand is emptied before the choice, so when no weapon is found the partner is
            // left with nothing in it.
            inven_unwield(partner, kHandRight);
            Object* weapon = ai_best_weapon_in_inventory(partner, 0, nullptr);
            if (weapon != nullptr) {
                inven_wield(partner, weapon, kHandRight);
                combatai_reload_weapon(partner, 0);
            }
            remark(partner);
            draw_member();
        } else if (key == 'a') {
            // This one pid never changes armour here, yet still gives its remark. For the others,
            // worn armour stays on when none is found.
            if (partner->pid != kPidArmourless) {
                Object* armour = ai_best_armor_in_inventory(partner);
                if (armour != nullptr) inven_wield(partner, armour, kHandWorn);
            }
            remark(partner);
            draw_member();
        } else if (key == 'd') {
            if (!trade_allowed(partner)) {
                refuse_trade();
                // A refused trade stays in the loop, with mode and request unchanged.
                continue;
            }
            gdialog_state.panel_request = kGdialogRequestBarter;
            gdialog_state.mode = kGdialogModeBarter;
            break;
        } else if (key == 27) {
            gdialog_state.panel_request = kGdialogRequestTalk;
            gdialog_state.mode = kGdialogModeTalk;
            break;
        } else if (key == 2098 || key == 2103 || key == 2102 || key == 2111) {
            // Repeats the codes of kDispositions: 2098 is 4, 2103 is 3, 2102 is 2 and the
            // remaining 2111 is 1. Code 2099, disposition 0, is handled apart because it also
            // opens the custom panel.
            const int disposition = key == 2098 ? 4 : key == 2103 ? 3 : key == 2102 ? 2 : 1;
            ai_set_disposition(partner, disposition);
        } else if (key == 2099 || key == -2) {
            int mx = 0, my = 0;
            mouse_get_position(&mx, &my);
            // Opens the custom settings for the button's code or for a mouse event within x
            // 441..540 and y 451..470 of the screen. Both set disposition 0 first.
            if (key == 2099 || (mx >= 441 && mx <= 540 && my >= 451 && my <= 470)) {
                ai_set_disposition(partner, 0);
                gdialog_state.mode = kGdialogModeCustom;
                gdialog_state.panel_request = kGdialogRequestCustom;
                break;
            }
        }
    }
}

int gdialog_custom_panel_build() {
    if (g_custom.up) return 0;
    Object* partner = gdialog_partner_object();
    if (partner == nullptr) return -1;
    // Loaded before the party panel is taken down, so a failure here leaves that panel in place.
    if (message_init(&g_custom_messages) != 1 || message_load(&g_custom_messages, "game\\custom.msg") != 1) {
        message_exit(&g_custom_messages);
        return -1;
    }
    g_custom_loaded = true;
    // The two panels share the one lower panel window, so the party panel has to go before this
    // one opens.
    gdialog_party_panel_remove();
    if (!open_panel(&g_custom, kArtCustomPanel)) {
        message_exit(&g_custom_messages);
        g_custom_loaded = false;
        return -1;
    }
    g_custom.buttons.push_back(small_button(593, 101, 13));
    for (int s = 0; s < 6; ++s) {
        Picture* arts = g_custom_art[s];
        lock_interface(&arts[0], kCustomRows[s].normal);
        lock_interface(&arts[1], kCustomRows[s].pressed);
        if (arts[0].data == nullptr) continue;
        const int id = button_add(gdialog_panel_window(), kCustomRows[s].x, kCustomRows[s].y, arts[0].width,
                                  arts[0].height, -1, -1, -1, s, arts[0].data, arts[1].data, nullptr, 0);
        if (id != -1) {
            button_set_sound_callbacks(id, gsound_play_button1_press, gsound_play_button1_release);
            g_custom.buttons.push_back(id);
        }
    }
    // Must precede draw_custom, which shows these values and does not ask the partner.
    for (int s = 0; s < 6; ++s) g_custom_values[s] = kGets[s](partner);
    gdialog_state.mode = kGdialogModeCustom;
    draw_custom();
    return 0;
}

void gdialog_custom_panel_remove() {
    close_panel(&g_custom);
    for (auto& row : g_custom_art) {
        for (Picture& p : row) release(&p);
    }
    // Follows the flag, since the list is freed already when building the panel failed or when
    // this is called a second time.
    if (g_custom_loaded) message_exit(&g_custom_messages);
    g_custom_loaded = false;
}

// Codes 0 to 5 open the popup of that setting, and the panel is redrawn afterwards to show the new
// value. Codes 13 and 27 both lead back to the party panel; neither undoes anything, as each popup
// has already applied its choice.
void gdialog_custom_loop() {
    while (true) {
        const int key = input_get_event();
        if (is_quit_key(key)) game_quit_with_confirm();
        if (game_loop_exit != 0) break;
        if (key >= 0 && key <= 5) {
            custom_popup(key);
            draw_custom();
        } else if (key == 13 || key == 27) {
            gdialog_state.panel_request = kGdialogRequestParty;
            gdialog_state.mode = kGdialogModeParty;
            break;
        }
    }
}
