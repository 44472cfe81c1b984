/*
 * Checks the colour module by driving its functions and reading back its global tables, its error
 * text and what reaches the screen. Table files come from an in-memory map through the module's
 * file hooks, or from real files through the file layer, and counting memory hooks can refuse
 * allocations on demand. Tests in the screen fixture also record each palette that the screen
 * reports through its callback. Expected values come from small hand-made tables, or from a slow
 * exhaustive search for the inverse table. The module's state and the helpers' globals outlast a
 * test, and the list of opened names is not cleared here, so tests that count opens or expect
 * start-up values need a process where no earlier test has touched them.
 */
#include "plib/color.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/plat_test.h"
#include "plib/db.h"
#include "plib/screen.h"
#include "plib/zeb/winmain.h"
#include "tests/support/test_util.h"
#include "tests/support/winmain_fixture.h"
#include "tools/lib/colorpal.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Palette = std::array<uint8_t, 768>;

// The palette's 256 * 3 bytes and one byte for each of the 32 * 32 * 32 fifteen-bit colours, 33536
// in all. A tag, where a file has one, starts at this offset.
constexpr int kPlainSize = 768 + 32768;

// ---- In-memory files behind the file hooks ----

std::map<std::string, Bytes> g_files;
// One open of an in-memory file. The pointer leads into g_files, whose elements keep their
// addresses when other names are added; giving an existing name new bytes changes what an entry
// already made for it sees.
struct OpenFile {
    const Bytes* bytes;
    size_t position;
    bool open;
};
// Entries are added and not removed, so a handle, which is an index plus one, stays good after a
// close and a forgotten close can still be counted.
std::vector<OpenFile> g_open_files;
std::vector<std::pair<std::string, int>> g_opened;  // name and flags

// The name is recorded before the lookup, so g_opened lists failed opens as well. Handles count
// from 1, which keeps them apart from the -1 that reports an unknown name.
intptr_t memory_open(const char* name, int flags) {
    g_opened.push_back({name, flags});
    auto it = g_files.find(name);
    if (it == g_files.end()) return -1;
    g_open_files.push_back({&it->second, 0, true});
    return intptr_t(g_open_files.size());
}

// The count is cut to the bytes left, so a read past the end comes back short, and as 0 once the
// file is used up. This is how the truncated files below look to the loader. A handle that was not
// given out makes at() throw.
int memory_read(intptr_t handle, void* buffer, int count) {
    OpenFile& f = g_open_files.at(size_t(handle - 1));
    size_t n = std::min(size_t(count), f.bytes->size() - f.position);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n > 0) std::memcpy(buffer, f.bytes->data() + f.position, n);
    f.position += n;
    return int(n);
}

void memory_close(intptr_t handle) { g_open_files.at(size_t(handle - 1)).open = false; }

int open_file_count() {
    int n = 0;
    for (const OpenFile& f : g_open_files) n += f.open ? 1 : 0;
    return n;
}

void use_memory_files() { color_set_file_funcs(memory_open, memory_read, memory_close); }

// ---- The file layer behind the file hooks, as the window system installs it ----

intptr_t db_open(const char* name, int flags) {
    // The hooks use -1 for failure where the file layer gives a null pointer, so the result is
    // translated here, and the open flag is turned into a mode string.
    XFile* f = db_fopen(name, (flags & kColorOpenText) ? "rt" : "rb");
    return f != nullptr ? reinterpret_cast<intptr_t>(f) : -1;
}
int db_read(intptr_t handle, void* buffer, int count) {
    // With an item size of 1 the number of items read is the number of bytes, which is what the
    // hook has to return.
    return int(db_fread(buffer, 1, size_t(count), reinterpret_cast<XFile*>(handle)));
}
void db_close(intptr_t handle) { db_fclose(reinterpret_cast<XFile*>(handle)); }

// ---- Counting memory hooks ----

int g_allocations = 0;
int g_frees = 0;
int g_allow = -1;  // allocations still granted; -1 for no limit

// A limit of 0 refuses the request without counting it, a positive limit is used up by one per
// grant, and a negative one is left alone. g_allocations therefore holds granted blocks only and
// can be compared with g_frees.
void* counting_malloc(uint32_t size) {
    if (g_allow == 0) return nullptr;
    if (g_allow > 0) --g_allow;
    ++g_allocations;
    return std::malloc(size);
}
void* counting_realloc(void* block, int32_t size) { return std::realloc(block, size_t(size)); }
void counting_free(void* block) {
    ++g_frees;
    std::free(block);
}

// The counters start again from zero here, so a test that loads tables first and calls this
// afterwards counts only what follows.
void use_counting_memory() {
    g_allocations = 0;
    g_frees = 0;
    g_allow = -1;
    color_set_memory_funcs(counting_malloc, counting_realloc, counting_free);
}

// ---- A hand-written table file ----
//
// Entries 0-3 are used: black, (40, 20, 0), (40, 0, 0), (62, 62, 62), whose
// 15-bit colours are (0, 0, 0), (20, 10, 0), (20, 0, 0), (31, 31, 31). Entry 17
// reads (64, 0, 0) and every other entry (255, 255, 255): all unused. The
// inverse table maps each 15-bit colour to a hash of it, so that each lookup
// shows which cell was read, except that (31, 1, 0) maps to entry 2.

uint8_t cell(int r, int g, int b) { return uint8_t((r * 37 + g * 11 + b * 3 + 5) & 0xFF); }

Bytes hand_table() {
    Bytes file(kPlainSize, 0);
    // All entries are first marked unused with components above 63, then the first four and entry
    // 17 are overwritten. Entry 17 has just one component out of range, which shows that a single
    // one is enough to make an entry unused.
    for (int i = 0; i < 256; ++i) {
        uint8_t* e = &file[size_t(i) * 3];
        e[0] = e[1] = e[2] = 0xFF;
    }
    const uint8_t used[4][3] = {{0, 0, 0}, {40, 20, 0}, {40, 0, 0}, {62, 62, 62}};
    std::memcpy(file.data(), used, sizeof used);
    file[17 * 3] = 64;
    file[17 * 3 + 1] = 0;
    file[17 * 3 + 2] = 0;
    for (int r = 0; r < 32; ++r) {
        for (int g = 0; g < 32; ++g) {
            for (int b = 0; b < 32; ++b)
                file[768 + size_t((r << 10) | (g << 5) | b)] = cell(r, g, b);
        }
    }
    // Set after the loops so that it replaces the hash. The overflowing mix case looks this cell
    // up, and it has to find a real entry there, because the result is then taken from that
    // entry's intensity row.
    file[768 + size_t((31 << 10) | (1 << 5))] = 2;
    return file;
}

