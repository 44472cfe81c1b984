// The game's opcodes for critters, combat and the party: starting fights and
// joining running ones, leaving them, healing, hurting, injuring, poisoning,
// irradiating and killing critters, reading their state, and the party.
#include <cstdint>
#include <iterator>

#include "game/actions.h"
#include "game/anim.h"
#include "game/combat.h"
#include "game/critter.h"
#include "game/gdialog.h"
#include "game/intextra_internal.h"
#include "game/intface.h"
#include "game/loadsave.h"
#include "game/main.h"
#include "game/map.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/party.h"
#include "game/scripts.h"
#include "game/tile.h"
#include "plib/zeb/rect.h"

namespace {

// The injuries scripts may deal in: op_critter_injure sets and clears no other damage bits, and
// op_critter_state reports no others.
constexpr uint32_t kInjuries = kDamageCrippled | kDamageBlinded;
constexpr int32_t kInjuryHeals = 0x800000;
constexpr uint32_t kArmInjuries = kDamageCrippledLeftArm | kDamageCrippledRightArm;
// These two flags travel in the same argument as the damage type, so op_critter_damage has to mask
// them off: 0x203 means type 3 without animation.
constexpr int32_t kDamageNoAnimation = 0x200;
constexpr int32_t kDamageThroughArmour = 0x100;
constexpr int32_t kMaxDamage = 2147483647;
// The test is killed > kKillCap, made before each kill, so 201 kills go through and the 202nd
// match ends the run.
constexpr int kKillCap = 200;

// op_kill_critter_type takes any animation from 48 up as a critter already down, while
// op_critter_state looks for just these two.
enum {
    kAnimDownBack = 48,
    kAnimDownFront = 49,
};

// A style that is neither of these still kills: the critter is left in kAnimDownBack.
enum {
    kKillDestroys = 0,
    kKillCycles = 1,
};

// The death animations style 1 gives, one a kill, from the first on each call.
constexpr int kDeathCycle[] = {62, 51, 52, 53, 63, 62, 54, 56, 59, 62, 63};

constexpr const char* kLoadingRefusal = "\nError: attempt to destroy critter in load/save-game: %s!";

// The animation number sits in bits 16 to 23 of the fid: 0x01300005 gives 0x30, which is 48.
int fid_animation(int32_t fid) { return (fid >> 16) & 0xFF; }

bool hidden(const Object* obj) { return (obj->flags & kObjectHidden) != 0; }

// The null test comes first, so a handle that resolved to nothing can be passed straight in;
// target_refuses leans on this for op_attack_setup.
bool able(Object* critter) { return critter != nullptr && critter_able_to_act(critter) && !hidden(critter); }

// The reference points into the object itself, so it must not be used after a call that may
// destroy the critter.
CombatData& combat_of(Object* critter) { return critter->data.critter.combat; }

// Callers ask this before they do any harm and keep the answer, because the object may be gone by
// the time they need it. A program without a script record owns nothing.
bool is_own_object(Program* program, const Object* obj) {
    ScriptRecord* record = intextra_record(program);
    return record != nullptr && record->self == obj;
}

// The critter of the first argument of the opcode; reason 1 when there is
// none. Objects that are no critters have no combat words to read or write.
Object* critter_or_report(Program* program, const char* name, int32_t handle) {
    Object* obj = intextra_object(handle);
    if (!intextra_is_critter(obj)) {
        op_error(program, name, kOpErrorNoObject);
        return nullptr;
    }
    return obj;
}

// A critter that already fights joins in on its next chance, once.
void join(Object* attacker, Object* target) {
    CombatData& combat = combat_of(attacker);
    // While the flag is still set, a later call changes nothing, so the first target stands.
    if ((combat.combat_flags & kCombatJoin) != 0) return;
    combat.combat_flags |= kCombatJoin;
    combat.who_hit_me = obj_handle(target);
}

// True means no fight may start; the cause is logged here, so callers just return. A null target
// counts as dead or invisible.
bool target_refuses(Object* target) {
    if (!able(target)) {
        op_log("\n   But target is already dead or invisible");
        return true;
    }
    if ((combat_of(target).combat_flags & kCombatFleeing) != 0) {
        op_log("\n   But target is AFRAID");
        return true;
    }
    return false;
}

// All three steps belong together: the remembered attacker, the disengaged flag and the current
// target each tie the critter to a foe. The remembered attacker is reset to the empty handle, as
// the field holds handles and not pointers.
void stop_attacking(Object* critter) {
    CombatData& combat = combat_of(critter);
    combat.who_hit_me = kObjectHandleNone;
    combat.combat_flags |= kCombatDisengaged;
    combat_set_target(critter, nullptr);
}


}  // namespace

