/*
 * Drives the party list through its public calls and checks the effects on critters, scripts,
 * queue events, log text and saved bytes. The fixture writes a party table to disk, loads it, adds
 * the player as the first member and starts capturing the log; tests then place critters on the
 * map and let them join. Much of the state is global (the member list, the script records, the
 * map's local variables), so checks often look a record up again through its object instead of
 * keeping an old pointer. Save and load go through a small big-endian word block, which lets one
 * comparison check the members, the next item number and the level states together. Calls made in
 * pairs, such as begin and end or prepare and recover, are also tested for what they refuse in
 * between.
 */
#include "game/party.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/combatai.h"
#include "game/config.h"
#include "game/game.h"
#include "game/gconfig.h"
#include "game/inven.h"
#include "game/item.h"
#include "game/map.h"
#include "game/message.h"
#include "game/queue.h"
#include "game/textobj.h"
#include "game/tile.h"
#include "plib/db.h"
#include "tests/game/rules_test_util.h"
#include "tools/lib/partytxt.h"
#include "tools/lib/ruleblocks.h"

namespace {

// Hand-written tables give these pids in decimal: 16777218 is 0x01000002, the novice, and 16777219
// is the scout. Their low 24 bits matter too, because a joined critter's object id is 18000 plus
// those bits, so the novice becomes 18002.
enum : int32_t {
    kPidNovice = kRulesPidFirst,      // entry 1
    kPidScout = kRulesPidFirst + 1,   // entry 2
    kPidNoviceTwo = kRulesPidFirst + 2,  // the novice's next level
    kPidStranger = kRulesPidFirst + 3,   // not in the table
    kPidCharm = kRulesPidCharm,
    kPidClub = 0x00000015,
    kPidVest = 0x00000016,
};

// Fixture with a three-entry table (player, novice, scout), one weapon and one armour prototype,
// and the level-up messages. Its helpers build critters, scripts, carried items and save blocks in
// the state the party calls expect.
class PartyTest : public RulesTest {
 protected:
    void SetUp() override {
        RulesTest::SetUp();
        ASSERT_EQ(config_set_string(&game_config, "system", "language", "english"), 1);
        make_host_dirs("text/english/game");
        // Message 9000 takes the member's name and is the line expected on the monitor at a
        // level-up; it has to be on disk before message_load reads it.
        write_host_file("text/english/game/misc.msg",
                        std::string("{9000}{}{%s is stronger.}\n{9010}{}{%s: first.}\n{9011}{}{%s: second.}\n"));
        ASSERT_EQ(message_init(&misc_message_file), 1);
        ASSERT_EQ(message_load(&misc_message_file, "game\\misc.msg"), 1);
        Proto club = proto_fixture_record(kPidClub, kWorldFidItem);
        club.item.type = kItemWeapon;
        proto_fixture_add(club);
        Proto vest = proto_fixture_record(kPidVest, kWorldFidItem);
        vest.item.type = kItemArmor;
        // The armour class of 12 is the amount a worn vest must add, once, when the armour test
        // compares bonus stats.
        vest.item.data.armor.armor_class = 12;
        proto_fixture_add(vest);
        queue_init();
        // The placement tests work out their expected tiles from kWorldCentre, so the player has
        // to stand exactly there.
        ASSERT_EQ(obj_move_to_tile(obj_dude, kWorldCentre, 0, nullptr), 0);
        table({partytxt_all_allowed(kPidPlayer), partytxt_all_allowed(kPidNovice), partytxt_all_allowed(kPidScout)});
        // Capture starts after the default table is loaded, so what a test finds in the log comes
        // from its own calls.
        debug_capture_start();
    }
    void TearDown() override {
        // Teardown runs in reverse of the setup: capture, queue and messages go before the base
        // fixture they were built on.
        debug_capture_stop();
        queue_exit();
        message_exit(&misc_message_file);
        RulesTest::TearDown();
    }

