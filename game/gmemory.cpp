#include "game/gmemory.h"

#include <cstdint>

#include "int/memdbg.h"
#include "plib/assoc.h"
#include "plib/db.h"
#include "plib/memory.h"

namespace {

constexpr const char* kSourceName = "gmemory";

// The platform allocator counts sizes in 32 bits; larger requests fail rather
// than wrap to a small block. It also answers 0 bytes with NULL, which the
// checked wrappers would take for running out of memory and end the process:
// an empty request gets the smallest real block instead.
void* malloc_forward(size_t size) {
    if (size > UINT32_MAX) return nullptr;
    return internal_malloc(size == 0 ? 1u : static_cast<uint32_t>(size));
}

void* realloc_forward(void* block, size_t size) {
    if (size > INT32_MAX) return nullptr;
    return mem_realloc(block, size == 0 ? 1 : static_cast<int32_t>(size));
}

void free_forward(void* block) { internal_free(block); }

}  // namespace

int gmemory_init() {
    assoc_register_mem(internal_malloc, mem_realloc, internal_free);
    db_register_mem(malloc_forward, internal_strdup, internal_free);
    setCheckedAllocators(malloc_forward, realloc_forward, free_forward);
    return 0;
}

void* gmemory_malloc(size_t size) { return checkedMalloc(size, kSourceName, 22); }

void* gmemory_realloc(void* block, size_t size) {
    return checkedRealloc(block, size, kSourceName, 26);
}

void gmemory_free(void* block) { checkedFree(block, kSourceName, 30); }

char* gmemory_strdup(const char* text) { return checkedStrdup(text, kSourceName, 34); }
