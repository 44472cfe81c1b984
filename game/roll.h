// The game's random numbers: the one generator every chance draws from, the
// uniform range draw, the percentile check with its four results, seeding
// and the start-up self test. Nothing of it is saved with a game.
#pragma once

#include <cstdint>

struct XFile;

// What every check answers; a success is ROLL_SUCCESS or more.
enum RollResult : int {
    ROLL_CRITICAL_FAILURE = 0,
    ROLL_FAILURE = 1,
    ROLL_SUCCESS = 2,
    ROLL_CRITICAL_SUCCESS = 3,
};

// Seeds both generators from the millisecond clock and runs the self test: 0.
int roll_init();
// Does nothing: 0. The module's reset and exit step and its empty save block.
int roll_noop(XFile* file);
// Reseeds the game generator; -1 takes a seed from roll_seed_value.
void roll_reseed(int seed);
// A seed of 27 bits from two results of the module's 15-bit generator.
int roll_seed_value();
// Seeds the game generator (a seed below 1 counts as 1): the first table entry.
int roll_seed(int seed);
// One draw of the shuffled generator reduced to 0..n-1 (n >= 1).
int roll_next(int n);
// An integer from min to max inclusive; a result outside the range is logged
// and replaced by min, so reversed bounds give min.
int roll_random_range(int min, int max);
// A percentile check of value with the critical bonus; margin (may be NULL)
// receives value minus the draw, held to the int range.
RollResult roll_check(int value, int critical_bonus, int* margin);
// The result for a margin already computed: criticals only after day one.
RollResult roll_check_critical(int margin, int critical_bonus);
// For tests: values that the next draws of roll_random_range give, oldest
// first, each held to the draw's range; then the generator again.
void roll_force_draws(const int* values, int count);
void roll_force_clear();
int roll_forced_left();
// The millisecond clock.
uint32_t roll_clock_ms();
// For recorded and played-back sessions: both generators start again from
// this value instead of the clock, so that a session replays the same dice.
void roll_start_from(uint32_t value);
// Draws 100000 numbers and logs whether they look uniform.
void roll_self_test();
