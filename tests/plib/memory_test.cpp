/*
 * Exercises the guarded heap through its public calls and checks the raw bytes around the blocks
 * it hands out. A block is a size word, a header guard, the payload and a footer guard, 12 bytes
 * more than was asked for, and the size word holds that total. The fixture sends debug output into
 * g_printed, so tests can compare messages, while statistics are read back by parsing their
 * printed text. Heap failures are armed through the platform's test hook, and the last tests swap
 * the allocation hooks, with and without a running window system. Statistics outlive a single
 * test, so expectations are relative to a reading taken at its start.
 */
#include "plib/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/plat_test.h"
#include "plib/debug.h"
#include "plib/screen.h"
#include "plib/zeb/win.h"
#include "plib/zeb/winmain.h"
#include "tests/support/test_util.h"
#include "tests/support/winmain_fixture.h"
#include "tools/lib/fonfont.h"

namespace {

std::string g_printed;

int capture_sink(const char* text) {
    g_printed += text;
    return 0;
}

struct Stats {
    int blocks;
    unsigned bytes;
    int max_blocks;
    unsigned max_bytes;
};

// The statistics as the allocator prints them.
Stats read_stats() {
    debug_register_func(capture_sink);
    g_printed.clear();
    mem_print_stats();
    Stats s{};
    // A blank in a scanf format matches any run of blanks, and the number conversions skip leading
    // ones, so the padded columns of the real output still parse. The exact spacing is checked in
    // StatisticsPrintInTheirTwoLineForm.
    int fields = std::sscanf(g_printed.c_str(),
                             "Current memory allocated: %d blocks, %u bytes total\n"
                             "Max memory allocated: %d blocks, %u bytes total\n",
                             &s.blocks, &s.bytes, &s.max_blocks, &s.max_bytes);
    // Fewer than four fields means nothing, or something else, was printed. Fields that were not
    // parsed stay 0 from the initialisation above.
    EXPECT_EQ(fields, 4) << g_printed;
    g_printed.clear();
    return s;
}

void expect_same_stats(const Stats& a, const Stats& b) {
    EXPECT_EQ(a.blocks, b.blocks);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(a.max_blocks, b.max_blocks);
    EXPECT_EQ(a.max_bytes, b.max_bytes);
}

// Copies the bytes instead of casting the pointer, because the footer follows the payload directly
// and so can sit at an unaligned address, for example p + 5.
uint32_t word_at(const void* at) {
    uint32_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

void put_word(void* at, uint32_t w) { std::memcpy(at, &w, sizeof w); }

// "(memory.cpp,<line>): Realloc failure.\n"
bool is_realloc_failure(const std::string& text) {
    const std::string head = "(memory.cpp,";
    const std::string tail = "): Realloc failure.\n";
    // Demands at least one character between head and tail. It also keeps the subtractions below
    // from wrapping and stops head and tail from matching overlapping text.
    if (text.size() <= head.size() + tail.size()) return false;
    if (text.compare(0, head.size(), head) != 0) return false;
    if (text.compare(text.size() - tail.size(), tail.size(), tail) != 0) return false;
    std::string line = text.substr(head.size(), text.size() - head.size() - tail.size());
    return line.find_first_not_of("0123456789") == std::string::npos;
}

unsigned char* bytes_of(void* p) { return static_cast<unsigned char*>(p); }

// The size word and both guards around a payload of size bytes.
void expect_guarded(void* payload, uint32_t size) {
    unsigned char* p = bytes_of(payload);
    EXPECT_EQ(word_at(p - 8), size + 12);
    EXPECT_EQ(word_at(p - 4), 0xFEEDFACEu);
    EXPECT_EQ(word_at(p + size), 0xBEEFCAFEu);
}

class Memory : public testing::Test {
 protected:
    void SetUp() override {
        debug_register_func(capture_sink);
        g_printed.clear();
    }
    // Runs even when an ASSERT ends the test early, so an armed heap failure or the capturing sink
    // does not leak into the next test. Allocation hooks are not reset here; tests that install
    // their own put the defaults back themselves.
    void TearDown() override {
        plat_test_fail_heap(0, 0);
        debug_register_func(nullptr);
    }
};

TEST_F(Memory, BlocksCarrySizeWordAndGuardsAtAnyPayloadLength) {
    const uint32_t sizes[] = {1, 2, 3, 4, 5, 7, 8, 13, 100};
    for (uint32_t size : sizes) {
        SCOPED_TRACE(size);
        void* p = internal_malloc(size);
        ASSERT_NE(p, nullptr);
        expect_guarded(p, size);
        // Fills the payload to its last byte. If the footer overlapped it, the free below would
        // report a stomped footer.
        std::memset(p, 0xAB, size);
        internal_free(p);
    }
    EXPECT_EQ(g_printed, "");
}

TEST_F(Memory, PrepBlockLaysOutAHandBuiltBlock) {
    // Three bytes longer than the block of 17, to catch writes past its end. The block holds the
    // header in bytes 0 to 7, a payload of 5 in bytes 8 to 12 and the footer in bytes 13 to 16.
    unsigned char raw[20];
    std::memset(raw, 0x55, sizeof raw);
    void* payload = mem_prep_block(raw, 17);
    EXPECT_EQ(payload, raw + 8);
    const unsigned char expected_head[8] = {17, 0, 0, 0, 0xCE, 0xFA, 0xED, 0xFE};
    const unsigned char expected_foot[4] = {0xFE, 0xCA, 0xEF, 0xBE};
    // The program keeps the words in the host's order, which is little-endian here.
    if (word_at(expected_head) == 17) {
        EXPECT_EQ(std::memcmp(raw, expected_head, 8), 0);
        EXPECT_EQ(std::memcmp(raw + 13, expected_foot, 4), 0);
    }
    // The payload and the byte just past the block keep their fill: only header and footer are
    // written.
    EXPECT_EQ(raw[8], 0x55);
    EXPECT_EQ(raw[17], 0x55);
    mem_check_block(raw);
    EXPECT_EQ(g_printed, "");
}

TEST_F(Memory, CheckBlockReportsEachDamagedGuard) {
    struct Case {
        const char* name;
        int header_offset;  // byte to damage, or -1
        int footer_offset;
        const char* expected;
    };
    // In a 17-byte block the header guard covers offsets 4 to 7 and the footer guard 13 to 16. The
    // size word at 0 to 3 stays whole, so the footer can still be located.
    const Case cases[] = {
        {"intact", -1, -1, ""},
        {"header guard", 5, -1, "Memory header stomped.\n"},
        {"footer guard", -1, 15, "Memory footer stomped.\n"},
        {"both guards", 4, 16, "Memory header stomped.\nMemory footer stomped.\n"},
    };
    for (const Case& c : cases) {
        unsigned char raw[17];
        mem_prep_block(raw, sizeof raw);
        // Flipping all bits changes the byte whatever its value, so the damage is certain.
        if (c.header_offset >= 0) raw[c.header_offset] ^= 0xFF;
        if (c.footer_offset >= 0) raw[c.footer_offset] ^= 0xFF;
        g_printed.clear();
        mem_check_block(raw);
        EXPECT_EQ(g_printed, c.expected) << c.name;
    }
}

TEST_F(Memory, SizeWordTooSmallIsAHeaderStompAndNoFooterIsRead) {
    // A size word below the overhead would put the "footer" inside the header
    // or before the block.
    const uint32_t sizes[] = {0, 3, 11};
    for (uint32_t size : sizes) {
        unsigned char raw[12];
        mem_prep_block(raw, sizeof raw);
        put_word(raw, size);
        g_printed.clear();
        mem_check_block(raw);
        EXPECT_EQ(g_printed, "Memory header stomped.\n") << "size word " << size;
    }
}

TEST_F(Memory, ZeroByteRequestsHandOutNothingAndCountNothing) {
    Stats before = read_stats();
    EXPECT_EQ(internal_malloc(0), nullptr);
    EXPECT_EQ(mem_realloc(nullptr, 0), nullptr);
    expect_same_stats(read_stats(), before);
}

TEST_F(Memory, SizesWhoseOverheadWouldOverflowAreRefused) {
    Stats before = read_stats();
    // UINT32_MAX - 11 is the smallest request that wraps: adding 12 gives exactly 0. UINT32_MAX
    // itself would wrap to 11, a tiny block for a huge request.
    const uint32_t sizes[] = {UINT32_MAX, UINT32_MAX - 1, UINT32_MAX - 11};
    for (uint32_t size : sizes) EXPECT_EQ(internal_malloc(size), nullptr) << size;
    // Taken as unsigned, -1 and -12 wrap like the sizes above. -100 and INT32_MIN would not wrap
    // when 12 is added, yet they must be refused as well.
    const int32_t negative[] = {-1, -12, -100, INT32_MIN};
    for (int32_t size : negative) EXPECT_EQ(mem_realloc(nullptr, size), nullptr) << size;
    expect_same_stats(read_stats(), before);
    EXPECT_EQ(g_printed, "");
}

TEST_F(Memory, NegativeResizeFailsAndKeepsTheOldBlock) {
    char* p = static_cast<char*>(internal_malloc(6));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "kept!", 6);
    Stats before = read_stats();
    EXPECT_EQ(mem_realloc(p, -5), nullptr);
    // Looked at before the next read_stats, which empties g_printed.
    EXPECT_TRUE(is_realloc_failure(g_printed)) << g_printed;
    expect_same_stats(read_stats(), before);
    EXPECT_STREQ(p, "kept!");
    expect_guarded(p, 6);
    internal_free(p);
}

TEST_F(Memory, StatisticsCountBlocksAndBytesWithOverheadAndKeepTheirMaxima) {
    Stats start = read_stats();
    void* a = internal_malloc(100);
    void* b = internal_malloc(28);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    Stats both = read_stats();
    EXPECT_EQ(both.blocks, start.blocks + 2);
    EXPECT_EQ(both.bytes, start.bytes + 112 + 40);
    // Earlier tests in the same process may already have pushed the maxima higher, so the new peak
    // counts only if it exceeds the old one. The two blocks take 112 + 40 = 152 bytes.
    EXPECT_EQ(both.max_blocks, std::max(start.max_blocks, start.blocks + 2));
    EXPECT_EQ(both.max_bytes, std::max(start.max_bytes, start.bytes + 152));

    internal_free(a);
    Stats one = read_stats();
    EXPECT_EQ(one.blocks, start.blocks + 1);
    EXPECT_EQ(one.bytes, start.bytes + 40);
    // Freeing lowers the current figures but leaves the maxima where they were.
    EXPECT_EQ(one.max_blocks, both.max_blocks);
    EXPECT_EQ(one.max_bytes, both.max_bytes);
    internal_free(b);
    Stats end = read_stats();
    EXPECT_EQ(end.blocks, start.blocks);
    EXPECT_EQ(end.bytes, start.bytes);
}

TEST_F(Memory, StatisticsPrintInTheirTwoLineForm) {
    Stats s = read_stats();
    // g_printed is empty after read_stats, so it now holds this one printout alone.
    mem_print_stats();
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "Current memory allocated: %6d blocks, %9u bytes total\n"
                  "Max memory allocated:     %6d blocks, %9u bytes total\n",
                  s.blocks, s.bytes, s.max_blocks, s.max_bytes);
    EXPECT_EQ(g_printed, expected);
}

