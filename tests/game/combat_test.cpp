/*
 * Runs whole fights through combat_run and checks who takes part, in what order, what turns cost,
 * how a fight ends, and how it is saved and restored. Since combat_run returns only when the fight
 * is over, a test queues its checks in g_steps first. The background process poster takes one step
 * at a poll of the player's turn, runs its check and posts its key. Space ends the player's turn
 * and Enter asks to end the fight, so the keys set the pace of the rounds. The later tests write a
 * fight's bytes to a file, load them and compare the live state with the fight described. SetUp
 * resets the shared step counters and game_loop_exit.
 */
#include "game/combat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "game/anim.h"
#include "game/art.h"
#include "game/combat_internal.h"
#include "game/combatai.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/intface.h"
#include "game/inven.h"
#include "game/item.h"
#include "game/main.h"
#include "game/map.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/scripts.h"
#include "plib/db.h"
#include "plib/input.h"
#include "plib/zeb/winmain.h"
#include "tests/int/ui_test_util.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/script_world.h"
#include "tests/support/test_util.h"
#include "tests/support/world_fixture.h"
#include "tools/lib/aitxt.h"
#include "tools/lib/artlst.h"
#include "tools/lib/savefile.h"

namespace {

// The player's tile; the critters made by the fixture stand at even offsets above it.
constexpr int kTile = 20100;
// This and the next two are indices into a critter prototype's base_stats and bonus_stats.
constexpr int kStatMaxAp = 8;
constexpr int kStatSeq = 13;
constexpr int kStatLuckNo = 6;

// One step of the player's part: a look at the fight, then a key.
struct Step {
    // May be empty, in which case the step just posts its key.
    std::function<void()> check;
    int key;
};
// The script of the running test and the place reached in it. They are globals because poster
// takes no parameters and so has no other way to find them.
std::vector<Step> g_steps;
size_t g_step = 0;
// Counts the polls that reached the player's turn, with or without a step left; 0 after combat_run
// means that the player was never asked.
int g_player_polls = 0;
int g_extra_polls = 0;

// Runs at each poll of the player's turn and takes the next step. (Asking
// whether a waiting critter would join polls too: a step can fall there.)
// Long after the steps ran out the game is left, so that a fight that will
// not end fails instead of hanging.
void poster() {
    // A poll outside the player's turn uses up no step. The null test is needed as well, because
    // outside a fight the current critter is null and would equal a null obj_dude.
    if (combat_current_critter() != obj_dude || obj_dude == nullptr || intface_is_enabled() == 0) return;
    ++g_player_polls;
    if (g_step >= g_steps.size()) {
        if (++g_extra_polls > 1000) game_loop_exit = 2;
        return;
    }
    // The index moves on before the check runs, so a check that polls input itself does not start
    // its own step again. The reference points into g_steps, so a check must not add steps.
    const Step& s = g_steps[g_step++];
    if (s.check) s.check();
    if (s.key == 13) {
        // A truce before Enter: the critters' quarrels are forgotten, so that
        // only what a step set up keeps the fight going.
        int total = 0;
        Object** list = combat_combatants(nullptr, nullptr, &total);
        for (int i = 0; i < total; ++i) list[i]->data.critter.combat.who_hit_me = kObjectHandleNone;
    }
    input_post_event(s.key);
}

// The world, the interface bar, the AI and the combat module, with the player placed and poster
// running. A test adds its critters, fills g_steps and calls combat_run.
class CombatTest : public testing::Test {
 protected:
    void SetUp() override {
        // The window system reads the input the way the game does.
        ui_start();
        // The bar's combat box opens frame by frame on the clock.
        plat_test_step_clock(1);
        std::string error;
        // world_flags is virtual, so a derived fixture can ask for a richer world without
        // repeating this set-up.
        ASSERT_TRUE(world_start({}, &error, world_flags())) << error;
        ASSERT_EQ(intface_init(), 0);
        config_set_string(&game_config, "system", "language", "english");
        make_host_dirs("text/english/game");
        // Text 103 is the line for an Enter that is refused, and 615 the one for a miss.
        write_host_file("text/english/game/combat.msg", "{103}{}{Not yet.}\n{615}{}{%s missed}\n");
        // Text 621 is the experience line, whose %s is filled with one of the five words that
        // follow.
        proto_fixture_main_messages({{621, "You gain %s %d points."},
                                     {622, "a"},
                                     {623, "b"},
                                     {624, "c"},
                                     {625, "d"},
                                     {626, "full"}});
        proto_fixture_add(proto_fixture_record(0x01000001, kWorldFidCritter));
        // Critters that hold their ground and stay in the fight: none stands
        // next to a foe, so their turns change nothing the loop's tests see.
        make_host_dirs("data");
        AiTxtPacket holder;
        holder.name = "Holder";
        holder.max_dist = 50;
        holder.distance = "stay";
        holder.chem_use = "clean";
        ASSERT_EQ(aitxt_write_file("data/ai.txt", {holder}), 0);
        write_host_file("text/english/game/combatai.msg", "{1}{}{Hold!}\n");
        // Comes after ai.txt and combatai.msg have been written above.
        ASSERT_EQ(combatai_init(), 0);
        ASSERT_EQ(combat_init(), 0);
        winmain_active = 1;
        obj_dude->flags &= ~static_cast<uint32_t>(kObjectHidden);
        ASSERT_EQ(obj_move_to_tile(obj_dude, kTile, 0, nullptr), 0);
        // Seven action points, sequence 5 and luck 5. The expected values build on the 7: 9 with a
        // bonus of 2, or 4 after standing up.
        set_stats(obj_dude, 7, 5, 5);
        g_steps.clear();
        g_step = 0;
        g_player_polls = 0;
        g_extra_polls = 0;
        game_loop_exit = 0;
        monitor_clear();
        input_flush_events();
        // Added last, once the steps and counters have been reset, so that it cannot work on what
        // an earlier test left behind.
        input_add_background_process(poster);
    }
    void TearDown() override {
        // Goes first, so that poster cannot look at the player or the fight while they are taken
        // down.
        input_remove_background_process(poster);
        input_run_background_processes();
        combat_reset();
        combat_exit();
        combatai_exit();
        game_loop_exit = 0;
        queue_reset();
        intface_exit();
        world_stop();
        ui_stop();
    }
    // Each critter has a prototype of its own, so that its stats are its own.
    static void set_stats(Object* critter, int max_ap, int sequence, int luck) {
        Proto* proto = nullptr;
        ASSERT_EQ(proto_ptr(critter->pid, &proto), 0);
        // The derived bases of a critter without primaries (5 and 0), with
        // the bonus making up the rest.
        proto->critter.data.base_stats[kStatMaxAp] = 5;
        proto->critter.data.bonus_stats[kStatMaxAp] = max_ap - 5;
        proto->critter.data.base_stats[kStatSeq] = 0;
        proto->critter.data.bonus_stats[kStatSeq] = sequence;
        proto->critter.data.base_stats[kStatLuckNo] = luck;
    }
    // Makes a critter with its own pid, tile and id, all drawn from next_. The counter rises as
    // the pid is taken, so the first critter has pid 0x01000010, tile kTile + 2 and id 101. A
    // higher sequence acts earlier, and luck settles a tie.
    Object* critter(int team, int max_ap, int sequence = 5, int luck = 5) {
        const int32_t pid = 0x01000010 + next_++;
        Proto record = proto_fixture_record(pid, kWorldFidCritter);
        // The derived bases of a critter without primaries (5 and 0), with
        // the bonus making up the rest.
        record.critter.data.base_stats[kStatMaxAp] = 5;
        record.critter.data.bonus_stats[kStatMaxAp] = max_ap - 5;
        record.critter.data.base_stats[kStatSeq] = 0;
        record.critter.data.bonus_stats[kStatSeq] = sequence;
        record.critter.data.base_stats[kStatLuckNo] = luck;
        proto_fixture_add(record);
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, kWorldFidCritter, pid), 0);
        EXPECT_EQ(obj_move_to_tile(obj, kTile + 2 * next_, 0, nullptr), 0);
        obj->data.critter.combat.team = team;
        obj->id = 100 + next_;
        return obj;
    }
    // A critter script whose combat procedure counts its runs in "turns".
    static int give_script(Object* obj) {
        const int sid = script_world_record(kScriptTypeCritter, 0, obj);
        EXPECT_NE(sid, -1);
        obj->script_id = sid;
        return sid;
    }
    // Ignores the script id: the count is one exported variable, so a test can follow just one
    // scripted critter at a time.
    static int combat_turns_of(int) { return script_world_exported("turns"); }
    // The combatants lie in one array, those in sequence first, then those waiting, then the rest.
    // This copies the first group, so that the result stays as it was while the fight goes on.
    static std::vector<Object*> sequence() {
        int in_sequence = 0;
        Object** list = combat_combatants(&in_sequence, nullptr, nullptr);
        return std::vector<Object*>(list, list + in_sequence);
    }
    // Copies the whole array, all three groups included; it is empty when there is no fight.
    static std::vector<Object*> all() {
        int total = 0;
        Object** list = combat_combatants(nullptr, nullptr, &total);
        return std::vector<Object*>(list, list + total);
    }
    static int ap(Object* obj) { return obj->data.critter.combat.action_points; }
    virtual int world_flags() const { return kWorldWithBar; }
    // Starts at 0 for each test, since gtest builds a new fixture object every time.
    int next_ = 0;
};

