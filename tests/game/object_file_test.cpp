/*
 * Checks that map objects survive the trip between memory and the big-endian object block of a map
 * file. Blocks are made word by word or from descriptions through mapobjects_build, written to a
 * host file, read by obj_load and looked up by tile; several tests also write them back with
 * obj_save and compare the bytes. The global map_header steers loading: its version selects the
 * layout, and its saved flag decides whether values are repaired or kept. Every test gets its own
 * world with a few prototypes and must give back the memory it took.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/gconfig.h"
#include "game/item.h"
#include "game/map.h"
#include "game/object.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/tile.h"
#include "plib/db.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/test_util.h"
#include "tests/support/world_fixture.h"
#include "tools/lib/mapobjects.h"

namespace {

// The tests place their objects on this tile and a few after it; tile numbers from 40000 on are
// refused by the loader.
constexpr int kTile = 20100;
// The top byte of a pid is the kind of object: 0 for items, 1 for critters, 2 for scenery. The
// pids ending in 9 used further down are deliberately left without a prototype.
constexpr int kPidChest = 0x00000001;
constexpr int kPidBag = 0x00000002;
constexpr int kPidAmmo = 0x00000003;
constexpr int kPidBattery = 0x00000004;
constexpr int kPidGun = 0x00000005;
constexpr int kPidDoor = 0x02000001;
constexpr int kPidStairs = 0x02000002;
constexpr int kPidLadder = 0x02000003;
constexpr int kPidGuard = 0x01000001;

// Fields not passed here keep the defaults of MapObjectDesc. The words are those that follow the
// common part of a record, and their number and meaning depend on the kind.
MapObjectDesc object_desc(int id, int tile, int fid, int pid, int kind = kMapObjectPlain,
                          std::vector<int32_t> words = {}) {
    MapObjectDesc s;
    s.id = id;
    s.tile = tile;
    s.fid = fid;
    s.pid = pid;
    s.kind = kind;
    s.words = std::move(words);
    return s;
}

MapObjectStack stack(int quantity, MapObjectDesc item) {
    MapObjectStack s;
    s.quantity = quantity;
    s.item = std::move(item);
    return s;
}

// EXPECT_TRUE rather than ASSERT_TRUE, which cannot be used in a function that returns a value;
// after a failure the test goes on with the bytes built so far.
std::vector<uint8_t> build(const MapObjectsBlock& block) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(mapobjects_build(block, &bytes, &error)) << error;
    return bytes;
}

// The order matters for the leak check: the blocks are counted before the world starts and again
// after it has stopped, so anything a load, even a failed one, leaves behind fails the test.
class ObjectFileTest : public testing::Test {
 protected:
    void SetUp() override {
        blocks_before = allocator_blocks_in_use();
        std::string error;
        ASSERT_TRUE(world_start({}, &error)) << error;
        queue_reset();
        map_header.version = kMapVersion;
        // Marked as saved, a map keeps its values as stored, which the byte comparisons rely on.
        // Tests of the repairs clear the flag.
        map_header.flags = kMapFlagSaved;

        Proto chest = proto_fixture_record(kPidChest, kWorldFidItem);
        chest.item.type = kItemTypeContainer;
        proto_fixture_add(chest);
        Proto bag = proto_fixture_record(kPidBag, kWorldFidItem);
        bag.item.type = kItemTypeContainer;
        proto_fixture_add(bag);
        Proto ammo = proto_fixture_record(kPidAmmo, kWorldFidItem);
        ammo.item.type = kItemTypeAmmo;
        // This quantity, the battery's 5 charges and the gun's capacity of 12 with its ammunition
        // type are defaults; the last three are what the repair of a fresh map puts in place of
        // stored values.
        ammo.item.data.ammo.quantity = 20;
        proto_fixture_add(ammo);
        Proto battery = proto_fixture_record(kPidBattery, kWorldFidItem);
        battery.item.type = kItemTypeMisc;
        battery.item.data.misc.charges = 5;
        proto_fixture_add(battery, "Battery");
        Proto gun = proto_fixture_record(kPidGun, kWorldFidItem);
        gun.item.type = kItemTypeWeapon;
        gun.item.data.weapon.ammo_capacity = 12;
        gun.item.data.weapon.ammo_type_pid = kPidAmmo;
        proto_fixture_add(gun);
        Proto door = proto_fixture_record(kPidDoor, kWorldFidScenery);
        door.scenery.type = kSceneryTypeDoor;
        proto_fixture_add(door);
        Proto stairs = proto_fixture_record(kPidStairs, kWorldFidScenery);
        stairs.scenery.type = kSceneryTypeStairs;
        proto_fixture_add(stairs);
        Proto ladder = proto_fixture_record(kPidLadder, kWorldFidScenery);
        ladder.scenery.type = kSceneryTypeLadderDown;
        proto_fixture_add(ladder);
        proto_fixture_add(proto_fixture_record(kPidGuard, kWorldFidCritter));
    }
    void TearDown() override {
        queue_reset();
        world_stop();
        // map_header is a global that outlives the test, so the flag must not carry over into the
        // next one.
        map_header.flags = 0;
        EXPECT_EQ(allocator_blocks_in_use(), blocks_before) << "blocks left behind";
    }

    // Goes through a real file because obj_load reads from an XFile. The file is closed whatever
    // the result, so a failed load leaves no handle behind for the leak check to count.
    int load(const std::vector<uint8_t>& bytes) {
        write_host_file("objects.bin", bytes);
        XFile* in = db_fopen("objects.bin", "rb");
        int result = obj_load(in);
        db_fclose(in);
        return result;
    }
    // Fails the test if obj_save does, so a test that expects the save to fail has to call
    // obj_save itself.
    std::vector<uint8_t> save() {
        XFile* out = db_fopen("saved.bin", "wb");
        EXPECT_EQ(obj_save(out), 0);
        db_fclose(out);
        return read_host_file("saved.bin");
    }
    // The first saved object on the tile.
    static Object* at(int tile, int elevation = 0) {
        // Objects marked kObjectNoSave, such as the player, may stand on the tile too and are not
        // what a test loaded. With none left the result is null.
        for (Object* o = obj_find_first_at_tile(elevation, tile); o != nullptr; o = obj_find_next_at_tile()) {
            if ((o->flags & kObjectNoSave) == 0) return o;
        }
        return nullptr;
    }

    int blocks_before = 0;
};

// Written by hand from the layout: elevation 0 empty, then on elevation 1 a
// chest holding a bag that holds two stacks, and a door beside it.
TEST_F(ObjectFileTest, AHandWrittenBlockReadsWithItsNestingAndSavesBackTheSame) {
    std::vector<uint8_t> b;
    // The common part is 18 words, 72 bytes. Counted from 0, word 1 is the tile (-1 for a held
    // item), word 8 the fid, word 9 the flags, word 10 the elevation and word 11 the pid.
    auto record = [&](int id, int tile, int fid, int pid) {
        for (uint32_t w : {static_cast<uint32_t>(id), static_cast<uint32_t>(tile), 0u, 0u, 0u, 0u, 0u, 0u,
                           static_cast<uint32_t>(fid), 0u, 1u, static_cast<uint32_t>(pid), 0xFFFFFFFFu, 0u, 0u,
                           0u, 0xFFFFFFFFu, 0xFFFFFFFFu}) {
            append_be32(b, w);
        }
    };
    // Follows each record: four words shared by the kinds, then those of the kind itself, so a
    // chest takes 72 + 16 = 88 bytes and a door 92. Count and capacity are equal here but are
    // separate values in the file.
    auto type_block = [&](int count, std::vector<uint32_t> words) {
        append_be32(b, count);  // inventory count
        append_be32(b, count);  // capacity
        append_be32(b, 0);      // the skipped word
        append_be32(b, 0);      // flag word
        for (uint32_t w : words) append_be32(b, w);
    };
    // Only objects standing on the map count, the chest and the door; the three held items appear
    // in no total.
    append_be32(b, 2);  // total
    append_be32(b, 0);  // elevation 0
    append_be32(b, 2);  // elevation 1
    record(10, kTile, kWorldFidItem, kPidChest);
    type_block(1, {});
    // Each stack is its quantity followed by the complete item. The bag's own stacks come directly
    // after the bag, before the door, so a reader has to descend into an inventory before it can
    // find the next object.
    append_be32(b, 1);
    record(11, -1, kWorldFidItem, kPidBag);
    type_block(2, {});
    append_be32(b, 20);
    record(12, -1, kWorldFidItem, kPidAmmo);
    // The word 20 is the rounds in the item, independent of the quantity 20 of its stack written
    // above.
    type_block(0, {20});
    append_be32(b, 1);
    record(13, -1, kWorldFidItem, kPidBattery);
    type_block(0, {5});
    record(14, kTile + 2, kWorldFidScenery, kPidDoor);
    type_block(0, {8});
    append_be32(b, 0);  // elevation 2

    ASSERT_EQ(load(b), 0);
    Object* chest = at(kTile, 1);
    ASSERT_NE(chest, nullptr);
    EXPECT_EQ(chest->id, 10);
    EXPECT_EQ(chest->elevation, 1);
    ASSERT_EQ(chest->inventory.count, 1);
    Object* bag = chest->inventory.items[0].item;
    // No owner is stored: the loader derives it from the nesting, here the chest for the bag and
    // the bag for its contents.
    EXPECT_EQ(bag->owner, chest);
    EXPECT_EQ(bag->elevation, 1);
    ASSERT_EQ(bag->inventory.count, 2);
    EXPECT_EQ(bag->inventory.items[0].quantity, 20);
    EXPECT_EQ(bag->inventory.items[0].item->owner, bag);
    EXPECT_EQ(bag->inventory.items[0].item->data.item.ammo.quantity, 20);
    EXPECT_EQ(bag->inventory.items[1].item->data.item.misc.charges, 5);
    EXPECT_EQ(bag->inventory.items[1].item->owner, bag);
    Object* door = at(kTile + 2, 1);
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->data.scenery.door.open_flags, 8u);
    EXPECT_EQ(at(kTile, 0), nullptr);

    // The writer of tools/lib makes the same bytes from a description.
    MapObjectDesc c = object_desc(10, kTile, kWorldFidItem, kPidChest);
    MapObjectDesc g = object_desc(11, -1, kWorldFidItem, kPidBag);
    g.inventory = {stack(20, object_desc(12, -1, kWorldFidItem, kPidAmmo, kMapObjectOneWord, {20})),
                   stack(1, object_desc(13, -1, kWorldFidItem, kPidBattery, kMapObjectOneWord, {5}))};
    c.inventory = {stack(1, g)};
    MapObjectsBlock block;
    block.elevations[1] = {c, object_desc(14, kTile + 2, kWorldFidScenery, kPidDoor, kMapObjectOneWord, {8})};
    // The elevation is also a word in each record, written as 1 in the bytes above, so the
    // description must set it on every level, held items included, to give the same bytes.
    for (auto& e : block.elevations) {
        for (auto& o : e) o.elevation = 1;
    }
    block.elevations[1][0].inventory[0].item.elevation = 1;
    for (auto& s : block.elevations[1][0].inventory[0].item.inventory) s.item.elevation = 1;
    EXPECT_EQ(build(block), b);

    // Saving what was loaded has to reproduce the file, including the order of the stacks and the
    // fields not checked one by one.
    EXPECT_EQ(save(), b);
}

TEST_F(ObjectFileTest, EveryKindComesBackAsStored) {
    // Mostly different values, so that two fields read in the wrong order show. Words 0, 6 and 7
    // are checked by name below as the damage of the last turn, the attacker's cid and the hit
    // points.
    MapObjectDesc guard = object_desc(20, kTile, kWorldFidCritter, kPidGuard, kMapObjectCritter,
                               {6, 1, 7, 2, 3, 4, 41, 30, 8, 9});
    guard.word0 = 5;
    guard.cid = 3;
    guard.rotation = 5;
    MapObjectDesc gun = object_desc(21, -1, kWorldFidItem, kPidGun, kMapObjectWeapon, {3, kPidAmmo});
    gun.inventory = {stack(2, object_desc(22, -1, kWorldFidItem, kPidAmmo, kMapObjectOneWord, {17}))};
    guard.inventory = {stack(1, gun)};
    // More places than stacks, to show that the capacity is read from the file and not taken from
    // the count.
    guard.capacity = 4;
    // Stairs store the destination tile first and then the map; the ladder on the next line has
    // them the other way round.
    MapObjectDesc stairs = object_desc(23, kTile + 1, kWorldFidScenery, kPidStairs, kMapObjectStairs, {0x20004E21, 7});
    MapObjectDesc ladder = object_desc(24, kTile + 2, kWorldFidScenery, kPidLadder, kMapObjectLadder, {9, 0x20001234});
    MapObjectDesc grid = object_desc(25, kTile + 3, kWorldFidMarker, kPidExitGridFirst, kMapObjectExitGrid, {-2, 100, 1, 3});
    MapObjectsBlock block;
    block.elevations[0] = {guard, stairs, ladder};
    block.elevations[2] = {grid};
    for (auto& o : block.elevations[2]) o.elevation = 2;

    // The version is set twice, in the block for the writer and in map_header for the reader. If
    // they differed, a version 19 ladder, which has one word less, would shift everything read
    // after it.
    for (int version : {20, 19}) {
        block.version = version;
        map_header.version = version;
        ASSERT_EQ(load(build(block)), 0) << version;
        // Saving uses the current layout, so the header has to leave version 19 before save() is
        // called.
        map_header.version = kMapVersion;
        Object* g = at(kTile);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->data.critter.combat.who_hit_me_cid, 41);
        EXPECT_EQ(g->data.critter.combat.damage_last_turn, 6);
        EXPECT_EQ(g->data.critter.hp, 30);
        ASSERT_EQ(g->inventory.count, 1);
        EXPECT_EQ(g->inventory.capacity, 4);
        Object* held_gun = g->inventory.items[0].item;
        EXPECT_EQ(held_gun->owner, g);
        EXPECT_EQ(held_gun->data.item.weapon.ammo_quantity, 3);
        EXPECT_EQ(held_gun->inventory.items[0].item->owner, held_gun);
        Object* s = at(kTile + 1);
        EXPECT_EQ(s->data.scenery.stairs.destination_built_tile, 0x20004E21);
        EXPECT_EQ(s->data.scenery.stairs.destination_map, 7);
        Object* l = at(kTile + 2);
        EXPECT_EQ(l->data.scenery.ladder.destination_built_tile, 0x20001234);
        EXPECT_EQ(l->data.scenery.ladder.destination_map, version == 19 ? 0 : 9);
        Object* e = at(kTile + 3, 2);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->data.misc.exit_grid.destination_tile, 100);

        // Written back as the current version: a version 19 ladder gains its
        // map word, 0.
        MapObjectsBlock expected = block;
        expected.version = 20;
        if (version == 19) expected.elevations[0][2].words[0] = 0;
        EXPECT_EQ(save(), build(expected)) << version;
        // Otherwise the second round would find the objects of the first on the same tiles.
        obj_remove_all();
    }
}

// Each object is loaded twice, as part of a fresh map and of a saved one. The gun shows the
// difference: its 3 rounds become the prototype's 12 on a fresh map and stay 3 on a saved one.
TEST_F(ObjectFileTest, FreshMapsAreRepairedAndSavedMapsKeptAsStored) {
    struct Case {
        const char* what;
        MapObjectDesc object;
        // Equal to saved_value where the saved flag makes no difference: the updated flags are
        // cleared either way, and an exit grid leading to map 4 keeps its art 5. Only the grid
        // with destination -2 changes, from 5 to 21, and only on a fresh map.
        int fresh_value;
        int saved_value;
        // Picks the field to compare; a plain function pointer is enough because the lambdas
        // capture nothing.
        int (*value)(const Object*);
    };
    MapObjectDesc unset_flags = object_desc(30, kTile, kWorldFidItem, kPidAmmo, kMapObjectOneWord, {20});
    unset_flags.word0 = 0xCCCCCCCC;
    const Case cases[] = {
        {"rounds", object_desc(30, kTile, kWorldFidItem, kPidGun, kMapObjectWeapon, {3, kPidAmmo}), 12, 3,
         [](const Object* o) { return o->data.item.weapon.ammo_quantity; }},
        {"ammunition", object_desc(30, kTile, kWorldFidItem, kPidGun, kMapObjectWeapon, {12, -1}), kPidAmmo, -1,
         [](const Object* o) { return o->data.item.weapon.ammo_type_pid; }},
        {"charges", object_desc(30, kTile, kWorldFidItem, kPidBattery, kMapObjectOneWord, {static_cast<int32_t>(0xCCCCCCCC)}), 5,
         static_cast<int>(0xCCCCCCCC), [](const Object* o) { return o->data.item.misc.charges; }},
        {"updated flags", unset_flags, 0, 0,
         [](const Object* o) { return static_cast<int>(o->data.item.updated_flags); }},
        {"exit grid", object_desc(30, kTile, 0x05000005, kPidExitGridFirst, kMapObjectExitGrid, {-2, 1, 0, 0}), 21, 5,
         [](const Object* o) { return o->fid & 0xFFF; }},
        {"exit grid to a map", object_desc(30, kTile, 0x05000005, kPidExitGridFirst, kMapObjectExitGrid, {4, 1, 0, 0}), 5, 5,
         [](const Object* o) { return o->fid & 0xFFF; }},
    };
    for (const Case& c : cases) {
        for (int fresh : {1, 0}) {
            // Has to be set before load(), since obj_load repairs while it reads.
            map_header.flags = fresh ? 0 : kMapFlagSaved;
            MapObjectsBlock block;
            block.elevations[0] = {c.object};
            ASSERT_EQ(load(build(block)), 0) << c.what;
            Object* o = at(kTile);
            ASSERT_NE(o, nullptr) << c.what;
            EXPECT_EQ(c.value(o), fresh ? c.fresh_value : c.saved_value) << c.what << " fresh " << fresh;
            obj_remove_all();
        }
    }
}

TEST_F(ObjectFileTest, ViolenceLevelZeroLoadsPlainDeathArt) {
    // The level is read during loading, so it must be set first.
    config_set_int(&game_config, "preferences", "violence_level", 0);
    MapObjectsBlock block;
    // Bits 16 and up of the fid hold the animation. 52 is loaded as 49 while the critter itself,
    // in the low bits, stays the same. The map is marked as saved, so this replacement is not one
    // of the fresh map repairs.
    block.elevations[0] = {object_desc(40, kTile, kWorldFidCritter | (52 << 16), kPidGuard, kMapObjectCritter,
                                {0, 0, 0, 0, 0, 0, -1, 0, 0, 0})};
    ASSERT_EQ(load(build(block)), 0);
    EXPECT_EQ(at(kTile)->fid, kWorldFidCritter | (49 << 16));
}

TEST_F(ObjectFileTest, AStackWithoutArtIsDroppedAndTheRestReadsInStep) {
    MapObjectDesc chest = object_desc(50, kTile, kWorldFidItem, kPidChest);
    // No art exists for this fid. The bag carries a stack of its own, whose bytes must be read and
    // discarded with it, or the next stack would start in the middle of item 53.
    MapObjectDesc lost = object_desc(52, -1, 0x00000FFF, kPidBag);
    lost.inventory = {stack(3, object_desc(53, -1, kWorldFidItem, kPidAmmo, kMapObjectOneWord, {1}))};
    chest.inventory = {stack(1, object_desc(51, -1, kWorldFidItem, kPidAmmo, kMapObjectOneWord, {11})), stack(1, lost),
                       stack(4, object_desc(54, -1, kWorldFidItem, kPidAmmo, kMapObjectOneWord, {44}))};
    MapObjectsBlock block;
    block.elevations[0] = {chest, object_desc(55, kTile + 1, kWorldFidScenery, kPidDoor, kMapObjectOneWord, {6})};
    debug_capture_start();
    ASSERT_EQ(load(build(block)), 0);
    EXPECT_NE(debug_captured().find("invalid object art fid"), std::string::npos);
    debug_capture_stop();
    Object* c = at(kTile);
    // Three stacks were stored and the middle one is gone: the others close up, keep their order
    // and their quantities, and the load still counts as a success.
    ASSERT_EQ(c->inventory.count, 2);
    EXPECT_EQ(c->inventory.items[0].item->id, 51);
    EXPECT_EQ(c->inventory.items[1].item->id, 54);
    EXPECT_EQ(c->inventory.items[1].quantity, 4);
    // The door comes after the whole chest in the file, so its correct flags prove that no word
    // was skipped or read twice.
    EXPECT_EQ(at(kTile + 1)->data.scenery.door.open_flags, 6u);
}

// The flag means two things to obj_save: an object on the map is left out and not counted, but one
// inside an inventory makes the save fail.
TEST_F(ObjectFileTest, NotSavedObjectsAreLeftOutAndFailTheSaveInsideAnInventory) {
    MapObjectsBlock block;
    MapObjectDesc kept = object_desc(60, kTile, kWorldFidItem, kPidAmmo, kMapObjectOneWord, {1});
    MapObjectDesc skipped = object_desc(61, kTile + 1, kWorldFidItem, kPidAmmo, kMapObjectOneWord, {2});
    skipped.flags = kObjectNoSave;
    block.elevations[0] = {kept, skipped};
    ASSERT_EQ(load(build(block)), 0);
    MapObjectsBlock expected;
    expected.elevations[0] = {kept};
    EXPECT_EQ(save(), build(expected));

    Object* held = nullptr;
    ASSERT_EQ(obj_create(&held, kWorldFidItem, kPidAmmo), 0);
    // A created object belongs to the map; it has to be taken off before an inventory becomes its
    // owner.
    ASSERT_EQ(obj_unlink_from_tile(held, nullptr), 0);
    held->flags |= kObjectNoSave;
    ASSERT_EQ(item_add(at(kTile), held, 1), 0);
    XFile* out = db_fopen("saved.bin", "wb");
    EXPECT_EQ(obj_save(out), -1);
    db_fclose(out);
}

TEST_F(ObjectFileTest, MalformedBlocksFailWithoutCrashOrLeak) {
    // Loaded as a fresh map, so that the repairs also run over the damaged data.
    map_header.flags = 0;
    MapObjectDesc chest = object_desc(70, kTile, kWorldFidItem, kPidChest);
    MapObjectDesc bag = object_desc(71, -1, kWorldFidItem, kPidBag);
    bag.inventory = {stack(2, object_desc(72, -1, kWorldFidItem, kPidAmmo, kMapObjectOneWord, {20})),
                     stack(1, object_desc(73, -1, kWorldFidItem, kPidBattery, kMapObjectOneWord, {5}))};
    chest.inventory = {stack(1, bag)};
    MapObjectsBlock good;
    good.elevations[0] = {chest};
    good.elevations[1] = {object_desc(74, kTile + 1, kWorldFidScenery, kPidDoor, kMapObjectOneWord, {0})};
    const std::vector<uint8_t> good_bytes = build(good);
    // The unchanged block must load first; otherwise the failures below could have a cause other
    // than the one damage each of them introduces.
    ASSERT_EQ(load(good_bytes), 0);
    obj_remove_all();

    std::vector<std::pair<std::string, std::vector<uint8_t>>> bad;
    // One cut before every word, from the empty file to the block without its last word. The
    // complete length is left out, as that one loads.
    for (size_t cut = 0; cut < good_bytes.size(); cut += 4) {
        bad.push_back({"cut at " + std::to_string(cut), {good_bytes.begin(), good_bytes.begin() + cut}});
    }
    // Changes a copy of the good block, so each variant has exactly one fault. The writer must
    // accept it, as build() fails the test otherwise.
    auto variant = [&](const std::string& what, auto change) {
        MapObjectsBlock b = good;
        change(b);
        bad.push_back({what, build(b)});
    };
    variant("tile past the map", [](MapObjectsBlock& b) { b.elevations[0][0].tile = 40000; });
    variant("tile below -1", [](MapObjectsBlock& b) { b.elevations[0][0].tile = -2; });
    // Rotations run from 0 to 5, so 6 and -1 are the nearest values outside; a held item is
    // checked as well, although it stands on no tile.
    variant("rotation 6", [](MapObjectsBlock& b) { b.elevations[0][0].rotation = 6; });
    variant("rotation -1", [](MapObjectsBlock& b) { b.elevations[1][0].rotation = -1; });
    variant("held rotation", [](MapObjectsBlock& b) { b.elevations[0][0].inventory[0].item.rotation = 9; });
    // The bag has two stacks, so a capacity of 1 contradicts its count.
    variant("more stacks than places", [](MapObjectsBlock& b) { b.elevations[0][0].inventory[0].item.capacity = 1; });
    variant("places beyond belief", [](MapObjectsBlock& b) { b.elevations[0][0].capacity = 20000; });
    // Unlike missing art, which only drops the stack, a missing prototype fails the whole load:
    // without it the loader cannot tell which words follow the record.
    variant("missing item prototype", [](MapObjectsBlock& b) { b.elevations[0][0].inventory[0].item.pid = 9; });
    variant("missing scenery prototype", [](MapObjectsBlock& b) { b.elevations[1][0].pid = 0x02000009; });
    // Built from the inside out: 40 rounds put 41 bags into each other, all inside the chest. The
    // loader needs a limit here, as each level of nesting in the file costs it another level of
    // its own.
    variant("nested too deep", [](MapObjectsBlock& b) {
        MapObjectDesc inner = object_desc(80, -1, kWorldFidItem, kPidBag);
        for (int i = 0; i < 40; i++) {
            MapObjectDesc outer = object_desc(81 + i, -1, kWorldFidItem, kPidBag);
            outer.inventory = {stack(1, inner)};
            inner = outer;
        }
        b.elevations[0][0].inventory = {stack(1, inner)};
    });
    {
        // The total says 1, but the elevations claim 1 + 1 + 0 = 2 objects.
        std::vector<uint8_t> counts;
        append_be32(counts, 1);
        append_be32(counts, 1);
        append_be32(counts, 1);
        append_be32(counts, 0);
        bad.push_back({"counts past the total", counts});
        std::vector<uint8_t> negative;
        append_be32(negative, 0);
        append_be32(negative, 0xFFFFFFFF);
        bad.push_back({"negative count", negative});
        std::vector<uint8_t> total;
        // The sign bit alone, which is the smallest int when read as a signed count.
        append_be32(total, 0x80000000);
        bad.push_back({"negative total", total});
    }
    debug_capture_start();
    for (const auto& [what, bytes] : bad) {
        EXPECT_EQ(load(bytes), -1) << what;
        // A load may fail after objects have already been placed; they must go before the next
        // case, and TearDown checks that nothing of them is left.
        obj_remove_all();
    }
    EXPECT_NE(debug_captured().find("obj_load: proto_ptr failed on pid"), std::string::npos);
    debug_capture_stop();
}

TEST_F(ObjectFileTest, ThePlayerBlockRestoresThePlayerAndResolvesItsAttacker) {
    Object* attacker = nullptr;
    ASSERT_EQ(obj_create(&attacker, kWorldFidCritter, kPidGuard), 0);
    ASSERT_EQ(obj_move_to_tile(attacker, kTile + 7, 0, nullptr), 0);
    // A stored critter names its attacker by cid, so the attacker needs one before the player is
    // saved.
    attacker->cid = 7;
    Object* coin = nullptr;
    ASSERT_EQ(obj_create(&coin, kWorldFidItem, kPidAmmo), 0);
    ASSERT_EQ(obj_unlink_from_tile(coin, nullptr), 0);
    ASSERT_EQ(item_add(obj_dude, coin, 3), 0);
    ASSERT_EQ(obj_move_to_tile(obj_dude, kTile + 4, 0, nullptr), 0);
    ASSERT_EQ(obj_set_rotation(obj_dude, 2, nullptr), 0);
    obj_dude->data.critter.combat.who_hit_me = obj_handle(attacker);
    // The centre of the view is part of the player's block too, and differs from the player's tile
    // so that the two cannot be confused.
    ASSERT_EQ(tile_set_center(kTile + 2, kTileCenterForce), 0);
    const int id = obj_dude->id;

    XFile* out = db_fopen("dude.bin", "wb");
    ASSERT_EQ(obj_save_dude(out), 0);
    db_fclose(out);
    // Saving must not change the live player: the flag that keeps the player out of obj_save is
    // still set, and the attacker is still held as a handle.
    EXPECT_NE(obj_dude->flags & kObjectNoSave, 0u);
    EXPECT_EQ(obj_dude->data.critter.combat.who_hit_me, obj_handle(attacker));

    // Everything the block should bring back is changed first: inventory, attacker, tile, rotation
    // and view. Values left alone would pass even if the load did nothing.
    obj_free_inventory(&obj_dude->inventory);
    obj_dude->data.critter.combat.who_hit_me = kObjectHandleNone;
    ASSERT_EQ(obj_move_to_tile(obj_dude, kTile + 40, 0, nullptr), 0);
    ASSERT_EQ(obj_set_rotation(obj_dude, 4, nullptr), 0);
    ASSERT_EQ(tile_set_center(kTile, kTileCenterForce), 0);

    XFile* in = db_fopen("dude.bin", "rb");
    ASSERT_EQ(obj_load_dude(in), 0);
    db_fclose(in);
    EXPECT_EQ(obj_dude->id, id);
    EXPECT_EQ(obj_dude->tile, kTile + 4);
    EXPECT_EQ(obj_dude->rotation, 2);
    EXPECT_NE(obj_dude->flags & kObjectNoSave, 0u);
    // The handle was cleared before the load, so it can only have been found again from what the
    // file says about the attacker.
    EXPECT_EQ(obj_from_handle(obj_dude->data.critter.combat.who_hit_me), attacker);
    ASSERT_EQ(obj_dude->inventory.count, 1);
    EXPECT_EQ(obj_dude->inventory.items[0].quantity, 3);
    EXPECT_EQ(obj_dude->inventory.items[0].item->owner, obj_dude);
    EXPECT_EQ(tile_center(), kTile + 2);
    EXPECT_EQ(at(kTile + 40), nullptr);

    // A cut block leaves the player as it was.
    std::vector<uint8_t> bytes = read_host_file("dude.bin");
    // 80 bytes are the full 72-byte record and two words more, so the failure comes after the tile
    // and rotation have been read. They must not have been applied by then.
    write_host_file("cut.bin", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 80));
    in = db_fopen("cut.bin", "rb");
    EXPECT_EQ(obj_load_dude(in), -1);
    db_fclose(in);
    EXPECT_EQ(obj_dude->tile, kTile + 4);
    EXPECT_EQ(obj_dude->inventory.count, 1);

    // A block stored without the permanent flag (word 9 of the record)
    // still gives a player that survives emptying the map.
    std::vector<uint8_t> loose = bytes;
    // Word 9 is bytes 36 to 39 with the highest byte first, so each line clears the flag's bits in
    // one byte and leaves the other flags alone.
    loose[36] &= static_cast<uint8_t>(~(kObjectPermanent >> 24));
    loose[37] &= static_cast<uint8_t>(~(kObjectPermanent >> 16));
    loose[38] &= static_cast<uint8_t>(~(kObjectPermanent >> 8));
    loose[39] &= static_cast<uint8_t>(~kObjectPermanent);
    write_host_file("loose.bin", loose);
    in = db_fopen("loose.bin", "rb");
    ASSERT_EQ(obj_load_dude(in), 0);
    db_fclose(in);
    // The load has to set the flag itself, whatever was stored.
    EXPECT_NE(obj_dude->flags & kObjectPermanent, 0u);
    obj_remove_all();
    bool listed = false;
    // obj_remove_all spares permanent objects, so the player must still turn up when the remaining
    // objects are walked through.
    for (Object* o = obj_find_first(); o != nullptr; o = obj_find_next()) listed = listed || o == obj_dude;
    EXPECT_TRUE(listed);
}

}  // namespace