// The hand table with the tag and three tables whose bytes say where they came from.
Bytes hand_tagged_table() {
    // The rows are a * (table + 1) + b, cut to a byte, so the same cell differs between the three
    // tables: row 17, column 5 holds 22, 39 and 56. Tables loaded in the wrong order would show.
    Bytes file = hand_table();
    const uint8_t tag[4] = {0x43, 0x57, 0x45, 0x4E};
    file.insert(file.end(), tag, tag + 4);
    for (int table = 0; table < 3; ++table) {
        for (int a = 0; a < 256; ++a) {
            for (int b = 0; b < 256; ++b) file.push_back(uint8_t(a * (table + 1) + b));
        }
    }
    return file;
}

// A copy of the palette, the used flags and the four lookup tables, taken to prove that a refused
// call changed nothing or that a pop brought everything back. Blend tables, the system palette and
// the gamma are not part of it.
struct Snapshot {
    Palette palette;
    std::array<uint8_t, 256> used;
    Bytes inverse, intensity, mix, mult;
};

Snapshot snapshot() {
    Snapshot s;
    std::memcpy(s.palette.data(), color_palette, 768);
    for (int i = 0; i < 256; ++i) s.used[size_t(i)] = uint8_t(color_is_used(i));
    auto bytes_of = [](const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        return Bytes(b, b + n);
    };
    s.inverse = bytes_of(color_index_of_rgb555, sizeof color_index_of_rgb555);
    s.intensity = bytes_of(color_intensity_table, sizeof color_intensity_table);
    s.mix = bytes_of(color_mix_table, sizeof color_mix_table);
    s.mult = bytes_of(color_mult_table, sizeof color_mult_table);
    return s;
}

bool same(const Snapshot& a, const Snapshot& b) {
    return a.palette == b.palette && a.used == b.used && a.inverse == b.inverse &&
           a.intensity == b.intensity && a.mix == b.mix && a.mult == b.mult;
}

// Puts the module into a known state and leaves the in-memory file hooks installed. A failed
// ASSERT leaves only this helper; the calling test runs on.
void load_hand_table() {
    g_files["hand.pal"] = hand_table();
    use_memory_files();
    ASSERT_EQ(color_load_table("hand.pal"), 1);
}

// ---- The screen, so that what the module sends can be read back ----

int g_instance_tag;
// The address of a local object serves as an instance handle: it is not null and belongs to
// nothing else in the process.
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(&g_instance_tag);

std::vector<Palette> g_sent;
// Runs as the screen's palette callback and copies the 768 bytes the screen holds at that moment,
// so g_sent lists the palettes in the order they were sent, after the gamma has been applied.
void record_sent() {
    unsigned char* p = screen_get_palette();
    ASSERT_NE(p, nullptr);
    Palette copy;
    std::memcpy(copy.data(), p, 768);
    g_sent.push_back(copy);
}

// Gives a test a 640 by 480 screen of 8 bits per pixel. The recording callback goes in last, so
// palettes sent while the screen starts are not in g_sent, and it comes out before the screen is
// shut down.
class ColorScreen : public testing::Test {
 protected:
    void SetUp() override {
        // A fatal failure inside a called function only returns from that function; this wrapper
        // makes it end SetUp too, so no mode is set on a window that did not start.
        ASSERT_NO_FATAL_FAILURE(winmain_fixture_start(kInstance));
        ASSERT_EQ(screen_set_mode(640, 480, 8), 0);
        g_sent.clear();
        screen_set_palette_callback(record_sent);
    }
    void TearDown() override {
        screen_set_palette_callback(nullptr);
        screen_directdraw_exit();
    }

    // Entry index as the screen shows it, 6-bit.
    static std::array<int, 3> shown(int index) {
        // EXPECT is used because an ASSERT returns without a value and cannot stand in a function
        // that returns one.
        unsigned char r = 0, g = 0, b = 0;
        EXPECT_EQ(screen_get_palette_entry(index, &r, &g, &b), 0);
        return {r, g, b};
    }
};

Palette filled(uint8_t value) {
    Palette p;
    p.fill(value);
    return p;
}

// ---- Loading table files ----