    // Writes the entries as data/party.txt and loads them. The player joins straight after the
    // load, so it takes the first place and counts as one member in every save block the tests
    // expect. Tests call this again to swap the table.
    static void table(const std::vector<PartyTxtEntry>& entries) {
        make_host_dirs("data");
        write_host_file("data/party.txt", partytxt_text(entries));
        ASSERT_EQ(partyMember_init(), 0);
        ASSERT_EQ(partyMemberAdd(obj_dude), 0);
        ASSERT_EQ(perk_init(), 0);
    }
    // A critter of the pid on the map near the player.
    static Object* on_map(int pid, int tile = kWorldCentre + 400) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, kWorldFidCritter, pid), 0);
        EXPECT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0);
        // The derived stats come first because the maximum hit points read on the next line are
        // one of them. Starting at the maximum means a new critter is not hurt, which the healing
        // test relies on.
        stat_derived_update(obj);
        obj->data.critter.hp = stat_value(obj, kStatMaxHitPoints);
        return obj;
    }
    // Links script and object both ways: the object holds the script id, the record holds the
    // owner's id and pointer. With vars above 0 it also reserves that many slots in the map's
    // local variables; with 0 the record's variable fields stay as scr_create left them.
    static ScriptRecord* give_script(Object* obj, int type, int vars) {
        int sid = -1;
        EXPECT_EQ(scr_create(&sid, type), 0);
        ScriptRecord* record = nullptr;
        EXPECT_EQ(scr_ptr(sid, &record), 0);
        obj->script_id = sid;
        record->owner_id = obj->id;
        record->self = obj;
        record->script_index = 7;
        if (vars > 0) {
            record->local_var_count = vars;
            record->local_var_base = map_alloc_local_vars(vars);
        }
        return record;
    }
    // Finds the record by the id the object has now, and gives null when that id leads to no
    // script. Tests use the null to show that a script is gone.
    static ScriptRecord* record_of(const Object* obj) {
        ScriptRecord* record = nullptr;
        return scr_ptr(obj->script_id, &record) == 0 ? record : nullptr;
    }
    // Puts one new item into the owner's inventory. It is unlinked from the map first, since a
    // carried item must not also lie on a tile.
    static Object* held(Object* owner, int pid) {
        Object* item = nullptr;
        EXPECT_EQ(obj_create(&item, kWorldFidItem, pid), 0);
        EXPECT_EQ(obj_unlink_from_tile(item, nullptr), 0);
        EXPECT_EQ(item_add(owner, item, 1), 0);
        return item;
    }
    static bool logged(const std::string& text) { return debug_captured().find(text) != std::string::npos; }
    // Turns each number into four big-endian bytes. A negative number goes through the unsigned
    // cast, so -1 becomes FF FF FF FF.
    static std::vector<uint8_t> block_of(const std::vector<int32_t>& words) {
        std::vector<uint8_t> bytes;
        for (int32_t w : words) append_be32(bytes, static_cast<uint32_t>(w));
        return bytes;
    }
    // Passes the bytes through a real file, so partyMemberLoad reads them as it would from a saved
    // game; its result is handed back for the tests that expect a refusal.
    static int load(const std::vector<uint8_t>& bytes) {
        write_host_file("b23.bin", bytes);
        XFile* in = db_fopen("b23.bin", "rb");
        const int rc = partyMemberLoad(in);
        db_fclose(in);
        return rc;
    }
    // The block is the member count, the next item number, the ids of the members after the
    // player, then level, counter and early flag for each table entry after the player's.
    static std::vector<uint8_t> save() {
        XFile* out = db_fopen("s23.bin", "wb");
        EXPECT_EQ(partyMemberSave(out), 0);
        db_fclose(out);
        return read_host_file("s23.bin");
    }
};

// Covers lists with spaces, an unknown word among known ones, a single value per key, a missing
// section 3 and six level pids. The unknown word is passed over: best_weapon still allows both of
// its known words.
TEST_F(PartyTest, AHandWrittenTableWithEveryKey) {
    write_host_file("data/party.txt",
                    "[Party Member 0]\nparty_member_pid=16777216\n\n"
                    "[Party Member 1]\nparty_member_pid=16777218\n"
                    "area_attack_mode=always, be_careful\n"
                    "run_away_mode=none,never\n"
                    "best_weapon=melee, unknown_word, random\n"
                    "distance=stay\n"
                    "attack_who=closest\n"
                    "chem_use=clean, always\n"
                    "disposition=none, berserk, custom\n"
                    "level_up_every=1\nlevel_minimum=0\nlevel_pids=16777220, 16777221, 16777222, 16777223, 16777224, "
                    "16777225\n\n"
                    "[Party Member 2]\nparty_member_pid=16777219\nlevel_up_every=2\nlevel_minimum=3\n\n"
                    "[Party Member 4]\nparty_member_pid=16777221\n");
    ASSERT_EQ(partyMember_init(), 0);
    ASSERT_EQ(partyMemberAdd(obj_dude), 0);
    EXPECT_EQ(partyMemberEntryCount(), 3);  // the gap ends the table
    EXPECT_EQ(partyMemberEntryPid(1), kPidNovice);
    // Section 4 exists in the text, but reading stopped at the missing section 3, so index 3 has
    // no pid.
    EXPECT_EQ(partyMemberEntryPid(3), -1);
    EXPECT_EQ(partyMemberEntryOfPid(kPidScout), 2);
    EXPECT_TRUE(logged("\nERROR:partyMember_init: Failed to load level information properly!\n"));
    Object* novice = on_map(kPidNovice);
    // One row for each query function, with the values the table text should allow. Each range
    // starts below the lowest allowed value and ends above the highest, so the values just outside
    // must be refused as well.
    struct Case {
        int (*query)(Object*, int);
        std::vector<int> allowed;
        int low, high;  // the range asked
    };
    const Case cases[] = {
        {partyMemberAllowsAreaAttackMode, {0, 3}, -1, 5},
        {partyMemberAllowsRunAwayMode, {-1, 5}, -2, 6},
        {partyMemberAllowsBestWeapon, {1, 7}, -1, 8},
        {partyMemberAllowsDistance, {4}, -1, 5},
        {partyMemberAllowsAttackWho, {4}, -1, 5},
        {partyMemberAllowsChemUse, {0, 5}, -1, 6},
        {partyMemberAllowsDisposition, {0, 4}, -2, 6},  // "none" (-1) never
    };
    for (size_t n = 0; n < sizeof cases / sizeof cases[0]; n++) {
        const Case& c = cases[n];
        for (int v = c.low; v <= c.high; v++) {
            bool want = false;
            for (int a : c.allowed) want = want || a == v;
            EXPECT_EQ(c.query(novice, v), want ? 1 : 0) << "query " << n << " value " << v;
        }
        EXPECT_EQ(c.query(obj_dude, c.allowed[0]), 0) << n;  // the player's entry is not asked
        EXPECT_EQ(c.query(nullptr, c.allowed[0]), 0) << n;
    }
    // The first five level pids are kept: five levels, then no more.
    ASSERT_EQ(partyMemberAdd(novice), 0);
    // Levelling copies from the prototype of each level pid, so they must exist beforehand. The
    // sixth, 0x01000009, is present too, so a stop after five levels cannot come from a missing
    // prototype.
    for (int pid : {0x01000004, 0x01000005, 0x01000006, 0x01000007, 0x01000008, 0x01000009}) {
        proto_fixture_add(proto_fixture_record(pid, kWorldFidCritter));
    }
    // Seven calls with level_up_every=1 would give seven levels if nothing held them back; only
    // five pids were kept.
    for (int i = 0; i < 7; i++) ASSERT_EQ(partyMemberIncLevels(), 0);
    // Two members (player and novice), next item number 20000, the novice's id, then level 5,
    // counter 5 and no early flag. The counter stops with the level, so the last two calls leave
    // no trace. The three zeros belong to the scout's entry.
    EXPECT_EQ(save(), block_of({2, 20000, novice->id, 5, 5, 0, 0, 0, 0}));
    // No file: no entries.
    ASSERT_EQ(partyMemberRemove(novice), 0);
    partyMember_exit();
    ASSERT_EQ(remove("data/party.txt"), 0);
    // A missing table is not an error: the result is still 0 and the table is simply empty.
    EXPECT_EQ(partyMember_init(), 0);
    EXPECT_EQ(partyMemberEntryCount(), 0);
}

