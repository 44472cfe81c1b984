#include "platform/win32.h"

#include <time.h>

#include "platform/plat_test.h"

namespace {
bool g_fixed_clock = false;
DWORD g_clock = 0;

DWORD real_ticks() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return static_cast<DWORD>(ms);
}
}  // namespace

void plat_test_set_clock(uint32_t ms) {
    g_fixed_clock = true;
    g_clock = ms;
}

void plat_test_advance_clock(uint32_t ms) {
    g_fixed_clock = true;
    g_clock += ms;
}

void plat_test_use_real_clock() { g_fixed_clock = false; }

DWORD GetTickCount(void) { return g_fixed_clock ? g_clock : real_ticks(); }
DWORD timeGetTime(void) { return GetTickCount(); }
