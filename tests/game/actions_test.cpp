// The action sequences read through the sequencer's slots: the melee dodge,
// reactions, knock-back and deaths, throws, explosions, damage at a tile and
// the walk-to-use builders, on the tiny world with critter art of known
// action frames.
#include "game/actions.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "game/anim.h"
#include "game/art.h"
#include "game/combat.h"
#include "game/combat_internal.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/item.h"
#include "game/game.h"
#include "game/light.h"
#include "game/map.h"
#include "game/message.h"
#include "game/monitor.h"
#include "game/party.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/textobj.h"
#include "game/tile.h"
#include "platform/plat_test.h"
#include "tests/game/rules_test_util.h"
#include "tests/support/script_world.h"
#include "tools/lib/artlst.h"
#include "tools/lib/frmfile.h"

namespace {

enum : int32_t {
    kPidGrenade = 0x00000013,
    kPidLowChest = 0x00000014,   // a container that stands low
    kPidHighChest = 0x00000015,  // and one that does not
    kPidWall = 0x03000010,
};

// Row 100, column 100 of a grid 200 hexes wide (100 * 200 + 100), which leaves room on both sides
// for the distances the tests use.
constexpr int kFrom = 20100;
// Of the six directions 0 to 5, opposites are three apart. Attackers mostly face kEast with their
// target east of them, and targets face kWest, towards the attacker.
constexpr int kEast = 1;
constexpr int kWest = 4;

// Fills rotation 0 alone with identical frames. What the tests vary is the frame count and the
// action frame, the frame on which a blow lands or a dodge acts, counted from 0: art_of(6, 5) acts
// on its last frame.
FrmDesc art_of(int frames, int action_frame) {
    FrmDesc desc;
    desc.fps = 10;
    desc.action_frame = action_frame;
    for (int f = 0; f < frames; ++f) desc.rotations[0].push_back(frmfile_solid_frame(10, 20, 52));
    return desc;
}

// Walking art: each frame steps towards its rotation's neighbour.
FrmDesc walking_art() {
    // Offsets in pixels per frame, indexed by rotation. Rotation r and r + 3 cancel out: 1 goes
    // (5, 0) and 4 goes (-5, 0). Over the eight frames, rotation 1 adds up to 40 pixels.
    const int step_x[6] = {4, 5, 4, -4, -5, -4};
    const int step_y[6] = {-3, 0, 3, 3, 0, -3};
    FrmDesc desc;
    desc.fps = 10;
    for (int r = 0; r < 6; ++r) {
        for (int f = 0; f < 8; ++f) desc.rotations[r].push_back(frmfile_solid_frame(10, 20, 51, step_x[r], step_y[r]));
    }
    return desc;
}

int critter_fid(int animation) { return art_id(kArtTypeCritters, art_default_critter, animation, 0, 1); }

// Asks the art code for the name under which it will look for this animation, keeps the part after
// the last backslash and writes the file there. The flush makes the next lock read the new file,
// not frames cached from an earlier one, so a test can replace art halfway through.
void write_critter_art(int animation, const FrmDesc& desc) {
    const std::string name = art_get_name(critter_fid(animation));
    const std::string file = name.substr(name.rfind('\\') + 1);
    ASSERT_EQ(frmfile_write_file(artlst_path(".", kArtTypeCritters, file), desc), 0) << file;
    art_flush();
}

// Gives -1 when the animation has no art. A lock that succeeds must be paired with the unlock, so
// the frame number is copied out before it.
int action_frame(int animation) {
    CacheEntry* handle = nullptr;
    Art* art = art_lock(critter_fid(animation), &handle);
    if (art == nullptr) return -1;
    const int frame = art_frame_action_frame(art);
    art_unlock(handle);
    return frame;
}

// The steps of every sequence in use, in slot order.
std::vector<AnimStep> running_steps() {
    std::vector<AnimStep> steps;
    for (int i = 0; i < kAnimSequenceCount; i++) {
        const AnimSequence* seq = anim_sequence(i);
        // A slot that is not in use shows -1000 in started.
        if (seq == nullptr || seq->started == -1000) continue;
        for (int s = 0; s < seq->count; s++) steps.push_back(seq->steps[s]);
    }
    return steps;
}

// Returns the first match, or null; an animation of -1 matches any. The pointer leads into the
// caller's vector, so it is good until that vector is assigned again or dies. Since the steps lie
// in slot order, comparing two such pointers with < tells which step comes first.
const AnimStep* find_step(const std::vector<AnimStep>& steps, int kind, const Object* obj, int animation = -1) {
    for (const AnimStep& s : steps) {
        if (s.kind == kind && s.object == obj && (animation == -1 || s.animation == animation)) return &s;
    }
    return nullptr;
}

// Starts the modules an action needs on top of the rules world, adds the grenade, the chests and
// the wall, and writes critter art whose action frames the tests know. Tests register an action,
// read its steps with running_steps and then call anim_stop_all, which still runs a sequence's
// closing steps; so outcomes such as a death or dropped belongings can be checked without playing
// the animation.
class ActionsTest : public RulesTest {
 protected:
    std::vector<WorldArt> extra_art() const override { return world_explosion_art(); }

