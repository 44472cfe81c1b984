// The use-on, loot and barter screens over the inventory screen's machinery,
// and the barter's price rule.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "game/actions.h"
#include "game/anim.h"
#include "game/art.h"
#include "game/combat.h"
#include "game/critter.h"
#include "game/dbox.h"
#include "game/game.h"
#include "game/gdialog.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "game/inven_internal.h"
#include "game/item.h"
#include "game/main.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/reaction.h"
#include "game/scripts.h"
#include "game/skill.h"
#include "game/stat.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/win.h"

// Runs the use-on, loot, steal and barter screens as event loops over the shared state in
// inven_state, and works out what a trade costs. Each screen takes its resources, sets up the
// window, loops on input codes until an exit, then tears down in the reverse order. Goods that
// must not be shown, such as hidden items and a trader's equipment, are taken out of the inventory
// before inven_setup and put back after inven_teardown. Drags end in the item transfer calls, so
// the inventories change at once and the screen is redrawn from them. Stealing is the loot screen
// with g_stealing set around the call.
int steal_attempts = 0;

namespace {

constexpr int kKeyEsc = 27;
constexpr int kKeyTakeAll = 'A';
constexpr int kKeyTalk = 't';
constexpr int kKeyOffer = 'm';
// These two share their numbers with the table scroll codes of the barter screen and the page keys
// of the lists. The loot loop takes them as body switching, and only when there are several
// bodies.
constexpr int kCodeBodyPrevious = 329;
constexpr int kCodeBodyNext = 337;
constexpr int kProcPickup = 4;
constexpr int kPerkMasterTrader = 17;
constexpr int kMsgTakerRefused = 25;
constexpr int kMsgGiverRefused = 26;
constexpr int kMsgTradeMade = 27;
constexpr int kMsgTradeRefused = 28;
constexpr int kMsgStealExperience = 29;
constexpr int kMsgWeight = 30;
constexpr int kMsgTooHeavy = 31;
constexpr int kMsgMemberTooHeavy = 32;
constexpr int kMsgNoLoot = 50;
constexpr int kTableTopY = 20;
// Window coordinates. The drop limits that the barter loop passes to barter_drag are these plus
// the window's 80: 165 + 80 = 245 to 309 and 250 + 80 = 330 to 394, so moving a table means
// changing both places.
constexpr int kPlayerTableX = 165;
constexpr int kPartnerTableX = 250;
constexpr int kTableWidth = 64;
constexpr int kStealRewardStep = 10;
constexpr int kStealCap = 300;

// True only while inven_steal_screen runs the loot screen. It turns on the skill check and the
// experience, and turns off take-all, body switching, the pick-up script on opening and the
// examine cursor.
bool g_stealing = false;
// Percentage points added to the 100 of the price multiplier in barter_compute_value; positive
// makes the trader's goods dearer.
int g_effective_mod = 0;

// Negative when the critter already carries too much: a limit of 150 with 160 held gives -10. The
// callers compare it with the weight to be added, so such a critter is refused even when that
// weight is 0.
int free_capacity(Object* critter) {
    return stat_value(critter, kStatCarryWeight) - item_inventory_weight(critter);
}

void say(int number) {
    if (char* text = inven_message(number)) inven_print(text);
}

bool is_member(Object* critter) { return critter != nullptr && partyMemberHasObject(critter) != 0; }

// The row's item of a list or table column: newest first.
InventoryItem* row_item(Object* container, int first, int row) {
    if (container == nullptr) return nullptr;
    // With 5 entries and first 1, row 0 is index 3 and row 3 is index 0; row 4 gives -1, an empty
    // row. The result points into the inventory's own array, so read what is needed from it before
    // anything moves items.
    const int index = container->inventory.count - 1 - (first + row);
    if (index < 0 || index >= container->inventory.count) return nullptr;
    return &container->inventory.items[index];
}

// A single item moves without asking. A cancelled dialog gives -1, so callers must treat any
// result of 0 or less as no move.
int quantity_to_move(Object* item, int quantity) {
    if (quantity <= 1) return 1;
    return inven_quantity_dialog(kInvenWindowMoveQuantity, item, quantity);
}

// All four edges count as inside.
bool inside(int x, int y, int left, int top, int right, int bottom) {
    return x >= left && x <= right && y >= top && y <= bottom;
}

// ---- Barter drawing

void draw_table(Object* table, int first, int x) {
    const int window = inven_state.window;
    unsigned char* buf = window != -1 ? win_get_buf(window) : nullptr;
    unsigned char* panel = inven_state.barter_panel != -1 ? win_get_buf(inven_state.barter_panel) : nullptr;
    if (buf == nullptr) return;
    const int pitch = win_get_width(window);
    const int height = win_get_height(window);
    const int rows = inven_state.visible_slots;
    // The strip to repaint covers the rows and the total's line below them, cut at the window's
    // height.
    const int bottom = std::min(height, kTableTopY + kInvenRowHeight * rows + text_line_height() + 4);
    const int panel_pitch = inven_state.barter_panel != -1 ? win_get_width(inven_state.barter_panel) : 0;
    const int panel_height = inven_state.barter_panel != -1 ? win_get_height(inven_state.barter_panel) : 0;
    // The window sits 80 to the right in the dialogue's panel, so the background for column x is
    // at x + 80 there. Copying it first wipes the old pictures and the old total; without it new
    // ones would be drawn over them. The test keeps the copy within the panel's width.
    if (panel != nullptr && x + 80 + kTableWidth <= panel_pitch) {
        buf_copy(panel + kTableTopY * panel_pitch + x + 80, kTableWidth, std::min(bottom, panel_height) - kTableTopY,
                 panel_pitch, buf + kTableTopY * pitch + x, pitch);
    }
    inven_draw_column(buf, pitch, table, first, rows, x, kTableTopY, -1);
    char text[64];
    // Level 0 is the partner itself, even while the right list shows a bag opened from it.
    Object* partner = inven_state.right.levels[0].container;
    // Party members swap goods by weight and not by price, so both totals show weight. For others
    // the column's x tells the tables apart: the player's shows its plain value, the partner's the
    // price asked for it.
    if (is_member(partner)) {
        const char* label = inven_message(kMsgWeight);
        std::snprintf(text, sizeof text, "%s %d", label != nullptr ? label : "", item_inventory_weight(table));
    } else if (x == kPlayerTableX) {
        std::snprintf(text, sizeof text, "$%d", item_inventory_value(table));
    } else {
        std::snprintf(text, sizeof text, "$%d", barter_compute_value(obj_dude, partner));
    }
    const int y = kTableTopY + kInvenRowHeight * rows;
    if (y + text_line_height() <= height) {
        text_draw_string(buf + y * pitch + x + 4, text, kTableWidth - 4, pitch, 0xD7);
    }
}

void draw_barter() {
    inven_draw_list(-1);
    inven_draw_right_list(-1);
    draw_table(inven_state.player_table, inven_state.player_table_first, kPlayerTableX);
    draw_table(inven_state.partner_table, inven_state.partner_table_first, kPartnerTableX);
    win_refresh(inven_state.window);
}

// Moves a stack between a list and a table after the drag ends over the
// right column: the quantity asked for stacks, the refusal said.
void barter_drag(Object* from, Object* to, InventoryItem* entry, int left, int right, int refusal) {
    if (entry == nullptr) return;
    // Item and quantity are copied now, because the entry lies in an inventory array that the
    // transfer below changes.
    Object* item = entry->item;
    const int quantity = entry->quantity;
    int x = 0, y = 0;
    inven_drag_wait(item, inven_state.right.levels[0].container, &x, &y);
    // With three visible rows the drop is accepted from y 300 to 454: the table's top at 310 less
    // a margin of 10, down to 310 + 3 * 48.
    const int top = 290 + kTableTopY;
    // The columns in screen coordinates: the window lies at (80, 290).
    if (!inside(x, y, left, top - 10, right, top + kInvenRowHeight * inven_state.visible_slots)) return;
    const int n = quantity_to_move(item, quantity);
    if (n <= 0) return;
    if (item_transfer_unchecked(from, to, item, n) != 0) say(refusal);
}

}  // namespace

