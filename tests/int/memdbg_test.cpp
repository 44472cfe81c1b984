/*
 * Checks the checked allocation wrappers by swapping the allocators beneath them and watching what
 * gets through. Tests of normal use install fakes that record each request in globals and hand out
 * one static block. Tests of fatal paths run in a death-test child, which writes its message to a
 * file in the working directory; the parent reads that file once the child has exited with code 1.
 * Allocator settings are process-wide, so the fixture resets the recorders before each test and
 * puts the platform heap back after it.
 */
#include "int/memdbg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/plat_heap.h"
#include "platform/plat_test.h"
#include "tests/support/test_util.h"

namespace {

size_t g_asked = 0;
void* g_freed = nullptr;
int g_free_calls = 0;
// Must be at least as large as the biggest request whose bytes are written through the fakes,
// which is 16 x 4 = 64 in the calloc cases.
unsigned char g_block[64];

void* fake_malloc(size_t size) {
    g_asked = size;
    // The 0xAA fill makes untouched bytes recognisable, so a missing zero fill or a write past the
    // requested size shows up.
    std::memset(g_block, 0xAA, sizeof g_block);
    return g_block;
}
void* fake_realloc(void* block, size_t size) {
    g_asked = size;
    return block;
}
void fake_free(void* block) {
    ++g_free_calls;
    g_freed = block;
}

void* failing_malloc(size_t) { return nullptr; }
void* failing_realloc(void*, size_t) { return nullptr; }
// abort() ends the child by a signal or another exit code, so a null that reaches the installed
// free cannot pass as the expected exit with code 1.
void null_refusing_free(void* block) {
    if (block == nullptr) std::abort();
}

// Death-test children report into a file that the parent reads afterwards.
void report_to_file(const char* text) {
    // Appending keeps every piece if a report arrives in several calls. It also keeps text from
    // earlier children, so each test must remove the file before it starts a child.
    FILE* f = std::fopen("report.txt", "ab");
    if (f == nullptr) return;
    std::fputs(text, f);
    std::fclose(f);
}

std::string host_text(const char* name) {
    FILE* f = std::fopen(name, "rb");
    // A marker instead of an empty string lets callers tell a file that was never written from one
    // that is empty.
    if (f == nullptr) return "(missing)";
    std::fclose(f);
    std::vector<uint8_t> bytes = read_host_file(name);
    return std::string(bytes.begin(), bytes.end());
}

const char* const kSource = "..\\int\\INTRPRET";

class Memdbg : public testing::Test {
 protected:
    void SetUp() override {
        g_asked = 0;
        g_freed = nullptr;
        g_free_calls = 0;
    }
    void TearDown() override {
        // The error output is not restored here because it is set inside death-test children
        // alone; a test that sets it in the parent would have to put it back itself.
        setCheckedAllocators(plat_heap_alloc, plat_heap_realloc, plat_heap_free);
        plat_test_fail_heap(0, 0);
    }
};

TEST_F(Memdbg, DefaultAllocatorsServeAndRelease) {
    char* p = static_cast<char*>(checkedMalloc(16, kSource, 1));
    ASSERT_NE(p, nullptr);
    std::memset(p, 1, 16);
    p = static_cast<char*>(checkedRealloc(p, 4000, kSource, 2));
    ASSERT_NE(p, nullptr);
    // Byte 15 is the last of the original 16, so it shows that the old contents survived the
    // growth to 4000.
    EXPECT_EQ(p[15], 1);
    checkedFree(p, kSource, 3);
    char* copy = checkedStrdup("text", kSource, 4);
    EXPECT_STREQ(copy, "text");
    checkedFree(copy, kSource, 5);
}

TEST_F(Memdbg, InstalledAllocatorsGetTheRequests) {
    setCheckedAllocators(fake_malloc, fake_realloc, fake_free);
    EXPECT_EQ(checkedMalloc(10, kSource, 1), g_block);
    EXPECT_EQ(g_asked, 10u);
    EXPECT_EQ(checkedRealloc(g_block, 33, kSource, 2), g_block);
    EXPECT_EQ(g_asked, 33u);
    checkedFree(g_block, kSource, 3);
    EXPECT_EQ(g_freed, g_block);
    EXPECT_EQ(g_free_calls, 1);
}

TEST_F(Memdbg, CallocAsksForTheProductAndZeroFills) {
    setCheckedAllocators(fake_malloc, fake_realloc, fake_free);
    struct Case {
        size_t count;
        size_t size;
        size_t asked;
    };
    // A product of zero is still passed on to the allocator, and its block is returned like any
    // other.
    const Case cases[] = {{3, 4, 12}, {1, 1, 1}, {0, 8, 0}, {5, 0, 0}, {16, 4, 64}};
    for (const Case& c : cases) {
        // No case asks for 99, so a stale value from the previous round cannot pass for a request,
        // not even in the cases that expect 0.
        g_asked = 99;
        unsigned char* p = static_cast<unsigned char*>(checkedCalloc(c.count, c.size, kSource, 7));
        ASSERT_EQ(p, g_block);
        EXPECT_EQ(g_asked, c.asked) << c.count << " x " << c.size;
        for (size_t i = 0; i < c.asked; ++i) ASSERT_EQ(p[i], 0) << c.count << " x " << c.size;
        // For 3 x 4, bytes 0 to 11 must be zero and byte 12 still 0xAA. The 64-byte case fills the
        // whole block and leaves no byte to look at.
        if (c.asked < sizeof g_block) {
            EXPECT_EQ(p[c.asked], 0xAA) << "wrote past the block";
        }
    }
}

TEST_F(Memdbg, StrdupAsksForLengthPlusOne) {
    setCheckedAllocators(fake_malloc, fake_realloc, fake_free);
    struct Case {
        const char* text;
        size_t asked;
    };
    const Case cases[] = {{"", 1}, {"a", 2}, {"hello", 6}};
    for (const Case& c : cases) {
        char* copy = checkedStrdup(c.text, kSource, 9);
        ASSERT_EQ(copy, reinterpret_cast<char*>(g_block));
        EXPECT_EQ(g_asked, c.asked) << '"' << c.text << '"';
        EXPECT_STREQ(copy, c.text);
    }
}

TEST_F(Memdbg, StrdupOfNullAllocatesNothing) {
    setCheckedAllocators(fake_malloc, fake_realloc, fake_free);
    EXPECT_EQ(checkedStrdup(nullptr, kSource, 1), nullptr);
    EXPECT_EQ(g_asked, 0u);
}

TEST_F(Memdbg, FailedAllocationsEndTheProcessWithAReport) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture and use globals and
        // literals instead.
        void (*run)();
        const char* report;
    };
    // Each report gives the size in decimal and then in hex, as in 30 (1e) for 3 x 10. In the last
    // case 2^63 x 2 would wrap to 0; the request is expected to fail and be reported with the
    // largest 64-bit size instead.
    const Case cases[] = {
        {"malloc", [] { checkedMalloc(100, kSource, 12); },
         "malloc: Error allocating block of size 100 (64), ..\\int\\INTRPRET 12\n"},
        {"calloc", [] { checkedCalloc(3, 10, "..\\int\\INTLIB", 40); },
         "calloc: Error allocating block of size 30 (1e), ..\\int\\INTLIB 40\n"},
        {"realloc", [] { checkedRealloc(g_block, 4096, "..\\int\\EXPORT", 7); },
         "realloc: Error allocating block of size 4096 (1000), ..\\int\\EXPORT 7\n"},
        {"strdup", [] { checkedStrdup("hello", "..\\int\\NEVS", 300); },
         "strdup: Error allocating block of size 6 (6), ..\\int\\NEVS 300\n"},
        {"calloc whose product wraps", [] { checkedCalloc(SIZE_MAX / 2 + 1, 2, kSource, 5); },
         "calloc: Error allocating block of size 18446744073709551615 (ffffffffffffffff), "
         "..\\int\\INTRPRET 5\n"},
    };
    for (const Case& c : cases) {
        std::remove("report.txt");
        // The statement runs in a child process, so the allocators installed there never reach the
        // parent. The empty pattern accepts whatever the child prints on standard error.
        EXPECT_EXIT(
            {
                setAllocatorErrorOutput(report_to_file);
                setCheckedAllocators(failing_malloc, failing_realloc, null_refusing_free);
                c.run();
            },
            testing::ExitedWithCode(1), "")
            << c.name;
        EXPECT_EQ(host_text("report.txt"), c.report) << c.name;
    }
}

