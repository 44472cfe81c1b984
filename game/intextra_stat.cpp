// The game's opcodes for stats, skills, perks, traits and rolls.
#include <cstdint>
#include <cstdlib>

#include "game/combatai.h"
#include "game/critter.h"
#include "game/intextra_internal.h"
#include "game/intface.h"
#include "game/item.h"
#include "game/loadsave.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/roll.h"
#include "game/scripts.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/trait.h"
#include "plib/vcr.h"

namespace {

// The highest number do_check accepts, itself included, so stats 0 to 6 can be rolled. The two
// limits below are inclusive as well, and has_trait tests against them.
constexpr int kLastRolledStat = 6;
constexpr int kLastPerk = 118;
constexpr int kLastTrait = 15;
// The value set_critter_stat gives for the player, where its refusals give -1.
constexpr int32_t kStatStored = 3;
constexpr const char* kOnlyThePlayer = " Can't modify anyone except obj_dude!";

// The kinds of trait a script can name. has_trait knows all three, critter_add_trait the first
// two, and critter_rm_trait only perks.
enum {
    kTraitKindPerk = 0,
    kTraitKindObject = 1,
    kTraitKindTrait = 2,
};

// Scripts pass these numbers themselves, so they must keep their values. All of them can be read
// through has_trait, but only the AI packet and the team can be set through critter_add_trait.
enum {
    kObjectAiPacket = 5,
    kObjectTeam = 6,
    kObjectRotation = 10,
    kObjectVisible = 666,
    kObjectInventoryWeight = 669,
};

int32_t object_property(Object* obj, int32_t which) {
    // The combat data belongs to critters alone. For any other object those fields must not be
    // read, so the AI packet and the team come out as 0.
    const bool critter = intextra_is_critter(obj);
    switch (which) {
        case kObjectAiPacket:
            return critter ? obj->data.critter.combat.ai_packet : 0;
        case kObjectTeam:
            return critter ? obj->data.critter.combat.team : 0;
        case kObjectRotation:
            return obj->rotation;
        case kObjectVisible:
            // The result is 1 for a visible object, the opposite sense of the argument of
            // set_obj_visibility, where nonzero hides.
            return (obj->flags & kObjectHidden) == 0 ? 1 : 0;
        case kObjectInventoryWeight:
            return item_inventory_weight(obj);
        default:
            return 0;
    }
}

bool recorder_busy() {
    const int state = vcr_get_state();
    return state == kVcrRecording || state == kVcrPlaying;
}

}  // namespace

void op_give_exp_points(Program* program) {
    int32_t points;
    intextra_ints(program, "give_exp_points", &points, 1);
    // A failure is only logged. The opcode has no result through which the script could learn of
    // it.
    if (stat_pc_gain_experience(points) != 0) {
        op_log("\nScript Error: %s: op_give_exp_points: stat_pc_set failed", program->name);
    }
}

void op_get_pc_stat(Program* program) {
    int32_t index;
    intextra_ints(program, "get_pc_stat", &index, 1);
    intextra_push_int(program, stat_pc_get(index));
}

void op_get_critter_stat(Program* program) {
    int32_t v[2];
    intextra_ints(program, "get_critter_stat", v, 2);
    Object* critter = intextra_object(v[0]);
    if (critter == nullptr) {
        op_error(program, "get_critter_stat", kOpErrorNoObject);
        // The script gets -1 in place of a stat when there is no object, together with the error
        // message.
        intextra_push_int(program, -1);
        return;
    }
    intextra_push_int(program, stat_value(critter, v[1]));
}

void op_set_critter_stat(Program* program) {
    int32_t v[3];
    intextra_ints(program, "set_critter_stat", v, 3);
    Object* critter = intextra_object(v[0]);
    if (critter == nullptr) {
        op_error(program, "set_critter_stat", kOpErrorNoObject);
        intextra_push_int(program, -1);
        return;
    }
    // Only the player's stats can be changed this way. Any other object is refused with -1 before
    // anything is stored.
    if (critter != obj_dude) {
        op_error(program, "set_critter_stat", kOpErrorFollows, kOnlyThePlayer);
        intextra_push_int(program, -1);
        return;
    }
    // The third argument is a change, not the new value: with a base of 5, an argument of 2 stores
    // 7 and -2 stores 3. Adding in 64 bits and clamping afterwards keeps an extreme argument from
    // wrapping round.
    const int64_t value = int64_t(stat_base_value(critter, v[1])) + v[2];
    stat_base_store(critter, v[1], intextra_saturate(value));
    intextra_push_int(program, kStatStored);
}

