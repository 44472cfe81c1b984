// The records of the world: the Object every map object, item and critter is,
// its inventory, its type-specific words and the bits of its flag word; the
// hit-test result; the prototype records that give objects their defaults;
// the prototype ids the engine knows by number. Shared by the object and
// prototype modules; owns nothing.
#pragma once

#include <cstdint>

struct Object;

// A checked stand-in for an Object* where one must live in a 32-bit word:
// nonzero for a live record, and once the record is freed it resolves to
// NULL, never to freed memory (game/object: obj_handle, obj_from_handle).
typedef int32_t ObjectHandle;
enum : int32_t { kObjectHandleNone = 0 };

// Prototype ids: the object type in bits 24-31, the 1-based line of the
// prototype in its type's list below.
enum : int32_t {
    kPidTypeItem = 0,
    kPidTypeCritter = 1,
    kPidTypeScenery = 2,
    kPidTypeWall = 3,
    kPidTypeTile = 4,
    kPidTypeMisc = 5,
    kPidTypeShift = 24,
    kPidIndexMask = 0x00FFFFFF,

    kPidPlayer = 0x01000000,
    kPidScrollBlocker = 0x0500000C,
    kPidExitGridFirst = 0x05000010,
    kPidExitGridLast = 0x05000017,
};

inline int pid_type(int32_t pid) { return static_cast<int>(static_cast<uint32_t>(pid) >> kPidTypeShift); }
inline bool pid_is_exit_grid(int32_t pid) { return pid >= kPidExitGridFirst && pid <= kPidExitGridLast; }

// The player's object id; party members take ids from here up.
enum : int32_t { kObjectIdPlayer = 18000 };

// One stack of an inventory.
struct InventoryItem {
    Object* item;
    int32_t quantity;
};

// The items an object holds; items is NULL while capacity is 0. Every item
// held has tile -1, its holder as owner, and is on no list.
struct Inventory {
    int32_t count;
    int32_t capacity;
    InventoryItem* items;
};

// The combat part of a critter (its data words 1-7; stored in files as word
// 4, then 1, 2, 3, 5, 6, 7).
struct CombatData {
    uint32_t combat_flags;
    int32_t action_points;
    uint32_t damage_flags;
    int32_t damage_last_turn;
    int32_t ai_packet;
    int32_t team;
    // The critter that last attacked it (kObjectHandleNone: none).
    ObjectHandle who_hit_me;
    // The attacker's combat id as read from a file, until combat resolves it
    // into who_hit_me; -1 for none.
    int32_t who_hit_me_cid;
};

// Bits of CombatData::combat_flags.
enum : uint32_t {
    kCombatJoin = 0x1,        // to take part in the fight
    kCombatDisengaged = 0x2,  // its foe is out of reach and no team-mate is near
    kCombatFleeing = 0x4,
};

// DamageFlags: the lasting effects in CombatData::damage_flags, and the
// results of an attack.
enum : uint32_t {
    kDamageKnockedOut = 0x1,
    kDamageKnockedDown = 0x2,
    kDamageCrippledLeftLeg = 0x4,
    kDamageCrippledRightLeg = 0x8,
    kDamageCrippledLeftArm = 0x10,
    kDamageCrippledRightArm = 0x20,
    kDamageBlinded = 0x40,
    kDamageDead = 0x80,
    kDamageHit = 0x100,
    kDamageCritical = 0x200,
    kDamageOnFire = 0x400,
    kDamageBypassArmour = 0x800,
    kDamageWeaponExplodes = 0x1000,
    kDamageWeaponDestroyed = 0x2000,
    kDamageWeaponDropped = 0x4000,
    kDamageLosesNextTurn = 0x8000,
    kDamageHitsSelf = 0x10000,
    kDamageLosesAmmo = 0x20000,
    kDamageDud = 0x40000,
    kDamageHurtsSelf = 0x80000,
    kDamageHitsRandomTarget = 0x100000,
    kDamageCripplesRandomLimb = 0x200000,
    kDamageCaughtInBlast = 0x400000,
    kDamageCrippled = kDamageCrippledLeftLeg | kDamageCrippledRightLeg | kDamageCrippledLeftArm |
                      kDamageCrippledRightArm,
};

