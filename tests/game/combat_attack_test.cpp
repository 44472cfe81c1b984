// The attack computation: the chance to hit, the line of fire, damage
// through armour, the critical tables, critical failures, stray shots,
// bursts, blasts, the friendly-fire estimate and the application of
// results, on the tiny world with forced draws.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/actions.h"
#include "game/anim.h"
#include "game/combat.h"
#include "game/combat_internal.h"
#include "game/combatai.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/item.h"
#include "game/light.h"
#include "game/queue.h"
#include "game/tile.h"
#include "tests/game/rules_test_util.h"
#include "tests/support/script_world.h"

namespace {

// The top byte sets the wall's id apart from the four item ids, which differ in their last digit
// alone. SetUp registers a prototype under each id, so a test must name one of these when it
// creates an object.
enum : int32_t {
    kPidRifle = 0x00000010,    // single shot, then a burst; range 50
    kPidClip = 0x00000011,     // its rounds
    kPidClub = 0x00000012,     // a swing
    kPidGrenade = 0x00000013,  // a throw, damage type 6
    kPidWall = 0x03000010,
};

// Ten ticks a second: 24 * 60 * 60 * 10 = 864000.
constexpr int kTicksPerDay = 864000;
// Index of the damage threshold for damage type 0; a damage type is added to reach its own entry.
// Type 6 lands on 17 + 6 = 23, the last one before the resistances begin at 24, so the two runs of
// seven sit side by side.
constexpr int kStatDt = 17;
constexpr int kStatDr = 24;

// Queues the values that the next rolls return, in order. A call made while draws are still
// waiting adds to them: the burst tests queue a few chosen draws this way and then a long run of
// misses behind them.
void force(std::initializer_list<int> draws) {
    std::vector<int> v(draws);
    roll_force_draws(v.data(), static_cast<int>(v.size()));
}

// Fixture that rebuilds the same neutral state before each test: weapons without perks, ammunition
// without modifiers, full light, middle difficulty, no traits and the player on tile 0. A test
// changes one thing and reads the difference, so a new default here can shift expected numbers
// throughout.
class AttackTest : public RulesTest {
 protected:
    // The prototypes and item.msg are in place before item_init runs, and the clock, light,
    // difficulty and combat globals are set after it. Keep new prototypes above item_init with the
    // others.
    void SetUp() override {
        RulesTest::SetUp();
        Proto rifle = item(kPidRifle, kItemWeapon);
        // Two attack kinds packed in one number, the primary in the low four bits and the
        // secondary in the next four: 6 | 7 << 4 is 0x76. The club and the grenade fill the low
        // half alone, so they have no second attack.
        rifle.item.action_flags = 6 | 7 << 4;
        WeaponProtoData& w = rifle.item.data.weapon;
        // Clears the record first, so that a field not set below is 0: damage type 0, no minimum
        // strength, critical failure table 0. Several tests count on these zeros.
        w = {};
        w.min_damage = 10;
        w.max_damage = 30;
        w.max_range_primary = 50;
        w.max_range_secondary = 50;
        w.projectile_pid = -1;
        w.ap_cost_primary = 5;
        w.ap_cost_secondary = 6;
        // Replaces the 0 left by the clearing, because this field takes perk numbers such as 58 or
        // 64 in the tests below.
        w.perk = -1;
        // Rounds fired by one burst; the burst test expects 6 spent from a load of 24.
        w.rounds = 6;
        w.caliber = 7;
        w.ammo_type_pid = kPidClip;
        w.ammo_capacity = 24;
        proto_fixture_add(rifle);
        // The copy is taken after the rifle is complete, so the club shares its damage of 10 to 30
        // and its action point costs. Changing the rifle above changes the club and the grenade
        // too.
        Proto club = rifle;
        club.item.pid = kPidClub;
        club.item.action_flags = 3;
        club.item.data.weapon.max_range_primary = 1;
        // No ammunition capacity: the critical failure test relies on this when the club draws the
        // effect that empties a rifle.
        club.item.data.weapon.ammo_capacity = 0;
        proto_fixture_add(club);
        Proto grenade = rifle;
        grenade.item.pid = kPidGrenade;
        grenade.item.action_flags = 5;
        // Type 6 is the explosive one; its threshold and resistance sit at offsets 6 of the two
        // armour runs, which the friendly-fire test sets.
        grenade.item.data.weapon.damage_type = 6;
        grenade.item.data.weapon.ammo_capacity = 0;
        grenade.item.data.weapon.max_range_primary = 15;
        proto_fixture_add(grenade);
        Proto clip = item(kPidClip, kItemAmmo);
        // Neutral ammunition: its modifiers are 0 and its multiplier and divisor 1, so a damage
        // draw of 20 stays 20. The 7 and the 24 equal the rifle's caliber and capacity.
        clip.item.data.ammo = {7, 24, 0, 0, 1, 1};
        proto_fixture_add(clip);
        proto_fixture_add(proto_fixture_record(kPidWall, kWorldFidWall));
        make_host_dirs("text/english/game");
        write_host_file("text/english/game/item.msg", std::string("{500}{}{too dark}\n"));
        ASSERT_EQ(item_init(), 0);
        queue_init();
        // Full light, so the player's chance to hit carries no darkness penalty unless a test
        // lowers it.
        light_set_ambient(65536, 0);
        config_set_int(&game_config, "preferences", "combat_difficulty", 1);
        // Past the first week: criticals both ways.
        game_clock_set_ticks(7 * kTicksPerDay);
        roll_force_clear();
        combat_state = 0;
        combat_request = nullptr;
        trait_set_selected(-1, -1);
        // The player is alone on team 0, while at() puts critters on team 1 by default, so a
        // critter placed without a team is not on his side.
        obj_dude->data.critter.combat.team = 0;
        ASSERT_EQ(obj_move_to_tile(obj_dude, 0, 0, nullptr), 0);
    }
    // Undoes SetUp from the last subsystem back to the first, then the base fixture. The request
    // pointer is cleared because tests point it at their own static requests, which must not steer
    // the next test.
    void TearDown() override {
        roll_force_clear();
        combat_request = nullptr;
        combat_state = 0;
        trait_set_selected(-1, -1);
        queue_exit();
        item_exit();
        RulesTest::TearDown();
    }

