// AI packet lookups against a std::unordered_map built once from the same
// table, in the same run: ai_get_distance for 1000 critters spread over 60
// packets. Prints our speed over the map's at the end; nothing fails on a
// number.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/ratio_reporter.h"
#include "game/combatai.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/object_types.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "tools/lib/aitxt.h"

namespace {

constexpr int kPackets = 60;
constexpr int kCritters = 1000;

std::vector<Object> g_critters(kCritters);

bool set_up() {
    // The files go into a folder of the bench's own under the working one.
    plat_mkdir("combat_bench_data");
    if (plat_chdir("combat_bench_data") != 0) return false;
    for (const char* dir : {"text", "text/english", "text/english/game", "data"}) plat_mkdir(dir);
    const char msg[] = "{1}{}{Run!}\n";
    if (plat_test_write_file("text/english/game/combatai.msg", msg, sizeof msg - 1) != 0) return false;
    std::vector<AiTxtPacket> packets(kPackets);
    const char* const distances[] = {"stay_close", "charge", "snipe", "on_your_own", "stay"};
    for (int i = 0; i < kPackets; ++i) {
        packets[size_t(i)].name = "Packet" + std::to_string(1000 + i);
        packets[size_t(i)].packet_num = 7 * i + 3;
        packets[size_t(i)].distance = distances[i % 5];
    }
    if (aitxt_write_file("data/ai.txt", packets) != 0) return false;
    if (config_init(&game_config) != 1) return false;
    config_set_string(&game_config, "system", "language", "english");
    if (combatai_init() != 0) return false;
    for (int i = 0; i < kCritters; ++i) {
        g_critters[size_t(i)] = Object{};
        g_critters[size_t(i)].pid = 0x01000001;
        g_critters[size_t(i)].data.critter.combat.ai_packet = 7 * ((i * 37) % kPackets) + 3;
    }
    return true;
}

void BM_PacketGetter(benchmark::State& state) {
    for (auto _ : state) {
        int sum = 0;
        for (Object& c : g_critters) sum += ai_get_distance(&c);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCritters);
}

void BM_UnorderedMap(benchmark::State& state) {
    std::unordered_map<int, int> distances;
    for (int i = 0; i < ai_packet_count(); ++i) {
        const AiPacket* p = ai_packet_at(i);
        distances.emplace(p->packet_num, p->distance);
    }
    for (auto _ : state) {
        int sum = 0;
        for (Object& c : g_critters) sum += distances.find(c.data.critter.combat.ai_packet)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCritters);
}

BENCHMARK(BM_PacketGetter);
BENCHMARK(BM_UnorderedMap);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "combat_bench: cannot prepare the packets\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_PacketGetter", "BM_UnorderedMap", 0.25);
    combatai_exit();
    config_exit(&game_config);
    benchmark::Shutdown();
    return 0;
}
