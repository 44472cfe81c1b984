// The movie glue over the headless window system: movies written by the movie
// writer, played buffered into window buffers and direct onto the screen,
// with hand-written subtitle files.
#include "int/movie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "movie/movielib.h"
#include "plib/color.h"
#include "plib/mouse.h"
#include "plib/screen.h"
#include "tests/int/ui_test_util.h"
#include "tools/lib/hostfile.h"
#include "tools/lib/mvewriter.h"

namespace {

// A movie of frames of one colour each (palette index 10 + frame), width x
// height pixels, with the palette set in the first frame.
std::vector<uint8_t> solid_movie(int width, int height, int frames) {
    MveMovieDesc desc;
    // Block counts come from whole division by 8, so width and height must be multiples of 8.
    // Otherwise the pixel vector, sized from the full width and height, would not match the blocks
    // described.
    desc.width_blocks = uint16_t(width / 8);
    desc.height_blocks = uint16_t(height / 8);
    for (int i = 0; i < frames; ++i) {
        MveMovieFrame f;
        f.pixels.assign(size_t(width) * height, uint8_t(10 + i));
        if (i == 0) {
            f.palette_first = 10;
            // The palette gets one RGB triple per frame with red equal to the frame number. Three
            // frames give entries 10 to 12 as 0,20,30, 1,20,30 and 2,20,30, which the palette test
            // compares byte for byte.
            for (int c = 0; c < frames; ++c) f.palette.insert(f.palette.end(), {uint8_t(c), 20, 30});
        }
        desc.frames.push_back(f);
    }
    std::vector<uint8_t> out;
    std::string error;
    // EXPECT is used because an ASSERT macro cannot return from a function with a return value. A
    // failed build is reported with the writer's message and the test goes on with whatever is in
    // out.
    EXPECT_EQ(mvewriter_build_movie(desc, &out, nullptr, &error), 0) << error;
    return out;
}

void write_file(const char* name, const std::vector<uint8_t>& bytes) {
    // A failed ASSERT here returns from this helper only. The calling test is marked as failed but
    // still runs its next lines.
    ASSERT_TRUE(hostfile_write(name, bytes));
}

void write_text(const char* name, const std::string& text) {
    write_file(name, std::vector<uint8_t>(text.begin(), text.end()));
}

// Each entry holds the first palette index and a copy of the RGB bytes of one call. SetUp empties
// the list, so a test sees only the calls made since its own start.
std::vector<std::pair<int, std::vector<uint8_t>>> g_palette_calls;

void log_palette(const unsigned char* rgb, int first, int last) {
    // The last index is inclusive, hence the + 1: entries 10 to 12 make (12 - 10 + 1) * 3 = 9
    // bytes. The bytes are copied so that they can still be compared after the call has returned.
    g_palette_calls.push_back({first, std::vector<uint8_t>(rgb, rgb + (last - first + 1) * 3)});
}

std::vector<int> g_frames_seen;
int log_frame(int frames) {
    g_frames_seen.push_back(frames);
    return 0;
}

// Ignores the movie's name, so a test that installs this hook has to write its subtitles to
// movie.sve, or leave that file out to test its absence.
const char* subtitle_name(const char*) { return "movie.sve"; }

// Gives each test a started window system, a movie player with no hooks set and a black 640 by 480
// window. The hooks are plain functions shared by the process, so they are cleared both before and
// after a test.
class MovieGlue : public testing::Test {
 protected:
    int window = -1;

    void SetUp() override {
        // The wrapper is needed because a fatal failure inside ui_start would only leave ui_start.
        // With it, SetUp stops too and no window is added to a system that did not start.
        ASSERT_NO_FATAL_FAILURE(ui_start());
        initMovie();
        text_set_font(0);
        movieSetPaletteFunc(nullptr);
        movieSetFrameCallback(nullptr);
        movieSetSubtitleFunc(nullptr);
        g_palette_calls.clear();
        g_frames_seen.clear();
        // The window covers the whole screen and is filled with colour 0. The movies here use
        // other colours, so a 0 in the buffer marks a pixel that no frame has touched.
        window = win_add(0, 0, 640, 480, 0, 0);
        ASSERT_NE(window, -1);
    }