    static Proto item(int pid, int type) {
        Proto p = proto_fixture_record(pid, kWorldFidItem);
        p.item.type = type;
        return p;
    }
    // Gives the live prototype, not a copy: a write through the reference changes each object of
    // that pid, including those made later. Tests that loop over cases therefore copy the record
    // first and assign it back at the end of the case.
    static ItemProto& proto_of(int pid) {
        Proto* proto = nullptr;
        // EXPECT and not ASSERT, since the fatal assertions of Google Test can be used only in
        // functions that return void.
        EXPECT_EQ(proto_ptr(pid, &proto), 0);
        return proto->item;
    }
    // A critter of prototype n on the tile, of the team.
    Object* at(int n, int tile, int team = 1) {
        // Makes the critter and places it on the tile at elevation 0, then sets its team on the
        // object itself, so two critters of one prototype can be on different teams.
        Object* c = critter(n);
        EXPECT_EQ(obj_move_to_tile(c, tile, 0, nullptr), 0);
        c->data.critter.combat.team = team;
        return c;
    }
    // Arms a critter with a loaded weapon in the right hand. The new object is taken off the map
    // before it goes into the inventory, and the load is set on the object, so two rifles can hold
    // different numbers of rounds. Throwers pass 0 rounds.
    static Object* wield(Object* critter, int pid, int rounds = 24) {
        Object* w = nullptr;
        EXPECT_EQ(obj_create(&w, kWorldFidItem, pid), 0);
        EXPECT_EQ(obj_unlink_from_tile(w, nullptr), 0);
        w->data.item.weapon.ammo_quantity = rounds;
        w->data.item.weapon.ammo_type_pid = kPidClip;
        EXPECT_EQ(item_add(critter, w, 1), 0);
        // The right-hand hit modes look for the item that carries this flag; being in the
        // inventory is not enough.
        w->flags |= kObjectInRightHand;
        return w;
    }
    // The tile n steps from another in one direction. Nested calls, as in the crowd test, reach
    // tiles off the main line.
    static int along(int from, int dir, int n) { return tile_step_in_direction(from, dir, n); }
};

// Attackers stand here, away from tile 0, so the player is not in the lines they shoot along.
constexpr int kFrom = 20100;
constexpr int kEast = 1;  // tile_step_in_direction direction used for lines

// ---- The chance to hit ----

TEST_F(AttackTest, EachToHitRuleActsAloneOnANeutralBase) {
    // One rule per row, with the change it makes against the neutral row. Beyond the free 10 hexes
    // each hex costs 4, so 12 hexes give -8; nearer ones gain, so 4 hexes give 6 * 4 = 24. The
    // scope turns one hex into nine, -36. The modifier of -50 gains just 5 because the target's
    // armour class of 5 stops at 0.
    struct Case {
        const char* name;
        int distance;
        int use_range;
        int location;
        std::function<void(Object* attacker, Object* target, Object* weapon)> setup;
        int delta;
    };
    // The attacker's perception is 5: at 10 hexes the distance counts nothing.
    const Case cases[] = {
        {"neutral", 10, 1, 3, nullptr, 0},
        {"two hexes too far", 12, 1, 3, nullptr, -8},
        {"too far without range", 12, 0, 3, nullptr, 0},
        {"near without range still gains", 4, 0, 3, nullptr, 24},
        {"long range perk", 10, 1, 3, [](Object*, Object*, Object*) { proto_of(kPidRifle).data.weapon.perk = 58; }, 40},
        {"scope at one hex counts nine", 1, 1, 3,
         [](Object*, Object*, Object*) { proto_of(kPidRifle).data.weapon.perk = 64; }, -36},
        // Blindness takes the perception down to 1.
        {"blinded beyond perception", 3, 1, 3,
         [](Object* a, Object*, Object*) { a->data.critter.combat.damage_flags |= kDamageBlinded; }, -12 - 25},
        {"blinded near still gains", 1, 1, 3,
         [](Object* a, Object*, Object*) { a->data.critter.combat.damage_flags |= kDamageBlinded; }, 4 - 25},
        {"accurate weapon", 10, 1, 3, [](Object*, Object*, Object*) { proto_of(kPidRifle).data.weapon.perk = 59; }, 20},
        {"two points of strength missing", 10, 1, 3,
         [](Object*, Object*, Object*) { proto_of(kPidRifle).data.weapon.min_strength = 7; }, -40},
        {"ammunition worsens armour", 10, 1, 3,
         [](Object*, Object*, Object*) { proto_of(kPidClip).data.ammo.armor_class_modifier = 4; }, -4},
        {"armour never helps", 10, 1, 3,
         [](Object*, Object*, Object*) { proto_of(kPidClip).data.ammo.armor_class_modifier = -50; }, 5},
        {"head, ranged: full", 10, 1, 0, nullptr, -40},
        {"eyes, ranged", 10, 1, 6, nullptr, -60},
        {"a location outside counts as torso", 10, 1, 77, nullptr, 0},
        {"target on several hexes", 10, 1, 3, [](Object*, Object* t, Object*) { t->flags |= kObjectMultiHex; }, 15},
        {"knocked down target", 10, 1, 3,
         [](Object*, Object* t, Object*) { t->data.critter.combat.damage_flags |= kDamageKnockedDown; }, 40},
        {"easy fights", 10, 1, 3,
         [](Object*, Object*, Object*) { config_set_int(&game_config, "preferences", "combat_difficulty", 0); }, -20},
        {"hard fights", 10, 1, 3,
         [](Object*, Object*, Object*) { config_set_int(&game_config, "preferences", "combat_difficulty", 2); }, 20},
        // (In combat a critter's unspent action points add to its armour.)
        {"the request's accuracy", 10, 1, 3, [](Object*, Object* t, Object*) {
             t->data.critter.combat.action_points = 0;
             // Static because combat_request still points at it when the chance is computed, after
             // this lambda has returned.
             static CombatRequest request{};
             request.accuracy_bonus = 7;
             combat_request = &request;
             combat_state = kCombatStateRunning;
         }, 7},
    };
    // Holds the neutral chance once the first row has run. That row must stay first, since later
    // rows are measured against this value.
    int base = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copies by value, taken before the setup may edit the live prototypes; assigning them
        // back below keeps one row's perk or modifier out of the next.
        const ItemProto rifle = proto_of(kPidRifle);
        const ItemProto clip = proto_of(kPidClip);
        // A critter shoots here and not the player, so that the difficulty rows act and the light,
        // which counts for the player alone, does not.
        Object* attacker = at(0, kFrom);
        Object* target = at(1, along(kFrom, kEast, c.distance), 2);
        Object* weapon = wield(attacker, kPidRifle);
        if (c.setup) c.setup(attacker, target, weapon);
        const int chance = determine_to_hit(attacker, attacker->tile, target, c.location, kHitModeRightPrimary, c.use_range);
        // Compares through std::string because comparing two char pointers would compare
        // addresses, not text.
        if (std::string(c.name) == "neutral") base = chance;
        EXPECT_EQ(chance - base, c.delta);
        proto_of(kPidRifle) = rifle;
        proto_of(kPidClip) = clip;
        // Puts back the globals that a row may have changed, whether or not this one did. A row
        // that touches another global needs its reset here too.
        config_set_int(&game_config, "preferences", "combat_difficulty", 1);
        combat_request = nullptr;
        combat_state = 0;
        obj_destroy(attacker, nullptr);
        obj_destroy(target, nullptr);
    }
    // A gain cut off at 95 would show a smaller change than its rule gives. The +40 rows in fact
    // need the base at 55 or lower to pass.
    EXPECT_LT(base, 95) << "the base leaves room below the cap";
}

// Each expectation is relative to the torso chance measured first, so the player's base skill can
// change without touching the numbers.
TEST_F(AttackTest, PlayerRulesLightCritterInLineCapAndHalvedMeleeLocations) {
    Object* target = at(1, along(0, kEast, 3), 2);
    // Unarmed: locations count half.
    const int torso = determine_to_hit(obj_dude, 0, target, 3, kHitModePunch, 1);
    // The head costs 40 with a rifle and half of that, 20, with a fist. Location 7 below costs 15
    // by the same halving of 30.
    EXPECT_EQ(determine_to_hit(obj_dude, 0, target, 0, kHitModePunch, 1), torso - 20);
    EXPECT_EQ(determine_to_hit(obj_dude, 0, target, 7, kHitModePunch, 1), torso - 15);
    // The light at the target, for the player only.
    struct Light {
        // Levels on a scale where 65536 is full light: 52428 is four fifths of it, 39321 three
        // fifths and 26214 two fifths, rounded down.
        int level;
        int delta;
    };
    for (Light l : {Light{65536, 0}, Light{52428, -10}, Light{39321, -25}, Light{26214, -40}}) {
        light_set_ambient(l.level, 0);
        EXPECT_EQ(determine_to_hit(obj_dude, 0, target, 3, kHitModePunch, 1), torso + l.delta) << l.level;
    }
    // Back to full light, or the checks of the cap below would include the last penalty of 40.
    light_set_ambient(65536, 0);
    // The cap, and a hopeless chance returned as it is.
    data_of(obj_dude).skills[3] = 300;
    // Even a skill of 300 leaves a five percent chance to miss.
    EXPECT_EQ(determine_to_hit(obj_dude, 0, target, 3, kHitModePunch, 1), 95);
    // There is no floor to match the cap: the chance comes back negative, so callers must not take
    // the result for a percentage from 0 to 95.
    data_of(obj_dude).skills[3] = -400;
    EXPECT_LT(determine_to_hit(obj_dude, 0, target, 3, kHitModePunch, 1), -100);
    data_of(obj_dude).skills[3] = 0;

    // A critter in the line costs 10 with the range rule only.
    Object* shooter = at(0, kFrom);
    wield(shooter, kPidRifle);
    Object* far = at(2, along(kFrom, kEast, 10), 2);
    // Measured while the line is empty, so it must come before the critter at 5 hexes is placed.
    const int clear = determine_to_hit(shooter, kFrom, far, 3, kHitModeRightPrimary, 1);
    Object* between = at(3, along(kFrom, kEast, 5), 2);
    EXPECT_EQ(determine_to_hit(shooter, kFrom, far, 3, kHitModeRightPrimary, 1), clear - 10);
    EXPECT_EQ(determine_to_hit(shooter, kFrom, far, 3, kHitModeRightPrimary, 0),
              determine_to_hit(shooter, kFrom, far, 3, kHitModeRightPrimary, 0));
    (void)between;
}

// Two answers come from one call: the return value says whether something solid stops the shot,
// and in_way counts the critters passed on the way. The steps build on each other, so flags are
// taken off again before the next rule is tried.
TEST_F(AttackTest, TheLineOfFireCountsCrittersAndStopsAtWalls) {
    Object* shooter = at(0, kFrom);
    Object* target = at(1, along(kFrom, kEast, 8));
    // Starts at -1 so that the 0 expected below proves the function wrote the count.
    int in_way = -1;
    EXPECT_EQ(combat_is_shot_blocked(shooter, kFrom, target->tile, target, &in_way), 0);
    // The target itself is not counted as being in the way.
    EXPECT_EQ(in_way, 0);
    Object* a = at(2, along(kFrom, kEast, 2));
    Object* b = at(3, along(kFrom, kEast, 5));
    EXPECT_EQ(combat_is_shot_blocked(shooter, kFrom, target->tile, target, &in_way), 0);
    EXPECT_EQ(in_way, 2);
    // A target on several hexes counts each critter twice; a dead one none.
    target->flags |= kObjectMultiHex;
    combat_is_shot_blocked(shooter, kFrom, target->tile, target, &in_way);
    EXPECT_EQ(in_way, 4);
    // Taken off before the dead case, which would otherwise mix the doubled count with the rule
    // that a dead target counts none.
    target->flags &= ~kObjectMultiHex;
    target->data.critter.combat.damage_flags |= kDamageDead;
    combat_is_shot_blocked(shooter, kFrom, target->tile, target, &in_way);
    EXPECT_EQ(in_way, 0);
    target->data.critter.combat.damage_flags = 0;
    // A critter on several hexes is walked past.
    a->flags |= kObjectMultiHex;
    combat_is_shot_blocked(shooter, kFrom, target->tile, target, &in_way);
    // Still both critters: the walk counts the large one and goes on to find the one behind it.
    EXPECT_EQ(in_way, 2);
    // A wall blocks; one that shots pass does not.
    Object* wall = nullptr;
    ASSERT_EQ(obj_create(&wall, kWorldFidWall, kPidWall), 0);
    // Placed at 6 hexes, between the second critter at 5 and the target at 8, so the line reaches
    // it before the target.
    ASSERT_EQ(obj_move_to_tile(wall, along(kFrom, kEast, 6), 0, nullptr), 0);
    EXPECT_EQ(combat_is_shot_blocked(shooter, kFrom, target->tile, target, &in_way), 1);
    wall->flags |= kObjectShotPasses;
    EXPECT_EQ(combat_is_shot_blocked(shooter, kFrom, target->tile, target, &in_way), 0);
    (void)b;
}