void op_has_skill(Program* program) {
    int32_t v[2];
    intextra_ints(program, "has_skill", v, 2);
    Object* obj = intextra_object(v[0]);
    if (obj == nullptr) {
        op_error(program, "has_skill", kOpErrorNoObject);
        intextra_push_int(program, 0);
        return;
    }
    // An object that is no critter has no skills and gives 0, without an error.
    intextra_push_int(program, intextra_is_critter(obj) ? skill_value(obj, v[1]) : 0);
}

void op_using_skill(Program* program) {
    int32_t v[2];
    intextra_ints(program, "using_skill", v, 2);
    Object* obj = intextra_object(v[0]);
    // Sneaking is the one skill that can be reported as in use, and only for the player, whose
    // state flag is tested last. Any other skill or object gives 0.
    const bool sneaking = v[1] == kSkillSneak && obj != nullptr && obj == obj_dude &&
                          critter_dude_flag_test(kDudeStateSneaking) != 0;
    intextra_push_int(program, sneaking ? 1 : 0);
}

void op_roll_vs_skill(Program* program) {
    int32_t v[3];
    intextra_ints(program, "roll_vs_skill", v, 3);
    Object* obj = intextra_object(v[0]);
    if (obj == nullptr) {
        op_error(program, "roll_vs_skill", kOpErrorNoObject);
        intextra_push_int(program, 0);
        return;
    }
    // The margin of the roll is kept in the script's record for how_much to read later, so a
    // program without a record cannot roll and gets 0.
    ScriptRecord* record = intextra_record(program);
    if (!intextra_is_critter(obj) || record == nullptr) {
        intextra_push_int(program, 0);
        return;
    }
    int margin = 0;
    const RollResult result = skill_check(obj, v[1], v[2], &margin);
    // The roll may have run nothing, but the record is looked up again all
    // the same: records live in blocks that can move.
    record = intextra_record(program);
    // If the record has gone, the margin is lost but the result is still pushed.
    if (record != nullptr) record->how_much = margin;
    intextra_push_int(program, result);
}

void op_do_check(Program* program) {
    int32_t v[3];
    intextra_ints(program, "do_check", v, 3);
    Object* obj = intextra_object(v[0]);
    ScriptRecord* record = intextra_record(program);
    // A missing record is reported here in the same way as a missing object, while roll_vs_skill
    // gives 0 for it silently.
    if (obj == nullptr || record == nullptr) {
        op_error(program, "do_check", kOpErrorNoObject);
        intextra_push_int(program, 0);
        return;
    }
    // Checked before the roll, so that stat_roll_check sees only stats 0 to 6. A number outside
    // them is logged and gives 0, with the stored margin left as it was.
    if (v[1] < 0 || v[1] > kLastRolledStat) {
        op_log("\nScript Error: %s: op_do_check: Stat out of range", program->name);
        intextra_push_int(program, 0);
        return;
    }
    int margin = 0;
    const RollResult result = stat_roll_check(obj, v[1], v[2], &margin);
    // Looked up again after the roll for the same reason as in op_roll_vs_skill: the earlier
    // pointer may no longer be good.
    record = intextra_record(program);
    if (record != nullptr) record->how_much = margin;
    intextra_push_int(program, result);
}

// No contest is held. The three arguments are still read and 0 is pushed, so that the calling
// script's stack stays in step.
void op_skill_contest(Program* program) {
    int32_t v[3];
    intextra_ints(program, "skill_contest", v, 3);
    op_error(program, "skill_contest", kOpErrorUnimplemented);
    intextra_push_int(program, 0);
}

// Like skill_contest, this rolls nothing, and reads its arguments and pushes 0 only to keep the
// stack right.
void op_roll_dice(Program* program) {
    int32_t v[2];
    intextra_ints(program, "roll_dice", v, 2);
    op_error(program, "roll_dice", kOpErrorUnimplemented);
    intextra_push_int(program, 0);
}

