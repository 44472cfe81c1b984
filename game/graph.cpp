#include "game/graph.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "plib/color.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/memory.h"

namespace {

// The LZSS ring and its coding limits. The stream stores absolute ring
// positions, so both sides must start from the same ring: blanks up to
// kRingStart, writing from kRingStart.
constexpr int kRingSize = 4096;
constexpr int kMaxMatch = 18;
constexpr int kMinMatch = 3;  // shorter matches are sent as literals
constexpr int kRingStart = kRingSize - kMaxMatch;
constexpr unsigned char kRingFill = 0x20;
// The link value of an empty tree slot.
constexpr int kNil = kRingSize;

// IFF chunk tags as they read in the sliding four-byte window.
constexpr uint32_t kTagBmhd = 0x424D4844;  // "BMHD"
constexpr uint32_t kTagCmap = 0x434D4150;  // "CMAP"
constexpr uint32_t kTagBody = 0x424F4459;  // "BODY"
// A bitmap header is 20 bytes; the colour map holds 256 three-byte entries.
constexpr long kBmhdSize = 20;
constexpr int kCmapEntries = 256;

unsigned char g_gray_table[256];

void rgb555_split(int colour, int* red, int* green, int* blue) {
    *red = (colour >> 10) & 0x1F;
    *green = (colour >> 5) & 0x1F;
    *blue = colour & 0x1F;
}

int max3(int a, int b, int c) {
    int m = a > b ? a : b;
    return m > c ? m : c;
}

int min3(int a, int b, int c) {
    int m = a < b ? a : b;
    return m < c ? m : c;
}

// The compressor's workspace: the ring with a mirror of its first
// kMaxMatch - 1 bytes behind its end (so 18-byte comparisons never wrap) and
// the binary search trees, one per first byte, whose roots sit in right[]
// behind the 4096 positions.
struct LzssTrees {
    unsigned char* ring;
    int* left;
    int* right;
    int* parent;
    int match_position;
    int match_length;
};

constexpr uint32_t kRingBytes = kRingSize + kMaxMatch - 1;
constexpr uint32_t kLeftCount = kRingSize + 1 + 256;
constexpr uint32_t kParentCount = kRingSize + 1;
constexpr uint32_t kRightCount = kRingSize + 1 + 256;

int root_of(unsigned char first) { return kRingSize + 1 + first; }

void lzss_insert(LzssTrees* t, int r) {
    const unsigned char* key = &t->ring[r];
    int p = root_of(key[0]);
    int cmp = 1;
    t->right[r] = t->left[r] = kNil;
    t->match_length = 0;
    for (;;) {
        if (cmp >= 0) {
            if (t->right[p] == kNil) {
                t->right[p] = r;
                t->parent[r] = p;
                return;
            }
            p = t->right[p];
        } else {
            if (t->left[p] == kNil) {
                t->left[p] = r;
                t->parent[r] = p;
                return;
            }
            p = t->left[p];
        }
        int i = 1;
        for (; i < kMaxMatch; ++i) {
            cmp = key[i] - t->ring[p + i];
            if (cmp != 0) break;
        }
        if (i > t->match_length) {
            t->match_position = p;
            t->match_length = i;
            if (i >= kMaxMatch) break;
        }
    }
    // r repeats p's whole string: r takes p's place and p leaves the tree.
    t->parent[r] = t->parent[p];
    t->left[r] = t->left[p];
    t->right[r] = t->right[p];
    t->parent[t->left[p]] = r;
    t->parent[t->right[p]] = r;
    if (t->right[t->parent[p]] == p) {
        t->right[t->parent[p]] = r;
    } else {
        t->left[t->parent[p]] = r;
    }
    t->parent[p] = kNil;
}

void lzss_delete(LzssTrees* t, int p) {
    if (t->parent[p] == kNil) return;
    int q;
    if (t->right[p] == kNil) {
        q = t->left[p];
    } else if (t->left[p] == kNil) {
        q = t->right[p];
    } else {
        q = t->left[p];
        if (t->right[q] != kNil) {
            do {
                q = t->right[q];
            } while (t->right[q] != kNil);
            t->right[t->parent[q]] = t->left[q];
            t->parent[t->left[q]] = t->parent[q];
            t->left[q] = t->left[p];
            t->parent[t->left[p]] = q;
        }
        t->right[q] = t->right[p];
        t->parent[t->right[p]] = q;
    }
    t->parent[q] = t->parent[p];
    if (t->right[t->parent[p]] == p) {
        t->right[t->parent[p]] = q;
    } else {
        t->left[t->parent[p]] = q;
    }
    t->parent[p] = kNil;
}

void lzss_free(LzssTrees* t) {
    if (t->ring != nullptr) internal_free(t->ring);
    if (t->left != nullptr) internal_free(t->left);
    if (t->right != nullptr) internal_free(t->right);
    if (t->parent != nullptr) internal_free(t->parent);
}

// Appends one group (flag byte and items) to the output; false when it would
// run past the output's length.
bool lzss_flush(const unsigned char* group, int group_length, unsigned char* destination,
                int length, int* written) {
    if (group_length > length - *written) return false;
    std::memcpy(destination + *written, group, static_cast<size_t>(group_length));
    *written += group_length;
    return true;
}

// Reads one byte of an IFF file, counting what is left of it.
int lbm_getc(XFile* file, long* left) {
    int c = db_fgetc(file);
    if (c != -1) --*left;
    return c;
}

// Reads until the last four bytes read are the tag; false at the end of the file.
bool lbm_find_tag(XFile* file, long* left, uint32_t tag) {
    uint32_t window = 0;
    for (int i = 0; i < 4; ++i) {
        int c = lbm_getc(file, left);
        if (c == -1) return false;
        window = (window << 8) | static_cast<uint32_t>(c);
    }
    while (window != tag) {
        int c = lbm_getc(file, left);
        if (c == -1) return false;
        window = (window << 8) | static_cast<uint32_t>(c);
    }
    return true;
}

// Reads a big-endian field of count bytes; false when the file ends first.
bool lbm_read_be(XFile* file, long* left, int count, uint32_t* value) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) {
        int c = lbm_getc(file, left);
        if (c == -1) return false;
        v = (v << 8) | static_cast<uint32_t>(c);
    }
    *value = v;
    return true;
}

