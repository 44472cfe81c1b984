// The movie writer: .mve files for tests, benchmarks and the mkmve tool,
// written apart from the player (movie/). Records go into chunks; video comes
// lossless from 8-bit frames (the cheapest exact code per block) or with the
// code of each block forced, as full-map or skip-bit records, or as raw
// records for malformed files; sound as plain or delta-coded PCM and silence.
// The writer models the player's two frame buffers as the player holds them,
// so it tells what every video record decodes to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How a block of a coded-blocks record is written: its code and, for codes 7
// to 10, which of the code's layouts.
enum MveBlockForm {
    kMveFormCheapest = -1,  // the cheapest exact one
    kMveFormOther = 0,      // the same place in the other buffer
    kMveFormKeep = 1,       // the block stays
    kMveFormAhead = 2,      // a copy from the current buffer, right or below
    kMveFormBehind = 3,     // ... left or above
    kMveFormNear = 4,       // a copy from the other buffer within -8..7
    kMveFormFar = 5,        // ... within -128..127
    kMveForm7Pixels,        // two colours, a bit a pixel
    kMveForm7Squares,       // two colours, a bit a 2 x 2 square
    kMveForm8Quadrants,     // two colours per 4 x 4 quadrant
    kMveForm8LeftRight,     // two colours per 4 x 8 half
    kMveForm8TopBottom,     // two colours per 8 x 4 half
    kMveForm9Pixels,        // four colours, two bits a pixel
    kMveForm9Squares,       // ... a 2 x 2 square
    kMveForm9Wide,          // ... two pixels side by side
    kMveForm9Tall,          // ... two pixels one above the other
    kMveForm10Quadrants,    // four colours per quadrant
    kMveForm10LeftRight,    // four colours per 4 x 8 half
    kMveForm10TopBottom,    // four colours per 8 x 4 half
    kMveFormRaw,            // 64 pixels
    kMveFormGrid,           // 16 colours, a 2 x 2 square each
    kMveFormQuarters,       // 4 colours, a 4 x 4 square each
    kMveFormFill,           // one colour
    kMveFormChecker,        // two colours in a checkerboard
    kMveFormCount
};

// The 4-bit code a form is written with.
int mvewriter_form_code(MveBlockForm form);

struct MveWriter {
    std::vector<uint8_t> bytes;  // the file so far
    bool failed = false;
    std::string error;  // the first failure
    long chunk_start = -1;

    // The video buffers as the player holds them, pitch width; -1 for a pixel
    // that nothing has written yet (the writer never relies on one).
    int width = 0;  // pixels
    int height = 0;
    int fields = 1;
    std::vector<int16_t> current;
    std::vector<int16_t> other;
    uint32_t code_counts[16] = {};  // blocks written with each code 0..15

    uint16_t sound_flags = 0;
};

// A writer holding the file header.
void mvewriter_init(MveWriter* w);
// Records go into the open chunk; a chunk ends with an end-of-chunk record
// unless end_record is false. A chunk body over 65535 bytes fails the writer.
void mvewriter_begin_chunk(MveWriter* w, uint16_t type = 0);
void mvewriter_end_chunk(MveWriter* w, bool end_record = true);
// The end-of-movie record in a chunk of its own (or the open one), and the
// empty chunk header the player reads after the last chunk.
void mvewriter_end_movie(MveWriter* w);

// A record whose length field is its data's.
void mvewriter_record(MveWriter* w, uint8_t type, uint8_t version,
                      const std::vector<uint8_t>& data);
// A record whose length field says anything (malformed files).
void mvewriter_raw_record(MveWriter* w, uint8_t type, uint8_t version, uint16_t length,
                          const std::vector<uint8_t>& bytes);

void mvewriter_create_timer(MveWriter* w, uint32_t rate, uint16_t subdivision);
// Version 0 keeps the minimum length in 16 bits and is never compressed.
void mvewriter_sound_setup(MveWriter* w, uint8_t version, uint16_t flags, uint16_t rate,
                           uint32_t min_length);
void mvewriter_frame_sync(MveWriter* w);
// Buffers of width x height blocks; the model forgets every pixel (and holds
// none for buffers beyond 4096 x 4096).
void mvewriter_video_setup(MveWriter* w, uint16_t width_blocks, uint16_t height_blocks,
                           uint16_t fields = 1, uint16_t true_colour = 0, uint8_t version = 2);
void mvewriter_show_frame(MveWriter* w, uint16_t first, uint16_t count, uint16_t mode = 0,
                          uint8_t version = 1);
// Type 12: entries first.. from rgb (3 bytes each).
void mvewriter_palette(MveWriter* w, uint16_t first, const std::vector<uint8_t>& rgb);
// Type 13: the listed entries of a 768-byte palette.
void mvewriter_packed_palette(MveWriter* w, const uint8_t* palette,
                              const std::vector<int>& entries);
void mvewriter_gradient(MveWriter* w, uint8_t first_a, uint8_t rows_a, uint8_t columns_a,
                        uint8_t first_b, uint8_t rows_b, uint8_t columns_b);

