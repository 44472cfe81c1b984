#include "game/critter.h"
#include "game/map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/combat.h"
#include "game/editor.h"
#include "game/game.h"
#include "game/item.h"
#include "game/main.h"
#include "game/message.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/reaction.h"
#include "game/roll.h"
#include "game/scripts.h"
#include "game/skill.h"
#include "game/trait.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/memory.h"
#include "game/intface.h"
#include "tests/int/ui_test_util.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/script_world.h"
#include "tests/support/test_util.h"
#include "tests/support/world_fixture.h"
#include "tests/support/worldmap_fixture.h"
#include "tools/lib/gcdfile.h"

namespace {

constexpr int32_t kPidGuard = 0x01000001;
constexpr int32_t kPidRat = 0x01000002;
constexpr int32_t kPidStatue = 0x01000003;  // keeps blocking when dead
constexpr int32_t kPidHiddenToken = 0x00000001;
constexpr int32_t kPidKnife = 0x00000002;

// Art of critter index 0 ("hmwarr") for the death animations; index 7
// ("hmflat") lacks animation 49 and every death animation but 62.
std::vector<WorldArt> death_art() {
    auto frm = [](int colour) { return frmfile_single(frmfile_solid_frame(20, 30, static_cast<uint8_t>(colour))); };
    std::vector<WorldArt> art;
    for (const char* name : {"hmwarrba.frm", "hmwarrbb.frm", "hmwarrra.frm", "hmwarrrb.frm", "hmwarrrp.frm",
                             "hmwarraj.frm"}) {
        art.push_back({kArtTypeCritters, name, frm(51)});
    }
    for (const char* name : {"hmflataa.frm", "hmflatba.frm", "hmflatbb.frm", "hmflatra.frm", "hmflatro.frm"}) {
        art.push_back({kArtTypeCritters, name, frm(52)});
    }
    return art;
}
constexpr int kFlatIndex = 7;

std::string misc_text(int number) { return "misc " + std::to_string(number); }

// Seeds the game generator so that its next draw of 1..10 is the one asked
// for, which makes a stat roll certain either way.
void seed_next_d10(int draw) {
    for (int seed = 1; seed < 100000; seed++) {
        roll_reseed(seed);
        if (roll_random_range(1, 10) != draw) continue;
        roll_reseed(seed);
        return;
    }
    FAIL() << "no seed draws " << draw;
}

class CritterTest : public testing::Test {
 protected:
    void SetUp() override {
        std::string error;
        ui_start();
        ASSERT_TRUE(world_start(death_art(), &error, kWorldWithBar)) << error;
        ASSERT_EQ(intface_init(), 0);
        game_clock_set_ticks(1000);
        queue_init();
        ASSERT_EQ(message_init(&misc_message_file), 1);
        for (int n : {999, 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 3000, 3001, 3002, 3003}) {
            std::string text = misc_text(n);
            MessageListItem item = {n, 0, const_cast<char*>(""), text.data()};
            ASSERT_EQ(message_insert(&misc_message_file, &item), 1);
        }
        Proto guard = proto_fixture_record(kPidGuard, kWorldFidCritter);
        guard.critter.message_id = 100;  // its name
        // Max hit points 40: the derived 30 of primaries of 5, and a bonus.
        guard.critter.data.base_stats[7] = 30;
        guard.critter.data.bonus_stats[7] = 10;
        for (int s = 0; s < 7; s++) guard.critter.data.base_stats[s] = 5;
        proto_fixture_add(guard, "guard");
        Proto rat = guard;
        rat.critter.pid = kPidRat;
        proto_fixture_add(rat, "rat");
        Proto statue = guard;
        statue.critter.pid = kPidStatue;
        statue.critter.data.flags = kCritterNoFlatten;
        proto_fixture_add(statue, "statue");
        Proto token = proto_fixture_record(kPidHiddenToken, kWorldFidItem);
        token.item.action_flags = kItemHiddenItem;
        proto_fixture_add(token, "token");
        Proto knife = proto_fixture_record(kPidKnife, kWorldFidItem);
        knife.item.type = kItemWeapon;
        proto_fixture_add(knife, "knife");
        ASSERT_EQ(critter_init(), -1);  // no scrname.msg in the test's data
        dude_data() = {};
        dude_data().base_stats[7] = 50;
        for (int s = 0; s < 7; s++) dude_data().base_stats[s] = 5;
        obj_dude->data.critter.hp = 30;
        obj_dude->data.critter.poison = 0;
        obj_dude->data.critter.radiation = 0;
        monitor_clear();
        game_loop_exit = 0;
    }
    void TearDown() override {
        critter_exit();
        queue_exit();
        message_exit(&misc_message_file);
        proto_fixture_clear();
        intface_exit();
        world_stop();
        ui_stop();
        game_loop_exit = 0;
    }

