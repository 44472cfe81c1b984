// Decodes 60 s of 22050 Hz mono in the sound library's 32 KiB reads: a
// levels-0 PCM file and a levels-7, 16-row coefficient file whose columns
// mostly take the packed codes (17-29) and some the plain ones (3-8). A memcpy
// of the same PCM in the same pieces is the limit. Prints each decoder's
// speed as a multiple of real time and as a share of the memcpy's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/times_reporter.h"
#include "int/audiodecoder.h"
#include "tools/lib/audioenc.h"

namespace {

// Builds its inputs in memory and times decoding them, so no disk access enters the figures. main
// fills the three global buffers first, and the benchmarks only read them: decode_file pulls a
// file through read_source until the decoder gives nothing more, while the memcpy benchmark walks
// the samples the PCM file was made from. The reporter keeps the times, and print_summary turns
// them into ratios after the run.
constexpr int kRate = 22050;
constexpr int kSeconds = 60;
constexpr unsigned kPiece = 32768;

std::vector<uint8_t> g_pcm_file;
std::vector<uint8_t> g_coefficient_file;
std::vector<int16_t> g_decoded;

struct Source {
    const std::vector<uint8_t>* bytes;
    size_t pos;
};

int read_source(void* data, void* buffer, unsigned int size) {
    Source* s = static_cast<Source*>(data);
    // Near the end the request is cut to what is left: with 100 bytes remaining, a request for
    // 4096 copies 100, and the next one returns 0 for the end of the file.
    size_t n = std::min<size_t>(size, s->bytes->size() - s->pos);
    if (n > 0) std::memcpy(buffer, s->bytes->data() + s->pos, n);
    s->pos += n;
    return int(n);
}

// Something like music: a few tones and a little noise.
std::vector<int16_t> music() {
    std::mt19937 random(3);
    std::vector<int16_t> out(size_t(kRate) * kSeconds);
    for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / kRate;
        // The peaks add up to 6000 + 3000 + 1500 and the noise adds at most 200, so a sample stays
        // within 10700 and fits 16 bits.
        double v = 6000 * std::sin(2 * M_PI * 220 * t) + 3000 * std::sin(2 * M_PI * 331 * t) +
                   1500 * std::sin(2 * M_PI * 1250 * t * (1 + 0.1 * std::sin(t)));
        out[i] = int16_t(v + double(int(random() % 401) - 200));
    }
    return out;
}

std::vector<uint8_t> coefficient_file() {
    std::mt19937 random(11);
    AudioEncCoefficients in;
    in.levels = 7;
    in.rows = 16;
    in.samples = uint32_t(kRate * kSeconds);
    const int columns = 1 << in.levels;
    const int block = columns * in.rows;
    // Rounds up to whole blocks: 1323000 samples in blocks of 128 x 16 = 2048 values need 646
    // blocks, the last running 8 values past the end.
    int blocks = int((in.samples + uint32_t(block) - 1) / uint32_t(block));
    for (int b = 0; b < blocks; ++b) {
        AudioEncBlock blk;
        blk.p = 8;
        blk.v = 24;
        std::vector<int> reach(static_cast<size_t>(columns));
        // A column gets one reach per block, the bound on the size of its steps there. The last 15
        // picks spread evenly over 4, 8, 16, 32 and 64: 85 gives 4 and 89 gives 64.
        for (int& r : reach) {
            int pick = int(random() % 100);
            // 85 in 100 columns small enough for a packed code.
            r = pick < 30 ? 1 : pick < 55 ? 2 : pick < 70 ? 3 : pick < 80 ? 4 : pick < 85 ? 5
                                                                            : 4 << (pick % 5);
        }
        for (int i = 0; i < block; ++i) {
            // Values are laid out row after row, so i % columns finds the column. With a reach of
            // 2, random() % 5 less 2 gives -2 to 2, and a k of -2 is stored as -48.
            int r = reach[size_t(i % columns)];
            int k = int(random() % uint32_t(2 * r + 1)) - r;
            if (k >= 256) k = 255;
            blk.values.push_back(k * blk.v);
        }
        in.blocks.push_back(blk);
    }
    std::vector<uint8_t> out;
    std::string error;
    audioenc_write_coefficients(in, &out, &error);
    return out;
}

void decode_file(benchmark::State& state, const std::vector<uint8_t>& file) {
    std::vector<int16_t> buffer(kPiece / 2);
    int64_t bytes = 0;
    for (auto _ : state) {
        // A new Source starts at byte 0, so each iteration decodes the whole file, with opening
        // and closing inside the time.
        Source src{&file, 0};
        int channels, rate, samples;
        AudioDecoder* d = audioDecoderOpen(read_source, &src, &channels, &rate, &samples);
        if (d == nullptr) {
            state.SkipWithError("the file does not open");
            return;
        }
        int n;
        while ((n = audioDecoderRead(d, buffer.data(), kPiece)) > 0) {
            benchmark::DoNotOptimize(buffer.data());
            bytes += n;
        }
        audioDecoderClose(d);
    }
    state.SetBytesProcessed(bytes);
}

void BM_DecodePcmLevels0(benchmark::State& state) { decode_file(state, g_pcm_file); }
void BM_DecodeCoefficientsLevels7(benchmark::State& state) {
    decode_file(state, g_coefficient_file);
}

void BM_MemcpyDecodedPcm(benchmark::State& state) {
    std::vector<int16_t> buffer(kPiece / 2);
    const uint8_t* src = reinterpret_cast<const uint8_t*>(g_decoded.data());
    size_t total = g_decoded.size() * 2;
    for (auto _ : state) {
        for (size_t pos = 0; pos < total; pos += kPiece) {
            // The last piece is shorter: 2646000 bytes make 80 full pieces and one of 24560.
            std::memcpy(buffer.data(), src + pos, std::min<size_t>(kPiece, total - pos));
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}

BENCHMARK(BM_DecodePcmLevels0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeCoefficientsLevels7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyDecodedPcm)->Unit(benchmark::kMillisecond);

class SummaryReporter : public TimesReporter {
 public:
    void print_summary() const {
        double limit = seconds("BM_MemcpyDecodedPcm");
        for (const char* name : {"BM_DecodePcmLevels0", "BM_DecodeCoefficientsLevels7"}) {
            // Both sides handle the same stretch of sound, so a ratio of times is a ratio of
            // speeds: a t of 0.02 s prints 3000 x real time, and a limit of 0.0002 s then gives
            // 0.0100 of the memcpy's speed.
            double t = seconds(name);
            if (t <= 0) continue;
            std::printf("%s: %.0f x real time", name, kSeconds / t);
            if (limit > 0) std::printf(", %.4f of the memcpy's speed", limit / t);
            std::printf("\n");
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    g_decoded = music();
    g_pcm_file = audioenc_write_pcm(g_decoded, {});
    g_coefficient_file = coefficient_file();
    if (g_coefficient_file.empty()) {
        std::fprintf(stderr, "audiodecoder_bench: cannot write the coefficient file\n");
        return 1;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_summary();
    benchmark::Shutdown();
    return 0;
}
