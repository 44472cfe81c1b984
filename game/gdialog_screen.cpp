// The dialogue screen: the background with the head area, the reply and
// option windows and their text layout, the talking head with its fidgets,
// transitions, lip frames and lighting, the sliding lower panels and the
// review window. Every art is copied cut to its own size and to the window,
// since sizes and offsets come from art files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/art.h"
#include "game/game.h"
#include "game/gdialog_internal.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/item.h"
#include "game/main.h"
#include "game/map.h"
#include "game/object.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/roll.h"
#include "game/tile.h"
#include "int/dialog.h"
#include "int/sound.h"
#include "plib/color.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/button.h"
#include "plib/zeb/win.h"
#include "plib/zeb/zeb95def.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kWindowColour = 256;
// The head area spans columns 126 to 513 and rows 14 to 213 of the 640x480 back window. draw_head
// clips to these sizes and refreshes exactly this rectangle, and the frame pieces lie inside it,
// so the numbers have to change together.
constexpr int kHeadX = 126;
constexpr int kHeadY = 14;
constexpr int kHeadWidth = 388;
constexpr int kHeadHeight = 200;
constexpr int kArtBackground = 103;
constexpr int kArtTalkPanel = 99;
constexpr int kArtTalkPanelMember = 389;
constexpr int kArtReviewBackground = 102;
constexpr int kArtSmallButton = 96;
constexpr int kArtSmallButtonPressed = 95;
constexpr int kArtReviewButton = 97;
constexpr int kArtReviewButtonPressed = 98;
constexpr int kArtLightTop = 115;
constexpr int kArtLightBottom = 116;
constexpr int kArtTypeBackground = 9;
constexpr int kPerkEmpathy = 22;
// Lip art is chosen by mood: a good mood takes 9, a bad mood 11, and other moods fall to 10.
constexpr int kLipAnimationGood = 9;
constexpr int kLipAnimationNeutral = 10;
constexpr int kLipAnimationBad = 11;
// A mood is also the animation number that art_id gets for that mood's fidgets. The numbers in
// between, 0, 2, 3, 5, 6 and 8, are the transitions played by gdialog_head_transition.
constexpr int kMoodGood = 1;
constexpr int kMoodNeutral = 4;
constexpr int kMoodBad = 7;
// Milliseconds. It applies to the first wait after the head state is reset; later waits are rolled
// between 4 and 7 seconds.
constexpr unsigned int kFirstFidgetDelay = 10000;
// Rows moved in one slide step, each held for at least kSlideMs. A panel 190 rows high needs 19
// steps, which is at least 627 ms.
constexpr int kSlideStep = 10;
constexpr unsigned int kSlideMs = 33;
constexpr int kReplyTextLeft = 5;
constexpr int kReplyTextTop = 10;
constexpr int kReplyTextRight = 374;
constexpr int kReplyTextBottom = 58;
constexpr int kOptionTextLeft = 5;
constexpr int kOptionTextTop = 5;
constexpr int kOptionTextRight = 388;
constexpr int kOptionTextBottom = 112;
// The text width of an option, 388 - 5, used to estimate its number of lines. It has to follow
// kOptionTextLeft and kOptionTextRight.
constexpr int kOptionLinesWidth = 383;
constexpr int kOptionButtonWidth = 379;
// Option i sends 1200 + i and 1300 + i, so the two ranges stay apart for up to 100 options.
constexpr int kCodeHighlight = 1200;
constexpr int kCodeUnhighlight = 1300;
constexpr int kKeyUp = 328;
constexpr int kKeyDown = 336;
constexpr int kKeyEscape = 27;

// Packs three 5-bit parts into an RGB555 index and looks up the palette colour. Parts must stay
// within 0 to 31, or they spill into their neighbour: rgb(0, 31, 0) reads entry 31 << 5 = 992.
int rgb(int r, int g, int b) { return color_index_of_rgb555[(r << 10) | (g << 5) | b]; }

using Picture = GdialogPicture;

bool lock_interface(Picture* p, int index) { return gdialog_lock_interface(p, index); }
void release(Picture* p) { gdialog_release(p); }

// The eight pieces of the head area's frame (left, top, right, bottom;
// right and bottom exclusive).
constexpr Rect kFramePieces[8] = {
    {126, 14, 152, 40},   {488, 14, 514, 40},   {126, 188, 152, 214}, {488, 188, 514, 214},
    {152, 14, 488, 24},   {152, 204, 488, 214}, {126, 40, 136, 188},  {504, 40, 514, 188},
};

// Windows, locked art and lighting of the open screen. Window and button ids use -1 for none and
// pictures use null data, so a partly built screen can be torn down by the same code as a full
// one.
struct Screen {
    int back = -1;
    int panel = -1;
    // Kept in step with panel: 0 while there is no panel window, which makes gdialog_panel_top
    // return 480.
    int panel_height = 0;
    int reply = -1;
    int option = -1;
    Picture background;
    Picture talk_panel;
    // Index 0 is the released look and index 1 the pressed one; review_button follows the same
    // order.
    Picture small[2];
    Picture review_button[2];
    Picture light[2];
    unsigned char* light_tables[2] = {nullptr, nullptr};
    // The colours are kept because a blend table is given back by its colour, not by its pointer.
    int light_colours[2] = {-1, -1};
    // Copies of the background under kFramePieces, taken before a head is drawn over it. draw_head
    // lays them on top again to keep the frame in front of the head.
    std::vector<unsigned char> pieces[8];
    int talk_buttons[3] = {-1, -1, -1};
    // Guards building and removing the talk panel against repeats, and tells gdialog_panel_restore
    // which picture lies in the panel window.
    bool talk_panel_up = false;
    bool first_panel_instant = true;
    bool head_registered = false;
    // Limits the tile refresh in draw_head to the first headless draw after the screen is built.
    bool map_drawn = false;
};
Screen g_screen;

// Playback state of the head. It is either waiting at rest or playing a fidget from frame onward;
// speech suspends both in gdialog_head_step.
struct Head {
    int fid = -1;  // the conversation's head, -1 for none
    int mood = kMoodNeutral;
    CacheEntry* lip_handle = nullptr;
    Art* lip = nullptr;
    // The animation the locked lip art belongs to. gdialog_head_setup compares it with the mood's
    // animation to decide whether the art must be reloaded.
    int lip_animation = -1;
    CacheEntry* fidget_handle = nullptr;
    Art* fidget = nullptr;
    int fidget_fid = -1;
    // The next frame to draw, not the one on screen. It equals the frame count once the fidget has
    // played out.
    int frame = 0;
    // Ticks of the last drawn frame, or the start of the wait while waiting is set.
    unsigned int last_frame_time = 0;
    unsigned int frame_interval = 100;
    bool waiting = false;
    unsigned int delay = kFirstFidgetDelay;
    // Grows by the seconds waited and shifts the fidget roll towards the higher numbers.
    // Transitions and a roll among three fidgets set it back to 0.
    int boredom = 0;
    // Running sum of the horizontal frame offsets, since a frame's offset is relative to the frame
    // before it.
    int offset = 0;
    int background = 0;
};
Head g_head;

unsigned char* back_buffer() { return g_screen.back != -1 ? win_get_buf(g_screen.back) : nullptr; }

// The back window starts at 0, 0 and is as wide as the screen, so the window's screen position x,
// y serves directly as a position in its buffer. The result is not refreshed here.
void fill_from_back(int window, int x, int y) {
    unsigned char* dest = win_get_buf(window);
    unsigned char* src = back_buffer();
    if (dest == nullptr || src == nullptr) return;
    const int w = win_get_width(window), h = win_get_height(window);
    gdialog_copy_cut(src + y * kScreenWidth + x, std::min(w, kScreenWidth - x), std::min(h, kScreenHeight - y),
                     kScreenWidth, dest, w, h, w, 0, 0, false);
}

