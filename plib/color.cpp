/*
 * Keeps a 256-entry palette of 6-bit colours and turns it into lookup tables that answer colour
 * arithmetic with a palette index. A palette arrives from a colour table file, an 8-bit palette or
 * the palette stack; the used flags and the inverse table are put in place with it, and the
 * intensity, mix, multiply and blend tables are then copied or computed from those three. A
 * separate system palette holds what was last shown, before gamma, and the setters, fades and
 * gamma changes send it to the screen module. File hooks must be set before the first load,
 * because without them a load fails as not found. All of this is unlocked module-wide state.
 */
#include "plib/color.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/plat_heap.h"
#include "plib/screen.h"

// Only entry 0 starts out nonzero; the rest of the array is zero until a palette is loaded or set.
unsigned char color_palette[768] = {63, 63, 63};
unsigned char color_index_of_rgb555[32768];
unsigned char color_intensity_table[256][256];
unsigned char color_mix_table[256][256];
unsigned char color_mult_table[256][256];

namespace {

constexpr int kColorCount = 256;
constexpr int kPaletteSize = 768;
constexpr int kInverseSize = 32768;
constexpr int kTableSize = 65536;
// The palette and the inverse table: every colour table file has them.
constexpr int kRequiredSize = kPaletteSize + kInverseSize;
// "CWEN" read as a little-endian 32-bit value.
constexpr unsigned char kTableTag[4] = {0x43, 0x57, 0x45, 0x4E};
// The order in the file is intensity, mix, multiply. Blend tables are not stored there and are
// computed after a load.
constexpr int kTaggedTablesSize = 3 * kTableSize;

constexpr int kBlendRows = 16;
constexpr int kStackDepth = 16;

const char kErrorNone[] = "color: No errors\n";
const char kErrorNotFound[] = "color: color table not found\n";
const char kErrorShort[] = "color: color table too short\n";
const char kErrorStackOverflow[] = "color: colorpalettestack overflow\n";
const char kErrorStackUnderflow[] = "color: colorpalettestack underflow";
const char kErrorNoMemory[] = "color: out of memory\n";

// A blend table with its reference count in front, as one allocation.
struct BlendBlock {
    // One reference belongs to the g_blend slot and one to each get that has not been released, so
    // a table fetched once stands at 2.
    int refs;
    unsigned char table[kBlendRows * kColorCount];
};

// Holds just what the other tables can be computed from. A pop rebuilds those tables, which keeps
// a level at 33,792 bytes (256 + 768 + 32,768).
struct StackBlock {
    unsigned char used[kColorCount];
    unsigned char palette[kPaletteSize];
    unsigned char inverse[kInverseSize];
};

void* heap_malloc(uint32_t size) { return plat_heap_alloc(size); }
void* heap_realloc(void* block, int32_t size) {
    return plat_heap_realloc(block, size < 0 ? 0 : static_cast<size_t>(size));
}
void heap_free(void* block) { plat_heap_free(block); }

// Starts as zeros, so each entry counts as unused until a load, a setter or a build marks it.
unsigned char g_used[kColorCount];
BlendBlock* g_blend[kColorCount];
// Kept without gamma, so a new gamma is applied to the original values and not on top of the
// previous one.
unsigned char g_system_palette[kPaletteSize];
double g_gamma = 1.0;
unsigned char g_gamma_table[64];
bool g_gamma_table_set = false;
StackBlock* g_stack[kStackDepth];
int g_stack_count = 0;
const char* g_error = kErrorNone;
bool g_init_done = false;
// Blend tables built or built again since the start.
unsigned int g_blend_builds = 0;

ColorOpenFunc g_open = nullptr;
ColorReadFunc g_read = nullptr;
ColorCloseFunc g_close = nullptr;
MemMallocFunc g_malloc = heap_malloc;
MemReallocFunc g_realloc = heap_realloc;
MemFreeFunc g_free = heap_free;
ColorNameFilterFunc g_name_filter = nullptr;
ColorFadeFunc g_fade_callback = nullptr;

// A whole file's worth of tables, so that a file that ends early leaves the
// live tables as they were.
unsigned char g_staging[kRequiredSize + sizeof kTableTag + kTaggedTablesSize];

bool valid_index(int index) { return index >= 0 && index < kColorCount; }

void split_rgb555(int rgb555, int* r, int* g, int* b) {
    *r = (rgb555 >> 10) & 31;
    *g = (rgb555 >> 5) & 31;
    *b = rgb555 & 31;
}

// The arguments must already lie in 0-31: nothing is masked here, and a larger value would run
// into the neighbouring field or past the table.
unsigned char inverse_at(int r, int g, int b) {
    return color_index_of_rgb555[(r << 10) | (g << 5) | b];
}

// Fills in the identity table on first use, so palettes sent before a color_set_gamma call pass
// through unchanged up to 63.
const unsigned char* gamma_table() {
    if (!g_gamma_table_set) {
        for (int i = 0; i < 64; ++i) g_gamma_table[i] = static_cast<unsigned char>(i);
        g_gamma_table_set = true;
    }
    return g_gamma_table;
}

// The gamma table has 64 entries; a component above 63 is sent as 63.
unsigned char gamma_of(int component) { return gamma_table()[std::clamp(component, 0, 63)]; }

// Repeats the read until count bytes are in, since the hook may deliver them in pieces. A result
// of 0, a negative one or one larger than was asked for ends the loop, and the call then reports
// failure.
bool read_fully(intptr_t handle, unsigned char* buffer, int count) {
    int done = 0;
    while (done < count) {
        int n = g_read(handle, buffer + done, count - done);
        if (n <= 0 || n > count - done) break;
        done += n;
    }
    return done == count;
}

// ---- Derived tables ----

void color_build_intensity_row(int c) {
    unsigned char* row = color_intensity_table[c];
    // An unused entry has no colour to scale, so its whole row answers index 0.
    if (g_used[c] == 0) {
        std::memset(row, 0, kColorCount);
        return;
    }
    int r, g, b;
    split_rgb555(color_index_to_rgb555(c), &r, &g, &b);
    // One pass fills both halves: entries 0-127 scale the colour up from black, and entries
    // 128-255 move it toward white. For a red of 20 and i = 64, f is 32768, giving 10 in the lower
    // half and 20 + 5 = 25 in the upper. Since f stops at 65024, just under 65536, full white is
    // not quite reached.
    for (int i = 0; i < 128; ++i) {
        int f = i * 512;
        row[i] = inverse_at((r * f) >> 16, (g * f) >> 16, (b * f) >> 16);
        row[128 + i] = inverse_at(r + (((31 - r) * f) >> 16), g + (((31 - g) * f) >> 16),
                                  b + (((31 - b) * f) >> 16));
    }
}

void color_build_intensity_table() {
    for (int c = 0; c < kColorCount; ++c) color_build_intensity_row(c);
}

// Fills row a of both the mix and the multiply table. The intensity table must be finished first,
// because overflowing sums are looked up in it.
void color_build_mix_rows(int a) {
    int ra, ga, ba;
    split_rgb555(color_index_to_rgb555(a), &ra, &ga, &ba);
    for (int b = 0; b < kColorCount; ++b) {
        if (g_used[a] == 0 || g_used[b] == 0) {
            // With one colour unused the other one wins; with both unused the result is a.
            unsigned char kept =
                static_cast<unsigned char>(g_used[a] == 0 && g_used[b] != 0 ? b : a);
            color_mix_table[a][b] = kept;
            color_mult_table[a][b] = kept;
            continue;
        }
        int rb, gb, bb;
        split_rgb555(color_index_to_rgb555(b), &rb, &gb, &bb);
        // The shift divides by 32 and not 31, so products come out slightly dark: 31 times 31
        // gives 961 >> 5 = 30.
        color_mult_table[a][b] = inverse_at((rb * ra) >> 5, (gb * ga) >> 5, (bb * ba) >> 5);

        int r = ra + rb;
        int g = ga + gb;
        int bl = ba + bb;
        int m = std::max({r, g, bl});
        // A largest component of exactly 31 still fits and needs no lightening.
        if (m <= 31) {
            color_mix_table[a][b] = inverse_at(r, g, bl);
        } else {
            // An overflowing sum keeps its hue and turns lighter.
            int o = m - 31;
            int k = inverse_at(std::max(r - o, 0), std::max(g - o, 0), std::max(bl - o, 0));
            // For two reds of 20 the sum is 40, so o is 9 and the red looked up is 31. The level
            // becomes (1 + 9/128) * 65536 = 70144, which color_intensity turns into entry 137,
            // nine steps above the colour itself. The largest sum, 62, reaches entry 159.
            int level = static_cast<int>((1.0 + (m - 31) / 128.0) * 65536.0);
            color_mix_table[a][b] = static_cast<unsigned char>(color_intensity(level, k));
        }
    }
}

// Writes all 16 rows in place. Rows 1-7 depend on the palette and the inverse table, rows 8-15 on
// the intensity table, so those must be current. The counter goes up on each build so that a
// holder of drawn results can tell they are out of date.
void color_build_blend_table(int a, unsigned char* table) {
    ++g_blend_builds;
    int ra, ga, ba;
    split_rgb555(color_index_to_rgb555(a), &ra, &ga, &ba);
    for (int p = 0; p < kColorCount; ++p) table[p] = static_cast<unsigned char>(p);
    // Weights are k parts of the colour to 7 - k parts of the pixel, mixed in 5-bit components. A
    // red of 28 over 0 in row 3 gives 84 / 7 = 12; row 7 is the colour alone.
    for (int k = 1; k <= 7; ++k) {
        unsigned char* row = table + k * kColorCount;
        for (int p = 0; p < kColorCount; ++p) {
            int rp, gp, bp;
            split_rgb555(color_index_to_rgb555(p), &rp, &gp, &bp);
            row[p] = inverse_at((k * ra + (7 - k) * rp) / 7, (k * ga + (7 - k) * gp) / 7,
                                (k * ba + (7 - k) * bp) / 7);
        }
    }
    // These rows ignore the pixel underneath, so each is a single value. The levels run from 65535
    // (intensity entry 127) through 74897 for j = 1 (entry 146) to 131071 (entry 255), the last
    // one the table has.
    for (int j = 0; j < 8; ++j) {
        int level = j * 65536 / 7 + 65535;
        std::memset(table + (8 + j) * kColorCount, color_intensity(level, a), kColorCount);
    }
}

// Rewrites the existing blocks instead of replacing them, so pointers handed out by
// color_get_blend_table stay valid and show the new colours.
void rebuild_blend_tables() {
    for (int c = 0; c < kColorCount; ++c) {
        if (g_blend[c] != nullptr) color_build_blend_table(c, g_blend[c]->table);
    }
}

// The intensity table has to come first: overflowing mixes and the upper blend rows read it. The
// palette, the used flags and the inverse table must already be final when this is called.
void rebuild_tables() {
    color_build_intensity_table();
    for (int a = 0; a < kColorCount; ++a) color_build_mix_rows(a);
    rebuild_blend_tables();
}

// ---- The inverse colour map ----
//
// Each palette entry walks outward from the 5-bit cell of its colour along red,
// then green, then blue, with squared distances kept up incrementally, and
// claims every cell where it is nearer than the entries before it. A line stops
// once it has found cells to claim and meets one it cannot claim.

constexpr int kCells = 32;
// The strides match the red << 10, green << 5, blue packing of the inverse table, so a cell offset
// is also its 15-bit colour.
constexpr int kRedStride = 1024;
constexpr int kGreenStride = 32;
// Cell centres lie 8 apart on the 8-bit scale, so the difference between successive squared
// distances grows by 2 * 8 * 8 at each cell.
constexpr int64_t kStep = 2 * 64;

// What stays fixed while one palette entry spreads through the cube. The increments are the
// distance change for the first step upward from the entry's own cell; the distance array is
// borrowed from color_build_inverse_table and shared by all entries.
struct InverseWalk {
    uint32_t* distance;
    int index;
    int green_center;
    int blue_center;
    int64_t green_increment;
    int64_t blue_increment;
};

// The blue line through cell offset (its blue at blue_center), distance d there.
bool inverse_blue_line(const InverseWalk& w, int offset, int64_t d) {
    bool found = false;
    int64_t dist = d;
    int64_t inc = w.blue_increment;
    // Walks up from the centre, adding inc before enlarging it. For a blue of 20, centred in cell
    // 2, inc starts at 64, so the next cells get 64 and then 64 + 192 = 256, the squares of 8 and
    // 16.
    for (int b = w.blue_center; b < kCells; ++b, dist += inc, inc += kStep) {
        int cell = offset + b - w.blue_center;
        // The comparison is strict, so on a tie the cell stays with the entry added earlier, and a
        // second copy of a colour claims nothing.
        if (w.distance[cell] > dist) {
            w.distance[cell] = static_cast<uint32_t>(dist);
            color_index_of_rgb555[cell] = static_cast<unsigned char>(w.index);
            found = true;
        } else if (found) {
            break;
        }
    }
    // The downward walk begins one cell below the centre with the increment reversed; here inc
    // must change before dist does. The found flag carries over, so if the upward walk claimed
    // cells, the first cell refused here ends the line.
    inc = w.blue_increment - kStep;
    dist = d - inc;
    for (int b = w.blue_center - 1; b >= 0; --b, inc -= kStep, dist -= inc) {
        int cell = offset + b - w.blue_center;
        if (w.distance[cell] > dist) {
            w.distance[cell] = static_cast<uint32_t>(dist);
            color_index_of_rgb555[cell] = static_cast<unsigned char>(w.index);
            found = true;
        } else if (found) {
            break;
        }
    }
    return found;
}

// The green plane through cell offset (at green_center, blue_center).
bool inverse_green_plane(const InverseWalk& w, int offset, int64_t d) {
    bool found = false;
    int64_t dist = d;
    int64_t inc = w.green_increment;
    for (int g = w.green_center; g < kCells; ++g, dist += inc, inc += kStep) {
        // A whole blue line plays the part of a single cell: it counts as claimed when at least
        // one of its cells was taken. Lines before the first claim are still tried, since an
        // earlier entry may own the cells around the centre.
        if (inverse_blue_line(w, offset + (g - w.green_center) * kGreenStride, dist)) {
            found = true;
        } else if (found) {
            break;
        }
    }
    inc = w.green_increment - kStep;
    dist = d - inc;
    for (int g = w.green_center - 1; g >= 0; --g, inc -= kStep, dist -= inc) {
        if (inverse_blue_line(w, offset + (g - w.green_center) * kGreenStride, dist)) {
            found = true;
        } else if (found) {
            break;
        }
    }
    return found;
}

// Components are on the 8-bit scale (0-255), so each >> 3 gives a cell from 0 to 31 whose centre
// is at cell * 8 + 4.
void inverse_add_entry(uint32_t* distance, int index, int red, int green, int blue) {
    int rc = red >> 3;
    int gc = green >> 3;
    int bc = blue >> 3;
    int dr = red - (rc * 8 + 4);
    int dg = green - (gc * 8 + 4);
    int db = blue - (bc * 8 + 4);
    // The published weighting of the centre cell, kept as the game's tables were built.
    int64_t center = unsigned(dr * dr) / 9u + unsigned(dg * dg) / 36u + unsigned(db * db);
    InverseWalk w = {
        distance, index, gc, bc, 2 * ((gc + 1) * 64 - green * 8), 2 * ((bc + 1) * 64 - blue * 8)};
    // Twice the gap from the colour to the upper edge of its cell, scaled by 8. A red of 100 is
    // the centre of cell 12 and gives 2 * (832 - 800) = 64, the squared distance to the next
    // centre.
    int64_t red_increment = 2 * ((rc + 1) * 64 - red * 8);
    int origin = rc * kRedStride + gc * kGreenStride + bc;

    bool found = false;
    int64_t dist = center;
    int64_t inc = red_increment;
    for (int r = rc; r < kCells; ++r, dist += inc, inc += kStep) {
        if (inverse_green_plane(w, origin + (r - rc) * kRedStride, dist)) {
            found = true;
        } else if (found) {
            break;
        }
    }
    inc = red_increment - kStep;
    dist = center - inc;
    for (int r = rc - 1; r >= 0; --r, inc -= kStep, dist -= inc) {
        if (inverse_green_plane(w, origin + (r - rc) * kRedStride, dist)) {
            found = true;
        } else if (found) {
            break;
        }
    }
}

}  // namespace

