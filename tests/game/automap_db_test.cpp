// The automap database: saving elevations into MAPS\AUTOMAP.DB, reading
// them back, and refusing damaged files without touching them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/automap.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/graph.h"
#include "game/map.h"
#include "game/object.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "tests/support/test_util.h"
#include "tests/support/world_fixture.h"
#include "tools/lib/automapdb.h"

namespace {

constexpr char kDbPath[] = "data/MAPS/AUTOMAP.DB";
// The tests check that this file is gone after a rewrite, after a failed rename and after each
// refused save, so a leftover temporary copy counts as a failure.
constexpr char kTmpPath[] = "data/MAPS/AUTOMAP.TMP";
constexpr int32_t kPidWall = 0x03000001;
constexpr int32_t kPidScenery = 0x02000001;
// The top byte is 0x02, the same as kPidScenery, so this is scenery by type; the bitmap leaves it
// out by its exact pid.
constexpr int32_t kPidHiddenScenery = 0x2000158;

bool host_file_exists(const char* path) {
    PlatFile* file = plat_fopen(path, "rb");
    if (file == nullptr) return false;
    plat_fclose(file);
    return true;
}

// Numbers in the database are big-endian. The bytes are widened to uint32_t before shifting, so a
// stored 0xFFFFFFFF comes back as -1. The caller must keep at + 3 inside the vector.
int32_t be32(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<int32_t>(uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                                uint32_t(bytes[at + 2]) << 8 | uint32_t(bytes[at + 3]));
}

// The offset table starts after one version byte and four bytes of end, with three elevations to a
// map. Map 7, elevation 2 is slot 23, at byte 5 + 4 * 23 = 97.
int32_t offset_of(const std::vector<uint8_t>& db, int map, int elevation) {
    return be32(db, 5 + 4 * (size_t(map) * 3 + elevation));
}

// The bitmap stored at an offset, expanded by the game's own decompressor.
std::vector<uint8_t> entry_bitmap(const std::vector<uint8_t>& db, int32_t offset) {
    // An entry is a 4-byte size, a 1-byte flag and then the data. The size counts the data alone,
    // so the next entry starts at offset + 5 + size.
    const int32_t size = be32(db, size_t(offset));
    const uint8_t flag = db[size_t(offset) + 4];
    const uint8_t* data = db.data() + offset + 5;
    // Flag 0 means the data is the bitmap itself; otherwise it has to expand to kAutomapBitmapSize
    // bytes.
    if (flag == 0) return std::vector<uint8_t>(data, data + size);
    std::vector<uint8_t> bitmap(kAutomapBitmapSize);
    EXPECT_EQ(graph_decompress(data, size, bitmap.data(), kAutomapBitmapSize), 0);
    return bitmap;
}

class AutomapDbTest : public testing::Test {
 protected:
    // The patches path is set and the directory made before db_init and automap_init, so that the
    // database lands under data/MAPS, where the tests read it. Map 3 is the first one whose
    // elevations can be saved.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world_start({}, &error)) << error;
        ASSERT_EQ(config_set_string(&game_config, "system", "master_patches", "data"), 1);
        plat_mkdir("data");
        ASSERT_EQ(db_init(nullptr, nullptr, "data", 1), 0);
        ASSERT_EQ(automap_init(), 0);
        map_header.index = 3;
        map_header.name[0] = 0;
        map_elevation = 0;
    }
    void TearDown() override {
        // Clears a rename failure a test may have armed, so that it cannot reach the next test.
        // The shutdown then runs in the reverse order of SetUp.
        plat_test_fail_nth_rename(0);
        automap_exit();
        db_exit();
        world_stop();
    }

    // The pid is overwritten after creation, and the bitmap goes by pid type. Pids other than
    // walls get the scenery art. Objects placed on the same tile keep their calling order, which
    // decides the tile's value.
    static Object* place(int32_t pid, int tile, int elevation, bool seen = true) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, pid_type(pid) == kPidTypeWall ? kWorldFidWall : kWorldFidScenery, -1), 0);
        obj->pid = pid;
        EXPECT_EQ(obj_move_to_tile(obj, tile, elevation, nullptr), 0);
        if (seen) obj->flags |= kObjectSeen;
        return obj;
    }

    // Sets the globals that automap_kor_save reads, and they stay set afterwards. The answer is 1
    // for saved, 0 for a map or elevation that keeps no automap, and -1 for a failure that must
    // leave the file as it was.
    static int save(int map, int elevation) {
        map_header.index = map;
        map_elevation = elevation;
        return automap_kor_save();
    }
};

