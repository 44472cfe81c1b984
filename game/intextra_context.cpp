// The game's opcodes for script context, variables, time, timers and
// meta-rules.
#include <algorithm>
#include <cstdint>

#include "game/art.h"
#include "game/config.h"
#include "game/combatai.h"
#include "game/critter.h"
#include "game/game.h"
#include "game/gconfig.h"
#include "game/intextra_internal.h"
#include "game/intface.h"
#include "game/inven.h"
#include "game/item.h"
#include "game/loadsave.h"
#include "game/main.h"
#include "game/map.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/party.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/scripts.h"
#include "game/skill.h"
#include "game/tile.h"
#include "game/worldmap.h"

namespace {

// Ten ticks to the second: 24 * 60 * 60 * 10.
constexpr uint32_t kTicksPerDay = 864000;
// The item prototype whose first type-specific word scripts keep a value in.
constexpr int kScriptWordPid = 455;
// The misc art whose objects deal the damage of a weapon of type 6.
constexpr int kMiscArtDamaging = 10;
constexpr int kDamagingDamageType = 6;
constexpr uint32_t kCritterProtoFlagBit1 = 0x2;
constexpr int kGameLoopExitToMenu = 2;

// Returns the fallback when the lookup fails, whatever the failed call left in value.
int preference(const char* key, int fallback) {
    int value = fallback;
    if (config_get_int(&game_config, "preferences", key, &value) == 0) return fallback;
    return value;
}

constexpr auto is_critter = intextra_is_critter;
constexpr auto saturate = intextra_saturate;

int32_t drop_inventory(Program* program, Object* critter) {
    if (critter == nullptr) {
        op_error(program, "metarule", kOpErrorNoObject);
        return 0;
    }
    // Everything lands on the tile where the critter stands.
    const int result = item_drop_inventory(critter, critter->tile);
    // Only the player has an interface to keep in step: the hands and the armor class shown could
    // still reflect items that are now on the ground.
    if (critter == obj_dude) {
        intextra_refresh_hands(0);
        intface_update_armor_class(0);
    }
    return result;
}

int32_t unwield(Program* program, Object* critter) {
    if (critter == nullptr) {
        op_error(program, "metarule", kOpErrorNoObject);
        return 0;
    }
    const bool player = critter == obj_dude;
    // The player puts away what is in the hand selected in the interface; for other critters it is
    // hand 1.
    const int result = inven_unwield_anim(critter, player ? intface_get_current_hand() : 1, 0);
    if (player) {
        intextra_refresh_hands(intextra_hands_animate());
    } else {
        // Other critters have no selected hand, so a weapon in the left one is also released, by
        // clearing its flag alone. An item there that isn't a weapon keeps its flag, and the
        // result still comes from the call above.
        Object* left = inven_item_in_left_hand(critter);
        if (left != nullptr && item_type_of(left) == kItemTypeWeapon) left->flags &= ~uint32_t(kObjectInLeftHand);
    }
    return result;
}

int32_t damage_type(Program* program, Object* obj) {
    if (obj != nullptr) {
        // The damaging misc objects are recognised by their art and not by their prototype, and
        // items are excluded first so that an item can't match by its art. Such an object gives 6;
        // a real weapon is asked for its own type, and anything else is an error with result 0.
        const int fid = obj->fid;
        if (pid_type(obj->pid) != kPidTypeItem && ((fid >> 24) & 0xF) == kArtTypeMisc &&
            (fid & 0xFFF) == kMiscArtDamaging) {
            return kDamagingDamageType;
        }
        if (pid_type(obj->pid) == kPidTypeItem && item_type_of(obj) == kItemTypeWeapon) {
            return item_weapon_damage_type(nullptr, obj);
        }
    }
    op_error(program, "metarule:w_damage_type", kOpErrorFollows, "Not a weapon!");
    return 0;
}

// The flag is read from the prototype, so it is the same for all critters sharing one. The bit 0x2
// is reduced to 1 for the script, and a missing prototype gives 0.
int32_t critter_flag_bit1(Object* obj) {
    if (!is_critter(obj)) return 0;
    Proto* proto = nullptr;
    if (proto_ptr(obj->pid, &proto) == -1) return 0;
    return (proto->critter.data.flags & kCritterProtoFlagBit1) != 0 ? 1 : 0;
}

// One word serves all scripts, because it sits in a prototype and not in a script record. Setting
// returns 1, reading returns the word, and a missing prototype gives 0, which a reader can't tell
// from a stored 0.
int32_t script_word(bool set, int32_t value) {
    Proto* proto = nullptr;
    if (proto_ptr(kScriptWordPid, &proto) == -1) return 0;
    if (!set) return proto->item.data.words[0];
    proto->item.data.words[0] = value;
    return 1;
}

// The first critter on the tile after the object in the tile's list (0:
// the first critter there).
Object* critter_after(int tile, int elevation, int32_t after_handle) {
    Object* after = after_handle != 0 ? intextra_object(after_handle) : nullptr;
    // A handle that names no live object has no place in the list.
    if (after_handle != 0 && after == nullptr) return nullptr;
    // With no object to pass, the search accepts critters from the start of the list.
    bool passed = after == nullptr;
    // The walk takes its position from obj_find_first_at_tile, as the next call has no arguments.
    // Nothing in this loop may start another walk of that kind.
    for (Object* obj = obj_find_first_at_tile(elevation, tile); obj != nullptr; obj = obj_find_next_at_tile()) {
        if (!passed) {
            // The object itself is skipped even when it is a critter, or repeated calls would
            // return it forever. With critters A, B and C on the tile, A gives B and C gives null;
            // an object that has left the tile also gives null.
            passed = obj == after;
            continue;
        }
        if (is_critter(obj)) return obj;
    }
    return nullptr;
}

void set_art_index(Object* obj, int32_t index) {
    if (obj == nullptr) return;
    Rect dirty;
    // Only the low 12 bits change, so type, animation and weapon stay. An index above 0xFFF is
    // cut: 0x1005 becomes 5.
    const int fid = (obj->fid & ~0xFFF) | (index & 0xFFF);
    if (obj_set_fid(obj, fid, &dirty) == 0) tile_refresh_rect(&dirty, obj->elevation);
}

}  // namespace

