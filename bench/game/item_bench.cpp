// The inventory weight of a critter holding 50 stacks and 5 containers of 10
// stacks each, against a plain recursive sum of the same prototype weights;
// the action points (whose rule sums that weight) against agility; and
// adding one unit that joins the last of 100 stacks, against a linear scan
// comparing the same words with memcmp. Prints the ratios; nothing fails on
// a number.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "game/item.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/proto.h"
#include "game/stat.h"
#include "platform/plat_test.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"

namespace {

constexpr int kPidBag = 0x00000001;
constexpr int kPidFirstThing = 0x00000002;  // 60 kinds of things
constexpr int kThingKinds = 60;
constexpr int kPidPorter = 0x01000001;

std::string g_dir;
Object* g_porter = nullptr;  // 50 stacks and 5 bags of 10
Object* g_trader = nullptr;  // 100 stacks that do not join each other

Object* make(int pid) {
    Object* obj = nullptr;
    if (obj_create(&obj, 0, pid) != 0) return nullptr;
    obj_unlink_from_tile(obj, nullptr);
    return obj;
}

// The baseline: the weights of the stacks' prototypes, containers summed
// the same way, through one lookup each.
long plain_weight(const Object* owner) {
    long total = 0;
    for (int i = 0; i < owner->inventory.count; i++) {
        const InventoryItem& stack = owner->inventory.items[i];
        Proto* proto;
        if (proto_ptr(stack.item->pid, &proto) != 0) continue;
        long weight = proto->item.weight;
        if (proto->item.type == kItemContainer) weight += plain_weight(stack.item);
        total += weight * stack.quantity;
    }
    return total;
}

bool set_up() {
    g_dir = plat_test_enter_fresh_dir();
    std::string error;
    if (!world_start({}, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    Proto bag = proto_fixture_record(kPidBag, 0);
    bag.item.type = kItemContainer;
    bag.item.weight = 2;
    bag.item.data.container.max_size = 1000;
    proto_fixture_add(bag);
    for (int k = 0; k < kThingKinds; k++) {
        Proto thing = proto_fixture_record(kPidFirstThing + k, 0);
        thing.item.type = kItemMisc;
        thing.item.weight = 1 + k % 7;
        proto_fixture_add(thing);
    }
    Proto porter = proto_fixture_record(kPidPorter, kWorldFidCritter);
    porter.critter.data.base_stats[5] = 6;
    proto_fixture_add(porter);
    if (obj_create(&g_porter, kWorldFidCritter, kPidPorter) != 0) return false;
    if (obj_create(&g_trader, kWorldFidCritter, kPidPorter) != 0) return false;
    for (int i = 0; i < 50; i++) item_add(g_porter, make(kPidFirstThing + i), 1 + i % 3);
    for (int b = 0; b < 5; b++) {
        Object* sack = make(kPidBag);
        for (int i = 0; i < 10; i++) item_add(sack, make(kPidFirstThing + 50 + i), 2);
        item_add(g_porter, sack, 1);
    }
    for (int i = 0; i < 100; i++) item_add(g_trader, make(kPidFirstThing + i % kThingKinds), 1);
    // The 40 kinds listed twice joined their first stacks; fill up to 100
    // with things a word keeps apart.
    for (int i = g_trader->inventory.count; i < 100; i++) {
        Object* marked = make(kPidFirstThing);
        marked->data.item.misc.charges = i;
        item_add(g_trader, marked, 1);
    }
    return g_trader->inventory.count == 100 && plain_weight(g_porter) == item_inventory_weight(g_porter);
}

void BM_ItemInventoryWeight(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(item_inventory_weight(g_porter));
}

void BM_PlainRecursiveWeight(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(plain_weight(g_porter));
}

void BM_StatActionPoints(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(stat_value(g_porter, kStatMaxActionPoints));
}

void BM_StatAgility(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(stat_value(g_porter, kStatAgility));
}

// One unit joining the last stack, which then counts one unit again; the
// units are copied ahead in batches, outside the timing.
void BM_ItemAddJoinsLastStack(benchmark::State& state) {
    std::vector<Object*> pool;
    for (auto _ : state) {
        if (pool.empty()) {
            state.PauseTiming();
            for (int i = 0; i < 1000; i++) {
                Object* unit = nullptr;
                obj_copy(&unit, g_trader->inventory.items[99].item);
                obj_unlink_from_tile(unit, nullptr);
                pool.push_back(unit);
            }
            state.ResumeTiming();
        }
        item_add(g_trader, pool.back(), 1);
        pool.pop_back();
        g_trader->inventory.items[99].quantity = 1;
    }
    for (Object* unit : pool) obj_destroy(unit, nullptr);
}

// The baseline: the first stack whose pid, script and first five data words
// agree, found by memcmp.
void BM_LinearScanMemcmp(benchmark::State& state) {
    const Object* unit = g_trader->inventory.items[99].item;
    for (auto _ : state) {
        int found = -1;
        for (int i = 0; i < g_trader->inventory.count; i++) {
            const Object* item = g_trader->inventory.items[i].item;
            if (item->pid == unit->pid && item->script_id == unit->script_id &&
                std::memcmp(&item->data, &unit->data, sizeof(int32_t) * 5) == 0) {
                found = i;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(BM_ItemInventoryWeight)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PlainRecursiveWeight)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_StatActionPoints)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_StatAgility)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ItemAddJoinsLastStack)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_LinearScanMemcmp)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "item_bench: cannot prepare the inventories\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_ItemInventoryWeight", "BM_PlainRecursiveWeight", 1 / 2.0);
    reporter.print_ratio("BM_StatActionPoints", "BM_StatAgility", 0);
    reporter.print_ratio("BM_ItemAddJoinsLastStack", "BM_LinearScanMemcmp", 1 / 3.0);
    world_stop();
    if (!g_dir.empty()) plat_test_remove_tree(g_dir.c_str());
    benchmark::Shutdown();
    return reporter.status();
}
