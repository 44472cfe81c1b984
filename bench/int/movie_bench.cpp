// The movie glue against its baselines, side by side in one run:
// - a buffered frame of 640 x 480 shown into a window, widened from 480
//   pixels and unscaled, against a memcpy of the same 640 x 480 bytes (the
//   frames keep every block, so the step itself costs next to nothing);
// - a whole movie played through the glue (playMovie, then updateMovie until
//   it closes) against StepMovie alone on the same file;
// - a fade step of the palette effects against setting a ready palette.
// Prints each ratio of speeds with its aim.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "game/gconfig.h"
#include "game/moviefx.h"
#include "game/palette.h"
#include "int/movie.h"
#include "movie/movielib.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/debug.h"
#include "plib/zeb/win.h"
#include "tools/lib/hostfile.h"
#include "tools/lib/mvewriter.h"
#include "tools/lib/uiworld.h"

namespace {

// Measures the movie player and the palette fades on files it makes itself in a fresh folder. The
// first benchmark to call set_up starts the headless window system, opens one window and writes
// the movies. play drives a movie through the glue, while the StepMovie baseline puts its own
// read, show and palette functions into the movie library and calls initMovie again after its
// loop. Movie and memcpy benchmarks handle kFrames frames in an iteration, so their times compare
// directly.
constexpr int kFrames = 30;
int g_window = -1;
std::string g_folder;

int quiet(const char*) { return 0; }

std::string path(const char* name) { return g_folder + "/" + name; }

// Frames of one picture: the first painted, the others keep every block.
std::vector<uint8_t> still_movie(int width, int height) {
    MveWriter w;
    mvewriter_init(&w);
    mvewriter_begin_chunk(&w);
    // The size is given in blocks of 8 pixels: 640 x 480 becomes 80 x 60.
    mvewriter_video_setup(&w, uint16_t(width / 8), uint16_t(height / 8));
    mvewriter_end_chunk(&w);
    std::vector<uint8_t> picture(size_t(width) * height);
    // A colour a block, so that the first frame fits one chunk.
    for (int y = 0; y < height; ++y) {
        // The pixel at x = 17, y = 9 lies in block (2, 1) and gets colour 3.
        for (int x = 0; x < width; ++x) picture[size_t(y * width + x)] = uint8_t((x / 8 + y / 8) % 200);
    }
    for (int f = 0; f < kFrames; ++f) {
        mvewriter_begin_chunk(&w);
        mvewriter_coded_frame(&w, picture);
        mvewriter_show_frame(&w, 0, 0);
        mvewriter_end_chunk(&w);
    }
    mvewriter_end_movie(&w);
    if (w.failed) std::abort();
    return w.bytes;
}

bool set_up() {
    if (!g_folder.empty()) return true;
    // SDL reads these variables when it starts, so they must be set before uiworld_start.
    plat_test_set_env("SDL_VIDEODRIVER", "dummy");
    plat_test_set_env("SDL_AUDIODRIVER", "dummy");
    char start[kPlatMaxPath * 4];
    // Entering the fresh folder changes the current one, so the starting folder is kept here and
    // restored before gameconfig_init runs.
    if (plat_getcwd(start, sizeof start) == nullptr) return false;
    g_folder = plat_test_enter_fresh_dir();
    debug_register_func(quiet);
    plat_test_set_mutex_namespace(g_folder.c_str());
    if (!uiworld_start("movie bench")) return false;
    plat_chdir(start);
    // argv takes writable strings, so the name is an array and not a literal.
    char name[] = "dunmarl2";
    char* argv[] = {name};
    if (gameconfig_init(0, 1, argv) != 1) return false;
    palette_init();
    if (moviefx_init() != 0) return false;
    initMovie();
    g_window = win_add(0, 0, 640, 480, 0, 0);
    MvePatternOptions o;
    o.frames = kFrames;
    o.fps = 0;
    std::vector<uint8_t> pattern;
    std::string error;
    if (mvewriter_pattern_movie(o, &pattern, nullptr, &error) != 0) return false;
    return g_window != -1 && hostfile_write(path("wide.mve").c_str(), still_movie(480, 480)) &&
           hostfile_write(path("full.mve").c_str(), still_movie(640, 480)) &&
           hostfile_write(path("pattern.mve").c_str(), pattern);
}

// Frames shown per iteration: the movie's frames.
void play(const char* name, int flags, benchmark::State& state) {
    const std::string file = path(name);
    for (auto _ : state) {
        setMovieFlags(flags);
        // playMovie only starts the movie; the loop below steps it until it closes, so opening,
        // frames and closing all fall within the timed part.
        if (playMovie(g_window, file.c_str()) != 0) {
            state.SkipWithError("the movie did not start");
            return;
        }
        while (isMoviePlaying() != 0) updateMovie(0);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

void BM_ShowWidenedFrame(benchmark::State& state) {
    if (!set_up()) return state.SkipWithError("no window system");
    play("wide.mve", kMovieScaled, state);
}

void BM_ShowUnscaledFrame(benchmark::State& state) {
    if (!set_up()) return state.SkipWithError("no window system");
    play("full.mve", 0, state);
}

void BM_MemcpyFrame(benchmark::State& state) {
    // One iteration copies 30 frames of 307200 bytes, as many as a still movie shows. Both buffers
    // are allocated before the timing starts.
    std::vector<uint8_t> from(640 * 480, 3), to(640 * 480);
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            std::memcpy(to.data(), from.data(), to.size());
            benchmark::DoNotOptimize(to.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

void BM_GlueWholeMovie(benchmark::State& state) {
    if (!set_up()) return state.SkipWithError("no window system");
    play("pattern.mve", 0, state);
}

struct Memory {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};
// Gives the whole request or nothing: with 10 bytes left, a request for 16 returns 0 and leaves
// pos where it was. Comparing against the bytes left avoids a sum of pos and count that could
// overflow.
int read_memory(void* file, void* buffer, uint32_t count) {
    Memory* m = static_cast<Memory*>(file);
    if (m->bytes.size() - m->pos < count) return 0;
    std::memcpy(buffer, m->bytes.data() + m->pos, count);
    m->pos += count;
    return 1;
}
// These two stand in for display and palette changes, so that the baseline counts the stepping
// alone.
void show_nothing(DirectDrawSurface*, int, int, int, int, int, int, int, int) {}
void palette_nothing(const uint8_t*, int, int) {}

void BM_StepMovieAlone(benchmark::State& state) {
    if (!set_up()) return state.SkipWithError("no window system");
    Memory m;
    if (!hostfile_read(path("pattern.mve").c_str(), &m.bytes)) return state.SkipWithError("no file");
    SetReadFunc(read_memory);
    SetShowFrameFunc(show_nothing);
    SetPaletteFunc(palette_nothing);
    for (auto _ : state) {
        m.pos = 0;
        if (PrepMovie(&m, 0, 0, 0) != 0) return state.SkipWithError("not a movie");
        // StepMovie returns 0 as long as the movie goes on; any other value ends the loop, and
        // ReleaseMovie then pairs with PrepMovie before the next start.
        while (StepMovie() == 0) {
        }
        ReleaseMovie();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
    initMovie();  // the glue's own functions back
}

void BM_FadeStep(benchmark::State& state) {
    if (!set_up()) return state.SkipWithError("no window system");
    // One effect, starting at frame 1, fades in over a million steps, so the loop can run long
    // without leaving the fade.
    const std::string cfg =
        "[info]\ntotal_effects=1\neffect_frames=1\n[1]\nfade_type=in\nfade_color=0,0,0\n"
        "fade_steps=1000000\n";
    hostfile_write(path("fade.cfg").c_str(), std::vector<uint8_t>(cfg.begin(), cfg.end()));
    if (moviefx_start(path("fade.mve").c_str()) != 0) return state.SkipWithError("no effect");
    int frame = 1;
    // The frame passed runs from 2 to 999999 and then from 1 again: a counter of 999998 gives
    // 999999, and 999999 gives 1. That keeps it below the fade's million steps.
    for (auto _ : state) benchmark::DoNotOptimize(moviefx_on_frame(frame++ % 999999 + 1));
    moviefx_stop();
}

void BM_PaletteSetTo(benchmark::State& state) {
    if (!set_up()) return state.SkipWithError("no window system");
    std::vector<uint8_t> ready(768, 21);
    for (auto _ : state) palette_set_to(ready.data());
}

BENCHMARK(BM_ShowWidenedFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowUnscaledFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlueWholeMovie)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepMovieAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FadeStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaletteSetTo)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_ShowWidenedFrame", "BM_MemcpyFrame", 0.5);
    reporter.print_ratio("BM_ShowUnscaledFrame", "BM_MemcpyFrame", 0.5);
    // An aim of 1 / 1.2 lets the glue take 1.2 times as long as StepMovie alone; the 1 / 1.5 below
    // lets a fade step take 1.5 times as long as setting a palette.
    reporter.print_ratio("BM_GlueWholeMovie", "BM_StepMovieAlone", 1 / 1.2);
    reporter.print_ratio("BM_FadeStep", "BM_PaletteSetTo", 1 / 1.5);
    benchmark::Shutdown();
    return reporter.status();
}
