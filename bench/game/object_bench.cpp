// The object layer on a full map: 10,000 objects at random tiles of the
// 200 x 200 grid on three elevations. The finds on one tile and the move
// blocker of a tile, at random tiles, against a plain scan of a vector of
// every object doing the same test; and, without a baseline, the time of a
// move to a tile and of one radius-8 light cast. Prints the speed-ups at the
// end; nothing fails on a number.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/times_reporter.h"
#include "game/art.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/light.h"
#include "game/map.h"
#include "game/object.h"
#include "game/tile.h"
#include "platform/plat_test.h"
#include "plib/text.h"
#include "tools/lib/artlst.h"
#include "tools/lib/fonfont.h"
#include "tools/lib/tileart.h"

namespace {

// Prepares one populated map, then times the object layer's own lookups against linear scans over
// g_objects. main calls set_up before any benchmark runs, since the timed functions work on the
// global object and query vectors it fills. Both sides of a pair read the same g_tiles and
// g_elevations, so they answer identical questions. The paired benchmarks leave the map as it is,
// while BM_MoveToTile rearranges it, so its registration after them matters.
constexpr int kWidth = 640;
constexpr int kHeight = 380;
constexpr int kObjects = 10000;
// One iteration of a paired benchmark makes this many queries, and print_speedup divides by it to
// get the time of one.
constexpr int kQueries = 1000;

// tile_init and obj_init are both given its raw data pointer, so it must keep its size once set_up
// has run.
std::vector<unsigned char> g_view(kWidth * kHeight);
std::vector<Object*> g_objects;
std::vector<int> g_tiles;  // random query tiles
std::vector<int> g_elevations;

void no_blit(const Rect*) {}

uint32_t g_seed = 12345;
int next_random(int limit) {
    g_seed = g_seed * 1664525u + 1013904223u;
    // The low 8 bits repeat with short periods in a generator modulo 2^32, so they are dropped.
    // From the seed 12345 the state becomes 87628868, which shifts to 342300, and a limit of 40000
    // gives 22300. The limit must be above zero.
    return int((g_seed >> 8) % uint32_t(limit));
}

bool write_art() {
    ArtLstTree tree;
    tree.entries[kArtTypeItems] = {"item.frm"};
    tree.critters = {{"hmwarr"}};
    tree.entries[kArtTypeScenery] = {"rock.frm"};
    tree.entries[kArtTypeWalls] = {"wall.frm"};
    tree.entries[kArtTypeTiles] = {"blank.frm", "noroof.frm"};
    tree.entries[kArtTypeInterface] = {"i0.frm", "i1.frm", "mask.frm"};
    if (artlst_write_tree(".", tree) != 0) return false;
    const struct {
        int type;
        const char* file;
        int w;
        int h;
    } files[] = {{kArtTypeItems, "item.frm", 10, 8},    {kArtTypeCritters, "hmwarraa.frm", 20, 30},
                 {kArtTypeScenery, "rock.frm", 30, 20}, {kArtTypeWalls, "wall.frm", 32, 40},
                 {kArtTypeTiles, "blank.frm", 80, 36},  {kArtTypeTiles, "noroof.frm", 80, 36},
                 {kArtTypeInterface, "i0.frm", 4, 4},   {kArtTypeInterface, "i1.frm", 4, 4},
                 {kArtTypeInterface, "mask.frm", 32, 8}};
    for (const auto& f : files) {
        if (frmfile_write_file(artlst_path(".", f.type, f.file), frmfile_single(frmfile_solid_frame(f.w, f.h, 9))) !=
            0) {
            return false;
        }
    }
    return true;
}

// The fresh folder comes first because the art is written with relative paths. The || chains run
// left to right, so the font and art files are written before text_init and art_init are called,
// and the first failure ends the set-up.
bool set_up() {
    plat_test_enter_fresh_dir();
    if (config_init(&game_config) != 1) return false;
    if (fonfont_write_file("font0.fon", fonfont_from_design(128, 1)) != 0 || text_init() != 0) return false;
    if (tileart_use_sample_palette() != 0 || !write_art() || art_init() != 0) return false;
    for (int e = 0; e < kTileElevations; ++e) {
        for (int s = 0; s < kSquareCount; ++s) map_squares[e][s] = uint32_t(kSquareNoRoof) << kSquareRoofIndexShift;
    }
    if (tile_init(map_squares, kSquareGridWidth, kSquareGridHeight, kTileGridWidth, kTileGridHeight, g_view.data(),
                  kWidth, kHeight, kWidth, no_blit) != 0) {
        return false;
    }
    tile_disable_scroll_blocking(0);
    tile_disable_scroll_limiting(0);
    // Column 100 of row 100 on the 200-wide grid: 100 * 200 + 100.
    if (tile_set_center(20100, kTileCenterForce) != 0) return false;
    if (obj_init(g_view.data(), kWidth, kHeight, kWidth) != 0) return false;
    // The fids differ only in the type bits that blocks() reads, 0 to 3, and i % 4 deals out 2500
    // objects of each.
    const int fids[] = {0x00000000, 0x01000000, 0x02000000, 0x03000000};
    for (int i = 0; i < kObjects; ++i) {
        Object* obj = nullptr;
        if (obj_create(&obj, fids[i % 4], -1) != 0) return false;
        // Flagged before the move, so the object is already multi-hex when it is placed. Since 7
        // and 4 share no factor, the 1429 flagged objects are spread over all four types.
        if (i % 7 == 0) obj->flags |= kObjectMultiHex;
        if (obj_move_to_tile(obj, next_random(kTileCount), next_random(kTileElevations), nullptr) != 0) return false;
        g_objects.push_back(obj);
    }
    // 10,000 objects over 3 * 40,000 places make about 0.08 objects a query, so a typical find is
    // expected to come back empty.
    for (int i = 0; i < kQueries; ++i) {
        g_tiles.push_back(next_random(kTileCount));
        g_elevations.push_back(next_random(kTileElevations));
    }
    return true;
}

void BM_FindAtTile(benchmark::State& state) {
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < kQueries; ++i) {
            // obj_find_next_at_tile takes no argument, so the position of the walk is kept outside
            // this loop; starting another find inside it would disturb the walk.
            for (Object* o = obj_find_first_at_tile(g_elevations[i], g_tiles[i]); o != nullptr;
                 o = obj_find_next_at_tile()) {
                ++found;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}

void BM_VectorScanAtTile(benchmark::State& state) {
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < kQueries; ++i) {
            for (const Object* o : g_objects) found += o->tile == g_tiles[i] && o->elevation == g_elevations[i];
        }
        benchmark::DoNotOptimize(found);
    }
}

