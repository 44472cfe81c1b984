// The combat AI on the tiny world in a loaded fight, on the stepping test
// clock with the view's refresh off, so that the sequences a turn starts end
// within a few polls: a whole turn of a critter among 20 combatants whose foe
// stands 6 hexes away (the danger source, perception, the approach, the
// attack routine's checks, one punch computed and played), beside one path
// search over the same 6 hexes plus one to-hit chance; and the danger source
// among 40 combatants, beside sorting the 40 by distance plus one path search
// to the nearest. Prints our speed over each baseline's; nothing fails on a
// number.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "game/anim.h"
#include "game/art.h"
#include "game/combat.h"
#include "game/combatai.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/item.h"
#include "game/message.h"
#include "game/object.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/roll.h"
#include "game/stat.h"
#include "game/tile.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "plib/input.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"
#include "tools/lib/aitxt.h"
#include "tools/lib/artlst.h"
#include "tools/lib/frmfile.h"
#include "tools/lib/savefile.h"

namespace {

// Times a whole AI turn and the choice of a danger source, each in a world of its own size: set_up
// writes the data files, places the critters and loads a fight, the benchmarks run, and tear_down
// undoes it before the next size. The globals carry the actor, its foe and the home tile from
// set_up to the benchmark bodies. One reporter outlives both worlds, so the ratios can be printed
// after the last one is gone.
std::string g_dir;

constexpr int32_t kPidCritter = 0x01000001;
constexpr int kPacket = 1;
constexpr int kEast = 1;
constexpr int kWest = 4;

Object* g_actor = nullptr;
Object* g_foe = nullptr;
std::vector<Object*> g_crowd;
// The actor's home hex, kept apart from g_actor->tile because a turn may walk the actor away from
// it.
int g_actor_tile = -1;

// Writes one critter animation where the art manager will look for it: the manager supplies the
// file name, and only the part after the last backslash is kept. Without a backslash, rfind gives
// npos, npos + 1 wraps to 0 and the whole name is used. Walking art gets 8 frames that shift,
// other art 3 that stay in place.
bool write_art(int animation, bool walking) {
    const char* path = art_get_name(art_id(kArtTypeCritters, art_default_critter, animation, 0, 1));
    if (path == nullptr) return false;
    const std::string name = path;
    // Pixel shift of one frame, indexed by rotation; entries three apart are opposites, as 0 (4,
    // -3) and 3 (-4, 3). East, rotation 1, moves 8 * 5 = 40 pixels over the 8 frames.
    const int step_x[6] = {4, 5, 4, -4, -5, -4};
    const int step_y[6] = {-3, 0, 3, 3, 0, -3};
    FrmDesc desc;
    desc.fps = 10;
    desc.action_frame = 1;
    for (int r = 0; r < 6; ++r) {
        for (int f = 0; f < (walking ? 8 : 3); ++f)
            desc.rotations[r].push_back(frmfile_solid_frame(10, 20, 51, walking ? step_x[r] : 0, walking ? step_y[r] : 0));
    }
    return frmfile_write_file(artlst_path(".", kArtTypeCritters, name.substr(name.rfind('\\') + 1)), desc) == 0;
}

Object* make(int tile, int team) {
    Object* c = nullptr;
    if (obj_create(&c, kWorldFidCritter, kPidCritter) != 0) return nullptr;
    obj_move_to_tile(c, tile, 0, nullptr);
    c->data.critter.combat.team = team;
    c->data.critter.combat.ai_packet = kPacket;
    c->rotation = kEast;
    // Must run before the next line, which fills the hit points from the derived maximum.
    stat_derived_update(c);
    c->data.critter.hp = stat_value(c, kStatMaxHitPoints);
    return c;
}

// A loaded fight of every critter on the map.
bool start_fight() {
    Object** found = nullptr;
    const int count = obj_list_of_type(-1, 0, kArtTypeCritters, &found);
    if (count <= 0) return false;
    SaveCombatDesc fight;
    fight.flags = kCombatStateRunning;
    fight.in_sequence = count;
    for (int i = 0; i < count; ++i) {
        // The list index becomes the critter's number, and the saved block names the combatants by
        // these numbers alone.
        found[i]->cid = i;
        found[i]->data.critter.combat.who_hit_me_cid = -1;
        fight.cids.push_back(i);
        if (found[i] == obj_dude) fight.player_cid = i;
    }
    // Only the list is released; the critters keep the numbers that combat_load needs.
    obj_free_list(found);
    const std::vector<uint8_t> bytes = savefile_combat_block(fight);
    // combat_load reads from an open file, so the block takes a detour through the bench's folder.
    if (plat_test_write_file("fight.bin", bytes.data(), bytes.size()) != 0) return false;
    XFile* file = db_fopen("fight.bin", "rb");
    if (file == nullptr) return false;
    const int loaded = combat_load(file);
    // Closed before the result is looked at, so a failed load does not leave the file open.
    db_fclose(file);
    return loaded == 0;
}

bool set_up(int crowd) {
    g_dir = plat_test_enter_fresh_dir();
    if (!world_start()) return false;
    config_set_string(&game_config, "system", "language", "english");
    for (const char* dir : {"text", "text/english", "text/english/game", "data"}) plat_mkdir(dir);
    const char item_msg[] = "{500}{}{dark}\n";
    const char taunts[] = "{1}{}{Run}\n";
    if (plat_test_write_file("text/english/game/item.msg", item_msg, sizeof item_msg - 1) != 0 ||
        plat_test_write_file("text/english/game/combatai.msg", taunts, sizeof taunts - 1) != 0) {
        return false;
    }
    AiTxtPacket packet;
    packet.name = "Bench";
    packet.packet_num = kPacket;
    packet.max_dist = 50;
    packet.distance = "on_your_own";
    packet.chem_use = "clean";
    packet.secondary_freq = 0;
    packet.called_freq = 0;
    // The packet file has to exist before combatai_init; its packet number is the one make gives
    // to the critters.
    if (aitxt_write_file("data/ai.txt", {packet}) != 0 || combatai_init() != 0) return false;
    for (int a : {1, 19}) {
        if (!write_art(a, true)) return false;
    }
    for (int a : {0, 13, 14, 15, 16, 17, 20, 21, 33, 36, 37}) {
        if (!write_art(a, false)) return false;
    }
    // The critter art was written after the world started, so the cache is emptied before critters
    // are made.
    art_flush();
    Proto critter = proto_fixture_record(kPidCritter, kWorldFidCritter);
    stat_data_defaults(&critter.critter.data);
    // So large a reserve keeps the foe far from death under a punch.
    critter.critter.data.bonus_stats[kStatMaxHitPoints] = 100000;
    proto_fixture_add(critter);
    if (item_init() != 0) return false;
    queue_init();
    if (anim_init() != 0) return false;
    tile_disable_refresh();
    // Each read of the clock moves it a frame's length on.
    plat_test_set_clock(100000);
    // write_art sets 10 frames a second, so a frame lasts 1000 / 10 = 100 ms; change the two
    // together.
    plat_test_step_clock(100);
    // Lets polling the input drive the animations; tear_down removes it again.
    input_add_background_process(anim_tick);
    obj_move_to_tile(obj_dude, kWorldCentre + 4000, 0, nullptr);
    obj_dude->flags |= kObjectHidden;
    g_actor_tile = kWorldCentre;
    g_actor = make(g_actor_tile, 1);
    g_foe = make(tile_step_in_direction(g_actor_tile, kEast, 6), 2);
    // The others stand in two rows away from the line between the two.
    for (int i = 0; i < crowd - 3; ++i) {
        // crowd - 3 leaves room for the player, the actor and the foe. Even i goes to direction 0
        // and team 1, odd i to direction 3 and team 2. For i = 7: 3 steps in direction 3, then 7 /
        // 4 % 10 = 1 hex west, team 2. From i = 20 on the rows lie 4 steps out.
        const int row = tile_step_in_direction(kWorldCentre, i % 2 == 0 ? 0 : 3, 3 + i / 20);
        g_crowd.push_back(make(tile_step_in_direction(row, i / 2 % 2 == 0 ? kEast : kWest, i / 4 % 10), i % 2 + 1));
    }
    // Last, because the fight is built from the critters on the map at this moment.
    return start_fight();
}

void tear_down() {
    // The tick goes first, so that polling no longer advances animations while the rest is taken
    // down.
    input_remove_background_process(anim_tick);
    anim_stop_all();
    combat_reset();
    combatai_combat_over();
    combatai_exit();
    queue_exit();
    item_exit();
    world_stop();
    // These pointers belong to the stopped world; g_actor and g_foe are overwritten by the next
    // set_up.
    g_crowd.clear();
}

void BM_Turn(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // A turn can move the actor, spend its points and hurt the foe, so position, points, flags
        // and hit points are put back with the timer paused; every timed turn then starts alike.
        obj_move_to_tile(g_actor, g_actor_tile, 0, nullptr);
        g_actor->data.critter.combat.action_points = stat_value(g_actor, kStatMaxActionPoints);
        g_actor->data.critter.combat.combat_flags = 0;
        g_actor->data.critter.combat.who_hit_me = obj_handle(g_foe);
        g_foe->data.critter.hp = stat_value(g_foe, kStatMaxHitPoints);
        g_foe->data.critter.combat.damage_flags = 0;
        state.ResumeTiming();
        benchmark::DoNotOptimize(combatai_turn(g_actor, nullptr));
    }
}

