// Drugs and money: doses with their delayed effects, addiction and
// withdrawal through the queue's types 0 and 2, and the money stacks.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "game/combat.h"
#include "game/critter.h"
#include "game/game.h"
#include "game/intface.h"
#include "game/item.h"
#include "game/item_internal.h"
#include "game/message.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/roll.h"
#include "game/scripts.h"
#include "game/stat.h"
#include "game/trait.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/memory.h"

namespace {

// One delayed change to up to three stats, owned by the queue once it is accepted. queue_effect
// fills it at the dose, item_drug_event applies it when due, and item_drug_event_filter applies it
// early. The stats and amounts keep the layout of the prototype's own words, so apply_changes
// reads both the same way.
struct DrugEffectEvent {
    // The saved form has no room for this field, so the reader sets it to -1, which matches no row
    // of the addiction table.
    int32_t drug_pid;  // -1 after a load: counts against no dose limit
    int32_t stats[3];
    int32_t amounts[3];
};

// One stage of a withdrawal. A start event, when due, applies the perk's effect and queues an end
// event with the same drug and perk, so an addiction normally has one of the two waiting at a
// time.
struct WithdrawalEvent {
    int32_t starts;  // 1: the withdrawal begins when due; 0: it ends
    int32_t drug_pid;
    int32_t perk;
};

// Ties a drug to the global variable that records the player's addiction to it. Rows may share a
// variable: 124 and 125 both use 26, so being addicted to one counts as being addicted to both.
struct AddictionRow {
    int32_t pid;
    int32_t global_var;
    int32_t limit;  // pending effect events allowed; 0: no limit
};

constexpr AddictionRow kAddictions[] = {
    {106, 21, 0}, {87, 22, 4}, {53, 23, 4}, {110, 24, 4}, {48, 25, 0},
    {124, 26, 0}, {125, 26, 0}, {259, 296, 4}, {304, 295, 0},
};

enum : int32_t {
    kPidCure = 260,
    kPidCuredDrug = 259,
    kPerkLastingWithdrawal = 70,
    kPerkChemResistant = 42,
    kTraitChemReliant = 11,
    kTraitChemResistant = 12,
    kBodyTypeRobot = 2,
    kStatFirstEntryRanged = -2,
    kStatNone = -1,
};

enum {
    kMsgStatRose = 1,
    kMsgStatFell = 2,
    kMsgWithdrawalEnded = 3,
    kMsgNoEffect = 10,
    kMsgDoseRefused = 50,
    kMsgDiesOfDrug = 600,
};

constexpr int64_t kTicksPerMinute = 600;
// Seven days: 10080 / 1440 = 7, or 6,048,000 ticks at 600 a minute.
constexpr int64_t kWithdrawalMinutes = 10080;
// Bounds the recursion through nested containers; the owner is depth 0, so money is counted down
// to depth 32.
constexpr int kMoneyDepthLimit = 32;

// Minutes from prototype words as a queue delay: never negative, and held
// so that the due time stays within the queue's unsigned range.
uint32_t minutes_to_ticks(int64_t minutes) {
    // The upper clamp comes before the multiplication so that the product cannot overflow 64 bits.
    // A negative count of minutes becomes 0, which is due at once; 5 minutes become 3000 ticks.
    const int64_t ticks = std::clamp<int64_t>(minutes, 0, INT64_MAX / kTicksPerMinute) * kTicksPerMinute;
    // What is left of the clock's 32-bit range. A delay longer than this would wrap the due time
    // round to an early one.
    const int64_t room = static_cast<int64_t>(UINT32_MAX) - game_clock_ticks();
    return static_cast<uint32_t>(std::min<int64_t>(ticks, room));
}

bool is_critter(const Object* obj) { return obj != nullptr && pid_type(obj->pid) == kPidTypeCritter; }

bool valid_perk(int perk) { return perk >= 0 && perk < kPerkCount; }

const AddictionRow* addiction_row(int pid) {
    for (const AddictionRow& row : kAddictions) {
        if (row.pid == pid) return &row;
    }
    return nullptr;
}

// Two drugs belong to one addiction when they share a variable; a drug
// outside the table only with itself.
bool same_addiction(int pid_a, int pid_b) {
    const AddictionRow* a = addiction_row(pid_a);
    const AddictionRow* b = addiction_row(pid_b);
    if (a != nullptr && b != nullptr) return a->global_var == b->global_var;
    return pid_a == pid_b;
}

// The pointer leads into the prototype's own record, so it must not be held across calls that may
// load other prototypes; item_drug_use copies the record for that reason. NULL for anything but a
// drug.
DrugProtoData* drug_data(Object* drug) {
    ItemProto* proto = item_proto_of(drug);
    if (proto == nullptr || proto->type != kItemDrug) return nullptr;
    return &proto->data.drug;
}

void print_message(int number) {
    const char* text = item_message_text(number);
    if (text != nullptr) monitor_print(text);
}

// The flag stands for all addictions together, so it goes only when every variable of the table is
// 0. Curing one of two addictions leaves it set.
void clear_addicted_flag_when_clean() {
    if (!item_drug_is_addicted(-1)) critter_dude_flag_clear(kDudeStateAddicted);
}

void clear_addiction_var(int pid) {
    const int var = item_drug_addiction_var(pid);
    // The variable must be zeroed before the flag is looked at, or this same addiction would still
    // count and keep the flag set.
    if (var != -1) game_set_global_var(var, 0);
    clear_addicted_flag_when_clean();
}

// One stat's change. False when the critter is gone: dying of the dose runs
// its destroy procedure, which may take it away.
bool apply_one(Object*& critter, int stat, int amount, bool* seen) {
    // Stat words outside the table are passed over and still count as success, so one odd entry
    // does not stop the rest of the dose.
    if (stat < 0 || stat >= kStatCount) return true;
    if (stat == kStatCurrentHitPoints) {
        critter->data.critter.combat.combat_flags &= ~kCombatFleeing;
    }
    // Read before the bonus changes, because the report compares the stat's effective value before
    // and after, not the amount asked for.
    const int before = stat_value(critter, stat);
    // Only others die here, and before the bonus is stored: with 10 hit points an amount of -12
    // gives -2 and kills, while -9 leaves 1 and goes on. The sum is 64-bit so that extreme amounts
    // cannot wrap.
    if (stat == kStatCurrentHitPoints && critter != obj_dude &&
        static_cast<int64_t>(critter_current_hp(critter)) + amount <= 0) {
        const char* format = item_message_text(kMsgDiesOfDrug);
        const char* name = critter_display_name(critter);
        char text[300];
        message_format(text, sizeof text, format != nullptr ? format : "%s", "s", name != nullptr ? name : "");
        // The handle is taken before the kill, since the raw pointer may be stale afterwards.
        // Looking it up again tells whether the critter still exists, and the reference parameter
        // passes the fresh pointer back to the caller's loop.
        const ObjectHandle handle = obj_handle(critter);
        combat_kill_with_message(critter, text);
        critter = obj_from_handle(handle);
        if (critter == nullptr) return false;
    }
    // Added in 64 bits and then clamped, so repeated doses stop at the int limits rather than
    // overflow.
    const int64_t bonus = static_cast<int64_t>(stat_bonus_value(critter, stat)) + amount;
    stat_bonus_store(critter, stat, static_cast<int>(std::clamp<int64_t>(bonus, INT_MIN, INT_MAX)));
    if (critter != obj_dude) return true;
    if (stat == kStatCurrentHitPoints) intface_update_hp(1);
    const int after = stat_value(critter, stat);
    // A bonus that leaves the effective value where it was prints nothing and does not count as
    // seen, so a dose made only of such changes can end in the "no effect" message.
    if (after == before) return true;
    *seen = true;
    const char* format = item_message_text(after > before ? kMsgStatRose : kMsgStatFell);
    const char* name = stat_name(stat);
    if (format == nullptr) return true;
    char text[300];
    const int64_t diff = static_cast<int64_t>(after) - before;
    message_format(text, sizeof text, format, "ds", static_cast<int>(diff < 0 ? -diff : diff), name != nullptr ? name : "");
    monitor_print(text);
    return true;
}

// False when the critter is gone (apply_one).
bool apply_changes(Object* critter, const int32_t stats[3], const int32_t amounts[3], bool report) {
    bool seen = false;
    // A first stat word of -2 changes the layout: amounts 0 and 1 are the bounds of a random roll
    // for stat 1, and amount 2 belongs to stat 2. With stats {-2, 35, 3} and amounts {5, 1, 2},
    // stat 35 gets a roll from 1 to 5 and stat 3 gets 2. The bounds may come in either order.
    if (stats[0] == kStatFirstEntryRanged) {
        const int low = std::min(amounts[0], amounts[1]);
        const int high = std::max(amounts[0], amounts[1]);
        if (!apply_one(critter, stats[1], roll_random_range(low, high), &seen)) return false;
        if (!apply_one(critter, stats[2], amounts[2], &seen)) return false;
    } else {
        for (int i = 0; i < 3; i++) {
            if (stats[i] != kStatNone && !apply_one(critter, stats[i], amounts[i], &seen)) return false;
        }
    }
    // Only a fresh dose asks for this report; delayed effects pass false and stay silent when
    // nothing changed.
    if (critter == obj_dude && !seen && report) print_message(kMsgNoEffect);
    return true;
}

bool halves_delays(const Object* critter) { return critter == obj_dude && trait_is_selected(kTraitChemResistant); }

void queue_effect(Object* critter, int pid, const int32_t stats[3], const int32_t amounts[3], int32_t minutes) {
    // An effect with no amounts is not queued, so it also takes up none of the drug's dose limit.
    if (amounts[0] == 0 && amounts[1] == 0 && amounts[2] == 0) return;
    auto* event = static_cast<DrugEffectEvent*>(internal_malloc(sizeof(DrugEffectEvent)));
    if (event == nullptr) return;
    event->drug_pid = pid;
    for (int i = 0; i < 3; i++) {
        event->stats[i] = stats[i];
        event->amounts[i] = amounts[i];
    }
    uint32_t delay = minutes_to_ticks(minutes);
    // Halved after the conversion to ticks, so odd minutes are not rounded away: 5 minutes are
    // 3000 ticks and become 1500.
    if (halves_delays(critter)) delay /= 2;
    // The queue owns the event only when it accepts it; on refusal it must be freed here.
    if (queue_add_event(delay, critter, event, kQueueDrugEffect) == -1) internal_free(event);
}

// Used for both stages: starts is 1 for the onset and 0 for the end. The delay is already in
// ticks, unlike the minutes queue_effect takes.
void queue_withdrawal(Object* critter, int starts, int pid, int perk, uint32_t delay) {
    auto* event = static_cast<WithdrawalEvent*>(internal_malloc(sizeof(WithdrawalEvent)));
    if (event == nullptr) return;
    event->starts = starts;
    event->drug_pid = pid;
    event->perk = perk;
    if (queue_add_event(delay, critter, event, kQueueWithdrawal) == -1) internal_free(event);
}

// Whether another dose of the drug may act now: its table limit is 0, or
// fewer of its effects are pending than the limit.
bool dose_allowed(Object* critter, int pid) {
    const AddictionRow* row = addiction_row(pid);
    if (row == nullptr || row->limit == 0) return true;
    int pending = 0;
    // Counts pending events, not doses, and only those of this exact pid. With a limit of 4 and
    // two delayed effects per dose, the first dose leaves 2 pending and the second 4, so a third
    // is refused until one of them has run.
    for (void* data = queue_first_object_event_data(critter, kQueueDrugEffect); data != nullptr;
         data = queue_next_object_event_data(critter, kQueueDrugEffect)) {
        if (static_cast<DrugEffectEvent*>(data)->drug_pid == pid) pending++;
    }
    return pending < row->limit;
}

// Takes out of the queue the critter's withdrawal events that the test
// picks (only the first when first_only), copying them out first.
const Object* g_take_critter = nullptr;
// The filter gets only the object and the event's data, so take_withdrawals passes its search
// through these variables and gets the results back the same way. They hold one search at a time,
// and the next call overwrites them.
int g_take_pid = 0;
bool g_take_first_only = false;
int g_take_count = 0;
// Copies of the removed events, since the originals must not be read once the queue has dropped
// them. Past eight, matches are still removed and counted in g_take_count but no longer copied.
WithdrawalEvent g_taken[8];
int g_taken_count = 0;

int take_filter(Object* obj, void* data) {
    if (obj != g_take_critter || data == nullptr) return 0;
    if (g_take_first_only && g_take_count > 0) return 0;
    const auto* event = static_cast<WithdrawalEvent*>(data);
    // Matched by addiction rather than by pid, so a dose of 124 finds a withdrawal queued for 125.
    if (!same_addiction(event->drug_pid, g_take_pid)) return 0;
    g_take_count++;
    if (g_taken_count < static_cast<int>(sizeof g_taken / sizeof g_taken[0])) g_taken[g_taken_count++] = *event;
    return 1;
}

// Returns how many events left the queue; their copies stay in g_taken until the next call. With
// first_only the filter lets the others stay once it has picked one.
int take_withdrawals(const Object* critter, int pid, bool first_only) {
    g_take_critter = critter;
    g_take_pid = pid;
    g_take_first_only = first_only;
    g_take_count = 0;
    g_taken_count = 0;
    queue_remove_events_of_type(kQueueWithdrawal, take_filter);
    g_take_critter = nullptr;
    return g_take_count;
}

// The cure for the addiction whose withdrawal never ends by itself: its
// queued withdrawal events go, and the withdrawal's effect is taken back
// unless it had not begun. 1 when it applied.
bool apply_cure(Object* critter) {
    // Asked before anything is cleared. The variable is needed because the lasting withdrawal's
    // end event does nothing when it comes due, after which no event is left to find although the
    // effect still holds.
    const bool addicted = critter == obj_dude && item_drug_is_addicted(kPidCuredDrug);
    const int taken = take_withdrawals(critter, kPidCuredDrug, false);
    if (taken == 0 && !addicted) return false;
    bool pending_start = false;
    // A start event still waiting means the perk's effect was never applied, and taking it back
    // would remove something the critter does not have.
    for (int i = 0; i < g_taken_count; i++) pending_start = pending_start || g_taken[i].starts == 1;
    if (!pending_start) perform_withdrawal_end(critter, kPerkLastingWithdrawal);
    if (critter == obj_dude) clear_addiction_var(kPidCuredDrug);
    return true;
}

// A new dose puts off the withdrawal of its addiction: a running one ends
// now, and it begins again after the addiction delay.
void item_withdrawal_reschedule(Object* critter, int pid, const DrugProtoData* drug) {
    if (take_withdrawals(critter, pid, true) == 0 || g_taken_count == 0) return;
    // Copied out of the shared array before further calls, which may use it again.
    const WithdrawalEvent event = g_taken[0];
    if (event.starts == 0) perform_withdrawal_end(critter, event.perk);
    // Keeps the old event's drug and perk but takes the delay from the drug just used, which may
    // be another one of the same addiction.
    queue_withdrawal(critter, 1, event.drug_pid, event.perk, minutes_to_ticks(drug->withdrawal_onset));
}

// Summed in 64 bits, since several stacks together can pass the int range; item_money_total clamps
// the result and money_adjust compares the full sum.
int64_t money_total(Object* owner, int depth) {
    if (owner == nullptr || depth > kMoneyDepthLimit) return 0;
    int64_t total = 0;
    for (int i = 0; i < owner->inventory.count; i++) {
        const InventoryItem& stack = owner->inventory.items[i];
        if (stack.item == nullptr) continue;
        if (stack.item->pid == kPidMoney) {
            total += stack.quantity;
        } else if (stack.item->inventory.count > 0 && item_type_of(stack.item) == kItemContainer) {
            // An empty container holds no money: its prototype is not looked up.
            total += money_total(stack.item, depth + 1);
        }
    }
    return total;
}

int money_adjust(Object* owner, int64_t delta, int depth);

// The change in the owner's own stacks; what is still owed comes back.
int64_t adjust_own_stacks(Object* owner, int64_t delta) {
    int i = 0;
    while (delta != 0 && i < owner->inventory.count) {
        InventoryItem& stack = owner->inventory.items[i];
        if (stack.item == nullptr || stack.item->pid != kPidMoney) {
            i++;
            continue;
        }
        // Strictly greater, so a stack that exactly covers the debt goes through the removal below
        // and no stack of quantity 0 stays in the inventory.
        if (delta > 0 || stack.quantity > -delta) {
            stack.quantity = static_cast<int32_t>(stack.quantity + delta);
            return 0;
        }
        Object* money = stack.item;
        // Read before the removal, because the reference into the inventory array may no longer
        // show this stack afterwards.
        const int32_t quantity = stack.quantity;
        if (item_remove(owner, money, quantity) != 0) return delta;
        obj_destroy(money, nullptr);
        delta += quantity;
        // The removal may have shifted or reordered the array, so the search begins again from the
        // front.
        i = 0;
    }
    return delta;
}

// Works on the owner's own stacks first and then on its containers, calling itself for each. Both
// checks come before any change, so too little money or too large a sum leaves everything as it
// was. Delta is 64-bit so that negating INT_MIN is well defined.
int money_adjust(Object* owner, int64_t delta, int depth) {
    const int64_t total = money_total(owner, depth);
    if (delta < 0 && -delta > total) return -1;
    if (delta > 0 && total + delta > INT_MAX) return -1;
    // A new stack is made only when there is no money at any depth; otherwise a gain joins money
    // that is already there, in a container if need be.
    if (delta > 0 && total == 0) {
        Object* money = nullptr;
        if (obj_create_from_pid(&money, kPidMoney) != 0 || money == nullptr) return -1;
        // Held items are on no list.
        obj_unlink_from_tile(money, nullptr);
        if (item_add(owner, money, static_cast<int>(delta)) != 0) {
            // The new object has no owner until item_add succeeds, so a refusal has to destroy it
            // here.
            obj_destroy(money, nullptr);
            return -1;
        }
        return 0;
    }
    int64_t rest = adjust_own_stacks(owner, delta);
    for (int i = 0; rest != 0 && i < owner->inventory.count; i++) {
        Object* container = owner->inventory.items[i].item;
        if (container == nullptr || item_type_of(container) != kItemContainer) continue;
        const int64_t held = money_total(container, depth + 1);
        // Skipping containers without money also means that the nested call never makes a new
        // stack inside one.
        if (held <= 0) continue;
        // A gain, or a debt this container can cover, is settled here in full. Otherwise the
        // container is emptied and the search goes on: owing 20 with containers of 10 and 40, the
        // first pays 10, rest becomes -10, and the second ends with 30.
        if (rest > 0 || held >= -rest) {
            if (money_adjust(container, rest, depth + 1) == 0) rest = 0;
        } else if (money_adjust(container, -held, depth + 1) == 0) {
            rest += held;
        }
    }
    return 0;
}

}  // namespace

