/*
 * Turns game orders (attack, use, pick up, loot, use a skill, talk, push, explode) into animation
 * sequences. An order opens a sequence with anim_begin, registers moves, sounds and call steps,
 * and closes it with anim_end; the effect on the game mostly comes later, when a call step runs.
 * Both kinds of attack share the reaction code, and bystanders caught in an attack react in
 * sequences of their own, registered after the main one is closed. Explosions and damage at a tile
 * keep their state on the heap, owned by the last step of their sequence, which applies the damage
 * and frees it.
 */
#include "game/actions.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "game/anim.h"
#include "game/art.h"
#include "game/combat_internal.h"
#include "game/combatai.h"
#include "game/config.h"
#include "game/critter.h"
#include "game/game.h"
#include "game/gconfig.h"
#include "game/gsound.h"
#include "game/interact.h"
#include "game/intface.h"
#include "game/inven.h"
#include "game/item.h"
#include "game/light.h"
#include "game/message.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/roll.h"
#include "game/scripts.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/textobj.h"
#include "game/tile.h"
#include "game/trait.h"
#include "plib/color.h"
#include "plib/debug.h"

namespace {

// Animation codes.
enum {
    kStand = 0,
    kWalk = 1,
    kClimb = 4,
    kPickUp = 10,
    kUse = 11,
    kDodge = 13,
    kHitFront = 14,
    kHitBack = 15,
    kPunch = 16,
    kKick = 17,
    kThrow = 18,
    kFallBack = 20,
    kFallFront = 21,
    kDeathBigHole = 23,
    kDeathFire = 29,
    kDeathElectric = 30,
    kDeathExplode = 31,
    kDeathBurning = 33,
    kBloodyBack = 34,
    kBloodyFront = 35,
    kGetUpFront = 36,
    kGetUpBack = 37,
    kHolster = 39,
    kRaise = 43,
    kLower = 44,
    kRocket = 45,
    kBurst = 46,
    kFlame = 47,
};

enum {
    kKillTypeRobot = 10,
    kKillTypeBrahmin = 5,
    kPidFlare = 79,
    kPidSpecialWeapon = 159,
    kPidElectricAttacker = 0x020001EB,
    kFidDamageAtTile = 0x020001F5,
    kPerkPyromaniac = 101,
    kWeaponPerkBigDeaths = 67,
    kTraitBloodyMess = 8,
    kExplosionArt = 10,
    kSceneryLadder = 3,
    kSceneryStairs = 1,
    kCritterFlagNoDrop = 0x40,
    // Below this ambient light, ranged_sequence has a thrower use a flare from the pack before
    // throwing.
    kDarkLight = 55705,
};

// Effects (projectiles, blasts) neither block a hex nor stop a shot.
constexpr uint32_t kEffectFlags = kObjectNoBlock | kObjectShotPasses;

// Death animations by damage type 0 to 6, for a medium and a heavy blow. Type 6 gives 23
// (kDeathBigHole) and then 31 (kDeathExplode); type 5 gives 20, a plain fall, in both. Indexes
// must come through damage_type_index, which keeps them within the seven entries.
constexpr int kMediumDeaths[7] = {26, 28, 24, 24, 27, 20, 23};
constexpr int kBigDeaths[7] = {25, 28, 33, 32, 30, 20, 31};

// Set while an animated explosion is under way, so that action_explode refuses a second one with
// -2. explosion_end_step clears it, as do the paths where the sequence cannot be made. Explosions
// without animation neither test nor set it.
int g_explosion_running = 0;

// Accepts null, which lets callers pass a missing defender or extra straight in.
bool is_critter(const Object* obj) { return obj != nullptr && pid_type(obj->pid) == kPidTypeCritter; }
// Refers to the critter's own combat data, not a copy. The object has to be a critter, so test it
// with is_critter first where that is not certain.
CombatData& cd(Object* critter) { return critter->data.critter.combat; }
bool in_combat() { return (combat_state & kCombatStateRunning) != 0; }
bool proto_flag(Object* obj, int mask) { return is_critter(obj) && critter_proto_flag_test(obj->pid, mask) != 0; }
int damage_type_index(int type) { return type >= 0 && type <= 6 ? type : 0; }

int preference(const char* key, int fallback) {
    int value = fallback;
    // The fallback is stored again on failure, so the result does not depend on what the failed
    // read left in value.
    if (!config_get_int(&game_config, "preferences", key, &value)) value = fallback;
    return value;
}
int violence() { return preference("violence_level", 3); }

// The art id of the critter as it looks now, but in another animation. It keeps the type (bits 24
// to 27), the weapon code (bits 12 to 15) and the index (the low 12 bits): from 0x01003005 it
// takes type 1, weapon code 3 and index 5. Bits 16 to 23, the current animation, are replaced.
int fid_of(Object* critter, int animation) {
    return art_id((critter->fid >> 24) & 0xF, critter->fid & 0xFFF, animation, (critter->fid >> 12) & 0xF,
                  critter->rotation + 1);
}
bool has_art(Object* critter, int animation) { return critter != nullptr && art_exists(fid_of(critter, animation)); }
// Art that does not exist is never played: the step keeps its place in
// the timing and shows nothing.
int animate(Object* obj, int animation, int delay) {
    if (has_art(obj, animation)) return anim_register_animate(obj, animation, delay);
    return anim_register_play_sfx(obj, nullptr, delay);
}

int misc_fid(int index) { return art_id(kArtTypeMisc, index, 0, 0, 0); }

// The frame at which the animation has its effect, used as a delay for sounds, projectiles and
// reactions. Missing art gives 0, so what is timed by it starts without waiting. The art is locked
// just long enough to read the number.
int action_frame_of(Object* critter, int animation) {
    CacheEntry* handle = nullptr;
    Art* art = art_lock(fid_of(critter, animation), &handle);
    if (art == nullptr) return 0;
    const int frame = art_frame_action_frame(art);
    art_unlock(handle);
    return frame;
}

void print_misc(int number) {
    MessageListItem item;
    const char* text = getmsg(&misc_message_file, &item, number);
    if (text != nullptr) monitor_print(text);
}

void print_proto(int number) {
    const char* text = proto_main_message(number);
    if (text != nullptr) monitor_print(text);
}

Object* blocking_any(const Object* mover, int tile, int elevation) { return obj_blocking_at(mover, tile, elevation); }

// A negative tile counts as blocked, so callers need no separate test for a place off the grid.
bool hex_blocked(Object* critter, int tile) { return tile < 0 || obj_blocking_at(critter, tile, critter->elevation) != nullptr; }

// ---- Call steps ----

int check_in_reach(void* a, void* b) {
    // Registered right after the walk, which may have ended early for want of a path or of action
    // points. It stands before the payment and the use, so that -1 is reported before either takes
    // place. Just the player is told about it.
    Object* critter = static_cast<Object*>(a);
    Object* target = static_cast<Object*>(b);
    if (obj_distance(critter, target) <= 1) return 0;
    if (critter == obj_dude) print_misc(2000);
    return -1;
}

int pay_use(void* a, void* b) { return obj_action_ap_callback(static_cast<Object*>(a), static_cast<Object*>(b)); }

int operate_scenery(void* a, void* b) { return obj_operate_scenery(static_cast<Object*>(a), static_cast<Object*>(b)); }

int use_item_on(void* a, void* b, void* item) {
    return obj_apply_inventory_item_to(static_cast<Object*>(a), static_cast<Object*>(b), static_cast<Object*>(item));
}

int pick_up(void* a, void* b) { return obj_pickup_callback(static_cast<Object*>(a), static_cast<Object*>(b)); }

int open_container(void* a, void* b) { return obj_use_container(static_cast<Object*>(a), static_cast<Object*>(b)); }

int post_loot(void* a, void* b) { return scripts_post_loot_request(static_cast<Object*>(a), static_cast<Object*>(b)); }

// The skill number travels inside the pointer argument of the call step and is unpacked here; it
// never points to anything.
int use_skill(void* a, void* b, void* skill) {
    return obj_use_skill_on(static_cast<Object*>(a), static_cast<Object*>(b),
                            static_cast<int>(reinterpret_cast<intptr_t>(skill)));
}

int talk_step(void* a, void* b) {
    Object* player = static_cast<Object*>(a);
    Object* critter = static_cast<Object*>(b);
    // Checked again on arrival, since either one may have moved during the walk. The limit agrees
    // with action_start_talk, which runs closer from more than 8 hexes away: 8 is near enough here
    // and 9 is not.
    if (combat_is_shot_blocked(player, player->tile, critter->tile, critter, nullptr) ||
        obj_distance(player, critter) >= 9) {
        if (player == obj_dude) print_misc(2000);
        return -1;
    }
    return scripts_post_dialog_request(critter);
}

int throw_fid_step(void* a, void* b) {
    return throw_change_fid(static_cast<Object*>(a), static_cast<int>(reinterpret_cast<intptr_t>(b)));
}

// Objects that steps of the ending sequence still name go at the queue's
// next run, not while the sequencer reads them.
void dispose_later(Object* obj) {
    if (obj == nullptr) return;
    obj_hide(obj, nullptr);
    // If the removal cannot be queued, the object stays hidden and is marked so that it does not
    // go into a saved game.
    if (queue_add_event(0, obj, nullptr, kQueueDispose) != 0) obj->flags |= kObjectNoSave;
}

int destroy_step(void* a, void*) {
    dispose_later(static_cast<Object*>(a));
    return 0;
}

// The corpse lies flat and lets others pass; after the deaths that blow
// a body apart its belongings fall to its tile.
int corpse_step(void* a, void* b) {
    Object* critter = static_cast<Object*>(a);
    const int animation = static_cast<int>(reinterpret_cast<intptr_t>(b));
    if (critter == nullptr) return 0;
    // Critters whose prototype forbids flattening skip this whole block: they go on blocking their
    // hex and keep their outline.
    if (!proto_flag(critter, kCritterNoFlatten)) {
        critter->flags |= kObjectNoBlock;
        // The call is a toggle, so a critter that already lies flat must not go through it again,
        // or it would be raised.
        if ((critter->flags & kObjectFlat) == 0) obj_toggle_flat(critter, nullptr);
        obj_clear_outline(critter, nullptr);
    }
    if ((animation == kDeathElectric || animation == kDeathExplode) && !proto_flag(critter, kCritterSpecialDeath) &&
        !proto_flag(critter, kCritterFlagNoDrop)) {
        item_drop_inventory(critter, critter->tile);
    }
    return 0;
}

int show_step(void* a, void*) { return obj_show(static_cast<Object*>(a), nullptr); }

bool carries_weapon_code(Object* critter) { return critter != nullptr && ((critter->fid >> 12) & 0xF) != 0; }

int drop_weapon_step(void* a, void* b) { return obj_drop_item(static_cast<Object*>(a), static_cast<Object*>(b)); }

int dispose_step(void* a, void*) {
    dispose_later(static_cast<Object*>(a));
    return 0;
}

// ---- Reactions ----

struct Reaction {
    // What register_reaction needs to know about one critter's part in an attack. reaction_of
    // fills it in, and damage at a tile then sets the death animation itself.
    Object* critter;
    int damage;
    uint32_t flags;
    // Set for the attacker's own reaction alone, where the weapon may explode, be destroyed or be
    // dropped; null for defenders and extras.
    Object* weapon;
    Object* attacker;
    int facing;  // the two face each other: the blow came from the front
    // In hexes, before the cap and before the prototype's own exemption from knockback are
    // applied.
    int knockback;
    int direction;
    int attack_animation;
    // Goes to the first step registered for the reaction, usually the sound; the steps after it
    // count from there.
    int delay;
    int passed;  // the death animation of damage at a tile, -1 none
};

int sound_for(Object* critter, int animation, int delay) {
    return anim_register_play_sfx(critter, gsound_build_char_sfx_name(critter, animation, 0), delay);
}

// Moves the critter back along the blow, stopping short of what blocks and
// at the grid's edge, however hard the blow.
int knockback_move(Object* critter, int hexes, int direction, int animation, int delay) {
    // Exempt critters go through the same code with 0 hexes, so they still get their sound and
    // fall where they stand.
    if (proto_flag(critter, kCritterNoKnockback)) hexes = 0;
    hexes = std::min(hexes, int{kAttackKnockbackMax});
    int go = hexes;
    int tile = critter->tile;
    for (int s = 1; s <= hexes; s++) {
        const int next = tile_step_in_direction(tile, direction, 1);
        // A step that returns the tile it started from has met the edge of the grid. The move then
        // ends on the last tile reached: if the third step goes nowhere, go is 2.
        if (next == tile) {
            go = s - 1;
            break;
        }
        tile = next;
        if (hex_blocked(critter, tile)) {
            go = std::max(0, s - 2);
            break;
        }
    }
    if (sound_for(critter, animation, delay) == -1) return -1;
    // With no hex to cover, or no art to slide in, the critter plays the animation in place. The
    // sound registered above already carried the delay, so both ways go on with 0.
    if (go >= 1 && has_art(critter, animation)) {
        const int goal = tile_step_in_direction(critter->tile, direction, go);
        return anim_register_move_straight_to_tile_once(critter, goal, critter->elevation, animation, 0);
    }
    return animate(critter, animation, 0);
}

// A fall in place leans away from what blocks it.
int fall_in_place(Object* critter, int fall) {
    // The direction behind the critter: rotation 4 gives (4 + 3) % 6 = 1.
    const int back = (critter->rotation + 3) % 6;
    if (fall == kFallBack) {
        if (hex_blocked(critter, tile_step_in_direction(critter->tile, (back + 5) % 6, 1)) ||
            hex_blocked(critter, tile_step_in_direction(critter->tile, back, 1))) {
            // Without art for falling forward, the critter falls back even into what blocks it, so
            // the result is an animation the caller can count on as the common fallback.
            if (has_art(critter, kFallFront)) fall = kFallFront;
        }
    } else if (fall == kFallFront) {
        if (!has_art(critter, kFallFront) ||
            hex_blocked(critter, tile_step_in_direction(critter->tile, critter->rotation, 1)) ||
            hex_blocked(critter, tile_step_in_direction(critter->tile, (critter->rotation + 1) % 6, 1))) {
            fall = kFallBack;
        }
    }
    return fall;
}

// Registers one critter's reaction in the sequence that is open. The cases go by weight: dead,
// knocked down or out, on fire, pushed back, and last a plain hit. A failed step does not stop the
// ones after it; it just makes the result -1.
int register_reaction(const Reaction& r) {
    Object* c = r.critter;
    const int k = proto_flag(c, kCritterNoKnockback) ? 0 : r.knockback;
    int rc = 0;
    auto ok = [&](int result) {
        if (result == -1) rc = -1;
    };
    if ((r.flags & kDamageDead) != 0) {
        int death = action_death_animation(r.attacker, c, r.weapon, r.damage, r.attack_animation, r.facing, r.passed);
        if (death == kDeathBurning) {
            ok(sound_for(c, death, r.delay));
            ok(animate(c, kDeathBurning, 0));
            int best = -1;
            // The burning critter runs in one random direction. The distance drawn is tried first
            // and then shortened until the straight way is clear: from 4 it tries 4, 3, 2 and 1
            // hexes. If none is clear, it burns on the spot.
            const int hexes = roll_random_range(2, 5);
            const int dir = roll_random_range(0, 5);
            for (int s = hexes; s >= 1 && best == -1; s--) {
                const int goal = tile_step_in_direction(c->tile, dir, s);
                // Preset to the critter itself, so that the test for null below passes just when
                // the path check has cleared it.
                Object* blocker = c;
                if (anim_make_straight_path_blocking(c, c->tile, goal, nullptr, &blocker, 16, blocking_any) > 0 &&
                    blocker == nullptr) {
                    best = goal;
                }
            }
            if (best != -1 && has_art(c, 19)) ok(anim_register_move_straight_to_tile(c, best, c->elevation, 19, -1));
            // The death that lasts is the burnt one. Changing the variable also decides what
            // corpse_step is given below.
            death = kDeathFire;
            if (has_art(c, death)) ok(animate(c, death, -1));
        } else if (death == kFallBack || death == kFallFront) {
            if (k > 0) {
                ok(knockback_move(c, k, r.direction, death, r.delay));
            } else {
                // fall_in_place may turn the fall round, so its answer is stored before the sound,
                // the fall and the bloody picture are chosen; all three have to show the same
                // side.
                death = fall_in_place(c, death);
                ok(sound_for(c, death, r.delay));
                ok(animate(c, death, 0));
            }
            const int bloody = death == kFallBack ? kBloodyBack : kBloodyFront;
            if (violence() != 0 && has_art(c, bloody)) ok(animate(c, bloody, -1));
        } else {
            ok(sound_for(c, death, r.delay));
            ok(animate(c, death, 0));
        }
        // Registered as a step that runs even when the sequence is cut short, since without it the
        // dead critter would go on blocking its hex. The death animation is passed on to decide
        // whether the belongings fall.
        ok(anim_register_call_always(c, reinterpret_cast<void*>(static_cast<intptr_t>(death)), corpse_step, -1));
    } else if ((r.flags & (kDamageKnockedOut | kDamageKnockedDown)) != 0) {
        // A blow from the front throws the critter on its back, one from behind on its face, if
        // there is art for that.
        int fall = r.facing ? kFallBack : kFallFront;
        if (!has_art(c, fall)) fall = kFallBack;
        if (k > 0) {
            ok(knockback_move(c, k, r.direction, fall, r.delay));
        } else {
            fall = fall_in_place(c, fall);
            ok(sound_for(c, fall, r.delay));
            ok(animate(c, fall, 0));
        }
    } else if ((r.flags & kDamageOnFire) != 0 && has_art(c, kDeathBurning)) {
        ok(sound_for(c, kDeathBurning, r.delay));
        ok(animate(c, kDeathBurning, 0));
        ok(animate(c, kStand, -1));
    } else if (k > 0) {
        int fall = r.facing ? kFallBack : kFallFront;
        if (!has_art(c, fall)) fall = kFallBack;
        ok(knockback_move(c, k, r.direction, fall, r.delay));
        // The critter was pushed over but not knocked down, so it gets up again at once, from the
        // side it fell on.
        ok(animate(c, fall == kFallBack ? kGetUpBack : kGetUpFront, -1));
    } else {
        const int hit = r.facing || !has_art(c, kHitBack) ? kHitFront : kHitBack;
        ok(sound_for(c, hit, r.delay));
        ok(animate(c, hit, 0));
    }
    // One fate for the weapon, the heaviest first. An exploding weapon is dropped before it
    // changes into the blast, because the blast has to show on the map and not in the hand.
    if (r.weapon != nullptr) {
        if ((r.flags & kDamageWeaponExplodes) != 0) {
            ok(anim_register_call(c, r.weapon, drop_weapon_step, -1));
            ok(anim_register_set_fid(r.weapon, misc_fid(kExplosionArt), 0));
            ok(anim_register_play_sfx(r.weapon, gsound_build_weapon_sfx_name(4, r.weapon, 0, nullptr), 0));
            ok(anim_register_animate_and_hide(r.weapon, kStand, 0));
        } else if ((r.flags & kDamageWeaponDestroyed) != 0) {
            ok(anim_register_call(r.weapon, nullptr, dispose_step, -1));
        } else if ((r.flags & kDamageWeaponDropped) != 0) {
            ok(anim_register_call(c, r.weapon, drop_weapon_step, -1));
        }
    }
    return rc;
}

// Gathers the data of one critter's reaction. Damage without an attacker, or done to oneself,
// counts as coming from the front.
Reaction reaction_of(Object* critter, int damage, uint32_t flags, Object* weapon, Object* attacker, int knockback,
                     int animation, int delay) {
    Reaction r{};
    r.critter = critter;
    r.damage = damage;
    r.flags = flags;
    r.weapon = weapon;
    r.attacker = attacker;
    r.facing = attacker != nullptr && attacker != critter ? action_facing_differs(critter, attacker) : 1;
    r.knockback = knockback;
    // The blow pushes away from the attacker. When there is no direction to take from the two
    // tiles, the critter goes backwards from the way it faces: rotation 5 gives direction 2.
    r.direction = attacker != nullptr && attacker->tile >= 0 && critter->tile >= 0 && attacker != critter
                      ? tile_direction_to(attacker->tile, critter->tile)
                      : (critter->rotation + 3) % 6;
    r.attack_animation = animation;
    r.delay = delay;
    r.passed = -1;
    return r;
}

// The reactions of one attack: the defender's and the attacker's own in the
// open sequence, each extra's in a sequence of its own started from it.
int register_reactions(Attack* a, int animation, int delay, int* extras_waiting) {
    int rc = 0;
    *extras_waiting = 0;
    // Just the first start step carries the delay and the others use 0, so the extras react
    // together. The count of start steps goes back to the caller, because register_extra_sequences
    // must open a sequence for each of them and no more.
    for (int i = 0; i < a->extras_count; i++) {
        if (!is_critter(a->extras[i])) continue;
        if (anim_register_start_sequence(kAnimBeginReserved, *extras_waiting == 0 ? delay : 0) == -1) break;
        ++*extras_waiting;
    }
    Object* weapon = a->weapon;
    if ((a->attacker_flags & kDamageHit) != 0 && is_critter(a->defender)) {
        if (register_reaction(reaction_of(a->defender, a->defender_damage, a->defender_flags, nullptr, a->attacker,
                                          a->defender_knockback, animation, delay)) == -1) {
            rc = -1;
        }
    }
    // The attacker reacts when its own blast caught it, or on a critical without a hit, which is a
    // fumble. A critical that did hit has both bits set and does not count.
    const bool own = (a->attacker_flags & kDamageCaughtInBlast) != 0 ||
                     ((a->attacker_flags & (kDamageHit | kDamageCritical)) == kDamageCritical);
    if (own && is_critter(a->attacker)) {
        if (register_reaction(reaction_of(a->attacker, a->attacker_damage, a->attacker_flags, weapon, a->attacker, 0,
                                          animation, -1)) == -1) {
            rc = -1;
        }
    }
    return rc;
}

// After the open sequence ended: the extras' sequences, in the order their
// start steps were registered.
void register_extra_sequences(Attack* a, int animation, int waiting) {
    // Walks the extras with the same critter test as register_reactions, so that the sequences
    // pair up with the start steps. An extra is counted before its sequence is opened; one that
    // cannot be opened therefore does not shift the pairing of the rest.
    int started = 0;
    for (int i = 0; i < a->extras_count && started < waiting; i++) {
        Object* extra = a->extras[i];
        if (!is_critter(extra)) continue;
        ++started;
        if (anim_begin(kAnimBeginReserved) == -1) continue;
        Reaction r = reaction_of(extra, a->extras_damage[i], a->extras_flags[i], nullptr, a->attacker,
                                 a->extras_knockback[i], animation, 0);
        if (register_reaction(r) == -1) continue;
        anim_end();
    }
}

// Lets a critter other than the player comment on the attack. The callers pass kind 2 for the
// attacker, 3 for a defender who was missed and 4 for one who was hit.
int taunt(Object* critter, Attack* a, int kind, int delay) {
    if (!is_critter(critter) || critter == obj_dude) return 0;
    combatai_msg(critter, a, kind, delay);
    return 0;
}

// One blow struck in reach: turn, swing, then the defender's reaction or dodge, all in one
// sequence, with the extras' sequences after it.
int melee_sequence(Attack* a, int animation) {
    Object* attacker = a->attacker;
    Object* defender = a->defender;
    // Wider than a hit: a fumble (critical without hit) also takes this way, so the defender does
    // not dodge and the attacker's own reaction follows the blow.
    const bool hit = (a->attacker_flags & (kDamageHit | kDamageCritical)) != 0;
    if (anim_begin(kAnimBeginReserved) == -1) return -1;
    anim_set_uninterruptible(1);
    const int frame = action_frame_of(attacker, animation);
    if (defender != nullptr && defender->tile >= 0) anim_register_rotate_to_tile(attacker, defender->tile);
    const char* sound = animation == kPunch || animation == kKick
                            ? gsound_build_char_sfx_name(attacker, animation, 0)
                            : gsound_build_weapon_sfx_name(1, a->weapon, a->hit_mode, defender);
    taunt(attacker, a, 2, 0);
    int waiting = 0;
    bool dodged = false;
    if (hit) {
        anim_register_play_sfx(attacker, sound, -1);
        animate(attacker, animation, 0);
        const char* hit_sound = animation == kPunch || animation == kKick
                                    ? gsound_build_char_sfx_name(attacker, animation, 4)
                                    : gsound_build_weapon_sfx_name(4, a->weapon, a->hit_mode, defender);
        anim_register_play_sfx(attacker, hit_sound, frame);
        register_reactions(a, animation, 0, &waiting);
    } else if (!is_critter(defender) ||
               (cd(defender).damage_flags & (kDamageKnockedOut | kDamageKnockedDown)) != 0 || !has_art(defender, kDodge)) {
        anim_register_play_sfx(attacker, sound, -1);
        animate(attacker, animation, 0);
        int own = 0;
        register_reactions(a, animation, -1, &own);
        waiting = own;
    } else {
        dodged = true;
        const int dodge_frame = action_frame_of(defender, kDodge);
        // The two are shifted so that their action frames meet. With the blow at frame 5 and the
        // dodge at frame 8, the attack waits 3 frames; with 8 and 5, the dodge waits 3 instead.
        if (frame < dodge_frame) {
            // The attack lands late in its swing: the dodge starts first.
            animate(defender, kDodge, -1);
            anim_register_play_sfx(attacker, sound, dodge_frame - frame);
            animate(attacker, animation, 0);
        } else {
            anim_register_play_sfx(attacker, sound, -1);
            animate(attacker, animation, 0);
            animate(defender, kDodge, frame - dodge_frame);
        }
        int own = 0;
        register_reactions(a, animation, -1, &own);
        waiting = own;
    }
    if (is_critter(defender)) {
        if (!hit || dodged) {
            taunt(defender, a, 3, -1);
        } else if ((a->defender_flags & kDamageDead) == 0) {
            taunt(defender, a, 4, -1);
        }
    }
    if (anim_end() == -1) return -1;
    // The extras' sequences can be opened only now that the main one is closed, since steps go
    // into the sequence that is open.
    register_extra_sequences(a, animation, waiting);
    return 0;
}

// What ranged_sequence makes before it opens the sequence. While the sequence is not closed
// successfully, undo_ranged takes these objects back; after that they belong to its final steps.
struct RangedObjects {
    Object* projectile = nullptr;
    bool thrown = false;  // the projectile is the thrower's own item
    // The item's look before it took on that of a projectile, needed to give it back.
    int thrown_fid = -1;
    // One blast for each of the six hexes around the goal; the projectile itself becomes the one
    // in the middle.
    Object* explosions[6] = {};
};

// Puts things back after a ranged attack that could not be registered. Blasts and launched
// projectiles are destroyed, but a thrown item belongs to the thrower and is returned. Pointers
// are cleared on the way, so a second call would do nothing.
void undo_ranged(Attack* a, RangedObjects& objects) {
    for (Object*& e : objects.explosions) {
        if (e != nullptr) obj_destroy(e, nullptr);
        e = nullptr;
    }
    if (objects.projectile == nullptr) return;
    if (objects.thrown) {
        // The thrown item already left the hand: it goes back, as it was.
        Object* item = objects.projectile;
        obj_set_fid(item, objects.thrown_fid, nullptr);
        if (item->tile != -1) obj_unlink_from_tile(item, nullptr);
        // What is left of its stack is still in the hand, and held items
        // never stack: the rest leaves the hand for the two to join, and the
        // joined stack's object (the item) takes the hand. A rest that does
        // not join keeps the hand, and the item goes into the pack.
        const bool left = a->hit_mode <= kHitModeLeftSecondary;
        Object* rest = left ? inven_item_in_left_hand(a->attacker) : inven_item_in_right_hand(a->attacker);
        if (rest != nullptr && rest->pid != item->pid) rest = nullptr;
        constexpr uint32_t kHands = kObjectInLeftHand | kObjectInRightHand;
        // The hand bits are taken from the rest of the stack if there is one, otherwise from the
        // hit mode, so the item comes back to the hand it was thrown from.
        const uint32_t hands = rest != nullptr ? rest->flags & kHands : left ? kObjectInLeftHand : kObjectInRightHand;
        // Held by handle because joining the stacks in item_add may destroy the rest; the lookup
        // afterwards shows which of the two objects is left to hold.
        const ObjectHandle rest_handle = obj_handle(rest);
        if (rest != nullptr) rest->flags &= ~kHands;
        const bool added = item_add(a->attacker, item, 1) == 0;
        if (Object* kept = obj_from_handle(rest_handle)) {
            kept->flags |= hands;
        } else if (added) {
            item->flags |= hands;
        }
        // If the thrower cannot take the item back, it is laid on the thrower's tile rather than
        // lost.
        if (!added) obj_link_to_tile(item, a->attacker->tile, a->attacker->elevation, nullptr);
        if (a->attacker == obj_dude) {
            int left = 0, right = 0;
            intface_get_item_actions(&left, &right);
            intface_refresh_hands(0, left, right);
        }
    } else {
        obj_destroy(objects.projectile, nullptr);
    }
    objects.projectile = nullptr;
}

// After a throw the thrower takes out what the hand now holds (the next of
// a stack), or stands with empty hands.
void take_out_next(Object* critter, int hit_mode) {
    Object* next = item_hit_mode_item(critter, hit_mode);
    int code = 0;
    // What is not a weapon, or has a negative animation code, counts as 0, the stance with empty
    // hands.
    if (next != nullptr && item_type_of(next) == kItemWeapon) code = std::max(0, item_weapon_animation_code(next));
    const int index = critter->fid & 0xFFF;
    const int rotation = critter->rotation + 1;
    if (code != 0 && art_exists(art_id(kArtTypeCritters, index, kAnimTakeOutWeapon, code, rotation))) {
        anim_register_take_out_weapon(critter, code, -1);
        return;
    }
    // Without art for taking the weapon out, the critter switches straight to standing with it,
    // and without art for that either, to standing unarmed.
    const bool armed = code != 0 && art_exists(art_id(kArtTypeCritters, index, kStand, code, rotation));
    anim_register_set_fid(critter, art_id(kArtTypeCritters, index, kStand, armed ? code : 0, rotation), -1);
}

// A shot, a throw or a spray of flame. The objects that fly are made first, then the sequence is
// registered: aim, fire, flight, blast, reactions, and lowering the weapon or taking out the next
// one. Any failure goes through undo_ranged and returns -1.
int ranged_sequence(Attack* a, int animation) {
    Object* attacker = a->attacker;
    Object* defender = a->defender;
    RangedObjects made;
    const int dt = item_weapon_damage_type(attacker, a->weapon);
    // Thrown weapons of damage types 3, 5 and 6 burst where they land; others, such as a thrown
    // blade, just come down.
    const bool thrown_explosive = animation == kThrow && (dt == 3 || dt == 5 || dt == 6);
    const bool hit = (a->attacker_flags & kDamageHit) != 0;
    // A fumble sends nothing off, and neither does a flame, whose own animation covers the
    // distance. An ordinary miss does fly.
    const bool flies = animation != kFlame && (hit || (a->attacker_flags & kDamageCritical) == 0);
    Proto* proto = nullptr;
    const int projectile_pid = item_weapon_projectile_pid(a->weapon);
    const int projectile_fid =
        flies && projectile_pid != -1 && proto_ptr(projectile_pid, &proto) != -1 && proto != nullptr ? proto->item.fid
                                                                                                    : -1;
    // A dud still flies, but nothing bursts. Type 6 bursts whether it was thrown or launched.
    const bool explodes = (thrown_explosive || dt == 6) && (a->attacker_flags & kDamageDud) == 0;
    // A miss goes to the tile the attack was given, not to the defender's.
    const int goal = hit && defender != nullptr ? defender->tile : a->tile;
    int art = kExplosionArt;

    // What flies is made before the sequence, so that a failure leaves
    // nothing registered.
    if (projectile_fid != -1) {
        if (animation == kThrow) {
            // In the dark, a thrower with intelligence above 2 first uses a flare. The loop ends
            // at the first one found, so a single flare is used and the search does not go on
            // through an inventory that has just changed.
            if (stat_value(attacker, kStatIntelligence) > 2 && light_get_ambient() < kDarkLight) {
                int index = -1;
                for (Object* it = inven_next_of_type(attacker, kItemMisc, &index); it != nullptr;
                     it = inven_next_of_type(attacker, kItemMisc, &index)) {
                    if (it->pid == kPidFlare) {
                        obj_apply_item(attacker, it);
                        break;
                    }
                }
            }
            // One unit leaves the hand: item_remove gives the stack a copy
            // and lets this object go.
            Object* one = item_hit_mode_item(attacker, a->hit_mode);
            if (one == nullptr || item_remove(attacker, one, 1) != 0) return -1;
            made.projectile = one;
            made.thrown = true;
            made.thrown_fid = one->fid;
            // The player's hand has lost one unit, so the interface is drawn again at once.
            if (attacker == obj_dude) {
                int left = 0, right = 0;
                intface_get_item_actions(&left, &right);
                intface_refresh_hands(0, left, right);
            }
            obj_link_to_tile(one, attacker->tile, attacker->elevation, nullptr);
            obj_set_fid(one, projectile_fid, nullptr);
            // The picture of the blast by damage type: 2 for type 5, 31 for type 3 and 29 for type
            // 6. Launched projectiles keep kExplosionArt.
            if (explodes) art = dt == 5 ? 2 : (dt == 3 ? 31 : 29);
        } else {
            Object* p = nullptr;
            if (obj_create(&p, projectile_fid, -1) == -1) return -1;
            made.projectile = p;
        }
        if (explodes) {
            for (Object*& e : made.explosions) {
                // All six are made before anything is registered. If one fails, undo_ranged
                // destroys those already made and returns the thrown item to the hand.
                if (obj_create(&e, misc_fid(art), -1) == -1) {
                    e = nullptr;
                    debug_printf("Something went wrong with a ranged attack sequence!\n");
                    undo_ranged(a, made);
                    return -1;
                }
            }
        }
    }

    int rc = anim_begin(kAnimBeginReserved);
    if (rc == 0) {
        anim_set_uninterruptible(1);
        const int frame = action_frame_of(attacker, animation);
        if (defender != nullptr && defender->tile >= 0) anim_register_rotate_to_tile(attacker, defender->tile);
        if (animation != kThrow) animate(attacker, kRaise, -1);
        taunt(attacker, a, 2, 0);
        const char* sound = carries_weapon_code(attacker) ? gsound_build_weapon_sfx_name(1, a->weapon, a->hit_mode, defender)
                                                         : gsound_build_char_sfx_name(attacker, animation, 0);
        anim_register_play_sfx(attacker, sound, -1);
        animate(attacker, animation, 0);
        int waiting = 0;
        // Something is fired but has no picture of its own, as with a weapon without a projectile
        // prototype. Dodge and reactions are then timed by the attack's action frame instead of by
        // the end of a flight.
        if (flies && made.projectile == nullptr) {
            if (!hit && is_critter(defender) && !critter_is_lying_down(defender) && has_art(defender, kDodge)) {
                animate(defender, kDodge, frame);
            }
            register_reactions(a, animation, frame, &waiting);
        } else if (made.projectile != nullptr) {
            Object* p = made.projectile;
            // A thrown item keeps its own blocking flags, because it may stay on the map as an
            // item; a launched projectile is a mere effect and must not get in the way.
            p->flags |= kObjectNoSave | (made.thrown ? 0u : kEffectFlags);
            obj_hide(p, nullptr);
            obj_set_light(p, 9, p->light_intensity, nullptr);
            const int dir = tile_direction_to(attacker->tile, goal);
            // The flight begins one hex from the attacker, toward the goal. The projectile waits
            // there hidden until the show step at the attack's action frame.
            obj_move_to_tile(p, tile_step_in_direction(attacker->tile, dir, 1), attacker->elevation, nullptr);
            obj_set_rotation(p, dir, nullptr);
            anim_register_call(p, nullptr, show_step, frame);
            anim_register_play_sfx(p, gsound_build_weapon_sfx_name(3, a->weapon, a->hit_mode, defender), 0);
            anim_register_move_straight_to_tile(p, goal, attacker->elevation, kWalk, 0);
            if (explodes) {
                if (made.thrown) {
                    anim_register_call(p, reinterpret_cast<void*>(static_cast<intptr_t>(made.thrown_fid)), throw_fid_step,
                                       -1);
                }
                anim_register_set_fid(p, misc_fid(art), -1);
                anim_register_play_sfx(p, gsound_build_weapon_sfx_name(4, a->weapon, a->hit_mode, defender), 0);
                anim_register_animate_and_hide(p, kStand, 0);
                // The ring around the goal: blast d lies one hex away in direction d. Just the
                // first one waits, 4 frames for damage type 3 and 2 otherwise; the other five
                // follow with no delay, so the ring opens as one.
                for (int d = 0; d < 6; d++) {
                    Object* e = made.explosions[d];
                    e->flags |= kObjectNoSave | kEffectFlags;
                    obj_hide(e, nullptr);
                    obj_move_to_tile(e, tile_step_in_direction(goal, d, 1), attacker->elevation, nullptr);
                    anim_register_call(e, nullptr, show_step, d == 0 ? (dt == 3 ? 4 : 2) : 0);
                    anim_register_animate_and_hide(e, kStand, 0);
                }
            } else {
                anim_register_play_sfx(p, gsound_build_weapon_sfx_name(4, a->weapon, a->hit_mode, defender), -1);
            }
            register_reactions(a, animation, 0, &waiting);
            // Cut short or not, nothing of the flight stays in sight.
            for (Object* e : made.explosions) {
                if (e != nullptr) anim_register_call_always(e, nullptr, destroy_step, -1);
            }
            // Three endings for what flew: a thrown item that burst is removed, one that did not
            // gets its own look back and stays where it landed, and a launched projectile is
            // destroyed.
            if (made.thrown && explodes) {
                anim_register_call_always(p, nullptr, dispose_step, -1);
            } else if (made.thrown) {
                anim_register_call_always(p, reinterpret_cast<void*>(static_cast<intptr_t>(made.thrown_fid)),
                                          throw_fid_step, -1);
            } else {
                anim_register_call_always(p, nullptr, destroy_step, -1);
            }
        } else {
            // Nothing flew, after a flame or a fumble, so the reactions follow the attack
            // animation itself.
            register_reactions(a, animation, -1, &waiting);
        }
        if (is_critter(defender)) taunt(defender, a, hit ? 4 : 3, -1);
        // Looks at the attacker's state and also at the outcome of this very attack, so that one
        // felled by its own blast does not calmly lower the weapon or draw the next.
        const bool able = is_critter(attacker) &&
                          (cd(attacker).damage_flags & (kDamageDead | kDamageKnockedOut | kDamageKnockedDown)) == 0 &&
                          (a->attacker_flags & (kDamageDead | kDamageKnockedOut | kDamageKnockedDown)) == 0;
        if (able && animation == kThrow) {
            take_out_next(attacker, a->hit_mode);
        } else if (able) {
            animate(attacker, kLower, -1);
        }
        rc = anim_end();
        if (rc == 0) {
            register_extra_sequences(a, animation, waiting);
            return 0;
        }
    }
    // Reached when the sequence could not be opened or closed; the projectile and the blasts then
    // have no step left to remove them.
    debug_printf("Something went wrong with a ranged attack sequence!\n");
    undo_ranged(a, made);
    return -1;
}

// ---- Walking to things ----

// The approach: a walk (or run) toward the target, the reach check and,
// in combat, the use's cost. The sequence stays open.
int approach(Object* critter, Object* target, bool pay, int flags_outside = -1) {
    if (critter == obj_dude) {
        // A new order breaks off the player's current walk, so that the approach starts from here
        // and does not wait for the old one to end.
        const int code = (critter->fid >> 16) & 0xFF;
        if (code == kWalk || code == 19) anim_clear_object(critter);
    }
    if (in_combat()) {
        if (anim_begin(kAnimBeginReserved) == -1) return -1;
        // In combat the walk is limited to the action points left and may stop short, which is why
        // the reach check follows.
        anim_register_move_to_object(critter, target, cd(critter).action_points, 0);
    } else {
        const int flags = flags_outside != -1 ? flags_outside : (critter == obj_dude ? kAnimBeginReserved : 1);
        if (anim_begin(flags) == -1) return -1;
        if (critter != target) {
            // From 5 hexes on the critter runs, below that it walks; the -1 sets no limit of
            // action points.
            if (obj_distance(critter, target) >= 5) {
                anim_register_run_to_object(critter, target, -1, 0);
            } else {
                anim_register_move_to_object(critter, target, -1, 0);
            }
        }
    }
    anim_register_call(critter, target, check_in_reach, -1);
    // Paid after the reach check and before the use, so the cost falls due on arrival and not on
    // setting out.
    if (pay && in_combat()) anim_register_call(critter, target, pay_use, -1);
    return 0;
}

void holster(Object* critter) {
    if (!carries_weapon_code(critter)) return;
    sound_for(critter, kHolster, -1);
    animate(critter, kHolster, 0);
}

// The counterpart of holster. Callers read the weapon code before they register the steps in
// between; 0 means that nothing was held and nothing is taken out.
void weapon_back(Object* critter, int weapon_code) {
    if (weapon_code != 0) anim_register_take_out_weapon(critter, weapon_code, -1);
}

// Returns -1 for null, for objects that are not scenery and for a prototype that cannot be read,
// so callers can compare the result with a type directly.
int scenery_type(Object* obj) {
    Proto* proto = nullptr;
    if (obj == nullptr || pid_type(obj->pid) != kPidTypeScenery || proto_ptr(obj->pid, &proto) == -1) return -1;
    return proto->scenery.type;
}

// Goes to the ladder, puts the weapon away, climbs and then operates the ladder. It does not use
// approach because the critter has to stand on one particular hex.
int climb(Object* critter, Object* ladder) {
    int flags;
    if (critter == obj_dude) {
        flags = kAnimBeginReserved | kAnimBeginKeepPose;
    } else {
        flags = (in_combat() ? kAnimBeginReserved : 1) | kAnimBeginKeepPose;
    }
    if (anim_begin(flags) == -1) return -1;
    // The foot of the ladder is the neighbouring hex in direction 2. From there the critter is
    // turned toward the ladder before the climb is played.
    const int spot = tile_step_in_direction(ladder->tile, 2, 1);
    if (!in_combat() && obj_distance(critter, ladder) > 4) {
        anim_register_run_to_tile(critter, spot, ladder->elevation, -1, 0);
    } else {
        anim_register_move_to_tile(critter, spot, ladder->elevation, in_combat() ? cd(critter).action_points : -1, 0);
    }
    anim_register_call(critter, ladder, check_in_reach, -1);
    anim_register_rotate_to_tile(critter, ladder->tile);
    if (in_combat()) anim_register_call(critter, ladder, pay_use, -1);
    // Read now, while the critter still holds the weapon, to have it taken out again after the
    // climb.
    const int weapon = (critter->fid >> 12) & 0xF;
    holster(critter);
    sound_for(critter, kClimb, -1);
    animate(critter, kClimb, 0);
    anim_register_call(critter, ladder, operate_scenery, -1);
    weapon_back(critter, weapon);
    return anim_end();
}

}  // namespace