// The option window's background: the lower panel under it.
void fill_options_from_panel(int window) {
    unsigned char* dest = win_get_buf(window);
    unsigned char* panel = g_screen.panel != -1 ? win_get_buf(g_screen.panel) : nullptr;
    if (dest == nullptr) return;
    const int w = win_get_width(window), h = win_get_height(window);
    // Turns the option window's screen row into a row of the panel. A negative result means the
    // panel begins lower than the window, so the background is copied instead.
    const int y = kGdialogOptionY - gdialog_panel_top();
    if (panel == nullptr || y < 0) {
        fill_from_back(window, kGdialogOptionX, kGdialogOptionY);
        return;
    }
    // The rows are limited to what the panel still has below y; the outer max turns an overshoot
    // into an empty copy.
    gdialog_copy_cut(panel + y * kScreenWidth + kGdialogOptionX, std::min(w, kScreenWidth - kGdialogOptionX),
                     std::max(0, std::min(h, g_screen.panel_height - y)), kScreenWidth, dest, w, h, w, 0, 0, false);
}

// Registered with dialogSetWindowCallbacks as the background painter of the reply window, and also
// called directly before text is drawn there. It wipes the old text by copying the background over
// it.
void demo_copy_title(int window) {
    if (window == -1) {
        debug_printf("\nError: demo_copy_title: win invalid!");
        return;
    }
    if (g_screen.back == -1) {
        debug_printf("\nError: demo_copy_title: dialogueBackWindow wasn't created!");
        return;
    }
    fill_from_back(window, kGdialogReplyX, kGdialogReplyY);
}

// Counterpart of demo_copy_title for the option window, which lies over the lower panel and so
// takes its background from there.
void demo_copy_options(int window) {
    if (window == -1) {
        debug_printf("\nError: demo_copy_options: win invalid!");
        return;
    }
    if (g_screen.back == -1) {
        debug_printf("\nError: demo_copy_options: dialogueBackWindow wasn't created!");
        return;
    }
    fill_options_from_panel(window);
}

// With the perk, the option's reaction picks the colour: blue for 49, red for 51, green for the
// rest. Without it every option is green, so the text gives no hint of the reaction.
int option_colour(const DialogOption& o, bool highlighted) {
    if (obj_dude != nullptr && perk_rank(obj_dude, kPerkEmpathy) > 0) {
        switch (o.reaction) {
            case 49:
                return highlighted ? rgb(31, 0, 31) : rgb(0, 0, 31);
            case 51:
                return highlighted ? rgb(31, 10, 10) : rgb(31, 0, 0);
            default:
                return highlighted ? rgb(31, 31, 11) : rgb(0, 31, 0);
        }
    }
    return highlighted ? rgb(31, 31, 11) : rgb(0, 31, 0);
}

// ---- Head

void release_fidget() {
    // Clearing handle, art and fid together keeps a second call harmless and lets a null fidget
    // stand for no fidget loaded.
    if (g_head.fidget_handle != nullptr && art_unlock(g_head.fidget_handle) == -1) {
        debug_printf("\tError unlocking fidget in transition func...");
    }
    g_head.fidget_handle = nullptr;
    g_head.fidget = nullptr;
    g_head.fidget_fid = -1;
}

void release_lips() {
    if (g_head.lip_handle != nullptr && art_unlock(g_head.lip_handle) == -1) {
        debug_printf("failure unlocking lips frame!\n");
    }
    g_head.lip_handle = nullptr;
    g_head.lip = nullptr;
    g_head.lip_animation = -1;
}

// The low 12 bits of the fid hold the art's index in its list. The other fields are set anew by
// art_id for each animation.
int head_index() { return g_head.fid & 0xFFF; }

// Draws frame f of the art into the head area with the lighting and frame.
void draw_head(Art* art, int frame) {
    // Without a panel window nothing is drawn, so heads do not appear between the removal of one
    // panel and the building of the next.
    if (g_screen.panel == -1) return;
    unsigned char* back = back_buffer();
    if (back == nullptr) return;
    unsigned char* area = back + kHeadY * kScreenWidth + kHeadX;
    // A null art means there is no head: the area then shows a piece of the map window instead.
    if (art != nullptr) {
        // Offsets add up from frame 0, so an animation has to be drawn from its first frame, in
        // order and each frame once. Frame offsets of 0, 2 and -1 put the third frame 1 pixel to
        // the right.
        if (frame == 0) g_head.offset = 0;
        CacheEntry* bg_handle = nullptr;
        const int bg_fid = art_id(kArtTypeBackground, g_head.background, 0, 0, 0);
        Art* bg = art_lock(bg_fid, &bg_handle);
        if (bg == nullptr) {
            debug_printf("\tError locking background in display...");
        } else {
            unsigned char* data = art_frame_data(bg, 0, 0);
            if (data == nullptr) {
                debug_printf("\tError getting background data in display...\n");
            } else {
                const int w = art_frame_width(bg, 0, 0), h = art_frame_height(bg, 0, 0);
                // The backdrop is copied opaque and first, which also erases the previous frame of
                // the head.
                gdialog_copy_cut(data, w, h, w, area, kHeadWidth, kHeadHeight, kScreenWidth, 0, 0, false);
            }
            art_unlock(bg_handle);
        }
        int dx = 0, dy = 0;
        art_frame_offset(art, frame, 0, &dx, &dy);
        g_head.offset += dx;
        int sx = 0, sy = 0;
        art_frame_rotation_shift(art, 0, &sx, &sy);
        unsigned char* pixels = art_frame_data(art, frame, 0);
        const int w = art_frame_width(art, frame, 0), h = art_frame_height(art, frame, 0);
        if (pixels == nullptr) {
            debug_printf("\tError getting head data in display...\n");
        } else {
            // The frame is centred across and stands on the bottom edge. A frame of 200x180 starts
            // at column (388 - 200) / 2 = 94 and row 200 - 180 = 20, before offset and shift are
            // added.
            const int x = (kHeadWidth - w) / 2 + g_head.offset + sx;
            const int y = kHeadHeight - h + sy;
            gdialog_copy_cut(pixels, w, h, w, area, kHeadWidth, kHeadHeight, kScreenWidth, x, y, true);
        }
    } else {
        if (!g_screen.map_drawn) {
            tile_refresh_display();
            g_screen.map_drawn = true;
        }
        if (map_window_buffer != nullptr && map_window != -1) {
            const int w = win_get_width(map_window), h = win_get_height(map_window);
            // The copied piece starts at column 126 and row 74 of the map, so the window has to be
            // at least 514x274. A smaller one leaves the area as it was.
            if (w >= 126 + kHeadWidth && h >= 74 + kHeadHeight) {
                gdialog_copy_cut(map_window_buffer + 74 * w + 126, kHeadWidth, kHeadHeight, w, area, kHeadWidth,
                                 kHeadHeight, kScreenWidth, 0, 0, false);
            }
        }
    }
    // Lighting: each overlay pixel picks a level of its blend table.
    const int places[2][2] = {{426, 15}, {129, 212 - g_screen.light[1].height}};
    // The first overlay hangs from row 15 and the second ends at row 212, whatever its height. An
    // overlay without its art or its table is skipped.
    for (int i = 0; i < 2; ++i) {
        const Picture& l = g_screen.light[i];
        unsigned char* table = g_screen.light_tables[i];
        if (l.data == nullptr || table == nullptr) continue;
        const int x0 = places[i][0], y0 = places[i][1];
        // Starting at -y0 skips rows above the screen when the overlay is taller than its place;
        // the other bounds cut it at the screen's edges.
        for (int y = std::max(0, -y0); y < l.height && y0 + y < kScreenHeight; ++y) {
            for (int x = std::max(0, -x0); x < l.width && x0 + x < kScreenWidth; ++x) {
                const int v = l.data[y * l.width + x];
                // Small nonzero values give high levels: 1 gives 255 >> 4 = 15, 128 gives 8, and
                // 241 and above give 0, the same as an empty pixel.
                const int level = v != 0 ? (256 - v) >> 4 : 0;
                unsigned char& pixel = back[(y0 + y) * kScreenWidth + x0 + x];
                // The table holds 256 entries a level, indexed by the pixel already there. The
                // pixel is replaced in place, so the backdrop and head must be drawn anew before
                // each lighting pass, or the light would add up.
                pixel = table[std::min(level, 15) * 256 + pixel];
            }
        }
    }
    for (int i = 0; i < 8; ++i) {
        const Rect& r = kFramePieces[i];
        const int w = r.right - r.left, h = r.bottom - r.top;
        // The pieces are empty until gdialog_screen_build has filled them, and again after
        // teardown.
        if (g_screen.pieces[i].size() != size_t(w) * size_t(h)) continue;
        // The frame goes on last, so that neither a wide head nor the lighting covers it.
        gdialog_copy_cut(g_screen.pieces[i].data(), w, h, w, back, kScreenWidth, kScreenHeight, kScreenWidth, r.left, r.top, true);
    }
    const Rect area_rect = {126, 14, 514, 214};
    win_refresh_rect(g_screen.back, &area_rect);
}

