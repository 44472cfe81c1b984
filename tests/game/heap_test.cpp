/*
 * Exercises the handle-based heap through its calls and, where those show too little, through the
 * raw words around a block's payload. The HeapTest fixture owns one Heap, captures the debug
 * output and compares the allocator's block count before and after a test, so a leak shows up in
 * the test that caused it. Tests choose the heap's size, work through handles with the fixture's
 * helpers and compare the counters as one Stats value. A block costs 20 bytes besides its payload,
 * so a heap of 1000 starts as one free block of 980. An address holds while its block is locked; a
 * later allocation may move an unlocked one.
 */
#include "game/heap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/plat_test.h"
#include "plib/debug.h"
#include "plib/memory.h"
#include "tests/support/test_util.h"

namespace {

// The heap's eight counters as one value, so that a test states the whole outcome in one
// comparison and also notices a counter that should have stayed put. The counts come first, then
// the payload sizes, both in the order free, moveable, locked, system: {1, 1, 0, 0, 180, 100, 0,
// 0} is one free block of 180 and one moveable block of 100.
struct Stats {
    int free_blocks, moveable_blocks, locked_blocks, system_blocks;
    uint32_t free_size, moveable_size, locked_size, system_size;
    bool operator==(const Stats&) const = default;
};

Stats stats_of(const Heap& h) {
    return {h.free_blocks, h.moveable_blocks, h.locked_blocks, h.system_blocks,
            h.free_size,   h.moveable_size,   h.locked_size,   h.system_size};
}

// GoogleTest prints the operands of a failed comparison with this operator. Argument-dependent
// lookup finds it because it shares the namespace of Stats; without it a mismatch would show as
// raw bytes.
std::ostream& operator<<(std::ostream& os, const Stats& s) {
    return os << "free " << s.free_blocks << "/" << s.free_size << ", moveable "
              << s.moveable_blocks << "/" << s.moveable_size << ", locked " << s.locked_blocks
              << "/" << s.locked_size << ", system " << s.system_blocks << "/" << s.system_size;
}

// Copies the bytes instead of reading through a uint32_t pointer, because heap words need not be
// aligned: the end guard directly follows the payload, so behind 50 bytes it starts at offset 50.
uint32_t word_at(const unsigned char* at) {
    uint32_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

void put_word(unsigned char* at, uint32_t w) { std::memcpy(at, &w, sizeof w); }

// Leaves heap_init to the test, which picks the size. Several tests open and close the same Heap
// repeatedly, which relies on heap_exit setting heap.memory back to null: TearDown takes a pointer
// that is not null for a heap still open and would otherwise close it twice.
class HeapTest : public testing::Test {
 protected:
    void SetUp() override {
        debug_capture_start();
        // Counted before the heap exists, so that the comparison in TearDown covers what heap_init
        // and the later calls obtain.
        blocks_before = allocator_blocks_in_use();
    }
    void TearDown() override {
        // Also closes the heap of a test that an ASSERT ended early. The exit has to precede the
        // count below, or the heap's own memory would pass for a leak.
        if (heap.memory != nullptr) heap_exit(&heap);
        EXPECT_EQ(allocator_blocks_in_use(), blocks_before) << "the heap left blocks behind";
        debug_capture_stop();
    }

    // Returns the new handle, or -1 with a failure recorded. GoogleTest's ASSERT macros need a
    // function that returns void, so a helper with a result uses EXPECT and the test runs on. The
    // default no_system of 1 means that the heap itself has to meet the request.
    int allocate(int size, int no_system = 1) {
        int handle = -1;
        EXPECT_EQ(heap_allocate(&heap, &handle, size, no_system), 1) << size;
        return handle;
    }

    unsigned char* lock(int handle) {
        // Starts as null so that a refused lock does not hand back an uninitialised pointer.
        void* data = nullptr;
        EXPECT_EQ(heap_lock(&heap, handle, &data), 1) << handle;
        return static_cast<unsigned char*>(data);
    }

    // The payload address of an unlocked block, leaving it unlocked.
    unsigned char* where(int handle) {
        // A moveable block has no lasting address, so it is locked just long enough to ask. The
        // result serves for comparing positions until an allocation compacts the heap.
        unsigned char* at = lock(handle);
        heap_unlock(&heap, handle);
        return at;
    }

    bool validate() {
        // The length captured so far cuts older output off the failure report. The validation's
        // own text stays in the capture, so a test that compares exact text after earlier calls
        // has to clear the capture first.
        std::string before = debug_captured();
        int ok = heap_validate(&heap);
        if (!ok) ADD_FAILURE() << debug_captured().substr(before.size());
        return ok == 1;
    }

    Heap heap = {};
    int blocks_before = 0;
};

// A request of 1048576 bytes gets 1024 more, 1049600 in all. Less the 20 bytes a block costs, the
// single free block holds 1049580.
TEST_F(HeapTest, InitMakesOneFreeBlockOverAKilobytePerMegabyteMore) {
    ASSERT_EQ(heap_init(&heap, 1048576), 1);
    EXPECT_EQ(heap.size, 1049600u);
    EXPECT_EQ(stats_of(heap), (Stats{1, 0, 0, 0, 1049580, 0, 0, 0}));
    EXPECT_EQ(heap.handle_count, 64);
    EXPECT_TRUE(validate());

    char text[512];
    ASSERT_EQ(heap_stats(&heap, text), 1);
    EXPECT_STREQ(text,
                 "[Heap]\nTotal free blocks: 1\nTotal free size: 1049580\nTotal moveable blocks: "
                 "0\nTotal moveable size: 0\nTotal locked blocks: 0\nTotal locked size: 0\nTotal "
                 "system blocks: 0\nTotal system size: 0\nTotal handles: 64\nTotal heaps: 1");
    EXPECT_EQ(debug_captured(), "Validating heap...\nHeap is O.K.\n");
}

// A heap of 20 bytes is one free block with a payload of 0, and 19 bytes cannot hold even that.
// 0xFFC01000 contains 4092 whole megabytes, so it would grow by 4092 * 1024 = 0x3FF000 to exactly
// 0x100000000, which wraps to 0 in 32 bits.
TEST_F(HeapTest, InitRefusesSizesWithoutRoomForABlockOrBeyond32Bits) {
    for (uint32_t size : {0u, 19u, 0xFFFFFFFFu, 0xFFC01000u}) {
        EXPECT_EQ(heap_init(&heap, size), 0) << size;
        EXPECT_EQ(heap.memory, nullptr) << size;
    }
    ASSERT_EQ(heap_init(&heap, 20), 1);
    EXPECT_EQ(stats_of(heap), (Stats{1, 0, 0, 0, 0, 0, 0, 0}));
}

// Moves one injected failure a place further each round until heap_init succeeds, so that its
// allocations fail in turn. Whatever was obtained before the failure has to be given back. The
// last check shows that one round reached the setup of the handle array.
TEST_F(HeapTest, InitLeavesNothingWhenTheAllocatorFails) {
    for (int fail_at = 0; fail_at < 6; ++fail_at) {
        plat_test_fail_heap(fail_at, 1);
        int ok = heap_init(&heap, 1000);
        // Disarmed at once, so that heap_exit and the checks run with a working allocator.
        plat_test_fail_heap(0, 0);
        if (ok) {
            heap_exit(&heap);
            break;
        }
        EXPECT_EQ(heap.memory, nullptr);
        EXPECT_EQ(allocator_blocks_in_use(), blocks_before) << fail_at;
    }
    EXPECT_NE(debug_captured().find("Heap Error: Could not initialize handles.\n"),
              std::string::npos);
}

TEST_F(HeapTest, AllocationSplitsOnlyWhenMoreThan148BytesWouldRemain) {
    // A remainder needs 20 bytes of its own to become a block, so 149 spare bytes leave a free
    // payload of 129. At 148 the surplus stays with the allocated block, whose recorded size is
    // then 248 although 100 were asked for.
    struct Case {
        uint32_t init;  // free block of init - 20 bytes
        int request;
        Stats after;
    } cases[] = {
        {320, 100, {1, 1, 0, 0, 180, 100, 0, 0}},  // 200 over: a free block of 180 remains
        {268, 100, {0, 1, 0, 0, 0, 248, 0, 0}},    // 148 over: the whole block is taken
        {269, 100, {1, 1, 0, 0, 129, 100, 0, 0}},  // 149 over
    };
    for (const Case& c : cases) {
        ASSERT_EQ(heap_init(&heap, c.init), 1);
        allocate(c.request);
        EXPECT_EQ(stats_of(heap), c.after) << c.init;
        EXPECT_TRUE(validate());
        heap_exit(&heap);
    }
}

TEST_F(HeapTest, FreedNeighboursMergeAtTheNextSearchNotAtFree) {
    ASSERT_EQ(heap_init(&heap, 1000), 1);
    int a = allocate(100);
    int b = allocate(100);
    int c = allocate(100);
    unsigned char* a_at = where(a);
    ASSERT_EQ(heap_deallocate(&heap, &a), 1);
    ASSERT_EQ(heap_deallocate(&heap, &b), 1);
    // The three allocations took 120 bytes each from the 980 and left 620. Freeing merges nothing,
    // so the free size is 100 + 100 + 620 = 820. A merge regains the 20 bytes between two blocks,
    // which makes the pair 220.
    EXPECT_EQ(stats_of(heap), (Stats{3, 1, 0, 0, 820, 100, 0, 0}));
    EXPECT_TRUE(validate());

    // 210 fits only the two freed blocks taken together (220 bytes), and the
    // best fit prefers them to the 620 at the end.
    int d = allocate(210);
    EXPECT_EQ(where(d), a_at);
    // The merged 220 exceeds the request by 10, too little to split off, so the moveable size
    // becomes 100 + 220 = 320.
    EXPECT_EQ(stats_of(heap), (Stats{1, 2, 0, 0, 620, 320, 0, 0}));
    EXPECT_TRUE(validate());
    (void)c;
}

// Eight blocks B0-B6 of 100 bytes and B7 of 140 fill a heap of 1000; B2 and
// B5 are locked, some others freed. The request fits no free block, so the
// smallest run of free and moveable blocks that can hold it is emptied.
TEST_F(HeapTest, CompactionEmptiesTheSmallestRunThatCanHoldTheRequest) {
    // The locked blocks divide the heap into three runs. Emptied, B0-B1 and B3-B4 yield 100 + 100
    // + 20 = 220 bytes each and B6-B7 yield 100 + 140 + 20 = 260. A request of 150 takes the first
    // run of 220, and 230 fits just the last one. The moveable block of the chosen run moves into
    // a free block outside it, and the new block keeps the run's whole payload because too little
    // is left to split.
    struct Case {
        const char* name;
        std::vector<int> freed;
        int request;
        int new_at;      // the new block takes this block's place
        int moved;       // this block moves...
        int moved_to;    // ...to this block's place
        uint32_t grown;  // the moved block's payload afterwards
        Stats after;
    } cases[] = {
        {"first run, same-size hole", {1, 4, 7}, 150, 0, 0, 4, 100, {1, 4, 2, 0, 140, 520, 200, 0}},
        {"first run, moved block grows", {1, 7}, 150, 0, 0, 7, 140, {0, 5, 2, 0, 0, 660, 200, 0}},
        {"runs too small are skipped",
         {1, 4, 7},
         230,
         6,
         6,
         1,
         100,
         {1, 4, 2, 0, 100, 560, 200, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(heap_init(&heap, 1000), 1);
        int h[8];
        unsigned char* at[8];
        for (int i = 0; i < 8; ++i) {
            // Seven blocks use 840 of the 980 bytes. The eighth finds 140 and takes it whole, so
            // no free block remains.
            h[i] = allocate(100);
            at[i] = lock(h[i]);
            // A fill byte of its own for each block shows later whether the contents travelled
            // with the handle.
            std::memset(at[i], 0x10 + i, 100);
            if (i != 2 && i != 5) heap_unlock(&heap, h[i]);
        }
        ASSERT_EQ(heap.free_blocks, 0);
        for (int i : c.freed) ASSERT_EQ(heap_deallocate(&heap, &h[i]), 1);

        int n = allocate(c.request);
        EXPECT_EQ(where(n), at[c.new_at]);
        unsigned char* moved = lock(h[c.moved]);
        EXPECT_EQ(moved, at[c.moved_to]);
        EXPECT_EQ(std::vector<unsigned char>(moved, moved + 100),
                  std::vector<unsigned char>(100, uint8_t(0x10 + c.moved)));
        // The payload size is stored 12 bytes before the payload. A block of 100 moved into the
        // hole of 140 keeps all of it, as the 40 spare bytes are too few for a free block.
        EXPECT_EQ(word_at(moved - 12), c.grown);
        heap_unlock(&heap, h[c.moved]);
        // The locked blocks stay where they are, untouched.
        for (int i : {2, 5}) {
            EXPECT_EQ(std::vector<unsigned char>(at[i], at[i] + 100),
                      std::vector<unsigned char>(100, uint8_t(0x10 + i)));
        }
        EXPECT_EQ(stats_of(heap), c.after);
        EXPECT_TRUE(validate());
        heap_exit(&heap);
    }
}

TEST_F(HeapTest, CompactionNeedsThreeFreeAndMoveableBlocks) {
    ASSERT_EQ(heap_init(&heap, 400), 1);
    int a = allocate(100);
    int b = allocate(100);
    // Locked, b cannot move away, so the free space on its two sides stays apart.
    lock(b);
    ASSERT_EQ(heap_deallocate(&heap, &a), 1);
    // Free 100 and 140 but never 150 in one piece, and only two blocks to work with.
    int c = -1;
    EXPECT_EQ(heap_allocate(&heap, &c, 150, 1), 0);
    EXPECT_NE(debug_captured().find("<[couldn't build moveable list]>\n"), std::string::npos);
    EXPECT_NE(debug_captured().find("Heap Warning: Could not allocate block of 150 bytes.\n"),
              std::string::npos);
}

TEST_F(HeapTest, SystemMemoryWhenAllowedAndFailureWhenNot) {
    ASSERT_EQ(heap_init(&heap, 300), 1);
    // The free block holds 280 bytes and 250 leave 30 over, too few to split, so the heap is full
    // afterwards.
    allocate(250);
    int h = -1;
    EXPECT_EQ(heap_allocate(&heap, &h, 100, 1), 0);
    // A request that cannot be met prints the heap's statistics, here with no free block.
    EXPECT_NE(debug_captured().find("\n[Heap]\nTotal free blocks: 0\n"), std::string::npos);
    EXPECT_EQ(debug_captured().find("Allocating block from system memory"), std::string::npos);

    // Any flag but 1 allows system memory.
    for (int flag : {0, 2, -1}) {
        debug_captured().clear();
        int s = -1;
        ASSERT_EQ(heap_allocate(&heap, &s, 100, flag), 1) << flag;
        EXPECT_NE(debug_captured().find("Allocating block from system memory...\n"),
                  std::string::npos);
        EXPECT_EQ(heap.system_blocks, 1);
        EXPECT_EQ(heap.system_size, 100u);
        unsigned char* data = lock(s);
        EXPECT_EQ(heap.handles[s].state, kHeapBlockLockedSystem);
        std::memset(data, 7, 100);
        EXPECT_TRUE(validate());
        ASSERT_EQ(heap_unlock(&heap, s), 1);
        EXPECT_EQ(heap.handles[s].state, kHeapBlockSystem);
        ASSERT_EQ(heap_deallocate(&heap, &s), 1);
        EXPECT_EQ(heap.system_blocks, 0);
        EXPECT_EQ(heap.system_size, 0u);
    }

    // A locked system block is given back by the heap's exit (TearDown
    // checks that nothing stays allocated).
    int s = allocate(100, 0);
    lock(s);
}

TEST_F(HeapTest, MisuseFailsWithItsMessagesAndLeavesTheStatistics) {
    // The misuses are captureless lambdas, which convert to a plain function pointer. Each
    // produces two messages, first the cause and then the operation that failed.
    struct Case {
        const char* name;
        bool lock_first;
        int (*operation)(Heap*, int*);
        const char* messages;
    } cases[] = {
        {"lock twice", true,
         [](Heap* heap, int* h) {
             void* data;
             return heap_lock(heap, *h, &data);
         },
         "Heap Error: Attempt to lock a previously locked block.\n"
         "Heap Error: Could not lock block.\n"},
        {"unlock twice", false, [](Heap* heap, int* h) { return heap_unlock(heap, *h); },
         "Heap Error: Attempt to unlock a previously unlocked block.\n"
         "Heap Error: Could not unlock block.\n"},
        {"free a locked block", true, [](Heap* heap, int* h) { return heap_deallocate(heap, h); },
         "Heap Error: Attempt to deallocate locked block.\n"
         "Heap Error: Could not deallocate block.\n"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(heap_init(&heap, 1000), 1);
        int h = allocate(100);
        if (c.lock_first) lock(h);
        // Taken after the preparatory lock, because that lock itself shifts the block from the
        // moveable to the locked counters.
        Stats before = stats_of(heap);
        debug_captured().clear();
        EXPECT_EQ(c.operation(&heap, &h), 0) << c.name;
        EXPECT_EQ(debug_captured(), c.messages) << c.name;
        EXPECT_EQ(stats_of(heap), before) << c.name;
        heap_exit(&heap);
    }
}

// The handle array starts with 64 entries, so 64 is the first index past its end. Unlike the
// misuse of a live block, a bad handle fails without a message and leaves both the output pointer
// and the neighbouring handle alone.
TEST_F(HeapTest, HandlesOutsideTheArrayOrEmptyAreRefusedQuietly) {
    ASSERT_EQ(heap_init(&heap, 1000), 1);
    int h = allocate(100);
    int freed = allocate(100);
    ASSERT_EQ(heap_deallocate(&heap, &freed), 1);
    Stats before = stats_of(heap);
    debug_captured().clear();
    for (int bad : {-1, -5, 64, 1000000, freed}) {
        void* data = nullptr;
        EXPECT_EQ(heap_lock(&heap, bad, &data), 0) << bad;
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(heap_unlock(&heap, bad), 0) << bad;
        // heap_deallocate takes the handle by pointer, so it works on a copy and the message below
        // still shows the value under test.
        int copy = bad;
        EXPECT_EQ(heap_deallocate(&heap, &copy), 0) << bad;
    }
    EXPECT_EQ(debug_captured(), "");
    EXPECT_EQ(stats_of(heap), before);
    EXPECT_EQ(heap.handles[h].state, kHeapBlockMoveable);
}

// 130 handles need two enlargements, 64 + 64 + 64 = 192 entries. Fresh handles come in index
// order, and the fill bytes show that older entries still lead to their own blocks after the array
// has grown.
TEST_F(HeapTest, HandleArrayGrowsBy64KeepingEarlierHandles) {
    ASSERT_EQ(heap_init(&heap, 100000), 1);
    std::vector<int> handles;
    for (int i = 0; i < 130; ++i) {
        handles.push_back(allocate(16));
        std::memset(lock(handles.back()), i, 16);
        heap_unlock(&heap, handles.back());
    }
    EXPECT_EQ(heap.handle_count, 192);
    for (int i = 0; i < 130; ++i) {
        EXPECT_EQ(handles[size_t(i)], i);
        EXPECT_EQ(lock(handles[size_t(i)])[15], uint8_t(i));
        heap_unlock(&heap, handles[size_t(i)]);
    }
    // A freed handle is the first one given again.
    ASSERT_EQ(heap_deallocate(&heap, &handles[3]), 1);
    EXPECT_EQ(allocate(16), 3);
    EXPECT_TRUE(validate());
}

TEST_F(HeapTest, DamagedGuardsAreReportedWithoutStopping) {
    ASSERT_EQ(heap_init(&heap, 1000), 1);
    int a = allocate(100);
    int b = allocate(100);
    unsigned char* data = lock(a);
    data[100] ^= 0xFF;  // the end guard, right behind the payload
    debug_captured().clear();
    EXPECT_EQ(heap_validate(&heap), 0);
    EXPECT_EQ(debug_captured(), "Validating heap...\nBad guard end detected during validate.\n");
    debug_captured().clear();
    // The damage is reported, yet the unlock goes through and returns 1.
    EXPECT_EQ(heap_unlock(&heap, a), 1);
    EXPECT_EQ(debug_captured(), "Heap Error: Bad guard end detected during unlock.\n");
    // Inverting the same byte a second time restores the guard exactly.
    data[100] ^= 0xFF;
    EXPECT_TRUE(validate());

    unsigned char* other = lock(b);
    heap_unlock(&heap, b);
    put_word(other - 16, 0);                // b's begin guard
    // The handle still calls b moveable while its header now says locked, which the lock below
    // reports as a mismatch. Validation gives up at the begin guard and does not mention the
    // state.
    put_word(other - 8, kHeapBlockLocked);  // and its state
    debug_captured().clear();
    EXPECT_EQ(heap_validate(&heap), 0);
    EXPECT_EQ(debug_captured(), "Validating heap...\nBad guard begin detected during validate.\n");
    debug_captured().clear();
    void* again;
    EXPECT_EQ(heap_lock(&heap, b, &again), 1);
    EXPECT_EQ(debug_captured(),
              "Heap Error: Bad guard begin detected during lock.\n"
              "Heap Error: Mismatched block states detected during lock.\n");
    // The state word needs no repair: the lock went through, so the value written by hand is now
    // the true one.
    put_word(other - 16, kHeapGuardBegin);
    EXPECT_TRUE(validate());

    // Takes the whole remaining free block, so that the next request has to come from system
    // memory.
    allocate(int(heap.free_size));
    int s = allocate(50, 0);
    ASSERT_EQ(heap.system_blocks, 1);
    unsigned char* system = lock(s);
    system[50] = 0;
    debug_captured().clear();
    EXPECT_EQ(heap_validate(&heap), 0);
    // System blocks are checked after those inside the heap, so the O.K. line comes before the
    // report of their damage.
    EXPECT_NE(debug_captured().find(
                  "Heap is O.K.\nBad guard end detected in system block during validate.\n"),
              std::string::npos);
    // Put back so that heap_exit in TearDown meets an intact block.
    put_word(system + 50, kHeapGuardEnd);
}

TEST_F(HeapTest, ValidateFindsStatisticsThatDisagreeWithTheBlocks) {
    // Shifting a count from one kind to another keeps the total at three, so the walk visits the
    // right number of blocks and the count per kind is what disagrees. One extra free block makes
    // the total four, and the walk runs past the end instead. The system figures are compared
    // last, after the O.K. line.
    struct Case {
        void (*spoil)(Heap*);
        const char* message;
    } cases[] = {
        {[](Heap* h) { h->free_size -= 1; }, "Validating heap...\nInvalid size of free blocks.\n"},
        {[](Heap* h) { h->moveable_size += 4; },
         "Validating heap...\nInvalid size of moveable blocks.\n"},
        {[](Heap* h) {
             h->moveable_blocks -= 1;
             h->free_blocks += 1;
         },
         "Validating heap...\nInvalid number of free blocks.\n"},
        {[](Heap* h) {
             h->moveable_blocks -= 1;
             h->locked_blocks += 1;
         },
         "Validating heap...\nInvalid number of moveable blocks.\n"},
        {[](Heap* h) { h->free_blocks += 1; },
         "Validating heap...\nRan off end of heap during validate!\n"},
        {[](Heap* h) { h->system_blocks = 2; },
         "Validating heap...\nHeap is O.K.\nInvalid number of system blocks.\n"},
        {[](Heap* h) { h->system_size = 3; },
         "Validating heap...\nHeap is O.K.\nInvalid size of system blocks.\n"},
    };
    // Two moveable blocks, the free rest and a system block too big for the heap.
    for (const Case& c : cases) {
        ASSERT_EQ(heap_init(&heap, 1000), 1);
        allocate(100);
        allocate(100);
        allocate(2000, 0);
        ASSERT_EQ(heap.system_blocks, 1);
        c.spoil(&heap);
        debug_captured().clear();
        EXPECT_EQ(heap_validate(&heap), 0);
        EXPECT_EQ(debug_captured(), c.message);
        // Runs with the counters still spoiled; the leak check in TearDown covers that exit too.
        heap_exit(&heap);
    }
}

// Random allocations, locks, unlocks and frees over a small heap, checked
// after every step against a model of the handles: the heap validates, the
// counts agree, no error is reported, every block keeps its bytes and locked
// blocks never move.
TEST_F(HeapTest, RandomUseKeepsBlocksAndStatisticsSound) {
    ASSERT_EQ(heap_init(&heap, 6000), 1);
    // What the test knows of a live handle: `size` and `fill` describe the bytes it wrote, while
    // `locked` and `system` predict which of the heap's counters the block belongs to.
    struct Model {
        int size;
        uint8_t fill;
        bool locked;
        bool system;
        unsigned char* at;  // while locked
    };
    std::map<int, Model> live;
    // The fixed seed makes a failing step repeatable. The engine's sequence is laid down by the
    // standard, whereas that of the library's distributions is not, so pick() takes a plain
    // remainder.
    std::mt19937 random(12345);
    auto pick = [&random](int n) { return int(random() % uint32_t(n)); };
    auto check_bytes = [](const Model& m, const unsigned char* at) {
        for (int i = 0; i < m.size; ++i) {
            if (at[i] != m.fill) return false;
        }
        return true;
    };

    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Without a live block the step has to allocate, and `it` is then end() and must not be
        // dereferenced. An action that does not suit the chosen block's state does nothing, but
        // the checks below still run.
        int action = live.empty() ? 0 : pick(4);
        auto it = live.begin();
        if (!live.empty()) std::advance(it, pick(int(live.size())));
        if (action == 0) {
            int size = 1 + pick(400);
            int no_system = pick(4) == 0 ? 0 : 1;
            int h = -1;
            if (heap_allocate(&heap, &h, size, no_system)) {
                // A handle still in use must not be given out again.
                ASSERT_EQ(live.count(h), 0u);
                uint8_t fill = uint8_t(1 + pick(255));
                unsigned char* at = lock(h);
                std::memset(at, fill, size_t(size));
                ASSERT_EQ(heap_unlock(&heap, h), 1);
                live[h] = {size, fill, false, heap.handles[h].state == kHeapBlockSystem, nullptr};
            } else {
                // An allocation may fail when system memory was forbidden, but not when it was
                // allowed.
                ASSERT_EQ(no_system, 1);
            }
        } else if (action == 1 && !it->second.locked) {
            unsigned char* at = lock(it->first);
            ASSERT_TRUE(check_bytes(it->second, at));
            it->second.locked = true;
            it->second.at = at;
        } else if (action == 2 && it->second.locked) {
            ASSERT_EQ(heap_unlock(&heap, it->first), 1);
            it->second.locked = false;
        } else if (action == 3 && !it->second.locked) {
            int h = it->first;
            ASSERT_EQ(heap_deallocate(&heap, &h), 1);
            live.erase(it);
        }

        ASSERT_TRUE(validate());
        int moveable = 0, locked = 0, system = 0;
        for (const auto& [h, m] : live) {
            // Asked before the lock, because a locked system block still counts as a system block
            // and not as a locked one.
            if (m.system) {
                ++system;
            } else {
                ++(m.locked ? locked : moveable);
            }
            if (m.locked) {
                // Reads at the address noted when the block was locked, so a block that had moved
                // would show foreign bytes. Unlocked blocks have their bytes checked when they are
                // next locked.
                ASSERT_TRUE(check_bytes(m, m.at)) << "locked block " << h << " moved";
            }
        }
        ASSERT_EQ(heap.moveable_blocks, moveable);
        ASSERT_EQ(heap.locked_blocks, locked);
        ASSERT_EQ(heap.system_blocks, system);
    }
    // Nothing clears the capture during the run, so this covers all 4000 steps. Refused
    // allocations print a warning, which does not contain this word.
    EXPECT_EQ(debug_captured().find("Error"), std::string::npos);
    EXPECT_EQ(debug_captured().find("Bad guard"), std::string::npos);
}

}  // namespace
