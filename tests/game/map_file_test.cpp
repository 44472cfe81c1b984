#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/config.h"
#include "game/critter.h"
#include "game/gconfig.h"
#include "game/interact.h"
#include "game/game.h"
#include "game/item.h"
#include "game/main.h"
#include "game/map.h"
#include "game/object.h"
#include "game/proto.h"
#include "game/scripts.h"
#include "game/tile.h"
#include "game/worldmap.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "plib/memory.h"
#include "plib/xfile.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/script_world.h"
#include "tests/support/test_util.h"
#include "tests/support/world_fixture.h"
#include "tests/support/worldmap_fixture.h"
#include "tools/lib/mapfile.h"

namespace {

bool host_file_exists(const std::string& path) {
    PlatFile* f = plat_fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    plat_fclose(f);
    return true;
}

void put32(std::vector<uint8_t>& out, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(u >> shift));
}

// A map written byte by byte from the layout: a header whose three
// elevations are all flagged empty, five empty script lists and an empty
// objects block.
std::vector<uint8_t> hand_written_empty_map(int32_t version) {
    std::vector<uint8_t> b;
    put32(b, version);
    const char name[16] = "HAND.MAP";
    b.insert(b.end(), name, name + 16);
    put32(b, 20102);  // entering tile
    put32(b, 1);      // entering elevation
    put32(b, 3);      // entering rotation
    put32(b, 0);      // local variables
    put32(b, 0);      // map script
    put32(b, 2 | 4 | 8);
    put32(b, 1);
    put32(b, 0);  // map variables
    put32(b, 0);  // map index
    put32(b, 0);  // save time
    for (int i = 0; i < 44; ++i) put32(b, i == 0 ? 0x11223344 : 0);
    for (int i = 0; i < 5; ++i) put32(b, 0);
    for (int i = 0; i < 4; ++i) put32(b, 0);
    return b;
}

uint32_t g_largest_request = 0;
void* largest_malloc(uint32_t size) {
    if (size > g_largest_request) g_largest_request = size;
    return mem_default_malloc(size);
}

class MapFileTest : public testing::Test {
 protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world_start(extra_art(), &error)) << error;
        config_set_string(&game_config, "system", "master_patches", "data");
        make_host_dirs("data/maps");
        xfile_add_path("data");
        ASSERT_TRUE(worldmap_fixture_load({{"alpha", true, true, 3}, {"beta", false, false, 4}}));
        game_clock_set_ticks(1);
        ASSERT_TRUE(script_world_start({}, &error)) << error;
        debug_capture_start();
    }
    void TearDown() override {
        debug_capture_stop();
        map_new_map();
        script_world_stop();
        xfile_remove_path("data");
        worldmap_fixture_clear();
        plat_test_fail_writes_after(-1);
        plat_test_fail_nth_rename(0);
        world_stop();
    }

    virtual std::vector<WorldArt> extra_art() const { return {}; }
    // Loads data/maps/alpha.map, which must fail with the given section text
    // and leave an empty map.
    static void check_refused(const char* text);

    // A guard of 100 maximum hit points: its prototype, and one of it on the
    // map with so many hit points left and its fleeing flag set.
    static constexpr int32_t kPidGuard = 0x01000001;
    static void add_guard_proto() {
        Proto guard = proto_fixture_record(kPidGuard, kWorldFidCritter);
        guard.critter.data.base_stats[7] = 100;  // maximum hit points
        proto_fixture_add(guard);
    }
    static MapObjectDesc guard(int32_t id, int32_t tile, int32_t hp) {
        MapObjectDesc o;
        o.id = id;
        o.tile = tile;
        o.pid = kPidGuard;
        o.fid = kWorldFidCritter;
        o.kind = kMapObjectCritter;
        o.words = {0, 0x4 | 0x1, 0, 0, 0, 0, -1, hp, 0, 0};
        return o;
    }

    // An item prototype of the type, its charges as given.
    static void add_item_proto(int32_t pid, int type, int charges = 0) {
        Proto item = proto_fixture_record(pid, kWorldFidItem);
        item.item.type = type;
        if (charges != 0) item.item.data.misc.charges = charges;
        proto_fixture_add(item);
    }

    static MapFileDesc sample(const std::string& name) {
        MapFileDesc desc;
        desc.name = name;
        desc.entering_tile = 20300;
        desc.map_vars = {7, -8};
        desc.local_vars = {1, 2, 3};
        desc.elevations[0].fill = 0x00010002;
        desc.elevations[0].squares = {{0, 0x00030004}, {9999, 0x00050006}};
        desc.elevations[1].stored = false;
        desc.elevations[2].fill = 0x00020001;
        MapFileScript spatial;
        spatial.type = 1;
        spatial.sid = 0x01000002;
        spatial.place = 20300 | (2 << 29);
        spatial.radius = 3;
        spatial.script_index = 4;
        desc.scripts = {spatial};
        for (int i = 0; i < 17; ++i) {
            MapFileScript s;
            s.type = 3;
            s.sid = 0x03000000 | i;
            s.script_index = i;
            s.local_var_count = 2;
            desc.scripts.push_back(s);
        }
        return desc;
    }

    static std::vector<uint8_t> saved_bytes(const char* name) {
        std::memcpy(map_header.name, name, std::strlen(name) + 1);
        EXPECT_EQ(map_save(), 0) << debug_captured();
        return read_host_file(std::string("data/maps/") + name);
    }
};

