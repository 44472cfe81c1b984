// Animation sequences and movement: the 32 sequences of registered steps and
// their interpreter, the hex and straight-line path finders, the 24 movers
// that walk and animate objects frame by frame, the animation tick that
// drives them, the player's walking to the mouse, idle animations of
// bystanders and the standing pose. Owns the sequence and mover tables and
// the path finder's work tables; objects stay game/object's.
#pragma once

#include <cstdint>

struct CacheEntry;
struct Object;
struct Sound;

enum {
    kAnimSequenceCount = 32,
    kAnimStepCount = 55,
    kAnimMoverCount = 24,
    kAnimPathMax = 800,
    kAnimPointMax = 200,
    kAnimPathListSize = 2000,
    // Busy sequences that were not begun reserved, beyond which only reserved
    // ones may begin.
    kAnimUnreservedMax = 20,
};

// Flags of anim_begin.
enum {
    kAnimBeginReserved = 0x2,
    kAnimBeginKeepPose = 0x4,
    kAnimBeginNoWaitingSlot = 0x100,
    kAnimBeginSupersedable = 0x200,
};

// Step kinds.
enum {
    kAnimStepMoveToObject = 0,
    kAnimStepMoveToTile = 1,
    kAnimStepMoveStraight = 2,
    kAnimStepMoveStraightOnce = 3,
    kAnimStepAnimate = 4,
    kAnimStepAnimateReverse = 5,
    kAnimStepAnimateAndHide = 6,
    kAnimStepRotateToTile = 7,
    kAnimStepRotateClockwise = 8,
    kAnimStepRotateCounterClockwise = 9,
    kAnimStepHide = 10,
    kAnimStepCall = 11,
    kAnimStepCallWithData = 12,
    kAnimStepSetFlags = 14,
    kAnimStepClearFlags = 15,
    kAnimStepToggleFlat = 16,
    kAnimStepSetFid = 17,
    kAnimStepTakeOutWeapon = 18,
    kAnimStepSetLight = 19,
    kAnimStepChangeElevation = 20,
    kAnimStepFall = 23,
    kAnimStepSetOutline = 24,
    kAnimStepAnimateForever = 25,
    kAnimStepStartSequence = 26,
    kAnimStepNothing = 28,
};

// Animation codes named by this module.
enum {
    kAnimStand = 0,
    kAnimWalk = 1,
    kAnimClimbLadder = 2,
    kAnimFall = 5,
    kAnimUpStairs = 7,
    kAnimDownStairs = 8,
    kAnimRun = 19,
    kAnimLyingFront = 20,
    kAnimStandFacing = 33,
    kAnimStandUpFromBack = 36,
    kAnimStandUpFromFront = 37,
    kAnimTakeOutWeapon = 38,
};

typedef int (*AnimCallFunc)(void* a, void* b);
typedef int (*AnimCallDataFunc)(void* a, void* b, void* data);
// The object that keeps the mover out of the tile, or NULL.
typedef Object* (*AnimBlockingFunc)(const Object* mover, int tile, int elevation);

// One registered step. Which fields a kind reads is its registration
// function's business.
struct AnimStep {
    int kind;
    Object* object;  // the object acted on; NULL for call steps
    Object* target;  // move to object
    void* a;         // call arguments
    void* b;
    int tile;       // moves, turn to tile
    int elevation;  // moves
    int animation;
    int delay;  // -1 after the steps before finished, 0 with the step before, n: n frames later
    // art id (set art id), weapon code (take out weapon), light radius,
    // outline on/off, the flag mask (set and clear flags), the maximum of hexes
    // to walk (path moves, -1 none), the sequence to start
    int value;
    int always;  // call and hide steps: also when the sequence ends early
    AnimCallFunc call;
    AnimCallDataFunc call_with_data;
    void* data;
    Sound* sound;       // an effect loaded for the step, deleted when never played
    CacheEntry* lock;   // an art lock still held
};

struct AnimSequence {
    int started;   // steps started; -1000: a free slot
    int finished;  // steps finished; -1 after anim_end until it runs
    int count;
    uint8_t flags;
    AnimStep steps[kAnimStepCount];
};

// Bits of AnimSequence::flags.
enum : uint8_t {
    kAnimSeqUninterruptible = 0x01,
    kAnimSeqReportToCombat = 0x02,
    kAnimSeqReserved = 0x04,
    kAnimSeqRegistering = 0x08,
    kAnimSeqWaiting = 0x10,
    kAnimSeqEndedThisTick = 0x20,
    kAnimSeqSupersedable = 0x40,
    kAnimSeqKeepPose = 0x80,
};

// One point of a straight path: the hex and the pixel offset from its centre.
struct PathPoint {
    int32_t tile;
    int32_t elevation;
    int32_t x;
    int32_t y;
};

// Bits of AnimMover::flags.
enum {
    kAnimMoverReverse = 0x01,
    kAnimMoverStraight = 0x02,
    kAnimMoverKeepArt = 0x04,
    kAnimMoverPlayOnce = 0x10,
    kAnimMoverHideAtEnd = 0x40,
    kAnimMoverForever = 0x80,
};

// Mover positions besides an index into the path.
enum {
    kAnimMoverNotStarted = -2000,  // paths; in-place animations while they run
    kAnimMoverFinished = -1000,
};

struct AnimMover {
    int flags;
    Object* object;
    int fid;
    int animation;
    uint32_t last_time;
    uint32_t frame_time;
    int sequence;
    int length;
    int position;
    int goal_tile;
    union {
        unsigned char directions[kAnimPathMax];
        PathPoint points[kAnimPointMax];
    };
};

// ---- Lifecycle ----

