/*
 * Operates doors, containers, ladders and stairs, keeps their lock, jam and open state, and finds
 * tiles to put objects on. When a critter uses something, the target's script is asked before an
 * animation is registered or the user is moved. Whether a door or container is open is read from
 * its frame, 0 meaning closed, while the lock and jam bits share one word that lock_word finds.
 * Door animations end in door_anim_done, which turns the final frame into the flags that block or
 * pass walkers, light and shots.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "game/anim.h"
#include "game/art.h"
#include "game/game.h"
#include "game/gsound.h"
#include "game/interact.h"
#include "game/interact_internal.h"
#include "game/map.h"
#include "game/message.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/proto.h"
#include "game/scripts.h"
#include "game/skill.h"
#include "game/tile.h"
#include "game/worldmap.h"
#include "plib/zeb/rect.h"

namespace {

// Tells that a door is open or has begun to open. It shares the door's open_flags word with the
// lock and jam bits, so each change has to mask its own bit and leave the others alone.
constexpr uint32_t kOpenBit = 0x1;
constexpr uint32_t kLocked = 0x2000000;
constexpr uint32_t kJammed = 0x4000000;
// These three go on and off together, so that an open door never passes walkers while still
// stopping light or shots.
constexpr uint32_t kOpenDoorFlags = kObjectNoBlock | kObjectLightPasses | kObjectShotPasses;

// All but the last are proto.msg numbers read through interact_message or interact_fill; the jam
// text comes from misc_message_file.
enum {
    kMsgNothingHappens = 480,
    kMsgContainerOpened = 485,
    kMsgContainerClosed = 486,
    kMsgLocked = 487,
    kMsgDoorBlocked = 597,
    kMiscMsgJammed = 2001,
};

enum { kSoundOpen = 0, kSoundClose = 1, kSoundLocked = 2 };

// Valid tiles run from 0 to 39999 and elevations from 0 to 2.
enum { kGridTiles = 40000, kElevationCount = 3 };

// The art type is the low four bits of the top byte of the fid: 0x02000010 gives 2.
int art_type(const Object* obj) { return (obj->fid >> 24) & 0xF; }

// Gives -1 for a null object, for one that is not scenery and for a missing prototype, so callers
// can compare the result without testing the object first.
int scenery_type(const Object* obj) {
    Proto* proto = nullptr;
    if (obj == nullptr || pid_type(obj->pid) != kPidTypeScenery || proto_ptr(obj->pid, &proto) != 0) return -1;
    return proto->scenery.type;
}

bool is_door(const Object* obj) { return scenery_type(obj) == kSceneryTypeDoor; }

// False for null and for a missing prototype too, which lets lock_word try it on any object after
// is_door has said no.
bool is_container(Object* obj) {
    Proto* proto = nullptr;
    if (obj == nullptr || pid_type(obj->pid) != kPidTypeItem || proto_ptr(obj->pid, &proto) != 0) return false;
    return proto->item.type == kItemTypeContainer;
}

// The word that holds the lock and jam bits, NULL when not lockable.
uint32_t* lock_word(Object* obj) {
    if (is_door(obj)) return &obj->data.scenery.door.open_flags;
    if (is_container(obj)) return &obj->data.item.updated_flags;
    return nullptr;
}

// The name may come back null, and then nothing is played.
void play_sound(Object* obj, int action) {
    if (char* name = gsound_build_open_sfx_name(obj, action)) gsound_play_sfx_file(name);
}

// Registered as an animation call, so the bit changes when the sequence reaches it, not when the
// door is operated. The door is the first argument; the second is unused.
int set_open_bit(void* a, void*) {
    static_cast<Object*>(a)->data.scenery.door.open_flags |= kOpenBit;
    return 0;
}

int clear_open_bit(void* a, void*) {
    static_cast<Object*>(a)->data.scenery.door.open_flags &= ~kOpenBit;
    return 0;
}

// The end of a door's animation: open it lets walkers, light and shots
// through on its last frame; closed it blocks again on frame 0.
int door_anim_done(void* a, void*) {
    Object* door = static_cast<Object*>(a);
    Rect rect;
    // The area is taken before anything changes, so the redraw below also covers what the door
    // filled until now.
    obj_get_rect(door, &rect);
    if (door->frame != 0) {
        door->flags |= kOpenDoorFlags;
    } else {
        door->flags &= ~kOpenDoorFlags;
        Rect after;
        // Setting the frame can change the area the door covers, so old and new areas are joined
        // before the redraw.
        obj_set_frame(door, 0, &after);
        rect_union(&rect, &after, &rect);
    }
    // Whether light passes the door has just changed, so the lighting is stale until rebuilt; that
    // has to come before the redraw that shows it.
    obj_rebuild_all_light();
    tile_refresh_rect(&rect, door->elevation);
    return 0;
}

// One half of a door's animation: the open bit (unless passing through),
// the sound and the frames forward (opening) or backward (closing).
void register_door_half(Object* door, bool opening, bool pass_through) {
    if (!pass_through) {
        anim_register_call(door, door, opening ? set_open_bit : clear_open_bit, -1);
    }
    anim_register_play_sfx(door, gsound_build_open_sfx_name(door, opening ? kSoundOpen : kSoundClose), -1);
    if (opening) anim_register_animate(door, kAnimStand, -1);
    else anim_register_animate_reverse(door, kAnimStand, -1);
}

// Registers one sequence: one half, or for a pass through two opposite halves, then the end call.
// Gives -1 with nothing registered when a sequence cannot be begun.
int animate_door(Object* door, bool opening, bool pass_through) {
    if (anim_begin(kAnimBeginReserved) != 0) return -1;
    register_door_half(door, opening, pass_through);
    // The second half undoes the first. A closed door opens and closes again, ends on frame 0 and
    // so blocks once more; its open bit was never touched.
    if (pass_through) register_door_half(door, !opening, pass_through);
    // Registered last because door_anim_done reads the frame to decide whether the door ended open
    // or closed.
    anim_register_call_always(door, door, door_anim_done, -1);
    return anim_end();
}

// Needs neither an open bit nor an end call: obj_use_container judges a container by its frame
// alone.
int animate_container(Object* container, bool opening) {
    if (anim_begin(kAnimBeginReserved) != 0) return -1;
    anim_register_play_sfx(container, gsound_build_open_sfx_name(container, opening ? kSoundOpen : kSoundClose),
                           -1);
    if (opening) anim_register_animate(container, kAnimStand, -1);
    else anim_register_animate_reverse(container, kAnimStand, -1);
    return anim_end();
}

// Moves the user along the way: 0 done, -1 not.
int use_destination(Object* user, Object* way, int subtype) {
    int map = 0;
    int word = -1;
    if (subtype == kSceneryTypeStairs) {
        map = way->data.scenery.stairs.destination_map;
        word = way->data.scenery.stairs.destination_built_tile;
    } else {
        map = way->data.scenery.ladder.destination_map;
        word = way->data.scenery.ladder.destination_built_tile;
    }
    int tile, rotation, elevation;
    if (!obj_destination_decode(word, &tile, &rotation, &elevation)) return -1;
    // For stairs, zero and negative map numbers mean this map; for ladders only 0 does.
    const bool other_map = subtype == kSceneryTypeStairs ? map > 0 : map != 0;
    if (other_map) {
        // The fields are given in the order map, elevation, tile, rotation, which differs from the
        // order of the decoder's outputs.
        MapTransition transition = {map, elevation, tile, rotation};
        map_set_transition(&transition);
        wmMapSetEntranceState(map, elevation, 1);
        return 0;
    }
    Rect rect;
    // On the same map only tile and elevation are used; the user's rotation is not set from the
    // word.
    if (obj_move_to_tile(user, tile, elevation, &rect) != 0) return -1;
    tile_refresh_rect(&rect, elevation);
    return 0;
}

void print_named(int number, Object* obj) {
    char text[260];
    if (interact_fill(text, sizeof text, number, "s", obj_get_name(obj))) interact_monitor(text);
}

}  // namespace

// The tile takes bits 0 to 25, the rotation bits 26 to 28 and the elevation bits 29 to 31. The
// word 0x24004E20 gives tile 20000, rotation 1 and elevation 1. The outputs are written only on
// success.
bool obj_destination_decode(int word, int* tile, int* rotation, int* elevation) {
    if (word == -1) return false;
    // The shifts need an unsigned word. With the top bit set, as in 0x80000000, the elevation
    // comes out as 4 and is refused; a signed shift would make it negative and slip past the upper
    // limit.
    const uint32_t bits = static_cast<uint32_t>(word);
    const int t = static_cast<int>(bits & 0x3FFFFFF);
    const int r = static_cast<int>((bits >> 26) & 0x7);
    const int e = static_cast<int>(bits >> 29);
    // A destination off the grid is refused like no destination.
    if (t >= kGridTiles || e >= kElevationCount) return false;
    *tile = t;
    *rotation = r;
    *elevation = e;
    return true;
}

// Beyond the early returns the result is 0 even when nothing happened; the player learns that from
// the message instead. Doors leave for obj_operate_door at once, which asks the script itself, so
// the use procedure is not run twice.
int obj_operate_scenery(Object* critter, Object* target) {
    if (critter == nullptr || target == nullptr) return -1;
    if (art_type(target) != kArtTypeScenery) return critter == obj_dude ? -1 : 0;
    if (is_door(target)) return obj_operate_door(critter, target, 0);
    bool done = false;
    if (!interact_script_overrides(target, kScriptProcUse, critter, target)) {
        const int subtype = scenery_type(target);
        if (subtype == kSceneryTypeLadderUp || subtype == kSceneryTypeLadderDown || subtype == kSceneryTypeStairs) {
            done = use_destination(critter, target, subtype) == 0;
        }
        if (!done && critter == obj_dude) print_named(kMsgNothingHappens, target);
    }
    // Runs whether the script or the default handled the use.
    scr_exec_map_update_scripts(kScriptProcMapUpdate);
    return 0;
}

int obj_operate_door(Object* critter, Object* door, int pass_through) {
    if (door == nullptr) return -1;
    if (obj_test_locked(door)) play_sound(door, kSoundLocked);
    // The script may have destroyed the door, so nothing touches it after this returns true.
    if (interact_script_overrides(door, kScriptProcUse, critter, door)) return 0;
    if (door->frame != 0) {
        // Never closed on what stands in the doorway.
        for (Object* obj = obj_find_first_at_tile(door->elevation, door->tile); obj != nullptr;
             obj = obj_find_next_at_tile()) {
            if (obj != door && (obj->flags & kObjectNoBlock) == 0) {
                if (const char* text = interact_message(kMsgDoorBlocked)) interact_monitor(text);
                return -1;
            }
        }
        return animate_door(door, false, pass_through != 0);
    }
    // Still on frame 0 but with the open bit set: the opening has already been started, so a
    // second one is refused.
    if ((door->data.scenery.door.open_flags & kOpenBit) != 0) return -1;
    return animate_door(door, true, pass_through != 0);
}

// The lock is tested before the script runs, so a locked container never reaches its use
// procedure. A script that takes over gives -1 here, where a door gives 0.
int obj_use_container(Object* critter, Object* container) {
    if (!is_container(container)) return -1;
    if (obj_test_locked(container)) {
        play_sound(container, kSoundLocked);
        if (critter == obj_dude) {
            if (const char* text = interact_message(kMsgLocked)) interact_monitor(text);
        }
        return -1;
    }
    if (interact_script_overrides(container, kScriptProcUse, critter, container)) return -1;
    // Remembered before the animation is registered, since both the direction and the message
    // depend on the state before the use.
    const bool was_open = container->frame != 0;
    if (animate_container(container, !was_open) != 0) return -1;
    if (critter == obj_dude) print_named(was_open ? kMsgContainerClosed : kMsgContainerOpened, container);
    return 0;
}

// A jam stops the attempt before the script sees it. The skill number is handed to the script as
// the action being used.
int obj_use_skill_on(Object* critter, Object* target, int skill) {
    if (critter == nullptr || target == nullptr) return -1;
    if (obj_test_jammed(target)) {
        if (critter == obj_dude) {
            const char* text = message_text(&misc_message_file, kMiscMsgJammed);
            interact_monitor(text);
        }
        return -1;
    }
    if (interact_script_overrides(target, kScriptProcUseSkillOn, critter, target, nullptr, skill)) return 0;
    skill_perform(critter, target, skill, 0);
    return 0;
}

// ---- Locks and jams

int obj_is_lockable(Object* obj) { return lock_word(obj) != nullptr ? 1 : 0; }

int obj_test_locked(Object* obj) {
    const uint32_t* word = lock_word(obj);
    return word != nullptr && (*word & kLocked) != 0 ? 1 : 0;
}

namespace {

// Changes the bits for both locks and jams. Doors and containers use the word lock_word finds;
// with any_item_or_scenery false, everything else is refused with -1.
int change_bits(Object* obj, uint32_t bits, bool set, bool any_item_or_scenery) {
    if (obj == nullptr) return -1;
    uint32_t* word = lock_word(obj);
    if (word == nullptr) {
        const int type = pid_type(obj->pid);
        if (!any_item_or_scenery || (type != kPidTypeItem && type != kPidTypeScenery)) return -1;
        // Other items and scenery keep the bits in their flag word.
        word = &obj->data.item.updated_flags;
    }
    if (set) *word |= bits;
    else *word &= ~bits;
    return 0;
}

}  // namespace

int obj_set_locked(Object* obj) { return change_bits(obj, kLocked, true, true); }
int obj_clear_locked(Object* obj) { return change_bits(obj, kLocked, false, true); }

int obj_test_jammed(Object* obj) {
    const uint32_t* word = lock_word(obj);
    return word != nullptr && (*word & kJammed) != 0 ? 1 : 0;
}

// Jams pass false as the last argument, so unlike locks they are accepted by doors and containers
// only.
int obj_set_jammed(Object* obj) { return change_bits(obj, kJammed, true, false); }
int obj_clear_jammed(Object* obj) { return change_bits(obj, kJammed, false, false); }

int obj_clear_all_jammed() {
    for (Object* obj = obj_find_first(); obj != nullptr; obj = obj_find_next()) {
        if (obj_is_lockable(obj)) obj_clear_jammed(obj);
    }
    return 0;
}

int obj_test_open(Object* obj) { return obj != nullptr && obj->frame != 0 ? 1 : 0; }

// Runs no script and does not look at what stands in the doorway. The lock is tested before the
// jam is cleared, so a locked object keeps its jam.
int obj_toggle_open(Object* obj) {
    if (!obj_is_lockable(obj) || obj_test_locked(obj)) return -1;
    obj_clear_jammed(obj);
    const bool opening = obj->frame == 0;
    if (is_door(obj)) return animate_door(obj, opening, false);
    if (anim_begin(kAnimBeginReserved) != 0) return -1;
    if (opening) anim_register_animate(obj, kAnimStand, -1);
    else anim_register_animate_reverse(obj, kAnimStand, -1);
    anim_register_call_always(obj, obj, door_anim_done, -1);
    return anim_end();
}

// An object that is already open gives 0 without any test of its lock.
int obj_open_if_closed(Object* obj) {
    if (obj == nullptr) return -1;
    return obj_test_open(obj) ? 0 : obj_toggle_open(obj);
}

int obj_close_if_open(Object* obj) {
    if (obj == nullptr) return -1;
    return obj_test_open(obj) ? obj_toggle_open(obj) : 0;
}

// ---- Placing

namespace {

// The range is tested first, so obj_blocking_at is not asked about a tile off the grid.
bool free_tile(int tile, int elevation) {
    return tile >= 0 && tile < kGridTiles && obj_blocking_at(nullptr, tile, elevation) == nullptr;
}

bool player_can_walk_to(int tile) {
    return obj_dude != nullptr && obj_dude->tile != -1 && anim_find_path(obj_dude, obj_dude->tile, tile, nullptr, 0) > 0;
}

// Shows the object before moving it, and redraws only when the move worked and the elevation is
// the one on display.
void place(Object* obj, int tile, int elevation, bool redraw) {
    Rect rect;
    obj_show(obj, nullptr);
    if (obj_move_to_tile(obj, tile, elevation, &rect) == 0 && redraw && elevation == map_elevation) {
        tile_refresh_rect(&rect, elevation);
    }
}

}  // namespace

int obj_place_near(Object* obj, int tile, int elevation, int start_radius) {
    if (obj == nullptr || tile == -1) return -1;
    int chosen = tile;
    if (obj_blocking_at(nullptr, tile, elevation) != nullptr) {
        int ring = std::max(1, start_radius);
        bool found = false;
        // Rings above 1 only: a tile of ring 1 never qualifies, and the last
        // tile looked at stands when none does.
        for (; ring <= 6 && !found; ++ring) {
            for (int dir = 0; dir < 6; ++dir) {
                const int candidate = tile_step_in_direction(tile, dir, ring);
                if (candidate == -1) continue;
                chosen = candidate;
                if (ring > 1 && free_tile(candidate, elevation) && player_can_walk_to(candidate)) {
                    found = true;
                    break;
                }
            }
        }
        // The loop adds one more to ring after a find, so the ring of the tile is ring - 1; 7
        // stands for none found.
        const int reached = found ? ring - 1 : 7;
        // A tile too far out gives way to a free neighbour of the wanted tile, even one the player
        // cannot walk to. With start_radius 2, a find on ring 4 is kept, while one on ring 5
        // triggers this search. A start_radius of 1 skips it.
        if (start_radius != 1 && reached > start_radius + 2) {
            for (int dir = 0; dir < 6; ++dir) {
                const int neighbour = tile_step_in_direction(tile, dir, 1);
                if (neighbour != -1 && free_tile(neighbour, elevation)) {
                    chosen = neighbour;
                    break;
                }
            }
        }
    }
    place(obj, chosen, elevation, true);
    return 0;
}

int obj_place_near_walkable(Object* obj, int tile, int elevation) {
    if (obj == nullptr || tile == -1) return -1;
    // Neither the object being placed nor the player counts as a blocker here.
    auto usable = [&](int t) {
        if (t < 0 || t >= kGridTiles) return false;
        Object* blocker = obj_blocking_at(obj, t, map_elevation);
        return (blocker == nullptr || blocker == obj_dude) && player_can_walk_to(t);
    };
    int chosen = tile;
    if (!usable(tile) && obj_dude != nullptr && obj_dude->tile != -1) {
        int at = obj_dude->tile;
        int dir = 1;
        chosen = tile;
        // Each step goes on from the last tile reached and turns by one direction. A step off the
        // grid is skipped but still turns. If the walk strays over 8 hexes from the player or runs
        // out of steps, the wanted tile stands.
        for (int step = 0; step < 100; ++step) {
            const int next = tile_step_in_direction(at, dir, 1);
            dir = (dir + 1) % 6;
            if (next == -1) continue;
            at = next;
            if (tile_hex_distance(obj_dude->tile, at) > 8) break;
            if (usable(at)) {
                chosen = at;
                break;
            }
        }
    }
    place(obj, chosen, elevation, false);
    return 0;
}
