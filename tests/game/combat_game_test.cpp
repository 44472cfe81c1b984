// A fight through the real game loop on the sample set: 'a' starts combat,
// and at each of the player's turns the test stands in for the attack
// click, punching the temple's raider until it lies dead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/anim.h"
#include "game/combat.h"
#include "game/combat_internal.h"
#include "game/critter.h"
#include "game/game.h"
#include "game/main.h"
#include "game/map.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/proto.h"
#include "game/roll.h"
#include "game/stat.h"
#include "game/stubcalls.h"
#include "game/tile.h"
#include "platform/plat_test.h"
#include "plib/input.h"
#include "tests/support/sample_start.h"
#include "tests/support/test_util.h"
#include "tests/support/winmain_fixture.h"
#include "tools/lib/sample.h"

namespace {

int g_instance_tag;
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(&g_instance_tag);
constexpr int kCtrlQ = 17;
constexpr int kTurnsMax = 20;

Object* g_raider = nullptr;
int g_turns = 0;
int g_attacks = 0;
bool g_attacked_this_turn = false;
bool g_started = false;
bool g_quitting = false;
int g_fight_experience = -1;
// The monitor's lines when the player's last punch was thrown, and how many
// punches printed something once their sequences were over.
std::vector<std::string> g_lines_at_punch;
int g_printed = 0;

bool raider_dead() { return (g_raider->data.critter.combat.damage_flags & kDamageDead) != 0; }

// Stands in for the player: 'a' once, then at each of its turns one punch,
// and space once the punch's sequences are over.
void player_stand_in() {
    if (g_quitting) return;
    if (!g_started) {
        g_started = true;
        input_post_event('a');
        return;
    }
    if ((combat_state & kCombatStateRunning) == 0 || raider_dead() || g_turns >= kTurnsMax) {
        // Before the first punch the fight may not have begun yet; a fight
        // over with the raider alive ends the run too, which the checks
        // then report, rather than waiting for a fight that never comes.
        if ((combat_state & kCombatStateRunning) == 0 && !raider_dead() && g_turns == 0 && !g_attacked_this_turn)
            return;
        g_quitting = true;
        if (g_attacked_this_turn && monitor_messages() != g_lines_at_punch) ++g_printed;
        // The acolyte keeps the fight going; what the fight has earned so
        // far is what the player would be paid at its end.
        g_fight_experience = combat_experience;
        input_post_event(kCtrlQ);
        input_post_event('y');
        return;
    }
    if (combat_current_critter() != obj_dude || (combat_state & kCombatStatePlayerMayAct) == 0) return;
    if (combat_running_sequences() != 0) return;
    if (!g_attacked_this_turn) {
        g_attacked_this_turn = true;
        g_lines_at_punch = monitor_messages();
        if (combat_attack(obj_dude, g_raider, kHitModePunch, kHitLocationUncalled) == 0) ++g_attacks;
        return;
    }
    if (monitor_messages() != g_lines_at_punch) ++g_printed;
    g_attacked_this_turn = false;
    ++g_turns;
    input_post_event(' ');
}

class CombatGame : public testing::Test {
 protected:
    void SetUp() override {
        debug_capture_start();
        std::string error;
        ASSERT_EQ(sample_write(".", &error), 0) << error;
        ASSERT_NO_FATAL_FAILURE(winmain_fixture_start(kInstance));
        plat_test_step_clock(1);
        stub_calls().clear();
    }
    void TearDown() override {
        input_remove_background_process(player_stand_in);
        plat_test_use_real_clock();
        debug_capture_stop();
    }
};

TEST_F(CombatGame, PunchesKillTheRaiderAndThePlayerIsPaidForIt) {
    char program[] = "dunmarl2";
    char* argv[] = {program};
    ASSERT_EQ(game_init("DUNMARL II", 0, 0, 0, 1, argv), 0) << debug_captured();
    // The same rolls on every run, however the clock stood at start-up.
    roll_seed(2);
    ASSERT_EQ(sample_start_new_map("artemple.map"), 0) << debug_captured();
    ASSERT_NE(obj_dude, nullptr);
    g_raider = obj_blocking_at(nullptr, kSampleRaiderTile, 0);
    ASSERT_NE(g_raider, nullptr);
    // A player who hits at the cap and lasts the fight.
    Proto* proto = nullptr;
    ASSERT_EQ(proto_ptr(kPidPlayer, &proto), 0);
    proto->critter.data.skills[3] = 300;
    proto->critter.data.bonus_stats[kStatMaxHitPoints] = 500;
    // Punches of 1..8: the raider falls within a few turns.
    proto->critter.data.bonus_stats[kStatMeleeDamage] = 5;
    obj_dude->data.critter.hp = stat_value(obj_dude, kStatMaxHitPoints);
    const int experience = stat_pc_get(kPcStatExperience);
    const int kill_type = critter_kill_type(g_raider);
    const int kills = critter_kills_of_type(kill_type);

    input_add_background_process(player_stand_in);
    game_loop_exit = 0;
    main_game_loop();
    input_remove_background_process(player_stand_in);

    ASSERT_TRUE(raider_dead()) << g_turns << " turns";
    EXPECT_GT(g_attacks, 1) << "it took several punches";
    const int pose = (g_raider->fid >> 16) & 0xFF;
    EXPECT_TRUE(pose == 20 || pose == 21 || pose == 34 || pose == 35) << pose;
    EXPECT_EQ(g_fight_experience, critter_kill_experience(g_raider));
    EXPECT_GT(critter_kill_experience(g_raider), 0);
    EXPECT_EQ(stat_pc_get(kPcStatExperience), experience) << "a fight left by quitting pays nothing";
    EXPECT_EQ(critter_kills_of_type(kill_type), kills + 1);
    // The view shows the body in the raider's dead colour where it lies,
    // and none of its standing cloth there.
    tile_refresh_display();
    int dead_pixels = 0, cloth_pixels = 0;
    for (int y = g_raider->screen_y; y < g_raider->screen_y + 14; ++y) {
        for (int x = g_raider->screen_x; x < g_raider->screen_x + 40; ++x) {
            if (x < 0 || y < 0 || x >= 640 || y >= 380) continue;
            dead_pixels += map_window_buffer[y * 640 + x] == kSampleRaiderColours.dead ? 1 : 0;
            cloth_pixels += map_window_buffer[y * 640 + x] == kSampleRaiderColours.cloth ? 1 : 0;
        }
    }
    EXPECT_GT(dead_pixels, 100);
    EXPECT_EQ(cloth_pixels, 0);
    EXPECT_EQ(g_printed, g_attacks) << "every punch is told in the monitor";
    // The sample's sentences: the last punch hit the raider and killed it,
    // and his death drove him out of the temple, which the monitor says last.
    const std::vector<std::string> lines = monitor_messages();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "The raider is dead. The temple is free of him.") << ::testing::PrintToString(lines);
    EXPECT_EQ(game_get_global_var(kSampleQuestRaiderVar), 2) << "the raider's quest is done";
    const std::string& last = lines[lines.size() - 2];
    const std::string killed = " and was killed.";
    EXPECT_EQ(last.rfind("Raider was hit for ", 0), 0u) << ::testing::PrintToString(lines);
    EXPECT_TRUE(last.size() > killed.size() && last.compare(last.size() - killed.size(), killed.size(), killed) == 0)
        << ::testing::PrintToString(lines);
    EXPECT_EQ(combat_state & kCombatStateRunning, 0) << "the fight ended";
    game_exit();
}

}  // namespace
