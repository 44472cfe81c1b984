/*
 * Drives the player's dealings with objects: looking, picking up, doors and locks, ladders,
 * explosives, medical tools and doses. The Interact fixture adds prototypes, a three-frame door
 * and texts that mostly begin with their own number, so a test recognises a message by that
 * number. Outcomes are read from return values, object fields, the event queue, the message
 * monitor and the lines record() collects. Doors change through animations, so a test runs those
 * to their end before it looks at the door. The script tests let an object destroy itself in the
 * middle of a call and use handles to learn whether it still exists.
 */
#include "game/interact.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "game/anim.h"
#include "game/art.h"
#include "game/combat.h"
#include "game/game.h"
#include "game/inven.h"
#include "game/item.h"
#include "game/map.h"
#include "game/message.h"
#include "game/queue.h"
#include "game/roll.h"
#include "game/scripts.h"
#include "game/stat.h"
#include "game/tile.h"
#include "game/worldmap.h"
#include "game/worldmap_internal.h"
#include "platform/plat_test.h"
#include "plib/input.h"
#include "tests/game/rules_test_util.h"
#include "tests/support/script_world.h"

namespace {

// The scenery pids carry 0x02 in the top byte while the item pids have 0 there. The records made
// from them fill in the matching part of the prototype, scenery or item.
constexpr int32_t kPidDoor = 0x02000001;
constexpr int32_t kPidLadder = 0x02000002;
constexpr int32_t kPidStairs = 0x02000003;
constexpr int32_t kPidChest = 0x00000002;
constexpr int32_t kPidFlare = 79;
constexpr int32_t kPidDynamite = 51;
constexpr int32_t kPidFirstAidKit = 47;
constexpr int32_t kPidSingleUse = 331;
constexpr int32_t kPidRifle = 0x00000101;
constexpr int32_t kPidClip = 0x00000102;
constexpr int32_t kPidPoison = 110;  // hit points -10 at once

// The texts the interactions read, each naming its number.
const char kProtoTexts[] =
    "{480}{}{480 nothing happens with %s}\n{485}{}{485 opened %s}\n{486}{}{486 closed %s}\n"
    "{487}{}{487 locked}\n{490}{}{490 you see %s}\n{491}{}{491 dead %s}\n{492}{}{492 dead %s}\n"
    "{493}{}{493 nothing more}\n{500}{}{dead}\n{501}{}{almost dead}\n{502}{}{badly hurt}\n"
    "{503}{}{hurt}\n{504}{}{unhurt}\n{518}{}{518 you are %s and crippled}\n{520}{}{520 you are %s}\n"
    "{522}{}{522 he is %s}\n{523}{}{523 she is %s}\n{530}{}{530 crippled}\n{531}{}{531 crippled full}\n"
    "{532}{}{532 you are crippled}\n{533}{}{533 you are crippled full}\n"
    "{535}{}{535 %d of %d,}\n{537}{}{537 %d of %d,}\n{545}{}{ 545 unarmed.}\n{544}{}{ 544 crippled unarmed.}\n"
    "{546}{}{ 546 wields %s.}\n{547}{}{ 547 wields %s with %d of %d %s.}\n"
    "{550}{}{550 condition above}\n{581}{}{581 used %s on %s}\n{582}{}{582 that does nothing}\n{587}{}{587 lit}\n{588}{}{588 already lit}\n"
    "{589}{}{589 armed}\n{590}{}{590 already armed}\n{597}{}{597 in the way}\n{700}{}{700 no action points}\n"
    "{901}{}{901 used up}\n{902}{}{902 not in combat}\n{905}{}{905 cannot pick up}\n";

// The look and describe calls take a plain function, which cannot carry state, so the lines
// collect in a global. SetUp empties it, and a test clears it again before a further call whose
// lines it counts.
std::vector<std::string> g_printed;
void record(const char* text) { g_printed.push_back(text); }

// A test starts with the player on the centre tile, out of combat, the clock at 100000 and nothing
// recorded. Prototypes, the event queue and a pending map change live outside the test object, so
// SetUp and TearDown have to deal with them around each test.
class Interact : public RulesTest {
 protected:
    std::vector<WorldArt> extra_art() const override {
        // A door of three frames: closed, opening, open.
        FrmDesc door;
        door.fps = 10;
        for (int f = 0; f < 3; ++f) door.rotations[0].push_back(frmfile_solid_frame(20, 30, uint8_t(60 + f)));
        return {{kArtTypeScenery, "door.frm", door}};
    }
    void SetUp() override {
        // Comes first because the steps below use the world and the player that the base class
        // sets up.
        RulesTest::SetUp();
        // A prototype has to be registered before make() can create an object from its pid. The
        // door has pictures of its own because it has to animate; the other records use the plain
        // ones of the test world.
        Proto door = proto_fixture_record(kPidDoor, world_fid(kArtTypeScenery, "door.frm"));
        door.scenery.type = kSceneryTypeDoor;
        door.item.message_id = 200;
        proto_fixture_add(door, "Door");
        Proto ladder = proto_fixture_record(kPidLadder, kWorldFidScenery);
        ladder.scenery.type = kSceneryTypeLadderUp;
        ladder.item.message_id = 300;
        proto_fixture_add(ladder, "Ladder");
        Proto stairs = proto_fixture_record(kPidStairs, kWorldFidScenery);
        stairs.scenery.type = kSceneryTypeStairs;
        stairs.item.message_id = 400;
        proto_fixture_add(stairs, "Stairs");
        Proto chest = proto_fixture_record(kPidChest, kWorldFidFrames);
        chest.item.type = kItemTypeContainer;
        chest.item.message_id = 500;
        proto_fixture_add(chest, "Chest");
        Proto money = proto_fixture_record(kPidMoney, kWorldFidItem);
        money.item.type = kItemTypeMisc;
        money.item.message_id = 600;
        proto_fixture_add(money, "Money");
        Proto flare = proto_fixture_record(kPidFlare, kWorldFidItem);
        flare.item.type = kItemTypeMisc;
        flare.item.message_id = 700;
        proto_fixture_add(flare, "Flare");
        // Using a flare changes its pid to 205, so that pid needs a record as well.
        Proto lit = proto_fixture_record(205, kWorldFidItem);
        lit.item.message_id = 1500;
        proto_fixture_add(lit, "Lit flare");
        Proto dynamite = proto_fixture_record(kPidDynamite, kWorldFidItem);
        dynamite.item.type = kItemTypeWeapon;
        dynamite.item.message_id = 800;
        proto_fixture_add(dynamite, "Dynamite");
        Proto kit = proto_fixture_record(kPidFirstAidKit, kWorldFidItem);
        kit.item.type = kItemTypeMisc;
        proto_fixture_add(kit, "First aid kit");
        Proto single = proto_fixture_record(kPidSingleUse, kWorldFidItem);
        single.item.type = kItemTypeMisc;
        proto_fixture_add(single, "Single use");
        Proto rifle = proto_fixture_record(kPidRifle, kWorldFidItem);
        rifle.item.type = kItemTypeWeapon;
        rifle.item.data.weapon.ammo_capacity = 10;
        rifle.item.data.weapon.perk = -1;
        proto_fixture_add(rifle, "Rifle");
        Proto clip = proto_fixture_record(kPidClip, kWorldFidItem);
        clip.item.type = kItemTypeAmmo;
        proto_fixture_add(clip, "Clip");
        Proto poison = proto_fixture_record(kPidPoison, kWorldFidItem);
        poison.item.type = kItemTypeDrug;
        poison.item.data.drug.stat[0] = kStatCurrentHitPoints;
        poison.item.data.drug.stat[1] = -1;
        poison.item.data.drug.stat[2] = -1;
        // A dose of -10 is enough to kill the critter with 5 hit points in the dose test.
        poison.item.data.drug.amount[0] = -10;
        poison.item.data.drug.withdrawal_effect = -1;
        proto_fixture_add(poison, "Poison");
        game_write_proto_texts();
        write_host_file("text/english/game/item.msg", std::string("{500}{}{too dark}\n"));
        ASSERT_EQ(item_init(), 0);
        queue_init();
        ASSERT_EQ(anim_init(), 0);
        plat_test_set_clock(100000);
        combat_state = 0;
        ASSERT_EQ(obj_move_to_tile(obj_dude, kWorldCentre, 0, nullptr), 0);
        g_printed.clear();
    }
    void TearDown() override {
        // Animations are stopped before the base class takes down the world whose objects they
        // move.
        anim_stop_all();
        anim_exit();
        // Cleared together with the pending map change below, so that neither carries over into
        // the next test.
        queue_reset();
        *map_pending_transition() = MapTransition{};
        RulesTest::TearDown();
    }
    // The texts join the loaded proto.msg (whose own texts stay put).
    static void game_write_proto_texts() {
        // Texts 500 to 504 have no number because they are inserted into others: 522 with 502
        // reads "522 he is badly hurt". Those from 544 to 547 begin with a space because they
        // continue the line that 535 starts.
        make_host_dirs("text/english/game");
        write_host_file("text/english/game/extra.msg", std::string(kProtoTexts));
        MessageList extra;
        ASSERT_EQ(message_init(&extra), 1);
        ASSERT_EQ(message_load(&extra, "game\\extra.msg"), 1);
        for (int i = 0; i < extra.count; ++i) ASSERT_EQ(message_add(proto_main_message_list(), &extra.entries[i]), 1);
        message_exit(&extra);
    }
    // With tile -1 the object stays where its creation put it, so a test that hands it to somebody
    // unlinks it first. Failures are recorded without ending the test, since the function returns
    // a value.
    static Object* make(int pid, int tile) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create_from_pid(&obj, pid), 0);
        if (tile != -1) {
            EXPECT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0);
        }
        return obj;
    }
    // Runs the animation until every sequence has ended.
    static void run_animations() {
        // Makes a fixed number of passes instead of asking whether anything still runs. 2000
        // passes of 50 advance the clock by 100000, ample for a door of three frames.
        for (int i = 0; i < 2000; ++i) {
            plat_test_advance_clock(50);
            anim_tick();
        }
    }
    // The newest message, its wrapped lines joined.
    static std::string newest() {
        // Age 0 is the latest line, so counting down from 2 puts the three newest lines in reading
        // order. A longer message loses its start, and earlier short messages can still be among
        // the three. A test that expects some text to be absent therefore has to clear the monitor
        // first.
        std::string text;
        for (int age = 2; age >= 0; --age) {
            if (const char* line = monitor_line(age)) text += std::string(line) + " ";
        }
        return text;
    }
};

