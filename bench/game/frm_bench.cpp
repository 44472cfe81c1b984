// Loading an FRM of 6 rotations of 8 frames of 64 x 64 pixels with
// art_frm_load, against reading the same file's bytes whole with
// db_read_to_buffer into a buffer of its size. Prints both throughputs and
// their ratio at the end; nothing fails on a number.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/times_reporter.h"
#include "game/frm.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "plib/memory.h"
#include "tools/lib/frmfile.h"

namespace {

// One relative path ties the run together: set_up enters a fresh folder, writes the file there and
// takes its size, and both benchmark loops then read that same file. g_size must be set before
// they run, since it sizes the raw read's buffer and is the byte count behind both throughputs.
const char kPath[] = "walk.frm";
int g_size = 0;
std::string g_dir;

bool set_up() {
    g_dir = plat_test_enter_fresh_dir();
    FrmDesc desc;
    desc.fps = 10;
    for (int r = 0; r < 6; ++r) {
        for (int f = 0; f < 8; ++f) {
            FrmFrameDesc frame = frmfile_solid_frame(64, 64, 0, f - 4, r - 2);
            for (size_t i = 0; i < frame.pixels.size(); ++i) {
                // The modulus keeps values in 0 to 250, and r * 8 + f shifts the pattern for each
                // frame: pixel 40 of rotation 1, frame 2 is (280 + 10) % 251 = 39.
                frame.pixels[i] = uint8_t((i * 7 + size_t(r * 8 + f)) % 251);
            }
            desc.rotations[r].push_back(frame);
        }
    }
    // The size is asked for only once the write has succeeded.
    return frmfile_write_file(kPath, desc) == 0 && db_get_file_size(kPath, &g_size) == 0;
}

void BM_ArtFrmLoad(benchmark::State& state) {
    for (auto _ : state) {
        Art* art = nullptr;
        if (art_frm_load(kPath, &art) != 0) state.SkipWithError("the FRM did not load");
        benchmark::DoNotOptimize(art);
        // The release is inside the timed loop, so the figure covers a load and its free; without
        // it each iteration would leave another art allocated.
        internal_free(art);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * g_size);
}

void BM_DbReadToBuffer(benchmark::State& state) {
    // Allocated once outside the loop, so the baseline times no allocation of its own.
    std::vector<unsigned char> buffer(static_cast<size_t>(g_size));
    for (auto _ : state) {
        if (db_read_to_buffer(kPath, buffer.data()) != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * g_size);
}

BENCHMARK(BM_ArtFrmLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DbReadToBuffer)->Unit(benchmark::kMicrosecond);

class SummaryReporter : public TimesReporter {
 public:
    SummaryReporter() : TimesReporter(kProcessorTime) {}

    double megabytes_per_second(const char* name) const {
        double s = seconds(name);
        // A time of zero or less gives 0, which main takes as no result. MB here is a million
        // bytes: 200000 bytes in 100 us is 2000 MB/s.
        return s > 0 ? double(g_size) / s / 1e6 : 0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "frm_bench: cannot write the FRM\n");
        return 1;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double ours = reporter.megabytes_per_second("BM_ArtFrmLoad");
    double raw = reporter.megabytes_per_second("BM_DbReadToBuffer");
    if (ours > 0 && raw > 0) {
        std::printf(
            "art_frm_load %.1f MB/s   db_read_to_buffer %.1f MB/s   ratio %.3f (%d bytes)\n", ours,
            raw, ours / raw, g_size);
    }
    plat_test_remove_tree(g_dir.c_str());
    benchmark::Shutdown();
    return 0;
}
