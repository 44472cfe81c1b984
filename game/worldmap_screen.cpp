// The world-map screen and the town map: the window with the view of the
// world, the party and the areas, the dial, the date, the car panel and the
// town list, and the loop in which the player travels and enters areas.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/game.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "game/main.h"
#include "game/map.h"
#include "game/object.h"
#include "game/scripts.h"
#include "game/worldmap.h"
#include "game/worldmap_internal.h"
#include "plib/color.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/button.h"
#include "plib/zeb/win.h"

namespace {

// The event codes tell the loops apart by range. A town-list row sends 350 plus its row, so 350 to
// 356, and an entrance button sends 49 plus its number. Codes 49 and up are also the characters
// '1', '2' and so on, and 84 is 'T', so a typed character and a button can arrive as the same
// code.
enum {
    kWindowWidth = 640,
    kWindowHeight = 480,
    kWindowFlags = 4,
    kButtonFlags = 32,
    // A frame of the loops lasts at least this long, so that travel and the
    // real-time rules keep their pace on a fast machine.
    kFrameMs = 25,
    // With kScrollStep this sets the edge-scroll speed: 20 pixels at most once per 50 ms, about
    // 400 pixels a second.
    kEdgeScrollMs = 50,
    kScrollStep = 20,
    kListX = 501,
    kListY = 135,
    // The scroll offset counts pixels, not rows, so it is divided by this to find the first row
    // and the part of that row already scrolled away.
    kListRowHeight = 27,
    kListRows = 7,
    kListWindowHeight = 230,
    kCodeTownMap = 84,
    kCodeListFirst = 350,
    kCodeListUp = 397,
    kCodeListDown = 401,
    kCodeEntranceFirst = 49,
    kCodeTownLabels = 2069,
    kCodeCentre = 327,
    kCodeUp = 328,
    kCodeLeft = 331,
    kCodeRight = 333,
    kCodeDown = 336,
    kGaugeX = 500,
    kGaugeY = 339,
    kGaugeHeight = 70,
    kGaugeEmpty = 14,
    kGaugeFull = 196,
    kEnterRange = 5,
};

// The art of the screen, by role.
enum ArtRole {
    // The order matters in three places: kArtIndexes is matched by position, the four encounter
    // pictures are reached as kArtEncounter0 plus the blink step, and the three circles as
    // kArtCircleSmall plus the area size. Keep these runs together.
    kArtBackground,
    kArtMarker,
    kArtMarkerPressed,
    kArtMarkerTravel,
    kArtDestination,
    kArtEncounter0,
    kArtEncounter1,
    kArtEncounter2,
    kArtEncounter3,
    kArtListStrip,
    kArtListFrame,
    kArtPanel,
    kArtCarPanel,
    kArtButtonUp,
    kArtButtonDown,
    kArtScrollUp,
    kArtScrollUpPressed,
    kArtScrollDown,
    kArtScrollDownPressed,
    kArtMonths,
    kArtDigits,
    kArtCircleSmall,
    kArtCircleMedium,
    kArtCircleLarge,
    kArtRoleCount,
};

// One interface art number for each ArtRole, in the same order. A role added in the middle needs
// its number at the same place here: kArtMarker is the second role, so it takes 168.
const int kArtIndexes[kArtRoleCount] = {136, 168, 223, 138, 139, 154, 155, 438, 439, 364, 367, 366,
                                        363, 8,   9,   200, 199, 182, 181, 129, 82,  336, 337, 338};

// One locked frame of art. The data belongs to the art cache and may be used only while the handle
// is held, so copies of this struct must not be released twice.
struct Picture {
    CacheEntry* handle = nullptr;
    unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
};

// Art locked as a whole so that its frames can be picked later. A frames value of 0 means it is
// not loaded, as with the car when the party is on foot.
struct Animated {
    CacheEntry* handle = nullptr;
    Art* art = nullptr;
    int frames = 0;
};

// Set near the end of open_screen, once window, art and buttons exist. Until then redraw does
// nothing.
bool g_open = false;
bool g_town_map_open = false;
int g_window = -1;
// The window's own pixels, kWindowWidth bytes to a row. NULL while there is no window, which the
// drawing helpers test for.
unsigned char* g_buffer = nullptr;
Picture g_art[kArtRoleCount];
Animated g_dial;
Animated g_car;
// The dial frame last drawn, kept so that wm_screen_time_changed can tell whether the hour has
// moved it.
int g_dial_frame = -1;
// Area indexes into wm_tables.areas, sorted by name. A row's place in the list is therefore not
// its area number.
std::vector<int> g_town_list;
int g_list_offset = 0;
// Pixels added to the offset each frame while a page scroll runs, and 0 at rest. A nonzero value
// also blocks a new scroll.
int g_list_velocity = 0;
int g_list_target = 0;
// The row buttons come first, then the up arrow at kListRows and the down arrow after it.
int g_list_buttons[kListRows + 2] = {};
int g_font = 0;
int g_cursor = -1;
uint32_t g_last_edge_scroll = 0;
// The marker size outlives the screen: closing it does not reset these, so wm_party_marker_size
// can answer without loading the art again.
int g_marker_width = 0;
int g_marker_height = 0;

// Resetting the struct after the unlock makes a second release harmless, which close_screen relies
// on when the screen opened only in part.
void release_picture(Picture& picture) {
    if (picture.handle != nullptr) art_unlock(picture.handle);
    picture = Picture{};
}

void release_animated(Animated& animated) {
    if (animated.handle != nullptr) art_unlock(animated.handle);
    animated = Animated{};
}

// On false the handle may still be held, for example for art of zero width, so the caller has to
// release the picture either way.
bool lock_picture(Picture& picture, int index) {
    picture.data = art_lock_frame_data_and_size(art_id(6, index, 0, 0, 0), &picture.handle, &picture.width,
                                                &picture.height);
    return picture.data != nullptr && picture.width > 0 && picture.height > 0;
}

// At least one frame is recorded because the count is used as a divisor when the dial and car
// frames are chosen.
bool lock_animated(Animated& animated, int index) {
    animated.art = art_lock(art_id(6, index, 0, 0, 0), &animated.handle);
    if (animated.art == nullptr) return false;
    animated.frames = std::max(1, art_frame_count(animated.art));
    return true;
}

// Copies a source rectangle into the window, clipped to the source, to the
// clip rectangle and to the window: art of any size stays inside its frame.
void blit(const unsigned char* src, int src_width, int src_height, int src_x, int src_y, int width,
          int height, int dst_x, int dst_y, const Rect& clip, bool transparent) {
    if (g_buffer == nullptr) return;
    // The part of the window inside the clip is the buffer the copy is cut to.
    const int left = std::max(clip.left, 0);
    // The clip's edges are inclusive, so right and bottom stop at 639 and 479 and the sizes passed
    // below add 1.
    const int top = std::max(clip.top, 0);
    const int right = std::min(clip.right, static_cast<int>(kWindowWidth) - 1);
    const int bottom = std::min(clip.bottom, static_cast<int>(kWindowHeight) - 1);
    if (right < left || bottom < top) return;
    // The copy sees the clip area as a buffer of its own, so the target is given relative to its
    // corner. With kView, whose corner is (22, 21), a picture meant for window column 2 gets -20
    // and loses its first 20 columns.
    buf_copy_clipped(src, src_width, src_height, src_x, src_y, width, height,
                     g_buffer + top * kWindowWidth + left, right - left + 1, bottom - top + 1,
                     kWindowWidth, dst_x - left, dst_y - top, transparent);
}

const Rect kWholeWindow = {0, 0, kWindowWidth - 1, kWindowHeight - 1};
// Edges are inclusive here too: columns 22 to 471 and rows 21 to 463.
const Rect kView = {kWmViewX, kWmViewY, kWmViewX + kWmViewWidth - 1, kWmViewY + kWmViewHeight - 1};

void blit_picture(const Picture& p, int x, int y, const Rect& clip, bool transparent) {
    blit(p.data, p.width, p.height, 0, 0, p.width, p.height, x, y, clip, transparent);
}

void blit_frame(Animated& a, int frame, int x, int y, const Rect& clip) {
    if (a.art == nullptr) return;
    int w = 0;
    int h = 0;
    // A frame the art does not have is skipped, leaving what was painted before.
    if (art_frame_size(a.art, frame, 0, &w, &h) != 0) return;
    blit(art_frame_data(a.art, frame, 0), w, h, 0, 0, w, h, x, y, clip, true);
}

// ---- Drawing

bool draw_tiles() {
    // Returns false only when a tile's art cannot be locked, which makes redraw fail. A world
    // without tiles counts as drawn.
    const int per_row = wm_tables.tiles_per_row;
    if (per_row <= 0) return true;
    const int vx = wm_state.view_x;
    const int vy = wm_state.view_y;
    const int first_col = vx / kWmTileWidth;
    const int first_row = vy / kWmTileHeight;
    // The last pixel in view decides the last column. At view_x 300 the view ends at 749, so
    // columns 0 to 2 are drawn, although the view is only 100 pixels wider than one tile.
    const int last_col = (vx + kWmViewWidth - 1) / kWmTileWidth;
    const int last_row = (vy + kWmViewHeight - 1) / kWmTileHeight;
    for (int row = first_row; row <= last_row; ++row) {
        // Without the per_row test a column past the right edge would give the index of a tile at
        // the start of the next row.
        for (int col = first_col; col <= last_col && col < per_row; ++col) {
            const int index = row * per_row + col;
            if (index < 0 || index >= static_cast<int>(wm_tables.tiles.size())) continue;
            WmTile& tile = wm_tables.tiles[static_cast<size_t>(index)];
            // Tile art is locked when it first comes into view and stays locked until
            // wm_screen_release_tiles, so scrolling back costs no new load.
            if (tile.pixels == nullptr) {
                tile.pixels = art_lock_frame_data_and_size(tile.fid, &tile.handle, &tile.width, &tile.height);
                if (tile.pixels == nullptr) return false;
            }
            blit(tile.pixels, tile.width, tile.height, 0, 0, tile.width, tile.height,
                 kWmViewX + col * kWmTileWidth - vx, kWmViewY + row * kWmTileHeight - vy, kView, false);
        }
    }
    return true;
}

void draw_text(const char* text, int x, int y, int colour) {
    if (text == nullptr || g_buffer == nullptr) return;
    const int width = text_string_width(text);
    const int height = text_line_height();
    // Text that would leave the window is dropped whole, since the text is drawn straight into the
    // window buffer.
    if (x < 0 || y < 0 || x + width > kWindowWidth || y + height > kWindowHeight) return;
    text_draw_string(g_buffer + y * kWindowWidth + x, text, width, kWindowWidth, colour);
}

// The text clipped to the rectangle: a label centred under a circle near
// the view's edge reaches past it, onto the frame, which no redraw paints
// again.
void draw_text_clipped(const char* text, int x, int y, int colour, const Rect& clip) {
    if (text == nullptr || g_buffer == nullptr) return;
    const int width = text_string_width(text);
    const int height = text_line_height();
    if (width <= 0 || height <= 0) return;
    // The text is drawn into a scratch buffer of its own size first, and only the part inside the
    // clip is copied. Colour 0 marks the pixels the text left untouched.
    std::vector<unsigned char> ink(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    text_draw_string(ink.data(), text, width, width, colour);
    const int left = std::max({x, clip.left, 0});
    const int top = std::max({y, clip.top, 0});
    // The inclusive clip edge becomes an exclusive loop bound with the + 1, matching x + width,
    // which is exclusive already.
    const int right = std::min({x + width, clip.right + 1, static_cast<int>(kWindowWidth)});
    const int bottom = std::min({y + height, clip.bottom + 1, static_cast<int>(kWindowHeight)});
    for (int py = top; py < bottom; ++py) {
        for (int px = left; px < right; ++px) {
            const unsigned char c = ink[static_cast<size_t>((py - y) * width + (px - x))];
            if (c != 0) g_buffer[py * kWindowWidth + px] = c;
        }
    }
}

void draw_areas() {
    const unsigned char* blend = wm_label_blend_table();
    const int label_colour = color_rgb555_to_index(kWmLabelRgb);
    for (size_t i = 0; i < wm_tables.areas.size(); ++i) {
        const WmArea& area = wm_tables.areas[i];
        // Sizes 0 to 2 are the three circle pictures. The range test keeps the lookup below inside
        // the circle roles.
        if (area.start_state != 1 || area.size < 0 || area.size > 2) continue;
        const Picture& circle = g_art[kArtCircleSmall + area.size];
        if (circle.data == nullptr) continue;
        // An area's position gives the circle's top left corner, counted from the window's edge:
        // no kWmViewX or kWmViewY is added, unlike in draw_centred, which places the middle of a
        // picture.
        const int x = area.x - wm_state.view_x;
        const int y = area.y - wm_state.view_y;
        // A circle that does not fit wholly in the view is left out with its label. The loop below
        // writes to the window without clipping and depends on this test.
        if (x < kView.left || y < kView.top || x + circle.width > kView.right + 1 ||
            y + circle.height > kView.bottom + 1) {
            continue;
        }
        for (int py = 0; py < circle.height; ++py) {
            for (int px = 0; px < circle.width; ++px) {
                const unsigned char s = circle.data[py * circle.width + px];
                if (s == 0) continue;
                unsigned char& d = g_buffer[(y + py) * kWindowWidth + x + px];
                // The blend table is read at row 4, 256 entries to a row, by the colour already in
                // the window, so the map shows through the circle. Without the table the circle's
                // own colour is used.
                d = blend != nullptr ? blend[4 * 256 + d] : s;
            }
        }
        const int label_y = y + circle.height + 1;
        // 464 is the first row below the view, so a label is drawn only when its full line height
        // fits above it.
        if (label_y < 464 - text_line_height()) {
            char name[kWmNameSize];
            const char* text = nullptr;
            // An area that is shown but not yet known gets the general text of message 1004
            // instead of its name.
            if (wmAreaIsKnown(static_cast<int>(i))) {
                wmAreaName(static_cast<int>(i), name);
                text = name;
            } else {
                text = wmMessageText(1004);
            }
            if (text != nullptr) {
                draw_text_clipped(text, x + circle.width / 2 - text_string_width(text) / 2, label_y, label_colour,
                                  kView);
            }
        }
    }
}

void draw_fog() {
    const int per_row = wm_tables.tiles_per_row;
    if (per_row <= 0) return;
    const int window_colour = color_rgb555_to_index(kWmWindowRgb);
    const int vx = wm_state.view_x;
    const int vy = wm_state.view_y;
    // Both loops start at the sub-tile edge at or before the view's corner. At view_x 120 the
    // first column starts at 100, and left and right come out as 22 and 52: the 30 pixels of it
    // that are in view.
    for (int wy = vy - vy % kWmSubtileSize; wy < vy + kWmViewHeight; wy += kWmSubtileSize) {
        for (int wx = vx - vx % kWmSubtileSize; wx < vx + kWmViewWidth; wx += kWmSubtileSize) {
            const WmSubtile* sub = wm_subtile_at(wx, wy);
            if (sub == nullptr || sub->state == 2) continue;
            const int left = std::max(wx - vx, 0) + kWmViewX;
            const int top = std::max(wy - vy, 0) + kWmViewY;
            const int right = std::min(wx + kWmSubtileSize - vx, static_cast<int>(kWmViewWidth)) + kWmViewX;
            const int bottom = std::min(wy + kWmSubtileSize - vy, static_cast<int>(kWmViewHeight)) + kWmViewY;
            if (right <= left || bottom <= top) continue;
            // Unknown ground is covered with a plain colour, hiding the circles and labels drawn
            // before.
            if (sub->state == 0) {
                buf_fill(g_buffer + top * kWindowWidth + left, right - left, bottom - top, kWindowWidth,
                         window_colour);
            } else {
                for (int y = top; y < bottom; ++y) {
                    for (int x = left; x < right; ++x) {
                        unsigned char& p = g_buffer[y * kWindowWidth + x];
                        // Seen ground is recoloured from what is already in the window, so a
                        // second pass without repainting the tiles would apply the change twice.
                        p = color_intensity_table[p][75];
                    }
                }
            }
        }
    }
}

// Turns a world position into a window position and puts the picture's middle there. The click
// test in wmWorldMapLoop uses the reverse sum.
void draw_centred(const Picture& p, int wx, int wy) {
    blit_picture(p, kWmViewX + wx - wm_state.view_x - p.width / 2, kWmViewY + wy - wm_state.view_y - p.height / 2,
                 kView, true);
}

void draw_party_markers() {
    const WmState& s = wm_state;
    // A pending encounter replaces the party marker, even during travel. The clamp keeps the blink
    // step within its four pictures.
    if (s.pending) {
        draw_centred(g_art[kArtEncounter0 + std::clamp(s.blink, 0, 3)], s.x, s.y);
    } else if (s.moving && !(s.dest_x == 0 && s.dest_y == 0)) {
        draw_centred(g_art[kArtMarkerTravel], s.x, s.y);
    } else {
        draw_centred(g_art[s.party_pressed ? kArtMarkerPressed : kArtMarker], s.x, s.y);
    }
    // Drawn last, so the destination mark lies over the party's picture where they meet.
    if (s.moving) draw_centred(g_art[kArtDestination], s.dest_x, s.dest_y);
}

// The digits picture is a strip of figures 9 pixels wide. Filling from the right pads with zeros
// and drops what does not fit: 7 in two places gives 07, and 123 gives 23.
void draw_digits(int value, int count, int x, int y) {
    const Picture& digits = g_art[kArtDigits];
    for (int i = count - 1; i >= 0; --i) {
        const int d = value % 10;
        value /= 10;
        blit(digits.data, digits.width, digits.height, d * 9, 0, 9, digits.height, x + i * 9, y, kWholeWindow,
             false);
    }
}

void draw_date_time() {
    int month = 1;
    int day = 1;
    int year = 0;
    game_clock_date(&month, &day, &year);
    const int x = 487;
    const int y = 12;
    draw_digits(day, 2, x, y);
    const Picture& months = g_art[kArtMonths];
    const int month_x = x + 2 * 9 + 4;
    // The months picture stacks the names 15 rows apart, so March starts at row 30. The clamp
    // keeps the source inside the twelve names.
    blit(months.data, months.width, months.height, 0, (std::clamp(month, 1, 12) - 1) * 15, months.width, 15,
         month_x, y, kWholeWindow, false);
    const int year_x = month_x + months.width + 4;
    draw_digits(year, 4, year_x, y);
    draw_digits(game_clock_hhmm(), 4, year_x + 4 * 9 + 8, y);
}

void draw_fuel_gauge() {
    int f = static_cast<int>(static_cast<int64_t>(std::clamp(wm_state.fuel, 0, static_cast<int>(kWmFuelFull))) *
                             kGaugeHeight / kWmFuelFull);
    // An even height lets the lit and dark lines pair up. At 40000 fuel, half of full, 35 becomes
    // 34, so rows 36 to 69 are the filled part and 17 of them are lit.
    f &= ~1;
    f = std::clamp(f, 0, static_cast<int>(kGaugeHeight));
    for (int i = 0; i < kGaugeHeight; ++i) {
        const int y = kGaugeY + i;
        int colour = kGaugeEmpty;
        if (i >= kGaugeHeight - f) colour = ((i - (kGaugeHeight - f)) % 2 == 0) ? kGaugeFull : kGaugeEmpty;
        g_buffer[y * kWindowWidth + kGaugeX] = static_cast<unsigned char>(colour);
    }
}

void draw_town_list() {
    const Picture& strip = g_art[kArtListStrip];
    // The strip is read from the scroll offset down, so its background moves together with the
    // labels.
    blit(strip.data, strip.width, strip.height, 0, g_list_offset, strip.width, 178, kListX, kListY, kWholeWindow,
         false);
    const Rect clip = {kListX, kListY + 3, kListX + 119 - 1, kListY + 178 - 5 - 1};
    // At offset 40 the first row is 1 and the shift 13: that row's label starts 13 pixels above
    // its resting place and the clip cuts its top off.
    const int first = g_list_offset / kListRowHeight;
    const int shift = g_list_offset % kListRowHeight;
    // One row more than kListRows is drawn because, in the middle of a scroll, the first and last
    // rows are both only partly visible.
    for (int r = 0; r <= kListRows; ++r) {
        const size_t entry = static_cast<size_t>(first + r);
        if (entry >= g_town_list.size()) break;
        const WmArea& area = wm_tables.areas[static_cast<size_t>(g_town_list[entry])];
        Picture label;
        if (area.label_fid == -1) continue;
        label.data = art_lock_frame_data_and_size(area.label_fid, &label.handle, &label.width, &label.height);
        blit_picture(label, 530, 138 + r * kListRowHeight - shift, clip, true);
        release_picture(label);
    }
    // The frame goes on after the labels so that it covers the strip's edges.
    blit_picture(g_art[kArtListFrame], kListX, kListY, kWholeWindow, true);
}

void draw_frame() {
    const int hour = game_clock_hhmm() / 100;
    if (g_dial.art != nullptr) {
        // The dial is half a day out of step with the clock. With 24 frames, 15:00 gives 27 % 24,
        // frame 3.
        g_dial_frame = (hour + 12) % g_dial.frames;
        blit_frame(g_dial, g_dial_frame, 532, 47, kWholeWindow);
    }
    if (wm_state.in_car) {
        blit_picture(g_art[kArtCarPanel], 499, 330, kWholeWindow, true);
        blit_frame(g_car, wm_state.car_frame, 514, 336, kWholeWindow);
        draw_fuel_gauge();
    } else {
        blit_picture(g_art[kArtPanel], 495, 330, kWholeWindow, true);
    }
    draw_date_time();
    draw_town_list();
}

// Paints from the bottom up: tiles first, then circles, fog over both, and the party over the fog.
// The window's background is not repainted here, only at opening and after the town map. Returns
// -1 when a tile could not be loaded, before anything is shown, and 0 when the screen is closed.
int redraw() {
    if (!g_open || g_buffer == nullptr) return 0;
    if (!draw_tiles()) return -1;
    draw_areas();
    draw_fog();
    draw_party_markers();
    draw_frame();
    win_refresh(g_window);
    return 0;
}

// ---- The view and the town list

void clamp_view() {
    wm_state.view_x = std::clamp(wm_state.view_x, 0, wm_state.view_max_x);
    wm_state.view_y = std::clamp(wm_state.view_y, 0, wm_state.view_max_y);
}

// Moves the view: 0, or -1 when it could not move.
int scroll_view(int dx, int dy) {
    const int x = wm_state.view_x;
    const int y = wm_state.view_y;
    wm_state.view_x += dx;
    wm_state.view_y += dy;
    clamp_view();
    // A move cut short by the world's edge still counts as a move. Only a view that stayed put
    // skips the redraw and returns -1.
    if (x == wm_state.view_x && y == wm_state.view_y) return -1;
    redraw();
    return 0;
}

// Lists the known areas that have a label picture and puts the scroll back to the top, since old
// offsets mean nothing in a new list.
void build_town_list() {
    g_town_list.clear();
    for (size_t i = 0; i < wm_tables.areas.size(); ++i) {
        if (wmAreaIsKnown(static_cast<int>(i)) && wm_tables.areas[i].label_fid != -1) {
            g_town_list.push_back(static_cast<int>(i));
        }
    }
    std::sort(g_town_list.begin(), g_town_list.end(), [](int a, int b) {
        char na[kWmNameSize];
        char nb[kWmNameSize];
        wmAreaName(a, na);
        wmAreaName(b, nb);
        // A strict less-than is required by std::sort, so equal names must compare false in both
        // directions.
        return strcasecmp(na, nb) < 0;
    });
    g_list_offset = 0;
    g_list_velocity = 0;
}

// The strip's length bounds the scroll, and so do the places listed: the
// last page ends with the last place, not with empty rows.
int list_max_offset() {
    const int strip = std::max(0, g_art[kArtListStrip].height - kListWindowHeight);
    // Ten places leave three rows beyond the seven shown, so the offset may reach 81 pixels; seven
    // or fewer give 0 and no scrolling.
    const int places = std::max(0, static_cast<int>(g_town_list.size()) - kListRows) * kListRowHeight;
    return std::min(strip, places);
}

void set_list_buttons(bool on) {
    for (int id : g_list_buttons) {
        // Skips slots not yet filled and buttons that could not be made.
        if (id <= 0) continue;
        if (on) button_enable(id);
        else button_disable(id);
    }
}

void town_list_scroll(int direction) {
    // A scroll in progress has to finish first, or its target would be replaced halfway.
    if (g_list_velocity != 0) return;
    // A page is seven rows, 189 pixels, cut to the ends of the list. With ten places the first
    // page down goes from 0 to 81, which town_list_step covers in three frames of 27.
    const int target = direction < 0 ? std::max(0, g_list_offset - kListRows * kListRowHeight)
                                     : std::min(list_max_offset(), g_list_offset + kListRows * kListRowHeight);
    if (target == g_list_offset) return;
    g_list_target = target;
    g_list_velocity = direction < 0 ? -kListRowHeight : kListRowHeight;
    // The buttons stay off until town_list_step reaches the target and turns them on again.
    set_list_buttons(false);
}

void town_list_step() {
    if (g_list_velocity == 0) return;
    g_list_offset += g_list_velocity;
    // Compared by direction and then set to the target, so a last step that goes too far still
    // ends exactly on it.
    if ((g_list_velocity < 0 && g_list_offset <= g_list_target) ||
        (g_list_velocity > 0 && g_list_offset >= g_list_target)) {
        g_list_offset = g_list_target;
        g_list_velocity = 0;
        set_list_buttons(true);
    }
    redraw();
}

// The listed area of a town-list button, or -1.
int list_area(int code) {
    // The offset moves the rows: at offset 81, the button with code 352 is row 2 plus 3, entry 5.
    // A negative sum would become a huge size_t and fail the range test.
    const size_t entry = static_cast<size_t>(code - kCodeListFirst + g_list_offset / kListRowHeight);
    return entry < g_town_list.size() ? g_town_list[entry] : -1;
}

// ---- Edge scrolling

void edge_scroll() {
    // This runs as a background process, outside the loops' own order, so it checks for itself
    // that the world view is the one on screen.
    if (!g_open || g_town_map_open) return;
    int x = 0;
    int y = 0;
    mouse_get_position(&x, &y);
    int dx = 0;
    int dy = 0;
    if (x <= 0) dx = -1;
    if (x >= kWindowWidth - 1) dx = 1;
    if (y <= 0) dy = -1;
    if (y >= kWindowHeight - 1) dy = 1;
    int shape = kGmouseShapeArrow;
    if (dx != 0 || dy != 0) {
        // Shape offsets run clockwise from the top left, indexed by dy + 1 and dx + 1: the top
        // right corner gives 2. The centre's -1 is not reached, since dx or dy is nonzero here.
        static const int shapes[3][3] = {{0, 1, 2}, {7, -1, 3}, {6, 5, 4}};
        shape = kGmouseShapeScrollFirst + shapes[dy + 1][dx + 1];
        const int vx = wm_state.view_x;
        const int vy = wm_state.view_y;
        const bool can_move = std::clamp(vx + dx, 0, wm_state.view_max_x) != vx ||
                              std::clamp(vy + dy, 0, wm_state.view_max_y) != vy;
        // The second set of eight shapes, in the same order, is for directions where neither axis
        // can move any further.
        if (!can_move) shape += 8;
        // The cursor follows the pointer on each call, but the view moves only when the interval
        // is over, whatever the rate of calls.
        if (timer_elapsed_since(g_last_edge_scroll) > kEdgeScrollMs) {
            g_last_edge_scroll = timer_get_ticks();
            scroll_view(dx * kScrollStep, dy * kScrollStep);
        }
    }
    // The cursor is set only on a change. open_screen sets the arrow and g_cursor together so that
    // this comparison starts out right.
    if (shape != g_cursor) {
        g_cursor = shape;
        gmouse_set_cursor_shape(shape);
    }
}

// ---- Opening and closing

void release_all_art() {
    for (Picture& p : g_art) release_picture(p);
    release_animated(g_dial);
    release_animated(g_car);
    wm_screen_release_tiles();
}

// Also cleans up after an open_screen that failed partway, so each step has to cope with things
// not yet made. It drops the pending encounter as well, so whatever needs those fields must read
// them before the screen closes.
void close_screen() {
    input_remove_background_process(edge_scroll);
    release_all_art();
    if (g_window != -1) win_remove(g_window);
    g_window = -1;
    g_buffer = nullptr;
    wm_state.pending = 0;
    wm_state.encounter_map = -1;
    wm_state.encounter_table = -1;
    wm_state.encounter_entry = -1;
    intface_indicators_show();
    map_resume_processing();
    text_set_font(g_font);
    g_town_list.clear();
    g_open = false;
    scr_enable();
}

// On -1 the window, art and paused map are left as they are, and the caller must call
// close_screen. The font is saved before the first possible failure because close_screen restores
// it in any case.
int open_screen() {
    // Restarts the encounter timer, and the heal interval below it, so that time spent away from
    // this screen is not counted.
    wm_state.last_check_ms = timer_get_ticks();
    wm_travel_heal_reset();
    g_font = text_get_font();
    text_set_font(0);
    map_save_in_game(1);
    gsound_background_play_looped(wm_state.in_car ? "20car" : "23world", 12);
    intface_indicators_hide();
    map_pause_processing();
    g_cursor = kGmouseShapeArrow;
    gmouse_set_cursor_shape(kGmouseShapeArrow);
    g_window = win_add(0, 0, kWindowWidth, kWindowHeight, color_rgb555_to_index(kWmWindowRgb), kWindowFlags);
    if (g_window == -1) return -1;
    g_buffer = win_get_buf(g_window);
    // One missing picture stops the opening, so the later code can use g_art without testing each
    // entry.
    for (int role = 0; role < kArtRoleCount; ++role) {
        if (!lock_picture(g_art[role], kArtIndexes[role])) {
            debug_printf("\nwmSetupTravelScreen: couldn't load interface art %d", kArtIndexes[role]);
            return -1;
        }
    }
    if (!lock_animated(g_dial, 365)) return -1;
    // The car's art is loaded only when the party arrives in it. On foot g_car stays empty and
    // wm_car_next_frame falls back to one frame.
    if (wm_state.in_car && !lock_animated(g_car, 433)) return -1;
    g_marker_width = g_art[kArtMarker].width;
    g_marker_height = g_art[kArtMarker].height;
    blit_picture(g_art[kArtBackground], 0, 0, kWholeWindow, false);
    // Tiles start with no art held; draw_tiles locks the ones it needs.
    for (WmTile& tile : wm_tables.tiles) {
        tile.handle = nullptr;
        tile.pixels = nullptr;
    }
    const Picture& up = g_art[kArtButtonUp];
    const Picture& down = g_art[kArtButtonDown];
    button_add(g_window, 519, 439, up.width, up.height, -1, -1, -1, kCodeTownMap, up.data, down.data, nullptr,
               kButtonFlags);
    for (int i = 0; i < kListRows; ++i) {
        g_list_buttons[i] = button_add(g_window, 508, 138 + kListRowHeight * i, up.width, up.height, -1, -1, -1,
                                       kCodeListFirst + i, up.data, down.data, nullptr, kButtonFlags);
    }
    const Picture& su = g_art[kArtScrollUp];
    const Picture& sd = g_art[kArtScrollDown];
    g_list_buttons[kListRows] = button_add(g_window, 480, 137, su.width, su.height, -1, -1, -1, kCodeListUp, su.data,
                                           g_art[kArtScrollUpPressed].data, nullptr, kButtonFlags);
    g_list_buttons[kListRows + 1] = button_add(g_window, 480, 152, sd.width, sd.height, -1, -1, -1, kCodeListDown,
                                               sd.data, g_art[kArtScrollDownPressed].data, nullptr, kButtonFlags);
    input_add_background_process(edge_scroll);
    build_town_list();
    // Has to come before the first redraw, which does nothing while the flag is false.
    g_open = true;
    if (redraw() == -1) return -1;
    scr_disable();
    scr_remove_all();
    return 0;
}

// Leaves the car in the current area, or, outside areas, in the area of
// the map about to load.
void park_car(int map) {
    // Called before the map loads, with that map's number, because the area may have to be found
    // from it.
    if (!wm_state.in_car) return;
    wm_state.in_car = 0;
    if (wm_state.current_area != -1) {
        wm_state.car_area = wm_state.current_area;
    } else {
        int area = 0;
        wmFindAreaByMap(map, &area);
        wm_state.car_area = area;
    }
}

int frame_start() { return static_cast<int>(timer_get_ticks()); }

// Waits out the rest of the frame without polling input. A request to leave the game ends the wait
// at once.
void frame_end(int start) {
    // The start is held as an int and turned back to unsigned here, so a large tick count comes
    // through unchanged.
    while (timer_elapsed_since(static_cast<unsigned int>(start)) < kFrameMs && game_loop_exit == 0) {
    }
}

bool is_quit_code(int code) { return code == 17 || code == 24 || code == 324; }

}  // namespace

// ---- Shared with the other sources

int wm_screen_is_open() { return g_open; }
int wm_screen_town_map_is_open() { return g_town_map_open ? 1 : 0; }
void wm_screen_redraw() { redraw(); }
void wm_screen_time_changed() {
    if (!g_open) return;
    // The whole screen is redrawn only when the hour changes the dial's frame; otherwise just the
    // date strip is painted and refreshed.
    if (g_dial.art != nullptr && (game_clock_hhmm() / 100 + 12) % g_dial.frames != g_dial_frame) {
        redraw();
        return;
    }
    // The date and time follow every pass of time, the dial only its hours.
    draw_date_time();
    // Starts where draw_date_time does and is as tall as the taller of the month names and the
    // digits.
    const Rect rect = {487, 12, kWindowWidth - 1, 12 + std::max(15, g_art[kArtDigits].height) - 1};
    win_refresh_rect(g_window, &rect);
}

// Drops the masks along with the art. An empty mask means it is read again when next needed, and
// shrink_to_fit asks for the memory back, which clear alone does not do.
void wm_screen_release_tiles() {
    for (WmTile& tile : wm_tables.tiles) {
        if (tile.handle != nullptr) art_unlock(tile.handle);
        tile.handle = nullptr;
        tile.pixels = nullptr;
        tile.mask.clear();
        tile.mask.shrink_to_fit();
    }
}

void wm_party_marker_size(int* width, int* height) {
    // Before the screen has first opened, the marker's art is locked just long enough to measure
    // it. If that fails the size stays 0 and the next call tries again.
    if (g_marker_width == 0) {
        Picture p;
        if (lock_picture(p, 168)) {
            g_marker_width = p.width;
            g_marker_height = p.height;
        }
        // Released even when the lock reported failure, because a handle may have been stored.
        release_picture(p);
    }
    *width = g_marker_width;
    *height = g_marker_height;
}

int wm_car_next_frame(int frame) {
    // Without car art the count is 1, so the answer is frame 0 and there is no division by zero.
    const int count = g_car.frames > 0 ? g_car.frames : 1;
    return (frame + 1) % count;
}

void wmCenterView() {
    // Worked out wide: the view is clamped to the world right after.
    wm_state.view_x = static_cast<int>(std::clamp<int64_t>(int64_t(wm_state.x) - 203, 0, wm_state.view_max_x));
    // Near the world's edge the party is off-centre: at y 122 the sum is -78, which is clamped to
    // 0.
    wm_state.view_y = static_cast<int>(std::clamp<int64_t>(int64_t(wm_state.y) - 200, 0, wm_state.view_max_y));
    clamp_view();
    redraw();
}

// The loop ignores its argument, so this and wmEnterWorldMapMode0 behave the same.
int wmEnterWorldMap() { return wmWorldMapLoop(0); }
int wmEnterWorldMapMode0() { return wmWorldMapLoop(1); }

// Picks the map to load for the party's current area: the first entrance with state 1. Returns -1,
// with *map at -1, when the party is in no area or the area has no entrances.
int wmEnterArea(int* map) {
    if (map == nullptr) return -1;
    *map = -1;
    const int area = wm_state.current_area;
    if (!wm_area_ok(area)) return -1;
    WmArea& record = wm_tables.areas[static_cast<size_t>(area)];
    if (record.entrance_count <= 0) return -1;
    for (int e = 0; e < record.entrance_count; ++e) {
        if (record.entrances[e].state == 1) {
            *map = record.entrances[e].map;
            return 0;
        }
    }
    // With no entrance open, the first is opened for good: the change goes into the shared table,
    // so the town map shows it from then on if it has a position.
    record.entrances[0].state = 1;
    *map = record.entrances[0].map;
    return 0;
}

// Runs its own loop over the open world-map screen. A return of 0 with *map still -1 means the
// player left without choosing an entrance; -1 means failure, which also ends the caller's loop.
int wmTownMap(int* map) {
    if (map == nullptr) return -1;
    *map = -1;
    const int area = wm_state.current_area;
    if (!wm_area_ok(area) || !g_open) return -1;
    WmArea& record = wm_tables.areas[static_cast<size_t>(area)];
    Picture town;
    town.data = art_lock_frame_data_and_size(record.townmap_fid, &town.handle, &town.width, &town.height);
    if (town.data == nullptr) return -1;
    g_town_map_open = true;
    // Edge scrolling is taken off for as long as the town picture covers the view, and put back
    // before the return.
    input_remove_background_process(edge_scroll);
    blit_picture(town, kWmViewX, kWmViewY, kView, false);
    const Picture& marker = g_art[kArtMarker];
    std::vector<int> buttons;
    // Marks the entrances that got a button. Codes can also come from the keyboard, so the loop
    // checks this before it accepts one.
    std::vector<int> enabled(static_cast<size_t>(record.entrance_count), 0);
    for (int e = 0; e < record.entrance_count; ++e) {
        const WmAreaEntrance& entrance = record.entrances[e];
        // A closed entrance, or one without a position, gets neither a button nor a label.
        if (entrance.state != 1 || entrance.x == -1 || entrance.y == -1) continue;
        const int id = button_add(g_window, kWmViewX + entrance.x, kWmViewY + entrance.y, marker.width, marker.height,
                                  -1, kCodeTownLabels, -1, kCodeEntranceFirst + e, marker.data,
                                  g_art[kArtMarkerPressed].data, nullptr, kButtonFlags);
        if (id == -1) continue;
        buttons.push_back(id);
        enabled[static_cast<size_t>(e)] = 1;
    }
    // Each entrance's name under its marker; drawn again when the pointer
    // leaves a marker.
    auto draw_labels = [&] {
        const int label_colour = color_rgb555_to_index(kWmLabelRgb);
        for (int e = 0; e < record.entrance_count; ++e) {
            if (enabled[static_cast<size_t>(e)] == 0) continue;
            const WmAreaEntrance& entrance = record.entrances[e];
            // Each area has ten message numbers, one for each possible entrance: area 3, entrance
            // 2 reads message 232.
            const char* label = wmMessageText(area * 10 + 200 + e);
            if (label != nullptr) {
                draw_text(label, kWmViewX + entrance.x + marker.width / 2 - text_string_width(label) / 2,
                          kWmViewY + entrance.y + marker.height + 2, label_colour);
            }
        }
        win_refresh(g_window);
    };
    draw_labels();
    int result = 0;
    for (;;) {
        const int start = frame_start();
        const int code = input_get_event();
        if (is_quit_code(code)) game_quit_with_confirm();
        // Leaves by break rather than return, so the buttons, the picture and the edge scrolling
        // below are still put right.
        if (game_loop_exit != 0) break;
        town_list_step();
        if (code >= kCodeEntranceFirst && code < kCodeEntranceFirst + record.entrance_count &&
            enabled[static_cast<size_t>(code - kCodeEntranceFirst)]) {
            const WmAreaEntrance& entrance = record.entrances[code - kCodeEntranceFirst];
            *map = entrance.map;
            // Stored now, before the caller loads the map, so that the party arrives at the chosen
            // entrance.
            map_set_entrance_override(entrance.elevation, entrance.tile, entrance.orientation);
            break;
        }
        if (code == 27 || code == 'T' || code == 'W' || code == 't' || code == 'w') break;
        if (code == kCodeListUp) town_list_scroll(-1);
        if (code == kCodeListDown) town_list_scroll(1);
        if (code == kCodeTownLabels) draw_labels();
        if (code >= kCodeListFirst && code < kCodeListFirst + kListRows) {
            const int target = list_area(code);
            // An empty row or the area the party is already in keeps the town map open. The frame
            // still has to be ended here, since continue skips the call at the bottom.
            if (target == -1 || target == wm_state.current_area) {
                frame_end(start);
                continue;
            }
            if (wmAreaIsKnown(target)) {
                wm_state.party_pressed = 0;
                wmStartTravel(wm_tables.areas[static_cast<size_t>(target)].x,
                              wm_tables.areas[static_cast<size_t>(target)].y);
            }
            // *map is still -1, so the caller loads nothing and its loop carries out the travel
            // just started.
            break;
        }
        frame_end(start);
    }
    for (int id : buttons) button_remove(id);
    release_picture(town);
    g_town_map_open = false;
    // The town picture and labels may have painted over the frame, which redraw leaves alone, so
    // the background goes back first.
    blit_picture(g_art[kArtBackground], 0, 0, kWholeWindow, false);
    if (redraw() == -1) result = -1;
    input_add_background_process(edge_scroll);
    return result;
}

bool wm_screen_load_map(int map) {
    map_load_by_index(map);
    if (map_load_unreadable() == 0) return true;
    map_tell_unreadable();
    // The load readied the empty map for play; the screen keeps it paused
    // as it did the map it was opened over.
    map_pause_processing();
    // Brings scripts back to the state open_screen left them in, as the world map goes on running.
    scr_disable();
    WmState& s = wm_state;
    s.pending = 0;
    s.encounter_map = -1;
    s.encounter_table = -1;
    s.encounter_entry = -1;
    return false;
}

// Runs the screen from opening to closing. Returns 0 when a map was loaded, travel ended the loop
// or the game is quitting, and -1 when the screen could not open or a step into an area failed.
int wmWorldMapLoop(int) {
    if (open_screen() == -1) {
        debug_printf("\nwmWorldMapLoop: couldn't open the world map screen");
        // Needed on failure too: open_screen has by then changed the font and paused the map.
        close_screen();
        return -1;
    }
    WmState& s = wm_state;
    s.current_area = wmAreaAt(s.x, s.y);
    int result = 0;
    bool done = false;
    while (!done) {
        const int start = frame_start();
        const int code = input_get_event();
        int mx = 0;
        int my = 0;
        mouse_get_position(&mx, &my);
        // The pointer's place in the world. At view_x 100, window column 122 is world column 200.
        const int wx = mx + s.view_x - kWmViewX;
        const int wy = my + s.view_y - kWmViewY;
        if (is_quit_code(code)) game_quit_with_confirm();
        game_clock_timed_movie_check(nullptr, g_window);
        if (game_loop_exit != 0) break;
        // Travel moves before the clicks are read, so a click is judged by where the party now
        // stands. When travel ends the loop, the rest of the frame is skipped.
        if (s.moving) {
            int end = 0;
            wmTravelFrameStep(&end);
            if (end) break;
        }
        const int buttons = mouse_get_buttons();
        const bool in_view = mx >= kWmViewX && my >= kWmViewY && mx < kWmViewX + kWmViewWidth &&
                             my < kWmViewY + kWmViewHeight;
        int map = -1;
        bool chose = false;
        // Only the first frame of a press counts, within 4 pixels of a party that stands still. It
        // just shows the pressed marker; the release decides what happens.
        if ((buttons & kMouseLeftDown) != 0 && (buttons & kMouseLeftHeld) == 0 && in_view && !s.moving &&
            std::abs(wx - s.x) < kEnterRange && std::abs(wy - s.y) < kEnterRange) {
            s.party_pressed = 1;
            redraw();
        }
        if ((buttons & kMouseLeftUp) != 0) {
            const bool was_pressed = s.party_pressed != 0;
            if (was_pressed) {
                s.party_pressed = 0;
                redraw();
            }
            // Three outcomes: pressed and released on the party enters the place, pressed there
            // but released elsewhere does nothing, and a release with no such press sends the
            // party to that point.
            if (was_pressed && std::abs(wx - s.x) < kEnterRange && std::abs(wy - s.y) < kEnterRange) {
                int step = 0;
                // Outside all areas there is no entrance to look up, and map 0 is loaded.
                if (s.current_area == -1) {
                    map = 0;
                } else {
                    const WmArea& area = wm_tables.areas[static_cast<size_t>(s.current_area)];
                    // An area not yet visited, or one without a town map picture, is entered
                    // directly, and then marked as visited so that the town map comes up next time
                    // if it has one.
                    if (area.state != 2 || area.townmap_fid == -1) {
                        step = wmEnterArea(&map);
                        wmAreaSetState(s.current_area, 2);
                    } else {
                        step = wmTownMap(&map);
                    }
                }
                if (step == -1) {
                    result = -1;
                    break;
                }
                // Still -1 when the town map was closed without a choice; the loop then simply
                // goes on.
                chose = map != -1;
            } else if (!was_pressed && in_view) {
                wmStartTravel(wx, wy);
            }
        }
        town_list_step();
        if (code >= kCodeListFirst && code < kCodeListFirst + kListRows) {
            const int target = list_area(code);
            // The area is checked again here, since an empty row gives -1 and the current area
            // needs no travel.
            if (target != -1 && wmAreaIsKnown(target) && target != s.current_area) {
                s.party_pressed = 0;
                wmStartTravel(wm_tables.areas[static_cast<size_t>(target)].x,
                              wm_tables.areas[static_cast<size_t>(target)].y);
            }
        }
        if ((code == kCodeTownMap || code == 't') && !s.moving && wm_area_ok(s.current_area)) {
            const WmArea& area = wm_tables.areas[static_cast<size_t>(s.current_area)];
            // The town-map button follows the same rule as a click on the party: visited areas
            // with a picture only.
            if (area.state == 2 && area.townmap_fid != -1) {
                if (wmTownMap(&map) == -1) {
                    result = -1;
                    break;
                }
                chose = map != -1;
            }
        }
        if (code == kCodeCentre) wmCenterView();
        if (code == kCodeUp) scroll_view(0, -kScrollStep);
        if (code == kCodeLeft) scroll_view(-kScrollStep, 0);
        if (code == kCodeRight) scroll_view(kScrollStep, 0);
        if (code == kCodeDown) scroll_view(0, kScrollStep);
        if (code == kCodeListUp) town_list_scroll(-1);
        if (code == kCodeListDown) town_list_scroll(1);
        if (chose) {
            // The car is parked before the load, while current_area still tells where the party
            // is.
            park_car(map);
            // A map that cannot be read gives false, so the loop continues with the screen still
            // open.
            done = wm_screen_load_map(map);
        }
        if (!done) frame_end(start);
    }
    // Reached by each break as well as by the normal end, so the window and art are released
    // however the loop stops.
    close_screen();
    return result;
}