const char kColorErrorNoColour[] = "color: color table holds no colour but black\n";

// ---- Set-up ----

int color_init() {
    if (g_init_done) return 1;
    // Raised before the load, so the load is attempted once whatever its outcome; hooks and the
    // name filter have to be in place by then.
    g_init_done = true;
    g_gamma = 1.0;
    g_gamma_table_set = false;
    if (color_load_table("color.pal") == 0) return 0;
    color_set_system_palette(color_palette);
    return 1;
}

void color_exit() {
    // Drops one reference per table, so a table that some caller still holds lives on until its
    // last release.
    for (int c = 0; c < kColorCount; ++c) color_release_blend_table(c);
    for (int i = 0; i < g_stack_count; ++i) {
        g_free(g_stack[i]);
        g_stack[i] = nullptr;
    }
    g_stack_count = 0;
}

int color_load_table(const char* name) {
    const char* path = g_name_filter != nullptr ? g_name_filter(name) : name;
    intptr_t handle = -1;
    // A name filter that answers null, or a missing hook, ends up as the same not-found error as a
    // failed open.
    if (path != nullptr && g_open != nullptr && g_read != nullptr && g_close != nullptr) {
        handle = g_open(path, kColorOpenBinary);
    }
    if (handle == -1) {
        g_error = kErrorNotFound;
        return 0;
    }

    // The staging buffer mirrors the file: 33,536 bytes of palette and inverse table, the 4-byte
    // tag, then the three tables.
    unsigned char* tag = g_staging + kRequiredSize;
    unsigned char* tables = tag + sizeof kTableTag;
    bool ok = read_fully(handle, g_staging, kRequiredSize);
    // The tag counts only when all four bytes are there; a file that stops
    // after the inverse table computes its other tables.
    bool tagged = ok && read_fully(handle, tag, sizeof kTableTag) &&
                  std::memcmp(tag, kTableTag, sizeof kTableTag) == 0;
    // Once the tag matches, the three tables are no longer optional: a short read here fails the
    // whole load.
    if (tagged) ok = read_fully(handle, tables, kTaggedTablesSize);
    // Closed before the result is examined, so the failure returns below do not leave the handle
    // open.
    g_close(handle);
    if (!ok) {
        g_error = kErrorShort;
        return 0;
    }
    // A table whose every entry is black or unused (all zeros, or every
    // component above 63) would show every screen black: it is refused like
    // a table that is not there.
    bool any_colour = false;
    for (int i = 0; i < kPaletteSize && !any_colour; i += 3) {
        const unsigned char* e = g_staging + i;
        any_colour = e[0] <= 63 && e[1] <= 63 && e[2] <= 63 && (e[0] | e[1] | e[2]) != 0;
    }
    if (!any_colour) {
        g_error = kColorErrorNoColour;
        return 0;
    }

    for (int i = 0; i < kColorCount; ++i) {
        const unsigned char* e = g_staging + i * 3;
        // One component above 63 makes the whole entry unused: 63, 64, 0 is stored as black with
        // its flag at 0.
        bool used = e[0] <= 63 && e[1] <= 63 && e[2] <= 63;
        for (int k = 0; k < 3; ++k) color_palette[i * 3 + k] = used ? e[k] : 0;
        g_used[i] = used ? 1 : 0;
    }
    std::memcpy(color_index_of_rgb555, g_staging + kPaletteSize, kInverseSize);
    if (tagged) {
        std::memcpy(color_intensity_table, tables, kTableSize);
        std::memcpy(color_mix_table, tables + kTableSize, kTableSize);
        std::memcpy(color_mult_table, tables + 2 * kTableSize, kTableSize);
        // The blend rows read the intensity table, so they are rebuilt only after it has been
        // copied.
        rebuild_blend_tables();
    } else {
        rebuild_tables();
    }
    // Nothing has been sent to the display at this point; a caller that wants the new palette
    // shown has to set it as the system palette.
    return 1;
}

