// The map view: a full redraw of a 640 x 480 view covered with floors, at one
// light (each floor one plain lit copy) and under lights that differ from hex
// to hex (each floor through the light map), against a memcpy of a 640 x 480
// frame; and the grid conversions and hex distance over all 40,000 tiles
// against a plain loop of t / 200 and t % 200 over the same tiles. Prints the
// ratios and the time per call at the end; nothing fails on a number.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/times_reporter.h"
#include "game/art.h"
#include "game/light.h"
#include "game/tile.h"
#include "platform/plat_test.h"
#include "tools/lib/tileart.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

std::vector<unsigned char> g_view(kWidth * kHeight);
std::vector<unsigned char> g_frame(kWidth * kHeight, 7);
std::vector<uint32_t> g_squares(kSquareCount);
std::vector<int> g_x(kTileCount);
std::vector<int> g_y(kTileCount);
std::vector<int> g_pairs;  // random tiles, two per distance

void no_blit(const Rect*) {}

// A floor as floor art is drawn: its pattern inside the six-sided outline
// through the light vertices (16, 0), (48, 0), (80, 24), (64, 36), (32, 36)
// and (0, 12), transparent in the corners of its 80 x 36 frame.
FrmFrameDesc floor_frame() {
    FrmFrameDesc f = tileart_pattern_frame(80, 36, 1, 0);
    for (int y = 0; y < 36; ++y) {
        for (int x = 0; x < 80; ++x) {
            const bool inside = 4 * y >= 3 * (x - 48) && 4 * y + 3 * x <= 336 &&
                                4 * y <= 48 + 3 * x && 4 * y + 3 * x >= 48;
            if (!inside) f.pixels[size_t(y) * 80 + x] = 0;
        }
    }
    return f;
}

bool set_up() {
    plat_test_enter_fresh_dir();
    if (tileart_use_sample_palette() != 0) return false;
    if (tileart_write(".", {{"blank.frm", frmfile_single(frmfile_solid_frame(80, 36, 0))},
                            {"noroof.frm", frmfile_single(frmfile_solid_frame(80, 36, 0))},
                            {"floor.frm", frmfile_single(floor_frame())}}) != 0 ||
        art_init() != 0) {
        return false;
    }
    // Floors everywhere, no roofs.
    for (uint32_t& w : g_squares) w = 2 | (kSquareNoRoof << kSquareRoofIndexShift);
    uint32_t* squares[3] = {g_squares.data(), g_squares.data(), g_squares.data()};
    if (tile_init(squares, kSquareGridWidth, kSquareGridHeight, kTileGridWidth, kTileGridHeight,
                  g_view.data(), kWidth, kHeight, kWidth, no_blit) != 0) {
        return false;
    }
    light_init();
    for (int t = 0; t < kTileCount; ++t) tile_coordinates(t, &g_x[t], &g_y[t], 0);
    uint32_t seed = 12345;
    for (int i = 0; i < 2 * kTileCount; ++i) {
        seed = seed * 1664525u + 1013904223u;
        g_pairs.push_back(int((seed >> 8) % kTileCount));
    }
    return true;
}

// Lights that differ from hex to hex, so that no floor has ten equal vertices.
void vary_lights() {
    for (int t = 0; t < kTileCount; ++t) light_set_tile(0, t, 0x4000 + (t * 2741) % 0xC000);
}

void BM_RedrawUniformLight(benchmark::State& state) {
    light_reset();
    light_set_ambient(kLightMaxLevel, 0);
    for (auto _ : state) {
        tile_refresh_display();
        benchmark::DoNotOptimize(g_view.data());
    }
}

void BM_RedrawVariedLight(benchmark::State& state) {
    light_set_ambient(kLightMinAmbient, 0);
    vary_lights();
    for (auto _ : state) {
        tile_refresh_display();
        benchmark::DoNotOptimize(g_view.data());
    }
    light_reset();
}

void BM_MemcpyFrame(benchmark::State& state) {
    for (auto _ : state) {
        std::memcpy(g_view.data(), g_frame.data(), g_frame.size());
        benchmark::DoNotOptimize(g_view.data());
    }
}

void BM_TileCoordinates(benchmark::State& state) {
    for (auto _ : state) {
        int x = 0;
        int y = 0;
        for (int t = 0; t < kTileCount; ++t) {
            tile_coordinates(t, &x, &y, 0);
            benchmark::DoNotOptimize(x);
            benchmark::DoNotOptimize(y);
        }
    }
}

void BM_TileNumAtScreen(benchmark::State& state) {
    for (auto _ : state) {
        for (int t = 0; t < kTileCount; ++t) benchmark::DoNotOptimize(tile_num_at_screen(g_x[t] + 16, g_y[t] + 8, 0));
    }
}

void BM_TileHexDistance(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < kTileCount; ++i) {
            benchmark::DoNotOptimize(tile_hex_distance(g_pairs[2 * i], g_pairs[2 * i + 1]));
        }
    }
}

void BM_DivideLoop(benchmark::State& state) {
    // The divisor is not known to the compiler, as the grid width is not.
    volatile int width_source = kTileGridWidth;
    const int width = width_source;
    for (auto _ : state) {
        for (int t = 0; t < kTileCount; ++t) {
            benchmark::DoNotOptimize(t / width);
            benchmark::DoNotOptimize(t % width);
        }
    }
}

BENCHMARK(BM_RedrawUniformLight)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawVariedLight)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TileCoordinates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TileNumAtScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TileHexDistance)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DivideLoop)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's processor time per iteration for the summary (the
// machine may be shared).
class SummaryReporter : public TimesReporter {
 public:
    SummaryReporter() : TimesReporter(kProcessorTime) {}

    void print_ratio(const char* ours, const char* baseline) const {
        const double a = seconds(ours);
        const double b = seconds(baseline);
        if (a <= 0 || b <= 0) return;
        std::printf("%-24s %10.1f us   %-16s %8.1f us   ratio %.1f\n", ours, a * 1e6, baseline,
                    b * 1e6, a / b);
    }

    void print_per_call(const char* ours, const char* baseline) const {
        const double a = seconds(ours);
        const double b = seconds(baseline);
        if (a <= 0 || b <= 0) return;
        std::printf("%-24s %6.2f ns a call   %-16s %6.2f ns a tile   ratio %.1f\n", ours,
                    a * 1e9 / double(kTileCount), baseline, b * 1e9 / double(kTileCount), a / b);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "tile_bench: cannot prepare the view\n");
        return 1;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_RedrawUniformLight", "BM_MemcpyFrame");
    reporter.print_ratio("BM_RedrawVariedLight", "BM_MemcpyFrame");
    reporter.print_per_call("BM_TileCoordinates", "BM_DivideLoop");
    reporter.print_per_call("BM_TileNumAtScreen", "BM_DivideLoop");
    reporter.print_per_call("BM_TileHexDistance", "BM_DivideLoop");
    art_exit();
    benchmark::Shutdown();
    return 0;
}
