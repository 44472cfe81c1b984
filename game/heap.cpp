/*
 * Hands out memory blocks from one large allocation per heap, and refers to them by handle so that
 * unlocked blocks can be moved to make room. Each block carries a header and an end guard, and the
 * blocks lie back to back, so the memory is walked by adding sizes. An allocation merges
 * neighbouring free blocks, takes the smallest that fits, then tries compaction, and last turns to
 * system memory. A caller locks a handle to get a data pointer and unlocks it afterwards. The
 * counters in Heap must follow each change of state or size, since heap_validate compares them
 * with the blocks.
 */
#include "game/heap.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game/unaligned.h"
#include "plib/debug.h"
#include "plib/memory.h"

namespace {

// Block header fields, by offset from the block's first byte.
constexpr uint32_t kFieldGuard = 0;
constexpr uint32_t kFieldSize = 4;
constexpr uint32_t kFieldState = 8;
constexpr uint32_t kFieldHandle = 12;

// A free block larger than the request by more than this is split; a
// destination larger than the moved block by less than this is given to it.
constexpr uint32_t kSplitThreshold = 148;

// The size of a new handle table and the step by which it grows: 64 entries, then 128, then 192.
constexpr int kHandleGrowth = 64;

// A stretch of adjoining free and moveable blocks, which becomes one free block once its moveable
// blocks are copied elsewhere. A locked block ends the stretch.
struct HeapRun {
    unsigned char* first;
    int blocks;
    int moveable;
    uint64_t size;  // sum of the payloads
};

// A growable array of the platform allocator, shared by all heaps.
template <typename T>
struct Scratch {
    T* items;
    int capacity;
    int count;
};

// The number of live heaps. The scratch arrays below are allocated for the first heap and released
// with the last one. Their contents belong to the search in progress, so two searches must not
// overlap, even on different heaps.
int g_heap_count = 0;
Scratch<unsigned char*> g_free_list = {};
Scratch<HeapRun> g_runs = {};
Scratch<unsigned char*> g_moveable = {};
Scratch<unsigned char*> g_destinations = {};

unsigned char* bytes_of(HeapBlock* block) { return reinterpret_cast<unsigned char*>(block); }

HeapBlock* block_of(unsigned char* at) { return reinterpret_cast<HeapBlock*>(at); }

// Payload sizes are not rounded, so after a block of 5 bytes the next header starts at an odd
// distance. Header fields and end guards are therefore read and written through the unaligned
// helpers.
uint32_t guard_of(const unsigned char* b) { return unaligned_u32(b + kFieldGuard); }
uint32_t size_of(const unsigned char* b) { return unaligned_u32(b + kFieldSize); }
int state_of(const unsigned char* b) { return unaligned_i32(b + kFieldState); }
int handle_of(const unsigned char* b) { return unaligned_i32(b + kFieldHandle); }
// Finds the guard through the size word, so that word has to be known good before this is called
// on a block that may be damaged.
uint32_t end_guard_of(const unsigned char* b) {
    return unaligned_u32(b + kHeapBlockHeaderSize + size_of(b));
}

void set_state(unsigned char* b, int state) { unaligned_put_i32(b + kFieldState, state); }
void set_handle(unsigned char* b, int handle) { unaligned_put_i32(b + kFieldHandle, handle); }

// A new payload size and the end guard behind it.
void set_size(unsigned char* b, uint32_t size) {
    unaligned_put_u32(b + kFieldSize, size);
    unaligned_put_u32(b + kHeapBlockHeaderSize + size, kHeapGuardEnd);
}

// Needs the size plus the block overhead to be available at b. The payload is left as it is, so a
// new block holds whatever bytes were there before.
void write_block(unsigned char* b, uint32_t size, int state, int handle) {
    unaligned_put_u32(b + kFieldGuard, kHeapGuardBegin);
    set_size(b, size);
    set_state(b, state);
    set_handle(b, handle);
}

// The block at offset, when its header and end guard lie inside the memory;
// else null (the end of the memory, or a damaged header).
unsigned char* block_at(Heap* heap, uint64_t offset) {
    // The sums are made in 64 bits, so a damaged size near the 32-bit limit cannot wrap round and
    // pass the test. The first check makes sure the size word itself can be read.
    if (offset + kHeapBlockOverhead > heap->size) return nullptr;
    unsigned char* b = heap->memory + offset;
    if (offset + kHeapBlockOverhead + size_of(b) > heap->size) return nullptr;
    return b;
}

uint64_t next_offset(Heap* heap, const unsigned char* b) {
    return uint64_t(b - heap->memory) + kHeapBlockOverhead + size_of(b);
}

template <typename T>
bool scratch_reserve(Scratch<T>* s, int wanted) {
    // Grows to at least double, so repeated pushes rarely reallocate: a full array of 128 asked
    // for 129 goes to 256. On failure the old array and capacity stay in place.
    if (wanted <= s->capacity) return true;
    int capacity = std::max(wanted, s->capacity * 2);
    uint64_t bytes = uint64_t(capacity) * sizeof(T);
    // mem_realloc is given a signed 32-bit size, so a larger request is refused before the cast.
    if (bytes > INT32_MAX) return false;
    T* grown = static_cast<T*>(mem_realloc(s->items, int32_t(bytes)));
    if (grown == nullptr) return false;
    s->items = grown;
    s->capacity = capacity;
    return true;
}

template <typename T>
bool scratch_push(Scratch<T>* s, const T& item) {
    if (!scratch_reserve(s, s->count + 1)) return false;
    s->items[s->count++] = item;
    return true;
}

template <typename T>
void scratch_free(Scratch<T>* s) {
    if (s->items != nullptr) internal_free(s->items);
    *s = {};
}

void free_scratch() {
    scratch_free(&g_free_list);
    scratch_free(&g_runs);
    scratch_free(&g_moveable);
    scratch_free(&g_destinations);
}

bool allocate_scratch() {
    // All four arrays or none: when one reservation fails, those already made are released, so a
    // later heap_init starts from empty arrays.
    if (scratch_reserve(&g_free_list, 128) && scratch_reserve(&g_runs, 64) &&
        scratch_reserve(&g_moveable, 64) && scratch_reserve(&g_destinations, 64)) {
        return true;
    }
    free_scratch();
    return false;
}

// Smaller first; among equals the lower address, so that searches do not
// depend on how the sort treats ties.
bool smaller_block(const unsigned char* a, const unsigned char* b) {
    uint32_t sa = size_of(a);
    uint32_t sb = size_of(b);
    if (sa != sb) return sa < sb;
    return a < b;
}

// Rejects indexes outside the table and entries that were released, so the callers may follow the
// block pointer without further tests.
bool valid_handle(const Heap* heap, int index) {
    return heap->handles != nullptr && index >= 0 && index < heap->handle_count &&
           heap->handles[index].state != kHeapHandleEmpty && heap->handles[index].block != nullptr;
}

bool is_system_state(int state) {
    return state == kHeapBlockSystem || state == kHeapBlockLockedSystem;
}

// Reports a damaged block behind a handle without stopping the operation.
void check_block(Heap* heap, int index, const char* operation) {
    // Expects an index that has passed valid_handle. The state is kept twice, in the handle and in
    // the block header, and a difference between them is reported here.
    const HeapHandle& h = heap->handles[index];
    unsigned char* b = bytes_of(h.block);
    if (guard_of(b) != kHeapGuardBegin) {
        debug_printf("Heap Error: Bad guard begin detected during %s.\n", operation);
    }
    // A damaged size word must not send the check outside the heap memory.
    bool end_readable = is_system_state(h.state) || block_at(heap, uint64_t(b - heap->memory)) == b;
    if (!end_readable || end_guard_of(b) != kHeapGuardEnd) {
        debug_printf("Heap Error: Bad guard end detected during %s.\n", operation);
    }
    if (state_of(b) != h.state) {
        debug_printf("Heap Error: Mismatched block states detected during %s.\n", operation);
    }
}

// Step 1 of the search: the free blocks in address order, each merged with
// the free blocks that directly follow it.
bool build_free_list(Heap* heap) {
    // The merging is done in the heap itself and stays in effect even when the search then fails.
    // heap_deallocate does not merge, so this is where freed neighbours are joined.
    g_free_list.count = 0;
    for (unsigned char* b = block_at(heap, 0); b != nullptr;
         b = block_at(heap, next_offset(heap, b))) {
        if (state_of(b) != kHeapBlockFree) continue;
        uint32_t size = size_of(b);
        for (unsigned char* n = block_at(heap, next_offset(heap, b));
             n != nullptr && state_of(n) == kHeapBlockFree;
             n = block_at(heap, next_offset(heap, b))) {
            // The absorbed block's header and end guard turn into payload: free blocks of 100 and
            // 50 bytes become one of 150 plus one overhead. That is why free_size grows while
            // free_blocks drops.
            size += size_of(n) + kHeapBlockOverhead;
            heap->free_blocks -= 1;
            heap->free_size += kHeapBlockOverhead;
            // Storing the new size at once makes next_offset step over the absorbed block, so the
            // loop goes on to the block behind it.
            set_size(b, size);
        }
        if (!scratch_push(&g_free_list, b)) return false;
    }
    return true;
}

bool build_runs(Heap* heap, int* longest) {
    g_runs.count = 0;
    *longest = 0;
    HeapRun run = {};
    for (unsigned char* b = block_at(heap, 0);; b = block_at(heap, next_offset(heap, b))) {
        // The end of the memory counts as a block outside any run, so a run that reaches the end
        // is still stored before the function returns.
        bool in_run =
            b != nullptr && (state_of(b) == kHeapBlockFree || state_of(b) == kHeapBlockMoveable);
        if (in_run) {
            if (run.blocks == 0) run.first = b;
            run.blocks += 1;
            if (state_of(b) == kHeapBlockMoveable) run.moveable += 1;
            run.size += size_of(b);
            continue;
        }
        if (run.blocks > 0) {
            if (!scratch_push(&g_runs, run)) return false;
            *longest = std::max(*longest, run.blocks);
            run = {};
        }
        if (b == nullptr) return true;
    }
}

// Moves the moveable blocks of the run into free blocks elsewhere, or leaves
// everything as it was when one of them finds no place.
bool empty_run(Heap* heap, const HeapRun& run, uint64_t whole) {
    // Works in two passes: first each moveable block gets a destination, then the copying starts.
    // A failure in the first pass has changed nothing in the heap, so compact can go on to the
    // next run.
    g_moveable.count = 0;
    unsigned char* b = run.first;
    for (int i = 0; i < run.blocks && b != nullptr; ++i, b = block_at(heap, next_offset(heap, b))) {
        if (state_of(b) == kHeapBlockMoveable && !scratch_push(&g_moveable, b)) return false;
    }
    if (g_moveable.count != run.moveable) return false;
    // Smallest first, matched against a free list that find_in_heap has also sorted by size. Each
    // block takes the smallest free block that fits, which leaves the larger ones for the larger
    // blocks.
    std::sort(g_moveable.items, g_moveable.items + g_moveable.count, smaller_block);

    // One past the run's last byte: whole is the payload of the merged block, and the overhead
    // adds its header and end guard. Free blocks inside these bounds cannot be destinations, as
    // they are part of the space being emptied.
    unsigned char* run_end = run.first + whole + kHeapBlockOverhead;
    g_destinations.count = 0;
    for (int m = 0; m < g_moveable.count; ++m) {
        uint32_t need = size_of(g_moveable.items[m]);
        unsigned char* found = nullptr;
        for (int f = 0; f < g_free_list.count && found == nullptr; ++f) {
            unsigned char* d = g_free_list.items[f];
            if (size_of(d) < need || (d >= run.first && d < run_end)) continue;
            bool taken =
                std::find(g_destinations.items, g_destinations.items + g_destinations.count, d) !=
                g_destinations.items + g_destinations.count;
            if (!taken) found = d;
        }
        if (found == nullptr) return false;
        // Stored without a capacity check, because compact has reserved room for as many entries
        // as the longest run has blocks.
        g_destinations.items[g_destinations.count++] = found;
    }

    for (int m = 0; m < g_moveable.count; ++m) {
        unsigned char* from = g_moveable.items[m];
        unsigned char* to = g_destinations.items[m];
        uint32_t size = size_of(from);
        // Has to be read before the copy, which overwrites the destination's header, size word
        // included.
        uint32_t room = size_of(to);
        uint32_t rest = room - size;
        // Copies header, payload and end guard together, so the handle number travels with the
        // block and can be read from the new place to redirect its handle. Callers hold handles
        // and do not notice the move.
        std::memmove(to, from, size + kHeapBlockOverhead);
        heap->handles[handle_of(to)].block = block_of(to);
        // With 200 bytes of room for a block of 100, the rest of 100 is below the threshold and
        // the moved block grows to 200. With 300 bytes of room the rest of 200 becomes a free
        // block of 200 less one overhead.
        if (rest < kSplitThreshold) {
            set_size(to, size + rest);
            heap->free_size -= rest;
            heap->moveable_size += rest;
        } else {
            write_block(to + kHeapBlockOverhead + size, rest - kHeapBlockOverhead, kHeapBlockFree,
                        kHeapHandleEmpty);
            heap->free_blocks += 1;
            heap->free_size -= kHeapBlockOverhead;
        }
    }
    write_block(run.first, uint32_t(whole), kHeapBlockFree, kHeapHandleEmpty);
    // A run of one free and two moveable blocks uses up its own free block and two destinations
    // and yields one free block: 1 - 3 = -2. Splits were already counted above.
    heap->free_blocks += 1 - run.blocks;
    // The moved payloads cancel out, since a destination loses what the run gains. What remains is
    // the overhead of every block in the run but one, now part of the payload.
    heap->free_size += kHeapBlockOverhead * uint32_t(run.blocks) - kHeapBlockOverhead;
    return true;
}

// Step 2b: the smallest run of free and moveable blocks that can hold the
// request once its moveable blocks have gone elsewhere.
unsigned char* compact(Heap* heap, uint32_t size) {
    int longest = 0;
    // Fewer than three blocks cannot help: two must join to make more room, and a free block
    // outside them must take what moves. A lone moveable block is no larger than the free block it
    // would move to.
    if (heap->free_blocks + heap->moveable_blocks < 3 || !build_runs(heap, &longest)) {
        debug_printf("<[couldn't build moveable list]>\n");
        return nullptr;
    }
    if (!scratch_reserve(&g_destinations, longest)) return nullptr;
    std::sort(g_runs.items, g_runs.items + g_runs.count, [](const HeapRun& a, const HeapRun& b) {
        return a.size != b.size ? a.size < b.size : a.first < b.first;
    });
    for (int r = 0; r < g_runs.count; ++r) {
        const HeapRun& run = g_runs.items[r];
        // Merged into one, the run keeps a single header and end guard. Three blocks with payloads
        // of 300 bytes in total give 300 plus two overheads.
        uint64_t whole =
            uint64_t(kHeapBlockOverhead) * uint64_t(run.blocks) + run.size - kHeapBlockOverhead;
        if (whole < size) continue;
        // Success ends the search at once, which matters because the free list still names the
        // destinations that have just been filled.
        if (empty_run(heap, run, whole)) return run.first;
    }
    return nullptr;
}

unsigned char* find_in_heap(Heap* heap, uint32_t size) {
    // Comes before the free_size test, because merging raises free_size and could bring it up to
    // the request.
    if (!build_free_list(heap)) return nullptr;
    if (heap->free_size < size) return nullptr;
    std::sort(g_free_list.items, g_free_list.items + g_free_list.count, smaller_block);
    // The list is in ascending order, so its last entry tells whether a single free block is
    // enough, and the first entry that fits is the smallest one.
    if (g_free_list.count > 0 && size_of(g_free_list.items[g_free_list.count - 1]) >= size) {
        for (int i = 0; i < g_free_list.count; ++i) {
            if (size_of(g_free_list.items[i]) >= size) return g_free_list.items[i];
        }
    }
    return compact(heap, size);
}

void allocation_failed(int size) {
    debug_printf("Heap Warning: Could not allocate block of %d bytes.\n", size);
}

}  // namespace