    static CritterData& dude_data() {
        Proto* proto = nullptr;
        EXPECT_EQ(proto_ptr(kPidPlayer, &proto), 0);
        return proto->critter.data;
    }
    static CritterData& data_of(int pid) {
        Proto* proto = nullptr;
        EXPECT_EQ(proto_ptr(pid, &proto), 0);
        return proto->critter.data;
    }
    Object* critter(int pid, int tile = kWorldCentre + 4, int fid = kWorldFidCritter) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, fid, pid), 0);
        EXPECT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0);
        obj->data.critter.hp = 20;
        return obj;
    }
    std::vector<std::string> lines() {
        std::vector<std::string> got = monitor_messages();
        monitor_clear();
        return got;
    }
    // The due time of each event of the type for the object.
    std::vector<uint32_t> due_times(Object* obj, int type) {
        std::vector<uint32_t> times;
        XFile* out = db_fopen("q.bin", "wb");
        queue_save(out);
        db_fclose(out);
        std::vector<uint8_t> b = read_host_file("q.bin");
        auto word = [&](size_t at) {
            return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
        };
        // count, then per event: due, type, object id, data.
        size_t at = 4;
        const uint32_t count = word(0);
        for (uint32_t i = 0; i < count && at + 12 <= b.size(); i++) {
            const uint32_t due = word(at);
            const int t = static_cast<int>(word(at + 4));
            const int id = static_cast<int>(word(at + 8));
            at += 12;
            if (t == kQueueRadiation) at += 8;  // the only events here with data
            if (t == type && id == obj->id) times.push_back(due);
        }
        return times;
    }
};

// Hit points are held to the maximum and a critter brought to 0 dies;
// poison and radiation change only for the player, by its resistance, with
// their messages, timers and indicators.
TEST_F(CritterTest, CurrentValuesChangeByTheRules) {
    Object* guard = critter(kPidGuard);
    EXPECT_EQ(critter_change_hp(guard, 100), 0);
    EXPECT_EQ(critter_current_hp(guard), 40);
    EXPECT_EQ(critter_change_hp(guard, INT32_MIN), 0);  // summed in 64 bits
    EXPECT_EQ(critter_current_hp(guard), 0);
    EXPECT_TRUE(critter_check_dead(guard));
    EXPECT_EQ(critter_change_poison(guard, 5), -1);
    EXPECT_EQ(critter_change_radiation(guard, 5), -1);
    EXPECT_EQ(guard->data.critter.poison, 0);
    EXPECT_EQ(guard->data.critter.radiation, 0);

    struct Case {
        int start, resistance, delta, level;
        std::vector<std::string> shown;
        int delay;  // of the queued tick, -1 none
    } poison[] = {
        {0, 0, 10, 10, {misc_text(3000)}, 4550},
        {0, 0, 1, 1, {misc_text(3000)}, 5000},
        {0, 25, 20, 15, {misc_text(3000)}, 4300},
        {10, 0, -4, 6, {misc_text(3002)}, 4750},
        {3, 0, -5, 0, {misc_text(3003)}, -1},
        {0, 0, -5, 0, {}, -1},  // nothing to lessen
        {0, 0, 150, 150, {misc_text(3000)}, 1},  // never a delay below one tick
        {0, 50, INT32_MAX, INT32_MAX / 2 + 1, {misc_text(3000)}, 1},
    };
    for (const Case& c : poison) {
        SCOPED_TRACE(c.delta);
        queue_reset();
        obj_dude->data.critter.poison = c.start;
        dude_data().base_stats[32] = c.resistance;
        EXPECT_EQ(critter_change_poison(obj_dude, c.delta), 0);
        EXPECT_EQ(critter_poison_level(obj_dude), c.level);
        EXPECT_EQ(lines(), c.shown);
        const std::vector<uint32_t> due = due_times(obj_dude, kQueuePoison);
        if (c.delay == -1) {
            EXPECT_TRUE(due.empty());
        } else {
            ASSERT_EQ(due.size(), 1u);
            EXPECT_EQ(due[0], 1000u + c.delay);
        }
        // The bar's poison indicator follows the level.
        intface_show();
        EXPECT_EQ(intface_update_indicators() > 0, critter_poison_level(obj_dude) > 0);
        intface_hide();
    }
    dude_data().base_stats[32] = 0;

    struct Radiation {
        int start, resistance, delta, level;
        bool detector_on;
        std::vector<std::string> shown;
    } radiation[] = {
        {0, 0, 5, 5, false, {}},
        {0, 0, 5, 5, true, {misc_text(1008)}},
        {0, 0, 6, 6, true, {misc_text(1009)}},
        {0, 0, 12, 12, false, {misc_text(1007)}},
        {0, 50, 20, 10, true, {misc_text(1009), misc_text(1007)}},
        {4, 0, -10, 0, true, {}},
    };
    Object* detector = nullptr;
    ASSERT_EQ(obj_create(&detector, kWorldFidItem, kPidDetectorOn), 0);
    ASSERT_EQ(obj_unlink_from_tile(detector, nullptr), 0);
    detector->flags |= kObjectInRightHand;
    detector->data.item.misc.charges = 3;
    ASSERT_EQ(item_add(obj_dude, detector, 1), 0);
    for (const Radiation& c : radiation) {
        SCOPED_TRACE(c.delta);
        queue_reset();
        if (c.detector_on) queue_add_event(3000, detector, nullptr, kQueueDevice);
        obj_dude->data.critter.radiation = c.start;
        dude_data().base_stats[31] = c.resistance;
        critter_dude_flag_clear(kDudeStateRadiationCheck);
        EXPECT_EQ(critter_change_radiation(obj_dude, c.delta), 0);
        EXPECT_EQ(critter_radiation_level(obj_dude), c.level);
        EXPECT_EQ(lines(), c.shown);
        EXPECT_EQ(critter_dude_flag_test(kDudeStateRadiationCheck), c.delta > 0 ? 1 : 0);
    }
    queue_reset();
}

