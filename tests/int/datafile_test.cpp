/*
 * Exercises the data file functions on small files written to the host and on one archive:
 * choosing a reader by extension, remapping pictures to the game palette, loading whole files,
 * trimming pictures and listing names. The fixture writes a two-pixel PCX picture before each test
 * and afterwards removes the name mangler and the loader and closes the database, since those
 * settings would otherwise carry over into the next test. The two hooks record the names they are
 * given, so a test can tell which path a load took.
 */
#include "int/datafile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "int/memdbg.h"
#include "plib/color.h"
#include "plib/db.h"
#include "tests/support/test_util.h"
#include "tools/lib/datpack.h"
#include "tools/lib/pcxfile.h"

namespace {

// Names in the order other_loader got them, failed loads included. It stays empty when the PCX
// reader did the work.
std::vector<std::string> g_loaded;
std::string g_mangled_from;

// A loader for any other format: a 2 x 1 picture, palette entry 1 red.
unsigned char* other_loader(const char* name, unsigned char* palette, unsigned* width,
                            int* height) {
    g_loaded.push_back(name);
    if (std::strstr(name, "missing") != nullptr) return nullptr;
    std::memset(palette, 0, 768);
    palette[3] = 255;
    // The pixels must come from checkedMalloc because loads() releases them with checkedFree.
    unsigned char* pixels = static_cast<unsigned char*>(checkedMalloc(2, __FILE__, __LINE__));
    pixels[0] = 1;
    pixels[1] = 0;
    *width = 2;
    *height = 1;
    return pixels;
}

// The returned pointer leads into a static string, so it holds only until the next call. The name
// is noted before the prefix is added.
const char* into_art(const char* name) {
    static std::string mangled;
    g_mangled_from = name;
    mangled = std::string("art\\") + name;
    return mangled.c_str();
}

class DataFileTest : public testing::Test {
 protected:
    void SetUp() override {
        g_loaded.clear();
        g_mangled_from.clear();
        make_host_dirs("art");
        PcxDesc desc;
        desc.width = 2;
        desc.height = 1;
        desc.pixels = {1, 2};
        desc.palette[3] = 255;  // entry 1 red
        // Three bytes an entry: 2 * 3 + 2 = 8 is the blue byte of entry 2.
        desc.palette[8] = 255;  // entry 2 blue
        ASSERT_EQ(pcxfile_write_file("art/pic.pcx", desc), 0);
    }
    void TearDown() override {
        setDataFileMangleName(nullptr);
        setDataFileLoader(nullptr);
        db_exit();
    }

