/*
 * Drives the cache through callbacks that serve made-up items, then checks which keys stay, how
 * many bytes count as used and whether the heap still validates. A test fills g_sizes, starts the
 * cache with a budget, and locks and unlocks keys through the fixture; a locked item cannot be
 * evicted, an unlocked one can. size_of and read_item take their answers from the globals, so a
 * test makes a load fail by changing those. TearDown closes the cache and compares the allocator's
 * block count with the one taken at the start.
 */
#include "game/cache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "plib/debug.h"
#include "plib/memory.h"
#include "tests/support/test_util.h"

namespace {

// The items the callbacks serve: key -> size; a missing key fails the size
// callback, a key in g_unreadable fails the read.
std::map<int, int> g_sizes;
// Counts read attempts for each key, which tells a hit, where nothing is read, from a load.
std::map<int, int> g_reads;
std::vector<int> g_unreadable;
// What the read callback leaves in *size beyond what it was given.
int g_report_extra = 0;

// A missing key leaves *size untouched and returns -1, which the cache must treat as a failed
// load.
int size_of(int key, int* size) {
    auto it = g_sizes.find(key);
    if (it == g_sizes.end()) return -1;
    *size = it->second;
    return 0;
}

// A byte pattern that depends on the key, so an item overwritten by another shows up. Key 5 gives
// 36, key 6 gives 43; keys from 0 to 255 all differ.
uint8_t fill_of(int key) { return uint8_t(key * 7 + 1); }

int read_item(int key, int* size, unsigned char* buffer) {
    // Counted before the failure check, so a read that fails is counted too.
    g_reads[key] += 1;
    for (int k : g_unreadable) {
        if (k == key) return -1;
    }
    // Fills the size it was given; the extra is added afterwards, so the report can be off without
    // writing past the buffer.
    std::memset(buffer, fill_of(key), size_t(*size));
    *size += g_report_extra;
    return 0;
}

// The callbacks allocate nothing of their own, but cache_init refuses a null here.
void free_item(void*) {}

class CacheTest : public testing::Test {
 protected:
    void SetUp() override {
        g_sizes.clear();
        g_reads.clear();
        g_unreadable.clear();
        g_report_extra = 0;
        debug_capture_start();
        blocks_before = allocator_blocks_in_use();
    }
    void TearDown() override {
        // The result is not checked: a test may have closed the cache already or left it
        // unstarted. It has to come before the block count, which would otherwise include the
        // cache's own memory.
        cache_exit(&cache);
        EXPECT_EQ(allocator_blocks_in_use(), blocks_before) << "the cache left blocks behind";
        debug_capture_stop();
    }

    void start(int budget) {
        ASSERT_EQ(cache_init(&cache, size_of, read_item, free_item, budget), 1);
    }

    // Locks the key, checks its bytes and returns its entry (null on failure).
    CacheEntry* lock(int key) {
        void* data = nullptr;
        CacheEntry* entry = nullptr;
        if (!cache_lock(&cache, key, &data, &entry)) return nullptr;
        EXPECT_EQ(data, entry->data);
        const auto* bytes = static_cast<const unsigned char*>(data);
        // Checks the size from g_sizes rather than the entry's, since read_item may report a
        // different one. It stops at the first wrong byte to give one failure per item.
        for (int i = 0; i < g_sizes[key]; ++i) {
            if (bytes[i] != fill_of(key)) {
                ADD_FAILURE() << "item " << key << " lost its bytes";
                break;
            }
        }
        return entry;
    }

    // Leaves the item in the cache but unlocked, so it may be evicted. For a key already present
    // it counts as a hit.
    void load(int key) {
        CacheEntry* entry = lock(key);
        ASSERT_NE(entry, nullptr) << key;
        ASSERT_EQ(cache_unlock(&cache, entry), 1);
    }

    std::vector<int> keys(int kind = kCacheListAll) {
        int* list = nullptr;
        int count = -1;
        EXPECT_EQ(cache_create_list(&cache, kind, &list, &count), 1);
        // Copied out before the list is destroyed. An empty list is null with count 0, which makes
        // an empty vector.
        std::vector<int> out(list, list + count);
        cache_destroy_list(&list);
        return out;
    }

