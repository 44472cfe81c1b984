// The palette the screen shows and fades to other palettes (black, white, a
// movie's) in a time measured once at start-up, keeping streamed sound fed
// while a fade runs. Palettes are 768 bytes of 6-bit components.
#pragma once

extern unsigned char palette_black[768];
extern unsigned char palette_white[768];

// Sets up the fade targets, takes the colour table's palette as the current
// one and measures how many steps make a fade last about 700 ms.
void palette_init();
void palette_reset();
// Fades the screen from the current palette to this one, which then becomes
// current. Colour cycling pauses meanwhile.
void palette_fade_to(const unsigned char* palette);
// Makes the palette current at once.
void palette_set_to(const unsigned char* palette);
// Replaces entries first..last of the current palette (rgb holds their
// triples) and sets them on the screen.
void palette_set_entries(const unsigned char* rgb, int first, int last);
