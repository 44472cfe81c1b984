/*
 * Plays animation sequences for map objects: callers register steps into one open slot, and
 * anim_end launches it unless the slot waits for another sequence's start step. anim_run_sequence
 * starts steps in order; those that take no time finish on the spot, while moves and animations
 * put a mover into a shared table. anim_tick advances the movers whose frame time has passed, and
 * a mover that is done reports through anim_step_finished, which starts further steps or ends the
 * sequence. Ending runs the left-over "always" calls, puts critters back on their standing art,
 * tells combat and destroys the objects of hide steps. A failing step ends its whole sequence, and
 * most failing registration calls discard the whole registration.
 */
#include "game/anim.h"

#include <string>

#include "game/art.h"
#include "game/combat.h"
#include "game/config.h"
#include "game/critter.h"
#include "game/game.h"
#include "game/gconfig.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "game/interact.h"
#include "game/item.h"
#include "game/main.h"
#include "game/map.h"
#include "game/message.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/roll.h"
#include "game/scripts.h"
#include "game/stat.h"
#include "game/tile.h"
#include "plib/debug.h"
#include "plib/input.h"
#include "plib/keyboard.h"
#include "plib/mouse.h"
#include "plib/vcr.h"
#include "plib/zeb/rect.h"

namespace {

// Stands in a slot's started field while nothing runs there. Any other value, 0 included, reads as
// a running sequence.
constexpr int kSlotFree = -1000;

constexpr uint32_t kDamageCrippledLegs = kDamageCrippledLeftLeg | kDamageCrippledRightLeg;

constexpr int kPerkSilentRunning = 15;
constexpr int kDudeFlagSneaking = 0;
constexpr int kMessageOverloadedPlayer = 8000;
constexpr int kMessageOverloadedOther = 8001;

// Sample steps of straight moves, in pixels.
constexpr int kStraightStepObject = 32;
// One sample point is used up per mover tick, so a larger spacing means a faster move.
constexpr int kStraightStepClimbing = 16;
constexpr int kStraightStepCritter = 4;
constexpr int kElevationPathStep = 16;

constexpr int kCombatSpeedMax = 50;

constexpr int kIdleCandidateMax = 100;
constexpr int kIdleSkippedMap = 97;
constexpr int kIdleSkippedPid = 0x010000FA;

// Scan codes of the Ctrl keys in the keyboard's state table.
constexpr int kScanLeftCtrl = 0x1D;
constexpr int kScanRightCtrl = 0x9D;

// In a launched slot, started is the index of the next step to start and finished counts the steps
// that are done. finished is -1 before the launch, and the launch itself raises it to 0. With
// three steps, started 2 and finished 1 mean that the second step is still playing.
AnimSequence g_sequences[kAnimSequenceCount];
// Bumped whenever a slot begins, so that work begun for one sequence can
// tell when its slot went on to another.
unsigned int g_serial[kAnimSequenceCount];
// Set while anim_end_sequence works on the slot, because the calls it makes can lead back to
// ending the same sequence.
bool g_ending[kAnimSequenceCount];
// The slot being registered, or -1. There is one open registration at a time, and anim_begin
// refuses a second.
int g_registering = -1;
int g_registered_steps = 0;
// While set, anim_begin refuses, so calls made by dying sequences cannot fill slots that
// anim_stop_all has already passed.
bool g_ending_all = false;
bool g_in_init = false;
// While set, movers are marked finished instead of being removed, and slots that end stay blocked
// until the tick is over, since the tick is still walking the table.
bool g_in_tick = false;

// Packed at the end of a tick. Until then, indices and pointers into it stay put, even for
// finished movers.
AnimMover g_movers[kAnimMoverCount];
int g_mover_count = 0;

// Starts at -2, which equals neither a tile nor the -1 for no tile, so the first walk order can
// never be taken for a repeat.
int g_last_walk_tile = -2;
unsigned int g_last_idle_time = 0;
unsigned int g_idle_pause = 0;

// ---- Small helpers ----

bool is_critter(const Object* obj) { return obj != nullptr && pid_type(obj->pid) == kPidTypeCritter; }

// An art id holds the index in bits 0-11, the weapon in 12-15, the animation in 16-23 and the type
// in 24-27. For example, 0x01002005 is type 1, animation 0, weapon 2, index 5.
int fid_type(int fid) { return (fid >> 24) & 0xF; }
int fid_index(int fid) { return fid & 0xFFF; }
int fid_weapon(int fid) { return (fid >> 12) & 0xF; }
int fid_animation(int fid) { return (fid >> 16) & 0xFF; }

// A rotation read from a file may be anything: fold it into 0-5.
int rotation_of(const Object* obj) {
    // The remainder keeps the sign in C++: -1 gives -1 and is lifted to 5, while 8 gives 2. The
    // result indexes direction tables, so it has to stay within 0-5.
    const int r = obj->rotation % 6;
    return r < 0 ? r + 6 : r;
}

// The art of the object's type and index for the animation code.
int art_for(const Object* obj, int animation, int weapon) {
    // The art id takes the rotation as 1-6, hence the + 1 on the folded 0-5.
    return art_id(fid_type(obj->fid), fid_index(obj->fid), animation, weapon, rotation_of(obj) + 1);
}
int art_for(const Object* obj, int animation) { return art_for(obj, animation, fid_weapon(obj->fid)); }

void refresh(const Rect* rect, int elevation) { tile_refresh_rect(rect, elevation); }

bool slot_valid(int s) { return s >= 0 && s < kAnimSequenceCount; }
bool slot_running(int s) { return slot_valid(s) && g_sequences[s].started != kSlotFree; }

// Call steps carry their pointers in a and b and have no object, so the searches for an object's
// steps pass over them.
bool is_call(const AnimStep& step) {
    return step.kind == kAnimStepCall || step.kind == kAnimStepCallWithData;
}

// Looks at the steps already played as well as those to come: an object belongs to a running
// sequence from its launch to its end.
bool names_object(const AnimSequence& seq, const Object* obj) {
    for (int i = 0; i < seq.count; ++i) {
        if (!is_call(seq.steps[i]) && seq.steps[i].object == obj) return true;
    }
    return false;
}

// These three call one another: running a step can finish it, finishing the last one ends the
// sequence, and ending one can end others.
void anim_end_sequence(int s);
void anim_step_finished(int s, bool run);
int anim_run_sequence(int s);

// ---- Movers ----

void movers_empty() {
    if (g_in_tick) {
        // The tick walks the table: it drops them when it packs.
        for (int i = 0; i < g_mover_count; ++i) g_movers[i].position = kAnimMoverFinished;
    } else {
        g_mover_count = 0;
    }
}

// Takes the next table entry, or returns NULL when the table is full, which makes the step fail
// and its sequence end. The length and the straight flag set later decide how the tick treats it:
// straight, else animation when length is 0, else a path. A starter that gives up drops the entry
// with --g_mover_count, which works because nothing was added after it.
AnimMover* mover_new(int s, Object* obj) {
    if (g_mover_count == kAnimMoverCount) return nullptr;
    AnimMover* m = &g_movers[g_mover_count++];
    m->flags = 0;
    m->object = obj;
    m->fid = obj->fid;
    m->animation = 0;
    // Counts as long ago, so the mover's first move does not wait for a full frame time.
    m->last_time = 0;
    m->frame_time = 100;
    m->sequence = s;
    m->length = 0;
    m->position = kAnimMoverNotStarted;
    m->goal_tile = obj->tile;
    return m;
}

// The mover is done: its step finishes and the sequence runs on.
void mover_finish(AnimMover* m) {
    // A mover already marked by the end of its sequence must not report again, or a step would be
    // counted as finished twice.
    if (m->position == kAnimMoverFinished) return;
    // Marked before the report below, which may run or end sequences that look at this table.
    m->position = kAnimMoverFinished;
    if ((m->flags & kAnimMoverHideAtEnd) != 0) {
        Rect rect;
        if (obj_hide(m->object, &rect) == 0) refresh(&rect, m->object->elevation);
    }
    anim_step_finished(m->sequence, true);
}

// Marks the movers without reporting their steps, so no sequence advances because of it. That
// suits the cleanup in anim_end_sequence, where the steps no longer matter.
void movers_of_object_finished(const Object* obj) {
    for (int i = 0; i < g_mover_count; ++i) {
        if (g_movers[i].object == obj) g_movers[i].position = kAnimMoverFinished;
    }
}

// Leaves both offsets at 0 when the art cannot be loaded, so callers that ignore the result simply
// do not shift the object.
int frame_offset(int fid, int frame, int rotation, int* dx, int* dy) {
    *dx = 0;
    *dy = 0;
    CacheEntry* handle = nullptr;
    Art* art = art_lock(fid, &handle);
    if (art == nullptr) return -1;
    art_frame_offset(art, frame, rotation, dx, dy);
    art_unlock(handle);
    return 0;
}

// Returns 0 for art that cannot be loaded. Callers then get -1 as the last frame, so a forward
// animation sees frame 0 as past the end and finishes instead of hanging.
int frame_count_of(int fid) {
    CacheEntry* handle = nullptr;
    Art* art = art_lock(fid, &handle);
    if (art == nullptr) return 0;
    const int count = art_frame_count(art);
    art_unlock(handle);
    return count;
}

// Searches the path when the step starts, not when it is registered, so a walk to an object heads
// for where that object stands now. No path returns -1 and ends the sequence; being close enough
// already counts as done.
int start_path_mover(int s, const AnimStep& step) {
    Object* obj = step.object;
    if (obj == nullptr) return -1;
    AnimMover* m = mover_new(s, obj);
    if (m == nullptr) return -1;
    m->fid = art_for(obj, step.animation);
    m->animation = step.animation;
    m->frame_time = anim_frame_time(obj, m->fid);
    const bool to_object = step.kind == kAnimStepMoveToObject;
    Object* target = step.target;
    int goal = to_object ? (target != nullptr ? target->tile : -1) : step.tile;
    m->goal_tile = goal;

    int length = 0;
    if (to_object && target != nullptr) {
        // The target's own hex must be reachable for the search to end there.
        const uint32_t hidden = target->flags & kObjectHidden;
        // The bit is set just for the search and then put back to its former value, so a target
        // that was hidden before stays hidden.
        target->flags |= kObjectHidden;
        length = anim_find_path(obj, obj->tile, goal, m->directions, 0);
        target->flags = (target->flags & ~kObjectHidden) | hidden;
    } else {
        length = anim_find_path(obj, obj->tile, goal, m->directions, 0);
    }
    if (length == 0) {
        --g_mover_count;
        return -1;
    }
    // Stop next to an object standing on the goal, whose hex beyond it is
    // the goal of any new search on the way.
    const int stop_short = (obj->flags & kObjectMultiHex) != 0 ? 2 : 1;
    // The path runs onto the occupied hex, so its end is cut off: with 5 hexes to the target, a
    // normal walker takes 4 and stops beside it, a multi-hex one takes 3.
    if (to_object || obj_blocking_at(obj, goal, obj->elevation) != nullptr) {
        const int last = m->directions[length - 1];
        if (to_object && target != nullptr) m->goal_tile = tile_step_in_direction(target->tile, last, stop_short);
        length -= stop_short;
    }
    // A value of -1 means no limit. A path of 4 hexes with a limit of 3 ends one hex early, and
    // the step still counts as finished.
    if (step.value >= 0 && length > step.value) length = step.value;
    if (length <= 0) {
        // Drop the unused entry before reporting the step. false is passed because this runs
        // inside the loop of anim_run_sequence, which goes on to the next step itself.
        --g_mover_count;
        anim_step_finished(s, false);
        return 0;
    }
    m->length = length;
    return 0;
}

// Lays out the whole line of points beforehand; straight_step then puts the object on one point
// per frame time. An animation of -1 slides the object along in the art it already has.
int start_straight_mover(int s, const AnimStep& step) {
    Object* obj = step.object;
    if (obj == nullptr) return -1;
    AnimMover* m = mover_new(s, obj);
    if (m == nullptr) return -1;
    m->flags = kAnimMoverStraight;
    if (step.kind == kAnimStepMoveStraightOnce) m->flags |= kAnimMoverPlayOnce;
    if (step.animation == -1) {
        m->fid = obj->fid;
        m->flags |= kAnimMoverKeepArt | kAnimMoverStraight;
    } else {
        m->fid = art_for(obj, step.animation);
    }
    m->animation = step.animation;
    m->frame_time = anim_frame_time(obj, m->fid);
    int sample = kStraightStepObject;
    // A line of 160 pixels gives a critter about 40 points and another object about 5, so the
    // critter moves slower at the same frame rate. The ladder case looks at the art the object has
    // now, because the mover's own art is not set until its first tick.
    if (is_critter(obj)) {
        sample = fid_animation(obj->fid) == kAnimClimbLadder ? kStraightStepClimbing : kStraightStepCritter;
    }
    int length = 0;
    if (step.kind == kAnimStepChangeElevation) {
        length = anim_make_straight_path(obj, obj->tile, step.tile, m->points, nullptr, kElevationPathStep);
        // The way between floors is drawn on the lower one and just the last point lies on the
        // destination. Going from 0 to 1, the points are 0, 0, ... 1; going from 1 to 0, the
        // object is on 0 from the first point on.
        const int lower = obj->elevation < step.elevation ? obj->elevation : step.elevation;
        for (int i = 0; i < length; ++i) m->points[i].elevation = lower;
        if (length > 0) m->points[length - 1].elevation = step.elevation;
    } else {
        length = anim_make_straight_path(obj, obj->tile, step.tile, m->points, nullptr, sample);
        for (int i = 0; i < length; ++i) m->points[i].elevation = step.elevation;
    }
    if (length == 0) {
        --g_mover_count;
        return -1;
    }
    m->length = length;
    m->goal_tile = step.tile;
    return 0;
}

// The elevation a critter falling from its hex lands on.
bool has_floor(const Object* obj, int elevation) {
    int x = 0, y = 0;
    if (tile_coordinates(obj->tile, &x, &y, elevation) != 0) return false;
    const int square = square_num_at_screen(x + 2, y + 8, elevation);
    if (square < 0 || square >= kSquareCount || map_squares[elevation] == nullptr) return false;
    return (map_squares[elevation][square] & kSquareFloorIndexMask) != 1;
}

// Searches downwards and takes the first elevation with a floor under the same hex. Elevation 0 is
// the last resort and is returned without a check, so a fall always has somewhere to end.
int fall_target_elevation(const Object* obj) {
    for (int e = obj->elevation; e >= 1; --e) {
        if (has_floor(obj, e)) return e;
    }
    return 0;
}

// Refuses when there is floor under the critter, which ends the sequence, so steps registered
// after a fall do not run for a critter that stands firmly.
int start_fall_mover(int s, const AnimStep& step) {
    Object* obj = step.object;
    if (obj == nullptr || obj->elevation < 0 || obj->elevation >= kTileElevations) return -1;
    if (has_floor(obj, obj->elevation)) return -1;
    AnimMover* m = mover_new(s, obj);
    if (m == nullptr) return -1;
    m->flags = kAnimMoverStraight;
    m->fid = art_for(obj, kAnimFall);
    m->animation = kAnimFall;
    m->frame_time = anim_frame_time(obj, m->fid);
    // A single point on the same hex: the first tick puts the critter on the landing elevation and
    // completes the step.
    m->points[0] = {obj->tile, fall_target_elevation(obj), 0, 0};
    m->length = 1;
    return 0;
}

// The art is checked before a mover is taken, so a failure here leaves nothing to undo.
int start_animation_mover(int s, const AnimStep& step, int flags) {
    Object* obj = step.object;
    if (obj == nullptr) return -1;
    // Taking out a weapon needs the art of the weapon in the step's value, since the object's
    // present art does not show that weapon yet.
    const int fid = step.kind == kAnimStepTakeOutWeapon ? art_for(obj, kAnimTakeOutWeapon, step.value)
                                                        : art_for(obj, step.animation);
    if (!art_exists(fid)) return -1;
    AnimMover* m = mover_new(s, obj);
    if (m == nullptr) return -1;
    m->flags = flags;
    m->fid = fid;
    m->animation = fid_animation(fid);
    m->frame_time = anim_frame_time(obj, fid);
    m->length = 0;
    // For animation movers, 0 marks the tick that has yet to come first. animation_step then
    // changes it to kAnimMoverNotStarted, the reverse of what the two values mean for moves.
    m->position = 0;
    return 0;
}

// ---- The interpreter ----

int start_step(int s, AnimStep& step) {
    Object* obj = step.object;
    Rect rect;
    switch (step.kind) {
    case kAnimStepMoveToObject:
    case kAnimStepMoveToTile:
        return start_path_mover(s, step);
    case kAnimStepMoveStraight:
    case kAnimStepMoveStraightOnce:
    case kAnimStepChangeElevation:
        return start_straight_mover(s, step);
    case kAnimStepAnimate:
    case kAnimStepTakeOutWeapon:
        return start_animation_mover(s, step, 0);
    case kAnimStepAnimateReverse:
        return start_animation_mover(s, step, kAnimMoverReverse);
    // This mover does not finish by itself, so the sequence lasts until something ends it, and
    // steps with a negative delay after it do not get their turn.
    case kAnimStepAnimateForever:
        return start_animation_mover(s, step, kAnimMoverForever);
    case kAnimStepAnimateAndHide:
        // When the animation cannot start, for want of art or of a free mover, the object is
        // hidden at once, so the step has the same final result either way.
        if (start_animation_mover(s, step, kAnimMoverHideAtEnd) == 0) return 0;
        if (obj != nullptr && obj_hide(obj, &rect) == 0) refresh(&rect, obj->elevation);
        anim_step_finished(s, false);
        return 0;
    case kAnimStepFall:
        return start_fall_mover(s, step);
    case kAnimStepRotateToTile:
        // A critter lying down keeps its pose, because turning here also puts on the standing art.
        // The step counts as done all the same.
        if (obj != nullptr && !critter_is_lying_down(obj)) {
            anim_set_rotation_and_fid(obj, tile_direction_to(obj->tile, step.tile), -1);
        }
        anim_step_finished(s, false);
        return 0;
    case kAnimStepRotateClockwise:
    case kAnimStepRotateCounterClockwise:
        if (obj != nullptr && !critter_is_lying_down(obj)) {
            // Five turns clockwise equal one turn back: rotation 0 becomes 5, and 3 becomes 8 % 6
            // = 2.
            const int turn = step.kind == kAnimStepRotateClockwise ? 1 : 5;
            anim_set_rotation_and_fid(obj, (rotation_of(obj) + turn) % 6, -1);
        }
        anim_step_finished(s, false);
        return 0;
    case kAnimStepHide:
        // Hiding takes the object off the screen now; anim_end_sequence destroys it later, since
        // steps in between may still name it.
        if (obj != nullptr && obj_hide(obj, &rect) == 0) refresh(&rect, obj->elevation);
        anim_step_finished(s, false);
        return 0;
    case kAnimStepCall:
    case kAnimStepCallWithData: {
        // The slot number alone cannot tell whether the sequence lives on, as the call may end it
        // and a new one may take the same slot. The serial tells the two apart.
        const unsigned int serial = g_serial[s];
        const int result = step.kind == kAnimStepCall ? step.call(step.a, step.b)
                                                      : step.call_with_data(step.a, step.b, step.data);
        // The call may have ended this sequence itself.
        if (!slot_running(s) || g_serial[s] != serial) return 0;
        // anim_run_sequence tests for exactly -1, so every other non-zero result is turned into it
        // here.
        if (result != 0) return -1;
        anim_step_finished(s, false);
        return 0;
    }
    case kAnimStepSetFlags:
    case kAnimStepClearFlags: {
        if (obj == nullptr) return -1;
        const bool set = step.kind == kAnimStepSetFlags;
        const uint32_t mask = static_cast<uint32_t>(step.value);
        // Hiding and light go through the object functions, which give back the area to redraw.
        // Bits of the mask other than these two have no effect.
        if ((mask & kObjectHidden) != 0) {
            if ((set ? obj_hide(obj, &rect) : obj_show(obj, &rect)) == 0) refresh(&rect, obj->elevation);
        }
        if ((mask & kObjectLightOn) != 0) {
            if ((set ? obj_turn_on_light(obj, &rect) : obj_turn_off_light(obj, &rect)) == 0) {
                refresh(&rect, obj->elevation);
            }
        }
        anim_step_finished(s, false);
        return 0;
    }
    case kAnimStepToggleFlat:
        if (obj == nullptr) return -1;
        if (obj_toggle_flat(obj, &rect) == 0) refresh(&rect, obj->elevation);
        anim_step_finished(s, false);
        return 0;
    case kAnimStepSetFid:
        if (obj == nullptr) return -1;
        // Standing art also puts the object back on its hex with offsets of 0. Other art leaves
        // the offsets as they are, so an object can change its look in the middle of a move.
        if (fid_animation(step.value) == kAnimStand) {
            anim_set_rotation_and_fid(obj, rotation_of(obj), step.value);
        } else {
            obj_get_rect(obj, &rect);
            Rect after;
            obj_set_fid(obj, step.value, nullptr);
            obj_set_frame(obj, 0, nullptr);
            obj_get_rect(obj, &after);
            rect_union(&rect, &after, &rect);
            refresh(&rect, obj->elevation);
        }
        anim_step_finished(s, false);
        return 0;
    case kAnimStepSetLight:
        if (obj == nullptr) return -1;
        // Changes the radius alone and hands the present intensity back.
        if (obj_set_light(obj, step.value, obj->light_intensity, &rect) == 0) refresh(&rect, obj->elevation);
        anim_step_finished(s, false);
        return 0;
    case kAnimStepSetOutline:
        if (obj == nullptr) return -1;
        if ((step.value ? obj_turn_on_outline(obj, &rect) : obj_turn_off_outline(obj, &rect)) == 0) {
            refresh(&rect, obj->elevation);
        }
        anim_step_finished(s, false);
        return 0;
    case kAnimStepStartSequence: {
        const int other = step.value;
        if (!slot_valid(other)) return -1;
        if (!slot_running(other)) {
            // Reached before the sequence it starts was registered (the steps
            // before it took no time): that sequence starts as soon as it is,
            // instead of waiting for a start that has passed.
            g_sequences[other].flags &= static_cast<uint8_t>(~kAnimSeqWaiting);
            anim_step_finished(s, false);
            return 0;
        }
        // The other sequence must be registered and not yet launched. If it is under way already,
        // this step fails and its own sequence ends.
        if ((g_sequences[other].flags & kAnimSeqWaiting) == 0 || g_sequences[other].finished != -1) {
            return -1;
        }
        g_sequences[other].flags &= static_cast<uint8_t>(~kAnimSeqWaiting);
        // Raises finished from -1 to 0 and runs the other sequence. run is true here because no
        // loop is working on that slot yet.
        anim_step_finished(other, true);
        anim_step_finished(s, false);
        return 0;
    }
    case kAnimStepNothing:
        anim_step_finished(s, false);
        return 0;
    default:
        return -1;
    }
}

// Starts steps until one has to wait. When all earlier steps are done, the next starts whatever
// its delay. While one is still playing, a negative delay waits for it, 0 starts alongside it, and
// a positive one counts down by one per call. With a delay of 2, two calls count it down to 0 and
// the third starts the step, unless the earlier steps finish sooner.
int anim_run_sequence(int s) {
    while (slot_running(s)) {
        AnimSequence& seq = g_sequences[s];
        if (seq.started >= seq.count) return 0;
        AnimStep& next = seq.steps[seq.started];
        if (seq.started > seq.finished) {
            if (next.delay < 0) return 0;
            if (next.delay > 0) {
                --next.delay;
                return 0;
            }
        }
        const unsigned int serial = g_serial[s];
        // Raised before the step starts, so that if the step ends the sequence it already counts
        // as started, and an "always" call is not made a second time by the cleanup.
        ++seq.started;
        if (start_step(s, next) == -1) {
            // The step may have ended this sequence already, and a new one may have taken the
            // slot; that one must not be ended in its place.
            if (slot_running(s) && g_serial[s] == serial) anim_end_sequence(s);
            return -1;
        }
        // The slot now belongs to another sequence, which is run by its own callers. Going on here
        // would start its steps out of turn.
        if (g_serial[s] != serial) return 0;
    }
    return 0;
}

// Counts one step as finished and ends the sequence after the last. run is true for callers
// outside the loop of anim_run_sequence, such as movers; within the loop it would only nest
// another one.
void anim_step_finished(int s, bool run) {
    if (!slot_running(s)) return;
    AnimSequence& seq = g_sequences[s];
    ++seq.finished;
    if (seq.finished >= seq.count) {
        anim_end_sequence(s);
    } else if (run) {
        anim_run_sequence(s);
    }
}

// The one way a running sequence ends, whether it is complete, failed, superseded or stopped. The
// order matters: stop the movers, make the remaining calls, restore the critters, free the slot,
// tell combat, and destroy objects last.
void anim_end_sequence(int s) {
    if (!slot_running(s) || g_ending[s]) return;
    g_ending[s] = true;
    AnimSequence& seq = g_sequences[s];

    // Marked directly instead of through mover_finish, which would report steps to the sequence
    // that is ending.
    for (int i = 0; i < g_mover_count; ++i) {
        if (g_movers[i].sequence == s) g_movers[i].position = kAnimMoverFinished;
    }

    // Objects that go with the sequence are destroyed only once nothing
    // below can touch them any more.
    Object* doomed[kAnimStepCount];
    int doomed_count = 0;
    auto is_doomed = [&](const Object* obj) {
        for (int i = 0; i < doomed_count; ++i) {
            if (doomed[i] == obj) return true;
        }
        return false;
    };
    for (int i = 0; i < seq.count; ++i) {
        const AnimStep& step = seq.steps[i];
        // A hide step condemns its object once it has been carried out, or in any case when it was
        // registered as "always". Objects are listed once each, because a second obj_destroy would
        // get a pointer to an object already gone.
        if (step.kind == kAnimStepHide && step.object != nullptr && (i < seq.finished || step.always) &&
            !is_doomed(step.object)) {
            doomed[doomed_count++] = step.object;
        }
    }

    for (int i = 0; i < seq.count; ++i) {
        AnimStep& step = seq.steps[i];
        if (step.lock != nullptr) {
            art_unlock(step.lock);
            step.lock = nullptr;
        }
        // Just the calls not yet started are left to deal with: "always" calls are made now, the
        // rest are skipped. A started sound step has already passed its sound on for playing, so
        // only the sounds of skipped steps are deleted here.
        if (!is_call(step) || i < seq.started) continue;
        if (step.always) {
            if (step.kind == kAnimStepCall) {
                step.call(step.a, step.b);
            } else {
                step.call_with_data(step.a, step.b, step.data);
            }
        } else if (step.sound != nullptr) {
            gsound_delete_sfx(step.sound);
        }
        step.sound = nullptr;
    }

    // Handles each critter once, at the first step that names it. Critters this sequence has
    // hidden are left alone, since putting them back on the standing art serves no purpose.
    for (int i = 0; i < seq.count; ++i) {
        Object* obj = seq.steps[i].object;
        if (is_call(seq.steps[i]) || !is_critter(obj) || is_doomed(obj)) continue;
        bool seen = false;
        bool hidden = false;
        for (int j = 0; j < seq.count; ++j) {
            const AnimStep& other = seq.steps[j];
            if (is_call(other) || other.object != obj) continue;
            if (j < i) seen = true;
            if (j < seq.finished && (other.kind == kAnimStepHide || other.kind == kAnimStepAnimateAndHide)) {
                hidden = true;
            }
        }
        if (seen || hidden) continue;
        movers_of_object_finished(obj);
        // An interrupted walk or attack would otherwise leave the critter between hexes in the
        // middle of a frame. Sequences that asked to keep the pose, such as those whose last frame
        // should stay, and critters lying down are spared.
        if ((seq.flags & kAnimSeqKeepPose) == 0 && !critter_is_lying_down(obj)) {
            anim_set_rotation_and_fid(obj, rotation_of(obj), -1);
        }
    }

    // The sequences this one was still to start: they end with it (their
    // end work runs and a fight hears of them), and a slot only reserved for
    // one starts it as soon as it is registered. Left waiting, they would
    // never start and never end.
    int orphans[kAnimStepCount];
    int orphan_count = 0;
    for (int i = seq.started < 0 ? 0 : seq.started; i < seq.count; ++i) {
        const AnimStep& step = seq.steps[i];
        // The search begins at started, so start steps already carried out are passed over: their
        // sequences run on their own by now.
        if (step.kind != kAnimStepStartSequence || !slot_valid(step.value) || step.value == s) continue;
        AnimSequence& other = g_sequences[step.value];
        if ((other.flags & kAnimSeqWaiting) == 0) continue;
        other.flags &= static_cast<uint8_t>(~kAnimSeqWaiting);
        if (slot_running(step.value)) orphans[orphan_count++] = step.value;
    }

    // Read before the flags are cleared. The slot is freed before combat hears of the end, because
    // combat may register something new at once, possibly in this very slot. For the same reason
    // seq is not used after this point.
    const bool report = (seq.flags & kAnimSeqReportToCombat) != 0;
    seq.finished = -1;
    seq.started = kSlotFree;
    // A slot ended within a tick stays blocked until the tick is over, as its finished movers
    // still carry its number in the table.
    seq.flags = g_in_tick ? kAnimSeqEndedThisTick : 0;
    g_ending[s] = false;
    if (report) combat_sequence_finished(nullptr);
    for (int i = 0; i < orphan_count; ++i) anim_end_sequence(orphans[i]);

    for (int i = 0; i < doomed_count; ++i) {
        Rect rect;
        // Read first, because the object cannot be asked once it is destroyed.
        const int elevation = doomed[i]->elevation;
        if (obj_destroy(doomed[i], &rect) == 0) refresh(&rect, elevation);
    }
}

// ---- Registration ----

void abort_registration() {
    for (AnimSequence& seq : g_sequences) seq.flags &= static_cast<uint8_t>(~kAnimSeqRegistering);
    if (g_registering != -1) {
        AnimSequence& seq = g_sequences[g_registering];
        for (int i = 0; i < g_registered_steps; ++i) {
            AnimStep& step = seq.steps[i];
            // Only the slots this registration reserved give up their wait:
            // a sequence registered before, waiting for another's start
            // step, would never be started and never end, and a fight that
            // waits for the sequences it was told of would wait for ever.
            if (step.kind == kAnimStepStartSequence && slot_valid(step.value) && !slot_running(step.value)) {
                g_sequences[step.value].flags &= static_cast<uint8_t>(~kAnimSeqWaiting);
            }
            if (step.lock != nullptr) art_unlock(step.lock);
            step.lock = nullptr;
            if (step.sound != nullptr) gsound_delete_sfx(step.sound);
            step.sound = nullptr;
        }
        // A later sequence in this slot starts from clean flags, not from
        // the pose or supersession bits of the one given up.
        seq.flags = 0;
    }
    g_registering = -1;
    g_registered_steps = 0;
}

// Ends a registration call that failed. The whole sequence is given up, so callers may simply
// return; a later anim_end finds nothing open and returns -1.
int fail() {
    abort_registration();
    return -1;
}

// The slot a begin with these flags would take, or -1.
int choose_slot(int flags) {
    int busy_unreserved = 0;
    int chosen = -1;
    for (int i = 0; i < kAnimSequenceCount; ++i) {
        const AnimSequence& seq = g_sequences[i];
        const bool busy = seq.started != kSlotFree || (seq.flags & (kAnimSeqRegistering | kAnimSeqEndedThisTick)) != 0;
        if (busy) {
            if ((seq.flags & kAnimSeqReserved) == 0) ++busy_unreserved;
            continue;
        }
        if (chosen != -1) continue;
        if ((flags & kAnimBeginNoWaitingSlot) != 0 && (seq.flags & kAnimSeqWaiting) != 0) continue;
        chosen = i;
    }
    if ((flags & kAnimBeginReserved) != 0) {
        if (chosen == -1) debug_printf("Unable to begin reserved animation!\n");
        return chosen;
    }
    if (chosen == -1 || busy_unreserved >= kAnimUnreservedMax) return -1;
    return chosen;
}

// kAnimBeginNoWaitingSlot has no counterpart here, since it matters for the choice of slot alone.
uint8_t slot_flags_for(int flags) {
    uint8_t bits = 0;
    if ((flags & kAnimBeginReserved) != 0) bits |= kAnimSeqReserved;
    if ((flags & kAnimBeginSupersedable) != 0) bits |= kAnimSeqSupersedable;
    if ((flags & kAnimBeginKeepPose) != 0) bits |= kAnimSeqKeepPose;
    return bits;
}

// Makes sure that a step can be added and that the object is free for it. A running sequence that
// names the object is ended if it may be superseded, otherwise the step is refused. This keeps an
// object from being pulled about by two sequences. A NULL object tests just for an open
// registration with room.
int anim_check_object(Object* obj) {
    if (g_registering == -1 || g_registered_steps >= kAnimStepCount) return -1;
    if (obj == nullptr) return 0;
    for (int i = 0; i < kAnimSequenceCount; ++i) {
        if (i == g_registering || !slot_running(i) || !names_object(g_sequences[i], obj)) continue;
        if ((g_sequences[i].flags & kAnimSeqSupersedable) == 0) return -1;
        anim_end_sequence(i);
    }
    return 0;
}

// The next step of the open sequence, cleared, after the object's check; NULL
// (the registration aborted) when the check fails.
AnimStep* next_step(Object* obj, int kind, int delay) {
    // Callers that get NULL return -1 without calling fail, as the registration is gone by then.
    if (anim_check_object(obj) != 0) {
        abort_registration();
        return nullptr;
    }
    AnimStep* step = &g_sequences[g_registering].steps[g_registered_steps];
    *step = AnimStep{};
    step->kind = kind;
    step->object = obj;
    step->tile = -1;
    step->value = -1;
    step->delay = delay;
    return step;
}

// Loads the art into the cache for the step: false when it cannot be had.
bool preload(int fid) {
    CacheEntry* handle = nullptr;
    if (art_lock(fid, &handle) == nullptr) return false;
    // Nothing stays locked: this proves at registration that the art exists, and the running step
    // locks it again when needed.
    art_unlock(handle);
    return true;
}

// Until this count goes up, a step filled in by next_step is not part of the sequence, and
// abort_registration will not release what it holds.
int commit() {
    ++g_registered_steps;
    return 0;
}

// The message with the name in place of its first "%s". The text comes from
// a file, so it is never used as a format.
// The message file's text is filled through the checked formatter: a text
// that does not take one name is shown as it stands.
std::string with_name(const char* text, const char* name) {
    char line[512];
    message_format(line, sizeof line, text != nullptr ? text : "", "s", name != nullptr ? name : "");
    return line;
}

// Decides between running and walking when the move is registered. Crippled legs, sneaking without
// the perk, missing running art or too heavy a load make it a walk.
bool may_run(Object* obj) {
    if (is_critter(obj) && (obj->data.critter.combat.damage_flags & kDamageCrippledLegs) != 0) return false;
    if (obj == obj_dude && critter_dude_flag_test(kDudeFlagSneaking) && perk_rank(obj_dude, kPerkSilentRunning) == 0) {
        return false;
    }
    if (!art_exists(art_for(obj, kAnimRun))) return false;
    if (critter_over_carry_weight(obj)) {
        // The message is shown for the party alone. The one for the player is printed as it is;
        // the other needs the critter's name filled in.
        if (partyMemberHasObject(obj)) {
            MessageListItem item = {};
            item.number = obj == obj_dude ? kMessageOverloadedPlayer : kMessageOverloadedOther;
            if (message_search(&misc_message_file, &item) == 1) {
                if (obj == obj_dude) {
                    monitor_print(item.text);
                } else {
                    monitor_print(with_name(item.text, critter_display_name(obj)).c_str());
                }
            }
        }
        return false;
    }
    return true;
}

// Shared by all walks and runs along a path. max_hexes limits the length, a negative value means
// no limit, and 0 is refused. Someone already at the goal gets success without a step, so a
// sequence with nothing else in it ends as soon as anim_end launches it.
int register_path_move(Object* obj, Object* target, int tile, int elevation, int max_hexes, int delay,
                       int animation) {
    if (anim_check_object(obj) != 0 || obj == nullptr) return fail();
    if (max_hexes == 0) return fail();
    const bool to_object = target != nullptr;
    if (to_object) {
        if (obj->tile == target->tile && obj->elevation == target->elevation) return 0;
    } else if (obj->tile == tile && obj->elevation == elevation) {
        return 0;
    }
    AnimStep* step = next_step(obj, to_object ? kAnimStepMoveToObject : kAnimStepMoveToTile, delay);
    if (step == nullptr) return -1;
    step->target = target;
    step->tile = to_object ? target->tile : tile;
    step->elevation = to_object ? target->elevation : elevation;
    step->animation = animation;
    step->value = max_hexes;
    if (!preload(art_for(obj, animation))) return fail();
    commit();
    // Turns the walker towards the target after arrival: the rotate step has a delay of -1 and so
    // waits for the walk to finish.
    if (to_object) return anim_register_rotate_to_tile(obj, target->tile);
    return 0;
}

int register_animation(Object* obj, int kind, int animation, int delay) {
    if (obj == nullptr) return fail();
    AnimStep* step = next_step(obj, kind, delay);
    if (step == nullptr) return -1;
    step->animation = animation;
    // Missing art is accepted for this one kind, because its step then just hides the object.
    if (!preload(art_for(obj, animation)) && kind != kAnimStepAnimateAndHide) return fail();
    return commit();
}

int register_plain(Object* obj, int kind, int value, int delay) {
    if (obj == nullptr) return fail();
    AnimStep* step = next_step(obj, kind, delay);
    if (step == nullptr) return -1;
    step->value = value;
    return commit();
}

// Takes one of the two function types; func wins if both are given. The step names no object, so
// the call keeps nobody busy and is not stopped by other sequences of the objects it gets.
int register_call(void* a, void* b, AnimCallFunc func, AnimCallDataFunc data_func, void* data, int always,
                  int delay) {
    if (func == nullptr && data_func == nullptr) return fail();
    AnimStep* step = next_step(nullptr, func != nullptr ? kAnimStepCall : kAnimStepCallWithData, delay);
    if (step == nullptr) return -1;
    step->a = a;
    step->b = b;
    step->call = func;
    step->call_with_data = data_func;
    step->data = data;
    step->always = always;
    return commit();
}

int play_sfx_step(void* sound, void*) { return gsound_play_sfx_callback(static_cast<Sound*>(sound)); }

// The standing art of the object's weapon for a rotation, and how far frame
// 0 of it lies from the hex.
int standing_art(Object* obj, int rotation, int* dx, int* dy) {
    *dx = 0;
    *dy = 0;
    const int weapon = fid_weapon(obj->fid);
    const int stand = fid_animation(obj->fid) == kAnimStandFacing ? kAnimStandFacing : kAnimStand;
    const int fid = art_id(fid_type(obj->fid), fid_index(obj->fid), stand, weapon, rotation + 1);
    if (weapon != 0) {
        // Armed, the stand art's first frame is where taking the weapon out
        // ends: the sum of that art's offsets from the unarmed stance.
        const int take_out = art_id(fid_type(obj->fid), fid_index(obj->fid), kAnimTakeOutWeapon, weapon, rotation + 1);
        CacheEntry* handle = nullptr;
        Art* art = art_lock(take_out, &handle);
        if (art != nullptr) {
            const int frames = art_frame_count(art);
            for (int f = 0; f < frames; ++f) {
                int x = 0, y = 0;
                art_frame_offset(art, f, rotation, &x, &y);
                *dx += x;
                *dy += y;
            }
            art_unlock(handle);
        }
        const int unarmed = art_id(fid_type(obj->fid), fid_index(obj->fid), kAnimStand, 0, rotation + 1);
        art = art_lock(unarmed, &handle);
        if (art != nullptr) {
            int x = 0, y = 0;
            art_frame_rotation_shift(art, rotation, &x, &y);
            *dx += x;
            *dy += y;
            art_unlock(handle);
        }
    }
    return fid;
}

// ---- Tick work ----

void path_step(AnimMover* m) {
    Object* obj = m->object;
    if (m->position == kAnimMoverNotStarted) {
        obj_move_to_tile(obj, obj->tile, obj->elevation, nullptr);
        obj_set_fid(obj, m->fid, nullptr);
        obj_set_frame(obj, 0, nullptr);
        obj_set_rotation(obj, m->directions[0], nullptr);
        m->position = 0;
    } else {
        obj_inc_frame(obj, nullptr);
    }
    Rect rect;
    obj_get_rect(obj, &rect);
    int dx = 0, dy = 0;
    frame_offset(obj->fid, obj->frame, rotation_of(obj), &dx, &dy);
    obj_offset_by(obj, dx, dy, nullptr);

    const int dir = m->directions[m->position];
    const int cx = tile_dir_x[dir];
    const int cy = tile_dir_y[dir];
    // Reaching the distance on one axis is enough. An axis with distance 0 is left out, or an
    // offset of 0 would count as having arrived on the first frame.
    const bool reached = (cx != 0 && (cx > 0 ? obj->x_offset >= cx : obj->x_offset <= cx)) ||
                         (cy != 0 && (cy > 0 ? obj->y_offset >= cy : obj->y_offset <= cy));
    if (!reached) {
        Rect after;
        obj_get_rect(obj, &after);
        rect_union(&rect, &after, &rect);
        refresh(&rect, obj->elevation);
        return;
    }

    // What the frame went beyond the hex: with cx 16 and an x_offset of 18, 2 is carried over. It
    // has to be taken before the move to the next hex changes the offsets.
    const int over_x = obj->x_offset - cx;
    const int over_y = obj->y_offset - cy;
    const int next = tile_step_in_direction(obj->tile, dir, 1);
    Object* blocker = obj_blocking_at(obj, next, obj->elevation);
    if (blocker != nullptr) {
        // A door is opened and the walker goes on into its hex in this same tick. Anything else
        // calls for a new path from the present hex.
        if (anim_can_open_door(obj, blocker)) {
            obj_operate_door(obj, blocker, 0);
        } else {
            const int length = anim_find_path(obj, obj->tile, m->goal_tile, m->directions, 1);
            if (length == 0) {
                refresh(&rect, obj->elevation);
                // Without a way round, the walk counts as finished, not failed, so the steps after
                // it still run from where the walker stands.
                mover_finish(m);
                return;
            }
            m->length = length;
            // The new path starts at the walker's own hex, so its place, frame and direction are
            // set back before the next tick.
            m->position = 0;
            obj_move_to_tile(obj, obj->tile, obj->elevation, nullptr);
            obj_set_frame(obj, 0, nullptr);
            obj_set_rotation(obj, m->directions[0], nullptr);
            Rect after;
            obj_get_rect(obj, &after);
            rect_union(&rect, &after, &rect);
            refresh(&rect, obj->elevation);
            return;
        }
    }

    obj_move_to_tile(obj, next, obj->elevation, nullptr);
    scr_trigger_spatial_scripts(obj, next, obj->elevation);
    // A spatial script may have ended this walk (a hit stops a walker) or
    // destroyed the walker: the mover is finished then, and neither it nor
    // the object is this step's any more.
    if (m->position == kAnimMoverFinished) return;
    bool stop = false;
    if ((combat_state & 1) != 0 && is_critter(obj)) {
        // Free movement is spent first. With 2 free, a cost of 3 and 5 action points, free
        // movement drops to 0 and the remaining 1 leaves 4 points.
        int cost = critter_move_cost(obj, 1);
        if (combat_free_move >= cost) {
            combat_free_move -= cost;
            cost = 0;
        } else {
            cost -= combat_free_move;
            combat_free_move = 0;
        }
        int& ap = obj->data.critter.combat.action_points;
        ap = ap > cost ? ap - cost : 0;
        if (obj == obj_dude) intface_update_action_points(ap, combat_free_move);
        // The walk ends here with both used up, even if the path has hexes left.
        stop = ap == 0 && combat_free_move == 0;
    }

    ++m->position;
    if (stop || m->position >= m->length) {
        Rect after;
        obj_get_rect(obj, &after);
        rect_union(&rect, &after, &rect);
        refresh(&rect, obj->elevation);
        mover_finish(m);
        return;
    }
    obj_set_rotation(obj, m->directions[m->position], nullptr);
    // Sets the offset on the new hex to exactly the surplus, so that the walk looks even across
    // hex borders.
    obj_offset_by(obj, over_x - obj->x_offset, over_y - obj->y_offset, nullptr);
    Rect after;
    obj_get_rect(obj, &after);
    rect_union(&rect, &after, &rect);
    refresh(&rect, obj->elevation);
}

// Advances a straight move by one point and, unless the art is kept, by one frame. A play-once
// move stops at its last frame and finishes when both points and frames are through; others finish
// with their last point.
void straight_step(AnimMover* m) {
    Object* obj = m->object;
    Rect rect;
    obj_get_rect(obj, &rect);
    // Kept because the move below can change the elevation. For the same reason the old and new
    // areas are redrawn separately and not joined into one rectangle.
    const int elevation = obj->elevation;
    if (m->position == kAnimMoverNotStarted) {
        obj_set_fid(obj, m->fid, nullptr);
        m->position = 0;
    }
    const int last_frame = frame_count_of(obj->fid) - 1;
    if ((m->flags & kAnimMoverKeepArt) == 0) {
        if ((m->flags & kAnimMoverPlayOnce) == 0 || obj->frame < last_frame) obj_inc_frame(obj, nullptr);
    }
    // When the points run out before a play-once animation does, the object stays at the end of
    // its path while the remaining frames play.
    if (m->position < m->length) {
        const PathPoint& p = m->points[m->position];
        obj_move_to_tile(obj, p.tile, p.elevation, nullptr);
        obj_offset_by(obj, p.x - obj->x_offset, p.y - obj->y_offset, nullptr);
        ++m->position;
    }
    Rect after;
    obj_get_rect(obj, &after);
    refresh(&rect, elevation);
    refresh(&after, obj->elevation);
    const bool frames_done = (m->flags & kAnimMoverPlayOnce) == 0 || obj->frame >= last_frame;
    if (m->position >= m->length && frames_done) mover_finish(m);
}

// Plays an animation in place, one frame per call. Position 0 marks the first call, where this
// animation takes over from the object's other ones.
void animation_step(AnimMover* m, int index) {
    Object* obj = m->object;
    if (m->position == 0) {
        // Finishes the object's other movers marked kAnimMoverNotStarted: moves that have not
        // begun, and animations past their first tick, which carry the same mark. Two movers would
        // otherwise keep swapping the object's art.
        for (int i = 0; i < g_mover_count; ++i) {
            AnimMover* other = &g_movers[i];
            if (i != index && other->object == obj && other->position == kAnimMoverNotStarted) mover_finish(other);
        }
        // Finishing the others may have ended the sequence this mover belongs to.
        if (m->position == kAnimMoverFinished) return;
        m->position = kAnimMoverNotStarted;
    }
    Rect rect;
    obj_get_rect(obj, &rect);
    const bool reverse = (m->flags & kAnimMoverReverse) != 0;
    const bool forever = (m->flags & kAnimMoverForever) != 0;
    const int rotation = rotation_of(obj);
    // The object does not show this art yet: switch to it and begin at its first frame, or the
    // last in reverse. The shift of the old art and the offset of the new frame are both added, so
    // the object does not jump. Art already showing goes on from its current frame instead.
    if (obj->fid != m->fid) {
        int sx = 0, sy = 0;
        CacheEntry* handle = nullptr;
        Art* art = art_lock(obj->fid, &handle);
        if (art != nullptr) {
            art_frame_rotation_shift(art, rotation, &sx, &sy);
            art_unlock(handle);
        }
        obj_set_fid(obj, m->fid, nullptr);
        const int frame = reverse ? frame_count_of(m->fid) - 1 : 0;
        obj_set_frame(obj, frame, nullptr);
        int fx = 0, fy = 0;
        frame_offset(m->fid, frame, rotation, &fx, &fy);
        obj_offset_by(obj, sx + fx, sy + fy, nullptr);
    } else if (!reverse) {
        const int last = frame_count_of(m->fid) - 1;
        // The end is noticed one tick after the last frame was shown, so that frame stays for its
        // full time: with 10 frames, the call that finds frame 9 finishes.
        if (obj->frame >= last && !forever) {
            refresh(&rect, obj->elevation);
            mover_finish(m);
            return;
        }
        obj_inc_frame(obj, nullptr);
        int fx = 0, fy = 0;
        frame_offset(m->fid, obj->frame, rotation, &fx, &fy);
        obj_offset_by(obj, fx, fy, nullptr);
    } else {
        if (obj->frame == 0 && !forever) {
            refresh(&rect, obj->elevation);
            mover_finish(m);
            return;
        }
        // Undoes the forward order. Forwards, going from frame 4 to 5 adds the offset of 5
        // afterwards; backwards, the offset of 5 is taken off before stepping to 4.
        int fx = 0, fy = 0;
        frame_offset(m->fid, obj->frame, rotation, &fx, &fy);
        obj_offset_by(obj, -fx, -fy, nullptr);
        obj_dec_frame(obj, nullptr);
    }
    Rect after;
    obj_get_rect(obj, &after);
    rect_union(&rect, &after, &rect);
    refresh(&rect, obj->elevation);
}

int player_target_tile() {
    int x = 0, y = 0;
    mouse_get_position(&x, &y);
    return tile_num_at_screen(x, y, map_elevation);
}

bool ctrl_held() {
    return keyboard_state[kScanLeftCtrl] != kKeyUp || keyboard_state[kScanRightCtrl] != kKeyUp;
}

// The target rules of a walk or a run, and the hexes it may take: false
// when the player may not go.
bool player_move_target(int action_points, int* tile) {
    if (obj_dude == nullptr) return false;
    *tile = player_target_tile();
    if (*tile == -1) return false;
    // Outside combat, with interrupt_walk set, the present sequence is ended so that the new order
    // takes effect at once. One that may not be interrupted goes on, and the result is not looked
    // at.
    if ((combat_state & 1) == 0) {
        int interrupt = 0;
        if (config_get_int(&game_config, "system", "interrupt_walk", &interrupt) == 1 && interrupt) {
            anim_clear_object(obj_dude);
        }
    } else if (action_points != -1 && ctrl_held()) {
        int hit_mode = 0, aimed = 0;
        if (intface_get_hit_mode(&hit_mode, &aimed) != -1) {
            if (action_points - item_use_ap_cost(obj_dude, hit_mode, aimed) <= 0) return false;
        }
    }
    return true;
}

}  // namespace

