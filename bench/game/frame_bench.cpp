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
int g_instance_tag;

std::vector<unsigned char> g_to(640 * 480);
std::vector<unsigned char> g_from(640 * 480, 7);

bool copy_file(const std::string& from, const std::string& to) {
    PlatFile* in = plat_fopen(from.c_str(), "rb");
    if (in == nullptr) return false;
    PlatFile* out = plat_fopen(to.c_str(), "wb");
    bool ok = out != nullptr;
    char block[65536];
    size_t n = 0;
    while (ok && (n = plat_fread(block, 1, sizeof block, in)) > 0) ok = plat_fwrite(block, 1, n, out) == n;
    plat_fclose(in);
    if (out != nullptr) ok = plat_fclose(out) == 0 && ok;
    return ok;
}

// The built sample set copied into a fresh working folder (the program
// writes its configuration beside its data).
bool copy_sample_set() {
    const std::string source = std::string(DUNMARL2_SAMPLE_DIR) + "/";
    PlatFindData found;
    const intptr_t scan = plat_findfirst((source + "*").c_str(), &found);
    if (scan == -1) return false;
    bool ok = true;
    int copied = 0;
    do {
        if ((found.attrib & kPlatAttrDirectory) != 0) continue;
        ok = copy_file(source + found.name, found.name);
        copied += ok ? 1 : 0;
    } while (ok && plat_findnext(scan, &found) == 0);
    plat_findclose(scan);
    return ok && copied > 0;
}

// The game started once and the sample map loaded with the bar shown.
bool game_up() {
    static bool tried = false;
    if (tried) return g_ready;
    tried = true;
    g_folder = plat_test_enter_fresh_dir();
    plat_test_set_mutex_namespace("frame_bench");
    if (!copy_sample_set()) return false;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(&g_instance_tag);
    if (winmain_register_class(instance) == 0 || winmain_load_directx() != 1) return false;
    winmain_instance = instance;
    winmain_active = 1;
    char program[] = "dunmarl2";
    char* argv[] = {program};
    if (game_init("DUNMARL II", 0, 0, 0, 1, argv) != 0) return false;
    if (main_load_new_map("artemple.map") != 0) return false;
    intface_show();
    tile_refresh_display();
    g_ready = true;
    return true;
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

void BM_MemcpyFrame(benchmark::State& state) {
    for (auto _ : state) {
        std::memcpy(g_to.data(), g_from.data(), g_from.size());
        benchmark::DoNotOptimize(g_to.data());
    }
}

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
    if (g_ready) {
        map_exit();
        game_exit();
    }
    benchmark::Shutdown();
    if (!g_folder.empty()) plat_test_remove_tree(g_folder.c_str());
    return 0;
}
