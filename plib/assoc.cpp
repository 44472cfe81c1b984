/*
 * Keeps a sorted array of key/value pairs whose keys compare without regard to ASCII case, and
 * moves it to and from a big-endian file. Lookup, insertion, deletion and prefix walks all start
 * from one binary search, so strict ascending order without duplicates must hold after every
 * change. The array owns its copies of keys and values, taken and released through three
 * replaceable memory hooks. An array must pass assoc_init before any other call accepts it, except
 * as the target of assoc_copy. Its count never exceeds the reserved slots, while its capacity may
 * promise more slots than are reserved.
 */
#include "plib/assoc.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/plat_heap.h"

namespace {

// Blocks are released through whichever hook is set at that moment, not the one that made them, so
// change the hooks only while no array holds memory.
AssocMallocFunc g_malloc = assoc_default_malloc;
AssocReallocFunc g_realloc = assoc_default_realloc;
AssocFreeFunc g_free = assoc_default_free;

// The hooks take a signed 32-bit size, so the slot array must stay below it.
constexpr int32_t kMaxSlots = static_cast<int32_t>(INT32_MAX / sizeof(AssocPair));

// The four words at the start of a saved array, 16 bytes in the file. They are read and written
// one at a time, so the struct's layout in memory does not matter.
struct AssocHeader {
    int32_t count;
    int32_t capacity;
    int32_t value_size;
    int32_t reserved;
};

// Folding goes to lower case, and that is part of the sort order: '_' (0x5F) comes before 'a'
// (0x61) but would come after 'A' (0x41). Folding upwards instead would make assoc_load refuse
// some files saved in the present order. Bytes outside A to Z stay as they are, whatever the
// locale.
unsigned fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Compares as unsigned bytes and answers -1, 0 or 1. The terminator is the lowest byte, so "gun"
// sorts before "gun (1)"; assoc_find_prefix relies on a key coming before its longer forms.
int compare_keys(const char* a, const char* b) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    for (;; ++p, ++q) {
        unsigned x = fold(*p);
        unsigned y = fold(*q);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

bool has_prefix(const char* key, const char* prefix, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        unsigned char k = static_cast<unsigned char>(key[i]);
        if (fold(k) != fold(static_cast<unsigned char>(prefix[i]))) return false;
        // Both strings have ended here, so going on would read past the key's terminator.
        if (k == 0) return false;
    }
    return true;
}

// assoc_init clears the mark first and sets it last, and assoc_free wipes it, so an array that
// failed to start or was freed is refused by the public calls.
bool is_live(const AssocArray* array) { return array != nullptr && array->magic == kAssocMagic; }

void* alloc_bytes(size_t size) {
    // The hook takes 32 bits; a larger size would be cut by the cast and give a block that is too
    // small.
    if (size > UINT32_MAX) return nullptr;
    return g_malloc(static_cast<uint32_t>(size));
}

// Empties the array but leaves its mark, value size and hooks, so assoc_load can fill it again.
// Only entries below count are visited; slots above it may hold stale or unset pointers.
void free_entries(AssocArray* array) {
    if (array->entries != nullptr) {
        for (int32_t i = 0; i < array->count; ++i) {
            g_free(array->entries[i].key);
            if (array->entries[i].value != nullptr) g_free(array->entries[i].value);
        }
        g_free(array->entries);
    }
    array->entries = nullptr;
    array->count = 0;
    array->capacity = 0;
    array->slots = 0;
}

// Reallocates the slot array to hold exactly `slots` entries (at least the count).
int set_slots(AssocArray* array, int32_t slots) {
    // Zero slots means no block at all, so the realloc hook is never asked for a size of zero.
    if (slots == 0) {
        if (array->entries != nullptr) g_free(array->entries);
        array->entries = nullptr;
        array->slots = 0;
        return 0;
    }
    size_t bytes = static_cast<size_t>(slots) * sizeof(AssocPair);
    void* block = array->entries == nullptr
                      ? alloc_bytes(bytes)
                      : g_realloc(array->entries, static_cast<int32_t>(bytes));
    // On failure the fields still describe the old block, which relies on the hook leaving that
    // block intact, as realloc does.
    if (block == nullptr) return -1;
    array->entries = static_cast<AssocPair*>(block);
    array->slots = slots;
    return 0;
}

// Most significant byte first: 00 00 01 02 gives 258. The value is written only once all four
// bytes have arrived.
int assoc_read_i32_be(PlatFile* file, int32_t* value) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        int c = plat_fgetc(file);
        if (c == EOF) return -1;
        v = (v << 8) | static_cast<uint32_t>(c & 0xFF);
    }
    *value = static_cast<int32_t>(v);
    return 0;
}

