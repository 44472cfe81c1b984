/*
 * Drives the stat functions through a test player and plain critters and compares what they return
 * with numbers worked out by hand. The cases change the state that stat_value reads, such as
 * traits, perks, the clock, combat_state and the player's own fields, so that state has to be put
 * back before the next reading. Stores are then read back to see what they derived, and the
 * player's counters also go through a saved block of bytes and back. Both save and load use one
 * file, block.bin, which the next call overwrites.
 */
#include "game/stat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "game/combat.h"
#include "game/item.h"
#include "plib/db.h"
#include "tests/game/rules_test_util.h"

namespace {

class StatTest : public RulesTest {
 protected:
    // combat_state is a global outside the fixture, so it is cleared here too: an ASSERT that ends
    // a test early would otherwise leave combat on for the next one.
    void TearDown() override {
        combat_state = 0;
        RulesTest::TearDown();
    }

    // Runs a save function into block.bin and returns the bytes it wrote. The file is closed
    // before it is read back, so that buffered bytes are in it.
    static std::vector<uint8_t> block(int (*save)(XFile*)) {
        XFile* out = db_fopen("block.bin", "wb");
        EXPECT_NE(out, nullptr);
        EXPECT_EQ(save(out), 0);
        db_fclose(out);
        return read_host_file("block.bin");
    }

    // Puts the bytes in block.bin and hands the open file to the loader. The loader's result is
    // returned unchecked because some tests expect -1.
    static int load(int (*loader)(XFile*), const std::vector<uint8_t>& bytes) {
        write_host_file("block.bin", bytes);
        XFile* in = db_fopen("block.bin", "rb");
        EXPECT_NE(in, nullptr);
        const int result = loader(in);
        db_fclose(in);
        return result;
    }