// Compares the two rotations on a circle of six. Rotations 0 and 5 differ by 5 yet are neighbours,
// so both look much the same way and the result is 0: a blow from behind. Rotations 0 and 3 give
// 1, a blow from the front. A missing object counts as the front.
int action_facing_differs(Object* a, Object* b) {
    if (a == nullptr || b == nullptr) return 1;
    const int diff = std::abs(a->rotation - b->rotation);
    return diff == 0 || diff == 1 || diff == 5 ? 0 : 1;
}

// Tells whether a looks toward b, one direction to either side included. With b in direction 0 and
// a turned to 5, the difference of 5 also means neighbours, so the result is 1. Objects off the
// map face nothing.
int action_faces(Object* a, Object* b) {
    if (a == nullptr || b == nullptr || a->tile < 0 || b->tile < 0) return 0;
    const int diff = std::abs(tile_direction_to(a->tile, b->tile) - a->rotation);
    return diff < 2 || diff == 5 ? 1 : 0;
}

int throw_change_fid(Object* obj, int fid) {
    debug_printf("\n[throw_change_fid!]: %d", fid);
    if (obj != nullptr) obj_set_fid(obj, fid, nullptr);
    return 0;
}

// Chooses how a critter dies from the source, the weapon, the damage and the violence setting.
// Apart from the animation the caller passed in for damage at a tile, the choice is made here, and
// it comes back to a plain fall when the art for it is missing.
int action_death_animation(Object* attacker, Object* critter, Object* weapon, int damage, int attack_animation,
                           int facing, int passed) {
    const int level = violence();
    auto fallback = [&]() { return facing ? kFallBack : (has_art(critter, kFallFront) ? kFallFront : kFallBack); };
    int chosen = -1;
    // Damage without a real attacker is known by the effect object standing in for one:
    // action_explode attacks with its centre blast and action_damage_at_tile with an object of its
    // own. Weapon and damage play no part for these; below violence level 3 they end in a plain
    // fall.
    if (attacker != nullptr && attacker->fid == misc_fid(kExplosionArt)) {
        chosen = kDeathExplode;
    } else if (attacker != nullptr && attacker->pid == kPidElectricAttacker) {
        chosen = kDeathElectric;
    } else if (attacker != nullptr && attacker->fid == kFidDamageAtTile) {
        chosen = passed;
    }
    if (chosen != -1) return level >= 3 && has_art(critter, chosen) ? chosen : fallback();

    int big = 45;
    int medium = 15;
    int dt = damage_type_index(item_weapon_damage_type(attacker, weapon));
    int animation = attack_animation;
    // This weapon needs a third of the damage for the same effect, and is treated as damage type 2
    // fired like a rocket.
    if (weapon != nullptr && weapon->pid == kPidSpecialWeapon) {
        big = 15;
        medium = 5;
        dt = 2;
        animation = kRocket;
    }
    if (attacker == obj_dude && perk_rank(obj_dude, kPerkPyromaniac) > 0 && dt == 2) big = medium = 1;
    if (weapon != nullptr && item_weapon_perk(weapon) == kWeaponPerkBigDeaths) {
        // Divides whatever thresholds hold by now: 45 and 15 become 15 and 5. After the perk above
        // has set them to 1, whole division makes them 0.
        big /= 3;
        medium /= 3;
    }
    if (proto_flag(critter, kCritterSpecialDeath)) {
        return level >= 2 && has_art(critter, kDeathExplode) ? kDeathExplode : fallback();
    }
    const bool bloody = attacker == obj_dude && trait_is_selected(kTraitBloodyMess);
    if (animation == kKick || animation == 41 || animation == 42 || (animation == kThrow && dt != 6)) {
        chosen = level == 3 && bloody ? kDeathBigHole : kFallBack;
    } else if ((animation == kPunch || animation == kRocket) && dt == 0) {
        chosen = level == 3 && (bloody || (animation == kRocket && damage >= big)) ? kDeathBigHole : kFallBack;
    } else if (level > 1 && (bloody || damage >= medium)) {
        chosen = kMediumDeaths[dt];
        if (level > 2 && (bloody || damage >= big) && has_art(critter, kBigDeaths[dt])) chosen = kBigDeaths[dt];
    } else {
        chosen = kFallBack;
    }
    // The choices above name the backward fall, so a blow from behind is turned into a forward one
    // here; this also covers the fall that the tables hold for type 5.
    if (chosen == kFallBack && !facing) chosen = kFallFront;
    if (!has_art(critter, chosen)) return fallback();
    return chosen;
}

