/*
 * Checks how the preferences travel between the configuration, the 80-byte block in a saved game
 * and the parts that use them: text objects, sound, gamma and mouse. A test feeds values in
 * through a configuration text or a block, then reads them back from the configuration and from
 * those parts, which may hold a different value because they round or clamp. Missing, cut,
 * out-of-range and NaN input is covered. The tests also watch whether the configuration file on
 * disk is written, since brightness steps save it while loading a block must not.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "game/options.h"
#include "game/textobj.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/mouse.h"
#include "tests/game/game_test_util.h"
#include "tests/support/test_util.h"
#include "tools/lib/savefile.h"

namespace {

// Opens the file for reading, which never creates it, so asking does not disturb the tests that
// expect it to be absent.
bool config_file_exists() {
    FILE* file = std::fopen("dunmarl2.cfg", "rb");
    if (file != nullptr) std::fclose(file);
    return file != nullptr;
}

// Block 17 written by hand from its table: thirteen int32, the text delay
// float at 52, four volumes, brightness at 72 and sensitivity at 76.
const uint8_t kHandBlock[80] = {
    0, 0, 0, 2,  0, 0, 0, 0,  0, 0, 0, 1,  0, 0, 0, 0,     // difficulty 2, combat 0, violence 1, highlight 0
    0, 0, 0, 1,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 1,     // looks 1, messages 0, taunts 0, filter 1
    0, 0, 0, 1,  0, 0, 0, 1,  0, 0, 0, 0,  0, 0, 0, 25,    // running 1, subtitles 1, items 0, speed 25
    0, 0, 0, 1,                                            // player_speedup 1 at 48
    0x40, 0x00, 0x00, 0x00,                                // text delay 2.0 at 52
    0, 0, 0x10, 0,  0, 0, 0x20, 0,  0, 0, 0x30, 0,  0, 0, 0x40, 0,  // volumes 4096..16384
    0x3F, 0xC0, 0x00, 0x00,                                // brightness 1.5 at 72
    0x40, 0x00, 0x00, 0x00,                                // sensitivity 2.0 at 76
};

// A configuration written by hand, without a "preferences" section.
const char kNoPreferences[] =
    "[system]\n"
    "executable=game\n"
    "language=english\n"
    "\n"
    "[sound]\n"
    "music_path1=sound\\music\\\n";

class Preferences : public testing::Test {
 protected:
    void SetUp() override { game_shell_start(); }
    void TearDown() override {
        // The preferences reach into colour, sound, mouse and text settings outside the fixture.
        // Defaults are applied while the shell is still running, so that a clamped gamma or a
        // changed volume does not carry over into the next test.
        preferences_set_defaults(0);
        preferences_apply();
        game_shell_stop();
    }

    // The configuration replaced by one read from the text.
    void use_config(const std::string& text) {
        write_host_file("fixture.cfg", text);
        // The old configuration is dropped before the text is read. Loading on top of it could
        // leave earlier keys in place, and a test of a missing section would then find values
        // after all.
        config_exit(&game_config);
        ASSERT_EQ(config_init(&game_config), 1);
        ASSERT_EQ(config_load(&game_config, "fixture.cfg", 0), 1);
    }

    int config_int(const char* section, const char* key) {
        // No test expects -12345, so a key that is not found and leaves the variable alone shows
        // up as a failure instead of passing for a real 0. config_double uses -1 in the same way.
        int value = -12345;
        config_get_int(&game_config, section, key, &value);
        return value;
    }
    double config_double(const char* key) {
        double value = -1;
        config_get_double(&game_config, "preferences", key, &value);
        return value;
    }

    std::vector<uint8_t> saved_block() {
        XFile* file = db_fopen("block.dat", "wb");
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. A failed
        // open is reported, but the helper goes on.
        EXPECT_NE(file, nullptr);
        EXPECT_EQ(preferences_save(file), 0);
        db_fclose(file);
        return read_host_file("block.dat");
    }
    int load_block(const std::vector<uint8_t>& bytes) {
        write_host_file("block.dat", bytes);
        XFile* file = db_fopen("block.dat", "rb");
        EXPECT_NE(file, nullptr);
        const int result = preferences_load(file);
        db_fclose(file);
        return result;
    }
};

TEST_F(Preferences, AConfigurationWithoutTheSectionGivesTheDefaults) {
    use_config(kNoPreferences);
    preferences_read_config();
    // Reading fills the preferences with defaults, but the section is still absent from the
    // configuration. Writing puts them there, where config_int and config_double can find them.
    preferences_write_config(0);
    struct Case {
        const char* section;
        const char* key;
        int value;
    };
    const Case cases[] = {
        {"preferences", "game_difficulty", 1}, {"preferences", "combat_difficulty", 1},
        {"preferences", "violence_level", 3},  {"preferences", "target_highlight", 2},
        {"preferences", "combat_looks", 0},    {"preferences", "combat_messages", 1},
        {"preferences", "combat_taunts", 1},   {"preferences", "language_filter", 0},
        {"preferences", "running", 0},         {"preferences", "subtitles", 0},
        {"preferences", "item_highlight", 1},  {"preferences", "combat_speed", 0},
        {"preferences", "player_speedup", 0},  {"sound", "master_volume", 22281},
        {"sound", "music_volume", 22281},      {"sound", "sndfx_volume", 22281},
        {"sound", "speech_volume", 22281},
    };
    for (const Case& c : cases) EXPECT_EQ(config_int(c.section, c.key), c.value) << c.key;
    EXPECT_EQ(config_double("text_base_delay"), 3.5);
    EXPECT_EQ(config_double("brightness"), 1.0);
    EXPECT_EQ(config_double("mouse_sensitivity"), 1.0);
    // The line delay follows from the base delay and has no field in the block. A base of 3.5
    // gives 1.0 here, and the 2.0 of the hand-written block gives 0.4.
    EXPECT_EQ(config_double("text_line_delay"), 1.0);
    // The text objects keep whole seconds.
    EXPECT_EQ(text_object_get_base_delay(), 3.0);
    // Only the base delay loses its fraction on the way to the text objects: 3.5 is stored in the
    // configuration, while 3.0 is in use.
    EXPECT_EQ(text_object_get_line_delay(), 1.0);
    EXPECT_EQ(gsound_get_master_volume(), 22281);
    EXPECT_EQ(gsound_get_background_volume(), 22281);
    EXPECT_EQ(gsound_get_sfx_volume(), 22281);
    EXPECT_EQ(gsound_get_speech_volume(), 22281);
    EXPECT_EQ(color_get_gamma(), 1.0);
    EXPECT_EQ(mouse_get_sensitivity(), 1.0);
}

TEST_F(Preferences, TheBlockRoundTripsThroughTheHandWrittenBytes) {
    const std::vector<uint8_t> hand(std::begin(kHandBlock), std::end(kHandBlock));
    SaveFilePrefs prefs;
    prefs.game_difficulty = 2;
    prefs.combat_difficulty = 0;
    prefs.violence_level = 1;
    prefs.target_highlight = 0;
    prefs.combat_looks = 1;
    prefs.combat_messages = 0;
    prefs.combat_taunts = 0;
    prefs.language_filter = 1;
    prefs.running = 1;
    prefs.subtitles = 1;
    prefs.item_highlight = 0;
    prefs.combat_speed = 25;
    prefs.player_speedup = 1;
    prefs.text_base_delay = 2.0f;
    prefs.master_volume = 4096;
    prefs.music_volume = 8192;
    prefs.sndfx_volume = 12288;
    prefs.speech_volume = 16384;
    prefs.brightness = 1.5f;
    prefs.mouse_sensitivity = 2.0f;
    // The later tests make their blocks with this builder, so it is first held against bytes that
    // do not come from it. Otherwise a shared mistake in field order could pass unseen.
    ASSERT_EQ(savefile_prefs_block(prefs), hand) << "the builder agrees with the table";

    ASSERT_EQ(load_block(hand), 0);
    EXPECT_EQ(config_int("preferences", "game_difficulty"), 2);
    EXPECT_EQ(config_int("preferences", "violence_level"), 1);
    EXPECT_EQ(config_int("preferences", "combat_speed"), 25);
    EXPECT_EQ(config_int("preferences", "player_speedup"), 1);
    EXPECT_EQ(config_int("sound", "speech_volume"), 16384);
    EXPECT_EQ(gsound_get_sfx_volume(), 12288);
    EXPECT_EQ(text_object_get_base_delay(), 2.0);
    EXPECT_DOUBLE_EQ(config_double("text_line_delay"), 0.4);
    // Brightness 1.5 is out of range and held at the top.
    EXPECT_EQ(color_get_gamma(), 1.17999267578125);
    EXPECT_EQ(config_double("mouse_sensitivity"), 2.0);

    // Written back, only the held brightness differs.
    std::vector<uint8_t> expected = hand;
    // The bits 0x3F970A00 are exactly 1 + 1509888 / 8388608 = 1.17999267578125, so the limit
    // survives the trip through a float and can be compared byte by byte.
    const uint8_t top[4] = {0x3F, 0x97, 0x0A, 0x00};  // 1.17999267578125f
    std::memcpy(expected.data() + 72, top, 4);
    EXPECT_EQ(saved_block(), expected);
}

TEST_F(Preferences, ACutBlockGivesTheDefaultsInTheConfigurationButNotTheFile) {
    // Three different values are in play: 0 in the configuration, 1 in the block and 3 as the
    // default. Finding 3 afterwards shows that neither the old value nor the one in the block was
    // kept.
    config_set_int(&game_config, "preferences", "violence_level", 0);
    SaveFilePrefs prefs;
    prefs.violence_level = 1;
    std::vector<uint8_t> cut = savefile_prefs_block(prefs);
    // Seventy bytes end in the middle of the speech volume at 68. The violence level at offset 8
    // is still complete, yet it must not be taken from a block that fails later on.
    cut.resize(70);
    ASSERT_EQ(load_block(cut), -1);
    EXPECT_TRUE(ui_logged("OPTION MENU: Error loading option data!, using defaults."));
    EXPECT_EQ(config_int("preferences", "violence_level"), 3);
    EXPECT_FALSE(config_file_exists()) << "not saved";
}

TEST_F(Preferences, ValuesThatAreNotNumbersTakeTheirDefaults) {
    use_config("[preferences]\nbrightness=nan\ntext_base_delay=nan\nmouse_sensitivity=2.0\n");
    preferences_read_config();
    // A NaN compares false with both ends of a range, so a plain clamp would let it through. It
    // has to be caught separately and replaced by the default, while the valid sensitivity beside
    // it is kept.
    EXPECT_EQ(color_get_gamma(), 1.0);
    EXPECT_EQ(text_object_get_base_delay(), 3.0);
    preferences_write_config(0);
    EXPECT_EQ(config_double("brightness"), 1.0);
    EXPECT_EQ(config_double("text_base_delay"), 3.5);
    EXPECT_EQ(config_double("mouse_sensitivity"), 2.0) << "kept and clamped into range";
    EXPECT_EQ(mouse_get_sensitivity(), 1.0) << "the mouse keeps its own rule";

    SaveFilePrefs prefs;
    prefs.brightness = std::numeric_limits<float>::quiet_NaN();
    prefs.text_base_delay = std::numeric_limits<float>::quiet_NaN();
    prefs.mouse_sensitivity = std::numeric_limits<float>::quiet_NaN();
    // NaN in a block is not a read error: the load succeeds and just these fields fall back to
    // their defaults, unlike the cut block, which resets the lot.
    ASSERT_EQ(load_block(savefile_prefs_block(prefs)), 0);
    EXPECT_EQ(config_double("brightness"), 1.0);
    EXPECT_EQ(config_double("text_base_delay"), 3.5);
    EXPECT_EQ(config_double("mouse_sensitivity"), 1.0);

    // The brightness steps read the configuration the same way.
    config_set_string(&game_config, "preferences", "brightness", "nan");
    options_brightness_up();
    // The step starts from the default 1.0 in place of the NaN and adds one sixteenth of the
    // range, about 0.18 / 16 = 0.01125.
    EXPECT_NEAR(config_double("brightness"), 1.01125, 1e-6);
}

TEST_F(Preferences, LoadingASavedGameReplacesTheValuesAndTheConfigurationsCopy) {
    preferences_read_config();
    SaveFilePrefs prefs;
    prefs.subtitles = 1;
    // Zero is a valid volume and must be stored as such, not taken for a missing value and
    // replaced by the default 22281.
    prefs.music_volume = 0;
    prefs.combat_speed = 99;  // held at 50
    ASSERT_EQ(load_block(savefile_prefs_block(prefs)), 0);
    EXPECT_EQ(config_int("preferences", "subtitles"), 1);
    EXPECT_EQ(config_int("preferences", "combat_speed"), 50);
    EXPECT_EQ(config_int("sound", "music_volume"), 0);
    EXPECT_EQ(gsound_get_background_volume(), 0);
    EXPECT_FALSE(config_file_exists());
    const std::vector<uint8_t> saved = saved_block();
    ASSERT_EQ(saved.size(), 80u);
    // The saved block must match the builder's in full once the clamped speed is entered, so the
    // fields not named in this test are checked as well.
    prefs.combat_speed = 50;
    EXPECT_EQ(saved, savefile_prefs_block(prefs));
}

TEST_F(Preferences, BrightnessStepsCoverTheRangeInSixteenAndAreSavedEachTime) {
    preferences_read_config();
    for (int i = 1; i <= 16; ++i) {
        options_brightness_up();
        char text[32];
        // The configuration keeps the brightness as text with six decimals, so the gamma in use is
        // formatted alike and compared as a string, which avoids a tolerance.
        std::snprintf(text, sizeof text, "%.6f", color_get_gamma());
        char* stored = nullptr;
        ASSERT_EQ(config_get_string(&game_config, "preferences", "brightness", &stored), 1);
        EXPECT_STREQ(stored, text) << i;
        // The file on disk holds the same text after each step.
        const std::vector<uint8_t> file = read_host_file("dunmarl2.cfg");
        const std::string saved(file.begin(), file.end());
        EXPECT_NE(saved.find(std::string("brightness=") + text), std::string::npos) << i;
    }
    EXPECT_EQ(color_get_gamma(), 1.17999267578125);
    const std::vector<uint8_t> before = read_host_file("dunmarl2.cfg");
    // With the file deleted, its return would show that the next step had saved, even if the text
    // written were the same as before.
    std::remove("dunmarl2.cfg");
    options_brightness_up();
    EXPECT_EQ(color_get_gamma(), 1.17999267578125);
    EXPECT_FALSE(config_file_exists()) << "a 17th step changes nothing";
    for (int i = 0; i < 16; ++i) options_brightness_down();
    // The way down ends at exactly 1.0, in the gamma and in the configuration, although each step
    // in between was stored as rounded text.
    EXPECT_EQ(color_get_gamma(), 1.0);
    EXPECT_EQ(config_double("brightness"), 1.0);
}

}  // namespace
