// The barter's price rule and trades, on the rules tests' world: the player
// and critters of the fixture's prototypes with Barter set by points.
#include <gtest/gtest.h>

#include "game/gdialog.h"
#include "game/inven.h"
#include "game/inven_internal.h"
#include "game/item.h"
#include "game/object.h"
#include "game/party.h"
#include "game/skill.h"
#include "game/stat.h"
#include "tests/game/rules_test_util.h"

namespace {

constexpr int kPidGoods = 0x00000100;
constexpr int kPidHeavy = 0x00000101;

class BarterTest : public RulesTest {
 protected:
    Object* trader = nullptr;
    Object* player_table = nullptr;
    Object* trader_table = nullptr;
    uint32_t was_hidden = 0;

    void SetUp() override {
        RulesTest::SetUp();
        Proto goods = proto_fixture_record(kPidGoods, kWorldFidItem);
        goods.item.type = kItemMisc;
        goods.item.cost = 100;
        goods.item.weight = 1;
        proto_fixture_add(goods, "goods");
        Proto heavy = goods;
        heavy.item.pid = kPidHeavy;
        heavy.item.weight = 1000;
        proto_fixture_add(heavy, "heavy");
        Proto money = proto_fixture_record(kPidMoney, kWorldFidItem);
        money.item.type = kItemMisc;
        money.item.cost = 1;
        proto_fixture_add(money, "money");
        // The party (the player alone) gives the buyer's side its Barter.
        party_table_start({kPidPlayer, kRulesPidFirst});
        // Only a visible member lends the party its skill.
        was_hidden = obj_dude->flags & kObjectHidden;
        obj_dude->flags &= ~uint32_t(kObjectHidden);
        trader = critter(1);
        ASSERT_EQ(obj_create(&player_table, -1, -1), 0);
        ASSERT_EQ(obj_create(&trader_table, -1, -1), 0);
        inven_state.partner_table = trader_table;
        barter_set_modifier(0);
    }
    void TearDown() override {
        inven_state.partner_table = nullptr;
        obj_dude->flags |= was_hidden;
        for (Object* o : {player_table, trader_table, trader}) obj_destroy(o, nullptr);
        RulesTest::TearDown();
    }

    static void set_barter(Object* critter, int value) {
        data_of(critter).skills[kSkillBarter] += value - skill_value(critter, kSkillBarter);
        ASSERT_EQ(skill_value(critter, kSkillBarter), value);
    }
    static void put(Object* owner, int pid, int quantity) {
        Object* item = nullptr;
        ASSERT_EQ(obj_create(&item, kWorldFidItem, pid), 0);
        ASSERT_EQ(obj_unlink_from_tile(item, nullptr), 0);
        ASSERT_EQ(item_add(owner, item, quantity), 0);
    }
};

TEST_F(BarterTest, ThePriceFollowsBothSidesBarterAndTheModifier) {
    set_barter(obj_dude, 100);
    set_barter(trader, 60);
    put(trader_table, kPidGoods, 1);
    // 2 x 220/260 x 100, truncated.
    EXPECT_EQ(barter_compute_value(obj_dude, trader), 169);
    // A modifier far below -100 prices goods at one percent.
    barter_set_modifier(-500);
    EXPECT_EQ(barter_compute_value(obj_dude, trader), 1);
    barter_set_modifier(25);  // a sour trader
    EXPECT_EQ(barter_compute_value(obj_dude, trader), int(100 * 2 * (220.0 / 260.0) * 1.25));
    // Money on the table counts at its face value.
    barter_set_modifier(0);
    put(trader_table, kPidMoney, 40);
    EXPECT_EQ(barter_compute_value(obj_dude, trader), 169 + 40);
}

TEST_F(BarterTest, MoneyForMoneyTradesWhenThePlayerOffersAsMuch) {
    put(trader_table, kPidMoney, 50);
    put(player_table, kPidMoney, 49);
    EXPECT_EQ(barter_attempt_transaction(obj_dude, player_table, trader, trader_table), -1);
    EXPECT_EQ(item_money_total(trader_table), 50) << "a refused trade moves nothing";
    put(player_table, kPidMoney, 1);
    EXPECT_EQ(barter_attempt_transaction(obj_dude, player_table, trader, trader_table), 0);
    EXPECT_EQ(item_money_total(trader), 50);
    EXPECT_EQ(item_money_total(obj_dude), 50);
    EXPECT_EQ(trader_table->inventory.count + player_table->inventory.count, 0);
    // An empty offer buys nothing, even against nothing of worth.
    put(trader_table, kPidMoney, 1);
    EXPECT_EQ(barter_attempt_transaction(obj_dude, player_table, trader, trader_table), -1);
}

TEST_F(BarterTest, APartyMemberTradesByWeight) {
    Object* member = critter(0);
    ASSERT_EQ(partyMemberAdd(member), 0);
    ASSERT_NE(member, nullptr);
    put(trader_table, kPidGoods, 3);
    EXPECT_EQ(barter_compute_value(obj_dude, member), 3) << "the weight, not a price";
    // The member takes nothing it cannot carry; an empty offer is fine.
    put(player_table, kPidHeavy, 1);
    EXPECT_EQ(barter_attempt_transaction(obj_dude, player_table, member, trader_table), -1);
    ASSERT_EQ(item_transfer_all(player_table, trader), 0);
    EXPECT_EQ(barter_attempt_transaction(obj_dude, player_table, member, trader_table), 0);
    EXPECT_EQ(item_inventory_weight(obj_dude) >= 3, true);
    partyMemberRemove(member);
    obj_destroy(member, nullptr);
}

}  // namespace