// Joining gives the critter a fixed id and script id, sets the marks 0x404 on the object and 0x18
// on the script, puts it on team 0 and drops its pending script timer. The rest of the test covers
// who is turned away and with which result.
TEST_F(PartyTest, JoiningMarksTheMemberAndItsScript) {
    Object* novice = on_map(kPidNovice);
    ScriptRecord* record = give_script(novice, kScriptTypeCritter, 0);
    // A team other than 0 and a queued timer are set up here so that joining has something to
    // change.
    novice->data.critter.combat.team = 5;
    ASSERT_EQ(queue_add_event(100, novice, nullptr, kQueueScriptTimer), 0);
    EXPECT_EQ(partyMemberAdd(novice), 0);
    EXPECT_EQ(novice->id, 18000 + (kPidNovice & 0xFFFFFF));
    EXPECT_EQ(novice->flags & 0x404u, 0x404u);
    EXPECT_EQ(novice->script_id, (kScriptTypeCritter << 24) | novice->id);
    // Joining gave the script a new id built from its type and the object's new id, so the record
    // is looked up again rather than reached through the old pointer.
    record = record_of(novice);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->flags & 0x18, 0x18);
    EXPECT_EQ(record->owner_id, novice->id);
    EXPECT_EQ(novice->data.critter.combat.team, 0);
    EXPECT_EQ(queue_has_object_event(novice, kQueueScriptTimer), 0);
    EXPECT_EQ(partyMemberHasObject(novice), 1);
    EXPECT_EQ(partyMemberFindByPid(kPidNovice), novice);
    EXPECT_EQ(partyMemberIsListedPid(novice), 1);

    // Another of the same pid is not added; a critter not in the table may join.
    Object* twin = on_map(kPidNovice);
    // A second critter of a pid already in the party gets 0, the same result as a real join, so
    // only partyMemberHasObject tells the two apart.
    EXPECT_EQ(partyMemberAdd(twin), 0);
    EXPECT_EQ(partyMemberHasObject(twin), 0);
    Object* stranger = on_map(kPidStranger);
    EXPECT_EQ(partyMemberIsListedPid(stranger), 0);
    // During a map change nobody joins or leaves.
    partyMemberSaveBegin();
    EXPECT_EQ(partyMemberAdd(stranger), -1);
    EXPECT_EQ(partyMemberRemove(novice), -1);
    EXPECT_EQ(partyMemberSaveEnd(), 0);
    EXPECT_TRUE(logged("\npartyMemberAdd DENIED: "));
    EXPECT_TRUE(logged("\npartyMemberRemove DENIED: "));
    // The list holds the table's entries and 20 more.
    for (int joined = 2; joined < 3 + 20; joined++) {
        Object* c = on_map(kPidStranger);
        // Each critter needs its own pid, or it would be taken for a duplicate and left out while
        // still giving 0.
        c->pid = 0x01000100 + joined;
        ASSERT_EQ(partyMemberAdd(c), 0);
        ASSERT_EQ(partyMemberHasObject(c), 1);
    }
    Object* late = on_map(kPidStranger);
    // This pid is new as well, so the -1 comes from the full list and not from the duplicate rule.
    late->pid = 0x01000200;
    EXPECT_EQ(partyMemberAdd(late), -1);
    EXPECT_EQ(partyMemberAdd(nullptr), -1);
    // Nothing but a critter joins, so that leaving never takes from another
    // object the marks it had of its own (the player's mask is kept for good).
    const uint32_t mask_flags = obj_dude_mask->flags;
    EXPECT_EQ(partyMemberAdd(obj_dude_mask), -1);
    EXPECT_EQ(partyMemberRemove(obj_dude_mask), -1);
    EXPECT_EQ(obj_dude_mask->flags, mask_flags);
}