int heap_init(Heap* heap, uint32_t size) {
    // The structure is cleared without releasing anything, so a heap in use has to go through
    // heap_exit before it is initialised again.
    if (heap == nullptr) return 0;
    *heap = {};
    // One byte is added for every 1024 requested: 1048576 becomes 1049600. Block overhead comes
    // out of this total, so the first free block is smaller than it by one overhead.
    uint64_t total = uint64_t(size) + size / 1024;
    if (total > UINT32_MAX || total < kHeapBlockOverhead) return 0;
    if (g_heap_count == 0 && !allocate_scratch()) return 0;

    heap->handles = static_cast<HeapHandle*>(internal_malloc(kHandleGrowth * sizeof(HeapHandle)));
    if (heap->handles == nullptr) {
        debug_printf("Heap Error: Could not initialize handles.\n");
        // When other heaps exist the scratch arrays are theirs too, so they are released only if
        // this would have been the first heap.
        if (g_heap_count == 0) free_scratch();
        return 0;
    }
    heap->memory = static_cast<unsigned char*>(internal_malloc(uint32_t(total)));
    if (heap->memory == nullptr) {
        internal_free(heap->handles);
        *heap = {};
        if (g_heap_count == 0) free_scratch();
        return 0;
    }
    for (int i = 0; i < kHandleGrowth; ++i) heap->handles[i] = {kHeapHandleEmpty, nullptr};
    heap->handle_count = kHandleGrowth;
    heap->size = uint32_t(total);
    write_block(heap->memory, heap->size - kHeapBlockOverhead, kHeapBlockFree, kHeapHandleEmpty);
    heap->free_blocks = 1;
    heap->free_size = heap->size - kHeapBlockOverhead;
    ++g_heap_count;
    return 1;
}

