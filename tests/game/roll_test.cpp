#include "game/roll.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "game/scripts.h"
#include "tests/support/test_util.h"

namespace {

constexpr uint32_t kDay = 864000;

std::vector<int> draws(int count, int min, int max) {
    std::vector<int> out;
    for (int i = 0; i < count; i++) out.push_back(roll_random_range(min, max));
    return out;
}

}  // namespace

// Worked out from the minimal standard generator and the shuffle table: 40
// steps from seed 1 put 784558821 in slot 0, and the first draws of 1..100
// follow from the table and the low five bits of each output.
TEST(RollTest, SeedsGiveTheGoldenTableAndEverySeedBelowOneSeedsAsOne) {
    EXPECT_EQ(roll_seed(1), 784558821);
    const std::vector<int> golden = {11, 50, 100, 17, 27, 70, 10, 94};
    EXPECT_EQ(draws(8, 1, 100), golden);
    EXPECT_EQ(roll_seed(12345), 227397275);
    for (int seed : {0, -5, static_cast<int>(0xBEEFFEEDu), INT_MIN}) {
        EXPECT_EQ(roll_seed(seed), 784558821) << seed;
        EXPECT_EQ(draws(8, 1, 100), golden) << seed;
    }
    roll_reseed(1);
    EXPECT_EQ(draws(8, 1, 100), golden);
}

// A recorded session and its playback start both generators from one value:
// the draws, and those after a new game's reseed from the seed generator,
// come again alike.
TEST(RollTest, StartingFromAValueRepeatsTheDrawsAndTheNewGamesReseed) {
    const auto session = [](uint32_t value) {
        roll_start_from(value);
        std::vector<int> out = draws(20, 1, 100);
        roll_reseed(-1);
        const std::vector<int> after = draws(20, 1, 100);
        out.insert(out.end(), after.begin(), after.end());
        return out;
    };
    const std::vector<int> first = session(0x5EED);
    roll_init();
    draws(7, 1, 6);
    EXPECT_EQ(session(0x5EED), first);
    EXPECT_NE(session(0x5EEE), first);
}

TEST(RollTest, RangesLogAndGiveTheFirstBoundWhenReversed) {
    debug_capture_start();
    roll_seed(1);
    EXPECT_EQ(roll_random_range(5, 5), 5);
    // Equal bounds still take a draw: the next one is the golden second.
    EXPECT_EQ(roll_random_range(1, 100), 50);
    EXPECT_EQ(debug_captured(), "");
    EXPECT_EQ(roll_random_range(10, 1), 10);
    EXPECT_NE(debug_captured().find("is not in range 10 to 1"), std::string::npos);
    debug_capture_stop();
}

// The span of the whole int range does not fit 32 bits; drawn unreduced, the
// first output lands at INT_MIN plus the table's slot.
TEST(RollTest, TheWidestRangeIsDrawnWithoutOverflow) {
    debug_capture_start();
    roll_seed(1);
    EXPECT_EQ(roll_random_range(INT_MIN, INT_MAX), -566759838);
    for (int i = 0; i < 1000; i++) {
        const int v = roll_random_range(INT_MIN + 1, INT_MAX);
        EXPECT_GT(v, INT_MIN);
    }
    for (int i = 0; i < 1000; i++) {
        const int v = roll_random_range(-100, INT_MAX - 1);
        EXPECT_GE(v, -100);
        EXPECT_LE(v, INT_MAX - 1);
    }
    EXPECT_EQ(debug_captured(), "");
    debug_capture_stop();
}

TEST(RollTest, ChecksAreCertainAtTheEndsAndCriticalsWaitForTheSecondDay) {
    struct Case {
        uint32_t ticks;
        int value;
        int bonus;
        std::vector<RollResult> allowed;
    };
    const Case cases[] = {
        {1, 100, 100, {ROLL_SUCCESS}},
        {1, 0, 0, {ROLL_FAILURE}},
        {1, INT_MAX, 0, {ROLL_SUCCESS}},
        {1, INT_MIN, 0, {ROLL_FAILURE}},
        {kDay, 100, 100, {ROLL_CRITICAL_SUCCESS}},    // the bonus alone is certain
        {kDay, -1000, 100, {ROLL_CRITICAL_FAILURE}},  // the bonus plays no part in failures
        {kDay, INT_MIN, 0, {ROLL_CRITICAL_FAILURE}},
        {kDay, -91, 0, {ROLL_FAILURE, ROLL_CRITICAL_FAILURE}},
    };
    for (const Case& c : cases) {
        game_clock_set_ticks(c.ticks);
        roll_seed(7);
        for (int i = 0; i < 200; i++) {
            int margin = 0;
            const RollResult r = roll_check(c.value, c.bonus, &margin);
            bool ok = false;
            for (RollResult a : c.allowed) ok = ok || a == r;
            ASSERT_TRUE(ok) << c.ticks << " " << c.value << " gave " << r;
            if (c.value >= -1000 && c.value <= 1000) {
                EXPECT_GE(margin, c.value - 100);
                EXPECT_LE(margin, c.value - 1);
            }
        }
    }
    game_clock_set_ticks(1);
}

// A check draws once during the first day and twice after it: the next
// draw shows where the sequence stands.
TEST(RollTest, AfterTheFirstDayAChecksTakesASecondDraw) {
    for (uint32_t ticks : {1u, kDay - 1, kDay, 5 * kDay}) {
        game_clock_set_ticks(ticks);
        roll_seed(1);
        roll_check(50, 0, nullptr);
        const int next = roll_random_range(1, 100);
        EXPECT_EQ(next, ticks < kDay ? 50 : 100) << ticks;
    }
    // A margin of -1 is never a critical failure, whatever the bonus.
    for (int i = 0; i < 200; i++) EXPECT_EQ(roll_check_critical(-1, 100), ROLL_FAILURE);
    // A failure takes the same second draw.
    game_clock_set_ticks(kDay);
    roll_seed(1);
    EXPECT_EQ(roll_check_critical(-5, 0), ROLL_FAILURE);
    EXPECT_EQ(roll_random_range(1, 100), 50);
    game_clock_set_ticks(1);
}

TEST(RollTest, TheSelfTestLogsItsStatisticAndVerdict) {
    debug_capture_start();
    roll_seed(1);
    roll_self_test();
    const std::string& log = debug_captured();
    EXPECT_NE(log.find("Chi squared is "), std::string::npos) << log;
    EXPECT_NE(log.find(", P = 36.420000 at 0.05\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Sequence is random, 95% confidence.\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("negative"), std::string::npos);
    debug_capture_stop();
    // The seed generator's values stay within 27 bits.
    for (int i = 0; i < 100; i++) {
        const int v = roll_seed_value();
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 0x7FFFFFF);
    }
}