const char* color_get_error() { return g_error; }

void color_set_file_funcs(ColorOpenFunc open_func, ColorReadFunc read_func,
                          ColorCloseFunc close_func) {
    g_open = open_func;
    g_read = read_func;
    g_close = close_func;
}

void color_set_memory_funcs(MemMallocFunc malloc_func, MemReallocFunc realloc_func,
                            MemFreeFunc free_func) {
    // Blocks are freed through whichever hook is current, so functions swapped in while blend
    // tables or stack levels exist must be able to free blocks from the earlier allocator.
    g_malloc = malloc_func != nullptr ? malloc_func : heap_malloc;
    g_realloc = realloc_func != nullptr ? realloc_func : heap_realloc;
    g_free = free_func != nullptr ? free_func : heap_free;
}

void color_set_name_filter(ColorNameFilterFunc filter) { g_name_filter = filter; }

// ---- The colour palette ----

unsigned char* color_get_palette() { return color_palette; }

void color_set_palette(const unsigned char* palette) {
    if (palette == nullptr) return;
    std::memcpy(color_palette, palette, kPaletteSize);
    std::memset(g_used, 1, sizeof g_used);
}

void color_set_palette_entry(int index, int r, int g, int b) {
    if (!valid_index(index)) return;
    color_palette[index * 3] = static_cast<unsigned char>(r);
    color_palette[index * 3 + 1] = static_cast<unsigned char>(g);
    color_palette[index * 3 + 2] = static_cast<unsigned char>(b);
    g_used[index] = 1;
}