TEST_F(Memory, FailedAllocationCountsNothing) {
    Stats before = read_stats();
    // Arms two failures, one for each of the two requests below.
    plat_test_fail_heap(0, 2);
    EXPECT_EQ(internal_malloc(40), nullptr);
    EXPECT_EQ(mem_realloc(nullptr, 40), nullptr);
    expect_same_stats(read_stats(), before);
    EXPECT_EQ(g_printed, "");
}

TEST_F(Memory, FailedEnlargingResizeKeepsTheOldBlockCountedWithItsOldSize) {
    char* p = static_cast<char*>(internal_malloc(8));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "payload", 8);
    Stats before = read_stats();
    plat_test_fail_heap(0, 1);
    EXPECT_EQ(mem_realloc(p, 4000), nullptr);
    EXPECT_TRUE(is_realloc_failure(g_printed)) << g_printed;
    expect_same_stats(read_stats(), before);
    // After a failed resize the caller still owns the old block, with contents and guards intact,
    // and has to free it.
    EXPECT_STREQ(p, "payload");
    expect_guarded(p, 8);
    internal_free(p);
    EXPECT_EQ(read_stats().blocks, before.blocks - 1);
}

TEST_F(Memory, ResizeMovesTheFooterAndKeepsTheContents) {
    Stats start = read_stats();
    char* p = static_cast<char*>(mem_realloc(nullptr, 5));
    ASSERT_NE(p, nullptr);
    expect_guarded(p, 5);
    std::memcpy(p, "abcd", 5);
    Stats made = read_stats();
    EXPECT_EQ(made.blocks, start.blocks + 1);
    EXPECT_EQ(made.bytes, start.bytes + 17);

    // Grows, shrinks, then cuts into the text. The comparison covers the smaller of 5 and the new
    // size, so the last round checks only the 'a'.
    const int32_t sizes[] = {301, 7, 1};
    for (int32_t size : sizes) {
        p = static_cast<char*>(mem_realloc(p, size));
        ASSERT_NE(p, nullptr) << size;
        expect_guarded(p, static_cast<uint32_t>(size));
        EXPECT_EQ(std::memcmp(p, "abcd", std::min(5, size)), 0) << size;
        Stats s = read_stats();
        EXPECT_EQ(s.blocks, start.blocks + 1) << size;
        EXPECT_EQ(s.bytes, start.bytes + static_cast<uint32_t>(size) + 12) << size;
    }
    // The peak was the 301-byte payload plus 12. It may be higher still from earlier tests, hence
    // no exact match.
    EXPECT_GE(read_stats().max_bytes, start.bytes + 313);
    EXPECT_EQ(g_printed, "");
    internal_free(p);
}