// The attacker is the script's own object and the target comes from the first argument. In a
// running combat the attacker merely joins and the accuracy and damage arguments have no effect;
// otherwise a request is posted and the fight does not start inside this opcode.
void op_attack(Program* program) {
    int32_t v[8];
    intextra_ints(program, "attack", v, 8);
    Object* target = intextra_object_or_report(program, "attack", v[0]);
    if (target == nullptr) return;
    IntextraBusy busy(program);
    Object* attacker = intextra_self(program);
    if (attacker == nullptr) return;
    if (!able(attacker)) {
        op_log("\n   But is already Inactive (Dead/Stunned/Invisible)");
        return;
    }
    if (target_refuses(target)) return;
    // No fight is started or joined while a dialogue is open; op_attack_setup has no such test.
    if (gdialog_is_active()) return;
    if (intextra_combat_active()) {
        join(attacker, target);
        return;
    }
    // Zeroed first, so every field not set below, the flags included, goes out as 0.
    CombatRequest request{};
    request.attacker = attacker;
    request.defender = target;
    request.accuracy_bonus = v[3];
    request.min_damage = v[4];
    request.max_damage = v[5];
    if (v[6] == v[7]) {
        request.apply_flags = 1;
        request.attacker_flags = v[6];
        request.defender_flags = v[7];
    }
    scripts_post_combat_request(&request);
}

// Unlike op_attack, the script names both sides, so the attacker need not be its own object. A
// missing attacker ends the call silently, while a missing target is logged by target_refuses.
void op_attack_setup(Program* program) {
    int32_t v[2];
    intextra_ints(program, "attack_setup", v, 2);
    IntextraBusy busy(program);
    Object* attacker = intextra_object(v[0]);
    Object* target = intextra_object(v[1]);
    if (attacker == nullptr) return;
    if (!able(attacker)) {
        op_log("\n   But is already dead or invisible");
        return;
    }
    if (target_refuses(target)) return;
    if (intextra_combat_active()) {
        join(attacker, target);
        return;
    }
    CombatRequest request{};
    request.attacker = attacker;
    request.defender = target;
    // The minimum stays 0 from the zeroed request, so the damage range runs from 0 to the largest
    // int32_t.
    request.max_damage = kMaxDamage;
    scripts_post_combat_request(&request);
}

void op_critter_heal(Program* program) {
    int32_t v[2];
    intextra_ints(program, "critter_heal", v, 2);
    Object* critter = critter_or_report(program, "critter_heal", v[0]);
    if (critter != nullptr) {
        critter_change_hp(critter, v[1]);
        // The interface shows the player's hit points alone, so healing anyone else needs no
        // refresh.
        if (critter == obj_dude) intface_update_hp(1);
    }
    // The 0 is pushed on failure too, so the script finds one result on its stack either way.
    intextra_push_int(program, 0);
}

