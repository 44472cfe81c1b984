// The LZSS pair on automap-like tile bitmaps (10000 bytes each, mostly zero
// with runs of wall and scenery bits), against zlib's compress2 and uncompress
// of the same bitmaps and a plain memcpy. Prints MB/s for compression and
// decompression and their ratios to the baselines at the end; nothing fails
// on a number.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/times_reporter.h"
#include "game/graph.h"

namespace {

// Each bitmap is 100 rows of 100 squares. set_up makes 32 of them and keeps each one's two
// compressed forms, so the decompression loops time no compression. One iteration of each
// benchmark handles the whole set, and each rate counts the 320000 unpacked bytes, even when the
// input is a short stream, which is what makes the rates comparable.
const int kBitmapSize = 10000;
const int kBitmaps = 32;

std::vector<std::vector<uint8_t>> g_bitmaps;
std::vector<std::vector<uint8_t>> g_streams;  // graph_compress of each bitmap
std::vector<std::vector<uint8_t>> g_zlib;     // compress2 of each bitmap
size_t g_stream_bytes = 0;

// Rows of 100 squares: a few walls (long horizontal and vertical runs), a
// scatter of scenery bits, the rest zero.
std::vector<uint8_t> make_bitmap(uint32_t seed) {
    // The seed alone decides the bitmap, so each run measures the same data.
    std::vector<uint8_t> b(kBitmapSize, 0);
    uint32_t x = seed;
    // A linear congruential generator wrapping at 32 bits; x is captured by reference so the state
    // carries on between calls. The low bits of such a generator repeat quickly (the lowest merely
    // alternates), so the shift drops eight of them before callers take remainders or the last
    // bit.
    auto next = [&x] {
        x = x * 1103515245u + 12345u;
        return x >> 8;
    };
    for (int wall = 0; wall < 12; ++wall) {
        int at = int(next() % kBitmapSize);
        // Lengths run from 4 to 33 squares.
        int length = 4 + int(next() % 30);
        bool vertical = next() & 1;
        uint8_t v = uint8_t(1 + next() % 3);
        for (int i = 0; i < length; ++i) {
            // A vertical wall steps a whole row at a time. A horizontal one may run over a row's
            // end: from square 95 with length 10 it covers 95 to 104, the last five on the next
            // row.
            int p = at + (vertical ? i * 100 : i);
            // Drops what falls below the last row: a vertical wall from 9950 keeps that square,
            // and its next, 10050, is skipped. Where walls cross, the later value replaces the
            // earlier.
            if (p < kBitmapSize) b[size_t(p)] = v;
        }
    }
    // The bit is ORed in, so one landing on a wall keeps the wall's bits, and two may fall on the
    // same square.
    for (int bit = 0; bit < 40; ++bit) b[next() % kBitmapSize] |= uint8_t(1u << (next() % 8));
    return b;
}

bool set_up() {
    for (int i = 0; i < kBitmaps; ++i) {
        g_bitmaps.push_back(make_bitmap(uint32_t(7 + i * 31)));
        std::vector<uint8_t> out(kBitmapSize);
        int n = graph_compress(g_bitmaps.back().data(), out.data(), kBitmapSize);
        if (n < 0) return false;
        // A non-negative result is the stream's length; trimming to it gives the decompressor its
        // exact input size and keeps the stored total true.
        out.resize(size_t(n));
        g_stream_bytes += out.size();
        g_streams.push_back(out);
        // compressBound is zlib's worst case for this input size. compress2 takes zlen as the room
        // available and overwrites it with the length written, hence the resize below.
        uLongf zlen = compressBound(kBitmapSize);
        std::vector<uint8_t> z(zlen);
        if (compress2(z.data(), &zlen, g_bitmaps.back().data(), kBitmapSize, 6) != Z_OK)
            return false;
        z.resize(zlen);
        g_zlib.push_back(z);
    }
    return true;
}

void BM_GraphCompress(benchmark::State& state) {
    // One output buffer serves all iterations, so its allocation is not timed.
    std::vector<uint8_t> out(kBitmapSize);
    for (auto _ : state) {
        for (const auto& b : g_bitmaps) {
            int n = graph_compress(b.data(), out.data(), kBitmapSize);
            if (n < 0) state.SkipWithError("a bitmap did not compress");
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBitmaps * kBitmapSize);
}

void BM_GraphDecompress(benchmark::State& state) {
    std::vector<uint8_t> out(kBitmapSize);
    for (auto _ : state) {
        for (const auto& s : g_streams) {
            if (graph_decompress(s.data(), int(s.size()), out.data(), kBitmapSize) != 0)
                state.SkipWithError("a stream did not decompress");
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBitmaps * kBitmapSize);
}

void BM_ZlibCompress(benchmark::State& state) {
    std::vector<uint8_t> out(compressBound(kBitmapSize));
    for (auto _ : state) {
        for (const auto& b : g_bitmaps) {
            // Set again for each bitmap, because compress2 replaces len with the compressed
            // length; carried over, it would tell the next call that the buffer was only that
            // small.
            uLongf len = out.size();
            if (compress2(out.data(), &len, b.data(), kBitmapSize, 6) != Z_OK)
                state.SkipWithError("compress2 failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBitmaps * kBitmapSize);
}

void BM_ZlibUncompress(benchmark::State& state) {
    std::vector<uint8_t> out(kBitmapSize);
    for (auto _ : state) {
        for (const auto& z : g_zlib) {
            // Also both input and output: the room on entry, the unpacked length on return.
            uLongf len = out.size();
            if (uncompress(out.data(), &len, z.data(), z.size()) != Z_OK)
                state.SkipWithError("uncompress failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBitmaps * kBitmapSize);
}

// Moves the same bytes with no decoding, as a yardstick for the decompressor.
void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> out(kBitmapSize);
    for (auto _ : state) {
        for (const auto& b : g_bitmaps) {
            std::memcpy(out.data(), b.data(), kBitmapSize);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBitmaps * kBitmapSize);
}

BENCHMARK(BM_GraphCompress)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GraphDecompress)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZlibCompress)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per iteration for the summary.
class SummaryReporter : public TimesReporter {
 public:
    double megabytes_per_second(const char* name) const {
        double s = seconds(name);
        // One iteration covers all 32 bitmaps, so 1 ms is 320 MB/s. A time that is not positive
        // gives 0.
        return s > 0 ? double(kBitmaps) * kBitmapSize / s / 1e6 : 0;
    }

    void print_rate(const char* ours, const char* baseline) const {
        double a = megabytes_per_second(ours);
        double b = megabytes_per_second(baseline);
        // Prints nothing unless both rates are known, which also avoids dividing by zero.
        if (a <= 0 || b <= 0) return;
        // A ratio above 1 means ours is the faster.
        std::printf("%-20s %9.1f MB/s   %-18s %9.1f MB/s   ratio %.3f\n", ours, a, baseline, b,
                    a / b);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "graph_bench: cannot prepare the bitmaps\n");
        return 1;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_rate("BM_GraphCompress", "BM_ZlibCompress");
    reporter.print_rate("BM_GraphDecompress", "BM_ZlibUncompress");
    reporter.print_rate("BM_GraphDecompress", "BM_Memcpy");
    size_t zlib_bytes = 0;
    for (const auto& z : g_zlib) zlib_bytes += z.size();
    // Sizes come from the streams stored by set_up, not from the timed loops: 32000 stored bytes
    // of 320000 would print as 10.0%.
    std::printf("stored size: LZSS %.1f%%, zlib %.1f%% of %d bytes\n",
                100.0 * double(g_stream_bytes) / (kBitmaps * kBitmapSize),
                100.0 * double(zlib_bytes) / (kBitmaps * kBitmapSize), kBitmaps * kBitmapSize);
    benchmark::Shutdown();
    return 0;
}
