/*
 * Checks the perk rules through the player and a few test critters: when a perk is offered, what a
 * rank does to stats, skills and experience, and how the ranks are saved and loaded. The tests
 * bring a critter to a border value, call the perk functions and read the effect back through the
 * stat and skill readers. perk_add asks for the requirements, while perk_add_force passes over
 * them but still stops at the highest rank, so it serves to set up ranks directly. Ranks are held
 * in one array per party entry, which the save tests compare with bytes laid out by hand.
 */
#include "game/perk.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/game.h"
#include "game/light.h"
#include "game/party.h"
#include "plib/db.h"
#include "tests/game/rules_test_util.h"

namespace {

// The expected numbers count on the player the base fixture provides: strength and agility start
// at 5 and melee damage at 1. A change to those start values shifts the sums in the tests below.
class PerkTest : public RulesTest {
 protected:
    // Writes the spent points straight into the critter's data, so nothing is paid for or checked.
    // The skill's value is these points on top of a start derived from the stats, which is why the
    // notes below read like 25 + 25.
    static void set_points(int skill, int points) { data_of(obj_dude).skills[skill] = points; }
    // An ASSERT macro needs a function returning void and leaves only that function. A failed
    // store is therefore reported, but the test that called the helper carries on.
    static void set_primary(int stat, int value) { ASSERT_EQ(stat_base_store(obj_dude, stat, value), 0); }
    static void set_level(int level) { ASSERT_EQ(stat_pc_set(kPcStatExperience, stat_exp_for_level(level)), 0); }
    // The bytes through the ranks block's reader.
    static int load(const std::vector<uint8_t>& bytes) {
        // The save tests write the same file name, so a call here replaces what perk_save left
        // there. Compare the saved bytes before loading.
        write_host_file("perks.bin", bytes);
        XFile* in = db_fopen("perks.bin", "rb");
        const int result = perk_load(in);
        db_fclose(in);
        return result;
    }
};

TEST_F(PerkTest, AvailabilityTestsLevelRequirementsAndStatsOfThePlayer) {
    EXPECT_EQ(perk_available(obj_dude, 0), 0);  // level 3 needed
    set_level(3);
    EXPECT_EQ(perk_available(obj_dude, 0), 1);
    set_primary(kStatPerception, 4);
    EXPECT_EQ(perk_available(obj_dude, 0), 0);
    set_primary(kStatPerception, 5);

    // Mode 0: one skill.
    set_level(12);
    EXPECT_EQ(perk_available(obj_dude, 34), 0);
    set_points(14, 25);  // persuasion 25 + 25
    EXPECT_EQ(perk_available(obj_dude, 34), 1);
    // Mode 1: either skill.
    EXPECT_EQ(perk_available(obj_dude, 31), 0);
    set_points(12, 20);  // science 20 + 20
    EXPECT_EQ(perk_available(obj_dude, 31), 1);
    // Mode 2: both, with agility 10 and level 18.
    set_level(18);
    // Agility has to be raised before the points are chosen, because it also lifts the start of
    // the unarmed skill: 30 + 2 x (5 + 10) = 60. With 19 points that makes 79 and with 20 it makes
    // 80, the value at which the perk opens.
    set_primary(kStatAgility, 10);
    set_points(8, 45);  // sneak 35 + 45
    EXPECT_EQ(perk_available(obj_dude, 25), 0);
    set_points(3, 19);  // unarmed 30 + 2 x 15 + 19: one short
    EXPECT_EQ(perk_available(obj_dude, 25), 0);
    set_points(3, 20);
    EXPECT_EQ(perk_available(obj_dude, 25), 1);
    // A global variable as the second requirement.
    set_points(10, 50);
    // The skill points alone do not open this perk, since the global variable has not been set.
    EXPECT_EQ(perk_available(obj_dude, 91), 0);
    // A stat column asking for less: strength below 9.
    set_primary(kStatStrength, 8);
    EXPECT_EQ(perk_available(obj_dude, 35), 1);
    set_primary(kStatStrength, 9);
    EXPECT_EQ(perk_available(obj_dude, 35), 0);

    set_level(99);
    for (int never : {27, 36, 40, 42, 44, 53, 60, 78, 107, 118}) EXPECT_EQ(perk_available(obj_dude, never), 0) << never;
    int list[kPerkCount];
    // The array has room for each perk once. Strictly rising numbers also rule out duplicates, and
    // each entry listed must agree with perk_available.
    const int count = perk_list_available(obj_dude, list);
    for (int i = 1; i < count; i++) EXPECT_LT(list[i - 1], list[i]);
    for (int i = 0; i < count; i++) EXPECT_EQ(perk_available(obj_dude, list[i]), 1);
    EXPECT_EQ(perk_available(obj_dude, -1), 0);
    EXPECT_EQ(perk_available(obj_dude, 119), 0);
}

TEST_F(PerkTest, RanksCarryTheirStatEffectsBothWays) {
    EXPECT_EQ(perk_add_force(obj_dude, 2), 0);
    EXPECT_EQ(stat_value(obj_dude, kStatMeleeDamage), 3);
    EXPECT_EQ(perk_add_force(obj_dude, 2), 0);
    EXPECT_EQ(perk_add_force(obj_dude, 2), 0);
    // Perk 2 holds three ranks at 2 melee damage each, so the damage goes from 1 to 1 + 3 x 2 = 7.
    // The fourth rank is refused and must add neither a rank nor damage.
    EXPECT_EQ(perk_add_force(obj_dude, 2), -1);
    EXPECT_EQ(perk_rank(obj_dude, 2), 3);
    EXPECT_EQ(stat_value(obj_dude, kStatMeleeDamage), 7);
    for (int i = 0; i < 3; i++) EXPECT_EQ(perk_sub(obj_dude, 2), 0);
    EXPECT_EQ(perk_sub(obj_dude, 2), -1);
    EXPECT_EQ(stat_value(obj_dude, kStatMeleeDamage), 1);

    // A row never offered adds its stat columns to the primaries.
    EXPECT_EQ(perk_add(obj_dude, 54), -1);
    EXPECT_EQ(perk_add_force(obj_dude, 54), 0);
    // The row lowers strength and endurance by 2 and agility by 3 and leaves perception at 5.
    // Taking the rank away has to undo precisely these amounts.
    EXPECT_EQ(stat_value(obj_dude, kStatStrength), 3);
    EXPECT_EQ(stat_value(obj_dude, kStatEndurance), 3);
    EXPECT_EQ(stat_value(obj_dude, kStatAgility), 2);
    EXPECT_EQ(stat_value(obj_dude, kStatPerception), 5);
    EXPECT_EQ(perk_sub(obj_dude, 54), 0);
    EXPECT_EQ(stat_value(obj_dude, kStatStrength), 5);
    EXPECT_EQ(stat_value(obj_dude, kStatAgility), 5);
    EXPECT_EQ(stat_value(obj_dude, kStatCarryWeight), 150);

    // perk_add asks for the requirements.
    EXPECT_EQ(perk_add(obj_dude, 0), -1);
    stat_pc_set(kPcStatExperience, 3000);
    EXPECT_EQ(perk_add(obj_dude, 0), 0);
    // The level still suffices here. The refusal comes from the perk's single rank, the same limit
    // that makes a saved rank of 2 invalid for perk 0 further down.
    EXPECT_EQ(perk_add(obj_dude, 0), -1);
    EXPECT_EQ(perk_add(obj_dude, 119), -1);
    EXPECT_EQ(perk_sub(obj_dude, -1), -1);
    EXPECT_EQ(perk_rank(obj_dude, 119), 0);
    EXPECT_STREQ(perk_name(0), "Amber Step");
    EXPECT_EQ(perk_name(119), nullptr);
    EXPECT_EQ(perk_description(-1), nullptr);
    EXPECT_EQ(perk_picture(84), 0);
    EXPECT_EQ(perk_picture(118), 64);
}

TEST_F(PerkTest, TheLevelAtOncePerkGrantsExactlyTheMissingExperienceAndTakesItBack) {
    ASSERT_EQ(stat_pc_set(kPcStatExperience, 6500), 0);
    ASSERT_EQ(stat_pc_get(kPcStatLevel), 4);
    // The experience bonus does not swell the grant, and the party does not level.
    perk_add_force(obj_dude, 50);
    companion();
    debug_capture_start();
    EXPECT_EQ(perk_add_force(obj_dude, 92), 0);
    // Level 5 starts at 10000, so the grant is 10000 - 6500 = 3500. An experience bonus applied on
    // top would overshoot 10000, and perk_sub must take back the same 3500 to land on 6500 rather
    // than on the start of level 4.
    EXPECT_EQ(stat_pc_get(kPcStatExperience), 10000);
    EXPECT_EQ(stat_pc_get(kPcStatLevel), 5);
    EXPECT_EQ(party_level_walks(), 0);
    debug_capture_stop();
    EXPECT_EQ(perk_sub(obj_dude, 92), 0);
    EXPECT_EQ(stat_pc_get(kPcStatExperience), 6500);
    EXPECT_EQ(stat_pc_get(kPcStatLevel), 4);

    // At the last level there is nothing to grant or take back.
    ASSERT_EQ(stat_pc_set(kPcStatExperience, 4900000), 0);
    ASSERT_EQ(stat_pc_get(kPcStatLevel), 99);
    EXPECT_EQ(perk_add_force(obj_dude, 92), 0);
    EXPECT_EQ(stat_pc_get(kPcStatExperience), 4900000);
    EXPECT_EQ(perk_sub(obj_dude, 92), 0);
    EXPECT_EQ(stat_pc_get(kPcStatExperience), 4900000);
}

// A critter neither the player nor listed in party.txt has no ranks: asking
// logs, and nothing reaches the player's.
TEST_F(PerkTest, ACritterOutsideThePartyHoldsNoRanksAndChangesNone) {
    // The party table holds just the player here. The last test makes its party member with the
    // same call, after listing the pid in the table, so membership depends on the table and not on
    // the critter.
    Object* stranger = critter(0);
    perk_add_force(obj_dude, 2);
    debug_capture_start();
    // The player holds one rank of this perk, so a lookup that fell back to the player's array
    // would return 1 instead of 0.
    EXPECT_EQ(perk_rank(stranger, 2), 0);
    EXPECT_EQ(perk_add_force(stranger, 2), -1);
    EXPECT_EQ(perk_add(stranger, 2), -1);
    EXPECT_EQ(perk_sub(stranger, 2), -1);
    EXPECT_NE(debug_captured().find("Can't find party member match!"), std::string::npos);
    debug_capture_stop();
    EXPECT_EQ(perk_rank(obj_dude, 2), 1);
    EXPECT_EQ(perk_adjust_skill(stranger, 6), 0);
    // The stat effect itself reaches any critter.
    perk_add_effect(stranger, 2);
    EXPECT_EQ(stat_value(stranger, kStatMeleeDamage), 3);
    perk_remove_effect(stranger, 2);
    EXPECT_EQ(stat_value(stranger, kStatMeleeDamage), 1);
}

TEST_F(PerkTest, SkillAdjustmentsComeFromTheCrittersOwnRanks) {
    struct Case {
        std::vector<int> perks;
        int skill;
        int expected;
    };
    const Case cases[] = {
        {{32, 107}, 6, 15}, {{32, 97, 107}, 7, 25}, {{105}, 8, 10},   {{105, 33}, 9, 25},
        {{105, 33, 91}, 10, 45}, {{105}, 11, 10}, {{31}, 13, 10},      {{34, 116, 99}, 14, 35},
        {{99, 103}, 15, 30}, {{83}, 16, 20},      {{16, 47}, 17, 40},  {{32}, 5, 0},
    };
    for (const Case& c : cases) {
        // Ranks would otherwise pile up from row to row, and perks such as 105 and 32 occur in
        // several rows.
        perk_reset();
        for (int perk : c.perks) perk_add_force(obj_dude, perk);
        // The perks of a row add up to its expected value. The last row covers the other
        // direction: perk 32 is used for skills 6 and 7 but must give nothing to skill 5.
        EXPECT_EQ(perk_adjust_skill(obj_dude, c.skill), c.expected) << c.skill;
    }
    // In the dark the shadow perk adds to sneaking.
    perk_reset();
    perk_add_force(obj_dude, 38);
    ASSERT_EQ(obj_move_to_tile(obj_dude, kWorldCentre, 0, nullptr), 0);
    // The light is set on the player's own tile, so the player has to be placed first. The two
    // levels are neighbours: at 45876 the perk gives nothing, at 45875 it gives its 20.
    light_set_tile(obj_dude->elevation, obj_dude->tile, 45876);
    EXPECT_EQ(perk_adjust_skill(obj_dude, 8), 0);
    light_set_tile(obj_dude->elevation, obj_dude->tile, 45875);
    EXPECT_EQ(perk_adjust_skill(obj_dude, 8), 20);
}

TEST_F(PerkTest, TheRanksBlockRoundTripsAndRefusesRanksOutOfRange) {
    perk_add_force(obj_dude, 2);
    perk_add_force(obj_dude, 2);
    perk_add_force(obj_dude, 54);
    perk_add_force(obj_dude, 54);
    // Written by hand: 119 big-endian ranks of the one party entry.
    std::vector<uint8_t> expected(4 * kPerkCount, 0);
    expected[4 * 2 + 3] = 2;
    expected[4 * 54 + 3] = 2;
    XFile* out = db_fopen("perks.bin", "wb");
    ASSERT_EQ(perk_save(out), 0);
    db_fclose(out);
    ASSERT_EQ(read_host_file("perks.bin"), expected);
    // Clearing first makes sure that the ranks read below come from the file and not from memory.
    perk_reset();
    ASSERT_EQ(load(expected), 0);
    EXPECT_EQ(perk_rank(obj_dude, 2), 2);
    EXPECT_EQ(perk_rank(obj_dude, 54), 2);
    struct Bad {
        int perk;
        uint8_t high, low;
    };
    // Each row breaks a limit of its own. Rank 4 is above the three of perk 2, and rank 2 is above
    // the one of perk 0. The last two set the sign bit: the bytes FF 00 00 FF and 80 00 00 00 are
    // negative as big-endian int32, and perk 118 also tests the final rank of the block.
    const Bad bads[] = {{2, 0, 4}, {0, 0, 2}, {5, 0xFF, 0xFF}, {118, 0x80, 0}};
    for (const Bad& b : bads) {
        std::vector<uint8_t> bytes = expected;
        bytes[4 * b.perk] = b.high;
        bytes[4 * b.perk + 3] = b.low;
        EXPECT_EQ(load(bytes), -1) << b.perk;
        EXPECT_EQ(perk_rank(obj_dude, 2), 2);
        EXPECT_EQ(perk_rank(obj_dude, b.perk), b.perk == 2 ? 2 : 0);
    }
    EXPECT_EQ(load(std::vector<uint8_t>(expected.begin(), expected.end() - 1)), -1);
    EXPECT_EQ(perk_rank(obj_dude, 54), 2);
}

// Two party entries: the block holds both arrays, the member's at 476 bytes,
// and a bad rank in either refuses the block with both arrays kept.
TEST_F(PerkTest, TheRanksBlockKeepsEveryPartyEntry) {
    party_table_start({kPidPlayer, kRulesPidFirst});
    struct Restore {
        // A destructor does the cleanup because a failed ASSERT returns from the test early. The
        // table is put back before perk_init, the same order as at the start, so that the ranks
        // match the entries again.
        ~Restore() {
            party_table_start({kPidPlayer});
            perk_init();
        }
    } restore;
    ASSERT_EQ(perk_init(), 0);
    Object* member = critter(0);
    ASSERT_NE(member, nullptr);
    ASSERT_EQ(perk_add_force(obj_dude, 54), 0);
    ASSERT_EQ(perk_add_force(member, 2), 0);
    ASSERT_EQ(perk_add_force(member, 118), 0);
    EXPECT_EQ(perk_rank(obj_dude, 2), 0);
    EXPECT_EQ(perk_rank(member, 54), 0);
    // Written by hand: entry 0's ranks, then entry 1's at 476 + 4 x perk.
    std::vector<uint8_t> expected(2 * 4 * kPerkCount, 0);
    expected[4 * 54 + 3] = 1;
    expected[476 + 4 * 2 + 3] = 1;
    // This is byte 476 + 472 + 3 = 951, the last of the 952, so the end of the second array is
    // covered too.
    expected[476 + 4 * 118 + 3] = 1;
    XFile* out = db_fopen("perks.bin", "wb");
    ASSERT_EQ(perk_save(out), 0);
    db_fclose(out);
    ASSERT_EQ(read_host_file("perks.bin"), expected);
    perk_reset();
    ASSERT_EQ(load(expected), 0);
    EXPECT_EQ(perk_rank(obj_dude, 54), 1);
    EXPECT_EQ(perk_rank(member, 2), 1);
    EXPECT_EQ(perk_rank(member, 118), 1);
    // Entry 0 changed and entry 1 bad: nothing of either is taken.
    std::vector<uint8_t> bad = expected;
    bad[4 * 54 + 3] = 0;
    bad[4 * 7 + 3] = 1;
    // Entry 0 is valid by itself and comes first in the block, so a reader that stored ranks as it
    // went would already have taken perk 7 before meeting this 9, which is above the limit of 3.
    // The checks below demand that the whole block is tested before anything is stored.
    bad[476 + 4 * 2 + 3] = 9;
    EXPECT_EQ(load(bad), -1);
    EXPECT_EQ(perk_rank(obj_dude, 54), 1);
    EXPECT_EQ(perk_rank(obj_dude, 7), 0);
    EXPECT_EQ(perk_rank(member, 2), 1);
    // One entry's worth is a cut block.
    EXPECT_EQ(load(std::vector<uint8_t>(expected.begin(), expected.begin() + 476)), -1);
    EXPECT_EQ(perk_rank(member, 118), 1);
}

}  // namespace
