/*
 * Runs the credits screen on small text files and checks what it showed. credits_scroll holds
 * control until the screen ends, so the tests look in through background processes: watch_frame
 * counts frames and posts the key or click that ends the run, and read_rest takes lines from the
 * open file. Both leave their findings in globals, which a test resets before each further run.
 */
#include "game/credits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/plat_test.h"
#include "plib/color.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/win.h"
#include "tests/game/game_test_util.h"

namespace {

// What each frame of the screen showed, seen from the background process
// that input_get_event runs once a frame.
struct Frames {
    int count = 0;
    // By the time it is compared count is at least 1, so -1 never matches and nothing is posted.
    int key_at = -1;  // posts a key at this frame
    int click_at = -1;  // presses the left button at this frame
    int pointer_frames = 0;  // frames over which the pointer drew something
    // Indexed by palette index; an entry turns 1 once any pixel of any counted frame has that
    // colour, and stays so until the struct is reset.
    std::vector<int> colours_seen = std::vector<int>(256, 0);
    int window = -1;
    bool wrote_outside = false;
};
Frames g_frames;

void watch_frame() {
    int ids[64];
    if (win_ids_top_down(ids, 64) == 0) return;
    unsigned char* buffer = win_get_buf(ids[0]);
    // The loop below reads 640 pixels a row, so a front window of another width is neither read
    // nor counted.
    if (buffer == nullptr || win_get_width(ids[0]) != 640) return;
    ++g_frames.count;
    for (int i = 0; i < 640 * 480; ++i) g_frames.colours_seen[buffer[i]] = 1;
    if (g_frames.count == g_frames.key_at) input_post_event('k');
    if (g_frames.count == g_frames.click_at) plat_test_post_mouse_button(0, 1);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0, pitch = 0, hot_x = 0, hot_y = 0, transparent = 0;
    mouse_get_cursor_shape(&pixels, &width, &height, &pitch, &hot_x, &hot_y, &transparent);
    bool drawn = false;
    for (int y = 0; pixels != nullptr && y < height; ++y) {
        // A pointer that is shown but whose shape is wholly transparent does not count as drawn;
        // one differing pixel is enough.
        for (int x = 0; x < width; ++x) drawn = drawn || pixels[y * pitch + x] != transparent;
    }
    if (mouse_is_hidden() == 0 && drawn) ++g_frames.pointer_frames;
}

struct ReadLine {
    std::string text;
    int font;
    int colour;
};
std::vector<ReadLine> g_read;

// Drains the file in a single call, so the screen finds no further lines and later calls add
// nothing.
void read_rest() {
    char text[256];
    int font = 0;
    int colour = 0;
    while (credits_read_line(text, &font, &colour) == 1) g_read.push_back({text, font, colour});
}

// Packs three 5-bit parts, each 0 to 31, into the table's index: 18, 15, 5 gives 18432 + 480 + 5 =
// 18917.
int rgb(int r, int g, int b) { return color_index_of_rgb555[(r << 10) | (g << 5) | b]; }

class Credits : public testing::Test {
 protected:
    void SetUp() override {
        game_shell_start();
        make_host_dirs("text/english");
        g_frames = Frames{};
        input_add_background_process(watch_frame);
        plat_test_step_clock(1);
    }
    void TearDown() override {
        plat_test_step_clock(0);
        input_remove_background_process(watch_frame);
        game_shell_stop();
    }

    // Takes the taller of the two fonts the credits use, and puts the caller's font back because
    // the measuring changes it.
    int line_height() {
        const int font = text_get_font();
        text_set_font(103);
        int height = text_line_height();
        text_set_font(104);
        height = std::max(height, text_line_height());
        text_set_font(font);
        return height;
    }