// ---- Lifecycle ----

int anim_init() {
    // Keeps anim_reset from ending sequences before its loop has marked the slots free, since
    // anything but kSlotFree in started passes for a running one.
    g_in_init = true;
    anim_reset();
    g_in_init = false;
    return 0;
}

void anim_reset() {
    // Ends the running sequences properly first, so their "always" calls are made and their
    // objects cleaned up before the table is wiped.
    if (!g_in_init) anim_stop_all();
    for (int i = 0; i < kAnimSequenceCount; ++i) {
        g_sequences[i].started = kSlotFree;
        g_sequences[i].finished = -1;
        g_sequences[i].count = 0;
        g_sequences[i].flags = 0;
        g_ending[i] = false;
    }
    g_registering = -1;
    g_registered_steps = 0;
    g_ending_all = false;
    movers_empty();
}

void anim_exit() { anim_stop_all(); }

void anim_stop_all() {
    g_ending_all = true;
    for (int i = 0; i < kAnimSequenceCount; ++i) anim_end_sequence(i);
    g_ending_all = false;
    movers_empty();
}

// ---- Registration ----

int anim_begin(int flags) {
    if (g_registering != -1 || g_ending_all) return -1;
    const int slot = choose_slot(flags);
    if (slot == -1) return -1;
    AnimSequence& seq = g_sequences[slot];
    // The bits are added, not assigned: a slot promised by anim_register_start_sequence already
    // carries kAnimSeqWaiting and must keep it, or anim_end would launch it at once.
    seq.flags |= static_cast<uint8_t>(kAnimSeqRegistering | slot_flags_for(flags));
    seq.count = 0;
    ++g_serial[slot];
    g_registering = slot;
    g_registered_steps = 0;
    return 0;
}