    // Gives the player an item in a hand: it is created, taken off the map, added to the inventory
    // and then flagged directly. The inventory keeps the item afterwards, so a caller ends the
    // effect by clearing the flag through the returned pointer.
    static Object* hold(int pid, uint32_t hand) {
        Object* item = nullptr;
        EXPECT_EQ(obj_create(&item, kWorldFidItem, pid), 0);
        EXPECT_EQ(obj_unlink_from_tile(item, nullptr), 0);
        EXPECT_EQ(item_add(obj_dude, item, 1), 0);
        item->flags |= hand;
        return item;
    }
};

TEST_F(StatTest, EffectiveValuesFollowTraitsPerksHandsDamageTimeCombatAndTheRange) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        int stat;
        int expected;
    };
    // Expected values build on the plain ones. Strength 5 gets 1 from trait 15 and 2 from trait 1,
    // which makes 8. With 30 hit points at most, 15 is not yet below half but 14 is. A year is
    // 315360000 ticks, ten a second for 365 days.
    const Case cases[] = {
        {"plain strength", [] {}, kStatStrength, 5},
        {"plain carry weight", [] {}, kStatCarryWeight, 150},
        {"trait 15 raises every primary", [] { trait_set_selected(15, -1); }, kStatLuck, 6},
        {"traits 15 and 1 on strength", [] { trait_set_selected(15, 1); }, kStatStrength, 8},
        {"trait 1 costs action points", [] { trait_set_selected(1, -1); }, kStatMaxActionPoints, 5},
        {"trait 2 on carry weight", [] { trait_set_selected(-1, 2); }, kStatCarryWeight, 100},
        {"trait 5 cancels armour class", [] { trait_set_selected(5, -1); }, kStatArmorClass, 0},
        {"trait 0 cancels resistance", [] { trait_set_selected(0, -1); }, kStatRadiationResistance, 0},
        {"trait 0 and perk 78", [] { trait_set_selected(0, -1); perk_add_force(obj_dude, 78); },
         kStatPoisonResistance, 10},
        {"perk 84", [] { perk_add_force(obj_dude, 84); }, kStatStrength, 6},
        {"perk 79 at half health", [] { perk_add_force(obj_dude, 79); obj_dude->data.critter.hp = 15; },
         kStatStrength, 5},
        {"perk 79 below half health", [] { perk_add_force(obj_dude, 79); obj_dude->data.critter.hp = 14; },
         kStatStrength, 6},
        {"perk 87 and item 433 in a hand", [] { perk_add_force(obj_dude, 87); }, kStatCharisma, 7},
        {"perk 74 before 75", [] { perk_add_force(obj_dude, 75); perk_add_force(obj_dude, 74); },
         kStatDamageResistance + 6, 5},
        {"perk 77", [] { perk_add_force(obj_dude, 77); }, kStatDamageResistance + 3, 10},
        {"perks 108 and 111", [] { perk_add_force(obj_dude, 108); perk_add_force(obj_dude, 111); },
         kStatMaxHitPoints, 28},
        {"blinded, held to the minimum",
         [] { obj_dude->data.critter.combat.damage_flags = kDamageBlinded; }, kStatPerception, 1},
        {"age after two years", [] { game_clock_set_ticks(2u * 315360000u); }, kStatAge, 27},
        {"armour class in combat", [] { combat_state = 1; obj_dude->data.critter.combat.action_points = 4; },
         kStatArmorClass, 9},
        {"perk 93 unarmed in combat",
         [] {
             // Without the perk, 4 action points left in combat add 4 to an armour class of 5.
             // With it they count twice and 50 / 12 adds 4 more by integer division, so the case
             // expects 5 + 8 + 4 = 17.
             combat_state = 1;
             obj_dude->data.critter.combat.action_points = 4;
             perk_add_force(obj_dude, 93);
         },
         kStatArmorClass, 5 + 2 * 4 + 50 / 12},
        {"a bonus held to the maximum", [] { stat_bonus_store(obj_dude, kStatArmorClass, INT_MAX); },
         kStatArmorClass, 999},
        {"a bonus held to the minimum", [] { stat_bonus_store(obj_dude, kStatStrength, INT_MIN); },
         kStatStrength, 1},
        {"current hit points", [] { obj_dude->data.critter.hp = 12; }, kStatCurrentHitPoints, 12},
    };
    // Each case starts from the same player. The resets come before setup, since traits, perks and
    // combat state would otherwise pile up from row to row.
    for (const Case& c : cases) {
        trait_reset();
        perk_reset();
        player_defaults();
        game_clock_set_ticks(1);
        combat_state = 0;
        Object* charm = nullptr;
        // The label decides this: a row gets the item when its text contains 433, so rewording
        // that row would change what it tests.
        if (std::string(c.what).find("433") != std::string::npos) charm = hold(433, kObjectInLeftHand);
        c.setup();
        EXPECT_EQ(stat_value(obj_dude, c.stat), c.expected) << c.what;
        // Dropping the hand flag keeps the item from counting in later rows, though it stays in
        // the inventory.
        if (charm != nullptr) charm->flags &= ~kObjectInLeftHand;
    }
    combat_state = 0;
    // Perks and traits are the player's: another critter with the same data
    // gets none of them.
    trait_set_selected(15, -1);
    Object* other = critter(0);
    EXPECT_EQ(stat_value(other, kStatStrength), 5);
    // Stat numbers on either side of the range, 38 and -1, read as 0 and do not index past a
    // table.
    EXPECT_EQ(stat_value(other, 38), 0);
    EXPECT_EQ(stat_value(other, -1), 0);
    EXPECT_EQ(stat_name(38), nullptr);
    EXPECT_STREQ(stat_name(kStatStrength), "Strength");
    // Labels cover the values 1 to 10, and a value outside takes the label of the nearer end.
    EXPECT_STREQ(stat_value_label(0), stat_value_label(1));
    EXPECT_STREQ(stat_value_label(11), stat_value_label(10));
}

