/*
 * Runs a turn-based fight from start to end. combat_run gathers the critters of the current
 * elevation into g_list, gives those in sequence a combat_turn each, closes the round, and repeats
 * while the player still faces a foe. g_list, combat_ai_info and the critters' cids run parallel,
 * with g_in_sequence and g_waiting marking the group borders. The attack in combat_attack_state
 * takes effect when the last animation sequence finishes. Turns and waits run scripts that may
 * remove critters or abort the fight, so critters are looked up again by handle and g_aborted is
 * tested afterwards.
 */
#include "game/combat.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "game/actions.h"
#include "game/anim.h"
#include "game/art.h"
#include "game/combat_internal.h"
#include "game/combatai.h"
#include "game/config.h"
#include "game/critter.h"
#include "game/game.h"
#include "game/gameinput.h"
#include "game/gconfig.h"
#include "game/gmouse.h"
#include "game/intface.h"
#include "game/item.h"
#include "game/loadsave.h"
#include "game/main.h"
#include "game/map.h"
#include "game/message.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/roll.h"
#include "game/scripts.h"
#include "game/stat.h"
#include "game/tile.h"
#include "int/sound.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/input.h"
#include "plib/keyboard.h"

int combat_state = 0;
// The player's turn goes on while this or the action points are above zero. combat_turn fills it
// when the turn starts and clears it when the turn ends.
int combat_free_move = 0;

Attack combat_attack_state;
// Borrowed from the caller of combat_run, so the record must outlive the first turn. It goes back
// to null after that turn, which is why its bonus reaches the first start_round and not the later
// ones.
CombatRequest* combat_request = nullptr;
int combat_messages_pending = 0;
// Nonzero while an attack still waits for its animations; combat_sequence_finished clears it and
// then applies the damage.
int combat_attack_pending = 0;
// Collected during the fight and paid out in one sum by combat_over. A new fight starts from zero,
// while a loaded one takes up the saved amount.
int combat_experience = 0;
// An owned array in step with g_list: entry i belongs to the critter at place i, whose cid is also
// i. Whatever moves a critter in the list must move its record too.
CombatantAiInfo* combat_ai_info = nullptr;
MessageList combat_message_file;