int heap_exit(Heap* heap) {
    // A heap that was already closed has a null memory pointer, so a second call returns 0 and
    // does not lower g_heap_count again.
    if (heap == nullptr || heap->memory == nullptr) return 0;
    for (int i = 0; i < heap->handle_count; ++i) {
        // Locked system blocks too: nobody can unlock them once the heap is gone.
        if (is_system_state(heap->handles[i].state)) internal_free(heap->handles[i].block);
    }
    internal_free(heap->handles);
    internal_free(heap->memory);
    *heap = {};
    if (--g_heap_count == 0) free_scratch();
    return 1;
}

// Does not reserve the entry: it stays empty until heap_allocate fills it in, and a second call
// before that gives the same index.
int heap_acquire_handle(Heap* heap, int* index) {
    if (heap == nullptr || index == nullptr || heap->handles == nullptr) return 0;
    for (int i = 0; i < heap->handle_count; ++i) {
        if (heap->handles[i].state == kHeapHandleEmpty) {
            *index = i;
            return 1;
        }
    }
    uint64_t count = uint64_t(heap->handle_count) + kHandleGrowth;
    uint64_t bytes = count * sizeof(HeapHandle);
    if (bytes > INT32_MAX) return 0;
    // The table may move when it grows, so pointers and references into heap->handles do not
    // outlast this call. Handles are indexes and stay valid.
    auto* grown = static_cast<HeapHandle*>(mem_realloc(heap->handles, int32_t(bytes)));
    if (grown == nullptr) return 0;
    for (int i = heap->handle_count; i < int(count); ++i) grown[i] = {kHeapHandleEmpty, nullptr};
    *index = heap->handle_count;
    heap->handles = grown;
    heap->handle_count = int(count);
    return 1;
}