    void TearDown() override {
        // The movie player is shut down while its window still exists. The surface count is read
        // after that and before ui_stop, so a frame surface the player failed to release shows up
        // as a count above zero.
        exitMovie();
        movieSetSubtitleFunc(nullptr);
        movieSetFrameCallback(nullptr);
        movieSetPaletteFunc(nullptr);
        win_remove(window);
        EXPECT_EQ(plat_test_offscreen_surfaces(), 0) << "no frame surface is left";
        ui_stop();
    }

    // Steps until the movie closes; the number of steps.
    int play_out(int limit = 200) {
        int steps = 0;
        // The limit keeps a movie that never closes from hanging the test run. When it is reached
        // the movie is still playing, which a following check of isMoviePlaying reports.
        while (isMoviePlaying() != 0 && steps < limit) {
            updateMovie(0);
            ++steps;
        }
        return steps;
    }

    // The row length is fixed at 640, so this works only for the fixture's own window. Coordinates
    // are not checked and must lie inside 640 by 480.
    uint8_t pixel(int x, int y) { return win_get(window)->buffer[size_t(y) * 640 + size_t(x)]; }

    // Pixels of the colour in rows top..bottom-1 of the window.
    int count_in_rows(int top, int bottom, uint8_t colour) {
        int n = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < 640; ++x) n += pixel(x, y) == colour ? 1 : 0;
        }
        return n;
    }
};

TEST_F(MovieGlue, MissingFileReturnsOneAndOpensNothing) {
    EXPECT_EQ(playMovie(window, "absent.mve"), 1);
    EXPECT_EQ(isMoviePlaying(), 0);
    EXPECT_TRUE(ui_logged("Couldn't find movie file absent.mve\n"));
    EXPECT_EQ(playMovie(window + 100, "absent.mve"), 1) << "nor without a window";
}

