// loadPCX of a 640x480 picture (runs and single bytes, as a game picture has
// them) against a stdio getc loop over the same file. Prints the speed ratio
// at the end; nothing fails on a number.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "bench/ratio_reporter.h"
#include "int/memdbg.h"
#include "int/pcx.h"
#include "platform/plat_test.h"
#include "tools/lib/pcxfile.h"

namespace {

std::string g_dir;
std::string g_path;

bool set_up() {
    g_dir = plat_test_enter_fresh_dir();
    g_path = g_dir + "/picture.pcx";
    PcxDesc image;
    image.width = 640;
    image.height = 480;
    image.pixels.resize(size_t(640) * 480);
    // Bands of one colour with detail between them.
    uint32_t x = 12345;
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        x = x * 1103515245u + 12345u;
        image.pixels[i] = (i / 40) % 3 == 0 ? uint8_t(x >> 24) : uint8_t(i / 640 * 7);
    }
    for (int i = 0; i < 768; ++i) image.palette[size_t(i)] = uint8_t(i);
    return pcxfile_write_file(g_path, image) == 0;
}

void BM_LoadPcx(benchmark::State& state) {
    unsigned char palette[768];
    for (auto _ : state) {
        unsigned width = 0;
        int height = 0;
        unsigned char* pixels = loadPCX(g_path.c_str(), &width, &height, palette);
        if (pixels == nullptr) {
            state.SkipWithError("the picture did not load");
            break;
        }
        benchmark::DoNotOptimize(pixels);
        checkedFree(pixels, __FILE__, __LINE__);
    }
}

void BM_StdioGetc(benchmark::State& state) {
    for (auto _ : state) {
        FILE* fp = std::fopen(g_path.c_str(), "rb");
        uint32_t sum = 0;
        int c;
        while ((c = std::getc(fp)) != EOF) sum += uint32_t(c);
        std::fclose(fp);
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_LoadPcx)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_StdioGetc)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!set_up()) {
        std::fprintf(stderr, "pcx_bench: cannot write the picture\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_LoadPcx", "BM_StdioGetc", 0.5);
    plat_test_remove_tree(g_dir.c_str());
    benchmark::Shutdown();
    return reporter.status();
}