// The block comes back unclaimed: one from the heap is still marked free and counted as free, and
// one from system memory has no handle and is in no counter. heap_allocate completes both. Other
// blocks may have moved during the search.
int heap_find_free_block(Heap* heap, int size, HeapBlock** block, int no_system_memory) {
    if (heap == nullptr || block == nullptr || heap->memory == nullptr || size <= 0) return 0;
    *block = nullptr;
    unsigned char* found = find_in_heap(heap, uint32_t(size));
    if (found != nullptr) {
        *block = block_of(found);
        return 1;
    }

    char stats[512];
    heap_stats(heap, stats);
    debug_printf("\n%s\n", stats);
    if (no_system_memory == 1) return 0;
    debug_printf("Allocating block from system memory...\n");
    uint64_t total = uint64_t(size) + kHeapBlockOverhead;
    auto* system = total <= UINT32_MAX
                       ? static_cast<unsigned char*>(internal_malloc(uint32_t(total)))
                       : nullptr;
    if (system == nullptr) {
        debug_printf("fatal error: internal_malloc() failed in heap_find_free_block()!\n");
        return 0;
    }
    // A system block has the same header and end guard as a heap block, so the lock, unlock and
    // check code works on both. Compaction does not reach it.
    write_block(system, uint32_t(size), kHeapBlockSystem, kHeapHandleEmpty);
    *block = block_of(system);
    return 1;
}