// The fight with the inventory screen's art and texts.
class CombatInventoryTest : public CombatTest {
 protected:
    int world_flags() const override { return kWorldWithBar | kWorldWithInventory; }
};

// ---- Records ----

TEST_F(CombatTest, AnAttackWithoutDefenderAimsAtNoTile) {
    Attack attack;
    Object* a = critter(1, 5);
    Object* d = critter(2, 5);
    combat_attack_init(&attack, a, nullptr, kHitModePunch, kHitLocationHead);
    // With no defender there is no tile to take, so -1 stands for none. The head passed in is the
    // place aimed at; the attacker's own location is still the torso.
    EXPECT_EQ(attack.tile, -1);
    EXPECT_EQ(attack.original_defender, nullptr);
    EXPECT_EQ(attack.attacker_hit_location, kHitLocationTorso);
    EXPECT_EQ(attack.critical_message_id, -1);
    // The same record is set up again, so the -1 tile and the null defender of the first call must
    // both be overwritten.
    combat_attack_init(&attack, a, d, kHitModePunch, kHitLocationEyes);
    EXPECT_EQ(attack.tile, d->tile);
    EXPECT_EQ(attack.original_defender, d);
    EXPECT_EQ(attack.defender_hit_location, kHitLocationEyes);
}

// ---- The loop ----