// A chunk's length field, refused when the chunk is shorter than needed or
// claims more bytes than the file still holds.
bool lbm_read_chunk_length(XFile* file, long* left, long minimum, long* length) {
    uint32_t value;
    if (!lbm_read_be(file, left, 4, &value)) return false;
    if (static_cast<long>(value) < minimum || static_cast<long>(value) > *left) return false;
    *length = static_cast<long>(value);
    return true;
}

struct LbmWindow {
    unsigned char* destination;
    int left, top, right, bottom;
    int width;
    int column, row;
};

void lbm_put(LbmWindow* w, unsigned char pixel) {
    if (w->column >= w->left && w->column <= w->right && w->row >= w->top && w->row <= w->bottom) {
        *w->destination++ = pixel;
    }
    if (++w->column == w->width) {
        w->column = 0;
        ++w->row;
    }
}

int lbm_read(XFile* file, LbmWindow* w) {
    long left = db_file_length(file);
    if (left < 0) return -1;
    // The file layer gives a gzip file's length as 0: such a file is bounded
    // only by its end (an empty file has no tags to find either way).
    if (left == 0) left = LONG_MAX;
    long length;
    uint32_t width;
    if (!lbm_find_tag(file, &left, kTagBmhd)) return -1;
    if (!lbm_read_chunk_length(file, &left, kBmhdSize, &length)) return -1;
    if (!lbm_read_be(file, &left, 2, &width) || width == 0) return -1;
    w->width = static_cast<int>(width);

    unsigned char mapped[kCmapEntries];
    if (!lbm_find_tag(file, &left, kTagCmap)) return -1;
    if (!lbm_read_chunk_length(file, &left, kCmapEntries * 3, &length)) return -1;
    for (int i = 0; i < kCmapEntries; ++i) {
        uint32_t rgb;
        if (!lbm_read_be(file, &left, 3, &rgb)) return -1;
        int red = static_cast<int>(rgb >> 16) / 8;
        int green = static_cast<int>((rgb >> 8) & 0xFF) / 8;
        int blue = static_cast<int>(rgb & 0xFF) / 8;
        mapped[i] =
            static_cast<unsigned char>(color_rgb555_to_index((red << 10) | (green << 5) | blue));
    }

    if (!lbm_find_tag(file, &left, kTagBody)) return -1;
    if (!lbm_read_chunk_length(file, &left, 0, &length)) return -1;

    // PackBits runs; the body ending inside a run ends the picture. Nothing
    // below the window can be written, so decoding stops there.
    w->column = 0;
    w->row = 0;
    while (length > 0 && w->row <= w->bottom) {
        int control = lbm_getc(file, &left);
        if (control == -1) break;
        --length;
        if (control >= 128) {
            if (length == 0) break;
            int v = lbm_getc(file, &left);
            if (v == -1) break;
            --length;
            unsigned char pixel = v == 0 ? 0 : mapped[v];
            for (int n = 257 - control; n > 0; --n) lbm_put(w, pixel);
        } else {
            for (int n = control + 1; n > 0 && length > 0; --n) {
                int v = lbm_getc(file, &left);
                if (v == -1) {
                    length = 0;
                    break;
                }
                --length;
                lbm_put(w, v == 0 ? 0 : mapped[v]);
            }
        }
    }
    return w->width;
}

}  // namespace

