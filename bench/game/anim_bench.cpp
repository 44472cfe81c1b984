// The hex path finder against a plain breadth-first search over the same grid
// and the same blocking test (a bitmap lookup): the worst case, where the start
// is shut in by a ring of blocked hexes at distance 26 (1951 hexes reachable,
// just under both list limits) and the goal lies outside; and a typical walk of
// about 20 hexes across open floor with a few blockers, once more with the
// blockers as wall objects asked through obj_blocking_at. Prints the ratios;
// nothing fails on a number.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "game/anim.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/proto.h"
#include "game/tile.h"
#include "platform/plat_test.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"

namespace {

constexpr int kStart = 100 * kTileGridWidth + 100;
constexpr int kRing = 26;

std::vector<uint8_t> g_enclosed(kTileCount);
std::vector<uint8_t> g_open_floor(kTileCount);
const std::vector<uint8_t>* g_blocked = &g_enclosed;
Object g_wall;
int g_far_goal = 0;
int g_near_goal = 0;
std::string g_dir;

Object* blocked_at(const Object*, int tile, int) { return (*g_blocked)[tile] != 0 ? &g_wall : nullptr; }

// The baseline: every reachable hex once, in the order of a FIFO queue.
int breadth_first(int from, int to) {
    static uint8_t visited[kTileCount / 8];
    static int queue[kTileCount];
    std::fill(std::begin(visited), std::end(visited), 0);
    int head = 0;
    int tail = 0;
    queue[tail++] = from;
    visited[from / 8] |= static_cast<uint8_t>(1 << (from & 7));
    while (head < tail) {
        const int tile = queue[head++];
        if (tile == to) return head;
        for (int dir = 0; dir < 6; ++dir) {
            const int next = tile_step_in_direction(tile, dir, 1);
            if ((visited[next / 8] & (1 << (next & 7))) != 0) continue;
            visited[next / 8] |= static_cast<uint8_t>(1 << (next & 7));
            if (next != to && blocked_at(nullptr, next, 0) != nullptr) continue;
            queue[tail++] = next;
        }
    }
    return 0;
}

bool set_up() {
    // The world of the object tests: its grid is the one searched, and its
    // object lists hold the walls of the last case.
    g_dir = plat_test_enter_fresh_dir();
    std::string error;
    if (!world_start({}, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    int reachable = 0;
    for (int t = 0; t < kTileCount; ++t) {
        const int d = tile_hex_distance(kStart, t);
        g_enclosed[t] = d == kRing ? 1 : 0;
        reachable += d < kRing;
    }
    g_far_goal = tile_step_in_direction(kStart, 1, kRing + 10);
    // A few blockers across the way of a 20-hex walk.
    g_near_goal = tile_step_in_direction(tile_step_in_direction(kStart, 1, 12), 2, 8);
    for (int i = 0; i < 5; ++i) g_open_floor[tile_step_in_direction(tile_step_in_direction(kStart, 1, 6), 0, i)] = 1;
    for (int i = 0; i < 4; ++i) g_open_floor[tile_step_in_direction(tile_step_in_direction(kStart, 1, 10), 3, i)] = 1;
    constexpr int kWallPid = 0x03000010;
    proto_fixture_add(proto_fixture_record(kWallPid, kWorldFidWall));
    for (int t = 0; t < kTileCount; ++t) {
        if (g_open_floor[t] == 0) continue;
        Object* wall = nullptr;
        if (obj_create(&wall, kWorldFidWall, kWallPid) != 0 || obj_move_to_tile(wall, t, 0, nullptr) != 0) return false;
    }
    std::printf("enclosed: %d hexes reachable\n", reachable);
    return reachable == 1951;
}

void BM_FindPathEnclosed(benchmark::State& state) {
    g_blocked = &g_enclosed;
    for (auto _ : state) {
        benchmark::DoNotOptimize(anim_find_path_blocking(nullptr, kStart, g_far_goal, nullptr, 0, blocked_at));
    }
}

void BM_BreadthFirstEnclosed(benchmark::State& state) {
    g_blocked = &g_enclosed;
    for (auto _ : state) benchmark::DoNotOptimize(breadth_first(kStart, g_far_goal));
}

void BM_FindPathShort(benchmark::State& state) {
    g_blocked = &g_open_floor;
    unsigned char directions[kAnimPathMax];
    for (auto _ : state) {
        benchmark::DoNotOptimize(anim_find_path_blocking(nullptr, kStart, g_near_goal, directions, 0, blocked_at));
    }
}

void BM_BreadthFirstShort(benchmark::State& state) {
    g_blocked = &g_open_floor;
    for (auto _ : state) benchmark::DoNotOptimize(breadth_first(kStart, g_near_goal));
}

void BM_FindPathShortWallObjects(benchmark::State& state) {
    unsigned char directions[kAnimPathMax];
    for (auto _ : state) {
        benchmark::DoNotOptimize(anim_find_path(nullptr, kStart, g_near_goal, directions, 0));
    }
}

BENCHMARK(BM_FindPathEnclosed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BreadthFirstEnclosed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindPathShort)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BreadthFirstShort)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindPathShortWallObjects)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "anim_bench: cannot prepare the grid\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The aim: at most 1.5 times the time of the plain search.
    reporter.print_ratio("BM_FindPathEnclosed", "BM_BreadthFirstEnclosed", 1 / 1.5);
    reporter.print_ratio("BM_FindPathShort", "BM_BreadthFirstShort", 1 / 1.5);
    reporter.print_ratio("BM_FindPathShortWallObjects", "BM_BreadthFirstShort", 1 / 1.5);
    world_stop();
    if (!g_dir.empty()) plat_test_remove_tree(g_dir.c_str());
    benchmark::Shutdown();
    return reporter.status();
}
