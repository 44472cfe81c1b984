// The game's hook-up of memory allocation: makes the platform allocator serve
// the keyed arrays, the file layer and the interpreter's checked wrappers, and
// offers checked allocation under the game's own name. Owns no memory.
#pragma once

#include <cstddef>

// Always 0.
int gmemory_init();

// The interpreter's checked allocation: a failure ends the program with a report.
void* gmemory_malloc(size_t size);
void* gmemory_realloc(void* block, size_t size);
void gmemory_free(void* block);
char* gmemory_strdup(const char* text);
