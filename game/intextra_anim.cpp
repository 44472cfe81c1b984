// The game's opcodes for animation and sound: animations played at once in a
// sequence of their own, steps registered into a sequence the script opens
// and closes, sound effects, and the names of sound-effect files.
#include <cstdint>

#include "game/anim.h"
#include "game/art.h"
#include "game/config.h"
#include "game/critter.h"
#include "game/gconfig.h"
#include "game/gsound.h"
#include "game/intextra_internal.h"
#include "game/map.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/tile.h"
#include "plib/zeb/rect.h"

namespace {

// The flags of a sequence an opcode opens.
constexpr int kSequenceFlags = 1;
constexpr int kNoLimit = -1;
constexpr int kForever = -1;
constexpr int kAfterThePlay = -1;

enum {
    // The script passes these numbers straight to op_anim, so they are values that scripts rely
    // on. 48 and 49 are the lying poses of the first two falls, 20 and 21, each 28 higher.
    kAnimStanding = 0,
    kAnimPlainFall = 20,
    kAnimFirstFall = 20,
    kAnimLastFall = 35,
    // Added to a fall, it gives the pose the fall ends in: 20 becomes 48 and 35 becomes 63.
    kAnimLyingOffset = 28,
    kAnimGetUpFront = 36,
    kAnimGetUpBack = 37,
    kAnimDownBack = 48,
    kAnimDownFront = 49,
    kAnimFirstViolent = 51,
    kAnimLastViolent = 63,
    kAnimLast = 64,
    // Both lie far above kAnimLast, so they can't collide with a real animation. op_anim has to
    // test for them before its range check, which would otherwise reject them.
    kAnimSetRotation = 1000,
    kAnimSetFrame = 1010,
    kRotations = 6,
};

// The critter whose falls obey the violence rule of reg_anim_animate.
constexpr int32_t kPidGuardedFall = 0x100002F;
constexpr int kViolenceFull = 3;
constexpr int kViolenceForFalls = 2;

enum : uint32_t {
    // Bits 0 to 11 hold the art index, 12 to 15 the weapon, 16 to 23 the animation and 24 to 27
    // the type.
    kFidIndexMask = 0xFFF,
    kFidWeaponMask = 0xF000,
    kFidAnimationMask = 0xFF0000,
    kFidAnimationShift = 16,
};

enum {
    kRegAnimBegin = 1,
    kRegAnimClear = 2,
    kRegAnimEnd = 3,
};

int fid_type(int32_t fid) { return (fid >> 24) & 0xF; }
int fid_weapon(int32_t fid) { return (fid >> 12) & 0xF; }
// Replaces bits 16 to 23 and keeps the rest, the weapon and the type included. For example,
// 0x01241005 with animation 49 (0x31) becomes 0x01311005.
int32_t with_animation(int32_t fid, int animation) {
    return static_cast<int32_t>((uint32_t(fid) & ~kFidAnimationMask) | (uint32_t(animation & 0xFF) << kFidAnimationShift));
}

// The caller decides what an absent setting means: intextra_violence_rule passes 3, so it counts
// as full violence, while reg_anim_animate passes 0, so it counts as the lowest. The second
// assignment keeps that promise even if the failed lookup wrote to level.
int violence_level(int missing) {
    int level = missing;
    if (!config_get_int(&game_config, "preferences", "violence_level", &level)) level = missing;
    return level;
}

}  // namespace

// Animations outside 51 to 63 pass through unchanged. One inside is kept only at level 3 or more
// and only if its art exists; otherwise the plain fall takes its place, so animation 55 at level 2
// becomes 20.
int intextra_violence_rule(const Object* critter, int animation) {
    if (animation < kAnimFirstViolent || animation > kAnimLastViolent) return animation;
    if (violence_level(kViolenceFull) >= kViolenceFull) {
        // The lookup uses the critter's present weapon and rotation, so the answer can change when
        // either does.
        const int fid = art_id(kArtTypeCritters, critter->fid & kFidIndexMask, animation, fid_weapon(critter->fid),
                               critter->rotation + 1);
        if (art_exists(fid)) return animation;
    }
    return kAnimPlainFall;
}

