// The movie palette effects: hand-written effect files, the movie's palettes
// fed as the glue feeds them, and the screen palette after each frame,
// computed by hand from the fade's formula.
#include "game/moviefx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "plib/color.h"
#include "tests/int/ui_test_util.h"
#include "tools/lib/hostfile.h"

namespace {

// ASSERT_TRUE needs a function returning void and, when it fails, leaves only this helper: the
// calling test runs on with whatever file was there before.
void write_text(const char* name, const std::string& text) {
    ASSERT_TRUE(hostfile_write(name, std::vector<uint8_t>(text.begin(), text.end())));
}

// Each test starts with the effects initialised and a screen palette of 7s. The table below
// expects 7 only where a movie palette must not have reached the screen yet.
class MovieFx : public testing::Test {
 protected:
    void SetUp() override {
        // A fatal failure inside ui_start returns from ui_start alone; the wrapper ends SetUp as
        // well, before moviefx_init runs without a UI.
        ASSERT_NO_FATAL_FAILURE(ui_start());
        ASSERT_EQ(moviefx_init(), 0);
        EXPECT_EQ(moviefx_init(), -1) << "not twice";
        // What the screen showed before the movie: every byte 7.
        std::vector<uint8_t> before(768, 7);
        color_set_system_palette(before.data());
    }
    void TearDown() override {
        // The reverse order of SetUp: the effects end while the UI they were started on still
        // exists.
        moviefx_exit();
        ui_stop();
    }