// ---- Doses

int item_drug_use(Object* critter, Object* drug) {
    if (!is_critter(critter) || critter_check_dead(critter) || critter_body_type(critter) == kBodyTypeRobot) return -1;
    const DrugProtoData* found = drug_data(drug);
    if (found == nullptr) return -1;
    // A copy: the dose may run scripts, and a prototype loaded meanwhile
    // may take the drug's record out of the cache.
    const DrugProtoData drug_copy = *found;
    const DrugProtoData* data = &drug_copy;
    const int pid = drug->pid;
    // When there is nothing to cure, the cure goes on as an ordinary drug, with its own effects
    // and addiction roll.
    if (pid == kPidCure && apply_cure(critter)) return 0;

    // Done before the dose limit is checked, so a dose that is then refused still puts off the
    // withdrawal.
    item_withdrawal_reschedule(critter, pid, data);

    if (dose_allowed(critter, pid)) {
        // Killed by the dose and taken away: nothing more of it acts.
        if (!apply_changes(critter, data->stat, data->amount, true)) return 1;
        // Both delayed effects change the same stats as the dose itself, each with its own amounts
        // and delay; the prototype can use them to take back what the dose gave.
        queue_effect(critter, pid, data->stat, data->amount1, data->duration1);
        queue_effect(critter, pid, data->stat, data->amount2, data->duration2);
    } else if (critter == obj_dude) {
        print_message(kMsgDoseRefused);
    }

    if (item_drug_is_addicted(pid)) return 1;

    // Whole-number percent, changed in this order: 25 doubled by the one trait is 50, halved by
    // the other 25, and halved again by the perk 12.
    int64_t chance = data->addiction_chance;
    if (critter == obj_dude) {
        if (trait_is_selected(kTraitChemReliant)) chance *= 2;
        if (trait_is_selected(kTraitChemResistant)) chance /= 2;
        if (perk_rank(obj_dude, kPerkChemResistant) != 0) chance /= 2;
    }
    // The roll is from 1 to 100 and addiction follows when it is not above the chance: 0 never
    // addicts and 100 or more always does.
    if (chance < roll_random_range(1, 100)) return 1;

    // Only the onset is queued now; the perk's effect waits for it. The variable and the flag
    // below are the player's alone, so for other critters the queued event is the only record.
    queue_withdrawal(critter, 1, pid, data->withdrawal_effect, minutes_to_ticks(data->withdrawal_onset));
    if (critter == obj_dude) {
        const int var = item_drug_addiction_var(pid);
        if (var != -1) game_set_global_var(var, 1);
        critter_dude_flag_set(kDudeStateAddicted);
    }
    return 1;
}