void color_get_palette_entry(int index, unsigned char* r, unsigned char* g, unsigned char* b) {
    if (!valid_index(index)) return;
    *r = color_palette[index * 3];
    *g = color_palette[index * 3 + 1];
    *b = color_palette[index * 3 + 2];
}

int color_is_used(int index) { return valid_index(index) ? g_used[index] : 0; }

// ---- Lookups ----

int color_index_to_rgb555(int index) {
    if (!valid_index(index)) return 0;
    const unsigned char* c = &color_palette[index * 3];
    // Entry 63, 32, 1 becomes 31, 16, 0 and so 32256. Components must stay within 0-63, or the
    // halves no longer fit their 5-bit fields.
    return ((c[0] >> 1) << 10) | ((c[1] >> 1) << 5) | (c[2] >> 1);
}

int color_rgb555_to_index(int rgb555) { return color_index_of_rgb555[rgb555 & 0x7FFF]; }

int color_intensity(int level, int index) {
    if (!valid_index(index)) return 0;
    // Negative levels end up at entry 0, and levels from 131072 up at entry 255.
    return color_intensity_table[index][std::clamp(level >> 9, 0, 255)];
}

int color_mix(int a, int b) {
    if (!valid_index(a) || !valid_index(b)) return 0;
    return color_mix_table[a][b];
}