// Each tick takes 2 of the poison and a hit point, queues the next one and
// stops the queue's pass once 5 hit points or fewer are left.
TEST_F(CritterTest, PoisonTicksDownToFiveHitPointsAndStopsTheQueue) {
    obj_dude->data.critter.hp = 7;
    ASSERT_EQ(critter_change_poison(obj_dude, 40), 0);
    lines();
    game_clock_set_ticks(1000 + 5050 - 50 * 40);
    EXPECT_EQ(queue_process_due_events(), 0);
    EXPECT_EQ(critter_current_hp(obj_dude), 6);
    EXPECT_EQ(critter_poison_level(obj_dude), 38);
    EXPECT_EQ(lines(), (std::vector<std::string>{misc_text(3002), misc_text(3001)}));
    game_clock_set_ticks(game_clock_ticks() + 5050 - 50 * 38);
    EXPECT_EQ(queue_process_due_events(), 1);
    EXPECT_EQ(critter_current_hp(obj_dude), 5);
    EXPECT_EQ(due_times(obj_dude, kQueuePoison).size(), 1u);
}

// The sickness check queues an effect by the radiation band, one level
// worse when the endurance roll fails; the effect's rows go on and come off,
// a beginning takes back the pending endings, and a primary at 0 kills.
TEST_F(CritterTest, RadiationSicknessFollowsTheBandsAndItsEffectsComeAndGo) {
    struct Case {
        int radiation;
        bool passes;  // the endurance roll
        int effect;   // 0: nothing queued
    } cases[] = {
        {50, true, 0}, {50, false, 1}, {150, true, 1}, {650, true, 4}, {650, false, 5}, {2000, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radiation);
        queue_reset();
        obj_dude->data.critter.radiation = c.radiation;
        dude_data().base_stats[2] = c.passes ? 10 : 1;
        critter_radiation_sickness_check(obj_dude);  // no check pending
        EXPECT_EQ(queue_first_object_event_data(obj_dude, kQueueRadiation), nullptr);
        critter_dude_flag_set(kDudeStateRadiationCheck);
        seed_next_d10(c.passes ? 1 : 10);
        critter_radiation_sickness_check(obj_dude);
        EXPECT_FALSE(critter_dude_flag_test(kDudeStateRadiationCheck));
        auto* data = static_cast<RadiationEventData*>(queue_first_object_event_data(obj_dude, kQueueRadiation));
        if (c.effect == 0) {
            EXPECT_EQ(data, nullptr);
            continue;
        }
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->level, c.effect);
        EXPECT_EQ(data->ending, 0);
        const uint32_t due = due_times(obj_dude, kQueueRadiation).at(0);
        EXPECT_EQ((due - 1000) % 36000, 0u);
        EXPECT_GE(due - 1000, 4u * 36000);
        EXPECT_LE(due - 1000, 18u * 36000);
    }
    queue_reset();
    dude_data().base_stats[2] = 5;

    RadiationEventData two = {2, 0};
    obj_dude->data.critter.hp = 30;
    EXPECT_EQ(critter_radiation_event(obj_dude, &two), 1);
    EXPECT_EQ(lines(), std::vector<std::string>{misc_text(1001)});
    EXPECT_EQ(dude_data().bonus_stats[0], -1);
    EXPECT_EQ(dude_data().bonus_stats[5], -1);
    EXPECT_EQ(dude_data().bonus_stats[14], -3);
    EXPECT_EQ(due_times(obj_dude, kQueueRadiation), std::vector<uint32_t>{1000 + 6048000});

    // A new beginning: the pending ending of level 2 is taken back first.
    RadiationEventData three = {3, 0};
    EXPECT_EQ(critter_radiation_event(obj_dude, &three), 1);
    EXPECT_EQ(lines(), (std::vector<std::string>{misc_text(1001), misc_text(1002)}));
    EXPECT_EQ(dude_data().bonus_stats[0], -2);
    EXPECT_EQ(dude_data().bonus_stats[2], -1);
    EXPECT_EQ(dude_data().bonus_stats[5], -2);
    EXPECT_EQ(dude_data().bonus_stats[14], -5);
    EXPECT_EQ(critter_current_hp(obj_dude), 25);
    auto* pending = static_cast<RadiationEventData*>(queue_first_object_event_data(obj_dude, kQueueRadiation));
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->level, 3);
    EXPECT_EQ(pending->ending, 1);
    EXPECT_EQ(queue_next_object_event_data(obj_dude, kQueueRadiation), nullptr);

    RadiationEventData end_three = {3, 1};
    EXPECT_EQ(critter_radiation_event(obj_dude, &end_three), 1);
    for (int s : {0, 2, 5, 14}) EXPECT_EQ(dude_data().bonus_stats[s], 0) << s;
    EXPECT_EQ(critter_current_hp(obj_dude), 30);
    lines();

    // Strength 4 at level 4: the primary falls to 0 and the player dies.
    queue_reset();
    dude_data().base_stats[0] = 4;
    RadiationEventData four = {4, 0};
    EXPECT_EQ(critter_radiation_event(obj_dude, &four), 1);
    EXPECT_TRUE(critter_check_dead(obj_dude));
    EXPECT_EQ(lines(), (std::vector<std::string>{misc_text(1003), misc_text(1006)}));
    EXPECT_EQ(game_loop_exit, 2);
}

