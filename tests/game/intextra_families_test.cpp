// The game's opcodes for inventories, animation and sound, and critters, run
// from assembled scripts on a small world against the real modules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/anim.h"
#include "game/critter.h"
#include "game/gdialog_internal.h"
#include "game/intextra_internal.h"
#include "game/inven.h"
#include "game/map.h"
#include "game/stat.h"
#include "game/tile.h"
#include "tests/support/intextra_world.h"

namespace {

constexpr int32_t kPidPlate = 0x00000005;  // a second armour, stronger than the plain one

// Gives the armour prototype values that tell one armour from another:
// resistance type + ac, threshold 10 * ac, no perk.
void armour_values(int32_t pid, int ac, const std::string& name) {
    // Starts from the fixture's item record and fills in the armour part, then registers the
    // result under the pid, so calling it again with another pid gives a second armour.
    Proto p = proto_fixture_record(pid, kWorldFidItem);
    p.item.type = kItemArmor;
    p.item.data.armor.armor_class = ac;
    for (int type = 0; type < kArmorDamageTypes; ++type) {
        // Resistance differs by type and threshold does not: armour class 4 gives type 2 a
        // resistance of 6 and a threshold of 40. plus_armour repeats both formulas, so the two
        // functions have to change together.
        p.item.data.armor.damage_resistance[type] = type + ac;
        p.item.data.armor.damage_threshold[type] = 10 * ac;
    }
    p.item.data.armor.perk = -1;
    proto_fixture_add(p, name);
}

// The armour class and every resistance and threshold the critter's bonus holds.
std::vector<int> armour_bonus(Object* critter) {
    // The layout is the armour class at index 0, then a pair for each damage type, resistance
    // before threshold. plus_armour indexes by this order.
    std::vector<int> values{stat_bonus_value(critter, kStatArmorClass)};
    for (int type = 0; type < kDamageTypeCount; ++type) {
        // Relies on the stats of one kind following each other in the order of the damage types.
        values.push_back(stat_bonus_value(critter, kStatDamageResistance + type));
        values.push_back(stat_bonus_value(critter, kStatDamageThreshold + type));
    }
    return values;
}

// The bonus with the armour's values added to it.
std::vector<int> plus_armour(std::vector<int> values, int ac) {
    // Works on a copy, so a caller can compare one bare vector with several armours.
    values[0] += ac;
    for (int type = 0; type < kDamageTypeCount; ++type) {
        // For type 2 and armour class 7, index 5 gains 9 and index 6 gains 70.
        values[1 + 2 * type] += type + ac;
        values[2 + 2 * type] += 10 * ac;
    }
    return values;
}

using InventoryOpcodes = IntextraWorld;
using AnimationOpcodes = IntextraWorld;
using CritterOpcodes = IntextraWorld;

// ---- Objects as handles, across the families

TEST_F(IntextraWorld, OnlyALiveHandleActsAndTheRestReportAndPushTheDefault) {
    // The stones and the fleeing flag make the guard's answers differ from the defaults, so a live
    // object cannot be confused with a missing one.
    held_by(guard, kIxPidStone, 3);
    guard->data.critter.combat.combat_flags |= kCombatFleeing;
    Object* gone = item_at(kIxPidStone, kIxGuardTile + 2);
    // Taken before the object is destroyed, so the scripts get a number that did name an object
    // once.
    const int32_t freed = obj_handle(gone);
    ASSERT_EQ(obj_destroy(gone, nullptr), 0);
    const struct {
        const char* call;  // after the object argument
        int32_t live;
        // critter_state is the one whose default is not 0: without an object it gives 1, the same
        // answer as for a dead critter.
        int32_t none;
    } ints[] = {
        {"push 3\nobj_is_carrying_obj_pid", 3, 0},
        {"critter_state", 0, 1},
        {"push -2\ncritter_inven_obj", 1, 0},
        {"push 20\nanim_action_frame", 2, 0},
        {"critter_is_fleeing", 1, 0},
        {"push 13\npush 0\ninven_cmds", -1, 0},  // live: the stone's handle
    };
    const std::string live = h(guard);
    for (const auto& c : ints) {
        for (const std::string& arg : {std::string("0"), std::string("987654"), std::to_string(freed), live}) {
            SCOPED_TRACE(std::string(c.call) + " of " + arg);
            g_script_log.clear();
            // The object is pushed first and so lies beneath the call's other arguments.
            const int32_t got = result(run_as(obj_dude, "push " + arg + "\n" + c.call));
            if (arg == live) {
                // The -1 in the table is a marker for an answer known only at run time, the handle
                // of the guard's first item.
                EXPECT_EQ(got, c.live == -1 ? obj_handle(guard->inventory.items[0].item) : c.live);
                EXPECT_FALSE(logged("obj is NULL")) << g_script_log;
            } else {
                EXPECT_EQ(got, c.none);
                EXPECT_TRUE(logged("obj is NULL")) << g_script_log;
            }
        }
    }
    // A name builder with no object gives an empty text, not 0 typed as one.
    EXPECT_EQ(text_result(run_as(obj_dude, "push " + std::to_string(freed) + "\npush 0\npush 0\nsfx_build_char_name")),
              "");
    EXPECT_EQ(text_result(run_as(obj_dude, "push " + live + "\npush 0\npush 0\nsfx_build_char_name")), "HMWARRAA");
}

// ---- Inventories

TEST_F(InventoryOpcodes, BothAddFormsRefuseAnOwnedItemTheReceiverWhatHoldsItAndNonItems) {
    // The bag lies on the map with another bag inside it, which gives the test a loose container,
    // a nested one and an item owned by the player.
    Object* bag = item_at(kIxPidBag, kIxGuardTile + 2);
    Object* inner = held_by(bag, kIxPidBag);
    Object* owned = held_by(obj_dude, kIxPidStone);
    for (const char* form : {"add_obj_to_inven", "add_mult_objs_to_inven"}) {
        // Only the second form takes a count, pushed after the item; the first gets none, or its
        // arguments would be shifted by one.
        const std::string count = std::string(form) == "add_obj_to_inven" ? "" : "push 2\n";
        const struct {
            Object* receiver;
            // The three refusals are an item somebody holds, a bag put into itself and a bag put
            // into the one it contains. The last two would make a ring of owners, and they get the
            // same message as the first although the outer bag has no owner.
            Object* item;
        } refused[] = {{guard, owned}, {bag, bag}, {inner, bag}};
        for (const auto& c : refused) {
            SCOPED_TRACE(form);
            g_script_log.clear();
            run_as(obj_dude, "push " + h(c.receiver) + "\npush " + h(c.item) + "\n" + count + form);
            EXPECT_TRUE(logged(std::string("op_") + form + ": follows\n Item was already attached to something else!"))
                << g_script_log;
        }
        g_script_log.clear();
        // A critter offered as the item fails a different test with its own message.
        run_as(obj_dude, "push " + h(bag) + "\npush " + h(obj_dude) + "\n" + count + form);
        EXPECT_TRUE(logged(" Only items go into an inventory!")) << g_script_log;
        // The checks from here on show that no refusal changed anything: owners are as before, the
        // guard holds nothing and the outer bag still has its one entry.
        EXPECT_EQ(obj_dude->owner, nullptr);
        EXPECT_EQ(guard->inventory.count, 0);
        EXPECT_EQ(owned->owner, obj_dude);
        EXPECT_EQ(bag->owner, nullptr);
        EXPECT_EQ(bag->inventory.count, 1);
        EXPECT_EQ(inner->inventory.count, 0);
    }
    // A loose item goes in and leaves the map; the count is held to its range.
    const struct {
        const char* count;
        // A count below 1 becomes 1 and one above 500 becomes 500, so -3 adds one stone and 100000
        // adds five hundred.
        int quantity;
    } counts[] = {{"", 1}, {"push -3\n", 1}, {"push 100000\n", 500}, {"push 7\n", 7}};
    for (const auto& c : counts) {
        SCOPED_TRACE(c.count);
        Object* stone = item_at(kIxPidStone, kIxGuardTile + 2);
        const char* form = c.count[0] == 0 ? "add_obj_to_inven" : "add_mult_objs_to_inven";
        run_as(obj_dude, "push " + h(guard) + "\npush " + h(stone) + "\n" + c.count + form);
        EXPECT_EQ(stone->owner, guard);
        EXPECT_EQ(stone->tile, -1);
        EXPECT_EQ(item_quantity_of(guard, stone), c.quantity);
        // Takes out exactly what went in, so the guard is empty for the next count and the stone
        // has no owner when it is destroyed.
        ASSERT_EQ(item_remove(guard, stone, c.quantity), 0);
        obj_destroy(stone, nullptr);
    }
}

TEST_F(InventoryOpcodes, TakingAwayByCountPutsItemsAsideAndUndoesWornArmour) {
    armour_values(kIxPidArmour, 4, "armour");
    // Read before the armour is put on; the end of the test compares the bonus with it again.
    const std::vector<int> bare = armour_bonus(guard);
    Object* armour = held_by(guard, kIxPidArmour);
    ASSERT_EQ(inven_wield(guard, armour, 1), 0);
    // A precondition: if wielding added nothing, the later return to the bare values would prove
    // nothing.
    ASSERT_EQ(armour_bonus(guard), plus_armour(bare, 4));
    Object* stones = held_by(guard, kIxPidStone, 4);
    Object* elsewhere = held_by(obj_dude, kIxPidKnife);  // the player's only knife
    const std::string g = h(guard);
    // Ten are asked for and four are there, so the opcode takes four and returns the number it
    // took.
    EXPECT_EQ(result(run_as(obj_dude, "push " + g + "\npush " + h(stones) + "\npush 10\nrm_mult_objs_from_inven")), 4);
    EXPECT_EQ(stones->owner, nullptr);
    // Removed items are not left off the map at tile -1 but are put at tile 1 on elevation 0.
    EXPECT_EQ(stones->tile, 1);
    EXPECT_EQ(stones->elevation, 0);
    // The guard does not hold this knife, so nothing is taken, 0 comes back and the player keeps
    // it.
    EXPECT_EQ(result(run_as(obj_dude, "push " + g + "\npush " + h(elsewhere) + "\npush 1\nrm_mult_objs_from_inven")),
              0);
    EXPECT_EQ(elsewhere->owner, obj_dude);
    EXPECT_EQ(result(run_as(obj_dude, "push 0\npush " + h(armour) + "\npush 1\nrm_mult_objs_from_inven")), 0);

    EXPECT_EQ(armour_bonus(guard), plus_armour(bare, 4)) << "a refused removal leaves the armour on";
    EXPECT_EQ(result(run_as(obj_dude, "push " + g + "\npush " + h(armour) + "\npush 1\nrm_mult_objs_from_inven")), 1);
    EXPECT_EQ(armour_bonus(guard), bare) << "the armour's values leave the critter";
    EXPECT_EQ(armour->flags & kObjectWorn, 0u);
    EXPECT_EQ(guard->inventory.count, 0);

    // The single form does the same for the player, whose art also drops
    // the weapon of the active hand.
    Object* held = held_by(obj_dude, kIxPidBag, 1, intface_get_current_hand() == 1 ? kObjectInRightHand
                                                                                    : kObjectInLeftHand);
    // Puts a value in bits 12 to 15 of the art number, the bits that the check below expects to be
    // cleared.
    obj_dude->fid |= 0x3000;
    run_as(obj_dude, "push " + h(obj_dude) + "\npush " + h(held) + "\nrm_obj_from_inven");
    EXPECT_EQ(held->tile, 1);
    EXPECT_EQ(obj_dude->fid & 0xF000, 0);
}

TEST_F(InventoryOpcodes, CritterInvenObjFollowsThePlayersActiveHand) {
    // The flags are set directly, without wielding, so the test controls which hand holds what.
    Object* knife = held_by(obj_dude, kIxPidKnife, 1, kObjectInRightHand);
    Object* stone = held_by(obj_dude, kIxPidStone, 1, kObjectInLeftHand);
    Object* armour = held_by(obj_dude, kIxPidArmour, 1, kObjectWorn);
    const std::string d = h(obj_dude);
    // Two passes with a switch between them cover both hands, whichever one was active at the
    // start.
    for (int pass = 0; pass < 2; ++pass) {
        const bool right = intface_get_current_hand() == 1;
        SCOPED_TRACE(right ? "right hand active" : "left hand active");
        // Selector 1 asks for the right hand and 2 for the left. For the player the hand that is
        // not active answers 0 even though it holds something.
        EXPECT_EQ(result(run_as(obj_dude, "push " + d + "\npush 1\ncritter_inven_obj")), right ? obj_handle(knife) : 0);
        EXPECT_EQ(result(run_as(obj_dude, "push " + d + "\npush 2\ncritter_inven_obj")), right ? 0 : obj_handle(stone));
        intface_switch_hand(0);
    }
    // Selector 0 gives the worn armour and -2 the number of inventory entries, here the knife, the
    // stone and the armour.
    EXPECT_EQ(result(run_as(obj_dude, "push " + d + "\npush 0\ncritter_inven_obj")), obj_handle(armour));
    EXPECT_EQ(result(run_as(obj_dude, "push " + d + "\npush -2\ncritter_inven_obj")), 3);
    g_script_log.clear();
    // An unknown selector is reported and gives 0, but it is no argument error, so the script
    // still reaches its result.
    EXPECT_EQ(result(run_as(obj_dude, "push " + d + "\npush 7\ncritter_inven_obj")), 0);
    EXPECT_TRUE(logged("\nscript error: t.int: Error in critter_inven_obj -- wrong type!")) << g_script_log;
    // Others show what they hold whatever the player's hand.
    Object* club = held_by(guard, kIxPidKnife, 1, kObjectInRightHand);
    EXPECT_EQ(result(run_as(obj_dude, "push " + h(guard) + "\npush 1\ncritter_inven_obj")), obj_handle(club));
    g_script_log.clear();
    EXPECT_EQ(result(run_as(obj_dude, "push " + h(club) + "\npush 1\ncritter_inven_obj")), 0);
    EXPECT_TRUE(logged("op_critter_inven_obj: follows\n  Not a critter!")) << g_script_log;
}

TEST_F(InventoryOpcodes, CarryingCountsNestedStacksAndMovingAnInventoryIntoItselfIsRefused) {
    Object* bag = held_by(guard, kIxPidBag);
    Object* inner = held_by(bag, kIxPidBag);
    held_by(inner, kIxPidStone, 2);
    Object* first = held_by(guard, kIxPidStone, 3);
    // The guard's own stack of 3 and the 2 stones two bags down make 5.
    EXPECT_EQ(result(run_as(obj_dude, "push " + h(guard) + "\npush 3\nobj_is_carrying_obj_pid")), 5);
    // The bag was added before the guard's own stones and is searched to its depth first, so the
    // nested stone is found and not the nearer stack.
    EXPECT_EQ(result(run_as(obj_dude, "push " + h(guard) + "\npush 3\nobj_carrying_pid_obj")),
              obj_handle(inner->inventory.items[0].item));
    Program* p = run_as(obj_dude, "push " + h(guard) + "\npush 1.5\nobj_is_carrying_obj_pid");
    EXPECT_TRUE(p->failed);
    // The logged text names the opcode without its _pid ending.
    EXPECT_TRUE(logged("script error: t.int: invalid arg 0 to obj_is_carrying_obj")) << g_script_log;

    // The targets are the guard itself, a bag it holds and a bag inside that one. Moving the
    // inventory into any of them would cut it off from its holder or make it contain itself.
    for (Object* to : {guard, bag, inner}) {
        g_script_log.clear();
        run_as(obj_dude, "push " + h(guard) + "\npush " + h(to) + "\nmove_obj_inven_to_obj");
        EXPECT_TRUE(logged("op_move_obj_inven_to_obj: follows")) << g_script_log;
    }
    // Counts entries and not pieces: the outer bag and the stack of stones are both still there
    // after the refusals.
    EXPECT_EQ(guard->inventory.count, 2);
    run_as(obj_dude, "push " + h(guard) + "\npush " + h(obj_dude) + "\nmove_obj_inven_to_obj");
    EXPECT_EQ(guard->inventory.count, 0);
    EXPECT_EQ(first->owner, obj_dude);
    EXPECT_EQ(bag->owner, obj_dude);
}

TEST_F(InventoryOpcodes, WieldingArmourReplacesTheWornValuesOnlyForThePlayer) {
    armour_values(kIxPidArmour, 2, "armour");
    armour_values(kPidPlate, 7, "plate");
    // The player's bonus before any armour; each later comparison starts from it and not from the
    // previous state, so values left over from an earlier armour would show.
    const std::vector<int> bare = armour_bonus(obj_dude);
    Object* old_armour = held_by(obj_dude, kIxPidArmour);
    Object* armour = held_by(obj_dude, kPidPlate);
    Object* knife = held_by(obj_dude, kIxPidKnife);
    const std::string d = h(obj_dude);
    run_as(obj_dude, "push " + d + "\npush " + h(old_armour) + "\nwield_obj_critter");
    EXPECT_NE(old_armour->flags & kObjectWorn, 0u);
    EXPECT_EQ(armour_bonus(obj_dude), plus_armour(bare, 2));
    run_as(obj_dude, "push " + d + "\npush " + h(knife) + "\nwield_obj_critter");
    // Either hand will do, since the test does not fix which one is active.
    EXPECT_NE(knife->flags & (kObjectInLeftHand | kObjectInRightHand), 0u);
    EXPECT_EQ(armour_bonus(obj_dude), plus_armour(bare, 2)) << "a weapon leaves the armour's values";
    run_as(obj_dude, "push " + d + "\npush " + h(armour) + "\nwield_obj_critter");
    EXPECT_NE(armour->flags & kObjectWorn, 0u);
    EXPECT_EQ(old_armour->flags & kObjectWorn, 0u);
    // The armour class bonus has to be 7 above the bare value. Were the old armour's 2 not taken
    // off, it would be 9.
    EXPECT_EQ(armour_bonus(obj_dude), plus_armour(bare, 7)) << "the old armour's values give way to the new";
    // Another critter's armour gets its values from wielding itself: the
    // opcode must not add them a second time.
    const std::vector<int> guard_bare = armour_bonus(guard);
    Object* guard_armour = held_by(guard, kPidPlate);
    run_as(obj_dude, "push " + h(guard) + "\npush " + h(guard_armour) + "\nwield_obj_critter");
    EXPECT_NE(guard_armour->flags & kObjectWorn, 0u);
    // Adding the values twice would raise the armour class by 14 and not by 7.
    EXPECT_EQ(armour_bonus(guard), plus_armour(guard_bare, 7));
    g_script_log.clear();
    // The knife stands where the critter belongs, so the opcode reports it.
    run_as(obj_dude, "push " + h(knife) + "\npush " + h(armour) + "\nwield_obj_critter");
    EXPECT_TRUE(logged("follows\n Only works for critters!  ERROR ERROR ERROR!")) << g_script_log;
}

// ---- Animation and sound

TEST_F(AnimationOpcodes, AnimTurnsOnlyToTheSixRotationsAndRefusesOtherCodes) {
    const std::string g = h(guard);
    const struct {
        // The order of the cases matters: the first turns the guard to 5, 6 and -1 must leave it
        // there, and 2 shows that a valid turn still works afterwards.
        int32_t parameter;
        int rotation;
    } turns[] = {{5, 5}, {6, 5}, {-1, 5}, {2, 2}};
    for (const auto& t : turns) {
        // With the code 1000 the third argument is a rotation from 0 to 5 and no animation is
        // named.
        run_as(guard, "push " + g + "\npush 1000\npush " + std::to_string(t.parameter) + "\nanim");
        EXPECT_EQ(guard->rotation, t.rotation) << t.parameter;
    }
    // One code is too high and one too low. Both have to be refused before anything is registered,
    // which is why the guard must not be busy.
    for (const char* code : {"65", "-5"}) {
        g_script_log.clear();
        run_as(guard, "push " + g + "\npush " + code + "\npush 0\nanim");
        EXPECT_TRUE(logged("\nScript Error: t.int: op_anim: anim out of range")) << code;
        EXPECT_EQ(anim_busy(guard), 0) << code;
    }
}

TEST_F(AnimationOpcodes, TheViolenceRuleTurnsViolentDeathsIntoThePlainFall) {
    const struct {
        int level;
        int animation;
        // Of the four cases only 55 at level 3 ends as itself. The same 55 at level 2 ends as 48,
        // and so do 57 and 20 even at level 3.
        int lying;  // the art's animation once the sequence ended
    } cases[] = {{3, 55, 55}, {2, 55, 48}, {3, 57, 48}, {3, 20, 48}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.animation));
        config_set_int(&game_config, "preferences", "violence_level", c.level);
        // The previous case left the guard's art lying down, so the standing art is put back
        // first.
        guard->fid = kWorldFidCritter;
        run_as(guard, "push " + h(guard) + "\npush " + std::to_string(c.animation) + "\npush 0\nanim");
        frames_until_idle(guard);
        EXPECT_EQ(animation_of(guard), c.lying);
    }
}

