/*
 * Checks how the game's settings are put together and kept: built-in defaults first, then the file
 * beside the program, then words from the command line, with the result written back on request.
 * The tests start the configuration through init_with and read it as text through get. They share
 * the global game_config, and a second start is refused while one is loaded, so each test has to
 * end with gameconfig_exit. They also share the file name dunmarl2.cfg, and those that expect
 * plain defaults need a working folder without that file.
 */
#include "game/gconfig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test_util.h"

namespace {

// The value is compared as the exact stored text, so "1" and "1.000000" are different results.
struct Expected {
    const char* section;
    const char* key;
    const char* text;
};

// This table is checked against a fresh configuration and against one saved and loaded again, so
// its texts must survive the trip through the file unchanged.
const Expected kGameDefaults[] = {
    {"system", "executable", "game"},
    {"system", "master_dat", "master.dat"},
    {"system", "master_patches", "data"},
    {"system", "critter_dat", "critter.dat"},
    {"system", "critter_patches", "data"},
    {"system", "language", "english"},
    {"system", "scroll_lock", "0"},
    {"system", "interrupt_walk", "1"},
    {"system", "art_cache_size", "8"},
    {"system", "color_cycling", "1"},
    {"system", "hashing", "1"},
    {"system", "splash", "0"},
    {"system", "free_space", "20480"},
    {"preferences", "game_difficulty", "1"},
    {"preferences", "combat_difficulty", "1"},
    {"preferences", "violence_level", "3"},
    {"preferences", "target_highlight", "2"},
    {"preferences", "item_highlight", "1"},
    {"preferences", "combat_looks", "0"},
    {"preferences", "combat_messages", "1"},
    {"preferences", "combat_taunts", "1"},
    {"preferences", "language_filter", "0"},
    {"preferences", "running", "0"},
    {"preferences", "subtitles", "0"},
    {"preferences", "combat_speed", "0"},
    {"preferences", "player_speedup", "0"},
    {"preferences", "text_base_delay", "3.500000"},
    {"preferences", "text_line_delay", "1.399994"},
    {"preferences", "brightness", "1.000000"},
    {"preferences", "mouse_sensitivity", "1.000000"},
    {"sound", "initialize", "1"},
    {"sound", "device", "-1"},
    {"sound", "port", "-1"},
    {"sound", "irq", "-1"},
    {"sound", "dma", "-1"},
    {"sound", "sounds", "1"},
    {"sound", "music", "1"},
    {"sound", "speech", "1"},
    {"sound", "master_volume", "22281"},
    {"sound", "music_volume", "22281"},
    {"sound", "sndfx_volume", "22281"},
    {"sound", "speech_volume", "22281"},
    {"sound", "cache_size", "448"},
    {"sound", "music_path1", "sound\\music\\"},
    {"sound", "music_path2", "sound\\music\\"},
    {"debug", "mode", "environment"},
    {"debug", "show_tile_num", "0"},
    {"debug", "show_script_messages", "0"},
    {"debug", "show_load_info", "0"},
    {"debug", "output_map_data_info", "0"},
};

// Only the section that the editor adds. The editor also changes system/executable, so
// kGameDefaults does not hold for it as a whole.
const Expected kEditorDefaults[] = {
    {"mapper", "override_librarian", "0"},    {"mapper", "librarian", "0"},
    {"mapper", "use_art_not_protos", "0"},    {"mapper", "rebuild_protos", "0"},
    {"mapper", "fix_map_objects", "0"},       {"mapper", "fix_map_inventory", "0"},
    {"mapper", "ignore_rebuild_errors", "0"}, {"mapper", "show_pid_numbers", "0"},
    {"mapper", "save_text_maps", "0"},        {"mapper", "run_mapper_as_game", "0"},
    {"mapper", "default_f8_as_game", "1"},    {"mapper", "sort_script_list", "0"},
};

std::string get(Config* c, const char* section, const char* key) {
    char* value = nullptr;
    // A missing key gives a text that matches no expected value, so the check fails with a
    // readable message instead of building a string from a null pointer.
    if (!config_get_string(c, section, key, &value)) return "<missing>";
    return value;
}

// Runs gameconfig_init over the given words (argv[0] first).
int init_with(int editor_flag, std::vector<std::string> words) {
    // The words are taken by value to give writable buffers that last for the call. They are gone
    // once it returns, so nothing may rely on argv later, though gameconfig_exit still has to find
    // the program's folder.
    std::vector<char*> argv;
    // The loop needs the reference: pointers into a copy of each word would dangle after its turn.
    for (std::string& w : words) argv.push_back(w.data());
    return gameconfig_init(editor_flag, static_cast<int>(argv.size()), argv.data());
}

void expect_defaults(Config* c, const Expected* table, size_t n, const char* where) {
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(get(c, table[i].section, table[i].key), table[i].text)
            << where << ": [" << table[i].section << "]" << table[i].key;
    }
}

