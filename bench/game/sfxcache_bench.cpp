// The effect cache and list: opening, reading whole and closing a cached
// effect of one second through the cache's hooks, against the audio file
// layer over the same effect as a compressed archive entry; and finding a
// name's tag among 10,000 listed effects, against std::lower_bound with a
// case-folding compare over a sorted std::vector<std::string>. Prints each
// as a speed ratio to its baseline; nothing fails on a number.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/sfxcache.h"
#include "game/sfxlist.h"
#include "int/audio.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "tools/lib/audioenc.h"
#include "tools/lib/datpack.h"
#include "tools/lib/hostfile.h"
#include "tools/lib/sndlist.h"

namespace {

const char kEffect[] = "sound\\sfx\\one.ACM";
const int kNames = 10000;

std::string g_dir;
std::vector<uint8_t> g_buffer;
std::vector<std::string> g_sorted;   // the baseline's names
std::vector<std::string> g_lookups;  // full names, in a random order

int yes(const char*) { return 1; }

int fold(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

bool folded_less(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return fold(static_cast<unsigned char>(x)) < fold(static_cast<unsigned char>(y));
    });
}

bool set_up() {
    g_dir = plat_test_enter_fresh_dir();
    if (config_init(&game_config) != 1) return false;
    config_set_int(&game_config, "sound", "debug_sfxc", 0);
    AudioEncPcmOptions options;
    const std::vector<uint8_t> effect = audioenc_write_pcm(audioenc_tone(22050, 1, 440, 0, 1000, 6000), options);
    if (datpack_write_file("bench.dat", {datpack_deflated(kEffect, effect, 9)}) != 0) return false;
    if (db_init("bench.dat", nullptr, nullptr, 0) != 0) return false;
    if (audioInit(yes) != 0 || sfxc_init(448 * 1024, "sound\\sfx\\") != 0) return false;
    g_buffer.resize(22050 * 2);

    // The big list, in its own folder with no effects: read, never scanned.
    std::vector<SndListEntry> entries;
    for (int i = 0; i < kNames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%c%05dX.ACM", "aBcD"[i % 4], i);
        entries.push_back({name, 2, 2});
        g_sorted.push_back(name);
        g_lookups.push_back(std::string("sound\\big\\") + name);
    }
    std::sort(g_sorted.begin(), g_sorted.end(), folded_less);
    std::mt19937 random(2024);
    std::shuffle(g_lookups.begin(), g_lookups.end(), random);
    hostfile_make_dirs("sound/big");
    const std::string text = sndlist_text(entries);
    return hostfile_write("sound/big/SNDLIST.LST", std::vector<uint8_t>(text.begin(), text.end()));
}

void BM_CachedEffect(benchmark::State& state) {
    for (auto _ : state) {
        const int h = sfxc_open(kEffect, 0x200);
        benchmark::DoNotOptimize(sfxc_read(h, g_buffer.data(), unsigned(sfxc_filelength(h))));
        sfxc_close(h);
    }
}

void BM_ArchiveEffect(benchmark::State& state) {
    for (auto _ : state) {
        const int h = AudioOpen(kEffect, 0x200);
        benchmark::DoNotOptimize(AudioRead(h, g_buffer.data(), unsigned(AudioFileSize(h))));
        AudioClose(h);
    }
}

void BM_NameToTag(benchmark::State& state) {
    sfxc_exit();
    if (sfxl_init("sound\\big\\", kSfxListCompressed, 0) != 0) state.SkipWithError("no list");
    for (auto _ : state) {
        for (const std::string& name : g_lookups) {
            int tag = 0;
            benchmark::DoNotOptimize(sfxl_name_to_tag(name.c_str(), &tag));
        }
    }
    sfxl_exit();
}

void BM_LowerBound(benchmark::State& state) {
    const size_t folder = std::string("sound\\big\\").size();
    for (auto _ : state) {
        for (const std::string& name : g_lookups) {
            const std::string rest = name.substr(folder);
            auto it = std::lower_bound(g_sorted.begin(), g_sorted.end(), rest, folded_less);
            benchmark::DoNotOptimize(it);
        }
    }
}

BENCHMARK(BM_CachedEffect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArchiveEffect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NameToTag)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LowerBound)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "sfxcache_bench: cannot prepare the effects\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_CachedEffect", "BM_ArchiveEffect", 1.2);
    reporter.print_ratio("BM_NameToTag", "BM_LowerBound", 1 / 1.5);
    sfxc_exit();
    audioExit();
    db_exit();
    config_exit(&game_config);
    plat_test_remove_tree(g_dir.c_str());
    benchmark::Shutdown();
    return reporter.status();
}