// The type-6 read handler refuses a level outside the table or a flag
// other than 0 and 1; a good event writes back to the same bytes.
TEST_F(CritterTest, RadiationEventDataIsCheckedOnRead) {
    struct Case {
        int32_t level, ending;
        bool ok;
    } cases[] = {{1, 0, true}, {5, 1, true}, {0, 0, false}, {6, 0, false}, {-1, 1, false}, {3, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level * 10 + c.ending);
        std::vector<uint8_t> bytes;
        append_be32(bytes, static_cast<uint32_t>(c.level));
        append_be32(bytes, static_cast<uint32_t>(c.ending));
        write_host_file("rad.bin", bytes);
        XFile* in = db_fopen("rad.bin", "rb");
        void* data = nullptr;
        EXPECT_EQ(critter_radiation_read(in, &data), c.ok ? 0 : -1);
        db_fclose(in);
        if (!c.ok) continue;
        XFile* out = db_fopen("rad2.bin", "wb");
        EXPECT_EQ(critter_radiation_write(out, data), 0);
        db_fclose(out);
        EXPECT_EQ(read_host_file("rad2.bin"), bytes);
        internal_free(data);
    }
}

// Death picks the lying art after a fall and the death animation otherwise,
// lays the body flat and passable unless its prototype forbids it, and takes
// away its light, script, drug events and hidden items.
TEST_F(CritterTest, DeathChangesTheArtTheBodyAndWhatTheCritterCarries) {
    const int index_flat = kFlatIndex;
    struct Case {
        int index, animation, damage_flags, death_frame, pid;
        int want_animation;
        bool logged;
    } cases[] = {
        {0, 20, 0, -1, kPidGuard, 48, false},         {0, 21, 0, -1, kPidGuard, 49, false},
        {index_flat, 21, 0, -1, kPidGuard, 48, false}, {0, 0, 0x2, 9, kPidGuard, 49, false},
        {0, 0, 0, -1, kPidGuard, 63, false},          {0, 0, 0, 9, kPidGuard, 9, false},
        {0, 0, 0, 64, kPidGuard, 63, true},           {0, 0, 0, -7, kPidGuard, 63, true},
        {index_flat, 0, 0, -1, kPidGuard, 62, true},  {0, 0, 0, -1, kPidStatue, 63, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.animation << " " << c.death_frame);
        Object* victim = critter(c.pid, kWorldCentre + 4, art_id(kArtTypeCritters, c.index, c.animation, 0, 0));
        victim->data.critter.combat.damage_flags = static_cast<uint32_t>(c.damage_flags);
        ASSERT_EQ(obj_set_light(victim, 4, 0x10000, nullptr), 0);
        Object* token = nullptr;
        ASSERT_EQ(obj_create(&token, kWorldFidItem, kPidHiddenToken), 0);
        ASSERT_EQ(obj_unlink_from_tile(token, nullptr), 0);
        ASSERT_EQ(item_add(victim, token, 2), 0);
        Object* knife = nullptr;
        ASSERT_EQ(obj_create(&knife, kWorldFidItem, kPidKnife), 0);
        ASSERT_EQ(obj_unlink_from_tile(knife, nullptr), 0);
        ASSERT_EQ(item_add(victim, knife, 1), 0);
        ASSERT_EQ(queue_add_event(100, victim, nullptr, kQueueKnockout), 0);
        ASSERT_EQ(queue_add_event(100, victim, nullptr, kQueueDrugEffect), 0);
        debug_capture_start();
        EXPECT_EQ(critter_kill(victim, c.death_frame, 1), 0);
        debug_capture_stop();
        EXPECT_EQ((victim->fid >> 16) & 0xFF, c.want_animation);
        EXPECT_EQ(victim->frame, 0);
        EXPECT_EQ(debug_captured().find("Error: Critter Kill") != std::string::npos, c.logged) << debug_captured();
        const bool blocking = c.pid == kPidStatue;
        EXPECT_EQ((victim->flags & kObjectNoBlock) == 0, blocking);
        EXPECT_EQ((victim->flags & kObjectFlat) == 0, blocking);
        EXPECT_EQ(victim->flags & kObjectLightOn, 0u);
        EXPECT_EQ(victim->data.critter.hp, 0);
        EXPECT_NE(victim->data.critter.combat.damage_flags & 0x80, 0u);
        ASSERT_EQ(victim->inventory.count, 1);
        EXPECT_EQ(victim->inventory.items[0].item, knife);
        EXPECT_EQ(game_loop_exit, 0);
        EXPECT_EQ(queue_has_object_event(victim, kQueueDrugEffect), 0);
        EXPECT_EQ(queue_has_object_event(victim, kQueueKnockout), 1);
        obj_destroy(victim, nullptr);
    }
}