TEST_F(CombatTest, ARequestsFirstRoundHoldsItsTwoAndThePlayerWithTheBonusOnce) {
    // The attacker and defender of the request act first and the player follows them, while a
    // critter that the request does not name stays out of the sequence.
    Object* a = critter(1, 5);
    // A team-mate that stays out of the fight.
    Object* waiting = critter(0, 4);
    Object* d = critter(2, 6);
    CombatRequest request = {};
    request.attacker = a;
    request.defender = d;
    // The bonus counts for the first round alone: 5, 6 and 7 points become 7, 8 and 9, and in the
    // next round a and the player are back at 5 and 7.
    request.action_point_bonus = 2;
    // Read before the fight, so that the second step can see the 50 ticks that one finished round
    // adds.
    const uint32_t clock = game_clock_ticks();
    g_steps.push_back({[&] {
                           EXPECT_EQ(sequence(), (std::vector<Object*>{a, d, obj_dude}));
                           EXPECT_EQ(ap(a), 7);
                           EXPECT_EQ(ap(d), 8);
                           EXPECT_EQ(ap(obj_dude), 9);
                           // The request has made the two each other's last attacker, though no
                           // blow has been struck.
                           EXPECT_EQ(obj_from_handle(a->data.critter.combat.who_hit_me), d);
                           EXPECT_EQ(obj_from_handle(d->data.critter.combat.who_hit_me), a);
                           EXPECT_EQ(combat_current_critter(), obj_dude);
                       },
                       ' '});
    g_steps.push_back({[&] {
                           EXPECT_EQ(combat_round(), 1);
                           EXPECT_EQ(ap(a), 5);
                           EXPECT_EQ(ap(obj_dude), 7);
                           EXPECT_EQ(game_clock_ticks(), clock + 50);
                       },
                       13});
    EXPECT_EQ(combat_run(&request), 0);
    // Shows that all the steps were taken. Without this, a fight that ended early would pass with
    // its checks never run.
    EXPECT_EQ(g_step, g_steps.size());
    EXPECT_EQ(game_loop_exit, 0);
    // Nobody would go on: Enter ended the fight without a word.
    EXPECT_TRUE(monitor_messages().empty());
    EXPECT_EQ(combat_state, static_cast<int>(kCombatStateIdle));
    EXPECT_EQ(combat_current_critter(), nullptr);
    for (Object* c : {a, d, waiting}) {
        EXPECT_EQ(ap(c), 0);
        EXPECT_EQ(c->data.critter.combat.who_hit_me, kObjectHandleNone);
        EXPECT_EQ(c->data.critter.combat.combat_flags, 0u);
    }
    // The player leaves the fight with a full 7 points, where the critters are left with 0.
    EXPECT_EQ(ap(obj_dude), 7);
}

// Enter is a request that any waiting critter ready to join can block. The joiner shares a's team
// and counts as hurt, so the first Enter brings "Not yet."; the space then ends the round, and the
// joiner moves into the sequence.
TEST_F(CombatTest, EnterWaitsForACritterThatWouldJoinWhichActsAtOnceAtTheRoundsEnd) {
    Object* a = critter(1, 5, 5);
    Object* joiner = critter(1, 3, 1);
    CombatRequest request = {};
    request.attacker = a;
    request.defender = obj_dude;
    // Hurt since its last turn, it would join.
    g_steps.push_back({[&] { joiner->data.critter.combat.damage_last_turn = 4; }, 13});
    // Asking the joiner polls once.
    g_steps.push_back({nullptr, kInputNone});
    g_steps.push_back({[&] { EXPECT_EQ(monitor_messages(), std::vector<std::string>{"Not yet."}); }, ' '});
    g_steps.push_back({[&] {
                           EXPECT_EQ(sequence(), (std::vector<Object*>{a, obj_dude, joiner}));
                           EXPECT_EQ(joiner->data.critter.combat.combat_flags, 0u);
                           // Its round-2 place is after the player's: the
                           // turn that cleared its damage came at once.
                           EXPECT_EQ(joiner->data.critter.combat.damage_last_turn, 0);
                       },
                       13});
    EXPECT_EQ(combat_run(&request), 0);
    EXPECT_EQ(g_step, g_steps.size());
    // Still just the one line: by the second Enter the joiner's damage is cleared and poster has
    // wiped the quarrels, so the fight ends in silence.
    EXPECT_EQ(monitor_messages().size(), 1u);
}

// A waiting critter whose combat procedure destroys it when asked whether it
// would join is asked nothing more and named by nothing of the fight; the
// next waiting critter is asked in its turn, at Enter and at the round's end
// alike, and joins.
TEST_F(CombatTest, AWaitingCritterItsJoinTestDestroysLeavesTheOthersToBeAsked) {
    std::string error;
    // The script's combat procedure destroys its own critter, so the object goes away in the
    // middle of the question whether it would join.
    ASSERT_TRUE(script_world_start({{"gone", {{"combat_p_proc", "self_obj\ndestroy_object\n"}}, 0, ""}}, &error))
        << error;
    struct Case {
        const char* what;
        bool enter;  // asked at Enter first
    };
    for (const Case c : {Case{"at Enter", true}, Case{"at the round's end", false}}) {
        SCOPED_TRACE(c.what);
        Object* a = critter(1, 5, 9);
        Object* gone = critter(1, 5, 1);
        Object* joiner = critter(1, 5, 1);
        give_script(gone);
        // Kept in place of the pointer, which is no good once the critter is destroyed; looking up
        // the handle then gives null.
        const ObjectHandle gone_handle = obj_handle(gone);
        CombatRequest request = {};
        request.attacker = a;
        request.defender = obj_dude;
        g_steps.clear();
        g_step = 0;
        monitor_clear();
        // Hurt since its last turn, the joiner would join.
        auto hurt = [joiner] { joiner->data.critter.combat.damage_last_turn = 4; };
        // At Enter, the two waiting critters are each asked and each question uses up one step,
        // hence two empty steps before the message is checked. In the other case a space goes
        // straight to the round's end.
        if (c.enter) {
            // Each question polls once.
            g_steps = {{hurt, 13},
                       {nullptr, kInputNone},
                       {nullptr, kInputNone},
                       {[] { EXPECT_EQ(monitor_messages(), std::vector<std::string>{"Not yet."}); }, ' '}};
        } else {
            g_steps = {{hurt, ' '}};
        }
        g_steps.push_back({[&] {
                               EXPECT_EQ(obj_from_handle(gone_handle), nullptr);
                               const std::vector<Object*> in = sequence();
                               // Exactly one entry: the joiner is neither passed over after the
                               // destroyed critter nor added twice.
                               EXPECT_EQ(std::count(in.begin(), in.end(), joiner), 1);
                               for (Object* o : all()) EXPECT_NE(obj_handle(o), kObjectHandleNone) << "a freed record";
                               // Leaves the fight from inside the check, so no further key is
                               // needed.
                               game_loop_exit = 1;
                           },
                           kInputNone});
        EXPECT_EQ(combat_run(&request), 0);
        EXPECT_EQ(g_step, g_steps.size());
        EXPECT_EQ(obj_from_handle(gone_handle), nullptr);
        // Out of the next case's fight.
        for (Object* o : {a, joiner}) {
            o->data.critter.combat.damage_flags = kDamageDead;
            o->data.critter.combat.team = 0;
        }
        game_loop_exit = 0;
    }
    script_world_stop();
}

