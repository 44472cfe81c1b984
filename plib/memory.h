// The program's allocator: three replaceable hooks (allocate, resize, free),
// by default a guarded block on the run-time heap with live statistics.
// Does not own the caches' handle heaps.
#pragma once

#include <cstddef>
#include <cstdint>

typedef void* (*MemMallocFunc)(uint32_t size);
typedef void* (*MemReallocFunc)(void* block, int32_t size);
typedef void (*MemFreeFunc)(void* block);

void* internal_malloc(uint32_t size);
void* mem_realloc(void* block, int32_t size);
void internal_free(void* block);
char* internal_strdup(const char* text);

// Ignored while the window system is initialised.
void mem_set_funcs(MemMallocFunc malloc_func, MemReallocFunc realloc_func, MemFreeFunc free_func);
void mem_print_stats();

void* mem_default_malloc(uint32_t size);
void* mem_default_realloc(void* block, int32_t size);
void mem_default_free(void* block);

// The guarded block layout under the default hooks: a size word (payload + 12)
// and the header guard before the payload, the footer guard right behind it.
// mem_prep_block writes all three into a raw block of total_size bytes and
// returns the payload; mem_check_block reports damaged guards of a block start.
void* mem_prep_block(void* block, uint32_t total_size);
void mem_check_block(void* block);