TEST(ColorLoadTable, UntaggedTableComputesIntensityMixAndMultiply) {
    load_hand_table();
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0].second, 0x200) << "opened for binary reading";
    EXPECT_EQ(open_file_count(), 0) << "closed again";

    // Entry 17 read (64, 0, 0): black and unused, like the other marked entries.
    const uint8_t* e17 = &color_palette[17 * 3];
    EXPECT_EQ(e17[0] + e17[1] + e17[2], 0);
    EXPECT_EQ(color_is_used(17), 0);
    EXPECT_EQ(color_is_used(4), 0);
    EXPECT_EQ(color_is_used(1), 1);
    EXPECT_EQ(color_palette[3], 40);
    EXPECT_EQ(color_palette[4], 20);

    // Computed rows of an unused colour are zero at all 256 levels. Entry 4 has all components out
    // of range, entry 17 only its red.
    for (int l = 0; l < 256; ++l) {
        ASSERT_EQ(color_intensity_table[17][l], 0) << "level " << l;
        ASSERT_EQ(color_intensity_table[4][l], 0) << "level " << l;
    }

    // The lookups run while the array is being filled, so it has to come after the load. Results
    // are cut to whole numbers: level 64 gives 20 * 64 / 128 = 10, level 192 gives 20 + 11 * 64 /
    // 128 = 25, and multiplying 20 by 31 gives 620 / 32 = 19. In the overflowing mix red is 40 -
    // 31 = 9 too high; 10 - 9 = 1 leaves the green of (31, 1, 0), and 128 + 9 = 137 is the level
    // that lightens it.
    struct Case {
        const char* name;
        int got;
        int expected;
    } cases[] = {
        // Colour 1 is (20, 10, 0): toward black below 128, toward white above.
        {"intensity 0 is black", color_intensity_table[1][0], cell(0, 0, 0)},
        {"intensity 64 is half", color_intensity_table[1][64], cell(10, 5, 0)},
        {"intensity 127 is 127/128", color_intensity_table[1][127], cell(19, 9, 0)},
        {"intensity 128 is the colour", color_intensity_table[1][128], cell(20, 10, 0)},
        {"intensity 192 is half way to white", color_intensity_table[1][192], cell(25, 20, 15)},
        {"intensity 255 is nearly white", color_intensity_table[1][255], cell(30, 30, 30)},
        {"level 1.0 is entry 128", color_intensity(65536, 1), cell(20, 10, 0)},
        {"level above 255 holds at 255", color_intensity(0x7FFFFFFF, 1), cell(30, 30, 30)},
        {"negative level holds at 0", color_intensity(-65536, 1), cell(0, 0, 0)},
        // Red sums to 40, green to 10: (31, 1, 0) is colour 2, lightened by entry 137.
        {"overflowing mix turns lighter", color_mix(1, 2), cell(20, 2, 2)},
        {"mix is symmetric here", color_mix(2, 1), cell(20, 2, 2)},
        {"mix within range", color_mix(2, 0), cell(20, 0, 0)},
        {"multiply", color_mult(1, 2), cell(12, 0, 0)},
        {"multiply by white-ish", color_mult(1, 3), cell(19, 9, 0)},
        {"mix of unused a gives used b", color_mix(17, 1), 1},
        {"multiply of unused a gives used b", color_mult(17, 1), 1},
        {"both unused gives a", color_mix(17, 4), 17},
        {"mix with unused b gives a", color_mix(1, 17), 1},
        {"multiply with unused b gives a", color_mult(2, 17), 2},
        {"mix index out of range", color_mix(256, 1), 0},
        {"intensity index out of range", color_intensity(65536, -1), 0},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(ColorLoadTable, TaggedTableTakesItsTablesFromTheFile) {
    g_files["tagged.pal"] = hand_tagged_table();
    // 33536 bytes of palette and inverse table, 4 of tag, and three tables of 65536 bytes make
    // 230148.
    ASSERT_EQ(g_files["tagged.pal"].size(), 230148u);
    use_memory_files();
    ASSERT_EQ(color_load_table("tagged.pal"), 1);
    EXPECT_EQ(color_is_used(17), 0);
    EXPECT_EQ(color_rgb555_to_index((31 << 10) | (1 << 5)), 2);
    // Even the unused colour's rows come from the file, not from computation.
    EXPECT_EQ(color_intensity_table[17][5], 22);
    EXPECT_EQ(color_mix_table[17][5], uint8_t(17 * 2 + 5));
    EXPECT_EQ(color_mult_table[17][5], uint8_t(17 * 3 + 5));
    EXPECT_EQ(color_mult_table[255][255], uint8_t(255 * 3 + 255));
}

// Lengths on either side of each part's end are tried: nothing, the palette alone, 33535 bytes, a
// tag with nothing behind it, and 230147 bytes. Each must fail with the same message, close the
// file and leave the tables exactly as the hand table set them, so nothing may be stored before
// the whole file has been read.
TEST(ColorLoadTable, RefusesShortFilesAndKeepsTheTables) {
    load_hand_table();
    const Snapshot before = snapshot();
    const Bytes plain = hand_table();
    const Bytes tagged = hand_tagged_table();
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"palette only", Bytes(plain.begin(), plain.begin() + 768)},
        {"one byte short of the inverse table", Bytes(plain.begin(), plain.end() - 1)},
        {"tagged tables one byte short", Bytes(tagged.begin(), tagged.end() - 1)},
        {"tag with no tables", Bytes(tagged.begin(), tagged.begin() + kPlainSize + 4)},
    };
    for (const Case& c : cases) {
        Bytes altered = c.bytes;
        // Anything the loader might take in would differ from the kept tables.
        for (uint8_t& b : altered) b = uint8_t(b ^ 0x01);
        // Flipping a bit in every byte spoils the tag as well. Without putting it back, the two
        // tagged cases would count as complete untagged files and load.
        if (altered.size() >= kPlainSize + 4) std::memcpy(&altered[kPlainSize], "CWEN", 4);
        g_files["short.pal"] = altered;
        EXPECT_EQ(color_load_table("short.pal"), 0) << c.name;
        EXPECT_STREQ(color_get_error(), "color: color table too short\n") << c.name;
        EXPECT_TRUE(same(snapshot(), before)) << c.name << " changed the tables";
        EXPECT_EQ(open_file_count(), 0) << c.name << " left the file open";
    }
}

// A table of the right length whose palette shows nothing but black, all
// zeros or every entry unused, would play every screen black: it is refused
// and the tables are kept. One colour in it is enough to load it.
TEST(ColorLoadTable, RefusesATableOfNothingButBlackAndKeepsTheTables) {
    load_hand_table();
    const Snapshot before = snapshot();
    // A component of 64 or more makes its entry unused, and an unused entry reads as black, so
    // fills of 64, 200 and 255 leave no colour. An entry of (0, 0, 1) among them is already enough
    // to load. The inverse table is the hand table's in every row, so only the palette decides the
    // result.
    struct Case {
        const char* name;
        int fill;      // every palette byte
        int entry;     // an entry set apart, or -1
        int r, g, b;   // its components
        int loads;
    } cases[] = {
        {"all zeros", 0, -1, 0, 0, 0, 0},
        {"every component above 63", 64, -1, 0, 0, 0, 0},
        {"every entry unused but one black", 255, 9, 0, 0, 0, 0},
        {"unused entries and one colour", 200, 9, 0, 0, 1, 1},
        {"zeros and one colour", 0, 255, 63, 63, 63, 1},
    };
    for (const Case& c : cases) {
        Bytes file = hand_table();
        std::fill(file.begin(), file.begin() + 768, uint8_t(c.fill));
        if (c.entry != -1) {
            file[size_t(c.entry) * 3] = uint8_t(c.r);
            file[size_t(c.entry) * 3 + 1] = uint8_t(c.g);
            file[size_t(c.entry) * 3 + 2] = uint8_t(c.b);
        }
        g_files["black.pal"] = file;
        EXPECT_EQ(color_load_table("black.pal"), c.loads) << c.name;
        if (c.loads) {
            // A load that succeeds has replaced the tables that `before` describes, so the hand
            // table goes back in before the next row is compared with it.
            load_hand_table();
            continue;
        }
        EXPECT_EQ(color_get_error(), kColorErrorNoColour) << c.name;
        EXPECT_STREQ(color_get_error(), "color: color table holds no colour but black\n") << c.name;
        EXPECT_TRUE(same(snapshot(), before)) << c.name << " changed the tables";
        EXPECT_EQ(open_file_count(), 0) << c.name << " left the file open";
    }
}

TEST(ColorLoadTable, TagCountsOnlyWhenAllFourBytesAreThere) {
    Bytes plain = hand_table();
    // Bytes after the inverse table that do not make up the whole tag are passed over: the file
    // still loads and its tables are computed. Cell [17][5] tells the two ways apart, being 0 when
    // computed and 22 when taken from the tagged hand file.
    struct Case {
        const char* name;
        Bytes tail;
    } cases[] = {
        {"exactly the palette and inverse table", {}},
        {"half a tag", {'C', 'W'}},
        {"three bytes of the tag", {'C', 'W', 'E'}},
        {"another tag with bytes behind it", {'C', 'W', 'E', 'X', 9, 9, 9, 9}},
    };
    use_memory_files();
    for (const Case& c : cases) {
        Bytes file = plain;
        file.insert(file.end(), c.tail.begin(), c.tail.end());
        g_files["t.pal"] = file;
        EXPECT_EQ(color_load_table("t.pal"), 1) << c.name;
        EXPECT_EQ(color_intensity_table[1][128], cell(20, 10, 0)) << c.name << ": computed";
        EXPECT_EQ(color_intensity_table[17][5], 0) << c.name << ": computed";
    }
}