void draw_lip_frame(int frame) {
    if (g_head.lip == nullptr) return;
    // A mouth frame that the art lacks falls back to frame 0, the same frame that is shown when
    // speech ends.
    if (frame >= art_frame_count(g_head.lip)) frame = 0;
    draw_head(g_head.lip, frame);
}

void start_fidget_wait() {
    // Reuses last_frame_time as the start of the wait, so gdialog_head_step can measure both
    // frames and waits from one field.
    g_head.waiting = true;
    g_head.last_frame_time = timer_get_ticks();
}

}  // namespace

// The fidget a roll picks among n.
int gdialog_head_choose_fidget(int n) {
    // Boredom raises the roll by half its value, so a bored head picks the higher fidgets more
    // often. The sum may pass 100, which the comparisons below allow for.
    const int e = roll_random_range(1, 100) + g_head.boredom / 2;
    int fidget = 1;
    if (n == 2) {
        // Without boredom, rolls 68 to 100 give the second fidget, 33 in 100. A boredom of 20 adds
        // 10, so a roll of 58 is enough.
        fidget = e >= 68 ? 2 : 1;
    } else if (n >= 3) {
        if (n == 3) g_head.boredom = 0;
        // Without boredom the three fidgets come up 51, 25 and 24 times in 100. More than three
        // fidgets still choose among the first three, and one or none gives 1.
        fidget = e < 52 ? 1 : e < 77 ? 2 : 3;
    }
    debug_printf("Choosing fidget %d out of %d\n", fidget, n);
    return fidget;
}

// Returns a reference, so callers can also set the value.
int& gdialog_head_boredom() { return g_head.boredom; }

// ---- Shared helpers

bool gdialog_lock_interface(GdialogPicture* p, int index) {
    // The picture must not hold a lock on entry, as its handle is overwritten without being
    // released.
    p->data = art_lock_frame_data_and_size(art_id(kArtTypeInterface, index, 0, 0, 0), &p->handle, &p->width,
                                           &p->height);
    // Art with no data or an empty size counts as failed. The picture is then reset, so callers
    // may ignore the result and test data for null later.
    if (p->data == nullptr || p->width <= 0 || p->height <= 0) {
        if (p->handle != nullptr) art_unlock(p->handle);
        *p = GdialogPicture{};
        return false;
    }
    return true;
}

void gdialog_release(GdialogPicture* p) {
    // The reset after unlocking makes a second release do nothing. Pointers taken from data, such
    // as button images, must not be used after this.
    if (p->handle != nullptr) art_unlock(p->handle);
    *p = GdialogPicture{};
}

// Copies art to x, y of the destination and cuts it on all four sides. Art 20 wide at x = -5 in a
// destination 10 wide gives left 5 and right 15: ten columns, read from art column 5 and written
// from column 0. A pitch is the length of a row in its buffer and may exceed the width used.
void gdialog_copy_cut(const unsigned char* art, int art_width, int art_height, int art_pitch, unsigned char* dest,
                      int dest_width, int dest_height, int dest_pitch, int x, int y, bool transparent) {
    if (art == nullptr || dest == nullptr || art_width <= 0 || art_height <= 0) return;
    const int left = std::max(0, -x), top = std::max(0, -y);
    const int right = std::min(art_width, dest_width - x), bottom = std::min(art_height, dest_height - y);
    // Art that lies wholly outside ends here, before the pointers are formed from offsets that
    // would not be valid.
    if (right <= left || bottom <= top) return;
    const unsigned char* src = art + top * art_pitch + left;
    unsigned char* dst = dest + (y + top) * dest_pitch + x + left;
    if (transparent) {
        buf_copy_transparent(src, right - left, bottom - top, art_pitch, dst, dest_pitch);
    } else {
        buf_copy(src, right - left, bottom - top, art_pitch, dst, dest_pitch);
    }
}

unsigned char* gdialog_small_button(bool pressed) { return g_screen.small[pressed ? 1 : 0].data; }

int gdialog_panel_window() { return g_screen.panel; }
// The panel sits at the bottom of the screen, so a panel 190 rows high starts at row 290. Without
// a panel this is 480.
int gdialog_panel_top() { return kScreenHeight - g_screen.panel_height; }

// One panel window is tracked at a time. The former one has to be removed first, because its id is
// overwritten here.
int gdialog_panel_window_create(int height) {
    height = std::clamp(height, 1, kScreenHeight);
    g_screen.panel = win_add(0, kScreenHeight - height, kScreenWidth, height, kWindowColour, kWinDontRaise);
    g_screen.panel_height = g_screen.panel != -1 ? height : 0;
    // A panel slides in over the background it covers.
    if (g_screen.panel != -1) fill_from_back(g_screen.panel, 0, gdialog_panel_top());
    return g_screen.panel;
}

// Does nothing without a panel, so teardown can call it after the panel's own removal has already
// done so.
void gdialog_panel_window_remove() {
    if (g_screen.panel != -1) win_remove(g_screen.panel);
    g_screen.panel = -1;
    g_screen.panel_height = 0;
}

void gdialog_panel_slide_in(const unsigned char* art, int width, int height, bool instant) {
    unsigned char* buf = g_screen.panel != -1 ? win_get_buf(g_screen.panel) : nullptr;
    if (buf == nullptr || art == nullptr) return;
    // The slide covers no more rows than the window has, even if the art is taller.
    const int h = std::min(height, g_screen.panel_height);
    if (instant) {
        gdialog_copy_cut(art, width, h, width, buf, kScreenWidth, g_screen.panel_height, kScreenWidth, 0, 0, false);
        win_refresh(g_screen.panel);
        return;
    }
    // The art rises from the window's bottom, 10 rows a step.
    for (int shown = kSlideStep;; shown += kSlideStep) {
        // The loop holds up the caller until the panel is in place, so it feeds the sounds itself
        // at each step; the wait below then fills the step up to 33 ms.
        const unsigned int start = timer_get_ticks();
        soundContinueAll();
        const int rows = std::min(shown, h);
        // The art's top rows are drawn against the window's bottom edge, so the picture seems to
        // come up from below. With h = 25 the steps show 10, 20 and 25 rows.
        gdialog_copy_cut(art, width, rows, width, buf + (g_screen.panel_height - rows) * kScreenWidth, kScreenWidth,
                         rows, kScreenWidth, 0, 0, false);
        win_refresh(g_screen.panel);
        while (timer_elapsed_since(start) < kSlideMs) {
        }
        // Tested after drawing, so the last step shows the whole panel before the loop ends.
        if (rows >= h) break;
    }
}