// Reads the global variables and not the queue, so it holds for the player also between withdrawal
// events. A pid outside the table gives 0.
int item_drug_is_addicted(int pid) {
    for (const AddictionRow& row : kAddictions) {
        if ((pid == -1 || row.pid == pid) && game_get_global_var(row.global_var) != 0) return 1;
    }
    return 0;
}

int item_drug_addiction_var(int pid) {
    const AddictionRow* row = addiction_row(pid);
    return row != nullptr ? row->global_var : -1;
}

int item_drug_dose_limit(int pid) {
    const AddictionRow* row = addiction_row(pid);
    return row != nullptr ? row->limit : 0;
}

int item_drug_dose_allowed(Object* critter, int pid) { return dose_allowed(critter, pid) ? 1 : 0; }

// ---- Withdrawal

void perform_withdrawal_start(Object* critter, int perk, int pid) {
    if (!is_critter(critter)) {
        debug_printf("\nERROR: perform_withdrawal_start: Was called on non-critter!");
        return;
    }
    if (valid_perk(perk)) {
        perk_add_effect(critter, perk);
        if (critter == obj_dude) {
            const char* text = perk_description(perk);
            if (text != nullptr) monitor_print(text);
        }
    } else {
        debug_printf("\nError: perform_withdrawal_start: perk %d outside the table", perk);
    }
    // For the player, 10080 minutes become 5040 with the trait or the perk, and 2520 with both.
    int64_t minutes = kWithdrawalMinutes;
    if (critter == obj_dude) {
        if (trait_is_selected(kTraitChemReliant)) minutes /= 2;
        if (perk_rank(obj_dude, kPerkChemResistant) != 0) minutes /= 2;
    }
    queue_withdrawal(critter, 0, pid, perk, minutes_to_ticks(minutes));
}

