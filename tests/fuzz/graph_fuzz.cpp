// Feeds arbitrary bytes to the LZSS decompressor as a damaged stream from a
// saved game: the first two bytes give the length to produce, the rest is the
// stream. Whatever decompresses must compress and come back alike; and the
// raw bytes themselves must survive a compress-decompress round trip.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/graph.h"

namespace {

void round_trip(const uint8_t* data, int size) {
    std::vector<uint8_t> stream(static_cast<size_t>(size));
    int n = graph_compress(data, stream.data(), size);
    if (n < 0) return;
    // An exactly sized copy, so that a read behind the stream is caught.
    std::vector<uint8_t> exact(stream.begin(), stream.begin() + n);
    std::vector<uint8_t> back(static_cast<size_t>(size));
    if (graph_decompress(exact.data(), n, back.data(), size) != 0) __builtin_trap();
    if (size > 0 && std::memcmp(back.data(), data, static_cast<size_t>(size)) != 0)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 100000) return 0;
    int length = (data[0] << 8 | data[1]) % 20001;
    std::vector<uint8_t> stream(data + 2, data + size);
    std::vector<uint8_t> out(static_cast<size_t>(length));
    if (graph_decompress(stream.data(), static_cast<int>(stream.size()), out.data(), length) == 0) {
        round_trip(out.data(), length);
    }
    round_trip(data, static_cast<int>(size));
    return 0;
}
