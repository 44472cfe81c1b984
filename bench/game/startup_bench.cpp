// The game's start-up on the sample set, headless (the stand-in's dummy
// drivers): game init, then the main menu created and shown without a fade,
// against the window system's own start (win_init with its fonts, then
// win_exit) in the same run. The splash screen is left out: an empty file of
// each splash number in the patch folder is found first and is too short to
// draw.
//
// The start-up includes the fade calibration, a fade of fixed steps timed
// once so that every later fade takes about 700 ms; it is timed on its own
// too, with the step count it chose.
//
// Also the process's peak resident memory, read through the platform at the
// main menu and again after a new game's map is loaded, in that order and
// before anything else runs, so that neither figure carries an earlier peak.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/times_reporter.h"
#include "game/game.h"
#include "game/main.h"
#include "game/mainmenu.h"
#include "game/map.h"
#include "game/palette.h"
#include "platform/plat_file.h"
#include "platform/plat_mem.h"
#include "platform/plat_test.h"
#include "plib/debug.h"
#include "plib/screen.h"
#include "plib/zeb/win.h"
#include "plib/zeb/winmain.h"

namespace {

constexpr double kMB = 1e6;
constexpr double kStartupAimMs = 150;
constexpr double kPeakAimMB = 48;

// The folder the benchmark plays in, removed at the end.
std::string g_folder;
bool g_ready = false;
int g_instance_tag;

double g_peak_menu_mb = 0;
double g_peak_map_mb = 0;
// The longest calibration measured (ms), the most steps one chose, and the
// share of calibrations that measured any time at all; -1: none ran.
int g_calibration_ms = -1;
int g_fade_steps = -1;
double g_calibration_ticked = -1;

// The calibration's own report, caught from the debug printer.
std::string g_debug_text;
int catch_debug(const char* text) {
    if (g_debug_text.size() < 65536) g_debug_text += text;
    return 0;
}

bool copy_file(const std::string& from, const std::string& to) {
    PlatFile* in = plat_fopen(from.c_str(), "rb");
    if (in == nullptr) return false;
    PlatFile* out = plat_fopen(to.c_str(), "wb");
    bool ok = out != nullptr;
    // In pieces: a whole archive read at once would count in the peak.
    std::vector<unsigned char> piece(64 * 1024);
    while (ok) {
        const size_t got = plat_fread(piece.data(), 1, piece.size(), in);
        if (got == 0) break;
        ok = plat_fwrite(piece.data(), 1, got, out) == got;
    }
    ok = ok && plat_ferror(in) == 0;
    if (out != nullptr && plat_fclose(out) != 0) ok = false;
    plat_fclose(in);
    return ok;
}

// The built sample set copied into a fresh working folder (the program
// writes its configuration and patch folder beside its data).
bool copy_sample_set() {
    const std::string source = std::string(DUNMARL2_SAMPLE_DIR) + "/";
    PlatFindData found;
    const intptr_t scan = plat_findfirst((source + "*").c_str(), &found);
    if (scan == -1) return false;
    bool ok = true;
    int copied = 0;
    do {
        if ((found.attrib & kPlatAttrDirectory) != 0) continue;
        ok = copy_file(source + found.name, found.name);
        copied += ok ? 1 : 0;
    } while (ok && plat_findnext(scan, &found) == 0);
    plat_findclose(scan);
    return ok && copied > 0;
}

// A splash screen of every number, each too short to draw: found before the
// archive's, so start-up shows none and fades nothing.
bool hide_splash_screens() {
    const char* const folders[] = {"data", "data/art", "data/art/splash"};
    for (const char* folder : folders) plat_mkdir(folder);
    for (int n = 0; n < 10; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "data/art/splash/splash%d.rix", n);
        PlatFile* file = plat_fopen(name, "wb");
        if (file == nullptr) return false;
        plat_fclose(file);
    }
    return true;
}

bool folder_up() {
    static bool tried = false;
    if (tried) return g_ready;
    tried = true;
    g_folder = plat_test_enter_fresh_dir();
    plat_test_set_mutex_namespace("startup_bench");
    if (!copy_sample_set() || !hide_splash_screens()) return false;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(&g_instance_tag);
    if (winmain_register_class(instance) == 0 || winmain_load_directx() != 1) return false;
    winmain_instance = instance;
    winmain_active = 1;
    g_ready = true;
    return true;
}

bool folder_up_or_skip(benchmark::State& state) {
    if (folder_up()) return true;
    state.SkipWithError("no sample set");
    return false;
}

// The window system's start as the game makes it, with the game's title.
bool window_system_up() {
    win_set_title("DUNMARL II");
    return win_init(screen_mode_640x480, screen_directdraw_exit, 0) == 0;
}

bool boot_to_menu() {
    char program[] = "dunmarl2";
    char* argv[] = {program};
    // The way out is safe after a start that stopped part-way.
    if (game_init("DUNMARL II", 0, 0, 0, 1, argv) != 0 || main_menu_create() != 0) {
        game_exit();
        return false;
    }
    main_menu_show(0);
    return true;
}