// ---- Script context

void op_scr_return(Program* program) {
    int32_t value;
    intextra_ints(program, "scr_return", &value, 1);
    ScriptRecord* record = intextra_record(program);
    // The value is only stored in the record, and the script goes on running. Without a record it
    // is dropped silently, where script_overrides reports an error.
    if (record != nullptr) record->return_value = value;
}

void op_script_overrides(Program* program) {
    ScriptRecord* record = intextra_record(program);
    if (record == nullptr) {
        op_error(program, "script_overrides", kOpErrorNoSid);
        return;
    }
    // The flag is only ever raised here, so calling the opcode twice in a run is the same as once.
    record->override_flag = 1;
}

void op_self_obj(Program* program) { intextra_push_object(program, intextra_self(program)); }

void op_source_obj(Program* program) {
    ScriptRecord* record = intextra_record(program);
    // The error doesn't end the opcode: a null object is still pushed so that the script finds its
    // result.
    if (record == nullptr) op_error(program, "source_obj", kOpErrorNoSid);
    intextra_push_object(program, record != nullptr ? record->source : nullptr);
}

namespace {
// Serves two opcodes, which therefore read the same field under different names; the name passed
// in only affects the error report.
void push_target(Program* program, const char* name) {
    ScriptRecord* record = intextra_record(program);
    if (record == nullptr) op_error(program, name, kOpErrorNoSid);
    intextra_push_object(program, record != nullptr ? record->target : nullptr);
}

// A field of the calling script's record, or the default with reason 2.
void push_record_field(Program* program, const char* name, int32_t ScriptRecord::*field, int32_t fallback) {
    ScriptRecord* record = intextra_record(program);
    if (record == nullptr) op_error(program, name, kOpErrorNoSid);
    intextra_push_int(program, record != nullptr ? record->*field : fallback);
}
}  // namespace