TEST_F(MovieGlue, BufferedMoviePlaysToItsEndIntoTheWindow) {
    write_file("solid.mve", solid_movie(64, 48, 3));
    movieSetFrameCallback(log_frame);
    movieSetPaletteFunc(log_palette);
    // The area covers columns 8 to 71 and rows 16 to 63, since 8 + 64 = 72 and 16 + 48 = 64 are
    // the first column and row outside it. The pixel checks below sit on both sides of those
    // edges.
    ASSERT_EQ(playMovieRect(window, "solid.mve", 8, 16, 64, 48), 0);
    // The refused second call must leave the first movie running, which the next line and the rest
    // of the playback confirm.
    EXPECT_EQ(playMovie(window, "solid.mve"), 1) << "one movie at a time";
    EXPECT_EQ(isMoviePlaying(), 1);
    updateMovie(0);
    EXPECT_EQ(pixel(8, 16), 10);
    EXPECT_EQ(pixel(71, 63), 10);
    EXPECT_EQ(pixel(72, 63), 0) << "nothing beside the area";
    EXPECT_EQ(pixel(8, 64), 0);
    // The range goes black under the old picture, then takes its colours.
    ASSERT_EQ(g_palette_calls.size(), 2u);
    EXPECT_EQ(g_palette_calls[0].first, 10) << "from the first entry changed";
    EXPECT_EQ(g_palette_calls[0].second, std::vector<uint8_t>(9, 0));
    EXPECT_EQ(g_palette_calls[1].first, 10);
    EXPECT_EQ(g_palette_calls[1].second, (std::vector<uint8_t>{0, 20, 30, 1, 20, 30, 2, 20, 30}));
    play_out();
    EXPECT_EQ(isMoviePlaying(), 0);
    // Frame colours start at 10, so the third and last frame is 12. Closing the movie does not
    // clear its area.
    EXPECT_EQ(pixel(8, 16), 12) << "the last frame stays";
    // The callback receives a running count that starts at 1 with the first frame shown, not a
    // zero-based index.
    EXPECT_EQ(g_frames_seen, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(ui_logged("Buffered not scaled\n"));
    EXPECT_TRUE(ui_logged("Frames 3, dropped 0\n"));
}

TEST_F(MovieGlue, StopClosesAtTheNextStepAndDoesNothingWithoutAMovie) {
    // A stop with no movie open must not be remembered. If it were, the movie started below would
    // close at its first step and the check after the second stopMovie would fail.
    stopMovie();
    updateMovie(0);
    EXPECT_FALSE(ui_logged("Movie aborted"));
    // Five frames leave the movie far from its natural end after one step, so the close seen below
    // can only come from the stop request.
    write_file("solid.mve", solid_movie(64, 48, 5));
    ASSERT_EQ(playMovieRect(window, "solid.mve", 0, 0, 64, 48), 0);
    updateMovie(0);
    stopMovie();
    // stopMovie only records the request. The movie counts as playing until the next updateMovie
    // acts on it.
    EXPECT_EQ(isMoviePlaying(), 1);
    updateMovie(0);
    EXPECT_EQ(isMoviePlaying(), 0);
    EXPECT_TRUE(ui_logged("Movie aborted\n"));
}

// Flags are used up by the next movie started. The first run plays direct with subtitles asked
// for, and the second, started without setting flags again, must be back to plain buffered
// playback.
TEST_F(MovieGlue, FlagsLastOneMovie) {
    write_file("solid.mve", solid_movie(64, 48, 2));
    setMovieFlags(kMovieDirectCentred | kMovieSubtitles);
    movieSetSubtitleFunc(subtitle_name);
    said_capture_start();
    // No movie.sve is written in this test, so opening the subtitles fails. That gives a log line
    // and a message to the user, but the movie still starts and returns 0.
    ASSERT_EQ(playMovie(window, "solid.mve"), 0);
    EXPECT_TRUE(ui_logged("Direct Playing at (0, 0)  not scaled\n"));
    EXPECT_TRUE(ui_logged("Couldn't open subtitle file movie.sve\n"));
    EXPECT_EQ(said_captured(),
              (std::vector<std::string>{"The subtitles movie.sve could not be found: the movie plays without them.\n"}));
    updateMovie(0);
    // Centred on the screen.
    PlatTestSurface s;
    ASSERT_EQ(plat_test_primary_surface(&s), 0);
    ASSERT_EQ(s.bits, 8);
    // A 64 by 48 picture centred on 640 by 480 starts at column (640 - 64) / 2 = 288 and row (480
    // - 48) / 2 = 216. Row 215 is therefore the last one above it. Rows are found through the
    // pitch, since a surface row may be longer than the visible width.
    EXPECT_EQ(s.pixels[size_t(240) * size_t(s.pitch) + 320], 10);
    EXPECT_EQ(s.pixels[size_t(216) * size_t(s.pitch) + 288], 10);
    EXPECT_NE(s.pixels[size_t(215) * size_t(s.pitch) + 288], 10);
    play_out();
    // The log still holds the subtitle lines of the first run, which would make the last check
    // fail, so it is emptied before the second run.
    g_ui_log.clear();
    ASSERT_EQ(playMovie(window, "solid.mve"), 0);
    EXPECT_TRUE(ui_logged("Buffered not scaled\n")) << g_ui_log;
    EXPECT_FALSE(ui_logged("subtitle"));
}

TEST_F(MovieGlue, SubtitlesShowFromTheirFrameAndTheLastOfATieStays) {
    write_file("solid.mve", solid_movie(64, 48, 6));
    // Written by hand: CR LF ends, a line without a colon, a sign, two lines
    // due at one frame, one due after the movie.
    write_text("movie.sve",
               "2:WW\r\n"
               "no colon here\r\n"
               "+4:W\r\n"
               "4:WWW\r\n"
               "99999999999:WWWWWW\r\n");
    setMovieFlags(kMovieSubtitles);
    movieSetSubtitleFunc(subtitle_name);
    ASSERT_EQ(playMovieRect(window, "solid.mve", 0, 0, 64, 48), 0);
    EXPECT_TRUE(ui_logged("Opening subtitle file movie.sve\n"));
    EXPECT_TRUE(ui_logged("subtitle: couldn't parse no colon here\n"));
    // All five lines of the file are counted, including the one that could not be parsed.
    EXPECT_TRUE(ui_logged("Read 5 subtitles\n"));
    // 0x7FFF has all three 5-bit colour parts at 31, which is white. The table turns it into the
    // palette index that the text is drawn with.
    uint8_t white = color_index_of_rgb555[0x7FFF];
    // The band: halfway between the picture's bottom and the screen's.
    int top = (480 - 48 - text_line_height()) / 2 + 48;
    int bottom = top + text_line_height() + 4;
    const int glyph = kUiGlyphWidth * kUiGlyphHeight;
    // The entries are white pixels after steps 1 to 6, with a W filling its whole glyph cell.
    // Nothing shows before frame 2, then two glyphs stay until frame 4. There the line with one W
    // gives way to the later line with three, which remains to the end.
    const int expected[] = {0, 2 * glyph, 2 * glyph, 3 * glyph, 3 * glyph, 3 * glyph};
    for (int step = 0; step < 6; ++step) {
        updateMovie(0);
        EXPECT_EQ(count_in_rows(top, bottom, white), expected[step]) << "after step " << step + 1;
    }
    // These rows include the picture itself, so the check also depends on the frame colours 10 to
    // 15 being different from the index of white.
    EXPECT_EQ(count_in_rows(0, top, white), 0);
    EXPECT_EQ(count_in_rows(bottom, 480, white), 0);
}

TEST_F(MovieGlue, LongSubtitleLinesAreCutAndTheirRestSkipped) {
    write_file("solid.mve", solid_movie(64, 48, 2));
    // If the part beyond the line buffer were not skipped, it would be read as further lines and
    // the log would report more than 2 subtitles.
    std::string longline = "1:" + std::string(400, 'W') + "\n";
    write_text("movie.sve", longline + "2:W\n");
    setMovieFlags(kMovieSubtitles);
    movieSetSubtitleFunc(subtitle_name);
    ASSERT_EQ(playMovieRect(window, "solid.mve", 0, 0, 64, 48), 0);
    EXPECT_TRUE(ui_logged("Read 2 subtitles\n")) << g_ui_log;
    int top = (480 - 48 - text_line_height()) / 2 + 48;
    int bottom = top + text_line_height() + 4;
    updateMovie(0);
    // Only the presence of text is checked, because how many of the 400 letters are drawn is not
    // fixed here.
    EXPECT_GT(count_in_rows(top, bottom, color_index_of_rgb555[0x7FFF]), 0);
    updateMovie(0);
    // Exactly one glyph must be left, which also shows that the long first line is wiped before
    // the second is drawn.
    EXPECT_EQ(count_in_rows(top, bottom, color_index_of_rgb555[0x7FFF]),
              kUiGlyphWidth * kUiGlyphHeight);
}

TEST_F(MovieGlue, SubtitlePathsTooLongForTheBufferAreRefused) {
    write_file("solid.mve", solid_movie(64, 48, 1));
    setMovieFlags(kMovieSubtitles);
    movieSetSubtitleFunc([](const char*) -> const char* {
        // The string is static so that the pointer handed back stays valid after the function
        // returns. The movie is expected to start without subtitles when the path is refused.
        static std::string name(300, 'a');
        return name.c_str();
    });
    ASSERT_EQ(playMovieRect(window, "solid.mve", 0, 0, 64, 48), 0);
    EXPECT_TRUE(ui_logged("Couldn't open subtitle file aaaa")) << g_ui_log;
    play_out();
}

TEST_F(MovieGlue, SubtitleBandStaysInsideASmallMovieWindow) {
    // A window shorter than the band's place: nothing is drawn, nothing is
    // written outside the window's buffer.
    int small = win_add(100, 100, 200, 120, 3, 0);
    ASSERT_NE(small, -1);
    write_file("solid.mve", solid_movie(64, 48, 2));
    write_text("movie.sve", "1:WWWW\n");
    setMovieFlags(kMovieSubtitles);
    movieSetSubtitleFunc(subtitle_name);
    ASSERT_EQ(playMovieRect(small, "solid.mve", 0, 0, 64, 48), 0);
    play_out();
    const Window* w = win_get(small);
    // Covers the rows below the 48-row picture, to the right of its 64 columns. A pixel there that
    // is no longer 3 was written by the subtitle code or by a picture that left its area.
    for (int i = 48 * 200; i < 200 * 120; ++i) {
        if (i % 200 >= 64) {
            ASSERT_EQ(w->buffer[i], 3) << "pixel " << i;
        }
    }
    // TearDown removes only the fixture's window, so this one has to go here, after the movie
    // drawing into it has closed.
    win_remove(small);
}

// Scaled playback turns three columns into four. A width of 480 becomes exactly 640, while 320
// becomes only 426 and 496 would become 661, and both of these are refused. The refusal comes at a
// step, so playMovie itself still returns 0.
TEST_F(MovieGlue, ScaledBufferedPlaybackNeedsAFrameThreeQuartersOfTheWindow) {
    const struct Case {
        int width;
        bool fits;
    } cases[] = {{480, true}, {320, false}, {496, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        g_ui_log.clear();
        write_file("wide.mve", solid_movie(c.width, 16, 2));
        // The flags last for one movie only, so they are set again for each case.
        setMovieFlags(kMovieScaled);
        ASSERT_EQ(playMovie(window, "wide.mve"), 0);
        updateMovie(0);
        if (c.fits) {
            EXPECT_EQ(pixel(639, 15), 10);
            // Only the width is scaled. The 16 rows of the frame stay 16 rows, and row 16 keeps
            // the window's background.
            EXPECT_EQ(pixel(0, 16), 0);
        }
        play_out();
        EXPECT_EQ(ui_logged("Movie error\n"), !c.fits);
    }
}

TEST_F(MovieGlue, WideningIntoARectangleCopiesOnlyTheRowsOfTheArea) {
    // 48 columns widen to 64, so at x = 10 the picture ends at column 73. Column 74 and row 471
    // are the nearest pixels that must stay untouched.
    write_file("wide.mve", solid_movie(48, 32, 1));
    setMovieFlags(kMovieScaled);
    // At the window's bottom, 8 rows high: the frame's other 24 rows would run
    // past the buffer.
    ASSERT_EQ(playMovieRect(window, "wide.mve", 10, 472, 64, 8), 0);
    updateMovie(0);
    EXPECT_EQ(pixel(10, 472), 10);
    EXPECT_EQ(pixel(73, 479), 10);
    EXPECT_EQ(pixel(74, 479), 0);
    EXPECT_EQ(pixel(10, 471), 0);
    play_out();
    // An area narrower than the widened frame.
    setMovieFlags(kMovieScaled);
    // The 64 columns of the widened frame do not fit into 60. The start is accepted and the movie
    // then closes with an error.
    ASSERT_EQ(playMovieRect(window, "wide.mve", 0, 0, 60, 32), 0);
    play_out();
    EXPECT_TRUE(ui_logged("Movie error\n"));
}

// Three pixels become four, the third twice, the ones left over copied; one
// pixel at a time, as the widened frames have always been drawn.
std::vector<uint8_t> widened_by_pixels(const std::vector<uint8_t>& row, int limit) {
    std::vector<uint8_t> out;
    int width = int(row.size());
    int x = 0;
    // The second condition keeps a group of four from crossing the limit. A 32-pixel row with
    // limit 42 gives ten groups, 40 pixels, and the loop below copies the last two to make 42.
    for (; x + 3 <= width && int(out.size()) + 4 <= limit; x += 3)
        out.insert(out.end(), {row[size_t(x)], row[size_t(x) + 1], row[size_t(x) + 2], row[size_t(x) + 2]});
    for (; x < width && int(out.size()) < limit; ++x) out.push_back(row[size_t(x)]);
    return out;
}

// Compares the whole window, row by row, with the simple widening above. The cases include frames
// that do not divide by three, areas lower than the frame and an area that touches the window's
// bottom right corner.
TEST_F(MovieGlue, WidenedFramesHoldEveryPixelOfTheFrameThreeToFour) {
    const struct Case {
        int width, height;  // the frame
        int x, y, area_width, area_height;  // 0 wide: the whole window
    } cases[] = {
        {480, 24, 0, 0, 0, 0},  {112, 16, 3, 5, 151, 16}, {64, 8, 100, 200, 86, 8},
        {48, 16, 7, 0, 64, 12}, {32, 8, 0, 100, 42, 8},   {16, 8, 618, 472, 22, 8},
    };
    // A fixed seed gives the same pixels on each run, so a failure can be repeated.
    std::mt19937 random(62);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " wide into " + std::to_string(c.area_width));
        MveMovieDesc desc;
        desc.width_blocks = uint16_t(c.width / 8);
        desc.height_blocks = uint16_t(c.height / 8);
        MveMovieFrame f;
        f.pixels.resize(size_t(c.width) * c.height);
        // Values run from 1 to 255 and leave out 0, which is kept to mean that nothing was
        // written.
        for (uint8_t& p : f.pixels) p = uint8_t(1 + random() % 255);
        desc.frames.push_back(f);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_EQ(mvewriter_build_movie(desc, &bytes, nullptr, &error), 0) << error;
        write_file("random.mve", bytes);
        // The last frame of the previous case stays in the window after its movie closes, so the
        // buffer is cleared before the next one.
        std::memset(win_get(window)->buffer, 0, 640 * 480);
        setMovieFlags(kMovieScaled);
        bool whole = c.area_width == 0;
        ASSERT_EQ(whole ? playMovie(window, "random.mve")
                        : playMovieRect(window, "random.mve", c.x, c.y, c.area_width, c.area_height),
                  0);
        updateMovie(0);
        const int area_width = whole ? 640 : c.area_width;
        const int area_height = whole ? 480 : c.area_height;
        for (int y = 0; y < 480; ++y) {
            std::vector<uint8_t> want(640, 0);
            int row = y - c.y;
            // Rows are drawn only as far as both the frame and the area reach. The 16-row frame in
            // the 12-row area must leave rows 12 to 15 black.
            if (row >= 0 && row < std::min(c.height, area_height)) {
                std::vector<uint8_t> source(f.pixels.begin() + ptrdiff_t(row) * c.width,
                                            f.pixels.begin() + ptrdiff_t(row + 1) * c.width);
                std::vector<uint8_t> wide = widened_by_pixels(source, area_width);
                std::copy(wide.begin(), wide.end(), want.begin() + c.x);
            }
            ASSERT_EQ(std::vector<uint8_t>(win_get(window)->buffer + size_t(y) * 640,
                                           win_get(window)->buffer + size_t(y + 1) * 640),
                      want)
                << "row " << y;
        }
        play_out();
    }
}