TEST_F(AnimationOpcodes, ReverseGetUpsKnockDownAndAForwardPlayStandsUp) {
    const std::string g = h(guard);
    // The last argument 1 plays the animation in reverse. Reversed, 36 leaves the guard lying in
    // 49 and 37 leaves it in 48.
    run_as(guard, "push " + g + "\npush 36\npush 1\nanim");
    frames_until_idle(guard);
    EXPECT_EQ(animation_of(guard), 49);
    EXPECT_NE(guard->data.critter.combat.damage_flags & kDamageKnockedDown, 0u);
    run_as(guard, "push " + g + "\npush 37\npush 1\nanim");
    frames_until_idle(guard);
    EXPECT_EQ(animation_of(guard), 48);
    // Starts from the guard lying down, so the cleared flag shows that a forward play of 0 brings
    // it back up.
    run_as(guard, "push " + g + "\npush 0\npush 0\nanim");
    frames_until_idle(guard);
    EXPECT_EQ(guard->data.critter.combat.damage_flags & kDamageKnockedDown, 0u);
}

TEST_F(AnimationOpcodes, InCombatOnlyTheFourExemptOpcodesAct) {
    const std::string g = h(guard);
    combat_state |= kCombatStateRunning;
    // A capital G marks the place of the guard's handle, which is not known until the test runs.
    // Opcode names are in lower case, so no other letter is hit.
    const char* idle[] = {
        "push 0\nanimate_stand_obj",
        "push 1\npush 1\nreg_anim_func\npush " "G" "\npush 20\npush 0\nreg_anim_animate\npush 3\npush 0\nreg_anim_func",
        "push G\npush 20000\npush 0\nanimate_move_obj_to_tile",
        "push G\npush 20\nreg_anim_animate_forever",
    };
    for (std::string body : idle) {
        // The search starts from the beginning each time, so the handle's text must not contain a
        // G itself or the loop would not end.
        for (size_t at = body.find('G'); at != std::string::npos; at = body.find('G')) body.replace(at, 1, g);
        SCOPED_TRACE(body);
        Program* p = run_as(guard, body);
        // Being ignored in combat is no error: the opcodes take their arguments and the script
        // runs to its end.
        EXPECT_FALSE(p->failed) << g_script_log;
        EXPECT_EQ(anim_busy(guard), 0);
    }
    run_as(guard, "push " + g + "\npush 20\npush 0\nanim");
    // anim_busy gives -1 for a busy object and 0 for an idle one.
    EXPECT_EQ(anim_busy(guard), -1) << "anim still plays";
    EXPECT_EQ(result(run_as(guard, "push " + g + "\nanim_busy")), -1);
    EXPECT_EQ(result(run_as(guard, "push " + g + "\npush 20\nanim_action_frame")), 2);
    // Combat ends here so that the stand below is tried under the normal rule, after the animation
    // still playing has run out.
    combat_state = 0;
    frames_until_idle(guard);
    // Out of combat the same stand plays.
    run_as(guard, "push 0\nanimate_stand_obj");
    EXPECT_EQ(anim_busy(guard), 0) << "a lone stand does not count as busy";
    g_script_log.clear();
    // The last argument false runs the program without a script record, so the opcode cannot find
    // out whose script it is.
    run_as(guard, "push 0\nanimate_stand_obj", false);
    EXPECT_TRUE(logged("op_animate_stand_obj: can't match program to sid")) << g_script_log;
}

