// The weapon, ammunition and armour queries of the item module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/config.h"
#include "game/gconfig.h"
#include "game/item.h"
#include "game/light.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/roll.h"
#include "game/scripts.h"
#include "game/trait.h"
#include "game/intface.h"
#include "tests/int/ui_test_util.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/test_util.h"
#include "tests/support/world_fixture.h"

namespace {

// Checks the item module's answers about weapons, ammunition and armour against small prototypes
// made up for the purpose. A shared fixture starts a bare world, registers the prototypes and then
// starts the item module, so each test begins from the same records and an empty message monitor.
// The tests make objects from those records, put them in a critter's or the player's hands, and
// compare the queries with worked-out numbers. Much of the state is global (the player, traits,
// perks, ambient light), so tests that change it part way put it back before the next check relies
// on it.
enum : int32_t {
    kPidKnife = 0x00000001,    // swing, then throw
    kPidRifle = 0x00000002,    // single, then burst; big and two-handed
    kPidLaser = 0x00000003,    // single, damage type 1
    kPidFlamer = 0x00000004,   // flame, damage type 2
    kPidGrenade = 0x00000005,  // throw, damage type 6
    kPidRocket = 0x00000006,   // single, damage type 6
    kPidOdd = 0x00000007,      // attack nibbles 12 and 15
    kPidRock = 0x00000008,     // not a weapon
    kPidFast = 0x00000009,     // reloads fast (perk code 65)
    kPidClip = 0x0000000A,     // caliber 7, 10 rounds a box
    kPidClipB = 0x0000000B,    // caliber 7 too
    kPidShells = 0x0000000C,   // caliber 12
    kPidVest = 0x0000000D,
    // The top byte is 1 for critters and 0 for the items above, so a critter and an item may share
    // the low number, as the knife and the fighter do.
    kPidFighter = 0x01000001,  // strength 4, melee damage 3
    kPidLongArm = 0x01000002,  // reach 2
};

// Indices into the game's perk and trait tables. In the table test the first takes a point off a
// punch (3 to 2), the second a point off a rifle shot (5 to 4), and the third lengthens a throw
// (12 to 18).
constexpr int kPerkBonusHth = 1;
constexpr int kPerkBonusRate = 5;
constexpr int kPerkHeaveHo = 35;
constexpr int kTraitFastShot = 7;

// Holds the world the tests share. The helpers are static and keep no list of what they make: an
// object belongs to the test until it is added to an inventory or destroyed.
class WeaponTest : public testing::Test {
 protected:
    void SetUp() override {
        std::string error;
        ui_start();
        ASSERT_TRUE(world_start({}, &error, kWorldWithBar)) << error;
        ASSERT_EQ(intface_init(), 0);
        // The language setting and the message file below go together, as the file is written
        // under the english directory. Both come before item_init, so that message 500 is there
        // when the dark solar weapon needs its words.
        ASSERT_EQ(config_set_string(&game_config, "system", "language", "english"), 1);
        make_host_dirs("text/english/game");
        write_host_file("text/english/game/item.msg", std::string("{500}{}{too dark}\n"));
        game_clock_set_ticks(1000);
        queue_init();
        // The low four bits of the flags give the primary attack and the next four the secondary.
        // The shift binds tighter than the or, so 3 | 5 << 4 is 0x53: a swing, then a throw.
        weapon(kPidKnife, 3 | 5 << 4, 0, 2, 5, 1, 20, 3, 4);
        // The flags come to 0x376: 6 and 7 for the single shot and the burst, with the two higher
        // bits marking the rifle big and two-handed. The crippled-arm checks depend on the latter.
        weapon(kPidRifle, 6 | 7 << 4 | 0x100 | 0x200, 0, 8, 20, 30, 25, 5, 6);
        weapon(kPidLaser, 6, 1, 10, 30, 35, 35, 5, 5);
        weapon(kPidFlamer, 8 | 8 << 4, 2, 20, 60, 5, 5, 6, 6);
        weapon(kPidGrenade, 5 | 5 << 4, 6, 30, 50, 15, 15, 4, 4);
        weapon(kPidRocket, 6, 6, 40, 90, 40, 40, 6, 6);
        weapon(kPidOdd, 12 | 15 << 4, 0, 1, 2, 1, 1, 2, 2);
        // Built by hand because weapon() sets the perk to -1, and this one needs perk 65 for its
        // one-point reload.
        Proto fast = record(kPidFast, kItemWeapon);
        fast.item.action_flags = 6;
        fast.item.data.weapon.perk = 65;
        fast.item.data.weapon.caliber = 7;
        fast.item.data.weapon.ammo_capacity = 24;
        fast.item.data.weapon.ammo_type_pid = kPidClip;
        proto_fixture_add(fast);
        Proto solar = record(kPidSolarWeapon, kItemWeapon);
        solar.item.action_flags = 6;
        solar.item.data.weapon.ammo_capacity = 20;
        proto_fixture_add(solar);
        proto_fixture_add(record(kPidRock, kItemMisc));
        // The first two boxes share a caliber but not a pid, which lets the tests tell a wrong
        // kind from a wrong caliber. The third differs in both.
        for (auto [pid, caliber] : std::vector<std::pair<int, int>>{{kPidClip, 7}, {kPidClipB, 7}, {kPidShells, 12}}) {
            Proto ammo = record(pid, kItemAmmo);
            // In order: caliber, rounds in a box, armour class modifier, damage resistance
            // modifier, damage multiplier and divisor. The -10, 20, 2 and 3 are read back through
            // a loaded weapon.
            ammo.item.data.ammo = {caliber, 30, -10, 20, 2, 3};
            proto_fixture_add(ammo);
        }
        Proto vest = record(kPidVest, kItemArmor);
        // The two tables run on from each other, 1 to 7 and 8 to 14, so that no two damage types
        // share a value and a swapped table or an index off by one shows.
        vest.item.data.armor = {12, {1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12, 13, 14}, 17, 3, 4};
        proto_fixture_add(vest);
        Proto fighter = proto_fixture_record(kPidFighter, kWorldFidCritter);
        fighter.critter.data.base_stats[0] = 4;
        // Melee damage 3: the derived 1 of strength 4, and a bonus.
        fighter.critter.data.base_stats[11] = 1;
        fighter.critter.data.bonus_stats[11] = 2;
        proto_fixture_add(fighter);
        // Copied once the fighter is complete, so the two differ only in pid and in the flag bit
        // that makes the reach 2 instead of 1.
        Proto long_arm = fighter;
        long_arm.critter.pid = kPidLongArm;
        long_arm.critter.data.flags = 0x2000;
        proto_fixture_add(long_arm);
        ASSERT_EQ(item_init(), 0);
        // Comes last so that nothing shown during the start is counted: the ammunition test
        // compares the whole message list, not just its last entry.
        monitor_clear();
    }
    void TearDown() override {
        // The traits are cleared first, as a test that stops at a failed assertion may leave Fast
        // Shot selected.
        trait_set_selected(-1, -1);
        item_exit();
        queue_exit();
        proto_fixture_clear();
        intface_exit();
        world_stop();
        ui_stop();
    }

