// Two comparisons, each in the same run, printing our speed over the
// baseline's at the end; nothing fails on a number:
// - AI packet lookups against a std::unordered_map built once from the same
//   table: ai_get_distance for 1000 critters spread over 60 packets;
// - a whole end of round of a loaded fight of 40 (32 in sequence, 8 waiting
//   that will not join, no scripts): the join tests, the regrouping, the sort
//   and the clock step, against reading each combatant's sequence and luck
//   once and sorting the pairs with std::stable_sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/ratio_reporter.h"
#include "game/combat.h"
#include "game/combatai.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/proto.h"
#include "game/stat.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "plib/xfile.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"
#include "tools/lib/aitxt.h"
#include "tools/lib/hostfile.h"
#include "tools/lib/savefile.h"

namespace {

std::string g_dir;

constexpr int kPackets = 60;
constexpr int kCritters = 1000;

std::vector<Object> g_critters(kCritters);

constexpr int kFighters = 40;
constexpr int kInSequence = 32;
constexpr int kStatSequence = 13;
constexpr int kStatLuck = 6;

std::vector<Object*> g_fighters;

bool set_up_packets() {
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
    config_set_string(&game_config, "system", "language", "english");
    if (combatai_init() != 0) return false;
    for (int i = 0; i < kCritters; ++i) {
        g_critters[size_t(i)] = Object{};
        g_critters[size_t(i)].pid = 0x01000001;
        g_critters[size_t(i)].data.critter.combat.ai_packet = 7 * ((i * 37) % kPackets) + 3;
    }
    return true;
}

// The fight: the player and 39 critters of the other team, each with a
// prototype of its own so that sequence and luck differ, loaded from a
// block 11 as a saved game brings it.
bool set_up_fight() {
    const char msg[] = "{103}{}{Not yet.}\n";
    if (plat_test_write_file("text/english/game/combat.msg", msg, sizeof msg - 1) != 0) return false;
    if (combat_init() != 0) return false;
    g_fighters.clear();
    // The player of the world starts hidden; a fight lists only those shown.
    obj_dude->flags &= ~static_cast<uint32_t>(kObjectHidden);
    if (obj_move_to_tile(obj_dude, 100 * 200 + 60, 0, nullptr) != 0) return false;
    g_fighters.push_back(obj_dude);
    for (int i = 1; i < kFighters; ++i) {
        const int32_t pid = 0x01000010 + i;
        Proto record = proto_fixture_record(pid, kWorldFidCritter);
        record.critter.data.bonus_stats[kStatSequence] = (i * 7) % 11;
        record.critter.data.base_stats[kStatLuck] = (i * 5) % 9 + 1;
        proto_fixture_add(record);
        Object* obj = nullptr;
        if (obj_create(&obj, kWorldFidCritter, pid) != 0) return false;
        if (obj_move_to_tile(obj, 100 * 200 + 60 + 2 * i, 0, nullptr) != 0) return false;
        obj->data.critter.combat.team = 1;
        obj->id = 100 + i;
        g_fighters.push_back(obj);
    }
    SaveCombatDesc fight;
    fight.flags = 3;
    fight.in_sequence = kInSequence;
    fight.waiting = kFighters - kInSequence;
    fight.player_cid = 0;
    for (int i = 0; i < kFighters; ++i) {
        g_fighters[size_t(i)]->cid = i;
        g_fighters[size_t(i)]->data.critter.combat.who_hit_me_cid = -1;
        fight.cids.push_back(i);
    }
    if (!hostfile_write("combat.bin", savefile_combat_block(fight))) return false;
    XFile* in = db_fopen("combat.bin", "rb");
    if (in == nullptr) return false;
    const int loaded = combat_load(in);
    db_fclose(in);
    return loaded == 0;
}

bool set_up() {
    // The files go into a fresh folder of the bench's own.
    g_dir = plat_test_enter_fresh_dir();
    std::string error;
    if (!world_start({}, &error)) {
        std::fprintf(stderr, "combat_bench: %s\n", error.c_str());
        return false;
    }
    if (!set_up_packets()) {
        std::fprintf(stderr, "combat_bench: cannot prepare the packets\n");
        return false;
    }
    if (!set_up_fight()) {
        std::fprintf(stderr, "combat_bench: cannot prepare the fight\n");
        return false;
    }
    // Each join test polls the input first, and on the wall's clock many
    // reads within one millisecond count as a busy wait that sleeps: a round
    // would be timed by those sleeps. On the test clock each read moves it
    // a millisecond on and nothing sleeps.
    plat_test_set_clock(100000);
    plat_test_step_clock(1);
    return true;
}

void BM_EndOfRound(benchmark::State& state) {
    for (auto _ : state) combat_end_round();
    state.SetItemsProcessed(int64_t(state.iterations()) * kFighters);
}

void BM_ReadAndStableSort(benchmark::State& state) {
    struct Key {
        int sequence;
        int luck;
        Object* critter;
    };
    std::vector<Key> keys(g_fighters.size());
    for (auto _ : state) {
        for (size_t i = 0; i < g_fighters.size(); ++i) {
            Object* c = g_fighters[i];
            keys[i] = {stat_value(c, kStatSequence), stat_value(c, kStatLuck), c};
        }
        std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            return a.sequence != b.sequence ? a.sequence > b.sequence : a.luck > b.luck;
        });
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFighters);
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
BENCHMARK(BM_EndOfRound);
BENCHMARK(BM_ReadAndStableSort);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_PacketGetter", "BM_UnorderedMap", 0.25);
    reporter.print_ratio("BM_EndOfRound", "BM_ReadAndStableSort", 0.3);
    combat_reset();
    combat_exit();
    combatai_exit();
    world_stop();
    benchmark::Shutdown();
    plat_test_remove_tree(g_dir.c_str());
    return reporter.status();
}