// The inventory screen costs the player's turn its points only once it has
// opened: a screen that could not open (here without its background) costs
// nothing.
TEST_F(CombatInventoryTest, OnlyAnInventoryScreenThatOpensCostsItsPoints) {
    // Written before item_init is called on the next line.
    write_host_file("text/english/game/item.msg", std::string("{500}{}{too dark}\n"));
    ASSERT_EQ(item_init(), 0);
    ASSERT_EQ(anim_init(), 0);
    inven_owner_to_dude();
    Object* a = critter(1, 5);
    CombatRequest request = {};
    request.attacker = a;
    request.defender = obj_dude;
    const std::string background = artlst_path(".", kArtTypeInterface, "inv048.frm");
    // The file is kept in memory so that the step can delete it and put it back while the fight
    // runs.
    const std::vector<uint8_t> bytes = read_host_file(background);
    ASSERT_FALSE(bytes.empty());
    g_steps.push_back({[&] {
                           const int before = ap(obj_dude);
                           // A failed ASSERT leaves the lambda only. The fight then goes on until
                           // poster's limit on extra polls ends it.
                           ASSERT_GE(before, 4);
                           // Without its background the screen cannot open, which gives the
                           // failing call; the points must be unchanged after it.
                           std::remove(background.c_str());
                           EXPECT_EQ(inven_show_inventory(), -1);
                           EXPECT_EQ(ap(obj_dude), before) << "a screen that could not open";
                           write_host_file(background, bytes);
                           // Queued before the call, which returns only when the screen has been
                           // closed.
                           input_post_event(27);  // Escape
                           EXPECT_EQ(inven_show_inventory(), 0);
                           // The opened screen costs 4 points, once.
                           EXPECT_EQ(ap(obj_dude), before - 4);
                           game_loop_exit = 1;
                       },
                       kInputNone});
    EXPECT_EQ(combat_run(&request), 0);
    EXPECT_EQ(g_step, g_steps.size());
    game_loop_exit = 0;
    anim_exit();
    item_exit();
}

