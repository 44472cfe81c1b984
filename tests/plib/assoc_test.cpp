/*
 * Checks a sorted, case-insensitive array of string keys and its binary file form, from growth and
 * lookup to deep copies, failed allocations and damaged input. Tests take an AssocArray from
 * assoc_init to assoc_free and read its count, capacity and entries directly. File tests spell out
 * bytes by hand with Bytes, so loading and saving are checked against the layout itself and not
 * only against each other. load_bytes and save_to carry the data through files. Allocator hooks
 * and the heap-failure setting outlast a single test, so tests that change them return to the
 * defaults at their end.
 */
#include "plib/assoc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/memory.h"
#include "tests/support/test_util.h"

namespace {

// Walks to count, not capacity, since slots past count hold no entry. The keys come back in stored
// order, so comparing the result checks sorting as well as content, and the strings are copies
// that outlive the array.
std::vector<std::string> keys_of(const AssocArray& a) {
    std::vector<std::string> out;
    for (int i = 0; i < a.count; ++i) out.push_back(a.entries[i].key);
    return out;
}

// Bytes of the file form, built field by field from the layout.
struct Bytes {
    std::vector<uint8_t> v;
    // Emits the top byte first by shifting 24, 16, 8 and then 0, so 0x02000001 becomes 02 00 00 01
    // whatever the host's byte order. Returning the object lets a whole record be chained.
    Bytes& be32(uint32_t x) {
        for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
        return *this;
    }
    Bytes& u8(uint8_t x) {
        v.push_back(x);
        return *this;
    }
    Bytes& text(const std::string& s) {
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    // A key is one length byte followed by its characters with no terminator. The cast keeps only
    // the low eight bits of the size, so a key given here must be at most 255 characters long.
    Bytes& key(const std::string& s) { return u8(static_cast<uint8_t>(s.size())).text(s); }
};

// The array must already be initialised, with the value size the bytes declare. A file that can't
// be opened gives -2, which keeps a host problem apart from the -1 of a refused load.
int load_bytes(const std::vector<uint8_t>& bytes, AssocArray* a, void* user = nullptr) {
    write_host_file("in.bin", bytes);
    PlatFile* f = plat_fopen("in.bin", "rb");
    if (f == nullptr) return -2;
    int rc = assoc_load(f, a, user);
    plat_fclose(f);
    return rc;
}

// Opening with "wb" empties the file before assoc_save runs, so a save that fails before writing
// leaves an empty file and not an earlier one's bytes. As in load_bytes, -2 means the open failed.
int save_to(const char* name, AssocArray* a, void* user = nullptr) {
    PlatFile* f = plat_fopen(name, "wb");
    if (f == nullptr) return -2;
    int rc = assoc_save(f, a, user);
    plat_fclose(f);
    return rc;
}

// A full array grows to twice one more than its capacity: 2 * (0 + 1) = 2, 2 * (2 + 1) = 6, 2 * (6
// + 1) = 14. The third and seventh inserts are the ones that find the slots full.
TEST(AssocArray, GrowsFromZeroToTwoSixFourteen) {
    AssocArray a;
    ASSERT_EQ(assoc_init(&a, 0, 0, nullptr), 0);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.entries, nullptr);
    struct Case {
        const char* key;
        int capacity_after;
    };
    const Case cases[] = {{"a", 2}, {"b", 2}, {"c", 6},  {"d", 6},
                          {"e", 6}, {"f", 6}, {"g", 14}, {"h", 14}};
    for (const Case& c : cases) {
        ASSERT_EQ(assoc_insert(&a, c.key, nullptr), 0) << c.key;
        EXPECT_EQ(a.capacity, c.capacity_after) << "after inserting " << c.key;
    }
    EXPECT_EQ(a.count, 8);
    assoc_free(&a);
}

// The underscore fixes which way case is folded. It sorts below 'a' but above 'A', so Sound_Debug
// comes before sounda only when letters compare as lower case. A key that is a prefix of another,
// such as "so" of "SOUND", comes first.
TEST(AssocArray, KeysSortCaseInsensitivelyWithPrefixesFirst) {
    AssocArray a;
    ASSERT_EQ(assoc_init(&a, 1, 0, nullptr), 0);
    for (const char* k : {"soundb", "Sound_Debug", "SOUND", "sounda", "Music", "so"}) {
        ASSERT_EQ(assoc_insert(&a, k, nullptr), 0) << k;
    }
    EXPECT_EQ(keys_of(a), (std::vector<std::string>{"Music", "so", "SOUND", "Sound_Debug", "sounda",
                                                    "soundb"}));
    assoc_free(&a);
}

TEST(AssocArray, KeysDifferingOnlyInCaseAreOneKey) {
    AssocArray a;
    ASSERT_EQ(assoc_init(&a, 4, 0, nullptr), 0);
    ASSERT_EQ(assoc_insert(&a, "master_dat", nullptr), 0);
    ASSERT_EQ(assoc_insert(&a, "language", nullptr), 0);
    // A duplicate is refused and not overwritten, so the first spelling, "master_dat", stays in
    // the entry. It sits at index 1 because "language" sorts before it.
    EXPECT_EQ(assoc_insert(&a, "MASTER_DAT", nullptr), -1);
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(assoc_find(&a, "MASTER_Dat"), 1);
    EXPECT_EQ(std::string(a.entries[1].key), "master_dat");
    EXPECT_EQ(assoc_delete(&a, "LANGUAGE"), 0);
    EXPECT_EQ(assoc_find(&a, "language"), -1);
    assoc_free(&a);
}

TEST(AssocArray, SearchGivesTheInsertionPointOfMissingKeys) {
    AssocArray a;
    ASSERT_EQ(assoc_init(&a, 0, 0, nullptr), 0);
    // No search can produce -5, so finding 0 afterwards proves that the index was written even
    // though the key is missing.
    int index = -5;
    EXPECT_EQ(assoc_search(&a, "x", &index), -1);
    EXPECT_EQ(index, 0);
    for (const char* k : {"b", "d", "f", "h"}) ASSERT_EQ(assoc_insert(&a, k, nullptr), 0);
    struct Case {
        const char* key;
        int result;
        int index;
    };
    // A result of 0 means found, with the index of the match. A result of -1 comes with the index
    // where the key would go: "c" belongs between b at 0 and d at 1, so 1, and "i" belongs past
    // the end, so 4, equal to count.
    const Case cases[] = {{"a", -1, 0}, {"b", 0, 0}, {"c", -1, 1}, {"D", 0, 1}, {"e", -1, 2},
                          {"g", -1, 3}, {"h", 0, 3}, {"i", -1, 4}, {"", -1, 0}, {"bb", -1, 1}};
    for (const Case& c : cases) {
        index = -5;
        EXPECT_EQ(assoc_search(&a, c.key, &index), c.result) << c.key;
        EXPECT_EQ(index, c.index) << c.key;
    }
    assoc_free(&a);
}

TEST(AssocArray, ValuesAreCopiedAndSizeZeroStoresNone) {
    AssocArray with;
    ASSERT_EQ(assoc_init(&with, 2, sizeof(int32_t), nullptr), 0);
    int32_t v = 1234;
    ASSERT_EQ(assoc_insert(&with, "k", &v), 0);
    // Changing the caller's variable after the insert shows that the entry owns its own copy of
    // the four bytes.
    v = 99;
    ASSERT_NE(with.entries[0].value, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(with.entries[0].value), 1234);
    // A null value is accepted even where values have a size. The entry then has a null value
    // pointer, so readers must test it before use.
    ASSERT_EQ(assoc_insert(&with, "none", nullptr), 0);
    EXPECT_EQ(with.entries[assoc_find(&with, "none")].value, nullptr);
    assoc_free(&with);

    AssocArray without;
    ASSERT_EQ(assoc_init(&without, 2, 0, nullptr), 0);
    // With a value size of 0 the pointer passed in is ignored and nothing is stored.
    ASSERT_EQ(assoc_insert(&without, "k", &v), 0);
    EXPECT_EQ(without.entries[0].value, nullptr);
    assoc_free(&without);
}

// Each key holds its own position in the alphabet as its value, so "d" holds 3. Once "c" is gone,
// finding 3 at index 2 shows that values moved down together with their keys. Deleting the last
// and then the first entry covers both ends.
TEST(AssocArray, DeleteClosesTheGap) {
    AssocArray a;
    ASSERT_EQ(assoc_init(&a, 0, sizeof(int32_t), nullptr), 0);
    for (int32_t i = 0; i < 5; ++i) {
        std::string k(1, static_cast<char>('a' + i));
        ASSERT_EQ(assoc_insert(&a, k.c_str(), &i), 0);
    }
    EXPECT_EQ(assoc_delete(&a, "c"), 0);
    EXPECT_EQ(assoc_delete(&a, "c"), -1);
    EXPECT_EQ(keys_of(a), (std::vector<std::string>{"a", "b", "d", "e"}));
    EXPECT_EQ(*static_cast<int32_t*>(a.entries[2].value), 3);
    EXPECT_EQ(assoc_delete(&a, "e"), 0);
    EXPECT_EQ(assoc_delete(&a, "a"), 0);
    EXPECT_EQ(keys_of(a), (std::vector<std::string>{"b", "d"}));
    assoc_free(&a);
}

TEST(AssocArray, ResizeRefusesToDropEntries) {
    AssocArray a;
    ASSERT_EQ(assoc_init(&a, 0, 0, nullptr), 0);
    EXPECT_EQ(assoc_resize(&a, 5), 0);
    EXPECT_EQ(a.capacity, 5);
    for (const char* k : {"a", "b", "c"}) ASSERT_EQ(assoc_insert(&a, k, nullptr), 0);
    // Three entries don't fit in two slots, so the call fails and the capacity stays 5. Shrinking
    // to exactly the count is allowed.
    EXPECT_EQ(assoc_resize(&a, 2), -1);
    EXPECT_EQ(a.capacity, 5);
    EXPECT_EQ(assoc_resize(&a, 3), 0);
    EXPECT_EQ(keys_of(a), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(assoc_resize(&a, -1), -1);
    assoc_free(&a);

    ASSERT_EQ(assoc_init(&a, 4, 0, nullptr), 0);
    // Resizing an empty array to 0 gives up the slots but leaves the array live, so the insert
    // below grows it from nothing again.
    EXPECT_EQ(assoc_resize(&a, 0), 0);
    EXPECT_EQ(a.entries, nullptr);
    EXPECT_EQ(assoc_insert(&a, "x", nullptr), 0);
    assoc_free(&a);
}

// A walk starts with -1 as the previous index and then passes back each index it receives, until
// -1 ends it. Because variants of a name sort next to each other, the walk can stop at the first
// entry that doesn't qualify.
TEST(AssocArray, PrefixIterationVisitsVariantsInOrder) {
    AssocArray a;
    ASSERT_EQ(assoc_init(&a, 0, 0, nullptr), 0);
    for (const char* k :
         {"names", "name [x]", "nam", "name", "name (2)", "name/TL", "Name(3)", "aaa"}) {
        ASSERT_EQ(assoc_insert(&a, k, nullptr), 0) << k;
    }
    std::vector<std::string> seen;
    for (int i = assoc_find_prefix(&a, "NAME", -1); i != -1; i = assoc_find_prefix(&a, "NAME", i)) {
        seen.push_back(a.entries[i].key);
    }
    // "Name(3)" sorts after "name [x]" and ends the walk: only " (" , " [" and
    // "/TL" continue a name.
    EXPECT_EQ(seen, (std::vector<std::string>{"name", "name (2)", "name [x]"}));

    struct Case {
        const char* prefix;
        int previous;
        int expected;  // index into the sorted keys, or -1
    };
    // Sorted: aaa nam name "name (2)" "name [x]" Name(3) name/TL names
    const Case cases[] = {
        {"name/", -1, -1}, {"name/tl", -1, 6}, {"nam", -1, 1}, {"nam", 1, -1}, {"zzz", -1, -1},
        {"name", 7, -1},   {"name", -7, -1},   {"b", -1, -1},  {"", -1, -1},
    };
    // "name/" finds nothing although "name/TL" begins with it, as the rest, "TL", is not an
    // accepted continuation, while "name/tl" matches the whole key without regard to case. A
    // previous index of 7 is the last entry, so nothing follows it, and -7 is refused.
    for (const Case& c : cases) {
        EXPECT_EQ(assoc_find_prefix(&a, c.prefix, c.previous), c.expected)
            << "prefix \"" << c.prefix << "\" previous " << c.previous;
    }
    // Starting from 5 steps past "Name(3)" and reaches "name/TL" at 6, which does qualify. The
    // loop above doesn't get there because it ended at 5.
    int just_tl = assoc_find_prefix(&a, "name", 5);
    EXPECT_EQ(just_tl, 6);
    assoc_free(&a);
}

// Freeing clears the magic word, and the calls below refuse an array without it, a second
// assoc_free included.
TEST(AssocArray, EveryOperationFailsOnceFreed) {
    AssocArray a;
    ASSERT_EQ(assoc_init(&a, 2, 4, nullptr), 0);
    ASSERT_EQ(assoc_insert(&a, "k", "abcd"), 0);
    ASSERT_EQ(assoc_free(&a), 0);
    EXPECT_EQ(a.magic, 0u);
    EXPECT_EQ(a.entries, nullptr);
    int index = 77;
    EXPECT_EQ(assoc_search(&a, "k", &index), -1);
    // On a freed array the index is left alone. A live array that lacks the key also returns -1
    // but does write the index, so the return value alone doesn't say that the index is usable.
    EXPECT_EQ(index, 77);
    EXPECT_EQ(assoc_find(&a, "k"), -1);
    EXPECT_EQ(assoc_insert(&a, "j", nullptr), -1);
    EXPECT_EQ(assoc_delete(&a, "k"), -1);
    EXPECT_EQ(assoc_resize(&a, 8), -1);
    EXPECT_EQ(assoc_find_prefix(&a, "k", -1), -1);
    EXPECT_EQ(assoc_free(&a), -1);
    AssocArray copy;
    EXPECT_EQ(assoc_copy(&copy, &a), -1);
    EXPECT_EQ(save_to("x.bin", &a), -1);
    // The header is a valid empty file whose value size, 4, matches the one given to assoc_init,
    // so the -1 comes from the freed array and not from the bytes.
    EXPECT_EQ(load_bytes(Bytes().be32(0).be32(0).be32(4).be32(0).v, &a), -1);
}

TEST(AssocArray, CopyIsDeepAndKeepsTheShape) {
    AssocArray src;
    ASSERT_EQ(assoc_init(&src, 3, sizeof(int32_t), nullptr), 0);
    for (int32_t i = 0; i < 4; ++i) {
        std::string k = "key" + std::to_string(i);
        ASSERT_EQ(assoc_insert(&src, k.c_str(), &i), 0);
    }
    AssocArray dst;
    // The destination needs no assoc_init, as the copy sets it up itself. It then owns its blocks
    // and needs its own assoc_free.
    ASSERT_EQ(assoc_copy(&dst, &src), 0);
    EXPECT_EQ(dst.value_size, src.value_size);
    EXPECT_EQ(keys_of(dst), keys_of(src));
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(dst.entries[i].key, src.entries[i].key);
        EXPECT_NE(dst.entries[i].value, src.entries[i].value);
        EXPECT_EQ(*static_cast<int32_t*>(dst.entries[i].value), i);
    }
    // Freeing the source first proves the copy is independent: a shared key or value block would
    // be gone by the time dst is searched and freed.
    assoc_free(&src);
    EXPECT_EQ(assoc_find(&dst, "key2"), 2);
    assoc_free(&dst);
}

TEST(AssocArray, FailedAllocationsLeaveTheArrayAsItWas) {
    AssocArray a;
    // The slot array itself.
    plat_test_fail_heap(0, 1);
    // The first argument of plat_test_fail_heap is how many allocations still succeed, the second
    // how many then fail. Passing 0, 0 switches failures off.
    EXPECT_EQ(assoc_init(&a, 4, 4, nullptr), -1);
    EXPECT_NE(a.magic, kAssocMagic);
    plat_test_fail_heap(0, 0);

    struct Case {
        const char* what;
        int succeed_first;
    };
    // Inserting "a" into a full array: grow the slots, copy the key, copy the value.
    const Case cases[] = {
        {"growing the slots", 0}, {"copying the key", 1}, {"copying the value", 2}};
    // Capacity 1 is used up by "b", so inserting "a" needs three allocations. As "a" sorts first,
    // an insert that moved entries before all three had succeeded would disturb index 0, which the
    // key and value checks would catch.
    for (const Case& c : cases) {
        ASSERT_EQ(assoc_init(&a, 1, 4, nullptr), 0);
        ASSERT_EQ(assoc_insert(&a, "b", "1111"), 0);
        plat_test_fail_heap(c.succeed_first, 1);
        EXPECT_EQ(assoc_insert(&a, "a", "2222"), -1) << c.what;
        // Failures are switched off before the checks because keys_of allocates too.
        plat_test_fail_heap(0, 0);
        EXPECT_EQ(keys_of(a), (std::vector<std::string>{"b"})) << c.what;
        EXPECT_EQ(std::memcmp(a.entries[0].value, "1111", 4), 0) << c.what;
        // The same insert now succeeds, so the failed attempt left the array fit for use as well
        // as unchanged.
        EXPECT_EQ(assoc_insert(&a, "a", "2222"), 0) << c.what;
        assoc_free(&a);
    }
}

// Shared by the three counting hooks, so it totals allocations, reallocations and frees alike. The
// test sets it to zero before each stretch it measures.
int g_hook_calls = 0;
void* counting_malloc(uint32_t size) {
    ++g_hook_calls;
    return assoc_default_malloc(size);
}
void* counting_realloc(void* block, int32_t size) {
    ++g_hook_calls;
    return assoc_default_realloc(block, size);
}
void counting_free(void* block) {
    ++g_hook_calls;
    assoc_default_free(block);
}

TEST(AssocArray, RegisteredHooksServeEveryArrayUntilReset) {
    assoc_register_mem(counting_malloc, counting_realloc, counting_free);
    g_hook_calls = 0;
    AssocArray a;
    ASSERT_EQ(assoc_init(&a, 0, 4, nullptr), 0);
    ASSERT_EQ(assoc_insert(&a, "k", "vvvv"), 0);
    assoc_free(&a);
    // grow, key, value; then key, value and slots freed
    EXPECT_EQ(g_hook_calls, 6);

    // An incomplete set of hooks is not mixed with the defaults: with one null, the defaults serve
    // all three roles. The count therefore stays 0, and the counting hooks registered earlier are
    // gone for later tests too.
    assoc_register_mem(counting_malloc, nullptr, counting_free);
    g_hook_calls = 0;
    ASSERT_EQ(assoc_init(&a, 0, 4, nullptr), 0);
    ASSERT_EQ(assoc_insert(&a, "k", "vvvv"), 0);
    assoc_free(&a);
    EXPECT_EQ(g_hook_calls, 0);
}

TEST(AssocArray, WorksOverThePlatformAllocator) {
    // The game installs the guarded allocator, whose zero-byte requests fail
    // and whose blocks carry guard words that a stray write would break.
    assoc_register_mem(internal_malloc, mem_realloc, internal_free);
    AssocArray a;
    ASSERT_EQ(assoc_init(&a, 0, 3, nullptr), 0);
    for (int i = 0; i < 20; ++i) {
        // The first key is empty. Since zero-byte requests fail here, its insert succeeds only if
        // the terminator is counted in the size of the block.
        std::string k = i == 0 ? std::string() : "k" + std::to_string(i);
        ASSERT_EQ(assoc_insert(&a, k.c_str(), "abc"), 0) << i;
    }
    EXPECT_EQ(assoc_delete(&a, "k7"), 0);
    AssocArray b;
    ASSERT_EQ(assoc_copy(&b, &a), 0);
    ASSERT_EQ(save_to("mem.bin", &b), 0);
    assoc_free(&b);
    // Loading needs a live array, so b is initialised again after being freed, with the value size
    // of 3 that the file carries.
    ASSERT_EQ(assoc_init(&b, 0, 3, nullptr), 0);
    PlatFile* f = plat_fopen("mem.bin", "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(assoc_load(f, &b, nullptr), 0);
    plat_fclose(f);
    EXPECT_EQ(keys_of(b), keys_of(a));
    // Shrinks to exactly the 19 entries left from 20 inserts and one delete, with no spare slot.
    EXPECT_EQ(assoc_resize(&b, b.count), 0);
    assoc_free(&a);
    assoc_free(&b);
    // Null hooks restore the defaults. This comes after both arrays are freed, because a block
    // must go back to the allocator it came from.
    assoc_register_mem(nullptr, nullptr, nullptr);
}

TEST(AssocFile, HandWrittenBytesLoad) {
    // count 2, capacity 3, value size 2, reserved word anything.
    Bytes b;
    // The header is four big-endian words: count, capacity, value size and a reserved word.
    // Loading ignores the last one, and SaveWritesTheLayout shows that saving writes it as 0.
    b.be32(2).be32(3).be32(2).be32(0xDEADBEEF);
    b.key("Alpha").u8(0x01).u8(0x02);
    b.key("beta").u8(0xFF).u8(0x00);
    AssocArray a;
    ASSERT_EQ(assoc_init(&a, 0, 2, nullptr), 0);
    ASSERT_EQ(load_bytes(b.v, &a), 0);
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(a.capacity, 3);
    EXPECT_EQ(keys_of(a), (std::vector<std::string>{"Alpha", "beta"}));
    const uint8_t* v0 = static_cast<const uint8_t*>(a.entries[0].value);
    const uint8_t* v1 = static_cast<const uint8_t*>(a.entries[1].value);
    EXPECT_EQ(v0[0], 0x01);
    EXPECT_EQ(v0[1], 0x02);
    EXPECT_EQ(v1[0], 0xFF);
    EXPECT_EQ(v1[1], 0x00);
    EXPECT_EQ(assoc_find(&a, "ALPHA"), 0);
    // The loaded array keeps working: the third slot is there.
    ASSERT_EQ(assoc_insert(&a, "gamma", "zz"), 0);
    EXPECT_EQ(a.capacity, 3);
    assoc_free(&a);
}

// Holds the largest single request seen by the two hooks below, which catches one oversized block
// where a count of calls would not.
uint32_t g_largest_request = 0;
void* largest_malloc(uint32_t size) {
    g_largest_request = std::max(g_largest_request, size);
    return assoc_default_malloc(size);
}
void* largest_realloc(void* block, int32_t size) {
    g_largest_request = std::max(g_largest_request, static_cast<uint32_t>(size));
    return assoc_default_realloc(block, size);
}

TEST(AssocFile, StoredCapacityIsKeptButReservedOnlyAsEntriesFillIt) {
    // One entry in a file whose capacity asks for 33,554,433 slots (half a
    // gigabyte): the load, a save and the inserts after it reserve only what
    // the entries need, and the saved file keeps the stored capacity.
    assoc_register_mem(largest_malloc, largest_realloc, assoc_default_free);
    g_largest_request = 0;
    Bytes b;
    // The reserved word is 0 here because the saved file is later compared byte for byte with
    // these bytes.
    b.be32(1).be32(0x02000001).be32(1).be32(0).key("a").text("1");
    AssocArray a;
    ASSERT_EQ(assoc_init(&a, 0, 1, nullptr), 0);
    ASSERT_EQ(load_bytes(b.v, &a), 0);
    EXPECT_EQ(a.capacity, 0x02000001);
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(assoc_insert(&a, ("k" + std::to_string(i)).c_str(), "v"), 0) << i;
    }
    EXPECT_EQ(a.capacity, 0x02000001);
    // The array peaks at 41 entries, the loaded one plus 40. A limit of 64 slots leaves room for
    // growing ahead of need while staying far below the 33,554,433 that capacity reports. Capacity
    // is therefore not a measure of the memory held.
    EXPECT_LE(g_largest_request, 64 * sizeof(AssocPair));
    // Removing k0 to k39 leaves only the loaded "a", so the save must reproduce the input exactly,
    // stored capacity included.
    ASSERT_EQ(assoc_delete(&a, "k0"), 0);
    for (int i = 1; i < 40; ++i) ASSERT_EQ(assoc_delete(&a, ("k" + std::to_string(i)).c_str()), 0);
    ASSERT_EQ(save_to("out.bin", &a), 0);
    EXPECT_EQ(read_host_file("out.bin"), b.v);
    AssocArray c;
    // Copying carries over the large capacity as a number, and the check below shows that it
    // doesn't reserve slots for it.
    ASSERT_EQ(assoc_copy(&c, &a), 0);
    EXPECT_EQ(c.capacity, 0x02000001);
    EXPECT_EQ(keys_of(c), keys_of(a));
    EXPECT_LE(g_largest_request, 64 * sizeof(AssocPair));
    assoc_free(&c);
    assoc_free(&a);
    assoc_register_mem(nullptr, nullptr, nullptr);
}

TEST(AssocFile, SaveWritesTheLayout) {
    AssocArray a;
    ASSERT_EQ(assoc_init(&a, 0, 3, nullptr), 0);
    ASSERT_EQ(assoc_insert(&a, "yz", "\x01\x02\x03"), 0);
    ASSERT_EQ(assoc_insert(&a, "X", "abc"), 0);
    ASSERT_EQ(assoc_insert(&a, "empty", nullptr), 0);
    ASSERT_EQ(save_to("out.bin", &a), 0);
    Bytes expect;
    // Three inserts into an empty array take the capacity through 2 to 6, and that 6 is what the
    // header records. Entries follow in sorted order, not in the order of insertion.
    expect.be32(3).be32(6).be32(3).be32(0);
    // The null value is written as three zero bytes, which keeps the record at full length. After
    // loading, such an entry can't be told from one whose value was all zeros.
    expect.key("empty").u8(0).u8(0).u8(0);
    expect.key("X").text("abc");
    expect.key("yz").u8(1).u8(2).u8(3);
    EXPECT_EQ(read_host_file("out.bin"), expect.v);
    assoc_free(&a);
}

TEST(AssocFile, SavedArrayLoadsBack) {
    AssocArray a;
    ASSERT_EQ(assoc_init(&a, 5, sizeof(int32_t), nullptr), 0);
    // Covers the empty key, a key that is a prefix of another, a line break and bytes above 0x7F.
    // Each value is the key's place in this list, so a value paired with the wrong key would show.
    const char* keys[] = {"", "sound", "Sound_Debug", "line\nbreak", "name (2)", "x\x80\xff"};
    int32_t n = 0;
    for (const char* k : keys) {
        ASSERT_EQ(assoc_insert(&a, k, &n), 0);
        ++n;
    }
    // 255 is the longest key that a one-byte length can describe.
    std::string long_key(255, 'q');
    ASSERT_EQ(assoc_insert(&a, long_key.c_str(), &n), 0);
    ASSERT_EQ(save_to("round.bin", &a), 0);

    AssocArray b;
    ASSERT_EQ(assoc_init(&b, 0, sizeof(int32_t), nullptr), 0);
    // Loading replaces the contents and doesn't merge into them, so this entry must be gone
    // afterwards.
    ASSERT_EQ(assoc_insert(&b, "stale", &n), 0);
    PlatFile* f = plat_fopen("round.bin", "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(assoc_load(f, &b, nullptr), 0);
    plat_fclose(f);
    EXPECT_EQ(keys_of(b), keys_of(a));
    EXPECT_EQ(b.capacity, a.capacity);
    for (int i = 0; i < a.count; ++i) {
        EXPECT_EQ(*static_cast<int32_t*>(b.entries[i].value),
                  *static_cast<int32_t*>(a.entries[i].value))
            << a.entries[i].key;
    }
    EXPECT_EQ(assoc_find(&b, "stale"), -1);
    assoc_free(&a);
    assoc_free(&b);
}

// A hook pair that stores an int32 as two little-endian bytes.
int save_short(PlatFile* f, const void* value, uint32_t size, void* user) {
    // The user pointer must lead to an int, which counts the calls. Only the low 16 bits are
    // written, so values from 0 to 0xFFFF survive the round trip: 0x1234 is stored as 34 12 and
    // 0x00FF as FF 00.
    if (size != 4) return -1;
    ++*static_cast<int*>(user);
    int32_t v;
    std::memcpy(&v, value, 4);
    if (plat_fputc(v & 0xFF, f) == EOF) return -1;
    return plat_fputc((v >> 8) & 0xFF, f) == EOF ? -1 : 0;
}
// Mirrors save_short, rebuilding 0x1234 as 0x34 | (0x12 << 8). Both reads are checked for EOF
// before they are combined, since EOF is negative and would spoil the result. Zero reports
// success.
int load_short(PlatFile* f, void* value, uint32_t size, void* user) {
    if (size != 4) return -1;
    ++*static_cast<int*>(user);
    int lo = plat_fgetc(f);
    int hi = plat_fgetc(f);
    if (lo == EOF || hi == EOF) return -1;
    int32_t v = lo | (hi << 8);
    std::memcpy(value, &v, 4);
    return 0;
}
// Returns 1 and not -1, so the test also shows that a positive result from a hook counts as
// failure.
int failing_load(PlatFile*, void*, uint32_t, void*) { return 1; }

TEST(AssocFile, HooksEncodeTheValues) {
    const AssocFuncs funcs = {load_short, save_short, {}};
    AssocArray a;
    ASSERT_EQ(assoc_init(&a, 0, sizeof(int32_t), &funcs), 0);
    int32_t v = 0x1234;
    ASSERT_EQ(assoc_insert(&a, "a", &v), 0);
    v = 0x00FF;
    ASSERT_EQ(assoc_insert(&a, "b", &v), 0);
    int calls = 0;
    ASSERT_EQ(save_to("hook.bin", &a, &calls), 0);
    EXPECT_EQ(calls, 2);
    Bytes expect;
    // The header still gives the value size as 4, the size in memory, although these hooks store
    // two bytes for each value. The same bytes then serve as input for the load.
    expect.be32(2).be32(2).be32(4).be32(0).key("a").u8(0x34).u8(0x12).key("b").u8(0xFF).u8(0);
    EXPECT_EQ(read_host_file("hook.bin"), expect.v);

    AssocArray b;
    ASSERT_EQ(assoc_init(&b, 0, sizeof(int32_t), &funcs), 0);
    calls = 0;
    ASSERT_EQ(load_bytes(expect.v, &b, &calls), 0);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(*static_cast<int32_t*>(b.entries[0].value), 0x1234);
    EXPECT_EQ(*static_cast<int32_t*>(b.entries[1].value), 0x00FF);
    assoc_free(&b);

    const AssocFuncs bad = {failing_load, nullptr, {}};
    ASSERT_EQ(assoc_init(&b, 0, sizeof(int32_t), &bad), 0);
    // No counter is passed, which is fine only because failing_load doesn't touch its user
    // pointer.
    EXPECT_EQ(load_bytes(expect.v, &b), -1);
    EXPECT_EQ(b.count, 0);
    assoc_free(&b);
    assoc_free(&a);
}

TEST(AssocFile, KeyIsReadAsExactlyItsLength) {
    // A key holding a line break and one holding a ';' read whole.
    Bytes b;
    b.be32(2).be32(2).be32(1).be32(0).key("a\nb").text("V").key("c;d").text("W");
    AssocArray a;
    ASSERT_EQ(assoc_init(&a, 0, 1, nullptr), 0);
    ASSERT_EQ(load_bytes(b.v, &a), 0);
    // A read that stopped at the line break would take "a" plus the break as the key and then
    // misplace everything after it, so the second entry checks the position in the file as well.
    EXPECT_EQ(keys_of(a), (std::vector<std::string>{"a\nb", "c;d"}));
    EXPECT_EQ(*static_cast<char*>(a.entries[0].value), 'V');
    EXPECT_EQ(*static_cast<char*>(a.entries[1].value), 'W');
    assoc_free(&a);
}

TEST(AssocFile, CapacityZeroLoadsEmpty) {
    AssocArray a;
    ASSERT_EQ(assoc_init(&a, 4, 0, nullptr), 0);
    ASSERT_EQ(assoc_insert(&a, "old", nullptr), 0);
    // Four zero words make a complete file. The old entry is dropped and no slots are kept, yet
    // the array stays live, as the insert below shows.
    ASSERT_EQ(load_bytes(Bytes().be32(0).be32(0).be32(0).be32(0).v, &a), 0);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.entries, nullptr);
    EXPECT_EQ(assoc_insert(&a, "new", nullptr), 0);
    assoc_free(&a);
}

TEST(AssocFile, BadFilesAreRefusedAndLeaveTheArrayEmpty) {
    // Returns a Bytes by value, since auto drops the reference that be32 gives back. The cases can
    // go on chaining onto the result, and each copies the finished vector out.
    auto header = [](uint32_t count, uint32_t capacity, uint32_t size) {
        return Bytes().be32(count).be32(capacity).be32(size).be32(0);
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The two negative cases have the top bit set, so they turn negative when taken as signed:
    // 0xFFFFFFFF is -1. "key cut short" announces five characters but supplies two.
    const Case cases[] = {
        {"count above capacity", header(3, 2, 1).key("a").text("1").key("b").text("2").v},
        {"count without capacity", header(1, 0, 1).key("a").text("1").v},
        {"negative count", header(0xFFFFFFFF, 2, 1).v},
        {"negative capacity", header(0, 0x80000000, 1).v},
        {"capacity beyond the allocator", header(1, 0x7FFFFFFF, 1).key("a").text("1").v},
        {"value size other than the array's", header(1, 1, 2).key("a").text("12").v},
        {"header cut short", Bytes().be32(1).be32(1).u8(0).v},
        {"count beyond the file", header(200, 200, 1).key("a").text("1").v},
        {"key cut short", header(1, 1, 1).u8(5).text("ab").v},
        {"value cut short", header(2, 2, 1).key("a").text("1").key("b").v},
        {"missing length byte", header(2, 2, 1).key("a").text("1").v},
        {"key holding a zero byte", header(1, 1, 1).u8(3).u8('a').u8(0).u8('b').text("1").v},
        {"keys out of order", header(2, 2, 1).key("b").text("1").key("a").text("2").v},
        {"keys equal but for case", header(2, 2, 1).key("a").text("1").key("A").text("2").v},
    };
    for (const Case& c : cases) {
        AssocArray a;
        ASSERT_EQ(assoc_init(&a, 2, 1, nullptr), 0);
        ASSERT_EQ(assoc_insert(&a, "old", "x"), 0);
        // A refused load doesn't bring the old contents back: "old" is lost whichever check fails.
        // The magic word stays, so the array can be filled again without another assoc_init.
        EXPECT_EQ(load_bytes(c.bytes, &a), -1) << c.what;
        EXPECT_EQ(a.count, 0) << c.what;
        EXPECT_EQ(a.magic, kAssocMagic) << c.what;
        EXPECT_EQ(assoc_insert(&a, "new", "y"), 0) << c.what;
        assoc_free(&a);
    }
}

TEST(AssocFile, FailedAllocationDuringLoadLeavesTheArrayEmpty) {
    Bytes b;
    b.be32(2).be32(2).be32(1).be32(0).key("a").text("1").key("b").text("2");
    // slots, key a, value a, key b, value b: fail each in turn.
    for (int succeed = 0; succeed < 5; ++succeed) {
        AssocArray a;
        ASSERT_EQ(assoc_init(&a, 0, 1, nullptr), 0);
        write_host_file("in.bin", b.v);
        PlatFile* f = plat_fopen("in.bin", "rb");
        ASSERT_NE(f, nullptr);
        // Failures are armed only once the file is open and switched off before it is closed, so
        // that allocations made by those calls can't use up the count. This is why load_bytes
        // isn't used here.
        plat_test_fail_heap(succeed, 1);
        EXPECT_EQ(assoc_load(f, &a, nullptr), -1) << "allocation " << succeed;
        plat_test_fail_heap(0, 0);
        plat_fclose(f);
        EXPECT_EQ(a.count, 0) << "allocation " << succeed;
        assoc_free(&a);
    }
}

TEST(AssocFile, OverlongKeyFailsBeforeAnythingIsWritten) {
    AssocArray a;
    ASSERT_EQ(assoc_init(&a, 0, 0, nullptr), 0);
    ASSERT_EQ(assoc_insert(&a, "a", nullptr), 0);
    // One character more than the length byte can hold. Memory sets no such limit, so the insert
    // succeeds and only the save refuses.
    std::string long_key(256, 'k');
    ASSERT_EQ(assoc_insert(&a, long_key.c_str(), nullptr), 0);
    EXPECT_EQ(save_to("long.bin", &a), -1);
    // "a" sorts first, so a save that checked lengths while writing would already have put out the
    // header and that entry. An empty file shows that the keys are checked beforehand.
    EXPECT_TRUE(read_host_file("long.bin").empty());
    assoc_free(&a);
}

}  // namespace
