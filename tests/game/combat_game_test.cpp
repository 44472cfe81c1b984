// Fights through the real game loop on the sample set: 'a' starts combat,
// and at each of the player's turns the test stands in for the player's
// clicks and keys, punching the temple's raider until it lies dead. The
// raider and his acolyte fight back, and the fight ends once neither does.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "game/anim.h"
#include "game/combatai.h"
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

// The second fight, phase by phase: the player punches the raider and steps
// away from both fighters; the raider closes in and hits back; once he lies
// dead, Enter is refused while the acolyte stands by; the player walks up
// to him and punches him; once he has run, Enter ends the fight.
enum class Phase { kStart, kPunchAndStepAway, kPunchRaider, kEnterRefused, kToTheAcolyte, kEnterEnds, kEnded, kQuit, kDone };
Phase g_phase = Phase::kStart;
Object* g_acolyte = nullptr;
// Three hexes east of the entering hex: out of both fighters' reach.
constexpr int kAwayTile = kSampleEnteringTile + 3;
struct RaiderTurn {
    int distance;  // from the player when the player's next turn began
    int hp_lost;   // the player's hit points it cost
};
std::vector<RaiderTurn> g_raider_turns;
int g_hp_at_turn_end = 0;
std::vector<std::string> g_lines_at_enter;
std::vector<std::string> g_lines_after_enter;
bool g_acolyte_fleeing = false;
int g_rounds_left = 0;

bool players_turn() {
    return (combat_state & kCombatStateRunning) != 0 && combat_current_critter() == obj_dude &&
           (combat_state & kCombatStatePlayerMayAct) != 0 && combat_running_sequences() == 0;
}

void walk_player_to(int tile) {
    if (anim_begin(kAnimBeginReserved) != 0) return;
    anim_register_move_to_tile(obj_dude, tile, obj_dude->elevation, obj_dude->data.critter.combat.action_points, 0);
    anim_end();
}

// The free hex next to the critter nearest to the player.
int beside(Object* critter) {
    int best = -1;
    for (int d = 0; d < 6; ++d) {
        const int tile = tile_step_in_direction(critter->tile, d, 1);
        if (tile == -1 || obj_blocking_at(nullptr, tile, critter->elevation) != nullptr) continue;
        if (best == -1 || tile_hex_distance(obj_dude->tile, tile) < tile_hex_distance(obj_dude->tile, best)) best = tile;
    }
    return best;
}

// Space: the turn ends once the loop has read it, which is seen when the
// round has ended (the player has one turn a round).
bool g_ending_turn = false;
int g_round_at_space = 0;
void end_turn() {
    g_ending_turn = true;
    g_round_at_space = combat_round();
    ++g_turns;
    input_post_event(' ');
}

