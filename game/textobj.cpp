/*
 * Keeps a packed table of live texts, each wrapped, drawn once into its own pixel block and placed
 * near a hex. Creation runs word wrap, render_lines and place in that order, then appends to the
 * table; rendering works out the position again from the hex and the stored offsets and copies the
 * pixels. Apart from reset and exit, texts are freed only in the background tick, and expiring one
 * elsewhere merely sets a flag. Init must come before creation, because placement tests against
 * the view size it stores.
 */
#include "game/textobj.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "game/config.h"
#include "game/gconfig.h"
#include "game/map.h"
#include "game/strparse.h"
#include "game/tile.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/memory.h"
#include "plib/text.h"

namespace {

enum : int32_t {
    kTextExpired = 0x1,
    kTextOnHex = 0x2,
};

// How far above its owner's hex a text floats.
constexpr int kRiseAboveOwner = 60;

constexpr double kDefaultBaseDelay = 3.5;
// Truncated to milliseconds this gives 1399, the same as the initial g_line_delay.
constexpr double kDefaultLineDelay = 1.399993896484375;

struct TextObject {
    int32_t flags;
    // Only compared after creation, never followed. Null counts as an owner too, so a new text
    // without an owner expires the earlier ones.
    Object* owner;
    uint32_t start_time;
    int32_t line_count;
    // Distance from the hex's screen position, which lets the text move with the map when the view
    // scrolls.
    int32_t x_offset;
    int32_t y_offset;
    int32_t tile;
    // Position at the last placement or render; the tick relies on it to know which area to
    // redraw.
    int32_t screen_x;
    int32_t screen_y;
    int32_t width;
    int32_t height;
    // Owned by the text: width * height palette bytes, where 0 is transparent.
    unsigned char* pixels;
};

TextObject* g_texts[kTextObjectMax];
int g_count;
unsigned char* g_view;
int g_view_width;
int g_view_height;
int g_base_delay = 3500;
int g_line_delay = 1399;
bool g_running;
bool g_started;

// Milliseconds of a time in seconds, truncated and held to the int range, so
// that no setting, however large, infinite or not a number, overflows.
int milliseconds_of(double seconds, int fallback) {
    if (std::isnan(seconds)) return fallback;
    double ms = std::trunc(1000.0 * seconds);
    if (ms >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (ms <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(ms);
}

int delay_setting(const char* key, double fallback) {
    double seconds = fallback;
    // The fallback is put back on failure, so the result does not depend on what a failed lookup
    // left in seconds.
    if (!config_get_double(&game_config, "preferences", key, &seconds)) seconds = fallback;
    return milliseconds_of(seconds, milliseconds_of(fallback, 0));
}

void free_text(TextObject* t) {
    if (t == nullptr) return;
    internal_free(t->pixels);
    internal_free(t);
}

void free_all() {
    for (int i = 0; i < g_count; ++i) free_text(g_texts[i]);
    g_count = 0;
}

Rect screen_rect_of(const TextObject* t) {
    // Rect edges are inclusive: a text 50 wide at x 10 ends at 59.
    return {t->screen_x, t->screen_y, t->screen_x + t->width - 1, t->screen_y + t->height - 1};
}

bool fits(int x, int y, int w, int h) {
    return x >= 0 && y >= 0 && x + w - 1 < g_view_width && y + h - 1 < g_view_height;
}

// Picks the first place around the hex where the whole text is in view, and
// the place above it when none is.
void place(TextObject* t) {
    int hx = 0;
    int hy = 0;
    tile_coordinates(t->tile, &hx, &hy, map_elevation);
    const int w = t->width;
    const int h = t->height;
    const int above = (t->flags & kTextOnHex) != 0 ? hy : hy - h - kRiseAboveOwner;
    // Adding 16 reaches the middle of the 32-pixel hex cell: with hx 100 and w 80 the text starts
    // at 76 and its middle is at 116.
    const int centred = hx + 16 - w / 2;
    // The order is the preference: above the hex, above but shifted half a width, diagonally
    // beside it, and last level with it.
    const int candidates[8][2] = {
        {centred, above},
        {centred - w / 2, above},
        {centred + w / 2, above},
        {hx - 16 - w, hy - 16 - h},
        {hx + 48, hy - 16 - h},
        {centred, hy},
        {centred - w / 2, hy},
        {centred + w / 2, hy},
    };
    int x = centred;
    // This fallback may lie partly outside the view; text_object_render clips it.
    int y = hy - h - kRiseAboveOwner;
    for (const auto& c : candidates) {
        if (fits(c[0], c[1], w, h)) {
            x = c[0];
            y = c[1];
            break;
        }
    }
    t->x_offset = x - hx;
    t->y_offset = y - hy;
    t->screen_x = x;
    t->screen_y = y;
}

// Draws the lines centred into the text's pixels, and the outline around them.
bool render_lines(TextObject* t, const char* text, const uint16_t* offsets, int colour,
                  int outline) {
    std::string lines[kWordWrapMaxOffsets];
    int widest = 0;
    for (int i = 0; i < t->line_count; ++i) {
        lines[i].assign(text + offsets[i], text + offsets[i + 1]);
        // A space left at the line's end would count in its width and push the centred line to the
        // left.
        if (!lines[i].empty() && lines[i].back() == ' ') lines[i].pop_back();
        widest = std::max(widest, text_string_width(lines[i].c_str()));
    }
    const int line_height = text_line_height() + 1;
    // One pixel on each side for the outline. Two lines of height 10 make 2 * 11 + 2 = 24 rows.
    const int border = outline != -1 ? 2 : 0;
    t->width = widest + border;
    t->height = line_height * t->line_count + border;
    const size_t size = static_cast<size_t>(t->width) * static_cast<size_t>(t->height);
    if (size > UINT32_MAX) return false;
    t->pixels = static_cast<unsigned char*>(internal_malloc(static_cast<uint32_t>(size == 0 ? 1 : size)));
    if (t->pixels == nullptr) return false;
    // Pixels no glyph covers must be 0, since the copy into the view treats 0 as transparent.
    std::memset(t->pixels, 0, size);
    for (int i = 0; i < t->line_count; ++i) {
        const int x = (t->width - text_string_width(lines[i].c_str())) / 2;
        const int y = i * line_height + border / 2;
        // Only the palette index: a shadow would be drawn past the pixels
        // that were sized for the lines.
        text_draw_string(t->pixels + y * t->width + x, lines[i].c_str(), t->width - x, t->width,
                         colour & 0xFF);
    }
    if (outline != -1) buf_outline(t->pixels, t->width, t->height, t->width, outline);
    return true;
}

void text_object_tick() {
    // While paused even texts already flagged as expired stay in the table.
    if (!g_running) return;
    Rect dirty = {0, 0, -1, -1};
    bool any = false;
    int kept = 0;
    for (int i = 0; i < g_count; ++i) {
        TextObject* t = g_texts[i];
        // Worked in 64 bits because either delay can be as large as INT_MAX. With the defaults two
        // lines last 2 * 1399 + 3500 = 6298 ms.
        const int64_t lifetime =
            static_cast<int64_t>(g_line_delay) * t->line_count + static_cast<int64_t>(g_base_delay);
        const bool expired = (t->flags & kTextExpired) != 0 ||
                             static_cast<int64_t>(timer_elapsed_since(t->start_time)) >= lifetime;
        if (!expired) {
            // kept never passes i, so closing the gaps in place keeps the order and overwrites no
            // entry still to be visited.
            g_texts[kept++] = t;
            continue;
        }
        Rect r = screen_rect_of(t);
        if (any) {
            rect_union(&dirty, &r, &dirty);
        } else {
            dirty = r;
            any = true;
        }
        free_text(t);
    }
    // The count must drop before the refresh, because a redraw that renders the texts would
    // otherwise reach freed entries.
    g_count = kept;
    if (any) tile_refresh_rect(&dirty, map_elevation);
}

}  // namespace

int text_object_init(unsigned char* buffer, int width, int height) {
    if (g_started) return -1;
    g_view = buffer;
    g_view_width = width;
    g_view_height = height;
    input_add_background_process(text_object_tick);
    g_base_delay = delay_setting("text_base_delay", kDefaultBaseDelay);
    g_line_delay = delay_setting("text_line_delay", kDefaultLineDelay);
    g_running = true;
    g_started = true;
    return 0;
}

// Leaves the delays and the paused state as they are.
int text_object_reset() {
    if (!g_started) return -1;
    free_all();
    input_add_background_process(text_object_tick);
    return 0;
}

void text_object_exit() {
    free_all();
    input_remove_background_process(text_object_tick);
    g_started = false;
}

void text_object_pause() { g_running = false; }
void text_object_resume() { g_running = true; }
int text_object_is_running() { return g_running ? 1 : 0; }

void text_object_set_base_delay(double seconds) {
    // Not a number passes the comparison as it is, and milliseconds_of then returns the current
    // delay. The tick reads the delay afresh, so live texts are affected too.
    g_base_delay = milliseconds_of(seconds < 1.0 ? 1.0 : seconds, g_base_delay);
}

void text_object_set_line_delay(double seconds) {
    g_line_delay = milliseconds_of(seconds < 0.0 ? 0.0 : seconds, g_line_delay);
}

// Integer division drops the fraction: 3500 gives 3.
double text_object_get_base_delay() { return g_base_delay / 1000; }
double text_object_get_line_delay() { return g_line_delay / 1000; }

int text_object_create(Object* owner, const char* text, int font, int colour, int outline,
                       Rect* dirty) {
    // Expired texts hold their slots until the next tick, so a full table refuses even a text that
    // would replace an older one.
    if (!g_started || g_count >= kTextObjectMax || text == nullptr || *text == '\0') return -1;
    // A text follows its owner's hex; an owner off the map has none.
    if (owner != nullptr && (owner->tile < 0 || owner->tile >= kTileCount)) return -1;

    TextObject* t = static_cast<TextObject*>(internal_malloc(sizeof(TextObject)));
    if (t == nullptr) return -1;
    // Zeroing leaves pixels null, so free_text can tell nothing was drawn if creation stops early.
    std::memset(t, 0, sizeof *t);

    // Measuring and drawing use the current font, which is shared, so every way out from here
    // restores it.
    const int old_font = text_get_font();
    text_set_font(font);
    uint16_t offsets[kWordWrapMaxOffsets];
    uint16_t count = 0;
    if (word_wrap(text, kTextObjectLineWidth, offsets, &count) != 0) {
        text_set_font(old_font);
        free_text(t);
        return -1;
    }
    // The offsets include the end of the last line, so there is one more of them than lines.
    t->line_count = count - 1;
    if (t->line_count < 1) debug_printf("**Error in text_object_create()\n");
    if (!render_lines(t, text, offsets, colour, outline)) {
        text_set_font(old_font);
        free_text(t);
        return -1;
    }

    if (owner != nullptr) {
        t->tile = owner->tile;
    } else {
        t->tile = tile_center();
        t->flags |= kTextOnHex;
    }
    place(t);
    // Nothing is redrawn here; the caller gets the area to refresh.
    if (dirty != nullptr) *dirty = screen_rect_of(t);

    // Runs before the new text is appended, which would otherwise be flagged along with the older
    // ones.
    for (int i = 0; i < g_count; ++i) {
        if (g_texts[i]->owner == owner) g_texts[i]->flags |= kTextExpired;
    }
    t->owner = owner;
    t->start_time = timer_last_poll_time();
    g_texts[g_count++] = t;
    text_set_font(old_font);
    return 0;
}

void text_object_render(const Rect* rect) {
    if (rect == nullptr || g_view == nullptr) return;
    const Rect view = {0, 0, g_view_width - 1, g_view_height - 1};
    Rect clip;
    // Clipping to the view first keeps the copy below inside the buffer, whatever rectangle was
    // asked for.
    if (rect_intersect(rect, &view, &clip) != 0) return;
    for (int i = 0; i < g_count; ++i) {
        TextObject* t = g_texts[i];
        int hx = 0;
        int hy = 0;
        if (tile_coordinates(t->tile, &hx, &hy, map_elevation) != 0) continue;
        // The view centre may have moved since the last render, so the position is worked out
        // again and stored for the tick.
        t->screen_x = hx + t->x_offset;
        t->screen_y = hy + t->y_offset;
        Rect box = screen_rect_of(t);
        Rect r;
        if (rect_intersect(&box, &clip, &r) != 0) continue;
        // Skips the rows and columns cut off by the clip: a box starting at x -5 with the clip at
        // 0 begins at its sixth column.
        buf_copy_transparent(t->pixels + (r.top - box.top) * t->width + (r.left - box.left),
                             r.right - r.left + 1, r.bottom - r.top + 1, t->width,
                             g_view + r.top * g_view_width + r.left, g_view_width);
    }
}

int text_object_count() { return g_count; }

void text_object_expire_owner(Object* owner) {
    for (int i = 0; i < g_count; ++i) {
        if (g_texts[i]->owner == owner) g_texts[i]->flags |= kTextExpired;
    }
}