// The header is 1 + 4 + 160 * 3 * 4 = 1925 bytes, and with no entries the end is 1925 too, 0x0785.
// An offset of -1 marks an elevation that is never kept, while 0 marks one not saved yet.
TEST_F(AutomapDbTest, AFreshDatabaseIsTheEmptyHeaderOfTheTables) {
    // Placed byte by byte from the header's layout.
    std::vector<uint8_t> expected(1925, 0);
    expected[0] = 1;
    expected[3] = 0x07;
    expected[4] = 0x85;  // end of data 1925
    for (size_t i = 5; i < 5 + 9 * 4; ++i) expected[i] = 0xFF;  // maps 0-2 keep none
    EXPECT_EQ(read_host_file(kDbPath), expected);
    // The tool's builder must give the same bytes as the game, since later tests use it to make
    // their input files.
    EXPECT_EQ(automapdb_build(AutomapDbDesc{}), expected);
    AutomapDbHeader header;
    ASSERT_EQ(automap_read_header(&header), 0);
    EXPECT_EQ(header.end, 1925);
    EXPECT_EQ(header.offsets[2][2], -1);
    EXPECT_EQ(header.offsets[3][0], 0);
}

TEST_F(AutomapDbTest, TheWriterMatchesAHandPlacedDatabaseOfARawAndACompressedEntry) {
    std::vector<uint8_t> expected(1925, 0);
    expected[0] = 1;
    for (size_t i = 5; i < 5 + 9 * 4; ++i) expected[i] = 0xFF;
    // Writes a big-endian number through a reference to the vector, so it keeps working after a
    // resize, but the four bytes must already exist.
    auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) expected[at + i] = uint8_t(value >> (24 - 8 * i));
    };
    // Map 3, elevation 0: raw, one wall on tile 0 (row 0, column 0: field 200,
    // the top pair of byte 50).
    put(5 + 4 * 9, 1925);
    const size_t raw = expected.size();
    // The raw entry takes 5 + 10000 bytes, which puts the compressed one at 1925 + 10005 = 11930.
    expected.resize(raw + 5 + 10000, 0);
    put(raw, 10000);
    expected[raw + 4] = 0;
    expected[raw + 5 + 50] = 0x40;
    // Map 3, elevation 1: all clear, one literal and then matches of 18 bytes
    // from ring position 4078 (0xFEE), the last one of 9.
    const size_t packed = expected.size();
    put(5 + 4 * 10, uint32_t(packed));
    std::vector<uint8_t> stream;
    int remaining = 10000;
    int items = 0;
    size_t flag_at = 0;
    while (remaining > 0) {
        // One flag byte leads each group of eight items, lowest bit first: a set bit is a literal,
        // a clear bit a match. Only the first item is a literal, so the later flag bytes stay 0.
        if (items % 8 == 0) {
            flag_at = stream.size();
            stream.push_back(0);
        }
        if (items == 0) {
            stream[flag_at] |= 1;
            stream.push_back(0);
            remaining -= 1;
        } else {
            const int length = remaining < 18 ? remaining : 18;
            stream.push_back(0xEE);
            // The high nibble holds the top four bits of the position and the low nibble the
            // length less 3: 18 gives 0xFF, the final 9 gives 0xF6. After the literal, 9999 bytes
            // remain, which is 555 matches of 18 and one of 9.
            stream.push_back(uint8_t(0xF0 | (length - 3)));
            remaining -= length;
        }
        ++items;
    }
    expected.resize(packed + 5);
    // The stream is 70 flag bytes, 1 literal and 556 matches of 2 bytes, 1183 in all. The stored
    // size leaves out the 5-byte entry head.
    put(packed, uint32_t(stream.size()));
    expected[packed + 4] = 1;
    expected.insert(expected.end(), stream.begin(), stream.end());
    // The end can only be written once both entries are in place: 11930 + 5 + 1183 = 13118.
    put(1, uint32_t(expected.size()));

    AutomapDbDesc desc;
    AutomapDbEntryDesc wall;
    wall.map = 3;
    ASSERT_TRUE(automapdb_set_field(&wall.bitmap, 0, 1));
    AutomapDbEntryDesc clear;
    clear.map = 3;
    clear.elevation = 1;
    clear.compressed = true;
    desc.entries = {wall, clear};
    EXPECT_EQ(automapdb_build(desc), expected);
    // The game's decompressor reads the hand-made stream back to 10000 zeros.
    EXPECT_EQ(entry_bitmap(expected, int32_t(packed)), std::vector<uint8_t>(10000, 0));
}