int color_mult(int a, int b) {
    if (!valid_index(a) || !valid_index(b)) return 0;
    return color_mult_table[a][b];
}

// ---- Blend tables ----

unsigned char* color_get_blend_table(int index) {
    if (!valid_index(index)) return nullptr;
    // The slot is filled only after allocation and building, so a failed allocation leaves it
    // empty and the next get tries again.
    if (g_blend[index] == nullptr) {
        BlendBlock* block = static_cast<BlendBlock*>(g_malloc(sizeof(BlendBlock)));
        if (block == nullptr) return nullptr;
        // The module's own reference keeps the table until color_exit.
        block->refs = 1;
        color_build_blend_table(index, block->table);
        g_blend[index] = block;
    }
    ++g_blend[index]->refs;
    return g_blend[index]->table;
}

unsigned int color_blend_table_builds() { return g_blend_builds; }

void color_release_blend_table(int index) {
    if (!valid_index(index) || g_blend[index] == nullptr) return;
    // The count reaches 0 only when the module's own reference has been dropped as well. Clearing
    // the slot makes a later get build a fresh table.
    if (--g_blend[index]->refs <= 0) {
        g_free(g_blend[index]);
        g_blend[index] = nullptr;
    }
}

// ---- The system palette ----

void color_set_system_palette(const unsigned char* palette) {
    if (palette == nullptr) return;
    unsigned char sent[kPaletteSize];
    // palette may be the kept copy itself.
    std::memmove(g_system_palette, palette, kPaletteSize);
    // Gamma goes into a separate buffer, leaving the kept palette as the caller gave it.
    for (int i = 0; i < kPaletteSize; ++i) sent[i] = gamma_of(g_system_palette[i]);
    screen_set_palette(sent);
}