// The entry for a worked-out attack. It clears the way for new animations and picks the sequence
// by the animation of the hit mode. -1 means that nothing was started.
int action_attack(Attack* a) {
    if (a == nullptr || a->attacker == nullptr) return -1;
    // An uninterruptible sequence on anybody taking part keeps the attack
    // from being made at all.
    if (anim_clear_object(a->attacker) == -2) return -1;
    if (a->defender != nullptr && anim_clear_object(a->defender) == -2) return -1;
    for (int i = 0; i < a->extras_count; i++) {
        if (a->extras[i] != nullptr && anim_clear_object(a->extras[i]) == -2) return -1;
    }
    const int animation = item_hit_mode_animation(a->attacker, a->hit_mode);
    // Throws and the codes above kLower (44), such as kRocket, kBurst and kFlame, act at a
    // distance; everything else is a blow in reach.
    if (animation == kThrow || animation > kLower) return ranged_sequence(a, animation);
    return melee_sequence(a, animation);
}

int action_use_with_item(Object* critter, Object* target, Object* item) {
    if (critter == nullptr || target == nullptr) return -1;
    const int type = scenery_type(target);
    // A ladder used with bare hands has its own sequence; an item used on a ladder goes the common
    // way below.
    if (type == kSceneryLadder && item == nullptr) return climb(critter, target);
    // The cost is registered with the approach only when no item is used.
    if (approach(critter, target, item == nullptr) == -1) return -1;
    const int weapon = (critter->fid >> 12) & 0xF;
    holster(critter);
    // Stairs, and the use of an item, get no hand movement. Otherwise the critter bends down for a
    // critter on the ground or for scenery with flag bit 0 set.
    if (!(type == kSceneryStairs || item != nullptr)) {
        Proto* proto = nullptr;
        const bool low = (is_critter(target) && critter_is_lying_down(target)) ||
                         (type != -1 && proto_ptr(target->pid, &proto) != -1 && (proto->scenery.flags & 1) != 0);
        animate(critter, low ? kPickUp : kUse, -1);
    }
    if (item != nullptr) {
        anim_register_call_with_data(critter, target, item, use_item_on, -1);
    } else {
        anim_register_call(critter, target, operate_scenery, -1);
    }
    weapon_back(critter, weapon);
    return anim_end();
}