// The price of what lies on the partner's table, or its weight when the trader is a party member.
// Money counts at face value and only the goods are marked up: doubled, scaled by the trader's
// barter skill against the party's best, then by the modifier. With goods worth 100, money 50,
// skills 40 and 240 and modifier 0, that is 100 * 2 * (200 / 400) * 1.0 + 50 = 150.
int barter_compute_value(Object* buyer, Object* trader) {
    Object* table = inven_state.partner_table;
    if (table == nullptr) return 0;
    if (is_member(trader)) return item_inventory_weight(table);
    const int total = item_inventory_value(table);
    const int money = item_money_total(table);
    const double goods = double(total - money);
    // The perk takes 25 points off the multiplier, and only when the player is the buyer: the 150
    // of the example above becomes 100 * 2 * 0.5 * 0.75 + 50 = 125.
    const int perk_bonus = buyer == obj_dude && perk_rank(obj_dude, kPerkMasterTrader) > 0 ? 25 : 0;
    const int trader_skill = trader != nullptr ? skill_value(trader, kSkillBarter) : 0;
    // The 160 on both sides keeps low skills from swinging the price: skills 0 and 0 give 1, while
    // 0 against 160 gives 0.5.
    const double ratio =
        double(trader_skill + 160) / double(partyMemberHighestSkillValue(kSkillBarter) + 160);
    double multiplier = double(g_effective_mod + 100 - perk_bonus) * 0.01;
    // A modifier below -100, after the perk, would turn the price negative, so the goods then cost
    // a hundredth of the base.
    if (multiplier < 0) multiplier = 0.01;
    return int(goods * 2 * ratio * multiplier + money);
}

