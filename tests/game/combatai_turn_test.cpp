// The combat AI's turn and how it fights, in process on the tiny world with
// a fight loaded and running, on the stepping test clock, with forced draws
// where an outcome depends on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/anim.h"
#include "game/art.h"
#include "game/combat.h"
#include "game/combat_internal.h"
#include "game/combatai.h"
#include "game/config.h"
#include "game/game.h"
#include "game/gconfig.h"
#include "game/item.h"
#include "game/light.h"
#include "game/message.h"
#include "game/queue.h"
#include "game/textobj.h"
#include "game/tile.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "plib/input.h"
#include "tests/game/rules_test_util.h"
#include "tests/support/script_world.h"
#include "tools/lib/aitxt.h"
#include "tools/lib/artlst.h"
#include "tools/lib/frmfile.h"
#include "tools/lib/savefile.h"

namespace {

// add_items() registers a prototype under each of these ids. The stimpak's 40 is 0x28, so it lies
// clear of the run from 0x30 to 0x36.
enum : int32_t {
    kPidPistol = 0x00000030,  // single shots, range 20, 10 rounds
    kPidBox = 0x00000031,     // its rounds
    kPidClub = 0x00000032,    // a swing
    kPidArmor = 0x00000033,
    kPidStimpak = 40,         // a healing drug
    kPidBuffout = 0x00000034, // a drug the packet desires
    kPidRevolver = 0x00000035, // the pistol's twin, so that the two never stack
    kPidMail = 0x00000036,     // less armour class, more resistance
    kPidWall = 0x03000010,
};

// The tile SetUp() puts the player on. Nearly all positions in the tests are steps from here, so a
// critter "3 east" is 3 hexes from the player.
constexpr int kCentre = 20100;
// Directions run from 0 to 5 round the hex and opposites are 3 apart, so 1 and 4 face each other.
constexpr int kEast = 1;
constexpr int kWest = 4;
// The number of the one AI packet SetUp() writes to data/ai.txt. at() gives it to each critter, so
// a change made through packet() applies to all of them at once.
constexpr int kPacket = 1;

// Builds art that stays in place: the same solid frame for all six rotations. With several frames
// the action falls on frame 1, the middle one of the three SetUp() asks for; a single frame has to
// use frame 0.
FrmDesc still_art(int frames) {
    FrmDesc desc;
    desc.fps = 10;
    desc.action_frame = frames > 1 ? 1 : 0;
    for (int r = 0; r < 6; ++r) {
        for (int f = 0; f < frames; ++f) desc.rotations[r].push_back(frmfile_solid_frame(10, 20, 52));
    }
    return desc;
}

// Builds art that moves the critter as it plays. Each frame carries its rotation's pixel offset,
// and opposite rotations cancel out, such as (4, -3) for 0 and (-4, 3) for 3. Eight frames facing
// east add up to 40 pixels in x.
FrmDesc walking_art() {
    const int step_x[6] = {4, 5, 4, -4, -5, -4};
    const int step_y[6] = {-3, 0, 3, 3, 0, -3};
    FrmDesc desc;
    desc.fps = 10;
    for (int r = 0; r < 6; ++r) {
        for (int f = 0; f < 8; ++f) desc.rotations[r].push_back(frmfile_solid_frame(10, 20, 51, step_x[r], step_y[r]));
    }
    return desc;
}

// Lets the game name the file for an animation and weapon code, keeps what follows the last
// backslash and writes the art under that name on the host. Without a backslash rfind gives npos,
// and npos + 1 wraps to 0, so the whole name is kept. The flush comes last so that the new file is
// read from then on.
void write_critter_art(int animation, int weapon, const FrmDesc& desc) {
    const char* path = art_get_name(art_id(kArtTypeCritters, art_default_critter, animation, weapon, 1));
    // A failed ASSERT returns from this helper only; the SetUp() loop that called it goes on, with
    // the failure recorded.
    ASSERT_NE(path, nullptr) << animation << " " << weapon;
    const std::string name = path;
    const std::string file = name.substr(name.rfind('\\') + 1);
    ASSERT_EQ(frmfile_write_file(artlst_path(".", kArtTypeCritters, file), desc), 0) << file;
    art_flush();
}

// The first walking or running art the mover shows.
Object* g_mover = nullptr;
// -1 means that no gait has been seen yet. A test has to set it back before each move it watches,
// as the first gait seen is kept.
int g_gait = -1;
// Runs as a background process while a move is waited for. The animation number sits in bits 16 to
// 23 of the fid, so 0x13 there reads as 19. Only the first walk or run is stored; standing frames
// before it and all later ones are passed over. g_mover must be set before this is registered.
void watch_gait() {
    const int animation = (g_mover->fid >> 16) & 0xFF;
    if (g_gait == -1 && (animation == kAnimWalk || animation == kAnimRun)) g_gait = animation;
}

// Set to 0 in SetUp(), so each test has the whole allowance of polls to itself.
int g_polls = 0;
// A fight whose sequences never end fails instead of hanging.
void watchdog() {
    // The call after the 200000th is the first to abort the fight, and every later one does so
    // again, so a fight started afterwards in the same test is ended too.
    if (++g_polls > 200000) combat_abort();
}

// Adds to the rules fixture what a fight needs: messages, item prototypes, an AI packet, critter
// art, animation and a clock that needs no real waiting. A test places critters with at(), equips
// them, calls start_fight(), then sets quarrels, flags and action points, and only then calls the
// AI.
class AiTurnTest : public RulesTest {
 protected:
    std::vector<WorldArt> extra_art() const override { return world_explosion_art(); }

    // The order matters: message files, prototypes and ai.txt are written or added before the code
    // that uses them starts, and the player is placed last, when art and animation are ready.
    void SetUp() override {
        RulesTest::SetUp();
        // The directories come first, since the message files and data/ai.txt are written into
        // them below.
        make_host_dirs("text/english/game");
        make_host_dirs("data");
        write_host_file("text/english/game/item.msg", std::string("{500}{}{too dark}\n"));
        write_host_file("text/english/game/misc.msg",
                        std::string("{5000}{}{takes}\n{5001}{}{is out of ammo for}\n{5002}{}{reloads}\n"));
        write_host_file("text/english/game/combatai.msg", std::string("{10}{}{Run!}\n{11}{}{Here I come}\n{20}{}{Ouch}\n"));
        ASSERT_EQ(message_init(&misc_message_file), 1);
        ASSERT_EQ(message_load(&misc_message_file, "game\\misc.msg"), 1);
        ASSERT_EQ(item_init(), 0);
        queue_init();
        add_items();
        // A quiet, plain fighter. A taunt chance of 0 keeps it silent, as a draw from 1 up lies
        // above it, and frequencies of 0 rule out aimed shots and second modes without using a
        // draw. Tests then switch on the one option they are about.
        AiTxtPacket p;
        p.name = "Fighter";
        p.packet_num = kPacket;
        p.max_dist = 30;
        p.min_to_hit = 0;
        p.chance = 0;
        p.secondary_freq = 0;
        p.called_freq = 0;
        p.chem_use = "clean";
        p.run = {10, 10};
        p.move = {11, 11};
        p.hit[3] = {20, 20};
        // The packet must be on disk before combatai_init(), which makes it available to
        // ai_packet_by_number().
        ASSERT_EQ(aitxt_write_file("data/ai.txt", {p}), 0);
        ASSERT_EQ(combatai_init(), 0);
        // Walking (1) and running (19) need frames with offsets, for the critter to cover ground.
        // The other unarmed animations below can stand still.
        for (int a : {1, 19}) write_critter_art(a, 0, walking_art());
        for (int a : {0, 10, 11, 13, 14, 15, 16, 17, 20, 21, 33, 36, 37}) write_critter_art(a, 0, still_art(3));
        // The pistol's weapon code 1: standing, drawing, aiming and firing.
        for (int a : {0, 1, 38, 39, 45}) write_critter_art(a, 1, a == 1 ? walking_art() : still_art(3));
        // The club's code 2: standing, drawing and swinging.
        for (int a : {0, 1, 38, 39, 42}) write_critter_art(a, 2, a == 1 ? walking_art() : still_art(3));
        ASSERT_EQ(anim_init(), 0);
        // The clock starts at a fixed value and steps by itself, so that waits inside the game
        // come to an end without real time passing.
        plat_test_set_clock(100000);
        plat_test_step_clock(1);
        // Sequences advance only while background processes are run, so without anim_tick a wait
        // for a move or an attack would last until the watchdog ends the fight.
        input_add_background_process(anim_tick);
        input_add_background_process(watchdog);
        g_polls = 0;
        light_set_ambient(65536, 0);
        config_set_int(&game_config, "preferences", "combat_difficulty", 1);
        config_set_int(&game_config, "preferences", "combat_taunts", 1);
        game_clock_set_ticks(1);
        // Drops draws that may have been left over, since one of them would settle the first roll
        // of this test.
        roll_force_clear();
        // The player is on team 0 and at() defaults to team 1, so a critter placed without a team
        // belongs to the other side.
        obj_dude->data.critter.combat.team = 0;
        obj_dude->flags &= ~static_cast<uint32_t>(kObjectHidden);
        ASSERT_EQ(obj_move_to_tile(obj_dude, kCentre, 0, nullptr), 0);
    }
    // Undoes SetUp() from the outside in. The background processes go first, so that nothing
    // animates or aborts a fight while it is being taken down; fight and AI state is cleared
    // before the modules under it exit, and the base fixture goes last.
    void TearDown() override {
        input_remove_background_process(watchdog);
        input_remove_background_process(anim_tick);
        anim_stop_all();
        roll_force_clear();
        combat_reset();
        combatai_combat_over();
        combatai_exit();
        queue_exit();
        item_exit();
        message_exit(&misc_message_file);
        plat_test_use_real_clock();
        RulesTest::TearDown();
    }

