// Drawing into windows by id: fills, lines, outlines, the standard frame and
// text, all in ColorCodes; the six scheme colours, the scheme file that
// replaces them and the tiled background pattern with its IFF reader.
// Nothing here reaches the screen except text printed with kTextRefresh.
#pragma once

#include "plib/zeb/zeb95def.h"

// Every operation does nothing while the window system is not up or for an
// unknown id. Coordinates are in the window; a fill is cut to the window, an
// outline or line with a point outside the window is not drawn, and neither is
// anything in a colour that is no palette index after the scheme lookup.

// 256 fills with the pattern (from the window's pattern offsets) when one is
// loaded, else with the scheme background; a code that is still 256 or more
// after the scheme lookup (flags set) fills nothing.
void win_fill_rect(int id, int x, int y, int width, int height, ColorCode colour);
void win_draw_line(int id, int x1, int y1, int x2, int y2, ColorCode colour);
// The corners may come in any order.
void win_draw_rect(int id, int x1, int y1, int x2, int y2, ColorCode colour);
// colour1 on the left and top edges, colour2 on the right and bottom.
void win_draw_shaded_rect(int id, int left, int top, int right, int bottom, ColorCode colour1,
                          ColorCode colour2);
// The standard frame: a lightened 5-pixel margin, a black outline, a raised
// bevel inside it and a sunken one 5 pixels in.
void win_draw_frame(int id);

// Prints the text at (x, y) in the current font, width pixels wide (0: the
// text's own width, monospaced with kTextMonospace). A text reaching past the
// window's right edge is not drawn (cut at the edge with kTextClip), nor one
// reaching past its bottom. The background is filled with the window's colour
// first unless kTextNoFill; with kTextRefresh the text's rectangle is refreshed.
void win_print_text(int id, const char* text, int width, int x, int y, ColorCode colour);
// One string per line; an empty string with a width draws a separator (scheme
// dark over scheme light at half the line height).
void win_print_text_list(int id, const char* const* strings, int count, int width, int x, int y,
                         ColorCode colour);

// Reads a scheme file: line 1 the background pattern's file name (loaded in
// place of the present pattern; a missing file leaves none), lines 2-7 three
// percentages "red green blue" (0-100) each for scheme colours 257-262. A file
// that cannot be opened changes nothing; a line that does not hold three
// numbers keeps its colour, and percentages are held to 0-100.
void win_load_colors(const char* file_name);
// The default scheme colours and no pattern.
void win_reset_colors();
// Reads a chunky 8-bit IFF image as a pattern block {int16 width, int16 height
// (little-endian), width x height palette indexes}, its colours mapped to the
// present palette. Internal_malloc'd, the caller's to free; NULL when a tag or
// header byte is missing, the width or height lies outside 1-32767, or memory
// runs out. The pixels a short body leaves out are 0.
unsigned char* win_load_pattern(const char* file_name);

// The scheme colour's present 15-bit value (5 bits each, red highest), or -1
// for a code that is not 257-262.
int win_get_scheme_rgb555(ColorCode code);
// The code with its scheme colour looked up: a code with bits 8-15 set and low
// 16 bits 257-262 becomes the palette index nearest to that colour, the bits
// from 16 up kept (256 is taken as the scheme background); other codes are
// returned as they are.
ColorCode win_resolve_colour(ColorCode code);
// The loaded background pattern block, or NULL.
const unsigned char* win_get_pattern();