int heap_allocate(Heap* heap, int* handle, int size, int no_system_memory) {
    if (heap == nullptr || handle == nullptr || size <= 0 || heap->memory == nullptr) {
        allocation_failed(size);
        return 0;
    }
    HeapBlock* found;
    if (!heap_find_free_block(heap, size, &found, no_system_memory == 1 ? 1 : 0)) {
        allocation_failed(size);
        return 0;
    }
    unsigned char* b = bytes_of(found);
    int index;
    if (!heap_acquire_handle(heap, &index)) {
        debug_printf("Heap Error: Could not acquire handle for new block.\n");
        // A block from the heap needs no undoing here, as it is still marked free. A system block
        // would have no owner, so it is released.
        if (state_of(b) == kHeapBlockSystem) internal_free(b);
        allocation_failed(size);
        return 0;
    }

    switch (state_of(b)) {
        case kHeapBlockFree: {
            uint32_t room = size_of(b);
            uint32_t want = uint32_t(size);
            // For a request of 800, a block of 1000 leaves 200 and is split. A block of 900 leaves
            // only 100 and is handed over whole, so the payload can be larger than the size asked
            // for.
            if (room - want > kSplitThreshold) {
                set_size(b, want);
                write_block(b + kHeapBlockOverhead + want, room - want - kHeapBlockOverhead,
                            kHeapBlockFree, kHeapHandleEmpty);
                heap->free_blocks += 1;
                heap->free_size -= kHeapBlockOverhead;
            }
            set_state(b, kHeapBlockMoveable);
            set_handle(b, index);
            heap->handles[index] = {kHeapBlockMoveable, found};
            heap->free_blocks -= 1;
            heap->moveable_blocks += 1;
            // Reads the size after a possible split, so only the part handed out leaves free_size;
            // the overhead of the new free block was taken off above.
            heap->free_size -= size_of(b);
            heap->moveable_size += size_of(b);
            break;
        }
        case kHeapBlockSystem:
            set_handle(b, index);
            heap->handles[index] = {kHeapBlockSystem, found};
            heap->system_blocks += 1;
            heap->system_size += size_of(b);
            break;
        default:
            debug_printf("Heap Error: Unknown block state during allocation.\n");
            debug_printf("Heap Error: Could not acquire handle for new block.\n");
            allocation_failed(size);
            return 0;
    }
    *handle = index;
    return 1;
}

