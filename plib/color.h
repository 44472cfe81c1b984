// The colour module: the colour palette and the tables computed from it (inverse,
// intensity, mix, multiply, blend), the screen palette as last set, gamma and fades.
// It draws nothing; the screen module sends its palettes to the display.
#pragma once

// Row c, entry l: colour c at intensity l (0 black, 128 the colour itself, 255 near
// white); rows of unused colours are all 0.
extern unsigned char color_intensity_table[256][256];
