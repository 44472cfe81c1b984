#include "tests/support/sample_start.h"

#include "game/gmovie.h"
#include "game/main.h"
#include "platform/plat_test.h"
#include "plib/input.h"

namespace {

bool g_skipped = false;

// Runs at every poll; the movie's own loop reads the key at the poll it was
// posted in and ends.
void skip_movie() {
    if (g_skipped || gmovie_is_playing() == 0) return;
    input_post_event(' ');
    g_skipped = true;
}

}  // namespace

int sample_start_new_map(const char* name) {
    const uint32_t step = plat_test_clock_step();
    if (step == 0) plat_test_step_clock(1);
    g_skipped = false;
    input_add_background_process(skip_movie);
    const int result = main_load_new_map(name);
    input_remove_background_process(skip_movie);
    plat_test_step_clock(step);
    return result;
}

bool sample_start_skipped_movie() { return g_skipped; }
