#include "platform/plat_mem.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "platform/plat_heap.h"

namespace {

constexpr size_t kMiB = 1024 * 1024;

TEST(PlatMem, ThePeakGrowsWithMemoryTouchedAndStaysAfterItIsFreed) {
    const size_t before = plat_mem_peak_resident();
    ASSERT_GT(before, 0u);

    // Pages count only once written: touch every one of them.
    const size_t size = 64 * kMiB;
    volatile unsigned char* block = static_cast<unsigned char*>(plat_heap_alloc(size));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < size; i += 512) block[i] = static_cast<unsigned char>(i >> 9);
    const size_t touched = plat_mem_peak_resident();
    plat_heap_free(const_cast<unsigned char*>(block));

    // The block less some slack for pages the process held before, unused.
    EXPECT_GE(touched, before + size - 16 * kMiB) << before << " -> " << touched;
    EXPECT_GE(plat_mem_peak_resident(), touched);
}

}  // namespace
