/*
 * Exercises the world map code from its text tables to its saved state: parsing, queries, travel,
 * random encounters, placing critters, saving and loading. A test builds a small world in memory,
 * writes it out as data files with the wmf_ helpers, lets wmConfigInit() read them back, and then
 * checks the shared globals wm_tables and wm_state. The fixtures build on each other: one catches
 * fatal texts, the next ones add a fresh travel state, a running game world with a test clock,
 * critter prototypes, or hand-built save blocks. Chance is removed by forcing draws before a call,
 * in the order the code takes them. The globals outlive a single test, so whatever a test swaps or
 * forces has to be put back.
 */
#include "game/worldmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/config.h"
#include "game/combat.h"
#include "game/gconfig.h"
#include "game/item.h"
#include "game/map.h"
#include "game/message.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/roll.h"
#include "game/scripts.h"
#include "game/scripts_internal.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/tile.h"
#include "game/worldmap_internal.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "plib/input.h"
#include "plib/xfile.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/test_util.h"
#include "tests/support/world_fixture.h"
#include "tools/lib/worldmapfile.h"

namespace {

// Filled by take_fatal() in place of the fatal box. SetUp empties it, and tests that start up more
// than once empty it again, so that a size of 1 proves a single failure from the last start-up.
std::vector<std::string> g_fatal;
void take_fatal(const char* text) { g_fatal.push_back(text); }

// A world of two terrains over 2 x 2 tiles, areas 0-2 shown, one table with
// a limited entry and an unlimited one, and a type of wanderers.
WmfWorld small_world() {
    // Tests address maps, areas, terrains and entries by index, so the order in which they are
    // added here is part of the contract: reordering breaks the expectations below.
    WmfWorld w;
    auto map = [](const char* name, const char* saved) {
        WmfMap m;
        m.lookup_name = name;
        m.map_name = name;
        m.saved = saved;
        return m;
    };
    // The indexes are desert 0, town 1 and cave 2. No area has an entrance to desert, which makes
    // it the map without an area in the query tests.
    w.maps = {map("desert", "no"), map("town", "yes"), map("cave", "yes")};
    // One answer per elevation. The refusal on elevation 1 clears bit 4 of the map's flags.
    w.maps[1].can_rest_here = {"yes", "no", "yes"};
    w.maps[1].ambient = {{"brdchirp", 10}, {"wind", 30}};
    w.areas.resize(3);
    for (int a = 0; a < 3; ++a) {
        w.areas[static_cast<size_t>(a)].name = "Area" + std::to_string(a);
        w.areas[static_cast<size_t>(a)].shown = true;
        // The areas stand at x 100, 300 and 500, inside the world of 700 x 600 pixels.
        w.areas[static_cast<size_t>(a)].x = 100 + 200 * a;
        w.areas[static_cast<size_t>(a)].y = 100;
    }
    // Both entrances lead to town, on elevations 0 and 1, so a search by map alone finds entrance
    // 0 and a search with elevation 1 finds entrance 1.
    w.areas[1].entrances = {{true, 10, 10, "town", 0, 100, 1}, {false, 20, 20, "town", 1, 200, 2}};
    // Elevation -1 makes this entrance match whichever elevation is asked for.
    w.areas[2].entrances = {{true, 10, 10, "cave", -1, 300, 3}};
    // The lock makes a plain change of the area's start state fail; only the tests' call with a
    // last argument of 1 gets through.
    w.areas[2].lock_state = "on";
    // The plain has difficulty 1 and one random map, desert. The hills have difficulty 3 and no
    // map of their own.
    w.terrains = {{"plain", 1, {"desert"}}, {"hills", 3, {}}};
    WmfTable table;
    table.lookup_name = "plains";
    WmfEntry once;
    once.chance = 10;
    // A counter of 1 lets the entry be chosen once. It is also the one counter that this world's
    // save block carries, as the entry below has no limit.
    once.counter = 1;
    once.groups = "(2-3) wanderers nothing";
    WmfEntry always;
    always.chance = 20;
    always.groups = "wanderers nothing";
    table.entries = {once, always};
    w.tables = {table};
    WmfType type;
    type.name = "wanderers";
    type.position = "huddle, spacing:2";
    // 16777217 is 0x01000001, the number that WorldmapSetup calls kWanderer.
    type.rows = {"pid:16777217"};
    w.types = {type};
    w.tiles_per_row = 2;
    // The three frequencies belong to morning, afternoon and night, so an encounter at noon uses
    // the second "common" and one at 23:00 uses "rare".
    const WmfSubtile plain{"plain", "no_fill", "common", "common", "rare", "plains"};
    // Four tiles at two per row give a 2 x 2 grid. A tile is 350 x 300 pixels, which makes the
    // world 700 x 600.
    for (int t = 0; t < 4; ++t) w.tiles.push_back(wmf_tile(t, plain));
    w.tiles[1].subtiles[0][0].terrain = "hills";
    return w;
}

void write_text(const std::string& name, const std::string& text) {
    // The directory has to exist before the file is written; tests use this to replace one table
    // after load() has written the whole set.
    make_host_dirs("data");
    write_host_file("data/" + name, text);
}

// Base fixture: catches fatal texts and the debug log, and starts the module from a world written
// to disk. It clears the tables after each test, since wm_tables is global.
class WorldmapTables : public testing::Test {
 protected:
    void SetUp() override {
        g_fatal.clear();
        // Must be in place before the first wmConfigInit(), or a failing start-up would not reach
        // g_fatal.
        wmSetFatalHook(take_fatal);
        debug_capture_start();
    }
    void TearDown() override {
        wmWorldMapExit();
        wmSetFatalHook(nullptr);
    }
    // Writes the world's files and runs the start-up on them. False means either step failed, but
    // a failed write also fails the test, so a test that expects false really sees the start-up
    // refuse the data.
    static bool load(const WmfWorld& world) {
        std::string error;
        if (!wmf_write(".", world, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return wmConfigInit() == 0;
    }
};

// ---- Tables

TEST_F(WorldmapTables, MapSectionsTakeTheirDefaultsFlagWordsAndAtMostSixAmbientSounds) {
    WmfWorld w = small_world();
    // The cave has no sounds of its own, so snd0 to snd5 fill its six places and the seventh,
    // snd6, is the one named in the log.
    for (int i = 0; i < 7; ++i) w.maps[2].ambient.push_back({"snd" + std::to_string(i), 1});
    ASSERT_TRUE(load(w)) << debug_captured();
    ASSERT_EQ(wmMapCount(), 3);
    // Six flag bits are set by default, 63 in all; the desert differs only by its "saved" of no.
    EXPECT_EQ(wm_tables.maps[0].flags, 63 & ~kWmMapSaved);
    EXPECT_EQ(wm_tables.maps[1].flags, 63 & ~(1 << 4));
    EXPECT_EQ(wm_tables.maps[2].ambient_count, 6);
    EXPECT_NE(debug_captured().find("Too many!  Str: snd6"), std::string::npos);
    // "town.MAP" needs nine bytes with its terminator. Sixteen hold it, while the size of 6 passed
    // below does not and must give -1 instead of a cut name.
    char name[16];
    EXPECT_EQ(wmMapFileName(1, name, sizeof name), 0);
    EXPECT_STREQ(name, "town.MAP");
    // Index 3 is one past the last map. Besides the -1, the buffer is emptied, so the earlier name
    // cannot be taken for the answer.
    EXPECT_EQ(wmMapFileName(3, name, sizeof name), -1);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(wmMapFileName(1, name, 6), -1) << "a name that does not fit";

    // A section without map_name fails the start-up with the box.
    write_text("maps.txt", "[Map 000]\nlookup_name=lost\n");
    EXPECT_EQ(wmConfigInit(), -1);
    ASSERT_EQ(g_fatal.size(), 1u);
    EXPECT_EQ(g_fatal[0], "\nwmConfigInit::Error loading maps!\n(data\\maps.txt)");
}

// A missing map table does not stop the start-up, unlike a missing city.txt or worldmap.txt. Names
// that refer to maps then resolve to -1, and the terrain ends up with no random maps.
TEST_F(WorldmapTables, WithoutAMapTableEveryMapNameIsUnknown) {
    ASSERT_TRUE(load(small_world()));
    ASSERT_EQ(std::remove("data/maps.txt"), 0);
    // Starts the log afresh, so that the line searched for below comes from the second start-up.
    debug_capture_start();
    ASSERT_EQ(wmConfigInit(), 0);
    EXPECT_EQ(wmMapCount(), 0);
    EXPECT_EQ(wm_tables.areas[1].entrances[0].map, -1);
    EXPECT_EQ(wm_tables.terrains[0].map_count, 0);
    EXPECT_NE(debug_captured().find("\nWorldMap Error: Couldn't find match for Map Index!"), std::string::npos);
    // The 7 is a value the call cannot leave by chance: finding -1 afterwards proves that the
    // output was written. Entrances now hold -1 as their map, so a bare comparison would wrongly
    // find an area for map -1.
    int area = 7;
    EXPECT_EQ(wmFindAreaOfMap(-1, &area), -1) << "the stored -1 names no map";
    EXPECT_EQ(area, -1);
}

// A map index the map list does not hold loads nothing, and the player is
// told once.
TEST_F(WorldmapTables, AMapIndexTheListDoesNotHoldIsSaidOnce) {
    // The world has maps 0 to 2, so 149 is far outside. Two identical requests must both fail, yet
    // leave one line between them.
    ASSERT_TRUE(load(small_world()));
    said_capture_start();
    EXPECT_EQ(map_load_by_index(149), -1);
    EXPECT_EQ(map_load_by_index(149), -1);
    EXPECT_EQ(said_captured(), (std::vector<std::string>{"Map 149 was asked for, which the map list data\\maps.txt does not "
                                                         "hold: no map is loaded.\n"}));
}

// Tries one area too few and one too many. Both must end in the same fatal text, since the area
// array and the save block are laid out for forty-nine.
TEST_F(WorldmapTables, TheCityTableHoldsExactlyFortyNineAreas) {
    for (int count : {48, 50}) {
        SCOPED_TRACE(count);
        WmfWorld w = small_world();
        w.areas.resize(static_cast<size_t>(count));
        for (size_t a = 3; a < w.areas.size(); ++a) w.areas[a].name = "x";
        std::string text;
        ASSERT_TRUE(wmf_city_text(w, &text, nullptr));
        // The writer fills a short list up to forty-nine areas, which is why small_world() loads
        // with three. For forty-eight the last section has to be cut from the text, leaving areas
        // 0 to 47.
        if (count == 48) text = text.substr(0, text.find("[Area 48]"));
        g_fatal.clear();
        // Loading a good world first puts the other tables in place; overwriting city.txt
        // afterwards makes it the sole cause of the failure.
        ASSERT_TRUE(load(small_world()));
        write_text("city.txt", text);
        EXPECT_EQ(wmConfigInit(), -1);
        ASSERT_FALSE(g_fatal.empty());
        EXPECT_EQ(g_fatal.back(), "\nwmAreaInit::Error loading Cities!\n(data\\city.txt)");
    }
    // A row width of 0 would divide by zero: it is the tile data's error.
    WmfWorld w = small_world();
    w.tiles_per_row = 0;
    g_fatal.clear();
    std::string error;
    // Written and started up in two steps instead of through load(), so that the write is asserted
    // to succeed and the failure can come only from wmConfigInit().
    ASSERT_TRUE(wmf_write(".", w, &error));
    EXPECT_EQ(wmConfigInit(), -1);
    ASSERT_EQ(g_fatal.size(), 1u);
    EXPECT_EQ(g_fatal[0], "\nwmConfigInit::Error loading tile data!\n(data\\worldmap.txt)");
}

// A table that is not there at all keeps its error's text and says beside
// it which file is missing.
TEST_F(WorldmapTables, AMissingTableIsNamedBesideItsError) {
    struct Case {
        const char* file;
        const char* said;
    };
    const Case cases[] = {
        {"city.txt", "\nwmAreaInit::Error loading Cities!\n(data\\city.txt is missing or cannot be read)"},
        {"worldmap.txt", "\nwmConfigInit::Error loading tile data!\n(data\\worldmap.txt is missing or cannot be read)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Also puts back the file that the previous round removed, so that one table at a time is
        // missing.
        ASSERT_TRUE(load(small_world()));
        ASSERT_EQ(std::remove(("data/" + std::string(c.file)).c_str()), 0);
        g_fatal.clear();
        EXPECT_EQ(wmConfigInit(), -1);
        ASSERT_EQ(g_fatal.size(), 1u);
        EXPECT_EQ(g_fatal[0], c.said);
    }
}

// The bounds include 0 and exclude the width and height. Each failing case breaks one side while
// the other coordinate stays valid, so a missing check on that side shows by itself.
TEST_F(WorldmapTables, AnAreaOutsideTheWorldFailsTheStartUp) {
    // The world is 700 x 600 pixels: its last pixel still takes an area.
    struct Case {
        int x, y;
        bool loads;
    };
    const Case cases[] = {{699, 599, true}, {700, 100, false}, {100, 600, false}, {-1, 100, false}, {100, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        WmfWorld w = small_world();
        w.areas[2].x = c.x;
        w.areas[2].y = c.y;
        g_fatal.clear();
        debug_capture_start();
        EXPECT_EQ(load(w), c.loads);
        if (c.loads) {
            EXPECT_TRUE(g_fatal.empty());
        } else {
            ASSERT_EQ(g_fatal.size(), 1u);
            EXPECT_EQ(g_fatal[0], "\nwmConfigInit::Error loading areas!\n(data\\city.txt)");
            // The fatal text names only the file; the log must add which area is wrong and where
            // it stands.
            EXPECT_NE(debug_captured().find("area 2 at " + std::to_string(c.x) + ", " + std::to_string(c.y)),
                      std::string::npos);
        }
    }
}

TEST_F(WorldmapTables, EncounterEntriesParseTheirTokensWithoutRegardToCase) {
    ASSERT_TRUE(load(small_world()));
    // The example entry, written by hand, in capitals where a writer may use them.
    std::string text;
    ASSERT_TRUE(wmf_worldmap_text(small_world(), &text, nullptr));
    // Traced through the parser: the first line gives chance 10, counter 2, scenery 1, a group of
    // 2 to 4 wanderers with action 1 (ambush), a second group for the player, and two conditions
    // joined by "or". The mixed capitals are the point of the test.
    const std::string entry =
        "enc_02=Chance:10, Counter:2, ENC:(2-4) wanderers AMBUSH player, Scenery:Light, IF(RAND(20)) OR "
        "if(global(7) == 3)\n"
        "enc_03=chance:5, enc:ghosts nothing\n";
    // Inserting before the first type section appends the lines to the table "plains" above it,
    // after its entries 0 and 1, so they become entries 2 and 3.
    text.insert(text.find("[Encounter: wanderers]"), entry);
    // The section exists but has a position and no row, so looking up "ghosts" must fail just as
    // for a name that is nowhere.
    text += "\n[Encounter: ghosts]\nposition=huddle\n";
    write_text("worldmap.txt", text);
    ASSERT_EQ(wmConfigInit(), 0) << debug_captured();
    const WmEncounterTable& table = wm_tables.tables[0];
    ASSERT_EQ(table.entry_count, 4);
    const WmEncounterEntry& e = table.entries[2];
    EXPECT_EQ(e.chance, 10);
    EXPECT_EQ(e.counter, 2);
    EXPECT_EQ(e.scenery, 1);
    ASSERT_EQ(e.group_count, 2);
    EXPECT_EQ(e.groups[0].min, 2);
    EXPECT_EQ(e.groups[0].max, 4);
    EXPECT_EQ(e.groups[0].type, 0);
    EXPECT_EQ(e.groups[0].action, 1);
    // The player is stored as a group of type -1, apart from the types that index wm_tables.types.
    EXPECT_EQ(e.groups[1].type, -1);
    EXPECT_EQ(e.groups[1].action, 0);
    ASSERT_EQ(e.conditions.count, 2);
    EXPECT_EQ(e.conditions.conditions[0].kind, kWmCondRand);
    EXPECT_EQ(e.conditions.conditions[0].param, 20);
    // Joiner 2 is "or" and joiner 1 is "and"; joiner i stands between condition i and condition i
    // + 1.
    EXPECT_EQ(e.conditions.joiners[0], 2);
    EXPECT_EQ(e.conditions.conditions[1].kind, kWmCondGlobal);
    EXPECT_EQ(e.conditions.conditions[1].param, 7);
    EXPECT_EQ(e.conditions.conditions[1].op, 1);
    EXPECT_EQ(e.conditions.conditions[1].value, 3);
    // A type whose section has no first row is unknown: its entry stops.
    EXPECT_EQ(table.entries[3].group_count, 0);
    EXPECT_NE(debug_captured().find("Couldn't find match for string: ghosts!"), std::string::npos);
}

TEST_F(WorldmapTables, RecordsBeyondTheirLimitsAreRefusedWithOneLine) {
    WmfWorld w = small_world();
    // Eight groups against a limit of six, and four conditions against a limit of three. The
    // surplus is dropped and the start-up still succeeds.
    w.tables[0].entries[1].groups = "a nothing a nothing a nothing a nothing a nothing a nothing a nothing a nothing";
    w.tables[0].entries[1].conditions = "if(rand(1)) and if(rand(2)) and if(rand(3)) and if(rand(4))";
    WmfType a;
    a.name = "a";
    // Twelve rows of twelve items against limits of ten. The items are numbered 0 to 11, so a kept
    // item 9 with pid 9 shows that the first ten stay, in order.
    for (int r = 0; r < 12; ++r) {
        std::string row = "pid:5";
        for (int i = 0; i < 12; ++i) row += ", item:" + std::to_string(i);
        a.rows.push_back(row);
    }
    w.types.push_back(a);
    ASSERT_TRUE(load(w)) << debug_captured();
    const WmEncounterEntry& e = wm_tables.tables[0].entries[1];
    EXPECT_EQ(e.group_count, 6);
    EXPECT_EQ(e.conditions.count, 3);
    ASSERT_EQ(wm_tables.types.size(), 2u);
    EXPECT_EQ(wm_tables.types[1].row_count, 10);
    EXPECT_EQ(wm_tables.types[1].rows[0].item_count, 10);
    EXPECT_EQ(wm_tables.types[1].rows[0].items[9].pid, 9);
    const std::string& log = debug_captured();
    for (const char* line : {"more than 6 groups", "more than 3 conditions", "more than 10 rows",
                             "more than 10 items"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    // Forty-one entries end the start-up.
    w = small_world();
    // Too many entries are not trimmed like the surplus above: they make the whole start-up fail.
    for (int i = 0; i < 40; ++i) w.tables[0].entries.push_back(w.tables[0].entries[1]);
    g_fatal.clear();
    EXPECT_FALSE(load(w));
    ASSERT_EQ(g_fatal.size(), 1u);
    EXPECT_EQ(g_fatal[0], "\nwmConfigInit::Error: Encounter Table: Too many table indexes!!\n(data\\worldmap.txt)");
}

TEST_F(WorldmapTables, ConditionListsJoinTheirClausesAsWritten) {
    ASSERT_TRUE(load(small_world()));
    std::vector<int32_t> vars(10, 0);
    // The game's variables are pointed at a local vector, so the old pointer and count must return
    // before the vector dies. The checks until then are EXPECT, because a failing ASSERT would
    // leave the test early and skip the restoring lines.
    int32_t* saved_vars = game_global_vars;
    const int saved_count = game_global_vars_count;
    game_global_vars = vars.data();
    game_global_vars_count = 10;
    // Builds a zeroed list, so unused conditions and joiners are 0. The i-th joiner links
    // conditions i and i + 1.
    auto list = [](std::vector<WmCondition> c, std::vector<int> joiners) {
        WmConditionList l = {};
        l.count = static_cast<int>(c.size());
        for (size_t i = 0; i < c.size(); ++i) l.conditions[i] = c[i];
        for (size_t i = 0; i < joiners.size(); ++i) l.joiners[i] = joiners[i];
        return l;
    };
    // The values are kind, operator, parameter and compared value. This one holds for draws under
    // 30; the global ones below look at variable 4.
    const WmCondition rand30 = {kWmCondRand, 0, 30, 0};
    const WmCondition global_is_1 = {kWmCondGlobal, 1, 4, 1};
    // Operator 0 is the unknown one: the clause is false even when variable 4 equals the compared
    // value of 1.
    const WmCondition never = {kWmCondGlobal, 0, 4, 1};
    const WmCondition unknown = {kWmCondNone, 0, 0, 0};
    const WmCondition few = {kWmCondCritters, 3, 0, 3};
    const struct Case {
        const char* what;
        WmConditionList list;
        int global;
        int draw;
        int expected;
    } cases[] = {
        {"rand or global: the global's answer", list({rand30, global_is_1}, {2}), 1, 99, 1},
        {"rand or global, global false", list({rand30, global_is_1}, {2}), 0, 10, 0},
        {"a false clause before and stops", list({global_is_1, rand30}, {1}), 0, 10, 0},
        {"the operator _ is false", list({never}, {}), 1, 0, 0},
        {"a clause of no known form is true", list({unknown}, {}), 0, 0, 1},
        {"a critter count asked without one is true", list({few}, {}), 0, 0, 1},
        {"no clause is true", list({}, {}), 0, 0, 1},
    };
    // "Or" is not a plain logical or here. In the second case the draw of 10 satisfies rand(30),
    // yet the list is false because the global after it is. A false clause before "and", as in the
    // third case, ends the list as false.
    for (const Case& c : cases) {
        vars[4] = c.global;
        roll_force_draws(&c.draw, 1);
        EXPECT_EQ(wmConditionsHold(&c.list, nullptr), c.expected) << c.what;
        // Some cases leave their draw unused; clearing keeps it from reaching the next case.
        roll_force_clear();
    }
    // With a count at hand the critter clause is really compared: 4 against its value 3 fails.
    // With a null pointer the same clause counts as true.
    const int four = 4;
    const WmConditionList counted = list({few}, {});
    EXPECT_EQ(wmConditionsHold(&counted, &four), 0);
    game_global_vars = saved_vars;
    game_global_vars_count = saved_count;
}

// ---- Queries

TEST_F(WorldmapTables, MapAndAreaQueriesAnswerFromTheTables) {
    ASSERT_TRUE(load(small_world()));
    // An array and not a pointer to a literal, because the search rewrites the name in place. The
    // extension plays no part: TOWN.SAV finds the map "town".
    char name[] = "TOWN.SAV";
    EXPECT_EQ(wmFindMapByFileName(name), 1);
    EXPECT_STREQ(name, "town.sav") << "lower-cased in place, the dot put back";
    char unknown[] = "Nowhere";
    EXPECT_EQ(wmFindMapByFileName(unknown), -1);

    int out = 9;
    EXPECT_EQ(wmFindEntrance(1, 1, -1, &out), 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(wmFindEntrance(1, 1, 1, &out), 0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(wmFindEntrance(2, 2, 2, &out), 0) << "an entrance of elevation -1 matches any";
    EXPECT_EQ(wmFindEntrance(1, 1, 2, &out), -1);
    EXPECT_EQ(out, -1);
    // The two searches differ for a map without an area: this one succeeds and answers area 0,
    // while wmFindAreaOfMap() below fails. A caller that has to tell "no area" from the first area
    // needs the second.
    EXPECT_EQ(wmFindAreaByMap(0, &out), 0);
    EXPECT_EQ(out, 0) << "no area: 0";
    EXPECT_EQ(wmFindAreaOfMap(0, &out), -1);
    // Nor is it a part of the first area: it shares no place with itself
    // nor with the first area's maps, and it has no area's name.
    EXPECT_EQ(map_common_area(0, 0), -1);
    EXPECT_EQ(map_common_area(0, 1), -1);
    EXPECT_STREQ(map_get_area_name(0), "");

    // Area 0 stays; positions outside the world are refused.
    EXPECT_EQ(wmAreaSetPosition(0, 5, 5), 0);
    EXPECT_EQ(wm_tables.areas[0].x, 100);
    EXPECT_EQ(wmAreaSetPosition(1, 699, 599), 0);
    EXPECT_EQ(wm_tables.areas[1].x, 699);
    EXPECT_EQ(wmAreaSetPosition(1, 700, 10), -1);
    EXPECT_EQ(wmAreaSetPosition(1, -1, 10), -1);
    // Valid areas are 0 to 48.
    EXPECT_EQ(wmAreaSetPosition(49, 10, 10), -1);

    EXPECT_EQ(wmAreaSetStartState(2, 0, 0), 0) << "locked";
    EXPECT_EQ(wmAreaSetStartState(2, 0, 1), 1);
    EXPECT_EQ(wmAreaIsKnown(1), 0);
    // Visited is 2, known is 1. Asking for 2 on an unknown area still reports success but goes one
    // step only.
    EXPECT_EQ(wmAreaSetState(1, 2), 1);
    EXPECT_EQ(wmAreaState(1), 1) << "an unknown area becomes known before visited";
    char area_name[40];
    // Filling the buffer first shows that an unknown area really gets an empty string written, and
    // that the result of 0 does not mean the buffer was left alone.
    std::memset(area_name, 'x', sizeof area_name);
    EXPECT_EQ(wmAreaName(60, area_name), 0);
    EXPECT_STREQ(area_name, "");

    // The queries about the current map take its index from this global, so setting it is enough;
    // no map has to be loaded.
    map_header.index = 1;
    EXPECT_EQ(wmCurrentMapKeepsState(), 1);
    EXPECT_EQ(wmCurrentMapCanRestHere(0), 1);
    EXPECT_EQ(wmCurrentMapCanRestHere(1), 0);
    // Elevation 3 does not exist and is answered with no.
    EXPECT_EQ(wmCurrentMapCanRestHere(3), 0);
    // The cases sit on the edges of the day: up to 600 and from 1800 on the bird gives way to a
    // cricket, while 601 to 1759 keep the map's own sound.
    const struct Hour {
        uint32_t hhmm;
        const char* name;
    } hours[] = {{559, "cricket1"}, {600, "cricket1"}, {601, "brdchirp"}, {1759, "brdchirp"}, {1800, "cricket1"}};
    for (const Hour& h : hours) {
        // There are 600 ticks to a minute, so 1759 is 17 * 60 + 59 = 1079 minutes and gives 647401
        // ticks with the one added.
        game_clock_set_ticks((h.hhmm / 100 * 60 + h.hhmm % 100) * 600 + 1);
        char* ambient = nullptr;
        ASSERT_EQ(wmMapAmbientName(0, &ambient), 0);
        EXPECT_STREQ(ambient, h.name) << h.hhmm;
    }
    // No map is loaded now, so queries about the current map must fail instead of indexing with
    // -1.
    map_header.index = -1;
    EXPECT_EQ(wmMapAmbientCount(), -1);
    // The 5 must be overwritten with 0 even though the call fails.
    int state = 5;
    EXPECT_EQ(wmSubtileState(-1, 0, &state), -1);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(wmSetMapMusic(-2, "x"), -1);
    EXPECT_EQ(wmSetMapMusic(3, "x"), -1);
}

// ---- Travel

class WorldmapTravel : public WorldmapTables {
 protected:
    void SetUp() override {
        WorldmapTables::SetUp();
        ASSERT_TRUE(load(small_world()));
        // Replaced after load(), so that each test starts from default travel values whatever an
        // earlier one left behind.
        wm_state = WmState{};
        // The farthest scroll position is the world's size less the visible 450 x 443 pixels: 250
        // and 157.
        wm_state.view_max_x = 700 - 450;
        wm_state.view_max_y = 600 - 443;
        // Events left from another test would interrupt wmPassTime().
        queue_reset();
    }
    // Starts a journey and steps it until no steps are left. The frame limit turns a line that
    // never arrives into a failed check instead of a hang.
    static void travel_to(int x, int y, int frames_at_most = 5000) {
        wmStartTravel(x, y);
        for (int i = 0; i < frames_at_most && wm_state.steps > 0; ++i) wmTravelStep(0);
    }
};

TEST_F(WorldmapTravel, LinesInEveryDirectionEndOnTheDestination) {
    // Seen from the start at 173, 122, the targets cover straight left, up and down as well as
    // flat and steep slants, so each sign and each leading axis of the line stepping is used.
    const int targets[8][2] = {{300, 120}, {320, 300}, {173, 400}, {20, 390},
                               {10, 122}, {40, 10}, {173, 2}, {290, 40}};
    for (const auto& t : targets) {
        wm_state.x = 173;
        wm_state.y = 122;
        travel_to(t[0], t[1]);
        EXPECT_EQ(wm_state.x, t[0]);
        EXPECT_EQ(wm_state.y, t[1]);
        EXPECT_EQ(wm_state.moving, 0);
    }
}

TEST_F(WorldmapTravel, TerrainSetsThePaceAndImpassableTerrainStillMoves) {
    // Over eight frames, difficulty 1 moves in each, 2 in six, 3 in four and 4 in two. Higher
    // values behave like 4, so even 100 still moves the party.
    const struct Case {
        int difficulty;
        int moves_in_eight;
    } cases[] = {{1, 8}, {2, 6}, {3, 4}, {4, 2}, {5, 2}, {100, 2}};
    for (const Case& c : cases) {
        wm_tables.terrains[0].difficulty = c.difficulty;
        wm_state.x = 10;
        wm_state.y = 10;
        // The pace counter carries over between journeys; without this reset a case would start in
        // the middle of the previous one's rhythm.
        wm_state.pace = 0;
        wmStartTravel(200, 10);
        for (int i = 0; i < 8; ++i) wmTravelStep(0);
        // The line is horizontal and a move covers one pixel, so the distance is the number of
        // moves.
        EXPECT_EQ(wm_state.x - 10, c.moves_in_eight) << c.difficulty;
    }
}

TEST_F(WorldmapTravel, AWalkMaskPixelStopsTheParty) {
    // The mask written by hand: row 5, byte 2 (pixels 16-23), bit 2.
    std::vector<uint8_t> mask(13200, 0);
    // The mask has 44 bytes a row for 300 rows, 13200 in all. The set bit blocks both ends of its
    // byte, pixels 16 and 23, so the answer depends on the byte and not on one bit per pixel.
    mask[5 * 44 + 2] = 1 << 2;
    make_host_dirs("data");
    write_host_file("data/wall.msk", mask);
    std::strcpy(wm_tables.tiles[0].mask_name, "wall");
    for (int px : {16, 23}) EXPECT_EQ(wmIsBlocked(px, 5), 1) << px;
    for (const auto& free : {std::pair{15, 5}, {24, 5}, {16, 4}, {16, 6}}) {
        EXPECT_EQ(wmIsBlocked(free.first, free.second), 0) << free.first << "," << free.second;
    }
    // A bit beyond the rule's four does not block (bit 7 of byte 0).
    mask[0] = 0x80;
    write_host_file("data/wall.msk", mask);
    // The tile keeps the bytes it has read. Emptying them makes the next query read the rewritten
    // file.
    wm_tables.tiles[0].mask.clear();
    EXPECT_EQ(wmIsBlocked(0, 0), 0);
    EXPECT_EQ(wmIsBlocked(-1, 0), 1) << "outside the world is blocked";

    wm_state.x = 100;
    wm_state.y = 5;
    // Walking west along row 5, the party must halt on 24, the last free pixel before the blocked
    // 16 to 23. The area under it is worked out again at the halt.
    travel_to(0, 5);
    EXPECT_EQ(wm_state.x, 24);
    EXPECT_EQ(wm_state.moving, 0);
    EXPECT_EQ(wm_state.current_area, wmAreaAt(24, 5));
}

TEST_F(WorldmapTravel, FuelStaysInItsRangeAndTheGlobalsStretchIt) {
    std::vector<int32_t> vars(500, 0);
    int32_t* saved_vars = game_global_vars;
    const int saved_count = game_global_vars_count;
    game_global_vars = vars.data();
    game_global_vars_count = 500;
    // A negative amount does not drain the tank: it stays at its limit of 80000. The result is the
    // part that did not fit, so adding 10 to a full tank returns all 10.
    EXPECT_EQ(wmCarAddFuel(-5000), 0);
    EXPECT_EQ(wmCarFuel(), 80000);
    EXPECT_EQ(wmCarAddFuel(10), 10);
    wm_state.fuel = 150;
    // With variable 456 set, a use of 100 costs only 10, so 150 units last 15 frames.
    vars[456] = 1;
    int frames = 0;
    while (wm_state.fuel > 0 && frames < 100) {
        wmCarUseFuel(100);
        ++frames;
    }
    EXPECT_EQ(frames, 15);
    // Using more than is left stops at 0 and does not go negative.
    wmCarUseFuel(1000);
    EXPECT_EQ(wmCarFuel(), 0);
    game_global_vars = saved_vars;
    game_global_vars_count = saved_count;
}

TEST_F(WorldmapTravel, TheFogLiftsAroundThePartyAndFillsWest) {
    wmSetAllSubtileStates(0);
    // Tile 1 (column 1), sub-tile column 3, row 2, fill_w.
    wm_tables.tiles[1].subtiles[2][3].fill = kWmFillW;
    // A sub-tile is 50 x 50 pixels, seven across and six down a tile. The point 505, 105 lies in
    // tile 1, column 3, row 2.
    wmRevealAround(350 + 3 * 50 + 5, 2 * 50 + 5);
    for (int c = 0; c <= 3; ++c) EXPECT_EQ(wm_tables.tiles[1].subtiles[2][c].state, 2) << c;
    // The fill to the west does not end at the tile's edge: it goes on through all seven columns
    // of tile 0.
    for (int c = 0; c < 7; ++c) EXPECT_EQ(wm_tables.tiles[0].subtiles[2][c].state, 2) << c;
    // The direct neighbours become known (1) while the party's own sub-tile is visited (2). Column
    // 5 is two away and stays unknown.
    EXPECT_EQ(wm_tables.tiles[1].subtiles[1][4].state, 1);
    EXPECT_EQ(wm_tables.tiles[1].subtiles[2][5].state, 0);
    // At the grid's corner nothing past the edge is touched.
    wmSetAllSubtileStates(0);
    wmRevealAround(0, 0);
    EXPECT_EQ(wm_tables.tiles[0].subtiles[0][0].state, 2);
    EXPECT_EQ(wm_tables.tiles[0].subtiles[1][1].state, 1);
    EXPECT_EQ(wm_tables.tiles[0].subtiles[2][2].state, 0);
    wmRevealAround(-5, 0);  // outside: nothing
    // Sub-tiles across into the tile to the east and below.
    wmRevealAround(349, 299);
    EXPECT_EQ(wm_tables.tiles[1].subtiles[5][0].state, 1);
    EXPECT_EQ(wm_tables.tiles[2].subtiles[0][6].state, 1);
    EXPECT_EQ(wm_tables.tiles[3].subtiles[0][0].state, 1);
}

TEST_F(WorldmapTravel, PassingTimeStopsAtEachQueuedEvent) {
    game_clock_set_ticks(1000);
    // The queue is empty here, so the full span passes in one go and the clock ends at 1000 +
    // 18000.
    EXPECT_EQ(wmPassTime(18000), 0);
    EXPECT_EQ(game_clock_ticks(), 19000u);
}

// ---- Encounters

class WorldmapEncounters : public WorldmapTables {
 protected:
    void SetUp() override {
        WorldmapTables::SetUp();
        std::string error;
        // The game world has to run before the tables load, as encounters need the player and
        // objects; TearDown goes the other way round.
        ASSERT_TRUE(world_start({}, &error)) << error;
        ASSERT_TRUE(load(small_world()));
        wm_state = WmState{};
        // At 100000 ms, a last check at 0 is far more than 1500 ms ago, so a test's first check is
        // not held back.
        plat_test_set_clock(100000);
        // The marker's blinks wait on the clock: every read moves it on.
        plat_test_step_clock(10);
        game_clock_set_ticks(12 * 36000 + 1);  // noon: the afternoon's level
        config_set_int(&game_config, "preferences", "game_difficulty", 1);
    }
    void TearDown() override {
        // Done here too, because a failing ASSERT would leave forced draws or the test clock to
        // the next test.
        roll_force_clear();
        plat_test_use_real_clock();
        WorldmapTables::TearDown();
        world_stop();
    }
    // The party on its way across tile 0, away from every area.
    static void travelling(int x, int y) {
        wm_state.x = x;
        wm_state.y = y;
        wm_state.moving = 1;
        // The origin is far from where the tests travel on both axes, so the rule about staying
        // near the last encounter does not apply to the first check.
        wm_state.last_encounter_x = 0;
        wm_state.last_encounter_y = 0;
        wm_state.last_check_ms = 0;
    }
};

TEST_F(WorldmapEncounters, TheCheckWaitsItsIntervalMovesAndLeavesAreasAlone) {
    // "common" is 20 percent; a roll of 0 meets it, a draw of 100 asks nothing.
    travelling(60, 260);
    // The four draws in their order: the meeting roll, the entry, the random map, and the skill. A
    // draw of 100 fails the skill, so the encounter happens unasked.
    const int meet[] = {0, 0, 0, 100};
    roll_force_draws(meet, 4);
    EXPECT_EQ(wmRandomEncounterCheck(), 1) << debug_captured();
    EXPECT_EQ(wm_state.pending, 1);
    EXPECT_EQ(wm_state.encounter_map, 0) << "the terrain's random map";
    EXPECT_EQ(wm_state.last_encounter_x, 60);
    roll_force_clear();
    // Within 1500 ms: no check at all.
    wm_state.pending = 0;
    wm_state.x = 70;
    wm_state.y = 250;
    wm_state.last_check_ms = timer_get_ticks();
    roll_force_draws(meet, 4);
    EXPECT_EQ(wmRandomEncounterCheck(), 0);
    // All four draws still waiting proves that the check returned before it rolled. The same draws
    // stay queued for the two cases below.
    EXPECT_EQ(roll_forced_left(), 4);
    // Horizontal travel from the last encounter: y within 2 pixels.
    plat_test_advance_clock(1500);
    // The last encounter was at 60, 260. The x differs by 30, but y differs by just 2, which
    // counts as not having moved away.
    wm_state.x = 90;
    wm_state.y = 262;
    EXPECT_EQ(wmRandomEncounterCheck(), 0);
    EXPECT_EQ(roll_forced_left(), 4);
    // Standing in an area.
    plat_test_advance_clock(1500);
    const WmArea& area = wm_tables.areas[1];
    // This world has no circle art: the circle is its corner alone.
    wm_state.x = area.x - 22;
    wm_state.y = area.y - 21;
    ASSERT_EQ(wmAreaAt(wm_state.x, wm_state.y), 1);
    EXPECT_EQ(wmRandomEncounterCheck(), 0);
    EXPECT_EQ(roll_forced_left(), 4);
}

TEST_F(WorldmapEncounters, HardGamesRaiseTheChanceButNotAForcedOne) {
    wm_tables.frequencies[3] = 30;
    // A roll meets when it is below the chance. From 30 the chance becomes 32 on difficulty 2, so
    // 31 meets and 32 does not, and 28 on difficulty 0, so 27 meets and 28 does not.
    const struct Case {
        int difficulty;
        int roll;
        int met;
    } cases[] = {{1, 30, 0}, {2, 31, 1}, {2, 32, 0}, {0, 28, 0}, {0, 27, 1}};
    for (const Case& c : cases) {
        config_set_int(&game_config, "preferences", "game_difficulty", c.difficulty);
        travelling(60, 260);
        const int draws[] = {c.roll, 0, 0, 100};
        roll_force_draws(draws, 4);
        EXPECT_EQ(wmRandomEncounterCheck(), c.met) << c.difficulty << " " << c.roll;
        roll_force_clear();
        wm_state.pending = 0;
    }
}

TEST_F(WorldmapEncounters, ALimitedEntryIsChosenOnceAndNoCandidateMeansNoEncounter) {
    travelling(60, 260);
    // The first entry (counter 1) takes draws below its chance 10; luck 5 adds 0.
    const int first[] = {0, 0};
    roll_force_draws(first, 2);
    wmPickEncounter();
    EXPECT_EQ(wm_state.encounter_entry, 0);
    EXPECT_EQ(wm_tables.tables[0].entries[0].counter, 0);
    // The same draws now reach entry 1, because entry 0 has dropped out of the candidates.
    roll_force_draws(first, 2);
    wmPickEncounter();
    EXPECT_EQ(wm_state.encounter_entry, 1) << "a spent entry is no candidate";
    wm_tables.tables[0].entries[1].counter = 0;
    wmPickEncounter();
    EXPECT_EQ(wm_state.encounter_entry, -1);
    EXPECT_EQ(wm_state.encounter_map, -1);
    // The roll of 0 would meet, but with both entries spent there is nothing to meet, and nothing
    // may be left pending.
    const int meet[] = {0};
    roll_force_draws(meet, 1);
    EXPECT_EQ(wmRandomEncounterCheck(), 0);
    EXPECT_EQ(wm_state.pending, 0);
    // No map anywhere: refused as well.
    wm_tables.tables[0].entries[1].counter = -1;
    wm_tables.terrains[0].map_count = 0;
    wmPickEncounter();
    EXPECT_EQ(wm_state.encounter_map, -1);
}

TEST_F(WorldmapEncounters, AnInvalidSceneryGivesMinusOneWithoutARequest) {
    wm_state.encounter_map = 0;
    wm_state.encounter_table = 0;
    wm_state.encounter_entry = 1;
    wm_tables.tables[0].entries[1].scenery = -1;
    EXPECT_EQ(wmSetupRandomEncounter(), -1);
    EXPECT_NE(debug_captured().find("invalid Scenery Type!"), std::string::npos);
    // No encounter map means there is nothing to set up. That is success, unlike the bad scenery
    // above.
    wm_state.encounter_map = -1;
    EXPECT_EQ(wmSetupRandomEncounter(), 0) << "nothing pending";
}

TEST_F(WorldmapEncounters, TheSkillAndTheCarDecideWhetherThePlayerIsAskedAndPaid) {
    // The motion sensor, and the player's Outdoorsman taken to the case's value.
    proto_fixture_add([] {
        Proto sensor = proto_fixture_record(59, kWorldFidItem);
        sensor.item.type = kItemTypeMisc;
        return sensor;
    }());
    Object* sensor = nullptr;
    ASSERT_EQ(obj_create_from_pid(&sensor, 59), 0);
    // The sensor is taken off the map so that it can go into the player's inventory case by case.
    obj_unlink_from_tile(sensor, nullptr);
    Proto* player = nullptr;
    ASSERT_EQ(proto_ptr(obj_dude->pid, &player), 0);
    // The party's highest Outdoorsman is asked for: the player, shown, leads it.
    ASSERT_EQ(partyMemberAdd(obj_dude), 0);
    obj_show(obj_dude, nullptr);
    // Unanswered (the test has no box to show), a question takes the no.
    const struct Case {
        int outdoorsman;
        bool sensor;
        int difficulty;  // the tile's
        int in_car;
        int hhmm;
        bool skill_drawn;
        int xp;
        int result;  // 0: the question was asked, 1: met without one
    } cases[] = {
        {90, true, 4, 0, 1200, true, 1, 0},    // 90 + 20 held to 95, with 4: 1 short of 100
        {90, false, 4, 0, 1200, true, 6, 0},
        {90, true, 10, 0, 1200, true, 0, 0},   // 95 + 10: nothing to gain
        {0, false, 0, 0, 1200, true, 0, 1},    // the draw of 100 is not below 0: met unasked
        {0, false, 0, 1, 900, false, 0, 0},    // the car in the morning: p 20 - 40 outrun, asked
        {0, false, 0, 1, 1300, false, 0, 0},   // in the afternoon - 30
        {0, false, 0, 1, 2300, true, 0, 1},    // at night unchanged
    };
    wm_tables.frequencies[1] = 20;  // "rare", the night's level
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.outdoorsman) + (c.sensor ? " sensor" : "") + " e " +
                     std::to_string(c.difficulty) + " car " + std::to_string(c.in_car) + " at " +
                     std::to_string(c.hhmm));
        // The skill's value depends on more than the raw points stored in the prototype, so points
        // are added one at a time until the value arrives at the case's target.
        player->critter.data.skills[17] = 0;
        while (skill_value(obj_dude, 17) < c.outdoorsman) ++player->critter.data.skills[17];
        if (c.outdoorsman != 0) {
            ASSERT_EQ(partyMemberHighestSkillValue(17), c.outdoorsman);
        }
        if (c.sensor) {
            ASSERT_EQ(item_add(obj_dude, sensor, 1), 0);
        }
        wm_tables.tiles[0].encounter_difficulty = c.difficulty;
        game_clock_set_ticks(static_cast<uint32_t>((c.hhmm / 100) * 36000 + (c.hhmm % 100) * 600 + 1));
        travelling(60, 260);
        wm_state.in_car = c.in_car;
        const int experience = stat_pc_get(kPcStatExperience);
        // The meeting roll, the entry's and the map's draws, the skill's draw.
        const int draws[] = {0, 0, 0, c.outdoorsman == 0 ? 100 : 1};
        roll_force_draws(draws, 4);
        EXPECT_EQ(wmRandomEncounterCheck(), c.result);
        // When the car outruns the encounter the skill is not rolled, so its draw stays behind. In
        // the second case above, 90 + 4 = 94 leaves 6 points to gain.
        EXPECT_EQ(roll_forced_left(), c.skill_drawn ? 0 : 1);
        EXPECT_EQ(stat_pc_get(kPcStatExperience) - experience, c.xp);
        roll_force_clear();
        if (c.sensor) {
            ASSERT_EQ(item_remove(obj_dude, sensor, 1), 0);
        }
        wm_state.pending = 0;
    }
    obj_destroy(sensor, nullptr);
    partyMemberRemove(obj_dude);
}

// The experience line of a caught encounter is misc.msg 8500 filled with the
// experience: a text with any other conversions than one number, or a text
// too long, is refused with its line, never used as a format; the
// experience is given either way.
TEST_F(WorldmapEncounters, TheCaughtEncountersLineIsFilledOnlyFromATextOfOneNumber) {
    Proto* player = nullptr;
    ASSERT_EQ(proto_ptr(obj_dude->pid, &player), 0);
    ASSERT_EQ(partyMemberAdd(obj_dude), 0);
    obj_show(obj_dude, nullptr);
    player->critter.data.skills[17] = 0;
    while (skill_value(obj_dude, 17) < 90) ++player->critter.data.skills[17];
    // With a skill of 90 this gives 94, which is 6 short of 100: the experience expected in each
    // case, whether its text is used or refused.
    wm_tables.tiles[0].encounter_difficulty = 4;
    ASSERT_EQ(message_init(&misc_message_file), 1);
    // The bad texts cover a wrong type, two numbers, %n, which makes printf write to memory, and
    // no number at all. The last one is well formed but too long once filled.
    const struct Case {
        std::string text;
        const char* refusal;  // the line logged, or none
    } cases[] = {
        {"You gain %d points.", nullptr},
        {"You gain %s points.", "Rnd Encounter string is not a single number!"},
        {"You gain %d of %d points.", "Rnd Encounter string is not a single number!"},
        {"You gain %n points.", "Rnd Encounter string is not a single number!"},
        {"Nothing to gain.", "Rnd Encounter string is not a single number!"},
        {std::string(110, 'x') + " %d", "Rnd Encounter string too long!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The entry goes in under the same number 8500 in each round, so the newest text has to
        // replace the one before.
        MessageListItem entry = {8500, 0, const_cast<char*>(""), const_cast<char*>(c.text.c_str())};
        ASSERT_EQ(message_add(&misc_message_file, &entry), 1);
        travelling(60, 260);
        const int experience = stat_pc_get(kPcStatExperience);
        const int draws[] = {0, 0, 0, 1};
        roll_force_draws(draws, 4);
        // The log is emptied through the returned reference, so that a refusal from the previous
        // text is not counted for this one.
        debug_captured().clear();
        EXPECT_EQ(wmRandomEncounterCheck(), 0);
        EXPECT_EQ(stat_pc_get(kPcStatExperience) - experience, 6);
        const std::string& log = debug_captured();
        for (const char* line : {"Rnd Encounter string is not a single number!", "Rnd Encounter string too long!"}) {
            // Both lines are looked for in each case: the expected one must appear and the other
            // must not. A good text must produce neither.
            const bool expected = c.refusal != nullptr && std::strcmp(c.refusal, line) == 0;
            EXPECT_EQ(log.find(line) != std::string::npos, expected) << line << "\n" << log;
        }
        roll_force_clear();
        wm_state.pending = 0;
    }
    message_exit(&misc_message_file);
    partyMemberRemove(obj_dude);
}

// ---- Travel that asks for the player

using WorldmapPartyTravel = WorldmapEncounters;

TEST_F(WorldmapPartyTravel, PathfinderRanksQuickenThePaceDownToEveryFrame) {
    // The perk holds two ranks at most.
    const struct Case {
        int difficulty;
        int ranks;
        int moves_in_eight;
    } cases[] = {{4, 0, 2}, {4, 1, 4}, {4, 2, 6}, {3, 2, 8}, {2, 2, 8}, {5, 2, 4}, {1, 1, 8}};
    for (const Case& c : cases) {
        while (perk_rank(obj_dude, 43) > c.ranks) perk_sub(obj_dude, 43);
        while (perk_rank(obj_dude, 43) < c.ranks) ASSERT_EQ(perk_add_force(obj_dude, 43), 0);
        wm_tables.terrains[0].difficulty = c.difficulty;
        wm_state.x = 10;
        wm_state.y = 10;
        wm_state.pace = 0;
        wmStartTravel(200, 10);
        for (int i = 0; i < 8; ++i) wmTravelStep(0);
        EXPECT_EQ(wm_state.x - 10, c.moves_in_eight) << c.difficulty << " rank " << c.ranks;
    }
    while (perk_rank(obj_dude, 43) > 0) perk_sub(obj_dude, 43);
}

TEST_F(WorldmapPartyTravel, TheScoutSeesTwoSubtilesAround) {
    for (int ranks : {0, 1}) {
        if (ranks == 1) {
            ASSERT_EQ(perk_add_force(obj_dude, 45), 0);
        }
        wmSetAllSubtileStates(0);
        // The point lies in row 2, column 2, far enough inside the tile for both radii. Sub-tiles
        // 0,0 and 4,4 are two away and need the perk; 5,5 is three away and stays unknown with it.
        wmRevealAround(2 * 50 + 5, 2 * 50 + 5);  // tile 0, row 2, column 2
        const WmTile& tile = wm_tables.tiles[0];
        EXPECT_EQ(tile.subtiles[2][2].state, 2);
        EXPECT_EQ(tile.subtiles[1][1].state, 1);
        EXPECT_EQ(tile.subtiles[0][0].state, ranks == 1 ? 1 : 0) << ranks;
        EXPECT_EQ(tile.subtiles[4][4].state, ranks == 1 ? 1 : 0) << ranks;
        EXPECT_EQ(tile.subtiles[5][5].state, 0) << ranks;
    }
    perk_sub(obj_dude, 45);
}

TEST_F(WorldmapPartyTravel, RunningDryOutsideEveryAreaParksTheCarAsArea21) {
    wm_state.x = 60;
    wm_state.y = 260;
    wm_state.in_car = 1;
    wm_state.fuel = 100;
    // Marks the check as just done, so that no random encounter can cut in during the one frame
    // under test.
    wm_state.last_check_ms = timer_get_ticks();
    wmStartTravel(260, 260);
    ASSERT_EQ(wmAreaAt(wm_state.x, wm_state.y), -1);
    int done = 0;
    // One frame burns the last 100 units and must do the rest at once: stop the journey, leave the
    // car and put area 21 on the map.
    wmTravelFrameStep(&done);
    EXPECT_EQ(wm_state.fuel, 0);
    EXPECT_EQ(wm_state.in_car, 0);
    EXPECT_EQ(wm_state.moving, 0);
    EXPECT_EQ(wm_state.car_area, 21);
    const WmArea& car = wm_tables.areas[21];
    EXPECT_EQ(car.start_state, 1);
    EXPECT_EQ(car.state, 1);
    int mw = 0;
    int mh = 0;
    int cw = 0;
    int ch = 0;
    wm_party_marker_size(&mw, &mh);
    wm_circle_size(car.size, &cw, &ch);
    // An area's position here is the party's corner plus half the marker and half the circle. The
    // sizes come from the same calls as in the game, so the check holds whatever art is present.
    EXPECT_EQ(car.x, wm_state.x + mw / 2 + cw / 2);
    EXPECT_EQ(car.y, wm_state.y + mh / 2 + ch / 2);
    EXPECT_NE(debug_captured().find("Ran outta gas!"), std::string::npos);
}

// ---- Setting the encounter up on its map

class WorldmapSetup : public WorldmapEncounters {
 protected:
    static constexpr int32_t kWanderer = 0x01000001;
    static constexpr int32_t kRaider = 0x01000002;
    static constexpr int32_t kNobody = 0x01000063;  // no prototype

    void SetUp() override {
        WorldmapEncounters::SetUp();
        // Without prototypes the critters could not be created, and the set-up would fail as it
        // does for kNobody.
        for (int32_t pid : {kWanderer, kRaider}) proto_fixture_add(proto_fixture_record(pid, kWorldFidCritter));
        scripts_clear_requests();
        ASSERT_EQ(obj_move_to_tile(obj_dude, kWorldCentre, 0, nullptr), 0);
    }
    void TearDown() override {
        // Requests hold pointers to objects, so they are dropped before the world that owns those
        // objects stops.
        scripts_clear_requests();
        WorldmapEncounters::TearDown();
    }

    // The small world with a table of these entries (each its own group
    // text) and these types besides the wanderers and raiders.
    static bool load_entries(const std::vector<std::string>& groups, std::vector<WmfType> more = {}) {
        WmfWorld w = small_world();
        w.tables[0].entries.clear();
        // Each text becomes the entry of the same index, which is what set_up_entry() is given.
        for (const std::string& g : groups) {
            WmfEntry entry;
            entry.chance = 10;
            entry.groups = g;
            w.tables[0].entries.push_back(entry);
        }
        WmfType raiders;
        raiders.name = "raiders";
        raiders.position = "huddle, spacing:2";
        raiders.rows = {"ratio:100, pid:" + std::to_string(kRaider)};
        // The right side is copied in full before the assignment, so reading w.types[0] here is
        // well defined. Wanderers stay type 0, raiders become 1 and the extra types follow.
        w.types = {w.types[0], raiders};
        w.types[0].rows = {"ratio:100, pid:" + std::to_string(kWanderer)};
        for (WmfType& t : more) w.types.push_back(t);
        // Drops the tables that SetUp loaded before the new ones are read.
        wmWorldMapExit();
        return load(w);
    }
    static int set_up_entry(int entry) {
        // Fills in a pending encounter by hand, which skips the meeting roll and the picking, so
        // the forced draws belong to the set-up alone.
        wm_state.encounter_map = 0;
        wm_state.encounter_table = 0;
        wm_state.encounter_entry = entry;
        return wmSetupRandomEncounter();
    }
    // The critters of the pid on the map, and gone again.
    static std::vector<Object*> of_pid(int32_t pid) {
        // The objects are collected before anything is done with them. remove_critters() relies on
        // that, as destroying objects during the walk would change the list it follows.
        std::vector<Object*> found;
        for (Object* o = obj_find_first(); o != nullptr; o = obj_find_next()) {
            if (o->pid == pid) found.push_back(o);
        }
        return found;
    }
    static void remove_critters() {
        for (int32_t pid : {kWanderer, kRaider}) {
            for (Object* o : of_pid(pid)) obj_destroy(o, nullptr);
        }
    }
};

TEST_F(WorldmapSetup, GroupsGrowOnHardGamesAndWithALargePartyAndShrinkOnEasyOnes) {
    ASSERT_TRUE(load_entries({"(3-5) wanderers nothing"}));
    std::vector<Object*> members;
    const struct Case {
        // Difficulty 2 adds 2, and so does a party of three or more counting the player: a draw of
        // 3 with three members gives 7. Difficulty 0 takes 2 away but not below the group's
        // minimum, so 5 becomes 3 and 3 stays 3.
        int difficulty;
        int members;  // active besides the player
        int drawn;
        int critters;
    } cases[] = {{2, 3, 3, 7}, {2, 3, 5, 9}, {2, 1, 4, 6}, {1, 1, 4, 4}, {1, 2, 4, 6}, {0, 0, 5, 3}, {0, 0, 3, 3}};
    ASSERT_EQ(partyMemberAdd(obj_dude), 0);
    for (int i = 0; i < 3; ++i) {
        // Numbers other than the wanderers' keep the members out of of_pid()'s count, and their
        // tiles lie well away from the huddle around the player.
        const int32_t pid = 0x01000010 + i;
        proto_fixture_add(proto_fixture_record(pid, kWorldFidCritter));
        Object* member = nullptr;
        ASSERT_EQ(obj_create_from_pid(&member, pid), 0);
        ASSERT_EQ(obj_move_to_tile(member, kWorldCentre + 600 + 4 * i, 0, nullptr), 0);
        member->data.critter.hp = 10;
        members.push_back(member);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.difficulty) + " " + std::to_string(c.members) + " " + std::to_string(c.drawn));
        for (int i = 0; i < 3; ++i) {
            if (i < c.members) {
                // From one case to the next a member may already be in the party; adding it again
                // has to succeed as well.
                ASSERT_EQ(partyMemberAdd(members[static_cast<size_t>(i)]), 0);
            } else {
                partyMemberRemove(members[static_cast<size_t>(i)]);
            }
        }
        ASSERT_EQ(partyMemberCountActive(), 1 + c.members);
        config_set_int(&game_config, "preferences", "game_difficulty", c.difficulty);
        // The group's size is the single draw, because a huddle places its critters without
        // chance.
        const int draws[] = {c.drawn};
        roll_force_draws(draws, 1);
        EXPECT_EQ(set_up_entry(0), 0) << debug_captured();
        // A huddle rings its start, the player's tile: past five critters
        // its tiles are all taken, and the rest find none.
        EXPECT_EQ(static_cast<int>(of_pid(kWanderer).size()), std::min(c.critters, 5));
        EXPECT_EQ(debug_captured().find("ERROR: wmSetupCritterObjs: wmSetupRndNextTileNum:") != std::string::npos,
                  c.critters > 5);
        remove_critters();
        roll_force_clear();
        debug_capture_start();
    }
    for (Object* member : members) partyMemberRemove(member);
    partyMemberRemove(obj_dude);
}

TEST_F(WorldmapSetup, AmbushesAndFightsAskForCombatAndThePlayersGroupPassesItsCritterOn) {
    ASSERT_TRUE(load_entries({
        "(1) wanderers ambush (1) raiders",
        "(1) wanderers fighting (1) raiders",
        "(1) wanderers nothing (1) raiders",
        "(1) wanderers nothing player fighting (1) raiders",
        "(1) wanderers ambush player (1) raiders",
        "(0) wanderers ambush (1) raiders",
    }));
    // An ambush is aimed at the player, a fight at the next group. In entry 3 the player's own
    // group fights, and the wanderer made before it takes the attack. Entry 5 makes no wanderer,
    // so there is nobody to attack.
    const struct Case {
        int entry;
        bool request;
        bool on_player;  // the raiders' side otherwise
    } cases[] = {{0, true, true}, {1, true, false}, {2, false, false},
                 {3, true, false}, {4, false, false}, {5, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ASSERT_EQ(set_up_entry(c.entry), 0) << debug_captured();
        const std::vector<Object*> wanderers = of_pid(kWanderer);
        const std::vector<Object*> raiders = of_pid(kRaider);
        ASSERT_EQ(raiders.size(), 1u);
        CombatRequest r = {};
        ASSERT_EQ(scr_pending_combat_request(&r), c.request ? 1 : 0);
        if (c.request) {
            ASSERT_EQ(wanderers.size(), 1u);
            Object* wanderer = wanderers[0];
            EXPECT_EQ(r.attacker, wanderer);
            EXPECT_EQ(r.defender, c.on_player ? obj_dude : raiders[0]);
            EXPECT_EQ(r.action_point_bonus, 0);
            EXPECT_EQ(r.accuracy_bonus, 0);
            EXPECT_EQ(r.damage_bonus, 0);
            EXPECT_EQ(r.min_damage, 0);
            EXPECT_EQ(r.max_damage, 500);
            EXPECT_EQ(r.apply_flags, 0);
            // The target is remembered as an object handle, not as a pointer. In a fight between
            // groups both sides remember each other.
            EXPECT_EQ(wanderer->data.critter.combat.who_hit_me, obj_handle(c.on_player ? obj_dude : raiders[0]));
            if (!c.on_player) {
                EXPECT_EQ(raiders[0]->data.critter.combat.who_hit_me, obj_handle(wanderer));
            }
        }
        // The request goes first, as it points to critters that are about to be destroyed.
        scripts_clear_requests();
        remove_critters();
    }
}

TEST_F(WorldmapSetup, AGroupThatCannotBeMadeAsksForTheWorldMapAndEndsTheSetUp) {
    WmfType nobody;
    nobody.name = "nobodies";
    nobody.rows = {"pid:" + std::to_string(kNobody)};
    ASSERT_TRUE(load_entries({"(1) nobodies nothing (1) raiders"}, {nobody}));
    EXPECT_EQ(scr_pending_worldmap_request(), 0);
    // The unknown prototype stops the set-up at the first group, so the raiders that follow are
    // not created.
    EXPECT_EQ(set_up_entry(0), -1);
    EXPECT_EQ(scr_pending_worldmap_request(), 1);
    EXPECT_TRUE(of_pid(kRaider).empty()) << "the groups after it are not made";
}

// Each formation from the player's tile (the map has no start points), three
// critters of one row, the draws forced: the tiles the rules give.
TEST_F(WorldmapSetup, EachFormationPlacesItsCrittersByItsRules) {
    const int dude = obj_dude->tile;
    // Start and target are the same tile here, so the direction is whatever tile_direction_to()
    // gives for that. Taking it from the same call keeps the expected tiles right without knowing
    // the value.
    const int toward = tile_direction_to(dude, dude);
    // Tiles have six neighbours; the double modulo brings sums such as toward + 10 back into 0 to
    // 5.
    auto walk = [](int tile, int direction, int count) {
        return tile_step_in_direction(tile, ((direction % 6) + 6) % 6, count);
    };
    // Both lines start at the player, whose own tile no critter may take.
    const int s = 2;
    // The critters alternate between two arms: the first and third go on arm 0, the second on arm
    // 1. One place along an arm is two steps in each of two neighbouring directions.
    const int line0_1 = walk(walk(dude, toward + 1, s), toward + 2, s);
    const int line1_1 = walk(walk(dude, toward + 5, s), toward + 10, s);
    const int line0_2 = walk(walk(line0_1, toward + 1, s), toward + 2, s);
    // The wedge's arms run one direction to either side of the target's, since 5 is the same as
    // -1. The cone's use 4 and 8, which is 2, and so open the other way.
    const int wedge0_1 = walk(dude, toward + 1, s);
    const int wedge1_1 = walk(dude, toward + 5, s);
    const int cone0_1 = walk(dude, toward + 4, s);
    const int cone1_1 = walk(dude, toward + 8, s);
    // The huddle turns by one direction per critter. After six equal steps the ring closes on the
    // start tile, where the player stands, which leaves five usable places.
    const int huddle_1 = walk(dude, toward + 1, s);
    const int huddle_2 = walk(huddle_1, toward + 2, s);
    const int huddle_3 = walk(huddle_2, toward + 3, s);
    // Surrounding, distance 4: the first direction drawn 2; then per critter
    // the base 4 steps along the line's direction, which turns by one, and
    // from it a drawn count of steps (drawn first) in a drawn turn of that.
    const int base_1 = walk(dude, 2, 4);
    const int base_2 = walk(dude, 3, 4);
    const int base_3 = walk(dude, 4, 4);
    const struct Case {
        const char* formation;
        std::vector<int> draws;
        std::vector<int> tiles;
    } cases[] = {
        {"straight_line", {}, {line0_1, line1_1, line0_2}},
        {"double_line", {}, {line0_1, line1_1, line0_2}},
        {"wedge", {}, {wedge0_1, wedge1_1, walk(wedge0_1, toward + 1, s)}},
        {"cone", {}, {cone0_1, cone1_1, walk(cone0_1, toward + 4, s)}},
        {"huddle", {}, {huddle_1, huddle_2, huddle_3}},
        {"surrounding", {2, 1, 0, 2, 1, 0, 5}, {walk(base_1, 3, 1), walk(base_2, 5, 2), base_3}},
    };
    // The surrounding draws read 2 for the first direction, then a count and a turn per critter.
    // The second critter draws 2 and 1: from base_2, with the line now at direction 4, it goes 2
    // steps in direction 5. The third draws a count of 0 and stays on its base.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formation);
        WmfType type;
        type.name = "formed";
        type.position = std::string(c.formation) + ", spacing:2";
        type.rows = {"ratio:100, pid:" + std::to_string(kWanderer) + ", distance:4"};
        ASSERT_TRUE(load_entries({"(3) formed nothing"}, {type}));
        // The group's size is drawn first, even for a fixed "(3)", so it has to stand before the
        // formation's own draws.
        std::vector<int> draws = {3};
        draws.insert(draws.end(), c.draws.begin(), c.draws.end());
        roll_force_draws(draws.data(), static_cast<int>(draws.size()));
        ASSERT_EQ(set_up_entry(0), 0) << debug_captured();
        EXPECT_EQ(roll_forced_left(), 0);
        std::vector<int> tiles;
        for (Object* o : of_pid(kWanderer)) tiles.push_back(o->tile);
        std::vector<int> want = c.tiles;
        // The object list is not in the order of creation as far as the test is concerned, so both
        // sides are sorted and compared as sets of tiles.
        std::sort(tiles.begin(), tiles.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(tiles, want);
        for (Object* o : of_pid(kWanderer)) EXPECT_EQ(o->rotation, tile_direction_to(o->tile, dude));
        roll_force_clear();
        remove_critters();
    }
}

// ---- Saved state

class WorldmapSaved : public WorldmapTravel {
 protected:
    // Writes the block through the game's file layer and reads it back as raw bytes, so that two
    // states can be compared as a whole.
    static std::vector<uint8_t> save() {
        XFile* f = db_fopen("block.bin", "wb");
        EXPECT_NE(f, nullptr);
        EXPECT_EQ(wmWorldMapSave(f), 0);
        db_fclose(f);
        return read_host_file("block.bin");
    }
    static int load_bytes(const std::vector<uint8_t>& bytes) {
        write_host_file("in.bin", bytes);
        XFile* f = db_fopen("in.bin", "rb");
        EXPECT_NE(f, nullptr);
        const int result = wmWorldMapLoad(f);
        db_fclose(f);
        return result;
    }
    // The block of this world's state, field by field from the layout.
    static WmfState hand_state() {
        WmfState s;
        s.special = 1;
        s.current_area = 2;
        s.x = 300;
        s.y = 200;
        s.in_car = 1;
        s.car_area = 1;
        s.fuel = 1234;
        // The positions depend on the index, so a shift by one record would show: area 5 must read
        // back with x 15.
        for (int a = 0; a < 49; ++a) {
            WmfAreaState area{10 + a, 20 + a, a < 3 ? 1 : 0, a == 1 ? 2 : 0, {}};
            // Only areas 1 and 2 have entrances, two and one, and the number of states has to
            // agree with them.
            if (a == 1) area.entrances = {0, 1};
            if (a == 2) area.entrances = {1};
            s.areas.push_back(area);
        }
        s.tiles_per_row = 2;
        s.subtile_states.assign(4 * 42, 1);
        // Index 5 is tile 0, row 0, column 5, as a row holds seven sub-tiles.
        s.subtile_states[5] = 2;
        // Table, entry and remaining count. The unlimited entry has no record.
        s.counters = {{0, 0, 0}};
        return s;
    }
};

TEST_F(WorldmapSaved, AHandWrittenBlockReadsBackToItsFieldsAndSavesTheSameBytes) {
    const std::vector<uint8_t> bytes = wmf_block(hand_state());
    // Counted in values of four bytes: 12 at the head, 5 for each of 49 areas, 3 entrance states,
    // 2 more, 168 sub-tile states, 1 for the number of counters and 3 for the counter itself. That
    // is 434 values or 1736 bytes.
    ASSERT_EQ(bytes.size(), size_t(4 * (12 + 49 * 5 + 3 + 2 + 4 * 42 + 1 + 3)));
    ASSERT_EQ(load_bytes(bytes), 0);
    EXPECT_EQ(wm_state.special_done, 1);
    EXPECT_EQ(wm_state.current_area, 2);
    EXPECT_EQ(wm_state.x, 300);
    EXPECT_EQ(wm_state.fuel, 1234);
    EXPECT_EQ(wm_state.car_area, 1);
    EXPECT_EQ(wm_tables.areas[5].x, 15);
    EXPECT_EQ(wm_tables.areas[1].state, 2);
    EXPECT_EQ(wm_tables.areas[1].entrances[1].state, 1);
    EXPECT_EQ(wm_tables.tiles[0].subtiles[0][5].state, 2);
    EXPECT_EQ(wm_tables.tables[0].entries[0].counter, 0);
    // Loading and saving must give the same bytes, which also covers the fields not checked one by
    // one above.
    EXPECT_EQ(save(), bytes);
}

TEST_F(WorldmapSaved, AMalformedBlockIsRefusedAndChangesNothing) {
    // Taken before the first bad block. Comparing a full save after each refusal shows that the
    // loader checks everything before it changes the world, so a fault late in the block cannot
    // leave half of it applied.
    const std::vector<uint8_t> before = save();
    // Starts from a good block and applies a single change, so each case is refused for that
    // change alone.
    auto with = [](auto change) {
        WmfState s = hand_state();
        change(s);
        return wmf_block(s);
    };
    const struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"48 areas", with([](WmfState& s) { s.areas.pop_back(); })},
        {"11 entrance states", with([](WmfState& s) { s.areas[1].entrances.assign(11, 1); })},
        {"a negative entrance count", with([](WmfState& s) { s.areas[1].entrances.clear(); })},
        {"another row width", with([](WmfState& s) { s.tiles_per_row = 4; })},
        {"more tiles", with([](WmfState& s) { s.subtile_states.resize(5 * 42, 0); })},
        {"a counter of a missing entry", with([](WmfState& s) { s.counters = {{0, 7, 1}}; })},
        {"a counter of a missing table", with([](WmfState& s) { s.counters = {{3, 0, 1}}; })},
        {"more counters than entries", with([](WmfState& s) { s.counters.assign(3, {0, 0, 1}); })},
        {"a current area outside", with([](WmfState& s) { s.current_area = 49; })},
        {"a car area outside", with([](WmfState& s) { s.car_area = -2; })},
        {"a pending map outside", with([](WmfState& s) { s.map = 3; })},
        {"a pending table outside", with([](WmfState& s) { s.table = 1; })},
        {"a pending entry outside", with([](WmfState& s) { s.table = 0, s.entry = 2; })},
        {"too much fuel", with([](WmfState& s) { s.fuel = 80001; })},
        {"negative fuel", with([](WmfState& s) { s.fuel = -1; })},
        // The world is two tiles of 350 x 300 wide and two high.
        {"the party left of the world", with([](WmfState& s) { s.x = -1; })},
        {"the party right of the world", with([](WmfState& s) { s.x = 700; })},
        {"the party far above the world", with([](WmfState& s) { s.y = INT_MIN + 122; })},
        {"the party below the world", with([](WmfState& s) { s.y = 600; })},
        {"an area outside the world", with([](WmfState& s) { s.areas[4].x = 700; })},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.bytes;
        if (std::string(c.what) == "a negative entrance count") {
            // Area 1's entrance count is the 5th value of its record.
            const size_t at = 4 * (12 + 5 + 4);
            // Four bytes of 0xFF are -1 in either byte order.
            bytes[at] = bytes[at + 1] = bytes[at + 2] = bytes[at + 3] = 0xFF;
        }
        EXPECT_EQ(load_bytes(bytes), -1) << c.what;
        EXPECT_EQ(save(), before) << c.what;
    }
    const std::vector<uint8_t> good = wmf_block(hand_state());
    // Cuts the block after each whole value, from nothing at all up to one value short of the end.
    // None of these may load.
    for (size_t cut = 0; cut < good.size(); cut += 4) {
        EXPECT_EQ(load_bytes(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))), -1) << cut;
    }
    EXPECT_EQ(save(), before);
}

TEST_F(WorldmapSaved, ANewGameRestoresThePristineWorldWithEverySubtileUnknown) {
    char program[] = "dunmarl2";
    char* argv[] = {program};
    ASSERT_EQ(gameconfig_init(0, 1, argv), 1);
    make_host_dirs("text/english/game");
    // The start-up needs a message file to open; a single line is enough for this test.
    write_host_file("text/english/game/worldmap.msg", "{1004}{}{Unknown}\n");
    ASSERT_EQ(wmWorldMap_init(), 0) << debug_captured();
    const std::vector<uint8_t> pristine = save();
    // wmWorldMap_init() leaves a copy of the untouched state on disk, the one that a reset later
    // reads back.
    EXPECT_EQ(read_host_file("worldmap.dat"), pristine);
    std::FILE* temp = std::fopen("worldmap.tmp", "rb");
    EXPECT_EQ(temp, nullptr) << "the temporary name is gone";
    if (temp != nullptr) std::fclose(temp);
    // A game changes the world; the next new game has it back.
    wmAreaSetPosition(1, 400, 400);
    wm_tables.tables[0].entries[0].counter = 0;
    wm_state.fuel = 5;
    wmWorldMapReset();
    EXPECT_EQ(wm_tables.areas[1].x, 300);
    EXPECT_EQ(wm_tables.tables[0].entries[0].counter, 1);
    // A new game starts with the full tank of 80000.
    EXPECT_EQ(wm_state.fuel, 80000);
    EXPECT_EQ(wm_state.x, 173);
    // Around the start position is revealed again, the rest unknown.
    EXPECT_EQ(wm_tables.tiles[0].subtiles[2][3].state, 2);
    EXPECT_EQ(wm_tables.tiles[3].subtiles[5][6].state, 0);
    gameconfig_exit(0);
}

}  // namespace