void gdialog_panel_slide_out(const unsigned char* art, int width, int height) {
    unsigned char* buf = g_screen.panel != -1 ? win_get_buf(g_screen.panel) : nullptr;
    unsigned char* back = back_buffer();
    if (buf == nullptr || art == nullptr) return;
    const int h = std::min(height, g_screen.panel_height);
    const int top = gdialog_panel_top();
    // The bound of h + 10 allows one shortened last step: h = 25 moves 10, 20 and 25 rows, while h
    // = 20 ends exactly at 20.
    for (int moved = kSlideStep; moved < h + kSlideStep; moved += kSlideStep) {
        const unsigned int start = timer_get_ticks();
        soundContinueAll();
        const int down = std::min(moved, h);
        if (back != nullptr) {
            // The rows the panel has left at the top get the background back. The back buffer is
            // offset by the panel's top, as the panel window has its own row 0.
            buf_copy(back + top * kScreenWidth, kScreenWidth, down, kScreenWidth, buf, kScreenWidth);
        }
        // On the last step h - down is 0 and the copy draws nothing, leaving just the background.
        gdialog_copy_cut(art, width, h - down, width, buf + down * kScreenWidth, kScreenWidth, h - down, kScreenWidth,
                         0, 0, false);
        win_refresh(g_screen.panel);
        while (timer_elapsed_since(start) < kSlideMs) {
        }
    }
}

void gdialog_panel_restore(int x, int y, int width, int height) {
    unsigned char* buf = g_screen.panel != -1 ? win_get_buf(g_screen.panel) : nullptr;
    // The window under the money holds the panel that is up: after a deal
    // the old sum is covered by the barter panel's own picture.
    const Picture* open = gdialog_open_panel_art();
    // Takes the talk panel's picture while that panel is up, or when no other panel gives one.
    const Picture& art = g_screen.talk_panel_up || open == nullptr ? g_screen.talk_panel : *open;
    // The start must lie inside the picture, or the widths and heights computed below would turn
    // negative.
    if (buf == nullptr || art.data == nullptr || x < 0 || y < 0 || x >= art.width || y >= art.height) return;
    // Restores the buffer alone; the caller draws over it and refreshes the window.
    gdialog_copy_cut(art.data + y * art.width + x, std::min(width, art.width - x), std::min(height, art.height - y),
                     art.width, buf + y * kScreenWidth + x, kScreenWidth - x, g_screen.panel_height - y, kScreenWidth,
                     0, 0, false);
}

// ---- Text

int display_msg(unsigned char* buffer, Rect* rect, const char* text, int* consumed, int line_height, int pitch,
                int colour, int flag) {
    // Breaks text into lines at blanks and draws them until the rectangle is full. The return
    // value is the row after the last line, which callers use to place what comes next. Without
    // text that is the rectangle's top.
    if (rect == nullptr || text == nullptr) return rect != nullptr ? rect->top : 0;
    const int width = rect->right - rect->left;
    const size_t length = std::strlen(text);
    // consumed carries the reading position between calls: the offset to start from on entry, the
    // offset of the first line that did not fit on return, and 0 once the text has ended.
    size_t at = consumed != nullptr ? size_t(std::max(0, *consumed)) : 0;
    if (at > length) at = length;
    // With flag 1 just the first line of the whole text is indented by 10. A page that continues a
    // text starts flush; with other flags every line is indented.
    const bool starts_text = at == 0;
    bool first = true;
    int top = rect->top;
    char line[kGdialogTextSize];
    // Measures a part of the text and, as a side effect, leaves it terminated in line, cut to the
    // buffer's size. The drawing below relies on that copy.
    auto width_of = [&](size_t from, size_t count) {
        count = std::min(count, sizeof line - 1);
        std::memcpy(line, text + from, count);
        line[count] = 0;
        return text_string_width(line);
    };
    while (at < length) {
        // An indented line has that much less room.
        const int indent = (first && starts_text) || flag != 1 ? 10 : 0;
        const int room = width - indent;
        size_t count = length - at;
        // If the whole rest is narrower than the room it becomes one line. A rest exactly as wide
        // as the room is already broken.
        if (width_of(at, count) >= room) {
            const char* blank = std::strchr(text + at, ' ');
            size_t end = blank != nullptr ? size_t(blank - text) : length;
            // A rest without a blank is one line, however wide: the drawing
            // cuts it at the rectangle.
            if (blank != nullptr && width_of(at, end - at) >= room) {
                debug_printf("\nError: display_msg: word too long!");
                if (consumed != nullptr) *consumed = 0;
                return top;
            }
            // Adds one word at a time while the line stays narrower than the room. end rests on a
            // blank or on the text's end, so words are not split.
            while (end < length) {
                const char* next = std::strchr(text + end + 1, ' ');
                const size_t next_end = next != nullptr ? size_t(next - text) : length;
                if (width_of(at, next_end - at) >= room) break;
                end = next_end;
            }
            count = end - at;
        }
        if (flag != 0) {
            // A line is drawn only if it ends at or above the bottom. With the reply's rows 10 to
            // 58 and a line height of 10, lines start at 10, 20, 30 and 40; the one at 50 is left
            // for the next page. Flag 0 skips this test and the drawing, so it just measures the
            // height.
            if (rect->bottom - line_height < top) {
                if (consumed != nullptr) *consumed = int(at);
                return top;
            }
            if (buffer != nullptr) {
                // Measuring left other candidates in line, so the chosen part is copied in once
                // more before it is drawn.
                width_of(at, count);
                // The rectangle's left edge is not added here: callers pass a buffer pointer
                // already moved right by it, while rows count from the top of the buffer.
                text_draw_string(buffer + top * pitch + indent, line, room, pitch, colour);
            }
        }
        // The extra 1 steps over the blank the line was broken at. After the last line it moves
        // past the end, which also ends the loop.
        at += count + 1;
        top += line_height;
        first = false;
    }
    if (consumed != nullptr) *consumed = 0;
    return top;
}

int gdialog_text_lines(const char* text, int width) {
    if (text == nullptr || width <= 0) return 0;
    const int w = text_string_width(text);
    // Divides the unbroken width, rounding up: 800 pixels over 383 give 1182 / 383 = 3 lines.
    // Where words break plays no part, so this is an estimate made before the text is laid out.
    return (w + width - 1) / width;
}

void gdialog_draw_reply() {
    if (g_screen.reply == -1) return;
    demo_copy_title(g_screen.reply);
    unsigned char* buf = win_get_buf(g_screen.reply);
    Rect r = {kReplyTextLeft, kReplyTextTop, kReplyTextRight, kReplyTextBottom};
    // scroll is both read and moved on, so each call shows the next page of a long reply, and
    // after the last page the text starts over.
    display_msg(buf + kReplyTextLeft, &r, gdialog_reply.text, &gdialog_reply.scroll, text_line_height(),
                kGdialogReplyWidth, rgb(0, 31, 0), 1);
    win_refresh(g_screen.reply);
}

