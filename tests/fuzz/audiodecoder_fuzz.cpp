// Feeds arbitrary bytes to the compressed audio decoder. A stream that opens
// is read in uneven pieces up to a cap on the samples: a huge sample count of
// zero bits is a valid file, only a slow one, and a block of one sample may
// fill the whole amplitude table. No read may answer more than it was asked,
// nor an odd count.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "int/audiodecoder.h"

namespace {

const int kMaxSamples = 512;

struct Input {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int read_input(void* data, void* buffer, unsigned int size) {
    Input* in = static_cast<Input*>(data);
    size_t n = std::min<size_t>(size, in->size - in->pos);
    if (n > 0) std::memcpy(buffer, in->data + in->pos, n);
    in->pos += n;
    return int(n);
}

// A stream held open for the whole run keeps the shared amplitude table, so
// that each input does not pay for allocating it again.
void hold_table() {
    static const uint8_t kEmpty[] = {0x97, 0x28, 0x03, 0x01, 0, 0, 0, 0, 1, 0, 0x22, 0x56, 0x10, 0};
    static Input held{kEmpty, sizeof kEmpty, 0};
    static AudioDecoder* stream = nullptr;
    int channels, rate, samples;
    if (stream == nullptr) stream = audioDecoderOpen(read_input, &held, &channels, &rate, &samples);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hold_table();
    Input in{data, size, 0};
    int channels = 0, rate = 0, samples = 0;
    AudioDecoder* d = audioDecoderOpen(read_input, &in, &channels, &rate, &samples);
    if (d == nullptr) {
        if (channels != 0 || rate != 0 || samples != 0) __builtin_trap();
        return 0;
    }
    static int16_t buffer[8192];
    int total = 0;
    unsigned piece = 2 + unsigned(size % 7) * 100;
    int empty_reads = 0;
    while (total < kMaxSamples && empty_reads < 3) {
        int n = audioDecoderRead(d, buffer, piece);
        if (n < 0 || unsigned(n) > piece || (n & 1) != 0) __builtin_trap();
        // A damaged block ends a read early; the next read goes on after it.
        empty_reads = n == 0 ? empty_reads + 1 : 0;
        total += n / 2;
        piece = piece * 3 % 1600 + 2;
    }
    if (total > samples) __builtin_trap();
    audioDecoderClose(d);
    return 0;
}