void op_target_obj(Program* program) { push_target(program, "target_obj"); }
void op_obj_being_used_with(Program* program) { push_target(program, "obj_being_used_with"); }
void op_dude_obj(Program* program) { intextra_push_object(program, obj_dude); }

void op_script_action(Program* program) {
    push_record_field(program, "script_action", &ScriptRecord::running_proc, 0);
}
void op_fixed_param(Program* program) { push_record_field(program, "fixed_param", &ScriptRecord::fixed_param, 0); }
// Falls back to -1, where the two opcodes above fall back to 0.
void op_action_being_used(Program* program) {
    push_record_field(program, "action_being_used", &ScriptRecord::action_being_used, -1);
}

void op_no_op(Program*) {}

// ---- Variables

void op_local_var(Program* program) {
    int32_t index;
    intextra_ints(program, "op_local_var", &index, 1);
    int value = -1;
    const int sid = intextra_sid(program);
    // A failed read gives -1, also when the call changed value before failing. A variable that
    // really holds -1 looks the same to the script.
    if (scr_get_local_var(sid, index, &value) == -1) value = -1;
    intextra_push_int(program, value);
}

void op_set_local_var(Program* program) {
    int32_t v[2];
    intextra_ints(program, "set_local_var", v, 2);
    scr_set_local_var(intextra_sid(program), v[0], v[1]);
}

void op_map_var(Program* program) {
    int32_t index;
    intextra_ints(program, "op_map_var", &index, 1);
    intextra_push_int(program, map_get_global_var(index));
}

void op_set_map_var(Program* program) {
    int32_t v[2];
    intextra_ints(program, "set_map_var", v, 2);
    map_set_global_var(v[0], v[1]);
}

void op_global_var(Program* program) {
    int32_t index;
    intextra_ints(program, "op_global_var", &index, 1);
    // With no variables loaded the index can't be valid, so this is caught before the lookup. The
    // reader must still push a result, -1, while the setter below has none to push.
    if (game_global_vars_count == 0) {
        op_log("\nScript Error: %s: op_global_var: no global vars found!", program->name);
        intextra_push_int(program, -1);
        return;
    }
    intextra_push_int(program, game_get_global_var(index));
}

void op_set_global_var(Program* program) {
    int32_t v[2];
    intextra_ints(program, "set_global_var", v, 2);
    if (game_global_vars_count == 0) {
        op_log("\nScript Error: %s: op_set_global_var: no global vars found!", program->name);
        return;
    }
    game_set_global_var(v[0], v[1]);
}

// ---- The game clock

void op_game_time(Program* program) { intextra_push_int(program, static_cast<int32_t>(game_clock_ticks())); }
// Whole seconds only: 25 ticks give 2.
void op_game_time_in_seconds(Program* program) {
    intextra_push_int(program, static_cast<int32_t>(game_clock_ticks() / 10));
}
void op_game_time_hour(Program* program) { intextra_push_int(program, game_clock_hhmm()); }

void op_game_month(Program* program) {
    int month = 0;
    // The parts that aren't wanted are passed as null, here and in op_game_day.
    game_clock_date(&month, nullptr, nullptr);
    intextra_push_int(program, month);
}

void op_game_day(Program* program) {
    int day = 0;
    game_clock_date(nullptr, &day, nullptr);
    intextra_push_int(program, day);
}

