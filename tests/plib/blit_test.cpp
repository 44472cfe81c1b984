#include "plib/blit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Engine = void (*)(unsigned char*, int, const unsigned char*, int, int, int);

void planned(unsigned char* dst, int dst_pitch, const unsigned char* src, int src_pitch, int width,
             int height) {
    EXPECT_EQ(copy_rect_planned(dst, dst_pitch, src, src_pitch, width, height), 0);
}

struct EngineCase {
    const char* name;
    Engine engine;
    bool transparent;
};

const EngineCase kEngines[] = {
    {"copy_rect", copy_rect, false},
    {"copy_rect_transparent", copy_rect_transparent, true},
    {"copy_rect_planned", planned, false},
};

// The wide path can only be tried where the processor test allows it.
std::vector<int> wide_settings() {
    std::vector<int> settings = {0};
    if (cpu_has_mmx()) settings.push_back(1);
    return settings;
}

// What every engine must produce: a byte loop, rows top down.
void reference_copy(unsigned char* dst, int dst_pitch, const unsigned char* src, int src_pitch,
                    int width, int height, bool transparent) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char p = src[y * src_pitch + x];
            if (!transparent || p != 0) dst[y * dst_pitch + x] = p;
        }
    }
}

// Source bytes with zeros scattered through them, so the transparent copies have
// something to skip in every head, body and tail.
std::vector<unsigned char> make_source(size_t size) {
    std::vector<unsigned char> src(size);
    for (size_t i = 0; i < size; ++i) {
        src[i] = (i * 7 + 3) % 5 == 0 ? 0 : static_cast<unsigned char>(17 + i * 13);
    }
    return src;
}

struct Layout {
    int dst_align;
    int src_align;
    int width;
    int dst_pitch;
    int src_pitch;
    int height;
};

// Runs one engine on one layout inside buffers with room on every side, and
// compares every byte of the destination buffer with the reference.
void check_layout(const EngineCase& e, int wide, const Layout& l) {
    const size_t dst_size = 64 + static_cast<size_t>(l.dst_pitch) * l.height + 64;
    const size_t src_size = 64 + static_cast<size_t>(l.src_pitch) * l.height + 64;
    // 8-byte aligned storage so that the alignments below are the real ones.
    std::vector<uint64_t> dst_store(dst_size / 8 + 2);
    std::vector<uint64_t> want_store(dst_size / 8 + 2);
    auto* dst = reinterpret_cast<unsigned char*>(dst_store.data());
    auto* want = reinterpret_cast<unsigned char*>(want_store.data());
    std::vector<unsigned char> src_bytes = make_source(src_size);
    std::vector<uint64_t> src_store(src_size / 8 + 2);
    auto* src = reinterpret_cast<unsigned char*>(src_store.data());
    std::memcpy(src, src_bytes.data(), src_size);
    for (size_t i = 0; i < dst_size; ++i) dst[i] = want[i] = static_cast<unsigned char>(200 + i);

    unsigned char* d = dst + 64 + l.dst_align;
    const unsigned char* s = src + 64 + l.src_align;
    reference_copy(want + 64 + l.dst_align, l.dst_pitch, s, l.src_pitch, l.width, l.height,
                   e.transparent);
    mmx_set_enabled(wide);
    e.engine(d, l.dst_pitch, s, l.src_pitch, l.width, l.height);
    mmx_set_enabled(0);
    for (size_t i = 0; i < dst_size; ++i) {
        ASSERT_EQ(dst[i], want[i])
            << e.name << " wide " << wide << " dst align " << l.dst_align << " src align "
            << l.src_align << " width " << l.width << " dst pitch " << l.dst_pitch << " src pitch "
            << l.src_pitch << " height " << l.height << ": byte "
            << static_cast<long>(i) - 64 - l.dst_align;
    }
}

TEST(CopyEngines, MatchAByteLoopForEveryAlignmentWidthAndPitch) {
    // Pitches that are multiples of 8 and pitches that are not, for both buffers.
    const int pitches[][2] = {{24, 24}, {24, 29}, {27, 24}, {21, 35}};
    for (const EngineCase& e : kEngines) {
        for (int wide : wide_settings()) {
            for (int dst_align = 0; dst_align < 8; ++dst_align) {
                for (int src_align = 0; src_align < 8; ++src_align) {
                    for (int width = 0; width <= 20; ++width) {
                        for (const auto& p : pitches) {
                            check_layout(e, wide, {dst_align, src_align, width, p[0], p[1], 3});
                            if (HasFatalFailure()) return;
                        }
                    }
                }
            }
        }
    }
}