namespace {

constexpr int kCursorWaitShape = 26;
constexpr int kProcCombat = 13;
constexpr int kFixedParamTurn = 4;
constexpr int kPerkBonusMove = 3;
constexpr int kPerkQuickRecovery = 102;
constexpr int kKeySpace = 32;
constexpr int kKeyEnter = 13;
constexpr int kMessageCannotEnd = 103;
constexpr int kStandUpCost = 3;
constexpr int kStandUpCostQuick = 1;
constexpr int kSecondsPerRound = 5;
// The critter whose art changes for a fight, and its two list entries.
constexpr int32_t kPidArtChanger = 0x01000098;
constexpr int kArtChangerFightIndex = 100;
constexpr int kArtChangerPeaceIndex = 99;
constexpr int kArtChangerAnimation = 6;
constexpr int kFidIndexMask = 0xFFF;
// The experience line and its texts in proto.msg.
constexpr int kMessageExperience = 621;
constexpr int kMessageExperienceText = 622;
constexpr int kMessageExperienceFull = 626;

// Sequences started and not yet finished. combat_wait_for_sequences blocks on it, and a pending
// attack is applied when it falls to zero.
int g_running_animations = 0;
int g_round = 0;
// The combatants: in_sequence, then waiting, then those that left.
std::vector<Object*> g_list;
// Places below this act in the round, the next g_waiting places may still join, and the rest have
// left. With six listed, two in sequence and three waiting, places 0 and 1 act, 2 to 4 wait and 5
// is out.
int g_in_sequence = 0;
int g_waiting = 0;
Object* g_current = nullptr;
int g_elevation = 0;
// Who is answerable for a knock-out of the player that the map script has taken over. While it
// resolves to a live object, combat_run ends the fight and combat_over leaves the player lying.
ObjectHandle g_ko_critter = kObjectHandleNone;
// Set by combat_abort and cleared when combat_run returns. While it is set the list may be empty
// or replaced, so code coming back from a script, a wait or an input event must leave without
// touching places or critters.
int g_aborted = 0;
// 0 keeps target highlights off; any other value shows them on the player's turn, and 2 also hides
// them while the player's own attack is animated.
int g_highlight_pref = 2;
bool g_messages_loaded = false;

int total() { return static_cast<int>(g_list.size()); }
int place_of(Object* critter);
bool running() { return (combat_state & kCombatStateRunning) != 0; }
CombatData& cd(Object* critter) { return critter->data.critter.combat; }
bool has_damage(Object* critter, uint32_t bits) { return (cd(critter).damage_flags & bits) != 0; }
bool is_dead(Object* critter) { return has_damage(critter, kDamageDead); }
bool is_critter(const Object* obj) { return obj != nullptr && pid_type(obj->pid) == kPidTypeCritter; }
int team_of(Object* critter) { return cd(critter).team; }
Object* attacker_of(Object* critter) { return obj_from_handle(cd(critter).who_hit_me); }
int request_bonus() { return combat_request != nullptr ? combat_request->action_point_bonus : 0; }

void clear_attack(Object* attacker) {
    combat_attack_init(&combat_attack_state, attacker, nullptr, kHitModePunch, kHitLocationTorso);
}

void free_ai_info() {
    delete[] combat_ai_info;
    combat_ai_info = nullptr;
}

// Swaps two places of the list together with their AI records, keeping
// every critter's combat id its place.
void swap_places(int a, int b) {
    // The early return matters only for speed; both cids are rewritten from the new places, so the
    // two critters need no correct cid beforehand.
    if (a == b) return;
    std::swap(g_list[static_cast<size_t>(a)], g_list[static_cast<size_t>(b)]);
    std::swap(combat_ai_info[a], combat_ai_info[b]);
    g_list[static_cast<size_t>(a)]->cid = a;
    g_list[static_cast<size_t>(b)]->cid = b;
}

// Puts the list in a new order given by old places, the AI records with them.
// Nothing it calls comes back here, so its copies are kept from call to call.
void reorder(const std::vector<int>& order) {
    static std::vector<Object*> list;
    static std::vector<CombatantAiInfo> info;
    list.resize(order.size());
    info.resize(order.size());
    // Both copies are complete before the real lists are written, because order[i] may name a
    // place already overwritten. Writing {1, 0} directly would leave the old place 1 in both
    // places.
    for (size_t i = 0; i < order.size(); ++i) {
        list[i] = g_list[static_cast<size_t>(order[i])];
        info[i] = combat_ai_info[order[i]];
    }
    for (size_t i = 0; i < order.size(); ++i) {
        g_list[i] = list[i];
        combat_ai_info[i] = info[i];
        g_list[i]->cid = static_cast<int>(i);
    }
}

void clear_script_context(Object* critter) {
    if (critter->script_id == -1) return;
    scr_set_source_target(critter->script_id, nullptr, nullptr);
    scr_set_fixed_param(critter->script_id, 0);
}

// Charges for getting up but doesn't let the points go below zero: a critter with 2 points and a
// cost of 3 still stands up and is left with 0.
void stand_up_cost(Object* critter) {
    const int cost = critter == obj_dude && perk_rank(obj_dude, kPerkQuickRecovery) != 0 ? kStandUpCostQuick
                                                                                          : kStandUpCost;
    cd(critter).action_points = std::max(0, cd(critter).action_points - cost);
}

// The art change of the one critter that looks different in a fight.
void switch_changer_art(int index) {
    // Waiting runs what falls due, scripts among it, which may take critters
    // out of the fight: the list is walked by the handles it had.
    std::vector<ObjectHandle> handles;
    for (Object* c : g_list) handles.push_back(obj_handle(c));
    for (ObjectHandle handle : handles) {
        Object* c = obj_from_handle(handle);
        if (c == nullptr || c->pid != kPidArtChanger || is_dead(c)) continue;
        // Only the low twelve bits, the list index, are replaced, so the rest of the art id
        // survives: 0x01000063 with index 100 becomes 0x01000064.
        const int fid = (c->fid & ~kFidIndexMask) | index;
        if (anim_begin(kAnimBeginReserved) != 0) continue;
        if (anim_register_animate(c, kArtChangerAnimation, 0) != 0) continue;
        if (anim_register_set_fid(c, fid, -1) != 0) continue;
        if (anim_end() == 0) combat_wait_for_sequences();
    }
}

// Outlines and the attack record are cleared before the current critter is set, so nothing from an
// earlier fight or turn shows through.
void prepare_turn_state(Object* current) {
    for (Object* c : g_list) combat_update_outline(c, 0);
    clear_attack(nullptr);
    g_current = current;
}

void set_cursor_waiting() { gmouse_set_cursor_shape(kCursorWaitShape); }

// ---- Combat begin and over ----

bool combat_begin() {
    // Prepares a fight, or merely quiets animations and idling when one is already running, as
    // after a load. In that case the list, round and experience are left as they are. False means
    // that the critters could not be listed or the records not allocated, and that no fight is
    // running.
    g_running_animations = 0;
    anim_stop_all();
    input_remove_background_process(anim_idle_critters_tick);
    g_elevation = map_elevation;
    if (running()) return true;

    g_round = 0;
    combat_experience = 0;
    Object** found = nullptr;
    const int count = obj_list_of_type(-1, g_elevation, kArtTypeCritters, &found);
    // Allocated before the list is replaced or the running bit set, so a failure has little to
    // undo: the found list is freed and idling is switched on again. A negative count takes the
    // same way out. The extra record keeps the array nonempty when no critter is found.
    CombatantAiInfo* info = count >= 0 ? new (std::nothrow) CombatantAiInfo[static_cast<size_t>(count) + 1]() : nullptr;
    if (info == nullptr) {
        if (count > 0) obj_free_list(found);
        input_add_background_process(anim_idle_critters_tick);
        return false;
    }
    g_list.assign(found, found + count);
    if (count > 0) obj_free_list(found);
    free_ai_info();
    combat_ai_info = info;
    g_waiting = count;
    g_in_sequence = 0;
    for (int j = 0; j < count; ++j) {
        Object* c = g_list[static_cast<size_t>(j)];
        CombatData& data = cd(c);
        data.damage_last_turn = 0;
        // The join bits are kept because they may have been set before the fight began; the other
        // bits belong to an earlier one.
        data.combat_flags &= kCombatJoin;
        data.who_hit_me = kObjectHandleNone;
        data.action_points = 0;
        c->cid = j;
        clear_script_context(c);
    }
    combat_state |= kCombatStateRunning;
    tile_refresh_display();
    game_ui_disable(1);
    set_cursor_waiting();
    g_ko_critter = kObjectHandleNone;
    prepare_turn_state(nullptr);
    combatai_combat_begin(g_list.data(), count);
    g_highlight_pref = 2;
    config_get_int(&game_config, "preferences", "target_highlight", &g_highlight_pref);
    combatai_pair_encounter();
    intface_combat_box_open(1);
    gmouse_enable_scrolling();
    // Comes last because it waits for animations, and scripts running meanwhile may call
    // combat_remove_critter, which needs the running bit and complete lists.
    if (IsLoadingGame() == 0) switch_changer_art(kArtChangerFightIndex);
    return true;
}

}  // namespace

void combat_give_experience(int amount) {
    if (amount <= 0 || obj_dude == nullptr || is_dead(obj_dude)) return;
    // The gain comes before the text is looked up, so a missing format costs the player the line
    // on the monitor and not the points.
    stat_pc_gain_experience(amount);
    // The roll is added to the first text's number, so a roll of 2 picks 624. A player at full hit
    // points may get 626 instead, when a second roll exceeds 65.
    int text = kMessageExperienceText + roll_random_range(0, 3);
    if (stat_value(obj_dude, kStatCurrentHitPoints) == stat_value(obj_dude, kStatMaxHitPoints) &&
        roll_random_range(0, 100) > 65) {
        text = kMessageExperienceFull;
    }
    const char* format = proto_main_message(kMessageExperience);
    const char* piece = proto_main_message(text);
    if (format == nullptr) return;
    char line[260];
    message_format(line, sizeof(line), format, "sd", piece != nullptr ? piece : "", amount);
    monitor_print(line);
}

