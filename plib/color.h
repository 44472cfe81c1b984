// The colour module: the colour palette and the tables computed from it (inverse,
// intensity, mix, multiply, blend), the screen palette as last set, gamma and fades.
// It draws nothing; the screen module sends its palettes to the display.
#pragma once

// Row c, entry l: colour c at intensity l (0 black, 128 the colour itself, 255 near
// white); rows of unused colours are all 0.
extern unsigned char color_intensity_table[256][256];

// The palette entry as a 15-bit colour (red << 10 | green << 5 | blue), each
// 6-bit component halved.
int color_index_to_rgb555(int index);
// The palette index nearest to a 15-bit colour, from the inverse table.
int color_rgb555_to_index(int rgb555);
// Makes an 8-bit palette (components 0-255) the colour palette and computes the
// inverse table from it; entries whose skip flag is set are left unused.
// 0, or 1 when out of memory.
int color_build_inverse_table(const unsigned char* palette8, const unsigned char* skip);