// The field is row * 200 + 200 - column, with byte field / 4 and shift 6 - 2 * (field % 4). Tile
// 39999 is row 199, column 199: field 39801, byte 9950, shift 4.
TEST_F(AutomapDbTest, TilesMapToTheirFieldsRightToLeftInEachRow) {
    struct Case {
        int tile;
        int byte;
        int shift;
    } const cases[] = {
        {0, 50, 6},         // column 0 takes the first field of the next row
        {1, 49, 0},         // field 199
        {199, 0, 4},        // field 1
        {20100, 5025, 6},   // row 100, column 100: field 20100
        {39999, 9950, 4},   // field 39801
    };
    for (const Case& c : cases) {
        int byte = -1;
        int shift = -1;
        ASSERT_EQ(automap_field_of_tile(c.tile, &byte, &shift), 1) << c.tile;
        EXPECT_EQ(byte, c.byte) << c.tile;
        EXPECT_EQ(shift, c.shift) << c.tile;
        std::vector<uint8_t> bitmap(10000);
        // The value 3 sets both bits of the pair, so a field that is off by even one bit shows in
        // the byte.
        ASSERT_TRUE(automapdb_set_field(&bitmap, c.tile, 3));
        EXPECT_EQ(bitmap[size_t(c.byte)], 3 << c.shift) << c.tile;
    }
    int byte;
    int shift;
    // The bitmap has fields 0 to 39999. Column 0 of the last row would need 39800 + 200 = 40000,
    // so that valid tile has no field and is refused like a tile off the map.
    EXPECT_EQ(automap_field_of_tile(39800, &byte, &shift), 0);  // field 40000
    EXPECT_EQ(automap_field_of_tile(-1, &byte, &shift), 0);
    EXPECT_EQ(automap_field_of_tile(40000, &byte, &shift), 0);
}

TEST_F(AutomapDbTest, TheBitmapKeepsSeenWallsAndSceneryWithTheLaterValueOnATile) {
    place(kPidWall, 500, 0);
    place(kPidScenery, 500, 0);  // later on the tile's list
    place(kPidScenery, 600, 0, false);
    place(kPidHiddenScenery, 700, 0);
    place(kPidWall, 39800, 0);
    place(kPidWall, 800, 1);
    std::vector<uint8_t> bitmap(10000);
    automap_build_bitmap(bitmap.data(), 0);
    EXPECT_EQ(automapdb_field(bitmap, 500), 2);
    EXPECT_EQ(automapdb_field(bitmap, 600), 0);
    EXPECT_EQ(automapdb_field(bitmap, 700), 0);
    EXPECT_EQ(automapdb_field(bitmap, 800), 0);
    // Comparing the whole bitmap also shows that the wall on tile 39800, which has no field, left
    // no mark anywhere else.
    std::vector<uint8_t> one(10000);
    automapdb_set_field(&one, 500, 2);
    EXPECT_EQ(bitmap, one);
}