namespace {

// Takes the fight down while g_list is still filled, and empties it only after the work that walks
// it. Both combat_run and combat_abort end up here. A nonzero game_loop_exit skips reloading, the
// art change and the experience, but the critters and the interface are still put back.
void combat_over() {
    if (game_loop_exit == 0) {
        for (int i = 0; i < g_in_sequence; ++i) {
            Object* c = g_list[static_cast<size_t>(i)];
            if (c != obj_dude) combatai_reload_weapon(c, 0);
        }
    }
    input_add_background_process(anim_idle_critters_tick);
    for (int i = 0; i < g_in_sequence + g_waiting; ++i) {
        Object* c = g_list[static_cast<size_t>(i)];
        cd(c).damage_last_turn = 0;
        cd(c).combat_flags = 0;
    }
    for (Object* c : g_list) {
        cd(c).action_points = 0;
        obj_clear_outline(c, nullptr);
        cd(c).who_hit_me = kObjectHandleNone;
        clear_script_context(c);
    }
    // Must run before g_list is cleared, since it finds its critters there, and while the running
    // bit is set, so that a critter removed during the wait also leaves the list.
    if (game_loop_exit == 0) switch_changer_art(kArtChangerPeaceIndex);
    tile_refresh_display();
    int left = -1;
    int right = -1;
    intface_get_item_actions(&left, &right);
    intface_refresh_hands(0, left, right);
    cd(obj_dude).action_points = stat_value(obj_dude, kStatMaxActionPoints);
    intface_update_action_points(0, 0);
    if (game_loop_exit == 0) combat_give_experience(combat_experience);
    combat_experience = 0;
    // Outside a fight the may-act bit stays set; the running bit goes, and with it functions such
    // as combat_remove_critter become no-ops.
    combat_state = (combat_state & ~(kCombatStateRunning | kCombatStatePlayerMayAct)) | kCombatStatePlayerMayAct;
    g_list.clear();
    g_in_sequence = 0;
    g_waiting = 0;
    g_current = nullptr;
    free_ai_info();
    combatai_combat_over();
    game_ui_enable();
    gmouse_set_mode(0);
    intface_update_armor_class(0);
    // The player is stood up at once and the queued recovery from the knock-out dropped, since it
    // would otherwise fall due later. When the map script took over the knock-out, g_ko_critter
    // still resolves and the player stays down.
    if (has_damage(obj_dude, kDamageKnockedDown) && !is_dead(obj_dude) &&
        obj_from_handle(g_ko_critter) == nullptr) {
        queue_remove_object_events_of_type(obj_dude, kQueueKnockout);
        anim_stand_up(obj_dude);
    }
}

// ---- The player's turn ----

// The handles of the critters at places [from, to).
std::vector<ObjectHandle> handles_of(int from, int to) {
    std::vector<ObjectHandle> handles;
    for (int i = from; i < to; ++i) handles.push_back(obj_handle(g_list[static_cast<size_t>(i)]));
    return handles;
}

bool is_waiting(Object* critter) {
    // A null critter is harmless here: place_of just compares pointers, and the null test comes
    // before the place is used.
    const int at = place_of(critter);
    return critter != nullptr && at >= g_in_sequence && at < g_in_sequence + g_waiting;
}

// A critter of the player's own team also counts as a foe when the last attacker it remembers is
// on that team, so a companion struck by the player can keep the fight going.
bool foe_of_player(Object* c) {
    if (team_of(c) != team_of(obj_dude)) return true;
    Object* attacker = attacker_of(c);
    return attacker != nullptr && team_of(attacker) == team_of(obj_dude);
}

// Asks for the end of the fight. It is granted at once when the player is on another elevation;
// otherwise one foe that still wants to fight, or would join from the waiting group, is enough to
// refuse it with a message.
void enter_pressed() {
    if (obj_dude->elevation != g_elevation) {
        combat_state |= kCombatStateEndRequested;
        combatai_clear_encounter();
        return;
    }
    // Asking a waiting critter runs its script, which may take any critter
    // out of the fight: each is looked up again before it is asked.
    bool goes_on = false;
    for (ObjectHandle handle : handles_of(0, g_in_sequence + g_waiting)) {
        Object* c = obj_from_handle(handle);
        const int at = place_of(c);
        if (c == nullptr || at < 0 || at >= g_in_sequence + g_waiting) continue;
        if (c == obj_dude || !foe_of_player(c)) continue;
        // The two questions have opposite senses: a critter in sequence blocks the end when it
        // does not refuse to fight, a waiting one when it would join.
        goes_on = at < g_in_sequence ? combatai_wont_fight(c) == 0 : combatai_would_join(c) != 0;
        if (g_aborted) return;
        if (goes_on) break;
    }
    if (goes_on) {
        MessageListItem item = {};
        monitor_print(getmsg(&combat_message_file, &item, kMessageCannotEnd));
        return;
    }
    combat_state |= kCombatStateEndRequested;
    combatai_clear_encounter();
}

// Feeds input to the game until the turn is over. Returns 0 when just the turn ends, by space,
// spent points or a disabled player, and -1 when the whole fight is to stop.
int player_input_loop() {
    while ((combat_state & kCombatStatePlayerMayAct) != 0 && (combat_state & kCombatStateEndRequested) == 0) {
        if (is_dead(obj_dude) || has_damage(obj_dude, kDamageKnockedOut | kDamageLosesNextTurn)) break;
        if (game_loop_exit != 0 || g_aborted) break;
        const int code = input_get_event();
        if (action_explosion_running()) combat_wait_for_sequences();
        if (g_aborted) break;
        // Tested after the event is read, so the event that arrives once all points are gone is
        // dropped. With 0 action points and 2 free moves the turn continues.
        if ((cd(obj_dude).action_points <= 0 && combat_free_move <= 0) || code == kKeySpace) break;
        if (code == kKeyEnter) {
            enter_pressed();
            continue;
        }
        scripts_process_requests_in_combat();
        game_handle_input(code, 1);
    }
    if (g_aborted) return -1;
    // An exit code of 1 ends the fight and is used up here; other nonzero codes also give -1 but
    // stay set for the loops further out.
    if (game_loop_exit == 1) {
        game_loop_exit = 0;
        return -1;
    }
    if ((combat_state & kCombatStateEndRequested) != 0) {
        combat_state &= ~kCombatStateEndRequested;
        return -1;
    }
    if (game_loop_exit == 0) {
        scripts_process_requests_in_combat();
        return 0;
    }
    return -1;
}

void refresh_highlights() {
    for (Object* c : g_list) combat_update_outline(c, 0);
    if (g_highlight_pref != 0) combat_highlight_on();
}

void end_player_controls() {
    game_ui_disable(1);
    set_cursor_waiting();
    combat_highlight_off();
    intface_combat_buttons_off();
    intface_update_action_points(-1, -1);
}

void outline_and_redraw(Object* critter, bool on) {
    Rect rect;
    if (on) {
        obj_turn_on_outline(critter, &rect);
    } else {
        obj_turn_off_outline(critter, &rect);
    }
    tile_refresh_rect(&rect, critter->elevation);
}

// One critter's turn: 0, or -1 when the fight is to end.
int combat_turn(Object* obj, bool resumed) {
    // The handle is taken before anything runs, because obj and data may dangle after a script or
    // a wait. A critter that has vanished ends its turn with 0, so the fight carries on. With
    // resumed set, standing up is not charged again and the player's may-act bit stays as it was
    // saved.
    const ObjectHandle handle = obj_handle(obj);
    g_current = obj;
    clear_attack(obj);
    const bool player = obj == obj_dude;
    CombatData* data = &cd(obj);
    if ((data->damage_flags & (kDamageDead | kDamageKnockedOut | kDamageLosesNextTurn)) != 0) {
        // The lost turn is paid for by this skip, so the bit goes now. Death and knock-out bits
        // stay and skip later turns as well.
        data->damage_flags &= ~kDamageLosesNextTurn;
    } else {
        if (player) {
            keyboard_flush();
            intface_update_armor_class(0);
            // Two free moves for each rank of the perk: rank 2 gives 4.
            combat_free_move = 2 * perk_rank(obj_dude, kPerkBonusMove);
            intface_update_action_points(data->action_points, combat_free_move);
        } else {
            soundContinueAll();
        }
        bool skip = false;
        if (obj->script_id != -1) {
            scr_set_source_target(obj->script_id, nullptr, nullptr);
            scr_set_fixed_param(obj->script_id, kFixedParamTurn);
            exec_script_proc(obj->script_id, kProcCombat);
            if (g_aborted) return -1;
            if (game_loop_exit == 1) return -1;
            // The script may have destroyed its own critter.
            obj = obj_from_handle(handle);
            if (obj == nullptr) return 0;
            data = &cd(obj);
            ScriptRecord* record = nullptr;
            // A script that set its override flag has handled the turn itself, so both standing up
            // and the normal player or AI turn are left out.
            skip = scr_ptr(obj->script_id, &record) == 0 && record != nullptr && record->override_flag != 0;
        }
        if (!skip) {
            if (!resumed && (data->damage_flags & kDamageKnockedDown) != 0) {
                stand_up_cost(obj);
                if (anim_stand_up(obj) == 0) combat_wait_for_sequences();
                if (g_aborted) return -1;
                // Waiting runs what falls due, scripts among it.
                obj = obj_from_handle(handle);
                if (obj == nullptr) return 0;
                data = &cd(obj);
            }
            if (player) {
                game_ui_enable();
                gmouse_refresh_hover();
                // Carries out the attack that opened the fight before any input is read.
                // combat_run drops the request after this turn, so it is not repeated.
                if (combat_request != nullptr) combat_player_attack(combat_request->defender);
                if (g_aborted) return -1;
                if (!resumed) combat_state |= kCombatStatePlayerMayAct;
                intface_combat_buttons_on();
                refresh_highlights();
                if (player_input_loop() == -1) {
                    // After an abort the interface and the list already belong to whatever
                    // follows, so nothing is tidied up here; without one, the controls are closed
                    // before the fight ends.
                    if (g_aborted) return -1;
                    end_player_controls();
                    cd(obj_dude).damage_last_turn = 0;
                    intface_update_armor_class(0);
                    combat_free_move = 0;
                    return -1;
                }
            } else {
                outline_and_redraw(obj, true);
                combatai_turn(obj, combat_request != nullptr ? combat_request->defender : nullptr);
            }
            combat_wait_for_sequences();
            if (g_aborted) return -1;
            obj = obj_from_handle(handle);
            if (obj == nullptr) return 0;
            data = &cd(obj);
            if (player) {
                end_player_controls();
                // The armour display is refreshed while no critter is current, so
                // combat_current_critter gives null to whatever asks during the refresh; the
                // player is put back right after.
                g_current = nullptr;
                intface_update_armor_class(0);
                g_current = obj_dude;
            } else {
                outline_and_redraw(obj, false);
            }
        }
    }
    data->damage_last_turn = 0;
    // Checked after each critter's turn, not just the player's, so the fight ends as soon as the
    // player is found dead.
    if (is_dead(obj_dude)) return -1;
    if (player && obj_dude->elevation != g_elevation) return -1;
    combat_free_move = 0;
    return 0;
}

// ---- Rounds ----

void start_round() {
    // Refills points without carrying over unused ones. With a maximum of 8 and a request bonus of
    // 2, each critter in sequence starts the first round with 10.
    for (int i = 0; i < g_in_sequence; ++i) {
        Object* c = g_list[static_cast<size_t>(i)];
        cd(c).action_points = stat_value(c, kStatMaxActionPoints) + request_bonus();
        combat_ai_info[i].spare = 0;
    }
}

// Lets waiting critters join and act, then sorts everyone for the next round and moves the clock.
// Joiners run scripts, so that part works by handle; the sorting works by place and needs the list
// to hold still.
void end_of_round() {
    combatai_call_team(obj_dude);
    // The join test and the joiner's turn run scripts, which may take any
    // critter out of the fight and so move the places: each waiting critter
    // is looked up again, before its test and after it.
    for (ObjectHandle handle : handles_of(g_in_sequence, g_in_sequence + g_waiting)) {
        Object* c = obj_from_handle(handle);
        if (!is_waiting(c)) continue;
        const bool joins = combatai_would_join(c) != 0;
        if (g_aborted) return;
        c = obj_from_handle(handle);
        if (!joins || !is_waiting(c)) continue;
        // Swapping the joiner into the first waiting place and then moving the border keeps both
        // groups contiguous. With 2 in sequence and a joiner at place 4, places 2 and 4 change and
        // the border becomes 3.
        swap_places(place_of(c), g_in_sequence);
        ++g_in_sequence;
        --g_waiting;
        cd(c).combat_flags = 0;
        cd(c).action_points = stat_value(c, kStatMaxActionPoints) + request_bonus();
        combat_turn(c, false);
        if (g_aborted) return;
    }

    // The dead leave both groups; the knocked out and the disengaged wait.
    // From here on no script runs, and nothing comes back here: the lists
    // are kept from round to round.
    static std::vector<int> staying;
    static std::vector<int> to_wait;
    static std::vector<int> dead;
    staying.clear();
    to_wait.clear();
    dead.clear();
    for (int i = 0; i < g_in_sequence; ++i) {
        Object* c = g_list[static_cast<size_t>(i)];
        if (is_dead(c)) {
            // The player is exempt and stays in sequence even when knocked out. The disengaged
            // test is an exact comparison, so a critter with any further flag set stays too.
            dead.push_back(i);
        } else if (c != obj_dude && (has_damage(c, kDamageKnockedOut) || cd(c).combat_flags == kCombatDisengaged)) {
            cd(c).combat_flags &= ~kCombatJoin;
            to_wait.push_back(i);
        } else {
            staying.push_back(i);
        }
    }
    struct Key {
        int sequence;
        int luck;
        int place;
    };
    static std::vector<Key> keys;
    keys.clear();
    for (int place : staying) {
        Object* c = g_list[static_cast<size_t>(place)];
        keys.push_back({stat_value(c, kStatSequence), stat_value(c, kStatLuck), place});
    }
    // Higher sequence acts first and higher luck breaks a tie. The sort is not stable, so critters
    // equal in both may come out in either order.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.sequence != b.sequence) return a.sequence > b.sequence;
        return a.luck > b.luck;
    });
    // Must name each old place exactly once, or reorder would lose or double a critter. Say places
    // 0 to 3 are in sequence, 4 waits and 5 has left; 1 is dead, 2 is knocked out, and 3 outranks
    // 0. The order is 3, 0, 2, 4, 1, 5, with two in sequence and two waiting.
    static std::vector<int> order;
    order.clear();
    for (const Key& k : keys) order.push_back(k.place);
    order.insert(order.end(), to_wait.begin(), to_wait.end());
    for (int i = g_in_sequence; i < g_in_sequence + g_waiting; ++i) order.push_back(i);
    order.insert(order.end(), dead.begin(), dead.end());
    for (int i = g_in_sequence + g_waiting; i < total(); ++i) order.push_back(i);
    // The counts change only now, because the loops above still need the old borders.
    g_waiting += static_cast<int>(to_wait.size());
    g_in_sequence = static_cast<int>(keys.size());
    reorder(order);

    game_clock_add_seconds(kSecondsPerRound);
}

