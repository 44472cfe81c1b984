// Refreshing the whole 640x480 screen covered by 10 overlapping windows (a
// 5 x 2 grid of 160 x 260 windows overlapping their neighbours by 40 pixels),
// through the window manager's visible-part clipping and the screen blit to
// the stand-in's primary surface (headless with the dummy driver), against one
// memcpy of the frame's bytes. Also each window refreshed on its own, in
// z-order, and the same screen with a single full-screen window.
// Prints each as a multiple of the memcpy's time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/times_reporter.h"
#include "bench/window_grid.h"
#include "platform/plat_test.h"
#include "plib/screen.h"
#include "plib/zeb/win.h"
#include "plib/zeb/winmain.h"
#include "tools/lib/fonfont.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr size_t kBytes = static_cast<size_t>(kWidth) * kHeight;

std::vector<int> g_grid;
int g_full = -1;
bool g_ready = false;
// The folder the benchmark's font is written to, removed at the end.
std::string g_folder;

bool system_up() {
    if (g_ready) return true;
    g_folder = plat_test_enter_fresh_dir();
    plat_test_set_mutex_namespace("win_bench");
    if (!window_grid_up("win_bench", &g_grid)) return false;
    g_full = win_add(0, 0, kWidth, kHeight, 3, kWinHidden);
    g_ready = g_full != -1;
    return g_ready;
}

std::vector<unsigned char>& frame(int which) {
    static std::vector<unsigned char> frames[2] = {std::vector<unsigned char>(kBytes, 1),
                                                   std::vector<unsigned char>(kBytes, 2)};
    return frames[which];
}

void BM_Memcpy(benchmark::State& state) {
    for (auto _ : state) {
        std::memcpy(frame(1).data(), frame(0).data(), kBytes);
        benchmark::DoNotOptimize(frame(1).data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

// The whole screen, ten overlapping windows cut into their visible parts.
void BM_RefreshScreenTenWindows(benchmark::State& state) {
    if (!system_up()) {
        state.SkipWithError("no window system");
        return;
    }
    for (auto _ : state) win_refresh_screen_rect(&screen_rect);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

// Each of the ten windows refreshed on its own, bottom to top.
void BM_RefreshEachOfTenWindows(benchmark::State& state) {
    if (!system_up()) {
        state.SkipWithError("no window system");
        return;
    }
    for (auto _ : state) {
        for (int id : g_grid) win_refresh(id);
    }
}

// One window covering the screen: a single rectangle, no clipping.
void BM_RefreshScreenOneWindow(benchmark::State& state) {
    if (!system_up()) {
        state.SkipWithError("no window system");
        return;
    }
    win_show(g_full);
    for (auto _ : state) win_refresh_screen_rect(&screen_rect);
    win_hide(g_full);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_RefreshScreenTenWindows);
BENCHMARK(BM_RefreshEachOfTenWindows);
BENCHMARK(BM_RefreshScreenOneWindow);

// Keeps each run's time per iteration so the multiples can be printed at the end.
class RatioReporter : public TimesReporter {
 public:
    void print_ratios() const {
        const auto base = all_seconds().find("BM_Memcpy");
        if (base == all_seconds().end() || base->second <= 0) return;
        std::printf("\ntime as a multiple of one memcpy of %zu bytes:\n", kBytes);
        for (const auto& [name, time] : all_seconds()) {
            if (name == base->first) continue;
            std::printf("  %-28s %.1f\n", name.c_str(), time / base->second);
        }
    }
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
    win_exit();
    if (!g_folder.empty()) plat_test_remove_tree(g_folder.c_str());
    return 0;
}
