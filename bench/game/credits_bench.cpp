// The credits screen's frames on the real window system, against their
// natural baseline: memmove of the 640 x 480 text layer plus memcpy of both
// layers. An empty file scrolls 480 frames; the frozen clock is stepped by
// the frame time at every read, so the screen's frame waits end at once and
// what is timed is the frames' work. Prints the ratio at the end; nothing
// fails on a number.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/ratio_reporter.h"
#include "game/credits.h"
#include "game/gconfig.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/screen.h"
#include "plib/zeb/win.h"
#include "plib/zeb/winmain.h"
#include "tools/lib/fonfont.h"

namespace {

constexpr int kFrames = 480;
constexpr size_t kScreen = 640 * 480;

bool set_up() {
    static int instance_tag;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(&instance_tag);
    plat_test_enter_fresh_dir();
    if (fonfont_write_file("font0.fon", fonfont_from_design(128, 1)) != 0) return false;
    if (winmain_register_class(instance) == 0 || winmain_load_directx() != 1) return false;
    winmain_instance = instance;
    winmain_active = 1;
    win_set_title("credits bench");
    if (win_init(screen_mode_640x480, screen_directdraw_exit, 0) != 0) return false;
    char name[] = "dunmarl2";
    char* argv[] = {name};
    if (gameconfig_init(0, 1, argv) != 1) return false;
    plat_mkdir("text");
    plat_mkdir("text/english");
    FILE* file = std::fopen("text/english/credits.txt", "wb");
    if (file == nullptr) return false;
    std::fclose(file);
    plat_test_set_clock(100000);
    plat_test_step_clock(38);
    return true;
}

void BM_CreditsFrames(benchmark::State& state) {
    for (auto _ : state) credits_scroll("credits.txt", -1, 0);
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

void BM_MemmoveAndCopies(benchmark::State& state) {
    std::vector<unsigned char> layer(kScreen, 1), background(kScreen, 2), screen(kScreen);
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i) {
            std::memmove(layer.data(), layer.data() + 640, kScreen - 640);
            std::memcpy(screen.data(), background.data(), kScreen);
            std::memcpy(screen.data(), layer.data(), kScreen);
            benchmark::DoNotOptimize(screen.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

BENCHMARK(BM_CreditsFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemmoveAndCopies)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "credits_bench: cannot start the window system\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_CreditsFrames", "BM_MemmoveAndCopies", 0.5);
    win_exit();
    benchmark::Shutdown();
    return 0;
}
