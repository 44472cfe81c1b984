// FRM image files: 8-bit frames in up to six rotations, read into memory with
// the file's own layout (integers in the machine's byte order) and written
// back. Owns no state; an Art belongs to whoever allocated its buffer.
#pragma once

#include <cstdint>

struct XFile;

// A loaded FRM: the 62-byte header, then the frame data. Its fields lie at the
// file's offsets, so none is aligned: read them through the accessors of
// game/art.h or art_frm_get_header, never through a cast.
struct Art;
// One frame inside an Art: a 12-byte header, then width x height pixels.
struct ArtFrame;

enum {
    kArtRotations = 6,
    kArtHeaderSize = 62,
    kArtFrameHeaderSize = 12,
};

// Header field offsets.
enum {
    kArtFieldVersion = 0,
    kArtFieldFps = 4,
    kArtFieldActionFrame = 6,
    kArtFieldFrameCount = 8,
    kArtFieldXShift = 10,
    kArtFieldYShift = 22,
    kArtFieldOffsets = 34,
    kArtFieldDataSize = 58,
};

// Frame field offsets.
enum {
    kArtFrameFieldWidth = 0,
    kArtFrameFieldHeight = 2,
    kArtFrameFieldSize = 4,
    kArtFrameFieldX = 8,
    kArtFrameFieldY = 10,
};

// art_frm_read and art_frm_load results.
enum {
    kArtFrmOutOfMemory = -1,
    kArtFrmCannotOpen = -2,
    kArtFrmBadHeader = -3,
    kArtFrmBadFrame = -5,
};

// The header's fields as plain values.
struct ArtHeader {
    int32_t version;
    uint16_t fps;
    uint16_t action_frame;
    uint16_t frame_count;  // frames per rotation
    int16_t x_shift[kArtRotations];
    int16_t y_shift[kArtRotations];
    int32_t offsets[kArtRotations];  // from the start of the frame data
    int32_t data_size;
};

// A frame header's fields as plain values.
struct ArtFrameHeader {
    uint16_t width;
    uint16_t height;
    int32_t size;  // pixel bytes: width x height
    int16_t x;     // offsets from the previous frame
    int16_t y;
};

// Reads the file into a buffer of length bytes. 0, or kArtFrmCannotOpen,
// kArtFrmBadHeader (cut header, negative data size, buffer shorter than the
// header), kArtFrmBadFrame (a frame that is cut, runs past the data size or
// the buffer, has a pixel size other than width x height, or a rotation with
// its own frames that does not start where the frames before it end).
int art_frm_read(const char* path, Art* buffer, int length);
// A buffer of the file's length from the platform allocator, read; freed
// again on failure (*out NULL).
int art_frm_load(const char* path, Art** out);
// 0, or -1 for a null FRM, frames that do not fit the FRM's own data size, or
// a file that cannot be created or written ("wb", through the file API).
int art_frm_write(const char* path, const Art* art);
int art_frm_read_header(Art* art, XFile* file);
int art_frm_write_header(const Art* art, XFile* file);
// count frames of one rotation that must fit in room bytes from first.
int art_frm_read_frames(ArtFrame* first, XFile* file, int count, int room);
int art_frm_write_frames(const ArtFrame* first, XFile* file, int count);

void art_frm_get_header(const Art* art, ArtHeader* header);
void art_frm_set_header(Art* art, const ArtHeader* header);
void art_frm_get_frame(const ArtFrame* frame, ArtFrameHeader* header);
void art_frm_set_frame(ArtFrame* frame, const ArtFrameHeader* header);