// Every check comes before the first transfer, so a refusal returns -1 with both tables as they
// were. Goods on a table have already left their owner's inventory, so the free capacity already
// allows for what is being given away.
int barter_attempt_transaction(Object* player, Object* player_table, Object* trader, Object* trader_table) {
    if (player == nullptr || player_table == nullptr || trader == nullptr || trader_table == nullptr) return -1;
    auto refuse = [](int number) {
        if (char* text = inven_message(number)) gdialog_show_reply_text(text);
        return -1;
    };
    if (free_capacity(player) < item_inventory_weight(trader_table)) return refuse(kMsgTooHeavy);
    if (is_member(trader)) {
        if (free_capacity(trader) < item_inventory_weight(player_table)) return refuse(kMsgMemberTooHeavy);
    } else {
        // One queued item on the player's table is enough to refuse the whole offer. An empty
        // table is refused too, so nothing can be had for nothing, even at price 0. An offer equal
        // to the price is accepted: 150 against 150 passes, 149 does not.
        bool queued = false;
        for (int i = 0; i < player_table->inventory.count; ++i) {
            queued = queued || item_contains_queued_item(player_table->inventory.items[i].item) != 0;
        }
        if (player_table->inventory.count == 0 || queued ||
            item_inventory_value(player_table) < barter_compute_value(player, trader)) {
            return refuse(kMsgTradeRefused);
        }
    }
    item_transfer_all(trader_table, player);
    item_transfer_all(player_table, trader);
    return 0;
}

// The barter loop writes its own value at the start of each pass, so a modifier set from elsewhere
// while the screen runs holds only until the next pass.
void barter_set_modifier(int modifier) { g_effective_mod = modifier; }

