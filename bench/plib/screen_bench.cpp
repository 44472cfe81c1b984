// Presenting a whole new 640x480 8-bit frame on the display (the full-screen
// blit into the primary surface, the palette conversion into the window's
// texture and its upload; headless with the dummy driver), against one memcpy
// of the frame's bytes. Also a present after a one-pixel change (only the
// changed row is converted) and a whole-palette change (every row again).
// Prints each as a multiple of the memcpy's time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/ddraw.h"
#include "platform/plat_test.h"
#include "plib/screen.h"
#include "plib/zeb/winmain.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr size_t kBytes = static_cast<size_t>(kWidth) * kHeight;

struct Frames {
    std::vector<unsigned char> src;
    std::vector<unsigned char> other;  // differs from src in every row
    std::vector<unsigned char> dst;
    Frames() : src(kBytes), other(kBytes), dst(kBytes) {
        for (size_t i = 0; i < kBytes; ++i) {
            src[i] = static_cast<unsigned char>(i * 31 + i / 640);
            other[i] = static_cast<unsigned char>(src[i] + 1);
        }
    }
};

Frames& frames() {
    static Frames f;
    return f;
}

bool g_screen_ready = false;

bool screen_up() {
    if (g_screen_ready) return true;
    static int instance_tag;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(&instance_tag);
    if (winmain_register_class(instance) == 0 || winmain_load_directx() != 1) return false;
    winmain_instance = instance;
    winmain_active = 1;
    g_screen_ready = screen_mode_640x480() == 0;
    return g_screen_ready;
}

void BM_Memcpy(benchmark::State& state) {
    Frames& f = frames();
    for (auto _ : state) {
        std::memcpy(f.dst.data(), f.src.data(), kBytes);
        benchmark::DoNotOptimize(f.dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

// Every frame differs from the one before in every row.
void BM_PresentNewFrame(benchmark::State& state) {
    if (!screen_up()) {
        state.SkipWithError("no screen");
        return;
    }
    Frames& f = frames();
    bool flip = false;
    for (auto _ : state) {
        const unsigned char* frame = flip ? f.other.data() : f.src.data();
        flip = !flip;
        screen_blit_fn(frame, kWidth, kHeight, 0, 0, kWidth, kHeight, 0, 0);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

// Lock and unlock of the primary surface after one pixel changed.
void BM_PresentOnePixelChange(benchmark::State& state) {
    if (!screen_up()) {
        state.SkipWithError("no screen");
        return;
    }
    screen_blit_fn(frames().src.data(), kWidth, kHeight, 0, 0, kWidth, kHeight, 0, 0);
    unsigned char n = 0;
    for (auto _ : state) {
        DDSURFACEDESC desc = {};
        desc.dwSize = sizeof desc;
        if (screen_primary_surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) {
            state.SkipWithError("lock failed");
            break;
        }
        static_cast<unsigned char*>(desc.lpSurface)[240 * desc.lPitch + 320] = n++;
        screen_primary_surface->Unlock(nullptr);
    }
}

void BM_PaletteChange(benchmark::State& state) {
    if (!screen_up()) {
        state.SkipWithError("no screen");
        return;
    }
    unsigned char palette[768];
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 768; ++i) palette[i] = static_cast<unsigned char>((i + n) & 63);
        ++n;
        screen_set_palette(palette);
    }
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_PresentNewFrame);
BENCHMARK(BM_PresentOnePixelChange);
BENCHMARK(BM_PaletteChange);

// Keeps each run's time per iteration so the multiples can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred) {
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratios() const {
        const auto base = times_.find("BM_Memcpy");
        if (base == times_.end() || base->second <= 0) return;
        std::printf(
            "\ntime as a multiple of one memcpy of %zu bytes (target for a new frame: 10):\n",
            kBytes);
        for (const auto& [name, time] : times_) {
            if (name == base->first) continue;
            std::printf("  %-20s %.1f\n", name.c_str(), time / base->second);
        }
    }

 private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) plat_test_set_env("SDL_VIDEODRIVER", "dummy");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