    // Loads and frees; the name the loader saw, or "pcx" for the PCX reader.
    static bool loads(const char* name) {
        unsigned width = 0;
        int height = 0;
        unsigned char* pixels = loadRawDataFile(name, &width, &height);
        if (pixels == nullptr) return false;
        checkedFree(pixels, __FILE__, __LINE__);
        return true;
    }
};

TEST_F(DataFileTest, TheExtensionPicksTheReader) {
    setDataFileMangleName(into_art);
    struct Case {
        const char* name;
        bool loaded;
        bool by_loader;
    } cases[] = {
        {"pic.pcx", true, false},      {"pic.PCX", true, false}, {"pic.Pcx", true, false},
        {"pic.bmp", false, false},     {"pic", false, false},    {"pic.pcxx", false, false},
        {"missing.pcx", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loads(c.name), c.loaded) << c.name;
        // The mangler is asked about every name, even one that no reader accepts.
        EXPECT_EQ(g_mangled_from, c.name);
    }
    EXPECT_TRUE(g_loaded.empty());

    // With a loader, every other name goes to it, mangled.
    setDataFileLoader(other_loader);
    EXPECT_TRUE(loads("pic.bmp"));
    EXPECT_FALSE(loads("missing.frm"));
    EXPECT_TRUE(loads("pic.pcx"));
    // Two names for three loads: pic.pcx goes to the PCX reader even with a loader set, and
    // missing.frm is listed because the loader notes the name before it fails.
    EXPECT_EQ(g_loaded, (std::vector<std::string>{"art\\pic.bmp", "art\\missing.frm"}));
    // The loader's palette is the shared one.
    EXPECT_EQ(getDataFilePalette()[3], 255);
}

TEST_F(DataFileTest, PalettesAreSharedAndPicturesRemapped) {
    // A game palette of black, red, blue and white.
    uint8_t game[768] = {};
    const uint8_t colours[][3] = {{0, 0, 0}, {252, 0, 0}, {0, 0, 252}, {252, 252, 252}};
    for (int i = 0; i < 4; ++i) std::memcpy(game + i * 3, colours[i], 3);
    uint8_t skip[256];
    // Flags of 1 leave entries 4 to 255 out of the table, so only the four colours above can be
    // matched.
    std::memset(skip, 1, sizeof skip);
    std::memset(skip, 0, 4);
    ASSERT_EQ(color_build_inverse_table(game, skip), 0);

    setDataFileMangleName(into_art);
    unsigned width = 0;
    int height = 0;
    unsigned char* pixels = loadDataFile("pic.pcx", &width, &height);
    ASSERT_NE(pixels, nullptr);
    // Red and blue have the same numbers in the file and in the game palette, so the remap leaves
    // both pixels as they were.
    EXPECT_EQ(pixels[0], 1);  // red
    EXPECT_EQ(pixels[1], 2);  // blue
    checkedFree(pixels, __FILE__, __LINE__);
    // The same pointer, not just equal bytes: the caller gets the shared buffer and must not free
    // it.
    EXPECT_EQ(loadDataFilePalette("pic.pcx"), getDataFilePalette());
    EXPECT_EQ(loadDataFilePalette("missing.pcx"), nullptr);

    // Entry 0 stays 0 whatever its colour; the others go to the nearest.
    unsigned char palette8[768] = {};
    // By colour alone entry 0 would go to 3, the game's white, so a result of 0 shows the
    // exception at work.
    palette8[0] = palette8[1] = palette8[2] = 250;  // entry 0 white
    palette8[3] = palette8[4] = palette8[5] = 250;  // entry 1 white
    palette8[6] = 240;                              // entry 2 red
    unsigned char image[] = {0, 1, 2, 0};
    remapToGamePalette(image, palette8, 2, 2);
    EXPECT_EQ(image[0], 0);
    EXPECT_EQ(image[1], 3);
    EXPECT_EQ(image[2], 1);
    EXPECT_EQ(image[3], 0);

    // Components here run from 0 to 63. Read as 8-bit values, 63 and 62 would both lie nearest to
    // black and give 0.
    unsigned char palette6[768] = {};
    palette6[3] = 63;  // entry 1 red
    palette6[8] = 62;  // entry 2 blue
    unsigned char image6[] = {2, 1, 0};
    remapToGamePalette6(image6, palette6, 3, 1);
    EXPECT_EQ(image6[0], 2);
    EXPECT_EQ(image6[1], 1);
    EXPECT_EQ(image6[2], 0);
}

TEST_F(DataFileTest, WholeFilesComeWholeOrNotAtAll) {
    // The zero byte in the middle shows that the length comes from the file and not from a string
    // terminator.
    std::vector<uint8_t> text = {'a', 'b', 'c', 0, 'd'};
    write_host_file("whole.bin", text);
    write_host_file("empty.bin", std::vector<uint8_t>{});
    // An archive entry that says it holds more than its stream gives.
    std::vector<uint8_t> ten(10, 'x');
    // compressBound gives the worst case for the buffer; compress then stores the real length in
    // packed_size, and the vector is cut to it.
    uLongf packed_size = compressBound(ten.size());
    std::vector<uint8_t> packed(packed_size);
    ASSERT_EQ(compress(packed.data(), &packed_size, ten.data(), ten.size()), Z_OK);
    packed.resize(packed_size);
    ASSERT_EQ(datpack_write_file("m.dat", {datpack_prepacked("short.bin", packed, 20),
                                           datpack_deflated("packed.bin", ten)}),
              0);
    ASSERT_EQ(db_init("m.dat", nullptr, nullptr, 0), 0);

    struct Case {
        const char* name;
        bool loaded;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"whole.bin", true, text}, {"empty.bin", true, {}},    {"packed.bin", true, ten},
        {"short.bin", false, {}},  {"missing.bin", false, {}},
    };
    for (const Case& c : cases) {
        int size = -1;
        unsigned char* data = loadFileData(c.name, &size);
        // An empty file still gives a pointer, with size 0, so null means only that the load
        // failed.
        EXPECT_EQ(data != nullptr, c.loaded) << c.name;
        if (data == nullptr) continue;
        EXPECT_EQ(std::vector<uint8_t>(data, data + size), c.bytes) << c.name;
        checkedFree(data, __FILE__, __LINE__);
    }
}

TEST_F(DataFileTest, TrimmingPacksTheRowsThatStartWithAPixel) {
    unsigned char image[] = {
        1, 2, 0, 3,  //
        4, 5, 6, 7,  //
        8, 0, 0, 0,  //
        0, 9, 9, 9,  // the first row that starts with 0 ends it
        5, 5, 5, 5,
    };
    int width = 4;
    int height = 5;
    // Each kept row gives its pixels up to its first 0: 2 + 4 + 1 = 7 bytes, and the 3 after the
    // gap in the first row is dropped. The width comes back as 1, the length of the last kept row.
    trimImage(image, &width, &height);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(width, 1);
    const unsigned char packed[] = {1, 2, 4, 5, 6, 7, 8};
    EXPECT_EQ(std::memcmp(image, packed, sizeof packed), 0);
}

TEST_F(DataFileTest, FileListsAreSortedInByteOrder) {
    make_host_dirs("list");
    for (const char* name : {"b.txt", "B2.txt", "a.txt", "_x.txt", "other.dat"})
        write_host_file(std::string("list/") + name, std::string("x"));
    int count = -1;
    char** list = getFileList("list\\*.txt", &count);
    ASSERT_NE(list, nullptr);
    // The names are copied before freeFileList releases the list.
    std::vector<std::string> names(list, list + count);
    freeFileList(list);
    // Upper case sorts before the underscore and lower case.
    std::vector<std::string> sorted = names;
    // In byte order this gives B2.txt, _x.txt, a.txt, b.txt.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
    EXPECT_EQ(count, 4);

    // Reset to -1 so that the 0 below must have been written by the call that found nothing.
    count = -1;
    EXPECT_EQ(getFileList("list\\*.none", &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(getDirList("list\\*", &count), nullptr);
    EXPECT_EQ(count, 0);
}

}  // namespace