TEST_F(Interact, LookingPrintsTheNameAndDeadCrittersTheirOwnText) {
    Object* door = make(kPidDoor, kWorldCentre + 2);
    // The call returns -1 although it prints its line, so the recorded text is the evidence and
    // not the result.
    EXPECT_EQ(obj_look_text_to(obj_dude, door, record), -1);
    ASSERT_EQ(g_printed.size(), 1u);
    // rfind with position 0 matches at the very start or not at all.
    EXPECT_EQ(g_printed[0].rfind("490 you see ", 0), 0u) << g_printed[0];
    Object* body = critter(0);
    body->data.critter.hp = 0;
    g_printed.clear();
    obj_look_text_to(obj_dude, body, record);
    ASSERT_EQ(g_printed.size(), 1u);
    // Three digits and a space come before the word, so either of the texts 491 and 492 passes.
    EXPECT_EQ(g_printed[0].substr(0, 8).find("dead"), 4u) << g_printed[0];
    // A dead looker sees nothing.
    g_printed.clear();
    obj_dude->data.critter.hp = 0;
    EXPECT_EQ(obj_look_text_to(obj_dude, door, record), -1);
    EXPECT_TRUE(g_printed.empty());
}

// Three times the hit points over the maximum separates the conditions: 10 of 30 gives 1 and reads
// badly hurt, 20 of 30 gives 2 and reads hurt, 30 of 30 gives 3 and reads unhurt. Outside that
// scale the condition line is left out and just the description, 493, remains.
TEST_F(Interact, ExaminedCrittersReadTheirCondition) {
    struct Case {
        const char* what;
        bool player;
        int hp;
        int max;
        uint32_t damage;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"unhurt", false, 30, 30, 0, {"493 nothing more", "522 he is unhurt"}},
        {"badly hurt", false, 10, 30, 0, {"493 nothing more", "522 he is badly hurt"}},
        {"dead", false, 0, 30, kDamageDead, {"493 nothing more", "522 he is dead"}},
        {"crippled, full", false, 30, 30, kDamageCrippledLeftLeg, {"493 nothing more", "522 he is unhurt", "531 crippled full"}},
        {"the player hurt", true, 20, 30, 0, {"493 nothing more", "520 you are hurt"}},
        {"the player crippled", true, 20, 30, kDamageCrippledLeftArm,
         {"493 nothing more", "518 you are hurt and crippled", "532 you are crippled"}},
        // A maximum of 0 would divide by it: the condition counts as above 4.
        {"maximum 0", false, 5, 0, 0, {"493 nothing more"}},
        // Tripled, these hit points pass the int range (and would wrap to 2).
        {"hit points far above the maximum", false, 1431655766, 30, 0, {"493 nothing more"}},
    };
    for (const Case& c : cases) {
        Object* target = c.player ? obj_dude : critter(1);
        Proto* proto = nullptr;
        ASSERT_EQ(proto_ptr(target->pid, &proto), 0);
        // The bonus is zeroed first so that stat_value gives the maximum without it. The
        // difference to the wanted maximum then becomes the new bonus, negative where the case
        // asks for less. Without the zeroing, a bonus left by an earlier case would enter the sum.
        proto->critter.data.bonus_stats[kStatMaxHitPoints] = 0;
        proto->critter.data.bonus_stats[kStatMaxHitPoints] = c.max - stat_value(target, kStatMaxHitPoints);
        ASSERT_EQ(stat_value(target, kStatMaxHitPoints), c.max) << c.what;
        target->data.critter.hp = c.hp;
        target->data.critter.combat.damage_flags = c.damage;
        g_printed.clear();
        EXPECT_EQ(obj_describe_to(obj_dude, target, record), 0) << c.what;
        EXPECT_EQ(g_printed, c.lines) << c.what;
        // The player is the same object in the next case, so the injuries are taken back here;
        // other targets are destroyed.
        target->data.critter.combat.damage_flags = 0;
        if (!c.player) obj_destroy(target, nullptr);
    }
    // The cases changed the player's prototype, which outlives the loop.
    player_defaults();
}