void color_set_system_palette_range(const unsigned char* rgb, int first, int last) {
    if (rgb == nullptr) return;
    int from = std::max(first, 0);
    int to = std::min(last, kColorCount - 1);
    if (from > to) return;
    unsigned char sent[kPaletteSize];
    // Skips the triples that belong to entries below 0. For first = -2 and last = 1, from is 0,
    // src starts 6 bytes in and count is 2.
    const unsigned char* src = rgb + static_cast<ptrdiff_t>(from - first) * 3;
    int count = to - from + 1;
    for (int i = 0; i < count * 3; ++i) {
        g_system_palette[from * 3 + i] = src[i];
        // The triples are packed from the start of sent; the position on the screen travels
        // separately as from.
        sent[i] = gamma_of(src[i]);
    }
    screen_set_palette_range(sent, from, count);
}

void color_set_system_palette_entry(int index, int r, int g, int b) {
    if (!valid_index(index)) return;
    unsigned char* e = &g_system_palette[index * 3];
    e[0] = static_cast<unsigned char>(r);
    e[1] = static_cast<unsigned char>(g);
    e[2] = static_cast<unsigned char>(b);
    // Gamma is looked up from the stored bytes and not the int arguments, so the kept and the sent
    // colour agree even when an argument did not fit a byte.
    screen_set_palette_entry(index, gamma_of(e[0]), gamma_of(e[1]), gamma_of(e[2]));
}