namespace {

void refresh(const Rect& dirty) { tile_refresh_rect(&dirty, map_elevation); }

// animate_stand_obj and its reverse: 0 names the script's own object.
void stand(Program* program, const char* name, int (*reg)(Object*, int, int)) {
    int32_t handle;
    intextra_ints(program, name, &handle, 1);
    // Combat is tested after the argument has been read, so a refused call still leaves the stack
    // as the script expects.
    if (intextra_combat_active()) return;
    Object* obj = nullptr;
    // Two failures are told apart here: a program with no script record at all, and one whose
    // record leads to no object.
    if (handle == 0) {
        if (intextra_record(program) == nullptr) {
            op_error(program, name, kOpErrorNoSid);
            return;
        }
        obj = intextra_self(program);
        if (obj == nullptr) {
            op_error(program, name, kOpErrorNoObject);
            return;
        }
    } else {
        obj = intextra_object_or_report(program, name, handle);
        if (obj == nullptr) return;
    }
    // The single step gets a sequence of its own, so this must not be mixed with the reg_anim
    // opcodes, which add to a sequence the script holds open.
    anim_begin(kSequenceFlags);
    reg(obj, kAnimStanding, 0);
    anim_end();
}

// The registration opcodes of three integers: object, value, delay.
template <typename Register>
void register_step(Program* program, const char* name, Register reg) {
    // Nothing is opened or closed here: the step joins the sequence that reg_anim_func began, and
    // the script must end it.
    int32_t v[3];
    intextra_ints(program, name, v, 3);
    // reg_anim_func makes the same test, so during combat the begin, the steps and the end are all
    // skipped together.
    if (intextra_combat_active()) return;
    Object* obj = intextra_object_or_report(program, name, v[0]);
    if (obj != nullptr) reg(obj, v[1], v[2]);
}

// The name builders' names are shared: the program gets its own copy.
void push_name(Program* program, const char* name) { intextra_push_string(program, name); }

}  // namespace

void op_animate_stand_obj(Program* program) { stand(program, "animate_stand_obj", anim_register_animate); }
void op_animate_stand_reverse_obj(Program* program) {
    stand(program, "animate_stand_reverse_obj", anim_register_animate_reverse);
}

// The third integer carries two things. Bit 0x10 stops what the object is doing first, and
// whatever remains chooses between running and walking: 0x10 stops and walks, 0x11 stops and runs,
// 1 runs, 0 walks.
void op_animate_move_obj_to_tile(Program* program) {
    int32_t v[3];
    intextra_ints(program, "animate_move_obj_to_tile", v, 3);
    if (intextra_combat_active()) return;
    Object* obj = intextra_object_or_report(program, "animate_move_obj_to_tile", v[0]);
    if (obj == nullptr) return;
    const int32_t tile = v[1];
    int32_t flags = v[2];
    if (tile < 0) return;
    if (intextra_record(program) == nullptr) {
        op_error(program, "animate_move_obj_to_tile", kOpErrorNoSid);
        return;
    }
    if (!critter_able_to_act(obj)) return;
    // The bit must be removed once handled, or the test for running below would take a plain
    // stop-and-walk for a run. The clearing comes before the new sequence is begun, so that it
    // can't touch it.
    if ((flags & 0x10) != 0) {
        anim_clear_object(obj);
        flags &= ~0x10;
    }
    anim_begin(kSequenceFlags);
    if (flags != 0) {
        anim_register_run_to_tile(obj, tile, obj->elevation, kNoLimit, 0);
    } else {
        anim_register_move_to_tile(obj, tile, obj->elevation, kNoLimit, 0);
    }
    anim_end();
}

// A handle that names no object still yields 0, because the script expects a result on the stack.
void op_anim_busy(Program* program) {
    int32_t handle;
    intextra_ints(program, "anim_busy", &handle, 1);
    Object* obj = intextra_object_or_report(program, "anim_busy", handle);
    intextra_push_int(program, obj != nullptr ? anim_busy(obj) : 0);
}