TEST_F(Memory, ResizeToZeroFreesTheBlock) {
    Stats start = read_stats();
    void* p = internal_malloc(50);
    ASSERT_NE(p, nullptr);
    // Null here means the block is gone, unlike the null of a failed resize, after which the old
    // block stays valid. The statistics below tell the two apart.
    EXPECT_EQ(mem_realloc(p, 0), nullptr);
    Stats end = read_stats();
    EXPECT_EQ(end.blocks, start.blocks);
    EXPECT_EQ(end.bytes, start.bytes);
    EXPECT_EQ(g_printed, "");
}

TEST_F(Memory, FreeOfNullDoesNothing) {
    Stats before = read_stats();
    internal_free(nullptr);
    expect_same_stats(read_stats(), before);
    EXPECT_EQ(g_printed, "");
}

TEST_F(Memory, DamagedGuardsAreReportedAndTheBlockIsStillReleased) {
    struct Case {
        const char* name;
        bool header;
        bool footer;
        bool by_resize;
        const char* expected;
    };
    const Case cases[] = {
        {"footer, free", false, true, false, "Memory footer stomped.\n"},
        {"header, free", true, false, false, "Memory header stomped.\n"},
        {"both, free", true, true, false, "Memory header stomped.\nMemory footer stomped.\n"},
        {"footer, resize", false, true, true, "Memory footer stomped.\n"},
        {"header, resize", true, false, true, "Memory header stomped.\n"},
    };
    for (const Case& c : cases) {
        Stats start = read_stats();
        unsigned char* p = bytes_of(internal_malloc(10));
        ASSERT_NE(p, nullptr) << c.name;
        // Hits the second byte of the header guard, which starts at p - 4. The size word before it
        // is untouched, so the release can still subtract the right number of bytes.
        if (c.header) p[-3] = 0;
        if (c.footer) p[10] = 0;  // one byte past the payload
        g_printed.clear();
        if (c.by_resize) {
            p = bytes_of(mem_realloc(p, 20));
            ASSERT_NE(p, nullptr) << c.name;
            // The old block's damage is reported once, during the resize.
            EXPECT_EQ(g_printed, c.expected) << c.name;
            expect_guarded(p, 20);
            g_printed.clear();
            internal_free(p);
            EXPECT_EQ(g_printed, "") << c.name << ": the resize rewrote the guards";
        } else {
            internal_free(p);
            EXPECT_EQ(g_printed, c.expected) << c.name;
        }
        Stats end = read_stats();
        EXPECT_EQ(end.blocks, start.blocks) << c.name;
        EXPECT_EQ(end.bytes, start.bytes) << c.name;
    }
}

