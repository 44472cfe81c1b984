/*
 * Runs the built mkmve program through the shell and checks its exit status, the files it writes
 * and the text it prints. The fixture finds the tool and sends its output to tool.log, which log()
 * reads back, so a run has to come before its log. Movies from the tool are decoded by the movie
 * library through the harness, then listed by the tool itself.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "movie/movielib.h"
#include "tests/movie/movie_harness.h"
#include "tests/support/test_util.h"

namespace {

using namespace movie_test;

class MkmveTool : public MovieTest {
 protected:
    std::string tool;

    void SetUp() override {
        MovieTest::SetUp();
        tool = built_tool_path("mkmve");
        // Opening the file tells whether the tool was built; without it the tests of this fixture
        // are skipped, not failed.
        if (std::FILE* probe = std::fopen(tool.c_str(), "rb")) {
            std::fclose(probe);
        } else {
            GTEST_SKIP() << "mkmve is not built";
        }
    }

    // Each run overwrites tool.log, so log() gives the latest run alone, stdout and stderr
    // together. The result is the wait status of std::system: 0 is success, but another exit code
    // has to be taken out with WEXITSTATUS.
    int run(const std::string& arguments) {
        std::string command = "'" + tool + "' " + arguments + " > tool.log 2>&1";
        return std::system(command.c_str());
    }

    std::string log() {
        std::vector<uint8_t> bytes = read_host_file("tool.log");
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(MkmveTool, WritesMoviesThatPlayAndListsThem) {
    struct Case {
        const char* arguments;
        int frames;
    } cases[] = {
        {"--size 32x16 --frames 5 --fps 15 --tone 441", 5},
        {"--size 48x8 --frames 2 --fps 0", 2},
        {"--size 32x16 --frames 3 --tone 300 --rate 11025 --stereo --plain --lead 2", 3},
        {"--sampler", 8},
    };
    // With a clock that steps by itself, the frame timer's waits end without real time passing.
    plat_test_set_clock(1000);
    plat_test_step_clock(1);
    for (const Case& c : cases) {
        ASSERT_EQ(run(std::string(c.arguments) + " out.mve"), 0) << c.arguments << "\n" << log();
        ASSERT_EQ(prep(read_host_file("out.mve")), 0) << c.arguments;
        std::vector<int> results = play();
        EXPECT_EQ(results.back(), -1) << c.arguments;
        int32_t met = 0;
        GetFrameCounts(&met, nullptr);
        EXPECT_EQ(met, c.frames) << c.arguments;
        ReleaseMovie();
        ASSERT_EQ(run("--list out.mve"), 0);
        std::string listing = log();
        EXPECT_EQ(listing.rfind("header size 26 version 0x0100 check 0x1133\n", 0), 0u) << listing;
        EXPECT_NE(listing.find("\nend\n"), std::string::npos) << listing;
    }
    plat_test_step_clock(0);
}

TEST_F(MkmveTool, WritesSubtitlesAndEffectsBesideTheMovie) {
    write_host_file("subs.txt", std::string("12 The temple waits.\n30 Home.\n"));
    write_host_file("fx.txt", std::string("1 in 0 0 0 15\n50 out 63 0 0 10\n"));
    // The side files take the movie's name with another extension: cut.mve gives cut.SVE and
    // cut.cfg.
    ASSERT_EQ(run("--size 32x16 --frames 2 --subtitles subs.txt --effects fx.txt cut.mve"), 0) << log();
    std::vector<uint8_t> sve = read_host_file("cut.SVE");
    EXPECT_EQ(std::string(sve.begin(), sve.end()), "12:The temple waits.\n30:Home.\n");
    std::vector<uint8_t> cfg = read_host_file("cut.cfg");
    EXPECT_EQ(std::string(cfg.begin(), cfg.end()),
              "[info]\ntotal_effects=2\neffect_frames=1,50\n"
              "\n[1]\nfade_type=in\nfade_color=0,0,0\nfade_steps=15\n"
              "\n[50]\nfade_type=out\nfade_color=63,0,0\nfade_steps=10\n");
    write_host_file("bad.txt", std::string("1 sideways 0 0 0 15\n"));
    EXPECT_NE(run("--size 32x16 --frames 2 --effects bad.txt cut.mve"), 0);
    EXPECT_NE(run("--size 32x16 --frames 2 --subtitles missing.txt cut.mve"), 0);
}

TEST_F(MkmveTool, RefusesWhatItCannotWrite) {
    struct Case {
        const char* arguments;
        int status;
    } cases[] = {
        {"", 2},
        {"--frames", 2},
        {"--frames -3 out.mve", 2},
        {"--bogus out.mve", 2},
        {"--size 30x16 out.mve", 1},
        {"--list missing.mve", 1},
    };
    // Status 2 answers a command line that cannot be used, status 1 a well-formed request that
    // fails, such as a width of 30, which is no multiple of the 8-pixel block.
    for (const Case& c : cases) {
        int status = run(c.arguments);
        EXPECT_TRUE(WIFEXITED(status)) << c.arguments;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.arguments << "\n" << log();
    }
}

}  // namespace
