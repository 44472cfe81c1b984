/*
 * Tests the art writer from its text form to a file the game loads: frmfile_parse turns a
 * description into an FrmDesc, frmfile_build turns that into bytes, and the mkfrm tool is run over
 * a text file, with its result read by art_frm_load. Bad input must be refused at each stage, with
 * a line number where the mistake sits in one line. The tool test uses relative paths, so it
 * relies on the test's folder being the working directory.
 */
#include "tools/lib/frmfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/frm.h"
#include "plib/memory.h"
#include "tests/support/test_util.h"

namespace {

FrmDesc parse(const std::string& text) {
    FrmDesc desc;
    std::string error;
    EXPECT_TRUE(frmfile_parse(text, &desc, &error)) << error;
    return desc;
}

// Copies row y out of the pixels, which are stored row after row; row 1 of a frame 5 wide is
// pixels 5-9.
std::vector<uint8_t> row_of(const FrmFrameDesc& f, int y) {
    auto begin = f.pixels.begin() + long(y) * f.width;
    return std::vector<uint8_t>(begin, begin + f.width);
}

TEST(FrmFile, DescriptionGivesHeaderValuesRotationsAndPatterns) {
    FrmDesc desc = parse(
        "# a test description\n"
        "version 7\n"
        "fps 0\n"
        "action 3   # the frame that hits\n"
        "shift 0 -4 2\n"
        "shift 5 7 -9\n"
        "\n"
        "frame 4 3 offset -1 2 fill 9\n"
        "frame 5 2 checker 1 2 2\n"
        "rotation 3\n"
        "frame 3 3 border 4 5\n"
        "frame 3 2 rows\n"
        "  0 10 255\n"
        "  7 8 9\n");
    EXPECT_EQ(desc.version, 7);
    EXPECT_EQ(desc.fps, 0);
    EXPECT_EQ(desc.action_frame, 3);
    EXPECT_EQ(desc.x_shift[0], -4);
    EXPECT_EQ(desc.y_shift[0], 2);
    EXPECT_EQ(desc.x_shift[5], 7);
    EXPECT_EQ(desc.y_shift[5], -9);
    // Frames before the first rotation line go to rotation 0, and rotations the text leaves out
    // stay empty.
    ASSERT_EQ(desc.rotations[0].size(), 2u);
    ASSERT_EQ(desc.rotations[3].size(), 2u);
    for (int r : {1, 2, 4, 5}) EXPECT_TRUE(desc.rotations[r].empty()) << r;

    const FrmFrameDesc& fill = desc.rotations[0][0];
    EXPECT_EQ(fill.x_offset, -1);
    EXPECT_EQ(fill.y_offset, 2);
    EXPECT_EQ(fill.pixels, std::vector<uint8_t>(12, 9));
    const FrmFrameDesc& checker = desc.rotations[0][1];
    // Cells are 2 x 2, so both rows of this frame fall in the first band, and the width of 5 cuts
    // the third cell to one pixel.
    EXPECT_EQ(row_of(checker, 0), (std::vector<uint8_t>{1, 1, 2, 2, 1}));
    EXPECT_EQ(row_of(checker, 1), (std::vector<uint8_t>{1, 1, 2, 2, 1}));
    const FrmFrameDesc& border = desc.rotations[3][0];
    EXPECT_EQ(border.pixels, (std::vector<uint8_t>{4, 4, 4, 4, 5, 4, 4, 4, 4}));
    EXPECT_EQ(desc.rotations[3][1].pixels, (std::vector<uint8_t>{0, 10, 255, 7, 8, 9}));
}

TEST(FrmFile, DiamondFillsTheLargestDiamondOfTheFrame) {
    FrmDesc desc = parse("frame 80 36 diamond 12\n");
    const FrmFrameDesc& f = desc.rotations[0][0];
    auto at = [&f](int x, int y) { return f.pixels[size_t(y) * 80 + size_t(x)]; };
    // The corners and (20, 4) lie outside: at row 4 the diamond reaches about 10 pixels to each
    // side of the centre, not 20.
    for (auto [x, y] : {std::pair{0, 0}, {79, 0}, {0, 35}, {79, 35}, {20, 4}}) {
        EXPECT_EQ(at(x, y), 0) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{40, 17}, {39, 18}, {1, 17}, {78, 18}, {40, 0}, {39, 35}}) {
        EXPECT_EQ(at(x, y), 12) << x << "," << y;
    }
    // An even width and height have no middle pixel, so the mirror of x is 79 - x and that of y is
    // 35 - y.
    for (int y = 0; y < 36; ++y) {
        for (int x = 0; x < 80; ++x) {
            ASSERT_EQ(at(x, y), at(79 - x, y));
            ASSERT_EQ(at(x, y), at(x, 35 - y));
        }
    }
}