// One step of the player's turn a poll: an attack, a walk or a key, each
// once the sequences of the one before are over.
void fighting_player() {
    static int step = 0;
    if (g_phase == Phase::kDone) return;
    if (g_ending_turn) {
        if ((combat_state & kCombatStateRunning) != 0 && combat_round() == g_round_at_space) return;
        g_ending_turn = false;
    }
    if (g_phase == Phase::kStart) {
        step = 0;
        g_phase = Phase::kPunchAndStepAway;
        input_post_event('a');
        return;
    }
    if (g_phase == Phase::kQuit) {
        g_phase = Phase::kDone;
        input_post_event(kCtrlQ);
        input_post_event('y');
        return;
    }
    if ((combat_state & kCombatStateRunning) == 0) {
        // The fight ended, or never began after 'a' (no foe joined).
        if (g_phase == Phase::kPunchAndStepAway && step == 0) return;
        g_phase = Phase::kQuit;
        return;
    }
    if (!players_turn()) return;
    if (g_turns > kTurnsMax) {
        g_phase = Phase::kQuit;
        return;
    }
    const int hp = obj_dude->data.critter.hp;
    switch (g_phase) {
        case Phase::kPunchAndStepAway:
            if (step == 0) {
                ++step;
                combat_attack(obj_dude, g_raider, kHitModePunch, kHitLocationUncalled);
            } else if (step == 1) {
                ++step;
                walk_player_to(kAwayTile);
            } else {
                step = 0;
                g_phase = Phase::kPunchRaider;
                g_hp_at_turn_end = hp;
                end_turn();
            }
            return;
        case Phase::kPunchRaider:
            if (step == 0) {
                // The raider's turn is over: where it left him, and what
                // it cost the player.
                g_raider_turns.push_back({obj_distance(g_raider, obj_dude), g_hp_at_turn_end - hp});
                if (raider_dead()) {
                    g_phase = Phase::kEnterRefused;
                    fighting_player();
                    return;
                }
                ++step;
                combat_attack(obj_dude, g_raider, kHitModePunch, kHitLocationUncalled);
            } else {
                step = 0;
                g_hp_at_turn_end = obj_dude->data.critter.hp;
                end_turn();
            }
            return;
        case Phase::kEnterRefused:
            // Enter is read at once; the turn goes on when it is refused.
            if (step == 0) {
                ++step;
                g_lines_at_enter = monitor_messages();
                input_post_event(13);
            } else if (step == 1) {
                ++step;
            } else {
                step = 0;
                g_lines_after_enter = monitor_messages();
                g_phase = Phase::kToTheAcolyte;
            }
            return;
        case Phase::kToTheAcolyte:
            if (step == 0) {
                ++step;
                if (obj_distance(obj_dude, g_acolyte) > 1) walk_player_to(beside(g_acolyte));
            } else if (step == 1) {
                ++step;
                combat_attack(obj_dude, g_acolyte, kHitModePunch, kHitLocationUncalled);
            } else {
                step = 0;
                g_phase = Phase::kEnterEnds;
                end_turn();
            }
            return;
        case Phase::kEnterEnds:
            // Space at each of the player's turns until the acolyte runs, then Enter.
            g_acolyte_fleeing = (g_acolyte->data.critter.combat.combat_flags & kCombatFleeing) != 0;
            if (--g_rounds_left < 0) {
                g_phase = Phase::kQuit;
                return;
            }
            if (g_acolyte_fleeing) {
                input_post_event(13);
                g_phase = Phase::kEnded;
                step = 0;
            } else {
                end_turn();
            }
            return;
        case Phase::kEnded:
            // Enter refused after all: the fight goes on, which the checks report.
            if (++step > 100) g_phase = Phase::kQuit;
            return;
        default:
            return;
    }
}

class CombatGame : public testing::Test {
 protected:
    void SetUp() override {
        debug_capture_start();
        std::string error;
        ASSERT_EQ(sample_write(".", &error), 0) << error;
        ASSERT_NO_FATAL_FAILURE(winmain_fixture_start(kInstance));
        plat_test_step_clock(1);
    }
    // The game on the temple's map, with the same rolls on every run however
    // the clock stood at start-up, and a player who hits at the cap and
    // lasts the fight: punches of 1..8, so that the raider falls within a
    // few turns.
    static void start_in_the_temple() {
        char program[] = "dunmarl2";
        char* argv[] = {program};
        ASSERT_EQ(game_init("DUNMARL II", 0, 0, 0, 1, argv), 0) << debug_captured();
        roll_seed(2);
        ASSERT_EQ(sample_start_new_map("artemple.map"), 0) << debug_captured();
        ASSERT_NE(obj_dude, nullptr);
        g_raider = obj_blocking_at(nullptr, kSampleRaiderTile, 0);
        ASSERT_NE(g_raider, nullptr);
        Proto* proto = nullptr;
        ASSERT_EQ(proto_ptr(kPidPlayer, &proto), 0);
        proto->critter.data.skills[3] = 300;
        proto->critter.data.bonus_stats[kStatMaxHitPoints] = 500;
        proto->critter.data.bonus_stats[kStatMeleeDamage] = 5;
        obj_dude->data.critter.hp = stat_value(obj_dude, kStatMaxHitPoints);
    }
    void TearDown() override {
        input_remove_background_process(player_stand_in);
        input_remove_background_process(fighting_player);
        plat_test_use_real_clock();
        debug_capture_stop();
    }
};

