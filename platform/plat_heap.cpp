/*
 * Puts malloc and realloc behind one shared countdown that can refuse a chosen request, while
 * frees pass straight through.
 */
#include "platform/plat_heap.h"

#include <cstdlib>

#include "platform/plat_test.h"

namespace {
int g_succeed_first = 0;
int g_fail_count = 0;  // -1: fail for ever once the successes are used up
bool g_armed = false;

// After plat_test_fail_heap(2, 1) two requests pass, the third fails, and the fourth finds both
// counts at 0, disarms and passes.
bool should_fail() {
    if (!g_armed) return false;
    if (g_succeed_first > 0) {
        --g_succeed_first;
        return false;
    }
    if (g_fail_count == 0) {
        g_armed = false;
        return false;
    }
    if (g_fail_count > 0) --g_fail_count;
    return true;
}
}  // namespace

void plat_test_fail_heap(int succeed_first, int fail_count) {
    g_succeed_first = succeed_first;
    g_fail_count = fail_count;
    g_armed = fail_count != 0;
}

void* plat_heap_alloc(size_t size) {
    if (should_fail()) return nullptr;
    return std::malloc(size);
}

void* plat_heap_realloc(void* block, size_t size) {
    // Handled before should_fail, so a freeing call uses up none of the countdown.
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    if (should_fail()) return nullptr;
    return std::realloc(block, size);
}

void plat_heap_free(void* block) { std::free(block); }
