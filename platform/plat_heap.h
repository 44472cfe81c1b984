// The run-time heap as the rest of the program sees it. Tests can make it
// fail on demand (platform/plat_test.h).
#pragma once

#include <cstddef>

void* plat_heap_alloc(size_t size);
// size 0 frees the block and returns NULL.
void* plat_heap_realloc(void* block, size_t size);
void plat_heap_free(void* block);