// A script error between reg_anim_func's begin and its end ends the run with
// the registration open; the run's end gives it up, so that the next
// registration, a script's or the engine's (the player's walk), opens.
TEST_F(AnimationOpcodes, ARunThatFailsWhileRegisteringGivesItsRegistrationUp) {
    // The scripts are built from these pieces: reg_anim_func with 1 opens a registration and with
    // 3 closes it. The failing script contains the closing piece too but stops before reaching it.
    const std::string begin = "push 1\npush 1\nreg_anim_func\n";
    const std::string step = "push " + h(guard) + "\npush 20\npush 0\nreg_anim_animate\n";
    // A name where the object goes: the opcode's argument error.
    const std::string bad_step = "push \"guard\"\npush 20\npush 0\nreg_anim_animate\n";
    const std::string end = "push 3\npush 0\nreg_anim_func\n";
    Program* failed = run_as(guard, begin + step + bad_step + end);
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->failed) << g_script_log;
    // Used as a probe: the call gives -1 when no registration is open and 0 when one is.
    EXPECT_EQ(anim_set_uninterruptible(1), -1) << "nothing is being registered";
    EXPECT_EQ(anim_busy(guard), 0) << "the step registered before the error does not play";
    Program* next = run_as(guard, begin + step + end);
    EXPECT_FALSE(next->failed) << g_script_log;
    EXPECT_EQ(anim_busy(guard), -1) << "the next registration plays";
    frames_until_idle(guard);
    // A run that fails while another program's registration is open leaves
    // that one alone.
    EXPECT_EQ(result(run_as(guard, begin + "push 7")), 7);
    // A second program fails without having opened anything itself.
    EXPECT_TRUE(run_as(guard, bad_step)->failed);
    EXPECT_EQ(anim_set_uninterruptible(1), 0) << "the first program's registration is still open";
    // No script closes the open registration, so the test does it before letting the frames run.
    EXPECT_EQ(anim_end(), 0);
    frames_until_idle(guard);
}

