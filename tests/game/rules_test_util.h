// The set-up the tests of the rules modules share: the tiny world, the
// rules' message files of the sample game, a player with every primary at 5
// and its derived stats, and critters of prototypes of their own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/critter.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/roll.h"
#include "game/scripts.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/trait.h"
#include "game/monitor.h"
#include "game/intface.h"
#include "tests/int/ui_test_util.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/test_util.h"
#include "tests/support/world_fixture.h"

// Critter prototypes the fixture adds, one per critter a test compares.
enum : int32_t {
    kRulesPidFirst = 0x01000002,
    kRulesPidCount = 4,
    // The item that makes its holder more charming.
    kRulesPidCharm = 433,
};

class RulesTest : public testing::Test {
 protected:
    void SetUp() override {
        std::string error;
        ui_start();
        ASSERT_TRUE(world_start(extra_art(), &error, world_flags())) << error;
        ASSERT_EQ(intface_init(), 0) << g_ui_log;
        for (int i = 0; i < kRulesPidCount; i++) {
            Proto record = proto_fixture_record(kRulesPidFirst + i, kWorldFidCritter);
            stat_data_defaults(&record.critter.data);
            skill_points_zero(&record.critter.data);
            proto_fixture_add(record);
        }
        proto_fixture_add(proto_fixture_record(kRulesPidCharm, kWorldFidItem));
        rules_texts_start();
        stat_reset();
        skill_reset();
        trait_reset();
        perk_reset();
        critter_dude_flag_clear(3);
        game_clock_set_ticks(1);
        roll_seed(1);
        player_defaults();
        monitor_clear();
    }
    // Art a fixture adds to the tiny world's standard set, and the world's flags.
    virtual std::vector<WorldArt> extra_art() const { return {}; }
    virtual int world_flags() const { return kWorldWithBar; }

    void TearDown() override {
        rules_texts_stop();
        intface_exit();
        world_stop();
        ui_stop();
    }

    // The player back to every primary 5, derived stats and full health.
    static void player_defaults() {
        Proto* proto = nullptr;
        ASSERT_EQ(proto_ptr(kPidPlayer, &proto), 0);
        stat_data_defaults(&proto->critter.data);
        skill_points_zero(&proto->critter.data);
        stat_derived_update(obj_dude);
        obj_dude->data.critter.hp = stat_value(obj_dude, kStatMaxHitPoints);
        obj_dude->data.critter.combat.damage_flags = 0;
        obj_dude->data.critter.combat.combat_flags = 0;
    }

    // A critter of the fixture's n-th prototype, derived stats and full health.
    static Object* critter(int n) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, kWorldFidCritter, kRulesPidFirst + n), 0);
        if (obj == nullptr) return nullptr;
        stat_derived_update(obj);
        obj->data.critter.hp = stat_value(obj, kStatMaxHitPoints);
        return obj;
    }

    // A companion of the fixture's first prototype, listed in the party
    // table after the player and joined to the party.
    static Object* companion() {
        party_table_start({kPidPlayer, kRulesPidFirst});
        Object* obj = critter(0);
        EXPECT_EQ(partyMemberAdd(obj), 0);
        return obj;
    }

    // How often the party's level-up looked at a member since the capture began.
    static int party_level_walks() {
        const std::string& log = debug_captured();
        int count = 0;
        for (size_t at = log.find("partyMemberIncLevels:"); at != std::string::npos;
             at = log.find("partyMemberIncLevels:", at + 1)) {
            count++;
        }
        return count;
    }

    static CritterData& data_of(Object* obj) {
        Proto* proto = nullptr;
        EXPECT_EQ(proto_ptr(obj->pid, &proto), 0);
        return proto->critter.data;
    }
};