// Needs both the player and a foe in sequence. Waiting critters do not count, having just had
// their chance to join in end_of_round.
bool fight_goes_on() {
    if (g_in_sequence < 2) return false;
    bool player_in = false;
    bool foe = false;
    for (int i = 0; i < g_in_sequence; ++i) {
        Object* c = g_list[static_cast<size_t>(i)];
        if (c == obj_dude) {
            player_in = true;
        } else if (foe_of_player(c)) {
            foe = true;
        }
    }
    return player_in && foe;
}

// Compares pointers without following them, so null or a critter outside the fight simply gives
// -1.
int place_of(Object* critter) {
    for (int i = 0; i < total(); ++i) {
        if (g_list[static_cast<size_t>(i)] == critter) return i;
    }
    return -1;
}

// Puts attacker, defender and player at the front in that order; everyone else waits for the join
// test at the end of the round. Without a request the player alone starts in sequence.
void order_first_round(CombatRequest* r) {
    int placed = 0;
    Object* attacker = r != nullptr ? r->attacker : nullptr;
    Object* defender = r != nullptr ? r->defender : nullptr;
    for (Object* c : {attacker, defender == attacker ? nullptr : defender, obj_dude}) {
        if (c == nullptr) continue;
        const int at = place_of(c);
        // One test covers two cases: -1 for a critter not in the list, and a critter already
        // placed. If the player attacks, the player takes place 0 and the defender 1, then the
        // player is met again at 0, below 2, and skipped.
        if (at < placed) continue;
        swap_places(at, placed);
        ++placed;
    }
    g_in_sequence = placed;
    g_waiting = total() - placed;
    if (attacker != nullptr && defender != nullptr) {
        critter_note_attacker(attacker, defender);
        critter_note_attacker(defender, attacker);
    }
}