int heap_deallocate(Heap* heap, int* handle) {
    if (heap == nullptr || handle == nullptr || !valid_handle(heap, *handle)) return 0;
    // The caller's variable keeps its value after the block is released. The emptied entry makes
    // valid_handle refuse that number until a later allocation uses it again.
    int index = *handle;
    check_block(heap, index, "deallocate");
    HeapHandle& h = heap->handles[index];
    unsigned char* b = bytes_of(h.block);
    // Read now because a system block's header is gone after internal_free, while the counters
    // still need the size.
    uint32_t size = size_of(b);
    if ((h.state & kHeapBlockLocked) != 0) {
        debug_printf("Heap Error: Attempt to deallocate locked block.\n");
        debug_printf("Heap Error: Could not deallocate block.\n");
        return 0;
    }
    if (h.state == kHeapBlockMoveable) {
        // Only the state and the handle number change. The block keeps its size and place until
        // the next search merges it with free neighbours.
        set_state(b, kHeapBlockFree);
        set_handle(b, kHeapHandleEmpty);
        heap->free_blocks += 1;
        heap->moveable_blocks -= 1;
        heap->free_size += size;
        heap->moveable_size -= size;
    } else if (h.state == kHeapBlockSystem) {
        internal_free(b);
        heap->system_blocks -= 1;
        heap->system_size -= size;
    } else {
        debug_printf("Heap Error: Unknown block state during deallocation.\n");
        debug_printf("Heap Error: Attempt to deallocate locked block.\n");
        debug_printf("Heap Error: Could not deallocate block.\n");
        return 0;
    }
    h = {kHeapHandleEmpty, nullptr};
    return 1;
}

