/*
 * Exercises the object layer in a small test world and checks the effects its calls have on
 * records, tile lists, the light grid, the event queue, scripts, combat and roofs. The fixture
 * starts that world before a test and stops it afterwards, so objects do not carry over from one
 * test to the next. A created object begins on a list but off the map; moving it to a tile sorts
 * it into that tile's list, while an item meant for an inventory is first unlinked from its list.
 * The calls under test answer 0 when they succeed and -1 when they refuse, and several tests also
 * check that a refusal left the object as it was. Whether an object still exists is asked through
 * its handle, because the pointer to a destroyed object must not be read.
 */
#include "game/object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/art.h"
#include "game/combat.h"
#include "game/item.h"
#include "game/light.h"
#include "game/map.h"
#include "game/queue.h"
#include "game/scripts.h"
#include "game/tile.h"
#include "game/worldmap.h"
#include "plib/db.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/script_world.h"
#include "tests/support/test_util.h"
#include "tests/support/world_fixture.h"
#include "tests/support/worldmap_fixture.h"
#include "tools/lib/savefile.h"

namespace {

// The tests work on this tile and its neighbours. The widest reach is 600 tiles either way, 19500
// to 20700, which stays well inside the grid, where 40000 is already refused.
constexpr int kTile = 20100;

// Shared world for the tests, with helpers for the three states an object can be in: on a tile, on
// a list but off the map, and on no list at all, as needed for inventories.
class ObjectTest : public testing::Test {
 protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world_start({}, &error)) << error;
        // Tests that expect an empty queue at their end count on it being empty at the start.
        queue_reset();
        // Map 12 is kept and entered from area 3, its entrance off so far.
        std::vector<WorldmapFixtureMap> maps(13);
        for (size_t i = 0; i < maps.size(); ++i) maps[i].name = "m" + std::to_string(i);
        // This replaces the whole entry written by the loop, so the name has to be given again.
        maps[12] = {"m12", true, false, 3};
        // Starts switched off so that the exit grid test can see the player's move switch it on;
        // were it on already, that check would prove nothing.
        maps[12].entrance_on = false;
        // The same elevation as the destination of the exit grid that leads to map 12 in the test
        // below.
        maps[12].entrance_elevation = 2;
        ASSERT_TRUE(worldmap_fixture_load(maps));
        *map_pending_transition() = {};
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the world map data goes first, then the world it
        // was loaded into.
        worldmap_fixture_clear();
        world_stop();
    }

    // A new object of that art on the tile (-1: left off the map).
    static Object* make(int fid, int tile, int elevation = 0, int pid = -1) {
        Object* obj = nullptr;
        // EXPECT and not ASSERT, since a fatal assertion can only be used in a function returning
        // void. A failed creation is therefore reported, and the helper runs on.
        EXPECT_EQ(obj_create(&obj, fid, pid), 0);
        if (tile != -1) {
            EXPECT_EQ(obj_move_to_tile(obj, tile, elevation, nullptr), 0);
        }
        return obj;
    }
    // A new object on no list at all, as inventory items are.
    static Object* make_held(int fid, int script_id = -1) {
        Object* obj = make(fid, -1);
        // A new object is on a list even without a tile, so this unlink must succeed. Afterwards
        // obj_move_to_tile refuses the object; only obj_link_to_tile puts it back on the map.
        EXPECT_EQ(obj_unlink_from_tile(obj, nullptr), 0);
        obj->script_id = script_id;
        return obj;
    }
    // The tile's list in order, every elevation.
    static std::vector<Object*> list_at(int tile) {
        std::vector<Object*> out;
        // The walk covers the whole world and keeps its position between calls, so nothing else
        // may start a walk inside this loop. Filtering by tile keeps the relative order, which is
        // what the sorting test reads.
        for (Object* o = obj_find_first(); o != nullptr; o = obj_find_next()) {
            if (o->tile == tile) out.push_back(o);
        }
        return out;
    }
};

// ---- Records, handles, creation ----

TEST_F(ObjectTest, ABlankRecordHasNoIdsNoTileAndNoOwner) {
    Object* obj = nullptr;
    ASSERT_EQ(obj_allocate(&obj), 0);
    EXPECT_EQ(obj->id, -1);
    EXPECT_EQ(obj->tile, -1);
    EXPECT_EQ(obj->cid, -1);
    EXPECT_EQ(obj->script_id, -1);
    EXPECT_EQ(obj->script_index, -1);
    EXPECT_EQ(obj->owner, nullptr);
    EXPECT_EQ(obj->outline, 0u);
    EXPECT_EQ(obj->flags, 0u);
    EXPECT_EQ(obj->inventory.items, nullptr);
    // The handle is taken while the record lives and kept as a plain value, so it can still be
    // asked about after the record is freed.
    const ObjectHandle handle = obj_handle(obj);
    EXPECT_NE(handle, kObjectHandleNone);
    EXPECT_EQ(obj_from_handle(handle), obj);
    obj_free_record(&obj);
    EXPECT_EQ(obj, nullptr);
    // A handle that outlived its record resolves to null and not to whatever now occupies the
    // memory.
    EXPECT_EQ(obj_from_handle(handle), nullptr);
    EXPECT_EQ(obj_handle(nullptr), kObjectHandleNone);
    EXPECT_EQ(obj_allocate(nullptr), -1);
}