int action_use_object(Object* critter, Object* target) { return action_use_with_item(critter, target, nullptr); }

int action_pick_up(Object* critter, Object* item) {
    if (critter == nullptr || item == nullptr || pid_type(item->pid) != kPidTypeItem) return -1;
    if (approach(critter, item, true) == -1) return -1;
    // Items that can be carried are picked up. The other branch is for containers that stay in
    // place: they are opened and searched instead.
    if (item_type_of(item) != kItemContainer || proto_action_can_pick_up(item->pid)) {
        animate(critter, kPickUp, -1);
        char name[kArtPathSize] = {};
        if (art_get_base_name(kArtTypeItems, item->fid & 0xFFF, name) == 0) {
            const size_t length = std::char_traits<char>::length(name);
            // Cuts the four characters of the file ending, so a name like abc.frm becomes abc,
            // which serves as the name of the sound. Names of four characters or fewer are left
            // alone.
            if (length > 4) name[length - 4] = '\0';
            anim_register_play_sfx(item, name, action_frame_of(critter, kPickUp));
        }
        anim_register_call(critter, item, pick_up, action_frame_of(critter, kPickUp));
    } else {
        const int weapon = (critter->fid >> 12) & 0xF;
        holster(critter);
        // A container whose prototype's flags word has bit 0 stands low:
        // it is opened bending down, as scenery of that bit is used.
        Proto* proto = nullptr;
        const bool low = proto_ptr(item->pid, &proto) != -1 && (proto->item.data.container.open_flags & 1) != 0;
        animate(critter, low ? kPickUp : kUse, -1);
        // A container whose picture has left frame 0 is already open, so the opening step is left
        // out; the search is requested either way.
        if (item->frame == 0) anim_register_call(critter, item, open_container, -1);
        weapon_back(critter, weapon);
        anim_register_call(critter, item, post_loot, -1);
    }
    return anim_end();
}