void gdialog_remove_option_buttons() {
    for (int i = 0; i < gdialog_option_count; ++i) {
        if (gdialog_options[i].button != -1) button_remove(gdialog_options[i].button);
        // Clearing the id prevents a second removal and marks the option as not selectable for
        // gdialog_option_highlight.
        gdialog_options[i].button = -1;
    }
}

void gdialog_draw_money() {
    if (g_screen.panel == -1 || obj_dude == nullptr) return;
    const int lh = text_line_height();
    // The old sum is wiped with the panel's own picture first, or the digits of two sums would
    // overlap.
    gdialog_panel_restore(5, 36, 66, lh);
    char text[32];
    std::snprintf(text, sizeof text, "$%d", item_money_total(obj_dude));
    const int w = std::min(60, text_string_width(text));
    unsigned char* buf = win_get_buf(g_screen.panel);
    // Centres the sum on column 38: a text 40 wide starts at 18, and the widest allowed, 60,
    // starts at 8.
    const int x = 38 - w / 2;
    if (buf != nullptr && 36 + lh <= g_screen.panel_height) {
        text_draw_string(buf + 36 * kScreenWidth + x, text, w, kScreenWidth, rgb(0, 31, 0));
    }
    const Rect r = {5, 36, 70, 36 + lh};
    win_refresh_rect(g_screen.panel, &r);
}

void gdialog_draw_reply_and_options() {
    if (g_screen.reply == -1 || g_screen.option == -1) return;
    demo_copy_options(g_screen.option);
    // The reply's text has to be resolved before gdialog_draw_reply reads it.
    gdialog_resolve_reply();
    gdialog_draw_reply();
    unsigned char* buf = win_get_buf(g_screen.option);
    const int lh = text_line_height();
    int top = kOptionTextTop;
    for (int i = 0; i < gdialog_option_count; ++i) {
        DialogOption& o = gdialog_options[i];
        // An option that cannot be resolved ends the list; the ones after it are neither drawn nor
        // given buttons.
        if (!gdialog_resolve_option(i)) break;
        const int lines = gdialog_text_lines(o.text, kOptionLinesWidth);
        // With a line height of 10 and three lines, the first option starts at 5 and gets a bottom
        // of 5 + 2 + 30 = 37.
        const int bottom = top + 2 + lines * lh;
        if (bottom >= kOptionTextBottom) {
            if (i > 0) debug_printf("Error: couldn't make button because it went below the window.\n");
            // top stays where it was, so a shorter option further down the list may still take the
            // place.
            continue;
        }
        // Kept for draw_option, which repaints the option in the same rows when the highlight
        // changes.
        o.top = top;
        o.bottom = bottom;
        Rect r = {kOptionTextLeft, top, kOptionTextRight, kOptionTextBottom};
        top = display_msg(buf + kOptionTextLeft, &r, o.text, nullptr, lh, kGdialogOptionWidth, option_colour(o, false),
                          1);
        // The next option starts from the row the text really reached plus a gap of 2, not from
        // the estimate in bottom.
        top += 2;
        // The first button begins at row 0, so the strip above the first option belongs to it too.
        const int y = i == 0 ? 0 : o.top;
        // Ends the button short of the next option. A first option of one 10-pixel line moves top
        // to 17, and its button is 17 - 0 - 4 = 13 high.
        const int height = top - y - 4;
        o.button = height > 0 ? button_add(g_screen.option, 2, y, kOptionButtonWidth, height, kCodeHighlight + i,
                                           kCodeUnhighlight + i, -1, '1' + i, nullptr, nullptr, nullptr, 0)
                              : -1;
        if (o.button == -1) {
            debug_printf("\nError: Can't create button!");
        } else {
            button_set_sound_callbacks(o.button, gsound_play_button1_press, gsound_play_button1_release);
        }
    }
    gdialog_draw_money();
    win_refresh(g_screen.reply);
    win_refresh(g_screen.option);
}

namespace {

// Redraws one option where it was laid out, on the panel under it.
void draw_option(const DialogOption& o, bool on) {
    // An option with no rows set has not been laid out, so there is nothing to repaint.
    if (o.bottom <= o.top) return;
    unsigned char* buf = win_get_buf(g_screen.option);
    unsigned char* panel = g_screen.panel != -1 ? win_get_buf(g_screen.panel) : nullptr;
    // The option's row in the panel window: the option window's place within the panel plus the
    // option's own top.
    const int py = kGdialogOptionY - gdialog_panel_top() + o.top;
    const int rows = std::min(o.bottom, int(kGdialogOptionHeight)) - o.top;
    // The background is restored only if the panel holds all the rows; otherwise the text is drawn
    // over what is there, in the new colour.
    if (panel != nullptr && py >= 0 && py + rows <= g_screen.panel_height) {
        buf_copy(panel + py * kScreenWidth + kGdialogOptionX, 391, rows, kScreenWidth, buf + o.top * kGdialogOptionWidth,
                 kGdialogOptionWidth);
    }
    // The left and right edges are those used for the layout, so display_msg breaks the lines at
    // the same words.
    Rect r = {kOptionTextLeft, o.top, kOptionTextRight, o.bottom};
    display_msg(buf + kOptionTextLeft, &r, o.text, nullptr, text_line_height(), kGdialogOptionWidth,
                option_colour(o, on), 1);
    const Rect dirty = {0, o.top, 391, o.bottom};
    win_refresh_rect(g_screen.option, &dirty);
}

}  // namespace

void gdialog_option_highlight(int index, bool on) {
    if (index < 0 || index >= gdialog_option_count || g_screen.option == -1) return;
    // An option without a button was not offered for selection, so it gets no highlight either.
    if (gdialog_options[index].button == -1) return;
    draw_option(gdialog_options[index], on);
}

void gdialog_show_chosen_option(int index) {
    if (g_screen.reply == -1 || g_screen.option == -1) return;
    // Both windows are wiped and refreshed before the chosen option is drawn, so it stands alone
    // in its highlight colour. An index out of range leaves both windows empty.
    demo_copy_title(g_screen.reply);
    demo_copy_options(g_screen.option);
    win_refresh(g_screen.reply);
    win_refresh(g_screen.option);
    if (index >= 0 && index < gdialog_option_count) draw_option(gdialog_options[index], true);
}

// ---- Windows

int gdialog_text_windows_build() {
    g_screen.reply = win_add(kGdialogReplyX, kGdialogReplyY, kGdialogReplyWidth, kGdialogReplyHeight, kWindowColour,
                             kWinStayOnTop);
    if (g_screen.reply == -1) return -1;
    // Two invisible buttons split the reply window: rows 1 to 28 send the up key and rows 29 to 56
    // the down key.
    int up = button_add(g_screen.reply, 1, 1, 377, 28, -1, -1, kKeyUp, -1, nullptr, nullptr, nullptr, 0);
    int down = button_add(g_screen.reply, 1, 29, 377, 28, -1, -1, kKeyDown, -1, nullptr, nullptr, nullptr, 0);
    for (int id : {up, down}) {
        if (id != -1) button_set_sound_callbacks(id, gsound_play_button1_press, gsound_play_button1_release);
    }
    g_screen.option = win_add(kGdialogOptionX, kGdialogOptionY, kGdialogOptionWidth, kGdialogOptionHeight,
                              kWindowColour, kWinStayOnTop);
    if (g_screen.option == -1) {
        // Removes the reply window again, so a failed build leaves neither window open.
        win_remove(g_screen.reply);
        g_screen.reply = -1;
        return -1;
    }
    return 0;
}

void gdialog_text_windows_remove() {
    if (g_screen.reply != -1) win_remove(g_screen.reply);
    if (g_screen.option != -1) win_remove(g_screen.option);
    g_screen.reply = -1;
    g_screen.option = -1;
}

