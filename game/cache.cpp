#include "game/cache.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "int/sound.h"
#include "plib/memory.h"

namespace {

constexpr int kInitialEntries = 100;
constexpr int kEntryGrowth = 50;
// A flush leaves at most this many spare slots.
constexpr int kSpareEntries = 50;
constexpr int kMaxAllocationTries = 10;

enum { kFound = 2, kAbsent = 3 };

bool ready(const Cache* cache) { return cache != nullptr && cache->entries != nullptr; }

// kFound with the key's index, or kAbsent with the index where it belongs.
int cache_find(const Cache* cache, int key, int* index) {
    int low = 0;
    int high = cache->entries_length;
    while (low < high) {
        int mid = low + (high - low) / 2;
        int at = cache->keys[mid];
        if (at == key) {
            *index = mid;
            return kFound;
        }
        if (at < key) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    *index = low;
    return kAbsent;
}

// The entry pointers and, behind them, their keys share one block, so that
// a search reads keys that lie together.
bool set_capacity(Cache* cache, int capacity) {
    uint64_t bytes = uint64_t(capacity) * (sizeof(CacheEntry*) + sizeof(int32_t));
    if (bytes > UINT32_MAX) return false;
    auto* block = static_cast<unsigned char*>(internal_malloc(uint32_t(bytes)));
    if (block == nullptr) return false;
    auto* entries = reinterpret_cast<CacheEntry**>(block);
    auto* keys = reinterpret_cast<int32_t*>(block + size_t(capacity) * sizeof(CacheEntry*));
    if (cache->entries != nullptr) {
        std::copy(cache->entries, cache->entries + cache->entries_length, entries);
        std::copy(cache->keys, cache->keys + cache->entries_length, keys);
        internal_free(cache->entries);
    }
    cache->entries = entries;
    cache->keys = keys;
    cache->entries_capacity = capacity;
    return true;
}

// Frees the entry at index and its block, and closes the gap.
void remove_at(Cache* cache, int index) {
    CacheEntry* entry = cache->entries[index];
    heap_deallocate(&cache->heap, &entry->heap_handle);
    cache->size -= entry->size;
    internal_free(entry);
    std::copy(cache->entries + index + 1, cache->entries + cache->entries_length,
              cache->entries + index);
    std::copy(cache->keys + index + 1, cache->keys + cache->entries_length, cache->keys + index);
    cache->entries_length -= 1;
}

// Removes the marked entries; locked ones lose the mark and stay.
void cache_purge(Cache* cache) {
    for (int i = cache->entries_length - 1; i >= 0; --i) {
        CacheEntry* entry = cache->entries[i];
        if ((entry->flags & kCacheEntryMarkedForRemoval) == 0) continue;
        if (entry->lock_count > 0) {
            entry->flags &= ~kCacheEntryMarkedForRemoval;
        } else {
            remove_at(cache, i);
        }
    }
}

bool has_room(const Cache* cache, int64_t wanted) {
    return int64_t(cache->max_size) - cache->size >= wanted;
}

// Evicts unlocked items, rarely used and long idle ones first, until wanted
// bytes fit in the budget; a fifth of the bytes in use more is freed so that
// the next misses find room too.
bool cache_make_room(Cache* cache, int64_t wanted) {
    if (wanted > cache->max_size) return false;
    if (has_room(cache, wanted)) return true;

    std::vector<CacheEntry*> order(cache->entries, cache->entries + cache->entries_length);
    std::sort(order.begin(), order.end(), [](const CacheEntry* a, const CacheEntry* b) {
        bool a_locked = a->lock_count > 0;
        bool b_locked = b->lock_count > 0;
        if (a_locked != b_locked) return b_locked;
        if (a->hits != b->hits) return a->hits < b->hits;
        return a->last_use < b->last_use;
    });
    int64_t target = wanted + cache->size / 5;
    int64_t sum = 0;
    size_t last = order.size();
    for (size_t i = 0; i < order.size() && order[i]->lock_count == 0; ++i) {
        if (order[i]->size >= target) {
            order[i]->flags |= kCacheEntryMarkedForRemoval;
            last = 0;
            break;
        }
        sum += order[i]->size;
        if (sum >= target) {
            last = i + 1;
            break;
        }
    }
    for (size_t i = 0; i < last && i < order.size() && order[i]->lock_count == 0; ++i) {
        order[i]->flags |= kCacheEntryMarkedForRemoval;
    }
    cache_purge(cache);
    return has_room(cache, wanted);
}

bool allocate_block(Cache* cache, int size, int* handle) {
    int64_t wanted = size;
    if (heap_allocate(&cache->heap, handle, size, 1)) return true;
    for (int tries = 1; tries < kMaxAllocationTries; ++tries) {
        // Making more room than the item needs gives compaction the chance to
        // put it in one piece.
        wanted += size / 4;
        if (wanted >= cache->max_size || !cache_make_room(cache, wanted)) break;
        if (heap_allocate(&cache->heap, handle, size, 1)) return true;
    }
    cache_flush(cache);
    if (heap_allocate(&cache->heap, handle, size, 1)) return true;
    return heap_allocate(&cache->heap, handle, size, 0) != 0;
}

// Reads the item into a new entry; its size is what the size callback gave,
// whatever the read callback leaves behind.
CacheEntry* cache_fetch(Cache* cache, int key) {
    auto* entry = static_cast<CacheEntry*>(internal_malloc(sizeof(CacheEntry)));
    if (entry == nullptr) return nullptr;
    *entry = {};
    entry->key = key;
    entry->heap_handle = kHeapHandleEmpty;

    int size = 0;
    if (cache->size_proc(key, &size) != 0 || size <= 0 || !cache_make_room(cache, size) ||
        !allocate_block(cache, size, &entry->heap_handle)) {
        internal_free(entry);
        return nullptr;
    }

    bool read = false;
    void* data;
    if (heap_lock(&cache->heap, entry->heap_handle, &data)) {
        int reported = size;
        read = cache->read_proc(key, &reported, static_cast<unsigned char*>(data)) == 0;
        heap_unlock(&cache->heap, entry->heap_handle);
        soundContinueAll();
    }
    entry->size = size;

    int index;
    if (read && cache_find(cache, key, &index) == kAbsent &&
        (cache->entries_length < cache->entries_capacity - 1 ||
         set_capacity(cache, cache->entries_capacity + kEntryGrowth))) {
        std::copy_backward(cache->entries + index, cache->entries + cache->entries_length,
                           cache->entries + cache->entries_length + 1);
        std::copy_backward(cache->keys + index, cache->keys + cache->entries_length,
                           cache->keys + cache->entries_length + 1);
        cache->entries[index] = entry;
        cache->keys[index] = key;
        cache->entries_length += 1;
        cache->size += size;
        return entry;
    }
    heap_deallocate(&cache->heap, &entry->heap_handle);
    internal_free(entry);
    return nullptr;
}

// Gives every entry a stamp from 0 up in the order of their old stamps.
void renumber_stamps(Cache* cache) {
    std::vector<CacheEntry*> order(cache->entries, cache->entries + cache->entries_length);
    std::sort(order.begin(), order.end(),
              [](const CacheEntry* a, const CacheEntry* b) { return a->last_use < b->last_use; });
    for (size_t i = 0; i < order.size(); ++i) order[i]->last_use = uint32_t(i);
    cache->use_counter = uint32_t(order.size());
}

}  // namespace

int cache_init(Cache* cache, CacheSizeProc* size_proc, CacheReadProc* read_proc,
               CacheFreeProc* free_proc, int max_size) {
    if (cache == nullptr || size_proc == nullptr || read_proc == nullptr || free_proc == nullptr ||
        max_size <= 0) {
        return 0;
    }
    *cache = {};
    if (!heap_init(&cache->heap, uint32_t(max_size))) return 0;
    if (!set_capacity(cache, kInitialEntries)) {
        heap_exit(&cache->heap);
        *cache = {};
        return 0;
    }
    cache->max_size = max_size;
    cache->size_proc = size_proc;
    cache->read_proc = read_proc;
    cache->free_proc = free_proc;
    return 1;
}

int cache_exit(Cache* cache) {
    if (!ready(cache)) return 0;
    for (int i = 0; i < cache->entries_length; ++i) {
        CacheEntry* entry = cache->entries[i];
        if (entry->lock_count > 0) heap_unlock(&cache->heap, entry->heap_handle);
        heap_deallocate(&cache->heap, &entry->heap_handle);
        internal_free(entry);
    }
    internal_free(cache->entries);
    heap_exit(&cache->heap);
    *cache = {};
    return 1;
}

int cache_lock(Cache* cache, int key, void** data, CacheEntry** entry) {
    if (!ready(cache) || data == nullptr || entry == nullptr) return 0;
    *entry = nullptr;
    CacheEntry* found;
    int index;
    if (cache_find(cache, key, &index) == kFound) {
        found = cache->entries[index];
        found->hits += 1;
    } else {
        found = cache_fetch(cache, key);
        if (found == nullptr) return 0;
    }
    if (found->lock_count == 0 && !heap_lock(&cache->heap, found->heap_handle, &found->data)) {
        return 0;
    }
    found->lock_count += 1;
    cache->use_counter += 1;
    found->last_use = cache->use_counter;
    if (cache->use_counter == UINT32_MAX) renumber_stamps(cache);
    *data = found->data;
    *entry = found;
    return 1;
}

int cache_lock_either(Cache* cache, int key, int fallback_key, void** data, CacheEntry** entry) {
    if (!ready(cache) || data == nullptr || entry == nullptr) return 0;
    *entry = nullptr;
    if (cache_query(cache, key)) return cache_lock(cache, key, data, entry);
    if (cache_query(cache, fallback_key)) return cache_lock(cache, fallback_key, data, entry);
    if (cache_lock(cache, key, data, entry)) return 1;
    return cache_lock(cache, fallback_key, data, entry);
}

int cache_unlock(Cache* cache, CacheEntry* entry) {
    if (!ready(cache) || entry == nullptr || entry->lock_count <= 0) return 0;
    if (entry->lock_count == 1) {
        if (!heap_unlock(&cache->heap, entry->heap_handle)) return 0;
        entry->data = nullptr;
    }
    entry->lock_count -= 1;
    return 1;
}

int cache_query(Cache* cache, int key) {
    int index;
    return ready(cache) && cache_find(cache, key, &index) == kFound ? 1 : 0;
}

int cache_discard(Cache* cache, int key) {
    int index;
    if (!ready(cache) || cache_find(cache, key, &index) != kFound) return 0;
    if (cache->entries[index]->lock_count > 0) return 0;
    remove_at(cache, index);
    return 1;
}

int cache_flush(Cache* cache) {
    if (!ready(cache)) return 0;
    for (int i = 0; i < cache->entries_length; ++i) {
        cache->entries[i]->flags |= kCacheEntryMarkedForRemoval;
    }
    cache_purge(cache);
    // A failed shrink keeps the larger array, which still serves.
    if (cache->entries_capacity - cache->entries_length > kSpareEntries) {
        set_capacity(cache, cache->entries_length + kSpareEntries);
    }
    return 1;
}

int cache_size(Cache* cache, int* size) {
    if (!ready(cache) || size == nullptr) return 0;
    *size = cache->size;
    return 1;
}

int cache_create_list(Cache* cache, int kind, int** keys, int* count) {
    if (!ready(cache) || keys == nullptr || count == nullptr) return 0;
    if (kind != kCacheListAll && kind != kCacheListLocked && kind != kCacheListUnlocked) return 0;
    auto wanted = [kind](const CacheEntry* e) {
        return kind == kCacheListAll || (kind == kCacheListLocked) == (e->lock_count > 0);
    };
    int n = 0;
    for (int i = 0; i < cache->entries_length; ++i) n += wanted(cache->entries[i]) ? 1 : 0;
    *keys = nullptr;
    *count = 0;
    if (n == 0) return 1;
    auto* list = static_cast<int*>(internal_malloc(uint32_t(n) * sizeof(int)));
    if (list == nullptr) return 0;
    int at = 0;
    for (int i = 0; i < cache->entries_length; ++i) {
        if (wanted(cache->entries[i])) list[at++] = cache->entries[i]->key;
    }
    *keys = list;
    *count = n;
    return 1;
}

int cache_destroy_list(int** keys) {
    if (keys == nullptr) return 0;
    if (*keys != nullptr) internal_free(*keys);
    *keys = nullptr;
    return 1;
}

int cache_stats(Cache* cache, char* buffer) {
    if (cache == nullptr || buffer == nullptr) return 0;
    std::sprintf(buffer, "Cache stats are disabled.%s", "\n");
    return 1;
}