    // Returns a record with the shared item art and the type set. The data belonging to the type
    // is still the caller's to fill in before adding it.
    static Proto item_proto(int pid, int type) {
        Proto p = proto_fixture_record(pid, kWorldFidItem);
        p.item.type = type;
        return p;
    }
    // Weapons and armour are made by copying a finished record and changing the differences. A
    // copy needs its own pid before it is added, and whatever is not overwritten carries over: the
    // club keeps the pistol's damage of 5 to 12.
    static void add_items() {
        Proto pistol = item_proto(kPidPistol, kItemWeapon);
        // The low four bits give the first attack mode and the next four the second. 6 is the
        // pistol's single shot, 3 the club's swing, and with the upper bits at 0 there is no
        // second mode.
        pistol.item.action_flags = 6;
        WeaponProtoData& w = pistol.item.data.weapon;
        w = {};
        w.animation_code = 1;
        w.min_damage = 5;
        w.max_damage = 12;
        w.max_range_primary = 20;
        w.ap_cost_primary = 4;
        // Set to -1 after the zeroing above, because 0 would be read as a perk number and not as
        // "none". The projectile below is treated the same way.
        w.perk = -1;
        w.projectile_pid = -1;
        w.rounds = 1;
        w.caliber = 3;
        w.ammo_type_pid = kPidBox;
        w.ammo_capacity = 10;
        proto_fixture_add(pistol);
        // Same figures under another pid. The weapon comparison test relies on the two being equal
        // until it changes cost or damage.
        Proto revolver = pistol;
        revolver.item.pid = kPidRevolver;
        proto_fixture_add(revolver);
        Proto club = pistol;
        club.item.pid = kPidClub;
        club.item.action_flags = 3;
        club.item.data.weapon.animation_code = 2;
        club.item.data.weapon.max_range_primary = 1;
        // With no capacity the club needs no rounds, although the pistol's calibre and ammunition
        // pid are still in the copied record. That makes it the weapon to fall back on when the
        // pistol is empty.
        club.item.data.weapon.ammo_capacity = 0;
        club.item.data.weapon.ap_cost_primary = 3;
        proto_fixture_add(club);
        Proto box = item_proto(kPidBox, kItemAmmo);
        // The leading 3 is the pistol's calibre, without which the box would not fit, and the 6 is
        // the number of rounds in a full box. That is fewer than the pistol's capacity of 10, so
        // one reload uses the box up.
        box.item.data.ammo = {3, 6, 0, 0, 1, 1};
        proto_fixture_add(box);
        Proto armor = item_proto(kPidArmor, kItemArmor);
        armor.item.data.armor = {};
        armor.item.data.armor.armor_class = 10;
        proto_fixture_add(armor);
        Proto mail = armor;
        mail.item.pid = kPidMail;
        // Class 2, resistance 5 and threshold 4 add up to 11, one more than the plain armour's
        // class of 10, so a single point decides the armour test.
        mail.item.data.armor.armor_class = 2;
        mail.item.data.armor.damage_resistance[1] = 5;
        mail.item.data.armor.damage_threshold[4] = 4;
        proto_fixture_add(mail);
        for (int pid : {static_cast<int>(kPidStimpak), static_cast<int>(kPidBuffout)}) {
            Proto drug = item_proto(pid, kItemDrug);
            drug.item.data.drug = {};
            // Marks every effect slot as unused; left at 0 it would name the first stat. A dose
            // therefore changes nothing unless a test fills in a slot, as the one with the deadly
            // drugs does.
            for (int32_t& s : drug.item.data.drug.stat) s = -1;
            proto_fixture_add(drug);
        }
        proto_fixture_add(proto_fixture_record(kPidWall, kWorldFidWall));
    }

    // The packet every test critter uses, to change its words.
    static AiPacket& packet() { return const_cast<AiPacket&>(*ai_packet_by_number(kPacket)); }

    // A critter of the fixture's n-th prototype on the tile, of the team.
    Object* at(int n, int tile, int team = 1) {
        // Each call makes a further critter, even for the same n; the crowd test gets thirty of
        // them from n = 0. The critter ends up with rotation 0, so a test that depends on what it
        // sees has to turn it afterwards.
        Object* c = critter(n);
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void. The same goes
        // for give() and lying().
        EXPECT_EQ(obj_move_to_tile(c, tile, 0, nullptr), 0);
        c->data.critter.combat.team = team;
        c->data.critter.combat.ai_packet = kPacket;
        c->rotation = 0;
        return c;
    }
    // Creates the object, takes it off the map and only then adds it to the owner's inventory. A
    // quantity above one makes one entry with a count, not several objects, so drugs have to be
    // counted by quantity.
    static Object* give(Object* owner, int pid, int quantity = 1) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, kWorldFidItem, pid), 0);
        EXPECT_EQ(obj_unlink_from_tile(obj, nullptr), 0);
        EXPECT_EQ(item_add(owner, obj, quantity), 0);
        return obj;
    }
    // Leaves the item on the map with no owner, where ai_search_environ() and the search for
    // ammunition can find it.
    static Object* lying(int pid, int tile) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, kWorldFidItem, pid), 0);
        EXPECT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0);
        return obj;
    }
    // Puts the weapon in the right hand by its flag alone, so no drawing is animated and no action
    // points are spent. The rounds are set directly; passing 0 gives the empty gun of the reload
    // test.
    static Object* wield(Object* owner, int pid, int rounds) {
        Object* w = give(owner, pid);
        w->data.item.weapon.ammo_quantity = rounds;
        w->data.item.weapon.ammo_type_pid = kPidBox;
        w->flags |= kObjectInRightHand;
        return w;
    }
    // Puts a blocking object on the tile. Rings of six of these are how the tests make a critter
    // or an item unreachable.
    static void wall(int tile) {
        Object* w = nullptr;
        ASSERT_EQ(obj_create(&w, kWorldFidWall, kPidWall), 0);
        ASSERT_EQ(obj_move_to_tile(w, tile, 0, nullptr), 0);
    }
    // Loads a running fight of every critter on the map, all in sequence,
    // each with its action points.
    static void start_fight() {
        // The fight is set up by writing a save block and loading it, so no opening moves are
        // played. Every critter loses its recorded attacker and gets its full action points here,
        // which is why tests set quarrels, targets and points after this call. A critter added
        // later is not in the fight until it is started again.
        Object** found = nullptr;
        const int count = obj_list_of_type(-1, 0, kArtTypeCritters, &found);
        ASSERT_GT(count, 0);
        SaveCombatDesc fight;
        fight.flags = kCombatStateRunning;
        fight.in_sequence = count;
        for (int i = 0; i < count; ++i) {
            // The cid is the critter's place in the list and ties the live object to the block.
            // With three critters the cids are 0, 1 and 2, and player_cid takes whichever of them
            // the player drew.
            found[i]->cid = i;
            found[i]->data.critter.combat.who_hit_me_cid = -1;
            found[i]->data.critter.combat.action_points = stat_value(found[i], kStatMaxActionPoints);
            fight.cids.push_back(i);
            if (found[i] == obj_dude) fight.player_cid = i;
        }
        // Frees the list only. The critters stay on the map and keep the cids combat_load()
        // matches them by.
        obj_free_list(found);
        write_host_file("fight.bin", savefile_combat_block(fight));
        XFile* in = db_fopen("fight.bin", "rb");
        ASSERT_NE(in, nullptr);
        ASSERT_EQ(combat_load(in), 0);
        db_fclose(in);
    }
    // Makes the attacker the victim's quarrel without a blow being struck. A handle is stored and
    // not a pointer, so it has to come from obj_handle(). Call it after start_fight(), which
    // clears the field.
    static void hit_by(Object* victim, Object* attacker) {
        victim->data.critter.combat.who_hit_me = obj_handle(attacker);
    }
    // Looks for the text anywhere in what was captured, so a test needs only the fixed part of a
    // line. The text can still be read after debug_capture_stop().
    static bool logged(const std::string& text) { return debug_captured().find(text) != std::string::npos; }
    static int ap(Object* c) { return c->data.critter.combat.action_points; }
    static uint32_t flags(Object* c) { return c->data.critter.combat.combat_flags; }
    // Replaces the pending draws instead of adding to them, so the next roll takes the first
    // number listed here.
    static void force(std::initializer_list<int> draws) {
        roll_force_clear();
        std::vector<int> v(draws);
        roll_force_draws(v.data(), static_cast<int>(v.size()));
    }
};

