// Combat AI: the AI packets read from "data\ai.txt" with their taunt texts,
// the packet choices of party members in a saved game, the AI's own copy of
// the combatant list, critter strength, the sides of a world-map encounter,
// and what a critter does on its combat turn. Combat's own state is combat's.
#pragma once

#include <cstdint>
#include <string>

struct Attack;
struct Object;
struct XFile;

enum {
    kAiHitLocations = 8,
    kAiChemDesires = 3,
    kAiRunAwayModes = 6,
};

// Values of the option words; -1 is unset in every one of them.
enum {
    kAiAreaAlways = 0,
    kAiAreaSometimes = 1,
    kAiAreaBeSure = 2,
    kAiAreaBeCareful = 3,
    kAiAreaBeAbsolutelySure = 4,

    kAiRunAwayCoward = 0,
    kAiRunAwayFingerHurts = 1,
    kAiRunAwayBleeding = 2,
    kAiRunAwayNotFeelingGood = 3,
    kAiRunAwayTourniquet = 4,
    kAiRunAwayNever = 5,

    kAiWeaponNoPref = 0,
    kAiWeaponMelee = 1,
    kAiWeaponMeleeOverRanged = 2,
    kAiWeaponRangedOverMelee = 3,
    kAiWeaponRanged = 4,
    kAiWeaponUnarmed = 5,
    kAiWeaponUnarmedOverThrown = 6,
    kAiWeaponRandom = 7,

    kAiDistanceStayClose = 0,
    kAiDistanceCharge = 1,
    kAiDistanceSnipe = 2,
    kAiDistanceOnYourOwn = 3,
    kAiDistanceStay = 4,

    kAiAttackWhomeverAttackingMe = 0,
    kAiAttackStrongest = 1,
    kAiAttackWeakest = 2,
    kAiAttackWhomever = 3,
    kAiAttackClosest = 4,

    kAiChemClean = 0,
    kAiChemStimsWhenHurtLittle = 1,
    kAiChemStimsWhenHurtLots = 2,
    kAiChemSometimes = 3,
    kAiChemAnytime = 4,
    kAiChemAlways = 5,

    // -2: a word that names no disposition.
    kAiDispositionUnknown = -2,
    kAiDispositionCustom = 0,
    kAiDispositionCoward = 1,
    kAiDispositionDefensive = 2,
    kAiDispositionAggressive = 3,
    kAiDispositionBerserk = 4,
};

// One section of data\ai.txt.
struct AiPacket {
    std::string name;
    int32_t packet_num;
    int32_t max_dist;
    int32_t min_to_hit;
    int32_t min_hp;
    int32_t aggression;
    uint32_t hurt_too_much;  // DamageFlags
    int32_t secondary_freq;
    int32_t called_freq;
    int32_t font;
    int32_t color;
    int32_t outline_color;
    int32_t chance;
    int32_t run_start, run_end;
    int32_t move_start, move_end;
    int32_t attack_start, attack_end;
    int32_t miss_start, miss_end;
    // By HitLocation 0..7; hit_end[7] (the groin) is stored one above its key.
    int32_t hit_start[kAiHitLocations];
    int32_t hit_end[kAiHitLocations];
    int32_t area_attack_mode;
    int32_t run_away_mode;
    int32_t best_weapon;
    int32_t distance;
    int32_t attack_who;
    int32_t chem_use;
    int32_t chem_primary_desire[kAiChemDesires];
    int32_t disposition;
    bool has_body_type;
    std::string body_type;
    bool has_general_type;
    std::string general_type;
};

// ---- Packets ----

// Loads combatai.msg and data\ai.txt: 0, or -1 (nothing kept, a log line)
// when either fails or the file has no packet.
int combatai_init();
int combatai_reset();
// Frees the packets and the texts: 0, or -1 when the text list would not free.
int combatai_exit();
// Follows the preference "language_filter": 0, or -1 when the texts could
// not be loaded again.
int combatai_language_filter_changed();

// The first packet with the number, else (logged) the first of the table,
// else a built-in packet of unset words. Never NULL.
const AiPacket* ai_packet_by_number(int packet_num);
const AiPacket* ai_packet_of(Object* critter);
// The table as read, for tools and tests.
int ai_packet_count();
const AiPacket* ai_packet_at(int index);
// The taunt texts.
struct MessageList;
MessageList* combatai_messages();

// The words of the critter's packet. A value that a table cannot index (a
// negative that a setter stored, anything a saved game brought) reads as -1.
int ai_get_area_attack_mode(Object* critter);
int ai_get_run_away_mode(Object* critter);
int ai_get_best_weapon(Object* critter);
int ai_get_distance(Object* critter);
int ai_get_attack_who(Object* critter);
int ai_get_chem_use(Object* critter);
// 1 when the looker notices the target, else 0.
int combatai_can_perceive(Object* looker, Object* target);
int ai_get_disposition(Object* critter);
// Change the packet itself (every critter using it): 0, or -1 above the
// highest value. A negative is stored; run-away then leaves min_hp alone.
int ai_set_area_attack_mode(Object* critter, int value);
int ai_set_run_away_mode(Object* critter, int value);
int ai_set_best_weapon(Object* critter, int value);
int ai_set_distance(Object* critter, int value);
int ai_set_attack_who(Object* critter, int value);
int ai_set_chem_use(Object* critter, int value);
// Moves the critter to its packet's sibling of that disposition: 0 or -1.
int ai_set_disposition(Object* critter, int disposition);
// The critter's packet, and a party member's prototype's: 0 or -1.
int combatai_set_ai_packet(Object* critter, int packet_num);

