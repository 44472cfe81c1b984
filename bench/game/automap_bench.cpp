// The automap beside its natural baselines, in one run: building an
// elevation's bitmap over 5000 seen walls and scenery objects against a plain
// loop writing the same fields; rewriting a middle entry of a 100-entry
// database against copying that file; and one screen-saver-sized frame of
// 16 sprites against a memcpy of the 374 x 410 display area. Prints the
// speed ratios at the end; nothing fails on a number.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/ratio_reporter.h"
#include "game/automap.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/map.h"
#include "game/object.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "platform/win32.h"
#include "plib/draw.h"
#include "plib/xfile.h"
#include "tests/support/world_fixture.h"
#include "tools/lib/automapdb.h"
#include "tools/lib/hostfile.h"

namespace {

std::vector<int> g_tiles;
std::vector<int> g_values;

bool set_up() {
    plat_test_enter_fresh_dir();
    if (!world_start()) return false;
    config_set_string(&game_config, "system", "master_patches", "data");
    hostfile_make_dirs("data/MAPS");
    xfile_add_path("data");
    uint32_t seed = 99;
    for (int i = 0; i < 5000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int tile = int((seed >> 8) % 40000);
        const bool wall = (seed >> 4) & 1;
        Object* obj = nullptr;
        if (obj_create(&obj, wall ? kWorldFidWall : kWorldFidScenery, -1) != 0) return false;
        obj->pid = wall ? 0x03000001 : 0x02000001;
        obj_move_to_tile(obj, tile, 0, nullptr);
        obj->flags |= kObjectSeen;
        g_tiles.push_back(tile);
        g_values.push_back(wall ? 1 : 2);
    }
    // A database of 100 entries, maps 3 to 102 on elevation 0.
    AutomapDbDesc desc;
    for (int map = 3; map < 103; ++map) {
        AutomapDbEntryDesc entry;
        entry.map = map;
        entry.compressed = true;
        for (int t = map * 37; t < 40000; t += 211) automapdb_set_field(&entry.bitmap, t, 1);
        desc.entries.push_back(entry);
    }
    if (automapdb_write_file("data/MAPS/AUTOMAP.DB", desc) != 0) return false;
    map_header.index = 52;
    map_elevation = 0;
    return true;
}

void BM_AutomapBuildBitmap(benchmark::State& state) {
    std::vector<unsigned char> bitmap(kAutomapBitmapSize);
    for (auto _ : state) {
        automap_build_bitmap(bitmap.data(), 0);
        benchmark::DoNotOptimize(bitmap.data());
    }
}

void BM_PlainFieldLoop(benchmark::State& state) {
    std::vector<unsigned char> bitmap(kAutomapBitmapSize);
    for (auto _ : state) {
        std::memset(bitmap.data(), 0, bitmap.size());
        for (size_t i = 0; i < g_tiles.size(); ++i) {
            const int field = (g_tiles[i] / 200) * 200 + 200 - g_tiles[i] % 200;
            if (field >= 40000) continue;
            const int shift = 6 - 2 * (field % 4);
            bitmap[size_t(field / 4)] = uint8_t((bitmap[size_t(field / 4)] & ~(3 << shift)) | (g_values[i] << shift));
        }
        benchmark::DoNotOptimize(bitmap.data());
    }
}

void BM_AutomapRewriteMiddleEntry(benchmark::State& state) {
    for (auto _ : state) {
        if (automap_kor_save() != 1) state.SkipWithError("save failed");
    }
}

void BM_CopyFile(benchmark::State& state) {
    for (auto _ : state) {
        if (!CopyFileA("data\\MAPS\\AUTOMAP.DB", "data\\MAPS\\COPY.DB", FALSE)) state.SkipWithError("copy failed");
    }
}

// 16 sprites of 60 x 40 copied with their transparent pixels into the display
// area, as one drawn frame of the screen saver.
void BM_SaverFrame(benchmark::State& state) {
    std::vector<unsigned char> window(640 * 480, 7);
    std::vector<unsigned char> sprite(60 * 40, 9);
    for (int i = 0; i < 60 * 40; i += 3) sprite[size_t(i)] = 0;
    for (auto _ : state) {
        buf_fill(window.data() + 46 * 640 + 254, 374, 410, 640, 0);
        for (int s = 0; s < 16; ++s) {
            buf_copy_transparent(sprite.data(), 60, 40, 60, window.data() + (50 + s * 22) * 640 + 260 + s * 18, 640);
        }
        benchmark::DoNotOptimize(window.data());
    }
}

void BM_MemcpyDisplayArea(benchmark::State& state) {
    std::vector<unsigned char> from(374 * 410, 3);
    std::vector<unsigned char> to(640 * 480);
    for (auto _ : state) {
        for (int y = 0; y < 410; ++y) std::memcpy(to.data() + (46 + y) * 640 + 254, from.data() + y * 374, 374);
        benchmark::DoNotOptimize(to.data());
    }
}

}  // namespace

BENCHMARK(BM_AutomapBuildBitmap);
BENCHMARK(BM_PlainFieldLoop);
BENCHMARK(BM_AutomapRewriteMiddleEntry);
BENCHMARK(BM_CopyFile);
BENCHMARK(BM_SaverFrame);
BENCHMARK(BM_MemcpyDisplayArea);

int main(int argc, char** argv) {
    if (!set_up()) {
        std::fprintf(stderr, "automap_bench: set-up failed\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_AutomapBuildBitmap", "BM_PlainFieldLoop", 1.0 / 3);
    reporter.print_ratio("BM_AutomapRewriteMiddleEntry", "BM_CopyFile", 0.5);
    reporter.print_ratio("BM_SaverFrame", "BM_MemcpyDisplayArea", 0);
    world_stop();
    benchmark::Shutdown();
    return reporter.status();
}