// Frees every slot and empties the mover table: 0.
int anim_init();
// Ends every sequence, empties the mover table and frees every slot.
void anim_reset();
void anim_exit();
// Ends every sequence with its end work and empties the mover table.
void anim_stop_all();

// ---- Registration ----

// Opens a sequence (kAnimBegin* flags): 0, or -1 while another is being
// registered, while all are being ended, or when no slot may be had.
int anim_begin(int flags);
// -1 when nothing is being registered or flag is 0.
int anim_set_uninterruptible(int flag);
// Closes the open sequence and starts it unless it waits for a start step:
// 0, or -1 when nothing is being registered.
int anim_end();
// Gives up the sequence being registered, if any, as a failed step does.
void anim_abort_registration();

// Each gives 0, or -1 after aborting the open sequence.
int anim_register_move_to_object(Object* obj, Object* target, int max_hexes, int delay);
int anim_register_run_to_object(Object* obj, Object* target, int max_hexes, int delay);
int anim_register_move_to_tile(Object* obj, int tile, int elevation, int max_hexes, int delay);
int anim_register_run_to_tile(Object* obj, int tile, int elevation, int max_hexes, int delay);
int anim_register_move_straight_to_tile(Object* obj, int tile, int elevation, int animation, int delay);
int anim_register_move_straight_to_tile_once(Object* obj, int tile, int elevation, int animation,
                                             int delay);
int anim_register_animate(Object* obj, int animation, int delay);
int anim_register_animate_reverse(Object* obj, int animation, int delay);
int anim_register_animate_and_hide(Object* obj, int animation, int delay);
int anim_register_animate_forever(Object* obj, int animation, int delay);
int anim_register_rotate_to_tile(Object* obj, int tile);
int anim_register_rotate_clockwise(Object* obj);
int anim_register_rotate_counter_clockwise(Object* obj);
int anim_register_hide_object(Object* obj);
int anim_register_hide_object_always(Object* obj);
int anim_register_call(void* a, void* b, AnimCallFunc func, int delay);
int anim_register_call_always(void* a, void* b, AnimCallFunc func, int delay);
int anim_register_call_with_data(void* a, void* b, void* data, AnimCallDataFunc func, int delay);
int anim_register_set_object_flags(Object* obj, int flags, int delay);
int anim_register_clear_object_flags(Object* obj, int flags, int delay);
int anim_register_toggle_flat(Object* obj, int delay);
int anim_register_set_fid(Object* obj, int fid, int delay);
int anim_register_take_out_weapon(Object* critter, int weapon, int delay);
int anim_register_set_light(Object* obj, int radius, int delay);
int anim_register_change_elevation(Object* obj, Object* stairs, int delay);
int anim_register_fall(Object* obj, int delay);
int anim_register_set_outline(Object* obj, int on, int delay);
// A step that starts a further sequence, the one the next anim_begin opens.
// Finding no slot fails without aborting.
int anim_register_start_sequence(int flags, int delay);
// The effect played at the object; a NULL name or a failed load registers a
// step that does nothing.
int anim_register_play_sfx(Object* obj, const char* name, int delay);

// ---- Queries and control ----

// Ends the first running sequence with a step (not a call) on the object: 0,
// -2 when it is uninterruptible, -1 when there is none.
int anim_clear_object(Object* obj);
// -1 when the object has a step (not a call) in a running sequence other than
// the one being registered, a lone stand animation aside; else 0.
int anim_busy(Object* obj);

// ---- Paths ----

// Directions from from to to (at most kAnimPathMax, the first ones from the
// start when the path is longer) into directions (may be NULL): their
// number, 0 when there is none. check_goal: a blocked goal gives 0.
int anim_find_path(Object* obj, int from, int to, unsigned char* directions, int check_goal);
int anim_find_path_blocking(Object* obj, int from, int to, unsigned char* directions, int check_goal,
                            AnimBlockingFunc blocking);
// The points of the screen line from from to to, one every step pixels, into
// points (may be NULL): their number, 0 when more than kAnimPointMax would be
// needed. With blocker given (its start value an object to pass), the first
// object in the way is stored in it (NULL: none) and ends the line; one on
// from gives 0.
int anim_make_straight_path(Object* obj, int from, int to, PathPoint* points, Object** blocker, int step);
int anim_make_straight_path_blocking(Object* obj, int from, int to, PathPoint* points,
                                     Object** blocker, int step, AnimBlockingFunc blocking);
// 1 when the mover may open the blocker on its way, else 0.
int anim_can_open_door(Object* mover, Object* blocker);

// ---- Movement ----

// Walks (runs) the player to the hex under the mouse, spending at most
// action_points hexes (-1: no limit): 0 or -1.
int anim_player_walk_to_mouse_tile(int action_points);
int anim_player_run_to_mouse_tile(int action_points);
// Sets the rotation and art (-1: the standing art) with frame 0, placing the
// object on its hex with the art's offset.
void anim_set_rotation_and_fid(Object* obj, int rotation, int fid);
// The get-up animation in a reserved sequence: the result of anim_end.
int anim_stand_up(Object* critter);
// Milliseconds per frame of the art for the object.
unsigned int anim_frame_time(Object* obj, int fid);

// The background processes: per-frame work of the movers, and now and then
// an idle animation of a bystander.
void anim_tick();
void anim_idle_critters_tick();

// ---- For tests ----

// The slot, or NULL outside 0..31; the mover table and its count.
const AnimSequence* anim_sequence(int index);
const AnimMover* anim_mover(int index);
int anim_mover_count();
// The pause before the next idle animation, in milliseconds.
unsigned int anim_idle_pause();
