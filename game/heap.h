// The handle heap: one large piece of memory holding the caches' items in
// blocks reached through handles, so that blocks nobody has locked can move
// to make room; system memory as the last resort. Owns its memory, its
// handle array and the system blocks; not the items' meaning.
#pragma once

#include <cstdint>

// A block in memory: the 16-byte header {guard, payload size, state, handle
// index}, the payload and a 4-byte end guard right behind it, at any byte
// offset (blocks lie back to back, so nothing in them is aligned).
struct HeapBlock;

enum {
    kHeapBlockHeaderSize = 16,
    kHeapBlockOverhead = 20,
};

enum : uint32_t {
    kHeapGuardBegin = 0xDEADC0DE,
    kHeapGuardEnd = 0xACDCACDC,
};

// Block and handle states.
enum {
    kHeapHandleEmpty = -1,
    kHeapBlockFree = 0,
    kHeapBlockMoveable = 1,
    kHeapBlockLocked = 2,
    kHeapBlockSystem = 4,
    kHeapBlockLockedSystem = 6,
};

struct HeapHandle {
    int32_t state;
    HeapBlock* block;  // null when empty
};

struct Heap {
    uint32_t size;  // bytes of heap memory
    int32_t free_blocks;
    int32_t moveable_blocks;
    int32_t locked_blocks;
    int32_t system_blocks;
    int32_t handle_count;
    // Sums of the payload sizes of the blocks of each kind.
    uint32_t free_size;
    uint32_t moveable_size;
    uint32_t locked_size;
    uint32_t system_size;
    HeapHandle* handles;
    unsigned char* memory;
};

// All return 1 on success and 0 on failure.

// An empty heap over size + size / 1024 bytes (at least one block header's
// worth, and within 32 bits); leaves nothing allocated on failure.
int heap_init(Heap* heap, uint32_t size);
// 0 for a heap that is not set up.
int heap_exit(Heap* heap);
// no_system_memory 1 forbids system memory; any other value counts as 0.
int heap_allocate(Heap* heap, int* handle, int size, int no_system_memory);
int heap_deallocate(Heap* heap, int* handle);
int heap_lock(Heap* heap, int handle, void** data);
int heap_unlock(Heap* heap, int handle);
int heap_validate(Heap* heap);
// Writes the statistics text (under 400 characters) into buffer.
int heap_stats(Heap* heap, char* buffer);
int heap_find_free_block(Heap* heap, int size, HeapBlock** block, int no_system_memory);
int heap_acquire_handle(Heap* heap, int* index);