TEST(ColorLoadTable, MissingFileOrHooksAreNotFound) {
    // Holds only while nothing earlier in the process has set an error or installed hooks, since a
    // later success does not reset the text.
    EXPECT_STREQ(color_get_error(), "color: No errors\n");
    g_files["color.pal"] = hand_table();
    // The file is in the map, so the failure comes from the absent hooks alone, and the empty
    // g_opened confirms that no open was tried.
    EXPECT_EQ(color_load_table("color.pal"), 0) << "no hooks installed";
    EXPECT_STREQ(color_get_error(), "color: color table not found\n");
    EXPECT_TRUE(g_opened.empty());

    use_memory_files();
    EXPECT_EQ(color_load_table("absent.pal"), 0);
    EXPECT_STREQ(color_get_error(), "color: color table not found\n");
    EXPECT_EQ(color_load_table("color.pal"), 1);
    // A successful load leaves the last message standing, so callers must go by the return value
    // and read the text only after a failure.
    EXPECT_STREQ(color_get_error(), "color: color table not found\n") << "never reset";
}

const char* to_art_folder(const char* name) {
    // Static, because the returned pointer has to outlive the call. The next call overwrites the
    // text.
    static std::string kept;
    kept = std::string("art\\") + name;
    return kept.c_str();
}

TEST(ColorLoadTable, NameFilterChoosesTheFileOpened) {
    g_files["art\\color.pal"] = hand_table();
    use_memory_files();
    color_set_name_filter(to_art_folder);
    EXPECT_EQ(color_load_table("color.pal"), 1);
    color_set_name_filter(nullptr);
    // With the filter removed the plain name is looked up, and the map only holds the name with
    // the folder, so this load has to fail. The two recorded names show what each load asked for.
    EXPECT_EQ(color_load_table("color.pal"), 0);
    ASSERT_EQ(g_opened.size(), 2u);
    EXPECT_EQ(g_opened[0].first, "art\\color.pal");
    EXPECT_EQ(g_opened[1].first, "color.pal");
}

TEST(ColorLoadTable, ReloadRebuildsTheBlendTablesThatExist) {
    load_hand_table();
    unsigned char* blend = color_get_blend_table(1);
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend[8 * 256], color_intensity_table[1][127]);
    Bytes other = hand_table();
    // Only the inverse table's cell for (0, 0, 0) changes; the palette stays the same. Level 0 of
    // every used colour looks up that cell, which makes the change easy to see in the rebuilt
    // tables.
    other[768] = 3;  // black now maps to entry 3
    g_files["other.pal"] = other;
    ASSERT_EQ(color_load_table("other.pal"), 1);
    EXPECT_EQ(color_intensity_table[1][0], 3);
    // Row 1 over black: (20 / 7, 10 / 7, 0) = (2, 1, 0).
    EXPECT_EQ(blend[256 + 0], cell(2, 1, 0));
    // This is a second get of the table, so two releases follow. The unchanged address matters to
    // callers who hold the pointer across a reload.
    EXPECT_EQ(color_get_blend_table(1), blend) << "the same block, rebuilt in place";
    color_release_blend_table(1);
    color_release_blend_table(1);
}

// The count of blend table builds moves with every change of a table's
// contents and with nothing else: a first get, a reload, a pop of the palette
// stack and a get after the exit each build; further gets and releases do not.
TEST(ColorLoadTable, EveryBuildOfABlendTableIsCounted) {
    // No table kept from before.
    color_exit();
    load_hand_table();
    // The count runs on from whatever came before, so the test works with differences from this
    // starting value.
    unsigned int builds = color_blend_table_builds();
    // Gives the builds since the last call and moves the starting value along, so each check
    // covers only the steps between it and the one before. Unsigned subtraction stays right even
    // if the count wraps.
    auto built = [&]() {
        const unsigned int now = color_blend_table_builds();
        const unsigned int more = now - builds;
        builds = now;
        return more;
    };
    ASSERT_NE(color_get_blend_table(1), nullptr);
    EXPECT_EQ(built(), 1u) << "the first get";
    ASSERT_NE(color_get_blend_table(1), nullptr);
    color_release_blend_table(1);
    color_release_blend_table(1);
    EXPECT_EQ(built(), 0u) << "a second get and the releases";
    // Released at once, yet the module keeps the table, which is why the reload and the pop below
    // each build two tables and not one.
    ASSERT_NE(color_get_blend_table(2), nullptr);
    color_release_blend_table(2);
    EXPECT_EQ(built(), 1u) << "another colour's first get";
    Bytes other = hand_table();
    other[768] = 3;
    g_files["other.pal"] = other;
    ASSERT_EQ(color_load_table("other.pal"), 1);
    EXPECT_EQ(built(), 2u) << "a reload rebuilds both kept tables";
    ASSERT_EQ(color_push_palette(), 1);
    EXPECT_EQ(built(), 0u) << "a push";
    ASSERT_EQ(color_pop_palette(), 1);
    EXPECT_EQ(built(), 2u) << "a pop";
    color_exit();
    EXPECT_EQ(built(), 0u) << "the exit";
    ASSERT_NE(color_get_blend_table(1), nullptr);
    color_release_blend_table(1);
    EXPECT_EQ(built(), 1u) << "a get after the exit";
    color_exit();
}

// ---- Start-up ----

TEST_F(ColorScreen, InitLoadsColorPalOnceAndShowsItsPalette) {
    g_files["color.pal"] = hand_table();
    use_memory_files();
    EXPECT_EQ(color_init(), 1);
    EXPECT_EQ(color_get_gamma(), 1.0);
    EXPECT_EQ(shown(1), (std::array<int, 3>{40, 20, 0}));
    EXPECT_EQ(std::memcmp(color_get_system_palette(), color_palette, 768), 0);
    // The second call succeeds without opening the file again, which the single entry in g_opened
    // shows.
    EXPECT_EQ(color_init(), 1);
    EXPECT_EQ(g_opened.size(), 1u) << "later calls return at once";
}

TEST(ColorInit, FailsWithoutColorPal) {
    use_memory_files();
    EXPECT_EQ(color_init(), 0);
    EXPECT_STREQ(color_get_error(), "color: color table not found\n");
}

// ---- The writer's two forms through the file layer ----