// Block 12: the custom packets of the party's prototypes. 0 or -1.
int combatai_save(XFile* file);
int combatai_load(XFile* file);

// ---- What combat shares with the AI ----

// The AI's copy of the combatant list, made at combat begin (and at load)
// and freed at combat end.
void combatai_combat_begin(Object** list, int count);
void combatai_combat_over();
// Takes the critter out of the copy, moving the last one into its place.
void combatai_forget(Object* critter);
Object** combatai_combatants(int* count);

// 0 for NULL, non-critters and the dead or knocked out; else the larger of
// its melee damage and its hands' weapons' maximum damage, plus its armour class.
int combatai_strength(Object* critter);

// Marks every critter but the player on a's elevation to join, and keeps the
// two sides: 0.
int combatai_setup_encounter_fight(Object* a, Object* b);
// At combat begin: each side's critters take the nearest living critter of
// the other side as their attacker, and the sides are forgotten.
void combatai_pair_encounter();
void combatai_clear_encounter();

// 1 when the waiting critter would join the fight, else 0.
int combatai_would_join(Object* critter);
// 1 when the critter in the sequence is unable or unwilling to fight, else 0.
int combatai_wont_fight(Object* critter);

// ---- The turn (game/combatai_turn.cpp) ----

// The whole turn; the target used.
Object* combatai_turn(Object* critter, Object* target);
// The critter it should attack, or NULL.
Object* ai_danger_source(Object* critter);
// 1 when the looker notices the target, else 0.
int combatai_can_perceive(Object* looker, Object* target);
// The leader's team-mates that perceive the leader are marked to join.
void combatai_call_team(Object* leader);
// The critter's taunt of the kind (0 run, 1 move, 2 attack, 3 miss, 4 hit)
// registered as a call step at the delay in the sequence being registered:
// 0 (also when it chose to say nothing), or -1 (no critter that may taunt,
// or the message is missing).
int combatai_msg(Object* critter, Attack* attack, int kind, int delay);
// Every combatant not yet joining that perceives the victim joins the fight.
void combatai_witnesses(Object* victim);
// Puts the critter into the team (only critters): 0, or -1.
int combatai_change_team(Object* critter, int team);

// The movement rules both halves of the turn use. Each waits for the
// sequences it starts. Fleeing from NULL flees from the player; it gives 0,
// or -1 when no tile could be run to.
int ai_run_away(Object* critter, Object* from);
// Moves up to max_hexes away from the object: 0, or -1 (it may not move or
// found no tile).
int ai_move_away(Object* critter, Object* from, int max_hexes);
// Moves at most steps hexes toward the target, announcing it with a taunt:
// 0, or -1 when it may not or cannot move.
int ai_move_steps_closer(Object* critter, Object* target, int steps, int announce);
// The critter plays its use animation and the monitor says misc.msg n with
// its name (and the item's, when given): 0, or -1 without the message.
int ai_print_msg(Object* critter, int message, Object* item);
// The items the searches tried this turn and did not obtain are offered no
// more until the next turn begins.
void ai_forget_tried_items();

// ---- How it fights (game/combatai_weapon.cpp) ----

// The attack routine: 0 when it fled, -1 when it stopped.
int ai_try_attack(Object* critter, Object* target);
// The drugs it takes on its turn.
void ai_check_drugs(Object* critter);
// The hit mode it attacks with; the hit location of its next attack.
int ai_pick_hit_mode(Object* critter, Object* weapon, Object* target);
int ai_called_shot(Object* critter, Object* target, int hit_mode);
// 1 when the critter may use the weapon in the hit mode, else 0.
int ai_can_use_weapon(Object* critter, Object* weapon, int hit_mode);
// The better of two weapons (either may be NULL: unarmed) against the target.
Object* ai_best_weapon(Object* critter, Object* a, Object* b, Object* target);
// The best usable weapon of its inventory other than the one in its right
// hand (check_ap: only those it has the points for), or NULL.
Object* ai_best_weapon_in_inventory(Object* critter, int check_ap, Object* target);
// A party member's armour better than the one it wears, or NULL.
Object* ai_best_armor_in_inventory(Object* critter);
// Changes to the best weapon at hand (else a punch): 0 with the weapon (NULL
// for a punch) and its hit mode, or -1 when it lacks the points to use it.
int ai_switch_weapons(Object* critter, int* hit_mode, Object** weapon, Object* target);
// The nearest item of the type lying within reach that the critter wants,
// and picking an item up: the item as now held, or NULL.
Object* ai_search_environ(Object* critter, int item_type);
Object* ai_pick_up(Object* critter, Object* item);
// 1 when the critter wants the drug (or misc item) of the prototype.
int ai_wants_drug(Object* critter, int pid);
// Reloads the right-hand weapon (announce: say so).
void combatai_reload_weapon(Object* critter, int announce);