// Shows two ways to lose a turn. Standing up costs 3 points, as the player's drop from 7 to 4
// shows; an attacker with just 2 ends at 0, not below. A critter that loses its next turn runs no
// combat procedure in the first round, has the flag cleared and acts again in the second.
TEST_F(CombatTest, LostTurnsAndStandingUp) {
    set_stats(obj_dude, 7, 5, 5);
    std::string error;
    // Adds 1 to the exported variable at each run, so the count equals the number of turns the
    // critter's script was given.
    const std::vector<TestScript> scripts = {
        {"fighter", {{"combat_p_proc", "fetch_external @turns\npush 1\nadd\nstore_external @turns\n"}}, 0, ""}};
    ASSERT_TRUE(script_world_start(scripts, &error)) << error;
    struct Case {
        const char* what;
        uint32_t damage;
        bool script;
        int max_ap;
        std::function<void(Object*, int)> check;
    };
    const Case cases[] = {
        {"knocked down", kDamageKnockedDown, false, 2,
         [](Object* c, int) { EXPECT_EQ(c->data.critter.combat.action_points, 0); }},
        {"loses its next turn", kDamageLosesNextTurn, true, 6,
         [](Object* c, int sid) {
             EXPECT_EQ(combat_turns_of(sid), 0);
             EXPECT_EQ(c->data.critter.combat.damage_flags & kDamageLosesNextTurn, 0u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sequence 9 against the player's 5 puts the attacker ahead in round 2 as well, so its
        // turn is over when the second step looks.
        Object* attacker = critter(1, c.max_ap, 9);
        // Called for each case before a script can run, so that the count does not continue from
        // an earlier one.
        script_world_variable("turns");
        const int sid = c.script ? give_script(attacker) : -1;
        attacker->data.critter.combat.damage_flags = c.damage;
        obj_dude->data.critter.combat.damage_flags = kDamageKnockedDown;
        CombatRequest request = {};
        request.attacker = attacker;
        request.defender = obj_dude;
        // The lambdas hold references to this iteration's variables. That works because combat_run
        // finishes before the iteration does, and the next one replaces the whole list.
        g_steps = {{[&] {
                        c.check(attacker, sid);
                        // The player paid its stand-up cost too.
                        EXPECT_EQ(ap(obj_dude), 4);
                    },
                    ' '},
                   // Round 2: it goes before the player, and now acts.
                   {[&] {
                        if (sid != -1) {
                            EXPECT_EQ(combat_turns_of(sid), 1);
                        }
                    },
                    13}};
        g_step = 0;
        EXPECT_EQ(combat_run(&request), 0);
        EXPECT_EQ(g_step, g_steps.size());
        // Out of the next cases' fights.
        attacker->data.critter.combat.damage_flags = kDamageDead;
        attacker->data.critter.combat.team = 0;
    }
    obj_dude->data.critter.combat.damage_flags = 0;
    script_world_stop();
}

// Follows the three groups through two round ends: first critters come in and are sorted, then
// they drop out for different reasons.
TEST_F(CombatTest, TheRoundsEndRegroupsAndSortsTheSequence) {
    Object* a = critter(1, 5, 3, 1);
    Object* b = critter(1, 5, 9, 1);
    Object* c = critter(1, 5, 6, 2);
    Object* d = critter(1, 5, 6, 7);
    Object* stays_out = critter(1, 5);
    // The flag asks to be let in; it takes effect at the end of the first round, when the space of
    // the first step ends the player's turn.
    for (Object* o : {b, c, d}) o->data.critter.combat.combat_flags = kCombatJoin;
    set_stats(obj_dude, 7, 6, 3);
    CombatRequest request = {};
    request.attacker = a;
    request.defender = obj_dude;
    const uint32_t clock = game_clock_ticks();
    g_steps.push_back({nullptr, ' '});
    // Sequence gives b with 9, then the three with 6, then a with 3. Among the three, luck
    // decides: d has 7, the player 3 and c 2.
    g_steps.push_back({[&] {
                           // By sequence, then luck.
                           EXPECT_EQ(sequence(), (std::vector<Object*>{b, d, obj_dude, c, a}));
                           // Three ways out of the sequence: b is dead, c has disengaged, and d is
                           // knocked out, which outweighs its request to join.
                           b->data.critter.combat.damage_flags |= kDamageDead;
                           c->data.critter.combat.combat_flags = kCombatDisengaged;
                           d->data.critter.combat.damage_flags |= kDamageKnockedOut;
                           d->data.critter.combat.combat_flags = kCombatJoin;
                       },
                       ' '});
    g_steps.push_back({[&] {
                           EXPECT_EQ(sequence(), (std::vector<Object*>{obj_dude, a}));
                           int in_sequence = 0, waiting = 0, total = 0;
                           Object** list = combat_combatants(&in_sequence, &waiting, &total);
                           // The waiting ones are c, d and stays_out. With the player and a in
                           // sequence and the dead b in the last place, that makes six.
                           EXPECT_EQ(waiting, 3);
                           EXPECT_EQ(total, 6);
                           EXPECT_EQ(list[total - 1], b);
                           EXPECT_EQ(d->data.critter.combat.combat_flags & kCombatJoin, 0u);
                           // The combat id is the place in the array, so it has to be rewritten
                           // whenever the groups are rearranged.
                           for (int i = 0; i < total; ++i) EXPECT_EQ(list[i]->cid, i);
                           // Two finished rounds at 50 ticks each.
                           EXPECT_EQ(game_clock_ticks(), clock + 100);
                           (void)stays_out;
                       },
                       13});
    EXPECT_EQ(combat_run(&request), 0);
    EXPECT_EQ(g_step, g_steps.size());
}

TEST_F(CombatTest, LeavingTheLoopEndsTheFightAndIsForgotten) {
    Object* a = critter(1, 5);
    CombatRequest request = {};
    request.attacker = a;
    request.defender = obj_dude;
    // No key is posted, so the exit code alone ends the fight. combat_run still returns 0 and puts
    // the code back to 0.
    g_steps.push_back({[] { game_loop_exit = 1; }, kInputNone});
    EXPECT_EQ(combat_run(&request), 0);
    EXPECT_EQ(game_loop_exit, 0);
    EXPECT_EQ(combat_state, static_cast<int>(kCombatStateIdle));
    // The list of combatants is given up with the fight, also when it ends this way.
    EXPECT_TRUE(all().empty());
}

TEST_F(CombatTest, TheFightsExperienceIsAddedWithItsLine) {
    Object* a = critter(1, 5);
    CombatRequest request = {};
    request.attacker = a;
    request.defender = obj_dude;
    // Earned while the fight runs and paid out at its end, when the pool goes back to 0.
    g_steps.push_back({[] { combat_experience = 25; }, 13});
    EXPECT_EQ(combat_run(&request), 0);
    ASSERT_EQ(monitor_messages().size(), 1u);
    const std::string line = monitor_messages()[0];
    // The word in the line may be any of texts 622 to 626, so all five results are accepted.
    EXPECT_TRUE(line == "You gain a 25 points." || line == "You gain b 25 points." ||
                line == "You gain c 25 points." || line == "You gain d 25 points." ||
                line == "You gain full 25 points.")
        << line;
    EXPECT_EQ(combat_experience, 0);
}

// Looks at what the end of a fight does to those in it. The critter's gun is loaded when Enter
// ends the fight but not when exit code 2 does, while flags, damage and points are put right in
// both cases.
TEST_F(CombatTest, TheFightsEndReloadsTheOthersAndPutsEveryoneAtRest) {
    struct Case {
        int exit_code;  // game_loop_exit when the fight ends
        bool reloads;
    };
    // A pistol of 10 rounds and a box of 6 that fits it.
    constexpr int32_t kPidPistol = 0x00000020, kPidBox = 0x00000021;
    Proto pistol = proto_fixture_record(kPidPistol, kWorldFidItem);
    pistol.item.type = kItemWeapon;
    pistol.item.action_flags = 6;
    pistol.item.data.weapon = {};
    // Too short to reach the player: the critter neither shoots nor finds
    // its pistol empty on its turn.
    pistol.item.data.weapon.max_range_primary = 1;
    pistol.item.data.weapon.caliber = 3;
    pistol.item.data.weapon.ammo_type_pid = kPidBox;
    pistol.item.data.weapon.ammo_capacity = 10;
    pistol.item.data.weapon.perk = -1;
    pistol.item.data.weapon.projectile_pid = -1;
    proto_fixture_add(pistol);
    Proto box = proto_fixture_record(kPidBox, kWorldFidItem);
    box.item.type = kItemAmmo;
    // The leading 3 matches the pistol's caliber, and the 6 rounds are fewer than its capacity of
    // 10, so one reload takes them all and the gun shows 6.
    box.item.data.ammo = {3, 6, 0, 0, 1, 1};
    proto_fixture_add(box);
    // A new object starts on the map, so it is taken off its tile before it goes into the owner's
    // inventory.
    auto give = [](Object* owner, int pid) {
        Object* item = nullptr;
        EXPECT_EQ(obj_create(&item, kWorldFidItem, pid), 0);
        obj_unlink_from_tile(item, nullptr);
        EXPECT_EQ(item_add(owner, item, 1), 0);
        return item;
    };
    // An empty pistol in the right hand; the box comes after the critter's
    // turn, so that only the fight's end can load it.
    auto arm = [&](Object* owner) {
        Object* gun = give(owner, kPidPistol);
        gun->data.item.weapon.ammo_quantity = 0;
        gun->flags |= kObjectInRightHand;
        return gun;
    };
    // The player has an empty gun and a fitting box as well, so a gun still at 0 afterwards shows
    // that the reload passed the player by.
    Object* player_gun = arm(obj_dude);
    give(obj_dude, kPidBox);
    for (const Case c : {Case{0, true}, Case{2, false}}) {
        SCOPED_TRACE(c.exit_code);
        Object* a = critter(1, 5);
        Object* gun = arm(a);
        CombatRequest request = {};
        request.attacker = a;
        request.defender = obj_dude;
        g_steps.clear();
        g_step = 0;
        g_steps.push_back({[&] {
                               // The attacker has had its turn before the player's step runs, so
                               // it cannot use the box during the fight.
                               give(a, kPidBox);
                               // These lines leave traces for the end of the fight to clear: a
                               // join flag, damage since the last turn, and a player down to 1
                               // point, who must be back at 7.
                               a->data.critter.combat.combat_flags = kCombatJoin;
                               a->data.critter.combat.damage_last_turn = 4;
                               obj_dude->data.critter.combat.action_points = 1;
                               game_loop_exit = c.exit_code;
                           },
                           13});
        EXPECT_EQ(combat_run(&request), 0);
        EXPECT_EQ(item_ammo_quantity(gun), c.reloads ? 6 : 0);
        EXPECT_EQ(item_ammo_quantity(player_gun), 0) << "the player reloads for itself";
        EXPECT_EQ(a->data.critter.combat.combat_flags, 0u);
        EXPECT_EQ(a->data.critter.combat.damage_last_turn, 0);
        EXPECT_EQ(a->data.critter.combat.action_points, 0);
        EXPECT_EQ(obj_dude->data.critter.combat.action_points, 7);
        EXPECT_EQ(combat_state, static_cast<int>(kCombatStateIdle));
        // The code 2 of the second case must not stay set for what follows.
        game_loop_exit = 0;
        // Outside a fight a round cannot end: no game time passes.
        const uint32_t clock = game_clock_ticks();
        // Called with the state idle, it must leave both the clock and the round number alone.
        combat_end_round();
        EXPECT_EQ(game_clock_ticks(), clock);
        EXPECT_EQ(combat_round(), 0);
    }
}

TEST_F(CombatTest, ARequestFromAnotherElevationStartsNothing) {
    Object* a = critter(1, 5);
    // The player stays on elevation 0. The request is then refused before any turn, which the -1
    // and the zero polls below show.
    ASSERT_EQ(obj_move_to_tile(a, kTile + 40, 1, nullptr), 0);
    CombatRequest request = {};
    request.attacker = a;
    request.defender = obj_dude;
    EXPECT_EQ(combat_run(&request), -1);
    EXPECT_EQ(combat_state, static_cast<int>(kCombatStateIdle));
    EXPECT_EQ(g_player_polls, 0);
}

// ---- Saved fights ----

class CombatBlockTest : public CombatTest {
 protected:
    // Leaves the objects as a loaded map would, with combat ids that differ from the places in the
    // saved fight. That way a loader that mixed up ids and places would be caught. By the stored
    // ids, b hit a, a hit the player, and nobody hit b.
    void SetUp() override {
        CombatTest::SetUp();
        a_ = critter(1, 5);
        b_ = critter(1, 5);
        item_ = nullptr;
        ASSERT_EQ(obj_create(&item_, kWorldFidItem, -1), 0);
        // A saved combat record names its objects by id, so the item needs one that can be found
        // again.
        item_->id = 555;
        ASSERT_EQ(obj_move_to_tile(item_, kTile + 30, 0, nullptr), 0);
        // The objects' combat ids as a saved map holds them.
        obj_dude->cid = 1;
        a_->cid = 2;
        b_->cid = 0;
        a_->data.critter.combat.who_hit_me_cid = 0;
        b_->data.critter.combat.who_hit_me_cid = -1;
        obj_dude->data.critter.combat.who_hit_me_cid = 2;
    }
    // A fight of the three: b, the player, a; the player and a in sequence.
    SaveCombatDesc fight() const {
        // The ids {1, 2, 0} give the order player, a, b, and the records follow the same places.
        // In a record the first id is whom to run from, the second the target and the third the
        // held item, with -1 for none. The total is left unset and is written as the number of
        // ids.
        SaveCombatDesc f;
        f.flags = 3;
        f.running_animations = 1;
        f.free_move = 2;
        f.experience = 40;
        f.in_sequence = 2;
        f.waiting = 1;
        f.player_cid = 1;
        f.cids = {1, 2, 0};
        f.records = std::vector<SaveCombatRecord>{{-1, b_->id, -1, 0}, {obj_dude->id, item_->id, -1, 7}, {}};
        return f;
    }
    // Passes the bytes through a real file, because combat_load reads from an open XFile. The
    // result is returned unchecked, so a test can expect a refusal.
    static int load(const std::vector<uint8_t>& bytes) {
        write_host_file("combat.bin", bytes);
        XFile* in = db_fopen("combat.bin", "rb");
        const int result = combat_load(in);
        db_fclose(in);
        return result;
    }
    // The counterpart of load: writes the current state and hands back the raw bytes for
    // comparison.
    static std::vector<uint8_t> save() {
        XFile* out = db_fopen("saved.bin", "wb");
        EXPECT_EQ(combat_save(out), 0);
        db_fclose(out);
        return read_host_file("saved.bin");
    }
    Object* a_ = nullptr;
    Object* b_ = nullptr;
    Object* item_ = nullptr;
};

// Block 11 of the fight above, its words placed by hand from the table.
std::vector<uint8_t> hand_block(int32_t player_id, int32_t a_id, int32_t b_id, int32_t item_id) {
    // Typed out word by word, so that the layout made by savefile_combat_block is checked against
    // something it did not produce. The total of 3 is the seventh word, just before the player's
    // id.
    const int32_t words[] = {3,  1, 2,  40, 2, 1, 3, 1,  // flags, counters, total, the player's cid
                             1,  2, 0,                   // each place's cid
                             -1, b_id, -1, 0,            // place 0: the player
                             player_id, item_id, -1, 7,  // place 1: a
                             -1, -1, -1, 0};             // place 2: b
    (void)a_id;
    std::vector<uint8_t> bytes;
    for (int32_t w : words) {
        // Highest byte first, so 7 becomes 00 00 00 07. The cast to unsigned makes -1 four bytes
        // of FF whatever the shift.
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(w) >> shift));
    }
    return bytes;
}

TEST_F(CombatBlockTest, ASavedFightLoadsResolvedAndResumesAtThePlayersTurn) {
    const std::vector<uint8_t> bytes = hand_block(obj_dude->id, a_->id, b_->id, item_->id);
    // Once the helper agrees with the hand-made bytes here, the other tests can build their blocks
    // with it.
    ASSERT_EQ(savefile_combat_block(fight()), bytes);
    ASSERT_EQ(load(bytes), 0);
    EXPECT_EQ(all(), (std::vector<Object*>{obj_dude, a_, b_}));
    // After loading, the ids are renumbered to the places 0, 1 and 2 in the saved order.
    EXPECT_EQ(obj_dude->cid, 0);
    EXPECT_EQ(a_->cid, 1);
    EXPECT_EQ(b_->cid, 2);
    EXPECT_EQ(obj_from_handle(a_->data.critter.combat.who_hit_me), b_);
    // The stored 2 means a, whose old id was 2. The links must be resolved before the renumbering,
    // since afterwards 2 is b.
    EXPECT_EQ(obj_from_handle(obj_dude->data.critter.combat.who_hit_me), a_);
    EXPECT_EQ(b_->data.critter.combat.who_hit_me, kObjectHandleNone);
    EXPECT_EQ(combat_get_target(obj_dude), b_);
    EXPECT_EQ(combat_get_run_from(a_), obj_dude);
    // A target can be any object on the map, here an item that is no combatant.
    EXPECT_EQ(combat_get_target(a_), item_);
    EXPECT_EQ(combat_get_held_item(a_), nullptr);
    EXPECT_EQ(combat_current_critter(), obj_dude);
    // The sequence that ran when it was saved is gone.
    EXPECT_EQ(combat_running_sequences(), 0);
    // Saved again: no running sequence, and every combat id its place.
    SaveCombatDesc again = fight();
    // The expected block differs from the loaded one in just these three things; the records, the
    // groups and the counters come back as they were.
    again.running_animations = 0;
    again.player_cid = 0;
    again.cids = {0, 1, 2};
    EXPECT_EQ(save(), savefile_combat_block(again));

    g_steps.push_back({[&] { EXPECT_EQ(sequence(), (std::vector<Object*>{obj_dude, a_})); }, ' '});
    g_steps.push_back({nullptr, 13});
    // A null request goes on with the loaded fight, and the first step already falls in the
    // player's turn.
    EXPECT_EQ(combat_run(nullptr), 0);
    EXPECT_EQ(g_step, g_steps.size());
    EXPECT_EQ(combat_state, static_cast<int>(kCombatStateIdle));
}

// A block is refused as a whole: nothing of it may reach the live state before all of it has been
// checked.
TEST_F(CombatBlockTest, ABadBlockIsRefusedWithTheStateUntouched) {
    const std::vector<uint8_t> good = savefile_combat_block(fight());
    struct Case {
        const char* what;
        std::function<void(SaveCombatDesc&)> change;
    };
    // Each row spoils one field of a good fight of three. With -1 and 4 the groups still add up to
    // 3, so the sign has to be tested on its own; 2 and 2 make 4, one above the total; a player's
    // id of 3 is one past the last.
    const Case cases[] = {
        {"a total that is not the critters'", [](SaveCombatDesc& f) { f.total = 4; }},
        {"a negative sequence", [](SaveCombatDesc& f) { f.in_sequence = -1, f.waiting = 4; }},
        {"a negative waiting group", [](SaveCombatDesc& f) { f.waiting = -1; }},
        {"groups above the total", [](SaveCombatDesc& f) { f.waiting = 2; }},
        {"the player's cid past the end", [](SaveCombatDesc& f) { f.player_cid = 3; }},
        {"a negative player cid", [](SaveCombatDesc& f) { f.player_cid = -2; }},
        {"an unknown combat id", [](SaveCombatDesc& f) { f.cids[1] = 9; }},
        {"a combat id twice", [](SaveCombatDesc& f) { f.cids[2] = 1; }},
        {"an unknown object id", [](SaveCombatDesc& f) { (*f.records)[2].target = 4242; }},
    };
    // Looks for traces of a half-finished load: a started fight, a list, a renumbered player or a
    // resolved attacker.
    auto untouched = [&](const std::string& what) {
        EXPECT_EQ(combat_state, static_cast<int>(kCombatStateIdle)) << what;
        EXPECT_TRUE(all().empty()) << what;
        EXPECT_EQ(obj_dude->cid, 1) << what;
        EXPECT_EQ(a_->data.critter.combat.who_hit_me, kObjectHandleNone) << what;
    };
    for (const Case& c : cases) {
        // A fresh copy for every row, so the changes do not add up.
        SaveCombatDesc f = fight();
        c.change(f);
        EXPECT_EQ(load(savefile_combat_block(f)), -1) << c.what;
        untouched(c.what);
    }
    // The block has 23 words, or 92 bytes. Cutting at every second byte from 0 to 90 covers an
    // empty file, ends between words and ends in the middle of a word; each must be refused.
    for (size_t cut = 0; cut < good.size(); cut += 2) {
        EXPECT_EQ(load(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))), -1) << cut;
        untouched("cut at " + std::to_string(cut));
    }
}