int graph_color_intensity(int index) {
    int red, green, blue;
    rgb555_split(color_index_to_rgb555(index), &red, &green, &blue);
    return max3(red, green, blue);
}

void graph_build_gray_table(int first, int last) {
    if (first < 0 || last > 255 || first > last) return;
    for (int i = first; i <= last; ++i) {
        int red, green, blue;
        rgb555_split(color_index_to_rgb555(i), &red, &green, &blue);
        // (largest + smallest) * 240 / 510, which is the same as * 8 / 17
        // rounded down for every sum of two 5-bit components.
        int level = (max3(red, green, blue) + min3(red, green, blue)) * 8 / 17;
        g_gray_table[i] =
            static_cast<unsigned char>(color_rgb555_to_index(level + level * 32 + level * 1024));
    }
}

void graph_gray_rect(unsigned char* buffer, int width, int height, int pitch) {
    for (int y = 0; y < height; ++y) {
        unsigned char* row = buffer + static_cast<ptrdiff_t>(y) * pitch;
        for (int x = 0; x < width; ++x) row[x] = g_gray_table[row[x]];
    }
}

void graph_blit_bits(int left, int top, int right, int bottom, unsigned char* destination,
                     int destination_row, const unsigned char* bitmap, int destination_column,
                     int bitmap_row_bits, int destination_pitch, unsigned char colour) {
    int bytes_per_row = bitmap_row_bits / 8;
    unsigned char* out = destination + static_cast<ptrdiff_t>(destination_row) * destination_pitch +
                         destination_column;
    for (int y = top; y <= bottom; ++y) {
        const unsigned char* bits = bitmap + static_cast<ptrdiff_t>(y) * bytes_per_row;
        for (int x = left; x <= right; ++x) {
            if (bits[x / 8] & (0x80 >> (x & 7))) out[x - left] = colour;
        }
        out += destination_pitch;
    }
}

void graph_blend_by_table(const unsigned char* source, int width, int height, int source_pitch,
                          unsigned char* destination, int destination_pitch,
                          const unsigned char* table) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            destination[x] = table[(source[x] & 0x0F) * 256 + destination[x]];
        }
        source += source_pitch;
        destination += destination_pitch;
    }
}

void graph_fill_mask(const unsigned char* source, int width, int height, int source_pitch,
                     unsigned char* destination, int destination_pitch, unsigned char colour) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (source[x] != 0) destination[x] = colour;
        }
        source += source_pitch;
        destination += destination_pitch;
    }
}

int graph_load_lbm(const char* file_name, unsigned char* destination, int left, int top, int right,
                   int bottom) {
    XFile* file = db_fopen(file_name, "rb");
    if (file == nullptr) return -1;
    LbmWindow w = {destination, left, top, right, bottom, 0, 0, 0};
    int result = lbm_read(file, &w);
    db_fclose(file);
    return result;
}

