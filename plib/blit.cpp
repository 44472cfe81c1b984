#include "plib/blit.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define BLIT_HAVE_AVX_BODY 1
#endif

namespace {

int blit_mmx_present = 0;
int blit_mmx_tested = 0;
int blit_mmx_enabled = 0;
// Taken with the processor test: the opaque wide path may use 32-byte moves,
// the transparent one 32-byte compares.
int blit_avx_present = 0;
int blit_avx2_present = 0;

// A row is cut where its destination reaches an 8-byte boundary: the head brings
// the destination to the boundary, the body is whole 8-byte blocks, the tail is
// what is left.
struct RowSplit {
    int head;
    int blocks;
    int tail;
};

RowSplit blit_row_split(const unsigned char* dst, int width) {
    int head = static_cast<int>((8 - (reinterpret_cast<uintptr_t>(dst) & 7)) & 7);
    if (head > width) head = width;
    const int rest = width - head;
    return {head, rest / 8, rest % 8};
}

// Every move loads before it stores and the moves run forward, so a copy onto a
// lower address of the same buffer reads each byte before overwriting it.
inline void blit_move2(unsigned char* d, const unsigned char* s) {
    uint16_t v;
    std::memcpy(&v, s, 2);
    std::memcpy(d, &v, 2);
}
inline void blit_move4(unsigned char* d, const unsigned char* s) {
    uint32_t v;
    std::memcpy(&v, s, 4);
    std::memcpy(d, &v, 4);
}
inline void blit_move8(unsigned char* d, const unsigned char* s) {
    uint64_t v;
    std::memcpy(&v, s, 8);
    std::memcpy(d, &v, 8);
}

// Pieces of 1, 2 and 4 bytes by the bits of the count: from a head count this
// leaves the destination 8-aligned.
inline void blit_piece_up(unsigned char*& d, const unsigned char*& s, int count) {
    if (count & 1) {
        *d++ = *s++;
    }
    if (count & 2) {
        blit_move2(d, s);
        d += 2;
        s += 2;
    }
    if (count & 4) {
        blit_move4(d, s);
        d += 4;
        s += 4;
    }
}

// Pieces of 4, 2 and 1 bytes: an aligned destination stays aligned for the larger
// moves.
inline void blit_piece_down(unsigned char*& d, const unsigned char*& s, int count) {
    if (count & 4) {
        blit_move4(d, s);
        d += 4;
        s += 4;
    }
    if (count & 2) {
        blit_move2(d, s);
        d += 2;
        s += 2;
    }
    if (count & 1) {
        *d++ = *s++;
    }
}

// The body of 8-byte blocks with the moves every processor of this build has:
// 16 bytes at a time where SSE2 is part of the architecture, else 8.
inline void blit_blocks_base(unsigned char*& d, const unsigned char*& s, int blocks) {
#if defined(__SSE2__)
    while (blocks >= 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 48), e);
        d += 64;
        s += 64;
        blocks -= 8;
    }
    while (blocks >= 2) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
        d += 16;
        s += 16;
        blocks -= 2;
    }
#endif
    while (blocks > 0) {
        blit_move8(d, s);
        d += 8;
        s += 8;
        blocks -= 1;
    }
}

#if defined(BLIT_HAVE_AVX_BODY)
// The wide opaque copy in 32-byte moves, for processors whose test reported AVX.
// Only this function is compiled for AVX; the pieces inline into it.
__attribute__((target("avx"))) void blit_copy_wide_avx(unsigned char* dst, ptrdiff_t dst_pitch,
                                                       const unsigned char* src,
                                                       ptrdiff_t src_pitch, RowSplit split,
                                                       int height) {
    // Whole 32-byte stores: each row brings the destination to a 32-byte
    // boundary first where every row lies the same way to it. Under another
    // pitch the number of moves that takes changes from row to row, and the
    // processor, guessing it wrong row after row, loses more than the
    // unaligned stores cost.
    const bool align = (dst_pitch & 31) == 0;
    for (int row = 0; row < height; ++row) {
        unsigned char* d = dst;
        const unsigned char* s = src;
        blit_piece_up(d, s, split.head);
        int blocks = split.blocks;
        while (align && blocks > 4 && (reinterpret_cast<uintptr_t>(d) & 31) != 0) {
            blit_move8(d, s);
            d += 8;
            s += 8;
            blocks -= 1;
        }
        while (blocks >= 16) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 64));
            const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 96));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), a);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), b);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 64), c);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 96), e);
            d += 128;
            s += 128;
            blocks -= 16;
        }
        while (blocks >= 4) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
            d += 32;
            s += 32;
            blocks -= 4;
        }
        for (; blocks > 0; --blocks) {
            blit_move8(d, s);
            d += 8;
            s += 8;
        }
        blit_piece_up(d, s, split.tail);
        dst += dst_pitch;
        src += src_pitch;
    }
    // Leave the upper register halves clean for the SSE code that follows.
    _mm256_zeroupper();
}
#endif