TEST_F(CombatGame, PunchesKillTheRaiderAndThePlayerIsPaidForIt) {
    ASSERT_NO_FATAL_FAILURE(start_in_the_temple());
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

// The hits the player took, by what the monitor said of them: "You were
// hit ... for N hit points", "for 1 hit point" or "for no damage".
int damage_told(const std::vector<std::string>& lines, size_t from, size_t to) {
    static const std::regex kBlow("^You were (critically )?hit.* for (no damage|1 hit point|([0-9]+) hit points)");
    int total = 0;
    for (size_t i = from; i < to && i < lines.size(); ++i) {
        std::smatch m;
        if (!std::regex_search(lines[i], m, kBlow)) continue;
        if (m[3].matched) total += std::stoi(m[3].str());
        else if (m[2].str() == "1 hit point") total += 1;
    }
    return total;
}

TEST_F(CombatGame, TheRaiderClosesInAndHitsBackAndTheFightEndsOnceTheAcolyteHasRun) {
    ASSERT_NO_FATAL_FAILURE(start_in_the_temple());
    g_acolyte = obj_blocking_at(nullptr, kSampleAcolyteTile, 0);
    ASSERT_NE(g_acolyte, nullptr);
    ASSERT_EQ(obj_blocking_at(nullptr, kAwayTile, 0), nullptr) << "the hex the player steps to is free";
    // The sample's fighters have the points to act: a punch and more.
    EXPECT_GE(stat_value(g_raider, kStatMaxActionPoints), 6);
    EXPECT_GE(stat_value(g_acolyte, kStatMaxActionPoints), 6);
    const int max_hp = stat_value(obj_dude, kStatMaxHitPoints);
    const int experience = stat_pc_get(kPcStatExperience);
    g_phase = Phase::kStart;
    g_ending_turn = false;
    g_turns = 0;
    g_rounds_left = 4;
    g_raider_turns.clear();

    input_add_background_process(fighting_player);
    game_loop_exit = 0;
    main_game_loop();
    input_remove_background_process(fighting_player);

    const std::vector<std::string> lines = monitor_messages();
    ASSERT_TRUE(raider_dead()) << g_turns << " turns; " << ::testing::PrintToString(lines);
    ASSERT_GE(g_raider_turns.size(), 2u) << ::testing::PrintToString(lines);
    // Three hexes off after the player's first turn, he came up to him and
    // stayed there, and his blows cost the player hit points.
    int lost = 0;
    for (size_t i = 0; i < g_raider_turns.size(); ++i) {
        EXPECT_EQ(g_raider_turns[i].distance, 1) << "after the raider's turn " << i;
        lost += g_raider_turns[i].hp_lost;
    }
    EXPECT_GT(lost, 0) << ::testing::PrintToString(lines);
    // The monitor names each of his blows: what the player lost while only
    // the raider could reach him is what its lines say he lost.
    EXPECT_EQ(damage_told(g_lines_at_enter, 0, g_lines_at_enter.size()), lost)
        << ::testing::PrintToString(g_lines_at_enter);
    // With the raider dead the acolyte, who never came to blows (he stays
    // where he stands, out of the player's reach), holds the fight: he would
    // fight on. The keeper and his novice, drawn in as witnesses with no
    // quarrel of their own, do not.
    for (const std::string& line : g_lines_at_enter) EXPECT_EQ(line.find("Acolyte"), std::string::npos) << line;
    ASSERT_EQ(g_lines_after_enter.size(), g_lines_at_enter.size() + 1) << ::testing::PrintToString(g_lines_after_enter);
    EXPECT_EQ(g_lines_after_enter.back(), "You cannot end the fight while an enemy is still near.");
    // Hit once, he ran, and Enter ended the fight: the raider's experience
    // is paid with the fight's line, and the acolyte lives.
    EXPECT_TRUE(g_acolyte_fleeing) << ::testing::PrintToString(lines);
    EXPECT_EQ(g_phase, Phase::kDone);
    EXPECT_EQ(combat_state & kCombatStateRunning, 0) << "the fight ended";
    EXPECT_LT(g_acolyte->data.critter.hp, stat_value(g_acolyte, kStatMaxHitPoints));
    EXPECT_EQ(g_acolyte->data.critter.combat.damage_flags & kDamageDead, 0u);
    EXPECT_EQ(stat_pc_get(kPcStatExperience), experience + critter_kill_experience(g_raider));
    const std::string paid = " You earn " + std::to_string(critter_kill_experience(g_raider)) + " experience points.";
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(paid), std::string::npos) << ::testing::PrintToString(lines);
    EXPECT_LT(obj_dude->data.critter.hp, max_hp);
    game_exit();
}

}  // namespace