int action_loot_critter(Object* critter, Object* target) {
    if (critter == nullptr || !is_critter(target)) return -1;
    if (approach(critter, target, true) == -1) return -1;
    anim_register_call(critter, target, post_loot, -1);
    return anim_end();
}

namespace {

// A line floating over the speaker's head.
void say_over(Object* speaker, const char* text) {
    // The text object reports the rectangle it covers, and just that part of the map is drawn
    // again. A null text shows nothing.
    Rect dirty;
    if (text != nullptr && text_object_create(speaker, text, 101, color_index_of_rgb555[0x7FFF],
                                              color_index_of_rgb555[0], &dirty) == 0) {
        tile_refresh_rect(&dirty, speaker->elevation);
    }
}

}  // namespace

int skill_use(Object* critter, Object* target, int skill) {
    if (critter == nullptr || target == nullptr) return -1;
    if (skill < kSkillFirstAid || skill > kSkillRepair) debug_printf("\nskill_use: invalid skill used.");
    // Handled before the combat check and without a look at the target's type, so sneaking can be
    // switched during combat too.
    if (skill == kSkillSneak) {
        critter_dude_flag_toggle(kDudeStateSneaking);
        return 0;
    }
    if (in_combat()) {
        if (critter == obj_dude) print_proto(902);
        return -1;
    }
    const int type = pid_type(target->pid);
    bool suits = true;
    switch (skill) {
        case kSkillLockpick:
            suits = type == kPidTypeItem || type == kPidTypeScenery;
            break;
        case kSkillSteal:
            // An item, or any critter other than the thief.
            suits = type == kPidTypeItem || (type == kPidTypeCritter && target != critter);
            break;
        case kSkillTraps:
            suits = type != kPidTypeCritter;
            break;
        case kSkillScience:
        case kSkillRepair:
            suits = type == kPidTypeCritter && critter_kill_type(target) != kKillTypeRobot &&
                    (skill == kSkillRepair || critter_kill_type(target) != kKillTypeBrahmin);
            break;
        case kSkillFirstAid:
        case kSkillDoctor:
            suits = type == kPidTypeCritter;
            break;
        default:
            break;
    }
    if (!suits) return -1;
    Object* user = critter;
    // For the player, the party member who is best at this skill may step in, if the target is
    // more than one hex away and the member is standing or on the move. Stealing is left to the
    // player.
    if (critter == obj_dude && skill != kSkillSteal) {
        Object* member = partyMemberHighestSkillHolder(skill);
        if (member != nullptr && member != obj_dude && partyMemberHighestSkill(member) == skill &&
            obj_distance(obj_dude, target) > 1) {
            const int code = (member->fid >> 16) & 0xFF;
            if (code == kStand || code == kWalk || code == 19) {
                say_over(member, skill_use_party_line(member, 0));
                user = member;
            }
        }
    }
    // Someone treating himself has no way to go and no reach to check, so a bare sequence is
    // opened in place of approach.
    if (user == target) {
        if (anim_begin(user == obj_dude ? kAnimBeginReserved : 1) == -1) return -1;
    } else if (approach(user, target, false) == -1) {
        return -1;
    }
    animate(user, is_critter(target) && critter_is_lying_down(target) ? kPickUp : kUse, -1);
    anim_register_call_with_data(user, target, reinterpret_cast<void*>(static_cast<intptr_t>(skill)), use_skill, -1);
    return anim_end();
}