TEST(GameConfig, StartsFromTheBuiltInDefaults) {
    ASSERT_EQ(init_with(0, {"prog.exe"}), 1);
    EXPECT_EQ(gameconfig_loaded, 1);
    expect_defaults(&game_config, kGameDefaults, std::size(kGameDefaults), "game");
    // The count is of sections: system, preferences, sound and debug.
    EXPECT_EQ(game_config.count, 4);
    // -1 means that the section is absent.
    EXPECT_EQ(assoc_find(&game_config, "mapper"), -1);

    double delay = 0;
    ASSERT_EQ(config_get_double(&game_config, "preferences", "text_line_delay", &delay), 1);
    EXPECT_DOUBLE_EQ(delay, 1.399994);
    // With 0 the configuration is freed without being saved; with 1 it is saved first.
    EXPECT_EQ(gameconfig_exit(0), 1);
    EXPECT_EQ(gameconfig_loaded, 0);
}

TEST(GameConfig, EditorVariantAddsTheMapperSection) {
    ASSERT_EQ(init_with(1, {"prog.exe"}), 1);
    EXPECT_EQ(get(&game_config, "system", "executable"), "mapper");
    expect_defaults(&game_config, kEditorDefaults, std::size(kEditorDefaults), "editor");
    EXPECT_EQ(get(&game_config, "sound", "cache_size"), "448");
    EXPECT_EQ(game_config.count, 5);
    gameconfig_exit(0);
}

TEST(GameConfig, FirstRunSavesEveryDefault) {
    ASSERT_EQ(init_with(0, {"prog.exe"}), 1);
    ASSERT_EQ(gameconfig_exit(1), 1);
    // A separate Config is loaded from disk, so the check sees what was written and not what is
    // still in memory.
    Config saved;
    ASSERT_EQ(config_init(&saved), 1);
    ASSERT_EQ(config_load(&saved, "dunmarl2.cfg", 0), 1);
    EXPECT_EQ(saved.count, 4);
    expect_defaults(&saved, kGameDefaults, std::size(kGameDefaults), "saved");
    config_exit(&saved);

    std::vector<uint8_t> bytes = read_host_file("dunmarl2.cfg");
    std::string text(bytes.begin(), bytes.end());
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // file opens with debug, and with output_map_data_info second, though the table has both last:
    // the order is alphabetical, not that of the table.
    EXPECT_EQ(text.rfind("[debug]\nmode=environment\noutput_map_data_info=0\n", 0), 0u) << text;
}

// Both kinds of slash must end the folder part, and the dots in dun.v2 and tools.d must not be
// taken for the start of an extension. A bare program name means the working folder.
TEST(GameConfig, FileIsFoundBesideTheProgram) {
    struct Case {
        const char* argv0;
        const char* folder;  // host folder of the file, "" for the working folder
    };
    const Case cases[] = {
        {"games\\dun.v2\\prog.exe", "games/dun.v2"},
        {"build/bin/prog", "build/bin"},
        {"prog.exe", ""},
        {"tools.d\\prog", "tools.d"},
    };
    for (const Case& c : cases) {
        std::string folder = c.folder;
        std::string file = folder.empty() ? "dunmarl2.cfg" : folder + "/dunmarl2.cfg";
        if (!folder.empty()) make_host_dirs(folder);
        // A decoy in the working folder must not be read unless it is the one.
        if (!folder.empty()) {
            write_host_file("dunmarl2.cfg", std::string("[system]\nlanguage=decoy\n"));
        }
        // The file sets one known key and one unknown section. The first must replace its default,
        // the second must be kept through load and save, and keys the file leaves out keep their
        // defaults.
        write_host_file(file, std::string("[system]\nlanguage=german\n[extra]\nkept=1\n"));

        ASSERT_EQ(init_with(0, {c.argv0}), 1) << c.argv0;
        EXPECT_EQ(get(&game_config, "system", "language"), "german") << c.argv0;
        EXPECT_EQ(get(&game_config, "extra", "kept"), "1") << c.argv0;
        EXPECT_EQ(get(&game_config, "system", "master_dat"), "master.dat") << c.argv0;
        ASSERT_EQ(config_set_string(&game_config, "system", "language", "french"), 1);
        ASSERT_EQ(gameconfig_exit(1), 1) << c.argv0;

        Config saved;
        ASSERT_EQ(config_init(&saved), 1);
        ASSERT_EQ(config_load(&saved, file.c_str(), 0), 1);
        EXPECT_EQ(get(&saved, "system", "language"), "french") << c.argv0;
        EXPECT_EQ(get(&saved, "extra", "kept"), "1") << c.argv0;
        config_exit(&saved);
        // The decoy must still hold its own value, which shows that the save went beside the
        // program and not to the working folder as well.
        if (!folder.empty()) {
            Config decoy;
            ASSERT_EQ(config_init(&decoy), 1);
            ASSERT_EQ(config_load(&decoy, "dunmarl2.cfg", 0), 1);
            EXPECT_EQ(get(&decoy, "system", "language"), "decoy") << c.argv0;
            config_exit(&decoy);
        }
    }
}

