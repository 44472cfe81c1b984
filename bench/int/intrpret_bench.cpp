// The script engine against Lua 5.4 on the same three loops: the sum of
// 1..N, N calls of a one-argument procedure, and N rounds of concatenating
// and comparing heap strings. Ours run in-process through a host call
// (executeProcedureWithResult, no instruction limit); Lua's run as
// `lua5.4 script N` processes, each timing its own loop. Both sides count
// processor time around the loop alone, so neither Lua's start-up nor the
// waits of a busy machine enter the figures. The speeds printed at the end
// are Lua's time over ours: the median over the repetitions, and their range.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "int/intrpret.h"
#include "platform/plat_test.h"
#include "tools/lib/intasm.h"

namespace {

constexpr int kSumN = 10000000;
constexpr int kCallsN = 5000000;
constexpr int kStringsN = 1000000;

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

const std::string kStringsSource = std::string(
                                       ".proc strings args=1\n"
                                       "pop\npush_base 1\npush 0\npush 0\n"  // n, c, i
                                       "push \"\"\npush \"\"\n"              // a, b
                                       "loop:\n"
                                       "push done\nfetch 2\nfetch 0\nless\nif\n"
                                       "push \"key\"\nfetch 2\npush 8\nmod\nadd\nstore 3\n"
                                       "fetch 3\nfetch 3\nadd\nstore 4\n"
                                       "push skip1\nfetch 4\npush \"key3key3\"\nequal\nif\n"
                                       "fetch 1\npush 1\nadd\nstore 1\n"
                                       "skip1:\n"
                                       "push skip2\nfetch 3\nfetch 4\nless\nif\n"
                                       "fetch 1\npush 1\nadd\nstore 1\n"
                                       "skip2:\n"
                                       "fetch 2\npush 1\nadd\nstore 2\n"
                                       "jmp loop\n"
                                       "done:\nfetch 1\n") +
                                   kRet;

// The Lua scripts lie beside this source; the build names its folder, so
// that the bench finds them from wherever it runs.
const char* const kScriptDir = DUNMARL2_BENCH_SCRIPT_DIR;

// A host path as one word of a shell command.
std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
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

// Set once Lua could not run a loop the bench asked of it.
bool g_baseline_failed = false;

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// The processor time Lua's run of the script took for its loop; -1 when it
// did not run.
double lua_seconds(const char* script, int64_t n) {
    const char* out = "lua.out";
    std::string command = "lua5.4 " + shell_quoted(std::string(kScriptDir) + "/" + script) + " " +
                          std::to_string(n) + " > " + out;
    if (std::system(command.c_str()) != 0) return -1;
    double seconds = -1;
    if (std::FILE* file = std::fopen(out, "r")) {
        double result;
        if (std::fscanf(file, "%lf %lf", &result, &seconds) != 2) seconds = -1;
        std::fclose(file);
    }
    return seconds;
}

double our_seconds(Program* program, HostArg* n, int* failed) {
    HostArg result{};
    double start = cpu_seconds();
    *failed = executeProcedureWithResult(program, 0, &result, n, 1);
    double seconds = cpu_seconds() - start;
    benchmark::DoNotOptimize(result.integerValue);
    return seconds;
}

// Both sides run on the one processor the bench keeps itself on (Lua's
// processes inherit it), back to back: ours first in even iterations and
// Lua's first in odd ones, so that a machine that slows or speeds up during
// a pair meets both sides alike. One untimed run of each comes first, so
// that neither side's first run pays for cold caches. The benchmark's time
// is ours, and its "speed" counter is Lua's time over ours.
void run_loop(benchmark::State& state, const std::string& source, const char* file,
              const char* script) {
    Program* program = load_source(source, file);
    if (program == nullptr) {
        state.SkipWithError("the script did not assemble or load");
        return;
    }
    HostArg n{};
    n.kind = kHostArgInt;
    n.integerValue = static_cast<int32_t>(state.range(0));
    int failed = 0;
    our_seconds(program, &n, &failed);
    double theirs = failed != 0 ? 0 : lua_seconds(script, state.range(0));
    double ours_total = 0;
    double lua_total = 0;
    int64_t pair = 0;
    for (auto _ : state) {
        double seconds = 0;
        if (failed == 0 && theirs >= 0) {
            if (pair++ % 2 == 0) {
                seconds = our_seconds(program, &n, &failed);
                theirs = lua_seconds(script, state.range(0));
            } else {
                theirs = lua_seconds(script, state.range(0));
                seconds = our_seconds(program, &n, &failed);
            }
        }
        if (failed != 0 || theirs < 0) {
            if (theirs < 0) g_baseline_failed = true;
            state.SkipWithError(failed != 0 ? "the script failed" : "lua5.4 failed");
            break;
        }
        state.SetIterationTime(seconds);
        ours_total += seconds;
        lua_total += theirs;
    }
    if (ours_total > 0 && lua_total > 0) {
        state.counters["lua_ms"] = 1e3 * lua_total / static_cast<double>(state.iterations());
        state.counters["speed"] = lua_total / ours_total;
    }
    freeProgram(program);
}

void BM_Sum(benchmark::State& s) { run_loop(s, kSumSource, "sum.int", "sum.lua"); }
void BM_Calls(benchmark::State& s) { run_loop(s, kCallsSource, "calls.int", "calls.lua"); }
void BM_Strings(benchmark::State& s) { run_loop(s, kStringsSource, "strings.int", "strings.lua"); }

constexpr int kRepetitions = 11;
#define LOOP_BENCHMARK(name, n)         \
    BENCHMARK(name)                     \
        ->Arg(n)                        \
        ->Unit(benchmark::kMillisecond) \
        ->UseManualTime()               \
        ->Iterations(2)                 \
        ->Repetitions(kRepetitions)
LOOP_BENCHMARK(BM_Sum, kSumN);
LOOP_BENCHMARK(BM_Calls, kCallsN);
LOOP_BENCHMARK(BM_Strings, kStringsN);

// Keeps every repetition's speed for the summary.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            auto speed = run.counters.find("speed");
            if (speed == run.counters.end()) continue;
            std::string name = run.benchmark_name();
            speeds[name.substr(0, name.find('/'))].push_back(speed->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, std::vector<double>> speeds;
};

void print_speed(const RatioReporter& r, const char* what, const std::string& name) {
    auto it = r.speeds.find(name);
    if (it == r.speeds.end() || it->second.empty()) {
        std::printf("%s: no ratio (skipped)\n", what);
        return;
    }
    std::vector<double> s = it->second;
    std::sort(s.begin(), s.end());
    size_t mid = s.size() / 2;
    double median = s.size() % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
    std::printf("%s: speed %.2f of Lua's (median of %zu, %.2f to %.2f)\n", what, median, s.size(),
                s.front(), s.back());
}

void print_decoded_size(const char* what, const std::string& source) {
    Program* program = load_source(source, "size.int");
    if (program == nullptr) return;
    size_t decoded = getDecodedSize(program);
    std::printf("%s: %d bytes of code, %zu bytes decoded (%.2f per byte)\n", what,
                program->codeSize, decoded,
                static_cast<double>(decoded) / static_cast<double>(program->codeSize));
    freeProgram(program);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (std::system("lua5.4 -v > /dev/null 2>&1") != 0) {
        std::fprintf(stderr, "intrpret_bench: the baseline cannot run: lua5.4 is not installed\n");
        return 1;
    }
    for (const char* script : {"sum.lua", "calls.lua", "strings.lua"}) {
        std::string path = std::string(kScriptDir) + "/" + script;
        std::FILE* file = std::fopen(path.c_str(), "r");
        if (file == nullptr) {
            std::fprintf(stderr, "intrpret_bench: the baseline cannot run: no %s\n", path.c_str());
            return 1;
        }
        std::fclose(file);
    }
    // A process that the system moves between processors, or that meets
    // another processor than Lua's, gave figures a factor apart from one
    // repetition to the next.
    int cpu = plat_test_pin_to_current_cpu();
    if (cpu < 0) {
        std::fprintf(stderr, "intrpret_bench: cannot keep both sides on one processor\n");
    } else {
        std::printf("both sides on processor %d\n", cpu);
    }
    const char* folder = plat_test_enter_fresh_dir();
    std::string folder_copy = folder;
    initInterpreter();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_speed(reporter, "sum of 1..N", "BM_Sum");
    print_speed(reporter, "call and return", "BM_Calls");
    print_speed(reporter, "strings", "BM_Strings");
    print_decoded_size("sum", kSumSource);
    print_decoded_size("calls", kCallsSource);
    print_decoded_size("strings", kStringsSource);
    closeInterpreter();
    plat_test_remove_tree(folder_copy.c_str());
    benchmark::Shutdown();
    if (g_baseline_failed) {
        std::fprintf(stderr, "intrpret_bench: lua5.4 failed on a loop: no ratio for it\n");
        return 1;
    }
    return 0;
}