TEST_F(Memory, StrdupCopiesAndGivesTheEmptyStringTwoBytes) {
    struct Case {
        const char* text;
        uint32_t asked;
    };
    // The size asked for includes the terminator, so "abc" needs 4. The empty string is the
    // exception: it gets 2 bytes, not 1.
    const Case cases[] = {{"", 2}, {"a", 2}, {"abc", 4}, {"a longer line\n", 15}};
    for (const Case& c : cases) {
        Stats start = read_stats();
        char* copy = internal_strdup(c.text);
        ASSERT_NE(copy, nullptr) << '"' << c.text << '"';
        EXPECT_STREQ(copy, c.text);
        EXPECT_NE(copy, c.text);
        EXPECT_EQ(word_at(copy - 8), c.asked + 12) << '"' << c.text << '"';
        EXPECT_EQ(read_stats().bytes, start.bytes + c.asked + 12);
        internal_free(copy);
    }
}

TEST_F(Memory, StrdupOfNullOrWithoutMemoryGivesNull) {
    Stats before = read_stats();
    EXPECT_EQ(internal_strdup(nullptr), nullptr);
    // Armed only after the null case, so the single failure falls on the copy of "text".
    plat_test_fail_heap(0, 1);
    EXPECT_EQ(internal_strdup("text"), nullptr);
    expect_same_stats(read_stats(), before);
}