TEST_F(StatTest, StoringAPrimaryDerivesTheRestAndRangesAreTestedAsGiven) {
    Object* c = critter(1);
    EXPECT_EQ(stat_value(c, kStatMeleeDamage), 1);
    EXPECT_EQ(stat_value(c, kStatMaxHitPoints), 30);
    EXPECT_EQ(stat_value(c, kStatMaxActionPoints), 7);
    // Two more points of strength must reach the derived stats at once: carry weight goes from 150
    // to 200, melee damage from 1 to 2 and hit points from 30 to 32.
    EXPECT_EQ(stat_base_store(c, kStatStrength, 7), 0);
    EXPECT_EQ(stat_value(c, kStatMeleeDamage), 2);
    EXPECT_EQ(stat_value(c, kStatCarryWeight), 200);
    EXPECT_EQ(stat_value(c, kStatMaxHitPoints), 32);
    struct Case {
        int stat;
        int value;
        int result;
    };
    // The results tell refusals apart: -5 for a number that is no stat, -1 for a derived stat, -2
    // below the minimum and -3 above the maximum. The strength check after the loop shows that a
    // refused store changes nothing.
    const Case cases[] = {
        {38, 5, -5}, {-1, 5, -5}, {kStatMaxHitPoints, 5, -1}, {kStatPoisonResistance, 5, -1},
        {kStatStrength, 0, -2}, {kStatStrength, 11, -3}, {kStatAge, 15, -2}, {kStatGender, 1, 0},
    };
    for (const Case& k : cases) EXPECT_EQ(stat_base_store(c, k.stat, k.value), k.result) << k.stat << " " << k.value;
    EXPECT_EQ(stat_value(c, kStatStrength), 7);
    // Current values move through the critter's own words.
    EXPECT_EQ(stat_base_store(c, kStatCurrentHitPoints, 10), 0);
    EXPECT_EQ(c->data.critter.hp, 10);
    // Radiation changes only for the player: another critter's refuses.
    EXPECT_EQ(stat_bonus_store(c, kStatRadiationLevel, 7), -1);
    EXPECT_EQ(stat_value(c, kStatRadiationLevel), 0);

    // The player's trait part is kept out of the store; the range holds for
    // what the player sees.
    trait_set_selected(15, -1);
    // Trait 15 adds 1 to strength, so storing 10 keeps 9 in the proto and reads back as 10.
    // Storing 11 would keep just 10 there, yet it is refused because the range is tested on the
    // value with the trait.
    EXPECT_EQ(stat_base_store(obj_dude, kStatStrength, 10), 0);
    EXPECT_EQ(stat_proto_base(obj_dude, kStatStrength), 9);
    EXPECT_EQ(stat_base_value(obj_dude, kStatStrength), 10);
    EXPECT_EQ(stat_value(obj_dude, kStatStrength), 10);
    EXPECT_EQ(stat_base_store(obj_dude, kStatStrength, 11), -3);
    EXPECT_EQ(stat_base_dec(obj_dude, kStatStrength), 0);
    EXPECT_EQ(stat_value(obj_dude, kStatStrength), 9);
    EXPECT_EQ(stat_base_inc(obj_dude, kStatStrength), 0);
    EXPECT_EQ(stat_base_inc(obj_dude, kStatStrength), -3);
}

TEST_F(StatTest, ExperienceRaisesSeveralLevelsAtOnceAndLoweringItTakesThemBack) {
    companion();
    debug_capture_start();
    // Level n needs n * (n - 1) / 2 thousand points, so 10000 is exactly level 5. Going up from
    // level 1 takes four steps, and the message and the party walk are expected once per step.
    ASSERT_EQ(stat_pc_set(kPcStatExperience, 10000), 0);
    EXPECT_EQ(stat_pc_get(kPcStatLevel), 5);
    EXPECT_EQ(monitor_messages(), std::vector<std::string>(4, "You have gained a level."));
    EXPECT_EQ(critter_dude_flag_test(3), 1);
    EXPECT_EQ(party_level_walks(), 4);
    // The bar lists the level waiting to be spent.
    intface_show();
    EXPECT_EQ(intface_update_indicators(), 1);
    // Endurance 5: 5 / 2 + 2 hit points per level.
    EXPECT_EQ(stat_value(obj_dude, kStatMaxHitPoints), 30 + 4 * 4);
    EXPECT_EQ(obj_dude->data.critter.hp, 46);
    EXPECT_EQ(stat_pc_next_level_exp(), 15000);

    // Going back to level 1 undoes the gains: the 16 hit points leave both the maximum and the
    // current value, and flag 3, which marks a level waiting, is cleared.
    ASSERT_EQ(stat_pc_set(kPcStatExperience, 0), 0);
    EXPECT_EQ(stat_pc_get(kPcStatLevel), 1);
    EXPECT_EQ(critter_dude_flag_test(3), 0);
    EXPECT_EQ(stat_value(obj_dude, kStatMaxHitPoints), 30);
    EXPECT_EQ(obj_dude->data.critter.hp, 30);
    EXPECT_EQ(stat_bonus_value(obj_dude, kStatMaxHitPoints), 0);

    // Two ranks of perk 50 add a tenth; no party levelling without the flag.
    perk_add_force(obj_dude, 50);
    perk_add_force(obj_dude, 50);
    // Starting the capture again drops the four walks counted above. The 1100 points pass the 1000
    // needed for level 2, so a level is gained and the zero walks come from the second argument.
    debug_capture_start();
    stat_pc_add_experience(1000, 0);
    EXPECT_EQ(stat_pc_get(kPcStatExperience), 1100);
    EXPECT_EQ(party_level_walks(), 0);
    debug_capture_stop();
    // The sum with the 1100 already held would overflow an int, so experience stops at INT_MAX and
    // the level at 99.
    EXPECT_EQ(stat_pc_add_experience(INT_MAX, 1), 0);
    EXPECT_EQ(stat_pc_get(kPcStatExperience), INT_MAX);
    EXPECT_EQ(stat_pc_get(kPcStatLevel), 99);
    EXPECT_EQ(stat_pc_set(kPcStatLevel, 100), -3);
    EXPECT_EQ(stat_pc_set(kPcStatLevel, 0), -2);
    EXPECT_EQ(stat_pc_set(5, 0), -5);
}