unsigned char* color_get_system_palette() { return g_system_palette; }

void color_get_system_palette_entry(int index, unsigned char* r, unsigned char* g,
                                    unsigned char* b) {
    if (!valid_index(index)) return;
    *r = g_system_palette[index * 3];
    *g = g_system_palette[index * 3 + 1];
    *b = g_system_palette[index * 3 + 2];
}

void color_set_black_palette() {
    // This also overwrites the kept system palette, so a caller that wants to fade back needs its
    // own copy; color_palette is not affected.
    const unsigned char black[kPaletteSize] = {};
    color_set_system_palette(black);
}

void color_set_gamma(double gamma) {
    g_gamma = gamma;
    for (int i = 0; i < 64; ++i) {
        double v = std::pow(static_cast<double>(i), gamma);
        // Written as a negated test so that a NaN from pow also becomes 0. Infinity, as from 0
        // raised to a negative power, is held to 63 by the next line.
        if (!(v >= 0.0)) v = 0.0;
        if (v > 63.0) v = 63.0;
        g_gamma_table[i] = static_cast<unsigned char>(v);
    }
    g_gamma_table_set = true;
    // Sends the kept palette again through the new table; source and destination are the same
    // buffer here, which the setter's memmove allows.
    color_set_system_palette(g_system_palette);
}

double color_get_gamma() { return g_gamma; }