TEST_F(ObjectTest, AnAttackerDestroyedLaterResolvesToNothing) {
    Object* victim = make(kWorldFidCritter, kTile, 0, 0x01000005);
    Object* attacker = make(kWorldFidCritter, kTile + 1, 0, 0x01000006);
    // The critter remembers its attacker by handle. With a raw pointer the field would dangle once
    // the attacker is destroyed, and the victim has no way to hear of that.
    victim->data.critter.combat.who_hit_me = obj_handle(attacker);
    EXPECT_EQ(obj_from_handle(victim->data.critter.combat.who_hit_me), attacker);
    ASSERT_EQ(obj_destroy(attacker, nullptr), 0);
    EXPECT_EQ(obj_from_handle(victim->data.critter.combat.who_hit_me), nullptr);
}

TEST_F(ObjectTest, ThePlayerAndItsMaskLiveFromStartToEnd) {
    ASSERT_NE(obj_dude, nullptr);
    ASSERT_NE(obj_dude_mask, nullptr);
    EXPECT_EQ(obj_dude->pid, kPidPlayer);
    EXPECT_EQ(obj_dude->id, kObjectIdPlayer);
    EXPECT_EQ(obj_dude->fid, art_id(kArtTypeCritters, art_default_critter, 0, 0, 0));
    EXPECT_EQ(obj_dude_mask->fid, kWorldFidMask);
    EXPECT_EQ(obj_dude_mask->pid, -1);
    // Both objects carry all four flags from the start: they are hidden until shown, are kept out
    // of saves, survive a map change and do not stop light.
    for (Object* o : {obj_dude, obj_dude_mask}) {
        for (uint32_t f : {kObjectHidden, kObjectNoSave, kObjectPermanent, kObjectLightPasses}) {
            EXPECT_NE(o->flags & f, 0u) << f;
        }
    }
    EXPECT_EQ(obj_dude->light_radius, 4);
    EXPECT_EQ(obj_dude->light_intensity, 0x10000);
    // Permanent objects outlast a map change, and are not destroyed.
    EXPECT_EQ(obj_destroy(obj_dude, nullptr), -1);
    // This takes the player off the map without freeing it. The move below still works, which
    // shows that the object remains on a list and can be placed on the next map.
    obj_remove_all();
    EXPECT_EQ(obj_find_by_id(kObjectIdPlayer), nullptr) << "off the map, so not found";
    ASSERT_EQ(obj_move_to_tile(obj_dude, kTile, 0, nullptr), 0);
    EXPECT_EQ(obj_find_by_id(kObjectIdPlayer), obj_dude);
}

TEST_F(ObjectTest, EverythingAllocatedIsFreedAtTheEnd) {
    // The fixture's own world is stopped first so that the count taken next holds no blocks of a
    // running world. The world started after it is then measured from start to stop.
    world_stop();
    const int before = allocator_blocks_in_use();
    std::string error;
    ASSERT_TRUE(world_start({}, &error)) << error;
    Object* box = make(kWorldFidItem, kTile);
    Object* held = make_held(kWorldFidItem);
    // The objects cover different owners: an item inside a container, objects on tiles, one off
    // the map and the player itself. A kind that the shutdown missed would leave the block count
    // above the earlier one.
    ASSERT_EQ(item_add(box, held, 2), 0);
    make(kWorldFidCritter, kTile + 3);
    make(kWorldFidScenery, -1);
    ASSERT_EQ(obj_move_to_tile(obj_dude, kTile + 5, 0, nullptr), 0);
    world_stop();
    EXPECT_EQ(allocator_blocks_in_use(), before);
    // Started once more because TearDown stops a world and expects one to be running.
    ASSERT_TRUE(world_start({}, &error)) << error;
}

TEST_F(ObjectTest, CreationTakesTheDefaultsOfThePrototype) {
    Proto scenery = proto_fixture_record(0x02000007, kWorldFidScenery);
    // Larger than the limit on purpose: a radius of 12 in the prototype must arrive in the object
    // as 8, the same limit that obj_set_light keeps.
    scenery.scenery.light_radius = 12;
    scenery.scenery.light_intensity = 0x8000;
    // Mixes flags that are taken over with some that must not be: hidden and permanent are
    // dropped, and of the render kinds red and cyan only cyan survives.
    scenery.scenery.flags = kObjectFlat | kObjectNoBlock | kObjectMultiHex | kObjectLightPasses |
                            kObjectShotPasses | kObjectWallEdge | kObjectNoOutline | kObjectRenderRed |
                            kObjectRenderCyan | kObjectHidden | kObjectPermanent;
    proto_fixture_add(scenery);
    Object* obj = nullptr;
    ASSERT_EQ(obj_create_from_pid(&obj, 0x02000007), 0);
    EXPECT_EQ(obj->fid, kWorldFidScenery);
    EXPECT_EQ(obj->pid, 0x02000007);
    // Ids handed out to ordinary objects are positive and stay below the player's fixed id, so a
    // search by id cannot mistake one for the player.
    EXPECT_GT(obj->id, 0);
    EXPECT_LT(obj->id, kObjectIdPlayer);
    EXPECT_EQ(obj->light_radius, 8);
    // The nonzero intensity is also why kObjectLightOn appears in the flags expected below,
    // although the prototype does not list it.
    EXPECT_EQ(obj->light_intensity, 0x8000);
    // Of two render kinds the first by priority is taken; hidden and
    // permanent are not prototype matters.
    EXPECT_EQ(obj->flags, kObjectFlat | kObjectNoBlock | kObjectMultiHex | kObjectLightPasses | kObjectShotPasses |
                              kObjectWallEdge | kObjectNoOutline | kObjectRenderCyan | kObjectLightOn);
    EXPECT_EQ(obj->tile, -1);

    // Starts out pointing at a live object, so the null check shows that a failed creation
    // overwrites the caller's pointer and does not leave the old one in place.
    Object* none = obj;
    EXPECT_EQ(obj_create_from_pid(&none, 0x02000099), -1);
    EXPECT_EQ(none, nullptr);
    // A missing prototype still gives an object.
    ASSERT_EQ(obj_create(&obj, kWorldFidItem, 0x00000042), 0);
    // Without a prototype there is nothing to take defaults from, so flags and light stay at zero
    // while the creation itself succeeds.
    EXPECT_EQ(obj->flags, 0u);
    EXPECT_EQ(obj->light_intensity, 0);
}

