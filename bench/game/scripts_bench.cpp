// Running script procedures against the interpreter alone, each pair side by
// side: exec_script_proc of an empty procedure with 300 records in the lists
// against executeProcedure of it; the spatial trigger over 100 records of the
// elevation, none in reach, against a plain loop of hex distances to the same
// tiles; and the frame tick over 300 critter scripts with an empty critter
// procedure against one executeProcedure of it, and against the
// interpreter's step over every loaded program that the tick begins with;
// and making and destroying an object (its new id included) among 5000 others
// against allocating and freeing the record alone.
// Prints the ratios; nothing fails on a number.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "game/object.h"
#include "game/scripts.h"
#include "game/scripts_internal.h"
#include "game/tile.h"
#include "int/intrpret.h"
#include "platform/plat_test.h"
#include "tests/support/world_fixture.h"
#include "tools/lib/hostfile.h"
#include "tools/lib/intasm.h"
#include "tools/lib/scriptlist.h"

namespace {

constexpr int kRecords = 300;
constexpr int kSpatialRecords = 100;
constexpr int kObjects = 5000;
constexpr int kWalkTile = 100 * kTileGridWidth + 100;

std::vector<int> g_critters;
std::vector<int> g_spatial_tiles;
Object* g_walker = nullptr;

bool write_script() {
    const std::string entry = "pop\npush_base 0\npush 0\n";
    const std::string ret = "d_to_a\npop_to_base\nswapa\npop_base\na_to_d\npop_return\n";
    std::string text;
    for (const char* proc : {"placeholder", "start", "critter_p_proc", "spatial_p_proc"}) {
        text += std::string(".proc ") + proc + "\n" + entry + ret;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (intasm_assemble(text, &bytes, &error) != 0) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    hostfile_make_dirs("scripts");
    const std::string list = scriptlist_text({{"empty", 0, "procedures that do nothing"}});
    return hostfile_write("scripts/empty.int", bytes) &&
           hostfile_write("scripts/scripts.lst", std::vector<uint8_t>(list.begin(), list.end()));
}

int record(int type) {
    int sid = -1;
    scr_create(&sid, type);
    ScriptRecord* r = nullptr;
    scr_ptr(sid, &r);
    r->script_index = 0;
    return sid;
}

// 300 critter records with their programs loaded, and 100 spatial records on
// elevation 0 far from the walker's tile.
bool set_up() {
    plat_test_enter_fresh_dir();
    plat_test_set_clock(100000);
    std::string error;
    if (!world_start({}, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    if (!write_script() || scr_list_load() != 0) return false;
    initInterpreter();
    scr_initialised = true;
    if (scr_enable() != 0) return false;
    for (int n = 0; n < kRecords; ++n) g_critters.push_back(record(kScriptTypeCritter));
    for (int n = 0; n < kSpatialRecords; ++n) {
        const int tile = (10 + n) * kTileGridWidth + 20 + n % 7;
        int sid = -1;
        scr_create_spatial(&sid, tile, 0);
        ScriptRecord* r = nullptr;
        scr_ptr(sid, &r);
        r->script_index = 0;
        r->radius = n % 3;
        g_spatial_tiles.push_back(tile);
    }
    if (scr_load_all_scripts() != 0) return false;
    if (obj_create(&g_walker, kWorldFidCritter, -1) != 0) return false;
    scr_disable_spatial_triggers();
    obj_move_to_tile(g_walker, kWalkTile, 0, nullptr);
    scr_enable_spatial_triggers();
    for (int n = 0; n < kObjects; ++n) {
        Object* obj = nullptr;
        if (obj_create(&obj, kWorldFidItem, -1) != 0) return false;
    }
    return true;
}

ScriptRecord* first_critter() {
    ScriptRecord* r = nullptr;
    scr_ptr(g_critters.front(), &r);
    return r;
}

void BM_ExecScriptProc(benchmark::State& state) {
    const int sid = g_critters.front();
    for (auto _ : state) benchmark::DoNotOptimize(exec_script_proc(sid, kScriptProcCritter));
}

void BM_ExecuteProcedure(benchmark::State& state) {
    ScriptRecord* r = first_critter();
    Program* program = r->program;
    const int index = r->procs[kScriptProcCritter];
    for (auto _ : state) benchmark::DoNotOptimize(executeProcedure(program, index));
}

void BM_SpatialTrigger(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(scr_trigger_spatial_scripts(g_walker, kWalkTile, 0));
}

void BM_HexDistanceLoop(benchmark::State& state) {
    for (auto _ : state) {
        int near = 0;
        for (size_t n = 0; n < g_spatial_tiles.size(); ++n) {
            near += tile_hex_distance(g_spatial_tiles[n], kWalkTile) <= static_cast<int>(n % 3) ? 1 : 0;
        }
        benchmark::DoNotOptimize(near);
    }
}

void BM_FrameTick(benchmark::State& state) {
    for (auto _ : state) scr_frame_tick();
}

// The interpreter's own step of every frame over the 400 loaded programs,
// which the frame tick starts with: what the tick costs beyond it is its own.
void BM_UpdatePrograms(benchmark::State& state) {
    for (auto _ : state) updatePrograms();
}

// A new object's id among many: it must not cost a pass over them all.
void BM_NewObject(benchmark::State& state) {
    for (auto _ : state) {
        Object* obj = nullptr;
        obj_create(&obj, kWorldFidItem, -1);
        obj_destroy(obj, nullptr);
    }
}

void BM_AllocateRecord(benchmark::State& state) {
    for (auto _ : state) {
        Object* obj = nullptr;
        obj_allocate(&obj);
        benchmark::DoNotOptimize(obj);
        obj_free_record(&obj);
    }
}

BENCHMARK(BM_ExecScriptProc);
BENCHMARK(BM_ExecuteProcedure);
BENCHMARK(BM_SpatialTrigger);
BENCHMARK(BM_HexDistanceLoop);
BENCHMARK(BM_FrameTick);
BENCHMARK(BM_UpdatePrograms);
BENCHMARK(BM_NewObject);
BENCHMARK(BM_AllocateRecord);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_ExecScriptProc", "BM_ExecuteProcedure", 0.5);
    reporter.print_ratio("BM_SpatialTrigger", "BM_HexDistanceLoop", 0.67);
    reporter.print_ratio("BM_FrameTick", "BM_ExecuteProcedure", 0.5);
    reporter.print_ratio("BM_FrameTick", "BM_UpdatePrograms", 0.0);
    reporter.print_ratio("BM_NewObject", "BM_AllocateRecord", 0.5);
    scr_free_all();
    closeInterpreter();
    world_stop();
    benchmark::Shutdown();
    return reporter.status();
}