void op_kill_critter(Program* program) {
    int32_t v[2];
    intextra_ints(program, "kill_critter", v, 2);
    Object* critter = intextra_object_or_report(program, "kill_critter", v[0]);
    if (critter == nullptr) return;
    // Refused during loading or saving, before animations, combat or the object have been touched.
    if (IsLoadingGame()) {
        op_log(kLoadingRefusal, program->name);
        return;
    }
    // Worked out now because the critter may no longer exist when the answer is used at the end.
    const bool own = intextra_is_critter(critter) && is_own_object(program, critter);
    {
        IntextraBusy busy(program);
        // Running animations are dropped and combat is left before the kill, so neither goes on
        // working with a critter that is dead.
        anim_clear_object(critter);
        combat_remove_critter(critter);
        // Leaving combat may have run scripts that took the critter away.
        critter = intextra_object(v[0]);
        if (critter != nullptr) critter_kill(critter, v[1], 1);
    }
    // The script's own critter has just been killed, so the script must not run on; this comes
    // last because the kill has to be finished first.
    if (own) intextra_halt(program);
}

// Kills each visible, living critter of one pid. A kill can change the object list and run
// scripts, so the walk starts again from the first object after every kill instead of going on
// from the old place. It ends when a full pass finds no match.
void op_kill_critter_type(Program* program) {
    int32_t v[2];
    intextra_ints(program, "kill_critter_type", v, 2);
    const int32_t pid = v[0];
    const int32_t style = v[1];
    if (IsLoadingGame()) {
        op_log(kLoadingRefusal, program->name);
        return;
    }
    IntextraBusy busy(program);
    // Kept as a handle because the object behind it may already be destroyed; it is compared and
    // never followed.
    ObjectHandle last = kObjectHandleNone;
    int killed = 0;
    size_t cycle = 0;
    Object* obj = obj_find_first();
    while (obj != nullptr) {
        // This filter is what lets the restarted walk make progress: a critter just killed fails
        // it by being dead or by its animation, and a destroyed one is no longer found.
        if (fid_animation(obj->fid) >= kAnimDownBack || hidden(obj) || obj->pid != pid || critter_check_dead(obj)) {
            obj = obj_find_next();
            continue;
        }
        const ObjectHandle handle = obj_handle(obj);
        // Meeting the same handle twice running means the last kill did not take, and the search
        // would find that object forever. The cap catches loops that pass through several objects.
        if (handle == last || killed > kKillCap) {
            op_error(program, "kill_critter_type", kOpErrorFollows, " Infinite loop destroying critters!");
            return;
        }
        const bool own = is_own_object(program, obj);
        anim_clear_object(obj);
        if (style == kKillDestroys) {
            Rect dirty;
            // Copied before obj_destroy, since obj cannot be read afterwards and the redraw still
            // needs the elevation.
            const int elevation = obj->elevation;
            if (obj_destroy(obj, &dirty) == 0) tile_refresh_rect(&dirty, elevation);
        } else {
            combat_remove_critter(obj);
            // Leaving combat may have run scripts that took it away.
            obj = obj_from_handle(handle);
            if (obj != nullptr) {
                int animation = kAnimDownBack;
                if (style == kKillCycles) {
                    // The first critter gets 62, the second 51, the third 52; after the eleventh
                    // the index wraps to 0. The choice passes through intextra_violence_rule, so
                    // the animation played may differ from the table. A critter that vanished on
                    // leaving combat uses up no entry.
                    animation = intextra_violence_rule(obj, kDeathCycle[cycle]);
                    cycle = (cycle + 1) % std::size(kDeathCycle);
                }
                critter_kill(obj, animation, 1);
            }
        }
        if (own) intextra_halt(program);
        last = handle;
        ++killed;
        map_header.last_visit_time = game_clock_ticks();
        obj = obj_find_first();
    }
}

