// World-map travel and encounter choice: wmTravelStep along a 1000-pixel
// line over a 3 x 3-tile world with walk masks loaded, against a plain
// Bresenham loop testing the same bits in one flat array; and wmPickEncounter
// over 40 entries of three conditions each, against a plain weighted pick
// with the comparisons inline. Then, on the sample game started headless
// (the stand-in's dummy drivers), one whole redraw of the world-map screen
// with its fog, against a memcpy of the 450 x 443 view. Prints the ratios;
// nothing fails on a number.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/times_reporter.h"
#include "game/game.h"
#include "game/main.h"
#include "game/map.h"
#include "game/worldmap.h"
#include "game/worldmap_internal.h"
#include "platform/plat_test.h"
#include "plib/input.h"
#include "plib/zeb/winmain.h"
#include "tools/lib/hostfile.h"
#include "tools/lib/sample.h"
#include "tools/lib/worldmapfile.h"

namespace {

std::string g_dir;
std::vector<uint8_t> g_flat;  // 1050 x 900 pixels, 1 = blocked
const int kWidth = 1050;

void ignore(const char*) {}

bool set_up() {
    g_dir = plat_test_enter_fresh_dir();
    WmfWorld w;
    WmfMap map;
    map.lookup_name = map.map_name = "camp";
    w.maps = {map};
    w.terrains = {{"plain", 1, {"camp"}}};
    WmfTable table;
    table.lookup_name = "plains";
    for (int e = 0; e < 40; ++e) {
        WmfEntry entry;
        entry.chance = 5 + e % 7;
        entry.groups = "player";
        entry.conditions = "if(global(1) == 0) and if(player(level) > -1) and if(time_of_day < 99)";
        table.entries.push_back(entry);
    }
    w.tables = {table};
    w.tiles_per_row = 3;
    for (int t = 0; t < 9; ++t) {
        WmfTile tile = wmf_tile(t, {"plain", "no_fill", "rare", "rare", "rare", "plains"});
        tile.walk_mask = "m" + std::to_string(t);
        w.tiles.push_back(tile);
        // A few blocked specks away from the line.
        const std::vector<uint8_t> mask = wmf_mask({{300, 10, 310, 20}});
        if (!hostfile_write(("data/m" + std::to_string(t) + ".msk").c_str(), mask)) {
            hostfile_make_dirs("data");
            if (!hostfile_write(("data/m" + std::to_string(t) + ".msk").c_str(), mask)) return false;
        }
    }
    wmSetFatalHook(ignore);
    std::string error;
    if (!wmf_write(".", w, &error) || wmConfigInit() != 0) return false;
    g_flat.assign(static_cast<size_t>(kWidth) * 900, 0);
    return true;
}

void BM_TravelStep(benchmark::State& state) {
    for (auto _ : state) {
        wm_state.x = 20;
        wm_state.y = 40;
        wm_state.pace = 0;
        wmStartTravel(1020, 840);
        while (wm_state.steps > 0) wmTravelStep(0);
        benchmark::DoNotOptimize(wm_state.x);
    }
}

void BM_PlainLine(benchmark::State& state) {
    for (auto _ : state) {
        int x = 20, y = 40;
        const int dx = 1000, dy = 800;
        int error = 2 * dy - dx;
        for (int i = 0; i < dx; ++i) {
            const int nx = x + 1;
            const int ny = error < 0 ? y : y + 1;
            if (g_flat[static_cast<size_t>(ny) * kWidth + nx] != 0) break;
            error += error < 0 ? 2 * dy : 2 * (dy - dx);
            x = nx;
            y = ny;
        }
        benchmark::DoNotOptimize(x);
    }
}

void BM_PickEncounter(benchmark::State& state) {
    wm_state.x = 60;
    wm_state.y = 60;
    for (auto _ : state) {
        wmPickEncounter();
        benchmark::DoNotOptimize(wm_state.encounter_entry);
    }
}

void BM_PlainPick(benchmark::State& state) {
    int chances[40];
    for (int e = 0; e < 40; ++e) chances[e] = 5 + e % 7;
    int global = 0, level = 1, hour = 12;
    for (auto _ : state) {
        int total = 0;
        for (int c : chances) total += (global == 0 && level > -1 && hour < 99) ? c : 0;
        int r = std::rand() % (total + 1);
        int chosen = 39;
        for (int e = 0; e < 40; ++e) {
            if (r < chances[e]) {
                chosen = e;
                break;
            }
            r -= chances[e];
        }
        benchmark::DoNotOptimize(chosen);
    }
}

// The sample game started once in a folder of its own, after the small
// world's benchmarks (its start-up loads the sample's world in place of
// theirs), on the temple's map, with the fog in every state: sub-tiles
// unknown, seen and visited in turn.
std::string g_game_dir;
bool g_game_ready = false;
int g_instance_tag;

bool game_up() {
    static bool tried = false;
    if (tried) return g_game_ready;
    tried = true;
    wmWorldMapExit();
    g_game_dir = plat_test_enter_fresh_dir();
    plat_test_set_mutex_namespace("worldmap_bench");
    std::string error;
    if (sample_write(".", &error) != 0) return false;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(&g_instance_tag);
    if (winmain_register_class(instance) == 0 || winmain_load_directx() != 1) return false;
    winmain_instance = instance;
    winmain_active = 1;
    char program[] = "dunmarl2";
    char* argv[] = {program};
    if (game_init("DUNMARL II", 0, 0, 0, 1, argv) != 0) return false;
    if (main_load_new_map("artemple.map") != 0) return false;
    int n = 0;
    for (WmTile& tile : wm_tables.tiles) {
        for (auto& row : tile.subtiles) {
            for (WmSubtile& sub : row) sub.state = n++ % 3;
        }
    }
    g_game_ready = true;
    return true;
}

// The redraws run inside the world map's own loop, which opens the screen
// and polls its input; the first poll with the screen open runs them all
// and asks the loop to end.
benchmark::State* g_redraw_state = nullptr;

void redraw_inside_the_loop() {
    if (g_redraw_state == nullptr || wm_screen_is_open() == 0) return;
    benchmark::State& state = *g_redraw_state;
    g_redraw_state = nullptr;
    for (auto _ : state) wm_screen_redraw();
    game_loop_exit = 1;
}

void BM_Redraw(benchmark::State& state) {
    if (!game_up()) {
        state.SkipWithError("the sample game did not start");
        return;
    }
    g_redraw_state = &state;
    input_add_background_process(redraw_inside_the_loop);
    wmWorldMapLoop(0);
    input_remove_background_process(redraw_inside_the_loop);
    game_loop_exit = 0;
    if (g_redraw_state != nullptr) {
        g_redraw_state = nullptr;
        state.SkipWithError("the world map did not open");
    }
}

void BM_ViewMemcpy(benchmark::State& state) {
    static std::vector<unsigned char> from(static_cast<size_t>(kWmViewWidth) * kWmViewHeight, 7);
    static std::vector<unsigned char> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
}

BENCHMARK(BM_TravelStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PickEncounter);
BENCHMARK(BM_PlainPick);
BENCHMARK(BM_Redraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) plat_test_set_env("SDL_VIDEODRIVER", "dummy");
    if (std::getenv("SDL_AUDIODRIVER") == nullptr) plat_test_set_env("SDL_AUDIODRIVER", "dummy");
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "worldmap_bench: cannot write the world\n");
        return 1;
    }
    TimesReporter reporter(TimesReporter::kProcessorTime);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double travel = reporter.seconds("BM_TravelStep"), line = reporter.seconds("BM_PlainLine");
    const double pick = reporter.seconds("BM_PickEncounter"), plain = reporter.seconds("BM_PlainPick");
    if (travel > 0 && line > 0) std::printf("travel over plain line: %.2f\n", travel / line);
    if (pick > 0 && plain > 0) std::printf("encounter pick over plain pick: %.2f\n", pick / plain);
    const double redraw = reporter.seconds("BM_Redraw"), view = reporter.seconds("BM_ViewMemcpy");
    if (redraw > 0 && view > 0) std::printf("world-map redraw over view memcpy: %.2f\n", redraw / view);
    if (g_game_ready) {
        map_exit();
        game_exit();
    } else {
        wmWorldMapExit();
    }
    if (!g_game_dir.empty()) plat_test_remove_tree(g_game_dir.c_str());
    plat_test_remove_tree(g_dir.c_str());
    benchmark::Shutdown();
    return 0;
}
