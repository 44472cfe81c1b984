/*
 * Passes allocation calls on to three replaceable functions, at first those of the platform heap,
 * and ends the process when one of them returns null. The report is formatted into one shared
 * static buffer and handed to a replaceable output function, so its text needs no heap block at
 * the moment the heap has failed.
 */
#include "int/memdbg.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/plat_heap.h"

namespace {

// Room for the longest report: the allocation text with a 64-bit size in
// decimal and hexadecimal, a source path of 260 characters and any line.
constexpr size_t kMessageBufferSize = 512;

void default_error_output(const char* text) { std::printf("%s", text); }

CheckedMallocFunc g_malloc = plat_heap_alloc;
CheckedReallocFunc g_realloc = plat_heap_realloc;
CheckedFreeFunc g_free = plat_heap_free;
AllocatorErrorOutputFunc g_error_output = default_error_output;
char g_message[kMessageBufferSize];

int error_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Gives the number of characters handed over, not the full length: a text of 600 characters is cut
// to 511 and returns 511. With no output function set, nothing is formatted and the result is 0.
int error_printf(const char* format, ...) {
    if (g_error_output == nullptr) return 0;
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(g_message, sizeof g_message, format, args);
    va_end(args);
    if (length < 0) return 0;
    g_error_output(g_message);
    return static_cast<size_t>(length) < sizeof g_message ? length
                                                          : static_cast<int>(sizeof g_message - 1);
}

[[noreturn]] void fatal_allocation(const char* operation, size_t size, const char* file, int line) {
    error_printf("%s: Error allocating block of size %zu (%zx), %s %d\n", operation, size, size,
                 file, line);
    std::exit(1);
}

}  // namespace

// A block is released by whatever free function is set at that moment, so a change while blocks
// are still out needs functions that accept each other's blocks.
void setCheckedAllocators(CheckedMallocFunc malloc_func, CheckedReallocFunc realloc_func,
                          CheckedFreeFunc free_func) {
    g_malloc = malloc_func;
    g_realloc = realloc_func;
    g_free = free_func;
}

void setAllocatorErrorOutput(AllocatorErrorOutputFunc func) { g_error_output = func; }

void* checkedMalloc(size_t size, const char* file, int line) {
    void* block = g_malloc(size);
    if (block == nullptr) fatal_allocation("malloc", size, file, line);
    return block;
}

void* checkedCalloc(size_t count, size_t size, const char* file, int line) {
    // A product that wraps would hand out a block smaller than asked for.
    if (size != 0 && count > SIZE_MAX / size) fatal_allocation("calloc", SIZE_MAX, file, line);
    size_t total = count * size;
    void* block = g_malloc(total);
    if (block == nullptr) fatal_allocation("calloc", total, file, line);
    std::memset(block, 0, total);
    return block;
}

// A null result counts as failure even for size 0, which ends the process if the installed
// function answers that size with null.
void* checkedRealloc(void* block, size_t size, const char* file, int line) {
    void* moved = g_realloc(block, size);
    if (moved == nullptr) fatal_allocation("realloc", size, file, line);
    return moved;
}

char* checkedStrdup(const char* text, const char* file, int line) {
    if (text == nullptr) return nullptr;
    size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(g_malloc(size));
    if (copy == nullptr) fatal_allocation("strdup", size, file, line);
    std::memcpy(copy, text, size);
    return copy;
}

// Null is fatal here although checkedStrdup passes null through, so a copy that may be null must
// be tested first.
void checkedFree(void* block, const char* file, int line) {
    if (block == nullptr) {
        error_printf("free: free of a null ptr, %s %d\n", file, line);
        std::exit(1);
    }
    g_free(block);
}