int inven_barter_screen(int panel_window, Object* partner, Object* player_table, Object* partner_table,
                        int barter_mod) {
    if (partner == nullptr || player_table == nullptr || partner_table == nullptr || obj_dude == nullptr) return -1;
    if (inven_open_resources() != 0) return -1;
    // The partner's armour and weapon in hand are not for sale.
    Object* armour = inven_item_worn(partner);
    // Read before the screen opens, while the partner's own inventory still answers.
    Object* weapon = inven_item_in_right_hand(partner);
    Object* kept_weapon = nullptr;
    // A partner with an empty right hand who is not a party member still keeps back one weapon,
    // the first found in the inventory. It goes back later without a hand mark, since it was not
    // held.
    if (weapon == nullptr && !is_member(partner)) kept_weapon = inven_next_of_type(partner, kItemTypeWeapon, nullptr);
    for (Object* o : {armour, weapon, kept_weapon}) {
        if (o != nullptr) item_remove(partner, o, 1);
    }
    // A temporary object holds the partner's hidden items, so they neither show in the right list
    // nor can be dragged to a table. If it cannot be created they simply stay where they are.
    Object* hidden = nullptr;
    if (obj_create(&hidden, -1, -1) == 0) item_transfer_hidden(partner, hidden);

    inven_state.owner = obj_dude;
    // Set before inven_setup, which draws over this panel and keeps the message function given
    // here.
    inven_state.barter_panel = panel_window;
    inven_state.player_table = player_table;
    inven_state.partner_table = partner_table;
    inven_state.player_table_first = 0;
    inven_state.partner_table_first = 0;
    inven_state.message = gdialog_show_reply_text;
    int result = 0;
    if (inven_setup(kInvenWindowBarter, partner) != 0) {
        result = -1;
    } else {
        // Indexed by reaction bracket, in percentage points. With barter_mod 0 and no perk,
        // bracket 0 makes the multiplier 1.25 and bracket 2 makes it 0.85, so goods with a base
        // price of 200 cost 250 or 170. A bracket outside the table changes nothing.
        static const int kAdjust[3] = {25, 0, -15};
        const int bracket = reaction_bracket_of(reaction_get_value(partner));
        const int adjust = bracket >= 0 && bracket < 3 ? kAdjust[bracket] : 0;
        inven_set_cursor_mode(kInvenCursorMove);
        g_effective_mod = barter_mod + adjust;
        draw_barter();
        while (true) {
            g_effective_mod = barter_mod + adjust;
            const int code = input_get_event();
            if (code == kKeyEsc || game_loop_exit != 0) break;
            inven_turn_picture(partner);
            if (code == 17 || code == 24 || code == 324) {
                game_quit_with_confirm();
                if (game_loop_exit != 0) break;
            } else if (code == kKeyTalk) {
                // Leaving by this key gives both sides their goods back before the dialogue
                // returns. The other exits from the loop leave the tables' contents in place.
                item_transfer_all(partner_table, partner);
                item_transfer_all(player_table, obj_dude);
                gdialog_leave_barter();
                break;
            } else if (code == kKeyOffer) {
                // Two empty tables are ignored without a reply. Otherwise
                // barter_attempt_transaction moves the goods or says why not, so only success
                // needs a redraw here.
                if (player_table->inventory.count > 0 || partner_table->inventory.count > 0) {
                    if (barter_attempt_transaction(obj_dude, player_table, partner, partner_table) == 0) {
                        draw_barter();
                        // The panel under the screen shows the purse: it has changed hands.
                        inven_barter_panel_changed(partner, gdialog_draw_money);
                        if (!is_member(partner)) {
                            if (char* text = inven_message(kMsgTradeMade)) gdialog_show_reply_text(text);
                        }
                    }
                }
            } else if (code == kInvenCodeLeftUp || code == kInvenCodeLeftDown) {
                inven_scroll(&inven_state.left, code);
            } else if (code == kInvenCodeRightUp || code == kInvenCodeRightDown) {
                // inven_scroll knows only the left list's key codes, so the right list's codes are
                // translated.
                inven_scroll(&inven_state.right, code == kInvenCodeRightUp ? kInvenCodeLeftUp : kInvenCodeLeftDown);
            } else if (code == kInvenCodePlayerTableUp || code == kInvenCodePlayerTableDown ||
                       code == kInvenCodePartnerTableUp || code == kInvenCodePartnerTableDown) {
                const bool player = code == kInvenCodePlayerTableUp || code == kInvenCodePlayerTableDown;
                Object* table = player ? player_table : partner_table;
                // A reference into inven_state, so that draw_barter sees the new position at once.
                int& first = player ? inven_state.player_table_first : inven_state.partner_table_first;
                const bool up = code == kInvenCodePlayerTableUp || code == kInvenCodePartnerTableUp;
                if (up && first > 0) --first;
                // Stops when the last row is filled: with 5 stacks and 3 visible rows, first goes
                // no higher than 2.
                if (!up && first + inven_state.visible_slots < table->inventory.count) ++first;
                draw_barter();
            } else if (code == kInvenCodeLeftParent) {
                inven_close_container(&inven_state.left);
            } else if (code == kInvenCodeRightParent) {
                inven_close_container(&inven_state.right);
            } else if ((code >= kInvenCodeLeftList && code < kInvenCodeLeftList + inven_state.visible_slots) ||
                       (code >= kInvenCodeRightList && code < kInvenCodeRightList + inven_state.visible_slots) ||
                       (code >= kInvenCodePlayerTable && code < kInvenCodePlayerTable + inven_state.visible_slots) ||
                       (code >= kInvenCodePartnerTable &&
                        code < kInvenCodePartnerTable + inven_state.visible_slots)) {
                // The condition above has proved the code to be a valid row of one of the four
                // columns, so comparing it with the next column's base is enough to tell which.
                if (inven_state.cursor_mode == kInvenCursorExamine) {
                    inven_action_menu(code, kInvenWindowBarter);
                } else if (code < kInvenCodeRightList) {
                    // The container shown now, so goods can be offered straight from an opened
                    // bag. Taken back from a table, they go to the player or partner itself and
                    // not into that bag.
                    Object* list = inven_list_container(&inven_state.left);
                    barter_drag(list, player_table,
                                row_item(list, inven_state.left.levels[inven_state.left.current].first,
                                         code - kInvenCodeLeftList),
                                245, 309, kMsgGiverRefused);
                } else if (code < kInvenCodePlayerTable) {
                    Object* list = inven_list_container(&inven_state.right);
                    barter_drag(list, partner_table,
                                row_item(list, inven_state.right.levels[inven_state.right.current].first,
                                         code - kInvenCodeRightList),
                                330, 394, kMsgTakerRefused);
                } else if (code < kInvenCodePartnerTable) {
                    barter_drag(player_table, obj_dude,
                                row_item(player_table, inven_state.player_table_first, code - kInvenCodePlayerTable),
                                80, 144, kMsgGiverRefused);
                } else {
                    barter_drag(partner_table, partner,
                                row_item(partner_table, inven_state.partner_table_first,
                                         code - kInvenCodePartnerTable),
                                475, 539, kMsgTakerRefused);
                }
                // The drag left the item's picture as the pointer.
                inven_set_cursor_mode(inven_state.cursor_mode);
                draw_barter();
            } else if ((mouse_get_buttons() & kMouseRightDown) != 0) {
                inven_set_cursor_mode(inven_state.cursor_mode == kInvenCursorMove ? kInvenCursorExamine
                                                                                  : kInvenCursorMove);
            }
            inven_hover();
        }
        // The slots are emptied back into the player's inventory here; the partner's goods follow
        // below. When inven_setup failed it has undone its own work, and only the steps below
        // remain.
        inven_teardown();
    }
    if (hidden != nullptr) {
        item_transfer_hidden(hidden, partner);
        obj_destroy(hidden, nullptr);
    }
    // The mark is set only when the item really went back in, so nothing outside the inventory
    // counts as worn or held.
    if (armour != nullptr && item_add(partner, armour, 1) == 0) armour->flags |= kObjectWorn;
    if (weapon != nullptr && item_add(partner, weapon, 1) == 0) weapon->flags |= kObjectInRightHand;
    if (kept_weapon != nullptr) item_add(partner, kept_weapon, 1);
    inven_state.player_table = nullptr;
    inven_state.partner_table = nullptr;
    inven_state.barter_panel = -1;
    inven_state.message = nullptr;
    // Last, since both the loop and a failed setup still hold the resources up to this point.
    inven_close_resources();
    return result;
}

