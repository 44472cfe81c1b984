// Opening an archive of 10,000 entries and looking up every name in it, in a
// shuffled order and another letter case, against a hash map of the folded
// names as the baseline. Prints the time per lookup and the ratio at the end;
// nothing fails on a number.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/times_reporter.h"
#include "platform/plat_test.h"
#include "plib/dfile.h"
#include "tools/lib/datpack.h"

namespace {

// Writes an archive of small stored entries with generated names into a scratch folder, then times
// opening it and finding each name through the archive's own search and through a hash map. set_up
// must run first, because it makes both the archive and the shared query list that the two lookup
// benchmarks walk in the same order. Each benchmark opens the archive for itself, and the reporter
// turns the collected times into a summary after the run.
const int kEntries = 10000;

std::vector<std::string> g_queries;  // every entry name, shuffled, letter case flipped
std::string g_dir;                   // the scratch folder, removed at the end

// Swaps the case of ASCII letters only; digits, dots and backslashes pass through.
char flip_case(char c) {
    if (c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
    return c;
}

// Lower-cases ASCII letters in a copy. The map's keys and the queries must both go through it, or
// names differing in case would not match.
std::string folded(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
}

bool set_up() {
    g_dir = plat_test_enter_fresh_dir();
    static const char* const dirs[] = {
        "art\\critters\\",         "art\\tiles\\", "art\\items\\",  "maps\\", "scripts\\",
        "text\\english\\dialog\\", "sound\\sfx\\", "proto\\items\\"};
    std::vector<DatPackEntry> entries;
    // A constant seed gives the same names and the same shuffle in each run.
    uint32_t x = 2024;
    for (int i = 0; i < kEntries; ++i) {
        x = x * 1103515245u + 12345u;
        char name[64];
        // The running number makes each name unique, whatever folder and extension are drawn. Both
        // draws use higher bits of x, as the low bits of such a generator repeat quickly.
        std::snprintf(name, sizeof name, "%sENT%05u.%s", dirs[(x >> 16) % 8], unsigned(i),
                      (x >> 20) % 2 ? "FRM" : "dat");
        entries.push_back(datpack_stored(name, std::vector<uint8_t>(16, uint8_t(i))));
        std::string query = name;
        // art\tiles\ENT00042.FRM is asked for as ART\TILES\ent00042.frm, so a lookup that minds
        // letter case would fail.
        for (char& c : query) c = flip_case(c);
        g_queries.push_back(query);
    }
    // A Fisher-Yates shuffle from the end: each place i swaps with one from 0 to i, so lookups do
    // not follow the order in which the entries were added.
    for (int i = kEntries - 1; i > 0; --i) {
        x = x * 1103515245u + 12345u;
        std::swap(g_queries[size_t(i)], g_queries[(x >> 8) % uint32_t(i + 1)]);
    }
    return datpack_write_file("bench.dat", entries) == 0;
}

void BM_DfileOpen(benchmark::State& state) {
    for (auto _ : state) {
        DatArchive* archive = dfile_open("bench.dat");
        // The count check makes sure that the whole directory was read, not just that the open
        // succeeded.
        if (archive == nullptr || archive->entry_count != uint32_t(kEntries)) {
            state.SkipWithError("cannot open the archive");
            break;
        }
        dfile_close(archive);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
}

void BM_DfileLookupEveryName(benchmark::State& state) {
    // Opened outside the loop, so that only the searches are timed.
    DatArchive* archive = dfile_open("bench.dat");
    if (archive == nullptr) {
        state.SkipWithError("cannot open the archive");
        return;
    }
    for (auto _ : state) {
        int found = 0;
        for (const std::string& q : g_queries)
            found += dfile_find_entry(archive, q.c_str()) != nullptr;
        // Every query names an existing entry, so the count must be 10,000; misses are never part
        // of the measured work.
        if (found != kEntries) state.SkipWithError("a name was not found");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
    dfile_close(archive);
}

// The baseline: the names folded once into a hash map; each query is folded
// and hashed.
void BM_HashMapLookupEveryName(benchmark::State& state) {
    DatArchive* archive = dfile_open("bench.dat");
    if (archive == nullptr) {
        state.SkipWithError("cannot open the archive");
        return;
    }
    std::unordered_map<std::string, const DatEntry*> map;
    for (uint32_t i = 0; i < archive->entry_count; ++i) {
        // The map is filled before timing starts. Its values point into the archive's entries,
        // which stay open until the loop is over.
        map.emplace(folded(archive->entries[i].name), &archive->entries[i]);
    }
    for (auto _ : state) {
        int found = 0;
        // Folding the query is timed too, since a caller with a name in any letter case would have
        // to pay for it.
        for (const std::string& q : g_queries) found += map.count(folded(q)) != 0;
        if (found != kEntries) state.SkipWithError("a name was not found");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
    dfile_close(archive);
}

BENCHMARK(BM_DfileOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DfileLookupEveryName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMapLookupEveryName)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the summary.
class SummaryReporter : public TimesReporter {
 public:
    // Each line is printed only if its times were collected. A pass of 2 ms over 10,000 names is
    // 200.0 ns per lookup; with 3 ms for the map the ratio is 1.50, and above 1 means faster than
    // the map.
    void print_summary() const {
        double open = seconds("BM_DfileOpen");
        double ours = seconds("BM_DfileLookupEveryName");
        double baseline = seconds("BM_HashMapLookupEveryName");
        if (open > 0) std::printf("open of %d entries: %.2f ms\n", kEntries, open * 1e3);
        if (ours > 0) std::printf("time per lookup: %.1f ns\n", ours * 1e9 / kEntries);
        if (ours > 0 && baseline > 0) {
            std::printf("lookup speed relative to a hash map of folded names: %.2f\n",
                        baseline / ours);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "dfile_bench: cannot make the archive\n");
        return 1;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_summary();
    // Removed only after the run, because each benchmark opens bench.dat again.
    plat_test_remove_tree(g_dir.c_str());
    benchmark::Shutdown();
    return 0;
}