// Concerns anim_clear_object, which then refuses with -2. A sequence that is also supersedable
// still gives way to new registrations.
int anim_set_uninterruptible(int flag) {
    if (g_registering == -1 || flag == 0) return -1;
    g_sequences[g_registering].flags |= kAnimSeqUninterruptible;
    return 0;
}

void anim_abort_registration() { abort_registration(); }

// Closes the registration and launches the sequence, unless it waits for a start step. A return of
// 0 says that it was launched or is waiting: steps without duration, or a failing one, may have
// ended it before this returns.
int anim_end() {
    if (g_registering == -1) return -1;
    const int s = g_registering;
    AnimSequence& seq = g_sequences[s];
    seq.started = 0;
    seq.finished = -1;
    seq.count = g_registered_steps;
    seq.flags &= static_cast<uint8_t>(~kAnimSeqRegistering);
    if (seq.count > 0) seq.steps[0].delay = 0;
    // Combat is told before the first step runs, because a sequence that ends at once reports its
    // end right away, and the start has to come before it.
    if ((combat_state & 1) != 0) {
        combat_sequence_started(nullptr);
        seq.flags |= kAnimSeqReportToCombat;
    }
    // Closed before the launch, so that calls among the first steps can register sequences of
    // their own.
    g_registering = -1;
    g_registered_steps = 0;
    // Raises finished from -1 to 0. With no steps registered, that already ends the sequence.
    if ((seq.flags & kAnimSeqWaiting) == 0) anim_step_finished(s, true);
    return 0;
}