CombatantAiInfo* info_of(Object* critter) {
    if (critter == nullptr || critter->cid < 0 || critter->cid >= total()) return nullptr;
    // A cid can be stale, since a removed critter keeps its old one, so the place must really hold
    // this critter before its record is handed out.
    if (g_list[static_cast<size_t>(critter->cid)] != critter) return nullptr;
    return &combat_ai_info[critter->cid];
}

}  // namespace

// ---- Records ----

void combat_attack_init(Attack* attack, Object* attacker, Object* defender, int hit_mode, int hit_location) {
    *attack = Attack{};
    // The whole record was just reset, so extras and results of an earlier attack are gone. The
    // attacker and defender may both be null; the weapon is then null and the tile -1.
    attack->attacker = attacker;
    attack->hit_mode = hit_mode;
    attack->weapon = attacker != nullptr ? item_hit_mode_item(attacker, hit_mode) : nullptr;
    attack->attacker_hit_location = kHitLocationTorso;
    attack->critical_message_id = -1;
    attack->defender = defender;
    attack->tile = defender != nullptr ? defender->tile : -1;
    attack->defender_hit_location = hit_location;
    attack->original_defender = defender;
}

void combat_clear_results(Object* critter) {
    if (critter == nullptr) return;
    critter->data.critter.combat.damage_flags = 0;
    critter->data.critter.combat.damage_last_turn = 0;
}

// ---- The loop ----

int combat_init() {
    combat_reset();
    char path[kMessagePathSize];
    std::snprintf(path, sizeof(path), "%s%s", "game\\", "combat.msg");
    if (message_init(&combat_message_file) != 1) return -1;
    // Set before loading, so that combat_exit also releases the message list when message_load
    // fails.
    g_messages_loaded = true;
    if (message_load(&combat_message_file, path) != 1) {
        combat_exit();
        return -1;
    }
    return 0;
}

