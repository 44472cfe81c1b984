/*
 * Carries out what a critter does to objects in the world: looking, examining, picking up,
 * dropping, and using an item alone or on a target. Most actions first give the object's script
 * procedure a chance through interact_script_overrides and run the built-in behaviour only when it
 * declines. Because a procedure may destroy objects, handles are taken before the call and
 * compared afterwards. The use functions answer with a code, 1 for a used-up unit and 2 for an
 * explosive just armed, and the two inventory wrappers turn that code into removal, disposal or
 * placing on the ground, then run the map-update scripts.
 */
#include "game/interact.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game/art.h"
#include "game/combat.h"
#include "game/critter.h"
#include "game/game.h"
#include "game/intface.h"
#include "game/interact_internal.h"
#include "game/inven.h"
#include "game/item.h"
#include "game/message.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/palette.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/roll.h"
#include "game/scripts.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/tile.h"
#include "game/worldmap.h"
#include "plib/color.h"
#include "plib/debug.h"

namespace {

// Size in characters of a text buffer; texts joined from two messages, or filled with two names,
// get twice as much.
constexpr int kTextSize = 260;

// Several of these are the first of a run, with an offset added at the point of use: 491 plus 0 or
// 1, 500 plus the condition 0 to 4, 522 and 535 plus the gender, 583 plus 0 to 3, and 530 and 532
// plus 1 at full hit points. Renumbering one moves its whole run.
enum {
    kMsgFallback = 10,
    kMsgLook = 490,
    kMsgDeadLook = 491,
    kMsgNothingMore = 493,
    kMsgConditionFirst = 500,
    kMsgAmmoAc = 510,
    kMsgAmmoDr = 511,
    kMsgAmmoDamage = 512,
    kMsgPlayerCrippled = 518,
    kMsgPlayerCondition = 520,
    kMsgOtherCondition = 522,
    kMsgWeaponLoad = 526,
    kMsgOtherCrippled = 530,
    kMsgPlayerCrippledFull = 532,
    kMsgPerkBiped = 535,
    kMsgPerkOther = 537,
    kMsgPerkCrippledUnarmed = 544,
    kMsgPerkUnarmed = 545,
    kMsgPerkWielding = 546,
    kMsgPerkWieldingLoaded = 547,
    kMsgCarNoFuel = 548,
    kMsgCarFuel = 549,
    kMsgConditionAbove = 550,
    kMsgUseOn = 581,
    kMsgNothingHappens = 582,
    kMsgDrugOnDead = 583,
    kMsgFlareLit = 587,
    kMsgFlareAlreadyLit = 588,
    kMsgArmed = 589,
    kMsgAlreadyArmed = 590,
    kMsgRefuelled = 595,
    kMsgTankFull = 596,
    kMsgNoActionPoints = 700,
    kMsgReadBook = 800,
    kMsgLearnNothing = 801,
    kMsgNotInCombat = 902,
    kMsgCannotPickUp = 905,
};

// Lighting or arming rewrites the pid of the same object from the plain number to the lit or armed
// one, so later pid tests tell the two states apart.
enum {
    kPidFlare = 79,
    kPidLitFlare = 205,
    kPidDynamite = 51,
    kPidPlastic = 85,
    kPidArmedDynamite = 206,
    kPidArmedPlastic = 209,
    kPidSmallFuel = 38,
    kPidLargeFuel = 39,
    kPidCar = 0x20003F1,
};

enum {
    kPerkAwareness = 0,
    kPerkComprehension = 81,
    kPerkDemolitionExpert = 82,
};

// The fuel limit is both the point where refuelling is refused and the divisor of the percentage
// shown for the car.
enum { kGlobalCarKnown = 18, kCarFuelMax = 80000 };

// The skill is the one that gains points; message is the line printed after the reading when
// something was learnt.
struct Book {
    int pid, skill, message;
};
constexpr Book kBooks[] = {{73, kSkillScience, 802}, {76, kSkillRepair, 803}, {80, kSkillFirstAid, 804},
                           {86, kSkillWilderness, 806}, {102, kSkillLightGuns, 805}};

// bonus is handed to skill_perform with the skill; used_up is the message number printed when the
// tool is spent.
struct MedicalTool {
    int pid, skill, bonus, used_up;
};
constexpr MedicalTool kMedicalTools[] = {
    {91, kSkillDoctor, 20, 900}, {409, kSkillDoctor, 40, 910}, {47, kSkillFirstAid, 20, 901}, {408, kSkillFirstAid, 40, 911}};

// Items that obj_apply_item reports as used up once their use procedure has run, provided the
// procedure left them in existence.
constexpr int kSingleUse[] = {331, 431, 444, 499, 516, 523};

// Any event of any type queued for the object.
bool has_events(const Object* obj) {
    for (int type = 0; type < kQueueTypeCount; ++type) {
        if (queue_has_object_event(obj, type)) return true;
    }
    return false;
}

bool is_critter(const Object* obj) { return obj != nullptr && pid_type(obj->pid) == kPidTypeCritter; }

// False for null and for anything that is not a critter, so callers can pass any object without
// testing its type first.
bool dead(Object* obj) { return is_critter(obj) && critter_check_dead(obj) != 0; }

// The art type sits in bits 24 to 27 of the fid.
int art_type(const Object* obj) { return (obj->fid >> 24) & 0xF; }

// Null means the item is not a book; otherwise the result points into the constant table and needs
// no release.
const Book* book_of(const Object* item) {
    for (const Book& b : kBooks) {
        if (item->pid == b.pid) return &b;
    }
    return nullptr;
}

const MedicalTool* medical_tool_of(const Object* item) {
    for (const MedicalTool& t : kMedicalTools) {
        if (item->pid == t.pid) return &t;
    }
    return nullptr;
}

bool single_use(const Object* item) {
    for (int pid : kSingleUse) {
        if (item->pid == pid) return true;
    }
    return false;
}

void print_message(int number) {
    if (const char* text = interact_message(number)) interact_monitor(text);
}

// Runs the map-update procedures, as every finished use does.
void run_map_update() { scr_exec_map_update_scripts(kScriptProcMapUpdate); }

// A window of -1 means there is no interface to redraw, as when objects change hands before it is
// opened.
void refresh_player_hands() {
    if (intface_window() != -1) intface_refresh_hands(0, -1, -1);
}

// The script word of the prototype, -1 for none.
int proto_script_word(Object* obj) {
    // Each kind of prototype keeps its script word in its own part of the record, so the pid type
    // must pick the member to read.
    Proto* proto = nullptr;
    if (proto_ptr(obj->pid, &proto) != 0) return -1;
    switch (pid_type(obj->pid)) {
    case kPidTypeItem: return proto->item.script_index;
    case kPidTypeCritter: return proto->critter.script_index;
    case kPidTypeScenery: return proto->scenery.script_index;
    case kPidTypeWall: return proto->wall.script_index;
    case kPidTypeTile: return proto->tile.script_index;
    default: return -1;
    }
}

// A script type the records know. The list index is not looked up: a record
// is made for a line the list does not have (the player's own script in a
// game without one), with no local variables.
bool script_exists(int type, int) { return type >= 0 && type < kScriptTypeCount; }

// Makes a script record and ties it to the object. On success the new id goes to sid alone:
// obj->script_id is left for the caller to set, as obj_create_script does. On failure sid is not
// written.
int create_script(Object* obj, int* sid, int type, int index, bool new_id) {
    if (!script_exists(type, index)) return -1;
    int made = -1;
    if (scr_create(&made, type) == -1) return -1;
    ScriptRecord* record = nullptr;
    if (scr_ptr(made, &record) != 0) return -1;
    record->script_index = index;
    // Only critters carry the list index on the object itself; for the other types it lives in the
    // record.
    if (type == kScriptTypeCritter) obj->script_index = index;
    if (type == kScriptTypeSpatial) {
        // Packs the place into one word, the tile in the low 26 bits and the elevation from bit 29
        // up: tile 20100 on elevation 1 becomes 0x20004E84.
        record->place = (obj->tile & 0x3FFFFFF) | (obj->elevation << 29);
        record->radius = 3;
    }
    // The id has to be settled before it is copied into the record below, or the record would name
    // an owner that no longer has that id.
    if (new_id || obj->id == -1) obj->id = new_obj_id();
    record->owner_id = obj->id;
    record->self = obj;
    scr_set_local_var_count(index, 0, made);
    *sid = made;
    return 0;
}

}  // namespace