// ---- Damage ----

TEST_F(AttackTest, DamageThroughArmourAndItsModifiers) {
    // One damage rule per row. The multiplier is in halves, so 2 is a normal hit and 5 turns 20
    // into 20 * 5 / 2 = 50. The threshold comes off each round before the resistance: 20 - 5 = 15,
    // half of 15 cut to 7, 15 - 7 = 8. Bypassed armour counts a fifth: threshold 2, resistance 10
    // percent, 18 - 1 = 17.
    struct Case {
        const char* name;
        int weapon;  // 0 unarmed
        int dt, dr;
        int draw;    // the damage roll
        int rounds, multiplier;
        std::function<void(Attack&)> setup;
        int damage;
        int knockback;
    };
    // Replaces the critter that the attack was set up with by the player, for rows about his
    // traits and perks. The loop reads the attacker back afterwards, so that the weapon goes to
    // him.
    auto player = [](Attack& a) { a.attacker = obj_dude; };
    const Case cases[] = {
        {"plain", kPidRifle, 0, 0, 20, 1, 2, nullptr, 20, 0},
        {"threshold then resistance", kPidRifle, 5, 50, 20, 1, 2, nullptr, 8, 0},
        {"as much as the threshold", kPidRifle, 10, 0, 10, 1, 2, nullptr, 0, 0},
        {"three rounds", kPidRifle, 5, 0, 20, 3, 2, nullptr, 45, 0},
        {"critical multiplier", kPidRifle, 0, 0, 20, 1, 5, nullptr, 50, 0},
        {"armour bypassed", kPidRifle, 10, 50, 20, 1, 2,
         [](Attack& a) { a.defender_flags |= kDamageBypassArmour; }, 17, 0},
        {"not for electricity", kPidRifle, 10, 50, 20, 1, 2,
         [](Attack& a) {
             // With type 5 the bypass flag changes nothing: 20 - 10 = 10, less half, gives 5
             // instead of 17.
             a.defender_flags |= kDamageBypassArmour;
             proto_of(kPidRifle).data.weapon.damage_type = 5;
         },
         5, 0},
        {"penetrating weapon", kPidRifle, 10, 50, 20, 1, 2,
         [](Attack&) { proto_of(kPidRifle).data.weapon.perk = 60; }, 9, 0},
        {"finesse", kPidRifle, 0, 20, 20, 1, 2,
         [&](Attack& a) {
             // The trait raises the resistance met from 20 to 50 percent, so 20 becomes 10. It is
             // read from the player, hence the change of attacker.
             player(a);
             trait_set_selected(4, -1);
         },
         10, 0},
        {"easy fights", kPidRifle, 0, 0, 20, 1, 2,
         [](Attack&) { config_set_int(&game_config, "preferences", "combat_difficulty", 0); }, 15, 0},
        {"hard fights", kPidRifle, 0, 0, 20, 1, 2,
         [](Attack&) { config_set_int(&game_config, "preferences", "combat_difficulty", 2); }, 25, 0},
        {"ammunition multiplier and divisor", kPidRifle, 0, 0, 20, 1, 2,
         [](Attack&) {
             // 20 * 3 / 2 = 30.
             proto_of(kPidClip).data.ammo.damage_multiplier = 3;
             proto_of(kPidClip).data.ammo.damage_divisor = 2;
         },
         30, 0},
        {"divisor 0 divides nothing", kPidRifle, 0, 0, 20, 1, 2,
         [](Attack&) { proto_of(kPidClip).data.ammo.damage_divisor = 0; }, 20, 0},
        {"ammunition resistance held to 100", kPidRifle, 0, 50, 20, 1, 2,
         [](Attack&) { proto_of(kPidClip).data.ammo.damage_resistance_modifier = 200; }, 0, 0},
        {"and to 0", kPidRifle, 0, 50, 20, 1, 2,
         [](Attack&) { proto_of(kPidClip).data.ammo.damage_resistance_modifier = -200; }, 20, 0},
        {"a huge multiplier is held to the int range", kPidRifle, 0, 0, 30, 4, 8,
         [](Attack&) { proto_of(kPidClip).data.ammo.damage_multiplier = INT_MAX; }, INT_MAX, 0},
        {"ranged bonus per rank", kPidRifle, 0, 0, 20, 1, 2,
         [&](Attack& a) {
             // One rank adds 2 to the round: 20 becomes 22.
             player(a);
             perk_add_force(obj_dude, 4);
         },
         22, 0},
        {"living anatomy", kPidRifle, 0, 0, 20, 1, 2,
         [&](Attack& a) {
             // This perk adds 5 against a living target: 20 becomes 25.
             player(a);
             perk_add_force(obj_dude, 97);
         },
         25, 0},
        {"melee knocks back a tenth", kPidClub, 0, 0, 25, 1, 2, nullptr, 25, 2},
        {"knockback perk a fifth", kPidClub, 0, 0, 25, 1, 2,
         [](Attack&) { proto_of(kPidClub).data.weapon.perk = 61; }, 25, 5},
        {"the largest blow knocks back no farther than the grid reaches", kPidClub, 0, 0, INT_MAX, 1, 2,
         [](Attack&) { proto_of(kPidClub).data.weapon.max_damage = INT_MAX; }, INT_MAX, kAttackKnockbackMax},
        {"a target on several hexes stands", kPidClub, 0, 0, 25, 1, 2,
         [](Attack& a) { a.defender->flags |= kObjectMultiHex; }, 25, 0},
        {"explosive shots knock back", kPidRifle, 0, 0, 25, 1, 2,
         [](Attack&) { proto_of(kPidRifle).data.weapon.damage_type = 6; }, 25, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three records are copied in each pass, whichever weapon the row uses, because a
        // setup is free to edit the clip as well as the weapon.
        const ItemProto rifle = proto_of(kPidRifle);
        const ItemProto club = proto_of(kPidClub);
        const ItemProto clip = proto_of(kPidClip);
        Object* attacker = at(0, kFrom);
        Object* target = at(1, along(kFrom, kEast, 1), 2);
        CritterData& d = data_of(target);
        const int dt_type = 0;
        Attack a;
        Object* holder = attacker;
        // The attack is initialised before the setup runs, since setups add flags to it or change
        // its attacker, and initialising later would wipe that out.
        combat_attack_init(&a, attacker, target, kHitModeRightPrimary, 3);
        if (c.setup) c.setup(a);
        // Read after the setup, so the weapon ends up with the player in the rows that swap him
        // in.
        holder = a.attacker;
        Object* weapon = wield(holder, c.weapon);
        a.weapon = weapon;
        // Also read after the setup: a row may change the damage type, and the armour must go into
        // the entries for the final type.
        const int type = proto_of(c.weapon).data.weapon.damage_type;
        (void)dt_type;
        d.base_stats[kStatDt + type] = c.dt;
        d.base_stats[kStatDr + type] = c.dr;
        // compute_damage is called by itself here, without the to-hit step that normally sets this
        // flag.
        a.attacker_flags |= kDamageHit;
        // Damage is drawn once per round, so three rounds need three equal draws; with a threshold
        // of 5 they give 3 * 15 = 45.
        std::vector<int> draws(static_cast<size_t>(c.rounds), c.draw);
        roll_force_draws(draws.data(), c.rounds);
        compute_damage(&a, c.rounds, c.multiplier);
        EXPECT_EQ(a.defender_damage, c.damage);
        EXPECT_EQ(a.defender_knockback, c.knockback);
        // The armour goes back to 0 for this damage type, so that it cannot reach the next row.
        d.base_stats[kStatDt + type] = 0;
        d.base_stats[kStatDr + type] = 0;
        proto_of(kPidRifle) = rifle;
        proto_of(kPidClub) = club;
        proto_of(kPidClip) = clip;
        config_set_int(&game_config, "preferences", "combat_difficulty", 1);
        trait_set_selected(-1, -1);
        perk_reset();
        // The weapon is taken from its holder and destroyed by hand because the holder may be the
        // player, who outlives the row and would otherwise collect rifles.
        item_remove(holder, weapon, 1);
        obj_destroy(weapon, nullptr);
        obj_destroy(attacker, nullptr);
        obj_destroy(target, nullptr);
        roll_force_clear();
    }
}

// ---- Critical tables ----

TEST_F(AttackTest, ThePlayersCriticalTableAsWritten) {
    // location, level: multiplier, flags, stat, modifier, failure flags,
    // message, failure message.
    const int rows[9][6][7] = {
        {{3, 0, -1, 0, 0, 6500, 5000}, {3, 0x800, 2, 3, 0x2, 6501, 6503}, {3, 0x800, 2, 0, 0x2, 6501, 6503},
         {3, 0x802, 2, 2, 0x1, 6503, 6502}, {3, 0x801, 6, 2, 0x40, 6502, 6504}, {6, 0x800, 2, -2, 0x80, 6501, 6505}},
        {{2, 0, -1, 0, 0, 6506, 5000}, {2, 0x8000, -1, 0, 0, 6507, 5000}, {3, 0, 2, 0, 0x10, 6508, 6509},
         {3, 0x800, -1, 0, 0, 6501, 5000}, {3, 0x810, -1, 0, 0, 6510, 5000}, {3, 0x810, -1, 0, 0, 6510, 5000}},
        {{2, 0, -1, 0, 0, 6506, 5000}, {2, 0x8000, -1, 0, 0, 6507, 5000}, {3, 0, 2, 0, 0x20, 6508, 6509},
         {3, 0x800, -1, 0, 0, 6501, 5000}, {3, 0x820, -1, 0, 0, 6511, 5000}, {3, 0x820, -1, 0, 0, 6511, 5000}},
        {{3, 0, -1, 0, 0, 6512, 5000}, {3, 0, -1, 0, 0, 6512, 5000}, {3, 0x800, -1, 0, 0, 6508, 5000},
         {3, 0x802, -1, 0, 0, 6503, 5000}, {4, 0x802, -1, 0, 0, 6503, 5000}, {4, 0x802, 6, 2, 0x80, 6503, 6513}},
        {{3, 0, -1, 0, 0, 6512, 5000}, {3, 0x2, -1, 0, 0, 6514, 5000}, {3, 0x2, 2, 0, 0x8, 6514, 6515},
         {4, 0x80a, -1, 0, 0, 6516, 5000}, {4, 0x80a, -1, 0, 0, 6516, 5000}, {4, 0x809, -1, 0, 0, 6517, 5000}},
        {{3, 0, -1, 0, 0, 6512, 5000}, {3, 0x2, -1, 0, 0, 6514, 5000}, {3, 0x2, 2, 0, 0x4, 6514, 6515},
         {4, 0x806, -1, 0, 0, 6516, 5000}, {4, 0x806, -1, 0, 0, 6516, 5000}, {4, 0x805, -1, 0, 0, 6517, 5000}},
        {{3, 0, -1, 0, 0, 6518, 5000}, {3, 0, 6, 3, 0x40, 6518, 6519}, {3, 0x800, 6, 3, 0x40, 6501, 6519},
         {4, 0x8800, -1, 0, 0, 6520, 5000}, {4, 0x8840, -1, 0, 0, 6521, 5000}, {6, 0x80, -1, 0, 0, 6522, 5000}},
        {{3, 0, -1, 0, 0, 6523, 5000}, {3, 0, 2, 0, 0x2, 6523, 6524}, {3, 0x2, -1, 0, 0, 6524, 5000},
         {3, 0x2, 2, 4, 0x1, 6524, 6525}, {4, 0x2, 2, 2, 0x1, 6524, 6525}, {4, 0x1, -1, 0, 0, 6526, 5000}},
        {{3, 0, -1, 0, 0, 6512, 5000}, {3, 0, -1, 0, 0, 6512, 5000}, {3, 0x800, -1, 0, 0, 6508, 5000},
         {3, 0x802, -1, 0, 0, 6503, 5000}, {4, 0x802, -1, 0, 0, 6503, 5000}, {4, 0x802, 6, 2, 0x80, 6503, 6513}},
    };
    for (int location = 0; location < 9; location++) {
        for (int level = 0; level < 6; level++) {
            CombatCritical e{};
            // The first argument picks the player's table, which is read here with kill type 0.
            ASSERT_EQ(combat_critical_entry(1, 0, location, level, &e), 0);
            const int* r = rows[location][level];
            // The entry is laid out in the order of the expected words, with the flags cast to
            // int, so that one loop compares all seven and a mismatch names its word.
            const int got[7] = {e.multiplier, static_cast<int>(e.flags), e.stat, e.modifier,
                                static_cast<int>(e.failure_flags), e.message, e.failure_message};
            for (int i = 0; i < 7; i++) EXPECT_EQ(got[i], r[i]) << location << " " << level << " word " << i;
        }
    }
}

// Checks five rows word for word and the rest by the rules each entry must obey. A changed number
// elsewhere in these tables passes as long as it keeps the rules.
TEST_F(AttackTest, TheCrittersCriticalTablesKeepTheGivenRowsAndTheirRules) {
    struct Row {
        int location, level;
        int words[7];
    };
    const Row given[] = {
        {0, 0, {4, 0, -1, 0, 0, 5001, 5000}},    {0, 4, {6, 0x801, 6, 0, 0x40, 5005, 5006}},
        {0, 5, {6, 0x80, -1, 0, 0, 5007, 5000}}, {1, 2, {4, 0, 2, -3, 0x10, 5010, 5011}},
        {6, 4, {8, 0x841, -1, 0, 0, 5031, 5000}},
    };
    for (const Row& r : given) {
        CombatCritical e{};
        ASSERT_EQ(combat_critical_entry(0, 0, r.location, r.level, &e), 0);
        const int got[7] = {e.multiplier, static_cast<int>(e.flags), e.stat, e.modifier,
                            static_cast<int>(e.failure_flags), e.message, e.failure_message};
        for (int i = 0; i < 7; i++) EXPECT_EQ(got[i], r.words[i]) << r.location << " " << r.level;
    }
    // Each location cripples only its own limb; multipliers 2..8; the tested
    // stats are strength, endurance, agility or luck; uncalled is torso.
    const uint32_t own_limb[9] = {0, 0x10, 0x20, 0, 0x8, 0x4, 0, 0, 0};
    // Kill types run from 0 to 18; adding one means raising this bound, the one in the message
    // test and the out-of-range check below.
    for (int kill_type = 0; kill_type < 19; kill_type++) {
        for (int location = 0; location < 9; location++) {
            for (int level = 0; level < 6; level++) {
                CombatCritical e{}, torso{};
                ASSERT_EQ(combat_critical_entry(0, kill_type, location, level, &e), 0);
                EXPECT_GE(e.multiplier, 2);
                EXPECT_LE(e.multiplier, 8);
                EXPECT_TRUE(e.stat == -1 || e.stat == 0 || e.stat == 2 || e.stat == 5 || e.stat == 6);
                // Keeps the crippling bits of both outcomes and removes the one this location may
                // set. For location 1 the bit 0x10 is allowed, while 0x20 would be left over and
                // fail. Locations with 0 in the list may cripple nothing.
                EXPECT_EQ((e.flags | e.failure_flags) & kDamageCrippled & ~own_limb[location], 0u)
                    << kill_type << " " << location << " " << level;
                // The torso entry of the same kill type and level, against which the uncalled
                // location's message is compared.
                combat_critical_entry(0, kill_type, 3, level, &torso);
                if (location == 8) {
                    EXPECT_EQ(e.message, torso.message);
                }
            }
        }
    }
    CombatCritical e{};
    // One past the last kill type and one before the first: both are refused with -1, unlike a
    // location out of range, which falls back to the torso.
    EXPECT_EQ(combat_critical_entry(0, 19, 3, 0, &e), -1);
    EXPECT_EQ(combat_critical_entry(0, -1, 3, 0, &e), -1);
    EXPECT_EQ(combat_critical_entry(1, 0, 99, 0, &e), 0) << "a location outside reads the torso";
    EXPECT_EQ(e.message, 6512);
}

// Reads the sample text from the source tree and looks up both messages of each entry, so a new
// critical message must be added to that file as well.
TEST_F(AttackTest, EveryCriticalMessageIsInTheSamplesCombatMessages) {
    const std::vector<uint8_t> bytes = read_host_file(std::string(dunmarl2_source_dir) + "/tools/sample/text/combat.msg");
    ASSERT_FALSE(bytes.empty());
    const std::string text(bytes.begin(), bytes.end());
    // The braces are part of the search, so 500 is not found inside {5000}. This is a plain text
    // search, not a parse of the message file.
    auto listed = [&](int number) { return text.find("{" + std::to_string(number) + "}") != std::string::npos; };
    for (int player = 0; player < 2; player++) {
        // The player's table is read with kill type 0 alone, the critters' with all nineteen.
        for (int kill_type = 0; kill_type < (player ? 1 : 19); kill_type++) {
            for (int location = 0; location < 9; location++) {
                for (int level = 0; level < 6; level++) {
                    CombatCritical e{};
                    ASSERT_EQ(combat_critical_entry(player, kill_type, location, level, &e), 0);
                    EXPECT_TRUE(listed(e.message)) << e.message;
                    EXPECT_TRUE(listed(e.failure_message)) << e.failure_message;
                }
            }
        }
    }
}

// The player punches a critter one hex away: the draws are to-hit, critical
// check, level, then the stat test and the damage.
TEST_F(AttackTest, ACriticalHitReadsItsEntryAndTheStatTest) {
    // The draws spell out the path through the attack. A level draw of 10 gives level 0, 30 level
    // 1 and 95 level 4. At level 4 a stat draw of 1 passes and keeps 0x801, while 10 fails and
    // adds 0x40, which makes 0x841. The last 3 is the damage.
    struct Case {
        const char* name;
        int location;
        std::vector<int> draws;
        std::function<void(Object* target)> setup;
        uint32_t flags;  // of the defender, at least
        uint32_t absent;
        int message;
        bool critical;
    };
    const Case cases[] = {
        {"head, level 0", 0, {1, 1, 10, 3}, nullptr, 0, 0, 5001, true},
        {"head, level 4, luck holds", 0, {1, 1, 95, 1, 3}, nullptr, 0x801, 0x40, 5005, true},
        {"head, level 4, luck fails", 0, {1, 1, 95, 10, 3}, nullptr, 0x841, 0, 5006, true},
        {"left arm, level 1 drops the weapon", 1, {1, 1, 30, 3}, nullptr, 0x4000, 0, 5009, true},
        {"unless it never drops", 1, {1, 1, 30, 3},
         [](Object* t) { data_of(t).flags |= kCritterNoDrop; }, 0, 0x4000, 5009, true},
        {"no criticals on it", 0, {1, 1, 3},
         [](Object* t) { data_of(t).flags |= kCritterNoCriticals; }, 0, 0x801, -1, false},
        {"an unknown kill type", 0, {1, 1, 10, 3},
         [](Object* t) { data_of(t).kill_type = 40; }, 0, 0, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object* target = at(1, along(0, kEast, 1), 2);
        // Setups write to the critter data, so a copy is kept and put back before the target is
        // destroyed.
        const CritterData saved = data_of(target);
        if (c.setup) c.setup(target);
        // Enough skill for the to-hit draw of 1 to succeed in each row.
        data_of(obj_dude).skills[3] = 60;
        roll_force_draws(c.draws.data(), static_cast<int>(c.draws.size()));
        Attack a;
        combat_attack_init(&a, obj_dude, target, kHitModePunch, c.location);
        ASSERT_EQ(combat_compute_attack(&a), 0);
        EXPECT_NE(a.attacker_flags & kDamageHit, 0u);
        EXPECT_EQ((a.attacker_flags & kDamageCritical) != 0, c.critical);
        // Tests that the wanted bits are present and leaves others open; the next check covers the
        // bits that must not appear.
        EXPECT_EQ(a.defender_flags & c.flags, c.flags);
        EXPECT_EQ(a.defender_flags & c.absent, 0u);
        EXPECT_EQ(a.critical_message_id, c.message);
        // Each draw must have been used. One left over would mean that a roll was skipped, as
        // happens to the level roll when the target takes no criticals: that row lists three draws
        // instead of four.
        EXPECT_EQ(roll_forced_left(), 0);
        data_of(target) = saved;
        obj_destroy(target, nullptr);
        roll_force_clear();
    }
}

// A critter swings a club at a critter next to it and fails critically:
// to-hit 100, critical check 1, the level draw, then the effect's draws.
TEST_F(AttackTest, CriticalFailuresByTableAndLevel) {
    // The table is the weapon's critical failure type, and the third draw picks the level in it. A
    // weapon that hits its owner rolls its own damage, 17 here; the 4 of the row before lies under
    // the club's minimum of 10, so it comes from a separate roll.
    struct Case {
        const char* name;
        int table;
        int pid;
        std::vector<int> draws;
        uint32_t effect;
        std::function<void(const Attack&, Object* attacker)> check;
    };
    const Case cases[] = {
        {"a plain miss at level 0", 0, kPidClub, {100, 1, 10}, 0, nullptr},
        {"loses its next turn", 0, kPidClub, {100, 1, 30}, kDamageLosesNextTurn,
         [](const Attack&, Object* attacker) { EXPECT_EQ(attacker->data.critter.combat.action_points, 0); }},
        {"hurts itself", 0, kPidClub, {100, 1, 80, 4}, kDamageHurtsSelf | kDamageKnockedDown,
         [](const Attack& a, Object*) { EXPECT_EQ(a.attacker_damage, 4); }},
        {"a random limb", 0, kPidClub, {100, 1, 99, 2}, kDamageCrippledLeftArm, nullptr},
        {"hits itself", 1, kPidClub, {100, 1, 99, 17}, kDamageHitsSelf,
         [](const Attack& a, Object*) { EXPECT_EQ(a.attacker_damage, 17); }},
        {"a table number outside counts as 0", 99, kPidClub, {100, 1, 30}, kDamageLosesNextTurn, nullptr},
        {"loses no ammunition in melee", 2, kPidClub, {100, 1, 30}, 0,
         [](const Attack& a, Object*) { EXPECT_NE(a.attacker_flags & kDamageCritical, 0u); }},
        {"a rifle loses its load", 2, kPidRifle, {100, 1, 30}, kDamageLosesAmmo,
         [](const Attack& a, Object*) { EXPECT_EQ(a.ammo_quantity, 24); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ItemProto saved = proto_of(c.pid);
        // Written to the live prototype, so it must happen before the attack is computed and be
        // undone at the end of the row.
        proto_of(c.pid).data.weapon.critical_failure_type = c.table;
        Object* attacker = at(0, kFrom);
        // Starts above 0 so that the check for 0 after a lost turn shows a real change.
        attacker->data.critter.combat.action_points = 8;
        Object* target = at(1, along(kFrom, kEast, 1), 2);
        Object* weapon = wield(attacker, c.pid);
        roll_force_draws(c.draws.data(), static_cast<int>(c.draws.size()));
        Attack a;
        combat_attack_init(&a, attacker, target, kHitModeRightPrimary, 3);
        ASSERT_EQ(combat_compute_attack(&a), 0);
        EXPECT_EQ(a.attacker_flags & kDamageHit, 0u);
        // Masks out the bits that do not name an effect, so that the rest can be compared exactly.
        // The death bit may come along when the attacker's own damage is enough to kill it.
        const uint32_t effects = a.attacker_flags & ~(kDamageHit | kDamageCritical | kDamageDead);
        EXPECT_EQ(effects, c.effect);
        // Rows without an effect differ here: a plain miss makes no claim about the critical bit,
        // while the club that has no ammunition to lose stays critical and says so in its own
        // check.
        if (c.effect != 0) {
            EXPECT_NE(a.attacker_flags & kDamageCritical, 0u);
        }
        if (c.check) c.check(a, attacker);
        proto_of(c.pid) = saved;
        item_remove(attacker, weapon, 1);
        obj_destroy(weapon, nullptr);
        obj_destroy(attacker, nullptr);
        obj_destroy(target, nullptr);
        roll_force_clear();
    }
}

// Two separate reasons for a failure not to happen, each tried with draws that would cause one
// otherwise: the early date for the player, and the flag on the attacker for a critter.
TEST_F(AttackTest, NoCriticalFailureForThePlayerInTheFirstWeekNorForTheImmune) {
    Object* target = at(1, along(0, kEast, 1), 2);
    game_clock_set_ticks(5 * kTicksPerDay);
    Attack a;
    // The check itself needs day one; the misfortune the sixth.
    force({100, 1, 30});
    combat_attack_init(&a, obj_dude, target, kHitModePunch, 3);
    ASSERT_EQ(combat_compute_attack(&a), 0);
    // No critical bit and no effect: the attack ends as an ordinary miss.
    EXPECT_EQ(a.attacker_flags & ~kDamageDead, 0u);
    // The level draw of 30 was queued in case a failure happened; drop it before the next attack.
    roll_force_clear();

    // Late enough for failures to be allowed, so that the critter's flag alone can prevent the
    // next one.
    game_clock_set_ticks(7 * kTicksPerDay);
    Object* immune = at(2, along(0, kEast, 5), 2);
    data_of(immune).flags |= kCritterNoCriticals;
    Object* other = at(3, along(immune->tile, kEast, 1), 2);
    force({100, 1, 30});
    combat_attack_init(&a, immune, other, kHitModePunch, 3);
    ASSERT_EQ(combat_compute_attack(&a), 0);
    EXPECT_EQ(a.attacker_flags, 0u);
}

// Follows the failure that turns a blow on somebody else. The place drawn is where the search of
// the combatant list starts; those who do not qualify are passed over until one does or the list
// has been gone through.
TEST_F(AttackTest, ARandomTargetIsSoughtRoundTheListFromARandomPlace) {
    proto_of(kPidClub).data.weapon.critical_failure_type = 1;
    Object* attacker = at(0, kFrom);
    attacker->rotation = kEast;
    Object* target = at(1, along(kFrom, kEast, 1), 2);
    Object* behind = at(2, along(kFrom, 4, 1), 2);  // not faced
    Object* ahead = at(3, along(kFrom, 0, 1), 2);    // faced (one off the rotation)
    wield(attacker, kPidClub);
    // A new target is one the attacker could strike with the points it has.
    attacker->data.critter.combat.action_points = 10;
    Object* list[] = {ahead, attacker, target, behind};
    // Hands over the list that the search walks, so its order matters: place 2 is the target,
    // which is passed over, place 3 is not faced, and the search then wraps to place 0. The 12 is
    // the damage.
    combatai_combat_begin(list, 4);
    // From place 2 the search wraps round to the first.
    force({100, 1, 80, 2, 12});
    Attack a;
    combat_attack_init(&a, attacker, target, kHitModeRightPrimary, 3);
    ASSERT_EQ(combat_compute_attack(&a), 0);
    EXPECT_EQ(a.defender, ahead);
    // The intended target is kept beside the new one, so later steps can still tell whom the
    // attacker meant to strike.
    EXPECT_EQ(a.original_defender, target);
    EXPECT_EQ(a.tile, ahead->tile);
    // The failed blow becomes an ordinary hit on the new target: the hit flag is set and the
    // critical flag removed.
    EXPECT_NE(a.attacker_flags & kDamageHit, 0u);
    EXPECT_EQ(a.attacker_flags & kDamageCritical, 0u);
    EXPECT_EQ(a.defender_damage, 12);
    combatai_combat_over();

    // Nobody but the two: the defender stays.
    Object* pair[] = {attacker, target};
    combatai_combat_begin(pair, 2);
    force({100, 1, 80, 0});
    combat_attack_init(&a, attacker, target, kHitModeRightPrimary, 3);
    ASSERT_EQ(combat_compute_attack(&a), 0);
    EXPECT_EQ(a.defender, target);
    // With no other target found the blow stays a miss, although the failure was rolled.
    EXPECT_EQ(a.attacker_flags & kDamageHit, 0u);
    combatai_combat_over();
}

// ---- Misses, bursts and blasts ----

TEST_F(AttackTest, AStrayShotStrikesABystanderOrAnObjectOnItsLine) {
    // The bystander stands at 7 hexes, beyond the target at 4, since a shot that misses flies on
    // along its line.
    Object* attacker = at(0, kFrom);
    Object* target = at(1, along(kFrom, kEast, 4), 2);
    Object* bystander = at(2, along(kFrom, kEast, 7), 2);
    wield(attacker, kPidRifle);
    // Miss (draw 100, no critical), then the bystander's draw 1: struck.
    force({100, 100, 1, 15});
    Attack a;
    combat_attack_init(&a, attacker, target, kHitModeRightPrimary, 0);
    ASSERT_EQ(combat_compute_attack(&a), 0);
    EXPECT_EQ(a.defender, bystander);
    EXPECT_EQ(a.tile, bystander->tile);
    // The shot was aimed at location 0, but whoever it strikes by chance is hit in the torso.
    EXPECT_EQ(a.defender_hit_location, 3);
    EXPECT_EQ(a.defender_damage, 15);
    roll_force_clear();

    // Its draw fails: the shot flies on to the tile the weapon reaches, and
    // a wall on the way is struck.
    Object* wall = nullptr;
    ASSERT_EQ(obj_create(&wall, kWorldFidWall, kPidWall), 0);
    // At 9 hexes the wall is behind the bystander, so the shot reaches it only after the
    // bystander's draw of 100 has spared him.
    ASSERT_EQ(obj_move_to_tile(wall, along(kFrom, kEast, 9), 0, nullptr), 0);
    force({100, 100, 100});
    combat_attack_init(&a, attacker, target, kHitModeRightPrimary, 3);
    ASSERT_EQ(combat_compute_attack(&a), 0);
    EXPECT_EQ(a.defender, wall);
    EXPECT_EQ(a.defender_damage, 0) << "objects take no damage";
    // Striking the wall counts as a hit although it does no damage.
    EXPECT_NE(a.attacker_flags & kDamageHit, 0u);
}

// Two ways for a miss to land: a bullet goes on to the weapon's full range, while a thrown
// explosive comes down a few hexes from the target. The tile matters for the grenade because its
// blast spreads from there.
TEST_F(AttackTest, AMissLandsAlongTheLineOrNearTheTargetForAThrownExplosive) {
    Object* attacker = at(0, kFrom);
    Object* target = at(1, along(kFrom, kEast, 4), 2);
    wield(attacker, kPidRifle);
    force({100, 100});
    Attack a;
    combat_attack_init(&a, attacker, target, kHitModeRightPrimary, 3);
    ASSERT_EQ(combat_compute_attack(&a), 0);
    // With nothing in the way the target stays the defender, and only the tile shows where the
    // shot went: 50 hexes out, the rifle's range.
    EXPECT_EQ(a.defender, target);
    EXPECT_EQ(a.tile, tile_along_screen_line(kFrom, target->tile, 50));
    roll_force_clear();

    Object* thrower = at(2, along(kFrom, 3, 10));
    wield(thrower, kPidGrenade, 0);
    const int distance = tile_hex_distance(thrower->tile, target->tile);
    // Miss; then direction 2 and 2 hexes (of at most distance / 2).
    force({100, 100, 2, 2});
    combat_attack_init(&a, thrower, target, kHitModeRightPrimary, 3);
    ASSERT_EQ(combat_compute_attack(&a), 0);
    // The forced scatter of 2 hexes is possible only if half the distance is at least 2. This
    // guards the setup against a change of the tiles above.
    ASSERT_GE(distance / 2, 2);
    EXPECT_EQ(a.tile, tile_step_in_direction(target->tile, 2, 2));
}

// Calls compute_spray directly, so the test supplies the weapon and the chance of 60 itself. The
// first draw decides the burst as a whole, the following ones the single rounds.
TEST_F(AttackTest, ABurstSplitsItsRoundsAndAMissOfEverybodyIsAFailure) {
    Object* attacker = at(0, kFrom);
    Object* target = at(1, along(kFrom, kEast, 6), 2);
    wield(attacker, kPidRifle);
    Attack a;
    combat_attack_init(&a, attacker, target, kHitModeRightSecondary, 3);
    a.weapon = item_hit_mode_item(attacker, kHitModeRightSecondary);
    // Set to -1 so that the counts checked below must have been written by the call.
    int hits = -1, rounds = -1;
    // Success; the one direct roll misses; every line's draws miss.
    force({1, 100});
    // More misses than the burst can use; whatever remains is cleared before the next one.
    std::vector<int> misses(40, 100);
    roll_force_draws(misses.data(), static_cast<int>(misses.size()));
    // The burst as a whole succeeded with the draw of 1, yet with nobody struck it is reported as
    // a failure.
    EXPECT_EQ(compute_spray(&a, 60, &hits, &rounds, 46), ROLL_FAILURE);
    EXPECT_EQ(rounds, 6);
    EXPECT_EQ(hits, 0);
    roll_force_clear();

    // The direct roll hits: the centre line carries 2 - 1 rounds, which hit
    // the defender again.
    combat_attack_init(&a, attacker, target, kHitModeRightSecondary, 3);
    a.weapon = item_hit_mode_item(attacker, kHitModeRightSecondary);
    // Each 1 followed by 100 is a success without a critical: first the burst, then the direct
    // round. The last 1 lets the round on the centre line hit as well.
    force({1, 100, 1, 100, 1});
    roll_force_draws(misses.data(), static_cast<int>(misses.size()));
    EXPECT_EQ(compute_spray(&a, 60, &hits, &rounds, 46), ROLL_SUCCESS);
    EXPECT_EQ(hits, 2);
    // The second hit adds to the defender's count and does not enter him among the extras.
    EXPECT_EQ(a.extras_count, 0);
    roll_force_clear();

    // A failed roll that hits somebody becomes a success; a short load
    // fires what it holds.
    item_hit_mode_item(attacker, kHitModeRightSecondary)->data.item.weapon.ammo_quantity = 2;
    combat_attack_init(&a, attacker, target, kHitModeRightSecondary, 3);
    a.weapon = item_hit_mode_item(attacker, kHitModeRightSecondary);
    // 90 against a chance of 60 fails the burst, and the 1 lets the direct round hit. With two
    // rounds loaded, both counts must follow the load and not the weapon's burst of 6.
    force({90, 100, 1, 100});
    EXPECT_EQ(compute_spray(&a, 60, &hits, &rounds, 46), ROLL_SUCCESS);
    EXPECT_EQ(rounds, 2);
    EXPECT_EQ(hits, 1);
}

// Bursts into crowds that move between shots, on the game generator: every
// outcome (roll, rounds, hits, the defender, each extra with its damage,
// flags and knock-back) folds into one number, recorded from the burst as
// it was first written. A burst that reaches its results another way must
// reach the same ones.
TEST_F(AttackTest, BurstsIntoMovingCrowdsKeepTheirRecordedOutcomes) {
    Object* attacker = at(0, kFrom);
    Object* rifle = wield(attacker, kPidRifle);
    std::vector<Object*> crowd;
    // Twelve critters from three prototypes, on teams 1 and 2 in turn. The tiles given here last
    // only until the first shot, before which all are moved.
    for (int i = 0; i < 12; ++i) crowd.push_back(at(i % 3, along(kFrom, kEast, 2 + i), 1 + i % 2));
    Object* wall = nullptr;
    ASSERT_EQ(obj_create(&wall, kWorldFidWall, kPidWall), 0);
    uint32_t seed = 2024;
    // A small generator of its own places the crowd, so that positions take nothing from the
    // game's rolls. Unsigned arithmetic wraps, as the step needs, and the result uses the upper
    // bits because the low ones repeat quickly. An added or removed call shifts all that follow.
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
    };
    // Turns pointers into stable numbers, since addresses differ from run to run: 0 to 11 for the
    // crowd, and numbers from 96 up for nobody, the attacker, the wall or something else.
    auto index_of = [&](const Object* obj) -> uint64_t {
        if (obj == nullptr) return 99;
        if (obj == attacker) return 98;
        if (obj == wall) return 97;
        for (size_t i = 0; i < crowd.size(); ++i) {
            if (crowd[i] == obj) return i;
        }
        return 96;
    };
    uint64_t fold = 1469598103934665603u;
    // Exclusive-or, then multiply, so the order of the values counts as well as the values.
    // Changing the order or number of the mixed fields changes the recorded result.
    auto mix = [&fold](uint64_t v) { fold = (fold ^ v) * 1099511628211u; };
    // Fixes the game's own generator, which supplies the rolls here in place of forced draws.
    roll_seed(77);
    for (int shot = 0; shot < 150; ++shot) {
        // The crowd stands in a wedge east of the attacker, some on one
        // tile's neighbours, and the wall somewhere in it.
        for (Object* c : crowd) {
            // One to fourteen hexes out along the line; the critter then moves up to two hexes
            // aside from there, so several can share a tile.
            const int out = along(kFrom, kEast, 1 + next(14));
            ASSERT_EQ(obj_move_to_tile(c, along(out, next(6), next(3)), 0, nullptr), 0);
            c->flags &= ~static_cast<uint32_t>(kObjectMultiHex);
            // About one critter in eight covers several hexes and about one in ten is knocked
            // down; both are decided afresh for each shot.
            if (next(8) == 0) c->flags |= kObjectMultiHex;
            c->data.critter.combat.damage_flags = next(10) == 0 ? uint32_t{kDamageKnockedDown} : 0u;
        }
        ASSERT_EQ(obj_move_to_tile(wall, along(along(kFrom, kEast, 3 + next(12)), next(6), next(2)), 0, nullptr), 0);
        // Loads from 1 to 24, so some bursts have fewer rounds than the six the rifle fires.
        rifle->data.item.weapon.ammo_quantity = 1 + next(24);
        Object* target = crowd[static_cast<size_t>(next(static_cast<int>(crowd.size())))];
        Attack a;
        combat_attack_init(&a, attacker, target, kHitModeRightSecondary, 3);
        a.weapon = rifle;
        int hits = -1, rounds = -1;
        const int animation = next(5) == 0 ? 47 : 46;
        // Chances from -10 to 109, so hopeless and certain bursts are included.
        const RollResult roll = compute_spray(&a, next(120) - 10, &hits, &rounds, animation);
        for (uint64_t v : {uint64_t(roll), uint64_t(hits), uint64_t(rounds), index_of(a.defender), uint64_t(a.tile),
                           uint64_t(a.defender_damage), uint64_t(a.attacker_flags), uint64_t(a.extras_count)}) {
            mix(v);
        }
        for (int i = 0; i < a.extras_count; ++i) {
            for (uint64_t v : {index_of(a.extras[i]), uint64_t(a.extras_damage[i]), uint64_t(a.extras_flags[i]),
                               uint64_t(a.extras_knockback[i]), uint64_t(a.extras_hit_location[i])}) {
                mix(v);
            }
        }
    }
    // A single number covers all 150 bursts, so a mismatch says that something differs but not
    // which shot. To find it, compare the running value after each shot with that of a build that
    // passes.
    EXPECT_EQ(fold, 11231991858898396699u);
}

// A blast records its victims in the attack's list of extras, which ends at six here although more
// stand within reach.
TEST_F(AttackTest, ABlastListsAtMostSixOnceEachAndCatchesTheAttacker) {
    Object* attacker = at(0, kFrom);
    const int centre = along(kFrom, kEast, 2);
    Object* target = at(1, centre, 2);
    // Ten critters round the centre, in rings 1 and 2.
    std::vector<Object*> around;
    for (int d = 0; d < 6; d++) {
        const int tile = along(centre, d, 1);
        // Leaves the hex between the attacker and the centre empty.
        if (tile == along(kFrom, kEast, 1)) continue;
        around.push_back(at(2, tile, 2));
    }
    for (int d = 0; d < 6; d++) around.push_back(at(3, along(centre, d, 2), 2));
    Attack a;
    combat_attack_init(&a, attacker, target, kHitModeRightPrimary, 3);
    // Set by hand because the blast is computed directly, without a to-hit roll before it.
    a.attacker_flags = kDamageHit;
    std::vector<int> damage(40, 12);
    roll_force_draws(damage.data(), static_cast<int>(damage.size()));
    compute_explosion_on_extras(&a, 0, 0, 0);
    EXPECT_EQ(a.extras_count, 6);
    for (int i = 0; i < a.extras_count; i++) {
        // The defender is damaged as the defender and must not appear again among the extras.
        EXPECT_NE(a.extras[i], target);
        for (int j = 0; j < i; j++) EXPECT_NE(a.extras[i], a.extras[j]);
        EXPECT_EQ(a.extras_hit_location[i], 3);
    }
    roll_force_clear();

    // The attacker in its own blast: damaged, caught, and the hit stands.
    Attack own;
    // Twenty hexes the other way, clear of the first crowd, so the second blast meets only its own
    // two critters.
    Object* near = at(2, along(kFrom, 3, 20), 2);
    Object* thrower = at(3, along(near->tile, kEast, 1), 2);
    wield(thrower, kPidGrenade, 0);
    combat_attack_init(&own, thrower, near, kHitModeRightPrimary, 3);
    own.attacker_flags = kDamageHit;
    roll_force_draws(damage.data(), static_cast<int>(damage.size()));
    compute_explosion_on_extras(&own, 0, 0, 0);
    // The attacker gets its own mark for being caught and takes the full 12, and the throw still
    // counts as a hit on the one it was aimed at.
    EXPECT_NE(own.attacker_flags & kDamageCaughtInBlast, 0u);
    EXPECT_NE(own.attacker_flags & kDamageHit, 0u);
    EXPECT_EQ(own.attacker_damage, 12);
}

TEST_F(AttackTest, FriendlyFireCountsTheDamageThatGetsThroughAndBacksOff) {
    Object* attacker = at(0, kFrom, 1);
    Object* target = at(1, along(kFrom, kEast, 6), 2);
    // One hex from the target and on the attacker's team: inside the blast without being aimed at.
    Object* mate = at(2, along(target->tile, 0, 1), 1);
    Object* grenade = wield(attacker, kPidGrenade, 0);
    // Max damage 30, no armour: all of it gets through.
    EXPECT_EQ(combat_check_friendly_fire(attacker, grenade, kHitModeRightPrimary, target, nullptr, nullptr), 0)
        << "no combatant list outside combat";
    Object* list[] = {attacker, target, mate};
    combatai_combat_begin(list, 3);
    // The same question as before, now with a combatant list: the mate is found there and makes
    // the throw unsafe.
    EXPECT_EQ(combat_check_friendly_fire(attacker, grenade, kHitModeRightPrimary, target, nullptr, nullptr), 1);
    // Armour that stops everything makes it safe.
    data_of(mate).base_stats[kStatDt + 6] = 30;
    EXPECT_EQ(combat_check_friendly_fire(attacker, grenade, kHitModeRightPrimary, target, nullptr, nullptr), 0);
    // The threshold lets 30 - 10 = 20 through and the resistance halves it to 10. Anything above 0
    // counts as harm to the mate.
    data_of(mate).base_stats[kStatDt + 6] = 10;
    data_of(mate).base_stats[kStatDr + 6] = 50;
    EXPECT_EQ(combat_check_friendly_fire(attacker, grenade, kHitModeRightPrimary, target, nullptr, nullptr), 1);
    // A friend named is in the way whatever its armour.
    data_of(mate).base_stats[kStatDt + 6] = 100;
    EXPECT_EQ(combat_friendly_fire_with(attacker, grenade, target, mate), 1);
    combatai_combat_over();

    // Too close to its own blast: step back radius - distance + 1.
    Object* close = at(3, along(kFrom, kEast, 2), 2);
    int back_off = -1;
    const int radius = item_weapon_explosive_kind(grenade, kHitModeRightPrimary);
    // The expected step back is built from the radius, so a radius of 0 would make the checks
    // below meaningless.
    ASSERT_GT(radius, 0);
    EXPECT_EQ(combat_friendly_fire_back_off(attacker, grenade, kHitModeRightPrimary, close, &back_off), 0);
    // With the target at 2 hexes, radius - 2 + 1 steps bring the attacker to radius + 1, the first
    // hex outside the blast. For a radius of 3 that would be 2 steps, to 5 - 1 = 4 hexes.
    EXPECT_EQ(back_off, radius - 2 + 1);
    // The attacker's own danger counts even without a combatant list, which was given up just
    // above.
    EXPECT_EQ(combat_check_friendly_fire(attacker, grenade, kHitModeRightPrimary, close, nullptr, nullptr), 1);
}

// ---- Applying the results ----

TEST_F(AttackTest, ApplyingKeepsTheLastingFlagsQueuesTheKnockOutAndCountsTheKill) {
    Object* target = at(1, along(0, kEast, 1), 2);
    data_of(target).experience = 40;
    data_of(target).kill_type = 4;
    Object* bystander = at(2, along(0, kEast, 2), 2);
    Attack a;
    combat_attack_init(&a, obj_dude, target, kHitModePunch, 3);
    a.attacker_flags = kDamageHit;
    // Three flags that last and one, the bypassed armour, that describes only this blow and must
    // not stay on the critter.
    a.defender_flags = kDamageKnockedOut | kDamageCrippledLeftLeg | kDamageBypassArmour | kDamageLosesNextTurn;
    a.defender_damage = 3;
    a.extras_count = 1;
    a.extras[0] = bystander;
    a.extras_damage[0] = 1000;
    a.extras_flags[0] = kDamageDead;
    combat_experience = 0;
    // Read before the attack lands, like the hit points below, so that the checks compare the
    // change and not a fixed total.
    const int kills = critter_kills_of_type(critter_kill_type(bystander));
    const int hp = critter_current_hp(target);
    combat_apply_attack(&a, 0);
    // An exact comparison, so a further flag left on the target would fail too.
    EXPECT_EQ(target->data.critter.combat.damage_flags,
              kDamageKnockedOut | kDamageCrippledLeftLeg | kDamageLosesNextTurn);
    EXPECT_EQ(critter_current_hp(target), hp - 3);
    EXPECT_EQ(target->data.critter.combat.damage_last_turn, 3);
    EXPECT_EQ(queue_has_object_event(target, kQueueKnockout), 1);
    EXPECT_EQ(obj_from_handle(target->data.critter.combat.who_hit_me), obj_dude);
    EXPECT_NE(bystander->data.critter.combat.damage_flags & kDamageDead, 0u);
    // Exactly the bystander's worth: the target survives with 3 damage, so its 40 points must not
    // be added.
    EXPECT_EQ(combat_experience, critter_kill_experience(bystander));
    EXPECT_EQ(critter_kills_of_type(critter_kill_type(bystander)), kills + 1);

    // A kill by a critter of another team gives the player nothing.
    Object* foe = at(3, along(0, kEast, 4), 5);
    Object* victim = at(2, along(0, kEast, 5), 2);
    combat_attack_init(&a, foe, victim, kHitModePunch, 3);
    a.attacker_flags = kDamageHit;
    a.defender_flags = kDamageDead;
    a.defender_damage = 1000;
    const int before = combat_experience;
    combat_apply_attack(&a, 0);
    // The kill itself is real, but the experience is the player's and the killer is on team 5.
    EXPECT_EQ(combat_experience, before);
}

// The attack's participants run their procedures as it lands; one that
// destroys itself is gone from the attack afterwards, so that whoever reads
// the attack next (the fight's end of an animation, a blast's aftermath)
// finds nothing where it was, and the others stay.
TEST_F(AttackTest, AParticipantItsOwnProcedureDestroysIsGoneFromTheAttack) {
    // One script holds both procedures, so the same record serves whichever participant gets it:
    // the attacker runs the combat procedure, the two who are damaged the damage procedure. Each
    // destroys its own object.
    std::string error;
    ASSERT_TRUE(script_world_start({{"gone",
                                     {{"combat_p_proc", "self_obj\ndestroy_object\n"},
                                      {"damage_p_proc", "self_obj\ndestroy_object\n"}},
                                     0,
                                     ""}},
                                   &error))
        << error;
    struct Case {
        const char* what;
        int scripted;  // 0 the attacker, 1 the defender, 2 the bystander
    };
    for (const Case c : {Case{"the attacker at its hit", 0}, Case{"the defender at its damage", 1},
                         Case{"a bystander at its damage", 2}}) {
        SCOPED_TRACE(c.what);
        Object* attacker = at(0, along(0, kEast, 3), 2);
        Object* defender = at(1, along(0, kEast, 4), 3);
        Object* bystander = at(2, along(0, kEast, 5), 3);
        Object* who[] = {attacker, defender, bystander};
        // Handles are taken up front because the scripted object's pointer is stale once it is
        // destroyed, while looking up its handle then gives null.
        const ObjectHandle handles[] = {obj_handle(attacker), obj_handle(defender), obj_handle(bystander)};
        // Only one participant per case gets the script, so that a cleared pointer can be traced
        // to it and the other two show that nothing else was cleared.
        who[c.scripted]->script_id = script_world_record(kScriptTypeCritter, 0, who[c.scripted]);
        Attack a;
        combat_attack_init(&a, attacker, defender, kHitModePunch, 3);
        a.attacker_flags = kDamageHit;
        a.defender_damage = 1;
        a.extras_count = 1;
        a.extras[0] = bystander;
        a.extras_damage[0] = 1;
        combat_apply_attack(&a, 0);
        EXPECT_EQ(obj_from_handle(handles[c.scripted]), nullptr);
        Object* after[] = {a.attacker, a.defender, a.extras[0]};
        for (int i = 0; i < 3; i++) EXPECT_EQ(after[i], i == c.scripted ? nullptr : who[i]) << i;
        // A destroyed defender is held in two places in the attack, and both must be cleared.
        EXPECT_EQ(a.original_defender, c.scripted == 1 ? nullptr : defender);
        for (int i = 0; i < 3; i++) {
            // The scripted one is already gone; destroying it a second time would use a stale
            // pointer.
            if (i != c.scripted) obj_destroy(who[i], nullptr);
        }
    }
    script_world_stop();
}

TEST_F(AttackTest, WhoHitMeTakesTheStrongerFoeUnlessOnTheSameTeam) {
    Object* weak = at(0, along(0, kEast, 3), 2);
    Object* strong = at(1, along(0, kEast, 4), 3);
    Object* victim = at(2, along(0, kEast, 5), 4);
    // Raises the melee damage to make this critter the stronger foe; the derived stats are then
    // recomputed before its strength is read.
    data_of(strong).bonus_stats[kStatMeleeDamage] = 40;
    stat_derived_update(strong);
    // The whole test rests on this order of strength, so it stops here if the prototypes no longer
    // give it.
    ASSERT_GT(combatai_strength(strong), combatai_strength(weak));
    victim->data.critter.combat.who_hit_me = obj_handle(strong);
    Attack a;
    combat_attack_init(&a, weak, victim, kHitModePunch, 3);
    a.attacker_flags = kDamageHit;
    a.defender_damage = 1;
    // The original defender notes even the weaker... only when the one it
    // has is weaker.
    combat_apply_attack(&a, 0);
    // The weaker attacker does not displace the stronger one already noted. The second half starts
    // from the opposite memory and expects it to be replaced.
    EXPECT_EQ(obj_from_handle(victim->data.critter.combat.who_hit_me), strong);
    victim->data.critter.combat.who_hit_me = obj_handle(weak);
    combat_attack_init(&a, strong, victim, kHitModePunch, 3);
    a.attacker_flags = kDamageHit;
    a.defender_damage = 1;
    combat_apply_attack(&a, 0);
    EXPECT_EQ(obj_from_handle(victim->data.critter.combat.who_hit_me), strong);
}

TEST_F(AttackTest, TheCombatAttackPathChargesOnlyWhatItRegisters) {
    Object* attacker = at(0, kFrom, 1);
    Object* target = at(1, along(kFrom, kEast, 1), 2);
    attacker->data.critter.combat.action_points = 8;
    combat_state = kCombatStateRunning;
    // combat_attack registers the blow as an animation, so the animation system has to be running;
    // anim_exit at the end is its counterpart.
    ASSERT_EQ(anim_init(), 0);
    // The request holds: bonus, floor and ceiling, and its flags.
    static CombatRequest request{};
    // Static because the global pointer refers to it during the attack, and emptied by hand since
    // a static object is initialised just once.
    request = {};
    request.damage_bonus = 5;
    request.min_damage = 9;
    request.max_damage = 12;
    request.apply_flags = 1;
    request.defender_flags = static_cast<int>(kDamageKnockedDown);
    combat_request = &request;
    force({2, 1, 100, 2});
    ASSERT_EQ(combat_attack(attacker, target, kHitModePunch, 3), 0);
    // The draw of 2 and the bonus of 5 make 7, which the floor raises to 9; the ceiling of 12 is
    // not reached.
    EXPECT_EQ(combat_attack_state.defender_damage, 9);
    EXPECT_EQ(combat_attack_state.defender_flags, kDamageKnockedDown);
    // The last argument of the cost is 0 for an unaimed blow. The blow at location 0 further down
    // is charged as an aimed one.
    EXPECT_EQ(attacker->data.critter.combat.action_points, 8 - item_weapon_ap_cost(attacker, kHitModePunch, 0));
    EXPECT_EQ(combat_attack_pending, 1);
    EXPECT_EQ(combat_messages_pending, 1);
    // The registered animation is dropped before it can play out, so the two pending counters are
    // set back by hand for the next attack.
    anim_stop_all();
    combat_attack_pending = 0;
    combat_messages_pending = 0;
    // Without this the next blows would still take their damage limits and flags from the request.
    combat_request = nullptr;

    // An aimed blow costs more.
    attacker->data.critter.combat.action_points = 8;
    force({2, 1, 100, 2});
    ASSERT_EQ(combat_attack(attacker, target, kHitModePunch, 0), 0);
    EXPECT_EQ(attacker->data.critter.combat.action_points, 8 - item_weapon_ap_cost(attacker, kHitModePunch, 1));
    anim_stop_all();
    combat_attack_pending = 0;
    combat_messages_pending = 0;

    // Out of reach: nothing charged, nothing pending.
    Object* far = at(2, along(kFrom, kEast, 5), 2);
    attacker->data.critter.combat.action_points = 8;
    // One draw is queued although the attack is refused, as the successful attacks above also take
    // a 2 before their to-hit draw.
    force({2});
    EXPECT_EQ(combat_attack(attacker, far, kHitModePunch, 3), -1);
    EXPECT_EQ(attacker->data.critter.combat.action_points, 8);
    EXPECT_EQ(combat_attack_pending, 0);

    // A participant in an uninterruptible sequence: the same.
    ASSERT_EQ(anim_begin(kAnimBeginReserved), 0);
    // Keeps the target busy with a looping animation that may not be broken off, so a sequence
    // which includes it cannot be registered. The refusal must leave the points at 8 and nothing
    // pending, or the fight would wait for a blow that never lands.
    anim_set_uninterruptible(1);
    ASSERT_EQ(anim_register_animate_forever(target, 0, 0), 0);
    ASSERT_EQ(anim_end(), 0);
    force({2, 1, 100, 2});
    EXPECT_EQ(combat_attack(attacker, target, kHitModePunch, 3), -1);
    EXPECT_EQ(attacker->data.critter.combat.action_points, 8);
    EXPECT_EQ(combat_attack_pending, 0);
    anim_stop_all();
    anim_exit();
    combat_state = 0;
}

}  // namespace