void op_game_ticks(Program* program) {
    int32_t seconds;
    intextra_ints(program, "game_ticks", &seconds, 1);
    // A negative count becomes 0. The product is formed in 64 bits because it can outgrow 32:
    // 300000000 seconds are 3000000000 ticks, above the signed limit of 2147483647, and only then
    // is it brought into range.
    intextra_push_int(program, saturate(std::max<int64_t>(seconds, 0) * 10));
}

// A whole day at a time, so that midnight and the other daily events run for
// every day passed. Going back in time is not something a script can ask for.
void op_game_time_advance(Program* program) {
    int32_t ticks;
    intextra_ints(program, "game_time_advance", &ticks, 1);
    if (ticks < 0) return;
    const uint32_t total = static_cast<uint32_t>(ticks);
    // For 2000000 ticks this runs twice, which takes 1728000, and leaves 272000 for the step after
    // the loop. Events are processed after each day and once more at the end, even if the
    // remainder is 0.
    for (uint32_t day = 0; day < total / kTicksPerDay; ++day) {
        game_clock_add_ticks(kTicksPerDay);
        queue_process_due_events();
    }
    game_clock_add_ticks(total % kTicksPerDay);
    queue_process_due_events();
}

// ---- Timers

void op_add_timer_event(Program* program) {
    int32_t v[3];
    intextra_ints(program, "add_timer_event", v, 3);
    Object* obj = intextra_object(v[0]);
    if (obj == nullptr) {
        op_log("\nScript Error: %s: op_add_timer_event: pobj is NULL!", program->name);
        return;
    }
    // The event goes to the script of the object given, which need not be the calling script.
    scr_add_timed_event(obj->script_id, v[1], v[2]);
}

void op_rm_timer_event(Program* program) {
    int32_t handle;
    intextra_ints(program, "rm_timer_event", &handle, 1);
    Object* obj = intextra_object(handle);
    if (obj == nullptr) {
        op_error(program, "rm_timer_event", kOpErrorNoObject);
        return;
    }
    // No event type is named here, so this isn't limited to timers. Sub-code 100 of metarule3 is
    // the way to remove script timers alone.
    queue_remove_object_events(obj);
}

// ---- Preferences

void op_game_difficulty(Program* program) { intextra_push_int(program, preference("game_difficulty", 1)); }
void op_running_burning_guy(Program* program) {
    intextra_push_int(program, preference("running_burning_guy", 1));
}
void op_combat_difficulty(Program* program) { intextra_push_int(program, preference("combat_difficulty", 0)); }

// ---- Meta-rules

