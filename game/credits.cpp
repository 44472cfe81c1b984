/*
 * Rolls the lines of a text file up a full-screen window, one pixel row per frame, over a fixed
 * background. Three heap buffers take part: the background, a text layer that is shifted up each
 * frame, and one rendered line whose rows are fed in at the bottom. credits_open sets the shared
 * file handle and the four style values that credits_read_line relies on, so it has to come first;
 * credits_scroll makes both calls itself. An input event ends the roll early, and the shared
 * clean-up runs either way.
 */
#include "game/credits.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/art.h"
#include "game/cycle.h"
#include "game/gmouse.h"
#include "game/message.h"
#include "game/palette.h"
#include "int/sound.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/memory.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/xfile.h"
#include "plib/zeb/win.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kWindowFlags = kWinStayOnTop | kWinModal;
// Each frame moves the text by one row, so 38 ms gives at most about 26 rows a second, and
// crossing the 480 rows takes at least 18 seconds.
constexpr unsigned int kFrameMs = 38;
constexpr int kLineSize = 256;
// Three five-bit components of 17 out of 31, which pack to 17969, the index colour_of looks up.
constexpr int kGreyColour = (17 << 10) | (17 << 5) | 17;

// Null while no file is open; credits_read_line and credits_close test for that.
XFile* g_file = nullptr;
int g_heading_font = 103;
int g_heading_colour = 0;
int g_plain_font = 104;
int g_plain_colour = 0;

int colour_of(int rgb555) { return color_index_of_rgb555[rgb555]; }

// Bit 0 swaps fonts and colours together, so the heading takes over the complete plain style and
// the reverse. Other bits have no effect.
void set_styles(int flags) {
    const int dim = colour_of((13 << 10) | (11 << 5) | 9);
    const int bright = colour_of((18 << 10) | (15 << 5) | 5);
    if (flags & 1) {
        g_heading_font = 104;
        g_heading_colour = bright;
        g_plain_font = 103;
        g_plain_colour = dim;
    } else {
        g_heading_font = 103;
        g_heading_colour = dim;
        g_plain_font = 104;
        g_plain_colour = bright;
    }
}

// Background and text layer composed into the window, then shown once the
// frame time since the last frame has passed.
void show_frame(int window, unsigned char* screen, const unsigned char* background,
                const unsigned char* layer, unsigned int* last_frame) {
    // The opaque copy comes first and wipes the previous frame's text; in the other order it would
    // cover the layer.
    buf_copy(background, kWidth, kHeight, kWidth, screen, kWidth);
    buf_copy_transparent(layer, kWidth, kHeight, kWidth, screen, kWidth);
    // Waits by polling the timer. The next interval counts from the end of this wait, so a slow
    // frame is not made up for by faster ones.
    while (timer_elapsed_since(*last_frame) < kFrameMs) {
    }
    *last_frame = timer_get_ticks();
    win_refresh(window);
}

// Source and target overlap, hence memmove. The bottom row keeps its old content, and the caller
// writes the new one.
void scroll_layer(unsigned char* layer) {
    std::memmove(layer, layer + kWidth, static_cast<size_t>(kWidth) * (kHeight - 1));
}

// The picture centred on the black background, cut to the screen.
void draw_background(unsigned char* background, int fid) {
    // Without a picture, or when it cannot be locked, the background stays as the caller filled
    // it.
    if (fid == -1) return;
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    const unsigned char* pixels = art_lock_frame_data_and_size(fid, &handle, &width, &height);
    if (pixels == nullptr) return;
    const int x = (kWidth - width) / 2;
    const int y = (kHeight - height) / 2;
    // A negative x means the picture is wider than the screen. At 800 pixels x is -80, so 80
    // columns are skipped and min(720, 640) = 640 are copied; at 320 pixels x is 160 and all 320
    // are copied.
    const int src_x = std::max(0, -x);
    const int src_y = std::max(0, -y);
    const int copy_width = std::min(width - src_x, kWidth - std::max(0, x));
    const int copy_height = std::min(height - src_y, kHeight - std::max(0, y));
    if (copy_width > 0 && copy_height > 0) {
        buf_copy(pixels + static_cast<size_t>(src_y) * width + src_x, copy_width, copy_height, width,
                 background + static_cast<size_t>(std::max(0, y)) * kWidth + std::max(0, x), kWidth);
    }
    art_unlock(handle);
}

}  // namespace

// The first character picks the style: '@' for a heading, '#' for the plain font in grey, and
// neither for plain. The marker is not part of the returned text, and a ';' line is skipped only
// if the semicolon comes first.
int credits_read_line(char* text, int* font, int* colour) {
    if (g_file == nullptr) return 0;
    char line[kLineSize];
    for (;;) {
        if (db_fgets(line, sizeof line, g_file) == nullptr) return 0;
        if (line[0] != ';') break;
    }
    const char* shown = line;
    if (line[0] == '@') {
        *font = g_heading_font;
        *colour = g_heading_colour;
        shown = line + 1;
    } else if (line[0] == '#') {
        *font = g_plain_font;
        *colour = colour_of(kGreyColour);
        shown = line + 1;
    } else {
        *font = g_plain_font;
        *colour = g_plain_colour;
    }
    // The line buffer has 256 bytes, the size the caller must provide, so even an unmarked full
    // line fits.
    std::strcpy(text, shown);
    return 1;
}