    void SetUp() override {
        // The experience line, read when the prototypes start.
        proto_fixture_main_messages({{621, "You gain %s %d points."},
                                     {622, "a"},
                                     {623, "a"},
                                     {624, "a"},
                                     {625, "a"},
                                     {626, "a"}});
        RulesTest::SetUp();
        make_host_dirs("text/english/game");
        write_host_file("text/english/game/item.msg", std::string("{500}{}{too dark}\n"));
        ASSERT_EQ(item_init(), 0);
        queue_init();
        Proto grenade = proto_fixture_record(kPidGrenade, kWorldFidItem);
        grenade.item.type = kItemWeapon;
        grenade.item.action_flags = 5;
        grenade.item.data.weapon = {};
        grenade.item.data.weapon.damage_type = 6;
        grenade.item.data.weapon.min_damage = 10;
        grenade.item.data.weapon.max_damage = 20;
        grenade.item.data.weapon.max_range_primary = 15;
        // The grenade is its own projectile, so what flies is the thrown object itself.
        grenade.item.data.weapon.projectile_pid = kPidGrenade;
        grenade.item.data.weapon.perk = -1;
        proto_fixture_add(grenade);
        proto_fixture_add(proto_fixture_record(kPidWall, kWorldFidWall));
        for (int pid : {kPidLowChest, kPidHighChest}) {
            Proto chest = proto_fixture_record(pid, kWorldFidItem);
            chest.item.type = kItemContainer;
            // The two chests differ in this last value alone, 1 for the low one and 0 for the
            // other; ALowContainerIsOpenedBendingDown rests on that difference.
            chest.item.data.container = {100, pid == kPidLowChest ? 1u : 0u};
            proto_fixture_add(chest);
        }
        // Punch acts at frame 3, the dodge at 1; falls, hits, deaths.
        write_critter_art(16, art_of(6, 3));
        write_critter_art(13, art_of(4, 1));
        write_critter_art(18, art_of(4, 2));
        write_critter_art(1, walking_art());
        write_critter_art(19, walking_art());
        // Three frames acting at frame 0 are enough where timing plays no part. The files written
        // here are for weapon code 0; the test that needs art with a code writes its own.
        for (int a : {0, 10, 11, 14, 15, 20, 21, 23, 24, 25, 26, 27, 28, 30, 31, 32, 33, 36, 37}) write_critter_art(a, art_of(3, 0));
        // From here the clock stands still until a test advances it, so no animation moves on by
        // itself between registering it and reading its steps.
        plat_test_set_clock(100000);
        ASSERT_EQ(anim_init(), 0);
        combat_state = 0;
        config_set_int(&game_config, "preferences", "violence_level", 3);
        game_clock_set_ticks(7 * 864000);
        // Forced rolls and chosen traits are global and would carry over from an earlier test.
        roll_force_clear();
        trait_set_selected(-1, -1);
        // The player waits in a corner of the grid, far from kFrom, where he blocks no hex; tests
        // that need him bring him over.
        ASSERT_EQ(obj_move_to_tile(obj_dude, 0, 0, nullptr), 0);
    }
    void TearDown() override {
        // Stopping comes first because it can still run closing steps, and those touch objects,
        // items and the queue, which have to exist until then.
        anim_stop_all();
        anim_exit();
        combat_state = 0;
        roll_force_clear();
        queue_exit();
        item_exit();
        plat_test_use_real_clock();
        RulesTest::TearDown();
    }
    // n picks the kind of critter, not one single critter: two calls with the same n give two
    // objects. The checks are EXPECT because gtest's ASSERT cannot be used in a function that
    // returns a value.
    Object* at(int n, int tile, int rotation = 0) {
        Object* c = critter(n);
        EXPECT_EQ(obj_move_to_tile(c, tile, 0, nullptr), 0);
        obj_set_rotation(c, rotation, nullptr);
        return c;
    }
    // The wall stays until it is destroyed, so a test that runs several cases on the same hexes
    // has to remove it itself.
    static Object* wall_at(int tile) {
        Object* w = nullptr;
        EXPECT_EQ(obj_create(&w, kWorldFidWall, kPidWall), 0);
        EXPECT_EQ(obj_move_to_tile(w, tile, 0, nullptr), 0);
        return w;
    }
    // The hex n steps away. At the edge of the grid the walk stays where it is, so a large n gives
    // the last hex in that direction.
    static int along(int from, int dir, int n) { return tile_step_in_direction(from, dir, n); }
};

// Nothing sets kDamageHit after combat_attack_init, so each of these blows is a miss and the
// defender is expected to dodge. Which of the two animations starts first depends on their action
// frames, as both should act at the same moment.
TEST_F(ActionsTest, AMissedDefenderDodgesInStepWithTheBlowUnlessItLies) {
    Object* attacker = at(0, kFrom, kEast);
    Object* defender = at(1, along(kFrom, kEast, 1), kWest);
    Attack a;
    combat_attack_init(&a, attacker, defender, kHitModePunch, 3);
    ASSERT_EQ(action_attack(&a), 0);
    std::vector<AnimStep> steps = running_steps();
    const AnimStep* dodge = find_step(steps, kAnimStepAnimate, defender, 13);
    ASSERT_NE(dodge, nullptr);
    // The punch acts later than the dodge: the dodge follows, delayed.
    ASSERT_GT(action_frame(16), action_frame(13));
    EXPECT_LT(find_step(steps, kAnimStepAnimate, attacker, 16), dodge);
    // The punch acts at frame 3 and the dodge at 1, so the dodge has two frames to wait. The test
    // asks for some delay, not for its exact size.
    EXPECT_GT(dodge->delay, 0);
    anim_stop_all();

    // A dodge that acts later than the blow starts first.
    write_critter_art(13, art_of(6, 5));
    ASSERT_EQ(action_attack(&a), 0);
    steps = running_steps();
    // The vector was assigned again, so the old pointer is stale and the step is looked up anew.
    // Now the dodge acts at frame 5 against the punch's 3, and the order turns round.
    dodge = find_step(steps, kAnimStepAnimate, defender, 13);
    const AnimStep* punch = find_step(steps, kAnimStepAnimate, attacker, 16);
    ASSERT_NE(dodge, nullptr);
    ASSERT_NE(punch, nullptr);
    EXPECT_LT(dodge, punch) << "the dodge is registered first";
    anim_stop_all();

    defender->data.critter.combat.damage_flags |= kDamageKnockedDown;
    ASSERT_EQ(action_attack(&a), 0);
    steps = running_steps();
    EXPECT_EQ(find_step(steps, kAnimStepAnimate, defender, 13), nullptr);
    EXPECT_NE(find_step(steps, kAnimStepAnimate, attacker, 16), nullptr);
}

// Runs action_death_animation over a table of attackers, damages, blow animations and violence
// levels. Expected results 20 and 21 are the plain falls, backwards and forwards; the higher
// numbers are the bloodier deaths.
TEST_F(ActionsTest, TheDeathAnimationByAttackerDamageAndViolence) {
    Object* victim = at(1, along(kFrom, kEast, 1), kWest);
    Object* explosion = nullptr;
    // An attacker that is no critter: a misc object without a prototype (pid -1). The first two
    // rows rest on it.
    ASSERT_EQ(obj_create(&explosion, art_id(kArtTypeMisc, 10, 0, 0, 0), -1), 0);
    Object* foe = at(0, kFrom, kEast);
    struct Case {
        const char* name;
        Object* attacker;
        int damage;
        int animation;
        int facing;
        int violence;
        std::function<void()> setup;
        int death;
    };
    // For animation 8 at violence 3 the damage decides: 50 gives 25, 20 gives 26 and 10 the plain
    // fall 20. Lower violence takes 50 down to 26 at level 2 and to 20 at level 1. A punch or a
    // kick stays at a plain fall even with 50.
    const Case cases[] = {
        {"an explosion", explosion, 5, 0, 1, 3, nullptr, 31},
        {"an explosion at low violence falls", explosion, 5, 0, 1, 2, nullptr, 20},
        {"a punch falls backwards", foe, 50, 16, 1, 3, nullptr, 20},
        {"a punch from behind falls forwards", foe, 50, 16, 0, 3, nullptr, 21},
        {"a kick", foe, 50, 17, 1, 3, nullptr, 20},
        {"a big shot", foe, 50, 45, 1, 3, nullptr, 23},
        {"other blows, big damage", foe, 50, 8, 1, 3, nullptr, 25},
        {"medium damage", foe, 20, 8, 1, 3, nullptr, 26},
        {"big damage at violence 2 takes the medium", foe, 50, 8, 1, 2, nullptr, 26},
        {"little damage", foe, 10, 8, 1, 3, nullptr, 20},
        {"violence 1", foe, 50, 8, 1, 1, nullptr, 20},
        {"bloody mess", obj_dude, 1, 8, 1, 3, [] { trait_set_selected(8, -1); }, 25},
        {"a special death", foe, 1, 8, 1, 3, [&] { data_of(victim).flags |= 0x1000; }, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config_set_int(&game_config, "preferences", "violence_level", c.violence);
        // A row's setup may change the victim's critter data, so a copy is kept and written back
        // after the check; otherwise the flag of one row would decide the rows after it. The trait
        // is reset for the same reason.
        const CritterData saved = data_of(victim);
        if (c.setup) c.setup();
        EXPECT_EQ(action_death_animation(c.attacker, victim, nullptr, c.damage, c.animation, c.facing, -1), c.death);
        data_of(victim) = saved;
        trait_set_selected(-1, -1);
    }
    // Missing art takes the plain fall.
    config_set_int(&game_config, "preferences", "violence_level", 3);
    const std::string name = art_get_name(critter_fid(25));
    // With the art of 25 gone, the call that gave 25 in the table now gives 26, whose art is still
    // there. Without the flush the removed art could still be found in the cache.
    std::remove(artlst_path(".", kArtTypeCritters, name.substr(name.rfind('\\') + 1)).c_str());
    art_flush();
    EXPECT_EQ(action_death_animation(foe, victim, nullptr, 50, 8, 1, -1), 26) << "the big entry falls back to medium";
}

TEST_F(ActionsTest, KnockBackStopsShortOfAWall) {
    Object* attacker = at(0, kFrom, kEast);
    Object* defender = at(1, along(kFrom, kEast, 1), kWest);
    struct Case {
        int wall;  // hexes behind the defender, 0 none
        int moved;
    };
    // The blow asks for 3 hexes. With no wall the defender moves all 3. A wall 3 hexes behind
    // leaves 2 free hexes and he moves 1; a wall 2 behind leaves 1 and he moves 0. So he stops one
    // hex before the last free one.
    for (Case c : {Case{0, 3}, Case{3, 1}, Case{2, 0}}) {
        Object* wall = c.wall != 0 ? wall_at(along(defender->tile, kEast, c.wall)) : nullptr;
        Attack a;
        combat_attack_init(&a, attacker, defender, kHitModePunch, 3);
        // The outcome is written into the attack by hand, so no dice roll decides whether the blow
        // hits or how far it throws.
        a.attacker_flags = kDamageHit;
        a.defender_damage = 30;
        a.defender_knockback = 3;
        ASSERT_EQ(action_attack(&a), 0);
        const std::vector<AnimStep> steps = running_steps();
        const AnimStep* move = find_step(steps, kAnimStepMoveStraightOnce, defender);
        if (c.moved == 0) {
            EXPECT_EQ(move, nullptr) << c.wall;
            EXPECT_NE(find_step(steps, kAnimStepAnimate, defender, 20), nullptr) << "falls in place";
        } else {
            ASSERT_NE(move, nullptr) << c.wall;
            // Registering the sequence does not move the defender yet, so defender->tile is still
            // the hex the blow found him on.
            EXPECT_EQ(move->tile, along(defender->tile, kEast, c.moved)) << c.wall;
        }
        // Then it gets up.
        EXPECT_NE(find_step(steps, kAnimStepAnimate, defender, 37), nullptr) << c.wall;
        anim_stop_all();
        // The next case counts its wall from defender->tile, so the defender returns to his hex
        // and facing and the old wall goes.
        obj_move_to_tile(defender, along(kFrom, kEast, 1), 0, nullptr);
        obj_set_rotation(defender, kWest, nullptr);
        if (wall != nullptr) obj_destroy(wall, nullptr);
    }
}

// The walk stops at the first step that stays put: a blow of the largest
// damage is no longer a walk of millions of hexes against the edge.
TEST_F(ActionsTest, KnockBackStopsAtTheGridsEdgeHoweverHard) {
    const int row = kFrom / 200;
    const int edge = row * 200;  // the row's first column, the grid's west edge
    Object* attacker = at(0, edge + 6, kWest);
    Object* defender = at(1, along(attacker->tile, kWest, 2), kEast);
    // 400 steps are twice the width of the grid, so the walk is sure to have reached the edge. The
    // two checks below confirm that it has, and that one more step gives the same hex again, which
    // is the sign the knock-back has to stop on.
    const int last = along(defender->tile, kWest, 400);
    ASSERT_EQ(tile_is_edge(last), 1);
    ASSERT_EQ(tile_step_in_direction(last, kWest, 1), last);
    // The largest int there is, and the first value past kAttackKnockbackMax. Both have to end on
    // the same edge hex.
    for (int knockback : {INT_MAX, kAttackKnockbackMax + 1}) {
        Attack a;
        combat_attack_init(&a, attacker, defender, kHitModePunch, 3);
        a.attacker_flags = kDamageHit;
        a.defender_damage = INT_MAX;
        a.defender_knockback = knockback;
        ASSERT_EQ(action_attack(&a), 0);
        const std::vector<AnimStep> steps = running_steps();
        const AnimStep* move = find_step(steps, kAnimStepMoveStraightOnce, defender);
        ASSERT_NE(move, nullptr) << knockback;
        EXPECT_EQ(move->tile, last) << knockback;
        anim_stop_all();
        obj_move_to_tile(defender, along(attacker->tile, kWest, 2), 0, nullptr);
        obj_set_rotation(defender, kEast, nullptr);
    }
}

// The first half reads the fall of a defender killed with a wall right behind him; the second sets
// off a real blast and checks who is hit and where belongings end up.
TEST_F(ActionsTest, ADeadCritterFallsAwayFromWhatBlocksAndLiesFlatAfterwards) {
    Object* attacker = at(0, kFrom, kEast);
    Object* defender = at(1, along(kFrom, kEast, 1), kWest);
    // A backward fall toward a wall turns into a forward one.
    Object* wall = wall_at(along(defender->tile, kEast, 1));
    Attack a;
    combat_attack_init(&a, attacker, defender, kHitModePunch, 3);
    a.attacker_flags = kDamageHit;
    a.defender_damage = 5;
    a.defender_flags = kDamageDead;
    ASSERT_EQ(action_attack(&a), 0);
    std::vector<AnimStep> steps = running_steps();
    // The defender faces his attacker, so he would fall backwards (20), to the east, where the
    // wall stands. He falls forwards (21) instead.
    EXPECT_NE(find_step(steps, kAnimStepAnimate, defender, 21), nullptr);
    EXPECT_EQ(find_step(steps, kAnimStepAnimate, defender, 20), nullptr);
    anim_stop_all();
    // The last step ran though the sequence was cut short.
    EXPECT_NE(defender->flags & kObjectNoBlock, 0u);
    EXPECT_NE(defender->flags & kObjectFlat, 0u);
    obj_destroy(wall, nullptr);

    // Blown apart by an explosion, its belongings fall to its tile.
    Object* victim = at(2, along(kFrom, kEast, 5), kWest);
    Object* item = nullptr;
    ASSERT_EQ(obj_create(&item, kWorldFidItem, kRulesPidCharm), 0);
    // The item is taken off the map before it goes into the inventory, so that it is in one place
    // at a time.
    ASSERT_EQ(obj_unlink_from_tile(item, nullptr), 0);
    ASSERT_EQ(item_add(victim, item, 1), 0);
    victim->data.critter.hp = 1;
    // A neighbour is caught in the blast; one behind a wall is not.
    Object* neighbour = at(3, along(victim->tile, 0, 1), kWest);
    // The neighbour stands one hex off in direction 0. This one stands two hexes off in direction
    // 3, the opposite side, with a wall on the hex between.
    Object* sheltered = at(3, along(victim->tile, 3, 2), kWest);
    Object* shelter = wall_at(along(victim->tile, 3, 1));
    // Minimum and maximum damage are both 50, so no roll changes what a victim takes. With 1 hit
    // point the victim is sure to die.
    ASSERT_EQ(action_explode(victim->tile, 0, 50, 50, nullptr, 1), 0);
    EXPECT_EQ(action_explosion_running(), 1);
    EXPECT_EQ(action_explode(victim->tile, 0, 50, 50, nullptr, 1), -2) << "one at a time";
    // Stopping runs the blast's closing step, which deals the damage, drops the belongings and
    // ends the running state; everything checked below depends on it.
    anim_stop_all();
    EXPECT_EQ(action_explosion_running(), 0);
    EXPECT_EQ(victim->inventory.count, 0);
    EXPECT_EQ(item->tile, victim->tile);
    EXPECT_EQ(neighbour->data.critter.combat.damage_last_turn, 50);
    EXPECT_EQ(sheltered->data.critter.combat.damage_last_turn, 0);
    (void)shelter;
}

// A blast that kills at once runs the dead's hidden items' destroy
// procedures; a victim one of them takes away is out of the blast, and the
// others are caught in it as before.
TEST_F(ActionsTest, ABlastGoesOnWithoutAVictimItsDeathTookAway) {
    std::string error;
    // The script's only procedure runs when its item is destroyed, and destroys whatever object
    // the external variable victim holds: here the critter carrying the item.
    ASSERT_TRUE(script_world_start({{"holder", {{"destroy_p_proc", "fetch_external @victim\ndestroy_object\n"}}, 0, ""}},
                                   &error))
        << error;
    constexpr int32_t kPidToken = 0x00000014;
    Proto token_proto = proto_fixture_record(kPidToken, kWorldFidItem);
    token_proto.item.action_flags = kItemHiddenItem;
    proto_fixture_add(token_proto);
    Object* victim = at(2, along(kFrom, kEast, 5), kWest);
    victim->data.critter.hp = 1;
    // The victim will be freed during the blast, so it is kept as a handle: looking that up
    // afterwards gives null, where a pointer would dangle.
    const ObjectHandle handle = obj_handle(victim);
    script_world_variable("victim", handle);
    Object* token = nullptr;
    ASSERT_EQ(obj_create(&token, kWorldFidItem, kPidToken), 0);
    ASSERT_EQ(obj_unlink_from_tile(token, nullptr), 0);
    token->script_id = script_world_record(kScriptTypeItem, 0, token);
    ASSERT_EQ(item_add(victim, token, 1), 0);
    Object* neighbour = at(3, along(victim->tile, 0, 1), kWest);
    // Under the address checker a read of the freed victim fails here.
    ASSERT_EQ(action_explode(victim->tile, 0, 50, 50, nullptr, 0), 0);
    EXPECT_EQ(obj_from_handle(handle), nullptr);
    // The neighbour, caught in it too, dies of it.
    EXPECT_NE(neighbour->data.critter.combat.damage_flags & kDamageDead, 0u);
    script_world_stop();
}

// Those a blast kills have its damage on record and give their killer their
// experience, whether the blast is shown or goes off at once; so does the
// one damage at a tile kills at once. They lie dead after it.
TEST_F(ActionsTest, ThoseABlastKillsHaveItsDamageOnRecordShownOrNot) {
    for (int animate : {1, 0}) {
        SCOPED_TRACE(animate);
        Object* victim = at(2, along(kFrom, kEast, 5), kWest);
        Object* neighbour = at(3, along(victim->tile, 0, 1), kWest);
        for (Object* c : {victim, neighbour}) {
            c->data.critter.hp = 1;
            data_of(c).experience = 40;
        }
        // Read again on each pass, since the first adds 80 to it: two dead at 40 each.
        const int experience = stat_pc_get(kPcStatExperience);
        ASSERT_EQ(action_explode(victim->tile, 0, 50, 50, obj_dude, animate), 0);
        // The shown blast deals its damage in its closing step, which this runs. The one that goes
        // off at once is already over.
        anim_stop_all();
        for (Object* c : {victim, neighbour}) {
            EXPECT_EQ(c->data.critter.combat.damage_last_turn, 50) << (c == victim ? "victim" : "neighbour");
            EXPECT_NE(c->data.critter.combat.damage_flags & kDamageDead, 0u);
            EXPECT_NE(c->flags & kObjectFlat, 0u) << "lies dead";
        }
        EXPECT_EQ(stat_pc_get(kPcStatExperience), experience + 80);
        obj_destroy(victim, nullptr);
        obj_destroy(neighbour, nullptr);
    }
    Object* victim = at(1, along(kFrom, kEast, 3), kWest);
    victim->data.critter.hp = 3;
    // The 1 before the last 0-or-1 settings is the minimum and 4 the maximum; the final 1 asks for
    // exact damage, so the victim takes 4 and his 3 hit points are not enough.
    ASSERT_EQ(action_damage_at_tile(victim->tile, 0, 1, 4, 0, 0, 1), 0);
    EXPECT_EQ(victim->data.critter.combat.damage_last_turn, 4);
    EXPECT_NE(victim->data.critter.combat.damage_flags & kDamageDead, 0u);
    EXPECT_NE(victim->flags & kObjectFlat, 0u) << "lies dead";
}

// Throws three times from a stack of three grenades: a dud, a live one, and one that cannot be
// registered. After each the hand is checked: 3 become 2, then 1, and the failed throw leaves that
// last one where it was.
TEST_F(ActionsTest, AThrownGrenadeFliesAndADudMakesNoBlast) {
    Object* thrower = at(0, kFrom, kEast);
    Object* target = at(1, along(kFrom, kEast, 4), kWest);
    Object* grenade = nullptr;
    ASSERT_EQ(obj_create(&grenade, kWorldFidItem, kPidGrenade), 0);
    ASSERT_EQ(obj_unlink_from_tile(grenade, nullptr), 0);
    ASSERT_EQ(item_add(thrower, grenade, 3), 0);
    grenade->flags |= kObjectInRightHand;
    const int fid = grenade->fid;
    Attack a;
    combat_attack_init(&a, thrower, target, kHitModeRightPrimary, 3);
    a.attacker_flags = kDamageHit | kDamageDud;
    ASSERT_EQ(action_attack(&a), 0);
    std::vector<AnimStep> steps = running_steps();
    int hides = 0;
    for (const AnimStep& s : steps) hides += s.kind == kAnimStepAnimateAndHide ? 1 : 0;
    EXPECT_EQ(hides, 0) << "no explosion objects";
    // The rest of the stack is looked up through the hit mode, because grenade itself is the
    // object that left the hand and is now on the map.
    EXPECT_EQ(item_quantity_of(thrower, item_hit_mode_item(thrower, kHitModeRightPrimary)), 2) << "one left the hand";
    EXPECT_EQ(grenade->tile, along(kFrom, kEast, 1)) << "and flies from the next hex";
    anim_stop_all();

    // Not a dud: the grenade and six more blasts.
    a.attacker_flags = kDamageHit;
    ASSERT_EQ(action_attack(&a), 0);
    steps = running_steps();
    hides = 0;
    for (const AnimStep& s : steps) hides += s.kind == kAnimStepAnimateAndHide ? 1 : 0;
    EXPECT_EQ(hides, 7);
    anim_stop_all();

    // A throw that cannot be registered gives the grenade back, as it was.
    Object* last = item_hit_mode_item(thrower, kHitModeRightPrimary);
    ASSERT_NE(last, nullptr);
    // A sequence left open here makes the attack's own registration fail, which forces the failure
    // path. anim_end has to follow, or later actions would be refused too.
    ASSERT_EQ(anim_begin(0), 0);  // nothing else may be registered meanwhile
    EXPECT_EQ(action_attack(&a), -1);
    anim_end();
    Object* back = item_hit_mode_item(thrower, kHitModeRightPrimary);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(item_quantity_of(thrower, back), 1);
    EXPECT_EQ(back->fid, fid);
    EXPECT_EQ(back->tile, -1);
}

// A throw that cannot be registered gives the item back to the hand it left:
// with the rest of its stack as one stack there, never as a second stack
// marked for the same hand.
TEST_F(ActionsTest, AFailedThrowJoinsTheItemToTheRestOfItsStackInTheHand) {
    struct Case {
        const char* what;
        int count;      // in the hand before the throw
        int hit_mode;
        uint32_t hand;  // its flag
    };
    const Case cases[] = {
        {"the last one, right hand", 1, kHitModeRightPrimary, kObjectInRightHand},
        {"one of three, right hand", 3, kHitModeRightPrimary, kObjectInRightHand},
        {"one of three, left hand", 3, kHitModeLeftPrimary, kObjectInLeftHand},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object* thrower = at(0, kFrom, kEast);
        Object* target = at(1, along(kFrom, kEast, 4), kWest);
        Object* grenade = nullptr;
        ASSERT_EQ(obj_create(&grenade, kWorldFidItem, kPidGrenade), 0);
        ASSERT_EQ(obj_unlink_from_tile(grenade, nullptr), 0);
        ASSERT_EQ(item_add(thrower, grenade, c.count), 0);
        grenade->flags |= c.hand;
        Attack a;
        combat_attack_init(&a, thrower, target, c.hit_mode, 3);
        a.attacker_flags = kDamageHit | kDamageDud;
        ASSERT_EQ(anim_begin(0), 0);  // nothing else may be registered meanwhile
        EXPECT_EQ(action_attack(&a), -1);
        anim_end();
        // The thrown item leaves the stack before the failure is known, so on the way back it has
        // to merge: from three, two stay and one returns, making a single stack of three.
        ASSERT_EQ(thrower->inventory.count, 1) << "one stack";
        const InventoryItem& stack = thrower->inventory.items[0];
        EXPECT_EQ(stack.quantity, c.count);
        // Both hand flags are masked, so an item marked for the other hand as well would fail here
        // too.
        EXPECT_EQ(stack.item->flags & (kObjectInLeftHand | kObjectInRightHand), c.hand);
        EXPECT_EQ(item_hit_mode_item(thrower, c.hit_mode), stack.item);
        EXPECT_EQ(stack.item->tile, -1);
        anim_stop_all();
        obj_destroy(thrower, nullptr);
        obj_destroy(target, nullptr);
    }
}

// The same range of 1 to 4 is used twice: with the last argument 1 it deals its maximum, with 0 it
// rolls.
TEST_F(ActionsTest, DamageAtATileTakesTheExactDamageWhenAsked) {
    Object* victim = at(1, along(kFrom, kEast, 3), kWest);
    const int hp = victim->data.critter.hp;
    ASSERT_EQ(action_damage_at_tile(victim->tile, 0, 1, 4, 0, 0, 1), 0);
    EXPECT_EQ(victim->data.critter.hp, hp - 4);
    roll_force_clear();
    int low = INT_MIN;
    // The lowest possible draw brings the roll to its minimum, 1. Added to the 4 of the exact call
    // this makes 5 in all.
    roll_force_draws(&low, 1);
    ASSERT_EQ(action_damage_at_tile(victim->tile, 0, 1, 4, 0, 0, 0), 0);
    EXPECT_EQ(victim->data.critter.hp, hp - 5);
}

// The target stands 6 hexes off, beyond the 5 from which a user runs outside combat. The step's
// value is its limit in hexes: -1 for none, or the action points in combat, here 4.
TEST_F(ActionsTest, TheWalkToUseApproachesByCombatOrNot) {
    Object* user = at(0, kFrom, kEast);
    Object* target = at(1, along(kFrom, kEast, 6), kWest);
    // Outside combat: a run without limit from 5 hexes.
    ASSERT_EQ(action_use_object(user, target), 0);
    std::vector<AnimStep> steps = running_steps();
    const AnimStep* run = find_step(steps, kAnimStepMoveToObject, user);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->animation, 19);
    EXPECT_EQ(run->value, -1);
    anim_stop_all();
    // In combat: a walk within the action points.
    combat_state = kCombatStateRunning;
    user->data.critter.combat.action_points = 4;
    ASSERT_EQ(action_use_object(user, target), 0);
    steps = running_steps();
    const AnimStep* walk = find_step(steps, kAnimStepMoveToObject, user);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->animation, 1);
    EXPECT_EQ(walk->value, 4);
    anim_stop_all();
    combat_state = 0;
}