TEST_F(CombatBlockTest, OutsideCombatOnlyTheFlagsAreKept) {
    // Has no combatants or records, and its flags of 2 lack the lowest bit that the 3 in fight()
    // carries.
    SaveCombatDesc f;
    f.flags = 2;
    ASSERT_EQ(load(savefile_combat_block(f)), 0);
    // Saving straight after loading must give the same bytes back.
    EXPECT_EQ(save(), savefile_combat_block(f));
    // A stored attacker stays unresolved.
    EXPECT_EQ(a_->data.critter.combat.who_hit_me, kObjectHandleNone);
    // The stored id is kept as it was, since with no fight there is no list to look it up in.
    EXPECT_EQ(a_->data.critter.combat.who_hit_me_cid, 0);
}

// The places before are the player, a and b. Taking out a moves b from place 2 to place 1 and
// shrinks the sequence from two to one, and every critter's record has to move along with it.
TEST_F(CombatBlockTest, RemovingACritterKeepsEveryOtherWithItsOwnRecord) {
    ASSERT_EQ(load(savefile_combat_block(fight())), 0);
    combat_remove_critter(a_);
    EXPECT_EQ(all(), (std::vector<Object*>{obj_dude, b_}));
    EXPECT_EQ(sequence(), std::vector<Object*>{obj_dude});
    EXPECT_EQ(b_->cid, 1);
    EXPECT_EQ(combat_get_target(obj_dude), b_);
    // Had the records stayed where they were, b would now hold a's, whose target was the item.
    EXPECT_EQ(combat_get_target(b_), nullptr);
    EXPECT_EQ(ap(a_), 0);
    EXPECT_EQ(combat_get_target(a_), nullptr);
    int count = 0;
    // The AI keeps its own count of combatants, which has to fall from three to two as well.
    combatai_combatants(&count);
    EXPECT_EQ(count, 2);
    // A set target that dies is stored as none; running from oneself is refused.
    b_->data.critter.combat.damage_flags = kDamageDead;
    // Setting a dead target succeeds with 0, but what is stored is no target.
    EXPECT_EQ(combat_set_target(obj_dude, b_), 0);
    EXPECT_EQ(combat_get_target(obj_dude), nullptr);
    EXPECT_EQ(combat_set_run_from(b_, b_), -1);
    // The removed critter no longer has a record, so setting one for it is refused.
    EXPECT_EQ(combat_set_run_from(a_, b_), -1);
}

