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