// Drops a fight without the closing steps of combat_over: no experience, no reload and no
// interface changes.
void combat_reset() {
    combat_state = kCombatStateIdle;
    g_running_animations = 0;
    g_round = 0;
    g_list.clear();
    g_in_sequence = 0;
    g_waiting = 0;
    free_ai_info();
    g_current = nullptr;
    combat_request = nullptr;
    combat_messages_pending = 0;
    combat_attack_pending = 0;
    combat_experience = 0;
    combat_free_move = 0;
    g_ko_critter = kObjectHandleNone;
    g_aborted = 0;
    clear_attack(nullptr);
    combatai_combat_over();
    if (obj_dude != nullptr) cd(obj_dude).action_points = stat_value(obj_dude, kStatMaxActionPoints);
}

void combat_exit() {
    if (g_messages_loaded) message_exit(&combat_message_file);
    g_messages_loaded = false;
    free_ai_info();
    g_list.clear();
}

// Runs the fight to its end before returning. -1 means it did not start, because a named critter
// is on another elevation, there is no player or setup failed; 0 also covers a fight that was
// aborted.
int combat_run(CombatRequest* request) {
    if (request != nullptr) {
        for (Object* c : {request->attacker, request->defender}) {
            if (c != nullptr && c->elevation != map_elevation) return -1;
        }
    }
    if (obj_dude == nullptr) return -1;
    // Read before combat_begin, which sets the running bit and would make a new fight look
    // resumed.
    const bool resumed = running();
    if (!combat_begin()) return -1;

    int start = 0;
    bool ended = false;
    if (resumed) {
        combat_request = nullptr;
        if (combat_turn(obj_dude, true) == -1 || obj_from_handle(g_ko_critter) != nullptr || g_aborted) {
            ended = true;
        } else {
            const int at = place_of(obj_dude);
            // The round continues behind the player. If the player is no longer in sequence, start
            // equals the group size, so the turn loop is empty and the round closes at once.
            start = at >= 0 && at < g_in_sequence ? at + 1 : g_in_sequence;
        }
    } else {
        order_first_round(request);
        // Set before start_round, which reads the action point bonus from it.
        combat_request = request;
        start_round();
    }

    while (!ended && !g_aborted) {
        for (int i = start; i < g_in_sequence;) {
            Object* c = g_list[static_cast<size_t>(i)];
            const ObjectHandle handle = obj_handle(c);
            const int rc = combat_turn(c, false);
            combat_request = nullptr;
            if (rc == -1 || obj_from_handle(g_ko_critter) != nullptr || g_aborted) {
                ended = true;
                break;
            }
            // A turn's scripts may take critters out of the fight: the next
            // turn is the one after this critter's place, or the one now in
            // its place when it left.
            const int at = place_of(obj_from_handle(handle));
            // If the critter acting at place 2 saw the one at 0 removed, it now stands at 1 and
            // the next turn is at 2. If it left itself, its successor has moved into i, so i
            // stays.
            i = at >= 0 ? at + 1 : i;
        }
        if (ended || g_aborted) break;
        combat_end_round();
        if (g_aborted) break;
        if (!fight_goes_on()) break;
        start = 0;
        start_round();
    }

    combat_request = nullptr;
    // combat_abort has already closed the fight, so a second combat_over must not run here; just
    // the controls are given back.
    if (g_aborted) {
        game_ui_enable();
        gmouse_set_mode(0);
    } else {
        gmouse_disable_scrolling();
        intface_combat_box_close(1);
        gmouse_enable_scrolling();
        combat_over();
        scr_exec_map_update();
    }
    g_aborted = 0;
    if (game_loop_exit == 1) game_loop_exit = 0;
    return 0;
}

void combat_end_round() {
    if (!running()) return;
    end_of_round();
    // An abort inside may have let a load replace the state.
    if (!g_aborted) ++g_round;
}

// Can be called from inside a running turn. The fight is closed at once, and the flag then makes
// the waiting and turn loops return up to combat_run.
void combat_abort() {
    if (running()) combat_over();
    combat_state = 0;
    g_aborted = 1;
}

Object* combat_current_critter() { return running() ? g_current : nullptr; }

// Returns count, not -1, when nothing matches. A negative start counts as 0 and null slots are
// passed over.
int combat_find_cid(int start, int cid, Object** list, int count) {
    if (list == nullptr) return count;
    for (int i = start < 0 ? 0 : start; i < count; i++) {
        if (list[i] != nullptr && list[i]->cid == cid) return i;
    }
    return count;
}

// Polling is what lets sequences finish and call combat_sequence_finished. Scripts can run here
// too, so a caller must look up its critters again and test g_aborted before going on.
void combat_wait_for_sequences() {
    while (g_running_animations > 0 && !g_aborted) input_poll();
}

void combat_sequence_started(void*) {
    ++g_running_animations;
    // Acts on the first sequence of a group alone, matching combat_sequence_finished, which gives
    // the controls back when the last one ends.
    if (g_running_animations == 1 && combat_attack_state.attacker == obj_dude && obj_dude != nullptr) {
        game_ui_disable(1);
        set_cursor_waiting();
        if (g_highlight_pref == 2) combat_highlight_off();
    }
}