int assoc_write_i32_be(PlatFile* file, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (plat_fputc(static_cast<int>((v >> shift) & 0xFF), file) == EOF) return -1;
    }
    return 0;
}

int assoc_read_header(PlatFile* file, AssocHeader* header) {
    if (assoc_read_i32_be(file, &header->count) != 0) return -1;
    if (assoc_read_i32_be(file, &header->capacity) != 0) return -1;
    if (assoc_read_i32_be(file, &header->value_size) != 0) return -1;
    if (assoc_read_i32_be(file, &header->reserved) != 0) return -1;
    return 0;
}

int assoc_write_header(PlatFile* file, const AssocArray* array) {
    if (assoc_write_i32_be(file, array->count) != 0) return -1;
    if (assoc_write_i32_be(file, array->capacity) != 0) return -1;
    if (assoc_write_i32_be(file, static_cast<int32_t>(array->value_size)) != 0) return -1;
    // The reserved word carries nothing; a fixed value keeps saved files stable.
    if (assoc_write_i32_be(file, 0) != 0) return -1;
    return 0;
}

// The bytes left between the file position and its end, or -1 when the file
// cannot say.
long bytes_left(PlatFile* file) {
    long length = plat_filelength(file);
    long at = plat_ftell(file);
    if (length < 0 || at < 0 || at > length) return -1;
    return length - at;
}

// Refuses headers whose numbers do not fit this array or the file.
bool header_fits(const AssocHeader& h, const AssocArray* array, long left) {
    if (h.count < 0 || h.capacity < 0 || h.count > h.capacity) return false;
    if (h.capacity > kMaxSlots) return false;
    // The value size must match the one given to assoc_init, since callers read the stored values
    // by that size.
    if (static_cast<uint32_t>(h.value_size) != array->value_size) return false;
    if (left >= 0) {
        // Each entry needs its length byte, and without a load hook its raw value.
        uint64_t per_entry = 1;
        if (array->funcs.load_func == nullptr) per_entry += array->value_size;
        // A false count is caught here before any memory is reserved: 1000 entries with raw 8-byte
        // values need at least 9000 bytes. The product is taken in 64 bits so that it cannot wrap.
        if (static_cast<uint64_t>(h.count) * per_entry > static_cast<uint64_t>(left)) return false;
    }
    return true;
}

int load_entries(PlatFile* file, AssocArray* array, const AssocHeader& h, void* user) {
    // The stored capacity is kept (and saved again) but only the entries the
    // file holds are reserved; inserting grows the slots towards it.
    array->capacity = h.capacity;
    if (h.count == 0) return 0;
    if (set_slots(array, h.count) != 0) return -1;
    // Null values let free_entries release an entry whose key was stored but whose value could not
    // be allocated.
    std::memset(array->entries, 0, static_cast<size_t>(h.count) * sizeof(AssocPair));

    for (int32_t i = 0; i < h.count; ++i) {
        int length = plat_fgetc(file);
        if (length == EOF) return -1;
        char* key = static_cast<char*>(alloc_bytes(static_cast<size_t>(length) + 1));
        if (key == nullptr) return -1;
        // An empty key is valid and skips the read, because fread answers 0 for an item of size
        // zero.
        if (length > 0 && plat_fread(key, static_cast<size_t>(length), 1, file) != 1) {
            g_free(key);
            return -1;
        }
        key[length] = 0;
        // A stored key holds no zero byte and keys arrive in strictly
        // ascending order; anything else would break every later search.
        if (std::memchr(key, 0, static_cast<size_t>(length)) != nullptr ||
            (i > 0 && compare_keys(array->entries[i - 1].key, key) >= 0)) {
            g_free(key);
            return -1;
        }
        array->entries[i].key = key;
        // The entry counts as soon as its key is in place, so that the caller's free_entries
        // releases it if a later step fails.
        array->count = i + 1;

        if (array->value_size != 0) {
            void* value = alloc_bytes(array->value_size);
            if (value == nullptr) return -1;
            // The value is attached before it is filled, so a failed read leaves it to
            // free_entries as well.
            array->entries[i].value = value;
            if (array->funcs.load_func != nullptr) {
                if (array->funcs.load_func(file, value, array->value_size, user) != 0) return -1;
            } else if (plat_fread(value, array->value_size, 1, file) != 1) {
                return -1;
            }
        }
    }
    return 0;
}

}  // namespace

void* assoc_default_malloc(uint32_t size) { return plat_heap_alloc(size); }

void* assoc_default_realloc(void* block, int32_t size) {
    // A negative size would turn into a huge one in the cast to size_t.
    if (size < 0) return nullptr;
    return plat_heap_realloc(block, static_cast<size_t>(size));
}

void assoc_default_free(void* block) { plat_heap_free(block); }

