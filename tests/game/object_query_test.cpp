/*
 * Tests the queries the game makes about placed objects: walks over the map, owner chains, typed
 * lists, blocking, distances, prototype actions, hit tests and seen marking. A fixture starts a
 * fresh world for each test, and its make() creates the objects that the queries are then asked
 * about. Much of what is tested is state held between calls: the cursor of a find, the walked
 * tiles waiting for the next marking, and the one critter already let pass, so the order of calls
 * within a test matters. The larger tests build their maps from fixed seeds and compare the
 * answers with a slower, plainer computation of the same result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/item.h"
#include "game/object.h"
#include "game/object_internal.h"
#include "game/tile.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"

namespace {

// Row 100, column 100 of the 200-wide grid (100 * 200 + 100), far enough from the edges that
// neighbours and bands around it stay on the map.
constexpr int kTile = 20100;

class ObjectQueryTest : public testing::Test {
 protected:
    void SetUp() override {
        std::string error;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a world that
        // did not start.
        ASSERT_TRUE(world_start({}, &error)) << error;
    }
    void TearDown() override { world_stop(); }

    // Returns a new object, placed unless tile is -1, which leaves it off the map. It uses EXPECT
    // because ASSERT returns without a value and so cannot stand in a function that returns one.
    static Object* make(int fid, int tile, int elevation = 0, int pid = -1, uint32_t flags = 0) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, fid, pid), 0);
        if (tile != -1) {
            EXPECT_EQ(obj_move_to_tile(obj, tile, elevation, nullptr), 0);
        }
        // Added after creation and placement, so both run without the extra flags, and whatever
        // flags they set themselves are kept.
        obj->flags |= flags;
        return obj;
    }
};

// ---- Iteration ----

TEST_F(ObjectQueryTest, FindsWalkTheTilesInOrderWithinTheirScope) {
    // Created out of tile order on purpose: tile 100 gets its elevation 1 object before its
    // elevation 0 object, yet the walk must return c before b. The expected order is by tile, then
    // by elevation, with the off-map object never met.
    Object* a = make(kWorldFidItem, 300, 0);
    Object* b = make(kWorldFidItem, 100, 1);
    Object* c = make(kWorldFidItem, 100, 0);
    Object* d = make(kWorldFidCritter, 200, 0);
    Object* off = make(kWorldFidItem, -1);
    (void)off;
    auto collect = [](Object* first, Object* (*next)()) {
        std::vector<Object*> out;
        for (Object* o = first; o != nullptr; o = next()) out.push_back(o);
        return out;
    };
    const std::vector<Object*> everything = collect(obj_find_first(), obj_find_next);
    EXPECT_EQ(everything, (std::vector<Object*>{c, b, d, a}));
    EXPECT_EQ(collect(obj_find_first_at_elevation(0), obj_find_next_at_elevation), (std::vector<Object*>{c, d, a}));
    EXPECT_EQ(collect(obj_find_first_at_tile(1, 100), obj_find_next_at_tile), (std::vector<Object*>{b}));
    EXPECT_EQ(obj_find_first_at_tile(0, 40000), nullptr);
    EXPECT_EQ(obj_find_first_at_tile(0, -1), nullptr);
    // The first call before this found nothing, so the cursor has nothing to go on to, and asking
    // for the next one must give null rather than resume the older walk.
    EXPECT_EQ(obj_find_next_at_tile(), nullptr);
    // Art types the art manager hides are passed over.
    art_toggle_hidden(kArtTypeCritters);
    EXPECT_EQ(collect(obj_find_first(), obj_find_next), (std::vector<Object*>{c, b, a}));
    // The call flips the state, so a second one is needed to make critters visible again.
    art_toggle_hidden(kArtTypeCritters);
    EXPECT_EQ(obj_find_by_id(d->id), d);
    EXPECT_EQ(obj_find_by_id(-5), nullptr);
}

TEST_F(ObjectQueryTest, WalksOfTheWholeMapMeetEveryObjectAfterAnyMovesAndRemovals) {
    // What a walk of every tile's list meets, with no skipping.
    auto every_listed = [] {
        std::vector<Object*> out;
        for (int t = 0; t < kObjTileCount; ++t) {
            for (ObjectListNode* n = obj_tile_lists[t]; n != nullptr; n = n->next) out.push_back(n->object);
        }
        return out;
    };
    auto found = [] {
        std::vector<Object*> out;
        for (Object* o = obj_find_first(); o != nullptr; o = obj_find_next()) out.push_back(o);
        return out;
    };
    // Holds two things after each step: the find meets exactly the listed objects, and
    // obj_next_used_tile(t) gives the first tile at or after t with a list. An ASSERT that fails
    // here leaves only this lambda, not the test.
    auto check = [&] {
        EXPECT_EQ(found(), every_listed());
        std::vector<int> expected(kObjTileCount);
        std::vector<int> got(kObjTileCount);
        // Scanning downwards carries the nearest used tile along. With lists on 64 and 128 only,
        // slots 0 to 64 expect 64, slots 65 to 128 expect 128, and the rest expect kObjTileCount,
        // the answer for none left.
        int next = kObjTileCount;
        for (int t = kObjTileCount - 1; t >= 0; --t) {
            if (obj_tile_lists[t] != nullptr) next = t;
            expected[size_t(t)] = next;
            got[size_t(t)] = obj_next_used_tile(t);
        }
        ASSERT_TRUE(got == expected);
    };
    // Tiles at the grid's ends and on both sides of a word of the used-tile bits.
    const int tiles[] = {0, 1, 63, 64, 65, 127, 128, 20000, 39935, 39936, 39998, 39999, -1};
    std::vector<Object*> objects;
    uint32_t seed = 12345;
    // Gives a number from 0 to n - 1, so n must not be 0. The multiplier and the increment are
    // both odd, so the lowest bit of the seed merely alternates; taking the upper 16 bits avoids
    // such short patterns. Unsigned arithmetic wraps, so the sequence is the same on each run.
    auto roll = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 300; ++step) {
        // 0 adds an object, 3 destroys one, 1 and 2 move one. Tile and elevation are drawn in any
        // case, also when the step then destroys.
        const uint32_t what = roll(4);
        const int tile = tiles[roll(sizeof tiles / sizeof tiles[0])];
        const int elevation = int(roll(3));
        // The empty check also keeps the branches below from calling roll(0), which would divide
        // by zero.
        if (what == 0 || objects.empty()) {
            objects.push_back(make(kWorldFidItem, tile, elevation));
        } else if (what == 3) {
            const size_t at = roll(uint32_t(objects.size()));
            ASSERT_EQ(obj_destroy(objects[at], nullptr), 0);
            // The pointer is dead after the destroy, so it leaves the vector before a later step
            // can pick it.
            objects.erase(objects.begin() + long(at));
        } else {
            // Moves stay on the map; only new objects start off it.
            Object* obj = objects[roll(uint32_t(objects.size()))];
            ASSERT_EQ(obj_move_to_tile(obj, tile == -1 ? 64 : tile, elevation, nullptr), 0);
        }
        check();
    }
    obj_remove_all();
    EXPECT_EQ(every_listed(), std::vector<Object*>{});
    // With all lists empty, the used-tile bits must be empty too, not just the lists themselves.
    EXPECT_EQ(obj_next_used_tile(0), kObjTileCount);
    // The emptied map must take objects again; a lone one on the last tile makes the walk cross
    // the whole grid to find it.
    Object* last = make(kWorldFidItem, 39999, 2);
    EXPECT_EQ(found(), std::vector<Object*>{last});
}

// The walks over the map step over runs of empty tiles; on maps sparse and
// dense, with objects at both ends of the grid, they meet every object a
// tile-by-tile walk meets, in the same order.
TEST_F(ObjectQueryTest, MapWalksMeetWhatATileByTileWalkMeets) {
    for (const int count : {0, 1, 37, 2500}) {
        SCOPED_TRACE(count);
        // SetUp has already started a world, so each round stops the running one first and begins
        // with an empty map. TearDown stops the last.
        world_stop();
        std::string error;
        ASSERT_TRUE(world_start({}, &error)) << error;
        uint32_t seed = 7u + uint32_t(count);
        // The assignment binds tighter than the comma, so this advances the seed first and then
        // returns its upper 24 bits, which always fit an int.
        auto next = [&]() { return seed = seed * 1103515245u + 12345u, seed >> 8; };
        if (count > 0) make(kWorldFidItem, 0, 2);
        if (count > 0) make(kWorldFidItem, kTileCount - 1, 0);
        // Which of the two draws comes first is up to the compiler. The test does not depend on
        // it, since its expectations are read back from the map.
        for (int i = 0; i < count; ++i) make(kWorldFidItem, int(next() % kTileCount), int(next() % 3));
        std::vector<Object*> all_by_tiles;
        for (int elevation = 0; elevation < 3; ++elevation) {
            std::vector<Object*> by_tiles;
            for (int tile = 0; tile < kTileCount; ++tile) {
                for (Object* o = obj_find_first_at_tile(elevation, tile); o != nullptr; o = obj_find_next_at_tile()) {
                    by_tiles.push_back(o);
                }
            }
            std::vector<Object*> walked;
            for (Object* o = obj_find_first_at_elevation(elevation); o != nullptr; o = obj_find_next_at_elevation()) {
                walked.push_back(o);
            }
            EXPECT_EQ(walked, by_tiles) << "elevation " << elevation;
            all_by_tiles.insert(all_by_tiles.end(), by_tiles.begin(), by_tiles.end());
        }
        std::vector<Object*> everything;
        for (Object* o = obj_find_first(); o != nullptr; o = obj_find_next()) {
            // The player is left out here and from the expected list, so the comparison rests on
            // the objects made above wherever the player stands.
            if (o->tile != -1 && o != obj_dude) everything.push_back(o);
        }
        std::vector<Object*> expected;
        for (Object* o : all_by_tiles) {
            if (o != obj_dude) expected.push_back(o);
        }
        auto by_tile = [](const Object* a, const Object* b) { return a->tile < b->tile; };
        // The walk of every elevation takes the tiles in order, each tile's
        // objects of all elevations together.
        std::stable_sort(expected.begin(), expected.end(), by_tile);
        // The whole-map walk is held to the count and to tile numbers that never go down; the
        // exact sequence is compared in the walk of each elevation above.
        EXPECT_EQ(everything.size(), expected.size());
        EXPECT_TRUE(std::is_sorted(everything.begin(), everything.end(), by_tile));
    }
}

// The visit of an elevation fetches ahead of where it is; on maps sparse and
// dense, with several objects on a tile, objects of every art type and some
// types hidden, it meets what the two finds at the elevation meet, in their
// order, and leaves their cursor where it was.
TEST_F(ObjectQueryTest, VisitsOfAnElevationMeetWhatItsFindsMeet) {
    const int fids[] = {kWorldFidItem, kWorldFidCritter, kWorldFidScenery, kWorldFidWall,
                        kWorldFidMarker};
    // The first and last tiles and the tiles around a 64-tile border near each end, where stepping
    // or fetching ahead could run past the grid or miss a word.
    const int ends[] = {0, 1, 63, 64, kTileCount - 64, kTileCount - 1};
    for (const int count : {0, 1, 5, 17, 300, 5000}) {
        SCOPED_TRACE(count);
        world_stop();
        std::string error;
        ASSERT_TRUE(world_start({}, &error)) << error;
        uint32_t seed = 31u + uint32_t(count);
        auto next = [&]() { return seed = seed * 1103515245u + 12345u, seed >> 8; };
        // Taken by i % 6, the first twelve objects put two on each end tile once count reaches 12.
        // The pile uses 40 tiles that lie 997 apart, the last being 39 * 997 = 38883, still on the
        // grid; at 5000 objects that is about 40 on each.
        for (int i = 0; i < count; ++i) {
            // A third of them pile onto a few tiles, the first ones onto the grid's ends.
            const int tile = i < 12            ? ends[i % 6]
                             : next() % 3 == 0 ? int(next() % 40) * 997
                                               : int(next() % kTileCount);
            make(fids[next() % 5], tile, int(next() % 3));
        }
        // -1 stands for hiding nothing. Each type is toggled back at the end of its pass, so the
        // next pass begins with all types shown.
        for (const int hidden : {-1, int(kArtTypeCritters), int(kArtTypeWalls)}) {
            if (hidden != -1) art_toggle_hidden(hidden);
            for (int elevation = 0; elevation < 3; ++elevation) {
                std::vector<Object*> found;
                for (Object* o = obj_find_first_at_elevation(elevation); o != nullptr;
                     o = obj_find_next_at_elevation()) {
                    found.push_back(o);
                }
                // Visited in the middle of a find of another elevation, which
                // then goes on as if nothing happened.
                std::vector<Object*> rest;
                // Starts a find on another elevation and steps it once, so that its cursor stands
                // mid-walk when the visit runs. Next is called only after a first that found
                // something.
                Object* o = obj_find_first_at_elevation((elevation + 1) % 3);
                if (o != nullptr) o = obj_find_next_at_elevation();
                std::vector<Object*> visited;
                // The callback is a lambda without captures, so that it converts to a plain
                // function pointer; the vector therefore travels through the void pointer.
                obj_visit_elevation(
                    elevation,
                    [](Object* obj, void* out) {
                        static_cast<std::vector<Object*>*>(out)->push_back(obj);
                    },
                    &visited);
                for (; o != nullptr; o = obj_find_next_at_elevation()) rest.push_back(o);
                EXPECT_EQ(visited, found) << "elevation " << elevation << " hidden " << hidden;
                std::vector<Object*> expected_rest;
                // Repeats the interrupted find with no visit in between. If the visit had moved
                // the shared cursor, rest would differ from this list.
                Object* e = obj_find_first_at_elevation((elevation + 1) % 3);
                if (e != nullptr) e = obj_find_next_at_elevation();
                for (; e != nullptr; e = obj_find_next_at_elevation()) expected_rest.push_back(e);
                EXPECT_EQ(rest, expected_rest) << "elevation " << elevation << " hidden " << hidden;
            }
            if (hidden != -1) art_toggle_hidden(hidden);
        }
    }
}

// Seen marking against its plain statement, on random walks: a walked tile
// sees the bytes of the walked bitmap 16 rows of 25 bytes up and 15 down and
// two to each side, and every object of the player's elevation on a tile of
// those bytes is seen.
TEST_F(ObjectQueryTest, SeenMarkingMatchesItsPlainStatementOnRandomWalks) {
    // Tiles share bytes by eight, so tile 39999 falls in byte 4999; the bounds checks below run
    // against this slightly larger size.
    constexpr int kBytes = 5001;
    for (const int steps : {0, 1, 50, 2000}) {
        SCOPED_TRACE(steps);
        world_stop();
        std::string error;
        ASSERT_TRUE(world_start({}, &error)) << error;
        uint32_t seed = 91u + uint32_t(steps);
        auto next = [&]() { return seed = seed * 1103515245u + 12345u, seed >> 8; };
        std::vector<Object*> objects;
        for (int i = 0; i < 2500; ++i) objects.push_back(make(kWorldFidItem, int(next() % kTileCount), int(next() % 2)));
        objects.push_back(make(kWorldFidItem, kTileCount - 1, 0));
        objects.push_back(make(kWorldFidItem, 0, 0));
        std::vector<bool> walked(kBytes, false);
        int tile = int(next() % kTileCount);
        // A jump comes at steps 0, 40, 80 and so on; between them the tile moves by -2 to +2 and
        // is clamped to the grid. The result is short trails at scattered places.
        for (int i = 0; i < steps; ++i) {
            // Runs of neighbouring tiles with jumps between them.
            tile = i % 40 == 0 ? int(next() % kTileCount) : std::clamp(tile + int(next() % 5) - 2, 0, kTileCount - 1);
            obj_mark_tile_walked(tile);
            // The model works in whole bytes: walking tile 20100 sets byte 2512, which stands for
            // tiles 20096 to 20103.
            walked[size_t(tile / 8)] = true;
        }
        // An object was put on this last tile at elevation 0, which gives the check for at least
        // one marked object something to count however the walk fell.
        if (steps > 0) {
            obj_mark_tile_walked(kTileCount - 1);
            walked[size_t((kTileCount - 1) / 8)] = true;
        }
        std::vector<bool> seen(kBytes, false);
        for (int i = 0; i < kBytes; ++i) {
            if (!walked[size_t(i)]) continue;
            // For byte 2512 the row centres run from 2512 - 400 = 2112 to 2512 + 375 = 2887, each
            // with two bytes on either side, so 2110 to 2889 at the extremes.
            for (int row = -16; row < 16; ++row) {
                for (int k = i + row * 25 - 2; k <= i + row * 25 + 2; ++k) {
                    // The centre of a row must lie in the bitmap as well as the byte itself. From
                    // byte 24, row -1 has its centre at -1, so bytes 0 and 1 are not seen through
                    // that row although they are within two of it.
                    if (i + row * 25 >= 0 && i + row * 25 < kBytes && k >= 0 && k < kBytes) seen[size_t(k)] = true;
                }
            }
        }
        // Cleared so that the flags read below can come only from the marking that follows.
        for (Object* o : objects) o->flags &= ~uint32_t(kObjectSeen);
        obj_mark_seen();
        int marked = 0;
        for (Object* o : objects) {
            // Seen goes by the byte of the object's tile, so an object can be seen from up to
            // seven tiles beyond the one walked even within one byte. Steps of 0 leave no walked
            // byte, and then nothing may be marked.
            const bool expect = o->elevation == obj_dude->elevation && seen[size_t(o->tile / 8)];
            EXPECT_EQ((o->flags & kObjectSeen) != 0, expect) << "tile " << o->tile << " elevation " << o->elevation;
            marked += expect;
        }
        if (steps > 0) {
            EXPECT_GT(marked, 0);
        }
    }
}

TEST_F(ObjectQueryTest, DestroyingDuringAFindStepsOverTheDestroyedObject) {
    Object* a = make(kWorldFidItem, 100);
    Object* b = make(kWorldFidItem, 100);
    Object* c = make(kWorldFidItem, 100);
    Object* d = make(kWorldFidItem, 101);
    // The three objects share tile 100 in the order they were made, and the cursor now rests on
    // the first of them.
    ASSERT_EQ(obj_find_first_at_elevation(0), a);
    // The next one to visit, then the one just visited.
    ASSERT_EQ(obj_destroy(b, nullptr), 0);
    ASSERT_EQ(obj_destroy(a, nullptr), 0);
    EXPECT_EQ(obj_find_next_at_elevation(), c);
    // Moved away while next: found again where it went, after the cursor.
    ASSERT_EQ(obj_move_to_tile(d, 102, 0, nullptr), 0);
    // c was already returned from tile 100. Its new tile 101 is still ahead of the cursor, so the
    // walk returns it a second time, then d, which moved on to 102.
    ASSERT_EQ(obj_move_to_tile(c, 101, 0, nullptr), 0);
    EXPECT_EQ(obj_find_next_at_elevation(), c);
    EXPECT_EQ(obj_find_next_at_elevation(), d);
    EXPECT_EQ(obj_find_next_at_elevation(), nullptr);
}

TEST_F(ObjectQueryTest, TheTopOwnerIsTheEndOfTheHolderChain) {
    Object* critter = make(kWorldFidCritter, kTile);
    Object* bag = make(kWorldFidItem, -1);
    Object* coin = make(kWorldFidItem, -1);
    // Unlinking must succeed for objects that were made off the map, and it is done before either
    // of them gets a holder.
    ASSERT_EQ(obj_unlink_from_tile(bag, nullptr), 0);
    ASSERT_EQ(obj_unlink_from_tile(coin, nullptr), 0);
    ASSERT_EQ(item_add(bag, coin, 1), 0);
    ASSERT_EQ(item_add(critter, bag, 1), 0);
    EXPECT_EQ(obj_top_owner(coin), critter);
    EXPECT_EQ(obj_top_owner(bag), critter);
    // An object nobody holds has no top owner: the answer is null, not the object itself.
    EXPECT_EQ(obj_top_owner(critter), nullptr);
    EXPECT_EQ(obj_top_owner(nullptr), nullptr);
}

TEST_F(ObjectQueryTest, ListsOfATypeHoldTheVisibleObjectsInListOrder) {
    Object* a = make(kWorldFidItem, 500);
    Object* b = make(kWorldFidItem, 400);
    make(kWorldFidItem, 400, 0, -1, kObjectHidden);
    make(kWorldFidItem, 400, 1);
    make(kWorldFidScenery, 400);
    Object** list = nullptr;
    // A tile of -1 asks for the whole elevation. Of the five objects, the hidden one, the one
    // upstairs and the scenery fall out, and tile 400 comes before 500. The caller gives the array
    // back with obj_free_list.
    ASSERT_EQ(obj_list_of_type(-1, 0, kArtTypeItems, &list), 2);
    EXPECT_EQ(list[0], b);
    EXPECT_EQ(list[1], a);
    obj_free_list(list);
    ASSERT_EQ(obj_list_of_type(500, 0, kArtTypeItems, &list), 1);
    EXPECT_EQ(list[0], a);
    obj_free_list(list);
    // Any non-null value will do here; it shows that an empty result sets the list to null instead
    // of leaving the old pointer.
    list = reinterpret_cast<Object**>(&a);
    EXPECT_EQ(obj_list_of_type(-1, 0, kArtTypeWalls, &list), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(obj_list_of_type(-1, 0, kArtTypeItems, nullptr), -1);
    // Off-grid tiles and elevations count as empty and give 0; -1 is kept for a missing output
    // pointer. The test uses -2 because -1 would mean all tiles.
    for (int tile : {-2, 40000}) EXPECT_EQ(obj_list_of_type(tile, 0, kArtTypeItems, &list), 0) << tile;
    for (int elevation : {-1, 3}) EXPECT_EQ(obj_list_of_type(-1, elevation, kArtTypeItems, &list), 0);
}

// ---- Blocking ----

TEST_F(ObjectQueryTest, MovesAndShotsAreBlockedByWhatStandsOnOrBesideTheTile) {
    const int beside = tile_step_in_direction(kTile, 2, 1);
    // Each case puts one object on kTile or its neighbour. No-block alone opens the tile to moves
    // but still stops shots; shots pass only when shot-passes is set together with no-block. A
    // multi-hex object also blocks the tile beside it, but there no-block frees both moves and
    // shots.
    struct Case {
        const char* what;
        int fid;
        int tile;
        int elevation;
        uint32_t flags;
        bool excepted;
        bool blocks_move;
        bool blocks_shot;
    } cases[] = {
        {"critter", kWorldFidCritter, kTile, 0, 0, false, true, true},
        {"scenery", kWorldFidScenery, kTile, 0, 0, false, true, true},
        {"wall", kWorldFidWall, kTile, 0, 0, false, true, true},
        {"item", kWorldFidItem, kTile, 0, 0, false, false, false},
        {"hidden", kWorldFidCritter, kTile, 0, kObjectHidden, false, false, false},
        {"no-block", kWorldFidCritter, kTile, 0, kObjectNoBlock, false, false, true},
        {"shoot-through", kWorldFidScenery, kTile, 0, kObjectNoBlock | kObjectShotPasses, false, false, false},
        {"shoot-through alone", kWorldFidScenery, kTile, 0, kObjectShotPasses, false, true, true},
        {"excepted", kWorldFidCritter, kTile, 0, 0, true, false, false},
        {"other elevation", kWorldFidCritter, kTile, 1, 0, false, false, false},
        {"multi-hex beside", kWorldFidCritter, beside, 0, kObjectMultiHex, false, true, true},
        {"single beside", kWorldFidCritter, beside, 0, 0, false, false, false},
        {"multi-hex no-block beside", kWorldFidCritter, beside, 0, kObjectMultiHex | kObjectNoBlock, false, false,
         false},
        {"multi-hex hidden beside", kWorldFidCritter, beside, 0, kObjectMultiHex | kObjectHidden, false, false,
         false},
    };
    for (const Case& c : cases) {
        Object* obj = make(c.fid, c.tile, c.elevation, -1, c.flags);
        const Object* except = c.excepted ? obj : nullptr;
        EXPECT_EQ(obj_blocking_at(except, kTile, 0), c.blocks_move ? obj : nullptr) << c.what;
        EXPECT_EQ(obj_shoot_blocking_at(except, kTile, 0), c.blocks_shot ? obj : nullptr) << c.what;
        // All cases query kTile, so the object must be gone before the next one, or it would
        // answer in its place. The permanent flag comes off before the destroy.
        obj->flags &= ~kObjectPermanent;
        ASSERT_EQ(obj_destroy(obj, nullptr), 0);
    }
}

TEST_F(ObjectQueryTest, BlockingAtTheGridsEdgesAndBeyond) {
    Object* corner = make(kWorldFidCritter, 0);
    EXPECT_EQ(obj_blocking_at(nullptr, 0, 0), corner);
    // Neighbouring tiles are searched for multi-hex objects too, and at the last tile some of
    // those neighbours lie off the grid.
    Object* last = make(kWorldFidCritter, kTileCount - 1, 0, -1, kObjectMultiHex);
    EXPECT_EQ(obj_blocking_at(nullptr, kTileCount - 1, 0), last);
    // Just before the grid, just after it, and far beyond. Each query must give its answer for
    // nothing there, which is -1 for the scroll blocker and 0 or null for the others.
    for (int tile : {-1, static_cast<int>(kTileCount), 1 << 30}) {
        EXPECT_EQ(obj_blocking_at(nullptr, tile, 0), nullptr) << tile;
        EXPECT_EQ(obj_shoot_blocking_at(nullptr, tile, 0), nullptr) << tile;
        EXPECT_EQ(obj_blocking_at_except_one_critter(nullptr, tile, 0), nullptr) << tile;
        EXPECT_EQ(obj_scenery_blocking_at(nullptr, tile, 0), nullptr) << tile;
        EXPECT_EQ(obj_tile_is_occupied(tile, 0), 0) << tile;
        EXPECT_EQ(obj_tile_has_scroll_blocker(tile, 0), -1) << tile;
    }
    // A critter does stand on tile 0 at elevation 0, so only the elevation out of range can make
    // these answers empty.
    EXPECT_EQ(obj_blocking_at(nullptr, 0, 3), nullptr);
    EXPECT_EQ(obj_tile_is_occupied(0, -1), 0);
}

TEST_F(ObjectQueryTest, TheOneCritterVariantLetsTheFirstCritterPassOnceForGood) {
    Object* rock = make(kWorldFidScenery, kTile);
    Object* first = make(kWorldFidCritter, kTile + 10);
    Object* second = make(kWorldFidCritter, kTile + 20);
    // Scenery blocks as usual and does not use up the one free pass, which the next call still
    // grants.
    EXPECT_EQ(obj_blocking_at_except_one_critter(nullptr, kTile, 0), rock);
    EXPECT_EQ(obj_blocking_at_except_one_critter(nullptr, kTile + 10, 0), nullptr);
    EXPECT_EQ(obj_blocking_at_except_one_critter(nullptr, kTile + 20, 0), second);
    // The pass was spent two calls ago and is not tied to the critter that got it, so the same
    // critter now blocks. Asking has a side effect: the same question gives a different answer
    // later.
    EXPECT_EQ(obj_blocking_at_except_one_critter(nullptr, kTile + 10, 0), first);
}

TEST_F(ObjectQueryTest, SceneryBlocksLightUnlessItLetsLightPass) {
    Object* critter = make(kWorldFidCritter, kTile);
    (void)critter;
    // A critter on the tile does not count here, although it would block a move.
    EXPECT_EQ(obj_scenery_blocking_at(nullptr, kTile, 0), nullptr);
    Object* glass = make(kWorldFidWall, kTile, 0, -1, kObjectLightPasses);
    (void)glass;
    make(kWorldFidScenery, kTile, 0, -1, kObjectHidden);
    EXPECT_EQ(obj_scenery_blocking_at(nullptr, kTile, 0), nullptr);
    Object* wall = make(kWorldFidWall, kTile);
    EXPECT_EQ(obj_scenery_blocking_at(nullptr, kTile, 0), wall);
    // With the wall excepted, the light-passing wall and the hidden scenery are still on the tile,
    // and neither counts.
    EXPECT_EQ(obj_scenery_blocking_at(wall, kTile, 0), nullptr);
    EXPECT_EQ(obj_scenery_blocking_at(nullptr, kTile, 1), nullptr);
}

TEST_F(ObjectQueryTest, OccupiedTilesAndScrollBlockers) {
    EXPECT_EQ(obj_tile_is_occupied(kTile, 0), 0);
    make(kWorldFidItem, kTile, 0, -1, kObjectHidden);
    // Unlike the blocking queries, this one counts even a hidden item.
    EXPECT_EQ(obj_tile_is_occupied(kTile, 0), 1);
    EXPECT_EQ(obj_tile_is_occupied(kTile, 1), 0);
    make(kWorldFidMarker, 0, 0, kPidScrollBlocker);
    make(kWorldFidMarker, 1, 0, kPidScrollBlocker);
    make(kWorldFidMarker, 2, 1, kPidScrollBlocker);
    make(kWorldFidMarker, 3, 0, kPidScrollBlocker + 1);
    EXPECT_EQ(obj_tile_has_scroll_blocker(0, 0), -1) << "tile 0 never holds one";
    // The results read the other way round from the occupied check: 0 means a scroll blocker was
    // found, -1 means none.
    EXPECT_EQ(obj_tile_has_scroll_blocker(1, 0), 0);
    EXPECT_EQ(obj_tile_has_scroll_blocker(2, 0), -1);
    EXPECT_EQ(obj_tile_has_scroll_blocker(2, 1), 0);
    EXPECT_EQ(obj_tile_has_scroll_blocker(3, 0), -1);
}

// ---- Distances and what objects offer ----

TEST_F(ObjectQueryTest, DistancesCountMultiHexObjectsOneHexCloser) {
    const int next = tile_step_in_direction(kTile, 1, 1);
    const int far = tile_step_in_direction(kTile, 1, 5);
    Object* a = make(kWorldFidCritter, kTile, 0, -1, kObjectMultiHex);
    Object* b = make(kWorldFidCritter, next, 0, -1, kObjectMultiHex);
    Object* c = make(kWorldFidCritter, far);
    // The two stand one hex apart and both are multi-hex, so 1 - 1 - 1 would be -1; the distance
    // stops at 0.
    EXPECT_EQ(obj_distance(a, b), 0);
    EXPECT_EQ(obj_distance(a, a), 0);
    EXPECT_EQ(obj_distance(a, c), 4);
    // b stands one step along the same line, four hexes from the far tile, less one for b itself.
    EXPECT_EQ(obj_distance(b, c), 3);
    EXPECT_EQ(obj_distance(nullptr, c), 0);
    // The tiles passed in replace the objects' own: c stands on the far tile, yet the count runs
    // from kTile, and the full 5 remains because c is not multi-hex.
    EXPECT_EQ(obj_distance_from_tiles(c, kTile, c, far), 5);
    EXPECT_EQ(obj_distance_from_tiles(a, kTile, nullptr, far), 0);
}

TEST_F(ObjectQueryTest, UseAndTalkFollowThePrototypeAndTheCritter) {
    // All four prototypes carry the same use flag, so the differing answer can come only from the
    // pid: 205, 206 and 209 are refused despite the flag.
    for (int pid : {205, 206, 209, 207}) {
        Proto p = proto_fixture_record(pid, kWorldFidItem);
        p.item.action_flags = kProtoCanUse;
        proto_fixture_add(p);
        Object* obj = make(kWorldFidItem, kTile, 0, pid);
        EXPECT_EQ(obj_action_can_use(obj) != 0, pid == 207) << pid;
    }
    Proto talker = proto_fixture_record(0x01000009, kWorldFidCritter);
    talker.critter.action_flags = kProtoCanTalkTo;
    proto_fixture_add(talker);
    Proto sign = proto_fixture_record(0x02000009, kWorldFidScenery);
    sign.scenery.action_flags = kProtoCanTalkTo;
    sign.scenery.data.words[0] = 0x4;
    proto_fixture_add(sign);
    Object* critter = make(kWorldFidCritter, kTile, 0, 0x01000009);
    Object* scenery = make(kWorldFidScenery, kTile, 0, 0x02000009);
    EXPECT_EQ(obj_action_can_talk_to(critter), 1);
    // The scenery prototype has the talk flag as well, but the flag counts only for the critter of
    // the two.
    EXPECT_EQ(obj_action_can_talk_to(scenery), 0);
    // The prototype stays as it was; the critter's own state is enough to turn talking off.
    critter->data.critter.combat.damage_flags = 0x80;
    EXPECT_EQ(obj_action_can_talk_to(critter), 0);
    EXPECT_EQ(obj_is_scenery_flagged(scenery), 1);
    EXPECT_EQ(obj_is_scenery_flagged(critter), 0);
    EXPECT_STREQ(obj_get_name(obj_dude), "None");
}

// ---- Hit tests ----

TEST_F(ObjectQueryTest, HitBitsTellOpaqueTranslucentAndSeeThroughWalls) {
    Object* item = make(kWorldFidItem, kTile);
    Rect r;
    obj_get_rect(item, &r);
    EXPECT_EQ(obj_hit_test(item, r.left + 1, r.top + 1), kObjectHitOpaque);
    EXPECT_EQ(obj_hit_test(item, r.left, r.top), 0) << "its transparent corner";
    EXPECT_EQ(obj_hit_test(item, r.right + 1, r.top + 1), 0);
    item->flags |= kObjectRenderCyan;
    EXPECT_EQ(obj_hit_test(item, r.left + 1, r.top + 1), kObjectHitTranslucent);
    // The old render kind is cleared before the new one is set, so the two do not mix. Plain is a
    // render kind that still counts as opaque.
    item->flags = (item->flags & ~kObjectRenderKinds) | kObjectRenderPlain;
    EXPECT_EQ(obj_hit_test(item, r.left + 1, r.top + 1), kObjectHitOpaque);
    item->flags |= kObjectHidden;
    EXPECT_EQ(obj_hit_test(item, r.left + 1, r.top + 1), 0);

    // The mask answers while hidden; a wall in front of the player over it
    // is seen through.
    ASSERT_EQ(obj_move_to_tile(obj_dude, kTile, 0, nullptr), 0);
    Rect mask;
    obj_get_rect(obj_dude_mask, &mask);
    EXPECT_NE(obj_hit_test(obj_dude_mask, mask.left, mask.top), 0);
    bool seen_through = false;
    // Tries the neighbouring tiles until one holds a wall that overlaps the mask on screen; the
    // tile test first drops those not in front of the player. rect_intersect returns 0 when there
    // is an overlap. The wall is removed each time, so one wall at most is present.
    for (int dir = 0; dir < 6 && !seen_through; ++dir) {
        const int t = tile_step_in_direction(kTile, dir, 1);
        if (!tile_left_of_column_line(kTile, t)) continue;
        Object* wall = make(kWorldFidWall, t);
        Rect w;
        obj_get_rect(wall, &w);
        Rect o;
        if (rect_intersect(&w, &mask, &o) == 0) {
            EXPECT_EQ(obj_hit_test(wall, o.left, o.top), kObjectHitOpaque | kObjectHitSeeThrough) << dir;
            // Outside the mask, only the wall.
            EXPECT_EQ(obj_hit_test(wall, w.left, w.top), kObjectHitOpaque) << dir;
            seen_through = true;
        }
        ASSERT_EQ(obj_destroy(wall, nullptr), 0);
    }
    // Without this the test would pass unnoticed if no direction gave an overlapping wall and the
    // checks in the loop never ran.
    EXPECT_TRUE(seen_through);
}

TEST_F(ObjectQueryTest, ObjectsUnderAPointComeInDrawingOrder) {
    Object* floor_mark = make(kWorldFidMarker, kTile, 0, -1, kObjectFlat);
    Object* critter = make(kWorldFidCritter, kTile);
    Object* in_front = make(kWorldFidScenery, tile_step_in_direction(kTile, 2, 1));
    make(kWorldFidCritter, kTile, 1);
    ASSERT_EQ(obj_move_to_tile(obj_dude, kTile, 0, nullptr), 0);
    Rect a;
    Rect b;
    obj_get_rect(critter, &a);
    obj_get_rect(in_front, &b);
    Rect o;
    // The lower left point of this overlap lies within the rectangles of both objects, so one
    // query can meet the two.
    ASSERT_EQ(rect_intersect(&a, &b, &o), 0);
    ObjectHit* hits = nullptr;
    const int count = obj_list_at_screen_point(o.left, o.bottom, 0, -1, &hits);
    std::vector<Object*> found;
    for (int i = 0; i < count; ++i) found.push_back(hits[i].object);
    // Takes the address of the pointer so that it can set it to null, which lets the same variable
    // serve the next query.
    obj_free_hit_list(&hits);
    EXPECT_EQ(hits, nullptr);
    // Fatal on failure, because back() on an empty vector would be undefined.
    ASSERT_GE(found.size(), 2u);
    EXPECT_EQ(found.back(), in_front) << "the topmost last";
    EXPECT_EQ(std::count(found.begin(), found.end(), critter), 1);
    EXPECT_EQ(std::count(found.begin(), found.end(), obj_dude_mask), 0);
    (void)floor_mark;
    ASSERT_EQ(obj_list_at_screen_point(o.left, o.bottom, 0, kArtTypeScenery, &hits), 1);
    EXPECT_EQ(hits[0].object, in_front);
    // Compared under a mask, since other hit bits may be set along with the opaque one.
    EXPECT_EQ(hits[0].bits & kObjectHitOpaque, kObjectHitOpaque);
    obj_free_hit_list(&hits);
    // A point whose start tile lies off the grid finds nothing.
    ASSERT_EQ(tile_num_at_screen(-20320, -20240, 0), -1);
    EXPECT_EQ(obj_list_at_screen_point(-20000, -20000, 0, -1, &hits), 0);
    EXPECT_EQ(hits, nullptr);
}

// ---- Seen marking ----

// With an object on a tile of every byte of the seen bitmap, the marking
// meets every byte of the band and none beyond it, wherever the band starts
// and ends: at the grid's first and last tiles, in the middle of a word of 64
// tiles or at its edge.
TEST_F(ObjectQueryTest, MarkingSeenMeetsEveryByteOfTheBandToItsEdges) {
    constexpr int kBytes = 5001;
    std::vector<Object*> objects;
    // One object per byte, on a bit that changes with the byte: byte 9 gets tile 9 * 8 + 1 = 73.
    // Over eight bytes all bit positions are used.
    for (int b = 0; b < kTileCount / 8; ++b)
        objects.push_back(make(kWorldFidItem, b * 8 + b % 8, 0));
    ASSERT_EQ(obj_move_to_tile(obj_dude, kTile, 0, nullptr), 0);
    // Marking consumes the walked tiles, so the tile from the move does not leak into the first
    // walk below.
    obj_mark_seen();  // the player's own move walked a tile
    // Tile 199 ends the first row. 63 and 64 lie on either side of a word border. The last walk
    // has bytes 175 and 3773, whose bands end at 552 and begin at 3371, so the gap between them
    // must stay unseen.
    const std::vector<int> walks[] = {{0},   {kTileCount - 1}, {kTile},
                                      {199}, {63, 64},         {7 * 200 + 3, 150 * 200 + 190}};
    for (const std::vector<int>& walk : walks) {
        SCOPED_TRACE(walk.front());
        for (Object* o : objects) o->flags &= ~uint32_t(kObjectSeen);
        std::vector<bool> seen(kBytes, false);
        for (const int tile : walk) {
            obj_mark_tile_walked(tile);
            const int i = tile / 8;
            for (int row = -16; row < 16; ++row) {
                for (int k = i + row * 25 - 2; k <= i + row * 25 + 2; ++k) {
                    if (i + row * 25 >= 0 && i + row * 25 < kBytes && k >= 0 && k < kBytes)
                        seen[size_t(k)] = true;
                }
            }
        }
        obj_mark_seen();
        int wrong = 0;
        for (const Object* o : objects)
            wrong += ((o->flags & kObjectSeen) != 0) != seen[size_t(o->tile / 8)];
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(ObjectQueryTest, MarkingSeenCoversABandAroundTheWalkedTiles) {
    const int walked = kTile;
    Object* on = make(kWorldFidItem, walked);
    // Ten rows down and one byte to the side: tile 22108 is byte 2763, next to the row centre 2512
    // + 250 = 2762. The far object is thirty rows down, past the fifteen that are seen.
    Object* near = make(kWorldFidItem, walked + 10 * kTileGridWidth + 8);
    Object* far = make(kWorldFidItem, walked + 30 * kTileGridWidth);
    Object* upstairs = make(kWorldFidItem, walked, 1);
    Object* corner = make(kWorldFidItem, kTileCount - 1);
    // This move is what marks kTile as walked; no separate call does it.
    ASSERT_EQ(obj_move_to_tile(obj_dude, walked, 0, nullptr), 0);
    obj_mark_tile_walked(kTileCount - 1);
    // Tiles off the grid, one past the end and -1, are accepted and must not disturb the marking.
    obj_mark_tile_walked(kTileCount);
    obj_mark_tile_walked(-1);
    obj_mark_seen();
    EXPECT_NE(on->flags & kObjectSeen, 0u);
    EXPECT_NE(near->flags & kObjectSeen, 0u);
    EXPECT_EQ(far->flags & kObjectSeen, 0u);
    EXPECT_EQ(upstairs->flags & kObjectSeen, 0u);
    EXPECT_NE(corner->flags & kObjectSeen, 0u);
    // The walked tiles went with the marking.
    Object* later = make(kWorldFidItem, walked);
    obj_mark_seen();
    EXPECT_EQ(later->flags & kObjectSeen, 0u);
    obj_mark_tile_walked(walked);
    // Clearing drops a tile walked but not yet marked, so the marking after it has nothing to work
    // from.
    obj_clear_walked_tiles();
    obj_mark_seen();
    EXPECT_EQ(later->flags & kObjectSeen, 0u);
}

}  // namespace