// ---- The sequencer's reports ----

TEST_F(CombatBlockTest, TheLastSequenceOfAnAttackDeliversItsResultsOnce) {
    // Gives the reports a fight to work on and a count of running sequences that starts at 0,
    // since loading drops the saved one.
    ASSERT_EQ(load(savefile_combat_block(fight())), 0);
    struct Case {
        bool attacker_is_friend;
        int expected_team;
    };
    // Without a map script nobody takes over, so no knock-out team is kept.
    const Case cases[] = {{false, -1}, {true, -1}};
    Object* foe = critter(5, 5);
    for (const Case& c : cases) {
        monitor_clear();
        // Team 0 makes the attacker the player's friend; both cases are expected to keep no team.
        a_->data.critter.combat.team = c.attacker_is_friend ? 0 : 1;
        obj_dude->data.critter.combat.who_hit_me = obj_handle(foe);
        obj_dude->data.critter.combat.damage_flags = kDamageKnockedOut;
        // Only sets up the record. Without a hit flag on the attacker it reads as a miss, so the
        // line about a miss is the one to expect.
        combat_attack_init(&combat_attack_state, a_, obj_dude, kHitModePunch, kHitLocationTorso);
        combat_attack_pending = 1;
        combat_messages_pending = 1;
        // Two sequences start, so the first finish leaves one running and prints nothing; the
        // second brings the count to 0 and delivers the results.
        combat_sequence_started(nullptr);
        combat_sequence_started(nullptr);
        combat_sequence_finished(nullptr);
        EXPECT_TRUE(monitor_messages().empty());
        combat_sequence_finished(nullptr);
        // The blow was not computed: the attacker missed.
        ASSERT_EQ(monitor_messages().size(), 1u);
        EXPECT_NE(monitor_messages()[0].find("missed."), std::string::npos) << monitor_messages()[0];
        EXPECT_EQ(combat_attack_pending, 0);
        EXPECT_EQ(combat_messages_pending, 0);
        EXPECT_EQ(combat_ko_enemy_team(), c.expected_team);
        // One finish more than there were starts: the count stays at 0 instead of going below it,
        // and no second line is printed.
        combat_sequence_finished(nullptr);
        EXPECT_EQ(combat_running_sequences(), 0);
        EXPECT_EQ(monitor_messages().size(), 1u) << "the results are told once";
    }
    obj_dude->data.critter.combat.damage_flags = 0;
}

}  // namespace