// Takes a result of roll_vs_skill or do_check. Either kind of success gives 1 and either kind of
// failure 0; a number that is none of the four roll results stays -1.
void op_success(Program* program) {
    int32_t roll;
    intextra_ints(program, "success", &roll, 1);
    int32_t result = -1;
    if (roll == ROLL_SUCCESS || roll == ROLL_CRITICAL_SUCCESS) result = 1;
    if (roll == ROLL_CRITICAL_FAILURE || roll == ROLL_FAILURE) result = 0;
    intextra_push_int(program, result);
}

// Splits the same four results the other way, by whether they are critical. A critical failure
// gives 1 here but 0 from op_success.
void op_critical(Program* program) {
    int32_t roll;
    intextra_ints(program, "critical", &roll, 1);
    int32_t result = -1;
    if (roll == ROLL_CRITICAL_FAILURE || roll == ROLL_CRITICAL_SUCCESS) result = 1;
    if (roll == ROLL_FAILURE || roll == ROLL_SUCCESS) result = 0;
    intextra_push_int(program, result);
}

// The argument is read to clear it off the stack and then ignored. The answer is the margin left
// in this script's record, which each further roll_vs_skill or do_check that gets as far as
// rolling overwrites, so a script has to ask before it rolls again.
void op_how_much(Program* program) {
    int32_t ignored;
    intextra_ints(program, "how_much", &ignored, 1);
    ScriptRecord* record = intextra_record(program);
    if (record == nullptr) op_error(program, "how_much", kOpErrorNoSid);
    intextra_push_int(program, record != nullptr ? record->how_much : 0);
}

// While input is recorded or played back, a draw would make the replay go
// its own way; the middle of the range keeps it in step and in range.
void op_random(Program* program) {
    int32_t v[2];
    intextra_ints(program, "random", v, 2);
    int32_t result;
    if (!recorder_busy()) {
        result = roll_random_range(v[0], v[1]);
    } else if (v[1] < v[0]) {
        // With the bounds the wrong way round there is no middle to take, so the first bound is
        // returned.
        result = v[0];
    } else {
        // For 1 to 6 this gives 1 + 5 / 2 = 3. The span is worked out in 64 bits because the
        // distance between two 32-bit bounds may not fit in 32.
        result = static_cast<int32_t>(int64_t(v[0]) + (int64_t(v[1]) - v[0]) / 2);
    }
    intextra_push_int(program, result);
}

// Has no effect: the arguments are read and the answer is 0 whatever they are.
void op_reaction_influence(Program* program) {
    int32_t v[3];
    intextra_ints(program, "reaction_influence", v, 3);
    intextra_push_int(program, 0);
}

void op_has_trait(Program* program) {
    int32_t v[3];
    intextra_ints(program, "has_trait", v, 3);
    // The kind comes first here and the object second, while critter_add_trait and
    // critter_rm_trait take the critter first.
    const int32_t kind = v[0];
    const int32_t which = v[2];
    Object* obj = intextra_object(v[1]);
    if (obj == nullptr) {
        op_error(program, "has_trait", kOpErrorNoObject);
        intextra_push_int(program, 0);
        return;
    }
    int32_t result = 0;
    switch (kind) {
        case kTraitKindPerk:
            // The range is tested before perk_rank is called. A perk outside it is logged and the
            // result stays 0.
            if (which < 0 || which > kLastPerk) {
                op_log("\nScript Error: %s: op_has_trait: Perk out of range", program->name);
            } else {
                result = perk_rank(obj, which);
            }
            break;
        case kTraitKindObject:
            result = object_property(obj, which);
            break;
        case kTraitKindTrait:
            if (which >= 0 && which <= kLastTrait) {
                // Traits are not looked up per object: obj must exist, but the answer is the same
                // whichever object is passed.
                result = trait_is_selected(which);
                break;
            }
            // A trait number out of range ends in the same message as an unknown kind, with 0 as
            // the result.
            [[fallthrough]];
        default:
            op_log("\nScript Error: %s: op_has_trait: Trait out of range", program->name);
            break;
    }
    intextra_push_int(program, result);
}