void gdialog_text_windows_show(bool show) {
    for (int id : {g_screen.reply, g_screen.option}) {
        if (id == -1) continue;
        if (show) {
            win_show(id);
        } else {
            win_hide(id);
        }
    }
}

void gdialog_show_reply_text(const char* text) {
    if (g_screen.reply == -1) {
        debug_printf("\nError: Reply window doesn't exist!");
        return;
    }
    demo_copy_title(g_screen.reply);
    Rect r = {kReplyTextLeft, kReplyTextTop, kReplyTextRight, kReplyTextBottom};
    // Without a consumed pointer the text is drawn from its start, and the scroll position of the
    // current reply is left alone.
    display_msg(win_get_buf(g_screen.reply) + kReplyTextLeft, &r, text != nullptr ? text : "", nullptr,
                text_line_height(), kGdialogReplyWidth, rgb(0, 31, 0), 1);
    win_show(g_screen.reply);
    win_refresh(g_screen.reply);
}

int gdialog_talk_panel_build(bool instant) {
    // Calling this with the panel up succeeds without doing anything, so callers need not check
    // first.
    if (g_screen.talk_panel_up) return 0;
    const int art = gdialog_state.partner_is_member != 0 ? kArtTalkPanelMember : kArtTalkPanel;
    if (!lock_interface(&g_screen.talk_panel, art)) return -1;
    if (gdialog_panel_window_create(g_screen.talk_panel.height) == -1) {
        // The art was locked before the window failed, so it has to be given back here.
        release(&g_screen.talk_panel);
        return -1;
    }
    gdialog_panel_slide_in(g_screen.talk_panel.data, g_screen.talk_panel.width, g_screen.talk_panel.height, instant);
    // The button images are locked by gdialog_screen_build and stay with the screen. If an image
    // is missing its button is left out, but the panel still counts as built.
    unsigned char* n = g_screen.small[0].data;
    unsigned char* p = g_screen.small[1].data;
    const int sw = g_screen.small[0].width, sh = g_screen.small[0].height;
    g_screen.talk_buttons[0] =
        n != nullptr ? button_add(g_screen.panel, 593, 41, sw, sh, -1, -1, -1, kGdialogCodeBarter, n, p, nullptr, 0) : -1;
    const Picture& rn = g_screen.review_button[0];
    g_screen.talk_buttons[1] = rn.data != nullptr ? button_add(g_screen.panel, 13, 154, rn.width, rn.height, -1, -1, -1,
                                                               kGdialogCodeReview, rn.data, g_screen.review_button[1].data, nullptr, 0)
                                                  : -1;
    // The third button exists only when the partner is a party member, matching the panel art
    // chosen above.
    g_screen.talk_buttons[2] = gdialog_state.partner_is_member != 0 && n != nullptr
                                   ? button_add(g_screen.panel, 593, 116, sw, sh, -1, -1, -1, kGdialogCodeParty, n, p, nullptr, 0)
                                   : -1;
    for (int id : g_screen.talk_buttons) {
        if (id != -1) button_set_sound_callbacks(id, gsound_play_button1_press, gsound_play_button1_release);
    }
    // The buttons go into the window's buffer only: the slide showed the
    // panel without them.
    win_refresh(g_screen.panel);
    // Set before the money is drawn, because gdialog_panel_restore uses this flag to pick the talk
    // panel's picture.
    g_screen.talk_panel_up = true;
    gdialog_draw_money();
    return 0;
}

void gdialog_talk_panel_remove() {
    if (!g_screen.talk_panel_up) return;
    for (int& id : g_screen.talk_buttons) {
        if (id != -1) button_remove(id);
        id = -1;
    }
    // The slide reads the panel's art and draws into its window, so both are released after it and
    // the buttons are taken off before it.
    gdialog_panel_slide_out(g_screen.talk_panel.data, g_screen.talk_panel.width, g_screen.talk_panel.height);
    gdialog_panel_window_remove();
    release(&g_screen.talk_panel);
    g_screen.talk_panel_up = false;
}

int gdialog_screen_build() {
    g_screen.back = win_add(0, 0, kScreenWidth, kScreenHeight, kWindowColour, kWinDontRaise);
    if (g_screen.back == -1) return -1;
    unsigned char* back = back_buffer();
    // Missing background art does not stop the build; later steps work with whatever the window
    // holds.
    if (lock_interface(&g_screen.background, kArtBackground)) {
        gdialog_copy_cut(g_screen.background.data, g_screen.background.width, g_screen.background.height,
                         g_screen.background.width, back, kScreenWidth, kScreenHeight, kScreenWidth, 0, 0, false);
    }
    // The frame is copied out while the buffer holds the plain background, before draw_head can
    // paint over it.
    for (int i = 0; i < 8; ++i) {
        const Rect& r = kFramePieces[i];
        const int w = r.right - r.left, h = r.bottom - r.top;
        g_screen.pieces[i].assign(size_t(w) * size_t(h), 0);
        buf_copy(back + r.top * kScreenWidth + r.left, w, h, kScreenWidth, g_screen.pieces[i].data(), w);
        soundContinueAll();
    }
    // These results are not checked: a failed lock leaves null data, which the button code and the
    // lighting test before use.
    lock_interface(&g_screen.small[0], kArtSmallButton);
    lock_interface(&g_screen.small[1], kArtSmallButtonPressed);
    lock_interface(&g_screen.review_button[0], kArtReviewButton);
    lock_interface(&g_screen.review_button[1], kArtReviewButtonPressed);
    lock_interface(&g_screen.light[0], kArtLightTop);
    lock_interface(&g_screen.light[1], kArtLightBottom);
    g_screen.light_colours[0] = rgb(17, 17, 17);
    g_screen.light_colours[1] = rgb(21, 21, 11);
    for (int i = 0; i < 2; ++i) g_screen.light_tables[i] = color_get_blend_table(g_screen.light_colours[i]);
    dialogSetWindowCallbacks(demo_copy_title, demo_copy_options);
    g_screen.map_drawn = false;
    // The background must be in the back buffer by now, as the panel window copies its first
    // contents from there. On failure teardown releases all that was set up above.
    if (gdialog_talk_panel_build(true) == -1) {
        gdialog_screen_teardown();
        return -1;
    }
    win_refresh(g_screen.back);
    return 0;
}

void gdialog_screen_teardown() {
    // The removal depends on the mode, since the barter panel has its own teardown. The general
    // removals that follow do nothing for windows already gone.
    if (gdialog_state.mode == kGdialogModeBarter) {
        gdialog_barter_panel_remove();
    } else {
        gdialog_talk_panel_remove();
    }
    gdialog_panel_window_remove();
    gdialog_text_windows_remove();
    if (g_screen.back != -1) win_remove(g_screen.back);
    g_screen.back = -1;
    for (auto& piece : g_screen.pieces) {
        piece.clear();
        piece.shrink_to_fit();
    }
    for (Picture* p : {&g_screen.background, &g_screen.small[0], &g_screen.small[1], &g_screen.review_button[0],
                       &g_screen.review_button[1], &g_screen.light[0], &g_screen.light[1]}) {
        release(p);
    }
    for (int i = 0; i < 2; ++i) {
        // Tables are released by the colours they were requested with, and only if one was
        // received.
        if (g_screen.light_tables[i] != nullptr) color_release_blend_table(g_screen.light_colours[i]);
        g_screen.light_tables[i] = nullptr;
    }
}

// ---- Head