void leave_menu() {
    main_menu_destroy();
    game_exit();
}

// First of all: both peaks in one process, at the menu and with the map.
void BM_PeakResidentMemory(benchmark::State& state) {
    if (!folder_up_or_skip(state)) return;
    for (auto _ : state) {
        if (!boot_to_menu()) {
            state.SkipWithError("the game did not start");
            return;
        }
        g_peak_menu_mb = double(plat_mem_peak_resident()) / kMB;
        main_menu_hide(0);
        main_menu_destroy();
        if (main_load_new_map("artemple.map") != 0) {
            state.SkipWithError("the sample map did not load");
            game_exit();
            return;
        }
        g_peak_map_mb = double(plat_mem_peak_resident()) / kMB;
        map_exit();
        game_exit();
    }
    state.counters["menu_MB"] = g_peak_menu_mb;
    state.counters["map_MB"] = g_peak_map_mb;
}

// The baseline: the window system's start with its fonts, and its end.
void BM_WindowSystemStart(benchmark::State& state) {
    if (!folder_up_or_skip(state)) return;
    for (auto _ : state) {
        if (!window_system_up()) {
            state.SkipWithError("no window system");
            return;
        }
        win_exit();
    }
}

// Game init to the shown menu; the way out is not timed.
void BM_StartupToMenu(benchmark::State& state) {
    if (!folder_up_or_skip(state)) return;
    for (auto _ : state) {
        if (!boot_to_menu()) {
            state.SkipWithError("the game did not start");
            return;
        }
        state.PauseTiming();
        leave_menu();
        state.ResumeTiming();
    }
}

// The calibration fade alone, over a started window system; its counters
// are the time it measured and the steps it gave every later fade.
void BM_FadeCalibration(benchmark::State& state) {
    if (!folder_up_or_skip(state)) return;
    if (!window_system_up()) {
        state.SkipWithError("no window system");
        return;
    }
    // The clock counts whole milliseconds, so a calibration shorter than one
    // reads 0 or 1 by where it falls between ticks: keep the spread.
    int64_t runs = 0;
    int64_t ticked = 0;
    unsigned int longest = 0;
    int most_steps = 0;
    for (auto _ : state) {
        g_debug_text.clear();
        palette_init();
        state.PauseTiming();
        unsigned int measured = 0;
        int steps = 0;
        const size_t at = g_debug_text.rfind("Fade time is ");
        if (at != std::string::npos &&
            std::sscanf(g_debug_text.c_str() + at, "Fade time is %u\nFade steps are %d", &measured,
                        &steps) == 2) {
            ++runs;
            ticked += measured > 0 ? 1 : 0;
            longest = std::max(longest, measured);
            most_steps = std::max(most_steps, steps);
        }
        state.ResumeTiming();
    }
    win_exit();
    g_calibration_ms = int(longest);
    g_fade_steps = most_steps;
    g_calibration_ticked = runs > 0 ? double(ticked) / double(runs) : 0;
    state.counters["longest_ms"] = longest;
    state.counters["most_steps"] = most_steps;
    state.counters["ticked"] = g_calibration_ticked;
}

BENCHMARK(BM_PeakResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WindowSystemStart)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_StartupToMenu)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FadeCalibration)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A benchmark's time by its function name (the reporter keeps full names,
// with their options).
double seconds_of(const TimesReporter& reporter, const std::string& function) {
    for (const auto& [name, seconds] : reporter.all_seconds()) {
        if (name == function || name.rfind(function + "/", 0) == 0) return seconds;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) plat_test_set_env("SDL_VIDEODRIVER", "dummy");
    if (std::getenv("SDL_AUDIODRIVER") == nullptr) plat_test_set_env("SDL_AUDIODRIVER", "dummy");
    debug_register_func(catch_debug);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double startup = seconds_of(reporter, "BM_StartupToMenu");
    const double window = seconds_of(reporter, "BM_WindowSystemStart");
    const double calibration = seconds_of(reporter, "BM_FadeCalibration");
    if (startup > 0) {
        std::printf("\nstart-up to the menu      %8.1f ms (aim %.0f ms or less)\n", 1e3 * startup,
                    kStartupAimMs);
        if (window > 0)
            std::printf("  window system's start   %8.1f ms; start-up takes %.1f times as long\n",
                        1e3 * window, startup / window);
    }
    if (calibration > 0) {
        std::printf("fade calibration          %8.3f ms; it measured at most %d ms (any time in "
                    "%.0f%% of runs) and gave each fade at most %d steps (0 when it measured none)\n",
                    1e3 * calibration, g_calibration_ms, 100 * g_calibration_ticked, g_fade_steps);
    }
    if (g_peak_map_mb > 0) {
        std::printf("peak resident memory: %.1f MB at the menu, %.1f MB with the map (aim %.0f "
                    "MB or less; 1 MB = 10^6 bytes)\n",
                    g_peak_menu_mb, g_peak_map_mb, kPeakAimMB);
    }
    benchmark::Shutdown();
    if (!g_folder.empty()) plat_test_remove_tree(g_folder.c_str());
    return 0;
}