    static Proto record(int pid, int type) {
        Proto p = proto_fixture_record(pid, kWorldFidItem);
        p.item.type = type;
        return p;
    }
    // Gives a weapon the fields the tests vary and fixes the rest: no perk, caliber 7 and a
    // magazine of 24. Even the knife therefore takes ammunition, which the loading test uses.
    static void weapon(int pid, uint32_t flags, int damage_type, int min, int max, int range1, int range2, int ap1,
                       int ap2) {
        Proto p = record(pid, kItemWeapon);
        p.item.action_flags = flags;
        WeaponProtoData& w = p.item.data.weapon;
        w.damage_type = damage_type;
        w.min_damage = min;
        w.max_damage = max;
        w.max_range_primary = range1;
        w.max_range_secondary = range2;
        w.ap_cost_primary = ap1;
        w.ap_cost_secondary = ap2;
        w.perk = -1;
        w.caliber = 7;
        w.ammo_capacity = 24;
        proto_fixture_add(p);
    }
    // Takes the new object off the map, so that it can go into an inventory or be used loose. The
    // caller has to place or destroy it.
    static Object* make(int pid) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, kWorldFidItem, pid), 0);
        EXPECT_EQ(obj_unlink_from_tile(obj, nullptr), 0);
        return obj;
    }
    static Object* make_critter(int pid) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, kWorldFidCritter, pid), 0);
        EXPECT_EQ(obj_move_to_tile(obj, kWorldCentre + 2, 0, nullptr), 0);
        return obj;
    }
    // Puts the weapon in the critter's hand (right for even pids, so both
    // hands are tried).
    static void wield(Object* critter, Object* weapon, bool right) {
        // The hand is only a flag on the item, and the hit mode queries find the weapon through
        // the inventory, so it takes both the flag and the adding to wield something.
        weapon->flags |= right ? kObjectInRightHand : kObjectInLeftHand;
        ASSERT_EQ(item_add(critter, weapon, 1), 0);
    }
};