TEST_F(AnimationOpcodes, NameBuildersCopyTheirNamesIntoTheProgram) {
    // Item and interface sounds follow the same naming rule, so the same word has to give the same
    // name.
    EXPECT_EQ(text_result(run_as(guard, "push \"bell\"\nsfx_build_item_name")),
              text_result(run_as(guard, "push \"bell\"\nsfx_build_interface_name")));
    // The word is turned into upper case and set between a prefix and a closing 1.
    EXPECT_EQ(text_result(run_as(guard, "push \"wind\"\nsfx_build_ambient_name")), "A  WIND1");
    EXPECT_EQ(text_result(run_as(guard, "push 1\npush 0\npush \"door\"\nsfx_build_scenery_name")), "SPODOOR1");
    // Argument 0, the last push, has to be the name, and here it is the number 3.
    Program* p = run_as(guard, "push 1\npush 2\npush 3\nsfx_build_scenery_name");
    EXPECT_TRUE(p->failed);
    EXPECT_TRUE(logged("script error: t.int: invalid arg 0 to sfx_build_scenery_name")) << g_script_log;
    // Counted from the last push, the 5 is argument 1, where the sound's name belongs.
    p = run_as(guard, "push " + h(guard) + "\npush 5\npush 0\nreg_anim_play_sfx");
    EXPECT_TRUE(p->failed);
    EXPECT_TRUE(logged("script error: t.int: invalid arg 1 to reg_anim_play_sfx")) << g_script_log;
}