int action_skill_no_target(int skill) {
    if (skill != kSkillSneak) return -1;
    if (obj_dude != nullptr) anim_clear_object(obj_dude);
    critter_dude_flag_toggle(kDudeStateSneaking);
    return 0;
}

int action_start_talk(Object* player, Object* critter) {
    if (player != obj_dude || !is_critter(critter)) return -1;
    if (anim_begin(kAnimBeginReserved) == -1) return -1;
    // In combat the player walks as far as the action points allow. Outside it the player runs,
    // and just when too far away or without a clear line; otherwise talk_step comes at once.
    if (in_combat()) {
        anim_register_move_to_object(player, critter, cd(player).action_points, 0);
    } else if (obj_distance(player, critter) > 8 ||
               combat_is_shot_blocked(player, player->tile, critter->tile, critter, nullptr)) {
        anim_register_run_to_object(player, critter, -1, 0);
    }
    anim_register_call(player, critter, talk_step, -1);
    return anim_end();
}

// Returns 0 when the target can be talked to, -1 when no path leads there and -2 when there is one
// but the distance is 13 hexes or more.
int action_talk_reachable(Object* critter, Object* target) {
    if (critter == nullptr || target == nullptr) return -1;
    if (anim_find_path_blocking(critter, critter->tile, target->tile, nullptr, 0, blocking_any) == 0) return -1;
    return tile_hex_distance(critter->tile, target->tile) < 13 ? 0 : -2;
}