// ---- Loot and steal

namespace {

// Dead or unconscious critters on the target's tile, when two or more lie there.
std::vector<Object*> bodies_at(Object* target) {
    std::vector<Object*> bodies;
    if (target == nullptr || pid_type(target->pid) != kPidTypeCritter || target->tile == -1) return bodies;
    for (Object* o = obj_find_first_at_tile(target->elevation, target->tile); o != nullptr;
         o = obj_find_next_at_tile()) {
        if (pid_type(o->pid) == kPidTypeCritter && (o->flags & kObjectHidden) == 0 &&
            (o->data.critter.combat.damage_flags & 0x81) != 0) {
            bodies.push_back(o);
        }
    }
    // One body alone needs no switching; an empty result keeps the two buttons off the screen.
    if (bodies.size() < 2) bodies.clear();
    return bodies;
}

// What the next successful theft is worth. It grows by 10 each time, so three thefts in one screen
// earn 10 + 20 + 30 = 60.
int g_steal_reward = kStealRewardStep;
int g_steal_experience = 0;

// The drag of a loot screen: 2 moved, 1 caught, 0 nothing.
int loot_drag(Object* looter, Object* target, InventoryItem* entry, bool from_left) {
    if (entry == nullptr) return 0;
    Object* item = entry->item;
    const int quantity = entry->quantity;
    // Noted before the transfer, for the change of picture after it.
    const bool right_hand = (item->flags & kObjectInRightHand) != 0;
    int x = 0, y = 0;
    inven_drag_wait(item, target, &x, &y);
    const int rows_bottom = 37 + kInvenRowHeight * inven_state.visible_slots;
    // Goods from the left list must land on the right column, x 377 to 441, and goods from the
    // right list on the left column, x 256 to 320. With six visible rows y runs from 37 to 325.
    // Anywhere else the drag does nothing.
    if (from_left ? !inside(x, y, 80 + 297, 37, 80 + 361, rows_bottom) : !inside(x, y, 80 + 176, 37, 80 + 240, rows_bottom)) {
        return 0;
    }
    const int n = quantity_to_move(item, quantity);
    if (n <= 0) return 0;
    // Checked after the quantity is settled, so a cancelled dialog risks nothing, and before the
    // transfer, so a thief who is caught moves nothing. The last argument tells planting (1) from
    // taking (0).
    if (g_stealing && skill_steal_check(looter, target, item, from_left ? 1 : 0) == 0) return 1;
    Object* from = from_left ? inven_list_container(&inven_state.left) : inven_list_container(&inven_state.right);
    // The goods come from the container shown, which may be an opened bag, but go to the critter
    // or object itself.
    Object* to = from_left ? target : looter;
    if (item_transfer(from, to, item, n) != 0) {
        say(from_left ? kMsgGiverRefused : kMsgTakerRefused);
        return 0;
    }
    if (!from_left) {
        if (right_hand && pid_type(target->pid) == kPidTypeCritter) {
            // The weapon in hand is gone, so the art id is rebuilt with 0 for the weapon, while
            // the base art (bits 0 to 11), the animation (bits 16 to 23) and the field in bits 28
            // to 30 are kept.
            obj_set_fid(target, art_id(kArtTypeCritters, target->fid & 0xFFF, (target->fid >> 16) & 0xFF, 0,
                                       (target->fid >> 28) & 0x7),
                        nullptr);
        }
        // Otherwise the item would arrive in the looter's inventory still marked as held or worn.
        item->flags &= ~uint32_t(kObjectInLeftHand | kObjectInRightHand | kObjectWorn);
    }
    return 2;
}

}  // namespace

