/*
 * Builds the game's settings in layers within one Config: the default tables first, then the file,
 * then the command line, so that a later source outranks an earlier one. gameconfig_init also
 * settles the file's path in g_path, and gameconfig_save and gameconfig_exit write back to that
 * path. gameconfig_loaded ties them together: a second init is refused, and saving or exiting
 * without a successful init returns 0. The folder maker at the end stands apart and works on the
 * file system alone.
 */
#include "game/gconfig.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/plat_file.h"

Config game_config;
int gameconfig_loaded = 0;

namespace {

constexpr const char* kConfigFileName = "dunmarl2.cfg";

enum DefaultKind { kText, kInt, kReal };

// One row of a default table. The kind decides which of text, number and real is read; the other
// two are fillers.
struct Default {
    const char* section;
    const char* key;
    DefaultKind kind;
    const char* text;
    int number;
    double real;
};

// The line delay has always been this double (high word 0x3FF66660, low word
// 0), a little below 1.4; saved files hold it as 1.399994.
constexpr double kTextLineDelay = std::bit_cast<double>(uint64_t{0x3FF6666000000000});

// A row's kind must match the column that holds its value: a number row marked kText would hand a
// null text to config_set_string.
constexpr Default kDefaults[] = {
    {"system", "executable", kText, "game", 0, 0},
    {"system", "master_dat", kText, "master.dat", 0, 0},
    {"system", "master_patches", kText, "data", 0, 0},
    {"system", "critter_dat", kText, "critter.dat", 0, 0},
    {"system", "critter_patches", kText, "data", 0, 0},
    {"system", "language", kText, "english", 0, 0},
    {"system", "scroll_lock", kInt, nullptr, 0, 0},
    {"system", "interrupt_walk", kInt, nullptr, 1, 0},
    {"system", "art_cache_size", kInt, nullptr, 8, 0},
    {"system", "color_cycling", kInt, nullptr, 1, 0},
    {"system", "hashing", kInt, nullptr, 1, 0},
    {"system", "splash", kInt, nullptr, 0, 0},
    {"system", "free_space", kInt, nullptr, 20480, 0},

    {"preferences", "game_difficulty", kInt, nullptr, 1, 0},
    {"preferences", "combat_difficulty", kInt, nullptr, 1, 0},
    {"preferences", "violence_level", kInt, nullptr, 3, 0},
    {"preferences", "target_highlight", kInt, nullptr, 2, 0},
    {"preferences", "item_highlight", kInt, nullptr, 1, 0},
    {"preferences", "combat_looks", kInt, nullptr, 0, 0},
    {"preferences", "combat_messages", kInt, nullptr, 1, 0},
    {"preferences", "combat_taunts", kInt, nullptr, 1, 0},
    {"preferences", "language_filter", kInt, nullptr, 0, 0},
    {"preferences", "running", kInt, nullptr, 0, 0},
    {"preferences", "subtitles", kInt, nullptr, 0, 0},
    {"preferences", "combat_speed", kInt, nullptr, 0, 0},
    {"preferences", "player_speedup", kInt, nullptr, 0, 0},
    {"preferences", "text_base_delay", kReal, nullptr, 0, 3.5},
    {"preferences", "text_line_delay", kReal, nullptr, 0, kTextLineDelay},
    {"preferences", "brightness", kReal, nullptr, 0, 1.0},
    {"preferences", "mouse_sensitivity", kReal, nullptr, 0, 1.0},

    {"sound", "initialize", kInt, nullptr, 1, 0},
    {"sound", "device", kInt, nullptr, -1, 0},
    {"sound", "port", kInt, nullptr, -1, 0},
    {"sound", "irq", kInt, nullptr, -1, 0},
    {"sound", "dma", kInt, nullptr, -1, 0},
    {"sound", "sounds", kInt, nullptr, 1, 0},
    {"sound", "music", kInt, nullptr, 1, 0},
    {"sound", "speech", kInt, nullptr, 1, 0},
    {"sound", "master_volume", kInt, nullptr, 22281, 0},
    {"sound", "music_volume", kInt, nullptr, 22281, 0},
    {"sound", "sndfx_volume", kInt, nullptr, 22281, 0},
    {"sound", "speech_volume", kInt, nullptr, 22281, 0},
    {"sound", "cache_size", kInt, nullptr, 448, 0},
    {"sound", "music_path1", kText, "sound\\music\\", 0, 0},
    {"sound", "music_path2", kText, "sound\\music\\", 0, 0},

    {"debug", "mode", kText, "environment", 0, 0},
    {"debug", "show_tile_num", kInt, nullptr, 0, 0},
    {"debug", "show_script_messages", kInt, nullptr, 0, 0},
    {"debug", "show_load_info", kInt, nullptr, 0, 0},
    {"debug", "output_map_data_info", kInt, nullptr, 0, 0},
};

// Applied after kDefaults, so its "executable" row replaces "game" with "mapper".
constexpr Default kEditorDefaults[] = {
    {"system", "executable", kText, "mapper", 0, 0},
    {"mapper", "override_librarian", kInt, nullptr, 0, 0},
    {"mapper", "librarian", kInt, nullptr, 0, 0},
    {"mapper", "use_art_not_protos", kInt, nullptr, 0, 0},
    {"mapper", "rebuild_protos", kInt, nullptr, 0, 0},
    {"mapper", "fix_map_objects", kInt, nullptr, 0, 0},
    {"mapper", "fix_map_inventory", kInt, nullptr, 0, 0},
    {"mapper", "ignore_rebuild_errors", kInt, nullptr, 0, 0},
    {"mapper", "show_pid_numbers", kInt, nullptr, 0, 0},
    {"mapper", "save_text_maps", kInt, nullptr, 0, 0},
    {"mapper", "run_mapper_as_game", kInt, nullptr, 0, 0},
    {"mapper", "default_f8_as_game", kInt, nullptr, 1, 0},
    {"mapper", "sort_script_list", kInt, nullptr, 0, 0},
};

// Set by gameconfig_init before the file is read, and used again for each save.
std::string g_path;

bool set_default(const Default& d) {
    switch (d.kind) {
        case kText:
            return config_set_string(&game_config, d.section, d.key, d.text) != 0;
        case kInt:
            return config_set_int(&game_config, d.section, d.key, d.number) != 0;
        case kReal:
            return config_set_double(&game_config, d.section, d.key, d.real) != 0;
    }
    // Reached only by a kind outside the enumeration, which then counts as a failure.
    return false;
}

// The row count comes from the array's type, so rows can be added without changing a number. The
// first row that fails stops the rest.
template <size_t N>
bool set_defaults(const Default (&table)[N]) {
    for (const Default& d : table) {
        if (!set_default(d)) return false;
    }
    return true;
}

// The file sits in the program's folder: everything before the last separator
// of argv[0]. The host hands argv[0] over with '/', so both separators count.
std::string path_beside(const char* program) {
    if (program == nullptr) return kConfigFileName;
    const char* slash = nullptr;
    for (const char* p = program; *p != 0; ++p) {
        if (*p == '\\' || *p == '/') slash = p;
    }
    if (slash == nullptr) return kConfigFileName;
    // The separator itself is left out and a backslash put in its place: "C:/games/play.exe" gives
    // "C:/games\dunmarl2.cfg". With no separator the bare file name is used, which means the
    // working directory.
    std::string path(program, slash);
    path += "\\";
    path += kConfigFileName;
    return path;
}

}  // namespace