// ---- The order of a tile's list ----

TEST_F(ObjectTest, TileListsSortByElevationThenFlatThenPositionKeepingInsertionOrder) {
    // The shifted art moves rotation r up by 2r pixels: its sort key.
    struct Case {
        const char* name;
        int elevation;
        bool flat;
        int rotation;
        int fid;
    } cases[] = {
        {"A", 0, false, 0, kWorldFidShifted}, {"B", 0, true, 0, kWorldFidShifted},
        {"C", 2, false, 5, kWorldFidShifted}, {"D", 0, false, 2, kWorldFidShifted},
        {"E", 0, true, 0, kWorldFidShifted},  {"F", 1, true, 0, kWorldFidShifted},
        {"G", 0, false, 0, kWorldFidShifted}, {"H", 0, false, 0, 0x00000FFF},  // no such art: no shift
        {"I", 0, false, 2, kWorldFidShifted}, {"J", 0, true, 3, kWorldFidShifted},
    };
    std::vector<std::pair<Object*, std::string>> made;
    for (const Case& c : cases) {
        Object* obj = make(c.fid, -1);
        // Rotation and flatness are part of the sort key, so they are set before the move that
        // inserts the object. Both calls work here because an object off the map is still on a
        // list.
        ASSERT_EQ(obj_set_rotation(obj, c.rotation, nullptr), 0);
        if (c.flat) {
            ASSERT_EQ(obj_toggle_flat(obj, nullptr), 0);
        }
        ASSERT_EQ(obj_move_to_tile(obj, kTile, c.elevation, nullptr), 0);
        made.push_back({obj, c.name});
    }
    // Turns the sorted list back into the letters of the table, so that a failure prints a
    // readable order.
    std::string order;
    for (Object* o : list_at(kTile)) {
        for (auto& [obj, name] : made) {
            if (obj == o) order += name;
        }
    }
    EXPECT_EQ(order, "JBEDIAGHFC");
}

// ---- Turning, frames, light settings ----

TEST_F(ObjectTest, RotationsWrapAndOnlyZeroToFiveAreTaken) {
    Object* obj = make(kWorldFidItem, kTile);
    // Starting at the last rotation makes one clockwise turn cross the end, 5 to 0, and one turn
    // back cross it the other way.
    ASSERT_EQ(obj_set_rotation(obj, 5, nullptr), 0);
    ASSERT_EQ(obj_turn_clockwise(obj, nullptr), 0);
    EXPECT_EQ(obj->rotation, 0);
    ASSERT_EQ(obj_turn_counter_clockwise(obj, nullptr), 0);
    EXPECT_EQ(obj->rotation, 5);
    for (int bad : {6, -1, 100}) EXPECT_EQ(obj_set_rotation(obj, bad, nullptr), -1) << bad;
    // The refused values must not have been stored, not even wrapped into the range: 6 is an error
    // here and does not become 0.
    EXPECT_EQ(obj->rotation, 5);
    EXPECT_EQ(obj_set_rotation(nullptr, 1, nullptr), -1);
}

TEST_F(ObjectTest, FramesStayWithinTheArtAndWrap) {
    Object* obj = make(kWorldFidFrames, kTile);
    struct Case {
        int frame;
        int result;
    } cases[] = {{2, 0}, {3, -1}, {-1, -1}, {0, 0}, {1, 0}};
    // Holds the last accepted frame, so a refused 3 or -1 must leave the frame at 2 from the first
    // case.
    int expected = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(obj_set_frame(obj, c.frame, nullptr), c.result) << c.frame;
        if (c.result == 0) expected = c.frame;
        EXPECT_EQ(obj->frame, expected) << c.frame;
    }
    // Frame 2 is the last of the three, so one step forward lands on 0 and one step back returns
    // to 2.
    ASSERT_EQ(obj_set_frame(obj, 2, nullptr), 0);
    ASSERT_EQ(obj_inc_frame(obj, nullptr), 0);
    EXPECT_EQ(obj->frame, 0);
    ASSERT_EQ(obj_dec_frame(obj, nullptr), 0);
    EXPECT_EQ(obj->frame, 2);
    // With no art there is no frame count to check against, so even frame 0 is refused.
    Object* missing = make(0x00000FFF, kTile);
    EXPECT_EQ(obj_set_frame(missing, 0, nullptr), -1);
    EXPECT_EQ(obj_inc_frame(missing, nullptr), -1);
}