// With the list player, novice, scout, stranger, removing the novice moves the stranger into its
// slot and gives player, stranger, scout. The order is visible from outside through where members
// are placed.
TEST_F(PartyTest, LeavingMovesTheLastMemberIntoTheSlot) {
    Object* novice = on_map(kPidNovice);
    Object* scout = on_map(kPidScout);
    Object* stranger = on_map(kPidStranger);
    for (Object* obj : {novice, scout, stranger}) ASSERT_EQ(partyMemberAdd(obj), 0);
    ScriptRecord* record = give_script(novice, kScriptTypeCritter, 0);
    // The script was attached after joining, so it missed the marks that joining sets; they are
    // put on by hand to show that leaving clears them.
    record->flags |= 0x18;
    ASSERT_EQ(queue_add_event(100, novice, nullptr, kQueueScriptTimer), 0);
    EXPECT_EQ(partyMemberRemove(novice), 0);
    EXPECT_EQ(novice->flags & 0x404u, 0u);
    EXPECT_EQ(record_of(novice)->flags & 0x18, 0);
    EXPECT_EQ(queue_has_object_event(novice, kQueueScriptTimer), 0);
    EXPECT_EQ(partyMemberHasObject(novice), 0);
    // The stranger took the novice's place: it is placed first.
    obj_dude->rotation = 0;
    partyMemberPlaceNearDude();
    // With the player's rotation at 0, the first place is direction 4 and the second is direction
    // 2, both one step away.
    EXPECT_EQ(stranger->tile, tile_step_in_direction(kWorldCentre, 4, 1));
    EXPECT_EQ(scout->tile, tile_step_in_direction(kWorldCentre, 2, 1));
    // The player cannot leave, the novice has already left, and null is refused.
    for (Object* bad : {obj_dude, novice, static_cast<Object*>(nullptr)}) EXPECT_EQ(partyMemberRemove(bad), -1);
    EXPECT_EQ(partyMemberCountActive(), 3);
    // Dismissing everyone keeps the player, who is then the one active member.
    EXPECT_EQ(partyMemberDismissAll(), 0);
    EXPECT_EQ(partyMemberCountActive(), 1);
    EXPECT_EQ(partyMemberHasObject(obj_dude), 1);
}

// Places alternate between the directions rotation + 4 and rotation + 2, modulo 6, and the
// distance grows by one after each pair. With rotation 3 that is 1, 5, 1, 5 at distances 1, 1, 2,
// 2.
TEST_F(PartyTest, FourMembersStandAroundThePlayerInListOrder) {
    obj_dude->rotation = 3;
    std::vector<Object*> members;
    for (int pid : {kPidNovice, kPidScout, kPidNoviceTwo, kPidStranger}) {
        members.push_back(on_map(pid));
        ASSERT_EQ(partyMemberAdd(members.back()), 0);
    }
    // A hidden member stays where it is and takes no place.
    Object* hidden = on_map(kPidStranger, kWorldCentre + 800);
    // The stranger's pid is already in the party, so without a pid of its own this critter would
    // not be added and the test would show nothing about hidden members.
    hidden->pid = 0x01000050;
    hidden->flags |= kObjectHidden;
    ASSERT_EQ(partyMemberAdd(hidden), 0);
    partyMemberPlaceNearDude();
    const int expected[][2] = {{(3 + 4) % 6, 1}, {(3 + 2) % 6, 1}, {(3 + 4) % 6, 2}, {(3 + 2) % 6, 2}};
    for (size_t k = 0; k < members.size(); k++) {
        EXPECT_EQ(members[k]->tile, tile_step_in_direction(kWorldCentre, expected[k][0], expected[k][1])) << k;
        EXPECT_EQ(members[k]->elevation, 0);
    }
    EXPECT_EQ(hidden->tile, kWorldCentre + 800);
}

