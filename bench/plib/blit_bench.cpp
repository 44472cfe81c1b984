// buf_copy of a whole 640x480 screen, row by row, against one memcpy of the same
// bytes; also the plain path and the planned copy, and a window-sized copy into the
// screen at an odd offset. Prints each copy's speed as a ratio of memcpy's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/times_reporter.h"
#include "plib/blit.h"
#include "plib/draw.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr size_t kBytes = static_cast<size_t>(kWidth) * kHeight;

struct Buffers {
    std::vector<unsigned char> src;
    std::vector<unsigned char> dst;
    Buffers() : src(kBytes + 64), dst(kBytes + 64) {
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<unsigned char>(i * 31 + 7);
    }
};

Buffers& buffers() {
    static Buffers b;
    return b;
}

void BM_Memcpy(benchmark::State& state) {
    Buffers& b = buffers();
    for (auto _ : state) {
        std::memcpy(b.dst.data(), b.src.data(), kBytes);
        benchmark::DoNotOptimize(b.dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

void BM_BufCopy(benchmark::State& state) {
    Buffers& b = buffers();
    mmx_set_enabled(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        buf_copy(b.src.data(), kWidth, kHeight, kWidth, b.dst.data(), kWidth);
        benchmark::DoNotOptimize(b.dst.data());
        benchmark::ClobberMemory();
    }
    mmx_set_enabled(0);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

void BM_CopyRectPlanned(benchmark::State& state) {
    Buffers& b = buffers();
    for (auto _ : state) {
        copy_rect_planned(b.dst.data(), kWidth, b.src.data(), kWidth, kWidth, kHeight);
        benchmark::DoNotOptimize(b.dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

// A 637-wide window copied one byte off alignment: heads and tails on every row.
void BM_BufCopyUnaligned(benchmark::State& state) {
    Buffers& b = buffers();
    mmx_set_enabled(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        buf_copy(b.src.data() + 3, kWidth - 3, kHeight, kWidth, b.dst.data() + 1, kWidth);
        benchmark::DoNotOptimize(b.dst.data());
        benchmark::ClobberMemory();
    }
    mmx_set_enabled(0);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (kWidth - 3) * kHeight);
}

void BM_BufCopyTransparent(benchmark::State& state) {
    Buffers& b = buffers();
    mmx_set_enabled(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        buf_copy_transparent(b.src.data(), kWidth, kHeight, kWidth, b.dst.data(), kWidth);
        benchmark::DoNotOptimize(b.dst.data());
        benchmark::ClobberMemory();
    }
    mmx_set_enabled(0);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_BufCopy)->Arg(1)->Arg(0);
BENCHMARK(BM_CopyRectPlanned);
BENCHMARK(BM_BufCopyUnaligned)->Arg(1)->Arg(0);
BENCHMARK(BM_BufCopyTransparent)->Arg(1)->Arg(0);

// Keeps each run's time per iteration so the ratios can be printed at the end.
class RatioReporter : public TimesReporter {
 public:
    void print_ratios() const {
        const auto base = all_seconds().find("BM_Memcpy");
        if (base == all_seconds().end()) return;
        std::printf("\nspeed as a ratio of one memcpy of %zu bytes (1.0 = as fast):\n", kBytes);
        for (const auto& [name, time] : all_seconds()) {
            if (name == base->first || time <= 0) continue;
            std::printf("  %-28s %.2f\n", name.c_str(), base->second / time);
        }
        std::printf("(wide path %s on this processor)\n", cpu_has_mmx() ? "available" : "missing");
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
