// Counting one prototype's items over an inventory of 100 stacks with two
// levels of bags, against a plain loop that sums the same quantities.
// Prints the ratio; nothing fails on a number.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/ratio_reporter.h"
#include "game/inven.h"
#include "game/item.h"
#include "game/object.h"
#include "game/object_types.h"
#include "platform/plat_test.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"

namespace {

constexpr int kPidBag = 0x00000001;
constexpr int kPidFirstThing = 0x00000002;  // 20 kinds of things
constexpr int kThingKinds = 20;
constexpr int kPidPorter = 0x01000001;

std::string g_dir;
Object* g_porter = nullptr;

Object* make(int pid) {
    Object* obj = nullptr;
    if (obj_create(&obj, 0, pid) != 0) return nullptr;
    obj_unlink_from_tile(obj, nullptr);
    return obj;
}

// The baseline: the quantities of the prototype's stacks, each stack's
// inside summed the same way.
long plain_count(const Object* owner, int pid) {
    long total = 0;
    for (int i = 0; i < owner->inventory.count; i++) {
        const InventoryItem& stack = owner->inventory.items[i];
        if (stack.item->pid == pid) total += stack.quantity;
        total += plain_count(stack.item, pid);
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
    bag.item.data.container.max_size = 10000;
    proto_fixture_add(bag);
    for (int k = 0; k < kThingKinds; k++) {
        Proto thing = proto_fixture_record(kPidFirstThing + k, 0);
        thing.item.type = kItemMisc;
        proto_fixture_add(thing);
    }
    proto_fixture_add(proto_fixture_record(kPidPorter, kWorldFidCritter));
    if (obj_create(&g_porter, kWorldFidCritter, kPidPorter) != 0) return false;
    // 56 things and four bags on the porter, each bag holding 7 things and a
    // pouch of 2: 100 stacks in all. Charges keep the stacks apart.
    int made = 0;
    auto thing = [&]() {
        Object* obj = make(kPidFirstThing + made % kThingKinds);
        obj->data.item.misc.charges = made++;
        return obj;
    };
    for (int i = 0; i < 56; i++) item_add(g_porter, thing(), 1 + i % 4);
    for (int b = 0; b < 4; b++) {
        Object* sack = make(kPidBag);
        Object* pouch = make(kPidBag);
        for (int i = 0; i < 2; i++) item_add(pouch, thing(), 2);
        for (int i = 0; i < 7; i++) item_add(sack, thing(), 3);
        item_add(sack, pouch, 1);
        item_add(g_porter, sack, 1);
    }
    return made == 92 && plain_count(g_porter, kPidFirstThing + 3) == inven_count_pid(g_porter, kPidFirstThing + 3);
}

void BM_InvenCountPid(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(inven_count_pid(g_porter, kPidFirstThing + 3));
}

void BM_PlainCount(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(plain_count(g_porter, kPidFirstThing + 3));
}

BENCHMARK(BM_InvenCountPid)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PlainCount)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "inven_bench: cannot prepare the inventory\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_InvenCountPid", "BM_PlainCount", 0.5);
    world_stop();
    if (!g_dir.empty()) plat_test_remove_tree(g_dir.c_str());
    benchmark::Shutdown();
    return 0;
}