void color_fade_palette(const unsigned char* from, const unsigned char* to, int steps) {
    if (from == nullptr || to == nullptr) return;
    // Either palette may be the kept system palette, which every step overwrites.
    unsigned char start[kPaletteSize];
    unsigned char target[kPaletteSize];
    std::memcpy(start, from, kPaletteSize);
    std::memcpy(target, to, kPaletteSize);
    unsigned char step[kPaletteSize];
    // Step 0 shows the start palette, and the last step stops short of the target, which is why it
    // is set after the loop. From 40 to 0 in 4 steps the values are 40, 30, 20, 10 and then 0.
    // With steps of 0 or less the loop, and its division, is not entered.
    for (int i = 0; i < steps; ++i) {
        for (int k = 0; k < kPaletteSize; ++k) {
            int64_t delta = static_cast<int64_t>(i) * (start[k] - target[k]) / steps;
            step[k] = static_cast<unsigned char>(start[k] - delta);
        }
        // Called at steps 0, 128, 256 and so on, before that step's palette is sent.
        if (i % 128 == 0 && g_fade_callback != nullptr) g_fade_callback(i / 128);
        color_set_system_palette(step);
    }
    color_set_system_palette(target);
}

void color_set_fade_callback(ColorFadeFunc callback) { g_fade_callback = callback; }

// ---- Building from an 8-bit palette ----

int color_build_inverse_table(const unsigned char* palette8, const unsigned char* skip) {
    if (palette8 == nullptr) return 1;
    uint32_t* distance = static_cast<uint32_t*>(g_malloc(kInverseSize * sizeof(uint32_t)));
    if (distance == nullptr) return 1;
    // The largest possible value, so the first entry that is not skipped can claim any cell it
    // reaches.
    std::fill(distance, distance + kInverseSize, 0xFFFFFFFFu);
    // If all entries are skipped, each colour maps to index 0.
    std::memset(color_index_of_rgb555, 0, sizeof color_index_of_rgb555);

    for (int i = 0; i < kColorCount; ++i) {
        if (skip != nullptr && skip[i] != 0) {
            g_used[i] = 0;
            continue;
        }
        const unsigned char* e = palette8 + i * 3;
        // Entries are added in ascending order, which gives the lower index the cell when two are
        // equally near.
        inverse_add_entry(distance, i, e[0], e[1], e[2]);
        for (int k = 0; k < 3; ++k) color_palette[i * 3 + k] = e[k] >> 2;
        g_used[i] = 1;
    }

    g_free(distance);
    // Has to wait until the loop is done, because the tables need the complete inverse map,
    // palette and flags.
    rebuild_tables();
    return 0;
}

int color_load_palette8(const unsigned char* palette8, const unsigned char* skip) {
    if (color_build_inverse_table(palette8, skip) != 0) return 1;
    // Sends the 6-bit palette just stored and not palette8; skipped entries are shown with the
    // bytes they had before.
    color_set_system_palette(color_palette);
    return 0;
}

// ---- The palette stack ----

int color_push_palette() {
    if (g_stack_count >= kStackDepth) {
        g_error = kErrorStackOverflow;
        return 0;
    }
    StackBlock* block = static_cast<StackBlock*>(g_malloc(sizeof(StackBlock)));
    if (block == nullptr) {
        g_error = kErrorNoMemory;
        return 0;
    }
    std::memcpy(block->used, g_used, sizeof block->used);
    std::memcpy(block->palette, color_palette, sizeof block->palette);
    std::memcpy(block->inverse, color_index_of_rgb555, sizeof block->inverse);
    // The block goes on the stack only once it is completely filled, so a failed push leaves the
    // depth unchanged.
    g_stack[g_stack_count++] = block;
    return 1;
}

int color_pop_palette() {
    if (g_stack_count <= 0) {
        g_error = kErrorStackUnderflow;
        return 0;
    }
    StackBlock* block = g_stack[--g_stack_count];
    g_stack[g_stack_count] = nullptr;
    std::memcpy(g_used, block->used, sizeof g_used);
    std::memcpy(color_palette, block->palette, sizeof color_palette);
    std::memcpy(color_index_of_rgb555, block->inverse, sizeof color_index_of_rgb555);
    g_free(block);
    // Runs after all three parts are restored. The intensity, mix and multiply tables are computed
    // here even if the pushed palette had them from a file, and existing blend tables are rebuilt,
    // which raises the build count.
    rebuild_tables();
    return 1;
}
