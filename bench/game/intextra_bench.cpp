// The game's opcodes against the interpreter's core, each pair side by side:
// a procedure of 1000 reads of the calling script's local variable 0, with
// 300 script records in the lists, against 1000 reads of a global variable
// of the program; and 1000 reads of the clock against 1000 pushes of a
// constant. Prints the ratios; nothing fails on a number.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "game/scripts.h"
#include "game/scripts_internal.h"
#include "int/intrpret.h"
#include "platform/plat_test.h"
#include "tests/support/world_fixture.h"
#include "tools/lib/hostfile.h"
#include "tools/lib/intasm.h"
#include "tools/lib/scriptlist.h"

namespace {

// Builds one small script program with four procedures and times each of them through the
// interpreter. Setup writes the assembled program and its script list to a fresh directory, fills
// the script lists with records, then loads the program, runs its start section and ties it to the
// last record. The benchmarks share that one loaded program and differ just in the procedure they
// execute, so setup must succeed before any of them runs.
constexpr int kRecords = 300;
constexpr int kReads = 1000;

Program* g_program = nullptr;

// The step is written out kReads times rather than looped in the script, so no loop opcodes dilute
// the timing.
std::string repeated(const std::string& step) {
    std::string body;
    for (int n = 0; n < kReads; ++n) body += step;
    return body;
}

std::string program_text() {
    const std::string entry = "pop\n";
    const std::string ret = "push 0\npop_return\n";
    // The start section leaves 5 as global 0, the one the globals procedure fetches.
    std::string text = ".start\nset_global\npush 5\nstop_prog\n";
    // Each step pops what it pushed, so a thousand of them leave the stack level. Both procedures
    // of a pair have equally many opcodes per step: three here and in globals, two in clock and
    // pushes.
    text += ".proc locals\n" + entry + repeated("push 0\nop_local_var\npop\n") + ret;
    text += ".proc globals\n" + entry + repeated("push 0\nfetch_global\npop\n") + ret;
    text += ".proc clock\n" + entry + repeated("game_time\npop\n") + ret;
    text += ".proc pushes\n" + entry + repeated("push 0\npop\n") + ret;
    return text;
}

bool set_up() {
    plat_test_enter_fresh_dir();
    plat_test_set_clock(100000);
    std::string error;
    if (!world_start({}, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    std::vector<uint8_t> bytes;
    if (intasm_assemble(program_text(), &bytes, &error) != 0) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    hostfile_make_dirs("scripts");
    const std::string list = scriptlist_text({{"reader", 1, "reads its variable"}});
    if (!hostfile_write("scripts/reader.int", bytes) ||
        !hostfile_write("scripts/scripts.lst", std::vector<uint8_t>(list.begin(), list.end())) ||
        scr_list_load() != 0) {
        return false;
    }
    initInterpreter();
    scr_initialised = true;
    if (scr_enable() != 0) return false;
    // The reader's record comes last, behind every other.
    int sid = -1;
    // sid keeps the id of the last record made: n = 299 is odd, so the reader is an item script,
    // behind 149 other items.
    for (int n = 0; n < kRecords; ++n) {
        scr_create(&sid, n % 2 == 0 ? kScriptTypeCritter : kScriptTypeItem);
        ScriptRecord* r = nullptr;
        scr_ptr(sid, &r);
        // Index 0 is the list's single entry, reader, with its one local variable.
        r->script_index = 0;
    }
    g_program = loadProgram("scripts/reader.int");
    if (g_program == nullptr) return false;
    runProgram(g_program);
    executeProgram(g_program, -1);
    ScriptRecord* r = nullptr;
    scr_ptr(sid, &r);
    r->program = g_program;
    return true;
}

void run(benchmark::State& state, const char* procedure) {
    // Looked up once, outside the timed loop, so the search by name is not measured.
    const int index = findProcedure(g_program, procedure);
    for (auto _ : state) benchmark::DoNotOptimize(executeProcedure(g_program, index));
}

void BM_LocalVarReads(benchmark::State& state) { run(state, "locals"); }
void BM_GlobalFetches(benchmark::State& state) { run(state, "globals"); }
void BM_ClockReads(benchmark::State& state) { run(state, "clock"); }
void BM_CorePushes(benchmark::State& state) { run(state, "pushes"); }

BENCHMARK(BM_LocalVarReads);
BENCHMARK(BM_GlobalFetches);
BENCHMARK(BM_ClockReads);
BENCHMARK(BM_CorePushes);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered benchmark functions.
    reporter.print_ratio("BM_LocalVarReads", "BM_GlobalFetches", 0.1);
    reporter.print_ratio("BM_ClockReads", "BM_CorePushes", 0.5);
    // The program is the interpreter's; the record only names it.
    for (ScriptList& list : scr_lists) {
        for (ScriptListBlock* b = list.head; b != nullptr; b = b->next) {
            for (int i = 0; i < b->count; ++i) b->records[i].program = nullptr;
        }
    }
    scr_free_all();
    freeAllPrograms();
    closeInterpreter();
    world_stop();
    benchmark::Shutdown();
    return reporter.status();
}