int inven_loot_screen(Object* looter, Object* target) {
    // The screen works on inven_state.owner, so another looter gets no screen. The result is 0 on
    // every path, so callers cannot tell from it whether the screen opened.
    if (looter == nullptr || target == nullptr || looter != inven_state.owner) return 0;
    if (pid_type(target->pid) == kPidTypeCritter && critter_proto_flag_test(target->pid, kCritterNoSteal) != 0) {
        // Opened only to have the message text at hand, and closed again at once.
        if (inven_open_resources() == 0) {
            if (char* text = inven_message(kMsgNoLoot)) monitor_print(text);
            inven_close_resources();
        }
        return 0;
    }
    // A closed container is not looted; one whose opening has begun but not
    // yet shown its first frame is opening, not closed: the pick-up action
    // asks for the loot screen right after it starts the opening.
    if (pid_type(target->pid) == kPidTypeItem && item_type_of(target) == kItemTypeContainer && target->frame == 0 &&
        anim_busy(target) == 0) {
        CacheEntry* handle = nullptr;
        Art* art = art_lock(target->fid, &handle);
        const int frames = art != nullptr ? art_frame_count(art) : 0;
        if (art != nullptr) art_unlock(handle);
        // Art with a single frame has no opening to show, so frame 0 says nothing about such a
        // container and it may be looted.
        if (frames > 1) return 0;
    }
    // The target's script may take over: if the pick-up procedure sets the override flag, no
    // screen opens. When stealing, the script runs only at the end, if the thief is caught.
    if (!g_stealing && target->script_id != -1) {
        const int sid = target->script_id;
        const ObjectHandle looter_handle = obj_handle(looter);
        const ObjectHandle target_handle = obj_handle(target);
        scr_set_source_target(sid, looter, nullptr);
        exec_script_proc(sid, kProcPickup);
        // The procedure may have destroyed either: nothing is looted then.
        if (obj_from_handle(looter_handle) != looter || obj_from_handle(target_handle) != target) return 0;
        ScriptRecord* record = nullptr;
        // The script id is read again from the target, because the procedure may have changed it.
        if (scr_ptr(target->script_id, &record) == -1 || record->override_flag != 0) return 0;
    }
    if (inven_open_resources() != 0) return 0;
    Object* hidden = nullptr;
    if (obj_create(&hidden, -1, -1) == 0) item_transfer_hidden(target, hidden);
    Object* equipped[3] = {nullptr, nullptr, nullptr};
    uint32_t marks[3] = {kObjectInLeftHand, kObjectInRightHand, kObjectWorn};
    // What the victim holds and wears cannot be stolen, so it is taken out for the time of the
    // screen. The marks are read before the removal, to be restored afterwards.
    if (g_stealing) {
        equipped[0] = inven_item_in_left_hand(target);
        equipped[1] = inven_item_in_right_hand(target);
        equipped[2] = inven_item_worn(target);
        for (int i = 0; i < 3; ++i) {
            // One item held in both hands answers for both. The left entry is then dropped, so it
            // is removed once and returns once, with both marks kept in the right entry.
            if (equipped[i] == equipped[(i + 1) % 3] && i < 2) equipped[i] = nullptr;
            if (equipped[i] != nullptr) {
                marks[i] = equipped[i]->flags & (kObjectInLeftHand | kObjectInRightHand | kObjectWorn);
                item_remove(target, equipped[i], 1);
            }
        }
    }
    inven_state.message = nullptr;
    bool caught = false;
    g_steal_reward = kStealRewardStep;
    g_steal_experience = 0;
    if (inven_setup(kInvenWindowLoot, target) == 0) {
        if (!g_stealing) inven_add_button(432, 204, 39, 41, kKeyTakeAll, 436, 437);
        // Stealing has no body list, so the target stays the same throughout and the set-aside
        // equipment returns to its owner.
        std::vector<Object*> bodies = g_stealing ? std::vector<Object*>{} : bodies_at(target);
        size_t body = 0;
        for (size_t i = 0; i < bodies.size(); ++i) {
            if (bodies[i] == target) body = i;
        }
        if (!bodies.empty()) {
            inven_add_button(436, 162, 20, 18, kCodeBodyPrevious, 122, 123);
            inven_add_button(456, 162, 20, 18, kCodeBodyNext, 124, 125);
        }
        inven_draw_list(-1);
        inven_draw_right_list(-1);
        inven_turn_picture(target);
        inven_set_cursor_mode(kInvenCursorMove);
        win_refresh(inven_state.window);
        while (!caught) {
            const int code = input_get_event();
            if (code == kKeyEsc || code == kInvenCodeDone || game_loop_exit != 0) break;
            inven_turn_picture(target);
            if (code == 17 || code == 24 || code == 324) {
                game_quit_with_confirm();
                if (game_loop_exit != 0) break;
            } else if (code == kKeyTakeAll && !g_stealing) {
                // Hidden items are already set aside, so they are neither weighed nor taken. It is
                // all or nothing: when the whole load is too heavy, nothing moves.
                if (free_capacity(looter) < item_inventory_weight(target)) {
                    const char* text = inven_message(kMsgTooHeavy);
                    if (text != nullptr) dialog_out(text, nullptr, 0, 169, 117, 0xD7, nullptr, 0, 0);
                } else {
                    item_transfer_all(target, looter);
                }
                inven_draw_list(-1);
                inven_draw_right_list(-1);
            } else if (code == kInvenCodeLeftUp || code == kInvenCodeLeftDown) {
                inven_scroll(&inven_state.left, code);
            } else if (code == kInvenCodeRightUp || code == kInvenCodeRightDown) {
                inven_scroll(&inven_state.right, code == kInvenCodeRightUp ? kInvenCodeLeftUp : kInvenCodeLeftDown);
            } else if ((code == kCodeBodyPrevious || code == kCodeBodyNext) && !bodies.empty()) {
                // Wraps at both ends. The size is added before subtracting because body is
                // unsigned: with 3 bodies, previous from 0 is (0 + 3 - 1) % 3 = 2.
                body = code == kCodeBodyNext ? (body + 1) % bodies.size() : (body + bodies.size() - 1) % bodies.size();
                // Each body's hidden items stay its own: the last one's go
                // back to it, the next one's are set aside in their turn.
                if (hidden != nullptr) item_transfer_hidden(hidden, target);
                target = bodies[body];
                if (hidden != nullptr) item_transfer_hidden(target, hidden);
                // Starting again at level 0 also leaves any bag that was open on the last body.
                inven_state.right.levels[0] = {target, 0};
                inven_state.right.current = 0;
                inven_draw_right_list(-1);
                inven_turn_picture(target);
            } else if (code == kInvenCodeLeftParent) {
                inven_close_container(&inven_state.left);
            } else if (code == kInvenCodeRightParent) {
                inven_close_container(&inven_state.right);
            } else if ((code >= kInvenCodeLeftList && code < kInvenCodeLeftList + inven_state.visible_slots) ||
                       (code >= kInvenCodeRightList && code < kInvenCodeRightList + inven_state.visible_slots)) {
                const bool left = code < kInvenCodeRightList;
                InvenStack* stack = left ? &inven_state.left : &inven_state.right;
                if (inven_state.cursor_mode == kInvenCursorExamine) {
                    inven_action_menu(code, kInvenWindowLoot);
                } else {
                    Object* list = inven_list_container(stack);
                    InventoryItem* entry =
                        row_item(list, stack->levels[stack->current].first,
                                 code - (left ? kInvenCodeLeftList : kInvenCodeRightList));
                    if (entry != nullptr) {
                        // Counted before the drag, so that it is above 0 when the victim's script
                        // runs after a failed theft. An empty row does not count.
                        ++steal_attempts;
                        const int moved = loot_drag(looter, target, entry, left);
                        // The drag left the item's picture as the pointer.
                        inven_set_cursor_mode(inven_state.cursor_mode);
                        if (moved == 1) caught = true;
                        if (moved == 2 && g_stealing) {
                            g_steal_experience += g_steal_reward;
                            g_steal_reward += kStealRewardStep;
                        }
                    }
                }
                inven_draw_list(-1);
                inven_draw_right_list(-1);
            } else if ((mouse_get_buttons() & kMouseRightDown) != 0 && !g_stealing) {
                inven_set_cursor_mode(inven_state.cursor_mode == kInvenCursorMove ? kInvenCursorExamine
                                                                                  : kInvenCursorMove);
            }
            inven_hover();
        }
        inven_teardown();
    }
    if (g_stealing) {
        // Runs even when inven_setup failed, since the equipment was taken out before it.
        for (int i = 0; i < 3; ++i) {
            if (equipped[i] != nullptr && item_add(target, equipped[i], 1) == 0) equipped[i]->flags |= marks[i];
        }
    }
    // By now target is the body shown last, the one whose hidden items are held here.
    if (hidden != nullptr) {
        item_transfer_hidden(hidden, target);
        obj_destroy(hidden, nullptr);
    }
    if (g_stealing && !caught && g_steal_experience > 0 && !is_member(target)) {
        // Experience is limited to 300 less the thief's skill, and never below 0. With skill 120
        // the cap is 180, so six thefts worth 210 earn 180. Being caught forfeits it all, and
        // stealing from a party member earns none.
        const int cap = kStealCap - skill_value(looter, kSkillSteal);
        const int experience = std::max(0, std::min(g_steal_experience, cap));
        debug_printf("\n[[[%d]]]", cap);
        if (char* format = inven_message(kMsgStealExperience)) {
            char text[300];
            std::snprintf(text, sizeof text, "%s %d", format, experience);
            monitor_print(text);
        }
        stat_pc_gain_experience(experience);
    }
    inven_close_resources();
    // Only now, with the window gone and the victim's goods back in place, does the victim's
    // script learn of the theft. steal_attempts still holds its count, as inven_steal_screen
    // clears it after this returns.
    if (caught && steal_attempts > 0 && target->script_id != -1) {
        scr_set_source_target(target->script_id, looter, nullptr);
        exec_script_proc(target->script_id, kProcPickup);
    }
    return 0;
}