// ---- The turn ----

TEST_F(AiTurnTest, EachReasonToFleeRunsFromThePlayerAndFarAwayItDisengagesInstead) {
    struct Case {
        const char* what;
        void (*set)(Object*);
        int distance;
        uint32_t flag;
    };
    // Three cases stand 3 hexes away, inside the max_dist of 8 set below, and must run. The last
    // stands at 12, is already fleeing, and must disengage on the spot.
    const Case cases[] = {
        {"already fleeing", [](Object* k) { k->data.critter.combat.combat_flags |= kCombatFleeing; }, 3, kCombatFleeing},
        {"a crippled leg", [](Object* k) {
             // The field is a mask in which one matching bit is enough: both legs are listed, yet
             // only the right one is crippled.
             packet().hurt_too_much = kDamageCrippledLeftLeg | kDamageCrippledRightLeg;
             k->data.critter.combat.damage_flags |= kDamageCrippledRightLeg;
         }, 3, kCombatFleeing},
        {"below min_hp", [](Object* k) {
             // 9 hit points against a minimum of 10 is just under the limit.
             packet().min_hp = 10;
             k->data.critter.hp = 9;
         }, 3, kCombatFleeing},
        {"beyond max_dist", [](Object* k) { k->data.critter.combat.combat_flags |= kCombatFleeing; }, 12,
         kCombatDisengaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The packet outlives a case, so limits set by an earlier one are put back here; otherwise
        // the min_hp of 10 would still apply in the case after it.
        packet().hurt_too_much = 0;
        packet().min_hp = 0;
        packet().max_dist = 8;
        Object* k = at(0, tile_step_in_direction(kCentre, kEast, c.distance));
        start_fight();
        // Applied after start_fight(), so that loading the fight cannot undo the reason to flee.
        c.set(k);
        debug_capture_start();
        const int tile = k->tile;
        EXPECT_EQ(combatai_turn(k, nullptr), nullptr);
        debug_capture_stop();
        EXPECT_TRUE(logged("FLEEING: I'm Hurt!"));
        EXPECT_NE(flags(k) & c.flag, 0u);
        if (c.flag == kCombatFleeing) {
            EXPECT_GT(obj_distance(k, obj_dude), c.distance) << "it ran from the player";
        } else {
            EXPECT_EQ(k->tile, tile);
        }
        // The critter is marked dead and moved to level 1, while start_fight() lists level 0. The
        // next case's fight is then between its own critter and the player alone.
        combat_reset();
        k->data.critter.combat.damage_flags = kDamageDead;
        obj_move_to_tile(k, kCentre + 400, 1, nullptr);
    }
}

TEST_F(AiTurnTest, ACritterToRunFromIsWalkedAwayFromAndForgottenOnceFarEnough) {
    // The player, this critter and the one it fears stand in a row at 0, 4 and 5, so the two begin
    // next to each other.
    Object* k = at(0, tile_step_in_direction(kCentre, kEast, 4));
    Object* scary = at(1, tile_step_in_direction(k->tile, kEast, 1), 2);
    packet().max_dist = 50;
    packet().distance = kAiDistanceOnYourOwn;
    start_fight();
    // Nobody to fight: the player is its team-mate now.
    k->data.critter.combat.team = 0;
    scary->data.critter.combat.team = 0;
    // Set once the fight is running, as the thing to run from is part of the fight's own record.
    ASSERT_EQ(combat_set_run_from(k, scary), 0);
    // One point buys one hex: from a distance of 1, three points lead to exactly 4. That is too
    // near for the fear to be dropped.
    k->data.critter.combat.action_points = 3;
    combatai_turn(k, nullptr);
    EXPECT_EQ(obj_distance(k, scary), 4);
    EXPECT_EQ(combat_get_run_from(k), scary) << "still near";
    // Eight more points take it from 4 to beyond 9, where the critter is forgotten.
    k->data.critter.combat.action_points = 8;
    combatai_turn(k, nullptr);
    EXPECT_GT(obj_distance(k, scary), 9);
    EXPECT_EQ(combat_get_run_from(k), nullptr);
}

TEST_F(AiTurnTest, AFoeBeyondMaxDistDisengagesUnlessATeamMateIsNearToCloseUpOn) {
    // The player is 8 hexes off against a max_dist of 3, and "stay" rules out walking, so
    // disengaging is all that is left.
    packet().max_dist = 3;
    packet().distance = kAiDistanceStay;
    Object* k = at(0, tile_step_in_direction(kCentre, kEast, 8));
    start_fight();
    hit_by(k, obj_dude);
    combatai_turn(k, obj_dude);
    EXPECT_NE(flags(k) & kCombatDisengaged, 0u);

    // Both halves use the same critter, so the flag from the first is cleared by hand; otherwise
    // the check further down would see the old one.
    combat_reset();
    k->data.critter.combat.combat_flags = 0;
    packet().distance = kAiDistanceOnYourOwn;
    // The mate stands 8 hexes beyond the critter, on the side away from the player. Coming within
    // 5 of it therefore takes a real move.
    Object* mate = at(1, tile_step_in_direction(k->tile, kEast, 8), 1);
    // The player walled in: it cannot close in on it.
    for (int d = 0; d < 6; ++d) wall(tile_step_in_direction(kCentre, d, 1));
    // Started anew so that the mate added above takes part. That also clears the attacker, hence
    // the hit_by() that follows.
    start_fight();
    hit_by(k, obj_dude);
    combatai_turn(k, obj_dude);
    EXPECT_EQ(flags(k) & kCombatDisengaged, 0u);
    EXPECT_LE(obj_distance(k, mate), 5) << "it closed up on its team-mate";
}

TEST_F(AiTurnTest, ATeamFollowsItsLeaderAndSpareActionPointsAreLogged) {
    packet().distance = kAiDistanceOnYourOwn;
    // The leader is 12 hexes from the player and the follower 9 further on, 21 from the player in
    // all.
    Object* leader = at(0, tile_step_in_direction(kCentre, kEast, 12), 1);
    Object* k = at(1, tile_step_in_direction(leader->tile, kEast, 9), 1);
    start_fight();
    hit_by(leader, obj_dude);
    // Nobody it perceives to fight: it follows the leader.
    k->rotation = kEast;
    // The player has no attacker on record either, so nothing on his side gives the follower a
    // foe.
    obj_dude->data.critter.combat.who_hit_me = kObjectHandleNone;
    debug_capture_start();
    combatai_turn(k, nullptr);
    debug_capture_stop();
    // It began 9 hexes from the leader, so a distance of 5 or less shows that it walked. The
    // points went into the walk, and no spare ones are reported.
    EXPECT_LE(obj_distance(k, leader), 5);
    EXPECT_FALSE(logged("had extra AP's to use!"));
    // Near its leader, and still not seeing the player behind it, it has
    // points to spare.
    k->rotation = kEast;
    k->data.critter.combat.action_points = 5;
    debug_capture_start();
    combatai_turn(k, nullptr);
    debug_capture_stop();
    EXPECT_TRUE(logged(">>>NOTE: ")) << debug_captured();
}

// ---- Choosing the foe ----

TEST_F(AiTurnTest, APartyMemberTakesThePlayersTargetAndOrdersTheOthersByItsPreference) {
    // The party table comes first and names the prototype that partyMemberAdd() is to accept
    // below.
    party_table_start({kPidPlayer, kRulesPidFirst});
    Object* k = at(0, tile_step_in_direction(kCentre, kWest, 2), 0);
    ASSERT_EQ(partyMemberAdd(k), 0);
    // Counted from the party member, the weak foe is 3 hexes away and the strong one 6, both to
    // the west. Closest and weakest thus point to one foe and strongest to the other.
    Object* near_weak = at(1, tile_step_in_direction(k->tile, kWest, 3), 2);
    Object* far_strong = at(2, tile_step_in_direction(k->tile, kWest, 6), 2);
    Proto* strong = nullptr;
    ASSERT_EQ(proto_ptr(far_strong->pid, &strong), 0);
    // The bonus is what makes the farther foe the stronger. The ASSERT_GT below checks this before
    // any choice is tested.
    strong->critter.data.bonus_stats[kStatMeleeDamage] = 20;
    start_fight();
    // The member has to face west to see the foes, and at() left everybody at rotation 0.
    for (Object* c : {k, near_weak, far_strong}) c->rotation = kWest;
    // Both attack the party member.
    hit_by(near_weak, k);
    hit_by(far_strong, k);
    ASSERT_GT(combatai_strength(far_strong), combatai_strength(near_weak));

    packet().attack_who = kAiAttackWhomeverAttackingMe;
    // The player attacks the strong one, which fights back.
    ASSERT_EQ(combat_set_target(obj_dude, far_strong), 0);
    hit_by(obj_dude, far_strong);
    EXPECT_EQ(ai_danger_source(k), far_strong) << "the player's target";

    struct Case {
        int attack_who;
        Object* expected;
    };
    // Strongest must give the far foe, weakest and closest the near one. The attacker is set again
    // in each round because the search clears it, which is checked as well.
    for (const Case& c : {Case{kAiAttackStrongest, far_strong}, Case{kAiAttackWeakest, near_weak},
                          Case{kAiAttackClosest, near_weak}}) {
        SCOPED_TRACE(c.attack_who);
        packet().attack_who = c.attack_who;
        hit_by(k, far_strong);
        EXPECT_EQ(ai_danger_source(k), c.expected);
        EXPECT_EQ(k->data.critter.combat.who_hit_me, kObjectHandleNone) << "it forgot its attacker";
    }

    // A cautious member leaves a fleeing foe alone.
    packet().attack_who = kAiAttackClosest;
    packet().disposition = kAiDispositionDefensive;
    // The near foe would be the closest, but it is fleeing, so the choice moves on to the one 6
    // hexes away.
    near_weak->data.critter.combat.combat_flags |= kCombatFleeing;
    EXPECT_EQ(ai_danger_source(k), far_strong);
}

// The search leaves the AI's list sorted nearest first, and later searches
// read that order: it is the stable order by distance, ties keeping their
// places, whatever the crowd.
TEST_F(AiTurnTest, TheSearchLeavesTheListNearestFirstWithTiesInTheirPlaces) {
    // A small generator with a fixed seed, so a failing crowd comes back on the next run. Unsigned
    // overflow wraps by definition. The upper half of the state is used, as the low bits of such a
    // generator repeat quickly, and the result lies between 0 and n - 1.
    uint32_t seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
    };
    std::vector<Object*> crowd;
    for (int i = 0; i < 30; ++i) {
        // Close together, so that many stand at the same distance.
        int tile = kCentre;
        // Up to three steps of one to three hexes, so nobody is more than 9 hexes from the centre.
        // Thirty critters in so small a space are sure to tie; no steps at all leaves one on the
        // player's own tile.
        for (int steps = next(4); steps > 0; --steps) tile = tile_step_in_direction(tile, next(6), 1 + next(3));
        Object* c = at(0, tile, 1 + next(2));
        if (next(5) == 0) c->flags |= kObjectMultiHex;
        crowd.push_back(c);
    }
    start_fight();
    for (Object* from : crowd) {
        int count = 0;
        Object** list = combatai_combatants(&count);
        // Thirty in the crowd and the player make at least 31.
        ASSERT_GT(count, 30);
        // Copied before the search, which reorders the list in place. The order the previous
        // critter's search left is the start for this one, so the ties are checked against a
        // changing order.
        std::vector<Object*> expected(list, list + count);
        std::stable_sort(expected.begin(), expected.end(), [from](const Object* a, const Object* b) {
            // Empty entries go behind all the others. For two empty ones the result is false both
            // ways, which makes them equal, as std::stable_sort requires.
            if (a == nullptr || b == nullptr) return a != nullptr;
            return obj_distance(from, a) < obj_distance(from, b);
        });
        ai_danger_source(from);
        list = combatai_combatants(&count);
        EXPECT_EQ(std::vector<Object*>(list, list + count), expected) << "from the critter at " << from->tile;
    }
}

