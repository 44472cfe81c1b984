// Movie video decoding: the row table and the decoders of the three video
// record types (a code for every block, skip bits with a block map, coded
// blocks with a block map) into the two 8-bit frame buffers, which the
// library locks and hands over. The buffers themselves belong to movielib.
#pragma once

#include <cstdint>

#include "movie/mvefile.h"

// Two locked buffers of the size given to mvevideo_setup, rows pitch bytes
// apart (pitch at least the width).
struct MveFrameBuffers {
    uint8_t* current;
    uint8_t* other;
    int32_t pitch;
};

// A new pair of buffers: width in pixels, height in lines, field count.
void mvevideo_setup(int32_t width, int32_t height, int32_t fields);

// 1 when the record's coded area lies inside the buffers, else 0.
int mvevideo_area_fits(const MveVideoHeader& header);

// The decoders answer 0, or -1 when the record's data, map or skip bits run
// out before its blocks do, or a copy's source lies outside its buffer; the
// blocks decoded before stay. The area must fit (mvevideo_area_fits).
int mvevideo_decode_full_map(const MveVideoHeader& header, const MveFrameBuffers& buffers);
int mvevideo_decode_skip_bits(const MveVideoHeader& header, const uint8_t* map, uint32_t map_size,
                              const uint8_t* skip_bits, uint32_t skip_size,
                              const MveFrameBuffers& buffers);
int mvevideo_decode_coded(const MveVideoHeader& header, const uint8_t* map, uint32_t map_size,
                          const MveFrameBuffers& buffers);