// Takes back the effect only. The addiction variable stays as it is, because a new dose also ends
// a running withdrawal while the addiction goes on; callers that end the addiction clear it
// themselves.
void perform_withdrawal_end(Object* critter, int perk) {
    if (!is_critter(critter)) {
        debug_printf("\nERROR: perform_withdrawal_end: Was called on non-critter!");
        return;
    }
    if (valid_perk(perk)) {
        perk_remove_effect(critter, perk);
    } else {
        debug_printf("\nError: perform_withdrawal_end: perk %d outside the table", perk);
    }
    if (critter == obj_dude) print_message(kMsgWithdrawalEnded);
}

// ---- The queue's handlers

int item_drug_event(Object* critter, void* data) {
    if (critter == nullptr || data == nullptr) return 0;
    const auto* event = static_cast<DrugEffectEvent*>(data);
    // After a false result the critter pointer is stale, so this returns before the death check
    // below can touch it.
    if (!apply_changes(critter, event->stats, event->amounts, false)) return 1;
    return critter_check_dead(critter) ? 1 : 0;
}

// Reads six big-endian words, the three stats and then the three amounts, in the order
// item_drug_event_write puts them. The caller's pointer is set only on success, and each failure
// frees the event.
int item_drug_event_read(XFile* file, void** data) {
    auto* event = static_cast<DrugEffectEvent*>(internal_malloc(sizeof(DrugEffectEvent)));
    if (event == nullptr) return -1;
    event->drug_pid = -1;
    for (int i = 0; i < 3; i++) {
        if (db_read_i32_be(file, &event->stats[i]) == -1) {
            internal_free(event);
            return -1;
        }
    }
    for (int i = 0; i < 3; i++) {
        if (db_read_i32_be(file, &event->amounts[i]) == -1) {
            internal_free(event);
            return -1;
        }
    }
    *data = event;
    return 0;
}