#if defined(BLIT_HAVE_AVX_BODY)
// Whether the rows of a copy, read from src and written to dst, touch no byte
// of each other.
bool blit_spans_apart(const unsigned char* dst, ptrdiff_t dst_pitch, const unsigned char* src,
                      ptrdiff_t src_pitch, int width, int height) {
    if (dst_pitch < width || src_pitch < width) return false;
    const uintptr_t dst_first = reinterpret_cast<uintptr_t>(dst);
    const uintptr_t src_first = reinterpret_cast<uintptr_t>(src);
    const uintptr_t dst_end = dst_first + uintptr_t(dst_pitch) * uintptr_t(height - 1) + uintptr_t(width);
    const uintptr_t src_end = src_first + uintptr_t(src_pitch) * uintptr_t(height - 1) + uintptr_t(width);
    return dst_end <= src_first || src_end <= dst_first;
}

// Rows of 8 to 255 bytes in whole moves of 32, 16 or 8 bytes only, the last
// move of a row reaching back over bytes the one before it copied: those get
// the same bytes again. Only for a source and a destination that share no
// byte.
__attribute__((target("avx"))) void blit_copy_groups_avx(unsigned char* dst, ptrdiff_t dst_pitch,
                                                         const unsigned char* src,
                                                         ptrdiff_t src_pitch, int width, int height) {
    if (width >= 32) {
        const int last = width - 32;
        for (int row = 0; row < height; ++row) {
            for (int x = 0; x < last; x += 32) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x)));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + last),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + last)));
            dst += dst_pitch;
            src += src_pitch;
        }
    } else if (width >= 16) {
        const int last = width - 16;
        for (int row = 0; row < height; ++row) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + last));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + last), b);
            dst += dst_pitch;
            src += src_pitch;
        }
    } else {
        const int last = width - 8;
        for (int row = 0; row < height; ++row) {
            blit_move8(dst, src);
            blit_move8(dst + last, src + last);
            dst += dst_pitch;
            src += src_pitch;
        }
    }
    _mm256_zeroupper();
}
#endif

void blit_copy_wide(unsigned char* dst, ptrdiff_t dst_pitch, const unsigned char* src,
                    ptrdiff_t src_pitch, int width, int height) {
    const RowSplit split = blit_row_split(dst, width);
#if defined(BLIT_HAVE_AVX_BODY)
    if (blit_avx_present && width >= 8 && width < 256 &&
        blit_spans_apart(dst, dst_pitch, src, src_pitch, width, height)) {
        blit_copy_groups_avx(dst, dst_pitch, src, src_pitch, width, height);
        return;
    }
    if (blit_avx_present) {
        blit_copy_wide_avx(dst, dst_pitch, src, src_pitch, split, height);
        return;
    }
#endif
    for (int row = 0; row < height; ++row) {
        unsigned char* d = dst;
        const unsigned char* s = src;
        blit_piece_up(d, s, split.head);
        blit_blocks_base(d, s, split.blocks);
        blit_piece_up(d, s, split.tail);
        dst += dst_pitch;
        src += src_pitch;
    }
}

void blit_copy_plain(unsigned char* dst, ptrdiff_t dst_pitch, const unsigned char* src,
                     ptrdiff_t src_pitch, int width, int height) {
    const RowSplit split = blit_row_split(dst, width);
    for (int row = 0; row < height; ++row) {
        unsigned char* d = dst;
        const unsigned char* s = src;
        for (int i = 0; i < split.head; ++i) *d++ = *s++;
        for (int i = 0; i < split.blocks; ++i) {
            blit_move4(d, s);
            blit_move4(d + 4, s + 4);
            d += 8;
            s += 8;
        }
        for (int i = 0; i < split.tail; ++i) *d++ = *s++;
        dst += dst_pitch;
        src += src_pitch;
    }
}

// 0xFF in each byte where the source byte is 0, 0x00 elsewhere. The sum of the low
// seven bits cannot carry into the next byte, so the test is exact for every byte.
inline uint64_t blit_zero_mask(uint64_t v) {
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
    const uint64_t high = ~(((v & low7) + low7) | v | low7);
    return (high >> 7) * 0xFF;
}

inline void blit_block_transparent(unsigned char* d, const unsigned char* s) {
    uint64_t sv;
    uint64_t dv;
    std::memcpy(&sv, s, 8);
    std::memcpy(&dv, d, 8);
    const uint64_t mask = blit_zero_mask(sv);
    dv = (sv & ~mask) | (dv & mask);
    std::memcpy(d, &dv, 8);
}

