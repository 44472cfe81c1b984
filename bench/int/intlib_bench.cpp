// The UI opcodes against the calls they make: an assembled loop of 10,000
// fillrect (an 8 x 8 rectangle) and gotoxy in a managed window, against the
// same windowFillRect and windowGotoXY calls made from C++, in the same run,
// on the headless window system. Prints the script path's speed as a ratio
// of the direct one; nothing fails on a number.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "int/intrpret.h"
#include "int/window.h"
#include "platform/plat_test.h"
#include "plib/fontmgr.h"
#include "tools/lib/intasm.h"
#include "tools/lib/uiworld.h"

namespace {

constexpr int kRounds = 10000;

const char* const kRet = "d_to_a\npop_to_base\nswapa\npop_base\na_to_d\npop_return\n";

const std::string kLoop = std::string(
                              ".proc loop args=1\n"
                              "pop\npush_base 1\npush 0\n"  // n, i
                              "again:\n"
                              "push done\nfetch 1\nfetch 0\nless\nif\n"
                              "push 10\npush 10\npush 8\npush 8\npush 1\npush 0\npush 0\nfillrect\n"
                              "push 5\npush 5\ngotoxy\n"
                              "fetch 1\npush 1\nadd\nstore 1\n"
                              "jmp again\n"
                              "done:\nfetch 1\n") +
                          kRet;

Program* g_program = nullptr;

// The headless window system with one managed window selected.
bool start_world() {
    plat_test_enter_fresh_dir();
    if (!uiworld_start("intlib bench")) return false;
    initInterpreter();
    int slot = createWindow("w", 0, 0, 320, 240, 0, 0);
    if (slot == -1) return false;
    selectWindowID(slot);

    std::vector<uint8_t> bytes;
    std::string error;
    if (intasm_assemble(kLoop, &bytes, &error) != 0) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    if (plat_test_write_file("loop.int", bytes.data(), bytes.size()) != 0) return false;
    g_program = loadProgram("loop.int");
    if (g_program == nullptr) return false;
    g_program->window = slot;
    return true;
}

void BM_ScriptFillrectGotoxy(benchmark::State& state) {
    HostArg n{};
    n.kind = kHostArgInt;
    n.integerValue = kRounds;
    for (auto _ : state) {
        HostArg result{};
        if (executeProcedureWithResult(g_program, 0, &result, &n, 1) != 0 ||
            result.integerValue != kRounds) {
            state.SkipWithError("the script failed");
            break;
        }
        benchmark::ClobberMemory();
    }
}

void BM_DirectFillRectGotoXY(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < kRounds; ++i) {
            windowFillRect(10, 10, 8, 8, 1.0f, 0.0f, 0.0f);
            windowGotoXY(5, 5);
        }
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_ScriptFillrectGotoxy)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_DirectFillRectGotoXY)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!start_world()) {
        std::fprintf(stderr, "intlib_bench: the window system did not start\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_ScriptFillrectGotoxy", "BM_DirectFillRectGotoXY", 0.5);
    benchmark::Shutdown();
    freeProgram(g_program);
    closeInterpreter();
    windowClose();
    fontmgrExit();
    return reporter.status();
}