// The bitmap against its plain statement, over every object the find of the
// elevation meets, on random maps: objects of every kind, seen or not, on all
// three elevations, several on a tile, near walked tiles, with an art type
// hidden or none.
TEST_F(AutomapDbTest, TheBitmapMatchesItsPlainStatementOnRandomMaps) {
    const int32_t pids[] = {kPidWall,   kPidScenery, kPidHiddenScenery, 0x00000001,
                            0x01000001, 0x05000001,  0x04000001};
    // Picked independently of the pid, so art and pid often disagree, and a builder that went by
    // the art type would fail.
    const int fids[] = {kWorldFidWall, kWorldFidScenery, kWorldFidItem, kWorldFidCritter,
                        kWorldFidMarker};
    for (const int count : {0, 1, 40, 3000}) {
        for (const int hidden : {-1, int(kArtTypeScenery)}) {
            SCOPED_TRACE(testing::Message() << count << " objects, hidden type " << hidden);
            obj_remove_all();
            // The seed depends on the count alone, so the runs with and without a hidden type
            // start from the same objects.
            uint32_t seed = 5u + uint32_t(count);
            // Advances the generator, then returns it without its low 8 bits, which repeat with
            // short periods in a generator of this kind.
            auto next = [&]() { return seed = seed * 1103515245u + 12345u, seed >> 8; };
            for (int i = 0; i < count; ++i) {
                Object* obj = nullptr;
                ASSERT_EQ(obj_create(&obj, fids[next() % 5], -1), 0);
                obj->pid = pids[next() % 7];
                // About a quarter of the objects go to one of 50 tiles, multiples of 797 up to
                // 39053, so that many share a tile and the order among them matters.
                const int tile = next() % 4 == 0 ? int(next() % 50) * 797 : int(next() % 40000);
                ASSERT_EQ(obj_move_to_tile(obj, tile, int(next() % 3), nullptr), 0);
                if (next() % 3 != 0) obj->flags |= kObjectSeen;
            }
            for (int i = 0; i < count / 10; ++i) obj_mark_tile_walked(int(next() % 40000));
            if (hidden != -1) art_toggle_hidden(hidden);
            for (int elevation = 0; elevation < 3; ++elevation) {
                // The buffer starts out dirty, so the builder has to clear it itself; with 0
                // objects the result must still be all zeros.
                std::vector<uint8_t> bitmap(10000, 0xA5);
                automap_build_bitmap(bitmap.data(), elevation);
                std::vector<uint8_t> expected(10000);
                for (Object* o = obj_find_first_at_elevation(elevation); o != nullptr;
                     o = obj_find_next_at_elevation()) {
                    // The reference walks the elevation with the find functions and lets a later
                    // object replace an earlier one on its tile, so it depends on the same order
                    // as the builder.
                    if (o->tile == -1 || (o->flags & kObjectSeen) == 0) continue;
                    const int type = pid_type(o->pid);
                    if (type == kPidTypeWall) automapdb_set_field(&expected, o->tile, 1);
                    if (type == kPidTypeScenery && o->pid != kPidHiddenScenery) {
                        automapdb_set_field(&expected, o->tile, 2);
                    }
                }
                EXPECT_EQ(bitmap, expected) << "elevation " << elevation;
            }
            // The call is a toggle, so a second one restores the art type before the next round.
            if (hidden != -1) art_toggle_hidden(hidden);
        }
    }
}