// Does its work when the last running sequence ends: returns the controls, applies a pending
// attack, lets the map script judge a knock-out of the player, and stands the attacker up if it
// was thrown down.
void combat_sequence_finished(void*) {
    if (g_running_animations > 0) --g_running_animations;
    if (g_running_animations != 0) return;
    Attack& attack = combat_attack_state;
    if (attack.attacker == obj_dude && obj_dude != nullptr) game_ui_enable();
    if (combat_attack_pending != 0) {
        // Cleared first, so a sequence that ends during the calls below can't apply the same
        // attack twice.
        combat_attack_pending = 0;
        Object* weapon = attack.attacker != nullptr ? item_hit_mode_item(attack.attacker, attack.hit_mode) : nullptr;
        if (weapon != nullptr && item_ammo_capacity(weapon) > 0) {
            // Ammunition is paid when the attack lands, not when it starts: 12 rounds less 3 used
            // leaves 9.
            item_ammo_set_quantity(weapon, item_ammo_quantity(weapon) - attack.ammo_quantity);
            if (attack.attacker == obj_dude) intface_update_ammo_bar();
        }
        if (combat_messages_pending != 0) {
            combat_print_attack_messages(&attack);
            combat_messages_pending = 0;
        }
        combat_apply_attack(&attack, 1);
        if (attack.attacker == obj_dude && g_highlight_pref == 2) combat_highlight_on();
        // The map script decides what a knock-out of the player means; it
        // asks who did it through combat_ko_enemy_team.
        const bool player_out = obj_dude != nullptr && has_damage(obj_dude, kDamageKnockedOut) && !is_dead(obj_dude);
        if (player_out && is_critter(attack.attacker)) {
            // When the player was felled by a member of the player's own team, the enemy named is
            // the last attacker the player remembers, which may be nobody.
            Object* candidate = team_of(attack.attacker) == team_of(obj_dude) ? attacker_of(obj_dude) : attack.attacker;
            g_ko_critter = obj_handle(candidate);
        }
        const int took_over = scr_exec_map_combat_proc();
        // Kept only if the map script took the knock-out over; otherwise the handle would make
        // combat_run end the fight.
        if (!(player_out && took_over == 1)) g_ko_critter = kObjectHandleNone;
        clear_attack(attack.attacker);
    }
    // Read anew through the reference: clear_attack preserved the attacker, but a script above may
    // have removed that critter from the fight and left null here.
    Object* attacker = attack.attacker;
    if (is_critter(attacker) && has_damage(attacker, kDamageKnockedDown) &&
        !has_damage(attacker, kDamageKnockedOut | kDamageDead | kDamageLosesNextTurn)) {
        stand_up_cost(attacker);
        anim_stand_up(attacker);
    }
}

// Takes a critter out in the middle of a fight and closes the gap, so places behind it drop by
// one. Loops that run scripts must therefore find their place again. Does nothing outside a fight
// or for a critter not listed.
void combat_remove_critter(Object* critter) {
    if (!running() || critter == nullptr) return;
    const int at = place_of(critter);
    if (at < 0) return;
    const CombatantAiInfo info = combat_ai_info[at];
    for (int i = at; i < total() - 1; ++i) {
        g_list[static_cast<size_t>(i)] = g_list[static_cast<size_t>(i) + 1];
        combat_ai_info[i] = combat_ai_info[i + 1];
        g_list[static_cast<size_t>(i)]->cid = i;
    }
    // The removed record goes behind the last one in use; once the list shrinks, no place refers
    // to it. The array itself keeps its size.
    combat_ai_info[total() - 1] = info;
    g_list.pop_back();
    // The border of the critter's own group moves. A critter that had already left lies behind
    // both groups and changes neither count.
    if (at < g_in_sequence) {
        --g_in_sequence;
    } else if (at < g_in_sequence + g_waiting) {
        --g_waiting;
    }
    cd(critter).action_points = 0;
    obj_clear_outline(critter, nullptr);
    cd(critter).who_hit_me = kObjectHandleNone;
    combatai_forget(critter);
    if (g_current == critter) g_current = nullptr;

    // Nothing of the fight may go on naming it.
    Attack& a = combat_attack_state;
    if (a.attacker == critter) a.attacker = nullptr;
    if (a.defender == critter) a.defender = nullptr;
    if (a.original_defender == critter) a.original_defender = nullptr;
    for (Object*& extra : a.extras) {
        if (extra == critter) extra = nullptr;
    }
    if (combat_request != nullptr) {
        if (combat_request->attacker == critter) combat_request->attacker = nullptr;
        if (combat_request->defender == critter) combat_request->defender = nullptr;
    }
}

int combat_ko_enemy_team() {
    Object* ko = obj_from_handle(g_ko_critter);
    if (ko == nullptr || obj_dude == nullptr || is_dead(obj_dude)) return -1;
    return team_of(ko);
}

// Lends the list itself: the pointer and the counts hold only until a critter is removed, the list
// is reordered or the fight ends. Null outputs are skipped.
Object** combat_combatants(int* in_sequence, int* waiting, int* count) {
    if (in_sequence != nullptr) *in_sequence = g_in_sequence;
    if (waiting != nullptr) *waiting = g_waiting;
    if (count != nullptr) *count = total();
    return g_list.data();
}

int combat_round() { return g_round; }

int combat_running_sequences() { return g_running_animations; }

// ---- AI records ----

Object* combat_get_run_from(Object* critter) {
    const CombatantAiInfo* info = running() ? info_of(critter) : nullptr;
    return info != nullptr ? obj_from_handle(info->run_from) : nullptr;
}

int combat_set_run_from(Object* critter, Object* from) {
    // Outside a fight the request is ignored and reported as success. Within one, a critter not in
    // the list gives -1, as does fleeing from itself.
    if (!running()) return 0;
    CombatantAiInfo* info = info_of(critter);
    if (info == nullptr || from == critter) return -1;
    info->run_from = obj_handle(from);
    return 0;
}

Object* combat_get_target(Object* critter) {
    const CombatantAiInfo* info = running() ? info_of(critter) : nullptr;
    return info != nullptr ? obj_from_handle(info->target) : nullptr;
}

int combat_set_target(Object* critter, Object* target) {
    if (!running()) return 0;
    CombatantAiInfo* info = info_of(critter);
    if (info == nullptr) return -1;
    // A critter already dead is stored as no target, so the AI doesn't start with a corpse; an
    // object that is not a critter is accepted as it is.
    info->target = target != nullptr && is_critter(target) && is_dead(target) ? kObjectHandleNone : obj_handle(target);
    return 0;
}

Object* combat_get_held_item(Object* critter) {
    const CombatantAiInfo* info = running() ? info_of(critter) : nullptr;
    return info != nullptr ? obj_from_handle(info->held_item) : nullptr;
}

int combat_clear_held_item(Object* critter) {
    if (!running()) return 0;
    CombatantAiInfo* info = info_of(critter);
    if (info == nullptr) return -1;
    info->held_item = kObjectHandleNone;
    return 0;
}

// ---- Block 11 ----

namespace {

// Handles don't outlast the session, so objects are saved by id. An empty handle or a vanished
// object becomes -1, which combat_load reads as none.
int32_t id_of(ObjectHandle handle) {
    const Object* obj = obj_from_handle(handle);
    return obj != nullptr ? obj->id : -1;
}

}  // namespace

