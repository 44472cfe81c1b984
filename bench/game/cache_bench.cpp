// Art cache hits: art_lock and art_unlock of 1,000 loaded art ids in a
// random order, against std::unordered_map<int, const void*>::find of the
// same keys in the same order. Prints the time of one lock and unlock pair
// over the time of one find at the end; nothing fails on a number.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/times_reporter.h"
#include "game/art.h"
#include "game/gconfig.h"
#include "platform/plat_test.h"
#include "tools/lib/artlst.h"
#include "tools/lib/frmfile.h"

namespace {

const int kArts = 1000;

std::vector<int> g_ids;  // the art ids in the order both benchmarks visit them
std::unordered_map<int, const void*> g_map;
std::string g_dir;

// 1,000 small item FRMs and their list in a fresh folder, the art manager
// started over them and every art loaded once.
bool set_up() {
    g_dir = plat_test_enter_fresh_dir();
    ArtLstTree tree;
    FrmDesc desc = frmfile_single(frmfile_solid_frame(8, 8, 3));
    for (int i = 0; i < kArts; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "i%04d.frm", i);
        tree.entries[kArtTypeItems].push_back(name);
    }
    if (artlst_write_tree(".", tree) != 0) return false;
    for (const std::string& name : tree.entries[kArtTypeItems]) {
        if (frmfile_write_file(artlst_path(".", kArtTypeItems, name), desc) != 0) return false;
    }
    char program[] = "cache_bench";
    char* argv[] = {program};
    if (gameconfig_init(0, 1, argv) != 1 || art_init() != 0) return false;
    for (int i = 0; i < kArts; ++i) {
        int id = art_id(kArtTypeItems, i, 0, 0, 0);
        CacheEntry* handle;
        Art* art = art_lock(id, &handle);
        if (art == nullptr) return false;
        art_unlock(handle);
        g_ids.push_back(id);
        g_map[id] = art;
    }
    std::mt19937 random(2024);
    std::shuffle(g_ids.begin(), g_ids.end(), random);
    return true;
}

void BM_ArtLockUnlock(benchmark::State& state) {
    for (auto _ : state) {
        for (int id : g_ids) {
            CacheEntry* handle;
            Art* art = art_lock(id, &handle);
            benchmark::DoNotOptimize(art);
            art_unlock(handle);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kArts);
}

void BM_UnorderedMapFind(benchmark::State& state) {
    for (auto _ : state) {
        for (int id : g_ids) {
            auto it = g_map.find(id);
            benchmark::DoNotOptimize(it->second);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kArts);
}

BENCHMARK(BM_ArtLockUnlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnorderedMapFind)->Unit(benchmark::kMicrosecond);

class SummaryReporter : public TimesReporter {
 public:
    SummaryReporter() : TimesReporter(kProcessorTime) {}

    double nanoseconds_each(const char* name) const { return seconds(name) / kArts * 1e9; }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "cache_bench: cannot prepare the art\n");
        return 1;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double lock = reporter.nanoseconds_each("BM_ArtLockUnlock");
    double find = reporter.nanoseconds_each("BM_UnorderedMapFind");
    if (lock > 0 && find > 0) {
        std::printf("lock and unlock %.1f ns   unordered_map find %.1f ns   ratio %.2f\n", lock,
                    find, lock / find);
    }
    art_exit();
    gameconfig_exit(0);
    plat_test_remove_tree(g_dir.c_str());
    benchmark::Shutdown();
    return 0;
}