int anim_register_move_to_object(Object* obj, Object* target, int max_hexes, int delay) {
    if (target == nullptr) return fail();
    return register_path_move(obj, target, target->tile, target->elevation, max_hexes, delay, kAnimWalk);
}

int anim_register_run_to_object(Object* obj, Object* target, int max_hexes, int delay) {
    if (obj == nullptr || target == nullptr) return fail();
    const int animation = may_run(obj) ? kAnimRun : kAnimWalk;
    return register_path_move(obj, target, target->tile, target->elevation, max_hexes, delay, animation);
}

int anim_register_move_to_tile(Object* obj, int tile, int elevation, int max_hexes, int delay) {
    return register_path_move(obj, nullptr, tile, elevation, max_hexes, delay, kAnimWalk);
}

int anim_register_run_to_tile(Object* obj, int tile, int elevation, int max_hexes, int delay) {
    if (obj == nullptr) return fail();
    const int animation = may_run(obj) ? kAnimRun : kAnimWalk;
    return register_path_move(obj, nullptr, tile, elevation, max_hexes, delay, animation);
}

namespace {

int register_straight(Object* obj, int kind, int tile, int elevation, int animation, int delay) {
    if (obj == nullptr) return fail();
    AnimStep* step = next_step(obj, kind, delay);
    if (step == nullptr) return -1;
    step->tile = tile;
    step->elevation = elevation;
    step->animation = animation;
    // An animation of -1 keeps the present art, so there is nothing to load.
    if (animation != -1 && !preload(art_for(obj, animation))) return fail();
    return commit();
}

}  // namespace

