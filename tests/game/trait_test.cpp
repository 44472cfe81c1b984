/*
 * Checks trait selection, the stat and skill adjustments it causes, and the saved form of the
 * selection. The tests share one state, the two selected slots: trait_set_selected fills them, and
 * the adjust, query and save calls read them back. An empty slot holds -1. Loading replaces both
 * slots or, on failure, neither.
 */
#include "game/trait.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "plib/db.h"
#include "tests/game/rules_test_util.h"

namespace {

class TraitTest : public RulesTest {};

// Every non-zero adjustment of each trait alone, with the player's stored
// bases of the fixture (strength 5, armour class 5, resistances 10 and 25).
TEST_F(TraitTest, EachTraitAdjustsExactlyItsStatsAndSkills) {
    // A trait or stat missing here is expected to adjust by 0. The negative resistances of trait 0
    // and the armour class of trait 5 cancel the fixture's bases, so they depend on those values.
    const std::map<int, std::map<int, int>> stats = {
        {0, {{kStatHealingRate, 2}, {kStatRadiationResistance, -10}, {kStatPoisonResistance, -25}}},
        {1, {{kStatStrength, 2}, {kStatMaxActionPoints, -2}}},
        {2, {{kStatAgility, 1}, {kStatCarryWeight, -50}}},
        {4, {{kStatCriticalChance, 10}}},
        {5, {{kStatArmorClass, -5}, {kStatSequence, 5}}},
        {6, {{kStatMeleeDamage, 4}, {kStatBetterCriticals, -30}}},
        {15, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}},
    };
    for (int trait = 0; trait < kTraitCount; trait++) {
        trait_set_selected(trait, -1);
        const auto found = stats.find(trait);
        for (int stat = 0; stat < kStatCount; stat++) {
            int expected = 0;
            if (found != stats.end() && found->second.count(stat) != 0) expected = found->second.at(stat);
            EXPECT_EQ(trait_adjust_stat(stat), expected) << "trait " << trait << " stat " << stat;
        }
        for (int skill = 0; skill < kSkillCount; skill++) {
            int expected = 0;
            if (trait == 15) expected = -10;
            if (trait == 10 && skill <= 5) expected = -10;
            if (trait == 10 && (skill == 6 || skill == 7 || skill == 14 || skill == 15)) expected = 15;
            EXPECT_EQ(trait_adjust_skill(skill), expected) << "trait " << trait << " skill " << skill;
        }
    }
    // Two traits add up: skill 0 gets -10 twice, skill 6 gets 15 - 10 = 5, and skill 8 only trait
    // 15's -10.
    trait_set_selected(15, 10);
    EXPECT_EQ(trait_adjust_skill(0), -20);
    EXPECT_EQ(trait_adjust_skill(6), 5);
    EXPECT_EQ(trait_adjust_skill(8), -10);
    EXPECT_EQ(trait_adjust_stat(kStatStrength), 1);
}

TEST_F(TraitTest, SlotsTextsAndTheBlock) {
    // Asking for -1 finds an empty slot, so it fails once both are filled.
    EXPECT_EQ(trait_is_selected(-1), 1);
    trait_set_selected(3, 9);
    EXPECT_EQ(trait_is_selected(-1), 0);
    EXPECT_EQ(trait_is_selected(9), 1);
    int a = 0;
    int b = 0;
    trait_get_selected(&a, &b);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 9);
    EXPECT_EQ(trait_name(16), nullptr);
    EXPECT_EQ(trait_description(-1), nullptr);
    EXPECT_STREQ(trait_name(0), "Quick Mender");
    EXPECT_EQ(trait_picture(-1), 0);
    EXPECT_EQ(trait_picture(13), 94);

    // Block 15 written by hand: the two slots as big-endian words.
    const std::vector<uint8_t> bytes = {0, 0, 0, 3, 0, 0, 0, 9};
    // Saves the 3 and 9 selected above.
    XFile* out = db_fopen("traits.bin", "wb");
    ASSERT_EQ(trait_save(out), 0);
    db_fclose(out);
    EXPECT_EQ(read_host_file("traits.bin"), bytes);
    struct Case {
        std::vector<uint8_t> bytes;
        int result;
        int first, second;
    };
    // The order matters: the first case loads 15 and an empty slot, and the failing ones must
    // leave that pair in place. They hold 16, past the last trait, -2, below the empty mark, and a
    // second word one byte short.
    const Case cases[] = {
        {{0, 0, 0, 15, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 15, -1},
        {{0, 0, 0, 16, 0, 0, 0, 1}, -1, 15, -1},
        {{0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE}, -1, 15, -1},
        {{0, 0, 0, 1, 0, 0, 0}, -1, 15, -1},
    };
    for (const Case& c : cases) {
        write_host_file("in.bin", c.bytes);
        XFile* in = db_fopen("in.bin", "rb");
        EXPECT_EQ(trait_load(in), c.result);
        db_fclose(in);
        trait_get_selected(&a, &b);
        EXPECT_EQ(a, c.first);
        EXPECT_EQ(b, c.second);
    }
}

}  // namespace