int inven_steal_screen(Object* thief, Object* victim) {
    if (thief == nullptr || victim == nullptr || thief == victim) return -1;
    // A victim who cannot act is simply looted, with no skill check and no experience.
    g_stealing = pid_type(thief->pid) == kPidTypeCritter && critter_able_to_act(victim) != 0;
    steal_attempts = 0;
    inven_loot_screen(thief, victim);
    // Must be cleared here, or the next ordinary looting would run as a theft. The result 0 says
    // only that the arguments were usable.
    g_stealing = false;
    steal_attempts = 0;
    return 0;
}

int inven_use_on_screen(Object* target) {
    if (target == nullptr || inven_state.owner == nullptr) return -1;
    if (inven_open_resources() != 0) return -1;
    inven_state.message = nullptr;
    if (inven_setup(kInvenWindowUseOn, nullptr) != 0) {
        inven_close_resources();
        return -1;
    }
    inven_draw_list(-1);
    inven_set_cursor_mode(kInvenCursorMove);
    inven_turn_picture(nullptr);
    win_refresh(inven_state.window);
    while (true) {
        const int code = input_get_event();
        if (code == kKeyEsc || code == kInvenCodeDone || game_loop_exit != 0) break;
        inven_turn_picture(nullptr);
        if (code == 17 || code == 24 || code == 324) {
            game_quit_with_confirm();
            if (game_loop_exit != 0) break;
        } else if (code == kInvenCodeFirst || code == kInvenCodeLeftUp || code == kInvenCodePlayerTableUp ||
                   code == kInvenCodeLast || code == kInvenCodeLeftDown || code == kInvenCodePlayerTableDown) {
            // These codes are already in the form inven_scroll takes, so they pass unchanged.
            inven_scroll(&inven_state.left, code);
        } else if (code == kInvenCodeLeftParent) {
            inven_close_container(&inven_state.left);
        } else if (code >= kInvenCodeLeftList && code < kInvenCodeLeftList + inven_state.visible_slots) {
            if (inven_state.cursor_mode == kInvenCursorExamine) {
                inven_action_menu(code, kInvenWindowUseOn);
                continue;
            }
            Object* list = inven_list_container(&inven_state.left);
            InventoryItem* entry =
                row_item(list, inven_state.left.levels[inven_state.left.current].first, code - kInvenCodeLeftList);
            if (entry == nullptr) continue;
            Object* owner = inven_state.owner;
            if ((combat_state & kCombatStateRunning) != 0) {
                // In combat a use costs 2 action points: with 2 left it goes ahead and leaves 0,
                // with 1 the click is ignored and the screen stays open. The reference writes the
                // cost straight into the critter.
                int& points = owner->data.critter.combat.action_points;
                if (points <= 1) continue;
                points = std::max(0, points - 2);
                if (owner == obj_dude) intface_update_action_points(points, combat_free_move);
            }
            // One use ends the screen; the teardown follows at once below.
            action_use_with_item(owner, target, entry->item);
            break;
        } else if ((mouse_get_buttons() & kMouseRightDown) != 0) {
            inven_set_cursor_mode(inven_state.cursor_mode == kInvenCursorMove ? kInvenCursorExamine
                                                                              : kInvenCursorMove);
        }
        inven_hover();
    }
    inven_teardown();
    inven_close_resources();
    return 0;
}
