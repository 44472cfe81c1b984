/*
 * Drives the player's attack from the hand chosen in the interface through the combat module, then
 * checks the lines that an attack's result prints on the monitor. The fixture puts the player and
 * a target on the map, registers three weapons and writes a small message file. One group of tests
 * opens the player's turn by setting combat_state, calls combat_player_attack and looks at its
 * return value, the action points and the pending count. The other group makes no attack: it fills
 * an Attack record and hands it to combat_print_attack_messages. The combat globals outlive a
 * test, so tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/anim.h"
#include "game/combat.h"
#include "game/combat_internal.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/intface.h"
#include "game/item.h"
#include "game/main.h"
#include "plib/input.h"
#include "tests/game/rules_test_util.h"

namespace {

enum : int32_t {
    kPidPistol = 0x00000011,  // single shot, range 20, 6 rounds
    kPidClub = 0x00000012,    // swing, range 1
    kPidRifle = 0x00000013,   // single shot, two-handed, needs strength 8
};

// Records are number, empty field, text. A printed sentence is joined from several of them: 613
// gives the hit, 301 and 302 the effects, and 108 the word between the last two, with its own
// spaces. The full stop that ends such a sentence is not in the texts, so the expected lines add
// it.
const char kCombatTexts[] =
    "{100}{}{You need %d action points.}\n"
    "{101}{}{Out of ammo.}\n"
    "{102}{}{Target out of range.}\n"
    "{104}{}{Your aim is blocked.}\n"
    "{105}{}{You cannot attack with both arms crippled.}\n"
    "{106}{}{You cannot use two-handed weapons with a crippled arm.}\n"
    "{107}{}{You are not strong enough to use this weapon properly.}\n"
    "{108}{}{ and }\n"
    "{207}{}{were killed.}\n"
    "{301}{}{was knocked down}\n"
    "{302}{}{crippled the left leg}\n"
    "{307}{}{was killed}\n"
    "{407}{}{was killed}\n"
    "{506}{}{You}\n"
    "{515}{}{%s hit something else}\n"
    "{527}{}{%s were hit for no damage}\n"
    "{600}{}{unused}\n"
    "{613}{}{%s was hit for %d hit points}\n"
    "{615}{}{%s missed}\n"
    "{620}{}{%s was critically hit for %d hit points}\n"
    "{623}{}{%s was hit for 1 hit point}\n"
    "{625}{}{%s was critically hit in the %s for no damage}\n"
    "{627}{}{%s was hit for no damage}\n"
    "{5000}{}{, the blow shattering bone}\n"
    "{1016}{}{eyes}\n";

// Fields not set here keep what proto_fixture_record gave them. The flags argument holds the kind
// of attack and further bits together, as in the rifle's 6 | kProtoTwoHanded.
Proto weapon_record(int pid, uint32_t flags, int range, int cost) {
    Proto p = proto_fixture_record(pid, kWorldFidItem);
    p.item.type = kItemWeapon;
    p.item.action_flags = flags;
    p.item.data.weapon.max_range_primary = range;
    p.item.data.weapon.ap_cost_primary = cost;
    return p;
}

class PlayerAttack : public RulesTest {
 protected:
    void SetUp() override {
        RulesTest::SetUp();
        // A failed ASSERT in the base SetUp leaves just that function, so the failure has to be
        // asked for here before the world is used.
        if (HasFatalFailure()) return;
        make_host_dirs("text/english/game");
        // The texts must be on disk before combat_init runs below.
        write_host_file("text/english/game/combat.msg", std::string(kCombatTexts));
        ASSERT_EQ(combat_init(), 0);
        Proto pistol = weapon_record(kPidPistol, 6, 20, 4);
        pistol.item.data.weapon.ammo_capacity = 6;
        proto_fixture_add(pistol);
        proto_fixture_add(weapon_record(kPidClub, 3, 1, 3));
        Proto rifle = weapon_record(kPidRifle, 6 | kProtoTwoHanded, 20, 5);
        rifle.item.data.weapon.min_strength = 8;
        proto_fixture_add(rifle);
        ASSERT_EQ(obj_move_to_tile(obj_dude, kWorldCentre, 0, nullptr), 0);
        target = critter(0);
        ASSERT_NE(target, nullptr);
        // Four tiles off is within the range of 20 of both guns but beyond the club's 1, which the
        // out-of-range case relies on.
        ASSERT_EQ(obj_move_to_tile(target, kWorldCentre + 4, 0, nullptr), 0);
        // Ten points cover the dearest weapon here, the rifle at 5, so a refusal comes from what a
        // case changes.
        obj_dude->data.critter.combat.action_points = 10;
        combat_state = kCombatStateIdle;
    }
    // Undoes SetUp in reverse: the fight is marked idle, the combat module closes, and the world
    // it used goes last.
    void TearDown() override {
        combat_state = kCombatStateIdle;
        combat_exit();
        RulesTest::TearDown();
    }

    // Puts a new weapon into the player's left hand. The item is taken off the map before it joins
    // the inventory, and the hand flag is set before the refresh, so that the interface then
    // offers this weapon's attack. Rounds matter just for weapons with a capacity: the club is
    // wielded with 0.
    Object* wield(int pid, int rounds = 0) {
        Object* item = nullptr;
        EXPECT_EQ(obj_create(&item, kWorldFidItem, pid), 0);
        if (item == nullptr) return nullptr;
        EXPECT_EQ(obj_unlink_from_tile(item, nullptr), 0);
        item->data.item.weapon.ammo_quantity = rounds;
        EXPECT_EQ(item_add(obj_dude, item, 1), 0);
        item->flags |= kObjectInLeftHand;
        EXPECT_EQ(intface_refresh_hands(0, -1, -1), 0);
        return item;
    }

    Object* target = nullptr;
};

TEST_F(PlayerAttack, EachRefusalPrintsItsMessageAndMakesNoAttack) {
    struct Case {
        const char* what;
        int pid;
        int rounds;
        int action_points;
        uint32_t damage_flags;
        bool target_dead;
        int check;
        std::vector<std::string> lines;
    };
    // Each row breaks one condition and leaves the others met. The pistol costs 4, so 3 points
    // fall one short; the club has 0 rounds yet is refused for its range, not for ammunition; a
    // dead target is refused without a line.
    const Case cases[] = {
        {"no ammo", kPidPistol, 0, 10, 0, false, kAttackCheckNoAmmo, {"Out of ammo."}},
        {"out of range", kPidClub, 0, 10, 0, false, kAttackCheckOutOfRange, {"Target out of range."}},
        {"action points", kPidPistol, 6, 3, 0, false, kAttackCheckNoActionPoints, {"You need 4 action points."}},
        {"dead", kPidPistol, 6, 10, 0, true, kAttackCheckTargetDead, {}},
        {"two-handed", kPidRifle, 6, 10, kDamageCrippledLeftArm, false, kAttackCheckTwoHandedCrippled,
         {"You cannot use two-handed weapons with a crippled arm."}},
        {"arms", kPidPistol, 6, 10, kDamageCrippledLeftArm | kDamageCrippledRightArm, false,
         kAttackCheckArmsCrippled, {"You cannot attack with both arms crippled."}},
    };
    for (const Case& c : cases) {
        Object* item = wield(c.pid, c.rounds);
        ASSERT_NE(item, nullptr);
        obj_dude->data.critter.combat.action_points = c.action_points;
        obj_dude->data.critter.combat.damage_flags = c.damage_flags;
        // Written in every round of the loop, so that the death in one case does not carry over to
        // the next.
        target->data.critter.combat.damage_flags = c.target_dead ? static_cast<uint32_t>(kDamageDead) : 0u;
        int hit_mode = -1, aimed = 0;
        // The hit mode comes from the interface, so the direct check below judges the weapon just
        // wielded.
        ASSERT_EQ(intface_get_hit_mode(&hit_mode, &aimed), 0);
        EXPECT_EQ(combat_check_attack(obj_dude, target, hit_mode, aimed), c.check) << c.what;
        // Cleared after the direct check, so the lines compared below can come from
        // combat_player_attack alone.
        monitor_clear();
        combat_state = kCombatStateRunning | kCombatStatePlayerMayAct;
        EXPECT_EQ(combat_player_attack(target), -1) << c.what;
        combat_state = kCombatStateIdle;
        EXPECT_EQ(monitor_messages(), c.lines) << c.what;
        EXPECT_EQ(combat_attack_pending, 0) << c.what << ": no attack was made";
        EXPECT_EQ(obj_dude->data.critter.combat.action_points, c.action_points) << c.what;
        obj_dude->data.critter.combat.damage_flags = 0;
        // The weapon leaves the inventory before it is destroyed, and the next case starts without
        // it in hand.
        item_remove(obj_dude, item, 1);
        obj_destroy(item, nullptr);
    }
}

TEST_F(PlayerAttack, AnAllowedAttackInCombatIsMadeUncalled) {
    // An allowed attack is animated, so the animation module has to be running here, unlike in the
    // refusal cases.
    ASSERT_EQ(anim_init(), 0);
    wield(kPidPistol, 6);
    combat_state = kCombatStateRunning | kCombatStatePlayerMayAct;
    EXPECT_EQ(combat_player_attack(target), 0);
    combat_state = kCombatStateIdle;
    // The combat module made the attack: the player on the target with the
    // pistol's shot, at no particular place, paid for and pending.
    EXPECT_EQ(combat_attack_state.attacker, obj_dude);
    EXPECT_EQ(combat_attack_state.defender, target);
    EXPECT_EQ(combat_attack_state.hit_mode, kHitModeLeftPrimary);
    EXPECT_EQ(combat_attack_state.defender_hit_location, kHitLocationTorso);
    // Ten points less the pistol's primary cost of 4.
    EXPECT_EQ(obj_dude->data.critter.combat.action_points, 6);
    EXPECT_EQ(combat_attack_pending, 1);
    // The attack's animation is cut short, so the two pending counters are cleared by hand.
    anim_stop_all();
    combat_attack_pending = 0;
    combat_messages_pending = 0;
    // Without the player's turn nothing happens.
    obj_dude->data.critter.combat.action_points = 10;
    combat_state = kCombatStateRunning;
    EXPECT_EQ(combat_player_attack(target), -1);
    EXPECT_EQ(obj_dude->data.critter.combat.action_points, 10);
    combat_state = kCombatStateIdle;
    anim_exit();
}

// The target at four tiles would be out of the club's range, but with a null defender the same
// weapon passes the check.
TEST_F(PlayerAttack, NoTargetSkipsTheDeadTestAndTheLineOfFire) {
    wield(kPidClub);
    int hit_mode = -1, aimed = 0;
    ASSERT_EQ(intface_get_hit_mode(&hit_mode, &aimed), 0);
    EXPECT_EQ(combat_check_attack(obj_dude, nullptr, hit_mode, aimed), kAttackCheckOk);
}

TEST_F(PlayerAttack, EscapeInTheCalledShotWindowMakesNoAttack) {
    wield(kPidPistol, 6);
    // Steps through the hand's actions until the aimed one shows. An action that stays the same
    // after a step means there is nothing else to reach, and the test is skipped instead of
    // looping.
    while (intface_hand_slot(0)->action != kIntfaceItemPrimaryAimed) {
        const int before = intface_hand_slot(0)->action;
        intface_cycle_item_action();
        if (intface_hand_slot(0)->action == before) GTEST_SKIP() << "the pistol cannot aim";
    }
    input_flush_events();
    // Key 27 is Escape. It is queued before the attack because the call does not return until the
    // window is closed, and after the flush so that no older key is read first.
    input_post_event(27);
    combat_state = kCombatStateRunning | kCombatStatePlayerMayAct;
    const int points = obj_dude->data.critter.combat.action_points;
    EXPECT_EQ(combat_player_attack(target), -1);
    combat_state = kCombatStateIdle;
    EXPECT_EQ(obj_dude->data.critter.combat.action_points, points);
    EXPECT_EQ(combat_attack_pending, 0) << "no attack was made";
}

class AttackMessages : public PlayerAttack {
 protected:
    // The lines with "Rat" standing for the critters' name.
    static std::vector<std::string> named(std::vector<std::string> lines) {
        for (std::string& line : lines) {
            // The search starts from the front after each replacement, so it ends only for a name
            // that does not itself contain "Rat".
            for (size_t at = line.find("Rat"); at != std::string::npos; at = line.find("Rat")) {
                line.replace(at, 3, critter_name());
            }
        }
        return lines;
    }
    // Asks a separate critter for the name, which stands for the target and the bystander alike in
    // the expected lines.
    static std::string critter_name() {
        Object* any = critter(2);
        const char* name = any != nullptr ? obj_get_name(any) : nullptr;
        return name != nullptr ? name : "";
    }
    // Builds a finished attack by the player without rolling one, splitting the flags between the
    // two sides. With kDamageCritical | kDamageDead the attacker gets hit and critical, and the
    // defender gets dead. A critical_message_id of -1 means no extra sentence.
    Attack hit_on(Object* defender, int damage, uint32_t flags, int location = kHitLocationTorso) {
        Attack a{};
        combat_attack_init(&a, obj_dude, defender, kHitModePunch, location);
        a.defender_damage = damage;
        // The hit and its being critical are the attack's result; the rest
        // is what it did to the defender.
        constexpr uint32_t kResult = kDamageHit | kDamageCritical;
        a.attacker_flags = kDamageHit | (flags & kResult);
        a.defender_flags = flags & ~kResult;
        a.defender_hit_location = location;
        a.critical_message_id = -1;
        return a;
    }
};

TEST_F(AttackMessages, TheSentencesOfAnAttack) {
    struct Case {
        const char* what;
        int damage;
        uint32_t flags;
        int location;
        int critical_message;
        int combat_messages;
        std::vector<std::string> lines;
    };
    // The rows choose between sentence forms: 5 points take text 613, 1 point takes 623, and a
    // critical for 0 takes 625 with a location name. A critical message is appended in place of
    // the effects, and a death adds a second line.
    const Case cases[] = {
        {"plain", 5, 0, kHitLocationTorso, -1, 1, {"Rat was hit for 5 hit points."}},
        {"one point", 1, 0, kHitLocationUncalled, -1, 1, {"Rat was hit for 1 hit point."}},
        {"effects", 5, kDamageKnockedDown | kDamageCrippledLeftLeg, kHitLocationTorso, -1, 1,
         {"Rat was hit for 5 hit points, was knocked down and crippled the left leg."}},
        {"critical eyes for 0", 0, kDamageCritical, kHitLocationEyes, -1, 1,
         // The world's critter art has no alias: its parts have no names.
         {"Rat was critically hit in the  for no damage."}},
        {"critical message", 7, kDamageCritical, kHitLocationTorso, 5000, 1,
         {"Rat was critically hit for 7 hit points, the blow shattering bone."}},
        {"critical message off", 7, kDamageCritical | kDamageKnockedDown, kHitLocationTorso, 5000, 0,
         {"Rat was critically hit for 7 hit points and was knocked down."}},
        {"a kill", 7, kDamageCritical | kDamageDead, kHitLocationTorso, 5000, 1,
         {"Rat was critically hit for 7 hit points, the blow shattering bone.", "Rat was killed"}},
    };
    for (const Case& c : cases) {
        // Set for each row, since with the preference at 0 the critical message gives way to the
        // plain list of effects.
        config_set_int(&game_config, "preferences", "combat_messages", c.combat_messages);
        Attack a = hit_on(target, c.damage, c.flags, c.location);
        a.critical_message_id = c.critical_message;
        monitor_clear();
        combat_print_attack_messages(&a);
        EXPECT_EQ(monitor_messages(), named(c.lines)) << c.what;
    }
}

TEST_F(AttackMessages, TooLittleStrengthComesFirstAndABurstListsItsBystanders) {
    Object* rifle = nullptr;
    ASSERT_EQ(obj_create(&rifle, kWorldFidItem, kPidRifle), 0);
    Object* bystander = critter(1);
    ASSERT_NE(bystander, nullptr);
    Attack a = hit_on(target, 0, 0);
    // The rifle is put straight into the record and is never wielded; its minimum strength of 8 is
    // what brings up the first line.
    a.weapon = rifle;
    a.extras_count = 1;
    a.extras[0] = bystander;
    a.extras_damage[0] = 3;
    // The extras arrays run in parallel, so index 0 in each describes the same bystander, and
    // extras_count says how many entries count.
    a.extras_flags[0] = kDamageHit;
    monitor_clear();
    combat_print_attack_messages(&a);
    const std::vector<std::string> lines = monitor_messages();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "You are not strong enough to use this weapon properly.");
    EXPECT_EQ(lines[1], named({"Rat was hit for no damage."})[0]);
    EXPECT_EQ(lines[2], named({"Rat was hit for 3 hit points."})[0]);
}

TEST_F(AttackMessages, AMissIsToldOfTheAttacker) {
    // The critter's blow at the player missed: the attack's result says so,
    // whatever the defender's flags hold.
    Attack a{};
    combat_attack_init(&a, target, obj_dude, kHitModePunch, kHitLocationTorso);
    // A hit flag on the wrong side: attacker_flags stays without one, and that alone decides that
    // the blow missed.
    a.defender_flags = kDamageHit;
    a.critical_message_id = -1;
    monitor_clear();
    combat_print_attack_messages(&a);
    EXPECT_EQ(monitor_messages(), named({"Rat missed."}));
}

TEST_F(AttackMessages, AMissingLocationNameOrAliasGivesAnEmptyName) {
    // Both calls give an empty string, not null, so the result can go straight into a %s.
    EXPECT_STREQ(combat_location_name(target, kHitLocationTorso), "");
    EXPECT_STREQ(combat_location_name(nullptr, kHitLocationEyes), "");
}

}  // namespace