void assoc_register_mem(AssocMallocFunc malloc_func, AssocReallocFunc realloc_func,
                        AssocFreeFunc free_func) {
    // The hooks change as a set: one null argument restores all three defaults, so custom and
    // default functions never mix.
    if (malloc_func == nullptr || realloc_func == nullptr || free_func == nullptr) {
        g_malloc = assoc_default_malloc;
        g_realloc = assoc_default_realloc;
        g_free = assoc_default_free;
        return;
    }
    g_malloc = malloc_func;
    g_realloc = realloc_func;
    g_free = free_func;
}

// Overwrites every field without releasing anything, so an array that still holds entries must go
// through assoc_free first. The capacity is reserved in full here.
int assoc_init(AssocArray* array, int capacity, uint32_t value_size, const AssocFuncs* funcs) {
    if (array == nullptr) return -1;
    array->magic = 0;
    array->count = 0;
    array->capacity = capacity;
    array->value_size = value_size;
    if (funcs != nullptr) {
        array->funcs = *funcs;
    } else {
        array->funcs = AssocFuncs{};
    }
    array->entries = nullptr;
    array->slots = 0;
    if (capacity < 0 || capacity > kMaxSlots) return -1;
    if (set_slots(array, capacity) != 0) return -1;
    array->magic = kAssocMagic;
    return 0;
}

int assoc_resize(AssocArray* array, int capacity) {
    if (!is_live(array)) return -1;
    // Going below count would cut off live entries, so the call refuses it.
    if (capacity < array->count || capacity > kMaxSlots) return -1;
    if (set_slots(array, capacity) != 0) return -1;
    array->capacity = capacity;
    return 0;
}

int assoc_free(AssocArray* array) {
    if (!is_live(array)) return -1;
    free_entries(array);
    // Wiping the mark makes a second assoc_free answer -1 instead of releasing the blocks again.
    std::memset(static_cast<void*>(array), 0, sizeof *array);
    return 0;
}