// ---- Shared

bool interact_script_overrides(Object* obj, int procedure, Object* source, Object* target, int* return_value,
                               int action_being_used) {
    // Cleared before any early exit, so a caller that gets false without a procedure having run
    // reads 0 and not a stale value.
    if (return_value != nullptr) *return_value = 0;
    // No script means no override, and the caller goes on with its built-in behaviour.
    if (obj == nullptr || obj->script_id == -1) return false;
    const int sid = obj->script_id;
    ScriptRecord* record = nullptr;
    if (scr_ptr(sid, &record) != 0) return false;
    scr_set_source_target(sid, source, target);
    if (action_being_used != -1) scr_set_action_being_used(sid, action_being_used);
    // Handles are taken before the procedure runs because a plain pointer cannot show afterwards
    // whether its object still exists.
    const ObjectHandle handle = obj_handle(obj);
    const ObjectHandle source_handle = obj_handle(source);
    const ObjectHandle target_handle = obj_handle(target);
    exec_script_proc(sid, procedure);
    // The procedure may have destroyed any of the three: with one gone the
    // action is over, as if the procedure had taken it over.
    if (obj_from_handle(handle) != obj) return true;
    if (source != nullptr && obj_from_handle(source_handle) != source) return true;
    if (target != nullptr && obj_from_handle(target_handle) != target) return true;
    // The procedure may have removed its own record.
    if (scr_ptr(sid, &record) != 0) return false;
    // Read from the record looked up again after the call, since the earlier pointer may be stale
    // once a procedure has run.
    if (return_value != nullptr) *return_value = record->return_value;
    return record->override_flag != 0;
}

// Gives null for a missing text, so each use of the result needs a test before printing or
// formatting.
const char* interact_message(int number) {
    const char* text = proto_main_message(number);
    // A missing text of a data file leaves that text out; the game goes on.
    if (text == nullptr) debug_printf("\nError: Can't find msg num!");
    return text;
}

// Fills one string into a numbered message. On false the buffer is untouched and must not be
// printed; a null name is written as an empty string.
bool interact_fill(char* out, int size, int number, const char* kinds, const char* name) {
    const char* text = interact_message(number);
    if (text == nullptr || size < 1) return false;
    message_format(out, static_cast<size_t>(size), text, kinds, name != nullptr ? name : "");
    return true;
}