void gdialog_head_setup(int head_fid, int mood) {
    g_head.fid = head_fid;
    // Without a head both arts are dropped and the area is drawn once from the map; the step
    // function then has no fidget to animate.
    if (head_fid == -1) {
        release_fidget();
        release_lips();
        g_head.mood = mood;
        draw_head(nullptr, 0);
        return;
    }
    const int lip_animation = mood == kMoodGood ? kLipAnimationGood : mood == kMoodBad ? kLipAnimationBad
                                                                                       : kLipAnimationNeutral;
    // The lip art is kept while the mood's lip animation stays the same and reloaded only when it
    // changes.
    if (g_head.lip != nullptr && g_head.lip_animation != lip_animation) release_lips();
    if (g_head.lip == nullptr) {
        g_head.lip = art_lock(art_id(kArtTypeHeads, head_index(), lip_animation, 0, 0), &g_head.lip_handle);
        if (g_head.lip == nullptr) {
            debug_printf("failure!\n");
        } else {
            g_head.lip_animation = lip_animation;
        }
    }
    const int n = art_head_fidget_count(art_id(kArtTypeHeads, head_index(), mood, 0, 0));
    // With no fidgets for the mood, the old fidget and the old mood stay in use.
    if (n <= 0) {
        debug_printf("\tError - No available fidgets for given frame id\n");
        return;
    }
    const int fidget = gdialog_head_choose_fidget(n);
    release_fidget();
    g_head.fidget_fid = art_id(kArtTypeHeads, head_index(), mood, fidget, 0);
    g_head.fidget = art_lock(g_head.fidget_fid, &g_head.fidget_handle);
    g_head.frame = 0;
    // Zero lets the next step find the frame interval already over, so the fidget starts without a
    // delay.
    g_head.last_frame_time = 0;
    g_head.mood = mood;
    // Converts frames a second to milliseconds a frame: 10 gives 100. Raising the rate to at least
    // 1 keeps the division from failing on a zero rate.
    g_head.frame_interval = 1000u / unsigned(std::max(1, art_frame_fps(g_head.fidget)));
}

void gdialog_head_release() {
    release_fidget();
    release_lips();
    // Resets everything, including the backdrop number and the first wait of 10 seconds, so a new
    // conversation does not inherit them.
    g_head = Head{};
}

void gdialog_head_stop_fidget_wait() { g_head.waiting = false; }

int gdialog_head_frame_count() { return g_head.fidget != nullptr ? art_frame_count(g_head.fidget) : 0; }
// A null fidget draws the map piece instead, as draw_head takes it for no head.
void gdialog_head_draw_frame(int frame) { draw_head(g_head.fidget, frame); }

int gdialog_set_background(int background) {
    // -1 keeps the current backdrop. The new one shows at the next draw of the head.
    if (background != -1) g_head.background = background;
    return 0;
}

void gdialog_head_transition(int reaction) {
    // Plays the change of mood and stores the new one. Reaction -1 moves a step towards good and 1
    // a step towards bad; at either end the mood stays but a transition still plays. Neutral with
    // -1, for instance, plays 3 and becomes good.
    g_head.boredom = 0;
    int transition = -1, mood = g_head.mood;
    if (reaction == -1) {
        // The tests read g_head.mood, which does not change here, so the assignments to the local
        // mood cannot set off a second line.
        if (g_head.mood == kMoodGood) transition = 0, mood = kMoodGood;
        if (g_head.mood == kMoodNeutral) transition = 3, mood = kMoodGood;
        if (g_head.mood == kMoodBad) transition = 6, mood = kMoodNeutral;
    } else if (reaction == 1) {
        if (g_head.mood == kMoodGood) transition = 2, mood = kMoodNeutral;
        if (g_head.mood == kMoodNeutral) transition = 5, mood = kMoodBad;
        if (g_head.mood == kMoodBad) transition = 8, mood = kMoodBad;
    }
    // Any other reaction leaves the mood alone; only the boredom has been cleared.
    if (transition == -1) return;
    if (g_head.fidget != nullptr && g_screen.panel != -1) {
        mouse_hide_cursor();
        debug_printf("Starting transition...\n");
        debug_printf("Waiting for fidget to complete...\n");
        const int frames = art_frame_count(g_head.fidget);
        // Plays the rest of the running fidget from the next undrawn frame, so the transition does
        // not start from the middle of a movement. The loop blocks until it is done.
        for (int f = g_head.frame; f < frames; ++f) {
            draw_head(g_head.fidget, f);
            const unsigned int start = timer_get_ticks();
            while (timer_elapsed_since(start) < g_head.frame_interval) {
            }
        }
        release_fidget();
        CacheEntry* handle = nullptr;
        Art* art = art_lock(art_id(kArtTypeHeads, head_index(), transition, 0, 0), &handle);
        if (art == nullptr) {
            debug_printf("\tError locking transition...\n");
        } else {
            const unsigned int interval = 1000u / unsigned(std::max(1, art_frame_fps(art)));
            // The transition starts at frame 0, which also clears the offset summed up by the
            // fidget.
            for (int f = 0; f < art_frame_count(art); ++f) {
                draw_head(art, f);
                const unsigned int start = timer_get_ticks();
                while (timer_elapsed_since(start) < interval) {
                }
            }
            if (art_unlock(handle) == -1) debug_printf("\tError unlocking transition...\n");
        }
        debug_printf("Finished transition...\n");
        mouse_show_cursor();
    }
    // The mood changes even if nothing was animated, for example with no panel up. The setup below
    // then loads lips and a fidget that fit it.
    gdialog_state.mood = mood;
    if (g_head.fid != -1) gdialog_head_setup(g_head.fid, mood);
}

void gdialog_head_register() {
    // The flag keeps the step function from being added twice, which matters as several places may
    // register it.
    if (g_screen.head_registered) return;
    input_add_background_process(gdialog_head_step);
    g_screen.head_registered = true;
}

void gdialog_head_unregister() {
    if (!g_screen.head_registered) return;
    input_remove_background_process(gdialog_head_step);
    g_screen.head_registered = false;
}

void gdialog_head_step() {
    // Panel changes are requested through this state and carried out here. A successful build
    // moves the request on so it is not repeated; after a failure it stays and is tried again at
    // the next step.
    switch (gdialog_state.panel_request) {
        case kGdialogRequestBarter:
            // The talk panel goes first, since a single panel window is tracked and a new one
            // would overwrite its id.
            gdialog_talk_panel_remove();
            if (gdialog_barter_panel_build() == 0) gdialog_state.panel_request = kGdialogRequestBarterUp;
            break;
        case kGdialogRequestTalk:
            gdialog_barter_panel_remove();
            if (gdialog_talk_panel_build(false) == 0) {
                // The text windows are shown again once the panel they lie on has finished sliding
                // in.
                gdialog_text_windows_show(true);
                gdialog_state.panel_request = kGdialogRequestNone;
            }
            break;
        case kGdialogRequestParty:
            gdialog_talk_panel_remove();
            if (gdialog_party_panel_build() == 0) gdialog_state.panel_request = kGdialogRequestPartyUp;
            break;
        case kGdialogRequestCustom:
            if (gdialog_custom_panel_build() == 0) gdialog_state.panel_request = kGdialogRequestCustomUp;
            break;
        default:
            break;
    }
    // Without a fidget neither the idle animation nor the lips are advanced.
    if (g_head.fidget == nullptr) return;
    if (lips_is_on() != 0) {
        lips_step();
        int phoneme = 0;
        // The mouth is redrawn only when a new phoneme is reported, not at every step.
        if (lips_take_report(&phoneme) == 1) draw_lip_frame(lips_mouth_frame(phoneme));
        // When the speech sound ends, the head goes to its rest frame and waits as it does after a
        // fidget, with a small boredom of 3.
        if (lips_sound_playing() == 0) {
            gdialog_end_lipsync();
            draw_lip_frame(0);
            start_fidget_wait();
            g_head.boredom = 3;
            g_head.frame = 0;
        }
        // Speech takes the place of fidgets: no fidget frame is drawn and no wait is counted while
        // the lips are on.
        return;
    }
    const unsigned int now = timer_get_ticks();
    if (g_head.waiting) {
        if (timer_elapsed_between(now, g_head.last_frame_time) >= g_head.delay) {
            g_head.waiting = false;
            // Has to use the old delay, before the next line rolls a new one. The first wait of
            // 10000 ms adds 10, which raises the fidget roll by 5.
            g_head.boredom += int(g_head.delay / 1000);
            g_head.delay = unsigned(roll_random_range(0, 3) + 4) * 1000;
            // Called with the mood unchanged, this just picks and loads another fidget; the
            // boredom added above already counts in the choice.
            gdialog_head_setup(g_head.fid, g_head.mood);
        }
        return;
    }
    if (timer_elapsed_between(now, g_head.last_frame_time) >= g_head.frame_interval) {
        // One frame at most is drawn in a step, so a late step slows the fidget down rather than
        // skipping frames, and the offsets still add up correctly.
        if (g_head.frame < art_frame_count(g_head.fidget)) {
            draw_head(g_head.fidget, g_head.frame);
            ++g_head.frame;
            g_head.last_frame_time = now;
        } else {
            // After the last frame the head returns to frame 0 and the wait begins.
            draw_head(g_head.fidget, 0);
            start_fidget_wait();
        }
    }
}