TEST(ColorPalWriter, BothFormsLoadThroughTheFileLayerToTheSameTables) {
    uint8_t palette[768];
    colorpal_sample_palette(palette);
    ASSERT_EQ(colorpal_write_file("plain.pal", palette, false), 0);
    ASSERT_EQ(colorpal_write_file("tagged.pal", palette, true), 0);
    EXPECT_EQ(read_host_file("plain.pal").size(), size_t(kColorPalPlainSize));
    EXPECT_EQ(read_host_file("tagged.pal").size(), size_t(kColorPalTaggedSize));
    EXPECT_EQ(kColorPalPlainSize, 33536);
    EXPECT_EQ(kColorPalTaggedSize, 230148);

    ASSERT_EQ(db_init(nullptr, nullptr, "", 0), 0);
    color_set_file_funcs(db_open, db_read, db_close);
    ASSERT_EQ(color_load_table("plain.pal"), 1);
    const Snapshot computed = snapshot();
    // Cleared so that a second load which left this table alone could not pass as equal to the
    // computed one.
    std::memset(color_intensity_table, 0, sizeof color_intensity_table);
    // Asks for the file in capitals although it was written in small letters, so this also needs
    // the file layer to find names regardless of case.
    ASSERT_EQ(color_load_table("TAGGED.PAL"), 1);
    EXPECT_TRUE(same(snapshot(), computed)) << "the stored tables are the computed ones";
    db_exit();
}

TEST(ColorPalWriter, SamplePaletteMarksItsUnusedEntries) {
    uint8_t palette[768];
    colorpal_sample_palette(palette);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(colorpal_build(palette, true, &bytes));
    g_files["color.pal"] = bytes;
    use_memory_files();
    ASSERT_EQ(color_load_table("color.pal"), 1);
    for (int i = 0; i < 256; ++i) {
        // The conditional binds looser than ||, so this expects 0 for entries 228 and 255 and 1
        // for the other 254.
        EXPECT_EQ(color_is_used(i), i == 228 || i == 255 ? 0 : 1) << "entry " << i;
    }
    // 0x7FFF has all three five-bit components at 31, and 0x7C00 has only red at 31, so exact
    // white and pure red must be in the palette and be found.
    int white = color_rgb555_to_index(0x7FFF);
    EXPECT_EQ(std::vector<int>(color_palette + white * 3, color_palette + white * 3 + 3),
              (std::vector<int>{63, 63, 63}));
    int red = color_rgb555_to_index(0x7C00);
    EXPECT_EQ(std::vector<int>(color_palette + red * 3, color_palette + red * 3 + 3),
              (std::vector<int>{63, 0, 0}));
    for (int c = 0; c < 32768; ++c) {
        int index = color_rgb555_to_index(c);
        ASSERT_TRUE(index != 228 && index != 255) << "colour " << c << " maps to an unused entry";
    }
}

// ---- The inverse table ----