    // The count returned is the running total in g_frames, which is not cleared here.
    int run(const std::string& text, int flags = 0) {
        write_host_file("text/english/credits.txt", text);
        credits_scroll("credits.txt", -1, flags);
        return g_frames.count;
    }
};

TEST_F(Credits, FramesFollowTheLinesAndTheScrollingAway) {
    const int h = line_height();
    ASSERT_GT(h, 0);
    text_set_font(104);
    // Enough letters to pass the 640-pixel width: at 10 pixels each, 640 / 10 + 2 = 66 letters
    // make 660 pixels.
    const std::string wide(640 / std::max(1, text_string_width("W")) + 2, 'W');
    struct Case {
        const char* what;
        std::string text;
        int frames;
    };
    // One frame scrolls one row: each line shown adds h frames, and 480 more carry the last one
    // off the top. With h = 10, three lines take 30 + 480 = 510. The line too wide to fit adds
    // none.
    const Case cases[] = {
        {"an empty file scrolls nothing away", "", 480},
        {"comment lines never show", ";hidden\n;also\n", 480},
        {"a lone line end is a blank band", "\n", h + 480},
        {"three lines", "@Heading\n#grey\nplain\n", 3 * h + 480},
        {"a wide line leaves no gap", "A\n" + wide + "\nB\n", 2 * h + 480},
    };
    for (const Case& c : cases) {
        g_frames = Frames{};
        EXPECT_EQ(run(c.text), c.frames) << c.what;
    }
}

TEST_F(Credits, StylesFollowTheMarkerAndTheFlags) {
    struct Line {
        std::string text;
        int font;
        int colour;
    };
    const int bright = rgb(18, 15, 5);
    const int dim = rgb(13, 11, 9);
    const int grey = rgb(17, 17, 17);
    // The screen has already taken "first" when the background process first runs, so the expected
    // lists start at the grey line. The comment is skipped, the markers are stripped and the line
    // ends stay.
    const std::string file = "first\n#grey\n;comment\nplain\n@Heading\n";
    struct Case {
        int flags;
        std::vector<Line> lines;
    };
    // Flag 1 swaps font and colour between plain lines and headings; a grey line keeps its colour
    // but follows the plain font.
    const Case cases[] = {
        {0, {{"grey\n", 104, grey}, {"plain\n", 104, bright}, {"Heading\n", 103, dim}}},
        {1, {{"grey\n", 103, grey}, {"plain\n", 103, dim}, {"Heading\n", 104, bright}}},
    };
    for (const Case& c : cases) {
        // Once the screen runs, the rest of its file is read here.
        g_frames = Frames{};
        g_frames.key_at = 1;
        g_read.clear();
        input_add_background_process(read_rest);
        run(file, c.flags);
        input_remove_background_process(read_rest);
        std::vector<Line> read;
        for (const ReadLine& line : g_read) read.push_back({line.text, line.font, line.colour});
        ASSERT_EQ(read.size(), c.lines.size()) << c.flags;
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].text, c.lines[i].text) << c.flags << " " << i;
            EXPECT_EQ(read[i].font, c.lines[i].font) << c.flags << " " << i;
            EXPECT_EQ(read[i].colour, c.lines[i].colour) << c.flags << " " << i;
        }
    }
}

TEST_F(Credits, AKeyEndsTheScreenWithinOneFrame) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\n";
    for (int at : {1, 5, 200}) {
        g_frames = Frames{};
        g_frames.key_at = at;
        // Left alone, 40 lines would run for more than 480 frames, so even the bound of 201 shows
        // that the key ended the screen.
        EXPECT_LE(run(text), at + 1) << at;
    }
    EXPECT_EQ(game_window_count(), 0) << "the window is gone";
}

// Over the scrolling credits nothing of the pointer is drawn; it still
// reads the mouse, and a click ends them.
TEST_F(Credits, NoPointerIsDrawnOverThemAndAClickEndsThem) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\n";
    g_frames.click_at = 20;
    EXPECT_LE(run(text), 22);
    EXPECT_EQ(g_frames.pointer_frames, 0);
    // Releases the button that watch_frame pressed, so it is not still held when the next test
    // starts.
    plat_test_post_mouse_button(0, 0);
}

TEST_F(Credits, APictureLargerThanTheScreenIsCutToIt) {
    game_write_interface_art();
    make_host_dirs(artlst_path(".", kArtTypeInterface, ""));
    FrmFrameDesc big = frmfile_solid_frame(700, 520, 77);
    for (int x = 0; x < 700; ++x) big.pixels[x] = 78;  // its top row lies above the screen
    // 305 is a row the interface bar's own art leaves free; the action icons
    // take 301-304.
    ASSERT_EQ(frmfile_write_file(artlst_path(".", kArtTypeInterface, "if305.frm"), frmfile_single(big)), 0);
    ASSERT_EQ(art_init(), 0);
    write_host_file("text/english/credits.txt", std::string(""));
    g_frames.key_at = 3;
    credits_scroll("credits.txt", art_id(kArtTypeInterface, 305, 0, 0, 0), 0);
    art_exit();
    // Shows that the picture was drawn at all; without this, a blank screen would pass the check
    // on colour 78.
    EXPECT_TRUE(g_frames.colours_seen[77]);
    EXPECT_FALSE(g_frames.colours_seen[78]) << "the rows above the screen are left out";
}

TEST_F(Credits, AMissingFileShowsNothing) {
    credits_scroll("nothing.txt", -1, 0);
    EXPECT_EQ(g_frames.count, 0);
    credits_scroll(nullptr, -1, 0);
    EXPECT_EQ(g_frames.count, 0);
}

// The same call returns 1 from read_rest while the screen is running; here no credits file is
// open.
TEST_F(Credits, OutsideTheScreenThereIsNoLineToRead) {
    char text[256];
    int font = 0;
    int colour = 0;
    EXPECT_EQ(credits_read_line(text, &font, &colour), 0);
}

}  // namespace