// The words of each type after its flag word (word 0). Words a type does not
// name stay 0.
struct WeaponObjectData {
    int32_t ammo_quantity;  // rounds loaded
    int32_t ammo_type_pid;  // the ammunition loaded
};
struct AmmoObjectData {
    int32_t quantity;  // rounds in the box
};
struct MiscItemObjectData {
    int32_t charges;
};
struct KeyObjectData {
    int32_t key_code;
};
struct DoorObjectData {
    uint32_t open_flags;  // the door's state word
};
// Stairs and ladders lead to a map (0: this one) and a destination word:
// tile in bits 0-25, rotation in 26-28, elevation in 29-31.
struct StairsObjectData {
    int32_t destination_map;
    int32_t destination_built_tile;
};
struct ElevatorObjectData {
    int32_t type;
    int32_t level;
};
struct LadderObjectData {
    int32_t destination_map;
    int32_t destination_built_tile;
};
struct ExitGridObjectData {
    int32_t destination_map;  // -1 and -2: the world map
    int32_t destination_tile;
    int32_t destination_elevation;
    int32_t destination_rotation;
};

struct ItemObjectData {
    uint32_t updated_flags;
    union {
        WeaponObjectData weapon;
        AmmoObjectData ammo;
        MiscItemObjectData misc;
        KeyObjectData key;
    };
};
struct CritterObjectData {
    int32_t critter_word;  // word 0, kept for the critter code
    CombatData combat;     // words 1-7
    int32_t hp;            // word 8: current hit points
    int32_t radiation;     // word 9
    int32_t poison;        // word 10
};
struct SceneryObjectData {
    uint32_t updated_flags;
    union {
        DoorObjectData door;
        StairsObjectData stairs;
        ElevatorObjectData elevator;
        LadderObjectData ladder;
    };
};
struct MiscObjectData {
    uint32_t updated_flags;
    ExitGridObjectData exit_grid;
};
// Walls and tiles keep their flag word only.
struct PlainObjectData {
    uint32_t updated_flags;
};

// The type-specific words of an object, by its pid's type. Every type but
// critters starts with the flag word updated_flags, which may be read through
// any of those types.
struct ObjectData {
    union {
        ItemObjectData item;
        CritterObjectData critter;
        SceneryObjectData scenery;
        MiscObjectData misc;
        PlainObjectData plain;
    };
};

// Bits of Object::flags.
enum ObjectFlags : uint32_t {
    kObjectHidden = 0x1,
    kObjectNoSave = 0x4,
    kObjectFlat = 0x8,
    kObjectNoBlock = 0x10,
    kObjectLightOn = 0x20,
    kObjectPermanent = 0x400,
    kObjectMultiHex = 0x800,
    kObjectNoOutline = 0x1000,
    kObjectQueued = 0x2000,
    // Render kinds, at most one: plain, or translucent in a colour. The wall
    // kind is the one the wall see-through switch sets; it draws at full light.
    kObjectRenderRed = 0x4000,
    kObjectRenderPlain = 0x8000,
    kObjectRenderWall = 0x10000,
    kObjectRenderCyan = 0x20000,
    kObjectRenderWhite = 0x40000,
    kObjectRenderYellow = 0x80000,
    kObjectRenderKinds = 0xFC000,
    kObjectInLeftHand = 0x1000000,
    kObjectInRightHand = 0x2000000,
    kObjectWorn = 0x4000000,
    // From the prototype: narrows the sides from which a wall counts as
    // standing in front of the player.
    kObjectWallEdge = 0x10000000,
    kObjectLightPasses = 0x20000000,
    kObjectSeen = 0x40000000,
    // With kObjectNoBlock, shots pass too.
    kObjectShotPasses = 0x80000000,
};

// Bits of Object::outline.
enum : uint32_t {
    kOutlineColourMask = 0x00FFFFFF,
    kOutlineTranslucent = 0x40000000,
    kOutlineOff = 0x80000000,  // kept but not drawn
};

// A blank object has id, tile, cid, script id and script index -1, owner NULL
// and every other field 0.
struct Object {
    int32_t id;
    int32_t tile;  // -1: not on the map
    int32_t x_offset;
    int32_t y_offset;
    int32_t screen_x;  // for tile -1: the sprite's left edge in the view
    int32_t screen_y;  // for tile -1: the sprite's top edge
    int32_t frame;
    int32_t rotation;
    int32_t fid;
    uint32_t flags;
    int32_t elevation;
    Inventory inventory;
    ObjectData data;
    int32_t pid;
    int32_t cid;
    int32_t light_radius;
    int32_t light_intensity;
    uint32_t outline;  // colour in bits 0-23; bit 31: kept but not drawn
    int32_t script_id;
    Object* owner;
    int32_t script_index;
};

