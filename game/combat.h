// Turn-based combat: the attack and request records, the combat loop with
// its combatants, turns and rounds, the combat state in a saved game, and
// the queries of each combatant's AI record. The packets and the AI's turn
// belong to game/combatai.
#pragma once

#include <cstdint>

#include "game/item.h"
#include "game/roll.h"
#include "game/object_types.h"

struct Object;
struct XFile;

// Where an attack aims; 8 is no called shot, computed as the torso.
enum HitLocation : int32_t {
    kHitLocationHead = 0,
    kHitLocationLeftArm = 1,
    kHitLocationRightArm = 2,
    kHitLocationTorso = 3,
    kHitLocationRightLeg = 4,
    kHitLocationLeftLeg = 5,
    kHitLocationEyes = 6,
    kHitLocationGroin = 7,
    kHitLocationUncalled = 8,
};

// The verdict of the can-attack test.
enum AttackCheck : int32_t {
    kAttackCheckOk = 0,
    kAttackCheckNoAmmo = 1,
    kAttackCheckOutOfRange = 2,
    kAttackCheckNoActionPoints = 3,
    kAttackCheckTargetDead = 4,
    kAttackCheckBlocked = 5,
    kAttackCheckTwoHandedCrippled = 6,
    kAttackCheckArmsCrippled = 7,
};

enum {
    kAttackExtrasMax = 6,
    // No straight line on the 200-column hex grid is longer: each of the six
    // directions crosses a column a step.
    kAttackKnockbackMax = 200,
};

// One attack and its results.
struct Attack {
    Object* attacker;
    int32_t hit_mode;
    Object* weapon;
    int32_t attacker_hit_location;
    int32_t attacker_damage;
    uint32_t attacker_flags;  // DamageFlags
    int32_t ammo_quantity;
    int32_t critical_message_id;
    Object* defender;
    int32_t tile;
    int32_t defender_hit_location;
    int32_t defender_damage;
    uint32_t defender_flags;
    int32_t defender_knockback;
    Object* original_defender;
    int32_t extras_count;
    Object* extras[kAttackExtrasMax];
    int32_t extras_hit_location[kAttackExtrasMax];
    int32_t extras_damage[kAttackExtrasMax];
    uint32_t extras_flags[kAttackExtrasMax];
    int32_t extras_knockback[kAttackExtrasMax];
};

// How a fight is started or joined; it holds until the first turn is over.
struct CombatRequest {
    Object* attacker;
    Object* defender;
    int32_t action_point_bonus;
    int32_t accuracy_bonus;
    int32_t damage_bonus;
    int32_t min_damage;
    int32_t max_damage;
    int32_t apply_flags;
    int32_t attacker_flags;  // not read by combat
    int32_t defender_flags;  // DamageFlags
};

// The AI's scratch record of one combatant, indexed by its combat id. The
// objects it names may be destroyed while it holds them: handles.
struct CombatantAiInfo {
    ObjectHandle run_from;
    ObjectHandle target;
    ObjectHandle held_item;
    int32_t spare;
};

// Bits of combat_state.
enum : uint32_t {
    kCombatStateRunning = 0x1,
    kCombatStatePlayerMayAct = 0x2,
    kCombatStateEndRequested = 0x8,
    kCombatStateIdle = kCombatStatePlayerMayAct,
};

// The combat state flags; bit 0 is set while turn-based combat runs.
extern int combat_state;
// The bonus move points left in the current turn: hexes the moving critter
// may still walk before it spends action points.
extern int combat_free_move;

// ---- Records ----

// Fills the record for a new attack (a NULL defender aims at no tile).
void combat_attack_init(Attack* attack, Object* attacker, Object* defender, int hit_mode, int hit_location);
// Zeroes the critter's damage flags and the damage it took last turn.
void combat_clear_results(Object* critter);

// ---- The loop ----

// Idle state and combat.msg: 0, or -1 when the messages cannot be loaded.
int combat_init();
void combat_reset();
void combat_exit();
// A whole fight (NULL: started by the player, or a loaded fight resumed):
// 0, or -1 when none could start.
int combat_run(CombatRequest* request);
// Ends the running fight's round as the loop does between rounds: the
// waiting who would join act, the dead, the knocked out and the disengaged
// are regrouped, the rest sorted for the next round, and 5 s of game time
// pass. Nothing outside combat.
void combat_end_round();
// Gives the living player experience with its line on the monitor (proto.msg
// 621 with one of 622..625, or 626 now and then at full health); nothing for
// an amount of 0 or less.
void combat_give_experience(int amount);
// Ends the fight at once under every loop that runs it (before a load).
void combat_abort();
// Whose turn it is; NULL outside combat.
Object* combat_current_critter();
// The index of the first critter of list[start..count) with that combat id,
// or count when none has it.
int combat_find_cid(int start, int cid, Object** list, int count);
// Waits, polling input, until no sequence started in combat still runs (or
// the fight was aborted).
void combat_wait_for_sequences();
// Told when a sequence is registered while combat runs, and when such a
// sequence ends; the argument is not used.
void combat_sequence_started(void* unused);
void combat_sequence_finished(void* unused);
// While combat runs, takes the critter out of the fight.
void combat_remove_critter(Object* critter);
// The team of the critter that knocked the player out while the map script
// took over, -1 when none or the player is dead.
int combat_ko_enemy_team();
// The combatants in their three groups, for tools and tests.
Object** combat_combatants(int* in_sequence, int* waiting, int* total);
int combat_round();
// Sequences started in combat that have not finished.
int combat_running_sequences();