// Level 99 has a threshold of its own, so level 98 does not reach it with
// any experience, and only levels beyond 99 have none.
TEST_F(StatTest, TheLastLevelNeedsItsOwnThreshold) {
    EXPECT_EQ(stat_exp_for_level(2), 1000);
    EXPECT_EQ(stat_exp_for_level(5), 10000);
    EXPECT_EQ(stat_exp_for_level(98), 4753000);
    EXPECT_EQ(stat_exp_for_level(99), 4851000);
    EXPECT_EQ(stat_exp_for_level(100), -1);
    ASSERT_EQ(stat_pc_set(kPcStatExperience, 4753000), 0);
    EXPECT_EQ(stat_pc_get(kPcStatLevel), 98);
    // One point past the threshold of 98 changes nothing. The next gain brings the total to
    // exactly 4851000, where level 99 begins, and 4850999 is one short of it.
    stat_pc_gain_experience(1);
    EXPECT_EQ(stat_pc_get(kPcStatLevel), 98);
    stat_pc_gain_experience(4851000 - 4753001);
    EXPECT_EQ(stat_pc_get(kPcStatLevel), 99);
    // Down from 99 reaches 98 again.
    ASSERT_EQ(stat_pc_set(kPcStatExperience, 4850999), 0);
    EXPECT_EQ(stat_pc_get(kPcStatLevel), 98);
}

TEST_F(StatTest, TheCountersBlockIsFiveWordsAndRefusesValuesOutOfRange) {
    // Experience is set first because it also moves the level, here to 3. Unspent points come
    // after it, so that whatever the level gains did to them is overwritten by 7.
    stat_pc_set(kPcStatExperience, 3000);
    stat_pc_set(kPcStatUnspentSkillPoints, 7);
    stat_pc_set(kPcStatScriptScore, -20);
    // Written by hand: unspent, level, experience, score, tally.
    const std::vector<uint8_t> expected = {0, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0x0B, 0xB8, 0xFF, 0xFF, 0xFF, 0xEC, 0, 0, 0, 0};
    EXPECT_EQ(block(stat_save), expected);
    // The reset clears the counters, so the values read below can come only from the loaded bytes.
    stat_reset();
    ASSERT_EQ(load(stat_load, expected), 0);
    EXPECT_EQ(stat_pc_get(kPcStatLevel), 3);
    EXPECT_EQ(stat_pc_get(kPcStatExperience), 3000);
    EXPECT_EQ(stat_pc_get(kPcStatScriptScore), -20);

    struct Bad {
        int offset;
        uint8_t byte;
    };
    // Each row spoils one byte of the good block; words are stored high byte first. Putting 0x13
    // at offset 6 in front of the level's low byte 3 gives 0x1303, which is 4867.
    const Bad bads[] = {
        {7, 0},            // level 0
        {6, 0x13},         // level 4867
        {7, 100},          // level 100
        {8, 0x80},         // negative experience
        {15, 0x15},        // score 21 (with the sign bytes cleared below)
        {0, 0x80},         // negative skill points
    };
    for (const Bad& b : bads) {
        std::vector<uint8_t> bytes = expected;
        bytes[b.offset] = b.byte;
        // The good score is -20, whose upper bytes are 0xFF. Left in place they would turn 0x15
        // into -235, and the row would test the lower bound and not 21.
        if (b.offset == 15) bytes[12] = bytes[13] = bytes[14] = 0;
        EXPECT_EQ(load(stat_load, bytes), -1) << b.offset;
        // Saving again shows that a refused load has changed none of the counters, including those
        // whose words come before the bad one.
        EXPECT_EQ(block(stat_save), expected) << b.offset;
    }
    // With 19 bytes the last word is one byte short. The load fails as a whole and keeps the
    // earlier counters.
    EXPECT_EQ(load(stat_load, std::vector<uint8_t>(expected.begin(), expected.begin() + 19)), -1);
    EXPECT_EQ(block(stat_save), expected);
}

}  // namespace
