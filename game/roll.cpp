#include "game/roll.h"

#include <cstdlib>

// STUB: the random-number module has not landed; this draws from the run-time
// library's generator and keeps only the promise of the range.
int roll_random_range(int min, int max) {
    if (max <= min) return min;
    long long span = static_cast<long long>(max) - min + 1;
    return static_cast<int>(min + std::rand() % span);
}

// Nothing of the generator is saved.
int roll_noop(XFile*) { return 0; }
// STUB: the random-number module has not landed; the run-time library's
// generator stays as it is.
int roll_init() { return 0; }
// STUB: the random-number module has not landed; the run-time library's
// generator is reseeded, so that a fixed seed replays the same numbers.
void roll_reseed(int seed) {
    std::srand(seed == -1 ? static_cast<unsigned>(std::rand()) : static_cast<unsigned>(seed));
}

// STUB: the random-number module has not landed; the run-time library draws.
int roll_seed_value() { return std::rand() & 0x7FFFFFF; }
// STUB: the random-number module has not landed; the run-time library is seeded.
int roll_seed(int seed) {
    std::srand(static_cast<unsigned>(seed < 1 ? 1 : seed));
    return seed < 1 ? 1 : seed;
}
// STUB: the random-number module has not landed; the run-time library draws.
int roll_next(int n) { return n >= 1 ? std::rand() % n : 0; }
// STUB: the random-number module has not landed; no criticals.
RollResult roll_check(int value, int critical_bonus, int* margin) {
    const int d = roll_random_range(1, 100);
    if (margin != nullptr) *margin = value - d;
    return roll_check_critical(value - d, critical_bonus);
}
// STUB: the random-number module has not landed; no criticals.
RollResult roll_check_critical(int margin, int) { return margin >= 0 ? ROLL_SUCCESS : ROLL_FAILURE; }
// STUB: the random-number module has not landed; the clock stands still.
uint32_t roll_clock_ms() { return 0; }
// STUB: the random-number module has not landed; nothing tested.
void roll_self_test() {}
