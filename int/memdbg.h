// Checked allocators of the interpreter and its UI library: every call names
// its source and line, and a failed allocation ends the process with a report.
#pragma once

#include <cstddef>

typedef void* (*CheckedMallocFunc)(size_t size);
typedef void* (*CheckedReallocFunc)(void* block, size_t size);
typedef void (*CheckedFreeFunc)(void* block);
typedef void (*AllocatorErrorOutputFunc)(const char* text);

void setCheckedAllocators(CheckedMallocFunc malloc_func, CheckedReallocFunc realloc_func,
                          CheckedFreeFunc free_func);
void setAllocatorErrorOutput(AllocatorErrorOutputFunc func);

void* checkedMalloc(size_t size, const char* file, int line);
void* checkedCalloc(size_t count, size_t size, const char* file, int line);
void* checkedRealloc(void* block, size_t size, const char* file, int line);
char* checkedStrdup(const char* text, const char* file, int line);
void checkedFree(void* block, const char* file, int line);