// The pointer given out holds until heap_unlock: a locked block takes no part in runs, so
// compaction leaves it where it is. Locks do not nest, and a second lock on the same handle
// returns 0.
int heap_lock(Heap* heap, int handle, void** data) {
    if (heap == nullptr || data == nullptr || !valid_handle(heap, handle)) return 0;
    check_block(heap, handle, "lock");
    HeapHandle& h = heap->handles[handle];
    unsigned char* b = bytes_of(h.block);
    if ((h.state & kHeapBlockLocked) != 0) {
        debug_printf("Heap Error: Attempt to lock a previously locked block.\n");
        debug_printf("Heap Error: Could not lock block.\n");
        return 0;
    }
    if (h.state == kHeapBlockMoveable) {
        uint32_t size = size_of(b);
        h.state = kHeapBlockLocked;
        set_state(b, kHeapBlockLocked);
        // Locking moves the block's count and size from the moveable totals to the locked ones. A
        // system block stays in the system totals whether locked or not, so its branch touches no
        // counters.
        heap->moveable_blocks -= 1;
        heap->locked_blocks += 1;
        heap->moveable_size -= size;
        heap->locked_size += size;
    } else if (h.state == kHeapBlockSystem) {
        h.state = kHeapBlockLockedSystem;
        set_state(b, kHeapBlockLockedSystem);
    } else {
        debug_printf("Heap Error: Unknown block state during lock.\n");
        debug_printf("Heap Error: Attempt to lock a previously locked block.\n");
        debug_printf("Heap Error: Could not lock block.\n");
        return 0;
    }
    *data = b + kHeapBlockHeaderSize;
    return 1;
}

// After this a heap block may be moved by any later allocation, so the pointer from heap_lock must
// no longer be used; lock again to get the current one.
int heap_unlock(Heap* heap, int handle) {
    if (heap == nullptr || !valid_handle(heap, handle)) return 0;
    check_block(heap, handle, "unlock");
    HeapHandle& h = heap->handles[handle];
    unsigned char* b = bytes_of(h.block);
    if ((h.state & kHeapBlockLocked) == 0) {
        debug_printf("Heap Error: Attempt to unlock a previously unlocked block.\n");
        debug_printf("Heap Error: Could not unlock block.\n");
        return 0;
    }
    if (h.state == kHeapBlockLockedSystem) {
        h.state = kHeapBlockSystem;
        set_state(b, kHeapBlockSystem);
    } else if (h.state == kHeapBlockLocked) {
        uint32_t size = size_of(b);
        h.state = kHeapBlockMoveable;
        set_state(b, kHeapBlockMoveable);
        heap->moveable_blocks += 1;
        heap->locked_blocks -= 1;
        heap->moveable_size += size;
        heap->locked_size -= size;
    } else {
        debug_printf("Heap Error: Unknown block state during unlock.\n");
        debug_printf("Heap Error: Attempt to unlock a previously unlocked block.\n");
        debug_printf("Heap Error: Could not unlock block.\n");
        return 0;
    }
    return 1;
}