// ---- Critters, combat and the party

TEST_F(CritterOpcodes, AttackPostsARequestThatAppliesTheFlagsOnlyWhenTheyAgree) {
    const struct {
        int aflags;
        int dflags;
        // The flags are applied only if both numbers are equal: 3 and 3 give 1, 3 and 4 give 0.
        int apply;
    } cases[] = {{3, 3, 1}, {3, 4, 0}};
    for (const auto& c : cases) {
        scripts_clear_requests();
        // Eight arguments with the target first. The 5, 1 and 9 come back below as accuracy bonus,
        // least damage and greatest damage.
        const std::string body = "push " + h(obj_dude) + "\npush 0\npush 0\npush 5\npush 1\npush 9\npush " +
                                 std::to_string(c.aflags) + "\npush " + std::to_string(c.dflags) + "\n";
        for (const char* op : {"attack", "attack_alias"}) {
            SCOPED_TRACE(op);
            Program* p = run_as(guard, body + op);
            EXPECT_FALSE(p->failed) << g_script_log;
            // The program is marked busy during the opcode at most; a mark left behind would be
            // seen here.
            EXPECT_EQ(p->flags & kIntextraBusy, 0);
            CombatRequest r{};
            ASSERT_EQ(scr_pending_combat_request(&r), 1);
            EXPECT_EQ(r.attacker, guard);
            EXPECT_EQ(r.defender, obj_dude);
            EXPECT_EQ(r.accuracy_bonus, 5);
            EXPECT_EQ(r.min_damage, 1);
            EXPECT_EQ(r.max_damage, 9);
            EXPECT_EQ(r.apply_flags, c.apply);
            // The defender's flags have a meaning in the request only when they are to be applied,
            // so they are not checked otherwise.
            if (c.apply == 1) {
                EXPECT_EQ(r.defender_flags, 3);
            }
        }
    }
    // attack_setup of a critter on itself asks for the plain attack.
    scripts_clear_requests();
    // Run as the player, so the guard as attacker shows that attack_setup takes the attacker from
    // its arguments and not from the script's own object.
    run_as(obj_dude, "push " + h(guard) + "\npush " + h(guard) + "\nattack_setup");
    CombatRequest r{};
    ASSERT_EQ(scr_pending_combat_request(&r), 1);
    EXPECT_EQ(r.attacker, guard);
    EXPECT_EQ(r.apply_flags, 0);
    // The greatest int, which means that the plain attack sets no upper limit to the damage.
    EXPECT_EQ(r.max_damage, 2147483647);
}