// A frame stretched to an area one pixel at a time, each destination pixel
// the source pixel its 16.16 steps reach.
std::vector<uint8_t> stretched_by_steps(const std::vector<uint8_t>& frame, int width, int height,
                                        int area_width, int area_height) {
    std::vector<uint8_t> out(size_t(area_width) * area_height);
    // The step is the source distance per destination pixel with 16 fraction bits, rounded down.
    // For 32 into 64 it is 32768, so x = 3 gives 98304 >> 16 = 1. Rounding down also keeps the
    // last pixel inside the frame: 48 into 100 has step 31457, and x = 99 reaches source column
    // 47.
    uint64_t step_x = (uint64_t(width) << 16) / uint64_t(area_width);
    uint64_t step_y = (uint64_t(height) << 16) / uint64_t(area_height);
    for (int y = 0; y < area_height; ++y) {
        size_t row = size_t((uint64_t(y) * step_y) >> 16) * size_t(width);
        for (int x = 0; x < area_width; ++x)
            out[size_t(y) * area_width + x] = frame[row + size_t((uint64_t(x) * step_x) >> 16)];
    }
    return out;
}

// Without the scaled flag a frame is stretched to fill its area in both directions. After each of
// two frames the test compares the window buffer and the visible screen with the same expected
// rows, so a picture drawn but not shown is caught too.
TEST_F(MovieGlue, UnscaledFramesFillTheirAreaPixelByPixelInTheWindowAndOnTheScreen) {
    const struct Case {
        int width, height;                  // the frame
        int x, y, area_width, area_height;  // 0 wide: the whole window
    } cases[] = {
        {320, 240, 0, 0, 0, 0},      // a half-size movie in its full area
        {32, 16, 5, 7, 64, 48},      // twice as wide, three times as high
        {64, 32, 100, 40, 130, 70},  // doubled past whole runs, rows repeated unevenly
        {48, 16, 3, 2, 100, 30},     // neither doubled nor an exact height
        {64, 48, 500, 400, 64, 48},  // the frame's own size
    };
    std::mt19937 random(62);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " into " +
                     std::to_string(c.area_width) + "x" + std::to_string(c.area_height));
        // Two frames of their own pixels, each pixel one of its block's four
        // colours at random (a whole frame of any colours would not fit its
        // record).
        MveMovieDesc desc;
        desc.width_blocks = uint16_t(c.width / 8);
        desc.height_blocks = uint16_t(c.height / 8);
        for (int i = 0; i < 2; ++i) {
            MveMovieFrame f;
            f.pixels.resize(size_t(c.width) * c.height);
            for (int by = 0; by < c.height; by += 8) {
                for (int bx = 0; bx < c.width; bx += 8) {
                    uint8_t colours[4];
                    for (uint8_t& k : colours) k = uint8_t(1 + random() % 255);
                    for (int y = by; y < by + 8; ++y) {
                        for (int x = bx; x < bx + 8; ++x)
                            f.pixels[size_t(y) * c.width + x] = colours[random() % 4];
                    }
                }
            }
            desc.frames.push_back(f);
        }
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_EQ(mvewriter_build_movie(desc, &bytes, nullptr, &error), 0) << error;
        write_file("random.mve", bytes);
        std::memset(win_get(window)->buffer, 0, 640 * 480);
        // The memset changes only the window's buffer. The refresh brings the cleared picture to
        // the screen, which is compared as well and would otherwise still show the previous case.
        win_refresh(window);
        bool whole = c.area_width == 0;
        ASSERT_EQ(whole ? playMovie(window, "random.mve")
                        : playMovieRect(window, "random.mve", c.x, c.y, c.area_width, c.area_height),
                  0);
        const int area_width = whole ? 640 : c.area_width;
        const int area_height = whole ? 480 : c.area_height;
        // One step shows one frame, so the frames are checked in the order they were added. The
        // second also proves that the first is fully replaced.
        for (const MveMovieFrame& f : desc.frames) {
            updateMovie(0);
            std::vector<uint8_t> area =
                stretched_by_steps(f.pixels, c.width, c.height, area_width, area_height);
            PlatTestSurface screen;
            ASSERT_EQ(plat_test_primary_surface(&screen), 0);
            Rect cursor;
            mouse_get_cursor_rect(&cursor);
            for (int y = 0; y < 480; ++y) {
                std::vector<uint8_t> want(640, 0);
                int row = y - c.y;
                if (row >= 0 && row < area_height) {
                    std::copy(area.begin() + ptrdiff_t(row) * area_width,
                              area.begin() + ptrdiff_t(row + 1) * area_width, want.begin() + c.x);
                }
                ASSERT_EQ(std::vector<uint8_t>(win_get(window)->buffer + size_t(y) * 640,
                                               win_get(window)->buffer + size_t(y + 1) * 640),
                          want)
                    << "window row " << y;
                // The mouse cursor stays over the picture.
                std::vector<uint8_t> shown(screen.pixels + ptrdiff_t(y) * screen.pitch,
                                           screen.pixels + ptrdiff_t(y) * screen.pitch + 640);
                for (int x = 0; x < 640; ++x) {
                    // Cursor bounds are inclusive on all four sides. Pixels under a visible cursor
                    // are overwritten with the expected value, which takes them out of the
                    // comparison below.
                    if (mouse_is_hidden() == 0 && y >= cursor.top && y <= cursor.bottom &&
                        x >= cursor.left && x <= cursor.right)
                        shown[size_t(x)] = want[size_t(x)];
                }
                ASSERT_EQ(shown, want) << "screen row " << y;
            }
        }
        play_out();
    }
}