// Follows the order of a map change: partyMemberPrepLoad takes the members' scripts aside,
// partyMemberPrepItemSaveAllMembers marks their items' scripts, the old map's scripts are removed,
// and partyMemberRecoverLoad puts everything back. Variable values must survive although their
// place in the map's variables may change.
TEST_F(PartyTest, AMapChangeCarriesScriptsVariablesAndItemScripts) {
    Object* novice = on_map(kPidNovice);
    ASSERT_EQ(partyMemberAdd(novice), 0);
    ScriptRecord* record = give_script(novice, kScriptTypeCritter, 3);
    const int member_sid = (kScriptTypeCritter << 24) | novice->id;
    // The script joined before the member did in play; here it is marked by hand.
    record->sid = member_sid;
    novice->script_id = member_sid;
    record->flags |= 0x18 | kScriptFlagLoaded | kScriptFlagEntered;
    record->fixed_param = 77;
    // Distinct values, 10, 11 and 12, show that the variables come back in order and not merely in
    // number.
    for (int i = 0; i < 3; i++) map_local_vars[record->local_var_base + i] = 10 + i;
    Object* charm = held(novice, kPidCharm);
    ScriptRecord* charm_record = give_script(charm, kScriptTypeItem, 1);
    map_local_vars[charm_record->local_var_base] = 99;
    const int old_charm_id = charm->id;
    novice->fid = art_id(kArtTypeCritters, 0, 3, 0, 2);  // mid-animation

    ASSERT_EQ(partyMemberPrepLoad(), 0);
    EXPECT_EQ(partyMemberPrepLoad(), -1);  // already under way
    EXPECT_TRUE(logged("partyMemberPrepLoadInstance: Can't find script!"));  // the player has none
    // The novice's record is gone as soon as the preparation ends, while the charm's is still
    // there for the next call to mark.
    EXPECT_EQ(record_of(novice), nullptr);
    // Bits 16 to 23 of the fid hold the animation; the 3 set above must be back to 0, so the
    // member does not enter the new map in the middle of a movement.
    EXPECT_EQ((novice->fid >> 16) & 0xFF, 0);
    EXPECT_GE(charm->id, 20000);
    EXPECT_NE(charm->id, old_charm_id);
    EXPECT_EQ(partyMemberPrepItemSaveAllMembers(), 0);
    EXPECT_NE(record_of(charm)->flags & kScriptFlagNotSaved, 0);
    // Joining is refused from the preparation until the recovery, just as it is between save begin
    // and end.
    EXPECT_EQ(partyMemberAdd(on_map(kPidScout)), -1);

    // The new map: the old map's scripts and variables are gone.
    scr_remove_all();
    EXPECT_EQ(record_of(charm), nullptr);
    // The new map takes its own variables before the members return, so recovered scripts cannot
    // count on their old offsets. The checks below therefore go through each record's
    // local_var_base.
    const int base = map_alloc_local_vars(5);  // the new map's own
    ASSERT_EQ(base, map_local_vars_count - 5);

    ASSERT_EQ(partyMemberRecoverLoad(), 0);
    EXPECT_EQ(partyMemberRecoverLoad(), -1);
    EXPECT_TRUE(logged("\npartyMemberRecoverLoad DENIED"));
    record = record_of(novice);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(novice->script_id, member_sid);
    EXPECT_EQ(record->fixed_param, 77);
    // The program is not carried over, and the loaded and entered flags go with it; a flag left on
    // would claim a program that the record does not have.
    EXPECT_EQ(record->program, nullptr);
    EXPECT_EQ(record->flags & (kScriptFlagLoaded | kScriptFlagEntered), 0);
    EXPECT_EQ(record->flags & 0x18, 0x18);
    EXPECT_EQ(record->self, novice);
    ASSERT_EQ(record->local_var_count, 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(map_local_vars[record->local_var_base + i], 10 + i);
    charm_record = record_of(charm);
    ASSERT_NE(charm_record, nullptr);
    EXPECT_EQ(charm->script_id, 0x3000000 | 20001);  // 20000 went to the charm's object id
    // The mask 0x1D includes the member marks 0x18, so an item's recovered script must not carry
    // the marks that its owner's script has.
    EXPECT_EQ(charm_record->flags & 0x1D, 0);
    EXPECT_EQ(map_local_vars[charm_record->local_var_base], 99);
    EXPECT_TRUE(logged("[Party Member 1]: "));
    EXPECT_TRUE(logged("\n  Error!: partyMemberRecoverLoadInstance: No script!"));
    // Joining works again.
    EXPECT_EQ(partyMemberAdd(on_map(kPidScout)), 0);
}

// A copy of a member's pid that is not itself the member is removed, with or without a script. A
// critter whose pid is in the table but has no member in the party is left alone.
TEST_F(PartyTest, StrayCopiesOfMembersAreDestroyed) {
    Object* novice = on_map(kPidNovice);
    give_script(novice, kScriptTypeCritter, 0);
    ASSERT_EQ(partyMemberAdd(novice), 0);
    // One without a script, one sharing the member's script, one of another
    // listed pid that has a script and is not a member (it stays).
    Object* bare = on_map(kPidNovice, kWorldCentre + 600);
    Object* sharing = on_map(kPidNovice, kWorldCentre + 602);
    // The copy's script id leads to the member's own record, so destroying the copy could take the
    // member's script with it. The check on record_of(novice) further down guards against that.
    sharing->script_id = novice->script_id;
    Object* scout = on_map(kPidScout, kWorldCentre + 604);
    give_script(scout, kScriptTypeCritter, 0);
    (void)bare;
    partyMemberFixAfterLoad();
    int novices = 0;
    bool scout_there = false;
    for (Object* obj = obj_find_first(); obj != nullptr; obj = obj_find_next()) {
        if (obj->pid == kPidNovice) novices++;
        scout_there = scout_there || obj == scout;
    }
    EXPECT_EQ(novices, 1);
    EXPECT_TRUE(scout_there);
    EXPECT_NE(record_of(novice), nullptr);
    EXPECT_TRUE(logged("\nDestroying evil critter doppleganger!"));
    EXPECT_TRUE(logged("\nTotal Critter Count: 3\n\n"));
}

// Covers the searches for the best skill, which pass over hidden members, and the hit point
// queries, which leave the player out although healing over time includes the player.
TEST_F(PartyTest, HealingSkillsAndHurtMembers) {
    Object* novice = on_map(kPidNovice);
    Object* scout = on_map(kPidScout);
    for (Object* obj : {novice, scout}) ASSERT_EQ(partyMemberAdd(obj), 0);
    data_of(novice).skills[5] = 80;
    data_of(scout).skills[5] = 80;  // equal: the first in the list wins
    data_of(scout).skills[12] = 200;
    EXPECT_EQ(partyMemberHighestSkillHolder(5), novice);
    EXPECT_EQ(partyMemberHighestSkillValue(5), skill_value(novice, 5));
    EXPECT_EQ(partyMemberHighestSkill(scout), 12);
    EXPECT_EQ(partyMemberHighestSkillHolder(12), scout);
    scout->flags |= kObjectHidden;
    EXPECT_NE(partyMemberHighestSkillHolder(12), scout);
    EXPECT_EQ(partyMemberCountActive(), 2);
    scout->flags &= ~kObjectHidden;

    EXPECT_EQ(partyMemberAnyoneHurt(), 0);
    EXPECT_EQ(partyMemberMostHpMissing(), 0);
    // The player misses 20, more than either member, so an answer of 9 shows that only the others
    // were compared.
    obj_dude->data.critter.hp -= 20;  // the player does not count
    novice->data.critter.hp -= 4;
    scout->data.critter.hp -= 9;
    EXPECT_EQ(partyMemberAnyoneHurt(), 1);
    EXPECT_EQ(partyMemberMostHpMissing(), 9);
    // With the scout's kill type set to the unhealable one its 9 missing points no longer count,
    // and the novice's 4 become the largest.
    data_of(scout).kill_type = kKillTypeUnhealable;
    EXPECT_EQ(partyMemberMostHpMissing(), 4);

    const int player_hp = obj_dude->data.critter.hp;
    const int novice_hp = novice->data.critter.hp;
    // An argument of 2 is too little for any healing and gives 0; 7 gives two healing rates, not
    // seven.
    EXPECT_EQ(partyMemberHealOverTime(2), 0);
    EXPECT_EQ(obj_dude->data.critter.hp, player_hp);
    EXPECT_EQ(partyMemberHealOverTime(7), 1);
    EXPECT_EQ(obj_dude->data.critter.hp, player_hp + 2 * stat_value(obj_dude, kStatHealingRate));
    // Two healing rates may be more than the 4 points the novice misses, so the expected value is
    // capped at the maximum.
    EXPECT_EQ(novice->data.critter.hp,
              std::min(novice_hp + 2 * stat_value(novice, kStatHealingRate), stat_value(novice, kStatMaxHitPoints)));
}

// The novice may level at every step and the scout at every third, both once the player reaches
// level 2. The saved blocks show level, counter and early flag after each call.
TEST_F(PartyTest, MembersLevelWithThePlayer) {
    PartyTxtEntry novice_entry = partytxt_all_allowed(kPidNovice);
    novice_entry.level_up_every = 1;
    novice_entry.level_minimum = 2;
    novice_entry.level_pids = std::vector<int>{kPidNoviceTwo, kPidStranger};
    PartyTxtEntry scout_entry = partytxt_all_allowed(kPidScout);
    scout_entry.level_up_every = 3;
    scout_entry.level_minimum = 2;
    scout_entry.level_pids = std::vector<int>{kPidNoviceTwo};
    table({partytxt_all_allowed(kPidPlayer), novice_entry, scout_entry});
    Object* novice = on_map(kPidNovice);
    Object* scout = on_map(kPidScout);
    // Members' ids, as a saved game holds them.
    novice->id = 18000 + (kPidNovice & 0xFFFFFF);
    scout->id = 18000 + (kPidScout & 0xFFFFFF);
    // The scout took its coming level early.
    ASSERT_EQ(load(block_of({3, 20000, novice->id, scout->id, 0, 0, 0, 0, 0, 1})), 0);
    ASSERT_EQ(partyMemberHasObject(scout), 1);
    // The novice's next level: strength 8, age 99, a skill.
    Proto* next = nullptr;
    ASSERT_EQ(proto_ptr(kPidNoviceTwo, &next), 0);
    // Strength and the skill should be taken over from the new level's prototype, but age should
    // not: the novice is given 30 so that the prototype's 99 would show.
    next->critter.data.base_stats[kStatStrength] = 8;
    next->critter.data.base_stats[kStatAge] = 99;
    next->critter.data.skills[3] = 40;
    data_of(novice).base_stats[kStatAge] = 30;
    Object* club = held(novice, kPidClub);
    ASSERT_EQ(inven_wield(novice, club, 1), 0);
    Object* vest = held(novice, kPidVest);
    ASSERT_EQ(inven_wield(novice, vest, 0), 0);
    // One hit point left, so the later check can show that a new level restores the maximum.
    novice->data.critter.hp = 1;

    // Below the minimum level nothing counts.
    ASSERT_EQ(stat_pc_get(kPcStatLevel), 1);
    EXPECT_EQ(partyMemberIncLevels(), 0);
    EXPECT_EQ(save(), block_of({3, 20000, novice->id, scout->id, 0, 0, 0, 0, 0, 1}));
    // The player's level-up lets the party level.
    ASSERT_EQ(stat_pc_set(kPcStatExperience, 1000), 0);
    ASSERT_EQ(stat_pc_get(kPcStatLevel), 2);
    EXPECT_EQ(stat_base_value(novice, kStatStrength), 8);
    EXPECT_EQ(data_of(novice).skills[3], 40);
    EXPECT_EQ(data_of(novice).base_stats[kStatAge], 30);
    EXPECT_EQ(inven_item_in_right_hand(novice), club);
    EXPECT_EQ(inven_item_worn(novice), vest);
    EXPECT_EQ(novice->data.critter.hp, stat_value(novice, kStatMaxHitPoints));
    // Every level with level_up_every 1; the scout waits with its early flag.
    monitor_clear();
    ASSERT_EQ(partyMemberIncLevels(), 0);
    EXPECT_EQ(stat_base_value(novice, kStatStrength), 5);  // the stranger's prototype
    const std::string name = critter_display_name(novice);
    EXPECT_EQ(monitor_messages(), std::vector<std::string>{name + " is stronger."});
    // The novice is at level 2 with counter 2. The scout's counter is 2 as well, but 2 modulo 3 is
    // not 0, so its level stays 0 and the early flag is kept.
    EXPECT_EQ(save(), block_of({3, 20000, novice->id, scout->id, 2, 2, 0, 0, 2, 1}));
    // The novice has no level left; at m = 0 the scout's early level is not taken again.
    ASSERT_EQ(partyMemberIncLevels(), 0);
    // The scout's counter reaches 3, and 3 modulo 3 is 0: its regular turn uses up the early flag
    // without another level. The novice has used both level pids, so its level and counter stay at
    // 2.
    EXPECT_EQ(save(), block_of({3, 20000, novice->id, scout->id, 2, 2, 0, 0, 3, 0}));

    // A pid of -1, a null critter and a pid without a prototype are each refused with -1.
    EXPECT_EQ(partyMemberCopyLevelInfo(novice, -1), -1);
    EXPECT_EQ(partyMemberCopyLevelInfo(nullptr, kPidNoviceTwo), -1);
    EXPECT_EQ(partyMemberCopyLevelInfo(novice, 0x01000999), -1);
}

// A new level takes the worn armour off and puts it on again, as an entry of
// its own: beside a stack of its kind that is full, or that could take it, on
// the map and off it, it is worn again and the stack stays as it was.
TEST_F(PartyTest, ArmourIsWornAgainAtANewLevelWhateverStackOfItsKindIsCarried) {
    // INT_MAX spares leave no room in the stack for one more vest, while three spares leave
    // plenty; in both cases the worn vest must remain a separate entry.
    struct Case {
        const char* what;
        int spares;
        bool off_map;
    } cases[] = {
        {"a full stack of spares", INT_MAX, false},
        {"a full stack of spares, off the map", INT_MAX, true},
        {"three spares", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object* novice = on_map(kPidNovice);
        Object* vest = held(novice, kPidVest);
        ASSERT_EQ(inven_wield(novice, vest, 0), 0);
        Object* spares = nullptr;
        ASSERT_EQ(obj_create(&spares, kWorldFidItem, kPidVest), 0);
        ASSERT_EQ(obj_unlink_from_tile(spares, nullptr), 0);
        // The spares are added after the vest is worn, which keeps the two entries apart from the
        // start.
        ASSERT_EQ(item_add(novice, spares, c.spares), 0);
        if (c.off_map) {
            ASSERT_EQ(obj_unlink_from_tile(novice, nullptr), 0);
        }
        // The handle tells whether the same object is still alive after the level change, which
        // the bare pointer could not show if the vest had been destroyed.
        const ObjectHandle handle = obj_handle(vest);

        ASSERT_EQ(partyMemberCopyLevelInfo(novice, kPidNoviceTwo), 0);
        ASSERT_EQ(obj_from_handle(handle), vest) << "the armour is kept";
        EXPECT_EQ(inven_item_worn(novice), vest);
        EXPECT_EQ(vest->owner, novice);
        EXPECT_EQ(item_quantity_of(novice, vest), 1);
        EXPECT_EQ(item_quantity_of(novice, spares), c.spares);
        EXPECT_EQ(spares->flags & kObjectWorn, 0u);
        Proto* next = nullptr;
        ASSERT_EQ(proto_ptr(kPidNoviceTwo, &next), 0);
        // The new level's bonus stats replace the old ones and the vest's 12 is added on top. A
        // result 24 above the prototype would mean the armour was counted twice, and one equal to
        // it that the armour was lost.
        EXPECT_EQ(stat_bonus_value(novice, kStatArmorClass), next->critter.data.bonus_stats[kStatArmorClass] + 12)
            << "its armour class counts once";
        if (c.off_map) {
            Rect dirty;
            ASSERT_EQ(obj_link_to_tile(novice, kWorldCentre + 400, 0, &dirty), 0);
        }
        obj_destroy(novice, nullptr);
    }
}

// A misc.msg text is data: a level line whose conversions are not the
// caller's one name is shown (and floated) as it stands, never used as a
// format.
TEST_F(PartyTest, LevelTextsWhoseConversionsAreNotTheCallersAreShownAsTheyStand) {
    message_exit(&misc_message_file);
    // Neither text fits a single name: one has %d and %n and no %s, the other has one conversion
    // too many and of another kind.
    write_host_file("text/english/game/misc.msg", std::string("{9000}{}{%d is stronger %n}\n{9010}{}{%s: %s %d.}\n"));
    ASSERT_EQ(message_init(&misc_message_file), 1);
    ASSERT_EQ(message_load(&misc_message_file, "game\\misc.msg"), 1);
    PartyTxtEntry novice_entry = partytxt_all_allowed(kPidNovice);
    novice_entry.level_up_every = 1;
    // The player is at level 1 here, so a minimum of 1 lets the first call give a level.
    novice_entry.level_minimum = 1;
    novice_entry.level_pids = std::vector<int>{kPidNoviceTwo};
    table({partytxt_all_allowed(kPidPlayer), novice_entry});
    Object* novice = on_map(kPidNovice);
    novice->id = 18000 + (kPidNovice & 0xFFFFFF);
    // This table has one entry besides the player's, so the block ends after a single group of
    // three level words.
    ASSERT_EQ(load(block_of({2, 20000, novice->id, 0, 0, 0})), 0);
    monitor_clear();
    const int floating = text_object_count();
    ASSERT_EQ(partyMemberIncLevels(), 0);
    EXPECT_EQ(monitor_messages(), std::vector<std::string>{"%d is stronger %n"});
    EXPECT_EQ(text_object_count(), floating + 1);
}

// Checks the saved block byte for byte, then the marks around saving, then odd and damaged blocks.
// The fixture reads as 2 members, next item number 20010 (0x4E2A), id 18002 (0x4652), level 1 with
// counter 4 and early flag 1 for the novice, and zeros for the scout.
TEST_F(PartyTest, Block23FromAHandWrittenFixture) {
    Object* novice = on_map(kPidNovice);
    give_script(novice, kScriptTypeCritter, 0);
    // Joining and leaving at once gives the novice its fixed id, which the block uses to find it,
    // while leaving it outside the party.
    ASSERT_EQ(partyMemberAdd(novice), 0);
    ASSERT_EQ(partyMemberRemove(novice), 0);
    novice->flags &= ~0x404u;
    // count 2, next item number, one id, the level states of entries 1 and 2.
    const std::vector<uint8_t> fixture = {0, 0, 0, 2,    0, 0, 0x4E, 0x2A,  0, 0, 0x46, 0x52,
                                          0, 0, 0, 1,    0, 0, 0, 4,        0, 0, 0, 1,
                                          0, 0, 0, 0,    0, 0, 0, 0,        0, 0, 0, 0};
    ASSERT_EQ(novice->id, 0x4652);
    RuleBlockPartyDesc desc;
    desc.next_item_number = 20010;
    desc.member_ids = {0x4652};
    desc.levels = {{1, 4, 1}, {0, 0, 0}};
    EXPECT_EQ(ruleblocks_party(desc), fixture);
    // The default table gives the novice no level pids, so level 1 is out of range; the whole
    // block is refused and the novice does not join.
    ASSERT_EQ(load(fixture), -1);  // level 1 of an entry without level pids
    EXPECT_EQ(partyMemberHasObject(novice), 0);
    PartyTxtEntry novice_entry = partytxt_all_allowed(kPidNovice);
    novice_entry.level_up_every = 2;
    novice_entry.level_pids = std::vector<int>{kPidNoviceTwo};
    // The scout's entry is needed although no scout joins, since the fixture carries level words
    // for two entries.
    table({partytxt_all_allowed(kPidPlayer), novice_entry, partytxt_all_allowed(kPidScout)});
    ASSERT_EQ(load(fixture), 0);
    EXPECT_EQ(partyMemberHasObject(novice), 1);
    EXPECT_EQ(novice->flags & 0x404u, 0x404u);
    EXPECT_EQ(record_of(novice)->flags & 0x18, 0x18);
    // Saving right after the load must give the same bytes, so nothing in the block is lost or
    // renumbered on the way.
    EXPECT_EQ(save(), fixture);

    // Begin takes the marks off every member but the player; End puts them back.
    obj_dude->flags |= 0x404;
    partyMemberSaveBegin();
    EXPECT_EQ(novice->flags & 0x404u, 0u);
    EXPECT_EQ(record_of(novice)->flags & 0x18, 0);
    EXPECT_EQ(obj_dude->flags & 0x404u, 0x404u);
    EXPECT_EQ(partyMemberSaveEnd(), 0);
    EXPECT_EQ(novice->flags & 0x404u, 0x404u);
    EXPECT_EQ(record_of(novice)->flags & 0x18, 0x18);

    // A member missing from the map, the player's id and an id given twice
    // are dropped with a log line.
    debug_captured().clear();
    // The count says 4, but of the three ids 18000 is the player's own and 0x4652 comes twice. The
    // player and one novice remain, so the next save has a count of 2.
    ASSERT_EQ(load(block_of({4, 20000, 0x4652, 18000, 0x4652, 0, 0, 0, 0, 0, 0})), 0);
    EXPECT_TRUE(logged("Couldn't find party member on map...trying to load anyway.\n"));
    EXPECT_EQ(save(), block_of({2, 20000, 0x4652, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(load(block_of({2, 20000, 0x7777, 0, 0, 0, 0, 0, 0})), 0);
    // The load replaces the member list: the novice was in the party before, is not named in this
    // block, and so is out of it afterwards.
    EXPECT_EQ(partyMemberHasObject(novice), 0);
    EXPECT_EQ(partyMemberCountActive(), 1);

    // A damaged block changes nothing.
    ASSERT_EQ(load(fixture), 0);
    // Each row breaks one rule. The list holds 23, so a count of 24 is too many; the novice's
    // entry has one level pid, so level 2 is too high; and the last row ends after two of its six
    // level words.
    struct Case {
        const char* name;
        std::vector<int32_t> words;
    };
    const Case bad[] = {
        {"no player", {0, 20000, 0, 0, 0, 0, 0, 0}},
        {"more than the list holds", {24, 20000}},
        {"a level beyond the level pids", {1, 20000, 2, 0, 0, 0, 0, 0}},
        {"a negative level", {1, 20000, -1, 0, 0, 0, 0, 0}},
        {"an early flag of 2", {1, 20000, 0, 0, 2, 0, 0, 0}},
        {"a negative counter", {1, 20000, 0, -1, 0, 0, 0, 0}},
        {"cut short", {2, 20000, 0x4652, 0, 0}},
    };
    for (const Case& c : bad) {
        EXPECT_EQ(load(block_of(c.words)), -1) << c.name;
        // The fixture state must come back unchanged after each refusal, including the case that
        // fails part way through, so a load may not alter the party before the whole block has
        // been accepted.
        EXPECT_EQ(save(), fixture) << c.name;
    }
}

}  // namespace
