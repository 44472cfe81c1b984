// Feeds arbitrary bytes to the movie palette effects: the first twelve pick
// the palette ranges and frames sent, the rest is the movie's effect file.
// Each input starts the effects, sends palettes over ranges inside and
// outside the palette and steps frames through them, then stops.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/gconfig.h"
#include "game/moviefx.h"
#include "game/palette.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/debug.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_ui.h"

namespace {

std::string g_folder;

int32_t word(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_folder = fuzz_start_ui_world("moviefx fuzz");
    char name[] = "dunmarl2";
    char* argv[] = {name};
    if (gameconfig_init(0, 1, argv) != 1) std::abort();
    palette_init();
    if (moviefx_init() != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 12) return 0;
    const std::string cfg = g_folder + "/cut.cfg";
    if (plat_test_write_file(cfg.c_str(), data + 12, size - 12) != 0) return 0;
    moviefx_start((g_folder + "/cut.mve").c_str());
    std::vector<uint8_t> rgb(768 * 2);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t((i * 7 + data[0]) & 63);
    // A range from the input, kept to what the glue can send: entries of a
    // 256-entry palette from a first entry on, its triples in rgb.
    int first = data[1] % 256;
    int last = first + data[2] % (256 - first);
    moviefx_on_palette(rgb.data(), first, last);
    moviefx_on_palette(rgb.data(), first, first - 1 - data[3] % 3);
    int32_t frame = word(data + 4);
    int32_t count = data[8] % 40;
    for (int32_t i = 0; i < count; ++i) {
        moviefx_on_frame(int32_t(uint32_t(frame) + uint32_t(i) * (data[9] % 5)));
        if (i == data[10] % 40) moviefx_on_palette(rgb.data() + 3, 1, 255);
    }
    moviefx_stop();
    return 0;
}