// Returns 1 when the target may be pushed: another critter, able to act, within reach of talk, and
// with a script that has a push procedure.
int action_push_allowed(Object* critter, Object* target) {
    if (!is_critter(target) || target == critter || critter == nullptr) return 0;
    if (!critter_able_to_act(target)) return 0;
    if (action_talk_reachable(critter, target) != 0) return 0;
    if (target->script_id == -1 || !scr_proc_exists(target->script_id, kScriptProcPush)) return 0;
    if (in_combat() && is_critter(critter)) {
        // In combat a target last hit by somebody of the pusher's own team does not let itself be
        // pushed.
        Object* foe = obj_from_handle(cd(target).who_hit_me);
        if (is_critter(foe) && cd(foe).team == cd(critter).team) return 0;
    }
    return 1;
}

int action_push_aside(Object* critter, Object* target) {
    if (!action_push_allowed(critter, target)) return -1;
    // The push script may remove the target, so it is looked up again by handle afterwards and the
    // old pointer is not used.
    const ObjectHandle target_h = obj_handle(target);
    scr_set_source_target(target->script_id, critter, target);
    exec_script_proc(target->script_id, kScriptProcPush);
    target = obj_from_handle(target_h);
    if (target == nullptr) return -1;
    ScriptRecord* record = nullptr;
    // A script that sets its override flag has dealt with the push itself, so the target is not
    // moved here.
    if (target->script_id != -1 && scr_ptr(target->script_id, &record) != -1 && record != nullptr &&
        record->override_flag != 0) {
        return -1;
    }
    const int d = tile_direction_to(critter->tile, target->tile);
    // Straight away from the pusher first, then ever further to the sides, and toward the pusher
    // last. With d = 2 the order is 2, 3, 1, 4, 0, 5.
    const int order[6] = {d, (d + 1) % 6, (d + 5) % 6, (d + 2) % 6, (d + 4) % 6, (d + 3) % 6};
    int free_tile = -1;
    for (int dir : order) {
        const int tile = tile_step_in_direction(target->tile, dir, 1);
        // A step that returns the target's own tile has met the edge of the grid and is no way
        // out.
        if (tile != target->tile && !hex_blocked(target, tile)) {
            free_tile = tile;
            break;
        }
    }
    if (free_tile == -1) return -1;
    if (anim_begin(kAnimBeginReserved) == -1) return -1;
    anim_register_rotate_to_tile(target, free_tile);
    anim_register_move_to_tile(target, free_tile, target->elevation, in_combat() ? cd(target).action_points : -1, 0);
    return anim_end();
}

// ---- Explosions ----

namespace {

// One explosion from action_explode to its delivery. In an animated one the sequence's last step
// frees it; otherwise action_explode does so itself.
struct Explosion {
    Attack attack;
    // The blast at the centre comes first, then the six around it by direction. The centre also
    // serves as the attacker in the attack data.
    Object* objects[7];
    // By handle: the blast goes off after scripts have run, which may have
    // taken any of these away.
    ObjectHandle source;
    // The defender's handle is at 0 and that of extra i at i + 1.
    ObjectHandle hurt[kAttackExtrasMax + 1];
    int tile;
    int elevation;
};

// The threshold is taken off first, then the resistance as a percentage of what is left: a roll of
// 20 against threshold 4 and resistance 50 gives 16 - 8 = 8. Calculated in 64 bits and then
// clamped, so the result is never negative and does not overflow.
int explosion_damage(Object* target, int min, int max, int dt) {
    const int index = damage_type_index(dt);
    int64_t damage = roll_random_range(min, max);
    damage -= stat_value(target, kStatDamageThreshold + index);
    if (damage > 0) damage -= damage * stat_value(target, kStatDamageResistance + index) / 100;
    return static_cast<int>(std::clamp<int64_t>(damage, 0, INT_MAX));
}

// One hex for every full 10 points, up to the cap: 27 damage gives 2, and 9 gives none. Critters
// that cover several hexes are not moved.
int knockback_for(Object* target, int damage) {
    if ((target->flags & kObjectMultiHex) != 0) return 0;
    return static_cast<int>(std::min<int64_t>(int64_t{damage} / 10, kAttackKnockbackMax));
}

void destroy_objects(Explosion* e) {
    for (Object*& obj : e->objects) {
        if (obj != nullptr) obj_destroy(obj, nullptr);
        obj = nullptr;
    }
}

// What a script took away is out of the blast.
void refind_hurt(Explosion* e) {
    Attack* a = &e->attack;
    a->defender = obj_from_handle(e->hurt[0]);
    // An extra that is gone leaves a null in its place rather than moving the others up, so the
    // damage and flag arrays still match by index.
    for (int i = 0; i < a->extras_count && i < kAttackExtrasMax; i++) a->extras[i] = obj_from_handle(e->hurt[i + 1]);
}

// Applies the damage, then settles the consequences: who remembers the source as attacker, whether
// combat starts, and the experience. Both ways of action_explode come through here.
void deliver_explosion(Explosion* e) {
    refind_hurt(e);
    Attack* a = &e->attack;
    bool was_dead[kAttackExtrasMax + 1] = {};
    auto dead = [](Object* c) { return is_critter(c) && (cd(c).damage_flags & kDamageDead) != 0; };
    // Noted before the damage is applied, because afterwards the newly dead cannot be told from
    // those who were dead already, and just the new ones bring experience.
    was_dead[0] = dead(a->defender);
    for (int i = 0; i < a->extras_count; i++) was_dead[i + 1] = dead(a->extras[i]);
    attack_check_deaths(a);
    combat_print_attack_messages(a);
    combat_apply_attack(a, 0);
    Object* source = obj_from_handle(e->source);
    int experience = 0;
    Object* first_hurt = nullptr;
    auto after = [&](Object* c, int damage, bool before) {
        if (!is_critter(c) || damage <= 0) return;
        if (source != nullptr && !dead(c)) {
            critter_note_attacker(c, source);
            if (first_hurt == nullptr) first_hurt = c;
        }
        if (first_hurt == nullptr) first_hurt = c;
        if (source == obj_dude && dead(c) && !before) experience += critter_kill_experience(c);
    };
    after(a->defender, a->defender_damage, was_dead[0]);
    for (int i = 0; i < a->extras_count; i++) after(a->extras[i], a->extras_damage[i], was_dead[i + 1]);
    // Outside combat, an explosion with a known source that hurt somebody asks for combat between
    // the source and the first critter hurt.
    if (!in_combat() && first_hurt != nullptr && source != nullptr) {
        CombatRequest request = {source, first_hurt, 0, 0, 0, 0, INT_MAX, 0, 0, 0};
        scripts_post_combat_request(&request);
    }
    // Undoes the game_ui_disable of action_explode, which is why each explosion must be delivered
    // or have its failure path enable the interface.
    game_ui_enable();
    if (source == obj_dude) combat_give_experience(experience);
}

// The last step of the sequence and the owner of e. The blast objects are put aside for later
// removal instead of destroyed, since earlier steps still name them.
int explosion_end_step(void* a, void*) {
    Explosion* e = static_cast<Explosion*>(a);
    deliver_explosion(e);
    for (Object*& obj : e->objects) {
        dispose_later(obj);
        obj = nullptr;
    }
    delete e;
    g_explosion_running = 0;
    return 0;
}

int explosion_notify_step(void* a, void*) {
    Explosion* e = static_cast<Explosion*>(a);
    scr_notify_explosion_damage(e->objects[0], e->tile, 3, e->elevation);
    return 0;
}

void kill_now(Object* c, uint32_t flags) {
    if (is_critter(c) && (flags & kDamageDead) != 0) critter_kill(c, -1, 1);
}

}  // namespace