// ---- Each combatant's AI record: 0/NULL outside combat, -1 for a critter
// without a combat id ----

Object* combat_get_run_from(Object* critter);
// -1 also when the critter would run from itself.
int combat_set_run_from(Object* critter, Object* from);
Object* combat_get_target(Object* critter);
// A dead target is stored as none.
int combat_set_target(Object* critter, Object* target);
Object* combat_get_held_item(Object* critter);
int combat_clear_held_item(Object* critter);

// Block 11: 0 or -1 (the state is untouched on -1).
int combat_save(XFile* file);
int combat_load(XFile* file);

// ---- Attacks (game/combat_attack.cpp) ----

// The chance in percent (at most 95, may be negative) that the attacker hits
// the target (or none) from the tile; use_range 0 counts no penalty of
// distance or of critters in the line.
int determine_to_hit(Object* attacker, int tile, Object* target, int hit_location, int hit_mode, int use_range);
int combat_to_hit(Object* attacker, Object* target, int hit_location, int hit_mode);
int combat_to_hit_no_range(Object* attacker, Object* target, int hit_location, int hit_mode);
int combat_to_hit_from_tile(Object* attacker, int tile, Object* target, int hit_location, int hit_mode);
// One attack in combat, computed into the combat state's attack, animated,
// paid for and marked for delivery: 0, or -1 (nothing charged or pending).
int combat_attack(Object* attacker, Object* defender, int hit_mode, int hit_location);
// Computes the attack prepared by combat_attack_init: 0, or -1 when the
// defender is out of range.
int combat_compute_attack(Attack* attack);
// The damage of that many rounds at the multiplier (in halves) on the
// defender when the attack hit, else on the attacker.
void compute_damage(Attack* attack, int rounds, int multiplier);
// 1 when an object other than a critter or the target is in the line of
// fire; in_way (may be NULL) counts the critters passed.
int combat_is_shot_blocked(Object* shooter, int from, int to, Object* target, int* in_way);
// The whole burst (animation 46) or flame (47): its result, the hits on the
// defender and the rounds fired; the others struck become extras.
RollResult compute_spray(Attack* attack, int chance, int* defender_hits, int* rounds_fired, int animation);
// Adds the critters around the blast centre to the extras.
void compute_explosion_on_extras(Attack* attack, int on_attacker, int thrown, int no_damage);
// 1 when the attack would hurt a team-mate, the friend (may be NULL) or,
// without back_off, the attacker; back_off receives the hexes the attacker
// should step back from its own blast.
int combat_check_friendly_fire(Object* attacker, Object* weapon, int hit_mode, Object* target, int* back_off,
                               Object* friend_obj);
int combat_friendly_fire_back_off(Object* attacker, Object* weapon, int hit_mode, Object* target, int* back_off);
int combat_friendly_fire_with(Object* attacker, Object* weapon, Object* target, Object* friend_obj);
// One entry of the critical tables.
struct CombatCritical {
    int multiplier;  // in halves; 2 is normal damage
    uint32_t flags;
    int stat;  // tested by the defender, -1 none
    int modifier;
    uint32_t failure_flags;  // added when the test fails
    int message;             // combat.msg; 5000 none
    int failure_message;
};
// The entry of the player's table (player 1) or of the kill type's at the
// location and level 0..5: 0, or -1 for a kill type or level outside.
int combat_critical_entry(int player, int kill_type, int location, int level, CombatCritical* out);
// Marks dead every participant whose damage reaches its hit points.
void attack_check_deaths(Attack* attack);
// Applies every participant's flags and damage and runs their scripts.
void combat_apply_attack(Attack* attack, int animated);
// Prints the text, runs the critter's destroy procedure and kills it; not
// the player.
void combat_kill_with_message(Object* critter, const char* text);

// ---- The player's attacks and messages (game/combat_player.cpp) ----

// Whether the attacker can attack the target (NULL: none) now with the hit
// mode: an AttackCheck.
int combat_check_attack(Object* attacker, Object* target, int hit_mode, int aimed);
// The player attacks the target with the current hand: 0 or -1.
int combat_player_attack(Object* target);
// 1 with the current hand's uncalled to-hit chance against the target, 0
// when the attack is not possible now.
int combat_player_to_hit(Object* target, int* percent);
// The called-shot window: 0 with the chosen location, -1 when cancelled.
int combat_called_shot_window(Object* target, int* location, int hit_mode);
// The name of the body part of the critter's kind; "" when it has none.
const char* combat_location_name(Object* critter, int location);
// Sets (show 1) or clears the critter's target-highlight outline.
void combat_update_outline(Object* critter, int show);
void combat_highlight_on();
void combat_highlight_off();
// The monitor lines of one attack.
void combat_print_attack_messages(Attack* attack);

// Follows a change of "target_highlight" after the preferences close.
void combat_highlight_pref_refresh();