TEST_F(ActionsTest, AUseOutOfReachEndsWithMessage2000ForThePlayer) {
    write_host_file("text/english/game/misc.msg", std::string("{2000}{}{You cannot get there.}\n"));
    ASSERT_EQ(message_init(&misc_message_file), 1);
    ASSERT_EQ(message_load(&misc_message_file, "game\\misc.msg"), 1);
    // The corners are inclusive, hence the - 1. The last lines set the rectangle back to an empty
    // one for the tests that follow.
    map_window_rect = {0, 0, kWorldWidth - 1, kWorldHeight - 1};
    ASSERT_EQ(obj_move_to_tile(obj_dude, kFrom, 0, nullptr), 0);
    // In combat with one action point the walk ends 3 hexes short.
    Object* target = at(1, along(kFrom, kEast, 4), kWest);
    combat_state = kCombatStateRunning;
    obj_dude->data.critter.combat.action_points = 1;
    monitor_clear();
    ASSERT_EQ(action_use_object(obj_dude, target), 0);
    // The clock stands still by itself, so the walk is played by moving it on in 100 steps of 100
    // and ticking the sequencer after each.
    for (int i = 0; i < 100; i++) {
        plat_test_advance_clock(100);
        anim_tick();
    }
    EXPECT_NE(obj_dude->tile, kFrom) << "it walked";
    // ASSERT rather than EXPECT, since back() on an empty list is undefined.
    ASSERT_FALSE(monitor_messages().empty());
    EXPECT_EQ(monitor_messages().back(), "You cannot get there.");
    combat_state = 0;
    map_window_rect = {0, 0, -1, -1};
    message_exit(&misc_message_file);
}