void interact_monitor(const char* text) {
    if (text != nullptr) monitor_print(text);
}

// Redraws the area the object covers on its own elevation; null is ignored.
void interact_refresh(Object* obj) {
    if (obj == nullptr) return;
    Rect rect;
    obj_get_rect(obj, &rect);
    tile_refresh_rect(&rect, obj->elevation);
}

// ---- Scripts

int obj_create_script_from_proto(Object* obj, int* sid) {
    if (obj == nullptr || sid == nullptr) return -1;
    // Pid types past the tile type have no prototype script to read, so they are refused before
    // the lookup.
    if (pid_type(obj->pid) > kPidTypeTile) return -1;
    const int word = proto_script_word(obj);
    if (word == -1) return -1;
    // Shifted as unsigned so that a word with its top bit set cannot give a negative type; what is
    // too large is refused by script_exists.
    const int type = static_cast<int>(static_cast<uint32_t>(word) >> kScriptTypeShift);
    const int index = word & 0xFFFFFF;
    // Passing false keeps an id the object already has; a new one is given only when it is -1. The
    // object's script_id stays as it was, so the caller must store sid.
    return create_script(obj, sid, type, index, false);
}

// Always gives the object a fresh id, unlike the prototype path, and attaches the script by
// storing its id on the object.
int obj_create_script(Object* obj, int type, int index) {
    if (obj == nullptr) return -1;
    int sid = -1;
    if (create_script(obj, &sid, type, index, true) != 0) return -1;
    obj->script_id = sid;
    return 0;
}


// A null object and an object without a script both give -1, in sid and as the result.
int obj_script_id(Object* obj, int* sid) {
    if (sid == nullptr) return -1;
    *sid = obj != nullptr ? obj->script_id : -1;
    return *sid == -1 ? -1 : 0;
}

// ---- Looking and examining

int obj_look_text_to(Object* looker, Object* target, InteractPrintFunc print) {
    // The result is -1 on every path, including the one that printed a line, so it does not tell
    // whether text was shown.
    if (looker == nullptr || target == nullptr || print == nullptr) return -1;
    if (dead(looker) || art_type(target) == kArtTypeTiles) return -1;
    if (interact_script_overrides(target, kScriptProcLookAt, looker, target)) return -1;
    char text[kTextSize];
    if (dead(target)) {
        // Picks one of two lines at random, 491 or 492.
        if (interact_fill(text, sizeof text, kMsgDeadLook + roll_random_range(0, 1), "s", obj_get_name(target))) {
            print(text);
        }
    } else if (interact_fill(text, sizeof text, kMsgLook, "s", obj_get_name(target))) {
        print(text);
    }
    return -1;
}

