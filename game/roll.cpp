/*
 * Draws random numbers from a Park-Miller generator shuffled through a 32-entry table, and turns
 * percentile draws into check results. A separate 15-bit generator serves only to make seeds;
 * roll_init sets it from the clock. The checks draw through roll_random_range, where queued forced
 * values are used up before the generator is touched. Seeding must come before the first draw,
 * since an all-zero state gives nothing but zeros.
 */
#include "game/roll.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>

#include "game/scripts.h"
#include "platform/win32.h"
#include "plib/debug.h"

namespace {

constexpr int32_t kModulus = 2147483647;  // 2^31 - 1
constexpr int32_t kMultiplier = 16807;
constexpr int32_t kSchrageQ = 127773;  // kModulus / kMultiplier
constexpr int32_t kSchrageR = 2836;    // kModulus % kMultiplier
constexpr int kTableSize = 32;
constexpr int kWarmUpSteps = 8;
constexpr uint32_t kTicksPerDay = 864000;
constexpr int kSeedMask = 0x7FFFFFF;

struct RandomGenerator {
    int32_t current;
    int32_t table[kTableSize];
    int32_t last_output;
};

RandomGenerator g_random;

// The generator of seed values: 15-bit results, so that two of them make a
// seed without overflowing.
uint32_t g_seed_state = 1;

int seed_rand() {
    g_seed_state = g_seed_state * 214013u + 2531011u;
    return static_cast<int>((g_seed_state >> 16) & 0x7FFF);
}

// Schrage's method keeps every product within 32 bits.
int32_t park_miller_step(int32_t x) {
    // The first product is at most 16807 * 127772 = 2147464004, so it fits. For x = 127773 the
    // difference is -2836, and adding the modulus gives 2147480811.
    int32_t next = kMultiplier * (x % kSchrageQ) - kSchrageR * (x / kSchrageQ);
    if (next < 0) next += kModulus;
    return next;
}

int32_t next_raw() {
    const int32_t fresh = park_miller_step(g_random.current);
    g_random.current = fresh;
    // The previous output picks the slot: after 70, slot 70 & 31 = 6. Its value is read before the
    // fresh one replaces it.
    const int slot = g_random.last_output & (kTableSize - 1);
    const int32_t out = g_random.table[slot];
    g_random.table[slot] = fresh;
    g_random.last_output = out;
    return out;
}

int clamp_to_int(int64_t value) {
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

}  // namespace

int roll_init() {
    g_seed_state = roll_clock_ms();
    roll_seed(roll_seed_value());
    // The test consumes draws, so play starts further along the sequence than the seed alone would
    // put it.
    roll_self_test();
    return 0;
}

// Nothing of the generator is saved.
int roll_noop(XFile*) { return 0; }

void roll_reseed(int seed) { roll_seed(seed == -1 ? roll_seed_value() : seed); }

int roll_seed_value() {
    const uint32_t r1 = static_cast<uint32_t>(seed_rand());
    const uint32_t r2 = static_cast<uint32_t>(seed_rand());
    // The mask keeps the result from being negative; only the low 11 bits of r1 survive it.
    return static_cast<int>(((r1 << 16) + r2) & kSeedMask);
}

int roll_seed(int seed) {
    int32_t x = seed < 1 ? 1 : seed;
    // The modulus itself is the one positive seed the step sends to 0, where
    // the sequence would stay.
    if (x == kModulus) x = 1;
    // Of the 40 steps the first 8 are discarded; the rest fill the table from 31 down to 0, so
    // table[0] and current end up equal.
    for (int i = kTableSize + kWarmUpSteps - 1; i >= 0; i--) {
        x = park_miller_step(x);
        if (i < kTableSize) g_random.table[i] = x;
    }
    g_random.last_output = g_random.table[0];
    g_random.current = x;
    return g_random.table[0];
}

int roll_next(int n) {
    const int32_t out = next_raw();
    return n >= 1 ? out % n : 0;
}

namespace {
std::deque<int> g_forced;
}  // namespace

void roll_force_draws(const int* values, int count) {
    for (int i = 0; i < count; i++) g_forced.push_back(values[i]);
}

void roll_force_clear() { g_forced.clear(); }

int roll_forced_left() { return static_cast<int>(g_forced.size()); }

int roll_random_range(int min, int max) {
    if (!g_forced.empty()) {
        const int value = g_forced.front();
        g_forced.pop_front();
        // std::clamp needs ordered bounds, so reversed ones are swapped here.
        return std::clamp(value, min < max ? min : max, min < max ? max : min);
    }
    const int64_t lo = min < max ? min : max;
    // Worked out in 64 bits, as the full int range has a span of 4294967296.
    const int64_t span = (max > min ? static_cast<int64_t>(max) - min : static_cast<int64_t>(min) - max) + 1;
    // A span beyond what the generator gives is drawn unreduced.
    const int64_t draw = span <= kModulus - 1 ? roll_next(static_cast<int>(span)) : next_raw();
    const int64_t result = lo + draw;
    // With bounds 10 and 1 the result lies in 1 to 10, which always fails one of these tests.
    if (result < min || result > max) {
        debug_printf("Random number %d is not in range %d to %d", static_cast<int>(result), min, max);
        return min;
    }
    return static_cast<int>(result);
}

RollResult roll_check(int value, int critical_bonus, int* margin) {
    const int draw = roll_random_range(1, 100);
    const int m = clamp_to_int(static_cast<int64_t>(value) - draw);
    const RollResult result = roll_check_critical(m, critical_bonus);
    if (margin != nullptr) *margin = m;
    return result;
}

RollResult roll_check_critical(int margin, int critical_bonus) {
    const uint32_t days = game_clock_ticks() / kTicksPerDay;
    if (margin >= 0) {
        // During day zero no second draw is taken, which affects the sequence that follows. Margin
        // 47 with bonus 5 makes draws up to 9 critical.
        if (days >= 1 && roll_random_range(1, 100) <= static_cast<int64_t>(margin) / 10 + critical_bonus) {
            return ROLL_CRITICAL_SUCCESS;
        }
        return ROLL_SUCCESS;
    }
    // Margins -1 to -9 divide to 0, which no draw reaches; -35 gives 3. The bonus plays no part
    // here.
    if (days >= 1 && roll_random_range(1, 100) <= -static_cast<int64_t>(margin) / 10) return ROLL_CRITICAL_FAILURE;
    return ROLL_FAILURE;
}

uint32_t roll_clock_ms() { return timeGetTime(); }

void roll_start_from(uint32_t value) {
    g_seed_state = value;
    roll_seed(roll_seed_value());
}

void roll_self_test() {
    constexpr int kDraws = 100000;
    constexpr int kBins = 25;
    constexpr double kExpected = static_cast<double>(kDraws) / kBins;
    // The 5% point for 24 degrees of freedom, one less than the bins, so it must change with
    // kBins.
    constexpr double kCritical = 36.42;
    int bins[kBins] = {};
    for (int i = 0; i < kDraws; i++) {
        const int bin = roll_random_range(1, kBins) - 1;
        if (bin < 0) {
            debug_printf("I made a negative number %d\n", bin);
            continue;
        }
        bins[bin]++;
    }
    double chi = 0.0;
    for (int count : bins) chi += (count - kExpected) * (count - kExpected) / kExpected;
    debug_printf("Chi squared is %lf, P = %lf at 0.05\n", chi, kCritical);
    if (chi > kCritical) {
        debug_printf("Warning! Sequence is not random, 95%% confidence.\n");
    } else {
        debug_printf("Sequence is random, 95%% confidence.\n");
    }
}