void BM_PathAndChance(benchmark::State& state) {
    unsigned char directions[kAnimPathMax];
    for (auto _ : state) {
        // Starts from the home tile, not g_actor->tile, because an earlier BM_Turn may have left
        // the actor beside the foe.
        const int length =
            anim_find_path_blocking(g_actor, g_actor_tile, g_foe->tile, directions, 0, obj_blocking_at);
        benchmark::DoNotOptimize(length + determine_to_hit(g_actor, g_actor_tile, g_foe, 3, kHitModePunch, 1));
    }
}

void BM_DangerSource(benchmark::State& state) {
    obj_move_to_tile(g_actor, g_actor_tile, 0, nullptr);
    // The actor has no attacker on record, while the foe's record names the actor; this is set
    // once, before the timed loop.
    g_actor->data.critter.combat.who_hit_me = kObjectHandleNone;
    g_foe->data.critter.combat.who_hit_me = obj_handle(g_actor);
    for (auto _ : state) benchmark::DoNotOptimize(ai_danger_source(g_actor));
}

void BM_SortAndPath(benchmark::State& state) {
    int count = 0;
    Object** list = combatai_combatants(&count);
    // Sorting a copy leaves the order of the fight's own list alone.
    std::vector<Object*> copy(list, list + count);
    unsigned char directions[kAnimPathMax];
    for (auto _ : state) {
        std::sort(copy.begin(), copy.end(),
                  [](Object* a, Object* b) { return obj_distance(g_actor, a) < obj_distance(g_actor, b); });
        // The actor is at distance 0 from itself and so tends to sort first; the next entry is
        // then the nearest other one. A list of one falls back to that entry.
        Object* nearest = copy[0] == g_actor && copy.size() > 1 ? copy[1] : copy[0];
        benchmark::DoNotOptimize(
            anim_find_path_blocking(g_actor, g_actor->tile, nearest->tile, directions, 0, obj_blocking_at));
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    for (int crowd : {20, 40}) {
        if (!set_up(crowd)) {
            std::fprintf(stderr, "combatai_bench: cannot prepare the world\n");
            return 1;
        }
        if (crowd == 20) {
            // Registered at run time, not with the BENCHMARK macro, so that a pair runs only in
            // the world of its size.
            benchmark::RegisterBenchmark("BM_Turn", BM_Turn);
            benchmark::RegisterBenchmark("BM_PathAndChance", BM_PathAndChance);
        } else {
            // Without this the first pair would run again among the 40.
            benchmark::ClearRegisteredBenchmarks();
            benchmark::RegisterBenchmark("BM_DangerSource", BM_DangerSource);
            benchmark::RegisterBenchmark("BM_SortAndPath", BM_SortAndPath);
        }
        benchmark::RunSpecifiedBenchmarks(&reporter);
        tear_down();
        // Inside the loop, since the next set_up overwrites g_dir with a new folder.
        plat_test_remove_tree(g_dir.c_str());
    }
    // 0.05 allows a turn 20 times the baseline's time, 0.25 allows the danger source 4 times.
    reporter.print_ratio("BM_Turn", "BM_PathAndChance", 0.05);
    reporter.print_ratio("BM_DangerSource", "BM_SortAndPath", 0.25);
    benchmark::Shutdown();
    return reporter.status();
}