// Blows up a tile and its surroundings for damage between the two limits. With animate set, the
// damage comes at the end of the sequence; otherwise before the function returns. Returns 0, -1 on
// failure, or -2 while another animated explosion runs.
int action_explode(int tile, int elevation, int min_damage, int max_damage, Object* source, int animate) {
    if (animate && g_explosion_running) return -2;
    Explosion* e = new (std::nothrow) Explosion{};
    if (e == nullptr) return -1;
    e->source = obj_handle(source);
    e->tile = tile;
    e->elevation = elevation;
    for (int i = 0; i < 7; i++) {
        Object* obj = nullptr;
        if (obj_create(&obj, misc_fid(kExplosionArt), -1) == -1) {
            destroy_objects(e);
            delete e;
            return -1;
        }
        e->objects[i] = obj;
        obj->flags |= kObjectNoSave | kEffectFlags;
        obj_hide(obj, nullptr);
        // Index 0 goes on the tile itself, and 1 to 6 on the neighbours in directions 0 to 5.
        obj_move_to_tile(obj, i == 0 ? tile : tile_step_in_direction(tile, i - 1, 1), elevation, nullptr);
    }
    Object* centre = e->objects[0];
    Object* defender = obj_blocking_at(centre, tile, elevation);
    // What blocks the tile may be a wall or a dead critter; the attack then has no defender,
    // though extras can still be hurt.
    if (!is_critter(defender) || (cd(defender).damage_flags & kDamageDead) != 0) defender = nullptr;
    Attack* a = &e->attack;
    combat_attack_init(a, centre, defender, kHitModePunch, kHitLocationTorso);
    a->tile = tile;
    a->attacker_flags = kDamageHit;
    game_ui_disable(1);
    if (defender != nullptr) {
        if (anim_clear_object(defender) == -2) debug_printf("Cannot clear target's animation for action_explode!\n");
        a->defender_damage = explosion_damage(defender, min_damage, max_damage, 6);
        a->defender_knockback = knockback_for(defender, a->defender_damage);
    }
    compute_explosion_on_extras(a, 0, 0, 1);
    for (int i = 0; i < a->extras_count; i++) {
        Object* extra = a->extras[i];
        if (anim_clear_object(extra) == -2) debug_printf("Cannot clear extra's animation for action_explode!\n");
        a->extras_damage[i] = explosion_damage(extra, min_damage, max_damage, 6);
        a->extras_knockback[i] = knockback_for(extra, a->extras_damage[i]);
    }
    // Taken once the extras are known and before any script can run, as refind_hurt depends on
    // them.
    e->hurt[0] = obj_handle(a->defender);
    for (int i = 0; i < a->extras_count && i < kAttackExtrasMax; i++) e->hurt[i + 1] = obj_handle(a->extras[i]);
    attack_check_deaths(a);
    if (!animate) {
        // Delivered first, as the shown blast is: killed before it, the dead
        // would be passed over, with no damage on record and no experience
        // for their killer. Then they fall at once.
        deliver_explosion(e);
        kill_now(a->defender, a->defender_flags);
        refind_hurt(e);
        for (int i = 0; i < a->extras_count; i++) {
            kill_now(a->extras[i], a->extras_flags[i]);
            // A death may take other critters away with it, so the pointers are refreshed before
            // the next one is used.
            refind_hurt(e);
        }
        scr_notify_explosion_damage(centre, tile, 3, elevation);
        destroy_objects(e);
        delete e;
        return 0;
    }
    g_explosion_running = 1;
    // Without a sequence no step will free e or enable the interface, so both are done here and
    // the running mark is taken back.
    if (anim_begin(kAnimBeginReserved) == -1) {
        g_explosion_running = 0;
        destroy_objects(e);
        game_ui_enable();
        delete e;
        return -1;
    }
    anim_set_uninterruptible(1);
    anim_register_play_sfx(centre, "whn1xxx1", 0);
    anim_register_call(centre, nullptr, show_step, 0);
    anim_register_animate_and_hide(centre, kStand, 0);
    int waiting = 0;
    register_reactions(a, kStand, 1, &waiting);
    for (int i = 1; i < 7; i++) {
        anim_register_call(e->objects[i], nullptr, show_step, i == 1 ? -1 : 0);
        anim_register_animate_and_hide(e->objects[i], kStand, 0);
    }
    // The scripts are told before the end step, since that one deletes e. Both steps run even when
    // the sequence is cut short; otherwise the interface would stay disabled and no further
    // animated explosion could start.
    anim_register_call_always(e, nullptr, explosion_notify_step, -1);
    anim_register_call_always(e, nullptr, explosion_end_step, -1);
    if (anim_end() == -1) {
        g_explosion_running = 0;
        destroy_objects(e);
        game_ui_enable();
        delete e;
        return -1;
    }
    register_extra_sequences(a, kStand, waiting);
    return 0;
}

int action_explosion_running() { return g_explosion_running; }

namespace {

// Damage at a single tile, kept until tile_damage_end_step applies and frees it.
struct TileDamage {
    Attack attack;
    Object* object;
};

// Also called directly when there is no animation; t must not be used afterwards.
int tile_damage_end_step(void* a, void*) {
    TileDamage* t = static_cast<TileDamage*>(a);
    combat_print_attack_messages(&t->attack);
    combat_apply_attack(&t->attack, 0);
    dispose_later(t->object);
    game_ui_enable();
    delete t;
    return 0;
}

}  // namespace

// Hurts whatever blocks one tile, with no effect on its neighbours. With exact set, the damage is
// max_damage itself, with no roll and no resistance.
int action_damage_at_tile(int tile, int elevation, int min_damage, int max_damage, int damage_type, int animate,
                          int exact) {
    TileDamage* t = new (std::nothrow) TileDamage{};
    if (t == nullptr) return -1;
    Object* obj = nullptr;
    if (obj_create(&obj, kFidDamageAtTile, -1) == -1) {
        delete t;
        return -1;
    }
    t->object = obj;
    obj->flags |= kObjectNoSave | kObjectHidden | kEffectFlags;
    obj_move_to_tile(obj, tile, elevation, nullptr);
    Object* defender = obj_blocking_at(obj, tile, elevation);
    Attack* a = &t->attack;
    combat_attack_init(a, obj, defender, kHitModePunch, kHitLocationTorso);
    a->tile = tile;
    a->attacker_flags = kDamageHit;
    game_ui_disable(1);
    const int dt = damage_type_index(damage_type);
    if (defender != nullptr) {
        anim_clear_object(defender);
        if (exact) {
            // This also reaches defenders that are not critters; rolled damage below needs a
            // critter's stats and leaves other objects at 0.
            a->defender_damage = std::max(0, max_damage);
        } else if (is_critter(defender)) {
            a->defender_damage = explosion_damage(defender, min_damage, max_damage, dt);
        }
        // Damage type 4 does not push anyone back.
        if (is_critter(defender) && dt != 4 && !proto_flag(defender, kCritterNoKnockback)) {
            a->defender_knockback = knockback_for(defender, a->defender_damage);
        }
    }
    attack_check_deaths(a);
    if (animate && is_critter(defender)) {
        if (anim_begin(kAnimBeginReserved) == -1) {
            // Even without an animation the damage is delivered and the state freed, though the
            // result is -1.
            tile_damage_end_step(t, nullptr);
            return -1;
        }
        anim_register_play_sfx(obj, "whc1xxx1", 0);
        Reaction r = reaction_of(defender, a->defender_damage, a->defender_flags, nullptr, obj, a->defender_knockback,
                                 kStand, 0);
        // The death for a heavy blow of this type, for example 31 for type 6.
        // action_death_animation uses it because the attacker here has the art id
        // kFidDamageAtTile.
        r.passed = kBigDeaths[dt];
        register_reaction(r);
        anim_register_call_always(t, nullptr, tile_damage_end_step, -1);
        return anim_end();
    }
    // Applied first, so that a defender it kills has its damage on record.
    const ObjectHandle defender_h = obj_handle(defender);
    // Copied out together with the handle, because the end step frees the attack that holds them.
    const uint32_t flags = a->defender_flags;
    tile_damage_end_step(t, nullptr);
    kill_now(obj_from_handle(defender_h), flags);
    return 0;
}