// A dying critter's hidden items are destroyed, each running its destroy
// procedure; one that takes its dying holder away ends the death there,
// the other hidden items going with the holder.
TEST_F(CritterTest, AHiddenItemWhoseDestroyProcedureTakesItsDyingHolderAwayEndsTheDeath) {
    std::string error;
    ASSERT_TRUE(script_world_start({{"holder", {{"destroy_p_proc", "fetch_external @victim\ndestroy_object\n"}}, 0, ""}},
                                   &error))
        << error;
    Object* victim = critter(kPidGuard);
    const ObjectHandle handle = obj_handle(victim);
    script_world_variable("victim", handle);
    // Two stacks of hidden tokens: the one with the script goes first.
    std::vector<ObjectHandle> tokens;
    for (int scripted = 0; scripted < 2; scripted++) {
        Object* token = nullptr;
        ASSERT_EQ(obj_create(&token, kWorldFidItem, kPidHiddenToken), 0);
        ASSERT_EQ(obj_unlink_from_tile(token, nullptr), 0);
        if (scripted == 1) token->script_id = script_world_record(kScriptTypeItem, 0, token);
        ASSERT_EQ(item_add(victim, token, 1), 0);
        tokens.push_back(obj_handle(token));
    }
    ASSERT_EQ(victim->inventory.count, 2);
    // Under the address checker a read of the freed critter fails here.
    EXPECT_EQ(critter_kill(victim, -1, 1), 0);
    EXPECT_EQ(obj_from_handle(handle), nullptr);
    for (ObjectHandle token : tokens) EXPECT_EQ(obj_from_handle(token), nullptr);
    EXPECT_EQ(game_loop_exit, 0);
    script_world_stop();
}

// The player's death picks the death ending and leaves the game loop.
TEST_F(CritterTest, ThePlayersDeathEndsTheGame) {
    ASSERT_EQ(obj_move_to_tile(obj_dude, kWorldCentre, 0, nullptr), 0);
    debug_capture_start();
    EXPECT_EQ(critter_change_hp(obj_dude, -100), 0);
    debug_capture_stop();
    EXPECT_TRUE(critter_check_dead(obj_dude));
    EXPECT_EQ(game_loop_exit, 2);
    // The fixture has no death table, so the pick reports that it found none.
    EXPECT_NE(debug_captured().find("endgameSetupDeathEnding: No endgame death info"), std::string::npos)
        << debug_captured();
    EXPECT_EQ(critter_kill_type(obj_dude), 0);
    dude_data().base_stats[34] = 1;
    EXPECT_EQ(critter_kill_type(obj_dude), 1);
}