inline void blit_put_nonzero(unsigned char*& d, const unsigned char*& s, int count) {
    for (int i = 0; i < count; ++i) {
        if (*s != 0) *d = *s;
        ++d;
        ++s;
    }
}

#if defined(BLIT_HAVE_AVX_BODY)
// The transparent wide copy 32 bytes at a time: a group of only zeros is not
// written at all (a text layer or a sprite's edge is mostly zeros), a group
// of none is stored without reading what is under it.
__attribute__((target("avx2"))) void blit_copy_transparent_avx2(
    unsigned char* dst, ptrdiff_t dst_pitch, const unsigned char* src, ptrdiff_t src_pitch,
    RowSplit split, int height) {
    const __m256i zero = _mm256_setzero_si256();
    for (int row = 0; row < height; ++row) {
        unsigned char* d = dst;
        const unsigned char* s = src;
        blit_put_nonzero(d, s, split.head);
        int blocks = split.blocks;
        while (blocks >= 4) {
            const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
            const __m256i is_zero = _mm256_cmpeq_epi8(sv, zero);
            const uint32_t zeros = uint32_t(_mm256_movemask_epi8(is_zero));
            if (zeros == 0) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), sv);
            } else if (zeros != 0xFFFFFFFFu) {
                const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_blendv_epi8(sv, dv, is_zero));
            }
            d += 32;
            s += 32;
            blocks -= 4;
        }
        for (; blocks > 0; --blocks) {
            blit_block_transparent(d, s);
            d += 8;
            s += 8;
        }
        blit_put_nonzero(d, s, split.tail);
        dst += dst_pitch;
        src += src_pitch;
    }
    _mm256_zeroupper();
}

// One 32-byte group of the transparent copy, as in the loop above.
__attribute__((target("avx2"))) inline void blit_put_nonzero32(unsigned char* d, const unsigned char* s) {
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    const __m256i is_zero = _mm256_cmpeq_epi8(sv, _mm256_setzero_si256());
    const uint32_t zeros = uint32_t(_mm256_movemask_epi8(is_zero));
    if (zeros == 0) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), sv);
    } else if (zeros != 0xFFFFFFFFu) {
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_blendv_epi8(sv, dv, is_zero));
    }
}

__attribute__((target("avx2"))) inline void blit_put_nonzero16(unsigned char* d, const unsigned char* s) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i is_zero = _mm_cmpeq_epi8(sv, _mm_setzero_si128());
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_blendv_epi8(sv, dv, is_zero));
}

// Rows of 16 bytes or more in whole groups only, the last group of a row
// reaching back over bytes the one before it did: a byte done twice comes out
// as once, the source byte stored again where it is not zero and the byte
// there kept where it is. So the row needs no byte-sized pieces at its ends.
// Only for a source and a destination that share no byte.
__attribute__((target("avx2"))) void blit_copy_transparent_groups_avx2(
    unsigned char* dst, ptrdiff_t dst_pitch, const unsigned char* src, ptrdiff_t src_pitch,
    int width, int height) {
    if (width >= 32) {
        const int last = width - 32;
        for (int row = 0; row < height; ++row) {
            for (int x = 0; x < last; x += 32) blit_put_nonzero32(dst + x, src + x);
            blit_put_nonzero32(dst + last, src + last);
            dst += dst_pitch;
            src += src_pitch;
        }
    } else {
        const int last = width - 16;
        for (int row = 0; row < height; ++row) {
            blit_put_nonzero16(dst, src);
            blit_put_nonzero16(dst + last, src + last);
            dst += dst_pitch;
            src += src_pitch;
        }
    }
    _mm256_zeroupper();
}
#endif

void blit_copy_transparent_wide(unsigned char* dst, ptrdiff_t dst_pitch, const unsigned char* src,
                                ptrdiff_t src_pitch, int width, int height) {
    const RowSplit split = blit_row_split(dst, width);
#if defined(BLIT_HAVE_AVX_BODY)
    if (blit_avx2_present && width >= 16 &&
        blit_spans_apart(dst, dst_pitch, src, src_pitch, width, height)) {
        blit_copy_transparent_groups_avx2(dst, dst_pitch, src, src_pitch, width, height);
        return;
    }
    if (blit_avx2_present) {
        blit_copy_transparent_avx2(dst, dst_pitch, src, src_pitch, split, height);
        return;
    }
#endif
    for (int row = 0; row < height; ++row) {
        unsigned char* d = dst;
        const unsigned char* s = src;
        blit_put_nonzero(d, s, split.head);
        int blocks = split.blocks;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        while (blocks >= 2) {
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
            const __m128i mask = _mm_cmpeq_epi8(sv, zero);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                             _mm_or_si128(_mm_andnot_si128(mask, sv), _mm_and_si128(mask, dv)));
            d += 16;
            s += 16;
            blocks -= 2;
        }
#endif
        for (; blocks > 0; --blocks) {
            blit_block_transparent(d, s);
            d += 8;
            s += 8;
        }
        blit_put_nonzero(d, s, split.tail);
        dst += dst_pitch;
        src += src_pitch;
    }
}