namespace {

// The condition number of a critter: 0 dead .. 4 unhurt, above 4 when its
// hit points pass the maximum (or the maximum is 0 or less).
int condition_of(Object* critter) {
    const int current = critter_current_hp(critter);
    const int max = stat_value(critter, kStatMaxHitPoints);
    // Tested before the comparison with the maximum, so that 0 hit points of 0 read as dead and
    // not as unhurt.
    if (current < 1 || dead(critter)) return 0;
    if (current == max) return 4;
    if (max <= 0) return 5;
    // Hit points come from saved games and scripts: the product may pass the
    // int range, and anything above 4 reads the same.
    return static_cast<int>(std::min<int64_t>(static_cast<int64_t>(current) * 3 / max + 1, 5));
}

// Prints state in one of two forms. Without the awareness perk, and for the player or a dead
// target, it is a word for the condition. With the perk it is the hit points in numbers, plus what
// the target wields. A line about crippling may follow either.
void describe_critter(Object* target, InteractPrintFunc print) {
    const bool player = target == obj_dude;
    char text[kTextSize * 2];
    if (player || perk_rank(obj_dude, kPerkAwareness) == 0 || dead(target)) {
        const int condition = condition_of(target);
        // Such a value has no word in the run of condition messages. Its line goes to the debug
        // output only, and the return also skips the line about crippling.
        if (condition > 4) {
            const char* line = interact_message(kMsgConditionAbove);
            if (line != nullptr) debug_printf("%s", line);
            return;
        }
        const char* word = interact_message(kMsgConditionFirst + condition);
        int number;
        // The player has separate lines for crippled and not; others get 522 plus their gender.
        if (player) number = critter_is_crippled(target) ? kMsgPlayerCrippled : kMsgPlayerCondition;
        else number = kMsgOtherCondition + stat_value(target, kStatGender);
        if (word != nullptr && interact_fill(text, sizeof text, number, "s", word)) print(text);
    } else {
        const int current = critter_current_hp(target);
        const int max = stat_value(target, kStatMaxHitPoints);
        // Only body type 0 has lines by gender, 535 plus the gender; the other body types share
        // 537.
        const int number = critter_body_type(target) != 0 ? kMsgPerkOther : kMsgPerkBiped + stat_value(target, kStatGender);
        const char* head = interact_message(number);
        Object* weapon = inven_item_in_right_hand(target);
        // Only a weapon in the right hand counts as wielded; any other item there leads to the
        // unarmed texts.
        if (head != nullptr && weapon != nullptr && item_type_of(weapon) == kItemTypeWeapon) {
            const int rounds = item_ammo_quantity(weapon);
            const int ammo_pid = item_weapon_ammo_pid(weapon);
            const bool loaded = rounds > 0 && ammo_pid != -1;
            const char* tail = interact_message(loaded ? kMsgPerkWieldingLoaded : kMsgPerkWielding);
            if (tail != nullptr) {
                char joined[kTextSize * 2];
                // The two templates are joined before any value is filled in, because one list of
                // arguments serves both. Their placeholders together must match the kinds string
                // in order: current, maximum, weapon, then rounds, capacity and ammunition name if
                // loaded.
                std::snprintf(joined, sizeof joined, "%s%s", head, tail);
                if (loaded) {
                    char ammo_name[kTextSize];
                    std::snprintf(ammo_name, sizeof ammo_name, "%s", proto_get_name(ammo_pid));
                    message_format(text, sizeof text, joined, "ddsdds", current, max, item_proto_name(weapon),
                                   rounds, item_ammo_capacity(weapon), ammo_name);
                } else {
                    message_format(text, sizeof text, joined, "dds", current, max, item_proto_name(weapon));
                }
                print(text);
            }
        } else if (head != nullptr) {
            const char* tail = interact_message(critter_is_crippled(target) ? kMsgPerkCrippledUnarmed : kMsgPerkUnarmed);
            if (tail != nullptr) {
                char joined[kTextSize * 2];
                std::snprintf(joined, sizeof joined, "%s%s", head, tail);
                message_format(text, sizeof text, joined, "dd", current, max);
                print(text);
            }
        }
    }
    if (critter_is_crippled(target)) {
        const bool full = critter_current_hp(target) == stat_value(target, kStatMaxHitPoints);
        // Full hit points pick the second line of the pair: 533 instead of 532 for the player, 531
        // instead of 530 for others.
        const int number = (player ? kMsgPlayerCrippledFull : kMsgOtherCrippled) + (full ? 1 : 0);
        if (const char* line = interact_message(number)) print(line);
    }
}

// A weapon gets a line only when it holds rounds of a known kind. Ammunition gets up to three
// lines, and a missing message drops just its own. Other item types print nothing.
void describe_item(Object* target, InteractPrintFunc print) {
    char text[kTextSize];
    const int type = item_type_of(target);
    if (type == kItemTypeWeapon) {
        const int rounds = item_ammo_quantity(target);
        const int ammo_pid = item_weapon_ammo_pid(target);
        const char* line = interact_message(kMsgWeaponLoad);
        if (rounds > 0 && ammo_pid != -1 && line != nullptr) {
            char ammo_name[kTextSize];
            std::snprintf(ammo_name, sizeof ammo_name, "%s", proto_get_name(ammo_pid));
            message_format(text, sizeof text, line, "dds", rounds, item_ammo_capacity(target), ammo_name);
            print(text);
        }
    } else if (type == kItemTypeAmmo) {
        if (const char* line = interact_message(kMsgAmmoAc)) {
            message_format(text, sizeof text, line, "d", item_ammo_ac_modifier(target));
            print(text);
        }
        if (const char* line = interact_message(kMsgAmmoDr)) {
            message_format(text, sizeof text, line, "d", item_ammo_dr_modifier(target));
            print(text);
        }
        if (const char* line = interact_message(kMsgAmmoDamage)) {
            message_format(text, sizeof text, line, "dd", item_ammo_damage_multiplier(target),
                           item_ammo_damage_divisor(target));
            print(text);
        }
    }
}

}  // namespace

int obj_describe_to(Object* looker, Object* target, InteractPrintFunc print) {
    if (looker == nullptr || target == nullptr || print == nullptr) return -1;
    if (dead(looker) || art_type(target) == kArtTypeTiles) return -1;
    // Taken before the description procedure, so that the code after it can tell whether the
    // target still exists.
    const ObjectHandle handle = obj_handle(target);
    if (!interact_script_overrides(target, kScriptProcDescription, looker, target)) {
        // The prototype's fallback text stands for no description.
        const char* description = obj_get_description(target);
        // May be null when the message is missing; the description then counts as a real one and
        // no comparison is made.
        const char* fallback = proto_main_message(kMsgFallback);
        if (description != nullptr && *description != 0 &&
            (fallback == nullptr || std::strcmp(description, fallback) != 0)) {
            // A dead critter with a real description prints nothing here: the line for nothing
            // more belongs to the outer test, which has already passed.
            if (!dead(target)) print(description);
        } else if (const char* nothing = interact_message(kMsgNothingMore)) {
            print(nothing);
        }
    }
    // The player's own lines follow an override, unless the procedure
    // destroyed what was examined.
    if (looker != obj_dude || obj_from_handle(handle) != target) return 0;
    switch (pid_type(target->pid)) {
    case kPidTypeCritter: describe_critter(target, print); break;
    case kPidTypeScenery:
        if (target->pid == kPidCar) {
            char text[kTextSize];
            // While this variable is 0 the car gets a fixed line from the prototype messages
            // instead of a fuel reading.
            if (game_get_global_var(kGlobalCarKnown) != 0) {
                if (const char* line = interact_message(kMsgCarFuel)) {
                    // Fuel as a whole percentage, rounded down: 20000 of 80000 shows 25, and 79999
                    // shows 99.
                    message_format(text, sizeof text, line, "d", wmCarFuel() * 100 / kCarFuelMax);
                    print(text);
                }
            } else if (const char* line = proto_main_message(kMsgCarNoFuel)) {
                print(line);
            } else {
                debug_printf("\nError: Couldn't find message!");
            }
        }
        break;
    case kPidTypeItem: describe_item(target, print); break;
    default: break;
    }
    return 0;
}

