// Starting a conversation on the rules tests' map: the approach the talk
// needs, and what a refusal leaves behind.
#include <gtest/gtest.h>

#include "game/combat.h"
#include "game/gdialog.h"
#include "game/gdialog_internal.h"
#include "game/message.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/proto.h"
#include "game/tile.h"
#include "tests/game/rules_test_util.h"

namespace {

class TalkTest : public RulesTest {
 protected:
    Object* keeper = nullptr;

    void SetUp() override {
        RulesTest::SetUp();
        for (const auto& m : {std::pair<int, const char*>{660, "No way there."}, {661, "Too far."}}) {
            MessageListItem item = {};
            item.number = m.first;
            item.text = const_cast<char*>(m.second);
            item.audio = const_cast<char*>("");
            ASSERT_EQ(message_add(proto_main_message_list(), &item), 1);
        }
        ASSERT_EQ(obj_move_to_tile(obj_dude, kWorldCentre, 0, nullptr), 0);
        keeper = critter(1);
        ASSERT_NE(keeper, nullptr);
        keeper->script_id = (4 << 24) | 77;  // a critter script that is not there
        debug_capture_start();
    }
    void TearDown() override {
        debug_capture_stop();
        combat_state = 0;
        keeper->script_id = -1;
        obj_destroy(keeper, nullptr);
        RulesTest::TearDown();
    }
};

TEST_F(TalkTest, ACritterTooFarAwayIsRefusedWithItsMessage) {
    const int far_tile = tile_step_in_direction(kWorldCentre, 1, 14);
    ASSERT_EQ(obj_move_to_tile(keeper, far_tile, 0, nullptr), 0);
    monitor_clear();
    EXPECT_EQ(gdialogEnter(keeper, 1), -1);
    EXPECT_EQ(monitor_messages(), std::vector<std::string>{"Too far."});
    EXPECT_EQ(gdialog_is_active(), 0);
    EXPECT_EQ(gdialog_partner(), nullptr) << "a refusal leaves no partner";
    // Not for the monitor: the log has it.
    monitor_clear();
    EXPECT_EQ(gdialogEnter(keeper, 0), -1);
    EXPECT_TRUE(monitor_messages().empty());
    EXPECT_NE(debug_captured().find("Too far."), std::string::npos);
}

TEST_F(TalkTest, WithoutAScriptOrInCombatNothingStarts) {
    const int near_tile = tile_step_in_direction(kWorldCentre, 1, 2);
    ASSERT_EQ(obj_move_to_tile(keeper, near_tile, 0, nullptr), 0);
    combat_state = kCombatStateRunning;
    EXPECT_EQ(gdialogEnter(keeper, 1), -1);
    combat_state = 0;
    keeper->script_id = -1;
    EXPECT_EQ(gdialogEnter(keeper, 1), -1);
    EXPECT_TRUE(monitor_messages().empty());
    EXPECT_EQ(gdialogEnter(nullptr, 1), -1);
    EXPECT_NE(debug_captured().find("\nError: gdialogEnter: target was NULL!"), std::string::npos);
    // A near critter whose script record is gone: the talk runs nothing and
    // the conversation ends at once.
    keeper->script_id = (4 << 24) | 77;
    EXPECT_EQ(gdialogEnter(keeper, 1), -1);
    EXPECT_EQ(gdialog_is_active(), 0);
}

}  // namespace