// Closes an earlier file first, so opening twice does not lose a handle. The styles are set even
// if the file then fails to open.
int credits_open(const char* file_name, int flags) {
    credits_close();
    set_styles(flags);
    char path[kMessagePathSize];
    if (file_name == nullptr || message_make_path(path, file_name) == 0) return 0;
    g_file = db_fopen(path, "rt");
    return g_file != nullptr ? 1 : 0;
}

// Resetting the handle makes a second call do nothing.
void credits_close() {
    if (g_file != nullptr) db_fclose(g_file);
    g_file = nullptr;
}

void credits_scroll(const char* file_name, int background_fid, int flags) {
    const int font = text_get_font();
    // The colour table comes before credits_open, which turns its colours into palette indexes.
    color_load_table("color.pal");
    if (!credits_open(file_name, flags)) {
        text_set_font(font);
        return;
    }
    soundContinueAll();
    cycle_disable();
    gmouse_set_cursor_shape(0);
    const bool cursor_was_hidden = mouse_is_hidden() != 0;
    if (cursor_was_hidden) mouse_show_cursor();
    // Shown, the pointer reads the click that ends the credits; nothing of
    // it is drawn over them.
    gmouse_blank_cursor();

    const int window = win_add(0, 0, kWidth, kHeight, colour_of(0), kWindowFlags);
    unsigned char* screen = window != -1 ? win_get_buf(window) : nullptr;
    text_set_font(g_heading_font);
    // The taller of the two fonts sets the height for all lines, so line_buffer can hold either
    // style.
    int line_height = text_line_height();
    text_set_font(g_plain_font);
    line_height = std::max(line_height, text_line_height());
    const size_t screen_size = static_cast<size_t>(kWidth) * kHeight;
    // Each allocation depends on the one before, so a line_buffer that is not null proves that
    // window, background and layer are there as well.
    unsigned char* background =
        screen != nullptr ? static_cast<unsigned char*>(internal_malloc(screen_size)) : nullptr;
    unsigned char* layer =
        background != nullptr ? static_cast<unsigned char*>(internal_malloc(screen_size)) : nullptr;
    unsigned char* line_buffer =
        layer != nullptr && line_height > 0
            ? static_cast<unsigned char*>(internal_malloc(static_cast<size_t>(kWidth) * line_height))
            : nullptr;

    if (line_buffer != nullptr) {
        soundContinueAll();
        std::memset(background, colour_of(0), screen_size);
        draw_background(background, background_fid);
        // Zero is the layer's empty value: buf_copy_transparent lets the background show through
        // there.
        std::memset(layer, 0, screen_size);
        buf_copy(background, kWidth, kHeight, kWidth, screen, kWidth);
        win_refresh(window);
        palette_fade_to(color_get_palette());
        soundContinueAll();

        unsigned int last_frame = timer_get_ticks();
        bool stopped = false;
        char text[kLineSize];
        int line_font = 0;
        int line_colour = 0;
        while (!stopped && credits_read_line(text, &line_font, &line_colour)) {
            text_set_font(line_font);
            const int width = text_string_width(text);
            // A line as wide as the screen or wider is left out, which keeps x at 0 or more and
            // the row copy inside the layer.
            if (width >= kWidth) continue;
            std::memset(line_buffer, 0, static_cast<size_t>(kWidth) * line_height);
            text_draw_string(line_buffer, text, kWidth, kWidth, line_colour);
            const int x = (kWidth - width) / 2;
            for (int row = 0; row < line_height; ++row) {
                // Checked before each row, so an event stops the roll in the middle of a line.
                if (input_get_event() != -1) {
                    stopped = true;
                    break;
                }
                scroll_layer(layer);
                unsigned char* last_row = layer + static_cast<size_t>(kWidth) * (kHeight - 1);
                std::memcpy(last_row + x, line_buffer + static_cast<size_t>(row) * kWidth, width);
                show_frame(window, screen, background, layer, &last_frame);
            }
        }
        // After the last line, 480 empty rows push the remaining text off the top. An event during
        // the text skips this part.
        for (int i = 0; !stopped && i < kHeight; ++i) {
            if (input_get_event() != -1) break;
            scroll_layer(layer);
            std::memset(layer + static_cast<size_t>(kWidth) * (kHeight - 1), 0, kWidth);
            show_frame(window, screen, background, layer, &last_frame);
        }
    }

    // Reached also when the window or a buffer could not be had, hence the separate tests.
    if (line_buffer != nullptr) internal_free(line_buffer);
    if (layer != nullptr) internal_free(layer);
    if (background != nullptr) internal_free(background);
    if (window != -1) {
        soundContinueAll();
        // The window is removed only after the fade to black, so what lies beneath does not flash
        // up.
        palette_fade_to(palette_black);
        soundContinueAll();
        win_remove(window);
    }
    gmouse_restore_cursor();
    if (cursor_was_hidden) mouse_hide_cursor();
    gmouse_set_cursor_shape(1);
    cycle_enable();
    credits_close();
    text_set_font(font);
}
