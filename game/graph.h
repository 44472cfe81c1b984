// Picture and buffer helpers of the game: colour brightness, the gray remap
// table and graying, three 8-bit blitters, the IFF image reader and the LZSS
// compressor used by the automap database. Owns only the gray table.
#pragma once

// The largest of the colour's 5-bit red, green and blue components (0 to 31).
int graph_color_intensity(int index);

// Fills the gray table for the palette entries first to last; a range outside
// 0..255 or with first above last changes nothing.
void graph_build_gray_table(int first, int last);
// Replaces each pixel of the rectangle by its gray table entry.
void graph_gray_rect(unsigned char* buffer, int width, int height, int pitch);

// Draws the bitmap's rectangle (bit columns left..right, rows top..bottom,
// inclusive, most significant bit first) at (column, row) of the destination:
// a set bit writes the colour, a clear bit leaves the pixel.
void graph_blit_bits(int left, int top, int right, int bottom, unsigned char* destination,
                     int destination_row, const unsigned char* bitmap, int destination_column,
                     int bitmap_row_bits, int destination_pitch, unsigned char colour);
// Each destination pixel becomes table[(source pixel & 0x0F) * 256 + destination pixel].
void graph_blend_by_table(const unsigned char* source, int width, int height, int source_pitch,
                          unsigned char* destination, int destination_pitch,
                          const unsigned char* table);
// Each destination pixel whose source pixel is not 0 becomes the colour.
void graph_fill_mask(const unsigned char* source, int width, int height, int source_pitch,
                     unsigned char* destination, int destination_pitch, unsigned char colour);

// Reads an IFF image with a chunky 8-bit body and writes the pixels inside the
// window (bounds inclusive) packed into the destination, which must hold
// (right - left + 1) * (bottom - top + 1) bytes; colours are mapped into the
// current palette. Returns the image width, or -1.
int graph_load_lbm(const char* file_name, unsigned char* destination, int left, int top, int right,
                   int bottom);

// Compresses length source bytes into the destination, which holds at most
// length bytes. Returns the number of bytes written, or -1 when they do not
// fit or the workspace cannot be allocated.
int graph_compress(const unsigned char* source, unsigned char* destination, int length);
// Expands source_length compressed bytes until length bytes are produced.
// Returns 0, or -1 when the input ends first or the ring cannot be allocated.
// Reads no byte behind the input and writes none behind the output.
int graph_decompress(const unsigned char* source, int source_length, unsigned char* destination,
                     int length);
