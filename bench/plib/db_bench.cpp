// Reading through the file API against the natural baselines: an 8 MiB
// compressed archive entry read with db_fread in 64 KiB blocks against zlib's
// uncompress of the same stream in memory, and db_fgetc over a 1 MiB stored
// entry against stdio getc over the same bytes in a plain file. Prints the
// throughput ratios at the end; nothing fails on a number.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "tools/lib/datpack.h"

namespace {

const size_t kBigSize = 8u << 20;
const size_t kSmallSize = 1u << 20;
const size_t kBlock = 64u << 10;

std::vector<uint8_t> g_stream;  // the big entry's zlib stream
std::string g_plain_host;       // host path of the plain copy of the small entry
std::string g_dir;              // the scratch folder, removed at the end

// Text-like bytes: words from a small vocabulary in a pseudo-random order, so
// that deflate finds matches but not one long run.
std::vector<uint8_t> make_data(size_t size) {
    static const char* const words[] = {"the ", "hex ",   "map ",   "critter ", "script ",
                                        "art ", "frame ", "sound ", "tile ",    "object "};
    std::vector<uint8_t> out;
    out.reserve(size);
    uint32_t x = 12345;
    while (out.size() < size) {
        x = x * 1103515245u + 12345u;
        const char* w = words[(x >> 16) % 10];
        for (const char* c = w; *c && out.size() < size; ++c) out.push_back(uint8_t(*c));
        if (((x >> 8) & 31) == 0 && out.size() < size) out.push_back(uint8_t(x >> 24));
    }
    return out;
}

bool set_up() {
    std::string dir = g_dir = plat_test_enter_fresh_dir();
    std::vector<uint8_t> big = make_data(kBigSize);
    std::vector<uint8_t> small = make_data(kSmallSize);
    DatPackEntry packed = datpack_deflated("big.bin", big);
    g_stream = packed.bytes;
    if (datpack_write_file("bench.dat", {packed, datpack_stored("small.bin", small)}) != 0)
        return false;
    g_plain_host = dir + "/plain.bin";
    if (plat_test_write_file(g_plain_host.c_str(), small.data(), small.size()) != 0) return false;
    return db_init("bench.dat", nullptr, nullptr, 0) == 0;
}

void BM_DbFreadCompressed(benchmark::State& state) {
    std::vector<uint8_t> block(kBlock);
    for (auto _ : state) {
        XFile* f = db_fopen("big.bin", "rb");
        size_t total = 0;
        size_t n;
        while ((n = db_fread(block.data(), 1, block.size(), f)) > 0) total += n;
        db_fclose(f);
        if (total != kBigSize) state.SkipWithError("short read");
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigSize));
}

void BM_ZlibUncompress(benchmark::State& state) {
    std::vector<uint8_t> out(kBigSize);
    for (auto _ : state) {
        uLongf len = out.size();
        if (uncompress(out.data(), &len, g_stream.data(), g_stream.size()) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigSize));
}

void BM_DbFgetcStored(benchmark::State& state) {
    for (auto _ : state) {
        XFile* f = db_fopen("small.bin", "rb");
        uint32_t sum = 0;
        int c;
        while ((c = db_fgetc(f)) != -1) sum += uint32_t(c);
        db_fclose(f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSmallSize));
}

void BM_StdioGetc(benchmark::State& state) {
    for (auto _ : state) {
        FILE* fp = std::fopen(g_plain_host.c_str(), "rb");
        uint32_t sum = 0;
        int c;
        while ((c = std::getc(fp)) != EOF) sum += uint32_t(c);
        std::fclose(fp);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSmallSize));
}

BENCHMARK(BM_DbFreadCompressed)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_DbFgetcStored)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_StdioGetc)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "db_bench: cannot make the archive\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_DbFreadCompressed", "BM_ZlibUncompress", 0.9);
    reporter.print_ratio("BM_DbFgetcStored", "BM_StdioGetc", 0.5);
    db_exit();
    plat_test_remove_tree(g_dir.c_str());
    benchmark::Shutdown();
    return reporter.status();
}