int anim_register_move_straight_to_tile(Object* obj, int tile, int elevation, int animation, int delay) {
    return register_straight(obj, kAnimStepMoveStraight, tile, elevation, animation, delay);
}

int anim_register_move_straight_to_tile_once(Object* obj, int tile, int elevation, int animation,
                                             int delay) {
    return register_straight(obj, kAnimStepMoveStraightOnce, tile, elevation, animation, delay);
}

int anim_register_animate(Object* obj, int animation, int delay) {
    return register_animation(obj, kAnimStepAnimate, animation, delay);
}

int anim_register_animate_reverse(Object* obj, int animation, int delay) {
    return register_animation(obj, kAnimStepAnimateReverse, animation, delay);
}

int anim_register_animate_and_hide(Object* obj, int animation, int delay) {
    return register_animation(obj, kAnimStepAnimateAndHide, animation, delay);
}

int anim_register_animate_forever(Object* obj, int animation, int delay) {
    return register_animation(obj, kAnimStepAnimateForever, animation, delay);
}

int anim_register_rotate_to_tile(Object* obj, int tile) {
    if (obj == nullptr) return fail();
    // The delay of -1 holds the turn back until all steps before it are done.
    AnimStep* step = next_step(obj, kAnimStepRotateToTile, -1);
    if (step == nullptr) return -1;
    step->tile = tile;
    return commit();
}

