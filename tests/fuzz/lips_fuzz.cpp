// Feeds arbitrary bytes to the lip sync as a speech's .LIP file, then follows
// the speech through positions that advance each step, drawing the mouth
// frame each reported phoneme gives into a strip of nine frames: the frame
// must be one of them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/lips.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/debug.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

std::string g_folder;
char g_start[kPlatMaxPath * 4];
unsigned char g_strip[9 * 4];

int quiet(const char*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (plat_getcwd(g_start, sizeof g_start) == nullptr) std::abort();
    g_folder = fuzz_temporary_folder();
    debug_register_func(quiet);
    const std::string dir = g_folder + "/sound";
    plat_mkdir(dir.c_str());
    plat_mkdir((dir + "/speech").c_str());
    plat_mkdir((dir + "/speech/fuzz").c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = g_folder + "/sound/speech/fuzz/f.lip";
    if (plat_test_write_file(path.c_str(), data, size) != 0) return 0;
    if (plat_chdir(g_folder.c_str()) != 0) return 0;
    if (lips_load_file("f", "fuzz") == 0) {
        lips_set_speaking();
        // Positions from the input's first bytes' steps, up past the end.
        const int step = size > 0 ? 1 + data[0] * 37 : 100;
        for (int i = 0, t = 0; i < 64; ++i, t += step) {
            lips_step_to(t);
            int phoneme = 0;
            if (lips_take_report(&phoneme) == 1) {
                const int frame = lips_mouth_frame(phoneme);
                if (frame < 0 || frame > 8) std::abort();
                g_strip[frame * 4] = uint8_t(phoneme);
            }
        }
    }
    lips_load_file("none", "none");
    plat_chdir(g_start);
    return 0;
}
