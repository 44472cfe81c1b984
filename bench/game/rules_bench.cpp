// The character rules on their common paths, each against the least a
// caller could do instead: the player's agility (two traits and a few perks
// chosen) against reading the prototype's base and bonus; a tagged skill
// against one stat; a percentile roll against the host library's
// minimal-standard generator reduced modulo 100. Prints the ratios; nothing
// fails on a number.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "bench/ratio_reporter.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/roll.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/trait.h"
#include "platform/plat_test.h"
#include "tests/support/world_fixture.h"

namespace {

std::string g_dir;

bool set_up() {
    g_dir = plat_test_enter_fresh_dir();
    std::string error;
    if (!world_start({}, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    Proto* proto = nullptr;
    if (obj_dude == nullptr || proto_ptr(obj_dude->pid, &proto) != 0) return false;
    stat_data_defaults(&proto->critter.data);
    // Two traits that both touch agility, and perks among them the one that
    // raises it: 5 + 2 + 1.
    trait_set_selected(2, 15);
    for (int perk : {0, 1, 2, 89}) perk_add_force(obj_dude, perk);
    const int tags[] = {kSkillLightGuns, kSkillUnarmed, -1, -1};
    skill_tagged_set(tags, 4);
    stat_derived_update(obj_dude);
    roll_seed(12345);
    return stat_value(obj_dude, kStatAgility) == 8;
}

void BM_StatValueAgility(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(stat_value(obj_dude, kStatAgility));
}

// The baseline: the prototype looked up, base plus bonus.
void BM_ProtoBasePlusBonus(benchmark::State& state) {
    for (auto _ : state) {
        Proto* proto = nullptr;
        int value = 0;
        if (proto_ptr(obj_dude->pid, &proto) == 0) {
            value = proto->critter.data.base_stats[kStatAgility] + proto->critter.data.bonus_stats[kStatAgility];
        }
        benchmark::DoNotOptimize(value);
    }
}

void BM_SkillValueTagged(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(skill_value(obj_dude, kSkillUnarmed));
}

void BM_RollRandomRange(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(roll_random_range(1, 100));
}

void BM_MinstdModulo(benchmark::State& state) {
    std::minstd_rand generator(12345);
    for (auto _ : state) benchmark::DoNotOptimize(static_cast<int>(generator() % 100) + 1);
}

BENCHMARK(BM_StatValueAgility)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ProtoBasePlusBonus)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_SkillValueTagged)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_RollRandomRange)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_MinstdModulo)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "rules_bench: cannot prepare the player\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_StatValueAgility", "BM_ProtoBasePlusBonus", 1 / 4.0);
    reporter.print_ratio("BM_SkillValueTagged", "BM_StatValueAgility", 1 / 3.0);
    reporter.print_ratio("BM_RollRandomRange", "BM_MinstdModulo", 1 / 2.0);
    world_stop();
    if (!g_dir.empty()) plat_test_remove_tree(g_dir.c_str());
    benchmark::Shutdown();
    return reporter.status();
}