int anim_register_rotate_clockwise(Object* obj) { return register_plain(obj, kAnimStepRotateClockwise, 0, -1); }

int anim_register_rotate_counter_clockwise(Object* obj) {
    return register_plain(obj, kAnimStepRotateCounterClockwise, 0, -1);
}

int anim_register_hide_object(Object* obj) { return register_plain(obj, kAnimStepHide, 0, -1); }

// As anim_register_hide_object, but the object is destroyed even when the sequence ends before
// reaching the step.
int anim_register_hide_object_always(Object* obj) {
    if (register_plain(obj, kAnimStepHide, 0, -1) != 0) return -1;
    g_sequences[g_registering].steps[g_registered_steps - 1].always = 1;
    return 0;
}

int anim_register_call(void* a, void* b, AnimCallFunc func, int delay) {
    return register_call(a, b, func, nullptr, nullptr, 0, delay);
}

int anim_register_call_always(void* a, void* b, AnimCallFunc func, int delay) {
    return register_call(a, b, func, nullptr, nullptr, 1, delay);
}

int anim_register_call_with_data(void* a, void* b, void* data, AnimCallDataFunc func, int delay) {
    if (func == nullptr) return fail();
    return register_call(a, b, nullptr, func, data, 0, delay);
}

int anim_register_set_object_flags(Object* obj, int flags, int delay) {
    return register_plain(obj, kAnimStepSetFlags, flags, delay);
}

