#include "plib/color.h"

// STUB: the colour table loader has not landed; every intensity row stays 0 until it
// fills them.
unsigned char color_intensity_table[256][256];