    // The movie sets its whole palette to one value per byte.
    void movie_palette(uint8_t value) {
        // 768 bytes are 256 entries of three; the range 0 to 255 sent with them includes both
        // ends.
        std::vector<uint8_t> rgb(768, value);
        moviefx_on_palette(rgb.data(), 0, 255);
    }
};

// One event of a row: a palette the movie sends, or a frame with what the
// screen shows afterwards (red, green and blue of every entry) and the
// callback's result.
struct Event {
    int frame;  // 0: the movie sends a palette of value everywhere
    int value;
    // Compared after either kind of event; for a palette event they tell whether the palette
    // reached the screen at once or was held back.
    int red, green, blue;
    // Compared for frames only: 1 while an effect covers the frame, otherwise 0. Palette events
    // carry an unused 0.
    int covered;
};

struct Case {
    const char* name;
    const char* cfg;
    // What moviefx_start must return. The events are played even after -1, when a palette has to
    // pass straight to the screen.
    int start;
    std::vector<Event> events;
};

// A fade in starting on frame 1 keeps the first palette off the screen, so 7 remains until the
// frame arrives; one starting at frame 2147483000 lets it show at once. In that case the start
// plus the steps would overflow a 32-bit int.
TEST_F(MovieFx, EffectFilesDriveTheScreenPaletteFrameByFrame) {
    // Frame f of an effect starting at frame s is step f - s + 1, and steps 1 to fade_steps are
    // covered. With the overlapping effects, frame 11 is step 2 of the first, 40 - 2 * 40 / 10 =
    // 32; frame 12 is step 1 of the second, 40 - (40 - 60) / 2 = 50; the second ends after frame
    // 13, so frame 14 is step 5 of the first again, 40 - 5 * 40 / 10 = 20.
    const Case cases[] = {
        {"fade in from black, key and type in capitals, holds the first palette back",
         "[info]\ntotal_effects=1\neffect_frames=1\n[1]\nFADE_TYPE=IN\nfade_color=0,0,0\n"
         "fade_steps=30\n",
         0,
         {{0, 40, 7, 7, 7, 0},
          {1, 0, 1, 1, 1, 1},      // 0 - 1 * (0 - 40) / 30
          {15, 0, 20, 20, 20, 1},  // 15 * 40 / 30
          {30, 0, 40, 40, 40, 1},
          {31, 0, 40, 40, 40, 0},
          {0, 12, 12, 12, 12, 0}}},
        {"fade out to a colour, which stays after the fade",
         "[info]\ntotal_effects=1\neffect_frames=100\n[100]\nfade_type=out\nfade_color=63,10,20\n"
         "fade_steps=10\n",
         0,
         {{0, 40, 40, 40, 40, 0},
          {99, 0, 40, 40, 40, 0},
          {100, 0, 42, 37, 38, 1},  // 40 - (40 - 63) / 10 truncates to 40 + 2
          {109, 0, 63, 10, 20, 1},
          {110, 0, 63, 10, 20, 0},
          {0, 5, 5, 5, 5, 0}}},
        {"a palette sent during a fade is blended from at the next steps",
         "[info]\ntotal_effects=1\neffect_frames=1\n[1]\nfade_type=in\nfade_color=0,0,0\n"
         "fade_steps=10\n",
         0,
         {{0, 40, 7, 7, 7, 0},
          {5, 0, 20, 20, 20, 1},
          {0, 30, 20, 20, 20, 0},
          {6, 0, 18, 18, 18, 1},  // 6 * 30 / 10
          {10, 0, 30, 30, 30, 1}}},
        {"a section with two colour numbers is skipped, the other one works",
         "[info]\ntotal_effects=2\neffect_frames=5,50\n[5]\nfade_type=out\nfade_color=1,2\n"
         "fade_steps=4\n[50]\nfade_type=out\nfade_color=0,0,0\nfade_steps=2\n",
         0,
         {{0, 40, 40, 40, 40, 0}, {5, 0, 40, 40, 40, 0}, {50, 0, 20, 20, 20, 1}}},
        {"of two overlapping effects the one listed later wins",
         "[info]\ntotal_effects=2\neffect_frames=10,12\n[10]\nfade_type=out\nfade_color=0,0,0\n"
         "fade_steps=10\n[12]\nfade_type=out\nfade_color=60,60,60\nfade_steps=2\n",
         0,
         {{0, 40, 40, 40, 40, 0},
          {11, 0, 32, 32, 32, 1},
          {12, 0, 50, 50, 50, 1},
          {14, 0, 20, 20, 20, 1}}},
        {"steps and frames far from anything a movie needs",
         "[info]\ntotal_effects=1\neffect_frames=2147483000\n[2147483000]\nfade_type=in\n"
         "fade_color=63,63,63\nfade_steps=2147483647\n",
         0,
         {{0, 40, 40, 40, 40, 0}, {2147483100, 0, 63, 63, 63, 1}, {2147483647, 0, 63, 63, 63, 1}}},
        {"no steps: the effect covers no frame",
         "[info]\ntotal_effects=1\neffect_frames=3\n[3]\nfade_type=out\nfade_color=0,0,0\n"
         "fade_steps=0\n",
         0,
         {{0, 40, 40, 40, 40, 0}, {3, 0, 40, 40, 40, 0}}},
        {"an unknown fade type", "[info]\ntotal_effects=1\neffect_frames=3\n[3]\nfade_type=up\n"
                                 "fade_color=0,0,0\nfade_steps=4\n",
         -1, {{0, 40, 40, 40, 40, 0}}},
        {"no effects", "[info]\ntotal_effects=0\neffect_frames=3\n", -1, {}},
        {"more effects than a movie could use", "[info]\ntotal_effects=300\neffect_frames=3\n", -1,
         {}},
        {"a frame list of the wrong length",
         "[info]\ntotal_effects=3\neffect_frames=3,4\n[3]\nfade_type=out\nfade_color=0,0,0\n"
         "fade_steps=4\n",
         -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text("movie.cfg", c.cfg);
        // The movie's name is passed, but the effects come from the file of that name ending in
        // cfg, which each case overwrites.
        ASSERT_EQ(moviefx_start("movie.mve"), c.start);
        for (const Event& e : c.events) {
            SCOPED_TRACE("frame " + std::to_string(e.frame) + " value " + std::to_string(e.value));
            if (e.frame == 0) {
                movie_palette(uint8_t(e.value));
            } else {
                EXPECT_EQ(moviefx_on_frame(e.frame), e.covered);
            }
            const unsigned char* shown = color_get_system_palette();
            // A palette here has one value throughout and a fade treats the entries alike, so the
            // first, a middle and the last one stand for the rest.
            for (int i : {0, 128, 255}) {
                EXPECT_EQ(shown[i * 3], e.red) << "entry " << i;
                EXPECT_EQ(shown[i * 3 + 1], e.green) << "entry " << i;
                EXPECT_EQ(shown[i * 3 + 2], e.blue) << "entry " << i;
            }
        }
        // Without the stop and the fresh 7s the next case would begin with this one's effects and
        // colours, and a held-back palette could not be recognised.
        moviefx_stop();
        std::vector<uint8_t> before(768, 7);
        color_set_system_palette(before.data());
    }
}

TEST_F(MovieFx, EveryStepOfAFadeIsTheFormulaOfEveryEntry) {
    // Palettes of any bytes, colours of any bytes, short and long fades, at
    // their first, last and random steps: each entry as the formula gives it.
    std::mt19937 random(62);
    const int steps_list[] = {1, 2, 3, 7, 30, 255, 256, 1000, 65537, 2147483647};
    for (int steps : steps_list) {
        for (const char* type : {"in", "out"}) {
            SCOPED_TRACE(std::string(type) + " in " + std::to_string(steps));
            const int colour[3] = {int(random() % 256), int(random() % 256), int(random() % 256)};
            const int first = 1 + int(random() % 100);
            write_text("movie.cfg", "[info]\ntotal_effects=1\neffect_frames=" + std::to_string(first) +
                                        "\n[" + std::to_string(first) + "]\nfade_type=" + type +
                                        "\nfade_color=" + std::to_string(colour[0]) + "," +
                                        std::to_string(colour[1]) + "," + std::to_string(colour[2]) +
                                        "\nfade_steps=" + std::to_string(steps) + "\n");
            ASSERT_EQ(moviefx_start("movie.mve"), 0);
            std::vector<uint8_t> saved(768);
            for (uint8_t& b : saved) b = uint8_t(random());
            // Both ends of the byte range take part, whatever the generator gave.
            saved[0] = 0;
            saved[1] = 255;
            moviefx_on_palette(saved.data(), 0, 255);
            // The first, the last and the middle step, widened before the 1 is added because
            // 2147483647 + 1 does not fit an int. The last comes before the middle, so a frame has
            // to be computed from the movie's palette and not from the frame shown before it.
            std::vector<int64_t> ks = {1, steps, (int64_t(steps) + 1) / 2};
            for (int i = 0; i < 5; ++i) ks.push_back(1 + int64_t(random() % uint32_t(steps)));
            for (int64_t k : ks) {
                // Frame numbers are ints: with first = 50 and 2147483647 steps, the last step
                // would fall on frame 2147483696, which cannot be passed.
                if (int64_t(first) + k - 1 > 2147483647) continue;
                ASSERT_EQ(moviefx_on_frame(int(first + k - 1)), 1);
                const unsigned char* shown = color_get_system_palette();
                for (int i = 0; i < 768; ++i) {
                    // The product below can reach 2147483647 * 255, hence 64-bit operands.
                    int64_t sv = saved[size_t(i)], c = colour[i % 3];
                    // At k = steps a fade in gives the movie's byte and a fade out the colour. The
                    // division truncates towards zero: with c = 10, sv = 0 and 3 steps, step 1 is
                    // 10 - 10 / 3 = 7 fading in and 0 - (-10) / 3 = 3 fading out.
                    int64_t want = std::strcmp(type, "in") == 0 ? c - k * (c - sv) / steps
                                                                : sv - k * (sv - c) / steps;
                    ASSERT_EQ(shown[i], uint8_t(want)) << "step " << k << " entry byte " << i;
                }
            }
            moviefx_stop();
        }
    }
}

TEST_F(MovieFx, PaletteRangesOutsideThePaletteKeepOnlyItsEntries) {
    write_text("movie.cfg",
               "[info]\ntotal_effects=1\neffect_frames=1\n[1]\nfade_type=in\nfade_color=0,0,0\n"
               "fade_steps=1\n");
    ASSERT_EQ(moviefx_start("movie.mve"), 0);
    std::vector<uint8_t> rgb(3 * 100, 30);
    // Of these hundred entries only 250 to 255 exist; the reversed range after it holds none, and
    // the one from -10 to 1 leaves entries 0 and 1.
    moviefx_on_palette(rgb.data(), 250, 349);
    moviefx_on_palette(rgb.data(), 10, 5);
    moviefx_on_palette(rgb.data() + 3 * 10, -10, 1);
    // The single step of a one-step fade in is its last, so the screen shows exactly the palette
    // that was collected.
    EXPECT_EQ(moviefx_on_frame(1), 1);
    const unsigned char* shown = color_get_system_palette();
    for (int i = 0; i < 256; ++i) {
        // Entries no range reached are 0, not the 7 the screen had before the movie.
        int expected = (i >= 250 || i <= 1) ? 30 : 0;
        ASSERT_EQ(shown[i * 3], expected) << "entry " << i;
    }
}

TEST_F(MovieFx, WithoutAFileOrInitialisationNothingIsInstalled) {
    EXPECT_EQ(moviefx_start("absent.mve"), -1);
    EXPECT_EQ(moviefx_start(nullptr), -1);
    // The same start that works elsewhere must fail once the module has been shut down, even with
    // a valid file in place.
    moviefx_exit();
    write_text("movie.cfg",
               "[info]\ntotal_effects=1\neffect_frames=1\n[1]\nfade_type=in\nfade_color=0,0,0\n"
               "fade_steps=1\n");
    EXPECT_EQ(moviefx_start("movie.mve"), -1) << "uninitialised";
    // Initialising again after an exit must work, and it gives TearDown an initialised module to
    // shut down.
    ASSERT_EQ(moviefx_init(), 0);
}

}  // namespace