// Brightness is 1.5 in the file and 1.2 on the command line, so 1.2 wins, while the volume of 100
// comes from the file because no word names it. A word that is no setting and one without a value
// are passed over: music stays at its default of 1.
TEST(GameConfig, CommandLineWinsOverTheFile) {
    write_host_file("dunmarl2.cfg",
                    std::string("[preferences]\nbrightness=1.5\n[sound]\nmusic_volume=100\n"));
    ASSERT_EQ(init_with(0, {"prog.exe", "[preferences]brightness=1.2", "-x", "[sound]music"}), 1);
    double brightness = 0;
    ASSERT_EQ(config_get_double(&game_config, "preferences", "brightness", &brightness), 1);
    EXPECT_DOUBLE_EQ(brightness, 1.2);
    int volume = 0;
    ASSERT_EQ(config_get_int(&game_config, "sound", "music_volume", &volume), 1);
    EXPECT_EQ(volume, 100);
    EXPECT_EQ(get(&game_config, "sound", "music"), "1");
    gameconfig_exit(0);
}

TEST(GameConfig, LifecycleResults) {
    // Before any start, saving and both kinds of exit report 0.
    EXPECT_EQ(gameconfig_save(), 0);
    EXPECT_EQ(gameconfig_exit(1), 0);
    EXPECT_EQ(gameconfig_exit(0), 0);

    ASSERT_EQ(init_with(0, {"prog.exe"}), 1);
    // The refused start must leave the first configuration in place, as the successful exit after
    // it shows.
    EXPECT_EQ(init_with(0, {"prog.exe"}), 0);
    EXPECT_EQ(gameconfig_exit(0), 1);
    // Opening the file must fail, because the exit with 0 wrote nothing. This holds only while no
    // earlier step has saved.
    std::FILE* written = std::fopen("dunmarl2.cfg", "rb");
    EXPECT_EQ(written, nullptr);
    if (written != nullptr) std::fclose(written);

    ASSERT_EQ(init_with(0, {"prog.exe"}), 1);
    ASSERT_EQ(config_set_int(&game_config, "system", "splash", 3), 1);
    // Saving does not end the configuration: it stays loaded until the exit below.
    EXPECT_EQ(gameconfig_save(), 1);
    Config saved;
    ASSERT_EQ(config_init(&saved), 1);
    ASSERT_EQ(config_load(&saved, "dunmarl2.cfg", 0), 1);
    EXPECT_EQ(get(&saved, "system", "splash"), "3");
    config_exit(&saved);
    gameconfig_exit(0);

    // A folder that is not there: the save fails, the configuration is freed anyway.
    ASSERT_EQ(init_with(0, {"no_such_folder\\prog.exe"}), 1);
    EXPECT_EQ(gameconfig_save(), 0);
    EXPECT_EQ(gameconfig_exit(1), 0);
    EXPECT_EQ(gameconfig_loaded, 0);
    EXPECT_EQ(game_config.magic, 0u);

    // No arguments at all: the working folder.
    ASSERT_EQ(gameconfig_init(0, 0, nullptr), 1);
    // The 3 comes from the file saved earlier in this test, which proves that the working folder
    // was read. This step must stay after that save.
    EXPECT_EQ(get(&game_config, "system", "splash"), "3");
    gameconfig_exit(0);
}

}  // namespace