// Bits of ObjectHit::bits.
enum : int32_t {
    kObjectHitOpaque = 0x1,       // an opaque pixel of the object is under the point
    kObjectHitTranslucent = 0x2,  // the same for an object drawn translucent
    kObjectHitSeeThrough = 0x4,   // a wall or scenery in front of the player, over its mask
};

// One object under a point of the view.
struct ObjectHit {
    int32_t bits;
    Object* object;
};

// ---- Prototypes ----

// Record sizes by type, the sizes the prototype cache allocates.
enum : int32_t {
    kProtoSizeItem = 132,
    kProtoSizeCritter = 416,
    kProtoSizeScenery = 56,
    kProtoSizeWall = 36,
    kProtoSizeTile = 28,
    kProtoSizeMisc = 28,
};

// Bits of a prototype's action flags.
enum : uint32_t {
    kProtoAttackPrimaryMask = 0x0000000F,
    kProtoAttackSecondaryMask = 0x000000F0,
    kProtoAttackSecondaryShift = 4,
    kProtoTwoHanded = 0x200,
    kProtoCanUse = 0x800,
    kProtoCanUseOn = 0x1000,
    kProtoCanTalkTo = 0x4000,
    kProtoCanPickUp = 0x8000,
    // Which side of a wall or scenery object the player must be on for it to
    // stand in front of the player: left of the row line (bits 27 and 31),
    // left of the row line or right of the column line (28), both (29), and
    // a form of 27 that only the light cast reads (30). None of them: right
    // of the column line.
    kProtoWallRowSide = 0x08000000,
    kProtoWallEitherSide = 0x10000000,
    kProtoWallBothSides = 0x20000000,
    kProtoWallRowSideLight = 0x40000000,
    kProtoWallRowSideToo = 0x80000000,
};

enum : int32_t {
    kItemTypeArmor = 0,
    kItemTypeContainer = 1,
    kItemTypeDrug = 2,
    kItemTypeWeapon = 3,
    kItemTypeAmmo = 4,
    kItemTypeMisc = 5,
    kItemTypeKey = 6,
};

enum : int32_t {
    kSceneryTypeDoor = 0,
    kSceneryTypeStairs = 1,
    kSceneryTypeElevator = 2,
    kSceneryTypeLadderDown = 3,
    kSceneryTypeLadderUp = 4,
    kSceneryTypeGeneric = 5,
};

enum { kArmorDamageTypes = 7 };

struct ArmorProtoData {
    int32_t armor_class;
    int32_t damage_resistance[kArmorDamageTypes];  // percent
    int32_t damage_threshold[kArmorDamageTypes];
    int32_t perk;               // granted while worn; -1 none
    int32_t male_art_index;     // critter art worn by a male
    int32_t female_art_index;   // and by a female
};
struct ContainerProtoData {
    int32_t max_size;
    uint32_t open_flags;
};
struct DrugProtoData {
    int32_t stat[3];  // -2 special, -1 none
    int32_t amount[3];
    int32_t duration1;
    int32_t amount1[3];
    int32_t duration2;
    int32_t amount2[3];
    int32_t addiction_chance;
    int32_t withdrawal_effect;
    int32_t withdrawal_onset;
};
struct WeaponProtoData {
    int32_t animation_code;  // the weapon code in critter art ids
    int32_t min_damage;
    int32_t max_damage;
    int32_t damage_type;
    int32_t max_range_primary;
    int32_t max_range_secondary;
    int32_t projectile_pid;
    int32_t min_strength;
    int32_t ap_cost_primary;
    int32_t ap_cost_secondary;
    int32_t critical_failure_type;
    int32_t perk;
    int32_t rounds;  // per burst
    int32_t caliber;
    int32_t ammo_type_pid;  // loaded by default
    int32_t ammo_capacity;  // magazine
    char sound_code;
};
struct AmmoProtoData {
    int32_t caliber;
    int32_t quantity;  // rounds per box
    int32_t armor_class_modifier;
    int32_t damage_resistance_modifier;
    int32_t damage_multiplier;
    int32_t damage_divisor;
};
struct MiscItemProtoData {
    int32_t power_type_pid;
    int32_t power_type;  // caliber
    int32_t charges;     // maximum
};
struct KeyProtoData {
    int32_t key_code;
};

enum { kItemProtoDataWords = 18 };

