/*
 * Tests how a map is made from text: mapfile_parse reads the lines into a MapFileDesc,
 * mapfile_build lays that out as the map's bytes, and the mkmap tool writes the map with a .gam
 * file of its variables beside it. The first test follows single values to their byte offsets, the
 * second checks the exact message for bad lines, and the last compares the tool's output with the
 * library's. The tool test is skipped when mkmap is not built.
 */
#include "tools/lib/mapfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_util.h"

namespace {

// The map's words are big-endian; the bytes are joined unsigned and cast last, so 0xFFFFFFFF reads
// as -1.
int32_t word_at(const std::vector<uint8_t>& b, size_t offset) {
    return static_cast<int32_t>(uint32_t(b[offset]) << 24 | uint32_t(b[offset + 1]) << 16 |
                                uint32_t(b[offset + 2]) << 8 | uint32_t(b[offset + 3]));
}

// The text form puts each header field at its offset, flags the elevations
// it leaves out, and lays the objects block out behind the script lists.
TEST(MapFileText, FieldsLandAtTheirOffsets) {
    const char* text =
        "version 19\n"
        "name TEMPLE.MAP   # trailing comment\n"
        "entering_tile 20102\n"
        "entering_elevation 1\n"
        "entering_rotation 5\n"
        "script_index 8\n"
        "saved 1\n"
        "darkness 2\n"
        "index 6\n"
        "last_visit_time 0xFFFFFFFF\n"
        "reserved 43 -7\n"
        "map_vars 1 2\n"
        "local_vars 3\n"
        "elevation 1 0x00020003\n"
        "square 1 9999 0x00040005\n"
        "object 1 pid 0x05000010 fid 0x05000000 tile 300 kind ladder words 9,1234\n";
    MapFileDesc desc;
    std::string error;
    ASSERT_TRUE(mapfile_parse(text, &desc, &error)) << error;
    std::vector<uint8_t> b;
    ASSERT_TRUE(mapfile_build(desc, &b, &error)) << error;

    EXPECT_EQ(word_at(b, 0), 19);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[4])), "TEMPLE.MAP");
    // These words follow the 16-byte name at 4. The sixth is the flags: 1 for saved, then 2 and 8
    // for elevations 0 and 2, which the text leaves out.
    const int32_t header[] = {20102, 1, 5, 1, 8, 1 | 2 | 8, 2, 2, 6, -1};
    for (size_t i = 0; i < std::size(header); ++i) EXPECT_EQ(word_at(b, 20 + 4 * i), header[i]) << i;
    // The reserved words start at 60 and 43 is the last of 44, so the map variables begin at 60 +
    // 44 x 4 = 236.
    EXPECT_EQ(word_at(b, 60 + 4 * 43), -7);
    EXPECT_EQ(word_at(b, 236), 1);
    EXPECT_EQ(word_at(b, 244), 3);
    const size_t squares = 248;
    EXPECT_EQ(word_at(b, squares), 0x00020003);
    EXPECT_EQ(word_at(b, squares + 4 * 9999), 0x00040005);
    // One stored elevation gives 10000 squares of 4 bytes, and the five empty script lists take
    // one word each.
    const size_t objects = squares + 40000 + 5 * 4;
    // Four counts, then the single ladder's 18 + 4 + 1 words: 16 + 72 + 16 + 4 = 108 bytes of
    // objects.
    ASSERT_EQ(b.size(), objects + 16 + 18 * 4 + 4 * 4 + 4);
    EXPECT_EQ(word_at(b, objects), 1);      // objects in all
    EXPECT_EQ(word_at(b, objects + 8), 1);  // on elevation 1
    EXPECT_EQ(word_at(b, objects + 12 + 4), 300);  // its record follows its elevation's count
    EXPECT_EQ(word_at(b, b.size() - 8), 1234);  // a version 19 ladder keeps its destination only
    EXPECT_EQ(word_at(b, b.size() - 4), 0);     // elevation 2's count

    // The new ending keeps the case of the old one. The dot in out.d belongs to the folder, so
    // temple counts as having no ending and gets .GAM added.
    EXPECT_EQ(mapfile_gam_path("out/temple.map"), "out/temple.gam");
    EXPECT_EQ(mapfile_gam_path("OUT.D/TEMPLE.MAP"), "OUT.D/TEMPLE.GAM");
    EXPECT_EQ(mapfile_gam_path("out.d/temple"), "out.d/temple.GAM");
}