// The order and number of words are the save format; any change here has to be made in the reader
// as well.
int item_drug_event_write(XFile* file, void* data) {
    const auto* event = static_cast<DrugEffectEvent*>(data);
    if (event == nullptr) return -1;
    for (int i = 0; i < 3; i++) {
        if (db_write_i32_be(file, event->stats[i]) == -1) return -1;
    }
    for (int i = 0; i < 3; i++) {
        if (db_write_i32_be(file, event->amounts[i]) == -1) return -1;
    }
    return 0;
}

// Applies the change at once, however long it still had to wait, so a critter left behind does not
// keep a dose that was yet to wear off.
int item_drug_event_filter(Object* critter, void* data) {
    if (partyMemberHasObject(critter)) return 0;
    if (critter != nullptr && data != nullptr) {
        const auto* event = static_cast<DrugEffectEvent*>(data);
        apply_changes(critter, event->stats, event->amounts, false);
    }
    return 1;
}

int item_withdrawal_event(Object* critter, void* data) {
    if (data == nullptr) return 0;
    const auto* event = static_cast<WithdrawalEvent*>(data);
    if (event->starts == 1) {
        perform_withdrawal_start(critter, event->perk, event->drug_pid);
    } else if (event->perk != kPerkLastingWithdrawal) {
        perform_withdrawal_end(critter, event->perk);
        // A withdrawal that has run its course ends the player's addiction, and the flag too if no
        // other addiction remains.
        if (critter == obj_dude) clear_addiction_var(event->drug_pid);
    }
    return critter == obj_dude ? 1 : 0;
}