TEST(FrmFile, MistakesNameTheirLine) {
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"fps 10\nbogus 1\n", "line 2: unknown statement 'bogus'"},
        {"frame 2 2\n", "line 1: frame without pixels"},
        {"frame 2 2 fill 256\n", "line 1: fill takes one colour"},
        {"frame 2 2 sparkle 1\n", "line 1: unknown pixels 'sparkle'"},
        {"frame 2 2 rows\n1 2\n", "line 2: fewer rows than the height"},
        {"frame 2 1 rows\n1 2 3\n", "line 2: a row needs one number a pixel"},
        {"frame 70000 1 fill 1\n", "line 1: frame takes a width and a height"},
        {"shift 6 0 0\n", "line 1: shift takes a rotation 0-5, x and y"},
        {"rotation 2\nrotation 2\n", "line 2: rotation 2 given twice"},
        {"frame 1 1 fill 1\nrotation 1\n", "rotation 1 has another frame count than 0"},
        {"fps 65536\n", "line 1: fps takes one number"},
    };
    // The frame count mismatch names no line, as it belongs to the whole description: rotation 1
    // is opened but holds no frame, against one in rotation 0.
    for (const Case& c : cases) {
        FrmDesc desc;
        std::string error;
        EXPECT_FALSE(frmfile_parse(c.text, &desc, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave " << error;
    }
}

TEST(FrmFile, BuildRefusesWhatTheFileCannotHold) {
    struct Case {
        const char* name;
        void (*spoil)(FrmDesc*);
    } cases[] = {
        {"pixels not width x height", [](FrmDesc* d) { d->rotations[0][0].pixels.pop_back(); }},
        {"another frame count",
         [](FrmDesc* d) { d->rotations[2] = {frmfile_solid_frame(1, 1, 1)}; }},
        {"offset beyond 16 bits", [](FrmDesc* d) { d->rotations[0][1].x_offset = 40000; }},
        {"shift beyond 16 bits", [](FrmDesc* d) { d->y_shift[4] = -40000; }},
        {"fps beyond 16 bits", [](FrmDesc* d) { d->fps = 70000; }},
    };
    // Each case starts from a valid two-frame rotation and breaks one thing, such as one frame in
    // rotation 2 against two in rotation 0, or 40000 where a signed 16-bit field ends at 32767.
    for (const Case& c : cases) {
        FrmDesc desc;
        desc.rotations[0] = {frmfile_solid_frame(3, 2, 5), frmfile_solid_frame(2, 2, 6)};
        c.spoil(&desc);
        // The old contents show that a refused build leaves the output alone.
        std::vector<uint8_t> out = {1, 2, 3};
        EXPECT_FALSE(frmfile_build(desc, &out)) << c.name;
        EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3})) << c.name;
    }
}

TEST(FrmFile, ToolWritesAFileTheGameReads) {
    const std::string tool = built_tool_path("mkfrm");
    if (std::FILE* probe = std::fopen(tool.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        GTEST_SKIP() << "mkfrm is not built";
    }
    write_host_file("button.txt", std::string("fps 0\nframe 26 26 border 1 200\n"
                                              "frame 26 26 offset 0 1 border 1 210\n"));
    std::string command = "'" + tool + "' button.txt button.frm > tool.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    Art* art = nullptr;
    ASSERT_EQ(art_frm_load("button.frm", &art), 0);
    ArtHeader header;
    art_frm_get_header(art, &header);
    EXPECT_EQ(header.fps, 0);
    EXPECT_EQ(header.frame_count, 2);
    // Each frame takes a 12-byte header and one byte a pixel: 2 x (12 + 676) = 1376.
    EXPECT_EQ(header.data_size, 2 * (12 + 26 * 26));
    internal_free(art);

    write_host_file("bad.txt", std::string("frame 2 2 fill 1\nframe 2\n"));
    command = "'" + tool + "' bad.txt bad.frm > tool.log 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0);
    // The log now holds the second run alone, since > empties it first.
    std::vector<uint8_t> log = read_host_file(test_dir() + "/tool.log");
    EXPECT_NE(std::string(log.begin(), log.end()).find("bad.txt: line 2:"), std::string::npos);
}

}  // namespace
