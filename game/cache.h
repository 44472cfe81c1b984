// The keyed cache: items (files) read through the user's callbacks on a miss,
// kept in the cache's own handle heap within a byte budget, lent by key with
// lock and unlock; unlocked items may move or be evicted at any later lock.
// The Cache record belongs to its caller; the entries and the heap to it.
#pragma once

#include <cstdint>

#include "game/heap.h"

// The bytes an item needs: 0 and *size, or nonzero on failure.
typedef int CacheSizeProc(int key, int* size);
// Reads the item into a buffer of *size bytes: 0, or nonzero on failure.
typedef int CacheReadProc(int key, int* size, unsigned char* buffer);
// Stored for the user; the cache frees an item's memory with its heap block.
typedef void CacheFreeProc(void* data);

enum : uint32_t { kCacheEntryMarkedForRemoval = 0x01 };

// The handle a locker gives back to cache_unlock.
struct CacheEntry {
    int32_t key;
    int32_t size;  // what the size callback asked for, and what the heap gave
    void* data;    // valid only while locked
    int32_t lock_count;
    int32_t hits;  // locks that found the item present
    uint32_t flags;
    uint32_t last_use;
    int32_t heap_handle;
};

struct Cache {
    int32_t size;  // bytes of the items held
    int32_t max_size;
    int32_t entries_length;
    int32_t entries_capacity;
    uint32_t use_counter;
    CacheEntry** entries;  // sorted by key, ascending
    int32_t* keys;         // the entries' keys in the same order, in the entries' block
    CacheSizeProc* size_proc;
    CacheReadProc* read_proc;
    CacheFreeProc* free_proc;
    Heap heap;
};

// cache_create_list kinds.
enum {
    kCacheListAll = 0,
    kCacheListLocked = 1,
    kCacheListUnlocked = 2,
};

// All return 1 on success and 0 on failure; null arguments give 0.
int cache_init(Cache* cache, CacheSizeProc* size_proc, CacheReadProc* read_proc,
               CacheFreeProc* free_proc, int max_size);
int cache_exit(Cache* cache);
int cache_lock(Cache* cache, int key, void** data, CacheEntry** entry);
// Locks the key if present, else the fallback if present; else loads the key,
// and when that fails the fallback.
int cache_lock_either(Cache* cache, int key, int fallback_key, void** data, CacheEntry** entry);
int cache_unlock(Cache* cache, CacheEntry* entry);
int cache_query(Cache* cache, int key);
int cache_discard(Cache* cache, int key);
int cache_flush(Cache* cache);
int cache_size(Cache* cache, int* size);
// A new array of the platform allocator (NULL when there are no keys), in key order.
int cache_create_list(Cache* cache, int kind, int** keys, int* count);
int cache_destroy_list(int** keys);
int cache_stats(Cache* cache, char* buffer);