// A block map (type 15) and a coded-blocks record (type 17, version 3) for the
// whole frame (width x height pixels, even width in blocks), exchanging the
// buffers first. forms: one per block (row by row), empty for all cheapest;
// a forced form that cannot give the block exactly fails the writer. Pairs of
// kept blocks become skip runs.
void mvewriter_coded_frame(MveWriter* w, const std::vector<uint8_t>& frame,
                           const std::vector<MveBlockForm>& forms = {});
// A full-map record (type 6) over the whole buffer: one code per block (fields,
// then rows, then columns); blocks of code 0 take their pixels from frame.
void mvewriter_full_map(MveWriter* w, const std::vector<uint16_t>& codes,
                        const std::vector<uint8_t>& frame, bool exchange);
// Skip bits (type 14, the words as given), a block map (type 15, one code per
// coded block) and a skip-bits record (type 16, pixels of code-0 blocks from
// frame) over the whole buffer.
void mvewriter_skip_bits(MveWriter* w, const std::vector<uint16_t>& words,
                         const std::vector<uint16_t>& codes, const std::vector<uint8_t>& frame,
                         bool exchange);
// Skip bits (true: coded) as words of 15 bits each and an end bit.
std::vector<uint16_t> mvewriter_pack_skip_bits(const std::vector<bool>& bits);
// The current buffer as pixels; false when a pixel of it is not known.
bool mvewriter_current_frame(const MveWriter& w, std::vector<uint8_t>* out);

// An audio record (type 8) of PCM bytes in the movie's sound format (16-bit
// samples little-endian, stereo interleaved), delta-coded when the sound
// setup says compressed: each sample takes the delta table entry that comes
// nearest, wrapping as the player does. decoded gets what the player will
// write (may be NULL).
void mvewriter_audio(MveWriter* w, uint16_t track_mask, const std::vector<uint8_t>& pcm,
                     std::vector<uint8_t>* decoded);
void mvewriter_silence(MveWriter* w, uint16_t track_mask, uint16_t length);

// A whole movie: a first chunk with the timer, the sound setup and the video
// setup; lead chunks of one audio record each; then a chunk per frame (its
// audio record, its palette change, its block map and coded blocks, a frame
// sync and the show frame naming the changed range); then the end.
struct MveMovieFrame {
    std::vector<uint8_t> pixels;   // width x height palette indexes
    int palette_first = 0;         // entries set before the frame shows
    std::vector<uint8_t> palette;  // 3 bytes an entry
};

struct MveMovieDesc {
    uint16_t width_blocks = 0;  // even
    uint16_t height_blocks = 0;
    uint32_t timer_rate = 0;  // 0: no timer record
    uint16_t timer_subdivision = 1;
    bool sound = false;
    uint16_t sound_flags = 0;
    uint16_t sound_rate = 22050;
    uint32_t sound_buffer = 0;                // the setup's minimum length
    int lead = 0;                             // audio records before the first frame
    std::vector<std::vector<uint8_t>> audio;  // PCM of each audio record, in order
    std::vector<MveMovieFrame> frames;
};

struct MveMovieReport {
    std::vector<std::vector<uint8_t>> palettes;  // the whole palette after each frame
    std::vector<std::vector<uint8_t>> audio;     // what the player writes per record
    uint32_t code_counts[16] = {};
};

// 0, or -1 with the reason in *error.
int mvewriter_build_movie(const MveMovieDesc& desc, std::vector<uint8_t>* out,
                          MveMovieReport* report, std::string* error);

// PCM cut into records of record_bytes (the last one shorter).
std::vector<std::vector<uint8_t>> mvewriter_split_audio(const std::vector<uint8_t>& pcm,
                                                        size_t record_bytes);

// One line a chunk and a record ("chunk 12 bytes", "  record 17 v3 48 bytes")
// of a file; stops with a line naming what does not fit.
std::string mvewriter_list(const std::vector<uint8_t>& file);

// A test movie of a moving pattern: diagonal stripes drifting a few pixels a
// frame, a square crossing them, colours changing every eighth frame, and a
// tone (a triangle wave) in the sound records.
struct MvePatternOptions {
    int width = 320;   // pixels, a multiple of 16
    int height = 240;  // a multiple of 8
    int frames = 30;
    int fps = 15;  // 0: no timer record
    int tone = 0;  // Hz; 0: no sound
    int sound_rate = 22050;
    bool stereo = false;
    bool compressed = true;
    int lead = 1;
};
int mvewriter_pattern_movie(const MvePatternOptions& options, std::vector<uint8_t>* out,
                            MveMovieReport* report, std::string* error);

// A small movie holding every record type the player knows and one it does
// not, every block code (every layout of codes 7 to 10), full-map and
// skip-bit frames in one and two fields, and sound records of each kind.
int mvewriter_sampler_movie(std::vector<uint8_t>* out, std::string* error);
