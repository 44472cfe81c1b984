// The managed windows' picture routines against their natural baselines in
// the same run: drawScaled of 320x240 onto 640x480 and back against the
// drawing library's buf_copy_scaled, and alphaBltBuf over 640x480 of blended
// runs against a plain loop that multiplies out the same blend for every
// pixel. Prints the speed ratios at the end; nothing fails on a number.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/ratio_reporter.h"
#include "int/window.h"
#include "plib/color.h"
#include "plib/draw.h"
#include "tools/lib/colorpal.h"

namespace {

// Times the scaling and blending routines on pictures that set_up fills once. The benchmarks share
// one Pictures object and write only into its out buffer, so the inputs stay the same throughout.
// The blends read the same alpha in two forms: a byte a pixel for the plain loop, and the same
// bytes cut into counted runs for alphaBltBuf. main calls set_up first, then has same_blend
// confirm that the two agree, and only then runs the benchmarks.
constexpr int kBigWidth = 640;
constexpr int kBigHeight = 480;
constexpr int kSmallWidth = 320;
constexpr int kSmallHeight = 240;
constexpr int kRun = 64;  // pixels per blended run

// The pixel buffers have their full size from construction; only runs grows, in set_up. out has
// room for 640 x 480, and the shrinking benchmarks fill just its first 320 x 240 bytes.
struct Pictures {
    std::vector<uint8_t> small = std::vector<uint8_t>(size_t(kSmallWidth) * kSmallHeight);
    std::vector<uint8_t> big = std::vector<uint8_t>(size_t(kBigWidth) * kBigHeight);
    std::vector<uint8_t> out = std::vector<uint8_t>(size_t(kBigWidth) * kBigHeight);
    std::vector<uint8_t> background = std::vector<uint8_t>(size_t(kBigWidth) * kBigHeight);
    std::vector<uint8_t> alpha = std::vector<uint8_t>(size_t(kBigWidth) * kBigHeight);
    std::vector<uint8_t> runs;
};

Pictures& pictures() {
    static Pictures p;
    return p;
}

void set_up() {
    // The colour tables of the sample palette, as a game would have them.
    uint8_t palette[768];
    colorpal_sample_palette(palette);
    // Stretches components of 0-63 to 0-252, so 63 becomes 252; anything above 63 becomes 0.
    for (uint8_t& c : palette) c = c > 63 ? 0 : uint8_t(c * 4);
    // plain_blend looks colours up in the tables, so this must come before same_blend and the
    // blend benchmarks.
    color_build_inverse_table(palette, nullptr);

    Pictures& p = pictures();
    // The odd multipliers take the first 256 pixels of each picture through all 256 colour
    // indices, as the values wrap at 256.
    for (size_t i = 0; i < p.small.size(); ++i) p.small[i] = uint8_t(i * 7 + i / 320);
    for (size_t i = 0; i < p.big.size(); ++i) p.big[i] = uint8_t(i * 13 + i / 640 * 3);
    for (size_t i = 0; i < p.background.size(); ++i) p.background[i] = uint8_t(i * 5 + 40);
    // A soft edge: alpha ramps along each row.
    for (int y = 0; y < kBigHeight; ++y) {
        for (int x = 0; x < kBigWidth; ++x)
            p.alpha[size_t(y) * kBigWidth + x] = uint8_t((x + y) & 255);
    }
    for (int y = 0; y < kBigHeight; ++y) {
        // A run is a two-byte count, high byte first, followed by one alpha byte a pixel: 64 is
        // written as 0, 64. Ten runs fill a row exactly, so the inner loop stays within the row,
        // and 660 bytes a row make 316800 in all.
        for (int x = 0; x < kBigWidth; x += kRun) {
            p.runs.push_back(uint8_t(kRun >> 8));
            p.runs.push_back(uint8_t(kRun));
            for (int i = 0; i < kRun; ++i) p.runs.push_back(p.alpha[size_t(y) * kBigWidth + x + i]);
        }
    }
}

void BM_DrawScaledEnlarge(benchmark::State& state) {
    Pictures& p = pictures();
    for (auto _ : state) {
        drawScaled(p.out.data(), kBigWidth, kBigHeight, p.small.data(), kSmallWidth, kSmallHeight);
        // These two calls make the compiler treat the picture as used, so that it cannot drop the
        // writes.
        benchmark::DoNotOptimize(p.out.data());
        benchmark::ClobberMemory();
    }
}

void BM_BufCopyScaledEnlarge(benchmark::State& state) {
    Pictures& p = pictures();
    for (auto _ : state) {
        // Unlike drawScaled, this takes the source first and a row pitch after each size. The
        // pitches equal the widths, so the rows are packed without gaps.
        buf_copy_scaled(p.small.data(), kSmallWidth, kSmallHeight, kSmallWidth, p.out.data(),
                        kBigWidth, kBigHeight, kBigWidth);
        benchmark::DoNotOptimize(p.out.data());
        benchmark::ClobberMemory();
    }
}

void BM_DrawScaledShrink(benchmark::State& state) {
    Pictures& p = pictures();
    for (auto _ : state) {
        drawScaled(p.out.data(), kSmallWidth, kSmallHeight, p.big.data(), kBigWidth, kBigHeight);
        benchmark::DoNotOptimize(p.out.data());
        benchmark::ClobberMemory();
    }
}

void BM_BufCopyScaledShrink(benchmark::State& state) {
    Pictures& p = pictures();
    for (auto _ : state) {
        buf_copy_scaled(p.big.data(), kBigWidth, kBigHeight, kBigWidth, p.out.data(), kSmallWidth,
                        kSmallHeight, kSmallWidth);
        benchmark::DoNotOptimize(p.out.data());
        benchmark::ClobberMemory();
    }
}

void BM_AlphaBltBuf(benchmark::State& state) {
    Pictures& p = pictures();
    for (auto _ : state) {
        alphaBltBuf(p.big.data(), kBigWidth, kBigHeight, kBigWidth, p.background.data(),
                    p.runs.data(), p.out.data(), kBigWidth);
        benchmark::DoNotOptimize(p.out.data());
        benchmark::ClobberMemory();
    }
}

// The blend multiplied out: per pixel, each component of source and
// background weighted by alpha, then the nearest colour.
void plain_blend(const Pictures& p, uint8_t* out) {
    for (size_t i = 0; i < p.big.size(); ++i) {
        unsigned a = p.alpha[i];
        const uint8_t* s = color_palette + p.big[i] * 3;
        const uint8_t* b = color_palette + p.background[i] * 3;
        // The shift by 9 takes off 8 bits for alpha and one more to bring 6-bit components down to
        // 5. With a = 128, two components of 63 give 15 + 15 = 30; with a = 255 the source alone
        // gives 31. No sum passes 31, so the three fit the 15-bit index. The two products are
        // rounded down separately, and same_blend holds alphaBltBuf to the same result.
        unsigned r = ((s[0] & 63) * a >> 9) + ((b[0] & 63) * (255 - a) >> 9);
        unsigned g = ((s[1] & 63) * a >> 9) + ((b[1] & 63) * (255 - a) >> 9);
        unsigned bl = ((s[2] & 63) * a >> 9) + ((b[2] & 63) * (255 - a) >> 9);
        out[i] = color_index_of_rgb555[(r << 10) | (g << 5) | bl];
    }
}

void BM_PlainBlendLoop(benchmark::State& state) {
    Pictures& p = pictures();
    for (auto _ : state) {
        plain_blend(p, p.out.data());
        benchmark::DoNotOptimize(p.out.data());
        benchmark::ClobberMemory();
    }
}

// Both blends must draw the same picture for the comparison to mean anything.
bool same_blend() {
    Pictures& p = pictures();
    // A buffer of its own, because plain_blend writes p.out before the two pictures are compared.
    std::vector<uint8_t> ours(p.out.size());
    alphaBltBuf(p.big.data(), kBigWidth, kBigHeight, kBigWidth, p.background.data(), p.runs.data(),
                ours.data(), kBigWidth);
    plain_blend(p, p.out.data());
    return ours == p.out;
}

BENCHMARK(BM_DrawScaledEnlarge)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_BufCopyScaledEnlarge)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_DrawScaledShrink)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_BufCopyScaledShrink)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_AlphaBltBuf)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_PlainBlendLoop)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    set_up();
    if (!same_blend()) {
        std::fprintf(stderr, "window_bench: the two blends differ\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // An aim of 1.0 is the baseline's own speed; the blend's 1.5 is one and a half times the plain
    // loop's.
    reporter.print_ratio("BM_DrawScaledEnlarge", "BM_BufCopyScaledEnlarge", 1.0);
    reporter.print_ratio("BM_DrawScaledShrink", "BM_BufCopyScaledShrink", 1.0);
    reporter.print_ratio("BM_AlphaBltBuf", "BM_PlainBlendLoop", 1.5);
    benchmark::Shutdown();
    return reporter.status();
}