// The script gets -1 on every path, so it cannot tell from the result whether anything was
// changed. Failures show up only in the log and error messages.
void op_critter_add_trait(Program* program) {
    int32_t v[4];
    intextra_ints(program, "critter_add_trait", v, 4);
    Object* critter = intextra_object(v[0]);
    const int32_t kind = v[1];
    const int32_t which = v[2];
    const int32_t value = v[3];
    if (critter == nullptr) {
        op_error(program, "critter_add_trait", kOpErrorNoObject);
    } else if (intextra_is_critter(critter)) {
        if (kind == kTraitKindPerk) {
            const char* perk = perk_name(which);
            const char* name = critter_display_name(critter);
            // Either name may be null, for instance for a perk number that does not exist, and %s
            // must not be given null.
            op_log("\nintextra::critter_add_trait: Adding Perk %s to %s", perk != nullptr ? perk : "",
                   name != nullptr ? name : "");
            // The value is a switch, not a number of ranks: 3 leads to one perk_add_force call
            // just as 1 does, and 0 leads to one perk_sub call.
            if (value != 0) {
                if (perk_add_force(critter, which) != 0) {
                    op_log("\nScript Error: %s: op_critter_add_trait: perk_add_force failed", program->name);
                    op_log("Perk: %d", which);
                }
            } else if (perk_sub(critter, which) != 0) {
                op_log("\nScript Error: %s: op_critter_add_trait: per_sub failed", program->name);
                op_log("Perk: %d", which);
            }
            // A perk can alter hit points, and the interface shows those of the player only.
            if (critter == obj_dude) intface_update_hp(0);
        } else if (kind == kTraitKindObject) {
            if (which == kObjectAiPacket) {
                combatai_set_ai_packet(critter, value);
            } else if (which == kObjectTeam && partyMemberHasObject(critter) == 0 &&
                       critter->data.critter.combat.team != value && IsLoadingGame() == 0) {
                combatai_change_team(critter, value);
            }
        } else {
            // Traits of kTraitKindTrait end up here as well, since they can be read but not added.
            op_log("\nScript Error: %s: op_critter_add_trait: Trait out of range", program->name);
        }
    }
    intextra_push_int(program, -1);
}

void op_critter_rm_trait(Program* program) {
    int32_t v[4];
    intextra_ints(program, "critter_rm_trait", v, 4);
    Object* critter = intextra_object(v[0]);
    if (critter == nullptr) {
        op_error(program, "critter_rm_trait", kOpErrorNoObject);
    } else if (intextra_is_critter(critter)) {
        // Perks are the only kind that can be removed. The fourth argument is read with the others
        // but has no effect.
        if (v[1] != kTraitKindPerk) {
            op_log("\nScript Error: %s: op_critter_rm_trait: Trait out of range", program->name);
        } else {
            // Takes away all ranks, not just one: a perk of rank 3 needs three perk_sub calls. The
            // break matters, because a refused call leaves the rank above 0 and the loop would
            // never end.
            while (perk_rank(critter, v[2]) > 0) {
                if (perk_sub(critter, v[2]) != 0) {
                    op_log("\nScript Error: op_critter_rm_trait: perk_sub failed");
                    break;
                }
            }
        }
    }
    // Also with no critter: the script counts on a value here.
    intextra_push_int(program, -1);
}

void op_critter_mod_skill(Program* program) {
    int32_t v[3];
    intextra_ints(program, "critter_mod_skill", v, 3);
    Object* critter = intextra_object(v[0]);
    const int32_t skill = v[1];
    const int32_t amount = v[2];
    // An amount of 0 is turned away with the same error as a missing critter, so from here on the
    // amount has a sign.
    if (critter == nullptr || amount == 0) {
        op_error(program, "critter_mod_skill", kOpErrorNoObject);
    } else if (critter != obj_dude) {
        op_error(program, "critter_mod_skill", kOpErrorFollows, kOnlyThePlayer);
    } else {
        // Widened first because the lowest 32-bit number, -2147483648, has no positive counterpart
        // in 32 bits.
        int64_t count = std::llabs(int64_t(amount));
        // A point in a tagged skill counts double, so half the calls give the same change: an
        // amount of 10 makes 5 calls. Odd amounts round down, so 5 makes 2 calls and 1 makes none.
        if (skill_tagged_test(skill)) count /= 2;
        // Once a point is refused, every later one would be too.
        for (int64_t i = 0; i < count; ++i) {
            // The sign of the amount chooses between adding and removing, while count holds only
            // how many times.
            const int rc = amount > 0 ? skill_point_add_free(critter, skill) : skill_point_remove_free(critter, skill);
            if (rc != 0) break;
        }
        intextra_refresh_hands(0);
    }
    intextra_push_int(program, 0);
}