int graph_compress(const unsigned char* source, unsigned char* destination, int length) {
    if (length < 0) return -1;
    LzssTrees t = {};
    t.ring = static_cast<unsigned char*>(internal_malloc(kRingBytes));
    t.left = static_cast<int*>(internal_malloc(kLeftCount * sizeof(int)));
    t.right = static_cast<int*>(internal_malloc(kRightCount * sizeof(int)));
    t.parent = static_cast<int*>(internal_malloc(kParentCount * sizeof(int)));
    if (t.ring == nullptr || t.left == nullptr || t.right == nullptr || t.parent == nullptr) {
        debug_printf("\nGRAPHLIB: Error allocating compression buffers!\n");
        lzss_free(&t);
        return -1;
    }
    for (int i = kRingSize + 1; i < static_cast<int>(kRightCount); ++i) t.right[i] = kNil;
    for (int i = 0; i < static_cast<int>(kParentCount); ++i) t.parent[i] = kNil;
    // The mirror starts as a copy of the blanks it mirrors; the bytes the
    // lookahead does not fill are zero so that short inputs code the same
    // every time.
    std::memset(t.ring, kRingFill, kRingStart);
    std::memset(t.ring + kRingStart, 0, kRingBytes - kRingStart);
    std::memset(t.ring + kRingSize, kRingFill, kMaxMatch - 1);

    int read = 0;
    int r = kRingStart;
    int s = 0;
    int lookahead = 0;
    while (lookahead < kMaxMatch && read < length) t.ring[r + lookahead++] = source[read++];
    for (int i = 1; i <= kMaxMatch; ++i) lzss_insert(&t, r - i);
    lzss_insert(&t, r);

    unsigned char group[1 + 2 * 8];
    group[0] = 0;
    int group_length = 1;
    unsigned mask = 1;
    int written = 0;
    int result = 0;
    while (lookahead > 0) {
        if (t.match_length > lookahead) t.match_length = lookahead;
        if (t.match_length < kMinMatch) {
            t.match_length = 1;
            group[0] |= static_cast<unsigned char>(mask);
            group[group_length++] = t.ring[r];
        } else {
            group[group_length++] = static_cast<unsigned char>(t.match_position & 0xFF);
            group[group_length++] = static_cast<unsigned char>(((t.match_position >> 4) & 0xF0) |
                                                               (t.match_length - kMinMatch));
        }
        mask <<= 1;
        if (mask == 0x100) {
            if (!lzss_flush(group, group_length, destination, length, &written)) {
                result = -1;
                break;
            }
            group[0] = 0;
            group_length = 1;
            mask = 1;
        }
        int coded = t.match_length;
        int i = 0;
        for (; i < coded && read < length; ++i) {
            unsigned char c = source[read++];
            lzss_delete(&t, s);
            t.ring[s] = c;
            if (s < kMaxMatch - 1) t.ring[s + kRingSize] = c;
            s = (s + 1) & (kRingSize - 1);
            r = (r + 1) & (kRingSize - 1);
            lzss_insert(&t, r);
        }
        for (; i < coded; ++i) {
            lzss_delete(&t, s);
            s = (s + 1) & (kRingSize - 1);
            r = (r + 1) & (kRingSize - 1);
            if (--lookahead > 0) lzss_insert(&t, r);
        }
    }
    if (result == 0 && group_length > 1 &&
        !lzss_flush(group, group_length, destination, length, &written)) {
        result = -1;
    }
    lzss_free(&t);
    return result == 0 ? written : -1;
}

int graph_decompress(const unsigned char* source, int source_length, unsigned char* destination,
                     int length) {
    if (source_length < 0 || length < 0) return -1;
    unsigned char* ring = static_cast<unsigned char*>(internal_malloc(kRingSize));
    if (ring == nullptr) {
        debug_printf("\nGRAPHLIB: Error allocating decompression buffer!\n");
        return -1;
    }
    std::memset(ring, kRingFill, kRingStart);
    std::memset(ring + kRingStart, 0, kRingSize - kRingStart);

    const unsigned char* in = source;
    const unsigned char* in_end = source + source_length;
    int out = 0;
    int r = kRingStart;
    unsigned flags = 0;  // the group's flag bits, above them a marker of how many are left
    int result = 0;
    while (out < length) {
        flags >>= 1;
        if ((flags & 0x100) == 0) {
            if (in == in_end) {
                result = -1;
                break;
            }
            flags = *in++ | 0xFF00u;
        }
        if (flags & 1) {
            if (in == in_end) {
                result = -1;
                break;
            }
            unsigned char c = *in++;
            destination[out++] = c;
            ring[r] = c;
            r = (r + 1) & (kRingSize - 1);
        } else {
            if (in_end - in < 2) {
                result = -1;
                break;
            }
            int b1 = *in++;
            int b2 = *in++;
            int position = b1 + (b2 & 0xF0) * 16;
            int count = (b2 & 0x0F) + kMinMatch;
            for (int k = 0; k < count && out < length; ++k) {
                unsigned char c = ring[(position + k) & (kRingSize - 1)];
                destination[out++] = c;
                ring[r] = c;
                r = (r + 1) & (kRingSize - 1);
            }
        }
    }
    internal_free(ring);
    return result;
}