TEST_F(CritterOpcodes, AttackRefusesAfraidOrInactiveTargetsAndInCombatJoinsOnce) {
    // Holds the seven arguments after the target and the opcode itself, so the calls below differ
    // just in whom they attack.
    const std::string attack_on = "\npush 0\npush 0\npush 0\npush 1\npush 2\npush 0\npush 0\nattack";
    obj_dude->data.critter.combat.combat_flags |= kCombatFleeing;
    Program* p = run_as(guard, "push " + h(obj_dude) + attack_on + "\npush 77");
    EXPECT_EQ(result(p), 77) << "the script runs on";
    EXPECT_TRUE(logged("\n   But target is AFRAID")) << g_script_log;
    CombatRequest r{};
    EXPECT_EQ(scr_pending_combat_request(&r), 0);
    // Removes the fleeing flag, so that the next refusal can come only from the target being
    // hidden.
    obj_dude->data.critter.combat.combat_flags = 0;
    obj_dude->flags |= kObjectHidden;
    run_as(guard, "push " + h(obj_dude) + attack_on);
    EXPECT_TRUE(logged("\n   But target is already dead or invisible")) << g_script_log;
    obj_dude->flags &= ~static_cast<uint32_t>(kObjectHidden);
    // In a conversation attack asks for nothing and the script runs on;
    // attack_setup, which has no such test, still asks.
    gdialog_state.active = 1;
    p = run_as(guard, "push " + h(obj_dude) + attack_on + "\npush 77");
    EXPECT_EQ(result(p), 77);
    EXPECT_EQ(p->flags & kIntextraBusy, 0);
    EXPECT_EQ(scr_pending_combat_request(&r), 0);
    // The target is the same player whom attack has just left alone, so the difference lies in the
    // opcode.
    run_as(guard, "push " + h(guard) + "\npush " + h(obj_dude) + "\nattack_setup");
    EXPECT_EQ(scr_pending_combat_request(&r), 1);
    gdialog_state.active = 0;
    // The request attack_setup posted has to go, because the combat part below expects none to be
    // pending.
    scripts_clear_requests();

    Object* rat = critter_at(kIxPidRat, kIxGuardTile + 2);
    combat_state |= kCombatStateRunning;
    // In combat attack posts no request. It marks the guard as joining and notes the target in
    // who_hit_me, and the second call, on the rat, must not replace that target.
    run_as(guard, "push " + h(obj_dude) + attack_on);
    run_as(guard, "push " + h(rat) + attack_on);
    EXPECT_EQ(scr_pending_combat_request(&r), 0);
    EXPECT_NE(guard->data.critter.combat.combat_flags & kCombatJoin, 0u);
    EXPECT_EQ(guard->data.critter.combat.who_hit_me, obj_handle(obj_dude)) << "the first target stays";
}

