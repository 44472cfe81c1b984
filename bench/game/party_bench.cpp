// The party's membership test over a party of six, against std::find over
// the same six pointers; the money total of an owner with money in three
// levels of containers, against a plain recursive sum over the same stacks;
// and the dose-limit count among 200 queued events, against a plain count
// over (object, type) pairs. Prints the ratios; nothing fails on a number.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/ratio_reporter.h"
#include "game/item.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/party.h"
#include "game/proto.h"
#include "game/queue.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"

namespace {

// Starts a small world in set_up, keeps its objects in globals and times three game queries on
// them, each beside a plain equivalent. g_members holds the player and five added members, g_purse
// stands outside the party and carries the nested money, and g_events mirrors the queued events
// one for one. set_up also checks that the game's money total equals plain_money before timing
// starts. main stops the queue, then the world, and removes the working folder after both.
constexpr int kPidBag = 0x00000001;
constexpr int kPidJet = 87;  // at most four pending effects
constexpr int kPidFirstMember = 0x01000001;

std::string g_dir;
std::vector<Object*> g_members;
Object* g_purse = nullptr;
std::vector<std::pair<Object*, int>> g_events;

// Creates an object and takes it off the map so that it can go into an inventory; null if the
// creation fails.
Object* held(int pid) {
    Object* obj = nullptr;
    if (obj_create(&obj, 0, pid) != 0) return nullptr;
    obj_unlink_from_tile(obj, nullptr);
    return obj;
}

// The baseline: money stacks of the owner and of the bags inside it.
long plain_money(const Object* owner) {
    long total = 0;
    for (int i = 0; i < owner->inventory.count; i++) {
        const InventoryItem& stack = owner->inventory.items[i];
        if (stack.item->pid == kPidMoney) total += stack.quantity;
        // A bag's contents count once, whatever its stack quantity, and an empty bag ends the
        // recursion with 0. For g_purse each of the three levels holds 10 + 11 + 12 = 33, so the
        // total is 99.
        if (stack.item->pid == kPidBag) total += plain_money(stack.item);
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
    bag.item.data.container.max_size = 1000;
    proto_fixture_add(bag);
    Proto money = proto_fixture_record(kPidMoney, 0);
    money.item.type = kItemMisc;
    proto_fixture_add(money);
    for (int i = 0; i < 5; i++) proto_fixture_add(proto_fixture_record(kPidFirstMember + i, kWorldFidCritter));

    // The player takes index 0, the member whose doses are counted, and the last one added is the
    // farthest for std::find: six comparisons.
    g_members.push_back(obj_dude);
    for (int i = 0; i < 5; i++) {
        Object* member = nullptr;
        if (obj_create(&member, kWorldFidCritter, kPidFirstMember + i) != 0) return false;
        if (partyMemberAdd(member) != 0) return false;
        g_members.push_back(member);
    }

    if (obj_create(&g_purse, kWorldFidCritter, kPidFirstMember) != 0) return false;
    Object* holder = g_purse;
    for (int level = 0; level < 3; level++) {
        for (int k = 0; k < 3; k++) {
            Object* coins = held(kPidMoney);
            // Different flag words, 0, 1 and 2, keep the coins in three stacks instead of one
            // merged stack.
            coins->data.item.updated_flags = static_cast<uint32_t>(k);  // apart
            item_add(holder, coins, 10 + k);
        }
        Object* sack = held(kPidBag);
        item_add(holder, sack, 1);
        // The next level goes into this sack, so the last of the three stays without contents.
        holder = sack;
    }

    queue_init();
    // Drug effects as a saved game gives them back: six words of no change.
    const unsigned char words[24] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    if (plat_test_write_file("effect.bin", words, sizeof words) != 0) return false;
    for (int i = 0; i < 200; i++) {
        // The two remainders are linked: i % 3 == 0 means i % 6 is 0 or 3, so drug effects fall
        // only on those two members. Member 0 gets 34 of them (i = 0, 6, ... 198) and no
        // knockouts, member 3 gets 33.
        Object* who = g_members[static_cast<size_t>(i % 6)];
        const int type = i % 3 == 0 ? kQueueDrugEffect : kQueueKnockout;
        void* data = nullptr;
        if (type == kQueueDrugEffect) {
            // Opened anew for each drug event, so every read starts at the first word and fills
            // its own data pointer; knockouts keep null.
            XFile* in = db_fopen("effect.bin", "rb");
            if (in == nullptr || item_drug_event_read(in, &data) != 0) return false;
            db_fclose(in);
        }
        queue_add_event(1000 + i, who, data, type);
        g_events.emplace_back(who, type);
    }
    return plain_money(g_purse) == item_money_total(g_purse) && partyMemberHasObject(g_members.back()) == 1;
}

void BM_PartyMemberHasObject(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(partyMemberHasObject(g_members.back()));
}

void BM_StdFindSixPointers(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::find(g_members.begin(), g_members.end(), g_members.back()) != g_members.end());
    }
}

void BM_ItemMoneyTotal(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(item_money_total(g_purse));
}

void BM_PlainRecursiveMoney(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(plain_money(g_purse));
}

void BM_DoseLimitCount(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(item_drug_dose_allowed(g_members[0], kPidJet));
}

void BM_PlainPairCount(benchmark::State& state) {
    for (auto _ : state) {
        int count = 0;
        for (const auto& [who, type] : g_events) count += who == g_members[0] && type == kQueueDrugEffect;
        // All 200 pairs are counted before the comparison; with 34 matches the answer is false.
        benchmark::DoNotOptimize(count < 4);
    }
}

BENCHMARK(BM_PartyMemberHasObject)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_StdFindSixPointers)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ItemMoneyTotal)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PlainRecursiveMoney)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_DoseLimitCount)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PlainPairCount)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "party_bench: cannot prepare the party\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The divisors are doubles because 1 / 2 in integers would give 0.
    reporter.print_ratio("BM_PartyMemberHasObject", "BM_StdFindSixPointers", 1 / 2.0);
    reporter.print_ratio("BM_ItemMoneyTotal", "BM_PlainRecursiveMoney", 1 / 1.5);
    reporter.print_ratio("BM_DoseLimitCount", "BM_PlainPairCount", 1 / 2.0);
    // The queued events point at party members, so the queue is closed before the world that holds
    // them is stopped.
    queue_exit();
    world_stop();
    if (!g_dir.empty()) plat_test_remove_tree(g_dir.c_str());
    benchmark::Shutdown();
    return reporter.status();
}