// Answers 0 with the key's index, or -1 with the index where it would have to be inserted. With a
// null key or an array that is not live, index is left unwritten.
int assoc_search(AssocArray* array, const char* key, int* index) {
    if (!is_live(array) || key == nullptr) return -1;
    int at = 0;
    if (array->count == 0) {
        if (index != nullptr) *index = 0;
        return -1;
    }
    int lo = 0;
    int hi = array->count - 1;
    int mid = 0;
    int cmp = 0;
    while (hi >= lo) {
        mid = (lo + hi) >> 1;
        cmp = compare_keys(key, array->entries[mid].key);
        if (cmp == 0) break;
        if (cmp < 0) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    if (cmp == 0) {
        if (index != nullptr) *index = mid;
        return 0;
    }
    // The last probe lies next to the gap. Among "a", "c", "e", a search for "b" probes 1, then 0,
    // and ends above it, giving 0 + 1 = 1; "d" probes 1, then 2, and ends below it, giving 2.
    at = cmp < 0 ? mid : mid + 1;
    if (index != nullptr) *index = at;
    return -1;
}

int assoc_find(AssocArray* array, const char* key) {
    int index = 0;
    if (assoc_search(array, key, &index) != 0) return -1;
    return index;
}

// Copies the key and the value's bytes; a key already present, in any letter case, is refused and
// its value stays. A null value is stored as null.
int assoc_insert(AssocArray* array, const char* key, const void* value) {
    if (!is_live(array) || key == nullptr) return -1;
    int index = 0;
    if (assoc_search(array, key, &index) == 0) return -1;
    // Growth comes first, so the shift below has a free slot. With 3 slots loaded and a capacity
    // of 100, the slots go 3, 8, 18, 38, 78, 100; after that the capacity itself grows, to 202.
    if (array->count == array->slots) {
        if (array->slots < array->capacity) {
            // A loaded capacity: reserve it step by step as entries come.
            int64_t grown = 2 * static_cast<int64_t>(array->slots) + 2;
            if (set_slots(array, static_cast<int32_t>(std::min<int64_t>(grown, array->capacity))) !=
                0) {
                return -1;
            }
        } else {
            int64_t grown = 2 * static_cast<int64_t>(array->capacity) + 2;
            if (grown > kMaxSlots) return -1;
            if (assoc_resize(array, static_cast<int>(grown)) != 0) return -1;
        }
    }

    size_t length = std::strlen(key);
    char* key_copy = static_cast<char*>(alloc_bytes(length + 1));
    if (key_copy == nullptr) return -1;
    std::memcpy(key_copy, key, length + 1);

    void* value_copy = nullptr;
    if (value != nullptr && array->value_size != 0) {
        value_copy = alloc_bytes(array->value_size);
        if (value_copy == nullptr) {
            g_free(key_copy);
            return -1;
        }
        std::memcpy(value_copy, value, array->value_size);
    }

    // Everything that can fail is done by now, so a failed insert leaves the entries as they were.
    std::memmove(&array->entries[index + 1], &array->entries[index],
                 static_cast<size_t>(array->count - index) * sizeof(AssocPair));
    array->entries[index].key = key_copy;
    array->entries[index].value = value_copy;
    array->count++;
    return 0;
}

int assoc_delete(AssocArray* array, const char* key) {
    int index = 0;
    if (assoc_search(array, key, &index) != 0) return -1;
    g_free(array->entries[index].key);
    if (array->entries[index].value != nullptr) g_free(array->entries[index].value);
    // Lowered before the move so that count - index is the number of entries behind the gap:
    // deleting index 1 of 5 moves 3. The slots stay reserved.
    array->count--;
    std::memmove(&array->entries[index], &array->entries[index + 1],
                 static_cast<size_t>(array->count - index) * sizeof(AssocPair));
    return 0;
}

// Values are copied byte by byte, so pointers inside them end up shared by both arrays. Whatever
// dst held before is overwritten, not released.
int assoc_copy(AssocArray* dst, AssocArray* src) {
    if (!is_live(src) || dst == nullptr || dst == src) return -1;
    if (assoc_init(dst, src->count, src->value_size, &src->funcs) != 0) return -1;
    // The copy keeps the capacity, reserved as for a loaded array.
    dst->capacity = src->capacity;
    for (int32_t i = 0; i < src->count; ++i) {
        if (assoc_insert(dst, src->entries[i].key, src->entries[i].value) != 0) {
            assoc_free(dst);
            return -1;
        }
    }
    return 0;
}

// Walks the variants of a name: pass -1 first, then the last answer. With "gun", "gun (1)",
// "gun/TL5" and "gunner", the prefix "gun" gives 0, 1, 2 and then -1. Only one entry is tested per
// call, so the first one that does not fit ends the walk.
int assoc_find_prefix(AssocArray* array, const char* prefix, int previous) {
    if (!is_live(array) || prefix == nullptr) return -1;
    int index = 0;
    if (previous == -1) {
        // The result is ignored on purpose: an exact match and a miss both leave index at the
        // first key not below the prefix.
        assoc_search(array, prefix, &index);
    } else {
        if (previous < -1) return -1;
        index = previous + 1;
    }
    if (index >= array->count) return -1;

    const char* key = array->entries[index].key;
    size_t length = std::strlen(prefix);
    if (!has_prefix(key, prefix, length)) return -1;
    const char* rest = key + length;
    if (rest[0] == 0) return index;
    if (rest[0] == ' ' && (rest[1] == '(' || rest[1] == '[')) return index;
    if (rest[0] == '/' && rest[1] == 'T' && rest[2] == 'L') return index;
    return -1;
}

// The old entries go before the file is read, so any failure leaves a live but empty array.
int assoc_load(PlatFile* file, AssocArray* array, void* user) {
    if (!is_live(array) || file == nullptr) return -1;
    free_entries(array);

    AssocHeader header{};
    // The header is read before bytes_left runs, so the check counts only the bytes behind it.
    if (assoc_read_header(file, &header) != 0 || !header_fits(header, array, bytes_left(file))) {
        return -1;
    }
    if (header.capacity == 0) return 0;
    if (load_entries(file, array, header, user) != 0) {
        free_entries(array);
        return -1;
    }
    return 0;
}

// Each entry is a length byte, the key without its terminator, then the value, if values have a
// size. A write that fails midway leaves a partial record in the file.
int assoc_save(PlatFile* file, AssocArray* array, void* user) {
    if (!is_live(array) || file == nullptr) return -1;
    // The length byte cannot hold a longer key: refuse before anything is written.
    for (int32_t i = 0; i < array->count; ++i) {
        if (std::strlen(array->entries[i].key) > kAssocMaxKeyLength) return -1;
    }
    if (assoc_write_header(file, array) != 0) return -1;

    std::vector<unsigned char> zeros;
    for (int32_t i = 0; i < array->count; ++i) {
        const AssocPair& pair = array->entries[i];
        size_t length = std::strlen(pair.key);
        if (plat_fputc(static_cast<int>(length), file) == EOF) return -1;
        if (length > 0 && plat_fwrite(pair.key, length, 1, file) != 1) return -1;
        if (array->value_size == 0) continue;

        const void* value = pair.value;
        if (value == nullptr) {
            // The reader expects a value for every entry.
            if (zeros.empty()) zeros.assign(array->value_size, 0);
            value = zeros.data();
        }
        if (array->funcs.save_func != nullptr) {
            if (array->funcs.save_func(file, value, array->value_size, user) != 0) return -1;
        } else if (plat_fwrite(value, array->value_size, 1, file) != 1) {
            return -1;
        }
    }
    return 0;
}