// Kill counters and kill-type texts answer only for kill types 0-18.
TEST_F(CritterTest, KillCountersAndTextsStayInsideTheirTable) {
    EXPECT_EQ(critter_kill_count_inc(3), 0);
    EXPECT_EQ(critter_kill_count_inc(3), 0);
    EXPECT_EQ(critter_kill_count_inc(18), 0);
    for (int bad : {-1, -2, 19, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(critter_kill_count_inc(bad), -1) << bad;
        EXPECT_EQ(critter_kills_of_type(bad), 0) << bad;
    }
    EXPECT_EQ(critter_kills_of_type(3), 2);
    EXPECT_EQ(critter_kills_of_type(18), 1);
    EXPECT_STREQ(critter_kill_type_name(-1), "");
    EXPECT_STREQ(critter_kill_type_name(19), "");
    EXPECT_EQ(critter_kill_type_name(-2), nullptr);
    EXPECT_EQ(critter_kill_type_desc(-2), nullptr);

    // Block 7 round trip; a short block changes nothing and leaves the file
    // to its caller.
    XFile* out = db_fopen("kills.bin", "wb");
    EXPECT_EQ(critter_kill_counts_save(out), 0);
    db_fclose(out);
    std::vector<uint8_t> bytes = read_host_file("kills.bin");
    std::vector<uint8_t> want(76, 0);
    want[3 * 4 + 3] = 2;
    want[18 * 4 + 3] = 1;
    EXPECT_EQ(bytes, want);
    critter_reset();
    EXPECT_EQ(critter_kills_of_type(3), 0);
    std::vector<uint8_t> hand(76, 0);
    hand[5 * 4 + 2] = 1;  // 256 kills of type 5
    hand[4 * 18 + 3] = 7;
    write_host_file("hand.bin", hand);
    XFile* in = db_fopen("hand.bin", "rb");
    EXPECT_EQ(critter_kill_counts_load(in), 0);
    db_fclose(in);
    EXPECT_EQ(critter_kills_of_type(5), 256);
    EXPECT_EQ(critter_kills_of_type(18), 7);
    hand.resize(75);
    write_host_file("short.bin", hand);
    in = db_fopen("short.bin", "rb");
    EXPECT_EQ(critter_kill_counts_load(in), -1);
    EXPECT_EQ(db_fseek(in, 0, SEEK_SET), 0);  // still open
    EXPECT_EQ(db_fclose(in), 0);
    EXPECT_EQ(critter_kills_of_type(5), 256);
}

// Knockout ends in a stand-up out of combat; at a map change the filter
// gets the critter up at once and keeps the event. Sneaking rolls on a timer
// whose delay depends on the skill.
TEST_F(CritterTest, KnockoutAndSneakTimers) {
    Object* guard = critter(kPidGuard);
    guard->data.critter.combat.damage_flags = 0x1;
    combat_state = 1;
    EXPECT_EQ(critter_knockout_event(guard, nullptr), 0);
    combat_state = 0;
    EXPECT_EQ(guard->data.critter.combat.damage_flags & 0x3u, 0x2u);
    EXPECT_EQ(guard->data.critter.combat.combat_flags & 0x1u, 0x1u);  // joins the fight
    guard->data.critter.combat.damage_flags = 0x1;
    EXPECT_EQ(critter_knockout_event(guard, nullptr), 0);
    EXPECT_EQ(guard->data.critter.combat.damage_flags & 0x1u, 0u);
    guard->data.critter.combat.damage_flags = 0x1 | 0x2;
    guard->fid = art_id(kArtTypeCritters, 0, 20, 0, 0);
    EXPECT_EQ(critter_knockout_event_filter(guard, nullptr), 0);
    EXPECT_EQ(guard->data.critter.combat.damage_flags & 0x3u, 0u);
    EXPECT_EQ((guard->fid >> 16) & 0xFF, 0);

    struct Case {
        int skill;
        bool success;
        uint32_t delay;
        int state;
    } cases[] = {
        {1000, true, 600, 1},
        {-50, false, 600, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skill);
        queue_reset();
        dude_data().skills[8] = c.skill;
        critter_dude_flag_set(kDudeStateSneaking);
        EXPECT_EQ(critter_sneak_working(), c.state);
        EXPECT_EQ(due_times(obj_dude, kQueueSneak), std::vector<uint32_t>{1000 + c.delay});
        critter_dude_flag_clear(kDudeStateSneaking);
        EXPECT_TRUE(due_times(obj_dude, kQueueSneak).empty());
        EXPECT_EQ(critter_sneak_working(), 0);
    }
    critter_dude_flag_set(kDudeStateSneaking);
    queue_clear_at_map_change();
    EXPECT_FALSE(critter_dude_flag_test(kDudeStateSneaking));
    EXPECT_TRUE(due_times(obj_dude, kQueueSneak).empty());
}

// The character file is read into the player only when all of it is good.
TEST_F(CritterTest, TheCharacterFileIsReadWholeOrNotAtAll) {
    GcdFileDesc desc;
    for (int i = 0; i < kGcdCritterWords; i++) desc.critter[i] = i * 3;
    desc.critter[kGcdBodyType] = 0;
    desc.critter[kGcdKillExperience] = 0;
    desc.critter[kGcdKillType] = 0;
    desc.critter[kGcdBaseStats + 29] = 100;
    desc.name = std::string(32, 'A');
    desc.tags[0] = 3;
    desc.tags[1] = 17;
    desc.traits[0] = 15;
    desc.unspent_points = 4;
    make_host_dirs("premade");
    ASSERT_EQ(gcdfile_write_file("premade/x.gcd", desc), 0);
    std::vector<uint8_t> good = read_host_file("premade/x.gcd");
    ASSERT_EQ(good.size(), static_cast<size_t>(kGcdFileSize));

    ASSERT_EQ(critter_set_dude_name("Before"), 0);
    const CritterData before = dude_data();
    const std::vector<int> cuts = {0, 4, 371, 372, 380, 403, 404, 412, 419, 420, 427, 428, 431};
    for (int cut : cuts) {
        write_host_file("premade/x.gcd", std::vector<uint8_t>(good.begin(), good.begin() + cut));
        EXPECT_EQ(critter_load_dude_file("premade\\x.gcd"), -1) << cut;
    }
    for (auto [at, value] : std::vector<std::pair<int, uint8_t>>{{404 + 3, 18}, {420 + 3, 16}, {408, 0x80}, {424, 0xF0}}) {
        std::vector<uint8_t> bad = good;
        bad[static_cast<size_t>(at)] = value;
        write_host_file("premade/x.gcd", bad);
        EXPECT_EQ(critter_load_dude_file("premade\\x.gcd"), -1) << at;
    }
    EXPECT_STREQ(critter_display_name(obj_dude), "Before");
    EXPECT_EQ(std::memcmp(&dude_data(), &before, sizeof before), 0);
    int tags[4];
    skill_tagged_get(tags, 4);
    EXPECT_EQ(tags[0], -1);

    write_host_file("premade/x.gcd", good);
    ASSERT_EQ(critter_load_dude_file("premade\\x.gcd"), 0);
    EXPECT_STREQ(critter_display_name(obj_dude), std::string(32, 'A').c_str());
    EXPECT_EQ(dude_data().base_stats[4], (kGcdBaseStats + 4) * 3);
    EXPECT_EQ(dude_data().damage_type, kGcdDamageType * 3);
    skill_tagged_get(tags, 4);
    EXPECT_EQ(tags[0], 3);
    EXPECT_EQ(tags[1], 17);
    int t1, t2;
    trait_get_selected(&t1, &t2);
    EXPECT_EQ(t1, 15);
    EXPECT_EQ(t2, -1);
    EXPECT_EQ(CharEditCharacterPoints(), 4);
    ASSERT_EQ(critter_save_dude_file("premade\\y.gcd"), 0);
    EXPECT_EQ(read_host_file("premade/y.gcd"), good);
    EXPECT_EQ(critter_load_dude_file("premade\\missing.gcd"), -1);
}

// Names: 32 characters fit, 33 do not; others go by their prototype.
TEST_F(CritterTest, NamesAreHeldToTheirField) {
    EXPECT_STREQ(critter_display_name(obj_dude), "None");
    EXPECT_EQ(critter_set_dude_name(std::string(32, 'x').c_str()), 0);
    EXPECT_EQ(critter_set_dude_name(std::string(33, 'y').c_str()), -1);
    EXPECT_STREQ(critter_display_name(obj_dude), std::string(32, 'x').c_str());
    critter_reset();
    EXPECT_STREQ(critter_display_name(obj_dude), "None");
    Object* guard = critter(kPidGuard);
    EXPECT_STREQ(critter_display_name(guard), "guard");
}

// Save block 6: the sneak word and the 93 words of the player's data, read
// whole or not at all.
TEST_F(CritterTest, TheSaveBlockOfThePlayersDataRoundTrips) {
    std::vector<uint8_t> hand(376, 0);
    hand[3] = 1;                // the sneak state
    hand[4 + 3] = 0x10;         // flags: addicted
    hand[4 + 4 * 1 + 3] = 9;    // strength
    hand[4 + 4 * 89 + 3] = 2;   // body type
    hand[4 + 4 * 92 + 3] = 6;   // unarmed damage type
    write_host_file("b6.bin", hand);
    XFile* in = db_fopen("b6.bin", "rb");
    ASSERT_EQ(critter_load(in), 0);
    db_fclose(in);
    EXPECT_TRUE(critter_dude_flag_test(kDudeStateAddicted));
    EXPECT_EQ(dude_data().base_stats[0], 9);
    EXPECT_EQ(critter_body_type(obj_dude), 2);
    EXPECT_EQ(critter_unarmed_damage_type(obj_dude), 6);
    dude_data().damage_type = 7;  // outside the damage types
    EXPECT_EQ(critter_unarmed_damage_type(obj_dude), 0);
    dude_data().damage_type = 6;

    XFile* out = db_fopen("b6out.bin", "wb");
    ASSERT_EQ(critter_save(out), 0);
    db_fclose(out);
    std::vector<uint8_t> saved = read_host_file("b6out.bin");
    ASSERT_EQ(saved.size(), 376u);
    EXPECT_TRUE(std::equal(hand.begin() + 4, hand.end(), saved.begin() + 4));

    const CritterData before = dude_data();
    std::vector<uint8_t> cut(hand.begin(), hand.begin() + 375);
    cut[4 + 4 * 1 + 3] = 1;
    write_host_file("b6cut.bin", cut);
    in = db_fopen("b6cut.bin", "rb");
    EXPECT_EQ(critter_load(in), -1);
    EXPECT_EQ(db_fclose(in), 0);
    EXPECT_EQ(std::memcmp(&dude_data(), &before, sizeof before), 0);
}

// An older critter file ends before the unarmed damage type, which reads as
// 0; a file cut anywhere before that is refused.
TEST_F(CritterTest, AnOlderCritterFileReadsItsMissingLastWordAsZero) {
    std::vector<uint8_t> older(412, 0);
    auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; i++) older[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    };
    put(0, 0x01000009);      // pid
    put(8, 0x01000000);      // fid
    put(28, 0xFFFFFFFF);     // no script
    put(32, 0xFFFFFFFF);     // no head
    put(44, 0x800);          // critter flags
    put(48, 7);              // strength
    put(44 + 4 * 89, 2);     // body type
    put(44 + 4 * 91, 4);     // kill type, the last word the file has
    write_host_file("older.pro", older);
    Proto record;
    std::memset(&record, 0x5A, sizeof record);
    XFile* in = db_fopen("older.pro", "rb");
    ASSERT_EQ(proto_read_record(&record, in, 0x01000009), 0);
    db_fclose(in);
    EXPECT_EQ(record.critter.data.flags, 0x800u);
    EXPECT_EQ(record.critter.data.base_stats[0], 7);
    EXPECT_EQ(record.critter.data.body_type, 2);
    EXPECT_EQ(record.critter.data.kill_type, 4);
    EXPECT_EQ(record.critter.data.damage_type, 0);
    older.resize(411);
    write_host_file("cut.pro", older);
    in = db_fopen("cut.pro", "rb");
    EXPECT_EQ(proto_read_record(&record, in, 0x01000009), -1);
    db_fclose(in);
}