// No allocators are installed here, so the failure has to come up through the default platform
// heap.
TEST_F(Memdbg, DefaultAllocatorFailureIsFatal) {
    std::remove("report.txt");
    EXPECT_EXIT(
        {
            setAllocatorErrorOutput(report_to_file);
            plat_test_fail_heap(0, 1);
            checkedMalloc(24, kSource, 8);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EQ(host_text("report.txt"),
              "malloc: Error allocating block of size 24 (18), ..\\int\\INTRPRET 8\n");
}

TEST_F(Memdbg, FreeOfNullEndsTheProcessWithoutCallingTheFree) {
    std::remove("report.txt");
    EXPECT_EXIT(
        {
            setAllocatorErrorOutput(report_to_file);
            setCheckedAllocators(fake_malloc, fake_realloc, null_refusing_free);
            checkedFree(nullptr, "..\\int\\WINDOW", 77);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EQ(host_text("report.txt"), "free: free of a null ptr, ..\\int\\WINDOW 77\n");
}

TEST_F(Memdbg, DefaultErrorOutputPrintsOnStandardOutput) {
    EXPECT_EXIT(
        {
            if (std::freopen("stdout.txt", "w", stdout) == nullptr) std::exit(2);
            checkedFree(nullptr, "..\\int\\WIDGET", 5);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EQ(host_text("stdout.txt"), "free: free of a null ptr, ..\\int\\WIDGET 5\n");
}

TEST_F(Memdbg, WithoutErrorOutputNothingIsPrintedButTheProcessStillEnds) {
    EXPECT_EXIT(
        {
            if (std::freopen("stdout.txt", "w", stdout) == nullptr) std::exit(2);
            setAllocatorErrorOutput(nullptr);
            setCheckedAllocators(failing_malloc, failing_realloc, null_refusing_free);
            checkedMalloc(1, kSource, 1);
        },
        testing::ExitedWithCode(1), "");
    // The child has created or truncated the file, so an empty result means silence; a file that
    // was never made would read as "(missing)".
    EXPECT_EQ(host_text("stdout.txt"), "");
}

TEST_F(Memdbg, ReportHoldsTheLongestSourcePathAndIsBoundedBeyondIt) {
    struct Case {
        size_t path_length;
        bool whole;
    };
    // With a 260-character path the report is 354 characters long and must arrive whole. With 4000
    // it would be 4094, and it must be cut to something shorter that is still over 300.
    const Case cases[] = {{260, true}, {4000, false}};
    for (const Case& c : cases) {
        std::string path = "..\\" + std::string(c.path_length - 3, 'p');
        // The largest size and the most negative line number give these fields their greatest
        // width, so the path length alone decides whether the report fits.
        std::string full =
            "realloc: Error allocating block of size 18446744073709551615 "
            "(ffffffffffffffff), " +
            path + " -2147483648\n";
        std::remove("report.txt");
        EXPECT_EXIT(
            {
                setAllocatorErrorOutput(report_to_file);
                setCheckedAllocators(failing_malloc, failing_realloc, null_refusing_free);
                checkedRealloc(g_block, SIZE_MAX, path.c_str(), INT32_MIN);
            },
            testing::ExitedWithCode(1), "")
            << c.path_length;
        std::string report = host_text("report.txt");
        if (c.whole) {
            EXPECT_EQ(report, full);
        } else {
            EXPECT_LT(report.size(), full.size());
            EXPECT_GT(report.size(), 300u);
            // The cut may only drop the end: what remains has to match the start of the full
            // report character for character.
            EXPECT_EQ(full.compare(0, report.size(), report), 0) << "not a prefix of the report";
        }
    }
}

}  // namespace