int anim_register_clear_object_flags(Object* obj, int flags, int delay) {
    return register_plain(obj, kAnimStepClearFlags, flags, delay);
}

int anim_register_toggle_flat(Object* obj, int delay) { return register_plain(obj, kAnimStepToggleFlat, 0, delay); }

int anim_register_set_fid(Object* obj, int fid, int delay) { return register_plain(obj, kAnimStepSetFid, fid, delay); }

// Registers two steps, the sound and the animation. The caller's delay goes to the sound, and the
// animation's delay of 0 lets it start right along with it.
int anim_register_take_out_weapon(Object* critter, int weapon, int delay) {
    if (critter == nullptr) return fail();
    const char* name = gsound_build_char_sfx_name(critter, kAnimTakeOutWeapon, weapon);
    if (anim_register_play_sfx(critter, name, delay) != 0) return -1;
    AnimStep* step = next_step(critter, kAnimStepTakeOutWeapon, 0);
    if (step == nullptr) return -1;
    step->animation = kAnimTakeOutWeapon;
    step->value = weapon;
    if (!preload(art_for(critter, kAnimTakeOutWeapon, weapon))) return fail();
    return commit();
}

int anim_register_set_light(Object* obj, int radius, int delay) {
    return register_plain(obj, kAnimStepSetLight, radius, delay);
}

int anim_register_change_elevation(Object* obj, Object* stairs, int delay) {
    if (obj == nullptr || stairs == nullptr) return fail();
    int tile = 0, elevation = 0, animation = 0;
    // On the same elevation as the stairs the way leads up, otherwise down. With stairs at tile
    // 1000 on elevation 0, a critter on 0 goes to tile 1004 on 1, and one on 1 goes to tile 1200
    // on 0.
    if (obj->elevation == stairs->elevation) {
        tile = stairs->tile + 4;
        elevation = stairs->elevation + 1;
        animation = kAnimUpStairs;
    } else {
        tile = stairs->tile + 200;
        elevation = stairs->elevation;
        animation = kAnimDownStairs;
    }
    if (obj->tile == tile && obj->elevation == elevation) return 0;
    AnimStep* step = next_step(obj, kAnimStepChangeElevation, delay);
    if (step == nullptr) return -1;
    step->tile = tile;
    step->elevation = elevation;
    step->animation = animation;
    if (!preload(art_for(obj, animation))) return fail();
    return commit();
}

int anim_register_fall(Object* obj, int delay) {
    if (obj == nullptr) return fail();
    AnimStep* step = next_step(obj, kAnimStepFall, delay);
    if (step == nullptr) return -1;
    step->animation = kAnimFall;
    if (!preload(art_for(obj, kAnimFall))) return fail();
    return commit();
}

int anim_register_set_outline(Object* obj, int on, int delay) {
    return register_plain(obj, kAnimStepSetOutline, on, delay);
}

// Reserves a free slot now and adds a step that launches whatever is registered there. anim_begin
// also takes the lowest free slot, so the sequence to be started should be registered right after
// this one.
int anim_register_start_sequence(int flags, int delay) {
    if (anim_check_object(nullptr) != 0) return fail();
    const int slot = choose_slot(flags | kAnimBeginNoWaitingSlot);
    // This return leaves the registration open, so the caller still has to end or abort it.
    if (slot == -1 || slot == g_registering) return -1;
    AnimStep* step = next_step(nullptr, kAnimStepStartSequence, delay);
    if (step == nullptr) return -1;
    step->value = slot;
    // Marked after next_step has succeeded: a step that was never committed would not have its
    // promise taken back by abort_registration.
    g_sequences[slot].flags |= static_cast<uint8_t>(kAnimSeqWaiting | slot_flags_for(flags));
    return commit();
}

// A sound that cannot be loaded becomes a step that does nothing, so missing sounds do not spoil
// the sequence. The volume is worked out at registration, from where the object is then.
int anim_register_play_sfx(Object* obj, const char* name, int delay) {
    Sound* sound = nullptr;
    if (name != nullptr) sound = gsound_load_sfx_volume(name, obj, gsound_compute_relative_volume(obj));
    AnimStep* step = next_step(nullptr, sound != nullptr ? kAnimStepCall : kAnimStepNothing, delay);
    if (step == nullptr) {
        // The sound is not attached to a step yet, so nobody else would delete it.
        if (sound != nullptr) gsound_delete_sfx(sound);
        return -1;
    }
    // The effect is the object's, not a step on it: it neither makes the
    // object busy nor holds it against other sequences.
    step->object = nullptr;
    if (sound != nullptr) {
        step->a = sound;
        step->call = play_sfx_step;
        // Remembered separately from the argument a, so that the sound can be deleted if the step
        // never gets to play it.
        step->sound = sound;
    }
    return commit();
}

// ---- Queries and control ----

int anim_clear_object(Object* obj) {
    if (obj == nullptr) return -1;
    for (int i = 0; i < kAnimSequenceCount; ++i) {
        if (!slot_running(i) || i == g_registering || !names_object(g_sequences[i], obj)) continue;
        if ((g_sequences[i].flags & kAnimSeqUninterruptible) != 0) return -2;
        anim_end_sequence(i);
        return 0;
    }
    return -1;
}

int anim_busy(Object* obj) {
    if (obj == nullptr) return 0;
    if (g_registering != -1 && g_registered_steps >= kAnimStepCount) return 0;
    for (int i = 0; i < kAnimSequenceCount; ++i) {
        if (i == g_registering || !slot_running(i)) continue;
        const AnimSequence& seq = g_sequences[i];
        if (!names_object(seq, obj)) continue;
        // A sequence that is nothing but a standing animation, such as those of
        // anim_idle_critters_tick, does not make a critter busy.
        if (seq.count == 1 && seq.steps[0].kind == kAnimStepAnimate && seq.steps[0].animation == kAnimStand) continue;
        return -1;
    }
    return 0;
}

// ---- Movement ----

int anim_player_walk_to_mouse_tile(int action_points) {
    int tile = -1;
    if (!player_move_target(action_points, &tile)) return -1;
    if (tile == g_last_walk_tile) return anim_player_run_to_mouse_tile(action_points);
    g_last_walk_tile = tile;
    if (anim_begin(kAnimBeginReserved) != 0) return -1;
    if (anim_register_move_to_tile(obj_dude, tile, obj_dude->elevation, action_points, 0) != 0) return -1;
    return anim_end();
}