// Rest needs a map that allows it or no critter of another team, and
// nobody who hit the player; attackers are remembered by handle.
TEST_F(CritterTest, AttackersAndRest) {
    Object* guard = critter(kPidGuard, kWorldCentre + 6);
    Object* rat = critter(kPidRat, kWorldCentre + 8);
    ASSERT_EQ(obj_move_to_tile(obj_dude, kWorldCentre, 0, nullptr), 0);
    obj_dude->data.critter.combat.team = 0;
    guard->data.critter.combat.team = 0;
    rat->data.critter.combat.team = 0;
    // The current map lets the player rest on every elevation.
    ASSERT_TRUE(worldmap_fixture_load({{"here", false, false, -1}}));
    map_header.index = 0;
    EXPECT_EQ(critter_can_rest(), 1);

    // Same team: a passed intelligence roll forgives the blow.
    data_of(kPidGuard).base_stats[4] = 10;
    seed_next_d10(1);
    EXPECT_EQ(critter_note_attacker(guard, obj_dude), 0);
    EXPECT_EQ(guard->data.critter.combat.who_hit_me, kObjectHandleNone);
    data_of(kPidGuard).base_stats[4] = 1;
    // The guard's script holds its reaction, which the blow sets to -3.
    int sid = -1;
    ASSERT_EQ(scr_create(&sid, kScriptTypeCritter), 0);
    ScriptRecord* record = nullptr;
    ASSERT_EQ(scr_ptr(sid, &record), 0);
    record->local_var_count = 1;
    guard->script_id = sid;
    ASSERT_EQ(reaction_set_value(guard, 40), 0);
    seed_next_d10(1);
    EXPECT_EQ(critter_note_attacker(guard, obj_dude), 0);
    EXPECT_EQ(obj_from_handle(guard->data.critter.combat.who_hit_me), obj_dude);
    EXPECT_EQ(reaction_get_value(guard), -3);
    guard->script_id = -1;
    scr_remove(sid);
    EXPECT_EQ(critter_can_rest(), 0);
    EXPECT_EQ(critter_note_attacker(guard, nullptr), 0);
    EXPECT_EQ(critter_can_rest(), 1);
    Object* item = nullptr;
    ASSERT_EQ(obj_create(&item, kWorldFidItem, kPidKnife), 0);
    EXPECT_EQ(critter_note_attacker(guard, item), -1);
    obj_destroy(item, nullptr);
    EXPECT_EQ(critter_note_attacker(nullptr, rat), -1);

    rat->data.critter.combat.team = 5;
    EXPECT_EQ(critter_can_rest(), 1);
    EXPECT_EQ(critter_note_attacker(rat, obj_dude), 0);
    EXPECT_EQ(critter_can_rest(), 0);
    critter_kill(rat, -1, 0);
    EXPECT_EQ(critter_can_rest(), 1);
    worldmap_fixture_clear();
}

}  // namespace