void BM_BlockingAt(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < kQueries; ++i) benchmark::DoNotOptimize(obj_blocking_at(nullptr, g_tiles[i], g_elevations[i]));
    }
}

bool blocks(const Object* o, int elevation) {
    const int type = (o->fid >> 24) & 0xF;
    return o->elevation == elevation && (o->flags & (kObjectHidden | kObjectNoBlock)) == 0 &&
           (type == kArtTypeCritters || type == kArtTypeScenery || type == kArtTypeWalls);
}

void BM_VectorScanBlocking(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < kQueries; ++i) {
            const int tile = g_tiles[i];
            const int elevation = g_elevations[i];
            int around[6];
            for (int d = 0; d < 6; ++d) around[d] = tile_step_in_direction(tile, d, 1);
            // An object on the tile itself wins and ends the scan. A multi-hex object on a
            // neighbouring tile is only remembered, the first one found being kept, because an
            // object on the tile may still follow in the vector.
            const Object* blocker = nullptr;
            for (const Object* o : g_objects) {
                if (!blocks(o, elevation)) continue;
                if (o->tile == tile) {
                    blocker = o;
                    break;
                }
                if ((o->flags & kObjectMultiHex) == 0) continue;
                for (int d = 0; d < 6 && blocker == nullptr; ++d) {
                    if (around[d] != tile && o->tile == around[d]) blocker = o;
                }
            }
            benchmark::DoNotOptimize(blocker);
        }
    }
}

void BM_MoveToTile(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        Object* obj = g_objects[size_t(i % kObjects)];
        obj_move_to_tile(obj, g_tiles[size_t(i % kQueries)], obj->elevation, nullptr);
        ++i;
    }
}

void BM_LightCastRadius8(benchmark::State& state) {
    Object* lamp = g_objects[1];
    obj_set_light(lamp, 8, 0x10000, nullptr);
    int i = 0;
    for (auto _ : state) {
        obj_light_cast(lamp, i & 1, nullptr);
        ++i;
    }
    // The library may run this function several times to settle the iteration count. After an odd
    // count, say 5, the last cast was with 0, so one with 1 completes the pair before the next
    // run.
    if (i & 1) obj_light_cast(lamp, 1, nullptr);
}

BENCHMARK(BM_FindAtTile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VectorScanAtTile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlockingAt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VectorScanBlocking)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveToTile);
BENCHMARK(BM_LightCastRadius8);

// Keeps each benchmark's processor time per iteration for the summary (the
// machine may be shared).
class SummaryReporter : public TimesReporter {
 public:
    SummaryReporter() : TimesReporter(kProcessorTime) {}

    // A time of zero or less prints nothing, which also keeps b / a from dividing by zero. With
    // 0.0001 s against 0.01 s an iteration, the line shows 0.100 us and 10.000 us a query and
    // 100x.
    void print_speedup(const char* ours, const char* baseline) const {
        const double a = seconds(ours);
        const double b = seconds(baseline);
        if (a <= 0 || b <= 0) return;
        std::printf("%-22s %8.3f us a query   %-22s %8.3f us a query   %.0fx faster (aim: 100x)\n", ours,
                    a * 1e6 / kQueries, baseline, b * 1e6 / kQueries, b / a);
    }

    void print_time(const char* name) const {
        const double a = seconds(name);
        if (a > 0) std::printf("%-22s %8.3f us a call\n", name, a * 1e6);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "object_bench: cannot prepare the map\n");
        return 1;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_speedup("BM_FindAtTile", "BM_VectorScanAtTile");
    reporter.print_speedup("BM_BlockingAt", "BM_VectorScanBlocking");
    reporter.print_time("BM_MoveToTile");
    reporter.print_time("BM_LightCastRadius8");
    benchmark::Shutdown();
    return 0;
}