struct Lcg {
    // A fixed sequence for each seed, so a failing palette can be made again. The lowest eight
    // bits are dropped because the low bits of a generator that wraps at a power of two repeat
    // after short periods.
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

// Every cell compared with every entry: the entry of the smallest distance,
// the lowest index on a tie. The distance is the squared distance from the
// entry to the cell's centre, less the entry's own distance to the centre of
// its cell, plus that distance weighted dr^2 / 9 + dg^2 / 36 + db^2.
Bytes weighted_nearest(const uint8_t* palette8, const uint8_t* skip) {
    Bytes out(32768, 0);
    // The largest value lets the first entry that is not skipped take each cell. If all are
    // skipped, no cell is touched and the table stays zero.
    std::vector<int64_t> best(32768, std::numeric_limits<int64_t>::max());
    for (int i = 0; i < 256; ++i) {
        if (skip != nullptr && skip[i] != 0) continue;
        const uint8_t* e = palette8 + i * 3;
        int d[3];
        // The offset of the entry from the centre of its own cell, where cells are 8 wide. Black
        // gives (-4, -4, -4), so `own` is 48 and `weighted` is 16 / 9 + 16 / 36 + 16 = 1 + 0 + 16
        // = 17, each term divided on its own and cut.
        for (int k = 0; k < 3; ++k) d[k] = e[k] - ((e[k] >> 3) * 8 + 4);
        int64_t own = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        int64_t weighted = d[0] * d[0] / 9 + d[1] * d[1] / 36 + d[2] * d[2];
        for (int c = 0; c < 32768; ++c) {
            int64_t r = ((c >> 10) & 31) * 8 + 4 - e[0];
            int64_t g = ((c >> 5) & 31) * 8 + 4 - e[1];
            int64_t b = (c & 31) * 8 + 4 - e[2];
            int64_t dist = r * r + g * g + b * b - own + weighted;
            // Strictly less, so of two entries at the same distance the one met first, with the
            // lower index, keeps the cell.
            if (dist < best[size_t(c)]) {
                best[size_t(c)] = dist;
                out[size_t(c)] = uint8_t(i);
            }
        }
    }
    return out;
}

TEST(ColorBuildInverseTable, EveryCellGetsTheWeightedNearestEntry) {
    struct Case {
        const char* name;
        uint32_t seed;
        int entries;     // entries from 0 that are not skipped
        bool skip_odd;   // also skip every odd entry
        bool clustered;  // colours drawn from a narrow band
    } cases[] = {
        {"a full random palette", 1, 256, false, false},
        {"a few colours", 2, 5, false, false},
        {"one colour", 3, 1, false, false},
        {"every odd entry skipped", 4, 256, true, false},
        {"colours bunched together", 5, 64, false, true},
        {"no entry at all", 6, 0, false, false},
    };
    for (const Case& c : cases) {
        Lcg rng{c.seed};
        uint8_t palette8[768];
        uint8_t skip[256];
        for (int i = 0; i < 256; ++i) {
            for (int k = 0; k < 3; ++k) {
                uint32_t v = rng.next();
                // The clustered case keeps components between 100 and 139, so many entries share
                // or crowd a few cells and most of the table lies far from all of them.
                palette8[i * 3 + k] = uint8_t(c.clustered ? 100 + v % 40 : v & 0xFF);
            }
            // An entry is skipped from `entries` on, or when it is odd and skip_odd is set. With
            // `entries` at 0 nothing is left, and the expected table is all zeros.
            skip[i] = i >= c.entries || (c.skip_odd && (i & 1)) ? 1 : 0;
        }
        // Two entries of one colour: the first keeps the cells.
        std::memcpy(palette8 + 6, palette8, 3);
        ASSERT_EQ(color_build_inverse_table(palette8, skip), 0) << c.name;
        Bytes want = weighted_nearest(palette8, skip);
        // Wrong cells are counted and the first is kept, so a failure gives one line with its
        // extent instead of up to 32768 messages.
        int wrong = 0;
        int first = -1;
        for (int cell = 0; cell < 32768; ++cell) {
            if (color_index_of_rgb555[cell] != want[size_t(cell)]) {
                ++wrong;
                if (first < 0) first = cell;
            }
        }
        EXPECT_EQ(wrong, 0) << c.name << ": first wrong cell " << first;
    }
}

TEST(ColorBuildInverseTable, KeepsTheGamesWeightingOverTheTrueNearest) {
    // Cell 0's centre is (4, 4, 4): entry 1 at (4, 10, 4) is nearer to it
    // (36 against 48), but the weighting of entry 0's own cell gives 0 the cell.
    uint8_t palette8[768] = {0, 0, 0, 4, 10, 4};
    // With the formula of weighted_nearest, cell 0 is 48 - 48 + 17 = 17 from entry 0 and 36 - 4 +
    // 0 = 32 from entry 1, so entry 0 wins. In the next green cell, centred on (4, 12, 4), entry 0
    // is at 176 - 48 + 17 = 145 and entry 1 at 4 - 4 + 0 = 0, so entry 1 does.
    uint8_t skip[256];
    std::memset(skip, 1, sizeof skip);
    skip[0] = skip[1] = 0;
    ASSERT_EQ(color_build_inverse_table(palette8, skip), 0);
    EXPECT_EQ(color_rgb555_to_index(0), 0);
    EXPECT_EQ(color_rgb555_to_index(1 << 5), 1);
}

TEST(ColorBuildInverseTable, SkippedEntriesStayUnusedWithTheirPaletteBytes) {
    load_hand_table();
    uint8_t palette8[768];
    for (int i = 0; i < 768; ++i) palette8[i] = uint8_t(i * 7);
    uint8_t skip[256] = {};
    skip[1] = 1;
    skip[200] = 1;
    ASSERT_EQ(color_build_inverse_table(palette8, skip), 0);
    EXPECT_EQ(color_is_used(1), 0);
    EXPECT_EQ(color_is_used(200), 0);
    EXPECT_EQ(color_is_used(17), 1) << "every other entry is used now";
    EXPECT_EQ(color_palette[3], 40) << "a skipped entry keeps its bytes";
    // Components come in with 8 bits and are kept with 6: byte 52 is 52 * 7 = 364, cut to 108, and
    // 108 >> 2 is 27.
    EXPECT_EQ(color_palette[17 * 3 + 1], uint8_t(palette8[17 * 3 + 1]) >> 2);
    for (int c = 0; c < 32768; ++c) {
        ASSERT_NE(color_rgb555_to_index(c), 1) << "colour " << c;
        ASSERT_NE(color_rgb555_to_index(c), 200) << "colour " << c;
    }
    for (int l = 0; l < 256; ++l) ASSERT_EQ(color_intensity_table[1][l], 0);
    // The derived tables follow the new palette: 128 is the colour itself.
    int own = color_rgb555_to_index(color_index_to_rgb555(17));
    EXPECT_EQ(color_intensity_table[17][128], own);

    ASSERT_EQ(color_build_inverse_table(palette8, nullptr), 0);
    EXPECT_EQ(color_is_used(1), 1) << "NULL skips nothing";
}

TEST(ColorBuildInverseTable, OutOfMemoryChangesNothing) {
    load_hand_table();
    const Snapshot before = snapshot();
    // Installed after the load, so the counts at the end cover only the two builds below, and the
    // refused request is not among them.
    use_counting_memory();
    g_allow = 0;
    uint8_t palette8[768] = {};
    EXPECT_EQ(color_build_inverse_table(palette8, nullptr), 1);
    EXPECT_TRUE(same(snapshot(), before));
    g_allow = -1;
    EXPECT_EQ(color_build_inverse_table(palette8, nullptr), 0);
    EXPECT_EQ(g_allocations, g_frees) << "the distance buffer is given back";
}

TEST_F(ColorScreen, LoadPalette8ShowsTheNewPaletteOnlyWhenBuilt) {
    uint8_t palette8[768];
    for (int i = 0; i < 768; ++i) palette8[i] = uint8_t(i);
    EXPECT_EQ(color_load_palette8(palette8, nullptr), 0);
    // Bytes 30, 31 and 32 of the 8-bit palette, which the screen shows with 6 bits as 7, 7 and 8.
    EXPECT_EQ(shown(10), (std::array<int, 3>{30 >> 2, 31 >> 2, 32 >> 2}));
    use_counting_memory();
    g_allow = 0;
    // Emptied after the successful load, so the check below proves that the failed one sent
    // nothing to the screen.
    g_sent.clear();
    EXPECT_EQ(color_load_palette8(palette8, nullptr), 1);
    EXPECT_TRUE(g_sent.empty());
}

// ---- Lookups ----

TEST(ColorLookups, ConvertBetweenPaletteAndFifteenBitColours) {
    color_set_palette_entry(9, 63, 1, 32);
    EXPECT_EQ(color_is_used(9), 1);
    unsigned char r = 0, g = 0, b = 0;
    color_get_palette_entry(9, &r, &g, &b);
    EXPECT_EQ(std::vector<int>({r, g, b}), (std::vector<int>{63, 1, 32}));
    // Going from 6 bits to 5 drops the lowest bit: 63, 1 and 32 become 31, 0 and 16.
    EXPECT_EQ(color_index_to_rgb555(9), (31 << 10) | (0 << 5) | 16);
    EXPECT_EQ(color_index_to_rgb555(0), 0x7FFF) << "entry 0 starts white";
    EXPECT_EQ(color_index_to_rgb555(256), 0);
    EXPECT_EQ(color_index_to_rgb555(-1), 0);
    color_set_palette_entry(256, 1, 2, 3);  // ignored
    EXPECT_EQ(color_is_used(256), 0);

    color_index_of_rgb555[0x1234] = 77;
    EXPECT_EQ(color_rgb555_to_index(0x1234), 77);
    EXPECT_EQ(color_rgb555_to_index(0x1234 | 0x8000), 77) << "bit 15 is not part of the colour";
    // All bits of -1 are set, and keeping the lower fifteen gives 0x7FFF, so a negative colour
    // still reads inside the table.
    EXPECT_EQ(color_rgb555_to_index(-1), color_index_of_rgb555[0x7FFF]);

    Palette p = filled(5);
    color_set_palette(p.data());
    for (int i = 0; i < 256; ++i) ASSERT_EQ(color_is_used(i), 1);
    EXPECT_EQ(color_get_palette(), color_palette);
    EXPECT_EQ(color_palette[767], 5);
}

// ---- Blend tables ----

TEST(ColorBlendTable, RowsMixInSeventhsThenLighten) {
    // Row n from 0 to 7 is (n * colour + (7 - n) * pixel) / 7 for each component, looked up in the
    // inverse table. Row 3 over colour 2 has red (60 + 80) / 7 = 20 and green 30 / 7 = 4; row 1
    // over colour 3 has red (20 + 186) / 7 = 29.
    load_hand_table();
    const unsigned char* t = color_get_blend_table(1);
    ASSERT_NE(t, nullptr);
    for (int p = 0; p < 256; ++p) ASSERT_EQ(t[p], p) << "row 0 is the pixel itself";
    // Colour 1 is (20, 10, 0); over colour 2 (20, 0, 0) and colour 3 (31, 31, 31).
    EXPECT_EQ(t[3 * 256 + 2], cell(20, 30 / 7, 0));
    EXPECT_EQ(t[1 * 256 + 3], cell(206 / 7, 196 / 7, 186 / 7));
    EXPECT_EQ(t[7 * 256 + 3], cell(20, 10, 0)) << "row 7 is all colour";
    // Rows 8 to 15 no longer depend on the pixel below: each holds a single intensity of the
    // colour in all 256 places, from just under the colour itself at 127 to nearly white at 255,
    // in steps of 18 or 19.
    const int levels[8] = {127, 146, 164, 182, 201, 219, 237, 255};
    for (int j = 0; j < 8; ++j) {
        for (int p = 0; p < 256; ++p) {
            ASSERT_EQ(t[(8 + j) * 256 + p], color_intensity_table[1][levels[j]])
                << "row " << 8 + j << " pixel " << p;
        }
    }
    color_release_blend_table(1);
}

// Gets and releases are balanced here, and the block still stays until color_exit, so a get after
// the last release returns the same address without a new allocation. Only after the exit does a
// get allocate again.
TEST(ColorBlendTable, KeptUntilExitAcrossGetsAndReleases) {
    use_counting_memory();
    unsigned char* first = color_get_blend_table(5);
    unsigned char* second = color_get_blend_table(5);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_EQ(g_allocations, 1);
    color_release_blend_table(5);
    color_release_blend_table(5);
    EXPECT_EQ(g_frees, 0) << "the module's own reference keeps it";
    EXPECT_EQ(color_get_blend_table(5), first);
    EXPECT_EQ(g_allocations, 1);
    color_release_blend_table(5);
    color_exit();
    EXPECT_EQ(g_frees, 1);
    EXPECT_NE(color_get_blend_table(5), nullptr) << "built again after the exit";
    EXPECT_EQ(g_allocations, 2);
    color_release_blend_table(5);
    color_exit();
    EXPECT_EQ(g_frees, 2);
}

TEST(ColorBlendTable, BadIndexOrNoMemoryGivesNull) {
    use_counting_memory();
    EXPECT_EQ(color_get_blend_table(-1), nullptr);
    EXPECT_EQ(color_get_blend_table(256), nullptr);
    // Releasing an index outside 0 to 255, or a colour whose table could not be built, must do
    // nothing; the equal counts at the end would show a stray free.
    color_release_blend_table(256);
    g_allow = 0;
    EXPECT_EQ(color_get_blend_table(3), nullptr);
    color_release_blend_table(3);  // nothing to release
    g_allow = -1;
    EXPECT_NE(color_get_blend_table(3), nullptr);
    color_release_blend_table(3);
    color_exit();
    EXPECT_EQ(g_allocations, g_frees);
}

// ---- The palette stack ----

TEST(ColorPaletteStack, SeventeenthPushOverflowsAndEmptyPopUnderflows) {
    use_counting_memory();
    // The stack holds sixteen levels and each push takes one block. The next push is turned down
    // before it asks for memory, which is why the allocation count stays at 16, and each pop gives
    // one block back.
    for (int i = 0; i < 16; ++i) ASSERT_EQ(color_push_palette(), 1) << "push " << i + 1;
    EXPECT_STREQ(color_get_error(), "color: No errors\n");
    EXPECT_EQ(color_push_palette(), 0);
    EXPECT_STREQ(color_get_error(), "color: colorpalettestack overflow\n");
    EXPECT_EQ(g_allocations, 16) << "the refused push takes no block";
    for (int i = 0; i < 16; ++i) ASSERT_EQ(color_pop_palette(), 1) << "pop " << i + 1;
    EXPECT_EQ(g_frees, 16);
    EXPECT_EQ(color_pop_palette(), 0);
    // The text is compared exactly, and unlike the overflow message this one ends without a
    // newline.
    EXPECT_STREQ(color_get_error(), "color: colorpalettestack underflow");
}

TEST_F(ColorScreen, PopRestoresThePaletteAndRebuildsTablesWithoutTouchingTheScreen) {
    load_hand_table();
    const Snapshot before = snapshot();
    ASSERT_EQ(color_push_palette(), 1);
    uint8_t palette8[768];
    for (int i = 0; i < 768; ++i) palette8[i] = uint8_t(255 - i % 256);
    ASSERT_EQ(color_build_inverse_table(palette8, nullptr), 0);
    // Makes sure the new palette really changed the tables; otherwise the comparison after the pop
    // would prove nothing.
    ASSERT_FALSE(same(snapshot(), before));
    ASSERT_EQ(color_pop_palette(), 1);
    // The hand inverse table is a hash and not a nearest-colour table, so it cannot be worked out
    // again from the palette. Equality here means the pop brought back the saved copy.
    EXPECT_TRUE(same(snapshot(), before));
    EXPECT_TRUE(g_sent.empty());
}

TEST(ColorPaletteStack, ExitFreesTheSavedLevels) {
    use_counting_memory();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(color_push_palette(), 1);
    color_exit();
    EXPECT_EQ(g_frees, 3);
    // The exit also empties the stack, so a later pop fails instead of using a freed block.
    EXPECT_EQ(color_pop_palette(), 0);
}

TEST(ColorPaletteStack, PushWithoutMemoryFails) {
    use_counting_memory();
    g_allow = 0;
    EXPECT_EQ(color_push_palette(), 0);
    EXPECT_STREQ(color_get_error(), "color: out of memory\n");
    // A push that fails must not raise the level, or this pop would restore from a block that was
    // not allocated.
    EXPECT_EQ(color_pop_palette(), 0) << "nothing was saved";
}

// ---- The system palette and gamma ----

TEST_F(ColorScreen, GammaMapsEachComponentOnTheWayToTheScreen) {
    // The value sent is the component raised to the gamma and held at 63: 5 squared is 25, 8
    // squared is 64 and so 63, the root of 49 is 7, and 4 to the power 1.5 is 8. At gamma 1.0 the
    // hold still applies, so 64 and 255 go out as 63 while the kept copy has them as given.
    struct Case {
        double gamma;
        int component;
        int sent;
    } cases[] = {
        {1.0, 0, 0},  {1.0, 8, 8},  {1.0, 63, 63}, {2.0, 0, 0},   {2.0, 5, 25},   {2.0, 7, 49},
        {2.0, 8, 63}, {0.5, 49, 7}, {1.5, 4, 8},   {1.0, 64, 63}, {1.0, 255, 63},
    };
    for (const Case& c : cases) {
        color_set_gamma(c.gamma);
        color_set_system_palette_entry(10, c.component, c.component, 0);
        EXPECT_EQ(shown(10), (std::array<int, 3>{c.sent, c.sent, 0}))
            << "gamma " << c.gamma << " component " << c.component;
        unsigned char r = 0, g = 0, b = 0;
        color_get_system_palette_entry(10, &r, &g, &b);
        EXPECT_EQ(r, uint8_t(c.component)) << "the kept copy is unmapped";
        EXPECT_EQ(color_get_gamma(), c.gamma);
    }
}

TEST_F(ColorScreen, SettingTheGammaSendsTheKeptPaletteAgain) {
    Palette p = filled(8);
    color_set_system_palette(p.data());
    g_sent.clear();
    color_set_gamma(2.0);
    // Exactly one palette goes out for the change. It holds 63 because 8 squared is 64, and the
    // kept palette still has 8, which is what allows the return to gamma 1.0 below to send the old
    // values.
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0], filled(63));
    EXPECT_EQ(std::memcmp(color_get_system_palette(), p.data(), 768), 0);
    color_set_gamma(1.0);
    EXPECT_EQ(g_sent.back(), filled(8)) << "gamma 1.0 sends the palette unchanged";
}