    int used() {
        int bytes = -1;
        EXPECT_EQ(cache_size(&cache, &bytes), 1);
        return bytes;
    }

    // The bytes used are the sum of the held items' sizes, and the heap agrees
    // with itself.
    void expect_accounted() {
        int64_t sum = 0;
        for (int i = 0; i < cache.entries_length; ++i) sum += cache.entries[i]->size;
        EXPECT_EQ(used(), sum);
        // Remembers what was logged so far, so a failure prints just what heap_validate added.
        std::string before = debug_captured();
        EXPECT_EQ(heap_validate(&cache.heap), 1) << debug_captured().substr(before.size());
    }

    Cache cache = {};
    int blocks_before = 0;
};

TEST_F(CacheTest, InitRefusesMissingCallbacksAndEmptyBudgets) {
    EXPECT_EQ(cache_init(nullptr, size_of, read_item, free_item, 100), 0);
    EXPECT_EQ(cache_init(&cache, nullptr, read_item, free_item, 100), 0);
    EXPECT_EQ(cache_init(&cache, size_of, nullptr, free_item, 100), 0);
    EXPECT_EQ(cache_init(&cache, size_of, read_item, nullptr, 100), 0);
    EXPECT_EQ(cache_init(&cache, size_of, read_item, free_item, 0), 0);
    EXPECT_EQ(cache_init(&cache, size_of, read_item, free_item, -5), 0);
    // A cache that never started refuses everything.
    void* data;
    CacheEntry* entry;
    int n;
    // The fixture's cache is still zeroed, because the refused cache_init calls did not start it.
    // The start below then succeeds on the same object.
    EXPECT_EQ(cache_lock(&cache, 1, &data, &entry), 0);
    EXPECT_EQ(cache_flush(&cache), 0);
    EXPECT_EQ(cache_size(&cache, &n), 0);
    EXPECT_EQ(cache_exit(&cache), 0);

    start(1000);
    EXPECT_EQ(cache.entries_capacity, 100);
    EXPECT_EQ(cache.heap.size, 1000u);
    char text[64];
    ASSERT_EQ(cache_stats(&cache, text), 1);
    EXPECT_STREQ(text, "Cache stats are disabled.\n");
}

TEST_F(CacheTest, TwoLocksReadOnceAndTwoUnlocksReleaseTheItem) {
    start(1000);
    g_sizes = {{5, 100}};
    CacheEntry* first = lock(5);
    CacheEntry* second = lock(5);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(g_reads[5], 1);
    // The first lock is a miss, so two locks make one hit but a lock count of 2.
    EXPECT_EQ(first->hits, 1);
    EXPECT_EQ(first->lock_count, 2);
    EXPECT_EQ(cache_query(&cache, 5), 1);

    // A locked item cannot be discarded, and one unlock of two is not enough to change that.
    EXPECT_EQ(cache_discard(&cache, 5), 0);
    EXPECT_EQ(cache_unlock(&cache, first), 1);
    EXPECT_EQ(cache_discard(&cache, 5), 0);
    EXPECT_EQ(cache_unlock(&cache, first), 1);
    EXPECT_EQ(first->data, nullptr);
    // One unlock too many is refused and leaves the count at 0 instead of taking it below.
    EXPECT_EQ(cache_unlock(&cache, first), 0);
    EXPECT_EQ(first->lock_count, 0);
    EXPECT_EQ(cache_discard(&cache, 5), 1);
    EXPECT_EQ(cache_query(&cache, 5), 0);
    EXPECT_EQ(used(), 0);
}

TEST_F(CacheTest, EvictsTheRarelyUsedAndLongIdleUntilAFifthMoreIsFree) {
    start(1000);
    g_sizes = {{1, 300}, {2, 200}, {3, 400}, {4, 300}};
    load(3);  // 400 bytes, no hits, the oldest
    load(2);  // 200 bytes, no hits
    load(1);  // 300 bytes, then two hits
    load(1);
    load(1);
    EXPECT_EQ(used(), 900);
    // 300 more wanted: the target is 300 + 900 / 5 = 480, met by 400 + 200.
    load(4);
    // Keys 3 and 2 go, 600 bytes for a target of 480. Key 1 is kept by its two hits, and 900 - 600
    // + 300 leaves 600 bytes used.
    EXPECT_EQ(keys(), (std::vector<int>{1, 4}));
    EXPECT_EQ(used(), 600);
    EXPECT_EQ(g_reads[1], 1);
    expect_accounted();
}

// Going by age, key 1 would be evicted first, but its 100 bytes fall short of the target. Key 2
// covers it alone, so key 1 is spared and one item is lost instead of two.
TEST_F(CacheTest, OneItemAtLeastTheTargetIsEvictedAlone) {
    start(1000);
    g_sizes = {{1, 100}, {2, 600}, {3, 100}, {4, 400}};
    load(1);
    load(2);
    load(3);
    // Target 400 + 800 / 5 = 560: the 100 first, then 600 alone reaches it.
    load(4);
    EXPECT_EQ(keys(), (std::vector<int>{1, 3, 4}));
    expect_accounted();
}

TEST_F(CacheTest, LockedItemsSurviveEvictionAndFlush) {
    start(1000);
    g_sizes = {{1, 400}, {2, 400}, {3, 400}};
    CacheEntry* held = lock(1);
    load(2);
    // The target is 400 + 800 / 5 = 560, yet just the 400 bytes of key 2 can be freed. Missing the
    // target does not fail the load as long as the new item fits the budget.
    load(3);  // evicts 2, never the locked 1
    EXPECT_EQ(keys(), (std::vector<int>{1, 3}));
    EXPECT_EQ(keys(kCacheListLocked), (std::vector<int>{1}));
    EXPECT_EQ(keys(kCacheListUnlocked), (std::vector<int>{3}));

    EXPECT_EQ(cache_flush(&cache), 1);
    EXPECT_EQ(keys(), (std::vector<int>{1}));
    // A flush must not leave a removal mark on an item it had to keep, or a later clean-up could
    // take it.
    EXPECT_EQ(held->flags & kCacheEntryMarkedForRemoval, 0u);
    EXPECT_EQ(used(), 400);
    EXPECT_EQ(cache_unlock(&cache, held), 1);
    expect_accounted();
}

TEST_F(CacheTest, AMissLargerThanTheBudgetEvictsNothing) {
    start(1000);
    g_sizes = {{1, 300}, {2, 1001}};
    load(1);
    void* data;
    // Starts as a non-null pointer, so the null found afterwards proves that the failed lock wrote
    // it.
    CacheEntry* entry = reinterpret_cast<CacheEntry*>(&data);
    EXPECT_EQ(cache_lock(&cache, 2, &data, &entry), 0);
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(keys(), (std::vector<int>{1}));
    // The size alone refuses the item: 1001 is one over the budget, so it is not read and key 1 is
    // not evicted to make room.
    EXPECT_EQ(g_reads[2], 0);
    expect_accounted();
}

TEST_F(CacheTest, FailingCallbacksLeaveNothingBehind) {
    start(1000);
    g_sizes = {{1, 300}, {3, 0}};
    g_unreadable = {1};
    for (int key : {1, 2, 3}) {  // unreadable, unknown, empty
        void* data;
        CacheEntry* entry;
        EXPECT_EQ(cache_lock(&cache, key, &data, &entry), 0) << key;
        EXPECT_EQ(cache_query(&cache, key), 0) << key;
    }
    EXPECT_EQ(g_reads[1], 1);
    EXPECT_EQ(used(), 0);
    // Key 1 fails after its size is known and its read was tried, so the block meant for it must
    // have been given back.
    EXPECT_EQ(cache.heap.moveable_blocks + cache.heap.locked_blocks + cache.heap.system_blocks, 0);
    expect_accounted();
}

// Being present outranks being the first choice: with just key 2 loaded, key 2 is locked although
// key 1 could be read.
TEST_F(CacheTest, LockEitherPrefersWhatIsPresentThenLoadsTheKeyThenTheFallback) {
    struct Case {
        const char* name;
        std::vector<int> present;
        std::vector<int> unreadable;
        int expected;  // the key locked, 0 for none
    } cases[] = {
        {"key present", {1, 2}, {}, 1},
        {"only the fallback present", {2}, {}, 2},
        {"neither present, the key loads", {}, {}, 1},
        {"neither present, the key fails", {}, {1}, 2},
        {"nothing loads", {}, {1, 2}, 0},
    };
    for (const Case& c : cases) {
        start(1000);
        g_sizes = {{1, 100}, {2, 100}};
        g_unreadable.clear();
        for (int k : c.present) load(k);
        // Set after the preloading, which would fail for these keys otherwise.
        g_unreadable = c.unreadable;
        void* data = nullptr;
        CacheEntry* entry = nullptr;
        int ok = cache_lock_either(&cache, 1, 2, &data, &entry);
        EXPECT_EQ(ok, c.expected != 0) << c.name;
        if (ok) {
            EXPECT_EQ(entry->key, c.expected) << c.name;
            cache_unlock(&cache, entry);
        }
        // Each case starts its own cache, so nothing loaded for one is present in the next.
        cache_exit(&cache);
    }
}

TEST_F(CacheTest, ListsKeepKeyOrderWithNegativeKeys) {
    start(100000);
    // Holds the smallest and the largest int. A comparison by subtraction would overflow on such a
    // pair and put them in the wrong order.
    std::vector<int> order = {40, -7, 3, 0x7FFFFFFF, -0x7FFFFFFF - 1, 12};
    for (int k : order) g_sizes[k] = 10;
    std::vector<CacheEntry*> held;
    for (int k : order) {
        CacheEntry* e = lock(k);
        ASSERT_NE(e, nullptr);
        // Even keys stay locked, odd ones do not. In C++ -7 % 2 is -1, so -7 counts as odd here
        // too.
        if (k % 2 == 0) {
            held.push_back(e);
        } else {
            cache_unlock(&cache, e);
        }
    }
    EXPECT_EQ(keys(), (std::vector<int>{-0x7FFFFFFF - 1, -7, 3, 12, 40, 0x7FFFFFFF}));
    EXPECT_EQ(keys(kCacheListLocked), (std::vector<int>{-0x7FFFFFFF - 1, 12, 40}));
    EXPECT_EQ(keys(kCacheListUnlocked), (std::vector<int>{-7, 3, 0x7FFFFFFF}));
    int* list = nullptr;
    int count = -1;
    // 3 is none of the list kinds, so the call is refused.
    EXPECT_EQ(cache_create_list(&cache, 3, &list, &count), 0);
    for (CacheEntry* e : held) cache_unlock(&cache, e);
    cache_flush(&cache);
    ASSERT_EQ(cache_create_list(&cache, kCacheListAll, &list, &count), 1);
    // An empty cache still answers with success, as a null list and count 0, and destroying that
    // null list succeeds too.
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(cache_destroy_list(&list), 1);
}

TEST_F(CacheTest, EntryArrayGrowsBy50AndAFlushLeavesAtMost50Spare) {
    start(100000);
    std::vector<CacheEntry*> held;
    for (int k = 0; k < 120; ++k) {
        g_sizes[k] = 8;
        CacheEntry* e = lock(k);
        ASSERT_NE(e, nullptr);
        if (k < 10) {
            held.push_back(e);
        } else {
            cache_unlock(&cache, e);
        }
    }
    // The array starts at 100 entries, so one step of 50 is enough for 120.
    EXPECT_EQ(cache.entries_capacity, 150);
    EXPECT_EQ(cache.entries_length, 120);
    cache_flush(&cache);
    EXPECT_EQ(cache.entries_length, 10);
    // The flush keeps the 10 locked entries. Leaving the capacity at 150 would mean 140 spare
    // places, so it shrinks to 10 + 50.
    EXPECT_EQ(cache.entries_capacity, 60);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(cache.entries[k]->key, k);
    for (CacheEntry* e : held) cache_unlock(&cache, e);
}

TEST_F(CacheTest, StampsAreRenumberedWhenTheCounterRunsOut) {
    start(1000);
    g_sizes = {{1, 10}, {2, 10}, {3, 10}};
    load(1);
    load(2);
    load(3);
    // Placed two short of the limit, so the second load from here runs the counter out.
    cache.use_counter = 0xFFFFFFFD;
    load(2);  // stamp 0xFFFFFFFE
    load(1);  // stamp 0xFFFFFFFF: renumbered in stamp order 3, 2, 1
    // Entries are kept in key order, so index 2 is key 3, the one idle longest, and gets stamp 0.
    // The order of use survives the renumbering, on which eviction relies.
    EXPECT_EQ(cache.entries[2]->last_use, 0u);
    EXPECT_EQ(cache.entries[1]->last_use, 1u);
    EXPECT_EQ(cache.entries[0]->last_use, 2u);
    EXPECT_EQ(cache.use_counter, 3u);
    load(3);
    // The counter is raised before it is used as a stamp, so 3 gives 4.
    EXPECT_EQ(cache.entries[2]->last_use, 4u);
}

// The budget and the heap are separate limits. 800 + 150 = 950 stays within 1000 bytes, but the
// heap has no block to give, so the item is placed in system memory and still counts as used.
TEST_F(CacheTest, ItemThatFitsTheBudgetButNotTheHeapGoesToSystemMemory) {
    start(1000);
    g_sizes = {{1, 300}, {2, 100}, {3, 300}, {4, 100}, {5, 150}};
    std::vector<CacheEntry*> held;
    for (int k = 1; k <= 4; ++k) held.push_back(lock(k));
    // 800 of 1000 bytes used, all locked, and the heap has no free block left.
    CacheEntry* extra = lock(5);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(cache.heap.system_blocks, 1);
    EXPECT_EQ(used(), 950);
    expect_accounted();
    EXPECT_EQ(cache_unlock(&cache, extra), 1);
    EXPECT_EQ(cache_discard(&cache, 5), 1);
    EXPECT_EQ(cache.heap.system_blocks, 0);
    for (CacheEntry* e : held) cache_unlock(&cache, e);
    expect_accounted();
}

// Loads, evictions, discards and flushes in random order, with a read
// callback that reports a size 12 bytes off: the bytes used always equal the
// sum of the held items' sizes, and return to 0 when the cache is empty.
TEST_F(CacheTest, BytesUsedFollowTheHeldItemsThroughEveryChange) {
    start(20000);
    g_report_extra = 12;
    // The fixed seed makes every run take the same steps, so a failing step number can be
    // reproduced.
    std::mt19937 random(99);
    auto pick = [&random](int n) { return int(random() % uint32_t(n)); };
    // Sizes run from 50 to 1549, near 800 on average, so 60 items would want some 48,000 bytes.
    // The budget of 20,000 therefore forces evictions.
    for (int k = 0; k < 60; ++k) g_sizes[k] = 50 + pick(1500);
    std::map<int, CacheEntry*> held;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        int key = pick(60);
        switch (pick(6)) {
            case 0:
            case 1:
                // Locked items may hold so much of the budget that a load fails.
                if (CacheEntry* e = lock(key)) {
                    ASSERT_EQ(cache_unlock(&cache, e), 1);
                }
                break;
            case 2:
                if (held.count(key) == 0) {
                    // At most one lock per key is kept here, matching the single unlock in the
                    // next case.
                    if (CacheEntry* e = lock(key)) held[key] = e;
                }
                break;
            case 3:
                if (held.count(key) != 0) {
                    ASSERT_EQ(cache_unlock(&cache, held[key]), 1);
                    held.erase(key);
                }
                break;
            case 4:
                // The result is ignored, as the key may be locked or absent at this step.
                cache_discard(&cache, key);
                break;
            default:
                if (pick(10) == 0) cache_flush(&cache);
                break;
        }
        expect_accounted();
        // Stops at the first broken step, whose number the trace gives; the steps after it would
        // just repeat the failure.
        if (HasFailure()) return;
        EXPECT_LE(used(), 20000);
    }
    // Locked items survive a flush, so they must be unlocked first for the cache to end up empty.
    for (auto& [key, e] : held) cache_unlock(&cache, e);
    cache_flush(&cache);
    EXPECT_EQ(cache.entries_length, 0);
    EXPECT_EQ(used(), 0);
}

}  // namespace