TEST(MapFileText, MalformedLinesAreRefusedWithTheirNumber) {
    const struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"colour 3\n", "line 1: unknown field colour"},
        {"\nversion x\n", "line 2: version VALUE"},
        {"saved 2\n", "line 1: saved VALUE"},
        {"name ABCDEFGHIJKL.MAP\n", "line 1: name NAME (at most 15 characters)"},
        {"reserved 44 1\n", "line 1: reserved INDEX VALUE"},
        {"map_vars 1 z\n", "line 1: bad value z"},
        {"elevation 3\n", "line 1: elevation 0-2 [FILL]"},
        {"square 0 5 1\n", "line 1: square of an elevation not stored"},
        {"elevation 0\nsquare 0 10000 1\n", "line 2: square ELEVATION 0-9999 WORD"},
        {"script 1 0x02000001\n", "line 1: the sid's type is not 1"},
        {"script 1 0x01000001 place\n", "line 1: script TYPE SID [FIELD VALUE]..."},
        {"script 1 0x01000001 colour 3\n", "line 1: unknown script field colour"},
        {"item 1 pid 4\n", "line 1: an item before the first object"},
        {"object 0 kind door\n", "line 1: unknown kind door"},
        {"object 0 pid\n", "line 1: FIELD VALUE pairs"},
        {"object 0 colour 1\n", "line 1: unknown object field colour"},
        {"object 0 kind weapon words 1,x\n", "line 1: bad word x"},
        {"object 0 id 7 kind weapon words 1\n", "object 7: 1 words for its kind, not 2"},
    };
    // The long name has 16 characters, one too many, and the refused sid has type 2 in its high
    // byte against the 1 its line gives. The word count message names the object by its id and
    // gives no line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MapFileDesc desc;
        std::string error;
        EXPECT_FALSE(mapfile_parse(c.text, &desc, &error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(MapFileText, TheToolWritesTheMapAndItsGam) {
    const std::string tool = built_tool_path("mkmap");
    if (std::FILE* probe = std::fopen(tool.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        GTEST_SKIP() << "mkmap is not built";
    }
    const std::string text = "name TEMPLE.MAP\nmap_vars 5 -6\nelevation 0\ngam\n";
    write_host_file("temple.txt", text);
    ASSERT_EQ(std::system(("'" + tool + "' temple.txt temple.map > tool.log 2>&1").c_str()), 0);
    MapFileDesc desc;
    std::string error;
    ASSERT_TRUE(mapfile_parse(text, &desc, &error)) << error;
    // The library gets the same text as the tool, so the two must agree byte for byte.
    EXPECT_EQ(read_host_file("temple.map"), mapfile_bytes(desc));
    const std::vector<uint8_t> gam = read_host_file("temple.gam");
    EXPECT_EQ(std::string(gam.begin(), gam.end()),
              "// map variables\nMAP_GLOBAL_VARS:\nMVAR_0 := 5;\nMVAR_1 := -6;\n");

    write_host_file("bad.txt", std::string("elevation 9\n"));
    EXPECT_NE(std::system(("'" + tool + "' bad.txt bad.map > tool.log 2>&1").c_str()), 0);
    const std::vector<uint8_t> log = read_host_file("tool.log");
    EXPECT_NE(std::string(log.begin(), log.end()).find("line 1: elevation 0-2 [FILL]"), std::string::npos);
}

}  // namespace