int item_withdrawal_event_read(XFile* file, void** data) {
    // Read into a local array first, so a short file or a refused value leaves nothing to free.
    int32_t words[3];
    for (int32_t& word : words) {
        if (db_read_i32_be(file, &word) == -1) return -1;
    }
    // The flag must be exactly 0 or 1, because the handlers tell the two stages apart by it, and
    // the perk must lie in the table, because it is applied by number later. The drug's pid is
    // taken as it is.
    if ((words[0] != 0 && words[0] != 1) || !valid_perk(words[2])) {
        debug_printf("\nError: a withdrawal event with flag %d and perk %d", words[0], words[2]);
        return -1;
    }
    auto* event = static_cast<WithdrawalEvent*>(internal_malloc(sizeof(WithdrawalEvent)));
    if (event == nullptr) return -1;
    event->starts = words[0];
    event->drug_pid = words[1];
    event->perk = words[2];
    *data = event;
    return 0;
}

int item_withdrawal_event_write(XFile* file, void* data) {
    const auto* event = static_cast<WithdrawalEvent*>(data);
    if (event == nullptr) return -1;
    if (db_write_i32_be(file, event->starts) == -1 || db_write_i32_be(file, event->drug_pid) == -1 ||
        db_write_i32_be(file, event->perk) == -1) {
        return -1;
    }
    return 0;
}