// ---- Review

int gdialog_review_window() {
    gdialog_end_lipsync();
    const int old_font = text_get_font();
    const int window = win_add(0, 0, kScreenWidth, kScreenHeight, kWindowColour, kWinModal | kWinStayOnTop);
    Picture bg, arts[6];
    // The window and the background art are both required; whichever failed, the window is removed
    // if it was made.
    if (window == -1 || !lock_interface(&bg, kArtReviewBackground)) {
        if (window != -1) win_remove(window);
        debug_printf("\nError initializing review window!");
        return -1;
    }
    unsigned char* buf = win_get_buf(window);
    gdialog_copy_cut(bg.data, bg.width, bg.height, bg.width, buf, kScreenWidth, kScreenHeight, kScreenWidth, 0, 0,
                     false);
    // Pairs of released and pressed art, so each button's art number below points at the first of
    // its pair and the pressed one follows it.
    const int indexes[6] = {89, 90, 87, 88, 91, 92};
    for (int i = 0; i < 6; ++i) lock_interface(&arts[i], indexes[i]);
    const struct {
        int x, y, w, h, code, art;
    } buttons[3] = {{475, 152, 35, 35, kKeyUp, 0}, {475, 191, 35, 37, kKeyDown, 2}, {499, 398, 82, 46, kKeyEscape, 4}};
    for (const auto& b : buttons) {
        const int id = button_add(window, b.x, b.y, b.w, b.h, -1, -1, -1, b.code, arts[b.art].data,
                                  arts[b.art + 1].data, nullptr, 0);
        if (id != -1) button_set_sound_callbacks(id, gsound_play_button1_press, gsound_play_button1_release);
    }
    text_set_font(kGdialogFont);
    win_refresh(window);
    // The head's step function stops while the review covers the screen and is registered again
    // before returning.
    gdialog_head_unregister();
    // The topmost entry shown. Scrolling moves by whole entries, not by lines.
    int first = 0;
    auto draw = [&] {
        // Wipes the text by copying the same part of the background picture back, from column 113
        // and row 76, cut to what the art has.
        gdialog_copy_cut(bg.data + 76 * bg.width + 113, std::max(0, std::min(bg.width - 113, 357)),
                         std::max(0, std::min(bg.height - 76, 357)), bg.width, buf + 76 * kScreenWidth + 113,
                         kScreenWidth - 113, kScreenHeight - 76, kScreenWidth, 0, 0, false);
        const int lh = text_line_height();
        int y = 76;
        Object* partner = gdialog_partner_object();
        char name[64];
        // No entry is started below row 335; the text of one begun above it may run on down to row
        // 418, where display_msg cuts it.
        for (int i = first; i < gdialog_review_count && y <= 335; ++i) {
            const DialogReview& r = gdialog_reviews[i];
            std::snprintf(name, sizeof name, "%s:", partner != nullptr ? obj_get_name(partner) : "");
            text_draw_string(buf + y * kScreenWidth + 88, name, 180, kScreenWidth, rgb(0, 31, 0));
            // A stored text takes precedence; otherwise the line is fetched by its list and
            // number.
            const char* reply = r.reply_text != nullptr ? r.reply_text : gdialog_message_text(r.reply_list,
                                                                                              r.reply_number);
            // The left edge is 0 because the buffer pointer is already moved to column 113, which
            // leaves 422 - 113 = 309 pixels for the text.
            Rect rect = {0, y + lh + 2, 422 - 113, 418};
            y = display_msg(buf + 113, &rect, reply, nullptr, lh, kScreenWidth, rgb(0, 24, 0), 1);
            // An entry for which no option was chosen shows the reply alone.
            if (r.option_list != kGdialogNotChosen) {
                std::snprintf(name, sizeof name, "%s:", obj_dude != nullptr ? obj_get_name(obj_dude) : "");
                if (y + lh <= kScreenHeight) {
                    text_draw_string(buf + y * kScreenWidth + 88, name, 180, kScreenWidth, rgb(20, 20, 20));
                }
                const char* option = r.option_text;
                if (option == nullptr) {
                    // List numbers from 0 up name a message list. Of the negative ones, the done
                    // option has its own text and the rest show nothing.
                    option = r.option_list >= 0 ? gdialog_message_text(r.option_list, r.option_number)
                                                : r.option_list == kGdialogDoneOption ? gdialog_proto_text(650) : "";
                }
                Rect orect = {0, y + lh + 2, 422 - 113, 418};
                y = display_msg(buf + 113, &orect, option != nullptr ? option : "", nullptr, lh, kScreenWidth,
                                rgb(15, 15, 15), 1);
            }
        }
        const Rect dirty = {88, 76, 434, 432};
        win_refresh_rect(window, &dirty);
    };
    draw();
    while (true) {
        const int key = input_get_event();
        if (key == 17 || key == 24 || key == 324) game_quit_with_confirm();
        // Tested right after the quit question, so leaving the game still runs the cleanup below
        // instead of returning from inside the loop.
        if (game_loop_exit != 0 || key == kKeyEscape) break;
        if (key == kKeyUp && first > 0) {
            // first stays between 0 and the last entry, so the review can be scrolled until one
            // entry is left at the top.
            --first;
            draw();
        } else if (key == kKeyDown && first < gdialog_review_count - 1) {
            ++first;
            draw();
        }
    }
    gdialog_head_register();
    for (Picture& p : arts) release(&p);
    release(&bg);
    text_set_font(old_font);
    win_remove(window);
    return 0;
}

void gdialog_refresh_party_panel() {
    if (gdialog_state.mode != kGdialogModeTalk || gdialog_state.screen_open == 0) return;
    Object* partner = gdialog_partner_object();
    const int member = partner != nullptr && partyMemberHasObject(partner) ? 1 : 0;
    // Rebuilding means sliding the panel out and in, so it is done only when membership has really
    // changed.
    if (member == gdialog_state.partner_is_member) return;
    // The talk panel's art and buttons follow membership.
    gdialog_text_windows_show(false);
    gdialog_talk_panel_remove();
    // Set between removal and building: the build picks its art and the party button from this
    // value.
    gdialog_state.partner_is_member = member;
    gdialog_talk_panel_build(false);
    gdialog_text_windows_show(true);
}