int obj_show_look_text(Object* looker, Object* target) { return obj_look_text_to(looker, target, interact_monitor); }

int obj_describe(Object* looker, Object* target) { return obj_describe_to(looker, target, interact_monitor); }

// ---- Picking up, dropping, disposing

int obj_pickup_callback(Object* critter, Object* item) {
    if (critter == nullptr || item == nullptr) return -1;
    // An override counts as success: the procedure has dealt with the pickup, and nothing is added
    // here.
    if (interact_script_overrides(item, kScriptProcPickup, critter, item)) return 0;
    int result;
    if (item->pid == kPidMoney) {
        // Money moves as a number of units equal to its amount, so a pile of 250 is added as 250
        // units. The floor of 1 keeps a pile with amount 0 from being added zero times.
        const int amount = std::max(1, item_money_get_amount(item));
        result = item_add_checked(critter, item, amount);
        // Cleared only after the whole amount was accepted as a quantity, so the sum is not held a
        // second time in the item.
        if (result == 0) item_money_set_amount(item, 0);
    } else {
        result = item_add_checked(critter, item, 1);
    }
    if (result != 0) {
        print_message(kMsgCannotPickUp);
        return -1;
    }
    // The item leaves the map only once the inventory has taken it, so a refused pickup stays
    // where it lies. The elevation is read first for the redraw that follows.
    if (item->tile != -1) {
        Rect rect;
        const int elevation = item->elevation;
        if (obj_unlink_from_tile(item, &rect) == 0) tile_refresh_rect(&rect, elevation);
    }
    return 0;
}

// Takes one unit out of a holder and corrects the holder's look if that unit was visible. The look
// is settled before item_remove because the hand and armour tests need the item still in place.
void obj_remove_from_holder(Object* holder, Object* item) {
    if (holder == nullptr || item == nullptr) return;
    Rect rect{};
    bool look_changed = false;
    const bool player = holder == obj_dude;
    if (is_critter(holder)) {
        // Hand 1 is the right and 0 the left. The player shows only the current hand, so an item
        // in the other one changes nothing visible. Without an interface the right hand is
        // assumed, and for other critters only the right hand is checked.
        const int hand = intface_window() != -1 ? intface_get_current_hand() : 1;
        const bool right = item == inven_item_in_right_hand(holder) && (!player || hand == 1);
        const bool left = player && item == inven_item_in_left_hand(holder) && hand == 0;
        if (right || left) {
            // Clears bits 12 to 15, so the figure is drawn without a held item: 0x0100500B becomes
            // 0x0100000B.
            obj_set_fid(holder, holder->fid & ~0xF000, &rect);
            look_changed = true;
        } else if (player && item == inven_item_worn(holder)) {
            Proto* proto = nullptr;
            if (proto_ptr(holder->pid, &proto) == 0) {
                // Worn armour replaces the body art. The low 12 bits go back to those of the
                // prototype, and the remaining bits of the fid are kept.
                obj_set_fid(holder, (holder->fid & ~0xFFF) | (proto->critter.fid & 0xFFF), &rect);
                look_changed = true;
            }
        }
    }
    item_remove(holder, item, 1);
    // The rectangle is filled only when the look changed, so it must not be used otherwise.
    if (look_changed) tile_refresh_rect(&rect, holder->elevation);
    if (player) refresh_player_hands();
}

// A unit taken out of an inventory is on no object list (picking up freed its
// node), so it needs a new node; one still on a list is only moved.
int obj_put_at_holders_feet(Object* holder, Object* item) {
    if (holder == nullptr || item == nullptr) return -1;
    // A holder may itself lie in a container or on a critter; the outermost owner is the one with
    // a place on the map. If that one has no tile either, the item is not placed and the caller
    // must keep it.
    Object* top = obj_top_owner(holder);
    if (top == nullptr) top = holder;
    if (top->tile == -1) return -1;
    Rect rect;
    // Linking is tried first, for a unit on no list. Moving is the second attempt, for one still
    // on a list, and only failure of both gives -1.
    if (obj_link_to_tile(item, top->tile, top->elevation, &rect) != 0 &&
        obj_move_to_tile(item, top->tile, top->elevation, &rect) != 0) {
        return -1;
    }
    tile_refresh_rect(&rect, top->elevation);
    return 0;
}

int obj_drop_item(Object* critter, Object* item) {
    if (item == nullptr || critter == nullptr) return -1;
    const ObjectHandle handle = obj_handle(item);
    // The critter's procedure is asked before the item's own. Either can take the drop over, which
    // counts as done and ends with 0.
    if (interact_script_overrides(critter, kScriptProcIsDropping, item, critter)) return 0;
    if (obj_from_handle(handle) != item) return 0;
    if (interact_script_overrides(item, kScriptProcDrop, critter, item)) return 0;
    // The direct owner is preferred to the critter, since the item may sit in a bag the critter
    // carries.
    Object* holder = item->owner != nullptr ? item->owner : critter;
    obj_remove_from_holder(holder, item);
    if (obj_put_at_holders_feet(holder, item) == 0) return 0;
    // Nowhere to put it: the unit goes back rather than being lost.
    item_add(holder, item, 1);
    return -1;
}

