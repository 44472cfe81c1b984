// Maps and saved games: reading a map with three used elevations and no
// objects against reading the same 30,000 square words from that file
// alone; compressing a 1 MiB working copy into a slot against zlib's
// compress2 at the same level in memory; and, without a baseline, one whole
// save into a slot. Prints the speed ratios at the end; nothing fails on a
// number.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "game/automap.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/loadsave.h"
#include "game/map.h"
#include "game/worldmap.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "plib/xfile.h"
#include "tests/support/world_fixture.h"
#include "tests/support/worldmap_fixture.h"
#include "tools/lib/hostfile.h"
#include "tools/lib/mapfile.h"

namespace {

std::string g_dir;
// Where the squares start: the header and the two variables of each kind.
constexpr long kSquaresOffset = 236 + 2 * 4 + 2 * 4;
constexpr int kSquareWords = 3 * 10000;
constexpr size_t kCopySize = 1 << 20;
std::vector<uint8_t> g_copy;

bool set_up() {
    g_dir = plat_test_enter_fresh_dir();
    std::string error;
    if (!world_start({}, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    config_set_string(&game_config, "system", "master_patches", "data");
    hostfile_make_dirs("data/maps");
    hostfile_make_dirs("data/SAVEGAME/SLOT01");
    xfile_add_path("data");
    if (!worldmap_fixture_load({{"bench", true, false, 1}})) return false;
    if (automap_init() != 0) return false;

    MapFileDesc desc;
    desc.name = "BENCH.MAP";
    desc.map_vars = {1, 2};
    desc.local_vars = {3, 4};
    uint32_t seed = 7;
    for (MapFileElevation& e : desc.elevations) {
        for (int s = 0; s < 10000; s += 3) {
            seed = seed * 1664525u + 1013904223u;
            e.squares.emplace_back(s, ((seed >> 8) & 0x0FFF0FFFu) | 0x00010001u);
        }
    }
    if (mapfile_write("data/maps/bench.map", desc) != 0) return false;
    if (map_load("bench.map") != 0) return false;

    // A working copy as the game keeps them: map words, partly repeating.
    std::string map_text;
    if (!hostfile_read("data/maps/bench.map", &map_text)) return false;
    while (g_copy.size() < kCopySize) g_copy.insert(g_copy.end(), map_text.begin(), map_text.end());
    g_copy.resize(kCopySize);
    return hostfile_write("data/maps/COPY.SAV", g_copy);
}

void BM_MapLoadFile(benchmark::State& state) {
    for (auto _ : state) {
        // Nothing to leave behind: the loaded map is not saved again first.
        map_header.name[0] = 0;
        XFile* f = db_fopen("maps\\bench.map", "rb");
        benchmark::DoNotOptimize(map_load_file(f));
        db_fclose(f);
    }
}

void BM_ReadSquareWordsAlone(benchmark::State& state) {
    std::vector<int32_t> words(kSquareWords);
    for (auto _ : state) {
        XFile* f = db_fopen("maps\\bench.map", "rb");
        db_fseek(f, kSquaresOffset, SEEK_SET);
        benchmark::DoNotOptimize(db_read_i32_be_array(f, words.data(), kSquareWords));
        db_fclose(f);
    }
}

void BM_FileCopyCompressed(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(file_copy_compressed("data/maps/COPY.SAV", "data/SAVEGAME/SLOT01/COPY.SAV"));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCopySize));
}

void BM_Compress2InMemory(benchmark::State& state) {
    std::vector<Bytef> out(compressBound(kCopySize));
    for (auto _ : state) {
        uLongf length = out.size();
        benchmark::DoNotOptimize(compress2(out.data(), &length, g_copy.data(), kCopySize, Z_DEFAULT_COMPRESSION));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCopySize));
}

void BM_SaveSlot(benchmark::State& state) {
    loadsave_current_slot = 0;
    for (auto _ : state) {
        if (map_header.name[0] == 0 && map_load("bench.map") != 0) state.SkipWithError("no map");
        benchmark::DoNotOptimize(loadsave_save_slot());
    }
}

BENCHMARK(BM_MapLoadFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadSquareWordsAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileCopyCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compress2InMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSlot)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "map_bench: cannot prepare the map\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_MapLoadFile", "BM_ReadSquareWordsAlone", 0.5);
    reporter.print_ratio("BM_FileCopyCompressed", "BM_Compress2InMemory", 0.7);
    map_new_map();
    world_stop();
    if (!g_dir.empty()) plat_test_remove_tree(g_dir.c_str());
    benchmark::Shutdown();
    return reporter.status();
}
