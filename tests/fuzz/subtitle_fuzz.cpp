// Feeds arbitrary bytes to the movie glue as a movie's subtitle file, then
// plays a short movie with subtitles in a window smaller than the screen, at
// the screen's bottom edge, so that every frame's subtitles are drawn (or
// left out) where the band falls. Nothing may be written outside the window.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "int/movie.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/debug.h"
#include "plib/zeb/win.h"
#include "tests/fuzz/fuzz_files.h"
#include "tools/lib/mvewriter.h"
#include "tests/fuzz/fuzz_ui.h"

namespace {

std::string g_folder;
std::string g_movie;
std::string g_subtitles;

const char* subtitle_name(const char*) { return g_subtitles.c_str(); }

// Eight frames of 64 x 48, one colour each.
std::vector<uint8_t> movie() {
    MveMovieDesc desc;
    desc.width_blocks = 8;
    desc.height_blocks = 6;
    for (int i = 0; i < 8; ++i) {
        MveMovieFrame f;
        f.pixels.assign(64 * 48, uint8_t(10 + i));
        desc.frames.push_back(f);
    }
    std::vector<uint8_t> out;
    std::string error;
    if (mvewriter_build_movie(desc, &out, nullptr, &error) != 0) std::abort();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_folder = fuzz_start_ui_world("subtitle fuzz");
    initMovie();
    g_movie = g_folder + "/cut.mve";
    g_subtitles = g_folder + "/cut.sve";
    std::vector<uint8_t> bytes = movie();
    plat_test_write_file(g_movie.c_str(), bytes.data(), bytes.size());
    movieSetSubtitleFunc(subtitle_name);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (plat_test_write_file(g_subtitles.c_str(), data, size) != 0) return 0;
    // Its top row varies with the input's first byte, down to the screen's
    // last rows.
    int top = size > 0 ? 300 + data[0] % 160 : 300;
    int window = win_add(100, top, 200, 480 - top, 3, 0);
    if (window == -1) return 0;
    setMovieFlags(kMovieSubtitles);
    if (playMovieRect(window, g_movie.c_str(), 0, 0, 64, std::min(48, 480 - top)) == 0) {
        for (int i = 0; i < 20 && isMoviePlaying() != 0; ++i) updateMovie(0);
    }
    stopMovie();
    updateMovie(0);
    win_remove(window);
    return 0;
}