TEST(CopyEngines, MatchAByteLoopOnWideRows) {
    // Rows long enough for the bodies' larger block groups, and a full screen row.
    const int widths[] = {31, 32, 33, 39, 40, 41, 63, 64, 65, 100, 640};
    for (const EngineCase& e : kEngines) {
        for (int wide : wide_settings()) {
            for (int width : widths) {
                for (int dst_align = 0; dst_align < 8; ++dst_align) {
                    const int src_align = (dst_align * 3) % 8;
                    check_layout(e, wide, {dst_align, src_align, width, width + 8, width + 3, 4});
                    check_layout(e, wide, {dst_align, src_align, width, width + 5, width, 4});
                    // A destination pitch of whole 32-byte groups, as the screen's.
                    check_layout(e, wide, {dst_align, src_align, width, (width + 63) / 32 * 32, width + 3, 4});
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

TEST(CopyEngines, MatchAByteLoopOnEveryRowWidthFrom16To80) {
    // The widths between one 16-byte move and a few 32-byte ones, whose ends
    // fall anywhere in a move, and a bar button's row, and rows about the
    // widest that are copied in whole moves only.
    for (const EngineCase& e : kEngines) {
        for (int wide : wide_settings()) {
            for (int width = 16; width <= 80; ++width) {
                for (int dst_align = 0; dst_align < 8; ++dst_align) {
                    const int src_align = (dst_align * 5 + 1) % 8;
                    check_layout(e, wide, {dst_align, src_align, width, width + 11, width + 6, 3});
                    check_layout(e, wide, {dst_align, src_align, width, 640, width, 3});
                    if (HasFatalFailure()) return;
                }
            }
            check_layout(e, wide, {0, 0, 188, 640, 188, 67});
            check_layout(e, wide, {3, 0, 188, 640, 188, 5});
            for (int width = 250; width <= 260; ++width) {
                check_layout(e, wide, {5, 2, width, 640, width + 1, 3});
                check_layout(e, wide, {0, 7, width, 499, width, 3});
            }
        }
    }
}

TEST(CopyEngines, CopiesOntoALowerPlaceOfTheirOwnRowMatchAForwardByteLoop) {
    // The destination starts a few bytes before the source in the same buffer,
    // so that the row's writes reach over bytes it still has to read.
    for (const EngineCase& e : kEngines) {
        for (int wide : wide_settings()) {
            for (int width = 1; width <= 70; ++width) {
                for (int back = 1; back <= 40; ++back) {
                    std::vector<unsigned char> bytes = make_source(400);
                    std::vector<unsigned char> want = bytes;
                    const int from = 100;
                    for (int y = 0; y < 2; ++y) {
                        for (int x = 0; x < width; ++x) {
                            const unsigned char p = want[from + y * 200 + x];
                            if (!e.transparent || p != 0) want[from - back + y * 200 + x] = p;
                        }
                    }
                    mmx_set_enabled(wide);
                    e.engine(bytes.data() + from - back, 200, bytes.data() + from, 200, width, 2);
                    mmx_set_enabled(0);
                    ASSERT_EQ(bytes, want)
                        << e.name << " wide " << wide << " width " << width << " back " << back;
                }
            }
        }
    }
}

TEST(CopyEngines, EmptyOrNegativeSizesWriteNothing) {
    const int sizes[][2] = {{0, 3}, {5, 0}, {0, 0}, {-1, 3}, {-9, 2}, {5, -1}, {-3, -3}};
    for (const EngineCase& e : kEngines) {
        for (int wide : wide_settings()) {
            for (const auto& size : sizes) {
                unsigned char dst[64];
                unsigned char src[64];
                std::memset(dst, 0xAA, sizeof dst);
                std::memset(src, 0x11, sizeof src);
                mmx_set_enabled(wide);
                e.engine(dst + 16, 8, src + 16, 8, size[0], size[1]);
                mmx_set_enabled(0);
                for (unsigned char b : dst) {
                    ASSERT_EQ(b, 0xAA) << e.name << " wide " << wide << " width " << size[0]
                                       << " height " << size[1];
                }
            }
        }
    }
}

TEST(CopyEngines, TransparentCopyKeepsTheDestinationUnderZeros) {
    const unsigned char row[9] = {0, 5, 0, 7, 0, 0, 0, 0, 9};
    const unsigned char want[9] = {1, 5, 1, 7, 1, 1, 1, 1, 9};
    for (int wide : wide_settings()) {
        for (int align = 0; align < 8; ++align) {
            alignas(8) unsigned char dst[32];
            std::memset(dst, 1, sizeof dst);
            mmx_set_enabled(wide);
            copy_rect_transparent(dst + align, 9, row, 9, 9, 1);
            mmx_set_enabled(0);
            EXPECT_EQ(std::memcmp(dst + align, want, 9), 0)
                << "wide " << wide << " align " << align;
            for (int i = 0; i < 32; ++i) {
                if (i < align || i >= align + 9) {
                    EXPECT_EQ(dst[i], 1) << "wide " << wide << " align " << align << " byte " << i;
                }
            }
        }
    }
}

TEST(CopyEngines, WideBlocksSkipEachZeroByteOnItsOwn) {
    // Every pattern of zero and non-zero bytes over one aligned 8-byte block.
    for (int wide : wide_settings()) {
        for (int bits = 0; bits < 256; ++bits) {
            alignas(8) unsigned char src[8];
            alignas(8) unsigned char dst[8];
            for (int i = 0; i < 8; ++i) {
                // 0x80 and 0x01 are the bytes a carelessly carried zero test gets wrong.
                src[i] = (bits >> i) & 1 ? static_cast<unsigned char>(i % 2 ? 0x80 : 0x01) : 0;
                dst[i] = static_cast<unsigned char>(0xF0 + i);
            }
            mmx_set_enabled(wide);
            copy_rect_transparent(dst, 8, src, 8, 8, 1);
            mmx_set_enabled(0);
            for (int i = 0; i < 8; ++i) {
                const unsigned char want =
                    src[i] != 0 ? src[i] : static_cast<unsigned char>(0xF0 + i);
                EXPECT_EQ(dst[i], want) << "wide " << wide << " bits " << bits << " byte " << i;
            }
        }
    }
}

TEST(CopyEngines, TransparentRowsOfRunsOfZerosAndOfInkMatchAByteLoop) {
    // A text layer's row: long runs of zeros, runs without any, and runs of
    // both, each longer than the widest block group, at every alignment.
    std::vector<unsigned char> src(64 + 700 * 3 + 64, 0);
    for (size_t i = 64; i + 64 < src.size(); ++i) {
        const size_t run = (i / 41) % 3;  // zeros, ink, mixed
        if (run == 1 || (run == 2 && i % 3 != 0)) src[i] = static_cast<unsigned char>(1 + i % 251);
    }
    for (int wide : wide_settings()) {
        for (int align = 0; align < 8; ++align) {
            for (int width : {33, 100, 640}) {
                std::vector<unsigned char> dst(src.size(), 0), want;
                for (size_t i = 0; i < dst.size(); ++i) dst[i] = static_cast<unsigned char>(200 + i);
                want = dst;
                reference_copy(want.data() + 64 + align, 700, src.data() + 64 + 5, 700, width, 3, true);
                mmx_set_enabled(wide);
                copy_rect_transparent(dst.data() + 64 + align, 700, src.data() + 64 + 5, 700, width, 3);
                mmx_set_enabled(0);
                ASSERT_EQ(dst, want) << "wide " << wide << " align " << align << " width " << width;
            }
        }
    }
}

TEST(ProcessorTest, WidePathsFollowTheProcessorTest) {
    mmx_set_enabled(1);
    EXPECT_EQ(mmx_present(), cpu_has_mmx());
    EXPECT_EQ(mmx_enabled(), cpu_has_mmx());
    mmx_set_enabled(0);
    EXPECT_EQ(mmx_enabled(), 0);
    EXPECT_EQ(mmx_present(), cpu_has_mmx());
}

TEST(ProcessorTest, ReportsMmxOnX86) {
#if defined(__x86_64__)
    EXPECT_EQ(cpu_has_mmx(), 1);
#else
    GTEST_SKIP() << "no x86-64 processor to ask";
#endif
}

}  // namespace