int g_hook_mallocs = 0;
int g_hook_reallocs = 0;
int g_hook_frees = 0;
// The one block the hooks hand out. It carries no size word or guards, so it must go back through
// hook_free and not through the default free.
unsigned char g_hook_block[64];

void* hook_malloc(uint32_t size) {
    ++g_hook_mallocs;
    // Requests above 64 bytes fail, which lets a test provoke an allocation failure without
    // touching the heap.
    return size <= sizeof g_hook_block ? g_hook_block : nullptr;
}
void* hook_realloc(void* block, int32_t) {
    ++g_hook_reallocs;
    return block;
}
void hook_free(void*) { ++g_hook_frees; }

TEST_F(Memory, InstalledHooksServeEveryEntryPoint) {
    g_hook_mallocs = g_hook_reallocs = g_hook_frees = 0;
    mem_set_funcs(hook_malloc, hook_realloc, hook_free);
    EXPECT_EQ(internal_malloc(10), g_hook_block);
    EXPECT_EQ(mem_realloc(g_hook_block, 20), g_hook_block);
    internal_free(g_hook_block);
    char* copy = internal_strdup("hook");
    EXPECT_EQ(copy, reinterpret_cast<char*>(g_hook_block));
    EXPECT_STREQ(copy, "hook");
    // Asks for 101 bytes with the terminator, more than the hook's block holds, so the copy fails.
    // It still counts as the third call to hook_malloc, after the plain allocation and the copy of
    // "hook".
    EXPECT_EQ(internal_strdup(std::string(100, 'x').c_str()), nullptr);
    // Other hooks keep no statistics, so none are printed.
    g_printed.clear();
    mem_print_stats();
    EXPECT_EQ(g_printed, "");
    mem_set_funcs(mem_default_malloc, mem_default_realloc, mem_default_free);
    EXPECT_EQ(g_hook_mallocs, 3);
    EXPECT_EQ(g_hook_reallocs, 1);
    EXPECT_EQ(g_hook_frees, 1);
    read_stats();  // printed again under the default hooks
}

// The default resize does not allocate by itself when given null: it goes through whichever
// allocate hook is installed, here hook_malloc.
TEST_F(Memory, DefaultResizeOfNullAsksTheInstalledAllocateHook) {
    g_hook_mallocs = 0;
    mem_set_funcs(hook_malloc, mem_default_realloc, mem_default_free);
    EXPECT_EQ(mem_realloc(nullptr, 16), g_hook_block);
    mem_set_funcs(mem_default_malloc, mem_default_realloc, mem_default_free);
    EXPECT_EQ(g_hook_mallocs, 1);
}

// Only its address is used, as a distinct non-null instance handle.
int g_tag;

TEST_F(Memory, HooksStayWhileTheWindowSystemRuns) {
    // What the Windows entry has done before the game starts the window system.
    ASSERT_NO_FATAL_FAILURE(winmain_fixture_start(reinterpret_cast<HINSTANCE>(&g_tag)));
    ASSERT_EQ(fonfont_write_file("font0.fon", fonfont_from_design(128, 1)), 0);
    win_set_title("memory test");
    ASSERT_EQ(win_init(screen_mode_640x480, screen_directdraw_exit, 0), 0);

    g_hook_mallocs = 0;
    // With the window system up this call has no effect: the allocation below is still a guarded
    // default block and the hook's counter stays at 0.
    mem_set_funcs(hook_malloc, hook_realloc, hook_free);
    void* p = internal_malloc(10);
    EXPECT_NE(p, g_hook_block);
    EXPECT_EQ(g_hook_mallocs, 0);
    ASSERT_NE(p, nullptr);
    expect_guarded(p, 10);
    internal_free(p);
    read_stats();  // still the default hooks' statistics

    // Once the window system is down the hooks can be exchanged again.
    win_exit();
    // The same call as before now takes effect. The default block p was freed earlier, so none
    // from this test is left to reach the wrong free hook.
    mem_set_funcs(hook_malloc, hook_realloc, hook_free);
    EXPECT_EQ(internal_malloc(10), g_hook_block);
    mem_set_funcs(mem_default_malloc, mem_default_realloc, mem_default_free);
    EXPECT_EQ(g_hook_mallocs, 1);
}

}  // namespace