TEST_F(AiTurnTest, APerceivedFoeThatCannotBeReachedIsSkippedWithItsLine) {
    // The critter is 4 hexes from the player and turned towards him, so it does see him. Only the
    // walls keep it from attacking.
    Object* k = at(0, tile_step_in_direction(kCentre, kEast, 4));
    start_fight();
    k->rotation = kWest;
    // The player has been struck by this critter, which makes him a foe worth considering. Without
    // that the search could return null for another reason than the walls.
    hit_by(obj_dude, k);
    // Walls all round the player: no path, and a punch does not reach.
    for (int d = 0; d < 6; ++d) wall(tile_step_in_direction(kCentre, d, 1));
    debug_capture_start();
    EXPECT_EQ(ai_danger_source(k), nullptr);
    debug_capture_stop();
    EXPECT_TRUE(logged("I couldn't get at my target!  Picking alternate!"));
}

TEST_F(AiTurnTest, PerceptionByFacingCombatTheCyanBitAndThePlayersSneaking) {
    // Perception 5: 25 hexes ahead, 5 (10 in combat) all round.
    struct Case {
        const char* what;
        int distance;
        bool facing;
        bool combat;
        bool cyan;
        int sneak;  // 0 none, 1 sneaking, 2 sneaking that works
        int sneak_skill;
        bool seen;
    };
    // The limits come in pairs, the last distance seen and the first not seen. From the 25 hexes
    // ahead, the cyan bit leaves 12 (half, rounded down), sneaking 16 (two thirds), sneaking that
    // works 6 (a quarter), and a skill of 300 takes one more away, leaving 5.
    const Case cases[] = {
        {"ahead", 25, true, false, false, 0, 0, true},
        {"ahead, too far", 26, true, false, false, 0, 0, false},
        {"behind", 6, false, false, false, 0, 0, false},
        {"behind in combat", 10, false, true, false, 0, 0, true},
        {"cyan halves the view ahead", 13, true, false, true, 0, 0, false},
        {"cyan near", 12, true, false, true, 0, 0, true},
        {"sneaking", 16, true, false, false, 1, 0, true},
        {"sneaking, too far", 17, true, false, false, 1, 0, false},
        {"sneaking that works", 6, true, false, false, 2, 0, true},
        {"sneaking that works, too far", 7, true, false, false, 2, 0, false},
        {"a master sneak", 6, true, false, false, 2, 300, false},
        {"a master sneak nearer", 5, true, false, false, 2, 300, true},
    };
    // The watcher stays where it is and the player is moved about it, always to the east. Facing
    // east then means seeing him ahead, facing west having him behind.
    Object* k = at(0, kCentre + 400);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(obj_move_to_tile(obj_dude, tile_step_in_direction(k->tile, kEast, c.distance), 0, nullptr), 0);
        k->rotation = c.facing ? kEast : kWest;
        // Written straight into the global, as being in combat is all that counts here and no
        // fight has to be loaded.
        combat_state = c.combat ? static_cast<int>(kCombatStateRunning) : 0;
        obj_dude->flags = c.cyan ? obj_dude->flags | kObjectRenderCyan : obj_dude->flags & ~kObjectRenderCyan;
        Proto* player = nullptr;
        ASSERT_EQ(proto_ptr(kPidPlayer, &player), 0);
        // The player's prototype is shared by all cases, so the skill is written each time, also
        // when it is 0.
        player->critter.data.skills[8] = c.sneak_skill;
        if (c.sneak != 0) {
            critter_dude_flag_set(kDudeStateSneaking);
            // The sneak roll: 1 works, 100 fails.
            force({c.sneak == 2 ? 1 : 100, 100, 100});
            critter_sneak_event(obj_dude, nullptr);
            roll_force_clear();
            // Stops here if the roll did not bring about the state the case is named for, since
            // the result would then say nothing about perception.
            ASSERT_EQ(critter_sneak_working() != 0, c.sneak == 2);
        } else {
            critter_dude_flag_clear(kDudeStateSneaking);
        }
        EXPECT_EQ(combatai_can_perceive(k, obj_dude), c.seen ? 1 : 0);
    }
    // The loop leaves its last case in force: combat off, but a player who is sneaking. State,
    // flag and cyan bit are cleared so that later code starts from a plain player.
    combat_state = 0;
    critter_dude_flag_clear(kDudeStateSneaking);
    obj_dude->flags &= ~kObjectRenderCyan;
}

// ---- Closing in ----

TEST_F(AiTurnTest, TheApproachStaysStaysCloseAndStopsNextToItsTarget) {
    // The critter stands 3 hexes from the player and the foe 8 beyond it, 11 from the player, so
    // going for the foe means leaving him.
    Object* k = at(0, tile_step_in_direction(kCentre, kEast, 3));
    Object* foe = at(1, tile_step_in_direction(k->tile, kEast, 8), 2);
    start_fight();
    packet().distance = kAiDistanceStay;
    EXPECT_EQ(ai_move_steps_closer(k, foe, 5, 0), -1);
    // Staying close, it does not leave the player for a foe far from it.
    packet().distance = kAiDistanceStayClose;
    EXPECT_EQ(ai_move_steps_closer(k, foe, 5, 0), -1);
    packet().distance = kAiDistanceCharge;
    // The distance is 8 here. Three steps must leave 5, and a further 20 must end at 1 and not on
    // the foe's tile.
    const int before = obj_distance(k, foe);
    EXPECT_EQ(ai_move_steps_closer(k, foe, 3, 0), 0);
    EXPECT_EQ(obj_distance(k, foe), before - 3);
    EXPECT_EQ(ai_move_steps_closer(k, foe, 20, 0), 0);
    EXPECT_EQ(obj_distance(k, foe), 1);
    const int tile = k->tile;
    EXPECT_EQ(ai_move_steps_closer(k, foe, 3, 0), -1) << "next to it nothing happens";
    EXPECT_EQ(k->tile, tile);
}