// Destroys an object along with its ties to the rest of the game. It leaves its holder and the
// event queue first, so neither keeps a pointer to it. After a result of 0 the pointer must not be
// used again.
int obj_dispose(Object* obj) {
    if (obj == nullptr) return -1;
    if (obj->owner != nullptr) obj_remove_from_holder(obj->owner, obj);
    queue_remove_object_events(obj);
    Rect rect;
    // Place and elevation are read now because the object cannot be read after obj_destroy.
    const bool on_map = obj->tile != -1;
    const int elevation = obj->elevation;
    if (obj_destroy(obj, &rect) != 0) return -1;
    if (on_map) tile_refresh_rect(&rect, elevation);
    return 0;
}

// ---- Using

int obj_use_book(Object* book) {
    // Returns -1 for something that is not a book, 0 when combat forbids reading, so the book is
    // kept, and 1 when it has been read and is used up.
    if (book == nullptr) return -1;
    const Book* entry = book_of(book);
    if (entry == nullptr) return -1;
    if ((combat_state & 1) != 0) {
        print_message(kMsgNotInCombat);
        return 0;
    }
    // One point for each full ten below 100: a skill of 45 gives 55 / 10 = 5, and the
    // comprehension perk raises that to 5 * 150 / 100 = 7. From 91 up the result is 0 or less and
    // nothing is learnt.
    int n = (100 - skill_value(obj_dude, entry->skill)) / 10;
    int message = entry->message;
    if (n <= 0) {
        message = kMsgLearnNothing;
    } else {
        if (perk_rank(obj_dude, kPerkComprehension) != 0) n = n * 150 / 100;
        for (int i = 0; i < n; ++i) skill_point_add_free(obj_dude, entry->skill);
    }
    // The screen is black while the clock jumps and the map scripts catch up, and the palette
    // comes back only after both.
    palette_fade_to(palette_black);
    // Eleven hours less one for each point of intelligence: 5 takes 21600 seconds, or six hours,
    // and 10 takes one.
    game_clock_add_seconds(39600 - 3600 * stat_value(obj_dude, kStatIntelligence));
    run_map_update();
    palette_fade_to(color_get_palette());
    print_message(kMsgReadBook);
    print_message(message);
    return 1;
}

int obj_use_flare(Object* user, Object* item) {
    if (item == nullptr || item->pid != kPidFlare) return -1;
    // An event already queued for the flare means it is burning, so it is not given a second one.
    if (has_events(item)) {
        if (user == obj_dude) print_message(kMsgFlareAlreadyLit);
        return 0;
    }
    item->pid = kPidLitFlare;
    obj_set_light(item, 8, 0x10000, nullptr);
    // Queue time runs at ten ticks to the second, as the explosive timers below also use it, so
    // the flare is disposed of after 7200 seconds, or two hours.
    queue_add_event(72000, item, nullptr, kQueueDispose);
    if (user == obj_dude) print_message(kMsgFlareLit);
    return 0;
}

// Returns -1 for anything but an explosive, 0 when it was already set or the dialog was cancelled,
// and 2 when it is now armed, which tells the inventory wrapper to put it down.
int obj_arm_explosive(Object* item) {
    if (item == nullptr) return -1;
    const int pid = item->pid;
    if (pid != kPidDynamite && pid != kPidPlastic && pid != kPidArmedDynamite && pid != kPidArmedPlastic) return -1;
    if (has_events(item)) {
        print_message(kMsgAlreadyArmed);
        return 0;
    }
    // Asked before anything on the item changes, so cancelling leaves it exactly as it was.
    const int seconds = inven_timer_dialog(item);
    if (seconds == -1) return 0;
    print_message(kMsgArmed);
    if (pid == kPidDynamite) item->pid = kPidArmedDynamite;
    else if (pid == kPidPlastic) item->pid = kPidArmedPlastic;
    // Holders of the demolition perk keep this success without a roll; others have their traps
    // skill checked.
    RollResult roll = ROLL_SUCCESS;
    if (perk_rank(obj_dude, kPerkDemolitionExpert) == 0) roll = skill_check(obj_dude, kSkillTraps, 0, nullptr);
    // The roll decides delay and event kind. For 30 seconds, success queues 300 ticks, a failure
    // 150 with the early-explosion event, and a critical failure that same event at once.
    switch (roll) {
    case ROLL_CRITICAL_FAILURE: queue_add_event(0, item, nullptr, kQueueExplodeEarly); break;
    case ROLL_FAILURE: queue_add_event(static_cast<uint32_t>(seconds * 10 / 2), item, nullptr, kQueueExplodeEarly); break;
    default: queue_add_event(static_cast<uint32_t>(seconds * 10), item, nullptr, kQueueExplode); break;
    }
    return 2;
}

int obj_use_fuel_cell(Object* item) {
    if (item == nullptr || (item->pid != kPidSmallFuel && item->pid != kPidLargeFuel)) return -1;
    const int full = item->pid == kPidSmallFuel ? 16000 : 40000;
    if (wmCarFuel() > kCarFuelMax - 1) {
        print_message(kMsgTankFull);
        return 1;
    }
    // An item of no capacity counts as full, not as a division by zero.
    const int capacity = item_misc_max_charges(item);
    // Charges are the item's data: the share is worked out wide and held to
    // what a fill can be, never wrapping round.
    const int64_t amount = capacity < 1 ? full : int64_t{full} * item_misc_charges(item) / capacity;
    // The fill is in proportion to the charges: a large cell with 25 of 100 gives 40000 * 25 / 100
    // = 10000. The clamp keeps a negative or oversized share within what an int can pass on.
    wmCarAddFuel(static_cast<int>(std::clamp<int64_t>(amount, 0, INT_MAX)));
    print_message(kMsgRefuelled);
    return 1;
}

