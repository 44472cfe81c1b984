/*
 * Checks the writer of the binary rule blocks in two ways: against words and offsets worked out by
 * hand, and against seed files kept in the source tree. word() and words() make the expected
 * bytes, while seeds() builds its blocks anew on each call. A change in the writer's layout
 * therefore shows as bytes that differ from the stored seeds until those are rewritten.
 */
#include "tools/lib/ruleblocks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_util.h"

namespace {

// The most significant byte comes first. Going through the unsigned type keeps the bits of a
// negative number, so -2 becomes FF FF FF FE.
std::vector<uint8_t> word(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    return {static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
            static_cast<uint8_t>(u)};
}

std::vector<uint8_t> words(std::initializer_list<int32_t> values) {
    std::vector<uint8_t> out;
    for (int32_t v : values) ruleblocks_append(&out, word(v));
    return out;
}

struct Seed {
    const char* path;  // under tests/fuzz/corpus/
    std::vector<uint8_t> bytes;
};

// The fuzz seeds of the rules blocks and of the queue's radiation events,
// as the writer makes them.
std::vector<Seed> seeds() {
    const int32_t no_tags[kRuleBlockTagSlots] = {-1, -1, -1, -1};
    const int32_t three_tags[kRuleBlockTagSlots] = {3, 6, 17, -1};
    const int32_t traits[kRuleBlockTraitSlots] = {2, 15};
    RuleBlockPcStatsDesc level_up;
    level_up.unspent_skill_points = 12;
    level_up.level = 3;
    level_up.experience = 3100;
    level_up.script_score = -20;
    level_up.script_tally = 4;
    RuleBlockUseTimesDesc times;
    times.times[6][0] = 100;
    times.times[6][1] = 9000;
    times.times[7][2] = 0xFFFFFFFFu;
    // What one input feeds to every block in turn: tags, two entries of
    // ranks, the counters, traits and use times one after another.
    std::vector<uint8_t> all = ruleblocks_tags(three_tags);
    // The blocks follow one another with nothing between them, so their order is part of the seed.
    ruleblocks_append(&all, ruleblocks_perks({{{{2, 1}, {54, 2}}}, {{{118, 3}}}}));
    ruleblocks_append(&all, ruleblocks_pc_stats(level_up));
    ruleblocks_append(&all, ruleblocks_traits(traits));
    ruleblocks_append(&all, ruleblocks_use_times(times));
    RuleBlockEvent begins{1500, 6, -2, {3, 0}};
    RuleBlockEvent worst{1500, 6, -2, {5, 0}};
    RuleBlockEvent ends{6049500, 6, -2, {5, 1}};
    return {
        {"rules_blocks/no_tags", ruleblocks_tags(no_tags)},
        {"rules_blocks/two_entries", ruleblocks_perks({{{{2, 2}, {54, 2}}}, {{{0, 1}, {91, 1}}}})},
        {"rules_blocks/pc_stats", ruleblocks_pc_stats(level_up)},
        {"rules_blocks/traits", ruleblocks_traits(traits)},
        {"rules_blocks/use_times", ruleblocks_use_times(times)},
        {"rules_blocks/all", all},
        {"queue/radiation_begins", ruleblocks_queue({begins})},
        {"queue/radiation_both", ruleblocks_queue({worst, ends})},
    };
}

TEST(RuleBlocks, WordsStandWhereTheBlocksTablesPutThem) {
    const int32_t tags[kRuleBlockTagSlots] = {3, -1, 17, 0};
    EXPECT_EQ(ruleblocks_tags(tags), words({3, -1, 17, 0}));
    const int32_t traits[kRuleBlockTraitSlots] = {-1, 15};
    EXPECT_EQ(ruleblocks_traits(traits), words({-1, 15}));
    RuleBlockPcStatsDesc pc{1, 2, 3, -4, 5};
    EXPECT_EQ(ruleblocks_pc_stats(pc), words({1, 2, 3, -4, 5}));

    // Two entries of ranks: entry 1's rank of a perk at 476 + 4 x perk; a
    // perk outside the table is left out, the size kept.
    const std::vector<uint8_t> perks = ruleblocks_perks({{{{118, 2}}}, {{{5, 3}, {119, 9}, {-1, 9}}}});
    ASSERT_EQ(perks.size(), 2u * 476);
    std::vector<uint8_t> expected(2 * 476, 0);
    // An entry has 119 ranks of 4 bytes, 476 in all. A small rank shows in the last byte of its
    // word, hence the + 3: perk 118 of entry 0 ends at byte 475, perk 5 of entry 1 at 499.
    expected[4 * 118 + 3] = 2;
    expected[476 + 4 * 5 + 3] = 3;
    EXPECT_EQ(perks, expected);

    RuleBlockUseTimesDesc times;
    times.times[17][2] = 0x01020304;
    times.times[0][0] = 0xFFFFFFFFu;
    const std::vector<uint8_t> use = ruleblocks_use_times(times);
    // 18 rows of 3 words make 216 bytes, so row 17, slot 2 starts at 212 and is the last word.
    ASSERT_EQ(use.size(), 216u);
    EXPECT_EQ(std::vector<uint8_t>(use.begin(), use.begin() + 4), word(-1));
    EXPECT_EQ(std::vector<uint8_t>(use.begin() + 12 * 17 + 8, use.end()), word(0x01020304));

    RuleBlockCritterDesc critter;
    critter.sneak = 1;
    critter.critter[kGcdDamageType] = 6;
    const std::vector<uint8_t> block6 = ruleblocks_critter(critter);
    ASSERT_EQ(block6.size(), 376u);
    EXPECT_EQ(std::vector<uint8_t>(block6.begin(), block6.begin() + 4), word(1));
    EXPECT_EQ(std::vector<uint8_t>(block6.end() - 4, block6.end()), word(6));
    int32_t kills[kRuleBlockKillTypes] = {};
    kills[18] = 7;
    const std::vector<uint8_t> block7 = ruleblocks_kill_counts(kills);
    // 19 counts of 4 bytes, with number 18 as the last.
    ASSERT_EQ(block7.size(), 76u);
    EXPECT_EQ(std::vector<uint8_t>(block7.end() - 4, block7.end()), word(7));

    // The count comes first, then each event's three words and any extra ones it has. Events stay
    // in the order given: 7 follows 1500.
    EXPECT_EQ(ruleblocks_queue({{1500, 6, 42, {3, 0}}, {7, 1, -2, {}}}),
              words({2, 1500, 6, 42, 3, 0, 7, 1, -2}));
    // A count passed in replaces the number of events, so a queue can claim a length it does not
    // have.
    const int32_t count = -1;
    EXPECT_EQ(ruleblocks_queue({}, &count), word(-1));
}

// The checked-in seeds are the writer's; DUNMARL2_WRITE_SEEDS=1 rewrites them.
TEST(RuleBlocks, TheFuzzSeedsAreTheWritersBlocks) {
    const std::string corpus = std::string(dunmarl2_source_dir) + "/tests/fuzz/corpus/";
    const char* rewrite = std::getenv("DUNMARL2_WRITE_SEEDS");
    for (const Seed& seed : seeds()) {
        // The variable has to be exactly "1". Writing comes before reading, so such a run compares
        // the files with the bytes it has just written.
        if (rewrite != nullptr && std::string(rewrite) == "1") write_host_file(corpus + seed.path, seed.bytes);
        EXPECT_EQ(read_host_file(corpus + seed.path), seed.bytes) << seed.path;
    }
}

}  // namespace
