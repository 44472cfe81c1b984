// Keyed arrays: growable arrays of entries sorted by a case-insensitive string
// key, each with a fixed-size value copied into storage the array owns, and
// their compact binary file form. The allocation hooks are shared by every array.
#pragma once

#include <cstdint>

#include "platform/plat_file.h"

enum : uint32_t { kAssocMagic = 0xFEBAFEBA };

// A saved key is preceded by a one-byte length.
enum { kAssocMaxKeyLength = 255 };

// Reads one value that the matching save hook wrote; 0 on success.
typedef int (*AssocLoadFunc)(PlatFile* file, void* value, uint32_t value_size, void* user);
// Writes one value; 0 on success.
typedef int (*AssocSaveFunc)(PlatFile* file, const void* value, uint32_t value_size, void* user);
// The three slots after the load and save hooks are carried but never called.
typedef int (*AssocUnusedFunc)();

struct AssocFuncs {
    AssocLoadFunc load_func;
    AssocSaveFunc save_func;
    AssocUnusedFunc unused[3];
};

struct AssocPair {
    char* key;
    void* value;  // value-size bytes, or NULL
};

struct AssocArray {
    uint32_t magic;  // kAssocMagic while initialised
    int32_t count;
    int32_t capacity;
    uint32_t value_size;
    AssocFuncs funcs;
    AssocPair* entries;  // slots entries, the first count sorted by key
    // Slots held: the capacity, except after a load, where a file's capacity
    // is only reserved as entries fill it (a file can ask for far more than
    // it holds).
    int32_t slots;
};

typedef void* (*AssocMallocFunc)(uint32_t size);
typedef void* (*AssocReallocFunc)(void* block, int32_t size);
typedef void (*AssocFreeFunc)(void* block);

// All return 0 on success and -1 on failure unless said otherwise; every
// operation but assoc_init fails on an array that is not initialised.
int assoc_init(AssocArray* array, int capacity, uint32_t value_size, const AssocFuncs* funcs);
int assoc_resize(AssocArray* array, int capacity);
int assoc_free(AssocArray* array);
// 0 with the entry's index, or -1 with the index where the key would go.
int assoc_search(AssocArray* array, const char* key, int* index);
// The entry's index or -1.
int assoc_find(AssocArray* array, const char* key);
int assoc_insert(AssocArray* array, const char* key, const void* value);
int assoc_delete(AssocArray* array, const char* key);
// On failure the destination is left uninitialised (nothing to free).
int assoc_copy(AssocArray* dst, AssocArray* src);
// The next key from previous + 1 (or from the prefix's place when previous
// is -1) that is the prefix itself or the prefix followed by " (", " [" or
// "/TL"; -1 when there is none.
int assoc_find_prefix(AssocArray* array, const char* prefix, int previous);

// The file form: big-endian count, capacity, value size and a reserved word,
// then per entry a one-byte key length, the key and the value. The file's
// value size must match the array's. A failed load leaves the array empty.
int assoc_load(PlatFile* file, AssocArray* array, void* user);
// Fails before writing anything when a key is longer than kAssocMaxKeyLength.
// An entry stored without a value is written as value-size zero bytes.
int assoc_save(PlatFile* file, AssocArray* array, void* user);

// A null hook installs the run-time heap's three functions instead.
void assoc_register_mem(AssocMallocFunc malloc_func, AssocReallocFunc realloc_func,
                        AssocFreeFunc free_func);
void* assoc_default_malloc(uint32_t size);
void* assoc_default_realloc(void* block, int32_t size);
void assoc_default_free(void* block);
