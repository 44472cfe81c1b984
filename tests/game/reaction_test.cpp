/*
 * Checks how a critter's reaction value is stored, read back and sorted into bad, neutral or good.
 * Each test starts with a critter whose script id is -1. Where a stored value is needed,
 * give_script attaches a script, and the reaction calls reach its variables through that id.
 */
#include "game/reaction.h"

#include <gtest/gtest.h>

#include "game/map.h"
#include "game/object_types.h"
#include "game/scripts.h"

namespace {

class ReactionTest : public testing::Test {
 protected:
    Object critter{};

    void SetUp() override {
        scr_free_all();
        map_local_vars_count = 0;
        // Value-initialization leaves this at 0, so "no script" has to be set explicitly.
        critter.script_id = -1;
    }
    void TearDown() override { scr_free_all(); }

    int give_script(int local_vars) {
        int sid = -1;
        EXPECT_EQ(scr_create(&sid, kScriptTypeCritter), 0);
        ScriptRecord* r = nullptr;
        EXPECT_EQ(scr_ptr(sid, &r), 0);
        // Written straight into the record, so 0 gives a critter with a script but nowhere to keep
        // a reaction.
        r->local_var_count = local_vars;
        critter.script_id = sid;
        return sid;
    }
};

// The limits are lopsided: -10 is still bad but 10 is still neutral, so neutral runs from -9 to
// 10.
TEST_F(ReactionTest, BracketsMeetAtMinusTenAndTen) {
    const struct {
        int value, bracket;
    } cases[] = {
        {-2147483647 - 1, kReactionBad}, {-11, kReactionBad}, {-10, kReactionBad},
        {-9, kReactionNeutral},          {-1, kReactionNeutral}, {0, kReactionNeutral},
        {10, kReactionNeutral},          {11, kReactionGood},   {2147483647, kReactionGood},
    };
    for (const auto& c : cases) EXPECT_EQ(reaction_bracket_of(c.value), c.bracket) << c.value;
}

TEST_F(ReactionTest, TheValueLivesInTheScriptsFirstLocalVariable) {
    const int sid = give_script(2);
    EXPECT_EQ(reaction_set_value(&critter, -25), 0);
    int raw = 0;
    ASSERT_EQ(scr_get_local_var(sid, 0, &raw), 0);
    EXPECT_EQ(raw, -25);
    // A script changing its variable is what the game reads next.
    ASSERT_EQ(scr_set_local_var(sid, 0, 12), 0);
    EXPECT_EQ(reaction_get_value(&critter), 12);
    EXPECT_EQ(reaction_bracket_of(reaction_get_value(&critter)), kReactionGood);
}

TEST_F(ReactionTest, ACritterWithoutAScriptOrVariableIsNeutral) {
    EXPECT_EQ(reaction_get_value(&critter), -1);
    // A 0 return doesn't prove the value was stored: the next read still gives -1.
    EXPECT_EQ(reaction_set_value(&critter, 30), 0);
    EXPECT_EQ(reaction_get_value(&critter), -1);
    EXPECT_EQ(reaction_get_value(nullptr), -1);
    EXPECT_EQ(reaction_set_value(nullptr, 5), 0);
    give_script(0);
    EXPECT_EQ(reaction_set_value(&critter, 30), 0);
    EXPECT_EQ(reaction_get_value(&critter), -1);
    EXPECT_EQ(reaction_bracket_of(-1), kReactionNeutral);
}

}  // namespace