// A first save of an elevation is appended at the end. Saving it again keeps its offset, and every
// entry behind it, along with the end, moves by the change in size.
TEST_F(AutomapDbTest, SavesAppendAndRewritesMoveTheLaterEntries) {
    place(kPidWall, 100, 0);
    place(kPidWall, 300, 1);
    place(kPidWall, 400, 2);

    ASSERT_EQ(save(3, 0), 1);
    std::vector<uint8_t> db = read_host_file(kDbPath);
    const int32_t first = be32(db, 1925);
    EXPECT_EQ(offset_of(db, 3, 0), 1925);
    EXPECT_EQ(be32(db, 1), 1925 + 5 + first);
    EXPECT_EQ(db[1925 + 4], 1);
    EXPECT_EQ(db.size(), size_t(be32(db, 1)));

    ASSERT_EQ(save(3, 1), 1);
    ASSERT_EQ(save(7, 2), 1);
    db = read_host_file(kDbPath);
    const int32_t second = offset_of(db, 3, 1);
    const int32_t third = offset_of(db, 7, 2);
    EXPECT_EQ(second, 1925 + 5 + first);
    const std::vector<uint8_t> third_bitmap = entry_bitmap(db, third);

    // Elevation 0 again with a bitmap that packs to another size.
    for (int t = 1000; t < 1400; t += 7) place(kPidWall, t, 0);
    ASSERT_EQ(save(3, 0), 1);
    const std::vector<uint8_t> after = read_host_file(kDbPath);
    const int32_t new_size = be32(after, 1925);
    // With equal sizes delta would be 0 and the checks on moved offsets below would prove nothing.
    ASSERT_NE(new_size, first);
    const int32_t delta = new_size - first;
    EXPECT_EQ(offset_of(after, 3, 0), 1925);
    EXPECT_EQ(offset_of(after, 3, 1), second + delta);
    EXPECT_EQ(offset_of(after, 7, 2), third + delta);
    EXPECT_EQ(be32(after, 1), be32(db, 1) + delta);
    // A negative delta wraps as size_t, and the sum wraps back to the right size.
    EXPECT_EQ(after.size(), db.size() + size_t(delta));
    EXPECT_EQ(entry_bitmap(after, third + delta), third_bitmap);
    std::vector<uint8_t> expected(10000);
    automap_build_bitmap(expected.data(), 0);
    EXPECT_EQ(entry_bitmap(after, 1925), expected);
    EXPECT_FALSE(host_file_exists(kTmpPath));

    // The last entry rewritten: nothing follows it to copy.
    place(kPidWall, 5000, 2);
    ASSERT_EQ(save(7, 2), 1);
    const std::vector<uint8_t> last = read_host_file(kDbPath);
    EXPECT_EQ(offset_of(last, 7, 2), third + delta);
    EXPECT_EQ(last.size(), size_t(be32(last, 1)));
    // The compared part runs from the header to the start of the rewritten entry. It includes the
    // stored end, so the entry has to pack to the same size as before.
    EXPECT_EQ(std::vector<uint8_t>(last.begin(), last.begin() + third + delta),
              std::vector<uint8_t>(after.begin(), after.begin() + third + delta));
}

