/*
 * Exercises drug doses, addiction, withdrawal and money handling against prototypes built in
 * memory. The fixture writes its own message file, global variables and drug records, and the
 * tests then give items to critters, move the game clock and let the event queue run the delayed
 * phases. Results are read back in four ways: stat values, the lines shown to the player, the
 * events still pending, and the global variables that record addiction. The message file has to
 * exist before the item module starts, and the clock must be moved through the fixture's helper
 * for queued events to run. The money tests reuse the same world with coins and bags.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/game.h"
#include "game/gconfig.h"
#include "game/item.h"
#include "game/party.h"
#include "game/queue.h"
#include "plib/db.h"
#include "tests/game/rules_test_util.h"
#include "tests/support/script_world.h"
#include "tools/lib/ruleblocks.h"

namespace {

// Prototype ids, perk numbers, a trait-like resistance perk and global variable indices share this
// one enum. The variable indices must stay below the size given to the variable table in the
// set-up, 300.
enum : int32_t {
    kPidJet = 87,        // limit 4, variable 22
    kPidTonic = 106,     // no limit, variable 21
    kPidLasting = 259,   // its withdrawal never ends by itself
    kPidCure = 260,
    kPidBag = 11,
    kPidHealing = 12,    // in no addiction row
    kPidVenom = 13,      // kills at once, and again an hour on
    kPidSlowVenom = 14,  // kills an hour on
    kPerkHollowEye = 56,  // intelligence -2
    kPerkLasting = 70,    // strength, perception and action points -1
    kPerkChemResistant = 42,
    kVarJet = 22,
    kVarLasting = 296,
};

// Clock ticks in a minute. Drug prototypes give delays in minutes while the queue works in ticks,
// so a delay of 60 falls due 60 * 600 = 36000 ticks after the dose.
constexpr uint32_t kMinute = 600;

class DrugTest : public RulesTest {
 protected:
    void SetUp() override {
        RulesTest::SetUp();
        // The bar's counters roll on the clock.
        plat_test_step_clock(1);
        // The language names the directory that item.msg is read from, so it must agree with the
        // text/english path written below.
        ASSERT_EQ(config_set_string(&game_config, "system", "language", "english"), 1);
        make_host_dirs("text/english/game");
        // Number 1 is the text for a gain, 2 for a loss, 3 for the end of a withdrawal, 10 for a
        // dose without visible change, 50 for a refused dose and 600 for a death. The tests
        // compare whole lines, so a changed text here changes their expected values.
        write_host_file("text/english/game/item.msg",
                        std::string("{1}{}{+%d %s}\n{2}{}{-%d %s}\n{3}{}{Withdrawal over.}\n{10}{}{Nothing.}\n"
                                    "{50}{}{Too many.}\n{600}{}{%s dies.}\n"));
        // 300 entries make room for the highest index used, 296. All start at 0, which means not
        // addicted.
        g_vars.assign(300, 0);
        game_global_vars = g_vars.data();
        game_global_vars_count = static_cast<int>(g_vars.size());
        // Strength +2 and perception +1 at once, both taken back after 60 minutes. The second
        // delay of 120 carries only zeros, so by default it queues nothing. The chance of 0 keeps
        // addiction out of tests that do not raise it.
        add_drug(kPidJet, {0, 1, -1}, {2, 1, 0}, 60, {-2, -1, 0}, 120, {0, 0, 0}, 0, kPerkHollowEye, 60);
        // The -2 in the first slot makes the first two amounts the bounds of a range applied to
        // the stat in the second slot. Equal bounds of 3 and 3 fix the result at 3 hit points, so
        // the test does not depend on a roll.
        add_drug(kPidTonic, {-2, 35, 1}, {3, 3, 1}, 10, {0, 0, 0}, 10, {0, 0, 0}, 0, kPerkHollowEye, 60);
        // Charisma +1 at once and -1 after 30 minutes, so the dose itself has cancelled out before
        // the withdrawal sets in at 60. The chance of 100 makes addiction certain for the player.
        add_drug(kPidLasting, {3, -1, -1}, {1, 0, 0}, 30, {-1, 0, 0}, 0, {0, 0, 0}, 100, kPerkLasting, 60);
        add_drug(kPidCure, {3, -1, -1}, {2, 0, 0}, 0, {0, 0, 0}, 0, {0, 0, 0}, 0, -1, 0);
        // Stat 35 is the current hit points and the amount is -10, so one dose kills a critter
        // that has 5 left.
        add_drug(kPidHealing, {35, -1, -1}, {-10, 0, 0}, 0, {0, 0, 0}, 0, {0, 0, 0}, 0, -1, 0);
        Proto money = proto_fixture_record(kPidMoney, kWorldFidItem);
        money.item.type = kItemMisc;
        proto_fixture_add(money);
        Proto bag = proto_fixture_record(kPidBag, kWorldFidItem);
        bag.item.type = kItemContainer;
        bag.item.data.container.max_size = 100;
        proto_fixture_add(bag);
        // Must follow the writing of item.msg, since the texts are loaded here.
        ASSERT_EQ(item_init(), 0);
        queue_init();
        party_table_start({kPidPlayer});
        trait_set_selected(-1, -1);
        // Saved events find their objects on the map.
        ASSERT_EQ(obj_move_to_tile(obj_dude, kWorldCentre, 0, nullptr), 0);
        // Drops whatever the set-up itself displayed, so each test reads only its own lines.
        monitor_clear();
    }
    // The queue and the item module close before the base fixture takes the world down. The global
    // pointer is cleared because the vector behind it dies with the fixture.
    void TearDown() override {
        queue_exit();
        item_exit();
        game_global_vars = nullptr;
        game_global_vars_count = 0;
        RulesTest::TearDown();
    }

    // Fills one drug record with three phases of three stat slots: at once, after the first delay
    // and after the second. Each vector needs at least three entries, as they are indexed without
    // a check, and a stat of -1 leaves its slot unused.
    static void add_drug(int pid, std::vector<int> stats, std::vector<int> now, int delay1, std::vector<int> later,
                         int delay2, std::vector<int> last, int chance, int perk, int onset) {
        Proto p = proto_fixture_record(pid, kWorldFidItem);
        p.item.type = kItemDrug;
        DrugProtoData& d = p.item.data.drug;
        for (int i = 0; i < 3; i++) {
            d.stat[i] = stats[static_cast<size_t>(i)];
            d.amount[i] = now[static_cast<size_t>(i)];
            d.amount1[i] = later[static_cast<size_t>(i)];
            d.amount2[i] = last[static_cast<size_t>(i)];
        }
        d.duration1 = delay1;
        d.duration2 = delay2;
        d.addiction_chance = chance;
        d.withdrawal_effect = perk;
        d.withdrawal_onset = onset;
        proto_fixture_add(p);
    }
    // Returns a reference into the registered prototype, so a test can alter a drug and the next
    // dose sees the change. The id must already have been added.
    static DrugProtoData& drug_of(int pid) {
        Proto* proto = nullptr;
        EXPECT_EQ(proto_ptr(pid, &proto), 0);
        return proto->item.data.drug;
    }
    // An item on the list of objects off the map, or off every list as held
    // items are.
    static Object* item(int pid, bool held = false) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, kWorldFidItem, pid), 0);
        if (held) {
            EXPECT_EQ(obj_unlink_from_tile(obj, nullptr), 0);
        }
        return obj;
    }
    // Counts the events of one type for one object by walking the queue. The walk continues from
    // the preceding call, so nothing may alter the queue between the steps.
    static int pending(Object* critter, int type) {
        int n = 0;
        for (void* d = queue_first_object_event_data(critter, type); d != nullptr;
             d = queue_next_object_event_data(critter, type)) {
            n++;
        }
        return n;
    }
    // Reading also empties the monitor, so two calls in a row never return the same line. Tests
    // call it alone to discard output they do not care about.
    static std::vector<std::string> lines() {
        std::vector<std::string> got = monitor_messages();
        monitor_clear();
        return got;
    }
    // Moves the clock on and runs what falls due, one event at a time.
    static void pass(uint32_t ticks) {
        // The clock jumps to the end of the step before the first event runs. A handler that
        // queues something from the current time therefore counts from that end, and if the new
        // event is already due the loop runs it as well.
        game_clock_set_ticks(game_clock_ticks() + ticks);
        while (!queue_is_empty() && queue_next_event_time() <= game_clock_ticks()) queue_process_due_events();
    }
    // Storage behind the game's variable pointer. Growing it after the set-up could move the data
    // and leave that pointer stale.
    std::vector<int32_t> g_vars;
};

TEST_F(DrugTest, DosesActNowAndAfterTheirDelays) {
    // One expected line of the immediate phase. The sign is written as a plus when the text is
    // built, so only gains can be listed.
    struct Change {
        int amount;
        int stat;
    };
    struct Case {
        const char* name;
        int pid;
        bool chem_resistant;  // trait 12 halves the player's delays
        int strength, perception, hp_change;
        std::vector<Change> shown;
        uint32_t first_delay;  // of the one phase queued; 0: none queued
    };
    const Case cases[] = {
        {"two stats, a zero phase", kPidJet, false, 2, 1, 0, {{2, kStatStrength}, {1, kStatPerception}}, 60 * kMinute},
        {"halved for the player", kPidJet, true, 2, 1, 0, {{2, kStatStrength}, {1, kStatPerception}}, 30 * kMinute},
        {"ranged first entry", kPidTonic, false, 0, 1, 3, {{3, kStatCurrentHitPoints}, {1, kStatPerception}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Events left by the preceding case would spoil both the pending count and the time of the
        // next event.
        queue_reset();
        player_defaults();
        // Five points below the start leave room for the +3 of the ranged drug.
        obj_dude->data.critter.hp -= 5;
        // Set beforehand so that the check below can tell a cleared flag from one that was never
        // there.
        obj_dude->data.critter.combat.combat_flags = kCombatFleeing;
        trait_set_selected(c.chem_resistant ? 12 : -1, -1);
        const int hp = critter_current_hp(obj_dude);
        EXPECT_EQ(item_drug_use(obj_dude, item(c.pid)), 1);
        EXPECT_EQ(stat_value(obj_dude, kStatStrength), 5 + c.strength);
        EXPECT_EQ(stat_value(obj_dude, kStatPerception), 5 + c.perception);
        EXPECT_EQ(critter_current_hp(obj_dude), hp + c.hp_change);
        // A change of hit points ends the flight.
        EXPECT_EQ(obj_dude->data.critter.combat.combat_flags, c.hp_change != 0 ? 0u : kCombatFleeing);
        std::vector<std::string> shown;
        for (const Change& change : c.shown) shown.push_back("+" + std::to_string(change.amount) + " " + stat_name(change.stat));
        EXPECT_EQ(lines(), shown);
        // One event for the first drug, because its second phase is all zeros, and none for the
        // ranged drug, whose later phases are both all zeros.
        EXPECT_EQ(pending(obj_dude, kQueueDrugEffect), c.first_delay != 0 ? 1 : 0);
        if (c.first_delay != 0) {
            EXPECT_EQ(queue_next_event_time(), game_clock_ticks() + c.first_delay);
        }
        // The delayed phase shows what changed.
        pass(60 * kMinute);
        EXPECT_EQ(stat_value(obj_dude, kStatStrength), 5);
        // The first drug ends at 5 + 1 - 1 = 5. The ranged drug has no later phase, so its
        // perception stays at 6.
        EXPECT_EQ(stat_value(obj_dude, kStatPerception), 5 + c.perception - (c.first_delay != 0 ? 1 : 0));
        const std::vector<std::string> later = {std::string("-2 ") + stat_name(kStatStrength),
                                                std::string("-1 ") + stat_name(kStatPerception)};
        EXPECT_EQ(lines(), c.first_delay != 0 ? later : std::vector<std::string>{});
    }
    trait_set_selected(-1, -1);
    // A dose that changes nothing the player sees says so.
    drug_of(kPidCure).amount[0] = 0;
    EXPECT_EQ(item_drug_use(obj_dude, item(kPidCure)), 1);
    EXPECT_EQ(lines(), std::vector<std::string>{"Nothing."});
}

// The limit is measured in pending effects, not in doses. With a non-zero second phase each dose
// queues two, so two doses reach the limit of 4.
TEST_F(DrugTest, DosesBeyondTheLimitAreRefusedButStillTaken) {
    // Two doses leave four effects pending; the third is refused.
    drug_of(kPidJet).amount2[0] = 1;
    EXPECT_EQ(item_drug_use(obj_dude, item(kPidJet)), 1);
    EXPECT_EQ(item_drug_use(obj_dude, item(kPidJet)), 1);
    EXPECT_EQ(pending(obj_dude, kQueueDrugEffect), 4);
    EXPECT_EQ(item_drug_dose_allowed(obj_dude, kPidJet), 0);
    lines();
    // The result is 1 for a refused dose too, the same as for one that worked; only the message
    // and the stats tell them apart.
    EXPECT_EQ(item_drug_use(obj_dude, item(kPidJet)), 1);
    EXPECT_EQ(lines(), std::vector<std::string>{"Too many."});
    // 5 + 2 + 2 = 9: the third dose added nothing.
    EXPECT_EQ(stat_value(obj_dude, kStatStrength), 9);
    EXPECT_EQ(item_drug_dose_allowed(obj_dude, kPidTonic), 1);

    // Effects read back from a saved game belong to no drug.
    XFile* out = db_fopen("queue.bin", "wb");
    ASSERT_EQ(queue_save(out), 0);
    db_fclose(out);
    queue_reset();
    XFile* in = db_fopen("queue.bin", "rb");
    ASSERT_EQ(queue_load(in), 0);
    db_fclose(in);
    EXPECT_EQ(pending(obj_dude, kQueueDrugEffect), 4);
    // The four effects are still queued, but the saved block has no field for the drug. They load
    // with -1 in its place and no longer count towards its limit.
    EXPECT_EQ(item_drug_dose_allowed(obj_dude, kPidJet), 1);
}

// Every case is chosen to end at a chance of 0 or at least 100, so no roll decides it. Trait 11
// doubles 50 to 100. Trait 12 and the perk each halve: 400 becomes 200 and then 100, while 1
// halves to 0 in whole numbers.
TEST_F(DrugTest, AddictionChanceFollowsTraitsAndPerk) {
    struct Case {
        int chance;
        int trait;  // -1: none
        bool perk42;
        bool addicted;
    };
    const Case cases[] = {
        {100, -1, false, true}, {0, -1, false, false}, {50, 11, false, true},
        {400, 12, true, true},  {1, 12, false, false}, {1, -1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chance << " trait " << c.trait << " perk " << c.perk42);
        queue_reset();
        // The variable, the player's state flag, the perks and the traits all outlive a dose, so
        // each case must clear or set them again.
        g_vars[kVarJet] = 0;
        critter_dude_flag_clear(kDudeStateAddicted);
        perk_reset();
        if (c.perk42) perk_add_force(obj_dude, kPerkChemResistant);
        trait_set_selected(c.trait, -1);
        drug_of(kPidJet).addiction_chance = c.chance;
        EXPECT_EQ(item_drug_use(obj_dude, item(kPidJet)), 1);
        EXPECT_EQ(g_vars[kVarJet], c.addicted ? 1 : 0);
        EXPECT_EQ(item_drug_is_addicted(kPidJet), c.addicted ? 1 : 0);
        // An id of -1 asks whether the player is addicted to anything at all.
        EXPECT_EQ(item_drug_is_addicted(-1), c.addicted ? 1 : 0);
        EXPECT_EQ(critter_dude_flag_test(kDudeStateAddicted), c.addicted ? 1 : 0);
        EXPECT_EQ(pending(obj_dude, kQueueWithdrawal), c.addicted ? 1 : 0);
    }
    EXPECT_EQ(item_drug_addiction_var(kPidJet), kVarJet);
    EXPECT_EQ(item_drug_addiction_var(kPidHealing), -1);
    // Two different prototypes can share one addiction variable, and being addicted to one then
    // means being addicted to both.
    EXPECT_EQ(item_drug_addiction_var(125), item_drug_addiction_var(124));
}

TEST_F(DrugTest, WithdrawalBeginsEndsAndANewDosePutsItOff) {
    drug_of(kPidJet).addiction_chance = 100;
    ASSERT_EQ(item_drug_use(obj_dude, item(kPidJet)), 1);
    lines();
    pass(60 * kMinute);  // the effect of the first delay and the onset
    // 5 - 2 = 3 from the withdrawal perk.
    EXPECT_EQ(stat_value(obj_dude, kStatIntelligence), 3);
    std::vector<std::string> got = lines();
    ASSERT_FALSE(got.empty());
    // The lines of the drug's delayed phase come first, so the perk's description is the last one.
    EXPECT_EQ(got.back(), perk_description(kPerkHollowEye));
    // The event that began the withdrawal is gone; the one left is its end.
    EXPECT_EQ(pending(obj_dude, kQueueWithdrawal), 1);

    // A dose during the withdrawal ends it now and it begins again later.
    EXPECT_EQ(item_drug_use(obj_dude, item(kPidJet)), 1);
    EXPECT_EQ(stat_value(obj_dude, kStatIntelligence), 5);
    EXPECT_EQ(lines()[0], "Withdrawal over.");
    ASSERT_EQ(pending(obj_dude, kQueueWithdrawal), 1);
    const auto* event = static_cast<int32_t*>(queue_first_object_event_data(obj_dude, kQueueWithdrawal));
    // The first word of a withdrawal event is 1 when it begins the withdrawal and 0 when it ends
    // it. Here the pending end has been replaced by a new beginning.
    EXPECT_EQ(event[0], 1);
    pass(60 * kMinute);
    EXPECT_EQ(stat_value(obj_dude, kStatIntelligence), 3);
    lines();

    // Seven days later it ends by itself, and the player is clean.
    pass(10080 * kMinute);
    EXPECT_EQ(stat_value(obj_dude, kStatIntelligence), 5);
    EXPECT_EQ(lines(), std::vector<std::string>{"Withdrawal over."});
    EXPECT_EQ(g_vars[kVarJet], 0);
    EXPECT_EQ(critter_dude_flag_test(kDudeStateAddicted), 0);
    EXPECT_TRUE(queue_is_empty());

    // The lasting withdrawal never ends by itself.
    ASSERT_EQ(item_drug_use(obj_dude, item(kPidLasting)), 1);
    pass(60 * kMinute);
    EXPECT_EQ(stat_value(obj_dude, kStatStrength), 4);
    pass(10080 * kMinute);
    EXPECT_EQ(stat_value(obj_dude, kStatStrength), 4);
    EXPECT_EQ(g_vars[kVarLasting], 1);
    // An empty queue shows that no end was ever scheduled, while the variable stays at 1.
    EXPECT_TRUE(queue_is_empty());
    // Withdrawal of anything that is not a critter is refused.
    Object* rock = item(kPidBag);
    // The two calls below report only through debug output, so that output is captured for the
    // checks.
    debug_capture_start();
    perform_withdrawal_start(rock, kPerkHollowEye, kPidJet);
    perform_withdrawal_end(rock, kPerkHollowEye);
    debug_capture_stop();
    EXPECT_NE(debug_captured().find("perform_withdrawal_start: Was called on non-critter!"), std::string::npos);
    EXPECT_NE(debug_captured().find("perform_withdrawal_end: Was called on non-critter!"), std::string::npos);
}

TEST_F(DrugTest, TheCureTakesBackOnlyAWithdrawalThatBegan) {
    // Before the withdrawal began: its beginning goes, no effect is taken back.
    ASSERT_EQ(item_drug_use(obj_dude, item(kPidLasting)), 1);
    ASSERT_EQ(g_vars[kVarLasting], 1);
    pass(30 * kMinute);  // the first delay's -1 cancels the +1
    EXPECT_EQ(stat_value(obj_dude, kStatCharisma), 5);
    // A result of 0 marks a dose that was spent on curing; an ordinary dose gives 1.
    EXPECT_EQ(item_drug_use(obj_dude, item(kPidCure)), 0);
    // Taking back a -1 that was never applied would leave 6 here.
    EXPECT_EQ(stat_value(obj_dude, kStatStrength), 5);
    EXPECT_EQ(stat_value(obj_dude, kStatPerception), 5);
    EXPECT_EQ(g_vars[kVarLasting], 0);
    EXPECT_EQ(critter_dude_flag_test(kDudeStateAddicted), 0);
    EXPECT_EQ(pending(obj_dude, kQueueWithdrawal), 0);
    // Long enough for both the beginning and the end of a withdrawal to fall due, had either
    // stayed in the queue.
    pass(10080 * 2 * kMinute);
    EXPECT_EQ(stat_value(obj_dude, kStatStrength), 5);

    // After it began: the effect is taken back, whatever is queued goes.
    ASSERT_EQ(item_drug_use(obj_dude, item(kPidLasting)), 1);
    pass(60 * kMinute);
    ASSERT_EQ(stat_value(obj_dude, kStatStrength), 4);
    EXPECT_EQ(item_drug_use(obj_dude, item(kPidCure)), 0);
    EXPECT_EQ(stat_value(obj_dude, kStatStrength), 5);
    EXPECT_EQ(stat_value(obj_dude, kStatPerception), 5);
    EXPECT_TRUE(queue_is_empty());

    // Not addicted: the cure is an ordinary drug.
    lines();
    EXPECT_EQ(item_drug_use(obj_dude, item(kPidCure)), 1);
    // 5 + 2 = 7. The two earlier doses that cured gave no charisma, or the value would be higher.
    EXPECT_EQ(stat_value(obj_dude, kStatCharisma), 7);
    // Nor for another critter without a withdrawal of the addiction, even
    // while the player is addicted.
    g_vars[kVarLasting] = 1;
    Object* other = critter(1);
    EXPECT_EQ(item_drug_use(other, item(kPidCure)), 1);
    EXPECT_EQ(stat_value(other, kStatCharisma), 7);
    // With one, it is cured, and the player's addiction stays.
    g_vars[kVarLasting] = 0;
    ASSERT_EQ(item_drug_use(other, item(kPidLasting)), 1);
    // The variable belongs to the player alone. Another critter's addiction exists only as its
    // withdrawal event.
    EXPECT_EQ(g_vars[kVarLasting], 0);
    pass(60 * kMinute);
    ASSERT_EQ(stat_value(other, kStatStrength), 4);
    g_vars[kVarLasting] = 1;
    EXPECT_EQ(item_drug_use(other, item(kPidCure)), 0);
    EXPECT_EQ(stat_value(other, kStatStrength), 5);
    // Set to 1 just before the cure, to show that curing someone else does not clear it.
    EXPECT_EQ(g_vars[kVarLasting], 1);
}

TEST_F(DrugTest, DeadRobotsAndKilledCritters) {
    Object* other = critter(1);
    other->data.critter.hp = 5;
    // 5 - 10 leaves -5 hit points, which kills.
    EXPECT_EQ(item_drug_use(other, item(kPidHealing)), 1);
    EXPECT_EQ(critter_check_dead(other), 1);
    std::vector<std::string> got = lines();
    ASSERT_FALSE(got.empty());
    EXPECT_NE(got[0].find(" dies."), std::string::npos) << got[0];
    // Refusals give -1: here for a dead user, then for a user that is no critter, an item that is
    // no drug, and a body type of 2.
    EXPECT_EQ(item_drug_use(other, item(kPidJet)), -1);
    EXPECT_EQ(item_drug_use(item(kPidBag), item(kPidJet)), -1);
    EXPECT_EQ(item_drug_use(obj_dude, item(kPidBag)), -1);
    data_of(obj_dude).body_type = 2;
    EXPECT_EQ(item_drug_use(obj_dude, item(kPidJet)), -1);
    // Put back before the next dose, which would otherwise be refused as well.
    data_of(obj_dude).body_type = 0;
    // The player does not die of it here; the hit points do fall.
    obj_dude->data.critter.hp = 5;
    EXPECT_EQ(item_drug_use(obj_dude, item(kPidHealing)), 1);
    EXPECT_LE(obj_dude->data.critter.hp, 0);
}

// A critter killed by a dose runs its destroy procedure, which here takes
// the critter away: the rest of the dose, its later phases and what is said
// of it act on nothing, whether it dies of the dose itself or of a phase
// falling due.
TEST_F(DrugTest, ACritterWhoseDeathByADoseDestroysItIsLeftAlone) {
    // Hit points -10 with strength +1 at once and an hour on.
    add_drug(kPidVenom, {35, 0, -1}, {-10, 1, 0}, 60, {-10, 1, 0}, 0, {0, 0, 0}, 0, -1, 0);
    // Nothing at once; hit points -10 with strength +1 an hour on.
    add_drug(kPidSlowVenom, {35, 0, -1}, {0, 0, 0}, 60, {-10, 1, 0}, 0, {0, 0, 0}, 0, -1, 0);
    std::string error;
    // The script's destroy procedure destroys its own object, so the critter disappears while the
    // dose is still being applied.
    ASSERT_TRUE(script_world_start({{"selfgone",
                                     {{"no_p_proc", ""}, {"destroy_p_proc", "self_obj\ndestroy_object\n"}},
                                     0,
                                     ""}},
                                   &error))
        << error;
    struct Case {
        const char* what;
        int pid;
        bool dies_at_once;
    };
    const Case cases[] = {
        {"of the dose", kPidVenom, true},
        {"of a later phase", kPidSlowVenom, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        queue_reset();
        monitor_clear();
        Object* other = critter(1);
        other->data.critter.hp = 5;
        // Script and critter must point at each other: the record takes the object, and the object
        // takes the script id. Without the link no destroy procedure would run on its death.
        const int sid = script_world_record(kScriptTypeCritter, 0, other);
        ASSERT_NE(sid, -1);
        other->script_id = sid;
        // The raw pointer dangles once the critter is destroyed. The handle then resolves to null,
        // so it can be asked at any time.
        const ObjectHandle handle = obj_handle(other);
        EXPECT_EQ(item_drug_use(other, item(c.pid)), 1);
        if (c.dies_at_once) {
            EXPECT_EQ(obj_from_handle(handle), nullptr);
            // No phase waits for a critter that is no more.
            EXPECT_TRUE(queue_is_empty());
        } else {
            ASSERT_EQ(obj_from_handle(handle), other);
            // An immediate phase of zeros does not stop the later one from being queued.
            EXPECT_EQ(pending(other, kQueueDrugEffect), 1);
            pass(60 * kMinute);
            EXPECT_EQ(obj_from_handle(handle), nullptr);
            EXPECT_TRUE(queue_is_empty());
        }
        std::vector<std::string> got = lines();
        // Only the death is announced. A second line would mean that the strength change was still
        // applied after it.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NE(got[0].find(" dies."), std::string::npos) << got[0];
    }
    script_world_stop();
}

// An item.msg text is data: one whose conversions are not the caller's is
// shown as it stands, never used as a format.
TEST_F(DrugTest, TextsWhoseConversionsAreNotTheCallersAreShownAsTheyStand) {
    // The caller supplies a number and then a name for texts 1 and 2, and a name for 600. These
    // texts swap the order, ask for one argument too many, or use %n, which in a real format would
    // write to memory.
    write_host_file("text/english/game/item.msg",
                    std::string("{1}{}{+%s %d}\n{2}{}{-%d %s %s}\n{600}{}{%d dies %n}\n"));
    // The texts are read at start-up, so the module is restarted to pick up the new file.
    item_exit();
    ASSERT_EQ(item_init(), 0);
    // Jet: strength +2 and perception +1 now, strength -2 and perception -1 later.
    EXPECT_EQ(item_drug_use(obj_dude, item(kPidJet)), 1);
    EXPECT_EQ(lines(), (std::vector<std::string>{"+%s %d", "+%s %d"}));
    pass(60 * kMinute);
    EXPECT_EQ(lines(), (std::vector<std::string>{"-%d %s %s", "-%d %s %s"}));
    Object* other = critter(1);
    other->data.critter.hp = 5;
    EXPECT_EQ(item_drug_use(other, item(kPidHealing)), 1);
    EXPECT_EQ(lines(), std::vector<std::string>{"%d dies %n"});
}

TEST_F(DrugTest, AMapChangeKeepsTheMembersEventsAndCarriesOutTheOthers) {
    // The member's prototype must be in the party table for the critter to be added to the party.
    party_table_start({kPidPlayer, kRulesPidFirst});
    Object* member = critter(0);
    ASSERT_EQ(partyMemberAdd(member), 0);
    Object* stranger = critter(1);
    drug_of(kPidJet).addiction_chance = 100;
    // Both in withdrawal, with a drug effect to come.
    drug_of(kPidTonic).amount1[2] = 2;
    for (Object* who : {member, stranger}) ASSERT_EQ(item_drug_use(who, item(kPidJet)), 1);
    pass(60 * kMinute);
    for (Object* who : {member, stranger}) {
        EXPECT_EQ(stat_value(who, kStatIntelligence), 3);
        ASSERT_EQ(item_drug_use(who, item(kPidTonic)), 1);
        // The first drug's +1 and -1 have cancelled, so this is 5 + 1 from the second drug.
        EXPECT_EQ(stat_value(who, kStatPerception), 6);
    }
    queue_clear_at_map_change();
    EXPECT_EQ(pending(member, kQueueDrugEffect), 1);
    EXPECT_EQ(pending(member, kQueueWithdrawal), 1);
    EXPECT_EQ(stat_value(member, kStatIntelligence), 3);
    EXPECT_EQ(stat_value(member, kStatPerception), 6);
    EXPECT_EQ(pending(stranger, kQueueDrugEffect), 0);
    EXPECT_EQ(pending(stranger, kQueueWithdrawal), 0);
    // The stranger's pending events are applied at once instead of being dropped: the withdrawal
    // ends, 3 + 2 = 5, and the delayed perception arrives, 6 + 2 = 8.
    EXPECT_EQ(stat_value(stranger, kStatIntelligence), 5);
    EXPECT_EQ(stat_value(stranger, kStatPerception), 8);
}

TEST_F(DrugTest, AHandWrittenQueueBlockWithBothEventsRoundTrips) {
    std::vector<uint8_t> block;
    // Sixteen words: a count of 2, then two events, each starting with its time, type and object
    // id. The drug effect adds three stats and three amounts; the withdrawal adds its starting
    // flag, drug and perk.
    for (uint32_t w : {2u, 5000u, 0u, 18000u, 0u, 1u, 0xFFFFFFFFu, 3u, static_cast<uint32_t>(-2), 0u, 6000u, 2u,
                       18000u, 1u, 87u, 56u}) {
        append_be32(block, w);
    }
    // Checks the block builder against the words written by hand, so the two vouch for each other.
    EXPECT_EQ(ruleblocks_queue({ruleblocks_drug_effect(5000, 18000, {0, 1, -1}, {3, -2, 0}),
                                ruleblocks_withdrawal(6000, 18000, 1, 87, 56)}),
              block);
    write_host_file("q.bin", block);
    XFile* in = db_fopen("q.bin", "rb");
    ASSERT_EQ(queue_load(in), 0);
    db_fclose(in);
    auto* effect = static_cast<int32_t*>(queue_first_object_event_data(obj_dude, kQueueDrugEffect));
    ASSERT_NE(effect, nullptr);
    // In memory the effect has one word more than in the file: the drug comes first, then stats in
    // 1 to 3 and amounts in 4 to 6.
    EXPECT_EQ(effect[0], -1);  // no drug
    EXPECT_EQ(effect[1], 0);
    EXPECT_EQ(effect[6], 0);
    auto* withdrawal = static_cast<int32_t*>(queue_first_object_event_data(obj_dude, kQueueWithdrawal));
    ASSERT_NE(withdrawal, nullptr);
    EXPECT_EQ(withdrawal[0], 1);
    EXPECT_EQ(withdrawal[1], 87);
    EXPECT_EQ(withdrawal[2], 56);
    XFile* out = db_fopen("q2.bin", "wb");
    ASSERT_EQ(queue_save(out), 0);
    db_fclose(out);
    // Saving must give back the same bytes, order of events included.
    EXPECT_EQ(read_host_file("q2.bin"), block);

    // A perk outside the table or a flag other than 0 and 1 fails the block.
    for (uint32_t bad : {119u, 0xFFFFFFFFu}) {
        std::vector<uint8_t> b = block;
        // The perk is the last word of the block, stored with its highest byte first, so the
        // lowest byte is the final one.
        b[b.size() - 1] = static_cast<uint8_t>(bad);
        b[b.size() - 2] = static_cast<uint8_t>(bad >> 8);
        b[b.size() - 3] = static_cast<uint8_t>(bad >> 16);
        b[b.size() - 4] = static_cast<uint8_t>(bad >> 24);
        write_host_file("bad.bin", b);
        in = db_fopen("bad.bin", "rb");
        EXPECT_EQ(queue_load(in), -1) << bad;
        db_fclose(in);
    }
    std::vector<uint8_t> b = block;
    // Counting back from the end, the perk takes bytes 1 to 4, the drug 5 to 8 and the flag 9 to
    // 12. Byte 9 is the flag's lowest, so the flag becomes 2.
    b[b.size() - 9] = 2;  // the starts flag
    write_host_file("bad.bin", b);
    in = db_fopen("bad.bin", "rb");
    EXPECT_EQ(queue_load(in), -1);
    db_fclose(in);
}

TEST_F(DrugTest, PerksAndDelaysFromPrototypesAreHeldToTheirRanges) {
    // A withdrawal perk outside the table applies nothing.
    DrugProtoData& jet = drug_of(kPidJet);
    jet.addiction_chance = 100;
    jet.withdrawal_effect = 500;
    jet.withdrawal_onset = INT_MAX;  // far beyond the queue's range: held to it
    jet.duration1 = -5;              // negative: now
    debug_capture_start();
    ASSERT_EQ(item_drug_use(obj_dude, item(kPidJet)), 1);
    EXPECT_EQ(stat_value(obj_dude, kStatStrength), 7);
    // A step of zero leaves the clock alone but still runs what is due now, which includes the
    // phase with the negative delay.
    pass(0);
    EXPECT_EQ(stat_value(obj_dude, kStatStrength), 5);
    EXPECT_EQ(pending(obj_dude, kQueueWithdrawal), 1);
    // INT_MAX minutes in ticks do not fit 32 bits, so the event sits at the largest time there is
    // and does not wrap round to an early one.
    EXPECT_EQ(queue_next_event_time(), UINT32_MAX);
    perform_withdrawal_start(obj_dude, 500, kPidJet);
    debug_capture_stop();
    EXPECT_NE(debug_captured().find("perk 500 outside the table"), std::string::npos);
    for (int stat = 0; stat < kStatPrimaryCount; stat++) EXPECT_EQ(stat_value(obj_dude, stat), 5) << stat;
}

// Adds helpers for coins and bags to the drug fixture, whose set-up already registers both
// prototypes.
class MoneyTest : public DrugTest {
 protected:
    static Object* money(Object* owner, int amount, uint32_t mark = 0) {
        Object* coins = item(kPidMoney, true);
        coins->data.item.updated_flags = mark;  // a different mark keeps stacks apart
        EXPECT_EQ(item_add(owner, coins, amount), 0);
        return coins;
    }
    static Object* bag(Object* owner) {
        Object* b = item(kPidBag, true);
        EXPECT_EQ(item_add(owner, b, 1), 0);
        return b;
    }
    // Quantities of the coin stacks directly in the owner's inventory, in inventory order. Coins
    // inside bags are left out, so the tests can tell the two apart.
    static std::vector<int> stacks(Object* owner) {
        std::vector<int> out;
        for (int i = 0; i < owner->inventory.count; i++) {
            if (owner->inventory.items[i].item->pid == kPidMoney) out.push_back(owner->inventory.items[i].quantity);
        }
        return out;
    }
};

TEST_F(MoneyTest, PayingAndReceiving) {
    struct Case {
        const char* name;
        std::vector<int> top;  // stacks kept apart
        int in_bag;            // -1: no bag
        int delta;
        int result;
        std::vector<int> top_after;
        int bag_after;
    };
    // Paying uses the owner's own stacks before the bag: 120 takes all 100 and then 20 of the 50,
    // leaving 30. INT_MIN has no positive counterpart in an int, so it cannot be negated for the
    // comparison. In the total case the stack has room for one more, but stack and bag together
    // already make INT_MAX.
    const Case cases[] = {
        {"new money for an owner without any", {}, -1, 50, 0, {50}, -1},
        {"a gain joins the first stack", {10, 20}, -1, 5, 0, {15, 20}, -1},
        {"150 from 100 and 100", {100, 100}, -1, -150, 0, {50}, -1},
        {"120 from 100 and a bag of 50", {100}, 50, -120, 0, {}, 30},
        {"a gain goes to the bag when only it holds money", {}, 50, 10, 0, {}, 60},
        {"more than there is", {100}, 50, -151, -1, {100}, 50},
        {"the lowest delta is compared whole", {100}, -1, INT_MIN, -1, {100}, -1},
        {"past the largest stack", {INT_MAX - 5}, -1, 6, -1, {INT_MAX - 5}, -1},
        {"past the largest total", {INT_MAX - 5}, 5, 1, -1, {INT_MAX - 5}, 5},
        {"to the largest exactly", {INT_MAX - 5}, -1, 5, 0, {INT_MAX}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object* owner = critter(1);
        uint32_t mark = 0;
        // Each stack gets its own mark, as equal coins would merge into one.
        for (int amount : c.top) money(owner, amount, mark++);
        Object* b = c.in_bag >= 0 ? bag(owner) : nullptr;
        if (b != nullptr && c.in_bag > 0) money(b, c.in_bag);
        EXPECT_EQ(item_money_adjust(owner, c.delta), c.result);
        EXPECT_EQ(stacks(owner), c.top_after);
        if (b != nullptr) {
            EXPECT_EQ(item_money_total(b), c.bag_after);
        }
        obj_destroy(owner, nullptr);
    }
}

TEST_F(MoneyTest, TotalsReachThroughNestedContainers) {
    Object* owner = critter(1);
    money(owner, 7);
    Object* outer = bag(owner);
    money(outer, 11);
    Object* inner = bag(outer);
    money(inner, 13);
    bag(inner);  // empty, behind the money
    bag(owner);  // empty, beside a bag that holds some
    EXPECT_EQ(item_money_total(owner), 31);
    EXPECT_EQ(item_money_total(inner), 13);
    EXPECT_EQ(item_money_total(nullptr), 0);
    EXPECT_EQ(item_money_adjust(owner, -30), 0);
    EXPECT_EQ(item_money_total(owner), 1);
    // 30 is taken from the outside inwards: 7 from the owner, 11 from the outer bag and 12 of the
    // 13 in the inner one, which leaves the last coin there.
    EXPECT_EQ(item_money_total(inner), 1);

    Object* coins = item(kPidMoney);
    EXPECT_EQ(item_money_set_amount(coins, 40), 0);
    EXPECT_EQ(item_money_get_amount(coins), 40);
    // A bag is not money, so reading an amount gives -1, and so does setting one.
    EXPECT_EQ(item_money_get_amount(outer), -1);
    EXPECT_EQ(item_money_set_amount(outer, 1), -1);
}

}  // namespace