// One table over hit modes and weapons: what the attack is, which skill and
// animation it uses, what it costs, how far it reaches, what it draws and
// whether it can be aimed.
TEST_F(WeaponTest, EachHitModeAnswersByItsWeapon) {
    struct Case {
        const char* what;
        int pid;  // -1: empty hands
        int hit_mode;
        bool player;
        // An aimed attack costs one point more than the plain one in each row. The throws reach 12
        // although the knife is given 20 and the grenade 15: the range is held to three hexes a
        // point of strength, 3 * 4, and to 3 * (4 + 2) = 18 for the player with perk 35.
        int attack_type, skill, animation, ap, ap_aimed, range;
        // Melee damage 3 raises only the upper bound and only hand-to-hand: the knife's 2 to 5
        // becomes 2 to 8 swung but stays 2 to 5 thrown. A bare punch is 1 to 2 + 3, and the
        // special modes move both ends up, by 10 for mode 13 and by 12 for mode 19.
        int damage_min, damage_max;
        bool aims;
    } cases[] = {
        {"punch", -1, 4, false, 1, 3, 16, 3, 4, 1, 1, 5, true},
        {"kick", -1, 5, false, 1, 3, 17, 3, 4, 1, 1, 5, true},
        {"special 13", -1, 13, false, 1, 3, 16, 8, 9, 1, 11, 15, true},
        {"special 19 kicks", -1, 19, false, 1, 3, 17, 9, 10, 1, 13, 17, true},
        {"empty left hand", -1, 0, false, 1, 3, 16, 3, 4, 1, 1, 5, true},
        {"knife swung", kPidKnife, 0, false, 2, 4, 42, 3, 4, 1, 2, 8, true},
        {"knife thrown", kPidKnife, 1, false, 3, 5, 18, 4, 5, 12, 2, 5, true},
        {"knife thrown by the player", kPidKnife, 1, true, 3, 5, 18, 4, 5, 18, 2, 5, true},
        {"rifle in the right hand", kPidRifle, 2, false, 4, 1, 45, 5, 6, 30, 8, 20, true},
        {"rifle burst", kPidRifle, 3, false, 4, 1, 46, 6, 7, 25, 8, 20, false},
        {"laser", kPidLaser, 0, false, 4, 2, 45, 5, 6, 35, 10, 30, true},
        {"flamer", kPidFlamer, 0, false, 4, 0, 47, 6, 7, 5, 20, 60, false},
        {"grenade", kPidGrenade, 0, false, 3, 5, 18, 4, 5, 12, 30, 50, false},
        {"rocket", kPidRocket, 0, false, 4, 0, 45, 6, 7, 40, 40, 90, false},
        {"nibble 12 is no mode", kPidOdd, 0, false, 0, -1, 0, 2, 3, 1, 1, 2, true},
        {"nibble 15 is no mode", kPidOdd, 1, false, 0, -1, 0, 2, 3, 1, 1, 2, true},
        {"player punches with perk 1", -1, 4, true, 1, 3, 16, 2, 3, 1, 1, 5, true},
        {"player fires with perk 5", kPidRifle, 0, true, 4, 1, 45, 4, 5, 30, 8, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object* critter = c.player ? obj_dude : make_critter(kPidFighter);
        if (c.player) {
            Proto* proto;
            ASSERT_EQ(proto_ptr(kPidPlayer, &proto), 0);
            // Gives the player the fighter's strength and melee damage, so that the player's rows
            // can use the same damage and range sums.
            proto->critter.data.base_stats[0] = 4;
            proto->critter.data.base_stats[11] = 1;
            proto->critter.data.bonus_stats[11] = 2;
            perk_add_force(obj_dude, kPerkBonusHth);
            perk_add_force(obj_dude, kPerkBonusRate);
            perk_add_force(obj_dude, kPerkHeaveHo);
        }
        Object* weapon = nullptr;
        // Modes 0 and 1 are the left hand's primary and secondary attacks, 2 and 3 the right
        // hand's. A weapon in the other hand would not be found by the row's mode.
        const bool right = c.hit_mode == 2 || c.hit_mode == 3;
        if (c.pid != -1) {
            weapon = make(c.pid);
            wield(critter, weapon, right);
        }
        Object* held = item_hit_mode_item(critter, c.hit_mode);
        EXPECT_EQ(held, weapon);
        EXPECT_EQ(item_weapon_attack_type(held, c.hit_mode), c.attack_type);
        EXPECT_EQ(item_weapon_skill(held, c.hit_mode), c.pid == -1 ? 3 : c.skill);
        EXPECT_EQ(item_hit_mode_animation(critter, c.hit_mode), c.animation);
        EXPECT_EQ(item_weapon_ap_cost(critter, c.hit_mode, 0), c.ap);
        EXPECT_EQ(item_weapon_ap_cost(critter, c.hit_mode, 1), c.ap_aimed);
        EXPECT_EQ(item_use_ap_cost(critter, c.hit_mode, 0), c.ap);
        EXPECT_EQ(item_weapon_range(critter, c.hit_mode), c.range);
        EXPECT_EQ(item_hit_mode_can_aim(critter, c.hit_mode), c.aims ? 1 : 0);
        // The same seed is set before both draws, so the result must match exactly, not just fall
        // within bounds. This holds only while the damage roll makes its draw first and with these
        // same bounds; another random draw ahead of it would break the rows.
        for (int seed : {3, 77}) {
            roll_reseed(seed);
            const int want = roll_random_range(c.damage_min, c.damage_max);
            roll_reseed(seed);
            EXPECT_EQ(item_weapon_damage_roll(critter, c.hit_mode), want) << seed;
        }
        // The player outlives the row, unlike the fighter, so the perks and the weapon are taken
        // away again. Otherwise they would carry over into the next player row.
        if (c.player) {
            perk_sub(obj_dude, kPerkBonusHth);
            perk_sub(obj_dude, kPerkBonusRate);
            perk_sub(obj_dude, kPerkHeaveHo);
            if (weapon != nullptr) {
                ASSERT_EQ(item_remove(obj_dude, weapon, 1), 0);
                obj_destroy(weapon, nullptr);
            }
        } else {
            obj_destroy(critter, nullptr);
        }
    }

    // Hit modes outside the table use no hand.
    Object* fighter = make_critter(kPidFighter);
    // The fighter holds a knife here, so a null answer below means that the mode was refused, not
    // that the hands were empty.
    wield(fighter, make(kPidKnife), false);
    for (int bad : {-1, 20, 1000}) {
        EXPECT_EQ(item_hit_mode_item(fighter, bad), nullptr) << bad;
        EXPECT_EQ(item_weapon_attack_type(fighter->inventory.items[0].item, bad), 0) << bad;
    }
    EXPECT_EQ(item_weapon_range(make_critter(kPidLongArm), 4), 2);
}

// Fast Shot takes a point off shots beyond 2 hexes and forbids aiming;
// reloading costs 2, 1 with fast reloading, 0 for the solar weapon; nothing
// costs less than 1.
TEST_F(WeaponTest, ActionPointsFollowTraitsPerksAndReloads) {
    Object* knife = make(kPidKnife);
    Object* rifle = make(kPidRifle);
    wield(obj_dude, knife, false);
    wield(obj_dude, rifle, true);
    trait_set_selected(kTraitFastShot, -1);
    EXPECT_EQ(item_weapon_ap_cost(obj_dude, 2, 0), 4);  // range 30
    EXPECT_EQ(item_weapon_ap_cost(obj_dude, 0, 0), 3);  // range 1
    EXPECT_EQ(item_hit_mode_can_aim(obj_dude, 2), 0);
    trait_set_selected(-1, -1);
    EXPECT_EQ(item_weapon_ap_cost(obj_dude, 2, 0), 5);
    // Modes 6 and 7 reload the left and the right hand's weapon. The second call asks for an aimed
    // cost and still gets 2, since aiming adds nothing to a reload.
    EXPECT_EQ(item_weapon_ap_cost(obj_dude, 6, 0), 2);
    EXPECT_EQ(item_weapon_ap_cost(obj_dude, 7, 1), 2);
    // Mode 6 asks about whatever the left hand holds, so each weapon has to leave it before the
    // next is tried.
    ASSERT_EQ(item_remove(obj_dude, knife, 1), 0);
    Object* fast = make(kPidFast);
    wield(obj_dude, fast, false);
    EXPECT_EQ(item_weapon_ap_cost(obj_dude, 6, 0), 1);
    ASSERT_EQ(item_remove(obj_dude, fast, 1), 0);
    Object* solar = make(kPidSolarWeapon);
    wield(obj_dude, solar, false);
    EXPECT_EQ(item_weapon_ap_cost(obj_dude, 6, 0), 0);
    Object* odd = make(kPidOdd);
    Object* fighter = make_critter(kPidFighter);
    odd->flags |= kObjectInLeftHand;
    ASSERT_EQ(item_add(fighter, odd, 1), 0);
    Proto* proto;
    ASSERT_EQ(proto_ptr(kPidOdd, &proto), 0);
    // Changes the shared record in place, which the weapon already made from it then answers by. A
    // cost of -5 has to come out as 1.
    proto->item.data.weapon.ap_cost_primary = -5;
    EXPECT_EQ(item_weapon_ap_cost(fighter, 0, 0), 1);
    obj_destroy(knife, nullptr);
    obj_destroy(fast, nullptr);

    // Crippled arms: both stop every weapon, one stops two-handed ones.
    obj_dude->data.critter.combat.damage_flags = kDamageCrippledLeftArm;
    EXPECT_EQ(item_weapon_unusable_crippled(rifle), 1);
    EXPECT_EQ(item_weapon_unusable_crippled(solar), 0);
    obj_dude->data.critter.combat.damage_flags |= kDamageCrippledRightArm;
    EXPECT_EQ(item_weapon_unusable_crippled(solar), 1);
    obj_dude->data.critter.combat.damage_flags = 0;
}

// Loading fills the magazine from the box and keeps the rest in it; a
// loaded weapon takes only its own kind; reloading looks for the loaded kind
// first; unloading gives a box of the loaded rounds.
TEST_F(WeaponTest, AmmunitionLoadsReloadsAndUnloads) {
    Object* pistol = make(kPidKnife);  // caliber 7, 24 rounds
    pistol->data.item.weapon.ammo_quantity = 10;
    pistol->data.item.weapon.ammo_type_pid = kPidClip;
    Object* box = make(kPidClip);
    box->data.item.ammo.quantity = 30;
    // The magazine has room for 24 - 10 = 14 rounds, and the box of 30 keeps 16. The return value
    // is what is left in the box, so a second load into the full magazine gives 16 again.
    EXPECT_EQ(item_weapon_load_ammo(pistol, box), 16);
    EXPECT_EQ(item_ammo_quantity(pistol), 24);
    EXPECT_EQ(item_weapon_load_ammo(pistol, box), 16);  // full already
    Object* other = make(kPidClipB);
    other->data.item.ammo.quantity = 30;
    // Makes room again, so that the refusals below come from the kind or the caliber and not from
    // a full magazine.
    pistol->data.item.weapon.ammo_quantity = 5;
    EXPECT_EQ(item_weapon_ammo_fits(pistol, other), 0);
    Object* shells = make(kPidShells);
    EXPECT_EQ(item_weapon_ammo_fits(pistol, shells), 0);
    EXPECT_EQ(item_weapon_load_ammo(pistol, shells), -1);
    EXPECT_EQ(item_caliber(pistol), 7);
    EXPECT_EQ(item_ammo_ac_modifier(pistol), -10);
    EXPECT_EQ(item_ammo_dr_modifier(pistol), 20);
    EXPECT_EQ(item_ammo_damage_multiplier(pistol), 2);
    EXPECT_EQ(item_ammo_damage_divisor(pistol), 3);
    // Something without ammunition answers 1 and 1, which leaves a damage sum unchanged when
    // multiplied and divided.
    Object* rock = make(kPidRock);
    EXPECT_EQ(item_ammo_damage_multiplier(rock), 1);
    EXPECT_EQ(item_ammo_damage_divisor(rock), 1);
    obj_destroy(rock, nullptr);

    // Unload: a box of at most 30 of the loaded rounds.
    ASSERT_EQ(item_weapon_can_unload(pistol), 1);
    Object* unloaded = item_weapon_unload(pistol);
    ASSERT_NE(unloaded, nullptr);
    EXPECT_EQ(unloaded->pid, kPidClip);
    EXPECT_EQ(item_ammo_quantity(unloaded), 5);
    EXPECT_EQ(unloaded->tile, -1);
    EXPECT_EQ(item_ammo_quantity(pistol), 0);
    EXPECT_EQ(item_weapon_can_unload(pistol), 0);
    EXPECT_EQ(item_weapon_ammo_fits(pistol, other), 1);  // empty takes any kind

    // Reload from the inventory: the loaded kind comes first even when
    // listed later, and a used-up box goes.
    Object* fighter = make_critter(kPidFighter);
    other->data.item.ammo.quantity = 30;
    ASSERT_EQ(item_add(fighter, other, 1), 0);
    box->data.item.ammo.quantity = 4;
    ASSERT_EQ(item_add(fighter, box, 1), 0);
    // Two rounds count as loaded, so only the first clip's kind fits. Its box holds 4, which gives
    // 2 + 4 = 6 rounds and nothing left over. The box leaves the inventory with that, and the test
    // does not touch its pointer again.
    pistol->data.item.weapon.ammo_quantity = 2;
    EXPECT_EQ(item_weapon_reload_from(fighter, pistol), 0);
    EXPECT_EQ(item_ammo_quantity(pistol), 6);
    ASSERT_EQ(fighter->inventory.count, 1);  // the used-up box is gone
    EXPECT_EQ(fighter->inventory.items[0].item, other);
    EXPECT_EQ(item_weapon_reload_from(fighter, pistol), -1);  // clip B does not fit while loaded
    pistol->data.item.weapon.ammo_quantity = 0;
    // Emptied, the weapon takes the other clip: 24 of its 30 rounds go in and 6 stay, and the
    // loaded kind changes with them. The full magazine then gives -1, unlike the direct load
    // above, which returns the box's count.
    EXPECT_EQ(item_weapon_reload_from(fighter, pistol), 6);
    EXPECT_EQ(item_weapon_ammo_pid(pistol), kPidClipB);
    EXPECT_EQ(item_weapon_reload_from(fighter, pistol), -1);  // full
    obj_destroy(unloaded, nullptr);
    obj_destroy(shells, nullptr);
    obj_destroy(pistol, nullptr);

    // The solar weapon loads in full light only and never unloads.
    Object* solar = make(kPidSolarWeapon);
    ASSERT_EQ(item_add(fighter, solar, 1), 0);
    solar->data.item.weapon.ammo_quantity = 0;
    light_set_ambient(kLightMaxLevel, 0);
    // No box is needed: full light alone fills the magazine to its 20, and 0 reports success with
    // nothing left over.
    EXPECT_EQ(item_weapon_reload_from(fighter, solar), 0);
    EXPECT_EQ(item_ammo_quantity(solar), 20);
    EXPECT_EQ(item_weapon_can_unload(solar), 0);
    solar->data.item.weapon.ammo_quantity = 0;
    // Half the light is refused with -1 and the message written in SetUp. The level is put back
    // afterwards, as it belongs to the whole game and not to this weapon.
    light_set_ambient(kLightMaxLevel / 2, 0);
    EXPECT_EQ(item_weapon_reload_from(fighter, solar), -1);
    EXPECT_EQ(monitor_messages(), std::vector<std::string>{"too dark"});
    light_set_ambient(kLightMaxLevel, 0);
}

// Armour answers its table, and nothing outside the seven damage types.
TEST_F(WeaponTest, ArmourValuesStayInsideTheDamageTypes) {
    Object* vest = make(kPidVest);
    EXPECT_EQ(item_armor_ac(vest), 12);
    for (int type = 0; type < 7; type++) {
        EXPECT_EQ(item_armor_dr(vest, type), type + 1);
        EXPECT_EQ(item_armor_dt(vest, type), type + 8);
    }
    // The indices -1 and 7 lie just outside the table. The values beside each table in the record
    // are not zero (12 and 8 around the first, 7 and 17 around the second), so a read past the end
    // would not pass for the expected 0.
    for (int bad : {-1, 7, 1000}) {
        EXPECT_EQ(item_armor_dr(vest, bad), 0);
        EXPECT_EQ(item_armor_dt(vest, bad), 0);
    }
    EXPECT_EQ(item_armor_perk(vest), 17);
    EXPECT_EQ(item_armor_male_fid(vest), 3);
    EXPECT_EQ(item_armor_female_fid(vest), 4);
    // A missing armour is a valid question: it gives no armour class, and -1 for no perk, since 0
    // is itself a perk's number.
    EXPECT_EQ(item_armor_ac(nullptr), 0);
    EXPECT_EQ(item_armor_perk(nullptr), -1);
    obj_destroy(vest, nullptr);
}

}  // namespace