// Unlike the other opcodes here that start or register animations, this one has no combat test.
// 1000 and 1010 change the object at once, without a sequence; 0 to 64 play in a sequence of one
// animation and, in some cases, a final pose.
void op_anim(Program* program) {
    int32_t v[3];
    intextra_ints(program, "anim", v, 3);
    Object* obj = intextra_object_or_report(program, "anim", v[0]);
    if (obj == nullptr) return;
    int animation = v[1];
    const int32_t parameter = v[2];
    Rect dirty;
    if (animation == kAnimSetRotation) {
        // The unsigned cast lets one comparison reject both ends: -1 turns into a huge number and
        // fails like 6 does. The rectangle is used only after success, when it has been filled in.
        if (static_cast<uint32_t>(parameter) < uint32_t(kRotations) && obj_set_rotation(obj, parameter, &dirty) == 0) {
            refresh(dirty);
        }
        return;
    }
    if (animation == kAnimSetFrame) {
        if (obj_set_frame(obj, parameter, &dirty) == 0) refresh(dirty);
        return;
    }
    if (animation < 0 || animation > kAnimLast) {
        op_log("\nScript Error: %s: op_anim: anim out of range", program->name);
        return;
    }
    const bool critter = intextra_is_critter(obj);
    // The substitution comes before the sequence is built, so the rest sees the final number. A
    // violent 55 turned into 20 is then treated as a fall and gets the lying pose 48.
    if (critter) animation = intextra_violence_rule(obj, animation);
    anim_begin(kSequenceFlags);
    if (parameter != 0) {
        anim_register_animate_reverse(obj, animation, 0);
        // Getting up played backwards ends on the ground, so the final art must be a lying pose:
        // 36 ends in 49 and 37 in 48. Other animations keep their own number.
        int lying = animation;
        if (animation == kAnimGetUpFront) lying = kAnimDownFront;
        if (animation == kAnimGetUpBack) lying = kAnimDownBack;
        // The new art id is worked out now, from the object's present one, though it is applied
        // after the animation.
        anim_register_set_fid(obj, with_animation(obj->fid, lying), kAfterThePlay);
        if (critter) obj->data.critter.combat.damage_flags |= kDamageKnockedDown;
    } else {
        anim_register_animate(obj, animation, 0);
        // A fall played forward must be followed by its lying pose, or the object would be left
        // with the art of the fall. The weapon and rotation are those the object has at this
        // moment.
        if (animation >= kAnimFirstFall && animation <= kAnimLastFall) {
            const int fid = art_id(kArtTypeCritters, obj->fid & kFidIndexMask, animation + kAnimLyingOffset,
                                   fid_weapon(obj->fid), obj->rotation + 1);
            anim_register_set_fid(obj, fid, kAfterThePlay);
        }
        if (critter) obj->data.critter.combat.damage_flags &= ~uint32_t(kDamageKnockedDown);
    }
    anim_end();
}

namespace {

// The program whose reg_anim_func opened the registration that is open: the
// registration spans opcodes of one of its runs, and a run that ends in an
// error can no longer close it.
const Program* g_registering_program = nullptr;

}  // namespace

// Only the program that owns the open registration may abort it; another program's failure leaves
// it alone. The null test matters because the owner is null when nothing is open, and a null
// program would otherwise match.
void intextra_anim_run_failed(const Program* program) {
    if (program == nullptr || program != g_registering_program) return;
    g_registering_program = nullptr;
    // Left open, it would refuse every animation after it, the player's own.
    anim_abort_registration();
}

// Drops the pointer before it can dangle, so a later program created at the same address isn't
// mistaken for the owner.
void intextra_anim_forget_program(const Program* program) {
    if (program == g_registering_program) g_registering_program = nullptr;
}