TEST_F(ColorScreen, RangeEntryAndBlackSettersKeepTheUnmappedCopy) {
    Palette p = filled(20);
    color_set_system_palette(p.data());
    const uint8_t rgb[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The last index is included, so 100 to 102 uses all nine bytes.
    color_set_system_palette_range(rgb, 100, 102);
    EXPECT_EQ(shown(99), (std::array<int, 3>{20, 20, 20}));
    EXPECT_EQ(shown(100), (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(shown(102), (std::array<int, 3>{7, 8, 9}));
    EXPECT_EQ(shown(103), (std::array<int, 3>{20, 20, 20}));

    // Entries outside 0..255 are left out, the rest written from the right triple.
    color_set_system_palette_range(rgb, -1, 1);
    EXPECT_EQ(shown(0), (std::array<int, 3>{4, 5, 6}));
    EXPECT_EQ(shown(1), (std::array<int, 3>{7, 8, 9}));
    color_set_system_palette_range(rgb, 254, 256);
    EXPECT_EQ(shown(255), (std::array<int, 3>{4, 5, 6}));
    EXPECT_EQ(color_get_system_palette()[255 * 3 + 1], 5);

    color_set_system_palette_entry(300, 1, 1, 1);  // ignored
    color_set_black_palette();
    EXPECT_EQ(g_sent.back(), filled(0));
    EXPECT_EQ(shown(100), (std::array<int, 3>{0, 0, 0}));
    // Byte 300 is the red of entry 100, which the range above had set to 1, so the kept copy is
    // cleared along with the screen.
    EXPECT_EQ(color_get_system_palette()[300], 0);
}

// ---- Fades ----

std::vector<int> g_fade_calls;
void record_fade(int step) { g_fade_calls.push_back(step); }

TEST_F(ColorScreen, FadeStepsTruncateTowardZeroAndEndOnTheTarget) {
    // The clock stands still: a fade is counted in steps, not in time.
    plat_test_set_clock(5000);
    // Step s of n sends from + (to - from) * s / n with the fraction cut toward zero, for s from 0
    // to n, which makes n + 1 palettes. Going down from 63 in four steps, -63 / 4 is cut to -15
    // and gives 48; going up it gives 15. With no steps, or a negative count, only the target is
    // sent.
    struct Case {
        const char* name;
        uint8_t from, to;
        int steps;
        std::vector<int> sent;
    } cases[] = {
        {"down in four steps", 63, 0, 4, {63, 48, 32, 16, 0}},
        {"up in four steps", 0, 63, 4, {0, 15, 31, 47, 63}},
        {"to itself", 30, 30, 3, {30, 30, 30, 30}},
        {"no steps sets the target", 63, 0, 0, {0}},
        {"negative steps set the target", 63, 0, -5, {0}},
    };
    for (const Case& c : cases) {
        Palette from = filled(c.from);
        Palette to = filled(c.to);
        g_sent.clear();
        color_fade_palette(from.data(), to.data(), c.steps);
        std::vector<int> got;
        // The last byte of each palette is taken, so a fade that stopped short of the full 768
        // bytes would be noticed.
        for (const Palette& p : g_sent) got.push_back(p[767]);
        EXPECT_EQ(got, c.sent) << c.name;
        EXPECT_EQ(std::memcmp(color_get_system_palette(), to.data(), 768), 0) << c.name;
    }
}

TEST_F(ColorScreen, FadeCallbackRunsEvery128Steps) {
    color_set_fade_callback(record_fade);
    // The callback runs at steps 0, 128, 256 and so on that lie below the step count, and receives
    // the step divided by 128. So 256 steps give 0 and 1, with no call at the final step, 129 also
    // give two calls, and 385 reach step 384 and give four.
    struct Case {
        int steps;
        std::vector<int> calls;
    } cases[] = {
        {256, {0, 1}}, {128, {0}}, {129, {0, 1}}, {1, {0}}, {0, {}}, {385, {0, 1, 2, 3}},
    };
    Palette from = filled(0);
    Palette to = filled(63);
    for (const Case& c : cases) {
        g_fade_calls.clear();
        color_fade_palette(from.data(), to.data(), c.steps);
        EXPECT_EQ(g_fade_calls, c.calls) << c.steps << " steps";
    }
    color_set_fade_callback(nullptr);
    g_fade_calls.clear();
    color_fade_palette(from.data(), to.data(), 256);
    EXPECT_TRUE(g_fade_calls.empty());
}

TEST_F(ColorScreen, FadeFromTheKeptSystemPalette) {
    Palette start = filled(60);
    color_set_system_palette(start.data());
    Palette to = filled(0);
    g_sent.clear();
    // The starting palette passed in is the module's own kept copy, which the fade overwrites as
    // it goes. Measured from the overwritten copy, the second step would send 40 - 26 = 14 and not
    // 20.
    color_fade_palette(color_get_system_palette(), to.data(), 3);
    std::vector<int> got;
    for (const Palette& p : g_sent) got.push_back(p[0]);
    // Each step is measured from the palette the fade started from, though
    // every step overwrites the kept palette it was given.
    EXPECT_EQ(got, (std::vector<int>{60, 40, 20, 0}));
}

}  // namespace
