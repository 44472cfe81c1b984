// The pixel routines every window, button and screen draws with: fills, copies
// (plain, zero-skipping, mirrored, masked, scaled), lines, boxes, circles and
// colour changes on raw 8-bit buffers. Nothing is clipped but by buf_copy_clipped;
// palette index 0 is transparent.
#pragma once

// A buffer is a pointer to its top-left pixel and a pitch (bytes from one row to the
// next). The copies take (source, width, height, source pitch, destination, destination
// pitch) unless stated otherwise. Colours are palette indexes (the low byte is used).

void buf_fill(unsigned char* buf, int width, int height, int pitch, int colour);
// Tiles a pattern block {int16 width, int16 height (little-endian), width x height
// pixels}: pixel (x, y) takes pattern pixel ((x_offset + x) mod width, (y_offset + y) mod
// height). A pattern whose width or height is not positive fills nothing.
void buf_fill_pattern(unsigned char* buf, int width, int height, int pitch,
                      const unsigned char* pattern, int x_offset, int y_offset);

void buf_copy(const unsigned char* src, int width, int height, int src_pitch, unsigned char* dst,
              int dst_pitch);
void buf_copy_transparent(const unsigned char* src, int width, int height, int src_pitch,
                          unsigned char* dst, int dst_pitch);
// Copies the width x height rectangle at (src_x, src_y) of a picture of src_width x
// src_height pixels (rows src_width apart) to (x, y) of a buffer of dst_width x
// dst_height pixels, cut to both: it reads only inside the picture and writes only
// inside the buffer. Transparent skips source pixels of 0.
void buf_copy_clipped(const unsigned char* src, int src_width, int src_height, int src_x, int src_y,
                      int width, int height, unsigned char* dst, int dst_width, int dst_height,
                      int dst_pitch, int x, int y, bool transparent);
// Each row is read from right to left; source pixels of 0 are skipped.
void buf_copy_mirrored_transparent(const unsigned char* src, int width, int height, int src_pitch,
                                   unsigned char* dst, int dst_pitch);
// Copies a pixel where the mask pixel is not 0.
void buf_copy_masked(const unsigned char* src, int width, int height, int src_pitch,
                     const unsigned char* mask, int mask_pitch, unsigned char* dst, int dst_pitch);
// Copies a pixel where the mask pixel and the source pixel are both not 0.
void buf_copy_masked_transparent(const unsigned char* src, int width, int height, int src_pitch,
                                 const unsigned char* mask, int mask_pitch, unsigned char* dst,
                                 int dst_pitch);
// Nearest-pixel scaling of src_width x src_height onto dst_width x dst_height (the
// destination sizes taken as signed 16-bit values). Empty or negative sizes copy nothing.
void buf_copy_scaled(const unsigned char* src, int src_width, int src_height, int src_pitch,
                     unsigned char* dst, int dst_width, int dst_height, int dst_pitch);
void buf_copy_scaled_transparent(const unsigned char* src, int src_width, int src_height,
                                 int src_pitch, unsigned char* dst, int dst_width, int dst_height,
                                 int dst_pitch);

// A line including both end points: one pixel for every position along its longer axis.
void buf_draw_line(unsigned char* buf, int pitch, int x1, int y1, int x2, int y2, int colour);
// Rectangle outline: left and right edges, then top and bottom edges.
void buf_draw_box(unsigned char* buf, int pitch, int left, int top, int right, int bottom,
                  int colour);
// Outline with colour1 on the left and top edges and colour2 on the right and bottom
// (the top-right corner takes colour1, the bottom-left colour2).
void buf_draw_shaded_box(unsigned char* buf, int pitch, int left, int top, int right, int bottom,
                         int colour1, int colour2);
// Circle outline around (x, y), inside the square x +- radius, y +- radius; a radius
// of 0 sets the centre, a negative one draws nothing.
void buf_draw_circle(unsigned char* buf, int pitch, int x, int y, int radius, int colour);

// Every pixel moves 19/128 of the way toward white (entry 147 of its intensity row).
void buf_lighten(unsigned char* buf, int width, int height, int pitch);
// Pixels of colour a become b and pixels of colour b become a.
void buf_swap_colours(unsigned char* buf, int width, int height, int pitch, int a, int b);
// Paints a one-pixel border of colour around the non-zero shapes of the rectangle,
// never outside it (the caller leaves a one-pixel empty margin for a full border).
void buf_outline(unsigned char* buf, int width, int height, int pitch, int colour);
