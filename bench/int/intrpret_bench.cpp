// The script engine against Lua 5.4 on the same two loops: the sum of 1..N
// and N calls of a one-argument procedure. Ours run in-process through a host
// call (executeProgram without a limit); Lua's run as `lua5.4 script N`
// processes, less the time of a Lua process that does nothing. The ratio
// printed at the end is our speed as a fraction of Lua's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "int/intrpret.h"
#include "platform/plat_test.h"
#include "tools/lib/intasm.h"

namespace {

constexpr int kSumN = 10000000;
constexpr int kCallsN = 5000000;

const char* const kRet = "d_to_a\npop_to_base\nswapa\npop_base\na_to_d\npop_return\n";

const std::string kSumSource = std::string(
                                   ".proc sum args=1\n"
                                   "pop\npush_base 1\npush 0\npush 1\n"  // n, s, i
                                   "loop:\n"
                                   "push done\nfetch 2\nfetch 0\nless_equal\nif\n"
                                   "fetch 1\nfetch 2\nadd\nstore 1\n"
                                   "fetch 2\npush 1\nadd\nstore 2\n"
                                   "jmp loop\n"
                                   "done:\nfetch 1\n") +
                               kRet;

const std::string kCallsSource =
    std::string(
        ".proc calls args=1\n"
        "pop\npush_base 1\npush 0\n"  // n, i
        "loop:\n"
        "push done\nfetch 1\nfetch 0\nless\nif\n"
        "push back\nd_to_a\nfetch 1\npush 1\ncall #inc\n"
        "back:\nstore 1\njmp loop\n"
        "done:\nfetch 1\n") +
    kRet + ".proc inc args=1\npop\npush_base 1\nfetch 0\npush 1\nadd\n" + kRet;

std::string bench_dir() {
    std::string file = __FILE__;
    size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? "." : file.substr(0, slash);
}

Program* load_source(const std::string& source, const char* file) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (intasm_assemble(source, &bytes, &error) != 0) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return nullptr;
    }
    if (plat_test_write_file(file, bytes.data(), bytes.size()) != 0) return nullptr;
    return loadProgram(file);
}

bool lua_available() {
    static int available = -1;
    if (available < 0) available = std::system("lua5.4 -v > /dev/null 2>&1") == 0 ? 1 : 0;
    return available == 1;
}

void run_script(benchmark::State& state, const std::string& source, const char* file) {
    Program* program = load_source(source, file);
    if (program == nullptr) {
        state.SkipWithError("the script did not assemble or load");
        return;
    }
    HostArg n{};
    n.kind = kHostArgInt;
    n.integerValue = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        HostArg result{};
        if (executeProcedureWithResult(program, 0, &result, &n, 1) != 0) {
            state.SkipWithError("the script failed");
            break;
        }
        benchmark::DoNotOptimize(result.integerValue);
    }
    freeProgram(program);
}

void run_lua(benchmark::State& state, const char* script) {
    if (!lua_available()) {
        state.SkipWithError("lua5.4 is not installed; the Lua side is skipped");
        return;
    }
    std::string command = "lua5.4 '" + bench_dir() + "/" + script + "' " +
                          std::to_string(state.range(0)) + " > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("lua5.4 failed");
            break;
        }
    }
}

void BM_ScriptSum(benchmark::State& state) { run_script(state, kSumSource, "sum.int"); }
void BM_ScriptCalls(benchmark::State& state) { run_script(state, kCallsSource, "calls.int"); }
void BM_LuaSum(benchmark::State& state) { run_lua(state, "sum.lua"); }
void BM_LuaCalls(benchmark::State& state) { run_lua(state, "calls.lua"); }
void BM_LuaStartup(benchmark::State& state) { run_lua(state, "sum.lua"); }

// Each side is repeated and its fastest repetition kept: on a busy machine
// the slower ones measure the other work, not the loop.
constexpr int kRepetitions = 5;
BENCHMARK(BM_ScriptSum)
    ->Arg(kSumN)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_LuaSum)
    ->Arg(kSumN)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_ScriptCalls)
    ->Arg(kCallsN)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_LuaCalls)
    ->Arg(kCallsN)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(kRepetitions);
// A Lua process that sums nothing: what a run costs besides the loop.
BENCHMARK(BM_LuaStartup)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(kRepetitions);

// Keeps each benchmark's fastest real time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            std::string name = run.benchmark_name();
            // Aggregates (mean, median, ...) carry a suffix after real_time.
            const std::string plain = "real_time";
            if (run.error_occurred || run.iterations <= 0 || name.size() < plain.size() ||
                name.compare(name.size() - plain.size(), plain.size(), plain) != 0) {
                continue;
            }
            double t = run.real_accumulated_time / static_cast<double>(run.iterations);
            name = name.substr(0, name.find('/'));
            auto it = seconds.find(name);
            if (it == seconds.end() || t < it->second) seconds[name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

void print_ratio(const RatioReporter& r, const char* what, const std::string& ours,
                 const std::string& lua) {
    auto o = r.seconds.find(ours);
    auto l = r.seconds.find(lua);
    auto s = r.seconds.find("BM_LuaStartup");
    if (o == r.seconds.end() || l == r.seconds.end() || s == r.seconds.end()) {
        std::printf("%s: no ratio (a side was skipped)\n", what);
        return;
    }
    double lua_loop = l->second - s->second;
    std::printf("%s: ours %.1f ms, Lua %.1f ms (%.1f ms start-up taken off): speed %.2f of Lua's\n",
                what, o->second * 1e3, lua_loop * 1e3, s->second * 1e3, lua_loop / o->second);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* folder = plat_test_enter_fresh_dir();
    std::string folder_copy = folder;
    initInterpreter();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratio(reporter, "sum of 1..N", "BM_ScriptSum", "BM_LuaSum");
    print_ratio(reporter, "call and return", "BM_ScriptCalls", "BM_LuaCalls");
    closeInterpreter();
    plat_test_remove_tree(folder_copy.c_str());
    benchmark::Shutdown();
    return 0;
}
