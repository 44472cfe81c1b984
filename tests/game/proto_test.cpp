/*
 * Exercises the prototype system end to end: records are read from list files and big-endian
 * binary files, cached, asked for their texts, members and actions, written back, and used to set
 * up objects. Tests describe prototypes in a tree, the fixture writes that tree to disk, and
 * proto_init then starts from it; some tests overwrite single files by hand to reach cases the
 * writer does not produce. The map version in the global map header decides how stored object
 * blocks are laid out, so it is state the tests share. Tear-down compares allocator blocks with
 * the count taken before start-up.
 */
#include "game/proto.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/critter.h"
#include "game/gconfig.h"
#include "game/map.h"
#include "game/object.h"
#include "platform/plat_file.h"
#include "plib/db.h"
#include "plib/xfile.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/test_util.h"
#include "tools/lib/protofile.h"

namespace {

// Leaves the values map empty; a test fills in by field name what it cares about before putting
// the description in the tree.
ProtoFileDesc proto_desc(int type, int subtype, int index, std::string name = "",
                         std::string description = "") {
    ProtoFileDesc s;
    s.type = type;
    s.subtype = subtype;
    s.index = index;
    s.name = std::move(name);
    s.description = std::move(description);
    return s;
}

// The type goes in the top eight bits and the index, counted from 1, in the low 24: type 5, index
// 1 gives 0x05000001.
int pid_of(int type, int index) { return (type << 24) | index; }

class ProtoTest : public testing::Test {
 protected:
    void SetUp() override {
        debug_capture_start();
        // Counted before the configuration is loaded and compared after it is released, with the
        // debug capture on both times, so a difference comes from what ran in between.
        blocks_before = allocator_blocks_in_use();
        char name[] = "dunmarl2";
        char* argv[] = {name};
        ASSERT_EQ(gameconfig_init(0, 1, argv), 1);
        proto_fixture_rules_texts();
        // Stored ladder blocks have a different length under version 19, so each test starts from
        // the current version whatever an earlier one left.
        map_header.version = kMapVersion;
    }
    void TearDown() override {
        // Runs even where a test has already called proto_exit or where proto_init failed, so
        // proto_exit has to accept both.
        proto_exit();
        proto_fixture_rules_texts_stop();
        gameconfig_exit(0);
        EXPECT_EQ(allocator_blocks_in_use(), blocks_before) << "blocks left behind";
        debug_capture_stop();
    }

    void write_tree() {
        std::string error;
        ASSERT_EQ(protofile_write_tree(".", tree, &error), 0) << error;
    }
    // For tests whose tree is complete as described. Those that replace a list or file before
    // start-up call write_tree and proto_init themselves, with their own writes in between.
    void start() {
        write_tree();
        ASSERT_EQ(proto_init(), 0) << debug_captured();
    }
    // The bytes proto_write_record gives for the record.
    std::vector<uint8_t> written(const Proto* proto) {
        // Uses EXPECT rather than ASSERT because the fatal form works only in functions returning
        // void.
        XFile* out = db_fopen("out.bin", "wb");
        EXPECT_NE(out, nullptr);
        EXPECT_EQ(proto_write_record(proto, out), 0);
        // Closed before the bytes are read back, so that none can still be waiting in a buffer.
        db_fclose(out);
        return read_host_file("out.bin");
    }