// Does nothing unless the item now has an armed pid, and then leaves out critters of the player's
// own team.
void obj_explosive_alert(Object* item) {
    if (item == nullptr || (item->pid != kPidArmedDynamite && item->pid != kPidArmedPlastic)) return;
    obj_explosive_alarm(1);
}

// Lets critters near the player notice an explosive. The explosion computation serves only to
// collect who would be in reach of the player's tile; this function applies no damage from it.
void obj_explosive_alarm(int others_only) {
    if (obj_dude == nullptr || obj_dude->tile == -1) return;
    Attack attack;
    combat_attack_init(&attack, obj_dude, nullptr, kHitModePunch, kHitLocationTorso);
    attack.tile = obj_dude->tile;
    compute_explosion_on_extras(&attack, 1, 0, 1);
    Object* first = nullptr;
    // Held to the array size, so a count out of range cannot lead the loop past the extras.
    const int count = std::clamp(attack.extras_count, 0, static_cast<int>(kAttackExtrasMax));
    for (int i = 0; i < count; ++i) {
        Object* critter = attack.extras[i];
        if (critter == nullptr || critter == obj_dude) continue;
        if (others_only && critter->data.critter.combat.team == obj_dude->data.critter.combat.team) continue;
        // A critter that fails its perception roll does not notice and is passed over.
        if (stat_roll_check(critter, kStatPerception, 0, nullptr) < ROLL_SUCCESS) continue;
        critter_note_attacker(critter, obj_dude);
        // Everyone who noticed has the player noted as attacker, but only the first one opens the
        // fight.
        if (first == nullptr) first = critter;
    }
    // One request at most, and only when no combat is running already.
    if (first != nullptr && (combat_state & 1) == 0) {
        CombatRequest request{};
        request.attacker = first;
        request.defender = obj_dude;
        scripts_post_combat_request(&request);
    }
}

// Tries the uses of an item in a fixed order: book, flare, single-use item, own script, explosive,
// charged device. The first match ends the search, so an explosive with a script goes to its
// script and does not reach the timer dialog.
int obj_apply_item(Object* critter, Object* item) {
    if (critter == nullptr || item == nullptr) return -1;
    const int type = item_type_of(item);
    // Drugs need a target, so they are refused here without a message and handled by
    // obj_apply_item_to.
    if (type == kItemTypeDrug) return -1;
    if (type == kItemTypeWeapon || type == kItemTypeMisc) {
        if (book_of(item) != nullptr) return obj_use_book(item);
        if (item->pid == kPidFlare) {
            // The flare's own result is dropped and 0 returned, so a flare is never removed as
            // used up.
            obj_use_flare(critter, item);
            return 0;
        }
        if (single_use(item)) {
            const ObjectHandle handle = obj_handle(item);
            interact_script_overrides(item, kScriptProcUse, obj_dude, item);
            // Destroyed by its own procedure, there is nothing left to use up.
            return obj_from_handle(handle) == item ? 1 : 0;
        }
        if (item->script_id != -1) {
            // Having a script is enough to end the search; whether the procedure overrides is not
            // asked.
            interact_script_overrides(item, kScriptProcUse, obj_dude, item);
            return 0;
        }
        const int pid = item->pid;
        if (pid == kPidDynamite || pid == kPidPlastic || pid == kPidArmedDynamite || pid == kPidArmedPlastic) {
            return obj_arm_explosive(item);
        }
        // A device whose use gives -1 falls through to nothing happening.
        if (type == kItemTypeMisc && item_misc_has_charges(item) && item_misc_use(critter, item) != -1) return 0;
    }
    print_message(kMsgNothingHappens);
    return -1;
}

namespace {

// The used unit leaves its holder; another unit of the kind takes its
// hands; the player's slots follow.
Object* take_unit_out(Object* holder, Object* item) {
    // Remembered before the removal and cleared on the unit taken out, so that the unit no longer
    // claims a slot while its replacement receives the same flags.
    const uint32_t hands = item->flags & (kObjectInLeftHand | kObjectInRightHand | kObjectWorn);
    obj_remove_from_holder(holder, item);
    item->flags &= ~(kObjectInLeftHand | kObjectInRightHand | kObjectWorn);
    if (hands != 0) item_split_one(holder, item, static_cast<int>(hands));
    // The removal redrew the hands before the next unit took the slot, so they are drawn once
    // more.
    if (holder == obj_dude) refresh_player_hands();
    return item;
}

}  // namespace

int obj_apply_inventory_item(Object* critter, Object* item) {
    const int result = obj_apply_item(critter, item);
    // Results other than 1 and 2 leave before the item is read again, because a use procedure may
    // have destroyed it and still given 0.
    if (result != 1 && result != 2) return result == 0 ? 0 : -1;
    Object* holder = item->owner;
    if (holder != nullptr) {
        take_unit_out(holder, item);
        if (result == 1) {
            obj_dispose(item);
        } else {
            // An armed explosive goes to the ground at the holder's feet; when there is no place
            // for it, it returns to the inventory still armed.
            if (obj_put_at_holders_feet(holder, item) != 0) item_add(holder, item, 1);
            obj_explosive_alert(item);
        }
    } else if (result == 1) {
        obj_dispose(item);
    }
    run_map_update();
    return 0;
}