// The light an object adds must later be subtracted with the same numbers, or a remainder stays on
// the grid. That is why radius and intensity are limited when they are stored and not when the
// light is drawn.
TEST_F(ObjectTest, LightSettingsAreHeldToWhatTheGridCanTakeBack) {
    Object* obj = make(kWorldFidItem, kTile);
    struct Case {
        int radius;
        int intensity;
        int stored_radius;
        int stored_intensity;
        int result;
        bool on;
    } cases[] = {
        {12, 0x8000, 8, 0x8000, 0, true},   {3, 0x20000, 3, 0x10000, 0, true}, {-1, 0x4000, 0, 0x4000, 0, true},
        {5, 0, 0, 0, 0, false},             {5, -3, 0, 0, -1, false},           {2, 0x1000, 2, 0x1000, 0, true},
    };
    // The cases run on one object, so each call also has to take back the light of the case
    // before. Radius 12 becomes 8 and -1 becomes 0, and 0x20000 becomes 0x10000. An intensity of 0
    // switches the light off and clears the radius; -3 does the same but answers -1.
    for (const Case& c : cases) {
        EXPECT_EQ(obj_set_light(obj, c.radius, c.intensity, nullptr), c.result) << c.radius << " " << c.intensity;
        EXPECT_EQ(obj->light_radius, c.stored_radius) << c.radius;
        EXPECT_EQ(obj->light_intensity, c.stored_intensity) << c.intensity;
        EXPECT_EQ((obj->flags & kObjectLightOn) != 0, c.on) << c.intensity;
    }
    ASSERT_EQ(obj_set_light(obj, 0, 0, nullptr), 0);
    // Samples the grid at every 97th tile to keep the test short. 20100 is not a multiple of 97,
    // so the object's own tile is checked separately below.
    for (int t = 0; t < kTileCount; t += 97) ASSERT_EQ(light_get_tile_raw(0, t), kLightBaseLevel) << t;
    EXPECT_EQ(light_get_tile_raw(0, kTile), kLightBaseLevel);
}

TEST_F(ObjectTest, HidingTakesTheLightOutAndKeepsTheOutlineUndrawn) {
    Object* obj = make(kWorldFidItem, kTile);
    ASSERT_EQ(obj_set_light(obj, 0, 0x8000, nullptr), 0);
    ASSERT_EQ(obj_set_outline(obj, 2, nullptr), 0);
    EXPECT_EQ(light_get_tile_raw(0, kTile), kLightBaseLevel + 0x8000);
    ASSERT_EQ(obj_hide(obj, nullptr), 0);
    // Hiding twice is refused. Were it accepted, the light could be taken out a second time and
    // leave the tile below its base level.
    EXPECT_EQ(obj_hide(obj, nullptr), -1);
    EXPECT_EQ(light_get_tile_raw(0, kTile), kLightBaseLevel);
    // The colour 2 stays in the outline word and only the off bit is added, so obj_show can bring
    // the same outline back by clearing that bit.
    EXPECT_EQ(obj->outline, 2u | kOutlineOff);
    ASSERT_EQ(obj_show(obj, nullptr), 0);
    EXPECT_EQ(obj_show(obj, nullptr), -1);
    EXPECT_EQ(light_get_tile_raw(0, kTile), kLightBaseLevel + 0x8000);
    EXPECT_EQ(obj->outline, 2u);
    // One outline at a time, and none for objects that refuse them.
    EXPECT_EQ(obj_set_outline(obj, 4, nullptr), -1);
    ASSERT_EQ(obj_clear_outline(obj, nullptr), 0);
    // Set directly on the object after its outline was cleared, so the refusal that follows comes
    // from the flag and not from an outline already there.
    obj->flags |= kObjectNoOutline;
    EXPECT_EQ(obj_set_outline(obj, 4, nullptr), -1);
}

// ---- Rectangles and screen points ----

TEST_F(ObjectTest, TheRectangleSitsOnTheTileMovedByTheArtShiftAndOffsets) {
    Object* obj = make(kWorldFidShifted, kTile);
    // Rotation 3 gives this art a shift of (3, -6), which puts both axes into the expected
    // position.
    ASSERT_EQ(obj_set_rotation(obj, 3, nullptr), 0);
    int x = 0;
    int y = 0;
    ASSERT_EQ(tile_coordinates(kTile, &x, &y, 0), 0);
    Rect r;
    obj_get_rect(obj, &r);
    // 8 x 6, shifted (3, -6), bottom centre on the hex centre.
    const int cx = x + 16 + 3;
    // The hex centre lies 16 right of and 8 below the point tile_coordinates returns. The edges of
    // a Rect are inclusive: from cx - 4 to cx + 3 are 8 columns, and from cy - 5 to cy are 6 rows.
    const int cy = y + 8 - 6;
    EXPECT_EQ(r.left, cx - 4);
    EXPECT_EQ(r.top, cy - 5);
    EXPECT_EQ(r.right, cx + 3);
    EXPECT_EQ(r.bottom, cy);
    Rect dirty;
    // The dirty rectangle must cover the old place and the new one, or the picture left behind
    // would not be repainted. Moving right and up, it takes left and bottom from the old rectangle
    // and right and top from the new.
    ASSERT_EQ(obj_offset_by(obj, 5, -7, &dirty), 0);
    Rect moved;
    obj_get_rect(obj, &moved);
    EXPECT_EQ(moved.left, r.left + 5);
    EXPECT_EQ(moved.top, r.top - 7);
    EXPECT_EQ(dirty.left, r.left);
    EXPECT_EQ(dirty.top, r.top - 7);
    EXPECT_EQ(dirty.right, r.right + 5);
    EXPECT_EQ(dirty.bottom, r.bottom);
    // An outline widens it by a pixel all round.
    ASSERT_EQ(obj_set_outline(obj, 1, nullptr), 0);
    Rect outlined;
    obj_get_rect(obj, &outlined);
    EXPECT_EQ(outlined.left, moved.left - 1);
    EXPECT_EQ(outlined.bottom, moved.bottom + 1);
    // A frame outside the art measures as nothing.
    obj->frame = 7;
    obj_get_rect(obj, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 0);
}