    // Starts empty for each test, as googletest makes a new fixture object each time. An empty
    // tree still gives the lists and message files proto_init needs.
    ProtoFileTree tree;
    int blocks_before = 0;
};

TEST_F(ProtoTest, ThePlayersPrototypeNeedsNoFileAndPidMinusOneNone) {
    start();
    // Starts as a non-null dummy, so finding nullptr afterwards shows that the failed lookup
    // cleared it.
    Proto* proto = reinterpret_cast<Proto*>(1);
    EXPECT_EQ(proto_ptr(-1, &proto), -1);
    EXPECT_EQ(proto, nullptr);
    ASSERT_EQ(proto_ptr(kPidPlayer, &proto), 0);
    EXPECT_EQ(proto->critter.pid, kPidPlayer);
    EXPECT_EQ(proto->critter.head_fid, -1);
    EXPECT_EQ(proto->critter.script_index, -1);
    EXPECT_EQ(proto->critter.data.base_stats[29], 100);
    // Missing file, missing line.
    EXPECT_EQ(proto_ptr(pid_of(kPidTypeItem, 1), &proto), -1);
    // The pointer held the player's record from the lookup above, so this shows that a failure
    // overwrites an earlier good answer too.
    EXPECT_EQ(proto, nullptr);
}

TEST_F(ProtoTest, HandWrittenWeaponAndLadderFilesFillTheirRecords) {
    // A weapon, 122 bytes: the item fields, the sound byte, then the sixteen
    // weapon words and the weapon's own sound byte.
    std::vector<uint8_t> weapon;
    // Fourteen words and the sound byte make 57 bytes; sixteen more words and the second sound
    // byte bring it to 122. The ninth word, 3, is the item type that selects the weapon layout for
    // the rest.
    for (uint32_t w : {0x00000001u, 100u, 0x00000007u, 2u, 0x8000u, 0x10u, 0x23u, 0xFFFFFFFFu, 3u,
                       4u, 5u, 6u, 700u, 0x07000009u}) {
        append_be32(weapon, w);
    }
    weapon.push_back('P');
    for (uint32_t w : {4u, 5u, 12u, 1u, 20u, 2u, 0x05000001u, 3u, 4u, 6u, 1u, 0xFFFFFFFFu, 10u, 7u,
                       0x00000002u, 12u}) {
        append_be32(weapon, w);
    }
    weapon.push_back('W');
    ASSERT_EQ(weapon.size(), 122u);

    // A ladder down, 45 bytes: the scenery fields, the sound byte and one word.
    std::vector<uint8_t> ladder;
    // Ten words, one byte and one word: 40 + 1 + 4 = 45. The ninth word, 3, makes it a ladder down
    // and the tenth is the material.
    for (uint32_t w : {0x02000001u, 100u, 0x02000003u, 0u, 0u, 0x2000u, 0x800u, 0xFFFFFFFFu, 3u,
                       9u}) {
        append_be32(ladder, w);
    }
    ladder.push_back('L');
    append_be32(ladder, 0x20004E21u);
    ASSERT_EQ(ladder.size(), 45u);

    // Comes before the hand-made files because it writes the lists as well and would replace them.
    write_tree();
    write_host_file("proto/items/items.lst", std::string("gun.pro\n"));
    write_host_file("proto/items/gun.pro", weapon);
    // The name ends at the first blank, so the file looked up is ladder.pro and the remark is
    // skipped.
    write_host_file("proto/scenery/scenery.lst", std::string("ladder.pro   ; the way down\n"));
    write_host_file("proto/scenery/ladder.pro", ladder);
    ASSERT_EQ(proto_init(), 0) << debug_captured();

    Proto* p;
    // Pid 1 is type 0, item, and index 1, which leads to the first line of items.lst.
    ASSERT_EQ(proto_ptr(1, &p), 0) << debug_captured();
    const ItemProto& item = p->item;
    EXPECT_EQ(item.message_id, 100);
    EXPECT_EQ(item.light_intensity, 0x8000);
    EXPECT_EQ(item.action_flags, 0x23u);
    EXPECT_EQ(item.script_index, -1);
    EXPECT_EQ(item.type, kItemTypeWeapon);
    EXPECT_EQ(item.material, 4);
    EXPECT_EQ(item.size, 5);
    EXPECT_EQ(item.weight, 6);
    EXPECT_EQ(item.cost, 700);
    EXPECT_EQ(item.inventory_fid, 0x07000009);
    EXPECT_EQ(item.sound_code, 'P');
    const WeaponProtoData& w = item.data.weapon;
    EXPECT_EQ(w.animation_code, 4);
    EXPECT_EQ(w.min_damage, 5);
    EXPECT_EQ(w.max_damage, 12);
    EXPECT_EQ(w.max_range_primary, 20);
    EXPECT_EQ(w.projectile_pid, 0x05000001);
    EXPECT_EQ(w.perk, -1);
    EXPECT_EQ(w.caliber, 7);
    EXPECT_EQ(w.ammo_type_pid, 2);
    EXPECT_EQ(w.ammo_capacity, 12);
    // The two sound bytes hold different letters, so mixing up the item's byte with the weapon's
    // would show here.
    EXPECT_EQ(w.sound_code, 'W');
    // Compares the whole record, which also covers the words not checked by name above.
    EXPECT_EQ(written(p), weapon);

    ASSERT_EQ(proto_ptr(0x02000001, &p), 0) << debug_captured();
    EXPECT_EQ(p->scenery.type, kSceneryTypeLadderDown);
    EXPECT_EQ(p->scenery.material, 9);
    EXPECT_EQ(p->scenery.sound_code, 'L');
    EXPECT_EQ(p->scenery.data.ladder.destination_built_tile, 0x20004E21);
    EXPECT_EQ(written(p), ladder);
}

// Every subtype from the writer with a different value in every field comes
// back the same bytes, at the size the format gives it.
TEST_F(ProtoTest, EveryKindReadsAndWritesBackByteForByte) {
    // The size is that of the whole file in bytes, common fields included.
    struct Case {
        int type;
        int subtype;
        size_t size;
    };
    const Case cases[] = {
        {0, 0, 129}, {0, 1, 65}, {0, 2, 125}, {0, 3, 122}, {0, 4, 81}, {0, 5, 69}, {0, 6, 61},
        {1, 0, 416}, {2, 0, 49}, {2, 1, 49},  {2, 2, 49},  {2, 3, 45}, {2, 4, 45}, {2, 5, 45},
        {3, 0, 36},  {4, 0, 28}, {5, 0, 28},
    };
    // One counter for each type, since subtypes of a type share one list: the seven item kinds get
    // indexes 1 to 7, while the critter gets 1 in its own list.
    int next_index[6] = {1, 1, 1, 1, 1, 1};
    std::vector<std::pair<int, size_t>> pids;
    for (const Case& c : cases) {
        ProtoFileDesc s = proto_desc(c.type, c.subtype, next_index[c.type]++);
        int n = 0;
        for (const ProtoFileField& f : protofile_fields(c.type, c.subtype)) {
            n++;
            // These two must stay as the description sets them: a file with another pid is
            // refused, and the subtype decides which fields follow. They still count in n.
            if (f.name == "pid" || f.name == "subtype") continue;
            // Different for each field, so swapped or skipped fields change the bytes: field 3
            // gets 0x03030003, or 0x43 if it is one byte. The word stays within a signed int as
            // long as n is below 128.
            s.values[f.name] = f.bytes == 1 ? 0x40 + n : 0x01010000 * n + n;
        }
        tree.protos.push_back(s);
        pids.push_back({pid_of(c.type, s.index), c.size});
    }
    start();
    for (auto [pid, size] : pids) {
        Proto* p;
        ASSERT_EQ(proto_ptr(pid, &p), 0) << std::hex << pid;
        char name[kProtoFileNameSize];
        ASSERT_EQ(proto_get_file_name(pid, name, sizeof name), 0);
        // proto_get_file_name gives the bare name from the list, so the folder for the type is
        // added here.
        std::vector<uint8_t> file =
            read_host_file(std::string("proto/") + protofile_folder(pid_type(pid)) + "/" + name);
        // The size checks what the tree writer made; the comparison after it checks the game's
        // reader and writer against those bytes.
        EXPECT_EQ(file.size(), size) << std::hex << pid;
        EXPECT_EQ(written(p), file) << std::hex << pid;
    }
}

TEST_F(ProtoTest, ListsCountTheirLinesAndNamesEndAtTheFirstBlank) {
    // next_index is one more than the number of lines, as indexes start at 1: three lines give 4
    // and an empty list gives 1.
    struct Case {
        const char* text;
        int next_index;
        const char* second_name;  // nullptr: no line 2
    };
    // A last line without a newline still counts, spaces and tabs both end a name, and a carriage
    // return after the remark does no harm.
    const Case cases[] = {
        {"a.pro\nb.pro\nc.pro\n", 4, "b.pro"},
        {"a.pro\nb.pro\nc.pro", 4, "b.pro"},
        {"a.pro\nb.pro  the second one\nc.pro\n", 4, "b.pro"},
        {"a.pro\nb.pro\t; tabbed\r\n", 3, "b.pro"},
        {"", 1, nullptr},
        {"a.pro\n", 2, nullptr},
    };
    for (const Case& c : cases) {
        write_tree();
        write_host_file("proto/walls/walls.lst", std::string(c.text));
        ASSERT_EQ(proto_init(), 0);
        EXPECT_EQ(proto_list_count(kPidTypeWall), c.next_index) << c.text;
        char name[kProtoFileNameSize];
        if (c.second_name != nullptr) {
            ASSERT_EQ(proto_get_file_name(pid_of(kPidTypeWall, 2), name, sizeof name), 0) << c.text;
            EXPECT_STREQ(name, c.second_name);
        } else {
            EXPECT_EQ(proto_get_file_name(pid_of(kPidTypeWall, 2), name, sizeof name), -1) << c.text;
        }
        // Drops the lists of this round so that the next proto_init starts afresh from the new
        // walls.lst.
        proto_exit();
    }
    // Types run from 0 to 5, so these are the nearest values outside either end.
    EXPECT_EQ(proto_list_count(6), -1);
    EXPECT_EQ(proto_list_count(-1), -1);
}

TEST_F(ProtoTest, NamesThatDoNotFitAndTypesOutsideTheSixAreRefused) {
    tree.protos.push_back(proto_desc(kPidTypeMisc, 0, 1));
    write_tree();
    // The second name is 30 characters, 31 with its terminator, and is refused as too long rather
    // than cut.
    write_host_file("proto/misc/misc.lst", std::string("00000001.pro\nabcdefghijklmnopqrstuvwxyz.pro\n"));
    ASSERT_EQ(proto_init(), 0);
    char name[kProtoFileNameSize];
    EXPECT_EQ(proto_get_file_name(pid_of(kPidTypeMisc, 2), name, sizeof name), -1);
    // A refused name leaves an empty string in the buffer, not part of the long one.
    EXPECT_STREQ(name, "");
    // The name 00000001.pro needs 13 bytes with its terminator, so the limit that counts is the
    // caller's size.
    char small[8];
    EXPECT_EQ(proto_get_file_name(pid_of(kPidTypeMisc, 1), small, sizeof small), -1);
    EXPECT_EQ(proto_get_file_name(pid_of(kPidTypeMisc, 1), name, sizeof name), 0);
    // Index 0 names no line, because the first line of a list is index 1.
    EXPECT_EQ(proto_get_file_name(pid_of(kPidTypeMisc, 0), name, sizeof name), -1);

    Proto* p;
    // The last pid is negative as an int. If its top bit were dropped it would look like type 5,
    // index 1, which exists in this tree, so a masked type would wrongly find a record.
    for (int pid : {0x06000001, 0x0B000001, 0x7F000001, static_cast<int>(0x85000001u)}) {
        EXPECT_EQ(proto_ptr(pid, &p), -1) << std::hex << pid;
        EXPECT_EQ(proto_get_file_name(pid, name, sizeof name), -1) << std::hex << pid;
        EXPECT_EQ(proto_action_can_use(pid), 0);
        EXPECT_EQ(proto_action_can_pick_up(pid), 0);
        void* out = nullptr;
        // For a type outside the six, the caller still gets a pointer to a readable zero and the
        // integer result, not -1.
        EXPECT_EQ(proto_data_member(pid, 0, &out), kProtoMemberInt);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(*static_cast<int32_t*>(out), 0);
    }
}

TEST_F(ProtoTest, AFileThatDoesNotReadIsNotKeptAndIsTriedAgain) {
    tree.protos.push_back(proto_desc(kPidTypeWall, 0, 1));
    tree.protos.push_back(proto_desc(kPidTypeWall, 0, 2));
    start();
    std::vector<uint8_t> good = read_host_file("proto/walls/00000001.pro");
    // Cut short.
    write_host_file("proto/walls/00000001.pro", std::vector<uint8_t>(good.begin(), good.end() - 1));
    Proto* p;
    EXPECT_EQ(proto_ptr(pid_of(kPidTypeWall, 1), &p), -1);
    EXPECT_EQ(p, nullptr);
    write_host_file("proto/walls/00000001.pro", good);
    // Succeeds only if the failed attempt left nothing behind in the cache for this pid.
    ASSERT_EQ(proto_ptr(pid_of(kPidTypeWall, 1), &p), 0);
    EXPECT_EQ(p->wall.pid, pid_of(kPidTypeWall, 1));

    // A file holding another prototype's pid is not taken for the one asked.
    write_host_file("proto/walls/00000002.pro", good);
    EXPECT_EQ(proto_ptr(pid_of(kPidTypeWall, 2), &p), -1);
    // Asked twice on purpose: had the first refusal left the record cached, the second call would
    // find it.
    EXPECT_EQ(proto_ptr(pid_of(kPidTypeWall, 2), &p), -1);

    // An item of an unknown subtype cannot be laid out.
    std::vector<uint8_t> item;
    // Item subtypes end at 6, so the 7 in the ninth word is the first value outside them.
    for (uint32_t w : {1u, 100u, 0u, 0u, 0u, 0u, 0u, 0xFFFFFFFFu, 7u, 0u, 0u, 0u, 0u, 0u}) append_be32(item, w);
    item.push_back('0');
    // With these 18 words the file is 56 + 1 + 72 = 129 bytes, as long as the longest item kind,
    // so it is not refused for being short.
    for (int i = 0; i < 18; i++) append_be32(item, 0);
    write_host_file("proto/items/items.lst", std::string("odd.pro\n"));
    write_host_file("proto/items/odd.pro", item);
    EXPECT_EQ(proto_ptr(1, &p), -1);
}

TEST_F(ProtoTest, The513thRecordOfATypeEvictsTheOldestSixteen) {
    for (int i = 1; i <= 513; i++) tree.protos.push_back(proto_desc(kPidTypeMisc, 0, i));
    start();
    Proto* p;
    // Fills the cache for this type to its limit in index order, so the records with the lowest
    // indexes are the oldest.
    for (int i = 1; i <= 512; i++) ASSERT_EQ(proto_ptr(pid_of(kPidTypeMisc, i), &p), 0) << i;
    // Started again just before the 513th load, the one expected to log the caret.
    debug_capture_start();
    ASSERT_EQ(proto_ptr(pid_of(kPidTypeMisc, 513), &p), 0);
    EXPECT_NE(debug_captured().find('^'), std::string::npos);

    // 1-16 went and are read from their files again; 17 is still cached.
    std::remove("proto/misc/00000016.pro");
    std::remove("proto/misc/00000017.pro");
    EXPECT_EQ(proto_ptr(pid_of(kPidTypeMisc, 16), &p), -1);
    ASSERT_EQ(proto_ptr(pid_of(kPidTypeMisc, 17), &p), 0);
    // Its file is still there, so an evicted record comes back by being read. After the eviction
    // 512 - 16 + 1 = 497 records are held, so there is room for it.
    ASSERT_EQ(proto_ptr(pid_of(kPidTypeMisc, 1), &p), 0);
    EXPECT_EQ(p->misc.pid, pid_of(kPidTypeMisc, 1));
}

TEST_F(ProtoTest, NamesDescriptionsAndTheFallbackText) {
    tree.protos.push_back(proto_desc(kPidTypeItem, kItemTypeMisc, 1, "Rock", "A plain rock."));
    ProtoFileDesc unnamed = proto_desc(kPidTypeItem, kItemTypeMisc, 2);
    // A message id of -1 stands for no text, so the name falls back although the prototype itself
    // loads.
    unnamed.values["message_id"] = -1;
    tree.protos.push_back(unnamed);
    tree.protos.push_back(proto_desc(kPidTypeItem, kItemTypeMisc, 3, "Stick"));
    tree.fallback = "Nothing to see.";
    start();
    EXPECT_STREQ(proto_get_name(1), "Rock");
    EXPECT_STREQ(proto_get_description(1), "A plain rock.");
    EXPECT_STREQ(proto_get_name(2), "Nothing to see.");
    EXPECT_STREQ(proto_get_description(3), "Nothing to see.");
    // The three remaining fallbacks differ: a name without a description, a pid with no prototype,
    // and a message number with no text.
    EXPECT_STREQ(proto_get_name(99), "Nothing to see.");
    EXPECT_STREQ(proto_get_message(1, 5), "Nothing to see.");
}

TEST_F(ProtoTest, DataMembersByTypeAndNumber) {
    ProtoFileDesc gun = proto_desc(kPidTypeItem, kItemTypeWeapon, 1, "Gun", "Shoots.");
    gun.values = {{"range_primary", 555}, {"cost", 80}, {"inventory_fid", 0x07000002}};
    ProtoFileDesc armor = proto_desc(kPidTypeItem, kItemTypeArmor, 2);
    ProtoFileDesc rock = proto_desc(kPidTypeMisc, 0, 1, "Rock", "Grey and round.");
    ProtoFileDesc guard = proto_desc(kPidTypeCritter, 0, 1);
    guard.values = {{"head_fid", 0x08000004}, {"body_type", 2}};
    ProtoFileDesc wall = proto_desc(kPidTypeWall, 0, 1);
    wall.values = {{"material", 3}};
    ProtoFileDesc floor = proto_desc(kPidTypeTile, 0, 1);
    tree.protos = {gun, armor, rock, guard, wall, floor};
    start();

    // The result says how to read the out pointer: as an int32_t, or as the text itself. With -1,
    // for a pid that has no prototype, it is not looked at.
    struct Case {
        int pid;
        int member;
        int result;
        int value;          // for kProtoMemberInt
        const char* text;   // for kProtoMemberText
    };
    // A member number depends on the type: 9 is the item type for an item but the material for a
    // wall. A member the kind lacks gives integer 0, as 555 does for armor, while the gun returns
    // its range, which is also 555. For a tile even member 0 gives 0, though for a critter it is
    // the pid.
    const Case cases[] = {
        {1, 555, kProtoMemberInt, 555, nullptr},
        {1, 14, kProtoMemberInt, 80, nullptr},
        {1, 15, kProtoMemberInt, 0x07000002, nullptr},
        {1, 9, kProtoMemberInt, kItemTypeWeapon, nullptr},
        {1, 1, kProtoMemberText, 0, "Gun"},
        {2, 555, kProtoMemberInt, 0, nullptr},
        {0x05000001, 2, kProtoMemberText, 0, "Grey and round."},
        {0x05000001, 8, kProtoMemberInt, 0, nullptr},
        {0x01000001, 10, kProtoMemberInt, 0x08000004, nullptr},
        {0x01000001, 11, kProtoMemberInt, 2, nullptr},
        {0x01000001, 0, kProtoMemberInt, 0x01000001, nullptr},
        {0x03000001, 9, kProtoMemberInt, 3, nullptr},
        {0x03000001, 12, kProtoMemberInt, 0, nullptr},
        {0x04000001, 0, kProtoMemberInt, 0, nullptr},
        {0x04000001, 1, kProtoMemberInt, 0, nullptr},
        {0x00000003, 0, -1, 0, nullptr},
    };
    for (const Case& c : cases) {
        void* out = nullptr;
        EXPECT_EQ(proto_data_member(c.pid, c.member, &out), c.result) << std::hex << c.pid << " " << c.member;
        if (c.result == kProtoMemberText) {
            EXPECT_STREQ(static_cast<char*>(out), c.text);
        } else if (c.result == kProtoMemberInt) {
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(*static_cast<int32_t*>(out), c.value) << std::hex << c.pid << " " << c.member;
        }
    }
    void* out = nullptr;
    // The player's name comes from the living critter and not from the prototype message file.
    EXPECT_EQ(proto_data_member(kPidPlayer, 1, &out), kProtoMemberText);
    EXPECT_STREQ(static_cast<char*>(out), critter_display_name(obj_dude));
}

TEST_F(ProtoTest, ActionsFollowFlagsAndSubtypes) {
    ProtoFileDesc bag = proto_desc(kPidTypeItem, kItemTypeContainer, 1);
    ProtoFileDesc chest = proto_desc(kPidTypeItem, kItemTypeContainer, 2);
    chest.values["action_flags"] = kProtoCanPickUp;
    ProtoFileDesc pill = proto_desc(kPidTypeItem, kItemTypeDrug, 3);
    ProtoFileDesc rock = proto_desc(kPidTypeItem, kItemTypeMisc, 4);
    ProtoFileDesc sign = proto_desc(kPidTypeScenery, kSceneryTypeGeneric, 1);
    sign.values["action_flags"] = kProtoCanTalkTo | kProtoCanUseOn;
    ProtoFileDesc dog = proto_desc(kPidTypeCritter, 0, 1);
    ProtoFileDesc floor = proto_desc(kPidTypeTile, 0, 1);
    floor.values["action_flags"] = kProtoCanUse;
    tree.protos = {bag, chest, pill, rock, sign, dog, floor};
    start();
    struct Case {
        int pid, use, use_on, talk, pick_up;
    };
    // Columns are use, use on, talk and pick up. The bag shows that a container can be used but
    // needs the flag to be picked up, as the chest has. The pill and rock can be picked up without
    // a flag, the dog can be talked to without one, and the sign and floor get their actions from
    // flags. Pid 9 has no prototype and allows nothing.
    const Case cases[] = {
        {1, 1, 0, 0, 0},          {2, 1, 0, 0, 1},          {3, 0, 1, 0, 1},
        {4, 0, 0, 0, 1},          {0x02000001, 0, 1, 1, 0}, {0x01000001, 0, 0, 1, 0},
        {0x04000001, 1, 0, 0, 0}, {0x00000009, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Compared as true or false, since this function may answer with a nonzero value other
        // than 1; the other three must give exactly 0 or 1.
        EXPECT_EQ(proto_action_can_use(c.pid) != 0, c.use != 0) << std::hex << c.pid;
        EXPECT_EQ(proto_action_can_use_on(c.pid), c.use_on) << std::hex << c.pid;
        EXPECT_EQ(proto_action_can_talk_to(c.pid), c.talk) << std::hex << c.pid;
        EXPECT_EQ(proto_action_can_pick_up(c.pid), c.pick_up) << std::hex << c.pid;
    }
    Proto* p;
    ASSERT_EQ(proto_ptr(3, &p), 0);
    EXPECT_EQ(proto_is_subtype(p, kItemTypeDrug), 1);
    EXPECT_EQ(proto_is_subtype(p, kItemTypeKey), 0);
    // A wanted subtype of -1 is met by the drug, whereas the critter below does not match even 0.
    EXPECT_EQ(proto_is_subtype(p, -1), 1);
    ASSERT_EQ(proto_ptr(0x01000001, &p), 0);
    EXPECT_EQ(proto_is_subtype(p, 0), 0);
}

TEST_F(ProtoTest, NewObjectsTakeTheirTypeWordsFromThePrototype) {
    ProtoFileDesc gun = proto_desc(kPidTypeItem, kItemTypeWeapon, 1);
    gun.values = {{"ammo_capacity", 12}, {"ammo_pid", 2}};
    ProtoFileDesc ammo = proto_desc(kPidTypeItem, kItemTypeAmmo, 2);
    ammo.values = {{"rounds", 24}};
    ProtoFileDesc stairs = proto_desc(kPidTypeScenery, kSceneryTypeStairs, 1);
    stairs.values = {{"destination_tile", 0x20004E21}, {"destination_map", 7}};
    ProtoFileDesc ladder = proto_desc(kPidTypeScenery, kSceneryTypeLadderUp, 2);
    ladder.values = {{"destination_tile", 1234}};
    ProtoFileDesc guard = proto_desc(kPidTypeCritter, 0, 1);
    guard.values = {{"base7", 30}, {"bonus7", 5}, {"base8", 8}, {"ai_packet", 3}, {"team", 4}};
    tree.protos = {gun, ammo, stairs, ladder, guard, proto_desc(kPidTypeMisc, 0, 0x10)};
    start();

    Object obj;
    // Filled with a pattern instead of zeros, so a field the set-up fails to write shows up as
    // 0xABABABAB and not as a believable 0. The same object is then reused for each kind.
    std::memset(&obj, 0xAB, sizeof obj);
    obj.pid = 1;
    ASSERT_EQ(proto_init_object_data(&obj), 0);
    EXPECT_EQ(obj.inventory.count, 0);
    EXPECT_EQ(obj.inventory.items, nullptr);
    EXPECT_EQ(obj.data.item.updated_flags, 0u);
    // A new weapon starts fully loaded: the quantity is taken from the prototype's capacity of 12.
    EXPECT_EQ(obj.data.item.weapon.ammo_quantity, 12);
    EXPECT_EQ(obj.data.item.weapon.ammo_type_pid, 2);
    obj.pid = 2;
    ASSERT_EQ(proto_init_object_data(&obj), 0);
    EXPECT_EQ(obj.data.item.ammo.quantity, 24);
    obj.pid = 0x02000001;
    ASSERT_EQ(proto_init_object_data(&obj), 0);
    EXPECT_EQ(obj.data.scenery.stairs.destination_built_tile, 0x20004E21);
    EXPECT_EQ(obj.data.scenery.stairs.destination_map, 7);
    obj.pid = 0x02000002;
    ASSERT_EQ(proto_init_object_data(&obj), 0);
    EXPECT_EQ(obj.data.scenery.ladder.destination_built_tile, 1234);
    // A ladder prototype stores one word, its tile, so the map has to be set to 0 by the set-up
    // itself.
    EXPECT_EQ(obj.data.scenery.ladder.destination_map, 0);
    obj.pid = 0x01000001;
    ASSERT_EQ(proto_init_object_data(&obj), 0);
    // Hit points are the base and bonus together, 30 + 5 = 35; action points come from the next
    // stat, 8 with no bonus given.
    EXPECT_EQ(obj.data.critter.hp, 35);
    EXPECT_EQ(obj.data.critter.combat.action_points, 8);
    EXPECT_EQ(obj.data.critter.combat.ai_packet, 3);
    EXPECT_EQ(obj.data.critter.combat.team, 4);
    EXPECT_EQ(obj.data.critter.combat.who_hit_me, kObjectHandleNone);
    EXPECT_EQ(obj.data.critter.combat.damage_flags, 0u);

    obj.pid = kPidExitGridFirst;
    ASSERT_EQ(proto_init_object_data(&obj), 0);
    EXPECT_EQ(obj.data.misc.exit_grid.destination_map, -1);
    EXPECT_EQ(obj.data.misc.exit_grid.destination_tile, -1);
    EXPECT_EQ(obj.data.misc.exit_grid.destination_elevation, 0);

    // A missing prototype leaves the inventory cleared all the same.
    obj.inventory.count = 5;
    obj.pid = kPidExitGridFirst + 1;
    EXPECT_EQ(proto_init_object_data(&obj), -1);
    EXPECT_EQ(obj.inventory.count, 0);
    obj.pid = -1;
    EXPECT_EQ(proto_init_object_data(&obj), -1);
    EXPECT_EQ(proto_init_object_data(nullptr), -1);
}

TEST_F(ProtoTest, ASavedPrototypeReplacesItsFileOnlyWhenWhollyWritten) {
    tree.protos.push_back(proto_desc(kPidTypeCritter, 0, 1));
    start();
    Proto* p;
    ASSERT_EQ(proto_ptr(0x01000001, &p), 0);
    // Edits the cached record in place; proto_save_pid then writes what the cache holds.
    p->critter.team = 9;
    ASSERT_EQ(proto_save_pid(0x01000001), 0);
    // No file with the .new name may remain after a successful save.
    EXPECT_EQ(std::fopen("proto/critters/00000001.pro.new", "rb"), nullptr);
    // Without this the next lookup would return the edited record from memory and prove nothing
    // about the file. Pointers obtained earlier are not used past this point; p is fetched again.
    proto_cache_clear_all();
    ASSERT_EQ(proto_ptr(0x01000001, &p), 0);
    EXPECT_EQ(p->critter.team, 9);

    // The new file cannot be made: the old one stays as it was.
    std::vector<uint8_t> before = read_host_file("proto/critters/00000001.pro");
    // A directory occupying the .new name makes it impossible to create a file there.
    make_host_dirs("proto/critters/00000001.pro.new");
    p->critter.team = 10;
    EXPECT_EQ(proto_save_pid(0x01000001), -1);
    EXPECT_EQ(read_host_file("proto/critters/00000001.pro"), before);
    EXPECT_EQ(proto_save_pid(0x01000002), -1);
}

// The type words of stored objects, by kind, in the order files hold them.
TEST_F(ProtoTest, StoredTypeBlocksByKind) {
    tree.protos = {proto_desc(kPidTypeScenery, kSceneryTypeStairs, 1),
                   proto_desc(kPidTypeScenery, kSceneryTypeLadderDown, 2),
                   proto_desc(kPidTypeItem, kItemTypeWeapon, 1), proto_desc(kPidTypeCritter, 0, 1)};
    start();
    // The version is the one in force while reading; writing always uses the current one.
    struct Case {
        int pid;
        int version;
        std::vector<uint32_t> words;  // after count, capacity, ignored word
    };
    const std::vector<Case> cases = {
        // stairs: word 2, then word 1
        {0x02000001, 20, {0, 0x20004E21, 7}},
        // ladder: word 1, then word 2; a version 19 map stores word 2 alone
        {0x02000002, 20, {0, 7, 0x20004E21}},
        {0x02000002, 19, {0, 0x20004E21}},
        // weapon: rounds, ammunition
        {0x00000001, 20, {0xCCCCCCCC, 3, 2}},
        // critter: its word, damage last turn, state, action points, damage
        // flags, AI packet, team, attacker, hit points, radiation, poison
        {0x01000001, 20, {5, 6, 1, 7, 2, 3, 4, 41, 30, 8, 9}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        append_be32(bytes, 0);
        append_be32(bytes, 0);
        // A nonzero value in the ignored word, so that the 0 expected on writing shows it was
        // dropped and not carried over.
        append_be32(bytes, 0x12345678);
        for (uint32_t w : c.words) append_be32(bytes, w);
        write_host_file("block.bin", bytes);
        map_header.version = c.version;
        Object obj;
        std::memset(&obj, 0, sizeof obj);
        obj.pid = c.pid;
        XFile* in = db_fopen("block.bin", "rb");
        ASSERT_EQ(proto_read_object_data(&obj, in), 0) << std::hex << c.pid;
        // End of file right after the read shows that the block was consumed to its last byte; one
        // word too few or too many would shift whatever follows in a real file.
        EXPECT_EQ(db_fgetc(in), -1);
        db_fclose(in);
        map_header.version = kMapVersion;
        XFile* out = db_fopen("again.bin", "wb");
        ASSERT_EQ(proto_write_object_data(&obj, out), 0);
        db_fclose(out);
        std::vector<uint8_t> again = read_host_file("again.bin");
        std::vector<uint8_t> expected = bytes;
        // Bytes 8 to 11 are the third header word, after count and capacity, and are written back
        // as 0.
        std::fill(expected.begin() + 8, expected.begin() + 12, 0);
        // An item's flag word of 0xCCCCCCCC is taken as no flags, so bytes 12 to 15 come back as
        // 0.
        if (c.words[0] == 0xCCCCCCCC) std::fill(expected.begin() + 12, expected.begin() + 16, 0);
        if (c.version == 19) {
            // Written back with both words, the map word 0.
            expected.insert(expected.begin() + 16, {0, 0, 0, 0});
        }
        EXPECT_EQ(again, expected) << std::hex << c.pid << " " << c.version;
        if (c.pid == 0x02000001) {
            EXPECT_EQ(obj.data.scenery.stairs.destination_built_tile, 0x20004E21);
            EXPECT_EQ(obj.data.scenery.stairs.destination_map, 7);
        }
        if (c.pid == 0x01000001) {
            EXPECT_EQ(obj.data.critter.combat.damage_last_turn, 6);
            EXPECT_EQ(obj.data.critter.combat.combat_flags, 1u);
            EXPECT_EQ(obj.data.critter.combat.who_hit_me_cid, 41);
            // The block holds the attacker as a number, 41, which is kept in who_hit_me_cid;
            // reading does not turn it into an object handle.
            EXPECT_EQ(obj.data.critter.combat.who_hit_me, kObjectHandleNone);
            EXPECT_EQ(obj.data.critter.poison, 9);
        }
    }

    // words is how many words follow the three of the header. Stairs need three, so the case with
    // two ends early.
    struct Bad {
        int pid;
        int32_t count, capacity;
        int words;
    };
    const Bad bad[] = {
        {0x02000001, 3, 2, 3},       // more stacks than places
        {0x02000001, -1, 2, 3},      // negative
        {0x02000001, 0, -5, 3},      // negative
        {0x02000001, 1, 100000, 3},  // far more places than anything holds
        {0x02000001, 0, 0, 2},       // cut short
        {0x00000002, 0, 0, 3},       // no prototype to lay it out
        {0x02000009, 0, 0, 3},
    };
    for (const Bad& b : bad) {
        std::vector<uint8_t> bytes;
        append_be32(bytes, b.count);
        append_be32(bytes, b.capacity);
        append_be32(bytes, 0);
        for (int i = 0; i < b.words; i++) append_be32(bytes, 1);
        write_host_file("bad.bin", bytes);
        Object obj;
        std::memset(&obj, 0, sizeof obj);
        // The pid is set before reading because the prototype it names decides the layout; the
        // block does not hold it.
        obj.pid = b.pid;
        XFile* in = db_fopen("bad.bin", "rb");
        EXPECT_EQ(proto_read_object_data(&obj, in), -1) << std::hex << b.pid << " " << b.count;
        db_fclose(in);
    }
}

// Each round removes one file from a freshly written tree, so the failure has a single cause.
TEST_F(ProtoTest, StartUpFailsWithoutItsListsOrMessageFiles) {
    write_tree();
    std::remove("proto/tiles/tiles.lst");
    EXPECT_EQ(proto_init(), -1);
    // Releases what the failed start had already loaded before the next attempt; for the last one
    // TearDown does it.
    proto_exit();
    write_tree();
    std::remove("text/english/game/pro_scen.msg");
    EXPECT_EQ(proto_init(), -1);
    // Both message failures return -1, so the logged text is what shows which step stopped the
    // start.
    EXPECT_NE(debug_captured().find("Loading proto message files"), std::string::npos);
    proto_exit();
    write_tree();
    std::remove("text/english/game/proto.msg");
    EXPECT_EQ(proto_init(), -1);
    EXPECT_NE(debug_captured().find("Loading main proto message file"), std::string::npos);
}

}  // namespace