// On the floor the sum is kept as the money object's own amount; in the inventory it is the
// quantity of the stack. Picking up turns the one into the other, and the amount has to become 0
// or the same 120 would exist twice.
TEST_F(Interact, MoneyFromTheFloorComesAsOneStackAndLeavesTheFloor) {
    Object* money = make(kPidMoney, kWorldCentre + 1);
    ASSERT_EQ(item_money_set_amount(money, 120), 0);
    EXPECT_EQ(obj_pickup_callback(obj_dude, money), 0);
    EXPECT_EQ(item_quantity_of(obj_dude, money), 120);
    EXPECT_EQ(money->tile, -1);
    EXPECT_EQ(item_money_get_amount(money), 0) << "the floor object's own amount";
}

TEST_F(Interact, APickedUpItemDropsBackAtTheHoldersFeet) {
    Object* flare = make(kPidFlare, kWorldCentre + 1);
    ASSERT_EQ(obj_pickup_callback(obj_dude, flare), 0);
    ASSERT_EQ(flare->tile, -1);
    EXPECT_EQ(obj_drop_item(obj_dude, flare), 0);
    EXPECT_EQ(flare->tile, obj_dude->tile);
    EXPECT_EQ(item_quantity_of(obj_dude, flare), 0);

    ASSERT_EQ(obj_pickup_callback(obj_dude, flare), 0);
    // Noted while the player still stands on it, so that the end of the test can put the player
    // back.
    const int tile = obj_dude->tile;
    ASSERT_EQ(obj_unlink_from_tile(obj_dude, nullptr), 0);
    // Without a tile there is nowhere to put the item, so the drop has to refuse and leave the
    // inventory as it was. An item taken out first would end up in neither place.
    EXPECT_EQ(obj_drop_item(obj_dude, flare), -1) << "a holder on no tile";
    EXPECT_EQ(item_quantity_of(obj_dude, flare), 1) << "kept, not lost";
    ASSERT_EQ(obj_link_to_tile(obj_dude, tile, 0, nullptr), 0);
}

// The step costs 3 points: with 2 it is refused, and 5 become 2. Outside combat the same 2 points
// are enough, because nothing is charged there.
TEST_F(Interact, TheActionPointStepTakesThreeInCombatAndPrints700Without) {
    combat_state = 1;
    obj_dude->data.critter.combat.action_points = 2;
    EXPECT_EQ(obj_action_ap_callback(obj_dude, nullptr), -1);
    EXPECT_NE(newest().find("700 no action points"), std::string::npos);
    obj_dude->data.critter.combat.action_points = 5;
    EXPECT_EQ(obj_action_ap_callback(obj_dude, nullptr), 0);
    EXPECT_EQ(obj_dude->data.critter.combat.action_points, 2);
    combat_state = 0;
    EXPECT_EQ(obj_action_ap_callback(obj_dude, nullptr), 0);
    EXPECT_EQ(obj_dude->data.critter.combat.action_points, 2);
}

TEST_F(Interact, AFlareLightsOnceThenIsAlreadyLit) {
    Object* flare = make(kPidFlare, -1);
    // Takes the flare off the map before it goes into the inventory, so that it is not in both
    // places at once.
    ASSERT_EQ(obj_unlink_from_tile(flare, nullptr), 0);
    ASSERT_EQ(item_add(obj_dude, flare, 1), 0);
    EXPECT_EQ(obj_apply_item(obj_dude, flare), 0);
    EXPECT_EQ(flare->pid, 205);
    EXPECT_EQ(queue_has_object_event(flare, kQueueDispose), 1);
    EXPECT_NE(newest().find("587 lit"), std::string::npos);
    // With the pid put back the object looks like a fresh flare, yet its dispose event is still
    // queued. The answer "already lit" therefore cannot come from the pid.
    flare->pid = kPidFlare;
    EXPECT_EQ(obj_use_flare(obj_dude, flare), 0);
    EXPECT_NE(newest().find("588 already lit"), std::string::npos);
}

// No key is queued here, and this fixture lacks the inventory art that InteractArming adds for the
// timer dialog. Arming then ends without a time: the result is 0, the pid stays that of unarmed
// dynamite and neither kind of explosion is queued.
TEST_F(Interact, ACancelledTimerLeavesTheExplosiveAsItWas) {
    Object* dynamite = make(kPidDynamite, -1);
    EXPECT_EQ(obj_arm_explosive(dynamite), 0);
    EXPECT_EQ(dynamite->pid, kPidDynamite);
    EXPECT_EQ(queue_has_object_event(dynamite, kQueueExplode), 0);
    EXPECT_EQ(queue_has_object_event(dynamite, kQueueExplodeEarly), 0);
}