// The second integer depends on the first: sequence flags for begin, an object handle for clear,
// and ignored for end.
void op_reg_anim_func(Program* program) {
    int32_t v[2];
    intextra_ints(program, "reg_anim_func", v, 2);
    if (intextra_combat_active()) return;
    switch (v[0]) {
        case kRegAnimBegin:
            // Ownership is recorded only when the begin succeeds. A refused begin leaves the
            // earlier owner in place, whose registration may still be open.
            if (anim_begin(v[1]) == 0) g_registering_program = program;
            break;
        case kRegAnimClear:
            anim_clear_object(intextra_object(v[1]));
            break;
        case kRegAnimEnd:
            // The owner is forgotten whatever anim_end returns, so an error later in the same run
            // doesn't abort a registration that this program no longer holds.
            g_registering_program = nullptr;
            anim_end();
            break;
        default:
            break;
    }
}

void op_reg_anim_animate(Program* program) {
    register_step(program, "reg_anim_animate", [](Object* obj, int32_t animation, int32_t delay) {
        // Below level 2 the step is dropped for this one critter type and the plain fall only. The
        // sequence stays open and its other steps still play.
        if (animation == kAnimPlainFall && obj->pid == kPidGuardedFall && violence_level(0) < kViolenceForFalls) {
            return;
        }
        anim_register_animate(obj, animation, delay);
    });
}

void op_reg_anim_animate_reverse(Program* program) {
    register_step(program, "reg_anim_animate_reverse", [](Object* obj, int32_t animation, int32_t delay) {
        anim_register_animate_reverse(obj, animation, delay);
    });
}

void op_reg_anim_obj_move_to_obj(Program* program) {
    // The second integer is a handle here, so it is turned into an object when the step is
    // registered and not when it plays.
    register_step(program, "reg_anim_obj_move_to_obj", [](Object* obj, int32_t target, int32_t delay) {
        anim_register_move_to_object(obj, intextra_object(target), kNoLimit, delay);
    });
}

void op_reg_anim_obj_run_to_obj(Program* program) {
    register_step(program, "reg_anim_obj_run_to_obj", [](Object* obj, int32_t target, int32_t delay) {
        anim_register_run_to_object(obj, intextra_object(target), kNoLimit, delay);
    });
}

void op_reg_anim_obj_move_to_tile(Program* program) {
    register_step(program, "reg_anim_obj_move_to_tile", [](Object* obj, int32_t tile, int32_t delay) {
        // The elevation is the one the object is on at registration, as the script has no argument
        // for another.
        anim_register_move_to_tile(obj, tile, obj->elevation, kNoLimit, delay);
    });
}

void op_reg_anim_obj_run_to_tile(Program* program) {
    register_step(program, "reg_anim_obj_run_to_tile", [](Object* obj, int32_t tile, int32_t delay) {
        anim_register_run_to_tile(obj, tile, obj->elevation, kNoLimit, delay);
    });
}

// Takes two integers and no delay, so it can't go through register_step and repeats its combat and
// object checks.
void op_reg_anim_animate_forever(Program* program) {
    int32_t v[2];
    intextra_ints(program, "reg_anim_animate_forever", v, 2);
    if (intextra_combat_active()) return;
    Object* obj = intextra_object_or_report(program, "reg_anim_animate_forever", v[0]);
    if (obj != nullptr) anim_register_animate_forever(obj, v[1], kForever);
}

// Gives 0 for a bad handle, for missing art and for art that can't be locked, so a script can't
// tell these from a real frame 0.
void op_anim_action_frame(Program* program) {
    int32_t v[2];
    intextra_ints(program, "anim_action_frame", v, 2);
    Object* obj = intextra_object_or_report(program, "anim_action_frame", v[0]);
    int32_t frame = 0;
    if (obj != nullptr) {
        const int fid = art_id(fid_type(obj->fid), obj->fid & kFidIndexMask, v[1], 0, obj->rotation + 1);
        if (art_exists(fid)) {
            CacheEntry* handle = nullptr;
            // The art is valid only while locked, so the frame is read before the unlock, and the
            // unlock happens only after a lock that succeeded.
            Art* art = art_lock(fid, &handle);
            if (art != nullptr) {
                frame = art_frame_action_frame(art);
                art_unlock(handle);
            }
        }
    }
    intextra_push_int(program, frame);
}

