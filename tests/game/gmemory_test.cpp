/*
 * Installs counting hooks in the platform allocator and checks through them that keyed arrays, the
 * interpreter's checked wrappers and the gmemory functions end up there. The fixture zeroes the
 * counters before gmemory_init, so the exact counts expected later also require that this call
 * allocates nothing through the hooks. The last test instead drives calls into a fatal exit and
 * reads the text they report.
 */
#include "game/gmemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "int/memdbg.h"
#include "plib/assoc.h"
#include "plib/memory.h"

namespace {

// Hooks of the platform allocator that count what passes through them.
int g_mallocs = 0;
int g_reallocs = 0;
int g_frees = 0;

void* counting_malloc(uint32_t size) {
    ++g_mallocs;
    return mem_default_malloc(size);
}
void* counting_realloc(void* block, int32_t size) {
    ++g_reallocs;
    return mem_default_realloc(block, size);
}
void counting_free(void* block) {
    ++g_frees;
    mem_default_free(block);
}

class GMemory : public testing::Test {
 protected:
    void SetUp() override {
        mem_set_funcs(counting_malloc, counting_realloc, counting_free);
        g_mallocs = g_reallocs = g_frees = 0;
        ASSERT_EQ(gmemory_init(), 0);
    }
    void TearDown() override {
        assoc_register_mem(nullptr, nullptr, nullptr);
        mem_set_funcs(mem_default_malloc, mem_default_realloc, mem_default_free);
    }
};

// EXPECT_EXIT matches its pattern against what the child process writes to stderr, so the
// allocator's report has to be sent there.
void error_to_stderr(const char* text) { std::fputs(text, stderr); }

TEST_F(GMemory, KeyedArraysUseThePlatformAllocator) {
    AssocArray array;
    ASSERT_EQ(assoc_init(&array, 4, sizeof(int), nullptr), 0);
    int value = 5;
    ASSERT_EQ(assoc_insert(&array, "key", &value), 0);
    EXPECT_GT(g_mallocs, 0);
    assoc_free(&array);
    EXPECT_GT(g_frees, 0);
}

TEST_F(GMemory, CheckedAllocationsOfTheInterpreterAndTheGameUseThePlatformAllocator) {
    void* block = checkedMalloc(16, "test", 1);
    EXPECT_EQ(g_mallocs, 1);
    block = checkedRealloc(block, 32, "test", 2);
    EXPECT_EQ(g_reallocs, 1);
    checkedFree(block, "test", 3);
    EXPECT_EQ(g_frees, 1);

    char* copy = gmemory_strdup("text");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "text");
    void* grown = gmemory_realloc(gmemory_malloc(4), 64);
    ASSERT_NE(grown, nullptr);
    // Writing the full 64 bytes touches the part beyond the first 4, which a block that had not
    // grown would not own.
    std::memset(grown, 0, 64);
    gmemory_free(grown);
    gmemory_free(copy);
    // The three allocations are checkedMalloc, the copy made by gmemory_strdup and gmemory_malloc,
    // so the copy has to cost exactly one.
    EXPECT_EQ(g_mallocs, 3);
    EXPECT_EQ(g_reallocs, 2);
    EXPECT_EQ(g_frees, 3);
}

TEST_F(GMemory, EmptyRequestsThroughTheCheckedWrappersGetARealBlock) {
    // The platform allocator answers 0 bytes with NULL; through the checked
    // wrappers that would end the process.
    void* empty = checkedMalloc(0, "test", 1);
    ASSERT_NE(empty, nullptr);
    void* none = checkedCalloc(0, 8, "test", 2);
    ASSERT_NE(none, nullptr);
    empty = checkedRealloc(empty, 0, "test", 3);
    ASSERT_NE(empty, nullptr);
    checkedFree(empty, "test", 4);
    checkedFree(none, "test", 5);
}

TEST_F(GMemory, FailuresNameTheGameModuleAndLine) {
    // Sizes beyond the platform allocator's 32 bits fail instead of wrapping.
    struct Case {
        const char* name;
        void (*call)();
        const char* report;
    } cases[] = {
        {"malloc", [] { gmemory_malloc(size_t{1} << 32); },
         "malloc: Error allocating block of size 4294967296 \\(100000000\\), gmemory 22"},
        // The block stays reachable, so the leak check at the fatal exit
        // does not count it.
        {"realloc",
         [] {
             static void* block = gmemory_malloc(8);
             // 2^31 is one more than the largest int32_t, the size type of the realloc hook; the
             // malloc hook takes a uint32_t, so its case needs 2^32.
             gmemory_realloc(block, size_t{1} << 31);
         },
         "realloc: Error allocating block of size 2147483648 \\(80000000\\), gmemory 26"},
        {"free", [] { gmemory_free(nullptr); }, "free: free of a null ptr, gmemory 30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The statement runs in a child process, so neither the exit nor the changed error output
        // reaches the next case. The report is a regular expression, hence the escaped
        // parentheses.
        EXPECT_EXIT(
            {
                setAllocatorErrorOutput(error_to_stderr);
                c.call();
            },
            testing::ExitedWithCode(1), c.report);
    }
}

}  // namespace