// An object placed by screen point has no tile, so its position is kept in screen_x and screen_y
// as the top-left corner. The 10 x 8 picture has its bottom centre at (100, 50), so the corner is
// (95, 43) and the inclusive right edge is 104.
TEST_F(ObjectTest, AScreenPointTakesTheObjectOffTheGridWithItsBottomCentreThere) {
    Object* obj = make(kWorldFidItem, kTile);
    ASSERT_EQ(obj_set_light(obj, 2, 0x8000, nullptr), 0);
    ASSERT_EQ(obj_move_to_screen_point(obj, 100, 50, 1, nullptr), 0);
    EXPECT_EQ(obj->tile, -1);
    EXPECT_EQ(obj->elevation, 1);
    EXPECT_EQ(obj->screen_x, 100 - 5);
    EXPECT_EQ(obj->screen_y, 50 - 7);
    // Leaving the grid must take the light along, since there is no tile left from which it could
    // be subtracted later.
    EXPECT_EQ(light_get_tile_raw(0, kTile), kLightBaseLevel);
    Rect r;
    obj_get_rect(obj, &r);
    EXPECT_EQ(r.left, 95);
    EXPECT_EQ(r.top, 43);
    EXPECT_EQ(r.right, 104);
    EXPECT_EQ(r.bottom, 50);
    EXPECT_EQ(obj_move_to_screen_point(obj, 0, 0, 3, nullptr), -1);
}

// ---- Placement ----

TEST_F(ObjectTest, PlacementRefusesBadTilesElevationsAndObjectsWithoutAList) {
    Object* obj = make(kWorldFidItem, kTile);
    // Elevations run from 0 to 2. The refused moves must leave the object where it stood, which
    // the tile check after them confirms.
    for (int tile : {-1, 40000}) EXPECT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), -1) << tile;
    for (int elevation : {-1, 3}) EXPECT_EQ(obj_move_to_tile(obj, kTile, elevation, nullptr), -1);
    EXPECT_EQ(obj->tile, kTile);
    EXPECT_EQ(obj_move_to_tile(nullptr, kTile, 0, nullptr), -1);
    // Already on a list: a second node would outlive the object.
    EXPECT_EQ(obj_link_to_tile(obj, kTile + 1, 0, nullptr), -1);
    // Unlinking clears the tile and takes the object off its list. A second unlink, a move and a
    // flat toggle all need a list to work on and are refused; linking is the way back.
    ASSERT_EQ(obj_unlink_from_tile(obj, nullptr), 0);
    EXPECT_EQ(obj->tile, -1);
    EXPECT_EQ(obj_unlink_from_tile(obj, nullptr), -1);
    EXPECT_EQ(obj_move_to_tile(obj, kTile, 0, nullptr), -1) << "on no list";
    EXPECT_EQ(obj_toggle_flat(obj, nullptr), -1);
    EXPECT_EQ(obj_link_to_tile(obj, 40000, 0, nullptr), -1);
    ASSERT_EQ(obj_link_to_tile(obj, kTile + 1, 2, nullptr), 0);
    EXPECT_EQ(obj->tile, kTile + 1);
    EXPECT_EQ(obj->elevation, 2);
    EXPECT_EQ(list_at(kTile + 1), std::vector<Object*>{obj});
}

// ---- Destruction ----

TEST_F(ObjectTest, DestroyingAContainerDestroysWhatItHoldsRunningEachItemsScript) {
    // Scripts 7, 8 and 9 note their number when their object is destroyed.
    std::vector<TestScript> scripts;
    // Ten scripts are made although only 7 to 9 are used, so that a script's place in the list
    // equals the number it appends.
    for (int n = 0; n <= 9; ++n) {
        scripts.push_back({"d" + std::to_string(n), {{"destroy_p_proc", script_append("destroyed", n)}}, 0, ""});
    }
    std::string error;
    ASSERT_TRUE(script_world_start(scripts, &error)) << error;
    script_world_variable("destroyed");
    int sids[10];
    // Only entries 7 to 9 are filled; the others stay uninitialised and must not be read.
    for (int n = 7; n <= 9; ++n) sids[n] = script_world_record(kScriptTypeItem, n);
    Object* chest = make(kWorldFidItem, kTile);
    Object* bottle = make_held(kWorldFidItem, sids[7]);
    ASSERT_EQ(queue_add_event(10, bottle, nullptr, kQueueMidnight), 0);
    Object* bag = make_held(kWorldFidItem, sids[8]);
    Object* coin = make_held(kWorldFidItem, sids[9]);
    ASSERT_EQ(queue_add_event(10, coin, nullptr, kQueueMidnight), 0);
    // Permanent makes obj_destroy refuse an object named directly, but it does not save an item
    // whose container is destroyed.
    coin->flags |= kObjectPermanent;
    Object* pebble = make_held(kWorldFidItem);
    // Three coins are one object with a quantity of 3, so the destroy procedure is expected to run
    // once for the stack and not three times.
    ASSERT_EQ(item_add(bag, coin, 3), 0);
    ASSERT_EQ(item_add(bag, pebble, 1), 0);
    ASSERT_EQ(item_add(chest, bottle, 1), 0);
    ASSERT_EQ(item_add(chest, bag, 1), 0);
    // Taken before the destruction, because afterwards the pointers may not even be passed to
    // obj_handle.
    const ObjectHandle handles[] = {obj_handle(chest), obj_handle(bottle), obj_handle(bag), obj_handle(coin),
                                    obj_handle(pebble)};

    ASSERT_EQ(obj_destroy(chest, nullptr), 0);
    for (ObjectHandle h : handles) EXPECT_EQ(obj_from_handle(h), nullptr);
    // The bottle, then the bag's coin, then the bag; and their scripts went.
    EXPECT_EQ(script_world_exported("destroyed"), 70908);
    // The appended numbers take two decimal digits each, so 70908 reads 07, 09, 08. The coin's 9
    // comes before the bag's 8: a container's contents go before the container itself.
    EXPECT_EQ(scr_list_count(kScriptTypeItem), 0);
    // The bottle and the coin each had an event waiting; both must leave the queue with their
    // objects, or they would later fire for freed memory.
    EXPECT_EQ(queue_is_empty(), 1);
    EXPECT_TRUE(list_at(kTile).empty());
    script_world_stop();
}