// Damage goes through action_damage_at_tile, aimed at the critter's tile and elevation. The same
// amount is passed as minimum and maximum, so there is no spread: 10 asks for exactly 10.
void op_critter_damage(Program* program) {
    int32_t v[3];
    intextra_ints(program, "critter_damage", v, 3);
    IntextraBusy busy(program);
    Object* critter = intextra_object_or_report(program, "critter_damage", v[0]);
    if (critter == nullptr) return;
    if (!intextra_is_critter(critter)) {
        op_error(program, "critter_damage", kOpErrorFollows, " Can't call on non-critters!");
        return;
    }
    const bool own = is_own_object(program, critter);
    CombatData& combat = combat_of(critter);
    // Brings a plain -1 to the empty handle before the damage action can look at the field.
    if (combat.who_hit_me == -1) combat.who_hit_me = kObjectHandleNone;
    const int32_t type = v[2];
    // With 0x103 the type is 3, the animation plays because 0x200 is absent, and armour is
    // bypassed because 0x100 is set.
    const int damage_type = type & ~(kDamageNoAnimation | kDamageThroughArmour);
    action_damage_at_tile(critter->tile, critter->elevation, v[1], v[1], damage_type, (type & kDamageNoAnimation) == 0,
                          (type & kDamageThroughArmour) != 0);
    // The script halts whenever its own critter was the target, whether or not the damage killed
    // it.
    if (own) intextra_halt(program);
}

// One argument carries both the injuries and the direction: with kInjuryHeals the named injuries
// are cleared, without it they are set. Injuries that are not named keep their state.
void op_critter_injure(Program* program) {
    int32_t v[2];
    intextra_ints(program, "critter_injure", v, 2);
    Object* critter = critter_or_report(program, "critter_injure", v[0]);
    if (critter == nullptr) return;
    const uint32_t bits = uint32_t(v[1]) & kInjuries;
    if ((v[1] & kInjuryHeals) != 0) {
        combat_of(critter).damage_flags &= ~bits;
    } else {
        combat_of(critter).damage_flags |= bits;
    }
    // Crippled arms affect what the player can hold, so the hands are refreshed when an arm bit is
    // named, even if its state did not change.
    if (critter == obj_dude && (bits & kArmInjuries) != 0) intextra_refresh_hands(1);
}

// Gives 0 for a critter on its feet, 2 for one lying down or unable to act, and 1 for a dead one.
// Injury bits are added only if it can act, so a blinded critter lying down gives 2 with
// kDamageBlinded, while an unconscious one gives a bare 2.
void op_critter_state(Program* program) {
    int32_t handle;
    intextra_ints(program, "critter_state", &handle, 1);
    Object* critter = critter_or_report(program, "critter_state", handle);
    if (critter == nullptr) {
        // Without a critter the script reads the same value as for a dead one.
        intextra_push_int(program, 1);
        return;
    }
    int32_t state;
    if (critter_able_to_act(critter)) {
        const int animation = fid_animation(critter->fid);
        state = animation == kAnimDownBack || animation == kAnimDownFront ? 2 : 0;
        state |= static_cast<int32_t>(combat_of(critter).damage_flags & kInjuries);
    } else {
        state = critter_check_dead(critter) ? 1 : 2;
    }
    intextra_push_int(program, state);
}

void op_radiation_inc(Program* program) {
    int32_t v[2];
    intextra_ints(program, "radiation_inc", v, 2);
    Object* critter = critter_or_report(program, "radiation_inc", v[0]);
    if (critter != nullptr) critter_change_radiation(critter, v[1]);
}

void op_radiation_dec(Program* program) {
    int32_t v[2];
    intextra_ints(program, "radiation_dec", v, 2);
    Object* critter = critter_or_report(program, "radiation_dec", v[0]);
    if (critter == nullptr) return;
    // A level already below zero is not lowered further, whatever amount was asked for. Otherwise
    // 10 is passed on as -10, while 0 and negative amounts do nothing.
    if (critter_radiation_level(critter) < 0) {
        critter_change_radiation(critter, 0);
    } else if (v[1] > 0) {
        // Lowering by a negative amount would raise the level.
        critter_change_radiation(critter, -v[1]);
    }
}

