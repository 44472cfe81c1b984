// The game's shell under test: the window system of the script UI tests, the
// game configuration and a misc message list of the test's own texts, with
// the effects that game sound loads kept in order for each test.
#pragma once

#include <string>
#include <vector>

#include "game/game.h"
#include "game/gconfig.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "game/main.h"
#include "game/message.h"
#include "game/skilldex.h"
#include "game/art.h"
#include "tests/game/dbox_watch_util.h"
#include "tests/int/ui_test_util.h"
#include "tests/support/winmain_fixture.h"
#include "tools/lib/aitxt.h"
#include "tools/lib/artlst.h"
#include "tools/lib/barart.h"
#include "tools/lib/datatable.h"
#include "tools/lib/datpack.h"
#include "tools/lib/frmfile.h"
#include "tools/lib/intasm.h"
#include "tools/lib/protofile.h"
#include "tools/lib/scriptlist.h"
#include "tools/lib/worldmapfile.h"

inline const char kGameMiscMessages[] =
    "{0}{}{Are you sure you want to quit?}\n"
    "{3}{}{Screenshot taken.}\n"
    "{4}{}{Game loaded.}\n"
    "{5}{}{Game saved.}\n"
    "{7}{}{Not in combat.}\n"
    "{8}{}{Screenshot failed.}\n";

// The dialog boxes' button labels.
inline const char kGameDboxMessages[] = "{100}{}{DONE}\n{101}{}{YES}\n{102}{}{NO}\n{103}{}{CANCEL}\n";

// Writes text\english\game\<name>.
inline void game_write_message_file(const std::string& name, const std::string& text) {
    make_host_dirs("text/english/game");
    write_host_file("text/english/game/" + name, text);
}

// Every effect game sound loaded since the test (or the last clear) began,
// oldest first, each as "gsound_play_sfx_file(NAME)".
inline std::vector<std::string> g_game_sounds;

// The log, with every effect that game sound loads also kept in
// g_game_sounds, so that screens' tests see their sounds in order.
inline int game_capture_log(const char* text) {
    ui_capture_log(text);
    static const std::string kLoading = "Loading sound file ";
    const std::string line = text;
    const size_t at = line.find(kLoading);
    if (at != std::string::npos) {
        const size_t start = at + kLoading.size();
        const size_t end = line.find(".ACM", start);
        g_game_sounds.push_back("gsound_play_sfx_file(" + line.substr(start, end - start) + ")");
    }
    return 0;
}

inline void game_shell_start(const char* misc = kGameMiscMessages) {
    ui_start();
    debug_register_func(game_capture_log);
    char name[] = "dunmarl2";
    char* argv[] = {name};
    ASSERT_EQ(gameconfig_init(0, 1, argv), 1);
    config_set_int(&game_config, "sound", "debug", 1);
    config_set_int(&game_config, "sound", "music", 0);
    ASSERT_EQ(gsound_init(), 0);
    ASSERT_EQ(gsound_set_master_volume(0x7FFF), 0);
    if (misc != nullptr) game_write_message_file("misc.msg", misc);
    game_write_message_file("DBOX.MSG", kGameDboxMessages);
    ASSERT_EQ(message_init(&misc_message_file), 1);
    if (misc != nullptr) {
        ASSERT_EQ(message_load(&misc_message_file, "game\\misc.msg"), 1);
    }
    g_game_sounds.clear();
    dbox_watch_start();
    g_ui_log.clear();
}

inline void game_shell_stop() {
    gsound_exit();
    message_exit(&misc_message_file);
    gameconfig_exit(0);
    ui_stop();
    intface_enable();
    gmouse_scrolling = 0;
    game_state = 0;
    game_loop_exit = 0;
    g_game_sounds.clear();
}

// What the brightness steps leave in the configuration (1.0 before any).
inline double game_configured_brightness() {
    double value = 1.0;
    config_get_double(&game_config, "preferences", "brightness", &value);
    return value;
}

inline std::string game_joined(const std::vector<std::string>& calls) {
    std::string text;
    for (const std::string& call : calls) text += (text.empty() ? "" : " | ") + call;
    return text;
}

// The interface art the shell's screens use.
enum : uint8_t {
    kGameBackgroundColour = 7,
    kGameButtonUpColour = 40,
    kGameButtonDownColour = 41,
    kGameDeathColour = 9,
    kGameBoxColour = 11,
};


inline FrmFrameDesc game_round_button(uint8_t colour) {
    FrmFrameDesc frame = frmfile_solid_frame(26, 26, 0);
    for (int y = 0; y < 26; ++y) {
        for (int x = 0; x < 26; ++x) {
            const int dx = 2 * x - 25;
            const int dy = 2 * y - 25;
            if (dx * dx + dy * dy <= 26 * 26) frame.pixels[size_t(y) * 26 + x] = colour;
        }
    }
    return frame;
}