TEST_F(AiTurnTest, ATargetOnSeveralHexesIsReachedAndItsFlagPutBack) {
    // The flag checked after each approach is kObjectHidden on the target. It has to be clear
    // whether the path was found or not, or the target would drop out of sight for good.
    Object* k = at(0, tile_step_in_direction(kCentre, kEast, 3));
    Object* big = at(1, tile_step_in_direction(k->tile, kEast, 6), 2);
    big->flags |= kObjectMultiHex;
    start_fight();
    packet().distance = kAiDistanceCharge;
    EXPECT_EQ(ai_move_steps_closer(k, big, 10, 0), 0);
    EXPECT_LE(obj_distance(k, big), 1);
    EXPECT_EQ(big->flags & kObjectHidden, 0u);
    // Walled in, the search fails and the flag is still put back.
    for (int d = 0; d < 6; ++d) wall(tile_step_in_direction(k->tile, d, 1));
    Object* far_big = at(2, tile_step_in_direction(k->tile, kWest, 6), 2);
    far_big->flags |= kObjectMultiHex;
    EXPECT_EQ(ai_move_steps_closer(k, far_big, 10, 0), -1);
    EXPECT_EQ(far_big->flags & kObjectHidden, 0u);
}

TEST_F(AiTurnTest, ABlockedPathMakesTheCritterInTheWayTheGoal) {
    // A corridor of walls with a team-mate standing in it.
    Object* k = at(0, kCentre + 2000);
    // The hex between the critter and the blocker. It has to stay free, as it is the one step the
    // critter can take.
    const int row = tile_step_in_direction(k->tile, kEast, 1);
    Object* blocker = at(1, tile_step_in_direction(k->tile, kEast, 2), 1);
    Object* foe = at(2, tile_step_in_direction(k->tile, kEast, 6), 2);
    // Lays walls along both sides of the row. Directions 0, 5, 2 and 3 are all but east and west,
    // so no wall is put on the row by a step along it.
    for (int i = 0; i <= 7; ++i) {
        const int along = tile_step_in_direction(k->tile, kEast, i);
        for (int side : {0, 5, 2, 3}) {
            const int t = tile_step_in_direction(along, side, 1);
            // Skips tiles that are occupied and tiles on the direct way between the two. The
            // critter and its foe are 6 hexes apart: a tile on the row has distances that add up
            // to 6 and stays open, one beside it adds up to more and is walled.
            if (t != row && obj_blocking_at(nullptr, t, 0) == nullptr &&
                tile_hex_distance(t, k->tile) + tile_hex_distance(t, foe->tile) > tile_hex_distance(k->tile, foe->tile))
                wall(t);
        }
    }
    // Closes the end behind the critter. It is now shut in with a single free hex, and the blocker
    // is the only way out.
    wall(tile_step_in_direction(k->tile, kWest, 1));
    start_fight();
    packet().distance = kAiDistanceCharge;
    // Makes sure that there is no path to the foe. If one were found, the approach below would
    // succeed without dealing with the blocker at all.
    ASSERT_EQ(anim_find_path(k, k->tile, foe->tile, nullptr, 0), 0) << "the corridor is closed";
    EXPECT_EQ(ai_move_steps_closer(k, foe, 8, 0), 0);
    EXPECT_EQ(obj_distance(k, blocker), 1) << "it went up to the critter in the way";
}

TEST_F(AiTurnTest, ItRunsOnlyWithHalfItsPointsAndArtThatCanRun) {
    // The foe is 12 hexes away, so there is still ground to cover after the first, shorter
    // approach.
    Object* k = at(0, tile_step_in_direction(kCentre, kEast, 3));
    Object* foe = at(1, tile_step_in_direction(k->tile, kEast, 12), 2);
    start_fight();
    packet().distance = kAiDistanceCharge;
    const int max_ap = stat_value(k, kStatMaxActionPoints);
    ASSERT_NE(art_critter_fid_should_run(k->fid), 0);
    struct Case {
        int steps;
        int animation;
    };
    // The two cases lie on either side of half the maximum, rounded down. With a maximum of 8,
    // three steps are walked and four are run.
    for (const Case& c : {Case{max_ap / 2 - 1, kAnimWalk}, Case{max_ap / 2, kAnimRun}}) {
        SCOPED_TRACE(c.steps);
        // The first approach used points, so they are filled up again; only the number of steps
        // may differ between the cases.
        k->data.critter.combat.action_points = max_ap;
        // The move is registered, then waited for: look at it as it goes.
        g_mover = k;
        g_gait = -1;
        // Registered only round the call. ai_move_steps_closer() returns when the move is over, so
        // the gait has to be caught by a background process during the wait.
        input_add_background_process(watch_gait);
        EXPECT_EQ(ai_move_steps_closer(k, foe, c.steps, 0), 0);
        input_remove_background_process(watch_gait);
        EXPECT_EQ(g_gait, c.animation);
    }
}

// ---- Out of the line of fire ----

TEST_F(AiTurnTest, AWeakerCritterInAStrongerMatesLineStepsAside) {
    // From west to east stand the player, the shooter at 3, the critter at 5 and the foe at 8, so
    // the critter is right in the shooter's line.
    Object* shooter = at(0, tile_step_in_direction(kCentre, kEast, 3), 1);
    Object* k = at(1, tile_step_in_direction(shooter->tile, kEast, 2), 1);
    Object* foe = at(2, tile_step_in_direction(k->tile, kEast, 3), 2);
    wield(shooter, kPidPistol, 10);
    shooter->rotation = kEast;
    start_fight();
    ASSERT_EQ(combat_set_target(shooter, foe), 0);
    // Only the weaker of the two gives way, so the test stops here if the prototypes do not bear
    // that out.
    ASSERT_GE(combatai_strength(shooter), combatai_strength(k));
    packet().distance = kAiDistanceOnYourOwn;
    // The nearer of the two tiles beside its own, off the line.
    const int right = tile_step_in_direction(k->tile, (kEast + 1) % 6, 1);
    const int left = tile_step_in_direction(k->tile, (kEast + 5) % 6, 1);
    // With direction 0 walled off, direction 2 is the one side step left, and the final tile can
    // be checked exactly.
    wall(left);
    debug_capture_start();
    hit_by(k, obj_dude);
    // Two points are enough for the single step aside but not for much besides, which keeps later
    // moves from hiding it.
    k->data.critter.combat.action_points = 2;
    combatai_turn(k, foe);
    debug_capture_stop();
    EXPECT_TRUE(logged("In the way!"));
    EXPECT_EQ(k->tile, right);
}

// ---- Taunts ----

TEST_F(AiTurnTest, TauntsFollowThePreferenceTheChanceAndTheMessages) {
    Object* k = at(0, tile_step_in_direction(kCentre, kEast, 3));
    packet().chance = 50;
    // The message is registered as part of an animation sequence, so it appears only once the
    // sequence runs. The loop polls until a text shows, 100 times at most, as the silent cases
    // never show one. With a text already on screen it does not poll at all.
    auto say = [&](int kind) {
        EXPECT_EQ(anim_begin(kAnimBeginReserved), 0);
        const int result = combatai_msg(k, nullptr, kind, 0);
        anim_end();
        for (int i = 0; i < 100 && text_object_count() == 0; ++i) input_poll();
        return result;
    };
    config_set_int(&game_config, "preferences", "combat_taunts", 0);
    // These draws would make it speak: 1 is within the chance and 0 picks the first line. Both
    // must still be there afterwards.
    force({1, 0});
    EXPECT_EQ(say(0), 0);
    EXPECT_EQ(roll_forced_left(), 2) << "off: nothing drawn";
    config_set_int(&game_config, "preferences", "combat_taunts", 1);
    // 51 is the first draw above the chance of 50. Below, 50 itself still speaks, so the limit is
    // included.
    force({51});
    EXPECT_EQ(say(0), 0);
    EXPECT_EQ(text_object_count(), 0) << "above the chance";
    force({50, 0});
    EXPECT_EQ(say(0), 0);
    EXPECT_EQ(text_object_count(), 1);
    // A second text waits while one is on screen.
    force({1, 0});
    EXPECT_EQ(say(1), 0);
    EXPECT_EQ(text_object_count(), 1);
    // A missing message.
    packet().attack_start = 30;
    packet().attack_end = 30;
    force({1, 0});
    debug_capture_start();
    EXPECT_EQ(say(2), -1);
    debug_capture_stop();
    EXPECT_TRUE(logged("ERROR: combatai_msg: Couldn't find message # 30"));
    // Nobody speaks for the player.
    EXPECT_EQ(combatai_msg(obj_dude, nullptr, 0, 0), -1);
}

// ---- Alerting ----

TEST_F(AiTurnTest, WitnessesJoinAndOneThatDoesNotSeeTheKillerRunsFromTheBody) {
    // The victim is at 3 and the witness at 6, facing west towards it. The killer stands 30 hexes
    // behind the witness and goes unseen, which leaves the body as the thing to run from.
    Object* victim = at(0, tile_step_in_direction(kCentre, kEast, 3), 1);
    Object* witness = at(1, tile_step_in_direction(victim->tile, kEast, 3), 1);
    Object* killer = at(2, tile_step_in_direction(witness->tile, kEast, 30), 2);
    Object* mate = at(3, tile_step_in_direction(kCentre, kWest, 3), 0);
    start_fight();
    witness->rotation = kWest;
    victim->data.critter.combat.damage_flags |= kDamageDead;
    hit_by(victim, killer);
    // Clears what loading the fight may have set, so that a join flag found later comes from the
    // calls being tested.
    for (Object* c : {witness, mate}) c->data.critter.combat.combat_flags = 0;
    debug_capture_start();
    combatai_witnesses(victim);
    debug_capture_stop();
    EXPECT_NE(flags(witness) & kCombatJoin, 0u);
    EXPECT_EQ(combat_get_run_from(witness), victim);
    EXPECT_TRUE(logged("Somebody Died and I don't know why!  Run!!!"));

    // The player's team-mates who see the player join at the round's end.
    mate->rotation = kEast;
    combatai_call_team(obj_dude);
    EXPECT_NE(flags(mate) & kCombatJoin, 0u);
}