void op_metarule(Program* program) {
    // The first integer selects the sub-code and the second is its value, which must be supplied
    // even where it is ignored. Each path reaches the single push at the end, and sub-codes that
    // only act leave the result at 0.
    int32_t v[2];
    intextra_ints(program, "metarule", v, 2);
    const int32_t value = v[1];
    int32_t result = 0;
    switch (v[0]) {
        case 13:
            // Only sets the variable, so the opcode still finishes and pushes its 0.
            game_loop_exit = kGameLoopExitToMenu;
            break;
        case 14:
            // The test is inverted: the script gets 1 while the saved flag is clear and 0 once it
            // is set.
            result = (map_header.flags & kMapFlagSaved) == 0 ? 1 : 0;
            break;
        case 15:
            scripts_request_elevator(intextra_self(program), value);
            break;
        case 16:
            result = partyMemberCountActive();
            break;
        case 17:
            result = wmAreaState(value);
            break;
        case 18: {
            Object* obj = intextra_object(value);
            // A handle that names no object counts as having no drug effect, without an error.
            result = obj != nullptr && queue_has_object_event(obj, kQueueDrugEffect) ? 1 : 0;
            break;
        }
        case 19:
            result = wmEntranceOfMapIsOn(value);
            break;
        case 22:
            result = IsLoadingGame();
            break;
        case 30:
            result = wmCarArea();
            break;
        case 31:
            result = wmCarEnter();
            break;
        case 32:
            result = wmCarAddFuel(value);
            break;
        case 40:
            result = skill_tagged_test(value);
            break;
        case 42:
            result = drop_inventory(program, intextra_object(value));
            break;
        case 43:
            result = unwield(program, intextra_object(value));
            break;
        case 44:
            // The position has two parts; 44 asks for the first and 45 for the second, passing
            // null for the other.
            wmGetPartyPosition(&result, nullptr);
            break;
        case 45:
            wmGetPartyPosition(nullptr, &result);
            break;
        case 46:
            // Set beforehand so that an area that was not found can be recognised. The script
            // receives the -1 too, after the log line.
            result = -1;
            wmGetCurrentArea(&result);
            if (result == -1) op_log("\nIntextra: Error: metarule: current_town");
            break;
        case 47:
            result = preference("language_filter", 0);
            break;
        case 48:
            result = preference("violence_level", 0);
            break;
        case 49:
            result = damage_type(program, intextra_object(value));
            break;
        case 50:
            result = critter_flag_bit1(intextra_object(value));
            break;
        case 51: {
            Object* critter = intextra_object(value);
            // The object is checked here because critter_kill_type has no way to report to the
            // script; a bad handle gives the error and 0.
            if (critter == nullptr) {
                op_error(program, "metarule", kOpErrorNoObject);
            } else {
                result = critter_kill_type(critter);
            }
            break;
        }
        case 52:
            result = script_word(true, value);
            break;
        case 53:
            // The script's value is ignored when reading, and 0 stands in its place.
            result = script_word(false, 0);
            break;
        default:
            // An unknown sub-code still gives a result, or the stack would
            // be out of step with what the script expects.
            break;
    }
    intextra_push_int(program, result);
}

void op_metarule3(Program* program) {
    int32_t v[4];
    // All four integers are read for every sub-code, so a script must pass three values even to
    // those that use none, such as 110.
    intextra_ints(program, "metarule3", v, 4);
    const int32_t a1 = v[1];
    const int32_t a2 = v[2];
    const int32_t a3 = v[3];
    int32_t result = 0;
    switch (v[0]) {
        case 100: {
            Object* obj = intextra_object(a1);
            if (obj != nullptr) {
                // The filter is set up with the object and the value first, and the queue then
                // applies it to script timers only. The two calls must stay together in this
                // order, or the removal would work with an earlier call's settings.
                scr_timer_filter_set(obj, a2);
                queue_remove_events_of_type(kQueueScriptTimer, scr_timer_filter);
            }
            break;
        }
        case 101:
            result = wmSubtileMarkRadiusVisited(a1, a2, a3);
            break;
        case 103:
            result = critter_kills_of_type(a1);
            break;
        case 104:
            // The last two arguments are swapped on purpose of the call: the script gives them in
            // the order a2, a3, and the function receives a3 first.
            result = wmMapSetEntranceState(a1, a3, a2);
            break;
        case 105: {
            // Starts at 0, which is what the script gets if the call doesn't write a state.
            int state = 0;
            wmSubtileState(a1, a2, &state);
            result = state;
            break;
        }
        case 106:
            // A script walks the critters of a tile by passing 0 first and then each handle it got
            // back, until no critter is left.
            result = intextra_handle(critter_after(a1, a2, a3));
            break;
        case 107:
            set_art_index(intextra_object(a1), a2);
            break;
        case 108:
            result = tile_set_center(a1, kTileCenterRedraw);
            break;
        case 109: {
            Object* critter = intextra_object(a1);
            // The same error covers a handle that names nothing and an object that isn't a
            // critter.
            if (is_critter(critter)) {
                result = ai_get_chem_use(critter);
            } else {
                op_error(program, "metarule3", kOpErrorNoObject);
            }
            break;
        }
        case 110:
            result = wmCarIsEmpty();
            break;
        case 111:
            result = map_get_current_area();
            break;
        default:
            break;
    }
    intextra_push_int(program, result);
}
