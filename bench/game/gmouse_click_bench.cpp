// The pointer's work on the sample map, headless, reported with no aim:
// one move-mode hover with the pointer resting on a floor hex across the
// temple (the path search from the player and the cost picture), the path
// search alone, and a message box built and shown, its loop reading the Esc
// posted before it and the box taken down again. The baseline in the same
// run is a memcpy of a 640 x 480 frame. Nothing fails on a number.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/game/sample_game.h"
#include "bench/times_reporter.h"
#include "game/anim.h"
#include "game/dbox.h"
#include "game/gmouse.h"
#include "game/gmouse_internal.h"
#include "game/map.h"
#include "game/object.h"
#include "game/tile.h"
#include "platform/plat_test.h"
#include "plib/input.h"
#include "plib/mouse.h"

namespace {

std::string g_folder;
bool g_ready = false;
// Beside the temple's door, nine rows north of the player, with the wall's
// row and a pillar between.
constexpr int kHoverTile = 91 * 200 + 99;

bool game_up() {
    static bool tried = false;
    if (tried) return g_ready;
    tried = true;
    g_ready = bench_sample_game_up("gmouse_click_bench", &g_folder);
    if (g_ready) gmouse_set_mode(kGmouseModeMove);
    return g_ready;
}

bool game_up_or_skip(benchmark::State& state) {
    if (game_up()) return true;
    state.SkipWithError("the sample map did not load");
    return false;
}

// The pointer on the middle of the hex.
bool point_at(int tile) {
    int x = 0, y = 0;
    if (tile_coordinates(tile, &x, &y, map_elevation) != 0) return false;
    mouse_set_position(x + 16, y + 8);
    return tile_num_at_screen(x + 16, y + 8, map_elevation) == tile;
}

void BM_MoveHover(benchmark::State& state) {
    if (!game_up_or_skip(state)) return;
    if (!point_at(kHoverTile)) {
        state.SkipWithError("the hex is not on the screen");
        return;
    }
    for (auto _ : state) gmouse_draw_hover();
}

void BM_MovePathSearch(benchmark::State& state) {
    if (!game_up_or_skip(state)) return;
    int length = 0;
    for (auto _ : state) {
        length = anim_find_path(obj_dude, obj_dude->tile, kHoverTile, nullptr, 1);
        benchmark::DoNotOptimize(length);
    }
    state.counters["hexes"] = length;
}

void BM_MessageBox(benchmark::State& state) {
    if (!game_up_or_skip(state)) return;
    const char* lines[] = {"Leave the temple and end the game?"};
    for (auto _ : state) {
        input_post_event(27);
        if (dialog_out(nullptr, lines, 1, 169, 116, 215, nullptr, 216, kDialogOutYesNo) != 0) {
            state.SkipWithError("the box was not built, or not answered by Esc");
            break;
        }
    }
}

void BM_MemcpyFrame(benchmark::State& state) { bench_copy_frame(state); }

BENCHMARK(BM_MoveHover)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MovePathSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MessageBox)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

class SummaryReporter : public TimesReporter {
 public:
    SummaryReporter() : TimesReporter(kProcessorTime) {}

    void print_ratio(const char* ours, const char* baseline) const {
        const double a = seconds(ours);
        const double b = seconds(baseline);
        if (a <= 0 || b <= 0) return;
        std::printf("%-18s %10.1f us   %-14s %6.1f us   ratio %.1f (no aim)\n", ours, a * 1e6, baseline, b * 1e6,
                    a / b);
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
    for (const char* ours : {"BM_MoveHover", "BM_MovePathSearch", "BM_MessageBox"}) {
        reporter.print_ratio(ours, "BM_MemcpyFrame");
    }
    benchmark::Shutdown();
    bench_sample_game_down(g_ready, g_folder);
    return 0;
}