// A withdrawal already running has its effect taken back before its event goes. One that has not
// begun is dropped without a trace, as its effect was never applied.
int item_withdrawal_event_filter(Object* critter, void* data) {
    if (partyMemberHasObject(critter)) return 0;
    const auto* event = static_cast<WithdrawalEvent*>(data);
    if (critter != nullptr && event != nullptr && event->starts == 0 && event->perk != kPerkLastingWithdrawal) {
        perform_withdrawal_end(critter, event->perk);
    }
    return 1;
}

// ---- Money

int item_money_total(Object* owner) {
    return static_cast<int>(std::min<int64_t>(money_total(owner, 0), INT_MAX));
}

int item_money_adjust(Object* owner, int delta) {
    if (owner == nullptr) return -1;
    return money_adjust(owner, delta, 0);
}

// Money as an object by itself keeps its amount in its item data, in the field a weapon uses for
// its loaded rounds. Money in an inventory is counted by the stack's quantity instead, which this
// does not read.
int item_money_get_amount(Object* item) {
    if (item == nullptr || item->pid != kPidMoney) return -1;
    return item->data.item.weapon.ammo_quantity;
}

int item_money_set_amount(Object* item, int amount) {
    if (item == nullptr || item->pid != kPidMoney) return -1;
    item->data.item.weapon.ammo_quantity = amount;
    return 0;
}