void op_reg_anim_play_sfx(Program* program) {
    // Arguments come off the stack last first: delay, name, object. They are popped by hand
    // because intextra_ints reads integers only and the middle one is a string.
    const int32_t delay = intextra_int(program, intextra_pop(program), "reg_anim_play_sfx", 0);
    const IntextraArg name = intextra_pop(program);
    if (!intextra_is_string(name)) intextra_invalid_arg(program, "reg_anim_play_sfx", 1);
    const int32_t handle = intextra_int(program, intextra_pop(program), "reg_anim_play_sfx", 2);
    const char* text = intextra_text(program, name);
    Object* obj = intextra_object_or_report(program, "reg_anim_play_sfx", handle);
    if (obj == nullptr) return;
    if (text == nullptr) op_error(program, "reg_anim_play_sfx", kOpErrorFollows, " Can't match string!");
    anim_register_play_sfx(obj, text, delay);
}

namespace {

// The text of the single string argument of the opcode.
const char* text_arg(Program* program, const char* name) {
    const IntextraArg arg = intextra_pop(program);
    if (!intextra_is_string(arg)) intextra_invalid_arg(program, name, -1);
    return intextra_text(program, arg);
}

}  // namespace

// Plays at once and outside any sequence, whereas reg_anim_play_sfx waits for its turn in one.
void op_play_sfx(Program* program) {
    const char* name = text_arg(program, "play_sfx");
    if (name != nullptr) gsound_play_sfx_file(name);
}

void op_sfx_build_open_name(Program* program) {
    int32_t v[2];
    intextra_ints(program, "sfx_build_open_name", v, 2);
    Object* obj = intextra_object_or_report(program, "sfx_build_open_name", v[0]);
    // Something is pushed even when the object is bad, so the stack keeps its depth.
    push_name(program, obj != nullptr ? gsound_build_open_sfx_name(obj, v[1]) : nullptr);
}

void op_sfx_build_char_name(Program* program) {
    int32_t v[3];
    intextra_ints(program, "sfx_build_char_name", v, 3);
    Object* obj = intextra_object_or_report(program, "sfx_build_char_name", v[0]);
    push_name(program, obj != nullptr ? gsound_build_char_sfx_name(obj, v[1], v[2]) : nullptr);
}

void op_sfx_build_ambient_name(Program* program) {
    push_name(program, gsound_build_ambient_sfx_name(text_arg(program, "sfx_build_ambient_name")));
}

void op_sfx_build_interface_name(Program* program) {
    push_name(program, gsound_build_interface_sfx_name(text_arg(program, "sfx_build_interface_name")));
}

// Shares the builder of sfx_build_interface_name, so a change to that builder affects both
// opcodes.
void op_sfx_build_item_name(Program* program) {
    push_name(program, gsound_build_interface_sfx_name(text_arg(program, "sfx_build_item_name")));
}

void op_sfx_build_weapon_name(Program* program) {
    int32_t v[4];
    intextra_ints(program, "sfx_build_weapon_name", v, 4);
    // The second and fourth integers are handles and are resolved without an error report, unlike
    // the object of the two builders above that take one.
    push_name(program, gsound_build_weapon_sfx_name(v[0], intextra_object(v[1]), v[2], intextra_object(v[3])));
}

void op_sfx_build_scenery_name(Program* program) {
    // The string is the script's last argument and so the first popped. The builder takes the
    // three in the opposite order.
    const IntextraArg name = intextra_pop(program);
    if (!intextra_is_string(name)) intextra_invalid_arg(program, "sfx_build_scenery_name", 0);
    const int32_t action = intextra_int(program, intextra_pop(program), "sfx_build_scenery_name", 1);
    const int32_t flag = intextra_int(program, intextra_pop(program), "sfx_build_scenery_name", 2);
    push_name(program, gsound_build_scenery_sfx_name(flag, action, intextra_text(program, name)));
}