// Returns 1 only when blocks and counters agree, and stops at the first difference. The walk
// covers as many blocks as the counters claim and repairs nothing.
int heap_validate(Heap* heap) {
    if (heap == nullptr || heap->memory == nullptr) return 0;
    debug_printf("Validating heap...\n");
    int64_t blocks = int64_t(heap->free_blocks) + heap->moveable_blocks + heap->locked_blocks;
    int counts[3] = {0, 0, 0};
    uint32_t sizes[3] = {0, 0, 0};
    uint64_t offset = 0;
    for (int64_t i = 0; i < blocks; ++i) {
        // Checks in stages: the header must lie inside the memory before its guard is read, and
        // the whole block must before the end guard is looked up through the size.
        if (offset + kHeapBlockHeaderSize > heap->size) {
            debug_printf("Ran off end of heap during validate!\n");
            return 0;
        }
        unsigned char* b = heap->memory + offset;
        if (guard_of(b) != kHeapGuardBegin) {
            debug_printf("Bad guard begin detected during validate.\n");
            return 0;
        }
        if (block_at(heap, offset) == nullptr) {
            debug_printf("Ran off end of heap during validate!\n");
            return 0;
        }
        if (end_guard_of(b) != kHeapGuardEnd) {
            debug_printf("Bad guard end detected during validate.\n");
            return 0;
        }
        int state = state_of(b);
        // The state doubles as the index into both arrays. A block with some other state is
        // counted nowhere, so the totals compared below cannot all match.
        if (state >= kHeapBlockFree && state <= kHeapBlockLocked) {
            counts[state] += 1;
            sizes[state] += size_of(b);
        }
        offset = next_offset(heap, b);
    }
    // The rows stand in the order of the state values, free, moveable and locked, because row k is
    // compared with counts[k] and sizes[k].
    const struct {
        int count;
        uint32_t size;
        const char* count_message;
        const char* size_message;
    } kinds[] = {
        {heap->free_blocks, heap->free_size, "Invalid number of free blocks.\n",
         "Invalid size of free blocks.\n"},
        {heap->moveable_blocks, heap->moveable_size, "Invalid number of moveable blocks.\n",
         "Invalid size of moveable blocks.\n"},
        {heap->locked_blocks, heap->locked_size, "Invalid number of locked blocks.\n",
         "Invalid size of locked blocks.\n"},
    };
    for (int k = 0; k < 3; ++k) {
        if (counts[k] != kinds[k].count) {
            debug_printf("%s", kinds[k].count_message);
            return 0;
        }
        if (sizes[k] != kinds[k].size) {
            debug_printf("%s", kinds[k].size_message);
            return 0;
        }
    }
    // Covers the heap memory only; the system blocks are checked after it and can still make the
    // result 0.
    debug_printf("Heap is O.K.\n");

    int system_blocks = 0;
    uint32_t system_size = 0;
    // The walk above never meets system blocks, so they are found through the handle table, in
    // both their locked and unlocked states.
    for (int i = 0; i < heap->handle_count; ++i) {
        if (!is_system_state(heap->handles[i].state)) continue;
        const unsigned char* b = bytes_of(heap->handles[i].block);
        if (guard_of(b) != kHeapGuardBegin) {
            debug_printf("Bad guard begin detected in system block during validate.\n");
            return 0;
        }
        if (end_guard_of(b) != kHeapGuardEnd) {
            debug_printf("Bad guard end detected in system block during validate.\n");
            return 0;
        }
        system_blocks += 1;
        system_size += size_of(b);
    }
    if (system_blocks != heap->system_blocks) {
        debug_printf("Invalid number of system blocks.\n");
        return 0;
    }
    if (system_size != heap->system_size) {
        debug_printf("Invalid size of system blocks.\n");
        return 0;
    }
    return 1;
}

// Writes without a length, so the buffer must hold the whole text with its ten numbers;
// heap_find_free_block passes 512 bytes. The last number counts all live heaps, the others
// describe this one.
int heap_stats(Heap* heap, char* buffer) {
    if (heap == nullptr || buffer == nullptr) return 0;
    std::sprintf(buffer,
                 "[Heap]\nTotal free blocks: %d\nTotal free size: %d\nTotal moveable blocks: "
                 "%d\nTotal moveable size: %d\nTotal locked blocks: %d\nTotal locked size: "
                 "%d\nTotal system blocks: %d\nTotal system size: %d\nTotal handles: %d\nTotal "
                 "heaps: %d",
                 heap->free_blocks, int(heap->free_size), heap->moveable_blocks,
                 int(heap->moveable_size), heap->locked_blocks, int(heap->locked_size),
                 heap->system_blocks, int(heap->system_size), heap->handle_count, g_heap_count);
    return 1;
}