TEST_F(AiTurnTest, ChangingTeamsForgetsAnAttackerOfTheNewTeamAndMendsAnInvalidOne) {
    Object* k = at(0, tile_step_in_direction(kCentre, kEast, 3), 1);
    Object* other = at(1, tile_step_in_direction(kCentre, kEast, 6), 2);
    start_fight();
    // Attacker and target are both the critter of team 2. Joining that team has to drop the two
    // records, or it would go on fighting its new mates.
    hit_by(k, other);
    ASSERT_EQ(combat_set_target(k, other), 0);
    EXPECT_EQ(combatai_change_team(k, 2), 0);
    EXPECT_EQ(k->data.critter.combat.team, 2);
    EXPECT_EQ(k->data.critter.combat.who_hit_me, kObjectHandleNone);
    EXPECT_EQ(combat_get_target(k), nullptr);

    // -1 is neither a handle nor the value for "nobody". The change of team has to report it and
    // replace it with kObjectHandleNone, and still succeed.
    k->data.critter.combat.who_hit_me = -1;
    debug_capture_start();
    EXPECT_EQ(combatai_change_team(k, 3), 0);
    debug_capture_stop();
    EXPECT_EQ(k->data.critter.combat.who_hit_me, kObjectHandleNone);
    EXPECT_TRUE(logged("Error: CombatData found with invalid who_hit_me!"));
    // An item has no team, so the call is refused with -1.
    EXPECT_EQ(combatai_change_team(lying(kPidClub, kCentre + 50), 1), -1);
}

// ---- The attack routine ----

TEST_F(AiTurnTest, ATargetItCannotPossiblyHitMakesItFlee) {
    // Right next to the player, so range is no obstacle and only the chance to hit can stop the
    // attack.
    Object* k = at(0, tile_step_in_direction(kCentre, kEast, 1));
    start_fight();
    // No percentage reaches 200, so every attack falls short of the minimum. The routine still
    // returns 0: fleeing is a way of finishing, not an error.
    packet().min_to_hit = 200;
    debug_capture_start();
    EXPECT_EQ(ai_try_attack(k, obj_dude), 0);
    debug_capture_stop();
    EXPECT_TRUE(logged("FLEEING: Can't possibly Hit Target!"));
    EXPECT_NE(flags(k) & kCombatFleeing, 0u);
    EXPECT_GT(obj_distance(k, obj_dude), 1);
}