void blit_copy_transparent_plain(unsigned char* dst, ptrdiff_t dst_pitch, const unsigned char* src,
                                 ptrdiff_t src_pitch, int width, int height) {
    const int groups = width / 4;
    const int rest = width % 4;
    for (int row = 0; row < height; ++row) {
        unsigned char* d = dst;
        const unsigned char* s = src;
        for (int i = 0; i < groups; ++i) {
            if (s[0] != 0) d[0] = s[0];
            if (s[1] != 0) d[1] = s[1];
            if (s[2] != 0) d[2] = s[2];
            if (s[3] != 0) d[3] = s[3];
            d += 4;
            s += 4;
        }
        blit_put_nonzero(d, s, rest);
        dst += dst_pitch;
        src += src_pitch;
    }
}

}  // namespace

int cpu_has_mmx() {
#if defined(__x86_64__) || defined(__i386__)
    // __get_cpuid makes the EFLAGS ID-bit test itself where CPUID may be missing
    // (a 32-bit build); every 64-bit processor has CPUID.
    unsigned int eax = 0;
    unsigned int ebx = 0;
    unsigned int ecx = 0;
    unsigned int edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return 0;
    return (edx >> 23) & 1;
#else
    return 0;
#endif
}

void mmx_set_enabled(int on) {
    if (!blit_mmx_tested) {
        blit_mmx_present = cpu_has_mmx();
#if defined(BLIT_HAVE_AVX_BODY)
        // Asks for operating-system support of the wide registers as well.
        blit_avx_present = __builtin_cpu_supports("avx") ? 1 : 0;
        blit_avx2_present = __builtin_cpu_supports("avx2") ? 1 : 0;
#endif
        blit_mmx_tested = 1;
    }
    if (blit_mmx_present == 1) blit_mmx_enabled = on;
}

int mmx_present() { return blit_mmx_present; }

int mmx_enabled() { return blit_mmx_enabled; }

void copy_rect(unsigned char* dst, int dst_pitch, const unsigned char* src, int src_pitch,
               int width, int height) {
    // A negative width would make the row split's counts negative.
    if (width <= 0 || height <= 0) return;
    if (blit_mmx_enabled) {
        blit_copy_wide(dst, dst_pitch, src, src_pitch, width, height);
    } else {
        blit_copy_plain(dst, dst_pitch, src, src_pitch, width, height);
    }
}

void copy_rect_transparent(unsigned char* dst, int dst_pitch, const unsigned char* src,
                           int src_pitch, int width, int height) {
    if (width <= 0 || height <= 0) return;
    if (blit_mmx_enabled) {
        blit_copy_transparent_wide(dst, dst_pitch, src, src_pitch, width, height);
    } else {
        blit_copy_transparent_plain(dst, dst_pitch, src, src_pitch, width, height);
    }
}

// Runs before any processor test may have been made, so it keeps to the moves every
// processor of this build has.
int copy_rect_planned(unsigned char* dst, int dst_pitch, const unsigned char* src, int src_pitch,
                      int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    const ptrdiff_t dpitch = dst_pitch;
    const ptrdiff_t spitch = src_pitch;
    // With a destination pitch that is a multiple of 8 every row starts at the same
    // alignment, so one plan serves all rows; otherwise each row is planned from its
    // own start so that its body stays 8-aligned.
    const bool pitch_aligned = (dst_pitch % 8) == 0;
    RowSplit split = blit_row_split(dst, width);
    if (pitch_aligned && split.head == 0 && split.tail == 0) {
        for (int row = 0; row < height; ++row) {
            unsigned char* d = dst;
            const unsigned char* s = src;
            blit_blocks_base(d, s, split.blocks);
            dst += dpitch;
            src += spitch;
        }
        return 0;
    }
    for (int row = 0; row < height; ++row) {
        if (!pitch_aligned) split = blit_row_split(dst, width);
        unsigned char* d = dst;
        const unsigned char* s = src;
        if (split.head != 0) blit_piece_up(d, s, split.head);
        if (split.blocks != 0) blit_blocks_base(d, s, split.blocks);
        if (split.tail != 0) blit_piece_down(d, s, split.tail);
        dst += dpitch;
        src += spitch;
    }
    return 0;
}