int gameconfig_init(int editor_flag, int argc, char** argv) {
    // A second call returns 0 and leaves the loaded settings as they are.
    if (gameconfig_loaded) return 0;
    if (!config_init(&game_config)) return 0;

    // The editor's rows go in only when editor_flag is exactly 1. If a row fails, the half-filled
    // Config is freed and gameconfig_loaded stays 0, so init can be tried again.
    if (!set_defaults(kDefaults) || (editor_flag == 1 && !set_defaults(kEditorDefaults))) {
        config_exit(&game_config);
        return 0;
    }

    g_path = path_beside(argc > 0 && argv != nullptr ? argv[0] : nullptr);
    // A missing or unreadable file leaves the defaults.
    config_load(&game_config, g_path.c_str(), 0);
    // Must come after the file is loaded, or the file would override the command line. The
    // overrides land in the same Config that gets saved.
    config_cmd_line(&game_config, argc, argv);

    gameconfig_loaded = 1;
    return 1;
}

int gameconfig_save() {
    if (!gameconfig_loaded) return 0;
    return config_save(&game_config, g_path.c_str(), 0);
}

int gameconfig_exit(int save) {
    if (!gameconfig_loaded) return 0;
    int result = 1;
    // A failed save changes only the result; the Config is freed and the flag cleared all the
    // same, so a new init is possible.
    if (save && !config_save(&game_config, g_path.c_str(), 0)) result = 0;
    config_exit(&game_config);
    gameconfig_loaded = 0;
    return result;
}

const char* gameconfig_patch_folder() {
    char* value = nullptr;
    // A missing entry and a null value both lead to the fallback name.
    if (config_get_string(&game_config, "system", "master_patches", &value) != 1 || value == nullptr) {
        return "DATA";
    }
    return value;
}

int gameconfig_make_dirs(const char* root, const char* sub) {
    if (root == nullptr || root[0] == '\0' || sub == nullptr) return -1;
    std::string path = root;
    // A folder that already exists counts as made, so repeated calls succeed.
    auto make = [&path] { return plat_mkdir(path.c_str()) == 0 || plat_errno() == EEXIST; };
    bool made = make();
    // Goes down one name at a time: root "data" with sub "MAPS\A" tries data, then data\MAPS, then
    // data\MAPS\A. A failure on the way doesn't stop the walk, since the result of the deepest
    // folder is what counts.
    for (const char* at = sub; *at != '\0';) {
        const char* end = std::strchr(at, '\\');
        const size_t length = end != nullptr ? size_t(end - at) : std::strlen(at);
        // Empty names, from a doubled or leading backslash, are skipped, and the last real
        // folder's result stands.
        if (length > 0) {
            path += '\\';
            path.append(at, length);
            made = make();
        }
        at += length;
        if (*at == '\\') ++at;
    }
    return made ? 0 : -1;
}
