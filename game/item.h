// Items and inventories: item types and hit modes, the inventory primitives
// (add with stacking, remove, move, drop), names, sizes, weights and values,
// the charged devices and their timer, and the rules queries of weapons,
// ammunition and armour (item_weapon.cpp), and drugs, addiction and money
// (item_drug.cpp).
#pragma once

#include <cstdint>

struct Object;
struct XFile;

// The prototype's subtype word.
enum ItemType : int32_t {
    kItemArmor = 0,
    kItemContainer = 1,
    kItemDrug = 2,
    kItemWeapon = 3,
    kItemAmmo = 4,
    kItemMisc = 5,
    kItemKey = 6,
};

// What an attack uses: a hand's item in its first or second attack mode,
// an unarmed blow, or a reload.
enum HitMode : int32_t {
    kHitModeLeftPrimary = 0,
    kHitModeLeftSecondary = 1,
    kHitModeRightPrimary = 2,
    kHitModeRightSecondary = 3,
    kHitModePunch = 4,
    kHitModeKick = 5,
    kHitModeLeftReload = 6,
    kHitModeRightReload = 7,
    kHitModeUnarmedFirst = 8,   // special unarmed attacks 8..19
    kHitModeKickSpecialFirst = 14,  // 14..19 use the kick animation
    kHitModeLast = 19,
};

// A nibble of a prototype's action flags: bits 0-3 the first mode, 4-7 the
// second.
enum AttackMode : int32_t {
    kAttackModeNone = 0,
    kAttackModePunch = 1,
    kAttackModeKick = 2,
    kAttackModeSwing = 3,
    kAttackModeThrust = 4,
    kAttackModeThrow = 5,
    kAttackModeFireSingle = 6,
    kAttackModeFireBurst = 7,
    kAttackModeFlame = 8,
};

enum AttackType : int32_t {
    kAttackTypeNone = 0,
    kAttackTypeUnarmed = 1,
    kAttackTypeMelee = 2,
    kAttackTypeThrown = 3,
    kAttackTypeRanged = 4,
};

// Prototypes the rules know by number.
enum : int32_t {
    kPidMoney = 41,
    kPidDetector = 52,
    kPidLight = 54,
    kPidMotionScanner = 59,
    kPidDetectorOn = 207,
    kPidLightOn = 210,
    kPidNotAnItem = 383,
    kPidSolarWeapon = 390,
};

// Prototype action-flag bits of items.
enum : uint32_t {
    kItemBigWeapon = 0x100,
    kItemHiddenItem = 0x8000000,
};

int item_init();
int item_reset();
int item_exit();
// The module's save and load handler: the block holds nothing; 0.
int item_save_load_noop(XFile* file);

// Adds to the owner's inventory, joining an equal stack: 0 or -1.
int item_add(Object* owner, Object* item, int quantity);
// item_add after the receiver's checks: 0, -1, -5 (the receiver cannot
// carry items) or -6 (too heavy or too big).
int item_add_checked(Object* receiver, Object* item, int quantity);
// Takes that many units out of the owner or a container inside it: 0 or -1.
int item_remove(Object* owner, Object* item, int quantity);
// Never loses the items: a refused move puts them back, or on the map.
int item_move(Object* from, Object* to, Object* item, int quantity, int unchecked);
int item_transfer(Object* from, Object* to, Object* item, int quantity);
int item_transfer_unchecked(Object* from, Object* to, Object* item, int quantity);
int item_transfer_all(Object* from, Object* to);
int item_transfer_hidden(Object* from, Object* to);
int item_drop_inventory(Object* critter, int tile);
int item_destroy_hidden(Object* critter);
// One unit of the model's stack as a stack of its own with the flags, or NULL.
Object* item_split_one(Object* owner, Object* model, int flags);

char* item_proto_name(Object* item);
char* item_proto_description(Object* item);
int item_type_of(Object* item);
int item_size_of(Object* item);
int item_inventory_fid(Object* item);
int item_is_hidden(Object* item);
int item_weight_of(Object* item);
int item_value(Object* item);
int item_inventory_weight(Object* owner);
int item_inventory_value(Object* owner);
int item_quantity_of(Object* owner, Object* item);
int item_contains_queued_item(Object* item);
int item_container_capacity(Object* container);
int item_container_contents_size(Object* container);

int item_misc_max_charges(Object* item);
int item_misc_charges(Object* item);
int item_misc_set_charges(Object* item, int charges);
int item_misc_has_charges(Object* item);
int item_misc_use_charge(Object* item);
int item_misc_use(Object* user, Object* device);
int item_misc_turn_on(Object* device);
int item_misc_turn_off(Object* device);
int item_device_is_on(Object* device);
void item_light_off_holder(Object* holder, Object* light);
// 1 when a hand of the holder holds a lit light.
int item_holder_has_lit_light(Object* holder);

// The item in the hand the hit mode uses, or NULL.
Object* item_hit_mode_item(Object* critter, int hit_mode);
// The action points it takes the critter to use what the hit mode's hand holds.
int item_use_ap_cost(Object* critter, int hit_mode, int aimed);