TEST_F(AutomapDbTest, MapsWithoutAnAutomapSaveNothing) {
    place(kPidWall, 100, 0);
    const std::vector<uint8_t> before = read_host_file(kDbPath);
    struct Case {
        // Maps 0 to 2 hold -1 in the header; -1 and 160 lie outside the 160 maps, and 3 and -1
        // outside the three elevations.
        int map;
        int elevation;
    } const cases[] = {{0, 0}, {1, 1}, {2, 2}, {-1, 0}, {160, 0}, {3, 3}, {3, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(save(c.map, c.elevation), 0) << c.map << "/" << c.elevation;
    }
    EXPECT_EQ(read_host_file(kDbPath), before);
    // A header that says -1 for a map the tables allow answers 0 too.
    AutomapDbDesc desc;
    // Overrides one offset as map, elevation, value. Map 5 is in range, so the 0 below comes from
    // the header read from disk.
    desc.offsets = {{5, 0, -1}};
    ASSERT_EQ(automapdb_write_file(kDbPath, desc), 0);
    EXPECT_EQ(save(5, 0), 0);
}

// Each byte holds four nearly random fields, so repeats long enough for a match are rare and
// packing would not make the bitmap smaller. The entry then keeps its full 10000 bytes with flag
// 0.
TEST_F(AutomapDbTest, RandomFieldsAreStoredRaw) {
    uint32_t seed = 12345;
    for (int tile = 0; tile < 40000; tile += 1) {
        seed = seed * 1103515245u + 12345u;
        const int value = int(seed >> 16) % 3;
        if (value != 0) place(value == 1 ? kPidWall : kPidScenery, tile, 0);
    }
    ASSERT_EQ(save(3, 0), 1);
    const std::vector<uint8_t> db = read_host_file(kDbPath);
    EXPECT_EQ(be32(db, 1925), 10000);
    EXPECT_EQ(db[1925 + 4], 0);
    std::vector<uint8_t> expected(10000);
    automap_build_bitmap(expected.data(), 0);
    EXPECT_EQ(entry_bitmap(db, 1925), expected);
}

TEST_F(AutomapDbTest, AFailedRenameKeepsTheOldDatabase) {
    place(kPidWall, 100, 0);
    ASSERT_EQ(save(3, 0), 1);
    // Puts an entry behind map 3's, so the save that fails below is a rewrite with data after it
    // to copy.
    ASSERT_EQ(save(4, 0), 1);
    const std::vector<uint8_t> before = read_host_file(kDbPath);
    place(kPidWall, 900, 0);
    debug_capture_start();
    // Arms the very next rename to fail, so it must come after the two saves that have to succeed.
    plat_test_fail_nth_rename(1);
    EXPECT_EQ(save(3, 0), -1);
    debug_capture_stop();
    EXPECT_NE(debug_captured().find("Error renaming database!"), std::string::npos);
    EXPECT_EQ(read_host_file(kDbPath), before);
    EXPECT_FALSE(host_file_exists(kTmpPath));
}

// Each case writes a file with one fault and saves an elevation of map 3. The save must return -1,
// leave every byte alone and leave no temporary file.
TEST_F(AutomapDbTest, DamagedDatabasesAreRefusedAndLeftAlone) {
    place(kPidWall, 100, 0);
    place(kPidWall, 100, 1);
    auto raw_entry = [](int map, int elevation) {
        AutomapDbEntryDesc entry;
        entry.map = map;
        entry.elevation = elevation;
        return entry;
    };
    auto packed_entry = [](int map, int elevation) {
        AutomapDbEntryDesc entry;
        entry.map = map;
        entry.elevation = elevation;
        entry.compressed = true;
        automapdb_set_field(&entry.bitmap, 4000, 1);
        return entry;
    };
    struct Case {
        const char* name;
        AutomapDbDesc desc;
        int elevation;  // saved on map 3
    };
    std::vector<Case> cases;
    {
        AutomapDbDesc d;
        d.version = 2;
        cases.push_back({"version 2", d, 0});
    }
    {
        AutomapDbDesc d;
        d.cut = 1000;
        cases.push_back({"cut header", d, 0});
    }
    {
        AutomapDbDesc d;
        d.entries = {raw_entry(3, 0)};
        // The bad offset belongs to map 4 while map 3 is saved, so the whole table has to be
        // checked and not just the slot in use.
        d.offsets = {{4, 0, 1000}};
        cases.push_back({"offset inside the header", d, 0});
    }
    {
        AutomapDbDesc d;
        d.entries = {raw_entry(3, 0)};
        d.offsets = {{3, 0, 50000}};
        cases.push_back({"offset past the end", d, 0});
    }
    {
        AutomapDbDesc d;
        d.end = 1000;
        cases.push_back({"end inside the header", d, 0});
    }
    {
        AutomapDbDesc d;
        d.end = 99999;
        cases.push_back({"end past the file", d, 0});
    }
    {
        AutomapDbDesc d;
        AutomapDbEntryDesc e = raw_entry(3, 0);
        e.size = 20000;
        d.entries = {e};
        // The end is set to 11930, which fits the 10000 bytes really there, so only the entry's
        // size is wrong: it would reach 1925 + 5 + 20000 = 21930.
        d.end = 1925 + 5 + 10000;
        cases.push_back({"old entry past the file", d, 0});
    }
    {
        AutomapDbDesc d;
        AutomapDbEntryDesc e = raw_entry(3, 1);
        // Added to the 5-byte head, -5 gives an entry that ends where it starts, still inside the
        // file, so the sign itself has to be checked. Elevation 1 is saved because that is the
        // entry being replaced.
        e.size = -5;
        d.entries = {e};
        cases.push_back({"negative old size", d, 1});
    }
    {
        AutomapDbDesc d;
        d.entries = {packed_entry(3, 1)};
        // Elevation 0 has no entry and would be appended at the end, but 1928 lies inside the head
        // of elevation 1's entry, and writing there would destroy it.
        d.end = 1925 + 3;
        cases.push_back({"append where the end is not", d, 0});
    }
    for (const Case& c : cases) {
        // Replaces the file from the previous case, so the cases do not depend on each other.
        ASSERT_EQ(automapdb_write_file(kDbPath, c.desc), 0);
        const std::vector<uint8_t> before = read_host_file(kDbPath);
        EXPECT_EQ(save(3, c.elevation), -1) << c.name;
        EXPECT_EQ(read_host_file(kDbPath), before) << c.name;
        EXPECT_FALSE(host_file_exists(kTmpPath)) << c.name;
    }
}

}  // namespace
