// Feeds arbitrary bytes to the preferences: as a saved block 17 through
// preferences_load, then as configuration text through
// preferences_read_config. Afterwards every value written to the
// configuration is a number in its range, and the block written back is 80
// bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/gconfig.h"
#include "game/options.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/db.h"

namespace {

std::string g_dir;

void remove_dir() { plat_test_remove_tree(g_dir.c_str()); }

// The work happens on the first input; a filled g_dir makes later calls return at once.
bool set_up() {
    if (!g_dir.empty()) return true;
    char cwd[kPlatMaxPath * 4];
    if (plat_getcwd(cwd, sizeof cwd) == nullptr) return false;
    g_dir = plat_test_enter_fresh_dir();
    // Goes back to the starting folder, since the fuzzer reads its corpus relative to it; files of
    // this test are therefore named through g_dir.
    if (plat_chdir(cwd) != 0) return false;
    std::atexit(remove_dir);
    char name[] = "dunmarl2";
    char* argv[] = {name};
    return db_init(g_dir.c_str(), nullptr, nullptr, 0) == 0 && gameconfig_init(0, 1, argv) == 1;
}

struct Range {
    const char* section;
    const char* key;
    double min;
    double max;
};
// Both ends are allowed. The slack in check matters for brightness: its maximum kept to six
// decimals is 1.179993, about 0.0000003 above the limit here.
const Range kRanges[] = {
    {"preferences", "game_difficulty", 0, 2},   {"preferences", "combat_difficulty", 0, 2},
    {"preferences", "violence_level", 0, 3},    {"preferences", "target_highlight", 0, 2},
    {"preferences", "combat_looks", 0, 1},      {"preferences", "combat_messages", 0, 1},
    {"preferences", "combat_taunts", 0, 1},     {"preferences", "language_filter", 0, 1},
    {"preferences", "running", 0, 1},           {"preferences", "subtitles", 0, 1},
    {"preferences", "item_highlight", 0, 1},    {"preferences", "combat_speed", 0, 50},
    {"preferences", "player_speedup", 0, 1},    {"preferences", "text_base_delay", 1, 6},
    {"preferences", "text_line_delay", 0, 2},   {"sound", "master_volume", 0, 32767},
    {"sound", "music_volume", 0, 32767},        {"sound", "sndfx_volume", 0, 32767},
    {"sound", "speech_volume", 0, 32767},       {"preferences", "brightness", 1.0, 1.17999267578125},
    {"preferences", "mouse_sensitivity", 1.0, 2.5},
};

void check() {
    // Puts the module's current values into game_config first, so the loop tests what the
    // preferences hold and not the raw text of the input.
    preferences_write_config(0);
    for (const Range& r : kRanges) {
        // Every comparison with NaN is false, so the range tests alone would let one through;
        // hence the separate isnan test.
        double value = NAN;
        if (config_get_double(&game_config, r.section, r.key, &value) != 1) __builtin_trap();
        // The configuration keeps six decimals.
        if (std::isnan(value) || value < r.min - 1e-6 || value > r.max + 1e-6) __builtin_trap();
    }
    const std::string path = g_dir + "/back.dat";
    XFile* file = db_fopen(path.c_str(), "wb");
    if (file == nullptr || preferences_save(file) != 0) __builtin_trap();
    // Closed before it is reopened, so that the length counts everything written.
    db_fclose(file);
    file = db_fopen(path.c_str(), "rb");
    if (file == nullptr || db_file_length(file) != 80) __builtin_trap();
    db_fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!set_up()) return 0;
    const std::string path = g_dir + "/input.dat";
    if (plat_test_write_file(path.c_str(), data, size) != 0) return 0;
    XFile* file = db_fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    const int result = preferences_load(file);
    db_fclose(file);
    // 79 bytes must fail and 81 must load, the extra byte being ignored. The values are checked
    // after a failed load too.
    if (result != (size >= 80 ? 0 : -1)) __builtin_trap();
    check();

    // The first check left in-range numbers in game_config. Without emptying it, keys the input
    // lacks would keep them in the second pass.
    config_exit(&game_config);
    if (config_init(&game_config) != 1) __builtin_trap();
    // The same bytes now serve as text. The result is ignored because the values must end in range
    // whatever was parsed.
    config_load(&game_config, path.c_str(), 0);
    preferences_read_config();
    check();
    return 0;
}