TEST_F(ActionsTest, SkillsSuitTheirTargetsAndAreRefusedInCombat) {
    Object* user = at(0, kFrom, kEast);
    Object* critter_target = at(1, along(kFrom, kEast, 1), kWest);
    Object* item = nullptr;
    ASSERT_EQ(obj_create(&item, kWorldFidItem, kRulesPidCharm), 0);
    ASSERT_EQ(obj_move_to_tile(item, along(kFrom, kWest, 1), 0, nullptr), 0);
    struct Case {
        int skill;
        Object* target;
        int result;
    };
    // Skills 9, 10 and 11 take the item and refuse a critter; 6 and 12 take the critter, and 6
    // refuses the item.
    const Case cases[] = {
        {9, item, 0}, {9, critter_target, -1}, {10, item, 0}, {10, user, -1}, {11, critter_target, -1},
        {11, item, 0}, {6, critter_target, 0}, {6, item, -1}, {12, critter_target, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(skill_use(user, c.target, c.skill), c.result) << c.skill;
        // An accepted use leaves a sequence running for the user, which could get in the way of
        // the next row.
        anim_stop_all();
    }
    combat_state = kCombatStateRunning;
    EXPECT_EQ(skill_use(user, critter_target, 6), -1);
    combat_state = 0;
    // Sneaking needs no target and turns on and off.
    const int sneaking = critter_dude_flag_test(kDudeStateSneaking);
    EXPECT_EQ(action_skill_no_target(8), 0);
    EXPECT_NE(critter_dude_flag_test(kDudeStateSneaking), sneaking);
    // The second call switches sneaking back, so the player ends as he began. Skill 9 needs a
    // target and is refused without one.
    EXPECT_EQ(action_skill_no_target(8), 0);
    EXPECT_EQ(action_skill_no_target(9), -1);
}

// The two distances stand on either side of the limit: at 8 hexes the talk is registered without a
// walk, at 9 a move to the critter comes first.
TEST_F(ActionsTest, TalkingWalksOnlyBeyondEightHexes) {
    ASSERT_EQ(obj_move_to_tile(obj_dude, kFrom, 0, nullptr), 0);
    for (int distance : {8, 9}) {
        Object* critter_target = at(1, along(kFrom, kEast, distance), kWest);
        ASSERT_EQ(action_start_talk(obj_dude, critter_target), 0);
        const std::vector<AnimStep> steps = running_steps();
        EXPECT_EQ(find_step(steps, kAnimStepMoveToObject, obj_dude) != nullptr, distance == 9) << distance;
        anim_stop_all();
        obj_destroy(critter_target, nullptr);
    }
    EXPECT_EQ(action_start_talk(obj_dude, nullptr), -1);
    EXPECT_EQ(action_talk_reachable(obj_dude, at(2, along(kFrom, kEast, 12), kWest)), 0);
    EXPECT_EQ(action_talk_reachable(obj_dude, at(3, along(kFrom, kEast, 14), kWest)), -2);
}

TEST_F(ActionsTest, FacingTests) {
    Object* a = at(0, kFrom, 1);
    Object* b = at(1, along(kFrom, 1, 2), 1);
    EXPECT_EQ(action_facing_differs(a, b), 0);
    b->rotation = 2;
    EXPECT_EQ(action_facing_differs(a, b), 0);
    // The player's rotation is 1 throughout these checks: 1 and 2 count as the same way, and 3,
    // two turns off, is the first that differs.
    b->rotation = 3;
    EXPECT_EQ(action_facing_differs(a, b), 1);
    b->rotation = 0;
    EXPECT_EQ(action_facing_differs(a, b), 0) << "5 apart counts as the same way";
    EXPECT_EQ(action_faces(a, b), 1);
    a->rotation = 4;
    EXPECT_EQ(action_faces(a, b), 0);
}

// After a throw the thrower takes out what the hand holds next, or stands
// empty-handed: its art does not stay on the throw.
TEST_F(ActionsTest, AfterAThrowTheThrowerTakesOutWhatTheHandHoldsNext) {
    struct Case {
        const char* what;
        int quantity;
        int code;  // the grenade's weapon code
        bool take_out_art;
        bool stand_art;  // standing with the code
        int kind;        // the thrower's last step
        int value;       // its weapon code
    };
    const Case cases[] = {
        {"the last one thrown: empty hands", 1, 4, true, true, kAnimStepSetFid, 0},
        {"more of a weapon without a code", 3, 0, false, false, kAnimStepSetFid, 0},
        {"the next one taken out", 3, 4, true, true, kAnimStepTakeOutWeapon, 4},
        {"no art to take it out: standing with it", 3, 4, false, true, kAnimStepSetFid, 4},
        {"neither art: standing empty-handed", 3, 4, false, false, kAnimStepSetFid, 0},
    };
    Proto* proto = nullptr;
    // proto_ptr hands out the live record, so changing its weapon code in the loop below changes
    // it for the grenades of that case.
    ASSERT_EQ(proto_ptr(kPidGrenade, &proto), 0);
    const int take_out = art_id(kArtTypeCritters, art_default_critter, kAnimTakeOutWeapon, 4, 1);
    const int standing = art_id(kArtTypeCritters, art_default_critter, 0, 4, 1);
    auto art_file = [](int fid) {
        const std::string name = art_get_name(fid);
        return artlst_path(".", kArtTypeCritters, name.substr(name.rfind('\\') + 1));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        proto->item.data.weapon.animation_code = c.code;
        // Both files go first and come back only if the row asks for them, so no row sees art left
        // by the one before. The flush then drops what was cached.
        std::remove(art_file(take_out).c_str());
        std::remove(art_file(standing).c_str());
        if (c.take_out_art) {
            ASSERT_EQ(frmfile_write_file(art_file(take_out), art_of(3, 0)), 0);
        }
        if (c.stand_art) {
            ASSERT_EQ(frmfile_write_file(art_file(standing), art_of(3, 0)), 0);
        }
        art_flush();
        Object* thrower = at(0, kFrom, kEast);
        Object* target = at(1, along(kFrom, kEast, 4), kWest);
        Object* grenade = nullptr;
        ASSERT_EQ(obj_create(&grenade, kWorldFidItem, kPidGrenade), 0);
        ASSERT_EQ(obj_unlink_from_tile(grenade, nullptr), 0);
        ASSERT_EQ(item_add(thrower, grenade, c.quantity), 0);
        grenade->flags |= kObjectInRightHand;
        Attack a;
        combat_attack_init(&a, thrower, target, kHitModeRightPrimary, 3);
        a.attacker_flags = kDamageHit | kDamageDud;
        ASSERT_EQ(action_attack(&a), 0);
        const AnimStep* last = nullptr;
        const std::vector<AnimStep> steps = running_steps();
        for (const AnimStep& s : steps) {
            // The loop keeps the last match, as it is the step the thrower ends on; an earlier
            // change of his art does not count.
            if (s.object == thrower && (s.kind == kAnimStepSetFid || s.kind == kAnimStepTakeOutWeapon)) last = &s;
        }
        ASSERT_NE(last, nullptr);
        const AnimStep step = *last;
        anim_stop_all();
        EXPECT_EQ(step.kind, c.kind);
        if (c.kind == kAnimStepSetFid) {
            // In an art id, bits 16 to 23 hold the animation and bits 12 to 15 the weapon code:
            // standing with code 4 gives 0 here and 4 below. A take-out step carries the bare code
            // in its value.
            EXPECT_EQ((step.value >> 16) & 0xFF, 0) << "standing";
            EXPECT_EQ((step.value >> 12) & 0xF, c.value);
        } else {
            EXPECT_EQ(step.value, c.value);
        }
        obj_destroy(thrower, nullptr);
        obj_destroy(target, nullptr);
    }
}

// A container that stands low is opened bending down; another with the use.
TEST_F(ActionsTest, ALowContainerIsOpenedBendingDown) {
    for (int pid : {kPidLowChest, kPidHighChest}) {
        SCOPED_TRACE(pid == kPidLowChest ? "low" : "high");
        Object* user = at(0, kFrom, kEast);
        Object* chest = nullptr;
        ASSERT_EQ(obj_create(&chest, kWorldFidItem, pid), 0);
        ASSERT_EQ(obj_move_to_tile(chest, along(kFrom, kEast, 1), 0, nullptr), 0);
        ASSERT_EQ(action_pick_up(user, chest), 0);
        const std::vector<AnimStep> steps = running_steps();
        const int bends = pid == kPidLowChest ? 10 : 11;
        const int other = pid == kPidLowChest ? 11 : 10;
        EXPECT_NE(find_step(steps, kAnimStepAnimate, user, bends), nullptr);
        EXPECT_EQ(find_step(steps, kAnimStepAnimate, user, other), nullptr);
        anim_stop_all();
        obj_destroy(chest, nullptr);
        obj_destroy(user, nullptr);
    }
}

// The player's explosion gives the experience of those it kills with the
// line that says so.
TEST_F(ActionsTest, ThePlayersExplosionGivesItsKillsExperienceWithItsLine) {
    Object* victim = at(2, along(kFrom, kEast, 5), kWest);
    data_of(victim).experience = 40;
    victim->data.critter.hp = 1;
    const int experience = stat_pc_get(kPcStatExperience);
    monitor_clear();
    ASSERT_EQ(action_explode(victim->tile, 0, 50, 50, obj_dude, 1), 0);
    anim_stop_all();  // the blast's last step runs all the same
    EXPECT_NE(victim->data.critter.combat.damage_flags & kDamageDead, 0u);
    EXPECT_EQ(stat_pc_get(kPcStatExperience), experience + 40);
    ASSERT_FALSE(monitor_messages().empty());
    // Message 621 is "You gain %s %d points."; the %s is filled with the "a" of the messages after
    // it and the %d with the victim's 40.
    EXPECT_EQ(monitor_messages().back(), "You gain a 40 points.");
}

// A companion better at the skill uses it for the player and says so over
// his head.
TEST_F(ActionsTest, ACompanionUsingASkillForThePlayerSaysSoOverHisHead) {
    Object* member = companion();
    ASSERT_EQ(obj_move_to_tile(member, along(kFrom, kEast, 1), 0, nullptr), 0);
    // High enough to make this his best skill, which the check on partyMemberHighestSkill confirms
    // before the skill is used.
    data_of(member).skills[kSkillLockpick] = 150;
    ASSERT_EQ(obj_move_to_tile(obj_dude, kFrom, 0, nullptr), 0);
    Object* item = nullptr;
    ASSERT_EQ(obj_create(&item, kWorldFidItem, kRulesPidCharm), 0);
    ASSERT_EQ(obj_move_to_tile(item, along(kFrom, kWest, 3), 0, nullptr), 0);
    ASSERT_EQ(partyMemberHighestSkill(member), kSkillLockpick);
    // Cleared first, so that the one text counted at the end is the line he says.
    text_object_reset();
    ASSERT_EQ(skill_use(obj_dude, item, kSkillLockpick), 0);
    EXPECT_NE(find_step(running_steps(), kAnimStepMoveToObject, member), nullptr) << "he goes";
    anim_stop_all();
    EXPECT_EQ(text_object_count(), 1);
}

}  // namespace
