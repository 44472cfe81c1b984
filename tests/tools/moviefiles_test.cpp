// The writers of a movie's subtitle and effect files, against texts written
// by hand from their line grammar.
#include <gtest/gtest.h>

#include <string>

#include "tools/lib/moviefxfile.h"
#include "tools/lib/subtitlefile.h"

namespace {

TEST(SubtitleFile, LinesAreFrameColonText) {
    std::string text;
    // The second frame is the largest 32-bit value, and its text has a colon of its own, which is
    // written as it stands.
    ASSERT_TRUE(subtitlefile_build({{18, "The temple waits."}, {4294967295u, "a: colon"}}, &text));
    EXPECT_EQ(text, "18:The temple waits.\n4294967295:a: colon\n");
    // Three lines give two entries: the carriage return is dropped from "one", the line without a
    // colon is passed over, and "+2" reads as frame 2.
    const std::vector<SubtitleLine> back = subtitlefile_parse("1:one\r\nno colon\n+2:two\n");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].text, "one");
    EXPECT_EQ(back[1].frame, 2u);
    EXPECT_EQ(back[1].text, "two");
}

TEST(SubtitleFile, TextsThatALineCannotHoldAreRefused) {
    std::string text = "kept";
    EXPECT_FALSE(subtitlefile_build({{1, "two\nlines"}}, &text));
    // The limit counts the frame and its colon: "1:" and 258 letters make 260 and are refused,
    // while 257 letters make 259 and pass.
    EXPECT_FALSE(subtitlefile_build({{1, std::string(258, 'x')}}, &text));
    EXPECT_TRUE(subtitlefile_build({{1, std::string(257, 'x')}}, &text)) << "259 with its frame";
}

TEST(MovieFxFile, EffectsListTheirFramesAndASectionEach) {
    std::string text;
    ASSERT_TRUE(moviefxfile_build({{1, true, 0, 0, 0, 15}, {40, false, 63, 10, 5, 8}}, &text));
    EXPECT_EQ(text,
              "[info]\ntotal_effects=2\neffect_frames=1,40\n"
              "\n[1]\nfade_type=in\nfade_color=0,0,0\nfade_steps=15\n"
              "\n[40]\nfade_type=out\nfade_color=63,10,5\nfade_steps=8\n");
    EXPECT_FALSE(moviefxfile_build({}, &text));
    // Sections are named by frame, so two effects on frame 5 would both need [5].
    EXPECT_FALSE(moviefxfile_build({{5, true, 0, 0, 0, 1}, {5, false, 0, 0, 0, 1}}, &text))
        << "one section a frame";
}

}  // namespace