int anim_player_run_to_mouse_tile(int action_points) {
    int tile = -1;
    if (!player_move_target(action_points, &tile)) return -1;
    // Has to come before the registration: may_run refuses a player who sneaks without the perk,
    // so the run would turn into a walk.
    if (!perk_rank(obj_dude, kPerkSilentRunning)) critter_dude_flag_clear(kDudeFlagSneaking);
    if (anim_begin(kAnimBeginReserved) != 0) return -1;
    if (anim_register_run_to_tile(obj_dude, tile, obj_dude->elevation, action_points, 0) != 0) return -1;
    return anim_end();
}

// Turns the object and sets its art on frame 0, redrawing where it was and where it is now. A fid
// of -1 picks the standing art for the weapon in hand with its offsets; any other fid is placed
// with offsets of 0.
void anim_set_rotation_and_fid(Object* obj, int rotation, int fid) {
    if (obj == nullptr) return;
    Rect rect;
    obj_get_rect(obj, &rect);
    if (obj_set_rotation(obj, rotation, nullptr) != 0) return;
    int dx = 0, dy = 0;
    if (fid == -1) {
        fid = standing_art(obj, rotation_of(obj), &dx, &dy);
    }
    obj_set_fid(obj, fid, nullptr);
    obj_move_to_tile(obj, obj->tile, obj->elevation, nullptr);
    obj_set_frame(obj, 0, nullptr);
    // Takes off the present offset, so the object ends at exactly dx, dy no matter where a stopped
    // animation left it.
    obj_offset_by(obj, dx - obj->x_offset, dy - obj->y_offset, nullptr);
    Rect after;
    obj_get_rect(obj, &after);
    rect_union(&rect, &after, &rect);
    refresh(&rect, obj->elevation);
}

int anim_stand_up(Object* critter) {
    if (critter == nullptr) return -1;
    if (anim_begin(kAnimBeginReserved) != 0) return -1;
    // Any art other than lying on the front gets the animation for rising from the back.
    const int animation = fid_animation(critter->fid) == kAnimLyingFront ? kAnimStandUpFromFront : kAnimStandUpFromBack;
    if (anim_register_animate(critter, animation, 0) != 0) return -1;
    // Up before the sequence starts: a stand-up that cannot start ends at
    // once, and in a fight its end reports back to the fight, which would
    // find the critter still down and stand it up again, without end.
    critter->data.critter.combat.damage_flags &= ~kDamageKnockedDown;
    return anim_end();
}

// Milliseconds per frame, from the art's frame rate, or 100 for art that cannot be loaded. In
// combat, walking is sped up by the combat_speed preference, for the player just when
// player_speedup is 1. A rate of 10 with a speed of 50 gives 1000 / 60 = 16 ms.
unsigned int anim_frame_time(Object* obj, int fid) {
    int rate = 10;
    CacheEntry* handle = nullptr;
    Art* art = art_lock(fid, &handle);
    if (art != nullptr) {
        rate = art_frame_fps(art);
        art_unlock(handle);
    }
    if ((combat_state & 1) != 0 && fid_animation(fid) == kAnimWalk) {
        int speedup = 0;
        config_get_int(&game_config, "preferences", "player_speedup", &speedup);
        if (obj != obj_dude || speedup == 1) {
            int speed = 0;
            config_get_int(&game_config, "preferences", "combat_speed", &speed);
            // The preference is a slider of 0-50; anything else in the file
            // would stall or reverse the clock.
            if (speed < 0) speed = 0;
            if (speed > kCombatSpeedMax) speed = kCombatSpeedMax;
            rate += speed;
        }
    }
    if (rate < 1) rate = 1;
    return 1000u / static_cast<unsigned int>(rate);
}

// Advances the movers that are due, then packs the table. Without movers there is nothing to do,
// since waiting steps are moved on by movers or by other sequences.
void anim_tick() {
    if (g_mover_count == 0) return;
    g_in_tick = true;
    const unsigned int now = timer_get_ticks();
    // The count is read anew each time round, so movers added by steps that start during the tick
    // are visited in the same pass.
    for (int i = 0; i < g_mover_count; ++i) {
        AnimMover* m = &g_movers[i];
        if (m->position == kAnimMoverFinished) continue;
        if (timer_elapsed_between(now, m->last_time) < m->frame_time) continue;
        m->last_time = now;
        // Runs the sequence before the mover's own frame: this is where positive delays of coming
        // steps count down, so such a delay is measured in mover ticks, not in milliseconds.
        anim_run_sequence(m->sequence);
        // The sequence's steps may have ended it, or everything.
        if (m->position == kAnimMoverFinished) continue;
        if (m->length == 0 && (m->flags & kAnimMoverStraight) == 0) {
            animation_step(m, i);
        } else if ((m->flags & kAnimMoverStraight) != 0) {
            straight_step(m);
        } else {
            path_step(m);
        }
    }
    g_in_tick = false;
    // With the walk through the table over, the slots that ended during it can be taken again.
    for (AnimSequence& seq : g_sequences) seq.flags &= static_cast<uint8_t>(~kAnimSeqEndedThisTick);
    // Closes the gaps and keeps the order. Pointers to movers obtained earlier are no longer good
    // after this.
    int kept = 0;
    for (int i = 0; i < g_mover_count; ++i) {
        if (g_movers[i].position == kAnimMoverFinished) continue;
        if (kept != i) g_movers[kept] = g_movers[i];
        ++kept;
    }
    g_mover_count = kept;
}

// Now and then lets one standing critter on the screen play its standing animation. Does nothing
// in combat, with the player hidden, during a recording or its playback, or before the current
// pause is over.
void anim_idle_critters_tick() {
    if (game_loop_exit != 0 || (combat_state & 1) != 0 || obj_dude == nullptr) return;
    const int vcr = vcr_get_state();
    if (vcr == kVcrRecording || vcr == kVcrPlaying) return;
    if ((obj_dude->flags & kObjectHidden) != 0) return;
    if (timer_elapsed_since(g_last_idle_time) < g_idle_pause) return;
    g_last_idle_time = timer_get_ticks();

    Object* candidates[kIdleCandidateMax];
    int count = 0;
    const int map = map_get_current_index();
    // Collects living, visible critters in their standing art whose rectangle meets the map
    // window. The scan stops once the list is full.
    for (Object* obj = obj_find_first_at_elevation(obj_dude->elevation); obj != nullptr && count < kIdleCandidateMax;
         obj = obj_find_next_at_elevation()) {
        if (!is_critter(obj) || (obj->flags & kObjectHidden) != 0) continue;
        if (fid_animation(obj->fid) != kAnimStand) continue;
        if ((obj->data.critter.combat.damage_flags & kDamageDead) != 0) continue;
        if (map == kIdleSkippedMap && obj->pid == kIdleSkippedPid) continue;
        Rect rect, on_screen;
        obj_get_rect(obj, &rect);
        if (rect_intersect(&rect, &map_window_rect, &on_screen) != 0) continue;
        candidates[count++] = obj;
    }

    if (count > 0) {
        Object* obj = candidates[roll_random_range(0, count - 1)];
        // Supersedable, so a real action registered for the critter ends this one instead of being
        // refused.
        if (anim_begin(kAnimBeginSupersedable | 0x1) == 0) {
            bool sound = obj == obj_dude;
            if (!sound) {
                char base[kArtNameSize] = {};
                if (art_get_base_name(fid_type(obj->fid), fid_index(obj->fid), base) == 0 &&
                    (base[0] == 'm' || base[0] == 'M')) {
                    // With a perception of 5, critters up to 10 hexes away are heard. The player's
                    // own sound does not depend on this.
                    sound = 2 * stat_value(obj_dude, kStatPerception) >= obj_distance(obj, obj_dude);
                }
            }
            bool ok = true;
            if (sound) ok = anim_register_play_sfx(obj, gsound_build_char_sfx_name(obj, kAnimStand, 0), 0) == 0;
            // If the sound step failed, the registration is already gone, so the animation is not
            // tried.
            if (ok && anim_register_animate(obj, kAnimStand, 0) == 0) anim_end();
        }
        // More critters in view mean shorter pauses, between 1 and 7 seconds plus up to 3 at
        // random. One critter gives 20, cut to 7; four give 5; twenty-five give 0, raised to 1.
        int pause = 20 / count;
        if (pause < 1) pause = 1;
        if (pause > 7) pause = 7;
        g_idle_pause = static_cast<unsigned int>(pause * 1000 + roll_random_range(0, 3000));
    } else {
        // With nobody in view, the longest base pause applies, so an empty screen is not searched
        // more often than needed.
        g_idle_pause = static_cast<unsigned int>(7 * 1000 + roll_random_range(0, 3000));
    }
}

// ---- For tests ----

const AnimSequence* anim_sequence(int index) { return slot_valid(index) ? &g_sequences[index] : nullptr; }

// The pointer is good until the next tick packs the table, after which the same index may hold
// another mover.
const AnimMover* anim_mover(int index) {
    return index >= 0 && index < g_mover_count ? &g_movers[index] : nullptr;
}

int anim_mover_count() { return g_mover_count; }

unsigned int anim_idle_pause() { return g_idle_pause; }