TEST_F(MovieGlue, AreasOutsideTheWindowAreRefused) {
    write_file("solid.mve", solid_movie(64, 48, 1));
    const struct Case {
        int x, y, width, height;
    } cases[] = {{-1, 0, 64, 48},  {0, -1, 64, 48},     {600, 0, 64, 48},  {0, 440, 64, 48},
                 {0, 0, 0, 48},    {0, 0, 64, 0},       {0, 0, -5, 48},    {2147483600, 0, 64, 48},
                 {0, 0, 641, 480}, {1, 1, 2147483647, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " +
                     std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(playMovieRect(window, "solid.mve", c.x, c.y, c.width, c.height), 1);
        EXPECT_EQ(isMoviePlaying(), 0);
    }
    // 576 + 64 = 640 and 432 + 48 = 480, so this area just touches both edges and must be
    // accepted. It also shows that the refusals above left no movie open.
    EXPECT_EQ(playMovieRect(window, "solid.mve", 576, 432, 64, 48), 0) << "the last corner";
    play_out();
}

TEST_F(MovieGlue, RefusedFilesAndFailingStepsCloseTheMovie) {
    std::vector<uint8_t> good = solid_movie(64, 48, 4);
    std::vector<uint8_t> bad = good;
    // Inverting the first byte damages the start of the file, so it is refused when opened. The
    // cut file below keeps its start and fails only while playing.
    bad[0] ^= 0xFF;
    write_file("bad.mve", bad);
    EXPECT_EQ(playMovie(window, "bad.mve"), 1);
    EXPECT_EQ(isMoviePlaying(), 0);
    // Cut in the middle of its frames: the library's read fails at a chunk.
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(good.size() / 2));
    write_file("cut.mve", cut);
    ASSERT_EQ(playMovie(window, "cut.mve"), 0);
    int steps = play_out();
    // Far below the limit of play_out, so the loop ended because the movie closed and not because
    // the steps ran out.
    EXPECT_LT(steps, 10);
    EXPECT_EQ(isMoviePlaying(), 0);
    EXPECT_TRUE(ui_logged("Movie error\n"));
    // A frame too large for the screen fails at its video setup.
    write_file("huge.mve", solid_movie(656, 16, 1));
    ASSERT_EQ(playMovie(window, "huge.mve"), 0);
    play_out();
    EXPECT_EQ(isMoviePlaying(), 0);
}

}  // namespace
