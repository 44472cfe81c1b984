// The colour module: the colour palette and the tables computed from it (inverse,
// intensity, mix, multiply, blend), the screen palette as last set, gamma, fades,
// the palette stack and the loading of colour table files ("color.pal").
// It draws nothing; the screen module sends its palettes to the display.
#pragma once

#include <cstdint>

#include "plib/memory.h"

// The colour palette: 256 x (red, green, blue), 6-bit components (0-63).
extern unsigned char color_palette[768];
// The inverse table: the palette index nearest to each 15-bit colour
// (red << 10 | green << 5 | blue, 5 bits each).
extern unsigned char color_index_of_rgb555[32768];
// Row c, entry l: colour c at intensity l (0 black, 128 the colour itself, 255
// near white); rows of unused colours are all 0.
extern unsigned char color_intensity_table[256][256];
// [a][b]: the additive mix of two colours (an overflowing sum turns lighter).
extern unsigned char color_mix_table[256][256];
// [a][b]: the product of two colours.
extern unsigned char color_mult_table[256][256];

// Flag bits of the file hook's open: write, append, text, binary (neither write
// nor append: read). The module itself only opens with kColorOpenBinary.
enum {
    kColorOpenWrite = 0x1,
    kColorOpenAppend = 0x10,
    kColorOpenText = 0x100,
    kColorOpenBinary = 0x200,
};

// The file hooks. open answers a handle (any value wide enough for a pointer)
// or -1; read answers the number of bytes it read, fewer than count only at
// the end of the file or on an error (0 or -1 then).
typedef intptr_t (*ColorOpenFunc)(const char* name, int flags);
typedef int (*ColorReadFunc)(intptr_t handle, void* buffer, int count);
typedef void (*ColorCloseFunc)(intptr_t handle);
// Turns a table file name into the name to open.
typedef const char* (*ColorNameFilterFunc)(const char* name);
// Called during a fade with the step number / 128.
typedef void (*ColorFadeFunc)(int step);

// Loads "color.pal" and shows its palette; 1, or 0 when it cannot be loaded.
// Only the first call works; later calls return 1 at once.
int color_init();
// Drops the module's reference of every blend table and empties the palette stack.
void color_exit();

// Replaces the palette and every table from a colour table file; 1, or 0 with
// the error text set and every table left as it was (the file cannot be
// opened, or it ends before the 33,536 bytes of palette and inverse table, or
// before the three tables its "CWEN" tag announces, or its palette holds no
// colour but black: kColorErrorNoColour).
int color_load_table(const char* name);
extern const char kColorErrorNoColour[];
// The last error text ("color: No errors\n" before any); never reset.
const char* color_get_error();

// NULL hooks are kept as NULL: file operations then fail.
void color_set_file_funcs(ColorOpenFunc open_func, ColorReadFunc read_func,
                          ColorCloseFunc close_func);
// Blend tables and palette-stack blocks come from these (the run-time heap by default).
void color_set_memory_funcs(MemMallocFunc malloc_func, MemReallocFunc realloc_func,
                            MemFreeFunc free_func);
// NULL: table file names are opened as given.
void color_set_name_filter(ColorNameFilterFunc filter);

unsigned char* color_get_palette();
// Copies 768 bytes into the colour palette and marks every entry used; no
// table is rebuilt and the screen is not touched.
void color_set_palette(const unsigned char* palette);
// Indexes outside 0-255 are ignored (the get leaves the outputs alone).
void color_set_palette_entry(int index, int r, int g, int b);
void color_get_palette_entry(int index, unsigned char* r, unsigned char* g, unsigned char* b);
// 1 when the palette entry is valid, else 0 (0 outside 0-255).
int color_is_used(int index);

// The palette entry as a 15-bit colour, each 6-bit component halved.
int color_index_to_rgb555(int index);
// The palette index nearest to a 15-bit colour (bits above 14 ignored).
int color_rgb555_to_index(int rgb555);
// The colour at a 16.16 level (65536 is the colour itself): intensity entry
// level >> 9, held to 0-255.
int color_intensity(int level, int index);
int color_mix(int a, int b);
int color_mult(int a, int b);

// The colour's blend table: 16 rows of 256 entries, row k at k * 256, indexed by
// the pixel under it; row 0 the pixel itself, rows 1-7 the colour over it in
// sevenths, rows 8-15 the colour lightened toward white. Built on first use and
// kept until color_exit; each get must be matched by a release. NULL for an
// index outside 0-255 or when the table cannot be allocated.
unsigned char* color_get_blend_table(int index);
void color_release_blend_table(int index);
// How many times a blend table has been built (first use, or rebuilt with the
// colour tables): text drawn through blend tables comes out the same while
// this count stays.
unsigned int color_blend_table_builds();

// The system palette: what was last sent to the screen, before gamma. The
// setters send each component v as the gamma table's entry for v.
void color_set_system_palette(const unsigned char* palette);
// rgb holds the triples of entries first..last (inclusive); entries outside
// 0-255 are skipped.
void color_set_system_palette_range(const unsigned char* rgb, int first, int last);
void color_set_system_palette_entry(int index, int r, int g, int b);
unsigned char* color_get_system_palette();
void color_get_system_palette_entry(int index, unsigned char* r, unsigned char* g,
                                    unsigned char* b);
void color_set_black_palette();

// gamma[i] = i^g held to 0-63; the system palette is sent again through it.
void color_set_gamma(double gamma);
double color_get_gamma();

// Steps from one 768-byte palette to another on the screen, then sets the
// target; steps <= 0 sets only the target. Runs to completion inside the call.
void color_fade_palette(const unsigned char* from, const unsigned char* to, int steps);
// NULL for none.
void color_set_fade_callback(ColorFadeFunc callback);

// Makes an 8-bit palette the colour palette and computes the inverse, intensity,
// mix, multiply and existing blend tables from it. palette8 is 768 bytes of
// 8-BIT components (0-255): a 6-bit palette such as the system palette must be
// multiplied by 4 first. skip is 256 bytes, one per entry (nonzero: the entry
// is left out and marked unused, its palette bytes unchanged), or NULL to use
// every entry. 0, or 1 when out of memory (nothing changed).
int color_build_inverse_table(const unsigned char* palette8, const unsigned char* skip);
// color_build_inverse_table, then the colour palette is sent to the screen;
// 0, or 1 on failure.
int color_load_palette8(const unsigned char* palette8, const unsigned char* skip);

// Saves or restores the used flags, the colour palette and the inverse table
// (16 levels). 1, or 0 with an error text. The screen is not touched.
int color_push_palette();
int color_pop_palette();
