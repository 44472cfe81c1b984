// The game's shell under test: the window system of the script UI tests, the
// game configuration and a misc message list of the test's own texts. The
// stand-ins' call records are cleared for each test.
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
#include "game/stubcalls.h"
#include "tests/int/ui_test_util.h"

inline const char kGameMiscMessages[] =
    "{0}{}{Are you sure you want to quit?}\n"
    "{3}{}{Screenshot taken.}\n"
    "{4}{}{Game loaded.}\n"
    "{5}{}{Game saved.}\n"
    "{7}{}{Not in combat.}\n"
    "{8}{}{Screenshot failed.}\n";

// Writes text\english\game\<name>.
inline void game_write_message_file(const std::string& name, const std::string& text) {
    make_host_dirs("text/english/game");
    write_host_file("text/english/game/" + name, text);
}

inline void game_shell_start(const char* misc = kGameMiscMessages) {
    ui_start();
    char name[] = "dunmarl2";
    char* argv[] = {name};
    ASSERT_EQ(gameconfig_init(0, 1, argv), 1);
    if (misc != nullptr) game_write_message_file("misc.msg", misc);
    ASSERT_EQ(message_init(&misc_message_file), 1);
    if (misc != nullptr) {
        ASSERT_EQ(message_load(&misc_message_file, "game\\misc.msg"), 1);
    }
    stub_calls().clear();
    g_ui_log.clear();
}

inline void game_shell_stop() {
    message_exit(&misc_message_file);
    gameconfig_exit(0);
    ui_stop();
    intface_enable();
    gmouse_stub_set_at_scroll_edge(0);
    gmouse_scrolling = 0;
    skilldex_stub_set_answer(0);
    gsound_set_master_volume(0x7FFF);
    game_state = 0;
    game_loop_exit = 0;
    stub_calls().clear();
}

inline std::string game_joined(const std::vector<std::string>& calls) {
    std::string text;
    for (const std::string& call : calls) text += (text.empty() ? "" : " | ") + call;
    return text;
}