// A destroy procedure runs while its object is on its way out, and may ask
// for it to be destroyed again, queue an event for it or put it back on the
// map: the object is freed once, and nothing is left naming it.
TEST_F(ObjectTest, WhatADestroyProcedureDoesToItsOwnObjectGoesWithIt) {
    const std::string tile = std::to_string(kTile + 2);
    std::string error;
    // One script for each thing a procedure may do to its own object: destroy it again, add a
    // timer event for it, or move it to kTile + 2. The line numbers in the cases below pick among
    // them in this order.
    ASSERT_TRUE(script_world_start({{"again", {{"destroy_p_proc", "self_obj\ndestroy_object\n"}}, 0, ""},
                                    {"timer", {{"destroy_p_proc", "self_obj\npush 10\npush 1\nadd_timer_event\n"}}, 0, ""},
                                    {"back", {{"destroy_p_proc", "self_obj\npush " + tile + "\npush 0\nmove_to\npop\n"}}, 0, ""}},
                                   &error))
        << error;
    struct Case {
        const char* what;
        int line;
        bool held;  // in a chest destroyed with it
    };
    const Case cases[] = {
        {"destroyed again, on the map", 0, false},       {"destroyed again, held", 0, true},
        {"an event queued for it, on the map", 1, false}, {"an event queued for it, held", 1, true},
        {"put back on the map, from the map", 2, false},  {"put back on the map, held", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object* obj = make(kWorldFidItem, c.held ? -1 : kTile);
        // The record is made with obj as its object, so that self_obj in the procedure refers to
        // the object being destroyed.
        obj->script_id = script_world_record(kScriptTypeItem, c.line, obj);
        ASSERT_NE(obj->script_id, -1);
        Object* chest = nullptr;
        if (c.held) {
            // item_add wants an object that is on no list, so a held one is unlinked before it
            // goes into the chest.
            ASSERT_EQ(obj_unlink_from_tile(obj, nullptr), 0);
            chest = make(kWorldFidItem, kTile);
            ASSERT_EQ(item_add(chest, obj, 1), 0);
        }
        const ObjectHandle handle = obj_handle(obj);
        // Under the address checker a second free or a later read fails here.
        ASSERT_EQ(obj_destroy(c.held ? chest : obj, nullptr), 0);
        EXPECT_EQ(obj_from_handle(handle), nullptr);
        EXPECT_EQ(queue_is_empty(), 1);
        EXPECT_TRUE(list_at(kTile).empty());
        // The third script moves its object here during the destruction. The list must be empty
        // again, or it would hold a node for a freed object.
        EXPECT_TRUE(list_at(kTile + 2).empty());
        EXPECT_EQ(scr_list_count(kScriptTypeItem), 0);
        // Clears any event a failed case may have left, so that it does not make the cases after
        // it fail as well.
        queue_reset();
    }
    script_world_stop();
}

TEST_F(ObjectTest, DestroyingTakesTheLightOutAndRefusesPermanentObjects) {
    Object* lamp = make(kWorldFidScenery, kTile);
    ASSERT_EQ(obj_set_light(lamp, 1, 0x8000, nullptr), 0);
    lamp->flags |= kObjectPermanent;
    EXPECT_EQ(obj_destroy(lamp, nullptr), -1);
    // The refusal has to come before any clean-up: the lamp is still listed and its light still on
    // the grid.
    EXPECT_EQ(list_at(kTile), std::vector<Object*>{lamp});
    EXPECT_GT(light_get_tile_raw(0, kTile), kLightBaseLevel);
    lamp->flags &= ~kObjectPermanent;
    Rect dirty = {};
    ASSERT_EQ(obj_destroy(lamp, &dirty), 0);
    EXPECT_EQ(light_get_tile_raw(0, kTile), kLightBaseLevel);
    // The caller gets a rectangle with some width, the area to repaint where the lamp stood.
    EXPECT_GT(dirty.right, dirty.left);
    EXPECT_EQ(obj_destroy(nullptr, nullptr), -1);
    // A record on no list goes too.
    Object* loose = make_held(kWorldFidItem);
    const ObjectHandle h = obj_handle(loose);
    ASSERT_EQ(obj_destroy(loose, nullptr), 0);
    EXPECT_EQ(obj_from_handle(h), nullptr);
}

// ---- Copies ----

TEST_F(ObjectTest, ACopyHasItsOwnIdLightAndItemsAndNoOwner) {
    Object* holder = make(kWorldFidCritter, kTile + 2);
    Object* lamp = make(kWorldFidItem, kTile);
    ASSERT_EQ(obj_set_light(lamp, 2, 0x8000, nullptr), 0);
    // Marks the original as having events in the queue. The copy must lose the flag, since no
    // event names the copy.
    lamp->flags |= kObjectQueued;
    Object* wick = make_held(kWorldFidItem);
    ASSERT_EQ(item_add(lamp, wick, 4), 0);

    Object* copy = nullptr;
    ASSERT_EQ(obj_copy(&copy, lamp), 0);
    EXPECT_NE(copy->id, lamp->id);
    EXPECT_EQ(copy->tile, kTile);
    EXPECT_EQ(copy->flags & kObjectQueued, 0u);
    // The copy stands on the same tile and adds its own light, so the tile shows the base plus
    // twice 0x8000.
    EXPECT_EQ(light_get_tile_raw(0, kTile), kLightBaseLevel + 2 * 0x8000);
    ASSERT_EQ(copy->inventory.count, 1);
    // The contents are copied too: the wick in the copy is a new object owned by the copy, with
    // the quantity 4 carried over. Sharing one wick would free it twice when both lamps are
    // destroyed.
    Object* wick_copy = copy->inventory.items[0].item;
    EXPECT_NE(wick_copy, wick);
    EXPECT_EQ(wick_copy->owner, copy);
    EXPECT_EQ(copy->inventory.items[0].quantity, 4);
    EXPECT_EQ(wick_copy->tile, -1);
    EXPECT_EQ(list_at(kTile).size(), 2u);

    // Removing either light leaves the other; removing both, the bare grid.
    ASSERT_EQ(obj_destroy(copy, nullptr), 0);
    EXPECT_EQ(light_get_tile_raw(0, kTile), kLightBaseLevel + 0x8000);
    ASSERT_EQ(obj_destroy(lamp, nullptr), 0);
    // Covers a range far wider than the radius of 2, so a remainder at the rim of the light would
    // show and not only one at its centre.
    for (int t = kTile - 600; t <= kTile + 600; ++t) ASSERT_EQ(light_get_tile_raw(0, t), kLightBaseLevel) << t;

    // A copy of a held item is held by no one until taken.
    Object* coin = make_held(kWorldFidItem);
    ASSERT_EQ(item_add(holder, coin, 1), 0);
    Object* coin_copy = nullptr;
    ASSERT_EQ(obj_copy(&coin_copy, coin), 0);
    EXPECT_EQ(coin_copy->owner, nullptr);
    EXPECT_EQ(obj_copy(&coin_copy, nullptr), -1);
}

// ---- The player's moves ----

TEST_F(ObjectTest, ThePlayerOnAnExitGridQueuesItsMapChangeAndOthersDoNot) {
    Object* grid = make(kWorldFidMarker, kTile, 1, kPidExitGridFirst + 3);
    // Destination map, tile, elevation and rotation, in that order, as read back from the pending
    // transition below.
    grid->data.misc.exit_grid = {12, 3030, 2, 4};
    Object* other_level = make(kWorldFidMarker, kTile, 0, kPidExitGridFirst);
    // A second grid on the same tile but one elevation lower. Its map 99 must not turn up, which
    // shows that only grids on the player's new elevation count.
    other_level->data.misc.exit_grid = {99, 1, 1, 1};
    Object* critter = make(kWorldFidCritter, kTile + 4, 1, 0x01000003);
    // The critter goes first, while no transition is pending, so a change caused by it could not
    // hide behind the player's.
    ASSERT_EQ(obj_move_to_tile(critter, kTile, 1, nullptr), 0);
    EXPECT_EQ(map_pending_transition()->map, 0);
    EXPECT_EQ(wmEntranceOfMapIsOn(12), 0);

    ASSERT_EQ(obj_move_to_tile(obj_dude, kTile, 1, nullptr), 0);
    const MapTransition& t = *map_pending_transition();
    EXPECT_EQ(t.map, 12);
    EXPECT_EQ(t.tile, 3030);
    EXPECT_EQ(t.elevation, 2);
    EXPECT_EQ(t.rotation, 4);
    // The grid's destination entrance is switched on.
    EXPECT_EQ(wmEntranceOfMapIsOn(12), 1);
    // The mask travels along and the view follows to the new elevation.
    EXPECT_EQ(obj_dude_mask->tile, kTile);
    EXPECT_EQ(obj_dude_mask->elevation, 1);
    EXPECT_EQ(map_elevation, 1);
}

TEST_F(ObjectTest, CrittersLeavingThePlayersElevationLeaveTheFight) {
    ASSERT_EQ(obj_move_to_tile(obj_dude, kTile, 0, nullptr), 0);
    Object* critter = make(kWorldFidCritter, kTile + 4, 0, 0x01000003);
    Object* rock = make(kWorldFidScenery, kTile + 6, 0, 0x02000003);
    // A fight of the two, loaded as a saved game's.
    obj_dude->flags &= ~static_cast<uint32_t>(kObjectHidden);
    obj_dude->cid = 0;
    critter->cid = 1;
    SaveCombatDesc fight;
    // Both fighters are in sequence, and the list names them by cid. The objects therefore got
    // cids 0 and 1 just above, before combat_load reads the block.
    fight.flags = 3;
    fight.in_sequence = 2;
    fight.cids = {0, 1};
    write_host_file("combat.bin", savefile_combat_block(fight));
    XFile* in = db_fopen("combat.bin", "rb");
    ASSERT_EQ(combat_load(in), 0);
    db_fclose(in);
    int total = 0;
    combat_combatants(nullptr, nullptr, &total);
    ASSERT_EQ(total, 2);
    // The rock changes elevation as well but has no part in the fight, so the list must not shrink
    // on its account.
    ASSERT_EQ(obj_move_to_tile(rock, kTile + 6, 1, nullptr), 0);
    ASSERT_EQ(obj_move_to_tile(critter, kTile + 6, 2, nullptr), 0);
    int in_sequence = 0;
    Object** list = combat_combatants(&in_sequence, nullptr, &total);
    ASSERT_EQ(total, 1);
    // The count of fighters in sequence drops from 2 to 1 together with the total. If only the
    // total fell, the sequence would reach past the end of the list.
    EXPECT_EQ(in_sequence, 1);
    EXPECT_EQ(list[0], obj_dude);
    // Back on the player's elevation it stays out of the fight.
    ASSERT_EQ(obj_move_to_tile(critter, kTile + 8, 0, nullptr), 0);
    combat_combatants(nullptr, nullptr, &total);
    EXPECT_EQ(total, 1);
    // Ends the loaded fight, so that it does not outlive the objects it names.
    combat_reset();
}

// Builds a square's word with the roof's art index and the hidden-floor bit. The hidden-roof bit
// stays clear, so a roof written this way starts out visible.
uint32_t roof_word(int roof) {
    return static_cast<uint32_t>(roof) << kSquareRoofIndexShift | kSquareFloorHidden;
}

// The tile at the top-left hex of a square.
int tile_of_square(int column, int row) { return row * 2 * kTileGridWidth + column * 2; }

TEST_F(ObjectTest, RoofsOverThePlayerHideAndComeBackAsItMoves) {
    // Keeps the low 12 bits of the fid, the art index, which is the part stored in a square's
    // word.
    const int roof = kWorldFidRoof & 0xFFF;
    // Two joined roofed squares, a separate roofed one and bare ground.
    uint32_t* sq = map_squares[0];
    // A square's index is row * 100 + column. Columns 50 and 51 touch and count as one roof, while
    // column 60 is separated from them by bare squares.
    sq[50 * 100 + 50] = roof_word(roof);
    sq[50 * 100 + 51] = roof_word(roof);
    sq[50 * 100 + 60] = roof_word(roof);
    auto hidden = [&](int column) { return (sq[50 * 100 + column] & kSquareRoofHidden) != 0; };

    // The first move of a map, straight under a roof.
    ASSERT_EQ(obj_move_to_tile(obj_dude, tile_of_square(50, 50), 0, nullptr), 0);
    EXPECT_TRUE(hidden(50));
    // The player stands under column 50 only. The hiding spreads over joined roofed squares, so 51
    // goes too, and it stops at the bare ones before 60.
    EXPECT_TRUE(hidden(51));
    EXPECT_FALSE(hidden(60));
    // Within one roof nothing changes.
    ASSERT_EQ(obj_move_to_tile(obj_dude, tile_of_square(51, 50), 0, nullptr), 0);
    EXPECT_TRUE(hidden(50));
    // Under another roof: the old one back, the new one away.
    ASSERT_EQ(obj_move_to_tile(obj_dude, tile_of_square(60, 50), 0, nullptr), 0);
    EXPECT_FALSE(hidden(50));
    EXPECT_FALSE(hidden(51));
    EXPECT_TRUE(hidden(60));
    // Out into the open.
    ASSERT_EQ(obj_move_to_tile(obj_dude, tile_of_square(70, 50), 0, nullptr), 0);
    EXPECT_FALSE(hidden(60));
    // The map writer shows the roof over the player.
    ASSERT_EQ(obj_move_to_tile(obj_dude, tile_of_square(60, 50), 0, nullptr), 0);
    EXPECT_TRUE(hidden(60));
    obj_restore_roof_under_dude();
    EXPECT_FALSE(hidden(60));

    // After the map is emptied the first move counts as first again.
    obj_remove_all();
    // Writes the word afresh with the hidden bit clear; the move to open ground that follows must
    // leave it that way.
    sq[50 * 100 + 60] = roof_word(roof);
    ASSERT_EQ(obj_move_to_tile(obj_dude, tile_of_square(70, 50), 0, nullptr), 0);
    EXPECT_FALSE(hidden(60));
}

// ---- Highlights ----

TEST_F(ObjectTest, ItemHighlightsOutlineTheItemsLyingOnTheElevation) {
    Object* lying = make(kWorldFidItem, kTile);
    Object* refusing = make(kWorldFidItem, kTile + 1);
    refusing->flags |= kObjectNoOutline;
    Object* upstairs = make(kWorldFidItem, kTile, 1);
    Object* critter = make(kWorldFidCritter, kTile + 2);
    Object* outlined = make(kWorldFidItem, kTile + 3);
    ASSERT_EQ(obj_set_outline(outlined, 2, nullptr), 0);
    // Gives the item an outline that exists but is not drawn, to tell switching an outline on
    // apart from setting a new one.
    ASSERT_EQ(obj_turn_off_outline(outlined, nullptr), 0);
    Rect dirty;
    obj_toggle_item_highlight(0, &dirty);
    EXPECT_EQ(lying->outline, 16u);
    EXPECT_EQ(refusing->outline, 0u);
    EXPECT_EQ(upstairs->outline, 0u);
    EXPECT_EQ(critter->outline, 0u);
    EXPECT_EQ(outlined->outline, 2u) << "kept, but drawn now";
    // The second call removes outlines and does not restore the earlier state: the item that had
    // colour 2 before the first call ends with none.
    obj_toggle_item_highlight(0, &dirty);
    EXPECT_EQ(lying->outline, 0u);
    EXPECT_EQ(outlined->outline, 0u);
}

TEST_F(ObjectTest, TheWallSwitchMakesWallsAndSceneryOfTheViewsElevationSeeThrough) {
    Object* wall = make(kWorldFidWall, kTile);
    Object* rock = make(kWorldFidScenery, kTile + 1);
    Object* item = make(kWorldFidItem, kTile + 2);
    Object* upstairs = make(kWorldFidWall, kTile, 1);
    // Only walls and scenery on the elevation in view change. The item there and the wall on
    // elevation 1 keep their flags.
    obj_toggle_wall_translucency(0);
    EXPECT_NE(wall->flags & kObjectRenderWall, 0u);
    EXPECT_NE(rock->flags & kObjectRenderWall, 0u);
    EXPECT_EQ(item->flags & kObjectRenderWall, 0u);
    EXPECT_EQ(upstairs->flags & kObjectRenderWall, 0u);
    obj_toggle_wall_translucency(1);
    EXPECT_EQ(wall->flags & kObjectRenderWall, 0u);
    EXPECT_EQ(rock->flags & kObjectRenderWall, 0u);
}

}  // namespace