TEST_F(MapFileTest, OnlyVersionsNineteenAndTwentyLoad) {
    const struct Case {
        int32_t version;
        int result;
    } cases[] = {{18, -1}, {19, 0}, {20, 0}, {21, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        write_host_file("data/maps/hand.map", hand_written_empty_map(c.version));
        debug_captured().clear();
        EXPECT_EQ(map_load("hand.map"), c.result);
        if (c.result == 0) {
            EXPECT_STREQ(map_header.name, "HAND.MAP");
            EXPECT_EQ(map_header.version, 20);
            EXPECT_EQ(map_elevation, 1);
            EXPECT_EQ(tile_center(), 20102);
            EXPECT_EQ(map_header.reserved[0], 0x11223344);
            for (int e = 0; e < 3; ++e) EXPECT_EQ(map_elevation_is_empty(e), 1);
        } else {
            EXPECT_NE(debug_captured().find("Invalid map version while loading map."), std::string::npos);
            EXPECT_EQ(map_header.name[0], 0);
        }
    }
}

TEST_F(MapFileTest, NamesAreUpperCasedCopiesAndLongOnesAreRefused) {
    write_host_file("data/maps/hand.map", hand_written_empty_map(20));
    EXPECT_EQ(map_load("hand.map"), 0);
    EXPECT_STREQ(map_header.name, "HAND.MAP");
    EXPECT_EQ(map_load("abcdefghijkl.map"), -1);  // 16 characters
    EXPECT_EQ(map_load(nullptr), -1);
}

TEST_F(MapFileTest, AMapRoundTripsByteForByte) {
    MapFileDesc desc = sample("ALPHA.MAP");
    ASSERT_EQ(mapfile_write("data/maps/alpha.map", desc), 0);
    ASSERT_EQ(mapfile_write_gam("data/maps/alpha.gam", {7, -8}), 0);
    ASSERT_EQ(map_load("alpha.map"), 0) << debug_captured();
    EXPECT_EQ(map_header.index, 0);
    EXPECT_EQ(map_get_global_var(1), -8);
    EXPECT_EQ(map_get_local_var(2), 3);
    EXPECT_EQ(map_squares[0][0], 0x00030004u);
    EXPECT_EQ(map_squares[1][5] & 0x0FFF0FFFu, 0x00010001u);  // never stored: no floor, no roof
    EXPECT_EQ(scr_list_count(kScriptTypeItem), 17);

    const std::vector<uint8_t> first = saved_bytes("COPY.MAP");
    // Emptied first, so that leaving it writes no working copy to prefer;
    // and known to the world map under the same index.
    map_new_map();
    ASSERT_TRUE(worldmap_fixture_load({{"copy", true, true, 3}, {"beta", false, false, 4}}));
    ASSERT_EQ(map_load("copy.map"), 0) << debug_captured();
    const std::vector<uint8_t> second = saved_bytes("COPY.MAP");
    for (size_t i = 0; i < first.size() && i < second.size(); ++i) {
        if (first[i] != second[i]) {
            ADD_FAILURE() << "first difference at " << i;
            break;
        }
    }
    EXPECT_EQ(first, second);
    // The second elevation stays flagged empty and stores no squares.
    EXPECT_EQ(first.size(), 236u + 2 * 4 + 3 * 4 + 2 * 40000 + (4 * 5 + (16 * 72 + 8) + (16 * 64 + 8) * 2) + 16);
    EXPECT_NE(map_header.flags & 4, 0);
}

// Random square words, half of them with the hidden-roof bit, in every mix
// of stored and empty elevations: each square read is the stored word with
// that bit cleared, each empty elevation holds the cleared squares. A file
// cut inside the squares leaves every elevation as the emptied map has it.
TEST_F(MapFileTest, SquaresComeInAsStoredWithTheirRoofsShown) {
    uint32_t seed = 41;
    auto next = [&]() { return seed = seed * 1103515245u + 12345u, seed; };
    for (int stored = 0; stored < 8; ++stored) {
        SCOPED_TRACE(stored);
        MapFileDesc desc = sample("ALPHA.MAP");
        desc.entering_elevation = 0;
        std::vector<uint32_t> words[3];
        for (int e = 0; e < 3; ++e) {
            desc.elevations[e].stored = (stored >> e & 1) != 0;
            desc.elevations[e].squares.clear();
            for (int i = 0; i < kSquareCount; ++i) {
                // Any floor and any roof flags; no roof index, so that no roof
                // is hidden over the player after the load.
                const uint32_t word =
                    (next() & 0xF0000000u) | ((next() >> 8) & 0xFFFFu) | 0x00010000u;
                words[e].push_back(word);
                desc.elevations[e].squares.emplace_back(i, word);
            }
        }
        ASSERT_EQ(mapfile_write("data/maps/alpha.map", desc), 0);
        // Emptied first, so that leaving the last one writes no working copy to prefer.
        map_new_map();
        ASSERT_EQ(map_load("alpha.map"), 0) << debug_captured();
        for (int e = 0; e < 3; ++e) {
            int wrong = 0;
            for (int i = 0; i < kSquareCount; ++i) {
                const uint32_t expected = desc.elevations[e].stored
                                              ? words[e][size_t(i)] & ~uint32_t{kSquareRoofHidden}
                                              : 0x00010001u;
                wrong += (desc.elevations[e].stored ? map_squares[e][i]
                                                    : map_squares[e][i] & 0x0FFF0FFFu) != expected;
            }
            EXPECT_EQ(wrong, 0) << "elevation " << e;
        }
    }
    MapFileDesc desc = sample("ALPHA.MAP");
    desc.elevations[1].stored = true;
    desc.elevations[2].fill = 0x10020001;
    const std::vector<uint8_t> whole = mapfile_bytes(desc);
    const size_t squares = 236 + 5 * 4;
    for (const size_t cut :
         {squares + 40000 * 2 + 6, squares + 40000 * 2 + 8, squares + 40000 * 3 - 1}) {
        SCOPED_TRACE(cut);
        write_host_file("data/maps/alpha.map",
                        std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
        map_new_map();
        check_refused("Error loading local vars");
        for (int e = 0; e < 3; ++e) {
            int wrong = 0;
            for (int i = 0; i < kSquareCount; ++i)
                wrong += (map_squares[e][i] & 0x0FFF0FFFu) != 0x00010001u;
            EXPECT_EQ(wrong, 0) << "elevation " << e;
        }
    }
}

TEST_F(MapFileTest, ASavedCopyIsPreferredOverTheMap) {
    MapFileDesc fresh = sample("ALPHA.MAP");
    ASSERT_EQ(mapfile_write("data/maps/alpha.map", fresh), 0);
    MapFileDesc saved = sample("ALPHA.SAV");
    saved.saved = 1;
    saved.map_vars = {70, 80};
    ASSERT_EQ(mapfile_write("data/maps/alpha.sav", saved), 0);
    ASSERT_EQ(map_load("alpha.map"), 0) << debug_captured();
    EXPECT_EQ(map_get_global_var(0), 70);
    EXPECT_NE(debug_captured().find("MAP: Loading SAVED map."), std::string::npos);
    EXPECT_STREQ(map_header.name, "ALPHA.MAP");
}

TEST_F(MapFileTest, ACutFileFailsWithItsSectionsTextAndLeavesAnEmptyMap) {
    const std::vector<uint8_t> whole = mapfile_bytes(sample("ALPHA.MAP"));
    const size_t vars = 236;
    const size_t squares = vars + 5 * 4;
    const size_t scripts = squares + 2 * 40000;
    const struct Case {
        size_t cut;
        const char* text;
    } cases[] = {
        {100, "Error reading header"},
        {vars + 4, "Error loading global vars"},
        {vars + 12, "Error loading local vars"},
        {squares + 40000 + 8, "Error loading local vars"},
        {scripts + 10, "Error reading scripts"},
        {whole.size() - 4, "Error reading objects"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(c.cut));
        write_host_file("data/maps/alpha.map", cut);
        check_refused(c.text);
    }
    // Variable counts far beyond the file are refused before they size
    // anything (the allocation would be refused only at a million words).
    for (int which : {7, 3}) {
        std::vector<uint8_t> big = hand_written_empty_map(20);
        const int32_t count = 1 << 19;
        for (int i = 0; i < 4; ++i) big[20 + 4 * which + i] = static_cast<uint8_t>(count >> (24 - 8 * i));
        write_host_file("data/maps/alpha.map", big);
        g_largest_request = 0;
        mem_set_funcs(largest_malloc, mem_default_realloc, mem_default_free);
        check_refused(which == 7 ? "Error loading global vars" : "Error loading local vars");
        mem_set_funcs(mem_default_malloc, mem_default_realloc, mem_default_free);
        EXPECT_LT(g_largest_request, 4u * count) << which;
    }
}

void MapFileTest::check_refused(const char* text) {
    SCOPED_TRACE(text);
    debug_captured().clear();
    EXPECT_EQ(map_load("alpha.map"), -1);
    EXPECT_NE(debug_captured().find(std::string(text) + " while loading map."), std::string::npos)
        << debug_captured();
    EXPECT_EQ(map_header.name[0], 0);
    EXPECT_EQ(map_global_vars_count, 0);
    EXPECT_EQ(scr_list_count(kScriptTypeItem), 0);
    EXPECT_EQ(scr_running(), 1);
    EXPECT_EQ(map_processing_paused(), 0);
}

TEST_F(MapFileTest, LeavingAMapWritesOrDeletesItsWorkingCopy) {
    ASSERT_EQ(mapfile_write("data/maps/alpha.map", sample("ALPHA.MAP")), 0);
    ASSERT_EQ(map_load("alpha.map"), 0);
    ASSERT_EQ(map_save_in_game(1), 0);
    EXPECT_EQ(map_header.name[0], 0);
    EXPECT_TRUE(host_file_exists("data/maps/ALPHA.SAV"));

    // A map whose state is not kept loses its copy when left.
    MapFileDesc beta = sample("BETA.MAP");
    beta.index = 1;
    ASSERT_EQ(mapfile_write("data/maps/beta.map", beta), 0);
    write_host_file("data/maps/BETA.SAV", std::string("old"));
    plat_test_fail_writes_after(0);  // it must not be written either
    ASSERT_EQ(map_load("beta.map"), 0) << debug_captured();
    EXPECT_EQ(map_save_in_game(1), 0);
    plat_test_fail_writes_after(-1);
    EXPECT_FALSE(host_file_exists("data/maps/BETA.SAV"));
}

TEST_F(MapFileTest, AFailedWriteKeepsThePreviousWorkingCopy) {
    ASSERT_EQ(mapfile_write("data/maps/alpha.map", sample("ALPHA.MAP")), 0);
    ASSERT_EQ(map_load("alpha.map"), 0);
    ASSERT_EQ(map_save_in_game(0), 0);
    const std::vector<uint8_t> before = read_host_file("data/maps/ALPHA.SAV");
    ASSERT_FALSE(before.empty());
    for (long budget : {0L, 100L, 236L + 30L, 50000L, static_cast<long>(before.size()) - 2}) {
        SCOPED_TRACE(budget);
        map_set_global_var(0, 1234);
        plat_test_fail_writes_after(budget);
        EXPECT_EQ(map_save_in_game(0), -1);
        plat_test_fail_writes_after(-1);
        EXPECT_STREQ(map_header.name, "ALPHA.MAP");
        EXPECT_EQ(read_host_file("data/maps/ALPHA.SAV"), before);
        EXPECT_FALSE(host_file_exists("data/maps/ALPHA.TMP"));
    }
    plat_test_fail_nth_rename(1);
    EXPECT_EQ(map_save_in_game(0), -1);
    EXPECT_EQ(read_host_file("data/maps/ALPHA.SAV"), before);
}

TEST_F(MapFileTest, AMapLoadsWhereverThePlayerStoodOnTheLastOne) {
    // The view goes to the entrance even when the player, not yet moved,
    // stands farther from it than the view may scroll from the player.
    const int limiting = tile_scroll_limiting_enabled();
    tile_enable_scroll_limiting();
    MapFileDesc alpha = sample("ALPHA.MAP");
    ASSERT_EQ(mapfile_write("data/maps/alpha.map", alpha), 0);
    MapFileDesc beta = sample("BETA.MAP");
    beta.index = 1;
    beta.entering_tile = 140 * 200 + 100;
    ASSERT_EQ(mapfile_write("data/maps/beta.map", beta), 0);
    for (const char* name : {"beta.map", "alpha.map"}) {
        ASSERT_NE(obj_dude, nullptr);
        ASSERT_EQ(obj_move_to_tile(obj_dude, 60 * 200 + 100, 0, nullptr), 0);
        ASSERT_EQ(map_load(name), 0) << name << debug_captured();
        EXPECT_EQ(obj_dude->tile, map_header.entering_tile) << name;
        EXPECT_EQ(tile_center(), map_header.entering_tile) << name;
    }
    // So does a new, empty map.
    ASSERT_EQ(obj_move_to_tile(obj_dude, 60 * 200 + 100, 0, nullptr), 0);
    map_new_map();
    EXPECT_EQ(tile_center(), 20100);
    if (limiting == 0) tile_disable_scroll_limiting(0);
}

// An entrance that names only some of its place (a town map's may give
// the elevation alone) takes the rest from the map's entering position.
TEST_F(MapFileTest, AnEntranceThatLeavesItsTileUnsetTakesTheMapsOwn) {
    MapFileDesc desc = sample("ALPHA.MAP");
    desc.elevations[1].stored = true;
    desc.entering_rotation = 3;
    ASSERT_EQ(mapfile_write("data/maps/alpha.map", desc), 0);
    map_set_entrance_override(1, -1, -1);
    ASSERT_EQ(map_load("alpha.map"), 0) << debug_captured();
    EXPECT_EQ(map_elevation, 1);
    EXPECT_EQ(obj_dude->tile, 20300);
    EXPECT_EQ(obj_dude->rotation, 3);
}

TEST_F(MapFileTest, TransitionsWithinTheMapDoNotReload) {
    MapFileDesc desc = sample("ALPHA.MAP");
    desc.elevations[1].stored = true;
    ASSERT_EQ(mapfile_write("data/maps/alpha.map", desc), 0);
    ASSERT_EQ(map_load("alpha.map"), 0);
    map_set_global_var(0, 555);
    MapTransition t = {0, 1, 20500, 2};
    t.map = 0;
    ASSERT_EQ(map_set_transition(&t), 0);
    EXPECT_EQ(map_pending_transition()->map, -2);
    EXPECT_EQ(map_process_transition(), 0);
    // The world map was asked for; this world has no art for its screen.
    EXPECT_NE(debug_captured().find("wmWorldMapLoop"), std::string::npos);
    EXPECT_EQ(map_pending_transition()->map, 0);

    t = {0, 1, 20500, 2};  // map index 0 is this map
    t.map = map_header.index;
    ASSERT_EQ(map_header.index, 0);
    // Index 0 means "none" to the queue, so ask through the index of alpha.
    ASSERT_TRUE(worldmap_fixture_load({{"zero", true, false, 1}, {"alpha", true, true, 3}, {"beta", false, false, 4}}));
    map_header.index = 1;
    t.map = 1;
    ASSERT_EQ(map_set_transition(&t), 0);
    EXPECT_EQ(map_process_transition(), 0);
    EXPECT_EQ(map_get_global_var(0), 555);  // not reloaded
    EXPECT_EQ(map_elevation, 1);
    EXPECT_EQ(map_set_transition(nullptr), -1);
}

// A map that cannot be read is never played: the player is told, and the
// party goes back to the map it left, where it stood, with what it changed
// there.
TEST_F(MapFileTest, AMapThatCannotBeReadSendsThePartyBackWhereItStood) {
    // This world has no art for the game's boxes: the host's box tells.
    plat_test_capture_message_boxes(1);
    ASSERT_TRUE(worldmap_fixture_load({{"zero", true, false, 1}, {"alpha", true, true, 3}, {"beta", false, false, 4}}));
    ASSERT_EQ(mapfile_write("data/maps/alpha.map", sample("ALPHA.MAP")), 0);
    const std::vector<uint8_t> beta = mapfile_bytes(sample("BETA.MAP"));
    const struct Case {
        const char* what;
        size_t length;  // of the good map's bytes the file keeps; 0: no file
    } cases[] = {{"missing", 0}, {"cut in its header", 100}, {"cut in its objects", beta.size() - 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(map_load("alpha.map"), 0) << debug_captured();
        map_set_global_var(0, 555);
        ASSERT_EQ(obj_move_to_tile(obj_dude, 20502, 0, nullptr), 0);
        obj_set_rotation(obj_dude, 4, nullptr);
        std::remove("data/maps/beta.map");
        if (c.length > 0) write_host_file("data/maps/beta.map", std::vector<uint8_t>(beta.begin(), beta.begin() + c.length));
        const int boxes = plat_test_message_box_count();
        const MapTransition t = {2, 0, 20100, 1};
        ASSERT_EQ(map_set_transition(&t), 0);
        EXPECT_EQ(map_process_transition(), 0);
        ASSERT_EQ(plat_test_message_box_count(), boxes + 1) << debug_captured();
        EXPECT_STREQ(plat_test_message_box_text(boxes), "The map could not be loaded.");
        EXPECT_STREQ(map_header.name, "ALPHA.MAP");
        EXPECT_EQ(map_get_global_var(0), 555) << "loaded from the copy left behind";
        EXPECT_EQ(obj_dude->tile, 20502);
        EXPECT_EQ(obj_dude->elevation, 0);
        EXPECT_EQ(obj_dude->rotation, 4);
        EXPECT_EQ(map_pending_transition()->map, 0);
        EXPECT_EQ(game_loop_exit, 0);
    }
    // With the map left unreadable as well (its state not kept, so read
    // afresh), there is nowhere to go back to but the main menu.
    ASSERT_EQ(mapfile_write("data/maps/beta.map", sample("BETA.MAP")), 0);
    ASSERT_EQ(map_load("beta.map"), 0) << debug_captured();
    write_host_file("data/maps/beta.map", std::string("damaged"));
    write_host_file("data/maps/alpha.map", std::string("damaged"));
    std::remove("data/maps/ALPHA.SAV");
    const int boxes = plat_test_message_box_count();
    const MapTransition t = {1, 0, 20100, 1};
    ASSERT_EQ(map_set_transition(&t), 0);
    EXPECT_EQ(map_process_transition(), 0);
    EXPECT_EQ(plat_test_message_box_count(), boxes + 1) << "told once";
    EXPECT_EQ(game_loop_exit, 2);
    EXPECT_EQ(map_header.name[0], 0);
    game_loop_exit = 0;
    plat_test_capture_message_boxes(0);
}

TEST_F(MapFileTest, LocalVariablesGrowAndRefuseBadCounts) {
    ASSERT_EQ(map_alloc_local_vars(5), 0);
    map_set_local_var(4, 9);
    EXPECT_EQ(map_alloc_local_vars(3), 5);
    EXPECT_EQ(map_local_vars_count, 8);
    EXPECT_EQ(map_get_local_var(4), 9);
    EXPECT_EQ(map_get_local_var(7), 0);
    EXPECT_EQ(map_alloc_local_vars(-1), -1);
    EXPECT_EQ(map_alloc_local_vars(0x7FFFFFFF), -1);
    EXPECT_EQ(map_local_vars_count, 8);
    EXPECT_EQ(map_get_local_var(8), 0);
    EXPECT_NE(debug_captured().find("ERROR: attempt to reference local var out of range: 8"), std::string::npos);
    EXPECT_EQ(map_set_global_var(0, 1), -1);
}

// A map written by the text writer, with its .GAM beside it, loads with its
// squares, scripts and objects (a chest holding stacks on elevation 0, a
// battery alone on elevation 2); saving it, loading the copy and saving
// again gives the same bytes.
TEST_F(MapFileTest, AMapFromItsTextFormLoadsWithObjectsAndRoundTrips) {
    add_item_proto(0x00000001, kItemTypeContainer);
    add_item_proto(0x00000004, kItemTypeMisc, 5);

    const char* text =
        "# a small temple\n"
        "name ALPHA.MAP\n"
        "entering_tile 20300\n"
        "entering_rotation 2\n"
        "map_vars 4 5 6\n"
        "local_vars 9\n"
        "elevation 0 0x00010002\n"
        "square 0 77 0x00030004\n"
        "elevation 2\n"
        "script 1 0x01000005 place 20300 radius 2 script_index 3\n"
        "script 2 0x02000001 place 1000 local_var_base 0 local_var_count 1\n"
        "object 0 id 101 pid 0x00000001 fid 0x00000000 tile 20102\n"
        "item 3 id 102 pid 0x00000004 fid 0x00000000 kind one_word words 5\n"
        "item 1 id 103 pid 0x00000004 fid 0x00000000 kind one_word words 2\n"
        "object 2 id 104 pid 0x00000004 fid 0x00000000 tile 20500 kind one_word words 7\n"
        "gam\n";
    MapFileDesc desc;
    std::string error;
    ASSERT_TRUE(mapfile_parse(text, &desc, &error)) << error;
    ASSERT_EQ(mapfile_write_all("data/maps/alpha.map", desc, &error), 0) << error;

    // The .GAM reads back through the game's own variable-file reader.
    int count = 0;
    int32_t* values = nullptr;
    ASSERT_EQ(game_load_vars_file("maps\\ALPHA.GAM", "MAP_GLOBAL_VARS:", &count, &values), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<int32_t>(values, values + count), (std::vector<int32_t>{4, 5, 6}));
    internal_free(values);

    ASSERT_EQ(map_load("alpha.map"), 0) << debug_captured();
    EXPECT_EQ(map_get_global_var(2), 6);
    EXPECT_EQ(map_get_local_var(0), 9);
    EXPECT_EQ(map_squares[0][77], 0x00030004u);
    EXPECT_EQ(map_squares[0][78], 0x00010002u);
    EXPECT_EQ(map_elevation_is_empty(1), 1);
    EXPECT_EQ(scr_list_count(kScriptTypeSpatial), 1);
    EXPECT_EQ(scr_list_count(kScriptTypeTime), 1);

    auto saved_at = [](int elevation, int tile) -> Object* {
        for (Object* o = obj_find_first_at_tile(elevation, tile); o != nullptr; o = obj_find_next_at_tile()) {
            if ((o->flags & kObjectNoSave) == 0) return o;
        }
        return nullptr;
    };
    Object* box = saved_at(0, 20102);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->id, 101);
    ASSERT_EQ(box->inventory.count, 2);
    EXPECT_EQ(box->inventory.items[0].quantity, 3);
    EXPECT_EQ(box->inventory.items[0].item->data.item.misc.charges, 5);
    EXPECT_EQ(box->inventory.items[1].item->id, 103);
    Object* alone = saved_at(2, 20500);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->id, 104);
    EXPECT_EQ(alone->data.item.misc.charges, 5);  // a fresh map's items take their prototype's charges

    const std::vector<uint8_t> first = saved_bytes("COPY.MAP");
    map_new_map();
    ASSERT_TRUE(worldmap_fixture_load({{"copy", true, true, 3}, {"beta", false, false, 4}}));
    ASSERT_EQ(map_load("copy.map"), 0) << debug_captured();
    EXPECT_EQ(saved_bytes("COPY.MAP"), first);
}

// What the player carries onto a map keeps out of the ids the map's stored
// objects hold, at any depth on either side: the carried objects take new
// ids, the map's keep theirs, since what was stored with them names them.
TEST_F(MapFileTest, ObjectsCarriedOntoAMapGiveWayToTheIdsItsObjectsHold) {
    add_item_proto(0x00000001, kItemTypeContainer);
    add_item_proto(0x00000004, kItemTypeMisc);
    const char* text =
        "name ALPHA.MAP\n"
        "elevation 0 0x00010002\n"
        "object 0 id 1 pid 0x00000001 fid 0x00000000 tile 20102\n"
        "item 1 id 2 pid 0x00000004 fid 0x00000000 kind one_word words 0\n"
        "object 0 id 3 pid 0x00000004 fid 0x00000000 tile 20104 kind one_word words 0\n";
    MapFileDesc desc;
    std::string error;
    ASSERT_TRUE(mapfile_parse(text, &desc, &error)) << error;
    ASSERT_EQ(mapfile_write("data/maps/alpha.map", desc, &error), 0) << error;

    auto carry = [](Object* holder, int32_t pid, int id) {
        Object* item = nullptr;
        EXPECT_EQ(obj_create(&item, kWorldFidItem, pid), 0);
        EXPECT_EQ(obj_unlink_from_tile(item, nullptr), 0);
        EXPECT_EQ(item_add(holder, item, 1), 0);
        item->id = id;
        return obj_handle(item);
    };
    const ObjectHandle carried_bag = carry(obj_dude, 0x00000001, 3);
    const ObjectHandle carried_stone = carry(obj_from_handle(carried_bag), 0x00000004, 2);
    const ObjectHandle apart = carry(obj_dude, 0x00000004, 900);
    ASSERT_EQ(map_load("alpha.map"), 0) << debug_captured();

    std::vector<const Object*> all;
    std::function<void(const Object*)> gather = [&](const Object* obj) {
        all.push_back(obj);
        for (int i = 0; i < obj->inventory.count; ++i) gather(obj->inventory.items[i].item);
    };
    for (Object* o = obj_find_first(); o != nullptr; o = obj_find_next()) gather(o);
    std::vector<int32_t> ids;
    for (const Object* o : all) ids.push_back(o->id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "an id is held twice";
    Object* map_bag = obj_find_first_at_tile(0, 20102);
    ASSERT_NE(map_bag, nullptr);
    EXPECT_EQ(map_bag->id, 1);
    ASSERT_EQ(map_bag->inventory.count, 1);
    EXPECT_EQ(map_bag->inventory.items[0].item->id, 2);
    EXPECT_EQ(obj_find_first_at_tile(0, 20104)->id, 3);
    for (ObjectHandle h : {carried_bag, carried_stone}) {
        ASSERT_NE(obj_from_handle(h), nullptr);
        EXPECT_GT(obj_from_handle(h)->id, 3);
    }
    EXPECT_EQ(obj_from_handle(apart)->id, 900) << "an id no stored object holds stays";
    obj_free_inventory(&obj_dude->inventory);
}

// Remains art with a frame for every pose a body may leave.
class MapAgingTest : public MapFileTest {
 protected:
    std::vector<WorldArt> extra_art() const override {
        FrmDesc remains;
        remains.rotations[0].assign(10, frmfile_solid_frame(4, 2, 81));
        return {{kArtTypeMisc, "remains.frm", remains}};
    }
};

// A saved map left some hours ago: its living critters heal for the hours,
// dead bodies give way to remains after more than 144 hours and blood pools
// go too after more than 336; locks unjam after a day.
TEST_F(MapAgingTest, SavedMapsAgeByTheHoursSinceTheyWereLeft) {
    constexpr int32_t kPidRemains = 0x05000004;
    constexpr int32_t kPidPool = 0x05000005;
    constexpr int32_t kPidDoor = 0x02000007;
    constexpr uint32_t kJammed = 0x4000000;
    Proto door_proto = proto_fixture_record(kPidDoor, kWorldFidScenery);
    door_proto.scenery.type = kSceneryTypeDoor;
    proto_fixture_add(door_proto);
    add_guard_proto();
    proto_fixture_add(proto_fixture_record(kPidRemains, world_fid(kArtTypeMisc, "remains.frm")));
    proto_fixture_add(proto_fixture_record(kPidPool, kWorldFidMarker));
    constexpr uint32_t kLeft = 1000;
    constexpr uint32_t kHour = 36000;

    MapObjectDesc pool;
    pool.id = 303;
    pool.tile = 20106;
    pool.pid = kPidPool;
    pool.fid = 0x0500000B;
    pool.kind = kMapObjectPlain;  // of the misc objects only exit grids carry words
    MapObjectDesc door;
    door.id = 304;
    door.tile = 20108;
    door.pid = kPidDoor;
    door.fid = kWorldFidScenery;
    door.kind = kMapObjectOneWord;  // its state word: jammed
    door.words = {static_cast<int32_t>(kJammed)};

    const struct Case {
        uint32_t hours;
        bool ages;  // the world map lets this map's bodies age
        bool healed, remains, pool_gone, unjammed;
    } cases[] = {
        {0, true, false, false, false, false},   {1, true, true, false, false, false},
        {23, true, true, false, false, false},   {24, true, true, false, false, true},
        {144, true, true, false, false, true},   {145, true, true, true, false, true},
        {336, true, true, true, false, true},    {337, true, true, true, true, true},
        {400, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hours);
        map_new_map();
        ASSERT_TRUE(worldmap_fixture_load({{"alpha", true, c.ages, 3}, {"beta", false, false, 4}}));
        MapFileDesc desc = sample("ALPHA.SAV");
        desc.saved = 1;
        desc.last_visit_time = kLeft;
        desc.elevation_objects[0] = {guard(301, 20102, 12), guard(302, 20104, 0), pool, door};
        ASSERT_EQ(mapfile_write("data/maps/alpha.sav", desc), 0);
        ASSERT_EQ(mapfile_write("data/maps/alpha.map", sample("ALPHA.MAP")), 0);
        game_clock_set_ticks(kLeft + c.hours * kHour + kHour / 2);

        ASSERT_EQ(map_load("alpha.map"), 0) << debug_captured();
        Object* living = nullptr;
        Object* body = nullptr;
        Object* remains = nullptr;
        Object* blood = nullptr;
        Object* jammed = nullptr;
        for (Object* o = obj_find_first(); o != nullptr; o = obj_find_next()) {
            if (o->id == 301) living = o;
            if (o->id == 302) body = o;
            if (o->id == 303) blood = o;
            if (o->id == 304) jammed = o;
            if (o->pid == kPidRemains) remains = o;
        }
        ASSERT_NE(living, nullptr) << debug_captured();
        // 14 hit points for every three hours away, up to the maximum.
        const int healed_hp = std::min(12 + static_cast<int>(c.hours) / 3 * 14, 100);
        EXPECT_EQ(living->data.critter.hp, c.healed ? healed_hp : 12);
        EXPECT_EQ(living->data.critter.combat.combat_flags, c.healed ? 0x1u : 0x5u);
        EXPECT_EQ(body == nullptr, c.remains);
        EXPECT_EQ(remains != nullptr, c.remains);
        if (remains != nullptr) {
            EXPECT_EQ(remains->tile, 20104);
            EXPECT_GE(remains->frame, 3);  // a single-hex body of an ordinary kill
            EXPECT_LE(remains->frame, 6);
        }
        EXPECT_EQ(blood == nullptr, c.pool_gone);
        ASSERT_NE(jammed, nullptr);
        EXPECT_EQ(obj_test_jammed(jammed), c.unjammed ? 0 : 1);
    }
}

// A body that cannot give way to remains (no prototype for them) stays as
// it lay: the saved copy is kept, and its living critters still heal, rather
// than the map being loaded as it first was, which would undo all the player
// did there.
TEST_F(MapFileTest, ASavedCopyWhoseBodiesCannotTurnToRemainsIsKept) {
    add_guard_proto();
    map_new_map();
    ASSERT_TRUE(worldmap_fixture_load({{"alpha", true, true, 3}, {"beta", false, false, 4}}));
    MapFileDesc desc = sample("ALPHA.SAV");
    desc.saved = 1;
    desc.last_visit_time = 1000;
    desc.elevation_objects[0] = {guard(301, 20102, 12), guard(302, 20104, 0)};
    ASSERT_EQ(mapfile_write("data/maps/alpha.sav", desc), 0);
    ASSERT_EQ(mapfile_write("data/maps/alpha.map", sample("ALPHA.MAP")), 0);
    game_clock_set_ticks(1000 + 200 * 36000);

    ASSERT_EQ(map_load("alpha.map"), 0) << debug_captured();
    Object* living = nullptr;
    Object* body = nullptr;
    for (Object* o = obj_find_first(); o != nullptr; o = obj_find_next()) {
        if (o->id == 301) living = o;
        if (o->id == 302) body = o;
    }
    ASSERT_NE(living, nullptr) << "the saved copy was given up";
    EXPECT_EQ(living->data.critter.hp, 100);
    EXPECT_NE(body, nullptr);
    EXPECT_NE(debug_captured().find("Critter aging failed on map load!"), std::string::npos);
}

}  // namespace
