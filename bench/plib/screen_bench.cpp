// Showing 640x480 8-bit frames on the display (headless with the dummy
// driver), each against one memcpy of the frame's bytes and against the best
// present path of SDL2 ports of 8-bit games (a streaming texture in the
// host's 32-bit format, a palette look-up loop, copy and present):
// - a whole new frame: the full-screen blit into the primary surface and the
//   program's next poll, which presents it (the palette conversion into the
//   window's texture and its upload), beside the SDL port's path for the
//   same frame;
// - a typical frame of the window system: ten overlapping windows refreshed,
//   the cursor moved once, then the next poll; with the presents per frame;
// - a present after a one-pixel change (only the changed row is converted)
//   and after a whole-palette change (every row again).
// The test clock lets every poll present, so that each time is that of a
// shown frame. Prints each as a multiple of the memcpy's time and of the SDL
// port's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/times_reporter.h"
#include "bench/window_grid.h"
#include "platform/ddraw.h"
#include "platform/plat_test.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/screen.h"
#include "plib/zeb/win.h"
#include "plib/zeb/winmain.h"
#include "tools/lib/fonfont.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr size_t kBytes = static_cast<size_t>(kWidth) * kHeight;

struct Frames {
    std::vector<unsigned char> src;
    std::vector<unsigned char> other;  // differs from src in every pixel
    std::vector<unsigned char> dst;
    uint32_t palette[256];  // 0x00RRGGBB
    Frames() : src(kBytes), other(kBytes), dst(kBytes) {
        for (size_t i = 0; i < kBytes; ++i) {
            src[i] = static_cast<unsigned char>(i * 31 + i / 640);
            other[i] = static_cast<unsigned char>(src[i] + 1);
        }
        for (uint32_t i = 0; i < 256; ++i) palette[i] = (i * 0x030507u) & 0xFFFFFF;
    }
};

Frames& frames() {
    static Frames f;
    return f;
}

// The window system up in a folder of its own (its font, its mutex's lock
// file), removed at the end.
std::string g_folder;
std::vector<int> g_grid;
bool g_system_tried = false;
bool g_system_up = false;

bool system_up() {
    if (g_system_tried) return g_system_up;
    g_system_tried = true;
    g_folder = plat_test_enter_fresh_dir();
    plat_test_set_env("XDG_RUNTIME_DIR", g_folder.c_str());
    plat_test_set_clock(100000);
    if (!window_grid_up("screen_bench", &g_grid)) return false;
    mouse_show_cursor();
    input_get_event();
    g_system_up = true;
    return true;
}

void system_down() {
    if (g_system_up) win_exit();
    if (!g_folder.empty()) plat_test_remove_tree(g_folder.c_str());
}

// The program's next hand-back to the system, where the display presents.
void hand_back() {
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

void BM_Memcpy(benchmark::State& state) {
    Frames& f = frames();
    for (auto _ : state) {
        std::memcpy(f.dst.data(), f.src.data(), kBytes);
        benchmark::DoNotOptimize(f.dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

// The SDL port's path: every frame differs from the one before in every pixel.
void BM_SdlPortNewFrame(benchmark::State& state) {
    Frames& f = frames();
    bool flip = false;
    for (auto _ : state) {
        const unsigned char* frame = flip ? f.other.data() : f.src.data();
        flip = !flip;
        if (plat_test_port_present(frame, kWidth, kHeight, kWidth, f.palette) != 0) {
            state.SkipWithError("no SDL texture");
            break;
        }
    }
    plat_test_port_close();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

// The same frames through the screen blit and the next poll.
void BM_PresentNewFrame(benchmark::State& state) {
    if (!system_up()) {
        state.SkipWithError("no window system");
        return;
    }
    Frames& f = frames();
    bool flip = false;
    for (auto _ : state) {
        const unsigned char* frame = flip ? f.other.data() : f.src.data();
        flip = !flip;
        screen_blit_fn(frame, kWidth, kHeight, 0, 0, kWidth, kHeight, 0, 0);
        hand_back();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

// Ten overlapping windows refreshed, the cursor moved once and the next poll.
void BM_TypicalFrame(benchmark::State& state) {
    if (!system_up()) {
        state.SkipWithError("no window system");
        return;
    }
    win_refresh_screen_rect(&screen_rect);
    hand_back();
    int presents = plat_test_present_count();
    int step = 1;
    for (auto _ : state) {
        for (int id : g_grid) win_refresh(id);
        mouse_update(step, 0, 0);
        step = -step;
        input_get_event();
    }
    state.counters["presents_per_frame"] =
        double(plat_test_present_count() - presents) / double(state.iterations());
}

// Lock and unlock of the primary surface after one pixel changed.
void BM_PresentOnePixelChange(benchmark::State& state) {
    if (!system_up()) {
        state.SkipWithError("no window system");
        return;
    }
    screen_blit_fn(frames().src.data(), kWidth, kHeight, 0, 0, kWidth, kHeight, 0, 0);
    hand_back();
    unsigned char n = 0;
    for (auto _ : state) {
        DDSURFACEDESC desc = {};
        desc.dwSize = sizeof desc;
        if (screen_primary_surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) {
            state.SkipWithError("lock failed");
            break;
        }
        static_cast<unsigned char*>(desc.lpSurface)[240 * desc.lPitch + 320] = n++;
        screen_primary_surface->Unlock(nullptr);
        hand_back();
    }
}

void BM_PaletteChange(benchmark::State& state) {
    if (!system_up()) {
        state.SkipWithError("no window system");
        return;
    }
    unsigned char palette[768];
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 768; ++i) palette[i] = static_cast<unsigned char>((i + n) & 63);
        ++n;
        screen_set_palette(palette);
        hand_back();
    }
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_SdlPortNewFrame);
BENCHMARK(BM_PresentNewFrame);
BENCHMARK(BM_TypicalFrame);
BENCHMARK(BM_PresentOnePixelChange);
BENCHMARK(BM_PaletteChange);

// Keeps each run's time per iteration so the multiples can be printed at the end.
class RatioReporter : public TimesReporter {
 public:
    void print_ratios() const {
        const auto base = all_seconds().find("BM_Memcpy");
        const auto peer = all_seconds().find("BM_SdlPortNewFrame");
        if (base == all_seconds().end() || base->second <= 0) return;
        std::printf("\ntime as a multiple of one memcpy of %zu bytes", kBytes);
        if (peer != all_seconds().end() && peer->second > 0) {
            std::printf(" and of the SDL port's new frame (target for a new frame: 0.5)");
        }
        std::printf(":\n");
        for (const auto& [name, time] : all_seconds()) {
            if (name == base->first) continue;
            std::printf("  %-26s %6.1f", name.c_str(), time / base->second);
            if (peer != all_seconds().end() && peer->second > 0) {
                std::printf("  %5.2f", time / peer->second);
            }
            std::printf("\n");
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) plat_test_set_env("SDL_VIDEODRIVER", "dummy");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    system_down();
    benchmark::Shutdown();
    return 0;
}
