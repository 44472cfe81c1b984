// The writer of the game's compressed audio, three ways: 16-bit PCM at
// levels 0 (exact, or lossy with a step), files from coefficients given
// block by block for levels above 0, and a reference synthesis that tells
// what such coefficients decode to. Reading is the decoder's own business
// (int/audiodecoder).
//
// Layout (little-endian, one bit stream read lowest bit first): signature
// 97 28 03, version 1, the sample count (32 bits as two halves, low first),
// channels (16), rate (16), levels (4) and rows (12); then blocks of
// 2^levels columns by rows values: 4 bits p, 16 bits v (the amplitude table
// holds k * v for k = -2^p .. 2^p - 1), then per column a 5-bit code and the
// column's values in that code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AudioEncPcmOptions {
    int channels = 1;  // 2: the samples are interleaved left, right
    int rate = 22050;
    int rows = 2048;  // 1..4095
    int step = 1;     // v: 1 is exact; larger steps quantise the samples
};

// A levels-0 file of the samples: per block the smallest p that holds its
// values and per column the cheapest code that holds it exactly.
std::vector<uint8_t> audioenc_write_pcm(const std::vector<int16_t>& samples,
                                        const AudioEncPcmOptions& options);

struct AudioEncBlock {
    int p = 0;  // 0..15
    int v = 1;  // a signed 16-bit step
    // 2^levels * rows unpacked values, row after row; each is k * v for some
    // k in -2^p .. 2^p - 1 (no 16-bit wrap).
    std::vector<int32_t> values;
    // Per column the code to use (0, 3..24, 26, 27, 29), or -1 / nothing for
    // the cheapest that holds the column.
    std::vector<int> codes;
};

struct AudioEncCoefficients {
    int levels = 0;  // 0..15
    int rows = 16;   // 1..4095
    int channels = 1;
    int rate = 22050;
    uint32_t samples = 0;  // may end inside the last block
    std::vector<AudioEncBlock> blocks;
};

// The file of the coefficients; false with *error when a block's values are
// not k * v within its p, or a forced code cannot hold its column.
bool audioenc_write_coefficients(const AudioEncCoefficients& in, std::vector<uint8_t>* out,
                                 std::string* error);

// What the coefficients decode to: the inverse filter over the unpacked
// values, block after block with the state carried over, each value shifted
// right by the levels; samples values in all.
std::vector<int16_t> audioenc_synthesize(const AudioEncCoefficients& in);

// A tone: ms milliseconds of a sine of hz at amplitude amp (channels
// interleaved with the same sample, or the right one at right_hz when that
// is not 0).
std::vector<int16_t> audioenc_tone(int rate, int channels, double hz, double right_hz, int ms,
                                   int amp);