// Timed events of items (their queue types in game/queue.h).
int item_device_event(Object* item, void* data);
int item_device_event_filter(Object* item, void* data);

// ---- Weapons, ammunition and armour (item_weapon.cpp)
int item_weapon_attack_type(Object* weapon, int hit_mode);
int item_weapon_skill(Object* weapon, int hit_mode);
int item_weapon_skill_value(Object* critter, int hit_mode);
int item_weapon_animation(Object* weapon, int hit_mode);
int item_hit_mode_animation(Object* critter, int hit_mode);
int item_weapon_animation_code(Object* weapon);
int item_weapon_damage_range(Object* weapon, int* min, int* max);
int item_weapon_damage_type(Object* critter, Object* weapon);
int item_weapon_damage_roll(Object* critter, int hit_mode);
int item_weapon_range(Object* critter, int hit_mode);
int item_weapon_ap_cost(Object* critter, int hit_mode, int aimed);
int item_weapon_ap_cost_primary(Object* weapon);
int item_hit_mode_can_aim(Object* critter, int hit_mode);
int item_weapon_min_strength(Object* weapon);
int item_weapon_crit_fail_table(Object* weapon);
int item_weapon_perk(Object* weapon);
int item_weapon_burst_rounds(Object* weapon);
int item_weapon_projectile_pid(Object* weapon);
char item_weapon_sound_id(Object* weapon);
int item_weapon_is_two_handed(Object* weapon);
int item_weapon_unusable_crippled(Object* weapon);
int item_weapon_rounds_doubling(Object* weapon, int* rounds);
int item_weapon_damage_explodes(Object* weapon);
int item_weapon_explosive_kind(Object* weapon, int hit_mode);
int item_explosion_radius_small();
int item_explosion_radius_large();
int item_ammo_capacity(Object* item);
int item_ammo_quantity(Object* item);
int item_ammo_set_quantity(Object* item, int quantity);
int item_weapon_ammo_pid(Object* weapon);
int item_caliber(Object* item);
int item_ammo_ac_modifier(Object* item);
int item_ammo_dr_modifier(Object* item);
int item_ammo_damage_multiplier(Object* item);
int item_ammo_damage_divisor(Object* item);
int item_weapon_ammo_fits(Object* weapon, Object* ammo);
// The rounds left in the box (0: used up), or -1 when it does not fit.
int item_weapon_load_ammo(Object* weapon, Object* ammo);
int item_weapon_reload_from(Object* critter, Object* weapon);
int item_weapon_can_unload(Object* weapon);
// A new box of the loaded rounds, off the map, or NULL.
Object* item_weapon_unload(Object* weapon);
int item_armor_ac(Object* armor);
int item_armor_dr(Object* armor, int damage_type);
int item_armor_dt(Object* armor, int damage_type);
int item_armor_perk(Object* armor);
int item_armor_male_fid(Object* armor);
int item_armor_female_fid(Object* armor);

// ---- Drugs, addiction and money (item_drug.cpp)
// Takes the drug: 1 taken (also when the dose was refused as too many and
// only the addiction roll took place), 0 the cure of an addiction applied,
// -1 refused (a dead critter, a robot, or no drug).
int item_drug_use(Object* critter, Object* drug);
// 1 when the player is addicted to the drug (-1: to any), else 0.
int item_drug_is_addicted(int pid);
// The global variable that records the addiction to the drug, or -1.
int item_drug_addiction_var(int pid);
// How many of the drug's effects may be pending at once (0: any number), and
// whether one more dose acts on the critter now: 1 or 0.
int item_drug_dose_limit(int pid);
int item_drug_dose_allowed(Object* critter, int pid);
// A withdrawal under the perk's effect begins (its ending queued) or ends.
void perform_withdrawal_start(Object* critter, int perk, int pid);
void perform_withdrawal_end(Object* critter, int perk);
// The queue's handlers of drug effects (type 0) and withdrawals (type 2);
// a filter keeps a party member's events at a map change and carries the
// others out now.
int item_drug_event(Object* critter, void* data);
int item_drug_event_read(XFile* file, void** data);
int item_drug_event_write(XFile* file, void* data);
int item_drug_event_filter(Object* critter, void* data);
int item_withdrawal_event(Object* critter, void* data);
int item_withdrawal_event_read(XFile* file, void** data);
int item_withdrawal_event_write(XFile* file, void* data);
int item_withdrawal_event_filter(Object* critter, void* data);
// The money in the owner and, at any depth, in the containers it holds
// (held to 2^31-1).
int item_money_total(Object* owner);
// Pays (delta < 0) or receives money: 0, or -1 with nothing changed when the
// owner has too little, the sum would pass 2^31-1 or new money cannot be made.
int item_money_adjust(Object* owner, int delta);
// The amount of money lying on the map, -1 for any other item; set: 0 or -1.
int item_money_get_amount(Object* item);
int item_money_set_amount(Object* item, int amount);