TEST_F(CritterOpcodes, KillCritterTypeCyclesDeathsAndStopsAtItsCap) {
    config_set_int(&game_config, "preferences", "violence_level", 3);
    std::vector<Object*> rats;
    for (int i = 0; i < 4; ++i) rats.push_back(critter_at(kIxPidRat, kIxGuardTile + 400 + 2 * i));
    run_as(obj_dude, "push " + std::to_string(kIxPidRat) + "\npush 1\nkill_critter_type");
    // Style 1 does not give one death to all: the rats get 62, 51, 52 and 53 in the order in which
    // they were created.
    const int expected[] = {62, 51, 52, 53};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(critter_check_dead(rats[i])) << i;
        EXPECT_EQ(animation_of(rats[i]), expected[i]) << i;
    }
    // The guard has another pid and must survive.
    EXPECT_FALSE(critter_check_dead(guard));
    // The opcode also stamps the map's last visit with the current game time.
    EXPECT_EQ(map_header.last_visit_time, game_clock_ticks());

    rats.clear();
    // More critters than the opcode will kill in one call, so the run has to end at the cap with
    // some of them alive.
    for (int i = 0; i < 205; ++i) rats.push_back(critter_at(kIxPidGuard, 1000 + 2 * i));
    g_script_log.clear();
    Program* p = run_as(obj_dude, "push " + std::to_string(kIxPidGuard) + "\npush 2\nkill_critter_type");
    // Giving up at the cap must clear the busy mark as well as a normal end does.
    EXPECT_EQ(p->flags & kIntextraBusy, 0);
    EXPECT_TRUE(logged("op_kill_critter_type: follows\n Infinite loop destroying critters!")) << g_script_log;
    int dead = 0;
    for (Object* rat : rats) dead += critter_check_dead(rat) ? 1 : 0;
    // Of the 205 placed here, 201 are dead when the opcode stops and 4 are left.
    EXPECT_EQ(dead, 201);
}

TEST_F(CritterOpcodes, KillingItsOwnCritterEndsTheScriptAndStyleZeroDestroys) {
    Program* p = run_as(guard, "push " + h(guard) + "\npush 62\nkill_critter");
    EXPECT_TRUE(critter_check_dead(guard));
    // Both bits are masked and compared with one value, so this checks that the script is halted
    // and also no longer busy.
    EXPECT_EQ(p->flags & (kIntextraBusy | kIntextraHalted), kIntextraHalted);
    Object* rat = critter_at(kIxPidRat, kIxGuardTile + 2);
    p = run_as(guard, "push " + h(rat) + "\npush 62\nkill_critter");
    EXPECT_TRUE(critter_check_dead(rat));
    EXPECT_EQ(p->flags & (kIntextraBusy | kIntextraHalted), 0) << "another critter's death ends nothing";

    // Handles are kept here and not pointers, because style 0 destroys the objects and a pointer
    // could not be used afterwards.
    const int32_t first = obj_handle(critter_at(kIxPidRat, kIxGuardTile + 4));
    const int32_t second = obj_handle(critter_at(kIxPidRat, kIxGuardTile + 6));
    run_as(obj_dude, "push " + std::to_string(kIxPidRat) + "\npush 0\nkill_critter_type");
    EXPECT_EQ(obj_from_handle(first), nullptr);
    EXPECT_EQ(obj_from_handle(second), nullptr);
    EXPECT_NE(obj_from_handle(obj_handle(rat)), nullptr) << "the dead one is passed over";

    obj_dude->data.critter.hp = 5;
    // The opcode's result is 0 although it healed; the effect shows in the hit points, which go
    // from 5 to 8.
    EXPECT_EQ(result(run_as(obj_dude, "push " + h(obj_dude) + "\npush 3\ncritter_heal")), 0);
    EXPECT_EQ(obj_dude->data.critter.hp, 8);
    g_script_log.clear();
    EXPECT_EQ(result(run_as(obj_dude, "push 0\npush 3\ncritter_heal")), 0);
    EXPECT_TRUE(logged("op_critter_heal: obj is NULL")) << g_script_log;
}

TEST_F(CritterOpcodes, CritterDamageChecksItsArgumentsBeforeTheBusyMarkAndHaltsOnItsOwnCritter) {
    // The damage type is a float, so the opcode fails on its arguments. If the busy mark were set
    // before that check, nothing would take it off again.
    Program* p = run_as(guard, "push " + h(guard) + "\npush 3\npush 1.5\ncritter_damage");
    EXPECT_TRUE(p->failed);
    EXPECT_EQ(p->flags & kIntextraBusy, 0) << "the program stays callable";
    g_script_log.clear();
    // Without a script record the program has no critter of its own, so it is not halted even
    // though the guard is the one hurt.
    p = run_as(guard, "push " + h(guard) + "\npush 3\npush 0\ncritter_damage", false);
    EXPECT_EQ(p->flags & (kIntextraBusy | kIntextraHalted), 0);
    g_script_log.clear();
    Object* stone = item_at(kIxPidStone, kIxGuardTile + 2);
    run_as(guard, "push " + h(stone) + "\npush 3\npush 0\ncritter_damage");
    EXPECT_TRUE(logged("follows\n Can't call on non-critters!")) << g_script_log;
    const int hp = guard->data.critter.hp;
    // The 3 points of the call without a record are already missing here; the wrong argument and
    // the stone cost the guard nothing.
    EXPECT_EQ(hp, 7) << "the call without a record hurt it too";
    p = run_as(guard, "push " + h(guard) + "\npush 1\npush 768\ncritter_damage");
    EXPECT_EQ(guard->data.critter.hp, hp - 1) << "one point, past the armour";
    // The contrast to the call without a record: here the script belongs to the guard, so hurting
    // it halts the program.
    EXPECT_NE(p->flags & kIntextraHalted, 0) << "it hurt its own critter";
    EXPECT_EQ(p->flags & kIntextraBusy, 0);
}

