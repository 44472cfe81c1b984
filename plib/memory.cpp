#include "plib/memory.h"

#include <cstring>

#include "platform/plat_heap.h"
#include "plib/debug.h"
#include "plib/zeb/win.h"

namespace {

constexpr uint32_t kMemHeaderGuard = 0xFEEDFACE;
constexpr uint32_t kMemFooterGuard = 0xBEEFCAFE;
// Size word and header guard before the payload, footer guard behind it.
constexpr uint32_t kMemHeaderSize = 8;
constexpr uint32_t kMemOverhead = 12;
constexpr const char* kMemSourceName = "memory.cpp";

MemMallocFunc g_malloc_func = mem_default_malloc;
MemReallocFunc g_realloc_func = mem_default_realloc;
MemFreeFunc g_free_func = mem_default_free;

int32_t g_blocks_in_use = 0;
int32_t g_max_blocks_in_use = 0;
uint32_t g_bytes_in_use = 0;
uint32_t g_max_bytes_in_use = 0;

// The guard words sit at any byte offset (the footer directly behind an
// arbitrary payload), so they are only ever copied, never dereferenced.
uint32_t read_word(const unsigned char* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void write_word(unsigned char* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }

// A payload of size bytes with its overhead, or false when the total would not
// fit in the size word.
bool total_for(uint32_t size, uint32_t* total) {
    if (size > UINT32_MAX - kMemOverhead) return false;
    *total = size + kMemOverhead;
    return true;
}

void count_block_added() {
    ++g_blocks_in_use;
    if (g_blocks_in_use > g_max_blocks_in_use) g_max_blocks_in_use = g_blocks_in_use;
}

void count_bytes_added(uint32_t total) {
    g_bytes_in_use += total;
    if (g_bytes_in_use > g_max_bytes_in_use) g_max_bytes_in_use = g_bytes_in_use;
}

unsigned char* block_start_of(void* payload) {
    return static_cast<unsigned char*>(payload) - kMemHeaderSize;
}

}  // namespace

void* internal_malloc(uint32_t size) { return g_malloc_func(size); }

void* mem_realloc(void* block, int32_t size) { return g_realloc_func(block, size); }

void internal_free(void* block) { g_free_func(block); }

char* internal_strdup(const char* text) {
    if (text == nullptr) return nullptr;
    size_t length = std::strlen(text);
    if (length >= UINT32_MAX - 1) return nullptr;
    // The default hooks answer a request for 0 bytes with NULL, and an empty
    // string would need only its terminator: ask for 2.
    uint32_t size = length == 0 ? 2 : static_cast<uint32_t>(length + 1);
    char* copy = static_cast<char*>(g_malloc_func(size));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, length + 1);
    return copy;
}

void mem_set_funcs(MemMallocFunc malloc_func, MemReallocFunc realloc_func, MemFreeFunc free_func) {
    // Blocks handed out by one set of hooks must go back to the same set, and
    // the window system holds blocks for as long as it runs.
    if (win_active()) return;
    g_malloc_func = malloc_func;
    g_realloc_func = realloc_func;
    g_free_func = free_func;
}

void mem_print_stats() {
    if (g_malloc_func != mem_default_malloc) return;
    debug_printf("Current memory allocated: %6d blocks, %9u bytes total\n", g_blocks_in_use,
                 g_bytes_in_use);
    debug_printf("Max memory allocated:     %6d blocks, %9u bytes total\n", g_max_blocks_in_use,
                 g_max_bytes_in_use);
}

void* mem_prep_block(void* block, uint32_t total_size) {
    unsigned char* start = static_cast<unsigned char*>(block);
    write_word(start, total_size);
    write_word(start + 4, kMemHeaderGuard);
    write_word(start + total_size - 4, kMemFooterGuard);
    return start + kMemHeaderSize;
}

void mem_check_block(void* block) {
    const unsigned char* start = static_cast<const unsigned char*>(block);
    uint32_t total = read_word(start);
    if (read_word(start + 4) != kMemHeaderGuard || total < kMemOverhead) {
        debug_printf("Memory header stomped.\n");
    }
    // A size word too small to be ours points the footer at the header or
    // before the block; it tells us nothing about where the footer is.
    if (total < kMemOverhead) return;
    if (read_word(start + total - 4) != kMemFooterGuard) {
        debug_printf("Memory footer stomped.\n");
    }
}

void* mem_default_malloc(uint32_t size) {
    uint32_t total;
    if (size == 0 || !total_for(size, &total)) return nullptr;
    void* block = plat_heap_alloc(total);
    if (block == nullptr) return nullptr;
    count_block_added();
    count_bytes_added(total);
    return mem_prep_block(block, total);
}

void* mem_default_realloc(void* block, int32_t size) {
    if (block == nullptr) {
        if (size < 0) return nullptr;
        return g_malloc_func(static_cast<uint32_t>(size));
    }

    unsigned char* start = block_start_of(block);
    uint32_t old_total = read_word(start);
    g_bytes_in_use -= old_total;
    mem_check_block(start);

    if (size == 0) {
        plat_heap_free(start);
        --g_blocks_in_use;
        return nullptr;
    }

    uint32_t new_total = 0;
    void* moved = nullptr;
    if (size > 0 && total_for(static_cast<uint32_t>(size), &new_total)) {
        moved = plat_heap_realloc(start, new_total);
    }
    if (moved == nullptr) {
        g_bytes_in_use += old_total;
        debug_printf("(%s,%u): ", kMemSourceName, static_cast<unsigned>(__LINE__));
        debug_printf("Realloc failure.\n");
        return nullptr;
    }
    count_bytes_added(new_total);
    return mem_prep_block(moved, new_total);
}

void mem_default_free(void* block) {
    if (block == nullptr) return;
    unsigned char* start = block_start_of(block);
    mem_check_block(start);
    g_bytes_in_use -= read_word(start);
    plat_heap_free(start);
    --g_blocks_in_use;
}
