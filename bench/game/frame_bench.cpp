// A whole game frame on the sample map, headless (the stand-in's dummy
// drivers): the view moved one square and redrawn whole (floors, objects,
// roofs under the map's light), then the picture presented with the
// interface bar over it; the same frame with nothing changed (only the
// present of the picture and the bar); and, as the baseline in the same run,
// a memcpy of a 640 x 480 frame. Prints the ratios at the end; nothing fails
// on a number.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/game/sample_game.h"
#include "bench/times_reporter.h"
#include "game/game.h"
#include "game/intface.h"
#include "game/main.h"
#include "game/map.h"
#include "game/tile.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/zeb/win.h"
#include "plib/zeb/winmain.h"

namespace {

std::string g_folder;
bool g_ready = false;

// The game started once and the sample map loaded with the bar shown.
bool game_up() {
    static bool tried = false;
    if (tried) return g_ready;
    tried = true;
    g_ready = bench_sample_game_up("frame_bench", &g_folder);
    return g_ready;
}

bool game_up_or_skip(benchmark::State& state) {
    if (game_up()) return true;
    state.SkipWithError("the sample map did not load");
    return false;
}

// One square is two hexes across; the view goes there and back, so every
// frame is a scrolled one.
void BM_ScrolledFrame(benchmark::State& state) {
    if (!game_up_or_skip(state)) return;
    const int home = tile_center();
    int step = 2;
    for (auto _ : state) {
        tile_set_center(home + step, kTileCenterForce);
        tile_refresh_display();
        step = -step;
    }
    tile_set_center(home, kTileCenterForce | kTileCenterRedraw);
}

void BM_UnchangedFrame(benchmark::State& state) {
    if (!game_up_or_skip(state)) return;
    for (auto _ : state) win_refresh(map_window);
}

void BM_MemcpyFrame(benchmark::State& state) { bench_copy_frame(state); }

BENCHMARK(BM_ScrolledFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

class SummaryReporter : public TimesReporter {
 public:
    SummaryReporter() : TimesReporter(kProcessorTime) {}

    void print_ratio(const char* ours, const char* baseline, const char* aim) const {
        const double a = seconds(ours);
        const double b = seconds(baseline);
        if (a <= 0 || b <= 0) return;
        std::printf("%-18s %10.1f us   %-14s %6.1f us   ratio %.1f%s\n", ours, a * 1e6, baseline,
                    b * 1e6, a / b, aim);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) plat_test_set_env("SDL_VIDEODRIVER", "dummy");
    if (std::getenv("SDL_AUDIODRIVER") == nullptr) plat_test_set_env("SDL_AUDIODRIVER", "dummy");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_ScrolledFrame", "BM_MemcpyFrame", " (aim 200 or less)");
    reporter.print_ratio("BM_UnchangedFrame", "BM_MemcpyFrame", "");
    benchmark::Shutdown();
    bench_sample_game_down(g_ready, g_folder);
    return 0;
}