// The largest damage of each type knocks a critter back no farther than
// the grid's edge: the walk stops at the first step that stays put (it
// once walked on against the edge for hundreds of millions of steps). A
// critter on the edge, knocked outward (damage at its own tile knocks it in
// direction 2), falls where it lies: no move is registered for it.
TEST_F(CritterOpcodes, CritterDamageOfTheLargestAmountEndsAtOnce) {
    // Type 4 knocks nothing back; 49 is no type and counts as type 0.
    int place = 0;
    for (int type : {0, 1, 2, 3, 5, 6, 49}) {
        SCOPED_TRACE(type);
        // Each type starts two tiles further on, so a critter left dead by one case does not share
        // its starting point with the next.
        int edge = kIxGuardTile + 2 + 2 * place++;
        // Walks in direction 2 until a step returns the tile it started from, which is how
        // tile_step_in_direction shows that the edge is reached.
        for (int next = tile_step_in_direction(edge, 2, 1); next != edge; next = tile_step_in_direction(edge, 2, 1)) {
            edge = next;
        }
        Object* rat = critter_at(kIxPidRat, edge);
        run_as(obj_dude, "push " + h(rat) + "\npush 2147483647\npush " + std::to_string(type) + "\ncritter_damage");
        // No frames are run. The test reads the registered steps directly, so it sees what was
        // planned for the rat before anything plays.
        bool fall = false;
        for (int i = 0; i < kAnimSequenceCount; ++i) {
            const AnimSequence* seq = anim_sequence(i);
            // Slots with this start value are passed over, so their steps are not taken for the
            // rat's.
            if (seq->started == -1000) continue;
            for (int n = 0; n < seq->count; ++n) {
                const AnimStep& step = seq->steps[n];
                if (step.object != rat) continue;
                // Either kind of straight move would mean a knockback was registered although
                // there is no tile to go to.
                EXPECT_NE(step.kind, kAnimStepMoveStraight);
                EXPECT_NE(step.kind, kAnimStepMoveStraightOnce);
                fall = fall || step.kind == kAnimStepAnimate;
            }
        }
        EXPECT_TRUE(fall) << "it falls in place";
        // Drops the registered sequences, so the next type's search does not meet them.
        anim_stop_all();
        EXPECT_TRUE(critter_check_dead(rat));
        EXPECT_EQ(rat->tile, edge);
    }
}

TEST_F(CritterOpcodes, StateInjuriesAndRadiation) {
    const std::string g = h(guard);
    EXPECT_EQ(result(run_as(guard, "push " + g + "\ncritter_state")), 0);
    // The bits add up to 0x51. Bit 0x1 is no injury and is dropped, which leaves 0x50.
    run_as(guard, "push " + g + "\npush " + std::to_string(0x10 | 0x40 | 0x1) + "\ncritter_injure");
    EXPECT_EQ(guard->data.critter.combat.damage_flags, 0x50u) << "only the injury bits";
    EXPECT_EQ(result(run_as(guard, "push " + g + "\ncritter_state")), 0x50);
    // With 0x800000 set the call heals the named injuries instead: 0x50 without 0x10 leaves 0x40.
    run_as(guard, "push " + g + "\npush " + std::to_string(0x800000 | 0x10) + "\ncritter_injure");
    EXPECT_EQ(guard->data.critter.combat.damage_flags, 0x40u);
    // Replaces the animation in bits 16 to 23 of the art number with 48, a lying pose. The state
    // then gains 0x2, so 0x40 becomes 0x42.
    guard->fid = (guard->fid & ~0xFF0000) | (48 << 16);
    EXPECT_EQ(result(run_as(guard, "push " + g + "\ncritter_state")), 0x42);
    guard->data.critter.combat.damage_flags |= kDamageDead;
    // Death outranks the rest: the injury 0x40 is still set, yet the answer is a plain 1.
    EXPECT_EQ(result(run_as(guard, "push " + g + "\ncritter_state")), 1);

    const std::string d = h(obj_dude);
    obj_dude->data.critter.radiation = 10;
    run_as(obj_dude, "push " + d + "\npush -5\nradiation_dec");
    EXPECT_EQ(obj_dude->data.critter.radiation, 10) << "a negative amount raises nothing";
    run_as(obj_dude, "push " + d + "\npush 3\nradiation_dec");
    EXPECT_EQ(obj_dude->data.critter.radiation, 7);
    obj_dude->data.critter.radiation = -4;
    run_as(obj_dude, "push " + d + "\npush 3\nradiation_dec");
    // Radiation below zero is brought up to 0; a plain subtraction would have given -7.
    EXPECT_EQ(obj_dude->data.critter.radiation, 0);
}

TEST_F(CritterOpcodes, FleeingAndLeavingCombat) {
    const std::string g = h(guard);
    run_as(guard, "push " + g + "\npush 1\ncritter_set_flee_state");
    // Flag and query are checked in both directions, so neither answer can be just a default.
    EXPECT_EQ(result(run_as(guard, "push " + g + "\ncritter_is_fleeing")), 1);
    run_as(guard, "push " + g + "\npush 0\ncritter_set_flee_state");
    EXPECT_EQ(result(run_as(guard, "push " + g + "\ncritter_is_fleeing")), 0);

    // The opcode takes no argument and acts on the critter whose script runs, here the guard.
    run_as(guard, "leave_combat");
    EXPECT_EQ(game_loop_exit, 0) << "outside combat nothing happens";
    EXPECT_EQ(guard->data.critter.combat.combat_flags & kCombatDisengaged, 0u);
    combat_state |= kCombatStateRunning;
    // Gives the guard somebody to forget, so that the cleared handle below is a real change.
    guard->data.critter.combat.who_hit_me = obj_handle(obj_dude);
    EXPECT_EQ(result(run_as(guard, "combat_is_active")), 1);
    run_as(guard, "leave_combat");
    // Leaving ends the game loop's current turn through this global, forgets who hit the guard and
    // marks it as disengaged.
    EXPECT_EQ(game_loop_exit, 1);
    EXPECT_EQ(guard->data.critter.combat.who_hit_me, kObjectHandleNone);
    EXPECT_NE(guard->data.critter.combat.combat_flags & kCombatDisengaged, 0u);
}

}  // namespace