void op_poison(Program* program) {
    int32_t v[2];
    intextra_ints(program, "poison", v, 2);
    Object* critter = critter_or_report(program, "poison", v[0]);
    // A nonzero return is a failed change; it is logged and the script carries on.
    if (critter != nullptr && critter_change_poison(critter, v[1]) != 0) {
        op_log("\nScript Error: poison: adjust failed!");
    }
}

// Each path pushes exactly one value. Both failures give 0, which a script cannot tell from a
// critter without poison.
void op_get_poison(Program* program) {
    int32_t handle;
    intextra_ints(program, "get_poison", &handle, 1);
    Object* obj = intextra_object_or_report(program, "get_poison", handle);
    if (obj == nullptr) {
        intextra_push_int(program, 0);
        return;
    }
    if (!intextra_is_critter(obj)) {
        op_log("\nScript Error: get_poison: who is not a critter!");
        intextra_push_int(program, 0);
        return;
    }
    intextra_push_int(program, critter_poison_level(obj));
}

namespace {

// Shared body of op_party_add and op_party_remove, which differ just in the function passed.
// Nothing is pushed, so the script does not learn the outcome.
void party_change(Program* program, const char* name, int (*change)(Object*)) {
    int32_t handle;
    intextra_ints(program, name, &handle, 1);
    Object* obj = intextra_object_or_report(program, name, handle);
    if (obj != nullptr) change(obj);
}

}  // namespace

void op_party_add(Program* program) { party_change(program, "party_add", partyMemberAdd); }
void op_party_remove(Program* program) { party_change(program, "party_remove", partyMemberRemove); }

// The argument is a pid and not an object handle, unlike in the other party opcodes.
void op_party_member_obj(Program* program) {
    int32_t pid;
    intextra_ints(program, "party_member_obj", &pid, 1);
    intextra_push_object(program, partyMemberFindByPid(pid));
}

void op_combat_is_active(Program* program) { intextra_push_int(program, intextra_combat_active() ? 1 : 0); }

void op_critter_is_fleeing(Program* program) {
    int32_t handle;
    intextra_ints(program, "critter_is_fleeing", &handle, 1);
    Object* obj = intextra_object_or_report(program, "critter_is_fleeing", handle);
    if (obj == nullptr) {
        intextra_push_int(program, 0);
        return;
    }
    // The critter test must come first, since other objects have no combat flags to read; they
    // count as not fleeing.
    const bool fleeing = intextra_is_critter(obj) && (combat_of(obj).combat_flags & kCombatFleeing) != 0;
    intextra_push_int(program, fleeing ? 1 : 0);
}

// Any nonzero value sets the flag. While it is set, target_refuses turns away op_attack and
// op_attack_setup against this critter.
void op_critter_set_flee_state(Program* program) {
    int32_t v[2];
    intextra_ints(program, "critter_set_flee_state", v, 2);
    Object* critter = critter_or_report(program, "critter_set_flee_state", v[0]);
    if (critter == nullptr) return;
    if (v[1] != 0) {
        combat_of(critter).combat_flags |= kCombatFleeing;
    } else {
        combat_of(critter).combat_flags &= ~uint32_t(kCombatFleeing);
    }
}

// Outside combat nothing happens, so game_loop_exit is never raised by a script that calls this
// too late. In combat it is raised even if the script's object is no critter.
void op_leave_combat(Program* program) {
    if (!intextra_combat_active()) return;
    game_loop_exit = 1;
    Object* self = intextra_self(program);
    if (intextra_is_critter(self)) stop_attacking(self);
}

// Works on any critter by handle, in combat or not, and leaves game_loop_exit alone, so the fight
// itself goes on.
void op_critter_stop_attacking(Program* program) {
    int32_t handle;
    intextra_ints(program, "critter_stop_attacking", &handle, 1);
    Object* critter = critter_or_report(program, "critter_stop_attacking", handle);
    if (critter != nullptr) stop_attacking(critter);
}