TEST_F(AiTurnTest, AnEmptyWeaponIsReloadedFromThePackOrTheMapElseItsOwnerSaysSoAndChanges) {
    struct Case {
        const char* what;
        bool box_in_pack;
        bool box_on_map;
        int box_rounds;
        const char* line;
    };
    const Case cases[] = {
        {"from the pack, the box used up", true, false, 6, "reloads"},
        {"from the map", false, true, 6, "reloads"},
        {"nothing fits", false, false, 0, "is out of ammo for"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object* k = at(0, tile_step_in_direction(kCentre, kEast, 5));
        Object* gun = wield(k, kPidPistol, 0);
        // A handle, because reloading destroys the emptied box and a pointer to it would dangle.
        // obj_from_handle() then answers with null.
        ObjectHandle box = kObjectHandleNone;
        if (c.box_in_pack) box = obj_handle(give(k, kPidBox));
        if (c.box_on_map) box = obj_handle(lying(kPidBox, tile_step_in_direction(k->tile, kWest, 2)));
        start_fight();
        // Cleared so that lines[0] is the first thing the attack itself reports.
        monitor_clear();
        // Reloading costs two, then the shot four.
        k->data.critter.combat.action_points = 6;
        ai_try_attack(k, obj_dude);
        const std::vector<std::string> lines = monitor_messages();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
        if (c.box_rounds > 0) {
            // The empty gun takes all 6 rounds, and a shot leaves 5. In the map case points also
            // go into fetching the box, so the shot may not happen; with the box in the pack, 6 -
            // 2 - 4 = 0 points makes 5 rounds certain.
            EXPECT_GE(item_ammo_quantity(gun), 5) << "loaded with the six, one of them perhaps fired";
            EXPECT_EQ(obj_from_handle(box), nullptr) << "the used-up box is gone";
            if (c.box_in_pack) {
                EXPECT_EQ(item_ammo_quantity(gun), 5);
                EXPECT_EQ(ap(k), 0) << "reloading cost two points, the shot four";
            }
        } else {
            EXPECT_EQ(gun->flags & kObjectInRightHand, 0u) << "it put the empty weapon away";
        }
        // The critter is put out of the way, so that the next case's fight has just one opponent,
        // with its own gun and box.
        combat_reset();
        k->data.critter.combat.damage_flags = kDamageDead;
        obj_move_to_tile(k, kCentre + 400, 1, nullptr);
    }
}

TEST_F(AiTurnTest, OutOfRangeItClosesInAndNextToItsTargetItAttacks) {
    Object* k = at(0, tile_step_in_direction(kCentre, kEast, 5));
    start_fight();
    packet().distance = kAiDistanceOnYourOwn;
    const int hp = critter_current_hp(obj_dude);
    // A hit of at least one point, always.
    Proto* proto = nullptr;
    ASSERT_EQ(proto_ptr(k->pid, &proto), 0);
    // Changes the prototype and not the critter, so any critter sharing it gets the same skill and
    // damage.
    proto->critter.data.skills[3] = 300;
    proto->critter.data.bonus_stats[kStatMeleeDamage] = 5;
    // Four hexes bring it from 5 to 1 and leave 6 of the 10 points for punching.
    k->data.critter.combat.action_points = 10;
    ai_try_attack(k, obj_dude);
    EXPECT_EQ(obj_distance(k, obj_dude), 1);
    EXPECT_LT(critter_current_hp(obj_dude), hp) << "it punched the player";
}

// A charging foe whose quarrel is with the player, five hexes off, comes up
// to him and punches him in its own turn, however the quarrel began; a
// critter of another team with no quarrel stays where it stands.
TEST_F(AiTurnTest, AFoeThatSeesThePlayerItsQuarrelIsWithClosesInAndHitsHim) {
    struct Case {
        const char* what;
        int quarrel;  // 0 none, 1 the player hit it, 2 a team-mate, 3 a team-mate now dead
        bool fights;
    };
    const Case cases[] = {
        {"hit by the player", 1, true},
        {"its team-mate hit by the player", 2, true},
        {"its team-mate killed by the player", 3, true},
        {"no quarrel", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int start = tile_step_in_direction(kCentre, kEast, 5);
        Object* k = at(0, start);
        // The mate is on the same team but 8 hexes away on the player's other side, so it does not
        // stand between the critter and the player.
        Object* mate = at(1, tile_step_in_direction(kCentre, kWest, 8));
        // It faces the player.
        k->rotation = tile_direction_to(k->tile, obj_dude->tile);
        start_fight();
        // Case 1 gives the critter a quarrel of its own. In 2 and 3 only the mate has one, and the
        // critter has to take it up from there, in 3 from a mate who is already dead.
        if (c.quarrel == 1) hit_by(k, obj_dude);
        if (c.quarrel >= 2) hit_by(mate, obj_dude);
        if (c.quarrel == 3) mate->data.critter.combat.damage_flags = kDamageDead;
        packet().distance = kAiDistanceCharge;
        packet().attack_who = kAiAttackClosest;
        Proto* proto = nullptr;
        ASSERT_EQ(proto_ptr(k->pid, &proto), 0);
        proto->critter.data.skills[3] = 300;
        proto->critter.data.bonus_stats[kStatMeleeDamage] = 5;
        k->data.critter.combat.action_points = 10;
        // Set afresh for each case, so that the damage of an earlier one is not taken for a punch
        // in this one.
        obj_dude->data.critter.hp = 50;
        combatai_turn(k, nullptr);
        if (c.fights) {
            EXPECT_EQ(obj_distance(k, obj_dude), 1);
            EXPECT_LT(critter_current_hp(obj_dude), 50) << "it punched the player";
        } else {
            EXPECT_EQ(k->tile, start);
            EXPECT_EQ(critter_current_hp(obj_dude), 50);
        }
        // The turn may leave sequences and AI records behind. They are dropped before the two
        // critters are retired, so that the next case starts without a quarrel.
        anim_stop_all();
        combat_reset();
        combatai_combat_over();
        for (Object* gone : {k, mate}) {
            gone->data.critter.combat.damage_flags = kDamageDead;
            obj_move_to_tile(gone, kCentre + 400, 1, nullptr);
        }
    }
}

TEST_F(AiTurnTest, WithoutThePointsForItsWeaponItChangesToOneItCanAfford) {
    Object* k = at(0, tile_step_in_direction(kCentre, kEast, 1));
    // Loaded, so that a lack of points is the only reason to put it away.
    Object* gun = wield(k, kPidPistol, 10);
    Object* club = give(k, kPidClub);
    start_fight();
    // Enough for the club's three, not the pistol's four.
    k->data.critter.combat.action_points = 3;
    // Hit mode and weapon are passed in and out: they go in describing the pistol and come back
    // describing the choice.
    int hit_mode = kHitModeRightPrimary;
    Object* weapon = gun;
    EXPECT_EQ(ai_switch_weapons(k, &hit_mode, &weapon, obj_dude), 0);
    EXPECT_EQ(weapon, club);
    EXPECT_NE(club->flags & kObjectInRightHand, 0u);
    EXPECT_EQ(hit_mode, kHitModeRightPrimary);
    // Without the points even for a punch it gives up.
    k->data.critter.combat.action_points = 0;
    // -1 tells the caller that nothing can be done with the points left, not even barehanded.
    EXPECT_EQ(ai_switch_weapons(k, &hit_mode, &weapon, obj_dude), -1);
}

// ---- Weapons, hit modes, aimed shots ----

TEST_F(AiTurnTest, AFrequencyBelowOneNeverAimsAndNeverUsesTheSecondMode) {
    Object* k = at(0, tile_step_in_direction(kCentre, kEast, 3));
    Object* gun = wield(k, kPidPistol, 10);
    Proto* proto = nullptr;
    ASSERT_EQ(proto_ptr(kPidPistol, &proto), 0);
    // A burst as the second mode.
    proto->item.action_flags = 6 | 7 << 4;
    proto->item.data.weapon.max_range_secondary = 20;
    start_fight();
    k->data.critter.combat.action_points = 20;
    packet().area_attack_mode = kAiAreaSometimes;
    for (int freq : {0, -3}) {
        SCOPED_TRACE(freq);
        packet().called_freq = freq;
        packet().secondary_freq = freq;
        // Three draws that would each favour aiming or the second mode. Finding all three left at
        // the end shows that the frequency was ruled out before any roll.
        force({1, 1, 1});
        EXPECT_EQ(ai_called_shot(k, obj_dude, kHitModeRightPrimary), kHitLocationTorso);
        // The second mode is tested only where it could be used at all; otherwise the first would
        // be picked for that reason and prove nothing.
        if (ai_can_use_weapon(k, gun, kHitModeRightSecondary) != 0) {
            EXPECT_EQ(ai_pick_hit_mode(k, gun, obj_dude), kHitModeRightPrimary);
        }
        EXPECT_EQ(roll_forced_left(), 3) << "no draw was made";
        roll_force_clear();
    }
    // A frequency of one always draws one.
    packet().called_freq = 1;
    // Far below any chance to hit, so that the penalty for aiming cannot turn the shot back into
    // one at the torso.
    packet().min_to_hit = -1000;
    // The 1 meets the frequency and the 6 is the hit location, which comes back unchanged.
    force({1, 6});
    const int location = ai_called_shot(k, obj_dude, kHitModeRightPrimary);
    if (item_hit_mode_can_aim(k, kHitModeRightPrimary) != 0) {
        EXPECT_EQ(location, 6);
    }
}

TEST_F(AiTurnTest, OptionWordsOutsideTheirTablesCountAsUnset) {
    Object* k = at(0, tile_step_in_direction(kCentre, kEast, 3));
    Object* gun = wield(k, kPidPistol, 10);
    start_fight();
    // One value below and one above the valid range, as either could index outside a table.
    for (int bad : {-7, 99}) {
        SCOPED_TRACE(bad);
        packet().distance = bad;
        packet().best_weapon = bad;
        packet().run_away_mode = bad;
        packet().area_attack_mode = bad;
        packet().attack_who = bad;
        packet().chem_use = bad;
        EXPECT_EQ(ai_get_distance(k), -1);
        EXPECT_EQ(ai_get_best_weapon(k), -1);
        // Unset orders the ranged first: the pistol may be used.
        EXPECT_EQ(ai_can_use_weapon(k, gun, kHitModeRightPrimary), 1);
        k->data.critter.combat.action_points = 5;
        // There is no result to check here: the point is that a full turn gets through with every
        // option word unset.
        combatai_turn(k, obj_dude);
    }
}

TEST_F(AiTurnTest, TheWeaponComparison) {
    Object* k = at(0, tile_step_in_direction(kCentre, kEast, 3));
    Proto* pistol = nullptr;
    ASSERT_EQ(proto_ptr(kPidPistol, &pistol), 0);
    Object* gun = give(k, kPidPistol);
    Object* club = give(k, kPidClub);
    start_fight();
    packet().best_weapon = kAiWeaponRandom;
    // At random the first weapon wins up to 50 and the second from 51 on.
    force({50});
    EXPECT_EQ(ai_best_weapon(k, gun, club, obj_dude), gun);
    force({51});
    EXPECT_EQ(ai_best_weapon(k, gun, club, obj_dude), club);

    // Ranged over melee: the pistol wins on rank.
    packet().best_weapon = kAiWeaponRangedOverMelee;
    // The pistol is passed second here, so it cannot win just by coming first.
    EXPECT_EQ(ai_best_weapon(k, club, gun, obj_dude), gun);
    // A hidden item is taken at once.
    Proto* club_proto = nullptr;
    ASSERT_EQ(proto_ptr(kPidClub, &club_proto), 0);
    club_proto->item.action_flags |= kItemHiddenItem;
    EXPECT_EQ(ai_best_weapon(k, club, gun, obj_dude), club);
    // The prototype is shared, so the flag is removed again to leave the club as it was.
    club_proto->item.action_flags &= ~kItemHiddenItem;
    // Of one rank: six points of value apart decide, else the worth.
    packet().best_weapon = kAiWeaponNoPref;
    Object* other = give(k, kPidRevolver);
    Proto* revolver = nullptr;
    ASSERT_EQ(proto_ptr(kPidRevolver, &revolver), 0);
    EXPECT_EQ(ai_best_weapon(k, gun, other, obj_dude), gun) << "a tie keeps the first";
    revolver->item.cost = 10;
    EXPECT_EQ(ai_best_weapon(k, gun, other, obj_dude), other) << "the more valuable";
    // The middle of 5 to 30 is 17.5 and that of the pistol's 5 to 12 is 8.5. Nine apart is more
    // than the six needed, so the pistol's higher cost set next must not count.
    revolver->item.data.weapon.max_damage = 30;
    pistol->item.cost = 100;
    EXPECT_EQ(ai_best_weapon(k, gun, other, obj_dude), other) << "six points of value apart outweigh the worth";
}

TEST_F(AiTurnTest, TheBestWeaponInTheInventorySkipsWhatItCannotAffordOrLoad) {
    Object* k = at(0, tile_step_in_direction(kCentre, kEast, 3));
    Object* gun = give(k, kPidPistol);
    // The search has to see both that the gun is empty and that no fitting rounds are carried. The
    // box given later changes only the second of these, and the gun is accepted unloaded.
    gun->data.item.weapon.ammo_quantity = 0;
    Object* club = give(k, kPidClub);
    start_fight();
    k->data.critter.combat.action_points = 10;
    EXPECT_EQ(ai_best_weapon_in_inventory(k, 1, obj_dude), club) << "an empty pistol without rounds is skipped";
    give(k, kPidBox);
    EXPECT_EQ(ai_best_weapon_in_inventory(k, 1, obj_dude), gun);
    k->data.critter.combat.action_points = 3;
    EXPECT_EQ(ai_best_weapon_in_inventory(k, 1, obj_dude), club) << "four points for the pistol";
    // With 0 as the second argument the cost in points is not looked at, so the pistol wins again
    // with the same 3 points.
    EXPECT_EQ(ai_best_weapon_in_inventory(k, 0, obj_dude), gun);
    Proto* proto = nullptr;
    ASSERT_EQ(proto_ptr(k->pid, &proto), 0);
    proto->critter.data.body_type = 1;
    EXPECT_EQ(ai_best_weapon_in_inventory(k, 0, obj_dude), nullptr) << "a body that holds no weapons";
    proto->critter.data.body_type = 0;
}

// ---- Drugs and armour ----

TEST_F(AiTurnTest, TheChemRuleHealsBelowItsThresholdAndTakesOtherDrugsByItsChance) {
    struct Case {
        int chem_use;
        int hp_percent;
        int stims;
        int buffouts;
        int stims_left;
        int buffouts_left;
    };
    // 59 and 61 percent lie on either side of a limit of 60, and 40 percent is still too healthy
    // for the "lots" rule. Of three buffouts "always" takes all, "anytime" two and "sometimes"
    // one.
    const Case cases[] = {
        {kAiChemClean, 10, 2, 0, 2, 0},
        {kAiChemStimsWhenHurtLittle, 59, 2, 0, 1, 0},
        {kAiChemStimsWhenHurtLittle, 61, 2, 0, 2, 0},
        {kAiChemStimsWhenHurtLots, 40, 2, 0, 2, 0},
        {kAiChemAlways, 100, 0, 3, 0, 0},
        {kAiChemAnytime, 100, 0, 3, 0, 1},
        {kAiChemSometimes, 100, 0, 3, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chem_use);
        SCOPED_TRACE(c.hp_percent);
        Object* k = at(0, tile_step_in_direction(kCentre, kEast, 3));
        if (c.stims > 0) give(k, kPidStimpak, c.stims);
        if (c.buffouts > 0) give(k, kPidBuffout, c.buffouts);
        start_fight();
        packet().chem_use = c.chem_use;
        packet().chem_primary_desire[0] = kPidBuffout;
        const int max = stat_value(k, kStatMaxHitPoints);
        // Whole-number division rounds down: 59 percent of 30 gives 17. The lower bound of 1 keeps
        // a small maximum from producing a dead critter.
        k->data.critter.hp = std::max(1, max * c.hp_percent / 100);
        k->data.critter.combat.action_points = 10;
        // Round 0 is a third round; the chance is drawn as 0.
        force({0});
        ai_check_drugs(k);
        roll_force_clear();
        // Adds up quantities, because doses of one kind share a single inventory entry.
        int stims = 0, buffouts = 0;
        for (int i = 0; i < k->inventory.count; ++i) {
            stims += k->inventory.items[i].item->pid == kPidStimpak ? k->inventory.items[i].quantity : 0;
            buffouts += k->inventory.items[i].item->pid == kPidBuffout ? k->inventory.items[i].quantity : 0;
        }
        EXPECT_EQ(buffouts, c.buffouts_left);
        // The 59 percent row only asks for fewer than two. The fixture's stimpak restores nothing,
        // so the critter is still below the limit after one dose and may take another.
        if (c.chem_use != kAiChemStimsWhenHurtLittle || c.hp_percent != 59) EXPECT_EQ(stims, c.stims_left);
        else EXPECT_LT(stims, c.stims) << "it healed";
        combat_reset();
        k->data.critter.combat.damage_flags = kDamageDead;
        obj_move_to_tile(k, kCentre + 400, 1, nullptr);
    }
}

// A dose that kills the critter taking it runs its destroy procedure, which
// here takes the critter away, and a drug's pick-up procedure may take away
// the critter picking it up: either way the critter takes, picks up and
// says nothing more, and nothing it held is left behind.
TEST_F(AiTurnTest, ACritterItsDrugTakesAwayTakesNothingMore) {
    std::string error;
    ASSERT_TRUE(script_world_start({{"gone", {{"no_p_proc", ""}, {"destroy_p_proc", "self_obj\ndestroy_object\n"}}, 0, ""},
                                    {"grab", {{"no_p_proc", ""}, {"pickup_p_proc", "source_obj\ndestroy_object\n"}}, 0, ""}},
                                   &error))
        << error;
    // Both drugs kill.
    for (int pid : {static_cast<int>(kPidStimpak), static_cast<int>(kPidBuffout)}) {
        Proto* proto = nullptr;
        ASSERT_EQ(proto_ptr(pid, &proto), 0);
        proto->item.data.drug.stat[0] = kStatCurrentHitPoints;
        proto->item.data.drug.amount[0] = -1000;
    }
    struct Case {
        const char* what;
        int chem_use;
        int hp_percent;
        int stims, buffouts;
        bool lying;  // a stimpak lies beside it, with the pick-up procedure
    };
    const Case cases[] = {
        {"a healing dose", kAiChemStimsWhenHurtLots, 10, 2, 0, false},
        {"a desired dose", kAiChemAlways, 100, 0, 2, false},
        {"picking one up", kAiChemStimsWhenHurtLots, 10, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object* k = at(0, tile_step_in_direction(kCentre, kEast, 3));
        // Script 0 is "gone", which destroys its owner when the owner dies. Script 1, used for the
        // lying stimpak, destroys whoever picks it up.
        k->script_id = script_world_record(kScriptTypeCritter, 0, k);
        ASSERT_NE(k->script_id, -1);
        if (c.stims > 0) give(k, kPidStimpak, c.stims);
        if (c.buffouts > 0) give(k, kPidBuffout, c.buffouts);
        if (c.lying) {
            Object* stim = lying(kPidStimpak, tile_step_in_direction(k->tile, kEast, 1));
            stim->script_id = script_world_record(kScriptTypeItem, 1, stim);
            ASSERT_NE(stim->script_id, -1);
        }
        start_fight();
        packet().chem_use = c.chem_use;
        packet().chem_primary_desire[0] = kPidBuffout;
        const int max = stat_value(k, kStatMaxHitPoints);
        k->data.critter.hp = std::max(1, max * c.hp_percent / 100);
        k->data.critter.combat.action_points = 10;
        // Taken while the critter still exists. After ai_check_drugs() its pointer must not be
        // used again, so the checks below go through the handle.
        const ObjectHandle handle = obj_handle(k);
        force({0});
        monitor_clear();
        // Under the address checker a read of the freed critter fails here.
        ai_check_drugs(k);
        roll_force_clear();
        EXPECT_EQ(obj_from_handle(handle), nullptr);
        // Only the death is told.
        EXPECT_EQ(monitor_messages().size(), c.lying ? 0u : 1u);
        for (const std::string& line : monitor_messages()) EXPECT_EQ(line.find("takes"), std::string::npos) << line;
        int drugs = 0;
        // Walks all objects on the map, so a dose dropped by the vanished critter would be found
        // too. The lying stimpak has to remain, as picking it up was never completed.
        for (Object* o = obj_find_first(); o != nullptr; o = obj_find_next()) {
            drugs += o->pid == kPidStimpak || o->pid == kPidBuffout ? 1 : 0;
        }
        EXPECT_EQ(drugs, c.lying ? 1 : 0) << "only the lying one is left";
        combat_reset();
        // Removes the stimpak the pick-up case leaves behind. The loop stops at once after
        // destroying it, since the walk cannot go on from an object that is gone.
        for (Object* o = obj_find_first(); o != nullptr; o = obj_find_next()) {
            if (o->pid == kPidStimpak) {
                obj_destroy(o, nullptr);
                break;
            }
        }
    }
    script_world_stop();
}

TEST_F(AiTurnTest, ADrugItCannotReachIsTriedOnceAndTheTurnEnds) {
    Object* k = at(0, tile_step_in_direction(kCentre, kEast, 3));
    // Three hexes from the critter, so the ring of walls round the item does not touch the
    // critter's own tile.
    const int spot = tile_step_in_direction(k->tile, kEast, 3);
    Object* stim = lying(kPidStimpak, spot);
    for (int d = 0; d < 6; ++d) wall(tile_step_in_direction(spot, d, 1));
    start_fight();
    packet().chem_use = kAiChemStimsWhenHurtLots;
    // One hit point is well under the limit for healing, and the pack is empty, so the lying
    // stimpak is its only hope.
    k->data.critter.hp = 1;
    k->data.critter.combat.action_points = 8;
    ai_check_drugs(k);
    EXPECT_EQ(stim->tile, spot) << "still lying there";
    EXPECT_EQ(ap(k), 8) << "trying cost nothing";
    // The failed attempt put the stimpak on a list of tried items that the search leaves out.
    // Without it the critter would go for the same item again and again within a turn;
    // ai_forget_tried_items() empties the list.
    EXPECT_EQ(ai_search_environ(k, kItemDrug), nullptr) << "not offered again this turn";
    ai_forget_tried_items();
    EXPECT_EQ(ai_search_environ(k, kItemDrug), stim);
}

TEST_F(AiTurnTest, TheBestArmourScoresItsClassResistancesAndThresholds) {
    // The table has to exist before partyMemberAdd(), and this critter is placed on the player's
    // team.
    party_table_start({kPidPlayer, kRulesPidFirst});
    Object* k = at(0, tile_step_in_direction(kCentre, kEast, 3), 0);
    Object* worn = give(k, kPidArmor);
    // The worn flag marks the armour that the others are measured against.
    worn->flags |= kObjectWorn;
    EXPECT_EQ(ai_best_armor_in_inventory(k), nullptr) << "not a party member";
    ASSERT_EQ(partyMemberAdd(k), 0);
    // A second one of the same prototype joins the worn one's stack: nothing
    // better is carried.
    give(k, kPidArmor);
    EXPECT_EQ(ai_best_armor_in_inventory(k), nullptr) << "no better than the worn one";
    // 2 + 5 + 4 scores 11 against the worn one's 10.
    Object* mail = give(k, kPidMail);
    EXPECT_EQ(ai_best_armor_in_inventory(k), mail);
    Proto* proto = nullptr;
    ASSERT_EQ(proto_ptr(kPidMail, &proto), 0);
    // One point less makes 2 + 5 + 3 = 10, level with the worn armour, so no change is offered.
    proto->item.data.armor.damage_threshold[4] = 3;
    EXPECT_EQ(ai_best_armor_in_inventory(k), nullptr) << "equal is not better";
}

}  // namespace