// An art tree whose interface list runs to 310 entries, with the menu's
// background (140) and button images (299, 300) written unless left out.
inline void game_write_interface_art(const std::vector<int>& left_out = {}) {
    ArtLstTree tree;
    for (int i = 0; i < 310; ++i) tree.entries[kArtTypeInterface].push_back("if" + std::to_string(i) + ".frm");
    tree.critters = {{"hmjmps"}, {"hfjmps"}, {"hmwarr"}, {"hfprim"}};
    ASSERT_EQ(barart_add(&tree, "."), 0);
    ASSERT_EQ(artlst_write_tree(".", tree), 0);
    auto write = [&](int index, const FrmFrameDesc& frame) {
        for (int skipped : left_out) {
            if (skipped == index) return;
        }
        make_host_dirs(artlst_path(".", kArtTypeInterface, ""));
        ASSERT_EQ(frmfile_write_file(artlst_path(".", kArtTypeInterface, "if" + std::to_string(index) + ".frm"),
                                     frmfile_single(frame)),
                  0);
    };
    write(140, frmfile_solid_frame(640, 480, kGameBackgroundColour));
    write(299, game_round_button(kGameButtonUpColour));
    write(300, game_round_button(kGameButtonDownColour));
    write(309, frmfile_solid_frame(640, 480, kGameDeathColour));
    // The dialog boxes, so that the shell's questions show.
    write(8, frmfile_solid_frame(15, 15, kGameButtonUpColour));
    write(9, frmfile_solid_frame(15, 15, kGameButtonDownColour));
    write(209, frmfile_solid_frame(100, 24, kGameBoxColour));
    write(217, frmfile_solid_frame(300, 140, kGameBoxColour));
    write(218, frmfile_solid_frame(240, 120, kGameBoxColour));
}

// The interface bar made over the shell's art, for tests of what the bar's
// flags and monitor decide; taken down again by the second.
inline void game_bar_start() {
    game_write_interface_art();
    ASSERT_EQ(art_init(), 0);
    ASSERT_EQ(intface_init(), 0) << g_ui_log;
}
inline void game_bar_stop() {
    intface_exit();
    art_exit();
}

// Windows open besides the screen's and the interface bar's.
inline int game_window_count() {
    int ids[64];
    const int count = win_ids_top_down(ids, 64);
    int others = 0;
    for (int i = 0; i < count; ++i) others += ids[i] != intface_window();
    return others;
}

// The platform half of the script UI tests' set-up, for tests that start the
// window system through game_init: the data files are written, nothing is
// started.
inline void game_prepare_platform() {
    g_ui_log.clear();
    debug_register_func(ui_capture_log);
    ASSERT_NO_FATAL_FAILURE(winmain_fixture_start(reinterpret_cast<HINSTANCE>(&g_ui_instance_tag)));
    plat_test_set_clock(100000);
}

// A death table of one row without conditions, narration "death1".
inline void game_write_death_table() {
    make_host_dirs("data");
    ASSERT_EQ(datatable_write_file("data/enddeath.txt",
                                   {datatable_comment("gvar value known unknown level weight narrator"),
                                    datatable_row({"-1", "0", "-1", "-1", "0", "100", "death1"})}),
              0);
}

inline const char kGameVarsFile[] =
    "GAME_GLOBAL_VARS:\n"
    "GVAR_FIRST := 5; first\n"
    "GVAR_SECOND;\n";

// The scripts start-up needs: the list file with the player's script on its
// first line, that script (a placeholder procedure, then an empty
// critter_p_proc) and the scripts' message file.
inline void game_write_script_set() {
    make_host_dirs("scripts");
    write_host_file("scripts/scripts.lst", scriptlist_text({{"player", 0, "the player"}}));
    std::vector<uint8_t> bytes;
    std::string error;
    const char* ret = "d_to_a\npop_to_base\nswapa\npop_base\na_to_d\npop_return\n";
    const std::string entry = "pop\npush_base 0\npush 0\n";
    ASSERT_EQ(intasm_assemble(".proc placeholder\n" + entry + ret + ".proc critter_p_proc\n" + entry + ret,
                              &bytes, &error),
              0)
        << error;
    write_host_file("scripts/player.int", bytes);
    game_write_message_file("script.msg", "{100}{}{A script message.}\n");
}

// A data set that takes start-up to the end: the archives, colour table,
// fonts, variables, messages and the interface art.
inline void game_write_data_set() {
    uint8_t palette[768];
    colorpal_sample_palette(palette);
    ASSERT_EQ(colorpal_write_file("color.pal", palette, true), 0);
    ASSERT_EQ(fonfont_write_file("font0.fon", ui_fixed_font()), 0);
    AafFontDesc aaf;
    ASSERT_TRUE(aaffont_from_design(AafDesignOptions{}, &aaf));
    ASSERT_EQ(aaffont_write_file("font0.aaf", aaf), 0);
    const std::string text = "in the archive";
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    ASSERT_EQ(datpack_write_file("master.dat", {datpack_stored("master.txt", bytes)}), 0);
    ASSERT_EQ(datpack_write_file("critter.dat", {datpack_stored("critter.txt", bytes)}), 0);
    make_host_dirs("data");
    write_host_file("data/skarn13.gam", std::string(kGameVarsFile));
    game_write_death_table();
    game_write_message_file("misc.msg", kGameMiscMessages);
    game_write_script_set();
    game_write_message_file("combat.msg", "{103}{}{The fight goes on.}\n");
    // A world of 49 hidden areas and no maps or tiles.
    std::string world_error;
    ASSERT_TRUE(wmf_write(".", WmfWorld{}, &world_error)) << world_error;
    game_write_message_file("worldmap.msg", "{1004}{}{Unknown}\n");
    rules_texts_write();
    // The items' texts, the critters' names and the AI packets with their
    // taunts, without which start-up stops.
    game_write_message_file("item.msg", "{500}{}{It is too dark.}\n");
    game_write_message_file("scrname.msg", "{100}{}{a critter}\n");
    game_write_message_file("combatai.msg", "{1}{}{Hold!}\n");
    AiTxtPacket packet;
    packet.name = "Holder";
    ASSERT_EQ(aitxt_write_file("data/ai.txt", {packet}), 0);
    game_write_interface_art();
    // Every type's list and message file, with no prototype in them.
    std::string error;
    ASSERT_EQ(protofile_write_tree(".", ProtoFileTree{}, &error), 0) << error;
}
