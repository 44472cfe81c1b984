// Two screens of the end on the real window system, each against its
// natural baseline, printing the ratios at the end; nothing fails on a
// number:
// - the credits' frames against memmove of the 640 x 480 text layer plus
//   memcpy of both layers; an empty file scrolls 480 frames;
// - the panning slide's steps (the palette scaled and set, the 640 x 480
//   view copied out of a 1280-pixel picture and shown) against memcpy of the
//   view's 480 rows of 640 out of the same picture; a pan takes 641 steps.
// The frozen clock is stepped by the frame time at every read, so the
// screens' waits end at once and what is timed is their work.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/ratio_reporter.h"
#include "game/art.h"
#include "game/credits.h"
#include "game/endgame.h"
#include "game/game.h"
#include "game/gconfig.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/screen.h"
#include "plib/zeb/win.h"
#include "plib/zeb/winmain.h"
#include "tools/lib/artlst.h"
#include "tools/lib/datatable.h"
#include "tools/lib/fonfont.h"
#include "tools/lib/frmfile.h"

namespace {

constexpr int kFrames = 480;
constexpr size_t kScreen = 640 * 480;
constexpr int kPanWidth = 1280;
constexpr int kPanSteps = kPanWidth - 640 + 1;
constexpr int kPanArt = 327;
constexpr int kCreditsFrameMs = 38;
constexpr int kPanStepMs = 16;

std::vector<int32_t> g_vars(4, 0);
std::vector<unsigned char> g_pan_pixels;

// The end slides: one pan over a picture of two colours, shown while
// variable 0 is 1.
bool set_up_pan() {
    ArtLstTree tree;
    for (int i = 0; i < 330; ++i) tree.entries[6].push_back("if" + std::to_string(i) + ".frm");
    tree.critters = {{"hmjmps"}};
    if (artlst_write_tree(".", tree) != 0) return false;
    FrmFrameDesc pan = frmfile_solid_frame(kPanWidth, 480, 40);
    for (int y = 0; y < 480; ++y) {
        for (int x = kPanWidth / 2; x < kPanWidth; ++x) pan.pixels[size_t(y) * kPanWidth + x] = 90;
    }
    g_pan_pixels = pan.pixels;
    if (frmfile_write_file(artlst_path(".", 6, "if" + std::to_string(kPanArt) + ".frm"), frmfile_single(pan)) != 0)
        return false;
    if (art_init() != 0) return false;
    plat_mkdir("data");
    if (datatable_write_file("data/endgame.txt", {datatable_row({"0", "1", std::to_string(kPanArt), "pan"})}) != 0)
        return false;
    g_vars[0] = 1;
    game_global_vars = g_vars.data();
    game_global_vars_count = static_cast<int>(g_vars.size());
    return true;
}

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
    return set_up_pan();
}

void BM_CreditsFrames(benchmark::State& state) {
    plat_test_step_clock(kCreditsFrameMs);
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

void BM_PanningSteps(benchmark::State& state) {
    plat_test_step_clock(kPanStepMs);
    for (auto _ : state) endgameShowSlides();
    state.SetItemsProcessed(int64_t(state.iterations()) * kPanSteps);
}

void BM_ViewCopies(benchmark::State& state) {
    std::vector<unsigned char> screen(kScreen);
    for (auto _ : state) {
        for (int x = 0; x < kPanSteps; ++x) {
            for (int y = 0; y < 480; ++y)
                std::memcpy(screen.data() + size_t(y) * 640, g_pan_pixels.data() + size_t(y) * kPanWidth + x, 640);
            benchmark::DoNotOptimize(screen.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPanSteps);
}

BENCHMARK(BM_CreditsFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemmoveAndCopies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanningSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewCopies)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "credits_bench: cannot start the window system or write the end's art\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_CreditsFrames", "BM_MemmoveAndCopies", 0.5);
    reporter.print_ratio("BM_PanningSteps", "BM_ViewCopies", 1 / 1.5);
    art_exit();
    win_exit();
    benchmark::Shutdown();
    return reporter.status();
}