union ItemProtoData {
    ArmorProtoData armor;
    ContainerProtoData container;
    DrugProtoData drug;
    WeaponProtoData weapon;
    AmmoProtoData ammo;
    MiscItemProtoData misc;
    KeyProtoData key;
    int32_t words[kItemProtoDataWords];
};

// The first seven fields of items, critters, scenery, walls and misc
// prototypes agree, so any of those records may be read as another for them.
struct ItemProto {
    int32_t pid;
    int32_t message_id;  // name message; the description is the next; -1 none
    int32_t fid;
    int32_t light_radius;
    int32_t light_intensity;
    uint32_t flags;         // object flags given to new objects
    uint32_t action_flags;
    int32_t script_index;   // -1 none
    int32_t type;           // kItemType*
    ItemProtoData data;
    int32_t material;
    int32_t size;
    int32_t weight;
    int32_t cost;
    int32_t inventory_fid;
    char sound_code;
};

enum {
    kCritterDataStats = 35,
    kCritterDataSkills = 18,
};

// A critter's character data inside its prototype: 93 words.
struct CritterData {
    uint32_t flags;
    int32_t base_stats[kCritterDataStats];
    int32_t bonus_stats[kCritterDataStats];
    int32_t skills[kCritterDataSkills];
    int32_t body_type;
    int32_t experience;  // awarded for a kill
    int32_t kill_type;
    int32_t damage_type;  // of its unarmed attacks
};

struct CritterProto {
    int32_t pid;
    int32_t message_id;
    int32_t fid;
    int32_t light_radius;
    int32_t light_intensity;
    uint32_t flags;
    uint32_t action_flags;
    int32_t script_index;
    int32_t head_fid;  // -1 none
    int32_t ai_packet;
    int32_t team;
    CritterData data;
};

struct DoorProtoData {
    uint32_t open_flags;
    int32_t spare;
};
struct StairsProtoData {
    int32_t destination_built_tile;
    int32_t destination_map;
};
struct ElevatorProtoData {
    int32_t type;
    int32_t level;
};
struct LadderProtoData {
    int32_t destination_built_tile;
};
struct GenericProtoData {
    int32_t value;
};

union SceneryProtoData {
    DoorProtoData door;
    StairsProtoData stairs;
    ElevatorProtoData elevator;
    LadderProtoData ladder;
    GenericProtoData generic;
    int32_t words[2];
};

struct SceneryProto {
    int32_t pid;
    int32_t message_id;
    int32_t fid;
    int32_t light_radius;
    int32_t light_intensity;
    uint32_t flags;
    uint32_t action_flags;
    int32_t script_index;
    int32_t type;  // kSceneryType*
    SceneryProtoData data;
    int32_t material;
    int32_t unused;  // neither read nor written
    char sound_code;
};

struct WallProto {
    int32_t pid;
    int32_t message_id;
    int32_t fid;
    int32_t light_radius;
    int32_t light_intensity;
    uint32_t flags;
    uint32_t action_flags;
    int32_t script_index;
    int32_t material;
};

struct TileProto {
    int32_t pid;
    int32_t message_id;
    int32_t fid;
    uint32_t flags;
    uint32_t action_flags;
    int32_t script_index;
    int32_t material;
};

struct MiscProto {
    int32_t pid;
    int32_t message_id;
    int32_t fid;
    int32_t light_radius;
    int32_t light_intensity;
    uint32_t flags;
    uint32_t action_flags;
};

// A prototype record of any type: which member holds is the pid's type. The
// pid, message id and fid lead every member.
union Proto {
    ItemProto item;
    CritterProto critter;
    SceneryProto scenery;
    WallProto wall;
    TileProto tile;
    MiscProto misc;
};

static_assert(sizeof(ItemProto) == kProtoSizeItem);
static_assert(sizeof(CritterData) == 93 * 4);
static_assert(sizeof(CritterProto) == kProtoSizeCritter);
static_assert(sizeof(SceneryProto) == kProtoSizeScenery);
static_assert(sizeof(WallProto) == kProtoSizeWall);
static_assert(sizeof(TileProto) == kProtoSizeTile);
static_assert(sizeof(MiscProto) == kProtoSizeMisc);
static_assert(sizeof(WeaponProtoData) <= sizeof(int32_t) * kItemProtoDataWords);
static_assert(sizeof(DrugProtoData) <= sizeof(int32_t) * kItemProtoDataWords);
static_assert(sizeof(ArmorProtoData) == sizeof(int32_t) * kItemProtoDataWords);