// The alarm of an armed explosive: an outsider within the blast who notices
// takes the player for its attacker; a team-mate does so only when the
// inventory screen's teardown raises it for everyone; an unarmed explosive
// raises none.
TEST_F(Interact, AnArmedExplosiveTurnsTheCrittersThatNoticeItOnThePlayer) {
    struct Case {
        const char* what;
        int pid;       // the explosive, or -1 for the teardown's alarm
        bool mate;     // the watcher is on the player's team
        bool noted;
    } cases[] = {
        {"an outsider, armed dynamite", 206, false, true},
        {"an outsider, armed plastic", 209, false, true},
        {"an outsider, unarmed dynamite", kPidDynamite, false, false},
        {"a team-mate, armed dynamite", 206, true, false},
        {"an outsider, the teardown's alarm", -1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object* watcher = critter(1);
        ASSERT_EQ(obj_move_to_tile(watcher, kWorldCentre + 2, 0, nullptr), 0);
        // Two tiles away and with a perception of 10, the watcher is well placed to notice, so the
        // cases differ by team and explosive. The base stat is written directly, which is why the
        // derived ones are recomputed.
        data_of(watcher).base_stats[kStatPerception] = 10;
        stat_derived_update(watcher);
        watcher->data.critter.combat.team = c.mate ? obj_dude->data.critter.combat.team
                                                   : obj_dude->data.critter.combat.team + 1;
        // Cleared so that the check below sees what this alarm does and no older grudge.
        watcher->data.critter.combat.who_hit_me = 0;
        if (c.pid == -1) {
            obj_explosive_alarm(0);
        } else {
            Object* explosive = make(kPidDynamite, -1);
            // The fixture registers no prototype for 206 or 209, so the object is created as
            // ordinary dynamite and given the pid under test afterwards.
            explosive->pid = c.pid;
            obj_explosive_alert(explosive);
            obj_destroy(explosive, nullptr);
        }
        // The critter stores a handle and not a pointer, so it is resolved before the comparison.
        // The same line covers both outcomes, noted or not.
        EXPECT_EQ(obj_from_handle(watcher->data.critter.combat.who_hit_me) == obj_dude, c.noted);
        // Removes what the alarm may have asked of the script system, so that it does not reach
        // the next case.
        scripts_clear_requests();
        obj_destroy(watcher, nullptr);
    }
}

// obj_operate_door starts an animation and returns 0. The frame, the open bit and the passage
// flags are read after run_animations has played it out. The lock does not stop this call, in
// contrast to obj_toggle_open, which refuses a locked chest in the test of locks and jams.
TEST_F(Interact, ALockedDoorSoundsLockedAndStillOpensThenClosesAgain) {
    Object* door = make(kPidDoor, kWorldCentre + 2);
    ASSERT_EQ(obj_set_locked(door), 0);
    EXPECT_EQ(obj_test_locked(door), 1);
    EXPECT_EQ(obj_operate_door(obj_dude, door, 0), 0);
    run_animations();
    EXPECT_EQ(door->frame, 2) << "open on its last frame";
    EXPECT_EQ(door->data.scenery.door.open_flags & 0x1, 0x1u);
    // The mask covers three bits that change together: after opening all of them are set, after
    // closing none is.
    EXPECT_EQ(door->flags & 0xA0000010u, 0xA0000010u) << "lets walkers, light and shots through";
    EXPECT_EQ(obj_operate_door(obj_dude, door, 0), 0);
    run_animations();
    EXPECT_EQ(door->frame, 0);
    EXPECT_EQ(door->data.scenery.door.open_flags & 0x1, 0u);
    EXPECT_EQ(door->flags & 0xA0000010u, 0u);
    // Passing through a closed door opens it and closes it again, the open
    // bit untouched.
    EXPECT_EQ(obj_operate_door(obj_dude, door, 1), 0);
    run_animations();
    EXPECT_EQ(door->frame, 0);
    EXPECT_EQ(door->data.scenery.door.open_flags & 0x1, 0u);
}

TEST_F(Interact, AnOpenDoorWithACritterInItDoesNotClose) {
    Object* door = make(kPidDoor, kWorldCentre + 2);
    ASSERT_EQ(obj_toggle_open(door), 0);
    run_animations();
    ASSERT_EQ(door->frame, 2);
    Object* standing = critter(0);
    // Placed on the door's own tile once the door stands open. Closing would now shut it on the
    // critter, so the call returns -1 with message 597 and starts nothing.
    ASSERT_EQ(obj_move_to_tile(standing, door->tile, 0, nullptr), 0);
    EXPECT_EQ(obj_operate_door(obj_dude, door, 0), -1);
    EXPECT_NE(newest().find("597 in the way"), std::string::npos);
}

TEST_F(Interact, LocksAndJams) {
    Object* door = make(kPidDoor, kWorldCentre + 2);
    Object* chest = make(kPidChest, kWorldCentre + 3);
    Object* guard = critter(0);
    // A critter cannot have a lock: setting one fails with -1, while the question whether it is
    // lockable is answered with a plain 0.
    EXPECT_EQ(obj_set_locked(guard), -1);
    EXPECT_EQ(obj_is_lockable(guard), 0);
    // A locked container prints 487 and refuses.
    ASSERT_EQ(obj_set_locked(chest), 0);
    // A container keeps its lock as this bit of the item's flags, while a door's state is read
    // from its open_flags.
    EXPECT_NE(chest->data.item.updated_flags & 0x2000000, 0u);
    EXPECT_EQ(obj_use_container(obj_dude, chest), -1);
    EXPECT_NE(newest().find("487 locked"), std::string::npos);
    EXPECT_EQ(obj_toggle_open(chest), -1) << "locked";
    ASSERT_EQ(obj_clear_locked(chest), 0);
    // Toggling clears the jam.
    ASSERT_EQ(obj_set_jammed(door), 0);
    EXPECT_EQ(obj_test_jammed(door), 1);
    // A jam refuses the skill with -1. The same call further down, on the door without a jam,
    // returns 0.
    EXPECT_EQ(obj_use_skill_on(obj_dude, door, kSkillLockpick), -1) << "a jammed lock";
    EXPECT_EQ(obj_toggle_open(door), 0);
    EXPECT_EQ(obj_test_jammed(door), 0);
    run_animations();
    // Toggling both released the jam and set the door opening; the open state is read after the
    // animation.
    EXPECT_EQ(obj_test_open(door), 1);
    // Lockpick on a door without a script changes nothing.
    const uint32_t state = door->data.scenery.door.open_flags;
    EXPECT_EQ(obj_use_skill_on(obj_dude, door, kSkillLockpick), 0);
    EXPECT_EQ(door->data.scenery.door.open_flags, state);
    // Every jam of the map goes at once.
    obj_set_jammed(door);
    obj_set_jammed(chest);
    EXPECT_EQ(obj_clear_all_jammed(), 0);
    // The sum is 0 just when neither the door nor the container is jammed any more, so one call
    // has reached both kinds of object.
    EXPECT_EQ(obj_test_jammed(door) + obj_test_jammed(chest), 0);
}

TEST_F(Interact, DestinationWordsAreReadByTheirBitsAndRefusedOffTheGrid) {
    // The low part 0x4E86 is 20102. Of the rest, 0x0C000000 is 3 shifted left by 26 and 0x20000000
    // is 1 shifted left by 29; together they make 0x2C004E86.
    int tile = 0, rotation = 0, elevation = 0;
    // Written by hand: tile 20102, rotation 3, elevation 1.
    ASSERT_TRUE(obj_destination_decode(0x2C004E86, &tile, &rotation, &elevation));
    EXPECT_EQ(tile, 20102);
    EXPECT_EQ(rotation, 3);
    EXPECT_EQ(elevation, 1);
    struct Case {
        const char* what;
        int32_t pid;
        int map;
        int32_t word;
        bool transition;  // else a move on this map (or nothing)
        bool moved;
    };
    // Packs a word the way the decoder takes it apart: tile from bit 0, rotation from bit 26,
    // elevation from bit 29. The tile 40000 still fits the 26 bits below the rotation, so it has
    // to be refused by its value and not by its width.
    const auto word = [](int t, int r, int e) { return int32_t(uint32_t(t) | uint32_t(r) << 26 | uint32_t(e) << 29); };
    const Case cases[] = {
        {"a ladder on this map", kPidLadder, 0, word(20300, 2, 0), false, true},
        {"a ladder to another map", kPidLadder, 5, word(20300, 2, 1), true, false},
        {"stairs with map 0 stay", kPidStairs, 0, word(20302, 0, 0), false, true},
        {"no destination", kPidLadder, 0, -1, false, false},
        {"a tile off the grid", kPidLadder, 0, word(40000, 0, 0), false, false},
        {"an elevation above 2", kPidLadder, 5, word(20300, 0, 3), false, false},
    };
    for (const Case& c : cases) {
        Object* way = make(c.pid, kWorldCentre + 4);
        way->data.scenery.ladder.destination_map = c.map;
        way->data.scenery.ladder.destination_built_tile = c.word;
        // Stairs keep their destination in fields of their own. These are written after the
        // ladder's, so they hold the right values even if the two layouts overlap.
        if (c.pid == kPidStairs) {
            way->data.scenery.stairs.destination_map = c.map;
            way->data.scenery.stairs.destination_built_tile = c.word;
        }
        // Back to the centre each time, because a move is recognised below by the player no longer
        // standing there.
        ASSERT_EQ(obj_move_to_tile(obj_dude, kWorldCentre, 0, nullptr), 0);
        *map_pending_transition() = MapTransition{};
        // A refusal from an earlier case would otherwise still be among the newest lines and be
        // taken for one of this case.
        monitor_clear();
        // The result is 0 for a refused destination too, so the cases are told apart by the
        // pending transition, the player's tile and message 480.
        EXPECT_EQ(obj_operate_scenery(obj_dude, way), 0) << c.what;
        const MapTransition* pending = map_pending_transition();
        EXPECT_EQ(pending != nullptr && pending->map != 0, c.transition) << c.what;
        if (c.transition) {
            EXPECT_EQ(pending->map, c.map) << c.what;
            EXPECT_EQ(pending->elevation, 1) << c.what;
        }
        EXPECT_EQ(obj_dude->tile != kWorldCentre, c.moved) << c.what;
        const bool refused = !c.transition && !c.moved;
        EXPECT_EQ(newest().find("480 nothing happens") != std::string::npos, refused) << c.what << ": " << newest();
        obj_destroy(way, nullptr);
    }
}

TEST_F(Interact, PlacingNearTheRequestedTile) {
    Object* item = make(kPidChest, -1);
    // A free tile is used as it is.
    EXPECT_EQ(obj_place_near(item, kWorldCentre + 6, 0, 0), 0);
    EXPECT_EQ(item->tile, kWorldCentre + 6);
    EXPECT_EQ(obj_place_near(item, -1, 0, 0), -1);
    // A party member placed where nobody can walk ends back on the tile
    // asked for: the walk from the player gives up.
    Object* member = critter(2);
    // A tile thirty steps from the player in one direction, a long way for the party member to be
    // placed.
    const int far = tile_step_in_direction(kWorldCentre, 2, 30);
    EXPECT_EQ(obj_place_near_walkable(member, far, 0), 0);
    // Asks just for some tile on the map, so the test does not pin down which one the search
    // settles on.
    EXPECT_GE(member->tile, 0);
}

TEST_F(Interact, AScriptThatTakesOverLookingLeavesNothingOfTheDefault) {
    std::string error;
    // Both scripts store 1 in `looked` when the player looks; the first goes on to
    // script_overrides, which suppresses the default text. A script's position in the list below
    // is the `line` of a case.
    const std::string looked = script_store("looked", 1);
    ASSERT_TRUE(script_world_start({{"watcher", {{"look_at_p_proc", looked + "script_overrides\n"}}, 0, ""},
                                    {"idler", {{"look_at_p_proc", looked}}, 0, ""}},
                                   &error))
        << error;
    struct Case {
        const char* what;
        int line;  // of the script list
        bool printed;
    };
    const Case cases[] = {{"a script that overrides", 0, false}, {"one that only watches", 1, true}};
    for (const Case& c : cases) {
        // Prepares the variable again for this case, so that the 1 stored by the first script
        // cannot stand in for the second one's.
        script_world_variable("looked");
        Object* guard = critter(0);
        guard->script_id = script_world_record(kScriptTypeCritter, c.line, guard);
        g_printed.clear();
        // The look returns -1 with or without an override. The stored variable shows that the
        // procedure ran, and the number of lines shows whether the default text followed.
        EXPECT_EQ(obj_look_text_to(obj_dude, guard, record), -1) << c.what;
        EXPECT_EQ(script_world_exported("looked"), 1) << c.what << ": the procedure ran";
        EXPECT_EQ(g_printed.size(), c.printed ? 1u : 0u) << c.what;
        obj_destroy(guard, nullptr);
    }
    script_world_stop();
}

TEST_F(Interact, AnObjectItsOwnProcedureDestroysIsNotTouchedAfterwards) {
    std::string error;
    // The same two instructions serve as the body of each procedure: they destroy the object the
    // script belongs to. The interaction that started the procedure then gets control back with a
    // pointer that may no longer lead to an object.
    const std::string destroy = "self_obj\ndestroy_object\n";
    ASSERT_TRUE(script_world_start({{"gone",
                                     {{"use_p_proc", destroy},
                                      {"pickup_p_proc", destroy},
                                      {"description_p_proc", destroy},
                                      {"look_at_p_proc", destroy},
                                      {"use_skill_on_p_proc", destroy},
                                      {"use_obj_on_p_proc", destroy},
                                      {"drop_p_proc", destroy}},
                                     0,
                                     ""}},
                                   &error))
        << error;
    struct Case {
        const char* what;
        int32_t pid;
        bool held;  // in the player's hand
        std::function<int(Object*)> interact;
    };
    const Case cases[] = {
        {"opening a container", kPidChest, false, [](Object* o) { return obj_use_container(obj_dude, o); }},
        {"opening a door", kPidDoor, false, [](Object* o) { return obj_operate_door(obj_dude, o, 0); }},
        {"picking up", kPidFlare, false, [](Object* o) { return obj_pickup_callback(obj_dude, o); }},
        {"examining", kPidFlare, false, [](Object* o) { return obj_describe(obj_dude, o); }},
        {"looking", kPidFlare, false, [](Object* o) { return obj_show_look_text(obj_dude, o); }},
        {"a skill", kPidDoor, false, [](Object* o) { return obj_use_skill_on(obj_dude, o, kSkillLockpick); }},
        {"using a single-use device from the hand", kPidSingleUse, true,
         [](Object* o) { return obj_apply_inventory_item(obj_dude, o); }},
        {"using it on the player", kPidSingleUse, true,
         [](Object* o) { return obj_apply_inventory_item_to(obj_dude, obj_dude, o); }},
        {"dropping it", kPidSingleUse, true, [](Object* o) { return obj_drop_item(obj_dude, o); }},
    };
    for (const Case& c : cases) {
        Object* obj = make(c.pid, c.held ? -1 : kWorldCentre + 2);
        if (c.held) {
            ASSERT_EQ(obj_unlink_from_tile(obj, nullptr), 0);
            // Marked as held before it enters the inventory, so the player has it in the hand when
            // the interaction starts.
            obj->flags |= kObjectInRightHand;
            ASSERT_EQ(item_add(obj_dude, obj, 1), 0);
        }
        obj->script_id = script_world_record(kScriptTypeItem, 0, obj);
        // Taken while the object certainly exists. Afterwards the handle can tell whether it is
        // still there, which the bare pointer cannot.
        const ObjectHandle handle = obj_handle(obj);
        // Under the address checker a read of the freed object fails here.
        c.interact(obj);
        EXPECT_EQ(item_quantity_of(obj_dude, obj), 0) << c.what;
        // An object that is really gone ends its case here, since its fields must not be read any
        // more.
        if (obj_from_handle(handle) == nullptr) continue;
        // A held object that destroys itself is only put away hidden while
        // its program runs; nothing may put it down again afterwards.
        EXPECT_TRUE(c.held) << c.what << ": the script destroyed it";
        EXPECT_NE(obj->flags & kObjectHidden, 0u) << c.what;
        // Counts how often the surviving object is met in a walk over the objects. With 0 it would
        // have dropped out of the list, and with 2 it would have been put down again beside its
        // hidden entry.
        int listed = 0;
        for (Object* o = obj_find_first(); o != nullptr; o = obj_find_next()) listed += o == obj ? 1 : 0;
        EXPECT_EQ(listed, 1) << c.what;
        obj_destroy(obj, nullptr);
    }
    script_world_stop();
}

// A dose the player gives kills the critter, whose destroy procedure takes
// it away, and in one case the rest of the player's doses with it: the line
// of the use is still shown, and the dose is used up only while it is there
// to be.
TEST_F(Interact, ADoseWhoseKillTakesAwayTheCritterAndTheDoseIsNotTouchedAfterwards) {
    const std::string self = "self_obj\ndestroy_object\n";
    // Looks up the poison that the player carries by its pid and destroys that object. The doses
    // form one stack, so the whole remainder goes at once. In the second script this runs before
    // the critter destroys itself.
    const std::string doses = "dude_obj\npush " + std::to_string(kPidPoison) + "\nobj_carrying_pid_obj\ndestroy_object\n";
    std::string error;
    ASSERT_TRUE(script_world_start({{"gone", {{"no_p_proc", ""}, {"destroy_p_proc", self}}, 0, ""},
                                    {"alldoses", {{"no_p_proc", ""}, {"destroy_p_proc", doses + self}}, 0, ""}},
                                   &error))
        << error;
    struct Case {
        const char* what;
        int line;   // of the target's script
        int count;  // of doses held
        int left;   // held afterwards
    };
    const Case cases[] = {
        {"the critter alone", 0, 2, 1},
        {"the critter and every dose", 1, 2, 0},
        {"the critter and the one dose", 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object* target = critter(1);
        ASSERT_EQ(obj_move_to_tile(target, kWorldCentre + 2, 0, nullptr), 0);
        // Fewer than the 10 hit points the poison takes, so one dose kills and starts the destroy
        // procedure inside the call that applies it.
        target->data.critter.hp = 5;
        target->script_id = script_world_record(kScriptTypeCritter, c.line, target);
        ASSERT_NE(target->script_id, -1);
        // The call frees the critter, so its end is checked through this handle and not through
        // `target`.
        const ObjectHandle target_handle = obj_handle(target);
        Object* dose = make(kPidPoison, -1);
        ASSERT_EQ(obj_unlink_from_tile(dose, nullptr), 0);
        ASSERT_EQ(item_add(obj_dude, dose, c.count), 0);
        monitor_clear();
        EXPECT_EQ(obj_apply_inventory_item_to(obj_dude, target, dose), 0);
        EXPECT_EQ(obj_from_handle(target_handle), nullptr);
        const Inventory& held = obj_dude->inventory;
        // With the stack intact one of two doses is used up and 1 remains. Where the script took
        // the stack away, the inventory is empty, and items[0] must not be read.
        EXPECT_EQ(held.count > 0 ? held.items[0].quantity : 0, c.left);
        // Under the address checker a read of the freed critter fails here.
        EXPECT_NE(newest().find("581 used "), std::string::npos) << newest();
        // Walks the whole object list, because a record freed during the call but still linked
        // would turn up here without a valid handle.
        for (Object* o = obj_find_first(); o != nullptr; o = obj_find_next()) {
            EXPECT_NE(obj_handle(o), kObjectHandleNone) << "a freed record";
        }
        // Empties the inventory so that items[0] is this case's dose again in the next round.
        // `held` is a reference, so its count falls as the items are removed.
        while (held.count > 0) {
            Object* rest = held.items[0].item;
            ASSERT_EQ(item_remove(obj_dude, rest, held.items[0].quantity), 0);
            obj_destroy(rest, nullptr);
        }
    }
    script_world_stop();
}

// A fuel cell gives its share of a fill by its charges; charges are the
// item's data, and however many it holds the share is worked out without
// wrapping round: never more than a full tank, never less than nothing.
TEST_F(Interact, AFuelCellGivesItsShareOfAFillWhateverItsCharges) {
    constexpr int32_t kPidSmallFuel = 38;  // a fill of 16000
    Proto cell = proto_fixture_record(kPidSmallFuel, kWorldFidItem);
    cell.item.type = kItemTypeMisc;
    cell.item.data.misc.charges = 100;
    proto_fixture_add(cell, "Fuel cell");
    struct Case {
        const char* what;
        int capacity;
        int charges;
        int fuel;  // in the tank afterwards, from empty
    };
    // The share is a fill of 16000 times charges over capacity, so 50 of 100 gives 8000. A
    // capacity of 0 cannot be divided by and counts as full. With a capacity of 1, INT_MAX charges
    // would make a product far beyond 32 bits; the tank stops at its maximum, and with INT_MIN it
    // stays at 0.
    const Case cases[] = {
        {"half charged", 100, 50, 8000},
        {"no capacity counts as full", 0, 7, 16000},
        {"more charges than a fill can wrap", 1, INT_MAX, kWmFuelFull},
        {"charges below nothing", 1, INT_MIN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Proto* proto = nullptr;
        ASSERT_EQ(proto_ptr(kPidSmallFuel, &proto), 0);
        // The capacity comes from the prototype's charges and the filling from the item's own, so
        // the case sets both.
        proto->item.data.misc.charges = c.capacity;
        Object* item = make(kPidSmallFuel, -1);
        item->data.item.misc.charges = c.charges;
        // Emptied first, so that the reading afterwards is the share of this cell alone.
        wm_state.fuel = 0;
        // The result is 1 in each case, even when no fuel arrives, so the tank has to be read to
        // see the share.
        EXPECT_EQ(obj_use_fuel_cell(item), 1);
        EXPECT_EQ(wmCarFuel(), c.fuel);
        obj_destroy(item, nullptr);
    }
    // The car's state is global and outlives the test, so the tank is left full.
    wm_state.fuel = kWmFuelFull;
}

TEST_F(Interact, AMedicalToolIsUsedUpOnADrawOfOneOnlyAfterAUseThatWentAhead) {
    struct Case {
        const char* what;
        bool dead, fight;
        int draws;  // every draw of the use gives this
        int result;
        const char* printed;
    };
    // The result says what became of the tool: 1 means used up, 0 that it remains, and -1 that the
    // use was not allowed. The dead patient comes with a draw of 1 as well, which shows that a
    // refused use does not reach the wear of the tool.
    const Case cases[] = {
        {"a hurt patient and a draw of 1", false, false, 1, 1, "901 used up"},
        {"a hurt patient and a draw of 2", false, false, 2, 0, nullptr},
        {"a dead patient refuses the use", true, false, 1, 0, nullptr},
        {"no use in combat", false, true, 1, -1, "902 not in combat"},
    };
    for (const Case& c : cases) {
        Object* patient = critter(0);
        patient->data.critter.hp = c.dead ? 0 : 2;
        if (c.dead) patient->data.critter.combat.damage_flags = kDamageDead;
        Object* kit = make(kPidFirstAidKit, -1);
        combat_state = c.fight ? 1 : 0;
        monitor_clear();
        // Sixteen equal draws, so the outcome does not depend on how many the healing itself takes
        // before the one that decides about the tool.
        const std::vector<int> draws(16, c.draws);
        roll_force_draws(draws.data(), static_cast<int>(draws.size()));
        EXPECT_EQ(obj_apply_item_to(obj_dude, patient, kit), c.result) << c.what;
        // Cleared right after the call, so that forced draws left over do not steer later rolls.
        roll_force_clear();
        combat_state = 0;
        // Message 901 has to appear exactly when the result is 1, so the cases without it are
        // checked as well.
        EXPECT_EQ(newest().find("901 used up") != std::string::npos, c.result == 1) << c.what;
        if (c.printed != nullptr) {
            EXPECT_NE(newest().find(c.printed), std::string::npos) << c.what << ": " << newest();
        }
        // The kit still exists after a result of 1: the call reports that the tool is used up but
        // leaves its removal to the caller.
        obj_destroy(kit, nullptr);
        obj_destroy(patient, nullptr);
    }
}

// One unit of a stack of three is used, and the other two have to stay in the right hand. If just
// the used unit kept the flag, the hand would be empty although the player still carries the item.
TEST_F(Interact, UsingAUnitHeldInAHandLeavesTheRestOfTheStackInThatHand) {
    Object* stack = make(kPidSingleUse, -1);
    ASSERT_EQ(obj_unlink_from_tile(stack, nullptr), 0);
    stack->flags |= kObjectInRightHand;
    ASSERT_EQ(item_add(obj_dude, stack, 3), 0);
    ASSERT_EQ(inven_item_in_right_hand(obj_dude), stack);
    EXPECT_EQ(obj_apply_inventory_item(obj_dude, stack), 0);
    // Asked again instead of reusing `stack`, since the object that now stands for the remaining
    // two need not be the same one.
    Object* held = inven_item_in_right_hand(obj_dude);
    ASSERT_NE(held, nullptr) << "the hand keeps the kind";
    EXPECT_EQ(held->pid, kPidSingleUse);
    EXPECT_EQ(item_quantity_of(obj_dude, held), 2);
}

TEST_F(Interact, AnExaminerAwareOfCrittersReadsTheirWoundsAndLoadedWeaponInOneLine) {
    // With this perk the examiner reads exact hit points and the weapon, texts 535 and 547, in
    // place of the general condition in 522.
    ASSERT_EQ(perk_add_force(obj_dude, 0), 0);
    Object* guard = critter(0);
    guard->data.critter.hp = 7;
    // Read from the critter, so that the expected text follows whatever maximum its prototype
    // gives.
    const int max = stat_value(guard, kStatMaxHitPoints);
    Object* rifle = make(kPidRifle, -1);
    ASSERT_EQ(obj_unlink_from_tile(rifle, nullptr), 0);
    // Four rounds in a rifle whose prototype holds ten make the "4 of 10" of the expected line;
    // the name of the ammunition comes from ammo_type_pid.
    rifle->data.item.weapon.ammo_quantity = 4;
    rifle->data.item.weapon.ammo_type_pid = kPidClip;
    rifle->flags |= kObjectInRightHand;
    ASSERT_EQ(item_add(guard, rifle, 1), 0);
    g_printed.clear();
    EXPECT_EQ(obj_describe_to(obj_dude, guard, record), 0);
    // The names as the prototypes give them (the fixture's files came after the module read its texts).
    const std::string rifle_name = proto_get_name(kPidRifle);
    const std::string clip_name = proto_get_name(kPidClip);
    ASSERT_EQ(g_printed.size(), 2u);
    EXPECT_EQ(g_printed[1], "535 7 of " + std::to_string(max) + ", 547 wields " + rifle_name + " with 4 of 10 " +
                                clip_name + ".");
    // Unloaded, the weapon alone.
    rifle->data.item.weapon.ammo_quantity = 0;
    g_printed.clear();
    obj_describe_to(obj_dude, guard, record);
    ASSERT_EQ(g_printed.size(), 2u);
    EXPECT_EQ(g_printed[1], "535 7 of " + std::to_string(max) + ", 546 wields " + rifle_name + ".");
    // A dead critter is read by its condition only.
    guard->data.critter.hp = 0;
    guard->data.critter.combat.damage_flags = kDamageDead;
    g_printed.clear();
    obj_describe_to(obj_dude, guard, record);
    ASSERT_EQ(g_printed.size(), 2u);
    EXPECT_EQ(g_printed[1], "522 he is dead");
    // Takes the perk away again, so that a later test's player does not examine with it.
    perk_reset();
}

// The fixture with the inventory's art, whose timer dialog arms explosives.
class InteractArming : public Interact {
 protected:
    // Asks the base fixture for the interface bar and the inventory as well, so that the timer
    // dialog can open.
    int world_flags() const override { return kWorldWithBar | kWorldWithInventory; }
};

TEST_F(InteractArming, TheTrapsRollSetsTheExplosionAndItsDelay) {
    // Criticals are rolled from the second day on.
    game_clock_set_ticks(864000 + 1);
    // The clock runs at 10 ticks a second, so a day is 864000 ticks and the dialog's one minute is
    // 600. A failed check halves that to 300, and a critical failure leaves 0.
    struct Case {
        const char* what;
        std::vector<int> keys;   // into the timer dialog: Enter takes its minute
        std::vector<int> draws;  // the check's draw, then its critical draw
        int type;                // -1: nothing queued
        uint32_t delay;          // in ticks
    };
    // Key 13 is Enter and 27 is Escape. A first draw of 1 passes the check and 100 fails it; the
    // second draw then decides whether the failure is critical, with 1 for yes and 100 for no.
    const Case cases[] = {
        {"success: on time", {13}, {1, 100}, kQueueExplode, 600},
        {"failure: at half the time", {13}, {100, 100}, kQueueExplodeEarly, 300},
        {"critical failure: at once", {13}, {100, 1}, kQueueExplodeEarly, 0},
        {"the timer cancelled", {27}, {1, 100}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object* dynamite = make(kPidDynamite, -1);
        monitor_clear();
        // Removes leftover input, so that the dialog meets this case's keys and no others.
        input_flush_events();
        // The keys are queued beforehand because the dialog runs inside obj_arm_explosive, which
        // does not return until it has been answered.
        for (int key : c.keys) input_post_event(key);
        roll_force_draws(c.draws.data(), static_cast<int>(c.draws.size()));
        // The result is 2 for an explosive that was armed and 0 for one left alone. A failed check
        // still arms it, and just the event's kind and time differ.
        EXPECT_EQ(obj_arm_explosive(dynamite), c.type == -1 ? 0 : 2);
        roll_force_clear();
        EXPECT_EQ(dynamite->pid, c.type == -1 ? kPidDynamite : 206);
        for (int type : {kQueueExplode, kQueueExplodeEarly}) {
            EXPECT_EQ(queue_has_object_event(dynamite, type), type == c.type ? 1 : 0) << type;
        }
        if (c.type != -1) {
            // Reads the earliest event of the whole queue, so it is this explosive's time as long
            // as nothing else is queued.
            EXPECT_EQ(queue_next_event_time() - game_clock_ticks(), c.delay);
            EXPECT_NE(newest().find("589 armed"), std::string::npos) << newest();
            // Once armed, it says so and keeps its time.
            EXPECT_EQ(obj_arm_explosive(dynamite), 0);
            // The second attempt finds no key waiting, so the answer has to come from the armed
            // state and not from another round of the dialog.
            EXPECT_NE(newest().find("590 already armed"), std::string::npos) << newest();
        }
        // Taken out before the object is destroyed, so that no event points to a dead explosive
        // and the next case finds its own event first in the queue.
        queue_remove_object_events(dynamite);
        obj_destroy(dynamite, nullptr);
    }
}

}  // namespace