namespace {

// What an item does to a target when no script has taken the use over: a drug is given to a living
// critter, flares and fuel cells work without regard to the target, and anything else has no
// effect.
int use_item_on_default(Object* critter, Object* target, Object* item) {
    const int type = item_type_of(item);
    if (type == kItemTypeDrug) {
        if (!is_critter(target)) {
            if (critter == obj_dude) print_message(kMsgNothingHappens);
            return -1;
        }
        if (dead(target)) {
            print_message(kMsgDrugOnDead + roll_random_range(0, 3));
            return -1;
        }
        // The names are taken first: a dose that kills runs the target's
        // destroy procedure, which may take it away.
        char drug[kTextSize];
        std::snprintf(drug, sizeof drug, "%s", obj_get_name(item));
        char name[kTextSize];
        std::snprintf(name, sizeof name, "%s", obj_get_name(target));
        const int result = item_drug_use(target, item);
        // Compares pointers only and does not read the target, which the dose may have destroyed.
        if (critter == obj_dude && target != obj_dude) {
            if (const char* line = interact_message(kMsgUseOn)) {
                char text[kTextSize * 2];
                message_format(text, sizeof text, line, "ss", drug, name);
                interact_monitor(text);
            }
        }
        if (target == obj_dude && intface_window() != -1) intface_update_hp(1);
        return result;
    }
    if (item->pid == kPidFlare) return obj_use_flare(critter, item);
    if (item->pid == kPidSmallFuel || item->pid == kPidLargeFuel) return obj_use_fuel_cell(item);
    print_message(kMsgNothingHappens);
    return -1;
}

}  // namespace

int obj_apply_item_to(Object* critter, Object* target, Object* item) {
    if (critter == nullptr || target == nullptr || item == nullptr) return -1;
    // Medical tools are settled before any script is asked, so a use procedure on the item or the
    // target does not run for them.
    if (const MedicalTool* tool = medical_tool_of(item)) {
        if ((combat_state & 1) != 0) {
            if (critter == obj_dude) print_message(kMsgNotInCombat);
            return -1;
        }
        if (skill_perform(critter, target, tool->skill, tool->bonus) == -1) return 0;
        // After a treatment that was carried out, the tool is spent one time in ten; otherwise 0
        // keeps it.
        if (roll_random_range(1, 10) != 1) return 0;
        if (critter == obj_dude) print_message(tool->used_up);
        return 1;
    }
    int answer = 0;
    const ObjectHandle handle = obj_handle(item);
    const ObjectHandle user = obj_handle(critter);
    const ObjectHandle on = obj_handle(target);
    // The item's procedure goes first, and only its return value matters: non-zero is the final
    // answer, while 0 passes the use on to the target. For the target's procedure the override
    // flag decides instead, so there an answer of 0 can also be final.
    interact_script_overrides(item, kScriptProcUseObjOn, critter, target, &answer);
    // An item a procedure destroyed is neither used up nor used; nor is one
    // whose user or target it destroyed.
    if (obj_from_handle(handle) != item) return 0;
    if (obj_from_handle(user) != critter || obj_from_handle(on) != target) return 0;
    if (answer != 0) return answer;
    const bool overridden = interact_script_overrides(target, kScriptProcUseObjOn, critter, item, &answer);
    if (obj_from_handle(handle) != item) return 0;
    if (overridden) return answer;
    return use_item_on_default(critter, target, item);
}

int obj_apply_inventory_item_to(Object* critter, Object* target, Object* item) {
    // The item may be gone once the use returns, and only the handle can show it; the pointer must
    // not be read before that comparison.
    const ObjectHandle handle = obj_handle(item);
    const int result = obj_apply_item_to(critter, target, item);
    // A dose that kills runs the target's destroy procedure, which may have
    // taken the item away: there is nothing left to use up.
    if (obj_from_handle(handle) != item) {
        run_map_update();
        return result == 1 ? 0 : result;
    }
    if (result == 1) {
        // Only the one used unit leaves the stack, and the next takes over its hand or worn slot.
        // The map scripts run after the disposal and so find the unit already gone.
        if (item->owner != nullptr) take_unit_out(item->owner, item);
        obj_dispose(item);
        run_map_update();
        return 0;
    }
    run_map_update();
    // Other results, including a script's own answer, pass to the caller unchanged, with the item
    // left where it is.
    return result;
}

// Charges three action points for an action during combat; outside combat it costs nothing. A
// critter with 5 points is left with 2, while one with 2 gets -1 and loses none.
int obj_action_ap_callback(Object* critter, Object*) {
    if ((combat_state & 1) == 0 || critter == nullptr) return 0;
    CombatData& combat = critter->data.critter.combat;
    if (combat.action_points < 3) {
        if (critter == obj_dude) print_message(kMsgNoActionPoints);
        return -1;
    }
    combat.action_points -= 3;
    if (critter == obj_dude && intface_window() != -1) {
        intface_update_action_points(combat.action_points, combat_free_move);
    }
    return 0;
}