// Outside a fight it writes the state word alone. In a fight, seven words, one cid per combatant
// and four words per AI record follow: three combatants take 1 + 7 + 3 + 12 = 23 words.
// combat_load must read the same order.
int combat_save(XFile* file) {
    if (db_write_i32_be(file, static_cast<int32_t>(combat_state)) != 0) return -1;
    if (!running()) return 0;
    const int32_t words[] = {g_running_animations, combat_free_move, combat_experience, g_in_sequence,
                             g_waiting,            total(),          obj_dude != nullptr ? obj_dude->cid : -1};
    for (int32_t w : words) {
        if (db_write_i32_be(file, w) != 0) return -1;
    }
    for (Object* c : g_list) {
        if (db_write_i32_be(file, c->cid) != 0) return -1;
    }
    for (int j = 0; j < total(); ++j) {
        const CombatantAiInfo& info = combat_ai_info[j];
        const int32_t record[] = {id_of(info.run_from), id_of(info.target), id_of(info.held_item), info.spare};
        for (int32_t w : record) {
            if (db_write_i32_be(file, w) != 0) return -1;
        }
    }
    return 0;
}

// Rebuilds the fight from the saved words and the critters already on the map. A failure while
// reading a running fight returns -1 with the current fight state unchanged, because results stay
// in locals until every check has passed.
int combat_load(XFile* file) {
    int32_t flags = 0;
    if (db_read_i32_be(file, &flags) != 0) return -1;
    if ((flags & kCombatStateRunning) == 0) {
        // Outside combat a stored attacker stays an unresolved combat id.
        for (Object* obj = obj_find_first(); obj != nullptr; obj = obj_find_next()) {
            if (is_critter(obj) && obj->data.critter.combat.who_hit_me_cid == -1) {
                obj->data.critter.combat.who_hit_me = kObjectHandleNone;
            }
        }
        combat_state = flags;
        return 0;
    }
    int32_t words[7];
    for (int32_t& w : words) {
        if (db_read_i32_be(file, &w) != 0) return -1;
    }
    // words[0], the sequences running when the game was saved, names
    // sequences that no longer exist: the fight resumes with none.
    const int32_t free_move = words[1];
    const int32_t experience = words[2];
    const int32_t in_sequence = words[3];
    const int32_t waiting = words[4];
    const int32_t count = words[5];
    const int32_t player_cid = words[6];

    Object** found = nullptr;
    const int critters = obj_list_of_type(-1, map_elevation, kArtTypeCritters, &found);
    if (critters < 0) return -1;
    std::vector<Object*> list(found, found + critters);
    if (critters > 0) obj_free_list(found);
    // The sum is taken in 64 bits, since two large values from the file could overflow 32. The
    // list of critters must match the saved count exactly, as each cid below has to find its
    // critter.
    if (count != critters || in_sequence < 0 || waiting < 0 || int64_t{in_sequence} + waiting > count ||
        player_cid < 0 || player_cid >= count) {
        debug_printf("\nLOADSAVE: combat block does not fit the map's critters\n");
        return -1;
    }
    std::vector<int32_t> cids(static_cast<size_t>(count));
    for (int32_t& cid : cids) {
        if (db_read_i32_be(file, &cid) != 0) return -1;
    }
    std::vector<int32_t> records(static_cast<size_t>(count) * 4);
    for (int32_t& w : records) {
        if (db_read_i32_be(file, &w) != 0) return -1;
    }

    // Everything is resolved before anything changes.
    std::vector<ObjectHandle> attackers(list.size(), kObjectHandleNone);
    for (size_t i = 0; i < list.size(); ++i) {
        const int32_t cid = list[i]->data.critter.combat.who_hit_me_cid;
        if (cid == -1) continue;
        // Has to happen while the critters still carry their saved cids; once they are renumbered,
        // the stored attacker would name somebody else. An attacker not found is left as none and
        // is no error.
        const int at = combat_find_cid(0, cid, list.data(), count);
        if (at < count) attackers[i] = obj_handle(list[static_cast<size_t>(at)]);
    }
    std::vector<Object*> ordered = list;
    for (int j = 0; j < count; ++j) {
        // Searches from j because earlier places are settled. Critters with cids 2, 0, 1 and a
        // saved order of 0, 1, 2 become 0, 2, 1 and then 0, 1, 2. A cid repeated in the file finds
        // no second critter and the load fails.
        const int at = combat_find_cid(j, cids[static_cast<size_t>(j)], ordered.data(), count);
        if (at >= count) {
            debug_printf("\nLOADSAVE: combat id %d names no combatant\n", cids[static_cast<size_t>(j)]);
            return -1;
        }
        std::swap(ordered[static_cast<size_t>(j)], ordered[static_cast<size_t>(at)]);
    }
    CombatantAiInfo* info = new (std::nothrow) CombatantAiInfo[static_cast<size_t>(count) + 1]();
    if (info == nullptr) return -1;
    for (int j = 0; j < count; ++j) {
        ObjectHandle* fields[] = {&info[j].run_from, &info[j].target, &info[j].held_item};
        for (int f = 0; f < 3; ++f) {
            const int32_t id = records[static_cast<size_t>(j) * 4 + static_cast<size_t>(f)];
            if (id == -1) continue;
            Object* obj = obj_find_by_id(id);
            if (obj == nullptr) {
                debug_printf("\nLOADSAVE: combat record names object %d, which is not there\n", id);
                // The records are not yet owned by combat_ai_info, so this exit has to free them
                // itself.
                delete[] info;
                return -1;
            }
            *fields[f] = obj_handle(obj);
        }
        info[j].spare = records[static_cast<size_t>(j) * 4 + 3];
    }

    for (size_t i = 0; i < list.size(); ++i) {
        list[i]->data.critter.combat.who_hit_me = attackers[i];
        // Marks the saved attacker as resolved, so the old number is not read again as a combat
        // id.
        list[i]->data.critter.combat.who_hit_me_cid = -1;
    }
    for (int j = 0; j < count; ++j) ordered[static_cast<size_t>(j)]->cid = j;
    g_list = std::move(ordered);
    g_in_sequence = in_sequence;
    g_waiting = waiting;
    g_running_animations = 0;
    combat_free_move = free_move;
    combat_experience = experience;
    // Frees the records of an earlier fight before the new array takes their place.
    free_ai_info();
    combat_ai_info = info;
    combat_state = flags;
    g_elevation = map_elevation;
    combatai_combat_begin(g_list.data(), count);
    // The player is made current because a saved fight resumes there: combat_run sees the running
    // bit and gives the player the first turn.
    prepare_turn_state(obj_dude);
    return 0;
}
